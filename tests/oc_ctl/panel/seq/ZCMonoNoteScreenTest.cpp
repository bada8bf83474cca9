// Pictures of the MonoNote panel in its stack column: 16 steps on the gate tab, 64 steps scrolled
// to the end marker, the detail view and step recording armed; each probes a step bar it knows
// and a block's colour.
#include "oc_ctl/panel/seq/MonoNotePanelFixture.h"

#include "views/ZVViewManager.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCMonoNoteCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

class MonoNoteScreenTest : public MonoNotePanelFixture {
protected:
    ZCMonoNoteCtlr* shownPanel()
    {
        ZCMonoNoteCtlr* panel = addNotePanel();
        column = stack->stackBox();
        column->resize(692, 520);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
        return panel;
    }
    // The point of a widget inside the body, in the body's own (Qt) coordinates.
    static QPoint inBody(ZCMonoNoteCtlr* panel, QWidget* w, QPoint at)
    {
        return w->mapTo(panel->bodyView(), at);
    }
    // Full gate at `step`, none at the step after; the row shows them.
    void gates(ZCMonoNoteCtlr* panel, int32_t step)
    {
        setFloat(238, 1.0f, uint32_t(step));
        setFloat(238, 0.0f, uint32_t(step + 1));
        ASSERT_TRUE(pumpUntil([&] {
            return panel->gateRow()->stepValueAt(step) == 1.0f && panel->gateRow()->stepValueAt(step + 1) == 0.0f;
        })) << logs.take();
    }
    // The gate row's thumb at a step is drawn (it differs from the empty step beside it) and the
    // left side block has its colour.
    void expectBarAndBlock(ZCMonoNoteCtlr* panel, const QImage& shot, int32_t step)
    {
        ostrel_views::ZVGateRow2* row = panel->gateRow();
        // The full gate's thumb is at the top of its slider; the empty step's at the bottom.
        const QRectF thumb = row->thumbRectForSlider(step);
        const int x = int(thumb.center().x());
        const int y = int(row->height() - thumb.center().y());
        const QPoint full = inBody(panel, row, QPoint(x, y));
        const QPoint empty = inBody(panel, row, QPoint(x + int(row->cellWidth()), y));
        EXPECT_FALSE(sameColor(probe(shot, full), probe(shot, empty), 10))
            << probe(shot, full).name().toStdString() << " " << probe(shot, empty).name().toStdString();
        const QColor bg1 = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MnBg1"));
        const QPoint side = inBody(panel, panel->bodyView()->findChild<ostrel_views::ZVBlock*>(QStringLiteral("lhSideSeqBlock")),
                                   QPoint(35, 40));
        EXPECT_TRUE(sameColor(probe(shot, side), bg1, 12)) << probe(shot, side).name().toStdString();
    }
    void TearDown() override
    {
        if (column) column->hide();
        MonoNotePanelFixture::TearDown();
    }
    QWidget* column = nullptr;
};

TEST_F(MonoNoteScreenTest, SixteenStepsOnTheGateTab)
{
    ZCMonoNoteCtlr* panel = shownPanel();
    gates(panel, 4);
    setFloat(21, 7.0f, 2);
    settle(panel);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("MonoNote/gateTab16"));
    expectBarAndBlock(panel, shot, 4);
}

TEST_F(MonoNoteScreenTest, SixtyFourStepsScrolledToTheEndMarker)
{
    ZCMonoNoteCtlr* panel = shownPanel();
    setInt(198, 64);
    setInt(15, 60);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->endStep() == 60; })) << logs.take();
    gates(panel, 58);
    panel->scrollEndStepToVisible();
    pumpFor(3);
    EXPECT_GT(panel->seqScrollView()->horizontalScrollBar()->value(), 0);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("MonoNote/scrolledToEnd64"));
    expectBarAndBlock(panel, shot, 58);
}

TEST_F(MonoNoteScreenTest, DetailView)
{
    ZCMonoNoteCtlr* panel = shownPanel();
    panel->setDetailVisible(1);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("MonoNote/detail"));
    const QColor sidebar = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar"));
    EXPECT_TRUE(sameColor(probe(shot, 620, 100), sidebar, 12)) << probe(shot, 620, 100).name().toStdString();
    const QImage body = ostrel_views_test::saveShot(stack->scrollView(), QStringLiteral("MonoNote/withDetail"));
    (void)body;
}

TEST_F(MonoNoteScreenTest, StepRecordingArmed)
{
    ZCMonoNoteCtlr* panel = shownPanel();
    gates(panel, 1);
    setInt(140, 0);
    setInt(141, 1);
    setInt(489, 6);
    ASSERT_TRUE(pumpUntil([&] {
        return !panel->recModeValueLbl()->isHidden() && panel->stepLabelRow()->showsCursor() == 1 &&
               panel->stepLabelRow()->cursor() == 6;
    })) << logs.take();
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("MonoNote/stepRecordArmed"));
    expectBarAndBlock(panel, shot, 1);
    // The value label is drawn in its light blue.
    const QColor blue = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("CadmoLightBlueClr"));
    const QPoint label = inBody(panel, panel->recModeValueLbl(), QPoint(2, panel->recModeValueLbl()->height() / 2));
    EXPECT_TRUE(sameColor(probe(shot, label), blue, 20)) << probe(shot, label).name().toStdString();
}

} // namespace
} // namespace ostrel_oc_ctl_test
