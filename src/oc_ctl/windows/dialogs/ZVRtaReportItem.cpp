/*
 * Builds a list row with six text fields and two buttons, and passes its control changes to the
 * list's host. Both constructors go through initialize, which resets the row's ids and has
 * setupViews create the child widgets once. Later size changes come in through setFrame, which
 * runs layoutView to move the buttons. setPlaybackState changes only how the play button looks and
 * whether it can be pressed.
 */
#include "oc_ctl/windows/dialogs/ZVRtaReportItem.h"

#include "views/ZVFontLibrary.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"

namespace ostrel_oc_ctl {

using ostrel_views::ZVButton;
using ostrel_views::ZVListTextField;

namespace {

struct RtaFieldPlace {
    double x;
    double width;
};
// Entries are in the order of the field getters in the header, stack first and event count last;
// the last one spans 385 to 435.
constexpr RtaFieldPlace kRtaFields[6] = {{10, 80}, {90, 80}, {180, 80}, {270, 80}, {350, 30}, {385, 50}};
constexpr uint32_t kRtaStateImages[3] = {158, 160, 159};

} // namespace

ZVRtaReportItem::ZVRtaReportItem(QWidget* parent) : ZVListItem(parent) { initialize(); }

ZVRtaReportItem::ZVRtaReportItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent) { initialize(); }

void ZVRtaReportItem::initialize()
{
    ZVListItem::initialize();
    moduleId_ = {};
    paramId_ = 0;
    paramIndex_ = -1;
    setupViews();
}

void ZVRtaReportItem::setupViews()
{
    // The play button marks the whole set as built, so a second initialize resets the ids without
    // adding another set of widgets.
    if (playStop_) return;
    const QColor text = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MainSel"));
    const QFont font = ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), 12);
    for (int i = 0; i < 6; ++i) {
        fields_[i] = new ZVListTextField(QRectF(kRtaFields[i].x, 8, kRtaFields[i].width, 18), this);
        fields_[i]->setFieldFont(font);
        fields_[i]->setFieldColor(text);
        fields_[i]->show();
    }
    const double w = bounds().width();
    playStop_ = new ZVButton(QRectF(w - 110, 6, 24, 18), this);
    playStop_->setObjectName(QStringLiteral("rtaPlayStopButton"));
    playStop_->setTag(kTagPlayStop);
    playStop_->setMode(1);
    delete_ = new ZVButton(QRectF(w - 70, 6, 40, 18), this);
    delete_->setObjectName(QStringLiteral("rtaDeleteButton"));
    delete_->setTag(kTagDelete);
    delete_->setMode(1);
    delete_->setLabel(QStringLiteral("Delete"));
    for (ZVButton* button : {playStop_, delete_}) {
        button->setBackgroundColor(backgroundColor());
        button->setDelegate(controlDelegate());
        button->show();
    }
}

void ZVRtaReportItem::layoutView()
{
    ZVListItem::layoutView();
    // The offsets count from the right edge: in a row 600 wide the play button spans 490 to 514
    // and the delete button 530 to 570.
    const double w = bounds().width();
    // The null checks allow for a layout that comes before setupViews has made the buttons.
    if (playStop_) playStop_->setFrame(QRectF(w - 110, 6, 24, 18));
    if (delete_) delete_->setFrame(QRectF(w - 70, 6, 40, 18));
    for (ZVButton* button : {playStop_, delete_})
        if (button) button->setBackgroundColor(backgroundColor());
}

void ZVRtaReportItem::setFrame(const QRectF& frame)
{
    ZVListItem::setFrame(frame);
    layoutView();
}

void ZVRtaReportItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    update();
}

void ZVRtaReportItem::rowControlChanged(int32_t tag, int32_t value)
{
    // A row without a host drops the change.
    if (ostrel_views::ZVListItemHost* list = host()) list->viewChangedIntValueListItem(tag, value, this);
}

void ZVRtaReportItem::setPlaybackState(uint32_t state)
{
    // The range test comes before the table lookup, which has entries for 0 to 2 only.
    if (state > 2 || !playStop_) return;
    // On and off get the same image, so the picture follows the playback state and not the
    // button's own value.
    playStop_->setOnImageId(kRtaStateImages[state]);
    playStop_->setOffImageId(kRtaStateImages[state]);
    playStop_->setEnabled(state != 1);
    playStop_->update();
}

} // namespace ostrel_oc_ctl
