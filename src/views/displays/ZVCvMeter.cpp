/*
 * Shows one signed value as a disc with one half lit. setFloatValue filters the incoming values
 * and asks for a repaint only when the stored one changes. The three paths depend on the size
 * alone, so a resize merely marks the layout as stale and the next paint rebuilds them before
 * filling. The colour is derived from the stored value at each paint, and an invalid colour stands
 * for a lamp that is off.
 */
#include "views/displays/ZVCvMeter.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace ostrel_views {

ZVCvMeter::ZVCvMeter(QWidget* parent) : ZVView(parent) { ZVCvMeter::initialize(); }

ZVCvMeter::ZVCvMeter(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVCvMeter::initialize(); }

void ZVCvMeter::initialize()
{
    ZVView::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray2Clr")));
    setBackground2Color(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    cvValue_ = 0;
    bgPath_ = cvUpPath_ = cvDownPath_ = QPainterPath();
    setNeedsLayoutRecalc(true);
}

void ZVCvMeter::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (event->oldSize() != event->size()) setNeedsLayoutRecalc(true);
}

void ZVCvMeter::setFloatValue(float value)
{
    const float old = cvValue_;
    // NaN is no voltage to show: the lamp goes off.
    if (std::isnan(value)) value = 0;
    // Zero is compared separately, which keeps the division away from an old value of 0 and makes
    // switching on or off count as a change. The comparison is with the last accepted value, so
    // slow drift still shows: from 1.0, a step to 1.04 is dropped, but a following 1.06 is taken.
    const bool changed = (value == 0) != (old == 0) ||
                         (value != 0 && old != 0 && std::abs((old - value) / old) > 0.05f);
    if (!changed) return;
    cvValue_ = value;
    update();
}

QColor ZVCvMeter::colorForValue(float value)
{
    if (value == 0 || std::isnan(value)) return QColor();
    const float a = std::abs(value);
    float hue = kMagentaHue, t = 0;
    if (a < 1) {
        hue = kYellowHue;
        t = a;
    } else if (a == 1) {
        hue = kGreenHue;
        t = 0.5f;
    } else if (a <= 10) {
        hue = kTealHue;
        t = a * 0.1f;
    } else if (a <= 100) {
        hue = kBlueHue;
        t = a * 0.01f;
    } else if (a <= 1000) {
        hue = kPurpleHue;
        t = a * 0.001f;
    }
    // Brightness runs from 0.5 to 1: a magnitude of 5 is teal with t = 0.5, giving 0.75. Above
    // 1000 t stays 0, so magenta has the single brightness 0.5.
    return QColor::fromHsvF(hue, 0.8f, 0.5f + 0.5f * t, 1.0f);
}

void ZVCvMeter::recalcLayout()
{
    const QRectF b = bounds();
    bgPath_ = QPainterPath();
    bgPath_.addEllipse(b);
    const QPointF centre = b.center();
    const double radius = b.width() / 2;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt's angles run counter-clockwise on a y-down page; on the kit's y-up painter the sweep
    // turns over: the upper half (0 to 180 degrees up) is the negative sweep here.
    cvUpPath_ = QPainterPath();
    cvUpPath_.arcMoveTo(circle, 0);
    cvUpPath_.arcTo(circle, 0, -180);
    cvUpPath_.closeSubpath();
    cvDownPath_ = QPainterPath();
    cvDownPath_.arcMoveTo(circle, 180);
    cvDownPath_.arcTo(circle, 180, -180);
    cvDownPath_.closeSubpath();
    ZVView::recalcLayout();
}

void ZVCvMeter::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (needsLayoutRecalc()) recalcLayout();
    p.fillPath(bgPath_, background2Color());
    const QColor colour = colorForValue(cvValue_);
    if (!colour.isValid()) return;
    p.fillPath(cvValue_ > 0 ? cvUpPath_ : cvDownPath_, colour);
}

} // namespace ostrel_views
