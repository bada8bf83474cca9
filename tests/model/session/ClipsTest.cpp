// Clips: capture of a group's MIDI from real media buffers at the beats of the render
// context's clock, items that share a location, list access and reset, and the stream forms
// of MIDI and audio clips, including short and damaged records.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/ParamValueArray.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "model/session/Clip.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// Checks clips by running small, fully controlled render cycles through them. A test writes one
// beat per frame into the clock buffer that the render context reads, places notes on frames of
// the MIDI buffer, and passes a frame range to appendFrames. The clip's items are then flattened
// into (note, location) pairs and compared with literal values. The order within a cycle matters:
// setting the beats also clears the MIDI buffer, so notes go in afterwards and the append comes
// last. The stream tests start from one prepared clip, write it, sometimes alter the bytes or
// lists, and compare what is read back.
constexpr uint32_t kFrames = 8;
constexpr uint32_t kClockType = 4;

// Gives each test a fresh context, clock buffer, MIDI buffer and MIDI clip. The raw pointers ctx,
// clock, midi and clip refer to objects whose references are kept in held, so an object added to
// the fixture should go through keep as well.
class ClipsTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    ClipsTest() : prefs("com.ostrel.Cadmora4", prefsDir.path())
    {
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::midiEventRows(), groupPresetRows()});
        ctx = keep(RenderContext::create(mm(), nullptr, prefs));
        // gtest does not allow fatal assertions in a constructor, so a failure here is recorded
        // and the test body still runs.
        EXPECT_TRUE(ctx->setupRates(48000.0, 8, kFrames * 8, kFrames));
        ctx->setNumCtlFrames(kFrames);
        clock = keep(MediaBuffer::create(mm(), kClockType, sizeof(double), kFrames));
        // The context is given the buffer once. Later cycles rewrite the data of this same buffer,
        // so the context sees new beats without being set up again.
        ctx->setRtaClockBuffer(clock);
        midi = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaMidi, 8, kFrames));
        clip = keep(MidiClip::create(mm(), 128));
    }
    ~ClipsTest() override
    {
        // Balances the retain made in keep, one release per entry. Draining follows the releases
        // and runs here, while the domain of the base fixture still exists.
        for (Object* obj : held)
            obj->release();
        dom.drain();
    }
    template <class T>
    T* keep(T* obj)
    {
        // Takes the reference that the destructor gives back, and returns the same pointer so that
        // a create call can be wrapped in place.
        obj->retain();
        held.push_back(obj);
        return obj;
    }
    // A cycle whose frames sit `step` beats apart from `first`, with empty MIDI frames.
    void cycle(double first, double step = 0.125)
    {
        auto* beats = static_cast<double*>(clock->getData());
        // With the default step, first = 17.0 gives 17.0, 17.125 and so on up to 17.875. Multiples
        // of 0.125 are exact in binary floating point, which lets the tests compare locations for
        // equality.
        for (uint32_t i = 0; i < kFrames; ++i)
            beats[i] = first + step * i;
        // Removes the notes of the previous cycle. Without this a second append over the same
        // frames would capture them again.
        midi->releaseMidiEvents();
    }
    MidiEvent* noteAt(uint32_t frame, float number)
    {
        // The returned pointer refers to the event placed in the buffer, so it should not be used
        // after the next call to cycle.
        MidiEvent* e = MidiEvent::createNoteOn(mm(), 0, number, 0.5f);
        EXPECT_TRUE(midi->addMidiEvent(frame, e));
        return e;
    }
    // (note number, location) of every item; shared items give each of their events.
    std::vector<std::pair<int, double>> items(Clip* c)
    {
        std::vector<std::pair<int, double>> out;
        for (uint32_t i = 0; i < c->getNumItems(); ++i) {
            // A location of -1 in the result means that getItemAt did not write one.
            double loc = -1.0;
            Object* item = c->getItemAt(i, &loc);
            // An item is either a single event or an ArrayList of events at one location. A list
            // adds one pair per event, so the result can be longer than getNumItems: two items
            // give four pairs in AddItemJoinsAnExistingIndex.
            if (auto* list = dynamic_cast<ArrayList*>(item)) {
                for (uint32_t j = 0; j < list->size(); ++j)
                    out.emplace_back(static_cast<MidiEvent*>(list->get(j))->getNoteNumber(), loc);
            } else {
                out.emplace_back(static_cast<MidiEvent*>(item)->getNoteNumber(), loc);
            }
        }
        return out;
    }

    // Declared before prefs because members are constructed in declaration order and prefs is
    // built from this directory's path. Destruction runs the other way, so prefs goes first.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs;
    RenderContext* ctx = nullptr;
    MediaBuffer* clock = nullptr;
    MediaBuffer* midi = nullptr;
    MidiClip* clip = nullptr;
    std::vector<Object*> held;
};

using Items = std::vector<std::pair<int, double>>;

TEST_F(ClipsTest, NewClipsHaveTheirMediaTypeAndEmptyLists)
{
    AudioClip* audio = AudioClip::create(mm(), 0);
    EXPECT_EQ(audio->getMediaType(), 2u);
    EXPECT_EQ(clip->getMediaType(), 1u);
    for (Clip* c : {static_cast<Clip*>(audio), static_cast<Clip*>(clip)}) {
        EXPECT_EQ(c->getNumItems(), 0u);
        EXPECT_EQ(c->getBeatLocList()->getCount(), 0u);
        EXPECT_EQ(c->getState(), Clip::kIdle);
        EXPECT_FLOAT_EQ(c->getLengthBeats(), 0.0f);
        // The buffer holds no events, so the append reports 0 for both kinds of clip.
        EXPECT_EQ(c->appendFrames(midi, 0, kFrames, ctx), 0u);
    }
    // A requested capacity of 0 selects the default, while a nonzero one such as the 16 in
    // AudioClipRoundTrips is kept.
    EXPECT_EQ(audio->getDataList()->getCapacity(), Clip::kDefaultCapacity);
    EXPECT_NE(Clip::cast(audio), nullptr);
    EXPECT_NE(Clip::cast(clip), nullptr);
}

TEST_F(ClipsTest, ClipStartsAtItsFirstEvent)
{
    clip->setStartBeat(16.0);
    clip->setState(Clip::kRecording);
    cycle(17.0);
    noteAt(4, 60); // beat 17.5
    clip->appendFrames(midi, 0, kFrames, ctx);
    // The first event moves the start from the 16.0 set above to its own beat, 17 + 4 * 0.125 =
    // 17.5, and becomes location 0.
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 17.5);
    EXPECT_DOUBLE_EQ(clip->getRecordedLength(), 0.0);

    cycle(18.0);
    noteAt(0, 62); // beat 18.0
    noteAt(3, 64); // beat 18.375
    clip->appendFrames(midi, 0, kFrames, ctx);
    // Later locations are counted from the moved start: 18.0 - 17.5 = 0.5 and 18.375 - 17.5 =
    // 0.875. The recorded length is that of the last event, not of the cycle's last frame, which
    // would be 18.875 - 17.5 = 1.375.
    EXPECT_EQ(items(clip), (Items{{60, 0.0}, {62, 0.5}, {64, 0.875}}));
    EXPECT_DOUBLE_EQ(clip->getRecordedLength(), 0.875);
    EXPECT_EQ(clip->getItemIndex(), 3);
}

TEST_F(ClipsTest, EventsOfTheFirstFrameAllSitAtZero)
{
    clip->setStartBeat(16.0);
    cycle(17.0);
    noteAt(2, 60);
    noteAt(2, 67);
    clip->appendFrames(midi, 0, kFrames, ctx);
    EXPECT_EQ(items(clip), (Items{{60, 0.0}, {67, 0.0}}));
    // Captured events on one frame stay separate items with equal locations. Only addItem with an
    // existing index makes a shared item.
    EXPECT_EQ(clip->getNumItems(), 2u);
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 17.25);
    EXPECT_DOUBLE_EQ(clip->getRecordedLength(), 0.0);
}

TEST_F(ClipsTest, FirstFrameAtAnInexactBeatStillSitsAtZero)
{
    // Beat 17.3 has no exact single-precision form: the start moves to its rounded value, and
    // the frame's other events and the recorded length must not carry the rounding.
    clip->setStartBeat(16.0);
    cycle(17.0, 0.1);
    noteAt(3, 60);
    noteAt(3, 67);
    noteAt(3, 71);
    clip->appendFrames(midi, 0, kFrames, ctx);
    // The single-precision start lies about 7.6e-7 below 17.3. Subtracting it from the frame's
    // beat would leave 67 and 71 at that small offset instead of exactly 0, and the comparison
    // here is exact.
    EXPECT_EQ(items(clip), (Items{{60, 0.0}, {67, 0.0}, {71, 0.0}}));
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), double(float(17.3)));
    EXPECT_EQ(clip->getRecordedLength(), 0.0);
    EXPECT_EQ(clip->getItemIndex(), 3);
}

TEST_F(ClipsTest, SpansWithoutEvents)
{
    clip->setStartBeat(4.0);
    cycle(5.0);
    clip->appendFrames(midi, 0, kFrames, ctx); // whole cycle: last frame 5.875
    // With no event the start stays at 4.0, and the length runs to the last frame: 5.875 - 4.0 =
    // 1.875.
    EXPECT_DOUBLE_EQ(clip->getRecordedLength(), 1.875);
    cycle(6.0);
    clip->appendFrames(midi, 0, 4, ctx); // part of a cycle
    // A partial span without events leaves the length as it was; only the whole cycle above
    // extended it.
    EXPECT_DOUBLE_EQ(clip->getRecordedLength(), 1.875);
    // The note makes the next two calls meaningful: the buffer is no longer empty, yet spans whose
    // end is not past their start capture nothing and leave the start alone.
    noteAt(1, 60);
    clip->appendFrames(midi, 3, 3, ctx); // empty span
    clip->appendFrames(midi, 5, 2, ctx); // reversed span
    EXPECT_EQ(clip->getNumItems(), 0u);
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 4.0);
}

TEST_F(ClipsTest, CapturesOnlyTheSpanGiven)
{
    cycle(1.0);
    noteAt(1, 60);
    noteAt(5, 61);
    noteAt(7, 62);
    // The span includes its first frame and excludes its end, so the note on frame 7 is left out
    // along with the one on frame 1. Frame 5 sits at 1.0 + 5 * 0.125 = 1.625, which becomes the
    // start.
    clip->appendFrames(midi, 2, 7, ctx);
    EXPECT_EQ(items(clip), (Items{{61, 0.0}}));
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 1.625);
}

TEST_F(ClipsTest, ItemsAreClonesThatOutliveTheBuffer)
{
    cycle(0.0);
    MidiEvent* original = noteAt(0, 60);
    clip->appendFrames(midi, 0, kFrames, ctx);
    ASSERT_EQ(clip->getNumItems(), 1u);
    auto* stored = static_cast<MidiEvent*>(clip->getItemAt(0, nullptr));
    EXPECT_NE(stored, original);
    EXPECT_EQ(stored->getNext(), nullptr);
    // Emptying the buffer and draining the domain come before the last read, so the note number
    // must come from the clip's own event.
    midi->releaseMidiEvents();
    dom.drain();
    EXPECT_EQ(static_cast<MidiEvent*>(clip->getItemAt(0, nullptr))->getNoteNumber(), 60);
}

TEST_F(ClipsTest, AddItemJoinsAnExistingIndex)
{
    int32_t index = 0;
    // The index is both input and output. When it equals the item count the event is appended and
    // the index advances, here from 0 to 1 and then to 2.
    ASSERT_TRUE(clip->addItem(MidiEvent::createNoteOn(mm(), 0, 60, 0.5f), &index, 2.0));
    ASSERT_TRUE(clip->addItem(MidiEvent::createNoteOn(mm(), 0, 62, 0.5f), &index, 3.0));
    EXPECT_EQ(index, 2);
    int32_t joinAt = 0;
    // Index 0 already exists, so the event joins that item and the index stays put. The first join
    // turns the single event into a list and the second extends it; the 9.0 passed in is ignored.
    ASSERT_TRUE(clip->addItem(MidiEvent::createNoteOn(mm(), 0, 70, 0.5f), &joinAt, 9.0));
    ASSERT_TRUE(clip->addItem(MidiEvent::createNoteOn(mm(), 0, 71, 0.5f), &joinAt, 9.0));
    EXPECT_EQ(joinAt, 0);
    EXPECT_EQ(clip->getNumItems(), 2u);
    EXPECT_NE(dynamic_cast<ArrayList*>(clip->getItemAt(0, nullptr)), nullptr);
    // The first item's 2.0 became the start beat and its location 0. The second item keeps 3.0 as
    // given, since addItem does not subtract the start as capture does.
    EXPECT_EQ(items(clip), (Items{{60, 0.0}, {70, 0.0}, {71, 0.0}, {62, 3.0}}));
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 2.0);
    EXPECT_FALSE(clip->addItem(nullptr, &index, 0.0));
}

TEST_F(ClipsTest, ItemAccessPastTheEndAndReset)
{
    cycle(0.0);
    noteAt(0, 60);
    clip->appendFrames(midi, 0, kFrames, ctx);
    double loc = 42.0;
    EXPECT_EQ(clip->getItemAt(1, &loc), nullptr);
    // A failed lookup leaves the caller's location untouched.
    EXPECT_DOUBLE_EQ(loc, 42.0);
    EXPECT_NE(clip->getItemAt(0, &loc), nullptr);
    EXPECT_DOUBLE_EQ(loc, 0.0);

    clip->setLengthBeats(8.0f);
    clip->setState(Clip::kExporting);
    clip->reset();
    EXPECT_EQ(clip->getNumItems(), 0u);
    EXPECT_EQ(clip->getBeatLocList()->getCount(), 0u);
    EXPECT_EQ(clip->getItemIndex(), 0);
    EXPECT_EQ(clip->getState(), Clip::kIdle);
    EXPECT_DOUBLE_EQ(clip->getStartBeat(), 0.0);
    // The length in beats is a setting that survives reset, unlike the items, item index, state
    // and start beat.
    EXPECT_FLOAT_EQ(clip->getLengthBeats(), 8.0f);
}

// --- streams ---

class ClipStreamTest : public ClipsTest {
protected:
    // A clip of one single item and one shared item, recording, 6 beats long.
    void fill()
    {
        cycle(10.0);
        noteAt(0, 60);
        noteAt(0, 64);
        noteAt(6, 67);
        clip->appendFrames(midi, 0, kFrames, ctx);
        // Index 0 makes note 72 join note 60. The clip ends up with three items: the shared 60 and
        // 72 at 0, 64 at 0, and 67 at 10.75 - 10.0 = 0.75.
        int32_t first = 0;
        clip->addItem(MidiEvent::createNoteOn(mm(), 1, 72, 0.25f), &first, 0.0);
        clip->setState(Clip::kRecording);
        clip->setLengthBeats(6.0f);
    }
    void expectSame(Clip* read)
    {
        // A fatal assertion returns from this helper only; the calling test carries on after it.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getTypeCode(), clip->getTypeCode());
        EXPECT_EQ(items(read), items(clip));
        EXPECT_EQ(read->getItemIndex(), clip->getItemIndex());
        EXPECT_DOUBLE_EQ(read->getStartBeat(), clip->getStartBeat());
        EXPECT_DOUBLE_EQ(read->getRecordedLength(), clip->getRecordedLength());
        EXPECT_EQ(read->getMediaType(), clip->getMediaType());
        EXPECT_EQ(read->getCapacity(), clip->getCapacity());
        EXPECT_EQ(read->getState(), clip->getState());
        EXPECT_FLOAT_EQ(read->getLengthBeats(), clip->getLengthBeats());
    }
};

TEST_F(ClipStreamTest, MidiClipRoundTripsInBothForms)
{
    fill();
    ASSERT_EQ(items(clip), (Items{{60, 0.0}, {72, 0.0}, {64, 0.0}, {67, 0.75}}));
    const ostrel_test::Bytes bytes = writeBinary(clip);
    // The record is expected to hold three segments, with the clip's own between two of 8 bytes.
    ostrel_test::expectRootRecord(clip, bytes, MidiClip::kTypeCode, {8, Clip::kSegmentSize, 8});
    EXPECT_EQ(clip->totalStreamSize(), bytes.size());
    Object* binary = readBinary(bytes);
    expectSame(Clip::cast(binary));
    Object* text = readTextFile(writeTextFile(clip), MidiClip::kTypeCode);
    expectSame(Clip::cast(text));
    // The test holds a reference to each object it reads back and must release it, as these are
    // not in held.
    binary->release();
    text->release();
}

TEST_F(ClipStreamTest, AudioClipRoundTrips)
{
    AudioClip* audio = AudioClip::create(mm(), 16);
    audio->setStartBeat(3.5);
    audio->setLengthBeats(2.0f);
    const ostrel_test::Bytes bytes = writeBinary(audio);
    ostrel_test::expectRootRecord(audio, bytes, AudioClip::kTypeCode, {8, Clip::kSegmentSize, 8});
    Object* read = readBinary(bytes);
    AudioClip* back = AudioClip::cast(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getMediaType(), 2u);
    EXPECT_EQ(back->getCapacity(), 16u);
    EXPECT_DOUBLE_EQ(back->getStartBeat(), 3.5);
    EXPECT_FLOAT_EQ(back->getLengthBeats(), 2.0f);
    EXPECT_EQ(back->getNumItems(), 0u);
    read->release();
}

TEST_F(ClipStreamTest, MissingLengthReadsAsFourBeats)
{
    fill();
    const ostrel_test::Bytes bytes = writeBinary(clip);
    // Drop the clip's length and the subclass segment, as an older writer would have ended.
    const ostrel_test::Bytes older =
        ostrel_test::cutLastRecord(bytes, clip->streamSize(), Clip::kSegmentSize + 8, 4 + 8);
    Object* read = readBinary(older);
    Clip* back = Clip::cast(read);
    ASSERT_NE(back, nullptr);
    // fill set 6 beats, so 4 can only be the reader's default. The state and items lie before the
    // cut and must still come back.
    EXPECT_FLOAT_EQ(back->getLengthBeats(), 4.0f);
    EXPECT_EQ(back->getState(), Clip::kRecording);
    EXPECT_EQ(items(back), items(clip));
    read->release();
}

TEST_F(ClipStreamTest, ListsOfDifferentLengthsAreDropped)
{
    fill();
    // Leaves four locations for three items. Reading then empties both lists and sets the item
    // index to 0 instead of pairing up what it can, but still returns a clip.
    clip->getBeatLocList()->addFloat(9.0f); // one location without an item
    // Discards earlier log text, so the message searched for below must come from this write and
    // read.
    logs.take();
    Object* read = readBinary(writeBinary(clip));
    Clip* back = Clip::cast(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getNumItems(), 0u);
    EXPECT_EQ(back->getBeatLocList()->getCount(), 0u);
    EXPECT_EQ(back->getItemIndex(), 0);
    EXPECT_NE(logs.take().find("clip emptied"), std::string::npos);
    double loc = 0;
    EXPECT_EQ(back->getItemAt(0, &loc), nullptr);
    read->release();
}

} // namespace
