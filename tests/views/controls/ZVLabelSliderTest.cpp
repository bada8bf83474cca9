#include "views/controls/ZVLabelSlider.h"

#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;

TEST(ZVLabelSlider, ThreeBandsTicksAndLabels)
{
    ZVLabelSlider s(QRectF(0, 0, 200, 30), nullptr);
    EXPECT_FLOAT_EQ(s.labelWidth(), 10);
    EXPECT_FLOAT_EQ(s.sliderMinPixel(), 6);
    EXPECT_FLOAT_EQ(s.sliderMaxPixel(), 194);
    EXPECT_EQ(s.getCurrThumbRect(), QRectF(1, 10, 10, 10));
    s.setFloatValue(1);
    EXPECT_EQ(s.getCurrThumbRect(), QRectF(189, 10, 10, 10));
    EXPECT_EQ(s.topTickRect(0.5f), QRectF(100, 20, 1, 5));
    EXPECT_EQ(s.bottomTickRect(0.5f), QRectF(100, 5, 1, 5));
    EXPECT_FLOAT_EQ(s.topLabelPoint(0.5f).x(), 103);
}

// A top label's line box, from the font's own ascent and descent at the place it is drawn, lies
// inside the view and below the frame along the top edge; where the band holds a whole line,
// the label keeps its place a point above the tick's foot.
TEST(ZVLabelSlider, TopLabelsStayClearOfTheFrame)
{
    struct Case {
        double height;
        bool roomy;  // the top band holds a whole line of the font
    };
    for (const Case& c : {Case{30, false}, Case{24, false}, Case{36, false}, Case{60, true}, Case{90, true}}) {
        SCOPED_TRACE(c.height);
        ZVLabelSlider s(QRectF(0, 0, 300, c.height), nullptr);
        s.setViewStyle(0);
        const QString text = QStringLiteral("Max Hq");
        s.addTopLabel(text, 0.5f);
        const QFontMetricsF metrics(s.fontAttrs().font);
        const QPointF at = s.topLabelPoint(0.5f);
        // The box in the view's y-up terms: from the foot of the line to an ascent and a descent above.
        const QRectF box(at.x(), at.y(), metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
        EXPECT_LE(box.y() + box.height(), c.height - 1) << "reaches the frame";
        EXPECT_GE(box.y(), 1);
        EXPECT_LE(box.x() + box.width(), s.bounds().width() - 1);
        if (c.roomy) {
            EXPECT_DOUBLE_EQ(at.y(), 2 * s.labelWidth() + 1);
        }
        // The frame's row stays the border colour and the row under it holds ink of the label.
        const QImage shot = ostrel_views_test::grabImage(&s);
        int ink = 0;
        for (int x = int(box.x()); x < int(box.x() + box.width()); ++x) {
            EXPECT_TRUE(ostrel_views_test::sameColor(shot.pixelColor(x, 0), s.borderColor(), 3)) << x;
            const int row = int(c.height - (box.y() + metrics.descent() + metrics.capHeight())) + 1;
            ink += shot.pixelColor(x, row).value() < 128 ? 1 : 0;
        }
        EXPECT_GT(ink, 0);
    }
}

TEST(ZVLabelSlider, TopLabelClicksJumpAndReport)
{
    struct Case {
        uint32_t mode;
        QPoint at;  // y-up
        std::vector<std::string> reports;
        float value;
    };
    const std::vector<Case> cases = {
        {2, {120, 25}, {"viewChangedFloatValue 4 0.5"}, 0.5f},
        {0, {120, 25}, {"viewChangedIntValue 4 5"}, 5},
        {2, {160, 25}, {}, 0},  // beside every label
        {2, {110, 3}, {}, 0},   // the bottom band holds labels that cannot be clicked
    };
    for (const Case& c : cases) {
        ZVLabelSlider s(QRectF(0, 0, 200, 30), nullptr);
        RecordingDelegate d;
        s.setDelegate(&d);
        s.setTag(4);
        s.setMode(c.mode);
        if (c.mode != 2) s.setMaxValue(10);
        s.addTopLabel(QStringLiteral("half"), c.mode == 2 ? 0.5f : 5);
        s.addBottomLabel(QStringLiteral("low"), c.mode == 2 ? 0.5f : 5);
        ostrel_views_test::click(&s, QPoint(c.at.x(), 30 - c.at.y()));
        EXPECT_EQ(d.lines, c.reports) << c.at.x() << "," << c.at.y();
        EXPECT_FLOAT_EQ(s.floatValue(), c.value);
    }
}

TEST(ZVLabelSlider, MiddleBandBehavesAsAPlainSliderAndDisabledIgnoresClicks)
{
    ZVLabelSlider s(QRectF(0, 0, 200, 30), nullptr);
    RecordingDelegate d;
    s.setDelegate(&d);
    ostrel_views_test::click(&s, QPoint(100, 15));
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_FLOAT_EQ(s.pixelValue(), 95);
    d.clear();
    s.setViewEnabled(false);
    s.addTopLabel(QStringLiteral("x"), 0.5f);
    ostrel_views_test::click(&s, QPoint(105, 5));
    EXPECT_TRUE(d.empty());
    // Disabled: the background and the blue band only.
    const QImage shot = ostrel_views_test::saveShot(&s, QStringLiteral("LabelSlider/disabled"));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 50, 15), QColor(0, 0, 255)));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 95, 15), QColor(0, 0, 255)));
}

TEST(ZVLabelSlider, Picture)
{
    ZVLabelSlider s(QRectF(0, 0, 200, 30), nullptr);
    s.addTopLabel(QStringLiteral("0"), 0);
    s.addTopLabel(QStringLiteral("half"), 0.5f);
    s.addBottomLabel(QStringLiteral("low"), 0.25f);
    s.setFloatValue(0.75f);
    s.setViewStyle(0);
    const QImage shot = ostrel_views_test::saveShot(&s, QStringLiteral("LabelSlider/labels-and-thumb"));
    // The thumb around x = 147 (6 + 0.75 × 188), in the main colour, over the blue band.
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 144, 15), QColor(0, 0, 255), 20));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 120, 15), QColor(0, 0, 255), 20));
}

} // namespace
} // namespace ostrel_views
