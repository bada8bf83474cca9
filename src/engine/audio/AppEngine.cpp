// The application's engine: creation from its own locked manager, the preferences it starts
// with, the one-time set-up for rendering and the bootstrap's engine steps.
#include "engine/audio/AppEngine.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/LogRing.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/PropertyCommand.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/StandardModule.h"
#include "model/session/Session.h"
#include "model/files/UserPrefs.h"
#include "plat/HostTime.h"
#include "plat/UserDefaults.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

namespace {

constexpr EntityId kUiEid{9, 0, 1, 1};
constexpr uint32_t kPatchbayModuleBuckets = 111;
constexpr uint32_t kPropGeneratorLib = 6031;

template <class F>
void withDomainBound(ostrel_base::Domain* domain, F body)
{
    ostrel_base::Domain* previous = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::Domain::setCurrentDomain(domain);
    body();
    ostrel_base::Domain::setCurrentDomain(previous);
}

// What the bootstrap's engine steps share between them: the ring the render thread logs
// through and the class records of the engine's domain. One engine per process.
struct EngineSetup {
    std::unique_ptr<ostrel_base::LogRing> ring;
    CadmoObjectRegistrar* classes = nullptr;
    MemoryManager* mm = nullptr;
};
EngineSetup& engineSetup()
{
    static EngineSetup setup;
    return setup;
}

} // namespace

AppEngine* AppEngine::cast(Object* o) { return dynamic_cast<AppEngine*>(o); }

MemoryManager* AppEngine::createMemoryManager() { return MemoryManager::create(kMemoryManagerBlock, true); }

AppEngine* AppEngine::create(MemoryManager* mm, const EntityId& hub, UserPrefs* prefs)
{
    // The engine object itself lives on the general heap, as every domain object does (a
    // domain is its own manager's owner, not one of its blocks); everything it makes comes
    // from `mm`.
    AppEngine* engine = Object::construct<AppEngine>(nullptr);
    if (!engine)
        return nullptr;
    engine->memoryManager = mm;
    withDomainBound(engine, [&] { engine->initAppEngine(hub, prefs); });
    return engine;
}

void AppEngine::initAppEngine(const EntityId& hub, UserPrefs* prefs)
{
    initEngine(kDomainId, hub);
    setUiEid(kUiEid);
    setMaxEventsPerCycle(kEventsBeforeThrottle);
    if (prefs)
        setUserPrefs(prefs);
    updateFromUserPrefs();
    MemoryManager* mm = memoryManager;
    ostrel_base::assignRetained(inputEndpoints, ArrayList::create(mm, kEndpointListCapacity));
    ostrel_base::assignRetained(outputEndpoints, ArrayList::create(mm, kEndpointListCapacity));
    ostrel_base::assignRetained(sessions, ArrayList::create(mm, kSessionListCapacity));
    ostrel_base::assignRetained(midiParseList, ArrayList::create(mm, kMidiParseListCapacity));
    midiInputQueue = std::make_unique<MidiInputQueue>();
    mainVolume = 100.0f;
    altVolume = 100.0f;
    lastLoadTime = ostrel_plat::HostTime::now();
}

void AppEngine::updateFromUserPrefs()
{
    UserPrefs* prefs = getUserPrefs();
    double rate = prefs ? prefs->getSampleRate() : 0.0;
    uint32_t ctl = prefs ? prefs->getControlRate() : 0;
    uint32_t frames = prefs ? prefs->getAudioBufferSize() : 0;
    // A preference file without the figures starts from the usual ones; the device decides
    // the final size and rate anyway.
    if (rate <= 0.0)
        rate = 48000.0;
    if (ctl == 0)
        ctl = kFallbackControlRate;
    if (frames == 0)
        frames = 256;
    log("AppEngine.updateFromUserPrefs, audioSampRate: %f controlRate: %d audioBuffSize: %d\n", rate, int(ctl),
        int(frames));
    audioSampleRate = rate;
    controlRate = ctl;
    msPerCtlSample = controlRate * 1000.0 / audioSampleRate;
    audioBuffSize = frames;
    ctlBufferSize = audioBuffSize / controlRate;
    if (audioBuffSize % controlRate != 0)
        logError("AppEngine.setPrefs, audio buff size: %d is not integer divisble by ctl rate: %d\n", int(audioBuffSize),
                 int(controlRate));
    throttleEventHandling(audioBuffSize);
    log("AppEngine.setPrefs, msPerCtlSample: %f ctlBufferSize: %d\n", msPerCtlSample, int(ctlBufferSize));
    // The application makes its engine before the preferences are read and hands them over
    // later: ResetOnStop is taken whenever they come, or Stop would never rewind until the
    // user changed a preference.
    if (prefs) {
        resetOnStop = prefs->getResetOnStop();
        applyResetOnStop();
    }
}

void AppEngine::deInit()
{
    stopAudio();
    // The drain stops. The input port that fills the ring is the dispatcher's to end, and it
    // has ended it by now (its thread's end comes before the engine goes).
    shutdownMidi();
    destroyOutputAU();
    ostrel_base::assignRetained(sessions, static_cast<ArrayList*>(nullptr));
    ostrel_base::assignRetained(readySessions, static_cast<ArrayList*>(nullptr));
    ostrel_base::assignRetained(heldEvents, static_cast<ArrayList*>(nullptr));
    ostrel_base::assignRetained(savingSession, static_cast<Session*>(nullptr));
    ostrel_base::assignRetained(patchbaySpec, static_cast<PatchbaySpec*>(nullptr));
    ostrel_base::assignRetained(midiInputEndpointMap, static_cast<ostrel_base::HashMap*>(nullptr));
    ostrel_base::assignRetained(midiOutputEndpointMap, static_cast<ostrel_base::HashMap*>(nullptr));
    ostrel_base::assignRetained(midiParseList, static_cast<ArrayList*>(nullptr));
    releaseEndpoints();
    ostrel_base::assignRetained(inputEndpoints, static_cast<ArrayList*>(nullptr));
    ostrel_base::assignRetained(outputEndpoints, static_cast<ArrayList*>(nullptr));
    Engine::deInit();
}

void AppEngine::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Engine::traverse(visitor, arg);
    if (sessions)
        sessions->traverse(visitor, arg);
}

void AppEngine::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (handleAppEvent(event, result1, result2))
        return;
    Engine::handleEvent(event, result1, result2);
}

void AppEngine::setupForRendering(PatchbaySpec* spec)
{
    log("AppEngine.setupForRendering\n");
    // The generator library: the hub answers with a 3001 carrying a copy.
    sendEventToTarget(
        ostrel_event::PropertyCommand::createGet(memoryManager, getEntityId(), getHubEid(), kPropGeneratorLib));
    ostrel_base::assignRetained(patchbaySpec, spec);
    ignoreAudioPrefs = ostrel_plat::UserDefaults::standard().getBool("IgnoreAudioPrefs", false) ? 1 : 0;
    log("Eng.setupForRendering, ignore prefs: %d\n", int(ignoreAudioPrefs));
    log(".. create CoreAudio output AU\n");
    createOutputAU();
    setupInput();
    log("Eng.setupForRendering, audioSampleRate: %f _msPerCtlSample: %f\n", audioSampleRate, msPerCtlSample);
    RenderContext* context = RenderContext::create(memoryManager, this);
    context->setupRates(audioSampleRate, controlRate, audioBuffSize, ctlBufferSize);
    context->readRenderPrefs(ostrel_plat::UserDefaults::standard());
    setRenderContext(context);
    Patchbay* patchbay = Patchbay::create(memoryManager, kPatchbayModuleBuckets, context, nullptr, -1);
    patchbay->setupZeroedPortsAndBuffers();
    setMasterPatchbay(patchbay);
    buildEndpoints();
    setupPatchbayDirectPorts();
    patchbay->buildMidiDirectPortMap();
    patchbay->createPortLists();
    patchbay->setMidiInputEndpointMap(midiInputEndpointMap);
    patchbay->setMidiOutputEndpointMap(midiOutputEndpointMap);
    setupMasterChannelPrefs();
    setupAudioPreviewModule();
    pluginSetupRemoteControllers();
    prepareMeterMemory();
    MidiInputQueue::prepareSysExMemory(MM());
    log("AppEngine.setupForRendering DONE\n");
}

// --- the bootstrap's engine steps ---

void AppEngine::fillBootstrapHooks(BootstrapHooks& hooks, uint32_t outputDeviceId)
{
    hooks.createEngine = []() -> CadmoDomain* {
        EngineSetup& setup = engineSetup();
        setup.mm = createMemoryManager();
        AppEngine* engine = create(setup.mm, CadmoDomain::kHubEid, nullptr);
        if (!engine) {
            setup.mm->destroy();
            setup.mm = nullptr;
            return nullptr;
        }
        withDomainBound(engine, [&] {
            setup.classes = CadmoObjectRegistrar::create(setup.mm);
            setup.classes->retain();
            setup.classes->registerAll(0);
            engine->addObjectMetas(setup.classes->getMetas());
            engine->drainAutoreleasePool();
        });
        return engine;
    };
    hooks.setupEngineMidi = [outputDeviceId](Dispatcher& dispatcher, CadmoDomain& domain) {
        auto* engine = AppEngine::cast(&domain);
        if (!engine)
            return;
        EngineSetup& setup = engineSetup();
        // The render thread logs through a ring the dispatcher's cycle prints.
        if (!setup.ring)
            setup.ring = std::make_unique<ostrel_base::LogRing>();
        engine->setLogRing(setup.ring.get());
        dispatcher.addLogRing(setup.ring.get());
        engine->setUserPrefs(dispatcher.getUserPrefs());
        withDomainBound(engine, [&] { engine->updateFromUserPrefs(); });
        engine->setOutputDeviceId(outputDeviceId ? outputDeviceId : dispatcher.getCurrentOutputDeviceId());
        engine->setInputDeviceId(dispatcher.getCurrentInputDeviceId());
        AppEngine::setupMidiFromDispatcher(dispatcher, domain);
    };
    hooks.makeEngineContext = [](Dispatcher& dispatcher, CadmoDomain& domain) -> EngineContext* {
        auto* engine = AppEngine::cast(&domain);
        if (!engine)
            return nullptr;
        withDomainBound(engine, [&] {
            // With the current devices' names: the direct ports to the device's channels are
            // found by them, and without them the main mix reaches no output.
            engine->setupForRendering(dispatcher.copyMasterPatchbaySpecWithDevices(engine->getMemoryManager()));
            RenderContext* own = engine->getRenderContext();
            if (own) {
                own->setSampleRamLimitMB(dispatcher.getTotalSampleMemMB());
                own->setAvailableSampleRamMB(dispatcher.getTotalSampleMemMB());
            }
            engine->drainAutoreleasePool();
        });
        RenderContext* own = engine->getRenderContext();
        return own ? dynamic_cast<EngineContext*>(own->cloneWithMemoryManager(dispatcher.getMemoryManager())) : nullptr;
    };
    hooks.startAudio = [](Dispatcher&, CadmoDomain& domain) {
        if (auto* engine = AppEngine::cast(&domain))
            engine->startAudio();
    };
    hooks.stopAudio = [](Dispatcher& dispatcher, CadmoDomain& domain) {
        auto* engine = AppEngine::cast(&domain);
        if (!engine)
            return;
        // The dispatcher's thread is stopped after this and drains the ring one last time.
        (void)dispatcher;
        engine->stopAudio();
    };
    hooks.shutdownEngineMidi = [](Dispatcher&, CadmoDomain& domain) {
        // The dispatcher's thread has ended and with it the engine's input port: the engine
        // only stops its drain.
        if (auto* engine = AppEngine::cast(&domain))
            withDomainBound(engine, [&] { engine->shutdownMidi(); });
    };
    hooks.destroyEngine = [](CadmoDomain* domain) {
        EngineSetup& setup = engineSetup();
        auto* engine = AppEngine::cast(domain);
        if (engine) {
            ostrel_base::Domain::setCurrentDomain(engine);
            engine->shutdownAudioPreviewModule();
            // A booted application stops its audio before the engine hears 8502, so the
            // sessions may still be open here. They are closed as 8502 would close them: each
            // module ends its port connections, which hold the two connected ports (and their
            // buffers) alive across modules; released without it, a connected pair never ends.
            engine->closeAllSessions();
            engine->destroyOutputAU();
            engine->setLogRing(nullptr);
            engine->drainAutoreleasePool();
            if (setup.classes) {
                setup.classes->release();
                setup.classes = nullptr;
            }
            engine->destroy();
            ostrel_base::Domain::setCurrentDomain(nullptr);
        }
        // The ring stays: the dispatcher, ended after the engine, still holds it (a later
        // engine of the same process reuses it).
    };
    hooks.destroyEngineMemory = [] {
        EngineSetup& setup = engineSetup();
        if (setup.mm) {
            setup.mm->destroy();
            setup.mm = nullptr;
        }
    };
}

} // namespace ostrel_model
