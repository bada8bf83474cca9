/*
 * Builds the grid, envelope, cloud and waveform displays at fixed sizes and checks them in two
 * ways: through the geometry they report, and through pixels of their rendered pictures. Sizes are
 * chosen so that a margin of 7 leaves round numbers, such as 214 - 14 = 200 columns. The geometry
 * counts y from the bottom while pictures count rows from the top, so the pixel checks flip y
 * first. Paint recorders attached after the setup count repaints, to show which changes cause one
 * and whether the widget behind has to paint too.
 */
#include "views/displays/ZVCloud.h"
#include "views/displays/ZVEnvelope.h"
#include "views/displays/ZVWaveform.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;

TEST(ZVGriddedView, GridInsideTheMargin)
{
    ZVGriddedView v(QRectF(0, 0, 214, 114), nullptr);
    // The view is not shown here, so the layout is asked for directly before the rectangles are
    // read. The 200 by 100 field is split into steps of 20 across and 25 up, and entries past the
    // last line stay null.
    v.recalcLayout();
    EXPECT_EQ(v.xGridRects()[0], QRectF(7, 7, 1, 100));
    EXPECT_EQ(v.xGridRects()[5], QRectF(107, 7, 1, 100));
    EXPECT_EQ(v.xGridRects()[10], QRectF(207, 7, 1, 100));
    EXPECT_EQ(v.yGridRects()[2], QRectF(7, 57, 200, 1));
    EXPECT_EQ(v.yGridRects()[4], QRectF(7, 107, 200, 1));
    EXPECT_TRUE(v.yGridRects()[5].isNull());
}

TEST(ZVEnvelope, ShapeOfTheInitialValues)
{
    ZVEnvelope e(QRectF(0, 0, 200, 100), nullptr);
    // The drawing width is 200 - 14 = 186, shared by four equal times and the sustain, so each
    // segment is 186 / 5 = 37.2 wide. The sustain level of 0.5 lies at 7 + 0.5 * 86 = 50.
    const auto c = e.corners();
    EXPECT_NEAR(c[0].x(), 7, 1e-4);
    EXPECT_NEAR(c[1].x(), 44.2, 1e-4);
    EXPECT_NEAR(c[1].y(), 93, 1e-4);
    EXPECT_NEAR(c[2].x(), 81.4, 1e-4);
    EXPECT_NEAR(c[3].y(), 50, 1e-4);
    EXPECT_NEAR(c[4].x() - c[3].x(), 37.2, 1e-4);
    EXPECT_NEAR(c[5].x(), 193, 1e-4);
    // All four times 0 are four equal segments and a sustain as long as one of them.
    for (float t : {0.0f, -1.0f, NAN}) {
        e.setParam(ZVEnvelopeParam::Attack, t);
        e.setParam(ZVEnvelopeParam::Hold, t);
        e.setParam(ZVEnvelopeParam::Decay, t);
        e.setParam(ZVEnvelopeParam::Release, t);
        const auto z = e.corners();
        for (int i = 1; i < 5; ++i) EXPECT_NEAR(z[i + 1].x() - z[i].x(), 37.2, 1e-3) << t << " segment " << i;
    }
    // The level moves both ends of the sustain segment, corners 3 and 4, between the bottom at 7
    // and the top at 93.
    e.setParam(ZVEnvelopeParam::Sustain, 0);
    EXPECT_NEAR(e.corners()[3].y(), 7, 1e-4);
    e.setParam(ZVEnvelopeParam::Sustain, 1);
    EXPECT_NEAR(e.corners()[4].y(), 93, 1e-4);
}

TEST(ZVEnvelope, ValuesByTagInOrderAndThePositionBar)
{
    ZVEnvelope e(QRectF(0, 0, 200, 100), nullptr);
    // Several tags still 0: a value under tag 0 goes to the attack.
    e.setFloatValueForTag(3, 0);
    EXPECT_FLOAT_EQ(e.param(ZVEnvelopeParam::Attack), 3);
    EXPECT_FLOAT_EQ(e.param(ZVEnvelopeParam::Hold), 1);
    e.setParamTag(ZVEnvelopeParam::Attack, 1);
    e.setParamTag(ZVEnvelopeParam::AttackCurve, 2);
    e.setParamTag(ZVEnvelopeParam::Hold, 3);
    e.setParamTag(ZVEnvelopeParam::Decay, 4);
    e.setParamTag(ZVEnvelopeParam::DecayCurve, 5);
    e.setParamTag(ZVEnvelopeParam::Sustain, 6);
    e.setParamTag(ZVEnvelopeParam::Release, 7);
    e.setParamTag(ZVEnvelopeParam::ReleaseCurve, 8);
    e.setEnvelopeModeTag(9);
    // The three position tags receive values but are not listed: the index stops after the nine
    // parameter and mode tags and gives 0 from there.
    e.setCurrTimeTag(10);
    e.setCurrValueTag(11);
    e.setCurrStageTag(12);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(e.getTagAtIndex(i), i + 1);
    EXPECT_EQ(e.getTagAtIndex(9), 0);
    EXPECT_EQ(e.getNumTags(), 9);
    // Puts the attack back from 3 to 1. With all four times equal again the segments are 37.2
    // wide, which the bar positions below rely on.
    e.setFloatValueForTag(1, 1);
    e.setFloatValueForTag(0.5f, 5);
    e.setFloatValueForTag(0.25f, 6);
    e.setFloatValueForTag(0.5f, 10);
    e.setFloatValueIndexForTag(0.3f, 4, 11);
    e.setIntValueForTag(3, 12);
    e.setIntValueForTag(2, 9);
    // No parameter has tag 99, so both calls must leave the values checked below as they are.
    e.setFloatValueForTag(9, 99);
    e.setIntValueForTag(9, 99);
    EXPECT_FLOAT_EQ(e.param(ZVEnvelopeParam::DecayCurve), 0.5f);
    EXPECT_FLOAT_EQ(e.param(ZVEnvelopeParam::Sustain), 0.25f);
    EXPECT_FLOAT_EQ(e.currValue(), 0.3f);
    EXPECT_EQ(e.currStage(), 3);
    EXPECT_EQ(e.envelopeMode(), 2);
    // Stage 3 half way: the decay's middle.
    EXPECT_NEAR(e.positionBar().x(), 7 + 37.2 * 2.5, 1e-3);
    // The time of 0.5 is still set, yet in stage 4 the bar stands at the start of the sustain.
    // Stage 5 uses the time again, 4 + 0.5 segments in, and a stage outside the envelope sends the
    // bar back to the left margin.
    e.setCurrStage(4);
    EXPECT_NEAR(e.positionBar().x(), 7 + 37.2 * 3, 1e-3);
    e.setCurrStage(5);
    EXPECT_NEAR(e.positionBar().x(), 7 + 37.2 * 4.5, 1e-3);
    e.setCurrStage(7);
    EXPECT_NEAR(e.positionBar().x(), 7, 1e-3);
    EXPECT_EQ(e.positionBar().size(), QSizeF(2, 86));
}

TEST(ZVEnvelope, PictureWithBentSegments)
{
    ZVEnvelope e(QRectF(0, 0, 200, 100), nullptr);
    e.setParam(ZVEnvelopeParam::AttackCurve, -0.8f);
    e.setParam(ZVEnvelopeParam::DecayCurve, 0.8f);
    e.setParam(ZVEnvelopeParam::ReleaseCurve, -0.6f);
    e.setCurrStage(1);
    e.setCurrTime(0.5f);
    const QImage shot = ostrel_views_test::saveShot(&e, QStringLiteral("Envelope/bent-segments"));
    // The attack bends away from its chord: the chord's middle (25.6, 50) stays clear of yellow,
    // while the path passes through yellow pixels elsewhere.
    auto yellowish = [&shot](int x, int yUp) {
        const QColor c = probe(shot, x, 100 - yUp);
        return c.red() > 150 && c.green() > 150 && c.blue() < 100;
    };
    EXPECT_FALSE(yellowish(26, 50));
    // A point taken from the path itself, a twentieth of the way along and so still in the attack,
    // avoids working out the curve here.
    const QPointF onCurve = e.envelopePath().pointAtPercent(0.05);
    EXPECT_TRUE(yellowish(int(onCurve.x()), int(std::round(onCurve.y()))));
    // The position bar in red, half way through the attack.
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 26, 100 - 30), QColor(255, 0, 0), 20));
}

TEST(ZVCloud, SixSidedOutline)
{
    ZVCloud c(QRectF(0, 0, 300, 100), nullptr);
    const QPolygonF outline = c.outline();
    // The corners lie at 33% and 67% of the width and at a quarter and three quarters of the
    // height, with no margin. The first point is repeated to close the shape.
    const QPolygonF expected({QPointF(0, 50), QPointF(99, 75), QPointF(201, 75), QPointF(300, 50), QPointF(201, 25),
                              QPointF(99, 25), QPointF(0, 50)});
    ASSERT_EQ(outline.size(), expected.size());
    for (int i = 0; i < outline.size(); ++i) {
        EXPECT_NEAR(outline[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(outline[i].y(), expected[i].y(), 1e-9) << i;
    }
    c.setParamTag(ZVEnvelopeParam::Sustain, 4);
    c.setCloudModeTag(5);
    c.setParamTag(ZVEnvelopeParam::ReleaseCurve, 6);
    PaintRecorder paints(&c);
    // Two changes one after the other give a single paint, as Qt merges updates that are still
    // pending.
    c.setFloatValueForTag(0.9f, 4);
    c.setIntValueForTag(2, 5);
    EXPECT_EQ(paints.count(), 1);
    EXPECT_FLOAT_EQ(c.param(ZVEnvelopeParam::Sustain), 0.9f);
    EXPECT_EQ(c.cloudMode(), 2);
    EXPECT_EQ(c.outline(), outline);
    EXPECT_EQ(c.getTagAtIndex(7), 6);
    EXPECT_EQ(c.getTagAtIndex(8), 5);
    EXPECT_EQ(c.getTagAtIndex(9), 0);
    const QImage shot = ostrel_views_test::saveShot(&c, QStringLiteral("Cloud/outline"));
    bool redLine = false;
    // The upper edge runs at y 75 from x 99 to 201. Three rows around it are searched, since
    // smoothing may spread the line over neighbouring rows.
    for (int y = 100 - 76; y <= 100 - 74; ++y) {
        const QColor px = probe(shot, 150, y);
        redLine = redLine || px.red() - px.green() > 60;
    }
    EXPECT_TRUE(redLine);
}

TEST(ZVWaveform, OneValueAPixelColumnNewestRight)
{
    ZVWaveform w(QRectF(0, 0, 214, 100), nullptr);
    EXPECT_EQ(w.numDataPoints(), 200);
    // Each column has two points, one on the middle line and one at its value, both at the
    // column's centre: 7.5 for the first and 206.5 for the last.
    EXPECT_EQ(w.totalGraphPoints(), 400u);
    EXPECT_EQ(w.graphPoints()[0], QPointF(7.5, 50));
    EXPECT_EQ(w.graphPoints()[399], QPointF(206.5, 50));
    for (int i = 1; i <= 201; ++i) w.addValue(float(i) / 1000.0f);
    const std::vector<float> values = w.valuesInOrder();
    EXPECT_FLOAT_EQ(values.front(), 0.002f);  // the 201st value dropped the first
    EXPECT_FLOAT_EQ(values.back(), 0.201f);
    w.addValue(1);
    // Adding a value does not move the points; they are read after this call. A value of 1 reaches
    // the top at 93, while the column's other point stays at 50.
    w.updateGraphPoints();
    EXPECT_FLOAT_EQ(w.graphPoints()[399].y(), 93);
    EXPECT_FLOAT_EQ(w.graphPoints()[398].y(), 50);
    w.addValue(2);
    w.addValue(0);
    w.addValue(-7);
    w.updateGraphPoints();
    // The last three columns hold 2, 0 and -7, ending at points 395, 397 and 399. Values beyond
    // the range are held at its ends, 93 and 7.
    EXPECT_FLOAT_EQ(w.graphPoints()[395].y(), 93);
    EXPECT_FLOAT_EQ(w.graphPoints()[397].y(), 50);
    EXPECT_FLOAT_EQ(w.graphPoints()[399].y(), 7);
}

TEST(ZVWaveform, AnimateRedrawsOnlyAfterNewValues)
{
    ZVWaveform w(QRectF(0, 0, 214, 100), nullptr);
    PaintRecorder paints(&w);
    w.animate();
    w.animate();
    EXPECT_EQ(paints.count(), 0);
    w.addValue(0.5f);
    // A pushed value just marks the scope as updated. The next animate() repaints and clears the
    // mark, so the one after it has nothing to do.
    EXPECT_EQ(paints.count(), 0);  // pushing alone paints nothing
    w.animate();
    w.animate();
    EXPECT_EQ(paints.count(), 1);
    EXPECT_FALSE(w.updated());
    paints.reset();
    w.animate();
    EXPECT_EQ(paints.count(), 0);
}

// A scope on a panel's block: its redraw on the tick leaves the block alone while its ground is
// solid; a see-through ground lets the block show, so the block repaints with it.
TEST(ZVWaveform, ASolidGroundRedrawsTheScopeAlone)
{
    struct Case {
        int alpha;
        bool blockPaints;
    };
    for (const Case c : {Case{255, false}, Case{128, true}}) {
        SCOPED_TRACE(c.alpha);
        QWidget block;
        block.resize(240, 120);
        auto* w = new ZVWaveform(QRectF(10, 10, 214, 100), &block);
        w->setBackgroundColor(QColor(20, 20, 20, c.alpha));
        // With this attribute Qt takes the widget to cover all its pixels and need not paint the
        // parent beneath it, which holds just for a ground with alpha 255.
        EXPECT_EQ(w->testAttribute(Qt::WA_OpaquePaintEvent), c.alpha == 255);
        PaintRecorder blockPaints(&block);
        w->addValue(0.5f);
        w->animate();
        PaintRecorder::settle();
        EXPECT_EQ(blockPaints.count() > 0, c.blockPaints);
    }
}

TEST(ZVWaveform, WithoutColumnsPointsAreIgnored)
{
    // A width of 14 is used up by the two margins, leaving no columns; adding a value and drawing
    // must both cope with an empty array.
    ZVWaveform w(QRectF(0, 0, 14, 40), nullptr);
    EXPECT_EQ(w.numDataPoints(), 0);
    EXPECT_EQ(w.totalGraphPoints(), 0u);
    w.addValue(0.5f);
    EXPECT_FALSE(w.updated());
    ostrel_views_test::grabImage(&w);
    // No range: the bars stay on the middle line.
    ZVWaveform flat(QRectF(0, 0, 24, 40), nullptr);
    // Equal limits leave a range of 0 to scale by, so the points stay at half the height, 20 of
    // 40.
    flat.setMinValueMaxValue(1, 1);
    flat.addValue(3);
    flat.updateGraphPoints();
    for (const QPointF& p : flat.graphPoints()) EXPECT_FLOAT_EQ(p.y(), 20);
}

TEST(ZVWaveform, PictureOfASine)
{
    ZVWaveform w(QRectF(0, 0, 214, 100), nullptr);
    for (int i = 0; i < 200; ++i) w.addValue(std::sin(float(i) * 2 * float(M_PI) / 100.0f));
    const QImage shot = ostrel_views_test::saveShot(&w, QStringLiteral("Waveform/sine"));
    // Column i shows value i (the ring was filled exactly): i = 175 is a trough, i = 125 a crest.
    auto red = [&shot](int x, int yUp) {
        const QColor c = probe(shot, x, 100 - yUp);
        return c.red() > 150 && c.green() < 100;
    };
    // One period is 100 values, so 175 is at three quarters of the second period. Its bar hangs
    // from the middle line down to the margin: red at 20, clear at 60. The crest at 125 is the
    // mirror image.
    EXPECT_TRUE(red(7 + 175, 20));
    EXPECT_FALSE(red(7 + 175, 60));
    EXPECT_TRUE(red(7 + 125, 80));
    EXPECT_FALSE(red(7 + 125, 20));
}

} // namespace
} // namespace ostrel_views
