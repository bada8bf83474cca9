// Editing a drum sequence: group edits of selected steps, "Track Clear" and "Clear Seq", the
// sequence size, the step copies ("Double Seq", shifts) carrying all sixteen tracks; the track
// names and count as properties and interface messages, names taken with loaded settings;
// and the stream record in both forms: names kept, older files' eight names completed, a later
// writer's longer segment skipped, damaged lists and values made fit.

#include "module/sequencer/DrumSeqFixture.h"

#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "support/StreamRoundTrip.h"

#include <string>

namespace ostrel_drum_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::String;

std::string drumSeqName(DrumSeq* d, uint32_t t)
{
    String* s = d->getTrackName(t);
    return s && s->getChars() ? s->getChars() : "<none>";
}

// Adds a known pattern and a round trip through either stream form to the drum fixture. The
// pattern's values are multiples of 1/64, which a float holds exactly, so tests may compare them
// with EXPECT_EQ. None is 0, so a cleared step shows, and the largest, 16/32 + 15/64 = 0.734375,
// stays below 1.
class DrumEditTest : public DrumSeqTest {
protected:
    // A pattern on all sixteen tracks: track t has value (t + 1) / 32 + s / 64 on step s.
    static float pattern(uint32_t t, uint32_t s) { return float(t + 1) / 32.0f + float(s) / 64.0f; }
    // Writes the first sixteen steps of all tracks, so a test can call it again to undo an edit.
    // Values differ along a track but can repeat across tracks: track 0 step 2 and track 1 step 0
    // both hold 4/64. Call it with no step selected, since a hit on a selected step moves the
    // other selected ones.
    void fillPattern(DrumSeq* d)
    {
        for (uint32_t t = 0; t < 16; ++t)
            for (uint32_t s = 0; s < 16; ++s)
                hit(d, t, s, pattern(t, s));
    }

    // Writes the module in the given form and reads a new one from the result. The cast gives null
    // both when nothing came back and when the root is of another class, so callers assert on the
    // result before they use it.
    DrumSeq* readBack(DrumSeq* d, ostrel_test::StreamForm form)
    {
        Object* o = nullptr;
        if (form == ostrel_test::StreamForm::kBinary) {
            o = ostrel_test::readBinaryRoot(mm, ostrel_test::writeBinary(mm, d, nullptr, 1 << 22));
        } else {
            const std::string text = ostrel_test::writeTextFile(mm, dir.file("drum" + std::to_string(++files)), d);
            o = ostrel_test::readTextRoot(ostrel_test::textReader(mm, text), D::kTypeCode);
        }
        auto* back = dynamic_cast<DrumSeq*>(o);
        if (back)
            back->fileWasLoaded(mm);
        return back;
    }

    ostrel_test::TempDir dir;
    int files = 0;
};

// --- editing ---

TEST_F(DrumEditTest, EditingOneSelectedStepMovesTheOthersOfItsTrackWithinZeroToOne)
{
    DrumSeq* d = makeDrum();
    // Track 2 is a playing track and track 12 lies beyond the playing eight; the group edit has to
    // treat both alike. The values go in before any step is selected, so each hit changes its own
    // step alone.
    for (uint32_t t : {2u, 12u}) {
        hit(d, t, 1, 0.9f);
        hit(d, t, 5, 0.5f);
        hit(d, t, 9, 0.2f);
        hit(d, t, 10, 0.7f);
    }
    for (uint32_t s : {1u, 5u, 9u})
        d->setIndexedIntParam(D::kStepSelect, s, 1);
    for (uint32_t t : {2u, 12u}) {
        // The edited step goes from 0.9 to 1.0, and the other selected steps move by the same
        // difference of 0.1: 0.5 becomes 0.6 and 0.2 becomes 0.3.
        hit(d, t, 1, 1.0f);
        EXPECT_FLOAT_EQ(0.6f, value(d, t, 5)) << t;
        EXPECT_FLOAT_EQ(0.3f, value(d, t, 9)) << t;
        EXPECT_FLOAT_EQ(0.7f, value(d, t, 10)) << t << ": not selected";
        // Now the difference is -0.5: step 5 goes from 0.6 to 0.1, while step 9 would reach 0.3 -
        // 0.5 = -0.2 and stops at 0.
        hit(d, t, 1, 0.5f);
        EXPECT_FLOAT_EQ(0.1f, value(d, t, 5)) << t;
        EXPECT_EQ(0.0f, value(d, t, 9)) << t << ": kept at 0";
    }
    EXPECT_EQ(0.0f, value(d, 3, 5)) << "other tracks stay";
}

TEST_F(DrumEditTest, TrackClearClearSeqAndTheSequenceSize)
{
    DrumSeq* d = makeDrum();
    fillPattern(d);
    d->setIndexedIntParam(D::kTrackClear, 11, 1);
    d->setIndexedIntParam(D::kTrackClear, 3, 1);
    for (uint32_t t = 0; t < 16; ++t)
        for (uint32_t s = 0; s < 16; ++s)
            EXPECT_EQ(t == 3 || t == 11 ? 0.0f : pattern(t, s), value(d, t, s)) << t << " " << s;

    fillPattern(d);
    d->setIntParam(D::kClearSeq, 1);
    for (uint32_t t = 0; t < 16; ++t)
        EXPECT_EQ(t < 8 ? 0.0f : pattern(t, 7), value(d, t, 7)) << t << ": the playing tracks only";
    d->setIntParam(D::kClearSeq, 0);

    fillPattern(d);
    d->setIntParam(D::kSeqSize, 32);
    // Changing the size leaves the module with a meta of its own, because array sizes are kept
    // there and the base meta must still say 16. The pointer is used again further down: after the
    // return to 16 steps the same object has to report 16.
    ostrel_model::ModuleMeta* own = d->getModuleMeta();
    EXPECT_NE(d->getBaseModuleMeta(), own);
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_EQ(32u, own->getParamMetaById(D::trackParamId(t))->getArraySize()) << t;
        EXPECT_EQ(16u, d->getBaseModuleMeta()->getParamMetaById(D::trackParamId(t))->getArraySize());
        EXPECT_EQ(pattern(t, 15), value(d, t, 15));
        for (uint32_t s = 16; s < 32; ++s)
            EXPECT_EQ(0.0f, value(d, t, s)) << t << " " << s;
    }
    hit(d, 4, 30, 0.8f);
    d->setIntParam(D::kSeqSize, 16);
    EXPECT_EQ(16u, own->getParamMetaById(D::trackParamId(15))->getArraySize());
    d->setIntParam(D::kSeqSize, 32);
    EXPECT_EQ(0.0f, value(d, 4, 30)) << "a step grown again starts empty";
}

TEST_F(DrumEditTest, DoubleSeqAndShiftsCarryEverySixteenTracks)
{
    DrumSeq* d = makeDrum();
    fillPattern(d);
    d->setIntParam(D::kEndStep, 3);
    // The range 0 to 3 is four steps long, so its copy lands on steps 4 to 7 and the end step
    // moves to 3 + 4 = 7. The shifts below rely on this longer range.
    d->setIntParam(D::kDoubleSeq, 1);
    EXPECT_EQ(7, d->getIntParam(D::kEndStep));
    for (uint32_t t = 0; t < 16; ++t)
        for (uint32_t s = 4; s < 8; ++s)
            EXPECT_EQ(pattern(t, s - 4), value(d, t, s)) << t << " " << s;

    // Shift left over 0..7: step s takes s + 1, step 7 the old step 0.
    fillPattern(d);
    d->startShiftLeft();
    // The shift is finished by running cycles, not by the call that starts it. The loop gives up
    // after ten, so a shift that never ends fails the check below instead of hanging the test.
    for (int i = 0; i < 10 && d->getShiftOp()[0] != D::kShiftNone; ++i)
        cycle();
    ASSERT_EQ(D::kShiftNone, d->getShiftOp()[0]);
    for (uint32_t t = 0; t < 16; ++t) {
        for (uint32_t s = 0; s < 7; ++s)
            EXPECT_EQ(pattern(t, s + 1), value(d, t, s)) << t << " " << s;
        EXPECT_EQ(pattern(t, 0), value(d, t, 7)) << t;
        EXPECT_EQ(pattern(t, 8), value(d, t, 8)) << t;
    }
    fillPattern(d);
    d->startShiftRight();
    for (int i = 0; i < 10 && d->getShiftOp()[0] != D::kShiftNone; ++i)
        cycle();
    // To the right, step s takes the value of s - 1 and step 0 takes the old step 7. Step 3 stands
    // for the inner steps.
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_EQ(pattern(t, 7), value(d, t, 0)) << t;
        EXPECT_EQ(pattern(t, 2), value(d, t, 3)) << t;
    }
}

// --- names and count ---

TEST_F(DrumEditTest, TrackNamesAndCountAreProperties)
{
    DrumSeq* d = makeDrum();
    auto name = [&](int32_t t) { return d->getIndexedProperty(D::kPropTrackName, -1, Integer::create(mm, t)); };
    auto* count = dynamic_cast<Integer*>(d->getProperty(D::kPropTrackCount, nullptr));
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(8, count->getValue());
    EXPECT_EQ(nullptr, name(0)) << "no names at first";

    // Three ways to name a track: by the Integer argument with an index of -1, by the index
    // without an argument, and through the call that takes no index.
    d->setIndexedProperty(D::kPropTrackName, -1, String::create(mm, "Kick"), Integer::create(mm, 0));
    d->setIndexedProperty(D::kPropTrackName, 15, String::create(mm, "Cowbell"), nullptr);
    d->setProperty(D::kPropTrackName, String::create(mm, "Snare"), Integer::create(mm, 1));
    // Outside the sixteen tracks: refused, the list never grows.
    for (int32_t t : {16, -1, 1000000})
        d->setIndexedProperty(D::kPropTrackName, -1, String::create(mm, "Far"), Integer::create(mm, t));
    EXPECT_EQ(16u, d->getTrackNames()->size());
    EXPECT_EQ(nullptr, name(16));
    EXPECT_EQ(nullptr, name(-3));
    auto* kick = dynamic_cast<String*>(name(0));
    ASSERT_NE(nullptr, kick);
    EXPECT_STREQ("Kick", kick->getChars());
    EXPECT_NE(d->getTrackName(0), kick) << "a copy";
    EXPECT_EQ("Snare", drumSeqName(d, 1));
    EXPECT_EQ("Cowbell", drumSeqName(d, 15));
    // Anything but a name empties the entry.
    d->setIndexedProperty(D::kPropTrackName, 1, Integer::create(mm, 7), nullptr);
    EXPECT_EQ("<none>", drumSeqName(d, 1));

    // The interface's messages: the framework's, the count, then each named track.
    ArrayList* list = ArrayList::create(mm, 8);
    const ostrel_base::EntityId ui{9, 0, 1, 1};
    d->olh_addAllPropertiesForUi(engine, ui, list);
    // Collects the names in the order their messages arrive. The comparison at the end therefore
    // also checks that tracks come in rising order and that track 1, emptied above, sends no
    // message.
    std::vector<std::pair<int32_t, std::string>> named;
    bool sawCount = false;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(list->get(i));
        ASSERT_NE(nullptr, m);
        if (m->getPropertyId() == D::kPropTrackCount) {
            sawCount = true;
            EXPECT_EQ(8, dynamic_cast<Integer*>(m->getValueObject())->getValue());
        }
        if (m->getPropertyId() == D::kPropTrackName) {
            EXPECT_TRUE(sawCount) << "after the count";
            EXPECT_EQ(m->getIndex(), dynamic_cast<Integer*>(m->getArgObject())->getValue());
            named.push_back({m->getIndex(), dynamic_cast<String*>(m->getValueObject())->getChars()});
        }
    }
    EXPECT_TRUE(sawCount);
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{0, "Kick"}, {15, "Cowbell"}}), named);

    // An import of a list without notes empties the playing tracks and keeps the names.
    hit(d, 0, 3, 0.6f);
    d->setProperty(D::kPropImportMidiEvents, ArrayList::create(mm, 1), nullptr);
    EXPECT_EQ(0.0f, value(d, 0, 3));
    EXPECT_STREQ(d->getTrackName(0)->getChars(), "Kick");
}

TEST_F(DrumEditTest, LoadedSettingsBringTheNamesOfThePlayingTracks)
{
    DrumSeq* d = makeDrum(0.5f, "Into");
    DrumSeq* from = makeDrum(0.5f, "From");
    // Tracks 0 and 7 are the ends of the playing range and track 8 is the first beyond it, so
    // these three names show exactly where the copying stops.
    for (uint32_t t : {0u, 7u, 8u})
        from->setIndexedProperty(D::kPropTrackName, int32_t(t), String::create(mm, ("N" + std::to_string(t)).c_str()),
                                 nullptr);
    d->setIndexedProperty(D::kPropTrackName, 3, String::create(mm, "Mine"), nullptr);
    d->setIndexedProperty(D::kPropTrackName, 8, String::create(mm, "Mine too"), nullptr);
    d->loadPropertiesFromModule(from);
    EXPECT_EQ("N0", drumSeqName(d, 0));
    EXPECT_EQ("N7", drumSeqName(d, 7));
    EXPECT_EQ("Mine", drumSeqName(d, 3)) << "a track without a name there keeps its own";
    EXPECT_EQ("Mine too", drumSeqName(d, 8)) << "tracks beyond the playing eight are not taken";
    EXPECT_NE(from->getTrackName(0), d->getTrackName(0));

    // A clone copies the names.
    auto* copy = dynamic_cast<DrumSeq*>(d->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("Mine too", drumSeqName(copy, 8));
    EXPECT_NE(d->getTrackName(8), copy->getTrackName(8));
    copy->setIndexedProperty(D::kPropTrackName, 0, String::create(mm, "Changed"), nullptr);
    EXPECT_EQ("N0", drumSeqName(d, 0));
}

// --- the stream record ---

TEST_F(DrumEditTest, BothStreamFormsKeepTracksNamesAndSizes)
{
    for (ostrel_test::StreamForm form : {ostrel_test::StreamForm::kBinary, ostrel_test::StreamForm::kText}) {
        DrumSeq* d = makeDrum(0.5f, ostrel_test::formName(form));
        d->setIntParam(D::kSeqSize, 32);
        fillPattern(d);
        hit(d, 13, 31, 0.25f);
        setTrack(d, 2, 42, 10);
        d->setIndexedIntParam(D::kTrackMute, 5, 1);
        d->setIndexedProperty(D::kPropTrackName, 0, String::create(mm, "Kick"), nullptr);
        d->setIndexedProperty(D::kPropTrackName, 12, String::create(mm, "Tom \"low\""), nullptr);
        // The qualified name rules out virtual dispatch, so this is the size of the note
        // sequencer's part alone. The drum sequencer's own segment comes on top of it.
        EXPECT_EQ(d->streamSize(), d->localStreamSize() + static_cast<ostrel_module::NoteSequencer*>(d)->NoteSequencer::streamSize());
        EXPECT_EQ(12u, d->localStreamSize());

        DrumSeq* back = readBack(d, form);
        ASSERT_NE(nullptr, back) << formName(form);
        // The text form keeps three decimals.
        const float tolerance = form == ostrel_test::StreamForm::kText ? 6e-4f : 0.0f;
        EXPECT_EQ(32, back->getIntParam(D::kSeqSize));
        for (uint32_t t = 0; t < 16; ++t) {
            EXPECT_EQ(32u, back->getModuleMeta()->getParamMetaById(D::trackParamId(t))->getArraySize()) << t;
            // Rounding to three decimals is off by at most 0.0005, and 0.0006 leaves a little room
            // for float error: 0.03125, for instance, can come back as 0.031. The binary form has
            // a tolerance of 0 and must match exactly.
            for (uint32_t s = 0; s < 16; ++s)
                EXPECT_NEAR(pattern(t, s), value(back, t, s), tolerance) << formName(form) << " " << t << " " << s;
        }
        EXPECT_EQ(0.25f, value(back, 13, 31));
        EXPECT_EQ(42, back->getTrackNote(2));
        EXPECT_EQ(9u, back->trackChannel(2));
        EXPECT_TRUE(back->trackMuted(5));
        EXPECT_EQ("Kick", drumSeqName(back, 0));
        EXPECT_EQ("Tom \"low\"", drumSeqName(back, 12));
        EXPECT_EQ("<none>", drumSeqName(back, 1));
        EXPECT_EQ(16u, back->getTrackNames()->size());
        EXPECT_NE(d->getTrackNames(), back->getTrackNames());
        // Its own state starts afresh.
        EXPECT_EQ(16u, back->getSoundingNotes()->size());
        EXPECT_EQ(nullptr, back->getSoundingNotes()->get(0));
        EXPECT_EQ(0.0f, back->getPrevGate());
        EXPECT_EQ(8u, back->getTrackCount());
        // And writes the same record again.
        if (form == ostrel_test::StreamForm::kBinary) {
            EXPECT_EQ(ostrel_test::writeBinary(mm, d, nullptr, 1 << 22).size(),
                      ostrel_test::writeBinary(mm, back, nullptr, 1 << 22).size());
        }
    }
}

TEST_F(DrumEditTest, OlderShorterLongerAndDamagedRecordsReadBackFit)
{
    DrumSeq* d = makeDrum();
    fillPattern(d);
    for (uint32_t t = 0; t < 16; ++t)
        d->setIndexedProperty(D::kPropTrackName, int32_t(t), String::create(mm, ("Own " + std::to_string(t)).c_str()),
                              nullptr);
    // This is the module's live list, not a copy: whatever the test does to it from here on goes
    // into the next record written.
    ArrayList* names = d->getTrackNames();

    // An older writer kept eight names.
    while (names->size() > 8)
        names->removeAt(names->size() - 1);
    for (ostrel_test::StreamForm form : {ostrel_test::StreamForm::kBinary, ostrel_test::StreamForm::kText}) {
        DrumSeq* back = readBack(d, form);
        ASSERT_NE(nullptr, back);
        // Entries missing from the list are filled with names counted from 1, so index 8 reads
        // "Track 9" and index 15 reads "Track 16".
        for (uint32_t t = 0; t < 16; ++t)
            EXPECT_EQ(t < 8 ? "Own " + std::to_string(t) : "Track " + std::to_string(t + 1), drumSeqName(back, t))
                << formName(form) << " " << t;
    }

    // A damaged list: more names than tracks, an entry that is no name.
    while (names->size() < 16)
        names->add(String::create(mm, "Again"));
    // With the four extras the list has twenty entries, and a number stands where name 4 should
    // be. Reading has to cut it to sixteen, leave entry 4 empty and still keep the last name that
    // fits, at index 15.
    names->set(4, Integer::create(mm, 4));
    for (int i = 0; i < 4; ++i)
        names->add(String::create(mm, "Extra"));
    DrumSeq* back = readBack(d, ostrel_test::StreamForm::kBinary);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(16u, back->getTrackNames()->size());
    EXPECT_EQ("<none>", drumSeqName(back, 4));
    EXPECT_EQ("Again", drumSeqName(back, 15));
    EXPECT_EQ(nullptr, back->getIndexedProperty(D::kPropTrackName, 17, nullptr));

    // Bytes: the own segment is the record's last 12 (header and the list's reference).
    while (names->size() > 16)
        names->removeAt(names->size() - 1);
    names->set(4, String::create(mm, "Four"));
    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm, d, nullptr, 1 << 22);
    const uint32_t size = d->streamSize();
    // The segment's length is its second word, 8 bytes before the end. It counts the 8-byte header
    // and the 4-byte reference together.
    EXPECT_EQ(12u, ostrel_test::loadU32(bytes, bytes.size() - 8));
    // A later writer's longer segment: 8 more bytes the reader does not know.
    ostrel_test::Bytes later = bytes;
    // The length goes from 12 to 20 before the bytes are added: the offset counts from the end, so
    // after the loop it would point at another place.
    ostrel_test::storeU32(later, later.size() - 8, 20);
    for (int i = 0; i < 8; ++i)
        later.push_back(0xA5);
    // The length of the whole record, in the second word from its start, must grow by the same 8.
    // The offset uses the size of the unchanged bytes to find that start.
    ostrel_test::storeU32(later, bytes.size() - size + 4, size + 8);
    // A writer without the list: the segment's header alone.
    const ostrel_test::Bytes without = ostrel_test::cutLastRecord(bytes, size, 12, 4);
    for (const auto& [what, form] : {std::pair<const char*, const ostrel_test::Bytes*>{"later", &later},
                                     std::pair<const char*, const ostrel_test::Bytes*>{"without", &without}}) {
        auto* r = dynamic_cast<DrumSeq*>(ostrel_test::readBinaryRoot(mm, *form));
        ASSERT_NE(nullptr, r) << what;
        r->fileWasLoaded(mm);
        EXPECT_EQ(pattern(9, 3), value(r, 9, 3)) << what;
        EXPECT_EQ(16u, r->getTrackNames()->size()) << what;
        // A record without a list gives empty names, not numbered ones such as "Track 5"; those
        // are filled in only where a list is present but too short.
        EXPECT_EQ(std::string(form == &later ? "Four" : "<none>"), drumSeqName(r, 4)) << what;
        if (form == &later) {
            // Written again in the known form (the entity's id aside, which the reader gives).
            const ostrel_test::Bytes again = ostrel_test::writeBinary(mm, r, nullptr, 1 << 22);
            ASSERT_EQ(bytes.size(), again.size());
            EXPECT_EQ(ostrel_test::Bytes(bytes.end() - 12, bytes.end()), ostrel_test::Bytes(again.end() - 12, again.end()));
        }
    }
}

TEST_F(DrumEditTest, DamagedTrackValuesPlayWithinTheMidiRanges)
{
    // The fixture is already set up when a test body starts, so it is taken down and set up again
    // for the new buffer size to take effect. The module has to be made after that.
    bufferFrames = 256;
    TearDown();
    SetUp();
    DrumSeq* d = makeDrum(0.5f);
    // A file with values no control gives: key and octave past note 127, channel 40, a
    // velocity of 7 and one below 0.
    d->setIndexedIntParam(D::kKey, 0, 500);
    d->setIndexedIntParam(D::kOctave, 0, 3);
    // Channels are stored counting from 1 and read counting from 0. The 40 is held at the top and
    // reads as 15, the -5 at the bottom and reads as 0.
    d->setIndexedIntParam(D::kMidiTrackCh, 0, 40);
    setTrack(d, 1, 38, 1);
    d->setIndexedIntParam(D::kMidiTrackCh, 1, -5);
    hit(d, 0, 0, 7.0f);
    hit(d, 1, 0, 0.5f);
    hit(d, 1, 1, -2.0f);
    DrumSeq* back = readBack(d, ostrel_test::StreamForm::kBinary);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(500, back->getIndexedIntParam(D::kKey, 0)) << "read as stored";
    EXPECT_EQ(127, back->getTrackNote(0));
    EXPECT_EQ(15u, back->trackChannel(0));
    EXPECT_EQ(0u, back->trackChannel(1));

    start();
    runTo(3 * kDrumStepFrames + 4000);
    const auto ons = ofType(d, MidiEvent::kNoteOn);
    // In these tuples, field 2 is the channel, 3 the note and 4 the velocity. Step 0 gives one
    // note-on each for tracks 0 and 1, and the velocity of 7 sounds as 1. The -2 on step 1 gives
    // none.
    ASSERT_EQ(2u, ons.size()) << "a velocity below 0 is no hit";
    EXPECT_EQ(127.0f, std::get<3>(ons[0]));
    EXPECT_EQ(15u, std::get<2>(ons[0]));
    EXPECT_EQ(1.0f, std::get<4>(ons[0]));
    EXPECT_EQ(38.0f, std::get<3>(ons[1]));
    EXPECT_EQ(0u, std::get<2>(ons[1]));
}

} // namespace
} // namespace ostrel_drum_test
