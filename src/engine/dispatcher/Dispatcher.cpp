// The dispatcher's construction and tear-down, its domain-id allocators, the references the
// start-up hands it and the broadcasts to every engine or interface domain.

#include "engine/dispatcher/Dispatcher.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/Event.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/Message.h"
#include "base/MemoryManager.h"
#include "base/Visitor.h"
#include "engine/audio/AudioUnitHelper.h"
#include "model/device/EngineContext.h"
#include "model/device/SystemUtils.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/StandardModule.h"
#include "model/session/Session.h"
// Complete here, where the dispatcher is constructed: it holds its plug-in scan by unique_ptr.
#include "plat/UserDefaults.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {
constexpr uint32_t kListCapacity = 16;
constexpr uint32_t kSmallMapBuckets = 5;
constexpr uint32_t kDeviceMapBuckets = 9;
constexpr uint32_t kReportMapBuckets = 17;
constexpr uint32_t kEngineDomainId = 2;
constexpr uint32_t kPluginRunFlag = 0x100;

// Runs `body` with `domain` as the calling thread's domain, so that what it creates from the
// domain's manager is autoreleased into the domain's own pool; the previous binding returns.
template <class F>
void dispatcherWithDomainBound(Domain* domain, F body)
{
    Domain* previous = Domain::getCurrentDomain();
    Domain::setCurrentDomain(domain);
    body();
    Domain::setCurrentDomain(previous);
}

// Composite modules make their inner modules from the catalogue's prototypes, which only the
// dispatcher holds; anywhere else there is nothing to make them from.
Module* prototypeInDispatcher(Domain* domain, String* refStr)
{
    auto* dispatcher = dynamic_cast<Dispatcher*>(domain);
    return dispatcher ? dispatcher->getProtoModule(refStr) : nullptr;
}
} // namespace

// Measured on the stacks of the render benchmarks (six modules, under 3 KiB of engine memory
// each in the first cycles), with room to spare.
size_t Dispatcher::engineBytesForModules(size_t modules)
{
    constexpr size_t kBase = 256u << 10;
    constexpr size_t kPerModule = 8u << 10;
    return kBase + modules * kPerModule;
}

Dispatcher* Dispatcher::create(MemoryManager* mm, uint32_t runFlags)
{
    // From the general heap: the dispatcher has no home manager, so `destroy` frees it there.
    Dispatcher* dispatcher = Object::construct<Dispatcher>(nullptr);
    if (!dispatcher)
        return nullptr;
    dispatcher->memoryManager = mm;
    dispatcherWithDomainBound(dispatcher, [&] {
        dispatcher->initDispatcher(runFlags);
        // What init autoreleased goes now, on the creating thread, before any other thread
        // can run the dispatcher's cycle.
        dispatcher->drainAutoreleasePool();
    });
    return dispatcher;
}

Dispatcher* Dispatcher::cast(Object* o) { return objectCast<Dispatcher>(o); }

void Dispatcher::initDispatcher(uint32_t flags)
{
    // The dispatcher's pool list lives on the general heap, as the interface's does.
    CadmoDomain::initDomain(kDomainId, Domain::kFlagHeapPool);
    runFlags = flags;
    log("Dispatcher.init, version: %d\n", int(kFileFormatVersion));
    midiSchedulingEnabled = 0;
    midiSchedulingDeviceId = 0;
    usedSampleMemMB = 0.0f;
    nextEngineId = kFirstEngineId;
    nextUiId = kFirstUiDomainId;
    createObjCPool(1);
    createFields();
    StandardModule::setProtoModuleLookup(&prototypeInDispatcher);
    readSystemInfo();
}

void Dispatcher::createFields()
{
    MemoryManager* mm = memoryManager;
    assignRetained(deliveredMetasKey, Integer::create(mm, 1));
    assignRetained(catalogueRoots, ArrayList::create(mm, kListCapacity));
    assignRetained(pendingList, ArrayList::create(mm, kListCapacity));
    assignRetained(stackImportSessions, HashMap::create(mm, kDeviceMapBuckets));
    assignRetained(audioInputs, HashMap::create(mm, kDeviceMapBuckets));
    assignRetained(audioOutputs, HashMap::create(mm, kDeviceMapBuckets));
    assignRetained(midiScratch, ArrayList::create(mm, kListCapacity));
    assignRetained(midiSources, HashMap::create(mm, kEndpointMapBuckets));
    assignRetained(midiDestinations, HashMap::create(mm, kEndpointMapBuckets));
    assignRetained(virtualInputs, HashMap::create(mm, kEndpointMapBuckets));
    assignRetained(virtualSources, HashMap::create(mm, kEndpointMapBuckets));
    assignRetained(auHelper, AudioUnitHelper::create(mm, this));
    assignRetained(pendingAuShutdowns, ArrayList::create(mm, kListCapacity));
    assignRetained(sampleMemReport, HashMap::create(mm, kReportMapBuckets));
    assignRetained(stackTemplates, HashMap::create(mm, kSmallMapBuckets));
    assignRetained(oscServers, HashMap::create(mm, kSmallMapBuckets));
    assignRetained(portKey, Integer::create(mm, 0));
    assignRetained(audioRecordings, HashMap::create(mm, kReportMapBuckets));
    assignRetained(midiRecordings, HashMap::create(mm, kReportMapBuckets));
    undoFilesEnabled = 1;
    autoSaveFilesEnabled = 1;
}

void Dispatcher::readSystemInfo()
{
    SystemUtils* utils = SystemUtils::create(memoryManager);
    if (utils)
        utils->readSystemVersion();
    // The limit is the same on every machine.
    totalSampleMemMB = kTotalSampleMemMB;
    usedSampleMemMB = 0.0f;
    log("Disp.readSystemInfo, totalSampleMemMB: %f\n", double(totalSampleMemMB));
}

void Dispatcher::readSchedulerPrefs()
{
    log("Dispatcher.readSchedulerPrefs\n");
    ostrel_plat::UserDefaults& defaults = ostrel_plat::UserDefaults::standard();
    midiSchedulingEnabled = defaults.getBool("EnableMidiScheduling", false) ? 1 : 0;
    midiSchedulingDeviceId = defaults.getInt("SchedulingDeviceId", -1);
    log("Dispatcher.readSchedulerPrefs, enable: %d devId: %d\n", int(midiSchedulingEnabled),
        int(midiSchedulingDeviceId));
}

void Dispatcher::deInit()
{
    log("Dispatcher.deInit\n");
    shutdownAllOscServers();
    releaseAndClear(protoSession);
    releaseAndClear(protoModules);
    releaseAndClear(deliveredMetasKey);
    releaseAndClear(catalogueRoots);
    for (Integer*& key : nodeKeys)
        releaseAndClear(key);
    releaseAndClear(stackImportSessions);
    releaseAndClear(parkedDeletes);
    releaseAndClear(audioRecordings);
    releaseAndClear(midiRecordings);
    releasePendingList();
    releaseAndClear(chordLibrary);
    // Only recorded (a domain keeps no count), and it may be gone already.
    appEngine = nullptr;
    releaseAuScan();
    releaseAndClear(auInfoCache);
    // Held retained here (unlike the original reference it replaced), so it is released.
    releaseAndClear(engineContext);
    releaseAndClear(audioInputs);
    releaseAndClear(audioOutputs);
    releaseAndClear(midiSources);
    releaseAndClear(midiDestinations);
    releaseAndClear(virtualInputs);
    releaseAndClear(virtualSources);
    releaseAndClear(sampleMemReport);
    releaseAndClear(midiScratch);
    releaseAndClear(stackTemplates);
    releaseAndClear(auHelper);
    releaseAndClear(masterPatchbaySpec);
    releaseAndClear(auSendQueue);
    releaseAndClear(auReceiveQueue);
    releaseAndClear(oscServers);
    releaseAndClear(portKey);
    releaseAndClear(pendingAuShutdowns);
    releaseAndClear(midiLearnCmd);
    releaseAndClear(oscLearnCmd);
    CadmoDomain::deInit();
}

void Dispatcher::releasePendingList()
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    releaseAndClear(pendingList);
}

void Dispatcher::traverse(Visitor* visitor, void* arg)
{
    CadmoDomain::traverse(visitor, arg);
    Object* fields[] = {pendingList, masterPatchbaySpec, protoSession, catalogueRoots, protoModules,
                        deliveredMetasKey, stackImportSessions, parkedDeletes, engineContext, audioInputs, audioOutputs,
                        auInstrumentMetas, auEffectMetas, auInfoCache, auHelper, stackTemplates,
                        sampleMemReport, audioRecordings, midiRecordings, chordLibrary, auSendQueue,
                        auReceiveQueue, pendingAuShutdowns, oscServers, portKey, midiScratch, midiSources,
                        midiDestinations, virtualInputs, virtualSources, midiLearnCmd, oscLearnCmd};
    for (Object* field : fields)
        visitor->visit(field, arg);
    for (Integer* key : nodeKeys)
        visitor->visit(key, arg);
}

// --- domain-id allocators ---

uint32_t Dispatcher::allocateDomainId(uint32_t& counter, uint32_t first, uint32_t end, const char* exhausted)
{
    // After an exhaustion the counter is 0, which is no id of the range: look again for a free
    // one rather than hand out 0, 1, 2 ... as domain ids.
    if (counter < first || counter >= end) {
        uint32_t d = first;
        while (d < end && getConnection(d))
            ++d;
        if (d >= end) {
            outPrintf("%s\n", exhausted);
            counter = 0;
            return 0;
        }
        counter = d;
    }
    const uint32_t result = counter;
    outPrintf("Dispatcher.nextDomainId: %d\n", int(result));
    if (++counter >= end) {
        outPrintf("Dispatcher.nextDomainId, wrap around to %d\n", int(first));
        counter = first;
    }
    for (uint32_t d = counter; d < end; ++d, ++counter) {
        if (!getConnection(d)) {
            outPrintf("Dispatcher.nextDomainId, next free: %d\n", int(d));
            return result;
        }
    }
    outPrintf("%s\n", exhausted);
    counter = 0;
    return result;
}

uint32_t Dispatcher::allocateLocked(uint32_t& counter, uint32_t first, uint32_t end, const char* exhausted,
                                    const char* lockFailed)
{
    // A caller inside this domain's own drain already holds the mutex (a second lock by the
    // same thread would never return).
    const bool alreadyHeld = mutexHeldByThisThread();
    if (!alreadyHeld && !takeMutex(false)) {
        outPrintf("%s\n", lockFailed);
        return 0;
    }
    const uint32_t id = allocateDomainId(counter, first, end, exhausted);
    if (!alreadyHeld)
        giveMutex();
    return id;
}

uint32_t Dispatcher::nextAuEngineId()
{
    return allocateLocked(nextEngineId, kFirstEngineId, kEngineIdEnd, "PANIC : OUT OF ENGINE EIDs!!!",
                          "PANIC : can't lock for next au engine id!");
}

uint32_t Dispatcher::nextUiDomainId()
{
    return allocateLocked(nextUiId, kFirstUiDomainId, kUiDomainIdEnd, "PANIC : OUT OF UI EIDs!!!",
                          "PANIC : can't lock for next ui domain id!");
}

// --- references the start-up hands over ---

void Dispatcher::setAppEngine(CadmoDomain* engine)
{
    // A domain keeps no reference count; the field only records it.
    appEngine = engine;
}

void Dispatcher::setEngineContext(EngineContext* context)
{
    log("Dispatcher.setEngineContext: %p, this: %p\n", static_cast<void*>(context), static_cast<void*>(this));
    if (!context) {
        logError("Dispatcher.setEngineContext, no context given; the held one stays\n");
        return;
    }
    assignRetained(engineContext, context);
    engineContext->setSampleRamLimitMB(totalSampleMemMB);
    engineContext->setAvailableSampleRamMB(totalSampleMemMB - usedSampleMemMB);
}

void Dispatcher::setAuHelperQueues(AtomicQueue* send, AtomicQueue* receive)
{
    assignRetained(auSendQueue, send);
    assignRetained(auReceiveQueue, receive);
}

void Dispatcher::runNSAppLoad()
{
    log(">>>Dispatcher runNSAppLoad (startupAudioUnitHelper)!!!\n");
    if (auHelper)
        auHelper->runNSAppLoad();
    log("Dispatcher runNSAppLoad DONE\n");
}

void Dispatcher::setupRemoteControllers(uint32_t mode)
{
    log("Dispatcher.setupRemoteControllers, outsByName: %p setupFlag: %d\n", static_cast<void*>(midiDestinations),
        int(remoteControllersSetUp));
    remoteControllersSetUp = 1;
    remoteControllerMode = mode;
    readControllerSpecs();
    CadmoDomain::setupRemoteControllers(mode, midiSources, midiDestinations, nullptr, nullptr);
}

// --- the pending list ---

void Dispatcher::addPendingEvent(Event* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (pendingList)
        pendingList->add(event);
}

void Dispatcher::handOverPendingEvent(Event* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (pendingList)
        pendingList->setUnretained(pendingList->size(), event);
    else
        event->release();
}

// --- broadcasts ---

void Dispatcher::sendMessageToAllEngines(Event* event)
{
    log("Dispatcher.sendMessageToAllEngines, is plug: %d\n", int(runFlags & kPluginRunFlag));
    if (!event || !getConnection(kEngineDomainId))
        return;
    log("Dispatcher.sendMessageToAllEngines, engEid: %d\n", int(kEngineDomainId));
    auto* clone = dynamic_cast<Event*>(event->clone());
    if (!clone) {
        logError("Dispatcher.sendMessageToAllEngines, the event could not be cloned, type: %d\n",
                 int(event->getType()));
        return;
    }
    if (!retarget(clone, EntityId{kEngineDomainId, 0, 1, 1}))
        return;
    postEvent(clone);
}

void Dispatcher::sendMessageToAllEngineDomains(Event* event)
{
    log("Dispatcher.sendMessageToAllEngineDomains\n");
    // Without an engine (headless start-up, tests) there is nobody to tell.
    if (!getConnection(kEngineDomainId)) {
        log("Dispatcher.sendMessageToAllEngineDomains, no engine connected: dropped\n");
        return;
    }
    if (event && retarget(event, EntityId{kEngineDomainId, 0, 1, 1}))
        postEvent(event);
}

void Dispatcher::sendMessageToAllUiDomains(Event* event)
{
    log("Dispatcher.sendMessageToAllUiDomains\n");
    if (event && retarget(event, EntityId{kInterfaceDomainId, 0, 1, 1}))
        postEvent(event);
}

bool Dispatcher::retarget(Event* event, const EntityId& target)
{
    if (auto* message = dynamic_cast<Message*>(event)) {
        message->setTarget(target);
        return true;
    }
    if (auto* command = dynamic_cast<Command*>(event)) {
        command->setTarget(target);
        return true;
    }
    logError("Dispatcher.retarget, event without a target, type: %d\n", int(event->getType()));
    return false;
}


} // namespace ostrel_model
