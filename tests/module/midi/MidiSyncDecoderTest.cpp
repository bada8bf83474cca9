// Reading MIDI synchronisation from a device's bytes: what the scan finds in a packet (real-
// time bytes anywhere, F2 and F1 with their data, full frames whole, everything else left),
// what the decoder makes of each message, and the time code assembly from quarter frames.

#include "module/midi/MidiSyncDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ostrel_model::MidiSyncMessage;
using ostrel_module::MidiSyncDecoder;
using ostrel_module::MidiSyncEvent;
using Bytes = std::vector<uint8_t>;

std::vector<Bytes> syncScan(const Bytes& packet)
{
    std::vector<Bytes> out;
    MidiSyncDecoder::scan(packet.data(), uint32_t(packet.size()), 3, [&](const MidiSyncMessage& m) {
        EXPECT_EQ(3u, m.frame);
        out.emplace_back(m.bytes, m.bytes + m.length);
    });
    return out;
}

MidiSyncMessage syncMessage(const Bytes& b)
{
    MidiSyncMessage m;
    m.length = uint32_t(b.size());
    for (size_t i = 0; i < b.size() && i < MidiSyncMessage::kMaxLength; ++i)
        m.bytes[i] = b[i];
    return m;
}

// The eight quarter frames of hh:mm:ss:ff with rate code `rate`.
std::vector<Bytes> syncQuarterFrames(uint32_t h, uint32_t m, uint32_t s, uint32_t f, uint32_t rate)
{
    const uint32_t v[8] = {f & 0xF, f >> 4, s & 0xF, s >> 4, m & 0xF, m >> 4, h & 0xF, (h >> 4) | rate << 1};
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < 8; ++i)
        out.push_back({0xF1, uint8_t(i << 4 | v[i])});
    return out;
}

TEST(MidiSyncScan, FindsTheSyncMessagesOfAPacket)
{
    const Bytes fullFrame = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7};
    struct Case {
        const char* what;
        Bytes packet;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"one clock", {0xF8}, {{0xF8}}},
        {"transport", {0xFA, 0xFB, 0xFC}, {{0xFA}, {0xFB}, {0xFC}}},
        {"other real-time bytes left", {0xFE, 0xF9, 0xFF, 0xFD}, {}},
        {"clock inside a note", {0x90, 0x3C, 0xF8, 0x40}, {{0xF8}}},
        {"song position", {0xF2, 0x10, 0x02}, {{0xF2, 0x10, 0x02}}},
        {"clock between its data", {0xF2, 0x10, 0xF8, 0x02}, {{0xF8}, {0xF2, 0x10, 0x02}}},
        {"song position cut short", {0xF2, 0x10}, {}},
        {"song position interrupted", {0xF2, 0x10, 0x90, 0x3C, 0x40}, {}},
        {"interrupted by a quarter frame", {0xF2, 0x10, 0xF1, 0x25}, {{0xF1, 0x25}}},
        {"quarter frame", {0xF1, 0x37}, {{0xF1, 0x37}}},
        {"quarter frame without data", {0xF1}, {}},
        {"full frame", fullFrame, {fullFrame}},
        {"full frame with a clock inside",
         {0xF0, 0x7F, 0x7F, 0x01, 0xF8, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7},
         {{0xF8}, fullFrame}},
        {"full frame to one device", {0xF0, 0x7F, 0x10, 0x01, 0x01, 0, 0, 0, 0, 0xF7},
         {{0xF0, 0x7F, 0x10, 0x01, 0x01, 0, 0, 0, 0, 0xF7}}},
        {"user bits are not a full frame", {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0, 0, 0, 0, 0xF7}, {}},
        {"full frame without its end", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04}, {}},
        {"long exclusive block skipped", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 1, 2, 3, 4, 5, 6, 0xF7, 0xFC}, {{0xFC}}},
        {"exclusive block interrupted", {0xF0, 0x7E, 0x01, 0xF2, 0x01, 0x00}, {{0xF2, 0x01, 0x00}}},
        {"stray end of exclusive", {0xF7, 0xF8}, {{0xF8}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, syncScan(c.packet)) << c.what;
}

TEST(MidiSyncDecode, TurnsEachMessageIntoWhatAClockFollows)
{
    MidiSyncDecoder d;
    EXPECT_EQ(MidiSyncEvent::kTick, d.decode(syncMessage({0xF8})).kind);
    EXPECT_EQ(MidiSyncEvent::kStart, d.decode(syncMessage({0xFA})).kind);
    EXPECT_EQ(MidiSyncEvent::kContinue, d.decode(syncMessage({0xFB})).kind);
    EXPECT_EQ(MidiSyncEvent::kStop, d.decode(syncMessage({0xFC})).kind);
    const MidiSyncEvent spp = d.decode(syncMessage({0xF2, 0x40, 0x00}));
    EXPECT_EQ(MidiSyncEvent::kSongPosition, spp.kind);
    EXPECT_EQ(64u, spp.sixteenths);
    EXPECT_EQ(16383u, d.decode(syncMessage({0xF2, 0x7F, 0x7F})).sixteenths);
    // Malformed messages (as no scan emits them) mean nothing.
    for (const Bytes& bad : {Bytes{}, Bytes{0xF2, 0x40}, Bytes{0xF2, 0x80, 0x00}, Bytes{0xF1, 0x90}, Bytes{0x90},
                             Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x80, 0, 0, 0, 0xF7}})
        EXPECT_EQ(MidiSyncEvent::kNone, d.decode(syncMessage(bad)).kind) << bad.size();
}

TEST(MidiSyncDecode, FramesOfALabel)
{
    struct Case {
        int32_t format;
        uint32_t h, m, s, f;
        int64_t frames;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 24},           {1, 1, 0, 0, 0, 90000},       {1, 0, 0, 0, 24, 24},
        {1, 0, 0, 0, 25, -1},          {3, 23, 59, 59, 29, 2591999}, {3, 24, 0, 0, 0, -1},
        {4, 0, 1, 0, 0, 1800},         // 29.97 non-drop counts like 30
        {5, 0, 1, 0, 2, 1800},         // 00:01:00;02 follows 00:00:59;29
        {5, 0, 0, 59, 29, 1799},       {5, 0, 1, 0, 0, -1}, // dropped labels do not exist
        {5, 0, 10, 0, 0, 17982},       // every tenth minute keeps them
        {2, 1, 0, 0, 0, 107892},       {7, 0, 0, 1, 0, 30}, // an unknown format counts as 30
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frames, MidiSyncDecoder::framesOfLabel(c.format, c.h, c.m, c.s, c.f))
            << c.format << " " << c.h << ":" << c.m << ":" << c.s << ":" << c.f;
    EXPECT_DOUBLE_EQ(30000.0 / 1001.0, MidiSyncDecoder::frameRate(5));
    EXPECT_DOUBLE_EQ(25.0, MidiSyncDecoder::frameRate(1));
}

TEST(MidiSyncDecode, QuarterFramesGiveTheTimeAfterAWholeSequence)
{
    MidiSyncDecoder d;
    d.setSmpteFormat(1); // 25 fps
    // 00:00:10:05 is frame 255; the sequence's pieces fall on 4 x 255 + k.
    std::vector<MidiSyncEvent> got;
    for (const Bytes& q : syncQuarterFrames(0, 0, 10, 5, 1))
        got.push_back(d.decode(syncMessage(q)));
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(MidiSyncEvent::kNone, got[k].kind) << "piece " << k << ": no time yet";
    EXPECT_EQ(MidiSyncEvent::kTimeCode, got[7].kind);
    EXPECT_TRUE(got[7].newTime);
    EXPECT_EQ(4 * 255 + 7, got[7].quarterFrames);
    EXPECT_DOUBLE_EQ((4 * 255 + 7) / 100.0, d.secondsOfQuarterFrames(got[7].quarterFrames));
    // The next sequence (frame 257) counts on, one quarter frame at a time, and agrees.
    int64_t expected = 4 * 255 + 8;
    for (const Bytes& q : syncQuarterFrames(0, 0, 10, 7, 1)) {
        const MidiSyncEvent e = d.decode(syncMessage(q));
        EXPECT_EQ(MidiSyncEvent::kTimeCode, e.kind);
        EXPECT_FALSE(e.newTime);
        EXPECT_EQ(expected++, e.quarterFrames);
    }
    // A sequence that does not continue the count is a new time (the source jumped).
    std::vector<Bytes> jump = syncQuarterFrames(0, 1, 0, 0, 1);
    MidiSyncEvent last;
    for (const Bytes& q : jump)
        last = d.decode(syncMessage(q));
    EXPECT_TRUE(last.newTime);
    EXPECT_EQ(4 * 1500 + 7, last.quarterFrames);
}

TEST(MidiSyncDecode, APieceOutOfOrderStartsOver)
{
    MidiSyncDecoder d;
    d.setSmpteFormat(3);
    std::vector<Bytes> seq = syncQuarterFrames(0, 0, 1, 0, 3);
    for (const Bytes& q : seq)
        d.decode(syncMessage(q));
    ASSERT_TRUE(d.hasTimeCode());
    // Piece 3 again where 0 was due: the count stops until a whole sequence came again.
    EXPECT_EQ(MidiSyncEvent::kNone, d.decode(syncMessage(seq[3])).kind);
    EXPECT_FALSE(d.hasTimeCode());
    for (uint32_t k = 4; k < 8; ++k)
        EXPECT_EQ(MidiSyncEvent::kNone, d.decode(syncMessage(seq[k])).kind) << k;
    MidiSyncEvent last;
    for (const Bytes& q : syncQuarterFrames(0, 0, 1, 4, 3))
        last = d.decode(syncMessage(q));
    EXPECT_EQ(MidiSyncEvent::kTimeCode, last.kind);
    EXPECT_EQ(4 * 34 + 7, last.quarterFrames);
    // A full frame is a time of its own; the quarter frames after it start a new sequence.
    const MidiSyncEvent full = d.decode(syncMessage({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x60, 0x00, 0x00, 0x02, 0xF7}));
    EXPECT_EQ(MidiSyncEvent::kFullFrame, full.kind);
    EXPECT_EQ(8, full.quarterFrames);
    EXPECT_FALSE(d.hasTimeCode());
    // A label beyond the format's frames is refused.
    EXPECT_EQ(MidiSyncEvent::kNone,
              d.decode(syncMessage({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x60, 0x00, 0x00, 0x1E, 0xF7})).kind);
}

} // namespace
