/*
 * Builds four delay panels from constant row tables, which give each control its widget names, tag
 * and range. The two tempo delays also follow their module's delay line: setupBindings asks for
 * the reach and subscribes to it, the answer arrives in handleEvent, zcDelayMaxUnits checks and
 * caps it, and zcDelaySetMaxUnits widens or narrows the length controls. The variable delay keeps
 * its fixed ranges, and the simple delay has no rows at all.
 */
#include "oc_ctl/modpanels/audio/ZCAudioDelayCtlr.h"

#include "base/Log.h"
#include "base/Integer.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/Binding.h"
#include "model/viewspec/ViewSpec.h"
#include "oc_ctl/modpanels/audio/ZCFxPanelRows.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"

#include <algorithm>

namespace ostrel_oc_ctl {

namespace {

// The event type that zcDelayMaxUnits requires before it tries the cast to PropertyChangedMessage.
constexpr uint32_t kDelayPropertyChanged = 3001;

// The length's range is the delay line's reach, which the module tells (property 1044).
constexpr ZCFxRow kTempoDelayRows[] = {
    {ZCFxKind::SliderBox, "lengthLabel", "Delay Len", "lengthSlider", "lengthNumBox", 16, 1, 999, 1, 0},
    {ZCFxKind::Menu, nullptr, nullptr, "lengthUnitMenuBtn", nullptr, 126, 0, 0, 0, 0, "DelayLengthUnit"},
    {ZCFxKind::KnobBox, "feedbackLabel", "Feedback", "feedbackKnob", "feedbackNumBox", 418, 0, 100, 2, 0},
    {ZCFxKind::KnobBox, "wetDryLabel", "Dry/Wet", "wetDryKnob", "wetDryNumBox", 419, 0, 100, 2, 0},
    {ZCFxKind::Knob, "slewLabel", "Slew", "slewKnob", nullptr, 105, 0, 10, 2, 0},
};
// Both tempo delays share one row table and differ only in the body layout, so a change to a row
// affects both panels.
constexpr ZCFxPanelDef kAudioDelayDef = zcFxPanelDef("AudioDelayProto", kTempoDelayRows);
constexpr ZCFxPanelDef kPingPongDef = zcFxPanelDef("PingPongProto", kTempoDelayRows);

constexpr ZCFxRow kVarDelayRows[] = {
    {ZCFxKind::SliderBox, "delayLenLabel", "DelayLen (ms)", "delayLenSlider", "delayLenNumBox", 417, 1, 1000, 2, 0},
    {ZCFxKind::SliderBox, "feedbackLabel", "Feedback", "feedbackSlider", "feedbackNumBox", 418, 0, 100, 2, 0},
    {ZCFxKind::SliderBox, "wetDryLabel", "Wet/Dry Mix", "wetDrySlider", "wetDryNumBox", 419, 0, 100, 2, 0},
};
// The length widgets here are called "delayLenSlider" and "delayLenNumBox", names
// zcDelaySetMaxUnits does not look for; the range stays 1 to 1000.
constexpr ZCFxPanelDef kVarDelayDef = zcFxPanelDef("VarDelayProto", kVarDelayRows);

// Written out by hand because C++ has no empty array to pass to zcFxPanelDef.
constexpr ZCFxPanelDef kSimpleDelayDef{"SimpleDelayProto", nullptr, 0};

} // namespace

// The module's new reach in base units, when the event tells it.
bool zcDelayMaxUnits(ostrel_base::Event* event, int32_t& units)
{
    // A null event or one of another type gives a null message, which the next test turns into
    // false.
    auto* message = event && event->getType() == kDelayPropertyChanged
                        ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                        : nullptr;
    if (!message || message->getPropertyId() != ZCAudioDelayCtlr::kPropMaxDelayUnits) return false;
    auto* value = dynamic_cast<ostrel_base::Integer*>(message->getValueObject());
    // On every false return `units` is left untouched.
    if (!value) return false;
    // A reach below the length's least value of 1 would leave the controls no range at all; a
    // reach beyond what the boxes are made for is the most they take.
    if (value->getValue() < 1) {
        ostrel_base::unboundLog(1, "Delay panel: ignored a delay reach of %d units\n", int(value->getValue()));
        return false;
    }
    // A reported 480 passes unchanged, 20000 becomes 9999, and 0 has already been refused above.
    units = std::min<int32_t>(value->getValue(), kDelayMaxUnitsCap);
    return true;
}

// The length slider and box reach `units`; their view specs keep it, so a later walk of the
// widgets does not take the first range back.
void zcDelaySetMaxUnits(ZCModuleCtlr& panel, int32_t units)
{
    if (!panel.bodyView()) return;
    auto* slider = panel.bodyView()->findChild<ostrel_views::ZVSlider*>(QStringLiteral("lengthSlider"));
    auto* box = panel.bodyView()->findChild<ostrel_views::ZVNumberBox*>(QStringLiteral("lengthNumBox"));
    // Either widget may be missing from the body. The casts give both pointers one type, which the
    // braced list needs, and keep a null pointer null.
    for (ostrel_views::ZVView* view : {static_cast<ostrel_views::ZVView*>(slider), static_cast<ostrel_views::ZVView*>(box)}) {
        if (!view) continue;
        ostrel_model::Binding* binding = panel.bindingForTag(view->tag());
        if (auto* range = binding ? dynamic_cast<ostrel_model::RangeViewSpec*>(binding->getViewSpec()) : nullptr)
            range->setMaxValue(float(units));
    }
    // The widgets hold a maximum of their own besides the one in the view spec, so both have to be
    // set for the new reach to show at once.
    if (slider) {
        slider->setMaxValue(float(units));
        slider->update();
    }
    if (box) {
        box->setMaxValue(float(units));
        box->update();
    }
}

ZCAudioDelayCtlr::ZCAudioDelayCtlr(const QString& name, const QString& title, const QString& refStr,
                                   const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kAudioDelayDef), QString(), parent)
{
}

void ZCAudioDelayCtlr::createBindings() { zcFxSetupRows(*this, kAudioDelayDef); }

void ZCAudioDelayCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    // No value is read from this call; the reach comes back as an event. The subscription then
    // covers later changes.
    getProperty(kPropMaxDelayUnits);
    subscribeToPropertyChange(kPropMaxDelayUnits);
}

void ZCAudioDelayCtlr::handleEvent(ostrel_base::Event* event)
{
    int32_t units = 0;
    if (zcDelayMaxUnits(event, units)) {
        ostrel_base::unboundLog(1, "ZCAudioDelayCtlr, new delay max units: %d\n", units);
        zcDelaySetMaxUnits(*this, units);
    }
    // The base class gets every event, including the ones used above, so its own handling of
    // property changes still runs.
    ZCModuleCtlr::handleEvent(event);
}

ZCPingPongCtlr::ZCPingPongCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kPingPongDef), QString(), parent)
{
}

void ZCPingPongCtlr::createBindings() { zcFxSetupRows(*this, kPingPongDef); }

void ZCPingPongCtlr::setupBindings()
{
    ZCModuleCtlr::setupBindings();
    getProperty(ZCAudioDelayCtlr::kPropMaxDelayUnits);
    subscribeToPropertyChange(ZCAudioDelayCtlr::kPropMaxDelayUnits);
}

void ZCPingPongCtlr::handleEvent(ostrel_base::Event* event)
{
    int32_t units = 0;
    if (zcDelayMaxUnits(event, units)) zcDelaySetMaxUnits(*this, units);
    // Passed on whether or not it carried a new reach, as in ZCAudioDelayCtlr.
    ZCModuleCtlr::handleEvent(event);
}

ZCVarDelayCtlr::ZCVarDelayCtlr(const QString& name, const QString& title, const QString& refStr,
                               const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kVarDelayDef), QString(), parent)
{
}

void ZCVarDelayCtlr::createBindings() { zcFxSetupRows(*this, kVarDelayDef); }

// With no rows to set up, this class leaves createBindings to the base class.
ZCSimpleDelayCtlr::ZCSimpleDelayCtlr(const QString& name, const QString& title, const QString& refStr,
                                     const ostrel_base::EntityId& eid, const QString& /*nibFile*/,
                                     ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, zcFxBodyNib(kSimpleDelayDef), QString(), parent)
{
}

} // namespace ostrel_oc_ctl
