// The device input and output panels: MIDI, audio and CV inputs and outputs. Each connects a
// point of the stack's module chain with a patchbay port: a menu of patchbay ports bound to the
// module's port-reference parameter, a mute button and a meter fed by the module's activity or
// level parameter; the audio panels add a volume, the CV panels have two of each. They share the
// port menus of the stack's own input and output panels (chosen port found by value, menus
// replaced when the patchbay's ports change) but are plain module panels in the column.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/stack/ZCStackIoPanel.h"

namespace ostrel_oc_ctl {

class ZCDeviceIoPanel : public ZCStackIoPanel {
public:
    bool isStackTopOrMix() const override { return false; }
    bool isCollapseable() const override { return true; }
    bool supportsModuleSettings() override { return settings_; }
    QString moduleSettingsDirName() override { return settingsDir_; }

protected:
    ZCDeviceIoPanel(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                    const char* bodyNib, const char* settingsDir, bool settings, ZCController* parent);
    // A port menu in the panels' narrow grey type, its chosen port found by value.
    void setupDevicePortMenu(const char* role, int32_t paramId, int32_t type, int32_t mode, const char* font);
    // A mute button drawn as a rounded grey pill.
    void setupMuteButton(const char* role, int32_t paramId);

private:
    QString settingsDir_;
    bool settings_;
};

#define ZC_DEVICE_PANEL(Cls)                                                                                         \
    class Cls : public ZCDeviceIoPanel {                                                                             \
    public:                                                                                                          \
        Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,      \
            const QString& nibFile, ZCController* parent);                                                           \
        void createBindings() override;                                                                              \
    };

ZC_DEVICE_PANEL(ZCMidiOutCtlr)
ZC_DEVICE_PANEL(ZCMidiInCtlr)
ZC_DEVICE_PANEL(ZCAudioOutCtlr)
ZC_DEVICE_PANEL(ZCAudioInCtlr)
ZC_DEVICE_PANEL(ZCCvOutCtlr)
ZC_DEVICE_PANEL(ZCCvInCtlr)

#undef ZC_DEVICE_PANEL

} // namespace ostrel_oc_ctl
