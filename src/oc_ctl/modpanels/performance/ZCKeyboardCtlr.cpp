// The keyboard panel: its layouts, its set-up in the order that hands out the tags, the K-Keys
// focus button and the computer-key maps.
#include "oc_ctl/modpanels/performance/ZCKeyboardCtlr.h"

#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVKeyboard.h"

#include <QKeyEvent>

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

// The y coordinates count from the bottom. The keys take 6 to 94, the lighter strip 100 to 130 and
// the row of controls 106 to 124, which fits the body height of 132; a change to one of these
// numbers has to keep the three bands apart.
constexpr float kKbdWidth = 640.0f;
constexpr float kKbdBodyHeight = 132.0f;
constexpr float kKbdDetailHeight = 30.0f;
constexpr float kKbdRowY = 106.0f;

// The body: the keyboard across the bottom, one row of controls above it on a lighter strip.
void buildKeyboardBody(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kKbdWidth), int(kKbdBodyHeight));
    layout.addWindow(holder);
    auto* body = addKitView<ZVBox>(layout, QStringLiteral("bodyView"), holder,
                                   QRectF(0, 0, kKbdWidth, kKbdBodyHeight));
    addKitView<ZVBlock>(layout, QStringLiteral("bgBlock"), body, QRectF(0, kKbdRowY - 6, kKbdWidth, 30));
    // The keyboard takes its frame when it is made.
    const QRectF keys(10, 6, kKbdWidth - 20, 88);
    // Made by hand because the frame has to go into the constructor, so the object name and the
    // outlet are set here too. Both have to match the name the controller looks up.
    auto* keyboard = new ZVKeyboard(keys, body);
    keyboard->setObjectName(QStringLiteral("keyboard"));
    layout.addOutlet(QStringLiteral("keyboard"), keyboard);
    const float y = kKbdRowY, h = 18;
    addKitView<ZVButton>(layout, QStringLiteral("muteBtn"), body, QRectF(8, y, 42, h));
    addKitView<ZVButton>(layout, QStringLiteral("holdBtn"), body, QRectF(54, y, 42, h));
    addKitView<ZVButton>(layout, QStringLiteral("resetBtn"), body, QRectF(100, y, 42, h));
    addKitView<ZVButton>(layout, QStringLiteral("focusBtn"), body, QRectF(146, y, 50, h));
    addKitView<ZVLabel>(layout, QStringLiteral("octaveLbl"), body, QRectF(198, y, 72, h));
    addKitView<ZVMultiButton>(layout, QStringLiteral("baseOctaveMBtn"), body, QRectF(274, y, 176, h));
    addKitView<ZVLabel>(layout, QStringLiteral("velBaseLbl"), body, QRectF(452, y, 52, h));
    addKitView<ZVSlider>(layout, QStringLiteral("velBaseSlider"), body, QRectF(506, y, 64, h));
    addKitView<ZVNumberBox>(layout, QStringLiteral("velBaseNumBox"), body, QRectF(574, y, 40, h));
    // Two less in height than the row's other controls and moved up by one, so that it sits
    // centred on them: 107 to 123 within 106 to 124.
    addKitView<ZVButton>(layout, QStringLiteral("showDetailBtn"), body, QRectF(618, y + 1, 16, 16));
}

// The detail: the mode and the MIDI channel.
void buildKeyboardDetail(ZCLayout& layout)
{
    auto* holder = new ZCLayoutView();
    holder->resize(int(kKbdWidth), int(kKbdDetailHeight));
    layout.addWindow(holder);
    auto* detail = addKitView<ZVBox>(layout, QStringLiteral("detailView"), holder,
                                     QRectF(0, 0, kKbdWidth, kKbdDetailHeight));
    addKitView<ZVLabel>(layout, QStringLiteral("modeLbl"), detail, QRectF(8, 6, 60, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("modeMenu"), detail, QRectF(72, 6, 80, 18));
    addKitView<ZVLabel>(layout, QStringLiteral("midiChLbl"), detail, QRectF(170, 6, 60, 18));
    addKitView<ZVMenuButton>(layout, QStringLiteral("midiChMenu"), detail, QRectF(234, 6, 60, 18));
}

// The constant exists for its initialiser, which registers both layouts during static
// initialisation, before a panel asks for them. The two names have to stay the same as those the
// controller's constructor passes to its base.
const bool kKbdLayoutsRegistered = [] {
    ZCLayouts::registerLayout(QStringLiteral("KeyboardProto"), buildKeyboardBody);
    ZCLayouts::registerLayout(QStringLiteral("KeyboardDetail"), buildKeyboardDetail);
    return true;
}();

// The rows every map shares: the note keys e to l (offsets 3 to 14 less the ones a map moves),
// the octave keys x to b and the digits.
bool kbdSharedChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity)
{
    // A map returns as soon as this function answers true, so a letter listed here cannot be given
    // another meaning by a map. That is why a, q, w, y and z, which change places between the
    // keyboard formats, are left to the maps.
    switch (c) {
    case u's': *keyOffset = 2; return true;
    case u'e': *keyOffset = 3; return true;
    case u'd': *keyOffset = 4; return true;
    case u'f': *keyOffset = 5; return true;
    case u't': *keyOffset = 6; return true;
    case u'g': *keyOffset = 7; return true;
    case u'h': *keyOffset = 9; return true;
    case u'u': *keyOffset = 10; return true;
    case u'j': *keyOffset = 11; return true;
    case u'k': *keyOffset = 12; return true;
    case u'o': *keyOffset = 13; return true;
    case u'l': *keyOffset = 14; return true;
    case u'x': *octave = 1; return true;
    case u'c': *octave = 2; return true;
    case u'v': *octave = 3; return true;
    case u'b': *octave = 4; return true;
    // Zero stands for full velocity. It could not stand for 0.0, which the caller reads as "no
    // velocity key".
    case u'0': *velocity = 1.0f; return true;
    default: break;
    }
    // The digits 1 to 9 give tenths: for 7 the difference of the characters is 7, and the velocity
    // 0.7.
    if (c >= u'1' && c <= u'9') {
        *velocity = float(c - u'0') / 10.0f;
        return true;
    }
    // Nothing was written to the outputs, so the map goes on to its own letters.
    return false;
}

} // namespace

// An empty nibFile selects the built-in body layout; the detail layout is the same either way. The
// base has to be constructed first, since the outlets are looked up in its body and detail views.
// A widget that isn't found leaves its pointer null, which is why createBindings tests each one
// before use.
ZCKeyboardCtlr::ZCKeyboardCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, nibFile.isEmpty() ? QStringLiteral("KeyboardProto") : nibFile,
                   QStringLiteral("KeyboardDetail"), parent)
{
    keyboard_ = kbOutlet<ZVKeyboard>("keyboard");
    bgBlock_ = kbOutlet<ZVBlock>("bgBlock");
    muteBtn_ = kbOutlet<ZVButton>("muteBtn");
    holdBtn_ = kbOutlet<ZVButton>("holdBtn");
    resetBtn_ = kbOutlet<ZVButton>("resetBtn");
    focusBtn_ = kbOutlet<ZVButton>("focusBtn");
    octaveLbl_ = kbOutlet<ZVLabel>("octaveLbl");
    baseOctaveMBtn_ = kbOutlet<ZVMultiButton>("baseOctaveMBtn");
    velBaseLbl_ = kbOutlet<ZVLabel>("velBaseLbl");
    velBaseSlider_ = kbOutlet<ZVSlider>("velBaseSlider");
    velBaseNumBox_ = kbOutlet<ZVNumberBox>("velBaseNumBox");
    modeLbl_ = kbOutlet<ZVLabel>("modeLbl");
    modeMenu_ = kbOutlet<ZVMenuButton>("modeMenu");
    midiChLbl_ = kbOutlet<ZVLabel>("midiChLbl");
    midiChMenu_ = kbOutlet<ZVMenuButton>("midiChMenu");
    // The computer keys start in octave 2, so the lowest note key gives offset 24 until an octave
    // key is pressed. This octave is separate from the Base Octave parameter.
    kkeyOctave_ = 2;
}

ZCKeyboardCtlr::~ZCKeyboardCtlr() = default;

// Looks in the body first and then in the detail, so a name present in both means the body's
// widget.
template <class T> T* ZCKeyboardCtlr::kbOutlet(const char* role) const
{
    if (T* v = zcNamedWidget<T>(bodyView(), role)) return v;
    return zcNamedWidget<T>(detailView(), role);
}

void ZCKeyboardCtlr::createBindings()
{
    // The order hands out the tags: the header's bypass took 1.
    if (muteBtn_) setupButton(muteBtn_, kParamMute, 0, QStringLiteral("Mute"), 0);
    if (holdBtn_) setupButton(holdBtn_, kParamHold, 0, QStringLiteral("Hold"), 0);
    if (resetBtn_) setupButton(resetBtn_, kParamClear, 0, QStringLiteral("Clear"), 1);
    if (focusBtn_) {
        // Bound to nothing: the panel handles it itself.
        focusBtn_->setTag(kTagKKeys);
        focusBtn_->setLabel(QStringLiteral("K-Keys"));
        focusBtn_->setMode(0);
        // With no parameter bound, a click reaches the panel through the delegate call, as
        // viewChangedIntValue with kTagKKeys.
        focusBtn_->setDelegate(this);
        focusBtn_->setToolTip(QStringLiteral(
            "Click to enter notes with your computer keyboard. Check Z4 Prefs for Keyboard format."));
    }
    if (octaveLbl_) setupLabel(octaveLbl_, QStringLiteral("Base Octave"), 2);
    if (baseOctaveMBtn_)
        setupMultiButton(baseOctaveMBtn_, kParamBaseOctave, 0,
                         {QStringLiteral("-2"), QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"),
                          QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    if (velBaseLbl_) setupLabel(velBaseLbl_, QStringLiteral("Velocity"), 2);
    // The slider and the number box are bound as a pair to one parameter, so if either is missing
    // neither is set up. The range of 0 to 1 also holds the values the digit keys send, 0.1 to
    // 1.0.
    if (velBaseSlider_ && velBaseNumBox_)
        setupSliderWithNumBox(velBaseSlider_, velBaseNumBox_, kParamVelBase, 0, 0.0f, 1.0f, 2, 2);
    if (modeLbl_) setupLabel(modeLbl_, QStringLiteral("Mode"), 2);
    if (modeMenu_) setupMenu(modeMenu_, kParamMode, 0, QStringLiteral("KbMode"));
    if (midiChLbl_) setupLabel(midiChLbl_, QStringLiteral("MIDI Ch"), 2);
    if (midiChMenu_) setupMenu(midiChMenu_, kParamMidiChannel, 0, QStringLiteral("1to16"));
    // The keyboard is given the ids of the mode, hold and base octave parameters as well as its
    // own note offsets. It comes after the other controls in the tag order, so a control inserted
    // above would shift its tag.
    if (keyboard_) setupKeyboard(keyboard_, kParamNoteOffsets, kParamMode, kParamHold, kParamBaseOctave);
    if (bgBlock_)
        bgBlock_->setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("MedSemiLightBgColor")));
    if (keyboard_) keyboard_->setNeedsLayoutRecalc(true);
    // The detail strip takes the body's ground.
    if (detailView() && bodyView()) detailView()->setBackgroundColor(bodyView()->backgroundColor());
}

// Picks out the K-Keys button, which has no parameter, and leaves every other tag to the base
// class. The button's value decides whether this panel asks its group for the computer keyboard or
// gives it back.
void ZCKeyboardCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag != kTagKKeys) {
        ZCModuleCtlr::viewChangedIntValue(tag, value);
        return;
    }
    ZCGroupCtlr* group = groupCtlr();
    if (!group) return;
    if (value == 1) {
        group->controllerWantsKeyboardFocus(this);
    } else {
        // The notes still held are let go here as well as in setKeyboardFocus. If both run for one
        // click, the second finds the list empty and does nothing.
        group->controllerReleaseKeyboardFocus();
        releaseKKeys();
    }
}

void ZCKeyboardCtlr::handleKeyEvent(const QKeyEvent& event, bool isDown)
{
    // The system repeats a held key as press and release pairs; the note is held until the real
    // release, so none of them may retrigger it.
    if (event.isAutoRepeat()) return;
    // Passes on the typed characters and not key codes, which is why each keyboard format needs a
    // map of its own.
    handleKeyChars(event.text(), isDown);
}

void ZCKeyboardCtlr::setKeyboardFocus(bool focused)
{
    // Once the focus is gone the key releases go elsewhere, so notes still held would sound on
    // unless they were cleared here.
    if (!focused) releaseKKeys();
}

void ZCKeyboardCtlr::releaseKKeys()
{
    // The list is moved to a local and the member emptied before the keyboard is called, so the
    // member no longer names notes that are being cleared. It is emptied even when there is no
    // keyboard widget.
    const std::vector<int32_t> held = std::move(kkeyHeld_);
    kkeyHeld_.clear();
    if (!keyboard_) return;
    for (const int32_t n : held) keyboard_->clearKeyOffset(n);
}

void ZCKeyboardCtlr::handleKeyChars(const QString& chars, bool isDown)
{
    // Read at each key event, so a changed preference counts from the next key on. A value that is
    // neither AZERTY nor QWERTZ falls back to QWERTY.
    const int32_t layout = ZCMainCtlr::getIntegerPref(QStringLiteral("KeyboardLayout"), kLayoutQwerty);
    auto map = layout == kLayoutAzerty   ? &ZCKeyboardCtlr::mapAzertyChar
               : layout == kLayoutQwertz ? &ZCKeyboardCtlr::mapQwertzChar
                                         : &ZCKeyboardCtlr::mapQwertyChar;
    for (const QChar ch : chars) {
        // These starting values mean "not this kind of key". Offset 0 and octave 0 are real
        // results, so -1 marks their absence; for the velocity it is 0.0, which no map returns.
        int32_t keyOffset = -1, octave = -1;
        float velocity = 0.0f;
        map(ch.unicode(), &keyOffset, &octave, &velocity);
        if (octave >= 0) kkeyOctave_ = octave;
        if (keyOffset >= 0 && keyboard_) {
            // The note is the key's offset plus twelve for each octave: the letter g has offset 7,
            // so in octave 3 it gives 7 + 36 = 43.
            const int32_t n = keyOffset + 12 * kkeyOctave_;
            auto at = std::find(kkeyHeld_.begin(), kkeyHeld_.end(), n);
            // Taking the old entry out first, on press and release alike, keeps each note in the
            // list at most once, so releaseKKeys clears it once.
            if (at != kkeyHeld_.end()) kkeyHeld_.erase(at);
            if (isDown) {
                keyboard_->addKeyOffset(n);
                kkeyHeld_.push_back(n);
            } else {
                keyboard_->clearKeyOffset(n);
            }
        }
        // Velocity keys act on the release too: the value goes again.
        if (velocity != 0.0f) setFloatParam(velocity, kParamVelBase);
    }
}

// With the shared letters this makes the keys a w s e d f t g y h u j the twelve semitones 0 to
// 11, and k, o and l carry on to 14. The letter z picks the lowest octave, below x, c, v and b.
void ZCKeyboardCtlr::mapQwertyChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity)
{
    if (kbdSharedChar(c, keyOffset, octave, velocity)) return;
    switch (c) {
    case u'a': *keyOffset = 0; break;
    case u'w': *keyOffset = 1; break;
    case u'y': *keyOffset = 8; break;
    case u'z': *octave = 0; break;
    default: break;
    }
}

// On an AZERTY keyboard q and z lie where QWERTY has a and w, and w lies where it has z.
// Exchanging the letters keeps the offsets and the lowest octave on the same physical keys.
void ZCKeyboardCtlr::mapAzertyChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity)
{
    if (kbdSharedChar(c, keyOffset, octave, velocity)) return;
    switch (c) {
    case u'q': *keyOffset = 0; break;
    case u'z': *keyOffset = 1; break;
    case u'y': *keyOffset = 8; break;
    case u'w': *octave = 0; break;
    default: break;
    }
}

// Only y and z change places against QWERTY: z now gives offset 8, between g and h, and y picks
// the lowest octave.
void ZCKeyboardCtlr::mapQwertzChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity)
{
    if (kbdSharedChar(c, keyOffset, octave, velocity)) return;
    switch (c) {
    case u'a': *keyOffset = 0; break;
    case u'w': *keyOffset = 1; break;
    case u'z': *keyOffset = 8; break;
    case u'y': *octave = 0; break;
    default: break;
    }
}

} // namespace ostrel_oc_ctl
