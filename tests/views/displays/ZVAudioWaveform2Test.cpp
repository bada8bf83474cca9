// The growing waveform: its point array made at the first layout (a drawing before any layout
// lays the view out first), values placed without normalising, non-finite values drawn as 0, the
// refusal of a picture past the array, the markers dragged (a tenth as fast with Shift, never
// past the drawing width, Control keeping the drag mode), a selection, taps and audio drops.
#include "views/displays/ZVAudioWaveform2.h"

#include "views/ZCGlobals.h"

#include "views/support/DragEvents.h"
#include "views/support/RecordingDelegate.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel_views {
namespace {

class SelectionDelegate : public ostrel_views_test::RecordingDelegate {
public:
    int selections = 0;
    void selectionChanged(ZVView*) override { ++selections; }
};

// A press, moves and a release at Qt points (y down) with the modifiers held throughout.
void wave2Mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, mods);
    QApplication::sendEvent(view, &event);
}

TEST(AudioWaveform2Test, ThePointsComeWithTheFirstLayoutAndTakeValuesAsTheyAre)
{
    ZVAudioWaveform2 view(QRectF(0, 0, 214, 64), nullptr);
    view.setMargin(7);
    // Nothing laid out yet: the first drawing lays the view out before it strokes.
    QImage picture(214, 64, QImage::Format_ARGB32_Premultiplied);
    view.render(&picture);
    EXPECT_EQ(view.maxNumPoints(), 400);
    EXPECT_FLOAT_EQ(view.waveWidth(), 200.0f);
    const float values[4] = {1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    ASSERT_TRUE(view.updateAudioSamples(values, 4, 10, true));
    EXPECT_EQ(view.numPoints(), 4);
    EXPECT_FLOAT_EQ(float(view.pointAt(10).y()), 25.0f + 32.0f);
    EXPECT_FLOAT_EQ(float(view.pointAt(11).y()), 32.0f - 25.0f);
    EXPECT_FLOAT_EQ(float(view.pointAt(12).y()), 32.0f) << "a NaN draws as 0";
    EXPECT_FLOAT_EQ(float(view.pointAt(10).x()), 7.5f + 5.0f);
    EXPECT_FLOAT_EQ(view.recLocX(), 7.0f + 7.0f);
    // Past the array: refused, nothing changes.
    std::vector<float> many(401, 0.25f);
    EXPECT_FALSE(view.updateAudioSamples(many.data(), 401, 0, true));
    EXPECT_FALSE(view.updateAudioSamples(many.data(), 400, 1, true));
    EXPECT_EQ(view.numPoints(), 4);
    EXPECT_TRUE(view.updateAudioSamples(many.data(), 400, 0, false));
    EXPECT_EQ(view.numPoints(), 4) << "not all new: the drawn count stays";
}

TEST(AudioWaveform2Test, MarkersDragATenthAsFastWithShiftAndStayInTheWave)
{
    ZVAudioWaveform2 view(QRectF(0, 0, 214, 64), nullptr);
    SelectionDelegate delegate;
    view.setDelegate(&delegate);
    view.setMargin(7);
    view.setSampleStartTag(11);
    view.setLoopStartTag(12);
    view.setLoopEndTag(13);
    view.setSampleLoopMarkersVisible(true);
    view.setLoopStart(50);
    QImage laidOut(214, 64, QImage::Format_ARGB32_Premultiplied);
    view.render(&laidOut);
    // The loop start thumb sits at 7 + 100 = 107.
    const float x0 = view.pixelForValue(50);
    wave2Mouse(&view, QEvent::MouseButtonPress, QPointF(x0, 30));
    EXPECT_EQ(view.dragMode(), ZVAudioWaveform2::kDragLoopStart);
    wave2Mouse(&view, QEvent::MouseMove, QPointF(x0 + 20, 30));
    EXPECT_NEAR(view.loopStart(), 60.0f, 0.01f);
    wave2Mouse(&view, QEvent::MouseMove, QPointF(x0 + 40, 30), Qt::ShiftModifier);
    EXPECT_NEAR(view.loopStart(), 61.0f, 0.01f) << "20 pixels with Shift move it 2";
    wave2Mouse(&view, QEvent::MouseMove, QPointF(x0 + 400, 30));
    EXPECT_NEAR(view.loopStart(), 100.0f, 0.01f) << "never past the wave's end";
    ASSERT_FALSE(delegate.lines.empty());
    EXPECT_NE(delegate.lines.back().find("viewChangedFloatValue 12"), std::string::npos) << delegate.lines.back();
    // Control held on release keeps the mode; Control held while dragging moves nothing.
    wave2Mouse(&view, QEvent::MouseButtonRelease, QPointF(x0 + 400, 30), Qt::MetaModifier);
    EXPECT_EQ(view.dragMode(), ZVAudioWaveform2::kDragLoopStart);
    wave2Mouse(&view, QEvent::MouseButtonRelease, QPointF(x0 + 400, 30));
    EXPECT_EQ(view.dragMode(), ZVAudioWaveform2::kDragNone);

    // A click off the thumbs makes a selection, reported on release.
    wave2Mouse(&view, QEvent::MouseButtonPress, QPointF(27, 30));
    wave2Mouse(&view, QEvent::MouseMove, QPointF(47, 30));
    wave2Mouse(&view, QEvent::MouseButtonRelease, QPointF(47, 30));
    EXPECT_NEAR(view.selectionStart(), 10.0f, 0.01f);
    EXPECT_NEAR(view.selectionEnd(), 20.0f, 0.01f);
    EXPECT_EQ(delegate.selections, 1);
    view.setPlaybackTap(3, 40);
    view.setPlaybackTap(16, 40);
    EXPECT_FLOAT_EQ(view.playbackTap(3), 40.0f);
    EXPECT_FLOAT_EQ(view.playbackTap(16), -1.0f);
}

TEST(AudioWaveform2Test, OnlyAudioFilesAreTakenAndTheDropSaysWhetherItCameFromTheBrowser)
{
    ZVAudioWaveform2 view(QRectF(0, 0, 214, 64), nullptr);
    ostrel_views_test::RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.setTag(5);
    ostrel_views_test::DragEvents drag(&view);
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
    EXPECT_FALSE(drag.enter(&text, QPointF(20, 20)).accepted);
    QMimeData audio;
    audio.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/loop.AIFF"))});
    zvSetDragData(&audio, ZCGlobals::shared().browser, QByteArray());
    EXPECT_TRUE(drag.enter(&audio, QPointF(20, 20)).accepted);
    EXPECT_TRUE(view.dropHighlighted());
    EXPECT_TRUE(drag.drop(&audio, QPointF(20, 20)).accepted);
    EXPECT_FALSE(view.dropHighlighted());
    ASSERT_FALSE(delegate.lines.empty());
    EXPECT_NE(delegate.lines.back().find("/tmp/loop.AIFF 1"), std::string::npos) << delegate.lines.back();
}

} // namespace
} // namespace ostrel_views
