// The looper pedal board's set-up: its default controls for MIDI and OSC, the labels, what
// each kind of pedal message is worth to a key (program and note toggles shared by number),
// the stream form (a short segment and a damaged key list read back bounded), its class row
// and its place in the add menu behind the user default.

#include "RemoteFixture.h"

#include "base/ArrayList.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/ControllerSetupType.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/EventMeta.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ostrel_remote_test {

using namespace ostrel_model;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

using BF = BrevaneFootCtlrSpec;

// Every message the helpers build is on channel 0. The controls are learnt on channel -1, and the
// tests rely on the match going by kind and number alone.
class BfSpecTest : public RemoteTest {
protected:
    // The arguments after mm() are control count, knobs flag, buttons flag and form. This is a
    // board with both flags at 1, which is also what a record without those words reads back as.
    BF* midiSpec() { return BF::create(mm(), 8, 1, 1, BF::kMidiForm); }
    MidiEvent* pc(uint32_t n) { return MidiEvent::createProgramChange(mm(), 0, n); }
    MidiEvent* noteOn(uint32_t n) { return MidiEvent::createNoteOn(mm(), 0, n, 100.0f * MidiEvent::kDataScale); }
    MidiEvent* noteOff(uint32_t n) { return MidiEvent::createNoteOff(mm(), 0, n, 0.0f); }
};

// Writes the own segment of an older or damaged record: `words` of the four, and in place of
// the key list one of `keys` slots, each a learnt controller.
class BfWrittenAs : public BrevaneFootCtlrSpec {
public:
    // Set before writing. It drives both the length in the segment header and how many values
    // follow, so the two always agree: 2 writes the two flags and stops.
    uint32_t words = 4;
    // 0 leaves `list` null, and the spec's own controls are written instead.
    uint32_t keys = 0;
    // The list has to be built here, before writeToStream runs, because that method only writes a
    // reference to it. Built any later, the list object itself would not be among the written
    // objects.
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override
    {
        if (keys) {
            list = ostrel_base::ArrayList::create(MM(), keys);
            // The modulo keeps controller numbers within 0 to 127, so a long list repeats them:
            // slot 128 holds controller 0 again and slot 299 holds controller 43. Up to slot 127
            // the controller number equals the key.
            for (uint32_t k = 0; k < keys; ++k)
                list->add(MidiEventMeta::createControlChange(MM(), int32_t(k % 128), -1));
        }
        BrevaneFootCtlrSpec::writeReferencedObjects(out);
        if (list)
            out->writeObject(list);
    }
    // Writes two segments by hand, first the fields of the general spec and then the board's own
    // four words. The order of the writes is the record's layout, so it must stay in step with
    // what the reader expects.
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        // Nine fields of four bytes follow, references and numbers alike, which makes the 36.
        out->writeSegmentHeader(this, 8 + 36);
        out->writeObjectRef(getName());
        out->writeObjectRef(getUuid());
        out->writeUInt(getSetupType());
        out->writeUInt(getReserved());
        out->writeObjectRef(nullptr);
        out->writeObjectRef(nullptr);
        out->writeObjectRef(nullptr);
        // The oversized list takes the place of the real one in the same field; the rest of the
        // segment stays well formed.
        out->writeObjectRef(list ? list : getEventMetas());
        out->writeUInt(getOscPortNum());
        out->writeSegmentHeader(this, 8 + 4 * words);
        // Knobs flag, buttons flag, count and form. Both flags and the form differ from what the
        // reader falls back on (1, 1 and the MIDI form), so a test can tell a word that was read
        // from one that was defaulted. The 3 is a count the reader must not pass on.
        const uint32_t values[4] = {0, 0, 3, BF::kOscForm};
        for (uint32_t i = 0; i < words; ++i)
            out->writeUInt(values[i]);
    }

private:
    // Null until writeReferencedObjects has run with `keys` above 0.
    ostrel_base::ArrayList* list = nullptr;
};

} // namespace

TEST_F(BfSpecTest, NewSpecsDescribeTheBoardsKeys)
{
    const std::vector<uint32_t> keys(std::begin(BF::kKeys), std::end(BF::kKeys));
    BF* midi = midiSpec();
    // Asks for 3 controls and clears both flags: the count is overridden, while the knobs flag is
    // kept as given.
    BF* osc = BF::create(mm(), 3, 0, 0, BF::kOscForm);
    EXPECT_EQ(8u, osc->getControlCount()) << "the board always counts eight";
    EXPECT_EQ(0u, osc->getKnobsFlag());
    ostrel_base::ParamValueArray* midiKeys = midi->getEventKeys();
    ASSERT_EQ(keys.size(), midiKeys->getCount());
    ASSERT_EQ(keys.size(), osc->getEventKeys()->getCount());
    struct Row {
        uint32_t key;
        const char* text;
        const char* address;
    };
    // Labels and addresses are spelt out because neither can be derived from the other: key 22
    // reads "Filter Cutoff" but sends "/1/Cutoff", and only the two "next" addresses start in
    // lower case.
    const Row rows[] = {
        {2, "Next Module", "/1/nextModule"}, {4, "Next Buffer", "/1/nextBuffer"}, {10, "Record", "/1/Record"},
        {11, "Overdub", "/1/Overdub"},       {12, "Multiply", "/1/Multiply"},     {13, "Replace", "/1/Replace"},
        {14, "Undo", "/1/Undo"},             {15, "Redo", "/1/Redo"},             {16, "Clear Buffer", "/1/ClearBuffer"},
        {17, "Halfspeed", "/1/Halfspeed"},   {18, "Reverse", "/1/Reverse"},       {20, "Feedback Lvl", "/1/FeedbackLvl"},
        {21, "Input Lvl", "/1/InputLvl"},    {22, "Filter Cutoff", "/1/Cutoff"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_STREQ(r.text, midi->descriptionForKey(r.key)->getChars());
        ASSERT_NE(nullptr, midi->getEventMeta(r.key));
        // A new MIDI board already has a control at each of its keys, but one of no event kind
        // until a learnt control replaces it. The OSC board needs no learning, since its addresses
        // are there from the start.
        EXPECT_EQ(EventMeta::kUnassigned, midi->getEventMeta(r.key)->getEventType());
        auto* meta = OscEventMeta::cast(osc->getEventMeta(r.key));
        ASSERT_NE(nullptr, meta);
        EXPECT_STREQ(r.address, meta->getAddress()->getChars());
    }
    // Keys before, between and just after the board's own, and the last slot, 255. An unknown key
    // gets a placeholder text, not null, so callers can use the result directly.
    for (uint32_t key : {0u, 1u, 3u, 5u, 9u, 19u, 23u, 255u})
        EXPECT_STREQ("????", midi->descriptionForKey(key)->getChars()) << key;
    EXPECT_EQ(0u, BF::create(mm(), 8, 1, 1, 4001)->getEventKeys()->getCount()) << "other kinds get no controls";
    EXPECT_EQ(0u, midi->needsMidiOutput());
    EXPECT_EQ(1u, midi->usesMidiChannel());
    // An unlearnt control answers no pedal message.
    EXPECT_EQ(nullptr, midi->findEventMeta(pc(5), nullptr));
}

// One spec serves the whole table and its toggle states carry over from case to case. Moving,
// adding or removing a toggling row changes what the rows after it must expect.
TEST_F(BfSpecTest, WhatEachPedalMessageIsWorth)
{
    BF* spec = midiSpec();
    // Record and Overdub learn the same program. valueForEvent is told the key, so both can be
    // asked about the same message, although a search by event would stop at the lower key.
    spec->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(mm(), 5, -1));
    spec->setEventMeta(BF::kOverdub, MidiEventMeta::createProgramChange(mm(), 5, -1));
    spec->setEventMeta(BF::kUndo, MidiEventMeta::createProgramChange(mm(), 6, -1));
    spec->setEventMeta(BF::kFeedbackLvl, MidiEventMeta::createNoteOn(mm(), 60, -1));
    spec->setEventMeta(BF::kRedo, MidiEventMeta::createNoteOn(mm(), 61, -1));
    spec->setEventMeta(BF::kInputLvl, MidiEventMeta::createControlChange(mm(), 7, -1));
    struct Case {
        const char* what;
        ostrel_base::Event* event;
        uint32_t key;
        float value;
    };
    // Program 5 starts at 0 and runs 1, 0, 1, 0 over its four rows, whichever key is asked. For
    // note 60 the state goes to 1, the note-off gives 0 without touching it, and the next note-on
    // flips 1 to 0; had the note-off cleared the state, that row would give 1. The OSC row shows
    // that the value comes from the event: the key holds a MIDI controller, yet 0.25 is returned.
    const Case cases[] = {
        {"program 5 on Record: toggled on", pc(5), BF::kRecord, 1.0f},
        {"again: off", pc(5), BF::kRecord, 0.0f},
        {"the other key on program 5 shares the state", pc(5), BF::kOverdub, 1.0f},
        {"and Record goes on from there", pc(5), BF::kRecord, 0.0f},
        {"Undo is a trigger: always 1", pc(6), BF::kUndo, 1.0f},
        {"... every time", pc(6), BF::kUndo, 1.0f},
        {"note-on toggles", noteOn(60), BF::kFeedbackLvl, 1.0f},
        {"note-off is 0", noteOff(60), BF::kFeedbackLvl, 0.0f},
        {"note-on toggles back", noteOn(60), BF::kFeedbackLvl, 0.0f},
        {"a note-on on a trigger key is 1", noteOn(61), BF::kRedo, 1.0f},
        {"... and again", noteOn(61), BF::kRedo, 1.0f},
        {"a controller gives its value", MidiEvent::createControlChange(mm(), 0, 7, 0.5f), BF::kInputLvl, 0.5f},
        {"an OSC float as it came", OscEvent::create(mm(), "/1/InputLvl", 0.25f), BF::kInputLvl, 0.25f},
        {"no control at the key", pc(5), 3, 0.0f},
        {"pitch bend is worth nothing", MidiEvent::create(mm(), MidiEvent::kPitchWheel, 0, 0.0f, 0.7f), BF::kInputLvl,
         0.0f},
    };
    for (const Case& c : cases) {
        uint32_t kind = 99;
        EXPECT_FLOAT_EQ(c.value, spec->valueForEvent(c.event, c.key, &kind)) << c.what;
    }
    // The third argument receives the control kind of the control at the key. It may be null, as
    // the next test passes it.
    uint32_t kind = 0;
    spec->valueForEvent(pc(6), BF::kUndo, &kind);
    EXPECT_EQ(spec->getEventMeta(BF::kUndo)->getControlKind(), kind);
}

// The events are built with the general create call, which takes the number as a float. The pc and
// noteOn helpers take an unsigned number and could not carry -1 or NaN.
TEST_F(BfSpecTest, ProgramAndNoteNumbersOutsideTheTablesFlipNothing)
{
    BF* spec = midiSpec();
    spec->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(mm(), 0, -1));
    // -1 and 128 are the nearest numbers outside 0 to 127. NaN needs its own case because every
    // ordered comparison with it is false, so a test for "below 0 or above 127" would let it
    // through to the table.
    for (float n : {-1.0f, 128.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        MidiEvent* e = MidiEvent::create(mm(), MidiEvent::kProgramChange, 0, n, 0.0f);
        EXPECT_EQ(0.0f, spec->valueForEvent(e, BF::kRecord, nullptr)) << n;
        MidiEvent* note = MidiEvent::create(mm(), MidiEvent::kNoteOn, 0, n, 0.5f);
        EXPECT_EQ(0.0f, spec->valueForEvent(note, BF::kRecord, nullptr)) << n;
    }
    // Record is learnt on program 0 for this check. A first flip from 0 gives 1; if one bad number
    // had been folded onto index 0 before, this call would give 0.
    EXPECT_EQ(1.0f, spec->valueForEvent(pc(0), BF::kRecord, nullptr)) << "program 0's state was never touched";
}

TEST_F(BfSpecTest, StreamFormAndCopies)
{
    // The two flags differ, so words swapped between writing and reading would show.
    BF* spec = BF::create(mm(), 8, 0, 1, BF::kOscForm);
    spec->setName(str("Pedals"));
    spec->setSetupType(8);
    spec->setMidiChannel(0, 4);
    uint32_t status = 0;
    const std::string path = writeText(spec, &status);
    ASSERT_EQ(0u, status);
    auto* back = BF::cast(readText(path, BF::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0u, back->getKnobsFlag());
    EXPECT_EQ(1u, back->getButtonsFlag());
    EXPECT_EQ(8u, back->getControlCount());
    EXPECT_EQ(BF::kOscForm, back->getEventKind());
    EXPECT_EQ(4u, back->getMidiChannel(0));
    EXPECT_EQ(14u, back->getEventKeys()->getCount());
    EXPECT_STREQ("/1/Cutoff", OscEventMeta::cast(back->getEventMeta(BF::kFilterCutoff))->getAddress()->getChars());
    EXPECT_EQ(spec->streamSize(), back->streamSize());

    BF* copy = spec->clone();
    EXPECT_EQ(BF::kOscForm, copy->getEventKind());
    EXPECT_EQ(0u, copy->getKnobsFlag());
    EXPECT_STREQ("Pedals", copy->getName()->getChars());
    // If the two shared a control, a change made to it through the copy would also alter the
    // original board.
    EXPECT_NE(spec->getEventMeta(BF::kRecord), copy->getEventMeta(BF::kRecord)) << "a deep copy";
}

TEST_F(BfSpecTest, AShortSegmentTakesTheDefaultsAndTheCountIsAlwaysEight)
{
    // With 0 words everything is defaulted. With 2 the flags are read as 0 and the form stays
    // MIDI. With 3 the stored count of 3 is there but eight is still reported, and only the fourth
    // word brings the OSC form.
    for (uint32_t words : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(words);
        BfWrittenAs* old = ostrel_base::create<BfWrittenAs>(mm());
        old->words = words;
        uint32_t status = 0;
        const std::string path = writeText(old, &status);
        ASSERT_EQ(0u, status);
        auto* back = BF::cast(readText(path, BF::kTypeCode));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(words > 0 ? 0u : 1u, back->getKnobsFlag());
        EXPECT_EQ(words > 1 ? 0u : 1u, back->getButtonsFlag());
        EXPECT_EQ(8u, back->getControlCount());
        EXPECT_EQ(words > 3 ? BF::kOscForm : BF::kMidiForm, back->getEventKind());
    }
}

TEST_F(BfSpecTest, ADamagedKeyListReadsBackBoundedOneControlAKey)
{
    BfWrittenAs* damaged = ostrel_base::create<BfWrittenAs>(mm());
    // 300 is 44 more than the 256 keys a spec can hold.
    damaged->keys = 300;
    uint32_t status = 0;
    const std::string path = writeText(damaged, &status);
    ASSERT_EQ(0u, status);
    // Takes what was logged up to here, so that the search below sees only messages from the
    // reading.
    logs.take();
    auto* back = BF::cast(readText(path, BF::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_NE(std::string::npos, logs.take().find("300 control keys, kept 256"));
    ostrel_base::ParamValueArray* keys = back->getEventKeys();
    ASSERT_EQ(256u, keys->getCount());
    // With each slot filled, the position in the key list equals the key, and 255 is the last one.
    EXPECT_EQ(255, keys->getValue(255).asInt());
    EXPECT_EQ(nullptr, back->getEventMeta(256));
    // Each key holds its own control: learning one leaves its neighbours alone.
    back->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(mm(), 5, -1));
    EXPECT_EQ(EventMeta::kControlChange, back->getEventMeta(BF::kOverdub)->getEventType());
    // Starts at a value that is not Record's key, so the result must come from the search. All the
    // other slots hold controllers, so program 5 can match Record alone.
    uint32_t key = 0;
    back->findEventMeta(pc(5), &key);
    EXPECT_EQ(BF::kRecord, key);
}

TEST_F(BfSpecTest, TheClassRowReadsSetupFilesAndTheMenuOffersTheBoardBehindItsDefault)
{
    BF* spec = midiSpec();
    spec->setName(str("Brevane_FC_1"));
    // Setup type 8 is the number under which the kind table names this spec class.
    spec->setSetupType(8);
    spec->setEventMeta(BF::kRecord, MidiEventMeta::createProgramChange(mm(), 5, -1));
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), spec));
    ostrel_base::ArrayList* all = ostrel_base::ArrayList::create(mm(), 4);
    ASSERT_EQ(1u, CadmoFileUtils::readAllCtlrSpecs(mm(), all));
    auto* read = BF::cast(all->get(0));
    ASSERT_NE(nullptr, read) << "the set-up file reads back as the pedal board";
    EXPECT_EQ(EventMeta::kProgramChange, read->getEventMeta(BF::kRecord)->getEventType());

    // The fuzz corpus's seed of this kind is a file the reader takes as the pedal board.
    std::string seed = ostrel_test::sourcePath(__FILE__);
    // Cuts this source file's path at its last "/tests/" and goes down into the corpus from the
    // project root, so the test does not depend on the directory it is run from.
    seed = seed.substr(0, seed.rfind("/tests/")) + "/fuzz/corpus/controller_setup/foot_controller.fcs";
    auto* seeded = BF::cast(CadmoFileUtils::readCtlrSpec(mm(), seed.c_str()));
    ASSERT_NE(nullptr, seeded) << seed;
    EXPECT_EQ(8u, seeded->getSetupType());
    EXPECT_EQ(BF::kMidiForm, seeded->getEventKind());
    EXPECT_EQ(EventMeta::kProgramChange, seeded->getEventMeta(255)->getEventType());

    const ControllerSetupType* type = ControllerSetupType::find(8);
    ASSERT_NE(nullptr, type);
    EXPECT_STREQ("Brevane Footcontroller", type->displayName);
    EXPECT_STREQ("BrevaneFootCtlrSpec", type->specClass);
    // The order is that of the menu, not of the numbers, and the vector comparison checks it. The
    // board goes to the end, so the other entries keep their places.
    const std::vector<uint32_t> plain{20, 21, 1, 18, 19, 22, 23, 24, 16, 9, 10, 2};
    std::vector<uint32_t> withBoard = plain;
    withBoard.push_back(8);
    EXPECT_EQ(plain, ControllerSetupType::addMenuTypes(false));
    EXPECT_EQ(withBoard, ControllerSetupType::addMenuTypes(true));
    EXPECT_EQ(plain, ControllerSetupType::addMenuTypes()) << "off unless the user set it";
    // The call without an argument reads the user default each time, so a change takes effect at
    // once. The checks up to the reset are EXPECTs, which do not leave the test, so a failure here
    // still puts the setting back to false.
    ostrel_plat::UserDefaults::standard().setBool("EnableBrevane", true);
    EXPECT_EQ(withBoard, ControllerSetupType::addMenuTypes());
    ostrel_plat::UserDefaults::standard().setBool("EnableBrevane", false);
    EXPECT_EQ(plain, ControllerSetupType::addMenuTypes());
}

} // namespace ostrel_remote_test
