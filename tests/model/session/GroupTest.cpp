// The group's structure: defaults, the module list (add, add by command, move, delete), the
// preset-boundary reference, the port searches of the automatic wiring, the property table
// and the render set-up's messages.

#include "model/session/GroupFixture.h"

#include "base/Color.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/Port.h"
#include "model/session/Timeline.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Integer;
using ostrel_model::Port;

// Pins the state of a group before any edit, on which the later tests lean. Preset ids count from
// 1 while preset numbers count from 0: the first preset has id 1 and number 0, and the next id to
// be given out is 2. Code that takes a preset id must therefore not be handed a list position.
TEST_F(GroupTest, NewGroupHasOnePresetAndDefaults)
{
    Group* g = makeGroup("Stack 1");
    EXPECT_STREQ("Stack 1", g->getName()->getChars());
    EXPECT_EQ(Group::kEntityType, g->getEntityId().type);
    ASSERT_EQ(1u, g->getNumPresets());
    PresetDetail* first = g->getPresetDetail(0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Preset-1", first->getName()->getChars());
    EXPECT_EQ(1, first->getPresetId());
    EXPECT_EQ(0, first->getPresetNum());
    EXPECT_EQ(2, g->getNextPresetId());
    EXPECT_EQ(0, g->getCurrentPresetIndex());
    EXPECT_EQ(2, g->getSyncMode());
    EXPECT_EQ(Group::kStandardGroup, g->getGroupType());
    EXPECT_FALSE(g->isAuxGroup());
    ASSERT_NE(nullptr, g->getTimeline());
    // The group is compared as its TimelineOwner base. With several bases, the address of one of
    // them may differ from the address of the Group itself, so the cast shows which pointer is
    // meant.
    EXPECT_EQ(static_cast<ostrel_model::TimelineOwner*>(g), g->getTimeline()->getOwner());
    EXPECT_EQ(1u, g->getTimeline()->getProp1());
    EXPECT_EQ(1u, g->getTimeline()->getProp2());
    EXPECT_EQ(0u, g->getNumModules());
    EXPECT_TRUE(g->hasPresetId(1));
    EXPECT_FALSE(g->hasPresetId(2));
}

// An explicit index puts the module before the one standing there. With A and C in the list, B
// added at 1 takes place 1 and pushes C to 2, which the position lookups below confirm.
TEST_F(GroupTest, AddLinksModulesAndLookupsFindThem)
{
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    ProbeModule* c = addProbe(g, "C");
    ProbeModule* b = ProbeModule::make(mm(), dispMeta(), "B");
    g->addModule(b, 1);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), names(g));
    // The link back to the group has to be set for appended and for inserted modules alike.
    for (ProbeModule* m : {a, b, c})
        EXPECT_EQ(static_cast<ostrel_model::ModuleGroup*>(g), m->getGroup());
    EXPECT_EQ(b, g->getModuleByNum(b->getModId()));
    EXPECT_EQ(c, g->getModuleByName("C"));
    EXPECT_EQ(nullptr, g->getModuleByName("D"));
    // This lookup takes a module id and answers a list position, unlike indexOfModule, which takes
    // the module itself.
    EXPECT_EQ(2, g->getIndexForModule(c->getModId()));
    EXPECT_EQ(c, g->getLastModule());
    EXPECT_EQ(1, g->indexOfModule(b));
    // Throws away what was logged so far, so that the search below can match only the message of
    // the failing lookup. The other tests that check a log do the same.
    logs.take();
    // An id that no module has gives -1 and a log entry. Callers have to test for -1 before they
    // use the answer as an index.
    EXPECT_EQ(-1, g->getIndexForModule(999));
    EXPECT_NE(std::string::npos, logs.take().find("Group.getIndexForModule, can't find srcModule index!"));
}

// One move in a list of A, B and C. Both positions are counted in the list as it stands before the
// move.
struct MoveCase {
    int32_t from;
    int32_t to;
    std::vector<std::string> expected;
};

// The target is counted before the module is taken out. Moving 0 to 2 puts A before C, which gives
// B, A, C; counting after the removal would give B, C, A instead. A target equal to the number of
// modules, 3 here, stands for the end of the list.
TEST_F(GroupTest, MoveModuleLandsBeforeTheModuleAtTo)
{
    const MoveCase cases[] = {
        {0, 2, {"B", "A", "C"}},
        {2, 0, {"C", "A", "B"}},
        {1, 1, {"A", "B", "C"}},
        {0, 3, {"B", "C", "A"}},
    };
    for (const MoveCase& mc : cases) {
        // A fresh group for each case, so that the moves do not add up and the record of the moved
        // module holds one move.
        Group* g = makeGroup();
        ProbeModule* mods[] = {addProbe(g, "A"), addProbe(g, "B"), addProbe(g, "C")};
        ProbeModule* moved = mods[mc.from];
        // The module is named twice, by its id and by its present position, and the two have to
        // agree. The next test shows a move refused when they do not.
        g->moveModule(moved->getEntityId(), mc.from, mc.to);
        EXPECT_EQ(mc.expected, names(g)) << mc.from << " -> " << mc.to;
        // The module hears of the move once before and once after it. That holds for the case 1 to
        // 1 too, where the order stays as it was.
        EXPECT_EQ((std::vector<std::string>{"will", "was"}), moved->moves);
        EXPECT_EQ(static_cast<ostrel_model::ModuleGroup*>(g), moved->getGroup());
    }
}

// A refused move or deletion must leave the order, the number of modules and the modules' own
// records as they were. An unknown id is also logged, with the number that could not be found.
TEST_F(GroupTest, BadMovesAndDeletesChangeNothing)
{
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    addProbe(g, "B");
    logs.take();
    // The last field of the id is the module number, the part that the log message repeats. No
    // module of this group has 999.
    g->moveModule(EntityId{1, 0, 2, 999}, 0, 1);
    EXPECT_NE(std::string::npos, logs.take().find("Group.moveModule invalid moduleId: 999"));
    // A from index that is not the module's place, or a target past the list.
    g->moveModule(a->getEntityId(), 1, 0);
    // With two modules, 2 would still be a valid target, meaning the end of the list; 7 lies
    // beyond it.
    g->moveModule(a->getEntityId(), 0, 7);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), names(g));
    // The checks have to come before the module is told anything. An entry here would mean it was
    // warned of a move that never took place.
    EXPECT_TRUE(a->moves.empty());
    g->deleteModule(EntityId{1, 0, 2, 999}, 1);
    EXPECT_NE(std::string::npos, logs.take().find("Group.deleteModule, can't find modId: 999"));
    g->shutdownModule(EntityId{1, 0, 2, 998});
    EXPECT_NE(std::string::npos, logs.take().find("Group.shutdownModule, can't find modId: 998"));
    EXPECT_EQ(2u, g->getNumModules());
}

// Deleting takes the module out of the list and clears its link to the group, but does not destroy
// a module that somebody else still holds.
TEST_F(GroupTest, DeleteUnlinksAndKeepsAHeldModuleAlive)
{
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    ProbeModule* b = addProbe(g, "B");
    // The test takes a reference of its own. Without it the deletion could drop the last one, and
    // the getGroup call below would read a dead object.
    b->retain();
    g->deleteModule(b->getEntityId(), 1);
    EXPECT_EQ((std::vector<std::string>{"A"}), names(g));
    EXPECT_EQ(nullptr, b->getGroup());
    b->release();
    // Empties the list in one call, with A still in it at this point.
    g->shutdownAllModules();
    EXPECT_EQ(0u, g->getNumModules());
    (void)a;
}

// A module may outlive its group when another owner holds it. Its group pointer then has to be
// null, since it would otherwise lead to an object that is gone.
TEST_F(GroupTest, ReleasingTheGroupUnlinksModulesHeldElsewhere)
{
    // Made directly and not through makeGroup, so that this test decides when the group is given
    // up.
    Group* g = Group::create(mm(), nullptr);
    g->retain();
    ProbeModule* a = ProbeModule::make(mm(), dispMeta(), "A");
    a->retain();
    g->addModule(a, -1);
    // Order matters in the next three lines: the group leaves the domain, the test drops its
    // reference, and the drained pool drops any reference still waiting there. Looking at the
    // module before the drain could find the group still alive.
    g->removeFromDomain();
    g->release();
    disp.domain->drainAutoreleasePool();
    EXPECT_EQ(nullptr, a->getGroup());
    a->release();
}

// The last module of a group is taken as its output, so a new one goes in front of it. With two
// modules the place is 2 - 1 = 1, between In and Out. With one module the same sum gives 0, the
// number named in the log, and the module goes to the end.
TEST_F(GroupTest, AddByCommandPlacesBeforeTheOutputModule)
{
    // Two modules: a negative index means before the last one.
    Group* g = makeGroup();
    addProbe(g, "In");
    addProbe(g, "Out");
    ProbeModule* x = ProbeModule::make(mm(), dispMeta(), "X");
    auto* cmd = ostrel_event::ModelEditCommand::create1007(mm(), EntityId{9, 0, 9, 1}, g->getEntityId(), x,
                                                           x->getEntityId(), 0);
    cmd->setIndex(-1);
    // The command takes the route of an event, where the negative index is worked out. A direct
    // call of addModule would not test that rule.
    g->handleEvent(cmd, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"In", "X", "Out"}), names(g));
    EXPECT_EQ(static_cast<ostrel_model::ModuleGroup*>(g), x->getGroup());

    // One module: the place before it would be the top; the module is appended instead.
    Group* one = makeGroup("One");
    addProbe(one, "Only");
    ProbeModule* y = ProbeModule::make(mm(), dispMeta(), "Y");
    auto* cmd2 = ostrel_event::ModelEditCommand::create1007(mm(), EntityId{9, 0, 9, 1}, one->getEntityId(), y,
                                                            y->getEntityId(), 0);
    cmd2->setIndex(-1);
    logs.take();
    one->handleEvent(cmd2, nullptr, nullptr);
    EXPECT_NE(std::string::npos, logs.take().find("Group, unexpected index for add module to group: 0"));
    EXPECT_EQ((std::vector<std::string>{"Only", "Y"}), names(one));
}

// The boundary mode and the boundary module are two separate values. Without a sequencer the mode
// is 2 and the module is null; with one, the mode is 1 and the module is the first sequencer in
// list order.
TEST_F(GroupTest, BoundaryReferenceIsTheFirstSequencerAndOutlivesItsRemoval)
{
    Group* g = makeGroup();
    addProbe(g, "A");
    g->setupPresetBoundaryReference();
    EXPECT_EQ(2, g->getBoundaryMode());
    EXPECT_EQ(nullptr, g->getBoundaryModule());

    ProbeModule* s1 = addProbe(g, "Seq1");
    ProbeModule* s2 = addProbe(g, "Seq2");
    // Both flags are set on modules already in the list, so the reference has to be set up again
    // before the group takes notice of them.
    s1->sequencer = 1;
    s2->sequencer = 1;
    g->setupPresetBoundaryReference();
    EXPECT_EQ(1, g->getBoundaryMode());
    EXPECT_EQ(s1, g->getBoundaryModule());

    // Another sequencer takes over; with none left the mode stays and the pointer goes.
    g->deleteModule(s1->getEntityId(), 0);
    // No set-up call stands between the deletion and this check: deleting the boundary module
    // itself has to find the next one. Otherwise the group would go on pointing at a module it no
    // longer holds.
    EXPECT_EQ(s2, g->getBoundaryModule());
    g->deleteModule(s2->getEntityId(), 0);
    // Mode 1 alone does not promise a module. Code that uses the boundary module has to test the
    // pointer as well.
    EXPECT_EQ(1, g->getBoundaryMode());
    EXPECT_EQ(nullptr, g->getBoundaryModule());
}

// Gives each search test the same list, Top at 0, Mid at 1 and Bottom at 2, with ports on all
// three. Searching up runs towards position 0 and searching down towards the end of the list.
class GroupSearchTest : public GroupTest {
protected:
    void SetUp() override
    {
        // Has to run first, because makeGroup and addProbe belong to the fixture set up here.
        GroupTest::SetUp();
        g = makeGroup();
        top = addProbe(g, "Top");
        mid = addProbe(g, "Mid");
        bottom = addProbe(g, "Bottom");
        for (ProbeModule* m : {top, mid, bottom})
            m->createPorts(nullptr);
    }
    Port* audioOut(ProbeModule* m) { return m->getPort(Port::kTypeAudio, Port::kDirOutput, 0); }
    // Looks for an audio output in both directions. The last argument is the way the search walks
    // through the list, not the direction of the port.
    Port* search(ostrel_model::Module* from, const char* name, uint32_t dir)
    {
        return g->searchForPort(from, name, Port::kTypeAudio, 0, Port::kDirOutput, dir);
    }
    // These four pointers are borrowed: the class retains none of them and has no clean-up of its
    // own.
    Group* g = nullptr;
    ProbeModule* top = nullptr;
    ProbeModule* mid = nullptr;
    ProbeModule* bottom = nullptr;
};

// A search leaves out the module it starts from and does not wrap round. From Bottom upwards it
// meets Mid before Top; from Top upwards there is nothing left, although Top has an output of its
// own.
TEST_F(GroupSearchTest, NearestFirstInEitherDirection)
{
    // Makes sure that the port exists. If it were null, the next two checks could pass by
    // comparing null with null.
    ASSERT_NE(nullptr, audioOut(mid));
    EXPECT_EQ(audioOut(mid), search(bottom, nullptr, Group::kSearchUp));
    EXPECT_EQ(audioOut(mid), search(top, nullptr, Group::kSearchDown));
    EXPECT_EQ(nullptr, search(top, nullptr, Group::kSearchUp));
    EXPECT_EQ(nullptr, search(bottom, nullptr, Group::kSearchDown));
    // A direction that is neither up nor down finds nothing. Mid has neighbours with outputs on
    // both sides, so a value taken for either direction would have returned a port.
    EXPECT_EQ(nullptr, search(mid, nullptr, 3));
    // The variant without a name follows the same order: the first module above Mid is Top.
    EXPECT_EQ(audioOut(top), g->searchForPortById(mid, Port::kTypeAudio, 0, Port::kDirOutput, Group::kSearchUp));
}

// A stopping module ends the search with no result, even though its own output would have matched
// and Top, further up, has one too.
TEST_F(GroupSearchTest, AStoppingModuleEndsTheSearchAndNamesFilter)
{
    mid->stops = 1;
    EXPECT_EQ(nullptr, search(bottom, nullptr, Group::kSearchUp));
    // A name no port has skips every module, the stopping one included.
    EXPECT_EQ(nullptr, search(bottom, "Nope", Group::kSearchUp));
    // With the stop lifted, a matching name finds the same port as the null name, which accepts
    // any port.
    mid->stops = 0;
    EXPECT_EQ(audioOut(mid), search(bottom, "Audio Out", Group::kSearchUp));
}

// The lookup of a module outside the group answers -1, and the results fit that start: the first
// place below it is 0, so the search down takes the output of Top, while the search up has no
// place to go to.
TEST_F(GroupSearchTest, UnknownSourceSearchesFromTheTopDownwardsOnly)
{
    ProbeModule* stranger = ProbeModule::make(mm(), dispMeta(), "Stranger");
    logs.take();
    EXPECT_EQ(audioOut(top), search(stranger, nullptr, Group::kSearchDown));
    EXPECT_EQ(nullptr, search(stranger, nullptr, Group::kSearchUp));
    EXPECT_NE(std::string::npos, logs.take().find("Group.getIndexForModule, can't find srcModule index!"));
}

// Of the two ids given, 193 reaches the modules and 191 does not. Comparing with a list of exactly
// one entry also shows that no module is told twice.
TEST_F(GroupSearchTest, OnlyTheAudioOutputReferenceIsRelayed)
{
    g->portRefParamChanged(191);
    g->portRefParamChanged(193);
    for (ProbeModule* m : {top, mid, bottom})
        EXPECT_EQ((std::vector<uint32_t>{193}), m->relayed);
}

// The steps share one group and build on each other: the arrange mode and the grey colour depend
// on the values set just before, so a new step has to fit into that order.
TEST_F(GroupTest, PropertiesReadAndSet)
{
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    EXPECT_EQ(0, intOf(g->getProperty(Group::kPropCurrPreset, nullptr)));
    EXPECT_EQ(1, intOf(g->getProperty(Group::kPropResetOnPresetChange, nullptr)));
    auto* list = dynamic_cast<ArrayList*>(g->getProperty(Group::kPropPresetList, nullptr));
    ASSERT_NE(nullptr, list);
    // The caller gets a list object other than the group's own. Adding to it or removing from it
    // therefore leaves the group's presets alone.
    EXPECT_NE(g->getPresetDetailList(), list);
    EXPECT_EQ(1u, list->size());

    logs.take();
    // A group without such a module answers null and logs it, so the caller has to expect null
    // here.
    EXPECT_EQ(nullptr, g->getProperty(Group::kPropGroupInEid, nullptr));
    EXPECT_NE(std::string::npos, logs.take().find("Group, getProperty: groupInModuleEid, no groupInModule!"));

    g->setIntProperty(Group::kPropBypass, 1);
    EXPECT_EQ(1, g->getBypass());
    // Switching the bypass on resets the module once.
    EXPECT_EQ(1u, a->resets);
    // While the group is bypassed, its colour property answers grey, with 0.5 for red, whatever
    // colour the group has been given.
    auto* grey = dynamic_cast<ostrel_base::Color*>(g->getProperty(Group::kPropColor, nullptr));
    ASSERT_NE(nullptr, grey);
    EXPECT_FLOAT_EQ(0.5f, grey->getRed());

    g->setIntProperty(Group::kPropArrangeMode, 3);
    EXPECT_EQ(3, g->getArrangeMode());
    // Tracks follow the arrange mode. Mode 1 enables them in the module, and mode 3 does not,
    // although it is not zero either.
    EXPECT_EQ(0u, a->trackEnabled);
    g->setIntProperty(Group::kPropArrangeMode, 1);
    EXPECT_EQ(1u, a->trackEnabled);
    // This property is an on and off switch over the arrange mode. Any number but 0 is meant as
    // on, so 5 is stored as mode 1 and not as 5.
    g->setIntProperty(Group::kGroupEnableTrack, 5);
    EXPECT_EQ(1, g->getArrangeMode());
    g->setIntProperty(Group::kGroupEnableTrack, 0);
    EXPECT_EQ(0, g->getArrangeMode());
    EXPECT_EQ(0u, a->trackEnabled);

    g->setIntProperty(Group::kPropGroupType, Group::kClockGroup);
    // The answer was 1 for the standard group above. Changing the group type to a clock group
    // turns it to 0 without the property itself being set.
    EXPECT_EQ(0, intOf(g->getProperty(Group::kPropResetOnPresetChange, nullptr)));
    g->setFloatProperty(Group::kPropGroove, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, g->getGroove());
    g->setIntProperty(Group::kPropAuWindowWidth, 640);
    EXPECT_EQ(640, intOf(g->getProperty(Group::kPropAuWindowWidth, nullptr)));
    // A row that takes a number ignores anything else.
    g->setProperty(Group::kPropSyncMode, ostrel_base::String::create(mm(), "x"), nullptr);
    // Still the value of a new group: the text was neither converted nor taken for 0.
    EXPECT_EQ(2, g->getSyncMode());
    // Rows the group does not list are the model object's.
    g->setProperty(ostrel_model::CadmoModelObject::kPropName, ostrel_base::String::create(mm(), "Renamed"), nullptr);
    EXPECT_STREQ("Renamed", g->getName()->getChars());
}

// One listener subscribes to eight properties of the group and keeps their ids in the order of
// arrival, so both the set of publications and their order are checked.
TEST_F(GroupTest, ListChangesAndSettingsArePublished)
{
    // Comes before the subscriptions below, which need something to keep them and pass changes on.
    disp.domain->createNotificationManager();
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    ProbeModule* b = addProbe(g, "B");
    PropertyListener* l = PropertyListener::make(mm());
    // The list includes the two properties expected to stay silent. Without a subscription to
    // them, their absence from the result would prove nothing. The modules were added earlier, so
    // their adding is not recorded either.
    for (uint32_t id : {Group::kPropModuleMoved, Group::kPropModuleRemoved, Group::kPropBypass,
                        ostrel_model::CadmoModelObject::kPropColor, Group::kPropArrangeMode, Group::kPropSyncMode,
                        Group::kPropAssignType, Group::kPropAuWindowWidth})
        disp.domain->subscribeToProperty(l->getEntityId(), g->getEntityId(), id);
    g->moveModule(a->getEntityId(), 0, 2);
    g->deleteModule(b->getEntityId(), 0);
    // One setting, two publications: the bypass itself, then the colour, because the colour that
    // readers get turns grey with it.
    g->setIntProperty(Group::kPropBypass, 1);
    // Reaches the listener as a change of the arrange mode, the value that this switch really
    // sets.
    g->setIntProperty(Group::kGroupEnableTrack, 1);
    // A real change, since a new group starts with 2.
    g->setIntProperty(Group::kPropSyncMode, 0);
    // Assignment settings and the window size are stored without a publication.
    g->setIntProperty(Group::kPropAssignType, 1);
    g->setIntProperty(Group::kPropAuWindowWidth, 10);
    const std::vector<uint32_t> expected = {Group::kPropModuleMoved, Group::kPropModuleRemoved, Group::kPropBypass,
                                            ostrel_model::CadmoModelObject::kPropColor, Group::kPropArrangeMode,
                                            Group::kPropSyncMode};
    EXPECT_EQ(expected, l->ids);
}

// Reporting a change without a session must do nothing and must not fail. The first call is made
// in that state, so the count of 1 stands for the second call alone.
TEST_F(GroupTest, SessionChangesAndEngine)
{
    Group* g = makeGroup();
    CountingSession session;
    g->setSessionChanged();
    g->setSession(&session);
    g->setSessionChanged();
    EXPECT_EQ(1, session.changes);
    EXPECT_EQ(&session, g->getSession());
    // The session is a local object and ends with this test body, before the fixture is torn down.
    // The group must not keep a pointer to it.
    g->setSession(nullptr);
}

// The copy must own everything it holds: modules, presets and timeline are new objects with the
// same content, and their links lead to the copy. A module still linked to the original would
// report to the wrong group.
TEST_F(GroupTest, CloneCopiesModulesPresetsAndTimeline)
{
    Group* g = makeGroup("Orig");
    addProbe(g, "A");
    addProbe(g, "B");
    // A length set by hand. Finding 8 in the copy shows that the preset was copied and not just
    // made afresh.
    g->getPresetDetail(0)->setLengthBeats(8);
    auto* copy = dynamic_cast<Group*>(g->clone());
    ASSERT_NE(nullptr, copy);
    // The copy does not come from makeGroup, so the test retains it and puts it in the fixture's
    // own list.
    copy->retain();
    held.push_back(copy);
    EXPECT_STREQ("Orig", copy->getName()->getChars());
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), names(copy));
    EXPECT_NE(g->getModuleAt(0), copy->getModuleAt(0));
    EXPECT_EQ(static_cast<ostrel_model::ModuleGroup*>(copy), copy->getModuleAt(0)->getGroup());
    ASSERT_EQ(1u, copy->getNumPresets());
    EXPECT_NE(g->getPresetDetail(0), copy->getPresetDetail(0));
    EXPECT_EQ(8, copy->getPresetDetail(0)->getLengthBeats());
    EXPECT_NE(g->getTimeline(), copy->getTimeline());
    EXPECT_EQ(static_cast<ostrel_model::TimelineOwner*>(copy), copy->getTimeline()->getOwner());
}

// Adds what the render set-up needs: an engine context and a list that collects the messages. Both
// are retained in SetUp and released in TearDown.
class GroupSetupTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        messages = ArrayList::create(mm(), 64);
        messages->retain();
    }
    void TearDown() override
    {
        // What SetUp made last goes first, and the base fixture goes after both.
        messages->release();
        ctx->release();
        GroupTest::TearDown();
    }
    // The group's own messages, in order: "M<type>" for model-edited, "S<type>" for standard
    // messages, "P<id>" for property changes.
    std::vector<std::string> groupMessages(Group* g)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < messages->size(); ++i) {
            Object* o = messages->get(i);
            // The first matching kind decides, so an object gives at most one entry. A property
            // change of another object matches here, adds nothing and is not tried as a later
            // kind.
            if (auto* p = dynamic_cast<ostrel_event::PropertyChangedMessage*>(o)) {
                if (p->getSource() == g->getEntityId())
                    out.push_back("P" + std::to_string(p->getPropertyId()));
            } else if (auto* m = dynamic_cast<ostrel_event::ModelEditedMessage*>(o)) {
                // Model-edited messages are not filtered by their source. The added-module
                // messages are left out by type, because they come from the set-up of the modules
                // and not from the group's own.
                if (m->getType() != ostrel_event::ModelEditedMessage::kModuleAdded)
                    out.push_back("M" + std::to_string(m->getType()));
            } else if (auto* s = dynamic_cast<ostrel_base::StandardMessage*>(o)) {
                // Modules write into the same list. Their standard messages are told apart by the
                // source.
                if (s->getSource() == g->getEntityId())
                    out.push_back("S" + std::to_string(s->getType()));
            }
        }
        return out;
    }

    // Declared before prefs on purpose: members are built in this order, and prefs takes the path
    // of this directory in its initializer. They are destroyed in reverse, so the directory also
    // outlives prefs.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    ostrel_model::RenderContext* ctx = nullptr;
    ArrayList* messages = nullptr;
    EntityId ui{9, 0, 9, 1};
};

// Compares the whole sequence, so an added, a missing or an exchanged message fails the test.
// Whoever adds a message to the set-up has to enter it below at its exact place.
TEST_F(GroupSetupTest, SetupForRenderingSendsItsMessagesInOrder)
{
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    g->setComment(ostrel_base::String::create(mm(), "notes"));
    logs.take();
    g->OLH_SetupForRendering(disp.domain, messages, ui, ctx, 7);
    EXPECT_NE(std::string::npos, logs.take().find("Group.OLH_SetupForRendering, engCtx:"));
    EXPECT_EQ(ctx, g->getEngineContext());
    // The group hands the context on to its module as well as keeping it.
    EXPECT_EQ(static_cast<ostrel_model::EngineContext*>(ctx), a->getEngineContextVirtual());
    // The colour message P4003 is missing here because this group is neither coloured nor
    // bypassed. In the next test the bypass brings it in, between M1102 and S1118.
    const std::vector<std::string> expected = {"M1102", "S1118", "P2001", "P4001", "P4002", "P2010", "P2004",
                                               "P2012", "P3302", "P2023", "P2032", "P2028", "P2029", "P2030",
                                               "P2019", "P2020", "M1050"};
    EXPECT_EQ(expected, groupMessages(g));
    // Every message goes to the interface target; the last carries the caller's data.
    for (uint32_t i = 0; i < messages->size(); ++i)
        EXPECT_EQ(ui, static_cast<ostrel_base::Event*>(messages->get(i))->getTarget()) << i;
    // Read from the end of the complete list, module messages included, so this also shows that
    // nothing follows the closing message.
    auto* done = dynamic_cast<ostrel_event::ModelEditedMessage*>(messages->get(messages->size() - 1));
    ASSERT_NE(nullptr, done);
    EXPECT_EQ(7, done->getValue());
}

TEST_F(GroupSetupTest, UiUpdateMessagesEndWithTheFirstRenderMessage)
{
    Group* g = makeGroup();
    addProbe(g, "A");
    // Set before the messages are built: the group has no colour of its own, so the colour message
    // checked below depends on the bypass.
    g->setIntProperty(Group::kPropBypass, 1);
    g->OLH_buildAllUiUpdateMessages(disp.domain, messages, ui);
    const std::vector<std::string> got = groupMessages(g);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("M1102", got.front());
    EXPECT_EQ("S1118", got.back());
    // Bypassed: the colour goes out (grey) though the group has none.
    EXPECT_NE(std::find(got.begin(), got.end(), "P4003"), got.end());
}

// Runs the same work through offline commands. Their arguments are plain lists read by position,
// so order and wrapper type have to match what the handler expects. A return of 1 means handled, 0
// means refused.
TEST_F(GroupSetupTest, OfflineCommandsRunTheSetUpWork)
{
    using ostrel_event::OfflineCommand;
    Group* g = makeGroup();
    ProbeModule* a = addProbe(g, "A");
    ArrayList* args = ArrayList::create(mm(), 4);
    args->add(ostrel_base::PointerWrapper::create(mm(), ctx));
    args->add(Integer::create(mm(), 0));
    // This 5 takes the part of the caller's data and has to come back as the value of the closing
    // message.
    args->add(ostrel_base::Long::create(mm(), 5));
    args->add(ostrel_base::EntityRef::create(mm(), ui));
    auto* setup = OfflineCommand::create(mm(), g->getEntityId(), g->getEntityId(), EntityId{1, 0, 1, 1},
                                         OfflineCommand::kOlSetupGroupForRender, messages, args);
    EXPECT_EQ(1, g->handleOfflineEvent(setup));
    std::vector<std::string> got = groupMessages(g);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("M1102", got.front());
    EXPECT_EQ("M1050", got.back());
    EXPECT_EQ(5, static_cast<ostrel_event::ModelEditedMessage*>(messages->get(messages->size() - 1))->getValue());
    EXPECT_EQ(ctx, g->getEngineContext());

    // The module half of adding: the module's set-up messages, addressed to the target given.
    messages->removeAll();
    ArrayList* add = ArrayList::create(mm(), 5);
    add->add(ostrel_base::PointerWrapper::create(mm(), a));
    add->add(Integer::create(mm(), 1));
    add->add(Integer::create(mm(), 0));
    add->add(ostrel_base::Long::create(mm(), 0));
    add->add(ostrel_base::EntityRef::create(mm(), ui));
    auto* added = OfflineCommand::create(mm(), g->getEntityId(), g->getEntityId(), EntityId{1, 0, 1, 1},
                                         OfflineCommand::kOlGroupAddNewModule, messages, add);
    EXPECT_EQ(1, g->handleOfflineEvent(added));
    ASSERT_GT(messages->size(), 0u);
    // Read straight from the list, because groupMessages drops this type.
    auto* first = dynamic_cast<ostrel_event::ModelEditedMessage*>(messages->get(0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(ostrel_event::ModelEditedMessage::kModuleAdded, first->getType());
    EXPECT_EQ(ui, first->getTarget());

    // A module the group does not hold is refused.
    ProbeModule* stranger = ProbeModule::make(mm(), dispMeta(), "Stranger");
    // The command holds the same argument list, so exchanging the pointer inside the wrapper is
    // enough to send it again with another module.
    static_cast<ostrel_base::PointerWrapper*>(add->get(0))->setPointer(stranger);
    EXPECT_EQ(0, g->handleOfflineEvent(added));

    messages->removeAll();
    auto* ui12 = OfflineCommand::create(mm(), g->getEntityId(), g->getEntityId(), EntityId{1, 0, 1, 1},
                                        OfflineCommand::kOlBuildAllUiUpdateMessages, messages,
                                        ostrel_base::EntityRef::create(mm(), ui));
    EXPECT_EQ(1, g->handleOfflineEvent(ui12));
    got = groupMessages(g);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("S1118", got.back());
    // A command code that the group does not know is answered with 0, even without messages or
    // arguments.
    EXPECT_EQ(0, g->handleOfflineEvent(OfflineCommand::create(mm(), g->getEntityId(), g->getEntityId(),
                                                               EntityId{1, 0, 1, 1}, 1599, nullptr, nullptr)));
}

// Modules are matched by type and not by name: the level of S arrives in D. The presets of the
// target are replaced by copies, so its one preset becomes two.
TEST_F(GroupTest, CopyFromTakesSettingsIntoModulesOfTheSameType)
{
    Group* src = makeGroup("Src");
    ProbeModule* s = addProbe(src, "S");
    s->setFloatParam(tp::kLevel, 0.5f);
    // Gives the source a second preset, which the target lacks. It gets id 2, yet its number in
    // the target is 1, its place in the list.
    src->getPresetDetailList()->add(PresetDetail::create(mm(), ostrel_base::String::create(mm(), "Two"), 2));
    src->setIntProperty(Group::kPropSyncMode, 3);
    Group* dst = makeGroup("Dst");
    ProbeModule* d = addProbe(dst, "D");
    dst->copyFrom(src);
    EXPECT_FLOAT_EQ(0.5f, d->getFloatParam(tp::kLevel));
    ASSERT_EQ(2u, dst->getNumPresets());
    EXPECT_NE(src->getPresetDetail(1), dst->getPresetDetail(1));
    EXPECT_EQ(1, dst->getPresetDetail(1)->getPresetNum());
    EXPECT_EQ(3, dst->getSyncMode());
    // The name is no part of the settings: the target keeps its own.
    EXPECT_STREQ("Dst", dst->getName()->getChars());
}

} // namespace
} // namespace ostrel_model_test
