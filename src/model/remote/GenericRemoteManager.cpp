/*
 * Rebuilds a MIDI event from each forwarded command and publishes it in the engine's domain, and
 * queues reflected values for the way back. handleEvent picks out the forwarding type for
 * forwardMidi and leaves other events to the base class; reflectLearnedValue serves the opposite
 * direction.
 */
#include "model/remote/GenericRemoteManager.h"

#include "event/MidiEvent.h"
#include "event/RemoteParamCommand.h"
#include "model/device/CadmoDomain.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/GenericRemoteDispatch.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::RemoteParamCommand;

GenericRemoteManager* GenericRemoteManager::make(MemoryManager* mm, GenericCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<GenericRemoteManager>(mm);
    if (manager)
        manager->setup(spec, index);
    return manager;
}

void GenericRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    // A forwarded command ends here: the base handler doesn't see it, and neither result is
    // written.
    if (event && event->getType() == GenericRemoteDispatch::kRmForwardMidi) {
        forwardMidi(event);
        return;
    }
    RemoteManagerBase::handleEvent(event, result1, result2);
}

// Only note-ons and control changes are made: a note-off has nothing to teach or set.
void GenericRemoteManager::forwardMidi(Event* event)
{
    auto* command = dynamic_cast<RemoteParamCommand*>(event);
    auto* domain = dynamic_cast<CadmoDomain*>(getDomain());
    if (!command || !domain)
        return;
    // The masks hold the channel to 0..15 and the number to 0..127; a number word of 130 would
    // come out as 2.
    const uint32_t channel = command->getWord2() & 0x0F;
    const uint32_t number = command->getWord3() & 0x7F;
    const float value = command->getParamValue().asFloat();
    MidiEvent* midi = nullptr;
    if (command->getWord1() == MidiEvent::kNoteOn)
        midi = MidiEvent::createNoteOn(MM(), channel, float(number), value);
    else if (command->getWord1() == MidiEvent::kControlChange)
        midi = MidiEvent::createControlChange(MM(), channel, number, value);
    if (midi)
        domain->publishLocalEvent(midi);
}

void GenericRemoteManager::reflectLearnedValue(Object* message)
{
    // The queue gets a copy, so the caller's message stays its own; anything but a MIDI event is
    // ignored.
    if (auto* midi = dynamic_cast<MidiEvent*>(message))
        queueMidi(midi->clone());
}

} // namespace ostrel_model
