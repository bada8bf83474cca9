/*
 * Shows up to eight timing divisions, each with a diamond shifted sideways by its offset in
 * percent, and lets the mouse drag the diamonds. The offsets in timingOffsets_ are the shared
 * state: setters, tagged values and drags write them, and computeDiamondLocations turns them into
 * the x positions that both drawing and hit testing read. The diamond pictures are built on first
 * drawing and kept until the colour changes. A drag keeps its offset between -40 and 50 and
 * reports every move, whereas values set from code are stored as given.
 */
#include "views/steps/ZVTimingScale.h"

#include "views/ZVColor.h"
#include "views/steps/ZVStepLog.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVTimingScale::ZVTimingScale(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { initialize(); }

void ZVTimingScale::initialize()
{
    // The base's own initialisation ran in its constructor; this one sets the scale's fields.
    horizonColor_ = zvGray(0.7);
    vertsColor_ = zvColorHsb(0.9, 0, 0.6);
    // The diamonds are placed one pixel past this line. A height of 80 gives 40 - 7 = 33, so a
    // picture covers 34 to 49, roughly the middle.
    horizonY_ = std::trunc(static_cast<float>(bounds().height()) / 2) - 7;
    horizMargin_ = 5;
    valueLabelHeight_ = 20;
    stepLabelHeight_ = 20;
    offsetRange_ = 50;
    numTimeDivisions_ = 8;
    numActiveDivisions_ = 8;
    baseIndex_ = 0;
    dragPixelsPerPercent_ = 0.5f;
    timingOffsets_.fill(0.0f);
    // Reads as -1 until the first calculation, the same value diamondXLocation returns for an
    // index out of range.
    diamondXLocations_.fill(-1.0f);
    clearDiamondImages();
    diamondOffImage_.reset();
    // This keeps a pointer to the manager's entry, not a copy, so the entry must stay in place as
    // long as the scale draws with it.
    valueFontAttrs_ = &viewMgr().getFontAttrs(QStringLiteral("SuperWhite"));
    mouseDownX_ = 0;
    trackingMouse_ = false;
    trackingDiamond_ = 0;
    firstStepFixed_ = false;
    startingStepLabelNum_ = 1;
    grooveLength_ = 1;
    grooveLenTag_ = 0;
    setMainColor(zvColorHsb(0.130556, 1, 0.9));
    setBackgroundColor(zvGray(0.2));
}

void ZVTimingScale::setColor(const QColor& c)
{
    setMainColor(c);
    // The pictures have the old colour painted in; dropping them makes the next drawRect build new
    // ones.
    clearDiamondImages();
    update();
}

void ZVTimingScale::setNumTimeDivisions(int32_t n)
{
    // Eight offsets exist: more divisions would read and write past them.
    numTimeDivisions_ = std::clamp(n, 1, kMaxDivisions);
}

void ZVTimingScale::setNumActiveDivisions(int32_t n)
{
    numActiveDivisions_ = n;
    update();
}

void ZVTimingScale::setGrooveLength(uint32_t beats)
{
    grooveLength_ = beats;
    update();
}

void ZVTimingScale::setTimingOffset(float offset, int32_t index)
{
    // An index outside the eight slots is ignored. The offset itself is not limited here, unlike
    // in a drag.
    if (index < 0 || index >= kMaxDivisions) return;
    timingOffsets_[static_cast<size_t>(index)] = offset;
    update();
}

void ZVTimingScale::setAllTimingValues(const std::array<float, 8>& values)
{
    timingOffsets_ = values;
    update();
}

float ZVTimingScale::timingOffset(int32_t index) const
{
    if (index < 0 || index >= kMaxDivisions) return 0.0f;
    return timingOffsets_[static_cast<size_t>(index)];
}

float ZVTimingScale::diamondXLocation(int32_t index) const
{
    if (index < 0 || index >= kMaxDivisions) return -1.0f;
    return diamondXLocations_[static_cast<size_t>(index)];
}

int32_t ZVTimingScale::getTagAtIndex(int32_t index) const
{
    if (index == 0) return tag();
    if (index == 1) return static_cast<int32_t>(grooveLenTag_);
    return 0;
}

void ZVTimingScale::setIntValueForTag(int32_t value, int32_t tag)
{
    zvStepDebug("ZVTimingScale setIntValue: %d tag: %d\n", value, tag);
    if (static_cast<uint32_t>(tag) == grooveLenTag_)
        setGrooveLength(static_cast<uint32_t>(value));
    else
        ZVView::setIntValueForTag(value, tag);
}

void ZVTimingScale::setFloatValueIndexForTag(float value, int32_t index, int32_t /*tag*/)
{
    // Incoming indexes count from baseIndex_, the same numbering mouseDragged reports with: base
    // 16 and index 18 give slot 2. The subtraction is done in 64 bits so that extreme values
    // cannot overflow.
    const int64_t slot = static_cast<int64_t>(index) - baseIndex_;
    if (slot >= 0 && slot < kMaxDivisions) timingOffsets_[static_cast<size_t>(slot)] = value;
    update();
}

float ZVTimingScale::divisionWidth() const
{
    // Cut to whole pixels so that the division lines stay evenly spaced: a width of 325 gives 40
    // per division and leaves 5 unused at the right. The setter keeps the divisor at 1 or more.
    return std::trunc(static_cast<float>(bounds().width()) / static_cast<float>(numTimeDivisions_));
}

float ZVTimingScale::divisionCentre(int32_t i) const
{
    const float d = divisionWidth();
    // With divisions 40 wide, division 2 has its centre at 20 + 80 = 100.
    return std::trunc(d / 2) + static_cast<float>(i) * d;
}

int64_t ZVTimingScale::activeDivisionCount() const
{
    // Four divisions make a beat, counted from the first label. A groove of 2 beats with label 1
    // gives 8; a groove of 1 with label 3 gives -4, which turns every diamond grey. The signed
    // 64-bit cast lets the result go negative instead of wrapping.
    return (static_cast<int64_t>(grooveLength_) - startingStepLabelNum_) * 4 + 4;
}

int32_t ZVTimingScale::diamondKind(int32_t i) const
{
    // The result is also the mark number used for the pictures. Within an active beat the
    // divisions yield 2, 1, 0, 1, and those past the groove yield 3.
    if (i >= activeDivisionCount()) return 3;
    if (i % 2 == 1) return 1;
    if (i % 4 == 0) return 2;
    return 0;
}

// ---- pictures ----

void ZVTimingScale::clearDiamondImages()
{
    // The grey picture is kept, since it does not depend on the main colour.
    diamondUpImage_.reset();
    diamondMidImage_.reset();
    diamondDownImage_.reset();
}

QImage ZVTimingScale::makeDiamondImage(const QColor& fill, int32_t mark) const
{
    QImage image(15, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn y-up like every picture of the kit.
    p.setWorldTransform(QTransform(1, 0, 0, -1, 0, 15));
    QPainterPath diamond;
    diamond.moveTo(7.5, 0);
    diamond.lineTo(0, 7.5);
    diamond.lineTo(7.5, 15);
    diamond.lineTo(15, 7.5);
    diamond.closeSubpath();
    p.fillPath(diamond, fill);
    // In these y-up coordinates mark 0 whitens the top corner, 2 the bottom corner and 1 a
    // half-size diamond in the middle. Mark 3 leaves the path empty, so the shape stays plain.
    QPainterPath white;
    if (mark == 0) {
        white.moveTo(3.75, 11.25);
        white.lineTo(11.25, 11.25);
        white.lineTo(7.5, 15);
    } else if (mark == 2) {
        white.moveTo(3.75, 3.75);
        white.lineTo(11.25, 3.75);
        white.lineTo(7.5, 0);
    } else if (mark == 1) {
        white.moveTo(7.5, 3.75);
        white.lineTo(3.75, 7.5);
        white.lineTo(7.5, 11.25);
        white.lineTo(11.25, 7.5);
    }
    if (!white.isEmpty()) {
        white.closeSubpath();
        p.fillPath(white, Qt::white);
    }
    return image;
}

void ZVTimingScale::initDiamondImages()
{
    diamondUpImage_ = makeDiamondImage(mainColor(), 0);
    diamondMidImage_ = makeDiamondImage(mainColor(), 1);
    diamondDownImage_ = makeDiamondImage(mainColor(), 2);
    diamondOffImage_ = makeDiamondImage(QColor(128, 128, 128), 3);
}

// ---- drawing ----

void ZVTimingScale::computeDiamondLocations()
{
    // An offset of 100 percent equals one whole division. At 40 pixels per division, division 1
    // with offset 25 lands at 60 - 7 + 10 = 63, where 7 is half the picture's width, rounded down.
    offsetRange_ = divisionWidth();
    for (int32_t i = 0; i < numTimeDivisions_; ++i)
        diamondXLocations_[static_cast<size_t>(i)] =
            divisionCentre(i) - 7 + offsetRange_ * timingOffsets_[static_cast<size_t>(i)] * 0.01f;
}

void ZVTimingScale::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const QRectF b = bounds();
    const float h = static_cast<float>(b.height());
    p.fillRect(b, backgroundColor());
    p.fillRect(QRectF(0, horizonY_, b.width(), 1), horizonColor_);
    computeDiamondLocations();
    // Only each fourth division takes a number, so a first label of 3 reads 3 e + a 4 e + a.
    int32_t beat = startingStepLabelNum_;
    for (int32_t i = 0; i < numTimeDivisions_; ++i) {
        const float c = divisionCentre(i);
        p.fillRect(QRectF(c, valueLabelHeight_, 1, h - stepLabelHeight_ - valueLabelHeight_), vertsColor_);
        QString label;
        switch (i % 4) {
        case 0: label = QString::number(beat++); break;
        case 1: label = QStringLiteral("e"); break;
        case 2: label = QStringLiteral("+"); break;
        default: label = QStringLiteral("a"); break;
        }
        drawString(p, label, QPointF(c - 3, h + 1 - stepLabelHeight_), *valueFontAttrs_);
    }
    // Testing two pictures covers all four: the three coloured ones are dropped together and the
    // grey one separately.
    if (!diamondUpImage_ || !diamondOffImage_) initDiamondImages();
    for (int32_t i = 0; i < numTimeDivisions_; ++i) {
        const QImage* image = nullptr;
        switch (diamondKind(i)) {
        case 0: image = &*diamondUpImage_; break;
        case 1: image = &*diamondMidImage_; break;
        case 2: image = &*diamondDownImage_; break;
        default: image = &*diamondOffImage_; break;
        }
        drawImageAt(p, *image, QPointF(diamondXLocations_[static_cast<size_t>(i)], horizonY_ + 1));
    }
    for (int32_t i = 0; i < numTimeDivisions_; ++i) {
        const float c = divisionCentre(i);
        if (i == 0 && firstStepFixed_) {
            drawString(p, QStringLiteral("Fixed"), QPointF(c - 13, 4), *valueFontAttrs_);
            continue;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%3.2f", static_cast<double>(timingOffsets_[static_cast<size_t>(i)]));
        drawString(p, QString::fromLatin1(buf), QPointF(c - 10, 4), *valueFontAttrs_);
    }
}

// ---- mouse ----

void ZVTimingScale::mouseDown(const ZVMouseEvent& e)
{
    const double x = e.location.x(), y = e.location.y();
    // Only the band that holds the diamonds reacts, from the horizon line to the far edge of the
    // pictures.
    if (y < horizonY_ || y > horizonY_ + 16) return;
    trackingMouse_ = false;
    trackingDiamond_ = -1;
    // The locations of the last drawing; a scale not drawn yet has them from its layout.
    computeDiamondLocations();
    const bool option = (e.modifierFlags & kZVModOption) != 0;
    // A fixed first step is skipped, so it can be neither dragged nor reset. The loop runs on
    // after a hit, so where diamonds overlap the later one is dragged, which is also the one drawn
    // on top.
    for (int32_t i = firstStepFixed_ ? 1 : 0; i < numTimeDivisions_; ++i) {
        const float left = diamondXLocations_[static_cast<size_t>(i)];
        if (x < left || x > left + 15) continue;
        if (option) {
            // The offset is not touched here; the delegate is asked to supply the default.
            if (delegate()) delegate()->setDefaultValueForViewIndex(tag(), baseIndex_ + i);
        } else {
            trackingDiamond_ = i;
        }
    }
    if (option || trackingDiamond_ < 0) return;
    trackingMouse_ = true;
    mouseDownX_ = static_cast<float>(x);
}

void ZVTimingScale::mouseDragged(const ZVMouseEvent& e)
{
    if (!trackingMouse_ || trackingDiamond_ < 0 || trackingDiamond_ >= kMaxDivisions) return;
    const float x = static_cast<float>(e.location.x());
    float& offset = timingOffsets_[static_cast<size_t>(trackingDiamond_)];
    // Movement is added since the last event, at half a percent per pixel: 10 pixels right adds 5.
    float v = offset + dragPixelsPerPercent_ * (x - mouseDownX_);
    v = std::min(v, 50.0f);
    v = std::max(v, -40.0f);
    offset = v;
    update();
    // Moving the reference along makes a drag respond at once when it turns back from a limit.
    // From 48, 10 pixels right stops at 50, and 10 pixels left then gives 45.
    mouseDownX_ = x;
    if (delegate()) delegate()->viewChangedIndexFloatValue(tag(), baseIndex_ + trackingDiamond_, v, 0);
}

} // namespace ostrel_views
