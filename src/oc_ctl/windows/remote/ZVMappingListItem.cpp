/*
 * Shows one row of the mapping panel: an id, a title and the three MIDI controls. The widgets
 * don't exist until layoutView() runs, so the setters keep their value in a member, or for the
 * title hand it to the base class, and touch a widget only once it is there; layoutView() then
 * fills the new widgets from those stored values. After that the MIDI getters read the controls
 * themselves. User changes come in through rowControlChanged(), which adjusts the row first and
 * then tells the host.
 */
#include "oc_ctl/windows/remote/ZVMappingListItem.h"

#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {
// The row's columns, y-up inside a 32-point row.
constexpr float kMapRowIdX = 4, kMapRowIdW = 44;
// The columns leave 8 points between name and block: 52 + 230 = 282, and the block starts at 290.
constexpr float kMapRowNameX = 52, kMapRowNameW = 230;
constexpr float kMapRowBlockX = 290, kMapRowBlockW = 226, kMapRowBlockH = 26;
} // namespace

ZVMappingListItem::ZVMappingListItem(QWidget* parent) : ZVListItem(parent) {}

ZVMappingListItem::ZVMappingListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent) {}

void ZVMappingListItem::initialize()
{
    ZVListItem::initialize();
    key_ = 0;
}

void ZVMappingListItem::layoutView()
{
    ZVListItem::layoutView();
    // bodyView_ only marks that the children exist. Without this check, each further layout pass
    // would add a second set of widgets over the first.
    if (bodyView_) return;
    bodyView_ = this;
    ZVViewManager& vm = ZVViewManager::instance();
    idLbl_ = new ZVLabel(QRectF(kMapRowIdX, 8, kMapRowIdW, 16), this);
    idLbl_->setJustification(ZVLabel::kRight);
    idLbl_->setFontAttrKey(QStringLiteral("ZSmallWhiteLabelFont"));
    idLbl_->setLabel(QString::number(paramId_));
    nameLbl_ = new ZVLabel(QRectF(kMapRowNameX, 7, kMapRowNameW, 18), this);
    nameLbl_->setJustification(0);
    nameLbl_->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
    nameLbl_->setLabel(title());
    midiBgBlock_ = new ZVBlock(QRectF(kMapRowBlockX, 3, kMapRowBlockW, kMapRowBlockH), this);
    midiBgBlock_->setBackgroundColor(vm.getColor(QStringLiteral("Gray1Clr")));
    // Positions from here on are relative to the block, not the row. The learn button ends at 166
    // + 56 = 222, which leaves 4 points inside the 226-point block.
    midiTypeMenuBtn_ = new ZVMenuButton(QRectF(4, 4, 100, 18), midiBgBlock_);
    midiTypeMenuBtn_->setTag(kTagMidiType);
    midiTypeMenuBtn_->setZVMenu(vm.getMenuShared(QStringLiteral("MappingEventType")));
    midiDataNumBox_ = new ZVNumberBox(QRectF(110, 4, 50, 18), midiBgBlock_);
    midiDataNumBox_->setTag(kTagMidiData);
    midiDataNumBox_->setMode(1);
    midiDataNumBox_->setMinValue(0);
    midiDataNumBox_->setMaxValue(127);
    midiLearnBtn_ = new ZVButton(QRectF(166, 4, 56, 18), midiBgBlock_);
    midiLearnBtn_->setTag(kTagMidiLearn);
    midiLearnBtn_->setLabel(QStringLiteral("Learn"));
    midiLearnBtn_->setMode(0);
    // The casts give the list one element type, since the three controls are of different classes.
    // The tags set above are what tells their changes apart in rowControlChanged().
    for (ZVView* control : {static_cast<ZVView*>(midiTypeMenuBtn_), static_cast<ZVView*>(midiDataNumBox_),
                            static_cast<ZVView*>(midiLearnBtn_)}) {
        control->setDelegate(controlDelegate());
        control->show();
    }
    for (ZVView* view : {static_cast<ZVView*>(idLbl_), static_cast<ZVView*>(nameLbl_),
                         static_cast<ZVView*>(midiBgBlock_)})
        view->show();
    // Values given before the layout.
    setMidiDataNum(pendingMidiData_);
    // The type goes last because it decides whether the number box shows and in which display
    // mode; with the initial type 0 the box ends up hidden.
    setMidiAssignType(pendingMidiType_);
}

void ZVMappingListItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    update();
}

void ZVMappingListItem::setTitle(const QString& title)
{
    ZVListItem::setTitle(title);
    if (nameLbl_) nameLbl_->setLabel(title);
}

void ZVMappingListItem::setParamId(uint32_t paramId)
{
    paramId_ = paramId;
    if (idLbl_) idLbl_->setLabel(QString::number(paramId));
}

// Before the layout this is the last value set; afterwards the menu decides, so a choice made by
// the user is seen although pendingMidiType_ still holds the older value.
int32_t ZVMappingListItem::midiAssignType() const
{
    return midiTypeMenuBtn_ ? midiTypeMenuBtn_->selectedItemTag() : pendingMidiType_;
}

void ZVMappingListItem::setMidiAssignType(int32_t type)
{
    pendingMidiType_ = type;
    if (!midiTypeMenuBtn_) return;
    midiTypeMenuBtn_->selectItemWithTag(type);
    updateLayoutForMidiEventType(type);
}

int32_t ZVMappingListItem::midiDataNum() const
{
    return midiDataNumBox_ ? midiDataNumBox_->intValue() : pendingMidiData_;
}

void ZVMappingListItem::setMidiDataNum(int32_t number)
{
    pendingMidiData_ = number;
    if (midiDataNumBox_) midiDataNumBox_->setIntValue(number);
}

void ZVMappingListItem::setOscAssignType(int32_t type)
{
    oscAssignType_ = type;
    updateLayoutForOscEventType(type);
}

void ZVMappingListItem::setOscPort(uint32_t port)
{
    viewMgr().debug("ZVMappingListItem setOscPort: %d", int(port));
    oscPort_ = port;
}

uint32_t ZVMappingListItem::setDefaultOscPort()
{
    if (!oscPortMenu_ || oscPortMenu_->numItems() == 0) return 0;
    oscPort_ = uint32_t(oscPortMenu_->tagAtIndex(0));
    return oscPort_;
}

// A longer address is cut, not refused: of 300 characters the first 255 are kept.
void ZVMappingListItem::setOscAddr(const QString& address) { oscAddr_ = address.left(kMaxOscAddrLength); }

void ZVMappingListItem::updateLayoutForMidiEventType(int32_t type)
{
    if (!midiDataNumBox_) return;
    if (type == 0) {
        midiDataNumBox_->hide();
        return;
    }
    // Type 1 gives display mode 2, while types 2 and 3 give mode 1. The mode is set before the box
    // is shown, so it never appears in the previous mode.
    midiDataNumBox_->setDisplayMode(type == 1 ? 2 : 1);
    midiDataNumBox_->show();
    midiDataNumBox_->update();
}

void ZVMappingListItem::updateLayoutForOscEventType(int32_t /*on*/)
{
    // The row has no OSC widgets to show or hide.
}

void ZVMappingListItem::setMidiLearnBtn()
{
    if (midiLearnBtn_) midiLearnBtn_->setIntValue(1);
}

void ZVMappingListItem::clearMidiLearnBtn()
{
    if (midiLearnBtn_) midiLearnBtn_->setIntValue(0);
}

// The text goes to the host only; oscAddr_ keeps its value until setOscAddr() is called.
void ZVMappingListItem::oscAddrEditingEnded(const QString& text)
{
    if (ZVListItemHost* list = host()) list->viewChangedListItemObjectValue(kTagOscAddr, this, text.left(kMaxOscAddrLength));
}

void ZVMappingListItem::rowControlChanged(int32_t tag, int32_t value)
{
    // The row is laid out before the host hears of the change, so a host that reads the row back
    // finds the number box already matching the new type.
    if (tag == kTagMidiType) updateLayoutForMidiEventType(value);
    if (tag == kTagOscType) updateLayoutForOscEventType(value);
    if (ZVListItemHost* list = host()) list->viewChangedIntValueListItem(tag, value, this);
}

} // namespace ostrel_oc_ctl
