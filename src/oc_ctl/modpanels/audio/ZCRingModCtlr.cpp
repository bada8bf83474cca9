/*
 * Sets up the ring modulator and sine oscillator panels from two constant tables. Each constructor
 * turns its table into a body layout name through zcFxBodyNib, and createBindings binds the same
 * rows through zcFxSetupRows. The tables share role names such as "frequencySlider", but each
 * panel has a body of its own.
 */
#include "oc_ctl/modpanels/audio/ZCRingModCtlr.h"

#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

namespace ostrel_oc_ctl {

namespace {

constexpr ZCFxRow kRingModRows[] = {
    {ZCFxKind::SliderBox, "amountLabel", "Amount", "amountSlider", "amountNumBox", 420, 0, 4, 2, 2},
    {ZCFxKind::SliderBox, "frequencyLabel", "Pitch", "frequencySlider", "frequencyNumBox", 504, -12, 96, 2, 3},
    {ZCFxKind::SliderBox, "wetDryLabel", "Dry/Wet Mix", "wetDrySlider", "wetDryNumBox", 419, 0, 100, 2, 0},
};
constexpr ZCFxPanelDef kRingModDef = zcFxPanelDef("RingModProto", kRingModRows);

// The pitch is parameter 504 as in the ring modulator, but runs from 0 to 127 here instead of -12
// to 96.
constexpr ZCFxRow kSineOscRows[] = {
    {ZCFxKind::SliderBox, "frequencyLabel", "Pitch", "frequencySlider", "frequencyNumBox", 504, 0, 127, 2, 3},
};
constexpr ZCFxPanelDef kSineOscDef = zcFxPanelDef("SineOscProto", kSineOscRows);

} // namespace

ZCRingModCtlr::ZCRingModCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kRingModDef), QString(), parent)
{
}

void ZCRingModCtlr::createBindings() { zcFxSetupRows(*this, kRingModDef); }

ZCSineOscCtlr::ZCSineOscCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kSineOscDef), QString(), parent)
{
}

void ZCSineOscCtlr::createBindings() { zcFxSetupRows(*this, kSineOscDef); }

} // namespace ostrel_oc_ctl
