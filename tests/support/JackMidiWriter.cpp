#include "support/JackMidiWriter.h"

#include "support/JackClientNameLock.h"

#include <jack/midiport.h>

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
    return jack_activate(client) == 0;
}

void JackMidiWriter::close()
{
    if (client) {
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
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
    if (!self->armed.load(std::memory_order_acquire))
        return 0;
    const jack_nframes_t start = jack_last_frame_time(self->client);
    if (self->origin.load(std::memory_order_relaxed) < 0) {
        if (!self->freewheeling.load(std::memory_order_acquire) || ++self->freewheelCycles < self->settleCycles)
            return 0;
        self->origin.store(int64_t(start), std::memory_order_release);
    }
    const uint64_t from = uint64_t(uint32_t(start - uint32_t(self->origin.load(std::memory_order_relaxed))));
    while (self->next < self->events.size() && self->events[self->next].frame < from + nframes) {
        const ScheduledMidi& e = self->events[self->next++];
        const jack_nframes_t offset = e.frame >= from ? jack_nframes_t(e.frame - from) : 0;
        jack_midi_event_write(buffer, offset, e.bytes.data(), e.bytes.size());
    }
    return 0;
}

} // namespace ostrel_test
