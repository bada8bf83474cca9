// The gate sequencer panel on the real start-up: its tags in set-up order, a single widget walk
// (each batch of changed values applied once), a drag on the gate row, "Zero All" and "Norm All",
// the gate knob's range, the step range it offers, the step area's width and a picture at 16
// steps.
#include "oc_ctl/panel/seq/CtlSeqPanelFixture.h"

#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/panel/seq/ZCGateSeqCtlr.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/PaintRecorder.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/ViewTestSupport.h"

#include <QScrollArea>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::Binding;
using ostrel_oc_ctl::ZCGateSeqCtlr;

// Counts the step values that reach the panel.
class CountingGatePanel : public ZCGateSeqCtlr {
public:
    using ZCGateSeqCtlr::ZCGateSeqCtlr;
    using ZCGateSeqCtlr::updateParamId;
    // Counts deliveries of one value, parameter 21 at index 6, then passes everything on, so the
    // panel behaves as usual. A delivery counts even if the value is unchanged, which is what
    // reveals a doubled subscription.
    void updateParamId(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue* value,
                       int32_t ignoreTag) override
    {
        if (paramId == 21 && index == 6) ++step6Updates;
        ZCGateSeqCtlr::updateParamId(paramId, index, value, ignoreTag);
    }
    // Panel set-up may already have raised this, so the test sets it to zero before measuring.
    int step6Updates = 0;
};

// Every test here runs on the counting subclass; those that do not need the counter use it as a
// plain gate panel.
class GateSeqCtlrTest : public CtlSeqPanelFixture {
protected:
    CountingGatePanel* addGatePanel() { return addPanel<CountingGatePanel>("Ostl_GateSeq", "GateSeq"); }
};

// One expected binding; the tag follows from the entry's position in the table.
struct GateTagRow {
    char kind; // 'P' parameter, 'E' event, '-' none
    int32_t id;
    int32_t index;
};

// The first entry stands for tag 2 and the next ones follow without gaps, so the eight leading
// entries put the step label row on tag 10, and its five tags put the gate row on 15. A control
// added in the panel's set-up needs its entry at the same place here.
const GateTagRow kGateTagRows[] = {
    {'E', 5012, 0}, {'E', 5017, 0}, {'P', 19, -1}, {'P', 17, -1}, {'P', 20, -1}, {'-', 0, 0}, {'-', 0, 0},
    {'-', 0, 0},
    // Step label row (no cursor), gate row.
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0},
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 515, 0},
    // Skip and select rows, clear buttons, labels.
    {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 203, -1}, {'P', 14, 0}, {'P', 15, 0}, {'E', 5004, 0},
    {'E', 5007, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0},
    // Rate, auto reset, value labels, size, double.
    {'P', 168, 0}, {'P', 166, 0}, {'P', 167, 0}, {'P', 217, 0}, {'P', 550, 0}, {'-', 0, 0}, {'P', 16, -1},
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 198, 0}, {'P', 702, 0},
    // Transport, run settings.
    {'P', 150, 0}, {'E', 5001, 0}, {'-', 0, 0}, {'P', 143, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 411, 0},
    {'P', 412, 0},
    // Gate knob, randomise, shift, stripes.
    {'-', 0, 0}, {'P', 31, 0}, {'-', 0, 0}, {'P', 370, 0}, {'E', 2012, 0}, {'P', 5002, 0}, {'P', 5003, 0},
    {'-', 0, 0}, {'P', 515, 0},
    // Ten blocks.
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0},
    {'-', 0, 0}, {'-', 0, 0},
};

// Walks the table beside the panel's bindings, then checks fixed tags, the bevels' positions and
// the value ranges the panel offers.
TEST_F(GateSeqCtlrTest, TagsFollowTheSetUpOrder)
{
    ZCGateSeqCtlr* panel = addGatePanel();
    // Tag 1 belongs to the bypass button, which is checked separately below.
    int32_t tag = 2;
    for (const GateTagRow& row : kGateTagRows) {
        Binding* binding = panel->bindingForTag(tag);
        if (row.kind == '-') {
            EXPECT_EQ(binding, nullptr) << "tag " << tag;
        } else if (row.kind == 'P') {
            auto* param = dynamic_cast<ostrel_model::ParamBinding*>(binding);
            // An EXPECT followed by a null check, so one wrong binding does not end the walk and
            // the remaining tags are still compared.
            EXPECT_NE(param, nullptr) << "tag " << tag;
            if (param) {
                EXPECT_EQ(int32_t(param->getParamId()), row.id) << "tag " << tag;
                EXPECT_EQ(param->getIndex(), row.index) << "tag " << tag;
            }
        } else {
            auto* event = dynamic_cast<ostrel_model::EventBinding*>(binding);
            EXPECT_NE(event, nullptr) << "tag " << tag;
            if (event) {
                EXPECT_EQ(int32_t(event->getEventId()), row.id) << "tag " << tag;
            }
        }
        ++tag;
    }
    // Proves that the table is complete: its 69 entries cover tags 2 to 70, so the next free tag
    // must be 71. An extra control at the end of the set-up would be noticed here alone.
    EXPECT_EQ(panel->nextTagNum(), tag);
    EXPECT_EQ(panel->bypassBtn()->tag(), 1) << "the gate panel binds the bypass only in the header";
    EXPECT_EQ(panel->stepLabelRow()->tag(), 10);
    EXPECT_EQ(panel->gateRow()->tag(), 15);
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("GateSeq"));
    // Frames count y upwards, so subtracting from the body's height pins the bevels to its top
    // edge whatever the height is.
    const double h = panel->bodyView()->frame().height();
    EXPECT_EQ(panel->bevel(0)->frame().y(), h - 68);
    EXPECT_EQ(panel->bevel(1)->frame().y(), h - 166);
    EXPECT_EQ(panel->bevel(3)->frame().y(), h - 72);
    EXPECT_EQ(panel->bevel(4)->frame().y(), h - 195);
    EXPECT_EQ(panel->gateAdjKnob()->minValue(), 0.0f);
    EXPECT_EQ(panel->gateAdjKnob()->maxValue(), 2.0f);
    EXPECT_EQ(panel->gateAdjKnob()->floatValue(), 1.0f);
    float min = -1, max = -1;
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(21, 0, &min, &max));
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 1.0f);
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(14, 0, &min, &max));
    // With 16 steps counted from zero, the highest position is 15.
    EXPECT_EQ(max, 15.0f);
}

// Measures how often one change reaches the panel, walks the bindings a second time, and expects
// the same number for another change.
TEST_F(GateSeqCtlrTest, EachBatchIsAppliedOnceEvenAfterARepeatedWalk)
{
    CountingGatePanel* panel = addGatePanel();
    panel->step6Updates = 0;
    setFloat(21, 0.25f, 6);
    ASSERT_TRUE(pumpUntil([&] { return panel->gateRow()->stepValueAt(6) == 0.25f; })) << logs.take();
    // Lets late repeats of the same change arrive, so the count is final before it is stored.
    settle(panel);
    // The number itself is not fixed, as one change may be delivered more than once; what matters
    // is that it stays the same after the second walk.
    const int once = panel->step6Updates;
    EXPECT_GE(once, 1);
    // A second walk subscribes again: the subscription is not doubled, so one change reaches
    // the panel as often as before.
    panel->updateViewsFromBindings();
    // Reset after the walk, because the walk itself may deliver current values to the panel.
    panel->step6Updates = 0;
    // Differs from the first value, so the wait below cannot succeed on the old one.
    setFloat(21, 0.75f, 6);
    ASSERT_TRUE(pumpUntil([&] { return panel->gateRow()->stepValueAt(6) == 0.75f; })) << logs.take();
    settle(panel);
    EXPECT_EQ(panel->step6Updates, once);
}

// Sends edits from the gate row and from two buttons to the module and checks that the row shows
// the result, then changes the step count and checks the width of the step area.
TEST_F(GateSeqCtlrTest, DragZeroAndNormReachTheModuleAndTheRowFollows)
{
    ZCGateSeqCtlr* panel = addGatePanel();
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    const float before = moduleFloat(21, 3);
    const int x = 3 * 32 + 16;
    ostrel_views_test::drag(row, {QPoint(x, row->height() - 20), QPoint(x, 60), QPoint(x, 40)});
    const float dragged = row->stepValueAt(3);
    // Without a real change, the wait for the module would succeed at once and prove nothing.
    ASSERT_NE(dragged, before);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) == dragged; })) << logs.take();
    struct Case {
        ostrel_views::ZVButton* button;
        float after;
    };
    // Zero runs first, so the 0.5 that "Norm All" leaves must come from that button. Step 9 was
    // not dragged; checking it beside step 3 shows that the buttons act beyond the edited step.
    for (const Case& c : {Case{panel->zeroAllGateBtn(), 0.0f}, Case{panel->normAllGateBtn(), 0.5f}}) {
        ostrel_views_test::click(c.button, QPoint(6, 6));
        ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) == c.after && moduleFloat(21, 9) == c.after; }))
            << c.after << logs.take();
        ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(3) == c.after; })) << "the row follows " << c.after;
    }
    // The step area.
    for (const std::pair<int32_t, int>& sizeAndWidth : {std::pair<int32_t, int>{16, 512}, {64, 1536}}) {
        // Copies the wait below can capture.
        const int32_t size = sizeAndWidth.first;
        // The cells get narrower with more steps: 512 / 16 is 32 pixels each, 1536 / 64 is 24.
        const int width = sizeAndWidth.second;
        setInt(198, size);
        // The step count arrives through the module, so it is waited for; the width and the label
        // row must have changed along with it.
        ASSERT_TRUE(pumpUntil([&] { return row->numCols() == size; })) << size << logs.take();
        EXPECT_EQ(panel->seqDocument()->width(), width);
        EXPECT_EQ(panel->stepLabelRow()->numCols(), size);
    }
}

// A moving play position should repaint the column it leaves and the one it enters, not the whole
// row.
TEST_F(GateSeqCtlrTest, CurrentStepRepaintsOnlyItsColumns)
{
    ZCGateSeqCtlr* panel = addGatePanel();
    QWidget* column = stack->stackBox();
    column->resize(692, 520);
    column->show();
    stack->layoutModules(0);
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    ostrel_views_test::PaintRecorder recorder(row);
    // Starts from a known step, then clears the recorder so that this first move is not counted.
    row->setCurrStep(2);
    recorder.reset();
    const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(3);
    // Passed to the panel directly, so no other update from the module is mixed into the recorded
    // painting.
    panel->updateParamId(186, 0, &v, 0);
    EXPECT_GT(recorder.count(), 0);
    // Steps 2 and 3 are neighbours, so one rectangle covers both: x from 64 to 127 at 32 pixels
    // per cell.
    const QRect both(2 * 32, 0, 64, row->height());
    EXPECT_TRUE(both.contains(recorder.region().boundingRect()))
        << recorder.region().boundingRect().x() << " " << recorder.region().boundingRect().width();
    column->hide();
}

// Fills one step, empties the next, and compares pixels in the saved picture, including the colour
// of a background block.
TEST_F(GateSeqCtlrTest, PictureAtSixteenSteps)
{
    ZCGateSeqCtlr* panel = addGatePanel();
    QWidget* column = stack->stackBox();
    column->resize(692, 520);
    column->show();
    stack->layoutModules(0);
    setFloat(21, 1.0f, 4);
    setFloat(21, 0.0f, 5);
    ASSERT_TRUE(pumpUntil([&] {
        return panel->gateRow()->stepValueAt(4) == 1.0f && panel->gateRow()->stepValueAt(5) == 0.0f;
    })) << logs.take();
    // Both values already show in the row; settling lets any other pending change arrive before
    // the picture is taken.
    settle(panel);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("GateSeq/sixteenSteps"));
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    const QRectF thumb = row->thumbRectForSlider(4);
    const int x = int(thumb.center().x());
    // The thumb rectangle counts y from the bottom while widget points count from the top, so the
    // value is flipped with the row's height.
    const int y = int(row->height() - thumb.center().y());
    const QPoint full = row->mapTo(panel->bodyView(), QPoint(x, y));
    // The same height one cell further right, in the empty step, so the two probes differ just by
    // the step's value.
    const QPoint empty = row->mapTo(panel->bodyView(), QPoint(x + int(row->cellWidth()), y));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, full),
                                              ostrel_views_test::probe(shot, empty), 10))
        << ostrel_views_test::probe(shot, full).name().toStdString();
    const QColor blockColor = QColor::fromHsvF(0.4055556, 0.1, 0.45, 1.0);
    const QPoint block = panel->block("lhSeqCtlsBlock")->mapTo(panel->bodyView(), QPoint(45, 4));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, block), blockColor, 14))
        << ostrel_views_test::probe(shot, block).name().toStdString();
    // Hidden here because this column is a local pointer that the fixture's teardown does not know
    // about.
    column->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
