#pragma once
// A JACK client of the test's own that records what reaches its inputs: audio input ports
// ("<name>:in_1" ...) and one MIDI input port ("<name>:midi_in"), each frame and each MIDI
// event kept with its absolute frame time (jack_last_frame_time of its cycle plus its offset,
// widened to 64 bits). A test connects the outputs it wants to hear to these inputs; a client
// downstream of another runs after it in the same cycle, so what it records carries the frame
// times the upstream client wrote it at.
//
// Recording starts at the first cycle after open() and goes on until close() or until the
// room made at open() is full (then `overflowed`). The process callback neither locks nor
// allocates: audio goes into one buffer made at open(), indexed by the frame's distance from
// the first recorded frame, MIDI events into an array made at open(); each cycle publishes
// how far it got with a release store, and the test thread reads only what was published.
//
// On a loaded machine the server may skip cycles, or run a cycle without this client; the
// frames of such a cycle were never heard here (they read as silence, and MIDI sent in them
// is not recorded). Each cycle whose frame time does not follow on from the last one keeps
// the frame range it missed, in an array made at open(), so that a test can leave out exactly
// what it could not hear and still hold everything else to the frame.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_test {

struct RecordedMidi {
    uint64_t frame = 0; // absolute frame time
    uint8_t size = 0;
    uint8_t bytes[3] = {0, 0, 0}; // longer messages keep their first three bytes
};

// Absolute frames [from, to) that no recorded cycle covered.
struct MissedFrames {
    uint64_t from = 0;
    uint64_t to = 0;
};

class JackRecorder {
public:
    JackRecorder() = default;
    ~JackRecorder() { close(); }
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    // Opens the client `name` on the default server with `audioPorts` audio inputs and room
    // for `seconds` of audio and `maxMidi` MIDI events, and activates it; false with `why`.
    // With `fromFreewheel` the recording starts at the first cycle after JACK told the client
    // that the server freewheels (which a test then asks for): a freewheeling server runs
    // cycles as fast as the machine can, and room for what passes before that would be
    // room for anything. Its frames are then counted from the first one, cycle after cycle
    // (while freewheeling JACK's frame time jumps with the wall clock), and no gap is kept.
    bool open(const std::string& name, uint32_t audioPorts, double seconds, uint32_t maxMidi, std::string* why,
              bool fromFreewheel = false);
    void close();

    std::string audioPortName(uint32_t index) const { return clientName + ":in_" + std::to_string(index + 1); }
    std::string midiPortName() const { return clientName + ":midi_in"; }
    uint32_t sampleRate() const { return rate; }

    // The absolute frame time of the first recorded frame (-1 before the first cycle).
    int64_t firstFrame() const { return first.load(std::memory_order_acquire); }
    // The absolute frame time one past the last recorded frame (0 before the first cycle).
    uint64_t endFrame() const { return end.load(std::memory_order_acquire); }
    // Whether a cycle found no room left.
    bool overflowed() const { return full.load(std::memory_order_acquire); }
    // Cycles whose frame time did not follow on from the last one (frames the server skipped:
    // those frames read as silence).
    uint32_t gaps() const { return gapCount.load(std::memory_order_acquire); }
    // The ranges those cycles missed, each with the cycle after it (whose MIDI was seen to
    // go missing or come late), in time order (the first kMaxMissed of them).
    std::vector<MissedFrames> missedRanges() const;
    // Whether [from, to) (absolute frames; a single frame f as [f, f + 1)) overlaps frames no
    // recorded cycle covered. Once more gaps came than were kept, everything from the first
    // one not kept on counts as missed.
    bool missed(uint64_t from, uint64_t to) const;
    // The gap count and the missed ranges, as frames from `origin`, for a failure message.
    std::string describeMissed(uint64_t origin) const;
    static constexpr uint32_t kMaxMissed = 512;

    // The sample of port `port` at absolute frame `frame`; 0 outside what was recorded.
    float sample(uint32_t port, uint64_t frame) const;
    // The largest magnitude over all ports in [from, to) (absolute frames, clipped to what was
    // recorded).
    float peak(uint64_t from, uint64_t to) const;
    // Every MIDI event recorded so far, in arrival order.
    std::vector<RecordedMidi> midi() const;
    // Writes frames [from, to) (absolute) of every port, one channel each, as a 32-bit float WAV
    // file at the server's rate (through sox), for tests that analyse a recording with sox;
    // false with `why` when the range was not all recorded or the file could not be written.
    bool writeWav(const std::string& path, uint64_t from, uint64_t to, std::string* why) const;

private:
    static int process(jack_nframes_t nframes, void* arg);
    static void freewheel(int starting, void* arg);
    void record(jack_nframes_t nframes);

    jack_client_t* client = nullptr;
    std::string clientName;
    std::vector<jack_port_t*> audioIn;
    jack_port_t* midiIn = nullptr;
    uint32_t rate = 0;
    uint64_t capacity = 0;              // frames per port
    std::vector<std::vector<float>> audio; // one buffer per port, made at open()
    std::vector<RecordedMidi> events;   // made at open(); the first midiCount are recorded
    std::atomic<uint32_t> midiCount{0};
    // The render thread's own: the last 32-bit frame time and its 64-bit widening.
    uint32_t lastTime = 0;
    uint64_t wide = 0;
    bool started = false;
    bool waitForFreewheel = false;
    std::atomic<bool> freewheeling{false};
    std::atomic<int64_t> first{-1};
    std::atomic<uint64_t> end{0};
    std::atomic<bool> full{false};
    std::atomic<uint32_t> gapCount{0};
    std::vector<MissedFrames> missedList; // kMaxMissed, made at open(); the first missedCount are kept
    std::atomic<uint32_t> missedCount{0};
    // The start of the first gap not kept (set before missedCount is published full; 0: none).
    std::atomic<uint64_t> unkeptFrom{0};
};

} // namespace ostrel_test
