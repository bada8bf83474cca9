/*
 * Adds ticks and text labels on both sides of a slider's track and lets a click on a top label
 * jump to its value. When wider than high, recalcLayout splits the height into three bands of
 * labelWidth_ each: bottom labels, thumb, top labels. Drawing and hit testing both work from that
 * width and the track's pixel ends, so the layout has to run before either. mouseDown hands
 * presses in the thumb band to the base slider and tries the others against the labels.
 */
#include "views/controls/ZVLabelSlider.h"

#include "views/controls/ZVControlEvents.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVLabelSlider::ZVLabelSlider(QWidget* parent) : ZVSlider(parent) { ZVLabelSlider::initialize(); }

ZVLabelSlider::ZVLabelSlider(const QRectF& frame, QWidget* parent) : ZVSlider(frame, parent)
{
    ZVLabelSlider::initialize();
}

void ZVLabelSlider::initialize()
{
    topLabels_.clear();
    bottomLabels_.clear();
    ZVSlider::initialize();
}

void ZVLabelSlider::recalcLayout()
{
    labelOffsetFromTick_ = 3;
    const QRectF b = bounds();
    const float w = static_cast<float>(b.width()), h = static_cast<float>(b.height());
    // A square view also takes the base layout, and labelWidth_ then keeps its earlier value.
    if (!(w > h)) {
        ZVSlider::recalcLayout();
        return;
    }
    setOrientation(1);
    labelWidth_ = std::round(h * 0.33333f);
    thumbWidth_ = thumbLength_ = labelWidth_;
    // Half a band, used as a radius, so the thumb stays inside the view at both ends. A 200 by 60
    // view gives bands of 20, a radius of 10 and a track from 11 to 189.
    thumbDia_ = labelWidth_ / 2;
    sliderMinPixel_ = thumbDia_ + 1;
    sliderMaxPixel_ = w - 1 - thumbDia_;
    viewMgr().debug("ZVLabelSlider recalcLayout, label width: %f, pixels: %f to %f", double(labelWidth_),
                    double(sliderMinPixel_), double(sliderMaxPixel_));
    ZVView::recalcLayout();
    // The value is shown again after a resize (not the lower end).
    rawSetFloatValue(scaledValue_);
}

QRectF ZVLabelSlider::getCurrThumbRect() const
{
    if (orientation() != 1) return ZVSlider::getCurrThumbRect();
    return QRectF(pixelValue_ - thumbDia_, labelWidth_, 2 * thumbDia_, 2 * thumbDia_);
}

QRectF ZVLabelSlider::topTickRect(float value) const
{
    return QRectF(pixelValueForFloatValue(value), 2 * labelWidth_, 1, std::trunc(labelWidth_ / 2));
}

QRectF ZVLabelSlider::bottomTickRect(float value) const
{
    return QRectF(pixelValueForFloatValue(value), labelWidth_ / 2, 1, std::trunc(labelWidth_ / 2));
}

QPointF ZVLabelSlider::topLabelPoint(float value) const
{
    // A point above the foot of the tick, unless the line would then reach into the frame along
    // the top edge: the band is a third of the view, often less than a line of the font, and
    // the capitals are what must stay whole. The point is the foot of the line (its baseline a
    // descent higher), so the line's top lies an ascent and a descent above it.
    const QFontMetricsF metrics(fontAttrs().font);
    const double underFrame = bounds().height() - 1 - (metrics.ascent() + metrics.descent());
    // At a height of 45 the bands are 15: with ascent plus descent of 14 the point is min(31, 30)
    // = 30, while at a height of 60 it is min(41, 45) = 41.
    return QPointF(pixelValueForFloatValue(value) + labelOffsetFromTick_, std::min(2.0 * labelWidth_ + 1, underFrame));
}

bool ZVLabelSlider::trackMouseOnLabels(QPointF point)
{
    for (const auto& [value, label] : topLabels_) {
        const float x = pixelValueForFloatValue(value);
        // The hit box is a fixed 50 wide from the tick, whatever the text's length, so where boxes
        // overlap the first entry in the list wins.
        if (!QRectF(x, 2 * labelWidth_, 50, 3 * labelWidth_).contains(point)) continue;
        pixelValue_ = x;
        viewMgr().debug("ZVLabelSlider label hit: %s", qPrintable(label));
        const float track = sliderMaxPixel_ - sliderMinPixel_;
        // Converts the tick's pixel back to a value: on a track from 11 to 189 with a range of 0
        // to 10, pixel 100 gives 5. A track without length gives the lower bound instead of
        // dividing by zero.
        scaledValue_ = track > 0 ? float(rangeWidth(minValue_, maxValue_) * (pixelValue_ - sliderMinPixel_) / track +
                                         minValue_)
                                 : minValue_;
        if (mode_ == 2) {
            if (delegate()) delegate()->viewChangedFloatValue(tag(), scaledValue_);
        } else if (delegate()) {
            delegate()->viewChangedIntValue(tag(), static_cast<int32_t>(scaledValue_));
        }
        update();
        return true;
    }
    return false;
}

void ZVLabelSlider::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVSlider::mouseDown(event);
        return;
    }
    // In edit mode a click anywhere on the slider, labels included, starts a move.
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    // Comes after the menu and edit-mode branches, so a disabled slider can still be moved and
    // still passes on contextual clicks.
    if (!viewEnabled()) return;
    // The coordinate across the track picks the band. With bands of 20, y = 30 goes to the base
    // slider and y = 50 to the labels; y = 10 is tried too but hits nothing, as the label boxes
    // start at 40.
    const float c = static_cast<float>(orientation() == 1 ? event.location.y() : event.location.x());
    if (labelWidth_ < c && c < 2 * labelWidth_)
        ZVSlider::mouseDown(event);
    else
        trackMouseOnLabels(event.location);
}

void ZVLabelSlider::drawTickMarks(QPainter& p)
{
    for (const auto& entry : topLabels_) fillRect(p, topTickRect(entry.first));
    for (const auto& entry : bottomLabels_) fillRect(p, bottomTickRect(entry.first));
}

void ZVLabelSlider::drawLabels(QPainter& p)
{
    for (const auto& [value, label] : topLabels_) drawString(p, label, topLabelPoint(value));
    for (const auto& [value, label] : bottomLabels_)
        drawString(p, label, QPointF(pixelValueForFloatValue(value) + labelOffsetFromTick_, 1));
}

void ZVLabelSlider::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    p.fillRect(QRectF(0, labelWidth_, b.width(), thumbWidth_), QColor(0, 0, 255));
    // A disabled slider shows just its background and the blue band, without thumb, ticks, labels
    // or border.
    if (!viewEnabled()) return;
    const QRectF thumb = getCurrThumbRect();
    if (orientation() == 1) {
        setDrawingColor(p, mainColor());
        fillRect(p, thumb);
        setDrawingColor(p, borderColor());
        fillRect(p, QRectF(std::trunc(thumb.x() + thumbDia_), thumb.y(), 1, thumb.height()));
    } else if (roundedThumb_) {
        setDrawingColor(p, mainColor());
        QPainterPath circle;
        circle.addEllipse(QRectF(thumb.x(), thumb.y(), thumbWidth_, thumbWidth_));
        p.fillPath(circle, mainColor());
    } else {
        setDrawingColor(p, mainColor());
        fillRect(p, drawBorder() ? thumb.adjusted(1, 0, -1, 0) : thumb);
        setDrawingColor(p, borderColor());
        fillRect(p, QRectF(thumb.x(), std::trunc(thumb.y() + thumbDia_), thumb.width(), 1));
    }
    // The ticks set no colour of their own, so they depend on the one left by the thumb branch:
    // the main colour after a round thumb, otherwise the border colour.
    drawTickMarks(p);
    drawLabels(p);
    drawBorder(p, dirty);
}

} // namespace ostrel_views
