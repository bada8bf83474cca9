/*
 * Turns pedal messages into commands for a remote manager, once a manager has answered that it
 * found a sampler module. The search is a round trip: findNextZEvovModule sends 7559, the manager
 * answers with the same number, and handleNextMultiSampModuleMessage records the result in
 * currBfMod. While that field is -1, handleMidiEvent drops what it gets. When broadcasting, the
 * answer also decides which manager receives later commands; otherwise the search always goes to
 * manager 0.
 */
#include "model/remote/BfRemoteDispatch.h"

#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/BrevaneFootCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

BfRemoteDispatch* BfRemoteDispatch::make(MemoryManager* mm, BrevaneFootCtlrSpec* spec, uint32_t broadcast,
                                         HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<BfRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("BfRemoteDispatch.initSelf\n");
    dispatch->currBfMod = -1;
    return dispatch;
}

BrevaneFootCtlrSpec* BfRemoteDispatch::bfSpec() const { return dynamic_cast<BrevaneFootCtlrSpec*>(controllerSpec); }

void BfRemoteDispatch::newRemoteManagerRegistered(uint32_t)
{
    // A manager that registers later does not move a board that already has its sampler; the
    // search runs only while none was found.
    if (currBfMod == -1)
        findNextZEvovModule();
}

void BfRemoteDispatch::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kBfResetNavigation:
        if (currBfMod == -1)
            findNextZEvovModule();
        return;
    case kBfNextModule:
        handleNextMultiSampModuleMessage(event);
        return;
    default:
        RemoteDispatch::handleEvent(event, result1, result2);
        return;
    }
}

// Only sends the request and returns. currBfMod and the current manager stay as they are until the
// answer arrives through handleEvent, so a search that finds nothing leaves the board on its
// present module.
void BfRemoteDispatch::findNextZEvovModule()
{
    log("BfRemoteDispatch.findNextZEvovModule\n");
    if (!broadcastToAll) {
        sendEventToManager(0, kBfNextModule, nullptr, Integer::create(MM(), currBfMod));
        return;
    }
    if (!getCurrManager()) {
        log("BfRemoteDispatch.findNextZEvovModule, NO CURR MGR REF!!\n");
        return;
    }
    sendEventToManager(currManagerIndex, kBfNextModule, nullptr, Integer::create(MM(), currBfMod));
}

void BfRemoteDispatch::handleNextMultiSampModuleMessage(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* value = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    // A missing or wrongly typed value counts as 0, the same as nothing found.
    const int32_t found = value ? value->getValue() : 0;
    if (broadcastToAll) {
        // An answer from an engine that is not (or no longer) one of ours names no manager.
        const int32_t index = findManagerIndex(message ? message->getSource() : EntityId{});
        if (found != 0 && index >= 0) {
            currBfMod = 1;
            currManagerIndex = uint32_t(index);
        }
        return;
    }
    log("BfRemoteDispatch.handleNextMultiSampModuleMessage, (single mgr) found: %d\n", int(found));
    if (found != 0)
        currBfMod = 1;
}

// The first match wins, so when two controls answer to the same message, the one earlier in
// kMatchOrder takes it. 0 stands for no match, and callers rely on no key having that number.
uint32_t BfRemoteDispatch::matchingKey(Event* event)
{
    BrevaneFootCtlrSpec* spec = bfSpec();
    if (!spec)
        return 0;
    for (uint32_t key : BrevaneFootCtlrSpec::kMatchOrder)
        if (spec->keyMatchesEvent(key, event))
            return key;
    return 0;
}

void BfRemoteDispatch::handleMidiEvent(Object*, MidiEvent* event)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    log("BfRemoteDispatch, handle midi: %d currBfMod: %d\n", int(type), int(currBfMod));
    if (currBfMod == -1)
        return;
    if (type != MidiEvent::kControlChange && type != MidiEvent::kProgramChange && type != MidiEvent::kNoteOn &&
        type != MidiEvent::kNoteOff)
        return;
    const uint32_t key = matchingKey(event);
    if (!key)
        return;
    // Navigation ends here as a new search. The manager's paramForKey has no entry for this key,
    // so it would be dropped there if sent as a pedal command.
    if (key == BrevaneFootCtlrSpec::kNextModule) {
        log("BfRemoteDispatch kbfNextModule\n");
        findNextZEvovModule();
        return;
    }
    // The spec needs no null test here: matchingKey answers 0 without one, and that case has
    // already returned.
    const float value = bfSpec()->valueForEvent(event, key, nullptr);
    log("BfRemoteDispatch SEND MSG, enum: %d\n", int(key));
    // The key travels as the argument object and the value as the value object;
    // handleRemoteCommand in the manager reads them from those places and ignores the command if
    // either has another type.
    sendMsgToRemoteManager(currManagerIndex,
                           makeMessage(kBfPedalCommand, Integer::create(MM(), int32_t(key)), Float::create(MM(), value)));
}

void BfRemoteDispatch::handleOscEvent(Event* event, Object*)
{
    auto* osc = dynamic_cast<OscEvent*>(event);
    if (!osc)
        return;
    log("BfRemoteDispatch, handle osc event: %s, %f\n", textOf(osc->getAddress()), double(osc->getValue()));
}

void BfRemoteDispatch::print() { outPrintf("BfRemoteDispatch[]\n"); }

} // namespace ostrel_model
