// Group event handling: real events delivered through the group's handleEvent in the engine
// domain. The state rows the render consumes (clock, timeline, learn, next preset), the
// deferred locate, the answers the group posts and publishes (received by real entities),
// assignments selecting presets, track edits, the production subscriptions to a real engine
// domain and a session entity, the one-time first render, the engine half of the set-up and
// the offline table.

#include "model/session/GroupFixture.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "event/ClockMessage.h"
#include "event/FileMessage.h"
#include "event/MidiEvent.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "event/RecordCommand.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/device/RenderContext.h"
#include "model/session/GroupOut.h"
#include "model/session/Timeline.h"
#include "model/session/TimelineEvent.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::String;
using ostrel_event::ClockMessage;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;
using ostrel_event::PresetCommand;
using ostrel_event::PresetMessage;
using ostrel_event::TrackEditCommand;
using ostrel_event::TrackEditedMessage;
using ostrel_model::RenderContext;
using ostrel_model::Timeline;
using ostrel_module::GroupOut;

// A probe module that counts the clock and file events it hears.
class EventProbe : public ProbeModule {
public:
    // The metadata is set first because the reference string is read from it. The auxiliary
    // presets are made next, so that preset 0 exists when it is selected. addGroupOut() follows
    // the same order for the output module.
    static EventProbe* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        EventProbe* m = Object::construct<EventProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(String::create(mm, name));
        return m;
    }
    // Clock and file events are recorded and go no further, so the base probe does not react to
    // them. Anything else falls through to ProbeModule, which keeps its usual bookkeeping for
    // tests that look at it.
    void handleEvent(Event* event, uint64_t* r1, uint64_t* r2) override
    {
        if (auto* clock = dynamic_cast<ClockMessage*>(event)) {
            heard.push_back(clock->getType());
            // Written for every clock message, not just a locate, so it holds the position of the
            // last one heard. A test that reads it must make sure the locate came last.
            locateBeat = clock->getPosition();
            return;
        }
        if (dynamic_cast<ostrel_event::FileMessage*>(event)) {
            heard.push_back(event->getType());
            return;
        }
        ProbeModule::handleEvent(event, r1, r2);
    }
    // Counts the call and still runs the base version, so the tests can assert that a module was
    // set up exactly once without changing what the set-up does.
    void initProdData() override
    {
        ++initProd;
        ProbeModule::initProdData();
    }

    // Types in order of arrival, clock and file events mixed. The tests compare the whole vector,
    // so a repeated or extra event fails them as well as a lost one.
    std::vector<uint32_t> heard;
    // Starts at -1, a beat no test here sends, so an untouched value cannot pass for a received
    // position.
    double locateBeat = -1.0;
    int initProd = 0;
};

// An entity that keeps every event it receives (retained until the test ends).
class Recorder : public ostrel_base::Entity {
public:
    static Recorder* make(MemoryManager* mm)
    {
        auto* r = Object::construct<Recorder>(mm);
        r->initWithScope(0, 9);
        // This reference belongs to the test and is given back in drop(). It keeps the recorder
        // alive over the pool drain at the end of SetUp.
        r->retain();
        return r;
    }
    // Only stores the event: nothing is written to the two result words and nothing is sent back,
    // so a recorder cannot disturb the exchange it watches.
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        // The vector holds raw pointers, so each entry needs a reference of its own to stay
        // readable after the sender lets go. clear() gives it back.
        event->retain();
        events.push_back(event);
    }
    // Null means either that nothing arrived or that the newest event is of another class. One
    // ASSERT_NE on the result therefore checks both arrival and type. The pointer is valid only
    // until clear() or drop().
    template <class T>
    T* last()
    {
        return events.empty() ? nullptr : dynamic_cast<T*>(events.back());
    }
    void clear()
    {
        // Every reference taken in handleEvent is released before the vector forgets the pointers;
        // emptying the vector alone would leak the events.
        for (Event* e : events)
            e->release();
        events.clear();
    }
    // Ends the recorder's life: stored events go first, then the domain entry, so no event can be
    // routed here any more, and last the reference taken in make(). Nothing may touch the object
    // after that release.
    void drop()
    {
        clear();
        removeFromDomain();
        release();
    }
    std::vector<Event*> events;
};

// A session that is an entity (so the group can follow its solo) and answers the render
// questions; its arrangement switch is the test's.
class EventSession : public ostrel_base::Entity,
                     public ostrel_model::ModuleSession,
                     public Group::RenderSession {
public:
    static EventSession* make(MemoryManager* mm)
    {
        auto* s = Object::construct<EventSession>(mm);
        s->initWithScope(0, 7);
        // Paired with the release in TearDown, which runs only if a test called addSession().
        s->retain();
        return s;
    }
    void setChangedWithNotify() override { ++changes; }
    bool isArrangementEnabled() override { return arrangement; }
    String* getRecordingPath() override { return nullptr; }
    uint32_t getTakeNumber() override { return 0; }
    void updateAllTrackDelays() override {}
    // Together with countGroupsOfType() this tells any group that it is the first and only one in
    // the session, which keeps position and count out of the tests.
    int32_t groupIndexOf(Group*) override { return 0; }
    int32_t countGroupsOfType(int32_t) override { return 1; }
    void updateSoloStatus() override {}

    // Off by default. The state-row test turns it on halfway through its table to show timeline
    // events first ignored and then obeyed.
    bool arrangement = false;
    int changes = 0;
};

ArrayList* intList(MemoryManager* mm, std::initializer_list<int32_t> values)
{
    ArrayList* list = ArrayList::create(mm, 4);
    for (int32_t v : values)
        list->add(Integer::create(mm, v));
    return list;
}

// Null or an object that is no list gives an empty vector, because the loop condition tests the
// pointer before the size. A missing list then shows up as a failed comparison instead of a crash.
std::vector<int32_t> intsOf(Object* o)
{
    std::vector<int32_t> out;
    auto* list = dynamic_cast<ArrayList*>(o);
    for (uint32_t i = 0; list && i < list->size(); ++i)
        out.push_back(intOf(list->get(i)));
    return out;
}

class GroupEventsTest : public GroupTest {
protected:
    // Builds the group with two probe modules and two recorders inside the engine's domain. There
    // is no output module and no session: a test that needs them calls addGroupOut() or
    // addSession(), and several tests depend on their absence.
    void SetUp() override
    {
        GroupTest::SetUp();
        engine.bind();
        // Has to precede addGroupOut(), which looks this metadata up by its reference string.
        engine.domain->registerModuleMeta(GroupOut::createModuleMeta(engine.mm));
        engine.domain->createNotificationManager();
        ctx = RenderContext::create(engine.mm, engine.domain, prefs);
        ctx->retain();
        group = Group::create(emm(), String::create(emm(), "Stack"));
        // Keeps the group across the pool drain below; TearDown releases it. The render context is
        // held in the same way.
        group->retain();
        a = addEventProbe("A");
        b = addEventProbe("B");
        requester = Recorder::make(emm());
        observer = Recorder::make(emm());
        engine.domain->drainAutoreleasePool();
        // Throws away what the set-up logged, so that a search in a test finds only lines the test
        // itself caused.
        logs.take();
    }
    // Takes things down from the outside in: recorders, then the session, then the group, then the
    // context the group may have been given. The pool is drained before the base fixture goes,
    // while the engine is still there to own the objects.
    void TearDown() override
    {
        engine.bind();
        requester->drop();
        observer->drop();
        if (session) {
            // The group lets go of the session before the session leaves the domain and is
            // released, so the group is never left with a pointer to a dead session.
            group->setSession(nullptr);
            session->removeFromDomain();
            session->release();
        }
        group->release();
        ctx->release();
        engine.domain->drainAutoreleasePool();
        GroupTest::TearDown();
    }

    MemoryManager* emm() { return engine.mm; }
    EventProbe* addEventProbe(const char* name)
    {
        EventProbe* m = EventProbe::make(emm(), engineMeta(), name);
        // Index -1 appends, so A sits at 0 and B at 1. The move test counts on these positions.
        group->addModule(m, -1);
        return m;
    }
    // Adds the output module after the modules already present. The next-preset row, the session's
    // solo and the record messages all behave differently with and without it.
    GroupOut* addGroupOut()
    {
        auto* out = GroupOut::create(emm());
        ModuleMeta* meta = lookup(engine, GroupOut::kRefStr);
        out->setModuleMeta(meta);
        out->setRefStr(meta->getRefStr());
        out->createAuxPresets();
        out->setCurrPresetInOwnPool(0, 0);
        group->addModule(out, -1);
        return out;
    }
    // Must run before a test touches the session, since the pointer is null until then. TearDown
    // uses the same null to tell whether there is anything to detach.
    void addSession()
    {
        session = EventSession::make(emm());
        group->setSession(session);
    }
    // Delivers `event` to the group as the engine's in-queue drain does.
    void deliver(Event* event) { group->handleEvent(event, nullptr, nullptr); }
    // Builds a clock message from the engine to the group. The frame within the render cycle
    // travels as the integer value and the beat as the position; a type that needs no beat leaves
    // it at 0.
    ClockMessage* clock(uint32_t type, uint32_t frame, double beat = 0.0)
    {
        ClockMessage* m = ClockMessage::create(emm(), engineEid(), group->getEntityId(), type);
        m->setIntValue(frame);
        m->setPosition(beat);
        return m;
    }
    // A timeline event as the group's timeline sends it: a command with the preset id.
    Event* timelineEvent(uint32_t type, int32_t presetId)
    {
        // Source and target are both the group, and the preset id goes in the last argument, the
        // value. The row that sends 6011 without an id leaves that argument null.
        return ostrel_base::StandardCommand::create(emm(), group->getEntityId(), group->getEntityId(), type, nullptr,
                                                    Integer::create(emm(), presetId));
    }
    EntityId engineEid() { return engine.domain->getEntityId(); }
    // Commands sent in this entity's name have their direct answers posted to it. The observer, by
    // contrast, hears only what a test subscribes it to.
    EntityId from() { return requester->getEntityId(); }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = nullptr;
    Group* group = nullptr;
    EventProbe* a = nullptr;
    EventProbe* b = nullptr;
    Recorder* requester = nullptr;
    Recorder* observer = nullptr;
    EventSession* session = nullptr;
};

// --- the rows that only note state ---

TEST_F(GroupEventsTest, StateRowsNoteWhatTheNextRenderApplies)
{
    // The output module is there for the 1107 row and the session for the arrangement rows. The
    // snapshot gives a second preset, so that index 1 and id 2 differ and a mix-up of the two
    // would show.
    addGroupOut();
    addSession();
    group->snapshotPreset(); // preset 1, id 2
    logs.take();
    // For each row, before() prepares state after the common reset, make() builds the event, and
    // check() runs once the event has been delivered.
    struct Row {
        const char* what;
        std::function<void()> before;
        std::function<Event*()> make;
        std::function<void()> check;
        // True where the event can arrive during rendering: handling it must then leave the
        // allocation counter clean.
        bool renderThread;
    };
    // The order of the rows matters, because they share one group and one session. The rows that
    // expect timeline events to be ignored stand before the one that turns the arrangement on,
    // which nothing turns off again. A new row that needs it off belongs above that point.
    const Row rows[] = {
        {"7004 beat: its frame becomes the offset", [] {}, [&] { return clock(7004, 5); },
         [&] {
             EXPECT_EQ(5, group->getCvOffset());
             EXPECT_EQ(7004, group->getLastClockEvent());
         },
         true},
        {"7005 bar", [] {}, [&] { return clock(7005, 0); },
         [&] { EXPECT_EQ(7005, group->getLastClockEvent()); }, true},
        {"6010 with the arrangement off: nothing", [&] { group->setCvOffset(3); },
         [&] { return timelineEvent(Timeline::kNoPreset, 0); },
         [&] {
             // A value of -1 stands for nothing pending. The offset was set to 3 just before, so a
             // handler that noted the event anyway would show 3 here.
             EXPECT_EQ(-1, group->getPendingFrame());
             EXPECT_EQ(-1, group->getPendingTrackEnable());
         },
         true},
        {"6011 without a preset id changes nothing", [] {},
         [&] {
             return ostrel_base::StandardCommand::create(emm(), group->getEntityId(), group->getEntityId(),
                                                         Timeline::kSwitchPreset, nullptr, nullptr);
         },
         [&] {
             EXPECT_EQ(-1, group->getPendingFrame());
             EXPECT_EQ(0, group->getForcePresetSwitch());
         },
         true},
        {"6010 with the timeline arrangement on",
         [&] {
             // The session's switch and the group's own arrange mode are both turned on here, and
             // the later timeline rows rely on them staying on.
             session->arrangement = true;
             group->setIntProperty(Group::kPropArrangeMode, Group::kTimelineArrangeMode);
             group->setCvOffset(3);
         },
         [&] { return timelineEvent(Timeline::kNoPreset, 0); },
         [&] {
             // The pending frame is taken from the current beat offset, 3, since the timeline
             // event carries no frame itself. The tracks are to be enabled at that frame, where a
             // 6011 leaves 0.
             EXPECT_EQ(3, group->getPendingFrame());
             EXPECT_EQ(1, group->getPendingTrackEnable());
         },
         true},
        {"6011 selects the preset of the id", [&] { group->setCvOffset(4); },
         [&] { return timelineEvent(Timeline::kSwitchPreset, 2); },
         [&] {
             // Id 2 belongs to index 1, so the request becomes 1 while the current preset stays 0.
             // The switch is only noted, with frame 4 and the force flag, for the render to carry
             // out.
             EXPECT_EQ(1, group->getNextPresetNum());
             EXPECT_EQ(0, group->getCurrentPresetIndex());
             EXPECT_EQ(4, group->getPendingFrame());
             EXPECT_EQ(0, group->getPendingTrackEnable());
             EXPECT_EQ(1, group->getForcePresetSwitch());
         },
         true},
        {"6011 with an unknown id selects preset 0", [&] { group->setCvOffset(2); },
         [&] { return timelineEvent(Timeline::kSwitchPreset, 99); },
         [&] {
             // An id that is not found still leads to a switch, to preset 0 at frame 2, and is
             // logged. This is a render-thread row, so writing that log line must not allocate
             // either.
             EXPECT_EQ(0, group->getNextPresetNum());
             EXPECT_EQ(2, group->getPendingFrame());
             EXPECT_NE(std::string::npos, logs.take().find("preset not found for id: 99"));
         },
         true},
        {"6012 preset end", [&] { group->setCvOffset(6); },
         [&] { return timelineEvent(Timeline::kSamePresetNewBlock, 2); },
         [&] {
             EXPECT_EQ(6, group->getPendingFrame());
             EXPECT_EQ(1, group->getPendingPresetEnd());
         },
         true},
        {"6504 all tracks off",
         [&] {
             // Both tracks are switched on first, so the zeros checked afterwards can only come
             // from the event.
             a->setTrackEnabled(1);
             b->setTrackEnabled(1);
         },
         [&] {
             return ostrel_base::StandardMessage::create(emm(), 6504, from(), group->getEntityId(), nullptr, nullptr);
         },
         [&] {
             EXPECT_EQ(0u, a->trackEnabled);
             EXPECT_EQ(0u, b->trackEnabled);
         },
         false},
        {"3009 is kept as the learn request", [] {},
         [&] { return ostrel_event::PropertyCommand::createLearnMidiAssign(emm(), from(), group->getEntityId(), 1); },
         [&] {
             ASSERT_NE(nullptr, group->getLastCommand());
             EXPECT_EQ(3009u, group->getLastCommand()->getType());
         },
         false},
        {"1107 next preset goes through the output module", [] {},
         [&] { return PresetCommand::createSelect(emm(), from(), group->getEntityId(), 1); },
         [&] {
             // The parameter keeps no value: the module hands the number on at once.
             EXPECT_EQ(1, group->getNextPresetNum());
             EXPECT_EQ(1, group->getCurrentPresetIndex());
         },
         false},
    };
    for (const Row& row : rows) {
        // The reset comes before row.before(), so a row can override any of it. The beat offset is
        // not reset: a row whose result depends on it sets its own.
        group->setPendingTrackEnable(-1);
        group->setForcePresetSwitch(0);
        group->setPendingPresetEnd(0);
        group->setPreset(0);
        group->setPresetAtOffset(0, 0);
        group->setLastClockEvent(0);
        row.before();
        // Built before the counter exists, because creating an event allocates and only the
        // handling is to be measured.
        Event* event = row.make();
        {
            // The inner block ends the counter's life before the trace, the checks and the log
            // search, all of which are free to allocate.
            ostrel_test::AllocCounter counter;
            deliver(event);
            if (row.renderThread) {
                EXPECT_TRUE(counter.clean()) << row.what << ": " << counter.counts().describe();
            }
        }
        SCOPED_TRACE(row.what);
        row.check();
        // Drops the row's remaining log lines, so that the next row cannot find a message left
        // over from this one.
        logs.take();
    }
}

TEST_F(GroupEventsTest, NextPresetWithoutAnOutputModuleSetsTheGroupsRequest)
{
    // Two snapshots on top of the first preset make three, so the requested index 2 is the last
    // valid one.
    group->snapshotPreset();
    group->snapshotPreset();
    deliver(PresetCommand::createSelect(emm(), from(), group->getEntityId(), 2));
    // Not rendering: the request is taken at once.
    EXPECT_EQ(2, group->getNextPresetNum());
    EXPECT_EQ(2, group->getCurrentPresetIndex());
}

// --- the locate ---

TEST_F(GroupEventsTest, ALocateWithAFrameWaitsForTheRender)
{
    // Both modules are active, so a locate handled at once would have reached them. That makes the
    // empty list of A, and the play time still at 1.0, proof of the delay.
    a->setProductionFlag(1);
    b->setProductionFlag(1);
    group->getTimeline()->setPlayTime(1.0);
    // The beat sets the offset to 3, the same frame the locate carries, as when both fall on one
    // point of the cycle.
    deliver(clock(7004, 3));
    deliver(clock(ClockMessage::kClockLocate, 3, 8.0));
    EXPECT_EQ(3, group->getPendingFrame());
    EXPECT_DOUBLE_EQ(8.0, group->getPendingLocateBeat());
    EXPECT_TRUE(a->heard.empty());
    EXPECT_DOUBLE_EQ(1.0, group->getTimeline()->getPlayTime());
    EXPECT_NE(std::string::npos, logs.take().find("Group.handleEvent, clock locate! (8.0"));

    // No beat offset in this cycle: the message's own frame is where the render splits.
    group->setCvOffset(0);
    // No render ran in between, so the second locate replaces the first: frame 3 and beat 8 become
    // frame 6 and beat 2.
    deliver(clock(ClockMessage::kClockLocate, 6, 2.0));
    EXPECT_EQ(6, group->getPendingFrame());
    EXPECT_DOUBLE_EQ(2.0, group->getPendingLocateBeat());
}

TEST_F(GroupEventsTest, ALocateAtFrameZeroLocatesAtOnce)
{
    // With one active and one inactive module, the test shows both that the locate is passed on
    // and that an inactive module is left out.
    a->setProductionFlag(1); // b stays inactive
    deliver(clock(ClockMessage::kClockLocate, 0, 4.0));
    EXPECT_DOUBLE_EQ(4.0, group->getTimeline()->getPlayTime());
    // Nothing is left pending, so the next render does not split its cycle or locate a second
    // time.
    EXPECT_EQ(-1, group->getPendingFrame());
    EXPECT_EQ(std::vector<uint32_t>{ClockMessage::kClockLocate}, a->heard);
    EXPECT_DOUBLE_EQ(4.0, a->locateBeat);
    EXPECT_TRUE(b->heard.empty());

    // The clock stack locates its timeline but forwards nothing.
    a->heard.clear();
    group->setGroupType(Group::kClockGroup);
    // A beat offset is in force here, and the clock stack still locates at once instead of waiting
    // for the render.
    group->setCvOffset(2);
    deliver(clock(ClockMessage::kClockLocate, 0, 12.0));
    EXPECT_DOUBLE_EQ(12.0, group->getTimeline()->getPlayTime());
    EXPECT_TRUE(a->heard.empty());
    EXPECT_NE(std::string::npos, logs.take().find("locate CLOCK STACK! (12.0"));

    // A locate that is no clock message carries no position: it is refused.
    deliver(ostrel_base::StandardMessage::create(emm(), ClockMessage::kClockLocate, engineEid(), group->getEntityId(),
                                                 nullptr, nullptr));
    EXPECT_DOUBLE_EQ(12.0, group->getTimeline()->getPlayTime());
    EXPECT_NE(std::string::npos, logs.take().find("locate without a position"));
}

TEST_F(GroupEventsTest, ClockResetReachesActiveModulesTimelineAndPlaylist)
{
    a->setProductionFlag(1);
    group->getTimeline()->setPlayTime(7.0);
    deliver(clock(7008, 0));
    EXPECT_EQ(std::vector<uint32_t>{7008}, a->heard);
    EXPECT_TRUE(b->heard.empty());
    EXPECT_EQ(0, group->getPlaylistIndex());
    EXPECT_NE(std::string::npos, logs.take().find("Group::playlistReset"));
}

TEST_F(GroupEventsTest, TransportRowsLogAndResetTheBeatCounter)
{
    // Selecting a preset leaves the counter at 0, so the -1 after the start message is a visible
    // change.
    group->setPreset(0); // the counter runs from 0
    ASSERT_EQ(0, group->getBeatCounter());
    deliver(clock(ClockMessage::kClockStart, 0));
    EXPECT_EQ(-1, group->getBeatCounter());
    deliver(clock(ClockMessage::kClockStop, 0));
    deliver(clock(ClockMessage::kTransportRecordStarted, 0));
    deliver(clock(ClockMessage::kTransportRecordEnded, 0));
    // Taking the log empties it, so the text is kept in a variable for several searches.
    const std::string log = logs.take();
    for (const char* line : {"Group kClockStart, name: Stack audioRec: 0 midiRec: 0", "Group kClockStop",
                             "Group, kTransportRecordStarted: Stack", "Group, kTransportRecordEnded"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    // Record buffers need the output module.
    deliver(ostrel_event::RecordCommand::create(emm(), engineEid(), group->getEntityId(), Group::kAudioBufferEmptied,
                                                0, nullptr, nullptr));
    deliver(ostrel_event::RecordCommand::create(emm(), engineEid(), group->getEntityId(), Group::kMidiBufferEmptied,
                                                0, nullptr, nullptr));
    const std::string errors = logs.take();
    EXPECT_NE(std::string::npos, errors.find("Group disableAudioRec, no group out mod!"));
    EXPECT_NE(std::string::npos, errors.find("Group disableMidiRec, no group out mod!"));
}

// --- answers ---

TEST_F(GroupEventsTest, DeletePresetIsPublishedOnlyWhenSomethingWasDeleted)
{
    // The answer to a delete is published, not posted to the sender, so the observer has to
    // subscribe before the first command.
    engine.domain->subscribeToEventType(observer->getEntityId(), group->getEntityId(), PresetMessage::kPresetDeleted);
    // The only preset stays, and nobody hears of a deletion.
    deliver(PresetCommand::createDelete(emm(), from(), group->getEntityId(), 0));
    EXPECT_EQ(1u, group->getNumPresets());
    EXPECT_TRUE(observer->events.empty());

    group->snapshotPreset();
    group->snapshotPreset();
    // The preset about to be deleted is also the current one, so the group has to choose another;
    // the answer reports that choice as its preset number.
    group->setPreset(1);
    deliver(PresetCommand::createDelete(emm(), from(), group->getEntityId(), 1));
    EXPECT_EQ(2u, group->getNumPresets());
    ASSERT_EQ(1u, observer->events.size());
    auto* answer = observer->last<PresetMessage>();
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(PresetMessage::kPresetDeleted, answer->getType());
    EXPECT_EQ(group->getEntityId(), answer->getSource());
    // The message carries two indices: the one that was removed, and the one the group goes on
    // with, compared below as unsigned because the group keeps it signed.
    EXPECT_EQ(1u, answer->getDeletedNum());
    EXPECT_EQ(uint32_t(group->getNextPresetNum()), answer->getPresetNum());

    // The answer itself, heard by the group, deletes nothing.
    deliver(PresetMessage::create1114(emm(), group->getEntityId(), from(), 1, 1));
    EXPECT_EQ(2u, group->getNumPresets());
}

TEST_F(GroupEventsTest, SnapshotIsAnsweredWithTheCurrentPreset)
{
    group->getPresetDetail(0)->setName(String::create(emm(), "Verse"));
    deliver(PresetCommand::createSnapshot(emm(), from(), group->getEntityId()));
    EXPECT_EQ(2u, group->getNumPresets());
    // The requester never subscribed: this answer is posted straight to the entity named as the
    // command's source.
    ASSERT_EQ(1u, requester->events.size());
    auto* answer = requester->last<PresetMessage>();
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(PresetMessage::kPresetChanged, answer->getType());
    EXPECT_EQ(group->getEntityId(), answer->getSource());
    // A snapshot adds a preset but does not move to it, so the answer still describes preset 0,
    // "Verse".
    EXPECT_EQ(0u, answer->getPresetNum());
    auto* name = dynamic_cast<String*>(answer->getName());
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Verse", name->getChars());
    // Compares addresses, not text: the message must carry its own copy of the name, so that a
    // later rename of the preset cannot change a message already under way.
    EXPECT_NE(static_cast<Object*>(group->getPresetDetail(0)->getName()), answer->getName());
    EXPECT_EQ(group->getPresetDetail(0)->getPresetId(), answer->getPresetId());
    EXPECT_EQ(1u, answer->getWord2());

    // Duplicate has no answer of its own, only its publications.
    deliver(PresetCommand::createDuplicate(emm(), from(), group->getEntityId()));
    EXPECT_EQ(3u, group->getNumPresets());
    // Unlike a snapshot, a duplicate becomes the current preset: the new one is at index 2 of
    // three.
    EXPECT_EQ(2, group->getCurrentPresetIndex());
    EXPECT_EQ(1u, requester->events.size());
}

TEST_F(GroupEventsTest, MovesAreAnsweredToTheRequesterAndTheSubscribers)
{
    EventProbe* c = addEventProbe("C");
    group->snapshotPreset();
    group->snapshotPreset();
    // Only the observer subscribes. The requester gets its answers because it sent the commands,
    // so the two recorders cover the two ways of delivery.
    for (uint32_t type : {ModelEditedMessage::kModuleMoved, ModelEditedMessage::kPresetMoved})
        engine.domain->subscribeToEventType(observer->getEntityId(), group->getEntityId(), type);

    ModelEditCommand* moveModule =
        ModelEditCommand::create1205(emm(), from(), group->getEntityId(), a->getEntityId(), 77);
    // Index is where the module is now and index2 the gap it goes to, counted before it is taken
    // out. In A, B, C, gap 3 lies behind C, so moving 0 to 3 gives B, C, A.
    moveModule->setIndex(0);
    moveModule->setIndex2(3);
    deliver(moveModule);
    EXPECT_EQ((std::vector<std::string>{"B", "C", "A"}), names(group));
    EXPECT_NE(std::string::npos, logs.take().find("Group.handleEvent, move module!"));

    // Moves preset 2 to position 0, which needs the two snapshots above. The last argument, like
    // the 77 of the module move, comes back unchanged in the answer, so a sender can match the
    // two.
    deliver(ModelEditCommand::create1113(emm(), from(), group->getEntityId(), 2, 0, 55));

    struct Expected {
        uint32_t type;
        int64_t value;
        std::vector<int32_t> list;
    };
    // The list in the answer holds the old and the new position exactly as the command gave them:
    // 0 and 3, not the final index 2.
    const Expected expected[] = {{ModelEditedMessage::kModuleMoved, 77, {0, 3}},
                                 {ModelEditedMessage::kPresetMoved, 55, {2, 0}}};
    for (Recorder* r : {requester, observer}) {
        ASSERT_EQ(2u, r->events.size());
        for (size_t i = 0; i < 2; ++i) {
            auto* m = dynamic_cast<ModelEditedMessage*>(r->events[i]);
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(expected[i].type, m->getType());
            EXPECT_EQ(expected[i].value, m->getValue());
            EXPECT_EQ(group->getEntityId(), m->getSource());
            EXPECT_EQ(expected[i].list, intsOf(m->getList()));
        }
    }
    // Two messages, not one shared: each receiver got its own.
    EXPECT_NE(requester->events[0], observer->events[0]);

    // Refused moves change nothing and are not answered; answers heard by the group move
    // nothing either.
    requester->clear();
    // The index given must agree with where the module really is. A now stands at 2, so a command
    // that claims 0 is out of date and is refused.
    ModelEditCommand* bad = ModelEditCommand::create1205(emm(), from(), group->getEntityId(), a->getEntityId(), 1);
    bad->setIndex(0); // A is at 2
    bad->setIndex2(1);
    deliver(bad);
    // There are three presets, so 5 is out of range.
    deliver(ModelEditCommand::create1113(emm(), from(), group->getEntityId(), 5, 0, 1));
    // If the group took this answer for a command, it would move the module at 2 to the front and
    // the order would become A, B, C.
    deliver(ModelEditedMessage::create(emm(), ModelEditedMessage::kModuleMoved, 0, from(), group->getEntityId(),
                                       EntityId{}, nullptr, intList(emm(), {2, 0})));
    EXPECT_EQ((std::vector<std::string>{"B", "C", "A"}), names(group));
    EXPECT_TRUE(requester->events.empty());

    // 1204 deletes with its notice.
    deliver(ModelEditCommand::create1204(emm(), from(), group->getEntityId(), c->getEntityId(), 0));
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), names(group));
}

TEST_F(GroupEventsTest, TrackEditsAreAnsweredForInsertsOnly)
{
    Timeline* tl = group->getTimeline();
    const EntityId g = group->getEntityId();
    // The 3 is the previous clip id that shows up in the log, and the 1 comes back as the answer's
    // other id. The block runs from beat 4 to beat 8.
    deliver(TrackEditCommand::createInsert(emm(), from(), g, 3, 1, 4.0, 8.0));
    auto* inserted = requester->last<TrackEditedMessage>();
    ASSERT_NE(nullptr, inserted);
    EXPECT_EQ(TrackEditedMessage::kInserted, inserted->getType());
    EXPECT_EQ(g, inserted->getSource());
    EXPECT_EQ(1, inserted->getOtherId());
    EXPECT_DOUBLE_EQ(4.0, inserted->getStart());
    EXPECT_DOUBLE_EQ(8.0, inserted->getEnd());
    // The id is assigned by the group, not by the sender. The answer is the way to learn it, and
    // the move and the delete below need it.
    const int32_t first = inserted->getClipId();
    ASSERT_NE(nullptr, tl->getEventById(uint32_t(first)));
    EXPECT_NE(std::string::npos, logs.take().find("Group.handleTrackInsertCmd, prevClipId: 3 newId: "));

    // A provisional (negative) id is answered with the id that replaces it.
    deliver(TrackEditCommand::createInsert(emm(), from(), g, -4, 1, 10.0, 12.0));
    auto* changed = requester->last<TrackEditedMessage>();
    ASSERT_NE(nullptr, changed);
    EXPECT_EQ(TrackEditedMessage::kIdChanged, changed->getType());
    // In this kind of answer the other id is the provisional one, -4, so the sender can find its
    // own block and give it the new clip id. For a plain insert the same field held the 1 from the
    // command.
    EXPECT_EQ(-4, changed->getOtherId());
    EXPECT_NE(first, changed->getClipId());
    ASSERT_NE(nullptr, tl->getEventById(uint32_t(changed->getClipId())));

    // The move and the delete both take effect on the timeline, and this number has to be the same
    // afterwards.
    const size_t answers = requester->events.size();
    deliver(TrackEditCommand::createMoved(emm(), from(), g, first, 16.0, 20.0));
    EXPECT_DOUBLE_EQ(16.0, tl->getEventById(uint32_t(first))->getTime());
    deliver(TrackEditCommand::createDelete(emm(), from(), g, first));
    EXPECT_EQ(nullptr, tl->getEventById(uint32_t(first)));
    EXPECT_EQ(answers, requester->events.size());

    // An answer heard by the group adds no block.
    const uint32_t count = tl->getEvents()->size();
    deliver(TrackEditedMessage::create(emm(), TrackEditedMessage::kInserted, 0, from(), g, 1, 1, 0.0, 4.0));
    EXPECT_EQ(count, tl->getEvents()->size());
}

// --- assignments ---

TEST_F(GroupEventsTest, AssignmentsSelectPresetsThroughTheEventTable)
{
    group->snapshotPreset();
    group->snapshotPreset();
    PresetDetail* note = group->getPresetDetail(1);
    // Preset 1 listens for note 60 on channel 0 and preset 2 for the key 'k'. The two different
    // targets make it clear which assignment was matched.
    note->setMidiAssignType(PresetDetail::kAssignNote);
    note->setMidiAssignChannel(0);
    note->setMidiAssignNumber(60);
    group->getPresetDetail(2)->setKeyAssign('k');
    group->initProductionData();

    deliver(ostrel_event::MidiEvent::createNoteOn(emm(), 0, 60, 100));
    EXPECT_EQ(1, group->getCurrentPresetIndex());
    // The key arrives as an Integer with the character's code, the same value setKeyAssign() was
    // given.
    deliver(ostrel_base::StandardMessage::create(emm(), ostrel_base::StandardMessage::kComputerKey, engineEid(),
                                                 group->getEntityId(), nullptr, Integer::create(emm(), 'k')));
    EXPECT_EQ(2, group->getCurrentPresetIndex());
    // Program 127 asks the playlist to leave its loop instead.
    deliver(ostrel_event::MidiEvent::createProgramChange(emm(), 0, 127));
    EXPECT_EQ(1, group->getExitLoop());
    EXPECT_EQ(2, group->getCurrentPresetIndex());
    EXPECT_NE(std::string::npos, logs.take().find("Group. got Midi PC event!"));
}

// --- production data ---

TEST_F(GroupEventsTest, ProductionDataSubscribesToTheEngineAndDeInitEndsIt)
{
    group->setEngineContext(ctx);
    auto beat = [&](uint32_t frame) {
        // Source and target are both the engine's domain. The group is not addressed, so it can
        // hear the beat only through a subscription.
        ClockMessage* m = ClockMessage::create(emm(), engineEid(), engineEid(), 7004);
        m->setIntValue(frame);
        engine.domain->publishEvent(m);
    };
    // Published before the subscriptions exist: the offset must stay 0, which shows that the later
    // 7 is owed to initProductionData().
    beat(2);
    EXPECT_EQ(0, group->getCvOffset());

    group->initProductionData();
    EXPECT_NE(std::string::npos, logs.take().find("subscribe to events from engine: 2"));
    EXPECT_EQ(1, a->initProd);
    EXPECT_EQ(1, b->initProd);
    // Alone, the group makes its groove mapper.
    EXPECT_NE(nullptr, group->getGrooveMapper());
    beat(7);
    EXPECT_EQ(7, group->getCvOffset());
    ClockMessage* bar = ClockMessage::create(emm(), engineEid(), engineEid(), 7005);
    engine.domain->publishEvent(bar);
    EXPECT_EQ(7005, group->getLastClockEvent());

    group->deInitProductionData();
    EXPECT_NE(std::string::npos, logs.take().find("Group.deInitProductionData"));
    // Frame 9 is published but must not arrive; the offset keeps the 7 from the last beat heard
    // while subscribed.
    beat(9);
    EXPECT_EQ(7, group->getCvOffset());
}

TEST_F(GroupEventsTest, InASessionTheGroupFollowsItsSolo)
{
    // The group's solo shows up in the output module, so that module has to be present and is kept
    // for the checks.
    GroupOut* out = addGroupOut();
    addSession();
    group->initProductionData();
    // The counterpart of the test above: within a session the group does not make a groove mapper
    // of its own.
    EXPECT_EQ(nullptr, group->getGrooveMapper());
    // Sent out as the session's own property change, so it reaches the group only if
    // initProductionData() subscribed to the session.
    engine.domain->notifyPropertyChanged(session->getEntityId(), Group::kPropOutputSolo, nullptr,
                                         Integer::create(emm(), 1));
    EXPECT_EQ(1u, out->getSoloMute());
    // Other properties of the session are not the group's.
    deliver(ostrel_event::PropertyChangedMessage::create(emm(), session->getEntityId(), group->getEntityId(), 4001,
                                                         nullptr, Integer::create(emm(), 0)));
    EXPECT_EQ(1u, out->getSoloMute());
}

TEST_F(GroupEventsTest, FirstRenderHappensOnce)
{
    const EntityId g = group->getEntityId();
    group->getTimeline()->setPlayTime(3.0);
    deliver(ostrel_base::StandardMessage::create(emm(), Group::kFirstRenderSetup, g, g, nullptr, nullptr));
    EXPECT_EQ(1, group->getFirstRenderDone());
    EXPECT_DOUBLE_EQ(0.0, group->getTimeline()->getPlayTime());
    // The play time is moved off zero again so that a second reset would be seen. The flag set by
    // the first event makes the second one do nothing.
    group->getTimeline()->setPlayTime(3.0);
    deliver(ostrel_base::StandardMessage::create(emm(), Group::kFirstRenderSetup, g, g, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(3.0, group->getTimeline()->getPlayTime());
}

TEST_F(GroupEventsTest, FileMessagesReachEveryModule)
{
    // Neither module has been made active, yet both are expected to hear these messages, unlike
    // the locate and the clock reset, which skip inactive modules.
    for (uint32_t type : {ostrel_event::FileMessage::kFileWillBeSaved, ostrel_event::FileMessage::kFileWasSaved})
        deliver(ostrel_event::FileMessage::create(emm(), type, from(), group->getEntityId()));
    const std::vector<uint32_t> expected = {1016, 1017};
    EXPECT_EQ(expected, a->heard);
    EXPECT_EQ(expected, b->heard);
    // Another class under a file type is not forwarded; the model object's handler logs it.
    deliver(ostrel_base::StandardMessage::create(emm(), 1016, from(), group->getEntityId(), nullptr, nullptr));
    EXPECT_EQ(expected, a->heard);
    EXPECT_NE(std::string::npos, logs.take().find("no event handler for event, type: 1016"));
}

TEST_F(GroupEventsTest, UnlistedEventsReachTheModelObjectHandler)
{
    // The group has no row of its own for this command; the rename shows that the event was handed
    // on to the base handler.
    deliver(ostrel_event::PropertyCommand::createSet(emm(), from(), group->getEntityId(),
                                                     ostrel_model::CadmoModelObject::kPropName, nullptr,
                                                     String::create(emm(), "Renamed")));
    EXPECT_STREQ("Renamed", group->getName()->getChars());
    // 1032 and 7007 are ignored without a word.
    deliver(ostrel_base::StandardMessage::create(emm(), 1032, from(), group->getEntityId(), nullptr, nullptr));
    deliver(clock(7007, 0));
    // Taking the log here also empties it, so the complaint searched for below can only be about
    // type 4242.
    EXPECT_EQ(std::string::npos, logs.take().find("no event handler"));
    deliver(ostrel_base::StandardMessage::create(emm(), 4242, from(), group->getEntityId(), nullptr, nullptr));
    EXPECT_NE(std::string::npos, logs.take().find("Entity, no event handler for event, type: 4242"));
}

TEST_F(GroupEventsTest, UndoAndRedoArePublishedFromTheGroupToItself)
{
    // The observer also subscribes to 7592, which is neither undo nor redo. The missing third
    // event therefore means that sendUndoRedo() sent nothing, not that nobody was listening.
    for (uint32_t type : {Group::kUndoEvent, Group::kRedoEvent, 7592u})
        engine.domain->subscribeToEventType(observer->getEntityId(), group->getEntityId(), type);
    group->sendUndoRedo(Group::kUndoEvent);
    group->sendUndoRedo(Group::kRedoEvent);
    group->sendUndoRedo(7592);
    ASSERT_EQ(2u, observer->events.size());
    EXPECT_EQ(Group::kUndoEvent, observer->events[0]->getType());
    EXPECT_EQ(Group::kRedoEvent, observer->events[1]->getType());
    auto* undo = dynamic_cast<ostrel_base::StandardMessage*>(observer->events[0]);
    ASSERT_NE(nullptr, undo);
    EXPECT_EQ(group->getEntityId(), undo->getSource());
}

// --- the engine half of the set-up ---

TEST_F(GroupEventsTest, SetUpArrivingInTheEngineActivatesAndSubscribes)
{
    // The context is given to the group before the set-up command, whose handling runs the same
    // production set-up that the tests above call directly.
    group->setEngineContext(ctx);
    auto* setup = OfflineCommand::create(emm(), group->getEntityId(), group->getEntityId(), engineEid(),
                                         OfflineCommand::kOlSetupGroupForRender, nullptr, nullptr);
    deliver(setup);
    // One command activates the group and every module in it, and each module's production data is
    // set up once.
    EXPECT_EQ(1u, group->getProductionFlag());
    EXPECT_EQ(1u, a->getProductionFlag());
    EXPECT_EQ(1u, b->getProductionFlag());
    EXPECT_EQ(1, a->initProd);
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("Group.initProductionData, DONE"));
    // The base domain says the acknowledgement is the engine's.
    EXPECT_NE(std::string::npos, log.find("notifyModelUpdateDone, Should Be Called From Engine"));
    // Addressed to the engine alone, as in the subscription test, so the offset of 4 proves that
    // the command also made the subscriptions.
    ClockMessage* m = ClockMessage::create(emm(), engineEid(), engineEid(), 7004);
    m->setIntValue(4);
    engine.domain->publishEvent(m);
    EXPECT_EQ(4, group->getCvOffset());
}

TEST_F(GroupEventsTest, ModuleAddedInTheEngineGoesLive)
{
    PropertyListener* l = PropertyListener::make(emm());
    engine.domain->subscribeToProperty(l->getEntityId(), group->getEntityId(), Group::kPropModuleAdded);
    // Builds the command as the engine receives it: a list with the module's raw address in a
    // wrapper, then an Integer. The address has to be checked against the group's own modules
    // before it is used.
    auto added = [&](void* module) {
        ArrayList* args = ArrayList::create(emm(), 2);
        args->add(ostrel_base::PointerWrapper::create(emm(), module));
        args->add(Integer::create(emm(), 1));
        return OfflineCommand::create(emm(), group->getEntityId(), group->getEntityId(), engineEid(),
                                      OfflineCommand::kOlGroupAddNewModule, nullptr, args);
    };
    // Module B is already in the group but not yet active. Only the module named goes live: A
    // keeps flag 0, and the listener hears of one addition.
    deliver(added(b));
    EXPECT_EQ(1u, b->getProductionFlag());
    EXPECT_EQ(1, b->initProd);
    EXPECT_EQ(0u, a->getProductionFlag());
    EXPECT_EQ(std::vector<uint32_t>{Group::kPropModuleAdded}, l->ids);
    EXPECT_NE(std::string::npos, logs.take().find("Group.handleEvent kOlGroupAddNewModule"));

    // A pointer to something the group does not hold is never followed.
    int notAModule = 0;
    deliver(added(&notAModule));
    EXPECT_EQ(1u, l->ids.size());
    EXPECT_NE(std::string::npos, logs.take().find("no module of this group"));
}

// --- the offline table ---

TEST_F(GroupEventsTest, OfflineTable)
{
    const EntityId g = group->getEntityId();
    const EntityId engineDomain = engineEid();
    // Source and offline domain stay fixed, and each case picks the target, the type and the two
    // arguments. The target decides whether the handler complains about the domain.
    auto offline = [&](uint32_t type, const EntityId& target, Object* arg, Object* value) {
        return OfflineCommand::create(emm(), g, target, engineDomain, type, arg, value);
    };
    // Sent to the engine's domain and run on its thread: no complaint.
    EXPECT_EQ(0, group->handleOfflineEvent(offline(OfflineCommand::kOlExportGroup, engineDomain, nullptr,
                                                   intList(emm(), {}))));
    std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("Group.handleOfflineEvent, type: 1507"));
    EXPECT_NE(std::string::npos, log.find("kOlExportGroup, no path"));
    EXPECT_EQ(std::string::npos, log.find("WRONG DOMAIN"));

    // The automation report goes to the entity named.
    EXPECT_EQ(1, group->handleOfflineEvent(offline(OfflineCommand::kOlGenRtaReport, engineDomain, nullptr,
                                                   ostrel_base::EntityRef::create(emm(), from()))));
    ASSERT_EQ(1u, requester->events.size());
    EXPECT_EQ(uint32_t(Group::kRtaReportMessage), requester->events[0]->getType());
    EXPECT_NE(std::string::npos, logs.take().find("Group.handleOFFLINEEvent kOlGenRtaReport"));

    // Work meant for the dispatcher but run on the engine's thread: logged, still done.
    ArrayList* messages = ArrayList::create(emm(), 64);
    // The target is not the engine's domain while the engine's thread is running, which is what
    // triggers the complaint. The result is 1 all the same, because the mismatch does not stop the
    // work.
    EXPECT_EQ(1, group->handleOfflineEvent(offline(OfflineCommand::kOlBuildAllUiUpdateMessages, EntityId{1, 0, 1, 1},
                                                   messages, ostrel_base::EntityRef::create(emm(), from()))));
    EXPECT_GT(messages->size(), 0u);
    EXPECT_NE(std::string::npos, logs.take().find("MEM ERR, GROUP HANDLE OFFLINE, WRONG DOMAIN, offlineDom:"));

    // Unknown types and other classes are not handled.
    EXPECT_EQ(0, group->handleOfflineEvent(offline(1599, engineDomain, nullptr, nullptr)));
    // The type is one that returned 1 above, but the class is not OfflineCommand, so it is turned
    // down before any argument is read as something it is not.
    EXPECT_EQ(0, group->handleOfflineEvent(
                     ostrel_base::StandardCommand::create(emm(), g, g, OfflineCommand::kOlGenRtaReport, nullptr,
                                                          nullptr)));
}

} // namespace
} // namespace ostrel_model_test
