// ZCButtonBoxCtlr and ZCFaderBoxCtlr: the panels of the button box and the fader box, eight
// items each, laid out in eight columns beside a column of captions.
//
// Button box: per item a name, a button (its state, parameter 202), the button's mode (518: 1
// momentary, any other toggle), the MIDI message type (519: CC shows the number box as numbers,
// NoteNum as note names, None and Prog Chg leave it as it was) and the controller, note or program
// number (61); one MIDI channel menu.
//
// Fader box: per item a name, a fader pad (current 169, target 171, quantize 56), its current
// value, target, controller number (61), output range (257, 258: also the pad's range) and
// quantize switch; two glide boxes (173) and one MIDI channel menu. The range query answers a
// pad's own range for 169 and 171, so a modulation aimed at a fader offers the range it plays.
//
// The item names live in the module (property 1021) and are renamed through the shared dialog.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/performance/ZCItemNameLabels.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <array>
#include <cstdint>

namespace ostrel_views {
class ZVBlock;
class ZVButton;
class ZVFaderPad;
class ZVLabel;
class ZVMenuButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCButtonBoxCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kItems = 8;
    static constexpr uint32_t kParamCurrValue = 202;
    static constexpr uint32_t kParamMidiChannel = 35;
    static constexpr uint32_t kParamButtonMode = 518;
    static constexpr uint32_t kParamMidiMsgType = 519;
    static constexpr uint32_t kParamNumber = 61;

    ZCButtonBoxCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCButtonBoxCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("ButtonBox"); }
    void handleEvent(ostrel_base::Event* event) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    const ZCItemNameLabels& names() const { return names_; }
    ostrel_views::ZVButton* button(int32_t i) const { return at(buttons_, i); }
    ostrel_views::ZVNumberBox* midiNumBox(int32_t i) const { return at(numBoxes_, i); }
    ostrel_views::ZVMenuButton* modeMenu(int32_t i) const { return at(modeMenus_, i); }
    ostrel_views::ZVMenuButton* typeMenu(int32_t i) const { return at(typeMenus_, i); }
    ostrel_views::ZVMenuButton* midiChMenu() const { return midiChMenu_; }

private:
    template <class T> static T* at(const std::array<T*, kItems>& list, int32_t i)
    {
        return i >= 0 && i < kItems ? list[size_t(i)] : nullptr;
    }

    ZCItemNameLabels names_;
    std::array<ostrel_views::ZVButton*, kItems> buttons_{};
    std::array<ostrel_views::ZVNumberBox*, kItems> numBoxes_{};
    std::array<ostrel_views::ZVMenuButton*, kItems> modeMenus_{}, typeMenus_{};
    ostrel_views::ZVMenuButton* midiChMenu_ = nullptr;
};

class ZCFaderBoxCtlr : public ZCModuleCtlr {
public:
    static constexpr int32_t kItems = 8;
    static constexpr uint32_t kParamCurrValue = 169;
    static constexpr uint32_t kParamTargValue = 171;
    static constexpr uint32_t kParamGlideRate = 173;
    static constexpr uint32_t kParamMidiChannel = 35;
    static constexpr uint32_t kParamControllerNum = 61;
    static constexpr uint32_t kParamMinValue = 257;
    static constexpr uint32_t kParamMaxValue = 258;
    static constexpr uint32_t kParamQuantize = 56;

    ZCFaderBoxCtlr(const QString& name, const QString& title, const QString& refStr,
                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCFaderBoxCtlr() override;

    void createBindings() override;
    void setupBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("FaderBox"); }
    void handleEvent(ostrel_base::Event* event) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    void labelHasNewName(ostrel_views::ZVView* view) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool getMinMaxValuesForParamId(uint32_t paramId, uint32_t index, float* min, float* max) override;

    const ZCItemNameLabels& names() const { return names_; }
    ostrel_views::ZVFaderPad* pad(int32_t i) const { return i >= 0 && i < kItems ? pads_[size_t(i)] : nullptr; }
    ostrel_views::ZVNumberBox* targNumBox(int32_t i) const { return at(targBoxes_, i); }
    ostrel_views::ZVNumberBox* minNumBox(int32_t i) const { return at(minBoxes_, i); }
    ostrel_views::ZVNumberBox* maxNumBox(int32_t i) const { return at(maxBoxes_, i); }
    ostrel_views::ZVNumberBox* ccNumBox(int32_t i) const { return at(ccBoxes_, i); }
    ostrel_views::ZVLabel* currLabel(int32_t i) const
    {
        return i >= 0 && i < kItems ? currLabels_[size_t(i)] : nullptr;
    }
    ostrel_views::ZVButton* quantButton(int32_t i) const
    {
        return i >= 0 && i < kItems ? quantButtons_[size_t(i)] : nullptr;
    }
    ostrel_views::ZVNumberBox* glideNumBox(int32_t i) const
    {
        return i >= 0 && i < 2 ? glideBoxes_[size_t(i)] : nullptr;
    }

private:
    static ostrel_views::ZVNumberBox* at(const std::array<ostrel_views::ZVNumberBox*, kItems>& list, int32_t i)
    {
        return i >= 0 && i < kItems ? list[size_t(i)] : nullptr;
    }

    ZCItemNameLabels names_;
    std::array<ostrel_views::ZVFaderPad*, kItems> pads_{};
    std::array<ostrel_views::ZVLabel*, kItems> currLabels_{};
    std::array<ostrel_views::ZVNumberBox*, kItems> ccBoxes_{}, targBoxes_{}, minBoxes_{}, maxBoxes_{};
    std::array<ostrel_views::ZVButton*, kItems> quantButtons_{};
    std::array<ostrel_views::ZVNumberBox*, 2> glideBoxes_{};
    ostrel_views::ZVMenuButton* midiChMenu_ = nullptr;
};

} // namespace ostrel_oc_ctl
