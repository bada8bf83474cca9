// ZVAudioWaveform2: a picture of a buffer that grows with the view's width (two values per pixel
// column, -1 .. 1, not normalised), with draggable sample-start, loop-start and loop-end markers,
// a mouse selection, a record-position line, up to 16 playback-position lines, three text labels
// and a drop target for audio files. Positions are percentages of the buffer (0 to 100). The
// point array is made at layout; the view lays itself out before it strokes any point.
// Main thread only.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/displays/ZVGriddedView.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace ostrel_views {

class ZVAudioWaveform2 : public ZVGriddedView, public ZVDragDestination {
    Q_OBJECT

public:
    static constexpr int32_t kNumTaps = 16;
    static constexpr float kHandleWidth = 9.0f;
    enum DragMode : int32_t { kDragNone = 0, kDragSampleStart = 1, kDragLoopStart = 2, kDragLoopEnd = 3, kDragSelection = 4 };

    explicit ZVAudioWaveform2(QWidget* parent = nullptr);
    ZVAudioWaveform2(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void recalcLayout() override;
    void setFrame(const QRectF& frame) override;

    // Values `start` .. `start + size - 1`; a picture past the point array is refused with an
    // error line. Non-finite values draw as 0. Answers whether the values were taken.
    bool updateAudioSamples(const float* values, int32_t size, int32_t startIndex, bool allNew);
    float waveWidth() const { return xRange_; }
    int32_t maxNumPoints() const { return int32_t(sampledPoints_.size()); }
    int32_t numPoints() const { return numPoints_; }
    QPointF pointAt(int32_t index) const;
    float recLocX() const { return recLocX_; }

    void setSampleStart(float percent);
    void setLoopStart(float percent);
    void setLoopEnd(float percent);
    float sampleStart() const { return sampleStart_; }
    float loopStart() const { return loopStart_; }
    float loopEnd() const { return loopEnd_; }
    void setSampleStartTag(int32_t tag) { sampleStartTag_ = tag; }
    void setLoopStartTag(int32_t tag) { loopStartTag_ = tag; }
    void setLoopEndTag(int32_t tag) { loopEndTag_ = tag; }
    int32_t sampleStartTag() const { return sampleStartTag_; }
    int32_t loopStartTag() const { return loopStartTag_; }
    int32_t loopEndTag() const { return loopEndTag_; }
    int32_t getNumTags() const override { return 4; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setFloatValueForTag(float value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;

    // Tap 0 .. 15; other indexes are ignored. A value of -1 hides the line.
    void setPlaybackTap(int32_t index, float value);
    float playbackTap(int32_t index) const;
    float selectionStart() const { return selectionStart_; }
    float selectionEnd() const { return selectionEnd_; }
    void endSelection();

    void setUpperLeftLabel(const QString& text);
    void setUpperRightLabel(const QString& text);
    void setLowerCenterLabel(const QString& text);
    QString upperLeftLabel() const { return upperLeftLabel_; }
    float upperLeftLabelWidth() const;
    bool sampleLoopMarkersVisible() const { return markersVisible_; }
    void setShowMarkers(bool visible) { setSampleLoopMarkersVisible(visible); }
    void setSampleLoopMarkersVisible(bool visible);

    QRectF sampleStartThumbRect() const { return thumbRect(sampleStart_); }
    QRectF loopStartThumbRect() const { return thumbRect(loopStart_); }
    QRectF loopEndThumbRect() const { return thumbRect(loopEnd_); }
    int32_t dragMode() const { return dragMode_; }
    int32_t tagForCurrDragMode() const;
    float valueForCurrDragMode() const;
    float pixelValueForCurrDragMode() const;
    void setValueForCurrDragMode(float value);
    float scaledValueForPixelValue(float pixel) const;
    // The x of a position in percent.
    float pixelForValue(float percent) const { return percent * xRange_ * 0.01f + margin_; }
    bool dropHighlighted() const { return dropHighlighted_; }
    QColor selectionColor() const { return selColor_; }

    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ZVDraggingInfo& info) override;
    // Whether the first file's extension is one of the audio kinds the view takes.
    static bool isTakenAudioFile(const QString& path);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    void trackMouse(const ZVMouseEvent& event);
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRectF thumbRect(float value) const;
    bool canTake(const ZVDraggingInfo& info) const;

    std::vector<QPointF> sampledPoints_;
    std::vector<float> values_;
    int32_t numPoints_ = 0;
    float xRange_ = 0, yRange_ = 0, baseY_ = 0;
    float sampleStart_ = 0, loopStart_ = 0, loopEnd_ = 100;
    float recLocX_ = 0;
    float selectionStart_ = -1, selectionEnd_ = -1;
    std::array<float, kNumTaps> taps_{};
    int32_t sampleStartTag_ = 0, loopStartTag_ = 0, loopEndTag_ = 0;
    int32_t dragMode_ = kDragNone;
    float basePixel_ = 0, pixelValue_ = 0;
    float waveMinPixel_ = 0, waveMaxPixel_ = 0, minValue_ = 0, maxValue_ = 100;
    QColor selColor_ = QColor::fromRgbF(1, 1, 1, 0.4f);
    QString upperLeftLabel_, upperRightLabel_, lowerCenterLabel_;
    bool markersVisible_ = false;
    bool dropHighlighted_ = false;
    bool dragAccepted_ = false;
};

} // namespace ostrel_views
