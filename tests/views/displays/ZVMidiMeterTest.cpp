/*
 * Pushes values into three small display views and reads back their state, colours, repaint counts
 * and rendered pixels. The MIDI meter's note lamp follows its value directly, while its other
 * three lamps go dark after a fixed number of animate() calls, so those tests count ticks exactly.
 * Picture tests place the views in y-up coordinates but probe the saved image in Qt's y-down
 * pixels, so they convert heights by hand.
 */
#include "views/displays/ZVCvMeter.h"
#include "views/displays/ZVLed.h"
#include "views/displays/ZVMidiMeter.h"

#include "views/support/PaintRecorder.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_views {
namespace {

using ostrel_views_test::PaintRecorder;
using ostrel_views_test::probe;

// A dark lamp is an invalid colour, so validity comes first. ASSERT_TRUE needs a function
// returning void and leaves just this helper; the calling test carries on.
void midiMeterExpectLamp(const ZVMidiMeter& m, ZVMidiMeter::Lamp lamp, float hueDegrees, float brightness)
{
    const QColor c = m.lampColor(lamp);
    ASSERT_TRUE(c.isValid()) << "lamp " << lamp << " dark";
    EXPECT_NEAR(c.hsvHueF() * 360, hueDegrees, 1.0) << "lamp " << lamp;
    EXPECT_NEAR(c.valueF(), brightness, 0.01) << "lamp " << lamp;
    EXPECT_NEAR(c.hsvSaturationF(), 0.8, 0.01);
}

TEST(ZVMidiMeter, NoteLampFollowsItsValuesAtOnce)
{
    ZVMidiMeter m(QRectF(0, 0, 60, 15), nullptr);
    m.setNoteNum(60, 1, 3);
    midiMeterExpectLamp(m, ZVMidiMeter::kNoteLamp, 200, 1.0f);
    // A lit lamp runs from half to full brightness: 0.5 + 0.5 × 0.5 = 0.75.
    m.setNoteNum(60, 0.5f, 3);
    midiMeterExpectLamp(m, ZVMidiMeter::kNoteLamp, 200, 0.75f);
    m.setNoteNum(60, 0, 3);
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kNoteLamp).isValid());
}

TEST(ZVMidiMeter, ModifierControllerAndProgramLampsDecay)
{
    ZVMidiMeter m(QRectF(0, 0, 60, 15), nullptr);
    // The size of the bend sets the brightness, not its sign: 0.5 + 0.5 × |−1| = 1.
    m.setNoteModifier(ZVMidiMeter::kPitchWheel, -1, 0);
    midiMeterExpectLamp(m, ZVMidiMeter::kModifierLamp, 265, 1.0f);
    // Channel pressure while the wheel is off centre: the colour stays the wheel's.
    m.setNoteModifier(ZVMidiMeter::kChannelPressure, 0.5f, 0);
    midiMeterExpectLamp(m, ZVMidiMeter::kModifierLamp, 265, 1.0f);
    m.setCtlType(ZVMidiMeter::kControlChange, 7, 0.5f, 0);
    midiMeterExpectLamp(m, ZVMidiMeter::kControllerLamp, 65, 0.75f);
    m.setProgEvent(ZVMidiMeter::kProgramChange, 0);
    midiMeterExpectLamp(m, ZVMidiMeter::kProgramLamp, 20, 1.0f);
    for (int tick = 0; tick < 20; ++tick) m.animate();
    EXPECT_TRUE(m.lampColor(ZVMidiMeter::kModifierLamp).isValid());
    EXPECT_TRUE(m.lampColor(ZVMidiMeter::kControllerLamp).isValid());
    EXPECT_TRUE(m.lampColor(ZVMidiMeter::kProgramLamp).isValid());
    m.animate();  // the 21st tick after the events
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kModifierLamp).isValid());
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kControllerLamp).isValid());
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kProgramLamp).isValid());
    // Going dark also clears the values behind the modifier lamp, so the next modifier picks the
    // colour afresh.
    EXPECT_EQ(m.pitchBend(), 0);
    EXPECT_EQ(m.chPressure(), 0);
    EXPECT_EQ(m.aTouch(), 0);
    // Another kind only restarts the decay: a pressure 15 ticks old lives 20 more.
    m.setNoteModifier(ZVMidiMeter::kPolyPressure, 0.2f, 0);
    midiMeterExpectLamp(m, ZVMidiMeter::kModifierLamp, 330, 0.6f);
    for (int tick = 0; tick < 15; ++tick) m.animate();
    m.setNoteModifier(4010, 0.9f, 0);
    EXPECT_NEAR(m.aTouch(), 0.2f, 1e-6);
    for (int tick = 0; tick < 20; ++tick) m.animate();
    EXPECT_TRUE(m.lampColor(ZVMidiMeter::kModifierLamp).isValid());
    m.animate();
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kModifierLamp).isValid());
}

TEST(ZVMidiMeter, PackedActivityValue)
{
    ZVMidiMeter m(QRectF(0, 0, 60, 15), nullptr);
    // One byte per activity, lowest first: note 127, bend 64, controller 1, program 0. The bend
    // byte maps 0..127 onto −1..1, so 64 gives 128 / 127 − 1 ≈ 0.008, just above centre, and
    // lights the lamp at about 0.504.
    m.setIntValue(127 | (64 << 8) | (1 << 16));
    midiMeterExpectLamp(m, ZVMidiMeter::kNoteLamp, 200, 1.0f);
    EXPECT_NEAR(m.pitchBend(), 64.0f * 2 / 127 - 1, 1e-6);
    midiMeterExpectLamp(m, ZVMidiMeter::kModifierLamp, 190, 0.5f + 0.5f * (64.0f * 2 / 127 - 1));
    EXPECT_EQ(m.ctlType(), ZVMidiMeter::kControlChange);
    EXPECT_NEAR(m.ctlValue(), 1.0f / 127, 1e-6);
    EXPECT_EQ(m.progNum(), 0);
    // A top byte of 0xff makes the value negative, so this covers the sign bit. The note byte is
    // now 0, which darkens the note lamp without waiting for ticks.
    m.setIntValue(static_cast<int32_t>(0xff000000u));
    EXPECT_EQ(m.progNum(), 1);
    EXPECT_FALSE(m.lampColor(ZVMidiMeter::kNoteLamp).isValid());
}

TEST(ZVMidiMeter, RowOrGridByShape)
{
    // A 60 × 15 frame gives four cells in a row, a 20 × 22 one gives two by two. Origins are y-up,
    // so in the grid the note lamp at (0, 11) sits above the modifier lamp at (0, 0).
    ZVMidiMeter row(QRectF(0, 0, 60, 15), nullptr);
    row.recalcLayout();
    EXPECT_FLOAT_EQ(row.cellWidth(), 15);
    EXPECT_EQ(row.lampOrigin(ZVMidiMeter::kProgramLamp), QPointF(45, 0));
    EXPECT_EQ(row.lampPath(ZVMidiMeter::kControllerLamp).boundingRect(), QRectF(30, 0, 15, 15));
    ZVMidiMeter grid(QRectF(0, 0, 20, 22), nullptr);
    grid.recalcLayout();
    EXPECT_FLOAT_EQ(grid.cellWidth(), 10);
    EXPECT_FLOAT_EQ(grid.cellHeight(), 11);
    EXPECT_EQ(grid.lampOrigin(ZVMidiMeter::kNoteLamp), QPointF(0, 11));
    EXPECT_EQ(grid.lampOrigin(ZVMidiMeter::kModifierLamp), QPointF(0, 0));
    EXPECT_EQ(grid.lampOrigin(ZVMidiMeter::kControllerLamp), QPointF(10, 11));
    EXPECT_EQ(grid.lampPath(ZVMidiMeter::kProgramLamp).boundingRect(), QRectF(10, 0, 9, 10));
}

TEST(ZVMidiMeter, ADarkMeterPaintsNothingOnTheTick)
{
    ZVMidiMeter m(QRectF(0, 0, 60, 15), nullptr);
    PaintRecorder paints(&m);
    for (int tick = 0; tick < 30; ++tick) m.animate();
    EXPECT_EQ(paints.count(), 0);
    m.setCtlType(ZVMidiMeter::kControlChange, 1, 1, 0);
    EXPECT_EQ(paints.count(), 1);
    paints.reset();
    // Ticks repaint nothing while the picture stays the same; the 21st darkens the lamp and costs
    // one paint.
    for (int tick = 0; tick < 20; ++tick) m.animate();
    EXPECT_EQ(paints.count(), 0);
    m.animate();
    EXPECT_EQ(paints.count(), 1);
}

TEST(ZVMidiMeter, PicturesLitAndDark)
{
    QWidget sheet;
    sheet.resize(100, 60);
    sheet.setAutoFillBackground(true);
    // The meters are stack children declared after their parent: they are destroyed first and
    // detach from it, so the sheet does not delete them.
    ZVMidiMeter lit(QRectF(5, 40, 60, 15), &sheet), dark(QRectF(5, 20, 60, 15), &sheet),
        grid(QRectF(75, 30, 20, 22), &sheet);
    for (ZVMidiMeter* m : {&lit, &grid}) {
        m->setNoteNum(60, 1, 0);
        m->setNoteModifier(ZVMidiMeter::kPitchWheel, -1, 0);
        m->setCtlType(ZVMidiMeter::kControlChange, 1, 1, 0);
        m->setProgEvent(ZVMidiMeter::kProgramChange, 0);
    }
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("MidiMeter/lit-dark-grid"));
    // The lit meter spans 40 to 55 from the bottom of a 60-point sheet, so Qt y 12 falls near its
    // middle; the dark one gives 32.
    const int litRow = 60 - 40 - 8, darkRow = 60 - 20 - 8;
    for (ZVMidiMeter::Lamp lamp : {ZVMidiMeter::kNoteLamp, ZVMidiMeter::kModifierLamp, ZVMidiMeter::kControllerLamp,
                                   ZVMidiMeter::kProgramLamp}) {
        const int x = 5 + 15 * lamp + 7;
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, x, litRow), lit.lampColor(lamp), 3)) << lamp;
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, x, darkRow), dark.background2Color(), 3)) << lamp;
    }
}

TEST(ZVCvMeter, ColourByDecade)
{
    struct Case {
        float value, hue, brightness;
    };
    // Colour ignores the sign. Within a range brightness grows: 5 between 1 and 10 gives 0.5 + 0.5
    // × 5 / 10 = 0.75, and 1.0001 about 0.55. Exactly 1 has hue 130, against 51 for 0.5 and 177
    // for 1.0001.
    const Case cases[] = {
        {0.5f, 51, 0.75f},   {-0.5f, 51, 0.75f},  {1, 130, 0.75f},    {-1, 130, 0.75f},     {1.0001f, 177, 0.55f},
        {5, 177, 0.75f},     {50, 208, 0.75f},    {500, 255, 0.75f},  {-500, 255, 0.75f},   {5000, 285, 0.5f},
    };
    for (const Case& c : cases) {
        const QColor colour = ZVCvMeter::colorForValue(c.value);
        EXPECT_NEAR(colour.hsvHueF() * 360, c.hue, 1.0) << c.value;
        EXPECT_NEAR(colour.valueF(), c.brightness, 0.01) << c.value;
    }
    EXPECT_FALSE(ZVCvMeter::colorForValue(0).isValid());
    EXPECT_FALSE(ZVCvMeter::colorForValue(NAN).isValid());
}

TEST(ZVCvMeter, TakesChangesAboveFivePercent)
{
    ZVCvMeter m(QRectF(0, 0, 20, 20), nullptr);
    PaintRecorder paints(&m);
    struct Step {
        float pushed, shown;
        int paints;
    };
    // The steps share one meter, so their order matters. A push is compared with the value shown,
    // not the last one pushed: 1.04 is dropped, and 1.06 is then taken for being 6 percent from 1.
    // From 0 even −0.001 counts as a change, and NaN is stored as 0.
    const Step steps[] = {{1, 1, 1}, {1.04f, 1, 0}, {1.06f, 1.06f, 1}, {0, 0, 1}, {0, 0, 0}, {-0.001f, -0.001f, 1},
                          {NAN, 0, 1}};
    for (const Step& s : steps) {
        paints.reset();
        m.setFloatValue(s.pushed);
        EXPECT_FLOAT_EQ(m.cvValue(), s.shown) << s.pushed;
        EXPECT_EQ(paints.count(), s.paints) << s.pushed;
    }
}

TEST(ZVCvMeter, PicturesAtHalfMinusFiveAndFiveHundred)
{
    QWidget sheet;
    sheet.resize(100, 30);
    sheet.setAutoFillBackground(true);
    ZVCvMeter half(QRectF(5, 5, 20, 20), &sheet), minusFive(QRectF(35, 5, 20, 20), &sheet),
        fiveHundred(QRectF(65, 5, 20, 20), &sheet);
    half.setFloatValue(0.5f);
    minusFive.setFloatValue(-5);
    fiveHundred.setFloatValue(500);
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("CvMeter/half-minus5-500"));
    // Qt y 10 lies in the upper half of a meter spanning 5 to 25, y 20 in the lower. Positive
    // values light the upper half, negative ones the lower.
    const int upper = 30 - 5 - 15, lower = 30 - 5 - 5;
    const QColor dark = half.background2Color();
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 15, upper), ZVCvMeter::colorForValue(0.5f), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 15, lower), dark, 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 45, upper), dark, 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 45, lower), ZVCvMeter::colorForValue(-5), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 75, upper), ZVCvMeter::colorForValue(500), 3));
}

TEST(ZVLed, LitAboveZeroWithItsColourOptions)
{
    ZVLed led(QRectF(0, 0, 12, 12), nullptr);
    led.setViewStyle(0);
    led.setMainColor(QColor(0, 255, 0));
    led.setAltColor(QColor(0, 60, 0));
    const QColor grey(128, 128, 128);
    struct Case {
        float value;
        bool showOff, whiteBezel;
        QColor fill, frame;
    };
    // The fill is the main colour above zero, else the alternate colour if showOff is set, else
    // grey. A white frame needs a lit LED and both options, so {1, false, true} keeps the grey
    // frame.
    const Case cases[] = {
        {0, true, true, QColor(0, 60, 0), grey},           {-1, true, true, QColor(0, 60, 0), grey},
        {0.001f, true, true, QColor(0, 255, 0), Qt::white}, {1, true, false, QColor(0, 255, 0), grey},
        {1, false, true, QColor(0, 255, 0), grey},          {0, false, true, grey, grey},
    };
    for (const Case& c : cases) {
        led.setFloatValue(c.value);
        led.setShowColorWhenOff(c.showOff);
        led.setUseWhiteBezelWhenOn(c.whiteBezel);
        EXPECT_EQ(led.fillColor(), c.fill) << c.value;
        EXPECT_EQ(led.frameColor(), c.frame) << c.value;
        const QImage shot = ostrel_views_test::grabImage(&led);
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 6, 6), c.fill)) << c.value;
        EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 0, 6), c.frame)) << c.value;
    }
    PaintRecorder paints(&led);
    // The last case left exactly these two settings, so setting them again must not repaint.
    // Reordering the table would upset this check.
    led.setShowColorWhenOff(false);
    led.setUseWhiteBezelWhenOn(true);
    EXPECT_EQ(paints.count(), 0);
}

} // namespace
} // namespace ostrel_views
