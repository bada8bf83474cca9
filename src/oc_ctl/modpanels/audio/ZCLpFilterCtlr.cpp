/*
 * Builds the panels of two filter modules from constant control tables. Each constructor hands its
 * table to zcFxBodyNib, which returns the body layout's name for the base class, and
 * createBindings passes the same table to zcFxSetupRows to bind that body's widgets. A row's
 * position decides its widgets' tags, so inserting or moving a row shifts the tags after it.
 */
#include "oc_ctl/modpanels/audio/ZCLpFilterCtlr.h"

#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"

namespace ostrel_oc_ctl {

namespace {

// The cutoff is a note number; the slider stops a semitone short of the parameter's 128.
constexpr ZCFxRow kLpFilterRows[] = {
    {ZCFxKind::SliderBox, "cutoffLabel", "Cutoff", "cutoffSlider", "cutoffNumBox", 434, 0, 127, 2, 2},
    {ZCFxKind::SliderBox, "resonanceLabel", "Resonance", "resonanceSlider", "resonanceNumBox", 435, 0, 1, 2, 2},
};
// The row count, here 2, is deduced from the array, so a new row needs no second edit.
constexpr ZCFxPanelDef kLpFilterDef = zcFxPanelDef("LpFilterProto", kLpFilterRows);

// The mode menu's items are tagged 1 to 3, the module's own mode numbers.
constexpr ZCFxRow kMultiFilterRows[] = {
    {ZCFxKind::Menu, "filterModeLabel", "Mode", "filterModeMenu", nullptr, 554, 0, 0, 0, 0, "FilterModeMenu"},
    {ZCFxKind::SliderBox, "cutoffLabel", "Cutoff", "cutoffSlider", "cutoffNumBox", 434, 0, 120, 2, 2},
    {ZCFxKind::KnobBox, "resonanceLabel", "Resonance", "resonanceKnob", "resonanceNumBox", 435, 0, 1, 2, 3},
    {ZCFxKind::KnobBox, "cutoffAdjustLabel", "CutoffAdjust", "cutoffAdjustKnob", "cutoffAdjustNumBox", 555, 0, 60, 2,
     3},
};
constexpr ZCFxPanelDef kMultiFilterDef = zcFxPanelDef("MultiFilterProto", kMultiFilterRows);

} // namespace

// The caller's nibFile is ignored: the body's name comes from kLpFilterDef.
ZCLpFilterCtlr::ZCLpFilterCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kLpFilterDef), QString(), parent)
{
}

void ZCLpFilterCtlr::createBindings() { zcFxSetupRows(*this, kLpFilterDef); }

ZCMultiFilterCtlr::ZCMultiFilterCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kMultiFilterDef), QString(), parent)
{
}

// The mode menu is the first row, so it takes its tag before the cutoff controls.
void ZCMultiFilterCtlr::createBindings() { zcFxSetupRows(*this, kMultiFilterDef); }

} // namespace ostrel_oc_ctl
