// ZCGroupInCtlr: the panel of a stack's input module, at the head of the stack. It bypasses the
// whole stack or lets it play (property 2010 of the module, which the module hands to its
// group), chooses the patchbay ports that feed the stack's MIDI and audio inputs, chooses the
// stack's arrange mode (property 3302 of the group itself), and shows the stack's incoming MIDI
// activity and audio level. Bypass and arrange mode follow the group's own notices, so a change
// made anywhere else shows here too.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCStackIoPanel.h"

namespace ostrel_views {
class ZVBevel;
class ZVBlock;
class ZVButton;
class ZVLabel;
class ZVMenuButton;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupInCtlr : public ZCStackIoPanel {
public:
    static constexpr const char* kBodyNib = "GroupInProto";
    static constexpr int32_t kParamMidiSrcPort = 191;
    static constexpr int32_t kParamAudioSrcPort = 192;
    static constexpr int32_t kParamMidiMute = 334;
    static constexpr int32_t kParamAudioMute = 335;
    static constexpr uint32_t kPropGroupBypass = 2010;
    static constexpr uint32_t kPropArrangeMode = 3302;
    static constexpr float kMeterMinDb = -50.0f;
    static constexpr float kMeterMaxDb = 6.0f;

    ZCGroupInCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    ~ZCGroupInCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;

    ostrel_views::ZVLabel* groupTitleLbl() const { return groupTitleLbl_; }
    ostrel_views::ZVButton* groupOnOffBtn() const { return groupOnOffBtn_; }
    ostrel_views::ZVMenuButton* midiInMenu() const { return midiInMenu_; }
    ostrel_views::ZVMenuButton* audioInMenu() const { return audioInMenu_; }
    ostrel_views::ZVButton* midiInMuteBtn() const { return midiInMuteBtn_; }
    ostrel_views::ZVButton* audioInMuteBtn() const { return audioInMuteBtn_; }
    ostrel_views::ZVMenuButton* arrangeModeMenu() const { return arrangeModeMenu_; }
    ostrel_views::ZVBevel* borderBevel() const { return borderBevel_; }

private:
    void applyStyles();

    ostrel_views::ZVLabel* groupTitleLbl_ = nullptr;
    ostrel_views::ZVButton* groupOnOffBtn_ = nullptr;
    ostrel_views::ZVLabel* midiInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* midiInMenu_ = nullptr;
    ostrel_views::ZVButton* midiInMuteBtn_ = nullptr;
    ostrel_views::ZVLabel* audioInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* audioInMenu_ = nullptr;
    ostrel_views::ZVButton* audioInMuteBtn_ = nullptr;
    ostrel_views::ZVBlock* midiBlock_ = nullptr;
    ostrel_views::ZVBlock* audioBlock_ = nullptr;
    ostrel_views::ZVBevel* borderBevel_ = nullptr;
    ostrel_views::ZVLabel* arrangeModeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* arrangeModeMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
