// MIDI and OSC learn for the controller set-up dialog, and taking a running controller's new
// set-up.
//
// A learn request (7563 MIDI, 7564 OSC) carries a list: the set-up name, the key of the control
// being learnt, then for MIDI the wanted input's name and channel (-1 any), for OSC the port.
// The first matching message goes back to the requester as the same request, re-addressed
// from the dispatcher, with the list kept as its argument (the dialog finds the control by
// the key in it) and a clone of the message as its value.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RemoteInterfaces.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "model/remote/ControllerSpec.h"

#include <cstring>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::StandardCommand;
using ostrel_base::StandardMessage;

namespace {

// List positions in a learn request.
constexpr uint32_t kLearnMidiName = 2;
constexpr uint32_t kLearnMidiChannel = 3;
constexpr uint32_t kLearnOscPort = 2;
// The patchbay's list of MIDI ports.
constexpr uint32_t kLearnTypeMidi = 1;
// Sent to the interface when a running controller got a new set-up.
constexpr uint32_t kNewRemoteController = 7574;

Object* argumentOf(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getArgObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getArgObject();
    return nullptr;
}

Object* valueOf(Event* event)
{
    if (auto* command = dynamic_cast<StandardCommand*>(event))
        return command->getValueObject();
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        return message->getValueObject();
    return nullptr;
}

// The request's list when it holds at least `count` entries; null otherwise.
ArrayList* learnList(Event* request, uint32_t count)
{
    ArrayList* list = dynamic_cast<ArrayList*>(argumentOf(request));
    return list && list->size() >= count ? list : nullptr;
}

// Turns the request into its answer: back to whoever asked, from `self`, carrying `found`.
// False for an event that carries no payloads (it cannot be answered).
bool readdress(Event* request, const EntityId& self, Object* found)
{
    if (auto* command = dynamic_cast<StandardCommand*>(request)) {
        command->setTarget(command->getSource());
        command->setSource(self);
        command->setValueObject(found);
        return true;
    }
    if (auto* message = dynamic_cast<StandardMessage*>(request)) {
        message->setTarget(message->getSource());
        message->setSource(self);
        message->setValueObject(found);
        return true;
    }
    return false;
}

bool canBeLearnt(uint32_t type)
{
    return type == ostrel_event::MidiEvent::kNoteOn || type == ostrel_event::MidiEvent::kControlChange ||
           type == ostrel_event::MidiEvent::kProgramChange;
}

} // namespace

void Dispatcher::setRcsMidiLearnCmd(Event* command)
{
    log("Dispatcher.setRcsMidiLearnCmd: %p\n", static_cast<void*>(command));
    ostrel_base::assignRetained(midiLearnCmd, command);
}

void Dispatcher::setRcsOscLearnCmd(Event* command)
{
    log("Dispatcher.setRcsOscLearnCmd: %p\n", static_cast<void*>(command));
    ostrel_base::assignRetained(oscLearnCmd, command);
    holdOscLearnServer(command);
}

// The dialog may learn on a port no running set-up listens on (a port typed in and not saved
// yet): nothing would ever arrive there. The learning holds a server on its port as one more
// client, so a server already running is shared and one opened for it ends with it. A port
// that cannot be opened is told to the user by setupOscServer.
void Dispatcher::holdOscLearnServer(Event* command)
{
    uint32_t wanted = 0;
    if (ArrayList* list = command ? learnList(command, kLearnOscPort + 1) : nullptr)
        if (auto* port = dynamic_cast<Integer*>(list->get(kLearnOscPort));
            port && port->getValue() >= int32_t(ControllerSpec::kLowestOscServerPort) && port->getValue() <= 65535)
            wanted = uint32_t(port->getValue());
    if (wanted == oscLearnPort)
        return;
    if (oscLearnPort)
        releaseOscServer(oscLearnPort, this);
    oscLearnPort = 0;
    if (wanted && setupOscServer(wanted, this))
        oscLearnPort = wanted;
}

// The dialog names its input as the port menus do, by the master patchbay's port: a port the
// user renamed keeps its device, and the device is what the message came from.
bool Dispatcher::learnInputIs(const char* wanted, const char* sourceName)
{
    if (!wanted || !sourceName)
        return false;
    if (strcmp(wanted, sourceName) == 0)
        return true;
    ArrayList* ports = masterPatchbaySpec ? masterPatchbaySpec->getSpecList(PatchbaySpec::kModeInput, kLearnTypeMidi)
                                          : nullptr;
    for (uint32_t i = 0; ports && i < ports->size(); ++i) {
        PortSpec* port = PortSpec::quietCast(ports->get(i));
        const char* name = port ? port->getNameCStr() : nullptr;
        const char* device = port ? port->getDeviceNameCStr() : nullptr;
        if (name && device && strcmp(name, wanted) == 0 && strcmp(device, sourceName) == 0)
            return true;
    }
    return false;
}

void Dispatcher::handleMidiLearn(MidiEndpoint* source, ostrel_event::MidiEvent* event)
{
    if (!midiLearnCmd || !event)
        return;
    log("Dispatcher.handleMidiLearn, rcsMsg: %p meType: %d endpoint: %p\n", static_cast<void*>(midiLearnCmd),
        int(event->getType()), static_cast<void*>(source));
    if (!canBeLearnt(event->getType()))
        return;
    if (source) {
        ArrayList* list = learnList(midiLearnCmd, kLearnMidiChannel + 1);
        Object* nameEntry = list ? list->get(kLearnMidiName) : nullptr;
        auto* wantedName = dynamic_cast<ostrel_base::String*>(nameEntry);
        auto* wantedChannel = list ? dynamic_cast<Integer*>(list->get(kLearnMidiChannel)) : nullptr;
        if (!list || (nameEntry && !wantedName) || !wantedChannel) {
            logError("Dispatcher.handleMidiLearn, malformed learn request: %p (wants a list of name and channel)\n",
                     static_cast<void*>(midiLearnCmd));
            return;
        }
        const char* sourceName = source->getNameCStr();
        log("Dispatch.handleMidiLearn, check for match on name, srcName: %s\n", sourceName ? sourceName : "(null)");
        if (!wantedName || !learnInputIs(wantedName->getChars(), sourceName))
            return;
        if (wantedChannel->getValue() != -1 && uint32_t(wantedChannel->getValue()) != event->getChannel())
            return;
    }
    log("Dispatch.handleMidiLearn, RCS got match!\n");
    Event* answer = midiLearnCmd;
    // An answer that could not be re-addressed would come straight back here as a request.
    if (readdress(answer, getEntityId(), event->clone()))
        postEvent(answer);
    else
        logError("Dispatcher.handleMidiLearn, request %p of type %d cannot be answered: dropped\n",
                 static_cast<void*>(answer), int(answer->getType()));
    log("Dispatcher.setRcsMidiLearnCmd: %p\n", nullptr);
    midiLearnCmd = nullptr;
    answer->release();
}

void Dispatcher::handleOscLearn(ostrel_event::OscEvent* event)
{
    if (!oscLearnCmd || !event)
        return;
    ArrayList* list = learnList(oscLearnCmd, kLearnOscPort + 1);
    auto* wantedPort = list ? dynamic_cast<Integer*>(list->get(kLearnOscPort)) : nullptr;
    if (!wantedPort) {
        logError("Dispatcher.handleOscLearn, malformed learn request: %p (wants a list with a port)\n",
                 static_cast<void*>(oscLearnCmd));
        return;
    }
    log("Dispatch.handleOscLearn, rcsMsg: %p port: %d\n", static_cast<void*>(oscLearnCmd),
        int(wantedPort->getValue()));
    if (int64_t(event->getPort()) != int64_t(wantedPort->getValue()))
        return;
    log("Dispatcher.handleMidiLearn, RCS OSC got match!\n");
    Event* answer = oscLearnCmd;
    // An answer that could not be re-addressed would come straight back here as a request.
    if (readdress(answer, getEntityId(), event->clone()))
        postEvent(answer);
    else
        logError("Dispatcher.handleOscLearn, request %p of type %d cannot be answered: dropped\n",
                 static_cast<void*>(answer), int(answer->getType()));
    log("Dispatcher.setRcsOscLearnCmd: %p\n", nullptr);
    oscLearnCmd = nullptr;
    answer->release();
    holdOscLearnServer(nullptr);
}

void Dispatcher::updateRunningCtlrSpec(Event* message)
{
    Object* value = valueOf(message);
    log("Dispatcher.updateRunningCtlrSpec, msg: %p value: %p\n", static_cast<void*>(message),
        static_cast<void*>(value));
    auto* spec = dynamic_cast<ControllerSpecInterface*>(value);
    if (!spec) {
        logError("Dispatcher.updateRunningCtlrSpec, no controller set-up in: %p\n", static_cast<void*>(message));
        return;
    }
    uint32_t created = 0;
    updateRemoteDispatchWithNewCtlrSpec(spec->clone(), 0, &created, midiSources, midiDestinations, nullptr, nullptr);
    if (!created)
        return;
    postEvent(StandardMessage::create(MM(), kNewRemoteController, getEntityId(), event_rows::kInterfaceEid, nullptr,
                                      spec->clone()));
}

} // namespace ostrel_model
