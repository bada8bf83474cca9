/*
 * Turns incoming MIDI and OSC messages into transport commands. Each handler first filters what it
 * accepts, then asks matchingKey which control of the spec the event belongs to, and drops the
 * event when there is none. A match goes to sendCommand, which has the spec work out the value and
 * sends key and value to the manager at the current index.
 */
#include "model/remote/TrRemoteDispatch.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/TransportCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

// Indexed by key - 1, so the lines must stay in key order, with one for each key up to kRtaRec.
constexpr const char* kTransportOscLines[] = {"TrRemoteDispatch, stop!\n", "TrRemoteDispatch, play!\n",
                                              "TrRemoteDispatch, rec!\n", "TrRemoteDispatch, OSC - RTA\n"};

} // namespace

TrRemoteDispatch* TrRemoteDispatch::make(MemoryManager* mm, TransportCtlrSpec* spec, uint32_t broadcast,
                                         HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<TrRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("TrRemoteDispatch.initSelf\n");
    return dispatch;
}

TransportCtlrSpec* TrRemoteDispatch::trSpec() const { return dynamic_cast<TransportCtlrSpec*>(controllerSpec); }

uint32_t TrRemoteDispatch::matchingKey(Event* event)
{
    TransportCtlrSpec* spec = trSpec();
    // A missing or differently typed spec ends the loop at once, which gives the same 0 as no
    // match.
    for (uint32_t key = TransportCtlrSpec::kFirstKey; spec && key <= TransportCtlrSpec::kLastKey; ++key)
        if (spec->keyMatchesEvent(key, event))
            return key;
    return 0;
}

void TrRemoteDispatch::handleMidiEvent(Object*, MidiEvent* event)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    log("TrRemoteDispatch, handle midi: %d\n", int(type));
    if (type != MidiEvent::kControlChange && type != MidiEvent::kProgramChange && type != MidiEvent::kNoteOn &&
        type != MidiEvent::kNoteOff)
        return;
    if (const uint32_t key = matchingKey(event))
        sendCommand(event, key);
}

void TrRemoteDispatch::handleOscEvent(Event* event, Object*)
{
    auto* osc = dynamic_cast<OscEvent*>(event);
    TransportCtlrSpec* spec = trSpec();
    // The port is compared before any control, so a message from another port is ignored even if a
    // control would match it.
    if (!osc || !spec || osc->getPort() != spec->getOscPortNum())
        return;
    const uint32_t key = matchingKey(event);
    if (!key)
        return;
    if (key <= TransportCtlrSpec::kRtaRec)
        log("%s", kTransportOscLines[key - 1]);
    sendCommand(event, key);
}

void TrRemoteDispatch::sendCommand(Event* event, uint32_t key)
{
    // The spec is used without a null check because both handlers call this only with a nonzero
    // key, which matchingKey returns only when there is a spec.
    const float value = trSpec()->valueForEvent(event, key);
    log("TrRemoteDispatch SEND MSG, enum: %d\n", int(key));
    // TrRemoteManager casts the argument to Integer and the value to Float and drops the command
    // if either cast fails, so both types must change together.
    sendMsgToRemoteManager(currManagerIndex,
                           makeMessage(kRmTransportCommand, Integer::create(MM(), int32_t(key)), Float::create(MM(), value)));
}

} // namespace ostrel_model
