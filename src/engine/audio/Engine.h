#pragma once
// Engine: the domain that renders (domain 2). It owns the render context, the master patchbay
// and the audio preview player, keeps the model locked while an offline command is on its way
// through the dispatcher, limits the inbound events it takes per cycle by the buffer size,
// recomputes its rates when the device's buffer size or sample rate changes, and serves MIDI
// and OSC learn. Only AppEngine is ever made; the hooks below are empty here.
//
// Threads: everything runs on the render thread (inside the cycle, where inbound events are
// handled), except service, which the dispatcher's thread runs. memoryLock and the
// service-running flag are atomics: a buffer rebuild and the dispatcher's service step never
// overlap, and neither side blocks (the rebuild waits for a later cycle instead).

#include "model/device/CadmoDomain.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace ostrel_base {
class Event;
class Object;
} // namespace ostrel_base

namespace ostrel_event {
class OfflineCommand;
} // namespace ostrel_event

namespace ostrel_module {
struct ModuleType;
}

namespace ostrel_model {

class Patchbay;
class Port;
class RenderContext;
class StandardModule;

class Engine : public CadmoDomain {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("eng ");
    static constexpr const char* kClassName = "Engine";

    // ===================== engine core =====================
    static constexpr uint32_t kDomainId = 2;
    static constexpr float kAutoSaveIntervalMs = 300000.0f;
    static constexpr float kMeterIntervalMs = 33.0f;
    static constexpr uint32_t kEventsBeforeThrottle = 5;
    // A control rate that leaves frames of the buffer without a control frame is refused.
    static constexpr uint32_t kFallbackControlRate = 8;
    static constexpr uint32_t kMinCtlBufferSize = 64;

    // Offline-command flags.
    static constexpr uint32_t kOcReturned = 1;
    static constexpr uint32_t kOcReturnToSender = 2;
    static constexpr uint32_t kOcForward = 4;
    static constexpr uint32_t kOcUiUpdates = 16;
    static constexpr uint32_t kOcLockModel = 32;
    // The engine's own mark on a command it handed to the hub for an entity's offline work (a
    // session's close): the entity must outlive the work, so closing every session waits.
    static constexpr uint32_t kOcWorkOut = 0x10000;

    // Properties.
    static constexpr uint32_t kPropSampleMemLimit = 6044;
    static constexpr uint32_t kPropAvailableSampleMem = 6045;
    static constexpr uint32_t kPropZero6114 = 6114;
    static constexpr uint32_t kPropCpuLoad = 6018;

    // The preview player: its module type, name, the parameters the engine sets at set-up
    // (output choice 0 and a level of -40 dB) and the master bus it plays into.
    static constexpr const char* kPreviewPlayerRef = "Ostl_AudioPlayer";
    static constexpr const char* kPreviewPlayerName = "PreviewPlayer";
    static constexpr uint32_t kPreviewOutputParam = 411;
    static constexpr uint32_t kPreviewLevelParam = 266;
    static constexpr float kPreviewLevelDb = -40.0f;
    static constexpr uint32_t kPreviewPlayParam = 150;
    static constexpr uint32_t kPreviewBus = 200;
    // Published by the engine entity: the RTA state, a changed automation report, and
    // whether more tracks record than the engine can take.
    static constexpr uint32_t kPropRtaState = 3304;
    static constexpr uint32_t kPropRtaReport = 3305;
    static constexpr uint32_t kPropRtaTracksExceeded = 3308;

    // Events.
    static constexpr uint32_t kEvWrappedOsc = 512;
    static constexpr uint32_t kEvStartTrace = 114;
    static constexpr uint32_t kEvCollectTrace = 112;
    static constexpr uint32_t kEvTraceCollected = 113;
    static constexpr uint32_t kEvOsc = 4503;
    static constexpr uint32_t kEvPreviewLoad = 8018;
    static constexpr uint32_t kEvPreviewPlay = 8019;
    static constexpr uint32_t kEvPreviewStop = 8020;
    static constexpr uint32_t kEvPreviewProp1506 = 8023;
    static constexpr uint32_t kEvPreviewProp1509 = 8024;
    static constexpr uint32_t kEvReportRemoteManagers = 7544;
    static constexpr uint32_t kEvRemoteManagerSignin = 7545;
    static constexpr uint32_t kEvToggleRta = 7017;
    static constexpr uint32_t kEvModelUpdateDone = 1036;
    static constexpr uint32_t kEvRenderContext = 8513;
    static constexpr uint32_t kEvNoteOn = 4001;
    static constexpr uint32_t kEvControlChange = 4006;
    // The RTA state as the hub hears it.
    static constexpr uint32_t kMsgRtaQueued = 7023;
    static constexpr uint32_t kMsgRtaRecording = 7024;
    static constexpr uint32_t kMsgRtaIdle = 7025;

    static Engine* cast(ostrel_base::Object* o);

    // --- Object, Entity and Domain operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    using ostrel_base::Entity::setProperty;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // Every queue into the engine adopts its events on the sender's thread: the render cycle
    // never walks an event's graph (a whole project arrives as one), only registers its
    // entities.
    void onConnect(ostrel_base::Domain* peer) override;
    // The dispatcher's thread: skipped while a rebuild holds memoryLock.
    void serviceStep() override;
    float getTotalSampleMemMB() override;
    float getAvailableSampleMemMB() override;
    void publishLocalEvent(ostrel_base::Event* event) override;
    // The interface hears it: notifyUi.
    void notifyModelUpdateDone(const ostrel_base::EntityId& target) override;

    // Domain initialisation with id and the hub; timers, host ticks, mutex.
    void initEngine(uint32_t domainId, const ostrel_base::EntityId& hub);

    // --- the virtual operations, in slot order ---
    // The preview player the engine made (setupAudioPreviewModule) unhooked from the main bus,
    // taken out of the domain and released, its voices with it; also run by deInit, so an
    // engine that ends without the shutdown sequence frees it too.
    virtual void shutdownAudioPreviewModule();
    virtual void offlineCommandDone(ostrel_base::Event* command) { (void)command; }
    // The last offline work handed out for an entity is back: what waited for it may go.
    virtual void offlineWorkAllBack() {}
    virtual void handleUiUpdateMsgs(ostrel_base::Object* list);
    virtual void toggleRtaRecording();
    virtual void updateRenderCtxRtaParam(uint32_t param, int32_t value);
    virtual ostrel_base::Entity* findEntity(const ostrel_base::EntityId& id);
    virtual void addModule(ostrel_base::Event* command);
    // The preview module's output port (the engine hands the port itself: no run-time cast).
    virtual void mixPreviewOutput(RenderContext* context, Port* port, uint32_t flag)
    {
        (void)context, (void)port, (void)flag;
    }
    virtual void* getOutputUnit() { return nullptr; }
    void renderRta(uint32_t* changed) override;
    virtual void checkRtaTracks();
    virtual void idleCycle();
    virtual void pluginReportAllRemoteManagers();
    virtual void throttleEventHandling(uint32_t bufferSize);
    virtual void setExternalPrefs(uint32_t bufferSize, double sampleRate);
    virtual uint32_t roundUpBufferSize(uint32_t frames);
    virtual void updateRenderContext(uint32_t bufferSize, double sampleRate);
    virtual void reportRenderContext();
    virtual void reinitializeBuffers();
    virtual ostrel_base::Object* getMidiBusBuffer(uint32_t busIndex) { (void)busIndex; return nullptr; }
    virtual void sessionAdded() {}
    virtual void autoSaveTick(RenderContext* context) { (void)context; }
    virtual void meterTick(RenderContext* context) { (void)context; }
    virtual void cycleHook(RenderContext* context) { (void)context; }

    // --- other operations ---
    // Posts the command to its target; an offline command with flag 32 locks the model first.
    void sendCommand(ostrel_base::Event* command);
    uint32_t isModelLocked() const { return modelLock.load(std::memory_order_acquire); }
    // Offline commands handed to the hub for an entity's work and not back yet.
    uint32_t getOfflineWorkOut() const { return offlineWorkOut; }
    void notifyUi(const ostrel_base::EntityId& target);
    void dispatchOscEvent(ostrel_base::Event* event);
    void handleMidiLearn(ostrel_base::Event* event);
    void handleOscLearn(ostrel_base::Event* event);
    void setMidiLearnTarget(ostrel_base::Object* request);
    void setOscLearnTarget(ostrel_base::Object* request);
    ostrel_base::Object* getMidiLearnTarget() const { return midiLearnTarget; }
    ostrel_base::Object* getOscLearnTarget() const { return oscLearnTarget; }
    // The learned-CC and OSC reflections, once per cycle.
    void reflectLearnedValues();
    void offerLearnedValues(ostrel_base::ArrayList* learned, ostrel_base::ArrayList* managers);
    void reportRtaState(uint32_t state);
    void attachWrappedOsc(ostrel_base::Event* event);
    StandardModule* createPreviewModule();
    void publishRtaReportUpdate();
    void setupAudioPreviewModule();
    // The module type the preview plays through; null (the default) looks the sample player
    // up among the registered types. Set before the set-up for rendering.
    void setPreviewPlayerType(const ostrel_module::ModuleType* type) { previewPlayerType = type; }
    void renderPreview(RenderContext* context);
    // The events-per-connection cap for a buffer of `frames` (the throttle's table).
    static uint32_t eventsPerCycleFor(uint32_t frames);
    // The control-buffer capacity for a buffer and control rate: frames / rate rounded up to
    // the buffer-size steps (never under 64 control frames).
    static uint32_t ctlBufferSizeFor(uint32_t frames, uint32_t controlRate);
    // Whether a control rate gives every frame of a buffer of `frames` a control frame.
    static bool controlRateFits(uint32_t controlRate, uint32_t frames);

    // --- getters and setters ---
    double getAudioSampleRate() const { return audioSampleRate; }
    uint32_t getControlRate() const { return controlRate; }
    uint32_t getAudioBuffSize() const { return audioBuffSize; }
    uint32_t getCtlBufferSize() const { return ctlBufferSize; }
    double getMsPerCtlSample() const { return msPerCtlSample; }
    uint64_t getHostTicksPerMs() const { return hostTicksPerMs; }
    uint64_t getCycleStartNs() const { return cycleStartNs; }
    const ostrel_base::EntityId& getHubEid() const { return hubEid; }
    const ostrel_base::EntityId& getUiEid() const { return uiEid; }
    void setUiEid(const ostrel_base::EntityId& id) { uiEid = id; }
    uint32_t getMemoryLock() const { return memoryLock.load(std::memory_order_acquire); }
    void setMemoryLock(uint32_t value) { memoryLock.store(value, std::memory_order_release); }
    // The rebuild's side of the hand-over: true (memoryLock set) when the service step is not
    // running; false leaves memoryLock clear and the rebuild waits for a later cycle.
    bool tryTakeMemoryLock();
    void releaseMemoryLock();
    bool isServiceRunning() const { return serviceRunning.load(std::memory_order_acquire); }
    uint32_t getModelLock() const { return modelLock.load(std::memory_order_acquire); }
    void setModelLock(uint32_t value) { modelLock.store(value, std::memory_order_release); }
    Patchbay* getMasterPatchbay() const { return masterPatchbay; }
    void setMasterPatchbay(Patchbay* patchbay);
    RenderContext* getRenderContext() const { return renderContext; }
    void setRenderContext(RenderContext* context);
    StandardModule* getPreviewModule() const { return previewModule; }
    void setPreviewModule(StandardModule* module);
    uint32_t getMidiClient() const { return midiClient; }
    void setMidiClient(uint32_t client) { midiClient = client; }
    uint32_t getFramesForType(uint32_t mediaType) const;
    float getAutoSaveElapsedMs() const { return autoSaveElapsedMs; }
    void setAutoSaveElapsedMs(float ms) { autoSaveElapsedMs = ms; }
    float getMeterElapsedMs() const { return meterElapsedMs; }
    // ===================== end of engine core =====================

protected:
    uint32_t offlineWorkOut = 0;
    Engine() = default;
    friend class ostrel_base::Object;

    // ===================== engine core =====================
    // The service step's work once the gate let it through: Domain's step.
    virtual void serviceWork();
    void handleOfflineCommand(ostrel_base::Event* event);
    // A command that went out as the engine's own work is back: the mark is cleared and the
    // count of work out goes down. Answers whether the command was such work.
    bool countWorkBack(ostrel_event::OfflineCommand* command);
    bool handlePreviewEvent(ostrel_base::Event* event);
    void answerPreviewProperty(ostrel_base::Event* event, uint32_t propertyId, ostrel_base::Object* arg);

    pthread_mutex_t engineMutex;
    bool mutexReady = false;
    uint64_t cycleStartNs = 0;
    ostrel_base::EntityId hubEid{};
    ostrel_base::EntityId uiEid{};
    double audioSampleRate = 0.0;
    uint32_t controlRate = 0;
    uint32_t audioBuffSize = 0;
    uint32_t ctlBufferSize = 0;
    double msPerCtlSample = 0.0;
    uint64_t hostTicksPerMs = 0;
    std::atomic<uint32_t> memoryLock{0};
    std::atomic<uint32_t> serviceRunning{0};
    std::atomic<uint32_t> modelLock{0};
    Patchbay* masterPatchbay = nullptr;
    RenderContext* renderContext = nullptr;
    StandardModule* previewModule = nullptr;
    // The preview's output was cleared when it went idle: nothing is rendered until it plays.
    bool previewQuiet = false;
    const ostrel_module::ModuleType* previewPlayerType = nullptr;
    float autoSaveElapsedMs = 0.0f;
    float autoSaveIntervalMs = 0.0f;
    float meterElapsedMs = 0.0f;
    float meterIntervalMs = 0.0f;
    ostrel_base::Object* oscLearnTarget = nullptr;
    uint32_t midiClient = 0;
    ostrel_base::Object* midiLearnTarget = nullptr;
    bool controlRateWarned = false; // the user hears of a refused control rate once
    // ===================== end of engine core =====================
};

} // namespace ostrel_model
