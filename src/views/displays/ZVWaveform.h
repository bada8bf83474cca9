// ZVWaveform: a scrolling trace of a control signal on the measuring grid: the panel pushes each
// new value, and the view shows the most recent ones, one a pixel column, oldest left and newest
// right, as red bars from the middle line. The ring holds one value a column and is rebuilt (and
// emptied) at every layout; a view without columns holds no values and ignores those pushed.
// It redraws on the interface tick only when something new arrived, with one stroke call over
// a segment array made at layout time.
#pragma once

#include "views/displays/ZVGriddedView.h"

#include <QPointF>

#include <cstdint>
#include <vector>

namespace ostrel_views {

class ZVWaveform : public ZVGriddedView {
    Q_OBJECT

public:
    explicit ZVWaveform(QWidget* parent = nullptr);
    ZVWaveform(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void recalcLayout() override;

    // Only the y counts.
    void addDataPoint(QPointF point);
    void addValue(float value) { addDataPoint(QPointF(0, value)); }
    void setMinValue(float value);
    void setMaxValue(float value);
    void setMinValueMaxValue(float minValue, float maxValue);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    // A new capacity (0 keeps the ring as it is); the ring restarts empty.
    void setupDataPoints(int32_t count);
    bool updated() const { return updated_; }
    // The interface tick: redraws when a value arrived since the last drawing.
    void animate();

    int32_t numDataPoints() const { return static_cast<int32_t>(dataPoints_.size()); }
    int32_t startIndex() const { return startIndex_; }
    int32_t endIndex() const { return endIndex_; }
    uint32_t totalGraphPoints() const { return static_cast<uint32_t>(graphPoints_.size()); }
    const std::vector<QPointF>& graphPoints() const { return graphPoints_; }
    // The drawn y of a ring entry, limited to the inner area.
    float yValueForDataPointAt(int32_t index) const;
    // The values in age order, oldest first.
    std::vector<float> valuesInOrder() const;
    void updateGraphPoints();
    float baseY() const { return baseY_; }

    void setObjectValueIndexForTag(const QVariant&, int32_t, int32_t) override {}

    // The trace's ground is filled edge to edge: in a solid colour nothing below it shows, so the
    // redraw on each tick repaints the scope alone and not the panel's blocks behind it.
    bool isOpaque() const override { return backgroundColor().alpha() == 255; }
    void setBackgroundColor(const QColor& c) override
    {
        ZVGriddedView::setBackgroundColor(c);
        setAttribute(Qt::WA_OpaquePaintEvent, isOpaque());
    }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawWaveform(QPainter& p) const;

    float minValue_ = -1, maxValue_ = 1;
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    float baseY_ = 0;
    std::vector<float> dataPoints_;
    int32_t startIndex_ = 0, endIndex_ = 0;
    bool updated_ = false;
    std::vector<QPointF> graphPoints_;
    float xRange_ = 0, yRange_ = 0;
    float waveMinPixel_ = 0, waveMaxPixel_ = 0;
};

} // namespace ostrel_views
