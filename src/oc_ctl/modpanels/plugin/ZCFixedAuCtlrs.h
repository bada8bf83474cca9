// The panels of the modules that host one particular plug-in: the pitch shifter, the reverb and
// the dynamics processor publish their plug-in's controls as module parameters, and their panels
// bind plain sliders and knobs to them (no editor window, no plug-in presets; their settings are
// module settings like any effect's). Each also shows its plug-in's processing delay, which the
// module reports (1105, seconds) when the panel opens and whenever the plug-in changes it: a
// pitch shifter's delay is long enough to hear. ZCCustomAuCtlr is the plain panel of a custom
// plug-in module: the delay alone. The reverb's seventeen controls all stand in its body: none
// is so rarely used that it belongs behind the detail button.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

#include <QString>

namespace ostrel_views {
class ZVLabel;
}

namespace ostrel_oc_ctl {

struct ZCFxPanelDef;

class ZCFixedAuCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropLatency = 1105;

    void createBindings() override;
    void setupBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    ostrel_views::ZVLabel* latencyLabel() const { return latencyLbl_; }
    double latencySeconds() const { return latency_; }

protected:
    ZCFixedAuCtlr(const ZCFxPanelDef& def, const QString& detailNib, const QString& name, const QString& title,
                  const QString& refStr, const ostrel_base::EntityId& eid, ZCController* parent);

private:
    const ZCFxPanelDef& def_;
    ostrel_views::ZVLabel* latencyLbl_ = nullptr;
    double latency_ = -1.0;
};

class ZCPitchAuCtlr : public ZCFixedAuCtlr {
public:
    ZCPitchAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Pitch"); }
};

class ZCReverbAuCtlr : public ZCFixedAuCtlr {
public:
    ZCReverbAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Reverb"); }
};

class ZCDynamicsAuCtlr : public ZCFixedAuCtlr {
public:
    ZCDynamicsAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                     const QString& nibFile, ZCController* parent);
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Dynamics"); }
};

class ZCCustomAuCtlr : public ZCFixedAuCtlr {
public:
    ZCCustomAuCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
};

} // namespace ostrel_oc_ctl
