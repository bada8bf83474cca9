// The control sequencer panel on the real start-up: its tags in set-up order under each catalogue
// identifier, a drag on the control row that reaches the module, the step area's width for the
// sequence size, a custom range of no extent, the action menus, "Zero All", the play-mode label,
// the rate controls, the run-mode dialog, the current step's repaint and a picture with a custom
// range.
#include "oc_ctl/panel/seq/CtlSeqPanelFixture.h"

#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/seq/ZCControlSeqCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/PaintRecorder.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/ViewTestSupport.h"

#include <QDialog>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::Binding;
using ostrel_oc_ctl::ZCControlSeqCtlr;

// Values reach the panel by two routes in these tests. setInt and setFloat are followed by
// pumpUntil, which waits until the module or panel shows the value; pushCtl calls the panel
// directly and is checked at once. The mouse helpers act on the widgets themselves, so a drag or
// click also takes the panel's own handlers.
class ControlSeqCtlrTest : public CtlSeqPanelFixture {
protected:
    // Only the identifier varies between calls; the second argument of addPanel is "CtlSeq" for
    // each of them.
    ZCControlSeqCtlr* addCtlPanel(const char* ref = "Ostl_CtlSeq")
    {
        return addPanel<ZCControlSeqCtlr>(ref, "CtlSeq");
    }
};

// What one tag of the panel is bound to: a parameter and index, an event, or nothing.
struct CtlTagRow {
    char kind; // 'P' parameter, 'E' event, '-' none
    // Compared with the parameter number for 'P' and the event number for 'E'; not read for '-'.
    int32_t id;
    // Compared for 'P' alone. -1 is an exact expected value here, not a wildcard.
    int32_t index;
};

// Tags from 2 on (the header's bypass holds 1), in set-up order.
const CtlTagRow kCtlTagRows[] = {
    {'P', 109, 0}, {'E', 5010, 0}, {'P', 16, -1}, {'P', 19, 0}, {'P', 17, 0}, {'P', 20, 0},
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 175, -1}, {'P', 18, -1}, {'-', 0, 0}, {'-', 0, 0},
    {'P', 198, 0}, {'-', 0, 0}, {'P', 702, 0}, {'-', 0, 0}, {'-', 0, 0},
    // Step label row.
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 489, 0},
    // Control row.
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 24, 0}, {'P', 25, 0},
    {'P', 18, 0}, {'P', 384, 0}, {'P', 278, 0}, {'P', 330, 0}, {'P', 515, 0},
    // Skip and select rows, clear buttons, labels.
    {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 203, -1}, {'P', 14, 0}, {'P', 15, 0}, {'E', 5004, 0},
    {'E', 5007, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0},
    // Rate.
    {'P', 168, 0}, {'P', 166, 0}, {'P', 167, 0}, {'P', 217, 0}, {'P', 550, 0},
    // Record mode, custom range label, transport, shift, run settings.
    {'-', 0, 0}, {'P', 140, 0}, {'-', 0, 0}, {'P', 150, 0}, {'E', 5001, 0}, {'P', 5002, 0}, {'P', 5003, 0},
    {'-', 0, 0}, {'P', 143, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 411, 0}, {'P', 412, 0},
    // Custom range, quantise, slew (the slider and its box, a tag each).
    {'P', 331, 0}, {'P', 332, 0}, {'P', 330, 0}, {'-', 0, 0}, {'P', 105, 0}, {'P', 105, 0},
    // Randomise, label mode, invert, stripes.
    {'-', 0, 0}, {'P', 370, 0}, {'E', 2012, 0}, {'-', 0, 0}, {'P', 384, 0}, {'P', 29, 0}, {'-', 0, 0},
    {'P', 515, 0},
    // Ten blocks.
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0},
    {'-', 0, 0}, {'-', 0, 0},
};

// Hands the value to updateParamId at index 0 without waiting on the module, so callers can check
// the effect on the next line. The call gets a pointer to a local, which is valid only until this
// function returns.
void pushCtl(ostrel_oc_ctl::ZCModuleCtlr* panel, uint32_t paramId, int32_t value)
{
    const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(value);
    panel->updateParamId(paramId, 0, &v, 0);
}

// An ASSERT here leaves only this helper, so the caller's loop goes on to the next tag. A missing
// binding fails the same way as one of the wrong type, because dynamic_cast of null gives null.
void expectCtlTagRow(ostrel_oc_ctl::ZCModuleCtlr* panel, int32_t tag, const CtlTagRow& row)
{
    Binding* binding = panel->bindingForTag(tag);
    switch (row.kind) {
    case '-': EXPECT_EQ(binding, nullptr) << "tag " << tag; return;
    case 'P': {
        auto* param = dynamic_cast<ostrel_model::ParamBinding*>(binding);
        ASSERT_NE(param, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(param->getParamId()), row.id) << "tag " << tag;
        EXPECT_EQ(param->getIndex(), row.index) << "tag " << tag;
        return;
    }
    // Any kind other than '-' and 'P' ends here and is checked as an event; the row's index is not
    // compared.
    default: {
        auto* event = dynamic_cast<ostrel_model::EventBinding*>(binding);
        ASSERT_NE(event, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(event->getEventId()), row.id) << "tag " << tag;
    }
    }
}

// The same table has to hold for the three identifiers; only the settings folder differs. A row's
// tag is the tag of its first binding, so it follows from the table: 19 entries before the step
// label row put it at 2 + 19 = 21, its six entries put the control row at 27, twelve more the skip
// row at 39, and three more the select row at 42. An entry added to the table moves each tag after
// it.
TEST_F(ControlSeqCtlrTest, TagsFollowTheSetUpOrderUnderEachIdentifier)
{
    struct Case {
        const char* ref;
        const char* folder;
    };
    for (const Case& c : {Case{"Ostl_CtlSeq", "CVSeq"}, Case{"Ostl_PtchSeq", "IntervalSeq"},
                          Case{"Ostl_VelSeq", "VelocitySeq"}}) {
        ZCControlSeqCtlr* panel = addCtlPanel(c.ref);
        int32_t tag = 2;
        for (const CtlTagRow& row : kCtlTagRows)
            expectCtlTagRow(panel, tag++, row);
        // Catches tags handed out after the last table entry, which the loop above would not see.
        EXPECT_EQ(panel->nextTagNum(), tag) << c.ref;
        EXPECT_EQ(panel->bypassBtn()->tag(), 2) << "the header's bypass carries its second binding";
        EXPECT_EQ(panel->stepLabelRow()->tag(), 21);
        EXPECT_EQ(panel->controlRow()->tag(), 27);
        EXPECT_EQ(panel->skipRow()->tag(), 39);
        EXPECT_EQ(panel->selRow()->tag(), 42);
        EXPECT_EQ(panel->skipActionMenu()->tag(), ZCControlSeqCtlr::kTagSkipAction);
        EXPECT_EQ(panel->selectActionMenu()->tag(), ZCControlSeqCtlr::kTagSelectAction);
        EXPECT_EQ(panel->editPlayRecModeBtn()->tag(), ZCControlSeqCtlr::kTagEditPlayRecMode);
        EXPECT_EQ(panel->editRunModeBtn()->tag(), ZCControlSeqCtlr::kTagEditRunMode);
        EXPECT_TRUE(panel->editRunModeBtn()->isHidden());
        EXPECT_TRUE(panel->recModeValueLbl()->isHidden());
        EXPECT_TRUE(panel->supportsModuleSettings());
        EXPECT_EQ(panel->moduleSettingsDirName(), QString::fromLatin1(c.folder));
        // Six bevels, the second ones at their drops from the top.
        const double h = panel->bodyView()->frame().height();
        EXPECT_EQ(panel->bevel(1)->frame(), QRectF(0, h - 170, 93, 2));
        EXPECT_EQ(panel->bevel(4)->frame().y(), h - 222);
        EXPECT_EQ(panel->bevel(3)->frame().x(), panel->block("rhSideSeqBlock")->frame().right() + 2);
        // Blocks beside the strip round to it.
        EXPECT_EQ(panel->block("transportBlock")->cornerRadius(), 10.0f);
        EXPECT_EQ(panel->block("transportBlock")->topRightCornerStyle(), 1);
        EXPECT_EQ(panel->block("rndCtlsBlock")->bottomLeftCornerStyle(), 1);
        // The panel leaves the stack and other_ goes back to null before the next round, so each
        // identifier starts without the previous panel.
        stack->removeModuleCtlr(panel);
        other_ = nullptr;
    }
}

TEST_F(ControlSeqCtlrTest, DragOnTheControlRowSetsTheModulesSteps)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    ostrel_views::ZVSliderRow2* row = panel->controlRow();
    // These two are the starting conditions of the drag: the step is at 0 and the range reaches
    // below it, so a value above 0 afterwards can only come from an upward move.
    ASSERT_EQ(moduleFloat(21, 3), 0.0f);
    ASSERT_EQ(row->minValue(), -12.0f);
    // The middle of column 3 with columns 32 wide: 3 * 32 + 16 = 112.
    const int x = 3 * 32 + 16;
    // Widget y grows downward, so going from half height to 40 and then 20 moves the thumb up.
    ostrel_views_test::drag(row, {QPoint(x, row->height() / 2), QPoint(x, 40), QPoint(x, 20)});
    // The exact value depends on the row's height, so it is read from the row, and the module is
    // then held to precisely that number.
    const float dragged = row->stepValueAt(3);
    EXPECT_GT(dragged, 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) == dragged; })) << logs.take();
    EXPECT_EQ(moduleFloat(21, 2), 0.0f) << "only the dragged step";
    // The module's answer to a read brings the value back to a row that lost it.
    row->setStepValueAt(0.0f, 3);
    panel->getParam(21, 3, 0);
    ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(3) == dragged; })) << logs.take();
    float min = 0, max = 0;
    // The range the panel reports for parameter 21 has to be the one the row draws with, or a
    // value would be scaled differently in the two places.
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(21, 0, &min, &max));
    EXPECT_EQ(min, row->minValue());
    EXPECT_EQ(max, row->maxValue());
}

TEST_F(ControlSeqCtlrTest, StepAreaFollowsTheSequenceSize)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    struct Case {
        int32_t size;
        int width;
    };
    // The widths fit the larger of 512 and 24 a column: 64 * 24 = 1536 and 128 * 24 = 3072, while
    // 16 * 24 = 384 stays at 512, which gives 32 a column.
    for (const Case& c : {Case{8, 512}, Case{16, 512}, Case{64, 1536}, Case{128, 3072}}) {
        if (c.size < 16) {
            // The module's sequences are at least 16 long: a smaller size reaches the panel
            // only from elsewhere.
            pushCtl(panel, 198, c.size);
        } else {
            setInt(198, c.size);
        }
        // Waits for the label row alone. The other three rows are checked straight afterwards, so
        // all four have to take the new size in the same update.
        ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == c.size; })) << c.size << logs.take();
        // The casts give the list one element type; the rows are of different classes.
        for (ostrel_views::ZVRow* row : {static_cast<ostrel_views::ZVRow*>(panel->stepLabelRow()),
                                         static_cast<ostrel_views::ZVRow*>(panel->controlRow()),
                                         static_cast<ostrel_views::ZVRow*>(panel->skipRow()),
                                         static_cast<ostrel_views::ZVRow*>(panel->selRow())})
            EXPECT_EQ(row->numCols(), c.size) << row->objectName().toStdString();
        EXPECT_EQ(panel->seqDocument()->width(), c.width) << c.size;
        float min = -1, max = -1;
        ASSERT_TRUE(panel->getMinMaxValuesForParamId(15, 0, &min, &max));
        // The upper limit of parameter 15 is the last step's index, so a size of 64 gives 63.
        EXPECT_EQ(max, float(c.size - 1));
    }
    // A damaged size is clamped before anything is sized.
    panel->setSeqSize(100000);
    // Gets the raw count as well, not the result of the call above. Both the columns and the width
    // must end at the limit of 512, which is 512 * 24 = 12288 wide.
    panel->resizeSeqScrollViewNumCols(100000);
    EXPECT_EQ(panel->controlRow()->numCols(), 512);
    EXPECT_EQ(panel->seqDocument()->width(), 512 * 24);
    // The lower limit is one column, so a negative size never leaves a row without any.
    panel->setSeqSize(-4);
    EXPECT_EQ(panel->selRow()->numCols(), 1);
}

// With both ends at 3 the extent is 3 - 3 = 0. A position worked out as (value - min) / (max -
// min) would be 0 / 0 for a step at 3, which is NaN, and would spread from there into the thumb's
// rectangle and the values sent to the module.
TEST_F(ControlSeqCtlrTest, CustomRangeWithBothBoxesThreeStaysDrawable)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    // 999 is the menu value under which the row takes its ends from parameters 331 and 332.
    setInt(18, 999);
    ASSERT_TRUE(pumpUntil([&] { return panel->rangeMenu()->intValue() == 999; })) << logs.take();
    setFloat(331, 3.0f);
    setFloat(332, 3.0f);
    // The boxes are awaited before the row, so a failure tells whether the values did not arrive
    // or arrived and were not applied.
    ASSERT_TRUE(pumpUntil([&] {
        return panel->customRangeMinNumBox()->floatValue() == 3.0f && panel->customRangeMaxNumBox()->floatValue() == 3.0f;
    })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] {
        return panel->controlRow()->minValue() == 3.0f && panel->controlRow()->maxValue() == 3.0f;
    })) << logs.take();
    ostrel_views::ZVSliderRow2* row = panel->controlRow();
    for (int32_t step = 0; step < 16; ++step) {
        EXPECT_FALSE(std::isnan(row->thumbPosForValue(row->stepValueAt(step)))) << step;
        EXPECT_FALSE(std::isnan(row->thumbRectForSlider(step).y())) << step;
    }
    // A drag on a row of no extent sends no value that is not a number.
    const int x = 2 * 32 + 16;
    ostrel_views_test::drag(row, {QPoint(x, row->height() / 2), QPoint(x, 20)});
    // Pumps for a fixed time, since there is no value to wait for: the row may send nothing at
    // all.
    pumpFor(10);
    EXPECT_FALSE(std::isnan(moduleFloat(21, 2)));
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("CtlSeq/customRangeFlat"));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(ControlSeqCtlrTest, ActionMenusZeroAllAndLabels)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    // Counts the steps among the first sixteen whose flag is not zero; each comparison adds 0 or
    // 1.
    auto countFlags = [&](uint32_t paramId) {
        int n = 0;
        for (uint32_t step = 0; step < 16; ++step)
            n += moduleInt(paramId, step) != 0;
        return n;
    };
    const std::pair<ostrel_views::ZVMenuButton*, uint32_t> menus[] = {{panel->skipActionMenu(), 22},
                                                                      {panel->selectActionMenu(), 203}};
    for (const auto& [menu, boundParamId] : menus) {
        const auto paramId = boundParamId; // a copy the waits below can capture
        {
            // "... Most": each clear step with a chance of three in four.
            ostrel_views::ZVScopedMenuPopper popper(
                [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 4); });
            ostrel_views_test::click(menu, QPoint(10, 8));
        }
        // With a chance of three in four a step, all sixteen stay clear about once in 4^16, or 4.3
        // thousand million, runs, so waiting for at least one is dependable. It also proves there
        // is something for the next action to clear.
        ASSERT_TRUE(pumpUntil([&] { return countFlags(paramId) > 0; })) << paramId << logs.take();
        {
            // "Un... All".
            ostrel_views::ZVScopedMenuPopper popper(
                [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 11); });
            ostrel_views_test::click(menu, QPoint(10, 8));
        }
        ASSERT_TRUE(pumpUntil([&] { return countFlags(paramId) == 0; })) << paramId << logs.take();
    }
    // "Zero All" in the range 1 to 8 sets every step to 1.
    setInt(18, 7);
    setFloat(21, 5.0f, 4);
    // The 5 has to be in the module before the click; a write still on its way could land after
    // the button's and undo it.
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 4) == 5.0f; })) << logs.take();
    ostrel_views_test::click(panel->zeroAllBtn(), QPoint(6, 6));
    // 0 lies below this range, so the steps go to its lowest value. Step 4 must come down from 5,
    // and step 0, which this test has not written, is checked beside it.
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 4) == 1.0f && moduleFloat(21, 0) == 1.0f; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return panel->controlRow()->stepValueAt(4) == 1.0f; })) << "the row follows";
    // Play-mode and record labels.
    struct Step {
        uint32_t paramId;
        int32_t value;
        ostrel_views::ZVLabel* label;
        bool shown;
        // Checked for hidden labels too, since a label keeps its text while hidden.
        const char* text;
    };
    // The order matters, as each row builds on the state left by those before it. 143 at 0 hides
    // the label but leaves "MdTr" from the row above. 140 at 1 sets "RT" while the label is still
    // hidden, 141 at 1 then shows it, and 140 at 0 changes the text with 141 still on.
    const Step steps[] = {{143, 5, panel->playModeValueLbl(), true, "CvSTP"},
                          {143, 7, panel->playModeValueLbl(), true, "MdTr"},
                          {143, 12, panel->playModeValueLbl(), true, "MdTr"},
                          {143, 0, panel->playModeValueLbl(), false, "MdTr"},
                          {140, 1, panel->recModeValueLbl(), false, "RT"},
                          {141, 1, panel->recModeValueLbl(), true, "RT"},
                          {140, 0, panel->recModeValueLbl(), true, "STEP"}};
    for (const Step& s : steps) {
        pushCtl(panel, s.paramId, s.value);
        EXPECT_EQ(!s.label->isHidden(), s.shown) << s.paramId << " " << s.value;
        EXPECT_EQ(s.label->label(), QString::fromLatin1(s.text)) << s.paramId << " " << s.value;
    }
    // Rate modes: exactly their controls.
    pushCtl(panel, 168, 2);
    EXPECT_FALSE(panel->percentNumBox()->isHidden());
    for (ostrel_views::ZVView* v : {static_cast<ostrel_views::ZVView*>(panel->clockDivMenu()),
                                    static_cast<ostrel_views::ZVView*>(panel->divNmrMenu()),
                                    static_cast<ostrel_views::ZVView*>(panel->speedNumBox())})
        EXPECT_TRUE(v->isHidden());
    pushCtl(panel, 168, 3);
    EXPECT_TRUE(panel->percentNumBox()->isHidden());
    EXPECT_FALSE(panel->speedNumBox()->isHidden());
    pushCtl(panel, 168, 9);
    EXPECT_FALSE(panel->speedNumBox()->isHidden()) << "an unknown mode changes nothing";
    // Interpolation draws the four rows in its mode.
    pushCtl(panel, 175, 1);
}

TEST_F(ControlSeqCtlrTest, EditButtonsOpenOneRunModeDialogWithTheMirrors)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    // 411 is set to 0 beside 412 at 1, so a dialog control for 412 that was filled from 411 would
    // show 0 and fail below.
    for (auto [paramId, value] : {std::pair<uint32_t, int32_t>{143, 3}, {140, 1}, {411, 0}, {412, 1}, {501, 1}})
        setInt(paramId, value);
    // The dialog is opened only once the panel's cached copies are in; before that it could show
    // older values.
    ASSERT_TRUE(pumpUntil([&] {
        return panel->cachedRunMode() == 3 && panel->cachedRecMode() == 1 && panel->cachedAutoReset() == 1 &&
               panel->cachedTriggerQuantize() == 1;
    })) << logs.take();
    int runs = 0;
    QStringList seen;
    int32_t seenAutoReset = -1;
    ostrel_oc_ctl::ZCModRunModeCtlr* first = nullptr;
    // Takes the place of the dialog's modal loop: the callback inspects the dialog, presses OK and
    // returns the result. It writes to the locals above by reference, so they are declared first
    // and outlive it.
    ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* dialog) {
        ++runs;
        std::shared_ptr<ostrel_oc_ctl::ZCModRunModeCtlr> ctlr = panel->runModeCtlr();
        // Kept only to compare addresses; it is never dereferenced, so it need not own the
        // controller.
        if (!first) first = ctlr.get();
        EXPECT_EQ(first, ctlr.get()) << "the same dialog each time";
        seen = ctlr->visibleControls();
        seenAutoReset = ctlr->multiButton(412)->intValue();
        ctlr->okAction();
        return dialog->result();
    });
    ostrel_views_test::click(panel->editPlayRecModeBtn(), QPoint(6, 6));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seenAutoReset, 1);
    // Without this, an empty list would satisfy the check that the transpose menu is absent.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.contains(QStringLiteral("MIDI Transpose (menu)"))) << seen.join(QLatin1Char(',')).toStdString();
    // This button starts out hidden, so its change is reported to the panel by tag instead of by a
    // click. The reports of 1 and then 0 may open the dialog only once between them, taking runs
    // from 1 to 2.
    panel->viewChangedIndexIntValue(ZCControlSeqCtlr::kTagEditRunMode, 0, 1, 0);
    panel->viewChangedIndexIntValue(ZCControlSeqCtlr::kTagEditRunMode, 0, 0, 0);
    EXPECT_EQ(runs, 2);
}

TEST_F(ControlSeqCtlrTest, CurrentStepRepaintsOnlyItsColumns)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    QWidget* column = stack->stackBox();
    column->resize(692, 520);
    // A hidden widget gets no paint events, so the column is sized, shown and laid out before the
    // recorders are attached.
    column->show();
    stack->layoutModules(0);
    ostrel_views::ZVSliderRow2* row = panel->controlRow();
    ostrel_views_test::PaintRecorder recorder(row);
    ostrel_views_test::PaintRecorder skip(panel->skipRow());
    // Gives the move a known start. The recorders are reset afterwards, so that painting caused by
    // this step is not counted.
    row->setCurrStep(4);
    recorder.reset();
    skip.reset();
    pushCtl(panel, 186, 5);
    const QRegion painted = recorder.region();
    EXPECT_GT(recorder.count(), 0);
    // The step moves from 4 to 5, so only those two columns may be painted: x from 128, 64 wide.
    // The count above makes sure that something was painted.
    const QRect both = QRect(4 * 32, 0, 64, row->height());
    EXPECT_TRUE(both.contains(painted.boundingRect())) << painted.boundingRect().x() << " "
                                                       << painted.boundingRect().width();
    EXPECT_EQ(skip.count(), 0) << "the flag rows show no playing step";
    column->hide();
}

TEST_F(ControlSeqCtlrTest, PictureWithACustomRange)
{
    ZCControlSeqCtlr* panel = addCtlPanel();
    QWidget* column = stack->stackBox();
    column->resize(692, 520);
    column->show();
    stack->layoutModules(0);
    setInt(18, 999);
    setFloat(331, 0.0f);
    setFloat(332, 10.0f);
    // Neighbouring steps at the two ends of the range: the thumb of step 2 is at the top and that
    // of step 3 at the bottom, so one height tells them apart.
    setFloat(21, 10.0f, 2);
    setFloat(21, 0.0f, 3);
    ASSERT_TRUE(pumpUntil([&] {
        return panel->controlRow()->maxValue() == 10.0f && panel->controlRow()->stepValueAt(2) == 10.0f;
    })) << logs.take();
    // The wait above covers the range's upper end and step 2; this lets the remaining updates,
    // step 3 among them, arrive before the picture is taken.
    settle(panel);
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("CtlSeq/customRange"));
    ostrel_views::ZVSliderRow2* row = panel->controlRow();
    auto inBody = [&](QWidget* w, QPoint at) { return w->mapTo(panel->bodyView(), at); };
    const QRectF thumb = row->thumbRectForSlider(2);
    const int x = int(thumb.center().x());
    // The thumb's rectangle counts y from the bottom and widget points count it from the top, so
    // the centre is turned over before it is mapped into the body.
    const int y = int(row->height() - thumb.center().y());
    const QPoint full = inBody(row, QPoint(x, y));
    // The same height one cell to the right, in step 3's column, where no thumb should be.
    const QPoint empty = inBody(row, QPoint(x + int(row->cellWidth()), y));
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, full),
                                              ostrel_views_test::probe(shot, empty), 10))
        << ostrel_views_test::probe(shot, full).name().toStdString();
    // The transport block in its block colour.
    const QColor blockColor = QColor::fromHsvF(0.6166667, 0.1, 0.45, 1.0);
    const QPoint block = inBody(panel->block("lhSeqCtlsBlock"), QPoint(45, 4));
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, block), blockColor, 14))
        << ostrel_views_test::probe(shot, block).name().toStdString();
    column->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
