/*
 * Sets up the slider row for values from 0 to 1 and replaces its vertical layout and painting.
 * recalcViewScalars derives the thumb travel and six equal bands from the slider height; drawRect
 * has the layout brought up to date first, then places each thumb by its step's value.
 */
#include "views/steps/ZVGateRow2.h"

#include <QPainter>

#include <cmath>

namespace ostrel_views {

ZVGateRow2::ZVGateRow2(const QRectF& frame, QWidget* parent) : ZVSliderRow2(frame, parent)
{
    setBackgroundColor(viewMgr().getColor(QStringLiteral("SeqGreenClr")));
    sliderHeight_ = 90;
    sliderWidth_ = 16;
    thumbHeight_ = 10;
    thumbDia_ = 5;
    sliderOrigY_ = 13;
    minValue_ = 0;
    maxValue_ = 1;
    quantize_ = 0;
    labelDisplayMode_ = 5;
    needViewScalarsRecalc_ = true;
}

void ZVGateRow2::recalcViewScalars()
{
    // The base pass runs first, so that the thumb and slider positions set below have the last
    // word.
    ZVSliderRow2::recalcViewScalars();
    if (bounds().height() < 100) {
        thumbHeight_ = 7;
        thumbDia_ = 3;
    } else {
        thumbHeight_ = 10;
        thumbDia_ = 5;
    }
    sliderOrigY_ = 13;
    thumbMinY_ = 13;
    thumbMaxY_ = 13 + sliderHeight_ - thumbHeight_;
    // A slider height of 90 with thumbs 10 high gives a travel from 13 to 93 and a scale of 1/80.
    // Without travel the scale is 0, which avoids dividing by zero.
    thumbScale_ = thumbMaxY_ != thumbMinY_ ? 1.0f / (thumbMaxY_ - thumbMinY_) : 0.0f;
    // With a slider height of 90 the bands are 15 high and start at 13, 28, 43, 58, 73 and 88.
    gateBtnHeight_ = std::trunc(sliderHeight_ / 6);
    float y = 13;
    for (float& band : gateBtnYOffset_) {
        band = y;
        y += gateBtnHeight_;
    }
    // A layout run by the drawing itself needs no second pass.
    if (!paintingActive()) update();
}

void ZVGateRow2::drawRect(QPainter& p, const QRectF& dirty)
{
    ensureViewScalars();
    drawRowBackground(p, dirty);
    const QRectF b = bounds();
    p.fillRect(QRectF(b.right() - 1, 0, 1, b.height()), borderColor());
    for (int32_t i = 0; i < numCols_; ++i) {
        const float x = origXForSlider(i);
        const float t = thumbPosForValue(stepValueAt(i));
        const float m = std::trunc(t + thumbDia_);
        const QRectF thumb(x, t, sliderWidth_, thumbHeight_);
        if (thumb.intersects(dirty)) {
            p.fillRect(thumb, thumbColorForStep(i));
            p.fillRect(QRectF(x + 3, m, thumbHeight_, 1), ledMrkColor_);
        }
        if (showValueLabels_ != 0) drawSliderValue(p, i, dirty);
    }
}

} // namespace ostrel_views
