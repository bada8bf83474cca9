// The master clock's render pass and what it is built from: beats per control frame, the
// groove table and mapping, bar and beat arithmetic, start, stop and locate, and the clock
// messages. Runs on the render thread: nothing here allocates from the general heap (clock
// messages come from the engine's pools), locks or prints; log lines go to the domain's log
// at trace level, which on the render thread is the engine's log ring.

#include "module/midi/GrooveClock.h"

#include "base/Domain.h"
#include "base/SaturatingCast.h"
#include "event/ClockMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

constexpr uint32_t kTraceLevel = 1;
constexpr int32_t kMaxGrooveLength = 4;
constexpr double kSixteenth = 0.25;

template <class T>
T* viewOf(MediaBuffer* buffer, uint32_t* frames)
{
    if (!buffer)
        return nullptr;
    *frames = std::min(*frames, buffer->getNumFrames());
    return static_cast<T*>(buffer->getView());
}

} // namespace

// --- tempo ---

float GrooveClock::effectiveTempo()
{
    cacheOffsets();
    // The adjustment's percentage is taken in single precision, the product in double, and
    // the result narrowed: followers that compute the same figure get the same bits.
    const float adjust = floatAt(off.bpmAdjust) * 0.01f;
    return float(double(floatAt(off.tempo)) * (double(adjust) + 1.0));
}

void GrooveClock::updateBeatsPerFrame()
{
    ostrel_model::EngineContext* context = getEngineContextVirtual();
    if (!context)
        return;
    const float e = effectiveTempo();
    if (!std::isfinite(e) || !(e > 0.0f)) {
        logWarning("GrooveClock, tempo %f unusable: beats per frame stay %f\n", double(e), beatsPerFrame);
        return;
    }
    beatsPerFrame = double(e) * (1.0 / 60000.0) * context->getMsPerCtlSample();
}

// --- groove ---

void GrooveClock::buildTimingTable()
{
    cacheOffsets();
    timingTable[0] = TimingEntry{0.0, 0.0, 0.0};
    const int32_t length = std::min(intAt(off.grooveLength), kMaxGrooveLength);
    if (length < 1)
        return;
    const uint32_t n = uint32_t(4 * length);
    for (uint32_t k = 1; k <= n; ++k) {
        // Offsets beyond their range (a damaged file) would fold the map back on itself.
        const float raw = k < n && off.timingOffsets >= 0 ? getIndexedFloatParamByOffset(off.timingOffsets, k) : 0.0f;
        const double offset = k < n ? double(std::isfinite(raw) ? std::clamp(raw, -50.0f, 50.0f) : 0.0f) * 0.01 : 0.0;
        const double pos = offset * kSixteenth + kSixteenth + double(k - 1) * kSixteenth;
        timingTable[k].off = offset;
        timingTable[k].pos = pos;
        const double width = pos - timingTable[k - 1].pos;
        timingTable[k - 1].slope = width > 0.0 ? kSixteenth / width : 0.0;
    }
}

double GrooveClock::grooveMap(double p)
{
    const int32_t length = std::min(intAt(off.grooveLength), kMaxGrooveLength);
    const float amount = floatAt(off.grooveAmount);
    if (length < 1 || amount == 0.0f)
        return p;
    const int32_t n = 4 * length;
    const int32_t t = ostrel_base::saturatingInt(p);
    const int32_t q = t % length;
    const double x = double(q) + (p - double(t));
    int32_t k = n - 1;
    for (int32_t i = 0; i <= n - 2; ++i)
        if (x < timingTable[i + 1].pos) {
            k = i;
            break;
        }
    const double grooved = double(t - q) + double(k) * kSixteenth + (x - timingTable[k].pos) * timingTable[k].slope;
    return p + (grooved - p) * 0.01 * double(amount);
}

// --- bars and beats ---

void GrooveClock::barAndBeat(double p, int32_t beatsPerBar, int32_t* bar, int32_t* beat)
{
    const int64_t bpb = beatsPerBar > 0 ? beatsPerBar : 1;
    const int64_t t = ostrel_base::saturatingInt(p);
    const int64_t bar0 = t / bpb;
    *bar = ostrel_base::saturatingInt(double(bar0 + 1));
    *beat = ostrel_base::saturatingInt(double(t - bar0 * bpb + 1));
}

void GrooveClock::setBarAndBeatParams(double p)
{
    int32_t bar = 0, beat = 0;
    barAndBeat(p, intAt(off.beatsPerBar), &bar, &beat);
    storeInt(kCurrBar, off.currBar, bar);
    storeInt(kCurrBeat, off.currBeat, beat);
}

// --- messages ---

RenderContext* GrooveClock::renderContext() { return dynamic_cast<RenderContext*>(getEngineContextVirtual()); }

ostrel_model::CadmoDomain* GrooveClock::cadmoDomain()
{
    ostrel_base::Domain* domain = getDomain();
    const uint32_t code = domain ? domain->getTypeCode() : 0;
    if (domain != castDomainFrom || code != castDomainCode) {
        castDomainFrom = domain;
        castDomainCode = code;
        castDomain = dynamic_cast<ostrel_model::CadmoDomain*>(domain);
    }
    return castDomain;
}

void GrooveClock::sendClockMessage(uint32_t type, uint32_t value)
{
    ostrel_model::EngineContext* context = getEngineContextVirtual();
    ostrel_base::Domain* domain = getDomain();
    if (!context || !domain)
        return;
    bool named = false;
    const ostrel_base::EntityId engine = context->getEngineEid(&named);
    if (!named)
        return;
    ostrel_event::ClockMessage* message = ostrel_event::ClockMessage::create(MM(), getEntityId(), engine, type);
    if (!message)
        return;
    message->setPosition(position);
    message->setIntValue(value);
    domain->postEvent(message);
}

// --- transport ---

void GrooveClock::start()
{
    cacheOffsets();
    tellLoadedPosition();
    running = 1;
    logAt(kTraceLevel, "\nGrvClk.start, this: %p\n", static_cast<void*>(this));
    storeInt(kClockRunState, off.clockRunState, 1);
    syncOnStart();
    if (masterClock) {
        ostrel_model::ModuleGroup* group = getGroup();
        if (auto* session = group ? dynamic_cast<ostrel_model::Session*>(group->getSession()) : nullptr)
            session->primeTakeIncrement();
        sendClockMessage(kClockStart, 0);
    }
}

void GrooveClock::stop()
{
    cacheOffsets();
    running = 0;
    logAt(kTraceLevel, "GrvClk.stop, isMaster: %d rta rec: %d\n", int(masterClock), int(intAt(off.rtaRecord)));
    storeInt(kClockRunState, off.clockRunState, 0);
    syncOnStop();
    if (!masterClock)
        return;
    sendClockMessage(kClockStop, 0);
    if (intAt(off.rtaRecord) != 0) {
        setParamById(kRtaRecord, 0, ParamValue::fromInt(0), 1, 0, 0);
        sendClockMessage(kRtaRecordingEnded, 0);
    }
    if (resetOnStop && !isExtSyncArmed()) {
        reset();
        sendClockMessage(kClockWasReset, 0);
    }
    syncAfterStop();
}

void GrooveClock::tellLoadedPosition()
{
    if (!loadedLocatePending)
        return;
    loadedLocatePending = 0;
    if (masterClock)
        locateToBeatWithValue(position, 0);
}

void GrooveClock::locateToBeat(double beat) { locateToBeatWithValue(beat, 0); }

void GrooveClock::locateToBeatWithValue(double beat, uint32_t value)
{
    cacheOffsets();
    position = beat;
    syncOnLocate(beat);
    sendClockMessage(kClockBar, value);
    RenderContext* context = masterClock ? renderContext() : nullptr;
    if (context)
        context->setBarStart(1);
    setBarAndBeatParams(beat);
    storeFloat(kRawBeat, off.rawBeat, float(beat));
    if (masterClock) {
        logAt(kTraceLevel, "GrooveClock.sendLocateEvent\n");
        sendClockMessage(kClockLocate, value);
    }
}

// --- render ---

void GrooveClock::fillStopped(double* groove, double* standard, float* gate, uint32_t frames, double p)
{
    // Followers that read either clock while the transport stands see where it stands, not
    // what the buffer held before.
    for (uint32_t i = 0; i < frames; ++i) {
        if (groove)
            groove[i] = p;
        if (standard)
            standard[i] = p;
        if (gate)
            gate[i] = 0.0f;
    }
}

void GrooveClock::render(RenderContext* context)
{
    if (!context)
        return;
    cacheOffsets();
    uint32_t frames = context->getNumCtlFrames();
    double* groove = viewOf<double>(getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0), &frames);
    double* standard = viewOf<double>(getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 1), &frames);
    float* gate = viewOf<float>(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0), &frames);
    const int32_t bpb = std::max(1, intAt(off.beatsPerBar));
    readSyncInput(context);
    double p0 = position;
    syncOutBeginCycle(context);

    if (intAt(off.bypass) != 0) {
        fillStopped(groove, standard, gate, frames, p0);
        syncOutEndCycle();
        return;
    }
    // Long before anyone can press Play the followers hear where a project read at a saved
    // position stands, as after a locate.
    if (loadedLocatePending && !running)
        tellLoadedPosition();
    if (pendingStop) {
        pendingStop = 0;
        stop();
        // The session set the transport running for this cycle before the clock rendered:
        // the modules after the clock stop in this cycle, at its first frame, as the clock does.
        if (masterClock)
            context->setTransportState(0);
    }
    if (follow.armed) {
        applySyncNotifications(context);
        p0 = position; // a locate of the device moves where the cycle starts
    }
    if (masterClock) {
        const uint32_t record = uint32_t(intAt(off.record));
        if (record != context->getTrackRecState()) {
            context->setTrackRecState(record);
            logAt(kTraceLevel, "GrooveClock trackRecState: %d\n", int(record));
            sendClockMessage(record ? kTransportRecordStarted : kTransportRecordEnded, 0);
        }
    }
    syncStartPending();
    double p = p0;
    if (running)
        p = runFrames(context, groove, standard, gate, frames, bpb);
    else
        fillStopped(groove, standard, gate, frames, p0);
    syncOutEndCycle();
    if (p != p0) {
        position = p;
        storeFloat(kRawBeat, off.rawBeat, float(p));
        detectJump(jumpReference, p);
    }
}

// A step that binary fractions cannot hold (1/6000 of a beat at 120 bpm) leaves the running
// sum a hair below a whole beat at the frame that should reach it, so that beat would come a
// frame late, by a different amount each beat: loops cut on beats would not be whole beats and
// would drift against the clock. A sum within far less than a frame of a whole beat is that beat.
double GrooveClock::snapToBeat(double now, double prev)
{
    constexpr double kBeatSnap = 1e-9;
    const double whole = std::round(now);
    return whole > prev && std::fabs(now - whole) < kBeatSnap ? whole : now;
}

double GrooveClock::runFrames(RenderContext* context, double* groove, double* standard, float* gate, uint32_t frames,
                              int32_t bpb)
{
    if (follow.armed)
        beginFollowedFrames(context);
    const double d = beatsPerFrame;
    // With a sync clock the cycle starts where its time base says; otherwise where it ended.
    const double s = syncStartPosition(position);
    double prev = position;
    double lastBeat = 0.0;
    bool beatStarted = false;
    jumpReference = position;
    for (uint32_t i = 0; i < frames; ++i) {
        renderFrame = int32_t(i);
        // Following a device, each frame moves to where the device's ticks lead.
        const double from = follow.armed ? prev : i == 0 ? s : prev;
        const double step = follow.armed ? followedPosition(prev, i) - prev : d;
        bool located = false;
        double now = snapToBeat(from + step, prev);
        const bool forced = prev == 0.0 && now > 0.0;
        if (forced)
            logAt(kTraceLevel, "GC FORCE NEW BAR AND BEAT!\n");
        if (forced || std::trunc(now) > std::trunc(prev)) {
            sendClockMessage(kClockBeat, i);
            if (masterClock) {
                context->setBeatStartFrame(int32_t(i));
                lastBeat = now;
                beatStarted = true;
            }
            int32_t bar = 0, beat = 0;
            barAndBeat(now, bpb, &bar, &beat);
            if (bar != intAt(off.currBar) || forced) {
                if (transLoopState == 1 && double(bar - 1) == transLoopEnd) {
                    const double target = transLoopStart * double(bpb);
                    logAt(kTraceLevel, "TransLoop locate from: %f to %f\n", transLoopEnd * double(bpb), target);
                    // The jump is the clock's own: it must not come back as a locate from outside.
                    jumpReference += target - now;
                    locateToBeatWithValue(target, i);
                    now = position;
                    located = true;
                } else {
                    sendClockMessage(kClockBar, i);
                }
                if (masterClock) {
                    context->setBarStart(1);
                    context->setBarStartFrame(int32_t(i));
                }
            }
            setBarAndBeatParams(now);
        }
        // The sync output's clocks of this frame (after a locate here, the locate's messages
        // stand for them).
        if (!located)
            syncOut.frame(i, from, step);
        if (standard)
            standard[i] = now;
        if (groove)
            groove[i] = grooveMap(now);
        if (gate)
            gate[i] = 1.0f;
        prev = now;
    }
    renderFrame = -1;
    if (masterClock) {
        const double first = groove && frames ? groove[0] : prev;
        context->setBeat(first);
        context->setRtaBeat(beatStarted ? lastBeat : first);
        if (rtaRecordRequest) {
            context->setRtaRequest(rtaRecordRequest);
            rtaRecordRequest = 0;
        }
        if (ostrel_model::CadmoDomain* engine = cadmoDomain()) {
            uint32_t changed = 0;
            engine->renderRta(&changed);
            if (changed)
                storeInt(kRtaRecord, off.rtaRecord,
                         context->getRtaRecState() == RenderContext::kRtaRecording ? 1 : 0);
        }
    }
    return prev;
}

// A move between two cycles that the clock did not make itself (a new time from the sync
// clock) tells followers to locate, one cycle later, once the position is past the start.
void GrooveClock::detectJump(double reference, double p)
{
    jumpReference = reference;
    if (p < jumpReference - kJumpBack || p > jumpReference + kJumpForward) {
        logAt(kTraceLevel, "GC: suprise locate detected prev: %f curr: %f\n", jumpReference, p);
        surpriseLocate = 1;
    } else if (p > 0.0 && surpriseLocate) {
        logAt(kTraceLevel, "GC: suprise locate!%f\n", p);
        logAt(kTraceLevel, "GrooveClock.sendLocateEvent\n");
        sendClockMessage(kClockLocate, 0);
        surpriseLocate = 0;
    }
}

} // namespace ostrel_module
