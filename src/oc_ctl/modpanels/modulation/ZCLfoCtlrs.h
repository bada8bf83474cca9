// ZCDualLfoCtlr and ZCLfoCtlr: the panels of the dual LFO module and of its one-voice variant.
// Each voice shows its waveform, base unit, period (a slider with its box), pulse width, start
// phase, level, hard sync and its switches; the play/stop switch, run mode and reset drive the
// module as a whole. A scrolling scope draws the module's output value as it is reported,
// spanning the module's output range, and redraws on the interface tick only after a new point.
// The period slider moves in whole units for the musical base units (sixteenths, beats, bars)
// and continuously in Hertz or over the wide range. The single LFO also aims its output at a
// parameter of another module (the target section).
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/modpanels/modulation/ZCModSourceCtlr.h"

namespace ostrel_views {
class ZVWaveform;
}

namespace ostrel_oc_ctl {

// The scope and period rules both LFO panels follow.
class ZCLfoScopeRules {
public:
    static constexpr int32_t kParamOutputValue = 12;
    static constexpr int32_t kParamBaseUnit = 126;

    // Whole units for 1/16, beat and bar; continuous for Hertz, wide and anything else.
    static float periodQuantizeForBaseUnit(int32_t unit) { return unit >= 1 && unit <= 3 ? 1.0f : 0.0f; }
    // A reported output limit: the scope spans the two limits, the lower one at the bottom; equal
    // limits (no span to draw) keep the range it had.
    void reportLimit(ostrel_views::ZVWaveform* scope, bool isMax, float value);
    float reportedMin() const { return min_; }
    float reportedMax() const { return max_; }

private:
    float min_ = -1.0f, max_ = 1.0f;
};

class ZCDualLfoCtlr : public ZCModSourceCtlr {
public:
    ZCDualLfoCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                  const QString& nibFile, ZCController* parent);
    void createBindings() override;
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    using ZCViewCtlr::animate;
    void animate() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("DualLFO"); }

    // Gives each voice's period slider the quantization of its base unit; `reported` is the
    // unit just reported for `index` (the button may not show it yet), -1 none.
    void updateFreqQuantization(int32_t index = -1, int32_t reported = -1);
    ostrel_views::ZVWaveform* scope() const { return scope_; }
    const ZCLfoScopeRules& scopeRules() const { return scopeRules_; }

protected:
    const char* panelLogName() const override { return "ZCDualLfoCtlr"; }

private:
    ZCLfoScopeRules scopeRules_;
    // Found once: the output value arrives at every interface tick.
    ostrel_views::ZVWaveform* scope_ = nullptr;
};

class ZCLfoCtlr : public ZCModSourceCtlr {
public:
    ZCLfoCtlr(const QString& name, const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
              const QString& nibFile, ZCController* parent);
    void createBindings() override;
    using ZCBindingCtlr::updateParamId;
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override;
    using ZCViewCtlr::animate;
    void animate() override;
    bool supportsModuleSettings() override { return true; }
    QString moduleSettingsDirName() override { return QStringLiteral("LFO"); }

    void updateFreqQuantization(int32_t reported = -1);
    ostrel_views::ZVWaveform* scope() const { return scope_; }
    const ZCLfoScopeRules& scopeRules() const { return scopeRules_; }

protected:
    const char* panelLogName() const override { return "ZCLfoCtlr"; }

private:
    ZCLfoScopeRules scopeRules_;
    ostrel_views::ZVWaveform* scope_ = nullptr;
};

} // namespace ostrel_oc_ctl
