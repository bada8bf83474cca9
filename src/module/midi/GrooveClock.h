#pragma once
// The session's master clock module. It keeps the transport (running or stopped), the tempo
// and the position in beats, and once per control frame writes the position onto its two
// clock outputs: "Standard Clock", the plain position, and "Groove Clock", the position bent
// by a template of sixteenth-note timing offsets. Starts, stops, beats, bars, locates and
// resets reach the rest of the system as clock messages posted to the engine that renders
// the clock, which republishes them.
//
// One class, one file per concern: GrooveClock.cpp (lifecycle, stream segment, properties,
// events, parameter changes, services), GrooveClockMeta.cpp (the definition),
// GrooveClockRender.cpp (render, position arithmetic, timing table, start, stop, locate),
// GrooveClockFollow.cpp (following MIDI beat clock or time code from the "MIDI In" device).
//
// Threads: the engine domain's thread only. render, handleEvent and paramWasSet run there one
// at a time and take memory only from the domain's manager (the clock messages); no lock.

#include "model/framework/StandardModule.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClockSyncOut.h"
#include "module/midi/SyncFollowState.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
class MidiOutputEndpoint;
class CadmoDomain;
class RenderContext;
}

namespace ostrel_plat {
class SyncClock;
class UserDefaults;
}

namespace ostrel_module {

class GrooveClock : public ostrel_model::StandardModule, public ostrel_model::SessionClock {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gclk");
    static constexpr const char* kClassName = "GrooveClock";
    // The segment: header, master flag, loop state, loop start, loop end.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 8 + 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_GrvClk";
    static constexpr const char* kName = "Groove Clock";
    static constexpr const char* kShortName = "GrvClock";
    static constexpr const char* kProtoName = "GrooveClockProto";
    static constexpr const char* kCtlrClassName = "ZCGrooveClockCtlr";

    // --- ports ---
    static constexpr uint32_t kGrooveClockPort = 211;
    static constexpr uint32_t kStandardClockPort = 375;
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kGateOutPort = 185;
    static constexpr uint32_t kSyncOut1Port = 188;
    static constexpr uint32_t kSyncOut2Port = 345;
    static constexpr uint32_t kSyncOut3Port = 346;
    static constexpr uint32_t kSyncOut4Port = 760;

    // --- parameters ---
    static constexpr uint32_t kTempo = 245;
    static constexpr uint32_t kCurrBeat = 1;
    static constexpr uint32_t kCurrBar = 2;
    static constexpr uint32_t kRawBeat = 3;
    static constexpr uint32_t kMsPerMidiTick = 6;
    static constexpr uint32_t kBeatsPerBar = 8;
    static constexpr uint32_t kMidiSyncIn = 191;
    static constexpr uint32_t kMidiSyncOut1 = 188;
    static constexpr uint32_t kMidiSyncOut2 = 345;
    static constexpr uint32_t kMidiSyncOut3 = 346;
    static constexpr uint32_t kMidiSyncOut4 = 760;
    static constexpr uint32_t kSyncEnable = 423;
    static constexpr uint32_t kSyncModeIn = 10;
    static constexpr uint32_t kSyncModeOut1 = 373;
    static constexpr uint32_t kSyncModeOut2 = 374;
    static constexpr uint32_t kSmpteFormat = 372;
    static constexpr uint32_t kSetAsDefault = 421;
    static constexpr uint32_t kExtSyncStatus = 422;
    static constexpr uint32_t kGrooveRange = 571;
    static constexpr uint32_t kGrooveAmount = 572;
    static constexpr uint32_t kTimingOffsets = 144;
    static constexpr uint32_t kTimingMode = 145;
    static constexpr uint32_t kGrooveScale = 146;
    static constexpr uint32_t kGrooveLength = 147;
    static constexpr uint32_t kLockToMaster = 149;
    static constexpr uint32_t kZeroAllSteps = 148;
    static constexpr uint32_t kClockRunState = 150;
    static constexpr uint32_t kRtaRecord = 701;
    static constexpr uint32_t kRecord = 707;
    static constexpr uint32_t kBpmAdjust = 151;
    static constexpr uint32_t kAdjustRange = 152;
    static constexpr uint32_t kAdjustLatch = 153;
    static constexpr uint32_t kRawGrooveBeat = 154;
    static constexpr uint32_t kGrooveTime = 211;
    static constexpr uint32_t kStandardTime = 375;
    static constexpr uint32_t kGateOutParam = 185;
    static constexpr uint32_t kTimingOffsetCount = 16;

    // --- properties ---
    static constexpr uint32_t kPropIsMasterClock = 1028;
    static constexpr uint32_t kPropTransLoopState = 3109;
    static constexpr uint32_t kPropTransLoopStart = 3110;
    static constexpr uint32_t kPropTransLoopEnd = 3111;

    // --- clock events ---
    static constexpr uint32_t kClockStart = 7001;
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kClockBeat = 7004;
    static constexpr uint32_t kClockBar = 7005;
    static constexpr uint32_t kClockLocate = 7006;
    static constexpr uint32_t kTransportPanic = 7007;
    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kReWirePlaying = 7009;
    static constexpr uint32_t kReWireStopped = 7010;
    static constexpr uint32_t kStopRequest = 7012;
    static constexpr uint32_t kTransportRecordStarted = 7021;
    static constexpr uint32_t kTransportRecordEnded = 7022;
    static constexpr uint32_t kRtaRecordingEnded = 7025;
    static constexpr uint32_t kLocateToBar = 7100;
    static constexpr uint32_t kLocateToBeat = 7101;

    // --- fixed figures ---
    static constexpr double kInitialBeatsPerFrame = 0.1;
    static constexpr double kNewTransLoopEnd = 16.0;
    // A short segment's loop end (the value files written before the loop existed imply).
    static constexpr double kShortSegmentLoopEnd = 15.0;
    // The farthest a position may move between two cycles, back and forward, before the move
    // counts as a jump from outside.
    static constexpr double kJumpBack = 0.125;
    static constexpr double kJumpForward = 1.0;
    static constexpr uint32_t kTimingEntries = 17;

    // A new clock registered in the current domain's current scope, autoreleased.
    static GrooveClock* create(ostrel_base::MemoryManager* mm);
    // The definition (ports and parameters in their order), finalized, autoreleased.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A clock as the catalogue keeps one: named, with its definition and preset 0 current.
    static Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // Anything else prints "GrooveClock: illegal cast!".
    static GrooveClock* cast(Object* o) { return ostrel_base::objectCast<GrooveClock>(o); }

    // --- Object and lifecycle ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    using StandardModule::init;
    void init(uint32_t autorelease) override;
    void initSelf() override;
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;

    // --- properties and events ---
    using StandardModule::setProperty;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // --- production ---
    void initProdData() override;
    void deInitProductionData() override;
    void shutdown() override;
    void autoConnect() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void presetWasSet(int32_t presetNum) override;
    void reset() override;
    void getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                              float* max) override;

    // --- clock services ---
    uint32_t isMasterClock() override { return masterClock; }
    void locateToBeat(double beat) override;
    void render(ostrel_model::RenderContext* context) override;

    // --- SessionClock ---
    double getCurrentBeat() override { return position; }
    uint32_t isRunning() override { return running; }

    // --- non-virtual operations ---
    void setMasterClock(uint32_t flag) { masterClock = flag ? 1 : 0; }
    void setResetOnStop(uint32_t flag) { resetOnStop = flag ? 1 : 0; }
    uint32_t getResetOnStop() const { return resetOnStop; }
    // The engine's ReWire transport: code 7001 started, 7009 still playing, 7002 stopped,
    // 7010 still stopped; the host's tempo and beat.
    void syncToReWire(uint32_t code, double tempo, double beat);
    void start();
    void stop();
    // Moves the position to `beat`, sends the bar and (master) the locate message with
    // `value`. A locate the clock makes itself moves the jump reference with it.
    void locateToBeatWithValue(double beat, uint32_t value);
    double getBeatsPerFrame() const { return beatsPerFrame; }
    // beatsPerFrame from Tempo, BpmAdjust and the engine context's milliseconds per control
    // frame; unchanged without a context or for a tempo that is not a finite positive figure.
    void updateBeatsPerFrame();
    // The effective tempo: (float)(Tempo x (1 + BpmAdjust x 0.01)).
    float effectiveTempo();
    void buildTimingTable();
    // The Groove Clock value of straight position `p`.
    double grooveMap(double p);
    double getTimingPos(uint32_t k) const { return k < kTimingEntries ? timingTable[k].pos : 0.0; }
    double getTimingSlope(uint32_t k) const { return k < kTimingEntries ? timingTable[k].slope : 0.0; }
    // bar0 = trunc(p) / beatsPerBar; CurrBar = bar0 + 1; CurrBeat = trunc(p) - bar0 x bpb + 1,
    // the truncation saturating.
    static void barAndBeat(double p, int32_t beatsPerBar, int32_t* bar, int32_t* beat);
    // Step 9 of the render: a final position `p` below `reference` - 0.125 or above
    // `reference` + 1.0 marks a jump; the next move past 0.0 then sends kClockLocate.
    void detectJump(double reference, double p);
    uint32_t getSurpriseLocate() const { return surpriseLocate; }
    int32_t getTransLoopState() const { return transLoopState; }
    double getTransLoopStart() const { return transLoopStart; }
    double getTransLoopEnd() const { return transLoopEnd; }
    uint32_t getPendingStop() const { return pendingStop; }

    // --- sync clock, MIDI sync out and sync defaults (GrooveClockSync.cpp) ---
    // The master's sync clock, null for other clocks or when none could be made.
    ostrel_plat::SyncClock* getSyncClock() const { return syncClock; }
    bool isExtSyncArmed() const;
    const GrooveClockSyncOut& getSyncOut() const { return syncOut; }
    // Makes the sync clock on the engine's output time base ("CaClockMode" 1) or the host
    // clock; nothing (logged) outside the engine or without an output.
    void createSyncClock();
    void disposeSyncClock();
    // The effective tempo to the sync clock: from now on while running; stopped, as its map
    // from beat 0, with the position set again.
    void updateSyncClockTempo();
    // Moves the sync clock to `beat` without a start-time-set notification.
    void setSyncClockTime(double beat);
    // Remembers a sync setting under the parameter's name (master with SetAsDefault only).
    void updateDefaultParam(uint32_t paramId, int32_t value);
    // Reads the sync settings back: the five port references (an index whose patchbay port is
    // gone leaves the reference empty), then SyncModeIn, SyncModeOut1, SmpteFormat.
    void loadSyncDefaults();
    // Where the sync defaults are read from (null: the application's own defaults).
    static void setUserDefaultsForTesting(ostrel_plat::UserDefaults* defaults);

    // --- following MIDI synchronisation (GrooveClockFollow.cpp) ---
    // A connection of "MIDI In" made or removed: reception off, then re-evaluated.
    void portWasConnected(ostrel_model::Port* ownPort, ostrel_model::Port* otherPort) override;
    void portWasDisconnected(ostrel_model::Port* ownPort, ostrel_model::Port* otherPort) override;
    // SyncModeIn 2 or 3, or SyncEnable 0, disable reception; otherwise it is set up.
    void reevaluateSyncReception();
    // Follows the last connection of "MIDI In" when it reads a MIDI device: ExtSyncStatus 1
    // (beat clock, SyncModeIn 0) or 2 (time code). Master clocks only.
    void setupSyncReception();
    // ExtSyncStatus 0; a tempo outside 1 to 500 becomes 120.
    void disableSyncReception();
    uint32_t isFollowingSync() const { return follow.armed; }
    const SyncFollowState& getFollowState() const { return follow; }

private:
    // fileWasLoaded: the saved bar and beat become the position (see GrooveClock.cpp).
    void takeSavedPosition();
    // The followers hear the position takeSavedPosition took, once, as a locate (master only).
    void tellLoadedPosition();
    // Hooks of the transport and the render into the sync clock and the sync output.
    void syncOnStart();
    void syncOnStop();
    void syncAfterStop();
    void syncOnLocate(double beat);
    void syncStartPending();
    double syncStartPosition(double stored);
    void syncOutBeginCycle(ostrel_model::RenderContext* context);
    void syncOutEndCycle();
    uint32_t collectSyncDestinations(ostrel_model::MidiOutputEndpoint** into);
    uint32_t countSyncDestinations();
    void rememberSyncPort(uint32_t paramId);
    int32_t syncParam(uint32_t paramId);

    ostrel_plat::SyncClock* syncClock = nullptr;
    uint32_t caCreated = 0;
    uint32_t caUsable = 0;
    uint32_t caStartPending = 0;
    bool loadingSyncDefaults = false;
    // The control frame the render is at (-1 outside the render's frames): transport changes
    // made there go out at that frame.
    int32_t renderFrame = -1;
    GrooveClockSyncOut syncOut;

    struct TimingEntry {
        double pos;
        double off;
        double slope;
    };

    // The clock's own fields as a new clock has them.
    void initClockFields();
    // Value offsets of the parameters render reads, from the definition.
    void cacheOffsets();
    int32_t intAt(int32_t offset) { return offset >= 0 ? getIntParamByOffset(offset) : 0; }
    float floatAt(int32_t offset) { return offset >= 0 ? getFloatParamByOffset(offset) : 0.0f; }
    // Stores without the after-set hook and queues the change for the interface.
    void storeInt(uint32_t paramId, int32_t offset, int32_t value);
    void storeFloat(uint32_t paramId, int32_t offset, float value);
    void setBarAndBeatParams(double p);
    // A clock message of `type` to the engine rendering the clock, with the stored position;
    // nothing without an engine context.
    void sendClockMessage(uint32_t type, uint32_t value);
    void handleLocateCommand(ostrel_base::Event* event, bool toBar);
    // Step 7 of the render: the frames of a running clock; answers the final position.
    static double snapToBeat(double now, double prev);
    double runFrames(ostrel_model::RenderContext* context, double* groove, double* standard, float* gate,
                     uint32_t frames, int32_t bpb);
    void fillStopped(double* groove, double* standard, float* gate, uint32_t frames, double p);
    ostrel_model::RenderContext* renderContext();
    // The domain as the engine's, for the master's automation pass each cycle: the cast runs
    // only when the domain changed since the last ask (another object, or another class at
    // the same address).
    ostrel_model::CadmoDomain* cadmoDomain();
    const void* castDomainFrom = nullptr;
    uint32_t castDomainCode = 0;
    ostrel_model::CadmoDomain* castDomain = nullptr;
    // Following, in render order: the cycle's synchronisation messages (every cycle, bypassed
    // too, so no tick is missed), the notifications (step 4), the followed tempo (step 7) and
    // each frame's followed position.
    void readSyncInput(ostrel_model::RenderContext* context);
    void applySyncNotifications(ostrel_model::RenderContext* context);
    void keepSettledTempo(ostrel_model::RenderContext* context);
    void beginFollowedFrames(ostrel_model::RenderContext* context);
    double followedPosition(double prev, uint32_t frame) const;
    void handleSyncEvent(const MidiSyncEvent& event, double time);
    bool syncSourceChanged(ostrel_model::Port* ownPort);

    uint32_t running = 0;
    double position = 0.0;
    double beatsPerFrame = kInitialBeatsPerFrame;
    uint32_t pendingStop = 0;
    // A project read at a saved position: its followers are told at the first render (or at
    // a start before it), as a locate, so they play from there too.
    uint32_t loadedLocatePending = 0;
    uint32_t masterClock = 0;
    uint32_t resetOnStop = 0;
    uint32_t surpriseLocate = 0;
    uint32_t rtaRecordRequest = 0;
    TimingEntry timingTable[kTimingEntries] = {};
    int32_t transLoopState = 0;
    double transLoopStart = 0.0;
    double transLoopEnd = kNewTransLoopEnd;
    // What the jump detection compares the cycle's final position with: the position the
    // cycle started from, moved along by the locates the clock made itself during the cycle.
    double jumpReference = 0.0;
    SyncFollowState follow;

    struct Offsets {
        int32_t bypass = -1, tempo = -1, currBeat = -1, currBar = -1, rawBeat = -1, beatsPerBar = -1;
        int32_t grooveAmount = -1, grooveScale = -1, timingOffsets = -1, grooveLength = -1, lockToMaster = -1;
        int32_t clockRunState = -1, rtaRecord = -1, record = -1, bpmAdjust = -1, adjustRange = -1;
    } off;
};

} // namespace ostrel_module
