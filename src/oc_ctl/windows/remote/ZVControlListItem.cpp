/*
 * Builds one control-list row and keeps its values usable before any widget exists. The setters
 * store a value first and pass it to the widget once there is one; layoutView makes the widgets a
 * single time and then replays the stored values through those same setters. The mode, type and
 * control type together decide which widgets show. User changes travel the other way, to the list
 * host: menu, number and button changes through rowControlChanged, typed text through
 * controlTextDidChange.
 */
#include "oc_ctl/windows/remote/ZVControlListItem.h"

#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <QLineEdit>

namespace ostrel_oc_ctl {

using namespace ostrel_views;

namespace {
// The row's columns, y-up inside a 48-point row: the title above, the controls below.
constexpr float kCtlRowTitleY = 26, kCtlRowCtlY = 4, kCtlRowCtlH = 18;
constexpr float kCtlRowTypeX = 8, kCtlRowTypeW = 110;
constexpr float kCtlRowNumX = 124, kCtlRowNumW = 50;
constexpr float kCtlRowLearnX = 180, kCtlRowLearnW = 50;
// The address column spans x 124 to 344 and so overlaps the number, learn and on/off columns. This
// works because updateLayoutForEventMode never shows the address together with the number or the
// texts, and moves the learn button out of its way.
constexpr float kCtlRowAddrX = 124, kCtlRowAddrW = 220;
constexpr float kCtlRowOnX = 236, kCtlRowOffX = 330, kCtlRowOnOffW = 88;
} // namespace

ZVControlListItem::ZVControlListItem(QWidget* parent) : ZVListItem(parent) {}

ZVControlListItem::ZVControlListItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent) {}

void ZVControlListItem::initialize()
{
    ZVListItem::initialize();
    key_ = 0;
}

// Qt measures y downwards from the top, so the frame is flipped using the row's height at this
// moment: in a 48-point row, y 4 and height 18 give a top of 48 - 4 - 18 = 26.
QLineEdit* ZVControlListItem::makeField(const QRectF& frame, int32_t tag)
{
    auto* field = new QLineEdit(this);
    field->setMaxLength(kMaxTextLength);
    // The kit's frames are y-up from the row's bottom.
    field->setGeometry(QRect(int(frame.x()), int(height() - frame.y() - frame.height()), int(frame.width()),
                             int(frame.height())));
    // QLineEdit emits textEdited for the user's edits but not for setText. The captured tag lets
    // one handler serve the three fields.
    connect(field, &QLineEdit::textEdited, this, [this, tag](const QString& text) { controlTextDidChange(tag, text); });
    return field;
}

void ZVControlListItem::layoutView()
{
    ZVListItem::layoutView();
    // The title label is the first widget made, so its presence marks the row as built; a repeated
    // layout must not create a second set.
    if (titleField_) return;
    titleField_ = new ZVLabel(QRectF(8, kCtlRowTitleY, width() - 16, 18), this);
    titleField_->setJustification(0);
    titleField_->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
    titleField_->setLabel(title());
    typeMenuBtn_ = new ZVMenuButton(QRectF(kCtlRowTypeX, kCtlRowCtlY, kCtlRowTypeW, kCtlRowCtlH), this);
    typeMenuBtn_->setTag(kTagType);
    midiDataNumBox_ = new ZVNumberBox(QRectF(kCtlRowNumX, kCtlRowCtlY, kCtlRowNumW, kCtlRowCtlH), this);
    midiDataNumBox_->setTag(kTagMidiData);
    midiDataNumBox_->setMode(1);
    midiDataNumBox_->setMinValue(0);
    midiDataNumBox_->setMaxValue(127);
    midiDataNumBox_->setAllowNoteNameMode(true);
    learnBtn_ = new ZVButton(QRectF(kCtlRowLearnX, kCtlRowCtlY, kCtlRowLearnW, kCtlRowCtlH), this);
    learnBtn_->setTag(kTagLearn);
    learnBtn_->setLabel(QStringLiteral("Learn"));
    learnBtn_->setMode(0);
    for (ZVView* control : {static_cast<ZVView*>(typeMenuBtn_), static_cast<ZVView*>(midiDataNumBox_),
                            static_cast<ZVView*>(learnBtn_)})
        control->setDelegate(controlDelegate());
    titleField_->show();
    typeMenuBtn_->show();
    learnBtn_->show();
    oscAddrField_ = makeField(QRectF(kCtlRowAddrX, kCtlRowCtlY, kCtlRowAddrW, kCtlRowCtlH), kTagOscAddr);
    midiOnStringField_ = makeField(QRectF(kCtlRowOnX, kCtlRowCtlY, kCtlRowOnOffW, kCtlRowCtlH), kTagMidiOn);
    midiOffStringField_ = makeField(QRectF(kCtlRowOffX, kCtlRowCtlY, kCtlRowOnOffW, kCtlRowCtlH), kTagMidiOff);
    midiOnStringField_->setPlaceholderText(QStringLiteral("On bytes"));
    midiOffStringField_->setPlaceholderText(QStringLiteral("Off bytes"));
    // Values given before the layout.
    setMidiDataNum(pendingData_);
    setOscAddr(pendingAddr_);
    setMidiOnString(pendingOn_);
    setMidiOffString(pendingOff_);
    // This comes after all the widgets are made, because updateLayoutForEventMode checks only the
    // number box before it uses the text fields and the learn button.
    setMode(mode_, type_);
    if (pendingLearn_) setLearnBtn();
}

void ZVControlListItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    update();
}

void ZVControlListItem::setTitle(const QString& title)
{
    ZVListItem::setTitle(title);
    if (titleField_) titleField_->setLabel(title);
}

void ZVControlListItem::setMode(int32_t mode, int32_t type)
{
    // Any mode other than kModeOsc is taken as MIDI. Before the layout the values are only stored,
    // and layoutView calls this again with them.
    mode_ = mode == kModeOsc ? kModeOsc : kModeMidi;
    type_ = type;
    if (!typeMenuBtn_) return;
    const QString menu = mode_ == kModeOsc ? QStringLiteral("RemoteOscEventType") : QStringLiteral("RemoteMidiEventType");
    std::shared_ptr<ZVMenu> shared = ZVViewManager::instance().getMenuShared(menu);
    if (typeMenuBtn_->getZVMenu() != shared.get()) typeMenuBtn_->setZVMenu(std::move(shared));
    typeMenuBtn_->selectItemWithTag(type);
    updateLayoutForEventMode(mode_, type);
}

// The box is asked first because a number the user enters is not copied to pendingData_.
int32_t ZVControlListItem::midiDataNum() const { return midiDataNumBox_ ? midiDataNumBox_->intValue() : pendingData_; }

void ZVControlListItem::setMidiDataNum(int32_t number)
{
    pendingData_ = number;
    if (midiDataNumBox_) {
        midiDataNumBox_->setIntValue(number);
        midiDataNumBox_->update();
    }
}

void ZVControlListItem::setFieldText(QLineEdit* field, QString& pending, const QString& text)
{
    // left() yields its result before the assignment, so text may be the pending string itself, as
    // it is when layoutView replays the values.
    pending = text.left(kMaxTextLength);
    // Setting an equal text again would still move the cursor to the end and clear the field's
    // undo history.
    if (!field || field->text() == pending) return;
    filling_ = true;
    field->setText(pending);
    filling_ = false;
}

QString ZVControlListItem::oscAddr() const { return oscAddrField_ ? oscAddrField_->text() : pendingAddr_; }
void ZVControlListItem::setOscAddr(const QString& address) { setFieldText(oscAddrField_, pendingAddr_, address); }
QString ZVControlListItem::midiOnString() const { return midiOnStringField_ ? midiOnStringField_->text() : pendingOn_; }
void ZVControlListItem::setMidiOnString(const QString& text) { setFieldText(midiOnStringField_, pendingOn_, text); }
QString ZVControlListItem::midiOffString() const
{
    return midiOffStringField_ ? midiOffStringField_->text() : pendingOff_;
}
void ZVControlListItem::setMidiOffString(const QString& text) { setFieldText(midiOffStringField_, pendingOff_, text); }

// With control type 1, a MIDI CC shows the number and both texts, while a program change shows the
// number alone. The control type is read here but setControlType does not lay the row out again,
// so set it before setMode.
void ZVControlListItem::updateLayoutForEventMode(int32_t mode, int32_t type)
{
    if (!midiDataNumBox_) return;
    const bool midi = mode != kModeOsc;
    const bool number = midi && (type == kTypeMidiCc || type == kTypeMidiProgChg || type == kTypeMidiNote);
    const bool onOff = midi && controlType_ == 1 && (type == kTypeMidiCc || type == kTypeMidiNote);
    const bool address = !midi && type == kTypeOscFloat;
    midiDataNumBox_->setDisplayMode(type == kTypeMidiNote ? 2 : 1);
    midiDataNumBox_->setVisible(number);
    midiDataNumBox_->update();
    midiOnStringField_->setVisible(onOff);
    midiOffStringField_->setVisible(onOff);
    oscAddrField_->setVisible(address);
    // The learn button sits after the number; an address takes its place, so it moves right.
    const float learnX = address ? kCtlRowAddrX + kCtlRowAddrW + 6 : kCtlRowLearnX;
    // With an address the button starts at 124 + 220 + 6 = 350, otherwise at 180.
    learnBtn_->setFrame(QRectF(learnX, kCtlRowCtlY, kCtlRowLearnW, kCtlRowCtlH));
}

void ZVControlListItem::setLearnBtn()
{
    pendingLearn_ = true;
    if (learnBtn_) learnBtn_->setIntValue(1);
}

void ZVControlListItem::clearLearnBtn()
{
    pendingLearn_ = false;
    if (learnBtn_) learnBtn_->setIntValue(0);
}

bool ZVControlListItem::learnOn() const { return learnBtn_ ? learnBtn_->intValue() != 0 : pendingLearn_; }

void ZVControlListItem::rowControlChanged(int32_t tag, int32_t value)
{
    if (tag == kTagType) {
        // The row takes the new type and layout before the host hears of it, so the host already
        // reads the new value from type().
        type_ = value;
        updateLayoutForEventMode(mode_, value);
    }
    if (tag == kTagLearn) pendingLearn_ = value != 0;
    if (ZVListItemHost* list = host()) list->viewChangedIntValueListItem(tag, value, this);
}

void ZVControlListItem::controlTextDidChange(int32_t tag, const QString& text)
{
    if (filling_) return;
    // The fields limit typing themselves; this cut also bounds text passed in by a direct call.
    const QString bounded = text.left(kMaxTextLength);
    if (tag == kTagOscAddr) pendingAddr_ = bounded;
    if (tag == kTagMidiOn) pendingOn_ = bounded;
    if (tag == kTagMidiOff) pendingOff_ = bounded;
    if (ZVListItemHost* list = host()) list->viewChangedListItemObjectValue(tag, this, bounded);
}

} // namespace ostrel_oc_ctl
