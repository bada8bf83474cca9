// ZCGroupMixChannelCtlr: one stack's channel strip in the mixer: the name on the stack colour
// (the strip's drag handle, "CadmoGroupRef"), the preset list with its snap, dup, del and edit
// buttons, the stack's on/off, preset quantisation and arrangement mode, the input section, the
// output module's mute, solo, volume with its box, pan, eight aux sends and port menus, the record
// enables and the level meters. The bound module is the stack's output module; the stack's own
// properties come by subscription. The clock stack's strip shows its name and presets only.
//
// The group controller owns the preset list and answers the picker through its shared source;
// the mixer owns the strip and places its body in the row.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QPointer>

#include <array>
#include <memory>

class QScrollArea;

namespace ostrel_views {
class ZVAudioMeter;
class ZVButton;
class ZVItemPicker;
class ZVKnob;
class ZVLabel;
class ZVMenuButton;
class ZVMidiMeter;
class ZVNumberBox;
class ZVSlider;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCGroupInputMixCtlr;
class ZCMixerCtlr;

class ZCGroupMixChannelCtlr : public ZCBindingCtlr {
public:
    static constexpr float kStripWidth = 100;
    static constexpr float kStripHeight = 600;
    static constexpr float kPresetItemHeight = 15;
    // Fixed tags, outside the binding base's sequence.
    static constexpr int32_t kTagSnap = 1000;
    static constexpr int32_t kTagDelete = 1001;
    static constexpr int32_t kTagDup = 1002;
    static constexpr int32_t kTagEdit = 1003;
    static constexpr int32_t kTagNameLabel = 1004;
    // The small menu over the sends; its one item ("GrOutDetailMenu") is the advanced settings.
    static constexpr int32_t kTagDetailMenu = 1005;
    static constexpr int32_t kDetailAdvancedSettings = 1;
    static constexpr int32_t kParamMute = 58;
    static constexpr int32_t kParamSolo = 113;
    static constexpr int32_t kParamVolume = 437;
    static constexpr int32_t kParamPan = 209;
    static constexpr int32_t kParamAuxSend = 228;
    static constexpr int32_t kParamMidiDestPort = 188;
    static constexpr int32_t kParamAudioDestPort = 193;
    static constexpr uint32_t kPropOutModule = 2003;
    static constexpr uint32_t kPropClockChannel = 2008;
    static constexpr uint32_t kPropOnOff = 2010;
    static constexpr uint32_t kPropAudioRec = 2019;
    static constexpr uint32_t kPropMidiRec = 2020;
    static constexpr uint32_t kPropSyncMode = 2021;
    static constexpr uint32_t kPropArrangeMode = 3302;
    static constexpr uint32_t kPropName = 4001;
    static constexpr uint32_t kPropColor = 4003;
    static constexpr uint32_t kPropPortMenuChanged = 8001;
    static constexpr int32_t kAuxSends = 8;

    ZCGroupMixChannelCtlr(ZCGroupCtlr* group, ZCMixerCtlr* mixer);
    ~ZCGroupMixChannelCtlr() override;
    ZCGroupMixChannelCtlr(const ZCGroupMixChannelCtlr&) = delete;
    ZCGroupMixChannelCtlr& operator=(const ZCGroupMixChannelCtlr&) = delete;
    QString name() const override { return QStringLiteral("GrpMixCh"); }

    ostrel_views::ZVBox* boxView() const { return box_; }
    float width() const { return kStripWidth; }
    ZCGroupCtlr* groupCtlr() const { return group_; }
    ZCMixerCtlr* parentMixerCtlr() const { return mixer_; }
    ZCGroupInputMixCtlr* inputMixCtlr() const { return input_.get(); }
    int32_t groupId() const { return groupId_; }
    QString groupName() const;

    // Binds the strip to the stack's output module once its id is known; again does nothing.
    void createBindings();
    bool bound() const { return bound_; }
    void setupAsClockChannel();
    bool isClockChannel() const { return clockChannel_; }
    void setGroupColor(const QColor& color);
    void setGroupName(const QString& name);

    // ---- meters ----
    // Mode 0: the stack's input (the input section); any other: its output.
    void meterAudioForMode(int32_t mode, float level, int32_t channel);
    void meterMidiNote(int32_t mode, float noteNum, float velocity, int32_t channel);
    void meterMidiNoteModifier(int32_t mode, int32_t type, float value, int32_t channel);
    void meterMidiProgEvent(int32_t mode, int32_t type, int32_t channel);
    void meterMidiCtl(int32_t mode, int32_t type, int32_t ctlNum, float value, int32_t channel);
    using ZCBindingCtlr::animate;
    void animate() override;
    void close() override;

    bool anyStackRecEnabled() const;
    bool stackIsMuted() const;
    // Opens the stack's own aux pre/post dialog, the one its output panel opens, so both show
    // the same switches; false when the stack's panels are not there (yet).
    bool editAdvancedSettings();

    // ---- presets ----
    int32_t currPresetNum() const override;
    float calcPresetPickerTargetHeight() const;
    QRectF presetPickerRectForPreset(int32_t presetNum) const;
    void autoScrollPresetPicker();
    void presetDetailUpdatedForGroup(int32_t groupId, int32_t presetNum, bool presetChanged);
    int32_t numItemsForPicker(int32_t picker) override;
    QColor colorForItem(int32_t item, int32_t picker) override;
    QString labelForItem(int32_t item, int32_t column, int32_t picker) override;
    void pickerItemChanged(int32_t item, int32_t picker, uint32_t modFlags) override;
    void editItemForPicker(int32_t item, int32_t picker) override;
    void pickerItemMovedFrom(int32_t oldIndex, int32_t slot, int32_t picker) override;

    // ---- the model and the user ----
    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;
    void editViewItem(ostrel_views::ZVView* view) override;
    QByteArray getPasteboardDataForViewWithTag(int32_t tag) override;
    QString getParamDescriptionPrefix() const override;

    // ---- views (tests and the mixer's pictures) ----
    ostrel_views::ZVLabel* nameLabel() const { return nameLbl_; }
    ostrel_views::ZVButton* muteBtn() const { return muteBtn_; }
    ostrel_views::ZVButton* soloBtn() const { return soloBtn_; }
    ostrel_views::ZVButton* onOffBtn() const { return onOffBtn_; }
    ostrel_views::ZVButton* audioRecBtn() const { return audioRecBtn_; }
    ostrel_views::ZVButton* midiRecBtn() const { return midiRecBtn_; }
    ostrel_views::ZVSlider* volumeSlider() const { return volumeSlider_; }
    ostrel_views::ZVNumberBox* volumeNumBox() const { return volumeNumBox_; }
    ostrel_views::ZVKnob* panKnob() const { return panKnob_; }
    ostrel_views::ZVKnob* auxKnob(int32_t i) const { return auxKnobs_[size_t(i)]; }
    ostrel_views::ZVMenuButton* midiOutputMenu() const { return midiOutputMenu_; }
    ostrel_views::ZVMenuButton* audioOutputMenu() const { return audioOutputMenu_; }
    ostrel_views::ZVMenuButton* syncModeMenu() const { return syncModeMenu_; }
    ostrel_views::ZVMenuButton* arrangeModeMenu() const { return arrangeModeMenu_; }
    ostrel_views::ZVMenuButton* detailMenu() const { return detailMenu_; }
    ostrel_views::ZVAudioMeter* levelMeter() const { return levelMeter_; }
    ostrel_views::ZVMidiMeter* midiOutMeter() const { return midiOutMeter_; }
    ostrel_views::ZVItemPicker* presetPicker() const { return picker_; }
    QScrollArea* presetScrollView() const { return presetScroll_; }
    int32_t portMenuRefreshes() const { return portMenus_.refreshes(); }

private:
    void buildBox();
    // A record button switched: refused while the project was never saved.
    void recordButtonChanged(ostrel_views::ZVButton* button, int32_t tag, int32_t value);
    bool handleGroupProperty(uint32_t propertyId, ostrel_base::Object* value);

    ZCGroupCtlr* group_;
    ZCMixerCtlr* mixer_;
    int32_t groupId_ = -1;
    std::unique_ptr<ZCGroupInputMixCtlr> input_;
    QPointer<ostrel_views::ZVBox> box_;
    ostrel_views::ZVLabel* nameLbl_ = nullptr;
    QScrollArea* presetScroll_ = nullptr;
    ostrel_views::ZVItemPicker* picker_ = nullptr;
    ostrel_views::ZVButton* snapBtn_ = nullptr;
    ostrel_views::ZVButton* dupBtn_ = nullptr;
    ostrel_views::ZVButton* delBtn_ = nullptr;
    ostrel_views::ZVButton* editBtn_ = nullptr;
    ostrel_views::ZVButton* onOffBtn_ = nullptr;
    ostrel_views::ZVLabel* syncLbl_ = nullptr;
    ostrel_views::ZVMenuButton* syncModeMenu_ = nullptr;
    ostrel_views::ZVLabel* arrangeLbl_ = nullptr;
    ostrel_views::ZVMenuButton* arrangeModeMenu_ = nullptr;
    ostrel_views::ZVLabel* auxLbl_ = nullptr;
    ostrel_views::ZVMenuButton* detailMenu_ = nullptr;
    std::array<ostrel_views::ZVKnob*, kAuxSends> auxKnobs_{};
    ostrel_views::ZVLabel* panLbl_ = nullptr;
    ostrel_views::ZVKnob* panKnob_ = nullptr;
    ostrel_views::ZVButton* audioRecBtn_ = nullptr;
    ostrel_views::ZVButton* midiRecBtn_ = nullptr;
    ostrel_views::ZVButton* muteBtn_ = nullptr;
    ostrel_views::ZVButton* soloBtn_ = nullptr;
    ostrel_views::ZVSlider* volumeSlider_ = nullptr;
    ostrel_views::ZVNumberBox* volumeNumBox_ = nullptr;
    ostrel_views::ZVAudioMeter* levelMeter_ = nullptr;
    ostrel_views::ZVAudioMeter* audioOutMeter_ = nullptr;
    ostrel_views::ZVMidiMeter* midiOutMeter_ = nullptr;
    ostrel_views::ZVMenuButton* midiOutputMenu_ = nullptr;
    ostrel_views::ZVMenuButton* audioOutputMenu_ = nullptr;
    ZCPortMenuSet portMenus_{this};
    QColor groupColor_;
    bool bound_ = false;
    bool clockChannel_ = false;
    bool subscribed_ = false;
};

} // namespace ostrel_oc_ctl
