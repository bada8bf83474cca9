// The controller spec, its event metas and the set-up kinds.

#include "RemoteFixture.h"

#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/ControllerSetupType.h"
#include "model/remote/EventMeta.h"

#include <gtest/gtest.h>

namespace ostrel_remote_test {

using namespace ostrel_model;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;

namespace {

// Adds nothing to the shared fixture but gives these tests their own suite name.
class SpecTest : public RemoteTest {};

// Writes the record of an older program: the spec segment ends before the OSC port.
class OldRecordSpec : public TestSurfaceSpec {
public:
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        // Eight fields of four bytes make the 32. The current layout has a ninth, the OSC port, so
        // the reader has to go by the stored length and must not read on into what follows.
        out->writeSegmentHeader(this, 8 + 32);
        out->writeObjectRef(getName());
        out->writeObjectRef(getUuid());
        out->writeUInt(getSetupType());
        out->writeUInt(getReserved());
        out->writeObjectRef(nullptr);
        out->writeObjectRef(nullptr);
        out->writeObjectRef(nullptr);
        out->writeObjectRef(getEventMetas());
    }
};

} // namespace

// The channel a control was learnt on plays no part in matching, so a device moved to another
// channel keeps working without being learnt again.
TEST_F(SpecTest, MetasMatchByKindAndNumberOnAnyChannel)
{
    struct Case {
        EventMeta* meta;
        MidiEvent* event;
        bool matches;
    };
    // Learnt on channel 4, yet it has to match the events below on channels 0 and 15.
    MidiEventMeta* note60 = MidiEventMeta::createNoteOn(mm(), 60, 4);
    MidiEventMeta* cc7 = MidiEventMeta::createControlChange(mm(), 7, -1);
    MidiEventMeta* pc9 = MidiEventMeta::createProgramChange(mm(), 9, -1);
    // A note control answers the note-off as well as the note-on, so a release finds the same key
    // as the press. Each other control is also tried with its own number on another kind of
    // message, which must not match.
    const Case cases[] = {
        {note60, MidiEvent::createNoteOn(mm(), 0, 60, 1.0f), true},
        {note60, MidiEvent::createNoteOff(mm(), 15, 60, 0.0f), true},
        {note60, MidiEvent::createNoteOn(mm(), 3, 61, 1.0f), false},
        {note60, MidiEvent::createControlChange(mm(), 0, 60, 1.0f), false},
        {cc7, MidiEvent::createControlChange(mm(), 9, 7, 0.5f), true},
        {cc7, MidiEvent::createNoteOn(mm(), 0, 7, 1.0f), false},
        {cc7, MidiEvent::createControlChange(mm(), 0, 8, 0.5f), false},
        {pc9, MidiEvent::createProgramChange(mm(), 0, 9), true},
        {pc9, MidiEvent::createControlChange(mm(), 0, 9, 0.5f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, c.meta->matches(c.event))
            << "meta " << c.meta->getEventType() << " event " << c.event->getType() << " " << c.event->getData1();
}

TEST_F(SpecTest, OscMetaMatchesItsAddressOnly)
{
    // A control without an address matches nothing, rather than everything.
    OscEventMeta* none = OscEventMeta::create(mm(), nullptr);
    OscEventMeta* vol = OscEventMeta::create(mm(), "/1/masterVol");
    EXPECT_FALSE(none->matches(OscEvent::create(mm(), "/1/masterVol", 0.5f)));
    EXPECT_TRUE(vol->matches(OscEvent::create(mm(), "/1/masterVol", 0.5f)));
    // One character short of the learnt address: the whole address counts, not a common start.
    EXPECT_FALSE(vol->matches(OscEvent::create(mm(), "/1/masterVo", 0.5f)));
    EXPECT_FALSE(vol->matches(MidiEvent::createControlChange(mm(), 0, 7, 0.5f)));
}

// The higher key is set first, so the result shows that the search runs by key and not by the
// order of learning.
TEST_F(SpecTest, FindEventMetaTakesTheLowestMatchingKey)
{
    TestSurfaceSpec* spec = TestSurfaceSpec::create(mm());
    spec->setEventMeta(9, MidiEventMeta::createNoteOn(mm(), 60, -1));
    spec->setEventMeta(3, MidiEventMeta::createNoteOn(mm(), 60, -1));
    uint32_t key = 99;
    EXPECT_NE(nullptr, spec->findEventMeta(MidiEvent::createNoteOn(mm(), 0, 60, 1.0f), &key));
    EXPECT_EQ(3u, key);
    // A miss is told by the null result; the key is not to be relied on then.
    EXPECT_EQ(nullptr, spec->findEventMeta(MidiEvent::createNoteOn(mm(), 0, 61, 1.0f), &key));
    EXPECT_EQ(nullptr, spec->getEventMeta(4)) << "an empty slot has no control";
    // A key beyond the slots is answered with false, so callers need not check the range first.
    EXPECT_FALSE(spec->keyMatchesEvent(500, MidiEvent::createNoteOn(mm(), 0, 60, 1.0f)));
    // Only filled slots are listed, in rising order. Here position and key differ: position 1
    // holds key 9.
    ostrel_base::ParamValueArray* keys = spec->getEventKeys();
    ASSERT_EQ(2u, keys->getCount());
    EXPECT_EQ(3, keys->getValue(0).asInt());
    EXPECT_EQ(9, keys->getValue(1).asInt());
    // 256 is one past the last slot. The call stores nothing and leaves a log line.
    spec->setEventMeta(256, MidiEventMeta::createNoteOn(mm(), 1, -1));
    EXPECT_NE(std::string::npos, logs.take().find("ControllerSpec.setEventMeta, key out of range: 256"));
}

TEST_F(SpecTest, ToggleStatesAndEditChannel)
{
    TestSurfaceSpec* spec = TestSurfaceSpec::create(mm());
    // Each flip returns the new state: 0 to 1, then 1 to 0. Number 128 lies past the table and
    // gives 0, while 127 is the last that works.
    EXPECT_EQ(1u, spec->toggleProgramState(5));
    EXPECT_EQ(0u, spec->toggleProgramState(5));
    EXPECT_EQ(0u, spec->toggleProgramState(128));
    EXPECT_EQ(1u, spec->toggleNoteState(127));
    // With no channel set the edit channel reads 0. With one it is that channel, 3, shared with
    // navigation. Once a second is set, editing moves to 5 and navigation stays on the first.
    EXPECT_EQ(0u, spec->getEditMidiChannel());
    spec->setMidiChannel(0, 3);
    EXPECT_EQ(3u, spec->getEditMidiChannel());
    spec->setMidiChannel(1, 5);
    EXPECT_EQ(5u, spec->getEditMidiChannel());
    EXPECT_EQ(3u, spec->getNavMidiChannel());
    EXPECT_EQ(0u, spec->getMidiChannel(7)) << "past the end reads 0";
    EXPECT_EQ(nullptr, spec->getMidiInputName(1));
}

TEST_F(SpecTest, CloneCopiesEveryStoredFieldDeeply)
{
    TestSurfaceSpec* spec = fullSpec("Pads");
    spec->setFilePath(str("/x/Pads.fcs"));
    // Leaves program 5 at 1 in the original. Had the clone taken that state over, its first flip
    // below would give 0 instead of 1.
    spec->toggleProgramState(5);
    TestSurfaceSpec* copy = spec->clone();
    EXPECT_STREQ("Pads", copy->getName()->getChars());
    // The texts are equal but the objects differ, so neither spec depends on the other's strings.
    EXPECT_NE(spec->getName(), copy->getName());
    EXPECT_STREQ("/x/Pads.fcs", copy->getFilePath()->getChars());
    EXPECT_STREQ("Keys In", copy->getMidiInputName(1)->getChars());
    EXPECT_EQ(5u, copy->getMidiChannel(1));
    EXPECT_EQ(2512u, copy->getOscPortNum());
    EXPECT_NE(spec->getEventMeta(0), copy->getEventMeta(0));
    EXPECT_STREQ("/1/masterVol", OscEventMeta::cast(copy->getEventMeta(40))->getAddress()->getChars());
    EXPECT_EQ(1u, copy->toggleProgramState(5)) << "toggle states are not copied";
    // A copy from a spec without a path keeps its own.
    TestSurfaceSpec* other = fullSpec("Other");
    // The source was never saved and so has no path. The name is replaced all the same, which
    // leaves the copy with a path that no longer fits its name.
    copy->copyFrom(other);
    EXPECT_STREQ("/x/Pads.fcs", copy->getFilePath()->getChars());
    EXPECT_STREQ("Other", copy->getName()->getChars());
}

TEST_F(SpecTest, OlderRecordReadsWithoutOscPort)
{
    OldRecordSpec* old = ostrel_base::create<OldRecordSpec>(mm());
    old->setName(str("Old"));
    old->setSetupType(21);
    old->setEventMeta(2, MidiEventMeta::createControlChange(mm(), 11, -1));
    // A value other than 0, so that the 0 read back can only be the reader's default for a field
    // missing from the segment.
    old->setOscPortNum(3000); // not written by the old record
    uint32_t status = 0;
    const std::string path = writeText(old, &status);
    ASSERT_EQ(0u, status);
    auto* back = dynamic_cast<TestSurfaceSpec*>(readText(path, TestSurfaceSpec::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("Old", back->getName()->getChars());
    EXPECT_EQ(0u, back->getOscPortNum());
    EXPECT_EQ(21u, back->getSetupType());
    ASSERT_NE(nullptr, back->getEventMeta(2));
    // The record holds null references where the lists would be, and the reader takes that as no
    // channels.
    EXPECT_EQ(0u, back->getNumMidiChannels());
}

TEST_F(SpecTest, SetupKindTable)
{
    struct Row {
        uint32_t type;
        const char* name;
        const char* stem;
        bool addable;
        uint32_t nav, edit, mode;
    };
    // Kinds 3 and 4 differ only in the navigation column, 2 for OSC and 1 for MIDI. Kind 12 has a
    // row with empty texts, so a found row does not mean a usable kind. The space at the end of
    // kind 15's name belongs to it and is compared.
    const Row rows[] = {
        {1, "Launchpad", "Launchpad", true, 1, 0, 0},
        {3, "Monome 64 + OSC Navigation", "Monome_64_OSC_Nav", false, 2, 2, 2},
        {4, "Monome 64 + MIDI Navigation", "Monome_64_MIDI_Nav", false, 1, 2, 2},
        {7, "MIDI Faders,Knobs,Buttons + OSC Navigation", "MIDI_8Knobs&Btns_OSC_Nav", false, 2, 2, 2},
        {10, "Ableton Push", "Ableton_Push", true, 1, 1, 0},
        {12, "", "", false, 0, 0, 0},
        {15, "OSC Mix (4 CH Per Bank) ", "Mix_4_OSC", true, 0, 0, 0},
        {24, "Launchpad X", "Launchpad_X", true, 1, 0, 0},
    };
    for (const Row& r : rows) {
        const ControllerSetupType* t = ControllerSetupType::find(r.type);
        ASSERT_NE(nullptr, t) << r.type;
        EXPECT_STREQ(r.name, t->displayName);
        EXPECT_STREQ(r.stem, t->fileStem);
        // Being addable does not by itself put a kind in the add menu: 15 is addable here but is
        // not in the list that addMenuTypes returns.
        EXPECT_EQ(r.addable, t->canBeAdded()) << r.type;
        TestSurfaceSpec* spec = TestSurfaceSpec::create(mm());
        spec->setSetupType(r.type);
        EXPECT_EQ(r.nav, spec->getNavIoType()) << r.type;
        EXPECT_EQ(r.edit, spec->getEditIoType()) << r.type;
        EXPECT_EQ(r.mode, spec->getIoMode()) << r.type;
    }
    // The numbers start at 1 and end at 24. Outside them the result is null, which callers must
    // check before using a row.
    EXPECT_EQ(nullptr, ControllerSetupType::find(0));
    EXPECT_EQ(nullptr, ControllerSetupType::find(25));
}

TEST_F(SpecTest, NewSetupsTakeTheFirstFreeNameAndAFreshUuid)
{
    EXPECT_EQ("Launchpad_1", firstFreeSetupName("Launchpad", {}));
    // The lowest free number is taken, not one above the highest: with 1 and 3 in use the result
    // is 2.
    EXPECT_EQ("Launchpad_2", firstFreeSetupName("Launchpad", {"Launchpad_1", "Launchpad_3"}));
    const std::string a = makeSetupUuid(), b = makeSetupUuid();
    // The usual text form: 32 hex digits and four dashes, the first after eight digits, at index
    // 8.
    EXPECT_EQ(36u, a.size());
    EXPECT_NE(a, b);
    EXPECT_EQ('-', a[8]);
}

} // namespace ostrel_remote_test
