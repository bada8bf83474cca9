/*
 * Holds a transport controller's set-up and turns a matched event into a control value. Creating a
 * spec for a MIDI or OSC form fills in default controls from a key table, and the stored form
 * later decides the navigation type and whether a MIDI channel is used. The dispatch and the
 * manager are made from the spec and receive a pointer to it, so both work from the same controls.
 * Cloning and stream reading start from an empty spec and restore the form next to the base class
 * data.
 */
#include "model/remote/TransportCtlrSpec.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/EventMeta.h"
#include "model/remote/TrRemoteDispatch.h"
#include "model/remote/TrRemoteManager.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

struct TransportKeyRow {
    const char* text;
    bool madeAtCreation;
};

// The row index is the key minus 1: "Stop" at row 0 is key 1 and "Groove" at row 9 is key 10.
// Reordering rows without the Key enum would give keys the wrong text and defaults.
constexpr TransportKeyRow kTransportKeys[] = {
    {"Stop", true},   {"Play", true},      {"Record", true}, {"RTA Rec", true},        {"Rewind", true},
    {"Loop", false},  {"Exit Loop", false}, {"Panic", true},  {"External Sync", false}, {"Groove", true},
};

} // namespace

TransportCtlrSpec* TransportCtlrSpec::create(MemoryManager* mm, uint32_t type)
{
    TransportCtlrSpec* spec = create(mm);
    if (!spec)
        return nullptr;
    spec->eventType = type;
    spec->log("TransportCtlrSpec.initSelf\n");
    for (uint32_t key = kFirstKey; key <= kLastKey; ++key) {
        // Keys 6, 7 and 9 have a text but get no control here.
        if (!kTransportKeys[key - kFirstKey].madeAtCreation)
            continue;
        // A type that is neither form leaves the spec without default controls, though eventType
        // still keeps the value.
        if (type == kMidiForm)
            spec->setDefaultMidiMeta(key);
        else if (type == kOscForm)
            spec->setDefaultOscMeta(key);
    }
    return spec;
}

TransportCtlrSpec* TransportCtlrSpec::clone()
{
    // The one-argument create adds no default controls, so the copy begins empty before copyFrom.
    TransportCtlrSpec* copy = create(MM());
    if (!copy)
        return nullptr;
    copy->eventType = eventType;
    copy->copyFrom(this);
    return copy;
}

RemoteDispatchInterface* TransportCtlrSpec::createRemoteDispatch(uint32_t broadcast, HashMap* sources,
                                                                 HashMap* destinations, Object*, Object*)
{
    TrRemoteDispatch* dispatch = TrRemoteDispatch::make(MM(), this, broadcast, sources, destinations);
    log("TransportCtlrSpec.createRemoteDispatch: %p\n", static_cast<void*>(dispatch));
    return dispatch;
}

RemoteManagerInterface* TransportCtlrSpec::createRemoteManager(MemoryManager* mm, uint32_t index, Object*, Object*)
{
    return TrRemoteManager::make(mm, this, index);
}

String* TransportCtlrSpec::descriptionForKey(uint32_t key)
{
    log("TransportCtlrSpec.descriptionForKey: %d\n", int(key));
    // The lower bound matters as much as the upper: key 0 minus 1 would wrap to 4294967295 and
    // index far outside the table.
    if (key < kFirstKey || key > kLastKey)
        return String::create(MM(), "????");
    return String::create(MM(), kTransportKeys[key - kFirstKey].text);
}

uint32_t TransportCtlrSpec::getNavIoType()
{
    log("TransportCtlrSpec::getNavIoType(), eventType: %d\n", int(eventType));
    // Form 0, as in an empty spec, answers 2 just like OSC.
    return eventType == kMidiForm ? 1 : 2;
}

// Control changes give their value, program changes their toggled state (1, 0, 1, ...), a
// note-on its velocity, a note-off 0, OSC its first float.
float TransportCtlrSpec::valueForEvent(Event* event, uint32_t key)
{
    EventMeta* meta = getEventMeta(key);
    log("TransportCtlrSpec.valueForEvent: %p type: %d key: %d meta: %p\n", static_cast<void*>(event),
        int(event ? event->getType() : 0), int(key), static_cast<void*>(meta));
    // The meta only proves that a control exists at the key; its contents play no part in the
    // value.
    if (!meta || !event)
        return 0.0f;
    if (auto* osc = dynamic_cast<OscEvent*>(event))
        return osc->getValue();
    auto* midi = dynamic_cast<MidiEvent*>(event);
    if (!midi)
        return 0.0f;
    switch (midi->getType()) {
    case MidiEvent::kControlChange:
        log("TransportCtlrSpec.valueForEvent, CC: %f\n", double(midi->getData2()));
        return midi->getData2();
    case MidiEvent::kProgramChange:
        // Asking has a side effect here: a second call for the same event toggles the program
        // again and gives the opposite value.
        return float(toggleProgramState(uint32_t(midi->getData1())));
    case MidiEvent::kNoteOn:
        return midi->getData2();
    default:
        return 0.0f;
    }
}

void TransportCtlrSpec::writeToStream(ObjectOutputStream* out)
{
    ControllerSpec::writeToStream(out);
    out->writeSegmentHeader(this, kTrSegmentSize);
    out->writeUInt(eventType);
}

void TransportCtlrSpec::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    log("TransportCtlrSpec.initFromStream\n");
    ControllerSpec::initFromStream(in, refNum);
    log("TransportCtlrSpec.initSelf\n");
    in->nextSegment();
    // A record without this field gives form 0, not MIDI.
    eventType = in->readUIntOrDefault(0);
    log("TransportCtlrSpec.initFromStream, self: %p numEventMetas: %d\n", static_cast<void*>(this),
        int(getEventKeys()->getCount()));
}

void TransportCtlrSpec::print() { outPrintf("TransportCtlrSpec[]\n"); }

} // namespace ostrel_model
