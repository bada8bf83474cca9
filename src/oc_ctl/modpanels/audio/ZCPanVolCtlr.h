// ZCPanVolCtlr, ZCCvAmpCtlr and ZCEnvFollowerCtlr: the level utilities' panels: pan and volume
// with a mute toggle; the voltage-controlled amplifier's control-voltage amount and input volume;
// the envelope follower's attack and release in milliseconds; the audio envelope's stages (it is
// not in the module catalogue; its panel serves a module read from a file).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

class ZCPanVolCtlr : public ZCModuleCtlr {
public:
    ZCPanVolCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                 const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("PanVol"); }
};

class ZCCvAmpCtlr : public ZCModuleCtlr {
public:
    ZCCvAmpCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("VCA"); }
};

class ZCEnvFollowerCtlr : public ZCModuleCtlr {
public:
    ZCEnvFollowerCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("EnvelopeFollower"); }
};

// The envelope's own parameters: attack, hold, decay and release times on the module's
// logarithmic scale (-35 to 10), the sustain level and the release curve (0 to 1).
class ZCAudioEnvelopeCtlr : public ZCModuleCtlr {
public:
    ZCAudioEnvelopeCtlr(const QString& name, const QString& title, const QString& refStr,
                        const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
};

} // namespace ostrel_oc_ctl
