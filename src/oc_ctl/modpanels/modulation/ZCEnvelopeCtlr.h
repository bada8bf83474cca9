// ZCEnvelopeCtlr: the panel of the attack-hold-decay-sustain-release envelope. Each stage has a
// knob with its number box (attack, decay and release a curve knob too); the envelope view draws
// the shape and where the running envelope is; mode, timing and the knob range are menus; the
// trigger button fires the envelope; the output range and the target section aim the envelope
// at a parameter of another module. The knob range rescales the four time knobs (the values they
// hold stay), and the "Exp" range gives them logarithmic travel.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/modulation/ZCModSourceCtlr.h"

namespace ostrel_oc_ctl {

class ZCEnvelopeCtlr : public ZCModSourceCtlr {
public:
    static constexpr int32_t kParamEnvRange = 275;
    static constexpr int32_t kParamCurrValue = 382;
    static constexpr int32_t kEventTrigger = 5018;

    ZCEnvelopeCtlr(const QString& name, const QString& title, const QString& refStr,
                   const ostrel_base::EntityId& eid, const QString& nibFile, ZCController* parent);
    void createBindings() override;
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("Envelope"); }

    // The knob range: 0 low (1.0), 1 medium (10.0), 2 high (100.0), all linear; 3 exponential
    // (50.0, logarithmic). The knobs keep their values; the boxes always take up to 100.0.
    void updateKnobRange(int32_t range);

protected:
    const char* panelLogName() const override { return "ZCEnvelopeCtlr"; }
};

} // namespace ostrel_oc_ctl
