// ZCGroupInputMixCtlr: the input section of a mixer strip: the stack's MIDI and audio input
// ports (menus on the input module's parameters 191 and 192, from the main controller's patchbay
// port menus of keys 11 and 21) and the input meters. The strip hands it the input levels and the
// MIDI activity of the stack's input; the clock stack shows none of it.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCPortMenuSet.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "views/boxes/ZVBox.h"

#include <QPointer>

namespace ostrel_views {
class ZVAudioMeter;
class ZVMenuButton;
class ZVMidiMeter;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;
class ZCGroupMixChannelCtlr;

class ZCGroupInputMixCtlr : public ZCBindingCtlr {
public:
    static constexpr int32_t kParamMidiSrcPort = 191;
    static constexpr int32_t kParamAudioSrcPort = 192;
    static constexpr uint32_t kPropClockChannel = 2008;
    static constexpr float kWidth = 96;
    static constexpr float kHeight = 72;

    ZCGroupInputMixCtlr(ZCGroupCtlr* group, ZCGroupMixChannelCtlr* strip);
    ~ZCGroupInputMixCtlr() override;
    ZCGroupInputMixCtlr(const ZCGroupInputMixCtlr&) = delete;
    ZCGroupInputMixCtlr& operator=(const ZCGroupInputMixCtlr&) = delete;
    QString name() const override { return QStringLiteral("GrpMixCh"); }

    ostrel_views::ZVBox* boxView() const { return box_; }
    ZCGroupCtlr* groupCtlr() const { return group_; }
    ZCGroupMixChannelCtlr* parentMixChCtlr() const { return strip_; }
    int32_t groupId() const;
    // Binds the menus once the input module's id is known (the group controller has it).
    void createBindings();
    bool bound() const { return bound_; }
    void setupAsClockChannel();
    bool isClockChannel() const { return clockChannel_; }
    using ZCBindingCtlr::animate;
    void animate() override;
    void close() override;

    void meterAudioLevel(float level, int32_t channel);
    void meterNoteNum(float noteNum, float velocity, int32_t channel);
    void meterNoteModifier(int32_t type, float value, int32_t channel);
    void meterProgEvent(int32_t type, int32_t channel);
    void meterCtlType(int32_t type, int32_t ctlNum, float value, int32_t channel);

    void handleEvent(ostrel_base::Event* event) override;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    void viewChangedObjectValue(int32_t tag, int32_t index, const QVariant& object, int32_t selectionType,
                                uint32_t modFlags) override;

    ostrel_views::ZVMenuButton* midiInputMenu() const { return midiInputMenu_; }
    ostrel_views::ZVMenuButton* audioInputMenu() const { return audioInputMenu_; }
    ostrel_views::ZVAudioMeter* audioInMeter() const { return audioInMeter_; }
    ostrel_views::ZVMidiMeter* midiInMeter() const { return midiInMeter_; }
    int32_t portMenuRefreshes() const { return portMenus_.refreshes(); }

private:
    void buildBox();

    ZCGroupCtlr* group_;
    ZCGroupMixChannelCtlr* strip_;
    QPointer<ostrel_views::ZVBox> box_;
    ostrel_views::ZVMenuButton* midiInputMenu_ = nullptr;
    ostrel_views::ZVMenuButton* audioInputMenu_ = nullptr;
    ostrel_views::ZVAudioMeter* audioInMeter_ = nullptr;
    ostrel_views::ZVMidiMeter* midiInMeter_ = nullptr;
    ZCPortMenuSet portMenus_{this};
    bool bound_ = false;
    bool clockChannel_ = false;
};

} // namespace ostrel_oc_ctl
