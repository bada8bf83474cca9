#include "views/controls/ZVKnob.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace ostrel_views {

namespace {

// An arc around a centre in the view's y-up terms: angles counter-clockwise from the positive x
// axis, a negative sweep clockwise. The painter is y-up, so Qt's angles (counter-clockwise on a
// y-down screen) are the negated ones.
QPainterPath zvKnobArc(QPointF centre, float radius, float startAngle, float sweep)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(box, -startAngle);
    path.arcTo(box, -startAngle, -sweep);
    return path;
}

// The sweep of a clockwise arc from one angle to another (never positive).
float zvKnobClockwiseSweep(float from, float to)
{
    float sweep = to - from;
    while (sweep > 0) sweep -= 360.0f;
    return sweep;
}

void zvKnobStroke(QPainter& p, const QPainterPath& path, const QColor& color, float width)
{
    if (!color.isValid() || width <= 0) return;
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(path, pen);
}

} // namespace

ZVKnob::ZVKnob(QWidget* parent) : ZVView(parent)
{
    initialize();
}

ZVKnob::ZVKnob(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    initialize();
}

void ZVKnob::initialize()
{
    ZVView::initialize();
    thumbDia_ = 0;
    currValue_ = 0.5f;
    prevCtlValue_ = 0.5f;
    minValue_ = 0.0f;
    maxValue_ = 1.0f;
    minAngle_ = 235.0f;
    maxAngle_ = -55.0f;
    mode_ = 2;
    dragging_ = false;
    indicatorMode_ = 0;
    mouseYOffset_ = mouseXOffset_ = 0;
    basePixel_ = 0;
    valueIncrement_ = 0.01f;
    fineValueIncrement_ = 0.001f;
    ultraFineValueIncrement_ = 0.0001f;
    prevDragValue_ = 0;
    prevAngle_ = 0;
    bgPath_ = QPainterPath();
    gutterPath_ = QPainterPath();
    dialPath_ = QPainterPath();
    tracking_ = false;
    setNeedsLayoutRecalc(true);
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
    setBorderColor(viewMgr().getColor(QStringLiteral("z3ModStdBg")));
}

// ---- values ----

void ZVKnob::recalcVars()
{
    const double range = rangeWidth(minValue_, maxValue_);
    valueIncrement_ = float(range * 0.01);
    fineValueIncrement_ = float(range * 0.001);
    ultraFineValueIncrement_ = float(range * 0.0001);
}

void ZVKnob::setMinValue(float value)
{
    if (!acceptsBound(value, "min")) return;
    minValue_ = value;
    recalcVars();
    rawSetFloatValue(currValue_);
}

void ZVKnob::setMaxValue(float value)
{
    if (!acceptsBound(value, "max")) return;
    maxValue_ = value;
    recalcVars();
    rawSetFloatValue(currValue_);
}

float ZVKnob::floatValue() const { return convertInternalValueToExternal(currValue_); }

void ZVKnob::setFloatValue(float value)
{
    const float internal = convertExternalValueToInternal(value);
    if (std::isnan(internal) || internal == currValue_) return;
    rawSetFloatValue(internal);
    update();
}

void ZVKnob::rawSetFloatValue(float value)
{
    // NaN fails both comparisons and is ignored with every other value outside the range.
    if (!(value >= minValue_ && value <= maxValue_)) return;
    prevCtlValue_ = currValue_;
    currValue_ = value;
    const float angle = currKnobAngle();
    if (std::fabs(angle - prevAngle_) > 10.0f) {
        prevAngle_ = angle;
        update();
    }
}

float ZVKnob::currKnobAngle() const
{
    const double range = rangeWidth(minValue_, maxValue_);
    // A range without width has no angle for its values: the dial rests at its start.
    if (range == 0.0) return minAngle_;
    return float(minAngle_ + (maxAngle_ - minAngle_) * (double(currValue_) - minValue_) / range);
}

// ---- styles and layout ----

void ZVKnob::setupStyles()
{
    ZVView::setupStyles();
    applyStyleKeys({kZVStylePrimary, kZVStyleAlternate, kZVStyleBackground1, kZVStyleBorder});
}

void ZVKnob::recalcLayout()
{
    const QRectF b = bounds();
    const float w = static_cast<float>(b.width());
    bgPath_ = QPainterPath();
    bgPath_.addEllipse(b);
    const QPointF c = b.center();
    gutterPath_ = zvKnobArc(c, std::trunc(0.4f * w), minAngle_, zvKnobClockwiseSweep(minAngle_, maxAngle_));
    ZVView::recalcLayout();
}

QString ZVKnob::embossImageNameForWidth(int width)
{
    switch (width) {
    case 22:
    case 25:
    case 30:
    case 35:
    case 40:
    case 46: return QStringLiteral("EmbossKnob%1").arg(width);
    default: return QStringLiteral("EmbossKnob25");
    }
}

float ZVKnob::bitmapArcRadius(float width)
{
    if (width == 25.0f) return 0.325f * width;
    return std::trunc(0.3f * width);
}

float ZVKnob::bitmapArcWidth(float width) { return width >= 35.0f ? 4.0f : 3.0f; }

bool ZVKnob::valueArc(float* startAngle, float* sweep) const
{
    const float a = currKnobAngle();
    float from = 0, to = 0;
    if (indicatorMode_ == 0) {
        from = minAngle_;
        to = a;
    } else if (a > 85.0f && a < 95.0f) {
        from = a + 5.0f;
        to = a - 5.0f;
    } else if (a > 95.0f) {
        from = a;
        to = 85.0f;
    } else if (a < 95.0f) {
        from = 95.0f;
        to = a;
    } else {
        return false;  // exactly 95 degrees
    }
    *startAngle = from;
    *sweep = from == to ? 0.0f : zvKnobClockwiseSweep(from, to);
    return true;
}

// ---- drawing ----

void ZVKnob::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (needsLayoutRecalc()) recalcLayout();
    const QRectF b = bounds();
    const float w = static_cast<float>(b.width());
    const QPointF c = b.center();
    const bool bitmapLook = viewStyle() == 1;

    if (!bitmapLook) {
        if (drawingFlag(kZVDrawBackground) && borderColor().isValid()) p.fillPath(bgPath_, borderColor());
        zvKnobStroke(p, gutterPath_, backgroundColor(), std::trunc(0.2f * w));
    } else if (const QImage* image = kitImageNamed(qPrintable(embossImageNameForWidth(static_cast<int>(w))))) {
        // The embossed picture is a whole sphere with no opening for the arc: under it the value
        // would only tint the sphere. The arc goes on top, where it reads at a glance.
        drawImageAt(p, *image, b.topLeft(), 0.8f);
    }

    float start = 0, sweep = 0;
    if (valueArc(&start, &sweep)) {
        const float radius = bitmapLook ? bitmapArcRadius(w) : std::trunc(0.4f * w);
        const float lineWidth = bitmapLook ? bitmapArcWidth(w) : std::trunc(0.2f * w);
        // A disabled knob shows its value in the alternate colour.
        zvKnobStroke(p, zvKnobArc(c, radius, start, sweep), viewEnabled() ? mainColor() : altColor(), lineWidth);
    }

    if (!label().isEmpty()) {
        const QFontMetricsF metrics(fontAttrs().font);
        const double tw = metrics.horizontalAdvance(label());
        const double th = metrics.height();
        drawString(p, label(), QPointF((b.width() - tw) / 2, (b.height() - th) / 2), fontAttrs());
    }

    if (behaviorFlag(kZVEditMode)) drawResizeControls(p);
}

// ---- mouse ----

void ZVKnob::mouseDown(const ZVMouseEvent& event)
{
    tracking_ = false;
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    if (!viewEnabled()) return;
    if (event.modifierFlags & kZVModOption) {
        if (delegate()) delegate()->setDefaultValueForView(tag());
        return;
    }
    basePixel_ = static_cast<float>(event.location.y());
    mouseYOffset_ = -static_cast<float>(event.location.y());
    mouseXOffset_ = -static_cast<float>(event.location.x());
    prevDragValue_ = currValue_;
    tracking_ = true;
    if (++gesture_ == 0) gesture_ = 1;
}

void ZVKnob::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDragged(event);
        return;
    }
    if (event.modifierFlags & kZVModOption) return;
    if (behaviorFlag(kZVEditMode)) {
        resizeViewMouseDragged(event);
        return;
    }
    // A gesture that began as an option-click, a contextual click or an edit-mode move has no
    // start to count from: releasing the key on the way changes nothing.
    if (tracking_) dragStep(event);
}

void ZVKnob::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        tracking_ = false;
        ZVView::mouseUp(event);
        return;
    }
    if ((event.modifierFlags & kZVModOption) || behaviorFlag(kZVEditMode)) {
        tracking_ = false;
        return;
    }
    if (tracking_) dragStep(event);
    tracking_ = false;
}

void ZVKnob::dragStep(const ZVMouseEvent& event)
{
    prevCtlValue_ = currValue_;
    currValue_ = trackMouse(event);
    if (delegate()) delegate()->viewChangedFloatValue(tag(), floatValue());
}

float ZVKnob::trackMouse(const ZVMouseEvent& event)
{
    const float y = static_cast<float>(event.location.y());
    float increment = valueIncrement_;
    const uint32_t shiftOption = kZVModShift | kZVModOption;
    if ((event.modifierFlags & shiftOption) == shiftOption)
        increment = ultraFineValueIncrement_;
    else if (event.modifierFlags & kZVModShift)
        increment = fineValueIncrement_;
    float value = float(double(prevDragValue_) + double(y - basePixel_) * increment);
    // A range without width leaves the value where it is (no travel can move it).
    if (maxValue_ - minValue_ == 0.0f) value = prevDragValue_;
    else value = limitFloatValue(value, minValue_, maxValue_);
    prevCtlValue_ = currValue_;
    currValue_ = value;
    basePixel_ = y;
    prevDragValue_ = value;
    update();
    return value;
}

} // namespace ostrel_views
