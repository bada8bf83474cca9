// ZCModRunModeCtlr: the modal dialog in which a step sequencer panel sets how its module runs and
// records (play and record mode, MIDI transposition, loop, auto reset, beat quantise and three
// recording options). A binding controller of its own on the sequencer module: every control is
// a parameter binding, so a change reaches the module at once; OK and Cancel only close the
// dialog. One dialog serves every sequencer type; a set-up operation hides what does not apply.
//
// The panel holds the dialog through a shared pointer and the modal run holds another, so a panel
// removed while the dialog runs leaves the dialog alive until its run returns.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QObject>

#include <memory>

namespace ostrel_views {
class ZVBlock;
class ZVBox;
class ZVLabel;
class ZVMenuButton;
class ZVMultiButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCLayout;
class ZCLayoutPanel;

class ZCModRunModeCtlr : public ZCBindingCtlr, public std::enable_shared_from_this<ZCModRunModeCtlr> {
public:
    static constexpr uint32_t kParamRunMode = 143;
    static constexpr uint32_t kParamRecMode = 140;
    static constexpr uint32_t kParamMidiTranspose = 410;
    static constexpr uint32_t kParamLoopMode = 411;
    static constexpr uint32_t kParamAutoReset = 412;
    static constexpr uint32_t kParamTriggerQuantize = 501;
    static constexpr uint32_t kParamRecVelocity = 492;
    static constexpr uint32_t kParamUsePitchForCursor = 500;
    static constexpr uint32_t kParamModWheelGate = 499;

    ZCModRunModeCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                     const QString& refStr);
    ~ZCModRunModeCtlr() override;

    void setRunMode(int32_t runMode, int32_t recMod, int32_t midiTrans, int32_t autoReset, int32_t triggerQuantize,
                    int32_t loopMode, int32_t recVelocity, int32_t usePitch, int32_t useMod);
    void showAll();
    void setupForMonoNote();
    void setupForPolyNote() { setupForMonoNote(); }
    void setupForChordSeq();
    void setupForDrumSeq();
    void setupForMatrixSeq();
    void setupForGateSeq();
    void setupForCtlSeq() { setupForGateSeq(); }

    void runModal();
    void okAction();
    void cancelAction();
    bool result() const { return result_; }
    // Return (13) or Escape (27) end the run; false for any other key.
    bool keyDown(int32_t character);
    bool windowShouldClose();
    void setDelegate(ZCController* delegate) { delegate_ = delegate; }
    QString getParamDescriptionPrefix() const override { return moduleName(); }
    // The panel that made the dialog is going: nothing reaches it from here on.
    void detachFromPanel();

    // ---- the dialog's parts ----
    ZCLayoutPanel* panel() const { return panel_; }
    ostrel_views::ZVMenuButton* runModeMenu() const { return runModeMenu_; }
    ostrel_views::ZVMenuButton* recModeMenu() const { return recModeMenu_; }
    ostrel_views::ZVMenuButton* midiTransMenu() const { return midiTransMenu_; }
    ostrel_views::ZVMultiButton* multiButton(uint32_t paramId) const;
    ostrel_views::ZVLabel* label(uint32_t paramId) const;
    ostrel_views::ZVBlock* playBlock() const { return playBlock_; }
    // The visible controls' titles, in the dialog's order ("MIDI Transpose (menu)" for the menu).
    QStringList visibleControls() const;

private:
    struct Row {
        uint32_t paramId;
        ostrel_views::ZVLabel* label;
        ostrel_views::ZVMultiButton* button;
    };
    void createBindings();
    void applyColors();
    void setRunModeMenu(const QString& key);
    void hideRow(uint32_t paramId);
    void finish(bool result);

    std::unique_ptr<ZCLayout> layout_;
    ZCLayoutPanel* panel_ = nullptr;
    ostrel_views::ZVBox* boxView_ = nullptr;
    ostrel_views::ZVMenuButton* runModeMenu_ = nullptr;
    ostrel_views::ZVMenuButton* recModeMenu_ = nullptr;
    ostrel_views::ZVMenuButton* midiTransMenu_ = nullptr;
    ostrel_views::ZVLabel* runModeLbl_ = nullptr;
    ostrel_views::ZVLabel* recModeLbl_ = nullptr;
    ostrel_views::ZVBlock* playBlock_ = nullptr;
    ostrel_views::ZVBlock* recBlock_ = nullptr;
    Row rows_[7] = {};
    std::unique_ptr<QObject> keyFilter_;
    ZCController* delegate_ = nullptr;
    bool result_ = false;
};

} // namespace ostrel_oc_ctl
