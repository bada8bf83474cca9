// ZCGroupOutCtlr: the panel of a stack's output module, at the foot of the stack: the stack's
// channel strip. Mute and solo, the audio and MIDI record enables (properties of the module
// that it hands to its group; switching one on is refused while the project has no file),
// volume and pan, eight aux send levels, the track delay, the MIDI and audio output ports, a
// MIDI activity meter and a stereo level meter. Its clip well offers the MIDI recorded in the
// stack's current preset as a standard MIDI file to drag out, and its small menu opens the
// advanced settings (each aux send before or after the volume).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCStackIoPanel.h"

#include <QElapsedTimer>

#include <array>
#include <memory>

namespace ostrel_views {
class ZVAudioMeter;
class ZVBevel;
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMenuButton;
class ZVMidiClipWell;
class ZVNumberBox;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupOutDetailCtlr;

class ZCGroupOutCtlr : public ZCStackIoPanel {
public:
    static constexpr const char* kBodyNib = "GroupOutProto";
    static constexpr int32_t kParamMute = 58;
    static constexpr int32_t kParamSolo = 113;
    static constexpr int32_t kParamVolume = 437;
    static constexpr int32_t kParamPan = 209;
    static constexpr int32_t kParamAuxLevel = 228;
    static constexpr int32_t kParamAuxPrePost = 229;
    static constexpr int32_t kParamTrackDelay = 708;
    static constexpr int32_t kParamTrackDelayType = 762;
    static constexpr int32_t kParamMidiDestPort = 188;
    static constexpr int32_t kParamAudioDestPort = 193;
    static constexpr int32_t kParamMidiOutMute = 334;
    static constexpr int32_t kParamAudioOutMute = 335;
    static constexpr uint32_t kPropAudioRecEnable = 2019;
    static constexpr uint32_t kPropMidiRecEnable = 2020;
    static constexpr uint32_t kPropClipState = 2033;
    static constexpr uint32_t kCmdExportMidi = 1514;
    static constexpr int32_t kTagDetailMenu = -1;
    static constexpr int32_t kTagMidiClipWell = -110;
    static constexpr int32_t kDetailAdvancedSettings = 1;
    static constexpr int32_t kAuxSends = 8;
    static constexpr float kMeterMinDb = -80.0f;
    static constexpr float kMeterMaxDb = 6.0f;

    ZCGroupOutCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    ~ZCGroupOutCtlr() override;

    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    void viewChangedDraggedFiles(int32_t /*tag*/, int32_t /*index*/, const QStringList& /*paths*/,
                                 bool /*fromBrowser*/) override
    {
    }
    QStringList getDraggingPropertyListForView(ostrel_views::ZVView* view) override;
    void setGroupColor(const QColor& color) override;

    void editAdvancedSettings();
    // Asks the module to write the current preset's MIDI clip into a new temporary file and
    // puts the file's path in the well; the path, or empty when none could be formed.
    QString setupMidiFileExport();

    // ---- queries ----
    int32_t prePostValue(int32_t index) const { return index >= 0 && index < kAuxSends ? prePost_[index] : 0; }
    ZCGroupOutDetailCtlr* detailCtlr() const { return groupOutDetailCtlr_.get(); }
    ostrel_views::ZVButton* muteBtn() const { return muteBtn_; }
    ostrel_views::ZVButton* soloBtn() const { return soloBtn_; }
    ostrel_views::ZVButton* audioRecBtn() const { return audioRecBtn_; }
    ostrel_views::ZVButton* midiRecBtn() const { return midiRecBtn_; }
    ostrel_views::ZVSlider* volumeSlider() const { return volumeSlider_; }
    ostrel_views::ZVSlider* panSlider() const { return panSlider_; }
    ostrel_views::ZVKnob* auxKnob(int32_t index) const
    {
        return index >= 0 && index < kAuxSends ? auxKnobs_[size_t(index)] : nullptr;
    }
    ostrel_views::ZVNumberBox* trackDelayNumBox() const { return trackDelayNumBox_; }
    ostrel_views::ZVMenuButton* trackDelayTypeMenu() const { return trackDelayTypeMenu_; }
    ostrel_views::ZVMenuButton* midiOutMenu() const { return midiOutMenu_; }
    ostrel_views::ZVMenuButton* audioOutMenu() const { return audioOutMenu_; }
    ostrel_views::ZVButton* midiOutMuteBtn() const { return midiOutMuteBtn_; }
    ostrel_views::ZVButton* audioOutMuteBtn() const { return audioOutMuteBtn_; }
    ostrel_views::ZVMenuButton* detailMenu() const { return detailMenu_; }
    ostrel_views::ZVMidiClipWell* midiClipWell() const { return midiClipWell_; }
    ostrel_views::ZVBevel* borderBevel() const { return borderBevel_; }

private:
    void applyStyles();
    // A control on a parameter the output module lacks: its tag taken, bound to nothing, hidden.
    void keepUnbound(ostrel_views::ZVView* view);
    bool sessionRecordOK() const;

    ostrel_views::ZVButton* muteBtn_ = nullptr;
    ostrel_views::ZVButton* soloBtn_ = nullptr;
    ostrel_views::ZVButton* audioRecBtn_ = nullptr;
    ostrel_views::ZVButton* midiRecBtn_ = nullptr;
    ostrel_views::ZVLabel* volumeLbl_ = nullptr;
    ostrel_views::ZVSlider* volumeSlider_ = nullptr;
    ostrel_views::ZVLabel* recLbl_ = nullptr;
    ostrel_views::ZVLabel* panLbl_ = nullptr;
    ostrel_views::ZVSlider* panSlider_ = nullptr;
    ostrel_views::ZVMenuButton* detailMenu_ = nullptr;
    ostrel_views::ZVBevel* borderBevel_ = nullptr;
    std::array<ostrel_views::ZVKnob*, kAuxSends> auxKnobs_ = {};
    ostrel_views::ZVLabel* trackDelayLbl_ = nullptr;
    ostrel_views::ZVNumberBox* trackDelayNumBox_ = nullptr;
    ostrel_views::ZVMenuButton* trackDelayTypeMenu_ = nullptr;
    ostrel_views::ZVLabel* groupTitleLbl_ = nullptr;
    ostrel_views::ZVLabel* midiOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* midiOutMenu_ = nullptr;
    ostrel_views::ZVButton* midiOutMuteBtn_ = nullptr;
    ostrel_views::ZVLabel* audioOutLbl_ = nullptr;
    ostrel_views::ZVMenuButton* audioOutMenu_ = nullptr;
    ostrel_views::ZVButton* audioOutMuteBtn_ = nullptr;
    ostrel_views::ZVMidiClipWell* midiClipWell_ = nullptr;
    std::shared_ptr<ZCGroupOutDetailCtlr> groupOutDetailCtlr_;
    std::array<int32_t, kAuxSends> prePost_ = {};
};

} // namespace ostrel_oc_ctl
