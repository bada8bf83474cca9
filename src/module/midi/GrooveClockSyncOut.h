#pragma once
// The MIDI synchronisation the master clock sends to the direct ports connected to its "MIDI
// Sync Out 1" and "MIDI Sync Out 2": MIDI beat clock (F8 at every 24th of a beat, FA, FB,
// FC, song position F2) or MIDI time code (quarter frames at the SMPTE rate, full frames at
// start and locate).
//
// Module MIDI leaves the engine at control frames: each control frame has a packet list at
// the output endpoint, which the direct port fills with that frame's events after the cycle
// and then flushes. The sync bytes go into the same list, each stamped with the host time of
// its own audio frame, so the sender writes an F8 at the frame where the position crosses its
// 24th of a beat, not at the start of the control frame; the list keeps its packets in time
// order, so the events added after the render still go out in time order with them.
//
// Threads: the engine thread only (the clock's render, and the events handled in the cycle
// before it). Nothing here allocates, locks or prints.

#include <cstdint>

namespace ostrel_model {
class MidiOutputEndpoint;
}

namespace ostrel_module {

class GrooveClockSyncOut {
public:
    static constexpr uint32_t kMaxDestinations = 2;
    static constexpr uint32_t kTicksPerBeat = 24;
    static constexpr uint32_t kTicksPerSixteenth = 6;
    // The largest song position (14 bits of sixteenths).
    static constexpr int32_t kMaxSongPosition = 16383;
    static constexpr int32_t kModeBeatClock = 0;
    static constexpr int32_t kModeTimeCode = 1;
    static constexpr uint32_t kMaxWaiting = 8;

    // An SMPTE format's real frame rate (num / den frames a second), the rate code that time
    // code carries, and whether frame labels drop (two each minute but every tenth).
    struct SmpteRate {
        uint32_t num;
        uint32_t den;
        uint32_t nominal; // frames a second in the labels: 24, 25 or 30
        uint8_t rateCode;
        bool drop;
    };
    // Formats 0 24 fps, 1 25, 2 30 drop, 3 30, 4 29.97, 5 29.97 drop; anything else 30.
    static SmpteRate smpteRate(int32_t format);
    struct TimeCode {
        int32_t hours, minutes, seconds, frames;
    };
    // The label of real frame `frame` (counted from 00:00:00:00); hours wrap at 24.
    static TimeCode timeCodeOf(int64_t frame, const SmpteRate& rate);
    // The real frame at `seconds` (negative or not finite: 0).
    static int64_t frameAt(double seconds, const SmpteRate& rate);
    // The data byte of quarter-frame piece `piece` (0 to 7) of `tc`.
    static uint8_t quarterFrameData(uint32_t piece, const TimeCode& tc, uint8_t rateCode);
    // The song position (sixteenths) a beat clock continues from at `beat`: the first
    // sixteenth at or after it, within 0 and kMaxSongPosition.
    static int32_t songPositionAt(double beat);

    // --- one cycle, in order; transport changes may come between cycles too ---
    // The cycle's destinations (null entries skipped) and timing: `cycleHostTime` is the host
    // time of its first frame, `ctlFrames` control frames of `controlRate` frames at
    // `sampleRate`.
    void beginCycle(ostrel_model::MidiOutputEndpoint* const* destinations, uint32_t count, uint64_t cycleHostTime,
                    double sampleRate, uint32_t controlRate, uint32_t ctlFrames);
    // The transport: a start at `beat` (mode and format read at start and kept until stop;
    // `tempo` the effective tempo, for time code's seconds), a stop, a locate to `beat`.
    // Inside a cycle each goes out at the start of control frame `ctlFrame`; between cycles
    // it waits (in order, up to kMaxWaiting) for the start of the next cycle.
    void start(double beat, int32_t mode, int32_t smpteFormat, double tempo, uint32_t ctlFrame);
    void stop(uint32_t ctlFrame);
    // A stopped transport's locate sends a full frame when `stoppedMode` is time code (in
    // `smpteFormat`), and nothing for beat clock.
    void locate(double beat, double tempo, uint32_t ctlFrame, int32_t stoppedMode = kModeBeatClock,
                int32_t smpteFormat = 3);
    // A running clock's control frame `ctlFrame` that moves from `from` by `step` beats: the
    // F8 whose 24th lies in [from, from + step), or the quarter frames due in its frames.
    void frame(uint32_t ctlFrame, double from, double step);
    // Ends the cycle (the destinations are the next cycle's business).
    void endCycle();

    bool isSending() const { return sending; }
    int32_t getMode() const { return mode; }
    int64_t getNextTick() const { return nextTick; }
    int64_t getNextQuarterFrame() const { return nextQuarter; }
    // Bytes that found no room in a packet list (counted, never printed on this thread).
    uint64_t getDropped() const { return dropped; }

private:
    enum class Action : uint8_t { kStart, kStop, kLocate };
    struct Waiting {
        Action action;
        int32_t mode;
        int32_t format;
        double beat;
        double tempo;
    };
    void run(const Waiting& w, uint32_t offset);
    // Sends `bytes` to every destination at frame `offset` of the cycle.
    void send(uint32_t offset, const uint8_t* bytes, uint32_t count);
    void sendSongPositionAndContinue(uint32_t offset, int32_t position);
    void sendFullFrame(uint32_t offset);
    void anchorTimeCode(double beat, double tempo);

    ostrel_model::MidiOutputEndpoint* destinations[kMaxDestinations] = {};
    uint32_t numDestinations = 0;
    uint64_t cycleHostTime = 0;
    double sampleRate = 0.0;
    uint32_t controlRate = 1;
    uint32_t ctlFrames = 0;
    bool inCycle = false;
    Waiting waiting[kMaxWaiting] = {};
    uint32_t numWaiting = 0;

    bool sending = false;
    int32_t mode = kModeBeatClock;
    SmpteRate rate = smpteRate(3);
    // The next 24th of a beat to send an F8 for.
    int64_t nextTick = 0;
    // Time code: the seconds at the last start or locate, the frames since, the next quarter
    // frame (counted from 00:00:00:00 in quarters of a real frame).
    double anchorSeconds = 0.0;
    uint64_t framesSinceAnchor = 0;
    int64_t nextQuarter = 0;
    uint64_t dropped = 0;
};

} // namespace ostrel_module
