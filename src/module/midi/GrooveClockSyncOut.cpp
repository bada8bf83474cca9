// MIDI beat clock and MIDI time code out of the master clock (see GrooveClockSyncOut.h).

#include "module/midi/GrooveClockSyncOut.h"

#include "base/SaturatingCast.h"
#include "model/device/MidiEndpoint.h"
#include "plat/HostTime.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

namespace {

constexpr uint8_t kSyncOutClock = 0xF8;
constexpr uint8_t kSyncOutStart = 0xFA;
constexpr uint8_t kSyncOutContinue = 0xFB;
constexpr uint8_t kSyncOutStop = 0xFC;
constexpr uint8_t kSyncOutSongPosition = 0xF2;
constexpr uint8_t kSyncOutQuarterFrame = 0xF1;
// A crossing computed a hair past a whole frame is the frame itself: positions are sums of
// doubles and land within far less than this of their exact value.
constexpr double kSyncOutFrameSlack = 1e-6;

// The first frame at or after `x` frames (x may be a hair above a whole number).
int64_t syncOutFirstFrameAtOrAfter(double x) { return int64_t(std::ceil(x - kSyncOutFrameSlack)); }

} // namespace

// --- time code arithmetic ---

GrooveClockSyncOut::SmpteRate GrooveClockSyncOut::smpteRate(int32_t format)
{
    switch (format) {
    case 0:
        return SmpteRate{24, 1, 24, 0, false};
    case 1:
        return SmpteRate{25, 1, 25, 1, false};
    case 2:
        return SmpteRate{30, 1, 30, 2, true};
    case 4:
        return SmpteRate{30000, 1001, 30, 3, false};
    case 5:
        return SmpteRate{30000, 1001, 30, 2, true};
    case 3:
    default:
        return SmpteRate{30, 1, 30, 3, false};
    }
}

GrooveClockSyncOut::TimeCode GrooveClockSyncOut::timeCodeOf(int64_t frame, const SmpteRate& rate)
{
    int64_t label = std::max<int64_t>(0, frame);
    if (rate.drop) {
        // Frame labels 0 and 1 are skipped at the start of each minute except every tenth: a
        // ten-minute block holds 17982 real frames, a dropping minute 1798.
        constexpr int64_t kTenMinutes = 17982;
        constexpr int64_t kDropMinute = 1798;
        const int64_t blocks = label / kTenMinutes;
        const int64_t rest = label % kTenMinutes;
        label += 18 * blocks + (rest >= 2 ? 2 * ((rest - 2) / kDropMinute) : 0);
    }
    const int64_t nominal = rate.nominal;
    TimeCode tc;
    tc.frames = int32_t(label % nominal);
    tc.seconds = int32_t((label / nominal) % 60);
    tc.minutes = int32_t((label / (nominal * 60)) % 60);
    tc.hours = int32_t((label / (nominal * 3600)) % 24);
    return tc;
}

int64_t GrooveClockSyncOut::frameAt(double seconds, const SmpteRate& rate)
{
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return 0;
    return int64_t(std::floor(seconds * double(rate.num) / double(rate.den) + kSyncOutFrameSlack));
}

uint8_t GrooveClockSyncOut::quarterFrameData(uint32_t piece, const TimeCode& tc, uint8_t rateCode)
{
    uint32_t nibble = 0;
    switch (piece & 7u) {
    case 0: nibble = uint32_t(tc.frames) & 0xF; break;
    case 1: nibble = (uint32_t(tc.frames) >> 4) & 0x1; break;
    case 2: nibble = uint32_t(tc.seconds) & 0xF; break;
    case 3: nibble = (uint32_t(tc.seconds) >> 4) & 0x3; break;
    case 4: nibble = uint32_t(tc.minutes) & 0xF; break;
    case 5: nibble = (uint32_t(tc.minutes) >> 4) & 0x3; break;
    case 6: nibble = uint32_t(tc.hours) & 0xF; break;
    default: nibble = ((uint32_t(tc.hours) >> 4) & 0x1) | (uint32_t(rateCode & 3u) << 1); break;
    }
    return uint8_t(((piece & 7u) << 4) | nibble);
}

int32_t GrooveClockSyncOut::songPositionAt(double beat)
{
    const int32_t sixteenths = ostrel_base::saturatingInt(std::ceil(beat * 4.0 - kSyncOutFrameSlack));
    return std::clamp(sixteenths, 0, kMaxSongPosition);
}

// --- the cycle ---

void GrooveClockSyncOut::beginCycle(ostrel_model::MidiOutputEndpoint* const* list, uint32_t count,
                                    uint64_t hostTime, double rateHz, uint32_t ctlRate, uint32_t frames)
{
    numDestinations = 0;
    for (uint32_t i = 0; i < count && numDestinations < kMaxDestinations; ++i)
        if (list[i])
            destinations[numDestinations++] = list[i];
    cycleHostTime = hostTime;
    sampleRate = rateHz;
    controlRate = ctlRate ? ctlRate : 1;
    ctlFrames = frames;
    inCycle = true;
    for (uint32_t i = 0; i < numWaiting; ++i)
        run(waiting[i], 0);
    numWaiting = 0;
}

void GrooveClockSyncOut::endCycle()
{
    inCycle = false;
    numDestinations = 0;
}

void GrooveClockSyncOut::start(double beat, int32_t startMode, int32_t smpteFormat, double tempo, uint32_t ctlFrame)
{
    const Waiting w{Action::kStart, startMode, smpteFormat, beat, tempo};
    if (inCycle) {
        run(w, ctlFrame * controlRate);
        return;
    }
    if (numWaiting == kMaxWaiting) {
        // Only the latest state matters to a receiver: the oldest change gives way.
        std::copy(waiting + 1, waiting + kMaxWaiting, waiting);
        --numWaiting;
    }
    waiting[numWaiting++] = w;
}

void GrooveClockSyncOut::stop(uint32_t ctlFrame)
{
    if (inCycle) {
        run(Waiting{Action::kStop, 0, 0, 0.0, 0.0}, ctlFrame * controlRate);
        return;
    }
    if (numWaiting == kMaxWaiting) {
        std::copy(waiting + 1, waiting + kMaxWaiting, waiting);
        --numWaiting;
    }
    waiting[numWaiting++] = Waiting{Action::kStop, 0, 0, 0.0, 0.0};
}

void GrooveClockSyncOut::locate(double beat, double tempo, uint32_t ctlFrame, int32_t stoppedMode,
                                int32_t smpteFormat)
{
    const Waiting w{Action::kLocate, stoppedMode, smpteFormat, beat, tempo};
    if (inCycle) {
        run(w, ctlFrame * controlRate);
        return;
    }
    if (numWaiting == kMaxWaiting) {
        std::copy(waiting + 1, waiting + kMaxWaiting, waiting);
        --numWaiting;
    }
    waiting[numWaiting++] = w;
}

void GrooveClockSyncOut::run(const Waiting& w, uint32_t offset)
{
    switch (w.action) {
    case Action::kStart:
        sending = true;
        mode = w.mode == kModeTimeCode ? kModeTimeCode : kModeBeatClock;
        rate = smpteRate(w.format);
        if (mode == kModeTimeCode) {
            anchorTimeCode(w.beat, w.tempo);
            sendFullFrame(offset);
        } else if (w.beat == 0.0) {
            nextTick = 0;
            const uint8_t startByte = kSyncOutStart;
            send(offset, &startByte, 1);
        } else {
            sendSongPositionAndContinue(offset, songPositionAt(w.beat));
        }
        return;
    case Action::kStop:
        if (!sending)
            return;
        sending = false;
        if (mode == kModeBeatClock) {
            const uint8_t stopByte = kSyncOutStop;
            send(offset, &stopByte, 1);
        }
        return;
    case Action::kLocate:
        if (!sending) {
            // Stopped, time code still tells where the transport now stands, so a receiver
            // can cue; beat clock waits for the start's song position.
            if (w.mode == kModeTimeCode) {
                rate = smpteRate(w.format);
                anchorTimeCode(w.beat, w.tempo);
                sendFullFrame(offset);
            }
            return;
        }
        if (mode == kModeTimeCode) {
            anchorTimeCode(w.beat, w.tempo);
            sendFullFrame(offset);
        } else {
            const uint8_t stopByte = kSyncOutStop;
            send(offset, &stopByte, 1);
            sendSongPositionAndContinue(offset, songPositionAt(w.beat));
        }
        return;
    }
}

void GrooveClockSyncOut::sendSongPositionAndContinue(uint32_t offset, int32_t position)
{
    const uint8_t pointer[3] = {kSyncOutSongPosition, uint8_t(position & 0x7F), uint8_t((position >> 7) & 0x7F)};
    send(offset, pointer, 3);
    const uint8_t continueByte = kSyncOutContinue;
    send(offset, &continueByte, 1);
    // A receiver plays the song position at the first clock after the continue: that clock
    // goes out when the position reaches it.
    nextTick = int64_t(position) * kTicksPerSixteenth;
}

void GrooveClockSyncOut::anchorTimeCode(double beat, double tempo)
{
    anchorSeconds = tempo > 0.0 && std::isfinite(beat) && beat > 0.0 ? beat * 60.0 / tempo : 0.0;
    framesSinceAnchor = 0;
    // The first quarter frame at or after the anchor.
    const double quarters = anchorSeconds * 4.0 * double(rate.num) / double(rate.den);
    nextQuarter = std::max<int64_t>(0, syncOutFirstFrameAtOrAfter(quarters));
}

void GrooveClockSyncOut::sendFullFrame(uint32_t offset)
{
    const TimeCode tc = timeCodeOf(frameAt(anchorSeconds, rate), rate);
    const uint8_t full[10] = {0xF0,
                              0x7F,
                              0x7F,
                              0x01,
                              0x01,
                              uint8_t((rate.rateCode << 5) | (tc.hours & 0x1F)),
                              uint8_t(tc.minutes),
                              uint8_t(tc.seconds),
                              uint8_t(tc.frames),
                              0xF7};
    send(offset, full, 10);
}

void GrooveClockSyncOut::frame(uint32_t ctlFrame, double from, double step)
{
    if (!sending || !inCycle)
        return;
    const uint32_t first = ctlFrame * controlRate;
    if (mode == kModeBeatClock) {
        if (!(step > 0.0))
            return;
        // A position that moved on without a locate (a new time from the sync clock) takes
        // the clocks up from there instead of sending the missed ones in a burst.
        // A tick whose crossing fell in the last frame of the frame before comes out at this
        // frame's first; one more than a control frame late was passed over by a jump.
        const double framesPerBeat = double(controlRate) / step;
        const int64_t due = syncOutFirstFrameAtOrAfter(from * kTicksPerBeat);
        const double late = (from - double(nextTick) / kTicksPerBeat) * framesPerBeat;
        if (late > double(controlRate) || nextTick > due + int64_t(kTicksPerBeat))
            nextTick = due;
        for (;;) {
            // The tick belongs to the first frame at or after its crossing; one that lands on
            // the next control frame's first frame is that frame's.
            const double at = (double(nextTick) / kTicksPerBeat - from) * framesPerBeat;
            const int64_t j = std::max<int64_t>(0, syncOutFirstFrameAtOrAfter(at));
            if (j >= int64_t(controlRate))
                break;
            const uint8_t clockByte = kSyncOutClock;
            send(first + uint32_t(j), &clockByte, 1);
            ++nextTick;
        }
        return;
    }
    // Time code runs on the frames since the anchor: quarter frame q falls at q / (4 x fps)
    // seconds.
    const double quartersPerSecond = 4.0 * double(rate.num) / double(rate.den);
    const uint64_t endFrame = framesSinceAnchor + controlRate;
    for (;;) {
        const double seconds = double(nextQuarter) / quartersPerSecond - anchorSeconds;
        const int64_t at = std::max<int64_t>(0, syncOutFirstFrameAtOrAfter(seconds * sampleRate));
        if (uint64_t(at) >= endFrame)
            break;
        const int64_t j = std::max<int64_t>(0, at - int64_t(framesSinceAnchor));
        // The eight pieces of a message carry the frame at which its first piece went out.
        const int64_t groupStart = nextQuarter - (nextQuarter & 7);
        const TimeCode tc = timeCodeOf(groupStart / 4, rate);
        const uint8_t quarter[2] = {kSyncOutQuarterFrame,
                                    quarterFrameData(uint32_t(nextQuarter & 7), tc, rate.rateCode)};
        send(first + uint32_t(std::min<int64_t>(j, int64_t(controlRate) - 1)), quarter, 2);
        ++nextQuarter;
    }
    framesSinceAnchor = endFrame;
}

void GrooveClockSyncOut::send(uint32_t offset, const uint8_t* bytes, uint32_t count)
{
    if (!numDestinations)
        return;
    const uint32_t ctl = offset / controlRate;
    const uint32_t list = std::min<uint32_t>(ctl, ostrel_model::MidiOutputEndpoint::kMaxPacketLists - 1);
    const uint64_t time = sampleRate > 0.0
                              ? cycleHostTime + uint64_t(std::llround(double(offset) *
                                                                      ostrel_plat::HostTime::frequency() / sampleRate))
                              : cycleHostTime;
    for (uint32_t i = 0; i < numDestinations; ++i)
        if (!destinations[i]->addMidiMsg(list, time, count, bytes))
            ++dropped;
}

} // namespace ostrel_module
