// The engine domain: creation, rates and throttle, the memory-lock hand-over with the service
// step, the offline-command protocol, learn and the events every engine handles.
#include "engine/audio/Engine.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/DomainConnection.h"
#include "base/Command.h"
#include "base/Message.h"
#include "base/NotificationManager.h"
#include "base/EntityRef.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/ModelEditCommand.h"
#include "event/OfflineCommand.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/device/RemoteInterfaces.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/StandardModule.h"
#include "module/ModuleTypes.h"
#include "plat/HostTime.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Entity;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Event;
using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;
using ostrel_event::OfflineCommand;

namespace {

// Quiet down-casts: an object of another class is simply not the one looked for.
template <class T>
T* as(Object* obj)
{
    // Gives null both for a null input and for an object of another class, so callers can cast
    // first and make a single null test instead of checking the pointer beforehand.
    return dynamic_cast<T*>(obj);
}

// The two objects a standard command or message carries; both null for any other event.
struct Payloads {
    Object* first = nullptr;
    Object* second = nullptr;
};

// Reads the argument object as first and the value object as second, so handlers can treat a
// command and a message alike. The pointers are borrowed from the event: callers here neither
// retain nor release them, and use them while the event is still at hand.
Payloads payloadsOf(Event* event)
{
    if (auto* command = as<ostrel_base::StandardCommand>(event))
        return {command->getArgObject(), command->getValueObject()};
    if (auto* message = as<StandardMessage>(event))
        return {message->getArgObject(), message->getValueObject()};
    return {};
}

// The source of a command or message; 0.0.0.0 for other events.
EntityId engineSourceOf(Event* event)
{
    if (auto* command = as<ostrel_base::Command>(event))
        return command->getSource();
    if (auto* message = as<ostrel_base::Message>(event))
        return message->getSource();
    return EntityId{};
}

// Writes both ends of the route on a command or a message and leaves other events as they are.
// Source and target may be derived from the event itself, because engineSourceOf returns its id by
// value before anything here is overwritten.
void setSourceAndTarget(Event* event, const EntityId& source, const EntityId& target)
{
    if (auto* command = as<ostrel_base::Command>(event)) {
        command->setSource(source);
        command->setTarget(target);
    } else if (auto* message = as<ostrel_base::Message>(event)) {
        message->setSource(source);
        message->setTarget(target);
    }
}

} // namespace

Engine* Engine::cast(Object* o) { return as<Engine>(o); }

// Sets up the base domain before the engine's own fields and must run before the mutex is used.
// The hub id kept here is the address to which the reports and the offline work of the other
// methods are sent.
void Engine::initEngine(uint32_t domainId, const EntityId& hub)
{
    CadmoDomain::initDomain(domainId, 0);
    createObjCPool(1);
    hubEid = hub;
    // The cast truncates, so a frequency of 24,000,000 gives 24,000 ticks per millisecond, while
    // one below 1000 would give 0.
    hostTicksPerMs = uint64_t(ostrel_plat::HostTime::frequency() * 0.001);
    autoSaveElapsedMs = 0.0f;
    autoSaveIntervalMs = kAutoSaveIntervalMs;
    meterElapsedMs = 0.0f;
    meterIntervalMs = kMeterIntervalMs;
    cycleStartNs = ostrel_plat::HostTime::nowNanoseconds();
    const int status = pthread_mutex_init(&engineMutex, nullptr);
    // Remembers whether the mutex really exists; deInit destroys it only in that case.
    mutexReady = status == 0;
    log("Engine mutex init: %d ptr: %p\n", status, static_cast<void*>(&engineMutex));
}

// Runs the base handling first, then switches both inbound queues of this peer's connection to
// adopting on send. A null peer or an absent connection ends it early, with the base handling
// already done.
void Engine::onConnect(ostrel_base::Domain* peer)
{
    CadmoDomain::onConnect(peer);
    ostrel_base::DomainConnection* connection = peer ? getConnection(peer->getDomainId()) : nullptr;
    if (!connection)
        return;
    // The cast passes over a queue that is null or of another class, so one unsuitable queue does
    // not keep the other from being switched.
    for (ostrel_base::EventQueue* in : {connection->getInQueue(), connection->getBackdoorInQueue()})
        if (auto* queue = dynamic_cast<ostrel_base::AtomicQueue*>(in))
            queue->setAdoptsOnSend(true);
}

// Tears down in dependency order: the mutex, the preview player, the render context, the patchbay,
// the learn requests and finally the base domain. The player needs the patchbay to unplug itself,
// and the base comes last because the steps before it still use the domain.
void Engine::deInit()
{
    log("Engine::deInit\n");
    if (mutexReady) {
        const int status = pthread_mutex_destroy(&engineMutex);
        log("deInit Engine, destroy mutex: %d ptr: %p\n", status, static_cast<void*>(&engineMutex));
        // Clearing the flag keeps a second deInit from destroying the same mutex again.
        mutexReady = false;
    }
    // Before the patchbay goes: the player's output is still on its main bus.
    shutdownAudioPreviewModule();
    setRenderContext(nullptr);
    setMasterPatchbay(nullptr);
    // The learn fields are released directly instead of through their setters, which would pass
    // the null on to a render context if one were still set.
    ostrel_base::assignRetained(oscLearnTarget, static_cast<Object*>(nullptr));
    ostrel_base::assignRetained(midiLearnTarget, static_cast<Object*>(nullptr));
    CadmoDomain::deInit();
}

// Extends the base walk to the patchbay and the render context. Either may be unset, before setup
// or after deInit, and is then left out.
void Engine::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    CadmoDomain::traverse(visitor, arg);
    if (masterPatchbay)
        masterPatchbay->traverse(visitor, arg);
    if (renderContext)
        renderContext->traverse(visitor, arg);
}

// --- rates and throttle ---

uint32_t Engine::eventsPerCycleFor(uint32_t frames)
{
    if (frames <= 64)
        return 1;
    if (frames <= 128)
        return 3;
    if (frames <= 256)
        return 7;
    if (frames <= 512)
        return 15;
    return 10;
}

// Picks the first power of two from 64 to 4096 that holds the frames: 0 gives 64, 300 gives 512,
// and 4096 stays 4096. Larger sizes come back unrounded, so 5000 stays 5000, and callers can't
// count on a power of two.
uint32_t Engine::roundUpBufferSize(uint32_t frames)
{
    for (uint32_t step = 64; step <= 4096; step *= 2)
        if (frames <= step)
            return step;
    return frames;
}

// Works out how many control frames one audio buffer needs, then rounds up by doubling from
// kMinCtlBufferSize. With 512 frames and a rate of 16, basic is 32 and the first step not below 32
// is taken. A basic count above 4096 is returned as it is, and a rate of 0 gives 0 instead of
// dividing by it.
uint32_t Engine::ctlBufferSizeFor(uint32_t frames, uint32_t rate)
{
    if (rate == 0)
        return 0;
    const uint32_t basic = frames / rate;
    for (uint32_t step = kMinCtlBufferSize; step <= 4096; step *= 2)
        if (basic <= step)
            return step;
    return basic;
}

bool Engine::controlRateFits(uint32_t rate, uint32_t frames)
{
    // The zero test comes first because the remainder would divide by it. The middle test matters
    // for an empty buffer, where 0 % 64 is 0 and would pass without it. For 512 frames a rate of
    // 64 fits, but 96 leaves 32 frames over and does not.
    return rate != 0 && rate <= frames && frames % rate == 0;
}

// Works from audioBuffSize and not from its argument, so callers must store the new size before
// they call it; setExternalPrefs and reinitializeBuffers both do.
void Engine::throttleEventHandling(uint32_t bufferSize)
{
    (void)bufferSize; // the engine's own negotiated size decides
    log("Engine, throttle event handling for buff size: %d\n", int(audioBuffSize));
    setMaxEventsPerCycle(eventsPerCycleFor(audioBuffSize));
}

// Settles the control rate first, since the milliseconds per control sample, the control buffer
// size and the basic count are all derived from it. The throttle comes after audioBuffSize is
// stored because it reads that field.
void Engine::setExternalPrefs(uint32_t bufferSize, double sampleRate)
{
    // A control rate that leaves the buffer's last frames without a control frame (or gives
    // none at all) lets clocks drift: the fallback rate takes its place, and the user hears
    // of it once.
    if (!controlRateFits(controlRate, bufferSize)) {
        const uint32_t refused = controlRate;
        // A rate of 1 divides every buffer, so it is the last resort when the fallback does not
        // fit either. It also keeps the division below from ever having a zero divisor, even for a
        // buffer of 0 frames. The replacement overwrites the stored rate, so later calls start
        // from it.
        controlRate = controlRateFits(kFallbackControlRate, bufferSize) ? kFallbackControlRate : 1;
        logError("Engine.setExternalPrefs, control rate: %d does not divide buffer size: %d, using %d\n",
                 int(refused), int(bufferSize), int(controlRate));
        // The flag limits the user's warning to the first refusal, while the error log gets an
        // entry for each one.
        if (!controlRateWarned) {
            controlRateWarned = true;
            userWarn("The control rate %d does not fit the audio buffer of %d frames; %d is used instead.",
                     int(refused), int(bufferSize), int(controlRate));
        }
    }
    log("Engine.setExternalPrefs, audioSampRate: %f controlRate: %d audioBuffSize: %d\n", sampleRate,
        int(controlRate), int(bufferSize));
    audioSampleRate = sampleRate;
    // The time one control sample spans: a rate of 64 at 48,000 Hz gives 64 * 1000 / 48,000, about
    // 1.33 ms. A sample rate of zero or less gives 0 instead of a division by zero.
    msPerCtlSample = sampleRate > 0.0 ? controlRate * 1000.0 / sampleRate : 0.0;
    audioBuffSize = bufferSize;
    const uint32_t basic = bufferSize / controlRate;
    ctlBufferSize = ctlBufferSizeFor(bufferSize, controlRate);
    throttleEventHandling(bufferSize);
    log("Engine.setPrefs, msPerCtlSample: %f ctlBufferSize: %d (basic: %d)\n", msPerCtlSample, int(ctlBufferSize),
        int(basic));
}

// The prefs must be settled before the context is updated, because setExternalPrefs may replace
// the control rate and computes the control buffer size. The context therefore gets the values in
// force, not the ones asked for, and the hub is told last.
void Engine::updateRenderContext(uint32_t bufferSize, double sampleRate)
{
    log("Engine::updateRenderContext, sampRate: %f buffSize: %d\n", sampleRate, int(bufferSize));
    setExternalPrefs(bufferSize, sampleRate);
    if (renderContext)
        renderContext->updateRates(audioSampleRate, audioBuffSize, ctlBufferSize, controlRate);
    reportRenderContext();
}

void Engine::reportRenderContext()
{
    if (!renderContext)
        return;
    // The hub gets a clone, so that later changes to the engine's own context do not alter a
    // report already on its way.
    Object* copy = renderContext->cloneWithMemoryManager(memoryManager);
    StandardMessage* message =
        StandardMessage::create(memoryManager, kEvRenderContext, getEntityId(), hubEid, nullptr, copy);
    sendEventToTarget(message);
}

// Takes the buffer size from the render context, then resets the throttle, the patchbay and the
// preview player in that order. Without a context the stored size stands, and neither the patchbay
// nor the player is touched.
void Engine::reinitializeBuffers()
{
    log("Engine.reinitializeBuffers\n");
    if (renderContext)
        audioBuffSize = renderContext->getAudioBuffSize();
    throttleEventHandling(audioBuffSize);
    if (masterPatchbay && renderContext) {
        // The context is handed over before the buffers are rebuilt, so the patchbay already holds
        // the context its buffers are sized for.
        masterPatchbay->setEngineContext(renderContext);
        masterPatchbay->reinitializeBuffers(renderContext);
    }
    log("Engine.reinitializeBuffers, buffSize: %d cvBuffSize: %d\n", int(audioBuffSize), int(ctlBufferSize));
    if (previewModule && renderContext) {
        previewModule->reinitializeBuffers(renderContext);
        // The player's buffers have just been set up anew, so the one-time clearing in
        // renderPreview has to be able to happen again.
        previewQuiet = false;
    }
    log("Engine.reinitializeBuffers DONE\n");
}

uint32_t Engine::getFramesForType(uint32_t mediaType) const
{
    // Audio ports run at the full buffer length; any other media type gets the shorter control
    // buffer.
    return mediaType == EngineContext::kMediaAudio ? audioBuffSize : ctlBufferSize;
}

// --- the memory-lock hand-over ---
//
// Both sides announce themselves first and then look at the other (sequentially consistent),
// so at most one of them goes ahead; neither waits.

bool Engine::tryTakeMemoryLock()
{
    // The store has to precede the load below. If the two were swapped or weakly ordered, this
    // side and serviceStep could both read 0 and both go ahead.
    memoryLock.store(1, std::memory_order_seq_cst);
    if (serviceRunning.load(std::memory_order_seq_cst) != 0) {
        // Withdraws the announcement, since otherwise a failed attempt would keep blocking later
        // service steps.
        memoryLock.store(0, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void Engine::releaseMemoryLock() { memoryLock.store(0, std::memory_order_seq_cst); }

// The other half of the hand-over: it raises serviceRunning, looks at the lock, and does the work
// only if the lock is free. A skipped step is not queued; its work waits for the next call. If
// both sides announce at the same moment, both may back off, which costs a turn but never lets
// them overlap.
void Engine::serviceStep()
{
    serviceRunning.store(1, std::memory_order_seq_cst);
    if (memoryLock.load(std::memory_order_seq_cst) != 0) {
        // The flag must drop on this path too, or tryTakeMemoryLock would go on failing although
        // no service work is under way.
        serviceRunning.store(0, std::memory_order_seq_cst);
        log("Engine.service, SKIP ON MEMORY LOCK\n");
        return;
    }
    serviceWork();
    serviceRunning.store(0, std::memory_order_seq_cst);
}

void Engine::serviceWork() { CadmoDomain::serviceStep(); }

// --- setters ---

void Engine::setMasterPatchbay(Patchbay* patchbay) { ostrel_base::assignRetained(masterPatchbay, patchbay); }

void Engine::setRenderContext(RenderContext* context) { ostrel_base::assignRetained(renderContext, context); }

// Clears previewQuiet along with the swap, because that flag describes the output of the previous
// player and says nothing about the new one.
void Engine::setPreviewModule(StandardModule* module)
{
    ostrel_base::assignRetained(previewModule, module);
    previewQuiet = false;
}

// Keeps the armed request in the render context when there is one and in the engine's own field
// otherwise. handleMidiLearn chooses the place by the same test, so the two must be changed
// together. Null disarms.
void Engine::setMidiLearnTarget(Object* request)
{
    if (renderContext)
        renderContext->setMidiLearnTarget(request);
    else
        ostrel_base::assignRetained(midiLearnTarget, request);
}

// Follows the same choice of place as the MIDI request, and handleOscLearn reads it back by the
// same test.
void Engine::setOscLearnTarget(Object* request)
{
    if (renderContext)
        renderContext->setOscLearnTarget(request);
    else
        ostrel_base::assignRetained(oscLearnTarget, request);
}

// --- properties ---

float Engine::getTotalSampleMemMB() { return renderContext ? renderContext->getSampleRamLimitMB() : 0.0f; }

float Engine::getAvailableSampleMemMB() { return renderContext ? renderContext->getAvailableSampleRamMB() : 0.0f; }

// The two memory figures come back as new Float objects and read 0 while there is no render
// context. Ids not listed here fall through to the base domain.
Object* Engine::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case kPropSampleMemLimit:
        return Float::create(memoryManager, getTotalSampleMemMB());
    case kPropAvailableSampleMem:
        return Float::create(memoryManager, getAvailableSampleMemMB());
    case kPropZero6114:
        return Integer::create(memoryManager, 0);
    default:
        return CadmoDomain::getProperty(propertyId, args);
    }
}

void Engine::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    CadmoDomain::setProperty(propertyId, value, args);
}

// --- commands and notifications ---

void Engine::sendCommand(Event* command)
{
    if (!command)
        return;
    if (auto* offline = as<OfflineCommand>(command); offline && offline->testFlags(kOcLockModel)) {
        log("Engine.sendCommand, lock model for offline cmd: %p (curr lock: %d)\n", static_cast<void*>(command),
            int(getModelLock()));
        setModelLock(1);
    }
    sendEventToTarget(command);
}

// The target id serves as both source and target of the message, which is then published to
// subscribers instead of being sent to one receiver.
void Engine::notifyUi(const EntityId& target)
{
    log("Engine notifyUi ModelUpdateDone, targetEid: %d.%d.%d.%d.\n", int(target.domain), int(target.scope),
        int(target.type), int(target.id));
    StandardMessage* message = StandardMessage::create(memoryManager, kEvModelUpdateDone, target, target, nullptr, nullptr);
    publishEvent(message);
}

void Engine::notifyModelUpdateDone(const EntityId& target) { notifyUi(target); }

// Sends the events of the list in order and passes over items of another class. A null or
// different object in place of the list is ignored, so the result of an offline command can be
// passed in unchecked.
void Engine::handleUiUpdateMsgs(Object* list)
{
    log("Engine.handleUiUpdateMsgs: %p\n", static_cast<void*>(list));
    auto* messages = as<ArrayList>(list);
    if (!messages)
        return;
    for (uint32_t i = 0; i < messages->size(); ++i)
        if (auto* event = as<Event>(messages->get(i)))
            sendEventToTarget(event);
}

void Engine::toggleRtaRecording() { logError("Engine.toggleRtaRecording, subclass must implement!\n"); }

// Parameter 706 sets the auto-record length and 704 the quantize mode; other ids are logged and
// change nothing. The value is cast to unsigned, so a negative one would arrive as a very large
// number.
void Engine::updateRenderCtxRtaParam(uint32_t param, int32_t value)
{
    log("Engine.updateRenderCtxRtaParam: %d val: %d\n", int(param), int(value));
    if (!renderContext)
        return;
    if (param == 706)
        renderContext->setRtaAutoRecordLength(uint32_t(value));
    else if (param == 704)
        renderContext->setRtaQuantizeMode(uint32_t(value));
}

Entity* Engine::findEntity(const EntityId& id) { return getEntity(id); }

// The edit is addressed to the module it names: still addressed to the engine, it would come
// straight back to the engine's own handler.
void Engine::addModule(Event* command)
{
    log("Engine.addModule\n");
    auto* edit = as<ModelEditCommand>(command);
    if (!edit)
        return;
    // The lock is taken here whatever the edit's class, since sendCommand locks only for offline
    // commands that carry the lock flag.
    setModelLock(1);
    edit->setTarget(edit->getModelId());
    sendCommand(edit);
}

// Lets the context advance its recording state, then reports a change and publishes a pending
// track report. The caller's counter may be null, in which case a local one takes its place;
// without a render context the counter is left untouched.
void Engine::renderRta(uint32_t* changed)
{
    uint32_t local = 0;
    uint32_t& report = changed ? *changed : local;
    if (!renderContext)
        return;
    renderContext->updateRtaState(&report);
    if (report) {
        // A start request still pending is shown as queued, whatever the recorder's own state
        // says, because the recording has not begun yet.
        const uint32_t state = renderContext->getRtaRequest() == RenderContext::kRtaRequestStart
                                   ? RenderContext::kRtaQueued
                                   : renderContext->getRtaRecState();
        log("Engine.renderRta STATE CHANGED: %d beatCount: %d\n", int(state), int(renderContext->getRtaCount()));
        reportRtaState(state);
    }
    if (renderContext->getRtaTrackCount() >= RenderContext::kMaxRtaTracks)
        log("AuEngine MAX RTA TRACKS EXCEEDED!\n");
    if (renderContext->getRtaReportDirty()) {
        log("AuEngine RTA REPORT UPDATE NEEDED\n");
        publishRtaReportUpdate();
    }
}

// The hub hears the state as 7023 (queued), 7024 (recording) or 7025 (idle or stopped); the
// engine's subscribers get it as property 3304, with the beat count while it runs.
void Engine::reportRtaState(uint32_t state)
{
    uint32_t message = kMsgRtaIdle;
    Object* count = nullptr;
    int32_t shown = 0;
    if (state == RenderContext::kRtaQueued || state == RenderContext::kRtaRecording) {
        message = state == RenderContext::kRtaQueued ? kMsgRtaQueued : kMsgRtaRecording;
        count = Integer::create(memoryManager, renderContext->getRtaCount());
        shown = int32_t(state);
    }
    sendEventToTarget(StandardMessage::create(memoryManager, message, getEntityId(), hubEid, nullptr, nullptr));
    notifyPropertyChanged(getEntityId(), kPropRtaState, count, Integer::create(memoryManager, shown));
}

void Engine::publishRtaReportUpdate()
{
    notifyPropertyChanged(getEntityId(), kPropRtaReport, nullptr, nullptr);
    // Cleared after the notification, so one change in the report is published once and not again
    // on each following cycle.
    renderContext->setRtaReportDirty(0);
}

// Compares the track count with the flag kept in the context and notifies only on a crossing.
// Exactly kMaxRtaTracks still counts as within the limit: one more track sets the flag and sends
// 1, falling back to the limit clears it and sends 0, and further calls in between send nothing.
void Engine::checkRtaTracks()
{
    if (!renderContext)
        return;
    const uint32_t tracks = renderContext->getRtaTrackCount();
    if (renderContext->getRtaTracksExceeded() && tracks <= RenderContext::kMaxRtaTracks) {
        log("AppEngine MAX RTA TRACKS NOT EXCEEDED!\n");
        renderContext->setRtaTracksExceeded(0);
        notifyPropertyChanged(getEntityId(), kPropRtaTracksExceeded, nullptr, Integer::create(memoryManager, 0));
    } else if (!renderContext->getRtaTracksExceeded() && tracks > RenderContext::kMaxRtaTracks) {
        log("AppEngine MAX RTA TRACKS EXCEEDED!\n");
        renderContext->setRtaTracksExceeded(1);
        notifyPropertyChanged(getEntityId(), kPropRtaTracksExceeded, nullptr, Integer::create(memoryManager, 1));
    }
    if (renderContext->getRtaReportDirty())
        publishRtaReportUpdate();
}

// Handles what came in before the meters and the hook run, so they see its effects. Sending comes
// last, so that whatever the earlier steps queued can leave in the same cycle.
void Engine::idleCycle()
{
    processInboundEvents();
    meterTick(renderContext);
    cycleHook(renderContext);
    drainAutoreleasePool();
    sendAllOutbound();
}

// Sends the hub one sign-in message for each enabled remote manager, with a copy of the
// controller's name and a reference to the manager's id. A manager without a spec or a name is
// still reported, with a null name; a null list counts as empty.
void Engine::pluginReportAllRemoteManagers()
{
    ArrayList* managers = getRemoteManagers();
    const uint32_t n = managers ? managers->size() : 0;
    log("Engine.pluginReportAllRemoteManagers, num: %d\n", int(n));
    for (uint32_t i = 0; i < n; ++i) {
        auto* manager = as<RemoteManagerInterface>(managers->get(i));
        if (!manager)
            continue;
        const uint32_t enabled = manager->isEnabled();
        log("Engine.pluginReportAllRemoteManagers, ctlr: %d enabled: %d\n", int(i), int(enabled));
        if (!enabled)
            continue;
        ControllerSpecInterface* spec = manager->getControllerSpec();
        String* name = spec ? spec->getName() : nullptr;
        Object* nameCopy = name ? name->cloneWithMemoryManager(memoryManager) : nullptr;
        sendEventToTarget(StandardMessage::create(memoryManager, kEvRemoteManagerSignin, getEntityId(), hubEid,
                                                  nameCopy, EntityRef::create(memoryManager, manager->getEntityId())));
    }
}

void Engine::reflectLearnedValues()
{
    if (!renderContext)
        return;
    ArrayList* learned = renderContext->getLearnedCcList();
    if (learned && learned->size() > 0) {
        ArrayList* managers = getRemoteManagers();
        if (renderContext->getReflectLearnedCc() && managers && managers->size() > 0)
            offerLearnedValues(learned, managers);
        // Emptied even when reflection is off or there are no managers, so old values neither pile
        // up nor get offered later, when reflection is switched on.
        learned->removeAll();
    }
    ArrayList* osc = renderContext->getOscReflectionList();
    if (osc && osc->size() > 0) {
        // The list is copied before it is emptied below, so the message keeps its contents.
        Object* copy = osc->cloneWithMemoryManager(memoryManager);
        sendEventToTarget(StandardMessage::create(memoryManager, kMsgTransmitOscEvents, getEntityId(), hubEid, nullptr, copy));
        renderContext->emptyOscReflectionList();
    }
}

// Every manager that reflects values gets the whole list in order: two such managers and three
// learned values make six calls. The list itself is left alone, and reflectLearnedValues empties
// it afterwards.
void Engine::offerLearnedValues(ArrayList* learned, ArrayList* managers)
{
    for (uint32_t m = 0; m < managers->size(); ++m) {
        auto* manager = as<RemoteManagerInterface>(managers->get(m));
        if (!manager || !manager->reflectsLearnedValues())
            continue;
        for (uint32_t i = 0; i < learned->size(); ++i)
            manager->reflectLearnedValue(learned->get(i));
    }
}

// --- learn ---

void Engine::handleMidiLearn(Event* event)
{
    Object* target = renderContext ? renderContext->getMidiLearnTarget() : midiLearnTarget;
    if (!target || !event)
        return;
    if (event->getType() != kEvNoteOn && event->getType() != kEvControlChange)
        return;
    auto* request = as<ostrel_event::PropertyCommand>(target);
    auto* midi = as<ostrel_event::MidiEvent>(event);
    if (!request || !midi) {
        setMidiLearnTarget(nullptr);
        return;
    }
    auto* module = as<StandardModule>(findEntity(request->getTarget()));
    if (!module)
        return; // stays armed for a later message whose module exists
    const uint32_t paramId = request->getPropertyId();
    auto* indexObject = as<Integer>(request->getArgObject());
    // A missing or non-integer argument counts as -1. With a negative index nothing is assigned,
    // but the request is still used up.
    const int32_t index = indexObject ? indexObject->getValue() : -1;
    log("!!!AppEngine.handleMidiLearn, paramId: %d index: %d\n", int(paramId), int(index));
    if (index >= 0)
        module->learnMidiAssignForParam(midi, paramId, uint32_t(index));
    // Comes last because clearing the target gives up the reference to the request, which the
    // lines above still read.
    setMidiLearnTarget(nullptr);
}

// Works like the MIDI case, except that any OSC event will do. An unknown module leaves the
// request armed for a later event; a request of another class clears it.
void Engine::handleOscLearn(Event* event)
{
    Object* target = renderContext ? renderContext->getOscLearnTarget() : oscLearnTarget;
    auto* osc = as<ostrel_event::OscEvent>(event);
    if (!target || !osc)
        return;
    auto* request = as<ostrel_event::PropertyCommand>(target);
    if (!request) {
        setOscLearnTarget(nullptr);
        return;
    }
    auto* module = as<StandardModule>(findEntity(request->getTarget()));
    if (!module)
        return;
    const uint32_t paramId = request->getPropertyId();
    auto* indexObject = as<Integer>(request->getArgObject());
    const int32_t index = indexObject ? indexObject->getValue() : -1;
    log("AppEngine.handleOscLearn, paramId: %d index: %d\n", int(paramId), int(index));
    if (index >= 0)
        module->learnOscAssignForParam(osc, paramId, uint32_t(index));
    setOscLearnTarget(nullptr);
}

void Engine::dispatchOscEvent(Event* event)
{
    // Learning sees the event before its type is changed and before subscribers act on it.
    handleOscLearn(event);
    // It arrives under the hand-on code; modules take OSC under the event's own type.
    if (auto* osc = as<ostrel_event::OscEvent>(event))
        osc->setType(ostrel_event::OscEvent::kEventType);
    publishLocalEvent(event);
}

void Engine::publishLocalEvent(Event* event)
{
    if (!event)
        return;
    // Learning comes first, so a new assignment is already in place when the same event reaches
    // the subscribers.
    if (event->getType() == kEvNoteOn || event->getType() == kEvControlChange)
        handleMidiLearn(event);
    // MIDI and OSC events carry no source: modules subscribe to them as the engine's own.
    if (!as<ostrel_base::Message>(event) && !as<ostrel_base::Command>(event)) {
        if (ostrel_base::NotificationManager* notifications = getNotificationManager())
            notifications->notifyLocalSubscribers(event, getEntityId());
        return;
    }
    publishEvent(event);
}

// --- events ---

void Engine::handleOfflineCommand(Event* event)
{
    auto* command = as<OfflineCommand>(event);
    if (!command->isDone()) {
        log(">>>OC Engine, handle, oc: %p dom: %d\n", static_cast<void*>(command), int(domainId));
        setModelLock(1);
        auto* ref = as<EntityRef>(command->getValueObject());
        Entity* entity = ref ? findEntity(ref->getEntityId()) : nullptr;
        log("Engine, handle OFFLINE CMD, entity: %p\n", static_cast<void*>(entity));
        if (!entity) {
            // Nothing was sent out, so no done command will come back to lift the lock; it has to
            // be lifted here.
            setModelLock(0);
            const EntityId id = ref ? ref->getEntityId() : EntityId{};
            logError("Engine, handle OFFLINE CMD, NO ENTITY: %d.%d.%d%d\n", int(id.domain), int(id.scope),
                     int(id.type), int(id.id));
            return;
        }
        command->setData(entity);
        command->setTarget(hubEid);
        // Marks the command as counted before it leaves. On its return the mark tells this
        // engine's outstanding work from a done command that was never counted.
        command->setFlag(kOcWorkOut, 1);
        ++offlineWorkOut;
        sendEventToTarget(command);
        return;
    }
    // Counted before the results are handled, but acted on only at the end, so offlineWorkAllBack
    // runs after the last command's updates and routing.
    const bool ourWork = countWorkBack(command);
    log(">>>OC Engine, handle OFFLINE CMD (DONE), oc: %p dom: %d ev: %d\n", static_cast<void*>(command),
        int(domainId), int(command->getType()));
    setModelLock(0);
    if (command->testFlags(kOcUiUpdates))
        handleUiUpdateMsgs(command->getArgObject());
    offlineCommandDone(command);
    // Forwarding goes before returning: with both flags set the command goes to the entity in its
    // value object and is not sent back. If that object is not an entity reference, the command is
    // not passed on at all.
    if (command->testFlags(kOcForward)) {
        auto* ref = as<EntityRef>(command->getValueObject());
        if (ref) {
            command->setTarget(ref->getEntityId());
            sendEventToTarget(command);
        }
    } else if (command->testFlags(kOcReturnToSender)) {
        log("Engine, handle OFFLINE CMD, RTS!\n");
        // The source is copied out first, because the next line overwrites it.
        const EntityId source = command->getSource();
        command->setSource(command->getTarget());
        command->setTarget(source);
        sendEventToTarget(command);
    }
    // With two commands out, the first return leaves 1 and nothing happens; the second leaves 0
    // and reports the work as complete. The ourWork test keeps an uncounted command from
    // triggering this while the count is already 0.
    if (ourWork && offlineWorkOut == 0)
        offlineWorkAllBack();
}

bool Engine::countWorkBack(OfflineCommand* command)
{
    if (!command || !command->testFlags(kOcWorkOut))
        return false;
    // Clearing the mark means the same command can't be counted back twice if it passes through
    // here again.
    command->setFlag(kOcWorkOut, 0);
    if (offlineWorkOut > 0)
        --offlineWorkOut;
    return true;
}

// The OSC event travels as the second payload and is kept as this entity's attachment at
// the index the first payload gives.
void Engine::attachWrappedOsc(Event* event)
{
    const Payloads p = payloadsOf(event);
    auto* index = as<Integer>(p.first);
    Object* osc = p.second;
    log("Engine wrapped osc: %p\n", static_cast<void*>(osc));
    // The sign is tested before the cast, since -1 would turn into a huge unsigned value. Valid
    // indexes run from 0 to kAttachmentCapacity - 1.
    if (!index || index->getValue() < 0 || uint32_t(index->getValue()) >= kAttachmentCapacity) {
        logError("Engine wrapped osc, no attachment index\n");
        return;
    }
    setAttachment(uint32_t(index->getValue()), osc);
}

// The player's answer goes back to the asker as a change of that property, carrying the
// request's argument.
void Engine::answerPreviewProperty(Event* event, uint32_t propertyId, Object* arg)
{
    // Needs a preview module, which handlePreviewEvent has checked. A null answer sends nothing,
    // so the asker gets no reply in that case.
    Object* answer = previewModule->getProperty(propertyId, arg);
    if (!answer)
        return;
    sendEventToTarget(ostrel_event::PropertyChangedMessage::create(memoryManager, getEntityId(), engineSourceOf(event),
                                                                   propertyId, arg, answer));
}

// True means the event is dealt with and handleEvent stops there. Without a player the whole code
// range is swallowed; with one, a code in the range that has no case below returns false and goes
// on to the remaining handlers.
bool Engine::handlePreviewEvent(Event* event)
{
    const uint32_t type = event->getType();
    if (type < kEvPreviewLoad || type > kEvPreviewProp1509)
        return false;
    if (!previewModule)
        return true;
    const Payloads p = payloadsOf(event);
    switch (type) {
    case kEvPreviewLoad:
        log("Eng kPreviewAudioFileLoad\n");
        previewModule->setProperty(1501, p.second, nullptr);
        return true;
    case kEvPreviewProp1509:
        answerPreviewProperty(event, 1509, nullptr);
        return true;
    case kEvPreviewProp1506:
        answerPreviewProperty(event, 1506, p.first);
        return true;
    case kEvPreviewPlay:
        previewModule->setIntParam(kPreviewPlayParam, 1);
        return true;
    case kEvPreviewStop:
        previewModule->setIntParam(kPreviewPlayParam, 0);
        return true;
    default:
        return false;
    }
}

// Tests the engine's own event codes first, then the offline class, and leaves the rest to the
// base domain. Only the base call receives the two result pointers, so the branches above it leave
// them unwritten.
void Engine::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    if (type == kEvStartTrace) {
        log("Engine START TRACE\n");
        return;
    }
    if (type == kEvCollectTrace) {
        log("Engine COLLECT TRACE (NumTr: %d)\n", 0);
        event->setType(kEvTraceCollected);
        // The same event is reused as the reply. Its old source is read while the arguments are
        // evaluated, before the call overwrites it, so the answer goes back to the asker.
        setSourceAndTarget(event, getEntityId(), engineSourceOf(event));
        sendEventToTarget(event);
        return;
    }
    if (type == kEvWrappedOsc) {
        attachWrappedOsc(event);
        return;
    }
    if (type == kEvOsc) {
        log("AppEngine, got OSC event, this: %p notif: %p event: %p type: %d at: %lu\n", static_cast<void*>(this),
            static_cast<void*>(getNotificationManager()), static_cast<void*>(event), int(type),
            static_cast<unsigned long>(ostrel_plat::HostTime::now() / 1000));
        dispatchOscEvent(event);
        return;
    }
    if (handlePreviewEvent(event))
        return;
    if (type == kEvReportRemoteManagers) {
        log("Engine kRmReportAllRemoteManagers\n");
        pluginReportAllRemoteManagers();
        return;
    }
    if (type == kEvToggleRta) {
        toggleRtaRecording();
        return;
    }
    if (as<OfflineCommand>(event)) {
        handleOfflineCommand(event);
        return;
    }
    CadmoDomain::handleEvent(event, result1, result2);
}

// --- the audio preview player ---

void Engine::setupAudioPreviewModule()
{
    log("Engine.setupAudioPreviewModule\n");
    if (!previewModule)
        setPreviewModule(createPreviewModule());
    // Until the player's module type is registered the engine runs without a preview (events
    // 8018 to 8024 are then ignored).
    if (!previewModule) {
        log("Engine.setupAudioPreviewModule, no player module type\n");
        return;
    }
    previewModule->setIntParam(kPreviewOutputParam, 0);
    previewModule->setFloatParam(kPreviewLevelParam, kPreviewLevelDb);
    Port* out = previewModule->getPort(EngineContext::kMediaAudio, Port::kDirOutput, 0);
    Port* mixBus = masterPatchbay ? masterPatchbay->getPort(EngineContext::kMediaAudio, Port::kDirInput, kPreviewBus)
                                  : nullptr;
    if (out && mixBus)
        mixBus->addConnection(out);
    log("Engine.setupAudioPreviewModule, DONE, mod: %p previewPort: %p mixBus: %p\n", static_cast<void*>(previewModule),
        static_cast<void*>(out), static_cast<void*>(mixBus));
}

// Undoes the setup in reverse: unplug the output, announce the deletion, remove the entity, then
// drop the field's reference. That reference goes last because each step before it still uses the
// module. A second call finds no player and returns.
void Engine::shutdownAudioPreviewModule()
{
    if (!previewModule)
        return;
    log("Engine.shutdownAudioPreviewModule\n");
    Port* out = previewModule->getPort(EngineContext::kMediaAudio, Port::kDirOutput, 0);
    Port* mixBus = masterPatchbay ? masterPatchbay->getPort(EngineContext::kMediaAudio, Port::kDirInput, kPreviewBus)
                                  : nullptr;
    if (out && mixBus)
        mixBus->removeConnection(out);
    previewModule->willBeDeleted();
    removeEntity(previewModule);
    setPreviewModule(nullptr);
}

StandardModule* Engine::createPreviewModule()
{
    // A type set in previewPlayerType wins over the registry lookup. Both factory functions are
    // required, and null is returned if either is absent or produces nothing.
    const ostrel_module::ModuleType* type =
        previewPlayerType ? previewPlayerType : ostrel_module::findModuleType(kPreviewPlayerRef);
    if (!type || !type->create || !type->createModuleMeta)
        return nullptr;
    ModuleMeta* meta = type->createModuleMeta(memoryManager);
    StandardModule* module = meta ? type->create(memoryManager) : nullptr;
    if (!module)
        return nullptr;
    module->setUpAsNewModule(meta, kPreviewPlayerName);
    // The patchbay and the context are attached before preProdSetup and the production data, and
    // the preset is chosen last, once the module is fully set up.
    module->setPatchbay(masterPatchbay);
    module->setEngineContext(renderContext);
    module->preProdSetup(renderContext);
    module->initProdData();
    module->setCurrPresetInOwnPool(0, 0);
    return module;
}

void Engine::renderPreview(RenderContext* context)
{
    if (!previewModule || !context)
        return;
    // An idle player costs the check only. Its output, which the preview bus reads, is
    // cleared once when it goes quiet so that its last block does not sound on.
    // Cleared whole (from the buffer's first frame), the output is silence the main bus's sum
    // may leave out, until the player renders again.
    Port* out = previewModule->getPort(EngineContext::kMediaAudio, Port::kDirOutput, 0);
    if (previewModule->isIdle(context)) {
        if (!previewQuiet) {
            if (MediaBuffer* buffer = out ? out->getBuffer(context) : nullptr) {
                buffer->clearBuffer();
                // The silence mark is set only if the cleared buffer is the port's own and the
                // view covers it from frame 0 to its full capacity. Clearing a partial view could
                // leave old samples elsewhere in the buffer, and a sum that skipped the port would
                // then be wrong.
                if (buffer == out->getMediaBuffer() && buffer->getViewOffset() == 0 &&
                    buffer->getNumFrames() == buffer->getCapacity())
                    out->setHoldsSilence(true);
            }
            previewQuiet = true;
        }
        return;
    }
    // Withdrawn before rendering, or the main bus could leave out a block that now has sound in
    // it.
    if (out)
        out->setHoldsSilence(false);
    previewQuiet = false;
    previewModule->render(context);
    mixPreviewOutput(context, previewModule->getPort(EngineContext::kMediaAudio, Port::kDirOutput, 0), 0);
}

} // namespace ostrel_model
