// The grid sequencer panel on the real start-up: its tags, the note view over the module's note
// words in both edit modes, words from the module, and a drawn note kept through the module's
// file and shown by a new panel.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/Integer.h"
#include "module/sequencer/GridSeq.h"
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"
#include "views/steps/ZVNoteView.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCGridSeqCtlr;

class GridSeqCtlrTest : public PitchGridPanelFixture {
protected:
    ZCGridSeqCtlr* addGridPanel()
    {
        return addPanel<ZCGridSeqCtlr>(ostrel_module::GridSeq::kRefStr, ostrel_module::GridSeq::kName);
    }
    // A click on the note view's cell of a step and note.
    static void clickCell(ZCGridSeqCtlr* panel, uint32_t step, uint32_t note)
    {
        ostrel_views::ZVNoteView* view = panel->noteView();
        const QRectF cell = panel->cellRect(step, note);
        ostrel_views_test::click(view, QPoint(int(cell.center().x()), int(view->height() - cell.center().y())));
    }
    void TearDown() override
    {
        for (const QString& path : created)
            QFile::remove(path);
        PitchGridPanelFixture::TearDown();
    }
    std::vector<QString> created;
};

TEST_F(GridSeqCtlrTest, TagsAndFixedTags)
{
    ZCGridSeqCtlr* panel = addGridPanel();
    const int32_t menuTag = panel->modSizeMenu()->tag();
    // After the note sequencer's tags: "Grid Height" and its menu, on the module's size.
    expectTagRow(panel, menuTag - 1, {'-', 0, 0});
    expectTagRow(panel, menuTag, {'R', 1019, 0});
    expectTagRow(panel, menuTag - 2, {'-', 0, 0});
    EXPECT_EQ(panel->editModeMBtn()->tag(), -203);
    EXPECT_EQ(panel->editModeMBtn()->count(), 2);
    EXPECT_EQ(panel->pitchScrollSlider()->tag(), -201);
    EXPECT_EQ(panel->showTimingAndVelocityBtn()->tag(), -202);
    EXPECT_EQ(panel->noteView()->numRows(), 128);
    EXPECT_EQ(panel->noteView()->frame(), QRectF(0, 0, 512, 1664));
    EXPECT_EQ(panel->editMode(), 1u) << "selection editing first";
    EXPECT_EQ(panel->moduleSettingsDirName(), "GridSeq");
    EXPECT_EQ(panel->velTabsMBtn()->count(), 7);
    EXPECT_EQ(panel->ppqn(), 840.0f);
    EXPECT_EQ(panel->numberOfStepsInSeq(), 16u);
    EXPECT_EQ(panel->lengthOfStepInTicks(15), 210.0f);
    EXPECT_EQ(panel->lengthOfStepInTicks(16), 0.0f);
}

TEST_F(GridSeqCtlrTest, ToggleClicksInsertAndDeleteTheModulesNotes)
{
    ZCGridSeqCtlr* panel = addGridPanel();
    // The edit-mode button switches on every report.
    panel->viewChangedIndexIntValue(-203, 0, 1, 0);
    ASSERT_EQ(panel->editMode(), 0u);
    // Note 72 at step 3 is bit 8 of the third word.
    clickCell(panel, 3, 72);
    EXPECT_TRUE(panel->noteExists(3, 72));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == 1 << 8; })) << logs.take();
    EXPECT_EQ(moduleInt(312, 2), 0);
    EXPECT_EQ(moduleInt(311, 3), 0);
    clickCell(panel, 3, 79);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == (1 << 8 | 1 << 15); })) << logs.take();
    float pitch = 0, velocity = 0, start = -1, length = 0;
    uint32_t flags = 9;
    // The module's report of the first click may still be on its way and show the step as it
    // was then; its report of the second brings the view to both notes.
    ASSERT_TRUE(pumpUntil([&] { return panel->numNotesForStep(3) == 2u; })) << logs.take();
    ASSERT_EQ(panel->paramsForStep(3, 0, &pitch, &velocity, &start, &length, &flags), 1u);
    EXPECT_EQ(pitch, 72.0f);
    EXPECT_EQ(velocity, 0.5f);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(length, 210.0f);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(panel->paramsForStep(3, 2, &pitch, &velocity, &start, &length, &flags), 0u) << "no third note";
    // A second click removes it; the other note stays.
    clickCell(panel, 3, 72);
    EXPECT_FALSE(panel->noteExists(3, 72));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == 1 << 15; })) << logs.take();
    // The lowest and highest notes are words 310 bit 0 and 313 bit 31.
    clickCell(panel, 0, 0);
    clickCell(panel, 15, 127);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(310, 0) == 1 && moduleInt(313, 15) == int32_t(0x80000000u); }))
        << logs.take();
}

TEST_F(GridSeqCtlrTest, SelectionClicksFlipOnlyTheSelectionOfANote)
{
    ZCGridSeqCtlr* panel = addGridPanel();
    setInt(311, (1 << 28) | (1 << 4), 5);
    ASSERT_TRUE(pumpUntil([&] { return panel->noteExists(5, 60) && panel->noteExists(5, 36); })) << logs.take();
    ASSERT_EQ(panel->editMode(), 1u);
    clickCell(panel, 5, 60);
    EXPECT_TRUE(panel->noteSelected(5, 60));
    EXPECT_FALSE(panel->noteSelected(5, 36));
    float pitch = 0, velocity = 0, start = 0, length = 0;
    uint32_t flags = 0;
    ASSERT_EQ(panel->paramsForStep(5, 1, &pitch, &velocity, &start, &length, &flags), 1u);
    EXPECT_EQ(pitch, 60.0f);
    EXPECT_EQ(flags, 1u);
    // An empty cell changes nothing; selection sends nothing to the module.
    clickCell(panel, 5, 61);
    EXPECT_FALSE(panel->noteExists(5, 61));
    EXPECT_FALSE(panel->noteSelected(5, 61));
    clickCell(panel, 5, 60);
    EXPECT_FALSE(panel->noteSelected(5, 60));
    clickCell(panel, 5, 60);
    settle(panel);
    EXPECT_EQ(moduleInt(311, 5), (1 << 28) | (1 << 4));
    // The selection goes with its note, in either edit mode or from the module.
    setInt(311, 1 << 4, 5);
    ASSERT_TRUE(pumpUntil([&] { return !panel->noteExists(5, 60); })) << logs.take();
    EXPECT_FALSE(panel->noteSelected(5, 60));
    setInt(311, (1 << 28) | (1 << 4), 5);
    ASSERT_TRUE(pumpUntil([&] { return panel->noteExists(5, 60); })) << logs.take();
    EXPECT_FALSE(panel->noteSelected(5, 60)) << "a note back is not selected";
    clickCell(panel, 5, 36);
    panel->toggleEditMode();
    clickCell(panel, 5, 36);
    EXPECT_FALSE(panel->noteExists(5, 36));
    EXPECT_FALSE(panel->noteSelected(5, 36));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(311, 5) == 1 << 28; })) << logs.take();
}

TEST_F(GridSeqCtlrTest, ADrawnNoteIsKeptByTheModuleAndShownByANewPanel)
{
    ZCGridSeqCtlr* panel = addGridPanel();
    panel->toggleEditMode();
    clickCell(panel, 3, 72);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == 1 << 8; })) << logs.take();
    // The module written to a file, then read into a fresh module of the same type.
    const QString path = panel->settingsFolder() + QStringLiteral("/GridNote.zmod");
    created.push_back(path);
    panel->exportModuleToPath(path, 0);
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(path).isFile() && QFileInfo(path).size() > 0; })) << logs.take();
    pumpFor(10);
    const ostrel_base::EntityId first = moduleEid;
    other_ = nullptr;
    ZCGridSeqCtlr* fresh = addGridPanel();
    ASSERT_NE(moduleEid, first);
    ASSERT_EQ(moduleInt(312, 3), 0);
    EXPECT_FALSE(fresh->noteExists(3, 72));
    fresh->loadModuleSettings(path.chopped(5));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == 1 << 8; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return fresh->noteExists(3, 72); })) << logs.take();
    EXPECT_EQ(fresh->numNotesForStep(3), 1u);
}

TEST_F(GridSeqCtlrTest, GridHeightAndSectionAsInThePolyNotePanel)
{
    ZCGridSeqCtlr* panel = addGridPanel();
    deliver(panel, 1019, ostrel_base::Integer::create(uiMemory(), 2));
    EXPECT_EQ(panel->bodyView()->height(), 826);
    EXPECT_EQ(panel->modSizeMenu()->intValue(), 2);
    deliver(panel, 1019, ostrel_base::Integer::create(uiMemory(), 9));
    EXPECT_EQ(panel->bodyView()->height(), 514);
    const QPoint grid = panel->pitchScrollView()->mapTo(panel->bodyView(), QPoint(0, 0));
    panel->hideTimingAndVelocitySection();
    EXPECT_EQ(panel->controlRow()->parentWidget(), nullptr);
    EXPECT_EQ(panel->pitchScrollView()->mapTo(panel->bodyView(), QPoint(0, 0)), grid);
    panel->showTimingAndVelocitySection();
    EXPECT_EQ(panel->controlRow()->parentWidget(), panel->seqDocument());
    EXPECT_EQ(panel->pitchScrollView()->mapTo(panel->bodyView(), QPoint(0, 0)), grid);
    // The note view follows the sequence size.
    setInt(198, 32);
    ASSERT_TRUE(pumpUntil([&] { return panel->noteView()->numCols() == 32; })) << logs.take();
    EXPECT_EQ(panel->numberOfStepsInSeq(), 32u);
    EXPECT_EQ(panel->noteView()->width(), panel->seqDocument()->width());
}

} // namespace
} // namespace ostrel_oc_ctl_test
