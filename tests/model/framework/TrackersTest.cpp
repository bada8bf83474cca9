// The runtime trackers modules keep while they render MIDI: held notes per channel and note
// (NoteTracker), the held chord (ChordTracker) and a port's activity record (MidiTracker).
// They run on the render thread, so the steady state is checked for heap calls.

#include "base/BaseFixture.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MidiTracker.h"
#include "model/framework/NoteTracker.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_model::ChordTracker;
using ostrel_model::MediaBuffer;
using ostrel_model::MidiTracker;
using ostrel_model::NoteInfo;
using ostrel_model::NoteTracker;

namespace {

// Drives three trackers with events built from mm() and reads back what they hold, send or report.
// Trackers, buffers and lists pass through keep(), which retains them until the destructor lets
// them go; events are handed straight to the tracker. NoteTracker and ChordTracker are checked by
// ending held notes and looking at what remains, MidiTracker by its two reports, which also reset
// its record of changes. The allocation tests run one warm-up cycle before they start to count.
class TrackersTest : public ostrel_test::BaseTest {
protected:
    // The body runs before the base fixture is torn down, so the objects are released while the
    // base members they were created from still exist.
    ~TrackersTest() override
    {
        for (Object* obj : held)
            obj->release();
    }
    template <class T>
    T* keep(T* obj)
    {
        // This retain is paired with one release in the destructor, so an object goes through
        // keep() once.
        obj->retain();
        held.push_back(obj);
        return obj;
    }
    // The default velocity must stay above 0, because the trackers take a note-on of velocity 0 as
    // the end of the note.
    MidiEvent* on(uint32_t channel, float note, float velocity = 0.8f)
    {
        return MidiEvent::createNoteOn(mm(), channel, note, velocity);
    }
    MidiEvent* off(uint32_t channel, float note) { return MidiEvent::createNoteOff(mm(), channel, note, 0.0f); }
    // (channel, note, velocity) of every event of one frame, in chain order.
    static std::vector<std::tuple<uint32_t, float, float>> eventsOf(MediaBuffer* b, uint32_t frame)
    {
        std::vector<std::tuple<uint32_t, float, float>> out;
        // The type is checked here because the tuples do not carry it. A wrong type fails the
        // test, but the event is still listed.
        for (MidiEvent* e = b->getFirstEvent(frame); e; e = e->getNext()) {
            EXPECT_EQ(MidiEvent::kNoteOff, e->getType());
            out.emplace_back(e->getChannel(), e->getData1(), e->getData2());
        }
        return out;
    }

    std::vector<Object*> held;
};

// --- NoteTracker ---

TEST_F(TrackersTest, NoteKeysSeparateChannelsAndTwoDecimals)
{
    struct Case {
        uint32_t channel;
        float note;
        int32_t key;
    };
    // A key is channel x 100000 plus note x 100: channel 2 with note 60.5 gives 200000 + 6050 =
    // 206050. NAN counts as note part 0. The note part is limited to 99999 either way, so -1.0e9
    // on channel 1 gives 100000 - 99999 = 1.
    const Case cases[] = {
        {2, 60.5f, 206050}, {0, 60.25f, 6025}, {0, 60.5f, 6050}, {0, 127.0f, 12700},
        {1, 27.0f, 102700}, {15, 127.99f, 1512799}, {3, NAN, 300000},
        // Far outside the note range the note part stays inside its channel's step.
        {0, 1.0e9f, 99999}, {1, -1.0e9f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, NoteTracker::noteKey(c.channel, c.note)) << c.channel << " " << c.note;
}

TEST_F(TrackersTest, RepeatedNoteOnIsHeldTwiceAndEndsOldestFirst)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    t->noteOnWithAlt(on(0, 60), 61.0f);
    t->noteOnWithAlt(on(0, 60), 62.0f);
    // count() counts keys, not note-ons: both presses share key 6000.
    EXPECT_EQ(1u, t->count());

    // The altValue tells the two presses apart, since channel and note are equal. 61 came first,
    // so it has to end first.
    NoteInfo* first = t->noteOff(off(0, 60));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(61.0f, first->getAltValue());
    EXPECT_EQ(nullptr, first->getNextNoteInfo()); // detached from the note still held
    // The key stays counted until its last press has ended.
    EXPECT_EQ(1u, t->count());

    NoteInfo* second = t->noteOff(off(0, 60));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(62.0f, second->getAltValue());
    EXPECT_EQ(0u, t->count());
    EXPECT_EQ(nullptr, t->noteOff(off(0, 60))); // nothing held: harmless
}

TEST_F(TrackersTest, FractionalNotesOfOneChannelAreDistinctKeys)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    t->noteOn(on(0, 60.25f));
    t->noteOn(on(0, 60.5f));
    EXPECT_EQ(2u, t->count());
    // 60.25 and 60.5 become keys 6025 and 6050, so this note-off must leave the first one held.
    NoteInfo* ended = t->noteOff(off(0, 60.5f));
    ASSERT_NE(nullptr, ended);
    EXPECT_EQ(60.5f, ended->getNoteNum());
    EXPECT_EQ(1u, t->count());
}

// With channel x 10000 these two notes shared key 12700: ending one ended the other, and the
// note of channel 1 stuck.
TEST_F(TrackersTest, Channel0Note127AndChannel1Note27AreDifferentNotes)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    t->noteOnWithAlt(on(0, 127), 1.0f);
    t->noteOnWithAlt(on(1, 27), 2.0f);
    // The keys are now 12700 and 102700.
    EXPECT_EQ(2u, t->count());

    NoteInfo* ended = t->noteOff(off(1, 27));
    ASSERT_NE(nullptr, ended);
    EXPECT_EQ(1u, ended->getChannel());
    EXPECT_EQ(27.0f, ended->getNoteNum());
    EXPECT_EQ(2.0f, ended->getAltValue());
    // A second note-off finds nothing, although the note of channel 0 is still held.
    EXPECT_EQ(nullptr, t->noteOff(off(1, 27)));

    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 4));
    t->allNotesOff(out, 0);
    using Off = std::tuple<uint32_t, float, float>;
    // Only channel 0 is left to end. The 0.5 is the velocity allNotesOff gives its note-offs; the
    // note came in with 0.8.
    EXPECT_EQ((std::vector<Off>{{0u, 127.0f, 0.5f}}), eventsOf(out, 0));
}

TEST_F(TrackersTest, TrackEventHoldsNoteOnsAndEndsNoteOffsOnly)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    t->trackEvent(on(0, 60));
    t->trackEvent(on(0, 64));
    // These two carry the numbers of the held notes. A tracker that went by number without looking
    // at the type would end them, and the count would not stay at 2.
    t->trackEvent(MidiEvent::createControlChange(mm(), 0, 60, 0.5f));
    t->trackEvent(MidiEvent::createPolyPressure(mm(), 0, 64, 0.5f));
    t->trackEvent(nullptr);
    EXPECT_EQ(2u, t->count());
    t->trackEvent(on(0, 60, 0.0f)); // a note-on of velocity 0 ends the note
    EXPECT_EQ(1u, t->count());
    t->trackEvent(off(0, 64));
    EXPECT_EQ(0u, t->count());
}

TEST_F(TrackersTest, AllNotesOffSendsEveryHeldNoteAsItCameIn)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 8));
    t->allNotesOff(out, 5); // an empty tracker sends nothing
    EXPECT_TRUE(out->isEmpty());

    // The altValue is what a note-rewriting module sent; the note-off carries the incoming note.
    t->noteOnWithAlt(on(0, 60), 72.0f);
    t->noteOnWithAlt(on(0, 60.5f), 73.0f);
    t->noteOnWithAlt(on(3, 64), 76.0f);
    t->allNotesOff(out, 5);
    EXPECT_EQ(0u, t->count());

    using Off = std::tuple<uint32_t, float, float>;
    std::vector<Off> sent = eventsOf(out, 5);
    // The order in which different keys are sent is not part of the check, so both sides are
    // compared sorted.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ((std::vector<Off>{{0u, 60.0f, 0.5f}, {0u, 60.5f, 0.5f}, {3u, 64.0f, 0.5f}}), sent);
    // The note-offs belong to the frame that was asked for and must not show up in another one.
    for (uint32_t f = 0; f < 8; ++f) {
        if (f != 5) {
            EXPECT_EQ(nullptr, out->getFirstEvent(f)) << f;
        }
    }
}

TEST_F(TrackersTest, AllNotesOffEndsEachRepeatOfAKey)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 2));
    // Three presses of one key: count() would say 1, yet the receiver needs three note-offs.
    for (int i = 0; i < 3; ++i)
        t->noteOn(on(2, 48));
    t->allNotesOff(out, 1);
    using Off = std::tuple<uint32_t, float, float>;
    EXPECT_EQ((std::vector<Off>(3, Off{2u, 48.0f, 0.5f})), eventsOf(out, 1));
    EXPECT_EQ(nullptr, t->noteOff(off(2, 48)));
}

TEST_F(TrackersTest, ClearForgetsWithoutSendingAndPrintListsWhatIsHeld)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    t->noteOn(on(1, 60));
    t->noteOn(on(1, 60));
    dom.domain->setLogLevel(kLogPlain);
    // Takes away what was logged so far, so the text searched below comes from the print alone.
    logs.take();
    t->printRemainingNotes();
    const std::string text = logs.take();
    // Two note-ons of one note make one key: 1 x 100000 + 60 x 100 = 106000.
    EXPECT_NE(std::string::npos, text.find("NoteTracker.printRemainingNotes, numKeys: 1")) << text;
    EXPECT_NE(std::string::npos, text.find(".. key: 106000")) << text;
    EXPECT_NE(std::string::npos, text.find("noteNum: 60.000000 channel: 1")) << text;
    t->clear();
    EXPECT_EQ(0u, t->count());
}

TEST_F(TrackersTest, NoteTrackingAllocatesNothingOnceWarm)
{
    NoteTracker* t = keep(NoteTracker::create(mm()));
    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, 4));
    // A cycle holds six notes under four keys. The two note-offs end one press of channel 0 note
    // 60 and the 64.5 of channel 1, which leaves four notes under three keys for allNotesOff.
    auto cycle = [&] {
        for (uint32_t ch = 0; ch < 2; ++ch) {
            t->trackEvent(on(ch, 60));
            t->trackEvent(on(ch, 60));
            t->noteOnWithAlt(on(ch, 64.5f), 66.0f);
        }
        t->trackEvent(off(0, 60));
        t->noteOff(off(1, 64.5f));
        t->allNotesOff(out, 2);
        // The sent events are let go before the drain, so the next cycle starts from the same
        // state as this one.
        out->releaseMidiEvents();
        dom.drain();
    };
    cycle(); // the first cycle fills the pools
    // Created after the warm-up, so the heap calls of the first cycle are not counted.
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 50; ++i)
        cycle();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(0u, t->count());
}

// --- ChordTracker ---

std::vector<float> notesOf(ChordTracker* c)
{
    std::vector<float> out;
    // Reads the notes in the tracker's own order, which is what the order tests compare.
    for (uint32_t i = 0; i < c->getNumNotes(); ++i)
        out.push_back(static_cast<MidiEvent*>(c->getNotes()->get(i))->getData1());
    return out;
}

TEST_F(TrackersTest, ChordKeepsArrivalOrderOrAscendingOrder)
{
    for (uint32_t sorted : {0u, 1u}) {
        ChordTracker* c = keep(ChordTracker::create(mm()));
        c->setSorted(sorted);
        for (float n : {64.0f, 67.0f, 60.0f})
            c->noteOn(on(0, n));
        if (sorted) {
            EXPECT_EQ((std::vector<float>{60, 64, 67}), notesOf(c));
            // The last note is the last in the list, not the latest to arrive: here 67, although
            // 60 came in last.
            EXPECT_EQ(67.0f, c->getLastNoteNum());
        } else {
            EXPECT_EQ((std::vector<float>{64, 67, 60}), notesOf(c));
            EXPECT_EQ(60.0f, c->getLastNoteNum());
        }
    }
    ChordTracker* empty = keep(ChordTracker::create(mm()));
    // With nothing held the result is 0, which is also a note number, so getNumNotes() has to tell
    // the two apart.
    EXPECT_EQ(0.0f, empty->getLastNoteNum());
    EXPECT_EQ(12u, empty->getMaxNotes());
    EXPECT_EQ(0u, empty->isChanged());
}

TEST_F(TrackersTest, ChordHoldsOneEventPerWholeNoteNumber)
{
    ChordTracker* c = keep(ChordTracker::create(mm()));
    MidiEvent* first = on(0, 60.0f, 0.3f);
    c->noteOn(first);
    c->noteOn(on(0, 60.7f, 0.9f)); // the same note: the first event stays
    ASSERT_EQ(1u, c->getNumNotes());
    MidiEvent* stored = static_cast<MidiEvent*>(c->getNotes()->get(0));
    EXPECT_NE(first, stored); // noteOn keeps a copy
    EXPECT_EQ(0.3f, stored->getVelocity());
    EXPECT_TRUE(c->isChanged());

    // The flag stays up until it is reset by hand. Without this the check after the note-off would
    // pass on the change left by the note-on.
    c->setChanged(0);
    // Matching goes by the whole number, so 60.7 ends the note stored as 60.0.
    c->noteOff(off(0, 60.7f));
    EXPECT_EQ(0u, c->getNumNotes());
    EXPECT_TRUE(c->isChanged());

    MidiEvent* own = on(0, 62);
    c->addNote(own, 0);
    EXPECT_EQ(own, c->getNotes()->get(0)); // without copy the event itself is held
    c->addNote(on(0, 62.2f, 0.0f), 1); // velocity 0 ends the note
    EXPECT_EQ(0u, c->getNumNotes());
}

TEST_F(TrackersTest, ChordStopsAtItsLimitButStillLetsGo)
{
    ChordTracker* c = keep(ChordTracker::create(mm()));
    // Notes 40 to 51 fill the chord to its limit of 12.
    for (int i = 0; i < 12; ++i)
        c->noteOn(on(0, float(40 + i)));
    c->noteOn(on(0, 80));
    EXPECT_EQ(12u, c->getNumNotes());
    c->addNote(on(0, 40, 0.0f), 1); // dropped too while full
    EXPECT_EQ(12u, c->getNumNotes());
    // While the chord is full, noteOff is the way to make room; the remaining notes move up, so 41
    // is now first.
    c->noteOff(off(0, 40));
    EXPECT_EQ(11u, c->getNumNotes());
    EXPECT_EQ(41.0f, static_cast<MidiEvent*>(c->getNotes()->get(0))->getData1());
    c->clear();
    EXPECT_EQ(0u, c->getNumNotes());
}

TEST_F(TrackersTest, ChangingTheSortFlagKeepsTheHeldOrder)
{
    ChordTracker* c = keep(ChordTracker::create(mm()));
    for (float n : {67.0f, 60.0f})
        c->noteOn(on(0, n));
    // Setting the flag does not sort what is already held. The chord is in ascending order only if
    // the flag was set before the first note.
    c->setSorted(1);
    EXPECT_EQ((std::vector<float>{67, 60}), notesOf(c));
    c->noteOn(on(0, 64));
    EXPECT_EQ((std::vector<float>{64, 67, 60}), notesOf(c)); // before the first higher note
}

// --- MidiTracker ---

TEST_F(TrackersTest, ActivityWordReportsEachChangeOnce)
{
    MidiTracker* m = keep(MidiTracker::create(mm()));
    EXPECT_EQ(0u, m->getActivityWord());
    m->trackEvent(MidiEvent::createControlChange(mm(), 0, 7, 0.5f));
    // The controller value sits in the byte at bit 16: 0.5 x 127 = 63.5, cut to 63. Reading the
    // word resets it, so the next read gives 0 and the last controller is gone.
    EXPECT_EQ(63u << 16, m->getActivityWord());
    EXPECT_EQ(0u, m->getActivityWord());
    EXPECT_EQ(nullptr, m->getLastController());

    m->trackEvent(on(0, 60, 1.0f));
    m->trackEvent(MidiEvent::createProgramChange(mm(), 0, 5));
    // A program change shows as a bit; its number, 5, is not in the word. The low byte is the held
    // note's velocity, 1.0 x 127.
    EXPECT_EQ(MidiTracker::kProgramBit | 127u, m->getActivityWord());
    m->trackEvent(MidiEvent::createPitchWheel(mm(), 0, 0.0f));
    EXPECT_EQ((63u << 8) | 127u, m->getActivityWord()); // the held note is still reported

    // An event of no tracked kind leaves the tracker unchanged.
    m->trackEvent(MidiEvent::createEmpty(mm()));
    EXPECT_EQ(0u, m->getChanged());
}

TEST_F(TrackersTest, BendByteSpansTheWheel)
{
    MidiTracker* m = keep(MidiTracker::create(mm()));
    // The bend runs from -1 to 1 and is mapped as (bend + 1) / 2 x 127, so the centre gives 63.5,
    // cut to 63.
    const std::pair<float, uint32_t> cases[] = {{-1.0f, 0}, {0.0f, 63}, {1.0f, 127}};
    for (const auto& [bend, byte] : cases) {
        m->trackEvent(MidiEvent::createPitchWheel(mm(), 2, bend));
        // Reading resets the word, so one case does not leak into the next.
        EXPECT_EQ(byte << 8, m->getActivityWord()) << bend;
    }
    m->trackEvent(MidiEvent::createChannelPressure(mm(), 0, 1.0f)); // pressure counts as bend
    EXPECT_EQ(127u << 8, m->getActivityWord());
}

// Keeps the kind next to the number, because the lists are checked for integer or float as well as
// for value.
struct Value {
    bool isInt;
    double v;
};

std::vector<Value> valuesOf(ParamValueArray* list)
{
    std::vector<Value> out;
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        const ParamValue p = list->getValue(i);
        out.push_back({p.isInt(), p.isInt() ? double(p.getInt()) : double(p.getFloat())});
    }
    return out;
}

void expectValues(const std::vector<Value>& want, ParamValueArray* list)
{
    const std::vector<Value> got = valuesOf(list);
    // Stops this helper before it indexes past the shorter list. The calling test goes on.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].isInt, got[i].isInt) << "value " << i;
        EXPECT_FLOAT_EQ(float(want[i].v), float(got[i].v)) << "value " << i;
    }
}

TEST_F(TrackersTest, ActivityValuesStartWithTheHeldNoteGroup)
{
    MidiTracker* m = keep(MidiTracker::create(mm()));
    ParamValueArray* list = keep(ParamValueArray::create(mm(), 32));
    m->trackEvent(MidiEvent::createProgramChange(mm(), 4, 9));
    m->appendActivityValues(list, 77);
    // Values come in groups of five: the id passed in, the event type, two data values and the
    // channel counted from 1. With no note held the note group still leads, with type 4002 and
    // zeros. Program 9 is not listed; channel 4 appears as 5.
    expectValues({{true, 77}, {true, 4002}, {false, 0}, {false, 0}, {true, 0},
                  {true, 77}, {true, 4009}, {true, 0}, {false, 0}, {true, 5}},
                 list);

    list->clear();
    m->appendActivityValues(list, 77); // nothing changed since
    EXPECT_EQ(0u, list->getCount());

    m->trackEvent(on(1, 62, 0.25f));
    m->trackEvent(on(1, 64, 0.75f));
    m->trackEvent(MidiEvent::createPitchWheel(mm(), 2, -0.5f));
    m->trackEvent(MidiEvent::createControlChange(mm(), 3, 74, 0.5f));
    m->appendActivityValues(list, 5);
    // Two notes are held but one is reported, the last one: 64 at 0.75. The note number is a float
    // here, while the controller number is an integer.
    expectValues({{true, 5}, {true, 4001}, {false, 64}, {false, 0.75}, {true, 2},
                  {true, 5}, {true, 4003}, {true, 0}, {false, -0.5}, {true, 3},
                  {true, 5}, {true, 4006}, {true, 74}, {false, 0.5}, {true, 4}},
                 list);
    EXPECT_EQ(nullptr, m->getLastBend());
    EXPECT_EQ(nullptr, m->getLastController());

    list->clear();
    // With 64 gone the report falls back to 62 and its own velocity. Bend and controller are not
    // repeated, since the report before cleared them.
    m->trackEvent(off(1, 64)); // the held set stays across reports
    m->appendActivityValues(list, 5);
    expectValues({{true, 5}, {true, 4001}, {false, 62}, {false, 0.25}, {true, 2}}, list);
}

TEST_F(TrackersTest, ActivityTrackingAllocatesNothingOnceWarm)
{
    MidiTracker* m = keep(MidiTracker::create(mm()));
    ParamValueArray* list = keep(ParamValueArray::create(mm(), 32));
    auto cycle = [&] {
        m->trackEvent(on(0, 60));
        m->trackEvent(MidiEvent::createControlChange(mm(), 0, 1, 0.5f));
        m->trackEvent(MidiEvent::createPitchWheel(mm(), 0, 0.25f));
        // Values are appended, so without this the list would grow by three groups, 15 values, in
        // each cycle.
        list->clear();
        m->appendActivityValues(list, 1);
        m->trackEvent(off(0, 60));
        m->trackEvent(MidiEvent::createProgramChange(mm(), 0, 3));
        // Called for its effect: it uses up the program change, which would otherwise add a fourth
        // group to the next cycle's list.
        m->getActivityWord();
        dom.drain();
    };
    cycle();
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 50; ++i)
        cycle();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
