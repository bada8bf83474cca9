// ZCKeyboardCtlr: the panel of the keyboard module, an on-screen piano whose held keys are the
// module's note slots. Beside the mute, hold, clear, base-octave, velocity, mode and channel
// controls it turns the computer's letter and digit keys into held keys of its keyboard while it
// holds the group window's keyboard focus (the "K-Keys" button asks for it and gives it up). The
// key map follows the "KeyboardLayout" preference: 0 QWERTY, 1 AZERTY, 2 QWERTZ (any other
// value QWERTY).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

#include <cstdint>
#include <vector>

class QKeyEvent;

namespace ostrel_views {
class ZVBlock;
class ZVButton;
class ZVKeyboard;
class ZVLabel;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCKeyboardCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kTagKKeys = -100;
    static constexpr int32_t kParamMute = 33;
    static constexpr int32_t kParamHold = 475;
    static constexpr int32_t kParamMode = 490;
    static constexpr int32_t kParamClear = 425;
    static constexpr int32_t kParamNoteOffsets = 476;
    static constexpr int32_t kParamBaseOctave = 37;
    static constexpr int32_t kParamVelBase = 38;
    static constexpr int32_t kParamMidiChannel = 35;
    static constexpr int32_t kLayoutQwerty = 0;
    static constexpr int32_t kLayoutAzerty = 1;
    static constexpr int32_t kLayoutQwertz = 2;

    ZCKeyboardCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    ~ZCKeyboardCtlr() override;

    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Keyboard"); }
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    // Every key-down (isDown) and key-up the group window hands the panel while it holds the
    // keyboard focus.
    // Auto-repeated presses of a held key are ignored: the key is already held.
    void handleKeyEvent(const QKeyEvent& event, bool isDown) override;
    // Losing the focus (another controller takes it, the window deactivates, the panel goes)
    // lets go of every key the computer keys hold: their key-ups will never reach the panel.
    void setKeyboardFocus(bool focused) override;
    // The characters of one key event, in order, as handleKeyEvent applies them.
    void handleKeyChars(const QString& chars, bool isDown);

    // The three key maps. Each writes only the output that the character's row names (a key
    // offset 0 to 14, an octave 0 to 4 or a velocity 0.1 to 1.0) and leaves the other two as the
    // caller set them; an unmapped character writes nothing.
    static void mapQwertyChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity);
    static void mapAzertyChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity);
    static void mapQwertzChar(char16_t c, int32_t* keyOffset, int32_t* octave, float* velocity);

    int32_t kkeyOctave() const { return kkeyOctave_; }
    // The key offsets the computer keys hold, in the order they were pressed.
    const std::vector<int32_t>& heldKKeyOffsets() const { return kkeyHeld_; }
    ostrel_views::ZVKeyboard* keyboard() const { return keyboard_; }
    ostrel_views::ZVButton* muteBtn() const { return muteBtn_; }
    ostrel_views::ZVButton* holdBtn() const { return holdBtn_; }
    ostrel_views::ZVButton* resetBtn() const { return resetBtn_; }
    ostrel_views::ZVButton* focusBtn() const { return focusBtn_; }
    ostrel_views::ZVMultiButton* baseOctaveMBtn() const { return baseOctaveMBtn_; }
    ostrel_views::ZVSlider* velBaseSlider() const { return velBaseSlider_; }
    ostrel_views::ZVNumberBox* velBaseNumBox() const { return velBaseNumBox_; }
    ostrel_views::ZVMenuButton* modeMenu() const { return modeMenu_; }
    ostrel_views::ZVMenuButton* midiChMenu() const { return midiChMenu_; }

private:
    template <class T> T* kbOutlet(const char* role) const;

    ostrel_views::ZVKeyboard* keyboard_ = nullptr;
    ostrel_views::ZVBlock* bgBlock_ = nullptr;
    ostrel_views::ZVButton *muteBtn_ = nullptr, *holdBtn_ = nullptr, *resetBtn_ = nullptr, *focusBtn_ = nullptr;
    ostrel_views::ZVLabel *octaveLbl_ = nullptr, *velBaseLbl_ = nullptr, *modeLbl_ = nullptr, *midiChLbl_ = nullptr;
    ostrel_views::ZVMultiButton* baseOctaveMBtn_ = nullptr;
    ostrel_views::ZVSlider* velBaseSlider_ = nullptr;
    ostrel_views::ZVNumberBox* velBaseNumBox_ = nullptr;
    ostrel_views::ZVMenuButton *modeMenu_ = nullptr, *midiChMenu_ = nullptr;
    // The computer keys' octave, 0 to 4: changed only by the octave keys.
    int32_t kkeyOctave_ = 2;
    std::vector<int32_t> kkeyHeld_;

    void releaseKKeys();
};

} // namespace ostrel_oc_ctl
