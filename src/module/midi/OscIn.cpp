/*
 * Turns messages for one OSC address into control-rate CV and MIDI. What arrives is held between
 * two steps: receive stores numbers in values and copies of MIDI messages in pendingMidi, and the
 * next render writes both to the port buffers and empties the list. outputCount tells render how
 * many CV outputs to fill, and changed tells it to compare the value parameter with values. A
 * subscription has to follow the address: initProdData makes the first one from whatever address
 * the module then holds, and setAddress swaps it later. The property methods leave ids they don't
 * handle to StandardModule.
 */
#include "module/midi/OscIn.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::String;
using ostrel_event::OscEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using OR = IoParamRow;

// render asks for CV buffers by the index 0 to 7 given in these rows, so value k leaves through
// port 351 + k: values[2] goes to "CV Out 3", port 353.
constexpr IoPortRow kOscInPorts[] = {
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, OscIn::kMidiOutPort, 1, 0},
    {"CV Out 1", false, Port::kTypeCv, Port::kDirOutput, 0, 351, 1, 0},
    {"CV Out 2", false, Port::kTypeCv, Port::kDirOutput, 1, 352, 1, 0},
    {"CV Out 3", false, Port::kTypeCv, Port::kDirOutput, 2, 353, 1, 0},
    {"CV Out 4", false, Port::kTypeCv, Port::kDirOutput, 3, 354, 1, 0},
    {"CV Out 5", false, Port::kTypeCv, Port::kDirOutput, 4, 355, 1, 0},
    {"CV Out 6", false, Port::kTypeCv, Port::kDirOutput, 5, 356, 1, 0},
    {"CV Out 7", false, Port::kTypeCv, Port::kDirOutput, 6, 357, 1, 0},
    {"CV Out 8", false, Port::kTypeCv, Port::kDirOutput, 7, 358, 1, 0},
};

// "OSC Input Value" has 8 entries, one for each element of values, and render writes them by the
// same index. The port rows repeat the ids and indices of the table above, so a change to one
// table needs the same change in the other.
constexpr IoParamRow kOscInParams[] = {
    {OscIn::kArgOffsetParam, "OSC Arg Offset", OR::kInt, 0, 0, 0, 512, 0},
    {OscIn::kInputValueParam, "OSC Input Value", OR::kFloat, 0, 8, -9999.0f, 9999.0f, 0.0f},
    {OscIn::kMidiOutPort, "MIDI Dest Port", OR::kPortRef, 0xc0, 1, 0, 0, 0},
    {351, "CV Out 1", OR::kPortRef, 0xc0, 1, 0, 0, 0},
    {352, "CV Out 2", OR::kPortRef, 0xc0, 1, 1, 0, 0},
    {353, "CV Out 3", OR::kPortRef, 0xc0, 1, 2, 0, 0},
    {354, "CV Out 4", OR::kPortRef, 0xc0, 1, 3, 0, 0},
    {355, "CV Out 5", OR::kPortRef, 0xc0, 1, 4, 0, 0},
    {356, "CV Out 6", OR::kPortRef, 0xc0, 1, 5, 0, 0},
    {357, "CV Out 7", OR::kPortRef, 0xc0, 1, 6, 0, 0},
    {358, "CV Out 8", OR::kPortRef, 0xc0, 1, 7, 0, 0},
};

// A list entry as a value: floats and integers; anything else (no finite number) as 0.
float oscInNumber(const ParamValue& v)
{
    // An entry that is no number still takes its place in the list: 1, a text and 0.5 give 1, 0
    // and 0.5, so later entries keep their outputs.
    const float f = v.isFloat() ? v.getFloat() : (v.isInt() ? float(v.getInt()) : 0.0f);
    return std::isfinite(f) ? f : 0.0f;
}

// A NaN or an infinity becomes 0 before it gets into values, from where render would copy it to
// all frames of a CV buffer.
float oscInFinite(float f) { return std::isfinite(f) ? f : 0.0f; }

} // namespace

ostrel_model::ModuleMeta* OscIn::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kOscInPorts,
                             std::size(kOscInPorts), kOscInParams, std::size(kOscInParams));
}

// --- life ---

void OscIn::initSelf()
{
    StandardModule::initSelf();
    setDefaultAddress();
    resetValues();
    // With a count of 0, render fills no CV buffer until a message or setAddress raises it.
    outputCount = 0;
    if (!pendingMidi)
        pendingMidi = ostrel_base::ArrayList::create(MM(), 0, kMaxPendingMidi);
}

void OscIn::deInit()
{
    if (pendingMidi)
        pendingMidi->releaseAll();
    ostrel_base::releaseAndClear(pendingMidi);
    ostrel_base::releaseAndClear(address);
    StandardModule::deInit();
}

// The new string is stored without a further retain, and the release before it drops the one held
// so far. This does not touch subscriptions; callers run before initProdData subscribes or do
// without one.
void OscIn::setDefaultAddress()
{
    ostrel_base::releaseAndClear(address);
    address = String::create(MM(), 0, kDefaultAddress);
}

void OscIn::resetValues()
{
    for (float& v : values)
        v = 0.0f;
    // Makes the next render publish the zeros. outputCount is left to the caller, which sets it to
    // 0 or 1 as it needs.
    changed = 1;
}

Object* OscIn::cloneWithMemoryManager(MemoryManager* mm)
{
    OscIn* copy = cloneAs<OscIn>(mm);
    // The copy gets its own string from its own memory manager instead of sharing this one.
    // Nothing here subscribes the copy; that is left to its initProdData.
    if (copy && address)
        ostrel_base::assignRetained(copy->address, static_cast<String*>(address->cloneWithMemoryManager(mm)));
    return copy;
}

void OscIn::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (address)
        visitor->visit(address, arg);
    if (pendingMidi)
        visitor->visit(pendingMidi, arg);
}

// --- stream form ---

void OscIn::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    in->nextSegment();
    // The defaults come before the read, so a stream without an address leaves the default one in
    // place, and no value or waiting MIDI message from earlier use survives the load.
    setDefaultAddress();
    resetValues();
    outputCount = 0;
    if (pendingMidi)
        pendingMidi->releaseAll();
    if (String* stored = in->readHeldObjectRefOf<String>()) {
        ostrel_base::releaseAndClear(address);
        // The reference is already held by the read, so it is stored without a retain, after the
        // default string is released.
        address = stored;
    }
}

void OscIn::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    // The string itself has to go out here, because writeToStream puts just a reference to it in
    // the segment.
    out->writeObject(address);
}

void OscIn::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The segment is 12 bytes, 8 for the header and 4 for the reference. A field added here must
    // also be counted in kSegmentSize and read in the same order by initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(address);
}

uint32_t OscIn::totalStreamSize() { return StandardModule::totalStreamSize() + (address ? address->totalStreamSize() : 0); }

// --- properties ---

Object* OscIn::getProperty(uint32_t propertyId, Object* args)
{
    // Only the address and the values are this module's own: the rest go to the standard module's
    // plain read. Sent through the indexed read they would come back here (the base's indexed read
    // asks the virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropAddress && propertyId != kPropValue)
        return StandardModule::getProperty(propertyId, args);
    // The index of -1 plays no part for these two ids: the number of a value comes in args.
    return getIndexedProperty(propertyId, -1, args);
}

Object* OscIn::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    // The caller gets a new string, so what it holds does not depend on setAddress replacing the
    // member later.
    if (propertyId == kPropAddress)
        return address ? String::create(MM(), address->getChars()) : nullptr;
    if (propertyId != kPropValue)
        return StandardModule::getIndexedProperty(propertyId, index, args);
    // Values 1 to 7 counted from 0: the first value is shown through "OSC Input Value" only.
    auto* n = dynamic_cast<ostrel_base::Integer*>(args);
    // An Integer 3 answers values[3], the value of "CV Out 4". Missing args, another type, 0 or 8
    // all answer null.
    if (!n || n->getValue() < 1 || n->getValue() >= int32_t(kOutputs))
        return nullptr;
    return ostrel_base::Float::create(MM(), values[n->getValue()]);
}

void OscIn::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    // Only the address is this module's own to write: the rest go to the standard module's plain
    // write. Sent through the indexed write they would come back here (the base's indexed write
    // asks the virtual plain one) and recurse until the stack runs out.
    if (propertyId != kPropAddress) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    setIndexedProperty(propertyId, -1, value, args);
}

void OscIn::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId != kPropAddress) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    // A null value or one that is no String leaves the address, the subscription and the values as
    // they are.
    if (auto* given = dynamic_cast<String*>(value))
        setAddress(given);
}

void OscIn::setAddress(String* given)
{
    if (!given || !given->getChars())
        return;
    // The old subscription is looked up by the old address, so it has to go before that string is
    // released. The new one is made with the module's own copy.
    unsubscribeFromOscEvent(address);
    ostrel_base::releaseAndClear(address);
    address = String::create(MM(), 0, given->getChars());
    subscribeToOscEvent(address);
    resetValues();
    // The count also falls here, which receive never makes it do: after a list of 5 numbers it
    // goes from 5 to 1, and render then fills "CV Out 1" with 0 and leaves the other outputs
    // alone.
    outputCount = 1;
}

void OscIn::olh_buildAllUiUpdateMessages(MemoryManager* mm, ostrel_base::ArrayList* messageList,
                                         const ostrel_base::EntityId& uiEntityId)
{
    StandardModule::olh_buildAllUiUpdateMessages(mm, messageList, uiEntityId);
    if (!messageList || !address)
        return;
    // The string is made from mm, as the message is, and not from the module's own manager.
    if (auto* message = ostrel_event::PropertyChangedMessage::create(mm, getEntityId(), uiEntityId, kPropAddress,
                                                                       nullptr, String::create(mm, address->getChars())))
        messageList->add(message);
}

// --- receiving ---

void OscIn::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    // The cast gives null for a null event or one of another type, and these go to StandardModule
    // too. A message for this address ends here and is not passed on.
    auto* osc = event && event->getType() == OscEvent::kEventType ? dynamic_cast<OscEvent*>(event) : nullptr;
    // Another address of the same hash is not ours: it may be a learnt parameter's.
    if (!osc || !address || !osc->getAddress() || !address->equals(osc->getAddress())) {
        StandardModule::handleEvent(event, result1, result2);
        return;
    }
    receive(osc);
}

// Stores and never renders. Of several number messages before one render, a later one overwrites
// the values it covers, while MIDI messages queue up.
void OscIn::receive(OscEvent* osc)
{
    switch (osc->getArgType()) {
    case ostrel_event::kOscArgFloat:
        values[0] = oscInFinite(osc->getValue());
        values[1] = 0.0f;
        changed = 1;
        // The count can grow here but not shrink. When a single float follows a list of 5, it
        // stays 5: output 1 gets the float, output 2 gets 0, and outputs 3 to 5 go on with their
        // old values.
        outputCount = std::max(outputCount, 1u);
        return;
    case ostrel_event::kOscArgTwoFloats:
        values[0] = oscInFinite(osc->getValue());
        values[1] = oscInFinite(osc->getValue2());
        changed = 1;
        outputCount = std::max(outputCount, 2u);
        return;
    case ostrel_event::kOscArgList: {
        ostrel_base::ParamValueArray* list = nullptr;
        // The first argument that is a value array is used; further ones are ignored.
        for (uint32_t i = 0; i < osc->getArgCount() && !list; ++i)
            list = dynamic_cast<ostrel_base::ParamValueArray*>(osc->getArg(i));
        if (!list)
            return;
        // A list of 10 fills the 8 values. A list of 3 after one of 5 replaces values[0] to
        // values[2] and leaves values[3] and values[4]. An empty list changes no value.
        const uint32_t n = std::min(list->getCount(), kOutputs);
        for (uint32_t i = 0; i < n; ++i)
            values[i] = oscInNumber(list->getValue(i));
        changed = 1;
        outputCount = std::max(outputCount, n);
        return;
    }
    case ostrel_event::kOscArgMidi: {
        ostrel_event::MidiEvent* midi = nullptr;
        for (uint32_t i = 0; i < osc->getArgCount() && !midi; ++i)
            midi = dynamic_cast<ostrel_event::MidiEvent*>(osc->getArg(i));
        // When 64 messages are waiting, the new one is dropped and the earlier ones keep their
        // order until render empties the list.
        if (!midi || !pendingMidi || pendingMidi->size() >= kMaxPendingMidi)
            return;
        if (Object* copy = midi->clone()) {
            copy->retain();
            pendingMidi->add(copy);
        }
        return;
    }
    default:
        return; // text and other kinds carry nothing this module uses
    }
}

uint32_t OscIn::getNumPendingMidi() const { return pendingMidi ? pendingMidi->size() : 0; }

void OscIn::initProdData()
{
    // Neither initSelf nor initFromStream subscribes, so without this call no message would reach
    // the module until its address was edited.
    subscribeToOscEvent(address);
    StandardModule::initProdData();
}

// --- render ---

void OscIn::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    const bool bypass = getIntParam(kBypassParamId) != 0;
    // Outputs at or above outputCount are skipped, not zeroed, so this module leaves their buffers
    // as they are.
    for (uint32_t k = 0; k < outputCount && k < kOutputs; ++k) {
        MediaBuffer* out = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, k);
        float* cv = out ? out->getSamples() : nullptr;
        if (!cv)
            continue;
        const uint32_t n = std::min(frames, out->getCapacity());
        // Bypass writes 0 but does not touch values, so the held values return when it ends.
        std::fill(cv, cv + n, bypass ? 0.0f : values[k]);
    }
    if (changed) {
        changed = 0;
        // The comparison keeps unchanged entries from being set again: if one float moves
        // values[0] from 0 to 0.5 and the rest are 0, just entry 0 is set.
        for (uint32_t i = 0; i < kOutputs; ++i)
            if (getIndexedFloatParam(kInputValueParam, i) != values[i])
                setParamById(kInputValueParam, i, ParamValue::fromFloat(values[i]), 1, 0, 0);
    }
    if (!pendingMidi || pendingMidi->size() == 0)
        return;
    MediaBuffer* midi = getPortBuffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // Messages go out in order of arrival, all at frame 0. Without a MIDI buffer the loop does
    // nothing, and the list is still emptied below, so they are not sent late.
    for (uint32_t i = 0; midi && i < pendingMidi->size(); ++i)
        addMidiOutputEv(midi, 0, dynamic_cast<ostrel_event::MidiEvent*>(pendingMidi->get(i)));
    pendingMidi->releaseAll();
}

} // namespace ostrel_module
