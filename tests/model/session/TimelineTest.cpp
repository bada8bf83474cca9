// The timeline: layered preset blocks over beats and the events its owner receives, the
// winning block at a beat, edits directly and through track-edit commands, the timeline's
// events (print, clone), its clone, and both stream forms.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/device/ModelRows.h"
#include "model/session/Timeline.h"
#include "model/session/TimelineEvent.h"
#include "model/session/TimelineOwner.h"
#include "model/session/TrackEdits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_model;
using ostrel_event::MidiEvent;
using ostrel_event::MidiTlEvent;
using ostrel_event::PresetTlEvent;
using ostrel_event::TrackEditCommand;
using ostrel_event::TrackEditedMessage;

namespace {

// The fake owner answers with kGroup, so commands the timeline sends must carry it as both source
// and target. kInterface is the far side: track edits come from it, and their answers must go back
// to it.
constexpr EntityId kGroup{2, 1, 7, 3};
constexpr EntityId kInterface{3, 0, 1, 1};

// What a group would receive: (event type, preset id or -100 without payload).
using Received = std::vector<std::pair<uint32_t, int32_t>>;

// The group side of a timeline: records what it is handed and knows a set of presets.
class FakeGroup : public TimelineOwner {
public:
    EntityId timelineOwnerId() override { return kGroup; }
    const char* timelineOwnerName() override { return "group A"; }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // A failed ASSERT_NE returns from this function only, so the test body runs on, but
        // nothing below dereferences a null command.
        StandardCommand* command = StandardCommand::cast(event);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getSource(), kGroup);
        EXPECT_EQ(command->getTarget(), kGroup);
        // A command without a value object is recorded as -100. That number differs from the
        // timeline's own markers -1 and -2, so a missing payload cannot pass for one of them.
        Integer* payload = command->getValueObject() ? Integer::cast(command->getValueObject()) : nullptr;
        received.emplace_back(command->getType(), payload ? payload->getValue() : -100);
    }
    bool hasPresetId(int32_t presetId) override { return presets.count(presetId) != 0; }

    // Hands out the recorded commands and leaves the list empty, so each check sees just what was
    // sent since the previous take. A check against an empty Received therefore proves silence for
    // that stretch alone.
    Received take() { return std::exchange(received, {}); }

    Received received;
    // Empty unless a test fills it, so hasPresetId says no to every id by default.
    // deleteClipsForMissingPresets depends on these answers.
    std::set<int32_t> presets;
};

// GoogleTest builds a new fixture for each test, so every test begins with an empty, owned
// timeline whose first event id and first layer are 1. That is why many expectations can use
// literal ids.
class TimelineTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override
    {
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::midiEventRows(), timelineRows()});
        timeline = Timeline::cast(ostrel_base::create<Timeline>(mm()));
        // The fixture keeps its own reference until TearDown. Without it, a dom.drain() inside a
        // test could free the timeline while the test still uses it.
        timeline->retain();
        timeline->setOwner(&group);
    }
    void TearDown() override { timeline->release(); }

    // The ids of the events in time order, with their times.
    std::vector<std::pair<uint32_t, double>> order(Timeline* t)
    {
        std::vector<std::pair<uint32_t, double>> out;
        for (uint32_t i = 0; i < t->getEvents()->size(); ++i) {
            // The cast goes to the common event type because the list can hold MIDI events as well
            // as the starts and ends of preset blocks.
            TimelineEvent* e = TimelineEvent::cast(t->getEvents()->get(i));
            out.emplace_back(e->getId(), e->getTime());
        }
        return out;
    }
    // Every event is found under its id, and every start event and its end hold each other.
    void expectConsistent(Timeline* t)
    {
        ArrayList* events = t->getEvents();
        // Lies below every time the tests use, so the first event passes the order check. The
        // check accepts equal times, since events may share a position.
        double last = -1e300;
        for (uint32_t i = 0; i < events->size(); ++i) {
            TimelineEvent* e = TimelineEvent::cast(events->get(i));
            // Comparing pointers also catches a doubled id: the lookup can return only one of the
            // two events, so the other one fails here.
            EXPECT_EQ(t->getEventById(e->getId()), e);
            EXPECT_GE(e->getTime(), last);
            last = e->getTime();
            // Links are checked from the start's side, so an event without a next link is skipped.
            // The index test also catches a link that leads to an event outside this timeline,
            // such as a clone still pointing at the original's end event.
            if (TimelineEvent* end = e->getNextRelated()) {
                EXPECT_EQ(end->getPrevRelated(), e);
                EXPECT_GE(events->indexOfPointer(end), 0);
            }
        }
    }

    FakeGroup group;
    Timeline* timeline = nullptr;
};

// kSwitch arrives with the id of the preset that now wins, and kNo arrives without a payload.
// kSame arrives with the preset id when a new block of the preset already playing takes over.
constexpr uint32_t kNo = Timeline::kNoPreset;
constexpr uint32_t kSwitch = Timeline::kSwitchPreset;
constexpr uint32_t kSame = Timeline::kSamePresetNewBlock;

TEST_F(TimelineTest, NewTimelineHasItsDefaults)
{
    EXPECT_EQ(timeline->getPlayTime(), 0.0);
    EXPECT_EQ(timeline->getEventIndex(), -1);
    // -2 means nothing has been decided yet, while -1 means that no block is playing. The
    // difference lets the first advance over an empty stretch still report that there is no
    // preset.
    EXPECT_EQ(timeline->getCurrPresetId(), -2);
    EXPECT_EQ(timeline->getCurrEventId(), -1);
    EXPECT_EQ(timeline->getNextEventId(), 1u);
    EXPECT_EQ(timeline->getNextLayer(), 1u);
    EXPECT_EQ(timeline->getEvents()->size(), 0u);
    EXPECT_EQ(timeline->getProp1(), 0u);
}

TEST_F(TimelineTest, OverlappingBlocksSwitchToTheHighestLayer)
{
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 8.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 4.0, 6.0);
    // A block uses two ids in a row, the start's and then the end's: the first block holds 1 and
    // 2, the second 3 and 4. Each block also takes the next layer, so a later block lies above an
    // earlier one.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(TimelineEvent::cast(timeline->getEventById(a))->getLayer(), 1);
    EXPECT_EQ(TimelineEvent::cast(timeline->getEventById(b))->getLayer(), 2);
    expectConsistent(timeline);

    timeline->advanceTo(0.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    timeline->advanceTo(2.0);
    // Preset 1 still wins at 2.0, so nothing is sent. An advance reports changes, not positions.
    EXPECT_EQ(group.take(), Received{});
    timeline->advanceTo(4.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));
    // Block 2 ends at 6.0 and no longer counts at that beat, so block 1 on layer 1, which runs to
    // 8.0, wins again and is announced anew.
    timeline->advanceTo(6.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    timeline->advanceTo(8.0);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
    EXPECT_EQ(timeline->getCurrPresetId(), -1);
    timeline->advanceTo(20.0);
    EXPECT_EQ(group.take(), Received{});
}

TEST_F(TimelineTest, WinningBlockAtEachBeat)
{
    // Preset 1 on layer 1 over 0..16, preset 2 on layer 2 over 4..12, preset 3 on layer 3
    // over 6..8, preset 4 on layer 4 from 14 to 20.
    timeline->addPresetBlock(1, 0, 0.0, 16.0);
    timeline->addPresetBlock(2, 0, 4.0, 12.0);
    timeline->addPresetBlock(3, 0, 6.0, 8.0);
    timeline->addPresetBlock(4, 0, 14.0, 20.0);
    struct Case {
        double beat;
        int32_t preset;
    };
    // Starts are inclusive and ends exclusive: 4.0 already gives preset 2, and 12.0 already gives
    // preset 1 again. At 16.0 the end of block 1 changes nothing, because layer 4 runs from 14 to
    // 20. The last step jumps back from 100.0 to before the first block.
    const Case cases[] = {{0.0, 1},  {3.99, 1}, {4.0, 2},  {5.5, 2},  {6.0, 3},  {7.9, 3},  {8.0, 2},
                          {11.0, 2}, {12.0, 1}, {13.0, 1}, {14.0, 4}, {16.0, 4}, {19.9, 4}, {20.0, -1},
                          {100.0, -1}, {-1.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        timeline->locate(c.beat);
        EXPECT_EQ(timeline->getCurrPresetId(), c.preset);
        EXPECT_EQ(timeline->getPlayTime(), c.beat);
        const Received got = group.take();
        // Each locate sends exactly one command, even when the winner stays the same, as between
        // 0.0 and 3.99. An advance would stay silent there.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], (std::pair<uint32_t, int32_t>{c.preset < 0 ? kNo : kSwitch, c.preset < 0 ? -100 : c.preset}));
    }
}

TEST_F(TimelineTest, AdjacentBlocksOfOnePresetAnnounceTheSecondBlock)
{
    timeline->addPresetBlock(5, 0, 0.0, 4.0);
    const uint32_t second = timeline->addPresetBlock(5, 0, 4.0, 8.0);
    timeline->advanceTo(0.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 5}}));
    // After a plain switch the current event id is still -1. It becomes the id of the new start
    // event, here 3, when the second block of the same preset is announced below.
    EXPECT_EQ(timeline->getCurrEventId(), -1);
    timeline->advanceTo(4.0);
    EXPECT_EQ(group.take(), (Received{{kSame, 5}}));
    EXPECT_EQ(timeline->getCurrEventId(), int32_t(second));
    timeline->advanceTo(8.0);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
}

TEST_F(TimelineTest, EmptyTimelineSaysNoPresetOncePerRelocate)
{
    timeline->advanceTo(1.0);
    // The current preset goes from -2 to -1 on this first advance, which counts as a change and is
    // sent once. The two advances that follow find -1 again and send nothing.
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
    timeline->advanceTo(2.0);
    timeline->advanceTo(3.0);
    EXPECT_EQ(group.take(), Received{});
    // Decides again at the present position and announces the result even though it is unchanged.
    // The play time stays at 3.0.
    timeline->relocate();
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
    EXPECT_EQ(timeline->getPlayTime(), 3.0);
    timeline->reset();
    EXPECT_EQ(timeline->getCurrPresetId(), -2);
    EXPECT_EQ(timeline->getPlayTime(), 0.0);
}

TEST_F(TimelineTest, WithoutOwnerNothingIsSentButStateAdvances)
{
    timeline->setOwner(nullptr);
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    timeline->advanceTo(1.0);
    EXPECT_EQ(timeline->getCurrPresetId(), 1);
    // The index points at the last event passed: entry 0 is the block's start at 0.0, and the end
    // at 8.0 still lies ahead.
    EXPECT_EQ(timeline->getEventIndex(), 0);
}

TEST_F(TimelineTest, EqualTimesKeepInsertionOrder)
{
    // The first block's end at 4 was inserted before the second block's start at 4.
    timeline->addPresetBlock(1, 0, 0.0, 4.0);
    timeline->addPresetBlock(2, 0, 4.0, 8.0);
    timeline->addPresetBlock(3, 0, 4.0, 5.0);
    // The blocks hold the ids 1 and 2, 3 and 4, 5 and 6. Three events share beat 4, and a new one
    // goes behind those already there, which gives 2, 3, 5. Block 3's end at 5.0 then comes before
    // block 2's end at 8.0.
    EXPECT_EQ(order(timeline), (std::vector<std::pair<uint32_t, double>>{
                                   {1, 0.0}, {2, 4.0}, {3, 4.0}, {5, 4.0}, {6, 5.0}, {4, 8.0}}));
}

TEST_F(TimelineTest, CompressLayerNumbersKeepsTheirOrder)
{
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 4.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 2.0, 6.0);
    const uint32_t c = timeline->addPresetBlock(3, 0, 1.0, 3.0);
    // The layers 7, 3 and 9 are uneven and not in the order of the ids, so the result must come
    // from sorting by layer: b with 3 becomes 1, a with 7 becomes 2 and c with 9 becomes 3.
    timeline->getEventById(a)->setLayer(7);
    timeline->getEventById(b)->setLayer(3);
    timeline->getEventById(c)->setLayer(9);
    timeline->compressLayerNumbers();
    EXPECT_EQ(timeline->getEventById(b)->getLayer(), 1);
    EXPECT_EQ(timeline->getEventById(a)->getLayer(), 2);
    EXPECT_EQ(timeline->getEventById(c)->getLayer(), 3);
    // End events keep layer 0 and use up no number; otherwise the starts could not come out as 1,
    // 2 and 3.
    for (uint32_t endId : {a + 1, b + 1, c + 1})
        EXPECT_EQ(timeline->getEventById(endId)->getLayer(), 0);
}

// Compressing gives MIDI events layers too, so blocks can end up above the stored counter: the
// counters are mended after the compression, and a new block then takes a layer no event holds.
TEST_F(TimelineTest, CountersMendedAfterCompressingStayAboveEveryLayer)
{
    timeline->addMidiEvent(MidiEvent::createNoteOn(mm(), 0, 60.0f, 0.5f), 1.0);
    timeline->addMidiEvent(MidiEvent::createNoteOn(mm(), 0, 62.0f, 0.5f), 2.0);
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 8.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 2.0, 6.0);
    // The blocks took layers 1 and 2, and the MIDI events did not move the layer counter, so it
    // stands at 3.
    ASSERT_EQ(timeline->getNextLayer(), 3u);
    timeline->compressLayerNumbers();
    // The two MIDI events lie below the blocks and take 1 and 2, which pushes the blocks to 3 and
    // 4. With the counter still at 3, a new block would share a's layer, so mendCounters must run
    // before the next block is added.
    EXPECT_EQ(timeline->getEventById(a)->getLayer(), 3);
    EXPECT_EQ(timeline->getEventById(b)->getLayer(), 4);
    timeline->mendCounters();
    EXPECT_EQ(timeline->getNextLayer(), 5u);
    const uint32_t c = timeline->addPresetBlock(3, 0, 4.0, 5.0);
    EXPECT_EQ(timeline->getEventById(c)->getLayer(), 5);
    // Mending again changes nothing: the counters do not climb.
    timeline->compressLayerNumbers();
    timeline->mendCounters();
    // Block c took layer 5, so 6 is already one past the highest. Its end has the id c + 1, which
    // makes c + 2 the next free id.
    EXPECT_EQ(timeline->getNextLayer(), 6u);
    EXPECT_EQ(timeline->getNextEventId(), c + 2);
}

TEST_F(TimelineTest, RemovingABlockByItsStartTakesBothEventsAndRelocates)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 0.0, 8.0);
    timeline->advanceTo(1.0);
    // Both blocks cover the same beats, so the layer alone decides: 2 beats 1.
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));

    // Held by the test to see the links go.
    TimelineEvent* start = timeline->getEventById(b);
    TimelineEvent* end = start->getNextRelated();
    start->retain();
    end->retain();
    timeline->removeTimelineEvent(b);
    EXPECT_EQ(timeline->getEventById(b), nullptr);
    EXPECT_EQ(timeline->getEventById(b + 1), nullptr);
    EXPECT_EQ(timeline->getEvents()->size(), 2u);
    EXPECT_EQ(start->getNextRelated(), nullptr);
    EXPECT_EQ(end->getPrevRelated(), nullptr);
    // The drain comes before the counts are read, so that references still waiting to be let go
    // are not counted. What remains must be the test's own reference on each event, with none left
    // from the list or from the links.
    dom.drain();
    EXPECT_EQ(start->getRefCount(), 1u);
    EXPECT_EQ(end->getRefCount(), 1u);
    start->release();
    end->release();
    // No advance was made after the removal: the form with one argument relocates by itself, and
    // at 1.0 block 1 now wins.
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    expectConsistent(timeline);
}

TEST_F(TimelineTest, UnknownIdsChangeNothing)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    const auto before = order(timeline);
    // The timeline holds just the ids 1 and 2, so 99 misses in the removal and in both forms of
    // the move. The log is taken once for all three calls.
    timeline->removeTimelineEvent(99, 1);
    timeline->moveTimelineEvent(99, 2.0);
    timeline->moveTimelineEvent(99, 1, 3.0, 5.0);
    EXPECT_EQ(order(timeline), before);
    const std::string text = logs.take();
    EXPECT_NE(text.find("Timeline.removeTimelineEvent, no event for id: 99"), std::string::npos);
    EXPECT_NE(text.find("Timeline::moveTimelineEvent, null inital event, id: 99"), std::string::npos);
    // An end event has no end of its own: it cannot be moved alone.
    timeline->moveTimelineEvent(2, 1.0);
    EXPECT_EQ(order(timeline), before);
    EXPECT_NE(logs.take().find("Timeline::moveTimelineEvent, NIY for single events!"), std::string::npos);
}

TEST_F(TimelineTest, MovingBlocks)
{
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 4.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 8.0, 12.0);
    // This form takes absolute positions, and the 0 before them asks for no relocate. Block b goes
    // from 8..12 to 2..6, and its events are sorted in again, so its start now comes before a's
    // end at 4.
    timeline->moveTimelineEvent(b, 0, 2.0, 6.0);
    EXPECT_EQ(order(timeline),
              (std::vector<std::pair<uint32_t, double>>{{a, 0.0}, {b, 2.0}, {a + 1, 4.0}, {b + 1, 6.0}}));
    // A negative position leaves that end where it is.
    timeline->moveTimelineEvent(b, 0, -1.0, 10.0);
    EXPECT_EQ(order(timeline),
              (std::vector<std::pair<uint32_t, double>>{{a, 0.0}, {b, 2.0}, {a + 1, 4.0}, {b + 1, 10.0}}));
    // By a delta, then relocated at the play position.
    timeline->advanceTo(3.0);
    // One advance passes both starts, at 0.0 and 2.0, yet a single command is sent, for the block
    // that wins at 3.0.
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));
    // The form with two arguments shifts both ends, here from 0..4 to 4..8, and then relocates.
    // Block b still wins at 3.0, so the same switch is sent a second time.
    timeline->moveTimelineEvent(a, 4.0);
    EXPECT_EQ(order(timeline),
              (std::vector<std::pair<uint32_t, double>>{{b, 2.0}, {a, 4.0}, {a + 1, 8.0}, {b + 1, 10.0}}));
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));
    expectConsistent(timeline);
}

TEST_F(TimelineTest, DeleteClipsForMissingPresets)
{
    timeline->addPresetBlock(1, 0, 0.0, 4.0);
    timeline->addPresetBlock(2, 0, 2.0, 6.0);
    timeline->addPresetBlock(3, 0, 4.0, 8.0);
    group.presets = {1, 3};
    timeline->deleteClipsForMissingPresets(&group);
    std::vector<int32_t> left;
    for (uint32_t i = 0; i < timeline->getEvents()->size(); ++i)
        left.push_back(PresetTlEvent::cast(timeline->getEvents()->get(i))->getPresetId());
    // End events carry the preset id -1, so each block that is kept shows up as its id followed by
    // -1. Preset 2 is unknown to the group, and both of its events are gone.
    EXPECT_EQ(left, (std::vector<int32_t>{1, -1, 3, -1}));
    expectConsistent(timeline);
}

TEST_F(TimelineTest, MidiEventsAreOrderedButPlayNoBlock)
{
    MidiEvent* note = MidiEvent::createNoteOn(mm(), 0, 60.0f, 100.0f);
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 4.0);
    const uint32_t m = timeline->addMidiEvent(note, 2.0);
    EXPECT_EQ(order(timeline), (std::vector<std::pair<uint32_t, double>>{{a, 0.0}, {m, 2.0}, {a + 1, 4.0}}));
    MidiTlEvent* placed = MidiTlEvent::cast(timeline->getEventById(m));
    ASSERT_NE(placed, nullptr);
    // The timeline event refers to the very note that was passed in. Its layer of -1 lies below
    // the block layers, which begin at 1.
    EXPECT_EQ(placed->getMidiEvent(), note);
    EXPECT_EQ(placed->getType(), MidiEvent::kNoteOn);
    EXPECT_EQ(placed->getLayer(), -1);
    timeline->advanceTo(3.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    // The note at 2.0 has been passed as well, yet there is one active entry: notes do not take
    // part in choosing the winner.
    EXPECT_EQ(timeline->getActiveEvents()->size(), 1u);
}

TEST_F(TimelineTest, EqualInexactTimesKeepInsertionOrder)
{
    // Times without an exact binary form compare equal to themselves: each later block's start
    // goes after the earlier block's end at the same position.
    for (double t : {0.7, 0.1, 1.0 / 3.0, 2.2}) {
        SCOPED_TRACE(t);
        Timeline* fresh = ostrel_base::create<Timeline>(mm());
        fresh->addPresetBlock(1, 0, 0.0, t);
        fresh->addPresetBlock(2, 0, t, 2.0 * t);
        fresh->addPresetBlock(3, 0, t, 3.0 * t);
        // The expected times use the same expressions as the blocks, so exact comparison holds
        // even for values such as 0.1. At t the order is 2, 3, 5: block 1's end, then the starts
        // of blocks 2 and 3.
        EXPECT_EQ(order(fresh), (std::vector<std::pair<uint32_t, double>>{
                                    {1, 0.0}, {2, t}, {3, t}, {5, t}, {4, 2.0 * t}, {6, 3.0 * t}}));
    }
}

// Edits that leave relocate at 0 (as the track-edit factories do) must not disturb what the
// next advance plays.
TEST_F(TimelineTest, RemovingAPlayedBlockWithoutRelocateKeepsLaterEnds)
{
    const uint32_t a = timeline->addPresetBlock(1, 0, 0.0, 1.0);
    timeline->addPresetBlock(2, 0, 2.0, 6.0);
    timeline->advanceTo(3.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));

    TrackEditCommand* remove = TrackEditCommand::createDelete(mm(), kInterface, kGroup, int32_t(a));
    ASSERT_EQ(remove->getRelocate(), 0u);
    applyTrackEdit(timeline, remove, kGroup);
    EXPECT_EQ(group.take(), Received{});
    // After the advance the index was 2, at block 2's start, with both events of block 1 before
    // it. Removing those two must bring it down to 0. If it stayed at 2, the end at 6.0, now entry
    // 1, would count as passed and preset 2 would never stop.
    EXPECT_EQ(timeline->getEventIndex(), 0);
    EXPECT_EQ(timeline->getActiveEvents()->size(), 1u);

    // The end of the block still playing is reached: no preset after it.
    timeline->advanceTo(7.0);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
}

TEST_F(TimelineTest, BlockInsertedAmongPlayedEventsIsNotPlayedTwice)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    timeline->addPresetBlock(2, 0, 2.0, 6.0);
    timeline->advanceTo(3.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));

    // Its start lands before the played start of block 2; its end lies ahead.
    const uint32_t c = timeline->addPresetBlock(3, 0, 1.0, 5.0);
    // Block 3 has the highest layer and covers 3.0, but adding a block does not relocate, so the
    // owner hears nothing yet.
    EXPECT_EQ(group.take(), Received{});
    // The list now begins with the starts at 0, 1 and 2. Block 2's start moved from entry 1 to
    // entry 2 and the index moves with it, or that start would be played again.
    EXPECT_EQ(timeline->getEventIndex(), 2);
    ArrayList* active = timeline->getActiveEvents();
    ASSERT_EQ(active->size(), 3u);
    // The new start joins the active events at its place in time, between blocks 1 and 2. It has
    // to be there because its end at 5.0 is still to come.
    EXPECT_EQ(active->get(1), timeline->getEventById(c));

    // Both ends are passed: only block 1 is left.
    timeline->advanceTo(7.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    timeline->advanceTo(8.0);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
}

TEST_F(TimelineTest, MovingAPlayedBlockAheadWithoutRelocate)
{
    timeline->addPresetBlock(1, 0, 0.0, 10.0);
    const uint32_t b = timeline->addPresetBlock(2, 0, 1.0, 3.0);
    timeline->advanceTo(4.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}})); // block 2 began and ended within this advance
    // Block 2 goes from behind the play position to 5..7: it plays again when reached.
    timeline->moveTimelineEvent(b, 0, 5.0, 7.0);
    // The index was 2, at block 2's end at 3.0. With both of its events moved ahead, block 1's
    // start is the last one passed. A higher index would skip the start at 5.0 without announcing
    // it.
    EXPECT_EQ(timeline->getEventIndex(), 0);
    EXPECT_EQ(timeline->getActiveEvents()->size(), 1u);
    timeline->advanceTo(5.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));
    timeline->advanceTo(7.0);
    EXPECT_EQ(group.take(), (Received{{kSwitch, 1}}));
    expectConsistent(timeline);
}

// --- edits through track-edit commands, as the group applies them ---

TEST_F(TimelineTest, TrackEditInsertWithProvisionalIdIsAnsweredWithTheNewId)
{
    // Uses up the ids 1 to 6, so the inserted block must get 7 and 8 from the counter and the
    // answer cannot be right by chance.
    for (int i = 0; i < 6; ++i)
        timeline->allocateEventId();
    ASSERT_EQ(timeline->getNextEventId(), 7u);
    TrackEditCommand* insert = TrackEditCommand::createInsert(mm(), kInterface, kGroup, -5, 3, 8.0, 16.0);
    TrackEditedMessage* answer = applyTrackEdit(timeline, insert, kGroup);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getType(), 6503u);
    EXPECT_EQ(answer->getClipId(), 7);
    // A negative clip id is provisional. The answer returns it beside the real one, so the sender
    // can match its own clip to id 7.
    EXPECT_EQ(answer->getOtherId(), -5);
    // This kind of answer brings no position: the start stays 0.0 although the block begins at
    // 8.0.
    EXPECT_EQ(answer->getStart(), 0.0);
    EXPECT_EQ(answer->getSource(), kGroup);
    EXPECT_EQ(answer->getTarget(), kInterface);
    EXPECT_EQ(timeline->getEventById(7)->getType(), TimelineEvent::kBlockStart);
    EXPECT_EQ(timeline->getEventById(8)->getType(), TimelineEvent::kBlockEnd);
    EXPECT_EQ(timeline->getEventById(7)->getNextRelated(), timeline->getEventById(8));
}

TEST_F(TimelineTest, TrackEditsInsertMoveDelete)
{
    TrackEditCommand* insert = TrackEditCommand::createInsert(mm(), kInterface, kGroup, 12, 4, 2.0, 6.0);
    insert->setRelocate(1);
    TrackEditedMessage* answer = applyTrackEdit(timeline, insert, kGroup);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getType(), 6500u);
    // The 12 in the command is not taken over: the block gets the next id from the counter. Unlike
    // the answer to a provisional id, this one names the preset and both positions.
    EXPECT_EQ(answer->getClipId(), 1);
    EXPECT_EQ(answer->getOtherId(), 4);
    EXPECT_EQ(answer->getStart(), 2.0);
    EXPECT_EQ(answer->getEnd(), 6.0);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}})); // relocated at 0, before the block

    TrackEditCommand* move = TrackEditCommand::createMoved(mm(), kInterface, kGroup, 1, 0.0, 3.0);
    move->setRelocate(1);
    // A move produces no answer, and neither does the delete below, so callers must expect null
    // here.
    EXPECT_EQ(applyTrackEdit(timeline, move, kGroup), nullptr);
    EXPECT_EQ(order(timeline), (std::vector<std::pair<uint32_t, double>>{{1, 0.0}, {2, 3.0}}));
    // The block now begins at 0.0, where the timeline stands, so the relocate asked for by the
    // command finds it at once.
    EXPECT_EQ(group.take(), (Received{{kSwitch, 4}}));

    TrackEditCommand* remove = TrackEditCommand::createDelete(mm(), kInterface, kGroup, 1);
    remove->setRelocate(1);
    EXPECT_EQ(applyTrackEdit(timeline, remove, kGroup), nullptr);
    EXPECT_EQ(timeline->getEvents()->size(), 0u);
    EXPECT_EQ(group.take(), (Received{{kNo, -100}}));
}

TEST_F(TimelineTest, ARemovedBlockComesBackUnderItsIdAndLayer)
{
    // The lower block, removed and put back, stays under the one added after it.
    const uint32_t low = timeline->addPresetBlock(1, 0, 0.0, 8.0);
    const uint32_t high = timeline->addPresetBlock(2, 0, 4.0, 6.0);
    timeline->removeTimelineEvent(low, 0);
    // The timeline remembers the layer of a removed block under its start id. Restoring the block
    // uses that record up, which is why the same question gives 0 afterwards.
    EXPECT_EQ(timeline->removedBlockLayer(low), 1);
    EXPECT_EQ(timeline->restorePresetBlock(low, 1, 0, 0.0, 8.0), low);
    EXPECT_EQ(timeline->removedBlockLayer(low), 0);
    EXPECT_EQ(TimelineEvent::cast(timeline->getEventById(low))->getLayer(), 1);
    EXPECT_EQ(timeline->getEventById(low)->getNextRelated()->getTime(), 8.0);
    expectConsistent(timeline);
    timeline->locate(5.0);
    // Block 1 came back on layer 1, so block 2 on layer 2 still wins at 5.0. On a new top layer
    // the restored block would have covered it.
    EXPECT_EQ(group.take(), (Received{{kSwitch, 2}}));

    // An edit by the id reaches the restored block; a new block gets an id past every one given.
    timeline->moveTimelineEvent(low, 0, 1.0, 9.0);
    EXPECT_EQ(timeline->getEventById(low)->getTime(), 1.0);
    const uint32_t next = timeline->addPresetBlock(3, 0, 10.0, 12.0);
    EXPECT_GT(next, timeline->getEventById(low)->getNextRelated()->getId());
    // The restore used the old layer and left the counter alone, so the next block gets 3.
    EXPECT_EQ(TimelineEvent::cast(timeline->getEventById(next))->getLayer(), 3);

    // An id in use is not doubled: the block comes under a new id; a never-removed id takes
    // the top layer and lifts the counter.
    const uint32_t doubled = timeline->restorePresetBlock(high, 4, 0, 20.0, 24.0);
    EXPECT_NE(doubled, high);
    EXPECT_EQ(timeline->getEventById(high)->getTime(), 4.0);
    EXPECT_EQ(timeline->restorePresetBlock(50, 5, 0, 30.0, 32.0), 50u);
    // The block that came under a new id took layer 4, so this one gets 5. Its end event uses id
    // 51, which is why the id counter must lie beyond 51.
    EXPECT_EQ(TimelineEvent::cast(timeline->getEventById(50))->getLayer(), 5);
    EXPECT_GT(timeline->getNextEventId(), 51u);
    expectConsistent(timeline);
}

TEST_F(TimelineTest, TrackEditRestoreIsAnsweredAsAnInsertUnderTheSameId)
{
    const uint32_t id = timeline->addPresetBlock(4, 0, 2.0, 6.0);
    applyTrackEdit(timeline, TrackEditCommand::createDelete(mm(), kInterface, kGroup, int32_t(id)), kGroup);
    ASSERT_EQ(timeline->getEventById(id), nullptr);
    TrackEditedMessage* answer = applyTrackEdit(
        timeline, TrackEditCommand::createRestore(mm(), kInterface, kGroup, int32_t(id), 4, 2.0, 6.0), kGroup);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getType(), TrackEditedMessage::kInserted);
    EXPECT_EQ(answer->getClipId(), int32_t(id));
    EXPECT_EQ(answer->getOtherId(), 4);
    EXPECT_EQ(answer->getStart(), 2.0);
    EXPECT_EQ(answer->getEnd(), 6.0);
    EXPECT_EQ(answer->getTarget(), kInterface);
    EXPECT_EQ(PresetTlEvent::cast(timeline->getEventById(id))->getPresetId(), 4);
    // A restore without a real id does nothing.
    EXPECT_EQ(applyTrackEdit(timeline, TrackEditCommand::createRestore(mm(), kInterface, kGroup, -3, 4, 0, 1), kGroup),
              nullptr);
    // These are the two events of the block restored first; the command with -3 added none.
    EXPECT_EQ(timeline->getEvents()->size(), 2u);
}

// --- the events ---

TEST_F(TimelineTest, PresetEventPrintShowsBarAndBeat)
{
    PresetTlEvent* start = PresetTlEvent::create(mm(), TimelineEvent::kBlockStart, 4, 2, 7, 9.5);
    PresetTlEvent* end = PresetTlEvent::create(mm(), TimelineEvent::kBlockEnd, 5, 0, -1, 0.0);
    PresetTlEvent* other = PresetTlEvent::create(mm(), 42, 6, 0, -1, 0.0);
    logs.take();
    start->print();
    end->print();
    other->print();
    const std::string text = logs.take();
    // Bars have four beats, and both numbers count from 1. Time 9.5 has nine whole beats: two full
    // bars and one beat more, which prints as 3: 2. The half beat is not shown.
    EXPECT_NE(text.find("PTlEv, AT    3: 2 START Preset  7  id:  4 layer:  2"), std::string::npos) << text;
    EXPECT_NE(text.find("PTlEv, AT    1: 1 END Preset       id:  5"), std::string::npos) << text;
    // A type that is neither start nor end prints its number and id, without bar, beat or preset.
    EXPECT_NE(text.find("PTlEv, eventType: 42  id:  6"), std::string::npos) << text;
}

TEST_F(TimelineTest, EventClonesCarryTheirFieldsButNoLinks)
{
    timeline->addPresetBlock(6, 0, 1.5, 2.5);
    PresetTlEvent* start = PresetTlEvent::cast(timeline->getEventById(1));
    PresetTlEvent* copy = start->clone();
    EXPECT_EQ(copy->getType(), TimelineEvent::kBlockStart);
    EXPECT_EQ(copy->getTime(), 1.5);
    EXPECT_EQ(copy->getId(), 1u);
    EXPECT_EQ(copy->getLayer(), 1);
    EXPECT_EQ(copy->getPresetId(), 6);
    // A copied link would lead into the original's pair, so the clone starts unlinked and whoever
    // clones a block has to join the new events.
    EXPECT_EQ(copy->getNextRelated(), nullptr);

    MidiEvent* note = MidiEvent::createNoteOn(mm(), 1, 64.0f, 90.0f);
    MidiTlEvent* placed = MidiTlEvent::create(mm(), note->getType(), 9, -1, note, 3.0);
    MidiTlEvent* placedCopy = placed->clone();
    ASSERT_NE(placedCopy->getMidiEvent(), nullptr);
    // The note is cloned along with its event, so a later change to one note leaves the other
    // alone.
    EXPECT_NE(placedCopy->getMidiEvent(), note);
    EXPECT_EQ(placedCopy->getMidiEvent()->getNoteNumber(), 64);
    EXPECT_EQ(placedCopy->getTime(), 3.0);
    EXPECT_EQ(placedCopy->getId(), 9u);
}

TEST_F(TimelineTest, EventsCompareByLayerAndHashById)
{
    PresetTlEvent* low = PresetTlEvent::create(mm(), TimelineEvent::kBlockStart, 11, 1, 0, 0.0);
    PresetTlEvent* high = PresetTlEvent::create(mm(), TimelineEvent::kBlockStart, 12, 5, 0, 0.0);
    // The comparison follows the layer, 1 against 5, and an event equals itself. The hash is the
    // id, which does not depend on the layer.
    EXPECT_EQ(low->compareTo(high), -1);
    EXPECT_EQ(high->compareTo(low), 1);
    EXPECT_EQ(low->compareTo(low), 0);
    EXPECT_EQ(high->hash(), 12u);
    PresetTlEvent* fresh = ostrel_base::create<PresetTlEvent>(mm());
    EXPECT_EQ(fresh->getPresetId(), -1);
    EXPECT_EQ(fresh->getId(), 0u);
    EXPECT_EQ(fresh->getNextRelated(), nullptr);
}

TEST_F(TimelineTest, ReleasingATimelineFreesItsLinkedBlocks)
{
    Timeline* other = ostrel_base::create<Timeline>(mm());
    other->retain();
    other->addPresetBlock(1, 0, 0.0, 4.0);
    TimelineEvent* start = other->getEventById(1);
    TimelineEvent* end = other->getEventById(2);
    start->retain();
    end->retain();
    // The start and the end hold references to each other, and such a ring never reaches zero by
    // counting alone. The timeline has to cut the links when it goes, or both events would outlive
    // it.
    other->release();
    dom.drain();
    // Only the test's references are left: the pair no longer holds itself.
    EXPECT_EQ(start->getRefCount(), 1u);
    EXPECT_EQ(end->getRefCount(), 1u);
    EXPECT_EQ(start->getNextRelated(), nullptr);
    start->release();
    end->release();
}

TEST_F(TimelineTest, CloneMapsLinksOntoTheNewEvents)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    timeline->addPresetBlock(2, 0, 4.0, 6.0);
    timeline->setProp1(1);
    timeline->setProp2(1);
    timeline->advanceTo(5.0);
    group.take();
    Timeline* copy = timeline->clone();
    EXPECT_EQ(copy->getOwner(), nullptr);
    // The decision about the current preset is not copied, but the play time is. The relocate
    // further down therefore works out the winner at 5.0 itself and announces it to the new owner.
    EXPECT_EQ(copy->getCurrPresetId(), -2);
    EXPECT_EQ(copy->getPlayTime(), 5.0);
    EXPECT_EQ(copy->getNextEventId(), 5u);
    EXPECT_EQ(copy->getNextLayer(), 3u);
    EXPECT_EQ(copy->getProp1(), 1u);
    EXPECT_EQ(order(copy), order(timeline));
    // Equal ids and times alone could come from shared events, so the pointers must differ as
    // well.
    for (uint32_t i = 0; i < copy->getEvents()->size(); ++i)
        EXPECT_NE(copy->getEvents()->get(i), timeline->getEvents()->get(i));
    expectConsistent(copy);
    EXPECT_EQ(copy->getEventById(1)->getNextRelated(), copy->getEventById(2));
    FakeGroup other;
    copy->setOwner(&other);
    copy->relocate();
    EXPECT_EQ(other.take(), (Received{{kSwitch, 2}}));
}

// --- stream forms ---

TEST_F(TimelineTest, SegmentSizes)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    PresetTlEvent* start = PresetTlEvent::cast(timeline->getEventById(1));
    ostrel_test::expectRootRecord(timeline, writeBinary(timeline), Timeline::kTypeCode, {36});
    // The first two segments equal those of the plain event below, and the preset event adds a
    // third of 12. A streamed field that is added or resized changes these numbers.
    ostrel_test::expectRootRecord(start, writeBinary(start), PresetTlEvent::kTypeCode, {12, 28, 12});
    TimelineEvent* plain = ostrel_base::create<TimelineEvent>(mm());
    ostrel_test::expectRootRecord(plain, writeBinary(plain), TimelineEvent::kTypeCode, {12, 28});
}

TEST_F(TimelineTest, StreamRoundTripsInBothForms)
{
    timeline->addPresetBlock(1, 0, 0.0, 8.0);
    timeline->addPresetBlock(2, 0, 4.0, 6.0);
    timeline->addPresetBlock(3, 0, 10.25, 12.0);
    // The two properties get different values, so a swap in writing or reading would show.
    timeline->setProp1(1);
    timeline->setProp2(2);
    timeline->setPlayTime(3.5);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        // The first pass uses the binary form and the second the text form. Only the text reader
        // is told which type to expect.
        Object* obj = form == 0 ? readBinary(writeBinary(timeline)) : readText(writeText(timeline), Timeline::kTypeCode);
        Timeline* back = Timeline::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getPlayTime(), 3.5);
        EXPECT_EQ(back->getNextEventId(), 7u);
        EXPECT_EQ(back->getNextLayer(), 4u);
        EXPECT_EQ(back->getProp1(), 1u);
        EXPECT_EQ(back->getProp2(), 2u);
        EXPECT_EQ(back->getOwner(), nullptr);
        EXPECT_EQ(back->getCurrPresetId(), -2);
        EXPECT_EQ(order(back), order(timeline));
        for (uint32_t id = 1; id <= 6; ++id) {
            PresetTlEvent* a = PresetTlEvent::cast(timeline->getEventById(id));
            PresetTlEvent* b = PresetTlEvent::cast(back->getEventById(id));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->getType(), a->getType());
            EXPECT_EQ(b->getLayer(), a->getLayer());
            EXPECT_EQ(b->getPresetId(), a->getPresetId());
            EXPECT_EQ(b->getPrevRelated(), nullptr); // restored by relinkEvents only
        }
        // Only the forward links come back from a stream. This call sets the backward ones from
        // them, and expectConsistent would fail without it.
        back->relinkEvents();
        expectConsistent(back);
        FakeGroup other;
        back->setOwner(&other);
        back->locate(5.0);
        back->advanceTo(7.0);
        // At 5.0 block 2 wins over block 1. The advance to 7.0 passes its end at 6.0, and block 1
        // takes over until 8.0.
        EXPECT_EQ(other.take(), (Received{{kSwitch, 2}, {kSwitch, 1}}));
        back->release();
    }
}

TEST_F(TimelineTest, ReadingLiftsDamagedCountersAndDropsStrangeEntries)
{
    // A stored timeline whose counters lag behind its events (id 9, layer 3) and whose list
    // names an object that is no timeline event.
    Timeline* damaged = ostrel_base::create<Timeline>(mm());
    PresetTlEvent* start = PresetTlEvent::create(mm(), TimelineEvent::kBlockStart, 9, 3, 4, 0.0);
    PresetTlEvent* end = PresetTlEvent::create(mm(), TimelineEvent::kBlockEnd, 2, 0, -1, 4.0);
    start->setNextRelated(end);
    // Adding straight to the list goes round the timeline's own methods, so both counters stay at
    // 1 although id 9 and layer 3 are in use.
    damaged->getEvents()->add(start);
    // Sits between the two events, so the message must name entry 1, and the event after it must
    // still be read.
    damaged->getEvents()->add(Integer::create(mm(), 77));
    damaged->getEvents()->add(end);
    ASSERT_EQ(damaged->getNextEventId(), 1u);
    ASSERT_EQ(damaged->getNextLayer(), 1u);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        logs.take();
        Object* obj =
            form == 0 ? readBinary(writeBinary(damaged)) : readText(writeText(damaged), Timeline::kTypeCode);
        Timeline* back = Timeline::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_NE(logs.take().find("Timeline.initFromStream, entry 1 is not a timeline event, dropped"),
                  std::string::npos);
        EXPECT_EQ(back->getEvents()->size(), 2u);
        // One past the highest id, which is the start's 9 and not the 2 of the event read last.
        // The layer counter follows the same rule and goes from 3 to 4.
        EXPECT_EQ(back->getNextEventId(), 10u);
        EXPECT_EQ(back->getNextLayer(), 4u);
        back->relinkEvents();
        // A new block takes fresh numbers and leaves the read ones where they were.
        const uint32_t added = back->addPresetBlock(5, 0, 8.0, 12.0);
        EXPECT_EQ(added, 10u);
        EXPECT_EQ(back->getEventById(added)->getLayer(), 4);
        EXPECT_EQ(PresetTlEvent::cast(back->getEventById(9))->getPresetId(), 4);
        expectConsistent(back);
        back->release();
    }
    // The timeline itself never holds anything but its events.
    damaged->getEvents()->removeAt(1);
}

TEST_F(TimelineTest, StreamedMidiEventKeepsItsMidiEvent)
{
    // The timeline's own rows must be enough to read back a timeline holding MIDI events.
    MidiEvent* note = MidiEvent::createNoteOn(mm(), 2, 61.0f, 80.0f);
    // Added before the block, so the note gets id 1, the id looked up after reading.
    timeline->addMidiEvent(note, 1.0);
    timeline->addPresetBlock(1, 0, 0.0, 4.0);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        Object* obj = form == 0 ? readBinary(writeBinary(timeline)) : readText(writeText(timeline), Timeline::kTypeCode);
        Timeline* back = Timeline::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(order(back), order(timeline));
        MidiTlEvent* placed = MidiTlEvent::cast(back->getEventById(1));
        ASSERT_NE(placed, nullptr);
        ASSERT_NE(placed->getMidiEvent(), nullptr);
        EXPECT_EQ(placed->getMidiEvent()->getNoteNumber(), 61);
        back->release();
    }
}

} // namespace

namespace {

TEST(TimelineRowsTest, RowsNameTheirOrderAndTags)
{
    const ostrel_base::ClassRowList rows = ostrel_model::timelineRows();
    // Stops the test on a different count, so the loop cannot read past the four expected entries.
    // Rows are compared by position, so their sequence matters too.
    ASSERT_EQ(rows.count, 4u);
    const struct {
        uint32_t order;
        uint32_t code;
        const char* tag;
    } expected[] = {{39, fourCC("tlne"), "TLine"},
                    {40, fourCC("tevt"), "TLineEv"},
                    {41, fourCC("ptle"), "PresetTlEvent"},
                    {200, fourCC("mele"), "MidiTlEvent"}};
    for (size_t i = 0; i < rows.count; ++i) {
        EXPECT_EQ(rows.rows[i].order, expected[i].order);
        EXPECT_EQ(rows.rows[i].typeCode, expected[i].code);
        EXPECT_STREQ(rows.rows[i].shortTag, expected[i].tag);
    }
}

} // namespace
