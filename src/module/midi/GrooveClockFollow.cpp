// The master clock following MIDI synchronisation from the device connected last to its
// "MIDI In": beat clock (SyncModeIn 0: ticks, start, continue, stop, song position; the tempo
// comes from the ticks) or time code (SyncModeIn 1: quarter frames and full frames; the clock
// keeps its own tempo and runs where the time code says, freewheeling a quarter of a second
// when it stops coming).
//
// While it follows, the clock's frames advance at the followed rate and never go back: the
// position runs along the estimator's line through the newest tick and waits when a tick is
// late, rather than running at the old tempo and being pulled back every cycle. The followed
// tempo is stored for the interface without passing through the parameter hooks, and
// beatsPerFrame follows it too, so the clock carries on at that rate when reception ends.
//
// Render-thread parts (readSyncInput, applySyncNotifications, beginFollowedFrames,
// followedPosition) allocate nothing and lock nothing; their lines go to the engine's log ring.

#include "module/midi/GrooveClock.h"

#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/Port.h"
#include "plat/SyncClock.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::MidiDirectPort;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

constexpr uint32_t kFollowLog = 1;
constexpr float kLowestKeptTempo = 1.0f;
constexpr float kHighestKeptTempo = 500.0f;
constexpr float kResetTempo = 120.0f;
// The followed tempo is stored only when it moved by more than this.
constexpr float kTempoStep = 0.01f;

// Control frames a second of the clock's engine context (0 without one).
double followCtlFramesPerSecond(ostrel_model::EngineContext* context)
{
    const double ms = context ? context->getMsPerCtlSample() : 0.0;
    return ms > 0.0 ? 1000.0 / ms : 0.0;
}

// The port that the last connection of `midiIn` reaches, when it reads a MIDI device.
MidiDirectPort* followSourcePort(Port* midiIn)
{
    const uint32_t n = midiIn ? midiIn->getNumConnections() : 0;
    return n ? MidiDirectPort::cast(midiIn->getConnection(n - 1)) : nullptr;
}

} // namespace

// --- reception ---

void GrooveClock::portWasConnected(Port* ownPort, Port* otherPort)
{
    StandardModule::portWasConnected(ownPort, otherPort);
    if (syncSourceChanged(ownPort)) {
        disableSyncReception();
        reevaluateSyncReception();
    }
}

void GrooveClock::portWasDisconnected(Port* ownPort, Port* otherPort)
{
    StandardModule::portWasDisconnected(ownPort, otherPort);
    if (syncSourceChanged(ownPort)) {
        disableSyncReception();
        reevaluateSyncReception();
    }
}

// A connection of "MIDI In" changed on a clock that follows or is to follow. Clocks with
// reception off, and clocks being taken apart, have nothing to re-evaluate.
bool GrooveClock::syncSourceChanged(Port* ownPort)
{
    if (!ownPort || !getModuleMeta() || ownPort != getPortById(kMidiInPort))
        return false;
    return follow.armed || getIntParam(kSyncEnable) != 0;
}

void GrooveClock::reevaluateSyncReception()
{
    if (getIntParam(kSyncModeIn) > 1 || getIntParam(kSyncEnable) == 0)
        disableSyncReception();
    else
        setupSyncReception();
}

void GrooveClock::setupSyncReception()
{
    logAt(kFollowLog, ">>>GrooveClk.setup midi sync receive\n");
    if (!masterClock || !getEngineContextVirtual()) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no CA Clock available\n");
        return;
    }
    if (getIntParam(kSyncEnable) == 0)
        return;
    Port* midiIn = getPortById(kMidiInPort);
    const uint32_t n = midiIn ? midiIn->getNumConnections() : 0;
    if (n == 0) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no conn ports!\n");
        return;
    }
    Port* source = midiIn->getConnection(n - 1);
    if (!source) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no conn port\n");
        return;
    }
    MidiDirectPort* direct = MidiDirectPort::cast(source);
    if (!direct) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no midi direct port\n");
        return;
    }
    ostrel_model::MidiEndpoint* endpoint = direct->getMidiInputEndpoint();
    if (!endpoint) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no midi endpoint\n");
        return;
    }
    if (endpoint->getEndpointRef() == 0) {
        logAt(kFollowLog, "GrvClk.setupMidiSyncRcv, no endpoint ref\n");
        return;
    }
    const int32_t mode = getIntParam(kSyncModeIn) == 1 ? SyncFollowState::kTimeCode : SyncFollowState::kBeatClock;
    follow.clearFollowing();
    follow.mode = mode;
    follow.decoder.setSmpteFormat(getIntParam(kSmpteFormat));
    // Messages already kept for this cycle were sent before reception began.
    follow.reportedDrops = direct->getSyncDropped();
    logAt(kFollowLog, "GC, set CAClock sync source, status: %d\n", 0);
    // The sync clock stands aside while the device leads: no start or time of its own.
    if (syncClock) {
        logAt(kFollowLog, "arm CA Clock\n");
        syncClock->arm();
    }
    follow.armed = 1;
    const int32_t status = mode == SyncFollowState::kBeatClock ? 1 : 2;
    if (getIntParam(kExtSyncStatus) != status)
        setParamById(kExtSyncStatus, 0, ParamValue::fromInt(status), 1, 0, 0);
}

void GrooveClock::disableSyncReception()
{
    logAt(kFollowLog, "GrooveClock.disableMidiSyncReception\n");
    if (follow.armed)
        logAt(kFollowLog, ".. disarm CA clock\n");
    if (syncClock && syncClock->isArmed())
        syncClock->disarm();
    follow.clearFollowing();
    if (getIntParam(kExtSyncStatus) != 0)
        setParamById(kExtSyncStatus, 0, ParamValue::fromInt(0), 1, 0, 0);
    const float e = effectiveTempo();
    if (e < kLowestKeptTempo || e > kHighestKeptTempo)
        setParamById(kTempo, 0, ParamValue::fromFloat(kResetTempo), 1, 0, 0);
}

// --- the cycle ---

void GrooveClock::readSyncInput(RenderContext* context)
{
    const uint32_t frames = context->getNumCtlFrames();
    const uint32_t first = context->getCtlFrameOffset();
    follow.cycleStart = follow.ctlClock;
    follow.ctlClock += frames;
    if (!follow.armed)
        return;
    if (MidiDirectPort* port = followSourcePort(getPortById(kMidiInPort))) {
        const ostrel_model::MidiSyncMessage* messages = port->getSyncMessages();
        for (uint32_t k = 0; k < port->getSyncMessageCount(); ++k) {
            const ostrel_model::MidiSyncMessage& m = messages[k];
            // A split cycle renders its parts one after the other: each reads its own frames.
            if (m.frame < first || m.frame - first >= frames)
                continue;
            const MidiSyncEvent event = follow.decoder.decode(m);
            if (event.kind != MidiSyncEvent::kNone)
                handleSyncEvent(event, double(follow.cycleStart + (m.frame - first)));
        }
        if (port->getSyncDropped() != follow.reportedDrops) {
            logWarning("GrooveClock, %u sync message(s) dropped: more than a cycle holds\n",
                       unsigned(port->getSyncDropped() - follow.reportedDrops));
            follow.reportedDrops = port->getSyncDropped();
        }
    }
    if (follow.mode == SyncFollowState::kTimeCode && follow.timeCodeRunning) {
        const double freewheel =
            SyncFollowState::kFreewheelSeconds * followCtlFramesPerSecond(getEngineContextVirtual());
        if (double(follow.cycleStart) >= follow.lastArrival + freewheel) {
            // The time code stopped coming: the clock stops where the freewheel ended, and
            // the next time code has to be read whole before it starts again.
            follow.timeCodeRunning = false;
            follow.anchored = false;
            follow.stopFlag = 1;
            follow.decoder.resetTimeCode();
            follow.estimator.reset();
        }
    }
}

void GrooveClock::handleSyncEvent(const MidiSyncEvent& event, double time)
{
    SyncFollowState& f = follow;
    if (f.mode == SyncFollowState::kBeatClock) {
        switch (event.kind) {
        case MidiSyncEvent::kTick: {
            f.estimator.addTick(f.tickIndex++, time);
            if (f.estimator.hasPeriod())
                f.priorPeriod = f.estimator.period(f.priorPeriod);
            if (f.estimator.getCount() >= SyncFollowState::kSettledTicks)
                f.settledPeriod = f.priorPeriod;
            // A tick in its own place settles the lead before it: ticks still missing then were
            // lost, and stand in the count. Each tick bunched with it uses one up.
            const int64_t advance = f.estimator.newestAdvance();
            int64_t lost = 0;
            if (advance > 0) {
                lost = f.lead;
                f.lead = advance - 1;
            } else {
                --f.lead;
            }
            if (f.play == SyncFollowState::kWaiting) {
                // The first tick played is where the start or song position put the clock.
                f.play = SyncFollowState::kPlaying;
                f.startFlag = 1;
                f.stopFlag = 0;
                lost = 0;
                f.lead = 0;
            }
            if (f.play == SyncFollowState::kPlaying) {
                f.nextTick += lost;
                f.anchored = true;
                f.anchorBeat = double(f.nextTick + std::max<int64_t>(f.lead, 0)) / SyncFollowState::kTicksPerBeat;
                f.anchorTime = f.estimator.newestTime();
                ++f.nextTick;
            }
            return;
        }
        case MidiSyncEvent::kStart:
            f.nextTick = 0;
            f.lead = 0;
            f.play = SyncFollowState::kWaiting;
            f.anchored = false;
            f.locateFlag = 1;
            f.locateBeat = 0.0;
            return;
        case MidiSyncEvent::kContinue:
            f.lead = 0;
            f.play = SyncFollowState::kWaiting;
            f.anchored = false;
            return;
        case MidiSyncEvent::kStop:
            f.play = SyncFollowState::kStopped;
            f.anchored = false;
            f.stopFlag = 1;
            return;
        case MidiSyncEvent::kSongPosition:
            f.nextTick = int64_t(event.sixteenths) * SyncFollowState::kTicksPerSixteenth;
            f.lead = 0; // the count starts again where the device says
            f.anchored = false;
            f.locateFlag = 1;
            f.locateBeat = double(f.nextTick) / SyncFollowState::kTicksPerBeat;
            return;
        default:
            return; // time code while following the beat clock
        }
    }
    const double beatsPerSecond = double(effectiveTempo()) / 60.0;
    switch (event.kind) {
    case MidiSyncEvent::kTimeCode: {
        if (event.newTime)
            f.estimator.reset();
        f.estimator.addTick(event.quarterFrames, time);
        const double beat = f.decoder.secondsOfQuarterFrames(event.quarterFrames) * beatsPerSecond;
        // A new time, or the clock's tempo lowered under running time code: the beat of the
        // time is behind the clock, which would otherwise stand until the time caught up.
        if (event.newTime || !f.timeCodeRunning || (running && beat < position - kJumpBack)) {
            f.locateFlag = 1;
            f.locateBeat = beat;
        }
        if (!f.timeCodeRunning) {
            f.timeCodeRunning = true;
            f.startFlag = 1;
            f.stopFlag = 0;
        }
        f.anchored = true;
        f.anchorBeat = beat;
        f.anchorTime = f.estimator.newestTime();
        f.lastArrival = time;
        return;
    }
    case MidiSyncEvent::kFullFrame:
        // A cue: the clock goes there and waits for the quarter frames to say it runs on.
        f.locateFlag = 1;
        f.locateBeat = f.decoder.secondsOfQuarterFrames(event.quarterFrames) * beatsPerSecond;
        f.anchored = false;
        return;
    default:
        return; // beat clock while following time code
    }
}

void GrooveClock::applySyncNotifications(RenderContext* context)
{
    if (follow.locateFlag) {
        follow.locateFlag = 0;
        logAt(kFollowLog, "GrvClk.STIM happened (caLocate)\n");
        logAt(kFollowLog, "CA Time, beats: %f\n", follow.locateBeat);
        locateToBeatWithValue(follow.locateBeat, 0);
    }
    if (follow.startFlag) {
        follow.startFlag = 0;
        logAt(kFollowLog, "GrvClk. CA start happened\n");
        if (!running)
            start();
    }
    if (follow.stopFlag) {
        follow.stopFlag = 0;
        if (follow.mode == SyncFollowState::kBeatClock)
            keepSettledTempo(context);
        if (running)
            stop();
        context->setTransportState(0);
    }
}

// A Stop from the device while the estimator's window is still young: its tempo is a guess
// from the few ticks after a stall or jump, so the clock stands at the last settled tempo.
void GrooveClock::keepSettledTempo(RenderContext* context)
{
    SyncFollowState& f = follow;
    const double perSecond = followCtlFramesPerSecond(context);
    if (!(f.settledPeriod > 0.0) || !(perSecond > 0.0) || f.estimator.getCount() >= SyncFollowState::kSettledTicks)
        return;
    const double settled = 1.0 / (SyncFollowState::kTicksPerBeat * f.settledPeriod);
    if (!std::isfinite(settled))
        return;
    f.priorPeriod = f.settledPeriod;
    beatsPerFrame = settled;
    const float bpm = float(settled * 60.0 * perSecond);
    if (std::fabs(floatAt(off.tempo) - bpm) > kTempoStep)
        storeFloat(kTempo, off.tempo, bpm);
}

void GrooveClock::beginFollowedFrames(RenderContext* context)
{
    SyncFollowState& f = follow;
    const double perSecond = followCtlFramesPerSecond(context);
    if (f.mode == SyncFollowState::kBeatClock) {
        if (!(f.priorPeriod > 0.0)) {
            // No tick measured yet: the clock's own tempo.
            const double e = double(effectiveTempo());
            f.priorPeriod = e > 0.0 ? perSecond * 60.0 / (e * SyncFollowState::kTicksPerBeat) : 0.0;
        }
        f.period = f.estimator.period(f.priorPeriod);
        f.beatsPerTick = 1.0 / SyncFollowState::kTicksPerBeat;
        // Never past the tick after the newest: a late tick makes the clock wait for it.
        f.limit = f.anchorBeat + f.beatsPerTick;
    } else {
        const double fps = MidiSyncDecoder::frameRate(f.decoder.getSmpteFormat());
        const double nominal = perSecond / (4.0 * fps);
        f.period = f.estimator.period(nominal);
        f.beatsPerTick = double(effectiveTempo()) / 60.0 / (4.0 * fps);
        const double freewheel = SyncFollowState::kFreewheelSeconds * perSecond;
        f.limit = f.anchorBeat + (f.lastArrival + freewheel - f.anchorTime) / f.period * f.beatsPerTick;
    }
    if (!(f.period > 0.0) || !f.anchored)
        return;
    const double followed = f.beatsPerTick / f.period;
    if (!std::isfinite(followed) || !(followed > 0.0))
        return;
    beatsPerFrame = followed;
    if (f.mode == SyncFollowState::kBeatClock && f.estimator.hasPeriod()) {
        const float bpm = float(followed * 60.0 * perSecond);
        if (std::fabs(floatAt(off.tempo) - bpm) > kTempoStep)
            storeFloat(kTempo, off.tempo, bpm);
    }
}

double GrooveClock::followedPosition(double prev, uint32_t frame) const
{
    const SyncFollowState& f = follow;
    if (!f.anchored || !(f.period > 0.0))
        return prev;
    // The end of the frame, on the clock's control-frame time.
    const double t = double(f.cycleStart + frame + 1);
    const double target = f.anchorBeat + (t - f.anchorTime) / f.period * f.beatsPerTick;
    return std::max(prev, std::min(target, f.limit));
}

} // namespace ostrel_module
