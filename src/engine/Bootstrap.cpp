#include "engine/Bootstrap.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AudioUnitHelper.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/EngineContext.h"
#include "model/framework/PatchbaySpec.h"
#include "model/files/UserPrefs.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A new manager, made while no domain is bound to this thread: a new manager is autoreleased
// into the bound domain's pool, and what a new domain makes at init comes from the bound
// domain's manager. The thread is left unbound.
MemoryManager* newManager(uint32_t maxBlock, bool locked)
{
    Domain::setCurrentDomain(nullptr);
    return MemoryManager::create(maxBlock, locked);
}

// The interface's and the dispatcher's managers: their threads are not the render cycle, so a
// dry pool makes its chunk there and then, and the top-up need not stock ahead of their bursts
// (the catalogue read at start-up alone would leave tens of megabytes stocked for nothing).
MemoryManager* newHeapManager(uint32_t maxBlock)
{
    MemoryManager* mm = newManager(maxBlock, false);
    if (mm)
        mm->setStocksAheadOfDemand(false);
    return mm;
}

// The version word of a set-up the dispatcher makes itself.

// The "LogLevel" preference: 1 info and above, 0 only panics, anything else from plain up.
uint32_t domainLogLevel(int32_t setting)
{
    if (setting == 1)
        return kLogInfo;
    if (setting == 0)
        return kLogPanic;
    return kLogPlain;
}

// The class records of every registered row, from the domain's own manager, handed to it.
CadmoObjectRegistrar* registerClasses(Domain* domain)
{
    CadmoObjectRegistrar* registrar = CadmoObjectRegistrar::create(domain->getMemoryManager());
    registrar->retain();
    registrar->registerAll(0);
    domain->addObjectMetas(registrar->getMetas());
    return registrar;
}

} // namespace

Bootstrap::Bootstrap(BootstrapHooks hooks_, BootstrapOptions options_)
    : hooks(std::move(hooks_)), options(options_)
{
}

Bootstrap::~Bootstrap()
{
    shutdown();
    if (unboundLevelSet)
        setUnboundLogLevel(savedUnboundLevel);
}

void Bootstrap::note(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (dispatcher) {
        dispatcher->logAtV(level, fmt, args);
    } else if (unboundLogLevel() <= level) {
        domainLog(0, level, fmt, args);
    }
    va_end(args);
}

void Bootstrap::skipped(const char* step)
{
    note(kLogPlain, "Bootstrap: step \"%s\" is not built yet; skipped\n", step);
}

void Bootstrap::applyLogLevel(uint32_t level)
{
    if (!unboundLevelSet) {
        savedUnboundLevel = unboundLogLevel();
        unboundLevelSet = true;
    }
    setUnboundLogLevel(level);
    for (Domain* domain : {static_cast<Domain*>(uiDomain), static_cast<Domain*>(dispatcher),
                           static_cast<Domain*>(engine)})
        if (domain)
            domain->setLogLevel(level);
}

bool Bootstrap::start()
{
    if (dispatcher) {
        note(kLogError, "Bootstrap.start, already started\n");
        return false;
    }
    // The start-up's routine lines follow the preference's default until the preference is
    // read: a clean start prints only what a user needs to see.
    applyLogLevel(domainLevel);
    installAllLayers();
    if (!uiDomain)
        createInterface();
    tell("Reading Modules...");
    createDispatcher(); // 1
    if (!dispatcher) {
        note(kLogError, "Bootstrap.start, the dispatcher could not be made\n");
        return false;
    }
    readPreferencesAndClasses(); // 2
    readDevicesAndCatalogue();   // 3 to 5
    startMidiAndHelper();        // 6 to 9
    copyDevicesToInterface();    // 10
    createEngineDomain();        // 11, 12
    setupMasterPatchbaySpec();   // 13
    Domain::setCurrentDomain(dispatcher);
    if (hooks.setupStackTemplates) // 14
        hooks.setupStackTemplates(*dispatcher);
    else
        dispatcher->setupStackTemplates();
    setupEngineContext(); // 14
    postEngineState();    // 15
    // Everything the start-up autoreleased goes before the dispatcher's thread owns it.
    drainOnThisThread();
    threadStarted = StartDispatcherThread(dispatcher) == 0; // 16
    if (!threadStarted)
        return false;
    if (engine && hooks.startAudio) {
        hooks.startAudio(*dispatcher, *engine);
        audioStarted = true;
    } else {
        skipped("startAudio");
    }
    return true;
}

void Bootstrap::tell(const char* text)
{
    if (hooks.status)
        hooks.status(text);
}

bool Bootstrap::createInterfaceDomain()
{
    if (!uiDomain) {
        installAllLayers();
        createInterface();
    }
    return uiDomain != nullptr;
}

void Bootstrap::createInterface()
{
    interfaceMM = newHeapManager(kInterfaceBlock);
    uiDomain = CadmoDomain::create(interfaceMM, kInterfaceDomainId, Domain::kFlagHeapPool);
    // No interface is built yet: what the dispatcher and the engine send to it (new modules,
    // property changes) finds no handler, which is routine here, not an error.
    if (uiDomain) {
        uiDomain->setLogLevel(domainLevel);
        uiDomain->setQuietUnhandledEvents(true);
    }
    Domain::setCurrentDomain(uiDomain);
}

void Bootstrap::createDispatcher()
{
    dispatcherMM = newHeapManager(Dispatcher::kMemoryManagerBlock);
    dispatcher = Dispatcher::create(dispatcherMM, Dispatcher::kAppRunMode);
    if (dispatcher)
        dispatcher->setLogLevel(domainLevel);
}

void Bootstrap::readPreferencesAndClasses()
{
    Domain::setCurrentDomain(dispatcher);
    UserPrefs* prefs = UserPrefs::create(dispatcherMM);
    prefs->readPrefs();
    // One preference for the whole application: every domain logs at the dispatcher's level,
    // so that routine lines stay out of the default output.
    domainLevel = options.logLevel >= 0 ? uint32_t(options.logLevel) : domainLogLevel(prefs->getLogLevelSetting());
    applyLogLevel(domainLevel);
    dispatcher->setUserPrefs(prefs);
    dispatcherClasses = registerClasses(dispatcher);
    Domain::setCurrentDomain(uiDomain);
    interfaceClasses = registerClasses(uiDomain);
}

void Bootstrap::readDevicesAndCatalogue()
{
    Domain::setCurrentDomain(dispatcher);
    if (hooks.readAudioDevices) {
        hooks.readAudioDevices(*dispatcher);
    } else {
        // The installed device lister's devices (none without a lister).
        dispatcher->ReadAudioDevices();
        dispatcher->setAudioIODeviceIds();
    }
    dispatcher->log("Reading Audio Units...\n");
    tell("Reading Audio Units...");
    if (hooks.readAuInfoCache)
        hooks.readAuInfoCache(*dispatcher);
    else
        dispatcher->readAuInfoCache();
    if (hooks.readLibrary)
        hooks.readLibrary(*dispatcher);
    else
        dispatcher->readLibrary();
}

void Bootstrap::startMidiAndHelper()
{
    Domain::setCurrentDomain(dispatcher);
    if (options.skipMidi)
        note(kLogInfo, "Bootstrap: MIDI is skipped by option\n");
    else
        dispatcher->setupMidi();
    dispatcher->runNSAppLoad();
    AtomicQueue* requests = dispatcher->getAuHelperSendQueue();
    AtomicQueue* replies = dispatcher->getAuHelperReceiveQueue();
    auHelperMain = hooks.makeAuHelperMain ? hooks.makeAuHelperMain(requests, replies)
                                          : std::make_unique<AuHelperMain>(requests, replies);
    Domain::setCurrentDomain(uiDomain);
    uiDomain->connectAsPrimaryToDomain(dispatcher, 0, 0);
    Domain::setCurrentDomain(dispatcher);
    dispatcher->runNSAppLoad();
}

void Bootstrap::copyDevicesToInterface()
{
    Domain::setCurrentDomain(uiDomain);
    auto cloneMap = [&](HashMap* map) -> HashMap* {
        if (!map)
            return nullptr;
        auto* copy = dynamic_cast<HashMap*>(map->cloneWithMemoryManager(interfaceMM));
        if (copy)
            copy->retain();
        return copy;
    };
    uiAudioInputs = cloneMap(dispatcher->getAudioInputs());
    uiAudioOutputs = cloneMap(dispatcher->getAudioOutputs());
    uiCurrentInputDevice = dispatcher->getCurrentInputDeviceId();
    uiCurrentOutputDevice = dispatcher->getCurrentOutputDeviceId();
}

void Bootstrap::createEngineDomain()
{
    tell("Starting Render Engine...");
    if (!hooks.createEngine) {
        skipped("createEngine");
        return;
    }
    // The engine makes its domain with no other domain bound (see newManager).
    Domain::setCurrentDomain(nullptr);
    engine = hooks.createEngine();
    if (!engine) {
        note(kLogError, "Bootstrap: the engine could not be made; running without it\n");
        return;
    }
    engine->setLogLevel(domainLevel);
    Domain::setCurrentDomain(dispatcher);
    dispatcher->setAppEngine(engine);
    dispatcher->setOpensWaitForSaves(true);
    dispatcher->connectAsPrimaryToDomain(engine, 1, 1);
    Domain::setCurrentDomain(uiDomain);
    uiDomain->connectAsPrimaryToDomain(engine, 0, 0);
    uiDomain->setHubWaitsForPeers(true);
    Domain::setCurrentDomain(dispatcher);
    if (hooks.setupEngineMidi)
        hooks.setupEngineMidi(*dispatcher, *engine);
    else
        skipped("setupEngineMidi");
}

void Bootstrap::setupMasterPatchbaySpec()
{
    Domain::setCurrentDomain(dispatcher);
    PatchbaySpec* spec = nullptr;
    if (hooks.getMasterPatchbaySpec)
        spec = hooks.getMasterPatchbaySpec(*dispatcher);
    else
        spec = dispatcher->getMasterPatchbaySpec();
    if (!spec)
        return;
    dispatcher->setMasterPatchbaySpec(spec);
    // The interface keeps a copy of its own, with the devices' names as a 6004 answers it (the
    // engine's copy comes with the engine).
    Domain::setCurrentDomain(uiDomain);
    uiPatchbaySpec = dispatcher->copyMasterPatchbaySpecWithDevices(interfaceMM);
    if (uiPatchbaySpec)
        uiPatchbaySpec->retain();
}

void Bootstrap::setupEngineContext()
{
    if (!engine || !hooks.makeEngineContext) {
        skipped("makeEngineContext");
        return;
    }
    Domain::setCurrentDomain(dispatcher);
    EngineContext* context = hooks.makeEngineContext(*dispatcher, *engine);
    if (context) {
        context->setSampleRamLimitMB(dispatcher->getTotalSampleMemMB());
        context->setAvailableSampleRamMB(dispatcher->getTotalSampleMemMB());
    }
    dispatcher->setEngineContext(context);
}

void Bootstrap::postEngineState()
{
    if (!engine) {
        note(kLogPlain, "Bootstrap: no engine, so no engine state to report\n");
        return;
    }
    // Made in the engine's domain, as the engine would send it; the pending list's reference
    // is the only one once the engine's pool is drained below.
    Domain::setCurrentDomain(engine);
    MemoryManager* mm = engine->getMemoryManager();
    StandardCommand* report = StandardCommand::create(mm, EntityId{kEngineDomainId, 0, 1, 1}, CadmoDomain::kHubEid,
                                                      kReportDomainState, nullptr,
                                                      Integer::create(mm, kEngineStateRunning));
    dispatcher->addPendingEvent(report);
}

void Bootstrap::drainOnThisThread()
{
    for (Domain* domain : {static_cast<Domain*>(engine), static_cast<Domain*>(dispatcher),
                           static_cast<Domain*>(uiDomain)}) {
        if (!domain)
            continue;
        Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
    }
    Domain::setCurrentDomain(uiDomain);
}

void Bootstrap::pumpMain()
{
    pumpDeliver();
    pumpPush();
}

void Bootstrap::pumpDeliver()
{
    if (auHelperMain)
        auHelperMain->handleDomainEvents();
    if (!uiDomain)
        return;
    Domain::setCurrentDomain(uiDomain);
    uiDomain->processInboundEvents();
}

void Bootstrap::pumpPush()
{
    if (!uiDomain)
        return;
    Domain::setCurrentDomain(uiDomain);
    uiDomain->drainAutoreleasePool();
    uiDomain->sendAllOutbound();
    uiDomain->sendAllBackdoor();
}

void Bootstrap::openNewProject(const char* name)
{
    if (!uiDomain || !dispatcher)
        return;
    Domain::setCurrentDomain(uiDomain);
    ostrel_base::MemoryManager* mm = uiDomain->MM();
    auto* request = ostrel_event::ModelEditCommand::create1001(
        mm, uiDomain->getEntityId(), dispatcher->getEntityId(), ostrel_base::String::create(mm, name), 0);
    uiDomain->sendEventToTarget(request);
    uiDomain->drainAutoreleasePool();
    uiDomain->sendAllOutbound();
}

void Bootstrap::shutdown()
{
    if (!dispatcher && !uiDomain)
        return;
    stopThreads();
    drainOnThisThread();
    disconnectDomains();
    drainOnThisThread();
    destroyDomains();
    threadsStopped = false;
}

void Bootstrap::stopThreads()
{
    if (threadsStopped || (!dispatcher && !uiDomain))
        return;
    threadsStopped = true;
    if (audioStarted && engine && hooks.stopAudio)
        hooks.stopAudio(*dispatcher, *engine);
    audioStarted = false;
    // The dispatcher's thread is the one caller of the MIDI back-end's set-up functions: it is
    // stopped and joined (its end shuts MIDI down, the engine's input port included) before
    // anything here touches MIDI.
    if (threadStarted) {
        stopDispatcherThread();
        joinDispatcherThread();
        threadStarted = false;
    } else if (dispatcher) {
        // The thread never ran: its end-of-thread steps run here.
        Domain::setCurrentDomain(dispatcher);
        dispatcher->shutdownOnThreadEnd();
    }
    if (engine && dispatcher && hooks.shutdownEngineMidi)
        hooks.shutdownEngineMidi(*dispatcher, *engine);
    auHelperMain.reset();
    Domain::setCurrentDomain(uiDomain);
}

void Bootstrap::disconnectDomains()
{
    if (engine) {
        Domain::setCurrentDomain(uiDomain);
        uiDomain->disconnectAsPrimaryToDomain(engine);
        Domain::setCurrentDomain(dispatcher);
        dispatcher->disconnectAsPrimaryToDomain(engine);
    }
    if (dispatcher && uiDomain) {
        Domain::setCurrentDomain(uiDomain);
        uiDomain->disconnectAsPrimaryToDomain(dispatcher);
    }
}

void Bootstrap::destroyDomains()
{
    // Every domain ends before any memory manager: what one domain still holds of another's
    // memory is then released into a manager that is still there.
    if (engine) {
        if (hooks.destroyEngine)
            hooks.destroyEngine(engine);
        else
            note(kLogWarning, "Bootstrap: no destroyEngine hook; the engine domain is left as it is\n");
        engine = nullptr;
    }
    if (dispatcher) {
        Domain::setCurrentDomain(dispatcher);
        releaseAndClear(dispatcherClasses);
        dispatcher->destroy();
        dispatcher = nullptr;
        Domain::setCurrentDomain(nullptr);
    }
    if (uiDomain) {
        Domain::setCurrentDomain(uiDomain);
        releaseAndClear(uiAudioInputs);
        releaseAndClear(uiAudioOutputs);
        releaseAndClear(uiPatchbaySpec);
        releaseAndClear(interfaceClasses);
        uiDomain->drainAutoreleasePool();
        uiDomain->destroy();
        uiDomain = nullptr;
        Domain::setCurrentDomain(nullptr);
    }
    if (hooks.destroyEngineMemory)
        hooks.destroyEngineMemory();
    for (ostrel_base::MemoryManager** mm : {&dispatcherMM, &interfaceMM})
        if (*mm) {
            (*mm)->destroy();
            *mm = nullptr;
        }
}

} // namespace ostrel_model
