// The drum sequencer panel on the application's real start-up: a drum sequencer in the new
// project's first stack, its panel from the panel-class registry: the track rows' bindings, a
// velocity drag reaching the module, the visible tracks with their heights and scroll, the
// timing tabs each showing the module's array, the action menus' events, track names, the
// mapping rows at 64 steps, and pictures at four and sixteen tracks.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/sequencer/DrumSeq.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/PanelTextFit.h"
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/ZCGlobals.h"
#include "views/ZVDragDestination.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVLabel.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/PaintRecorder.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::DrumSeq;
using ostrel_oc_ctl::ZCDrumSeqCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

// Puts the drum panel on top of the shared panel fixture. Values come in by three routes: through
// a second controller (setInt, setFloat), straight into the panel (pushDrum, deliver), or from
// simulated mouse, wheel and drop input. The first route is asynchronous, so tests wait with
// pumpUntil or settleDrum before they assert.
class DrumSeqCtlrTest : public PitchGridPanelFixture {
protected:
    // The column is hidden before the base fixture tears down, so the widgets are no longer on
    // screen when it runs. Tests that did not call show() leave the pointer null and skip this
    // step.
    void TearDown() override
    {
        if (column) column->hide();
        PitchGridPanelFixture::TearDown();
    }
    // Creates the panel through the registry by the sequencer's reference string and returns null
    // if that yields no panel of the expected class. Otherwise it returns once the panel can look
    // up parameter metadata, which bindings, value types and ranges in the tests depend on.
    ZCDrumSeqCtlr* addDrumPanel()
    {
        auto* p = addRegisteredPanel<ZCDrumSeqCtlr, DrumSeq>(DrumSeq::kRefStr, QStringLiteral("Drums 1"));
        if (!p) return nullptr;
        refStr_ = DrumSeq::kRefStr;
        // Metadata arrives through the event loop, so one known parameter serves as the sign that
        // it is there. This is an EXPECT, so a timeout is reported with the logs but the panel is
        // still returned.
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        pumpFor(10);
        return p;
    }
    // Everything the second controller changed before has reached the panel.
    void settleDrum(ZCDrumSeqCtlr* panel)
    {
        // The sequence length menu serves as a marker: a fresh number is written to parameter 16
        // after the earlier changes, and once the menu shows it, those changes are taken to have
        // arrived as well. Each call therefore overwrites parameter 16, so a test must not rely on
        // its value.
        auto* seqLen = panel->detailView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("seqLenMenu"));
        // Cycles through 1 to 100, so two calls in a row never use the same number: 7 becomes 8,
        // and 100 wraps to 1. A repeated number would let the wait succeed on the old menu value.
        barrier_ = barrier_ % 100 + 1;
        setInt(16, barrier_);
        EXPECT_TRUE(pumpUntil([&] { return seqLen->intValue() == barrier_; })) << logs.take();
    }
    // Needed by tests that paint, scroll or send mouse input. It shows the whole stack column at a
    // fixed size, so the panel argument is not used, and lays the modules out again after the
    // resize so that rows have their final geometry.
    void show(ZCDrumSeqCtlr*)
    {
        column = stack->stackBox();
        column->resize(692, 1400);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
    }
    // Stays null until show() is called. It points at the stack's own box and is not deleted here.
    QWidget* column = nullptr;
};

// Checks the binding of each velocity row and of the four tags after it, then follows one mouse
// drag from the row to the module's array.
TEST_F(DrumSeqCtlrTest, TrackRowsAreBoundToTheirVelocityArraysAndADragReachesTrack12)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    // Tracks 1 to 8 on 359 to 366, 9 to 16 on 726 to 733, each with the shared step tags.
    for (int32_t t = 0; t < 16; ++t) {
        ostrel_views::ZVSliderRow2* row = panel->drumRow(t);
        ASSERT_NE(row, nullptr) << t;
        // The parameter numbers have a gap between the eighth and ninth track, hence two formulas:
        // t = 7 gives 359 + 7 = 366, while t = 8 gives 718 + 8 = 726 and t = 15 gives 733.
        const int32_t id = t < 8 ? 359 + t : 718 + t;
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(row->tag()));
        ASSERT_NE(binding, nullptr) << t;
        EXPECT_EQ(int32_t(binding->getParamId()), id) << t;
        // A velocity row is bound with index -1 because it shows a whole array; a control for a
        // single element, such as a track's clear button, carries that element's index instead.
        EXPECT_EQ(binding->getIndex(), -1) << t;
        const TagRow steps[] = {{'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}};
        for (int32_t k = 0; k < 4; ++k) {
            // The shared step parameters sit on the four tags directly after the row's own, so
            // inserting a tag between them shifts these lookups. Just the parameter ids are
            // compared here; the indices are covered by the whole-table test.
            auto* sub = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(row->tag() + 1 + k));
            ASSERT_NE(sub, nullptr) << t << "/" << k;
            EXPECT_EQ(int32_t(sub->getParamId()), steps[k].id) << t << "/" << k;
        }
    }
    EXPECT_EQ(ZCDrumSeqCtlr::velocityParamIdForTrack(8), 726u);
    EXPECT_EQ(ZCDrumSeqCtlr::velocityParamIdForTrack(7), 366u);
    // Track 1 is the top row of the box, track 16 the lowest.
    EXPECT_EQ(panel->drumRow(0)->frame(), QRectF(0, 936, 512, 56));
    // Frames count y upwards from the bottom. Rows are 62 apart, 56 of height plus a gap of 6, so
    // track 16 lies 15 * 62 = 930 below track 1: 936 - 930 = 6.
    EXPECT_EQ(panel->drumRow(15)->frame(), QRectF(0, 6, 512, 56));

    // A drag on track 12's row edits parameter 729.
    show(panel);
    // Sixteen tracks are requested so that track 12 is among the visible ones when the mouse
    // events are sent.
    panel->setModuleSize(16);
    ostrel_views::ZVSliderRow2* row = panel->drumRow(11);
    // The middle of step index 3 with cells 32 pixels wide: the cell covers 96 to 127, and 3 * 32
    // + 16 = 112.
    const int x = 3 * 32 + 16;
    // Widget coordinates grow downwards, so this drag starts just above the row's foot and ends
    // near its top, which raises the value.
    ostrel_views_test::drag(row, {QPoint(x, row->height() - 2), QPoint(x, 20), QPoint(x, 4)});
    // Guards the wait below: had the drag missed the row, a zero in both the row and the module
    // would already count as equal.
    ASSERT_GT(row->stepValueAt(3), 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(729, 3) == row->stepValueAt(3); })) << logs.take();
    EXPECT_EQ(moduleFloat(729, 2), row->stepValueAt(2)) << "only the dragged step changed";
}

// Runs several requested track counts through one panel and checks the clamping, body height,
// scroll offset, header position and clear buttons together, since they must agree for any count.
TEST_F(DrumSeqCtlrTest, VisibleTracksSetHeightScrollAndClearButtonsAndAreClamped)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    struct Case {
        int32_t asked, shown;
        double height;
        float scrollY;
    };
    // With n tracks shown, the height is 280 + 62 * (n - 1) and the scroll is 62 * (16 - n). Four
    // tracks give 280 + 186 = 466 and 62 * 12 = 744. Requests of 0 and 17 are clamped to 1 and 16
    // and give the same figures as those counts.
    const Case cases[] = {{16, 16, 1210, 0}, {4, 4, 466, 744}, {0, 1, 280, 930}, {17, 16, 1210, 0}, {1, 1, 280, 930}};
    for (const Case& c : cases) {
        panel->setModuleSize(c.asked);
        EXPECT_EQ(panel->visibleTracks(), c.shown) << c.asked;
        EXPECT_EQ(panel->bodyView()->height(), int(c.height)) << c.asked;
        EXPECT_FLOAT_EQ(panel->trackScrollY(), c.scrollY) << c.asked;
        // The left header box has to move by the same distance as the tracks, in the opposite
        // direction, or the names and buttons would no longer line up with their rows.
        EXPECT_EQ(panel->drumLeftHeaderBox()->frame().y(), -c.scrollY) << c.asked;
        // isHidden() reports an explicit hide, so the check works although the panel is not on
        // screen here; isVisible() would be false for every button.
        for (int32_t t = 0; t < 16; ++t)
            EXPECT_EQ(panel->clearButton(t)->isHidden(), t >= c.shown) << c.asked << " track " << t;
    }
    // The module's count arrives as property 1019.
    deliver(panel, ZCDrumSeqCtlr::kPropTrackCount, ostrel_base::Integer::create(uiMemory(), 6));
    EXPECT_EQ(panel->visibleTracks(), 6);
    // Six tracks are two more than the four-track height of 466, so 2 * 62 + 466 = 590.
    EXPECT_EQ(panel->bodyView()->height(), 2 * 62 + 466);
}

// One gate row serves seven timing tabs. Switching the tab must change the row's tag, its value
// range and the array it shows, and must cut its link to the array shown before.
TEST_F(DrumSeqCtlrTest, EveryTimingTabShowsTheModulesArray)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    // Values set through a second controller, one distinct value per array at step 2.
    struct Tab {
        int32_t mode;
        uint32_t paramId;
        int32_t range;
    };
    // Each entry pairs a value of parameter 230 with the array that tab shows and the range mode
    // the row should take. Several tabs share a range mode, so the range alone does not identify
    // the tab.
    const Tab tabs[] = {{0, 238, 5}, {1, 493, 4}, {2, 239, 3}, {3, 241, 7}, {4, 240, 3}, {5, 712, 5}, {6, 233, 5}};
    for (const Tab& t : tabs) {
        ostrel_model::ParamMeta* meta = other()->paramMetaForParamId(t.paramId);
        // The metadata decides which setter is used below: float arrays receive 0.25 at index 2,
        // the others the integer 2.
        ASSERT_NE(meta, nullptr) << t.paramId;
        if (meta->getValueType() == ostrel_model::ParamMeta::kValueFloat)
            setFloat(t.paramId, 0.25f, 2);
        else
            setInt(t.paramId, 2, 2);
    }
    // All seven arrays reach the panel before the first tab is chosen. Each tab switch must then
    // load values that arrived while another array was on show, rather than be helped by a late
    // update.
    settleDrum(panel);
    for (const Tab& t : tabs) {
        setInt(230, t.mode);
        // Waits for the mode itself first; the settleDrum call after it lets the remaining
        // consequences of the switch arrive before the row is inspected.
        ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == t.mode; })) << t.mode << logs.take();
        settleDrum(panel);
        ostrel_views::ZVGateRow2* row = panel->gateRow();
        // The last three tabs are not in tag order. Tags run 238, 493, 239, 241, 712, 233, 240, so
        // mode 4 (parameter 240) uses offset 6, mode 5 (712) offset 4 and mode 6 (233) offset 5;
        // modes 0 to 3 match their offsets.
        EXPECT_EQ(row->tag(), panel->timingTag(t.mode == 4 ? 6 : t.mode == 5 ? 4 : t.mode == 6 ? 5 : t.mode))
            << t.mode;
        // A free-standing row with the same range mode supplies the expected limits, so the test
        // does not repeat the numbers behind each mode.
        ostrel_views::ZVSliderRow2 reference(QRectF(0, 0, 64, 40), nullptr);
        reference.setRangeMode(t.range);
        EXPECT_EQ(row->minValue(), reference.minValue()) << t.mode;
        EXPECT_EQ(row->maxValue(), reference.maxValue()) << t.mode;
        const float shown = row->stepValueAt(2);
        EXPECT_EQ(shown, moduleFloat(t.paramId, 2)) << "tab " << t.mode << " shows " << t.paramId;
    }
    // "Gate" to "Groove": labels off, and a later gate-length change no longer moves the row.
    setInt(230, 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 0; }));
    setInt(230, 1);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 1; }));
    const float groove = panel->gateRow()->stepValueAt(2);
    setFloat(238, 0.9f, 2);
    // The row is expected not to change, so there is no new value to wait for. Settling makes sure
    // the change to 238 has reached the panel before the row is compared.
    settleDrum(panel);
    EXPECT_EQ(panel->gateRow()->stepValueAt(2), groove);
    ostrel_views::ZVSliderRow2 grooveRange(QRectF(0, 0, 64, 40), nullptr);
    grooveRange.setRangeMode(4);
    EXPECT_EQ(panel->gateRow()->maxValue(), grooveRange.maxValue());
}

// Follows the action menus from panel to module, and track names in both directions: a rename in
// the dialog reaches the module, and a property message from the module reaches the label.
TEST_F(DrumSeqCtlrTest, ActionMenusSendTheirEventsAndTrackNamesTravelBothWays)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    ASSERT_EQ(panel->muteActionMenu()->tag(), ZCDrumSeqCtlr::kTagMuteAction);
    ASSERT_EQ(panel->skipActionMenu()->tag(), ZCDrumSeqCtlr::kTagSkipAction);
    // "Mute Invert" (item 6) and "Unskip All" (item 11): the mute flags all flip, the skips clear.
    setInt(242, 1, 0);
    setInt(22, 1, 5);
    settleDrum(panel);
    // Calls the handler directly with the menu's tag and the chosen item number, so no popup has
    // to be opened.
    panel->viewChangedIndexIntValue(ZCDrumSeqCtlr::kTagMuteAction, 0, 6, 0); // 5155
    panel->viewChangedIndexIntValue(ZCDrumSeqCtlr::kTagSkipAction, 0, 11, 0); // 5060
    // Two elements tell an invert from a clear or a set: index 0 goes from 1 to 0 while the
    // untouched index 1 goes from 0 to 1.
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(242, 0) == 0 && moduleInt(242, 1) == 1; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(22, 5) == 0; })) << logs.take();

    // Track 12 renamed through the rename dialog: the label is tag-numbered from track 1's, the
    // module keeps the name. The header's name label (a negative tag) opens the module detail
    // dialog of the base panel instead.
    const int32_t tag = panel->trackLabel(11)->tag();
    // trackOfLabelTag is the reverse of the label numbering, and a rename depends on it to find
    // the track: the tag of label index 11 must give 11 back.
    EXPECT_EQ(panel->trackOfLabelTag(tag), 11);
    {
        DialogScript script;
        // The answers are used in order: the rename dialog is accepted, the module detail dialog
        // opened afterwards is cancelled.
        script.setAnswers({QStringLiteral("okButton"), QStringLiteral("cancelButton")});
        script.whileOpen = [](QDialog* open) {
            auto* field = open->findChild<QLineEdit*>(QStringLiteral("nameField"));
            // The script stays installed for both dialogs, so the title check keeps the text out
            // of the module detail dialog.
            if (field && open->windowTitle() == QLatin1String("Rename")) field->setText("Clap");
        };
        panel->editViewItem(panel->trackLabel(11));
        ASSERT_EQ(script.count(), 1);
        EXPECT_EQ(script.seen()[0].title, "Rename");
        // The label has changed as soon as the dialog closes, without pumping events; the module
        // gets the name later and is waited for further down.
        EXPECT_EQ(panel->trackLabel(11)->label(), QStringLiteral("Clap"));
        auto* header = panel->headerView()->findChild<ostrel_views::ZVLabel*>(QStringLiteral("modNameLbl"));
        ASSERT_NE(header, nullptr);
        ASSERT_LT(header->tag(), 0);
        panel->editViewItem(header);
        ASSERT_EQ(script.count(), 2);
        EXPECT_EQ(script.seen()[1].title, "Module Detail");
    }
    auto* drum = dynamic_cast<DrumSeq*>(module());
    ASSERT_NE(drum, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        ostrel_base::String* name = drum->getTrackName(11);
        // The name may still be null or the old one while the rename is on its way, so both count
        // as not yet arrived.
        return name && QString::fromUtf8(name->getChars()) == QLatin1String("Clap");
    })) << logs.take();
    // The module's names reach the labels; an index outside the tracks changes nothing.
    auto message = [&](int32_t index, const char* name) {
        // Mimics the module's own notification, with the track index as the property's sub-value
        // and the name as its value. It is handed straight to handleEvent, so the labels can be
        // checked without waiting.
        auto* m = ostrel_event::PropertyChangedMessage::create(
            uiMemory(), panel->moduleEid(), panel->selfEid(), ZCDrumSeqCtlr::kPropTrackName,
            ostrel_base::Integer::create(uiMemory(), index), ostrel_base::String::create(uiMemory(), name));
        panel->handleEvent(m);
    };
    message(2, "Snare");
    EXPECT_EQ(panel->trackLabel(2)->label(), QStringLiteral("Snare"));
    // Empties the log, so the search at the end can match just what the two out-of-range messages
    // wrote.
    logs.take();
    // 16 is the first index past the last track and -1 lies just below the first, so both ends of
    // the range check are exercised.
    message(16, "Nowhere");
    message(-1, "Nowhere");
    for (int32_t t = 0; t < 16; ++t) EXPECT_NE(panel->trackLabel(t)->label(), QStringLiteral("Nowhere"));
    EXPECT_NE(logs.take().find("track name for track 16 ignored"), std::string::npos);
}

// A change of the step count must reach the rows, the number of items offered for mapping and the
// upper limit of the marker parameters.
TEST_F(DrumSeqCtlrTest, SixtyFourStepsSizeTheMappingRowsAndTheMarkers)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    setInt(198, 64);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 64; })) << logs.take();
    EXPECT_EQ(panel->drumRow(11)->numCols(), 64);
    // Parameters 729 and 359 come from the two separate velocity number ranges, so both branches
    // of the track mapping are covered.
    EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(729)), 64u);
    EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(359)), 64u);
    float lo = -1, hi = -1;
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(15, 0, &lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    // Steps are counted from zero, so 64 steps allow marker positions 0 to 63.
    EXPECT_EQ(hi, 63.0f);
    // The extension is compared without regard to case and must be exactly "mid"; the longer
    // ".midi" is refused. The test creates neither file, so the decision rests on the name.
    EXPECT_TRUE(panel->moduleCanLoadMidiFile(QStringLiteral("/tmp/beat.MiD"), nullptr));
    EXPECT_FALSE(panel->moduleCanLoadMidiFile(QStringLiteral("/tmp/beat.midi"), nullptr));
}

// Applies a value to the panel directly, without the module or the event loop, so the effect can
// be checked on the next line. The value lives on this function's stack and is valid just for the
// duration of the call.
void pushDrum(ZCDrumSeqCtlr* panel, uint32_t paramId, int32_t value, uint32_t index = 0)
{
    const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(value);
    panel->updateParamId(paramId, index, &v, 0);
}

// The label mode depends on two parameters, the timing tab (230) and the step length mode (433),
// and 433 may affect the row just while the "StepLen" tab is showing.
TEST_F(DrumSeqCtlrTest, StepLenLabelsFollowTheStepLengthModeOnlyOnItsTab)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    // Each step: which of 230 or 433 the module changes, to what, and the row's label mode after.
    struct Step {
        uint32_t paramId;
        int32_t value;
        int32_t labelMode;
    };
    // The entries run in order on one panel and build on each other. Choosing tab 2 gives label
    // mode 4 in the second entry, where 433 is 0, but leaves 0 in the seventh, where 433 is
    // already 1.
    const Step steps[] = {
        {433, 0, 0}, // on "Gate": the row is not touched
        {230, 2, 4}, // "StepLen" in music divisions: division names
        {433, 1, 0}, // whole steps, still on "StepLen": numbers
        {433, 0, 4}, // and back
        {230, 0, 0}, // "Gate": numbers
        {433, 1, 0}, // on "Gate" nothing changes
        {230, 2, 0}, // "StepLen" in whole steps keeps the label mode it had
        {433, 0, 4},
    };
    for (const Step& st : steps) {
        setInt(st.paramId, st.value);
        // Confirms that the module took the value; settleDrum then covers the way back to the
        // panel. Both are needed because several entries expect no visible change.
        ASSERT_TRUE(pumpUntil([&] { return moduleInt(st.paramId) == st.value; })) << logs.take();
        settleDrum(panel);
        EXPECT_EQ(row->labelMode(), st.labelMode) << st.paramId << " = " << st.value;
    }
    // The velocity rows show bars only: their value labels are hidden.
    for (int32_t t = 0; t < 16; ++t) EXPECT_EQ(panel->drumRow(t)->valueLabelsShown(), 0) << t;
}

// The step strip and the tracks are separate scroll areas that must stay in step, while the
// surrounding stack scrolls vertically and must ignore a sideways wheel movement.
TEST_F(DrumSeqCtlrTest, ASidewaysWheelOverTheTracksScrollsTheStepsAndNotTheStack)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    // At 64 steps the rows are wider than the view, which gives the horizontal scroll bars a range
    // to move in.
    setInt(198, 64);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 64; })) << logs.take();
    show(panel);
    panel->setModuleSize(16);
    // The track count changed the body's height, so the stack is laid out again before positions
    // are mapped to the screen.
    stack->layoutModules(0);
    pumpFor(5);
    QScrollBar* steps = panel->seqScrollView()->horizontalScrollBar();
    QScrollBar* tracks = panel->drumTracksScrollView()->horizontalScrollBar();
    QScrollBar* stackBar = stack->scrollView()->verticalScrollBar();
    ASSERT_EQ(steps->value(), 0);
    const int stackBefore = stackBar->value();
    ostrel_views::ZVSliderRow2* row = panel->drumRow(2);
    const QPointF at(100, 20);
    // A wheel notch is 120 units, so -240 on the x axis is two notches to the right with no
    // vertical part.
    QWheelEvent sideways(at, row->mapToGlobal(at), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(row, &sideways);
    pumpFor(2);
    EXPECT_GT(tracks->value(), 0);
    EXPECT_EQ(steps->value(), tracks->value()) << "the step strip follows the tracks";
    EXPECT_EQ(stackBar->value(), stackBefore);
    // The strip's own scroller moves the tracks too.
    steps->setValue(steps->maximum());
    // The link works in both directions and at once, with no event pumping between the two lines.
    // Reaching the same value also requires the tracks to scroll at least as far as the strip.
    EXPECT_EQ(tracks->value(), steps->maximum());
}

// Feeds the panel directly to check the blinking record button, then compares the run mode dialog
// it opens with one set up by hand for the drum sequencer.
TEST_F(DrumSeqCtlrTest, RecordBlinkAndTheRunModeDialog)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    auto* rec = panel->bodyView()->findChild<ostrel_views::ZVButton*>(QStringLiteral("recBtn"));
    ASSERT_NE(rec, nullptr);
    pushDrum(panel, 141, 1);
    pushDrum(panel, 150, 1);
    ASSERT_EQ(rec->intValue(), 1);
    // Phase 0 shows icon 9 and the non-zero phases 1 and 3 show icon 23. Returning to 0 twice
    // shows that the icon alternates and does not stick after the first change.
    for (const auto& [phase, icon] : {std::pair<int32_t, uint32_t>{1, 23}, {0, 9}, {3, 23}, {0, 9}}) {
        panel->animate(phase);
        EXPECT_EQ(rec->onIconType(), icon) << phase;
    }
    pushDrum(panel, 150, 0);
    // The last phase was 0, which left icon 9 showing, so finding icon 23 afterwards proves that
    // the stop resets it.
    panel->animate(-1);
    EXPECT_EQ(rec->onIconType(), 23u) << "a stop restores the record icon";
    // The run settings the dialog opens with, and its drum sequencer choices.
    pushDrum(panel, 143, 4);
    EXPECT_EQ(panel->cachedRunMode(), 4);
    EXPECT_EQ(panel->playModeValueLbl()->label(), QStringLiteral("CvTOG"));
    panel->tweakRunModeCtlr();
    // Holding the shared pointer keeps the dialog alive until the comparison at the end.
    std::shared_ptr<ostrel_oc_ctl::ZCModRunModeCtlr> dialog = panel->runModeCtlr();
    ASSERT_NE(dialog, nullptr);
    // A second controller set up for the drum sequencer provides the expected set of controls, so
    // the test need not list them.
    ostrel_oc_ctl::ZCModRunModeCtlr reference(QStringLiteral("ref"), panel->moduleEid(), nullptr,
                                              QString::fromLatin1(DrumSeq::kRefStr));
    reference.setupForDrumSeq();
    EXPECT_EQ(dialog->visibleControls(), reference.visibleControls());
}

// What one tag is bound to: P parameter, E event, R property, - nothing.
struct DrumTagRow {
    char kind;
    int32_t id;
    // Compared for parameters alone. -1 stands for a binding to a whole array, other values for
    // one element of it.
    int32_t index;
};

// The drum panel's tags in set-up order, from the first track clear button's: (kind, id, index).
std::vector<DrumTagRow> drumOrder()
{
    using Row = DrumTagRow;
    std::vector<Row> rows;
    auto add = [&](std::initializer_list<Row> list) { rows.insert(rows.end(), list); };
    const Row none{'-', 0, 0};
    // Offsets 0 to 15. The next two groups hold 16 and 6 entries, so the step label row starts at
    // 32 and the first velocity row at 38.
    for (int32_t t = 0; t < 16; ++t) rows.push_back({'P', 491, t});
    add({{'P', 141, 0}, {'P', 5002, 0}, {'P', 5003, 0}, {'E', 5012, 0}, {'E', 5017, 0}, {'P', 19, 0}, {'P', 17, 0},
         {'P', 20, 0}, none, none, none, {'P', 166, 0}, {'P', 167, 0}, {'P', 217, 0}, {'P', 550, 0}, none});
    add({{'P', 21, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 489, 0}});
    // Seven tags per track: the velocity array, four shared step parameters, one unbound tag and
    // parameter 515. Track t therefore starts at 38 + 7 * t, and the group ends at 149.
    for (int32_t t = 0; t < 16; ++t)
        add({{'P', t < 8 ? 359 + t : 718 + t, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, none,
             {'P', 515, 0}});
    // Starts at 150 with the seven timing arrays in tag order, followed by the step parameters the
    // gate row shares with the velocity rows.
    add({{'P', 238, -1}, {'P', 493, -1}, {'P', 239, -1}, {'P', 241, -1}, {'P', 712, -1}, {'P', 233, -1},
         {'P', 240, -1}, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 186, 0}, {'P', 515, 0}});
    add({none, none, none, {'P', 22, -1}, {'P', 14, 0}, {'P', 15, 0}, {'P', 242, -1}, {'P', 14, 0}, {'P', 15, 0},
         {'P', 203, -1}, {'P', 14, 0}, {'P', 15, 0}});
    // Covers offsets 174 to 191; the tab selector, parameter 230, is the fifteenth entry and lands
    // on 188.
    add({{'P', 33, -1}, none, none, {'P', 168, 0}, {'E', 5004, 0}, {'E', 5007, 0}, {'E', 5014, 0}, none,
         {'P', 16, -1}, none, {'P', 198, 0}, {'P', 702, 0}, none, none, {'P', 230, 0}, none, {'P', 680, 0}, none});
    for (int32_t t = 0; t < 16; ++t) rows.push_back(none);
    for (int32_t t = 0; t < 16; ++t) rows.push_back({'P', 369, t});
    add({{'P', 31, 0}, none, {'P', 567, 0}, none, {'P', 370, 0}, {'E', 2012, 0}, none, {'P', 566, 0},
         {'R', 1058, 0}, none, {'P', 547, 0}, {'P', 548, 0}, {'P', 549, 0}, {'P', 150, 0}, none, {'P', 143, 0}, none,
         {'P', 411, 0}, none, {'P', 412, 0}, {'E', 5001, 0}});
    // The sixteen track name labels, at offsets 245 to 260. They have no binding, because names
    // travel as property messages rather than parameter values.
    for (int32_t t = 0; t < 16; ++t) rows.push_back(none);
    for (int32_t t = 0; t < 16; ++t) rows.push_back({'P', 41, t});
    for (int32_t t = 0; t < 16; ++t) add({{'P', 36, t}, {'P', 37, t}});
    // The closing six entries bring the table to 315. The track count menu, property 1019, is the
    // second of them, at offset 310.
    add({none, {'R', 1019, 0}, none, {'P', 433, 0}, none, {'P', 515, 0}});
    return rows;
}

// Looks up one tag and checks the kind of its binding by dynamic_cast before its id. A failed
// ASSERT leaves just this helper, so the caller goes on with the next tag and one run reports
// every mismatch.
void expectDrumOrder(ZCDrumSeqCtlr* panel, int32_t tag, const DrumTagRow& row)
{
    ostrel_model::Binding* binding = panel->bindingForTag(tag);
    switch (row.kind) {
    case '-': EXPECT_EQ(binding, nullptr) << "tag " << tag; return;
    case 'P': {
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

// Compares the panel's bindings with the expected table tag by tag, then checks that known widgets
// sit at the offsets the table implies.
TEST_F(DrumSeqCtlrTest, TheWholeTableOfTagsFollowsTheSetUpOrder)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    // Offsets are counted from the first clear button, so the test does not depend on how many
    // tags were handed out before it.
    const int32_t base = panel->clearButton(0)->tag();
    ASSERT_GT(base, 0);
    const std::vector<DrumTagRow> rows = drumOrder();
    for (size_t i = 0; i < rows.size(); ++i) expectDrumOrder(panel, base + int32_t(i), rows[i]);
    // Widgets on their places in the table.
    EXPECT_EQ(panel->clearButton(15)->tag(), base + 15);
    EXPECT_EQ(panel->stepLabelRow()->tag(), base + 32);
    EXPECT_EQ(panel->drumRow(0)->tag(), base + 38);
    // Seven tags per track put the last row at 38 + 105 = 143; the block ends at 149, which is why
    // the gate row starts at 150.
    EXPECT_EQ(panel->drumRow(15)->tag(), base + 38 + 15 * 7);
    EXPECT_EQ(panel->gateRow()->tag(), base + 150) << "the gate row starts on the gate lengths";
    EXPECT_EQ(panel->gateTabsMBtn()->tag(), base + 188);
    EXPECT_EQ(panel->trackLabel(0)->tag(), base + 245);
    EXPECT_EQ(panel->trackOfLabelTag(base + 245 + 11), 11);
    // Counted from the end of the table: 315 - 5 = 310, the entry for property 1019.
    EXPECT_EQ(panel->modSizeMenu()->tag(), base + int32_t(rows.size()) - 5);
}

// Takes a file through the whole import path: drop on the panel's body, import into the module's
// array, and the new value back in the track's row.
TEST_F(DrumSeqCtlrTest, AMidiFileDroppedOnThePanelFillsTheTracks)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    auto* drum = dynamic_cast<DrumSeq*>(module());
    ASSERT_NE(drum, nullptr);
    // One hit on track 3's note at the first beat, at velocity 100.
    const int32_t note = drum->getTrackNote(2);
    ASSERT_GE(note, 0);
    // Clears the first step of every track, so a non-zero value afterwards can come just from the
    // import.
    for (int32_t t = 0; t < 16; ++t) setFloat(ZCDrumSeqCtlr::velocityParamIdForTrack(t), 0.0f, 0);
    settleDrum(panel);
    ASSERT_EQ(moduleFloat(361, 0), 0.0f);
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, uint8_t(note), 100, 24, 0x80,
                                   uint8_t(note), 0, 0, 0xFF, 0x2F, 0};
    const QString path = QDir::temp().filePath(QStringLiteral("h87c-drum-hit.MID"));
    {
        // The inner scope closes the file, which flushes it to disk before the panel reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes), int(sizeof bytes));
    }
    // Dropped on the panel's body, as from the file manager.
    auto* body = static_cast<ostrel_views::ZVModuleBgView*>(panel->bodyView());
    QMimeData data;
    ostrel_views::zvSetDraggedFiles(&data, {path});
    ostrel_views::ZVDraggingInfo info;
    info.data = &data;
    info.globalPosition = body->mapToGlobal(QPointF(body->width() / 2.0, body->height() / 2.0));
    // Follows the order of a real drag: the target first has to accept the files on entry, then
    // performs the drop.
    EXPECT_NE(body->draggingEntered(info), Qt::IgnoreAction);
    EXPECT_TRUE(body->performDragOperation(info));
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(361, 0) > 0.0f; })) << logs.take();
    EXPECT_EQ(moduleFloat(360, 0), 0.0f) << "another track's note was not in the file";
    // The panel's row shows the imported hit.
    ASSERT_TRUE(pumpUntil([&] { return panel->drumRow(2)->stepValueAt(0) == moduleFloat(361, 0); })) << logs.take();
    // Removed after the hit has shown up in the module and in the row, when the import no longer
    // needs the file.
    QFile::remove(path);
}

// While the sequence plays, a new step repaints only the old and the new step's columns of each
// row that shows it (the wrap from the last step in view to the first among them), and a batch
// of one track's velocities (the module clearing track 12) repaints that track's row only.
TEST_F(DrumSeqCtlrTest, ANewStepRepaintsTwoColumnsAndOneTracksVelocitiesOneRow)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    setInt(198, 64);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == 64; })) << logs.take();
    // Gives track 12 visible bars in its first 16 steps, so that clearing it later really changes
    // what is painted.
    for (int32_t s = 0; s < 16; ++s) setFloat(729, 0.75f, uint32_t(s));
    settleDrum(panel);
    show(panel);
    panel->setModuleSize(16);
    stack->layoutModules(0);
    pumpFor(5);
    // The recorders are created in the same order as these rows, so paints[i] belongs to rows[i]
    // throughout the test.
    std::vector<ostrel_views::ZVRow*> rows{panel->stepLabelRow(), panel->gateRow()};
    for (int32_t t = 0; t < 16; ++t) rows.push_back(panel->drumRow(t));
    std::vector<std::unique_ptr<ostrel_views_test::PaintRecorder>> paints;
    int shown = 0;
    for (ostrel_views::ZVRow* row : rows) {
        paints.push_back(std::make_unique<ostrel_views_test::PaintRecorder>(row));
        // Counts the rows that are really on screen, leaving out the label row. Without this
        // minimum the repaint checks could pass because nothing was painted at all.
        if (row != panel->stepLabelRow() && !row->visibleRegion().isEmpty()) ++shown;
    }
    ASSERT_GE(shown, 13) << "the gate row and most tracks are on screen";
    auto resetAll = [&] {
        for (auto& p : paints) p->reset();
    };
    // Sets the play position through the second controller and waits until the last track's row
    // has taken it over.
    auto stepTo = [&](int32_t step) {
        setInt(186, step);
        ASSERT_TRUE(pumpUntil([&] { return panel->drumRow(15)->currStep() == step; })) << logs.take();
    };

    struct StepCase {
        int32_t from, to;
    };
    // A neighbouring step, the wrap from the last step in view to the first, and a jump. In the
    // jump from 2 to 9 the columns between them must stay unpainted, which a single rectangle
    // around both would violate.
    for (const StepCase c : {StepCase{3, 4}, StepCase{15, 0}, StepCase{2, 9}}) {
        stepTo(c.from);
        // Reset after moving to the starting step, so that move is not counted against the one
        // under test.
        resetAll();
        stepTo(c.to);
        for (size_t i = 0; i < rows.size(); ++i) {
            ostrel_views::ZVRow* row = rows[i];
            const double h = row->height();
            // Column rectangles are converted to widget coordinates and rounded outwards, so a
            // pixel that a column covers in part still counts as allowed.
            const QRegion allowed = QRegion(row->rectToQt(row->columnRect(c.from, h)).toAlignedRect()) +
                                    QRegion(row->rectToQt(row->columnRect(c.to, h)).toAlignedRect());
            const QRegion painted = paints[i]->region();
            // Subtracting the allowed columns leaves whatever was painted outside them, which must
            // be nothing. This also holds for rows that did not paint.
            EXPECT_TRUE((painted - allowed).isEmpty())
                << row->objectName().toStdString() << " " << c.from << "->" << c.to << ": painted "
                << painted.boundingRect().x() << "+" << painted.boundingRect().width();
            // Rows scrolled out of view get no paint events, so just the visible ones must have
            // painted. The label row is exempt from this requirement.
            if (row != panel->stepLabelRow() && !row->visibleRegion().isEmpty()) {
                EXPECT_FALSE(painted.isEmpty()) << row->objectName().toStdString() << " shows the step";
            }
        }
    }

    // The module clears track 12: its 64 velocities arrive as one batch.
    resetAll();
    setInt(491, 1, 11);
    ASSERT_TRUE(pumpUntil([&] { return panel->drumRow(11)->stepValueAt(0) == 0.0f; })) << logs.take();
    // Gives stray repaints of other rows time to happen before the recorders are read.
    pumpFor(3);
    for (size_t i = 0; i < rows.size(); ++i) {
        const QRegion painted = paints[i]->region();
        if (rows[i] == panel->drumRow(11)) {
            EXPECT_FALSE(painted.isEmpty());
        } else {
            EXPECT_TRUE(painted.isEmpty()) << rows[i]->objectName().toStdString() << " repainted for track 12";
        }
    }
}

// Saves a picture at two track counts and probes single pixels, then looks for texts that do not
// fit their widgets.
TEST_F(DrumSeqCtlrTest, PicturesAtFourAndSixteenTracks)
{
    ZCDrumSeqCtlr* panel = addDrumPanel();
    setFloat(359, 1.0f, 0);
    // Parameter 733 belongs to track 16, and its second step is filled, so the probe of the last
    // row looks at a different column from the one for track 1.
    setFloat(733, 1.0f, 1);
    settleDrum(panel);
    show(panel);
    // The module announces its own count (eight) once the panel listens; four are asked here.
    panel->setModuleSize(4);
    // The new track count changes the body's height, so the stack is laid out again before the
    // picture is taken.
    stack->layoutModules(0);
    pumpFor(5);
    ASSERT_EQ(panel->bodyView()->height(), 466);
    const QImage four = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("DrumSeq/fourTracks"));
    // Track 1's first step, full: the accent colour near the row's foot.
    ostrel_views::ZVSliderRow2* first = panel->drumRow(0);
    // x = 16 is the middle of the first 32-pixel cell and x = 48 that of the second; 6 pixels
    // above the foot is low enough to lie inside a full bar.
    const QPoint cell = first->mapTo(panel->bodyView(), QPoint(16, first->height() - 6));
    EXPECT_FALSE(sameColor(probe(four, cell), probe(four, first->mapTo(panel->bodyView(), QPoint(48, first->height() - 6)))))
        << "a full step differs from an empty one";
    panel->setModuleSize(16);
    stack->layoutModules(0);
    pumpFor(5);
    const QImage sixteen = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("DrumSeq/sixteenTracks"));
    ostrel_views::ZVSliderRow2* last = panel->drumRow(15);
    // The filled step is the second one here, so x = 48 is the full cell and x = 80, the middle of
    // the third, the empty one.
    const QPoint lastCell = last->mapTo(panel->bodyView(), QPoint(48, last->height() - 6));
    EXPECT_FALSE(sameColor(probe(sixteen, lastCell), probe(sixteen, last->mapTo(panel->bodyView(), QPoint(80, last->height() - 6)))));
    // Runs while sixteen tracks are shown, so the controls of every track are included. Each text
    // found becomes a failure of its own, and one run lists them all.
    for (QWidget* view : {static_cast<QWidget*>(panel->bodyView()), static_cast<QWidget*>(panel->detailView())})
        for (const std::string& line : cutPanelTexts(view)) ADD_FAILURE() << line;
}

} // namespace
} // namespace ostrel_oc_ctl_test
