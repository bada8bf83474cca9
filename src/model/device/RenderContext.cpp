/*
 * Keeps the timing state of a render cycle: rates, frame counts, transport, beat position and the
 * RTA take. The rates have to be set first, because setCycleFrames and setCtlSlice convert between
 * audio and control frames with controlRate and the buffer sizes. A cycle then goes through
 * beginCycle and setCycleFrames, after which the slice setters narrow the current range without
 * touching the cycle's own control frame count. updateRtaState moves the take on from the beat and
 * bar marks of the moment, and the static host callbacks answer from the same fields.
 */
#include "model/device/RenderContext.h"

#include "base/SaturatingCast.h"
#include "plat/HostTime.h"
#include "plat/UserDefaults.h"

#include <cmath>
#include <cstdint>

namespace ostrel_model {

namespace {

// The whole part of a beat figure as an int32: toward zero, saturated, NaN as 0.
int32_t wholePart(double v)
{
    return ostrel_base::saturatingInt(v);
}

// A non-negative figure as a u32 sample count: NaN, negative and infinite figures give 0,
// figures beyond the range saturate.
uint32_t sampleCount(double v)
{
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(v > 0.0) || std::isinf(v))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so the limit is tested before
    // the cast.
    if (v >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(v);
}

bool usableRates(double sampleRate, uint32_t controlRate)
{
    // NaN fails the first test and infinity the second. Both rates must be above zero because
    // computeRates divides by the sample rate and setCycleFrames by the control rate.
    return sampleRate > 0.0 && std::isfinite(sampleRate) && controlRate > 0;
}

uint32_t prefOrDefault(const ostrel_plat::UserDefaults& prefs, const char* key, uint32_t fallback)
{
    // A stored zero is kept as a real setting; only a negative value, which would turn into a huge
    // unsigned number, gives way to the fallback.
    const int32_t stored = prefs.getInt(key, int32_t(fallback));
    return stored < 0 ? fallback : uint32_t(stored);
}

} // namespace

// --- creation, clone, end ---

RenderContext* RenderContext::create(ostrel_base::MemoryManager* mm, ostrel_base::Domain* engine)
{
    return create(mm, engine, ostrel_plat::UserDefaults::standard());
}

RenderContext* RenderContext::create(ostrel_base::MemoryManager* mm, ostrel_base::Domain* engine,
                                     const ostrel_plat::UserDefaults& prefs)
{
    RenderContext* ctx = Object::construct<RenderContext>(mm);
    if (!ctx)
        return nullptr;
    ctx->initAutoreleased();
    ctx->initEngineContext(engine, &prefs);
    // This comes after the base set-up and leaves the RTA quantize mode and record length at 0, so
    // readRenderPrefs has to be called on the finished context, not before.
    ctx->initRenderContext();
    return ctx;
}

// For a fresh object only: rtaClockBuffer is set to null without a release, so a buffer already
// held would leak.
void RenderContext::initRenderContext()
{
    timeStamp = AudioTimeStamp{};
    cycleCount = 0;
    cycleHostTime = 0;
    numFrames = 0;
    numCtlFrames = 0;
    cycleCtlFrames = 0;
    transportState = 0;
    transportChanged = 0;
    tempo = 120.0f;
    beatsPerBar = 0;
    beat = 1.0;
    rtaBeat = 1.0;
    barStart = 0;
    // A frame of -1 means that no bar or beat starts; updateRtaState takes a beatStartFrame of 0
    // or more as a beat starting, so 0 would not do here.
    barStartFrame = -1;
    beatStartFrame = -1;
    rtaClockBuffer = nullptr;
    trackRecState = 0;
    rtaRecState = kRtaIdle;
    rtaRequest = kRtaRequestNone;
    rtaCount = -1;
    rtaStartBeat = 0.0;
    rtaEndBeat = 0.0;
    rtaTakeCount = 0;
    rtaQuantizeMode = 0;
    rtaAutoStop = 1;
    rtaAutoRecordLength = 0;
    autoStopOnBeat = 0;
    rtaTrackCount = 0;
    rtaTracksExceeded = 0;
    audioFrameOffset = 0;
    ctlFrameOffset = 0;
    rtaPlayback = 1;
}

RenderContext* RenderContext::cloneInto(ostrel_base::MemoryManager* mm)
{
    RenderContext* copy = Object::construct<RenderContext>(mm);
    if (!copy)
        return nullptr;
    copy->initAutoreleased();
    // No preference read here: the engine clones on its render thread, and the flag is copied.
    copy->initEngineContext(engine, nullptr);
    // The defaults go in before the copies below, which they would otherwise wipe out. The cycle's
    // time stamp and cycle count are not among the fields copied here by name.
    copy->initRenderContext();
    copy->copyRatesFrom(*this);
    copy->cycleHostTime = cycleHostTime;
    copy->numFrames = numFrames;
    copy->numCtlFrames = numCtlFrames;
    copy->cycleCtlFrames = cycleCtlFrames;
    copy->transportState = transportState;
    return copy;
}

ostrel_base::Object* RenderContext::clone() { return cloneInto(MM()); }

ostrel_base::Object* RenderContext::cloneWithMemoryManager(ostrel_base::MemoryManager* mm) { return cloneInto(mm); }

void RenderContext::deInit()
{
    // The context owns a reference to the clock buffer and gives it up before the base class ends
    // the object.
    ostrel_base::releaseAndClear(rtaClockBuffer);
    EngineContext::deInit();
}

// --- rates ---

void RenderContext::computeRates()
{
    // Worked example: at 48000 Hz with 64 audio frames per control frame, a control frame lasts
    // 1.333 ms and an audio frame 0.02083 ms. With a host clock of 1,000,000,000 ticks a second
    // that makes 1333333 ticks per control frame, cut to a whole number, and about 20833.33 per
    // audio frame.
    const double ticksPerMs = ostrel_plat::HostTime::frequency() * 0.001;
    msPerCtlSample = double(controlRate) * 1000.0 / audioSampleRate;
    msPerAudioSample = 1000.0 / audioSampleRate;
    ticksPerCtlSample = uint64_t(msPerCtlSample * ticksPerMs);
    ticksPerAudioSample = ticksPerMs / (0.001 * audioSampleRate);
}

bool RenderContext::setupRates(double sampleRate, uint32_t rate, uint32_t buffSize, uint32_t ctlSize)
{
    // The check precedes every store, so a refused call leaves the former rates and sizes in
    // force.
    if (!usableRates(sampleRate, rate)) {
        logError("RenderContext.setupRates, refused sample rate: %f control rate: %u\n", sampleRate, rate);
        return false;
    }
    audioSampleRate = sampleRate;
    controlRate = rate;
    audioBuffSize = buffSize;
    ctlBufferSize = ctlSize;
    // Until the first setCycleFrames the context stands for a full control buffer. updateRates
    // leaves this count alone.
    numCtlFrames = ctlSize;
    computeRates();
    const double ticksPerMs = ostrel_plat::HostTime::frequency() * 0.001;
    log("Eng, _hostTicksPerMS: %f ticksPerCtlSample: %f, %lu sampRate: %f ticksPerAudioSample: %f\n", ticksPerMs,
        msPerCtlSample * ticksPerMs, static_cast<unsigned long>(ticksPerCtlSample), audioSampleRate,
        ticksPerAudioSample);
    return true;
}

void RenderContext::readRenderPrefs(const ostrel_plat::UserDefaults& prefs)
{
    // The last two values overwrite what initRenderContext set. A record length of 0 with auto
    // stop on would end a take as soon as the beat reaches its start.
    midiAudioSampleOffset = prefOrDefault(prefs, "MidiAudioSampleOffset", 0);
    rtaQuantizeMode = prefOrDefault(prefs, "RtaQuantizeMode", kDefaultRtaQuantizeMode);
    rtaAutoRecordLength = prefOrDefault(prefs, "RtaAutoRecordLength", kDefaultRtaAutoRecordLength);
}

bool RenderContext::updateRates(double sampleRate, uint32_t buffSize, uint32_t ctlSize, uint32_t rate)
{
    if (!usableRates(sampleRate, rate)) {
        logError("RenderContext.updateRates, refused sample rate: %f control rate: %u\n", sampleRate, rate);
        return false;
    }
    audioSampleRate = sampleRate;
    audioBuffSize = buffSize;
    ctlBufferSize = ctlSize;
    // The control rate is stored before anything is derived from it, so milliseconds and
    // ticks per control frame always describe the same control rate.
    controlRate = rate;
    computeRates();
    return true;
}

// --- the cycle ---

void RenderContext::beginCycle(const AudioTimeStamp& stamp)
{
    timeStamp = stamp;
    // Kept apart from timeStamp because advanceTimeStamp moves the stamp forward within the cycle,
    // while this stays at the cycle's start.
    cycleHostTime = stamp.hostTime;
    ++cycleCount;
}

bool RenderContext::setCycleFrames(uint32_t frames)
{
    numFrames = frames;
    // The division drops a remainder: 512 frames at a control rate of 64 give 8 control frames,
    // 500 give 7. A control rate of 0 gives none instead of dividing by zero.
    uint32_t n = controlRate ? frames / controlRate : 0;
    const bool fits = n <= ctlBufferSize;
    // When the control buffer is too small the count is cut and the caller told by false: 1024
    // frames at 64 need 16, so a buffer of 8 yields 8. numFrames still holds all 1024.
    if (!fits)
        n = ctlBufferSize;
    numCtlFrames = n;
    cycleCtlFrames = n;
    audioFrameOffset = 0;
    ctlFrameOffset = 0;
    return fits;
}

void RenderContext::beginSession(uint32_t state, float sessionTempo, double sessionBeat, uint32_t sessionBeatsPerBar)
{
    // Goes through the setter so that transportChanged is worked out against the state before this
    // session.
    setTransportState(state);
    tempo = sessionTempo;
    beat = sessionBeat;
    beatsPerBar = sessionBeatsPerBar;
    barStart = 0;
    barStartFrame = -1;
    beatStartFrame = -1;
    rtaTrackCount = 0;
}

void RenderContext::advanceTimeStamp(uint32_t audioFrames)
{
    // Each half of the stamp moves only when its flag marks it valid; a field not marked valid is
    // left as it came.
    if (timeStamp.flags & AudioTimeStamp::kSampleTimeValid)
        timeStamp.sampleTime += double(audioFrames);
    if (timeStamp.flags & AudioTimeStamp::kHostTimeValid)
        timeStamp.hostTime += uint64_t(ticksPerAudioSample) * audioFrames;
}

void RenderContext::setSlice(const RenderSlice& slice)
{
    // The slice is taken as given, with no limits applied, so it must already lie within the
    // buffers; setCtlSlice is the variant that clamps.
    numFrames = slice.numFrames;
    numCtlFrames = slice.numCtlFrames;
    audioFrameOffset = slice.audioFrameOffset;
    ctlFrameOffset = slice.ctlFrameOffset;
}

void RenderContext::setCtlSlice(uint32_t ctlOffset, uint32_t ctlFrames)
{
    // The offset is limited first so that the subtraction in the next test cannot wrap below zero.
    if (ctlOffset > ctlBufferSize)
        ctlOffset = ctlBufferSize;
    if (ctlFrames > ctlBufferSize - ctlOffset)
        ctlFrames = ctlBufferSize - ctlOffset;
    // Multiplied in 64 bits so that a large control rate cannot overflow before the limit is
    // applied. With 8 control frames, a rate of 64 and 512 audio frames, a request for 4 frames at
    // offset 6 becomes 2 control frames, audio offset 384 and 128 audio frames.
    uint64_t audioOffset = uint64_t(ctlOffset) * controlRate;
    if (audioOffset > audioBuffSize)
        audioOffset = audioBuffSize;
    uint64_t audioFrames = uint64_t(ctlFrames) * controlRate;
    if (audioFrames > audioBuffSize - audioOffset)
        audioFrames = audioBuffSize - audioOffset;
    ctlFrameOffset = ctlOffset;
    numCtlFrames = ctlFrames;
    audioFrameOffset = uint32_t(audioOffset);
    numFrames = uint32_t(audioFrames);
}

void RenderContext::setTransportState(uint32_t state)
{
    // Compared before the new state is stored. Setting the same state again clears the flag, so it
    // marks a change only until the next call.
    transportChanged = state != transportState ? 1 : 0;
    transportState = state;
}

// --- RTA ---

void RenderContext::setRtaRecState(uint32_t state)
{
    log("RenderContext.setRtaRecState: %d", int(state));
    rtaRecState = state;
}

void RenderContext::setRtaRequest(uint32_t request)
{
    rtaRequest = request;
    // The count belonged to the former request; -1 says there is none until updateRtaState works
    // out a new one.
    rtaCount = -1;
}

void RenderContext::setRtaQuantizeMode(uint32_t mode)
{
    log("RenderContext.setRtaQuantizeMode: %d", int(mode));
    rtaQuantizeMode = mode;
}

void RenderContext::startTake(double x, uint32_t q)
{
    setRtaRecState(kRtaRecording);
    // A quantized take starts on the nearest whole beat, since the cycle that notices the beat may
    // lie slightly off it: 8.02 becomes 8. Without quantizing the exact beat is kept.
    rtaStartBeat = q != kRtaQuantizeNone ? std::round(x) : x;
    // A negative end marks a take that is still open.
    rtaEndBeat = -1.0;
    log("~~~~~~RTA start REC, beat: %f rta start: %f qMode: %d stop: %d len: %d\n", x, rtaStartBeat, int(q),
        int(rtaAutoStop), int(rtaAutoRecordLength));
    ++rtaTakeCount;
    rtaRequest = kRtaRequestNone;
    autoStopOnBeat = 0;
}

void RenderContext::stopTake(double x, uint32_t q)
{
    // The stopped state lasts until the next updateRtaState call, which turns it into idle. That
    // check comes before the stop in the sequence, so the two never happen in one call.
    setRtaRecState(kRtaStopped);
    rtaEndBeat = q != kRtaQuantizeNone ? std::round(x) : x;
    log("~~~~~~RTA STOP REC, beat: %f rta end: %f (autoStopOnBeat: %d)\n", x, rtaEndBeat, int(autoStopOnBeat));
    rtaRequest = kRtaRequestNone;
    rtaCount = -1;
    autoStopOnBeat = 0;
}

// Runs a fixed sequence: queue or start, stopped to idle, count, then stop. A take started here
// can therefore already be counted in the same call. The flag behind `changed` is only ever set to
// 1, so the caller must clear it beforehand; null is allowed.
void RenderContext::updateRtaState(uint32_t* changed)
{
    uint32_t dummy = 0;
    uint32_t& report = changed ? *changed : dummy;
    const double x = rtaBeat;
    const uint32_t q = rtaQuantizeMode;
    const bool beatStarts = beatStartFrame >= 0;

    if (rtaRequest == kRtaRequestStart) {
        if (beatStarts && q == kRtaQuantizeBar) {
            // Beats left before the bar that starts the take; a context no session has set
            // up yet counts four beats to the bar.
            const uint32_t bpb = getEffectiveBeatsPerBar();
            // With four beats to the bar, beat 5.2 gives 4 - 1 - 1 = 2: beats 6 and 7 still pass
            // before the bar at 8. A negative beat counts as 0, because converting it to unsigned
            // would be undefined.
            const uint64_t whole = x > 0.0 ? uint64_t(x) : 0;
            rtaCount = int32_t(bpb - 1u - uint32_t(whole % bpb));
            report = 1;
            log("**~~~~~~RTA QUEUED: %d\n", int(rtaCount));
        }
        // Unquantized requests start at once, while bar and beat requests stay pending over calls
        // until their mark comes up.
        if (q == kRtaQuantizeNone || (q == kRtaQuantizeBar && barStart != 0) || (q == kRtaQuantizeBeat && beatStarts)) {
            startTake(x, q);
            report = 1;
        }
    }
    if (rtaRecState == kRtaStopped) {
        log("~~~~~~RTA : start play, curr beat: %f\n", x);
        setRtaRecState(kRtaIdle);
        report = 1;
    }
    if (beatStarts && rtaRecState == kRtaRecording && rtaAutoStop != 0) {
        // Counts from 1: a take begun at 8 shows 4 at beat 11.01. Cutting toward zero keeps the
        // first count at 1 even when the start was rounded up past the current beat, as from 7.98
        // to 8.
        rtaCount = wholePart(x - rtaStartBeat) + 1;
        report = 1;
        log("**~~~~~~RTA REC: %d of %d\n", int(rtaCount), int(rtaAutoRecordLength));
    }
    if (rtaRecState == kRtaRecording && rtaAutoStop != 0 && x - rtaStartBeat >= double(rtaAutoRecordLength)) {
        // A stop already asked for is left as it is, so it still waits for its bar or beat even
        // when the length is reached. An automatic stop sets autoStopOnBeat and goes straight on
        // to stopTake, which clears it.
        if (rtaRequest != kRtaRequestStop) {
            log("~~~~~~RTA AUTO STOP at: %f newBeatOffset: %d\n", x, int(beatStartFrame));
            rtaRequest = kRtaRequestStop;
            autoStopOnBeat = 1;
        }
    } else if (rtaRequest != kRtaRequestStop) {
        return;
    }

    // A stop waits for its bar or beat unless quantizing is off or the stop is automatic.
    if (q != kRtaQuantizeNone && autoStopOnBeat != 1) {
        const bool due = (q == kRtaQuantizeBar && barStart != 0) || (q == kRtaQuantizeBeat && beatStarts);
        if (!due)
            return;
    }
    stopTake(x, q);
    report = 1;
}

// --- host callbacks ---

int32_t RenderContext::hostBeatAndTempo(void* userData, double* currentBeat, double* currentTempo)
{
    // userData must point to a RenderContext, since the cast cannot check it; null is answered
    // with an error code. Each output pointer may be null when the host does not want that value.
    const auto* ctx = static_cast<const RenderContext*>(userData);
    if (!ctx)
        return kHostCallbackNoContext;
    if (currentBeat)
        *currentBeat = ctx->beat;
    if (currentTempo)
        *currentTempo = double(ctx->tempo);
    return 0;
}

int32_t RenderContext::hostMusicalTimeLocation(void* userData, uint32_t* samplesToNextBeat, float* timeSigUpper,
                                               uint32_t* timeSigLower, double* measureDownBeat)
{
    const auto* ctx = static_cast<const RenderContext*>(userData);
    if (!ctx)
        return kHostCallbackNoContext;
    const uint32_t bpb = ctx->getEffectiveBeatsPerBar();
    if (samplesToNextBeat) {
        // On a whole beat the next beat is a full beat away, not here.
        double toNext = std::ceil(ctx->beat) - ctx->beat;
        if (toNext == 0.0)
            toNext = 1.0;
        // At 120 beats a minute and 1.3333 ms per control frame this is 0.0026667 beats, so a full
        // beat with 64 audio frames per control frame comes to 24000 samples. A tempo of 0 makes
        // the quotient infinite, which sampleCount turns into 0.
        const double beatsPerCtlFrame = double(ctx->tempo) * (1.0 / 60000.0) * ctx->msPerCtlSample;
        *samplesToNextBeat = sampleCount(double(ctx->controlRate) * toNext / beatsPerCtlFrame);
    }
    if (timeSigUpper)
        *timeSigUpper = float(bpb);
    if (timeSigLower)
        *timeSigLower = 4;
    // Integer division finds the bar: beat 6.5 with four beats to the bar gives 4 * (6 / 4) = 4.
    // The product is formed in 64 bits because wholePart can return the largest int32.
    if (measureDownBeat)
        *measureDownBeat = double(int64_t(bpb) * (int64_t(wholePart(ctx->beat)) / int64_t(bpb)));
    return 0;
}

int32_t RenderContext::hostTransportState(void* userData, uint8_t* isPlaying, uint8_t* stateChanged,
                                          double* currentSample, uint8_t* isCycling, double* cycleStartBeat,
                                          double* cycleEndBeat)
{
    const auto* ctx = static_cast<const RenderContext*>(userData);
    if (!ctx)
        return kHostCallbackNoContext;
    if (isPlaying)
        *isPlaying = uint8_t(ctx->transportState);
    if (stateChanged)
        *stateChanged = uint8_t(ctx->transportChanged);
    if (currentSample) {
        // The position follows from the beat at the present tempo, not from a running sample
        // counter: beat 10 at 120 is 5 seconds, or 240000 samples at 48000 Hz. A tempo of 0 or
        // less gives 0 instead of a division by zero.
        const double beatsPerSecond = double(ctx->tempo) * (1.0 / 60.0);
        *currentSample = beatsPerSecond > 0.0 ? ctx->audioSampleRate * ctx->beat / beatsPerSecond : 0.0;
    }
    // No loop is ever reported, so both cycle bounds are given as 0.
    if (isCycling)
        *isCycling = 0;
    if (cycleStartBeat)
        *cycleStartBeat = 0.0;
    if (cycleEndBeat)
        *cycleEndBeat = 0.0;
    return 0;
}

} // namespace ostrel_model
