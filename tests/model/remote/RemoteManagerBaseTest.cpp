// The remote manager base through the test surface: what the dispatch tells it, the MIDI it
// sends back once a cycle, the master volume steps, the busy window, and its selection in a
// session (records switched on and off, a removed group, a manager leaving).

#include "RemoteFixture.h"
#include "model/session/GroupFixture.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/session/GroupRemoteInfo.h"
#include "model/session/Session.h"

#include <gtest/gtest.h>

namespace ostrel_remote_test {

using namespace ostrel_model;
using ostrel_base::EntityId;
using ostrel_event::MidiEvent;

namespace {

// The dispatch as the manager sees it: keeps the 7552 lists' sizes.
class DispatchEnd : public ostrel_base::Entity {
public:
    // The scope set-up gives the object an entity id. The manager needs that id, since it
    // addresses its dispatch by id and not by pointer.
    static DispatchEnd* make(ostrel_base::MemoryManager* mm)
    {
        auto* d = Object::construct<DispatchEnd>(mm);
        d->initWithScope(0, 6);
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        auto* list = m ? dynamic_cast<ostrel_base::ArrayList*>(m->getValueObject()) : nullptr;
        // The list size is stored at the moment of arrival, so the record does not depend on what
        // the manager does with its list afterwards. Messages without a list count as 0.
        got.emplace_back(event->getType(), list ? list->size() : 0);
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;
};

class ManagerTest : public RemoteTest {
protected:
    // The source id is what matters, because the manager learns who its dispatch is from the
    // sender. The destination can stay empty as tests pass the message straight to handleEvent.
    ostrel_base::StandardMessage* from(ostrel_base::Entity* source, uint32_t code, Object* value)
    {
        return ostrel_base::StandardMessage::create(mm(), code, source->getEntityId(), EntityId{}, nullptr, value);
    }
};

} // namespace

TEST_F(ManagerTest, DispatchEventsSetIndexAndEnabled)
{
    TestSurfaceManager* m = TestSurfaceManager::make(mm(), fullSpec("Pads"));
    DispatchEnd* d = DispatchEnd::make(mm());
    // A manager starts enabled, before any dispatch has spoken to it; its output channel comes
    // from the spec's first MIDI channel, which fullSpec sets to 3.
    EXPECT_EQ(1u, m->isEnabled());
    EXPECT_EQ(3u, m->getOutChannel());
    // One message does two jobs: its value becomes the manager's index, and its sender is kept as
    // the dispatch for later output.
    m->handleEvent(from(d, 7525, ostrel_base::Integer::create(mm(), 4)), nullptr, nullptr);
    EXPECT_EQ(4u, m->getManagerIndex());
    EXPECT_EQ(d->getEntityId(), m->getDispatchEid());
    m->handleEvent(from(d, 7560, nullptr), nullptr, nullptr);
    EXPECT_EQ(0u, m->isEnabled());
    m->handleEvent(from(d, 7580, nullptr), nullptr, nullptr);
    EXPECT_EQ(1u, m->isEnabled());
    // A 7565 message carries a whole spec, and the manager's name follows it at once without the
    // manager being built again.
    m->handleEvent(from(d, 7565, fullSpec("Renamed")), nullptr, nullptr);
    EXPECT_STREQ("Renamed", m->getSpecName()->getChars());
    // Clears what was logged so far; three unknown events must then leave a single line.
    logs.take();
    for (int i = 0; i < 3; ++i)
        m->handleEvent(from(d, 7577, nullptr), nullptr, nullptr);
    EXPECT_EQ(1u, ostrel_test::occurrences(logs.take(), "unexpected event type: 7577"));
    m->shutdown();
}

TEST_F(ManagerTest, QueuedMidiLeavesAsOneMessageACycle)
{
    TestSurfaceManager* m = TestSurfaceManager::make(mm(), fullSpec("Pads"));
    DispatchEnd* d = DispatchEnd::make(mm());
    // Without this message the manager would have no dispatch id to send its queue to.
    m->handleEvent(from(d, 7525, ostrel_base::Integer::create(mm(), 0)), nullptr, nullptr);
    m->serviceCycle(nullptr);
    EXPECT_TRUE(d->got.empty()) << "nothing queued, nothing sent";
    // Queueing alone sends nothing. The three notes wait for the next service cycle and leave
    // together as one 7552 message with a list of three.
    for (int note : {60, 62, 64})
        m->queueMidi(MidiEvent::createNoteOn(mm(), 0, float(note), 1.0f));
    m->serviceCycle(nullptr);
    ASSERT_EQ(1u, d->got.size());
    EXPECT_EQ(7552u, d->got[0].first);
    EXPECT_EQ(3u, d->got[0].second);
    EXPECT_EQ(0u, m->getMidiQueueSize());
    m->serviceCycle(nullptr);
    EXPECT_EQ(1u, d->got.size()) << "an empty queue sends nothing after an earlier send";
    // A note queued after a send must arrive in a list of one. A size of four would mean that the
    // notes already sent were still in the queue.
    m->queueMidi(MidiEvent::createNoteOn(mm(), 0, 1, 1.0f));
    m->serviceCycle(nullptr);
    ASSERT_EQ(2u, d->got.size());
    EXPECT_EQ(1u, d->got[1].second);
    m->shutdown();
}

TEST_F(ManagerTest, MasterVolumeSteps)
{
    struct Case {
        float current, value;
        uint32_t relative;
        float expected;
    };
    // Absolute values scale 0 to 127 onto 0 to 110 and ignore the current volume: 63.5 gives 55.
    // Relative values are steps: 1 adds 0.5 and 127 takes 0.5 away, so 10 becomes 10.5 or 9.5.
    // Results are held within 0 and 110, as in 109.8 plus 0.5, which ends at 110.
    const Case cases[] = {
        {50.0f, 127.0f, 0, 110.0f}, {50.0f, 0.0f, 0, 0.0f},      {0.0f, 63.5f, 0, 55.0f},
        {10.0f, 1.0f, 1, 10.5f},    {109.8f, 1.0f, 1, 110.0f},   {110.0f, 64.0f, 1, 110.0f},
        {10.0f, 127.0f, 1, 9.5f},   {0.2f, 65.0f, 1, 0.0f},      {0.0f, 127.0f, 1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, RemoteManagerBase::masterVolumeFor(c.current, c.value, c.relative), 1e-4)
            << c.current << " " << c.value << " " << c.relative;
}

TEST_F(ManagerTest, BusyForFiftyMillisecondsOfCountedTime)
{
    TestSurfaceManager* m = TestSurfaceManager::make(mm(), fullSpec("Pads"));
    // Times are passed in as nanoseconds, so the test needs no sleeping. The start of one second
    // is far longer than the window, and the checks at 49 and 51 ms leave the exact edge at 50 ms
    // open.
    const uint64_t t0 = 1'000'000'000;
    EXPECT_EQ(0u, m->isBusyAt(t0)) << "no activity yet";
    m->noteActivity(t0);
    EXPECT_EQ(1u, m->isBusyAt(t0 + 49'000'000));
    EXPECT_EQ(0u, m->isBusyAt(t0 + 51'000'000));
    m->shutdown();
}

} // namespace ostrel_remote_test

namespace ostrel_model_test {

using namespace ostrel_model;
using ostrel_event::MidiEvent;

namespace {

// Gives each test a session of two groups with two probe modules apiece, and an empty spec without
// port names. Session and spec are retained in SetUp and released before the base tear-down.
class ManagerSessionTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        session = Session::create(mm(), ostrel_base::String::create(mm(), "Song"));
        session->retain();
        for (const char* name : {"Stack 1", "Stack 2"}) {
            Group* g = makeGroup(name);
            session->insertGroup(g, -1);
            addProbe(g, "A");
            addProbe(g, "B");
        }
        spec = ostrel_remote_test::TestSurfaceSpec::create(mm());
        spec->retain();
    }
    void TearDown() override
    {
        spec->release();
        session->release();
        GroupTest::TearDown();
    }
    Session* session = nullptr;
    ostrel_remote_test::TestSurfaceSpec* spec = nullptr;
};

} // namespace

TEST_F(ManagerSessionTest, SelectionSwitchesModuleRecords)
{
    auto* m = ostrel_remote_test::TestSurfaceManager::make(mm(), spec);
    m->addSession(session);
    Group* g = session->getGroupAt(1);
    auto* a = dynamic_cast<StandardModule*>(g->getModuleAt(0));
    auto* b = dynamic_cast<StandardModule*>(g->getModuleAt(1));
    m->setCurrGroup(g, 1);
    m->selectModule(a);
    // An ASSERT, since the checks after it go through this record. Selecting the module is what
    // created or filled it for this manager.
    ASSERT_NE(nullptr, a->findModuleRemoteInfo(m));
    EXPECT_EQ(1u, a->findModuleRemoteInfo(m)->isActive());
    EXPECT_EQ(m, a->findModuleRemoteInfo(m)->getRemoteManager());
    EXPECT_EQ(8u, a->findModuleRemoteInfo(m)->getPageSize());
    m->selectModule(b);
    // The record of the module left behind is still found, but it is inactive and no longer points
    // to the manager. Code that looks up a record must therefore check its state and not just that
    // it exists.
    EXPECT_EQ(0u, a->findModuleRemoteInfo(m)->isActive());
    EXPECT_EQ(nullptr, a->findModuleRemoteInfo(m)->getRemoteManager());
    EXPECT_EQ(m, b->findModuleRemoteInfo(m)->getRemoteManager());
    m->shutdown();
}

TEST_F(ManagerSessionTest, RemovedGroupClearsTheSelection)
{
    auto* m = ostrel_remote_test::TestSurfaceManager::make(mm(), spec);
    m->addSession(session);
    Group* g = session->getGroupAt(0);
    m->setCurrGroup(g, 0);
    m->selectModule(g->getModuleAt(0));
    // The manager is told directly, while the group is still in the session, so this checks its
    // own reaction. The module must be dropped with the group, because it belongs to it.
    m->handleGroupRemoved(g->getEntityId());
    EXPECT_EQ(nullptr, m->getCurrGroup());
    EXPECT_EQ(nullptr, m->getCurrModule());
    m->shutdown();
}

TEST_F(ManagerSessionTest, LeavingManagerIsInNoModuleRecord)
{
    auto* m = ostrel_remote_test::TestSurfaceManager::make(mm(), spec);
    // Holds the manager past its shutdown until the records have been checked; the matching
    // release is at the end of the test.
    m->retain();
    m->addSession(session);
    Group* g = session->getGroupAt(1);
    auto* a = dynamic_cast<StandardModule*>(g->getModuleAt(0));
    m->setCurrGroup(g, 1);
    m->selectModule(a);
    // A module showing another module's page keeps a record too.
    auto* other = dynamic_cast<StandardModule*>(session->getGroupAt(0)->getModuleAt(1));
    // This makes a record without a selection. A shutdown that cleaned up just the selected module
    // would leave this one pointing to a manager that has gone.
    other->setRemoteManagerActive(m, 1);
    // The record pointers are gathered before the shutdown, so the same records are checked
    // afterwards without another lookup by manager.
    std::vector<ModuleRemoteInfo*> records;
    for (uint32_t gi = 0; gi < session->getNumGroups(); ++gi)
        for (uint32_t mi = 0; mi < session->getGroupAt(gi)->getNumModules(); ++mi) {
            auto* module = dynamic_cast<StandardModule*>(session->getGroupAt(gi)->getModuleAt(mi));
            if (ModuleRemoteInfo* info = module ? module->findModuleRemoteInfo(m) : nullptr)
                records.push_back(info);
        }
    // Exactly the selected module and the one switched on by hand have records; the other two
    // modules of the session have none.
    ASSERT_EQ(2u, records.size());
    m->shutdown();
    for (ModuleRemoteInfo* info : records) {
        EXPECT_EQ(nullptr, info->getRemoteManager());
        EXPECT_EQ(0u, info->isActive());
    }
    m->release();
}

namespace {

// The group's record for `m` and whether it is active (-1: no record).
int32_t groupActive(Group* g, RemoteManager* m)
{
    // Keeps "no record" (-1) apart from "record switched off" (0). A group that was never selected
    // gives -1, one that was selected and then left gives 0.
    GroupRemoteInfo* info = g->getGroupRemoteInfo(m);
    return info ? int32_t(info->isActive()) : -1;
}

} // namespace

TEST_F(ManagerSessionTest, SelectedGroupIsMarkedActiveUntilTheManagerLeaves)
{
    auto* m = ostrel_remote_test::TestSurfaceManager::make(mm(), spec);
    m->addSession(session);
    Group* first = session->getGroupAt(0);
    Group* second = session->getGroupAt(1);
    m->setCurrGroup(second, 1);
    EXPECT_EQ(1, groupActive(second, m));
    EXPECT_EQ(-1, groupActive(first, m));
    // Selecting another group must switch off the old record as well as create and switch on the
    // new one, so that one group at a time is active for this manager.
    m->setCurrGroup(first, 0);
    EXPECT_EQ(0, groupActive(second, m));
    EXPECT_EQ(1, groupActive(first, m));
    m->setCurrGroup(first, 0); // selecting it again keeps it active
    EXPECT_EQ(1, groupActive(first, m));
    m->shutdown();
    // The result is 0 and not -1: leaving switches the group's record off but does not remove it.
    EXPECT_EQ(0, groupActive(first, m));
}

TEST_F(ManagerSessionTest, SurfaceMidiReachesTheSelectedModuleThroughTheDispatch)
{
    // Both maps stay empty, so the dispatch has no endpoints bound. Events are handed to it
    // directly with a null source.
    auto* sources = ostrel_base::HashMap::create(mm(), 0, 7);
    auto* destinations = ostrel_base::HashMap::create(mm(), 0, 7);
    auto* d = ostrel_remote_test::TestSurfaceDispatch::make(mm(), spec, sources, destinations, 0);
    auto* m = ostrel_remote_test::TestSurfaceManager::make(mm(), spec);
    m->addSession(session);
    // The manager is registered before anything is played, as the dispatch passes surface MIDI on
    // to a registered manager.
    d->registerRemoteManager(ostrel_base::EntityRef::create(mm(), m->getEntityId()));
    Group* g = session->getGroupAt(1);
    auto* a = dynamic_cast<ProbeModule*>(g->getModuleAt(0));
    auto* b = dynamic_cast<ProbeModule*>(g->getModuleAt(1));
    ASSERT_TRUE(a && b);
    auto play = [&](uint32_t note) { d->handleMidiEvent(nullptr, MidiEvent::createNoteOn(mm(), 0, note, 1.0f)); };

    play(59); // no module selected: the manager has it, no module does
    m->setCurrGroup(g, 1);
    m->selectModule(a);
    play(60);
    m->selectModule(b);
    play(62);
    // The manager sees all three notes, whatever is selected. Note 60 reaches `a` and 62 reaches
    // `b`, so the selection is looked up for each event and the module left behind gets nothing
    // more.
    EXPECT_EQ((std::vector<int>{59, 60, 62}), m->notes);
    EXPECT_EQ((std::vector<int>{60}), a->wrappedNotes);
    EXPECT_EQ((std::vector<int>{62}), b->wrappedNotes);
    // The manager leaves while its dispatch still exists, and the maps are released last because
    // the dispatch was built on them.
    m->shutdown();
    d->shutdown();
    sources->release();
    destinations->release();
}

} // namespace ostrel_model_test
