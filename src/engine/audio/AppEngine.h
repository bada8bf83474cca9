#pragma once
// AppEngine: the application's one engine. It drives an audio device through an AudioIOUnit
// (JACK, an ALSA PCM or the null device), runs the render cycle as that unit's callback, takes
// MIDI input through its ring, owns the sessions while they play, and keeps the master channel.
//
// Threads: created and set up on the application's main thread before audio starts; from then
// on the render thread (the unit's callback) is the only one that touches it, except the
// service step (dispatcher thread) and the device-gone handler, which only raises a flag.

#include "engine/audio/AudioInputRing.h"
#include "engine/audio/Engine.h"
#include "model/device/AudioBufferList.h"
#include "model/device/MidiInputQueue.h"
#include "plat/audio/AudioIOUnit.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel_base {
class ArrayList;
class Event;
class HashMap;
class MemoryManager;
class String;
} // namespace ostrel_base

namespace ostrel_plat {
class MidiClient;
class MidiInputReceiver;
} // namespace ostrel_plat

namespace ostrel_model {

class AudioDirectPort;
struct BootstrapHooks;
class PatchbaySpec;
class Port;
class Session;
class UserPrefs;
struct AudioTimeStamp;

class AppEngine : public Engine {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aeng");
    static constexpr const char* kClassName = "AppEngine";

    // ===================== engine core =====================
    static constexpr size_t kMemoryManagerBlock = 1u << 20; // 1 MiB, locked
    static constexpr uint32_t kNullDeviceId = 998;
    static constexpr uint32_t kEndpointListCapacity = 16;
    static constexpr uint32_t kSessionListCapacity = 4;
    static constexpr uint32_t kMidiParseListCapacity = 256;
    static constexpr uint32_t kAutoSaveCommand = 1517;
    // The remote manager the status window follows (an EntityRef).
    static constexpr uint32_t kPropStatusRemoteManager = 6021;
    // The wall clock the auto-save prints its times with (tests inject their own).
    using WallClock = std::function<int64_t()>;

    static AppEngine* cast(ostrel_base::Object* o);
    // A new engine made from `mm` (the engine's own manager) and initialised.
    static AppEngine* create(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& hub, UserPrefs* prefs);
    // A locked 1 MiB manager for the engine (domain 2).
    static ostrel_base::MemoryManager* createMemoryManager();
    // The bootstrap's engine steps, filled in for the application and the tests.
    static void fillBootstrapHooks(BootstrapHooks& hooks, uint32_t outputDeviceId = 0);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // AppEngine's own events (handleAppEvent) first, then Engine's.
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // The dispatcher's thread: Engine's step, then the move to the null device when the
    // device went away.
    void serviceStep() override;

    void updateFromUserPrefs();
    void setInputDeviceId(uint32_t id) { inputDeviceId = id; }
    void setOutputDeviceId(uint32_t id) { outputDeviceId = id; }
    uint32_t getInputDeviceId() const { return inputDeviceId; }
    uint32_t getOutputDeviceId() const { return outputDeviceId; }
    // The one-time set-up for rendering (opens the device unit first).
    virtual void setupForRendering(PatchbaySpec* spec);
    virtual void updateRtaClockBuffer();

    // --- audio units (AppEngineUnits.cpp) ---
    // Opens the output device (falling back to the null device), negotiates size and rate
    // and builds the output channel map and the endpoints. False when no device opened.
    bool createOutputAU();
    void setupInput();
    // Both idempotent.
    bool startAudio();
    void stopAudio();
    void destroyOutputAU();
    ostrel_plat::AudioIOUnit* getUnit() const { return unit.get(); }
    // The output device's frames for the master clocks' sync clocks; null without a unit. The
    // base forwards to whichever unit is open, so a clock made before a device change keeps a
    // time base that is still there.
    // Any thread: the output's frames while a unit is open (the object itself outlives every
    // unit, so a caller may keep it; it reads the played count while none is open).
    ostrel_plat::SyncTimeBase* getOutputTimeBase() override { return outputFrames.isOpen() ? &outputFrames : nullptr; }
    // The unit of a separate input device, or null when input comes from the output device
    // or there is none.
    ostrel_plat::AudioIOUnit* getInputUnit() const { return inputUnit.get(); }
    const AudioInputRing& getInputRing() const { return inputRing; }
    uint32_t getNumExtOutputs() const { return numExtOutputs; }
    uint32_t getNumExtInputs() const { return numExtInputs; }
    const std::vector<int32_t>& getOutputChannelMap() const { return outputChannelMap; }
    uint32_t getOutputsInUse() const { return outputsInUse; }
    ostrel_base::ArrayList* getInputEndpoints() const { return inputEndpoints; }
    ostrel_base::ArrayList* getOutputEndpoints() const { return outputEndpoints; }
    uint32_t isRunning() const { return running; }
    // Set from any thread: the render cycle takes the device change over between cycles.
    void markDeviceChanged() { deviceChanged.store(1, std::memory_order_release); }
    uint32_t getDeviceChanged() const { return deviceChanged.load(std::memory_order_acquire); }
    // The device went away: the next cycle or service moves to the null device (once).
    bool isDeviceGone() const { return deviceGone.load(std::memory_order_acquire) != 0; }
    // Main or dispatcher thread: when the device went away, closes its unit and opens the
    // null device at the same size and rate (one user warning). True when it switched.
    bool handleDeviceGone();
    // Dispatcher's thread: when the engine went over to the null device because its device
    // went away, opens that device again if it is back and plays through it (said once at
    // info level). Asked after each change of the MIDI environment, the path on which a JACK
    // server that came back is seen, and every kDeviceRetryIntervalNs by the service step (MIDI
    // may be on another system than the audio, and then no change of it tells of the return);
    // quiet while the device is still away. True when it switched.
    bool handleDeviceBack();
    static constexpr uint64_t kDeviceRetryIntervalNs = 500'000'000;
    // The output map for `outputs` device channels and the master patchbay set-up's enabled
    // pairs (identity without one); `inUse` gets the channels in use.
    static std::vector<int32_t> buildOutputChannelMap(uint32_t outputs, const std::vector<bool>* enabledPairs,
                                                      uint32_t* inUse);
    // ===================== end of engine core =====================

    // ===================== render cycle =====================
    void reinitializeBuffers() override;
    void autoSaveTick(RenderContext* context) override;
    // One cycle on the unit's thread: device changes, events, input, MIDI, sessions, timers.
    void renderCycle(uint32_t frames, const float* const* inputs, uint32_t numInputs, float* const* outputs,
                     uint32_t numOutputs, uint64_t hostTime);
    // The unit's callback.
    static void renderCallback(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle);
    // Device frames played without a cycle so far (xruns the device reported); the render
    // thread's alone.
    uint64_t missedDeviceFrames = 0;
    // The device change of step 3: a larger buffer or a new rate.
    void handleDeviceChange(uint32_t frames, double sampleRate);
    // Steps 5 and 20.
    uint32_t countCtlFrames(uint32_t frames);
    void measureLoad(uint64_t t0, uint64_t now);
    float getLastLoad() const { return lastLoad; }
    uint32_t getNumCtlFrames() const { return numCtlFrames; }
    // The clock the auto-save's log lines print (UTC seconds since the epoch).
    void setWallClock(WallClock clock) { wallClock = std::move(clock); }
    // The count of control frames the last cycle had when frames outran the control buffer.
    uint64_t getCtlOverruns() const { return ctlOverruns; }
    // ===================== end of render cycle =====================

    // ===================== MIDI input, direct ports and busses =====================
    ostrel_base::Object* getMidiBusBuffer(uint32_t busIndex) override;
    void setupMidi();
    void initMidiOutputBuffers();
    void setMidiInputEndpointMap(ostrel_base::HashMap* map);
    void setMidiOutputEndpointMap(ostrel_base::HashMap* map);
    ostrel_base::HashMap* getMidiInputEndpointMap() const { return midiInputEndpointMap; }
    ostrel_base::HashMap* getMidiOutputEndpointMap() const { return midiOutputEndpointMap; }
    void setupPatchbayDirectPorts();
    void makeAuxBusses(uint32_t type, PatchbaySpec* spec, uint32_t inBase, uint32_t outBase);
    void handleMidiEnvironmentChanged(ostrel_base::Event* message);
    void updatePatchbayMidiDirectPorts();
    // Connects the sessions' stored references to MIDI device ports that came with a change
    // of the MIDI environment (a destination started after the project was set up). Runs once
    // every session is set up and no offline work holds the model; until then it stays
    // pending and the render cycle asks again (render thread).
    void connectLateMidiDevicePorts();
    bool isMidiDeviceRefsPending() const { return midiDeviceRefsPending != 0; }
    void drainMidiInput();
    void shutdownMidi();
    MidiInputQueue* getMidiInputQueue() const { return midiInputQueue.get(); }
    uint32_t isMidiReady() const { return midiReady; }
    // The bootstrap's MIDI step: the engine takes copies (in its own manager) of the
    // dispatcher's source and destination maps and runs setupMidi; the dispatcher then opens
    // the engine's input port on its client and connects it to every source.
    static void setupMidiFromDispatcher(class Dispatcher& dispatcher, CadmoDomain& engine);
    // What the owner of a MIDI client gives the engine's input port: the receiver that copies
    // into the engine's ring, and the read reference that names this engine's ring.
    static ostrel_plat::MidiInputReceiver* midiInputReceiver();
    uint64_t midiReadRef() const;
    static constexpr const char* kMidiInputPortName = "Cadmora Midi Input";
    // The engine's input port on the dispatcher's client (0 without one), for the log.
    uint32_t getMidiInputPort() const { return midiInputPort; }
    // The control frame of a message stamped `timeNs` in the cycle that started at
    // `cycleStartNs`: its frame offset over the control rate, clamped to the cycle; a stamp
    // at or before the start (or none) gives frame 0.
    static uint32_t ctlFrameForTime(uint64_t timeNs, uint64_t cycleStartNs, double sampleRate, uint32_t controlRate,
                                    uint32_t numCtlFrames);
    // Messages the engine's receiver could not fit into a packet list (process-wide).
    static uint64_t getMidiReceiverDropped();
    // ===================== end of MIDI input, direct ports and busses =====================

    // ===================== sessions, events and saving =====================
    void offlineCommandDone(ostrel_base::Event* command) override;
    void offlineWorkAllBack() override;
    virtual void pluginSetupRemoteControllers();
    virtual void setupRemoteController(ostrel_base::Object* spec);
    void addSession(Session* session, ostrel_base::Event* command);
    void tellRemoteManagers(Session* session, bool added);
    // The manager the remote status window follows (property 6021): the first enabled knob
    // box's, or null. Announced whenever the managers change.
    RemoteManagerInterface* statusRemoteManager() const;
    void announceStatusRemoteManager();
    // Once a cycle: 6021 announced when the first enabled knob manager is another than the one
    // announced last (a dispatch enabled or disabled its manager).
    void followStatusRemoteManager();
    // A session that cannot play is not taken: logged and told to the user.
    void refuseSession(Session* session, const char* why);
    void closeSession(Session* session);
    void closeAllSessions();
    void saveSession(ostrel_base::Event* command);
    // An open the dispatcher sent through here goes back to it once no save is out and none
    // waits its turn: the file it reads is then the one the last save wrote.
    void handOpenBack(ostrel_base::Event* command);
    void handOver(ostrel_base::Event* command);
    void closeSessionCommand(ostrel_base::Event* command);
    void saveByOfflineCommand(ostrel_base::Event* command);
    void saveDone(ostrel_base::Event* command);
    void shutdown(ostrel_base::Event* event);
    // True when the event was one of AppEngine's own (Engine's handler is not to run).
    bool handleAppEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2);
    ostrel_base::ArrayList* getSessions() const { return sessions; }
    Session* getFirstSession() const;
    // How many sessions the engine holds, readable from any thread. The session list itself is
    // the engine's: another thread walking it may meet a session the engine is freeing.
    uint32_t numSessionsHeld() const { return sessionsHeld.load(std::memory_order_acquire); }
    uint32_t getResetOnStop() const { return resetOnStop; }
    // Hands the ResetOnStop preference to the master clock of every session.
    void applyResetOnStop();
    // Follows a ReWire host's transport: from the host's play state now and at the previous
    // call a code (7001 started, 7009 still playing, 7002 stopped, 7010 still stopped) goes
    // with the host's tempo and beat to the master clock of every session. Only a mixer role
    // with a host transport calls it; the ReWire stand-in on this platform has none.
    void syncAllMasterClocksToReWire(bool hostPlaying, double hostTempo, double hostBeat);
    // A session renders only once the dispatcher's set-up (1510) has come back.
    bool isSessionReady(Session* session) const;
    // The session's set-up came back: it plays from the next cycle on.
    void markSessionReady(Session* session);
    // While the dispatcher saves a session (1501, 1517) the events addressed to it, its groups
    // and their modules wait here, in arrival order, and are delivered once the save is back.
    // holdSavedSession marks the session (the auto-save calls it as it sends 1517);
    // releaseSavedSession delivers what waited.
    void holdSavedSession(Session* session);
    void releaseSavedSession();
    Session* getSavingSession() const { return savingSession; }
    // True (the event kept, retained) when the event is addressed into the session being
    // saved; the domain's inbound routing asks this before it delivers an event locally.
    bool holdBackInbound(ostrel_base::Event* event) override;
    uint32_t getNumHeldEvents() const;
    // ===================== end of sessions, events and saving =====================

    // ===================== master channel, meters and recording =====================
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;
    void setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args) override;
    using ostrel_base::Entity::setProperty;
    void toggleRtaRecording() override;
    void mixPreviewOutput(RenderContext* context, Port* port, uint32_t flag) override;
    void meterTick(RenderContext* context) override;
    void prepareMeterMemory();
    void setupMasterChannelPrefs();
    void setMasterOutput(bool main, ostrel_base::Object* portRef);
    void setRecEnable(bool main, uint32_t enable);
    void startMasterRecording();
    void stopMasterRecording();
    void recycleRecBuffer(ostrel_base::Event* command);
    ostrel_base::String* getRecPath();
    float getMainVolume() const { return mainVolume; }
    float getAltVolume() const { return altVolume; }
    uint32_t getMainMute() const { return mainMute; }
    uint32_t getAltMute() const { return altMute; }
    uint32_t getMainRecEnable() const { return mainRecEnable; }
    uint32_t getAltRecEnable() const { return altRecEnable; }
    Port* getMainBusPort() const { return mainBusPort; }
    Port* getAltBusPort() const { return altBusPort; }
    AudioDirectPort* getMainOutPort() const { return mainOutPort; }
    AudioDirectPort* getAltOutPort() const { return altOutPort; }
    // The master-channel properties of the engine entity (6010, 6011, 6021, 6047, 6048 and
    // 6105 to 6113): true when `propertyId` is one of them (the answer in `out`, which may be
    // null) / when it was taken. getProperty and setProperty ask these first.
    bool getMasterProperty(uint32_t propertyId, ostrel_base::Object** out);
    bool setMasterProperty(uint32_t propertyId, ostrel_base::Object* value);
    bool setMasterIntProperty(uint32_t propertyId, int32_t value);
    bool getMasterIntProperty(uint32_t propertyId, int32_t* out) const;
    // The integer form: the mutes and record enables directly, other ids boxed as Integer.
    void setIntProperty(uint32_t propertyId, int32_t value) override;
    const uint16_t* getMainOutRef() const { return mainOutRef; }
    const uint16_t* getAltOutRef() const { return altOutRef; }
    // ===================== end of master channel, meters and recording =====================

protected:
    AppEngine() = default;
    friend class ostrel_base::Object;

    // ===================== engine core =====================
    void initAppEngine(const ostrel_base::EntityId& hub, UserPrefs* prefs);
    static void onDeviceGone(void* context, uint32_t deviceId);
    // Service step: whether the device the engine left is due to be asked for again.
    bool deviceRetryDue();
    bool openUnit(uint32_t deviceId);
    void buildEndpoints();
    void releaseEndpoints();

    static void inputCallback(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle);
    static void onInputDeviceGone(void* context, uint32_t deviceId);
    bool openSeparateInput();
    void closeSeparateInput();

    // The largest cycle any device hands the engine: the silent and separate-input channels
    // hold this many frames.
    static constexpr uint32_t kMaxCycleFrames = 8192;

    // Audio device units. Input from the output device reaches the cycle directly; a separate
    // input device runs its own unit, whose periods travel through the input ring.
    uint32_t halInputFrames = 0;
    uint32_t numExtInputs = 0;
    std::unique_ptr<ostrel_plat::AudioIOUnit> inputUnit;
    AudioInputRing inputRing;
    // Set up before the output unit starts and fixed while it runs: the render thread reads
    // the ring into these buffers (numExtInputs channels).
    bool separateInput = false;
    std::vector<float> separateInputSamples;
    std::vector<float*> separateInputs;
    std::atomic<uint32_t> inputGone{0};
    std::atomic<uint32_t> sessionsHeld{0};
    uint32_t running = 0;
    PatchbaySpec* patchbaySpec = nullptr;
    uint32_t inputDeviceId = 0;
    uint32_t outputDeviceId = 0;
    std::unique_ptr<ostrel_plat::AudioIOUnit> unit;
    // The frames played through whichever unit is open, counted at the rate of the first one.
    // Each unit counts its own frames from its own start (a JACK server that comes back starts
    // again from zero, perhaps at another rate): a unit that takes over goes on from the
    // frames played so far, its frames scaled to the first rate, so a clock running on this
    // base neither stands still until the new count passes the old one nor jumps.
    // Threads: carryOver, attach and detach run with the render stopped (unitMutex held);
    // cyclePlayed on the render thread; syncTimeNow and isOpen anywhere, without a lock (a
    // reading made during a takeover may mix the two units' figures, once).
    // Ownership: the engine owns the unit; this object only reads the one attached, never
    // `unit` itself. A reader announces itself before it looks at the attached unit, and
    // detach waits until no reader holds the unit it takes away, so the unit is freed only
    // after the last reading of it ended (readers never wait: they are on the render and
    // clock threads).
    class OutputFrames final : public ostrel_plat::SyncTimeBase {
    public:
        OutputFrames() = default;
        uint64_t syncTimeNow() const override;
        double syncTicksPerSecond() const override;
        // `fresh` is about to replace the unit: its frames from now on follow those played.
        void carryOver(const ostrel_plat::AudioIOUnit& fresh);
        // `open` is the unit now (after carryOver); detach before that unit is stopped for
        // good or freed: no reading of it runs when detach returns.
        void attach(const ostrel_plat::AudioIOUnit* open);
        void detach();
        bool isOpen() const { return current.load(std::memory_order_seq_cst) != nullptr; }
        // Called at the start of each cycle of `frames`: where the cycle will have ended.
        void cyclePlayed(uint32_t frames);

    private:
        std::atomic<const ostrel_plat::AudioIOUnit*> current{nullptr};
        mutable std::atomic<uint32_t> readers{0};
        std::atomic<double> firstRate{0.0};
        std::atomic<double> unitRate{0.0};
        // The unit's own time when it took over, and the frames played until then.
        std::atomic<uint64_t> unitStart{0};
        std::atomic<uint64_t> carried{0};
        std::atomic<uint64_t> played{0};
    };
    OutputFrames outputFrames;
    // The main and alternate bus meters ran through the last meter tick (see meterTick).
    bool busMetersRan = true;
    uint32_t ignoreAudioPrefs = 0;
    uint32_t numExtOutputs = 0;
    // Device channel -> client channel (-1: silent); numExtOutputs entries, set-up only.
    std::vector<int32_t> outputChannelMap;
    // Per endpoint, the device channel it reads or writes, and the buffer records the
    // endpoints point at (re-aimed at the unit's buffers every cycle; made at set-up).
    std::vector<uint32_t> outputEndpointChannel;
    std::vector<AudioBuffer> inputBufferRecords;
    std::vector<AudioBuffer> outputBufferRecords;
    // Where an endpoint whose channel the current device lacks reads silence and writes to.
    std::vector<float> scratchChannel;
    uint32_t outputsInUse = 0;
    std::atomic<uint32_t> deviceChanged{0};
    std::atomic<uint32_t> deviceGone{0};
    // The render thread tells the user of the move to the null device (once).
    std::atomic<uint32_t> fallbackWarnPending{0};
    bool fallbackWarned = false;
    // The device the engine left for the null device when it went away; 0 when none (set-up
    // threads, under unitMutex).
    uint32_t fellBackFrom = 0;
    // The render thread saw the MIDI environment change: the service step asks whether the
    // device that went away is back. Then the render thread says once that it is.
    std::atomic<uint32_t> deviceRetryPending{0};
    uint64_t nextDeviceRetryNs = 0; // service step only
    std::atomic<uint32_t> deviceBackPending{0};
    // Set-up threads only (start, stop, the move to the null device): never the render thread.
    std::mutex unitMutex;
    ostrel_base::ArrayList* inputEndpoints = nullptr;
    ostrel_base::ArrayList* outputEndpoints = nullptr;
    // ===================== end of engine core =====================

    // ===================== render cycle =====================
    void runSessions(RenderContext* context);
    // The rebuild itself, with memoryLock held.
    void reinitializeBuffersLocked();
    void bindEndpoints(uint32_t frames, const float* const* inputs, uint32_t numInputs, float* const* outputs,
                       uint32_t numOutputs);
    uint64_t lastLoadTime = 0;
    uint32_t busy = 0;
    float lastLoad = 0.0f;
    uint32_t numCtlFrames = 0;
    uint64_t ctlOverruns = 0;
    bool rebuildPending = false;
    WallClock wallClock;
    // ===================== end of render cycle =====================

    // ===================== MIDI input, direct ports and busses =====================
    uint32_t midiReady = 0;
    uint32_t midiInputPort = 0;
    ostrel_base::HashMap* midiInputEndpointMap = nullptr;
    ostrel_base::HashMap* midiOutputEndpointMap = nullptr;
    ostrel_base::ArrayList* midiParseList = nullptr;
    // The engine's own MIDI input ring (general heap, made at creation: it is large).
    std::unique_ptr<MidiInputQueue> midiInputQueue;
    uint64_t reportedReceiverDrops = 0;
    // The MIDI device ports changed and the sessions' references to them are still to be
    // connected (render thread).
    uint32_t midiDeviceRefsPending = 0;
    class MidiDirectPort* makeMidiDirectPort(uint32_t direction, uint32_t i, class PortSpec* spec, uint32_t portId);
    class MidiDirectPort* existingDirectPort(uint32_t direction, uint32_t i);
    void setupMidiInputPorts(PatchbaySpec* spec);
    void setupMidiOutputPorts(PatchbaySpec* spec);
    void setupAudioDirectPorts(ostrel_base::ArrayList* specs, uint32_t direction, ostrel_base::ArrayList* endpoints,
                               uint32_t idBase);
    class BusPort* makeBusPort(class PortSpec* spec, uint32_t type, uint32_t direction, uint32_t busId,
                               uint32_t portId);
    // ===================== end of MIDI input, direct ports and busses =====================

    // ===================== sessions, events and saving =====================
    void ensureSessionLists();
    void handleModelEdit(ostrel_base::Event* event);
    void handlePropertyChanged(ostrel_base::Event* event);
    void handlePrefsUpdated(ostrel_base::Event* event);
    void handleClockMessage(ostrel_base::Event* event);
    void republish(ostrel_base::Event* event);
    Session* findSession(const ostrel_base::EntityId& id);
    void takeMasterChannelFrom(Session* session);
    void sendSessionSetup(Session* session, ostrel_base::Event* command);
    void sendSaveCommand(Session* session, ostrel_base::Object* path, const ostrel_base::EntityId& source);
    Session* sessionOfTarget(const ostrel_base::EntityId& target);

    ostrel_base::ArrayList* sessions = nullptr;      // retained
    ostrel_base::ArrayList* readySessions = nullptr; // retained; sessions whose set-up came back
    uint32_t resetOnStop = 0;
    bool reWireHostWasPlaying = false;
    Session* savingSession = nullptr;                // retained while a save is out
    ostrel_base::ArrayList* heldEvents = nullptr;    // retained; inbound events held back
    ostrel_base::EntityId announcedStatusManager{};  // the manager 6021 named last
    // ===================== end of sessions, events and saving =====================

    // ===================== master channel, meters and recording =====================
    float mainVolume = 100.0f;
    float altVolume = 100.0f;
    uint32_t mainMute = 0;
    uint32_t altMute = 0;
    uint16_t mainOutRef[4] = {0, 0, 0, 0};
    AudioDirectPort* mainOutPort = nullptr;
    uint16_t altOutRef[4] = {0, 0, 0, 0};
    AudioDirectPort* altOutPort = nullptr;
    Port* mainBusPort = nullptr;
    Port* altBusPort = nullptr;
    uint32_t mainRecEnable = 0;
    uint32_t altRecEnable = 0;

    void setVolume(bool main, float value);
    void setMute(bool main, uint32_t value);
    void publishMasterProperty(uint32_t propertyId, ostrel_base::Object* value);
    // The bus's device output from the preference: the master patchbay's audio input port of
    // that index when it is a direct port (a negative main preference: index 0; a negative
    // alternate preference: none).
    void connectOutput(bool main, int32_t preference);
    void startBusRecording(Port* bus);
    // ===================== end of master channel, meters and recording =====================
};

} // namespace ostrel_model
