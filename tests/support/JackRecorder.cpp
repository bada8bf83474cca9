/*
 * Captures audio and MIDI cycle by cycle in JACK's process callback and lets a test thread query
 * the result by absolute frame. open() makes every buffer and port before it activates the client,
 * because record() then runs on JACK's thread and only fills what is there. Each cycle works out
 * its 64-bit start frame, notes a gap if there is one, stores audio and MIDI, and publishes `end`
 * last. The query methods load those published counters first and use them to bound what they read
 * from the buffers.
 */
#include "support/JackRecorder.h"

#include "support/JackClientNameLock.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ostrel_test {

bool JackRecorder::open(const std::string& name, uint32_t audioPorts, double seconds, uint32_t maxMidi,
                        std::string* why, bool fromFreewheel)
{
    waitForFreewheel = fromFreewheel;
    // Usable at any stage of a half-finished open: close() tolerates a null client and forgets
    // whatever ports were registered so far.
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        close();
        return false;
    };
    {
        // The name lock covers only the opening of the client and is released at the end of this
        // block, before ports are registered.
        const JackClientNameLock nameLock(name);
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    }
    if (!client)
        return fail("the recorder's client " + name + " could not open");
    // JACK may change a name that is already taken, so the port names handed to tests are built
    // from the one it actually gave.
    clientName = jack_get_client_name(client);
    rate = jack_get_sample_rate(client);
    // Whole frames, rounded down: 2.5 seconds at 48000 Hz give 120000 frames per port.
    capacity = uint64_t(seconds * double(rate));
    // Built port by port: a MIDI-only recorder may be given hours of frames to run through
    // freewheeling, and a template buffer of that length alone would be gigabytes.
    audio.assign(audioPorts, {});
    for (std::vector<float>& port : audio)
        port.assign(capacity, 0.0f);
    events.assign(maxMidi, RecordedMidi{});
    missedList.assign(kMaxMissed, MissedFrames{});
    for (uint32_t i = 0; i < audioPorts; ++i) {
        jack_port_t* port = jack_port_register(client, ("in_" + std::to_string(i + 1)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port)
            return fail("the recorder could not register an audio input");
        audioIn.push_back(port);
    }
    midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!midiIn)
        return fail("the recorder could not register its MIDI input");
    // Both callbacks must be set before activation, since JACK refuses to change them on an active
    // client, and from jack_activate() on record() may run at any moment.
    if (jack_set_process_callback(client, &JackRecorder::process, this) != 0 ||
        jack_set_freewheel_callback(client, &JackRecorder::freewheel, this) != 0 || jack_activate(client) != 0)
        return fail("the recorder could not start");
    return true;
}

// Deactivating first ends the callbacks, so nothing uses the port list while it is cleared. The
// recorded buffers and counters stay, and a test can still query them after closing.
void JackRecorder::close()
{
    if (client) {
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
    audioIn.clear();
    midiIn = nullptr;
}

int JackRecorder::process(jack_nframes_t nframes, void* arg)
{
    static_cast<JackRecorder*>(arg)->record(nframes);
    return 0;
}

void JackRecorder::freewheel(int starting, void* arg)
{
    static_cast<JackRecorder*>(arg)->freewheeling.store(starting != 0, std::memory_order_release);
}

void JackRecorder::record(jack_nframes_t nframes)
{
    const uint32_t now = jack_last_frame_time(client);
    // Leaves everything untouched until freewheeling is announced. Once `started` is set the flag
    // is no longer consulted, so recording goes on even when freewheeling ends.
    if (!started && waitForFreewheel && !freewheeling.load(std::memory_order_acquire))
        return;
    if (!started) {
        started = true;
        wide = now;
        first.store(int64_t(wide), std::memory_order_release);
    } else if (waitForFreewheel) {
        // Freewheeling, every client runs in every cycle, one after the other: each cycle
        // follows on from the last. JACK's frame time is not kept in step then (it jumps with
        // the wall clock), so the frames are counted here.
        wide = end.load(std::memory_order_relaxed);
    } else {
        const uint64_t expected = end.load(std::memory_order_relaxed);
        // For example, from 4294967040 to 768 the unsigned difference is 1024, so `wide` moves on
        // by one 1024-frame period across the wrap.
        wide += uint32_t(now - lastTime); // unsigned: the 32-bit time may wrap
        // With 256-frame cycles, one that starts at 1000 makes 1256 the expected start of the
        // next. If that starts at 1512 instead, the range kept is [1256, 1768): 256 unheard frames
        // and the 256 of this cycle.
        if (wide != expected) {
            // The range no cycle covered, and this cycle with it: measured under load, the
            // MIDI of the cycle that follows a gap is missing or lands a period or two later,
            // so what this cycle holds is not known to be at its frames. A time that went
            // back (not seen from JACK) keeps the frames heard twice as the range.
            const MissedFrames gap{std::min(wide, expected), std::max(wide, expected) + nframes};
            const uint32_t kept = missedCount.load(std::memory_order_relaxed);
            if (kept < missedList.size()) {
                missedList[kept] = gap;
                missedCount.store(kept + 1, std::memory_order_release);
            } else if (unkeptFrom.load(std::memory_order_relaxed) == 0) {
                // At least 1, because 0 means that no gap went unkept. Only the first such gap is
                // noted, as missed() treats everything after it as missed.
                unkeptFrom.store(std::max<uint64_t>(gap.from, 1), std::memory_order_release);
            }
            gapCount.fetch_add(1, std::memory_order_release);
        }
    }
    lastTime = now;
    const uint64_t origin = uint64_t(first.load(std::memory_order_relaxed));
    const uint64_t at = wide - origin;
    // A cycle that does not fit whole is dropped whole from the audio. MIDI and `end` still
    // advance, so `end` can lie beyond the stored samples and readers must check `capacity` as
    // well.
    if (at + nframes > capacity) {
        full.store(true, std::memory_order_release);
    } else {
        for (size_t p = 0; p < audioIn.size(); ++p) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(audioIn[p], nframes));
            std::copy(in, in + nframes, audio[p].begin() + std::ptrdiff_t(at));
        }
    }
    void* buffer = jack_port_get_buffer(midiIn, nframes);
    const uint32_t count = jack_midi_get_event_count(buffer);
    uint32_t stored = midiCount.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0)
            continue;
        if (stored >= events.size()) {
            full.store(true, std::memory_order_release);
            break;
        }
        RecordedMidi& r = events[stored++];
        r.frame = wide + e.time;
        // A 300-byte message is kept with size 255 and its first three bytes; a two-byte one gets
        // 0 as its third.
        r.size = uint8_t(std::min<size_t>(e.size, 255));
        for (size_t b = 0; b < 3; ++b)
            r.bytes[b] = b < e.size ? e.buffer[b] : 0;
    }
    midiCount.store(stored, std::memory_order_release);
    // Stored after the samples, events and gaps of this cycle, so a thread that acquires this
    // value also sees all of them.
    end.store(wide + nframes, std::memory_order_release);
}

// Silence, an unheard gap and a frame outside the recording all give 0; missed() tells a gap from
// real silence.
float JackRecorder::sample(uint32_t port, uint64_t frame) const
{
    const int64_t origin = firstFrame();
    if (origin < 0 || port >= audio.size() || frame < uint64_t(origin) || frame >= endFrame())
        return 0.0f;
    const uint64_t at = frame - uint64_t(origin);
    return at < capacity ? audio[port][at] : 0.0f;
}

bool JackRecorder::writeWav(const std::string& path, uint64_t from, uint64_t to, std::string* why) const
{
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const int64_t origin = firstFrame();
    // The capacity test is needed besides endFrame(), which keeps growing after the audio buffers
    // are full.
    if (origin < 0 || from < uint64_t(origin) || to > endFrame() || to - uint64_t(origin) > capacity || from >= to)
        return fail("frames " + std::to_string(from) + " to " + std::to_string(to) + " were not all recorded");
    if (missed(from, to))
        return fail("the recorder missed frames: " + describeMissed(from));
    const std::string raw = path + ".raw";
    FILE* out = std::fopen(raw.c_str(), "wb");
    if (!out)
        return fail("cannot write " + raw);
    std::vector<float> frame(audio.size());
    for (uint64_t f = from; f < to; ++f) {
        for (size_t p = 0; p < audio.size(); ++p)
            frame[p] = audio[p][f - uint64_t(origin)];
        // One sample of each port per frame, the interleaved order sox expects for several
        // channels.
        std::fwrite(frame.data(), sizeof(float), frame.size(), out);
    }
    const bool written = std::fclose(out) == 0;
    // The raw file has no header, so rate, channel count and sample format must be given on the
    // command line.
    const std::string command = "sox -t f32 -r " + std::to_string(rate) + " -c " + std::to_string(audio.size()) +
                                " '" + raw + "' -e floating-point -b 32 '" + path + "'";
    if (!written || std::system(command.c_str()) != 0)
        return fail("sox could not write " + path + ": " + command);
    std::remove(raw.c_str());
    return true;
}

float JackRecorder::peak(uint64_t from, uint64_t to) const
{
    const int64_t origin = firstFrame();
    if (origin < 0)
        return 0.0f;
    from = std::max(from, uint64_t(origin));
    // Clipped to both the published end and the buffer's length; a range wholly outside leaves
    // nothing to scan and gives 0.
    to = std::min({to, endFrame(), uint64_t(origin) + capacity});
    float most = 0.0f;
    for (const std::vector<float>& port : audio)
        for (uint64_t f = from; f < to; ++f)
            most = std::max(most, std::fabs(port[f - uint64_t(origin)]));
    return most;
}

std::vector<RecordedMidi> JackRecorder::midi() const
{
    const uint32_t count = midiCount.load(std::memory_order_acquire);
    return std::vector<RecordedMidi>(events.begin(), events.begin() + count);
}

std::vector<MissedFrames> JackRecorder::missedRanges() const
{
    const uint32_t count = missedCount.load(std::memory_order_acquire);
    return std::vector<MissedFrames>(missedList.begin(), missedList.begin() + count);
}

bool JackRecorder::missed(uint64_t from, uint64_t to) const
{
    // An empty or reversed range is taken as the single frame `from`.
    if (to <= from)
        to = from + 1;
    const uint64_t unkept = unkeptFrom.load(std::memory_order_acquire);
    if (unkept != 0 && to > unkept)
        return true;
    const uint32_t count = missedCount.load(std::memory_order_acquire);
    // Half-open ranges overlap only if each starts before the other ends: a gap [1256, 1768) does
    // not touch a query [1000, 1256).
    for (uint32_t i = 0; i < count; ++i)
        if (missedList[i].from < to && from < missedList[i].to)
            return true;
    return false;
}

std::string JackRecorder::describeMissed(uint64_t origin) const
{
    std::ostringstream out;
    out << gaps() << " recorder gaps (frames from " << origin << "):";
    // Signed, so a gap that starts before `origin` reads as negative: from 900 with origin 1000
    // prints -100.
    for (const MissedFrames& m : missedRanges())
        out << " [" << int64_t(m.from - origin) << "," << int64_t(m.to - origin) << ")";
    if (const uint64_t unkept = unkeptFrom.load(std::memory_order_acquire))
        out << " and more from " << int64_t(unkept - origin);
    return out.str();
}

} // namespace ostrel_test
