// The panels of the switch modules: the four-way CV and MIDI switches (positions "A" to "D"),
// the N-input and N-output CV switches and the N-input audio switch (positions "1" to "N").
// All five share one body: a mode menu, a beat-length box that only the clocked mode uses, an
// input-range menu that only the sequenced mode uses, and the row of position buttons; the
// audio switch adds its crossfade box. The panel shows only what the chosen mode uses.
//
// The N-way panels learn N from the module (property 1069) and only then bind the button row and
// pick the input-range menu that fits N; a repeated answer binds both anew.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_views {
class ZVLabel;
class ZVMenuButton;
class ZVMultiButton;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCSwitchCtlrBase : public ZCModuleCtlr {
public:
    static constexpr int32_t kParamSwitchMode = 178;
    static constexpr int32_t kParamBeatLength = 179;
    static constexpr int32_t kParamProgRange = 180;
    static constexpr int32_t kParamSwitchValue = 181;
    static constexpr int32_t kParamCrossfade = 553;
    static constexpr uint32_t kPropSwitchSize = 1069;
    static constexpr uint32_t kPropAllParamsChanged = 7002;

    bool supportsModuleSettings() override { return true; }
    // Shows the beat length in clocked mode (0), the input range in sequenced mode (1), neither
    // in manual mode (2); any other value leaves the panel as it is.
    void updateLayoutForSwitchMode(int32_t mode);
    using ZCModuleCtlr::viewChangedIndexIntValue;
    void viewChangedIndexIntValue(int32_t tag, int32_t index, int32_t value, uint32_t modFlags) override;
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;

    ostrel_views::ZVLabel* modeLbl() const { return modeLbl_; }
    ostrel_views::ZVMenuButton* modeMenuBtn() const { return modeMenuBtn_; }
    ostrel_views::ZVLabel* clockedLengthLbl() const { return clockedLengthLbl_; }
    ostrel_views::ZVNumberBox* clockedLengthNumBox() const { return clockedLengthNumBox_; }
    ostrel_views::ZVLabel* progRangeLbl() const { return progRangeLbl_; }
    ostrel_views::ZVMenuButton* progRangeMenuBtn() const { return progRangeMenuBtn_; }
    ostrel_views::ZVLabel* switchLbl() const { return switchLbl_; }
    ostrel_views::ZVMultiButton* switchMultiBtn() const { return switchMultiBtn_; }

protected:
    ZCSwitchCtlrBase(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& bodyNib, ZCController* parent);
    // The four labels and the mode menu, in the order that hands out their tags.
    void setupCommonHead();
    void setupClockedLength();
    // The button row on parameter 181 with these labels (its old items dropped).
    void bindSwitchButtons(const QStringList& labels);
    void bindProgRange(const QString& menuKey);

    ostrel_views::ZVLabel* modeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* modeMenuBtn_ = nullptr;
    ostrel_views::ZVLabel* clockedLengthLbl_ = nullptr;
    ostrel_views::ZVNumberBox* clockedLengthNumBox_ = nullptr;
    ostrel_views::ZVLabel* progRangeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* progRangeMenuBtn_ = nullptr;
    ostrel_views::ZVLabel* switchLbl_ = nullptr;
    ostrel_views::ZVMultiButton* switchMultiBtn_ = nullptr;
};

// The four-way switches: everything bound at set-up, positions "A" to "D".
class ZCFourWaySwitchCtlr : public ZCSwitchCtlrBase {
public:
    void createBindings() override;

protected:
    using ZCSwitchCtlrBase::ZCSwitchCtlrBase;
};

class ZCCvSwitchCtlr : public ZCFourWaySwitchCtlr {
public:
    ZCCvSwitchCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    QString moduleSettingsDirName() override { return QStringLiteral("CvSwitch"); }
};

class ZCMidiSwitchCtlr : public ZCFourWaySwitchCtlr {
public:
    ZCMidiSwitchCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    QString moduleSettingsDirName() override { return QStringLiteral("MidiSwitch"); }
};

// The switches of N ways: the button row waits for the module's N.
class ZCNWaySwitchCtlr : public ZCSwitchCtlrBase {
public:
    void handleEvent(ostrel_base::Event* event) override;
    // Binds the button row "1" to "n" and the input-range menu that fits n, has every widget
    // configured again and asks for the values they show.
    void setupSwitch(int32_t n);
    // How many times the module's way count has arrived.
    int32_t switchSetups() const { return switchSetups_; }

protected:
    using ZCSwitchCtlrBase::ZCSwitchCtlrBase;
    // The input-range menu for n ways, empty to keep the present binding.
    virtual QString progRangeMenuKeyFor(int32_t n) const;
    // Asks the module for its way count, then lays the panel out for clocked mode.
    void askSwitchSize();
    // After a way count: has the module send the values the panel shows again.
    virtual void refreshValues();

private:
    int32_t switchSetups_ = 0;
};

class ZCCvSwitch2Ctlr : public ZCNWaySwitchCtlr {
public:
    ZCCvSwitch2Ctlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("CvSwitch2"); }

protected:
    // Asks the module to send every value again (property 7002).
    void refreshValues() override;
};

class ZCCvSwitchOutCtlr : public ZCNWaySwitchCtlr {
public:
    ZCCvSwitchOutCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("CvSwitchOut"); }
};

class ZCAudioSwitchCtlr : public ZCNWaySwitchCtlr {
public:
    ZCAudioSwitchCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    QString moduleSettingsDirName() override { return QStringLiteral("AudioSwitch"); }
    ostrel_views::ZVLabel* xFadeLbl() const { return xFadeLbl_; }
    ostrel_views::ZVNumberBox* xFadeNumBox() const { return xFadeNumBox_; }

protected:
    // Its set-up binding is already the two-way menu, so two ways keep it.
    QString progRangeMenuKeyFor(int32_t n) const override;

private:
    ostrel_views::ZVLabel* xFadeLbl_ = nullptr;
    ostrel_views::ZVNumberBox* xFadeNumBox_ = nullptr;
};

} // namespace ostrel_oc_ctl
