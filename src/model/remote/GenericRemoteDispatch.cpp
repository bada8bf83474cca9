/*
 * Narrows what the surface's input plays down to assigned controls and hands each hit to the
 * managers as a command. handleMidiEvent checks type, source and key in turn, packs the event into
 * a RemoteParamCommand, passes it to sendCommandToManagers and then flushes queued output.
 */
#include "model/remote/GenericRemoteDispatch.h"

#include "event/MidiEvent.h"
#include "event/RemoteParamCommand.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/GenericCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::RemoteParamCommand;

GenericRemoteDispatch* GenericRemoteDispatch::make(MemoryManager* mm, GenericCtlrSpec* spec, uint32_t broadcast,
                                                   HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<GenericRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("GenericRemoteDispatch.initSelf\n");
    return dispatch;
}

void GenericRemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    if (!event || !controllerSpec)
        return;
    const uint32_t type = event->getType();
    if (type != MidiEvent::kControlChange && type != MidiEvent::kNoteOn && type != MidiEvent::kNoteOff)
        return;
    uint32_t key = 0;
    if (source && source == midiIn && controllerSpec->findEventMeta(event, &key) &&
        key >= GenericCtlrSpec::kFirstKnob && key <= GenericCtlrSpec::kLastButton) {
        // Type, channel and controller or note number travel as words 1 to 3 and the value as a
        // float; the manager's forwardMidi reads them back by those positions.
        RemoteParamCommand* command = RemoteParamCommand::create(
            MM(), kRmForwardMidi, getEntityId(), EntityId{}, type, event->getChannel(), uint32_t(event->getData1()),
            ParamValue::fromFloat(event->getData2()), 0);
        sendCommandToManagers(command);
    }
    // Runs for unmatched events too; output pending when a type is turned away above waits for the
    // next update.
    flush();
}

void GenericRemoteDispatch::sendCommandToManagers(RemoteParamCommand* command)
{
    if (!broadcastToAll || getNumManagers() < 2) {
        sendCmdToRemoteManager(0, command);
        return;
    }
    // Each manager gets its own clone, so no two of them share a command object.
    for (uint32_t i = 0; i < getNumManagers(); ++i)
        sendCmdToRemoteManager(i, command->clone());
}

} // namespace ostrel_model
