#pragma once
// The application's start-up, encoded once for `main` and the tests: the sixteen steps that
// bring up the dispatcher, the interface domain (9, the calling thread) and the engine, then
// start the dispatcher thread; and the shut-down that ends them in reverse.
//
// The subsystems that are not built yet come in as hooks: an unset hook is skipped with one
// log line naming the step. Tests fill the hooks with small stand-ins (an engine domain of id 2,
// an echo AU helper) and skip MIDI.
//
// Threads: start, pumpMain and shutdown run on one thread, the interface's (main thread).

#include "base/Object.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel_base {
class ArrayList;
class AtomicQueue;
class HashMap;
class MemoryManager;
} // namespace ostrel_base

namespace ostrel_model {

class AuHelperMain;
class CadmoDomain;
class CadmoObjectRegistrar;
class Dispatcher;
class EngineContext;
class PatchbaySpec;

struct BootstrapHooks {
    // The start-up tells what it is about to do ("Reading Modules...", "Reading Audio Units...",
    // "Starting Render Engine..."), for a splash window to show.
    std::function<void(const char* text)> status;
    // Step 3: the audio device lists and the current device ids (default: the dispatcher's own
    // ReadAudioDevices and setAudioIODeviceIds, from the installed device lister).
    std::function<void(Dispatcher&)> readAudioDevices;
    // Step 4: the plug-in info cache and scan (default: the dispatcher's own readAuInfoCache).
    std::function<void(Dispatcher&)> readAuInfoCache;
    // Step 5: the module catalogue (default: the dispatcher's own readLibrary).
    std::function<void(Dispatcher&)> readLibrary;
    // Step 11: the engine domain (id 2) from its own memory manager; the bootstrap connects it.
    // Called with no domain bound to the thread, so that what the new domain makes at init
    // comes from its own manager.
    std::function<CadmoDomain*()> createEngine;
    // Step 12: the engine takes clones of the MIDI source and destination maps; the dispatcher
    // opens the engine's input port on its client.
    std::function<void(Dispatcher&, CadmoDomain& engine)> setupEngineMidi;
    // Shut-down, after the dispatcher's thread has ended (and with it the MIDI client and the
    // engine's input port): the engine's own MIDI shut-down.
    std::function<void(Dispatcher&, CadmoDomain& engine)> shutdownEngineMidi;
    // Step 13: the master patchbay set-up (default: the dispatcher's getMasterPatchbaySpec: the
    // set-up file brought up to date, else the default set-up), from the dispatcher's manager.
    std::function<PatchbaySpec*(Dispatcher&)> getMasterPatchbaySpec;
    // Step 14: the stack templates (default: the dispatcher's own setupStackTemplates).
    std::function<void(Dispatcher&)> setupStackTemplates;
    // Step 14: a copy, from the dispatcher's manager, of the engine's render context (the
    // engine's own context gets the sample-memory figures first).
    std::function<EngineContext*(Dispatcher&, CadmoDomain& engine)> makeEngineContext;
    // Step 16: the audio output starts; stopAudio ends it first thing at shut-down.
    std::function<void(Dispatcher&, CadmoDomain& engine)> startAudio;
    std::function<void(Dispatcher&, CadmoDomain& engine)> stopAudio;
    // Shut-down: ends the engine domain (after it was disconnected), and, once every domain has
    // ended, its memory manager. Objects cross domains and are released by whichever domain
    // holds them last, so no manager goes while a domain that may release into it remains.
    std::function<void(CadmoDomain* engine)> destroyEngine;
    std::function<void()> destroyEngineMemory;
    // Step 7: the main-thread side of the AU helper (default: AuHelperMain).
    std::function<std::unique_ptr<AuHelperMain>(ostrel_base::AtomicQueue* requests,
                                                ostrel_base::AtomicQueue* replies)>
        makeAuHelperMain;
};

struct BootstrapOptions {
    // Step 6 is skipped (tests without a MIDI back-end).
    bool skipMidi = false;
    // The log level of every domain; negative: from the "LogLevel" preference. An interface
    // that decided the level itself (a key held at start) gives it here.
    int32_t logLevel = -1;
};

class Bootstrap {
public:
    static constexpr uint32_t kInterfaceDomainId = 9;
    static constexpr uint32_t kEngineDomainId = 2;
    static constexpr uint32_t kInterfaceBlock = 1u << 20;
    static constexpr uint32_t kReportDomainState = 8505;
    static constexpr int32_t kEngineStateRunning = 3;

    explicit Bootstrap(BootstrapHooks hooks = {}, BootstrapOptions options = {});
    // Shuts down what start made, when shutdown was not called.
    ~Bootstrap();
    Bootstrap(const Bootstrap&) = delete;
    Bootstrap& operator=(const Bootstrap&) = delete;

    // Steps 1 to 16; false (with a log line) when a step that everything needs failed, after
    // which shutdown still tears down what was made.
    bool start();
    // The interface domain alone, before start (which then keeps it): an interface that must
    // exist before the other domains makes it here. False when it could not be made.
    bool createInterfaceDomain();
    // One tick of the main thread: the AU helper's side, then one cycle of the interface
    // domain (inbound events, pool, outbound).
    void pumpMain();
    // pumpMain in its two halves, for an interface that has its own work between them: the AU
    // helper's side and the delivery of the inbound events; then the pool and the outbound push.
    void pumpDeliver();
    void pumpPush();
    // The interface's request for a new project named `name` (1001 to the dispatcher), as the
    // interface sends it at start-up.
    void openNewProject(const char* name);
    // Stops audio, stops and joins the dispatcher thread, then ends the domains in reverse.
    void shutdown();
    // The first half of shutdown alone: audio stopped, the dispatcher's thread joined, the
    // engine's MIDI and the AU helper ended. The domains stay until shutdown, for an interface
    // whose controllers still hold objects of theirs.
    void stopThreads();

    Dispatcher* getDispatcher() const { return dispatcher; }
    CadmoDomain* getInterface() const { return uiDomain; }
    CadmoDomain* getEngine() const { return engine; }
    AuHelperMain* getAuHelperMain() const { return auHelperMain.get(); }
    ostrel_base::HashMap* getInterfaceAudioInputs() const { return uiAudioInputs; }
    ostrel_base::HashMap* getInterfaceAudioOutputs() const { return uiAudioOutputs; }
    PatchbaySpec* getInterfacePatchbaySpec() const { return uiPatchbaySpec; }
    uint32_t getInterfaceCurrentInputDevice() const { return uiCurrentInputDevice; }
    uint32_t getInterfaceCurrentOutputDevice() const { return uiCurrentOutputDevice; }
    bool isRunning() const { return threadStarted; }

private:
    void skipped(const char* step);
    void tell(const char* text);
    // A line of the start-up's own: through the dispatcher's log once it exists, else as a
    // line of no domain.
    void note(uint32_t level, const char* fmt, ...) OSTREL_PRINTF(3, 4);
    // Every domain the start-up made, and the lines of no domain, at `level`.
    void applyLogLevel(uint32_t level);
    void createInterface();
    void createDispatcher();
    void readPreferencesAndClasses();
    void readDevicesAndCatalogue();
    void startMidiAndHelper();
    void copyDevicesToInterface();
    void createEngineDomain();
    void setupMasterPatchbaySpec();
    void setupEngineContext();
    void postEngineState();
    void drainOnThisThread();
    void disconnectDomains();
    void destroyDomains();

    BootstrapHooks hooks;
    BootstrapOptions options;
    ostrel_base::MemoryManager* dispatcherMM = nullptr;
    ostrel_base::MemoryManager* interfaceMM = nullptr;
    Dispatcher* dispatcher = nullptr;
    CadmoDomain* uiDomain = nullptr;
    CadmoDomain* engine = nullptr;
    // The level the "LogLevel" preference gives every domain the start-up makes.
    uint32_t domainLevel = 3; // info and above, as the preference gives by default
    // The level of lines of no domain before start, given back at shut-down.
    uint32_t savedUnboundLevel = 0;
    bool unboundLevelSet = false;
    CadmoObjectRegistrar* dispatcherClasses = nullptr;
    CadmoObjectRegistrar* interfaceClasses = nullptr;
    ostrel_base::HashMap* uiAudioInputs = nullptr;
    ostrel_base::HashMap* uiAudioOutputs = nullptr;
    uint32_t uiCurrentInputDevice = 0;
    uint32_t uiCurrentOutputDevice = 0;
    PatchbaySpec* uiPatchbaySpec = nullptr;
    std::unique_ptr<AuHelperMain> auHelperMain;
    bool threadStarted = false;
    bool audioStarted = false;
    bool threadsStopped = false;
};

} // namespace ostrel_model
