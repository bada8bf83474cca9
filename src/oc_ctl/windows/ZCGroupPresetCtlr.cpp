/*
 * Runs one group's preset panel: it loads the views from a layout, hooks them to the group
 * controller and supplies the preset picker with its rows. Nothing is built until view() is first
 * called; the arrange mode and exit-loop value set earlier are remembered and applied at the end
 * of build(). Clicks and menu choices reach the group through viewChangedIntValue, while the
 * picker's questions and edits pass to the group's picker source. In the other direction the group
 * calls presetDetailUpdatedForGroup, which selects, resizes, redraws and scrolls in that order.
 * The quantisation mode is the one property the panel subscribes to itself, and
 * shutdownTargetGroup has to end that subscription before the panel goes.
 */
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"

#include "base/Event.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/presets/ZCPresetPickerSource.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVItemPicker.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

constexpr uint32_t kPropSyncMode = 2021;

ostrel_views::ZVViewManager& presetPanelLook() { return ostrel_views::ZVViewManager::instance(); }

} // namespace

// Lays the preset buttons out on their bar for its width: snap, dup and save share the first
// row, edit and delete the second.
class ZCGroupPresetCtlr::ButtonBarLayout : public QObject {
public:
    // The order of the buttons decides their place: the first three fill the top row, the next two
    // the second. The pointers are not owned, so this object has to go before the views do.
    ButtonBarLayout(QWidget* bar, std::vector<QWidget*> buttons) : bar_(bar), buttons_(std::move(buttons))
    {
        bar_->installEventFilter(this);
        // The bar may already have its final width and send no resize event, so the buttons are
        // placed once straight away.
        place();
    }
    void place()
    {
        constexpr int kGap = 4, kRowH = 22, kMargin = 4;
        const int w = bar_->width();
        auto row = [&](size_t first, size_t count, int top) {
            // The width left after margins and gaps is shared equally. On a 200 wide bar three
            // buttons get (200 - 8 - 8) / 3 = 61 each, at x 4, 69 and 134; two get 94 each, at 4
            // and 102. A bar too narrow for that still yields a width of 1, not a negative one.
            const int each = std::max(1, (w - 2 * kMargin - int(count - 1) * kGap) / int(count));
            for (size_t i = 0; i < count && first + i < buttons_.size(); ++i)
                buttons_[first + i]->setGeometry(kMargin + int(i) * (each + kGap), top, each, kRowH);
        };
        row(0, 3, 4);
        row(3, 2, 4 + kRowH + 4);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::Resize) place();
        // The event is only observed, and the bar still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* bar_;
    std::vector<QWidget*> buttons_;
};

namespace {

} // namespace

ZCGroupPresetCtlr::ZCGroupPresetCtlr(ZCGroupCtlr* group) : ZCController(group ? group->mainCtlr() : nullptr), group_(group)
{
    if (group_) setParent(group_);
}

ZCGroupPresetCtlr::~ZCGroupPresetCtlr()
{
    // First, while the picker and the domain can still be reached: it unsubscribes and also
    // touches picker_.
    shutdownTargetGroup();
    shutdownSlider(scroller_);
    // The views can outlive this body, so each one must lose its delegate or it would call back
    // into a destroyed controller.
    if (picker_) picker_->setDelegate(nullptr);
    for (ostrel_views::ZVView* v : std::initializer_list<ostrel_views::ZVView*>{
             scroller_, dupBtn_, snapBtn_, saveBtn_, editBtn_, deleteBtn_, syncMenu_, playlistBtn_, exitLoopBtn_})
        if (v) v->setDelegate(nullptr);
    // Holds bare pointers to the layout's widgets, so it goes before layout_ can delete them.
    buttonBar_.reset();
    // The layout owns the panel's view; a view the rack's widgets took with them is gone
    // already, and the layout must not delete it again.
    if (layout_ && !root_) (void)layout_.release();
    // Taken out of its Qt parent, the view is left to layout_ alone, which deletes it when the
    // members are destroyed after this body.
    if (root_) root_->setParent(nullptr);
}

// Null without a group, and the group may have none to give, so every caller tests the result and
// falls back on a plain default.
ZCPresetPickerSource* ZCGroupPresetCtlr::source() const { return group_ ? group_->presetPickerSource() : nullptr; }

QWidget* ZCGroupPresetCtlr::view()
{
    if (!root_) build();
    return root_;
}

void ZCGroupPresetCtlr::build()
{
    using namespace ostrel_views;
    layout_ = ZCLayouts::load(QStringLiteral("GroupPresetProto"));
    const ZCLayout& l = *layout_;
    // A layout without a root gets an empty widget. root_ is then set, so view() returns something
    // and does not build again on each call.
    if (!l.root()) layout_->addWindow(new QWidget());
    root_ = l.root();
    root_->setObjectName(QStringLiteral("groupPresets"));
    boxView_ = l.outletAs<ZVBox>(QStringLiteral("boxView"));
    scroll_ = l.outletAs<QScrollArea>(QStringLiteral("presetScrollView"));
    scroller_ = l.outletAs<ZVSlider>(QStringLiteral("presetScroller"));
    picker_ = l.outletAs<ZVItemPicker>(QStringLiteral("presetPicker"));
    dupBtn_ = l.outletAs<ZVButton>(QStringLiteral("dupPresetBtn"));
    snapBtn_ = l.outletAs<ZVButton>(QStringLiteral("snapPresetBtn"));
    saveBtn_ = l.outletAs<ZVButton>(QStringLiteral("savePresetBtn"));
    editBtn_ = l.outletAs<ZVButton>(QStringLiteral("editPresetBtn"));
    deleteBtn_ = l.outletAs<ZVButton>(QStringLiteral("deletePresetBtn"));
    syncLbl_ = l.outletAs<ZVLabel>(QStringLiteral("presetSyncModeLbl"));
    syncMenu_ = l.outletAs<ZVMenuButton>(QStringLiteral("presetSyncModeMenu"));
    playlistBtn_ = l.outletAs<ZVButton>(QStringLiteral("playlistOnOffBtn"));
    exitLoopBtn_ = l.outletAs<ZVButton>(QStringLiteral("playlistLoopExitBtn"));
    playlistLbl_ = l.outletAs<ZVLabel>(QStringLiteral("playlistLbl"));
    playCountLbl_ = l.outletAs<ZVLabel>(QStringLiteral("playCountLbl"));
    // All the outlets are checked together so that the code below can use them unchecked. On
    // failure the panel stays unwired: no delegates are set and the group is not subscribed to.
    if (!boxView_ || !scroll_ || !scroller_ || !picker_ || !dupBtn_ || !snapBtn_ || !saveBtn_ || !editBtn_ ||
        !deleteBtn_ || !syncLbl_ || !syncMenu_ || !playlistBtn_ || !exitLoopBtn_ || !playlistLbl_ || !playCountLbl_) {
        error("ZCGroupPresetCtlr, the layout GroupPresetProto lacks a view\n");
        return;
    }
    ZVViewManager& vm = presetPanelLook();
    const QColor header = vm.getColor(QStringLiteral("z3ModStdHeader"));
    const QColor stackBg = vm.getColor(QStringLiteral("z3StackBg"));
    boxView_->setDrawBorder(false);
    boxView_->setColor(header);
    boxView_->setBackgroundColor(header);
    // Qt paints the palette's Window colour on a viewport only when auto fill is on.
    scroll_->viewport()->setAutoFillBackground(true);
    {
        QPalette palette = scroll_->viewport()->palette();
        palette.setColor(QPalette::Window, stackBg);
        scroll_->viewport()->setPalette(palette);
    }

    // The list: 30-point rows, moves, drags and edits, the preset drag type, playlist columns.
    picker_->setRefNum(0);
    picker_->setDelegate(this);
    // The same constant sizes the picker and locates rows in calcPresetPickerTargetHeight and
    // presetPickerRectForPreset; another height here would make scrolling miss the row.
    picker_->setItemHeight(kItemHeight);
    picker_->setAllowsMove(true);
    picker_->setAllowsDragging(true);
    picker_->setAllowEdit(true);
    picker_->setPasteboardDataType(ZCGlobals::shared().presetRef);
    // Only a starting value: setArrangeMode at the end of this method switches the playlist
    // columns to suit the current mode.
    picker_->setEnablePlaylist(true);
    picker_->setIsBigPresetPicker(true);
    picker_->setPlayTimeMenu(vm.getMenuShared(QStringLiteral("PlayCount")));
    picker_->setLoopCountMenu(vm.getMenuShared(QStringLiteral("PlayLoop")));
    picker_->setBackgroundColor(stackBg);
    picker_->setDetail1Color(vm.getColor(QStringLiteral("Gray3Clr")));
    picker_->setDetail2Color(vm.getColor(QStringLiteral("CadmoLightBlueClr")));
    picker_->setBorderColor(vm.getColor(QStringLiteral("Gray1Clr")));
    scroller_->setTag(kTagScroller);
    scroller_->setDelegate(this);
    scroller_->setBackgroundColor(header);
    scroller_->setMainColor(vm.getColor(QStringLiteral("CadmoLightBlueClr")));
    // Ties the scroller to the scroll area; the destructor undoes this with shutdownSlider.
    setupSliderForScrollView(scroller_, scroll_);

    struct Btn {
        ZVButton* button;
        int32_t tag;
        const char* label;
    };
    for (const Btn& b : {Btn{dupBtn_, kTagDup, "dup"}, Btn{snapBtn_, kTagSnap, "snap"}, Btn{saveBtn_, kTagSave, "save"},
                         Btn{editBtn_, kTagEdit, "edit"}, Btn{deleteBtn_, kTagDelete, "delete"}}) {
        b.button->setMode(1);
        // The tag is what viewChangedIntValue switches on to tell the buttons apart, so each needs
        // its own.
        b.button->setTag(b.tag);
        b.button->setLabel(QString::fromLatin1(b.label));
        b.button->setDelegate(this);
        b.button->setBackgroundColor(header);
        b.button->setDetail1Color(vm.getColor(QStringLiteral("Gray9Clr")));
    }
    // This outlet is optional, unlike those checked above; without it the buttons keep the
    // positions the layout gave them. The list starts with snap, not dup, because ButtonBarLayout
    // places buttons by their order.
    if (auto* bar = l.outletAs<QWidget>(QStringLiteral("presetButtonBar")))
        buttonBar_ = std::make_unique<ButtonBarLayout>(bar, std::vector<QWidget*>{snapBtn_, dupBtn_, saveBtn_, editBtn_,
                                                                                  deleteBtn_});
    syncLbl_->setLabel(QStringLiteral("Quantization:"));
    syncLbl_->setJustification(2);
    syncLbl_->setFontAttrKey(QStringLiteral("ZVMedFont"));
    syncLbl_->setFontAttrs(vm.getFontAttrs(QStringLiteral("ZVMedFont")));
    syncMenu_->setZVMenu(vm.getMenuShared(QStringLiteral("SyncMode")));
    syncMenu_->setTag(kTagSyncMode);
    syncMenu_->setDelegate(this);
    // Shown until the group's own mode arrives in handleEvent.
    syncMenu_->selectItemWithTag(0);
    syncMenu_->setBackgroundColor(header);
    playlistBtn_->setTag(kTagPlaylist);
    playlistBtn_->setOnIconType(13);
    playlistBtn_->setOffIconType(14);
    playlistBtn_->setDrawBorder(false);
    playlistBtn_->setBackgroundColor(header);
    playlistBtn_->setDelegate(this);
    exitLoopBtn_->setTag(kTagExitLoop);
    exitLoopBtn_->setOnImageId(179);
    exitLoopBtn_->setOffImageId(180);
    exitLoopBtn_->setDrawBorder(false);
    exitLoopBtn_->setBackgroundColor(header);
    exitLoopBtn_->setDelegate(this);
    for (ZVLabel* label : {playlistLbl_, playCountLbl_}) {
        label->setFontAttrKey(QStringLiteral("CopperLabel"));
        label->setFontAttrs(vm.getFontAttrs(QStringLiteral("CopperLabel")));
        label->setTextColor(vm.getColor(QStringLiteral("Gray9Clr")));
    }
    syncLbl_->setTextColor(vm.getColor(QStringLiteral("Gray9Clr")));
    playlistLbl_->setLabel(QStringLiteral("Playlist"));
    playCountLbl_->setLabel(QStringLiteral("(0 bars)"));
    // Values set before the views existed were only stored, as the setters skip missing views;
    // calling them again with the stored values brings the buttons and columns up to date.
    setArrangeMode(arrangeMode_);
    setExitLoop(exitLoop_);
    // Comes after the menu's reset to 0, since the answer to the property request sets that menu
    // and must not be overwritten.
    setupTargetGroup();
    reloadData();
}

// Can be called again whenever the group's entity may have changed: the same entity leaves the
// subscription alone, another one replaces it.
void ZCGroupPresetCtlr::setupTargetGroup()
{
    if (!group_ || !mainCtlr()) return;
    const ostrel_base::EntityId& eid = group_->groupEid();
    // Registration happens once, while there is no pointer reference yet, and even before the
    // group has an entity; the scope is then given as 0.
    if (!pointerRef()) mainCtlr()->setupController(this, eid.domain != 0 ? int32_t(eid.scope) : 0);
    if (eid.domain == 0 || !domain() || (subscribed_ && subscribedEid_ == eid)) return;
    shutdownTargetGroup();
    const ostrel_views::OZR_Z3A_ZMEntityId target(eid);
    // Subscribing before asking for the value means a change made between the two calls is still
    // heard.
    subscribeToPropertyChange(kPropSyncMode, target);
    getPropertyForEntity(kPropSyncMode, target);
    subscribed_ = true;
    subscribedEid_ = eid;
}

void ZCGroupPresetCtlr::shutdownTargetGroup()
{
    // Uses the entity subscribed to, not the group's present one, which may already be different
    // when setupTargetGroup calls this.
    if (subscribed_ && domain()) unsubscribeToPropertyChange(kPropSyncMode, ostrel_views::OZR_Z3A_ZMEntityId(subscribedEid_));
    subscribed_ = false;
    if (picker_) picker_->update();
}

void ZCGroupPresetCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // A change of this property ends here even if its value is not an Integer; the mode then stays
    // as it was. Other events go on to the base class.
    if (change && change->getPropertyId() == kPropSyncMode) {
        if (auto* number = dynamic_cast<ostrel_base::Integer*>(change->getValueObject())) {
            syncMode_ = number->getValue();
            debug("ZCGroupPresetCtlr, got syncMode: %d\n", int(syncMode_));
            if (syncMenu_) syncMenu_->selectItemWithTag(syncMode_);
        }
        return;
    }
    ZCController::handleEvent(event);
}

// The five command buttons act only on value 1, so any other value they report does nothing. The
// toggles and the menu pass on whatever value they report.
void ZCGroupPresetCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (!group_) return;
    switch (tag) {
    case kTagSnap:
        if (value == 1) group_->snapshotPreset();
        return;
    case kTagDup:
        if (value == 1) group_->dupPreset();
        return;
    case kTagSave:
        if (value == 1) group_->savePreset();
        return;
    case kTagEdit:
        // Opens the row selected in the picker, which need not be the group's own current number.
        if (value == 1) group_->editPreset(currPresetNum());
        return;
    case kTagDelete:
        if (value == 1) group_->confirmDeletePreset();
        return;
    case kTagExitLoop: group_->setExitLoopOfGroup(value); return;
    // The button reports on or off, but the group stores a mode, so any non-zero value becomes
    // kPlaylistMode and zero becomes 0.
    case kTagPlaylist: group_->setArrangeModeOfGroup(value != 0 ? kPlaylistMode : 0); return;
    case kTagSyncMode:
        // Stored without waiting for the group; a later property change overwrites it through
        // handleEvent.
        syncMode_ = value;
        group_->setPresetSyncMode(value);
        return;
    default: return;
    }
}

void ZCGroupPresetCtlr::scrollWheel(QWheelEvent* event, int32_t /*tag*/)
{
    if (!event) return;
    // One notch of the wheel is one step of the scroller.
    const float delta = float(event->angleDelta().y()) / 120.0f;
    if (delta != 0.0f) scrollScrollViewRelative(delta);
}

QString ZCGroupPresetCtlr::playlistTotalText(int32_t beats)
{
    // Beats are grouped in fours whatever the time signature, and the remainder counts from 0: 18
    // beats read (4:2), 16 read (4:0).
    return QStringLiteral("(%1:%2)").arg(beats / 4).arg(beats % 4);
}

void ZCGroupPresetCtlr::setPlaylistTotal(int32_t beats)
{
    playlistTotal_ = beats;
    if (playCountLbl_) playCountLbl_->setLabel(playlistTotalText(beats));
}

void ZCGroupPresetCtlr::setExitLoop(int32_t value)
{
    exitLoop_ = value;
    // The button shows on for any non-zero value, while exitLoop_ keeps the value as given.
    if (exitLoopBtn_) exitLoopBtn_->setIntValue(value != 0 ? 1 : 0);
}

void ZCGroupPresetCtlr::setArrangeMode(int32_t mode)
{
    arrangeMode_ = mode;
    // Any mode other than kPlaylistMode counts as off, which hides the playlist columns and the
    // total.
    const bool playlist = mode == kPlaylistMode;
    if (playlistBtn_) playlistBtn_->setIntValue(playlist ? 1 : 0);
    if (picker_) {
        picker_->setEnablePlaylist(playlist);
        picker_->update();
    }
    if (playCountLbl_) playCountLbl_->setVisible(playlist);
}

int32_t ZCGroupPresetCtlr::numPresets() const
{
    // Without a source the panel counts one preset, so the picker keeps a row.
    return source() ? source()->numItems() : 1;
}

int32_t ZCGroupPresetCtlr::currPresetNum() const
{
    // Once built, the picker's selection wins over the group's number, so stepping and editing
    // start from the row the user sees selected.
    return picker_ ? picker_->selectedItem() : (group_ ? group_->currPresetNum() : 0);
}

float ZCGroupPresetCtlr::calcPresetPickerTargetHeight() const
{
    const float visible = scroll_ ? float(scroll_->viewport()->height()) : 0.0f;
    // Never shorter than the visible area, so a short list still fills it. With 30-point rows in a
    // 200 high viewport, 5 presets give 200 and 10 give 300.
    return std::max(visible, float(numPresets()) * kItemHeight);
}

QRectF ZCGroupPresetCtlr::presetPickerRectForPreset(int32_t presetNum) const
{
    const double h = picker_ ? picker_->height() : 0, w = picker_ ? picker_->width() : 0;
    // Measured from the bottom up with row 0 at the top: in a picker 300 high with 30-point rows,
    // row 2 has its lower edge at 300 - 90 = 210.
    return QRectF(0, h - (presetNum + 1) * double(kItemHeight), w, kItemHeight);
}

void ZCGroupPresetCtlr::autoScrollPresetPicker()
{
    if (!picker_ || !scroll_ || !group_) return;
    const QRectF row = presetPickerRectForPreset(group_->currPresetNum());
    // y-up row to the picker's own top-down coordinates.
    const int top = int(std::lround(picker_->height() - row.y() - row.height()));
    // Aims at the row's middle with a margin of half a row plus 2, so the whole row comes into
    // view: for a top of 60 that is 75 with 17 either side.
    scroll_->ensureVisible(0, top + int(kItemHeight) / 2, 0, int(kItemHeight) / 2 + 2);
}

void ZCGroupPresetCtlr::sizePicker()
{
    if (!picker_ || !scroll_) return;
    const int width = scroll_->viewport()->width();
    const int target = int(std::ceil(calcPresetPickerTargetHeight()));
    // The picker and its slider are touched only when a size really differs; an ordinary reload
    // just repaints.
    if (picker_->height() != target || picker_->width() != width) {
        picker_->resize(width, target);
        updateSliderForScrolledView(scroller_, scroll_);
    }
}

void ZCGroupPresetCtlr::presetDetailUpdatedForGroup(int32_t /*groupId*/, int32_t presetNum, bool presetChanged)
{
    // The selection moves only when the caller says the current preset changed; an edit of some
    // other row's detail passes false and leaves it alone.
    if (presetChanged && picker_) picker_->setSelectedItem(presetNum);
    reloadData();
    // Has to follow reloadData: a row just added lies past the old height until the picker has
    // been resized.
    autoScrollPresetPicker();
}

void ZCGroupPresetCtlr::reloadData()
{
    // Counted even before the views exist, when there is nothing to redraw.
    ++reloads_;
    if (!picker_) return;
    sizePicker();
    picker_->update();
}

// ---- picker data source ----

int32_t ZCGroupPresetCtlr::numItemsForPicker(int32_t /*picker*/) { return numPresets(); }

QColor ZCGroupPresetCtlr::colorForItem(int32_t item, int32_t /*picker*/)
{
    // Without a source the colour is an invalid QColor; the other row queries below likewise
    // answer with an empty or zero value.
    return source() ? source()->colorForItem(item) : QColor();
}

QString ZCGroupPresetCtlr::labelForItem(int32_t item, int32_t column, int32_t /*picker*/)
{
    return source() ? source()->labelForItem(item, column) : QString();
}

uint32_t ZCGroupPresetCtlr::flagsForItem(int32_t item, int32_t /*picker*/)
{
    return source() ? source()->flagsForItem(item) : 0;
}

int32_t ZCGroupPresetCtlr::playCountForItem(int32_t item, int32_t /*picker*/)
{
    return source() ? source()->playCountForItem(item) : 0;
}

int32_t ZCGroupPresetCtlr::loopCountForItem(int32_t item, int32_t /*picker*/)
{
    return source() ? source()->loopCountForItem(item) : 0;
}

QByteArray ZCGroupPresetCtlr::getPasteboardDataForItemForPicker(int32_t item, int32_t /*picker*/)
{
    return source() ? source()->pasteboardDataForItem(item) : QByteArray();
}

void ZCGroupPresetCtlr::pickerItemChanged(int32_t item, int32_t /*picker*/, uint32_t /*modFlags*/)
{
    // The picker's number is ignored here and in the other callbacks, as this panel has a single
    // picker. The choice goes to the source, and this method does not change the group itself.
    if (source()) source()->pickerItemChanged(item);
}

void ZCGroupPresetCtlr::editItemForPicker(int32_t item, int32_t /*picker*/)
{
    if (source()) source()->editItem(item);
}

void ZCGroupPresetCtlr::pickerFlagsChanged(uint32_t flags, int32_t item, int32_t /*picker*/)
{
    if (source()) source()->pickerFlagsChanged(flags, item);
}

void ZCGroupPresetCtlr::pickerPlayCountChanged(int32_t value, int32_t item, int32_t /*picker*/)
{
    if (source()) source()->pickerPlayCountChanged(value, item);
}

void ZCGroupPresetCtlr::pickerLoopCountChanged(int32_t value, int32_t item, int32_t /*picker*/)
{
    if (source()) source()->pickerLoopCountChanged(value, item);
}

void ZCGroupPresetCtlr::pickerItemMovedFrom(int32_t oldIndex, int32_t slot, int32_t /*picker*/)
{
    // Both numbers go on just as the picker gave them; no allowance is made here for the row
    // leaving its old place.
    if (source()) source()->pickerItemMoved(oldIndex, slot);
}

} // namespace ostrel_oc_ctl
