// The MIDI and CV processor panels: scale and offset, signal processor, MIDI to CV, note
// processor, program change, MIDI filter, note filter, sample and hold, CV delay, the simple audio
// delay and clock offset. Each is one row table (ZCFxPanelRows) that makes its body layout and
// its set-up calls in the order that hands out the tags; a class adds code only where its panel
// does more than bind (the MIDI to CV mode menus, the sample-and-hold blocks, the CV delay's
// reach). Controls on parameters their module does not define keep their widgets and tags but are
// hidden and unbound, so they can never send a change the module refuses.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <memory>

namespace ostrel_base {
class HashMap;
}
namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

struct ZCFxPanelDef;

// A panel made of one row table, with its settings folder.
class ZCTablePanelCtlr : public ZCModuleCtlr {
public:
    ZCTablePanelCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, ZCController* parent, const ZCFxPanelDef& def,
                     const char* settingsDir, const QString& detailNib = QString());
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return settingsDir_; }
    const ZCFxPanelDef& panelDef() const { return def_; }

private:
    const ZCFxPanelDef& def_;
    QString settingsDir_;
};

#define ZC_TABLE_PANEL(Cls)                                                                                          \
    class Cls : public ZCTablePanelCtlr {                                                                            \
    public:                                                                                                          \
        Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,      \
            const QString& nibFile, ZCController* parent);                                                           \
    };

ZC_TABLE_PANEL(ZCScaleOffsetCtlr)
ZC_TABLE_PANEL(ZCSignalProcCtlr)
ZC_TABLE_PANEL(ZCNoteProcessorCtlr)
ZC_TABLE_PANEL(ZCProgChangeCtlr)
ZC_TABLE_PANEL(ZCMidiFilterCtlr)
ZC_TABLE_PANEL(ZCNoteFilterCtlr)
ZC_TABLE_PANEL(ZCMidiDelayCtlr)
ZC_TABLE_PANEL(ZCClockOffsetCtlr)
ZC_TABLE_PANEL(ZCKestScaleCtlr)

#undef ZC_TABLE_PANEL

// The four CC-mode menus share one menu the panel makes ("ABS", "Rel", "RelInv"); they are bound
// but hidden: the module's CC outputs follow their absolute values.
class ZCMidiToCtlCtlr : public ZCTablePanelCtlr {
public:
    ZCMidiToCtlCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    const std::shared_ptr<ostrel_views::ZVMenu>& ccModeMenu() const { return ccModeMenu_; }

private:
    std::shared_ptr<ostrel_views::ZVMenu> ccModeMenu_;
};

// Eight held values, each on a dark block.
class ZCSampleHoldCtlr : public ZCTablePanelCtlr {
public:
    ZCSampleHoldCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    void setupBlockColor(ostrel_views::ZVView* block, const QColor& color);
};

// The length reaches as far as the module's delay line (property 1044), as the audio delays'.
class ZCCvDelayCtlr : public ZCTablePanelCtlr {
public:
    ZCCvDelayCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
};

// A composite module's panel: the header and the views of its layouts. It asks the module for
// its interface bindings (property 1018, the definition's extra objects) once, keeps the answer
// and runs its set-up again with it; it makes no parameter widgets of its own from them yet.
class ZCCompositeModCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropUiBindings = 1018;

    ZCCompositeModCtlr(const QString& name, const QString& title, const QString& refStr,
                       const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCCompositeModCtlr() override;
    void setupBindings() override;
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    void viewChangedIntValue(int32_t tag, int32_t value) override;
    bool supportsModuleSettings() override { return true; }
    ostrel_base::HashMap* uiBindings() const { return uiBindings_; }
    int setupRuns() const { return setupRuns_; }

private:
    ostrel_base::HashMap* uiBindings_ = nullptr;
    bool asked_ = false;
    int setupRuns_ = 0;
};

} // namespace ostrel_oc_ctl
