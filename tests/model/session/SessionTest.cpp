// The session: group order and insertion by type, moving, deleting (1104), duplicating
// (" Copy" and fresh ids, 1117 to the dispatcher), the publication rules of its properties,
// the combined solo state, take numbers, the master clock, the stream form (and what a
// shorter record reads as) and the offline set-up for rendering. Real domains, real groups
// of real modules (stack-input, stack-output and test modules).

#include "model/session/GroupFixture.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/EntityRef.h"
#include "base/Long.h"
#include "base/ObjectOutputStream.h"
#include "base/PointerWrapper.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "model/device/RenderContext.h"
#include "model/files/CadmoFile.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "plat/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Event;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::OfflineCommand;
using ostrel_model::RenderContext;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;
using ostrel_module::GrooveClock;

// Every event it receives, retained, with its type.
class EventSpy : public ostrel_base::Entity {
public:
    // Makes the spy in the current domain. The maker takes no reference of its own, so a caller
    // that keeps the spy must retain it, as SetUp does, and release it when done.
    static EventSpy* make(MemoryManager* mm)
    {
        auto* s = Object::construct<EventSpy>(mm);
        s->initWithScope(0, 9);
        return s;
    }
    // Events the session publishes to subscribers arrive here, while events sent to the
    // dispatcher's own entity come through the handler set in SetUp. Both end in keep(), so one
    // list holds them in order of arrival.
    void handleEvent(Event* event, uint64_t*, uint64_t*) override { keep(event); }
    void keep(Event* event)
    {
        // The vector holds plain pointers, so the reference taken here is what keeps an event
        // alive after its delivery. clear() gives it back.
        event->retain();
        events.push_back(event);
    }
    // Gives back the reference keep() took on each event. Tests call it between steps so that
    // find() can only match what the next step sends. A pointer got from find() is no longer held
    // by the spy afterwards.
    void clear()
    {
        for (Event* e : events)
            e->release();
        events.clear();
    }
    std::vector<uint32_t> types() const
    {
        std::vector<uint32_t> out;
        for (Event* e : events)
            out.push_back(e->getType());
        return out;
    }
    // Returns the first event, in order of arrival, that has both the type number and the C++
    // class T, or null. An event with the right number but another class is passed over and the
    // search goes on, so a caller needs no cast of its own.
    template <class T>
    T* find(uint32_t type) const
    {
        for (Event* e : events)
            if (e->getType() == type)
                if (auto* t = dynamic_cast<T*>(e))
                    return t;
        return nullptr;
    }
    std::vector<Event*> events;
};

class SessionTest : public GroupTest {
protected:
    // Builds on the two domains of GroupTest: the module types are registered first, then the
    // session and its two listeners are made in the dispatcher. The helpers below rely on that
    // order, because frameModule() looks its module type up in the dispatcher.
    void SetUp() override
    {
        GroupTest::SetUp();
        // Both domains need the module types: groups are built in the dispatcher, and the stream
        // tests read them back in the engine. Each domain is bound while its metas are made, and
        // they come from its own memory manager.
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            d->domain->registerModuleMeta(GroupIn::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(GroupOut::createModuleMeta(d->mm));
            d->domain->registerModuleMeta(GrooveClock::createModuleMeta(d->mm));
        }
        // The session and all test objects belong to the dispatcher, so it has to be current from
        // here on, whichever domain the loop visited last.
        disp.bind();
        session = Session::create(mm(), String::create(mm(), "Song"));
        session->retain();
        spy = EventSpy::make(mm());
        spy->retain();
        props = PropertyListener::make(mm());
        props->retain();
        // Whatever the session sends to the dispatcher's own entity lands in the spy.
        disp.domain->setEventHandler(
            [](ostrel_base::Domain*, Event* e, uint64_t*, uint64_t*, void* ctx) { static_cast<EventSpy*>(ctx)->keep(e); },
            spy);
        // Drops what the set-up logged, so a test that searches the log sees only its own lines.
        logs.take();
    }
    void TearDown() override
    {
        disp.bind();
        // The handler holds the spy as a bare context pointer, so it has to go before the spy is
        // released. Otherwise an event sent during the rest of the teardown would reach a dead
        // object.
        disp.domain->setEventHandler(nullptr, nullptr);
        spy->clear();
        spy->release();
        props->release();
        session->release();
        GroupTest::TearDown();
    }

    // Makes a module of type T by hand, step by step: scope, meta, reference string, auxiliary
    // presets, then the current preset, which is chosen last because it needs the presets to
    // exist. `ref` must name a type that is registered in the dispatcher, since the meta found for
    // it is used at once.
    template <class T>
    T* frameModule(const char* ref)
    {
        T* m = Object::construct<T>(mm());
        ModuleMeta* meta = lookup(disp, ref);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // A master clock module of the dispatcher, as the catalogue makes one.
    GrooveClock* makeClock()
    {
        // Unlike frameModule(), this uses a newly made meta rather than the registered one, and
        // leaves the set-up steps to setUpAsNewModule().
        GrooveClock* clock = GrooveClock::create(mm());
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(mm()), "Clock");
        return clock;
    }
    // A group [in, probe, out] of `type`, not yet in the session.
    Group* stack(const char* name, int32_t type = Group::kStandardGroup)
    {
        // The type is set while the group is still outside a session, because the place a session
        // gives a group depends on it. A module added later at index 1 comes right after the
        // group's input module.
        Group* g = makeGroup(name);
        g->setGroupType(type);
        g->addModule(frameModule<GroupIn>(GroupIn::kRefStr), -1);
        addProbe(g, "Probe");
        g->addModule(frameModule<GroupOut>(GroupOut::kRefStr), -1);
        return g;
    }
    // Goes straight to insertGroup() without a command. Index -1 leaves the place to the session.
    // The tests here append groups of one type, or the clock group first, so their groups stand in
    // the order of the calls.
    Group* append(const char* name, int32_t type = Group::kStandardGroup)
    {
        Group* g = stack(name, type);
        session->insertGroup(g, -1);
        return g;
    }
    // Group names by index. It reads the `session` member, so a test with a session of its own has
    // to swap it in first.
    std::vector<std::string> order() const
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < session->getNumGroups(); ++i)
            out.push_back(session->getGroupAt(i)->getName()->getChars());
        return out;
    }
    // Subscribes `props` to one property of the session. Tests call it after they have built their
    // groups, so that `props->ids` holds only what the step under test publishes.
    void listen(uint32_t propertyId)
    {
        disp.domain->subscribeToProperty(props->getEntityId(), session->getEntityId(), propertyId);
    }
    // Subscribes the spy to one event type of the session. Commands sent to the dispatcher's
    // entity need no such call, because the domain's handler catches them.
    void listenForEvent(uint32_t type)
    {
        disp.domain->subscribeToEventType(spy->getEntityId(), session->getEntityId(), type);
    }
    // A 1007 command carrying `g` with `index`.
    ModelEditCommand* addCommand(Group* g, int32_t index)
    {
        // The sender {9, 0, 1, 1} and the value 55 are markers: the insertion test expects both
        // again in the payload that the session sends on.
        ModelEditCommand* cmd =
            ModelEditCommand::create1007(mm(), EntityId{9, 0, 1, 1}, EntityId{}, g, g->getEntityId(), 55);
        // The command is made without a place, so the index is set separately; -1 asks for
        // placement by type.
        cmd->setIndex(index);
        return cmd;
    }

    Session* session = nullptr;
    EventSpy* spy = nullptr;
    PropertyListener* props = nullptr;
};

TEST_F(SessionTest, NewSessionDefaults)
{
    EXPECT_EQ(0u, session->getNumGroups());
    // A new session starts at take 1. A stored record without a take number reads as 100 instead,
    // which ShorterRecordsReadTheDefaults checks.
    EXPECT_EQ(1u, session->getTakeNumber());
    EXPECT_EQ(0u, session->isChanged());
    EXPECT_TRUE(session->isArrangementEnabled());
    // This is the inner, zero-based value. Seen through the property, which counts bars from one,
    // 16.0 is bar 17.
    EXPECT_DOUBLE_EQ(16.0, session->getLoopEnd());
    EXPECT_EQ(Session::kEntityType, session->getEntityId().type);
}

TEST_F(SessionTest, AddedGroupsLandAfterTheRunOfTheirType)
{
    // [1, 2, 2, 3]: a type-2 group lands at 3, type 1 at 1, types 3 and 4 at the end; a
    // given index wins.
    const struct {
        int32_t type;
        // In a list of four groups, index 99 lies past the end and is cut to 4, the end. Index 0
        // is taken as given, even though it puts a type-3 group before the type-1 group.
        int32_t index;
        int32_t expected;
    } cases[] = {{2, -1, 3}, {1, -1, 1}, {3, -1, 4}, {4, -1, 4}, {3, 0, 0}, {2, 99, 4}};
    for (const auto& c : cases) {
        // Each case gets a new session, because an insertion changes the list that the next case
        // would start from.
        Session* s = Session::create(mm(), String::create(mm(), "S"));
        s->retain();
        for (int32_t t : {1, 2, 2, 3}) {
            Group* g = makeGroup("G");
            g->setGroupType(t);
            s->insertGroup(g, -1);
        }
        Group* added = makeGroup("New");
        added->setGroupType(c.type);
        // Forgets whatever the four insertions sent, so the offline command found below belongs to
        // the added group.
        spy->clear();
        s->handleEvent(addCommand(added, c.index), nullptr, nullptr);
        EXPECT_EQ(c.expected, s->indexOfGroup(added)) << c.type << " " << c.index;
        EXPECT_EQ(s, added->getSession());
        // The group goes to the dispatcher for its set-up, with what it needs in the payload.
        auto* offline = spy->find<OfflineCommand>(OfflineCommand::kOlGroupAddNewGroup);
        ASSERT_NE(nullptr, offline);
        EXPECT_EQ(EntityId({1, 0, 1, 1}), offline->getTarget());
        EXPECT_EQ(s, offline->getData());
        EXPECT_EQ(18u, offline->getFlags());
        auto* payload = dynamic_cast<ArrayList*>(offline->getValueObject());
        ASSERT_NE(nullptr, payload);
        // The payload is the group as a raw pointer, its index, the command's value and the
        // command's sender, in that order. The index is the place the group really got: for type 2
        // with index -1 it is 3, not -1.
        ASSERT_EQ(4u, payload->size());
        EXPECT_EQ(added, static_cast<ostrel_base::PointerWrapper*>(payload->get(0))->getPointer());
        EXPECT_EQ(c.expected, intOf(payload->get(1)));
        EXPECT_EQ(55, static_cast<ostrel_base::Long*>(payload->get(2))->getValue());
        EXPECT_EQ(EntityId({9, 0, 1, 1}), static_cast<EntityRef*>(payload->get(3))->getEntityId());
        s->release();
    }
}

TEST_F(SessionTest, MoveTakesTheIndexBeforeTheMove)
{
    const struct {
        // `to` counts places as they are before the group is taken out. Moving A from 0 to 2 puts
        // it before C, which gives B, A, C, D, and 4 means after the last group. Moving down the
        // list needs no such shift: D from 3 to 1 lands at 1. A `from` of -1 or 4 names no group
        // and leaves the order alone.
        int32_t from, to;
        std::vector<std::string> expected;
    } cases[] = {{0, 2, {"B", "A", "C", "D"}},
                 {3, 1, {"A", "D", "B", "C"}},
                 {1, 4, {"A", "C", "D", "B"}},
                 {2, 2, {"A", "B", "C", "D"}},
                 {4, 0, {"A", "B", "C", "D"}},
                 {-1, 0, {"A", "B", "C", "D"}}};
    for (const auto& c : cases) {
        Session* s = Session::create(mm(), String::create(mm(), "S"));
        s->retain();
        for (const char* n : {"A", "B", "C", "D"})
            s->insertGroup(makeGroup(n), -1);
        // order() reads the `session` member, so the case's session takes its place for the check.
        // The second swap puts the fixture's session back, so that this loop releases the case's
        // own session and TearDown the fixture's.
        std::swap(session, s);
        session->moveGroup(c.from, c.to);
        EXPECT_EQ(c.expected, order()) << c.from << " -> " << c.to;
        std::swap(session, s);
        s->release();
    }
}

TEST_F(SessionTest, MoveCommandPublishesTheMoveWithBothIndexes)
{
    for (const char* n : {"A", "B", "C"})
        append(n);
    // Both subscriptions come after the three insertions, so the exact comparison of `props->ids`
    // at the end covers the move alone.
    listenForEvent(ModelEditedMessage::kGroupMoved);
    listen(Session::kPropGroupMoved);
    auto* cmd = ModelEditCommand::create1116(mm(), EntityId{9, 0, 1, 1}, session->getEntityId(), 2, 0, 31);
    session->handleEvent(cmd, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"C", "A", "B"}), order());
    auto* moved = spy->find<ModelEditedMessage>(ModelEditedMessage::kGroupMoved);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(31, moved->getValue());
    auto* list = dynamic_cast<ArrayList*>(moved->getList());
    ASSERT_NE(nullptr, list);
    // The list gives the old place and then the new one as the command named them, 2 and 0. The
    // command's value 31 comes back separately as the message's value.
    EXPECT_EQ(2, intOf(list->get(0)));
    EXPECT_EQ(0, intOf(list->get(1)));
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropGroupMoved}, props->ids);
}

TEST_F(SessionTest, DeleteByCommandRemovesTheGroupAndTellsSubscribers)
{
    append("A");
    Group* b = append("B");
    append("C");
    // Copied before the delete, because the checks afterwards need the id of a group that the
    // domain can no longer look up.
    const EntityId bid = b->getEntityId();
    listenForEvent(ModelEditedMessage::kGroupDeleted);
    listen(Session::kPropGroupRemoved);
    // The last argument is the history number. With 0 the delete is not undoable and no copy is
    // sent; the next test covers the other case.
    auto* cmd = ModelEditCommand::create1104(mm(), EntityId{9, 0, 1, 1}, session->getEntityId(), bid, 0);
    session->handleEvent(cmd, nullptr, nullptr);

    EXPECT_EQ((std::vector<std::string>{"A", "C"}), order());
    // A delete does more than take the group out of the list. The group loses its modules and its
    // link to the session, and its id no longer leads to anything in the domain.
    EXPECT_EQ(0u, b->getNumModules());
    EXPECT_EQ(nullptr, b->getSession());
    EXPECT_EQ(nullptr, disp.domain->getEntity(bid));
    auto* deleted = spy->find<ModelEditedMessage>(ModelEditedMessage::kGroupDeleted);
    ASSERT_NE(nullptr, deleted);
    EXPECT_EQ(bid, deleted->getModelId());
    EXPECT_EQ(session->getEntityId(), deleted->getSource());
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropGroupRemoved}, props->ids);

    // An id no group has changes nothing.
    spy->clear();
    // A miss is silent: the list stays as it is and no message goes out, so a subscriber never
    // hears of a delete that did not happen.
    session->deleteGroup(EntityId{1, 0, 3, 999}, 1);
    EXPECT_EQ(2u, session->getNumGroups());
    EXPECT_TRUE(spy->events.empty());
}

// A delete with a history number (the interface's undoable delete) first sends the dispatcher a
// copy of the group under that number, at the group's place, with the ids the group and its
// modules had (the copy's own references still name them); the copy's modules answer the proxies
// the deleted ones kept. A delete without a number sends nothing. A module's delete (1204) does
// the same for the module.
TEST_F(SessionTest, AnUndoableDeleteLeavesTheDispatcherACopyUnderItsNumber)
{
    append("A");
    Group* b = append("B");
    append("C");
    const EntityId bid = b->getEntityId();
    // The pending command below is put on the module at index 1, so the group needs at least two
    // modules.
    ASSERT_GE(b->getNumModules(), 2u);
    // The group's id comes first, then its modules' ids in module order. That is the order in
    // which the session's list of ids is compared below, and the ids have to be gathered while the
    // group is still whole.
    std::vector<EntityId> ids{bid};
    for (uint32_t i = 0; i < b->getNumModules(); ++i)
        ids.push_back(b->getModuleAt(i)->getEntityId());
    String* proxied = String::create(mm(), "the change a proxy undoes");
    // The string is kept under number 77 on a module that is about to be deleted. The copy must
    // answer the same number with this very object, as the pointer comparison below checks, not
    // with an equal string.
    b->getModuleAt(1)->putPendingCommand(77, proxied);
    session->handleEvent(ModelEditCommand::create1104(mm(), EntityId{9, 0, 1, 1}, session->getEntityId(), bid, 42),
                         nullptr, nullptr);

    EXPECT_EQ((std::vector<std::string>{"A", "C"}), order());
    auto* sent = spy->find<ModelEditCommand>(1117);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(Session::kParkDeleted, sent->getFlags());
    EXPECT_EQ(42u, sent->getValue());
    // B's place before the delete. The copy itself is not in the session's list, so this index is
    // what tells where the group belongs.
    EXPECT_EQ(1, sent->getIndex());
    EXPECT_EQ(bid, sent->getModelId());
    EXPECT_EQ(EntityId({1, 0, 1, 1}), sent->getTarget());
    auto* copy = dynamic_cast<Group*>(sent->getModelObject());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("B", copy->getName()->getChars());
    // `ids` also holds the group's own id, so it is one longer than the number of modules.
    ASSERT_EQ(ids.size() - 1, copy->getNumModules());
    auto* named = dynamic_cast<ArrayList*>(sent->getArgObject());
    ASSERT_NE(nullptr, named);
    ASSERT_EQ(ids.size(), named->size());
    for (uint32_t i = 0; i < named->size(); ++i)
        EXPECT_EQ(ids[i], dynamic_cast<EntityRef*>(named->get(i))->getEntityId()) << i;
    EXPECT_EQ(proxied, copy->getModuleAt(1)->getPendingCommand(77));

    spy->clear();
    Group* a = session->getGroupAt(0);
    session->handleEvent(
        ModelEditCommand::create1104(mm(), EntityId{9, 0, 1, 1}, session->getEntityId(), a->getEntityId(), 0),
        nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"C"}), order());
    EXPECT_EQ(nullptr, spy->find<ModelEditCommand>(1117)) << "no number, no copy";

    Group* c = session->getGroupAt(0);
    // The id is read first, because the module is gone from the group once the command has been
    // handled.
    const EntityId gone = c->getModuleAt(0)->getEntityId();
    const uint32_t modules = c->getNumModules();
    // A module's delete goes to its group, not to the session, yet the copy still reaches the
    // dispatcher's entity as an 1117. The check above found no 1117 since the last clear(), so the
    // one found below must come from this command.
    c->handleEvent(ModelEditCommand::create1204(mm(), EntityId{9, 0, 1, 1}, c->getEntityId(), gone, 43), nullptr,
                   nullptr);
    EXPECT_EQ(modules - 1, c->getNumModules());
    sent = spy->find<ModelEditCommand>(1117);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(Session::kParkDeleted, sent->getFlags());
    EXPECT_EQ(43u, sent->getValue());
    EXPECT_EQ(0, sent->getIndex());
    EXPECT_NE(nullptr, dynamic_cast<ostrel_model::Module*>(sent->getModelObject()));
    named = dynamic_cast<ArrayList*>(sent->getArgObject());
    // A module has no members to list, so the ids are only its own.
    ASSERT_TRUE(named && named->size() == 1);
    EXPECT_EQ(gone, dynamic_cast<EntityRef*>(named->get(0))->getEntityId());
}

TEST_F(SessionTest, DeletingTheClockStackForgetsTheMasterClock)
{
    Group* clockStack = append("Clock", Group::kClockGroup);
    clockStack->addModule(makeClock(), 1);
    // The search is run by hand once the clock module is in its group, so that the session has a
    // master clock to forget.
    session->findMasterClock();
    ASSERT_NE(nullptr, session->getMasterClock());
    session->deleteGroup(clockStack->getEntityId(), 0);
    EXPECT_EQ(nullptr, session->getMasterClock());
    EXPECT_EQ(nullptr, session->getMasterClockModule());
    EXPECT_EQ(0u, session->isMasterClockRunning());
    // The start values differ from the expected ones on purpose of the check: 120.0, 0.0 and 4 can
    // only appear if the session writes all three results even without a clock.
    double tempo = 0.0, beat = 1.0;
    uint32_t bpb = 0;
    session->getTempoAndBeat(&tempo, &beat, &bpb);
    EXPECT_DOUBLE_EQ(120.0, tempo);
    EXPECT_DOUBLE_EQ(0.0, beat);
    EXPECT_EQ(4u, bpb);
}

TEST_F(SessionTest, DuplicateNamesTheCopyAndGivesEveryEntityANewId)
{
    append("Lead");
    Group* old = session->getGroupAt(0);
    // The same command number goes both ways: an 1117 that names a group asks the session for a
    // copy, and the session answers with an 1117 to the dispatcher that carries the copy as its
    // model object.
    auto* cmd = ModelEditCommand::create1117(mm(), EntityId{9, 0, 1, 1}, session->getEntityId(), old->getEntityId(), 0);
    session->handleEvent(cmd, nullptr, nullptr);

    auto* sent = spy->find<ModelEditCommand>(1117);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(EntityId({1, 0, 1, 1}), sent->getTarget());
    EXPECT_EQ(session->getEntityId(), sent->getSource());
    auto* copy = dynamic_cast<Group*>(sent->getModelObject());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Lead Copy", copy->getName()->getChars());
    EXPECT_NE(old->getEntityId(), copy->getEntityId());
    // The ids differ, but the scope stays the session's, so the copy is addressed in the same
    // scope as the original.
    EXPECT_EQ(session->getEntityId().scope, copy->getEntityId().scope);
    ASSERT_EQ(old->getNumModules(), copy->getNumModules());
    // New ids are needed for the modules too, not just for the group: old and new will stand in
    // one session, and a shared id could not tell them apart.
    for (uint32_t i = 0; i < old->getNumModules(); ++i)
        EXPECT_NE(old->getModuleAt(i)->getEntityId(), copy->getModuleAt(i)->getEntityId()) << i;
    // The copy is added later by the dispatcher: the session still holds one group.
    EXPECT_EQ(1u, session->getNumGroups());

    spy->clear();
    // With no group to copy, the result is null and nothing is sent to the dispatcher.
    EXPECT_EQ(nullptr, session->duplicateGroup(EntityId{1, 0, 3, 999}));
    EXPECT_TRUE(spy->events.empty());
}

TEST_F(SessionTest, ChangedIsPublishedOnlyOnTheFirstMark)
{
    listen(Session::kPropChanged);
    session->setChangedWithNotify();
    session->setChangedWithNotify();
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropChanged}, props->ids);
    EXPECT_EQ(1u, session->isChanged());
    // Saved (cleared through the property): the next edit is told again.
    session->setProperty(Session::kPropChanged, ostrel_base::Integer::create(mm(), 0), nullptr);
    session->setChangedWithNotify();
    // There are two entries, one for the first mark and one for the mark after saving. Clearing
    // the flag through setProperty() adds none of its own here.
    EXPECT_EQ(2u, props->ids.size());
}

TEST_F(SessionTest, IntegerPropertiesStoreAndReadBack)
{
    const struct {
        uint32_t id;
        int32_t set;
        // What getProperty() gives back, in the same outer form that was set. For the loop bounds
        // the stored value is one lower, which the checks after the loop look at directly.
        int32_t read;
    } cases[] = {{Session::kPropLoopEnd, 16, 16},   {Session::kPropLoopStart, 1, 1}, {Session::kPropCopyAudio, 1, 1},
                 {Session::kPropCurrentGroup, 3, 3}, {Session::kPropLoopEnabled, 1, 1}, {Session::kPropInt3300, 7, 7},
                 {Session::kPropArrangement, 0, 0}};
    for (const auto& c : cases) {
        session->setProperty(c.id, ostrel_base::Integer::create(mm(), c.set), nullptr);
        EXPECT_EQ(c.read, intOf(session->getProperty(c.id, nullptr))) << c.id;
    }
    // Bars are one-based outside, zero-based inside.
    EXPECT_DOUBLE_EQ(15.0, session->getLoopEnd());
    // Bar 1 outside is 0.0 inside, just as bar 16 set above is kept as 15.0.
    EXPECT_DOUBLE_EQ(0.0, session->getLoopStart());
    // Anything but an Integer is refused.
    session->setProperty(Session::kPropLoopEnd, String::create(mm(), "9"), nullptr);
    // The refused value leaves the old one in place, and the refusal shows only in the log, so
    // both are checked.
    EXPECT_DOUBLE_EQ(15.0, session->getLoopEnd());
    EXPECT_NE(logs.take().find("needs an Integer"), std::string::npos);
    // The master clock's id without a clock: logged, null.
    EXPECT_EQ(nullptr, session->getProperty(Session::kPropMasterClockEid, nullptr));
    EXPECT_NE(logs.take().find("no masterClock!"), std::string::npos);
}

TEST_F(SessionTest, SoloIsPublishedOnlyWhenTheCombinedStateChanges)
{
    Group* a = append("A");
    Group* b = append("B");
    listen(Session::kPropSolo);
    // Switches solo the way a user's change does, through the parameter of the group's output
    // module. The session is not called directly and has to learn of the change from there.
    auto solo = [](Group* g, int32_t on) {
        static_cast<StandardModule*>(g->getGroupOut())
            ->setParamById(GroupOut::kParamSolo, 0, ParamValue::fromInt(on), 1, 0, 0);
    };
    // The first switch turns the combined state from 0 to 1 and is published. The second finds it
    // at 1 already, and after the third B is still soloed, so neither is published.
    solo(a, 1);
    solo(b, 1);
    solo(a, 0);
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropSolo}, props->ids);
    EXPECT_EQ(1u, session->getSoloActive());
    // B was the last soloed group, so the combined state falls to 0 and the second message goes
    // out.
    solo(b, 0);
    EXPECT_EQ(2u, props->ids.size());
    EXPECT_EQ(0u, session->getSoloActive());
    // Deleting the soloed group recomputes the state.
    solo(a, 1);
    // The deleted group was the only soloed one. If the delete did not work the state out again,
    // the session would stay in solo with no group left to switch it off.
    session->deleteGroup(a->getEntityId(), 0);
    EXPECT_EQ(0u, session->getSoloActive());
}

TEST_F(SessionTest, PrimedTakeIncrementsOnceAndMarksChangedOnce)
{
    listen(Session::kPropChanged);
    EXPECT_EQ(1u, session->getTakeNumber());
    session->primeTakeIncrement();
    // Two reads after one priming both give 2, so reading the number does not use up a take each
    // time.
    EXPECT_EQ(2u, session->getTakeNumber());
    EXPECT_EQ(2u, session->getTakeNumber());
    EXPECT_EQ(std::vector<uint32_t>{Session::kPropChanged}, props->ids);
    // The recordings on disk only ever raise it.
    session->updateTakeNumber(1);
    EXPECT_EQ(2u, session->getTakeNumber());
    // The number becomes the larger of the two: 1 left it at 2, and 9 raises it to 9.
    session->updateTakeNumber(9);
    EXPECT_EQ(9u, session->getTakeNumber());
}

TEST_F(SessionTest, LoadedProjectRaisesTheTakeAndNamesTheRecordingsFolder)
{
    // The folder is derived from the project's path, so there is none until a path is set.
    EXPECT_EQ(nullptr, session->getRecordingPath());
    const std::string project = dir.file("Song.zmp");
    // The folder lies beside the project and takes its base name: Song.zmp goes with
    // Song.media/Recordings.
    const std::string recordings = dir.file("Song.media/Recordings");
    std::filesystem::create_directories(recordings);
    // The file's content is not audio. The 7 is expected from the name alone, where it follows
    // "Take".
    std::ofstream(recordings + "/Song-Bass-Take7.wav") << "x";
    session->setPathName(String::create(mm(), project.c_str()));
    ASSERT_NE(nullptr, session->getRecordingPath());
    // The path is normalised before the comparison, so a different spelling of the same folder,
    // such as a doubled slash, does not count as a difference.
    EXPECT_EQ(recordings, std::filesystem::path(session->getRecordingPath()->getChars()).lexically_normal().string());

    Group* g = append("Bass");
    auto* loaded = ostrel_event::FileMessage::create(mm(), 1018, EntityId{1, 0, 1, 1}, session->getEntityId());
    loaded->setFile(ostrel_model::CadmoFile::create(mm(), String::create(mm(), project.c_str())));
    session->handleEvent(loaded, nullptr, nullptr);
    // The session stood at take 1, and the highest recording in the folder raises it to 7 when the
    // loaded message arrives.
    EXPECT_EQ(7u, session->getTakeNumber());
    EXPECT_EQ(session, g->getSession());
}

TEST_F(SessionTest, MasterClockIsTheFirstClockModuleOfGroupZero)
{
    session->findMasterClock();
    EXPECT_NE(logs.take().find("Session.findMasterClock, no groups!"), std::string::npos);
    Group* clockStack = append("Clock", Group::kClockGroup);
    // Group zero now exists but holds only its input, probe and output modules. This is a
    // different case from having no groups, and it has its own log line.
    session->findMasterClock();
    EXPECT_NE(logs.take().find("no clock found!"), std::string::npos);
    EXPECT_EQ(nullptr, session->getMasterClock());

    GrooveClock* first = makeClock();
    clockStack->addModule(first, 1);
    // Two clocks in the same group show that module order decides: the one at index 1 wins over
    // the one at index 2.
    clockStack->addModule(makeClock(), 2);
    // A clock in another group is never the master.
    append("Other")->addModule(makeClock(), 0);
    session->findMasterClock();
    EXPECT_EQ(first, session->getMasterClock());
    EXPECT_EQ(first, session->getMasterClockModule()) << "its ports, for the automation clock";
    first->locateToBeat(12.5);
    first->start();
    double tempo = 0.0, beat = 0.0;
    // Results the caller does not want may be passed as null, as the beats per bar are here.
    session->getTempoAndBeat(&tempo, &beat, nullptr);
    EXPECT_DOUBLE_EQ(12.5, beat);
    EXPECT_EQ(1u, session->isMasterClockRunning());
    auto* ref = dynamic_cast<EntityRef*>(session->getProperty(Session::kPropMasterClockEid, nullptr));
    ASSERT_NE(nullptr, ref);
    EXPECT_EQ(first->getEntityId(), ref->getEntityId());
}

TEST_F(SessionTest, BaseNameIsBetweenTheLastSlashAndTheLastDot)
{
    const struct {
        const char* path;
        // A null base means the path is refused. In "/a.b/c" the last dot comes before the last
        // slash, "/a/.zmp" leaves nothing between them, and "noslash.zmp" has no slash. In
        // "/a/b.c.zmp" only the last dot counts, so "b.c" stays whole.
        const char* base;
    } cases[] = {{"/home/u/Music/Live Set.zmp", "Live Set"}, {"/a.b/c", nullptr}, {"/a/.zmp", nullptr},
                 {"noslash.zmp", nullptr}, {"/a/b.c.zmp", "b.c"}};
    for (const auto& c : cases) {
        String* got = session->getBaseNameFromPathName(String::create(mm(), c.path));
        if (c.base) {
            ASSERT_NE(nullptr, got) << c.path;
            EXPECT_STREQ(c.base, got->getChars());
        } else {
            EXPECT_EQ(nullptr, got) << c.path;
        }
    }
    EXPECT_NE(logs.take().find("Bad pathname for file: /a.b/c"), std::string::npos);
    session->setPathName(String::create(mm(), "/x/one.zmp"));
    // Setting a second path moves the first one to the old path name.
    session->setPathName(String::create(mm(), "/x/two.zmp"));
    EXPECT_STREQ("/x/one.zmp", session->getOldPathName()->getChars());
}

// Writes the first `fields` fields of the session's segment, as an older writer did.
class ShortSession : public Session {
public:
    // Sets the object up through CadmoModelObject::init() with the session's entity type. `fields`
    // decides both the announced size and what is written, so it must be set before the object is
    // streamed.
    static ShortSession* make(MemoryManager* mm, uint32_t fields)
    {
        auto* s = Object::construct<ShortSession>(mm);
        s->CadmoModelObject::init(-1, Session::kEntityType);
        s->fields = fields;
        return s;
    }
    // Must equal what writeToStream() puts out for the same `fields`, because the header announces
    // this size. It starts at 8 and adds the fields in writing order: 6 fields give 8 + 5 * 4 + 8
    // = 36, all 14 give 72. `fields` must not exceed 14, the length of the table.
    uint32_t localStreamSize() override
    {
        static constexpr uint32_t kSizes[] = {4, 4, 4, 4, 4, 8, 8, 4, 4, 4, 4, 4, 4, 4};
        uint32_t n = 8;
        for (uint32_t i = 0; i < fields; ++i)
            n += kSizes[i];
        return n;
    }
    // Adds to the size of CadmoModelObject and not of Session. Session's count would include its
    // own full segment, and the session's part would be counted twice.
    uint32_t streamSize() override { return CadmoModelObject::streamSize() + localStreamSize(); }
    // Skips Session's own writer for the same reason as streamSize(): the shortened segment takes
    // the place of the full one.
    void writeToStream(ostrel_base::ObjectOutputStream* out) override
    {
        CadmoModelObject::writeToStream(out);
        out->writeSegmentHeader(this, localStreamSize());
        // Each test below lets one more field through, so a record always ends after a whole field
        // and never leaves a gap. The order of these lines has to match the order of kSizes.
        const uint32_t n = fields;
        if (n > 0) out->writeUInt(getCurrentGroupIndex());
        if (n > 1) out->writeObjectRef(getPathName());
        if (n > 2) out->writeObjectRef(getGroups());
        if (n > 3) out->writeInt(getCopyAudio());
        if (n > 4) out->writeUInt(getLoopEnabled());
        if (n > 5) out->writeDouble(getLoopStart());
        if (n > 6) out->writeDouble(getLoopEnd());
        if (n > 7) out->writeUInt(isArrangementEnabled() ? 1 : 0);
        if (n > 8) out->writeUInt(getProp3300());
        if (n > 9) out->writeFloat(getMainVolume());
        if (n > 10) out->writeFloat(getAltVolume());
        if (n > 11) out->writeInt(getMainRecEnable());
        if (n > 12) out->writeInt(getAltRecEnable());
        if (n > 13) out->writeInt(int32_t(getTakeNumber()));
    }
    uint32_t fields = 14;
};

class SessionStreamTest : public SessionTest {
protected:
    // Written in the dispatcher, read in the engine as the engine gets a project.
    Session* roundTrip(Session* s)
    {
        Bytes bytes = writeBinary(s);
        engine.bind();
        auto* in = ostrel_base::BinaryObjectInputStream::create(engine.mm, bytes.data(), uint32_t(bytes.size()), 0);
        Session* read = nullptr;
        // A stream can yield more than the session, so it is read until nothing comes, and the
        // last Session found is kept. The error check below tells a normal end from a broken read.
        while (Object* obj = in->readObject())
            if (auto* r = dynamic_cast<Session*>(obj))
                read = r;
        EXPECT_EQ(0u, in->getError());
        if (read)
            read->retain();
        // A failed read is put in the list as null too, which is why TearDown tests each entry.
        readBack.push_back(read);
        // The caller goes on with dispatcher objects, so the engine must not stay the current
        // domain.
        disp.bind();
        return read;
    }
    // Gives the session values that differ from a new one's, so that a lost field shows up: the
    // loop end 9 is kept as 8.0 and not 16.0, the arrangement is off, and the take is 2.
    void fill(Session* s)
    {
        s->setName(String::create(mm(), "Set"));
        s->setPathName(String::create(mm(), "/m/Set.zmp"));
        Group* clockStack = stack("Clock", Group::kClockGroup);
        clockStack->addModule(makeClock(), 1);
        s->insertGroup(clockStack, -1);
        s->insertGroup(stack("Bass"), -1);
        for (auto [id, v] : {std::pair{Session::kPropCurrentGroup, 1}, {Session::kPropCopyAudio, 1},
                             {Session::kPropLoopEnabled, 1}, {Session::kPropLoopStart, 5}, {Session::kPropLoopEnd, 9},
                             {Session::kPropArrangement, 0}, {Session::kPropInt3300, 4}})
            s->setProperty(id, ostrel_base::Integer::create(mm(), v), nullptr);
        s->setMainVolume(80.0f);
        s->setAltVolume(60.0f);
        s->setMainRecEnable(1);
        s->setAltRecEnable(1);
        s->primeTakeIncrement();
        // Reads the number after the priming, so that the session stands at take 2 before it is
        // written.
        s->getTakeNumber(); // 2
    }
    void TearDown() override
    {
        engine.bind();
        for (Session* s : readBack)
            if (s) {
                // The read sessions belong to the engine, so they leave its domain and are
                // released while it is bound. Its pool is drained before the base teardown goes
                // back to the dispatcher.
                s->removeFromDomain();
                s->release();
            }
        engine.domain->drainAutoreleasePool();
        SessionTest::TearDown();
    }
    std::vector<Session*> readBack;
};

TEST_F(SessionStreamTest, RoundTripKeepsEveryField)
{
    fill(session);
    Session* read = roundTrip(session);
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("Set", read->getName()->getChars());
    EXPECT_STREQ("/m/Set.zmp", read->getPathName()->getChars());
    // The old path name is not part of the record, so it comes back empty even though the current
    // path is kept.
    EXPECT_EQ(nullptr, read->getOldPathName());
    ASSERT_EQ(2u, read->getNumGroups());
    EXPECT_STREQ("Bass", read->getGroupAt(1)->getName()->getChars());
    // The group must point to the session that was read, not to the one that was written.
    EXPECT_EQ(read, read->getGroupAt(0)->getSession());
    EXPECT_EQ(1u, read->getCurrentGroupIndex());
    EXPECT_EQ(1, read->getCopyAudio());
    EXPECT_EQ(1u, read->getLoopEnabled());
    // fill() set bars 5 and 9, which are kept and streamed as 4.0 and 8.0.
    EXPECT_DOUBLE_EQ(4.0, read->getLoopStart());
    EXPECT_DOUBLE_EQ(8.0, read->getLoopEnd());
    EXPECT_FALSE(read->isArrangementEnabled());
    EXPECT_EQ(4u, read->getProp3300());
    EXPECT_FLOAT_EQ(80.0f, read->getMainVolume());
    EXPECT_FLOAT_EQ(60.0f, read->getAltVolume());
    EXPECT_EQ(1, read->getMainRecEnable());
    EXPECT_EQ(1, read->getAltRecEnable());
    EXPECT_EQ(2u, read->getTakeNumber());
    // The master clock is found again in the read clock stack.
    ASSERT_NE(nullptr, read->getMasterClock());
    EXPECT_EQ(read->getGroupAt(0), dynamic_cast<Group*>(read->getMasterClock()->getGroup()));
}

TEST_F(SessionStreamTest, ShorterRecordsReadTheDefaults)
{
    // 13 fields: no take number (100); 6 fields: no loop end (15.0, bar 16) and nothing after.
    for (uint32_t fields : {13u, 6u}) {
        ShortSession* s = ShortSession::make(mm(), fields);
        s->retain();
        fill(s);
        Session* read = roundTrip(s);
        ASSERT_NE(nullptr, read) << fields;
        // fill() brought the session to take 2, but neither record holds that field. The reader's
        // default of 100 also differs from the 1 of a new session.
        EXPECT_EQ(100u, read->getTakeNumber()) << fields;
        EXPECT_EQ(2u, read->getNumGroups()) << fields;
        if (fields == 6) {
            // The sixth field is the loop start, so the 8.0 from fill() is not written. The
            // reader's default is 15.0, while a new session has 16.0.
            EXPECT_DOUBLE_EQ(15.0, read->getLoopEnd());
            EXPECT_EQ(16, intOf(read->getProperty(Session::kPropLoopEnd, nullptr)));
            // fill() switched the arrangement off and set the volume to 80, so these values show
            // that the defaults were used and not the writer's state.
            EXPECT_TRUE(read->isArrangementEnabled());
            EXPECT_FLOAT_EQ(100.0f, read->getMainVolume());
        }
        s->release();
    }
}

TEST_F(SessionTest, SetupForRenderingCollectsTheInterfaceMessages)
{
    append("Clock", Group::kClockGroup)->addModule(makeClock(), 1);
    append("Bass");
    session->findMasterClock();
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    RenderContext* ctx = RenderContext::create(mm(), nullptr, prefs);
    const EntityId ui{9, 0, 1, 1};
    ArrayList* messages = ArrayList::create(mm(), 64);
    ArrayList* args = ArrayList::create(mm(), 3);
    // The payload is the render context as a raw pointer, the value for the messages and the
    // receiver's id, in that order. The 77 and `ui` are looked for again in the first message.
    args->add(ostrel_base::PointerWrapper::create(mm(), ctx));
    args->add(ostrel_base::Long::create(mm(), 77));
    args->add(EntityRef::create(mm(), ui));
    auto* cmd = OfflineCommand::create(mm(), session->getEntityId(), session->getEntityId(), EntityId{1, 0, 1, 1},
                                       OfflineCommand::kOlSetupSessionForRender, messages, args);
    EXPECT_EQ(1, session->handleOfflineEvent(cmd));

    EXPECT_EQ(ctx, session->getRenderContext());
    // Order matters to the receiver: the session is announced first, the master clock's id comes
    // second, and the closing message is last. The groups' own messages lie in between.
    ASSERT_GE(messages->size(), 3u);
    auto* first = dynamic_cast<ModelEditedMessage*>(messages->get(0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(ModelEditedMessage::kAddSession, first->getType());
    EXPECT_EQ(77, first->getValue());
    EXPECT_EQ(ui, first->getTarget());
    EXPECT_EQ(session->getEntityId(), first->getModelId());
    EXPECT_STREQ("Song", static_cast<String*>(first->getName())->getChars());
    auto* clock = dynamic_cast<ostrel_event::PropertyChangedMessage*>(messages->get(1));
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(Session::kPropMasterClockEid, clock->getPropertyId());
    auto* last = dynamic_cast<ModelEditedMessage*>(messages->get(messages->size() - 1));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(ModelEditedMessage::kAddSessionDone, last->getType());
    EXPECT_EQ(session->getEntityId(), last->getSource());
    EXPECT_NE(nullptr, dynamic_cast<ArrayList*>(last->getList()));
    // Both groups told the interface about themselves in between, and are ready to render.
    uint32_t groupsAdded = 0;
    for (uint32_t i = 0; i < messages->size(); ++i)
        if (auto* m = dynamic_cast<ModelEditedMessage*>(messages->get(i)); m && m->getType() == ModelEditedMessage::kAddGroup)
            ++groupsAdded;
    EXPECT_EQ(2u, groupsAdded);
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        EXPECT_EQ(1u, session->getGroupAt(i)->getProductionFlag());

    // A payload without a context is refused.
    args->set(0, ostrel_base::Integer::create(mm(), 1));
    // The first entry must be a wrapped pointer. With an Integer there the command counts as not
    // handled, and the result is 0 instead of 1.
    EXPECT_EQ(0, session->handleOfflineEvent(cmd));
    // Saving is not there yet: unhandled, and said so.
    auto* save = OfflineCommand::create(mm(), session->getEntityId(), session->getEntityId(), EntityId{1, 0, 1, 1},
                                        OfflineCommand::kOlSaveSession, nullptr, nullptr);
    EXPECT_EQ(0, session->handleOfflineEvent(save));
}

TEST_F(SessionTest, EngineSideOfTheSetUpStartsProduction)
{
    Group* g = append("Bass");
    listenForEvent(1036);
    ArrayList* args = ArrayList::create(mm(), 4);
    // One entry is enough on this path: only the group is given, without the index, value and
    // sender that the dispatcher's payload carries.
    args->add(ostrel_base::PointerWrapper::create(mm(), g));
    auto* added = OfflineCommand::create(mm(), session->getEntityId(), session->getEntityId(), EntityId{1, 0, 1, 1},
                                         OfflineCommand::kOlGroupAddNewGroup, nullptr, args);
    // Goes through handleEvent(), while the test before called handleOfflineEvent(). Here the
    // command puts the group into production and makes the session publish 1036.
    session->handleEvent(added, nullptr, nullptr);
    EXPECT_EQ(1u, g->getProductionFlag());
    EXPECT_NE(nullptr, spy->find<Event>(1036));

    // Forgets the 1036 of the first half, so that the one found below must come from the session's
    // own set-up.
    spy->clear();
    auto* setup = OfflineCommand::create(mm(), session->getEntityId(), session->getEntityId(), EntityId{1, 0, 1, 1},
                                         OfflineCommand::kOlSetupSessionForRender, nullptr, nullptr);
    // No payload is needed on this path; the command alone sets the session's own production flag.
    session->handleEvent(setup, nullptr, nullptr);
    EXPECT_EQ(1u, session->getProductionFlag());
    EXPECT_NE(nullptr, spy->find<Event>(1036));
}

} // namespace
} // namespace ostrel_model_test
