/*
 * Keeps a user-editable panel and turns sets of the custom parameter ids into work for other
 * modules and for the MIDI output. A set goes from setParamById to paramWasSet, which finds the
 * control by its tag and hands the value both to forwardToTarget, which acts at once, and to
 * queueMidi, which only fills the pending list. The render method later empties that list, so the
 * list links the parameter calls to the production cycle. The other ids go to StandardModule
 * unchanged. The panel is also cloned, streamed and exchanged through a property.
 */
#include "module/midi/CustomPanel.h"

#include "base/ArrayList.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/IoModuleMeta.h"
#include "module/midi/PanelSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::ControlSpec;
using ostrel_model::MediaBuffer;
using ostrel_model::PanelSpec;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using CR = IoParamRow;

constexpr IoPortRow kCustomPanelPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, CustomPanel::kMidiInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, CustomPanel::kMidiOutPort, 1, 0},
};

// Each parameter shares its id with the port it refers to, so the two tables have to change
// together.
constexpr IoParamRow kCustomPanelParams[] = {
    {CustomPanel::kMidiInPort, "MIDI In Port", CR::kPortRef, 0xc0, 1, 0, 0, 0},
    {CustomPanel::kMidiOutPort, "MIDI Out Port", CR::kPortRef, 0xc0, 1, 0, 0, 0},
};

// The default panel: one row each of labels, knobs and buttons, eight a row.
struct DefaultRow {
    uint32_t type;
    // Position of the row's first control; the others follow at steps of kDefaultPitch, so the
    // third knob sits at 77 + 2 x 72 = 221.
    float x0, y, width, height;
    // A printf format that receives the control's number within the row, counted from 1.
    const char* label;
    uint32_t firstTag; // 0: the row's controls drive nothing
};

constexpr DefaultRow kDefaultRows[] = {
    {ControlSpec::kTypeLabel, 72.0f, 100.0f, 50.0f, 18.0f, "Lbl %d", 0},
    {ControlSpec::kTypeKnob, 77.0f, 60.0f, 35.0f, 35.0f, "Knob %d", 20000},
    {ControlSpec::kTypeButton, 70.0f, 30.0f, 50.0f, 18.0f, "Button %d", 20008},
};
constexpr uint32_t kDefaultPerRow = 8;
constexpr float kDefaultPitch = 72.0f;

} // namespace

ostrel_model::ModuleMeta* CustomPanel::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kCustomPanelPorts,
                             std::size(kCustomPanelPorts), kCustomPanelParams, std::size(kCustomPanelParams));
}

// --- Object and lifecycle ---

void CustomPanel::initSelf()
{
    // The base goes first; the members below are then built from nothing, whether this is the
    // first run or a repeat.
    StandardModule::initSelf();
    // Reading runs this twice: what the first run made goes.
    releasePending();
    ostrel_base::releaseAndClear(pendingMidi);
    ostrel_base::releaseAndClear(panel);
    droppedMidi = 0;
    ostrel_base::assignRetained(pendingMidi, ostrel_base::ArrayList::create(MM(), kPendingCapacity));
    buildDefaultPanelSpec();
}

void CustomPanel::deInit()
{
    releasePending();
    ostrel_base::releaseAndClear(pendingMidi);
    ostrel_base::releaseAndClear(panel);
    StandardModule::deInit();
}

// The new panel is filled completely before setPanelSpec puts it in place. If it cannot be
// created, the module keeps whatever panel it had.
void CustomPanel::buildDefaultPanelSpec()
{
    MemoryManager* mm = MM();
    PanelSpec* spec = PanelSpec::create(mm, kDefaultPanelSize);
    if (!spec)
        return;
    for (const DefaultRow& row : kDefaultRows)
        for (uint32_t i = 0; i < kDefaultPerRow; ++i) {
            ControlSpec* control =
                ControlSpec::create(mm, row.type, row.x0 + kDefaultPitch * float(i), row.y, row.width, row.height);
            // One control that cannot be created leaves a gap; the rest keep their positions and
            // tags, since both come from i.
            if (!control)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, row.label, int(i + 1));
            control->setLabel(ostrel_base::String::create(mm, text));
            // Tags run on from the row's first: the last knob gets 20000 + 7 = 20007 and the last
            // button 20008 + 7 = 20015. Labels get 0, which lies outside the custom range, so
            // paramWasSet never looks one up.
            control->setTag(row.firstTag ? row.firstTag + i : 0);
            spec->addControlSpec(control);
        }
    setPanelSpec(spec);
}

void CustomPanel::setPanelSpec(PanelSpec* spec) { ostrel_base::assignRetained(panel, spec); }

uint32_t CustomPanel::getNumPendingMidi() const { return pendingMidi ? pendingMidi->size() : 0; }

void CustomPanel::releasePending()
{
    if (pendingMidi)
        pendingMidi->releaseAll();
}

Object* CustomPanel::cloneWithMemoryManager(MemoryManager* mm)
{
    CustomPanel* copy = cloneAs<CustomPanel>(mm);
    // The copy gets its own panel, so editing one module's panel leaves the other's alone. A
    // module without a panel must yield a copy without one, hence the explicit null. Pending
    // events are not carried over here.
    if (copy)
        copy->setPanelSpec(panel ? static_cast<PanelSpec*>(panel->cloneWithMemoryManager(mm)) : nullptr);
    return copy;
}

void CustomPanel::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (panel)
        visitor->visit(panel, arg);
    if (pendingMidi)
        visitor->visit(pendingMidi, arg);
}

void CustomPanel::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // The base has read its own part; this steps on to the segment that writeToStream opens with
    // writeSegmentHeader. The read order must mirror the write order.
    in->nextSegment();
    // A stream without a panel (or with something else in its place) keeps the default one.
    Object* read = in->readObjectRefOrDefault(nullptr);
    if (auto* spec = dynamic_cast<PanelSpec*>(read))
        setPanelSpec(spec);
    else if (read)
        logError("CustomPanel.initFromStream, the panel is not a PanelSpec, default kept\n");
}

void CustomPanel::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    // The panel is written here as an object of its own; writeToStream stores just a reference to
    // it, which is why totalStreamSize adds the panel's size separately.
    if (panel)
        out->writeObject(panel);
}

void CustomPanel::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(panel);
}

uint32_t CustomPanel::totalStreamSize()
{
    return StandardModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(panel);
}

// --- property 1060 ---

Object* CustomPanel::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId != kPropPanelSpec)
        return StandardModule::getProperty(propertyId, args);
    // The caller gets a clone, so its edits do not reach the live panel until they are handed back
    // through setProperty.
    return panel ? panel->cloneWithMemoryManager(MM()) : nullptr;
}

void CustomPanel::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropPanelSpec) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    auto* spec = dynamic_cast<PanelSpec*>(value);
    // The cast gives null both for a null value and for a wrong type. Only the wrong type is
    // refused; a null value goes on and removes the panel.
    if (value && !spec) {
        logError("CustomPanel.setProperty, 1060 wants a PanelSpec, got type 0x%08x: ignored\n",
                 unsigned(value->getTypeCode()));
        return;
    }
    setPanelSpec(spec);
}

// --- parameters ---

ParamValue CustomPanel::getParamById(uint32_t paramId)
{
    return isCustomParamId(paramId) ? ParamValue::fromInt(0) : StandardModule::getParamById(paramId);
}

ParamValue CustomPanel::getIndexedParamById(uint32_t paramId, uint32_t index)
{
    return isCustomParamId(paramId) ? ParamValue::fromInt(0) : StandardModule::getIndexedParamById(paramId, index);
}

// Goes through this class's getParamById, so custom ids answer 0 here without a test of their own.
int32_t CustomPanel::getIntParam(uint32_t paramId) { return getParamById(paramId).getInt(); }

int32_t CustomPanel::getIndexedIntParam(uint32_t paramId, uint32_t index)
{
    return getIndexedParamById(paramId, index).getInt();
}

float CustomPanel::getFloatParam(uint32_t paramId)
{
    return isCustomParamId(paramId) ? 0.0f : StandardModule::getFloatParam(paramId);
}

float CustomPanel::getIndexedFloatParam(uint32_t paramId, uint32_t index)
{
    return isCustomParamId(paramId) ? 0.0f : StandardModule::getIndexedFloatParam(paramId, index);
}

void CustomPanel::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                               uint64_t source, uint32_t flags)
{
    if (!isCustomParamId(paramId)) {
        StandardModule::setParamById(paramId, index, value, notify, source, flags);
        return;
    }
    queueParamChange(paramId, index, value, source);
    // No value is stored for a custom id, so the old value passed on is a fixed 0 and setting the
    // same value twice forwards it twice.
    paramWasSet(paramId, index, ParamValue::fromInt(0), value);
}

void CustomPanel::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    if (!isCustomParamId(paramId)) {
        StandardModule::paramWasSet(paramId, index, oldValue, newValue);
        return;
    }
    // Controls may deliver integers or floats; from here on both are handled as float, so an
    // integer 1 becomes 1.0.
    const float v = newValue.isFloat() ? newValue.getFloat() : float(newValue.getInt());
    // A value that is no number would reach the target and the controller as garbage.
    if (!std::isfinite(v))
        return;
    ControlSpec* control = panel ? panel->getControlSpecForTag(paramId) : nullptr;
    if (!control)
        return;
    // The two calls are independent: a control may have a target, a CC assignment, both or
    // neither, and each call checks its own condition.
    forwardToTarget(control, v);
    queueMidi(control, v);
}

void CustomPanel::forwardToTarget(ControlSpec* control, float value)
{
    const int32_t moduleNumber = control->getTargetModuleId();
    const int32_t paramId = control->getTargetParamId();
    // A negative module or parameter number means that the control has no target.
    if (moduleNumber < 0 || paramId < 0)
        return;
    // The registry of the group's session (or the group's own) and its parents.
    ostrel_model::ModuleGroup* group = getGroup();
    // Each step yields null when the one before it did, so a missing group, registry, module or
    // definition all end at the single test of param below.
    auto* registry = group ? dynamic_cast<ostrel_model::Patchbay*>(group->getEngine()) : nullptr;
    auto* target = registry ? dynamic_cast<StandardModule*>(registry->lookupModule(moduleNumber)) : nullptr;
    ostrel_model::ModuleMeta* meta = target ? target->getModuleMeta() : nullptr;
    ostrel_model::ParamMeta* param = meta ? meta->getParamMetaById(uint32_t(paramId)) : nullptr;
    if (!param || param->getValueType() != ostrel_model::ParamMeta::kValueFloat)
        return;
    // The value is taken in the target's own units and limited, not rescaled: with a range of 0 to
    // 10, a 5 stays 5 and a 12 becomes 10.
    const float clamped = clampFloat(value, param->getMinFloat(), param->getMaxFloat());
    target->setParamById(uint32_t(paramId), uint32_t(control->getParamIndex()), ParamValue::fromFloat(clamped), 1, 0,
                         kFromController);
}

void CustomPanel::queueMidi(ControlSpec* control, float value)
{
    if (control->getMidiAssignType() != ControlSpec::kMidiCc || !pendingMidi)
        return;
    // Tested before the event is created, so a full list costs no allocation. With 64 events
    // waiting, the 65th is only counted.
    if (pendingMidi->size() >= kPendingCapacity) {
        ++droppedMidi;
        return;
    }
    // The panel counts channels from 1, the event from 0: 1 becomes 0 and 16 becomes 15. Clamping
    // before the subtraction matters, as an unsigned 0 would otherwise wrap round.
    const uint32_t channel = std::clamp<uint32_t>(control->getMidiChannel(), 1, 16) - 1;
    const uint32_t number = std::min<uint32_t>(control->getMidiNumber(), 127);
    // The limit here is 0 to 1 whatever the target's range is, so a value of 5 can reach a 0 to 10
    // parameter as 5 while the controller gets 1.
    if (MidiEvent* event = MidiEvent::createControlChange(MM(), channel, number, clampFloat(value, 0.0f, 1.0f)))
        pendingMidi->add(event);
}

// --- production ---

void CustomPanel::render(RenderContext* context)
{
    if (!context)
        return;
    // Comes before the bypass test so that drops are reported in bypass too, where the list is not
    // emptied and can fill up.
    if (droppedMidi) {
        logWarning("CustomPanel.render, pending list full: %u control changes dropped\n", droppedMidi);
        droppedMidi = 0;
    }
    MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // Bypassed, the MIDI input is passed to the output and the pending events stay queued for a
    // later cycle.
    if (getIntParam(kBypassParamId) != 0) {
        addMidiOutputEvents(context, in, out);
        return;
    }
    Port* outPort = getPort(Port::kTypeMidi, Port::kDirOutput, 0);
    // The events are placed at frame 0, so the cycle must have at least one control frame.
    if (out && outPort && outPort->getNumConnections() > 0 && context->getNumCtlFrames() > 0)
        for (uint32_t i = 0; i < getNumPendingMidi(); ++i)
            addMidiOutputEv(out, 0, static_cast<MidiEvent*>(pendingMidi->get(i)));
    // Runs whether or not the events were sent, so an unconnected output does not save up old
    // movements and send them when it is connected later.
    releasePending();
}

} // namespace ostrel_module
