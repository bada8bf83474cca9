// The MIDI input ring and its byte parser: what a packet's bytes become, how lists land in
// slots and spill, what a full ring and damaged lists do, and how the consumer finds (or no
// longer finds) the endpoint a slot came from.

#include "base/BaseFixture.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiInputQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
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
using ostrel_model::MidiPacketListView;
using ostrel_model::MidiPacketReader;
using Bytes = std::vector<uint8_t>;

constexpr float k = MidiInputQueue::kDataScale;
constexpr uint32_t kLargest = MidiInputQueue::kLargestPacket;

using ostrel_test::contains;

using ostrel_test::occurrences;

struct Packet {
    uint64_t time;
    Bytes bytes;
};

// A list of any size for the tests to push.
using TestList = MidiPacketList<8192>;

TestList makeList(const std::vector<Packet>& packets)
{
    TestList list;
    for (const Packet& p : packets)
        EXPECT_TRUE(list.add(p.time, p.bytes.data(), uint32_t(p.bytes.size())));
    return list;
}

Bytes filled(uint32_t length, uint8_t first)
{
    Bytes b(length, 0x11);
    if (length)
        b[0] = first;
    return b;
}

std::vector<Packet> packetsOf(const MidiInputSlot* slot)
{
    std::vector<Packet> out;
    MidiPacketReader reader(slot->packets.view());
    MidiPacket p;
    while (reader.next(&p))
        out.push_back({p.timeNs, Bytes(p.bytes, p.bytes + p.length)});
    EXPECT_FALSE(reader.isDamaged());
    return out;
}

void expectPackets(const MidiInputSlot* slot, const std::vector<Packet>& expected)
{
    ASSERT_NE(nullptr, slot);
    const std::vector<Packet> got = packetsOf(slot);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].time, got[i].time) << "packet " << i;
        EXPECT_EQ(expected[i].bytes, got[i].bytes) << "packet " << i;
    }
}

// --- the byte parser ---

struct Expected {
    uint32_t type;
    uint32_t channel;
    float data1;
    float data2;
};

struct ParseCase {
    const char* name;
    Bytes bytes;
    std::vector<Expected> events;
    uint32_t truncated;
};

class MidiInputParseTest : public ostrel_test::BaseTest {
protected:
    ArrayList* parse(const Bytes& bytes, uint32_t* truncated)
    {
        ArrayList* list = ArrayList::create(mm(), 0);
        MidiPacket packet{123, uint32_t(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
        *truncated = MidiInputQueue::parseMidiPacket(mm(), packet, list);
        return list;
    }
};

TEST_F(MidiInputParseTest, BytesBecomeEvents)
{
    const ParseCase cases[] = {
        {"note off", {0x83, 0x3C, 0x40}, {{4002, 3, 60, 64 * k}}, 0},
        {"note on", {0x90, 0x3C, 0x7F}, {{4001, 0, 60, 127 * k}}, 0},
        {"note on velocity 0 stays a note on", {0x90, 0x3C, 0x00}, {{4001, 0, 60, 0.0f}}, 0},
        {"poly pressure", {0xA1, 0x3C, 0x20}, {{4004, 1, 60, 32 * k}}, 0},
        {"control change", {0xB2, 0x07, 0x7F}, {{4006, 2, 7, 127 * k}}, 0},
        {"program change", {0xC4, 0x05}, {{4009, 4, 5, 0.0f}}, 0},
        {"channel pressure", {0xD5, 0x40}, {{4005, 5, 0, 64 * k}}, 0},
        {"pitch wheel centre", {0xE0, 0x00, 0x40}, {{4003, 0, 0, 0.0f}}, 0},
        {"pitch wheel top", {0xEF, 0x7F, 0x7F}, {{4003, 15, 0, 1.0f}}, 0},
        {"pitch wheel bottom", {0xE0, 0x00, 0x00}, {{4003, 0, 0, -1.0f}}, 0},
        {"pitch wheel lsb first", {0xE0, 0x01, 0x40}, {{4003, 0, 0, 1.0f / 8191.0f}}, 0},
        {"several messages",
         {0x90, 0x3C, 0x40, 0xC1, 0x02, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x10},
         {{4001, 0, 60, 64 * k}, {4009, 1, 2, 0}, {4002, 0, 60, 0}, {4006, 0, 1, 16 * k}},
         0},
        {"data bytes before the first status", {0x3C, 0x40, 0x90, 0x3C, 0x40}, {{4001, 0, 60, 64 * k}}, 0},
        {"no running status", {0x90, 0x3C, 0x40, 0x3E, 0x40}, {{4001, 0, 60, 64 * k}}, 0},
        {"system exclusive packet", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {}, 0},
        {"system exclusive after a message", {0x90, 0x3C, 0x40, 0xF0, 0x01, 0x02, 0xF7}, {{4001, 0, 60, 64 * k}}, 0},
        {"real-time bytes around a message", {0xF8, 0x90, 0x3C, 0x40, 0xFE, 0xFA}, {{4001, 0, 60, 64 * k}}, 0},
        {"system common bytes skipped one by one", {0xF1, 0x10, 0xF2, 0x01, 0x02, 0xF3, 0x01, 0xF6}, {}, 0},
        {"system reset inside a packet", {0xFF, 0x90, 0x3C, 0x40}, {{4001, 0, 60, 64 * k}}, 0},
        {"data bytes only", {0x00, 0x12, 0x7F, 0x40}, {}, 0},
        {"status byte alone", {0x90}, {}, 1},
        {"note cut after its note", {0x90, 0x3C}, {}, 1},
        {"program change cut", {0xC0}, {}, 1},
        {"pitch wheel cut", {0xE0, 0x00}, {}, 1},
        {"last message cut", {0x90, 0x3C, 0x40, 0xB0, 0x07}, {{4001, 0, 60, 64 * k}}, 1},
        {"message interrupted by a status byte", {0x90, 0x3C, 0x90, 0x3E, 0x40}, {{4001, 0, 62, 64 * k}}, 1},
        {"message interrupted by a real-time byte", {0xB0, 0xF8, 0x07, 0x10}, {}, 1},
        {"program change interrupted", {0xC0, 0x90, 0x3C, 0x40}, {{4001, 0, 60, 64 * k}}, 1},
        {"empty packet", {}, {}, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t truncated = 99;
        ArrayList* list = parse(c.bytes, &truncated);
        EXPECT_EQ(c.truncated, truncated);
        ASSERT_EQ(c.events.size(), list->size());
        for (size_t i = 0; i < c.events.size(); ++i) {
            MidiEvent* e = MidiEvent::cast(list->get(uint32_t(i)));
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(c.events[i].type, e->getType()) << "event " << i;
            EXPECT_EQ(c.events[i].channel, e->getChannelWord()) << "event " << i;
            EXPECT_EQ(c.events[i].data1, e->getData1()) << "event " << i;
            EXPECT_EQ(c.events[i].data2, e->getData2()) << "event " << i;
            EXPECT_EQ(-1, e->getTag());
            EXPECT_EQ(nullptr, e->getNext());
        }
    }
    dom.drain();
}

// This parser scales by the float nearest 1/127, so a full-scale value is exactly 1.
TEST_F(MidiInputParseTest, FullScaleIsExactlyOne)
{
    uint32_t truncated = 0;
    ArrayList* list = parse({0xB0, 0x07, 0x7F, 0xD0, 0x7F}, &truncated);
    ASSERT_EQ(2u, list->size());
    EXPECT_EQ(1.0f, MidiEvent::cast(list->get(0))->getControlValue());
    EXPECT_EQ(1.0f, MidiEvent::cast(list->get(1))->getPressure());
    EXPECT_TRUE(MidiEvent::cast(parse({0x90, 0x3C, 0x00}, &truncated)->get(0))->isNoteOff());
}

// Garbage never produces anything outside the MIDI ranges, and never reads past the packet:
// the packet is copied into a buffer of exactly its size (ASan catches an overread).
TEST_F(MidiInputParseTest, ArbitraryBytesGiveOnlyInRangeEvents)
{
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        const uint32_t length = 1 + round % 17;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
        for (uint32_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = uint8_t(seed >> 16);
        }
        ArrayList* list = ArrayList::create(mm(), 0);
        MidiInputQueue::parseMidiPacket(mm(), MidiPacket{0, length, bytes.get()}, list);
        ASSERT_LE(list->size() * 2, length);
        for (uint32_t i = 0; i < list->size(); ++i) {
            MidiEvent* e = MidiEvent::cast(list->get(i));
            EXPECT_GE(e->getType(), 4001u);
            EXPECT_LE(e->getType(), 4009u);
            EXPECT_LT(e->getChannelWord(), 16u);
            EXPECT_GE(e->getData1(), 0.0f);
            EXPECT_LE(e->getData1(), 127.0f);
            EXPECT_GE(e->getData2(), -1.0f);
            EXPECT_LE(e->getData2(), 1.0f);
        }
        dom.drain();
    }
}

// --- packet lists ---

TEST(MidiPacketList, ReadsBackWhatWasAddedAndRefusesWhatDoesNotFit)
{
    MidiPacketList<64> list;
    const uint8_t note[] = {0x90, 0x3C, 0x40};
    EXPECT_TRUE(list.add(7, note, 3));
    EXPECT_TRUE(list.add(8, nullptr, 0));
    EXPECT_EQ(2u, list.count());
    EXPECT_EQ(4u + 13u + 10u, list.size());
    // 64 - 27 = 37 bytes left: a packet of 27 bytes fits, 28 do not.
    const Bytes big(28, 0x01);
    EXPECT_FALSE(list.add(9, big.data(), 28));
    EXPECT_FALSE(list.add(9, nullptr, 3));
    EXPECT_EQ(2u, list.count());
    EXPECT_TRUE(list.add(9, big.data(), 27));
    EXPECT_EQ(64u, list.size());

    MidiPacketReader reader(list.view());
    MidiPacket p;
    ASSERT_TRUE(reader.next(&p));
    EXPECT_EQ(7u, p.timeNs);
    EXPECT_EQ(Bytes(note, note + 3), Bytes(p.bytes, p.bytes + p.length));
    ASSERT_TRUE(reader.next(&p));
    EXPECT_EQ(0u, p.length);
    ASSERT_TRUE(reader.next(&p));
    EXPECT_EQ(27u, p.length);
    EXPECT_FALSE(reader.next(&p));
    EXPECT_FALSE(reader.isDamaged());

    EXPECT_EQ(370u, kLargest);
    EXPECT_EQ(kLargest, MidiPacketList<MidiInputSlot::kListSize>::kLargestPacket);
}

// Raw list bytes, as a back-end or a damaged buffer might hand them over.
struct RawList {
    Bytes bytes;
    RawList& count(uint32_t n)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&n);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    RawList& packet(uint64_t time, uint16_t declaredLength, const Bytes& data)
    {
        const uint8_t* t = reinterpret_cast<const uint8_t*>(&time);
        const uint8_t* l = reinterpret_cast<const uint8_t*>(&declaredLength);
        bytes.insert(bytes.end(), t, t + 8);
        bytes.insert(bytes.end(), l, l + 2);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    RawList& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A copy of exactly the bytes' size, so reading past it is caught by ASan.
    std::unique_ptr<uint8_t[]> exact() const
    {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
        if (!bytes.empty())
            memcpy(copy.get(), bytes.data(), bytes.size());
        return copy;
    }
};

class MidiInputQueueTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override { logs.take(); }

    std::unique_ptr<MidiInputQueue> queue = std::make_unique<MidiInputQueue>();

    uint32_t push(const std::vector<Packet>& packets, int32_t source = 1, uint64_t readRef = 77)
    {
        TestList list = makeList(packets);
        return queue->pushMidiInput(list.view(), readRef, source);
    }
    // Fills `n` slots with one small packet each, numbered by their time stamps.
    void fillSlots(uint32_t n, uint64_t firstTime = 0)
    {
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(1u, push({{firstTime + i, {0x90, uint8_t(i & 0x7F), 0x40}}}));
    }
};

// Counts and lengths of incoming lists are never trusted: the good packets before the damage
// are queued, the damaged one is dropped and counted, and nothing is read past the list.
TEST_F(MidiInputQueueTest, DamagedListsAreReadOnlyAsFarAsTheirBytes)
{
    const Bytes note = {0x90, 0x3C, 0x40};
    struct Case {
        const char* name;
        RawList list;
        uint32_t queued;
        bool damaged;
    };
    const Case cases[] = {
        {"count larger than the packets", RawList().count(3).packet(1, 3, note), 1, true},
        {"length beyond the end", RawList().count(2).packet(1, 3, note).packet(2, 200, {0x90, 0x3C}), 1, true},
        {"header cut short", RawList().count(2).packet(1, 3, note).raw({0, 0, 0, 0, 0}), 1, true},
        {"huge count, no packets", RawList().count(0xFFFFFFFFu), 0, true},
        {"only part of the count", RawList().raw({1, 0}), 0, true},
        {"count smaller than the packets", RawList().count(1).packet(1, 3, note).packet(2, 3, note), 1, false},
        {"empty view", RawList(), 0, false},
        {"zero count", RawList().count(0), 0, false},
    };
    uint32_t damaged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<uint8_t[]> bytes = c.list.exact();
        EXPECT_EQ(c.queued, queue->pushMidiInput({bytes.get(), uint32_t(c.list.bytes.size())}, 0, 1));
        damaged += c.damaged ? 1 : 0;
        EXPECT_EQ(damaged, queue->getDropCounts().damagedLists);
        MidiInputSlot* slot = queue->popMidiInput();
        ASSERT_NE(nullptr, slot);
        EXPECT_EQ(c.queued, slot->packets.count());
        EXPECT_EQ(nullptr, queue->popMidiInput());
    }
    // A null view with a size is an empty list, not a read of nothing.
    EXPECT_EQ(0u, queue->pushMidiInput({nullptr, 100}, 0, 1));
    EXPECT_EQ(damaged, queue->getDropCounts().damagedLists);
    queue->reportDrops(dom.domain);
    EXPECT_TRUE(contains(logs.take(), "MidiInputQueue.reportDrops, damaged packet lists cut short: 5"));
}

// --- the ring ---

TEST_F(MidiInputQueueTest, ShortPacketsOfOneListShareOneSlot)
{
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(-1, queue->getReadIndex());
    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(-1, queue->getReadIndex());

    const std::vector<Packet> packets = {{100, {0x90, 0x3C, 0x40}}, {200, {0x80, 0x3C, 0x00}}, {300, {0xC0, 0x01}}};
    EXPECT_EQ(3u, push(packets, -5, 0xABCDEF0123ull));
    EXPECT_EQ(1, queue->getWriteIndex());
    MidiInputSlot* slot = queue->popMidiInput();
    expectPackets(slot, packets);
    EXPECT_EQ(-5, slot->sourceId);
    EXPECT_EQ(0xABCDEF0123ull, slot->readRef);
    EXPECT_EQ(0, queue->getReadIndex());

    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ(1, queue->getWriteIndex());
    EXPECT_EQ(0, queue->getReadIndex());
}

TEST_F(MidiInputQueueTest, SystemResetPacketsAreLeftOutAndEmptyPacketsKept)
{
    EXPECT_EQ(2u, push({{1, {0xFF}}, {2, {}}, {3, {0xFF, 0x90}}, {4, {0x90, 0x3C, 0x40}}}));
    expectPackets(queue->popMidiInput(), {{2, {}}, {4, {0x90, 0x3C, 0x40}}});
    // A list of nothing but resets still takes (and publishes) a slot, which holds no packet.
    EXPECT_EQ(0u, push({{1, {0xFF}}}));
    expectPackets(queue->popMidiInput(), {});
    EXPECT_EQ(0u, queue->getDropCounts().spills);
}

TEST_F(MidiInputQueueTest, ListTooLongForOneSlotSpillsIntoConsecutiveSlots)
{
    // 4 + 3 * (10 + 150) = 484 bytes: two packets fit a slot, the third goes on.
    const std::vector<Packet> packets = {{1, filled(150, 0xF0)}, {2, filled(150, 0xF0)}, {3, filled(150, 0xF0)},
                                         {4, {0x90, 0x3C, 0x40}}};
    EXPECT_EQ(4u, push(packets, 9, 5));
    EXPECT_EQ(2, queue->getWriteIndex());
    MidiInputSlot* first = queue->popMidiInput();
    expectPackets(first, {packets[0], packets[1]});
    MidiInputSlot* second = queue->popMidiInput();
    expectPackets(second, {packets[2], packets[3]});
    EXPECT_EQ(9, second->sourceId);
    EXPECT_EQ(5u, second->readRef);
    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ(1u, queue->getDropCounts().spills);

    // A spill loses nothing: it is reported at the plain level the application's domains log at.
    dom.domain->setLogLevel(kLogPlain);
    queue->reportDrops(dom.domain);
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "ENGINE: MidiInput, Advance packet!!"));
    EXPECT_TRUE(contains(text, "lists continued in a further slot: 1"));
    queue->reportDrops(dom.domain);
    EXPECT_EQ("", logs.take());
}

TEST_F(MidiInputQueueTest, PacketTooLongForASlotIsDroppedAndCounted)
{
    // The longest packet that fits an empty slot is kept.
    EXPECT_EQ(1u, push({{1, filled(kLargest, 0xF0)}}));
    expectPackets(queue->popMidiInput(), {{1, filled(kLargest, 0xF0)}});

    // First packet of its list: dropped, its slot closed; the next packet takes a further
    // slot, and the empty one is still published.
    EXPECT_EQ(1u, push({{1, filled(kLargest + 1, 0xF0)}, {2, {0x90, 0x3C, 0x40}}}));
    expectPackets(queue->popMidiInput(), {});
    expectPackets(queue->popMidiInput(), {{2, {0x90, 0x3C, 0x40}}});

    // A later packet: the list spills, the fresh slot cannot take it either, so it is dropped
    // and that slot closed too.
    EXPECT_EQ(2u, push({{1, {0xC0, 0x01}}, {2, filled(400, 0xF0)}, {3, {0xC0, 0x02}}}));
    expectPackets(queue->popMidiInput(), {{1, {0xC0, 0x01}}});
    expectPackets(queue->popMidiInput(), {});
    expectPackets(queue->popMidiInput(), {{3, {0xC0, 0x02}}});
    EXPECT_EQ(nullptr, queue->popMidiInput());

    // A skipped reset counts as a packet before: the too-long one is then a later packet.
    EXPECT_EQ(0u, push({{1, {0xFF}}, {2, filled(400, 0xF0)}}));
    expectPackets(queue->popMidiInput(), {});
    expectPackets(queue->popMidiInput(), {});

    const MidiInputQueue::DropCounts counts = queue->getDropCounts();
    EXPECT_EQ(1u, counts.tooBigPackets);
    EXPECT_EQ(2u, counts.tooBigAgainPackets);
    queue->reportDrops(dom.domain);
    const std::string text = logs.take();
    EXPECT_EQ(1u, occurrences(text, "ENGINE ERROR: midi input packet too big!"));
    EXPECT_EQ(1u, occurrences(text, "ENGINE ERROR: midi input packet (AGAIN) too big!"));
    EXPECT_TRUE(contains(text, "packets dropped: 2"));
}

// The ring holds 1023 published slots: the 1024th is the one the consumer holds. Before the
// first pop nothing is held, yet the 1024th list must still be refused, or the write index
// would come round to 0 and the ring would read as empty.
TEST_F(MidiInputQueueTest, FullRingRefusesListsBeforeAndAfterTheFirstPop)
{
    fillSlots(1023);
    EXPECT_EQ(1023, queue->getWriteIndex());
    EXPECT_EQ(0u, push({{5000, {0xC0, 0x01}}}));
    EXPECT_EQ(1023, queue->getWriteIndex());
    EXPECT_EQ(nullptr, queue->getMidiInputWriteSlot());
    EXPECT_EQ(-1, queue->commitMidiInputWrite());
    EXPECT_EQ(2u, queue->getDropCounts().overflowLists);

    // After one pop slot 0 is held: one more list fits (slot 1023), then the ring is full.
    expectPackets(queue->popMidiInput(), {{0, {0x90, 0x00, 0x40}}});
    EXPECT_EQ(1u, push({{1023, {0x90, 0x7F, 0x40}}}));
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(0u, push({{5001, {0xC0, 0x01}}}));
    EXPECT_EQ(3u, queue->getDropCounts().overflowLists);

    for (uint64_t i = 1; i <= 1023; ++i) {
        MidiInputSlot* slot = queue->popMidiInput();
        ASSERT_NE(nullptr, slot);
        ASSERT_EQ(i, packetsOf(slot).at(0).time);
    }
    EXPECT_EQ(nullptr, queue->popMidiInput());

    queue->reportDrops(dom.domain);
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "MidiDomain: midiInput queue overflow!"));
    EXPECT_TRUE(contains(text, "ERROR : ENGINE : cannot queue input!!"));
    EXPECT_TRUE(contains(text, "packet lists dropped: 3"));
}

// A list that must spill when only one slot is left: the filled slot stays published, the
// rest is dropped, and the slot the consumer holds is not written.
TEST_F(MidiInputQueueTest, RingFillingUpWhileAListSpillsKeepsWhatWasPublished)
{
    fillSlots(1022);
    MidiInputSlot* held = nullptr;
    // Pop one so the consumer holds slot 0, and refill: 1022 published slots again.
    held = queue->popMidiInput();
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(1u, push({{1022, {0x90, 0x01, 0x40}}}));
    ASSERT_EQ(1023, queue->getWriteIndex());
    const std::vector<Packet> held0 = packetsOf(held);

    const std::vector<Packet> packets = {{1, filled(300, 0xF0)}, {2, filled(300, 0xF0)}, {3, filled(300, 0xF0)}};
    EXPECT_EQ(1u, push(packets));
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(1u, queue->getDropCounts().overflowLists);
    EXPECT_EQ(1u, queue->getDropCounts().spills);
    EXPECT_EQ(held0.size(), packetsOf(held).size());
    EXPECT_EQ(held0.at(0).bytes, packetsOf(held).at(0).bytes);

    EXPECT_EQ(1, queue->skipMidiInput(1));
    EXPECT_EQ(1022, queue->skipMidiInput(1021));
    expectPackets(queue->popMidiInput(), {packets[0]});
    EXPECT_EQ(nullptr, queue->popMidiInput());
}

TEST_F(MidiInputQueueTest, IndexesWrapRoundManyTimes)
{
    for (uint32_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(2u, push({{i, {0xB0, uint8_t(i & 0x7F), 0x01}}, {i + 1, {0xC0, 0x05}}}, int32_t(i)));
        if (i % 3 == 0)
            continue; // let a few slots pile up now and then
        while (MidiInputSlot* slot = queue->popMidiInput())
            ASSERT_EQ(2u, slot->packets.count());
    }
    while (queue->popMidiInput()) {
    }
    EXPECT_EQ(int32_t(3000 % 1024), queue->getWriteIndex());
    EXPECT_EQ(int32_t((3000 + 1023) % 1024), queue->getReadIndex());
    EXPECT_EQ(0u, queue->getDropCounts().overflowLists);
}

TEST_F(MidiInputQueueTest, PeekAndSkipStayWithinThePublishedSlots)
{
    EXPECT_EQ(nullptr, queue->peekMidiInput(0));
    EXPECT_EQ(nullptr, queue->peekMidiInput(1));
    EXPECT_EQ(-1, queue->skipMidiInput(3));
    fillSlots(5, 10);
    EXPECT_EQ(nullptr, queue->peekMidiInput(0)); // nothing taken yet
    EXPECT_EQ(10u, packetsOf(queue->peekMidiInput(1)).at(0).time);
    EXPECT_EQ(14u, packetsOf(queue->peekMidiInput(5)).at(0).time);
    EXPECT_EQ(nullptr, queue->peekMidiInput(6));   // the write index: not published
    EXPECT_EQ(nullptr, queue->peekMidiInput(600)); // far beyond: the producer's slots
    EXPECT_EQ(nullptr, queue->peekMidiInput(5000));

    EXPECT_EQ(1, queue->skipMidiInput(2)); // slots 0 and 1
    EXPECT_EQ(11u, packetsOf(queue->peekMidiInput(0)).at(0).time);
    EXPECT_EQ(12u, packetsOf(queue->popMidiInput()).at(0).time);
    EXPECT_EQ(4, queue->skipMidiInput(100)); // only as far as the last published slot
    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ(nullptr, queue->peekMidiInput(1));
    EXPECT_EQ(4, queue->skipMidiInput(1));
}

TEST_F(MidiInputQueueTest, SlotsFilledByHandArePublishedByCommit)
{
    MidiInputSlot* slot = queue->getMidiInputWriteSlot();
    ASSERT_NE(nullptr, slot);
    slot->sourceId = 42;
    slot->readRef = 3;
    slot->packets.clear();
    const uint8_t bytes[] = {0xD0, 0x10};
    ASSERT_TRUE(slot->packets.add(99, bytes, 2));
    EXPECT_EQ(nullptr, queue->popMidiInput()); // not published yet
    EXPECT_EQ(0, queue->commitMidiInputWrite());
    MidiInputSlot* popped = queue->popMidiInput();
    EXPECT_EQ(slot, popped);
    EXPECT_EQ(42, popped->sourceId);
    expectPackets(popped, {{99, {0xD0, 0x10}}});
}

TEST_F(MidiInputQueueTest, InitEmptiesTheRingAndTheCounts)
{
    fillSlots(1023);
    push({{1, {0x90}}});
    queue->initMidiInput();
    EXPECT_EQ(0, queue->getWriteIndex());
    EXPECT_EQ(-1, queue->getReadIndex());
    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ(0u, queue->getDropCounts().overflowLists);
    queue->reportDrops(dom.domain);
    EXPECT_EQ("", logs.take());
}

// --- draining: endpoints are found by id ---

// Stands for the MIDI environment: endpoints by unique id, which a rebuild may remove.
class FakeEndpoints : public MidiEndpointLookup {
public:
    Object* lookupMidiEndpoint(int32_t uniqueId) override
    {
        ++lookups;
        auto it = endpoints.find(uniqueId);
        return it == endpoints.end() ? nullptr : it->second;
    }
    std::map<int32_t, Object*> endpoints;
    int lookups = 0;
};

struct ReceivedMidi {
    Object* source;
    uint32_t type;
    float data1;
    uint64_t time;
};

class Recorder : public MidiInputHandler {
public:
    void handleMidiInput(Object* source, MidiEvent* event, uint64_t timeNs) override
    {
        received.push_back({source, event->getType(), event->getData1(), timeNs});
    }
    std::vector<ReceivedMidi> received;
};

class MidiInputDrainTest : public MidiInputQueueTest {
protected:
    void SetUp() override
    {
        keyboard = String::create(mm(), "keyboard");
        keyboard->retain();
        pads = String::create(mm(), "pads");
        pads->retain();
        endpoints.endpoints = {{kKeyboard, keyboard}, {kPads, pads}};
        events = ArrayList::create(mm(), 0);
        events->retain();
        logs.take();
    }
    void TearDown() override
    {
        events->release();
        keyboard->release();
        pads->release();
    }
    uint32_t drain() { return queue->drainMidiInput(mm(), events, &endpoints, &recorder, dom.domain); }

    static constexpr int32_t kKeyboard = 0x1234;
    static constexpr int32_t kPads = -77;
    Object* keyboard = nullptr;
    Object* pads = nullptr;
    FakeEndpoints endpoints;
    Recorder recorder;
    ArrayList* events = nullptr;
};

TEST_F(MidiInputDrainTest, EventsReachTheHandlerWithTheirSourceAndPacketTime)
{
    push({{1000, {0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40}}, {2000, {0x80, 0x3C, 0x00}}}, kKeyboard);
    push({{3000, {0xB0, 0x07, 0x10}}}, kPads);
    EXPECT_EQ(4u, drain());
    ASSERT_EQ(4u, recorder.received.size());
    const ReceivedMidi expected[] = {
        {keyboard, 4001, 60, 1000}, {keyboard, 4001, 62, 1000}, {keyboard, 4002, 60, 2000}, {pads, 4006, 7, 3000}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].source, recorder.received[i].source) << i;
        EXPECT_EQ(expected[i].type, recorder.received[i].type) << i;
        EXPECT_EQ(expected[i].data1, recorder.received[i].data1) << i;
        EXPECT_EQ(expected[i].time, recorder.received[i].time) << i;
    }
    EXPECT_EQ(0u, events->size());
    EXPECT_EQ(nullptr, queue->popMidiInput());
    EXPECT_EQ("", logs.take());
}

// A rebuild of the MIDI environment between the push and the drain removes the endpoint a
// queued slot names: the slot's events are dropped and counted, the others still arrive.
TEST_F(MidiInputDrainTest, SlotOfAnEndpointGoneSinceThePushIsDropped)
{
    push({{1, {0x90, 0x3C, 0x40}}}, kKeyboard);
    push({{2, {0x90, 0x3D, 0x40}}, {3, {0x90, 0x3E, 0x40}}}, kPads);
    push({{4, {0x90, 0x3F, 0x40}}}, kKeyboard);
    endpoints.endpoints.erase(kPads); // the rebuild
    EXPECT_EQ(2u, drain());
    ASSERT_EQ(2u, recorder.received.size());
    EXPECT_EQ(60.0f, recorder.received[0].data1);
    EXPECT_EQ(63.0f, recorder.received[1].data1);
    const MidiInputQueue::DropCounts counts = queue->getDropCounts();
    EXPECT_EQ(1u, counts.missingSourceSlots);
    EXPECT_EQ(2u, counts.missingSourcePackets);
    EXPECT_EQ(1u, occurrences(logs.take(),
                              "MidiInputQueue.drainMidiInput, no endpoint for source id: -77, slots dropped: 1 packets "
                              "dropped: 2"));

    // Empty slots need no endpoint, and a drain without losses logs nothing.
    push({{1, {0xFF}}}, 999);
    EXPECT_EQ(0u, drain());
    EXPECT_EQ(1u, queue->getDropCounts().missingSourceSlots);
    EXPECT_EQ("", logs.take());

    // Without any lookup nothing can be placed: every slot with packets is dropped.
    push({{1, {0x90, 0x3C, 0x40}}}, kKeyboard);
    EXPECT_EQ(0u, queue->drainMidiInput(mm(), events, nullptr, &recorder, dom.domain));
    EXPECT_EQ(2u, queue->getDropCounts().missingSourceSlots);
    EXPECT_EQ(2u, recorder.received.size());
}

TEST_F(MidiInputDrainTest, TruncatedMessagesAreCountedAndLogged)
{
    push({{1, {0x90, 0x3C}}, {2, {0xB0, 0x07, 0x10, 0xE0}}, {3, {0xC0, 0x90, 0x3C, 0x40}}}, kKeyboard);
    EXPECT_EQ(2u, drain());
    EXPECT_EQ(3u, queue->getDropCounts().truncatedMessages);
    EXPECT_TRUE(contains(logs.take(), "MidiInputQueue.reportDrops, truncated MIDI messages dropped: 3"));
    dom.drain();
}

// A handler that takes the new events itself (as the engine's drain does, straight into a
// buffer) gets every event the autoreleasing way hands on, in the same order, with the same
// fields, each holding only the reference handed over; a drain without a handler makes none.
class FreshRecorder : public MidiInputHandler {
public:
    void handleMidiInput(Object*, MidiEvent*, uint64_t) override { ++autoreleased; }
    void handleFreshMidiInput(Object* source, ostrel_event::FreshMidiEvent event, uint64_t timeNs) override
    {
        refCounts.push_back(event->getRefCount());
        received.push_back({source, event->getType(), event->getData1(), timeNs});
        data2.push_back(event->getData2());
        channels.push_back(event->getChannelWord());
    }
    std::vector<ReceivedMidi> received;
    std::vector<float> data2;
    std::vector<uint32_t> channels;
    std::vector<uint32_t> refCounts;
    int autoreleased = 0;
};

TEST_F(MidiInputDrainTest, NewEventsReachAHandlerThatTakesThemAsTheAutoreleasedOnesDo)
{
    const auto fill = [&] {
        push({{10, {0x90, 0x3C, 0x40, 0x83, 0x3C, 0x00, 0xA1, 0x3C, 0x7F}}, {20, {0xB2, 0x07, 0x10, 0xC3, 0x05}}},
             kKeyboard);
        push({{30, {0xD4, 0x22, 0xE5, 0x00, 0x40, 0x90, 0x3C}}, {40, {0xF8, 0x95, 0x40, 0x00}}}, kPads);
    };
    fill();
    std::vector<float> plainData2;
    std::vector<uint32_t> plainChannels;
    struct Both : Recorder {
        std::vector<float>* data2;
        std::vector<uint32_t>* channels;
        void handleMidiInput(Object* source, MidiEvent* event, uint64_t timeNs) override
        {
            Recorder::handleMidiInput(source, event, timeNs);
            data2->push_back(event->getData2());
            channels->push_back(event->getChannelWord());
        }
    } both;
    both.data2 = &plainData2;
    both.channels = &plainChannels;
    EXPECT_EQ(8u, queue->drainMidiInput(mm(), events, &endpoints, &both, dom.domain));
    const uint32_t truncated = queue->getDropCounts().truncatedMessages;
    EXPECT_EQ(1u, truncated);
    dom.drain();

    fill();
    FreshRecorder fresh;
    const uint64_t before = mm()->bytesOut();
    EXPECT_EQ(8u, queue->drainMidiInput(mm(), events, &endpoints, &fresh, dom.domain));
    // Every event went back to its pool when the handler let it go: none waits in the pool.
    EXPECT_EQ(before, mm()->bytesOut());
    EXPECT_EQ(0, fresh.autoreleased);
    ASSERT_EQ(both.received.size(), fresh.received.size());
    for (size_t i = 0; i < fresh.received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(both.received[i].source, fresh.received[i].source);
        EXPECT_EQ(both.received[i].type, fresh.received[i].type);
        EXPECT_EQ(both.received[i].data1, fresh.received[i].data1);
        EXPECT_EQ(plainData2[i], fresh.data2[i]);
        EXPECT_EQ(plainChannels[i], fresh.channels[i]);
        EXPECT_EQ(both.received[i].time, fresh.received[i].time);
        EXPECT_EQ(1u, fresh.refCounts[i]);
    }
    EXPECT_EQ(2 * truncated, queue->getDropCounts().truncatedMessages);

    // No handler: the slots are drained and the cut messages counted, no event is made.
    fill();
    EXPECT_EQ(0u, queue->drainMidiInput(mm(), events, &endpoints, nullptr, dom.domain));
    EXPECT_EQ(before, mm()->bytesOut());
    EXPECT_EQ(3 * truncated, queue->getDropCounts().truncatedMessages);
    EXPECT_EQ(nullptr, queue->popMidiInput());
    logs.take();
}

// A handler that takes system-exclusive messages gets each one whole, as one byte-string
// event at the time of the packet its F7 came in, from pieces spread over packets and slots
// with clock bytes inside; channel messages around it come as before. A handler that takes
// none gets none.
TEST_F(MidiInputDrainTest, SysExReachesAHandlerThatTakesItWhole)
{
    struct SysExRecorder : FreshRecorder {
        bool takes = true;
        bool takesSysEx() const override { return takes; }
        void handleFreshMidiInput(Object* source, ostrel_event::FreshMidiEvent event, uint64_t timeNs) override
        {
            if (event && event->getType() == MidiEvent::kMidiString) {
                auto* text = String::cast(event->getDataObject());
                texts.push_back(text ? text->getChars() : "?");
                times.push_back(timeNs);
            }
            FreshRecorder::handleFreshMidiInput(source, std::move(event), timeNs);
        }
        std::vector<std::string> texts;
        std::vector<uint64_t> times;
    };
    const auto fill = [&] {
        push({{10, {0x90, 0x3C, 0x40, 0xF0, 0x7E, 0x7F}}, {20, {0x06, 0xF8, 0x01}}}, kKeyboard);
        push({{25, {0xF0, 0x01, 0x02}}}, kPads); // cut short below: never handed on
        push({{30, {0xF7, 0x80, 0x3C, 0x00}}}, kKeyboard);
        push({{40, {0xB0, 0x07, 0x10}}}, kPads);
    };
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        SysExRecorder recorder;
        recorder.takes = takes;
        fill();
        EXPECT_EQ(takes ? 4u : 3u, queue->drainMidiInput(mm(), events, &endpoints, &recorder, dom.domain));
        EXPECT_EQ(takes ? std::vector<std::string>{"F0 7E 7F 06 01 F7"} : std::vector<std::string>{}, recorder.texts);
        EXPECT_EQ(takes ? std::vector<uint64_t>{30} : std::vector<uint64_t>{}, recorder.times);
        EXPECT_EQ(3u + (takes ? 1u : 0u), recorder.received.size());
    }
    EXPECT_EQ(1u, queue->getDropCounts().sysEx.cutShort);
    EXPECT_TRUE(contains(logs.take(), "unterminated system-exclusive messages dropped: 1"));

    // A message longer than the bound, in ring-sized pieces, is dropped whole and logged.
    std::vector<Packet> pieces = {{1, {0xF0}}};
    for (uint32_t n = 0; n <= ostrel_model::MidiSysExAssembler::kLongestMessage; n += 300)
        pieces.push_back({1, Bytes(300, 0x33)});
    pieces.push_back({2, {0xF7}});
    push(pieces, kKeyboard);
    SysExRecorder recorder;
    EXPECT_EQ(0u, queue->drainMidiInput(mm(), events, &endpoints, &recorder, dom.domain));
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_EQ(1u, queue->getDropCounts().sysEx.overLong);
    EXPECT_TRUE(contains(logs.take(), "system-exclusive messages over 1024 bytes dropped: 1"));
}

// Drops counted on the producer side reach the log only when the consumer drains, and each
// count is reported once.
TEST_F(MidiInputDrainTest, ProducerDropsAreReportedByTheDrain)
{
    push({{1, filled(kLargest + 1, 0xF0)}}, kKeyboard);
    EXPECT_EQ("", logs.take());
    drain();
    EXPECT_EQ(1u, occurrences(logs.take(), "ENGINE ERROR: midi input packet too big!"));
    drain();
    EXPECT_EQ("", logs.take());
}

} // namespace
