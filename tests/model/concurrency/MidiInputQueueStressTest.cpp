// One producer thread feeds packet lists into the MIDI input ring while the consumer thread
// drains it: every packet arrives exactly once, whole and in order, including lists that
// spill over several slots and lists the full ring cut short (the producer sends the rest
// again, as a back-end holding on to its events would).

#include "../../base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiInputQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::MidiEndpointLookup;
using ostrel_model::MidiInputHandler;
using ostrel_model::MidiInputQueue;
using ostrel_model::MidiInputSlot;
using ostrel_model::MidiPacket;
using ostrel_model::MidiPacketList;
using ostrel_model::MidiPacketReader;

using Clock = std::chrono::steady_clock;
// Generous: the machines are shared and ThreadSanitizer is slow. Only a hang fails here.
constexpr auto kTimeLimit = std::chrono::seconds(120);

// The bytes of packet `seq`: its length and contents follow from the number alone. The first
// byte is never 0xFF, which the ring leaves out.
uint32_t packetLength(uint64_t seq) { return 1 + uint32_t((seq * 2654435761u) % 200); }
uint8_t packetByte(uint64_t seq, uint32_t i) { return uint8_t((seq * 31 + i * 7) & 0x7F); }

struct Progress {
    std::atomic<bool> producerDone{false};
    std::atomic<bool> timedOut{false};
};

// Pushes packets first..first+n-1 as one list; returns how many the ring took.
uint32_t pushRun(MidiInputQueue& queue, uint64_t first, uint32_t n, int32_t sourceId)
{
    MidiPacketList<2048> list;
    uint8_t bytes[256];
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t seq = first + i;
        const uint32_t length = packetLength(seq);
        for (uint32_t b = 0; b < length; ++b)
            bytes[b] = packetByte(seq, b);
        EXPECT_TRUE(list.add(seq, bytes, length));
    }
    return queue.pushMidiInput(list.view(), 0, sourceId);
}

// Feeds `total` packets in lists of 1 to 5 (up to about 1 KiB, so many lists spill). What a
// full ring refused is sent again, starting with the first packet not taken.
void produce(MidiInputQueue& queue, uint64_t total, Progress& progress)
{
    const Clock::time_point deadline = Clock::now() + kTimeLimit;
    uint64_t next = 0;
    uint32_t round = 0;
    while (next < total) {
        if (Clock::now() > deadline) {
            progress.timedOut = true;
            break;
        }
        const uint32_t n = uint32_t(std::min<uint64_t>(1 + round++ % 5, total - next));
        const uint32_t taken = pushRun(queue, next, n, 7);
        next += taken;
        if (taken < n)
            std::this_thread::yield();
    }
    progress.producerDone = true;
}

TEST(MidiInputQueueStress, EveryPacketArrivesOnceInOrder)
{
    constexpr uint64_t kPackets = 200000;
    auto queue = std::make_unique<MidiInputQueue>();
    Progress progress;
    std::thread producer([&] { produce(*queue, kPackets, progress); });

    const Clock::time_point deadline = Clock::now() + kTimeLimit;
    uint64_t expected = 0;
    uint64_t wrong = 0;
    uint64_t slotsSeen = 0;
    for (;;) {
        // Read before the pop: once the producer is done, an empty pop means nothing is left.
        const bool done = progress.producerDone.load();
        MidiInputSlot* slot = queue->popMidiInput();
        if (!slot) {
            if (done)
                break;
            if (Clock::now() > deadline) {
                progress.timedOut = true;
                break;
            }
            std::this_thread::yield();
            continue;
        }
        // Now and then the consumer falls behind, so the ring fills and lists are cut short.
        if (++slotsSeen % 8000 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (slot->sourceId != 7)
            ++wrong;
        MidiPacketReader reader(slot->packets.view());
        MidiPacket packet;
        while (reader.next(&packet)) {
            bool same = packet.timeNs == expected && packet.length == packetLength(expected);
            for (uint32_t i = 0; same && i < packet.length; ++i)
                same = packet.bytes[i] == packetByte(expected, i);
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "packet " << expected << " arrived as " << packet.timeNs << " (" << packet.length
                              << " bytes)";
            ++expected;
        }
        if (reader.isDamaged())
            ++wrong;
    }
    producer.join();

    EXPECT_FALSE(progress.timedOut.load());
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(kPackets, expected);
    const MidiInputQueue::DropCounts counts = queue->getDropCounts();
    EXPECT_GT(counts.spills, 0u);
    EXPECT_EQ(0u, counts.tooBigPackets + counts.tooBigAgainPackets + counts.damagedLists);
    EXPECT_GE(slotsSeen, kPackets / 5);
    RecordProperty("overflows", int(counts.overflowLists));
    RecordProperty("spills", int(counts.spills));
}

// The same through the consumer's drain: packets become note events, parsed on the consumer's
// own domain, and reach the handler with the endpoint the lookup gives for the slot's id.
class SequenceChecker : public MidiInputHandler {
public:
    explicit SequenceChecker(Object* endpoint) : endpoint(endpoint) {}
    void handleMidiInput(Object* source, MidiEvent* event, uint64_t timeNs) override
    {
        const bool same = source == endpoint && timeNs == expected && event->getType() == MidiEvent::kNoteOn &&
                          event->getChannelWord() == ((expected >> 7) & 0x0F) &&
                          event->getNoteNumber() == int32_t(expected & 0x7F);
        if (!same)
            ++wrong;
        ++expected;
    }
    Object* endpoint;
    uint64_t expected = 0;
    uint64_t wrong = 0;
};

class OneEndpoint : public MidiEndpointLookup {
public:
    explicit OneEndpoint(Object* endpoint) : endpoint(endpoint) {}
    Object* lookupMidiEndpoint(int32_t uniqueId) override { return uniqueId == 7 ? endpoint : nullptr; }
    Object* endpoint;
};

TEST(MidiInputQueueStress, DrainedEventsArriveOnceInOrder)
{
    constexpr uint64_t kEvents = 60000;
    ostrel_test::LogCapture logs;
    auto queue = std::make_unique<MidiInputQueue>();
    std::atomic<bool> producerDone{false};
    std::atomic<bool> timedOut{false};

    std::thread producer([&] {
        const Clock::time_point deadline = Clock::now() + kTimeLimit;
        uint64_t next = 0;
        while (next < kEvents) {
            if (Clock::now() > deadline) {
                timedOut = true;
                break;
            }
            // Up to 40 one-message packets in a list: some lists fill more than one slot.
            const uint32_t n = uint32_t(std::min<uint64_t>(1 + next % 40, kEvents - next));
            MidiPacketList<1024> list;
            for (uint32_t i = 0; i < n; ++i) {
                const uint64_t seq = next + i;
                const uint8_t note[3] = {uint8_t(0x90 | ((seq >> 7) & 0x0F)), uint8_t(seq & 0x7F), 0x40};
                list.add(seq, note, 3);
            }
            const uint32_t taken = queue->pushMidiInput(list.view(), 0, 7);
            next += taken;
            if (taken < n)
                std::this_thread::yield();
        }
        producerDone = true;
    });

    uint64_t received = 0;
    uint64_t wrong = 0;
    std::thread consumer([&] {
        ostrel_test::TestDomain dom(2);
        String* endpoint = String::create(dom.mm, "source");
        endpoint->retain();
        ArrayList* events = ArrayList::create(dom.mm, 0);
        events->retain();
        OneEndpoint lookup(endpoint);
        SequenceChecker checker(endpoint);
        const Clock::time_point deadline = Clock::now() + kTimeLimit;
        for (;;) {
            const bool done = producerDone.load();
            queue->drainMidiInput(dom.mm, events, &lookup, &checker, dom.domain);
            dom.drain();
            if (done && !queue->peekMidiInput(1))
                break;
            if (Clock::now() > deadline) {
                timedOut = true;
                break;
            }
            std::this_thread::yield();
        }
        received = checker.expected;
        wrong = checker.wrong;
        events->release();
        endpoint->release();
        dom.drain();
    });
    producer.join();
    consumer.join();

    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(kEvents, received);
    EXPECT_EQ(0u, queue->getDropCounts().missingSourceSlots);
}

} // namespace
