// ZVFaderPad: the one-axis companion of the XY pad: a target value set by clicking and dragging
// along the fader and a current value pushed in by the controller, over a range the controller
// sets (default -1..1). A quantize switch, bound to a parameter of its own, makes it produce whole
// numbers. Horizontal when wider than high. A range without width draws both cursors at the start
// and every click gives the lower bound.
#pragma once

#include "views/ZVView.h"

#include <QColor>

#include <array>
#include <cstdint>

namespace ostrel_views {

class ZVFaderPad : public ZVView {
    Q_OBJECT

public:
    explicit ZVFaderPad(QWidget* parent = nullptr);
    ZVFaderPad(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // Never an opaque paint: the background colour a style gives may be see-through.
    bool isOpaque() const override { return false; }

    int32_t currValueTag() const { return tag(); }
    void setCurrValueTag(int32_t t) { setTag(t); }
    int32_t targValueTag() const { return targValueTag_; }
    void setTargValueTag(int32_t t) { targValueTag_ = t; }
    int32_t quantizeTag() const { return quantizeTag_; }
    void setQuantizeTag(int32_t t) { quantizeTag_ = t; }
    int32_t getNumTags() const override { return 3; }
    int32_t getTagAtIndex(int32_t index) const override;
    int32_t paramTagForCtxMenu() const override { return targValueTag_; }

    void setMinValue(float value);
    void setMaxValue(float value);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }

    void setFloatValueForTag(float value, int32_t tag) override;
    void setFloatValueIndexForTag(float value, int32_t index, int32_t tag) override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;
    void setFloatValue(float) override {}

    void setCurrValue(float value);
    // The current value at this moment becomes the previous value for undo.
    void setTargValue(float value);
    float currValue() const { return currValue_; }
    float targValue() const { return targValue_; }
    bool quantize() const { return quantize_; }
    void setQuantize(bool on) { quantize_ = on; update(); }

    QRectF currCursorRect() const;
    QRectF targCursorRect() const;
    void setTargCursorColor(const QColor& c) { targCursorColor_ = c; update(); }

    int32_t undoFlags() const override { return 17; }
    float prevFloatValue() const override { return prevTargValue_; }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initGraphicBases();
    void trackMouse(const ZVMouseEvent& event);
    QRectF cursorRect(float value, float d) const;
    float quantized(float value) const;

    int32_t targValueTag_ = 0, quantizeTag_ = 0;
    float currValue_ = 0, targValue_ = 0, prevTargValue_ = 0;
    float min_ = 7;
    float centerX_ = 0, centerY_ = 0;
    float activeWidth_ = 0, activeHeight_ = 0;
    float activeHalfWidth_ = 0, activeHalfHeight_ = 0;
    float currCursorDia_ = 5, targCursorDia_ = 7;
    float marginSize_ = 7;
    float minValue_ = -1, maxValue_ = 1;
    bool quantize_ = false;
    std::array<QRectF, 11> lenGridRects_{};
    std::array<QRectF, 3> widGridRects_{};
    QColor targCursorColor_;
};

} // namespace ostrel_views
