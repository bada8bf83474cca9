/*
 * Describes four plug-in panels as constant row tables and runs them all through one shared base
 * class. A table gives both the body layout, used at construction, and the control bindings, made
 * in createBindings. The base adds the one live item, the processing delay: it is asked for and
 * subscribed to in setupBindings, kept in seconds, and shown as text whenever handleEvent receives
 * a usable value. The derived classes only choose a table.
 */
#include "oc_ctl/modpanels/plugin/ZCFixedAuCtlrs.h"

#include "base/Float.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"

#include <cmath>

namespace ostrel_oc_ctl {

namespace {

using K = ZCFxKind;

// Every fixed panel ends with its plug-in's delay on a line of its own.
#define ZC_AU_LATENCY_ROW {K::Label, nullptr, "Latency ...", "latencyLbl", nullptr, 0, 0, 0, 0, 0, nullptr, -1, 0, false, 0, -1, 0, 300}

// A control row gives the caption's role and text, the roles of the control and its number box,
// then the parameter number and its range: pitch is 573, from -1200 to 1200. The roles must be
// unique within a table, because views are found by them.
constexpr ZCFxRow kPitchRows[] = {
    {K::SliderBox, "pitchLabel", "Pitch", "pitchSlider", "pitchNumBox", 573, -1200, 1200, 2, 0},
    {K::SliderBox, "dryWetLabel", "DryWet", "dryWetSlider", "dryWetNumBox", 419, 0, 100, 2, 0},
    ZC_AU_LATENCY_ROW,
};
// The definition is built from the array above it, so both are namespace constants that last as
// long as the program.
constexpr ZCFxPanelDef kPitchDef = zcFxPanelDef("PitchAuProto", kPitchRows);

// Seventeen controls, then the delay. The parameter numbers don't follow the row order: Large
// Delay Range is 581 and Large Delay is 578, while Small Delay Range is 584. Check a number
// against its own row when moving or adding one. Dry/wet is 419 here and in the pitch table.
constexpr ZCFxRow kReverbRows[] = {
    {K::KnobBox, "dryWetLabel", "Dry/Wet Mix", "dryWetKnob", "dryWetNumBox", 419, 0, 100, 2, 2},
    {K::SliderBox, "smallLargeMixLabel", "Small/Large Mix", "smallLargeMixSlider", "smallLargeMixNumBox", 574, 0, 100, 2, 2},
    {K::SliderBox, "preDelayLabel", "Pre-Delay", "preDelaySlider", "preDelayNumBox", 577, 0, 100, 2, 4},
    {K::SliderBox, "modRateLabel", "Mod Rate", "modRateSlider", "modRateNumBox", 585, 0, 2, 2, 3},
    {K::SliderBox, "modDepthLabel", "Mod Depth", "modDepthSlider", "modDepthNumBox", 586, 0, 1, 2, 3},
    {K::SliderBox, "smallSizeLabel", "Small Size", "smallSizeSlider", "smallSizeNumBox", 575, 0.0001f, 0.05f, 2, 4},
    {K::SliderBox, "smallDensityLabel", "Small Density", "smallDensitySlider", "smallDensityNumBox", 579, 0, 1, 2, 3},
    {K::SliderBox, "smallBrightLabel", "Small Brightness", "smallBrightSlider", "smallBrightNumBox", 582, 0.1f, 1, 2, 3},
    {K::SliderBox, "smallDelayRangeLabel", "Small Delay Range", "smallDelayRangeSlider", "smallDelayRangeNumBox", 584, 0, 1, 2, 3},
    {K::SliderBox, "largeSizeLabel", "Large Size", "largeSizeSlider", "largeSizeNumBox", 576, 0.005f, 0.15f, 2, 3},
    {K::SliderBox, "largeDensityLabel", "Large Density", "largeDensitySlider", "largeDensityNumBox", 580, 0, 1, 2, 3},
    {K::SliderBox, "largeBrightLabel", "Large Brightness", "largeBrightSlider", "largeBrightNumBox", 583, 0.1f, 1, 2, 3},
    {K::SliderBox, "largeDelayRangeLabel", "Large Delay Range", "largeDelayRangeSlider", "largeDelayRangeNumBox", 581, 0, 1, 2, 3},
    {K::SliderBox, "largeDelayLabel", "Large Delay", "largeDelaySlider", "largeDelayNumBox", 578, 0, 100, 2, 3},
    {K::SliderBox, "filterBandwidthLabel", "Filter Bandwidth", "filterBandwidthSlider", "filterBandwidthNumBox", 588, 0.05f, 4, 2, 3},
    {K::SliderBox, "filterGainLabel", "Filter Gain", "filterGainSlider", "filterGainNumBox", 589, -18, 18, 2, 3},
    {K::KnobBox, "filterFreqLabel", "Filter Freq", "filterFreqKnob", "filterFreqNumBox", 587, 10, 22050, 2, 3},
    ZC_AU_LATENCY_ROW,
};
constexpr ZCFxPanelDef kReverbDef = zcFxPanelDef("ReverbAuProto", kReverbRows);

// Here the parameters run in row order without a gap, from 590 for the threshold to 596 for the
// gain.
constexpr ZCFxRow kDynamicsRows[] = {
    {K::SliderBox, "thresholdLabel", "Threshold", "thresholdSlider", "thresholdNumBox", 590, -100, 20, 2, 1},
    {K::SliderBox, "headroomLabel", "HeadRoom", "headroomSlider", "headroomNumBox", 591, 0.1f, 40, 2, 2},
    {K::SliderBox, "expRatioLabel", "Exp.Ratio", "expRatioSlider", "expRatioNumBox", 592, 1, 50, 2, 2},
    {K::SliderBox, "expThreshLabel", "Exp.Threshold", "expThreshSlider", "expThreshNumBox", 593, -120, 0, 2, 2},
    {K::SliderBox, "attackLabel", "Attack", "attackSlider", "attackNumBox", 594, 0.001f, 0.3f, 2, 3},
    {K::SliderBox, "releaseLabel", "Release", "releaseSlider", "releaseNumBox", 595, 0.01f, 3, 2, 2},
    {K::KnobBox, "masterGainLabel", "Gain", "masterGainKnob", "masterGainNumBox", 596, -40, 40, 2, 3},
    ZC_AU_LATENCY_ROW,
};
constexpr ZCFxPanelDef kDynamicsDef = zcFxPanelDef("DynamicsAuProto", kDynamicsRows);

// With no control rows, the delay line is the whole body.
constexpr ZCFxRow kCustomRows[] = {
    ZC_AU_LATENCY_ROW,
};
constexpr ZCFxPanelDef kCustomDef = zcFxPanelDef("CustomAuProto", kCustomRows);

#undef ZC_AU_LATENCY_ROW

} // namespace

// The panel keeps a reference to the definition, not a copy, so a definition passed in must
// outlive the panel; the constants above do. The base is built before def_ is bound, which is why
// the layout name is taken from the argument and not from the member.
ZCFixedAuCtlr::ZCFixedAuCtlr(const ZCFxPanelDef& def, const QString& detailNib, const QString& name,
                             const QString& title, const QString& refStr, const ostrel_base::EntityId& eid,
                             ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(def), detailNib, parent), def_(def)
{
}

// The rows are set up first, the delay row among them, and the delay label is then found by its
// role and given its live text. Until the module answers, latency_ is -1 and the label reads
// "Latency ...".
void ZCFixedAuCtlr::createBindings()
{
    zcFxSetupRows(*this, def_);
    latencyLbl_ = zcNamedWidget<ostrel_views::ZVLabel>(bodyView(), "latencyLbl");
    if (latencyLbl_) {
        latencyLbl_->setJustification(0);
        latencyLbl_->setLabel(zcAuLatencyText(latency_));
    }
}

// The delay is both asked for, to fill the label on opening, and subscribed to, to follow later
// changes.
void ZCFixedAuCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    getProperty(kPropLatency);
    subscribeToPropertyChange(kPropLatency);
}

// Delay messages end here and do not reach the base; all other events go on to it. A value of the
// wrong class, or one that is infinite or not a number, is dropped and the last good delay stays.
// For example, 0.0125 seconds is shown as "Latency 12.5 ms".
void ZCFixedAuCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* message = event && event->getType() == 3001 ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                                                       : nullptr;
    if (message && message->getPropertyId() == kPropLatency) {
        if (auto* value = dynamic_cast<ostrel_base::Float*>(message->getValueObject());
            value && std::isfinite(value->getValue())) {
            latency_ = double(value->getValue());
            if (latencyLbl_) latencyLbl_->setLabel(zcAuLatencyText(latency_));
        }
        return;
    }
    ZCModuleCtlr::handleEvent(event);
}

// The nib name passed in is ignored, as in the three constructors below: the layout comes from the
// table alone. The class adds no behaviour to the base beyond its settings answers.
ZCPitchAuCtlr::ZCPitchAuCtlr(const QString& name, const QString& title, const QString& refStr,
                             const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCFixedAuCtlr(kPitchDef, QString(), name, title, refStr, eid, parent)
{
}

ZCReverbAuCtlr::ZCReverbAuCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCFixedAuCtlr(kReverbDef, QString(), name, title, refStr, eid, parent)
{
}

ZCDynamicsAuCtlr::ZCDynamicsAuCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCFixedAuCtlr(kDynamicsDef, QString(), name, title, refStr, eid, parent)
{
}

// Uses the table without controls, so createBindings has only the delay label to fill.
ZCCustomAuCtlr::ZCCustomAuCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCFixedAuCtlr(kCustomDef, QString(), name, title, refStr, eid, parent)
{
}

} // namespace ostrel_oc_ctl
