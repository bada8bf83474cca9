// The sequence view: step lines a step's beat length apart, note bars placed by note number from
// the view's current centre, nothing for other event types, and only the background without a
// data source.
#include "views/steps/ZVSeqView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

// A sequence kept as plain events per step, answering as the view asks.
struct SeqViewSteps : ZVSeqDataSource {
    struct Ev {
        uint32_t type;
        float note;
    };
    std::vector<std::vector<Ev>> steps = std::vector<std::vector<Ev>>(16);
    uint32_t numSteps() override { return uint32_t(steps.size()); }
    float beatLengthForStep(uint32_t) override { return 0.25f; }
    uint32_t numEventsAtStep(uint32_t s) override { return s < steps.size() ? uint32_t(steps[s].size()) : 0; }
    uint32_t eventAt(uint32_t s, uint32_t i, float* a1, float* a2, float* a3) override
    {
        if (s >= steps.size() || i >= steps[s].size()) return 0;
        *a1 = steps[s][i].note;
        *a2 = *a3 = 0.5f;
        return steps[s][i].type;
    }
};

TEST(ZVSeqView, SixteenQuarterBeatStepsDrawLinesThirtyTwoApart)
{
    SeqViewSteps steps;
    ZVSeqView view(QRectF(0, 0, 528, 184), nullptr);
    EXPECT_TRUE(view.stepLineXs().isEmpty()) << "no source, no lines";
    view.setDataSource(&steps);
    const QVector<float> xs = view.stepLineXs();
    ASSERT_EQ(xs.size(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(xs[i], 8 + 32 * i) << i;
    EXPECT_FLOAT_EQ(xs.last(), 488);
}

TEST(ZVSeqView, NotesSitByNumberAroundTheCentreAndOtherTypesDrawNothing)
{
    SeqViewSteps steps;
    steps.steps[0] = {{4001, 60}};
    steps.steps[2] = {{4001, 62}, {4002, 70}};
    steps.steps[5] = {{0, 64}};
    ZVSeqView view(QRectF(0, 0, 528, 184), nullptr);
    view.setDataSource(&steps);
    const QVector<QRectF> bars = view.noteRects();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0], QRectF(8, 92, 30, 15));
    EXPECT_EQ(bars[1], QRectF(72, 92 + 36, 30, 15));
    EXPECT_EQ(view.rectForEvent(4002, 70, 0, 0), QRectF(0, 0, 1, 1));

    // A taller view keeps note 60 on its centre.
    view.setFrame(QRectF(0, 0, 528, 300));
    EXPECT_EQ(view.noteRects()[0], QRectF(8, 150, 30, 15));

    // Drawn: red inside a bar (y-up 92 to 107 is Qt 77 to 92 at height 184), black on a line,
    // the background elsewhere; the event of another type leaves its place empty.
    view.setFrame(QRectF(0, 0, 528, 184));
    const QImage image = ostrel_views_test::saveShot(&view, QStringLiteral("SeqView/twoNotes"));
    EXPECT_TRUE(sameColor(probe(image, 20, 184 - 100), QColor(Qt::red)));
    EXPECT_TRUE(sameColor(probe(image, 90, 184 - 136), QColor(Qt::red)));
    EXPECT_TRUE(sameColor(probe(image, 40, 100), QColor(Qt::black)));
    EXPECT_TRUE(sameColor(probe(image, 20, 30), QColor(Qt::darkGray)));
    EXPECT_TRUE(sameColor(probe(image, 90, 184 - 80), QColor(Qt::darkGray))) << "note 60 drawn only at step 0";
}

TEST(ZVSeqView, WithoutDataOnlyTheBackgroundIsDrawn)
{
    ZVSeqView view(QRectF(0, 0, 200, 100), nullptr);
    const QImage image = ostrel_views_test::grabImage(&view);
    for (const QPoint& at : {QPoint(8, 50), QPoint(20, 50), QPoint(100, 10), QPoint(199, 99)})
        EXPECT_TRUE(sameColor(probe(image, at), QColor(Qt::darkGray))) << at.x() << "," << at.y();
    EXPECT_EQ(ostrel_views_test::pixelsLeftUnpainted(view), 0);
}

} // namespace
} // namespace ostrel_views
