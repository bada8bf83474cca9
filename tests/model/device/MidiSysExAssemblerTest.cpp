// System-exclusive messages put back together from the packets they came in: split over
// packets, real-time bytes inside them, cut short, too long, several sources at once, and
// input lost while a message was gathered. Only whole messages come out.

#include "model/device/MidiSysExAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ostrel_model::MidiSysExAssembler;
using SysExBytes = std::vector<uint8_t>;

// Feeds scripted packets to a MidiSysExAssembler and compares the messages it hands back, and its
// counts of dropped ones, with what is expected. The first test runs a table: each row's packets
// go through feedAll in order into an assembler of its own, so packet order within a row matters
// while row order does not. The second test keeps one assembler through an overlong message and
// the short one behind it, to show that the drop leaves nothing behind.
struct SysExPacket {
    int32_t source;
    SysExBytes bytes;
    // Rows that leave this out keep the mark at 0 throughout, so no loss is signalled; a change
    // between packets is what signals it.
    uint32_t lossMark = 0;
};

struct SysExCase {
    const char* what;
    std::vector<SysExPacket> packets;
    // In order of completion, which with several sources can differ from the order in which the
    // messages began.
    std::vector<SysExBytes> want;
    MidiSysExAssembler::DropCounts drops;
};

// Copies each message inside the callback, so the results do not depend on the assembler's pointer
// staying valid afterwards.
std::vector<SysExBytes> feedAll(MidiSysExAssembler& assembler, const std::vector<SysExPacket>& packets)
{
    std::vector<SysExBytes> out;
    for (const SysExPacket& p : packets)
        assembler.feed(p.source, p.bytes.data(), uint32_t(p.bytes.size()), p.lossMark,
                       [&](const uint8_t* m, uint32_t n) { out.emplace_back(m, m + n); });
    return out;
}

// The length counts the F0 and F7 as well, and must be at least 2: front() needs a byte, and with
// a single one F7 would overwrite F0. The filler 0x42 is below 0x80, so it reads as data and not
// as status.
SysExBytes sysExOf(uint32_t length)
{
    SysExBytes b(length, 0x42);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

TEST(MidiSysExAssembler, OnlyWholeMessagesComeOut)
{
    using D = MidiSysExAssembler::DropCounts;
    const SysExBytes longest = sysExOf(MidiSysExAssembler::kLongestMessage);
    // The split at 700 needs kLongestMessage to be no smaller than that.
    SysExBytes longestHead(longest.begin(), longest.begin() + 700);
    SysExBytes longestTail(longest.begin() + 700, longest.end());
    SysExBytes tooLong = sysExOf(MidiSysExAssembler::kLongestMessage + 1);
    // In the lost-input row the mark goes from 3 to 4 with F0 11 pending, so that start is dropped
    // and 12 F7 ends nothing; the next message, also at mark 4, passes. In the last row the fifth
    // source pushes out source 1, whose later 06 F7 then yields nothing, while 5 and 2 still
    // finish.
    const std::vector<SysExCase> cases = {
        {"one packet", {{1, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}}, {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, D{}},
        {"empty message", {{1, {0xF0, 0xF7}}}, {{0xF0, 0xF7}}, D{}},
        {"split over three packets", {{1, {0xF0, 0x7D}}, {1, {0x01, 0x02}}, {1, {0x03, 0xF7}}},
         {{0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}}, D{}},
        {"real-time bytes inside are skipped", {{1, {0xF0, 0x7D, 0xF8, 0x01}}, {1, {0xFE, 0xF8, 0x02, 0xF7}}},
         {{0xF0, 0x7D, 0x01, 0x02, 0xF7}}, D{}},
        {"channel messages around it are not its bytes", {{1, {0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7, 0x80, 0x3C, 0x00}}},
         {{0xF0, 0x01, 0xF7}}, D{}},
        {"two in one packet", {{1, {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}, D{}},
        {"a status byte cuts it short", {{1, {0xF0, 0x01, 0x02}}, {1, {0x90, 0x3C, 0x40, 0xF7}}}, {}, D{0, 1, 0, 0}},
        {"a new F0 cuts the old one short", {{1, {0xF0, 0x01, 0xF0, 0x02, 0xF7}}}, {{0xF0, 0x02, 0xF7}}, D{0, 1, 0, 0}},
        {"unterminated: nothing comes out", {{1, {0xF0, 0x01, 0x02, 0x03}}}, {}, D{}},
        {"an F7 that ends nothing", {{1, {0x01, 0xF7}}}, {}, D{}},
        {"the longest, split", {{1, longestHead}, {1, longestTail}}, {longest}, D{}},
        {"one byte too long is dropped whole", {{1, tooLong}}, {}, D{1, 0, 0, 0}},
        {"sources interleaved", {{1, {0xF0, 0x11}}, {2, {0xF0, 0x21}}, {1, {0x12, 0xF7}}, {2, {0x22, 0xF7}}},
         {{0xF0, 0x11, 0x12, 0xF7}, {0xF0, 0x21, 0x22, 0xF7}}, D{}},
        {"another source's status byte cuts nothing", {{1, {0xF0, 0x11}}, {2, {0x90, 0x3C, 0x40}}, {1, {0xF7}}},
         {{0xF0, 0x11, 0xF7}}, D{}},
        {"input lost while gathering", {{1, {0xF0, 0x11}, 3}, {1, {0x12, 0xF7}, 4}, {1, {0xF0, 0x13, 0xF7}, 4}},
         {{0xF0, 0x13, 0xF7}}, D{0, 0, 0, 1}},
        {"too many sources at once: the oldest gives way",
         {{1, {0xF0, 0x01}}, {2, {0xF0, 0x02}}, {3, {0xF0, 0x03}}, {4, {0xF0, 0x04}}, {5, {0xF0, 0x05}},
          {1, {0x06, 0xF7}}, {5, {0xF7}}, {2, {0xF7}}},
         {{0xF0, 0x05, 0xF7}, {0xF0, 0x02, 0xF7}}, D{0, 0, 1, 0}},
    };
    for (const SysExCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh assembler for each row, since some rows end with a message still open and the
        // counts would add up.
        MidiSysExAssembler assembler;
        EXPECT_EQ(c.want, feedAll(assembler, c.packets));
        const MidiSysExAssembler::DropCounts& d = assembler.getDropCounts();
        EXPECT_EQ(c.drops.overLong, d.overLong);
        EXPECT_EQ(c.drops.cutShort, d.cutShort);
        EXPECT_EQ(c.drops.noSlot, d.noSlot);
        EXPECT_EQ(c.drops.lostInput, d.lostInput);
    }
}

// A message far longer than the bound, fed in small pieces, stays bounded and dropped; the
// source's next message comes through whole.
TEST(MidiSysExAssembler, OverLongMessageLeavesTheNextWhole)
{
    MidiSysExAssembler assembler;
    std::vector<SysExPacket> packets = {{7, {0xF0}}};
    // 100 pieces of 100 bytes make 10,002 bytes with F0 and F7, which must stay above
    // kLongestMessage for this test to mean anything.
    for (int i = 0; i < 100; ++i)
        packets.push_back({7, SysExBytes(100, 0x55)});
    // The F7 closes the dropped message, and the F0 right behind it in the same packet must start
    // a new one.
    packets.push_back({7, {0xF7, 0xF0, 0x01, 0xF7}});
    EXPECT_EQ((std::vector<SysExBytes>{{0xF0, 0x01, 0xF7}}), feedAll(assembler, packets));
    // One drop for the whole message, not one for each piece past the bound.
    EXPECT_EQ(1u, assembler.getDropCounts().overLong);
    // Neither the dropped message nor the finished one may still count as being gathered.
    EXPECT_EQ(0u, assembler.activeCount());
}

} // namespace
