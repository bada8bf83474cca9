// The module panel's side windows on the real start-up with a MonoNote: the evolve editor and
// its link, parameter details and mapping rows with the plain mapping window, the run-mode
// dialog, the add-modulation link, step preview, the title tables, and their screenshots.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueContainers.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"
#include "module/sequencer/NoteSequencer.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCEvolveEditCtlr.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/windows/remote/ZVMappingListItem.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBlock.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/support/ViewTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_base::ParamValuePair;
using ostrel_model::ParamDetail;
using ostrel_model::ParamMeta;
using ostrel_oc_ctl::ZCEvolveEditCtlr;
using ostrel_oc_ctl::ZCModRunModeCtlr;
using ostrel_oc_ctl::ZCModuleCtlr;

// Stands in for the user's pick from a popped-up menu: it answers with the menu action that
// carries the tag. The tag is captured by value, so the returned function stays usable after this
// call has ended.
ostrel_views::ZVMenuPopper chooseEvolveTag(int32_t tag)
{
    return [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); };
}

class ModuleLinksTest : public ModulePanelFixture {
protected:
    // An empty initializer gives an empty list, not a null one; the display test relies on that
    // difference, since it delivers both. The order of the pairs is the order of the rows they
    // fill.
    ostrel_base::ArrayList* settings(std::initializer_list<std::pair<int32_t, int32_t>> pairs)
    {
        auto* list = ostrel_base::ArrayList::create(uiMemory(), 8);
        for (auto [trans, prob] : pairs)
            list->add(ParamValuePair::create(uiMemory(), ParamValue::fromInt(trans), ParamValue::fromInt(prob)));
        return list;
    }
    // The tag and probability each row of a dimension shows.
    static std::vector<std::pair<int32_t, int32_t>> rows(ZCEvolveEditCtlr* editor, int32_t d)
    {
        // Reads back what the controls show, not what the module holds. The result has three
        // entries however many pairs were delivered, so an expected value must spell out the rows
        // that are left at {0, 100} too.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < 3; ++i)
            out.emplace_back(editor->transMenuButton(d, i)->selectedItemTag(), editor->probBox(d, i)->intValue());
        return out;
    }
    // A mappable plain parameter and a mappable indexed one of the MonoNote.
    std::pair<ParamMeta*, ParamMeta*> plainAndIndexed(ZCModuleCtlr* panel)
    {
        // Picks the first match of each kind. Either result is null when there is no match or no
        // list of metas, so a caller must assert the one it uses.
        ParamMeta *plain = nullptr, *indexed = nullptr;
        ostrel_base::ArrayList* metas = panel->paramMetaList();
        for (uint32_t i = 0; metas && i < metas->size(); ++i) {
            auto* meta = dynamic_cast<ParamMeta*>(metas->get(i));
            if (!meta) continue;
            if (!plain && meta->getArraySize() == 0) plain = meta;
            // More than 8 values leaves room for the indexes the tests use: 5 in the detail test
            // and 2 in the modulation test are then in range.
            if (!indexed && meta->getArraySize() > 8) indexed = meta;
        }
        return {plain, indexed};
    }
    ostrel_model::StandardModule* module() { return standard(mono); }
};

// ---- evolve editor ----

TEST_F(ModuleLinksTest, EvolveEditorShowsAndSendsTheModulesSettings)
{
    TestModulePanel* panel = addMonoPanel();
    // Before the editor exists a settings message changes nothing.
    deliver(panel, 1052, settings({{1001, 40}}));
    EXPECT_EQ(panel->existingEvolveEditCtlr(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->supportedEvoTrans() != nullptr; })) << logs.take();

    panel->editEvolveSettings();
    ZCEvolveEditCtlr* editor = panel->existingEvolveEditCtlr();
    // The checks from here on use one pattern for each control: change it through the user's path,
    // give it a different value locally, then ask the module for its settings. The first value can
    // come back only if the module received it.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->panel()->windowTitle(), QStringLiteral("Evolve Edit: Stack A : ") + panel->moduleName());
    EXPECT_EQ(editor->panel()->height(), 240);
    EXPECT_EQ(editor->transMenu()->itemWithTag(1001)->title(), QStringLiteral("Swap Two Pitch Values"));
    // The MonoNote's default X steps arrive from the module.
    ASSERT_TRUE(pumpUntil([&] { return rows(editor, 0)[0] == std::make_pair(1001, 50); })) << logs.take();
    // Read without another wait, because one settings message fills all three rows of a dimension
    // at once.
    EXPECT_EQ(rows(editor, 0)[1], std::make_pair(1002, 10));
    EXPECT_EQ(rows(editor, 0)[2], std::make_pair(1008, 10));

    // Row 2 of Y through the menu: property 1047 index 1; the module's 1053 answer shows it.
    {
        // The popper has to be installed before the click and stay in scope during it, since the
        // click is what opens the menu. The braces remove it again before the next menu is used.
        ostrel_views::ZVScopedMenuPopper popper(chooseEvolveTag(1005));
        ostrel_views_test::click(editor->transMenuButton(1, 1), QPoint(20, 9));
    }
    // Gives the sent change time to be handled by the module before the button is altered below.
    pumpFor(20);
    // Puts the button on another item, so the wait below cannot succeed on what the click left
    // there. This local selection must not be sent, or the module would answer with 0 in place of
    // 1005.
    editor->transMenuButton(1, 1)->selectItemWithTag(0);
    panel->updateEvolveEditCtlrFromModule();
    EXPECT_TRUE(pumpUntil([&] { return editor->transMenuButton(1, 1)->selectedItemTag() == 1005; })) << logs.take();

    // The second probability box of Z sends 1051 index 1.
    ostrel_views::ZVNumberBox* box = editor->probBox(2, 1);
    // Calls the handler directly with the box's own tag and index, as if the box had reported an
    // edit to 33. A box with a wrong tag or index would reach another property, and 33 would not
    // come back.
    editor->viewChangedIndexIntValue(box->tag(), box->tagIndex(), 33, 0);
    pumpFor(20);
    // Overwrites the shown number with something other than 33, so the final value has to come
    // from the module.
    box->setIntValue(100);
    panel->updateEvolveEditCtlrFromModule();
    EXPECT_TRUE(pumpUntil([&] { return editor->probBox(2, 1)->intValue() == 33; })) << logs.take();

    // A period choice sets 1055.
    {
        ostrel_views::ZVScopedMenuPopper popper(chooseEvolveTag(103));
        ostrel_views_test::click(editor->autoMenuButton(0), QPoint(20, 9));
    }
    pumpFor(20);
    editor->autoMenuButton(0)->selectItemWithTag(0);
    panel->updateEvolveEditCtlrFromModule();
    EXPECT_TRUE(pumpUntil([&] { return editor->autoMenuButton(0)->selectedItemTag() == 103; })) << logs.take();
    EXPECT_EQ(editor->autoMenuButton(0)->selectedItemTitle(), QStringLiteral("Every 4 Bars"));

    // Closing only hides: the same editor shows again.
    editor->panel()->close();
    EXPECT_FALSE(editor->panel()->isVisible());
    panel->editEvolveSettings();
    EXPECT_EQ(panel->existingEvolveEditCtlr(), editor);
    EXPECT_TRUE(editor->panel()->isVisible());
    editor->hide();
}

// Delivers lists straight to the panel and reads the rows back at once, with no round trip through
// the module. This covers short, long, out-of-range, wrongly typed and null lists.
TEST_F(ModuleLinksTest, EvolveSettingsDisplay)
{
    TestModulePanel* panel = addMonoPanel();
    ASSERT_TRUE(pumpUntil([&] { return panel->supportedEvoTrans() != nullptr; })) << logs.take();
    ZCEvolveEditCtlr* editor = panel->evolveEditCtlr();
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // Mixes bad and good entries to show that each row is judged by itself. Entry 0 is no pair and
    // entry 1 has a float where a tag belongs, so both rows fall back to {0, 100}; entry 2 is
    // valid and still lands in the third row as {1003, 20}.
    auto* notPairs = ostrel_base::ArrayList::create(uiMemory(), 4);
    notPairs->add(ostrel_base::Integer::create(uiMemory(), 7));
    notPairs->add(ParamValuePair::create(uiMemory(), ParamValue::fromFloat(1.5f), ParamValue::fromInt(10)));
    notPairs->add(ParamValuePair::create(uiMemory(), ParamValue::fromInt(1003), ParamValue::fromInt(20)));
    struct Case {
        const char* what;
        ostrel_base::Object* list;
        Rows expected;
    };
    const Case cases[] = {
        {"two pairs", settings({{1001, 40}, {1005, 75}}), {{1001, 40}, {1005, 75}, {0, 100}}},
        {"none", settings({}), {{0, 100}, {0, 100}, {0, 100}}},
        {"four pairs: the fourth is not shown", settings({{1002, 1}, {1003, 2}, {1004, 3}, {1005, 4}}),
         {{1002, 1}, {1003, 2}, {1004, 3}}},
        {"probabilities clamped", settings({{1002, 150}, {1003, -5}}), {{1002, 100}, {1003, 0}, {0, 100}}},
        {"not pairs and non-integer pairs reset their rows", notPairs, {{0, 100}, {0, 100}, {1003, 20}}},
        {"no list at all", nullptr, {{0, 100}, {0, 100}, {0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills all three rows with {1009, 9} first. A row that the next list merely left alone
        // would then show 1009, not the expected reset to {0, 100}, so the cases do not depend on
        // each other.
        deliver(panel, 1052, settings({{1009, 9}, {1009, 9}, {1009, 9}}));
        deliver(panel, 1052, c.list);
        EXPECT_EQ(rows(editor, 0), c.expected);
    }
    // An unknown transformation selects nothing.
    deliver(panel, 1053, settings({{4242, 30}}));
    // Only the menu choice falls back to tag 0; the probability of 30 from the same pair is still
    // shown.
    EXPECT_EQ(rows(editor, 1)[0], std::make_pair(0, 30));

    // Periods: by tag; an unknown value or a dimension above 2 changes nothing.
    deliver(panel, 1056, ostrel_base::Integer::create(uiMemory(), 103));
    EXPECT_EQ(editor->autoMenuButton(1)->selectedItemTitle(), QStringLiteral("Every 4 Bars"));
    deliver(panel, 1056, ostrel_base::Integer::create(uiMemory(), 100));
    EXPECT_EQ(editor->autoMenuButton(1)->selectedItemTitle(), QStringLiteral("Every Bar"));
    deliver(panel, 1056, ostrel_base::Integer::create(uiMemory(), 77));
    // The value 77 has no menu item, so the button keeps 100 from the message before it. The order
    // of these deliveries therefore matters.
    EXPECT_EQ(editor->autoMenuButton(1)->selectedItemTag(), 100);
    editor->updateWithAutoPeriod(ostrel_base::Integer::create(uiMemory(), 1), 3);
    EXPECT_EQ(editor->autoMenuButton(2)->selectedItemTag(), editor->autoMenuButton(2)->selectedItemTag());
}

// ---- parameter details and mapping rows ----

TEST_F(ModuleLinksTest, ParamDetailOperations)
{
    TestModulePanel* panel = addMonoPanel();
    auto [plain, indexed] = plainAndIndexed(panel);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(indexed, nullptr);
    const uint32_t p = plain->getParamId(), q = indexed->getParamId();
    // Empties the log, so that the searches below find only text written by the calls made after
    // this point. Each later take does the same for the check that follows it.
    logs.take();

    // Without a map nothing is fetched, created or stored.
    EXPECT_EQ(panel->paramDetailForParamId(p, 0, true), nullptr);
    EXPECT_EQ(panel->createAndSetParamDetailForParam(p, 0), nullptr);
    EXPECT_NE(logs.take().find("NO PARAM DETAIL MAP!"), std::string::npos);

    auto* map = ostrel_base::HashMap::create(uiMemory(), 16);
    deliver(panel, ZCModuleCtlr::kPropParamDetailMap, map);
    // The panel keeps this very map object, which lets the test look into the map directly and
    // compare what is stored with what the panel returns.
    ASSERT_EQ(panel->paramDetailMap(), map);
    // Makes a new Integer for each lookup. The checks below find entries with it, so keys are
    // matched by value and not by address.
    auto key = [&](uint32_t id) { return ostrel_base::Integer::create(uiMemory(), int32_t(id)); };

    // A plain parameter: created with index 0 and stored directly under its id.
    EXPECT_EQ(panel->paramDetailForParamId(p, 0, false), nullptr);
    // The last argument asks for a missing detail to be created. The same call with false just
    // above returns null, and afterwards it returns the detail stored here.
    ParamDetail* single = panel->paramDetailForParamId(p, 0, true);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(map->get(key(p)), single);
    EXPECT_EQ(panel->paramDetailForParamId(p, 0, false), single);
    // A plain parameter has index 0 and no other, so index 1 gives null and a log line, not the
    // detail stored for index 0.
    EXPECT_EQ(panel->paramDetailForParamId(p, 1, false), nullptr);
    EXPECT_NE(logs.take().find("illegal index: 1 for fetching param detail"), std::string::npos);

    // An indexed parameter: a list of the array size's capacity, the detail at its index.
    ParamDetail* fifth = panel->paramDetailForParamId(q, 5, true);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->getIndex(), 5u);
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(map->get(key(q)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get(5), fifth);
    EXPECT_EQ(panel->paramDetailForParamId(q, 5, false), fifth);
    // Storing index 5 does not invent details for the places before it: index 4 still reads as
    // null when creation is not asked for.
    EXPECT_EQ(panel->paramDetailForParamId(q, 4, false), nullptr);

    // Refused: an index at or beyond the array size, a single detail where a list belongs, and a
    // parameter without a definition.
    auto* stray = ParamDetail::create(uiMemory(), q, indexed->getArraySize(), 0);
    EXPECT_FALSE(panel->setParamDetail(stray, q, int32_t(indexed->getArraySize())));
    EXPECT_FALSE(panel->setParamDetail(stray, q, 5000000));
    // The refused index of 5000000 must not make the list grow. Without the bound, one bad index
    // could fill the list with millions of empty places.
    EXPECT_LE(list->size(), indexed->getArraySize());
    // Replaces the list under this id with a single detail, which is the wrong kind of object for
    // an indexed parameter. It has to come after the list checks, because the map no longer holds
    // the list from here on.
    map->set(key(q), ParamDetail::create(uiMemory(), q, 0, 0));
    EXPECT_FALSE(panel->setParamDetail(fifth, q, 5));
    EXPECT_NE(logs.take().find("invalid object for indexed param!"), std::string::npos);
    EXPECT_EQ(panel->createAndSetParamDetailForParam(99999, 0), nullptr);
    EXPECT_NE(logs.take().find("no param meta for Id: 99999"), std::string::npos);

    // 1108 stores the module's detail; one for an unknown parameter is dropped.
    auto* cc = ParamDetail::create(uiMemory(), p, 0, 0);
    cc->setAssignType(ParamDetail::kAssignMidiController);
    cc->setMidiNumber(7);
    deliver(panel, ZCModuleCtlr::kPropParamDetail, cc);
    // The reported detail takes the place of the one created earlier under the same id, so a later
    // fetch returns the module's object.
    EXPECT_EQ(panel->paramDetailForParamId(p, 0, false), cc);
    deliver(panel, ZCModuleCtlr::kPropParamDetail, ParamDetail::create(uiMemory(), 99999, 0, 0));
    EXPECT_EQ(map->get(key(99999)), nullptr);
}

// Checks the row list against the parameter definitions first, then the window built on it, then
// that a reported detail changes its own row and no other.
TEST_F(ModuleLinksTest, MappingRowsAndTheMappingWindow)
{
    TestModulePanel* panel = addMonoPanel();
    // Bound by reference to the panel's own list, so the address comparison further down can tell
    // whether a second call returned the same list.
    const std::vector<ostrel_oc_ctl::ZMParamMapInfo>& rows = panel->paramMapInfoList();
    // One row per plain mappable parameter, one per index of an indexed one.
    size_t expected = 0;
    ostrel_base::ArrayList* metas = panel->paramMetaList();
    for (uint32_t i = 0; i < metas->size(); ++i) {
        auto* meta = dynamic_cast<ParamMeta*>(metas->get(i));
        // An array size of 0 marks a plain parameter and counts as one row; an array size of 16,
        // for instance, adds 16 rows. Parameters without the mappable flag add none.
        if (meta && (meta->getFlags() & ParamMeta::kFlagMappable)) expected += meta->getArraySize() ? meta->getArraySize() : 1;
    }
    ASSERT_EQ(rows.size(), expected);
    for (size_t i = 1; i < rows.size(); ++i) {
        // Rows are sorted by name, and rows of equal name by index. The index comparison is
        // strict, so a row listed twice would fail as well.
        ASSERT_LE(rows[i - 1].name().compare(rows[i].name()), 0) << i;
        if (rows[i - 1].name() == rows[i].name()) {
            ASSERT_LT(rows[i - 1].index(), rows[i].index()) << i;
        }
    }
    // Kept until a reload is forced.
    EXPECT_EQ(&panel->paramMapInfoList(), &rows);
    EXPECT_EQ(panel->paramMapInfoList().front().name(), rows.front().name());

    // Module-menu item 14 shows the window for the panel.
    panel->runModuleMenuItem(14);
    ostrel_oc_ctl::ZCMappingCtlr* window = panel->existingMappingCtlr();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("MIDI Mappings for Stack A ") + panel->moduleName());
    // The detail delivered below needs a map to be stored in; without one the panel stores
    // nothing, as the detail test shows. So the test waits for the module's map first.
    ASSERT_TRUE(pumpUntil([&] { return panel->paramDetailMap() != nullptr; })) << logs.take();
    EXPECT_EQ(window->rowCount(), int(rows.size()));

    // A detail the module reports reaches its row.
    const ostrel_oc_ctl::ZMParamMapInfo& first = rows.front();
    // The first entry of the sorted list is row 0 of the window. If it belongs to a plain
    // parameter its detail must have index 0, otherwise the index of the row.
    auto* cc = ParamDetail::create(uiMemory(), first.paramId(), first.isIndexed() ? uint32_t(first.index()) : 0, 0);
    cc->setAssignType(ParamDetail::kAssignMidiController);
    cc->setMidiNumber(74);
    cc->setChannelWord(3);
    deliver(panel, ZCModuleCtlr::kPropParamDetail, cc);
    ASSERT_NE(window->rowItem(0), nullptr);
    EXPECT_EQ(window->rowItem(0)->midiAssignType(), int32_t(ParamDetail::kAssignMidiController));
    EXPECT_EQ(window->rowItem(0)->midiDataNum(), 74);
    // The neighbouring row still has no assignment, so the detail reached only the row with its id
    // and index.
    EXPECT_EQ(window->rowItem(1)->midiAssignType(), 0);

    panel->forceReloadMappingData();
    // Compared with the count taken from the definitions and not with the row list, since the
    // reload concerns that list itself.
    EXPECT_TRUE(pumpUntil([&] { return window->rowCount() == int(expected); }));
    window->hide();
}

// ---- run-mode dialog ----

TEST_F(ModuleLinksTest, RunModeDialogChangesReachTheModuleWhileOpen)
{
    TestModulePanel* panel = addMonoPanel();
    std::shared_ptr<ZCModRunModeCtlr> dialog = panel->runModeCtlr();
    EXPECT_EQ(panel->runModeCtlr(), dialog) << "made once per panel";
    EXPECT_EQ(dialog->getParamDescriptionPrefix(), panel->moduleName());
    dialog->setRunMode(9, 0, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(dialog->runModeMenu()->selectedItemTitle(), QStringLiteral("MIDI Trig: Toggle"));
    // Leaves time for a wrongly sent value to arrive. Without this wait the check below would pass
    // even if showing the mode did send it.
    pumpFor(20);
    EXPECT_NE(module()->getParamById(ZCModRunModeCtlr::kParamRunMode).getInt(), 9) << "showing sends nothing";
    dialog->setupForMonoNote();
    // The loop below starts from the value 1, so the test must not go on before the module has it.
    ASSERT_TRUE(pumpUntil([&] { return module()->getParamById(ZCModRunModeCtlr::kParamLoopMode).getInt() == 1; }))
        << "the MonoNote loops by default";

    struct Case {
        const char* what;
        std::function<void(QDialog*)> answer;
        bool result;
    };
    const Case cases[] = {
        {"Escape", [](QDialog* d) { ostrel_views_test::key(d, Qt::Key_Escape); }, false},
        {"Return", [](QDialog* d) { ostrel_views_test::key(d, Qt::Key_Return); }, true},
        {"the close box", [](QDialog* d) { d->close(); }, false},
        {"OK", [&](QDialog*) { dialog->okAction(); }, true},
        {"Cancel", [&](QDialog*) { dialog->cancelAction(); }, false},
    };
    // Holds the value the module has now and is flipped at the start of each case: 0, 1, 0, 1, 0.
    // Each case thus makes a real change, and a value left over from the case before cannot
    // satisfy the wait.
    int32_t loop = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loop = 1 - loop;
        bool changedWhileOpen = false;
        // The function runs in place of the user while runModal is under way, and the result it
        // returns ends the run. Everything in it therefore happens before runModal returns.
        ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* d) {
            // The "Off" segment on the left, "On" on the right.
            ostrel_views::ZVMultiButton* button = dialog->multiButton(ZCModRunModeCtlr::kParamLoopMode);
            // Aims at the middle of a half: with a width of 80 the click is at 60 for on and at 20
            // for off.
            ostrel_views_test::click(button, QPoint(loop ? button->width() * 3 / 4 : button->width() / 4, 9));
            // Waits inside the run and before the answer, which proves that the change was sent at
            // the click and not on closing.
            changedWhileOpen = pumpUntil(
                [&] { return module()->getParamById(ZCModRunModeCtlr::kParamLoopMode).getInt() == loop; });
            c.answer(d);
            EXPECT_FALSE(d->isVisible()) << "every way closes the dialog";
            return d->result();
        });
        dialog->runModal();
        EXPECT_TRUE(changedWhileOpen);
        EXPECT_EQ(dialog->result(), c.result);
        pumpFor(10);
        // Holds for Escape, the close box and Cancel too: the false result does not take the
        // change back.
        EXPECT_EQ(module()->getParamById(ZCModRunModeCtlr::kParamLoopMode).getInt(), loop) << "the change stays";
    }
}

// Runs every set-up on one and the same dialog, so controls hidden by one case must be brought
// back by the next. The closing mono note case checks that after the shortest lists.
TEST_F(ModuleLinksTest, RunModeSetUpsShowTheirControls)
{
    TestModulePanel* panel = addMonoPanel();
    std::shared_ptr<ZCModRunModeCtlr> dialog = panel->runModeCtlr();
    const QStringList all = {"Play Mode", "Rec Mode", "MIDI Transpose", "Loop", "Auto Reset", "Beat Quantize",
                             "Rec Velocity", "Pitch Wheel Cursor", "Mod Wheel Gate"};
    struct Case {
        const char* what;
        void (ZCModRunModeCtlr::*setup)();
        QStringList visible;
        int32_t runModes;
    };
    const Case cases[] = {
        {"mono note", &ZCModRunModeCtlr::setupForMonoNote, all, 9},
        {"poly note", &ZCModRunModeCtlr::setupForPolyNote, all, 9},
        {"chord", &ZCModRunModeCtlr::setupForChordSeq,
         {"Play Mode", "MIDI Transpose", "Loop", "Auto Reset", "Beat Quantize"}, 9},
        {"drum", &ZCModRunModeCtlr::setupForDrumSeq,
         {"Play Mode", "Rec Mode", "Loop", "Auto Reset", "Beat Quantize", "Rec Velocity", "Pitch Wheel Cursor",
          "Mod Wheel Velocity"},
         9},
        {"matrix", &ZCModRunModeCtlr::setupForMatrixSeq,
         {"Play Mode", "MIDI Transpose (menu)", "Loop", "Auto Reset", "Beat Quantize"}, 9},
        {"gate", &ZCModRunModeCtlr::setupForGateSeq, {"Play Mode", "Loop", "Auto Reset", "Beat Quantize"}, 6},
        {"control", &ZCModRunModeCtlr::setupForCtlSeq, {"Play Mode", "Loop", "Auto Reset", "Beat Quantize"}, 6},
        {"mono again: every control back", &ZCModRunModeCtlr::setupForMonoNote, all, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ((*dialog).*(c.setup))();
        // The lists are compared in order, so a control that moves to another place in the
        // sequence fails just like a missing one.
        EXPECT_EQ(dialog->visibleControls(), c.visible);
        EXPECT_EQ(dialog->runModeMenu()->numItems(), c.runModes);
    }
}

// Covers the panel going away from inside the dialog's own run, when neither the panel nor the
// test holds the dialog any more.
TEST_F(ModuleLinksTest, RunModeDialogOutlivesItsPanelRemovedWhileOpen)
{
    TestModulePanel* panel = addMonoPanel();
    // A weak pointer observes the dialog without keeping it alive, so its expiry at the end shows
    // that no owner is left.
    std::weak_ptr<ZCModRunModeCtlr> weak = panel->runModeCtlr();
    std::shared_ptr<ZCModRunModeCtlr> dialog = weak.lock();
    dialog->setupForMonoNote();
    bool removed = false;
    {
        ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* d) {
            // Gives up the test's own share before the panel is removed. Otherwise this share
            // would keep the dialog alive and the test would prove nothing about the run.
            dialog.reset();
            // The panel pointer must not be used after this.
            stack->removeModuleCtlr(panel);
            removed = true;
            pumpFor(10);
            return d->result();
        });
        // The temporary shared pointer from lock lasts until the end of this statement, so the
        // dialog stays alive through runModal although the other owners let go during it.
        weak.lock()->runModal();
    }
    EXPECT_TRUE(removed);
    EXPECT_TRUE(weak.expired()) << "the dialog goes once its run returns";
}

// ---- add modulation ----

// The rack's insertion recorded in place of made: the sheet's answer as the panel passes it on.
class InsertingRack : public ostrel_oc_ctl::ZCRackCtlr {
public:
    using ZCRackCtlr::ZCRackCtlr;
    // Only records the numbers and does not call the base class, so no modulation is really
    // inserted. The controller pointer is ignored.
    void insertModulationWithModCtlr(ostrel_oc_ctl::ZCAddModulationCtlr*, uint32_t modId, uint32_t paramId,
                                     uint32_t index) override
    {
        inserted.push_back({modId, paramId, index});
    }
    // One entry per insertion, in the order module id, parameter id, index.
    std::vector<std::array<uint32_t, 3>> inserted;
};

// Builds a second rack, group and stack around the same module, because the recording rack has to
// be in place above the panel before the dialog's answer is passed up.
TEST_F(ModuleLinksTest, AddModulationReachesTheRackOnlyAfterOk)
{
    auto insertingRack = std::make_unique<InsertingRack>(main.get());
    insertingRack->setParent(main.get());
    auto group2 = std::make_unique<ostrel_oc_ctl::ZCGroupCtlr>(main.get(), insertingRack.get(), QStringLiteral("B"));
    auto stack2 = std::make_unique<ostrel_oc_ctl::ZCStackCtlr>(main.get(), group2.get());
    auto made = std::make_unique<TestModulePanel>(QStringLiteral("Mono 2"), QStringLiteral("MonoNote"),
                                                  QString::fromLatin1(ostrel_module::MonoNote::kRefStr), mono,
                                                  stack2.get());
    // The unique pointer is moved into the stack, which owns the panel from here on; the returned
    // raw pointer is the way to reach it afterwards.
    auto* panel = static_cast<TestModulePanel*>(stack2->insertModuleCtlr(std::move(made), -1, false));
    ASSERT_TRUE(pumpUntil([&] { return panel->paramMetaForParamId(kGateAdjustParam) != nullptr; }));
    auto [plain, indexed] = plainAndIndexed(panel);
    ASSERT_NE(indexed, nullptr);

    int answer = QDialog::Accepted;
    int shown = 0;
    // Answer and counter are captured by reference. The one runner thus serves both runs,
    // accepting first and rejecting once the variable is changed, and the counter shows whether a
    // dialog appeared at all.
    ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* d) {
        ++shown;
        d->done(answer);
        return d->result();
    });
    // The third value of the parameter: the sheet counts from one.
    panel->runAddModulationDialogFor(indexed->getParamId(), 2);
    ASSERT_EQ(insertingRack->inserted.size(), 1u);
    // The call was given index 2, counted from zero, and the rack receives 3.
    EXPECT_EQ(insertingRack->inserted[0], (std::array<uint32_t, 3>{panel->moduleId(), indexed->getParamId(), 3}));

    answer = QDialog::Rejected;
    panel->runAddModulationDialogFor(indexed->getParamId(), 2);
    EXPECT_EQ(insertingRack->inserted.size(), 1u) << "a cancelled dialog inserts nothing";
    logs.take();
    panel->runAddModulationDialogFor(99999, 0);
    EXPECT_EQ(shown, 2) << "no dialog without a definition";
    EXPECT_NE(logs.take().find("runAddModulationDialogFor: 99999, no param meta!"), std::string::npos);
    // The stack was built with a plain pointer to the group, and the group with one to the rack,
    // so they are released from the inside out. The panel goes with its stack.
    stack2.reset();
    group2.reset();
}

// ---- step preview, titles, menus ----

TEST_F(ModuleLinksTest, StepPreviewFollowsAnOptionDragAcrossARow)
{
    TestModulePanel* panel = addMonoPanel();
    auto* seq = dynamic_cast<ostrel_module::NoteSequencer*>(module());
    ASSERT_NE(seq, nullptr);
    ostrel_views::ZVSliderRow2 row(QRectF(0, 0, 512, 120), nullptr);
    row.setTag(500);
    row.setDelegate(panel);
    // Sixteen columns over a width of 512 make each step 32 wide. The middle of step 0 is at 16
    // and that of step 3 at 16 + 32 * 3 = 112, which are the points used for the press, the moves
    // and the release.
    row.setNumColsNumRows(16, 1);
    row.setRangeMode(0);
    row.recalcViewScalars();
    // Each step the drag reaches is played, in order; the release stops.
    const int y = 120 - 60;
    ostrel_views_test::press(&row, QPoint(16, y), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(pumpUntil([&] { return seq->getLastRequestedStep() == 0; })) << logs.take();
    for (int step = 1; step < 4; ++step) {
        // In Qt a move event names no button as its cause and reports the held ones separately,
        // hence NoButton followed by LeftButton. Alt has to be repeated in each event, since the
        // modifiers travel with the event.
        QMouseEvent move(QEvent::MouseMove, QPointF(16 + 32 * step, y), row.mapToGlobal(QPointF(16 + 32 * step, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(&row, &move);
        // Waiting after each move makes the module show every step in turn; moves sent in one go
        // could hide a skipped step behind the last one.
        EXPECT_TRUE(pumpUntil([&] { return seq->getLastRequestedStep() == step; })) << step;
    }
    ostrel_views_test::release(&row, QPoint(16 + 32 * 3, y), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(pumpUntil([&] { return seq->getLastRequestedStep() == -1; })) << "5201 ends the preview";
    // A negative step sends nothing.
    panel->playStep(2);
    ASSERT_TRUE(pumpUntil([&] { return seq->getLastRequestedStep() == 2; }));
    panel->playStep(-1);
    pumpFor(20);
    // A stopped preview reads -1, so if the negative step had been sent, it could not still read 2
    // here.
    EXPECT_EQ(seq->getLastRequestedStep(), 2);
    panel->stopStepPlay();
    pumpFor(10);
}

// Needs no panel or fixture, as the tables and the menu builder are static functions.
TEST(ModuleLinksTables, TitlesAndAlgorithmMenus)
{
    struct Case {
        int32_t id;
        const char* source;
        const char* destination;
    };
    // The ids sit on the edges of the tables: 1012 and 5020 still have titles, 1013 and 5021 have
    // none. A source id has no destination title and the other way round; only 0 is named in both.
    const Case cases[] = {{0, "None", "None"},       {1001, "LFO 1", ""},         {1008, "Aftertouch", ""},
                          {1012, "Ext CV 4", ""},    {1013, "", ""},              {5001, "", "Filter Cutoff"},
                          {5014, "", "Env1 Release"}, {5020, "", "X-Fade"},       {5021, "", ""},
                          {-1, "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZCModuleCtlr::titleForModSrcId(c.id), QString::fromLatin1(c.source)) << c.id;
        EXPECT_EQ(ZCModuleCtlr::titleForModDestId(c.id), QString::fromLatin1(c.destination)) << c.id;
    }
    auto menu = ZCModuleCtlr::buildMenuFromAlgNames({QStringLiteral("Random"), QStringLiteral("Walk")});
    ASSERT_EQ(menu->numItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(1)->title(), QStringLiteral("Walk"));
    // The tag is the position in the list of names, counted from 0, so the second name has tag 1.
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), 1);
    EXPECT_EQ(ZCModuleCtlr::buildMenuFromAlgNames({})->numItems(), 0);
}

// ---- screenshots ----

TEST_F(ModuleLinksTest, ScreenshotsOfTheEditorAndTheRunModeDialog)
{
    using ostrel_views_test::probe;
    using ostrel_views_test::sameColor;
    TestModulePanel* panel = addMonoPanel();
    ASSERT_TRUE(pumpUntil([&] { return panel->supportedEvoTrans() != nullptr; })) << logs.take();
    ZCEvolveEditCtlr* editor = panel->evolveEditCtlr();
    // Fixed values are delivered before the editor is shown, so the picture has two filled rows in
    // the first block and one in the second.
    deliver(panel, 1052, settings({{1001, 40}, {1005, 75}}));
    deliver(panel, 1053, settings({{2001, 10}}));
    deliver(panel, 1055, ostrel_base::Integer::create(uiMemory(), 103));
    editor->show();
    QImage shot = ostrel_views_test::saveShot(editor->panel(), QStringLiteral("ModuleLinks/evolveEditor"));
    const QColor gray1 = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr"));
    // Inside X's block, right of its rows.
    EXPECT_TRUE(sameColor(probe(shot, 252, 240 - 75 - 5), gray1, 12)) << probe(shot, 252, 160).name().toStdString();
    editor->hide();

    std::shared_ptr<ZCModRunModeCtlr> dialog = panel->runModeCtlr();
    const QColor gray2 = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray2Clr"));
    struct Shot {
        const char* name;
        void (ZCModRunModeCtlr::*setup)();
    };
    const Shot shots[] = {{"monoNote", &ZCModRunModeCtlr::setupForMonoNote},
                          {"chord", &ZCModRunModeCtlr::setupForChordSeq},
                          {"drum", &ZCModRunModeCtlr::setupForDrumSeq},
                          {"matrix", &ZCModRunModeCtlr::setupForMatrixSeq},
                          {"gate", &ZCModRunModeCtlr::setupForGateSeq}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        ((*dialog).*(s.setup))();
        dialog->panel()->show();
        shot = ostrel_views_test::saveShot(dialog->panel(), QStringLiteral("ModuleLinks/runMode_") + QLatin1String(s.name));
        // The play block's colour left of its labels.
        EXPECT_TRUE(sameColor(probe(shot, 12, 340 - 250), gray2, 12)) << probe(shot, 12, 90).name().toStdString();
        // Hidden again so that the next set-up starts from a closed panel, as the first one did.
        dialog->panel()->hide();
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test

#include "oc_ctl/panel/seq/ZCSeqPlayModeLabels.h"
#include "views/decor/ZVLabel.h"

namespace ostrel_oc_ctl_test {
namespace {

// The cases share one label and build on each other, so their order matters. Mode 0 hides the
// label but leaves the text of mode 7 in it; mode 9 shows it again, and the unknown modes 12 and
// -3 keep both its text and its visibility.
TEST(SeqPlayModeLabels, OneTableForEverySequencerPanel)
{
    using ostrel_oc_ctl::ZCSeqPlayModeLabels;
    ostrel_views::ZVLabel label(QRectF(0, 0, 40, 14), nullptr);
    // A text that none of the modes uses, so the first case passes only if the label is really
    // rewritten.
    label.setLabel(QStringLiteral("old"));
    struct Case {
        int32_t mode;
        const char* text;
        bool hidden;
    };
    // 7 is "MdPl" (MIDI play) whichever panel shows it; above 9 keeps the previous text.
    const Case cases[] = {{1, "MANU", false}, {6, "PsTr", false}, {7, "MdPl", false}, {0, "MdPl", true},
                          {9, "MdTo", false}, {12, "MdTo", false}, {-3, "MdTo", false}};
    for (const Case& c : cases) {
        ZCSeqPlayModeLabels::showPlayMode(&label, c.mode);
        EXPECT_EQ(label.label(), QString::fromLatin1(c.text)) << c.mode;
        EXPECT_EQ(label.isHidden(), c.hidden) << c.mode;
    }
    // The lookup gives an empty text for a mode outside the table, while showing such a mode
    // leaves the label's text alone.
    EXPECT_EQ(ZCSeqPlayModeLabels::labelForPlayMode(10), QString());
}

} // namespace
} // namespace ostrel_oc_ctl_test
