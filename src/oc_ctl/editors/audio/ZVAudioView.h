// ZVAudioView: the waveform of one sample buffer drawn as a row of vertical strokes, one per pixel
// column, over a window of the buffer given in percent (zoom start and end, 0 to 100). It reads no
// audio: its data source (the buffer panel's waveform cache) writes the y values of its points, a
// pair per column, whose x values the view sets at layout. Audio files dropped on it go to its
// delegate. The base of the waveform editor view and the overview strip. y grows upwards, as
// everywhere in the kit. Main thread only.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/displays/ZVGriddedView.h"

#include <QColor>
#include <QPointF>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace ostrel_oc_ctl {

// Fills the y values of `size` points (a lower and an upper point per pixel column) for the
// window [zoomStart, zoomEnd] of the buffer: y = value × yScale + yBase.
class ZVAudioDataSource {
public:
    virtual ~ZVAudioDataSource() = default;
    virtual void fillAudioPoints(QPointF* points, uint32_t size, float zoomStart, float zoomEnd, float yBase,
                                 float yScale) = 0;
};

class ZVAudioView : public ostrel_views::ZVGriddedView, public ostrel_views::ZVDragDestination {
    Q_OBJECT

public:
    explicit ZVAudioView(QWidget* parent = nullptr);
    ZVAudioView(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void recalcLayout() override;
    void setFrame(const QRectF& frame) override;

    void setDataSource(ZVAudioDataSource* source) { dataSource_ = source; }
    ZVAudioDataSource* dataSource() const { return dataSource_; }

    float waveWidth() const { return xRange_; }
    float zoomStart() const { return zoomStart_; }
    float zoomEnd() const { return zoomEnd_; }
    float origZoomStart() const { return origZoomStart_; }
    float origZoomEnd() const { return origZoomEnd_; }
    int32_t zoomStartTag() const { return zoomStartTag_; }
    int32_t zoomEndTag() const { return zoomEndTag_; }
    void setZoomStartTag(int32_t tag) { zoomStartTag_ = tag; }
    void setZoomEndTag(int32_t tag) { zoomEndTag_ = tag; }
    // Store and redraw; the base view fetches no new points (updateWaveform does).
    virtual void setZoomStart(float value);
    virtual void setZoomEnd(float value);

    void setFloatValueForTag(float value, int32_t tag) override;
    int32_t getNumTags() const override { return 3; }
    int32_t getTagAtIndex(int32_t index) const override;

    // Asks the data source for the whole buffer's points, then redraws.
    virtual void updateWaveform();

    // Pixel x to a percentage of the waveform area (not clamped), and back.
    float scaledValueForPixelValue(float x) const;
    float pixelForValue(float value) const { return margin_ + value * xRange_ * 0.01f; }

    const std::vector<QPointF>& sampledPoints() const { return sampledPoints_; }
    uint32_t maxNumPoints() const { return maxNumPoints_; }
    float baseY() const { return baseY_; }
    float yRange() const { return yRange_; }
    float yMargin() const { return yMargin_; }
    float handleWidth() const { return handleWidth_; }
    int32_t dragMode() const { return dragMode_; }
    static QColor waveColor() { return QColor(200, 223, 255); }

    // The window drawing uses for a pair of zoom values: ordered and within 0 to 100; equal ends
    // (which would divide by nothing) widen to 0.01 %. The zoom values themselves stay as they
    // were set.
    static std::pair<double, double> orderedZoomWindow(float zoomStart, float zoomEnd);

    // The audio file extensions a drop takes (compared in upper case).
    static bool isAudioExtension(const QString& upperExtension);

    Qt::DropAction draggingEntered(const ostrel_views::ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ostrel_views::ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ostrel_views::ZVDraggingInfo& info) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void drawWaveBackground(QPainter& p, const QRectF& dirty);
    void drawWaveform(QPainter& p, const QRectF& dirty);
    virtual void drawDragTargetMarker(QPainter& p, const QRectF& dirty);
    void layoutIfFlagged();
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    std::vector<QPointF> sampledPoints_;
    uint32_t maxNumPoints_ = 0;
    ZVAudioDataSource* dataSource_ = nullptr;
    float zoomStart_ = 0, zoomEnd_ = 100;
    float origZoomStart_ = 0, origZoomEnd_ = 0;
    int32_t zoomStartTag_ = 0, zoomEndTag_ = 0;
    float yMargin_ = 5;
    float xRange_ = 0, yRange_ = 0, baseY_ = 0;
    float handleWidth_ = 9;
    QColor selColor_;
    int32_t dragMode_ = 0;
    QPointF dragStartPoint_;
    float basePixel_ = 0;
    float pixelValue_ = 0;
    float waveMinPixel_ = 0, waveMaxPixel_ = 0;
    float minValue_ = 0, maxValue_ = 100;
};

} // namespace ostrel_oc_ctl
