// The stack and group controllers on the interface domain of the controller fixture: panels
// made from the module-added messages through the panel-class registry, deleted and moved as
// the model answers, the column's layout and scrolling, the drag targets, and the commands the
// group controller sends (to the fixture's recording entity, standing for the group).
#include "oc_ctl/support/ControllerFixture.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyCommand.h"
#include "event/PropertyChangedMessage.h"
#include "event/PresetMessage.h"
#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"
#include "base/ParamValueArray.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "oc_ctl/windows/dialogs/ZCGroupDetailCtlr.h"
#include "model/session/PresetDetail.h"
#include "views/controls/ZVNumberBox.h"
#include "oc_ctl/modpanels/ZCBlankCtlr.h"
#include "oc_ctl/modpanels/stack/ZCPlaceholderCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVItemPicker.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_oc_ctl::ZCGroupCtlr;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCPlaceholderCtlr;
using ostrel_oc_ctl::ZCStackCtlr;

// Drives the stack and group controllers by hand from both ends: a test passes them the messages
// the model would send and reads the commands they queue. Nothing answers a command by itself, so
// after a move or delete is sent the panels stay as they are until the test delivers the matching
// message.
class StackCtlrTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because main and module, used on the next lines, are its
        // members.
        ControllerFixture::SetUp();
        group = std::make_unique<ZCGroupCtlr>(main.get(), nullptr, QStringLiteral("Stack 1"));
        group->setParent(main.get());
        main->setupController(group.get(), 3);
        // The recording entity stands for the group: commands to the group reach it.
        group->setGroupEids(module, EntityId{}, EntityId{});
        stack = group->stackCtlr();
        ASSERT_NE(stack, nullptr);
        // The height decides what the tests see: a handful of panels must fit in the view so that
        // the scroll range is zero, while twenty blank panels must overflow it. The scrolling and
        // drag tests assert both before they rely on them.
        group->view()->resize(670, 400);
        settle();
    }
    void TearDown() override
    {
        // The group was built on main and given it as parent, so it goes before the base fixture
        // takes its own parts down.
        group.reset();
        ControllerFixture::TearDown();
    }
    static void settle(int turns = 4)
    {
        // Several turns, because handling one event can post another. The column's layout is
        // deferred to the event loop, so any check of frames, heights or scroll positions needs a
        // settle after the last message.
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
    }
    // Ids differ only in their last part, which is also the number the stack's log lines print, as
    // in "invalid modId: 42". The cast keeps sixteen bits, so n has to stay below 65536 to be
    // unique.
    EntityId moduleId(uint32_t n) const { return EntityId{9, 3, 3, uint16_t(n)}; }
    // A module-added message as the group's module sends it.
    ostrel_base::Event* added(uint32_t n, const char* name, const char* refStr, const char* ctlrClass, int32_t index,
                              int32_t minimized = 0, const char* nib = "")
    {
        ostrel_base::MemoryManager* mm = ui.mm;
        // The five panel values are read by position and class: nib, controller class, reference
        // string, index, minimized. An index of -1 puts the panel at the end of the list; a list
        // without these values gives a blank panel instead of the named class.
        auto* list = ostrel_base::ArrayList::create(mm, 5);
        list->add(ostrel_base::String::create(mm, nib));
        list->add(ostrel_base::String::create(mm, ctlrClass));
        list->add(ostrel_base::String::create(mm, refStr));
        list->add(ostrel_base::Integer::create(mm, index));
        list->add(ostrel_base::Integer::create(mm, minimized));
        auto* m = ostrel_event::ModelEditedMessage::create(mm, 1202, 0, module, EntityId{}, moduleId(n),
                                                           ostrel_base::String::create(mm, name), list);
        // The reference string travels twice, as the third panel value and as the message's second
        // text.
        m->setText2(ostrel_base::String::create(mm, refStr));
        return m;
    }
    ostrel_base::Event* edited(uint32_t type, const EntityId& modelId, int32_t from = -1, int32_t to = -1)
    {
        ostrel_base::ArrayList* list = nullptr;
        // Only 1205, a move, carries the pair of offsets; 1204, a delete, goes out with a null
        // list and is resolved by the module id alone. The default of -1 passes the range test, so
        // a 1205 without offsets still gets a list, holding -1 and -1.
        if (from >= -1 && type == 1205) {
            list = ostrel_base::ArrayList::create(ui.mm, 2);
            list->add(ostrel_base::Integer::create(ui.mm, from));
            list->add(ostrel_base::Integer::create(ui.mm, to));
        }
        return ostrel_event::ModelEditedMessage::create(ui.mm, type, 0, module, EntityId{}, modelId, nullptr, list);
    }
    // [In, A, B, C] with the output in the mix box: In n=1, A 2, B 3, C 4, Out 5.
    void addFourModules()
    {
        // Each index is -1, so the list reads In, A, B, C, Out at places 0 to 4. In and Out are
        // shown in the top box and the mix box, yet they count in every offset: A is at 1, not at
        // 0.
        stack->handleEvent(added(1, "In", "Ostl_GroupIn", "ZCGroupInCtlr", -1));
        stack->handleEvent(added(2, "A", "Ostl_Unknown", "ZCBlankCtlr", -1));
        stack->handleEvent(added(3, "B", "Ostl_Unknown", "ZCBlankCtlr", -1));
        stack->handleEvent(added(4, "C", "Ostl_Unknown", "ZCBlankCtlr", -1));
        stack->handleEvent(added(5, "Out", "Ostl_GroupOut", "ZCGroupOutCtlr", -1));
    }
    QStringList names() const
    {
        // The order is that of the controller's list, not of the frames on screen, so it can be
        // checked before the deferred layout has run.
        QStringList out;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) out.append(stack->moduleCtlrAt(i)->moduleName());
        return out;
    }
    std::vector<uint32_t> sentTypes() const
    {
        // Covers what has been recorded since the last clear(). Commands are queued, so a test
        // calls cycle() before it asks.
        std::vector<uint32_t> types;
        for (ostrel_base::Event* e : events) types.push_back(e->getType());
        return types;
    }
    ostrel_event::ModelEditCommand* lastCommand() const
    {
        // Null both when nothing was recorded and when the newest event is of another class, so
        // callers assert on the result before using it.
        return events.empty() ? nullptr : dynamic_cast<ostrel_event::ModelEditCommand*>(events.back());
    }
    // The placeholder's kind, as its module answers it.
    void setPlaceholderType(ZCModuleCtlr* panel, int32_t type)
    {
        // The change names the panel's own module as its sender and goes straight to the panel,
        // past the stack. Until it arrives the placeholder's kind is unknown and it accepts no
        // module.
        auto* change = ostrel_event::PropertyChangedMessage::create(ui.mm, panel->moduleEid(), EntityId{}, 1020,
                                                                     nullptr, ostrel_base::Integer::create(ui.mm, type));
        panel->handleEvent(change);
    }
    // The frames are y-up, so a larger value is higher on screen, and QRectF's top(), being the
    // smaller y, is the view's lower edge. The cast is unchecked: the view passed in has to be a
    // ZVView.
    float viewTop(QWidget* view) const { return float(static_cast<ostrel_views::ZVView*>(view)->frame().top()); }

    // Owns the controller under test. The stack pointer below is borrowed from it and dangles
    // after a reset until SetUp fetches it again.
    std::unique_ptr<ZCGroupCtlr> group;
    ZCStackCtlr* stack = nullptr;
};

TEST_F(StackCtlrTest, TheRegistryHoldsTheTreesPanelsAndAnUnknownNameHasNone)
{
    using ostrel_oc_ctl::ZCPanelClasses;
    for (const char* name : {"ZCMonoNoteCtlr", "ZCBlankCtlr", "ZCPlaceholderCtlr"})
        EXPECT_TRUE(ZCPanelClasses::hasPanelClass(QString::fromLatin1(name))) << name;
    // One set of arguments serves every class made here, since the registry hands the same
    // structure to whichever constructor the name selects.
    const ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Mono 1"), QStringLiteral("MonoNote"),
                                          QStringLiteral("Ostl_MonoNote"), moduleId(7), QStringLiteral("MonoNoteProto"),
                                          stack};
    std::unique_ptr<ZCModuleCtlr> mono = ZCPanelClasses::make(QStringLiteral("ZCMonoNoteCtlr"), args);
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(mono.get()), nullptr);
    // The registry itself answers an unknown name with null. The blank panel that appears for such
    // a module in a stack is the stack controller's choice, checked in the next test.
    EXPECT_EQ(ZCPanelClasses::make(QStringLiteral("ZCNoSuchCtlr"), args), nullptr);
    // A class registered later is made by its name from then on.
    ZCPanelClasses::registerPanelClass<ostrel_oc_ctl::ZCBlankCtlr>(QStringLiteral("ZCLaterCtlr"));
    // The panel is a temporary that dies at the end of this statement, so the cast pointer may be
    // compared with null here but not kept.
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCBlankCtlr*>(ZCPanelClasses::make(QStringLiteral("ZCLaterCtlr"), args).get()),
              nullptr);
}

// Follows 1202 messages from the values they carry to the panel's class, its place in the list,
// its box and the single layout that comes afterwards.
TEST_F(StackCtlrTest, ModuleAddedMessagesMakePanelsInOrderWithTheFramesInTheirBoxes)
{
    // Drops what building the fixture logged, so the search below sees only the lines these
    // messages caused.
    logs.take();
    addFourModules();
    // Inserted at index 2: between A and B.
    stack->handleEvent(added(6, "Odd", "Ostl_Odd", "ZCNoSuchCtlr", 2));
    // There are six panels at this point, so 99 lies past the end. The panel is appended rather
    // than refused, and lands even behind Out.
    stack->handleEvent(added(7, "Odd2", "Ostl_Odd", "ZCNoSuchCtlr", 99));
    EXPECT_EQ(names(), QStringList({"In", "A", "Odd", "B", "C", "Out", "Odd2"}));
    // Many module kinds have no panel class yet: that is noted below the default level, never
    // logged as an error.
    const std::string lines = logs.take();
    EXPECT_EQ(lines.find("ERR  ZCStackCtlr: no class for name"), std::string::npos) << lines;
    auto* blank = dynamic_cast<ostrel_oc_ctl::ZCBlankCtlr*>(stack->moduleCtlrAt(2));
    ASSERT_NE(blank, nullptr) << "a class without a panel gets the blank one at its place";
    EXPECT_EQ(blank->refLabel()->label(), "Ostl_Odd");
    EXPECT_EQ(stack->stackHeadModule(), stack->moduleCtlrAt(0));
    // Out is at 5 while Odd2 follows it at 6, so the mix panel is not simply the last entry of the
    // list.
    EXPECT_EQ(stack->stackMixModule(), stack->moduleCtlrAt(5));
    EXPECT_EQ(stack->stackHeadModule()->bodyView()->parentWidget(), stack->stackTopBox());
    EXPECT_EQ(stack->stackMixModule()->bodyView()->parentWidget(), stack->stackMixBox());

    // Fewer than five values, or of other classes: the blank panel with the module's name.
    auto* bad = ostrel_event::ModelEditedMessage::create(ui.mm, 1202, 0, module, EntityId{}, moduleId(8),
                                                         ostrel_base::String::create(ui.mm, "Short"),
                                                         ostrel_base::ArrayList::create(ui.mm, 2));
    // The value list is empty; 2 is only its capacity. The module still needs a panel, because
    // later offsets count it, so a message without usable values must not be dropped.
    stack->handleEvent(bad);
    // Five from addFourModules, the two odd ones and this one make eight.
    ASSERT_EQ(stack->numModuleCtlrs(), 8);
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCBlankCtlr*>(stack->moduleCtlrAt(7)), nullptr);
    EXPECT_EQ(stack->moduleCtlrAt(7)->moduleName(), "Short");
    EXPECT_NE(logs.take().find("without its panel values"), std::string::npos);

    // One deferred layout for all of them.
    const int32_t before = stack->layoutCount();
    // No event has been processed since the first message, so the requests of all eight panels are
    // still pending together. Although settle() then runs four turns, the count may rise by one
    // only.
    EXPECT_TRUE(stack->needsLayout());
    settle();
    EXPECT_EQ(stack->layoutCount(), before + 1);
    EXPECT_FALSE(stack->needsLayout());
    // y-up: the first column panel's header is the highest.
    EXPECT_GT(viewTop(stack->moduleCtlrAt(1)->headerView()), viewTop(stack->moduleCtlrAt(2)->headerView()));
}

// Checks the rule by itself on a plain list of letters, as applyMove is static and needs no
// panels. The target is counted in the list as it was before the entry was taken out.
TEST_F(StackCtlrTest, TheMoveRuleNamesTheEntryInFrontOfWhichThePanelLands)
{
    struct Case {
        int32_t from, to;
        std::vector<char> result;
    };
    // For 1 to 3, A is to land in front of C, which stood at 3; with A taken out C is at 2, so A
    // ends at index 2. Moving to 4, the list's size, means the end. Moving 2 to 2 is a valid move
    // that changes nothing and still returns true.
    const std::vector<Case> cases = {
        {1, 3, {'I', 'B', 'A', 'C'}}, {3, 1, {'I', 'C', 'A', 'B'}}, {1, 4, {'I', 'B', 'C', 'A'}},
        {2, 2, {'I', 'A', 'B', 'C'}}, {2, 1, {'I', 'B', 'A', 'C'}}, {0, 4, {'A', 'B', 'C', 'I'}},
    };
    for (const Case& c : cases) {
        std::vector<char> list = {'I', 'A', 'B', 'C'};
        EXPECT_TRUE(ZCStackCtlr::applyMove(list, c.from, c.to)) << c.from << "->" << c.to;
        EXPECT_EQ(list, c.result) << c.from << "->" << c.to;
    }
    // With four entries the source may be 0 to 3 and the target 0 to 4. The source 4 is therefore
    // refused although 4 is a legal target, and a refused move must leave the list untouched.
    for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{{-1, 1}, {4, 1}, {1, 5}, {1, -1}}) {
        std::vector<char> list = {'I', 'A', 'B', 'C'};
        EXPECT_FALSE(ZCStackCtlr::applyMove(list, from, to)) << from << "->" << to;
        EXPECT_EQ(list, std::vector<char>({'I', 'A', 'B', 'C'}));
    }
}

TEST_F(StackCtlrTest, MovesAndDeletesFollowTheModelAndBadOnesChangeNothing)
{
    addFourModules();
    settle();
    // A is taken from 1 and put in front of C, which stood at 3, so it ends at 2.
    stack->handleEvent(edited(1205, moduleId(2), 1, 3));
    EXPECT_EQ(names(), QStringList({"In", "B", "A", "C", "Out"}));
    // An answer that names the module only by its place.
    stack->handleEvent(edited(1205, EntityId{}, 3, 1));
    // The empty id left only the offsets: C stood at 3 and went in front of B at 1.
    EXPECT_EQ(names(), QStringList({"In", "C", "B", "A", "Out"}));
    logs.take();
    // Offsets outside the list, or an old offset that is not the module's: logged, nothing moves.
    stack->handleEvent(edited(1205, moduleId(2), 3, 9));
    // Both offsets are inside the list, but place 1 now holds C while the id names A, which is at
    // 3. Moving by the offset alone would shift the wrong panel.
    stack->handleEvent(edited(1205, moduleId(2), 1, 2));
    EXPECT_EQ(names(), QStringList({"In", "C", "B", "A", "Out"}));
    std::string lines = logs.take();
    EXPECT_NE(lines.find("ZCStackCtlr moveModule, illegal offsets from: 3 to: 9"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ZCStackCtlr moveModule, illegal offsets from: 1 to: 2"), std::string::npos) << lines;

    // Module 3 is B. Deletes go by id, so it makes no difference that B has moved since it was
    // added.
    stack->handleEvent(edited(1204, moduleId(3)));
    EXPECT_EQ(names(), QStringList({"In", "C", "A", "Out"}));
    stack->handleEvent(edited(1204, moduleId(42)));
    EXPECT_NE(logs.take().find("ZCStackCtlr deleteModule, invalid modId: 42"), std::string::npos);
    stack->handleEvent(edited(1204, moduleId(5)));
    EXPECT_EQ(stack->stackMixModule(), nullptr) << "the mix box's panel went with its module";
    // Lets the pending layout run on the list without its mix panel, so that a leftover use of
    // that panel would show up here.
    settle();
}

// Free height exists when the panels together are lower than the visible column. It is split
// evenly among the placeholders, and blank panels never grow. The test works out both outcomes
// from the measured heights, so it does not depend on the exact size of a panel.
TEST_F(StackCtlrTest, AShortColumnSharesItsFreeHeightAmongThePlaceholders)
{
    struct Case {
        int32_t blanks, placeholders;
    };
    // An empty stack, a column without placeholders, one and three placeholders to share the rest,
    // and a long column. Which branch a case takes is decided below from its heights, not by its
    // place in this list.
    for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{1, 1}, Case{1, 3}, Case{8, 1}}) {
        SCOPED_TRACE(testing::Message() << c.blanks << " blanks, " << c.placeholders << " placeholders");
        // Each case starts from an empty stack. The old group has to go before SetUp runs the base
        // fixture's setup again underneath it.
        group.reset();
        SetUp();
        uint32_t n = 10;
        for (int32_t i = 0; i < c.blanks; ++i) stack->handleEvent(added(n++, "Blank", "Ostl_X", "ZCBlankCtlr", -1));
        for (int32_t i = 0; i < c.placeholders; ++i)
            stack->handleEvent(added(n++, "Place", "Ostl_Placeholder", "ZCPlaceholderCtlr", -1));
        settle();
        // An empty stack has nothing that asks for a layout.
        stack->layoutModules(0);
        const float visible = stack->stackContentVisibleHeight();
        float total = 0;
        // These heights are read after the layout but are expected to leave out the share a
        // placeholder was given. If they included it, the total would come close to the visible
        // height and the share computed below would be almost nothing.
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) total += stack->moduleCtlrAt(i)->totalVisibleHeight();
        const float column = float(stack->stackView()->height());
        if (total >= visible) {
            EXPECT_EQ(column, total) << "a tall column keeps every height";
            for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) {
                if (auto* p = dynamic_cast<ZCPlaceholderCtlr*>(stack->moduleCtlrAt(i))) {
                    EXPECT_EQ(p->bodyView()->height(), 100);
                }
            }
        } else {
            EXPECT_EQ(column, visible);
            // Whole points only: with 250 points free and three placeholders each gets trunc(83.3)
            // = 83 and stands 183 high, leaving one point unused. Without placeholders the
            // division is skipped, as it would be by zero.
            const float share = c.placeholders ? std::trunc((visible - total) / float(c.placeholders)) : 0;
            for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) {
                if (auto* p = dynamic_cast<ZCPlaceholderCtlr*>(stack->moduleCtlrAt(i))) {
                    EXPECT_EQ(p->bodyView()->height(), int(100 + share));
                }
            }
        }
        // The empty case has no panel 0 to ask.
        if (stack->numModuleCtlrs() > 0) {
            // y-up: the first panel ends at the column's top.
            const QList<QWidget*> first = stack->moduleCtlrAt(0)->visibleSubViews();
            auto* top = static_cast<ostrel_views::ZVView*>(first.front());
            // In y-up coordinates the lower edge plus the height is the upper edge, which has to
            // meet the top of the column exactly, whether the column was stretched or not.
            EXPECT_EQ(top->frame().top() + top->frame().height(), column);
        }
    }
}

// A scroll position is a fraction of the scroll range, 1 at the top. When the column fits there is
// no range to apply it to, so a requested fraction waits until a layout produces one.
TEST_F(StackCtlrTest, ScrollFractionsWaitForATallColumnAndAWheelOnAFittingOneDoesNothing)
{
    stack->handleEvent(added(10, "A", "Ostl_X", "ZCBlankCtlr", -1));
    settle();
    // The precondition of the first half: one panel fits, so there is nothing to scroll.
    ASSERT_LE(stack->scrollRange(), 0.0f);
    stack->scrollToYFraction(0.25f);
    EXPECT_EQ(stack->targetScrollYFraction(), 0.25f) << "kept for the next layout";
    const int bar = stack->scrollView()->verticalScrollBar()->value();
    stack->scrollWheelDelta(3.0f);
    EXPECT_EQ(stack->scrollView()->verticalScrollBar()->value(), bar);
    // The position is a quotient with the range below the line; with a range of zero it must still
    // come out as a number.
    EXPECT_FALSE(std::isnan(stack->currScrollY()));
    // Nineteen more panels, ids 11 to 29, make the column taller than the view.
    for (uint32_t n = 11; n < 30; ++n) stack->handleEvent(added(n, "More", "Ostl_X", "ZCBlankCtlr", -1));
    settle();
    ASSERT_GT(stack->scrollRange(), 0.0f);
    // A negative target means that no fraction is waiting. Without this reset each later layout
    // would pull the user back to 0.25.
    EXPECT_LT(stack->targetScrollYFraction(), 0.0f) << "taken up by the layout";
    EXPECT_NEAR(stack->currScrollY(), 0.25f, 0.02f);
    stack->scrollToTop();
    EXPECT_NEAR(stack->currScrollY(), 1.0f, 0.001f);
    stack->scrollWheelDelta(-20.0f);
    // A wheel delta of -20 moves down by 100 points, five for each unit. With a range of 500, for
    // instance, the position would go from 1 to 1 - 100/500 = 0.8.
    EXPECT_NEAR(stack->currScrollY(), 1.0f - 100.0f / stack->scrollRange(), 0.01f);
    stack->scrollToYFraction(7.0f);
    EXPECT_NEAR(stack->currScrollY(), 1.0f, 0.001f) << "clamped";
    // Scrolled down, then the view grows past the column and shrinks again: the same place.
    stack->scrollToYFraction(0.4f);
    // Shown, so that its resizes reach the column at once.
    group->view()->show();
    const QSize size = group->view()->size();
    // At this height the whole column fits and the range drops to zero or below. The position of
    // 0.4 then has no place in the scroll bar, so it must be remembered elsewhere to come back
    // after the next resize.
    group->view()->resize(size.width(), 4000);
    settle();
    ASSERT_LE(stack->scrollRange(), 0.0f);
    group->view()->resize(size);
    settle();
    EXPECT_NEAR(stack->currScrollY(), 0.4f, 0.02f);
    group->view()->hide();
}

// dragTargetRectForPoint gives two results: the rectangle to highlight is returned, and the index
// to insert at is left in the scroll view. Each call overwrites that index, so it is read right
// after the call it belongs to.
TEST_F(StackCtlrTest, DragTargetsOfHeadersBodiesPlaceholdersAndAnEmptyStack)
{
    ostrel_views::ZVModuleScrollView* scroll = stack->scrollView();
    // An empty stack: the whole content, no offset.
    EXPECT_EQ(stack->dragTargetRectForPoint(QPointF(100, 50), 1, QStringLiteral("Ostl_MonoNote")),
              scroll->contentDragRect());
    // -1 stands for no particular place in the list.
    EXPECT_EQ(scroll->moduleInsertOffset(), -1);

    stack->handleEvent(added(1, "In", "Ostl_GroupIn", "ZCGroupInCtlr", -1));
    stack->handleEvent(added(2, "A", "Ostl_X", "ZCBlankCtlr", -1));
    // The last argument adds B minimized, so it shows a header and no body, which is why its
    // header has to serve both insert positions.
    stack->handleEvent(added(3, "B", "Ostl_X", "ZCBlankCtlr", -1, 1));
    stack->handleEvent(added(4, "P", "Ostl_Placeholder", "ZCPlaceholderCtlr", -1));
    settle();
    // The conversion below ignores scrolling, which holds only while the column fits.
    ASSERT_EQ(stack->scrollRange(), 0.0f);
    const float top = float(stack->scrollView()->height());
    // Qt's y of a y-up document point (the column fits, so no scrolling).
    auto qtY = [&](float yUp) { return top - yUp; };
    const QRectF hA = static_cast<ostrel_views::ZVView*>(stack->moduleCtlrAt(1)->headerView())->frame();
    const QRectF bA = static_cast<ostrel_views::ZVView*>(stack->moduleCtlrAt(1)->bodyView())->frame();
    const QRectF hB = static_cast<ostrel_views::ZVView*>(stack->moduleCtlrAt(2)->headerView())->frame();
    struct Case {
        const char* what;
        float yUp;
        int32_t offset;
    };
    // Offsets count In as 0, so A is 1, B is 2 and the placeholder 3; before A is 1 and after A is
    // 2. Heights are measured up from a view's lower edge: 4 points into A's body lies in its
    // lowest strip, and 30 lies above it.
    const std::vector<Case> cases = {
        {"A's header inserts before A", float(hA.center().y()), 1},
        {"A's body's lowest 18 points insert after A", float(bA.y() + 4), 2},
        {"A's body above them: no place", float(bA.y() + 30), -1},
        {"B collapsed: upper half before", float(hB.y() + 13), 2},
        {"B collapsed: lower half after", float(hB.y() + 4), 3},
    };
    for (const Case& c : cases) {
        const QRectF r = stack->dragTargetRectForPoint(QPointF(100, qtY(c.yUp)), 2, QString());
        EXPECT_EQ(scroll->moduleInsertOffset(), c.offset) << c.what;
        if (c.offset < 0) {
            // With no place to insert, the whole content is highlighted, the same answer an empty
            // stack gives.
            EXPECT_EQ(r, scroll->contentDragRect()) << c.what;
        } else {
            // A place between panels shows as a strip 16 points high, whatever the size of the
            // panels around it.
            EXPECT_EQ(r.height(), 16) << c.what;
        }
    }
    // The placeholder's type unknown yet: it takes nothing; once a sequencer slot, a MonoNote
    // dragged anywhere lands on it.
    EXPECT_FALSE(stack->moduleCtlrAt(3)->isPlaceholderFor(QStringLiteral("Ostl_MonoNote")));
    // From here on the placeholder has kind 1, which accepts "Ostl_MonoNote".
    setPlaceholderType(stack->moduleCtlrAt(3), 1);
    const QRectF onPlaceholder =
        stack->dragTargetRectForPoint(QPointF(100, qtY(float(hA.center().y()))), 1, QStringLiteral("Ostl_MonoNote"));
    // The pointer is over A's header, which gave 1 before. A fitting placeholder wins over the
    // pointer, and the offset is 4, one past the placeholder's own index of 3.
    EXPECT_EQ(scroll->moduleInsertOffset(), 4);
    EXPECT_EQ(onPlaceholder.height(), stack->moduleCtlrAt(3)->dragTargetRectFull().height());
    // A type the slot does not take follows the pointer.
    stack->dragTargetRectForPoint(QPointF(100, qtY(float(hA.center().y()))), 1, QStringLiteral("Ostl_DrumKit"));
    // Kind 1 refuses a drum kit, so the placeholder drops out and A's header decides again.
    EXPECT_EQ(scroll->moduleInsertOffset(), 1);
}

TEST_F(StackCtlrTest, PlaceholdersAcceptTheirKindByWholeNameOrContainedPluginKind)
{
    struct Case {
        int32_t type;
        const char* ref;
        bool accepted;
    };
    // The kinds compare in two ways. A module's own name must match as a whole, so
    // "Ostl_MonoNote-2" is refused although it begins with an accepted name. Plugin names vary, so
    // kinds 2 and 3 look for a part inside them, such as "aumu" for 2 and "aufx" or "aumf" for 3.
    // Kinds 0 and 4 refuse names that other kinds accept, and an empty name is refused.
    const std::vector<Case> cases = {
        {1, "Ostl_MonoNote", true},          {1, "Ostl_DrumSeq", true},          {1, "Ostl_MonoNote-2", false},
        {2, "Ostl_DrumKit", true},           {2, "Ostl_Cu_aumu_dls_appl", true}, {2, "Ostl_MonoNote", false},
        {3, "Ostl_Cu_aufx_mrev_appl", true}, {3, "lv2_aumf_x", true},            {3, "Ostl_PanVol", true},
        {0, "Ostl_MonoNote", false},         {4, "Ostl_PanVol", false},          {1, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZCPlaceholderCtlr::placeholderTypeAccepts(c.type, QString::fromLatin1(c.ref)), c.accepted)
            << c.type << " " << c.ref;
}

// The group checks an index and queues a command, and the stack changes only on the model's reply.
// The return value therefore tells that a request was sent, not that the panel has moved.
TEST_F(StackCtlrTest, TheGroupSendsDeletesAndOnlyMovesInsideTheColumn)
{
    addFourModules();
    settle();
    // Building the stack may have left commands and log lines behind; both are emptied so that the
    // checks below see only the moves.
    clear();
    logs.take();
    // Offsets 0 (before the input) and past the module count are refused.
    EXPECT_FALSE(group->moveModuleWithEid(moduleId(2), 1, 0));
    // There are five modules, so 6 is one more than the largest target the move rule knows, which
    // is 5, the end of the list.
    EXPECT_FALSE(group->moveModuleWithEid(moduleId(2), 1, 6));
    EXPECT_NE(logs.take().find("ZCGroupCtlr: illegal move index: 6"), std::string::npos);
    EXPECT_TRUE(group->moveModuleWithEid(moduleId(2), 1, 3));
    // The command is only queued until the cycle runs; it reaches the recording entity here.
    cycle();
    auto* move = lastCommand();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->getType(), 1205u);
    EXPECT_EQ(move->getModelId(), moduleId(2));
    // Both offsets leave unchanged. The step that makes up for the entry taken out belongs to
    // applyMove, on the answer; adjusting here too would land the panel one place off.
    EXPECT_EQ(move->getIndex(), 1);
    EXPECT_EQ(move->getIndex2(), 3);
    // A panel dragged in from another stack is refused.
    stack->moveModuleWithEid(moduleId(77), 2);
    EXPECT_NE(logs.take().find("ZCStackCtlr moveModuleWithEid, module not found!"), std::string::npos);

    // The placeholder's close button deletes its module through the group.
    stack->handleEvent(added(9, "Place", "Ostl_Placeholder", "ZCPlaceholderCtlr", 2));
    auto* placeholder = dynamic_cast<ZCPlaceholderCtlr*>(stack->moduleCtlrAt(2));
    ASSERT_NE(placeholder, nullptr);
    clear();
    // A click arrives as 1 for the press and 0 for the release. The pair must give one delete:
    // acting on both values would ask for a module that is already gone.
    placeholder->viewChangedIntValue(ZCPlaceholderCtlr::kTagClose, 1);
    placeholder->viewChangedIntValue(ZCPlaceholderCtlr::kTagClose, 0);
    cycle();
    std::vector<uint32_t> types = sentTypes();
    ASSERT_EQ(std::count(types.begin(), types.end(), 1204u), 1);
    // In, A, Place, B, C and Out are all still listed.
    EXPECT_EQ(names().size(), 6) << "the panel waits for the model's answer";
}

TEST_F(StackCtlrTest, MenusListModulesInOrderWithoutPlaceholdersAndEndWithAllModules)
{
    addFourModules();
    stack->handleEvent(added(9, "Place", "Ostl_Placeholder", "ZCPlaceholderCtlr", 2));
    std::shared_ptr<ostrel_views::ZVMenu> local = stack->localModNameMenu();
    QStringList titles;
    for (int32_t i = 0; i < local->numItems(); ++i) titles.append(local->itemAtIndex(i)->title());
    // The placeholder at place 2 is left out, so B follows A directly, and "None" stands ahead of
    // the modules.
    EXPECT_EQ(titles, QStringList({"None", "In", "A", "B", "C", "Out"}));
    EXPECT_EQ(local->itemAtIndex(2)->tag(), 2);
    // The global menu is built on top of the group name menu, so the stack is given one first,
    // here an empty one.
    stack->groupNameMenuUpdated(std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15)));
    std::shared_ptr<ostrel_views::ZVMenu> global = stack->globalModuleNameMenu();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->itemAtIndex(global->numItems() - 1)->title(), "All Modules");
    EXPECT_EQ(global->itemAtIndex(global->numItems() - 1)->tag(), -999);
    // A change of the list flags a rebuild, done once.
    stack->handleEvent(edited(1204, moduleId(3)));
    // A delete only sets the flag, so a run of changes costs one rebuild when the menu is next
    // wanted.
    EXPECT_TRUE(stack->moduleMenusNeedRebuild());
    stack->rebuildLocalModuleMenuIfNeeded();
    EXPECT_FALSE(stack->moduleMenusNeedRebuild());
    // The six entries from before without B: None, In, A, C, Out.
    EXPECT_EQ(stack->localModNameMenu()->numItems(), 5);
}

// Two ways a value can be unusable are told apart here. One of the wrong class is ignored, while
// an absent group colour makes the controller send its own.
TEST_F(StackCtlrTest, UiStateScrollsOnlyWithAFloatAndAGroupWithoutAColourIsGivenTheControllers)
{
    auto* map = ostrel_base::HashMap::create(ui.mm, 4);
    // Key 3 holds the scroll fraction. The text "0.5" would read as the same number, but only a
    // Float object counts.
    map->set(ostrel_base::Integer::create(ui.mm, 3), ostrel_base::String::create(ui.mm, "0.5"));
    group->updateUiStateFromProps(map);
    EXPECT_LT(stack->targetScrollYFraction(), 0.0f) << "a value of another class changes nothing";
    map->set(ostrel_base::Integer::create(ui.mm, 3), ostrel_base::Float::create(ui.mm, 0.5f));
    group->updateUiStateFromProps(map);
    // The stack has no panels and so no scroll range, which is why the fraction can still be seen
    // waiting instead of being used up by a layout.
    EXPECT_EQ(stack->targetScrollYFraction(), 0.5f);
    const QColor own = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f);
    group->setGroupColor(own);
    // Collects the values of the 4003 commands sent. A value that is not a colour enters the list
    // as null, so the entry is checked before its channels are read.
    auto colourSets = [&] {
        std::vector<ostrel_base::Color*> sent;
        for (ostrel_base::Event* e : events)
            if (auto* p = dynamic_cast<ostrel_event::PropertyCommand*>(e); p && p->getPropertyId() == 4003u)
                sent.push_back(dynamic_cast<ostrel_base::Color*>(p->getValueObject()));
        return sent;
    };
    // Setting the colour above may itself have queued or sent something; only what follows the
    // messages counts.
    clear();
    group->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, 4003, nullptr,
                                                                     ostrel_base::String::create(ui.mm, "red")));
    cycle();
    EXPECT_EQ(group->groupColor(), own) << "a value of another class changes nothing";
    EXPECT_TRUE(colourSets().empty());
    group->handleEvent(
        ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, 4003, nullptr, nullptr));
    cycle();
    EXPECT_EQ(group->groupColor(), own);
    const std::vector<ostrel_base::Color*> sent = colourSets();
    ASSERT_EQ(sent.size(), 1u) << "no colour: the group is given the controller's";
    ASSERT_NE(sent[0], nullptr);
    // Compared with a tolerance because QColor keeps its channels as 16-bit integers, so 0.5 does
    // not come back exactly.
    EXPECT_NEAR(sent[0]->getGreen(), 0.5f, 1e-3f);
    EXPECT_NEAR(sent[0]->getBlue(), 0.75f, 1e-3f);
    // The group's answer, a colour, recolours without being sent back.
    clear();
    group->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, 4003, nullptr,
                                                                     ostrel_base::Color::create(ui.mm, 1, 0, 0, 1)));
    cycle();
    EXPECT_EQ(group->groupColor().rgb(), QColor(Qt::red).rgb());
    // Sending an accepted colour back would start a loop: each answer would cause a command, and
    // each command an answer.
    EXPECT_TRUE(colourSets().empty());
}


// A stack's input or output panel as the metering and the keys reach it.
class ProbePanel : public ostrel_oc_ctl::ZCBlankCtlr {
public:
    using ZCBlankCtlr::ZCBlankCtlr;
    // The probe's overrides write each call down as a line of text, so a test can compare which
    // panel was reached, with which values and in which order, in one list.
    void meterAudioLevel(float level, int32_t channel) override { calls.append(QStringLiteral("audio %1 %2").arg(level).arg(channel)); }
    void meterNoteNum(float note, float velocity, int32_t channel) override
    {
        calls.append(QStringLiteral("note %1 %2 %3").arg(note).arg(velocity).arg(channel));
    }
    void meterNoteModifier(int32_t type, float value, int32_t channel) override
    {
        calls.append(QStringLiteral("mod %1 %2 %3").arg(type).arg(value).arg(channel));
    }
    void meterProgEvent(int32_t type, int32_t channel) override { calls.append(QStringLiteral("prog %1 %2").arg(type).arg(channel)); }
    void meterCtlType(int32_t type, int32_t ctlNum, float value, int32_t channel) override
    {
        calls.append(QStringLiteral("ctl %1 %2 %3 %4").arg(type).arg(ctlNum).arg(value).arg(channel));
    }
    void setKeyboardFocus(bool focused) override { calls.append(focused ? QStringLiteral("focus") : QStringLiteral("unfocus")); }
    void handleKeyEvent(const QKeyEvent& event, bool isDown) override
    {
        // The key is taken from the event's text, so the events a test builds have to carry one,
        // "x" for instance.
        calls.append(QStringLiteral("%1 %2").arg(isDown ? "down" : "up", event.text()));
    }
    QStringList calls;
};

// Adds presets and property messages to the stack fixture. The messages go to the group
// controller, which keeps the preset list and passes changes on to the preset panel and the track.
class GroupCtlrTest : public StackCtlrTest {
protected:
    // A preset has an id that stays with it and an index that changes when the list is reordered.
    // Lookups and recorded clips use the id, while most messages here name the index.
    ostrel_model::PresetDetail* preset(const char* name, int32_t id, int32_t beats = 16)
    {
        auto* d = ostrel_model::PresetDetail::create(ui.mm, ostrel_base::String::create(ui.mm, name), id);
        d->setLengthBeats(beats);
        return d;
    }
    ostrel_base::Event* property(uint32_t id, ostrel_base::Object* value, ostrel_base::Object* arg = nullptr)
    {
        // The message takes the argument before the value, the reverse of this helper's order. The
        // argument is the index of the preset for properties that concern one entry, such as 2005
        // and 2017.
        return ostrel_event::PropertyChangedMessage::create(ui.mm, module, EntityId{}, id, arg, value);
    }
    QStringList presetNames() const
    {
        QStringList out;
        for (int32_t i = 0; i < group->numPresets(); ++i) out.append(group->nameForPreset(i));
        return out;
    }
    // The property commands the group was sent, as "id=value".
    QStringList propertySets()
    {
        // Delivers the queued commands first, so callers need no cycle() of their own. The events
        // are not cleared: a second call lists the same commands again until clear() is called.
        cycle();
        QStringList out;
        for (ostrel_base::Event* e : events) {
            auto* p = dynamic_cast<ostrel_event::PropertyCommand*>(e);
            if (!p) continue;
            // Stays empty for a null value or one of another class, which is why commands without
            // a value read as "2034=" or "2035=".
            QString v;
            if (auto* i = dynamic_cast<ostrel_base::Integer*>(p->getValueObject())) v = QString::number(i->getValue());
            if (auto* t = dynamic_cast<ostrel_base::String*>(p->getValueObject())) v = QString::fromUtf8(t->getChars());
            if (dynamic_cast<ostrel_base::Color*>(p->getValueObject())) v = QStringLiteral("colour");
            out.append(QStringLiteral("%1=%2").arg(p->getPropertyId()).arg(v));
        }
        return out;
    }
};

TEST_F(GroupCtlrTest, TheGroupIsABindingControllerAndPropertiesLeftToTheBindingsReachThem)
{
    EXPECT_EQ(group->name(), "GrpCtlr");
    EXPECT_EQ(group->moduleEid(), module);
    EXPECT_EQ(group->refString(), "Ostl_GroupOut");
    // A widget bound to a group property the table leaves to the binding base.
    ostrel_views::ZVNumberBox total(QRectF(0, 0, 40, 16), nullptr);
    // The box is bound to 2023 before the message comes, so the value 12 can reach it only by way
    // of the binding.
    group->setupNumBoxProperty(&total, 2023, 0, 0, 0, 1000);
    group->handleEvent(property(2023, ostrel_base::Integer::create(ui.mm, 12)));
    EXPECT_EQ(total.intValue(), 12);
    // 2012 is the group's own: stored, no binding asked.
    group->handleEvent(property(2012, ostrel_base::Integer::create(ui.mm, 0)));
    EXPECT_EQ(group->resetOnPresetChange(), 0);
    group->handleEvent(property(2029, ostrel_base::Integer::create(ui.mm, 36)));
    EXPECT_EQ(group->presetAssignNumber(), 36);
}

TEST_F(GroupCtlrTest, ThePresetListFollowsItsPropertyAndTheGroupsPresetMessages)
{
    EXPECT_EQ(group->presetDetailAtIndex(0), nullptr) << "no list before 2001";
    auto* list = ostrel_base::ArrayList::create(ui.mm, 4);
    for (auto [name, id] : {std::pair{"A", 10}, {"B", 11}, {"C", 12}}) list->add(preset(name, id));
    group->handleEvent(property(2001, list));
    EXPECT_EQ(presetNames(), QStringList({"A", "B", "C"}));
    // A whole new list is reported as an update of preset 0.
    EXPECT_EQ(group->lastPresetUpdate().presetNum, 0);

    // 1108: a new preset at the end, then a new name for preset 1.
    group->handleEvent(ostrel_event::PresetMessage::create1108(ui.mm, module, EntityId{}, 3,
                                                               ostrel_base::String::create(ui.mm, "D"), 13, 1, 0));
    group->handleEvent(ostrel_event::PresetMessage::create1108(ui.mm, module, EntityId{}, 1,
                                                               ostrel_base::String::create(ui.mm, "Bee"), 11, 0, 0));
    // Index 3 equalled the count of three, so that message appended D; index 1 existed, so that
    // one replaced the name B.
    EXPECT_EQ(presetNames(), QStringList({"A", "Bee", "C", "D"}));
    ASSERT_NE(group->presetDetailForId(13), nullptr);
    // Both lookups return the same object, not copies of it.
    EXPECT_EQ(group->presetDetailForId(13), group->presetDetailAtIndex(3));

    // 1113 moves by the module rule; the reported number is the one the preset now has.
    struct MoveCase {
        int32_t from, to;
        QStringList order;
        int32_t reported;
    } moves[] = {{0, 2, {"Bee", "A", "C", "D"}, 1}, {2, 0, {"C", "Bee", "A", "D"}, 0}};
    // The second move starts from the first one's result. A goes from 0 to the front of C at 2 and
    // ends at 1, so 1 is reported and not the 2 that was sent. C then goes from 2 to the front of
    // the list and is reported as 0.
    for (const MoveCase& m : moves) {
        auto* offsets = ostrel_base::ArrayList::create(ui.mm, 2);
        offsets->add(ostrel_base::Integer::create(ui.mm, m.from));
        offsets->add(ostrel_base::Integer::create(ui.mm, m.to));
        group->handleEvent(
            ostrel_event::ModelEditedMessage::create(ui.mm, 1113, 0, module, EntityId{}, EntityId{}, nullptr, offsets));
        EXPECT_EQ(presetNames(), m.order) << m.from << " -> " << m.to;
        EXPECT_EQ(group->lastPresetUpdate().presetNum, m.reported);
    }
    // A move outside the list changes nothing.
    auto* far = ostrel_base::ArrayList::create(ui.mm, 2);
    far->add(ostrel_base::Integer::create(ui.mm, 1));
    // With four presets the largest legal target is 4, so the whole move is dropped instead of
    // being cut down to the end.
    far->add(ostrel_base::Integer::create(ui.mm, 9));
    group->handleEvent(ostrel_event::ModelEditedMessage::create(ui.mm, 1113, 0, module, EntityId{}, EntityId{}, nullptr, far));
    EXPECT_EQ(presetNames(), QStringList({"C", "Bee", "A", "D"}));

    // 1114: preset 1 deleted, preset 0 current.
    group->handleEvent(ostrel_event::PresetMessage::create1114(ui.mm, module, EntityId{}, 1, 0));
    EXPECT_EQ(presetNames(), QStringList({"C", "A", "D"}));
    EXPECT_EQ(group->currPresetNum(), 0);
    EXPECT_EQ(group->lastPresetUpdate().presetNum, 0);
    EXPECT_TRUE(group->lastPresetUpdate().changed);

    // 2005 replaces an entry by a copy; another length marks the modules edited.
    clear();
    // Index 1 now holds A, with id 10 and 16 beats. The new entry keeps the id but is 32 beats
    // long, and that difference in length is what triggers the 2035 command.
    ostrel_model::PresetDetail* longer = preset("A2", 10, 32);
    group->handleEvent(property(2005, longer, ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_EQ(presetNames(), QStringList({"C", "A2", "D"}));
    // The message's object is not the one stored, so a later change to it cannot reach into the
    // list.
    EXPECT_NE(group->presetDetailAtIndex(1), longer) << "the list holds its own copy";
    EXPECT_TRUE(propertySets().contains("2035=")) << propertySets().join(' ').toStdString();
    EXPECT_FALSE(group->lastPresetUpdate().changed);
}

// Every update method compares with the stored value first and sends a command only on a
// difference, so a dialog may hand back all its fields without marking the document as edited.
TEST_F(GroupCtlrTest, GroupDetailAnswersSendOnlyChangesAndRenumberThePresets)
{
    auto* list = ostrel_base::ArrayList::create(ui.mm, 4);
    for (auto [name, id] : {std::pair{"A", 10}, {"B", 11}, {"C", 12}}) list->add(preset(name, id));
    group->handleEvent(property(2001, list));
    // Drops whatever taking in the preset list caused to be sent, as the next check expects no
    // commands at all.
    clear();
    group->updateGroupName(group->groupName(), group->groupColor());
    group->updateGroupReset(group->resetOnPresetChange());
    EXPECT_TRUE(propertySets().isEmpty()) << "unchanged values send nothing";

    group->updateGroupName(QStringLiteral("Drums"), QColor(Qt::blue));
    EXPECT_EQ(group->groupName(), "Drums");
    EXPECT_EQ(group->groupColor().rgb(), QColor(Qt::blue).rgb());
    const QStringList named = propertySets();
    EXPECT_TRUE(named.contains("4001=Drums")) << named.join(' ').toStdString();
    EXPECT_TRUE(named.contains("4003=colour"));
    EXPECT_TRUE(named.contains("2034=")) << "the document is edited";

    // Automatic assignment off: the settings are sent, the presets keep their assignments.
    clear();
    // Read beforehand, because the test is about the number staying as it was, whatever it was.
    const uint32_t stored = group->presetDetailAtIndex(2)->getMidiAssignNumber();
    group->updatePresetMidiAssignType(1);
    group->updatePresetMidiAssignNumber(36);
    group->updatePresetMidiAssignChannel(2);
    group->updateGroupReset(0);
    EXPECT_EQ(group->presetDetailAtIndex(2)->getMidiAssignNumber(), stored);
    QStringList sets = propertySets();
    for (const char* expected : {"2028=1", "2029=36", "2030=2", "2012=0"})
        EXPECT_TRUE(sets.contains(QString::fromLatin1(expected))) << expected << " in " << sets.join(' ').toStdString();
    // On: preset i gets number 36 + i on the group's channel.
    group->updatePresetAutoAssign(1);
    // The type, number and channel stored while the automatic mode was off are applied now: A gets
    // 36, B 37 and C 38, and all three share channel 2.
    for (int32_t i = 0; i < 3; ++i) {
        ostrel_model::PresetDetail* d = group->presetDetailAtIndex(i);
        EXPECT_EQ(d->getMidiAssignType(), 1u);
        EXPECT_EQ(d->getMidiAssignNumber(), uint32_t(36 + i));
        EXPECT_EQ(d->getMidiAssignChannel(), 2u);
    }
    EXPECT_TRUE(propertySets().contains("2032=1"));
}

TEST_F(GroupCtlrTest, MetersReachTheInputPanelForMode0AndTheOutputPanelOtherwise)
{
    // Registered under a name the messages can carry, so the stack makes the probes itself and
    // they stand where real panels would.
    ostrel_oc_ctl::ZCPanelClasses::registerPanelClass<ProbePanel>(QStringLiteral("ZCProbeCtlr"));
    stack->handleEvent(added(1, "In", "Ostl_GroupIn", "ZCProbeCtlr", -1));
    stack->handleEvent(added(2, "A", "Ostl_Unknown", "ZCProbeCtlr", -1));
    stack->handleEvent(added(3, "Out", "Ostl_GroupOut", "ZCProbeCtlr", -1));
    // All three messages name the same class, so it is not the panel's class that makes the first
    // one the head and the third one the mix panel.
    auto* in = dynamic_cast<ProbePanel*>(stack->stackHeadModule());
    auto* a = dynamic_cast<ProbePanel*>(stack->moduleCtlrAt(1));
    auto* out = dynamic_cast<ProbePanel*>(stack->stackMixModule());
    ASSERT_TRUE(in && a && out);
    // The first argument is the mode. It only chooses the panel and is not passed on, so the
    // recorded lines begin with the arguments after it.
    group->meterAudioForMode(0, -6, 1);
    group->meterAudioForMode(1, -12, 0);
    group->meterMidiNote(2, 60, 100, 3);
    group->meterMidiNoteModifier(0, 4004, 64, 1);
    group->meterMidiCtl(1, 4006, 7, 90, 2);
    group->meterMidiProgEvent(1, 4009, 5);
    EXPECT_EQ(in->calls, QStringList({"audio -6 1", "mod 4004 64 1"}));
    // Modes 1 and 2 both end at the output panel: everything that is not 0 goes there.
    EXPECT_EQ(out->calls, QStringList({"audio -12 0", "note 60 100 3", "ctl 4006 7 90 2", "prog 4009 5"}));
    EXPECT_TRUE(a->calls.isEmpty());
}

TEST_F(GroupCtlrTest, WithoutASessionWindowTheFocusedPanelTakesTheKeysUntilItGoes)
{
    ostrel_oc_ctl::ZCPanelClasses::registerPanelClass<ProbePanel>(QStringLiteral("ZCProbeCtlr"));
    stack->handleEvent(added(2, "A", "Ostl_Unknown", "ZCProbeCtlr", -1));
    stack->handleEvent(added(3, "B", "Ostl_Unknown", "ZCProbeCtlr", -1));
    auto* a = dynamic_cast<ProbePanel*>(stack->moduleCtlrAt(0));
    auto* b = dynamic_cast<ProbePanel*>(stack->moduleCtlrAt(1));
    ASSERT_TRUE(a && b);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // False tells the caller that the key was not used.
    EXPECT_FALSE(group->keyDown(&down)) << "no focus, no taker";
    group->controllerWantsKeyboardFocus(a);
    group->controllerWantsKeyboardFocus(b);
    // Sent to the view rather than to the controller, so the way from the widget's key handling to
    // the focused panel is tested as well. sendEvent returns only after the event is handled, so
    // no settle is needed.
    QCoreApplication::sendEvent(group->view(), &down);
    QCoreApplication::sendEvent(group->view(), &up);
    // Giving the focus to B takes it from A, and A is told, so that two panels never show it at
    // once.
    EXPECT_EQ(a->calls, QStringList({"focus", "unfocus"}));
    EXPECT_EQ(b->calls, QStringList({"focus", "down x", "up x"}));
    // The focused panel's module is deleted: the keys go nowhere.
    stack->handleEvent(edited(1204, moduleId(3)));
    // A focus kept past the delete would send keys to a panel whose module is gone.
    EXPECT_EQ(group->keyboardFocusedController(), nullptr);
    EXPECT_FALSE(group->keyDown(&down));
}

// The preset panel and the timeline track hear what the group controller hears: the list and
// the current preset, the playlist settings, and the preset blocks that follow the presets.
TEST_F(GroupCtlrTest, ThePresetPanelAndTheTrackFollowTheGroupsPresets)
{
    ostrel_oc_ctl::ZCGroupPresetCtlr* panel = group->groupPresetCtlr();
    EXPECT_EQ(panel->numPresets(), 1) << "one item while there is no list";
    auto* list = ostrel_base::ArrayList::create(ui.mm, 4);
    for (auto [name, id, beats] : {std::tuple{"A", 10, 16}, {"B", 11, 8}, {"C", 12, 4}}) list->add(preset(name, id, beats));
    group->handleEvent(property(2001, list));
    // The group hands out the panel's own view, so the picker examined below is the one the user
    // sees.
    ASSERT_EQ(group->presetView(), panel->view());
    ostrel_views::ZVItemPicker* shown = panel->presetPicker();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->numItems(), 3);
    EXPECT_EQ(panel->numPresets(), 3);
    // 2004 carries the index of the current preset; the panel's number and the picker's selection
    // both have to follow it.
    group->handleEvent(property(2004, ostrel_base::Integer::create(ui.mm, 2)));
    EXPECT_EQ(panel->currPresetNum(), 2);
    EXPECT_EQ(shown->selectedItem(), 2);
    for (auto [id, value] : {std::pair{2023u, 96}, {2036u, 1}, {3302u, 2}})
        group->handleEvent(property(id, ostrel_base::Integer::create(ui.mm, value)));
    EXPECT_EQ(panel->playlistTotal(), 96);
    EXPECT_EQ(panel->exitLoop(), 1);
    EXPECT_EQ(panel->arrangeMode(), 2);
    // Automatic numbering on: the panel shows the list again.
    const int32_t reloads = panel->reloadCount();
    group->updatePresetAutoAssign(1);
    EXPECT_GT(panel->reloadCount(), reloads);

    // Recording: preset 0 (16 beats) from beat 4, the same preset again is skipped, then
    // preset 1 (8 beats) from beat 0 takes the place of the clip that starts inside it. A new
    // clip goes out with id 0; the group's answer places it under the id it was given.
    ostrel_oc_ctl::ZCGroupTrackCtlr* track = group->trackCtlr();
    auto trackEdits = [&] {
        // Each edit reads as type:clip:preset:start-end. The recorded events are cleared at the
        // end, so every call returns only the edits made since the one before.
        cycle();
        QStringList out;
        for (ostrel_base::Event* e : events)
            if (auto* t = dynamic_cast<ostrel_event::TrackEditCommand*>(e))
                out.append(QStringLiteral("%1:%2:%3:%4-%5")
                               .arg(t->getType())
                               .arg(t->getClipId())
                               .arg(t->getPresetId())
                               .arg(t->getStart())
                               .arg(t->getEnd()));
        clear();
        return out;
    };
    // Read from the timeline view and not from the commands, which shows when a clip is really on
    // screen.
    auto clipIds = [&] {
        std::vector<int32_t> ids;
        for (const ostrel_oc_ctl::ZVTimelineClip* c : track->timelineView()->allClips()) ids.push_back(c->clipId());
        return ids;
    };
    clear();
    track->recordPresetBlock(0, 4);
    track->recordPresetBlock(0, 8);
    const QStringList first = trackEdits();
    ASSERT_EQ(first.size(), 1) << first.join(' ').toStdString();
    // The preset part is the id 10, not the index 0 passed in. The end is the start plus the
    // preset's length, 4 + 16 = 20.
    EXPECT_TRUE(first[0].startsWith("6500:0:10:4-20")) << first[0].toStdString();
    // The model's answer gives the clip the id 7. Later edits need that id, because 0 is used for
    // every clip not yet answered.
    group->handleEvent(ostrel_event::TrackEditedMessage::create(ui.mm, ostrel_event::TrackEditedMessage::kInserted, 0,
                                                                module, EntityId{}, 7, 10, 4, 20));
    EXPECT_EQ(clipIds(), std::vector<int32_t>({7}));
    track->recordPresetBlock(1, 0);
    // Preset 1 covers beats 0 to 8 and clip 7 starts at 4, inside that range. The delete goes out
    // ahead of the insert, so the two blocks never overlap in the model.
    EXPECT_EQ(trackEdits(), QStringList({"6501:7:0:0-0", "6500:0:11:0-8"}));
    // The old clip leaves the view at once, while the new one is shown only when the answer brings
    // its id.
    EXPECT_TRUE(clipIds().empty());
    group->handleEvent(ostrel_event::TrackEditedMessage::create(ui.mm, ostrel_event::TrackEditedMessage::kInserted, 0,
                                                                module, EntityId{}, 8, 11, 0, 8));
    EXPECT_EQ(clipIds(), std::vector<int32_t>({8}));

    // The row's menu names the presets until the list changes; a deleted preset's blocks go.
    ASSERT_EQ(track->contextualMenu()->numItems(), 3);
    group->handleEvent(property(2017, preset("Bee", 11, 8), ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_FALSE(track->hasContextualMenu());
    // Builds the menu again, so that the check after the delete can tell that it was dropped a
    // second time.
    track->contextualMenu();
    group->handleEvent(ostrel_event::PresetMessage::create1114(ui.mm, module, EntityId{}, 1, 0));
    // Clip 8 was recorded for preset id 11, which is the one at index 1 that was deleted.
    EXPECT_EQ(trackEdits(), QStringList({"6501:8:0:0-0"}));
    EXPECT_TRUE(clipIds().empty());
    EXPECT_FALSE(track->hasContextualMenu());
    EXPECT_EQ(panel->presetPicker()->numItems(), 2);

    // Through 2004 only while the track records presets and the rack's transport records.
    group->handleEvent(property(2004, ostrel_base::Integer::create(ui.mm, 1)));
    EXPECT_TRUE(trackEdits().isEmpty());
}

// A preset without a length records a clip of one beat that grows a beat at a time, each growth
// one 6502; a report inside the clip changes nothing.
TEST_F(GroupCtlrTest, APresetWithoutALengthRecordsAndGrowsAsOneBeat)
{
    auto* list = ostrel_base::ArrayList::create(ui.mm, 2);
    // A length of 0 beats; a clip of that length would have no extent, hence the single beat.
    list->add(preset("Empty", 10, 0));
    group->handleEvent(property(2001, list));
    ostrel_oc_ctl::ZCTracksCtlr tracks(nullptr);
    // Ties the track to these tracks, through which the clock values given below reach it.
    tracks.createTrackForGroup(group.get(), 0);
    ostrel_oc_ctl::ZCGroupTrackCtlr* track = group->trackCtlr();
    ASSERT_EQ(track->parentTracksCtlr(), &tracks);
    // Sends a clock report with the beat as the third value, behind two integers. The float keeps
    // the part of the beat that decides whether the clip's end has been passed.
    auto clockAt = [&](double beat) {
        auto* values = ostrel_base::ParamValueArray::create(ui.mm, 8);
        for (float v : {3.0f, 0.0f}) values->addInt(int32_t(v));
        values->addFloat(float(beat));
        values->addInt(0);
        tracks.handleClockChangedParams(values);
    };
    auto trackEdits = [&] {
        cycle();
        QStringList out;
        for (ostrel_base::Event* e : events)
            if (auto* t = dynamic_cast<ostrel_event::TrackEditCommand*>(e))
                out.append(QStringLiteral("%1:%2:%3-%4").arg(t->getType()).arg(t->getClipId()).arg(t->getStart()).arg(t->getEnd()));
        clear();
        return out;
    };
    track->setPresetRecEnabled(true);
    clockAt(2.4);
    clear();
    track->beginTrackRecording();
    // Recording began at 2.4. The clip starts on the whole beat before it, 2, and lasts one beat,
    // so it ends at 3.
    EXPECT_EQ(trackEdits(), QStringList({"6500:0:2-3"}));
    // The growth commands have to name a clip, so the id 5 must be known before the clock moves
    // on.
    group->handleEvent(ostrel_event::TrackEditedMessage::create(ui.mm, ostrel_event::TrackEditedMessage::kInserted, 0,
                                                                module, EntityId{}, 5, 10, 2, 3));
    ASSERT_NE(track->lastInsertedClip(), nullptr);
    clockAt(2.9);
    // 2.9 is still in front of the clip's end at 3.
    EXPECT_TRUE(trackEdits().isEmpty());
    clockAt(3.2);
    // 3.2 has passed the end at 3, so the end moves to 4. The start stays at 2, and the same clip
    // is lengthened instead of a second one being added.
    EXPECT_EQ(trackEdits(), QStringList({"6502:5:2-4"}));
    clockAt(4.1);
    EXPECT_EQ(trackEdits(), QStringList({"6502:5:2-5"}));
    track->endTrackRecording();
}

// The group-detail dialog shows the stored values (the assignment rows only while automatic
// assignment is on, channel 0 as "1") and OK hands back what it shows: only changes are sent.
TEST_F(GroupCtlrTest, TheGroupDetailDialogEditsTheStacksSettings)
{
    group->updateGroupName(QStringLiteral("Bass"), QColor(Qt::darkGreen));
    group->handleEvent(property(2029, ostrel_base::Integer::create(ui.mm, 36)));
    group->handleEvent(property(2028, ostrel_base::Integer::create(ui.mm, 1)));
    // Sends off and then drops the commands the preparation caused, so the check after the first
    // OK sees only the dialog's own.
    cycle();
    clear();
    DialogScript script(QStringLiteral("okButton"));
    bool rowsHidden = false;
    QString channelShown, nameShown;
    script.whileOpen = [&](QDialog* dialog) {
        // Qt reports a child widget as visible only while its parents are shown, so without this
        // the assignment rows would look hidden in every case.
        dialog->show();
        nameShown = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text();
        rowsHidden = !dialog->findChild<QSpinBox*>(QStringLiteral("midiAssnNumBox"))->isVisible();
        channelShown = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnChannelMenu"))->currentText();
        ostrel_views_test::saveShot(dialog, QStringLiteral("Dialogs/groupdetail-off"));
    };
    // Runs the dialog to its end: the script's callback looks at it while it is open, then the
    // named button closes it. The result is 1 for OK and 0 for Cancel.
    EXPECT_EQ(group->editGroupDetail(), 1);
    EXPECT_EQ(script.count(), 1);
    EXPECT_EQ(nameShown, "Bass");
    EXPECT_TRUE(rowsHidden) << "automatic assignment off shows no assignment rows";
    EXPECT_EQ(channelShown, "1");
    EXPECT_TRUE(propertySets().isEmpty()) << "nothing changed: " << propertySets().join(' ').toStdString();

    // Changed in the dialog: a name, reset off, automatic assignment on channel 5 from 40.
    script.whileOpen = [&](QDialog* dialog) {
        dialog->show();
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Bass 2"));
        auto* reset = dialog->findChild<QComboBox*>(QStringLiteral("resetOnPresetChangeMBtn"));
        // Looks the entry up by the value stored with it, so the test does not depend on the order
        // of the menu.
        reset->setCurrentIndex(reset->findData(0));
        auto* on = dialog->findChild<QComboBox*>(QStringLiteral("autoAssnMenu"));
        on->setCurrentIndex(on->findData(1));
        // Read after the assignment is switched on and while the dialog is still open, so it shows
        // that the rows appear at once.
        rowsHidden = !dialog->findChild<QSpinBox*>(QStringLiteral("midiAssnNumBox"))->isVisible();
        dialog->findChild<QSpinBox*>(QStringLiteral("midiAssnNumBox"))->setValue(40);
        auto* channel = dialog->findChild<QComboBox*>(QStringLiteral("midiAssnChannelMenu"));
        // The menu's values count channels from 1 and the group's from 0, so choosing 5 sends 2030
        // with 4.
        channel->setCurrentIndex(channel->findData(5));
        ostrel_views_test::saveShot(dialog, QStringLiteral("Dialogs/groupdetail-on"));
    };
    EXPECT_EQ(group->editGroupDetail(), 1);
    EXPECT_FALSE(rowsHidden) << "turning the assignment on shows its rows";
    const QStringList sets = propertySets();
    for (const char* expected : {"4001=Bass 2", "2012=0", "2032=1", "2029=40", "2030=4"})
        EXPECT_TRUE(sets.contains(QString::fromLatin1(expected))) << expected << " in " << sets.join(' ').toStdString();
    // The dialog handed the type back along with the rest, but it equals the stored 1, so no
    // command is sent for it.
    EXPECT_FALSE(sets.contains("2028=1")) << "the type did not change";
    EXPECT_EQ(group->groupName(), "Bass 2");
    EXPECT_EQ(group->presetAssignChannel(), 4);

    // Cancel hands nothing back.
    clear();
    script.setAnswers({QStringLiteral("cancelButton")});
    script.whileOpen = [](QDialog* dialog) {
        // The field is changed before the dialog is cancelled, so an answer taken over by mistake
        // would show as the name "Gone".
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Gone"));
    };
    EXPECT_EQ(group->editGroupDetail(), 0);
    EXPECT_EQ(group->groupName(), "Bass 2");
    EXPECT_TRUE(propertySets().isEmpty());
}

} // namespace
} // namespace ostrel_oc_ctl_test
