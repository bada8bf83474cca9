#pragma once
// A JACK client of the test's own with one MIDI output ("<name>:out") that writes messages at
// chosen frames while the server freewheels, for tests whose engine reads that output.
//
// From its first cycle after arm() in which the server freewheels (and `settleCycles` more:
// the notice may come a few cycles before the server freewheels), it writes each scheduled
// message at its frame, counted from the first frame of that cycle, the origin. Before the
// server freewheels a busy machine can make it skip the engine's client in a cycle, and a
// module that counts the frames it renders would fall behind the writer; freewheeling, the
// writer and the engine run in every cycle, the writer first (its output feeds the engine's
// input), so frames from the origin are the test's clock.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_test {

struct ScheduledMidi {
    uint64_t frame; // from the writer's origin
    std::vector<uint8_t> bytes;
};

class JackMidiWriter {
public:
    explicit JackMidiWriter(uint32_t settleCycles) : settleCycles(settleCycles) {}
    ~JackMidiWriter() { close(); }
    JackMidiWriter(const JackMidiWriter&) = delete;
    JackMidiWriter& operator=(const JackMidiWriter&) = delete;

    // Opens the client `name` on the default server and activates it; false on failure.
    bool open(const std::string& name);
    void close();
    // Before arm(): the messages in frame order.
    void schedule(std::vector<ScheduledMidi> messages) { events = std::move(messages); }
    void arm() { armed.store(true, std::memory_order_release); }
    // The frame time of the writer's first armed freewheeling cycle, or -1 before it.
    // Real time, without freewheeling: `messages` go out in the writer's next cycle, in order,
    // all at its first frame. One batch at a time: false while the previous one has not gone.
    bool sendNow(std::vector<std::vector<uint8_t>> messages);
    bool nowPending() const { return nowReady.load(std::memory_order_acquire); }
    int64_t getOrigin() const { return origin.load(std::memory_order_acquire); }
    uint64_t lastFrame() const { return events.empty() ? 0 : events.back().frame; }
    std::string portName;

private:
    static void freewheel(int starting, void* arg);
    static int process(jack_nframes_t nframes, void* arg);
    static void shutDown(void* arg);

    const uint32_t settleCycles;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<ScheduledMidi> events;
    size_t next = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> thrownOut{false}; // the server shut the client down (see closeTestPeer)
    std::atomic<bool> freewheeling{false};
    uint32_t freewheelCycles = 0;
    std::atomic<int64_t> origin{-1};
    std::vector<std::vector<uint8_t>> nowEvents;
    std::atomic<bool> nowReady{false};
};

// A JACK client of the test's own with one MIDI input ("<name>:in") that keeps every message
// it receives, in order, for tests that read what the application sends. Unlike jack_midi_dump
// it loses nothing to a printing thread that falls behind: the process callback copies into
// room made before activation (kCapacity bytes; what does not fit is counted, not kept).
class JackMidiReader {
public:
    static constexpr size_t kCapacity = 1 << 20;

    JackMidiReader() = default;
    ~JackMidiReader() { close(); }
    JackMidiReader(const JackMidiReader&) = delete;
    JackMidiReader& operator=(const JackMidiReader&) = delete;

    // Opens the client `name` on the default server and activates it; false on failure.
    bool open(const std::string& name);
    void close();
    // The messages received so far (any thread).
    std::vector<std::vector<uint8_t>> messages() const;
    size_t count() const { return received.load(std::memory_order_acquire); }
    size_t lost() const { return overflow.load(std::memory_order_acquire); }
    std::string portName;

private:
    static int process(jack_nframes_t nframes, void* arg);
    static void shutDown(void* arg);

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    // A length byte pair then the bytes, one message after the other; `used` published after
    // each message, `received` its count.
    std::vector<uint8_t> store;
    std::atomic<size_t> used{0};
    std::atomic<bool> thrownOut{false};
    std::atomic<size_t> received{0};
    std::atomic<size_t> overflow{0};
};

} // namespace ostrel_test
