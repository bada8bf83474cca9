#include "views/displays/ZVKeymap.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

namespace {

// One velocity step of the drag: a MIDI velocity unit.
constexpr float kKeymapVelStep = 0.007874016f;
// How near an edge a press must land to take it, and how large a zone must be to offer its edges.
constexpr float kKeymapEdgeGrab = 10.0f;
constexpr float kKeymapEdgeMinSize = 25.0f;
// The smallest velocity range an edge drag leaves.
constexpr float kKeymapMinVelRange = 0.05f;

// The sharps of an octave in note widths from its C, and the two white-key lines (C and F).
constexpr int kKeymapSharps[] = {1, 3, 6, 8, 10};

} // namespace

ZVKeymap::ZVKeymap(QWidget* parent) : ZVView(parent) { ZVKeymap::initialize(); }

ZVKeymap::ZVKeymap(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVKeymap::initialize(); }

void ZVKeymap::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    setNeedsLayoutRecalc(true);
    blackKeyColor_ = viewMgr().getColor(QStringLiteral("Gray2Clr"));
    minVel_ = 0.0f;
    maxVel_ = 1.0f;
    minNoteNum_ = 0.0f;
    maxNoteNum_ = 127.0f;
    zoneMinVel_.fill(0.0f);
    zoneMaxVel_.fill(0.0f);
    zoneMinNoteNum_.fill(0);
    zoneMaxNoteNum_.fill(0);
    minVelTag_ = maxVelTag_ = minNoteNumTag_ = maxNoteNumTag_ = 0;
    currZone_ = 0;
    currDragMode_ = kDragNone;
    dragStartX_ = dragStartY_ = 0;
    dragZoneMinVel_ = dragZoneMaxVel_ = 0;
    dragZoneMinNoteNum_ = dragZoneMaxNoteNum_ = 0;
    laidOutSize_ = QSizeF();
}

int32_t ZVKeymap::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return minVelTag_;
    case 1: return maxVelTag_;
    case 2: return minNoteNumTag_;
    case 3: return maxNoteNumTag_;
    default: return 0;
    }
}

// ---- delegate ----

ZVKeymapDelegate* ZVKeymap::keymapDelegate() const { return dynamic_cast<ZVKeymapDelegate*>(delegate()); }

uint32_t ZVKeymap::numZones() const
{
    ZVKeymapDelegate* d = keymapDelegate();
    // The arrays hold 128 zones: a larger count from the delegate is cut there.
    return d ? std::min(d->numZonesForKeymap(const_cast<ZVKeymap*>(this)), kNumZones) : 0;
}

bool ZVKeymap::zoneIsActive(uint32_t zone) const
{
    ZVKeymapDelegate* d = keymapDelegate();
    return d && zone < numZones() && d->keymapIsActiveForZone(zone, const_cast<ZVKeymap*>(this));
}

// ---- current zone ----

void ZVKeymap::setCurrZone(uint32_t zone, bool notify)
{
    currZone_ = zone;
    if (notify)
        if (ZVKeymapDelegate* d = keymapDelegate()) d->newCurrentZone(zone, this);
    update();
}

void ZVKeymap::nextKeymapZone()
{
    const uint32_t count = numZones();
    if (count == 0) return;
    setCurrZone(currZone_ + 1 < count ? currZone_ + 1 : 0, true);
}

void ZVKeymap::prevKeymapZone()
{
    const uint32_t count = numZones();
    if (count == 0) return;
    // A current zone beyond the count (zones were removed) steps to the last one.
    setCurrZone(currZone_ > 0 && currZone_ <= count ? currZone_ - 1 : count - 1, true);
}

// ---- pushed values ----

void ZVKeymap::setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag)
{
    if (index < 0 || uint32_t(index) >= kNumZones) return;
    if (tag == minNoteNumTag_)
        zoneMinNoteNum_[size_t(index)] = value;
    else if (tag == maxNoteNumTag_)
        zoneMaxNoteNum_[size_t(index)] = value;
    update();
}

void ZVKeymap::setFloatValueIndexForTag(float value, int32_t index, int32_t tag)
{
    if (index < 0 || uint32_t(index) >= kNumZones) return;
    if (tag == minVelTag_)
        zoneMinVel_[size_t(index)] = value;
    else if (tag == maxVelTag_)
        zoneMaxVel_[size_t(index)] = value;
    update();
}

// ---- geometry ----

void ZVKeymap::setFrame(const QRectF& frame)
{
    setNeedsLayoutRecalc(true);
    ZVView::setFrame(frame);
}

void ZVKeymap::layoutIfNeeded()
{
    if (needsLayoutRecalc() || bounds().size() != laidOutSize_) recalcViewScalars();
}

void ZVKeymap::recalcViewScalars()
{
    const QRectF b = bounds();
    leftMargin_ = 0;
    rightMargin_ = 0;
    topMargin_ = 0;
    bottomMargin_ = 15;
    mapWidth_ = float(b.width()) - leftMargin_ - rightMargin_;
    mapHeight_ = float(b.height()) - topMargin_ - bottomMargin_;
    // Whole points per note and per velocity step keep the columns and rows on the pixel grid.
    // A map under 128 points (the sampler panel's keymap is about 110 high) would get steps of
    // 0 that way: every zone flat, drawn nowhere and impossible to hit. There the step is the
    // exact fraction, so the 128 steps still span the map.
    auto gridStep = [](float length) {
        const float whole = std::trunc(length * 0.0078125f);
        return whole >= 1.0f ? whole : std::max(0.0f, length * 0.0078125f);
    };
    xGridWidth_ = gridStep(mapWidth_);
    yGridWidth_ = gridStep(mapHeight_);
    numVelSubdivs_ = 8;
    velSubdivHeight_ = std::max(0.0f, std::trunc(mapHeight_ * 0.125f));
    tickWidth_ = 0;
    laidOutSize_ = b.size();
    setNeedsLayoutRecalc(false);
}

QRectF ZVKeymap::rectForZone(uint32_t zone)
{
    if (zone >= kNumZones) return QRectF();
    layoutIfNeeded();
    const size_t z = zone;
    const double velScale = 127.0 * yGridWidth_;
    return QRectF(double(zoneMinNoteNum_[z]) * xGridWidth_, bottomMargin_ + zoneMinVel_[z] * velScale,
                  double(zoneMaxNoteNum_[z] + 1 - zoneMinNoteNum_[z]) * xGridWidth_,
                  double(zoneMaxVel_[z] - zoneMinVel_[z]) * velScale);
}

QString ZVKeymap::octaveLabel(int32_t octave) { return QStringLiteral("C%1").arg(octave - 2); }

// ---- drawing ----

void ZVKeymap::drawRect(QPainter& p, const QRectF& dirty)
{
    layoutIfNeeded();
    const QRectF b = bounds();
    drawBackground(p, b);

    // The black keys as columns, a one-point line at each C and F; the C of note 60 in red.
    const double span = mapHeight_;
    auto column = [&](double x, double w) { p.fillRect(QRectF(x, bottomMargin_, w, span), p.brush().color()); };
    auto octave = [&](int32_t k, int lastSharp) {
        const double x0 = leftMargin_ + double(k) * 12 * xGridWidth_;
        setDrawingColor(p, k == 5 ? QColor(255, 0, 0) : blackKeyColor_);
        column(x0, 1);
        setDrawingColor(p, blackKeyColor_);
        for (int s : kKeymapSharps)
            if (s <= lastSharp) column(x0 + s * xGridWidth_, xGridWidth_);
        column(x0 + 5 * xGridWidth_, 1);
    };
    for (int32_t k = 0; k < 10; ++k) octave(k, 10);
    // Notes 120 to 127: C, C sharp, D sharp, F and F sharp.
    octave(10, 6);

    // Octave labels under the grid.
    const QColor text = textColor().isValid() ? textColor() : fontAttrs().color;
    for (int32_t k = 0; k <= 10; ++k)
        drawText(p, octaveLabel(k), QPointF(std::trunc(12.0 * k * xGridWidth_), 2), fontAttrs().font, text);

    // The grid's frame and the velocity bands.
    setDrawingColor(p, detail1Color());
    frameRect(p, QRectF(leftMargin_, bottomMargin_, b.width() - leftMargin_ - rightMargin_,
                        b.height() - topMargin_ - bottomMargin_));
    for (int i = 1; i < 8; ++i)
        fillRect(p, QRectF(leftMargin_ - tickWidth_, bottomMargin_ + i * velSubdivHeight_, mapWidth_ + tickWidth_, 1));

    // A current zone that is no longer shown gives way to the highest-numbered one that is.
    const uint32_t count = numZones();
    if (!zoneIsActive(currZone_)) {
        for (uint32_t z = count; z-- > 0;)
            if (zoneIsActive(z)) {
                setCurrZone(z, true);
                break;
            }
    }
    for (uint32_t z = 0; z < count; ++z)
        if (z != currZone_ && zoneIsActive(z)) drawZone(p, z, dirty);
    if (zoneIsActive(currZone_)) drawZone(p, currZone_, dirty);
}

void ZVKeymap::drawZone(QPainter& p, uint32_t zone, const QRectF& dirty)
{
    const QRectF r = rectForZone(zone);
    if (!r.intersects(dirty)) return;
    ZVKeymapDelegate* d = keymapDelegate();
    if (!d) return;
    const QColor c = d->colorForZone(zone, this);
    const bool current = zone == currZone_;
    if (current) {
        setDrawingColor(p, QColor(255, 255, 255));
        frameRect(p, r);
        frameRect(p, r.adjusted(1, 1, -1, -1));
    } else {
        setDrawingColor(p, c);
        frameRect(p, r);
    }
    QColor fill = c.isValid() ? c : QColor(255, 255, 255);
    fill.setAlphaF(0.25f);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(r, fill);
    p.restore();
    const QColor text = current ? QColor(255, 255, 255) : (textColor().isValid() ? textColor() : fontAttrs().color);
    drawText(p, d->nameForZone(zone, this), QPointF(r.x() + 4, r.y() + 2), fontAttrs().font, text);
}

// ---- mouse ----

void ZVKeymap::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDown(event);
        return;
    }
    debug("ZVKeymap mouseDown, currZone: %d\n", int(currZone_));
    const QPointF at = event.location;
    if (rectForZone(currZone_).contains(at)) {
        setupCurrZoneAndDrag(currZone_, at);
        return;
    }
    const uint32_t count = numZones();
    for (uint32_t z = 0; z < count; ++z)
        if (zoneIsActive(z) && rectForZone(z).contains(at)) {
            setupCurrZoneAndDrag(z, at);
            return;
        }
    // A press beside every zone ends the previous drag: what follows it edits nothing.
    currDragMode_ = kDragNone;
}

void ZVKeymap::setupCurrZoneAndDrag(uint32_t zone, QPointF point)
{
    debug("ZVKeymap setupCurrZoneAndDrag, zone: %d loc: %f %f\n", int(zone), point.x(), point.y());
    if (zone >= kNumZones) return;
    if (zone != currZone_) setCurrZone(zone, true);
    const QRectF r = rectForZone(zone);
    currDragMode_ = kDragNone;
    if (r.width() > kKeymapEdgeMinSize) {
        if (point.x() < r.x() + kKeymapEdgeGrab)
            currDragMode_ = kDragLeft;
        else if (point.x() > r.x() + r.width() - kKeymapEdgeGrab)
            currDragMode_ = kDragRight;
    }
    if (currDragMode_ == kDragNone && r.height() > kKeymapEdgeMinSize) {
        if (point.y() < r.y() + kKeymapEdgeGrab)
            currDragMode_ = kDragBottom;
        else if (point.y() > r.y() + r.height() - kKeymapEdgeGrab)
            currDragMode_ = kDragTop;
    }
    if (currDragMode_ == kDragNone) currDragMode_ = kDragMove;
    dragStartX_ = float(point.x());
    dragStartY_ = float(point.y());
    dragZoneMinVel_ = zoneMinVel_[zone];
    dragZoneMaxVel_ = zoneMaxVel_[zone];
    dragZoneMinNoteNum_ = zoneMinNoteNum_[zone];
    dragZoneMaxNoteNum_ = zoneMaxNoteNum_[zone];
    update();
}

void ZVKeymap::scrollPointIntoView(QPointF point)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* scroller = qobject_cast<QScrollArea*>(w);
        if (!scroller || !scroller->widget()) continue;
        const QPoint inContent = mapTo(scroller->widget(), pointToQt(point).toPoint());
        scroller->ensureVisible(inContent.x(), inContent.y(), 1, 1);
        return;
    }
}

void ZVKeymap::reportNote(int32_t tag, int32_t value)
{
    if (ZVViewDelegate* d = delegate()) d->viewChangedIndexIntValue(tag, int32_t(currZone_), value, 0);
}

void ZVKeymap::reportVel(int32_t tag, float value)
{
    if (ZVViewDelegate* d = delegate()) d->viewChangedIndexFloatValue(tag, int32_t(currZone_), value, 0);
}

void ZVKeymap::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDragged(event);
        return;
    }
    const QPointF at = event.location;
    scrollPointIntoView(at);
    if (currDragMode_ == kDragNone || currZone_ >= kNumZones) return;
    layoutIfNeeded();
    // Every change counts from the zone as the press found it, not from the previous step.
    const int32_t dn = xGridWidth_ > 0 ? int32_t(std::lround((at.x() - dragStartX_) / xGridWidth_)) : 0;
    const int32_t dy = yGridWidth_ > 0 ? int32_t(std::lround((at.y() - dragStartY_) / yGridWidth_)) : 0;
    const float dv = float(dy) * kKeymapVelStep;
    const size_t z = currZone_;
    const int32_t loNote = int32_t(minNoteNum_), hiNote = int32_t(maxNoteNum_);

    switch (currDragMode_) {
    case kDragMove: {
        // Against an edge of the map the zone stops whole: the shift is cut to the room there
        // is, so a move never changes the zone's size, and the zone follows the pointer back at
        // once. An axis whose bounds the step leaves as they are (pushing on against an edge, or
        // no travel that way) reports nothing.
        const float velShift = std::clamp(dv, std::min(0.0f, minVel_ - dragZoneMinVel_),
                                          std::max(0.0f, maxVel_ - dragZoneMaxVel_));
        const float newMinVel = std::clamp(dragZoneMinVel_ + velShift, minVel_, maxVel_);
        const float newMaxVel = std::clamp(dragZoneMaxVel_ + velShift, minVel_, maxVel_);
        if (newMinVel != zoneMinVel_[z] || newMaxVel != zoneMaxVel_[z]) {
            zoneMinVel_[z] = newMinVel;
            zoneMaxVel_[z] = newMaxVel;
            reportVel(minVelTag_, newMinVel);
            reportVel(maxVelTag_, newMaxVel);
        }
        const int32_t noteShift = std::clamp(dn, std::min(0, loNote - dragZoneMinNoteNum_),
                                             std::max(0, hiNote - dragZoneMaxNoteNum_));
        const int32_t newMinNote = std::clamp(dragZoneMinNoteNum_ + noteShift, loNote, hiNote);
        const int32_t newMaxNote = std::clamp(dragZoneMaxNoteNum_ + noteShift, loNote, hiNote);
        if (newMinNote != zoneMinNoteNum_[z] || newMaxNote != zoneMaxNoteNum_[z]) {
            zoneMinNoteNum_[z] = newMinNote;
            zoneMaxNoteNum_[z] = newMaxNote;
            reportNote(minNoteNumTag_, newMinNote);
            reportNote(maxNoteNumTag_, newMaxNote);
        }
        break;
    }
    case kDragLeft:
        zoneMinNoteNum_[z] = std::max(loNote, std::min(dragZoneMinNoteNum_ + dn, dragZoneMaxNoteNum_));
        debug("ZVKeymap ZVKeymapDragLeft, min nn: %d\n", zoneMinNoteNum_[z]);
        reportNote(minNoteNumTag_, zoneMinNoteNum_[z]);
        break;
    case kDragRight:
        zoneMaxNoteNum_[z] = std::max(dragZoneMinNoteNum_, std::min(dragZoneMaxNoteNum_ + dn, hiNote));
        reportNote(maxNoteNumTag_, zoneMaxNoteNum_[z]);
        break;
    case kDragTop:
        zoneMaxVel_[z] = std::max(dragZoneMinVel_ + kKeymapMinVelRange, std::min(dragZoneMaxVel_ + dv, maxVel_));
        reportVel(maxVelTag_, zoneMaxVel_[z]);
        break;
    case kDragBottom:
        zoneMinVel_[z] = std::max(minVel_, std::min(dragZoneMinVel_ + dv, dragZoneMaxVel_ - kKeymapMinVelRange));
        reportVel(minVelTag_, zoneMinVel_[z]);
        break;
    default: return;
    }
    update();
}

} // namespace ostrel_views
