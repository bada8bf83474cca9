// MIDI events as objects: factories, accessors, subscription keys, equality, clones, chains
// and their release, casts and print texts; sequencer notes, MIDI messages and schedule
// commands.

#include "MidiEventFixture.h"

#include "base/Integer.h"
#include "base/Visitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <pthread.h>

namespace ostrel_event_test {
namespace {

// --- factories and accessors ---

TEST_F(MidiEventTest, FactoriesStoreTheirTypeAndValues)
{
    // One expected state per factory. The channel word is compared whole, while getChannel must
    // give its low four bits, so the word 0x1234 reads as channel 4 and 0x13 as channel 3.
    struct Row {
        const char* name;
        MidiEvent* event;
        uint32_t type;
        uint32_t channelWord;
        float data1;
        float data2;
    };
    // Events whose one value is not tied to a number carry it in data2 and leave data1 at 0, as
    // pitch wheel and channel pressure do. All notes off is an ordinary control change with
    // controller 123 and value 0. The NRPN factory packs its two number bytes as 7-bit halves, so
    // 1 and 2 give 1 * 128 + 2 = 130. The generic create stores -1 and 2 unclamped.
    const Row rows[] = {
        {"note on", MidiEvent::createNoteOn(mm(), 3, 60.0f, 0.75f), 4001, 3, 60.0f, 0.75f},
        {"note off", MidiEvent::createNoteOff(mm(), 15, 61.5f, 0.25f), 4002, 15, 61.5f, 0.25f},
        {"pitch wheel", MidiEvent::createPitchWheel(mm(), 2, -0.5f), 4003, 2, 0.0f, -0.5f},
        {"poly pressure", MidiEvent::createPolyPressure(mm(), 4, 64.0f, 0.5f), 4004, 4, 64.0f, 0.5f},
        {"channel pressure", MidiEvent::createChannelPressure(mm(), 5, 0.125f), 4005, 5, 0.0f, 0.125f},
        {"control change", MidiEvent::createControlChange(mm(), 6, 7, 0.5f), 4006, 6, 7.0f, 0.5f},
        {"all notes off", MidiEvent::createAllNotesOff(mm(), 7), 4006, 7, 123.0f, 0.0f},
        {"rpn", MidiEvent::createRpn(mm(), 8, 0.5f), 4007, 8, 0.0f, 0.5f},
        {"nrpn", MidiEvent::createNrpn(mm(), 9, 1, 2, 0.5f), 4008, 9, 130.0f, 0.5f},
        {"program change", MidiEvent::createProgramChange(mm(), 10, 42), 4009, 10, 42.0f, 0.0f},
        {"empty", MidiEvent::createEmpty(mm()), 4013, 0, 0.0f, 0.0f},
        {"any", MidiEvent::create(mm(), 4020, 0x1234, -1.0f, 2.0f), 4020, 0x1234, -1.0f, 2.0f},
        // The channel argument is the whole word: upper bits stay.
        {"wide channel word", MidiEvent::createNoteOn(mm(), 0x13, 1.0f, 1.0f), 4001, 0x13, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.event, nullptr);
        EXPECT_EQ(row.event->getTypeCode(), MidiEvent::kTypeCode);
        EXPECT_EQ(row.event->getType(), row.type);
        EXPECT_EQ(row.event->getChannelWord(), row.channelWord);
        EXPECT_EQ(row.event->getChannel(), row.channelWord & 0x0F);
        EXPECT_EQ(row.event->getData1(), row.data1);
        EXPECT_EQ(row.event->getData2(), row.data2);
        // A factory event starts with tag -1, which differs from the 0 that reset leaves behind,
        // so the two states must not be treated as the same.
        EXPECT_EQ(row.event->getTag(), -1);
        EXPECT_EQ(row.event->getDataObject(), nullptr);
        EXPECT_EQ(row.event->getNext(), nullptr);
        EXPECT_EQ(row.event->getTime(), 0.0);
        EXPECT_EQ(row.event->getRefCount(), 1u);
        EXPECT_EQ(row.event->ownerManager(), mm());
        EXPECT_EQ(row.event->isCommand(), 0u);
        EXPECT_EQ(row.event->isMessage(), 0u);
        EXPECT_EQ(row.event->getTarget(), EntityId{});
    }
}

TEST_F(MidiEventTest, FreshEventBelongsToThePoolUntilKept)
{
    // The factory hands its single reference to the autorelease pool, so the pool grows by one
    // entry while the count stays 1. The retain makes it 2 and the drain takes the pool's share
    // back, which leaves the test as sole holder and obliges it to release.
    const uint32_t before = dom.domain->getAutoreleasePoolSize();
    MidiEvent* event = MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before + 1);
    event->retain();
    dom.drain();
    EXPECT_EQ(event->getRefCount(), 1u);
    EXPECT_EQ(event->getData1(), 60.0f);
    event->release();
}

// A fresh event's block comes from the pool uncleared: whatever an earlier event left in it
// must not show. Events are made, given every field a value no fresh event has, and ended;
// new ones are then made until the pool hands those blocks out again, and each new one (and
// one from the general heap, and a copy) starts as a fresh event does.
TEST_F(MidiEventTest, FreshEventsStartCleanOnAReusedBlock)
{
    // A domain of its own keeps the fixture's events out of this pool. It is declared first, so it
    // is destroyed last and is still there when the locals made from its manager go out of scope.
    ostrel_test::TestDomain own(44);
    std::vector<void*> used;
    for (int i = 0; i < 32; ++i) {
        // The make functions return an owning wrapper, and its release hands out the raw event
        // with the one reference it was made with, without any autorelease entry. The later
        // release on the event itself is what ends it and frees the block.
        MidiEvent* old = MidiEvent::makeControlChange(own.mm, 0x1F, 99, 0.9f).release();
        old->setTag(7);
        old->setTime(3.5);
        // The address is kept only to recognise the block when it is handed out again. After the
        // release below it is compared and never read through.
        used.push_back(old);
        old->release();
    }
    // Checks the whole fresh state, not only the fields the factory sets. The values 0x1F, 99,
    // 0.9, tag 7 and time 3.5 written earlier all differ from what is expected here, so a field
    // that was not initialised on reuse shows up.
    auto expectFresh = [](MidiEvent* e, MemoryManager* mm, uint32_t type, uint32_t channel, float d1, float d2) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getTypeCode(), MidiEvent::kTypeCode);
        EXPECT_EQ(e->getType(), type);
        EXPECT_EQ(e->getChannelWord(), channel);
        EXPECT_EQ(e->getData1(), d1);
        EXPECT_EQ(e->getData2(), d2);
        EXPECT_EQ(e->getTag(), -1);
        EXPECT_EQ(e->getTime(), 0.0);
        EXPECT_EQ(e->getNext(), nullptr);
        EXPECT_EQ(e->getDataObject(), nullptr);
        EXPECT_FALSE(e->isInBuffer());
        EXPECT_EQ(e->getRefCount(), 1u);
        EXPECT_EQ(e->ownerManager(), mm);
        EXPECT_EQ(e->homeManager(), mm);
        const uint32_t size = uint32_t(sizeof(MidiEvent));
        // With a manager the recorded block size is the object size rounded up to a multiple of
        // 16, which is also the size the pool is looked up by. An event of the general heap, with
        // a null manager, records the exact size.
        EXPECT_EQ(e->getBlockSize(), mm ? ostrel_base::roundUp16(size) : size);
    };
    std::vector<MidiEvent*> made;
    uint32_t reused = 0;
    // New events are held in the list until the end, so a block cannot be served twice and the
    // counter really counts distinct blocks. The limit of 4096 ends the loop if some old block
    // never comes back, and the comparison after the loop then fails instead of the test hanging.
    for (int i = 0; i < 4096 && reused < used.size(); ++i) {
        MidiEvent* e = MidiEvent::makeNoteOn(own.mm, 2, 60.0f, 0.5f).release();
        made.push_back(e);
        if (std::find(used.begin(), used.end(), static_cast<void*>(e)) == used.end())
            continue;
        ++reused;
        expectFresh(e, own.mm, MidiEvent::kNoteOn, 2, 60.0f, 0.5f);
    }
    EXPECT_EQ(reused, used.size());
    // The loop stops right after a reused block was found, so the last event made is itself one
    // that sits on a used block. Copying it covers the copy path as well, and the same values are
    // expected again.
    FreshMidiEvent copy = MidiEvent::makeCopy(made.back(), own.mm);
    expectFresh(copy.get(), own.mm, MidiEvent::kNoteOn, 2, 60.0f, 0.5f);
    FreshMidiEvent heap = MidiEvent::makeNoteOff(nullptr, 3, 61.0f, 0.25f);
    expectFresh(heap.get(), nullptr, MidiEvent::kNoteOff, 3, 61.0f, 0.25f);
    for (MidiEvent* e : made)
        e->release();
}

TEST_F(MidiEventTest, InPlaceSetupMatchesCreate)
{
    // Builds the object without a factory and fills it by setup, which must end in the same fresh
    // state: count 1 and tag -1. Data1 is read back through the controller accessor and data2
    // through the control value accessor.
    MidiEvent* event = Object::construct<MidiEvent>(mm());
    event->setup(4006, 2, 74.0f, 0.5f);
    EXPECT_EQ(event->getRefCount(), 1u);
    EXPECT_EQ(event->getType(), 4006u);
    EXPECT_EQ(event->getChannelWord(), 2u);
    EXPECT_EQ(event->getControllerNumber(), 74);
    EXPECT_EQ(event->getControlValue(), 0.5f);
    EXPECT_EQ(event->getTag(), -1);
}

TEST_F(MidiEventTest, RawStringHoldsItsText)
{
    String* hex = text("F0 7E F7");
    MidiEvent* event = MidiEvent::createMidiString(mm(), hex);
    EXPECT_EQ(event->getType(), 4011u);
    EXPECT_EQ(event->getChannelWord(), 0u);
    EXPECT_EQ(event->getDataObject(), hex);
    // One reference belongs to the autorelease pool that holds the test's text, the other to the
    // event.
    EXPECT_EQ(hex->getRefCount(), 2u);
}

TEST_F(MidiEventTest, NumbersAreData1TowardZero)
{
    // The conversion cuts toward zero, so 60.9 gives 60 and -3.7 gives -3 rather than -4. NaN and
    // values outside the int32 range need explicit handling, because a plain C++ cast of them is
    // undefined: NaN becomes 0, and 1e20 and -1e20 stop at the nearest end of the range.
    const std::pair<float, int32_t> rows[] = {
        {60.0f, 60},
        {60.9f, 60},
        {-3.7f, -3},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, INT32_MAX},
        {-1e20f, INT32_MIN},
    };
    MidiEvent* event = MidiEvent::createEmpty(mm());
    for (const auto& [data1, number] : rows) {
        event->setData1(data1);
        EXPECT_EQ(event->getNoteNumber(), number) << data1;
        EXPECT_EQ(event->getControllerNumber(), number) << data1;
    }
    event->setData1FromInt(99);
    EXPECT_EQ(event->getNumber(), 99.0f);
}

TEST_F(MidiEventTest, NoteOnAndOffKinds)
{
    // The two predicates are not each other's opposite: an event can be neither, as the control
    // change is.
    struct Row {
        uint32_t type;
        float data2;
        bool on;
        bool off;
    };
    // A note on with velocity 0 counts as a note off, following the MIDI convention, while a note
    // off stays one at any velocity given here. The test for zero is exact: a note on with
    // velocity -0.5 is neither on nor off.
    const Row rows[] = {
        {4001, 0.5f, true, false}, {4001, 0.0f, false, true}, {4002, 0.5f, false, true},
        {4002, 0.0f, false, true}, {4006, 0.0f, false, false}, {4001, -0.5f, false, false},
    };
    for (const Row& row : rows) {
        MidiEvent* event = MidiEvent::create(mm(), row.type, 0, 60.0f, row.data2);
        EXPECT_EQ(event->isNoteOn(), row.on) << row.type << " " << row.data2;
        EXPECT_EQ(event->isNoteOff(), row.off) << row.type << " " << row.data2;
    }
}

TEST_F(MidiEventTest, SettersHoldObjectsWithTheRetainRule)
{
    String* first = text("90 3C 40");
    String* second = text("80 3C 00");
    MidiEvent* event = MidiEvent::createEmpty(mm());
    // The counts in this test start at 1 for the pool's reference, so 2 means that the event holds
    // the object once. Replacing the object or setting null must give that reference back, which
    // returns the count to 1.
    event->setDataObject(first);
    EXPECT_EQ(first->getRefCount(), 2u);
    event->setDataObject(first); // the same object again stays held once
    EXPECT_EQ(first->getRefCount(), 2u);
    event->setDataObject(second);
    EXPECT_EQ(first->getRefCount(), 1u);
    EXPECT_EQ(second->getRefCount(), 2u);
    event->setDataObject(nullptr);
    EXPECT_EQ(second->getRefCount(), 1u);

    MidiEvent* link = MidiEvent::createEmpty(mm());
    event->setNext(link);
    EXPECT_EQ(link->getRefCount(), 2u);
    event->setNext(nullptr);
    EXPECT_EQ(link->getRefCount(), 1u);

    event->setTag(12);
    event->setTime(1.5);
    // The setter stores the whole word like the factories do. 0x21 is kept as it is, and only
    // getChannel masks it: 0x21 & 0x0F = 1.
    event->setChannel(0x21);
    EXPECT_EQ(event->getTag(), 12);
    EXPECT_EQ(event->getTime(), 1.5);
    EXPECT_EQ(event->getChannel(), 1u);
    EXPECT_EQ(event->getChannelWord(), 0x21u);
}

TEST_F(MidiEventTest, ResetClearsEverythingAndLetsGoOfHeldObjects)
{
    String* hex = text("F0 F7");
    MidiEvent* link = MidiEvent::createEmpty(mm());
    MidiEvent* event = MidiEvent::createNoteOn(mm(), 3, 60.0f, 1.0f);
    event->setDataObject(hex);
    event->setNext(link);
    event->setTime(4.0);
    // Reset takes the event below its factory state: type 0 and tag 0 instead of -1. Both held
    // objects must be released, not merely forgotten, so their counts fall back to the pool's
    // single reference.
    event->reset();
    EXPECT_EQ(event->getType(), 0u);
    EXPECT_EQ(event->getChannelWord(), 0u);
    EXPECT_EQ(event->getData1(), 0.0f);
    EXPECT_EQ(event->getData2(), 0.0f);
    EXPECT_EQ(event->getTag(), 0);
    EXPECT_EQ(event->getTime(), 0.0);
    EXPECT_EQ(event->getDataObject(), nullptr);
    EXPECT_EQ(event->getNext(), nullptr);
    EXPECT_EQ(hex->getRefCount(), 1u);
    EXPECT_EQ(link->getRefCount(), 1u);
}

// --- subscription keys and equality ---

TEST_F(MidiEventTest, HashIsTypeChannelWordAndNumber)
{
    // The key is a decimal composition: type * 100000 + channel word * 1000 + number. Note on,
    // channel 1, note 60 gives 400100000 + 1000 + 60 = 400101060.
    struct Row {
        const char* name;
        MidiEvent* event;
        uint64_t key;
    };
    // The number part is data1 cut toward zero, so note 61.9 contributes 61. Types without a
    // number contribute 0 even when data1 is set, as poly pressure with 60 shows. The channel is
    // not masked: word 0x11 is 17 and adds 17000. For a sequencer note the type decides as well,
    // so type 4020 drops the note and type 4001 keeps it.
    const Row rows[] = {
        {"note on", MidiEvent::createNoteOn(mm(), 1, 60.0f, 0.5f), 400101060u},
        {"note off", MidiEvent::createNoteOff(mm(), 2, 61.9f, 0.5f), 400202061u},
        {"controller", MidiEvent::createControlChange(mm(), 15, 7, 0.5f), 400615007u},
        {"nrpn", MidiEvent::createNrpn(mm(), 0, 1, 2, 0.5f), 400800130u},
        {"program", MidiEvent::createProgramChange(mm(), 3, 5), 400903005u},
        {"pitch wheel has no number", MidiEvent::createPitchWheel(mm(), 4, 0.5f), 400304000u},
        {"poly pressure has no number", MidiEvent::createPolyPressure(mm(), 4, 60.0f, 0.5f), 400404000u},
        {"channel pressure", MidiEvent::createChannelPressure(mm(), 0, 0.5f), 400500000u},
        {"raw string", MidiEvent::createMidiString(mm(), text("F0 F7")), 401100000u},
        {"whole channel word", MidiEvent::createNoteOn(mm(), 0x11, 60.0f, 0.5f), 400117060u},
        {"sequencer note", MidiSeqEvent::create(mm(), 2, 0, 60.0f, 0.5f), 402002000u},
        {"sequencer note with a note type", MidiSeqEvent::createWithType(mm(), 4001, 2, 0, 60.0f, 0.5f),
         400102060u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.event->hash(), row.key) << row.name;
}

TEST_F(MidiEventTest, SameNoteWithOtherVelocityHasTheSameKeyButIsNotEqual)
{
    // A subscription key has to match a note whatever its velocity, so data2 stays out of the
    // hash. Equality does compare it. Equal keys therefore do not imply equal events.
    MidiEvent* soft = MidiEvent::createNoteOn(mm(), 1, 60.0f, 0.25f);
    MidiEvent* loud = MidiEvent::createNoteOn(mm(), 1, 60.0f, 1.0f);
    EXPECT_EQ(soft->hash(), loud->hash());
    EXPECT_FALSE(soft->equals(loud));
}

TEST_F(MidiEventTest, EqualityComparesClassTypeAndValues)
{
    // The two notes agree in type, channel and both data values and differ only in the fields set
    // below, so the comparison of the pair shows which fields equality leaves out.
    MidiEvent* note = MidiEvent::createNoteOn(mm(), 1, 60.0f, 0.5f);
    MidiEvent* tagged = MidiEvent::createNoteOn(mm(), 1, 60.0f, 0.5f);
    tagged->setTag(5);
    tagged->setTime(9.0);
    tagged->setNext(MidiEvent::createEmpty(mm()));
    MidiSeqEvent* seqA = MidiSeqEvent::create(mm(), 0, 4, 60.0f, 0.5f);
    MidiSeqEvent* seqB = MidiSeqEvent::create(mm(), 0, 8, 60.0f, 0.5f);
    seqB->setFlags(1);

    struct Row {
        const char* name;
        MidiEvent* a;
        Object* b;
        bool equal;
    };
    // The sequencer note in the class row has the same type, channel and values as the plain note,
    // so the class alone makes them unequal. Raw strings are compared by the characters of their
    // texts, since each text here is a separate object, and two missing texts count as equal.
    const Row rows[] = {
        {"itself", note, note, true},
        {"tag, time and next are not compared", note, tagged, true},
        {"other channel", note, MidiEvent::createNoteOn(mm(), 2, 60.0f, 0.5f), false},
        {"other note", note, MidiEvent::createNoteOn(mm(), 1, 61.0f, 0.5f), false},
        {"other type", note, MidiEvent::createNoteOff(mm(), 1, 60.0f, 0.5f), false},
        {"sequencer note against plain event", MidiSeqEvent::createWithType(mm(), 4001, 1, 0, 60.0f, 0.5f), note,
         false},
        {"length and flags are not compared", seqA, seqB, true},
        {"other class", note, Integer::create(mm(), 4001), false},
        {"null", note, nullptr, false},
        {"raw strings with equal texts", MidiEvent::createMidiString(mm(), text("F0 F7")),
         MidiEvent::createMidiString(mm(), text("F0 F7")), true},
        {"raw strings with other texts", MidiEvent::createMidiString(mm(), text("F0 F7")),
         MidiEvent::createMidiString(mm(), text("F0 01 F7")), false},
        {"raw strings without texts", MidiEvent::createMidiString(mm(), nullptr),
         MidiEvent::createMidiString(mm(), nullptr), true},
        {"raw string with and without text", MidiEvent::createMidiString(mm(), text("F0 F7")),
         MidiEvent::createMidiString(mm(), nullptr), false},
        {"raw strings ignore the data values",
         [this] {
             // Data1 differs from the other event's 0 here, yet the pair must be equal: for raw
             // strings the text takes the place of the data values.
             MidiEvent* e = MidiEvent::createMidiString(mm(), text("F0 F7"));
             e->setData1(5.0f);
             return e;
         }(),
         MidiEvent::createMidiString(mm(), text("F0 F7")), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.a->equals(row.b), row.equal) << row.name;
}

// --- clones ---

TEST_F(MidiEventTest, CloneOwnsACopyOfItsDataObject)
{
    String* hex = text("F0 7E 7F 06 01 F7");
    MidiEvent* original = MidiEvent::createMidiString(mm(), hex);
    // Time, tag and next are all set to values a fresh event lacks, to separate what a clone
    // carries over from what it starts anew. The time is copied, the tag goes back to -1 and the
    // link is dropped, so cloning one event of a chain does not pull in the rest.
    original->setTime(2.5);
    original->setTag(4);
    original->setNext(MidiEvent::createEmpty(mm()));
    MidiEvent* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTypeCode(), MidiEvent::kTypeCode);
    EXPECT_TRUE(copy->equals(original));
    EXPECT_EQ(copy->getTime(), 2.5);
    EXPECT_EQ(copy->getTag(), -1);
    EXPECT_EQ(copy->getNext(), nullptr);
    EXPECT_EQ(copy->getRefCount(), 1u);
    ASSERT_NE(copy->getDataObject(), nullptr);
    EXPECT_NE(copy->getDataObject(), hex);
    EXPECT_EQ(hex->getRefCount(), 2u); // the test's pool and the original, not the clone

    // The clone and its text outlive the original and everything it held.
    copy->retain();
    dom.drain();
    // The count of 1 proves that the copied text belongs to the clone alone: after the drain no
    // pool entry is left on it, so it will end together with the clone.
    String* kept = String::cast(copy->getDataObject());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getRefCount(), 1u);
    EXPECT_STREQ(kept->getChars(), "F0 7E 7F 06 01 F7");
    copy->release();
}

TEST_F(MidiEventTest, CloneKeepsValuesAndIsIndependent)
{
    MidiEvent* original = MidiEvent::createControlChange(mm(), 0x21, 74, 0.5f);
    MidiEvent* copy = original->clone();
    EXPECT_EQ(copy->getType(), 4006u);
    EXPECT_EQ(copy->getChannelWord(), 0x21u);
    EXPECT_EQ(copy->getData1(), 74.0f);
    EXPECT_EQ(copy->getData2(), 0.5f);
    copy->setData2(1.0f);
    EXPECT_EQ(original->getData2(), 0.5f);
}

TEST_F(MidiEventTest, SequencerNoteCloneKeepsTheLengthAndStartsUnselected)
{
    MidiSeqEvent* original = MidiSeqEvent::create(mm(), 2, 96, 64.0f, 0.5f);
    // Selection is editing state, not part of the note, so the clone must start with flags 0
    // although the original has the flag set. The length is content and is kept at 96.
    original->setFlags(MidiSeqEvent::kSelected);
    original->setTime(3.0);
    original->setDataObject(text("x"));
    MidiSeqEvent* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTypeCode(), MidiSeqEvent::kTypeCode);
    EXPECT_EQ(copy->getType(), 4020u);
    EXPECT_EQ(copy->getLength(), 96.0);
    EXPECT_EQ(copy->getFlags(), 0u);
    EXPECT_EQ(copy->getTime(), 3.0);
    EXPECT_EQ(copy->getTag(), -1);
    ASSERT_NE(copy->getDataObject(), nullptr);
    EXPECT_NE(copy->getDataObject(), original->getDataObject());
    EXPECT_TRUE(copy->equals(original));
}

TEST_F(MidiEventTest, MessageCloneCarriesItsOwnEvent)
{
    String* hex = text("F0 F7");
    MidiEvent* event = MidiEvent::createMidiString(mm(), hex);
    // The last argument needs more than 32 bits, so a clone that narrowed the word anywhere on its
    // way would fail the comparison below.
    MidiMessage* original = MidiMessage::create(mm(), kSource, kTarget, event, 0xABCDEF0123ull);
    original->setValue(-5);
    MidiMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTypeCode(), MidiMessage::kTypeCode);
    EXPECT_EQ(copy->getType(), 4011u);
    EXPECT_EQ(copy->getSource(), kSource);
    EXPECT_EQ(copy->getTarget(), kTarget);
    EXPECT_EQ(copy->getWord(), 0xABCDEF0123ull);
    EXPECT_EQ(copy->getValue(), -5);
    MidiEvent* copied = copy->getMidiEvent();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, event);
    EXPECT_NE(copied->getDataObject(), hex);
    EXPECT_TRUE(copied->equals(event));

    // Two subscribers' clones share nothing with each other either.
    MidiMessage* second = original->clone();
    EXPECT_NE(second->getMidiEvent(), copied);
    EXPECT_NE(second->getMidiEvent()->getDataObject(), copied->getDataObject());

    // A change made by one receiver is not seen by the sender or the other receiver.
    copied->setData1(9.0f);
    EXPECT_EQ(event->getData1(), 0.0f);
    EXPECT_EQ(second->getMidiEvent()->getData1(), 0.0f);

    // The clone outlives the original.
    copy->retain();
    dom.drain();
    // After the drain the original message, its event, the text and the second clone are gone.
    // Counts of 1 on the clone's event and on that event's text mean each is held by its owner
    // only.
    EXPECT_EQ(copy->getMidiEvent()->getRefCount(), 1u);
    EXPECT_EQ(copy->getMidiEvent()->getDataObject()->getRefCount(), 1u);
    copy->release();
}

TEST_F(MidiEventTest, MessageWithoutEventClonesToOneWithout)
{
    MidiMessage* original = MidiMessage::create(mm(), kSource, kTarget, nullptr, 3);
    // Without an event there is nothing to take a type from, so it is set by hand. The clone must
    // copy this stored type rather than derive it from the missing event.
    original->setType(4001);
    MidiMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMidiEvent(), nullptr);
    EXPECT_EQ(copy->getType(), 4001u);
    EXPECT_EQ(copy->getWord(), 3u);
}

TEST_F(MidiEventTest, ScheduleCommandHasNoClone)
{
    MidiScheduleCommand* command = MidiScheduleCommand::create(mm(), kSource, kTarget, 4012, nullptr);
    // Taking the log also empties it, so what is read after the next call was written by that
    // call. The other log checks in these tests rely on the same order.
    logs.take();
    EXPECT_EQ(command->clone(), nullptr);
    EXPECT_TRUE(contains(logs.take(), "Clone not supported for this object!"));
}

// --- chains ---

// Builds a chain of `n` note events, each held by the one before; returns the first.
MidiEvent* makeChain(MemoryManager* mm, uint32_t n, std::vector<MidiEvent*>* events = nullptr)
{
    // Each event is held twice after this, by the autorelease pool and, apart from the first, by
    // its predecessor through setNext. Only a drain leaves the links as sole holders, and the
    // caller must retain the first event before it. A length of 0 returns null.
    MidiEvent* first = nullptr;
    MidiEvent* last = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        MidiEvent* event = MidiEvent::createNoteOn(mm, 0, float(i % 128), 0.5f);
        // The optional list receives plain pointers without references, so an entry is valid only
        // as long as the pool, the chain or the test holds that event.
        if (events)
            events->push_back(event);
        if (last)
            last->setNext(event);
        else
            first = event;
        last = event;
    }
    return first;
}

TEST_F(MidiEventTest, ChainLengthCountsUpTo128)
{
    // The count stops at 128, so a chain of 300 reports 128. A result of 128 therefore means that
    // many or more.
    const std::pair<uint32_t, uint32_t> rows[] = {{1, 1}, {2, 2}, {7, 7}, {8, 8}, {128, 128}, {300, 128}};
    for (const auto& [built, counted] : rows) {
        MidiEvent* first = makeChain(mm(), built);
        // Starts as true so that the check afterwards proves the call writes false, and does not
        // merely leave the flag alone.
        bool loop = true;
        EXPECT_EQ(first->chainLength(), counted) << built;
        EXPECT_EQ(first->chainLength(&loop), counted) << built;
        EXPECT_FALSE(loop);
    }
}

TEST_F(MidiEventTest, ChainThatLeadsBackIntoItselfIsReported)
{
    for (uint32_t size : {1u, 2u, 5u, 7u}) {
        SCOPED_TRACE(size);
        std::vector<MidiEvent*> events;
        MidiEvent* first = makeChain(mm(), size, &events);
        // Links the last event to the first, so the first turns up again after as many links as
        // the chain has events. For the sizes up to 7 that lies within the seven links the check
        // follows, and the count returned is the number of distinct events.
        events.back()->setNext(first);
        logs.take();
        bool loop = false;
        EXPECT_EQ(first->chainLength(&loop), size);
        EXPECT_TRUE(loop);
        EXPECT_TRUE(contains(logs.take(), "MidiEvent RECURSION ERROR"));
        // Without the flag the walk still ends, at the count's limit.
        EXPECT_EQ(first->chainLength(), 128u);
        events.back()->setNext(nullptr); // a loop would keep its events for ever
    }
    // A loop closing further out is beyond what the check looks at.
    std::vector<MidiEvent*> events;
    MidiEvent* first = makeChain(mm(), 9, &events);
    // With 9 events the first is met again only at the ninth link. The walk then goes round until
    // the limit and reports 128 with the flag false, so a false flag is no proof that a chain has
    // an end.
    events.back()->setNext(first);
    bool loop = true;
    EXPECT_EQ(first->chainLength(&loop), 128u);
    EXPECT_FALSE(loop);
    events.back()->setNext(nullptr);
}

TEST_F(MidiEventTest, IsInChainLooksSevenLinksAhead)
{
    std::vector<MidiEvent*> events;
    MidiEvent* first = makeChain(mm(), 10, &events);
    // The search begins at the next event, so an event is not in its own chain unless a loop leads
    // back to it.
    EXPECT_FALSE(first->isInChain(first));
    for (size_t i = 1; i <= 7; ++i)
        EXPECT_TRUE(first->isInChain(events[i])) << i;
    // Event 8 is eight links away and no longer looked at, although it does belong to the chain.
    // The answer false means not found within seven links.
    EXPECT_FALSE(first->isInChain(events[8]));
    EXPECT_FALSE(first->isInChain(nullptr));
    EXPECT_FALSE(first->isInChain(MidiEvent::createEmpty(mm())));
}

TEST_F(MidiEventTest, ReleasingTheFirstEventReleasesTheChain)
{
    std::vector<MidiEvent*> events;
    MidiEvent* first = makeChain(mm(), 5, &events);
    String* hex = text("F0 F7");
    events[3]->setDataObject(hex);
    first->retain();
    // A receiver that kept the fourth event keeps it and what follows it.
    events[3]->retain();
    dom.drain();
    // After the drain the first event has the test's reference only, and the fourth has two, from
    // the third event and from the test. The release ends events 0 to 2 one after another, lowers
    // the fourth to 1 and stops there, so the fifth and the text are still held through the
    // fourth.
    first->release();
    EXPECT_EQ(events[3]->getRefCount(), 1u);
    EXPECT_EQ(events[3]->getNext(), events[4]);
    EXPECT_EQ(events[4]->getRefCount(), 1u);
    EXPECT_EQ(hex->getRefCount(), 1u);
    events[3]->release();
}

// A chain let go at a buffer's cycle start ends its plain events as a run back to the pool,
// and any other event (one holding a data object) the ordinary way in between: the blocks must
// come back in the chain's order all the same, and an event somebody keeps stops the release
// there. A domain of its own, so one full chunk of event blocks is handed out and every
// freed block is served again in the order it came back.
TEST_F(MidiEventTest, BufferChainEndsItsEventsInChainOrder)
{
    // The numbers in the chain are indexes into the events made below and deliberately jump about,
    // so that the blocks' order in memory cannot pass for the chain's order.
    struct Row {
        const char* name;
        std::vector<int> chain; // events of the 128 made, in link order
        int withText;           // index into `chain` of the event holding a text, or -1
        int kept;               // index into `chain` of an event somebody keeps, or -1
    };
    const Row rows[] = {
        {"plain events", {9, 3, 40, 0, 127}, -1, -1},
        {"a text in the middle", {9, 3, 40, 0, 127}, 2, -1},
        {"a text first", {6, 1, 2}, 0, -1},
        {"kept after two", {11, 12, 13, 14}, -1, 2},
        {"several chains", {20, 21}, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ostrel_test::TestDomain own(41);
            std::vector<MidiEvent*> made;
            for (int i = 0; i < 128; ++i)
                made.push_back(MidiEvent::makeNoteOn(own.mm, 0, float(i), 0.5f).release());
            // Fill the pool's chunk: every block of the chunk is out, so what comes back next
            // is served next, in the order it came back.
            const uint32_t size = uint32_t(made[0]->getBlockSize());
            // Finds the pool by the block size the event itself reports, so the test follows the
            // event's real size instead of assuming one.
            ostrel_base::MemoryPool2* pool = own.mm->pooledAt(size);
            ASSERT_NE(pool, nullptr);
            std::vector<MidiEvent*> rest;
            // Goes on allocating until the pool has neither free nor nearly free blocks left. Any
            // block kept back there could be served ahead of those the chain returns and would
            // spoil the order check at the end.
            while (pool->freeBlocksLength() != 0 || pool->nearlyFreeLength() != 0)
                rest.push_back(MidiEvent::makeNoteOn(own.mm, 0, 1.0f, 0.5f).release());
            String* hex = nullptr;
            if (row.withText >= 0) {
                hex = String::create(own.mm, "F0 F7");
                // The test needs a reference of its own to read the count after the event holding
                // the text has ended.
                hex->retain();
                made[size_t(row.chain[size_t(row.withText)])]->setDataObject(hex);
            }
            const uint32_t hexRefs = hex ? hex->getRefCount() : 0;
            // Linking hands over the reference each event was made with, so the predecessor
            // becomes its only holder. With setNext, which retains, the events would have a second
            // reference and would not end with the chain.
            for (size_t i = 1; i < row.chain.size(); ++i)
                made[size_t(row.chain[i - 1])]->adoptNext(made[size_t(row.chain[i])]);
            MidiEvent* keptEvent = row.kept >= 0 ? made[size_t(row.chain[size_t(row.kept)])] : nullptr;
            if (keptEvent)
                keptEvent->retain();
            for (int i : row.chain)
                made[size_t(i)]->setInBuffer(true);
            // The events outside the chain end one by one first; then the chain.
            const uint32_t freesBefore = pool->getNumFree();
            {
                MidiEvent::BufferChainRelease release;
                release.release(made[size_t(row.chain[0])]);
                if (std::string(row.name) == "several chains") {
                    // Two more chains of one release, after the first.
                    made[30]->setInBuffer(true);
                    made[31]->setInBuffer(true);
                    release.release(made[30]);
                    release.release(made[31]);
                }
            } // the run is given back when the release ends
            // The events before the kept one end. In the row with 11, 12, 13, 14 and kept index 2,
            // that is 11 and 12, while 13 stays with 14 linked behind it. Without a kept event the
            // whole chain ends.
            const size_t ending = keptEvent ? size_t(row.kept) : row.chain.size();
            std::vector<int> expected(row.chain.begin(), row.chain.begin() + long(ending));
            if (std::string(row.name) == "several chains") {
                expected.push_back(30);
                expected.push_back(31);
            }
            EXPECT_EQ(pool->getNumFree() - freesBefore, uint32_t(expected.size()));
            if (hex) {
                EXPECT_EQ(hex->getRefCount(), hexRefs - 1); // its event ended
                hex->release();
            }
            if (keptEvent) {
                EXPECT_EQ(keptEvent->getRefCount(), 1u);
                // Events that survive leave the buffer: the mark must be cleared on the kept event
                // and on everything behind it, not only where the release stopped.
                for (MidiEvent* e = keptEvent; e; e = e->getNext())
                    EXPECT_FALSE(e->isInBuffer());
            }
            // Since no other block was free, the next allocations must come from the returned
            // blocks. For the first row they have to appear as the blocks of events 9, 3, 40, 0
            // and 127. Each new event is stored for release, because it now occupies that block.
            for (size_t i = 0; i < expected.size(); ++i) {
                void* block = MidiEvent::makeNoteOn(own.mm, 0, 2.0f, 0.5f).release();
                EXPECT_EQ(block, static_cast<void*>(made[size_t(expected[i])])) << "block " << i;
                rest.push_back(static_cast<MidiEvent*>(block));
            }
            // Drops the last reference on the kept event, which also ends what is linked behind
            // it.
            if (keptEvent)
                keptEvent->release();
            // Events that ended with a chain must be skipped. Their old pointers now refer to
            // blocks occupied by the events in the other list, and releasing both would free a
            // block twice.
            for (int i = 0; i < 128; ++i)
                if (std::find(row.chain.begin(), row.chain.end(), i) == row.chain.end() &&
                    !(std::string(row.name) == "several chains" && (i == 30 || i == 31)))
                    made[size_t(i)]->release();
            for (MidiEvent* e : rest)
                e->release();
            // No block out and a check result of 0 show that each event ended exactly once and
            // that the pool's own lists still agree.
            EXPECT_EQ(pool->blocksOut(), 0u);
            EXPECT_EQ(pool->check(), 0u);
        }
        // The row's own domain has ended at this point, so the fixture's domain is bound again
        // before the next row or the fixture's clean-up uses it.
        dom.bind();
    }
}

// The cycle-start walk takes the chain's plain events of the running domain's pool into its
// run and leaves every other event to the ordinary release, wherever it stands in the chain:
// one somebody keeps (the rest of the chain stays linked behind it, out of the buffer), one
// holding a data object, one of the general heap. What ends and what stays is the same.
TEST_F(MidiEventTest, BufferChainLeavesEveryOtherEventToTheOrdinaryRelease)
{
    // The kinds differ in what the walk can do with them: a plain event has one reference, no
    // object and a pool block, and each of the others breaks exactly one of these conditions.
    enum Kind { kPlain, kKept, kText, kHeap };
    struct Row {
        const char* name;
        std::vector<Kind> chain;
    };
    const Row rows[] = {
        {"kept first", {kKept, kPlain, kPlain}},
        {"kept last", {kPlain, kPlain, kKept}},
        {"a text last", {kPlain, kPlain, kText}},
        {"a heap event first", {kHeap, kPlain, kPlain}},
        {"heap, text and plain events mixed", {kPlain, kHeap, kPlain, kText, kPlain}},
        {"only heap events", {kHeap, kHeap}},
        {"one plain event", {kPlain}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ostrel_test::TestDomain own(43);
            // Made first, so the pool for events is there whatever the chain holds.
            MidiEvent* spare = MidiEvent::makeNoteOn(own.mm, 0, 1.0f, 0.5f).release();
            String* hex = String::create(own.mm, "F0 F7");
            hex->retain();
            std::vector<MidiEvent*> chain;
            MidiEvent* kept = nullptr;
            for (Kind k : row.chain) {
                // A null manager puts the event on the general heap. It ends with the chain like
                // the others, but its block never belonged to the pool.
                MidiEvent* e = MidiEvent::makeNoteOn(k == kHeap ? nullptr : own.mm, 0, 60.0f, 0.5f).release();
                if (k == kText)
                    e->setDataObject(hex);
                if (k == kKept) {
                    // Gives the event a second reference besides the one the chain takes over, so
                    // the release lowers it from 2 to 1 instead of ending it.
                    e->retain();
                    kept = e;
                }
                if (!chain.empty())
                    chain.back()->adoptNext(e);
                e->setInBuffer(true);
                chain.push_back(e);
            }
            const uint32_t hexRefs = hex->getRefCount();
            // The size is computed rather than read from an event, because a chain may consist of
            // heap events, whose recorded size is not rounded.
            ostrel_base::MemoryPool2* pool = own.mm->pooledAt(ostrel_base::roundUp16(uint32_t(sizeof(MidiEvent))));
            ASSERT_NE(pool, nullptr);
            const uint32_t freesBefore = pool->getNumFree();
            {
                MidiEvent::BufferChainRelease release;
                release.release(chain.front());
            }
            // Everything before the kept event ends; the pool takes back the blocks of its own.
            uint32_t ended = 0;
            bool textEnded = false;
            size_t at = 0;
            // Only compares pointers, as the events before the kept one have already ended and
            // must not be read. With no kept event the pointer is null and matches nothing, so the
            // loop covers the whole chain.
            for (; at < chain.size() && chain[at] != kept; ++at) {
                // Heap events end too but do not show in the pool's counter. The mixed row with
                // three plain events, one heap event and one holding the text therefore expects 4
                // frees for 5 ended events.
                ended += row.chain[at] == kPlain || row.chain[at] == kText;
                textEnded |= row.chain[at] == kText;
            }
            EXPECT_EQ(pool->getNumFree() - freesBefore, ended);
            EXPECT_EQ(hex->getRefCount(), textEnded ? hexRefs - 1 : hexRefs);
            if (kept) {
                EXPECT_EQ(kept->getRefCount(), 1u);
                for (size_t i = at; i < chain.size(); ++i) {
                    EXPECT_FALSE(chain[i]->isInBuffer()) << "event " << i;
                    EXPECT_EQ(chain[i]->getNext(), i + 1 < chain.size() ? chain[i + 1] : nullptr) << "event " << i;
                }
                // The chain behind the kept event is held only through it, so this one release
                // ends them all and lets the pool come out empty below.
                kept->release();
            }
            hex->release();
            spare->release();
            EXPECT_EQ(pool->blocksOut(), 0u);
            EXPECT_EQ(pool->check(), 0u);
        }
        dom.bind();
    }
}

// Runs `work` on a thread with a small stack: a release that recursed once per link would
// overflow it long before the end of a long chain.
void runOnSmallStack(std::function<void()> work)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // pthread_create takes. The work is reached through the argument instead.
    auto body = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &work), 0);
    // The thread works on the caller's function object by address, so the call must not return
    // before the thread has finished.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(MidiEventTest, LongChainReleasesWithoutDeepRecursion)
{
    // With 256 KiB of stack and 100000 links there are fewer than 3 bytes of stack per link, less
    // than any call frame, so only a release that loops along the chain can finish.
    constexpr uint32_t kEvents = 100000;
    MidiEvent* first = makeChain(mm(), kEvents);
    first->retain();
    dom.drain(); // every event is now held only by the one before it
    EXPECT_EQ(first->chainLength(), 128u);
    // Read after the drain, so the pool's own clean-up is not counted. The comparison is at least
    // and not exactly, which leaves room for other blocks freed along the way.
    const uint32_t freesBefore = mm()->getRecentFrees();
    // The thread releases while the test thread waits, so the domain's objects are used by
    // one thread at a time.
    runOnSmallStack([first] { first->release(); });
    EXPECT_GE(mm()->getRecentFrees() - freesBefore, kEvents);
}

TEST_F(MidiEventTest, LongChainInsideAMessageReleasesWithTheMessage)
{
    MidiEvent* first = makeChain(mm(), 100000);
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, first, 0);
    message->retain();
    // The drain leaves the message as the first event's only holder. Its release must then end
    // itself and 100000 events, which is where the 100001 below comes from.
    dom.drain();
    const uint32_t freesBefore = mm()->getRecentFrees();
    runOnSmallStack([message] { message->release(); });
    EXPECT_GE(mm()->getRecentFrees() - freesBefore, 100001u);
}

TEST_F(MidiEventTest, ParsingIntoAChainHeadLetsGoOfTheChain)
{
    std::vector<MidiEvent*> events;
    MidiEvent* first = makeChain(mm(), 3, &events);
    // The second event now has three references: the pool's, the first event's link and the
    // test's. Parsing new bytes into the first event must give up the link, which leaves 2.
    events[1]->retain();
    const uint8_t bytes[] = {0x90, 0x3C, 0x40};
    first->parseMidi(bytes, 3);
    EXPECT_EQ(first->getNext(), nullptr);
    EXPECT_EQ(events[1]->getRefCount(), 2u); // the pool and the test
    events[1]->release();
}

// --- casts and print texts ---

TEST_F(MidiEventTest, CastsAcceptTheirClassesAndRefuseOthers)
{
    MidiEvent* event = MidiEvent::createEmpty(mm());
    MidiSeqEvent* seq = MidiSeqEvent::create(mm(), 0, 0, 60.0f, 0.5f);
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, event, 0);
    MidiScheduleCommand* command = MidiScheduleCommand::create(mm(), kSource, kTarget, 4012, nullptr);
    Integer* number = Integer::create(mm(), 1);

    // The cast is stored as a function and not as a result, because it has to run inside the loop
    // after the log was emptied. Done while the table is built, its complaint would be thrown away
    // with the earlier log text.
    struct Row {
        const char* name;
        std::function<Object*()> cast;
        Object* expected;
        const char* complaint; // null when the cast succeeds
    };
    // A cast follows the class relation: a sequencer note passes as an event, but an event does
    // not pass as a sequencer note, nor a message as a schedule command. Null gives null without a
    // complaint, so a null result alone does not tell a wrong class from a missing object.
    const Row rows[] = {
        {"event", [&] { return MidiEvent::cast(event); }, event, nullptr},
        {"sequencer note as event", [&] { return MidiEvent::cast(seq); }, seq, nullptr},
        {"null event", [&] { return MidiEvent::cast(nullptr); }, nullptr, nullptr},
        {"integer as event", [&] { return MidiEvent::cast(number); }, nullptr, "MidiEvent: illegal cast!"},
        {"message as event", [&] { return MidiEvent::cast(message); }, nullptr, "MidiEvent: illegal cast!"},
        {"sequencer note", [&] { return MidiSeqEvent::cast(seq); }, seq, nullptr},
        {"event as sequencer note", [&] { return MidiSeqEvent::cast(event); }, nullptr,
         "MidiSeqEvent: illegal cast!"},
        {"message", [&] { return MidiMessage::cast(message); }, message, nullptr},
        {"event as message", [&] { return MidiMessage::cast(event); }, nullptr, "MidiMessage: illegal cast!"},
        {"null message", [&] { return MidiMessage::cast(nullptr); }, nullptr, nullptr},
        {"schedule command", [&] { return MidiScheduleCommand::cast(command); }, command, nullptr},
        {"message as schedule command", [&] { return MidiScheduleCommand::cast(message); }, nullptr,
         "MidiScheduleCommand: illegal cast!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        EXPECT_EQ(row.cast(), row.expected);
        const std::string said = logs.take();
        if (row.complaint)
            EXPECT_TRUE(contains(said, row.complaint)) << said;
        else
            EXPECT_FALSE(contains(said, "illegal cast")) << said;
    }
}

TEST_F(MidiEventTest, PrintTexts)
{
    // The text depends on the type and not only on the class. A sequencer note prints its note
    // form only with its own type 4020, and with type 4001 falls back to naming the type. Messages
    // and commands print just their event type.
    const std::pair<Object*, const char*> rows[] = {
        {MidiEvent::createControlChange(mm(), 1, 7, 0.5f), "[MIDI ev: 4006  CC 7 1 0.500000]\n"},
        {MidiEvent::createNoteOff(mm(), 2, 60.0f, 0.25f), "[MIDI ev: 4002  NOTE Off 60 2 0.250000]\n"},
        {MidiEvent::createNoteOn(mm(), 3, 61.0f, 1.0f), "[MIDI ev: 4001  NOTE ON 61 3 1.000000]\n"},
        {MidiEvent::createPitchWheel(mm(), 4, -0.5f), "[MIDI ev: 4003  DATA: 4 0.000000 -0.500000 ]\n"},
        {MidiSeqEvent::create(mm(), 5, 0, 64.0f, 0.5f), "        Note 64 (0.50) Ch5\n"},
        {MidiSeqEvent::createWithType(mm(), 4001, 5, 0, 64.0f, 0.5f), "        MidiSeqEvent, type 4001\n"},
        {MidiMessage::create(mm(), kSource, kTarget, MidiEvent::createNoteOn(mm(), 0, 1.0f, 1.0f), 0),
         "MidiMessage[eventType: 4001]\n"},
        {MidiScheduleCommand::create(mm(), kSource, kTarget, 4012, nullptr), "MidiScheduleCommand[eventType: 4012]\n"},
    };
    for (const auto& [object, expected] : rows) {
        logs.take();
        object->print();
        EXPECT_EQ(logs.take(), expected);
    }
}

// --- sequencer notes ---

TEST_F(MidiEventTest, SequencerNoteFactoriesAndFlags)
{
    MidiSeqEvent* note = MidiSeqEvent::create(mm(), 0, 0, 60.0f, 0.5f);
    EXPECT_EQ(note->getType(), 4020u);
    EXPECT_EQ(note->getLength(), 0.0);
    EXPECT_EQ(note->getData1(), 60.0f);
    EXPECT_EQ(note->getVelocity(), 0.5f);
    EXPECT_EQ(note->getTag(), -1);
    EXPECT_EQ(note->getFlags(), 0u);

    // Setting flags adds to those already set: 1 and then 4 give 5. Testing returns the bits that
    // match, and clearing 1 from 5 leaves 4.
    note->setFlags(1);
    note->setFlags(4);
    EXPECT_EQ(note->getFlags(), 5u);
    EXPECT_EQ(note->testFlags(1), 1u);
    EXPECT_EQ(note->testFlags(2), 0u);
    note->clearFlags(1);
    EXPECT_EQ(note->getFlags(), 4u);

    // The length is kept as a whole number, cut toward zero: 47.9 becomes 47 and -3.5 becomes -3,
    // so negative lengths are not raised to 0. NaN and infinity have no whole value and become 0.
    const std::pair<double, double> lengths[] = {{48.0, 48.0}, {47.9, 47.0}, {-3.5, -3.0},
                                                 {std::nan(""), 0.0}, {INFINITY, 0.0}};
    for (const auto& [given, kept] : lengths) {
        note->setLength(given);
        EXPECT_EQ(note->getLength(), kept) << given;
    }

    MidiSeqEvent* typed = MidiSeqEvent::createWithType(mm(), 4001, 3, 24, 62.0f, 1.0f);
    EXPECT_EQ(typed->getType(), 4001u);
    EXPECT_EQ(typed->getChannelWord(), 3u);
    EXPECT_EQ(typed->getLength(), 24.0);
    EXPECT_TRUE(typed->isNoteOn());

    MidiSeqEvent* placed = Object::construct<MidiSeqEvent>(mm());
    placed->setup(4020, 1, 12, 50.0f, 0.25f);
    EXPECT_EQ(placed->getRefCount(), 1u);
    EXPECT_EQ(placed->getLength(), 12.0);
    EXPECT_EQ(placed->getData1(), 50.0f);
}

// --- MIDI messages ---

TEST_F(MidiEventTest, MessageTakesTheTypeOfItsEventAndHoldsIt)
{
    MidiEvent* event = MidiEvent::createControlChange(mm(), 0, 1, 0.5f);
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, event, 77);
    EXPECT_EQ(message->getType(), 4006u);
    EXPECT_EQ(message->getMidiEvent(), event);
    EXPECT_EQ(message->getWord(), 77u);
    EXPECT_EQ(message->getValue(), 0);
    EXPECT_EQ(message->isMessage(), 1u);
    EXPECT_EQ(event->getRefCount(), 2u);

    MidiEvent* other = MidiEvent::createNoteOn(mm(), 0, 1, 0.5f);
    // Setting another event must release the old one and retain the new one. The old event goes
    // back to the pool's single reference, and the new one has the pool's and the message's.
    message->setMidiEvent(other);
    EXPECT_EQ(event->getRefCount(), 1u);
    EXPECT_EQ(other->getRefCount(), 2u);

    message->retain();
    dom.drain();
    EXPECT_EQ(other->getRefCount(), 1u);
    message->release();

    MidiMessage* placed = Object::construct<MidiMessage>(mm());
    placed->setup(kSource, kTarget, MidiEvent::createPitchWheel(mm(), 0, 0.0f), 5);
    EXPECT_EQ(placed->getType(), 4003u);
    EXPECT_EQ(placed->getRefCount(), 1u);
}

TEST_F(MidiEventTest, MessageTakesItsEventAlongToAnotherDomain)
{
    MidiEvent* event = MidiEvent::createNoteOn(mm(), 0, 60.0f, 1.0f);
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, event, 0);
    {
        ostrel_test::TestDomain other(2);
        // Binds the fixture's domain again after the second one was made, since the message still
        // belongs to it when its manager is cleared.
        dom.bind();
        // The move takes two steps, out of the old domain and into the new one, and between them
        // neither object has an owner. Both steps must reach the event inside the message, or the
        // two would end up in different domains.
        message->clearMemoryManager();
        EXPECT_EQ(message->ownerManager(), nullptr);
        EXPECT_EQ(event->ownerManager(), nullptr);
        message->setDomain(other.domain);
        EXPECT_EQ(message->ownerManager(), other.mm);
        EXPECT_EQ(event->ownerManager(), other.mm);
        // Back home before the other domain ends.
        message->setDomain(dom.domain);
        EXPECT_EQ(event->ownerManager(), mm());
    }
    dom.bind();
}

TEST_F(MidiEventTest, MessageWalkReachesItsEventAndTheEventsText)
{
    String* hex = text("F0 F7");
    MidiEvent* event = MidiEvent::createMidiString(mm(), hex);
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, event, 0);
    // Static so that the lambda below can fill it without a capture and still be passed as a plain
    // function. Being static it outlives the test, so it is cleared before use in case the test
    // runs more than once in a process.
    static std::vector<Object*> reached;
    reached.clear();
    message->traverse(FunctionVisitor::create(mm(), [](Visitor*, Object* o, Object*) { reached.push_back(o); },
                                              nullptr),
                      nullptr);
    message->traverse(Visitor::create(mm()), nullptr);
    // The holder is visited before what it holds: message, event, text. The second walk uses a
    // visitor without the function and so adds nothing to the list.
    EXPECT_EQ(reached, (std::vector<Object*>{message, event, hex}));
}

// --- schedule commands ---

TEST_F(MidiEventTest, ScheduleCommandHoldsItsObjectsAndHasNoUndo)
{
    // The MIDI buffer lives in the module layer; any object stands in for it here.
    String* buffer = text("buffer");
    String* endpoint = text("endpoint");
    String* third = text("third");
    MidiScheduleCommand* command = MidiScheduleCommand::create(mm(), kSource, kTarget, 4012, buffer);
    EXPECT_EQ(command->getType(), 4012u);
    EXPECT_EQ(command->getSource(), kSource);
    EXPECT_EQ(command->getTarget(), kTarget);
    EXPECT_EQ(command->getValue(), 0u);
    EXPECT_EQ(command->getMidiBuffer(), buffer);
    EXPECT_EQ(command->getEndpoint(), nullptr);
    EXPECT_EQ(command->getObject3(), nullptr);
    command->setEndpoint(endpoint);
    command->setObject3(third);
    EXPECT_EQ(buffer->getRefCount(), 2u);
    EXPECT_EQ(endpoint->getRefCount(), 2u);

    logs.take();
    // Having no undo is a normal answer here: the result is null and nothing is logged, unlike the
    // attempt to clone a command, which logs a message.
    EXPECT_EQ(command->getUndoCommand(), nullptr);
    EXPECT_EQ(logs.take(), "");

    command->retain();
    dom.drain();
    EXPECT_EQ(buffer->getRefCount(), 1u);
    EXPECT_EQ(endpoint->getRefCount(), 1u);
    EXPECT_EQ(third->getRefCount(), 1u);
    // This second reference keeps the buffer readable after the command ends. The release then
    // takes it from 2 to 1, while the endpoint and the third object, held by the command alone,
    // end with it.
    buffer->retain();
    command->release();
    EXPECT_EQ(buffer->getRefCount(), 1u);
    buffer->release();
}

// The factories init a fresh event without the event reset; an event set up in place the full
// way (object init, reset, fields) is the reference: every field, the count and the pool.
TEST_F(MidiEventTest, FactoriesGiveWhatTheFullSetUpGives)
{
    struct Row {
        uint32_t type, channel;
        float data1, data2;
    };
    // The values are picked to reveal shortcuts: a channel word wider than four bits, a negative
    // zero, and data beyond the usual range such as 2.0.
    const Row rows[] = {{MidiEvent::kNoteOn, 3, 60.0f, 0.8f},    {MidiEvent::kNoteOff, 0x1F2, 1.5f, -0.0f},
                        {MidiEvent::kPitchWheel, 0, 0.0f, -1.0f}, {MidiEvent::kControlChange, 15, 7.0f, 2.0f},
                        {MidiEvent::kNrpn, 1, 300.0f, 0.5f},     {MidiEvent::kProgramChange, 9, 127.0f, 0.0f}};
    logs.take();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const uint32_t pooled = dom.domain->getAutoreleasePoolSize();
        MidiEvent* made = MidiEvent::create(mm(), row.type, row.channel, row.data1, row.data2);
        ASSERT_NE(made, nullptr);
        // Checked before the second event is constructed, so that the difference of one entry can
        // come from the factory call only.
        EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), pooled + 1) << "made autoreleased";
        MidiEvent* full = ostrel_base::Object::construct<MidiEvent>(mm());
        ASSERT_NE(full, nullptr);
        full->setup(row.type, row.channel, row.data1, row.data2);
        EXPECT_EQ(made->getType(), full->getType());
        EXPECT_EQ(made->getChannelWord(), full->getChannelWord());
        const float values[4] = {made->getData1(), full->getData1(), made->getData2(), full->getData2()};
        // Compares the bytes, because a float comparison treats 0.0 and -0.0 as equal and would
        // miss a lost sign in the note off row.
        EXPECT_EQ(std::memcmp(&values[0], &values[1], sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&values[2], &values[3], sizeof(float)), 0);
        EXPECT_EQ(made->getTag(), full->getTag());
        EXPECT_EQ(made->getTime(), full->getTime());
        EXPECT_EQ(made->getDataObject(), full->getDataObject());
        EXPECT_EQ(made->getNext(), full->getNext());
        EXPECT_EQ(made->isInBuffer(), full->isInBuffer());
        EXPECT_EQ(made->getRefCount(), full->getRefCount());
        EXPECT_EQ(made->getTypeCode(), full->getTypeCode());
        EXPECT_TRUE(made->equals(full));
    }
    EXPECT_EQ("", logs.take());
}

} // namespace
} // namespace ostrel_event_test
