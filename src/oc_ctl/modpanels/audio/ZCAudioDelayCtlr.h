// ZCAudioDelayCtlr, ZCPingPongCtlr and ZCVarDelayCtlr: the delay panels. The two tempo delays
// give their length in base units (a note value, milliseconds or tenths of milliseconds) and ask
// their module how many units its delay line holds (property 1044): the length slider and number
// box reach that far, 1 to 999 until the module answers, and follow every change of it (a new
// unit or tempo). The variable delay gives its length in milliseconds. Neither the variable nor
// the simple delay is in the module catalogue; their panels serve modules read from a file.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/panel/ZCModuleCtlr.h"

namespace ostrel_oc_ctl {

// The most delay units a length control reaches, whatever the module reports.
constexpr int32_t kDelayMaxUnitsCap = 9999;
// The delay line's reach in base units when `event` reports it (property 1044 changed, an
// Integer of at least 1; capped at kDelayMaxUnitsCap); false for any other event.
bool zcDelayMaxUnits(ostrel_base::Event* event, int32_t& units);
// The panel's "lengthSlider" and "lengthNumBox" (and their view specs) reach `units`; the
// module's value is left as it is.
void zcDelaySetMaxUnits(ZCModuleCtlr& panel, int32_t units);

class ZCAudioDelayCtlr : public ZCModuleCtlr {
public:
    static constexpr uint32_t kPropMaxDelayUnits = 1044;

    ZCAudioDelayCtlr(const QString& name, const QString& title, const QString& refStr,
                     const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void setupBindings() override;
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("AudioDelay"); }
};

class ZCPingPongCtlr : public ZCModuleCtlr {
public:
    ZCPingPongCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    void setupBindings() override;
    void createBindings() override;
    void handleEvent(ostrel_base::Event* event) override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("PingPongDelay"); }
};

class ZCVarDelayCtlr : public ZCModuleCtlr {
public:
    ZCVarDelayCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                   const QString& nibFile, ZCController* parent);
    void createBindings() override;
};

// The simple delay has no parameter to set: its panel is the header alone.
class ZCSimpleDelayCtlr : public ZCModuleCtlr {
public:
    ZCSimpleDelayCtlr(const QString& name, const QString& title, const QString& refStr,
                      const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
};

} // namespace ostrel_oc_ctl
