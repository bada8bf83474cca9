// The poly-note panel on the real start-up: the grid's tags after the note sequencer's, cells
// that reach the module's note words and words that reach the cells, the name column (also in
// the Kestrin scheme), the wheel and slider, the grid heights, the hidden and shown timing and
// velocity part, and the module's "Zero All Pitch".
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/Integer.h"
#include "module/sequencer/PolyNote.h"
#include "oc_ctl/panel/seq/ZCPolyNoteCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVColor.h"
#include "views/boxes/ZVModuleBoxes.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVBlock.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCPitchGridCtlr;
using ostrel_oc_ctl::ZCPolyNoteCtlr;

class PolyNoteCtlrTest : public PitchGridPanelFixture {
protected:
    ZCPolyNoteCtlr* addPolyPanel()
    {
        return addPanel<ZCPolyNoteCtlr>(ostrel_module::PolyNote::kRefStr, ostrel_module::PolyNote::kName);
    }
    void TearDown() override
    {
        ostrel_oc_ctl::ZCMainCtlr::setBooleanPref(false, QStringLiteral("KestrinScale"));
        PitchGridPanelFixture::TearDown();
    }
    // A wheel motion over the grid as the scroll view hands it on.
    static void wheel(ZCPolyNoteCtlr* panel, QPoint angle)
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(panel->pitchScrollView()->viewport(), &event);
    }
    // The point of note row `r` (0 to 31) at `step` in a matrix row, in its Qt coordinates.
    static QPoint cellPoint(ostrel_views::ZVMatrixRow* row, int32_t step, int32_t r)
    {
        const double y = (r + 0.5) * row->cellHeight();
        return QPoint(int((step + 0.5) * row->cellWidth()), int(row->height() - y));
    }
};

TEST_F(PolyNoteCtlrTest, GridTagsFollowTheNoteSequencersAndBindTheFourWords)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    const int32_t first = panel->pitchMatrixRow(0)->tag();
    // The note sequencer's last tags are its ten blocks.
    EXPECT_EQ(panel->bindingForTag(first - 1), nullptr);
    std::vector<TagRow> rows;
    for (int32_t k = 0; k < 4; ++k) {
        rows.push_back({'P', 310 + k, -1});
        for (const TagRow& extra : {TagRow{'P', 22, -1}, TagRow{'P', 14, 0}, TagRow{'P', 15, 0}, TagRow{'P', 186, 0}})
            rows.push_back(extra);
    }
    rows.push_back({'-', 0, 0});    // "Grid Height"
    rows.push_back({'R', 1019, 0}); // its menu
    int32_t tag = first;
    for (const TagRow& row : rows)
        expectTagRow(panel, tag++, row);
    for (int32_t k = 0; k < 4; ++k) {
        ostrel_views::ZVMatrixRow* row = panel->pitchMatrixRow(k);
        EXPECT_EQ(row->tag(), first + 5 * k);
        EXPECT_EQ(row->currStepTag(), first + 5 * k + 4);
        EXPECT_EQ(row->numRows(), 32);
        EXPECT_EQ(row->frame(), QRectF(0, 416 * k, 512, 416));
    }
    EXPECT_EQ(panel->modSizeMenu()->tag(), first + 21);
    EXPECT_EQ(panel->pitchBox()->height(), 1664);
    EXPECT_EQ(panel->pitchScrollSlider()->tag(), -201);
    EXPECT_EQ(panel->showTimingAndVelocityBtn()->tag(), -202);
    EXPECT_EQ(panel->pitchRow(), nullptr) << "the grid takes the pitch row's place";
    EXPECT_EQ(panel->velTabsMBtn()->count(), 7) << "no pitch glide tab";
    EXPECT_TRUE(panel->supportsModuleSettings());
    EXPECT_EQ(panel->moduleSettingsDirName(), "PolyNote");
}

TEST_F(PolyNoteCtlrTest, CellsAndNoteWordsGoBothWays)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    // Note 60 is row 28 of the second matrix row: bit 28 of "Pitch BitMap 2".
    ostrel_views::ZVMatrixRow* second = panel->pitchMatrixRow(1);
    panel->scrollPitchGrid(0.5f);
    ASSERT_EQ(moduleInt(311, 3), 0);
    ostrel_views_test::click(second, cellPoint(second, 3, 28));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(311, 3) == int32_t(1u << 28); })) << logs.take();
    EXPECT_EQ(moduleInt(310, 3), 0);
    EXPECT_EQ(moduleInt(311, 2), 0) << "only the clicked step";
    // Words the module holds come back to the rows (a read answered with 2006, and a change).
    second->setIntStepValueAt(0, 3);
    panel->getParam(311, 3, 0);
    ASSERT_TRUE(pumpUntil([&] { return second->intStepValueAt(3) == (1u << 28); })) << logs.take();
    const struct {
        uint32_t paramId;
        int32_t word;
        int32_t row;
    } words[] = {{310, 0x5, 0}, {312, int32_t(0x80000001u), 2}, {313, 0x7fffffff, 3}};
    for (const auto& w : words) {
        setInt(w.paramId, w.word, 9);
        ASSERT_TRUE(pumpUntil([&] { return panel->pitchMatrixRow(w.row)->intStepValueAt(9) == uint32_t(w.word); }))
            << w.paramId << logs.take();
    }
    // "Zero All Pitch" clears the four words of every step.
    auto* zero = panel->bodyView()->findChild<ostrel_views::ZVButton*>(QStringLiteral("zeroAllPitchBtn"));
    ostrel_views_test::click(zero, QPoint(6, 6));
    ASSERT_TRUE(pumpUntil([&] {
        return moduleInt(310, 9) == 0 && moduleInt(311, 3) == 0 && moduleInt(312, 9) == 0 && moduleInt(313, 9) == 0;
    })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return panel->pitchMatrixRow(3)->intStepValueAt(9) == 0; })) << logs.take();
}

TEST_F(PolyNoteCtlrTest, NameColumnTitlesAndColours)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    const QColor white = ostrel_views::zvColorHsb(0.7055555555555556, 0.2, 0.52);
    const QColor black = ostrel_views::zvColorHsb(0.7055555555555556, 0.2, 0.52 * 0.7);
    const struct {
        int32_t note;
        const char* title;
        bool blackKey;
    } cases[] = {{0, "C -2", false}, {60, "C 3", false}, {61, "Db,C# 3", true}, {119, "B 7", false},
                 {120, "C 8", false}, {127, "G 8", false}, {126, "Gb,F# 8", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(panel->noteNameLabel(c.note), QString::fromLatin1(c.title)) << c.note;
        EXPECT_EQ(panel->noteNameColor(c.note).rgb(), (c.blackKey ? black : white).rgb()) << c.note;
        EXPECT_EQ(ZCPitchGridCtlr::isBlackKey(c.note), c.blackKey) << c.note;
    }
    // The grid's rows: note 61 (row 29 of the second matrix) is a black key's.
    const QColor base = ostrel_views::zvColorHsb(0.6166666666666667, 0.31, 0.26);
    EXPECT_EQ(panel->pitchMatrixRow(1)->rowColorAt(28).rgb(), base.rgb());
    EXPECT_NE(panel->pitchMatrixRow(1)->rowColorAt(29).rgb(), base.rgb());
}

TEST_F(PolyNoteCtlrTest, KestrinSchemeRelabelsInGroupsOfSixteen)
{
    ostrel_oc_ctl::ZCMainCtlr::setBooleanPref(true, QStringLiteral("KestrinScale"));
    ZCPolyNoteCtlr* panel = addPolyPanel();
    ASSERT_TRUE(panel->kestrinScale());
    using ostrel_views::zvColorHsb;
    const struct {
        int32_t note;
        const char* title;
        QColor color;
    } cases[] = {
        {64, "   M  1", zvColorHsb(0.3417, 0.0, 0.8)},  {74, "   M 11", zvColorHsb(0.3417, 0.2, 0.85)},
        {76, "   M 13", zvColorHsb(0.5306, 0.3, 0.85)}, {0, " B4  1", zvColorHsb(0.3417, 0.0, 0.8)},
        {127, " T3 16", QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel->noteNameLabel(c.note), QString::fromLatin1(c.title)) << c.note;
        EXPECT_EQ(panel->noteNameColor(c.note).rgb(), c.color.rgb()) << c.note;
    }
    // The grid's rows take the scheme too: note 66 (position 2) is pink.
    EXPECT_EQ(panel->pitchMatrixRow(2)->rowColorAt(2).rgb(), zvColorHsb(0.8472, 0.4, 0.98).rgb());
}

TEST_F(PolyNoteCtlrTest, SliderAndWheelScrollGridAndNamesTogether)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    EXPECT_FLOAT_EQ(panel->pitchScrollSlider()->floatValue(), 0.5215f);
    auto namesFollow = [&] {
        return panel->noteNameScrollView()->verticalScrollBar()->value() ==
               panel->pitchScrollView()->verticalScrollBar()->value();
    };
    EXPECT_NEAR(panel->pitchScrollFraction(), 0.5215f, 0.01f);
    EXPECT_TRUE(namesFollow());
    // The slider's report scrolls to its value; 0 shows the lowest notes.
    panel->viewChangedFloatValue(-201, 0.0f);
    EXPECT_EQ(panel->pitchScrollView()->verticalScrollBar()->value(),
              panel->pitchScrollView()->verticalScrollBar()->maximum());
    EXPECT_TRUE(namesFollow());
    // The wheel moves the slider by dy × 5 / range and stops at both ends.
    const double range = 1664.0 - panel->pitchScrollView()->viewport()->height();
    panel->pitchScrollSlider()->setFloatValue(0.5f);
    wheel(panel, QPoint(0, 120));
    EXPECT_NEAR(panel->pitchScrollSlider()->floatValue(), 0.5 + 5.0 / range, 1e-5);
    const struct {
        float start;
        int notches;
        float end;
    } ends[] = {{0.999f, 40, 1.0f}, {0.001f, -40, 0.0f}};
    for (const auto& e : ends) {
        panel->pitchScrollSlider()->setFloatValue(e.start);
        wheel(panel, QPoint(0, 120 * e.notches));
        EXPECT_EQ(panel->pitchScrollSlider()->floatValue(), e.end) << e.start;
        EXPECT_NEAR(panel->pitchScrollFraction(), e.end, 0.01f);
        EXPECT_TRUE(namesFollow());
    }
    // Sideways motion scrolls the steps, not the grid.
    setInt(198, 64);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 64; })) << logs.take();
    pumpFor(3);
    const int gridBefore = panel->pitchScrollView()->verticalScrollBar()->value();
    ASSERT_EQ(panel->seqScrollView()->horizontalScrollBar()->value(), 0);
    wheel(panel, QPoint(-240, 0));
    EXPECT_GT(panel->seqScrollView()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(panel->pitchScrollView()->verticalScrollBar()->value(), gridBefore);
    EXPECT_EQ(panel->pitchMatrixRow(0)->numCols(), 64) << "the grid follows the sequence size";
    EXPECT_EQ(panel->pitchBox()->width(), panel->seqDocument()->width());
}

TEST_F(PolyNoteCtlrTest, GridHeightsSetTheBodyHeight)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    EXPECT_EQ(panel->bodyView()->height(), 514);
    const struct {
        int32_t size;
        int height;
    } sizes[] = {{1, 670}, {2, 826}, {3, 982}, {4, 1959}, {7, 514}, {0, 514}};
    for (const auto& s : sizes) {
        panel->scrollPitchGrid(0.25f);
        panel->pitchScrollSlider()->setFloatValue(0.25f);
        // The module's report resizes the panel and selects the size in the menu.
        deliver(panel, 1019, ostrel_base::Integer::create(uiMemory(), s.size));
        EXPECT_EQ(panel->bodyView()->height(), s.height) << s.size;
        // A size without an item leaves the menu on the one it showed.
        if (s.size <= 4) {
            EXPECT_EQ(panel->modSizeMenu()->intValue(), s.size) << s.size;
        }
        EXPECT_NEAR(panel->pitchScrollFraction(), 0.25f, 0.01f) << "the grid keeps its place, " << s.size;
        // The strip and the grid take the height; the top controls keep their distance to the top.
        EXPECT_EQ(panel->pitchScrollView()->height(), s.height - 514 + 192) << s.size;
        EXPECT_EQ(panel->noteNameScrollView()->height(), panel->pitchScrollView()->height()) << s.size;
        auto* top = panel->bodyView()->findChild<ostrel_views::ZVBlock*>(QStringLiteral("topSeqBlock"));
        EXPECT_EQ(top->frame().bottom(), s.height) << s.size;
    }
    // The panel's own menu applies the size at once.
    panel->viewChangedIndexIntValue(panel->modSizeMenu()->tag(), 0, 2, 0);
    EXPECT_EQ(panel->bodyView()->height(), 826);
}

TEST_F(PolyNoteCtlrTest, HidingTheTimingAndVelocityPartAndShowingItAgain)
{
    ZCPolyNoteCtlr* panel = addPolyPanel();
    using ostrel_oc_ctl::ZCPitchGridCtlr;
    auto* spacer1 = panel->seqDocument()->findChild<QWidget*>(QStringLiteral("spacer1Block"));
    QWidget* const upper[] = {panel->stepLabelRow(), spacer1, panel->skipRow(), panel->pitchScrollView()};
    std::vector<QPoint> before;
    for (QWidget* v : upper)
        before.push_back(v->mapTo(panel->bodyView(), QPoint(0, 0)));
    const int stripHeight = panel->seqScrollView()->height();
    ASSERT_TRUE(panel->timingAndVelocityShown());

    panel->viewChangedIndexIntValue(-202, 0, 0, 0);
    EXPECT_FALSE(panel->timingAndVelocityShown());
    EXPECT_EQ(panel->gateRow()->parentWidget(), nullptr);
    EXPECT_EQ(panel->selRow()->parentWidget(), nullptr);
    EXPECT_TRUE(panel->gateTabsMBtn()->isHidden());
    EXPECT_TRUE(panel->gateAdjKnob()->isHidden());
    EXPECT_EQ(panel->seqScrollView()->height(), stripHeight - 204);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(upper[i]->mapTo(panel->bodyView(), QPoint(0, 0)), before[i]) << "stays on the screen, " << i;
    EXPECT_EQ(ZCPitchGridCtlr::upFrame(panel->skipRow()).y(), 0) << "at the strip's foot";

    panel->viewChangedIndexIntValue(-202, 0, 1, 0);
    EXPECT_TRUE(panel->timingAndVelocityShown());
    EXPECT_EQ(panel->gateRow()->parentWidget(), panel->seqDocument());
    EXPECT_EQ(ZCPitchGridCtlr::upFrame(panel->gateRow()), QRectF(0, 120, 512, 78));
    EXPECT_FALSE(panel->gateTabsMBtn()->isHidden());
    EXPECT_EQ(panel->seqScrollView()->height(), stripHeight);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(upper[i]->mapTo(panel->bodyView(), QPoint(0, 0)), before[i]) << "back in place, " << i;
    EXPECT_EQ(ZCPitchGridCtlr::upFrame(panel->skipRow()).y(), 204);
}

} // namespace
} // namespace ostrel_oc_ctl_test
