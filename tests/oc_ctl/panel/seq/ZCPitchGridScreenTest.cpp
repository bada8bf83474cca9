// Pictures of the panels built on the note sequencer's, in their stack column: the poly-note grid
// around C 3 with a chord drawn, the grid panel's note view in both edit modes, and the chord row
// with its voice labels; each probes a cell or label it knows.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/GridSeq.h"
#include "module/sequencer/PolyNote.h"
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCPolyNoteCtlr.h"
#include "base/ParamValueArray.h"
#include "views/ZVColor.h"
#include "views/boxes/ZVBox.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/steps/ZVChordRow.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVNoteView.h"
#include "views/support/PaintRecorder.h"
#include "views/support/ViewTestSupport.h"

#include <QScrollArea>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

// Puts a module panel into its stack's column, shows it at a fixed size and checks what is
// painted. The picture tests set module words with setInt, wait with pumpUntil until the panel
// holds them, save a picture of the body view and probe pixels whose place comes from the views'
// own cell geometry. The repaint test hands a batch straight to the panel and checks the region
// recorded by a PaintRecorder. A panel has to be added before show, because show lays out the
// whole stack and ignores its argument.
class PitchGridScreenTest : public PitchGridPanelFixture {
protected:
    void show(ostrel_oc_ctl::ZCModuleCtlr* /*panel*/)
    {
        // The column belongs to the stack; the fixture keeps the pointer so that TearDown can hide
        // it, and it stays null when a test ends before show.
        column = stack->stackBox();
        column->resize(692, 620);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
    }
    void TearDown() override
    {
        if (column) column->hide();
        PitchGridPanelFixture::TearDown();
    }
    // The centre of a cell of a view (y-up rectangle) in the body's Qt coordinates.
    static QPoint inBody(ostrel_oc_ctl::ZCModuleCtlr* panel, QWidget* view, const QRectF& cell)
    {
        // Cells are measured upwards from the view's foot and Qt downwards from its top, so y is
        // flipped: a centre at 370.5 in a view 416 high lands on Qt y 45.
        const QPoint local(int(cell.center().x()), int(view->height() - cell.center().y()));
        return view->mapTo(panel->bodyView(), local);
    }
    QWidget* column = nullptr;
};

TEST_F(PitchGridScreenTest, PolyNoteGridAroundC3)
{
    auto* panel = addPanel<ostrel_oc_ctl::ZCPolyNoteCtlr>(ostrel_module::PolyNote::kRefStr,
                                                          ostrel_module::PolyNote::kName);
    show(panel);
    // A C major chord (60, 64, 67) on step 2: bits 28 of 311, 0 and 3 of 312.
    setInt(311, 1 << 28, 2);
    setInt(312, 1 | 1 << 3, 2);
    ASSERT_TRUE(pumpUntil([&] { return panel->pitchMatrixRow(2)->intStepValueAt(2) == 9u; })) << logs.take();
    ostrel_views::ZVMatrixRow* second = panel->pitchMatrixRow(1);
    // Scrolled so that C 3 is in the middle of the view.
    const double visible = panel->pitchScrollView()->viewport()->height();
    // 128 notes of 13 pixels make 1664. Note 60's middle is 60 × 13 + 6 = 786 from the foot, and
    // the fraction is the wanted foot offset over the scrollable range: with 192 visible, (786 −
    // 96) / 1472, about 0.47.
    panel->scrollPitchGrid(float((60 * 13 + 6 - visible / 2) / (1664 - visible)));
    pumpFor(3);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("PolyNote/gridAroundC3"));
    // Both cells lie in the same note row, so the row's own colour cannot account for a difference
    // between them.
    const QRectF on = second->getRectForColRow(2, 28), off = second->getRectForColRow(3, 28);
    const QColor lit = probe(shot, inBody(panel, second, on)), dark = probe(shot, inBody(panel, second, off));
    EXPECT_FALSE(sameColor(lit, dark, 10)) << lit.name().toStdString() << " " << dark.name().toStdString();
    EXPECT_EQ(panel->noteNameLabel(60), "C 3");
}

TEST_F(PitchGridScreenTest, GridPanelInBothEditModes)
{
    auto* panel =
        addPanel<ostrel_oc_ctl::ZCGridSeqCtlr>(ostrel_module::GridSeq::kRefStr, ostrel_module::GridSeq::kName);
    show(panel);
    // Bits 28 and 31 of 311 are notes 60 and 63, here on step 1.
    setInt(311, 1 << 28 | 1 << 31, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->noteExists(1, 60); })) << logs.take();
    const double visible = panel->pitchScrollView()->viewport()->height();
    panel->scrollPitchGrid(float((60 * 13 + 6 - visible / 2) / (1664 - visible)));
    // In the mode the panel starts in, this call selects an existing note. Note 63 is the one
    // selected, so the colour probe below reads note 60, which is not.
    panel->toggleActionAtStep(1, 63);
    ASSERT_TRUE(panel->noteSelected(1, 63));
    pumpFor(3);
    ostrel_views::ZVNoteView* view = panel->noteView();
    const QImage selecting = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("GridSeq/selectMode"));
    const QColor note = probe(selecting, inBody(panel, view, panel->cellRect(1, 60)));
    const QColor empty = probe(selecting, inBody(panel, view, panel->cellRect(2, 60)));
    EXPECT_TRUE(sameColor(note, QColor(255, 128, 0), 8)) << note.name().toStdString();
    EXPECT_FALSE(sameColor(empty, QColor(255, 128, 0), 40)) << empty.name().toStdString();
    // Toggle editing: a click draws a note.
    panel->toggleEditMode();
    panel->toggleActionAtStep(3, 64);
    // Note 64 is bit 0 of word 312, so the module's word on step 3 becomes 1. Waiting for it
    // proves that the edit reached the module and not just the view.
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(312, 3) == 1; })) << logs.take();
    pumpFor(3);
    const QImage toggling = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("GridSeq/toggleMode"));
    EXPECT_TRUE(sameColor(probe(toggling, inBody(panel, view, panel->cellRect(3, 64))), QColor(255, 128, 0), 8));
}

TEST_F(PitchGridScreenTest, ChordRowWithVoiceLabels)
{
    auto* panel =
        addPanel<ostrel_oc_ctl::ZCChordSeqCtlr>(ostrel_module::ChordSeq::kRefStr, ostrel_module::ChordSeq::kName);
    ASSERT_TRUE(pumpUntil([&] { return panel->chordMenus().size() == 6; })) << logs.take();
    show(panel);
    setInt(457, 4, 1);
    // The label is empty until the chord's value has come back to the panel, so a picture taken
    // earlier could show no text.
    ASSERT_TRUE(pumpUntil([&] { return !panel->chordStep(1)->voiceLabel(0)->label().isEmpty(); })) << logs.take();
    settle(panel);
    pumpFor(3);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("ChordSeq/chordRow"));
    // The voice label's text is drawn: its box is not all one colour.
    ostrel_views::ZVLabel* label = panel->chordStep(1)->voiceLabel(0);
    const QPoint origin = label->mapTo(panel->bodyView(), QPoint(0, 0));
    // The background is sampled near the right edge at half height, which assumes that the text
    // ends before it.
    const QColor ground = probe(shot, origin + QPoint(label->width() - 2, label->height() / 2));
    bool text = false;
    // Where glyphs fall depends on the font, so the scan looks for one differing pixel anywhere
    // inside the margins and leaves both loops once it has found it.
    for (int x = 2; x < label->width() - 4 && !text; ++x)
        for (int y = 2; y < label->height() - 2 && !text; ++y)
            text = !sameColor(probe(shot, origin + QPoint(x, y)), ground, 30);
    EXPECT_TRUE(text) << label->label().toStdString();
}

// A batch of 64 words in which two notes changed: the grids redraw those two cells, not the rows.
ostrel_base::ParamValueArray* wordBatch(ostrel_base::MemoryManager* mm, uint32_t paramId, int32_t step,
                                        uint32_t word)
{
    // 16 steps × 4 words give 64 records of four integers: parameter id, step, value and a
    // constant 7.
    auto* batch = ostrel_base::ParamValueArray::create(mm, 4 * 64);
    for (int32_t s = 0; s < 16; ++s)
        for (uint32_t k = 0; k < 4; ++k) {
            batch->addInt(int32_t(310 + k));
            batch->addInt(s);
            // The other 63 records carry 0, the value a new panel already shows, so they must not
            // cause a repaint.
            batch->addInt(310 + k == paramId && s == step ? int32_t(word) : 0);
            batch->addInt(7);
        }
    return batch;
}

TEST_F(PitchGridScreenTest, ABatchOfWordsRepaintsOnlyTheChangedCells)
{
    auto* poly = addPanel<ostrel_oc_ctl::ZCPolyNoteCtlr>(ostrel_module::PolyNote::kRefStr,
                                                         ostrel_module::PolyNote::kName);
    show(poly);
    ostrel_views::ZVMatrixRow* second = poly->pitchMatrixRow(1);
    // Recording starts after show, which keeps the first full painting out of the region.
    ostrel_views_test::PaintRecorder polyPaints(second);
    poly->updateParamsFromChangeProp(wordBatch(uiMemory(), 311, 4, 1u << 28 | 1u << 2));
    const QRegion polyRegion = polyPaints.region();
    // Without this check the subtraction below would also succeed if nothing had been painted.
    EXPECT_GT(polyPaints.count(), 0);
    // toAlignedRect rounds outwards to whole pixels, so a cell with fractional edges still covers
    // its painted pixels.
    const QRect a = second->rectToQt(second->getRectForColRow(4, 28)).toAlignedRect();
    const QRect b = second->rectToQt(second->getRectForColRow(4, 2)).toAlignedRect();
    // The two cells are 26 rows apart in the same column; one rectangle spanning both would leave
    // a remainder here and fail.
    EXPECT_TRUE((polyRegion - QRegion(a) - QRegion(b)).isEmpty()) << polyRegion.boundingRect().height();
    // The playing step moves on: its old and new columns only.
    second->setCurrStep(4);
    // Discards what has been recorded so far, so that the region below describes the move from
    // step 4 to step 5.
    polyPaints.reset();
    second->setCurrStep(5);
    const QRegion steps = polyPaints.region();
    // Steps 4 and 5 are neighbours, so their joint width is two cells plus 4 pixels of slack: 68
    // for cells 32 wide, starting no further left than 126.
    EXPECT_LE(steps.boundingRect().width(), int(2 * second->cellWidth()) + 4);
    EXPECT_GE(steps.boundingRect().left(), int(4 * second->cellWidth()) - 2);

    auto* grid =
        addPanel<ostrel_oc_ctl::ZCGridSeqCtlr>(ostrel_module::GridSeq::kRefStr, ostrel_module::GridSeq::kName);
    show(grid);
    ostrel_views::ZVNoteView* view = grid->noteView();
    ostrel_views_test::PaintRecorder gridPaints(view);
    // Bit 8 of word 312 is note 64 + 8 = 72. The batch goes directly to the panel, so the note
    // must exist at once, with no pumping in between.
    grid->updateParamsFromChangeProp(wordBatch(uiMemory(), 312, 6, 1u << 8));
    ASSERT_TRUE(grid->noteExists(6, 72));
    const QRegion gridRegion = gridPaints.region();
    const QRect cell = view->rectToQt(grid->cellRect(6, 72)).toAlignedRect();
    // One pixel of slack on every side allows for an outline or rounding at the cell's border.
    EXPECT_TRUE((gridRegion - QRegion(cell.adjusted(-1, -1, 1, 1))).isEmpty()) << gridRegion.boundingRect().width();
}

} // namespace
} // namespace ostrel_oc_ctl_test
