// ZCGroupDetailMixCtlr and ZCGroupMiniMixCtlr: a detailed and a compact mix panel of a stack's
// output module (on/off, mute, solo, level, pan, the eight aux sends; the detailed panel also
// the module's preset quantisation and arrangement mode). Both stay inert until the stack names
// its output module (2003); then they bind to it. Nothing in the application shows them yet:
// they are whole panels, ready for the place that will hold them.
//
// The compact panel's level slider reads -40 to +6 dB while the module's level ends at 0 dB:
// the slider keeps its scale, and what it sends is held inside the module's range.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QPointer>

#include <array>

namespace ostrel_views {
class ZVButton;
class ZVKnob;
class ZVLabel;
class ZVMenuButton;
class ZVNumberBox;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// What the two panels share: the wait for the output module, on/off from the group, colours.
class ZCGroupMixPanelBase : public ZCBindingCtlr {
public:
    static constexpr int32_t kParamMute = 58;
    static constexpr int32_t kParamSolo = 113;
    static constexpr int32_t kParamPan = 209;
    static constexpr int32_t kParamVolumeDb = 214;
    static constexpr int32_t kParamAuxSend = 228;
    static constexpr int32_t kParamSyncMode = 249;
    static constexpr int32_t kParamArrangeMode = 250;
    static constexpr uint32_t kPropOutModule = 2003;
    static constexpr uint32_t kPropClockChannel = 2008;
    static constexpr uint32_t kPropOnOff = 2010;
    static constexpr int32_t kAuxSends = 8;

    // Subscribes to the group's on/off and asks the group for its output module.
    void setupForGroup(const ostrel_base::EntityId& groupEid);
    bool bound() const { return bound_; }
    const ostrel_base::EntityId& groupOutEid() const { return groupOutEid_; }
    ostrel_views::ZVBox* boxView() const { return box_; }
    ZCController* parentGroupPresetCtlr() const { return parent(); }
    void handleEvent(ostrel_base::Event* event) override;
    void close() override;
    using ZCBindingCtlr::animate;
    void animate() override {}

    ostrel_views::ZVButton* onOffBtn() const { return onOffBtn_; }
    ostrel_views::ZVButton* muteBtn() const { return muteBtn_; }
    ostrel_views::ZVButton* soloBtn() const { return soloBtn_; }
    ostrel_views::ZVSlider* volumeSlider() const { return volumeSlider_; }
    ostrel_views::ZVKnob* auxKnob(int32_t i) const { return auxKnobs_[size_t(i)]; }

protected:
    ZCGroupMixPanelBase(ZCMainCtlr* mainCtlr, const QString& groupName, ZCController* parent);
    ~ZCGroupMixPanelBase() override;
    virtual void createBindings() = 0;
    // A property of the group this panel takes itself; true when taken.
    virtual bool handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value);

    QPointer<ostrel_views::ZVBox> box_;
    ostrel_views::ZVButton* onOffBtn_ = nullptr;
    ostrel_views::ZVButton* muteBtn_ = nullptr;
    ostrel_views::ZVButton* soloBtn_ = nullptr;
    ostrel_views::ZVSlider* volumeSlider_ = nullptr;
    std::array<ostrel_views::ZVKnob*, kAuxSends> auxKnobs_{};
    ostrel_base::EntityId groupEid_{};
    ostrel_base::EntityId groupOutEid_{};
    bool bound_ = false;
    bool subscribed_ = false;
};

class ZCGroupDetailMixCtlr : public ZCGroupMixPanelBase {
public:
    ZCGroupDetailMixCtlr(ZCMainCtlr* mainCtlr, const QString& groupName, const ostrel_base::EntityId& groupEid,
                         ZCController* parent);
    QString name() const override { return QStringLiteral("GroupDetailMix"); }
    ostrel_views::ZVBox* groupDetailMixView() const { return box_; }
    void setGroupColor(const QColor& color);
    ostrel_views::ZVNumberBox* volumeNumBox() const { return volumeNumBox_; }
    ostrel_views::ZVSlider* panSlider() const { return panSlider_; }
    ostrel_views::ZVMenuButton* syncModeMenu() const { return syncModeMenu_; }
    ostrel_views::ZVMenuButton* arrangeModeMenu() const { return arrangeModeMenu_; }

protected:
    void createBindings() override;

private:
    ostrel_views::ZVLabel* levelLbl_ = nullptr;
    ostrel_views::ZVLabel* panLbl_ = nullptr;
    ostrel_views::ZVNumberBox* volumeNumBox_ = nullptr;
    ostrel_views::ZVSlider* panSlider_ = nullptr;
    ostrel_views::ZVNumberBox* panNumBox_ = nullptr;
    std::array<ostrel_views::ZVLabel*, kAuxSends> auxLbls_{};
    ostrel_views::ZVLabel* syncLbl_ = nullptr;
    ostrel_views::ZVMenuButton* syncModeMenu_ = nullptr;
    ostrel_views::ZVLabel* arrangeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* arrangeModeMenu_ = nullptr;
};

class ZCGroupMiniMixCtlr : public ZCGroupMixPanelBase {
public:
    static constexpr float kSliderMinDb = -40;
    static constexpr float kSliderMaxDb = 6;
    static constexpr float kParamMinDb = -50;
    static constexpr float kParamMaxDb = 0;

    ZCGroupMiniMixCtlr(ZCMainCtlr* mainCtlr, const QString& groupName, const ostrel_base::EntityId& groupEid,
                       ZCController* parent);
    QString name() const override { return QStringLiteral("GroupMiniMix"); }
    ostrel_views::ZVBox* groupMiniMixView() const { return box_; }
    void setGroupColor(const QColor& color);
    const QColor& groupColor() const { return groupColor_; }
    bool isClockChannel() const { return clockChannel_; }
    ostrel_views::ZVKnob* panKnob() const { return panKnob_; }
    // The level slider's changes are held inside the module's range before they go.
    void viewChangedFloatValue(int32_t tag, float value) override;

protected:
    void createBindings() override;
    bool handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value) override;

private:
    void setupAsClockChannel();

    ostrel_views::ZVLabel* volumeLbl_ = nullptr;
    ostrel_views::ZVLabel* panLbl_ = nullptr;
    ostrel_views::ZVLabel* auxLbl_ = nullptr;
    ostrel_views::ZVKnob* panKnob_ = nullptr;
    QColor groupColor_;
    bool clockChannel_ = false;
};

} // namespace ostrel_oc_ctl
