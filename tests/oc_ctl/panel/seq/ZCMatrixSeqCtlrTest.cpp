// The matrix sequencer panel on the application's real start-up: a matrix sequencer in the new
// project's first stack, its panel from the panel-class registry: every tag in set-up order, a
// matrix cell and a base note reaching the module, the zero-all button's two tags, the base-note
// boxes' range, the timing tabs each showing the module's array, the step area's widths, a
// dragged end marker kept in view, the record blink, and a picture probing a known cell.
#include "oc_ctl/panel/seq/PitchGridPanelFixture.h"

#include "base/ArrayList.h"
#include "module/sequencer/MatrixSeq.h"
#include "oc_ctl/panel/ZCModRunModeCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/PanelTextFit.h"
#include "oc_ctl/panel/seq/ZCMatrixSeqCtlr.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/ViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::MatrixSeq;
using ostrel_oc_ctl::ZCMatrixSeqCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

// What order n of the set-up is bound to (P parameter, E event, R property, - nothing).
struct MatrixOrder {
    // Counts from 1, so the tag under test is the first tag plus order minus 1: with a first tag
    // of 20, order 24 is tag 43.
    int32_t order;
    // Selects the binding class the helper casts to. A letter other than '-', 'P' or 'E' falls
    // through to the property case.
    char kind;
    // Compared with the parameter, event or property id according to the kind; for '-' it is a
    // filler 0.
    int32_t id;
    // Checked for parameters alone. The rows for step arrays carry -1 here, the single values 0;
    // for events and properties it is ignored.
    int32_t index;
};

// Orders 1 to 110; the twelve-row orders 111 to 146 are checked in a loop.
const MatrixOrder kMatrixOrders[] = {
    {1, 'P', 141, 0},   {2, 'E', 5001, 0},  {3, 'P', 5002, 0},  {4, 'P', 5003, 0},  {5, 'E', 5011, 0},
    {6, 'P', 19, 0},    {7, 'P', 17, 0},    {8, 'P', 20, 0},    {9, '-', 0, 0},     {10, '-', 0, 0},
    {11, '-', 0, 0},    {12, 'P', 166, 0},  {13, 'P', 167, 0},  {14, 'P', 217, 0},  {15, 'P', 550, 0},
    {16, 'P', 161, 0},  {17, 'P', 160, 0},  {18, '-', 0, 0},
    // Step labels.
    {19, 'P', 21, -1},  {20, 'P', 22, -1},  {21, 'P', 14, 0},   {22, 'P', 15, 0},   {23, 'P', 186, 0},
    // The note matrix.
    {24, 'P', 310, -1}, {25, 'P', 22, -1},  {26, 'P', 14, 0},   {27, 'P', 15, 0},   {28, 'P', 186, 0},
    {29, 'P', 515, 0},
    // The gate row's eight timing arrays, then its own step tags.
    {30, 'P', 238, -1}, {31, 'P', 493, -1}, {32, 'P', 239, -1}, {33, 'P', 241, -1}, {34, 'P', 240, -1},
    {35, 'P', 712, -1}, {36, 'P', 233, -1}, {37, 'P', 237, -1}, {38, 'P', 22, -1},  {39, 'P', 14, 0},
    {40, 'P', 15, 0},   {41, 'P', 186, 0},  {42, 'P', 515, 0},
    // Flag rows.
    {43, '-', 0, 0},    {44, '-', 0, 0},    {45, '-', 0, 0},    {46, 'P', 22, -1},  {47, 'P', 14, 0},
    {48, 'P', 15, 0},   {49, 'P', 242, -1}, {50, 'P', 14, 0},   {51, 'P', 15, 0},   {52, 'P', 203, -1},
    {53, 'P', 14, 0},   {54, 'P', 15, 0},
    {55, '-', 0, 0},    {56, 'P', 56, -1},  {57, '-', 0, 0},    {58, 'P', 168, 0},  {59, 'E', 5004, 0},
    {60, 'E', 5007, 0}, {61, 'E', 5014, 0}, {62, '-', 0, 0},    {63, 'P', 16, -1},  {64, '-', 0, 0},
    {65, 'P', 198, 0},  {66, 'P', 702, 0},  {67, 'P', 230, 0},  {68, '-', 0, 0},    {69, 'P', 35, 0},
    {70, '-', 0, 0},    {71, 'P', 55, 0},   {72, 'P', 31, 0},   {73, '-', 0, 0},    {74, 'P', 567, 0},
    {75, '-', 0, 0},    {76, '-', 0, 0},    {77, '-', 0, 0},    {78, 'P', 370, 0},  {79, 'E', 2012, 0},
    {80, 'P', 36, 0},   {81, '-', 0, 0},    {82, '-', 0, 0},    {83, '-', 0, 0},    {84, 'R', 1025, 0},
    {85, 'P', 37, 0},   {86, 'P', 33, 0},   {87, '-', 0, 0},    {88, 'P', 566, 0},  {89, 'R', 1058, 0},
    {90, '-', 0, 0},    {91, 'P', 547, 0},  {92, 'P', 548, 0},  {93, 'P', 549, 0},  {94, 'E', 5011, 0},
    {95, 'E', 5012, 0}, {96, 'E', 5017, 0}, {97, 'E', 5013, 0}, {98, 'P', 150, 0},  {99, '-', 0, 0},
    {100, 'P', 143, 0}, {101, '-', 0, 0},   {102, '-', 0, 0},   {103, '-', 0, 0},   {104, 'P', 411, 0},
    {105, 'P', 412, 0}, {106, 'P', 410, 0}, {107, '-', 0, 0},   {108, 'P', 433, 0}, {109, '-', 0, 0},
    {110, 'P', 515, 0},
};

// Looks the binding up by tag, casts it to the class the kind calls for and compares ids. A failed
// ASSERT leaves just this helper, so a calling loop goes on and reports the remaining tags too,
// which is why each message carries the tag.
void expectMatrixOrder(ZCMatrixSeqCtlr* panel, int32_t tag, char kind, int32_t id, int32_t index)
{
    ostrel_model::Binding* binding = panel->bindingForTag(tag);
    switch (kind) {
    // An order with no binding still takes up a tag, so the orders after it keep their offsets
    // from the first tag.
    case '-': EXPECT_EQ(binding, nullptr) << "tag " << tag; return;
    case 'P': {
        auto* param = dynamic_cast<ostrel_model::ParamBinding*>(binding);
        ASSERT_NE(param, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(param->getParamId()), id) << "tag " << tag;
        EXPECT_EQ(param->getIndex(), index) << "tag " << tag;
        return;
    }
    case 'E': {
        auto* event = dynamic_cast<ostrel_model::EventBinding*>(binding);
        ASSERT_NE(event, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(event->getEventId()), id) << "tag " << tag;
        return;
    }
    default: {
        auto* property = dynamic_cast<ostrel_model::PropertyBinding*>(binding);
        ASSERT_NE(property, nullptr) << "tag " << tag;
        EXPECT_EQ(int32_t(property->getPropertyId()), id) << "tag " << tag;
    }
    }
}

// Hands the value straight to the panel and leaves the module alone. Callers check the widgets on
// the next line without pumping, and can feed values such as 300 for a base note or -3 for a size
// to see how the panel limits them.
void pushMatrix(ZCMatrixSeqCtlr* panel, uint32_t paramId, int32_t value, uint32_t index = 0)
{
    const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(value);
    panel->updateParamId(paramId, index, &v, 0);
}

// A mouse move with the left button held, as a drag in progress sends it.
void matrixMove(QWidget* widget, QPoint at)
{
    // For a move Qt expects NoButton as the button that caused the event and the held button in
    // the buttons mask; the left button there is what makes it part of a drag.
    const QPointF local(at);
    QMouseEvent event(QEvent::MouseMove, local, local, QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the caller can read the new end step and scroll
    // position at once.
    QApplication::sendEvent(widget, &event);
}

// Builds a matrix panel on the shared start-up. Tests change the module with setInt and setFloat
// and wait with pumpUntil or settleMatrix, or bypass it with pushMatrix. Those that use the mouse
// or take a picture call show() first.
class MatrixSeqCtlrTest : public PitchGridPanelFixture {
protected:
    void TearDown() override
    {
        // Null in the tests that did not call show(). The column is hidden while the base
        // fixture's objects still exist, so this has to come before the base TearDown.
        if (column) column->hide();
        PitchGridPanelFixture::TearDown();
    }
    ZCMatrixSeqCtlr* addMatrixPanel()
    {
        auto* p = addRegisteredPanel<ZCMatrixSeqCtlr, MatrixSeq>(MatrixSeq::kRefStr, QStringLiteral("Matrix 1"));
        // The callers use the result unchecked, so a null return here ends in a crash in the test
        // body and not in a clean failure message.
        if (!p) return nullptr;
        refStr_ = MatrixSeq::kRefStr;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void and
        // this one returns the panel. A failed wait is recorded and the test still runs on.
        EXPECT_TRUE(pumpUntil([&] { return p->paramMetaForParamId(kGateAdjustParam) != nullptr; })) << logs.take();
        // Row 11 is the last of the twelve base notes; its box agreeing with the module is taken
        // as the sign that the start values have arrived.
        EXPECT_TRUE(pumpUntil([&] { return p->baseNoteNumBox(11)->floatValue() == float(moduleInt(54, 11)); }))
            << logs.take();
        pumpFor(10);
        return p;
    }
    // Everything the second controller changed before has reached the panel.
    void settleMatrix(ZCMatrixSeqCtlr* panel)
    {
        // The sequence length menu serves as a marker: a fresh value is sent after the earlier
        // changes, and once the menu shows it they are taken to have arrived too. This depends on
        // changes reaching the panel in the order they were sent.
        auto* seqLen = panel->detailView()->findChild<ostrel_views::ZVMenuButton*>(QStringLiteral("seqLenMenu"));
        // Cycles through 1 to 100 and differs from the value before, for example 7 gives 8 and 100
        // gives 1, so the wait cannot be met by the marker of an earlier call. Parameter 16 is
        // overwritten each time, so a test that settles cannot also rely on it.
        barrier_ = barrier_ % 100 + 1;
        setInt(16, barrier_);
        EXPECT_TRUE(pumpUntil([&] { return seqLen->intValue() == barrier_; })) << logs.take();
    }
    // Gives the stack a real size on screen and lays the modules out, so that click positions and
    // pictures use final geometry. Setting column here is also what makes TearDown hide it.
    void show()
    {
        column = stack->stackBox();
        column->resize(692, 1400);
        column->show();
        stack->layoutModules(0);
        pumpFor(5);
    }
    // The first tag of the panel's own set-up: the record button's.
    static int32_t firstTag(ZCMatrixSeqCtlr* panel) { return panel->recBtn()->tag(); }
    // Borrowed from the stack: set in show(), hidden in TearDown and not deleted here.
    QWidget* column = nullptr;
};

TEST_F(MatrixSeqCtlrTest, EveryTagFollowsTheSetUpOrder)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    const int32_t base = firstTag(panel);
    // The fixed tags further down are negative; a positive start keeps the counted tags clear of
    // them.
    ASSERT_GT(base, 0);
    for (const MatrixOrder& o : kMatrixOrders)
        expectMatrixOrder(panel, base + o.order - 1, o.kind, o.id, o.index);
    for (int32_t r = 0; r < 12; ++r) {
        // Twelve rows share each block of tags: mutes at orders 111 to 122, base notes at 123 to
        // 134, labels at 135 to 146. Row 11's base note is therefore base + 133.
        expectMatrixOrder(panel, base + 110 + r, 'P', 381, r);
        expectMatrixOrder(panel, base + 122 + r, 'P', 54, r);
        expectMatrixOrder(panel, base + 134 + r, '-', 0, 0);
        EXPECT_EQ(panel->rowMuteBtn(r)->tag(), base + 110 + r) << r;
        EXPECT_EQ(panel->baseNoteNumBox(r)->tag(), base + 122 + r) << r;
        // The row labels are set up (tagged, editable, bordered) but out of the view.
        ostrel_views::ZVLabel* label = panel->rowLabel(r);
        // Asserted because the label is used on the next lines; a null here would crash the test.
        ASSERT_NE(label, nullptr) << r;
        EXPECT_EQ(label->tag(), base + 134 + r) << r;
        EXPECT_EQ(label->parentWidget(), nullptr) << r;
        EXPECT_TRUE(label->editable()) << r;
    }
    // The widgets on their orders.
    EXPECT_EQ(panel->stepLabelRow()->tag(), base + 18);
    EXPECT_EQ(panel->pitchMatrixRow()->tag(), base + 23);
    EXPECT_EQ(panel->pitchMatrixRow()->numRows(), 12);
    EXPECT_EQ(panel->gateRow()->tag(), base + 29) << "the gate row starts on the gate lengths";
    EXPECT_EQ(panel->skipRow()->tag(), base + 45);
    EXPECT_EQ(panel->muteRow()->tag(), base + 48);
    EXPECT_EQ(panel->selRow()->tag(), base + 51);
    EXPECT_EQ(panel->gateTabsMBtn()->tag(), base + 66);
    EXPECT_EQ(panel->labelModeMBtn()->tag(), base + 83);
    EXPECT_EQ(panel->baseOctaveMBtn()->tag(), base + 84);
    EXPECT_EQ(panel->baseOctaveMBtn()->ordering(), 1);
    EXPECT_EQ(panel->playStopMBtn()->tag(), base + 97);
    // The fixed tags take no counter value and have no binding.
    const std::pair<ostrel_views::ZVView*, int32_t> fixed[] = {
        {panel->skipActionMenu(), -103}, {panel->selectActionMenu(), -104}, {panel->muteActionMenu(), -105},
        {panel->editPlayRecModeBtn(), -106}, {panel->evolveEditBtn(), -107}, {panel->editRunModeBtn(), -109}};
    for (const auto& [view, tag] : fixed) {
        ASSERT_NE(view, nullptr) << tag;
        EXPECT_EQ(view->tag(), tag);
        // These widgets report to the panel by tag alone, so a binding found under one of the tags
        // would be a mistake.
        EXPECT_EQ(panel->bindingForTag(tag), nullptr) << tag;
    }
    // Only the gate lengths' binding holds the gate row's spec; the seven others are there.
    for (int32_t m = 0; m < ZCMatrixSeqCtlr::kTimingModes; ++m) {
        ASSERT_NE(panel->timingBinding(m), nullptr) << m;
        EXPECT_EQ(panel->timingTag(m), base + 29 + m);
        // Mode 0 is the starting tab, so its binding alone has the spec; the other seven must
        // return null until their tab is chosen.
        EXPECT_EQ(panel->timingBinding(m)->getViewSpec(), m == 0 ? panel->gateRowViewSpec() : nullptr) << m;
    }
    EXPECT_TRUE(panel->isNoteSequencer());
    EXPECT_TRUE(panel->supportsModuleSettings());
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("MatrixSeq"));
    EXPECT_FALSE(panel->moduleCanLoadMidiFile(QStringLiteral("/tmp/riff.mid"), nullptr)) << "no MIDI file drops";
    // The generator algorithms arrived and the menu follows property 1068.
    ASSERT_TRUE(pumpUntil([&] { return panel->genAlgMenuBtn()->numItems() > 0; })) << logs.take();
    // The tag is read from the button because this menu is not among orders 1 to 146 checked
    // above.
    expectMatrixOrder(panel, panel->genAlgMenuBtn()->tag(), 'R', 1068, 0);
    // The bevels from the body's height and the right-side block's right edge.
    const double h = panel->bodyView()->height();
    EXPECT_EQ(panel->bevel(0)->frame(), QRectF(0, h - 70, 93, 2));
    EXPECT_EQ(panel->bevel(2)->frame(), QRectF(93, 0, 2, h));
    // Starts at x 572, just where the vertical bevel 6 ends (570 + 2), and runs to 640.
    EXPECT_EQ(panel->bevel(5)->frame(), QRectF(572, h - 220, 68, 2));
    EXPECT_EQ(panel->bevel(6)->frame(), QRectF(570, 0, 2, h));
    // The run-mode dialog: the matrix sequencer's choices, the transpose menu with seven.
    panel->tweakRunModeCtlr();
    std::shared_ptr<ostrel_oc_ctl::ZCModRunModeCtlr> dialog = panel->runModeCtlr();
    // Asserted before use, since the dialog exists only if tweakRunModeCtlr created it.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->visibleControls().contains(QStringLiteral("MIDI Transpose (menu)")))
        << dialog->visibleControls().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(dialog->midiTransMenu()->numItems(), 7);
}

TEST_F(MatrixSeqCtlrTest, ACellOfRow11AndABaseNoteOfRow3ReachTheModule)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    show();
    // Clears the step first, so that the exact comparison with 1 << 11 below is not upset by rows
    // that were already set.
    setInt(310, 0, 3);
    settleMatrix(panel);
    // Row 11 is the top row of the matrix; a click on step 4 sets bit 11 of its mask.
    ostrel_views::ZVMatrixRow* matrix = panel->pitchMatrixRow();
    // Columns count from 0, so column 3 is step 4, and the same index 3 is used for the module's
    // array.
    const QRectF cell = matrix->getRectForColRow(3, 11);
    // Cell rectangles measure y from the bottom edge and mouse positions from the top, hence the
    // subtraction. Without it the click would land on the mirrored row, row 0 in place of row 11.
    ostrel_views_test::click(matrix, QPoint(int(cell.center().x()), matrix->height() - int(cell.center().y())));
    // The view changes during the click itself; the module follows later, which is why the next
    // check pumps.
    EXPECT_EQ(matrix->intStepValueAt(3), 1u << 11);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(310, 3) == (1 << 11); })) << logs.take();
    EXPECT_EQ(moduleInt(310, 2), 0) << "only the clicked step changed";

    // Row 3's base-note box dragged upwards: the module's row 3 follows.
    ostrel_views::ZVNumberBox* box = panel->baseNoteNumBox(3);
    const float before = box->floatValue();
    // Moves 20 pixels up and ends above the box, so the drag has to go on outside the widget.
    ostrel_views_test::drag(box, {QPoint(15, 6), QPoint(15, -4), QPoint(15, -14)});
    // Needs room to rise: a starting note already at the box's maximum of 127 would fail here.
    ASSERT_GT(box->floatValue(), before);
    // Compared with what the box ended on and not with a fixed note, so the test does not depend
    // on how many pixels make one note.
    ASSERT_TRUE(pumpUntil([&] { return float(moduleInt(54, 3)) == box->floatValue(); })) << logs.take();
    EXPECT_EQ(float(moduleInt(54, 2)), panel->baseNoteNumBox(2)->floatValue()) << "row 2 kept its note";

    // A row mute from the module shows on its button.
    setInt(381, 1, 7);
    ASSERT_TRUE(pumpUntil([&] { return panel->rowMuteBtn(7)->intValue() == 1; })) << logs.take();
}

TEST_F(MatrixSeqCtlrTest, TheZeroAllButtonSendsThroughOrder94AndOrder5IsUnreached)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    const int32_t base = firstTag(panel);
    EXPECT_EQ(panel->zeroAllPitchBtn()->tag(), base + 93);
    // Order 5 stays bound to the same event, but no widget carries its tag.
    expectMatrixOrder(panel, base + 4, 'E', 5011, 0);
    // Both pointers are cast to QWidget* because the braced list needs one element type.
    // findChildren reaches nested views as well, so the body and the detail view are searched to
    // their full depth.
    for (QWidget* root : {static_cast<QWidget*>(panel->bodyView()), static_cast<QWidget*>(panel->detailView())})
        for (auto* view : root->findChildren<ostrel_views::ZVView*>()) EXPECT_NE(view->tag(), base + 4) << view->objectName().toStdString();
    // Its press clears every step's rows in the module.
    setInt(310, 0x0F0, 1);
    // 0x0F0 sets rows 4 to 7 of one step and 0x801 sets rows 0 and 11 of another, so middle and
    // outer rows on separate steps must be cleared.
    setInt(310, 0x801, 6);
    // Without this the panel could still show the old, empty masks, and the final check for 0
    // would prove nothing.
    settleMatrix(panel);
    show();
    ostrel_views::ZVButton* zero = panel->zeroAllPitchBtn();
    ostrel_views_test::click(zero, QPoint(zero->width() / 2, zero->height() / 2));
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(310, 1) == 0 && moduleInt(310, 6) == 0; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return panel->pitchMatrixRow()->intStepValueAt(6) == 0; })) << logs.take();
}

TEST_F(MatrixSeqCtlrTest, BaseNotesShowOneTo127AndRowsBeyondElevenAreIgnored)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    for (int32_t r = 0; r < 12; ++r) {
        EXPECT_EQ(panel->baseNoteNumBox(r)->minValue(), 1.0f) << r;
        EXPECT_EQ(panel->baseNoteNumBox(r)->maxValue(), 127.0f) << r;
        EXPECT_TRUE(panel->baseNoteNumBox(r)->allowNoteNameMode()) << r;
        EXPECT_EQ(panel->baseNoteNumBox(r)->floatValue(), float(moduleInt(54, uint32_t(r)))) << r;
    }
    // The module keeps a base note of 0: the box shows 1. Values beyond show as the nearest end.
    setInt(54, 0, 5);
    // Waits on the module and not on the box, because the two differ by design here: the module
    // holds 0 while the box shows 1.
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(54, 5) == 0; })) << logs.take();
    settleMatrix(panel);
    EXPECT_EQ(panel->baseNoteNumBox(5)->floatValue(), 1.0f);
    pushMatrix(panel, 54, 300, 4);
    EXPECT_EQ(panel->baseNoteNumBox(4)->floatValue(), 127.0f);
    // An ordinary value after the limited one shows that the box is not stuck at its end.
    pushMatrix(panel, 54, 64, 4);
    EXPECT_EQ(panel->baseNoteNumBox(4)->floatValue(), 64.0f);
    // Bits above the twelve rows are not shown; a row past 11 reaches no widget.
    pushMatrix(panel, 310, (1 << 11) | (1 << 12) | (1 << 20), 2);
    // The pushed mask is 0x101800. Of its bits 11, 12 and 20 only bit 11 belongs to the rows 0 to
    // 11, leaving 0x800.
    EXPECT_EQ(panel->pitchMatrixRow()->intStepValueAt(2), 1u << 11);
    // Row 12 is the first index past the twelve rows.
    pushMatrix(panel, 381, 1, 12);
    pushMatrix(panel, 54, 100, 12);
    // Finds a stray write by its value, so it relies on no row starting with base note 100.
    for (int32_t r = 0; r < 12; ++r) EXPECT_NE(panel->baseNoteNumBox(r)->floatValue(), 100.0f) << r;
    // Reading the next tag does not use it up, so the same number must come back after the two
    // refused set-ups.
    const int32_t next = panel->nextTagNum();
    ostrel_views::ZVButton stray(QRectF(0, 0, 10, 10), nullptr);
    panel->setupMuteBtn(&stray, 12);
    // Together with row 12 above, -1 tests both sides of the valid range 0 to 11.
    panel->setupBaseNoteNumBox(nullptr, -1);
    EXPECT_EQ(panel->nextTagNum(), next) << "no tag is spent on a row that does not exist";
    EXPECT_EQ(panel->rowMuteBtn(12), nullptr);
}

TEST_F(MatrixSeqCtlrTest, EveryTimingTabShowsTheModulesArray)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    // The module type offers all eight tabs to learn, modulation and randomising.
    ostrel_model::ParamMeta* modeMeta = panel->paramMetaForParamId(230);
    ASSERT_NE(modeMeta, nullptr);
    EXPECT_EQ(modeMeta->getMinInt(), 0);
    EXPECT_EQ(modeMeta->getMaxInt(), 7);
    struct Tab {
        // The value of parameter 230 that selects the tab.
        int32_t mode;
        // The per-step array in the module that the tab must show.
        uint32_t paramId;
        // The range mode given to a plain slider row, from which the expected limits are read.
        int32_t range;
    };
    const Tab tabs[] = {{0, 238, 5}, {1, 493, 4}, {2, 239, 3}, {3, 241, 7},
                        {4, 240, 3}, {5, 712, 5}, {6, 233, 5}, {7, 237, 5}};
    for (const Tab& t : tabs) {
        ostrel_model::ParamMeta* meta = other()->paramMetaForParamId(t.paramId);
        ASSERT_NE(meta, nullptr) << t.paramId;
        // The arrays differ in type, so each one's own description decides between the float 0.25
        // and the integer 2. Step 2 is used for all of them.
        if (meta->getValueType() == ostrel_model::ParamMeta::kValueFloat)
            setFloat(t.paramId, 0.25f, 2);
        else
            setInt(t.paramId, 2, 2);
    }
    // The arrays are filled while their tabs are not selected. Each tab must therefore show the
    // module's value when it is opened later.
    settleMatrix(panel);
    for (const Tab& t : tabs) {
        setInt(230, t.mode);
        ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == t.mode; })) << t.mode << logs.take();
        // The mode alone is not enough: the step values of the new tab must have arrived as well
        // before the row is compared.
        settleMatrix(panel);
        ostrel_views::ZVGateRow2* row = panel->gateRow();
        // Changes drawn in the row are sent under its tag, so a row with the wrong tag would edit
        // another tab's array.
        EXPECT_EQ(row->tag(), panel->timingTag(t.mode)) << t.mode;
        // Supplies the expected limits, so the test does not repeat the numbers behind a range
        // mode.
        ostrel_views::ZVSliderRow2 reference(QRectF(0, 0, 64, 40), nullptr);
        reference.setRangeMode(t.range);
        EXPECT_EQ(row->minValue(), reference.minValue()) << t.mode;
        EXPECT_EQ(row->maxValue(), reference.maxValue()) << t.mode;
        EXPECT_EQ(row->stepValueAt(2), moduleFloat(t.paramId, 2)) << "tab " << t.mode << " shows " << t.paramId;
    }
    // "Gate" to "Velocity" and back: one spec moves, the row takes the selected binding's tag.
    for (int32_t mode : {0, 7, 0}) {
        // The loop above ended on mode 7, so each of the modes 0, 7 and 0 is a real change.
        setInt(230, mode);
        ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == mode; })) << mode << logs.take();
        int32_t withSpec = 0;
        for (int32_t m = 0; m < ZCMatrixSeqCtlr::kTimingModes; ++m)
            if (panel->timingBinding(m)->getViewSpec()) {
                ++withSpec;
                EXPECT_EQ(m, mode);
                EXPECT_EQ(panel->timingBinding(m)->getViewSpec(), panel->gateRowViewSpec());
            }
        // Guards against a spec left on the former tab's binding, in which case two arrays would
        // drive the same row.
        EXPECT_EQ(withSpec, 1) << mode;
        EXPECT_EQ(panel->gateRow()->tag(), panel->timingTag(mode));
        EXPECT_EQ(panel->gateRow()->tag(), int32_t(panel->timingBinding(mode)->getTag()));
    }
    // A velocity drawn on the "Velocity" tab lands in 237, not in the gate lengths.
    setInt(230, 7);
    ASSERT_TRUE(pumpUntil([&] { return panel->timingEditMode() == 7; }));
    show();
    // Taken before the drag to prove that the gate array at the same step is untouched.
    const float gateBefore = moduleFloat(238, 5);
    ostrel_views::ZVGateRow2* row = panel->gateRow();
    // The middle of step 5 at 32 pixels a step: 5 * 32 + 16 = 176. It holds while the sequence has
    // 16 steps.
    const int x = 5 * 32 + 16;
    ostrel_views_test::drag(row, {QPoint(x, row->height() - 2), QPoint(x, 30), QPoint(x, 10)});
    // Read from the row straight after the drag; the module must then arrive at this very float.
    const float drawn = row->stepValueAt(5);
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(237, 5) == drawn; })) << logs.take();
    EXPECT_EQ(moduleFloat(238, 5), gateBefore);
    // A mode past the tabs leaves every binding without the spec.
    pushMatrix(panel, 230, 9);
    for (int32_t m = 0; m < ZCMatrixSeqCtlr::kTimingModes; ++m)
        EXPECT_EQ(panel->timingBinding(m)->getViewSpec(), nullptr) << m;
}

TEST_F(MatrixSeqCtlrTest, StepAreaWidthsFollowTheSequenceSize)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    struct Case {
        // The size sent and the number of columns expected; they differ where the size is clamped.
        int32_t size, cols;
        // The document's width in pixels, which is the column count times the width of a step.
        int width;
    };
    // 16 steps at 32, fewer at 64, more at 24 a step; sizes outside 1 to 512 are clamped.
    // The module's own sizes start at 16: eight steps come from the panel's side only.
    pushMatrix(panel, 198, 8);
    EXPECT_EQ(panel->stepLabelRow()->numCols(), 8);
    // 8 steps at 64 pixels.
    EXPECT_EQ(panel->seqDocument()->width(), 512);
    EXPECT_EQ(panel->pitchMatrixRow()->numCols(), 8);
    // 16 * 32 = 512, 17 * 24 = 408, 128 * 24 = 3072 and 32 * 24 = 768. The list must end on 32,
    // because the item count and the end step's range below are checked for that size.
    const Case cases[] = {{16, 16, 512}, {17, 17, 408}, {128, 128, 3072}, {32, 32, 768}};
    for (const Case& c : cases) {
        setInt(198, c.size);
        ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->numCols() == c.cols; })) << c.size << logs.take();
        EXPECT_EQ(panel->seqDocument()->width(), c.width) << c.size;
        EXPECT_EQ(panel->pitchMatrixRow()->numCols(), c.cols) << c.size;
        EXPECT_EQ(panel->pitchMatrixRow()->numRows(), 12) << c.size;
        EXPECT_EQ(int(panel->pitchMatrixRow()->frame().width()), c.width) << c.size;
        EXPECT_EQ(panel->gateRow()->numCols(), c.cols) << c.size;
    }
    EXPECT_EQ(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(237)), 32u);
    EXPECT_NE(panel->numIndexedItemsToDisplayForParamMeta(panel->paramMetaForParamId(310)), 32u)
        << "the masks list their whole array";
    // Neither -1 is an expected result, so an output left unwritten shows up.
    float lo = -1, hi = -1;
    ASSERT_TRUE(panel->getMinMaxValuesForParamId(15, 0, &lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    // Steps count from 0, so the last one that can be the end step of 32 is 31.
    EXPECT_EQ(hi, 31.0f);
    // 600 is limited to 512 steps, 512 * 24 = 12288 pixels wide; 0 and -3 become one step of 64
    // pixels.
    for (const Case& c : {Case{600, 512, 512 * 24}, Case{0, 1, 64}, Case{-3, 1, 64}}) {
        pushMatrix(panel, 198, c.size);
        EXPECT_EQ(panel->stepLabelRow()->numCols(), c.cols) << c.size;
        EXPECT_EQ(panel->seqDocument()->width(), c.width) << c.size;
    }
}

TEST_F(MatrixSeqCtlrTest, ADraggedEndMarkerStaysInView)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    // More than 16 steps take 24 pixels each, so the row is 64 * 24 = 1536 pixels wide and has to
    // scroll.
    setInt(198, 64);
    setInt(15, 10);
    ASSERT_TRUE(pumpUntil([&] { return panel->stepLabelRow()->endStep() == 10; })) << logs.take();
    show();
    QScrollBar* bar = panel->seqScrollView()->horizontalScrollBar();
    bar->setValue(0);
    ostrel_views::ZVStepLabelRow* labels = panel->stepLabelRow();
    const int y = labels->height() / 2;
    // Grabs the marker at the middle of step 10, x = 10 * 24 + 12 = 252; the wait above made sure
    // that it stands there.
    ostrel_views_test::press(labels, QPoint(10 * 24 + 12, y));
    const int viewWidth = panel->seqScrollView()->viewport()->width();
    for (int step : {16, 24, 40, 55}) {
        // Positions belong to the label row and not to the visible part, so step * 24 + 12 stays
        // right however far the view has scrolled.
        matrixMove(labels, QPoint(step * 24 + 12, y));
        ASSERT_EQ(labels->endStep(), step);
        const QRectF end = labels->endStepRect();
        // This and the next check ask that the marker's span and the visible span meet; a marker
        // cut by the edge still passes.
        EXPECT_GE(int(end.right()), bar->value()) << step;
        EXPECT_LE(int(end.left()), bar->value() + viewWidth) << step;
        EXPECT_GT(bar->value(), 0) << step;
    }
    // Releasing does not scroll again.
    bar->setValue(0);
    ostrel_views_test::release(labels, QPoint(55 * 24 + 12, y));
    EXPECT_EQ(bar->value(), 0);
    // The module must end with the last step dragged to, not with one passed on the way.
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(15) == 55; })) << logs.take();
}

TEST_F(MatrixSeqCtlrTest, TheRecordButtonBlinksWhileRecordingAndPlaying)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    ostrel_views::ZVButton* rec = panel->recBtn();
    pushMatrix(panel, 141, 1);
    pushMatrix(panel, 150, 1);
    // Blinking needs recording and playing together, so both states are confirmed before the
    // phases are tried.
    ASSERT_EQ(rec->intValue(), 1);
    ASSERT_EQ(panel->playStopMBtn()->intValue(), 1);
    EXPECT_FALSE(panel->recModeValueLbl()->isHidden()) << "recording shows the record mode";
    struct Phase {
        int32_t phase;
        uint32_t icon;
    };
    // Phase 0 gives icon 9 and the phases 1 and 2 both give 23; returning to 0 between them makes
    // each step a visible change.
    for (const Phase& p : {Phase{1, 23}, Phase{0, 9}, Phase{2, 23}, Phase{0, 9}}) {
        panel->animate(p.phase);
        EXPECT_EQ(rec->onIconType(), p.icon) << p.phase;
    }
    // Blinking off keeps the icon while playing; a stop restores it.
    panel->animate(-1);
    // The last phase was 0, so 9 is the icon that was already there.
    EXPECT_EQ(rec->onIconType(), 9u);
    pushMatrix(panel, 150, 0);
    panel->animate(-1);
    // The same call as before, with playing now off: this time the icon goes back to 23.
    EXPECT_EQ(rec->onIconType(), 23u);
    pushMatrix(panel, 141, 0);
    EXPECT_TRUE(panel->recModeValueLbl()->isHidden());
}

TEST_F(MatrixSeqCtlrTest, RateModesAndThePlayModeLabel)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    struct Case {
        int32_t mode;
        bool div, ratio, percent, speed;
    };
    // Mode 7 shows the same control as mode 3. Mode 0 comes last so that the clock menu has to
    // reappear after the other modes hid it.
    const Case cases[] = {{1, false, true, false, false},
                          {2, false, false, true, false},
                          {3, false, false, false, true},
                          {7, false, false, false, true},
                          {0, true, false, false, false}};
    for (const Case& c : cases) {
        pushMatrix(panel, 168, c.mode);
        // isHidden tells whether the panel hid the widget itself. isVisible would be false for all
        // of them, since this test does not show the window.
        EXPECT_EQ(!panel->clockDivMenu()->isHidden(), c.div) << c.mode;
        EXPECT_EQ(!panel->divNmrMenu()->isHidden(), c.ratio) << c.mode;
        EXPECT_EQ(!panel->divDnrMenu()->isHidden(), c.ratio) << c.mode;
        EXPECT_EQ(!panel->percentNumBox()->isHidden(), c.percent) << c.mode;
        EXPECT_EQ(!panel->speedNumBox()->isHidden(), c.speed) << c.mode;
    }
    pushMatrix(panel, 143, 3);
    EXPECT_EQ(panel->playModeValueLbl()->label(), QStringLiteral("CvGTE"));
    EXPECT_FALSE(panel->playModeValueLbl()->isHidden());
    pushMatrix(panel, 143, 0);
    EXPECT_TRUE(panel->playModeValueLbl()->isHidden());
    EXPECT_EQ(panel->cachedRunMode(), 0);
    // The mute menu's "Unmute All" unmutes every step in the module.
    setInt(242, 1, 4);
    // The mute must be known to the panel before the menu action, so that there is something to
    // clear.
    settleMatrix(panel);
    // Calls the panel's handler directly with the item's value 11, so no popup menu has to be
    // opened in the test.
    panel->viewChangedIndexIntValue(ZCMatrixSeqCtlr::kTagMuteAction, 0, 11, 0); // 5160
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(242, 4) == 0; })) << logs.take();
}

TEST_F(MatrixSeqCtlrTest, TheRowLabelModeTravelsAsProperty1025)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    auto* matrix = dynamic_cast<MatrixSeq*>(module());
    ASSERT_NE(matrix, nullptr);
    // The starting mode has to be 0, or the wait for 1 after the first click could pass without
    // any change.
    ASSERT_EQ(matrix->getPanelValue(), 0u);
    show();
    // "User Labels", the right half of the two-part button.
    ostrel_views::ZVMultiButton* modes = panel->labelModeMBtn();
    // Three quarters of the width is the middle of the right part; a quarter, below, is the middle
    // of the left one.
    ostrel_views_test::click(modes, QPoint(modes->width() * 3 / 4, modes->height() / 2));
    EXPECT_EQ(modes->intValue(), 1);
    ASSERT_TRUE(pumpUntil([&] { return matrix->getPanelValue() == 1u; })) << logs.take();
    ostrel_views_test::click(modes, QPoint(modes->width() / 4, modes->height() / 2));
    ASSERT_TRUE(pumpUntil([&] { return matrix->getPanelValue() == 0u; })) << logs.take();
}

TEST_F(MatrixSeqCtlrTest, PictureOfTheMatrix)
{
    ZCMatrixSeqCtlr* panel = addMatrixPanel();
    setInt(310, 1 << 0, 4);
    // Gives one step two set cells, rows 11 and 5, and step 4 its bottom row, so set cells can be
    // compared within a column and across columns.
    setInt(310, (1 << 11) | (1 << 5), 2);
    settleMatrix(panel);
    show();
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("MatrixSeq/body"));
    ostrel_views::ZVMatrixRow* matrix = panel->pitchMatrixRow();
    // Finds a cell's middle in the body's coordinates, since the picture is of the body and not of
    // the matrix. The y is flipped as for clicks, because cell rectangles count from the bottom.
    auto at = [&](int32_t step, int32_t row) {
        const QRectF cell = matrix->getRectForColRow(step, row);
        return matrix->mapTo(panel->bodyView(),
                             QPoint(int(cell.center().x()), matrix->height() - int(cell.center().y())));
    };
    // A set cell differs from the empty cell beside it, and the set cells look alike.
    EXPECT_FALSE(sameColor(probe(shot, at(2, 11)), probe(shot, at(2, 10)), 8))
        << probe(shot, at(2, 11)).name().toStdString() << " " << probe(shot, at(2, 10)).name().toStdString();
    EXPECT_TRUE(sameColor(probe(shot, at(2, 11)), probe(shot, at(4, 0)), 8));
    EXPECT_TRUE(sameColor(probe(shot, at(2, 11)), probe(shot, at(2, 5)), 8));
    // The empty cell just above the bottom row, which repeats the set-against-empty check in the
    // second column.
    EXPECT_FALSE(sameColor(probe(shot, at(4, 0)), probe(shot, at(4, 1)), 8));
    // Row 11's mute button and base-note box stand beside row 11.
    const QPoint box = panel->baseNoteNumBox(11)->mapTo(panel->bodyView(), QPoint(0, 6));
    // Integer division puts both heights into 14-pixel bands, so they need not be equal but must
    // fall in the same band: 3 and 12 both give 0, while 14 gives 1.
    EXPECT_EQ(box.y() / 14, at(2, 11).y() / 14);
    panel->setDetailVisible(1);
    // The stack is laid out again because the opened detail view changes the space the module
    // needs; the picture is taken after that.
    stack->layoutModules(0);
    pumpFor(5);
    ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("MatrixSeq/detail"));
    // Both views are searched for texts that do not fit, and each line found becomes its own
    // failure, so one run lists them together.
    for (QWidget* view : {static_cast<QWidget*>(panel->bodyView()), static_cast<QWidget*>(panel->detailView())})
        for (const std::string& line : cutPanelTexts(view)) ADD_FAILURE() << line;
}

} // namespace
} // namespace ostrel_oc_ctl_test
