// Cutting outgoing bytes into whole MIDI messages, and the frame a packet's host time names in
// a JACK cycle.

#include "plat/midi/JackMidiSender.h"
#include "plat/midi/MidiMessageSplit.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ostrel_plat::JackMidiSender;
using ostrel_plat::MidiMessageSplit;

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the split table. The sizes of `messages` and `dropped` together add up to the size of
// `input`, so a new row must account for each byte: five bytes in with one note out leaves 2
// dropped.
struct SplitCase {
    const char* what;
    Bytes input;
    std::vector<Bytes> messages;
    uint32_t dropped;
};

// Turns messages into text such as "[90 3c 40][f8]", so that a failed comparison prints readable
// bytes. The brackets keep the boundaries visible: the same bytes cut at another place give a
// different string.
std::string describe(const std::vector<Bytes>& messages)
{
    std::string text;
    char hex[4];
    for (const Bytes& m : messages) {
        text += "[";
        for (uint8_t b : m) {
            snprintf(hex, sizeof hex, "%02x", b);
            // The opening bracket was just appended, so `back()` never meets an empty string, and
            // the first byte gets no space before it.
            text += (text.back() == '[' ? "" : " ") + std::string(hex);
        }
        text += "]";
    }
    return text;
}

TEST(MidiMessageSplitTest, CutsByStatusAndDropsWhatFormsNoWholeMessage)
{
    // A real-time byte inside a note is delivered first and the note still comes out whole. Inside
    // an exclusive block it ends the block: of F0 01 F8 02 F7, F8 is delivered, and the two bytes
    // before it and the two after it count as dropped.
    const std::vector<SplitCase> cases = {
        {"nothing", {}, {}, 0},
        {"one note", {0x90, 0x3c, 0x40}, {{0x90, 0x3c, 0x40}}, 0},
        {"every channel length",
         {0x80, 1, 2, 0xA0, 1, 2, 0xB0, 7, 100, 0xC3, 5, 0xD0, 9, 0xE0, 0, 64},
         {{0x80, 1, 2}, {0xA0, 1, 2}, {0xB0, 7, 100}, {0xC3, 5}, {0xD0, 9}, {0xE0, 0, 64}},
         0},
        {"system common", {0xF1, 0x10, 0xF2, 1, 2, 0xF3, 4, 0xF6}, {{0xF1, 0x10}, {0xF2, 1, 2}, {0xF3, 4}, {0xF6}}, 0},
        {"undefined common bytes stand alone", {0xF4, 0xF5}, {{0xF4}, {0xF5}}, 0},
        {"real-time bytes", {0xF8, 0xFA, 0xFC, 0xFE, 0xFF}, {{0xF8}, {0xFA}, {0xFC}, {0xFE}, {0xFF}}, 0},
        {"exclusive block whole", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xC0, 1},
         {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xC0, 1}}, 0},
        {"empty exclusive block", {0xF0, 0xF7}, {{0xF0, 0xF7}}, 0},
        {"running status refused", {0x90, 0x3c, 0x40, 0x3e, 0x40}, {{0x90, 0x3c, 0x40}}, 2},
        {"stray data first", {0x40, 0x41, 0xC0, 3}, {{0xC0, 3}}, 2},
        {"cut short by the end", {0xB0, 0x07}, {}, 2},
        {"cut short by a status", {0x90, 0x3c, 0x80, 0x3c, 0x00}, {{0x80, 0x3c, 0x00}}, 2},
        {"stray end of exclusive", {0xF7, 0xF8}, {{0xF8}}, 1},
        {"exclusive block without end", {0xF0, 1, 2, 3}, {}, 4},
        {"exclusive block cut by a status", {0xF0, 1, 2, 0x90, 1, 2}, {{0x90, 1, 2}}, 3},
        {"real-time inside an exclusive block cuts it", {0xF0, 1, 0xF8, 2, 0xF7}, {{0xF8}}, 4},
        {"real-time inside a note goes first", {0x90, 0x3c, 0xF8, 0x40}, {{0xF8}, {0x90, 0x3c, 0x40}}, 0},
    };
    for (const SplitCase& c : cases) {
        std::vector<Bytes> got;
        // The callback copies the bytes at once, so the comparison below does not depend on the
        // pointer staying valid after the call.
        const uint32_t dropped = MidiMessageSplit::split(c.input.data(), uint32_t(c.input.size()),
                                                         [&](const uint8_t* m, uint32_t n) { got.emplace_back(m, m + n); });
        EXPECT_EQ(describe(c.messages), describe(got)) << c.what;
        EXPECT_EQ(c.dropped, dropped) << c.what;
    }
}

TEST(MidiMessageSplitTest, SplittingAllocatesNothing)
{
    // Three messages come out: the exclusive block, F8 and the note around it. Three bytes are
    // dropped: the stray 0x12, and B0 07, cut short by the end.
    const uint8_t bytes[] = {0xF0, 1, 2, 0xF7, 0x90, 0x3c, 0xF8, 0x40, 0x12, 0xB0, 7};
    uint32_t messages = 0;
    ostrel_test::AllocCounter counter;
    // The callback merely counts; collecting into a vector here would allocate and spoil the
    // measurement.
    const uint32_t dropped = MidiMessageSplit::split(bytes, sizeof bytes, [&](const uint8_t*, uint32_t) { ++messages; });
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(3u, messages);
    EXPECT_EQ(3u, dropped);
    // A null pointer with a length of 5 reports 0 dropped, not 5.
    EXPECT_EQ(0u, MidiMessageSplit::split(nullptr, 5, [&](const uint8_t*, uint32_t) { ++messages; }));
}

TEST(JackMidiSenderFrameTest, HostTimesTurnIntoTheNearestFrameOfTheCycle)
{
    struct Case {
        uint64_t time;
        uint32_t frame;
    };
    // Far enough above zero that `start - 1` does not wrap.
    const uint64_t start = 5000000000ull;
    // 48 kHz: one frame is 20833.3 ns; a control frame of 8 frames 166666 ns (truncated).
    const Case cases[] = {
        {start, 0},
        {start - 1, 0},          // already past: at once
        {0, 0},
        {start + 10416, 0},      // just under half a frame
        {start + 10417, 1},      // just over
        {start + 3 * 166666, 24}, // three control frames, truncated per frame, still frame 24
        {start + 255 * 20833 + 5, 255},
        {start + 256 * 20834, 255}, // beyond the cycle: its last frame
        {start + 10000000000ull, 255},
        {~0ull, 255},
    };
    // The difference is unsigned, so a failing row with a time before `start` prints a huge
    // number.
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, JackMidiSender::frameFor(c.time, start, 48000, 256)) << c.time - start;
    // A rate of zero and a cycle of no frames both give frame 0; the last-frame limit, frames
    // minus one, would wrap for an empty cycle.
    EXPECT_EQ(0u, JackMidiSender::frameFor(start + 1000, start, 0, 256));
    EXPECT_EQ(0u, JackMidiSender::frameFor(start + 1000, start, 48000, 0));
}

} // namespace
