// ZCAudioMixerCtlr and ZCMixerScopeCtlr: the panels of the two mixers.
//
// The audio mixer panel builds its four channel strips in code (name, mute, pan, volume; channel
// 1 on top), eight tags a strip from tag 2. The channel names live in the module (item name
// property 1021, argument the channel index): the labels mirror them, and a renamed label sends
// its new text there.
//
// The mixer-scope panel edits the control-voltage mixer: three input strips (level, mute, solo),
// the two mix operators, the scope's range, rate and source, and a scope plot that scrolls one
// point for each reported change of the module's output value and redraws on the interface tick.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/performance/ZCItemNameLabels.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <array>
#include <cstdint>

namespace ostrel_views {
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMultiButton;
class ZVNumberBox;
class ZVSlider;
class ZVWaveform;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCAudioMixerCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kChannels = 4;
    static constexpr int32_t kTagsPerStrip = 8;
    static constexpr uint32_t kParamVolume = 437;
    static constexpr uint32_t kParamPan = 209;
    static constexpr uint32_t kParamMute = 381;
    static constexpr uint32_t kPropItemName = 1021;

    ZCAudioMixerCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCAudioMixerCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("AudioMixer"); }
    void handleEvent(ostrel_base::Event* event) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;

    // The widgets of channel i (0 to 3), null outside.
    ostrel_views::ZVLabel* channelLabel(int32_t i) const { return inRange(i) ? channelLabels_[size_t(i)] : nullptr; }
    ostrel_views::ZVButton* muteBtn(int32_t i) const { return inRange(i) ? muteBtns_[size_t(i)] : nullptr; }
    ostrel_views::ZVSlider* panSlider(int32_t i) const { return inRange(i) ? panSliders_[size_t(i)] : nullptr; }
    ostrel_views::ZVNumberBox* panNumBox(int32_t i) const { return inRange(i) ? panNumBoxes_[size_t(i)] : nullptr; }
    ostrel_views::ZVSlider* volumeSlider(int32_t i) const { return inRange(i) ? volSliders_[size_t(i)] : nullptr; }
    ostrel_views::ZVNumberBox* volumeNumBox(int32_t i) const
    {
        return inRange(i) ? volNumBoxes_[size_t(i)] : nullptr;
    }

private:
    static bool inRange(int32_t i) { return i >= 0 && i < kChannels; }

    ZCItemNameLabels names_;
    std::array<ostrel_views::ZVLabel*, kChannels> channelLabels_{};
    std::array<ostrel_views::ZVButton*, kChannels> muteBtns_{};
    std::array<ostrel_views::ZVSlider*, kChannels> panSliders_{}, volSliders_{};
    std::array<ostrel_views::ZVNumberBox*, kChannels> panNumBoxes_{}, volNumBoxes_{};
};

class ZCMixerScopeCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kInputs = 3;
    static constexpr uint32_t kParamOutputValue = 12;
    static constexpr uint32_t kParamLevel = 112;
    static constexpr uint32_t kParamMute = 58;
    static constexpr uint32_t kParamSolo = 113;
    static constexpr uint32_t kParamMixOpA = 115;
    static constexpr uint32_t kParamMixOpB = 116;
    static constexpr uint32_t kParamScopeInput = 117;
    static constexpr uint32_t kParamRange = 118;
    static constexpr uint32_t kParamSpeed = 119;

    ZCMixerScopeCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCMixerScopeCtlr() override;

    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("CV Mixer & Scope"); }
    void animate() override;
    using ZCModuleCtlr::animate;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    ostrel_views::ZVWaveform* waveform() const { return waveform_; }
    ostrel_views::ZVKnob* levelKnob(int32_t i) const { return i >= 0 && i < kInputs ? ch_[size_t(i)].knob : nullptr; }
    ostrel_views::ZVNumberBox* levelNumBox(int32_t i) const
    {
        return i >= 0 && i < kInputs ? ch_[size_t(i)].numBox : nullptr;
    }
    ostrel_views::ZVButton* muteBtn(int32_t i) const { return i >= 0 && i < kInputs ? ch_[size_t(i)].mute : nullptr; }
    ostrel_views::ZVButton* soloBtn(int32_t i) const { return i >= 0 && i < kInputs ? ch_[size_t(i)].solo : nullptr; }
    ostrel_views::ZVMultiButton* mixOp1MBtn() const { return mixOp1MBtn_; }
    ostrel_views::ZVMultiButton* mixOp2MBtn() const { return mixOp2MBtn_; }
    ostrel_views::ZVKnob* rangeKnob() const { return rangeKnob_; }
    ostrel_views::ZVNumberBox* rangeNumBox() const { return rangeNumBox_; }
    ostrel_views::ZVNumberBox* rateNumBox() const { return rateNumBox_; }
    ostrel_views::ZVMultiButton* sourceMBtn() const { return sourceMBtn_; }

private:
    template <class T> T* scopeOutlet(const QString& role) const;

    struct Strip {
        ostrel_views::ZVLabel* label = nullptr;
        ostrel_views::ZVKnob* knob = nullptr;
        ostrel_views::ZVNumberBox* numBox = nullptr;
        ostrel_views::ZVButton* mute = nullptr;
        ostrel_views::ZVButton* solo = nullptr;
    };
    std::array<Strip, kInputs> ch_{};
    ostrel_views::ZVLabel *mixOp1Label_ = nullptr, *mixOp2Label_ = nullptr, *rangeLabel_ = nullptr,
                          *rateLabel_ = nullptr, *sourceLabel_ = nullptr;
    ostrel_views::ZVMultiButton *mixOp1MBtn_ = nullptr, *mixOp2MBtn_ = nullptr, *sourceMBtn_ = nullptr;
    ostrel_views::ZVKnob* rangeKnob_ = nullptr;
    ostrel_views::ZVNumberBox *rangeNumBox_ = nullptr, *rateNumBox_ = nullptr;
    ostrel_views::ZVWaveform* waveform_ = nullptr;
};

} // namespace ostrel_oc_ctl
