// ZCGenericAuCtlr: the panel of a hosted plug-in unit (an LV2 instrument or effect). Until the
// unit's own controls come to the panel, its body is the blank panel's (the unit's name and
// identifier) and its module menu opens the unit's editor window: the plug-in's own view where
// the display can show it, the generic editor of its parameters otherwise.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/ZCBlankCtlr.h"

namespace ostrel_oc_ctl {

class ZCGenericAuCtlr : public ZCBlankCtlr {
public:
    // The module menu's item that opens the editor, after the blank panel's items.
    static constexpr int32_t kShowEditorItem = 20;
    // The command that asks the module to open or raise its unit's editor window.
    static constexpr uint32_t kShowEditorEvent = 1702;

    ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr,
                    const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    ~ZCGenericAuCtlr() override;

    void createBindings() override;
    void runModuleMenuItem(int32_t itemTag) override;
    // Asks the module for its editor window (the menu item's work).
    void showEditor();
};

} // namespace ostrel_oc_ctl
