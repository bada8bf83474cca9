// ZCRingModCtlr and ZCSineOscCtlr: the panels of the ring modulator (amount, the modulating
// sine's pitch as a note number, dry/wet mix) and of the sine oscillator (its pitch). The
// modules' "Frequency" parameter follows the pitch and has no control of its own.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCRingModCtlr : public ZCModuleCtlr {
public:
    ZCRingModCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("RingMod"); }
};

// Only the pitch: the oscillator has no amount or mix to show.
class ZCSineOscCtlr : public ZCModuleCtlr {
public:
    ZCSineOscCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("SineOsc"); }
};

} // namespace ostrel_oc_ctl
