// The real-time automation track: recording, looped playback by beat with its rewinds, tracks
// without length, and the stream form with the checks on what a file hands over.

#include "model/framework/MetaFixture.h"

#include "base/String.h"
#include "model/device/ModelRows.h"
#include "model/framework/RtaEventTrack.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ostrel_base;
using ostrel_model::RtaEventTrack;
using ostrel_model::RtaParamTarget;

namespace ostrel_model_test {
namespace {

// The module end of playback: every write the track makes, in order.
struct Write {
    // The arguments of one setParamById call, kept in the same order as its parameters so that the
    // braces in RecordingTarget fill the right fields.
    uint32_t id;
    uint32_t index;
    ParamValue value;
    uint32_t notify;
    uint64_t source;
    uint32_t flags;
};

// Stands in for a module and only records, so a test can check both what was written and how many
// writes a render made.
class RecordingTarget : public RtaParamTarget {
public:
    void setParamById(uint32_t id, uint32_t index, const ParamValue& value, uint32_t notify, uint64_t source,
                      uint32_t flags) override
    {
        // Appends without filtering or merging, so a second write in the same render shows up as
        // an extra element for renderAt to catch.
        writes.push_back(Write{id, index, value, notify, source, flags});
    }
    std::vector<Write> writes;
};

// Builds finished loops with recorded() and plays them one cycle at a time with renderAt(). The
// target is shared by the tracks of one test, so writes add up until they are cleared.
class AutomationTrackTest : public MetaTest {
protected:
    void SetUp() override
    {
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::presetRows());
        MetaTest::SetUp();
        dom.domain->setLogLevel(kLogPlain);
    }

    // A track of parameter 42, index 3, recorded from beat `start` with events at the given
    // offsets (values 1, 2, 3 ...) and ended at `end`.
    RtaEventTrack* recorded(double start, double end, std::initializer_list<double> offsets)
    {
        RtaEventTrack* track = RtaEventTrack::create(mm(), 42, 3);
        track->setStart(start);
        // An end before the start gives the track no length while it is being recorded. The true
        // end is set by endRecording.
        track->setEnd(-1.0);
        track->setState(RtaEventTrack::kRecording);
        int32_t v = 1;
        // addEvent takes an absolute beat and the track stores the distance from its start. For a
        // start of 10 and offsets 0.5, 1.0 and 3.0, the events arrive at beats 10.5, 11 and 13
        // with the values 1, 2 and 3.
        for (double offset : offsets)
            track->addEvent(ParamValue::fromInt(v++), start + offset);
        // Also switches the track to playing and puts the cursor back to 0, so the returned track
        // can be rendered at once.
        track->endRecording(float(end));
        return track;
    }

    // Renders at `time` and returns the value applied (integer), or -1 when none.
    int32_t renderAt(RtaEventTrack* track, double time)
    {
        // The count before rendering tells a new write from one left by an earlier cycle. Since
        // recorded() numbers its values from 1, -1 cannot be confused with an applied value.
        const size_t before = target.writes.size();
        track->render(&target, time);
        if (target.writes.size() == before)
            return -1;
        EXPECT_EQ(before + 1, target.writes.size()) << "one write per cycle at most";
        return target.writes.back().value.getInt();
    }

    RecordingTarget target;
};

// --- recording ---

TEST_F(AutomationTrackTest, RecordingStoresOffsetsFromTheStartAndEndingStartsPlayback)
{
    RtaEventTrack* track = RtaEventTrack::create(mm(), 7, 2);
    EXPECT_EQ(RtaEventTrack::kStopped, track->getState());
    ASSERT_NE(nullptr, track->getEvents());
    EXPECT_EQ(RtaEventTrack::kEventCapacity, track->getEvents()->getCapacity());
    // Start and end are set before the first event, because offsets are taken from the start: 16.5
    // is stored as 0.5 and 18.0 as 2.0.
    track->setStart(16.0);
    track->setEnd(-1.0);
    track->setState(RtaEventTrack::kRecording);
    EXPECT_TRUE(track->isRecording());
    track->addEvent(ParamValue::fromFloat(0.25f), 16.5);
    track->addEvent(ParamValue::fromFloat(0.75f), 18.0);
    // The cursor counts array slots and not events. Each event takes two, its time and then its
    // value, so two events leave it at 4.
    EXPECT_EQ(4u, track->getCursor());
    EXPECT_EQ(2u, track->getNumEvents());
    EXPECT_EQ(0.0f, track->getLength()) << "no length while recording";

    const std::string recording = logs.take();
    EXPECT_NE(std::string::npos, recording.find("RtaEventTrack.setState: 1")) << recording;
    EXPECT_NE(std::string::npos, recording.find("RtaTrack rec param event, paramId: 7 atOffsetTime: 2.000000, new idx: 4"))
        << recording;

    // The length is the end less the start, 20 - 16 = 4. Playback begins at the first slot, hence
    // the cursor of 0.
    track->endRecording(20.0f);
    EXPECT_EQ(RtaEventTrack::kPlaying, track->getState());
    EXPECT_EQ(0u, track->getCursor());
    EXPECT_FLOAT_EQ(4.0f, track->getLength());
    // Shows the layout that playback relies on: even slots hold float offsets and odd slots hold
    // values, so slot 2 is the second event's offset of 2.0.
    EXPECT_EQ(ParamValue::fromFloat(0.5f), track->getEvents()->getValue(0));
    EXPECT_EQ(ParamValue::fromFloat(0.25f), track->getEvents()->getValue(1));
    EXPECT_EQ(ParamValue::fromFloat(2.0f), track->getEvents()->getValue(2));
    const std::string ended = logs.take();
    EXPECT_NE(std::string::npos, ended.find("RtaEventTrack.setState: 2")) << ended;
    EXPECT_NE(std::string::npos, ended.find("RtaEventTrack.rtaRecEnded, start: 16.000000 end: 20.000000")) << ended;

    // Emptying the events and zeroing the times are separate calls, and a track that is to be
    // reused needs both.
    track->clearEvents();
    track->resetTimes();
    EXPECT_EQ(0u, track->getNumEvents());
    EXPECT_EQ(0.0, track->getStart());
    EXPECT_EQ(0.0, track->getEnd());
}

TEST_F(AutomationTrackTest, RecordingRefusesEventsThatCouldNeverPlay)
{
    RtaEventTrack* track = RtaEventTrack::create(mm(), 7, 0);
    Object* obj = String::create(mm(), "x");
    // An object as the value is refused, and so are the two times below that are not finite. A
    // refused event must leave the cursor still, or the next one would land in the wrong slot.
    track->addEvent(ParamValue::fromObject(obj), 1.0);
    track->addEvent(ParamValue::fromInt(1), std::numeric_limits<double>::quiet_NaN());
    track->addEvent(ParamValue::fromInt(1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(0u, track->getNumEvents());
    EXPECT_EQ(0u, track->getCursor());
    EXPECT_NE(std::string::npos, logs.take().find("RtaTrack rec param event refused"));
}

// --- playback ---

// The loop of a track recorded from beat 10 to 14 with events at 0.5, 1.0 and 3.0 (values 1,
// 2 and 3), one engine cycle per row.
TEST_F(AutomationTrackTest, PlaybackFollowsTheLoopCycleByCycle)
{
    struct Step {
        double beat;
        float position;
        int32_t applied; // -1: nothing
        uint32_t cursor;
        uint32_t rewinds;
        const char* why;
    };
    // The position is the beat less the start, wrapped to the loop length: beat 14.2 gives 4.2,
    // which wraps to 0.2. An event has passed only when its offset is less than the position, so
    // one at 0.5 waits at beat 10.5. A position lower than the last one counts as a rewind and
    // sends the cursor back to 0.
    const Step steps[] = {
        {10.0, 0.0f, -1, 0, 0, "before the first event"},
        {10.5, 0.5f, -1, 0, 0, "an event exactly at the position waits"},
        {12.0, 2.0f, 2, 4, 0, "0.5 and 1.0 passed in one cycle: only the later applies"},
        {12.5, 2.5f, -1, 4, 0, "nothing new passed"},
        {13.5, 3.5f, 3, 6, 0, "the event at 3.0"},
        {14.2, 0.2f, -1, 0, 1, "the loop wraps: the cursor restarts, nothing passed yet"},
        {14.6, 0.6f, 1, 2, 1, "the event at 0.5 again"},
        {15.0, 1.0f, -1, 2, 1, "exactly at 1.0 waits"},
        {15.25, 1.25f, 2, 4, 1, "then 1.0 applies"},
        {17.9, 3.9f, 3, 6, 1, "3.0, the end of the loop"},
        {18.1, 0.1f, -1, 0, 2, "second wrap"},
    };
    // One track runs through all the rows, so each row depends on the cursor and position left by
    // the row before it and the rows cannot be reordered.
    RtaEventTrack* track = recorded(10.0, 14.0, {0.5, 1.0, 3.0});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        EXPECT_EQ(step.applied, renderAt(track, step.beat));
        EXPECT_EQ(step.cursor, track->getCursor());
        // Wrapping in floating point leaves small errors, so the position is compared with a
        // tolerance, while cursor and rewind count are exact.
        EXPECT_NEAR(step.position, track->getLastPosition(), 1e-5);
        EXPECT_EQ(step.rewinds, track->getRewindCount());
    }
    ASSERT_FALSE(target.writes.empty());
    for (const Write& w : target.writes) {
        EXPECT_EQ(42u, w.id);
        EXPECT_EQ(3u, w.index);
        EXPECT_EQ(1u, w.notify);
        EXPECT_EQ(0u, w.source);
        EXPECT_EQ(2u, w.flags) << "marked as playback, so the module does not record it again";
    }
}

TEST_F(AutomationTrackTest, RelocatingRewindsAndReplaysTheLatestPassedEvent)
{
    struct Case {
        double first;
        double then;
        int32_t applied;
        uint32_t rewinds;
        const char* why;
    };
    // A rewind is counted when the wrapped position moves backwards, not when the beat does. Going
    // from beat 11 to 9 moves the position from 1.0 to 3.0, because -1 wraps to 3, so playback
    // runs forward and applies the event at 1.0 while the one at 3.0 waits. Likewise beat 412 lies
    // 402 beats after the start, which wraps to 2.0 again and changes nothing.
    const Case cases[] = {
        {13.5, 11.2, 2, 1, "moved back inside the loop: 0.5 and 1.0 pass again"},
        {13.5, 10.2, -1, 1, "moved back before the first event"},
        {12.0, 12.0 + 4.0 * 100, -1, 0, "a hundred loops later at the same position"},
        {12.0, 13.5 + 4.0 * 100, 3, 0, "a hundred loops later, a little further on"},
        {11.0, 9.0, 2, 0, "a beat before the start is position 3.0 of the loop"},
        {10.2, 10.0 - 1000.0 + 0.7, 1, 0, "far before the start, on the loop's grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new track for each case, so the rewind count starts at 0 and the first render alone
        // decides the cursor.
        RtaEventTrack* track = recorded(10.0, 14.0, {0.5, 1.0, 3.0});
        renderAt(track, c.first);
        EXPECT_EQ(c.applied, renderAt(track, c.then));
        EXPECT_EQ(c.rewinds, track->getRewindCount());
    }
}

TEST_F(AutomationTrackTest, RenderWritesNoLogLine)
{
    RtaEventTrack* track = recorded(0.0, 4.0, {0.5, 1.0});
    // Recording does write log lines, so they are removed before the silent part begins.
    logs.take();
    // Steps of 0.3 over a loop of 4 beats cross the boundaries at 4, 8, 12 and 16, which gives the
    // four rewinds expected below. The silence therefore covers the rewind path as well as
    // ordinary cycles.
    for (double beat = 0.0; beat < 20.0; beat += 0.3)
        track->render(&target, beat);
    EXPECT_GE(track->getRewindCount(), 4u);
    EXPECT_EQ("", logs.take()) << "the render thread never writes to standard output";
}

TEST_F(AutomationTrackTest, ATrackWithoutLengthNeverPlays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start;
        double end;
        const char* why;
    };
    const Case cases[] = {
        {10.0, 10.0, "end equal to start"},
        {10.0, 6.0, "end before start"},
        {10.0, -1.0, "never ended (end -1.0)"},
        {10.0, nan, "an end that is not a number"},
        {nan, 14.0, "a start that is not a number"},
        {10.0, inf, "an infinite end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts from a track that is playing and has events, then spoils its times, so the length
        // is the one thing that can hold playback back.
        RtaEventTrack* track = recorded(0.0, 4.0, {0.5, 1.0, 3.0});
        track->setStart(c.start);
        track->setEnd(c.end);
        // Written as a negation because NaN fails the comparison with 0 and infinity fails
        // isfinite. Zero, negative, NaN and infinite lengths all satisfy the same check.
        EXPECT_FALSE(track->getLength() > 0.0f && std::isfinite(track->getLength()));
        for (double beat : {0.0, 0.7, 2.0, 3.5, 11.0, 14.0, 100.0})
            track->render(&target, beat);
        EXPECT_TRUE(target.writes.empty());
        EXPECT_EQ(0u, track->getCursor());
        EXPECT_EQ(0.0, track->getLastPosition()) << "no NaN position is kept";
    }
}

TEST_F(AutomationTrackTest, ATimeThatIsNoNumberPlaysNothingAndLeavesThePositionAlone)
{
    RtaEventTrack* track = recorded(0.0, 4.0, {0.5, 1.0, 3.0});
    // At 2.0 the events at 0.5 and 1.0 have passed and the later one applies. The two bad times
    // that follow must keep this position and cursor, so that 3.5 then applies just the third
    // event.
    EXPECT_EQ(2, renderAt(track, 2.0));
    EXPECT_EQ(-1, renderAt(track, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(-1, renderAt(track, std::numeric_limits<double>::infinity()));
    EXPECT_FLOAT_EQ(2.0f, float(track->getLastPosition()));
    EXPECT_EQ(3, renderAt(track, 3.5)) << "playback goes on from where it was";
}

TEST_F(AutomationTrackTest, RenderWithoutATargetOrEventsDoesNothing)
{
    RtaEventTrack* track = recorded(0.0, 4.0, {0.5});
    track->render(nullptr, 2.0);
    // The event at 0.5 had passed by beat 2.0, so a cursor still at 0 shows that without a target
    // no event is used up.
    EXPECT_EQ(0u, track->getCursor());
    // This track has a length and is playing but holds no events, so the search for a passed event
    // must cope with an empty array.
    RtaEventTrack* empty = recorded(0.0, 4.0, {});
    EXPECT_EQ(-1, renderAt(empty, 3.0));
}

// --- stream form ---

TEST_F(AutomationTrackTest, StreamRoundTripKeepsEventsTimesAndState)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        RtaEventTrack* track = recorded(8.0, 12.0, {0.5, 1.25, 3.0});
        // Set to a non-zero value, and the track is rendered once to move its cursor and position,
        // so the zeros expected in the copy cannot be leftovers of an idle original.
        track->setRecNum(5);
        renderAt(track, 10.0);
        Object* read = roundTrip(track, form, RtaEventTrack::kTypeCode);
        RtaEventTrack* copy = RtaEventTrack::cast(read);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(42u, copy->getParamId());
        EXPECT_EQ(3, copy->getIndex());
        EXPECT_EQ(8.0, copy->getStart());
        EXPECT_EQ(12.0, copy->getEnd());
        EXPECT_EQ(RtaEventTrack::kPlaying, copy->getState());
        EXPECT_EQ(0u, copy->getCursor()) << "cursor, position and record number start afresh";
        EXPECT_EQ(0.0, copy->getLastPosition());
        EXPECT_EQ(0u, copy->getRecNum());
        ASSERT_NE(nullptr, copy->getEvents());
        EXPECT_TRUE(copy->getEvents()->hasSameValues(track->getEvents()));
        target.writes.clear();
        // At beat 10 the position is 2.0, past 0.5 and 1.25, so the second value applies. The copy
        // starts with its cursor at 0 and has to find both events again.
        EXPECT_EQ(2, renderAt(copy, 10.0)) << "the copy plays as the original";
    }
    EXPECT_NE(std::string::npos, logs.take().find("RtaEventTrack.writeToStream, this: "));
}

TEST_F(AutomationTrackTest, ARecordWithoutStateReadsStoppedAndPlaysOnlyOnceToggled)
{
    // The array is built by hand as slots: the offset 0.5 followed by its value 9, which together
    // make one event.
    ParamValueArray* events = ParamValueArray::create(mm(), 0);
    events->addFloat(0.5f);
    events->addInt(9);
    RawRecord* record = RawRecord::make(mm(), RtaEventTrack::kTypeCode);
    // The fields go in the order the track reads them: parameter id, index, start, end, events
    // and, in later records, the state. Here the record stops after the events.
    record->u32(11)->i32(0);
    // Two f64s as four 32-bit words: start 0.0, end 4.0 (0x4010000000000000).
    record->u32(0)->u32(0)->u32(0)->u32(0x40100000u);
    record->ref(events);
    uint32_t error = 0;
    std::vector<Object*> objects = readBinary(writeBinary(record, &error), &error);
    ASSERT_EQ(0u, error);
    // The track is the last object read, after the array it refers to.
    RtaEventTrack* track = RtaEventTrack::cast(objects.back());
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(RtaEventTrack::kStopped, track->getState());
    EXPECT_EQ(1u, track->getNumEvents());
    // The preset renders playing tracks only (see the preset tests); toggled on, it plays.
    track->setState(RtaEventTrack::kPlaying);
    // Position 1.0 is past the event at 0.5, so its value 9 is written.
    EXPECT_EQ(9, renderAt(track, 1.0));
}

TEST_F(AutomationTrackTest, BadEventsFromAFileAreDroppedWithALogLine)
{
    String* stray = String::create(mm(), "stray");
    ParamValueArray* events = ParamValueArray::create(mm(), 0);
    // Each pair is one event and differs from a good one in a single respect. An offset must be a
    // float that is a number, and a value may be anything shown here but an object, so a port
    // reference is kept.
    const ParamValue pairs[][2] = {
        {ParamValue::fromFloat(0.5f), ParamValue::fromInt(1)},                              // kept
        {ParamValue::fromInt(1), ParamValue::fromInt(2)},                                   // time no float
        {ParamValue::fromFloat(std::numeric_limits<float>::quiet_NaN()), ParamValue::fromInt(3)}, // NaN time
        {ParamValue::fromFloat(1.0f), ParamValue::fromObject(stray)},                       // object value
        {ParamValue::fromObject(stray), ParamValue::fromInt(5)},                            // object time
        {ParamValue::fromFloat(2.0f), ParamValue::fromPortRef(1, 0, 2, 3)},                 // kept
    };
    for (const auto& pair : pairs) {
        events->addValue(pair[0]);
        events->addValue(pair[1]);
    }
    events->addFloat(3.0f); // a time without its value
    RawRecord* record = RawRecord::make(mm(), RtaEventTrack::kTypeCode);
    // The trailing 2 is the playing state, so the track can be rendered below without a call to
    // setState.
    record->u32(11)->i32(0)->u32(0)->u32(0)->u32(0)->u32(0x40100000u)->ref(events)->i32(2);

    uint32_t error = 0;
    std::vector<Object*> objects = readBinary(writeBinary(record, &error), &error);
    ASSERT_EQ(0u, error);
    RtaEventTrack* track = RtaEventTrack::cast(objects.back());
    ASSERT_NE(nullptr, track);
    // The good events close up over the dropped ones, so the event at 2.0 moves from slots 10 and
    // 11 to slots 2 and 3.
    ASSERT_EQ(2u, track->getNumEvents());
    EXPECT_EQ(ParamValue::fromFloat(0.5f), track->getEvents()->getValue(0));
    EXPECT_EQ(ParamValue::fromInt(1), track->getEvents()->getValue(1));
    EXPECT_EQ(ParamValue::fromFloat(2.0f), track->getEvents()->getValue(2));
    EXPECT_EQ(ParamValue::fromPortRef(1, 0, 2, 3), track->getEvents()->getValue(3));
    const std::string log = logs.take();
    size_t lines = 0;
    // Counts the lines by searching on from one character past each hit. Four bad pairs and the
    // lone time at the end make five.
    for (size_t at = log.find("dropping bad event"); at != std::string::npos; at = log.find("dropping bad event", at + 1))
        ++lines;
    EXPECT_EQ(5u, lines) << log;
    // Calls render directly, because renderAt reads the value as an integer and the one expected
    // here is a port reference.
    track->render(&target, 3.0);
    ASSERT_EQ(1u, target.writes.size());
    EXPECT_EQ(ParamValue::fromPortRef(1, 0, 2, 3), target.writes.back().value) << "the latest kept event plays";
}

TEST_F(AutomationTrackTest, EventsThatAreNoValueArrayAndABadStateAreRefused)
{
    RawRecord* record = RawRecord::make(mm(), RtaEventTrack::kTypeCode);
    // Two faults in one record: the events reference points to a String, and 7 is no valid state.
    // Reading still succeeds with error 0, and each fault is replaced on its own, by null events
    // and the stopped state.
    record->u32(11)->i32(0)->u32(0)->u32(0)->u32(0)->u32(0x40100000u)->ref(String::create(mm(), "no events"))->i32(7);
    uint32_t error = 0;
    std::vector<Object*> objects = readBinary(writeBinary(record, &error), &error);
    ASSERT_EQ(0u, error);
    RtaEventTrack* track = RtaEventTrack::cast(objects.back());
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(nullptr, track->getEvents());
    EXPECT_EQ(RtaEventTrack::kStopped, track->getState());
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("are not a value array")) << log;
    EXPECT_NE(std::string::npos, log.find("bad state: 7")) << log;
    // Even when set to playing, a track with null events must render nothing and not follow the
    // null pointer.
    track->setState(RtaEventTrack::kPlaying);
    EXPECT_EQ(-1, renderAt(track, 2.0));
    track->addEvent(ParamValue::fromInt(4), 1.0);
    EXPECT_EQ(1u, track->getNumEvents()) << "recording makes the missing array";
}

TEST_F(AutomationTrackTest, TracksAreNeverCloned)
{
    RtaEventTrack* track = recorded(0.0, 4.0, {1.0});
    // Both ways of cloning answer null, so code that copies an owner of tracks has to accept a
    // null result.
    EXPECT_EQ(nullptr, track->clone());
    EXPECT_EQ(nullptr, track->cloneWithMemoryManager(mm()));
}

} // namespace
} // namespace ostrel_model_test
