/*
 * Routes the controller's two MIDI inputs to the remote managers and keeps the key lights in step.
 * Events from the first input are matched to a key of the spec, which decides the light and the
 * command; events from the second go to the current manager as keyboard playing. currManagerIndex
 * names the manager that receives the key commands, and mode holds the selected keyboard mode,
 * which a manager can also change by reporting back. With broadcastToAll set, the next-stack key
 * moves from one manager to another; without it, manager 0 is told to change stacks.
 */
#include "model/remote/PerfRemoteDispatch.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/RemoteParamCommand.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/EventMeta.h"
#include "model/remote/PerfCtlrSpec.h"

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::RemoteParamCommand;
using Key = PerfCtlrSpec::Key;

namespace {

// The keys whose lights go out when a manager signs in, in this order.
constexpr uint32_t kPerfLightsOut[] = {1, 2, 3, 4, 5, 48, 49, 70, 71, 73, 72, 90, 91, 92, 93};

// A note-on or control change with value 0 counts as a release, since many devices send that
// instead of a note-off. Pitch wheel and program change are never releases.
bool perfIsRelease(MidiEvent* event)
{
    switch (event->getType()) {
    case MidiEvent::kNoteOff:
        return true;
    case MidiEvent::kNoteOn:
    case MidiEvent::kControlChange:
        return !(event->getData2() > 0.0f);
    default:
        return false;
    }
}

// Any other message or payload gives 0, which is no mode key, so handleEvent leaves the mode
// alone.
int32_t perfIntPayload(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* value = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    return value ? value->getValue() : 0;
}

} // namespace

PerfRemoteDispatch* PerfRemoteDispatch::make(MemoryManager* mm, PerfCtlrSpec* spec, uint32_t broadcast,
                                             HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<PerfRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    // The spec has to be in place before a light is looked up, as metaForKey returns null without
    // one.
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->log("PerfRemoteDispatch.initSelf\n");
    dispatch->mode = 1;
    return dispatch;
}

void PerfRemoteDispatch::print() { outPrintf("PerfRemoteDispatch[]\n"); }

MidiEventMeta* PerfRemoteDispatch::metaForKey(uint32_t key) const
{
    return controllerSpec ? MidiEventMeta::cast(controllerSpec->getEventMeta(key)) : nullptr;
}

void PerfRemoteDispatch::newRemoteManagerRegistered(uint32_t index)
{
    log("PerfRemoteDispatch.newRemoteManagerRegistered: %d currGroup: %d\n", int(index), int(currGroupIndex));
    // Only lights change here: mode and muteState keep their values, and the index that signed in
    // makes no difference. One flush follows the whole series.
    for (uint32_t key : kPerfLightsOut)
        sendOffBytes(metaForKey(key));
    flush();
}

// --- input ---

void PerfRemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    if (!event || !controllerSpec)
        return;
    const uint32_t type = event->getType();
    log("PerfRemoteDispatch, handle midi: %d\n", int(type));
    if (type != MidiEvent::kControlChange && type != MidiEvent::kPitchWheel && type != MidiEvent::kProgramChange &&
        type != MidiEvent::kNoteOn && type != MidiEvent::kNoteOff)
        return;
    // Two separate tests, not an either-or: if one endpoint serves as both inputs, its events are
    // handled as controls and as keys.
    if (source && source == midiIn)
        handleControlsEvent(event);
    if (source && source == midiIn2) {
        log("PerfRemoteDispatch, NOTE!\n");
        // Program changes can work a control on the first input but are not passed on as keyboard
        // playing.
        if (type != MidiEvent::kProgramChange)
            forwardMidiEvent(currManagerIndex, event, kRmKeysEvent);
    }
    flush();
}

// Sorts an event by its key and by press or release. The order of the tests matters little because
// the key ranges do not overlap, but a key outside all of them falls through without effect.
void PerfRemoteDispatch::handleControlsEvent(MidiEvent* event)
{
    const bool release = perfIsRelease(event);
    uint32_t key = 0;
    // Key 0 when nothing matches; the description found also lights the key.
    MidiEventMeta* meta = MidiEventMeta::cast(controllerSpec->findEventMeta(event, &key));
    if (key == Key::kNextStack) {
        if (release) {
            sendOffBytes(meta);
        } else {
            sendOnBytes(meta);
            incrementStack();
        }
    } else if (key == Key::kPrevStack) {
        if (release) {
            sendOffBytes(meta);
        } else {
            sendOnBytes(meta);
            if (!broadcastToAll)
                sendEventToManager(0, kRmPrevStack);
        }
    } else if (key >= Key::kFirstStackKey && key <= Key::kLastStackKey) {
        if (!release) {
            sendOnBytes(meta);
            log("PerfRemoteDispatch::incrementStack()\n");
            // The manager gets a position counted from 0: key 52 sends 52 - 50 = 2.
            if (!broadcastToAll)
                sendEventToManager(0, kRmSelectStack, nullptr,
                                   Integer::create(MM(), int32_t(key - Key::kFirstStackKey)));
        }
    } else if (PerfCtlrSpec::isModeKey(key)) {
        if (!release)
            handleModeKey(key);
    } else if (key == Key::kOpMute) {
        // Mute latches: each press flips the light and a release does nothing. muteState tracks
        // the light alone; the manager receives the same command with value 1 on every press and
        // has to do its own toggling.
        if (!release) {
            if (muteState == 1) {
                sendOffBytes(meta);
                muteState = 0;
            } else {
                sendOnBytes(meta);
                muteState = 1;
            }
            sendKeyCommand(currManagerIndex, key, 1);
        }
    } else if (key == Key::kOpErase) {
        // Erase acts while held, so the manager is sent 1 on the press and 0 on the release. The
        // other operation keys send a command on the press only.
        if (release) {
            sendOffBytes(meta);
            sendKeyCommand(currManagerIndex, key, 0);
        } else {
            sendOnBytes(meta);
            sendKeyCommand(currManagerIndex, key, 1);
        }
    } else if (key == Key::kOpClear || (key >= Key::kOpInvert && key <= Key::kOpRevertPreset)) {
        // One command per press; the release just puts out the light. Erase and mute, 71 and 72,
        // lie outside this range because they have branches of their own.
        if (release) {
            sendOffBytes(meta);
        } else {
            sendOnBytes(meta);
            sendKeyCommand(currManagerIndex, key, 1);
        }
    } else if (key >= Key::kFirstStackKnob && key <= Key::kLastStackKnob) {
        log("Knob: %d\n", int(key));
        // The key serves only to choose the route. The command carries the event's type, channel
        // and data, not the key, so the manager has to recognise the knob from those.
        forwardMidiEvent(currManagerIndex, event, kRmStackKnob);
    } else if (key >= Key::kFirstGlobalKnob && key <= Key::kLastGlobalButton) {
        // Covers keys 132 to 163, global knobs and global buttons alike. Releases are not filtered
        // out, so a button's press and release both go on.
        log("Knob: %d\n", int(key));
        forwardMidiEventToAll(event, kRmGlobalControl);
    }
    // Stack buttons (116 to 131), keys without an action and unmatched events: nothing.
}

// Keeps one mode selected at a time. With mode 3 active, pressing key 3 turns the key into 1:
// light 3 goes out, light 1 comes on and mode becomes 1.
void PerfRemoteDispatch::handleModeKey(uint32_t key)
{
    // The lit mode pressed again goes back to Off.
    if (mode != Key::kModeOff && key == mode) {
        log("Undo curr mode!\n");
        key = Key::kModeOff;
    }
    if (mode != key) {
        // The old light has to go out before mode is overwritten, as mode is the only record of
        // which key is lit.
        sendOffBytes(metaForKey(mode));
        sendOnBytes(metaForKey(key));
        mode = key;
    }
    // Sent even when the mode did not change, for instance when Off is pressed while already Off.
    sendKeyCommand(currManagerIndex, key, 1);
}

// --- to the managers ---

void PerfRemoteDispatch::incrementStack()
{
    log("PerfRemoteDispatch::incrementStack()\n");
    if (!broadcastToAll) {
        sendEventToManager(0, kRmNextStack);
        return;
    }
    const uint32_t count = getNumManagers();
    // Wraps after the last manager: with 3 managers, index 2 gives 3 >= 3 and so 0. With a single
    // manager, next equals the current index and nothing is sent.
    const uint32_t next = currManagerIndex + 1 >= count ? 0 : currManagerIndex + 1;
    if (next == currManagerIndex)
        return;
    if (mode != Key::kModeOff)
        sendKeyCommand(currManagerIndex, Key::kModeOff, 1); // the manager left returns to Off
    log("PerfRemoteDispatch, incrementStack new index: %d\n", int(currManagerIndex));
    // The old manager is told before the new one, and currManagerIndex moves last because the
    // messages above still need the old index.
    sendEventToManager(currManagerIndex, kRmOldManager);
    sendEventToManager(next, kRmNewManager);
    currManagerIndex = next;
}

// The key travels in the argument where commandFor puts the MIDI channel, and the event type is 0.
// A receiver must check the command type before reading that field.
void PerfRemoteDispatch::sendKeyCommand(uint32_t managerIndex, uint32_t key, int32_t value)
{
    sendCmdToRemoteManager(managerIndex, RemoteParamCommand::create(MM(), kRmKeyCommand, getEntityId(), EntityId{}, 0,
                                                                    key, 0, ParamValue::fromInt(value), 0));
}

// The event's channel (0 to 15), its first data value as an integer, its second as the value.
RemoteParamCommand* PerfRemoteDispatch::commandFor(MidiEvent* event, uint32_t type)
{
    const float number = event->getData1();
    // Limits the number to 0 to 127 before the cast, because converting a negative or too large
    // float to an unsigned integer is undefined. So 63.7 gives 63, 200 gives 127 and -1 gives 0.
    const uint32_t n = number > 0.0f ? (number >= 127.0f ? 127u : uint32_t(number)) : 0u;
    return RemoteParamCommand::create(MM(), type, getEntityId(), EntityId{}, event->getType(), event->getChannel(), n,
                                      ParamValue::fromFloat(event->getData2()), 0);
}

void PerfRemoteDispatch::forwardMidiEvent(uint32_t managerIndex, MidiEvent* event, uint32_t type)
{
    if (event)
        sendCmdToRemoteManager(managerIndex, commandFor(event, type));
}

void PerfRemoteDispatch::forwardMidiEventToAll(MidiEvent* event, uint32_t type)
{
    if (!event)
        return;
    // Without broadcast, or with fewer than two managers, the command goes to manager 0 whatever
    // currManagerIndex says.
    if (!broadcastToAll || getNumManagers() < 2) {
        sendCmdToRemoteManager(0, commandFor(event, type));
        return;
    }
    // Each manager gets a command object of its own.
    for (uint32_t i = 0; i < getNumManagers(); ++i)
        sendCmdToRemoteManager(i, commandFor(event, type));
}

// --- events ---

void PerfRemoteDispatch::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event && event->getType() == kRmModeChanged) {
        // The manager changed its mode (a stack change returned it to Off): the mode follows,
        // the lights stay as the keys left them.
        const int32_t m = perfIntPayload(event);
        // Accepts 1 to 5 only. A negative payload becomes a huge unsigned number and is refused as
        // well.
        if (PerfCtlrSpec::isModeKey(uint32_t(m)))
            mode = uint32_t(m);
        // The report ends here and does not reach the base class, which handles the other events.
        return;
    }
    RemoteDispatch::handleEvent(event, result1, result2);
}

void PerfRemoteDispatch::setCurrGroupValue(int32_t value)
{
    // Without broadcast the base hands the group value on to manager 0 itself.
    if (broadcastToAll)
        logError("PerfRemoteDispatch::uiSetCurrentGroupIndex: %d NIY!!\n", int(value));
}

} // namespace ostrel_model
