// ZCLpFilterCtlr and ZCMultiFilterCtlr: the panels of the low-pass filter (cutoff and resonance)
// and of the multi-mode filter (mode menu, cutoff, resonance and the cutoff adjust amount). Both
// keep their saved settings in the one "Filter" folder.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCLpFilterCtlr : public ZCModuleCtlr {
public:
    ZCLpFilterCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Filter"); }
};

class ZCMultiFilterCtlr : public ZCModuleCtlr {
public:
    ZCMultiFilterCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Filter"); }
};

} // namespace ostrel_oc_ctl
