/*
 * Pushes levels into the bar meter and the audio meter, then reads back strip rectangles, shown
 * values, lit lights, paint counts and rendered pixels. A push carries a value, an index that
 * selects the channel, and a tag. The value is limited to the meter's range, and a change of less
 * than one point of strip length leaves the shown value as it was. The bar fills in proportion to
 * that value, while the audio meter turns decibels into a position on a curve and then into a
 * number of lights. Each test builds its own meters, because what a push does depends on the value
 * already shown.
 */
#include "views/displays/ZVMeter.h"

#include "views/support/PaintRecorder.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;

TEST(ZVMeter, ChannelStripsByShape)
{
    // The longer side sets the direction: 2 is upright, 1 is lying. Strips repeat every 5 points
    // here, 3 of strip and 2 of gap.
    ZVMeter v(QRectF(0, 0, 10, 100), nullptr);
    v.layoutIfNeeded();
    EXPECT_EQ(v.orientation(), 2);
    EXPECT_FLOAT_EQ(v.channelWidth(), 3);
    EXPECT_EQ(v.meterRectForChannel(0), QRectF(0, 0, 3, 100));
    EXPECT_EQ(v.meterRectForChannel(1), QRectF(5, 0, 3, 100));
    ZVMeter h(QRectF(0, 0, 100, 10), nullptr);
    h.layoutIfNeeded();
    EXPECT_EQ(h.orientation(), 1);
    // View coordinates count y upwards, so the strip at y 7 to 10 is the upper one.
    EXPECT_EQ(h.meterRectForChannel(0), QRectF(0, 7, 100, 3));  // channel 0 at the top
    EXPECT_EQ(h.meterRectForChannel(1), QRectF(0, 2, 100, 3));
    // Counts are limited to 1 to 5 instead of being refused.
    h.setNumChannels(0);
    EXPECT_EQ(h.numChannels(), 1);
    h.setNumChannels(9);
    EXPECT_EQ(h.numChannels(), 5);
}

// Each sequence is pushed into channel 0 of a 100-point meter; the value shown after each push.
TEST(ZVMeter, PushedSequencesAndTheValuesShown)
{
    struct Case {
        float min, max;
        std::vector<float> pushed;
        std::vector<float> shown;
    };
    // One point is worth (max - min) / 100. Over 0..1 that is 0.01, so 0.505 is held at 0.5 and
    // 0.52 is taken. Over -90..6 it is 0.96, so -19.5 is held at -20. Then -19 is taken because it
    // is compared with the shown -20, not with the -19.5 pushed just before. NAN shows the
    // minimum.
    const std::vector<Case> cases = {
        // Silence after a peak is shown at once.
        {0, 100, {0, 50, 0}, {0, 50, 0}},
        {0, 1, {0.2f, 0.5f, 0.505f, 0.52f}, {0.2f, 0.5f, 0.5f, 0.52f}},
        {0, 1, {0.2f, 0.5f, 0.2f, 0.5f}, {0.2f, 0.5f, 0.2f, 0.5f}},
        {0, 1, {1.5f, -3, NAN, 0.5f}, {1, 0, 0, 0.5f}},
        {-90, 6, {-20, -19.5f, -19, NAN}, {-20, -20, -19, -90}},
        // No range: nothing is ever taken, nothing divides by zero.
        {5, 5, {1, 9}, {5, 5}},
    };
    for (const Case& c : cases) {
        ZVMeter m(QRectF(0, 0, 10, 100), nullptr);
        m.setMinValue(c.min);
        m.setMaxValue(c.max);
        for (size_t i = 0; i < c.pushed.size(); ++i) {
            m.setFloatValueIndexForTag(c.pushed[i], 0, 0);
            EXPECT_FLOAT_EQ(m.currValue(0), c.shown[i]) << "push " << i << " of case " << c.min << ".." << c.max;
        }
    }
}

TEST(ZVMeter, ValuesWithinAPointPaintNothing)
{
    ZVMeter m(QRectF(0, 0, 10, 100), nullptr);
    m.setMaxValue(100);
    PaintRecorder paints(&m);
    m.setFloatValueIndexForTag(40, 1, 0);
    EXPECT_EQ(paints.count(), 1);
    paints.reset();
    // A point is worth 1 here. The step from 39.2 to 40.9 is larger than that, but both lie within
    // 1 of the shown 40, so neither is taken.
    for (float v : {40.5f, 39.2f, 40.9f}) m.setFloatValueIndexForTag(v, 1, 0);
    // Channels outside 0..4 are ignored.
    m.setFloatValueIndexForTag(80, 5, 0);
    m.setFloatValueIndexForTag(80, -1, 0);
    EXPECT_EQ(paints.count(), 0);
    EXPECT_FLOAT_EQ(m.currValue(1), 40);
}

TEST(ZVMeter, ALayoutChangeEmptiesTheMeter)
{
    ZVMeter m(QRectF(0, 0, 10, 100), nullptr);
    m.setFloatValueIndexForTag(0.7f, 0, 0);
    EXPECT_FLOAT_EQ(m.currValue(0), 0.7f);
    // After a margin change and the layout that follows, the channel is back at the minimum and
    // shows a level again only after a new push.
    m.setMargin(1);
    m.layoutIfNeeded();
    EXPECT_FLOAT_EQ(m.currValue(0), 0);
}

// With a null parent the caller owns the meter.
ZVAudioMeter* audioMeterTestMake(QWidget* parent, const QRectF& frame)
{
    auto* m = new ZVAudioMeter(frame, parent);
    m->setMinValue(-90);
    m->setMaxValue(6);
    m->setMainColor(QColor(0, 200, 0));
    return m;
}

TEST(ZVAudioMeter, LightsOnTheMeterCurve)
{
    std::unique_ptr<ZVAudioMeter> m(audioMeterTestMake(nullptr, QRectF(0, 0, 10, 100)));
    m->layoutIfNeeded();
    EXPECT_EQ(m->numLights(), 33);
    EXPECT_EQ(m->redLightIndex(), 32);
    const float sixDown = ZVViewManager::instance().meterValueAt(-6);
    // Light i covers positions i/33 to (i+1)/33, so the truncated product is the light that
    // contains -6 dB. At exactly -6 the rounded-up count includes that light, hence the + 1 in the
    // table.
    EXPECT_EQ(m->yellowLightIndex(), static_cast<int32_t>(33 * sixDown));
    struct Case {
        float db;
        int32_t lit;
    };
    // The lights whose band the level has entered: ceil(33 × position).
    const Case cases[] = {{-90, 0}, {-80, 0}, {-6, m->yellowLightIndex() + 1}, {0, 33}, {6, 33}};
    for (const Case& c : cases) {
        m->setFloatValueIndexForTag(c.db, 0, 0);
        EXPECT_EQ(m->litLights(0), c.lit) << c.db << " dB";
    }
    m->setFloatValueIndexForTag(-3, 0, 0);
    const int32_t at3 = m->litLights(0);
    // More than one yellow light is lit, but the red one, index 32, needs all 33.
    EXPECT_GT(at3, m->yellowLightIndex() + 1);
    EXPECT_LT(at3, 33);
    EXPECT_DOUBLE_EQ(ZVAudioMeter::calcIntensityForChLevel(NAN, 0, 1), 0.0);
    // A straight line over -90..0 would give 0.1 for -81; the curve gives 0.
    EXPECT_DOUBLE_EQ(ZVAudioMeter::calcIntensityForChLevel(-81, -90, 0), 0.0);
    EXPECT_DOUBLE_EQ(ZVAudioMeter::calcIntensityForChLevel(0.5f, 0, 1), 0.5);
}

TEST(ZVAudioMeter, ChannelsCountFromTheTagIndex)
{
    std::unique_ptr<ZVAudioMeter> m(audioMeterTestMake(nullptr, QRectF(0, 0, 10, 100)));
    m->setTagIndex(2);
    m->setFloatValueIndexForTag(-10, 3, 99);
    EXPECT_FLOAT_EQ(m->currValue(1), -10);
    // With the tag index at 2, index 3 is channel 1, while 1, 7 and 12 would be channels -1, 5 and
    // 10 and are dropped.
    for (int32_t index : {1, 7, 12}) m->setFloatValueIndexForTag(-3, index, 0);
    for (int32_t c : {0, 2, 3, 4}) EXPECT_FLOAT_EQ(m->currValue(c), -90) << c;
}

int audioMeterTestCount(const QImage& image, const QRect& area, const QColor& colour)
{
    int n = 0;
    // QRect's bottom and right are the last pixels inside, so both loops include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += ostrel_views_test::sameColor(probe(image, x, y), colour, 10) ? 1 : 0;
    return n;
}

TEST(ZVAudioMeter, PicturesAtMinusTwentyAndMinusThreeDecibels)
{
    QWidget sheet;
    sheet.resize(130, 170);
    sheet.setAutoFillBackground(true);
    // These are declared after the sheet, so they are destroyed first and detach from it; the
    // sheet then deletes only the plain meter.
    std::unique_ptr<ZVAudioMeter> quiet(audioMeterTestMake(&sheet, QRectF(10, 10, 12, 150))),
        loud(audioMeterTestMake(&sheet, QRectF(40, 10, 12, 150)));
    auto* plain = new ZVMeter(QRectF(70, 10, 12, 150), &sheet);
    plain->setMainColor(QColor(0, 200, 0));
    for (int c = 0; c < 2; ++c) {
        quiet->setFloatValueIndexForTag(-20, c, 0);
        loud->setFloatValueIndexForTag(-3, c, 0);
        plain->setFloatValueIndexForTag(c == 0 ? 0.5f : 0.25f, c, 0);
    }
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("Meter/audio-minus20-minus3-and-bar"));
    const QRect quietArea(10, 10, 12, 150), loudArea(40, 10, 12, 150);
    // -20 dB lies below the yellow light at -6, so only green may show.
    EXPECT_EQ(audioMeterTestCount(shot, quietArea, QColor(Qt::yellow)), 0);
    EXPECT_GT(audioMeterTestCount(shot, quietArea, QColor(0, 200, 0)), 20);
    EXPECT_GT(audioMeterTestCount(shot, loudArea, QColor(Qt::yellow)), 4);
    EXPECT_EQ(audioMeterTestCount(shot, loudArea, QColor(Qt::red)), 0);
    // The bar meter: channel 0 half full (75 of 150 points), channel 1 a quarter.
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 71, 160 - 70), QColor(0, 200, 0)));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 71, 160 - 80), QColor(0, 200, 0)));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 76, 160 - 35), QColor(0, 200, 0)));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 76, 160 - 40), QColor(0, 200, 0)));
}

} // namespace
} // namespace ostrel_views
