// The chord library's objects: chords (name, semitone offsets, tag) and chord families, their
// deep clones, both stream forms with their record layouts, and damaged records; the tagged map
// the chord sequencer keeps its chords' names in.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Integer.h"
#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/TaggedMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_model;

namespace {

// A null string becomes readable text, so a missing name or tag fails a comparison with a message
// and does not crash the test.
std::string text(String* s) { return s ? s->getChars() : "(null)"; }

std::vector<int32_t> intervalsOf(Chord* chord)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < chord->getNumIntervals(); ++i)
        out.push_back(chord->getInterval(i));
    return out;
}

// The offsets are added in the order given, and intervalsOf returns them in that order, so the
// comparisons check order too. The tag stays at what create sets, which is "Std".
Chord* makeChord(MemoryManager* mm, const char* name, std::initializer_list<int32_t> intervals)
{
    Chord* chord = Chord::create(mm, String::create(mm, name));
    for (int32_t i : intervals)
        chord->addInterval(i);
    return chord;
}

// "Triad" with two chords, the second with a tag of its own.
ChordFamily* makeFamily(MemoryManager* mm)
{
    ChordFamily* family = ChordFamily::create(mm);
    family->setNameFromText("Triad");
    family->addChord(makeChord(mm, "Maj", {0, 4, 7}));
    Chord* sus = makeChord(mm, "sus4", {0, 5, 7});
    // This tag differs from the default "Std", so a clone or read that dropped the tag and fell
    // back to the default would be noticed.
    sus->setTag(String::create(mm, "Mine"));
    family->addChord(sus);
    return family;
}

// A failed ASSERT leaves just this helper; the calling test runs on. The chord counts are asserted
// before the loop so that both families are asked for the same valid indices.
void expectSameFamily(ChordFamily* a, ChordFamily* b)
{
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(text(a->getName()), text(b->getName()));
    ASSERT_EQ(a->getNumChords(), b->getNumChords());
    for (uint32_t i = 0; i < a->getNumChords(); ++i) {
        EXPECT_EQ(text(a->getChord(i)->getName()), text(b->getChord(i)->getName()));
        EXPECT_EQ(intervalsOf(a->getChord(i)), intervalsOf(b->getChord(i)));
        EXPECT_EQ(text(a->getChord(i)->getTag()), text(b->getChord(i)->getTag()));
    }
}

class ChordTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), chordRows()}); }

    // The text reader is told the type code of the root it should return, while the binary reader
    // works from the bytes alone. The tests release what comes back.
    Object* roundTrip(Object* root, bool binary)
    {
        if (binary)
            return readBinary(writeBinary(root));
        return readText(writeText(root), root->getTypeCode());
    }
};

TEST_F(ChordTest, ChordStartsWithoutIntervalsTaggedStd)
{
    Chord* chord = Chord::create(mm(), String::create(mm(), "U"));
    EXPECT_EQ("U", text(chord->getName()));
    EXPECT_EQ(nullptr, chord->getIntervals());
    EXPECT_EQ("Std", text(chord->getTag()));
    chord->addInterval(0);
    chord->addInterval(12);
    EXPECT_EQ((std::vector<int32_t>{0, 12}), intervalsOf(chord));
    // Two intervals fill indices 0 and 1, so index 2 is the first one past the end. Its answer 0
    // equals a real offset of 0, so a caller has to use getNumIntervals to tell them apart.
    EXPECT_EQ(0, chord->getInterval(2)) << "past the end";
}

TEST_F(ChordTest, FamilyAnswersNullPastTheEnd)
{
    ChordFamily* family = makeFamily(mm());
    // A family that was given no name answers null, not an empty string.
    EXPECT_EQ(nullptr, ChordFamily::create(mm())->getName());
    EXPECT_EQ(2u, family->getNumChords());
    EXPECT_NE(nullptr, family->getChord(1));
    // Index 2 equals the count and is the first invalid one; 100000 tries an index far outside the
    // list.
    EXPECT_EQ(nullptr, family->getChord(2));
    EXPECT_EQ(nullptr, family->getChord(100000));
}

TEST_F(ChordTest, ClonesShareNoObject)
{
    ChordFamily* family = makeFamily(mm());
    auto* copy = ChordFamily::cast(family->clone());
    expectSameFamily(family, copy);
    // The contents were just compared as equal, so from here pointers are compared: equal text
    // behind different pointers is what makes the clone deep.
    EXPECT_NE(family->getName(), copy->getName());
    EXPECT_NE(family->getChords(), copy->getChords());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_NE(family->getChord(i), copy->getChord(i));
        EXPECT_NE(family->getChord(i)->getIntervals(), copy->getChord(i)->getIntervals());
        EXPECT_NE(family->getChord(i)->getTag(), copy->getChord(i)->getTag());
    }
    // A shared interval list would show the added 11 in the original as well, which must still
    // read 0, 4, 7.
    copy->getChord(0)->addInterval(11);
    EXPECT_EQ((std::vector<int32_t>{0, 4, 7}), intervalsOf(family->getChord(0)));
}

TEST_F(ChordTest, BothStreamFormsReadBackFamiliesAndChords)
{
    ChordFamily* family = makeFamily(mm());
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Object* readFamily = roundTrip(family, binary);
        expectSameFamily(family, ChordFamily::cast(readFamily));
        // Chord 1 is the one with its own tag, so this also shows that a chord written as the root
        // keeps its tag without its family.
        Object* readChord = roundTrip(family->getChord(1), binary);
        ASSERT_NE(nullptr, Chord::cast(readChord));
        EXPECT_EQ("Mine", text(Chord::cast(readChord)->getTag()));
        EXPECT_EQ((std::vector<int32_t>{0, 5, 7}), intervalsOf(Chord::cast(readChord)));
        readFamily->release();
        readChord->release();
    }
    EXPECT_EQ(std::string::npos, logs.take().find("ERR")) << "a clean record reads without complaint";
}

TEST_F(ChordTest, RecordsHoldThreeReferences)
{
    ChordFamily* family = makeFamily(mm());
    // The 20 bytes are 8 for the segment's marker and size plus three references of 4 bytes: 8 + 3
    // * 4.
    ostrel_test::expectRootRecord(family, writeBinary(family), ChordFamily::kTypeCode, {20});
    ostrel_test::expectRootRecord(family->getChord(0), writeBinary(family->getChord(0)), Chord::kTypeCode, {20});
}

TEST_F(ChordTest, DamagedFamilyKeepsOnlyItsChords)
{
    ChordFamily* family = makeFamily(mm());
    // Adding straight to the list lets a String in behind the two chords. It gets index 2, the
    // entry number the log message must name.
    family->getChords()->add(String::create(mm(), "stranger"));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // Emptying the log first makes sure that the message found below comes from this pass and
        // not from earlier work.
        logs.take();
        auto* read = ChordFamily::cast(roundTrip(family, binary));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(2u, read->getNumChords());
        EXPECT_NE(std::string::npos, logs.take().find("entry 2 is not a Chord, left out"));
        read->release();
    }
}

// An empty tag and an item that is not a String both come out as "(null)".
std::string itemText(TaggedMap* map, int32_t tag)
{
    return text(dynamic_cast<String*>(map->getItem(tag)));
}

TEST_F(ChordTest, TaggedMapReusesFreedTagsLowestFirst)
{
    TaggedMap* map = TaggedMap::create(mm());
    EXPECT_EQ(0, map->addItem(String::create(mm(), "Triad/Maj")));
    EXPECT_EQ(1, map->addItem(String::create(mm(), "Triad/Min")));
    EXPECT_EQ(2, map->addItem(String::create(mm(), "7ths/Dom7")));
    // Tag 1 is freed before tag 0, so a map that handed tags out in the order they were freed
    // would answer 1 first, not 0.
    map->removeTag(1);
    map->removeTag(0);
    EXPECT_EQ(nullptr, map->getItem(0));
    EXPECT_EQ(nullptr, map->getItem(1));
    EXPECT_EQ("7ths/Dom7", itemText(map, 2));
    EXPECT_EQ(0, map->addItem(String::create(mm(), "Dyad/P5")));
    EXPECT_EQ(1, map->addItem(String::create(mm(), "Dyad/P4")));
    // Both holes are filled by now, so the map has to grow, and the new item gets tag 3.
    EXPECT_EQ(3, map->addItem(String::create(mm(), "Dyad/P8")));
    // With tags 0 to 3 in use, 4 is the first one past the end. Removing a bad tag must change
    // nothing, so the count below is still 4.
    for (int32_t bad : {-1, 4, 100000}) {
        EXPECT_EQ(nullptr, map->getItem(bad)) << bad;
        map->removeTag(bad);
    }
    EXPECT_EQ(4u, map->numTags());
}

TEST_F(ChordTest, TaggedMapCloneKeepsPositionsAndSharesNothing)
{
    TaggedMap* map = TaggedMap::create(mm());
    map->addItem(String::create(mm(), "a"));
    map->addItem(String::create(mm(), "b"));
    map->removeTag(0);
    TaggedMap* copy = map->cloneInto(mm());
    ASSERT_NE(nullptr, copy);
    // The hole is copied as a hole. Closing it up would move "b" to tag 0 and break whoever holds
    // tag 1.
    EXPECT_EQ(nullptr, copy->getItem(0));
    EXPECT_EQ("b", itemText(copy, 1));
    EXPECT_NE(map->getItem(1), copy->getItem(1));
    map->removeTag(1);
    EXPECT_EQ("b", itemText(copy, 1));
}

TEST_F(ChordTest, TaggedMapBothStreamFormsKeepHolesAndTags)
{
    TaggedMap* map = TaggedMap::create(mm());
    map->addItem(String::create(mm(), "Triad/Maj"));
    map->addItem(String::create(mm(), "Extd/Maj+8"));
    map->addItem(String::create(mm(), "9ths/add9"));
    map->removeTag(1);
    ostrel_test::expectRootRecord(map, writeBinary(map), TaggedMap::kTypeCode, {12});
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        auto* back = TaggedMap::cast(roundTrip(map, binary));
        ASSERT_NE(nullptr, back);
        // The count is 3 although two items are left: numTags counts positions, holes included.
        EXPECT_EQ(3u, back->numTags());
        EXPECT_EQ("Triad/Maj", itemText(back, 0));
        EXPECT_EQ(nullptr, back->getItem(1));
        EXPECT_EQ("9ths/add9", itemText(back, 2));
        EXPECT_EQ(1, back->addItem(String::create(mm(), "x"))) << "the hole is reused after a read";
        back->release();
    }
}

} // namespace
