/*
 * Checks a timing scale widget through its setters, through mouse gestures sent to it and through
 * pixels of one rendered image. The gesture tests aim in y-up coordinates, let the widget turn the
 * movement into an offset, then compare both the stored offset and the exact lines its delegate
 * logged. Messages carry the diamond number plus the base index, while the offset getters take the
 * plain diamond number. Each test, and each drag case, builds a fresh scale, so no offset or
 * logged line carries over.
 */
#include "views/steps/ZVTimingScale.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::upAt;

// 256 points wide, 60 high: divisions of 32 centred at 16, 48 ... 240; horizon at 23.
struct TimingScaleFixture {
    RecordingDelegate delegate;
    ZVTimingScale scale{QRectF(0, 0, 256, 60), nullptr};
    TimingScaleFixture()
    {
        scale.setTag(12);
        scale.setDelegate(&delegate);
    }
    // Aims at the middle of the division, not at where an offset has moved the diamond, so it
    // suits diamonds still at or near offset 0. For diamond 2 with dx 10 the point is x = 80 + 10
    // = 90, y = 23 + 8 = 31.
    QPoint diamond(int32_t i, double dx = 0) const
    {
        return upAt(&scale, scale.divisionCentre(i) + dx, scale.horizonY() + 8);
    }
};

TEST(ZVTimingScale, DivisionsAndDiamondPlaces)
{
    TimingScaleFixture f;
    EXPECT_FLOAT_EQ(f.scale.horizonY(), 23);
    EXPECT_FLOAT_EQ(f.scale.divisionWidth(), 32);
    for (int32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(f.scale.divisionCentre(i), 16 + 32 * i);
    f.scale.setTimingOffset(50, 0);
    f.scale.grab();
    // An offset of 50 shifts the picture by half a division: 50 / 100 * 32 = 16. The 7 takes the
    // division's centre to the picture's left edge.
    EXPECT_FLOAT_EQ(f.scale.diamondXLocation(0), 16 - 7 + 16);
    EXPECT_FLOAT_EQ(f.scale.diamondXLocation(1), 48 - 7);
    // Groove lengths: a second scale (labels from 3) of a one-beat groove is all off; four beats all on.
    f.scale.setStartingStepLabelNum(3);
    f.scale.setGrooveLength(1);
    // Kind 3 is the off picture. A beat spans four diamonds, so labels from 3 put these eight in
    // beats 3 and 4, past a groove of one beat but inside one of four.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(f.scale.diamondKind(i), 3) << i;
    f.scale.setGrooveLength(4);
    EXPECT_EQ(f.scale.diamondKind(0), 2);
    EXPECT_EQ(f.scale.diamondKind(1), 1);
    EXPECT_EQ(f.scale.diamondKind(2), 0);
    EXPECT_EQ(f.scale.diamondKind(7), 1);
    f.scale.setStartingStepLabelNum(1);
    f.scale.setGrooveLength(1);
    // With labels from 1, diamond 3 is the last of the first beat and diamond 4 the first one
    // beyond it.
    EXPECT_EQ(f.scale.diamondKind(3), 1);
    EXPECT_EQ(f.scale.diamondKind(4), 3);
}

TEST(ZVTimingScale, DragsReportEachStepWithinTheLimits)
{
    struct Case {
        const char* what;
        int32_t diamond;
        std::vector<double> moves; // x offsets from the press
        std::vector<std::string> lines;
        float after;
    };
    // A drag changes the offset by half a unit a point, measured from the press and not from the
    // last move: 10 then 30 gives 5 then 15. The result is held to -40 .. 50, so 200 points (100
    // units) reports 50 and -150 points (-75 units) reports -40.
    const Case cases[] = {
        {"right by 10 then 30", 2, {10, 30}, {"viewChangedIndexFloatValue 12 10 5 0", "viewChangedIndexFloatValue 12 10 15 0"}, 15},
        {"200 right stops at 50", 1, {200}, {"viewChangedIndexFloatValue 12 9 50 0"}, 50},
        {"far left stops at -40", 3, {-150}, {"viewChangedIndexFloatValue 12 11 -40 0"}, -40},
        {"left and back", 4, {-20, 0}, {"viewChangedIndexFloatValue 12 12 -10 0", "viewChangedIndexFloatValue 12 12 0 0"}, 0},
    };
    for (const Case& c : cases) {
        TimingScaleFixture f;
        f.scale.setBaseIndex(8);
        std::vector<QPoint> points{f.diamond(c.diamond)};
        for (double dx : c.moves) points.push_back(f.diamond(c.diamond, dx));
        ostrel_views_test::drag(&f.scale, points);
        EXPECT_EQ(f.delegate.lines, c.lines) << c.what;
        EXPECT_FLOAT_EQ(f.scale.timingOffset(c.diamond), c.after) << c.what;
    }
    // A press off the horizon band or between diamonds starts nothing.
    TimingScaleFixture f;
    // The first press has a diamond's x but is too high; the second has a good height, but x 32
    // falls between diamond 0 (9 .. 24) and diamond 1 (41 .. 56).
    ostrel_views_test::drag(&f.scale, {upAt(&f.scale, 48, 50), upAt(&f.scale, 90, 50)});
    ostrel_views_test::drag(&f.scale, {upAt(&f.scale, 32, 30), upAt(&f.scale, 90, 30)});
    EXPECT_TRUE(f.delegate.empty());
    // The fixed first diamond does not move.
    f.scale.setFirstStepFixed(true);
    ostrel_views_test::drag(&f.scale, {f.diamond(0), f.diamond(0, 20)});
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVTimingScale, OptionClickAsksForDefaults)
{
    TimingScaleFixture f;
    f.scale.setBaseIndex(8);
    ostrel_views_test::click(&f.scale, f.diamond(5), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"setDefaultValueForViewIndex 12 13"}));
    EXPECT_FLOAT_EQ(f.scale.timingOffset(5), 0);
    // Overlapping diamonds: each is reset.
    f.delegate.clear();
    f.scale.setTimingOffset(50, 1);  // 57 .. 72
    f.scale.setTimingOffset(-40, 2); // 60.2 .. 75.2
    // At x 65 both spans are hit, and the requests come in ascending diamond order: 8 + 1, then 8
    // + 2.
    ostrel_views_test::click(&f.scale, upAt(&f.scale, 65, 31), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"setDefaultValueForViewIndex 12 9",
                                                          "setDefaultValueForViewIndex 12 10"}));
    // The fixed first diamond sends nothing.
    f.delegate.clear();
    f.scale.setFirstStepFixed(true);
    // The base index is still 8 here, so the fixed diamond is the first of this scale, not the one
    // with index 0.
    ostrel_views_test::click(&f.scale, f.diamond(0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVTimingScale, OffsetsByIndexAndBadIndexes)
{
    TimingScaleFixture f;
    f.scale.setBaseIndex(8);
    // The arguments are value, index, tag. Index 12 less the base 8 is diamond 4; 3 and 16 give -5
    // and 8, which are dropped. Tag 99 differs from the scale's own 12, yet the value is taken.
    f.scale.setFloatValueIndexForTag(20, 12, 99);
    f.scale.setFloatValueIndexForTag(30, 3, 99);
    f.scale.setFloatValueIndexForTag(30, 16, 99);
    EXPECT_FLOAT_EQ(f.scale.timingOffset(4), 20);
    for (int32_t i : {0, 1, 2, 3, 5, 6, 7}) EXPECT_FLOAT_EQ(f.scale.timingOffset(i), 0) << i;
    // Indexes outside 0 to 7 are ignored; more than eight divisions become eight.
    f.scale.setTimingOffset(11, 8);
    f.scale.setTimingOffset(11, -1);
    EXPECT_FLOAT_EQ(f.scale.timingOffset(8), 0);
    f.scale.setNumTimeDivisions(12);
    EXPECT_EQ(f.scale.numTimeDivisions(), 8);
    f.scale.setNumTimeDivisions(0);
    EXPECT_EQ(f.scale.numTimeDivisions(), 1);
    f.scale.setNumTimeDivisions(4);
    EXPECT_FLOAT_EQ(f.scale.divisionWidth(), 64);
    // The groove length by tag, logged, nothing reported.
    f.scale.setGrooveLenTag(30);
    f.scale.setIntValueForTag(3, 30);
    EXPECT_EQ(f.scale.grooveLength(), 3u);
    EXPECT_EQ(f.scale.getTagAtIndex(1), 30);
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVTimingScale, ScreenshotWithOffsets)
{
    ZVTimingScale scale(QRectF(0, 0, 256, 60), nullptr);
    scale.setFirstStepFixed(true);
    scale.setGrooveLength(1);
    scale.setAllTimingValues({0, 25, -20, 40, 0, 10, -35, 50});
    scale.setNumTimeDivisions(8);
    const QImage shot = ostrel_views_test::saveShot(&scale, "Steps/timing-scale-offsets");
    // Turns a y-up point into an image row: with a height of 60, y 31.5 is cut to 31 and read at
    // row 60 - 1 - 31 = 28.
    auto at = [&](double x, double y) { return probe(shot, int(x), ostrel_views_test::logicalSize(shot).height() - 1 - int(y)); };
    // Diamond 1 (middle picture: main colour around a white centre) stands at 48 - 7 + 8 = 49.
    const double left1 = scale.diamondXLocation(1);
    EXPECT_DOUBLE_EQ(left1, 49);
    EXPECT_TRUE(ostrel_views_test::sameColor(at(left1 + 7.5, 24 + 13), scale.mainColor(), 25));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(left1 + 7.5, 24 + 7.5), Qt::white, 25));
    // Beyond the one-beat groove: the off picture, grey.
    const double left5 = scale.diamondXLocation(5);
    EXPECT_TRUE(ostrel_views_test::sameColor(at(left5 + 7.5, 24 + 7.5), QColor(128, 128, 128), 10));
    // The horizon line and the ground.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(2, 23), QColor::fromHsvF(0, 0, 0.7), 3));
    // Both ground probes use x 2, left of diamond 0, which starts at 9.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(2, 45), QColor::fromHsvF(0, 0, 0.2), 3));
}

} // namespace
} // namespace ostrel_views
