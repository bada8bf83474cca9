/*
 * Carries MIDI packets from different threads into one JACK port's event buffer. A cycle goes
 * beginCycle(), send() calls on the process thread, endCycle(), and buffer is non-null only in
 * between, which is how send() knows it may write. A send() from another thread goes through
 * pushToRing(), and the next beginCycle() empties that ring before any direct send. Both ways meet
 * in write(), which splits the packet and counts what is lost.
 */
#include "plat/midi/JackMidiSender.h"

#include "plat/HostTime.h"
#include "plat/midi/MidiMessageSplit.h"

#include <jack/midiport.h>

#include <cstring>
#include <utility>

namespace ostrel_plat {

namespace {

static_assert((JackMidiSender::kRingBytes & (JackMidiSender::kRingBytes - 1)) == 0, "the ring wraps by masking");
constexpr uint32_t kMask = JackMidiSender::kRingBytes - 1;
constexpr uint32_t kLengthBytes = 4;
// Tries a second producer makes before its packet counts as dropped.
constexpr int kProducerTries = 64;

}  // namespace

JackMidiSender::JackMidiSender(std::shared_ptr<JackMidiClient::Counters> c, jack_port_t* port, uint32_t outputPort,
                               int32_t destinationId)
    : counters(std::move(c)), jackPort(port), outputPortHandle(outputPort), destination(destinationId)
{
}

void JackMidiSender::dispose(uint64_t cycleCount)
{
    // From here send() returns without counting anything, and the next beginCycle() leaves buffer
    // null.
    live.store(false);
    deadCycle = cycleCount;
}

uint32_t JackMidiSender::frameFor(uint64_t hostTimeNs, uint64_t cycleStartNs, uint32_t rate, uint32_t nframes)
{
    if (nframes == 0)
        return 0;
    if (hostTimeNs <= cycleStartNs || rate == 0)
        return 0;
    const uint64_t delta = hostTimeNs - cycleStartNs;
    // A cycle lasts under a second; anything later simply goes at the last frame.
    if (delta >= HostTime::kTicksPerSecond)
        return nframes - 1;
    // Adding half a second's ticks rounds to the nearest frame. A delta of a hundredth of a second
    // at rate 48000 gives frame 480, which a cycle of 256 frames turns into 255.
    const uint64_t frame = (delta * rate + HostTime::kTicksPerSecond / 2) / HostTime::kTicksPerSecond;
    return frame < nframes ? uint32_t(frame) : nframes - 1;
}

void JackMidiSender::send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs)
{
    if (!bytes || length == 0 || !live.load())
        return;
    if (!JackClient::inProcessCallback()) {
        if (!pushToRing(bytes, length))
            counters->droppedOutput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!buffer) {
        // The process thread, but outside the part of the cycle where outputs are written.
        counters->droppedOutput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    uint32_t offset = frameFor(hostTimeNs, cycleStart, cycleRate, frames);
    // A packet stamped earlier than one already written moves up to that one's frame: with
    // lastOffset 100, a computed 40 becomes 100.
    if (offset < lastOffset)
        offset = lastOffset;
    write(bytes, length, offset);
}

void JackMidiSender::write(const uint8_t* bytes, uint32_t length, uint32_t offset)
{
    if (!connected) {
        counters->goneOutput.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // One flag for the whole packet: if JACK refuses two of its messages, droppedOutput still goes
    // up by one.
    bool refused = false;
    void* out = buffer;
    const uint32_t dropped = MidiMessageSplit::split(bytes, length, [&](const uint8_t* m, uint32_t n) {
        if (jack_midi_event_write(out, offset, m, n) != 0)
            refused = true;
    });
    lastOffset = offset;
    if (dropped)
        counters->badOutput.fetch_add(1, std::memory_order_relaxed);
    if (refused)
        counters->droppedOutput.fetch_add(1, std::memory_order_relaxed);
}

void JackMidiSender::beginCycle(uint32_t nframes, uint64_t cycleStartNs, uint32_t rate)
{
    if (!live.load() || !jackPort) {
        buffer = nullptr;
        return;
    }
    buffer = jack_port_get_buffer(jackPort, nframes);
    frames = nframes;
    cycleStart = cycleStartNs;
    cycleRate = rate;
    lastOffset = 0;
    if (!buffer)
        return;
    jack_midi_clear_buffer(buffer);
    connected = jack_port_connected(jackPort) > 0;
    drainRing();
}

void JackMidiSender::endCycle() { buffer = nullptr; }

bool JackMidiSender::pushToRing(const uint8_t* bytes, uint32_t length)
{
    int tries = 0;
    while (producing.test_and_set(std::memory_order_acquire)) {
        if (++tries == kProducerTries)
            return false;
    }
    const uint32_t h = head.load(std::memory_order_relaxed);
    const uint32_t t = tail.load(std::memory_order_acquire);
    // head and tail run on unmasked, so their unsigned difference is the bytes in use even after
    // head passes 2^32: head 5 and tail 4294967290 give 11.
    const uint32_t free = kRingBytes - (h - t);
    // Widened so that a huge length cannot wrap round to a small sum. An empty ring takes at most
    // 16380 bytes of packet.
    const bool fits = uint64_t(kLengthBytes) + length <= free;
    if (fits) {
        copyIn(h, reinterpret_cast<const uint8_t*>(&length), kLengthBytes);
        copyIn(h + kLengthBytes, bytes, length);
        // Stored last: the release pairs with the acquire in drainRing(), which therefore never
        // sees a half-written packet.
        head.store(h + kLengthBytes + length, std::memory_order_release);
    }
    producing.clear(std::memory_order_release);
    return fits;
}

void JackMidiSender::drainRing()
{
    uint32_t t = tail.load(std::memory_order_relaxed);
    const uint32_t h = head.load(std::memory_order_acquire);
    while (h - t >= kLengthBytes) {
        uint32_t length = 0;
        copyOut(t, reinterpret_cast<uint8_t*>(&length), kLengthBytes);
        if (length > h - t - kLengthBytes)
            break; // cannot happen with one producer; never read past what was written
        // A packet is written straight from the ring; one that wraps is joined first.
        const uint32_t start = (t + kLengthBytes) & kMask;
        // With start 16380 and length 10 the end would be 16390, past 16384, so copyOut() joins 4
        // bytes from the ring's end with 6 from its beginning.
        if (start + length <= kRingBytes) {
            write(ring.data() + start, length, 0);
        } else {
            copyOut(t + kLengthBytes, joined.data(), length);
            write(joined.data(), length, 0);
        }
        t += kLengthBytes + length;
    }
    // The space is given back only now, because write() may read the packets in the ring itself.
    tail.store(t, std::memory_order_release);
}

void JackMidiSender::copyIn(uint32_t at, const uint8_t* from, uint32_t length)
{
    const uint32_t start = at & kMask;
    const uint32_t first = length < kRingBytes - start ? length : kRingBytes - start;
    memcpy(ring.data() + start, from, first);
    memcpy(ring.data(), from + first, length - first);
}

void JackMidiSender::copyOut(uint32_t from, uint8_t* to, uint32_t length) const
{
    const uint32_t start = from & kMask;
    const uint32_t first = length < kRingBytes - start ? length : kRingBytes - start;
    memcpy(to, ring.data() + start, first);
    memcpy(to + first, ring.data(), length - first);
}

}  // namespace ostrel_plat
