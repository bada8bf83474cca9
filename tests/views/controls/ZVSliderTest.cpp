/*
 * Drives a slider and a scroller with synthetic mouse and wheel events and with plain setters,
 * then reads back value, thumb position, delegate reports and pixels. The slider tests rest on one
 * mapping: the thumb travels over the track length minus its own length, and that travel spans the
 * range from minimum to maximum. The scroller tests add a scrolled view, whose hidden bar moves
 * the thumb and is moved by it. A scroller has to be set up for its view before it is updated from
 * it. Slider coordinates are y-up while mouse points and grabbed pixels are y-down, so vertical
 * positions are mirrored.
 */
#include "views/controls/ZVScroller.h"
#include "views/controls/ZVSlider.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;
using ostrel_views_test::RecordingDelegate;

TEST(ZVSlider, LayoutFollowsTheShape)
{
    // Wider than tall gives orientation 1. The default thumb is a square of the short side, 16,
    // which leaves 100 - 16 = 84 pixels of travel, so 0.5 lands on pixel 42.
    ZVSlider h(QRectF(0, 0, 100, 16), nullptr);
    EXPECT_EQ(h.orientation(), 1);
    EXPECT_FLOAT_EQ(h.thumbLength(), 16);
    EXPECT_FLOAT_EQ(h.thumbWidth(), 16);
    EXPECT_FLOAT_EQ(h.sliderMinPixel(), 0);
    EXPECT_FLOAT_EQ(h.sliderMaxPixel(), 84);
    h.setFloatValue(0.5f);
    EXPECT_FLOAT_EQ(h.pixelValue(), 42);
    EXPECT_EQ(h.getCurrThumbRect(), QRectF(42, 0, 16, 16));
    ZVSlider v(QRectF(0, 0, 16, 100), nullptr);
    EXPECT_EQ(v.orientation(), 2);
    // The y-up frame puts the maximum at the top: the thumb's lower edge is at y 84 and its upper
    // edge at 100.
    v.setFloatValue(1);
    EXPECT_EQ(v.getCurrThumbRect(), QRectF(0, 84, 16, 16));
    // A resize keeps the value and moves the thumb (a hidden view gets its resize when shown).
    h.show();
    // Travel becomes 216 - 16 = 200, so the kept value 0.5 moves from pixel 42 to 100. A ratio
    // then replaces the square thumb: 0.5 of 216 is 108.
    h.setFrame(QRectF(0, 0, 216, 16));
    EXPECT_FLOAT_EQ(h.pixelValue(), 100);
    h.setThumbRatio(0.5f);
    EXPECT_FLOAT_EQ(h.thumbLength(), 108);
    EXPECT_EQ(h.undoFlags(), 17);
    EXPECT_EQ(h.styleScope(), 4);
}

TEST(ZVSlider, ClickBesideTheThumbCentresItAndReports)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    RecordingDelegate d;
    s.setDelegate(&d);
    s.setTag(3);
    // The thumb covers 0..16, so x 60 is beside it. Centring takes off half a thumb, 60 - 8 = 52,
    // and the value is 52 / 84 = 0.619048.
    ostrel_views_test::click(&s, QPoint(60, 8));
    EXPECT_FLOAT_EQ(s.pixelValue(), 52);
    EXPECT_NEAR(s.floatValue(), 52.0 / 84.0, 1e-6);
    EXPECT_EQ(d.lines, std::vector<std::string>{"viewChangedFloatValue 3 0.619048"});
    // The previous value is still the one from before the click, not the one just reported.
    EXPECT_FLOAT_EQ(s.prevFloatValue(), 0);
    // Inside the thumb (now 52..68) a click only starts a drag.
    d.clear();
    // The press moves nothing, so nothing is reported, and the release ends the drag that the
    // press began.
    ostrel_views_test::click(&s, QPoint(60, 8));
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(s.dragging());
}

TEST(ZVSlider, ShiftDragMovesATenth)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    RecordingDelegate d;
    s.setDelegate(&d);
    // The press at 5 lies inside the thumb, so there is no jump. Ten pixels of mouse travel count
    // as one, and 1 / 84 is 0.0119048.
    ostrel_views_test::drag(&s, {QPoint(5, 8), QPoint(15, 8)}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(s.pixelValue(), 1);
    EXPECT_EQ(d.lines, std::vector<std::string>{"viewChangedFloatValue 0 0.0119048"});
    d.clear();
    // Without Shift the travel counts in full from the pixel reached before: 1 + 20 + 10 = 31.
    // Each of the two moves sends its own report.
    ostrel_views_test::drag(&s, {QPoint(5, 8), QPoint(25, 8), QPoint(35, 8)});
    EXPECT_FLOAT_EQ(s.pixelValue(), 31);
    EXPECT_EQ(d.lines.size(), 2u);
}

TEST(ZVSlider, ValuesAreClampedAndQuantized)
{
    struct Case {
        float min, max;
        bool quantize;
        float pushed, shown;
    };
    // Halves round away from zero (2.5 to 3, -2.5 to -3), and the result stays within the bounds,
    // so -2.5 in 0..10 gives 0. NaN falls to 0 in the range 0..1, and equal bounds leave one
    // possible value.
    const Case cases[] = {
        {0, 10, true, 2.5f, 3},     {0, 10, true, -2.5f, 0},     {-10, 10, true, -2.5f, -3},
        {-10, 10, true, 2.49f, 2},  {0, 1, false, 1.5f, 1},      {0, 1, false, -0.5f, 0},
        {0, 1, false, NAN, 0},      {5, 5, false, 7, 5},         {5, 5, false, 3, 5},
    };
    for (const Case& c : cases) {
        ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
        // For 5..5 the new minimum passes the initial maximum of 1 until the next line raises it,
        // so the setters have to cope with a range that is briefly upside down.
        s.setMinValue(c.min);
        s.setMaxValue(c.max);
        s.setQuantize(c.quantize ? 1.0f : 0.0f);
        s.setFloatValue(c.pushed);
        EXPECT_FLOAT_EQ(s.floatValue(), c.shown) << c.pushed << " in " << c.min << ".." << c.max;
        // Equal bounds make the span zero; dividing by it unguarded would give a NaN or infinite
        // position.
        EXPECT_TRUE(std::isfinite(s.pixelValue()));
    }
}

TEST(ZVSlider, MomentaryIntegerSliderReturnsToZero)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    RecordingDelegate d;
    s.setDelegate(&d);
    s.setTag(4);
    // Mode 0 reports integers. The click lands at 52 / 84 of 10, about 6.19, which is sent as 6;
    // being momentary, the slider then falls back and reports 0.
    s.setMode(0);
    s.setMaxValue(10);
    s.setMomentary(true);
    ostrel_views_test::click(&s, QPoint(60, 8));
    EXPECT_EQ(d.lines, (std::vector<std::string>{"viewChangedIntValue 4 6", "viewChangedIntValue 4 0"}));
    EXPECT_FLOAT_EQ(s.floatValue(), 0);
}

TEST(ZVSlider, OptionClickAsksForTheDefaultEvenWhenDisabled)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    RecordingDelegate d;
    s.setDelegate(&d);
    s.setTag(2);
    s.setViewEnabled(false);
    // Three clicks, one report: a disabled slider ignores the plain and the Meta click but still
    // asks its delegate for the default. It doesn't apply a default itself, so the value stays 0.
    ostrel_views_test::click(&s, QPoint(60, 8), Qt::LeftButton, Qt::AltModifier);
    ostrel_views_test::click(&s, QPoint(60, 8));
    ostrel_views_test::click(&s, QPoint(60, 8), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(d.lines, std::vector<std::string>{"setDefaultValueForView 2"});
    EXPECT_FLOAT_EQ(s.floatValue(), 0);
}

TEST(ZVSlider, SameValuePaintsNothingAndANewMaximumPullsTheValueDown)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    s.setFloatValue(0.8f);
    // The recorder is attached after the first assignment, so what it counts comes from the
    // repeated value and the new maximum.
    PaintRecorder paints(&s);
    s.setFloatValue(0.8f);
    EXPECT_EQ(paints.count(), 0);
    // 0.8 no longer fits and is cut to 0.5, which is now the end of the range, hence pixel 84. The
    // paint count is a lower bound, since the number of repaints isn't part of the rule.
    s.setMaxValue(0.5f);
    EXPECT_FLOAT_EQ(s.floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(s.pixelValue(), 84);
    EXPECT_GE(paints.count(), 1);
}

TEST(ZVSlider, NoRangeOrNoTrackKeepsTheThumbAtTheStartAndReportsFiniteValues)
{
    RecordingDelegate d;
    // Equal bounds.
    ZVSlider equal(QRectF(0, 0, 100, 16), nullptr);
    equal.setDelegate(&d);
    equal.setMinValue(3);
    equal.setMaxValue(3);
    EXPECT_FLOAT_EQ(equal.pixelValue(), 0);
    // The press at 60 is beside the thumb and would centre it on an ordinary slider; here there is
    // no span to turn the movement into a value.
    ostrel_views_test::drag(&equal, {QPoint(60, 8), QPoint(90, 8)});
    // A track no longer than its thumb: a square slider.
    ZVSlider square(QRectF(0, 0, 16, 16), nullptr);
    square.setDelegate(&d);
    // 0.7 is a valid value in 0..1, but 16 - 16 leaves no travel, so the thumb stays at 0 and a
    // drag can report nothing but the minimum.
    square.setFloatValue(0.7f);
    EXPECT_FLOAT_EQ(square.pixelValue(), 0);
    ostrel_views_test::drag(&square, {QPoint(8, 8), QPoint(8, 2)});
    // Guards the loop below, which would pass without checking anything if neither drag had
    // reported.
    ASSERT_FALSE(d.lines.empty());
    for (const std::string& line : d.lines) {
        // The value is the last field of a recorded line, so it is parsed from behind the final
        // space. 3 comes from the equal bounds, 0 from the square slider.
        const float value = std::stof(line.substr(line.rfind(' ') + 1));
        EXPECT_TRUE(std::isfinite(value)) << line;
        EXPECT_TRUE(value == 3 || value == 0) << line;
    }
    // Both still draw.
    ostrel_views_test::grabImage(&equal);
    ostrel_views_test::grabImage(&square);
}

// A NaN or infinite bound is refused and the slider keeps its range; a range wider than a
// float holds places the thumb and reports drags as finite values.
TEST(ZVSlider, BoundsThatWouldMakeDragsNaNAreRefusedAndWideRangesStayFinite)
{
    ZVSlider s(QRectF(0, 0, 100, 16), nullptr);
    s.setMinValue(-1);
    s.setMaxValue(1);
    // The warning goes to standard output, so capturing starts just before the two refused calls
    // and ends before the checks.
    testing::internal::CaptureStdout();
    s.setMaxValue(std::numeric_limits<float>::quiet_NaN());
    s.setMinValue(-std::numeric_limits<float>::infinity());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(s.minValue(), -1);
    EXPECT_FLOAT_EQ(s.maxValue(), 1);
    EXPECT_NE(out.find("refused"), std::string::npos);
    // First and last match coincide only when the word occurs once, although two bounds were
    // refused. The check above is needed too, because with no match both searches return npos and
    // would be equal.
    EXPECT_EQ(out.find("refused"), out.rfind("refused")) << "warned once";

    // The span 2e38 still fits a float, whose largest value is about 3.4e38; 6e38 does not and
    // would become infinite if computed as one.
    for (float end : {1e38f, 3e38f}) {
        SCOPED_TRACE(end);
        RecordingDelegate d;
        ZVSlider wide(QRectF(0, 0, 100, 16), nullptr);
        wide.setDelegate(&d);
        wide.setMinValue(-end);
        wide.setMaxValue(end);
        wide.setFloatValue(0);
        EXPECT_NEAR(wide.pixelValue(), 42, 1);  // the middle of the track
        // The press at 50 is inside the thumb at about 42..58. The last point asks for 42 + 49 =
        // 91, beyond the end at 84, so the clamped end is covered as well.
        ostrel_views_test::drag(&wide, {QPoint(50, 8), QPoint(70, 8), QPoint(99, 8)});
        ASSERT_FALSE(d.lines.empty());
        for (const std::string& line : d.lines) {
            const float value = std::stof(line.substr(line.rfind(' ') + 1));
            EXPECT_TRUE(std::isfinite(value)) << line;
        }
    }
}

TEST(ZVSlider, PicturesAtThreeValuesInBothOrientations)
{
    QWidget sheet;
    sheet.resize(200, 130);
    sheet.setAutoFillBackground(true);
    // Declared after the sheet, so the sliders are destroyed first and detach from it; in the
    // other order the parent would delete them and the pointers would delete them again.
    std::vector<std::unique_ptr<ZVSlider>> sliders;
    const float values[] = {0, 0.5f, 1};
    for (int i = 0; i < 3; ++i) {
        // Horizontal and vertical sliders alternate in the vector, so index 2 is the horizontal
        // one at 0.5 and the last is the vertical one at 1.
        sliders.push_back(std::make_unique<ZVSlider>(QRectF(5, 100 - i * 25, 100, 16), &sheet));
        sliders.back()->setFloatValue(values[i]);
        sliders.push_back(std::make_unique<ZVSlider>(QRectF(120 + i * 25, 5, 16, 100), &sheet));
        sliders.back()->setFloatValue(values[i]);
    }
    sliders.back()->setViewStyle(0);
    sliders.back()->setRoundedThumb(true);
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Slider/three-values-both-orientations"));
    // The horizontal thumb at 0.5 (x 47..63, y-up 75..91) carries the main colour; beside it the gutter.
    const QColor main = sliders[2]->mainColor();
    auto mainish = [&](QPoint at) {
        const QColor c = probe(shot, at);
        // The hue tolerance allows for shading on the thumb; the saturation floor keeps out greys,
        // whose hue carries no meaning.
        return std::abs(c.hsvHue() - main.hsvHue()) < 15 && c.hsvSaturationF() > 0.3;
    };
    EXPECT_TRUE(mainish(QPoint(5 + 50, 130 - 83)));
    EXPECT_FALSE(mainish(QPoint(5 + 20, 130 - 83)));
    // The flat vertical one at 1 has its round thumb at the top (Qt rows 25..41), nothing below.
    EXPECT_TRUE(mainish(QPoint(170 + 8, 130 - 105 + 8)));
    EXPECT_FALSE(mainish(QPoint(170 + 8, 130 - 10)));
}

TEST(ZVSlider, AnOpaqueSliderPaintsEveryPixel)
{
    struct Case {
        const char* name;
        QRectF frame;
        uint32_t viewStyle;
        bool enabled;
        bool border;
        float thumbRatio;
        bool rounded;
    };
    const Case cases[] = {
        {"embossed horizontal", QRectF(0, 0, 100, 16), 1, true, true, 0, false},
        {"embossed vertical", QRectF(0, 0, 16, 100), 1, true, true, 0, false},
        {"embossed, a long thumb", QRectF(0, 0, 16, 100), 1, true, false, 0.4f, false},
        {"embossed disabled", QRectF(0, 0, 100, 16), 1, false, true, 0, false},
        {"flat horizontal", QRectF(0, 0, 100, 16), 2, true, true, 0, false},
        {"flat vertical without border", QRectF(0, 0, 16, 100), 2, true, false, 0, false},
        {"flat vertical, round thumb", QRectF(0, 0, 16, 100), 0, true, false, 0, true},
        {"flat, no thumb", QRectF(0, 0, 100, 16), 2, true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVSlider s(c.frame, nullptr);
        s.setViewStyle(c.viewStyle);
        s.setBorderStyle(c.border ? 1 : 0);
        s.setThumbRatio(c.thumbRatio);
        s.setRoundedThumb(c.rounded);
        s.setFloatValue(0.3f);
        s.setViewEnabled(c.enabled);
        // With this attribute Qt skips erasing the background, so a pixel the slider misses would
        // keep stale content. The assertion makes sure the promise is really given before it is
        // tested.
        ASSERT_TRUE(s.testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_EQ(ostrel_views_test::pixelsLeftUnpainted(s), 0);
    }
    // A list's scroller: no border, tied to an area whose document is taller than it, and one
    // that shows the whole document (disabled).
    for (int documentHeight : {600, 100}) {
        SCOPED_TRACE(documentHeight);
        QScrollArea area;
        area.resize(100, 200);
        auto* document = new QWidget;
        document->resize(100, documentHeight);
        // The area takes ownership of the document, which is why it is created without a parent
        // and never deleted here.
        area.setWidget(document);
        ZVScroller scroller(QRectF(0, 0, 16, 200), nullptr);
        scroller.setBorderStyle(0);
        scroller.setupForScrollView(&area);
        scroller.updateForScrolledView(&area);
        ASSERT_TRUE(scroller.testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_EQ(ostrel_views_test::pixelsLeftUnpainted(scroller), 0);
    }
}

// ---- scroller ----

struct ScrollerFixture {
    // The area is declared before the scroller and so outlives it on destruction. It also owns the
    // document once the constructor has handed it over.
    QScrollArea area;
    QWidget* document = new QWidget;
    ZVScroller scroller{QRectF(0, 0, 16, 200), nullptr};

    ScrollerFixture(int docHeight, int shownHeight)
    {
        // Without a frame the viewport is exactly as high as the area, so the ratios in the tests
        // come out as shown height over document height.
        area.setFrameShape(QFrame::NoFrame);
        document->resize(100, docHeight);
        area.setWidget(document);
        area.resize(100, shownHeight);
        area.show();
        scroller.setupForScrollView(&area);
        ostrel_views_test::PaintRecorder::settle();
        scroller.updateForScrolledView(&area);
    }
};

TEST(ZVScroller, ThumbIsTheVisibleShareAndFollowsTheArea)
{
    ScrollerFixture f(1000, 250);
    EXPECT_EQ(f.area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(f.scroller.viewEnabled());
    // 250 of 1000 is 0.25, and that share of the 200-pixel track gives a thumb of 50.
    EXPECT_FLOAT_EQ(f.scroller.thumbRatio(), 0.25f);
    EXPECT_FLOAT_EQ(f.scroller.thumbLength(), 50);
    // Showing the top of the document puts the thumb at the top (the kit is y-up).
    EXPECT_FLOAT_EQ(f.scroller.floatValue(), 1);
    // The hidden bar keeps working: its maximum is 1000 - 250 = 750, the end of the document,
    // which is value 0 at the bottom of the track.
    f.area.verticalScrollBar()->setValue(750);
    EXPECT_FLOAT_EQ(f.scroller.floatValue(), 0);
    EXPECT_FLOAT_EQ(f.scroller.pixelValue(), 0);
    // The document grows smaller: the thumb follows the frame change.
    f.document->resize(100, 500);
    ostrel_views_test::PaintRecorder::settle();
    EXPECT_FLOAT_EQ(f.scroller.thumbRatio(), 0.5f);
}

TEST(ZVScroller, DraggingTheThumbScrollsTheArea)
{
    ScrollerFixture f(1000, 250);
    RecordingDelegate d;
    f.scroller.setDelegate(&d);
    // A click at the middle of the track centres the thumb there: half way.
    ostrel_views_test::click(&f.scroller, QPoint(8, 100));
    EXPECT_EQ(f.area.verticalScrollBar()->value(), 375);
    EXPECT_TRUE(d.named("viewChangedFloatValue").empty());
    f.scroller.scrollScrollView(1);
    EXPECT_EQ(f.area.verticalScrollBar()->value(), 0);
    // Reversing swaps the ends: value 1 led to the top of the document before and now leads to its
    // bottom.
    f.scroller.setReverseScrolling(true);
    f.scroller.scrollScrollView(1);
    EXPECT_EQ(f.area.verticalScrollBar()->value(), 750);
}

TEST(ZVScroller, AWholeDocumentInViewDisablesAndMayHideIt)
{
    // Five pixels still don't fit, yet the scroller is disabled: a document that is very nearly in
    // view counts as wholly in view.
    ScrollerFixture f(995, 990);
    EXPECT_FALSE(f.scroller.viewEnabled());
    f.scroller.setAutoHide(true);
    f.scroller.show();
    f.scroller.updateForScrolledView(&f.area);
    EXPECT_TRUE(f.scroller.isHidden());
    // A taller document shows it again.
    f.document->resize(100, 3960);
    ostrel_views_test::PaintRecorder::settle();
    EXPECT_FALSE(f.scroller.isHidden());
    EXPECT_TRUE(f.scroller.viewEnabled());
    EXPECT_FLOAT_EQ(f.scroller.thumbRatio(), 0.25f);
}

// An item view has no document widget: what its hidden bar spans (its range and one page) is
// the document, and one scroller serves two views in turn.
TEST(ZVScroller, AnItemViewIsTheSpanOfItsBarAndAScrollerMovesFromViewToView)
{
    QListWidget rows, fewRows;
    for (int i = 0; i < 100; ++i) rows.addItem(QStringLiteral("row %1").arg(i));
    fewRows.addItem(QStringLiteral("one"));
    for (QListWidget* view : {&rows, &fewRows}) {
        view->setFrameShape(QFrame::NoFrame);
        // In this mode the bar counts pixels; by item it would count rows, and the half-way check
        // below would be far too coarse.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->resize(100, 200);
        view->show();
    }
    ZVScroller scroller{QRectF(0, 0, 16, 200), nullptr};
    scroller.setupForScrollView(&rows);
    ostrel_views_test::PaintRecorder::settle();
    scroller.updateForScrolledView(&rows);
    QScrollBar* bar = rows.verticalScrollBar();
    // Fails early if the rows all fit, since the ratio and the scrolling checks need something to
    // scroll.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(rows.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroller.scrolledArea(), &rows);
    EXPECT_EQ(scroller.scrollView(), nullptr) << "not a QScrollArea";
    EXPECT_TRUE(scroller.viewEnabled());
    EXPECT_NEAR(scroller.thumbRatio(), float(bar->pageStep()) / float(bar->maximum() + bar->pageStep()), 1e-4);
    EXPECT_FLOAT_EQ(scroller.floatValue(), 1) << "the first rows show as the top";
    bar->setValue(bar->maximum());
    EXPECT_FLOAT_EQ(scroller.floatValue(), 0);
    // A click at the middle of the track puts the view half way.
    ostrel_views_test::click(&scroller, QPoint(8, 100));
    // The bar holds whole numbers while the thumb position is fractional, hence the small
    // tolerance.
    EXPECT_NEAR(bar->value(), bar->maximum() / 2, 2);
    // Set up for the other view: the first one's scrolling no longer moves the thumb.
    scroller.setupForScrollView(&fewRows);
    scroller.updateForScrolledView(&fewRows);
    EXPECT_FALSE(scroller.viewEnabled()) << "one row fits its view";
    // Moves the bar of the view left behind; a connection still alive would update the scroller
    // from it and could enable it again.
    bar->setValue(0);
    EXPECT_FALSE(scroller.viewEnabled());
    EXPECT_EQ(scroller.scrolledArea(), &fewRows);
}

TEST(ZVScroller, WheelGoesToTheArea)
{
    ScrollerFixture f(1000, 250);
    // An angle delta of -120 is one notch down. How far that scrolls depends on system settings,
    // so only the direction is checked, on the bar and on the thumb that follows it.
    QWheelEvent wheel(QPointF(8, 100), f.scroller.mapToGlobal(QPointF(8, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.scroller, &wheel);
    EXPECT_GT(f.area.verticalScrollBar()->value(), 0);
    EXPECT_LT(f.scroller.floatValue(), 1);
}

} // namespace
} // namespace ostrel_views
