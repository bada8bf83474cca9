// Feeds arbitrary packet lists through the MIDI input ring and its byte parser. The input is
// a little program: push a list of raw bytes (any count, any lengths), push a list built
// packet by packet (too-long packets included), push many lists to fill the ring, pop, peek,
// skip and drain. Beside the ring runs a plain model of what it must hold: every packet that
// the ring accepts comes out exactly once, unchanged and in order; the ring never reads a
// list past its bytes (each list lies in a buffer of exactly its size); and every parsed event
// is a channel message with values in range.

#include "FuzzSupport.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiInputQueue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::MidiEndpointLookup;
using ostrel_model::MidiInputHandler;
using ostrel_model::MidiInputQueue;
using ostrel_model::MidiInputSlot;
using ostrel_model::MidiPacket;
using ostrel_model::MidiPacketList;
using ostrel_model::MidiPacketReader;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

struct Packet {
    uint64_t time;
    std::vector<uint8_t> bytes;
};

// Reads the input front to back; past its end every read gives 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
    size_t take(size_t n, const uint8_t** out)
    {
        n = n < size - at ? n : size - at;
        *out = data + at;
        at += n;
        return n;
    }
};

// The packets a list's bytes hold, read as the ring must: never past the bytes, stopping at
// the first packet that does not fit. Written apart from the ring's own reader on purpose.
std::vector<Packet> packetsIn(const uint8_t* bytes, size_t size)
{
    std::vector<Packet> out;
    if (size < 4)
        return out;
    uint32_t count;
    memcpy(&count, bytes, 4);
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 10)
            break;
        Packet p;
        uint16_t length;
        memcpy(&p.time, bytes + at, 8);
        memcpy(&length, bytes + at + 8, 2);
        if (size - at - 10 < length)
            break;
        p.bytes.assign(bytes + at + 10, bytes + at + 10 + length);
        out.push_back(std::move(p));
        at += 10 + length;
    }
    return out;
}

class Endpoints : public MidiEndpointLookup {
public:
    // Ids 0 to 2 are known; 3 stands for an endpoint that a rebuild removed.
    Object* lookupMidiEndpoint(int32_t uniqueId) override
    {
        return uniqueId >= 0 && uniqueId < 3 ? objects[uniqueId] : nullptr;
    }
    Object* objects[3] = {};
};

class EventChecker : public MidiInputHandler {
public:
    void handleMidiInput(Object* source, MidiEvent* event, uint64_t) override
    {
        check(source != nullptr);
        check(event->getType() >= MidiEvent::kNoteOn && event->getType() <= MidiEvent::kProgramChange &&
              event->getType() != MidiEvent::kRpn && event->getType() != MidiEvent::kNrpn);
        check(event->getChannelWord() < 16);
        check(event->getData1() >= 0.0f && event->getData1() <= 127.0f);
        const float low = event->getType() == MidiEvent::kPitchWheel ? -1.0f : 0.0f;
        check(event->getData2() >= low && event->getData2() <= 1.0f);
        ++events;
    }
    uint64_t events = 0;
};

struct Ring {
    Ring()
    {
        MemoryManager* mm = ostrel_fuzz::env().mm;
        for (Object*& o : endpoints.objects) {
            o = String::create(mm, "endpoint");
            o->retain();
        }
        events = ArrayList::create(mm, 0);
        events->retain();
    }
    std::unique_ptr<MidiInputQueue> queue = std::make_unique<MidiInputQueue>();
    std::deque<Packet> model;
    Endpoints endpoints;
    EventChecker checker;
    ArrayList* events = nullptr;
};

Ring& ring()
{
    static Ring instance;
    return instance;
}

// Pushes a list held in a buffer of exactly its size and adds to the model what must come out.
void pushAndModel(Ring& r, const uint8_t* bytes, size_t size, int32_t sourceId)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(exact.get(), bytes, size);
    std::vector<Packet> kept;
    for (Packet& p : packetsIn(exact.get(), size)) {
        if (!p.bytes.empty() && p.bytes[0] == 0xFF)
            continue;
        if (p.bytes.size() > MidiInputQueue::kLargestPacket)
            continue;
        kept.push_back(std::move(p));
    }
    const uint32_t overflowsBefore = r.queue->getDropCounts().overflowLists;
    const uint32_t queued = r.queue->pushMidiInput({exact.get(), uint32_t(size)}, 0, sourceId);
    check(queued <= kept.size());
    if (r.queue->getDropCounts().overflowLists == overflowsBefore)
        check(queued == kept.size());
    for (uint32_t i = 0; i < queued; ++i)
        r.model.push_back(std::move(kept[i]));
}

// The slot's packets are the next ones of the model.
void checkAgainstModel(Ring& r, const MidiInputSlot* slot, bool consume, size_t* offset)
{
    check(slot != nullptr);
    MidiPacketReader reader(slot->packets.view());
    MidiPacket p;
    while (reader.next(&p)) {
        check(*offset < r.model.size());
        const Packet& want = r.model[*offset];
        check(p.timeNs == want.time && p.length == want.bytes.size());
        check(p.length == 0 || memcmp(p.bytes, want.bytes.data(), p.length) == 0);
        check(p.length <= MidiInputQueue::kLargestPacket);
        ++*offset;
    }
    check(!reader.isDamaged());
    if (consume) {
        r.model.erase(r.model.begin(), r.model.begin() + long(*offset));
        *offset = 0;
    }
}

// Checks the `n` next published slots by peeking; returns how many packets they hold.
size_t peekAndCheck(Ring& r, uint32_t n)
{
    size_t offset = 0;
    for (uint32_t i = 1; i <= n; ++i)
        checkAgainstModel(r, r.queue->peekMidiInput(i), false, &offset);
    return offset;
}

uint32_t unreadSlots(Ring& r)
{
    uint32_t n = 0;
    while (r.queue->peekMidiInput(n + 1))
        ++n;
    return n;
}

void popOne(Ring& r, MemoryManager* mm)
{
    MidiInputSlot* slot = r.queue->popMidiInput();
    if (!slot) {
        check(r.model.empty());
        return;
    }
    size_t offset = 0;
    checkAgainstModel(r, slot, true, &offset);
    // And through the parser, as the consumers do.
    MidiPacketReader reader(slot->packets.view());
    MidiPacket p;
    while (reader.next(&p)) {
        r.events->removeAll();
        MidiInputQueue::parseMidiPacket(mm, p, r.events);
        check(r.events->size() * 2 <= p.length);
        for (uint32_t i = 0; i < r.events->size(); ++i)
            r.checker.handleMidiInput(r.endpoints.objects[0], static_cast<MidiEvent*>(r.events->get(i)), p.timeNs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    Ring& r = ring();
    r.queue->initMidiInput();
    r.model.clear();
    Input in{data, size};
    // Bounds the work of one input.
    for (int step = 0; step < 256 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        const int32_t source = int32_t((op >> 4) & 3);
        switch ((op & 0x0F) % 6) {
        case 0: { // raw list bytes
            const uint8_t* bytes;
            const size_t n = in.take(in.u16() % 1200, &bytes);
            pushAndModel(r, bytes, n, source);
            break;
        }
        case 1: { // a list built packet by packet, some too long for a slot
            MidiPacketList<8192> list;
            const uint32_t count = in.byte() % 8;
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t length = uint32_t(in.byte()) * 3 / 2;
                bytes.assign(length, 0);
                const uint8_t* src;
                const size_t got = in.take(length < 8 ? length : 8, &src);
                if (got)
                    memcpy(bytes.data(), src, got);
                list.add(uint64_t(step) << 8 | i, bytes.data(), length);
            }
            pushAndModel(r, list.data(), list.size(), source);
            break;
        }
        case 2: // many small lists: the ring fills up
            for (uint32_t i = 0, n = uint32_t(in.byte()) * 8; i < n; ++i) {
                MidiPacketList<64> list;
                const uint8_t note[3] = {0x90, uint8_t(i & 0x7F), 0x40};
                list.add(i, note, 3);
                pushAndModel(r, list.data(), list.size(), source);
            }
            break;
        case 3:
            for (uint32_t i = 0, n = 1 + in.byte() % 4; i < n; ++i)
                popOne(r, fuzz.mm);
            break;
        case 4: { // skip, after checking what is skipped
            const uint32_t want = in.byte();
            const uint32_t unread = unreadSlots(r);
            const uint32_t skipped = want < unread ? want : unread;
            const size_t packets = peekAndCheck(r, skipped);
            r.model.erase(r.model.begin(), r.model.begin() + long(packets));
            r.queue->skipMidiInput(want);
            check(unreadSlots(r) == unread - skipped);
            break;
        }
        default: { // drain, after checking everything it will take
            const size_t packets = peekAndCheck(r, unreadSlots(r));
            r.model.erase(r.model.begin(), r.model.begin() + long(packets));
            r.queue->drainMidiInput(fuzz.mm, r.events, &r.endpoints, &r.checker, fuzz.domain);
            check(r.queue->popMidiInput() == nullptr);
            check(r.model.empty());
            break;
        }
        }
        fuzz.drain();
    }
    // Whatever is left comes out whole.
    while (r.queue->peekMidiInput(1))
        popOne(r, fuzz.mm);
    check(r.model.empty());
    r.events->removeAll();
    fuzz.drain();
    return 0;
}
