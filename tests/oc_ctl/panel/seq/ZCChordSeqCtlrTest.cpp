// The chord sequencer panel on the real start-up: the tags of its menus and of the 128 step
// boxes, the chord library from the dispatcher turned into menus, family changes, the voice
// labels, the arp tab of the gate row, and a sequence larger than the boxes.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/Integer.h"

#include "base/ArrayList.h"
#include "module/sequencer/ChordSeq.h"
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVChordRow.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCChordSeqCtlr;

class ChordSeqCtlrTest : public PitchGridPanelFixture {
protected:
    ZCChordSeqCtlr* addChordPanel()
    {
        ZCChordSeqCtlr* panel =
            addPanel<ZCChordSeqCtlr>(ostrel_module::ChordSeq::kRefStr, ostrel_module::ChordSeq::kName);
        EXPECT_TRUE(pumpUntil([&] { return panel->chordMenus().size() == 6; })) << logs.take();
        return panel;
    }
};

TEST_F(ChordSeqCtlrTest, MenusAndStepBoxesTakeTheirTagsOnce)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    const int32_t menuTag = panel->modSizeMenu()->tag();
    const TagRow own[] = {{'R', 1019, 0}, {'-', 0, 0}, {'P', 488, 0}, {'P', 710, 0}};
    int32_t tag = menuTag;
    for (const TagRow& row : own)
        expectTagRow(panel, tag++, row);
    expectTagRow(panel, menuTag - 1, {'-', 0, 0});
    EXPECT_EQ(panel->arpModeMenu()->tag(), menuTag + 2);
    ASSERT_EQ(panel->numChordSteps(), 128);
    // Six bindings a step, at the step's index: degree, chord, family, inversion, spacing, octave.
    const int32_t params[6] = {457, 458, 473, 459, 485, 486};
    for (int32_t step : {0, 5, 127}) {
        for (int32_t k = 0; k < 6; ++k)
            expectTagRow(panel, tag + 6 * step + k, {'P', params[k], step});
        ostrel_oc_ctl::ZCChordStepCtlr* s = panel->chordStep(step);
        EXPECT_EQ(s->chordBaseMenu()->tag(), tag + 6 * step);
        EXPECT_EQ(s->chordFamilyMenu()->tag(), tag + 6 * step + 2);
        EXPECT_EQ(s->chordBox()->parentWidget(), panel->chordRow());
        EXPECT_EQ(s->chordBox()->frame().x(), 48.0 * step);
    }
    EXPECT_EQ(panel->chordRow()->cellWidth(), 48.0f);
    EXPECT_TRUE(panel->supportsModuleSettings()) << "its settings menu stays";
    EXPECT_EQ(panel->moduleSettingsDirName(), "ChordSeq");
    EXPECT_EQ(panel->velTabsMBtn()->count(), 7);
    // Set-up made the boxes; a new size makes none.
    setInt(198, 32);
    ASSERT_TRUE(pumpUntil([&] { return panel->chordRow()->numCols() == 32; })) << logs.take();
    EXPECT_EQ(panel->numChordSteps(), 128);
    EXPECT_EQ(panel->chordRow()->findChildren<ostrel_views::ZVBox*>(QString(), Qt::FindDirectChildrenOnly).size(), 128);
}

TEST_F(ChordSeqCtlrTest, TheLibraryBuildsTheFamilyAndChordMenus)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    ostrel_views::ZVMenu* families = panel->chordFamilyMenu().get();
    ASSERT_EQ(families->numItems(), 6);
    const char* const names[6] = {"Dyad", "Triad", "Extd", "7ths", "9ths", "11&13"};
    const int32_t chords[6] = {13, 6, 14, 13, 10, 12};
    for (int32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(families->tagAtIndex(f), f);
        EXPECT_EQ(families->itemAtIndex(f)->title(), QString::fromLatin1(names[f]));
        EXPECT_EQ(panel->chordMenus()[size_t(f)]->numItems(), chords[f]) << names[f];
    }
    EXPECT_EQ(panel->chordMenus()[0]->itemAtIndex(0)->title(), "U");
    // Every shown step's family menu shows the families; its chord menu its family's chords.
    ostrel_oc_ctl::ZCChordStepCtlr* step5 = panel->chordStep(5);
    EXPECT_EQ(step5->chordFamilyMenu()->getZVMenu(), families);
    ASSERT_TRUE(pumpUntil([&] { return step5->chordNameMenu()->getZVMenu() == panel->chordMenus()[1].get(); }))
        << "the default family is the triads";
    setInt(473, 3, 5);
    ASSERT_TRUE(pumpUntil([&] { return step5->chordNameMenu()->getZVMenu() == panel->chordMenus()[3].get(); }))
        << logs.take();
    EXPECT_EQ(step5->chordFamilyMenu()->intValue(), 3);
    // The family it shows already: no second request for the chord.
    const int32_t requests = panel->chordTypeRequests();
    panel->updateChordFamily(3, 5);
    EXPECT_EQ(panel->chordTypeRequests(), requests);
    // Indexes without a menu or a box change nothing.
    panel->updateChordFamily(6, 5);
    panel->updateChordFamily(1, 128);
    EXPECT_EQ(step5->chordNameMenu()->getZVMenu(), panel->chordMenus()[3].get());
    EXPECT_EQ(panel->chordTypeRequests(), requests);
    const std::string lines = logs.take();
    EXPECT_NE(lines.find("updateChordFamily, no family at index: 6"), std::string::npos) << lines;
    EXPECT_NE(lines.find("updateChordFamily, no chordStepCtlr at index: 128"), std::string::npos) << lines;
    // A value that is not a library keeps the menus.
    deliver(panel, 6020, ostrel_base::String::create(uiMemory(), "no library"));
    EXPECT_EQ(panel->chordFamilyMenu().get(), families);
    // A second library replaces them.
    auto* empty = ostrel_base::ArrayList::create(uiMemory(), 2);
    deliver(panel, 6020, empty);
    EXPECT_NE(panel->chordFamilyMenu().get(), families);
    EXPECT_EQ(panel->chordFamilyMenu()->numItems(), 0);
    EXPECT_EQ(step5->chordFamilyMenu()->getZVMenu(), panel->chordFamilyMenu().get());
}

TEST_F(ChordSeqCtlrTest, ADegreeChosenOnAStepReachesTheModule)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    ostrel_views::ZVMenuButton* degree = panel->chordStep(5)->chordBaseMenu();
    ASSERT_EQ(moduleInt(457, 5), 0);
    {
        ostrel_views::ZVScopedMenuPopper popper(
            [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 3); });
        ostrel_views_test::click(degree, QPoint(10, 8));
    }
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(457, 5) == 3; })) << logs.take();
    EXPECT_EQ(moduleInt(457, 4), 0);
    // The module voices the new chord: its notes reach the step's labels.
    ASSERT_TRUE(pumpUntil([&] { return !panel->chordStep(5)->voiceLabel(0)->label().isEmpty(); })) << logs.take();
}

TEST_F(ChordSeqCtlrTest, VoiceLabelsNameTheNotes)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    setInt(37, 5);
    setInt(36, 0);
    settle(panel);
    const struct {
        float value;
        const char* text;
    } cases[] = {{9.5f, " 9 : A3"}, {12.0f, "12 : C4"}, {0.0f, " 0 : C3"}, {-99999.0f, ""},
                 {-100000.0f, ""},  {80.0f, "80"},      {-61.0f, " -61"}};
    for (const auto& c : cases) {
        panel->updateChordLabelForVoice(2, 7, c.value);
        EXPECT_EQ(panel->chordStep(7)->voiceLabel(2)->label(), QString::fromLatin1(c.text)) << c.value;
    }
    // The key moves the names, not the numbers.
    setInt(36, 2);
    settle(panel);
    panel->updateChordLabelForVoice(0, 7, 12.0f);
    EXPECT_EQ(panel->chordStep(7)->voiceLabel(0)->label(), "12 : D4");
    panel->updateChordLabelForVoice(6, 7, 12.0f);
    panel->updateChordLabelForVoice(0, 200, 12.0f);
}

TEST_F(ChordSeqCtlrTest, TheArpTabFollowsTheArpMode)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    auto rangeOf = [](int32_t mode) {
        ostrel_views::ZVSliderRow2 reference(QRectF(0, 0, 10, 10), nullptr);
        reference.setRangeMode(mode);
        return std::make_pair(reference.minValue(), reference.maxValue());
    };
    setInt(488, 0);
    setInt(230, 4);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 4; })) << logs.take();
    settle(panel);
    EXPECT_EQ(panel->gateTabsMBtn()->items().value(4), "Divide");
    EXPECT_EQ(row->tag(), panel->timingTag(5));
    EXPECT_NE(panel->timingBinding(5)->getViewSpec(), nullptr);
    EXPECT_EQ(std::make_pair(row->minValue(), row->maxValue()), rangeOf(3));
    // "Strum": the tab's title, and the row edits the arp step values at once.
    setInt(488, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->gateTabsMBtn()->items().value(4) == "Strum"; })) << logs.take();
    EXPECT_EQ(row->tag(), panel->timingTag(2));
    EXPECT_NE(panel->timingBinding(2)->getViewSpec(), nullptr);
    EXPECT_EQ(panel->timingBinding(5)->getViewSpec(), nullptr);
    EXPECT_EQ(std::make_pair(row->minValue(), row->maxValue()), rangeOf(4));
    setFloat(487, -0.5f, 3);
    ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(3) == -0.5f; })) << logs.take();
    const struct {
        int32_t mode;
        const char* title;
    } titles[] = {{2, "Arpeggiate"}, {3, "Brk Chrd"}, {0, "Divide"}};
    for (const auto& t : titles) {
        setInt(488, t.mode);
        ASSERT_TRUE(pumpUntil([&] { return panel->gateTabsMBtn()->items().value(4) == t.title; })) << t.mode;
        EXPECT_EQ(row->tag(), panel->timingTag(t.mode == 0 ? 5 : 2)) << t.mode;
    }
    // In another tab the arp mode changes only the title.
    setInt(230, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 1; }));
    setInt(488, 3);
    ASSERT_TRUE(pumpUntil([&] { return panel->gateTabsMBtn()->items().value(4) == "Brk Chrd"; }));
    EXPECT_EQ(row->tag(), panel->timingTag(1));
}

// The chord panel's grid height is the module's alone: the menu sets property 1019 of the module
// and the module's report selects the size in the menu; the chord row has no grid to grow, so
// the panel keeps its height either way.
TEST_F(ChordSeqCtlrTest, TheGridHeightMenuSetsTheModulesSizeAndTheMenuFollowsTheModule)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    const int height = panel->bodyView()->height();
    panel->viewChangedIndexIntValue(panel->modSizeMenu()->tag(), 0, 3, 0);
    ASSERT_TRUE(pumpUntil([&] { return module()->getModuleSize() == 3; })) << logs.take();
    EXPECT_EQ(panel->bodyView()->height(), height);
    deliver(panel, 1019, ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_EQ(panel->modSizeMenu()->intValue(), 1);
    EXPECT_EQ(panel->modSizeMenu()->selectedItem()->title(), "Med");
    EXPECT_EQ(panel->bodyView()->height(), height);
}

TEST_F(ChordSeqCtlrTest, ASequenceLongerThanTheBoxesShowsTheFirst128)
{
    ZCChordSeqCtlr* panel = addChordPanel();
    logs.take();
    setInt(198, 256);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 256; })) << logs.take();
    EXPECT_EQ(panel->chordRow()->numCols(), 128);
    EXPECT_EQ(panel->chordRow()->columnsCut(), 1);
    EXPECT_EQ(panel->numChordSteps(), 128);
    // The steps past the boxes ask for nothing; the shown ones still follow their families.
    setInt(473, 4, 127);
    ASSERT_TRUE(pumpUntil([&] {
        return panel->chordStep(127)->chordNameMenu()->getZVMenu() == panel->chordMenus()[4].get();
    })) << logs.take();
    setInt(473, 2, 200);
    settle(panel);
    EXPECT_NE(logs.take().find("no chordStepCtlr at index: 200"), std::string::npos);
}

} // namespace
} // namespace ostrel_oc_ctl_test
