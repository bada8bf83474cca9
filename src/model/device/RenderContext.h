#pragma once
// The engine's one EngineContext, handed to every render call: the figures of the current
// cycle (time stamp, frame counts and the sub-block being rendered), the tempo, beat and
// transport of the session being rendered, and the state machine of real-time automation
// (RTA) recording. It also answers hosted plug-ins' musical-time questions.
//
// Threads: the engine's render thread only (the cycle and the event handling inside it). The
// per-cycle operations never allocate, lock or do I/O; logging happens only on RTA state
// changes. create, the set-up of rates and clone allocate from the context's memory manager;
// create and readRenderPrefs read the preferences and belong to set-up, not to the cycle.

#include "model/device/EngineContext.h"

#include <cstdint>

namespace ostrel_model {

// SMPTE time as the audio time stamp carries it (24 bytes).
struct SmpteTime {
    int16_t subframes = 0;
    int16_t subframeDivisor = 0;
    uint32_t counter = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t frames = 0;
};
static_assert(sizeof(SmpteTime) == 24, "SMPTE time is 24 bytes");

// The time stamp the output device hands to each render call (64 bytes).
struct AudioTimeStamp {
    // Bits of `flags`: which of the fields hold a value.
    static constexpr uint32_t kSampleTimeValid = 1u << 0;
    static constexpr uint32_t kHostTimeValid = 1u << 1;
    static constexpr uint32_t kRateScalarValid = 1u << 2;
    static constexpr uint32_t kWordClockTimeValid = 1u << 3;
    static constexpr uint32_t kSmpteTimeValid = 1u << 4;

    double sampleTime = 0.0;
    uint64_t hostTime = 0;
    double rateScalar = 0.0;
    uint64_t wordClockTime = 0;
    SmpteTime smpteTime;
    uint32_t flags = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(AudioTimeStamp) == 64, "an audio time stamp is 64 bytes");

// The part of a cycle a render call covers: frame counts and start offsets, in control and
// audio frames. A group or voice that renders part of a cycle saves it, narrows the context
// and puts the saved one back.
struct RenderSlice {
    uint32_t numFrames = 0;
    uint32_t numCtlFrames = 0;
    uint32_t audioFrameOffset = 0;
    uint32_t ctlFrameOffset = 0;
};

class RenderContext : public EngineContext {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rctx");
    static constexpr const char* kClassName = "RenderContext";
    static constexpr uint32_t kMaxRtaTracks = 6;
    // Beats per bar wherever a bar length divides and no session has set one yet.
    static constexpr uint32_t kDefaultBeatsPerBar = 4;

    // RTA record states.
    static constexpr uint32_t kRtaIdle = 0;
    static constexpr uint32_t kRtaQueued = 1; // reported by the engine only, never stored
    static constexpr uint32_t kRtaRecording = 2;
    static constexpr uint32_t kRtaStopped = 3;
    // RTA requests from the master clock.
    static constexpr uint32_t kRtaRequestNone = 0;
    static constexpr uint32_t kRtaRequestStart = 1;
    static constexpr uint32_t kRtaRequestStop = 2;
    // RTA quantize modes: start and stop at once, on a bar, on a beat.
    static constexpr uint32_t kRtaQuantizeNone = 0;
    static constexpr uint32_t kRtaQuantizeBar = 1;
    static constexpr uint32_t kRtaQuantizeBeat = 2;

    // Preference defaults for the RTA settings.
    static constexpr uint32_t kDefaultRtaQuantizeMode = 2;
    static constexpr uint32_t kDefaultRtaAutoRecordLength = 4;

    // What the plug-in host callbacks return without a context.
    static constexpr int32_t kHostCallbackNoContext = -1;

    // A new context, autoreleased, owned by `engine` (which may be null). It reads
    // "ReflectLearnedCc" from the application's preferences, or from `prefs` when given.
    static RenderContext* create(ostrel_base::MemoryManager* mm, ostrel_base::Domain* engine);
    static RenderContext* create(ostrel_base::MemoryManager* mm, ostrel_base::Domain* engine,
                                 const ostrel_plat::UserDefaults& prefs);
    static RenderContext* cast(Object* o) { return ostrel_base::objectCast<RenderContext>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the clock buffer, then what the engine context holds.
    void deInit() override;
    // A context from the same manager / from `mm`, autoreleased, for the same engine: rates,
    // sizes, cycle frame counts, cycle host time and transport state are copied; tempo, beat,
    // lists, memory figures, learn requests and RTA state start afresh.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;

    // --- set-up (engine, when it sets up rendering or the device changes) ---
    // The first set of rates: milliseconds and host ticks per frame, both capacities, and as
    // many control frames as the control buffer holds. Logs the figures. False (and nothing
    // changed) for a sample rate that is not positive or a control rate of 0.
    bool setupRates(double sampleRate, uint32_t controlRate, uint32_t audioBuffSize, uint32_t ctlBufferSize);
    // "MidiAudioSampleOffset", "RtaQuantizeMode" (default 2) and "RtaAutoRecordLength"
    // (default 4); a negative stored value counts as the default.
    void readRenderPrefs(const ostrel_plat::UserDefaults& prefs);
    // A new sample rate or buffer size: copies the sizes and recomputes every rate from the
    // new figures. False (and nothing changed) for the same inputs setupRates refuses.
    bool updateRates(double sampleRate, uint32_t audioBuffSize, uint32_t ctlBufferSize, uint32_t controlRate);
    void setMidiAudioSampleOffset(uint32_t value) { midiAudioSampleOffset = value; }

    // --- the cycle (engine) ---
    // The output device's time stamp for this cycle; counts the cycle.
    void beginCycle(const AudioTimeStamp& stamp);
    // The frames of this cycle: control frames are frames / control rate, at most the
    // control buffer size; offsets back to 0. False when the control frames had to be cut
    // to the control buffer size.
    bool setCycleFrames(uint32_t frames);
    // Before each session renders: its transport state, tempo, beat and beats per bar; the
    // bar and beat markers and the automation-track count are cleared.
    void beginSession(uint32_t transportState, float tempo, double beat, uint32_t beatsPerBar);

    // --- time stamp of the cycle ---
    const AudioTimeStamp& getTimeStamp() const { return timeStamp; }
    double getSampleTime() const { return timeStamp.sampleTime; }
    uint64_t getHostTime() const { return timeStamp.hostTime; }
    // Bit 0: sample time valid; bit 1: host time valid.
    uint32_t getTimeStampFlags() const { return timeStamp.flags; }
    uint64_t getCycleHostTime() const { return cycleHostTime; }
    void setCycleHostTime(uint64_t hostTime) { cycleHostTime = hostTime; }
    // The host time at which control frame `frame` of the cycle plays.
    uint64_t hostTimeForCtlFrame(uint32_t frame) const { return cycleHostTime + uint64_t(frame) * ticksPerCtlSample; }
    // Moves the time stamp on by `audioFrames`: the sample time when valid, and the host time
    // by the whole ticks per audio frame times the frames when valid (the rest of a split cycle).
    void advanceTimeStamp(uint32_t audioFrames);
    // Puts back a time stamp saved before a split render, without counting a cycle.
    void setTimeStamp(const AudioTimeStamp& stamp) { timeStamp = stamp; }
    uint64_t getCycleCount() const { return cycleCount; }
    void incrementCycleCount() { ++cycleCount; }

    // --- the part of the cycle being rendered ---
    uint32_t getNumFrames() const { return numFrames; }
    uint32_t getNumCtlFrames() const { return numCtlFrames; }
    // The control frames of the whole cycle as setCycleFrames last set them, whatever slice
    // is rendered now; 0 before that.
    uint32_t getCycleCtlFrames() const { return cycleCtlFrames; }
    uint32_t getAudioFrameOffset() const { return audioFrameOffset; }
    uint32_t getCtlFrameOffset() const { return ctlFrameOffset; }
    void setNumFrames(uint32_t value) { numFrames = value; }
    void setNumCtlFrames(uint32_t value) { numCtlFrames = value; }
    RenderSlice getSlice() const { return RenderSlice{numFrames, numCtlFrames, audioFrameOffset, ctlFrameOffset}; }
    void setSlice(const RenderSlice& slice);
    // Narrows the context to `ctlFrames` control frames from control frame `ctlOffset`; audio
    // frames and offset are the control figures times the control rate. Both are cut so the
    // part never reaches past the buffers' capacities.
    void setCtlSlice(uint32_t ctlOffset, uint32_t ctlFrames);

    // --- tempo, beat and transport of the session being rendered ---
    float getTempo() const { return tempo; }
    void setTempo(float value) { tempo = value; }
    double getBeat() const { return beat; }
    void setBeat(double value) { beat = value; }
    // As the session set it: 0 until a session was rendered.
    uint32_t getBeatsPerBar() const { return beatsPerBar; }
    void setBeatsPerBar(uint32_t value) { beatsPerBar = value; }
    // The bar length to divide by: 0 counts as 4.
    uint32_t getEffectiveBeatsPerBar() const { return beatsPerBar ? beatsPerBar : kDefaultBeatsPerBar; }
    uint32_t getTransportState() const { return transportState; }
    uint32_t getTransportChanged() const { return transportChanged; }
    // Records whether the state differs from the stored one, then stores it.
    void setTransportState(uint32_t state);

    // --- beat and bar markers (the master clock writes them) ---
    double getRtaBeat() const { return rtaBeat; }
    void setRtaBeat(double value) { rtaBeat = value; }
    uint32_t getBarStart() const { return barStart; }
    void setBarStart(uint32_t value) { barStart = value; }
    int32_t getBarStartFrame() const { return barStartFrame; }
    void setBarStartFrame(int32_t frame) { barStartFrame = frame; }
    int32_t getBeatStartFrame() const { return beatStartFrame; }
    void setBeatStartFrame(int32_t frame) { beatStartFrame = frame; }
    // The beat position of every control frame of the cycle (f64 per frame), or null.
    Object* getRtaClockBuffer() const { return rtaClockBuffer; }
    void setRtaClockBuffer(Object* buffer) { ostrel_base::assignRetained(rtaClockBuffer, buffer); }
    uint32_t getTrackRecState() const { return trackRecState; }
    void setTrackRecState(uint32_t value) { trackRecState = value; }

    // --- RTA recording ---
    uint32_t getRtaRecState() const { return rtaRecState; }
    void setRtaRecState(uint32_t state);
    uint32_t getRtaRequest() const { return rtaRequest; }
    // Also clears the count shown with the state.
    void setRtaRequest(uint32_t request);
    int32_t getRtaCount() const { return rtaCount; }
    double getRtaStartBeat() const { return rtaStartBeat; }
    void setRtaStartBeat(double value) { rtaStartBeat = value; }
    double getRtaEndBeat() const { return rtaEndBeat; }
    void setRtaEndBeat(double value) { rtaEndBeat = value; }
    uint32_t getRtaTakeCount() const { return rtaTakeCount; }
    void setRtaTakeCount(uint32_t value) { rtaTakeCount = value; }
    uint32_t getRtaQuantizeMode() const { return rtaQuantizeMode; }
    void setRtaQuantizeMode(uint32_t mode);
    uint32_t getRtaAutoStop() const { return rtaAutoStop; }
    void setRtaAutoStop(uint32_t value) { rtaAutoStop = value; }
    uint32_t getRtaAutoRecordLength() const { return rtaAutoRecordLength; }
    void setRtaAutoRecordLength(uint32_t beats) { rtaAutoRecordLength = beats; }
    uint32_t getAutoStopOnBeat() const { return autoStopOnBeat; }
    uint32_t getRtaTrackCount() const { return rtaTrackCount; }
    void setRtaTrackCount(uint32_t value) { rtaTrackCount = value; }
    void incrementRtaTrackCount() { ++rtaTrackCount; }
    uint32_t getRtaTracksExceeded() const { return rtaTracksExceeded; }
    void setRtaTracksExceeded(uint32_t value) { rtaTracksExceeded = value; }
    static uint32_t getMaxRtaTracks() { return kMaxRtaTracks; }
    // Whether modules play their recorded automation this cycle (on unless switched off).
    uint32_t getRtaPlayback() const { return rtaPlayback; }
    void setRtaPlayback(uint32_t value) { rtaPlayback = value; }

    // Once per cycle, after the master clock wrote rtaBeat, the markers and the request:
    // starts, counts and stops takes. Sets *changed to 1 whenever what is reported changed
    // (it never clears it).
    void updateRtaState(uint32_t* changed);

    // --- host callbacks for hosted plug-ins; `userData` is the context. Each fills only the
    // out-parameters that are not null and returns 0. ---
    static int32_t hostBeatAndTempo(void* userData, double* currentBeat, double* currentTempo);
    static int32_t hostMusicalTimeLocation(void* userData, uint32_t* samplesToNextBeat, float* timeSigUpper,
                                           uint32_t* timeSigLower, double* measureDownBeat);
    static int32_t hostTransportState(void* userData, uint8_t* isPlaying, uint8_t* stateChanged,
                                      double* currentSample, uint8_t* isCycling, double* cycleStartBeat,
                                      double* cycleEndBeat);

private:
    void initRenderContext();
    RenderContext* cloneInto(ostrel_base::MemoryManager* mm);
    void computeRates();
    void startTake(double x, uint32_t quantizeMode);
    void stopTake(double x, uint32_t quantizeMode);

    AudioTimeStamp timeStamp;
    uint64_t cycleCount = 0;
    uint64_t cycleHostTime = 0;
    uint32_t numFrames = 0;
    uint32_t numCtlFrames = 0;
    uint32_t cycleCtlFrames = 0;
    uint32_t transportState = 0;
    uint32_t transportChanged = 0;
    float tempo = 120.0f;
    uint32_t beatsPerBar = 0;
    double beat = 1.0;
    double rtaBeat = 1.0;
    uint32_t barStart = 0;
    int32_t barStartFrame = -1;
    int32_t beatStartFrame = -1;
    Object* rtaClockBuffer = nullptr;
    uint32_t trackRecState = 0;
    uint32_t rtaRecState = kRtaIdle;
    uint32_t rtaRequest = kRtaRequestNone;
    int32_t rtaCount = -1;
    double rtaStartBeat = 0.0;
    double rtaEndBeat = 0.0;
    uint32_t rtaTakeCount = 0;
    uint32_t rtaQuantizeMode = 0;
    uint32_t rtaAutoStop = 1;
    uint32_t rtaAutoRecordLength = 0;
    uint32_t autoStopOnBeat = 0;
    uint32_t rtaTrackCount = 0;
    uint32_t rtaTracksExceeded = 0;
    // The part of the cycle being rendered, and the automation-playback switch.
    uint32_t audioFrameOffset = 0;
    uint32_t ctlFrameOffset = 0;
    uint32_t rtaPlayback = 1;
};

} // namespace ostrel_model
