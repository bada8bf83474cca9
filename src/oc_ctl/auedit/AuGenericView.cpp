/*
 * Builds a form with one widget for each parameter of a unit and keeps the two in step. A moved
 * widget reaches controlMoved, which looks the parameter up by id, converts the position and sets
 * the value. refresh goes the other way, with the widgets' signals blocked so that nothing echoes
 * back.
 */
#include "oc_ctl/auedit/AuGenericView.h"

#include "plat/lv2/HostedUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_plat::HostedParamInfo;

namespace {

// An integer range of 0 to 127 gives 127 steps, one for each whole value. The minimum of 1 keeps
// sliderValue from dividing by zero when the range is empty.
int sliderStepsFor(const HostedParamInfo& p)
{
    if (p.integer)
        return std::max(1, int(std::lround(p.maximum - p.minimum)));
    return AuGenericView::kSliderSteps;
}

int sliderPosition(const HostedParamInfo& p, float v)
{
    const float span = p.maximum - p.minimum;
    // Written as a negation so that a NaN span is caught along with an empty or reversed range.
    // Otherwise -15 in a range of -60 to 0 lands on 45 / 60 * 1000 = 750.
    if (!(span > 0.0f))
        return 0;
    return int(std::lround((v - p.minimum) / span * float(sliderStepsFor(p))));
}

float sliderValue(const HostedParamInfo& p, int position)
{
    return p.minimum + (p.maximum - p.minimum) * float(position) / float(sliderStepsFor(p));
}

} // namespace

AuGenericView::AuGenericView(ostrel_plat::HostedUnit* unit_, QWidget* parent) : QWidget(parent), unit(unit_)
{
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (unit)
        for (const HostedParamInfo& p : unit->parameters())
            addControl(&p);
    refresh();
}

// `info_` must point to a HostedParamInfo. It is needed during this call only, as the connections
// capture just the id.
void AuGenericView::addControl(const void* info_)
{
    const auto& p = *static_cast<const HostedParamInfo*>(info_);
    QWidget* widget = nullptr;
    if (p.toggled) {
        auto* box = new QCheckBox(this);
        connect(box, &QCheckBox::toggled, this, [this, id = p.id, box] { controlMoved(id, box); });
        widget = box;
    } else if (p.enumeration && !p.scalePoints.empty()) {
        auto* list = new QComboBox(this);
        for (const auto& [value, label] : p.scalePoints)
            list->addItem(QString::fromStdString(label), double(value));
        // Connected after the items are added: the first one changes the current index, which
        // would otherwise write a value to the unit.
        connect(list, &QComboBox::currentIndexChanged, this, [this, id = p.id, list] { controlMoved(id, list); });
        widget = list;
    } else {
        // An enumeration without scale points ends here as well, since its list would be empty.
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, sliderStepsFor(p));
        slider->setMinimumWidth(200);
        connect(slider, &QSlider::valueChanged, this, [this, id = p.id, slider] { controlMoved(id, slider); });
        widget = slider;
    }
    widget->setObjectName(QString::fromStdString(p.symbol));
    static_cast<QFormLayout*>(layout())->addRow(QString::fromStdString(p.name), widget);
    controls.push_back({p.id, widget});
}

void AuGenericView::controlMoved(uint32_t id, QWidget* widget)
{
    const HostedParamInfo* p = unit ? unit->findParameter(id) : nullptr;
    if (!p)
        return;
    float value = p->defaultValue;
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        value = box->isChecked() ? p->maximum : p->minimum;
    else if (auto* list = qobject_cast<QComboBox*>(widget))
        value = float(list->currentData().toDouble());
    else if (auto* slider = qobject_cast<QSlider*>(widget))
        value = sliderValue(*p, slider->value());
    unit->setParameter(id, value);
}

void AuGenericView::refresh()
{
    for (const Control& c : controls) {
        const HostedParamInfo* p = unit ? unit->findParameter(c.id) : nullptr;
        float v = 0.0f;
        if (!p || !unit->getParameter(c.id, &v))
            continue;
        // Without the blocker each move would call controlMoved and write the rounded position
        // back to the unit.
        const QSignalBlocker quiet(c.widget);
        if (auto* box = qobject_cast<QCheckBox*>(c.widget)) {
            box->setChecked(v > (p->minimum + p->maximum) * 0.5f);
        } else if (auto* list = qobject_cast<QComboBox*>(c.widget)) {
            // Picks the entry nearest to the value: 1.4 among 0, 1 and 2 selects 1, and a tie
            // keeps the earlier entry.
            int best = 0;
            for (int i = 1; i < list->count(); ++i)
                if (std::fabs(list->itemData(i).toDouble() - v) < std::fabs(list->itemData(best).toDouble() - v))
                    best = i;
            list->setCurrentIndex(best);
        } else if (auto* slider = qobject_cast<QSlider*>(c.widget)) {
            slider->setValue(sliderPosition(*p, v));
        }
    }
}

QWidget* AuGenericView::controlFor(uint32_t id) const
{
    for (const Control& c : controls)
        if (c.id == id)
            return c.widget;
    return nullptr;
}

} // namespace ostrel_oc_ctl
