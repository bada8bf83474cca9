// Standard MIDI files: the writer's exact bytes (header, leading meta events, deltas, closing
// note-offs, the patched track length), its failures, what another program makes of its files,
// and the reader on our own files and on hand-made and damaged ones. Damaged data are read
// from the very end of a readable page, so any read past the data faults even without a
// sanitizer.

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/session/Clip.h"
#include "model/session/MidiFileReader.h"
#include "model/session/ZMidiFile.h"
#include "support/TestEnv.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_model;
using ostrel_base::ArrayList;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using Bytes = std::vector<uint8_t>;

namespace {

// Bytes placed so that the byte after the last one is on an inaccessible page.
class GuardedBytes {
public:
    // Rounds the size up to whole pages and adds one page as the guard. With pages of 4096 bytes,
    // 14 bytes take 2 pages, 8192 in all, and start at 8192 - 4096 - 14 = 4082, so that the last
    // one ends right at the guard. With no bytes there is the guard page alone, and even the first
    // read faults.
    explicit GuardedBytes(const Bytes& bytes)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        total = pages * page;
        void* mem = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = static_cast<uint8_t*>(mem);
        // From here on the last page can be neither read nor written. The other pages stay
        // writable for the copy below.
        mprotect(base + total - page, page, PROT_NONE);
        start = base + total - page - bytes.size();
        if (!bytes.empty())
            memcpy(start, bytes.data(), bytes.size());
        size = uint32_t(bytes.size());
    }
    // The pointer from data() is good until this point, so a test keeps the object alive for as
    // long as it reads.
    ~GuardedBytes() { munmap(base, total); }
    const uint8_t* data() const { return start; }
    uint32_t length() const { return size; }

private:
    size_t page = 0, total = 0;
    uint8_t* base = nullptr;
    uint8_t* start = nullptr;
    uint32_t size = 0;
};

// These bytes open the track of each file the writer makes. They are 38 bytes long, so the first
// event of a test stands at 14 for the header + 8 for the track tag and length + 38 = 60, the
// offset used below. What they say is spelled out in MidicsvReadsOurFiles.
const Bytes kLeadingMeta = {0x00, 0xFF, 0x03, 0x05, 't',  'r',  'a',  'c',  'k',  0x00, 0xFF, 0x04, 0x04,
                            'n',  'o',  'n',  'e',  0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00,
                            0xFF, 0x59, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

// The left side is taken by value and extended, so a chain of additions reads in the order of the
// file and changes none of its parts.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Highest byte first, as MIDI files store their numbers: 52 becomes 0, 0, 0, 52.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Always 14 bytes, with a length field of 6. Headers with another length are written out by hand
// in the tests that need them.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
                 uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// The length is taken from the body and so is right. Tests of a wrong length build the chunk
// themselves.
Bytes track(const Bytes& body) { return Bytes{'M', 'T', 'r', 'k'} + be32(uint32_t(body.size())) + body; }

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class MidiFileTest : public ostrel_test::BaseTest {
protected:
    ostrel_test::TempDir dir;

    ZMidiFile* writer(const std::string& name, uint32_t ticks = 960, double start = 0.0)
    {
        return ZMidiFile::create(mm(), String::create(mm(), dir.file(name).c_str()), ticks, start);
    }
    MidiEvent* noteOn(uint32_t channel, float note, uint32_t velocity)
    {
        // Takes the velocity as the byte expected in the file and scales it to the range 0 to 1,
        // so 100 goes in as 100 / 127 and must come out as 100.
        return MidiEvent::createNoteOn(mm(), channel, note, velocity / 127.0f);
    }
    Bytes fileBytes(const std::string& name) { return toBytes(ostrel_test::readFile(dir.file(name))); }
    // The events of the first track of `bytes`, with the header and track results.
    ArrayList* readFirstTrack(const GuardedBytes& bytes, int32_t* headerResult, int32_t* trackResult)
    {
        // The track is read even when the header failed, because the damaged files are also
        // checked for what readTrack answers then. The reader stays in the member, so a test can
        // ask for its position or go on to another track.
        reader = MidiFileReader::create(mm(), bytes.data(), bytes.length(), 0);
        *headerResult = reader->readHeader();
        *trackResult = reader->readTrack();
        return reader->getEvents();
    }
    MidiFileReader* reader = nullptr;
};

// --- the writer ---

TEST_F(MidiFileTest, OneNoteFileHasTheExactBytes)
{
    // At 960 ticks per quarter the note at beat 1 lies at tick 960, and the end at beat 2 another
    // 960 ticks later. The track length is 38 + 5 + 5 + 4 = 52 bytes and leaves out the tag and
    // the length field.
    ZMidiFile* f = writer("one.mid");
    ASSERT_EQ(f->open(), 0);
    EXPECT_EQ(f->writeEvent(noteOn(0, 60, 100), 1.0), 0);
    // The note is still sounding, so closing writes its note-off at the given beat before the end
    // of the track.
    EXPECT_EQ(f->updateTrackSizeAndClose(2.0), 0);
    EXPECT_FALSE(f->isOpen());

    // 38 bytes of meta events, two events of 5 bytes (two-byte delta 960 each), end of track.
    const Bytes expected = header(0, 1, 960) + Bytes{'M', 'T', 'r', 'k'} + be32(38 + 5 + 5 + 4) + kLeadingMeta +
                           Bytes{0x87, 0x40, 0x90, 60, 100} +   // note-on at tick 960
                           Bytes{0x87, 0x40, 0x80, 60, 0x40} +  // closing note-off at tick 1920
                           Bytes{0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(fileBytes("one.mid"), expected);
}

TEST_F(MidiFileTest, VariableLengthQuantities)
{
    // Seven bits go into each byte, the highest group first, and each byte but the last has its
    // top bit set. 960 is 7 * 128 + 64, which gives 0x87 and 0x40. The last row needs five bytes,
    // so a buffer for any 32-bit value must have room for that many.
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {960, {0x87, 0x40}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        uint8_t out[ZMidiFile::kMaxVarLenBytes] = {};
        const uint32_t n = ZMidiFile::encodeVarLen(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
    }
    // In a file, with one tick per quarter so each beat is exactly one tick: each delta is
    // followed by its event.
    ZMidiFile* f = writer("deltas.mid", 1);
    ASSERT_EQ(f->open(), 0);
    double beat = 0;
    Bytes events;
    for (uint32_t delta : {0u, 127u, 128u, 16383u}) {
        // The writer takes absolute beats, so the deltas are added up here and have to come out as
        // differences again.
        beat += delta;
        EXPECT_EQ(f->writeEvent(MidiEvent::createControlChange(mm(), 1, 7, 0), beat), 0);
        uint8_t out[5];
        events = events + Bytes(out, out + ZMidiFile::encodeVarLen(delta, out)) + Bytes{0xB1, 7, 0};
    }
    // Closing at the beat of the last event leaves a zero delta before the end of the track, hence
    // the 4 bytes taken off at the end.
    EXPECT_EQ(f->updateTrackSizeAndClose(beat), 0);
    const Bytes bytes = fileBytes("deltas.mid");
    ASSERT_EQ(bytes.size(), 60 + events.size() + 4);
    EXPECT_EQ(Bytes(bytes.begin() + 60, bytes.end() - 4), events);
    // The length field follows the 14 bytes of the header and the 4 of the track tag, so it lies
    // at offsets 18 to 21. It is known only at the close and has to be put in afterwards.
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 22), be32(uint32_t(38 + events.size() + 4)));
}

TEST_F(MidiFileTest, DeltasCountFromTheStartOffsetAndNeverGoBack)
{
    ZMidiFile* f = writer("offset.mid", 960, 4.0);
    ASSERT_EQ(f->open(), 0);
    // Beat 4 at 960 ticks per quarter is tick 3840, from which the first delta is counted.
    EXPECT_EQ(f->getLastTick(), 3840);
    f->writeEvent(MidiEvent::createControlChange(mm(), 0, 1, 0), 5.0);  // delta 960
    f->writeEvent(MidiEvent::createControlChange(mm(), 0, 2, 0), 4.5);  // earlier: delta 0
    // Neither of the two earlier events moves the last tick back. It stays at 4800, so the event
    // at 5.25, tick 5040, gets 240 and not a larger delta.
    f->writeEvent(MidiEvent::createControlChange(mm(), 0, 3, 0), -1.0); // before the offset: 0
    f->writeEvent(MidiEvent::createControlChange(mm(), 0, 4, 0), 5.25); // 240 after tick 4800
    EXPECT_EQ(f->updateTrackSizeAndClose(6.0), 0);
    const Bytes bytes = fileBytes("offset.mid");
    // The track ends at beat 6, 720 ticks after its last event.
    const Bytes expected = {0x87, 0x40, 0xB0, 1, 0, 0x00, 0xB0, 2, 0, 0x00, 0xB0, 3, 0, 0x81, 0x70, 0xB0, 4, 0,
                            0x85, 0x50};
    // Three bytes are taken off here and not four. The end lies at tick 5760, so its delta is 720,
    // two bytes long, and is compared along with the events.
    EXPECT_EQ(Bytes(bytes.begin() + 60, bytes.end() - 3), expected);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0xFF, 0x2F, 0x00}));
}

// Held notes are counted and not just marked: two note-ons for the same key need two note-offs. A
// note that the caller has ended gets no second one.
TEST_F(MidiFileTest, ClosingEndsEverySoundingNoteOnce)
{
    ZMidiFile* f = writer("held.mid");
    ASSERT_EQ(f->open(), 0);
    f->writeEvent(noteOn(0, 60, 100), 0.0);
    f->writeEvent(noteOn(0, 60, 90), 0.5);                                     // held twice
    f->writeEvent(noteOn(3, 64, 80), 0.5);
    f->writeEvent(MidiEvent::createNoteOff(mm(), 3, 64, 0.0f), 1.0);           // ended by the caller
    EXPECT_EQ(f->updateTrackSizeAndClose(3.0), 0);

    GuardedBytes bytes(fileBytes("held.mid"));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(h, MidiFileReader::kOk);
    EXPECT_EQ(t, MidiFileReader::kOk);
    // Four events written and two added by the close. The last one lies on the end of the track,
    // so the reader adds no empty event for it.
    ASSERT_EQ(events->size(), 6u);
    for (uint32_t i = 4; i < 6; ++i) {
        MidiEvent* off = MidiEvent::cast(events->get(i));
        EXPECT_EQ(off->getType(), MidiEvent::kNoteOff);
        EXPECT_EQ(off->getChannel(), 0u);
        EXPECT_EQ(off->getNoteNumber(), 60);
        EXPECT_DOUBLE_EQ(off->getTime(), 3.0);
    }
}

TEST_F(MidiFileTest, RawBytesTakeTheirTrackForm)
{
    ZMidiFile* f = writer("raw.mid");
    ASSERT_EQ(f->open(), 0);
    auto raw = [&](const char* hex) { return MidiEvent::createMidiString(mm(), String::create(mm(), hex)); };
    f->writeEvent(raw("F0 7E 7F 06 01 F7"), 0.0);     // length after the F0
    f->writeEvent(raw("B0 07 64 C1 05"), 1.0);        // two messages, a zero delta between
    f->writeEvent(raw("F8"), 2.0);                    // real-time: no file form, moves no time
    f->writeEvent(raw("90 3C"), 2.0);                 // cut off: skipped
    f->writeEvent(MidiEvent::create(mm(), MidiEvent::kEmpty, 0, 0, 0), 2.0);
    // One event becomes four controller messages. The first carries the delta and the others
    // follow with zero. The delta is counted from beat 1, the last event that was written: 2 * 960
    // = 1920 ticks, or 0x8F 0x00.
    f->writeEvent(MidiEvent::createNrpn(mm(), 2, 1, 2, 0.5f), 3.0);
    EXPECT_EQ(f->updateTrackSizeAndClose(3.0), 0);
    const Bytes bytes = fileBytes("raw.mid");
    const Bytes expected = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x06, 0x01, 0xF7,              //
                            0x87, 0x40, 0xB0, 0x07, 0x64, 0x00, 0xC1, 0x05,              //
                            0x8F, 0x00, 0xB2, 99, 1, 0x00, 0xB2, 98, 2, 0x00, 0xB2, 6, 63, 0x00, 0xB2, 38, 64};
    EXPECT_EQ(Bytes(bytes.begin() + 60, bytes.end() - 4), expected);
}

TEST_F(MidiFileTest, BuffersAndClipsAreWrittenAtTheirBeats)
{
    ZMidiFile* f = writer("sources.mid");
    ASSERT_EQ(f->open(), 0);
    MediaBuffer* buffer = MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, MediaBuffer::kMidiSlotSize, 4);
    MidiEvent* a = noteOn(0, 60, 100);
    a->setTime(0.25);
    MidiEvent* b = noteOn(0, 62, 100);
    b->setTime(0.5);
    MidiEvent* c = noteOn(0, 64, 100);
    c->setTime(0.75);
    // The slot does not set the time. Both notes of slot 0 and the one of slot 2 are written at
    // the beat stored in the event, and the unused slot between them adds nothing.
    buffer->addMidiEvent(0, a);
    buffer->addMidiEvent(0, b);
    buffer->addMidiEvent(2, c);
    // The writer's last tick now stands at 0.75 * 960 = 720. The clip that follows starts from
    // there, which is why its first item cannot go back to beat 0.
    EXPECT_EQ(f->writeEventBuffer(buffer), 0);

    MidiClip* clip = MidiClip::create(mm(), 0);
    // The index is passed by pointer. The first two calls share this variable, while the third
    // uses one of its own, set to the item it is to join.
    int32_t index = 0;
    clip->addItem(MidiEvent::createNoteOff(mm(), 0, 60, 0), &index, 0.0); // first item sits at 0
    clip->addItem(MidiEvent::createNoteOff(mm(), 0, 62, 0), &index, 2.0);
    int32_t shared = 1;
    clip->addItem(MidiEvent::createNoteOff(mm(), 0, 64, 0), &shared, 2.0); // joins the item at 2
    EXPECT_EQ(f->writeClip(clip), 0);
    EXPECT_EQ(f->updateTrackSizeAndClose(4.0), 0);

    GuardedBytes bytes(fileBytes("sources.mid"));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    // The six notes, then the empty event that stands for the track's end at beat 4.
    ASSERT_EQ(events->size(), 7u);
    EXPECT_EQ(MidiEvent::cast(events->get(6))->getType(), MidiEvent::kEmpty);
    EXPECT_DOUBLE_EQ(MidiEvent::cast(events->get(6))->getTime(), 4.0);
    // The first three come from the buffer and the others from the clip. The clip's item at beat 0
    // lands on 0.75, and the two events that share an item both come out at beat 2.
    const double times[] = {0.25, 0.5, 0.75, 0.75, 2.0, 2.0};
    const int notes[] = {60, 62, 64, 60, 62, 64};
    for (uint32_t i = 0; i < 6; ++i) {
        MidiEvent* e = MidiEvent::cast(events->get(i));
        EXPECT_DOUBLE_EQ(e->getTime(), times[i]) << i; // the clip's 0 is earlier: delta 0
        EXPECT_EQ(e->getNoteNumber(), notes[i]) << i;
    }
}

TEST_F(MidiFileTest, WriterFailuresAreReported)
{
    // No such folder; an unusable time division; nothing open.
    ZMidiFile* missing = ZMidiFile::create(mm(), String::create(mm(), (dir.path() + "/no/such.mid").c_str()), 960, 0);
    // The writer answers 0 for success and 1 for failure. After a failed open, the later calls
    // have to answer 1 too and not touch a file.
    EXPECT_EQ(missing->open(), 1);
    EXPECT_EQ(missing->writeEvent(noteOn(0, 60, 100), 0), 1);
    EXPECT_EQ(missing->updateTrackSizeAndClose(1.0), 1);
    EXPECT_EQ(writer("zero.mid", 0)->open(), 1);
    // The top bit of the division marks SMPTE time in a MIDI file, so a number of ticks must not
    // reach it.
    EXPECT_EQ(writer("smpte.mid", 0x8000)->open(), 1);
    ZMidiFile* twice = writer("twice.mid");
    EXPECT_EQ(twice->open(), 0);
    // The second open is refused, but the file of the first stays in use and closes without an
    // error.
    EXPECT_EQ(twice->open(), 1);
    EXPECT_EQ(twice->updateTrackSizeAndClose(0), 0);

    // A device that takes no data: the loss shows when the buffer is flushed at the close.
    if (access("/dev/full", W_OK) == 0) {
        // This part runs on systems that have such a device; elsewhere it is left out without
        // failing the test.
        ZMidiFile* full = ZMidiFile::create(mm(), String::create(mm(), "/dev/full"), 960, 0);
        ASSERT_EQ(full->open(), 0);
        full->writeEvent(noteOn(0, 60, 100), 0);
        EXPECT_EQ(full->updateTrackSizeAndClose(1.0), 1);
    }
}

TEST_F(MidiFileTest, AWriterReleasedOpenFinishesItsFile)
{
    {
        ZMidiFile* f = writer("left.mid");
        f->retain();
        ASSERT_EQ(f->open(), 0);
        f->writeEvent(noteOn(0, 60, 100), 1.0);
        // No call closes the file here. Giving up the last reference has to do it, together with
        // the drain below, and the last tick serves as the end because no beat was given.
        f->release();
        dom.drain();
    }
    GuardedBytes bytes(fileBytes("left.mid"));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(t, MidiFileReader::kOk);
    ASSERT_EQ(events->size(), 2u); // the note and its closing note-off at the last tick
    EXPECT_DOUBLE_EQ(MidiEvent::cast(events->get(1))->getTime(), 1.0);
}

// Our files as another program reads them.
TEST_F(MidiFileTest, MidicsvReadsOurFiles)
{
    // The test depends on an installed program, so it is skipped, and not failed, where that is
    // missing.
    if (system("command -v midicsv > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "midicsv is not installed (Debian package midicsv)";
    ZMidiFile* f = writer("csv.mid");
    ASSERT_EQ(f->open(), 0);
    f->writeEvent(noteOn(0, 60, 100), 1.0);
    f->writeEvent(MidiEvent::createControlChange(mm(), 1, 7, 100 / 127.0f), 1.5);
    f->writeEvent(MidiEvent::createProgramChange(mm(), 2, 5), 1.5);
    f->writeEvent(MidiEvent::createPitchWheel(mm(), 0, 1.0f), 200.0); // a four-byte delta
    ASSERT_EQ(f->updateTrackSizeAndClose(300.0), 0);
    const std::string out = dir.file("csv.txt");
    ASSERT_EQ(system(("midicsv '" + dir.file("csv.mid") + "' '" + out + "' 2> /dev/null").c_str()), 0);
    const std::string csv = ostrel_test::readFile(out);
    // The program prints absolute ticks: beat 1.5 becomes 1440 and beat 300 becomes 288000. Each
    // line is looked up on its own, so this shows that the lines are there but not their order.
    for (const char* line : {"0, 0, Header, 0, 1, 960\n", "1, 0, Start_track\n", "1, 0, Title_t, \"track\"\n",
                             "1, 0, Instrument_name_t, \"none\"\n", "1, 0, Time_signature, 4, 2, 24, 8\n",
                             "1, 0, Key_signature, 0, \"major\"\n", "1, 0, Tempo, 500000\n",
                             "1, 960, Note_on_c, 0, 60, 100\n", "1, 1440, Control_c, 1, 7, 100\n",
                             "1, 1440, Program_c, 2, 5\n", "1, 192000, Pitch_bend_c, 0, 16383\n",
                             "1, 288000, Note_off_c, 0, 60, 64\n", "1, 288000, End_track\n", "0, 0, End_of_file"})
        EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
}

// --- the reader ---

TEST_F(MidiFileTest, ReadsEveryChannelEventOfAWrittenFile)
{
    ZMidiFile* f = writer("all.mid");
    ASSERT_EQ(f->open(), 0);
    f->writeEvent(noteOn(1, 60, 127), 0.5);
    f->writeEvent(MidiEvent::createNoteOff(mm(), 1, 60, 64 / 127.0f), 1.0);
    f->writeEvent(MidiEvent::createControlChange(mm(), 2, 74, 32 / 127.0f), 1.25);
    f->writeEvent(MidiEvent::createProgramChange(mm(), 3, 12), 2.0);
    f->writeEvent(MidiEvent::createChannelPressure(mm(), 4, 100 / 127.0f), 2.5);
    f->writeEvent(MidiEvent::createPitchWheel(mm(), 5, -1.0f), 3.0);
    ASSERT_EQ(f->updateTrackSizeAndClose(4.0), 0);

    GuardedBytes bytes(fileBytes("all.mid"));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(h, MidiFileReader::kOk);
    EXPECT_EQ(t, MidiFileReader::kOk);
    EXPECT_EQ(reader->getFormat(), 0u);
    EXPECT_EQ(reader->getNumTracks(), 1u);
    EXPECT_EQ(reader->getTimeDivision(), 960u);
    // A data byte is read back as the byte times 0.00787402, a rounded 1 / 127, and the table uses
    // the same factor. Dividing by 127 would give slightly different numbers.
    const struct {
        uint32_t type, channel;
        float data1, data2;
        double time;
    } expected[] = {
        {MidiEvent::kNoteOn, 1, 60, 127 * 0.00787402f, 0.5},
        {MidiEvent::kNoteOff, 1, 60, 64 * 0.00787402f, 1.0},
        {MidiEvent::kControlChange, 2, 74, 32 * 0.00787402f, 1.25},
        {MidiEvent::kProgramChange, 3, 12, 0, 2.0},
        {MidiEvent::kChannelPressure, 4, 0, 100 * 0.00787402f, 2.5},
        {MidiEvent::kPitchWheel, 5, 0, -1.0f, 3.0},
        // The track runs on to beat 4: an empty event marks its end.
        {MidiEvent::kEmpty, 0, 0, 0, 4.0},
    };
    ASSERT_EQ(events->size(), std::size(expected));
    for (uint32_t i = 0; i < events->size(); ++i) {
        MidiEvent* e = MidiEvent::cast(events->get(i));
        EXPECT_EQ(e->getType(), expected[i].type) << i;
        EXPECT_EQ(e->getChannel(), expected[i].channel) << i;
        // Pressure is compared through its own getter, so the test does not depend on which data
        // field holds it.
        if (expected[i].type == MidiEvent::kChannelPressure) {
            EXPECT_FLOAT_EQ(e->getPressure(), expected[i].data2) << i;
        } else {
            EXPECT_FLOAT_EQ(e->getData1(), expected[i].data1) << i;
            EXPECT_FLOAT_EQ(e->getData2(), expected[i].data2) << i;
        }
        EXPECT_DOUBLE_EQ(e->getTime(), expected[i].time) << i;
    }
    // The position stands after the one track: there is no second one.
    EXPECT_EQ(reader->getReadPosition(), bytes.length());
    // Clears the events but does not go back to the start: the next call looks for a track after
    // the first one and finds none.
    reader->reset();
    EXPECT_EQ(reader->readTrack(), MidiFileReader::kErrNoTrack);
    EXPECT_EQ(reader->getEvents()->size(), 0u);
}

TEST_F(MidiFileTest, ATrackYieldsAtMost129Events)
{
    ZMidiFile* f = writer("many.mid");
    ASSERT_EQ(f->open(), 0);
    for (int i = 0; i < 200; ++i)
        f->writeEvent(noteOn(0, float(i % 128), 100), i * 0.25);
    ASSERT_EQ(f->updateTrackSizeAndClose(60.0), 0);
    GuardedBytes bytes(fileBytes("many.mid"));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(t, MidiFileReader::kOk);
    ASSERT_EQ(events->size(), 129u);
    // The last event kept has index 128 and so lies at 128 * 0.25 = 32 beats. The reader keeps the
    // first events of a long track, not the last, and still reports success.
    EXPECT_DOUBLE_EQ(MidiEvent::cast(events->get(128))->getTime(), 32.0);
    EXPECT_EQ(reader->getReadPosition(), bytes.length()); // the rest of the chunk is passed over
}

TEST_F(MidiFileTest, RunningStatusServesEveryChannelMessage)
{
    // Each status byte serves the messages after it until another one comes. Of the 11 messages 9
    // become events, as the two of poly pressure are left out. Their data bytes still have to be
    // read, or the bytes that follow would be taken for something else. The third note has
    // velocity 0 and stays a note-on.
    const Bytes body = {0x00, 0x90, 60, 100, 0x10, 62, 80, 0x10, 64, 0,     // three note-ons
                        0x00, 0xB0, 7,  100, 0x00, 10, 64,                  // two controllers
                        0x00, 0xC2, 5,  0x20, 6,                            // two programs
                        0x00, 0xA0, 60, 30,  0x00, 61, 31,                  // poly pressure: passed over
                        0x00, 0xE1, 0x00, 0x40, 0x08, 0x7F, 0x7F,           // two wheel positions
                        0x00, 0xFF, 0x2F, 0x00};
    GuardedBytes bytes(header(0, 1, 96) + track(body));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(t, MidiFileReader::kOk);
    const struct {
        uint32_t type;
        float data1;
        uint32_t tick;
    } expected[] = {{MidiEvent::kNoteOn, 60, 0},        {MidiEvent::kNoteOn, 62, 16},        {MidiEvent::kNoteOn, 64, 32},
                    {MidiEvent::kControlChange, 7, 32}, {MidiEvent::kControlChange, 10, 32}, {MidiEvent::kProgramChange, 5, 32},
                    {MidiEvent::kProgramChange, 6, 64}, {MidiEvent::kPitchWheel, 0, 64},     {MidiEvent::kPitchWheel, 0, 72}};
    ASSERT_EQ(events->size(), std::size(expected));
    for (uint32_t i = 0; i < events->size(); ++i) {
        MidiEvent* e = MidiEvent::cast(events->get(i));
        EXPECT_EQ(e->getType(), expected[i].type) << i;
        // The wheel events are left out here and checked by their value below. The bytes 0x00 and
        // 0x40 make 64 * 128 = 8192, the centre, or 0; two bytes of 0x7F make 16383, the top, or
        // 1.
        if (e->getType() != MidiEvent::kPitchWheel) {
            EXPECT_FLOAT_EQ(e->getData1(), expected[i].data1) << i;
        }
        // Deltas add up across all kinds of messages: 16 and 16 lead to tick 32, then 0x20 to 64
        // and 0x08 to 72, each divided by the 96 ticks of a quarter.
        EXPECT_DOUBLE_EQ(e->getTime(), expected[i].tick / 96.0) << i;
    }
    EXPECT_FLOAT_EQ(MidiEvent::cast(events->get(7))->getPitchValue(), 0.0f);
    EXPECT_FLOAT_EQ(MidiEvent::cast(events->get(8))->getPitchValue(), 1.0f);
}

TEST_F(MidiFileTest, AnEmptyFirstTrackLetsTheCallerReadTheSecond)
{
    // Holds a tempo and the end of the track but no channel message, so reading it succeeds with
    // no events. Callers must not take an empty result for a failure.
    const Bytes tempoTrack = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    // A chunk of an unknown kind between them is passed over.
    GuardedBytes bytes(header(1, 2, 96) + track(tempoTrack) + Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2} +
                       track(notes));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    EXPECT_EQ(t, MidiFileReader::kOk);
    EXPECT_EQ(events->size(), 0u);
    ASSERT_EQ(reader->getNumTracks(), 2u);
    // The events of one track are cleared before the next is read. The position stays where the
    // first track ended, so the following call arrives at the second.
    reader->reset();
    EXPECT_EQ(reader->readTrack(), MidiFileReader::kOk);
    ASSERT_EQ(reader->getEvents()->size(), 2u);
    // The delta of 0x60 is 96 ticks, one beat at this division. Time starts again at 0 for each
    // track.
    EXPECT_DOUBLE_EQ(MidiEvent::cast(reader->getEvents()->get(1))->getTime(), 1.0);
}

// Damaged and unusual files: what the header and the first track answer, and how many events
// survive. Every case is read from the end of a readable page.
TEST_F(MidiFileTest, DamagedFilesAreReadWithinTheirBounds)
{
    // One whole event with its delta. Most damaged tracks below begin with it, so an expected
    // count of 1 shows that what was read before the damage is kept.
    const Bytes note = {0x00, 0x90, 60, 100};
    Bytes longText = {0x00, 0xFF, 0x01, 0x81, 0x00}; // a text of 128 bytes: a two-byte length
    longText.resize(longText.size() + 128, 'x');
    const Bytes fullHeader = header(0, 1, 96);
    // States 8 bytes where 6 are usual. The two extra ones have to be passed over by the stated
    // length, or the track would be looked for in the wrong place.
    const Bytes longHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xEE, 0xEE};
    // After any failed header, readTrack answers that there is no header, even if a whole track
    // follows. A track length beyond the data is cut down to what is there and counts as success,
    // while an event that is cut off is an error. The end of the chunk is a limit too: a byte that
    // would complete the note but stands behind the chunk must not be used.
    const struct {
        const char* name;
        Bytes bytes;
        int32_t header, track;
        uint32_t events;
    } cases[] = {
        {"empty", {}, MidiFileReader::kErrTruncated, MidiFileReader::kErrNoHeader, 0},
        {"not a MIDI file", toBytes("RIFF....") + header(0, 1, 96), MidiFileReader::kErrNotMidiFile,
         MidiFileReader::kErrNoHeader, 0},
        {"header cut off", Bytes(fullHeader.begin(), fullHeader.begin() + 11),
         MidiFileReader::kErrTruncated, MidiFileReader::kErrNoHeader, 0},
        {"header too short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, MidiFileReader::kErrBadHeader,
         MidiFileReader::kErrNoHeader, 0},
        {"division 0", header(0, 1, 0) + track(note), MidiFileReader::kErrZeroDivision, MidiFileReader::kErrNoHeader,
         0},
        {"SMPTE division", header(0, 1, 0xE728) + track(note), MidiFileReader::kErrSmpteDivision,
         MidiFileReader::kErrNoHeader, 0},
        {"longer header", longHeader + track(note), MidiFileReader::kOk, MidiFileReader::kOk, 1},
        {"no track", header(0, 1, 96), MidiFileReader::kOk, MidiFileReader::kErrNoTrack, 0},
        {"track header cut off", header(0, 1, 96) + Bytes{'M', 'T', 'r'}, MidiFileReader::kOk,
         MidiFileReader::kErrNoTrack, 0},
        {"meta length of two bytes", header(0, 1, 96) + track(longText + note), MidiFileReader::kOk,
         MidiFileReader::kOk, 1},
        {"note cut off", header(0, 1, 96) + track(note + Bytes{0x00, 0x90, 62}), MidiFileReader::kOk,
         MidiFileReader::kErrTruncated, 1},
        {"note cut off by its chunk", header(0, 1, 96) + track(note + Bytes{0x00, 0x90, 62}) + Bytes{100},
         MidiFileReader::kOk, MidiFileReader::kErrTruncated, 1},
        {"track longer than the data", header(0, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF} + note,
         MidiFileReader::kOk, MidiFileReader::kOk, 1},
        {"meta longer than the data", header(0, 1, 96) + track(note + Bytes{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}),
         MidiFileReader::kOk, MidiFileReader::kErrTruncated, 1},
        {"sysex longer than the data", header(0, 1, 96) + track(note + Bytes{0x00, 0xF0, 0x40, 0x7E}),
         MidiFileReader::kOk, MidiFileReader::kErrTruncated, 1},
        {"delta cut off", header(0, 1, 96) + track(note + Bytes{0x81, 0x80}), MidiFileReader::kOk,
         MidiFileReader::kErrTruncated, 1},
        {"delta too long", header(0, 1, 96) + track(note + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}),
         MidiFileReader::kOk, MidiFileReader::kErrBadVarLen, 1},
        {"stray data and system bytes", header(0, 1, 96) + track(Bytes{0x00, 0x05, 0x00, 0xF8} + note),
         MidiFileReader::kOk, MidiFileReader::kOk, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(c.bytes);
        int32_t h = -1, t = -1;
        ArrayList* events = readFirstTrack(bytes, &h, &t);
        EXPECT_EQ(h, c.header);
        EXPECT_EQ(t, c.track);
        EXPECT_EQ(events->size(), c.events);
        // Holds for the lengths that reach far past the data as well: the position must not run
        // beyond the last byte, or a later read would start outside.
        EXPECT_LE(reader->getReadPosition(), bytes.length());
    }
}

TEST_F(MidiFileTest, DataBytesStayInTheirRange)
{
    // A status byte where a velocity belongs: the value keeps to 7 bits.
    GuardedBytes bytes(header(0, 1, 96) + track(Bytes{0x00, 0x90, 60, 0xFF}));
    int32_t h = -1, t = -1;
    ArrayList* events = readFirstTrack(bytes, &h, &t);
    ASSERT_EQ(events->size(), 1u);
    // The bound is a little above 1 because of the rounded factor: 127 * 0.00787402 is slightly
    // more than 1.
    EXPECT_LE(MidiEvent::cast(events->get(0))->getVelocity(), 1.0001f);
}

} // namespace
