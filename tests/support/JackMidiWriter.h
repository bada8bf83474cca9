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
    int64_t getOrigin() const { return origin.load(std::memory_order_acquire); }
    uint64_t lastFrame() const { return events.empty() ? 0 : events.back().frame; }
    std::string portName;

private:
    static void freewheel(int starting, void* arg);
    static int process(jack_nframes_t nframes, void* arg);

    const uint32_t settleCycles;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<ScheduledMidi> events;
    size_t next = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> freewheeling{false};
    uint32_t freewheelCycles = 0;
    std::atomic<int64_t> origin{-1};
};

} // namespace ostrel_test
