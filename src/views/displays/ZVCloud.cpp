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
    attack_ = hold_ = decay_ = release_ = 1;
    attackCurve_ = decayCurve_ = releaseCurve_ = 0;
    sustain_ = 0.5f;
    cloudMode_ = 0;
    pitchAttack_ = pitchDecay_ = 33;
    pitchSpread_ = 50;
    attackCurveTag_ = holdTag_ = decayTag_ = decayCurveTag_ = sustainTag_ = releaseTag_ = releaseCurveTag_ = 0;
    cloudModeTag_ = 0;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZVCloud::setCloudMode(int32_t v)
{
    cloudMode_ = v;
    update();
}

int32_t ZVCloud::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return attackCurveTag_;
    case 2: return holdTag_;
    case 3: return decayTag_;
    case 4: return decayCurveTag_;
    case 5: return sustainTag_;
    case 6: return releaseTag_;
    case 7: return releaseCurveTag_;
    case 8: return cloudModeTag_;
    default: return 0;
    }
}

void ZVCloud::setFloatValueForTag(float value, int32_t t)
{
    if (t == tag())
        setAttack(value);
    else if (t == attackCurveTag_)
        setAttackCurve(value);
    else if (t == holdTag_)
        setHold(value);
    else if (t == decayTag_)
        setDecay(value);
    else if (t == decayCurveTag_)
        setDecayCurve(value);
    else if (t == sustainTag_)
        setSustain(value);
    else if (t == releaseTag_)
        setRelease(value);
    else if (t == releaseCurveTag_)
        setReleaseCurve(value);
}

void ZVCloud::setIntValueForTag(int32_t value, int32_t t)
{
    if (t == cloudModeTag_) setCloudMode(value);
}

QPolygonF ZVCloud::outline() const
{
    const QRectF b = bounds();
    const double W = b.width(), H = b.height(), mid = H / 2;
    const double total = std::max(double(pitchAttack_ + pitchDecay_), 100.0);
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
