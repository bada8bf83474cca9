// The knob: its range and angle, the step-by-step drag (clamps lose the travel beyond the end,
// dragging back moves at once), the option-click reset, the decibel value mode, values pushed
// during a drag, a range without width, the redraw rule of pushed values (counted in paint
// events), and both looks in screenshots with pixel probes.

#include "views/controls/ZVKnob.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;

// A 30-point knob (no parent: Qt y of a point is 30 - y), tag 7, recording its reports.
struct KnobFixture {
    ZVKnob knob{QRectF(0, 0, 30, 30), nullptr};
    RecordingDelegate delegate;
    KnobFixture()
    {
        knob.setTag(7);
        knob.setDelegate(&delegate);
    }
    std::vector<std::string> reports() const { return delegate.named("viewChangedFloatValue"); }
};

std::vector<std::string> knobReports(std::initializer_list<const char*> values)
{
    std::vector<std::string> out;
    for (const char* v : values) out.push_back(std::string("viewChangedFloatValue 7 ") + v);
    return out;
}

// Qt points of a vertical drag from the middle: each entry is the travel upward so far.
std::vector<QPoint> knobDragPath(std::initializer_list<int> travel)
{
    std::vector<QPoint> points{{15, 15}};
    for (int t : travel) points.emplace_back(15, 15 - t);
    return points;
}

TEST(ZVKnob, ANewKnobSitsAtTheTopOfItsDial)
{
    ZVKnob knob;
    EXPECT_FLOAT_EQ(knob.floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(knob.minValue(), 0.0f);
    EXPECT_FLOAT_EQ(knob.maxValue(), 1.0f);
    EXPECT_FLOAT_EQ(knob.currKnobAngle(), 90.0f);
    EXPECT_FLOAT_EQ(knob.valueIncrement(), 0.01f);
    EXPECT_FLOAT_EQ(knob.fineValueIncrement(), 0.001f);
    EXPECT_FLOAT_EQ(knob.ultraFineValueIncrement(), 0.0001f);
    EXPECT_EQ(knob.undoFlags(), 17);
    EXPECT_FALSE(knob.isOpaque());  // the corners show what lies below the dial
    EXPECT_FALSE(knob.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(knob.styleScope(), 6);
    EXPECT_EQ(knob.mode(), 2);
    EXPECT_EQ(knob.backgroundColor(), ZVViewManager::instance().getColor("z3ModStdBg"));
    EXPECT_EQ(knob.borderColor(), ZVViewManager::instance().getColor("z3ModStdBg"));
    EXPECT_EQ(ZVKnob::colorStyleKeys(), (std::vector<int32_t>{1, 2, 3, 5, 8}));

    knob.setMinValue(-90);
    knob.setMaxValue(90);
    EXPECT_NEAR(knob.valueIncrement(), 1.8f, 1e-5);
    EXPECT_NEAR(knob.fineValueIncrement(), 0.18f, 1e-6);
    EXPECT_NEAR(knob.ultraFineValueIncrement(), 0.018f, 1e-6);
    EXPECT_FLOAT_EQ(knob.floatValue(), 0.5f);
    EXPECT_NEAR(knob.currKnobAngle(), 90.0 - 0.5 * 290.0 / 180.0, 1e-4);
}

TEST(ZVKnob, StylesComeFromTheKnobScopeOfTheChain)
{
    KnobFixture f;
    auto table = std::make_shared<ZVStyleTable>();
    const QColor main(1, 2, 3), alt(4, 5, 6), bg(7, 8, 9), border(10, 11, 12), detail(13, 14, 15);
    table->setAttribute(main, kZVStylePrimary, 6, 1);
    table->setAttribute(alt, kZVStyleAlternate, 6, 1);
    table->setAttribute(bg, kZVStyleBackground1, 0, 1);  // scope 0 of the same table answers too
    table->setAttribute(border, kZVStyleBorder, 6, 1);
    table->setAttribute(detail, kZVStyleDetail1, 6, 1);  // not a key of the knob
    f.knob.setStyleTable(table);
    f.knob.setupStyles();
    EXPECT_EQ(f.knob.mainColor(), main);
    EXPECT_EQ(f.knob.altColor(), alt);
    EXPECT_EQ(f.knob.backgroundColor(), bg);
    EXPECT_EQ(f.knob.borderColor(), border);
    EXPECT_NE(f.knob.detail1Color(), detail);
    // A key missing from the whole chain leaves that colour role empty.
    table->clearAttribute(kZVStyleAlternate, 6, 1);
    f.knob.setupStyles();
    EXPECT_FALSE(f.knob.altColor().isValid());
}

TEST(ZVKnob, PushedValuesOutsideTheRangeOrNaNAreIgnored)
{
    KnobFixture f;
    f.knob.setFloatValue(2.0f);
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);
    f.knob.setFloatValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);
    f.knob.rawSetFloatValue(-0.1f);
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);
    f.knob.setFloatValue(0.25f);
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.25f);
    EXPECT_FLOAT_EQ(f.knob.prevFloatValue(), 0.5f);
    f.knob.setIntValue(1);
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 1.0f);
    EXPECT_TRUE(f.delegate.empty());  // pushed values never report
}

TEST(ZVKnob, DragsReportEveryStepAndOnceMoreAtMouseUp)
{
    struct Case {
        const char* name;
        float min, max;
        std::initializer_list<int> travel;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"three steps up", 0, 1, {10, 20, 30}, Qt::NoModifier, knobReports({"0.6", "0.7", "0.8", "0.8"})},
        {"fine with Shift", 0, 1, {30}, Qt::ShiftModifier, knobReports({"0.53", "0.53"})},
        {"clamped at the top, back at once", 0, 1, {80, 70}, Qt::NoModifier, knobReports({"1", "0.9", "0.9"})},
        {"clamped at the bottom, back at once", 0, 1, {-60, -55}, Qt::NoModifier, knobReports({"0", "0.05", "0.05"})},
        {"Ctrl is no modifier of a drag", 0, 1, {10}, Qt::ControlModifier, knobReports({"0.6", "0.6"})},
        {"a wider range", -90, 90, {10}, Qt::NoModifier, knobReports({"18.5", "18.5"})},
        {"a click without movement", 0, 1, {}, Qt::NoModifier, knobReports({"0.5"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnobFixture f;
        f.knob.setMinValue(c.min);
        f.knob.setMaxValue(c.max);
        ostrel_views_test::drag(&f.knob, knobDragPath(c.travel), Qt::LeftButton, c.modifiers);
        EXPECT_EQ(f.reports(), c.expected);
        EXPECT_EQ(f.delegate.lines.size(), c.expected.size());
    }
}

TEST(ZVKnob, TheUndoValueIsTheOneBeforeTheLastStep)
{
    KnobFixture f;
    ostrel_views_test::press(&f.knob, QPoint(15, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 5), QPointF(15, 5), QPointF(15, 5), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&f.knob, &move);
    EXPECT_NEAR(f.knob.prevFloatValue(), 0.5f, 1e-6);
    EXPECT_NEAR(f.knob.floatValue(), 0.6f, 1e-6);
}

TEST(ZVKnob, AltClickAsksForTheDefaultAndNothingElse)
{
    KnobFixture f;
    ostrel_views_test::drag(&f.knob, knobDragPath({10, 20}), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, std::vector<std::string>{"setDefaultValueForView 7"});
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);

    // Alt let go on the way: the gesture still changes nothing (it has no start to count from).
    f.delegate.clear();
    ostrel_views_test::press(&f.knob, QPoint(15, 15), Qt::LeftButton, Qt::AltModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 0), QPointF(15, 0), QPointF(15, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&f.knob, &move);
    ostrel_views_test::release(&f.knob, QPoint(15, 0));
    EXPECT_EQ(f.delegate.lines, std::vector<std::string>{"setDefaultValueForView 7"});
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);
}

TEST(ZVKnob, ContextualClicksChangeNothing)
{
    KnobFixture f;
    ostrel_views_test::drag(&f.knob, knobDragPath({10, 20}), Qt::RightButton);
    ostrel_views_test::drag(&f.knob, knobDragPath({10, 20}), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_TRUE(f.delegate.empty());
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.5f);
}

TEST(ZVKnob, DecibelValueModeConvertsPushesAndReports)
{
    KnobFixture f;
    f.knob.setValueMode(1);
    f.knob.setFloatValue(1.0f);  // internal 40: outside the default range, ignored
    EXPECT_FLOAT_EQ(f.knob.currValue(), 0.5f);
    f.knob.setMaxValue(52);
    f.knob.setFloatValue(1.0f);
    EXPECT_FLOAT_EQ(f.knob.currValue(), 40.0f);
    ostrel_views_test::click(&f.knob, QPoint(15, 15));
    ASSERT_EQ(f.reports().size(), 1u);
    EXPECT_NEAR(std::stof(f.reports()[0].substr(std::string("viewChangedFloatValue 7 ").size())), 1.0f, 1e-4);
    EXPECT_EQ(f.knob.intValue(), 40);
}

TEST(ZVKnob, ValuesPushedDuringADragDoNotMoveItsStart)
{
    KnobFixture f;
    ostrel_views_test::press(&f.knob, QPoint(15, 15));
    auto moveTo = [&](int qtY) {
        QMouseEvent move(QEvent::MouseMove, QPointF(15, qtY), QPointF(15, qtY), QPointF(15, qtY), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f.knob, &move);
    };
    moveTo(5);
    f.knob.setFloatValue(0.2f);  // the model's echo of another value
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.2f);
    moveTo(-5);
    ostrel_views_test::release(&f.knob, QPoint(15, -5));
    EXPECT_EQ(f.reports(), knobReports({"0.6", "0.7", "0.7"}));
}

TEST(ZVKnob, ARangeWithoutWidthRestsAtTheStartAndDragsChangeNothing)
{
    KnobFixture f;
    f.knob.setMinValue(0.3f);
    f.knob.setMaxValue(0.3f);
    EXPECT_FLOAT_EQ(f.knob.currKnobAngle(), 235.0f);
    ostrel_views_test::drag(&f.knob, knobDragPath({10, 40}));
    EXPECT_EQ(f.reports(), knobReports({"0.5", "0.5", "0.5"}));
    for (const std::string& line : f.delegate.lines) EXPECT_EQ(line.find("nan"), std::string::npos);
    f.knob.setFloatValue(0.3f);
    EXPECT_FLOAT_EQ(f.knob.floatValue(), 0.3f);
    EXPECT_FLOAT_EQ(f.knob.currKnobAngle(), 235.0f);
    const QImage shot = ostrel_views_test::grabImage(&f.knob);  // draws without NaN geometry
    EXPECT_EQ(ostrel_views_test::logicalSize(shot), QSize(30, 30));
}

// A NaN or infinite bound is refused (the range keeps its bounds, one warning for the knob);
// a range wider than a float holds turns and drags to finite values.
TEST(ZVKnob, BoundsThatWouldMakeDragsNaNAreRefusedAndWideRangesStayFinite)
{
    KnobFixture f;
    f.knob.setMinValue(-2);
    f.knob.setMaxValue(2);
    testing::internal::CaptureStdout();
    f.knob.setMinValue(std::numeric_limits<float>::quiet_NaN());
    f.knob.setMaxValue(std::numeric_limits<float>::infinity());
    f.knob.setMinValue(-std::numeric_limits<float>::infinity());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(f.knob.minValue(), -2);
    EXPECT_FLOAT_EQ(f.knob.maxValue(), 2);
    size_t warnings = 0;
    for (size_t at = out.find("refused"); at != std::string::npos; at = out.find("refused", at + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u) << out;

    for (float end : {1e38f, 3e38f}) {
        SCOPED_TRACE(end);
        KnobFixture wide;
        wide.knob.setMinValue(-end);
        wide.knob.setMaxValue(end);
        wide.knob.setFloatValue(0);
        EXPECT_TRUE(std::isfinite(wide.knob.currKnobAngle()));
        ostrel_views_test::drag(&wide.knob, knobDragPath({10, 20, 300}));
        ASSERT_FALSE(wide.reports().empty());
        for (const std::string& line : wide.reports()) {
            const float value = std::stof(line.substr(line.rfind(' ') + 1));
            EXPECT_TRUE(std::isfinite(value)) << line;
        }
        EXPECT_FLOAT_EQ(wide.knob.floatValue(), end);  // 300 points up reach the top
    }
}

TEST(ZVKnob, EditModeMovesTheKnobInsteadOfTurningIt)
{
    QWidget host;
    host.resize(200, 200);
    RecordingDelegate delegate;
    auto* knob = new ZVKnob(QRectF(50, 50, 30, 30), &host);
    knob->setTag(3);
    knob->setDelegate(&delegate);
    knob->setBehaviorFlag(kZVEditMode);
    ostrel_views_test::drag(knob, {{15, 15}, {25, 5}});
    EXPECT_EQ(delegate.lines, (std::vector<std::string>{"viewTouchedInEditMode 3", "viewMoved 3"}));
    EXPECT_EQ(knob->frame().topLeft(), QPointF(60, 60));
    EXPECT_FLOAT_EQ(knob->floatValue(), 0.5f);
}

TEST(ZVKnob, TheBipolarIndicatorGrowsFromTheTop)
{
    // Range 0 to 290: the angle is 235 minus the value.
    struct Case {
        float value;
        bool drawn;
        float start, sweep;
    };
    const Case cases[] = {{145, true, 95, -10}, {135, true, 100, -15}, {155, true, 95, -15},
                          {140, false, 0, 0},   {0, true, 235, -150},  {290, true, 95, -150}};
    ZVKnob knob;
    knob.setMaxValue(290);
    knob.setIndicatorMode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        knob.setFloatValue(c.value);
        float start = 0, sweep = 0;
        EXPECT_EQ(knob.valueArc(&start, &sweep), c.drawn);
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(start, c.start);
        EXPECT_FLOAT_EQ(sweep, c.sweep);
    }
    knob.setIndicatorMode(0);
    knob.setFloatValue(145);
    float start = 0, sweep = 0;
    ASSERT_TRUE(knob.valueArc(&start, &sweep));
    EXPECT_FLOAT_EQ(start, 235);
    EXPECT_FLOAT_EQ(sweep, -145);
}

TEST(ZVKnob, TheBitmapLookChoosesItsPictureAndArcByWidth)
{
    EXPECT_EQ(ZVKnob::embossImageNameForWidth(22), "EmbossKnob22");
    EXPECT_EQ(ZVKnob::embossImageNameForWidth(35), "EmbossKnob35");
    EXPECT_EQ(ZVKnob::embossImageNameForWidth(46), "EmbossKnob46");
    EXPECT_EQ(ZVKnob::embossImageNameForWidth(33), "EmbossKnob25");
    EXPECT_EQ(ZVKnob::embossImageNameForWidth(50), "EmbossKnob25");
    EXPECT_FLOAT_EQ(ZVKnob::bitmapArcRadius(25), 8.125f);
    EXPECT_FLOAT_EQ(ZVKnob::bitmapArcRadius(30), 9.0f);
    EXPECT_FLOAT_EQ(ZVKnob::bitmapArcWidth(33), 3.0f);
    EXPECT_FLOAT_EQ(ZVKnob::bitmapArcWidth(35), 4.0f);
}

// Counts the paint events a widget receives.
class KnobPaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void knobSettle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(ZVKnob, PushedValuesRedrawOnlyPastTenDegrees)
{
    QWidget host;
    host.resize(60, 60);
    auto* knob = new ZVKnob(QRectF(10, 10, 30, 30), &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    knob->rawSetFloatValue(0.5f);  // the dial's first redraw this way: its angle is remembered
    knobSettle();
    KnobPaintCounter counter;
    knob->installEventFilter(&counter);

    // 100 values within 9 degrees of the top.
    const float nineDegrees = 9.0f / 290.0f;
    for (int i = 1; i <= 100; ++i) knob->rawSetFloatValue(0.5f + nineDegrees * float(i) / 100.0f);
    knobSettle();
    EXPECT_EQ(counter.paints, 0);

    knob->rawSetFloatValue(0.5f + 10.5f / 290.0f);
    knobSettle();
    EXPECT_EQ(counter.paints, 1);

    // setFloatValue always redraws a changed value.
    knob->setFloatValue(0.55f);
    knobSettle();
    EXPECT_EQ(counter.paints, 2);
    knob->removeEventFilter(&counter);
}

// The knob's picture over a white ground, at a value.
QImage knobPictureAt(ZVKnob& knob, float value)
{
    knob.setFloatValue(value);
    QImage picture(knob.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    knob.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}

// The value reads at a glance in both looks and at every picture size, with the knob's own
// colours: between the ends of the range some pixel changes plainly, not just by a tint.
TEST(ZVKnob, TheValueReadsAtAGlanceInBothLooks)
{
    struct Case {
        uint32_t viewStyle;
        int width;
    };
    const Case cases[] = {{1, 22}, {1, 25}, {1, 30}, {1, 35}, {1, 40}, {1, 46}, {1, 33}, {2, 30}, {2, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.viewStyle << ", " << c.width << " wide");
        ZVKnob knob(QRectF(0, 0, c.width, c.width), nullptr);
        knob.setViewStyle(c.viewStyle);
        const QImage low = knobPictureAt(knob, 0), high = knobPictureAt(knob, 1);
        int largest = 0;
        for (int y = 0; y < low.height(); ++y)
            for (int x = 0; x < low.width(); ++x) {
                const QColor a = low.pixelColor(x, y), b = high.pixelColor(x, y);
                largest = std::max(largest, std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                                std::abs(a.blue() - b.blue()));
            }
        EXPECT_GT(largest, 200);
    }
}

// ---- screenshots ----

const QColor kKnobArc(0, 200, 0);
const QColor kKnobGutter(0, 0, 200);
const QColor kKnobDisc(110, 110, 110);
const QColor kKnobDisabled(200, 0, 0);

struct KnobSheetEntry {
    const char* name;
    uint32_t style;
    uint32_t indicator;
    float value;
    bool enabled;
};

// The Qt pixel of a point on a knob's dial: angle in degrees (y-up), radius from the centre.
QPoint knobDialPixel(const ZVKnob& knob, float angle, float radius)
{
    const double a = angle * 3.14159265358979 / 180.0;
    const QPointF upPoint(knob.bounds().center().x() + radius * std::cos(a),
                          knob.bounds().center().y() + radius * std::sin(a));
    return knob.geometry().topLeft() + knob.pointToQt(upPoint).toPoint();
}

TEST(ZVKnobShots, BothLooksAtTheirValues)
{
    const KnobSheetEntry entries[] = {
        {"vector-min", 2, 0, 0.0f, true},    {"vector-mid", 2, 0, 0.5f, true},  {"vector-max", 2, 0, 1.0f, true},
        {"bipolar-left", 2, 1, 0.3f, true},  {"bipolar-right", 2, 1, 0.7f, true},
        {"disabled", 2, 0, 0.5f, false},     {"bitmap-min", 1, 0, 0.0f, true}, {"bitmap-mid", 1, 0, 0.5f, true},
        {"bitmap-max", 1, 0, 1.0f, true},    {"bitmap-bipolar", 1, 1, 0.3f, true},
    };
    const int n = int(std::size(entries));
    QWidget sheet;
    sheet.resize(50 * n, 50);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(palette);
    std::vector<ZVKnob*> knobs;
    for (int i = 0; i < n; ++i) {
        const KnobSheetEntry& e = entries[i];
        // Vector knobs 40 wide; bitmap knobs 30 wide (their picture's own size).
        const float w = e.style == 1 ? 30 : 40;
        auto* knob = new ZVKnob(QRectF(50 * i + 5, 5, w, w), &sheet);
        knob->setViewStyle(e.style);
        knob->setIndicatorMode(int32_t(e.indicator));
        knob->setMainColor(kKnobArc);
        knob->setBackgroundColor(kKnobGutter);
        knob->setBorderColor(kKnobDisc);
        knob->setAltColor(kKnobDisabled);
        knob->setFloatValue(e.value);
        knob->setViewEnabled(e.enabled);
        knobs.push_back(knob);
    }
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Knob/looks"));
    auto at = [&](int i, float angle, float radius) { return probe(shot, knobDialPixel(*knobs[i], angle, radius)); };
    using ostrel_views_test::sameColor;
    // Vector look: gutter and arc at radius 16; the disc inside.
    EXPECT_TRUE(sameColor(at(0, 150, 16), kKnobGutter, 8));
    EXPECT_TRUE(sameColor(at(0, 0, 5), kKnobDisc, 8));
    EXPECT_TRUE(sameColor(at(1, 150, 16), kKnobArc, 8));
    EXPECT_TRUE(sameColor(at(1, 30, 16), kKnobGutter, 8));
    EXPECT_TRUE(sameColor(at(2, 30, 16), kKnobArc, 8));
    EXPECT_TRUE(sameColor(at(2, -50, 16), kKnobArc, 8));
    // Bipolar: 0.3 is at 148 degrees (arc from there to 85), 0.7 at 32 degrees (arc from 95 down).
    EXPECT_TRUE(sameColor(at(3, 120, 16), kKnobArc, 8));
    EXPECT_TRUE(sameColor(at(3, 200, 16), kKnobGutter, 8));
    EXPECT_TRUE(sameColor(at(3, 40, 16), kKnobGutter, 8));
    EXPECT_TRUE(sameColor(at(4, 60, 16), kKnobArc, 8));
    EXPECT_TRUE(sameColor(at(4, 120, 16), kKnobGutter, 8));
    EXPECT_TRUE(sameColor(at(4, 10, 16), kKnobGutter, 8));
    // Disabled: the value in the alternate colour.
    EXPECT_TRUE(sameColor(at(5, 150, 16), kKnobDisabled, 8));
    // Bitmap look: the thin arc lies on the picture, in the main colour where the value reaches
    // and only there.
    const QColor minLeft = at(6, 150, 9), maxLeft = at(8, 150, 9), midRight = at(7, 30, 9), maxRight = at(8, 30, 9);
    EXPECT_TRUE(sameColor(maxLeft, kKnobArc, 8));
    EXPECT_TRUE(sameColor(maxRight, kKnobArc, 8));
    EXPECT_GT(maxLeft.green() - maxLeft.red(), minLeft.green() - minLeft.red() + 100);
    EXPECT_GT(maxRight.green() - maxRight.red(), midRight.green() - midRight.red() + 100);
}

TEST(ZVKnobShots, LabelAndEditModeOverlay)
{
    ZVKnob knob(QRectF(0, 0, 46, 46), nullptr);
    knob.setViewStyle(2);
    const QImage bare = ostrel_views_test::grabImage(&knob);
    knob.setLabel(QStringLiteral("Q"));
    const QImage plain = ostrel_views_test::saveShot(&knob, QStringLiteral("Knob/label"));
    knob.setBehaviorFlag(kZVEditMode);
    const QImage edit = ostrel_views_test::saveShot(&knob, QStringLiteral("Knob/edit-mode"));
    // The overlay tints the whole knob blue, the corners included.
    const QColor corner = probe(edit, 1, 1);
    EXPECT_GT(corner.blue(), corner.red());
    EXPECT_NE(probe(plain, 1, 1), corner);
    // The label's glyph is drawn around the centre and nowhere else.
    int centre = 0, outside = 0;
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 46; ++x) {
            const bool differs = probe(plain, x, y) != probe(bare, x, y);
            const bool inCentre = x >= 13 && x < 33 && y >= 13 && y < 33;
            (inCentre ? centre : outside) += differs ? 1 : 0;
        }
    EXPECT_GT(centre, 10);
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace ostrel_views
