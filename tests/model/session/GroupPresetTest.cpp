// The group preset record and the scene record: defaults, MIDI assignment keys, loop flags,
// clones, and both stream forms with notes, colour and the MIDI and audio clips a preset
// carries (the MIDI one captured from a real media buffer), including older short records.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Color.h"
#include "base/Log.h"
#include "base/String.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "model/session/Clip.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/ModelRows.h"
#include "model/session/PresetDetail.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// Checks the preset record on its own, without a group: defaults, derived MIDI keys, loop flags,
// cloning, setter ownership and both stream forms, then does the same for the small scene record.
// Each test starts from a new record named "Preset-1" with id 1, which the fixture retains and
// releases at the end. The clip tests share one helper that pushes real MIDI events through a
// media buffer, so the clip contents come from the capture code and not from hand-set fields.
// Stream tests write a record, read it back and compare getter by getter, because the object read
// is a new one.
class GroupPresetTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    // The class rows go into the domain before the first record is created. They cover the base,
    // MIDI event and preset classes, the kinds of object the streams in these tests carry.
    GroupPresetTest()
    {
        dom.domain->setLogLevel(kLogPlain);
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::midiEventRows(), groupPresetRows()});
        detail = keep(PresetDetail::create(mm(), String::create(mm(), "Preset-1"), 1));
    }
    // Gives back each reference taken by keep, then drains the domain, so the drain runs when the
    // fixture no longer holds on to its objects.
    ~GroupPresetTest() override
    {
        for (Object* obj : held)
            obj->release();
        dom.drain();
    }
    // Takes one reference and notes it for the destructor, which makes the matching release. It
    // returns the same pointer with its own type, so a create call can be wrapped in place.
    template <class T>
    T* keep(T* obj)
    {
        obj->retain();
        held.push_back(obj);
        return obj;
    }
    // A MIDI clip captured by the clip's own path from a MIDI buffer of one cycle whose
    // frames sit at beats 8.0, 8.25 ...: two notes at frame 1, one at frame 3.
    MidiClip* capturedClip()
    {
        // The preferences object gets a temporary directory, so the test does not depend on
        // settings stored on the machine.
        ostrel_test::TempDir dir;
        ostrel_plat::UserDefaults prefs("com.ostrel.Cadmora4", dir.path());
        RenderContext* ctx = RenderContext::create(mm(), nullptr, prefs);
        EXPECT_TRUE(ctx->setupRates(48000.0, 8, 32, 4));
        ctx->setNumCtlFrames(4);
        MediaBuffer* clock = MediaBuffer::create(mm(), 4, sizeof(double), 4);
        // The four clock values are 8.0, 8.25, 8.5 and 8.75. Events at frame 1 therefore fall on
        // beat 8.25 and the one at frame 3 on 8.75, half a beat later; the round trip test relies
        // on these distances.
        for (uint32_t i = 0; i < 4; ++i)
            static_cast<double*>(clock->getData())[i] = 8.0 + 0.25 * i;
        ctx->setRtaClockBuffer(clock);
        MediaBuffer* midi = MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 4);
        midi->addMidiEvent(1, MidiEvent::createNoteOn(mm(), 0, 60, 0.5f));
        midi->addMidiEvent(1, MidiEvent::createNoteOn(mm(), 0, 64, 0.5f));
        midi->addMidiEvent(3, MidiEvent::createNoteOff(mm(), 0, 60, 0.0f));
        MidiClip* clip = MidiClip::create(mm(), 128);
        // The start beat and the recording state are set before any frames are appended. The 8.0
        // given here is not what the round trip reads back: that is 8.25, the beat of the first
        // captured event.
        clip->setStartBeat(8.0);
        clip->setState(Clip::kRecording);
        clip->appendFrames(midi, 0, 4, ctx);
        return clip;
    }
    // A null string becomes visible text, so a failed comparison prints "<null>" instead of
    // building a std::string from a null pointer.
    static std::string chars(String* s) { return s ? s->getChars() : "<null>"; }

    PresetDetail* detail = nullptr;
    std::vector<Object*> held;
};

// A record outside a list has number -1, while its id comes from the create call. The key is 0
// although the assign number is already 1, because no assignment type is chosen.
TEST_F(GroupPresetTest, NewRecordDefaults)
{
    EXPECT_EQ(chars(detail->getName()), "Preset-1");
    EXPECT_EQ(detail->getPresetId(), 1);
    EXPECT_EQ(detail->getPresetNum(), -1);
    EXPECT_EQ(detail->getPlayCount(), 1);
    EXPECT_EQ(detail->getLoopCount(), 4);
    EXPECT_EQ(detail->getLengthBeats(), 4);
    EXPECT_EQ(detail->getMidiAssignNumber(), 1u);
    EXPECT_EQ(detail->getMidiAssignChannel(), 0u);
    EXPECT_EQ(detail->getMidiAssignType(), PresetDetail::kAssignNone);
    EXPECT_EQ(detail->getMidiAssignKey(), 0u);
    EXPECT_FALSE(detail->isAutoMidiAssign());
    EXPECT_EQ(detail->getNotes(), nullptr);
    EXPECT_EQ(detail->getColor(), nullptr);
    EXPECT_EQ(detail->getMidiClip(), nullptr);
    EXPECT_EQ(detail->getAudioClip(), nullptr);
}

// The key packs three values into one decimal number: event type x 100000 + channel x 1000 +
// number. Type 2 on channel 3 with number 10 gives 400903010. Two assignments share a key only if
// all three parts agree, as long as the number stays below 1000 and the channel below 100.
TEST_F(GroupPresetTest, MidiAssignmentKeys)
{
    struct Case {
        uint32_t type, channel, number, eventType, key;
    };
    // Types 0 and 4 have no event type, so their key is 0 whatever channel and number hold.
    const Case cases[] = {
        {1, 0, 60, 4001, 4001u * 100000 + 60},
        {2, 3, 10, 4009, 4009u * 100000 + 3 * 1000 + 10},
        {3, 15, 7, 4006, 4006u * 100000 + 15 * 1000 + 7},
        {0, 3, 10, 0, 0},
        {4, 3, 10, 0, 0},
    };
    for (const Case& c : cases) {
        detail->setMidiAssignType(c.type);
        detail->setMidiAssignChannel(c.channel);
        detail->setMidiAssignNumber(c.number);
        EXPECT_EQ(detail->getMidiAssignEventType(), c.eventType) << "type " << c.type;
        EXPECT_EQ(detail->getMidiAssignKey(), c.key) << "type " << c.type;
    }
}

// The flags are two independent bits: 1 marks a loop start, 2 a loop end, and 3 makes one entry
// both.
TEST_F(GroupPresetTest, LoopFlags)
{
    const struct {
        int32_t flags;
        bool start, end;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        detail->setLoopFlags(c.flags);
        EXPECT_EQ(detail->isLoopStart(), c.start) << c.flags;
        EXPECT_EQ(detail->isLoopEnd(), c.end) << c.flags;
    }
}

// The figures differ from the defaults tested above, for example play count 2 against 1 and length
// 16 against 4, so a field the clone failed to copy would show up. Play state and both clips are
// set for the opposite reason: the copy must come back with 0 and null there.
TEST_F(GroupPresetTest, CloneCopiesFiguresButNotClipsOrPlayState)
{
    detail->setNotes(String::create(mm(), "verse"));
    detail->setColor(Color::create(mm(), 0.1f, 0.2f, 0.3f, 1.0f));
    detail->setPresetNum(5);
    detail->setRating(3);
    detail->setKeyAssign('q');
    detail->setMidiAssignType(2);
    detail->setPlayCountMode(1);
    detail->setPlayCount(2);
    detail->setLoopFlags(3);
    detail->setLoopCount(-1);
    detail->setLengthBeats(16);
    detail->setPlayState(2);
    detail->setMidiClip(capturedClip());
    detail->setAudioClip(AudioClip::create(mm(), 4));

    Object* obj = detail->clone();
    auto* copy = PresetDetail::cast(obj);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPresetId(), 1);
    EXPECT_EQ(copy->getPresetNum(), 5);
    EXPECT_EQ(copy->getRating(), 3);
    EXPECT_EQ(copy->getKeyAssign(), uint32_t('q'));
    EXPECT_EQ(copy->getMidiAssignType(), 2u);
    EXPECT_EQ(copy->getPlayCountMode(), 1);
    EXPECT_EQ(copy->getPlayCount(), 2);
    EXPECT_EQ(copy->getLoopFlags(), 3);
    EXPECT_EQ(copy->getLoopCount(), -1);
    EXPECT_EQ(copy->getLengthBeats(), 16);
    EXPECT_EQ(copy->getPlayState(), 0);
    EXPECT_EQ(copy->getMidiClip(), nullptr);
    EXPECT_EQ(copy->getAudioClip(), nullptr);
    // Copies, not the same objects: editing one record's name must not rename the other.
    EXPECT_NE(copy->getName(), detail->getName());
    EXPECT_EQ(chars(copy->getName()), "Preset-1");
    EXPECT_EQ(chars(copy->getNotes()), "verse");
    ASSERT_NE(copy->getColor(), nullptr);
    EXPECT_NE(copy->getColor(), detail->getColor());
    EXPECT_FLOAT_EQ(copy->getColor()->getGreen(), 0.2f);
}

// The test holds its own reference to the clip, so it can still ask for the item count after the
// record has let the clip go.
TEST_F(GroupPresetTest, SettersReplaceAndRetain)
{
    MidiClip* first = capturedClip();
    first->retain();
    detail->setMidiClip(first);
    detail->setMidiClip(first); // the same object again must survive
    // Draining before the checks makes sure the clip lives on the references held by the record
    // and the test, not on something the domain would still drop.
    dom.drain();
    EXPECT_EQ(detail->getMidiClip(), first);
    EXPECT_EQ(first->getNumItems(), 3u);
    detail->setMidiClip(nullptr);
    EXPECT_EQ(detail->getMidiClip(), nullptr);
    EXPECT_EQ(first->getNumItems(), 3u);
    first->release();
}

// --- streams ---

TEST_F(GroupPresetTest, RecordWithClipsRoundTripsInBothForms)
{
    // Play state and play count mode are both set to non-zero values here, but only the play state
    // is expected back.
    detail->setNotes(String::create(mm(), "chorus"));
    detail->setColor(Color::create(mm(), 0.5f, 0.25f, 0.125f, 1.0f));
    detail->setRating(4);
    detail->setKeyAssign('a');
    detail->setAutoMidiAssign(1);
    detail->setMidiAssignType(1);
    detail->setMidiAssignNumber(36);
    detail->setMidiAssignChannel(9);
    detail->setPresetNum(2);
    detail->setPlayCount(3);
    detail->setLoopFlags(1);
    detail->setLoopCount(-1);
    detail->setLengthBeats(8);
    detail->setPlayState(2);
    detail->setPlayCountMode(1);
    MidiClip* clip = capturedClip();
    ASSERT_EQ(clip->getNumItems(), 3u);
    detail->setMidiClip(clip);
    detail->setAudioClip(AudioClip::create(mm(), 128));

    const ostrel_test::Bytes bytes = writeBinary(detail);
    ostrel_test::expectRootRecord(detail, bytes, PresetDetail::kTypeCode, {PresetDetail::kSegmentSize});
    // The size the record computes for itself and its children must equal the bytes really
    // written.
    EXPECT_EQ(detail->totalStreamSize(), bytes.size());

    Object* binary = readBinary(bytes);
    Object* text = readTextFile(writeTextFile(detail), PresetDetail::kTypeCode);
    // One set of checks serves both forms, so the binary and the text reader must restore the same
    // values.
    for (Object* obj : {binary, text}) {
        auto* back = PresetDetail::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(chars(back->getName()), "Preset-1");
        EXPECT_EQ(chars(back->getNotes()), "chorus");
        ASSERT_NE(back->getColor(), nullptr);
        EXPECT_FLOAT_EQ(back->getColor()->getBlue(), 0.125f);
        EXPECT_EQ(back->getRating(), 4);
        EXPECT_EQ(back->getKeyAssign(), uint32_t('a'));
        EXPECT_TRUE(back->isAutoMidiAssign());
        // Comparing keys covers type, channel and number in one step: type 1, channel 9 and number
        // 36 give 400109036.
        EXPECT_EQ(back->getMidiAssignKey(), detail->getMidiAssignKey());
        EXPECT_EQ(back->getPresetNum(), 2);
        EXPECT_EQ(back->getPresetId(), 1);
        EXPECT_EQ(back->getPlayCount(), 3);
        EXPECT_EQ(back->getLoopFlags(), 1);
        EXPECT_EQ(back->getLoopCount(), -1);
        EXPECT_EQ(back->getLengthBeats(), 8);
        EXPECT_EQ(back->getPlayState(), 2);
        EXPECT_EQ(back->getPlayCountMode(), 0); // not part of the stream
        MidiClip* readClip = back->getMidiClip();
        ASSERT_NE(readClip, nullptr);
        ASSERT_EQ(readClip->getNumItems(), 3u);
        // Starting from -1 keeps an output that was never written from passing as the expected
        // 0.0.
        double loc = -1;
        auto* second = dynamic_cast<MidiEvent*>(readClip->getItemAt(1, &loc));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getNoteNumber(), 64);
        // Item locations count from the clip's first event. Both notes share frame 1 and sit at
        // 0.0; the note-off is at 8.75 - 8.25 = 0.5.
        EXPECT_DOUBLE_EQ(loc, 0.0);
        auto* off = dynamic_cast<MidiEvent*>(readClip->getItemAt(2, &loc));
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->getNoteNumber(), 60);
        EXPECT_DOUBLE_EQ(loc, 0.5);
        EXPECT_DOUBLE_EQ(readClip->getStartBeat(), 8.25);
        ASSERT_NE(back->getAudioClip(), nullptr);
        EXPECT_EQ(back->getAudioClip()->getMediaType(), 2u);
    }
    binary->release();
    text->release();
}

TEST_F(GroupPresetTest, OlderRecordEndingAfterThePresetId)
{
    // These three values differ from the fallbacks expected below, so data from the removed words
    // could not go unnoticed.
    detail->setPlayCount(7);
    detail->setLengthBeats(12);
    detail->setLoopCount(9);
    const ostrel_test::Bytes bytes = writeBinary(detail);
    // Eight words follow the preset id.
    const ostrel_test::Bytes older =
        ostrel_test::cutLastRecord(bytes, detail->streamSize(), PresetDetail::kSegmentSize, 32);
    Object* read = readBinary(older);
    auto* back = PresetDetail::cast(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPresetId(), 1);
    EXPECT_EQ(back->getPlayCount(), 1);
    // The fallback is one pass, not the 4 a newly created record has: an older record must not
    // start to repeat when it is loaded.
    EXPECT_EQ(back->getLoopCount(), 1);
    EXPECT_EQ(back->getLengthBeats(), 4);
    EXPECT_EQ(back->getMidiClip(), nullptr);
    read->release();
}

TEST_F(GroupPresetTest, EscapedEmptyNotesReadAsEmptyAndTheReadIsLogged)
{
    // The literal is two characters, a backslash and an n, not a line break. Reading turns this
    // text into an empty string, not into null.
    detail->setNotes(String::create(mm(), "\\n"));
    // Empties the captured log, so the search after the read can only find what came later.
    logs.take();
    Object* read = readBinary(writeBinary(detail));
    auto* back = PresetDetail::cast(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(chars(back->getNotes()), "");
    EXPECT_NE(logs.take().find("PresetDetail.initFromStream, name: Preset-1"), std::string::npos);
    read->release();

    // A record without a name must still write and read; its log line then says NULL.
    detail->setName(nullptr);
    read = readBinary(writeBinary(detail));
    EXPECT_NE(logs.take().find("PresetDetail.initFromStream, name: NULL"), std::string::npos);
    read->release();
}

// --- SceneInfo ---

TEST_F(GroupPresetTest, SceneInfoRoundTripsAndClonesWithoutItsObject)
{
    SceneInfo* scene = keep(ostrel_base::create<SceneInfo>(mm()));
    EXPECT_EQ(scene->getName(), nullptr);
    EXPECT_EQ(scene->getValue1(), 0u);
    EXPECT_EQ(scene->getObject(), nullptr);
    scene->setName("intro");
    scene->setValue1(7);
    // All 32 bits set shows that the value survives the text form too without turning negative or
    // being cut.
    scene->setValue2(0xFFFFFFFFu);
    scene->setObject(Color::create(mm(), 1.0f, 0.0f, 0.0f, 1.0f));

    const ostrel_test::Bytes bytes = writeBinary(scene);
    ostrel_test::expectRootRecord(scene, bytes, SceneInfo::kTypeCode, {SceneInfo::kSegmentSize});
    Object* binary = readBinary(bytes);
    Object* text = readTextFile(writeTextFile(scene), SceneInfo::kTypeCode);
    for (Object* obj : {binary, text}) {
        auto* back = SceneInfo::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(chars(back->getName()), "intro");
        EXPECT_EQ(back->getValue1(), 7u);
        EXPECT_EQ(back->getValue2(), 0xFFFFFFFFu);
        ASSERT_NE(dynamic_cast<Color*>(back->getObject()), nullptr);
    }
    binary->release();
    text->release();

    // The clone gets its own name string but no object, while the stream keeps the object.
    Object* obj = scene->clone();
    auto* copy = SceneInfo::cast(obj);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getName(), scene->getName());
    EXPECT_EQ(chars(copy->getName()), "intro");
    EXPECT_EQ(copy->getValue2(), 0xFFFFFFFFu);
    EXPECT_EQ(copy->getObject(), nullptr);

    ostrel_test::TempDir dir;
    const std::string path = dir.file("print.txt");
    FILE* sink = std::fopen(path.c_str(), "w+");
    ASSERT_NE(sink, nullptr);
    setLogSink(sink);
    scene->print();
    // The sink is taken away before the file is closed, so later log output cannot go to a closed
    // FILE.
    setLogSink(nullptr);
    std::fclose(sink);
    // The whole file is compared, so a prefix, a field value or a second line in the output would
    // fail the test.
    EXPECT_EQ(ostrel_test::readFile(path), "SceneInfo[]\n");
}

} // namespace
