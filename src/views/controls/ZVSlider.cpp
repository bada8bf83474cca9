/*
 * Keeps a bounded value and the thumb's pixel position in step, draws the track and thumb, and
 * turns mouse gestures into values. A value set by code is clamped and mapped to a pixel without a
 * report; a press or drag goes the other way, moving the pixel first, deriving the value from it
 * and reporting it. Both directions rely on the track limits that the layout computes from the
 * bounds and thumb ratio, so a change of size or ratio lays out again and places the thumb anew.
 */
#include "views/controls/ZVSlider.h"

#include "views/controls/ZVControlEvents.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

float zvRoundHalfAway(float value) { return std::round(value); }

ZVSlider::ZVSlider(QWidget* parent) : ZVView(parent) { ZVSlider::initialize(); }

ZVSlider::ZVSlider(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVSlider::initialize(); }

// The layout comes last because it reads the bounds and thumb ratio set here and ends by placing
// the value. A ratio of 0 gives the shortest thumb, as long as it is wide.
void ZVSlider::initialize()
{
    ZVView::initialize();
    momentary_ = false;
    scaledValue_ = prevValue_ = 0;
    minValue_ = 0;
    maxValue_ = 1;
    mode_ = 2;
    basePixel_ = 0;
    thumbRatio_ = 0;
    thumbLength_ = 0;
    quantize_ = false;
    dragging_ = false;
    roundedThumb_ = false;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    recalcLayout();
}

void ZVSlider::recalcLayout()
{
    const QRectF b = bounds();
    const float w = static_cast<float>(b.width()), h = static_cast<float>(b.height());
    const bool horizontal = w > h;
    setOrientation(horizontal ? 1 : 2);
    const float length = horizontal ? w : h;
    thumbWidth_ = horizontal ? h : w;
    thumbLength_ = std::max(thumbRatio_ * length, thumbWidth_);
    thumbDia_ = thumbLength_ / 2;
    sliderMinPixel_ = 0;
    sliderMaxPixel_ = length - thumbLength_;
    ZVView::recalcLayout();
    // The stored value is kept but its pixel belongs to the old track, so it is mapped again.
    rawSetFloatValue(scaledValue_);
}

void ZVSlider::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (event->oldSize() != event->size()) recalcLayout();
}

// Skips the repaint when nothing changes. NaN equals nothing, so it always goes on to the clamping
// below.
void ZVSlider::setFloatValue(float value)
{
    if (value == scaledValue_) return;
    rawSetFloatValue(value);
}

// Stores, places and repaints without reporting, so the owner of the value can call it without
// getting its own change back.
void ZVSlider::rawSetFloatValue(float value)
{
    prevValue_ = scaledValue_;
    float v = std::max(std::min(value, maxValue_), minValue_);
    // NaN passes both comparisons untouched: it stands for the lower bound.
    if (std::isnan(v)) v = minValue_;
    if (quantize_) v = zvRoundHalfAway(v);
    scaledValue_ = v;
    pixelValue_ = pixelValueForFloatValue(v);
    pixelValue_ = std::trunc(pixelValue_);
    update();
}

// The ends return the exact track limits, free of rounding; between them the mapping is linear.
// With bounds 0 to 1 and pixels 0 to 150, 0.5 lands on 75.
float ZVSlider::pixelValueForFloatValue(float value) const
{
    // Without a range or a track every value sits at the start.
    if (!(maxValue_ > minValue_) || !(sliderMaxPixel_ > sliderMinPixel_)) return sliderMinPixel_;
    if (value >= maxValue_) return sliderMaxPixel_;
    if (value <= minValue_) return sliderMinPixel_;
    const double range = rangeWidth(minValue_, maxValue_);
    return float((sliderMaxPixel_ - sliderMinPixel_) * (double(value) - minValue_) / range + sliderMinPixel_);
}

// The inverse mapping. Quantizing rounds only the value, not the pixel: with bounds 0 to 4 and a
// track of 100, pixel 40 gives 1.6 and so 2.
float ZVSlider::valueForPixel(float pixel) const
{
    const float track = sliderMaxPixel_ - sliderMinPixel_;
    // A track no longer than the thumb has no positions to tell values apart.
    float v = track > 0 ? float(rangeWidth(minValue_, maxValue_) * (pixel - sliderMinPixel_) / track + minValue_)
                        : minValue_;
    if (quantize_) v = zvRoundHalfAway(v);
    return v;
}

void ZVSlider::setMinValue(float value)
{
    if (!acceptsBound(value, "min")) return;
    minValue_ = value;
    // A stored value now outside the bounds is pulled in, and one still inside gets a new pixel,
    // since the scale changed.
    rawSetFloatValue(scaledValue_);
}

void ZVSlider::setMaxValue(float value)
{
    if (!acceptsBound(value, "max")) return;
    maxValue_ = value;
    rawSetFloatValue(scaledValue_);
}

void ZVSlider::setThumbRatio(float ratio)
{
    thumbRatio_ = ratio;
    recalcLayout();
    update();
}

// The pixel can hold a fraction during a drag; the thumb is drawn and hit-tested at the whole
// pixel below it.
QRectF ZVSlider::getCurrThumbRect() const
{
    const float pos = std::trunc(pixelValue_);
    if (orientation() == 1) return QRectF(pos, 0, thumbLength_, thumbWidth_);
    return QRectF(0, pos, thumbWidth_, thumbLength_);
}

void ZVSlider::setupStyles() { applyStyleKeys({1, 3, 4, 5, 8, 9, 11, 10, 13, 12, 15}); }

void ZVSlider::notifyFloatValueChanged(float value)
{
    if (delegate()) delegate()->viewChangedFloatValue(tag(), value);
}

// Mode 2 goes through the virtual notification, which ZVScroller overrides to scroll its area.
// Other modes send the delegate an integer with the fraction cut off, so 3.7 goes out as 3.
void ZVSlider::reportValue()
{
    if (mode_ == 2)
        notifyFloatValueChanged(scaledValue_);
    else if (delegate())
        delegate()->viewChangedIntValue(tag(), static_cast<int32_t>(scaledValue_));
}

// The order of the checks sets the priority: context menu, edit mode, Option for the default
// value, and only then the enabled state, so the first three also work on a disabled slider.
void ZVSlider::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    // In edit mode a click belongs to the panel's layout, not to the value.
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    if (zvOptionHeld(event)) {
        if (delegate()) delegate()->setDefaultValueForView(tag());
        return;
    }
    if (!viewEnabled()) return;
    if (++gesture_ == 0) gesture_ = 1;
    const float pos = trackPosition(event.location);
    basePixel_ = pos;
    // A press on the thumb only grabs it: the value neither changes nor is reported until a drag.
    if (getCurrThumbRect().contains(event.location)) {
        dragging_ = true;
        return;
    }
    // A press beside the thumb centres it there, within the track. With a thumb of 50 on pixels 0
    // to 150, a press at 120 puts it at 95. The upper limit is guarded because a ratio above 1
    // makes it negative, and std::clamp needs ordered limits.
    pixelValue_ = std::clamp(pos - thumbDia_, sliderMinPixel_, std::max(sliderMinPixel_, sliderMaxPixel_));
    prevValue_ = scaledValue_;
    scaledValue_ = valueForPixel(pixelValue_);
    dragging_ = true;
    basePixel_ = pixelValue_ + thumbDia_;
    update();
    reportValue();
}

// Works with the movement since the last event, so pressing or releasing Shift in mid-drag causes
// no jump. With Shift, 10 pixels of pointer travel move the thumb by 1; the fractions stay in the
// pixel position, so slow drags add up.
void ZVSlider::trackMouse(const ZVMouseEvent& event)
{
    const float pos = trackPosition(event.location);
    if (dragging_) {
        float delta = pos - basePixel_;
        if (zvShiftHeld(event)) delta *= 0.1f;
        pixelValue_ = std::clamp(pixelValue_ + delta, sliderMinPixel_, std::max(sliderMinPixel_, sliderMaxPixel_));
        update();
    }
    prevValue_ = scaledValue_;
    scaledValue_ = valueForPixel(pixelValue_);
    basePixel_ = pos;
}

void ZVSlider::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDragged(event);
        return;
    }
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDragged(event);
        return;
    }
    if (zvOptionHeld(event) || !viewEnabled()) return;
    trackMouse(event);
    reportValue();
}

void ZVSlider::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseUp(event);
        return;
    }
    if (zvOptionHeld(event) || !viewEnabled() || behaviorFlag(kZVEditMode)) return;
    dragging_ = false;
    // A momentary slider springs back on release and reports that too. The 0 is clamped like any
    // value, so bounds of 2 to 10 give 2.
    if (!momentary_) return;
    setFloatValue(0);
    update();
    reportValue();
}

void ZVSlider::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    const bool horizontal = orientation() == 1;
    // The whole bounds, the outer ring included: the slider tells Qt it is opaque, so a pixel it
    // leaves unpainted keeps whatever the backing store held there before (another view's
    // pixels, while a list scrolls). The border, when there is one, covers the ring afterwards.
    setDrawingColor(p, backgroundColor());
    fillRect(p, b);
    if (viewStyle() == 1) {
        if (horizontal)
            drawImageSeriesHoriz(p, b, kitImage(36), kitImage(37), kitImage(38));
        else
            drawImageSeriesVert(p, b, kitImage(58), kitImage(57), kitImage(56), 1.0f);
    }
    // A disabled slider shows its bare track: no thumb, border or resize controls.
    if (!viewEnabled()) return;
    // At ratio 1 the thumb would fill the whole track and could not move, so it is left out.
    if (thumbRatio_ != 1.0f) {
        const QRectF thumb = getCurrThumbRect();
        setDrawingColor(p, mainColor());
        if (viewStyle() == 1) {
            if (horizontal) {
                fillRect(p, QRectF(thumb.x(), thumb.y(), thumb.width(), thumb.height() - 2).adjusted(1, 1, -1, -1));
                drawImageSeriesHoriz(p, thumb, kitImage(33), kitImage(34), kitImage(35), 0.6f);
            } else {
                fillRect(p, thumb.adjusted(1, 1, -2, -1));
                drawImageSeriesVert(p, thumb, kitImage(55), kitImage(54), kitImage(53), 1.0f);
            }
        } else if (horizontal) {
            fillRect(p, thumb);
        } else if (roundedThumb_) {
            QPainterPath circle;
            circle.addEllipse(QRectF(thumb.x(), thumb.y(), thumbWidth_, thumbWidth_));
            p.fillPath(circle, mainColor());
        } else {
            fillRect(p, drawBorder() ? thumb.adjusted(1, 0, -1, 0) : thumb);
        }
    }
    if (viewStyle() != 1) drawBorder(p, dirty);
    if (behaviorFlag(kZVEditMode)) drawResizeControls(p);
}

} // namespace ostrel_views
