/*
 * Turns the MIDI and OSC events that the spec recognises into parameter commands for the current
 * manager. Both handlers look up the control's key; a bank key changes the bank, and other keys go
 * through commandForKey, which works out the parameter and the stack. From there a move is either
 * held in a small table or sent at once behind whatever the table holds. The bank, the held moves
 * and their count are the shared state, and update empties the table once per cycle.
 */
#include "model/remote/MixerRemoteDispatch.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/RemoteParamCommand.h"
#include "model/remote/MixerCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_event::RemoteParamCommand;

namespace {

bool mixerHandlesMidiType(uint32_t type)
{
    return type == MidiEvent::kControlChange || type == MidiEvent::kProgramChange || type == MidiEvent::kNoteOn ||
           type == MidiEvent::kNoteOff;
}

// Volume, pan and both sends: continuous controls that take over only at their last value.
bool mixerKeyNeedsPickUp(uint32_t key)
{
    // Two half-open ranges, 100 to 131 and 164 to 195. They rely on pan directly following volume
    // and the second send directly following the first; mute and solo, 132 to 163, lie between
    // them and stay out.
    return (key >= MixerCtlrSpec::kKeyVolume && key < MixerCtlrSpec::kKeyMute) ||
           (key >= MixerCtlrSpec::kKeyAux1 && key < MixerCtlrSpec::kKeyAudioRec);
}

} // namespace

MixerRemoteDispatch* MixerRemoteDispatch::make(MemoryManager* mm, MixerCtlrSpec* spec, uint32_t broadcast,
                                               HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<MixerRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("MixerRemoteDispatch.initSelf\n");
    return dispatch;
}

// Null when there is no spec or it is of another class; both handlers test for that before they
// use it.
MixerCtlrSpec* MixerRemoteDispatch::mixerSpec() const { return dynamic_cast<MixerCtlrSpec*>(controllerSpec); }

void MixerRemoteDispatch::handleMidiEvent(Object*, MidiEvent* event)
{
    MixerCtlrSpec* spec = mixerSpec();
    if (!spec || !event)
        return;
    log("MixerRemoteDispatch, handle midi: %d\n", int(event->getType()));
    if (!mixerHandlesMidiType(event->getType()))
        return;
    uint32_t key = 0;
    EventMeta* meta = spec->findEventMeta(event, &key);
    if (!meta)
        return;
    log("MixerRemoteDispatch, handle midi, eventMeta: %p type: %d enum: %d\n", static_cast<void*>(meta),
        int(event->getType()), int(key));
    if (key >= MixerCtlrSpec::kKeySetBank1 && key <= MixerCtlrSpec::kKeySetBank4) {
        log("MixerRemoteDispatch, handle midi, setMixerBank\n");
        // These calls name the bank being left, so they have to run before setMixerBank overwrites
        // it. Each covers the sixteen keys of its family, for example 100 to 115 for volume.
        releaseValuesForEnums(MixerCtlrSpec::kKeyVolume, MixerCtlrSpec::kKeyVolume + 15, bank);
        releaseValuesForEnums(MixerCtlrSpec::kKeyPan, MixerCtlrSpec::kKeyPan + 15, bank);
        releaseValuesForEnums(MixerCtlrSpec::kKeyAux1, MixerCtlrSpec::kKeyAux1 + 15, bank);
        releaseValuesForEnums(MixerCtlrSpec::kKeyAux2, MixerCtlrSpec::kKeyAux2 + 15, bank);
        setMixerBank(key - MixerCtlrSpec::kKeySetBank1);
        return;
    }
    const float value = spec->valueForEvent(event, key, nullptr);
    // A control that has not yet picked up its old value ends here, so no command is made and
    // nothing is held. Mute, solo and the other keys skip the check.
    if (mixerKeyNeedsPickUp(key) && !valueForEnumIsLive(key, bank, value))
        return;
    commandForKey(key, value, event->getType() == MidiEvent::kControlChange);
}

void MixerRemoteDispatch::handleOscEvent(Event* event, Object*)
{
    MixerCtlrSpec* spec = mixerSpec();
    auto* osc = dynamic_cast<OscEvent*>(event);
    // Messages that came in on a port other than the spec's are not for this surface.
    if (!spec || !osc || osc->getPort() != spec->getOscPortNum())
        return;
    uint32_t key = 0;
    if (!spec->findEventMeta(event, &key))
        return;
    if (key >= MixerCtlrSpec::kKeySetBank1 && key <= MixerCtlrSpec::kKeySetBank4)
        setMixerBank(key - MixerCtlrSpec::kKeySetBank1);
    else if (key == MixerCtlrSpec::kKeyNextBank)
        incrMixerBank();
    else if (key == MixerCtlrSpec::kKeyPrevBank)
        decrMixerBank();
    else
        commandForKey(key, spec->valueForEvent(event, key, nullptr), false);
}

// The stack index is fixed here, from the bank in force when the control moved. With bank 1,
// channel 2 gives 1 x 8 + 2 = 10, and a held move keeps that 10 even if the bank changes before
// the flush. A key outside the spec's table yields parameter 0, for which the manager has no case.
void MixerRemoteDispatch::commandForKey(uint32_t key, float value, bool hold)
{
    uint32_t index = 0, channel = 0;
    const uint32_t paramId = MixerCtlrSpec::paramForKey(key, &index, &channel);
    const uint32_t stackIndex = bank * channelsPerBank + channel;
    if (hold) {
        holdMove(stackIndex, paramId, index, value);
        return;
    }
    // What was held came first.
    flushHeldMoves();
    sendRemoteParamCommand(stackIndex, paramId, index, value);
}

// One entry per stack, parameter and index: a repeat overwrites the value in place and keeps its
// position. A fader passing 0.2, 0.4 and 0.7 within one cycle leaves a single entry with 0.7.
void MixerRemoteDispatch::holdMove(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value)
{
    for (uint32_t i = 0; i < numHeldMoves; ++i) {
        MixerHeldMove& m = mixerHeldMoves[i];
        if (m.stackIndex == stackIndex && m.paramId == paramId && m.index == index) {
            m.value = value;
            return;
        }
    }
    // The flush sets the count back to 0, so the write below lands in slot 0; without it the 65th
    // control would be stored past the end of the array.
    if (numHeldMoves == kMaxHeldMoves)
        flushHeldMoves();
    mixerHeldMoves[numHeldMoves++] = MixerHeldMove{stackIndex, paramId, index, value};
}

void MixerRemoteDispatch::flushHeldMoves()
{
    // The count is cleared before the first send, so a flush entered again during the loop finds
    // nothing and sends no move twice.
    const uint32_t n = numHeldMoves;
    numHeldMoves = 0;
    for (uint32_t i = 0; i < n; ++i)
        sendRemoteParamCommand(mixerHeldMoves[i].stackIndex, mixerHeldMoves[i].paramId, mixerHeldMoves[i].index,
                               mixerHeldMoves[i].value);
}

void MixerRemoteDispatch::update(RenderContext* context)
{
    // Held moves leave before the base class does its part of the cycle.
    flushHeldMoves();
    RemoteDispatch::update(context);
}

// Stores b without a range check, so callers must pass 0 to 3; the handlers do, since they
// subtract 50 from a key between 50 and 53. Releasing the pick-up values is left to the caller.
void MixerRemoteDispatch::setMixerBank(uint32_t b)
{
    log("MixerRemoteDispatch::setMixerBank: %d\n", int(b));
    bank = b;
    sendToManagers(makeMessage(kRmSetBank, nullptr, Integer::create(MM(), int32_t(b))));
}

void MixerRemoteDispatch::incrMixerBank()
{
    // Stops at the last bank instead of wrapping: at bank 3, 3 + 1 is not below 4 and nothing
    // changes.
    if (bank + 1 < numBanks) {
        ++bank;
        log("MixerRemoteDispatch::incrMixerBank: %d\n", int(bank));
    }
}

void MixerRemoteDispatch::decrMixerBank()
{
    // The bank is unsigned, so without this test a step down from 0 would wrap to a huge number.
    if (bank > 0) {
        --bank;
        log("MixerRemoteDispatch::incrMixerBank: %d\n", int(bank));
    }
}

void MixerRemoteDispatch::sendRemoteParamCommand(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value)
{
    // Stack, parameter and index travel in the order in which the manager's handleRemoteCommand
    // reads them back, as words 1, 2 and 3.
    RemoteParamCommand* command = RemoteParamCommand::create(MM(), kRmParamCommand, getEntityId(), EntityId{},
                                                             stackIndex, paramId, index, ParamValue::fromFloat(value),
                                                             0);
    sendCmdToRemoteManager(currManagerIndex, command);
}

} // namespace ostrel_model
