// The rack on the controllers' fixture (an interface and an engine domain, the session played by
// the fixture's recording entity): the undo history, the stack colours, the offsets of new
// stacks, the move rule, deletes, meters and the module-type outline.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/framework/ModuleIoConfig.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProtoTreeModel.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"
#include "views/ZCGlobals.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVTabsButton.h"
#include "views/support/ViewTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCRackCtlr;

// A rack whose undo and redo commands are recorded (type and undo number) as well as posted.
class UndoRecordingRack : public ZCRackCtlr {
public:
    using ZCRackCtlr::ZCRackCtlr;
    // Kept in posting order, so back() is the latest command. Nothing empties it: a test that
    // counts entries counts from the making of its rack.
    std::vector<std::pair<uint32_t, int64_t>> posted;

protected:
    // The override only stores the type and number and does not call the base method. Undo and
    // redo are therefore checked through posted, while requests such as the 1116 move are looked
    // up in the fixture's events.
    void postToInterface(ostrel_base::Command* command) override
    {
        posted.emplace_back(command->getType(), command->getUndoRefNum());
    }
};

// Gives each test a fresh rack wired to the fixture's main controller, with helpers that feed it
// session messages and read its state back. The names main, module, events, logs, cycle() and
// clear() come from ControllerFixture.
class RackCtlrTest : public ControllerFixture {
protected:
    // The order matters: the base fixture provides main, the preference must be set before the
    // rack is built, and the session's entity is given last, to a rack that is already set up.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // These tests look at the older module-type library too, which is off unless asked for.
        ostrel_oc_ctl::ZCMainCtlr::setIntegerPref(1, QStringLiteral("ShowModuleProtoLibrary"));
        // The constructor already decides on the detail tabs from the preference. A rack built
        // before the line above would lack the third tab and the outline model.
        rack = std::make_unique<UndoRecordingRack>(main.get());
        rack->setParent(main.get());
        main->setupController(rack.get(), 3);
        // The fixture's module entity plays the session: the rack's requests are addressed to it,
        // and the messages made in these tests name it as their source.
        rack->setSessionEid(module);
    }
    void TearDown() override
    {
        // The rack was built on a raw pointer to main, so it has to go while the base fixture
        // still stands; clear() and the base TearDown follow.
        rack.reset();
        clear();
        ControllerFixture::TearDown();
    }
    ostrel_base::MemoryManager* mm() const { return main->memoryManagerPtr(); }
    ostrel_base::String* text(const char* s) const { return ostrel_base::String::create(mm(), s); }
    // Stacks 1.. in the engine's scope 4, announced as the session announces them.
    void addStack(uint16_t id, int32_t type, int32_t index, const char* name)
    {
        // The entries are read by position: index, type, output module, input module. Index comes
        // before type here, the reverse of this helper's parameters.
        auto* list = ostrel_base::ArrayList::create(mm(), 4);
        list->add(ostrel_base::Integer::create(mm(), index));
        list->add(ostrel_base::Integer::create(mm(), type));
        // The output module, then the input, as the group lists them.
        list->add(ostrel_base::EntityRef::create(mm(), EntityId{2, 4, 5, uint16_t(100 + id)}));
        // Adding 100 and 200 keeps module ids apart from each other for stack numbers below 100:
        // stack 2 gets output 102 and input 202.
        list->add(ostrel_base::EntityRef::create(mm(), EntityId{2, 4, 5, uint16_t(200 + id)}));
        rack->handleEvent(ostrel_event::ModelEditedMessage::create(mm(), ZCRackCtlr::kAddGroup, 0, module,
                                                                   rack->selfEid(), EntityId{2, 4, 3, id},
                                                                   text(name), list));
    }
    // Reads the titles from the tab strip, while groupNames() reads the stack controllers.
    // Comparing the two shows that both lists stay in the same order.
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int32_t i = 0; i < rack->stackTabs()->numTabs(); ++i) titles.append(rack->stackTabs()->getTabItem(i)->title());
        return titles;
    }
    QStringList groupNames() const
    {
        QStringList names;
        for (int32_t i = 0; i < rack->numGroups(); ++i) names.append(rack->groupCtlrAtIndex(i)->groupName());
        return names;
    }
    // The refNum given here is the number that the posted undo and redo commands must carry.
    void registerDescribed(const char* description, int64_t refNum)
    {
        rack->registerUndoableCommandWithDesc(text(description), refNum, rack.get());
    }
    // Owned by the test and replaced in the middle of the move test, so don't keep a ZCGroupCtlr
    // pointer across such a replacement.
    std::unique_ptr<UndoRecordingRack> rack;
};

// ---------------- undo ----------------

TEST_F(RackCtlrTest, AFlushLeavesOpenProjectAsAFloorThatIsNeverOffered)
{
    EXPECT_EQ(rack->numberOfUndoItems(), 1);
    EXPECT_EQ(rack->currUndoIndex(), 0);
    EXPECT_EQ(rack->undoItemAtIndex(0)->description(), "Open Project");
    // The index is 0, on the floor item, and that does not count as undoable although an item is
    // there.
    EXPECT_FALSE(rack->canUndo());
    EXPECT_FALSE(rack->canRedo());
    EXPECT_EQ(rack->currRedoItemDescription(), "Nothing to Redo");
    EXPECT_EQ(rack->undoItemAtIndex(1), nullptr);
    // Only a direct undo takes the floor back: it has no undo command, so nothing is posted.
    rack->undo();
    // -1 means that no item is left to undo. The item itself stays in the list; only the index
    // moves below it.
    EXPECT_EQ(rack->currUndoIndex(), -1);
    EXPECT_TRUE(rack->posted.empty());
    EXPECT_EQ(rack->currUndoItemDescription(), "Nothing to Undo");
}

// The floor and 1000 commands would make 1001 items, and the list holds 999, so two fall off the
// front. Command n then sits at index n - 2: Command 2 at 0 and Command 1000 at 998.
TEST_F(RackCtlrTest, AThousandRegistrationsKeepTheNewest999)
{
    for (int i = 1; i <= 1000; ++i) registerDescribed(("Command " + std::to_string(i)).c_str(), i);
    EXPECT_EQ(rack->numberOfUndoItems(), 999);
    EXPECT_EQ(rack->currUndoIndex(), 998);
    EXPECT_EQ(rack->undoItemAtIndex(0)->description(), "Command 2") << "the floor and the first command went";
    EXPECT_EQ(rack->undoItemAtIndex(998)->description(), "Command 1000");
    EXPECT_TRUE(rack->canUndo());
}

TEST_F(RackCtlrTest, UndoPostsTheUndoCommandRedoACopyAndARegistrationEndsTheRedoBranch)
{
    // With the floor at index 0, Step 1 to Step 5 take indexes 1 to 5 and the numbers 41 to 45.
    for (int i = 1; i <= 5; ++i) registerDescribed(("Step " + std::to_string(i)).c_str(), 40 + i);
    EXPECT_EQ(rack->currUndoItemDescription(), "Undo: Step 5");
    // Each undo posts the item at the index and then steps down, so three of them post 45, 44 and
    // 43 and leave the index at 2.
    for (int i = 0; i < 3; ++i) rack->undo();
    ASSERT_EQ(rack->posted.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rack->posted[i].first, ostrel_base::StandardCommand::kProxyUndoCommand);
        EXPECT_EQ(rack->posted[i].second, 45 - int64_t(i)) << "newest first";
    }
    EXPECT_TRUE(rack->canRedo());
    // The item offered for redo is the one just above the index: 2 + 1 is Step 3.
    EXPECT_EQ(rack->currRedoItemDescription(), "Redo: Step 3");
    rack->redo();
    ASSERT_EQ(rack->posted.size(), 4u);
    // A redo carries the same number as the undo it reverses; only the command type differs.
    EXPECT_EQ(rack->posted.back(), std::make_pair(ostrel_base::StandardCommand::kProxyRedoCommand, int64_t(43)));
    // Puts the index back to 2, so that Steps 3 to 5 are all waiting for redo when the next
    // registration drops them. Floor, Step 1 and Step 2 stay and New takes index 3, which makes
    // four items.
    rack->undo();
    registerDescribed("New", 99);
    ASSERT_EQ(rack->numberOfUndoItems(), 4);
    EXPECT_EQ(rack->undoItemAtIndex(1)->description(), "Step 1");
    EXPECT_EQ(rack->undoItemAtIndex(2)->description(), "Step 2");
    EXPECT_EQ(rack->undoItemAtIndex(3)->description(), "New");
    EXPECT_FALSE(rack->canRedo());
}

TEST_F(RackCtlrTest, JumpsOnlyGoTheWayTheyName)
{
    // Together with the floor this makes six items, indexes 0 to 5, with the index at 5.
    for (int i = 1; i <= 5; ++i) registerDescribed("Step", i);
    rack->undoToIndex(2);
    EXPECT_EQ(rack->currUndoIndex(), 2);
    struct Case {
        bool redo;
        int32_t target;
        int32_t index;
    };
    const Case cases[] = {
        {false, 4, 2},  // undo to above the index: nothing
        {true, 1, 2},   // redo to below the index: nothing
        {false, -1, 2}, // a negative undo target: nothing
        {true, 7, 2},   // past the count: nothing
        {true, 4, 4},
        {false, 0, 0},
        {true, 5, 5},   // the count: as far as there are items
    };
    // The rows share one rack and run in order, so each expected index is also the starting point
    // of the next row: the four refused jumps start and end at 2, then the index goes to 4, 0 and
    // 5. Inserting or reordering rows changes what the later ones test.
    for (const Case& c : cases) {
        c.redo ? rack->redoToIndex(c.target) : rack->undoToIndex(c.target);
        EXPECT_EQ(rack->currUndoIndex(), c.index) << (c.redo ? "redo to " : "undo to ") << c.target;
    }
}

TEST_F(RackCtlrTest, TheModelsUpdateReplacesTheNewestItemOfThatNumber)
{
    // Two items share the number 7, at indexes 1 and 2, to show that the search takes the newer
    // one and leaves the older alone.
    registerDescribed("First", 7);
    registerDescribed("Second", 7);
    auto* ran = ostrel_base::StandardCommand::create(mm(), {}, {}, 1041, nullptr, text("What ran"));
    // The update carries two things: the undo number to look for, and the command that really ran,
    // whose text becomes the item's description.
    auto* update = ostrel_base::StandardCommand::create(mm(), module, rack->selfEid(), ZCRackCtlr::kUpdateUndoItem,
                                                        ostrel_base::Integer::create(mm(), 7), ran);
    rack->handleEvent(update);
    EXPECT_EQ(rack->undoItemAtIndex(1)->description(), "First");
    EXPECT_EQ(rack->undoItemAtIndex(2)->description(), "What ran");
    // Empties the log, so that the next take() holds only what the call below writes.
    logs.take();
    // No item has the number 8. The call logs this and returns instead of changing another item.
    rack->updateUndoItemForRefNum(8, ran);
    EXPECT_NE(logs.take().find("ZCRackCtlr updateUndoItemForRefNum: 8 No Undo Item Found!!"), std::string::npos);
}

// ---------------- stacks ----------------

TEST_F(RackCtlrTest, SevenStacksTakeTheColourSeries)
{
    struct Expected {
        float hue;
        float brightness;
    };
    // Hue steps back 67/360 from 1.0 (wrapping), brightness runs 0.8, 0.8, 0.72, 0.65, 0.8 ...
    const Expected series[] = {{0.0f, 0.8f},           {293.0f / 360, 0.8f}, {226.0f / 360, 0.72f},
                               {159.0f / 360, 0.65f},  {92.0f / 360, 0.8f},  {25.0f / 360, 0.72f},
                               {318.0f / 360, 0.65f}};
    // The first stack has type 1, as the clock stack has elsewhere, and the rest type 2. Hue
    // example: stack 5 is at 25/360, and 67 less is -42, which wraps to 318/360 for stack 6. After
    // the first stack brightness repeats in threes: 0.8 at 1 and 4, 0.72 at 2 and 5, 0.65 at 3 and
    // 6.
    for (int i = 0; i < 7; ++i) addStack(uint16_t(i + 1), i == 0 ? 1 : 2, -1, "S");
    ASSERT_EQ(rack->numGroups(), 7);
    for (int i = 0; i < 7; ++i) {
        const QColor c = rack->groupCtlrAtIndex(i)->groupColor();
        // A hue of 1.0 is the same red as 0.0, and fmod folds the full turn so that either form
        // matches the first row. The tolerance of 2e-3 is about 0.7 of a degree, so a hue that is
        // one whole degree off still fails.
        EXPECT_NEAR(std::fmod(c.hsvHueF(), 1.0), series[i].hue, 2e-3) << "stack " << i;
        EXPECT_NEAR(c.hsvSaturationF(), 0.7, 2e-3) << "stack " << i;
        EXPECT_NEAR(c.valueF(), series[i].brightness, 2e-3) << "stack " << i;
        // Compared through rgb() because QColor's own equality also looks at the colour model: the
        // same shade held as HSV and as RGB would count as different.
        EXPECT_EQ(rack->stackTabs()->getTabItem(i)->color().rgb(), c.rgb()) << "the tab takes the stack's colour";
    }
}

TEST_F(RackCtlrTest, NewStacksGoBeforeTheFirstOfAHigherType)
{
    EXPECT_EQ(rack->offsetForNewGroup(2), 0) << "empty rack";
    addStack(1, 1, -1, "Clock");
    addStack(2, 2, -1, "Stack 1");
    addStack(3, 2, -1, "Stack 2");
    addStack(4, 3, -1, "Aux 1");
    struct Case {
        int32_t type;
        int32_t offset;
        int32_t count;
    };
    // The types in the rack are 1, 2, 2, 3. A new type 2 goes before the first 3, at offset 3;
    // types 3 and 4 find nothing higher and go to the end, at 4. Type 4 has a valid offset
    // although its count is 0.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 3, 2}, Case{3, 4, 1}, Case{4, 4, 0}}) {
        EXPECT_EQ(rack->offsetForNewGroup(c.type), c.offset) << "type " << c.type;
        EXPECT_EQ(rack->numGroupsOfType(c.type), c.count) << "type " << c.type;
    }
}

TEST_F(RackCtlrTest, AddingInsertsAtTheIndexAppendsPastTheEndAndShowsTheNewStack)
{
    addStack(1, 1, -1, "Clock");
    addStack(2, 2, 1, "B");
    // Index 1 is taken by B, so A goes in front of it and B moves to 2.
    addStack(3, 2, 1, "A");
    addStack(4, 2, 40, "Far") ; // beyond the list: appended
    EXPECT_EQ(groupNames(), QStringList({"Clock", "A", "B", "Far"}));
    EXPECT_EQ(tabTitles(), groupNames());
    // The stack added last is on show, wherever it went in: here Far, at offset 3.
    EXPECT_EQ(rack->currGroupOffset(), 3);
    EXPECT_EQ(rack->stackTabs()->selectedItemTag(), 4);
    EXPECT_EQ(rack->stackTabsStatus(), 0);
    // The stack's own messages rename and recolour its tab.
    rack->setNameForGroup("Drums", 2);
    rack->setColorForGroup(QColor(10, 200, 30), 2);
    // B was announced as stack 2 and, since A was put in before it, also sits at tab index 2.
    EXPECT_EQ(tabTitles()[2], "Drums");
    EXPECT_EQ(rack->stackTabs()->getTabItem(2)->color(), QColor(10, 200, 30));
    // The session's 3102 shows that stack.
    rack->showGroupStack(1, true);
    // The argument is an offset, not a stack number: offset 1 is A, which was announced as stack
    // 3.
    EXPECT_EQ(rack->currGroupOffset(), 1);
    rack->showGroupStack(9, true);
    EXPECT_EQ(rack->currGroupOffset(), 1) << "out of range: ignored";
    rack->nextGroup();
    EXPECT_EQ(rack->currGroupOffset(), 2);
    // Two steps back lead from offset 2 to 0. The third stays at 0, so stepping back does not wrap
    // round to the last stack.
    rack->prevGroup();
    rack->prevGroup();
    rack->prevGroup();
    EXPECT_EQ(rack->currGroupOffset(), 0);
}

// The target is an insertion point counted before the stack is taken out, so a move to the right
// lands at to - 1: from 2 to 4, B goes in front of D and ends at offset 3. A move to the left
// lands at the target itself. Position 5, the number of stacks, means the end.
TEST_F(RackCtlrTest, MovesFollowTheRuleAndRefuseTheClockAndMissingStacks)
{
    struct Case {
        int32_t from;
        int32_t to;
        const char* order;
        // The moved stack comes on show, even when the order does not change. In the last row D,
        // at offset 4, was on show after being added, and moving 3 to 3 switches to C.
        int32_t shown;
    };
    const Case cases[] = {
        {2, 4, "Clock,A,C,B,D", 3},
        {2, 5, "Clock,A,C,D,B", 4},
        {4, 1, "Clock,D,A,B,C", 1},
        {3, 3, "Clock,A,B,C,D", 3},
    };
    for (const Case& c : cases) {
        // Every row needs the same starting order and the same stack on show, and a move changes
        // both, so the rack is made again. The new rack is built before the assignment destroys
        // the old one, so for a moment both exist on main.
        rack = std::make_unique<UndoRecordingRack>(main.get());
        rack->setParent(main.get());
        main->setupController(rack.get(), 3);
        rack->setSessionEid(module);
        addStack(1, 1, -1, "Clock");
        int id = 2;
        for (const char* name : {"A", "B", "C", "D"}) addStack(uint16_t(id++), 2, -1, name);
        rack->moveGroupAt(c.from, c.to);
        EXPECT_EQ(groupNames().join(','), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(tabTitles(), groupNames());
        EXPECT_EQ(rack->currGroupOffset(), c.shown) << c.from << " to " << c.to;
    }
    // Asked of the session: 1116 with both offsets; refused moves send nothing. The racks made
    // above subscribed and, gone, unsubscribed: that traffic is handled first.
    cycle();
    clear();
    // Returns true when the request is accepted for sending. It is the session's answer, played by
    // moveGroupAt in this test, that carries out a move.
    EXPECT_TRUE(rack->moveGroupFromOffset(2, 4));
    // In turn: moving the clock stack, moving something in front of it, a source past the last
    // offset 4, a target past the end position 5, and a negative source. The first pair is typed
    // so that the others can be plain braces.
    for (auto [from, to] : {std::pair{0, 2}, {2, 0}, {5, 2}, {1, 6}, {-1, 2}}) {
        logs.take();
        EXPECT_FALSE(rack->moveGroupFromOffset(from, to)) << from << " to " << to;
        const std::string line = logs.take();
        // Either message will do, because the test fixes that a reason is logged, not which check
        // comes first.
        EXPECT_TRUE(line.find("can't move clock group") != std::string::npos ||
                    line.find("illegal move group") != std::string::npos)
            << line;
    }
    // Delivers the queued requests to the recording entity; before this the accepted 1116 is not
    // yet in events.
    cycle();
    std::vector<ostrel_event::ModelEditCommand*> moves;
    // The type is checked as well as the class, since ModelEditCommand also carries other
    // requests, such as 1201.
    for (ostrel_base::Event* e : events)
        if (auto* command = dynamic_cast<ostrel_event::ModelEditCommand*>(e); command && e->getType() == 1116)
            moves.push_back(command);
    ASSERT_EQ(moves.size(), 1u) << "only the accepted move reaches the session";
    EXPECT_EQ(moves[0]->getSource(), rack->selfEid());
    EXPECT_EQ(moves[0]->getTarget(), module);
    // A 1116 answer outside the list is logged and moves nothing.
    const QStringList before = groupNames();
    // The rack has five stacks, so offset 7 names none of them.
    rack->moveGroupAt(7, 2);
    EXPECT_EQ(groupNames(), before);
}

TEST_F(RackCtlrTest, DeletingKeepsTheStackOnShowUnlessItWasTheOneDeleted)
{
    addStack(1, 1, -1, "Clock");
    addStack(2, 2, -1, "A");
    addStack(3, 2, -1, "B");
    addStack(4, 2, -1, "C");
    // C, the last one added, is on show. The deletes below depend on this starting point.
    ASSERT_EQ(rack->currGroupOffset(), 3);
    // The stack is found by the last part of the entity, its number, not by offset: 2 is A, at
    // offset 1. C then slides from offset 3 to 2, so keeping it on show means that the current
    // offset has to follow it.
    rack->deleteGroupCtlr(EntityId{2, 4, 3, 2});
    EXPECT_EQ(groupNames(), QStringList({"Clock", "B", "C"}));
    EXPECT_EQ(rack->currGroupCtlr()->groupName(), "C") << "another stack went: C stays on show";
    // Number 4 is C, now at offset 2 and on show, so the view falls back to offset 1, which is B.
    rack->deleteGroupCtlr(EntityId{2, 4, 3, 4});
    EXPECT_EQ(rack->currGroupCtlr()->groupName(), "B") << "the shown stack went: the one before shows";
    rack->deleteGroupCtlr(EntityId{2, 4, 3, 3});
    EXPECT_EQ(rack->currGroupOffset(), 0) << "the stack at offset 1 went: the clock stack shows";
    EXPECT_EQ(tabTitles(), QStringList({"Clock"}));
    logs.take();
    rack->deleteGroupCtlr(EntityId{2, 4, 3, 9});
    EXPECT_NE(logs.take().find("ZCRackCtlr, attempt to fetch invalid group, groupId: 9"), std::string::npos);
    // Only indexForGroup tells a missing stack from the first one. offsetForGroup also answers 0
    // for the clock stack, so its result alone does not prove that the stack exists.
    EXPECT_EQ(rack->indexForGroup(9), -1);
    EXPECT_EQ(rack->offsetForGroup(9), 0);
    EXPECT_EQ(rack->groupCtlrForGroup(9), nullptr);
}

// The data is two 32-bit words in the machine's own byte order, the stack number and then the
// index. The stack is numbered 6 at index 1 so that swapped words would show.
TEST_F(RackCtlrTest, ATabDragCarriesTheStackNumberAndIndex)
{
    addStack(1, 1, -1, "Clock");
    addStack(6, 2, -1, "A");
    const QByteArray bytes = rack->getPasteboardDataForItemForTabsButton(1, ZCRackCtlr::kTagStackTabs);
    // Fatal on purpose: the memcpy below reads 8 bytes and must not run on a shorter array.
    ASSERT_EQ(bytes.size(), 8);
    uint32_t words[2];
    std::memcpy(words, bytes.constData(), 8);
    EXPECT_EQ(words[0], 6u);
    EXPECT_EQ(words[1], 1u);
    // There is no tab at index 5, so the data is empty rather than a record with made-up values.
    EXPECT_TRUE(rack->getPasteboardDataForItemForTabsButton(5, ZCRackCtlr::kTagStackTabs).isEmpty());
}

// ---------------- meters ----------------

TEST_F(RackCtlrTest, MetersReachOnlyTheStackOnShowAndPartialRecordsAreDropped)
{
    addStack(1, 1, -1, "Clock");
    addStack(2, 2, -1, "A");
    addStack(3, 2, -1, "B");
    // Offset 1 is stack number 2. The meter records below go by number, so the records for 2
    // belong to the stack on show.
    rack->showGroupStack(1, true);
    auto* audio = ostrel_base::ParamValueArray::create(mm(), 16);
    // An audio record is three values: stack number, channel, level. The float sits in the same
    // array as the integers, so the order of these adds is the record's format.
    auto triple = [&](int32_t stack, int32_t channel, float level) {
        audio->addInt(stack);
        audio->addInt(channel);
        audio->addFloat(level);
    };
    triple(2, 0, 0.5f);
    triple(3, 1, 0.9f);
    triple(2, 1, 0.25f);
    // Two values of a record that needs three. Reading has to stop here: taking them as a reading
    // would go past the end of the array, and the count below would be 3.
    audio->addInt(2); // partial
    audio->addInt(1);
    rack->handleAudioMetering(audio, 0);
    ZCGroupCtlr* shown = rack->groupCtlrAtIndex(1);
    ASSERT_EQ(shown->meterReadings().size(), 2u) << "stack 3's triple and the partial record are not shown";
    EXPECT_EQ(shown->meterReadings()[1].channel, 1);
    EXPECT_FLOAT_EQ(shown->meterReadings()[1].value1, 0.25f);
    EXPECT_TRUE(rack->groupCtlrAtIndex(2)->meterReadings().empty());

    // Removes the two audio readings, so that the count after the MIDI call covers MIDI alone.
    shown->clearMeterReadings();
    auto* midi = ostrel_base::ParamValueArray::create(mm(), 32);
    // A MIDI record is five values, starting with the stack number, the type and the first value.
    // The type comes back as kind and the third entry as value1, so {2, 4001, 60, 100, 1} gives
    // kind 4001 and value1 60.
    auto add = [&](std::initializer_list<int32_t> record) {
        for (int32_t v : record) midi->addInt(v);
    };
    add({2, 4001, 60, 100, 1});
    add({2, 4007, 7, 64, 2});
    add({9, 4001, 60, 100, 1}); // no such stack: skipped
    add({3, 4009, 0, 0, 3});
    add({3, 4099, 0, 0, 3});    // an unknown type: skipped
    // Named for the stack on show, so accepting this short record would give a third reading and
    // fail the count.
    add({2, 4001});             // partial
    rack->handleMidiMetering(midi, 1);
    ASSERT_EQ(shown->meterReadings().size(), 2u);
    EXPECT_EQ(shown->meterReadings()[0].kind, 4001);
    EXPECT_FLOAT_EQ(shown->meterReadings()[0].value1, 60.0f);
    EXPECT_EQ(shown->meterReadings()[1].kind, 4007);
    EXPECT_FLOAT_EQ(shown->meterReadings()[1].value1, 7.0f);
    // Stack 3 is not on show and has no input or output panel to show its activity.
    EXPECT_TRUE(rack->groupCtlrAtIndex(2)->meterReadings().empty());
}

// A stack not on show keeps only the last level of each channel and its last note; shown, its
// column gets them at once (before any new tick), once.
TEST_F(RackCtlrTest, AStackHiddenDuringALevelChangeShowsTheCurrentLevelWhenShown)
{
    addStack(1, 1, -1, "Clock");
    addStack(2, 2, -1, "A");
    addStack(3, 2, -1, "B");
    rack->showGroupStack(1, true);
    ZCGroupCtlr* hidden = rack->groupCtlrAtIndex(2);
    // Sends one metering call for stack 3, which sits at offset 2 and is hidden. The levels are
    // kept per mode and per channel, as the calls below show.
    auto tick = [&](int32_t mode, std::initializer_list<std::pair<int32_t, float>> levels) {
        auto* audio = ostrel_base::ParamValueArray::create(mm(), 16);
        for (const auto& [channel, level] : levels) {
            audio->addInt(3);
            audio->addInt(channel);
            audio->addFloat(level);
        }
        rack->handleAudioMetering(audio, mode);
    };
    // Channel 1 goes from -18 to -6 in mode 0, and only -6 is kept. The mode 1 level for channel 0
    // is stored beside the -20 of mode 0 and does not replace it.
    tick(0, {{0, -20.0f}, {1, -18.0f}});
    tick(0, {{1, -6.0f}});
    tick(1, {{0, -3.0f}});
    auto* midi = ostrel_base::ParamValueArray::create(mm(), 16);
    // Three records of five values. The 4001 record has second value 90, the 4002 record for the
    // same 62 brings it down to 0, and the 4007 record leaves nothing to show later.
    for (int32_t v : {3, 4001, 62, 90, 0, 3, 4002, 62, 0, 0, 3, 4007, 7, 64, 0})
        midi->addInt(v);
    rack->handleMidiMetering(midi, 0);
    EXPECT_TRUE(hidden->meterReadings().empty()) << "nothing reaches a stack not on show";

    // Bringing the stack on show hands over the kept readings inside this call; no metering call
    // follows it.
    rack->showGroupStack(2, true);
    struct Expected {
        int32_t mode, kind, channel;
        float value1, value2;
    };
    // The order is part of the check: for mode 0 the channels and then the note, after that mode
    // 1. The note keeps its kind 4001 but has value2 0, because the 4002 record came later.
    const Expected expected[] = {{0, 0, 0, -20.0f, 0}, {0, 0, 1, -6.0f, 0}, {0, 4001, 0, 62.0f, 0.0f},
                                 {1, 0, 0, -3.0f, 0}};
    const std::vector<ZCGroupCtlr::MeterReading>& got = hidden->meterReadings();
    // Fatal on a mismatch, because the loop runs over got and indexes expected with the same
    // counter.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].mode, expected[i].mode);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].channel, expected[i].channel);
        EXPECT_FLOAT_EQ(got[i].value1, expected[i].value1);
        EXPECT_FLOAT_EQ(got[i].value2, expected[i].value2);
    }
    hidden->clearMeterReadings();
    // Hiding and showing the stack again, with no metering in between, must not hand over the same
    // readings a second time.
    rack->showGroupStack(1, true);
    rack->showGroupStack(2, true);
    EXPECT_TRUE(hidden->meterReadings().empty()) << "kept levels are handed on once";
}

// ---------------- plug-in I/O configurations ----------------

// The dispatcher asks which of several layouts a plug-in module is made with (flags 4): the dialog
// lists them, OK sends the command back to its sender with the chosen layout (flags 8), Cancel
// sends nothing and the module is not made.
TEST_F(RackCtlrTest, TheIoDialogSendsTheChosenLayoutBackAndCancelSendsNothing)
{
    // Hands the request straight to the rack, so it does not pass through the queue and a 1201
    // found in events is the rack's answer. The dialog is over when handleEvent returns; cycle()
    // then delivers the answer, if one was sent.
    auto ask = [&] {
        auto* list = ostrel_base::ArrayList::create(mm(), 2);
        // The position in this list is the tag in the dialog's menu: 0 is the stereo layout and 1
        // the one with two inputs and outputs.
        list->add(ostrel_model::ModuleIoConfig::createWithChannels(mm(), "1 Stereo Input, 1 Stereo Output", 2, 2));
        list->add(ostrel_model::ModuleIoConfig::createforMulti(mm(), "2 Stereo Inputs, 2 Stereo Outputs", 2, 2, 2, 2));
        auto* command = ostrel_event::ModelEditCommand::create1201(mm(), module, rack->selfEid(), text("Ostl_Plug"),
                                                                  EntityId{2, 4, 3, 1}, 77);
        command->setIoConfig(list);
        command->setFlags(4);
        rack->handleEvent(command);
        cycle();
    };
    auto answers = [&] {
        std::vector<ostrel_event::ModelEditCommand*> back;
        for (ostrel_base::Event* event : events)
            if (auto* c = dynamic_cast<ostrel_event::ModelEditCommand*>(event); c && c->getType() == 1201)
                back.push_back(c);
        return back;
    };
    DialogScript script(QStringLiteral("cancelButton"));
    QStringList offered;
    int32_t openedOn = -1;
    // Runs while the dialog is open, before the script presses its button. A failing ASSERT in
    // here leaves only the lambda, not the test, so the checks after ask() still run.
    script.whileOpen = [&](QDialog* dialog) {
        auto* menu = dialog->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("ioMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->tag(), -100);
        auto* prompt = dialog->findChild<ostrel_views::ZVLabel*>(QStringLiteral("promptLbl"));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->label(), "Select the desired Audio I/O configuration for this AU");
        offered.clear();
        for (int32_t i = 0; menu->getZVMenu() && i < menu->getZVMenu()->numItems(); ++i)
            offered.append(menu->getZVMenu()->itemAtIndex(i)->title());
        // Read before the selection below changes it; this is the layout on which the dialog
        // opened.
        openedOn = menu->selectedItemTag();
        // The count already includes the dialog that is open, so the picture is taken in the first
        // run only.
        if (script.count() == 1) {
            dialog->adjustSize();
            ostrel_views_test::saveShot(dialog, QStringLiteral("ConfigureIo/dialog"));
        }
        // Chosen in both runs. In the cancelled run this shows that a selection alone sends
        // nothing, and that it is not carried over to the next dialog.
        menu->selectItemWithTag(1);
    };
    ask();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, "Configure I/O");
    EXPECT_EQ(script.seen()[0].panel, "ConfigureIoProto");
    EXPECT_EQ(offered, QStringList({"1 Stereo Input, 1 Stereo Output", "2 Stereo Inputs, 2 Stereo Outputs"}));
    EXPECT_EQ(openedOn, 0);
    EXPECT_TRUE(answers().empty()) << "Cancel sends nothing back";

    script.setAnswers({QStringLiteral("okButton")});
    ask();
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(openedOn, 0) << "the second run starts on the first configuration again";
    const auto back = answers();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->getFlags(), 8u);
    EXPECT_EQ(back[0]->getSource(), rack->selfEid());
    EXPECT_EQ(back[0]->getTarget(), module);
    EXPECT_EQ(back[0]->getValue(), 77u) << "the request keeps its number";
    // The same field that held the list of offers in the request now holds the one chosen
    // configuration, hence the cast to ModuleIoConfig.
    auto* chosen = dynamic_cast<ostrel_model::ModuleIoConfig*>(back[0]->getIoConfig());
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->getName()->getChars(), "2 Stereo Inputs, 2 Stereo Outputs");
}

// A plug-in with an empty list of configurations: OK answers the first position, which the rack
// finds missing: nothing is sent and the user is told.
TEST_F(RackCtlrTest, AnEmptyConfigurationListSendsNothingAndSaysWhy)
{
    auto* command = ostrel_event::ModelEditCommand::create1201(mm(), module, rack->selfEid(), text("Ostl_Plug"),
                                                              EntityId{2, 4, 3, 1}, 78);
    command->setIoConfig(ostrel_base::ArrayList::create(mm(), 1));
    command->setFlags(4);
    // The script presses okButton in both dialogs: first to accept the empty menu, then to close
    // the message.
    DialogScript script(QStringLiteral("okButton"));
    rack->handleEvent(command);
    cycle();
    ASSERT_EQ(script.count(), 2) << "the dialog, then the message";
    EXPECT_EQ(script.seen()[0].panel, "ConfigureIoProto");
    EXPECT_EQ(script.seen()[1].title, "Configure I/O");
    for (ostrel_base::Event* event : events)
        EXPECT_FALSE(dynamic_cast<ostrel_event::ModelEditCommand*>(event) && event->getType() == 1201);
}

// ---------------- the module-type outline ----------------

class TreeBuilder {
public:
    explicit TreeBuilder(ostrel_base::MemoryManager* mm) : mm_(mm) {}
    // Builds one tree entry as a map keyed by number: 0 name, 1 type, 2 module identifier, 3
    // children. In these tests type 1 is a folder and type 0 a module. A null ref or children
    // leaves its key out altogether instead of storing a null.
    ostrel_base::HashMap* node(const char* name, int32_t type, const char* ref, ostrel_base::ArrayList* children)
    {
        auto* map = ostrel_base::HashMap::create(mm_, 7);
        map->set(key(0), ostrel_base::String::create(mm_, name));
        map->set(key(1), ostrel_base::Integer::create(mm_, type));
        if (ref) map->set(key(2), ostrel_base::String::create(mm_, ref));
        if (children) map->set(key(3), children);
        return map;
    }
    ostrel_base::ArrayList* list(std::initializer_list<ostrel_base::Object*> items)
    {
        auto* l = ostrel_base::ArrayList::create(mm_, 8);
        for (ostrel_base::Object* item : items) l->add(item);
        return l;
    }

private:
    // Makes a new Integer on each call, so a lookup has to match keys by value; the rack could not
    // find an entry by the identity of the key object.
    ostrel_base::Object* key(int32_t k) { return ostrel_base::Integer::create(mm_, k); }
    ostrel_base::MemoryManager* mm_;
};

// Without "ShowModuleProtoLibrary" the rack offers the browser and the stack's details only and
// keeps no module-type trees.
TEST_F(RackCtlrTest, TheModuleTypeLibraryIsOffWhenThePreferenceIsAbsent)
{
    // SetUp has already built the fixture's rack with the preference on, so this test makes racks
    // of its own after the change.
    ostrel_oc_ctl::ZCMainCtlr::deletePref(QStringLiteral("ShowModuleProtoLibrary"));
    UndoRecordingRack plain(main.get());
    plain.setParent(main.get());
    main->setupController(&plain, 3);
    EXPECT_EQ(plain.detailTabs()->numTabs(), 2);
    EXPECT_EQ(plain.protoTreeModel(), nullptr);
    EXPECT_EQ(plain.protoOutline(), nullptr);
    TreeBuilder t(mm());
    plain.setProtoTreeList(
        t.list({t.node("Advanced", 1, nullptr, t.list({t.node("Mono Note", 0, "Ostl_MonoNote", nullptr)}))}));
    EXPECT_TRUE(plain.protoTreeNames().isEmpty()) << "the trees are not kept";
    // A stored 0 is tested apart from the missing preference above. The value stays 0 when the
    // test ends, which does no harm here because SetUp writes 1 again before it builds a rack.
    ostrel_oc_ctl::ZCMainCtlr::setIntegerPref(0, QStringLiteral("ShowModuleProtoLibrary"));
    // Only constructed, never set up: the number of detail tabs is settled in the constructor.
    UndoRecordingRack off(main.get());
    EXPECT_EQ(off.detailTabs()->numTabs(), 2) << "0 is off";
}

TEST_F(RackCtlrTest, TheOutlineShowsTheAdvancedTreeWithoutInternalTypesAndDragsModuleIdentifiers)
{
    ostrel_oc_ctl::ZCProtoTreeModel* model = rack->protoTreeModel();
    ASSERT_NE(model, nullptr) << "the library is on when asked for";
    EXPECT_EQ(rack->detailTabs()->numTabs(), 3);
    EXPECT_EQ(model->rowCount(), 3) << "placeholder items";
    TreeBuilder t(mm());
    // Standard is given first, so that showing Advanced proves a choice by name and not by
    // position.
    auto* standard = t.node("Standard", 1, nullptr, t.list({t.node("Mono", 0, "Ostl_MonoNote", nullptr)}));
    // The first folder holds one ordinary module, one internal type and one entry of the unknown
    // kind 7, so one row of three is left. The second folder holds only an internal type: it keeps
    // its own row but has no children.
    auto* advanced = t.node(
        "Advanced", 1, nullptr,
        t.list({t.node("Note Sequencer", 1, nullptr,
                       t.list({t.node("Mono Note", 0, "Ostl_MonoNote", nullptr),
                               t.node("Group In", 0, "Ostl_GroupIn", nullptr),
                               t.node("Bad", 7, "Ostl_Bad", nullptr)})),
                t.node("Utility", 1, nullptr, t.list({t.node("Placeholder", 0, "Ostl_Placeholder", nullptr)}))}));
    rack->setProtoTreeList(t.list({standard, advanced}));
    EXPECT_EQ(rack->protoTreeNames(), QStringList({"Advanced", "Standard"}));
    EXPECT_EQ(model->shownTree(), "Advanced");
    ASSERT_EQ(model->rowCount(), 2);
    // This index belongs to the Advanced tree. Don't use it after the switch to Standard at the
    // end of the test, since a model index is not meant to outlive a change of its model.
    const QModelIndex sequencers = model->index(0, 0);
    EXPECT_EQ(model->data(sequencers, Qt::DisplayRole).toString(), "Note Sequencer");
    // Only the first folder is opened when the tree is shown; the second one stays closed.
    EXPECT_TRUE(rack->protoOutline()->isExpanded(sequencers));
    EXPECT_FALSE(rack->protoOutline()->isExpanded(model->index(1, 0)));
    ASSERT_EQ(model->rowCount(sequencers), 1) << "internal types and unknown kinds are left out";
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 0);
    // The row is counted within the parent folder: row 0 under Note Sequencer is Mono Note. The
    // caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(rack->mimeDataForOutlineRow(0, sequencers));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(ostrel_views::zvDragData(drag.get(), QStringLiteral("CadmoModuleProto")), QByteArray("Ostl_MonoNote"))
        << "the drag format the stack's column takes";
    EXPECT_EQ(rack->mimeDataForOutlineRow(0, QModelIndex()), nullptr) << "a folder drags nothing";
    // This filter is static and goes by the identifier alone, so it can be checked without a tree.
    for (const char* hidden : {"Ostl_GroupIn", "Ostl_GroupOut", "Ostl_Placeholder", "Ostl_PbayPortsIn", "Ostl_PbayPortsOut"})
        EXPECT_FALSE(ZCRackCtlr::moduleRefVisible(hidden)) << hidden;
    EXPECT_TRUE(ZCRackCtlr::moduleRefVisible("Ostl_MonoNote"));
    // The library menu shows the tree by name; an unknown name changes nothing.
    rack->setProtoTreeDataSource("Standard");
    EXPECT_EQ(model->shownTree(), "Standard");
    rack->setProtoTreeDataSource("Nothing");
    EXPECT_EQ(model->shownTree(), "Standard");
}

TEST_F(RackCtlrTest, ATreeListWithoutAdvancedKeepsThePlaceholderAndTheCoverHidesTheRack)
{
    TreeBuilder t(mm());
    rack->setProtoTreeList(t.list({t.node("Standard", 1, nullptr, t.list({}))}));
    // The three placeholder rows are still there: a list without Advanced does not make the
    // outline fall back to another tree.
    EXPECT_EQ(rack->protoTreeModel()->rowCount(), 3);
    rack->hideStackModestyView();
    // The cover is made when it is first shown, so until then there is no view.
    EXPECT_EQ(rack->modestyView(), nullptr) << "hiding before it was ever shown does nothing";
    rack->showStackModestyView("one.zst");
    // A second show while the cover is up only changes the prompt to the newer name. Shows are not
    // counted, as the single message below takes the cover away.
    rack->showStackModestyView("two.zst");
    EXPECT_TRUE(rack->modestyShowing());
    EXPECT_EQ(rack->modestyView()->findChild<QLabel*>("modestyPrompt")->text(), "Loading : two.zst\n");
    // isHidden() reports the widget's own state, so it works although the test opens no window;
    // isVisible() would also need every parent to be shown.
    EXPECT_TRUE(rack->stacksBox()->isHidden());
    // The session's message that the update is done takes the cover away and brings the stacks
    // back, without a direct call to hideStackModestyView().
    rack->handleEvent(ostrel_event::ModelEditedMessage::create(mm(), ZCRackCtlr::kModelUpdateDone, 0, module,
                                                               rack->selfEid(), module, nullptr, nullptr));
    EXPECT_FALSE(rack->modestyShowing());
    EXPECT_FALSE(rack->stacksBox()->isHidden());
}

} // namespace
} // namespace ostrel_oc_ctl_test
