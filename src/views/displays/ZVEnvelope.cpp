/*
 * Draws an envelope from values pushed by tag, together with a bar at the current position. The
 * setters store a value and ask for a repaint, and no geometry is cached. At paint time scale()
 * turns the stage times into pixels, and both corners() and positionBar() build on it, so the bar
 * stays aligned with the curve. envelopePath() then joins the corners with straight or bent
 * segments.
 */
#include "views/displays/ZVEnvelope.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVEnvelope::ZVEnvelope(QWidget* parent) : ZVGriddedView(parent) { ZVEnvelope::initialize(); }

ZVEnvelope::ZVEnvelope(const QRectF& frame, QWidget* parent) : ZVGriddedView(frame, parent)
{
    ZVEnvelope::initialize();
}

void ZVEnvelope::initialize()
{
    ZVGriddedView::initialize();
    // This also resets the tags held in the table to 0, so tags have to be assigned after
    // initialize().
    params_ = ZVEnvelopeParams();
    currTime_ = currValue_ = 0;
    currStage_ = envelopeMode_ = 0;
    envelopeModeTag_ = currTimeTag_ = currValueTag_ = currStageTag_ = 0;
}

void ZVEnvelope::setCurrTime(float v)
{
    currTime_ = v;
    update();
}

void ZVEnvelope::setCurrValue(float v)
{
    currValue_ = v;
    update();
}

void ZVEnvelope::setEnvelopeMode(int32_t v)
{
    envelopeMode_ = v;
    update();
}

void ZVEnvelope::setCurrStage(int32_t v)
{
    currStage_ = v;
    update();
}

int32_t ZVEnvelope::getTagAtIndex(int32_t index) const { return params_.tagAtIndex(index, tag(), envelopeModeTag_); }

void ZVEnvelope::setFloatValueForTag(float value, int32_t t)
{
    // The shape values are tried first, so a tag shared with the current time or value reaches the
    // shape value only. The cast relies on the enum's order matching the table's indexes.
    if (const int32_t i = params_.indexForTag(t, tag()); i >= 0)
        setParam(static_cast<ZVEnvelopeParam>(i), value);
    else if (t == currTimeTag_)
        setCurrTime(value);
    else if (t == currValueTag_)
        setCurrValue(value);
}

void ZVEnvelope::setIntValueForTag(int32_t value, int32_t t)
{
    if (t == envelopeModeTag_)
        setEnvelopeMode(value);
    else if (t == currStageTag_)
        setCurrStage(value);
}

ZVEnvelope::Scale ZVEnvelope::scale() const
{
    // NaN counts as the shortest time too: the picture stays finite whatever arrives.
    auto atLeast = [](float t) { return std::isnan(t) ? 0.001f : std::max(t, 0.001f); };
    Scale s{atLeast(param(ZVEnvelopeParam::Attack)), atLeast(param(ZVEnvelopeParam::Hold)),
            atLeast(param(ZVEnvelopeParam::Decay)), atLeast(param(ZVEnvelopeParam::Release)), 0, 0};
    s.total = s.a + s.h + s.d + s.r;
    // Here k is pixels per unit of time. The factor 1.25 reserves an extra quarter of the total
    // for the sustain, which has no time of its own and so takes a fifth of the inner width. With
    // four times of 1 and an inner width of 500, k is 500 / 5 = 100 and each of the five segments
    // is 100 wide.
    s.k = (static_cast<float>(bounds().width()) - 2 * margin_) / (1.25f * s.total);
    return s;
}

std::array<QPointF, 6> ZVEnvelope::corners() const
{
    const QRectF b = bounds();
    const double W = b.width(), H = b.height(), m = margin_;
    const Scale s = scale();
    const QPointF start(m, m);
    const QPointF A(m + s.a * s.k, H - m);
    const QPointF Hd(A.x() + s.h * s.k, H - m);
    // Larger y is higher here, so sustain 0 lies on the start's level and 1 on the peak's. With a
    // height of 120 and a margin of 10, sustain 0.5 gives 10 + 0.5 * 100 = 60.
    const QPointF D(Hd.x() + s.d * s.k, m + param(ZVEnvelopeParam::Sustain) * (H - 2 * m));
    const QPointF S(D.x() + s.k * s.total / 4, D.y());
    const QPointF R(W - m, m);
    return {start, A, Hd, D, S, R};
}

QPainterPath ZVEnvelope::envelopePath() const
{
    const std::array<QPointF, 6> c = corners();
    QPainterPath path(c[0]);
    // A bent segment is one cubic whose two control points both lie at the curve point towards
    // the corner L the bend's sign picks.
    auto segment = [&path](QPointF P, QPointF Q, float curve, bool negativeTowardsQx) {
        if (curve == 0 || std::isnan(curve)) {
            path.lineTo(Q);
            return;
        }
        // The attack rises while decay and release normally fall, so the flag swaps the corners
        // between them. The result is that a positive bend sags below the straight line and a
        // negative one bulges above it in all three. Only the size of the bend goes to
        // calcCurvePoint, since the sign is used up here.
        const bool towardsQx = (curve < 0) == negativeTowardsQx;
        const QPointF L = towardsQx ? QPointF(Q.x(), P.y()) : QPointF(P.x(), Q.y());
        const QPointF cp = ZVView::calcCurvePoint(float(P.x()), float(P.y()), float(Q.x()), float(Q.y()),
                                                  float(L.x()), float(L.y()), std::abs(curve));
        path.cubicTo(cp, cp, Q);
    };
    segment(c[0], c[1], param(ZVEnvelopeParam::AttackCurve), false);
    path.lineTo(c[2]);
    segment(c[2], c[3], param(ZVEnvelopeParam::DecayCurve), true);
    path.lineTo(c[4]);
    segment(c[4], c[5], param(ZVEnvelopeParam::ReleaseCurve), true);
    return path;
}

QRectF ZVEnvelope::positionBar() const
{
    const QRectF b = bounds();
    const double m = margin_;
    const Scale s = scale();
    const double t = currTime_;
    double x = m;
    // The time is a fraction of the running stage, not a duration, and is not clamped. With four
    // times of 1, k = 100 and a margin of 10, stage 3 at 0.5 gives 10 + 200 + 50 = 260. Stage 4
    // ignores the time and stays where the sustain begins; an unlisted stage leaves the bar at the
    // left margin.
    switch (currStage_) {
    case 1: x = m + s.a * s.k * t; break;
    case 2: x = m + s.a * s.k + s.h * s.k * t; break;
    case 3: x = m + s.k * (s.a + s.h) + s.d * s.k * t; break;
    case 4: x = m + s.k * (s.a + s.h + s.d); break;
    case 5: x = m + s.k * (s.a + s.h + s.d + s.total / 4 + s.r * t); break;
    default: break;
    }
    return QRectF(x, m, 2, b.height() - 2 * m);
}

void ZVEnvelope::drawRect(QPainter& p, const QRectF& dirty)
{
    layoutIfNeeded();
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    setDrawingColor(p, mainColor());
    frameRect(p, b);
    drawGrid(p, dirty);
    p.strokePath(envelopePath(), QPen(QColor(Qt::yellow), 2.0));
    // The bar is filled last so that neither the grid nor the curve covers it.
    p.fillRect(positionBar(), QColor(Qt::red));
}

} // namespace ostrel_views
