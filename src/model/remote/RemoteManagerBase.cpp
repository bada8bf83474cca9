#include "model/remote/RemoteManagerBase.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/Module.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/IpPortAddr.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Session and group properties a manager follows.
constexpr uint32_t kManagerSessionProps[] = {3115, 3117, 3116};
constexpr uint32_t kManagerGroupProps[] = {2005, 2004, 2013, 2015, 2014, 2016};

Object* managerValueOf(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    return message ? message->getValueObject() : nullptr;
}

int32_t managerIntValueOf(Event* event)
{
    auto* value = dynamic_cast<Integer*>(managerValueOf(event));
    return value ? value->getValue() : 0;
}

EntityId managerSourceOf(Event* event)
{
    auto* message = dynamic_cast<Message*>(event);
    return message ? message->getSource() : EntityId{};
}

} // namespace

void RemoteManagerBase::setup(ControllerSpec* spec, uint32_t owner)
{
    initWithScope(-1, kEntityType);
    midiQueue = ArrayList::create(MM(), 0, kQueueCapacity);
    eventQueue = ArrayList::create(MM(), 0, kQueueCapacity);
    pageSize = kDefaultPageSize;
    assignRetained(controllerSpec, spec);
    ownerIndex = owner;
    if (spec && spec->getMidiOutputName(0))
        log("RemoteManager.setupOutputs, spec: %p out name: %s\n", static_cast<void*>(spec),
            spec->getMidiOutputName(0)->getChars());
    outChannel = spec ? spec->getMidiChannel(0) : 0;
    setEnabled(1);
}

void RemoteManagerBase::deInit()
{
    for (ArrayList** queue : {&midiQueue, &eventQueue}) {
        if (*queue)
            (*queue)->releaseAll();
        releaseAndClear(*queue);
    }
    releaseAndClear(navOscAddr);
    releaseAndClear(editOscAddr);
    releaseAndClear(controllerSpec);
    releaseAndClear(currGroup);
    releaseAndClear(currModule);
    RemoteManager::deInit();
}

void RemoteManagerBase::traverse(Visitor* visitor, void* arg)
{
    RemoteManager::traverse(visitor, arg);
    visitor->visit(controllerSpec, arg);
    visitor->visit(midiQueue, arg);
    visitor->visit(eventQueue, arg);
}

ControllerSpecInterface* RemoteManagerBase::getControllerSpec() { return controllerSpec; }

String* RemoteManagerBase::getSpecName() { return controllerSpec ? controllerSpec->getName() : nullptr; }

void RemoteManagerBase::setEnabled(uint32_t flag)
{
    log("RemoteMgr.setEnabled, this: %p value: %d\n", static_cast<void*>(this), int(flag));
    enabled = flag;
}

// --- cycle and queues ---

void RemoteManagerBase::serviceCycle(RenderContext* context)
{
    update(context);
    sendMidiIfNeeded();
    sendEventsIfNeeded();
}

uint32_t RemoteManagerBase::getMidiQueueSize() const { return midiQueue ? midiQueue->size() : 0; }

void RemoteManagerBase::queueMidi(ostrel_event::MidiEvent* event)
{
    if (!event || !midiQueue)
        return;
    midiQueue->add(event); // the list retains it
    midiQueued = 1;
}

void RemoteManagerBase::queueEvent(Event* event)
{
    if (!event || !eventQueue)
        return;
    eventQueue->add(event); // the list retains it
    eventsQueued = 1;
}

void RemoteManagerBase::postEvent(Event* event)
{
    if (Domain* domain = getDomain(); domain && event)
        domain->postEvent(event);
}

StandardMessage* RemoteManagerBase::messageToDispatch(uint32_t code, Object* arg, Object* value)
{
    return StandardMessage::create(MM(), code, getEntityId(), dispatchEid, arg, value);
}

void RemoteManagerBase::sendMidiIfNeeded()
{
    if (!midiQueued || getMidiQueueSize() == 0)
        return;
    log("RemoteManager.sendMidiIfNeeded, queue size: %d\n", int(midiQueue->size()));
    // The list travels in the message, which now holds it; a fresh list takes its place.
    ArrayList* list = midiQueue;
    midiQueue = ArrayList::create(MM(), 0, kQueueCapacity);
    StandardMessage* message = messageToDispatch(kRmSendMidi, nullptr, list);
    list->autorelease();
    postEvent(message);
}

void RemoteManagerBase::sendEventsIfNeeded()
{
    if (!eventsQueued || !eventQueue || eventQueue->size() == 0)
        return;
    for (uint32_t i = 0; i < eventQueue->size(); ++i)
        postEvent(Event::cast(eventQueue->get(i)));
    eventQueue->releaseAll();
}

void RemoteManagerBase::notifyDispatchCurrGroupIndex(uint32_t index)
{
    log("RemoteManager.notifyDispatchCurrGroupIndex: %d\n", int(index));
    postEvent(messageToDispatch(kRmCurrGroupIndex, nullptr, Integer::create(MM(), int32_t(index))));
}

void RemoteManagerBase::makeCurrentManager() { postEvent(messageToDispatch(kRmSetCurrManager, nullptr, nullptr)); }

void RemoteManagerBase::setWantsMidi(uint32_t type, uint32_t flag)
{
    log("RemoteManager.setWantsMidi, type: %d flag: %d\n", int(type), int(flag));
    postEvent(messageToDispatch(kRmSetWantsMidi, Integer::create(MM(), int32_t(type)),
                                Integer::create(MM(), int32_t(flag))));
}

// --- events ---

void RemoteManagerBase::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kRmSetIndex:
        managerIndex = uint32_t(managerIntValueOf(event));
        dispatchEid = managerSourceOf(event);
        log("RemoteMgr set engine/rm index: %d, rm disp dom: %d\n", int(managerIndex), int(dispatchEid.domain));
        return;
    case kRmNavOscAddr:
    case kRmEditOscAddr: {
        auto* addr = dynamic_cast<IpPortAddr*>(managerValueOf(event));
        IpPortAddr*& slot = event->getType() == kRmNavOscAddr ? navOscAddr : editOscAddr;
        log(event->getType() == kRmNavOscAddr ? "RemoteMgr got nav ip addr\n" : "RemoteMgr got edit ip addr\n");
        assignRetained(slot, addr ? static_cast<IpPortAddr*>(addr->clone()) : nullptr);
        return;
    }
    case kRmDisabled:
        log("RemoteMgr SET DISABLED\n");
        enabled = 0;
        return;
    case kRmEnabled:
        log("RemoteMgr SET ENABLED\n");
        enabled = 1;
        return;
    case kRmNewSpec:
        if (auto* spec = dynamic_cast<ControllerSpec*>(managerValueOf(event))) {
            log("RemoteManager kRmUpdateRunningCtlrSpec, spec: %p\n", static_cast<void*>(spec));
            spec->setupForRemoteControl();
            assignRetained(controllerSpec, spec);
        }
        return;
    case kRmMidiList:
        handleWrappedMidiEvent(managerValueOf(event));
        return;
    case kRmMakeGroupActive:
        if (currGroup && currGroup->getGroupNumFromEid() == managerIntValueOf(event)) {
            log("RemoteMgr MAKE GROUP ACTIVE: %d\n", managerIntValueOf(event));
            makeCurrentManager();
        }
        return;
    case NotificationManager::kPropertyChanged:
        handlePropertyChange(event);
        return;
    default:
        break;
    }
    (void)result1;
    (void)result2;
    const uint32_t code = event->getType();
    for (uint32_t i = 0; i < numReportedCodes; ++i)
        if (reportedCodes[i] == code)
            return;
    if (numReportedCodes < kMaxReportedCodes)
        reportedCodes[numReportedCodes++] = code;
    logError("RemoteManager.handleEvent, unexpected event type: %d\n", int(code));
}

void RemoteManagerBase::handlePropertyChange(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!message)
        return;
    auto* ref = dynamic_cast<EntityRef*>(message->getValueObject());
    const EntityId eid = ref ? ref->getEntityId() : message->getSource();
    switch (message->getPropertyId()) {
    case 3115: handleGroupAdded(eid); return;
    case 3117: handleGroupRemoved(eid); return;
    case 3116: handleGroupMoved(eid); return;
    case 2013: handleModuleAdded(eid); return;
    case 2014: handleModuleMoved(eid); return;
    case 2015: handleModuleRemoved(eid); return;
    default: return; // 2004, 2005, 2016: surface kinds that show them ask for them
    }
}

void RemoteManagerBase::handleWrappedMidiEvent(Object* events)
{
    log("RemoteManager.handleWrappedMidiEvent: %p\n", static_cast<void*>(events));
    if (currModule)
        currModule->handleWrappedMidiEvent(this, events);
}

void RemoteManagerBase::handleGroupRemoved(const EntityId&) { setCurrGroup(nullptr, 0); }

// --- subscriptions ---

void RemoteManagerBase::subscribeToSession(const EntityId& eid)
{
    if (Domain* domain = getDomain())
        for (uint32_t property : kManagerSessionProps)
            domain->subscribeToProperty(getEntityId(), eid, property);
}

void RemoteManagerBase::unsubscribeFromSession(const EntityId& eid)
{
    if (Domain* domain = getDomain())
        for (uint32_t property : kManagerSessionProps)
            domain->unsubscribeFromProperty(getEntityId(), eid, property);
}

void RemoteManagerBase::subscribeToGroup(const EntityId& eid)
{
    log("RemoteMgr.setupGroupSubscriptions groupId: %d\n", int(eid.id));
    if (Domain* domain = getDomain())
        for (uint32_t property : kManagerGroupProps)
            domain->subscribeToProperty(getEntityId(), eid, property);
}

void RemoteManagerBase::unsubscribeFromGroup(const EntityId& eid)
{
    if (Domain* domain = getDomain())
        for (uint32_t property : kManagerGroupProps)
            domain->unsubscribeFromProperty(getEntityId(), eid, property);
}

// --- session, group and module ---

void RemoteManagerBase::addSession(Session* session)
{
    log("RemoteMgr addSession: %p\n", static_cast<void*>(session));
    if (!session)
        return;
    currSession = session;
    subscribeToSession(session->getEntityId());
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        if (Group* group = session->getGroupAt(i))
            subscribeToGroup(group->getEntityId());
}

void RemoteManagerBase::removeSession(Session* session)
{
    log("RemoteMgr removeSession\n");
    if (!session)
        return;
    setCurrModule(nullptr, -1);
    setCurrGroup(nullptr, 0);
    unsubscribeFromSession(session->getEntityId());
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        if (Group* group = session->getGroupAt(i))
            unsubscribeFromGroup(group->getEntityId());
    leaveModuleRecords();
    currSession = nullptr;
}

void RemoteManagerBase::resetNavigation()
{
    log("RemoteManager::resetNavigation\n");
    setCurrGroup(nullptr, 0);
    postEvent(messageToDispatch(kRmResetNavigation, nullptr, nullptr));
}

void RemoteManagerBase::setCurrGroup(Group* group, uint32_t index)
{
    log("RemoteManager.setCurrGroup: %p idx: %d\n", static_cast<void*>(group), int(index));
    if (!currSession)
        return;
    if (currGroup && currGroup != group)
        setCurrModule(nullptr, -1); // the module selected belonged to the group left
    if (currGroup && currGroup != group)
        currGroup->setRemoteManagerActive(this, 0);
    releaseAndClear(currGroup);
    currGroupIndex = index;
    assignRetained(currGroup, group);
    if (currGroup)
        currGroup->setRemoteManagerActive(this, 1);
}

void RemoteManagerBase::setCurrModule(Module* module, int32_t)
{
    log("RemoteManager.setCurrModule, mod: %p this: %p prev: %p\n", static_cast<void*>(module),
        static_cast<void*>(this), static_cast<void*>(currModule));
    if (currModule == module)
        return;
    if (currModule)
        currModule->setRemoteManagerActive(this, 0);
    releaseAndClear(currModule);
    assignRetained(currModule, module);
    if (currModule)
        currModule->setRemoteManagerActive(this, 1);
}

void RemoteManagerBase::leaveModuleRecords()
{
    Session* session = currSession;
    for (uint32_t g = 0; session && g < session->getNumGroups(); ++g) {
        Group* group = session->getGroupAt(g);
        for (uint32_t m = 0; group && m < group->getNumModules(); ++m)
            if (Module* module = group->getModuleAt(m))
                module->setRemoteManagerActive(this, 0);
    }
}

void RemoteManagerBase::shutdown()
{
    log("RemoteManager.shutdown, curr group: %p\n", static_cast<void*>(currGroup));
    setCurrModule(nullptr, -1);
    leaveModuleRecords();
    if (currGroup) {
        currGroup->setRemoteManagerActive(this, 0);
        unsubscribeFromGroup(currGroup->getEntityId());
    }
    releaseAndClear(currGroup);
    currSession = nullptr;
    removeFromDomain();
    enabled = 0;
}

// --- shared actions ---

Module* RemoteManagerBase::masterClock() const { return currSession ? currSession->getMasterClock() : nullptr; }

void RemoteManagerBase::sendToEntity(const EntityId& target, uint32_t code)
{
    postEvent(Command::create(MM(), getEntityId(), target, code, 0));
}

void RemoteManagerBase::toggleTransport()
{
    log("RmtMgr toggleTransport\n");
    Module* clock = masterClock();
    if (!clock || clock->getParamById(kExtSyncStatus).asInt() != 0)
        return; // an external clock runs the transport
    sendToEntity(clock->getEntityId(), isTransportRunning() ? kClockStop : kClockStart);
}

void RemoteManagerBase::toggleRecord()
{
    if (Module* clock = masterClock())
        clock->setParamValue(kClockRecord, ParamValue::fromInt(clock->getParamById(kClockRecord).asInt() ? 0 : 1));
}

void RemoteManagerBase::resetClock()
{
    Module* clock = masterClock();
    if (clock && clock->getParamById(kExtSyncStatus).asInt() == 0)
        sendToEntity(clock->getEntityId(), kClockReset);
}

uint32_t RemoteManagerBase::isTransportRunning()
{
    Module* clock = masterClock();
    return clock && clock->getParamById(kClockRunState).asInt() != 0 ? 1 : 0;
}

void RemoteManagerBase::toggleRtaRecording()
{
    if (!isTransportRunning())
        toggleTransport();
    if (Domain* domain = getDomain())
        postEvent(StandardMessage::create(MM(), kToggleRtaRecording, getEntityId(), domain->getEntityId(), nullptr,
                                          nullptr));
}

void RemoteManagerBase::triggerModule()
{
    if (currModule)
        sendToEntity(currModule->getEntityId(), kModuleTrigger);
}

void RemoteManagerBase::midiPanic()
{
    log("RmtMgr MIDI panic\n");
    if (Module* clock = masterClock())
        sendToEntity(clock->getEntityId(), kClockPanic);
}

void RemoteManagerBase::exitCurrPlaylistLoop()
{
    log("RemoteManager.exitCurrPlaylistLoop, currGroup: %p\n", static_cast<void*>(currGroup));
    if (currGroup)
        currGroup->setProperty(kGroupExitPlaylistLoop, Integer::create(MM(), 1), nullptr);
}

void RemoteManagerBase::undo()
{
    log("RemoteManager.undo\n");
    if (currSession && currModule)
        if (auto* group = dynamic_cast<Group*>(currModule->getGroup()))
            group->sendUndoRedo(kUndo);
}

void RemoteManagerBase::redo()
{
    log("RemoteManager.redo\n");
    if (currSession && currModule)
        if (auto* group = dynamic_cast<Group*>(currModule->getGroup()))
            group->sendUndoRedo(kRedo);
}

float RemoteManagerBase::masterVolumeFor(float current, float value, uint32_t relative)
{
    if (!relative)
        return value * kVolumePerStep;
    if (value < 65.0f)
        return current + kRelativeStep > kMaxVolume ? kMaxVolume : current + kRelativeStep;
    return current - kRelativeStep < 0.0f ? 0.0f : current - kRelativeStep;
}

void RemoteManagerBase::handleMixerMasterVolume(float value, uint32_t relative, uint32_t property)
{
    Domain* domain = getDomain();
    if (!currSession || !domain)
        return;
    auto* current = dynamic_cast<Float*>(domain->getProperty(property, nullptr));
    if (!current)
        return;
    log("GridRemoteManager.handleMixerMasterVolume, curr: %f prop: %d\n", double(current->getValue()),
        int(property));
    const float volume = masterVolumeFor(current->getValue(), value, relative);
    log("RemoteManager.handleMixerMasterVolume, new vol: %f\n", double(volume));
    Float* boxed = Float::create(MM(), volume);
    domain->setProperty(property, boxed, nullptr);
    domain->notifyPropertyChanged(domain->getEntityId(), property, nullptr, boxed);
}

void RemoteManagerBase::handleMainVolume(float value, uint32_t relative)
{
    handleMixerMasterVolume(value, relative, kMainVolume);
}

void RemoteManagerBase::handleAltVolume(float value, uint32_t relative)
{
    handleMixerMasterVolume(value, relative, kAltVolume);
}

void RemoteManagerBase::toggleEngineProperty(uint32_t property)
{
    Domain* domain = getDomain();
    if (!domain)
        return;
    auto* current = dynamic_cast<Integer*>(domain->getProperty(property, nullptr));
    Integer* boxed = Integer::create(MM(), current && current->getValue() ? 0 : 1);
    domain->setProperty(property, boxed, nullptr);
    domain->notifyPropertyChanged(domain->getEntityId(), property, nullptr, boxed);
}

void RemoteManagerBase::toggleMainMute() { toggleEngineProperty(kMainMute); }
void RemoteManagerBase::toggleAltMute() { toggleEngineProperty(kAltMute); }
void RemoteManagerBase::toggleMainRec() { toggleEngineProperty(kMainRec); }
void RemoteManagerBase::toggleAltRec() { toggleEngineProperty(kAltRec); }

void RemoteManagerBase::setMixerMasterVolume(float value)
{
    if (Domain* domain = getDomain())
        postEvent(StandardCommand::create(MM(), getEntityId(), domain->getEntityId(), 3004,
                                          Integer::create(MM(), int32_t(kMixerMasterVolume)),
                                          Float::create(MM(), value)));
}

} // namespace ostrel_model
