/*
 * Exercises a two-axis pad and a single-axis fader pad, both of which hold a current and a target
 * position. Clicks and drags are mapped from the active area to values and reported to a delegate
 * under the tag of the value moved; Shift and Alt choose which positions move. Values pushed
 * through setters go the other way: they move the cursors and repaint without reporting. The
 * fixtures assign tags first so that a report can be traced to its value, and cursor rectangles
 * are checked in upward coordinates.
 */
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVXyPad.h"
#include "views/displays/ZVGridLines.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;
using ostrel_views_test::RecordingDelegate;

// A 114 × 114 pad: active area 100 × 100 from 7, centre (57, 57), tags 10 to 13.
struct XyPadFixture {
    ZVXyPad pad{QRectF(0, 0, 114, 114), nullptr};
    RecordingDelegate d;
    XyPadFixture()
    {
        pad.setCurrXTag(10);
        pad.setCurrYTag(11);
        pad.setTargXTag(12);
        pad.setTargYTag(13);
        pad.setDelegate(&d);
    }
    // y-up point to the widget's Qt point.
    static QPoint at(int x, int y) { return QPoint(x, 114 - y); }
};

// Builds the line expected from the delegate for one report. QString::number() drops trailing
// zeros, so 0.5f becomes "0.5" and 1 becomes "1".
std::string padLine(int tag, float value)
{
    return "viewChangedFloatValue " + std::to_string(tag) + " " + QString::number(value).toStdString();
}

TEST(ZVXyPad, ClicksAtCentreMarginAndCorners)
{
    struct Case {
        QPoint at;
        float x, y;
    };
    // Values are the distance from the centre divided by 50, half the active area: (82, 32) gives
    // 25 / 50 = 0.5 and -25 / 50 = -0.5. Points in the margin, such as x 2 or 112, are clamped to
    // -1 or 1.
    const Case cases[] = {
        {{57, 57}, 0, 0}, {{2, 57}, -1, 0}, {{112, 57}, 1, 0}, {{57, 1}, 0, -1},
        {{112, 112}, 1, 1}, {{0, 0}, -1, -1}, {{82, 32}, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        // A fresh pad for each case keeps the result independent of where the previous click left
        // the target.
        XyPadFixture f;
        ostrel_views_test::click(&f.pad, XyPadFixture::at(c.at.x(), c.at.y()));
        EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(12, c.x), padLine(13, c.y)})) << c.at.x() << "," << c.at.y();
        EXPECT_FLOAT_EQ(f.pad.targXValue(), c.x);
        EXPECT_FLOAT_EQ(f.pad.targYValue(), c.y);
        EXPECT_FLOAT_EQ(f.pad.currXValue(), 0);
    }
}

TEST(ZVXyPad, DragsReportTheTargetOrWithShiftTheCurrentPosition)
{
    XyPadFixture f;
    ostrel_views_test::drag(&f.pad, {XyPadFixture::at(57, 57), XyPadFixture::at(82, 57)});
    // Both axes are reported for the press and again for the move, even when a value has not
    // changed, as with the zeros of the press. The release adds no further lines.
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(12, 0), padLine(13, 0), padLine(12, 0.5f), padLine(13, 0)}));
    f.d.clear();
    ostrel_views_test::click(&f.pad, XyPadFixture::at(32, 82), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(10, -0.5f), padLine(11, 0.5f)}));
    EXPECT_FLOAT_EQ(f.pad.targXValue(), 0.5f);
    f.d.clear();
    ostrel_views_test::click(&f.pad, XyPadFixture::at(107, 7), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    // Shift with Alt moves both positions to the same point, and the current pair is reported
    // before the target pair.
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(10, 1), padLine(11, -1), padLine(12, 1), padLine(13, -1)}));
    // Control-click is tracked like any click; the right button is the menu's, not a value.
    f.d.clear();
    ostrel_views_test::click(&f.pad, XyPadFixture::at(57, 57), Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(f.d.lines.size(), 2u);
    f.d.clear();
    ostrel_views_test::click(&f.pad, XyPadFixture::at(57, 57), Qt::RightButton);
    // Filtered by name, since opening the menu may leave other lines in the recorder; what matters
    // is that no value is among them.
    EXPECT_TRUE(f.d.named("viewChangedFloatValue").empty());
}

TEST(ZVXyPad, PushedValuesByTagUnclamped)
{
    XyPadFixture f;
    f.pad.setFloatValueForTag(1.5f, 12);
    f.pad.setFloatValueIndexForTag(-0.25f, 3, 11);
    // No value of the pad has tag 99, so nothing changes. The untagged setter that follows has no
    // effect on the four values either, as there is no single one it could mean.
    f.pad.setFloatValueForTag(0.75f, 99);
    f.pad.setFloatValue(0.9f);
    EXPECT_FLOAT_EQ(f.pad.targXValue(), 1.5f);
    EXPECT_FLOAT_EQ(f.pad.currYValue(), -0.25f);
    EXPECT_FLOAT_EQ(f.pad.currXValue(), 0);
    EXPECT_FLOAT_EQ(f.pad.targYValue(), 0);
    EXPECT_TRUE(f.d.empty());
    // Drawn where the mapping puts it, outside the active area: centre x 57 + 75 + 1.
    EXPECT_EQ(f.pad.targCursorRect(), QRectF(133 - 7, 58 - 7, 13, 13));
    // The current y of -0.25 lies 0.25 * 50 = 12.5 below the centre. This cursor is 9 wide against
    // the target's 13, hence the offset of 5 instead of 7.
    EXPECT_EQ(f.pad.currCursorRect(), QRectF(58 - 5, 58 - 12.5 - 5, 9, 9));
    EXPECT_EQ(f.pad.getTagAtIndex(3), 13);
    // Indexes outside 0 to 3 yield tag 0 rather than reading past the four tags.
    EXPECT_EQ(f.pad.getTagAtIndex(4), 0);
    EXPECT_EQ(f.pad.getTagAtIndex(-1), 0);
    EXPECT_EQ(f.pad.paramTagForCtxMenu(), 12);
}

TEST(ZVXyPad, APushedPositionPaintsOnlyTheCursorAreas)
{
    XyPadFixture f;
    f.pad.setCurrXValue(-0.5f, -0.5f);
    PaintRecorder paints(&f.pad);
    // The old rectangle has to be read before the value changes, because the repaint must cover
    // both the place the cursor leaves and the one it reaches.
    const QRectF before = f.pad.currCursorRect();
    f.pad.setFloatValueForTag(0.5f, 10);
    const QRectF after = f.pad.currCursorRect();
    const QRegion painted = paints.region();
    EXPECT_GE(paints.count(), 1);
    QRegion allowed;
    for (const QRectF& r : {before, after}) allowed += f.pad.rectToQt(r.adjusted(-1, -1, 1, 1)).toAlignedRect();
    EXPECT_TRUE((painted - allowed).isEmpty());
    int area = 0;
    for (const QRect& r : painted) area += r.width() * r.height();
    // Each cursor is 9 wide, or 11 with the one-unit border, so two squares of 12 leave a little
    // slack. Repainting the whole pad would come to 114 * 114 = 12996.
    EXPECT_LE(area, 2 * 12 * 12);
    // The same value again: nothing through the single setter, the cursor area through the pair.
    paints.reset();
    f.pad.setCurrXValue(0.5f);
    EXPECT_EQ(paints.count(), 0);
    f.pad.setCurrXValue(0.5f, -0.5f);
    EXPECT_EQ(paints.count(), 1);
}

TEST(ZVXyPad, PictureWithTargetAndCurrentApart)
{
    ZVXyPad pad(QRectF(0, 0, 114, 114), nullptr);
    pad.setMainColor(QColor(255, 128, 0));
    pad.setTargXValue(0.5f, 0.5f);
    pad.setCurrXValue(-0.5f, -0.25f);
    const QImage shot = ostrel_views_test::saveShot(&pad, QStringLiteral("XyPad/target-and-current-apart"));
    // The dot at (57 - 25 + 1, 57 - 12.5 + 1) y-up; the ring around (83, 83) with its centre empty.
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 33, 114 - 45), QColor(255, 128, 0), 10));
    const QColor ring = zvPadTargetCursorColor();
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 83, 114 - 83), ring, 20));
    // Counts ring-coloured pixels in the 17 by 17 block around the target. A modest minimum shows
    // that a ring was drawn without fixing its exact outline.
    int ringPixels = 0;
    for (int x = 75; x <= 91; ++x)
        for (int y = 114 - 91; y <= 114 - 75; ++y)
            ringPixels += ostrel_views_test::sameColor(probe(shot, x, y), ring, 40) ? 1 : 0;
    EXPECT_GT(ringPixels, 10);
}

// ---- fader pad ----

TEST(ZVFaderPad, OrientationByProportions)
{
    EXPECT_EQ(ZVFaderPad(QRectF(0, 0, 100, 40), nullptr).orientation(), 1);
    EXPECT_EQ(ZVFaderPad(QRectF(0, 0, 40, 100), nullptr).orientation(), 2);
    // A square counts as vertical; only a pad wider than it is tall is horizontal.
    EXPECT_EQ(ZVFaderPad(QRectF(0, 0, 50, 50), nullptr).orientation(), 2);
}

// The width matches the two-axis pad, so x maps the same way: 7 to 107 covers -1 to 1, with 57 as
// zero.
struct FaderPadFixture {
    ZVFaderPad pad{QRectF(0, 0, 114, 40), nullptr};
    RecordingDelegate d;
    FaderPadFixture()
    {
        pad.setCurrValueTag(20);
        pad.setTargValueTag(21);
        pad.setQuantizeTag(22);
        pad.setDelegate(&d);
    }
};

TEST(ZVFaderPad, ClicksAndDragsReportByModifier)
{
    FaderPadFixture f;
    ostrel_views_test::click(&f.pad, QPoint(1, 20));
    ostrel_views_test::click(&f.pad, QPoint(113, 20));
    ostrel_views_test::click(&f.pad, QPoint(57, 20));
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(21, -1), padLine(21, 1), padLine(21, 0)}));
    f.d.clear();
    ostrel_views_test::click(&f.pad, QPoint(82, 20), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(f.d.lines, std::vector<std::string>{padLine(20, 0.5f)});
    EXPECT_FLOAT_EQ(f.pad.targValue(), 0);
    f.d.clear();
    ostrel_views_test::click(&f.pad, QPoint(32, 20), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(20, -0.5f), padLine(21, -0.5f)}));
    // Undo: the previous value is the current value when the target was set.
    f.pad.setCurrValue(0.25f);
    f.pad.setTargValue(0.75f);
    EXPECT_FLOAT_EQ(f.pad.prevFloatValue(), 0.25f);
    EXPECT_EQ(f.pad.undoFlags(), 17);
    EXPECT_EQ(f.pad.getTagAtIndex(2), 22);
    EXPECT_EQ(f.pad.getTagAtIndex(3), 0);
    EXPECT_EQ(f.pad.paramTagForCtxMenu(), 21);
}

TEST(ZVFaderPad, QuantizedWholeNumbersAndRangeChanges)
{
    FaderPadFixture f;
    f.pad.setMinValue(0);
    f.pad.setMaxValue(127);
    // Quantizing is switched through its tag like a value, and 1 turns it on.
    f.pad.setIntValueForTag(1, 22);
    EXPECT_TRUE(f.pad.quantize());
    f.pad.setIntValueForTag(0, 99);  // another tag: ignored
    EXPECT_TRUE(f.pad.quantize());
    // These points fall between whole numbers: x 10 is (10 - 7) / 100 * 127 = 3.81 and x 99 is
    // 116.84, so unrounded reports would fail the check below.
    ostrel_views_test::drag(&f.pad, {QPoint(10, 20), QPoint(33, 20), QPoint(71, 20), QPoint(99, 20)});
    ASSERT_EQ(f.d.lines.size(), 4u);
    for (const std::string& line : f.d.lines) {
        // The value is the text after the last space of the recorded line.
        const float v = std::stof(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(v, std::round(v)) << line;
    }
    f.pad.setFloatValueForTag(63.6f, 20);
    f.pad.setFloatValueForTag(64, 21);
    // With quantizing on, 63.6 is placed as 64, so the cursors coincide. Their centres are
    // compared, which holds whatever the two sizes are.
    EXPECT_EQ(f.pad.currCursorRect().center(), f.pad.targCursorRect().center());
    // A new minimum above the values pulls both up, silently.
    f.d.clear();
    f.pad.setMinValue(70);
    EXPECT_FLOAT_EQ(f.pad.targValue(), 70);
    EXPECT_FLOAT_EQ(f.pad.currValue(), 70);
    // The minimum is still 70, so the bounds now cross; the value follows the maximum just set and
    // ends at 65.
    f.pad.setMaxValue(65);
    EXPECT_FLOAT_EQ(f.pad.targValue(), 65);
    EXPECT_TRUE(f.d.empty());
}

TEST(ZVFaderPad, EqualBoundsPutTheCursorsAtTheStartAndReportTheBound)
{
    FaderPadFixture f;
    f.pad.setMinValue(2);
    f.pad.setMaxValue(2);
    f.pad.setTargValue(5);
    // Equal bounds leave a range of zero, which cannot be divided by, so the cursor goes to the
    // start of the active area at 7. The 1 - 0.5 is the same half-unit shift the other cursor
    // centres have.
    EXPECT_EQ(f.pad.targCursorRect().center().x(), 7 + 1 - 0.5);
    ostrel_views_test::drag(&f.pad, {QPoint(30, 20), QPoint(90, 20)});
    // Wherever the drag goes, the one possible value, 2, is reported for the press and for the
    // move.
    EXPECT_EQ(f.d.lines, (std::vector<std::string>{padLine(21, 2), padLine(21, 2)}));
    ZVFaderPad vertical(QRectF(0, 0, 40, 100), nullptr);
    vertical.setTargValue(1);
    // On a vertical pad the maximum is at the top: the active area starts at 7 and is 100 - 14 =
    // 86 high. Across, the cursor sits in the middle, 7 + 26 / 2.
    EXPECT_EQ(vertical.targCursorRect().center(), QPointF(7 + 13 + 1 - 0.5, 7 + 86 + 1 - 0.5));
    // Painting with equal bounds is run for its own sake, since drawing also has to handle the
    // zero range; the image is not examined.
    ostrel_views_test::grabImage(&f.pad);
}

} // namespace
} // namespace ostrel_views
