// MIDI events to and from MIDI 1.0 bytes: every channel status both ways, pitch wheel, NRPN,
// raw strings, the writers' and parser's errors, the clamping of out-of-range values, and a
// seeded property check over thousands of random events.

#include "MidiEventFixture.h"

#include "base/Integer.h"

#include <cmath>
#include <limits>
#include <random>

namespace ostrel_event_test {
namespace {

// A NaN fails every ordered comparison, so feeding it to the writers shows which side of each
// clamp it falls on: 0 for notes, velocities and controller values, the centre 8192 for the pitch
// wheel.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Turns a 7-bit data byte into the parsed float. 127 * k comes out slightly above 1, so
// expectations multiply by k instead of dividing by 127; EXPECT_EQ on floats is exact and would
// tell the two apart.
constexpr float k = MidiEvent::kDataScale;

// A buffer with room to spare, filled with a marker so bytes written past the reported
// length show.
struct Out {
    // The high bit is set, so no data byte (0x00 to 0x7F) written past the reported length can
    // pass for the marker.
    static constexpr uint8_t kMarker = 0xA5;
    uint8_t bytes[32];
    // Starts at a length that a 32-byte buffer cannot hold, so a check for 0 proves that the
    // writer stored the length itself.
    uint32_t length = 99;
    Out() { std::fill(std::begin(bytes), std::end(bytes), kMarker); }
    Bytes written() const { return Bytes(bytes, bytes + length); }
    // Pass 0 to prove that a refused write left the whole buffer alone, or the reported length to
    // prove that nothing spilled past it. A start of 32 or more has nothing to look at and gives
    // true.
    bool untouchedFrom(uint32_t from) const
    {
        for (uint32_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != kMarker)
                return false;
        return true;
    }
};

// Writes through the general entry point and returns only the reported bytes. The capacity must
// not exceed 32, the real size of the buffer in Out, because the writer is told to trust it.
Bytes write(MidiEvent* event, uint32_t capacity = 32, bool deltaTimes = false)
{
    Out out;
    event->writeMidiToBuffer(out.bytes, capacity, &out.length, deltaTimes);
    EXPECT_TRUE(out.untouchedFrom(out.length));
    return out.written();
}

// --- every channel status, both ways ---

TEST_F(MidiEventTest, EveryChannelStatusToBytesAndBack)
{
    struct Row {
        const char* name;
        MidiEvent* event;
        Bytes bytes;
        uint32_t type;
        uint32_t channel;
        float data1; // as parsed back
        float data2; // as parsed back
    };
    // Normalised values are scaled by 127 and rounded: 0.5 gives 63.5, hence 64 (0x40), and 0.25
    // gives 31.75, hence 32 (0x20). The wheel at 0.5 gives 8192 + 4095.5, rounded to 12288, sent
    // low seven bits first as 0x00 0x60. It therefore parses back as 4096/8191, not as exactly
    // 0.5.
    const Row rows[] = {
        {"note on", MidiEvent::createNoteOn(mm(), 3, 60.0f, 1.0f), {0x93, 0x3C, 0x7F}, 4001, 3, 60.0f, 127 * k},
        {"note off", MidiEvent::createNoteOff(mm(), 0, 64.0f, 0.5f), {0x80, 0x40, 0x40}, 4002, 0, 64.0f, 64 * k},
        {"poly pressure", MidiEvent::createPolyPressure(mm(), 15, 10.0f, 0.25f), {0xAF, 0x0A, 0x20}, 4004, 15,
         10.0f, 32 * k},
        {"control change", MidiEvent::createControlChange(mm(), 1, 7, 0.0f), {0xB1, 0x07, 0x00}, 4006, 1, 7.0f,
         0.0f},
        {"all notes off", MidiEvent::createAllNotesOff(mm(), 9), {0xB9, 0x7B, 0x00}, 4006, 9, 123.0f, 0.0f},
        {"program change", MidiEvent::createProgramChange(mm(), 2, 5), {0xC2, 0x05}, 4009, 2, 5.0f, 0.0f},
        {"channel pressure", MidiEvent::createChannelPressure(mm(), 5, 1.0f), {0xD5, 0x7F}, 4005, 5, 0.0f, 127 * k},
        {"pitch wheel half up", MidiEvent::createPitchWheel(mm(), 0, 0.5f), {0xE0, 0x00, 0x60}, 4003, 0, 0.0f,
         4096.0f / 8191.0f},
        {"pitch wheel centre", MidiEvent::createPitchWheel(mm(), 5, 0.0f), {0xE5, 0x00, 0x40}, 4003, 5, 0.0f, 0.0f},
        {"pitch wheel top", MidiEvent::createPitchWheel(mm(), 0, 1.0f), {0xE0, 0x7F, 0x7F}, 4003, 0, 0.0f, 1.0f},
        {"pitch wheel bottom", MidiEvent::createPitchWheel(mm(), 0, -1.0f), {0xE0, 0x00, 0x00}, 4003, 0, 0.0f,
         -1.0f},
        // Only the low four bits of the channel word go on the wire.
        {"wide channel word", MidiEvent::createNoteOn(mm(), 0x1F2, 1.0f, 0.0f), {0x92, 0x01, 0x00}, 4001, 2, 1.0f,
         0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write(row.event), row.bytes);

        // Parsing starts from an empty event, so the type, channel and data checked below must
        // have come from the bytes and not from the event that wrote them.
        MidiEvent* back = MidiEvent::createEmpty(mm());
        back->parseMidi(row.bytes.data(), uint32_t(row.bytes.size()));
        EXPECT_EQ(back->getType(), row.type);
        EXPECT_EQ(back->getChannelWord(), row.channel);
        EXPECT_EQ(back->getData1(), row.data1);
        EXPECT_EQ(back->getData2(), row.data2);
        // Parsing sets the tag to 0, whereas an event from createNoteOn starts with -1, as
        // NoBytesChangeNothing relies on.
        EXPECT_EQ(back->getTag(), 0);
        // What was parsed writes the same bytes again.
        EXPECT_EQ(write(back), row.bytes);
    }
}

// The parsed value is 127 times the scale constant, which lands a few float steps above 1. Code
// that takes a parsed velocity must not assume an upper limit of exactly 1; the writer clamps it
// back to 0x7F.
TEST_F(MidiEventTest, ParsedFullVelocityIsSlightlyAboveOne)
{
    const uint8_t bytes[] = {0x93, 0x3C, 0x7F};
    MidiEvent* event = MidiEvent::createEmpty(mm());
    event->parseMidi(bytes, 3);
    EXPECT_FLOAT_EQ(event->getData2(), 1.0000006f);
    EXPECT_GT(event->getData2(), 1.0f);
}

// The type stays 4001, the note-on type, and only isNoteOff and isNoteOn take the zero velocity
// into account. Callers that compare the type with 4002 would miss this kind of note off.
TEST_F(MidiEventTest, NoteOnWithVelocityZeroParsesAsANoteOff)
{
    const uint8_t bytes[] = {0x90, 0x3C, 0x00};
    MidiEvent* event = MidiEvent::createEmpty(mm());
    event->parseMidi(bytes, 3);
    EXPECT_EQ(event->getType(), 4001u);
    EXPECT_EQ(event->getData2(), 0.0f);
    EXPECT_TRUE(event->isNoteOff());
    EXPECT_FALSE(event->isNoteOn());
}

// --- parse errors ---

TEST_F(MidiEventTest, IncompleteOrNonChannelMessagesParseAsErrors)
{
    struct Row {
        const char* name;
        Bytes bytes;
    };
    // Three kinds of failure: too few bytes for the status, a first byte outside 0x80 to 0xEF, and
    // a data byte with its high bit set. The last kind has the right length, so the parser has to
    // look at each data byte too.
    const Row rows[] = {
        {"program change cut short", {0xC2}},
        {"note cut short", {0x90, 0x3C}},
        {"clock", {0xF8}},
        {"system exclusive", {0xF0, 0x7E, 0xF7}},
        {"data bytes first", {0x3C, 0x40, 0x00}},
        {"status byte inside a note", {0x90, 0x3C, 0x90}},
        {"status byte inside a pitch wheel", {0xE0, 0x80, 0x00}},
        {"status byte inside a program change", {0xC0, 0xF8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every field gets a value other than its reset value first, so the checks below show that
        // the failed parse cleared it rather than that it was clear all along.
        MidiEvent* event = MidiEvent::createEmpty(mm());
        event->setChannel(3);
        event->setData1(5.0f);
        event->setData2(0.5f);
        event->setTag(8);
        event->setTime(2.0);
        event->setNext(MidiEvent::createEmpty(mm()));
        // Empties the log so that the exact comparison below sees this parse alone, and sees its
        // message once.
        logs.take();
        event->parseMidi(row.bytes.data(), uint32_t(row.bytes.size()));
        EXPECT_EQ(logs.take(), "CadmoDomain, parse midi, error!\n");
        // 4013 is the type createEmpty gave the event. A failed parse clears the other fields but
        // leaves the type, which the next test shows with a control change.
        EXPECT_EQ(event->getType(), 4013u);
        EXPECT_EQ(event->getChannelWord(), 0u);
        EXPECT_EQ(event->getData1(), 0.0f);
        EXPECT_EQ(event->getData2(), 0.0f);
        EXPECT_EQ(event->getTag(), 0);
        EXPECT_EQ(event->getTime(), 0.0);
        EXPECT_EQ(event->getNext(), nullptr);
    }
}

// After an error the type says nothing about success: this event still claims to be a control
// change (4006) although its controller number 7 has been reset to 0.
TEST_F(MidiEventTest, ParseErrorKeepsTheEventsOldType)
{
    MidiEvent* event = MidiEvent::createControlChange(mm(), 1, 7, 0.5f);
    const uint8_t clock = 0xF8;
    event->parseMidi(&clock, 1);
    EXPECT_EQ(event->getType(), 4006u);
    EXPECT_EQ(event->getData1(), 0.0f);
}

// A null pointer or a zero length returns before the reset and logs nothing, unlike a message that
// is cut short. The tag still being -1 shows that not even the successful path's tag change took
// place.
TEST_F(MidiEventTest, NoBytesChangeNothing)
{
    MidiEvent* event = MidiEvent::createNoteOn(mm(), 3, 60.0f, 0.5f);
    const uint8_t bytes[] = {0x80, 0x3C, 0x00};
    logs.take();
    event->parseMidi(nullptr, 3);
    event->parseMidi(bytes, 0);
    EXPECT_EQ(logs.take(), "");
    EXPECT_EQ(event->getType(), 4001u);
    EXPECT_EQ(event->getChannelWord(), 3u);
    EXPECT_EQ(event->getData1(), 60.0f);
    EXPECT_EQ(event->getTag(), -1);
}

// --- out-of-range values are clamped, never written as status bytes ---

TEST_F(MidiEventTest, OutOfRangeValuesAreClampedIntoDataBytes)
{
    struct Row {
        const char* name;
        MidiEvent* event;
        Bytes bytes;
    };
    // Both ends, the infinities and NaN. Clamping happens before the value becomes a byte: 200
    // must give 0x7F, as plain truncation to a byte would give 0xC8, which a receiver reads as a
    // status. A NaN pitch goes to the centre, 0x00 0x40, so that it does not bend the note.
    const Row rows[] = {
        {"note above 127", MidiEvent::createNoteOn(mm(), 0, 200.0f, 0.5f), {0x90, 0x7F, 0x40}},
        {"negative note", MidiEvent::createNoteOff(mm(), 0, -5.0f, 0.5f), {0x80, 0x00, 0x40}},
        {"note not a number", MidiEvent::createPolyPressure(mm(), 0, kNaN, 0.5f), {0xA0, 0x00, 0x40}},
        {"controller above 127", MidiEvent::createControlChange(mm(), 0, 200, 0.5f), {0xB0, 0x7F, 0x40}},
        {"program above 127", MidiEvent::createProgramChange(mm(), 0, 300), {0xC0, 0x7F}},
        {"velocity above 1", MidiEvent::createNoteOn(mm(), 0, 60.0f, 2.0f), {0x90, 0x3C, 0x7F}},
        {"negative velocity", MidiEvent::createNoteOn(mm(), 0, 60.0f, -1.0f), {0x90, 0x3C, 0x00}},
        {"velocity not a number", MidiEvent::createNoteOn(mm(), 0, 60.0f, kNaN), {0x90, 0x3C, 0x00}},
        {"infinite value", MidiEvent::createControlChange(mm(), 0, 1, INFINITY), {0xB0, 0x01, 0x7F}},
        {"pressure above 1", MidiEvent::createChannelPressure(mm(), 0, 1.5f), {0xD0, 0x7F}},
        {"pitch above 1", MidiEvent::createPitchWheel(mm(), 0, 5.0f), {0xE0, 0x7F, 0x7F}},
        {"pitch below -1", MidiEvent::createPitchWheel(mm(), 0, -5.0f), {0xE0, 0x00, 0x00}},
        {"pitch not a number", MidiEvent::createPitchWheel(mm(), 0, kNaN), {0xE0, 0x00, 0x40}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(write(row.event), row.bytes) << row.name;
}

// --- NRPN ---

TEST_F(MidiEventTest, NrpnIsFourControllerMessages)
{
    struct Row {
        const char* name;
        MidiEvent* event;
        bool deltaTimes;
        Bytes bytes;
    };
    // The messages carry number high (0x63), number low (0x62), value high (0x06) and value low
    // (0x26). The value is scaled by 127 * 128 = 16256: 0.5 gives 8128 = 63 * 128 + 64, hence 0x3F
    // 0x40, and 1.0 gives 0x7F 0x00, not 0x7F 0x7F. Delta times put one zero byte between messages
    // and none before the first, so 12 bytes become 15.
    const Row rows[] = {
        {"half value", MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f), false,
         {0xB0, 0x63, 0x01, 0xB0, 0x62, 0x02, 0xB0, 0x06, 0x3F, 0xB0, 0x26, 0x40}},
        {"half value with delta times", MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f), true,
         {0xB0, 0x63, 0x01, 0x00, 0xB0, 0x62, 0x02, 0x00, 0xB0, 0x06, 0x3F, 0x00, 0xB0, 0x26, 0x40}},
        {"top number and value", MidiEvent::createNrpn(mm(), 5, 127, 127, 1.0f), false,
         {0xB5, 0x63, 0x7F, 0xB5, 0x62, 0x7F, 0xB5, 0x06, 0x7F, 0xB5, 0x26, 0x00}},
        {"zero", MidiEvent::createNrpn(mm(), 15, 0, 0, 0.0f), false,
         {0xBF, 0x63, 0x00, 0xBF, 0x62, 0x00, 0xBF, 0x06, 0x00, 0xBF, 0x26, 0x00}},
        // Out of range: the number clamps to 16383, the value to 0..1.
        {"number above 14 bits", MidiEvent::createNrpn(mm(), 0, 200, 300, 0.5f), false,
         {0xB0, 0x63, 0x7F, 0xB0, 0x62, 0x7F, 0xB0, 0x06, 0x3F, 0xB0, 0x26, 0x40}},
        {"negative value", MidiEvent::create(mm(), 4008, 0, -7.0f, -0.5f), false,
         {0xB0, 0x63, 0x00, 0xB0, 0x62, 0x00, 0xB0, 0x06, 0x00, 0xB0, 0x26, 0x00}},
        {"value above one", MidiEvent::createNrpn(mm(), 0, 0, 3, 2.0f), false,
         {0xB0, 0x63, 0x00, 0xB0, 0x62, 0x03, 0xB0, 0x06, 0x7F, 0xB0, 0x26, 0x00}},
        {"value not a number", MidiEvent::createNrpn(mm(), 0, 0, 3, kNaN), true,
         {0xB0, 0x63, 0x00, 0x00, 0xB0, 0x62, 0x03, 0x00, 0xB0, 0x06, 0x00, 0x00, 0xB0, 0x26, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write(row.event, 32, row.deltaTimes), row.bytes);
        Out direct;
        // The capacity is exactly the message size, which proves that a buffer with no byte to
        // spare is accepted; NrpnThatDoesNotFitWritesNothing covers one byte less.
        row.event->writeNrpnToBuffer(direct.bytes, uint32_t(row.bytes.size()), &direct.length, row.deltaTimes);
        EXPECT_EQ(direct.written(), row.bytes);
    }
}

// The parser handles one message at a time and does not join the four into an NRPN event again.
// Number 3 * 128 + 9 = 393 comes back as controllers 99 and 98, and the value as controllers 6 and
// 38.
TEST_F(MidiEventTest, NrpnParsesBackAsItsControllerMessages)
{
    MidiEvent* nrpn = MidiEvent::createNrpn(mm(), 4, 3, 9, 0.5f);
    const Bytes bytes = write(nrpn);
    // An assertion that ends the test, because the loop below reads up to byte 11 through a raw
    // pointer.
    ASSERT_EQ(bytes.size(), 12u);
    const float expected[4][2] = {{99, 3}, {98, 9}, {6, 63}, {38, 64}};
    for (size_t i = 0; i < 4; ++i) {
        MidiEvent* cc = MidiEvent::createEmpty(mm());
        cc->parseMidi(bytes.data() + 3 * i, 3);
        EXPECT_EQ(cc->getType(), 4006u);
        EXPECT_EQ(cc->getChannel(), 4u);
        EXPECT_EQ(cc->getData1(), expected[i][0]);
        EXPECT_EQ(cc->getData2(), expected[i][1] * k);
    }
}

TEST_F(MidiEventTest, NrpnThatDoesNotFitWritesNothing)
{
    // One byte short without delta times (12 needed), one byte short with them (15 needed), and 12
    // with them, which would hold the messages but not the three separators.
    const std::pair<uint32_t, bool> rows[] = {{11, false}, {14, true}, {12, true}};
    MidiEvent* nrpn = MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f);
    for (const auto& [capacity, deltaTimes] : rows) {
        SCOPED_TRACE(capacity);
        for (bool direct : {false, true}) {
            Out out;
            logs.take();
            if (direct)
                nrpn->writeNrpnToBuffer(out.bytes, capacity, &out.length, deltaTimes);
            else
                nrpn->writeMidiToBuffer(out.bytes, capacity, &out.length, deltaTimes);
            EXPECT_EQ(out.length, 0u);
            // The room is checked for all four messages before the first byte goes out. A partial
            // NRPN would leave the receiver with a number selected and no complete value.
            EXPECT_TRUE(out.untouchedFrom(0));
            EXPECT_TRUE(contains(logs.take(), "MidiEvent.writeNrpnToBuffer, buffer too small!"));
        }
    }
}

// --- writer errors ---

TEST_F(MidiEventTest, BufferBelowThreeBytesTakesNothing)
{
    // Program change and channel pressure need only two bytes, yet a capacity of 2 is refused for
    // them as well: the general writer asks for three bytes whatever the type. The NRPN and the
    // string report this same message, so the check comes before their own writers' checks.
    MidiEvent* events[] = {
        MidiEvent::createProgramChange(mm(), 0, 1), MidiEvent::createChannelPressure(mm(), 0, 0.5f),
        MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f), MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f),
        MidiEvent::createMidiString(mm(), text("F0")), MidiEvent::createRpn(mm(), 0, 0.5f)};
    for (MidiEvent* event : events) {
        for (uint32_t capacity : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << event->getType() << " into " << capacity);
            Out out;
            logs.take();
            event->writeMidiToBuffer(out.bytes, capacity, &out.length, false);
            EXPECT_EQ(out.length, 0u);
            EXPECT_TRUE(out.untouchedFrom(0));
            EXPECT_TRUE(contains(logs.take(), "MidiEvent.writeMidiToBuffer BUFF FULL!"));
        }
    }
    // No buffer at all is no room at all.
    uint32_t length = 5;
    logs.take();
    events[0]->writeMidiToBuffer(nullptr, 64, &length, false);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(contains(logs.take(), "MidiEvent.writeMidiToBuffer BUFF FULL!"));
}

TEST_F(MidiEventTest, TypesWithoutBytesAreRefused)
{
    // Among these is 4013, the type of an empty event, so an event that was created empty and not
    // filled since cannot be written. The buffer is large enough here, which leaves the type as
    // the only ground for refusal.
    for (uint32_t type : {4007u, 4010u, 4012u, 4013u, 4020u, 4000u, 0u}) {
        SCOPED_TRACE(type);
        Out out;
        logs.take();
        MidiEvent::create(mm(), type, 0, 1.0f, 0.5f)->writeMidiToBuffer(out.bytes, 32, &out.length, false);
        EXPECT_EQ(out.length, 0u);
        EXPECT_TRUE(out.untouchedFrom(0));
        EXPECT_TRUE(contains(logs.take(), "MidiEvent.writeMidiToBuffer, illegal eventType: " + std::to_string(type)));
    }
}

// Called directly, the wheel writer does its own capacity check and logs under its own name;
// exactly three bytes are enough.
TEST_F(MidiEventTest, PitchWheelWriterByItself)
{
    MidiEvent* wheel = MidiEvent::createPitchWheel(mm(), 7, 0.5f);
    Out out;
    wheel->writePitchWheelToBuffer(out.bytes, 3, &out.length);
    EXPECT_EQ(out.written(), (Bytes{0xE7, 0x00, 0x60}));

    Out small;
    logs.take();
    wheel->writePitchWheelToBuffer(small.bytes, 2, &small.length);
    EXPECT_EQ(small.length, 0u);
    EXPECT_TRUE(small.untouchedFrom(0));
    EXPECT_TRUE(contains(logs.take(), "MidiEvent.writePitchWheelToBuffer BUFF FULL!"));
}

// The length pointer is optional: passing null only drops the report, and the bytes are still
// written.
TEST_F(MidiEventTest, WritersWithoutALengthStillWork)
{
    uint8_t bytes[16] = {};
    MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f)->writeMidiToBuffer(bytes, 16, nullptr, false);
    EXPECT_EQ(bytes[0], 0x90);
    EXPECT_EQ(bytes[1], 0x3C);
}

// --- raw strings ---

TEST_F(MidiEventTest, RawStringsWriteTheirBytes)
{
    struct Row {
        const char* name;
        const char* hex; // null: no data object
        uint32_t capacity;
        Bytes bytes;
        const char* complaint;
    };
    // Capacity is compared with the length of the text, not with the number of bytes it yields:
    // "F0 7E F7" has 8 characters and needs a capacity of at least 9 for its 3 bytes. The text is
    // read in steps of three characters, two digits and one skipped whatever it is. A missing
    // second digit counts as 0, so "7" becomes 0x70, and a character that is no hex digit counts
    // as 0 too, so "G1" becomes 0x01.
    const Row rows[] = {
        {"three bytes", "F0 7E F7", 9, {0xF0, 0x7E, 0xF7}, nullptr},
        {"text as long as the buffer", "F0 7E F7", 8, {}, "MidiEvent.writeMidiStringToBuffer BUFF FULL!"},
        {"lower case", "f0 7e 7f 06 01 f7", 32, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, nullptr},
        {"other separators", "F0-01/F7", 32, {0xF0, 0x01, 0xF7}, nullptr},
        {"last group one digit", "F0 7", 32, {0xF0, 0x70}, nullptr},
        {"not hexadecimal", "ZZ G1", 32, {0x00, 0x01}, nullptr},
        {"empty text", "", 32, {}, nullptr},
        {"no text", nullptr, 32, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiEvent* event = MidiEvent::createMidiString(mm(), row.hex ? text(row.hex) : nullptr);
        for (bool direct : {false, true}) {
            Out out;
            logs.take();
            if (direct)
                event->writeMidiStringToBuffer(out.bytes, row.capacity, &out.length);
            else
                event->writeMidiToBuffer(out.bytes, row.capacity, &out.length, false);
            EXPECT_EQ(out.written(), row.bytes);
            EXPECT_TRUE(out.untouchedFrom(out.length));
            const std::string said = logs.take();
            // A row without a complaint demands an empty log, so an empty or absent text is a
            // quiet success of zero bytes and not an error.
            if (row.complaint)
                EXPECT_TRUE(contains(said, row.complaint)) << said;
            else
                EXPECT_EQ(said, "");
        }
    }
}

TEST_F(MidiEventTest, RawStringWhoseDataObjectIsNoTextWritesNothing)
{
    MidiEvent* event = MidiEvent::createMidiString(mm(), nullptr);
    // Replaces the absent text with an object of another class. The writer has to notice the
    // failed cast and stop with length 0 instead of reading the number as characters.
    event->setDataObject(Integer::create(mm(), 0xF0));
    Out out;
    logs.take();
    event->writeMidiToBuffer(out.bytes, 32, &out.length, false);
    EXPECT_EQ(out.length, 0u);
    EXPECT_TRUE(out.untouchedFrom(0));
    EXPECT_TRUE(contains(logs.take(), "String: illegal cast!"));
}

// --- static helpers ---

TEST_F(MidiEventTest, PitchWheelBytesToFloat)
{
    struct Row {
        uint32_t msb, lsb;
        float value;
    };
    // The arguments are high byte first, the reverse of the order on the wire. Positions above the
    // centre are divided by 8191 and those below by 8192, so 16383 gives exactly 1, 0 gives
    // exactly -1 and 8192 gives exactly 0. For instance 0x60/0x00 is 12288, and (12288 - 8192) /
    // 8191 = 4096/8191.
    const Row rows[] = {
        {0x7F, 0x7F, 1.0f},
        {0x00, 0x00, -1.0f},
        {0x40, 0x00, 0.0f},
        {0x60, 0x00, 4096.0f / 8191.0f},
        {0x20, 0x00, -4096.0f / 8192.0f},
        {0x40, 0x01, 1.0f / 8191.0f},
        {0x3F, 0x7F, -1.0f / 8192.0f},
        // Bytes beyond seven bits stay within the wheel's range.
        {0xFF, 0xFF, 1.0f},
    };
    for (const Row& row : rows)
        EXPECT_EQ(midiPitchWheelToFloat(row.msb, row.lsb), row.value) << row.msb << "/" << row.lsb;
}

TEST_F(MidiEventTest, PitchValueTo14BitOverARange)
{
    struct Row {
        float value, range;
        uint32_t position;
    };
    // Only the ratio of value to range counts: 1 of 2 and 12 of 24 both give 0.5 and so 12288.
    // Values beyond the range stop at 0 or 16383. A range that is zero, negative or NaN gives the
    // centre 8192, so a bad range means no bend.
    const Row rows[] = {
        {0.0f, 2.0f, 8192},  {2.0f, 2.0f, 16383}, {-2.0f, 2.0f, 0},     {1.0f, 2.0f, 12288},
        {-1.0f, 2.0f, 4096}, {5.0f, 2.0f, 16383}, {-5.0f, 2.0f, 0},     {12.0f, 24.0f, 12288},
        {kNaN, 2.0f, 8192},  {1.0f, 0.0f, 8192},  {1.0f, -2.0f, 8192},  {1.0f, kNaN, 8192},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MidiEvent::pitchValueTo14Bit(row.value, row.range), row.position) << row.value << "/" << row.range;
}

TEST_F(MidiEventTest, SmallHelpers)
{
    // Characters that are no hex digit give 0, the same as '0', so a caller cannot use the result
    // to detect bad text.
    const std::pair<char, uint32_t> digits[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},
                                                {'f', 15}, {'G', 0},  {'g', 0},  {' ', 0},  {'\0', 0}};
    for (const auto& [c, v] : digits)
        EXPECT_EQ(MidiEvent::hexDigitValue(c), v) << int(c);

    // The range is 0x80 to 0xEF inclusive. 0xF0 and above have the high bit set as well but carry
    // no channel, so testing that bit alone would let them through.
    const std::pair<uint8_t, bool> statuses[] = {{0x00, false}, {0x7F, false}, {0x80, true},
                                                 {0x9A, true},  {0xEF, true},  {0xF0, false}, {0xFF, false}};
    for (const auto& [b, is] : statuses)
        EXPECT_EQ(MidiEvent::isChannelStatus(b), is) << int(b);

    // High part first: 1 * 128 + 2 = 130.
    EXPECT_EQ(MidiEvent::combine7Bit(1, 2), 130u);
    EXPECT_EQ(MidiEvent::combine7Bit(127, 127), 16383u);
}

// --- property: whatever the values, only status bytes have the high bit, and what is
// written parses back as the clamped event ---

// The 7-bit value a data1 stands for: toward zero within 0..127.
uint8_t expectedNumber(float v)
{
    // Written as a negated comparison so that NaN takes this branch too; v <= 0 would be false for
    // it.
    if (!(v > 0.0f))
        return 0;
    // The upper limit is tested before the conversion, since converting a float that does not fit
    // into uint8_t is undefined in C++. Fractions are dropped: 60.9 gives 60.
    return v >= 127.0f ? 127 : uint8_t(std::trunc(v));
}

// The 7-bit value a normalised data2 stands for.
uint8_t expectedValue(float v)
{
    // A float times 127 fits a double exactly, so the only rounding is the deliberate one below:
    // 0.5 gives 63.5 and then 64.
    const double x = double(v) * 127.0;
    if (!(x > 0.0))
        return 0;
    return x >= 127.0 ? 127 : uint8_t(std::floor(x + 0.5));
}

uint32_t expectedPitch(float v)
{
    // NaN has to be caught before the clamp: fmin ignores a NaN argument, so it would return 1 and
    // the wheel would go to the top instead of the centre.
    if (!(v == v) || v == 0.0f)
        return 8192;
    const double c = std::fmax(-1.0, std::fmin(1.0, double(v)));
    // The two halves have different widths so that both ends are reached: 8192 + 8191 = 16383 and
    // 8192 - 8192 = 0. For -0.5 the result is 4096.
    return uint32_t(std::floor(8192.0 + (c > 0 ? 8191.0 : 8192.0) * c + 0.5));
}

// Four draws in twenty give NaN, an infinity or a huge number; the rest lie in the given range.
// The special cases use up fewer random numbers than the others, so changing the odds or the cases
// changes every event that follows for the same seed.
float randomValue(std::mt19937& rng, float low, float high)
{
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
    case 0:
        return kNaN;
    case 1:
        return INFINITY;
    case 2:
        return -INFINITY;
    case 3:
        return std::uniform_real_distribution<float>(-1e9f, 1e9f)(rng);
    default:
        return std::uniform_real_distribution<float>(low, high)(rng);
    }
}

TEST_F(MidiEventTest, RandomEventsWriteOnlyDataBytesAndParseBackClamped)
{
    const uint32_t types[] = {4001, 4002, 4003, 4004, 4005, 4006, 4008, 4009};
    // The fixed seed makes runs repeatable with one standard library. The distributions are not
    // specified bit for bit, so another library may draw other events; the trace therefore prints
    // the values themselves.
    std::mt19937 rng(131u);
    for (int i = 0; i < 4000; ++i) {
        const uint32_t type = types[std::uniform_int_distribution<int>(0, 7)(rng)];
        // One time in four the channel word is a full 32-bit number, so its upper bits must be
        // masked off and must not leak into the status byte.
        const uint32_t channelWord = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                                         ? uint32_t(rng())
                                         : uint32_t(std::uniform_int_distribution<int>(0, 15)(rng));
        // The range passes both 127 and 16383, so the 7-bit numbers and the 14-bit NRPN number
        // both get clamped at times.
        const float data1 = randomValue(rng, -300.0f, 20000.0f);
        const float data2 = randomValue(rng, -3.0f, 3.0f);
        const bool deltaTimes = (rng() & 1) != 0;
        SCOPED_TRACE(testing::Message() << "#" << i << " type " << type << " ch " << channelWord << " d1 " << data1
                                        << " d2 " << data2 << " z " << deltaTimes);

        MidiEvent* event = MidiEvent::create(mm(), type, channelWord, data1, data2);
        const Bytes bytes = write(event, 32, deltaTimes);
        const uint8_t channel = uint8_t(channelWord & 0x0F);

        if (type == 4008) {
            ASSERT_EQ(bytes.size(), deltaTimes ? 15u : 12u);
            // The distance from one controller message to the next: three bytes, or four when a
            // delta time follows.
            const size_t step = deltaTimes ? 4 : 3;
            for (size_t at = 0; at < bytes.size(); ++at) {
                // With a step of 4, position 3 of each group is the delta time; it is zero and so
                // passes the data byte check in the other branch.
                if (at % step == 0)
                    EXPECT_EQ(bytes[at], 0xB0 | channel) << at;
                else
                    EXPECT_LT(bytes[at], 0x80) << at;
            }
            // Stays 0 for negative numbers and NaN, which both fail the comparison below. The
            // clamp at 16383 comes before the cast, so infinity is not converted.
            uint32_t number = 0;
            if (data1 > 0.0f)
                number = data1 >= 16383.0f ? 16383 : uint32_t(data1);
            // The third byte of the first message holds the upper seven bits and the third byte of
            // the second the lower seven: 393 would show as 3 and 9.
            EXPECT_EQ(bytes[2], number >> 7);
            EXPECT_EQ(bytes[step + 2], number & 0x7F);
            for (size_t m = 0; m < 4; ++m) {
                MidiEvent* cc = MidiEvent::createEmpty(mm());
                cc->parseMidi(bytes.data() + m * step, 3);
                EXPECT_EQ(cc->getType(), 4006u);
                EXPECT_EQ(write(cc), Bytes(bytes.begin() + long(m * step), bytes.begin() + long(m * step + 3)));
            }
            // This branch skips the end of the loop body, so it has to drain here as the other
            // path does below.
            dom.drain();
            continue;
        }

        // Ends the test on an empty result, since bytes[0] is read next.
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(MidiEvent::isChannelStatus(bytes[0]));
        EXPECT_EQ(bytes[0] & 0x0F, channel);
        for (size_t at = 1; at < bytes.size(); ++at)
            EXPECT_LT(bytes[at], 0x80) << at;

        MidiEvent* back = MidiEvent::createEmpty(mm());
        back->parseMidi(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(back->getType(), type);
        EXPECT_EQ(back->getChannelWord(), channel);
        switch (type) {
        case 4003: {
            const uint32_t p = expectedPitch(data2);
            // The expected position is split low seven bits first, then high; 12288 gives 0x00 and
            // 0x60.
            EXPECT_EQ(bytes, (Bytes{uint8_t(0xE0 | channel), uint8_t(p & 0x7F), uint8_t(p >> 7)}));
            EXPECT_EQ(back->getData2(), midiPitchWheelToFloat(p >> 7, p & 0x7F));
            break;
        }
        case 4005:
            EXPECT_EQ(bytes.size(), 2u);
            EXPECT_EQ(back->getData2(), float(expectedValue(data2)) * k);
            break;
        case 4009:
            EXPECT_EQ(bytes.size(), 2u);
            EXPECT_EQ(back->getData1(), float(expectedNumber(data1)));
            break;
        // Note on, note off, poly pressure and control change share one layout: a truncated number
        // and a rounded value. A note on whose velocity comes out as 0 still has to parse back as
        // 4001.
        default:
            EXPECT_EQ(bytes.size(), 3u);
            EXPECT_EQ(back->getData1(), float(expectedNumber(data1)));
            EXPECT_EQ(back->getData2(), float(expectedValue(data2)) * k);
            break;
        }
        // The clamped event is a fixed point: writing it again gives the same bytes.
        EXPECT_EQ(write(back), bytes);
        // Stops after a failing event, so that one broken rule does not repeat its report for the
        // thousands of events that remain.
        if (HasFailure())
            break;
        dom.drain();
    }
}

// Note velocities go out rounded half away from zero, as lround gives them: every float next to
// each rounding boundary k + 1/2 (scaled by 127), the ends, and values that are not numbers.
TEST_F(MidiEventTest, NoteVelocityBytesRoundAsTheLibraryDoes)
{
    // Computed with lround on purpose, separately from the floor(x + 0.5) in expectedValue, so the
    // bytes are held against the library's own rounding.
    auto expected = [](float v) -> uint8_t {
        const double x = double(v) * 127.0;
        if (!(x > 0.0))
            return 0;
        if (x >= 127.0)
            return 127;
        return uint8_t(std::lround(x));
    };
    // denorm_min and 1e-30 are above zero but must round to 0, and 1.0001 must clamp to 127.
    // Negative zero must count as zero.
    std::vector<float> velocities = {0.0f, -0.0f, -1.0f, 1.0f, 1.0001f, 2.0f, kNaN,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min(), 1e-30f};
    for (int k = 0; k <= 127; ++k) {
        // The cast to float moves the point slightly, so it may lie on either side of the true
        // boundary. For k = 63 the boundary is 63.5 / 127 = 0.5, which is exact and must give 64,
        // while the next float below must give 63.
        const float at = float((double(k) + 0.5) / 127.0);
        float up = at, down = at;
        // Both walks start at the same float, which is therefore tested twice, and then take three
        // steps away from it on each side.
        for (int step = 0; step < 4; ++step) {
            velocities.push_back(up);
            velocities.push_back(down);
            up = std::nextafter(up, 2.0f);
            down = std::nextafter(down, -1.0f);
        }
        velocities.push_back(float(k) / 127.0f);
    }
    for (float v : velocities)
        for (bool on : {true, false}) {
            MidiEvent* event =
                on ? MidiEvent::createNoteOn(mm(), 0, 60.0f, v) : MidiEvent::createNoteOff(mm(), 0, 60.0f, v);
            const Bytes bytes = write(event);
            ASSERT_EQ(bytes.size(), 3u);
            // Hexadecimal output shows the failing float exactly; neighbouring floats can look the
            // same in short decimal form.
            EXPECT_EQ(bytes[2], expected(v)) << std::hexfloat << v;
        }
}

} // namespace
} // namespace ostrel_event_test
