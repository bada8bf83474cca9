/*
 * Stores envelope values and a mode pushed by tag, and paints a frame, a centre line and a red
 * outline. A pushed float is matched in the shared parameter table and goes to setParam, an
 * integer goes to setCloudMode, and both ask for a repaint. The outline is worked out from the
 * bounds at each paint, so no layout has to run first.
 */
#include "views/displays/ZVCloud.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ostrel_views {

ZVCloud::ZVCloud(QWidget* parent) : ZVView(parent) { ZVCloud::initialize(); }

ZVCloud::ZVCloud(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVCloud::initialize(); }

void ZVCloud::initialize()
{
    ZVView::initialize();
    params_ = ZVEnvelopeParams();
    cloudMode_ = 0;
    pitchAttack_ = pitchDecay_ = 33;
    pitchSpread_ = 50;
    cloudModeTag_ = 0;
}

void ZVCloud::setCloudMode(int32_t v)
{
    cloudMode_ = v;
    update();
}

int32_t ZVCloud::getTagAtIndex(int32_t index) const { return params_.tagAtIndex(index, tag(), cloudModeTag_); }

void ZVCloud::setFloatValueForTag(float value, int32_t t)
{
    if (const int32_t i = params_.indexForTag(t, tag()); i >= 0) setParam(static_cast<ZVEnvelopeParam>(i), value);
}

void ZVCloud::setIntValueForTag(int32_t value, int32_t t)
{
    if (t == cloudModeTag_) setCloudMode(value);
}

QPolygonF ZVCloud::outline() const
{
    const QRectF b = bounds();
    const double W = b.width(), H = b.height(), mid = H / 2;
    // The floor of 100 makes the portions percentages of the width: 33 and 33 on a width of 200
    // give slopes of 66 and a flat part of 68. A larger sum is scaled to fit, so the slopes meet
    // and never cross.
    const double total = std::max(double(pitchAttack_ + pitchDecay_), 100.0);
    // The factor 0.005 halves the percentage because the spread is applied on both sides of the
    // middle: 50 reaches a quarter of the height each way.
    const double s = W / total, a = pitchAttack_ * s, d = pitchDecay_ * s, p = pitchSpread_ * H * 0.005;
    return QPolygonF({QPointF(0, mid), QPointF(a, mid + p), QPointF(W - d, mid + p), QPointF(W, mid),
                      QPointF(W - d, mid - p), QPointF(a, mid - p), QPointF(0, mid)});
}

void ZVCloud::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    setDrawingColor(p, mainColor());
    frameRect(p, b);
    p.fillRect(QRectF(0, b.height() / 2, b.width(), 1), viewMgr().getColor(QStringLiteral("Gray7Clr")));
    QPainterPath path;
    path.addPolygon(outline());
    path.closeSubpath();
    p.strokePath(path, QPen(QColor(Qt::red), 1.0));
}

} // namespace ostrel_views
