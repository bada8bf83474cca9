// The MonoNote panel on the real start-up: its tags and bindings in set-up order, drags that
// reach the module, the timing and timbre tabs, the step-length labels, the rate controls, the
// sequence size, the row actions, the indicators and the record button's blink.
#include "oc_ctl/panel/seq/MonoNotePanelFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ParamBinding.h"
#include "model/viewspec/PropertyBinding.h"
#include "module/sequencer/NoteSequencer.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteLayouts.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVBlock.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"
#include "views/wells/ZVDragWells.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::Binding;
using ostrel_oc_ctl::ZCMonoNoteCtlr;

// Checks a MonoNote panel against its module in both directions: input on a widget has to arrive
// as a module parameter, and a parameter set on the module has to show in the widgets. All tests
// but the last get their panel from addNotePanel; the last registers a reduced layout of its own.
// Values set with setInt and setFloat reach the panel some time later, so the tests poll with
// pumpUntil, or call settle when earlier changes must have arrived. Calls made straight on the
// panel are checked at once.
class MonoNoteCtlrTest : public MonoNotePanelFixture {};

// What one tag of the panel is bound to: a parameter and index, an event, a property, or
// nothing (a label, a block).
struct MonoTagRow {
    char kind; // 'P' parameter, 'E' event, 'R' property, '-' none
    // Compared with the parameter, event or property id according to the kind; not looked at for
    // '-'.
    int32_t id;
    // Compared for parameters alone. A row's own binding has -1, as the step comes with the
    // change: the pitch row is bound to 21 with -1, and a drag on its step 3 arrives at index 3 of
    // parameter 21.
    int32_t index;
};

// Tags from 2 on (the header's bypass holds 1), in set-up order.
const MonoTagRow kMonoTagRows[] = {
    // Shift, zero and norm buttons; rate menus and their labels; number boxes; interp and range.
    {'P', 5002, 0}, {'P', 5003, 0}, {'E', 5011, 0}, {'E', 5012, 0}, {'E', 5017, 0}, {'E', 5013, 0},
    {'P', 19, 0}, {'P', 17, 0}, {'P', 20, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 166, 0},
    {'P', 167, 0}, {'P', 217, 0}, {'P', 550, 0}, {'P', 175, 0}, {'P', 18, 0}, {'-', 0, 0}, {'-', 0, 0},
    {'-', 0, 0}, {'-', 0, 0},
    // Step label row.
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 489, 0},
    // Pitch row.
    {'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 18, 0}, {'P', 384, 0},
    {'P', 54, 0}, {'P', 515, 0},
    // Gate row: six timing bindings, then its extra tags.
    {'P', 238, -1}, {'P', 493, -1}, {'P', 487, -1}, {'P', 239, -1}, {'P', 241, -1}, {'P', 240, -1},
    {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 515, 0},
    // Control row: eight timbre bindings, then its extra tags.
    {'P', 237, -1}, {'P', 712, -1}, {'P', 233, -1}, {'P', 234, -1}, {'P', 235, -1}, {'P', 236, -1},
    {'P', 232, -1}, {'P', 516, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 515, 0},
    // Flag labels and rows.
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 242, -1},
    {'P', 14, 0}, {'P', 15, 0}, {'P', 203, -1}, {'P', 14, 0}, {'P', 15, 0},
    // Mute, key, offsets, octave, semitone, quantise, legato, rate mode.
    {'P', 33, 0}, {'P', 36, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 37, 0}, {'P', 711, 0},
    {'-', 0, 0}, {'P', 56, 0}, {'P', 55, 0}, {'-', 0, 0}, {'P', 168, 0},
    // Clear buttons, auto reset, size, double.
    {'E', 5004, 0}, {'E', 5007, 0}, {'E', 5014, 0}, {'-', 0, 0}, {'P', 16, 0}, {'-', 0, 0}, {'P', 198, 0},
    {'P', 702, 0},
    // Tabs, value labels, generate, evolve.
    {'P', 230, 0}, {'P', 231, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 566, 0},
    {'R', 1058, 0}, {'-', 0, 0}, {'P', 547, 0}, {'P', 548, 0}, {'P', 549, 0},
    // CC numbers, channel, legato, bend range, glide mode.
    {'-', 0, 0}, {'P', 133, 0}, {'-', 0, 0}, {'P', 133, 1}, {'-', 0, 0}, {'P', 133, 2}, {'-', 0, 0},
    {'P', 35, 0}, {'-', 0, 0}, {'P', 55, 0}, {'-', 0, 0}, {'P', 73, 0}, {'-', 0, 0}, {'P', 517, 0},
    // Knobs, randomise, input, play.
    {'P', 31, 0}, {'P', 200, 0}, {'-', 0, 0}, {'P', 567, 0}, {'-', 0, 0}, {'P', 370, 0}, {'P', 424, 0},
    {'-', 0, 0}, {'P', 767, 0}, {'P', 150, 0},
    // Play and record modes, reset, record, labels, step length mode, invert.
    {'-', 0, 0}, {'P', 143, 0}, {'-', 0, 0}, {'P', 140, 0}, {'P', 130, 0}, {'-', 0, 0}, {'P', 141, 0},
    {'-', 0, 0}, {'P', 384, 0}, {'-', 0, 0}, {'P', 433, 0}, {'P', 29, 0},
    // Run settings and stripes.
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'P', 410, 0}, {'P', 411, 0}, {'P', 412, 0}, {'P', 492, 0},
    {'-', 0, 0}, {'P', 515, 0},
    // Ten blocks.
    {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0}, {'-', 0, 0},
    {'-', 0, 0}, {'-', 0, 0},
};

// A failed ASSERT leaves this function but not the calling test, so the loop over the table goes
// on and reports further wrong tags too. A kind other than '-', 'P' and 'E' is taken as a
// property.
void expectTagRow(ZCMonoNoteCtlr* panel, int32_t tag, const MonoTagRow& row)
{
    Binding* binding = panel->bindingForTag(tag);
    switch (row.kind) {
    case '-': EXPECT_EQ(binding, nullptr) << "tag " << tag; return;
    case 'P': {
        // Null comes out for a missing binding as well as for one of another type, so the next
        // line catches both before the pointer is used.
        auto* param = dynamic_cast<ostrel_model::ParamBinding*>(binding);
        ASSERT_NE(param, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(param->getParamId()), row.id) << "tag " << tag;
        EXPECT_EQ(param->getIndex(), row.index) << "tag " << tag;
        return;
    }
    case 'E': {
        auto* event = dynamic_cast<ostrel_model::EventBinding*>(binding);
        ASSERT_NE(event, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(event->getEventId()), row.id) << "tag " << tag;
        return;
    }
    default: {
        auto* property = dynamic_cast<ostrel_model::PropertyBinding*>(binding);
        ASSERT_NE(property, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(property->getPropertyId()), row.id) << "tag " << tag;
    }
    }
}

TEST_F(MonoNoteCtlrTest, TagsFollowTheSetUpOrder)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // Entry n of the table belongs to tag n + 2. The step label row starts at entry 22 and so has
    // tag 24; an entry added or removed shifts all tags after it.
    int32_t tag = 2;
    for (const MonoTagRow& row : kMonoTagRows)
        expectTagRow(panel, tag++, row);
    // The generator menu, built when the module's names arrived, took the next tag.
    auto* generator = dynamic_cast<ostrel_model::PropertyBinding*>(panel->bindingForTag(tag));
    // After the loop the tag stands one past the table, which is where a binding made after set-up
    // lands.
    ASSERT_NE(generator, nullptr) << logs.take();
    EXPECT_EQ(generator->getPropertyId(), ZCMonoNoteCtlr::kPropGeneratorIndex);
    EXPECT_EQ(panel->genAlgMenuBtn()->tag(), tag);
    // Rows carry their extra tags; widgets with fixed tags carry theirs.
    EXPECT_EQ(panel->stepLabelRow()->tag(), 24);
    // The rows' tags follow from the table: six entries give the step label row 24 to 29, nine
    // give the pitch row 30 to 38, and eleven give the gate row 39 to 49. The control row
    // therefore starts at 50.
    EXPECT_EQ(panel->stepLabelRow()->cursorTag(), 29);
    EXPECT_EQ(panel->pitchRow()->stripePatternTag(), 38);
    EXPECT_EQ(panel->gateRow()->tag(), 39);
    EXPECT_EQ(panel->gateRow()->stripePatternTag(), 49);
    EXPECT_EQ(panel->controlRow()->tag(), 50);
    EXPECT_EQ(panel->skipActionMenu()->tag(), ZCMonoNoteCtlr::kTagSkipAction);
    EXPECT_EQ(panel->midiClipWell()->tag(), ZCMonoNoteCtlr::kTagMidiClipWell);
    // Only the first binding of each edit-mode row holds the row's spec.
    EXPECT_NE(panel->timingBinding(0)->getViewSpec(), nullptr);
    // One row serves six timing arrays in turn, and the spec marks the binding it shows now.
    // TimingTabsShowTheModulesArrays follows the spec from tab to tab.
    for (int32_t slot = 1; slot < 6; ++slot)
        EXPECT_EQ(panel->timingBinding(slot)->getViewSpec(), nullptr) << slot;
    for (int32_t slot = 1; slot < 8; ++slot)
        EXPECT_EQ(panel->timbreBinding(slot)->getViewSpec(), nullptr) << slot;
    // Hidden after set-up.
    EXPECT_TRUE(panel->editRunModeBtn()->isHidden());
    EXPECT_TRUE(panel->recModeValueLbl()->isHidden());
    EXPECT_TRUE(panel->playModeValueLbl()->isHidden());
    // One tab for each of the eight timbre bindings at tags 50 to 57.
    EXPECT_EQ(panel->velTabsMBtn()->count(), 8) << "the MonoNote has a pitch glide tab";
}

TEST_F(MonoNoteCtlrTest, DragsOnThePitchRowAndTheGateKnobReachTheModule)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // The step must start at 0, or the later test for a value above 0 would prove nothing about
    // the drag.
    ASSERT_EQ(moduleFloat(21, 3), 0.0f);
    ostrel_views::ZVSliderRow2* row = panel->pitchRow();
    // The middle of step 3 in columns 32 pixels wide: 3 * 32 + 16 = 112.
    const int x = 3 * 32 + 16;
    ostrel_views_test::drag(row, {QPoint(x, row->height() / 2), QPoint(x, 30), QPoint(x, 12)});
    EXPECT_GT(row->stepValueAt(3), 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 3) > 0.0f; })) << logs.take();
    EXPECT_EQ(moduleFloat(21, 3), row->stepValueAt(3));
    EXPECT_EQ(moduleFloat(21, 2), 0.0f) << "only the dragged step";
    // The module's answer to a read (2006) brings the dragged value back to a row that lost it.
    const float dragged = row->stepValueAt(3);
    // Overwrites the row's copy alone. The wait below ends only if the module still holds the
    // dragged value and its answer is written back into the row.
    row->setStepValueAt(0.0f, 3);
    panel->getParam(21, 3, 0);
    ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(3) == dragged; })) << logs.take();

    ostrel_views::ZVKnob* knob = panel->gateAdjKnob();
    ostrel_views_test::drag(knob, {QPoint(20, 20), QPoint(20, 10), QPoint(20, 0)});
    // 1 is the knob's value at the start. Had the drag not moved it, module and knob could agree
    // below without anything having been sent.
    ASSERT_NE(knob->floatValue(), 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(31) == knob->floatValue(); })) << logs.take();
}

TEST_F(MonoNoteCtlrTest, TimingTabsShowTheModulesArrays)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    struct Case {
        int32_t mode;
        uint32_t paramId;
        // The binding's place among the six timing bindings, which is not the mode: after mode 1
        // the slots run one ahead, so mode 2 goes with slot 3 and mode 4 with slot 5. Slot 2,
        // parameter 487, is passed over by these cases.
        int32_t slot;
        int32_t rangeMode;
        float value;
    };
    // Mode 0 comes last because the panel starts in it; at the end of the list, reaching it is a
    // real switch back.
    const Case cases[] = {{1, 493, 1, 4, -0.5f}, {2, 239, 3, 3, 7.0f}, {3, 241, 4, 7, 5.0f}, {4, 240, 5, 3, 9.0f},
                          {0, 238, 0, 5, 0.25f}};
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    for (const Case& c : cases) {
        // The value is set while another tab shows, and settle lets it reach the panel before the
        // switch. The row then has to pick it up when its tab opens.
        setFloat(c.paramId, c.value, 6);
        settle(panel);
        setInt(230, c.mode);
        ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == c.mode; })) << c.mode << logs.take();
        EXPECT_EQ(row->tag(), panel->timingTag(c.slot)) << c.mode;
        EXPECT_EQ(panel->timingBinding(c.slot)->getViewSpec() != nullptr, true) << c.mode;
        ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(6) == c.value; })) << c.mode;
        // The row's range follows the array.
        ostrel_views::ZVSliderRow2 reference(QRectF(0, 0, 10, 10), nullptr);
        // A throwaway row given the same range mode supplies the expected limits, so the test need
        // not repeat what each mode means in numbers.
        reference.setRangeMode(c.rangeMode);
        EXPECT_EQ(row->minValue(), reference.minValue()) << c.mode;
        EXPECT_EQ(row->maxValue(), reference.maxValue()) << c.mode;
        // The spec has to leave the former slot as well as arrive at the new one; going through
        // all six catches one left behind by an earlier case.
        for (int32_t slot = 0; slot < 6; ++slot)
            if (slot != c.slot) {
                EXPECT_EQ(panel->timingBinding(slot)->getViewSpec(), nullptr) << c.mode << slot;
            }
    }
    // A drag on the row in the groove tab edits the grooves.
    setInt(230, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 1; }));
    // Kept to show that the drag in the groove tab leaves the gate length of the same step alone,
    // although both are edited through this one row.
    const float before238 = moduleFloat(238, 2);
    ostrel_views_test::drag(row, {QPoint(2 * 32 + 16, row->height() / 2), QPoint(2 * 32 + 16, 8)});
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(493, 2) > 0.0f; })) << logs.take();
    EXPECT_EQ(moduleFloat(238, 2), before238);
    // A mode the panel does not know shows the gate lengths.
    panel->setTimingEditMode(9);
    // The unknown 9 is stored as 0, and the row's tag and the spec move with it, so the row cannot
    // go on editing the grooves shown before.
    EXPECT_EQ(panel->timingEditMode(), 0);
    EXPECT_EQ(row->tag(), panel->timingTag(0));
    EXPECT_NE(panel->timingBinding(0)->getViewSpec(), nullptr);
}

TEST_F(MonoNoteCtlrTest, TimbreTabsShowTheModulesArrays)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // Indexed by mode. Unlike the timing tabs, a timbre mode is also the slot of its binding.
    const uint32_t params[8] = {237, 712, 233, 234, 235, 236, 232, 516};
    ostrel_views::ZVSliderRow2* row = panel->controlRow();
    for (int32_t mode : {1, 2, 3, 4, 5, 6, 7, 0}) {
        // Gives 0.25 for mode 1, 1.0 for mode 7 and 0.125 for mode 0. The values differ from each
        // other, so a row still showing another tab's array cannot pass, and they are exact in
        // binary, so they can be compared with ==.
        const float value = 0.125f * float(mode + 1);
        setFloat(params[mode], value, 4);
        settle(panel);
        setInt(231, mode);
        ASSERT_TRUE(pumpUntil([&] { return panel->timbreEditMode() == mode; })) << mode << logs.take();
        EXPECT_EQ(row->tag(), panel->timbreTag(mode));
        ASSERT_TRUE(pumpUntil([&] { return row->stepValueAt(4) == value; })) << mode;
        EXPECT_EQ(row->maxValue(), 1.0f);
    }
    panel->setTimbreEditMode(12);
    EXPECT_EQ(panel->timbreEditMode(), 0);
    EXPECT_EQ(row->tag(), panel->timbreTag(0));
}

TEST_F(MonoNoteCtlrTest, StepLengthLabelsFollowTheStepLengthMode)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    // Integers first, then the tab: plain numbers.
    setInt(433, 1);
    // The menu shows that the step-length mode has reached the panel. Waiting here fixes the order
    // the test is about: the mode first, the tab after it.
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLengthModeMenu()->intValue() == 1; }));
    setInt(230, 2);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 2; }));
    EXPECT_EQ(row->labelMode(), 0);
    // Switching to musical divisions while the tab shows relabels at once, and back.
    setInt(433, 0);
    ASSERT_TRUE(pumpUntil([&] { return row->labelMode() == 4; })) << logs.take();
    setInt(433, 1);
    ASSERT_TRUE(pumpUntil([&] { return row->labelMode() == 0; }));
    // Musical divisions shown when the tab opens; another tab drops them.
    setInt(433, 0);
    setInt(230, 0);
    // With musical divisions in force, the labels still go back to mode 0 once the gate lengths
    // show; opening tab 2 again must bring mode 4 back without a new change of the step-length
    // mode.
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 0; }));
    EXPECT_EQ(row->labelMode(), 0);
    setInt(230, 2);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 2; }));
    EXPECT_EQ(row->labelMode(), 4);
    // The step-length mode changes no labels of other tabs.
    setInt(230, 3);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 3; }));
    // Goes to 1 and back to 0, so that the panel is sent real changes and ends on the value that
    // gives label mode 4 in tab 2.
    setInt(433, 1);
    setInt(433, 0);
    // The label mode is 0 already, so a wait for it would end at once; the fixed time gives a
    // wrong relabelling the chance to happen.
    pumpFor(10);
    EXPECT_EQ(row->labelMode(), 0);
}

TEST_F(MonoNoteCtlrTest, RateModesShowExactlyTheirControls)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    struct Case {
        int32_t mode;
        // Whether each control is to be seen. Mode 1 shows two of them, the other modes one.
        bool div, nmr, dnr, percent, speed;
    };
    const Case cases[] = {{1, false, true, true, false, false},
                          {2, false, false, false, true, false},
                          {3, false, false, false, false, true},
                          {0, true, false, false, false, false}};
    for (const Case& c : cases) {
        setInt(168, c.mode);
        // The rate-mode menu shows the value once it reached the panel.
        ASSERT_TRUE(pumpUntil([&] { return panel->divModeMenu()->intValue() == c.mode; })) << c.mode;
        // Uses isHidden because Qt reports a child as not visible as long as its window is not
        // shown, whatever the panel has done with the child itself.
        EXPECT_EQ(!panel->clockDivMenu()->isHidden(), c.div) << c.mode;
        EXPECT_EQ(!panel->divNmrMenu()->isHidden(), c.nmr) << c.mode;
        EXPECT_EQ(!panel->divDnrMenu()->isHidden(), c.dnr) << c.mode;
        EXPECT_EQ(!panel->percentNumBox()->isHidden(), c.percent) << c.mode;
        EXPECT_EQ(!panel->speedNumBox()->isHidden(), c.speed) << c.mode;
    }
    EXPECT_EQ(moduleInt(168), 0);
    // Modes outside the four change nothing.
    setInt(168, 2);
    // Mode 2 is set up first so that "nothing changed" can be seen: the percent box must still
    // show and the division menu must still be hidden after both calls.
    ASSERT_TRUE(pumpUntil([&] { return !panel->percentNumBox()->isHidden(); }));
    panel->setupForDivMode(4);
    panel->setupForDivMode(-1);
    EXPECT_FALSE(panel->percentNumBox()->isHidden());
    EXPECT_TRUE(panel->clockDivMenu()->isHidden());
}

TEST_F(MonoNoteCtlrTest, SequenceSizeSizesRowsStripAndMappingRows)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    const std::vector<ostrel_views::ZVRow*> rows = {panel->stepLabelRow(), panel->pitchRow(), panel->gateRow(),
                                                    panel->controlRow(), panel->skipRow(),  panel->muteRow(),
                                                    panel->selRow()};
    // 16 columns of 32 pixels.
    EXPECT_EQ(panel->seqDocument()->width(), 512) << "16 steps";
    struct Case {
        int32_t size;
        int width;
    };
    // These sizes use columns of 24 pixels instead of 32: 32 * 24 = 768, 128 * 24 = 3072 and 512 *
    // 24 = 12288.
    for (const Case& c : {Case{32, 768}, Case{128, 3072}, Case{512, 12288}}) {
        setInt(198, c.size);
        // The wait is on one row, and the others are checked straight after it, so the panel has
        // to size all seven rows and the strip in one go.
        ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == c.size; })) << c.size << logs.take();
        for (ostrel_views::ZVRow* row : rows) {
            EXPECT_EQ(row->numCols(), c.size) << row->objectName().toStdString();
            EXPECT_EQ(row->width(), c.width) << row->objectName().toStdString();
        }
        EXPECT_EQ(panel->seqDocument()->width(), c.width) << c.size;
        // The pitch and mute arrays list as many items as the sequence has steps, while the gate
        // lengths below keep to their full array size whatever the sequence size is.
        EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(21)), uint32_t(c.size));
        EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(242)), uint32_t(c.size));
        EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(238)),
                  panel->paramMetaForParamId(238)->getArraySize())
            << "the gate lengths list their array size";
        // Starts from values that are not in the answer, so a call that returns true without
        // filling them in is noticed.
        float min = -1, max = -1;
        ASSERT_TRUE(panel->getMinMaxValuesForParamId(15, 0, &min, &max));
        EXPECT_EQ(min, 0.0f);
        // Steps count from 0, so a sequence of 32 lets the marker go up to 31.
        EXPECT_EQ(max, float(c.size - 1));
    }
    // A skip at step 300 shows in the skip row's own column.
    setInt(22, 1, 300);
    // The sequence still has the 512 steps of the last case, so step 300 exists. Its neighbour 299
    // is checked for a shift by one.
    ASSERT_TRUE(pumpUntil([&] { return panel->skipRow()->intStepValueAt(300) == 1; })) << logs.take();
    EXPECT_EQ(panel->skipRow()->intStepValueAt(299), 0u);
    EXPECT_EQ(panel->skipRow()->getRectForCol(300).x(), 300 * 24.0);
    // A damaged size is clamped before anything is sized.
    panel->setSeqSize(100000);
    // Both ways in get the oversized number, and the result stays at 512 columns and 512 * 24 =
    // 12288 pixels.
    panel->resizeSeqScrollViewNumCols(100000);
    EXPECT_EQ(panel->stepLabelRow()->numCols(), 512);
    EXPECT_EQ(panel->seqDocument()->width(), 12288);
    // The lower end of the clamp: -3 becomes 1 step, not 0, and setSeqSize by itself has resized
    // the gate row.
    panel->setSeqSize(-3);
    EXPECT_EQ(panel->gateRow()->numCols(), 1);
}

TEST_F(MonoNoteCtlrTest, DraggedMarkersScrollIntoView)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // Shown, so the scroll view has its viewport's size.
    QWidget* window = panel->bodyView()->window();
    window->show();
    setInt(198, 64);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 64; })) << logs.take();
    QScrollBar* bar = panel->seqScrollView()->horizontalScrollBar();
    // The strip starts at its left end, so the bar's value above 0 after the drag can come from
    // the drag alone.
    ASSERT_EQ(bar->value(), 0);
    ostrel_views::ZVStepLabelRow* labels = panel->stepLabelRow();
    const int viewport = panel->seqScrollView()->viewport()->width();
    // The end marker dragged right step by step: every step it reaches is in view.
    std::vector<QPoint> path;
    // Starts on step 15, where the end marker stands, as the press has to take hold of it there.
    // The points are step centres, from 15 * 24 + 12 = 372 to 40 * 24 + 12 = 972.
    for (int32_t step = 15; step <= 40; ++step)
        path.push_back(QPoint(step * 24 + 12, 6));
    ostrel_views_test::press(labels, path.front());
    for (size_t i = 1; i < path.size(); ++i) {
        // The moves are sent one at a time so that the scroll position can be checked between
        // them. As usual for a Qt move event, no button is named as its cause and the left one is
        // given as held. The global position is worked out anew each time because the row shifts
        // under the pointer as the view scrolls.
        QMouseEvent move(QEvent::MouseMove, path[i], labels->mapToGlobal(QPointF(path[i])), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(labels, &move);
        const int x = path[i].x();
        // The x is in the row's own coordinates, and the part of the strip in view runs from the
        // bar's value to that value plus the viewport's width.
        EXPECT_GE(x, bar->value()) << i;
        EXPECT_LE(x, bar->value() + viewport) << i;
    }
    ostrel_views_test::release(labels, path.back());
    EXPECT_GT(bar->value(), 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(15) == 40; })) << logs.take();
    // The start marker back to the beginning scrolls back.
    bar->setValue(bar->maximum());
    labels->setStartStep(60);
    panel->scrollStartStepToVisible();
    // The middle of step 60, 60 * 24 + 12 = 1452, must not lie left of the part in view.
    EXPECT_GE(60 * 24 + 12, bar->value());
}

TEST_F(MonoNoteCtlrTest, RowActionsChangeTheModulesFlags)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // Counts in the module, not in the row, over the 16 steps the sequence has here.
    auto countFlags = [&](uint32_t paramId) {
        int n = 0;
        for (uint32_t step = 0; step < 16; ++step)
            n += moduleInt(paramId, step) != 0;
        return n;
    };
    struct Case {
        ostrel_views::ZVMenuButton* menu;
        uint32_t paramId;
        ostrel_views::ZVMatrixRow* row;
    };
    const Case cases[] = {{panel->skipActionMenu(), 22, panel->skipRow()},
                          {panel->selectActionMenu(), 203, panel->selRow()},
                          {panel->muteActionMenu(), 242, panel->muteRow()}};
    for (const Case& c : cases) {
        // Starting without flags is needed for the next wait: a flag found there can then have
        // come from the menu action alone.
        ASSERT_EQ(countFlags(c.paramId), 0);
        {
            // "... Most": each clear step with a chance of three in four.
            ostrel_views::ZVScopedMenuPopper popper(
                [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 4); });
            // The click opens the menu and the scoped popper answers it with item 4. The braces
            // end the popper before the next block sets up one that answers with item 11.
            ostrel_views_test::click(c.menu, QPoint(10, 8));
        }
        // The action is random, so no exact count can be asked for. All 16 steps staying clear has
        // a chance of 1 in 4 to the 16th, about 1 in 4 billion.
        ASSERT_TRUE(pumpUntil([&] { return countFlags(c.paramId) > 0; })) << c.paramId << logs.take();
        // Which steps were set is not known beforehand, so the row is compared with the module
        // step by step, and the module is read again on each try.
        ASSERT_TRUE(pumpUntil([&] {
            for (int32_t step = 0; step < 16; ++step)
                if (c.row->intStepValueAt(step) != uint32_t(moduleInt(c.paramId, uint32_t(step)))) return false;
            return true;
        })) << "the row follows, " << c.paramId;
        {
            // "Un... All".
            ostrel_views::ZVScopedMenuPopper popper(
                [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 11); });
            ostrel_views_test::click(c.menu, QPoint(10, 8));
        }
        ASSERT_TRUE(pumpUntil([&] { return countFlags(c.paramId) == 0; })) << c.paramId;
    }
}

TEST_F(MonoNoteCtlrTest, StepButtonsSendTheirEvents)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    using ostrel_views::ZVButton;
    // Finds a button by its object name and gives null if the layout has none, which the test
    // checks before clicking.
    auto findButton = [&](const char* role) { return panel->bodyView()->findChild<ZVButton*>(QLatin1String(role)); };
    struct Case {
        const char* button;
        uint32_t paramId;
        // The value at step 5 before the click and the one expected after it. They differ in each
        // case, so an unhandled click cannot pass.
        float before, after;
    };
    const Case cases[] = {
        {"zeroAllPitchBtn", 21, 5.0f, 0.0f},  {"zeroAllGateBtn", 238, 0.5f, 0.0f},
        {"normAllGateBtn", 238, 0.3f, 0.9f},  {"normAllVelocityBtn", 237, 0.2f, 0.5f},
        {"skipClearBtn", 22, 1.0f, 0.0f},     {"muteClearBtn", 242, 1.0f, 0.0f},
        {"selectClearBtn", 203, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The three flag parameters are set as integers, the rest as floats. Both are read back
        // with moduleFloat, where a set flag gives 1.
        if (c.paramId == 22 || c.paramId == 242 || c.paramId == 203)
            setInt(c.paramId, 1, 5);
        else
            setFloat(c.paramId, c.before, 5);
        // Without this wait the click could come before the value, and the check afterwards could
        // be met by what the step held at first, or be spoilt by the value arriving late.
        ASSERT_TRUE(pumpUntil([&] { return moduleFloat(c.paramId, 5) == c.before; })) << c.button << logs.take();
        ZVButton* b = findButton(c.button);
        ASSERT_NE(b, nullptr) << c.button;
        ostrel_views_test::click(b, QPoint(6, 6));
        // Compared with a small tolerance, as 0.9 has no exact float.
        ASSERT_TRUE(pumpUntil([&] { return std::abs(moduleFloat(c.paramId, 5) - c.after) < 1e-5f; }))
            << c.button << logs.take();
    }
    // "<<" moves every step one to the left.
    setFloat(21, 3.0f, 7);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 7) == 3.0f; }));
    ostrel_views_test::click(findButton("shiftLeftBtn"), QPoint(6, 6));
    // The value put at step 7 is now looked for at step 6.
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(21, 6) == 3.0f; })) << logs.take();
}

TEST_F(MonoNoteCtlrTest, RunModeButtonsOpenTheDialogWithTheCachedValues)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    // Includes 499, 500 and 501, which have no tag in kMonoTagRows: the panel has to keep them for
    // the dialog without a control of its own. 411 is 0 among ones, so the dialog cannot pass by
    // showing all of them switched on.
    const std::pair<uint32_t, int32_t> values[] = {{143, 7}, {140, 1}, {410, 1}, {411, 0}, {412, 1},
                                                   {501, 1}, {492, 1}, {500, 1}, {499, 1}};
    for (auto [paramId, value] : values)
        setInt(paramId, value);
    ASSERT_TRUE(pumpUntil([&] { return panel->cachedRunMode() == 7 && panel->cachedRecMode() == 1; })) << logs.take();
    // The first two may come in an earlier batch than the rest: all of them have reached the
    // panel once a later change has.
    settle(panel);
    int runs = 0;
    QStringList seenControls;
    // -1 is none of the expected values, so a dialog that never opened is told apart from one that
    // showed 0.
    int32_t seenLoop = -1, seenAutoReset = -1, seenRunMode = -1;
    // Answers the dialog in place of a user: it reads the controls, confirms and returns the
    // result. It lives to the end of the test and so serves the second opening as well.
    ostrel_oc_ctl::ZCScopedModalRunner runner([&](QDialog* dialog) {
        ++runs;
        // Holding the shared pointer keeps the controller alive through okAction, whatever the
        // panel does with its own reference meanwhile.
        std::shared_ptr<ostrel_oc_ctl::ZCModRunModeCtlr> ctlr = panel->runModeCtlr();
        seenControls = ctlr->visibleControls();
        seenLoop = ctlr->multiButton(411)->intValue();
        seenAutoReset = ctlr->multiButton(412)->intValue();
        seenRunMode = ctlr->runModeMenu()->intValue();
        ctlr->okAction();
        return dialog->result();
    });
    // Opens on press, not again on release.
    ostrel_views_test::click(panel->editPlayRecModeBtn(), QPoint(6, 6));
    // A click is a press and a release, so a count of 2 would mean that both had opened the
    // dialog.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seenRunMode, 7);
    EXPECT_EQ(seenLoop, 0);
    EXPECT_EQ(seenAutoReset, 1);
    EXPECT_EQ(seenControls.size(), 9) << seenControls.join(QLatin1Char(',')).toStdString();
    // The hidden run-mode button's tag does the same.
    panel->viewChangedIndexIntValue(ZCMonoNoteCtlr::kTagEditRunMode, 0, 1, 0);
    // The pair of calls is a press with value 1 and a release with value 0. Together they raise
    // the count by one, from 1 to 2.
    panel->viewChangedIndexIntValue(ZCMonoNoteCtlr::kTagEditRunMode, 0, 0, 0);
    EXPECT_EQ(runs, 2);

    // The evolve button opens the evolve editor on release.
    ostrel_views_test::press(panel->evolveEditBtn(), QPoint(6, 6));
    // Nothing has been made by the press, unlike with the run-mode button above, which acts on the
    // press.
    EXPECT_EQ(panel->existingEvolveEditCtlr(), nullptr);
    ostrel_views_test::release(panel->evolveEditBtn(), QPoint(6, 6));
    EXPECT_NE(panel->existingEvolveEditCtlr(), nullptr);
}

TEST_F(MonoNoteCtlrTest, RecordingAndPlayModeIndicators)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    ostrel_views::ZVLabel* rec = panel->recModeValueLbl();
    ostrel_views::ZVStepLabelRow* labels = panel->stepLabelRow();
    struct Step {
        uint32_t paramId;
        int32_t value;
        bool shown;
        const char* text;
        // What showsCursor should return: 1 for recording in step mode, otherwise 0.
        int32_t cursor;
    };
    // RecMode 0 is "Step", 1 "Realtime".
    const Step steps[] = {
        {140, 0, false, "STEP", 0}, {141, 1, true, "STEP", 1}, {140, 1, true, "RT", 0}, {140, 0, true, "STEP", 1},
        {141, 0, false, "STEP", 0}, {140, 1, false, "RT", 0},  {141, 1, true, "RT", 0},
    };
    for (const Step& s : steps) {
        setInt(s.paramId, s.value);
        ASSERT_TRUE(pumpUntil([&] { return moduleInt(s.paramId) == s.value; }));
        // The three are polled together, because the module having the value does not mean that
        // the panel has followed yet.
        ASSERT_TRUE(pumpUntil([&] {
            return !rec->isHidden() == s.shown && rec->label() == QLatin1String(s.text) &&
                   labels->showsCursor() == s.cursor;
        })) << s.paramId << "=" << s.value << " shown " << !rec->isHidden() << " text "
            << rec->label().toStdString() << " cursor " << labels->showsCursor();
    }
    // Play mode: 0 hides, 1 to 9 name the mode, larger values keep the text.
    ostrel_views::ZVLabel* play = panel->playModeValueLbl();
    setInt(143, 5);
    ASSERT_TRUE(pumpUntil([&] { return play->label() == QLatin1String("CvSTP") && !play->isHidden(); }));
    struct Mode {
        int32_t value;
        bool shown;
        const char* text;
    };
    // The order matters, since a kept text comes from the row before: 0 hides the label but leaves
    // "CvSTP" from the 5 above, and 12 shows the "MANU" that 1 put there.
    const Mode modes[] = {{0, false, "CvSTP"}, {6, true, "PsTr"}, {1, true, "MANU"}, {12, true, "MANU"},
                          {9, true, "MdTo"}};
    for (const Mode& m : modes) {
        const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(m.value);
        // Handed straight to the panel, past the module, so the label can be checked without
        // waiting.
        panel->updateParamId(143, 0, &v, 0);
        EXPECT_EQ(!play->isHidden(), m.shown) << m.value;
        EXPECT_EQ(play->label(), QLatin1String(m.text)) << m.value;
    }
}

TEST_F(MonoNoteCtlrTest, RecordButtonBlinksWhileRecordingAndPlaying)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    ostrel_views::ZVButton* rec = panel->recBtn();
    // Both buttons are set on the panel itself; the blink is decided by what they show, and no
    // module needs to record or play.
    rec->setIntValue(1);
    panel->playStopMBtn()->setIntValue(1);
    struct Tick {
        int32_t phase;
        uint32_t icon;
    };
    // Phase 1 gives the steady icon 23 and phase 0 the other one, 9. Phase -1 changes nothing,
    // which is why it comes right after a 0: the icon has to stay at 9.
    for (const Tick& t : {Tick{1, 23}, Tick{0, 9}, Tick{-1, 9}, Tick{1, 23}, Tick{0, 9}}) {
        panel->animate(t.phase);
        EXPECT_EQ(rec->onIconType(), t.icon) << t.phase;
    }
    // Stopped: back to the steady icon on the next tick.
    panel->playStopMBtn()->setIntValue(0);
    // The last tick left icon 9. While playing, -1 would keep it, so the return to 23 shows that
    // the stopped state is handled on this phase too.
    panel->animate(-1);
    EXPECT_EQ(rec->onIconType(), 23u);
    panel->animate(0);
    EXPECT_EQ(rec->onIconType(), 23u) << "no blink while stopped";
}

TEST_F(MonoNoteCtlrTest, GeneratorMenuComesFromTheModule)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    ostrel_views::ZVMenuButton* menu = panel->genAlgMenuBtn();
    ASSERT_TRUE(pumpUntil([&] { return menu->getZVMenu() && menu->numItems() > 1; })) << logs.take();
    // Kept to show further down that a rebuilt menu is bound under a newer tag.
    const int32_t firstTag = menu->tag();
    // A choice is sent as the module's algorithm index.
    {
        ostrel_views::ZVScopedMenuPopper popper(
            [](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, 1); });
        ostrel_views_test::click(menu, QPoint(10, 8));
    }
    ASSERT_TRUE(pumpUntil([&] {
        auto* module = standard(mono);
        // A missing module, or a property that is missing or not an integer, just counts as not
        // yet arrived, and the polling goes on.
        auto* index = module ? dynamic_cast<ostrel_base::Integer*>(module->getProperty(1068, nullptr)) : nullptr;
        return index && index->getValue() == 1;
    })) << logs.take();

    // Names that are not strings get empty titles; the menu is built again under a new tag.
    auto* names = ostrel_base::ArrayList::create(uiMemory(), 3);
    names->add(ostrel_base::String::create(uiMemory(), "Alpha"));
    // The wrong type stands in the middle on purpose: its item must stay with an empty title. Were
    // it dropped, "Gamma" would move from 2 to 1, and the tags would no longer match the module's
    // algorithm indices.
    names->add(ostrel_base::Integer::create(uiMemory(), 5));
    names->add(ostrel_base::String::create(uiMemory(), "Gamma"));
    deliver(panel, ZCMonoNoteCtlr::kPropGeneratorNames, names);
    EXPECT_GT(menu->tag(), firstTag);
    ASSERT_EQ(menu->numItems(), 3);
    EXPECT_EQ(menu->getZVMenu()->itemWithTag(1)->title(), QString());
    EXPECT_EQ(menu->getZVMenu()->itemWithTag(2)->title(), QStringLiteral("Gamma"));
    deliver(panel, ZCMonoNoteCtlr::kPropGeneratorIndex, ostrel_base::Integer::create(uiMemory(), 2));
    EXPECT_EQ(menu->intValue(), 2);
    // An index without an item selects nothing.
    deliver(panel, ZCMonoNoteCtlr::kPropGeneratorIndex, ostrel_base::Integer::create(uiMemory(), 40));
    // Only 0 to 2 have items, so index 40 leaves the choice made just before in place.
    EXPECT_EQ(menu->intValue(), 2);
    // 9005 is the panel's to ignore.
    auto* ignored = ostrel_event::PropertyChangedMessage::create(uiMemory(), panel->moduleEid(), panel->selfEid(),
                                                                 1067, nullptr, nullptr);
    // Created as a property change and then given the other type, so the panel must go by the
    // type. If it took the message for a change with null values, the menu would not keep its
    // three items.
    ignored->setType(ZCMonoNoteCtlr::kEventIgnored);
    panel->handleEvent(ignored);
    EXPECT_EQ(menu->numItems(), 3);
}

TEST_F(MonoNoteCtlrTest, RangesOfThePitchRowAndTheMarkers)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    float min = 0, max = 0;
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(21, 0, &min, &max));
    // The answer is taken from the row and so follows its current range. Without a pitch row the
    // definition's range is given, as the last test shows.
    EXPECT_EQ(min, panel->pitchRow()->minValue());
    EXPECT_EQ(max, panel->pitchRow()->maxValue());
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(14, 0, &min, &max));
    EXPECT_EQ(min, 0.0f);
    // The last of 16 steps, counted from 0.
    EXPECT_EQ(max, 15.0f);
    // Others answer their definitions' ranges.
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(31, 0, &min, &max));
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 2.0f);
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(230, 0, &min, &max));
    EXPECT_EQ(max, 4.0f) << "the timing edit mode reaches Divide";
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(168, 0, &min, &max));
    EXPECT_EQ(max, 3.0f) << "the rate mode reaches Speed";
}

TEST_F(MonoNoteCtlrTest, BevelsOfBothColumns)
{
    ZCMonoNoteCtlr* panel = addNotePanel();
    auto* side = panel->bodyView()->findChild<ostrel_views::ZVBlock*>(QStringLiteral("rhSideSeqBlock"));
    ASSERT_NE(side, nullptr);
    // For a QRectF the right edge is exactly x plus width, so the bevel at x0 begins where the
    // block ends.
    const double x0 = side->frame().right();
    // The first three lines cross the left column, 93 wide, and the fourth closes it off at x 93.
    // The next four cross the right column; they start at x0 + 2 to clear the upright line, 2
    // wide, that stands last in the list at x0.
    const QRectF expected[9] = {QRectF(0, 373, 93, 2),      QRectF(0, 260, 93, 2),      QRectF(0, 40, 93, 2),
                                QRectF(93, 0, 2, 456),      QRectF(x0 + 2, 382, 68, 2), QRectF(x0 + 2, 307, 68, 2),
                                QRectF(x0 + 2, 249, 68, 2), QRectF(x0 + 2, 137, 68, 2), QRectF(x0, 0, 2, 456)};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(panel->bevel(i)->frame(), expected[i]) << i;
    // A wider body (shown: Qt holds back a hidden widget's resize events): the right column's
    // lines stay around its controls, which stay where the layout puts them; the body's added
    // width is a plain strip.
    panel->bodyView()->window()->show();
    panel->bodyView()->resize(panel->bodyView()->width() + 40, panel->bodyView()->height());
    EXPECT_EQ(panel->bevel(8)->frame().x(), x0);
    EXPECT_EQ(panel->bevel(4)->frame().x(), x0 + 2);
    EXPECT_EQ(panel->bevel(3)->frame().x(), 93.0);
    EXPECT_EQ(side->frame().right(), x0);
    panel->bodyView()->window()->hide();
}

// A body layout without the pitch row: its nine bindings are not made, everything else is.
TEST_F(MonoNoteCtlrTest, WithoutAPitchRowItsBindingsAreNotMade)
{
    // A local table, used to get at the builder of the full layout. The changed copy is registered
    // under a name of its own, so the standard layout stays whole for other panels.
    std::map<QString, ostrel_oc_ctl::ZCLayoutBuilder> table;
    ostrel_oc_ctl::addMonoNoteLayouts(table);
    ostrel_oc_ctl::ZCLayouts::registerLayout(QStringLiteral("TestMonoNoteNoPitch"),
                                             [full = table[QStringLiteral("MonoNoteProto")]](ostrel_oc_ctl::ZCLayout& l) {
                                                 // The full layout is built first and the row then
                                                 // deleted, upon which Qt takes it out of its parent.
                                                 // The panel is thus set up from a layout that never
                                                 // shows it the row.
                                                 full(l);
                                                 delete l.root()->findChild<QWidget*>(QStringLiteral("pitchRow"));
                                             });
    auto made = std::make_unique<ZCMonoNoteCtlr>(QStringLiteral("Mono 1"), QStringLiteral("MonoNote"),
                                                 QString::fromLatin1(ostrel_module::MonoNote::kRefStr), mono,
                                                 stack.get(), QStringLiteral("TestMonoNoteNoPitch"));
    // The stack takes over the panel, and the test keeps the plain pointer it returns. The cast
    // holds because the object made just above is of this very class.
    auto* panel = static_cast<ZCMonoNoteCtlr*>(stack->insertModuleCtlr(std::move(made), -1, false));
    ASSERT_EQ(panel->pitchRow(), nullptr);
    // Waits for the knob's starting value from the module, which shows that the panel is connected
    // and has been filled despite the missing row.
    ASSERT_TRUE(pumpUntil([&] { return panel->gateAdjKnob()->floatValue() == 1.0f; })) << logs.take();
    // The tags after the step label row come nine earlier.
    EXPECT_EQ(panel->gateRow()->tag(), 39 - 9);
    auto* gate = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(30));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getParamId(), 238u);
    // The rows still work: a drag on the gate row reaches the module.
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    // An upward drag in the middle of step 5, at 5 * 32 + 16 = 176, from near the bottom of the
    // row to near its top.
    ostrel_views_test::drag(row, {QPoint(5 * 32 + 16, row->height() - 10), QPoint(5 * 32 + 16, 16)});
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(238, 5) > 0.5f; })) << logs.take();
    float min = 0, max = 0;
    EXPECT_TRUE(panel->getMinMaxValuesForParamId(21, 0, &min, &max)) << "the definition's range";
}

} // namespace
} // namespace ostrel_oc_ctl_test
