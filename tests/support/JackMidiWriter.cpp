/*
 * Implements two JACK MIDI clients, one that sends and one that captures. The writer's callback
 * sends a batch handed over by sendNow() and, once armed, a schedule whose frames count from an
 * origin fixed during freewheeling. The reader's callback appends each message to a preallocated
 * byte store that messages() decodes. Data crosses between threads by release and acquire on
 * atomics: the bytes are written first, then the flag or fill level that announces them.
 */
#include "support/JackMidiWriter.h"

#include "support/JackClientNameLock.h"

#include <jack/midiport.h>

#include <algorithm>

namespace ostrel_test {

bool JackMidiWriter::open(const std::string& name)
{
    {
        const JackClientNameLock nameLock(name);
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    }
    if (!client)
        return false;
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!port || jack_set_process_callback(client, &JackMidiWriter::process, this) != 0 ||
        jack_set_freewheel_callback(client, &JackMidiWriter::freewheel, this) != 0)
        return false;
    portName = name + ":out";
    jack_on_shutdown(client, &JackMidiWriter::shutDown, this);
    return jack_activate(client) == 0;
}

namespace {

// A client the server threw out (late past its time-out on a loaded machine, or the server
// gone) may only be closed: libjack's deactivate reads the server's shared state and crashes
// on a client whose server let it go.
void closeTestPeer(jack_client_t*& client, const std::atomic<bool>& thrownOut)
{
    if (!client)
        return;
    if (!thrownOut.load())
        jack_deactivate(client);
    jack_client_close(client);
    client = nullptr;
}

} // namespace

void JackMidiWriter::close() { closeTestPeer(client, thrownOut); }

void JackMidiWriter::shutDown(void* arg) { static_cast<JackMidiWriter*>(arg)->thrownOut.store(true); }

bool JackMidiWriter::sendNow(std::vector<std::vector<uint8_t>> messages)
{
    // One batch at a time: while the flag is up the callback may still be reading nowEvents, so
    // the caller gets false and has to try again.
    if (nowReady.load(std::memory_order_acquire))
        return false;
    nowEvents = std::move(messages);
    nowReady.store(true, std::memory_order_release);
    return true;
}

void JackMidiWriter::freewheel(int starting, void* arg)
{
    static_cast<JackMidiWriter*>(arg)->freewheeling.store(starting != 0, std::memory_order_release);
}

int JackMidiWriter::process(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<JackMidiWriter*>(arg);
    void* buffer = jack_port_get_buffer(self->port, nframes);
    jack_midi_clear_buffer(buffer);
    if (self->nowReady.load(std::memory_order_acquire)) {
        for (const std::vector<uint8_t>& m : self->nowEvents)
            jack_midi_event_write(buffer, 0, m.data(), m.size());
        // The batch is left in place, so its memory is released by a later sendNow() and not on
        // the process thread.
        self->nowReady.store(false, std::memory_order_release);
    }
    if (!self->armed.load(std::memory_order_acquire))
        return 0;
    const jack_nframes_t start = jack_last_frame_time(self->client);
    if (self->origin.load(std::memory_order_relaxed) < 0) {
        // Only freewheeling cycles are counted. With settleCycles at 3, two cycles pass and the
        // third becomes frame 0 of the schedule.
        if (!self->freewheeling.load(std::memory_order_acquire) || ++self->freewheelCycles < self->settleCycles)
            return 0;
        self->origin.store(int64_t(start), std::memory_order_release);
    }
    // JACK's frame time is 32 bits and wraps; the unsigned subtraction still gives the distance:
    // origin 4294967000 and start 704 give 1000.
    const uint64_t from = uint64_t(uint32_t(start - uint32_t(self->origin.load(std::memory_order_relaxed))));
    // Stops at the first event beyond this cycle, so events must be sorted by frame.
    while (self->next < self->events.size() && self->events[self->next].frame < from + nframes) {
        const ScheduledMidi& e = self->events[self->next++];
        // With from at 1024, an event for frame 1100 lands at offset 76, and a late one for frame
        // 1000 goes out at offset 0.
        const jack_nframes_t offset = e.frame >= from ? jack_nframes_t(e.frame - from) : 0;
        jack_midi_event_write(buffer, offset, e.bytes.data(), e.bytes.size());
    }
    return 0;
}

bool JackMidiReader::open(const std::string& name)
{
    // Sized in full before activation, so the callback never allocates and the bytes never move
    // under messages().
    store.assign(kCapacity, 0);
    {
        const JackClientNameLock nameLock(name);
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    }
    if (!client)
        return false;
    port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port || jack_set_process_callback(client, &JackMidiReader::process, this) != 0)
        return false;
    portName = name + ":in";
    jack_on_shutdown(client, &JackMidiReader::shutDown, this);
    return jack_activate(client) == 0;
}

void JackMidiReader::close() { closeTestPeer(client, thrownOut); }

void JackMidiReader::shutDown(void* arg) { static_cast<JackMidiReader*>(arg)->thrownOut.store(true); }

std::vector<std::vector<uint8_t>> JackMidiReader::messages() const
{
    std::vector<std::vector<uint8_t>> out;
    const size_t end = used.load(std::memory_order_acquire);
    for (size_t at = 0; at + 2 <= end;) {
        // Each record is a two-byte length, low byte first, then the message: 300 is stored as 44,
        // 1.
        const size_t n = size_t(store[at]) | size_t(store[at + 1]) << 8;
        out.emplace_back(store.begin() + long(at + 2), store.begin() + long(at + 2 + n));
        at += 2 + n;
    }
    return out;
}

int JackMidiReader::process(jack_nframes_t nframes, void* arg)
{
    auto* self = static_cast<JackMidiReader*>(arg);
    void* buffer = jack_port_get_buffer(self->port, nframes);
    const uint32_t events = jack_midi_get_event_count(buffer);
    size_t at = self->used.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < events; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0)
            continue;
        // A message too long for the two-byte length or the space left is counted and dropped
        // whole; a shorter one after it may still fit.
        if (e.size > 0xFFFF || at + 2 + e.size > self->store.size()) {
            self->overflow.fetch_add(1, std::memory_order_release);
            continue;
        }
        self->store[at] = uint8_t(e.size & 0xFF);
        self->store[at + 1] = uint8_t(e.size >> 8);
        std::copy(e.buffer, e.buffer + e.size, self->store.begin() + long(at + 2));
        at += 2 + e.size;
        // Published after the bytes, so messages() never meets a half-written record.
        self->used.store(at, std::memory_order_release);
        self->received.fetch_add(1, std::memory_order_release);
    }
    return 0;
}

} // namespace ostrel_test
