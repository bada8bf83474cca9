/*
 * Connects a controller's MIDI and OSC endpoints with its remote managers. Managers are held as
 * entity references, so everything for them is posted as an event through the domain, with source
 * and target filled in just before. General notices go to manager 0, or to every manager when
 * broadcasting, while transport and similar actions go to the current one. Output collects in the
 * MIDI endpoint and OSC input in a pending list, until serviceCycle sends both on. What a MIDI
 * event means is left to subclasses.
 */
#include "model/remote/RemoteDispatch.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/device/CadmoDomain.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/EventMeta.h"
#include "model/remote/IpPortAddr.h"
#include "plat/HostTime.h"

#include <algorithm>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

String* dispatchSpecName(ControllerSpec* spec) { return spec ? spec->getName() : nullptr; }

} // namespace

RemoteDispatch* RemoteDispatch::create(MemoryManager* mm, ControllerSpec* spec, HashMap* sources,
                                       HashMap* destinations, uint32_t broadcast)
{
    RemoteDispatch* dispatch = Object::construct<RemoteDispatch>(mm);
    if (dispatch)
        dispatch->setup(spec, sources, destinations, broadcast);
    return dispatch;
}

void RemoteDispatch::setup(ControllerSpec* spec, HashMap* sources, HashMap* destinations, uint32_t broadcast)
{
    initWithScope(-1, kEntityType);
    // Made before the spec and the endpoints are set, since both of those steps look at the
    // managers.
    managers = ArrayList::create(MM(), 0, kManagerCapacity);
    currManagerIndex = 0;
    currGroupIndex = -1;
    setControllerSpec(spec);
    // No manager is registered yet, so the enabled notice sent from here reaches nobody;
    // registerRemoteManager gives each new manager the state later.
    setupInputsAndOutputs(sources, destinations, nullptr, nullptr);
    broadcastToAll = broadcast;
}

void RemoteDispatch::deInit()
{
    // Comes before the base class is taken down, because the port is given back through the domain
    // and is held in this object's name.
    leaveOscServer();
    releaseAndClear(midiIn);
    releaseAndClear(midiIn2);
    releaseAndClear(midiOut);
    releaseAndClear(navOscAddr);
    releaseAndClear(editOscAddr);
    releaseAndClear(subclassObject);
    if (pendingOscEvents)
        pendingOscEvents->releaseAll();
    releaseAndClear(pendingOscEvents);
    releaseAndClear(controllerSpec);
    if (managers)
        managers->releaseAll();
    releaseAndClear(managers);
    enumStates.clear();
    RemoteDispatchInterface::deInit();
}

void RemoteDispatch::traverse(Visitor* visitor, void* arg)
{
    RemoteDispatchInterface::traverse(visitor, arg);
    visitor->visit(controllerSpec, arg);
    visitor->visit(managers, arg);
    visitor->visit(pendingOscEvents, arg);
}

// --- spec and I/O ---

ControllerSpecInterface* RemoteDispatch::getControllerSpec() { return controllerSpec; }

String* RemoteDispatch::getSpecName() { return dispatchSpecName(controllerSpec); }

// Compared by uuid, not by pointer, so two objects for the same spec match. A missing spec or uuid
// on either side gives 0.
uint32_t RemoteDispatch::usesSpec(ControllerSpecInterface* spec)
{
    String* mine = controllerSpec ? controllerSpec->getUuid() : nullptr;
    String* theirs = spec ? spec->getUuid() : nullptr;
    return mine && theirs && mine->equals(theirs) ? 1 : 0;
}

void RemoteDispatch::setControllerSpec(ControllerSpecInterface* specInterface)
{
    // A spec of another class becomes null here and replaces the current one all the same; the
    // managers are then told nothing.
    auto* spec = dynamic_cast<ControllerSpec*>(specInterface);
    assignRetained(controllerSpec, spec);
    // The managers get a clone, so they do not work on the object the dispatch holds.
    if (spec && getNumManagers() > 0)
        sendToManagers(makeMessage(kRmNewSpec, nullptr, spec->clone()));
}

// To be called while the old spec is still set, since the port is read from it; the new spec is
// not looked at. Without an OSC server port nothing changes.
void RemoteDispatch::prepareForNewControllerSpec(ControllerSpecInterface*)
{
    const uint32_t port = controllerSpec ? controllerSpec->getOscPortNum() : 0;
    if (port >= ControllerSpec::kLowestOscServerPort) {
        log("RemoteDispatch.prepareForNewControllerSpec, OLD OSC PORT NUM: %d\n", int(port));
        leaveOscServer();
        setEnabled(0);
    }
}

// A missing map, a missing name and a name not in the map all leave the slot null, so a former
// endpoint does not stay bound under a new spec.
void RemoteDispatch::setEndpoint(MidiEndpoint*& slot, HashMap* map, String* name)
{
    MidiEndpoint* found = map && name ? MidiEndpoint::cast(map->get(name)) : nullptr;
    assignRetained(slot, found);
}

void RemoteDispatch::setOutput(HashMap* map, String* name)
{
    MidiOutputEndpoint* found = map && name ? MidiOutputEndpoint::cast(map->get(name)) : nullptr;
    assignRetained(midiOut, found);
}

// The spec must be set; setupInputsAndOutputs checks that before calling.
void RemoteDispatch::bindEndpoints(HashMap* sources, HashMap* destinations)
{
    ControllerSpec* spec = controllerSpec;
    inChannel = spec->getMidiChannel(0);
    setEndpoint(midiIn, sources, spec->getMidiInputName(0));
    // Cleared first because the branch below may not run: a spec without a second input must not
    // keep the one bound before.
    releaseAndClear(midiIn2);
    const uint32_t mode = spec->getIoMode();
    if ((mode == 2 || mode == 3) && spec->getEditIoType() == 1) {
        in2Channel = spec->getMidiChannel(1);
        setEndpoint(midiIn2, sources, spec->getMidiInputName(1));
    }
    outChannel = int32_t(spec->getMidiChannel(0));
    setOutput(destinations, spec->getMidiOutputName(0));
}

void RemoteDispatch::setupInputsAndOutputs(HashMap* sources, HashMap* destinations, Object*, Object*)
{
    log("RemoteDispatch.setupInputsAndOutputs, this: %p spec: %p outsByName: %p\n", static_cast<void*>(this),
        static_cast<void*>(controllerSpec), static_cast<void*>(destinations));
    if (!controllerSpec)
        return;
    log("RemoteDispatch.setupInputsAndOutputs, spec: %s\n", textOf(getSpecName()));
    bindEndpoints(sources, destinations);
    // A missing output is accepted when the spec does not need one; a missing input leaves the
    // dispatch disabled unless an OSC port enables it below.
    const bool outputOk = midiOut || !controllerSpec->needsMidiOutput();
    setEnabled(midiIn && outputOk ? 1 : 0);
    const uint32_t port = controllerSpec->getOscPortNum();
    if (port >= ControllerSpec::kLowestOscServerPort) {
        log("RemoteDispatch.setupInputsAndOutputs, OSC PORT NUM: %d\n", int(port));
        // An unchanged port keeps its server. Otherwise the old port is given back before the new
        // one is asked for, because oscServerPort holds just one, and it is recorded only when the
        // domain grants it.
        if (oscServerPort != port) {
            leaveOscServer();
            if (auto* domain = dynamic_cast<CadmoDomain*>(getDomain()); domain && domain->setupOscServer(port, this))
                oscServerPort = port;
        }
        // An OSC controller may have no MIDI input at all, so this overrides the result above. The
        // managers can thus receive a disabled notice followed directly by an enabled one.
        setEnabled(1);
    }
}

void RemoteDispatch::leaveOscServer()
{
    // Port 0 means no server is held, so a second call, such as deInit after shutdown, returns
    // here.
    if (!oscServerPort)
        return;
    if (auto* domain = dynamic_cast<CadmoDomain*>(getDomain()))
        domain->releaseOscServer(oscServerPort, this);
    oscServerPort = 0;
}

void RemoteDispatch::setEnabled(uint32_t flag)
{
    log("RemoteDispatch.setEnabled, this: %p flag: %d\n", static_cast<void*>(this), int(flag));
    enabled = flag;
    // Sent on every call, also when the flag has not changed.
    sendToManagers(makeMessage(flag ? kRmEnabled : kRmDisabled, nullptr, nullptr));
}

void RemoteDispatch::shutdown()
{
    leaveOscServer();
    removeFromDomain();
    setEnabled(0);
}

// --- input ---

uint32_t RemoteDispatch::acceptsMidiEvent(Object* source, MidiEvent* event)
{
    if (!source || !event || !controllerSpec)
        return 0;
    const bool channelled = controllerSpec->usesMidiChannel() != 0;
    uint32_t result = 0;
    if (source == midiIn) {
        const uint32_t channel = controllerSpec->getMidiChannel(0);
        // The spec counts channels from 1 with 0 for any channel, the event counts from 0: a spec
        // channel of 10 accepts event channel 9.
        result = channelled && channel != 0 ? (event->getChannel() + 1 == channel ? 1 : 0) : 1;
    }
    // Not an else, since both inputs may be the same endpoint. With channels 1 and 2 on one
    // endpoint, event channel 0 fails here but keeps the 1 from the first test.
    if (source == midiIn2) {
        const uint32_t channel = controllerSpec->getMidiChannel(1);
        if (channelled && channel != 0)
            return event->getChannel() + 1 == channel ? 1 : result;
        return 1;
    }
    return result;
}

// A plain dispatch ignores MIDI and OSC input; subclasses override these two.
void RemoteDispatch::handleMidiEvent(Object*, MidiEvent*) {}

void RemoteDispatch::handleOscEvent(Event*, Object*) {}

void RemoteDispatch::queueOscEvent(Object*, Event* event)
{
    auto* osc = dynamic_cast<ostrel_event::OscEvent*>(event);
    if (!osc || !osc->getAddress())
        return;
    // Created with the first OSC event, so a dispatch that receives none does without a list.
    if (!pendingOscEvents)
        pendingOscEvents = ArrayList::create(MM(), 0, kOscPendingCapacity);
    // The list holds the one reference the flush lets go of.
    pendingOscEvents->add(osc);
}

uint32_t RemoteDispatch::getNumPendingOscEvents() const { return pendingOscEvents ? pendingOscEvents->size() : 0; }

void RemoteDispatch::flushOscEvents()
{
    // A single event travels alone as kRmOscEvent. Two or more go as lists of at most
    // kOscBatchSize, so one event above a full batch makes a second list with one entry. Clones
    // are sent because the pending events are released at the end.
    const uint32_t n = getNumPendingOscEvents();
    if (n == 1) {
        sendToManagers(makeMessage(kRmOscEvent, nullptr, pendingOscEvents->get(0)->clone()));
    } else if (n > 1) {
        ArrayList* batch = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (!batch)
                batch = ArrayList::create(MM(), kOscBatchSize);
            batch->add(pendingOscEvents->get(i)->clone());
            if (batch->size() == kOscBatchSize) {
                sendToManagers(makeMessage(kRmOscEvents, nullptr, batch));
                // The list now belongs to the message. The next one is made only when another
                // event follows, so no empty list is sent.
                batch = nullptr;
            }
        }
        if (batch)
            sendToManagers(makeMessage(kRmOscEvents, nullptr, batch));
    }
    if (pendingOscEvents)
        pendingOscEvents->releaseAll();
}

// --- output ---

void RemoteDispatch::queueMidiEvent(MidiEvent* event)
{
    if (!enabled || !midiOut || !event)
        return;
    midiOut->addMidiEvents(event, 0, 0);
    // Nothing leaves yet: the mark makes the next flush pass on what the endpoint has collected.
    outputDirty = 1;
}

void RemoteDispatch::queueMidiEvents(ArrayList* list)
{
    const uint32_t n = list ? list->size() : 0;
    log("RemoteDispatch.queueMidiEvents, num ev: %d enabled: %d\n", int(n), int(enabled));
    if (!enabled || !midiOut)
        return;
    for (uint32_t i = 0; i < n; ++i)
        if (auto* event = dynamic_cast<MidiEvent*>(list->get(i)))
            midiOut->addMidiEvents(event, 0, 0);
    outputDirty = 1;
}

// Does not mark the output as dirty, so the caller has to, as sendBytesOf does; otherwise the
// bytes wait for some other output.
void RemoteDispatch::queueMidiBytes(uint32_t length, const uint8_t* bytes)
{
    if (midiOut && bytes && length)
        midiOut->addMidiMsg(0, 0, length, bytes);
}

void RemoteDispatch::flush()
{
    if (!outputDirty || !midiOut)
        return;
    midiOut->flush();
    outputDirty = 0;
    // Reached only when something was flushed, so this is the time of the last real output and not
    // of the last cycle.
    lastFlushTime = ostrel_plat::HostTime::nowNanoseconds();
}

void RemoteDispatch::serviceCycle(RenderContext* context)
{
    // Runs first so that MIDI queued by the update leaves in this same cycle, with the flush as
    // the last step.
    update(context);
    flushOscEvents();
    flush();
}

void RemoteDispatch::sendBytesOf(String* bytes)
{
    if (!bytes || !bytes->length())
        return;
    // The characters are the MIDI bytes themselves.
    queueMidiBytes(bytes->length(), reinterpret_cast<const uint8_t*>(bytes->getChars()));
    if (enabled && midiOut)
        outputDirty = 1;
}

void RemoteDispatch::sendOnBytes(MidiEventMeta* meta)
{
    // A null meta sends nothing, so the result of a failed look-up can be passed straight in.
    if (meta)
        sendBytesOf(meta->getOnBytes());
}

void RemoteDispatch::sendOffBytes(MidiEventMeta* meta)
{
    if (meta)
        sendBytesOf(meta->getOffBytes());
}

// --- managers ---

uint32_t RemoteDispatch::getNumManagers() const { return managers ? managers->size() : 0; }

EntityRef* RemoteDispatch::getManagerAt(uint32_t index) const
{
    return managers ? dynamic_cast<EntityRef*>(managers->get(index)) : nullptr;
}

int32_t RemoteDispatch::findManagerIndex(const EntityId& eid) const
{
    for (uint32_t i = 0; i < getNumManagers(); ++i)
        if (EntityRef* ref = getManagerAt(i); ref && ref->getEntityId() == eid)
            return int32_t(i);
    return -1;
}

void RemoteDispatch::registerRemoteManager(EntityRef* manager)
{
    if (!manager || !managers)
        return;
    const EntityId& id = manager->getEntityId();
    log("RemoteDispatch.registerRemoteManager: %d.%d.%d.%d, this: %p\n", int(id.domain), int(id.scope), int(id.type),
        int(id.id), static_cast<void*>(this));
    // The first manager to arrive resets the controller before it is added; unregistering the last
    // one resets it again.
    if (getNumManagers() == 0)
        resetController();
    // A reference of the dispatch's own is stored, so the caller keeps its object.
    managers->add(EntityRef::create(MM(), 0, id));
    const uint32_t index = getNumManagers() - 1;
    log("RemoteDispatch.registerRemoteManager: new mgr idx: %d\n", int(index));
    // A new manager changes which indexes are empty, so each missing one may be logged once more.
    reportedIndexes = 0;
    // The index is the position in the list: the third manager gets 2. Index and enabled state are
    // posted before the subclass hook, so whatever the hook sends is posted after them.
    sendEventToManager(index, kRmSetIndex, nullptr, Integer::create(MM(), int32_t(index)));
    sendEventToManager(index, enabled ? kRmEnabled : kRmDisabled);
    newRemoteManagerRegistered(index);
}

void RemoteDispatch::unregisterRemoteManagerForDom(uint32_t domainId)
{
    log("RemoteDispatch.UNregisterRemoteManagerForDom: %d\n", int(domainId));
    // Every match goes: walking down keeps the neighbours of a removed entry in view.
    for (uint32_t i = getNumManagers(); i-- > 0;) {
        EntityRef* ref = getManagerAt(i);
        if (ref && ref->getEntityId().domain == domainId) {
            managers->removeAt(i);
            // Lets go of the reference the list held; removeAt has only taken the entry out.
            ref->release();
        }
    }
    // With manager 2 of three current, one removal leaves two entries, 2 is out of range and
    // manager 0 becomes current.
    if (currManagerIndex >= getNumManagers())
        currManagerIndex = 0;
    log("RemoteDispatch.UNregisterNewAuEngMgr, num left: %d\n", int(getNumManagers()));
    if (getNumManagers() == 0)
        resetController();
    managersChanged();
}

// True once for each index, using one bit apiece: index 3 uses the bit of value 8. Indexes of 64
// and above share the top bit with 63, so a report for 63 also silences 70.
bool RemoteDispatch::firstReportOfIndex(uint32_t index)
{
    if (index >= 64)
        return (reportedIndexes & (uint64_t(1) << 63)) ? false : (reportedIndexes |= uint64_t(1) << 63, true);
    const uint64_t bit = uint64_t(1) << index;
    if (reportedIndexes & bit)
        return false;
    reportedIndexes |= bit;
    return true;
}

void RemoteDispatch::sendMsgToRemoteManager(uint32_t index, Message* message)
{
    if (!message)
        return;
    EntityRef* ref = getManagerAt(index);
    if (!ref) {
        if (firstReportOfIndex(index))
            log("RemoteDispatch.sendMsgToRemoteManager, no eng mgr at: %d\n", int(index));
        return;
    }
    const EntityId& id = ref->getEntityId();
    log("RemoteMgr: msg target: %d.%d.%d.%d\n", int(id.domain), int(id.scope), int(id.type), int(id.id));
    // The addresses are written into the message itself, so one message object serves one target;
    // sending to several needs a clone for each.
    message->setSource(getEntityId());
    message->setTarget(id);
    if (Domain* domain = getDomain())
        domain->postEvent(message);
}

void RemoteDispatch::sendCmdToRemoteManager(uint32_t index, Command* command)
{
    if (!command)
        return;
    EntityRef* ref = getManagerAt(index);
    if (!ref) {
        // Shares the reported bits with sendMsgToRemoteManager, so a gap logged for a message is
        // not logged again for a command.
        if (firstReportOfIndex(index))
            log("RemoteDispatch.sendMsgToRemoteManager, no eng mgr at: %d\n", int(index));
        return;
    }
    command->setSource(getEntityId());
    command->setTarget(ref->getEntityId());
    if (Domain* domain = getDomain())
        domain->postEvent(command);
}

StandardMessage* RemoteDispatch::makeMessage(uint32_t code, Object* arg, Object* object)
{
    // The target stays empty here and is filled in when the receiving manager is known.
    return StandardMessage::create(MM(), code, getEntityId(), EntityId{}, arg, object);
}

void RemoteDispatch::sendToManagers(Message* message)
{
    if (!message)
        return;
    // Without broadcasting the message goes to manager 0, which need not be the current manager.
    if (!broadcastToAll) {
        sendMsgToRemoteManager(0, message);
        return;
    }
    if (getNumManagers() == 0) {
        sendMsgToRemoteManager(0, message); // reports the missing manager
        return;
    }
    for (uint32_t i = 0; i < getNumManagers(); ++i)
        sendMsgToRemoteManager(i, static_cast<Message*>(message->clone()));
}

void RemoteDispatch::forwardToManagers(Event* event)
{
    // Cloned because sending overwrites source and target, and the incoming event may still be in
    // use by its sender. Events that are not messages are dropped.
    if (auto* message = dynamic_cast<Message*>(event))
        sendToManagers(static_cast<Message*>(message->clone()));
}

void RemoteDispatch::sendEventToManager(uint32_t index, uint32_t code)
{
    sendMsgToRemoteManager(index, makeMessage(code, nullptr, nullptr));
}

void RemoteDispatch::sendEventToManager(uint32_t index, uint32_t code, Object* arg, Object* object)
{
    sendMsgToRemoteManager(index, makeMessage(code, arg, object));
}

void RemoteDispatch::sendMidiListToManager(uint32_t index, ArrayList* list)
{
    // The list is cloned so that the caller can go on using its own; a null list is sent as a
    // message without a value.
    sendEventToManager(index, kRmMidiList, nullptr, list ? list->clone() : nullptr);
}

void RemoteDispatch::setCurrManagerByEid(const EntityId& eid)
{
    const int32_t index = findManagerIndex(eid);
    // An unknown id leaves the current manager as it was.
    if (index < 0) {
        logError("RemoteDispatch.setCurrManagerByEid NONE FOUND!\n");
        return;
    }
    currManagerIndex = uint32_t(index);
}

void RemoteDispatch::toggleTransport()
{
    log("RmDisp toggleTrans\n");
    sendEventToManager(currManagerIndex, kRmToggleTransport);
}

// Like the other actions here it goes to the current manager alone, even when the dispatch
// broadcasts.
void RemoteDispatch::toggleClockParam() { sendEventToManager(currManagerIndex, kRmToggleClockParam); }

void RemoteDispatch::toggleRtaRecording()
{
    log("RemoteDispatch.toggleRtaRecording\n");
    sendEventToManager(currManagerIndex, kRmToggleRta);
}

void RemoteDispatch::triggerModule() { sendEventToManager(currManagerIndex, kRmTriggerModule); }
void RemoteDispatch::sendUnusedAction() { sendEventToManager(currManagerIndex, kRmUnusedAction); }
void RemoteDispatch::exitPlaylistLoop() { sendEventToManager(currManagerIndex, kRmExitPlaylistLoop); }
void RemoteDispatch::performUndo() { sendEventToManager(currManagerIndex, kRmUndo); }
void RemoteDispatch::performRedo() { sendEventToManager(currManagerIndex, kRmRedo); }

// --- events ---

bool RemoteDispatch::firstReportOfCode(uint32_t code)
{
    for (uint32_t i = 0; i < numReportedCodes; ++i)
        if (reportedCodes[i] == code)
            return false;
    // Once the table is full a new code can no longer be remembered, and it then counts as a first
    // report every time.
    if (numReportedCodes < kMaxReportedCodes)
        reportedCodes[numReportedCodes++] = code;
    return true;
}

namespace {

// A missing or different payload reads as 0, so a group index event without a value sets index 0,
// not the -1 that stands for none.
int32_t dispatchIntPayload(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* value = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    return value ? value->getValue() : 0;
}

} // namespace

void RemoteDispatch::handleEvent(Event* event, uint64_t*, uint64_t*)
{
    if (!event)
        return;
    switch (event->getType()) {
    case ostrel_event::OscEvent::kEventType:
        handleOscEvent(event, nullptr);
        return;
    case kRtaRecording:
        rtaState = 1;
        return;
    case kRtaPlaying:
        rtaState = 2;
        return;
    case kRtaOff:
        rtaState = 0;
        return;
    // A manager's way to the device: the listed events are queued on the output and leave with the
    // next flush.
    case kRmSendMidi:
        if (auto* message = dynamic_cast<StandardMessage*>(event))
            queueMidiEvents(dynamic_cast<ArrayList*>(message->getValueObject()));
        return;
    case kRmCurrGroupIndex:
        currGroupIndex = dispatchIntPayload(event);
        log("RemoteDispatch.handleEvent: kRmCurrGroupIndex, value %d\n", int(currGroupIndex));
        return;
    case kRmGroupValue:
        // The dispatch takes the value itself before the managers receive their copy.
        setCurrGroupValue(dispatchIntPayload(event));
        forwardToManagers(event);
        return;
    case kRmMakeGroupActive:
        forwardToManagers(event);
        return;
    case kRmSetCurrManager:
        // The manager that sent the message becomes current; its id is looked up among the
        // registered ones.
        if (auto* message = dynamic_cast<Message*>(event))
            setCurrManagerByEid(message->getSource());
        log("RemoteDispatch.handleEvent: kRmUiSetCurrManager, new mgr idx: %d\n", int(currManagerIndex));
        return;
    default:
        // Logged once per code: a surface sending a code nobody knows would flood the log.
        if (firstReportOfCode(event->getType()))
            logError("RemoteDispatch.handleEvent, unexpected event type: %d\n", int(event->getType()));
        return;
    }
}

// --- pick-up ---

uint32_t RemoteDispatch::valueForEnumIsLive(uint32_t enumNum, uint32_t page, float value)
{
    // Enum 3 on page 2 has key 32. Keys stay distinct while pages are below 10: page 12 of enum 3
    // would give 42, the key of enum 4 on page 2.
    const uint32_t key = page + enumNum * 10;
    auto found = enumStates.find(key);
    if (found == enumStates.end()) {
        // A control not seen before is live at once, with its first value as the reference.
        enumStates[key] = EnumState{0, value, value};
        return 1;
    }
    EnumState& s = found->second;
    // State 0 is live, 1 is released and 2 waits for the control to reach the last live value
    // again, so that a parameter does not jump to where the knob happens to stand.
    switch (s.state) {
    case 0:
        s.lastLive = value;
        return 1;
    case 1:
        // The first value after a release only records the knob's position and is refused, even if
        // it equals the last live value.
        s.state = 2;
        s.previous = value;
        return 0;
    case 2:
        // Live again once a move touches or crosses the last live value. With 0.5 as that value,
        // 0.2 is recorded, 0.4 is refused since 0.2 to 0.4 misses 0.5, and 0.6 is taken since 0.4
        // to 0.6 contains it.
        if (s.lastLive >= std::min(s.previous, value) && s.lastLive <= std::max(s.previous, value)) {
            s.state = 0;
            s.lastLive = value;
            return 1;
        }
        s.previous = value;
        return 0;
    default:
        logError("RemoteDispatch.valueForEnumIsLive, illegal state: %d\n", int(s.state));
        return 0;
    }
}

void RemoteDispatch::releaseValueForEnum(uint32_t enumNum, uint32_t page)
{
    log("RemoteDispatch.releaseValueForEnum: enum: %d page: %d\n", int(enumNum), int(page));
    auto found = enumStates.find(page + enumNum * 10);
    // The last live value is kept as the target for the pick-up. A control without an entry needs
    // no release, since its first value is live anyway.
    if (found != enumStates.end())
        found->second.state = 1;
}

void RemoteDispatch::releaseValuesForEnums(uint32_t first, uint32_t last, uint32_t page)
{
    // Both ends are included; a first above last releases nothing.
    for (uint32_t e = first; e <= last; ++e)
        releaseValueForEnum(e, page);
}

} // namespace ostrel_model
