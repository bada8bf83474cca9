// ZVSlider: the kit's linear control, a track with a thumb, horizontal when wider than high and
// vertical otherwise (lower bound at the bottom: the kit is y-up). A click beside the thumb
// centres it on the click, a drag moves it (a tenth of the mouse's way with Shift); every change
// by the mouse is reported. Bounds that leave no range, or a track no longer than the thumb, keep
// the thumb at the start and the value at the lower bound: no mapping ever divides by zero.
#pragma once

#include "views/ZVView.h"

#include <cstdint>

namespace ostrel_views {

class ZVSlider : public ZVView {
    Q_OBJECT

public:
    explicit ZVSlider(QWidget* parent = nullptr);
    ZVSlider(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // Nothing happens for the value already held; pushed values are never reported.
    void setFloatValue(float value) override;
    void setIntValue(int32_t value) override { setFloatValue(static_cast<float>(value)); }
    float floatValue() const { return scaledValue_; }
    int32_t intValue() const { return static_cast<int32_t>(scaledValue_); }
    float prevFloatValue() const override { return prevValue_; }
    // Clamps, rounds when quantizing, places the thumb and redraws; reports nothing.
    void rawSetFloatValue(float value);

    void setMinValue(float value);
    void setMaxValue(float value);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    // 2: float reports; anything else: integer reports.
    void setMode(uint32_t mode) { mode_ = mode; }
    uint32_t mode() const { return mode_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    bool momentary() const { return momentary_; }
    void setRoundedThumb(bool rounded) { roundedThumb_ = rounded; }
    // Non-zero (after truncation) rounds values to whole numbers.
    void setQuantize(float quantize) { quantize_ = static_cast<int32_t>(quantize) != 0; }
    bool quantize() const { return quantize_; }
    void setThumbRatio(float ratio);
    float thumbRatio() const { return thumbRatio_; }

    void recalcLayout() override;
    float pixelValueForFloatValue(float value) const;
    virtual QRectF getCurrThumbRect() const;
    float pixelValue() const { return pixelValue_; }
    float sliderMinPixel() const { return sliderMinPixel_; }
    float sliderMaxPixel() const { return sliderMaxPixel_; }
    float thumbLength() const { return thumbLength_; }
    float thumbWidth() const { return thumbWidth_; }
    bool dragging() const { return dragging_; }

    int32_t undoFlags() const override { return 17; }
    uint32_t undoGesture() const override { return dragging_ ? gesture_ : 0; }
    int32_t styleScope() const override { return 4; }
    void setupStyles() override;

protected:
    // Reports the value in float mode; the scroller scrolls instead.
    virtual void notifyFloatValueChanged(float value);
    void reportValue();
    // The value for the thumb's position (rounded when quantizing).
    float valueForPixel(float pixel) const;
    float trackPosition(const QPointF& point) const { return orientation() == 1 ? float(point.x()) : float(point.y()); }
    void trackMouse(const ZVMouseEvent& event);

    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

    float thumbDia_ = 0;
    float thumbWidth_ = 0;
    float thumbRatio_ = 0;
    float thumbLength_ = 0;
    float sliderMinPixel_ = 0;
    float sliderMaxPixel_ = 0;
    float pixelValue_ = 0;
    float basePixel_ = 0;
    float scaledValue_ = 0;
    float prevValue_ = 0;
    float minValue_ = 0;
    float maxValue_ = 1;
    uint32_t mode_ = 2;
    bool momentary_ = false;
    bool dragging_ = false;
    uint32_t gesture_ = 0;
    bool roundedThumb_ = false;
    bool quantize_ = false;
};

// Half away from zero, as the quantizing controls round.
float zvRoundHalfAway(float value);

} // namespace ostrel_views
