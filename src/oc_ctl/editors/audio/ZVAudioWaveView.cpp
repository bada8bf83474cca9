/*
 * Draws a zoomed window of the waveform with its markers, labels, playback lines and drop zones,
 * and turns mouse, key and drop input into edits. Marker and slice positions are percentages of
 * the whole buffer, while the selection is held in percentages of the visible window; the
 * conversion functions stand between the two. A press picks a drag mode, drag events move what
 * that mode names, and the release ends it. Slices belong to the wave delegate, which is asked for
 * them at painting and hit testing, while changed marker values go to the view's general delegate.
 */
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include "views/ZCGlobals.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::kZVModCommand;
using ostrel_views::kZVModControl;
using ostrel_views::kZVModOption;
using ostrel_views::kZVModShift;
using ostrel_views::ZVDraggingInfo;
using ostrel_views::ZVFontAttrs;
using ostrel_views::ZVKeyEvent;
using ostrel_views::ZVMouseEvent;
using ostrel_views::ZVView;

namespace {

// A font of the family when the machine has it, else the system font at the fallback size.
QFont waveLabelFont(const char* family, int size, int fallbackSize, bool bold = false)
{
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
        QFont f(QString::fromLatin1(family), size);
        f.setBold(bold);
        return f;
    }
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSize(fallbackSize);
    f.setBold(bold);
    return f;
}

} // namespace

ZVAudioWaveView::ZVAudioWaveView(QWidget* parent) : ZVAudioView(parent) { ZVAudioWaveView::initialize(); }

ZVAudioWaveView::ZVAudioWaveView(const QRectF& frame, QWidget* parent) : ZVAudioView(frame, parent)
{
    ZVAudioWaveView::initialize();
}

void ZVAudioWaveView::initialize()
{
    // The base part resets the zoom to 0 to 100 and lays out again, so calling this on a view in
    // use discards its window along with the state below.
    ZVAudioView::initialize();
    sampleBoundsMode_ = 0;
    sampleStart_ = 0;
    loopStart_ = 0;
    loopEnd_ = 100;
    loopLength_ = 100;
    recLoc_ = 0;
    enableRec_ = zoneLockedToRec_ = looperMode_ = recOn_ = cleared_ = 0;
    // Zero or less turns quantizing off.
    boundsQuant_ = -1;
    // A negative end means that there is no selection; selectionValid tests for it.
    selectionStart_ = selectionEnd_ = -1;
    editMode_ = 0;
    selectedSlice_ = -1;
    sliceMoved_ = false;
    // Taps at zero or below are not drawn, so all start hidden.
    taps_.fill(-1.0f);
    for (QString& l : labels_)
        l.clear();
    const ZVFontAttrs& med = viewMgr().getFontAttrs(QStringLiteral("ZVMedFont"));
    // The entries run parallel to labels_: upper left, upper right, lower left, lower right, upper
    // centre, lower centre, centre.
    labelAttrs_[0] = med;
    labelAttrs_[1] = med;
    labelAttrs_[2] = {waveLabelFont("HelveticaNeue-Bold", 10, 10, true), QColor(255, 128, 0)};
    labelAttrs_[3] = {labelAttrs_[2].font, QColor(255, 0, 0)};
    labelAttrs_[4] = {waveLabelFont("Futura-Medium", 12, 14), QColor::fromHsvF(0, 0, 0.75)};
    labelAttrs_[5] = labelAttrs_[4];
    labelAttrs_[6] = {waveLabelFont("Futura-Medium", 20, 24), QColor::fromHsvF(0, 0, 0.85)};
    setFontAttrs(viewMgr().getFontAttrs(QStringLiteral("ZGroupTitleFont")));
    sampleLoopMarkersVisible_ = false;
    allowContextualMenu_ = true;
    shadowColor_ = QColor::fromHsvF(0, 0, 0.1, 0.7);
    // An invalid colour makes the drawing fall back to yellow.
    sliceColor_ = QColor();
    // A default QSizeF is -1 by -1, which matches no real view, so the first call of zoneOutlines
    // builds the paths.
    outlinesSize_ = QSizeF();
    dndType_ = 0;
    allowNewZonesOnDrop_ = true;
    // The view needs keyboard focus for keyDown to delete the selected slice, and a click gives
    // it.
    setFocusPolicy(Qt::ClickFocus);
}

// ---- values by tag ----

int32_t ZVAudioWaveView::getTagAtIndex(int32_t index) const
{
    // Indices 0 to 2 keep the base class's order, and the tags of this class follow. Any other
    // index gives 0.
    switch (index) {
    case 0: return tag();
    case 1: return zoomStartTag();
    case 2: return zoomEndTag();
    case 3: return sampleStartTag_;
    case 4: return loopStartTag_;
    case 5: return loopEndTag_;
    case 6: return sampleBoundsModeTag_;
    case 7: return recLocTag_;
    case 8: return enableRecTag_;
    case 9: return boundsQuantTag_;
    case 10: return loopLengthTag_;
    case 11: return zoneLockedToRecTag_;
    case 12: return looperModeTag_;
    case 13: return recOnTag_;
    case 14: return clearedTag_;
    default: return 0;
    }
}

void ZVAudioWaveView::setIntValueForTag(int32_t value, int32_t t)
{
    // The first matching tag takes the value, so two tags with one number would leave the later
    // one unreachable. Unlike the float version, this one does not pass an unknown tag to the
    // base.
    if (t == sampleBoundsModeTag_)
        setSampleBoundsMode(value);
    else if (t == enableRecTag_)
        setEnableRec(value);
    else if (t == zoneLockedToRecTag_)
        setZoneLockedToRec(value);
    else if (t == looperModeTag_)
        setLooperMode(value);
    else if (t == recOnTag_)
        setRecOn(value);
    else if (t == clearedTag_)
        setCleared(value);
}

void ZVAudioWaveView::setFloatValueForTag(float value, int32_t t)
{
    // The bounds mode can arrive as a float too and is cut to a whole number, so 1.9 selects mode
    // 1.
    if (t == sampleBoundsModeTag_)
        setSampleBoundsMode(int32_t(value));
    else if (t == sampleStartTag_)
        setSampleStart(value);
    else if (t == loopStartTag_)
        setLoopStart(value);
    else if (t == loopEndTag_)
        setLoopEnd(value);
    else if (t == loopLengthTag_)
        setLoopLength(value);
    else if (t == recLocTag_)
        setRecLoc(value);
    else if (t == boundsQuantTag_)
        setBoundsQuant(value);
    else
        ZVAudioView::setFloatValueForTag(value, t);
}

// These setters store the value as given, without limits or quantizing, and tell no delegate. Only
// a drag reports values, so a delegate can set them in reply without starting a loop.
void ZVAudioWaveView::setSampleBoundsMode(int32_t v) { sampleBoundsMode_ = v; update(); }
void ZVAudioWaveView::setSampleStart(float v) { sampleStart_ = v; update(); }
void ZVAudioWaveView::setLoopStart(float v) { loopStart_ = v; update(); }
void ZVAudioWaveView::setLoopEnd(float v) { loopEnd_ = v; update(); }
// The length is kept apart from loopEnd_, and neither setter adjusts the other; loopEndLoc picks
// one of them by the bounds mode.
void ZVAudioWaveView::setLoopLength(float v) { loopLength_ = v; update(); }
void ZVAudioWaveView::setRecLoc(float v) { recLoc_ = v; update(); }
void ZVAudioWaveView::setEnableRec(int32_t v) { enableRec_ = v; update(); }
void ZVAudioWaveView::setZoneLockedToRec(int32_t v) { zoneLockedToRec_ = v; update(); }
void ZVAudioWaveView::setLooperMode(int32_t v) { looperMode_ = v; update(); }
void ZVAudioWaveView::setEditMode(uint32_t v) { editMode_ = v; update(); }
// A negative index means no slice. The delegate is not told, unlike when a press on a slice
// selects it.
void ZVAudioWaveView::selectSliceAtIndex(int32_t v) { selectedSlice_ = v; update(); }
void ZVAudioWaveView::setSliceColor(const QColor& c) { sliceColor_ = c; update(); }
void ZVAudioWaveView::setSampleLoopMarkersVisible(bool v) { sampleLoopMarkersVisible_ = v; update(); }
void ZVAudioWaveView::setUpperLeftLabel(const QString& s) { labels_[0] = s; update(); }
void ZVAudioWaveView::setUpperRightLabel(const QString& s) { labels_[1] = s; update(); }
void ZVAudioWaveView::setLowerLeftLabel(const QString& s) { labels_[2] = s; update(); }
void ZVAudioWaveView::setLowerRightLabel(const QString& s) { labels_[3] = s; update(); }
void ZVAudioWaveView::setUpperCenterLabel(const QString& s) { labels_[4] = s; update(); }
void ZVAudioWaveView::setLowerCenterLabel(const QString& s) { labels_[5] = s; update(); }
void ZVAudioWaveView::setCenterLabel(const QString& s) { labels_[6] = s; update(); }

void ZVAudioWaveView::setRecOn(int32_t v)
{
    // Starting to record ends the cleared state, so a looper view shows its waveform and record
    // line again.
    recOn_ = v;
    if (v != 0)
        cleared_ = 0;
    update();
}

void ZVAudioWaveView::setCleared(int32_t v)
{
    debug("ZVAudioWaveView setCleared: %d\n", int(v));
    // Zero is ignored: the cleared state is left through setRecOn with a nonzero value or through
    // initialize.
    if (v != 0) {
        cleared_ = 1;
        update();
    }
}

void ZVAudioWaveView::setPlaybackTap(int32_t index, float value)
{
    if (index < 0 || index >= kNumTaps)
        return;
    // A reference into the array, so the old position has to be used for its repaint before the
    // new one is written over it.
    float& tap = taps_[size_t(index)];
    if (tap == value)
        return;
    // A view not on screen has nothing to repaint: its next paint draws the tap where it is.
    if (!isVisible()) {
        tap = value;
        return;
    }
    // A playing tap moves at every interface tick: only its old and new lines are drawn again,
    // never the waveform between them.
    if (tap > 0)
        setNeedsDisplayInRect(tapLineRect(tap));
    tap = value;
    if (value > 0)
        setNeedsDisplayInRect(tapLineRect(value));
}

QRectF ZVAudioWaveView::tapLineRect(float loc) const
{
    // The line drawMarkerLine draws, a pixel more on either side for the rounding of a
    // fractional scale.
    return QRectF(std::floor(xForLoc(loc)) - 1, margin_, 3, 2 * yRange_);
}

float ZVAudioWaveView::selectionStart() const
{
    // The two ends are stored in the order they were dragged, so the smaller is taken here. With a
    // zoom of 20 to 60, a drag from 75 back to 25 starts at 20 + 40 * 0.25 = 30 and ends at 50.
    // Without a selection the stored -1 still yields a number, so callers have to ask
    // selectionValid first.
    const float a = zoomedLocToFullRangeLoc(std::min(selectionStart_, selectionEnd_));
    return std::clamp(a, 0.0f, 100.0f);
}

float ZVAudioWaveView::selectionEnd() const
{
    const float b = zoomedLocToFullRangeLoc(std::max(selectionStart_, selectionEnd_));
    return std::clamp(b, 0.0f, 100.0f);
}

bool ZVAudioWaveView::selectionValid() const
{
    // The width is measured in percent of the visible window, not of the buffer. At a waveform
    // width of 200 pixels the one-pixel selection of a plain click is 0.5 wide and does not count;
    // two pixels do.
    return selectionStart_ >= 0 && selectionEnd_ >= 0 && std::fabs(selectionEnd_ - selectionStart_) >= 1.0f;
}

// ---- zoom ----

void ZVAudioWaveView::setZoomStart(float value)
{
    zoomStart_ = value;
    // A new window needs new points, where the base class would only repaint. Setting both ends
    // therefore fills the points twice, the first time with one old end.
    updateWaveform();
}

void ZVAudioWaveView::setZoomEnd(float value)
{
    zoomEnd_ = value;
    updateWaveform();
}

void ZVAudioWaveView::updateWaveform()
{
    // The zoom values go out as they were set, so the source can receive reversed or equal ends;
    // only the conversions below put them in order.
    if (dataSource_ && maxNumPoints_ > 0)
        dataSource_->fillAudioPoints(sampledPoints_.data(), maxNumPoints_, zoomStart_, zoomEnd_, baseY_, yRange_);
    update();
}

// ---- conversions ----

float ZVAudioWaveView::fullRangeLocToZoomedLoc(float loc) const
{
    // With a window of 20 to 60, location 30 becomes 10 / 0.4 = 25 and location 10 becomes -25.
    // Results outside 0 to 100 are kept, as they tell callers that the location is out of view.
    // The ordered window has b above a, so the divisor is not zero.
    const auto [a, b] = orderedZoomWindow(zoomStart_, zoomEnd_);
    return float((double(loc) - a) / ((b - a) * 0.01));
}

float ZVAudioWaveView::zoomedLocToFullRangeLoc(float zoomed) const
{
    // The inverse of the function above: 25 in a window of 20 to 60 gives 20 + 40 * 0.25 = 30.
    // Nothing is clamped, so a pixel in the margin can give a location just outside the window.
    const auto [a, b] = orderedZoomWindow(zoomStart_, zoomEnd_);
    const auto r = float(a + (b - a) * double(zoomed) * 0.01);
    debug("ZVAudioWaveView zoomedLocToFullRange, loc: %f zs: %f ze: %f r: %f\n", double(zoomed), a, b, double(r));
    return r;
}

float ZVAudioWaveView::loopEndLoc() const
{
    // Mode 0 derives the end from the sample start and the loop length; any other mode uses the
    // stored end. Drawing and hit testing both come through here, which keeps the red marker and
    // its handle together.
    return sampleBoundsMode_ == 0 ? endLocForStart(sampleStart_, loopLength_) : loopEnd_;
}

QRectF ZVAudioWaveView::sampleStartThumbRect() const
{
    // For a marker at x 100 and a handle 9 wide this gives 96 to 105, so the marker's own pixel,
    // 100 to 101, has four pixels on either side. The other two handles are built the same way.
    return QRectF(xForLoc(sampleStart_) - handleWidth_ * 0.5f + 0.5f, margin_, handleWidth_, 2 * yRange_);
}

QRectF ZVAudioWaveView::loopStartThumbRect() const
{
    return QRectF(xForLoc(loopStart_) - handleWidth_ * 0.5f + 0.5f, margin_, handleWidth_, 2 * yRange_);
}

QRectF ZVAudioWaveView::loopEndThumbRect() const
{
    return QRectF(xForLoc(loopEndLoc()) - handleWidth_ * 0.5f + 0.5f, margin_, handleWidth_, 2 * yRange_);
}

int32_t ZVAudioWaveView::numSlices() const
{
    // A missing delegate or a negative count both become 0, so loops over the slices need no check
    // of their own. The cast is there because the delegate's methods take a view that is not
    // const.
    return waveDelegate_ ? std::max(0, waveDelegate_->numAudioSlicesForView(const_cast<ZVAudioWaveView*>(this))) : 0;
}

float ZVAudioWaveView::sliceStart(int32_t slice) const
{
    return waveDelegate_ ? waveDelegate_->startLocForSlice(slice, const_cast<ZVAudioWaveView*>(this)) : 0.0f;
}

float ZVAudioWaveView::sliceEnd(int32_t slice) const
{
    // A slice lasts until the next one starts, and the last runs to 100: starts of 0, 25 and 60
    // give slice 1 the range 25 to 60. This holds only while the delegate keeps its slices in
    // order of their starts.
    return slice + 1 < numSlices() ? sliceStart(slice + 1) : 100.0f;
}

QRectF ZVAudioWaveView::dragRectForSlice(int32_t slice) const
{
    // Five pixels on either side of the slice's start, so the left half of the handle lies over
    // the slice before it.
    return QRectF(xForLoc(sliceStart(slice)) - 5, margin_, 10, 2 * yRange_);
}

QRectF ZVAudioWaveView::rectForSlice(int32_t slice) const
{
    const float x0 = xForLoc(sliceStart(slice));
    return QRectF(x0, margin_, xForLoc(sliceEnd(slice)) - x0, 2 * yRange_);
}

// ---- drawing ----

void ZVAudioWaveView::drawMarkerLine(QPainter& p, const QRectF& dirty, float loc, const QColor& color)
{
    // Rounding down puts the line on one whole pixel, the same one that tapLineRect has repainted.
    // If the two differed, moving taps would leave traces.
    const QRectF line(std::floor(xForLoc(loc)), margin_, 1, 2 * yRange_);
    if (!line.intersects(dirty))
        return;
    p.fillRect(line, color);
}

void ZVAudioWaveView::drawRect(QPainter& p, const QRectF& dirty)
{
    // The base class's steps are repeated here instead of called, because the waveform may be left
    // out and the labels and markers have to go between it and the drag marker.
    layoutIfFlagged();
    drawWaveBackground(p, dirty);
    drawBorder(p, bounds());
    if (!(looperMode_ && cleared_))
        drawWaveform(p, dirty);

    const auto W = float(bounds().width());
    const auto H = float(bounds().height());
    const float m = margin_;
    for (size_t i = 0; i < labels_.size(); ++i) {
        if (labels_[i].isEmpty())
            continue;
        const ZVFontAttrs& attrs = labelAttrs_[i];
        // The text width is needed to set labels from the right or centre them: in a view 400 wide
        // with a margin of 5, a label 60 wide starts at 400 - 70 = 330 and ends 10 short of the
        // edge.
        const auto w = float(QFontMetricsF(attrs.font).horizontalAdvance(labels_[i]));
        QPointF at;
        // y grows upwards, so H - 20 is the top row and 3 the bottom one.
        switch (i) {
        case 0: at = {2 * m, H - 20}; break;
        case 1: at = {W - (2 * m + w), H - 20}; break;
        case 2: at = {2 * m, 3}; break;
        case 3: at = {W - (2 * m + w), 3}; break;
        case 4: at = {(W - w) / 2, H - 20}; break;
        case 5: at = {(W - w) / 2, 3}; break;
        default: at = {(W - w) / 2, H / 2 - 10}; break;
        }
        if (i <= 1 || i == 4 || i == 5)
            drawShadowString(p, labels_[i], at, attrs);
        else
            drawString(p, labels_[i], at, attrs);
    }

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (editMode_ == 1) {
        const int32_t n = numSlices();
        for (int32_t i = 0; i < n; ++i)
            drawMarkerLine(p, dirty, sliceStart(i), sliceColor_.isValid() ? sliceColor_ : QColor(Qt::yellow));
        // The index is checked against the current count because the delegate may have fewer
        // slices than when this one was chosen. During any drag the band is left out.
        if (selectedSlice_ >= 0 && selectedSlice_ < n && dragMode_ == kDragNone) {
            QColor band = sliceColor_.isValid() ? sliceColor_ : QColor(Qt::yellow);
            band.setAlphaF(0.35f);
            const QRectF r = rectForSlice(selectedSlice_);
            p.fillRect(r, band);
        }
    } else if (sampleLoopMarkersVisible_ && !zoneLockedToRec_) {
        // Red, blue and green are drawn in this order, so where markers meet the sample start lies
        // on top. mouseDown tests the sample start first to match, and a press takes the marker
        // that is seen.
        drawMarkerLine(p, dirty, loopEndLoc(), QColor(255, 0, 0));
        if (const QImage* img = kitImageNamed("RedUpArrow"))
            drawImageAt(p, *img, loopEndThumbRect().topLeft());
        // The loop start exists only in mode 1, and it is drawn with its arrow only while it lies
        // inside the visible window.
        const float zl = fullRangeLocToZoomedLoc(loopStart_);
        if (sampleBoundsMode_ == 1 && zl >= 0 && zl <= 100) {
            drawMarkerLine(p, dirty, loopStart_, QColor(0, 0, 255));
            if (const QImage* img = kitImageNamed("BlueUpArrow"))
                drawImageAt(p, *img, loopStartThumbRect().topLeft());
        }
        drawMarkerLine(p, dirty, sampleStart_, QColor(0, 255, 0));
        if (const QImage* img = kitImageNamed("GreenUpArrow"))
            drawImageAt(p, *img, sampleStartThumbRect().topLeft());
    }
    if (selectionValid()) {
        // The selection is already in percent of the visible window, so it goes straight to
        // pixels; xForLoc, which the markers use, takes a location in the buffer.
        const float x0 = pixelForValue(std::min(selectionStart_, selectionEnd_));
        const float x1 = pixelForValue(std::max(selectionStart_, selectionEnd_));
        p.fillRect(QRectF(x0, 1, x1 - x0, 2 * yRange_), selColor_);
    }
    // An ordinary view shows the record line while recording is enabled; a looper view shows it
    // until it is cleared, whatever enableRec_ says.
    if ((enableRec_ && !looperMode_) || (looperMode_ && !cleared_))
        drawMarkerLine(p, dirty, recLoc_, QColor(255, 128, 0));
    for (float tap : taps_)
        if (tap > 0)
            drawMarkerLine(p, dirty, tap, QColor(255, 255, 255));
    p.restore();
    drawDragTargetMarker(p, dirty);
}

const std::array<QPainterPath, 4>& ZVAudioWaveView::zoneOutlines()
{
    const QSizeF size = bounds().size();
    // The paths are kept between paints and depend on two things, the size and whether new zones
    // are allowed. Anything further that shapes them has to join this test.
    if (size == outlinesSize_ && allowNewZonesOnDrop_ == outlinesWithNewZones_)
        return zoneOutlines_;
    // Built for the size the view has now: a resized view gets outlines of its new quarters.
    outlinesSize_ = size;
    outlinesWithNewZones_ = allowNewZonesOnDrop_;
    const double hw = std::floor(size.width() / 2), hh = std::floor(size.height() / 2);
    // The order is upper left, lower left, upper right, lower right, and must agree with
    // dropZoneForPoint. At 401 by 101, hw is 200 and hh 50, so the right and upper quarters take
    // the odd pixel and no gap is left.
    const QRectF quarters[4] = {QRectF(0, hh, hw, size.height() - hh), QRectF(0, 0, hw, hh),
                                QRectF(hw, hh, size.width() - hw, size.height() - hh),
                                QRectF(hw, 0, size.width() - hw, hh)};
    const QRectF halves[2] = {QRectF(0, 0, hw, size.height()), QRectF(hw, 0, size.width() - hw, size.height())};
    for (int i = 0; i < 4; ++i) {
        // Without new zones, entries 0 and 1 both hold the left half and 2 and 3 the right, so a
        // zone number still works as an index.
        const QRectF r = allowNewZonesOnDrop_ ? quarters[i] : (i < 2 ? halves[0] : halves[1]);
        QPainterPath path;
        path.addRoundedRect(r.adjusted(5, 5, -5, -5), 10, 10);
        zoneOutlines_[size_t(i)] = path;
    }
    return zoneOutlines_;
}

void ZVAudioWaveView::drawDragTargetMarker(QPainter& p, const QRectF& /*dirty*/)
{
    if (!isDragTarget())
        return;
    p.save();
    // The shade covers the whole view, which is why this has to be painted after everything else.
    p.fillRect(bounds(), shadowColor_);
    const auto& outlines = zoneOutlines();
    const QColor idle = viewMgr().getColor(QStringLiteral("Gray7Clr"));
    const auto hw = float(std::floor(bounds().width() / 2));
    const auto hh = float(std::floor(bounds().height() / 2));
    const auto H = float(bounds().height());
    const uint32_t zones[4] = {0, 1, 2, 3};
    p.setRenderHint(QPainter::Antialiasing, true);
    for (uint32_t zone : zones) {
        // With halves, zones 1 and 3 would only repeat the outlines of 0 and 2.
        if (!allowNewZonesOnDrop_ && (zone == 1 || zone == 3))
            continue;
        const bool hot = zone == dndType_;
        const QColor color = hot ? highlightForDropZone(zone) : idle;
        QPen pen(color);
        pen.setWidthF(hot ? 2.0 : 1.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(outlines[zone]);
        const bool left = zone < 2;
        // A half reaches up to the top edge, so its caption goes there, 22 below it. In a view 100
        // high, captions sit at y 78, and those of the lower quarters at 28.
        const bool upper = zone == 0 || zone == 2 || !allowNewZonesOnDrop_;
        ZVFontAttrs attrs = fontAttrs();
        attrs.color = color;
        drawString(p, captionForDropZone(allowNewZonesOnDrop_ ? zone : (left ? 0u : 2u)),
                   QPointF(left ? 10 : hw + 10, upper ? H - 22 : hh - 22), attrs);
    }
    p.restore();
}

// ---- gestures ----

int32_t ZVAudioWaveView::tagForCurrDragMode() const
{
    switch (dragMode_) {
    case kDragSampleStart: return sampleStartTag_;
    case kDragLoopStart: return loopStartTag_;
    case kDragLoopEnd: return loopEndTag_;
    case kDragLoopLength: return loopLengthTag_;
    // Zoom, selection and slice drags have no tag and go to the wave delegate instead;
    // mouseDragged takes the -1 as the sign to report no value.
    default: return -1;
    }
}

float ZVAudioWaveView::valueForCurrDragMode() const
{
    switch (dragMode_) {
    case kDragSampleStart: return sampleStart_;
    case kDragLoopStart: return loopStart_;
    case kDragLoopEnd: return loopEnd_;
    case kDragLoopLength: return loopLength_;
    default: return 0;
    }
}

float ZVAudioWaveView::pixelValueForCurrDragMode() const
{
    // Gives the pixel where the dragged marker stands at the press. A loop length has no position
    // of its own, so its drag starts from the end that the length leads to.
    switch (dragMode_) {
    case kDragSampleStart: return xForLoc(sampleStart_);
    case kDragLoopStart: return xForLoc(loopStart_);
    case kDragLoopEnd: return xForLoc(loopEnd_);
    case kDragLoopLength: return xForLoc(endLocForStart(sampleStart_, loopLength_));
    case kDragSlice: return selectedSlice_ >= 0 ? xForLoc(sliceStart(selectedSlice_)) : 0.0f;
    default: return 0;
    }
}

float ZVAudioWaveView::quantizeValue(float v, float /*relativeTo*/) const
{
    const float q = boundsQuant_;
    // Written as a negation so that NaN turns quantizing off as well as zero and the initial -1.
    if (!(q > 0))
        return v;
    // With q at 5, a value of 12 gives r 2.4 and f 0.4, so 2 is taken off and 10 comes out; 13
    // gives f 0.6, so 2 is added to make 15. Exactly half a step goes up.
    const float r = v / q;
    const float f = r - std::trunc(r);
    return f >= 0.5f ? v + q * (1 - f) : v - f * q;
}

void ZVAudioWaveView::setValueForCurrDragMode(float loc)
{
    switch (dragMode_) {
    case kDragSampleStart: sampleStart_ = quantizeValue(loc); break;
    case kDragLoopStart: loopStart_ = quantizeValue(loc); break;
    case kDragLoopEnd: loopEnd_ = quantizeValue(loc); break;
    // The length is quantized, not the end it leads to. Dragging the end left of the sample start
    // gives 0: a start of 30 and a location of 20 would otherwise make -10.
    case kDragLoopLength: loopLength_ = quantizeValue(std::max(loc - sampleStart_, 0.0f)); break;
    default: break;
    }
}

void ZVAudioWaveView::endSelection()
{
    selectionStart_ = -1;
    selectionEnd_ = -1;
}

void ZVAudioWaveView::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        // Control alone opens the menu. With Option held as well the press is used up without any
        // action.
        if ((event.modifierFlags & (kZVModControl | kZVModOption)) == kZVModControl)
            showWaveContextualMenuAt(QPointF(event.location.x() + 8, event.location.y()));
        return;
    }
    // Told before the tests below, so the delegate also learns of presses on a disabled view or
    // one in layout editing.
    if (waveDelegate_)
        waveDelegate_->viewTouched(this);
    if (behaviorFlag(ostrel_views::kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    if (!viewEnabled())
        return;
    // Every press that gets this far drops the old selection, including those that only insert a
    // slice or scrub.
    endSelection();
    basePixel_ = float(event.location.x());
    dragStartPoint_ = event.location;
    // Starts from no mode because mouseUp can return early and leave the last one standing.
    dragMode_ = kDragNone;
    const float v = scaledValueForPixelValue(basePixel_);
    const uint32_t mods = event.modifierFlags;
    if (mods & kZVModCommand) {
        // The slice goes where the click is in the buffer, whatever the zoom.
        if (editMode_ == 1 && waveDelegate_)
            waveDelegate_->insertSliceForLoc(zoomedLocToFullRangeLoc(v), this);
        return;
    }
    // In slice mode Shift falls through instead, to play the pressed slice further down.
    if ((mods & kZVModShift) && editMode_ != 1) {
        if (waveDelegate_)
            waveDelegate_->scrubPlayToLoc(zoomedLocToFullRangeLoc(v), this);
        return;
    }
    if (mods & kZVModOption) {
        dragMode_ = kDragZoom;
        // Kept from the press because a zoom drag reports its distance from there; with the
        // original window a delegate can work out the new one without adding up steps.
        origZoomStart_ = zoomStart_;
        origZoomEnd_ = zoomEnd_;
        return;
    }
    const QPointF pt = event.location;
    if (editMode_ == 1) {
        const int32_t n = numSlices();
        // All slices are tested, and a later hit replaces an earlier one. A press 3 pixels left of
        // the start of slice 2 usually lies in the body of slice 1 and in the handle of slice 2:
        // slice 1 is announced as selected, then slice 2 is taken and dragged.
        for (int32_t i = 0; i < n; ++i) {
            if (dragRectForSlice(i).contains(pt)) {
                selectedSlice_ = i;
                dragMode_ = kDragSlice;
            } else if (rectForSlice(i).contains(pt)) {
                selectedSlice_ = i;
                if (waveDelegate_)
                    waveDelegate_->selectSlice(i, this);
            }
        }
        if (dragMode_ == kDragNone && (mods & kZVModShift) && waveDelegate_)
            waveDelegate_->playSlice(selectedSlice_, this);
        update();
    } else {
        // The same condition under which the markers are drawn, so a marker that is not shown
        // cannot be grabbed.
        if (sampleLoopMarkersVisible_ && !zoneLockedToRec_) {
            if (sampleStartThumbRect().contains(pt))
                dragMode_ = kDragSampleStart;
            else if (sampleBoundsMode_ == 1 && loopStartThumbRect().contains(pt))
                dragMode_ = kDragLoopStart;
            else if (sampleBoundsMode_ == 1 && loopEndThumbRect().contains(pt))
                dragMode_ = kDragLoopEnd;
            else if (sampleBoundsMode_ == 0 && loopEndThumbRect().contains(pt))
                dragMode_ = kDragLoopLength;
        }
        if (dragMode_ == kDragNone) {
            // A press that hits no marker begins a selection one pixel wide, which mouseDragged
            // then stretches.
            dragMode_ = kDragSelection;
            selectionStart_ = scaledValueForPixelValue(basePixel_);
            selectionEnd_ = scaledValueForPixelValue(basePixel_ + 1);
            update();
        }
    }
    // Has to come last, since it depends on the drag mode and slice chosen above.
    pixelValue_ = pixelValueForCurrDragMode();
}

void ZVAudioWaveView::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event))
        return;
    if (behaviorFlag(ostrel_views::kZVEditMode)) {
        resizeViewMouseDragged(event);
        return;
    }
    if (!viewEnabled())
        return;
    if (editMode_ != 1) {
        // Outside slice mode, a view without live markers follows a selection drag and nothing
        // else; a zoom drag stops here too.
        const bool markersLive = sampleLoopMarkersVisible_ && !zoneLockedToRec_;
        if (!markersLive && dragMode_ != kDragSelection)
            return;
        if (event.modifierFlags & kZVModCommand) {
            if (waveDelegate_)
                waveDelegate_->scrubPlayToLoc(
                    zoomedLocToFullRangeLoc(scaledValueForPixelValue(float(event.location.x()))), this);
            return;
        }
    }
    // Shift belongs to scrubbing and playing, so moving with it held changes nothing.
    if (event.modifierFlags & kZVModShift)
        return;
    // Comes before the report below, which reads the value that this call has just stored.
    trackMouse(event);
    update();
    const int32_t t = tagForCurrDragMode();
    if (t >= 0 && delegate())
        delegate()->viewChangedFloatValue(t, valueForCurrDragMode());
}

void ZVAudioWaveView::trackMouse(const ZVMouseEvent& event)
{
    const auto mx = float(event.location.x());
    switch (dragMode_) {
    case kDragZoom:
        if (waveDelegate_)
            waveDelegate_->scrollAudioView(this, mx - float(dragStartPoint_.x()),
                                           float(event.location.y() - dragStartPoint_.y()));
        return;
    case kDragSelection:
        selectionEnd_ = scaledValueForPixelValue(mx);
        update();
        return;
    case kDragSampleStart:
    case kDragLoopStart:
    case kDragLoopEnd:
    case kDragLoopLength:
    case kDragSlice: {
        // Markers move by steps and do not jump to the pointer: a marker at 100 grabbed at 102
        // goes to 108 when the mouse reaches 110. basePixel_ follows the mouse even when the clamp
        // holds the marker at an edge, so turning back moves it at once.
        const float step = mx - basePixel_;
        const float x = std::clamp(pixelValue_ + step, waveMinPixel_, waveMaxPixel_);
        // The pixel is kept before quantizing. Small moves thus add up until the next step is
        // reached, where starting again from the snapped value would lose them.
        pixelValue_ = x;
        basePixel_ = mx;
        update();
        const float loc = zoomedLocToFullRangeLoc(scaledValueForPixelValue(x));
        if (dragMode_ == kDragSlice) {
            if (waveDelegate_ && selectedSlice_ >= 0)
                waveDelegate_->moveSlice(selectedSlice_, loc, this);
            // Sorting waits for the release, because a new order during the drag could make
            // selectedSlice_ point to another slice.
            sliceMoved_ = true;
        } else {
            setValueForCurrDragMode(loc);
        }
        return;
    }
    default: return;
    }
}

void ZVAudioWaveView::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVAudioView::mouseUp(event);
        return;
    }
    if (!viewEnabled())
        return;
    // The selection is reported once, at the release, and only when it is wide enough; this has to
    // come before the mode is cleared.
    if (dragMode_ == kDragSelection && selectionValid() && waveDelegate_)
        waveDelegate_->selectionChanged(this);
    dragMode_ = kDragNone;
    // Sorting can give the moved slice another index, so the selected one is dropped afterwards.
    if (sliceMoved_) {
        if (waveDelegate_)
            waveDelegate_->sortSlicesForView(this);
        selectedSlice_ = -1;
        sliceMoved_ = false;
    }
    update();
}

void ZVAudioWaveView::rightMouseDown(const ZVMouseEvent& event)
{
    showWaveContextualMenuAt(QPointF(event.location.x() + 8, event.location.y()));
}

void ZVAudioWaveView::showWaveContextualMenuAt(QPointF point)
{
    // The menu acts on the selection: without one there is nothing to offer.
    if (selectionValid() && allowContextualMenu_)
        showContextualMenuAt(point);
}

void ZVAudioWaveView::keyDown(ZVKeyEvent& event)
{
    // A key not taken is marked as not accepted, as are all keys while no slice is selected.
    if ((event.modifierFlags & kZVModControl) || selectedSlice_ < 0) {
        event.accepted = false;
        return;
    }
    bool took = false;
    for (QChar c : event.characters) {
        if ((c.unicode() == 0x7F || c.unicode() == ostrel_views::kZVForwardDelete) && selectedSlice_ >= 0) {
            if (waveDelegate_)
                waveDelegate_->deleteSlice(selectedSlice_, this);
            // Clearing the index inside the loop lets an event with two delete characters remove
            // only one slice.
            selectedSlice_ = -1;
            took = true;
            update();
        }
    }
    event.accepted = took;
}

// ---- drop ----

uint32_t ZVAudioWaveView::dropZoneForPoint(QPointF point) const
{
    // In a view of 400 by 100, the point (50, 80) is zone 0 and (50, 20) zone 1, or zone 0 again
    // when only halves are offered. The upper zones are those with the larger y.
    const int32_t hw = int32_t(bounds().width() / 2);
    const int32_t hh = int32_t(bounds().height() / 2);
    const bool left = point.x() < hw;
    if (!allowNewZonesOnDrop_)
        return left ? 0 : 2;
    const bool upper = point.y() >= hh;
    return left ? (upper ? 0 : 1) : (upper ? 2 : 3);
}

QString ZVAudioWaveView::captionForDropZone(uint32_t zone)
{
    // Zones 0 and 1 replace, 2 and 3 append, and the odd ones make new zones as well. The delegate
    // receives the same numbers, so they cannot be reordered here alone.
    switch (zone) {
    case 0: return QStringLiteral("Replace Buffer");
    case 1: return QStringLiteral("Replace & Make New Zone(s)");
    case 2: return QStringLiteral("Append To Buffer");
    default: return QStringLiteral("Append & Make New Zone(s)");
    }
}

QColor ZVAudioWaveView::highlightForDropZone(uint32_t zone)
{
    switch (zone) {
    case 0: return QColor(255, 0, 0);
    case 1: return QColor(255, 128, 0);
    case 2: return QColor(0, 255, 0);
    default: return QColor(0, 0, 255);
    }
}

bool ZVAudioWaveView::updateDragTypeForLoc(QPointF point)
{
    const uint32_t zone = dropZoneForPoint(point);
    // Drag updates can come with each small movement, so the view is repainted only when the
    // pointer enters another zone.
    if (zone == dndType_)
        return false;
    dndType_ = zone;
    update();
    return true;
}

bool ZVAudioWaveView::takesDrop(const ZVDraggingInfo& info, QStringList* files)
{
    bool allLocal = true;
    *files = ostrel_views::zvDraggedFiles(info.data, &allLocal);
    if (files->isEmpty() || !allLocal)
        return false;
    const QFileInfo first(files->first());
    // A folder is never audio, whatever its name.
    if (first.isDir())
        return false;
    const QString ext = first.suffix().toUpper();
    // Wider than the base class's test: a file without an extension is taken as well. Only the
    // first file is looked at, but the caller gets the whole list.
    return ext.isEmpty() || isAudioExtension(ext);
}

Qt::DropAction ZVAudioWaveView::draggingEntered(const ZVDraggingInfo& info)
{
    debug("ZVAudioView, dragEntered\n");
    QStringList files;
    if (!takesDrop(info, &files))
        return Qt::IgnoreAction;
    setIsDragTarget(1);
    // Set before the first paint of the marker, which would otherwise highlight the zone of the
    // last drag.
    dndType_ = dropZoneForPoint(pointFromQt(mapFromGlobal(info.globalPosition)));
    update();
    return Qt::CopyAction;
}

Qt::DropAction ZVAudioWaveView::draggingUpdated(const ZVDraggingInfo& info)
{
    updateDragTypeForLoc(pointFromQt(mapFromGlobal(info.globalPosition)));
    return Qt::CopyAction;
}

void ZVAudioWaveView::draggingExited()
{
    setIsDragTarget(0);
    update();
}

bool ZVAudioWaveView::performDragOperation(const ZVDraggingInfo& info)
{
    QStringList files;
    const bool take = takesDrop(info, &files);
    // Cleared before the verdict, so the marker also goes away when the drop is refused.
    setIsDragTarget(0);
    update();
    if (!take)
        return false;
    // Worked out again from the drop position, so the result does not depend on a last drag update
    // having come.
    const uint32_t zone = dropZoneForPoint(pointFromQt(mapFromGlobal(info.globalPosition)));
    dndType_ = zone;
    const bool fromBrowser = ostrel_views::zvDragHasType(info.data, ostrel_views::ZCGlobals::shared().browser);
    if (delegate())
        delegate()->viewChangedDraggedFiles(tag(), int32_t(zone), files, fromBrowser);
    return true;
}

} // namespace ostrel_oc_ctl
