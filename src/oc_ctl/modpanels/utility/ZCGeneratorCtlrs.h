// The MIDI and CV generator panels: note generator, controller generator, NRPN generator,
// pitch bender and gate generator. Each is one row table (ZCFxPanelRows) that makes its body
// layout and its set-up calls in the order that hands out the tags. Some widgets reach further
// than their parameter (a controller number of 0, an input divide of 9999, a fourth data rate):
// the module clamps what it is sent and the widget shows the module's answer.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/utility/ZCProcessorCtlrs.h"

namespace ostrel_oc_ctl {

// The note generator binds its first controls itself, each on the next tag, so a button and a
// menu follow whichever index their widget sends (binding index -1).
class ZCNoteGenCtlr : public ZCTablePanelCtlr {
public:
    ZCNoteGenCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void createBindings() override;
};

#define ZC_GEN_PANEL(Cls)                                                                                            \
    class Cls : public ZCTablePanelCtlr {                                                                            \
    public:                                                                                                          \
        Cls(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,      \
            const QString& nibFile, ZCController* parent);                                                           \
    };

ZC_GEN_PANEL(ZCCcGenCtlr)
ZC_GEN_PANEL(ZCNrpnGenCtlr)
ZC_GEN_PANEL(ZCPitchBenderCtlr)
ZC_GEN_PANEL(ZCGateGenCtlr)

#undef ZC_GEN_PANEL

} // namespace ostrel_oc_ctl
