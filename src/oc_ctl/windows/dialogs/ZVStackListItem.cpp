/*
 * Shows a stack's title, author, tempo and description in a list row. The setters in the header
 * only store their values; layoutView creates the three text fields on its first run and writes
 * author, tempo and description into them on every run. A change made through a setter therefore
 * becomes visible with the next layout. The two static helpers turn stored values into display
 * text.
 */
#include "oc_ctl/windows/dialogs/ZVStackListItem.h"

#include "views/ZVFontLibrary.h"
#include "views/ZVViewManager.h"

#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVListTextField;

namespace {

QFont stackRowFont(int size) { return ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), size); }

} // namespace

ZVStackListItem::ZVStackListItem(QWidget* parent) : ZVListItem(parent) { initialize(); }

ZVStackListItem::ZVStackListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent) { initialize(); }

void ZVStackListItem::initialize()
{
    ZVListItem::initialize();
    // Null pointers tell the next layoutView that the fields have still to be made.
    titleField_ = nullptr;
    authorBpmField_ = nullptr;
    descField_ = nullptr;
}

QString ZVStackListItem::authorBpmText(const QString& author, float bpm)
{
    // Truncation drops the fraction without rounding, so 127.9 is shown as 127.
    const int tempo = int(std::trunc(bpm));
    // The export stores "None" for a stack without an author.
    if (author.isEmpty() || author == QLatin1String("unknown") || author == QLatin1String("None")) return QStringLiteral("[%1 BPM]").arg(tempo);
    return QStringLiteral("by %1    [%2 BPM]").arg(author).arg(tempo);
}

QString ZVStackListItem::shownDescription(const QString& stored)
{
    // The replacements work on a copy and the stored text keeps its codes. Stored Loud^c ^pfat^q
    // reads as Loud, "fat".
    QString text = stored;
    text.replace(QStringLiteral("^p"), QStringLiteral("\""));
    text.replace(QStringLiteral("^c"), QStringLiteral(","));
    text.replace(QStringLiteral("^q"), QStringLiteral("\""));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

void ZVStackListItem::layoutView()
{
    ZVListItem::layoutView();
    const double w = bounds().width();
    const double h = bounds().height();
    // The title field stands for all three, since they are made together.
    if (!titleField_) {
        titleField_ = new ZVListTextField(QRectF(10, h - 30, 200, 20), this);
        titleField_->setFieldFont(stackRowFont(14));
        titleField_->setFieldColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MainSel")));
        titleField_->setStretchesInWidth(true);
        titleField_->setStringValue(title());
        titleField_->show();
        authorBpmField_ = new ZVListTextField(QRectF(w - 200, h - 30, 180, 20), this);
        authorBpmField_->setFieldFont(stackRowFont(10));
        authorBpmField_->setFieldColor(textColor());
        authorBpmField_->show();
        // The lower bound keeps the width from going negative: a row 30 wide gives 0, not -15.
        descField_ = new ZVListTextField(QRectF(10, 10, std::max(0.0, w - 45), 40), this);
        descField_->setFieldFont(stackRowFont(12));
        descField_->setFieldColor(textColor());
        descField_->setStretchesInWidth(true);
        descField_->show();
    }
    authorBpmField_->setStringValue(authorBpmText(author_, origBpm_));
    descField_->setStringValue(shownDescription(stackInfo_.description()));
}

void ZVStackListItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    update();
}

} // namespace ostrel_oc_ctl
