// ZVAudioWaveform: a fixed picture of a sample inside a module panel: up to 2400 values (for each
// pixel column a minimum and a maximum), scaled to the view's height by their peak, drawn as
// vertical strokes over the measuring grid, with 1-point bars for the sample start (green, may be
// hidden), loop start (blue) and loop end (red). The marker positions are percentages of the
// sample and arrive by tag from the panel's bindings; they are shown, not dragged here.
// The view is also a drop target for audio files: the delegate decides by canLoadFile whether
// the first dragged file can be taken, and a drop reports every dragged file. Main thread only.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/displays/ZVGriddedView.h"

#include <QPointF>

#include <array>
#include <cstdint>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace ostrel_views {

class ZVAudioWaveform : public ZVGriddedView, public ZVDragDestination {
    Q_OBJECT

public:
    static constexpr int32_t kMaxSamples = 2400;
    // Pictures smaller than this keep the drawn count of the previous one.
    static constexpr int32_t kMinCountChange = 101;

    explicit ZVAudioWaveform(QWidget* parent = nullptr);
    ZVAudioWaveform(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void recalcLayout() override;

    // Values `start` .. `start + size - 1` of the picture. A picture reaching value 2401 or
    // beyond is refused with an error line and changes nothing. Non-finite values draw as 0.
    // Answers whether the picture was taken.
    bool setAudioSamples(const float* values, int32_t size, int32_t startIndex = 0);
    void setShowStartMarker(bool show);
    bool showStartMarker() const { return showStartMarker_; }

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

    // The view's own tag and the three marker tags.
    int32_t getNumTags() const override { return 4; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setFloatValueForTag(float value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;

    int32_t numSamples() const { return numSamples_; }
    float sampleAt(int32_t index) const;
    // The stroke end point of a value (x: its column, y: the scaled value, y up).
    QPointF pointAt(int32_t index) const;
    float xRange() const { return xRange_; }
    float yRange() const { return yRange_; }
    float baseY() const { return baseY_; }
    // The x of a marker at `percent` of the drawing width.
    float markerX(float percent) const;
    bool dropHighlighted() const { return dropHighlighted_; }

    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ZVDraggingInfo& info) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool canTake(const ZVDraggingInfo& info) const;
    void placePoints();

    std::array<float, kMaxSamples> audioSamples_{};
    std::array<QPointF, kMaxSamples> sampledPoints_{};
    int32_t numSamples_ = 0;
    // The values last given (count from 0), rescaled at every layout.
    int32_t filledCount_ = 0;
    float xRange_ = 0, yRange_ = 0, baseY_ = 0;
    float sampleStart_ = 0, loopStart_ = 0, loopEnd_ = 100;
    int32_t sampleStartTag_ = 0, loopStartTag_ = 0, loopEndTag_ = 0;
    bool showStartMarker_ = true;
    bool dropHighlighted_ = false;
    // The answer of the drag under way, decided at entry.
    bool dragAccepted_ = false;
};

} // namespace ostrel_views
