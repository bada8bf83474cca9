/*
 * Checks two kinds of step slider row, one for free-ranging values and one for gates, by driving
 * them with simulated mouse input and pushed values and then reading back geometry, delegate
 * messages, repaint areas and pixels. Mouse points go in as y-up coordinates through upAt, the row
 * turns the height into a value and stores it, and a recording delegate keeps one text line per
 * message, so that whole sequences can be compared in order. Values pushed by tag take the other
 * route: they change the row without a message. Most expected numbers rest on a row 512 wide and
 * 120 high with 16 steps, and change with that size.
 */
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorded;
using ostrel_views_test::probe;
using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::upAt;

// A 16-step pitch row 120 high with labels: 32-point cells, sliders from 14 to 108.
struct SliderRowFixture {
    // Declared before the row so that it is destroyed after it; the row is handed a plain pointer
    // to this delegate.
    RecordingDelegate delegate;
    ZVSliderRow2 row{QRectF(0, 0, 512, 120), nullptr};
    explicit SliderRowFixture(int32_t steps = 16)
    {
        // The tag is the first number in the recorded lines, so "viewChangedIndexFloatValue 7 3
        // -12 0" is this row reporting step 3 at value -12.
        row.setTag(7);
        row.setDelegate(&delegate);
        row.setNumColsNumRows(steps, 1);
        row.setRangeMode(0);
        // Run last, once the step count and range are in place, so that the positions the tests
        // read belong to this setup.
        row.recalcViewScalars();
    }
};

// Fixes the numbers that the drag tests build on. A thumb's y runs from 14 to 108, a travel of 94,
// so value 0 in the range -12 to 12 lies halfway at 14 + 47 = 61. The pixel for the same value is
// 66, five points higher, which is why the drags below aim at 66 for 0, 113 for 12 and 19 for -12.
TEST(ZVSliderRow2, LayoutAndRangeModeZero)
{
    SliderRowFixture f;
    EXPECT_FLOAT_EQ(f.row.sliderOrigY(), 14);
    EXPECT_FLOAT_EQ(f.row.sliderHeight(), 104);
    EXPECT_FLOAT_EQ(f.row.thumbMaxY(), 108);
    EXPECT_FLOAT_EQ(f.row.thumbPosForValue(-12), 14);
    EXPECT_FLOAT_EQ(f.row.thumbPosForValue(0), 61);
    EXPECT_FLOAT_EQ(f.row.thumbPosForValue(12), 108);
    EXPECT_FLOAT_EQ(f.row.pixelValueForSliderValue(0), 66);
    EXPECT_FLOAT_EQ(f.row.sliderWidth(), 16);
    // Sliders are centred in their cells: step 2 starts at 64, and (32 - 16) / 2 = 8 more gives
    // 72.
    EXPECT_FLOAT_EQ(f.row.origXForSlider(2), 72);
    // Without labels the sliders start at 4; low rows get small thumbs.
    f.row.showValueLabels(0);
    EXPECT_FLOAT_EQ(f.row.sliderOrigY(), 4);
    EXPECT_FLOAT_EQ(f.row.sliderHeight(), 114);
    ZVSliderRow2 low(QRectF(0, 0, 512, 60), nullptr);
    low.recalcViewScalars();
    EXPECT_FLOAT_EQ(low.thumbHeight(), 7);
    EXPECT_FLOAT_EQ(low.thumbDia(), 3);
    // 10-point sliders from 17 steps, 16-point up to 16.
    SliderRowFixture wide(17);
    EXPECT_FLOAT_EQ(wide.row.sliderWidth(), 10);
    EXPECT_FLOAT_EQ(wide.row.cellWidth(), 24);
}

// Each mode number selects a minimum, a maximum and whether values snap to whole numbers. With the
// off label set, modes 0, 1 and 3 gain one extra value below their usual minimum, as in -13
// instead of -12. Thumb positions drop the fraction: 6 in mode 0 is 14 + 94 × 18 / 24 = 84.5 and
// lands on 84.
TEST(ZVSliderRow2, RangeModesAndThumbPositions)
{
    struct Case {
        int32_t mode;
        bool offLabel;
        float min, max;
        int32_t quantize;
        float value, thumb;
    };
    const Case cases[] = {
        {0, false, -12, 12, 1, 6, 84},    {0, true, -13, 12, 1, -13, 14},   {1, false, -24, 24, 1, 0, 61},
        {1, true, -25, 24, 1, 24, 108},   {2, false, -48, 48, 1, 24, 84},   {3, false, 1, 16, 1, 16, 108},
        {3, true, 0, 16, 1, 8, 61},       {4, false, -1, 1, 0, 0, 61},      {5, false, 0, 1, 0, 0.5f, 61},
        {6, false, 1, 4, 1, 1, 14},       {7, true, 0, 8, 1, 4, 61},        {8, false, 1, 32, 1, 32, 108},
        {9, false, 1, 64, 1, 1, 14},      {10, false, 0, 127, 1, 64, 61},
    };
    for (const Case& c : cases) {
        // A new row for each case, so that a range or off label from the case before cannot make a
        // wrong mode pass.
        SliderRowFixture f;
        f.row.setMinLabelIsOff(c.offLabel);
        f.row.setRangeMode(c.mode);
        f.row.recalcViewScalars();
        EXPECT_FLOAT_EQ(f.row.minValue(), c.min) << c.mode;
        EXPECT_FLOAT_EQ(f.row.maxValue(), c.max) << c.mode;
        EXPECT_EQ(f.row.quantize(), c.quantize) << c.mode;
        EXPECT_FLOAT_EQ(f.row.thumbPosForValue(c.value), c.thumb) << c.mode << " " << c.value;
        EXPECT_EQ(f.row.labelDisplayMode(), c.mode);
    }
    // Any other mode stores the number and keeps the range (the free range of the panels).
    SliderRowFixture f;
    // The third argument is the quantize setting, read back as 0 below. The range must be set
    // before the unknown mode, since mode 999 brings none of its own.
    f.row.setMinValueMaxValue(-3, 5, 0, false);
    f.row.setRangeMode(999);
    EXPECT_FLOAT_EQ(f.row.minValue(), -3);
    EXPECT_FLOAT_EQ(f.row.maxValue(), 5);
    EXPECT_EQ(f.row.quantize(), 0);
    // The rules divide the range into quarters here: a span of 8 gives a rule at each 2 from -3 to
    // 5. In mode 10 the quarters of 127 are rounded to whole numbers, so 31.75, 63.5 and 95.25
    // become 32, 64 and 95.
    EXPECT_EQ(f.row.ruleValues(), (std::vector<float>{-3, -1, 1, 3, 5}));
    f.row.setRangeMode(9);
    const auto rules9 = f.row.ruleValues();
    EXPECT_NE(std::find(rules9.begin(), rules9.end(), 53.0f), rules9.end());
    EXPECT_EQ(std::find(rules9.begin(), rules9.end(), 56.0f), rules9.end());
    f.row.setRangeMode(10);
    EXPECT_EQ(f.row.ruleValues(), (std::vector<float>{0, 32, 64, 95, 127}));
    f.row.setRangeMode(2);
    EXPECT_EQ(f.row.ruleValues().size(), 17u);
}

// With no span between minimum and maximum, the usual division by the span has no meaning, so the
// row has to fall back to fixed answers: the bottom position for a thumb and the minimum for a
// drag. Values outside the range and NaN must give the same bottom position.
TEST(ZVSliderRow2, EqualMinimumAndMaximumPutThumbsAtTheBottomAndDragsWriteTheMinimum)
{
    SliderRowFixture f;
    f.row.setMinValue(5);
    f.row.setMaxValue(5);
    f.row.setQuantizeMode(0);
    f.row.recalcViewScalars();
    for (float v : {5.0f, -100.0f, 7.0f, std::nanf("")}) EXPECT_FLOAT_EQ(f.row.thumbPosForValue(v), 14) << v;
    // The two points differ in height as well as in step, yet both steps receive 5, because height
    // cannot select anything else in this range.
    ostrel_views_test::drag(&f.row, {upAt(&f.row, 16, 100), upAt(&f.row, 48, 110)});
    ASSERT_EQ(f.delegate.lines.size(), 2u);
    EXPECT_EQ(f.delegate.lines[0], "viewChangedIndexFloatValue 7 0 5 0");
    EXPECT_EQ(f.delegate.lines[1], "viewChangedIndexFloatValue 7 1 5 0");
    EXPECT_FLOAT_EQ(f.row.stepValueAt(1), 5);
    // A thumb range of no extent (a row too low for its thumbs) also writes the minimum.
    ZVSliderRow2 flat(QRectF(0, 0, 512, 23), nullptr);
    flat.setDelegate(&f.delegate);
    flat.recalcViewScalars();
    f.delegate.clear();
    ostrel_views_test::click(&flat, upAt(&flat, 16, 20));
    ASSERT_EQ(f.delegate.lines.size(), 1u);
    EXPECT_EQ(f.delegate.lines[0], "viewChangedIndexFloatValue 0 0 -12 0");
}

// Each case plays one press, its moves and a release, and compares the complete list of messages,
// so an extra report fails as surely as a missing one. A height becomes a value by taking off 19,
// scaling by 24 / 94, adding -12 and rounding: y 23 gives about -10.98 and is reported as -11. A
// move that stays in the step and rounds to the same value, such as (50, 67) after (48, 66), adds
// no line.
TEST(ZVSliderRow2, DragsReportEachStepWhoseValueChanged)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> path; // y-up points
        Qt::KeyboardModifiers mods;
        std::vector<std::string> lines;
    };
    // Heights outside the slider are held to the range, so y 200 gives 12 and y -50 gives -12,
    // whereas x outside the row writes no step. A jump from step 0 to step 3 writes only those
    // two, with nothing filled in between. In the shift case the pointer rests at y 113 while the
    // value keeps climbing by 2, so progress depends on the number of events and not on pointer
    // movement.
    const Case cases[] = {
        {"across three steps",
         {{16, 66}, {48, 66}, {50, 67}, {80, 113}, {82, 19}},
         Qt::NoModifier,
         {"viewChangedIndexFloatValue 7 0 0 0", "viewChangedIndexFloatValue 7 1 0 0",
          "viewChangedIndexFloatValue 7 2 12 0", "viewChangedIndexFloatValue 7 2 -12 0"}},
        {"up and down inside step 3",
         {{100, 19}, {100, 23}, {100, 27}, {104, 27}, {100, 200}, {100, -50}},
         Qt::NoModifier,
         {"viewChangedIndexFloatValue 7 3 -12 0", "viewChangedIndexFloatValue 7 3 -11 0",
          "viewChangedIndexFloatValue 7 3 -10 0", "viewChangedIndexFloatValue 7 3 12 0",
          "viewChangedIndexFloatValue 7 3 -12 0"}},
        {"a skipped-over step keeps its value",
         {{16, 113}, {112, 113}},
         Qt::NoModifier,
         {"viewChangedIndexFloatValue 7 0 12 0", "viewChangedIndexFloatValue 7 3 12 0"}},
        {"beyond the last step nothing",
         {{600, 66}, {-40, 66}},
         Qt::NoModifier,
         {}},
        {"shift follows a tenth of the distance per event",
         {{16, 19}, {16, 113}, {16, 113}, {16, 113}},
         Qt::ShiftModifier,
         {"viewChangedIndexFloatValue 7 0 -11 0", "viewChangedIndexFloatValue 7 0 -9 0",
          "viewChangedIndexFloatValue 7 0 -7 0", "viewChangedIndexFloatValue 7 0 -5 0"}},
    };
    for (const Case& c : cases) {
        // A new row for each case keeps stored values and drag state from one path out of the
        // next.
        SliderRowFixture f;
        std::vector<QPoint> points;
        for (const auto& [x, y] : c.path) points.push_back(upAt(&f.row, x, y));
        ostrel_views_test::drag(&f.row, points, Qt::LeftButton, c.mods);
        EXPECT_EQ(f.delegate.lines, c.lines) << c.what;
    }
    // What a drag wrote is stored, the value before it kept for undo.
    SliderRowFixture f;
    // The value comes first and the step second: this puts 3 into step 2, the step under x 80, so
    // that the click has a known value to replace.
    f.row.setStepValueAt(3, 2);
    ostrel_views_test::click(&f.row, upAt(&f.row, 80, 113));
    EXPECT_FLOAT_EQ(f.row.stepValueAt(2), 12);
    EXPECT_FLOAT_EQ(f.row.prevFloatValueAtIndex(2), 3);
    EXPECT_EQ(f.row.undoFlags(), 19);
}

// Modifier keys decide what a click means. Option plays steps without editing them, and shift with
// option asks the delegate for the default without writing one. The release has to send the stop
// only when something was played, which is why a plain click follows the first audition.
TEST(ZVSliderRow2, AuditionAndDefault)
{
    SliderRowFixture f;
    f.row.setStepValueAt(4, 5);
    // Option-click plays the step; the mouse-up stops it once.
    ostrel_views_test::click(&f.row, upAt(&f.row, 80, 60), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"playStep 2", "stopStepPlay"}));
    f.delegate.clear();
    // A later plain edit sends no stop.
    ostrel_views_test::click(&f.row, upAt(&f.row, 80, 66));
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"viewChangedIndexFloatValue 7 2 0 0"}));
    f.delegate.clear();
    // An option-drag plays each step it reaches and stops once.
    ostrel_views_test::drag(&f.row, {upAt(&f.row, 16, 60), upAt(&f.row, 48, 60)}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"playStep 0", "playStep 1", "stopStepPlay"}));
    f.delegate.clear();
    // Shift-option asks for the default and leaves the value alone.
    ostrel_views_test::click(&f.row, upAt(&f.row, 176, 100), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"setDefaultValueForViewIndex 7 5"}));
    EXPECT_FLOAT_EQ(f.row.stepValueAt(5), 4);
}

// Pushed values are routed by tag: the row's own tag 7 addresses step values, 30 the curve values,
// 31 and 32 the limits of the whole row, and 33 its range mode. Value comes first, then step, then
// tag. None of these pushes may reach the delegate, or a value coming from the owner would be sent
// straight back to it.
TEST(ZVSliderRow2, StepValuesByTagAndBadSteps)
{
    SliderRowFixture f;
    f.row.setCurveTag(30);
    f.row.setMinValueTag(31);
    f.row.setMaxValueTag(32);
    f.row.setRangeModeTag(33);
    f.row.setFloatValueIndexForTag(2.5f, 4, 7);
    f.row.setIntValueIndexForTag(-3, 6, 7);
    f.row.setFloatValueIndexForTag(0.75f, 4, 30);
    f.row.setFloatValueForTag(-2, 31);
    f.row.setFloatValueForTag(9, 32);
    EXPECT_FLOAT_EQ(f.row.stepValueAt(4), 2.5f);
    EXPECT_FLOAT_EQ(f.row.stepValueAt(6), -3);
    EXPECT_FLOAT_EQ(f.row.stepCurveValueAt(4), 0.75f);
    EXPECT_FLOAT_EQ(f.row.minValue(), -2);
    EXPECT_FLOAT_EQ(f.row.maxValue(), 9);
    // Mode 5 runs from 0 to 1, so it replaces the limits of -2 and 9 that were just pushed.
    f.row.setIntValueForTag(5, 33);
    EXPECT_FLOAT_EQ(f.row.maxValue(), 1);
    // Pushed values report nothing.
    EXPECT_TRUE(f.delegate.empty());
    // Steps outside the row: ignored, read as 0.
    f.row.setStepValueAt(5, 16);
    f.row.setStepValueAt(5, -1);
    f.row.setStepCurveValueAt(5, 99);
    EXPECT_FLOAT_EQ(f.row.stepValueAt(16), 0);
    EXPECT_FLOAT_EQ(f.row.stepValueAt(-1), 0);
    EXPECT_FLOAT_EQ(f.row.stepCurveValueAt(99), 0);
    EXPECT_FLOAT_EQ(f.row.prevFloatValueAtIndex(40), 0);
    // The same value again keeps the previous one.
    f.row.setStepValueAt(1, 0);
    f.row.setStepValueAt(2, 0);
    f.row.setStepValueAt(2, 0);
    EXPECT_FLOAT_EQ(f.row.prevFloatValueAtIndex(0), 1);
    // Growing keeps the values and clears the new steps.
    f.row.setNumColsNumRows(32, 1);
    // The range has been 0 to 1 since the mode was pushed, yet 2.5 is still stored: neither a new
    // range nor a new step count clamps existing values.
    EXPECT_FLOAT_EQ(f.row.stepValueAt(4), 2.5f);
    EXPECT_FLOAT_EQ(f.row.stepValueAt(20), 0);
    EXPECT_EQ(f.row.getNumTags(), 12);
    EXPECT_EQ(f.row.getTagAtIndex(8), 30);
    EXPECT_EQ(f.row.getTagAtIndex(11), 0);
}

// The text depends on slider width, label mode, quantizing and the gate flag. With 17 steps the
// sliders are narrow and fractions lose characters, so 0.25 reads ".25" where 16 steps show
// "0.25". Quantized values round with halves away from zero, as -2.5 gives "-3". Division labels
// cut the fraction instead: 12.7 counts as 12 and reads "1", while 13 would read "1.5".
TEST(ZVSliderRow2, LabelTexts)
{
    struct Case {
        int32_t steps, labelMode, quantize;
        bool gate;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {17, 0, 0, false, 0.25f, ".25"},  {17, 0, 0, false, -0.5f, "-.50"}, {17, 0, 0, false, 2.5f, "2.5"},
        {17, 0, 0, false, 3.0f, "3"},     {17, 0, 0, false, 12.6f, " 13"},  {17, 0, 0, false, 0.0004f, "0.0"},
        {16, 0, 0, false, 0.25f, "0.25"}, {16, 0, 0, false, -0.5f, "-0.50"}, {16, 0, 0, false, 2.5f, "2.50"},
        {16, 0, 0, false, 3.0f, "3"},     {16, 0, 0, false, 45.3f, "45.3"}, {16, 0, 0, false, 150.4f, "150"},
        {16, 0, 1, false, 2.6f, "3"},     {16, 0, 1, false, -2.5f, "-3"},   {16, 3, 1, false, 7, "G3"},
        {16, 1, 1, false, 0, "I"},        {16, 2, 1, false, 7, "P5"},       {16, 4, 1, false, 1, "/16"},
        {16, 4, 1, false, 16, "4"},       {16, 4, 1, false, 12.7f, "1"},    {16, 0, 0, true, 0, "  --"},
        {16, 0, 0, true, 1, " Tie"},      {16, 0, 0, true, 0.5f, "0.50"},
    };
    for (const Case& c : cases) {
        SliderRowFixture f(c.steps);
        f.row.setLabelMode(c.labelMode);
        f.row.setQuantizeMode(c.quantize);
        f.row.drawGateLabels(c.gate);
        // Values such as 150.4 lie outside the range of -12 to 12 and still reach the label,
        // because setting a step does not clamp.
        f.row.setStepValueAt(c.value, 1);
        EXPECT_EQ(f.row.valueLabelText(1).toStdString(), c.text) << c.steps << " mode " << c.labelMode << " " << c.value;
    }
    // Numbers outside the list of divisions, such as 17 and -3, read "1", and so does 0.
    const std::pair<float, const char*> divisions[] = {{0, "1"},    {1, "/16"}, {2.9f, "1/8"}, {9, "1/2"},
                                                       {12, "1"},   {13, "1.5"}, {16, "4"},    {17, "1"},
                                                       {-3, "1"}};
    for (const auto& [v, text] : divisions) EXPECT_EQ(ZVSliderRow2::musicDivLabelForValue(v).toStdString(), text) << v;
    SliderRowFixture f;
    // The fixture's range mode quantizes, so 2.5 becomes "3"; with quantizing off, the fraction
    // stays and the text starts with a space.
    EXPECT_EQ(f.row.stringValueForFloatValue(2.5f), QStringLiteral("3"));
    f.row.setQuantizeMode(0);
    EXPECT_EQ(f.row.stringValueForFloatValue(0.5f), QStringLiteral(" 0.50"));
}

// ---- what a change repaints ----

TEST(ZVSliderRow2, DrawModeZeroRepaintsTwoThumbsForThePlayheadAndOneColumnForAValue)
{
    // The recorded areas are compared directly with thumb rectangles, so they are in the row's own
    // y-up coordinates. Each flush hands over what was painted since the one before, which is why
    // the move to step 3 is flushed first and only the move from 3 to 4 is examined.
    PaintRecorded<ZVSliderRow2> row(QRectF(0, 0, 512, 120), nullptr);
    row.setNumColsNumRows(16, 1);
    row.setRangeMode(0);
    row.setStepValueAt(5, 4);
    row.showAndSettle();
    row.setCurrStep(3);
    row.flush();
    row.setCurrStep(4);
    std::vector<QRect> painted = row.flush();
    std::vector<QRect> expected = {row.thumbRectForSlider(3).toAlignedRect(), row.thumbRectForSlider(4).toAlignedRect()};
    // Sorted from left to right because the order in which separate areas are painted is not part
    // of what is tested.
    std::sort(painted.begin(), painted.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
    EXPECT_EQ(painted, expected);
    // A pushed value: its column.
    row.setFloatValueIndexForTag(-7, 9, 0);
    EXPECT_EQ(row.flush(), (std::vector<QRect>{QRect(288, 0, 32, 120)}));
    // An unchanged value: nothing.
    row.setFloatValueIndexForTag(-7, 9, 0);
    EXPECT_TRUE(row.flush().empty());
}

// Joining lines run between neighbouring steps, so a change at one step can alter pixels outside
// its own column, and a repaint of that column alone would leave old line pieces behind.
TEST(ZVSliderRow2, InterpolatingModesRepaintTheWholeRow)
{
    PaintRecorded<ZVSliderRow2> row(QRectF(0, 0, 512, 120), nullptr);
    row.setNumColsNumRows(16, 1);
    row.setDrawMode(2);
    row.showAndSettle();
    row.setCurrStep(1);
    std::vector<QRect> painted = row.flush();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], QRect(0, 0, 512, 120));
    row.setFloatValueIndexForTag(3, 9, 0);
    painted = row.flush();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], QRect(0, 0, 512, 120));
    // A jump of the playhead marks the width above the labels.
    row.setDrawMode(1);
    // Drops whatever the change of draw mode painted, so that the next flush holds only the
    // playhead's jump. Its area starts at 14, where the sliders begin, and 14 + 106 reaches the
    // top at 120.
    row.flush();
    row.setCurrStep(9);
    painted = row.flush();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], QRect(0, 14, 512, 106));
}

// ---- pictures ----

QColor sliderRowPixel(const QImage& image, double x, double y) { return probe(image, int(x), ostrel_views_test::logicalSize(image).height() - 1 - int(y)); }

// One picture covers the thumb colours of a playing, an active, a skipped and an out-of-zone step.
// The zone runs from step 2 to 12 with step 6 skipped, so steps 0 and 14 check both sides of it.
TEST(ZVSliderRow2, ScreenshotPitchRowWithZoneSkipsAndPlayingStep)
{
    ZVSliderRow2 row(QRectF(0, 0, 512, 120), nullptr);
    row.setNumColsNumRows(16, 1);
    row.setRangeMode(0);
    row.setMainColor(QColor::fromHsvF(0.58, 0.8, 1.0));
    row.setDrawVertStripes(true);
    row.setBackground2Color(QColor(70, 70, 90));
    row.setStartStep(2);
    row.setEndStep(12);
    row.setSkipValueAt(1, 6);
    row.setCurrStep(4);
    const float values[16] = {0, 3, 7, 12, 5, -5, 0, -12, 2, 4, 7, 9, 11, -3, -7, 1};
    for (int32_t i = 0; i < 16; ++i) row.setStepValueAt(values[i], i);
    const QImage shot = ostrel_views_test::saveShot(&row, "Steps/pitch-row-zone-skips-playing");
    auto thumbCentre = [&](int32_t step) {
        const QRectF r = row.thumbRectForSlider(step);
        // Samples the middle of the thumb's width but only one point above its lower edge.
        return sliderRowPixel(shot, r.center().x(), r.y() + 1);
    };
    EXPECT_TRUE(ostrel_views_test::sameColor(thumbCentre(4), row.ledColor(), 3));     // playing
    EXPECT_TRUE(ostrel_views_test::sameColor(thumbCentre(5), row.ledOffColor(), 3));  // active
    EXPECT_TRUE(ostrel_views_test::sameColor(thumbCentre(6), row.ledGrayColor(), 3)); // skipped
    EXPECT_TRUE(ostrel_views_test::sameColor(thumbCentre(0), row.ledGrayColor(), 3)); // before the zone
    EXPECT_TRUE(ostrel_views_test::sameColor(thumbCentre(14), row.ledGrayColor(), 3));
    // Stripes of four columns: A (second background) from 0, B (background) from 128.
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, 3, 100), QColor(70, 70, 90), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, 131, 100), row.backgroundColor(), 3));
    // A value label is drawn under a step: pixels unlike the ground in its box.
    int inked = 0;
    // Columns 64 to 96 are the cell of step 2, which lies in the first stripe, so the ground to
    // compare with is the second background colour. The wide tolerance of 30 keeps slight shading
    // from counting as ink.
    for (int x = 64; x < 96; ++x)
        for (int y = 1; y < 12; ++y)
            if (!ostrel_views_test::sameColor(sliderRowPixel(shot, x, y), QColor(70, 70, 90), 30)) ++inked;
    EXPECT_GT(inked, 5);
}

// 64 steps in 1536 points make cells of 24. The sine keeps the values between 3.5 and 123.5 before
// rounding, inside the 0 to 127 of mode 10, and neighbouring steps differ enough to give sloping
// lines.
TEST(ZVSliderRow2, ScreenshotControlRowInterpolating)
{
    ZVSliderRow2 row(QRectF(0, 0, 1536, 120), nullptr);
    row.setNumColsNumRows(64, 1);
    row.setRangeMode(10);
    row.setDrawMode(2);
    row.setCurrStep(10);
    for (int32_t i = 0; i < 64; ++i) row.setStepValueAt(std::round(63.5f + 60.0f * std::sin(i * 0.2f)), i);
    const QImage shot = ostrel_views_test::saveShot(&row, "Steps/control-row-64-interpolating");
    EXPECT_EQ(ostrel_views_test::logicalSize(shot).width(), 1536);
    // The diamond of the playing step is in the main colour at its centre.
    const QRectF t = row.thumbRectForSlider(10);
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, t.center().x(), t.center().y()), row.ledColor(), 3));
    // White joining lines: some near-white pixels between two sliders.
    int white = 0;
    for (int x = 0; x < 1536; ++x)
        for (int y = 14; y < 110; ++y)
            if (sliderRowPixel(shot, x, y).lightness() > 235) ++white;
    EXPECT_GT(white, 500);
}

// The gate row's clicks map height to a value from 0 to 1: the top gives 1, the label area at y 2
// is held at 0, and y 65 gives 0.5 without rounding to a whole number. The button offsets start at
// 13 and rise by the button height of 17, so the last is 13 + 5 × 17 = 98.
TEST(ZVGateRow2, LayoutDragsAndLabels)
{
    RecordingDelegate delegate;
    ZVGateRow2 row(QRectF(0, 0, 512, 120), nullptr);
    row.setTag(4);
    row.setDelegate(&delegate);
    row.drawGateLabels(true);
    row.recalcViewScalars();
    EXPECT_FLOAT_EQ(row.sliderHeight(), 104);
    EXPECT_FLOAT_EQ(row.thumbMaxY(), 107);
    EXPECT_FLOAT_EQ(row.gateBtnHeight(), 17);
    EXPECT_EQ(row.gateBtnYOffsets(), (std::array<float, 6>{13, 30, 47, 64, 81, 98}));
    EXPECT_EQ(row.styleScope(), 11);
    ostrel_views_test::click(&row, upAt(&row, 16, 200 - 81)); // y = 119: the top
    ostrel_views_test::click(&row, upAt(&row, 48, 2));
    ostrel_views_test::click(&row, upAt(&row, 80, 65));
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewChangedIndexFloatValue 4 0 1 0",
                                                        "viewChangedIndexFloatValue 4 1 0 0",
                                                        "viewChangedIndexFloatValue 4 2 0.5 0"}));
    EXPECT_EQ(row.valueLabelText(0), QStringLiteral(" Tie"));
    EXPECT_EQ(row.valueLabelText(1), QStringLiteral("  --"));
    EXPECT_EQ(row.valueLabelText(2), QStringLiteral("0.50"));
}

// Being outside the zone outranks being the playing step: step 13 plays but lies past end step 11,
// so its thumb stays grey. Step 0 has gate 1, which puts its thumb at the top position of 107, and
// its label reads as a tie.
TEST(ZVGateRow2, ScreenshotGateRowWithSilentAndTiedSteps)
{
    ZVGateRow2 row(QRectF(0, 0, 512, 120), nullptr);
    row.drawGateLabels(true);
    row.setEndStep(11);
    row.setCurrStep(13); // playing outside the zone: still grey
    const float gates[16] = {1, 0, 0.5f, 0.25f, 1, 0.75f, 0, 0.5f, 1, 0.1f, 0.9f, 0, 0.5f, 0.5f, 1, 0};
    for (int32_t i = 0; i < 16; ++i) row.setStepValueAt(gates[i], i);
    const QImage shot = ostrel_views_test::saveShot(&row, "Steps/gate-row-tie-and-off");
    const QColor green = row.backgroundColor();
    // The ground is green where nothing else is drawn.
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, 2, 60), green, 3));
    const QRectF top = row.thumbRectForSlider(0);
    EXPECT_DOUBLE_EQ(top.y(), 107);
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, top.x() + 1, top.y() + 1), row.ledOffColor(), 3));
    const QRectF grey = row.thumbRectForSlider(13);
    EXPECT_TRUE(ostrel_views_test::sameColor(sliderRowPixel(shot, grey.x() + 1, grey.y() + 1), row.ledGrayColor(), 3));
    // " Tie" and "  --" are written: ink in the label boxes of steps 0 and 1.
    for (int32_t step : {0, 1}) {
        int inked = 0;
        for (int x = step * 32; x < step * 32 + 32; ++x)
            for (int y = 0; y < 12; ++y)
                if (!ostrel_views_test::sameColor(sliderRowPixel(shot, x, y), green, 40)) ++inked;
        EXPECT_GT(inked, 3) << step;
    }
}

} // namespace
} // namespace ostrel_views

namespace ostrel_views {
namespace {

TEST(ZVSliderRow2, StylesOfItsScopeSetTheMainColourAndItsLedFamily)
{
    auto table = std::make_shared<ZVStyleTable>();
    const QColor main = QColor::fromHsvF(0.3, 1.0, 0.8);
    table->setAttribute(ZVStyleValue(main), kZVStylePrimary, 12, 1);
    table->setAttribute(ZVStyleValue(QColor(10, 20, 30)), kZVStyleBackground1, 12, 1);
    // Another scope's colour does not reach the row.
    table->setAttribute(ZVStyleValue(QColor(Qt::red)), kZVStyleDetail2, 13, 1);
    ZVSliderRow2 row(QRectF(0, 0, 512, 120), nullptr);
    row.setStyleTable(table);
    row.setupStyles();
    EXPECT_EQ(row.mainColor(), main);
    EXPECT_EQ(row.ledColor(), main);
    EXPECT_NEAR(row.ledOffColor().valueF(), 0.4, 0.01);
    EXPECT_NEAR(row.ledOffColor().hsvSaturationF(), 0.75, 0.01);
    EXPECT_EQ(row.backgroundColor(), QColor(10, 20, 30));
    EXPECT_NE(row.detail2Color(), QColor(Qt::red));
}

} // namespace
} // namespace ostrel_views
