#include "views/displays/ZVAudioWaveform.h"

#include "views/ZCGlobals.h"
#include "views/ZVView.h"

#include "views/support/DragEvents.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

const QColor kTrace = QColor::fromRgbF(0.8745098f, 0.6705882f, 0.0f);

// A delegate that takes the files whose names end as it is told.
class FileDelegate : public ostrel_views_test::RecordingDelegate {
public:
    QString takes = QStringLiteral(".wav");
    bool canLoadFile(const QString& path) override
    {
        lines.push_back("canLoadFile " + path.toStdString());
        return path.endsWith(takes);
    }
    void viewWantsBrowserFocus(ZVView* view) override
    {
        lines.push_back("viewWantsBrowserFocus " + std::to_string(view ? view->tag() : -1));
    }
};

// One period of a sine per 600 columns, as min/max pairs, at the given amplitude.
std::vector<float> sinePicture(int32_t values, float amplitude)
{
    std::vector<float> v(static_cast<size_t>(values));
    for (int32_t i = 0; i < values / 2; ++i) {
        const float s = amplitude * std::sin(2.0f * float(M_PI) * float(i) / float(values / 2));
        v[size_t(2 * i)] = s * 0.9f;
        v[size_t(2 * i + 1)] = s;
    }
    return v;
}

struct WaveFixture {
    // 600 columns between margins of 7.
    ZVAudioWaveform view{QRectF(0, 0, 614, 120), nullptr};
    FileDelegate delegate;
    WaveFixture()
    {
        view.setDelegate(&delegate);
        view.setTag(5);
        view.setSampleStartTag(11);
        view.setLoopStartTag(12);
        view.setLoopEndTag(13);
    }
    // Qt's row of a y counted from the bottom.
    int qtY(float y) const { return int(std::lround(120 - y)); }
};

TEST(ZVAudioWaveform, SizesAndTheDrawnCount)
{
    WaveFixture f;
    EXPECT_EQ(f.view.numSamples(), 0);
    const std::vector<float> big = sinePicture(1200, 0.5f);
    ASSERT_TRUE(f.view.setAudioSamples(big.data(), 1200));
    EXPECT_EQ(f.view.numSamples(), 1200);
    // Two points a column, columns from the margin on.
    EXPECT_FLOAT_EQ(f.view.pointAt(0).x(), 7.5f);
    EXPECT_FLOAT_EQ(f.view.pointAt(1).x(), 7.5f);
    EXPECT_FLOAT_EQ(f.view.pointAt(1199).x(), 7.5f + 599);
    // The peak reaches the top of the drawing height whatever the amplitude.
    float top = 0;
    for (int32_t i = 0; i < 1200; ++i) top = std::max(top, float(f.view.pointAt(i).y()));
    EXPECT_NEAR(top, f.view.baseY() + f.view.yRange(), 1e-3);

    struct Case {
        int32_t size, start;
        bool taken;
        int32_t drawn;
    };
    // Each case after a picture of 1200 values: the drawn count changes only with a picture of
    // 101 values or more; a picture that would reach value 2401 is refused and changes nothing.
    const Case cases[] = {{100, 0, true, 1200},   {101, 0, true, 101},    {2400, 0, true, 2400},
                          {2401, 0, false, 1200}, {2400, 1, false, 1200}, {1, 2399, true, 1200}};
    const std::vector<float> values(2401, 0.25f);
    for (const Case& c : cases) {
        ASSERT_TRUE(f.view.setAudioSamples(big.data(), 1200));
        testing::internal::CaptureStderr();
        EXPECT_EQ(f.view.setAudioSamples(values.data(), c.size, c.start), c.taken) << c.size << "@" << c.start;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.view.numSamples(), c.drawn) << c.size << "@" << c.start;
        const std::string line = "ZVAudioWaveform setAudioSamples, size: " + std::to_string(c.size) +
                                 " start: " + std::to_string(c.start) + " TOO BIG!";
        EXPECT_EQ(err.find(line) != std::string::npos, !c.taken) << err;
        if (!c.taken) {
            EXPECT_FLOAT_EQ(f.view.sampleAt(1199), big[1199]);
        }
    }
}

TEST(ZVAudioWaveform, PictureOfSilenceAndNonFiniteValuesIsFlat)
{
    WaveFixture f;
    std::vector<float> quiet(1200, 0.0f);
    quiet[10] = std::numeric_limits<float>::quiet_NaN();
    quiet[11] = std::numeric_limits<float>::infinity();
    quiet[12] = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(f.view.setAudioSamples(quiet.data(), 1200));
    for (int32_t i = 0; i < 1200; ++i) ASSERT_FLOAT_EQ(float(f.view.pointAt(i).y()), f.view.baseY()) << i;
    f.view.setLoopEnd(0);
    f.view.setLoopStart(0);
    const QImage shot = ostrel_views_test::saveShot(&f.view, QStringLiteral("AudioWaveform/silence"));
    // The flat line at the centre row, nothing of the trace a few rows above it.
    EXPECT_TRUE(sameColor(probe(shot, 300, f.qtY(f.view.baseY()) - 1), kTrace, 40) ||
                sameColor(probe(shot, 300, f.qtY(f.view.baseY())), kTrace, 40));
    EXPECT_FALSE(sameColor(probe(shot, 300, f.qtY(f.view.baseY()) - 10), kTrace, 40));
}

TEST(ZVAudioWaveform, PictureOfASineWithMarkersByTag)
{
    WaveFixture f;
    const std::vector<float> sine = sinePicture(1200, 0.5f);
    ASSERT_TRUE(f.view.setAudioSamples(sine.data(), 1200));
    f.view.setFloatValueForTag(25, 11);
    f.view.setFloatValueIndexForTag(50, 3, 12);
    f.view.setFloatValueForTag(75, 13);
    // Tag 0 is no marker: nothing moves.
    f.view.setFloatValueForTag(90, 0);
    EXPECT_FLOAT_EQ(f.view.sampleStart(), 25);
    EXPECT_FLOAT_EQ(f.view.loopStart(), 50);
    EXPECT_FLOAT_EQ(f.view.loopEnd(), 75);
    EXPECT_EQ(f.view.getNumTags(), 4);
    EXPECT_EQ(f.view.getTagAtIndex(0), 5);
    EXPECT_EQ(f.view.getTagAtIndex(3), 13);
    EXPECT_EQ(f.view.getTagAtIndex(4), 0);

    const QImage shot = ostrel_views_test::saveShot(&f.view, QStringLiteral("AudioWaveform/sine-markers"));
    const int markerRow = 30;
    EXPECT_TRUE(sameColor(probe(shot, int(f.view.markerX(25)), markerRow), QColor(0, 255, 0)));
    EXPECT_TRUE(sameColor(probe(shot, int(f.view.markerX(50)), markerRow), QColor(0, 0, 255)));
    EXPECT_TRUE(sameColor(probe(shot, int(f.view.markerX(75)), markerRow), QColor(255, 0, 0)));
    // The sine's maximum is at column 150 (under the start marker): beside it the trace reaches
    // the top of the drawing height and stays above the centre; beside column 450 (its minimum,
    // under the loop end) it reaches the bottom.
    const int top = f.qtY(f.view.baseY() + f.view.yRange());
    EXPECT_TRUE(sameColor(probe(shot, 7 + 148, top + 1), kTrace, 60));
    EXPECT_FALSE(sameColor(probe(shot, 7 + 148, f.qtY(f.view.baseY()) + 5), kTrace, 60));
    EXPECT_TRUE(sameColor(probe(shot, 7 + 452, f.qtY(f.view.baseY() - f.view.yRange()) - 1), kTrace, 60));

    f.view.setShowStartMarker(false);
    const QImage hidden = ostrel_views_test::saveShot(&f.view, QStringLiteral("AudioWaveform/start-hidden"));
    EXPECT_FALSE(sameColor(probe(hidden, int(f.view.markerX(25)), markerRow), QColor(0, 255, 0)));
    EXPECT_TRUE(sameColor(probe(hidden, int(f.view.markerX(50)), markerRow), QColor(0, 0, 255)));
}

TEST(ZVAudioWaveform, DropsDecidedByTheDelegate)
{
    WaveFixture f;
    ostrel_views_test::DragEvents drag(&f.view);
    struct Case {
        QStringList files;
        bool browser;
        bool taken;
    };
    const Case cases[] = {
        {{QStringLiteral("/a/kick.wav"), QStringLiteral("/a/notes.txt")}, false, true},
        {{QStringLiteral("/a/kick.wav")}, true, true},
        {{QStringLiteral("/a/notes.txt"), QStringLiteral("/a/kick.wav")}, false, false},
    };
    for (const Case& c : cases) {
        f.delegate.clear();
        QMimeData data;
        zvSetDraggedFiles(&data, c.files);
        if (c.browser) zvSetDragData(&data, ZCGlobals::shared().browser, QByteArray("1"));
        const auto entered = drag.enter(&data, QPointF(100, 50));
        EXPECT_EQ(entered.accepted, c.taken) << c.files.join(',').toStdString();
        EXPECT_EQ(f.view.dropHighlighted(), c.taken);
        // The delegate is asked about the first file only.
        EXPECT_EQ(f.delegate.named("canLoadFile").front(), "canLoadFile " + c.files.first().toStdString());
        drag.drop(&data, QPointF(100, 50));
        EXPECT_FALSE(f.view.dropHighlighted());
        const auto drops = f.delegate.named("viewChangedDraggedFiles");
        if (c.taken) {
            ASSERT_EQ(drops.size(), 1u);
            EXPECT_EQ(drops[0], "viewChangedDraggedFiles 5 0 " + c.files.join(',').toStdString() + " " +
                                    (c.browser ? "1" : "0"));
        } else {
            EXPECT_TRUE(drops.empty());
        }
    }
    // Leaving clears the highlight.
    QMimeData data;
    zvSetDraggedFiles(&data, {QStringLiteral("/a/kick.wav")});
    drag.enter(&data, QPointF(100, 50));
    drag.leave();
    EXPECT_FALSE(f.view.dropHighlighted());
}

TEST(ZVAudioWaveform, ControlOptionPressAsksForTheBrowser)
{
    WaveFixture f;
    ostrel_views_test::press(&f.view, QPoint(100, 50), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    ostrel_views_test::release(&f.view, QPoint(100, 50), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(f.delegate.named("viewWantsBrowserFocus"), std::vector<std::string>{"viewWantsBrowserFocus 5"});
    f.delegate.clear();
    ostrel_views_test::click(&f.view, QPoint(100, 50), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(f.delegate.named("viewWantsBrowserFocus").empty());
}

} // namespace
} // namespace ostrel_views
