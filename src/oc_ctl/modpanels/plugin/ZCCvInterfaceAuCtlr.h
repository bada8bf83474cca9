// ZCCvInterfaceAuCtlr: the panel of the CV interface module, a plug-in panel (editor, presets
// and all) that adds the audio input's routing, the output stage's display (AC range and
// polarity where the unit has fewer than four outputs) and one routing menu per output pair,
// laid out once the module has said how many outputs its unit has (1038): three to a row, 210
// points apart (three label-and-menu pairs fill the 640-point body), the body growing by 20
// points a row. A later, different count replaces the
// output rows (the outputs both counts share keep their tags); the same count changes nothing.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_views {
class ZVKnob;
class ZVLabel;
class ZVMenu;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCCvInterfaceAuCtlr : public ZCGenericAuCtlr {
public:
    static constexpr const char* kBodyNib = "CvInterfaceAuProto";
    static constexpr uint32_t kParamAudioIn = 1000;
    static constexpr uint32_t kPropOutputCount = 1038;
    static constexpr uint32_t kPropOutputMode = 1063;
    static constexpr uint32_t kPropInputChannelMode = 1515;
    static constexpr uint32_t kFirstOutputParam = 1064;
    static constexpr uint32_t kMaxOutputs = 64;
    static constexpr float kRowHeight = 20;
    static constexpr float kColumnStep = 210;
    static constexpr float kLabelWidth = 70;
    static constexpr float kMenuWidth = 126;

    ZCCvInterfaceAuCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCCvInterfaceAuCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void layoutAudioOutputs();
    // The text of output i (1 to n) of n.
    static QString outputLabelText(uint32_t i, uint32_t n);

    uint32_t outputCount() const { return numAudioOutputs_; }
    struct OutputRow {
        ostrel_views::ZVLabel* label = nullptr;
        ostrel_views::ZVMenuButton* menu = nullptr;
        int32_t labelTag = 0, menuTag = 0;
    };
    const std::vector<OutputRow>& outputRows() const { return outputs_; }
    ostrel_views::ZVLabel* outputModeLabel() const { return outputModeLbl_; }
    ostrel_views::ZVMenuButton* audioInMenu() const { return audioInMenu_; }
    ostrel_views::ZVMenuButton* lrsMenu() const { return lrsMenu_; }
    ostrel_views::ZVKnob* outputRangeMinKnob() const { return outputRangeMinKnob_; }
    ostrel_views::ZVMenuButton* polarityMenu(int i) const { return polarity_[size_t(i)]; }
    // The body's height without output rows.
    float baseBodyHeight() const { return baseHeight_; }

private:
    void showOutputMode();
    void setupOutputStage();

    ostrel_views::ZVLabel* audioInLbl_ = nullptr;
    ostrel_views::ZVMenuButton* audioInMenu_ = nullptr;
    ostrel_views::ZVMenuButton* lrsMenu_ = nullptr;
    ostrel_views::ZVLabel* outputModeLbl_ = nullptr;
    ostrel_views::ZVLabel* outputRangeMinLbl_ = nullptr;
    ostrel_views::ZVKnob* outputRangeMinKnob_ = nullptr;
    ostrel_views::ZVNumberBox* outputRangeMinNumBox_ = nullptr;
    ostrel_views::ZVLabel* outputRangeMaxLbl_ = nullptr;
    ostrel_views::ZVKnob* outputRangeMaxKnob_ = nullptr;
    ostrel_views::ZVNumberBox* outputRangeMaxNumBox_ = nullptr;
    ostrel_views::ZVMenuButton* polarity_[3] = {nullptr, nullptr, nullptr};
    uint32_t numAudioOutputs_ = 0;
    bool outputsLaidOut_ = false;
    bool stageSetUp_ = false;
    bool outputPortMenuAsked_ = false;
    int32_t outputMode_ = -1; // -1: not reported yet
    float baseHeight_ = 0;
    std::vector<OutputRow> outputs_;
    std::shared_ptr<ostrel_views::ZVMenu> outputPortMenu_;
};

} // namespace ostrel_oc_ctl
