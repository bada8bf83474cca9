/*
 * Shows a list of stacks as coloured, named bars ordered by index, one child widget to a row.
 * Adding and removing change the vector and end in relayout, which sorts it, refills the layout
 * and points each widget at its row again; a new name or colour only repaints. The widgets hold
 * bare pointers into the vector, so a change that moves rows must reach relayout before anything
 * paints. The colour proposals keep their own state and do not look at the rows.
 */
#include "oc_ctl/windows/ZCStackRows.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

constexpr int kRowHeight = 28;
const QColor kNoColour(90, 90, 96);

// One row: a swatch of the stack's colour across the row, its name on it.
class StackRowView : public QWidget {
public:
    StackRowView(QWidget* parent, const ZCStackRows::Row* row) : QWidget(parent), row_(row)
    {
        setFixedHeight(kRowHeight);
    }
    void setRow(const ZCStackRows::Row* row) { row_ = row; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor fill = row_->colour.isValid() ? row_->colour : kNoColour;
        painter.fillRect(rect().adjusted(0, 1, 0, -1), fill);
        // Black text goes on light fills only. The grey for a row without a colour has lightness
        // 93, and the colours from nextGroupColor reach about 133 at most, so both get white.
        painter.setPen(fill.lightness() > 140 ? Qt::black : Qt::white);
        painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, row_->name);
    }

private:
    const ZCStackRows::Row* row_;
};

} // namespace

ZCStackRows::ZCStackRows(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("stackRows"));
    layout_->setContentsMargins(8, 8, 8, 8);
    layout_->setSpacing(4);
    layout_->addStretch(1);
}

ZCStackRows::Row* ZCStackRows::find(const ostrel_base::EntityId& stackEid)
{
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.stackEid == stackEid; });
    return it == rows_.end() ? nullptr : &*it;
}

void ZCStackRows::addStack(const ostrel_base::EntityId& stackEid, int32_t index, const QString& name)
{
    // A known stack keeps its colour and widget, and an empty name leaves the old one standing.
    if (Row* row = find(stackEid)) {
        row->index = index;
        if (!name.isEmpty()) row->name = name;
    } else {
        rows_.push_back(Row{stackEid, index, name, QColor(), nullptr});
    }
    relayout();
}

void ZCStackRows::removeStack(const ostrel_base::EntityId& stackEid)
{
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.stackEid == stackEid; });
    if (it == rows_.end()) return;
    delete it->view;
    rows_.erase(it);
    relayout();
}

bool ZCStackRows::setStackName(const ostrel_base::EntityId& stackEid, const QString& name)
{
    Row* row = find(stackEid);
    if (!row) return false;
    row->name = name;
    if (row->view) row->view->update();
    return true;
}

bool ZCStackRows::setStackColour(const ostrel_base::EntityId& stackEid, const QColor& colour)
{
    Row* row = find(stackEid);
    if (!row) return false;
    row->colour = colour;
    if (row->view) row->view->update();
    return true;
}

QStringList ZCStackRows::names() const
{
    QStringList list;
    for (const Row& row : rows_) list.append(row.name);
    return list;
}

// Rows stand in the session's order; the views are named by their place, so they are named
// again after every change.
void ZCStackRows::relayout()
{
    // Rows with the same index keep their earlier order. Sorting moves rows between slots while
    // the widgets' pointers stay on the slots, which is why setRow is called for each of them
    // below.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
    for (Row& row : rows_)
        if (row.view) layout_->removeWidget(row.view);
    int n = 0;
    for (Row& row : rows_) {
        auto* view = static_cast<StackRowView*>(row.view);
        if (!view) {
            view = new StackRowView(this, &row);
            row.view = view;
        }
        view->setRow(&row);
        view->setObjectName(QStringLiteral("stackRow:%1").arg(n));
        // All widgets were taken out first, so n counts just the rows already placed, and the
        // stretch added in the constructor stays last and holds the rows at the top.
        layout_->insertWidget(n++, view);
        view->show();
        view->update();
    }
}

QColor ZCStackRows::nextGroupColor()
{
    constexpr float kSaturation = 0.7f;
    constexpr float kHueStep = 67.0f / 360.0f;
    constexpr float kShades[] = {0.8f, 0.72f, 0.65f};
    if (!lastColour_.isValid()) {
        // Hue 1.0 is red, the same as hue 0.
        lastColour_ = QColor::fromHsvF(0.0f, kSaturation, kShades[0], 1.0f);
        return lastColour_;
    }
    float hue = lastColour_.hsvHueF() - kHueStep;
    if (hue < 0.0f) hue += 1.0f;
    // The shade is taken before the index moves on, so the first two colours share 0.8. The run is
    // hue 0 at 0.8, 293 degrees at 0.8, 226 at 0.72, 159 at 0.65, then 92 at 0.8 again.
    const float brightness = kShades[shadeIndex_];
    shadeIndex_ = (shadeIndex_ + 1) % 3;
    lastColour_ = QColor::fromHsvF(hue, kSaturation, brightness, 1.0f);
    return lastColour_;
}

} // namespace ostrel_oc_ctl
