/*
 * Keeps a waveform as two values per pixel column and lets the mouse move its markers or sweep out
 * a selection. The layout sizes the point array from the view's width, so updateAudioSamples,
 * drawRect and mouseDown all settle a pending layout before they use the geometry. Values are
 * drawn against a fixed full scale of 1, not against their peak. A gesture is carried by
 * dragMode_: mouseDown picks it, trackMouse moves the matching field, and mouseUp closes it. The
 * delegate hears of a marker at each drag step, but of a selection only on release.
 */
#include "views/displays/ZVAudioWaveform2.h"

#include "views/ZCGlobals.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

namespace {

const QColor kWave2Colour = QColor::fromRgbF(0.8745098f, 0.6705882f, 0.0f);

} // namespace

ZVAudioWaveform2::ZVAudioWaveform2(QWidget* parent) : ZVGriddedView(parent) { ZVAudioWaveform2::initialize(); }

ZVAudioWaveform2::ZVAudioWaveform2(const QRectF& frame, QWidget* parent) : ZVGriddedView(frame, parent)
{
    ZVAudioWaveform2::initialize();
}

void ZVAudioWaveform2::initialize()
{
    ZVGriddedView::initialize();
    // The point array comes with the first layout; until then nothing is stroked.
    sampledPoints_.clear();
    values_.clear();
    numPoints_ = 0;
    sampleStart_ = 0;
    loopStart_ = 0;
    loopEnd_ = 100;
    recLocX_ = margin_;
    // A negative position stands for no selection, and a negative tap for one that is not shown.
    selectionStart_ = selectionEnd_ = -1;
    taps_.fill(-1.0f);
    dragMode_ = kDragNone;
    markersVisible_ = false;
    dropHighlighted_ = false;
    dragAccepted_ = false;
    upperLeftLabel_.clear();
    upperRightLabel_.clear();
    lowerCenterLabel_.clear();
    const QColor bg = ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr"));
    // The base class's background stays when the colour table has no valid entry.
    if (bg.isValid()) setBackgroundColor(bg);
    setAcceptDrops(true);
    // The arrays were emptied above, so a layout has to run before values can be stored or
    // stroked.
    setNeedsLayoutRecalc(true);
}

void ZVAudioWaveform2::setFrame(const QRectF& frame)
{
    // Marked before the base class runs, so that whatever it sets off already finds the layout out
    // of date.
    setNeedsLayoutRecalc(true);
    ZVGriddedView::setFrame(frame);
}

void ZVAudioWaveform2::resizeEvent(QResizeEvent* event)
{
    setNeedsLayoutRecalc(true);
    ZVGriddedView::resizeEvent(event);
}

void ZVAudioWaveform2::recalcLayout()
{
    ZVGriddedView::recalcLayout();
    const QRectF b = bounds();
    const float m = margin_;
    yRange_ = std::max(0.0f, float(b.height()) * 0.5f - m);
    // Held at 0 for a view narrower than its two margins: a negative width could not be converted
    // to the unsigned count below.
    xRange_ = std::max(0.0f, float(b.width()) - 2 * m);
    baseY_ = float(b.height()) * 0.5f;
    waveMinPixel_ = m;
    waveMaxPixel_ = xRange_ + m;
    // Marker and selection positions are percentages, so the pixel range is mapped to 0 to 100.
    minValue_ = 0;
    maxValue_ = 100;
    // A fractional last column still gets its pair of values: an xRange_ of 100.5 gives 101
    // columns and 202 values.
    const size_t count = size_t(std::ceil(xRange_)) * 2;
    sampledPoints_.assign(count, QPointF());
    // Widening adds zeros and keeps the old values; narrowing cuts off the tail for good. With 300
    // values, a layout of 100 columns keeps 200, and a later wider one does not bring the others
    // back.
    values_.resize(count, 0.0f);
    for (size_t i = 0; i < count; ++i)
        sampledPoints_[i] = QPointF(m + 0.5f + std::floor(float(i) / 2), baseY_);
    // Values given before a new size are placed again at the new scale.
    for (int32_t i = 0; i < std::min(numPoints_, int32_t(count)); ++i)
        sampledPoints_[size_t(i)].setY(values_[size_t(i)] * yRange_ + baseY_);
    // The drawn count must not exceed the new array, since drawRect strokes straight from its
    // data.
    numPoints_ = std::min(numPoints_, int32_t(count));
}

bool ZVAudioWaveform2::updateAudioSamples(const float* values, int32_t size, int32_t startIndex, bool allNew)
{
    // The bounds check compares with the size of the point array, which is right only after a
    // pending layout has run.
    layoutIfNeeded();
    if (!values || size < 0 || startIndex < 0 || int64_t(startIndex) + size > int64_t(sampledPoints_.size())) {
        std::fprintf(stderr, "ZVAudioWaveform2 setAudioSamples, size: %d start: %d TOO BIG!\n", size, startIndex);
        return false;
    }
    for (int32_t i = 0; i < size; ++i) {
        const float v = std::isfinite(values[i]) ? values[i] : 0.0f;
        values_[size_t(startIndex + i)] = v;
        // A value of 0.5 with a yRange_ of 40 and a baseY_ of 50 goes to 70. Values beyond 1 or -1
        // leave the drawing range, as nothing is clamped or rescaled here.
        sampledPoints_[size_t(startIndex + i)].setY(v * yRange_ + baseY_);
    }
    // Without allNew the drawn count stays, so values written past it are stored but not stroked.
    // An empty picture with allNew leaves nothing to stroke.
    if (allNew) numPoints_ = size;
    // The recording bar goes to the column after the last value written: 20 values from index 100
    // put it 60 points right of the margin.
    recLocX_ = float(startIndex + size) * 0.5f + margin_;
    update();
    return true;
}

QPointF ZVAudioWaveform2::pointAt(int32_t index) const
{
    return index >= 0 && size_t(index) < sampledPoints_.size() ? sampledPoints_[size_t(index)] : QPointF();
}

// This setter and the two for the loop repaint but do not tell the delegate. Only a drag by the
// user reports a marker, so a value arriving from outside is not sent back.
void ZVAudioWaveform2::setSampleStart(float percent)
{
    sampleStart_ = percent;
    update();
}

void ZVAudioWaveform2::setLoopStart(float percent)
{
    loopStart_ = percent;
    update();
}

void ZVAudioWaveform2::setLoopEnd(float percent)
{
    loopEnd_ = percent;
    update();
}

int32_t ZVAudioWaveform2::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return sampleStartTag_;
    case 2: return loopStartTag_;
    case 3: return loopEndTag_;
    default: return 0;
    }
}

void ZVAudioWaveform2::setFloatValueForTag(float value, int32_t tag)
{
    // Tag 0 means that a marker has no tag, so a value under it must not match the markers left at
    // 0.
    if (tag == 0) return;
    if (tag == sampleStartTag_) setSampleStart(value);
    else if (tag == loopStartTag_) setLoopStart(value);
    else if (tag == loopEndTag_) setLoopEnd(value);
}

void ZVAudioWaveform2::setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t tag)
{
    setFloatValueForTag(value, tag);
}

void ZVAudioWaveform2::setPlaybackTap(int32_t index, float value)
{
    if (index < 0 || index >= kNumTaps) return;
    taps_[size_t(index)] = value;
    update();
}

float ZVAudioWaveform2::playbackTap(int32_t index) const
{
    // An index out of range answers the same -1 as a tap that was never set.
    return index >= 0 && index < kNumTaps ? taps_[size_t(index)] : -1.0f;
}

// Does not repaint, unlike the setters; that is left to the caller.
void ZVAudioWaveform2::endSelection()
{
    selectionStart_ = -1;
    selectionEnd_ = -1;
}

void ZVAudioWaveform2::setUpperLeftLabel(const QString& text)
{
    upperLeftLabel_ = text;
    update();
}

void ZVAudioWaveform2::setUpperRightLabel(const QString& text)
{
    upperRightLabel_ = text;
    update();
}

void ZVAudioWaveform2::setLowerCenterLabel(const QString& text)
{
    lowerCenterLabel_ = text;
    update();
}

float ZVAudioWaveform2::upperLeftLabelWidth() const { return float(bounds().width()) - 2 * margin_; }

void ZVAudioWaveform2::setSampleLoopMarkersVisible(bool visible)
{
    markersVisible_ = visible;
    update();
}

QRectF ZVAudioWaveform2::thumbRect(float value) const
{
    // With an xRange_ of 200 and a margin of 4, the value 50 is centred on 104.5, the middle of a
    // one-point bar at 104. The rectangle has the full drawing height, so a marker can be gripped
    // anywhere along its bar, not just at the handle image.
    return QRectF(value * xRange_ * 0.01f + margin_ - kHandleWidth / 2 + 0.5f, margin_, kHandleWidth, 2 * yRange_);
}

int32_t ZVAudioWaveform2::tagForCurrDragMode() const
{
    switch (dragMode_) {
    case kDragSampleStart: return sampleStartTag_;
    case kDragLoopStart: return loopStartTag_;
    case kDragLoopEnd: return loopEndTag_;
    default: return -1;
    }
}

float ZVAudioWaveform2::valueForCurrDragMode() const
{
    switch (dragMode_) {
    case kDragSampleStart: return sampleStart_;
    case kDragLoopStart: return loopStart_;
    case kDragLoopEnd: return loopEnd_;
    default: return 0;
    }
}

float ZVAudioWaveform2::pixelValueForCurrDragMode() const
{
    // The range test relies on the three marker modes being consecutive, with the selection and
    // idle modes outside them. mouseDragged and trackMouse rely on the same order.
    if (dragMode_ < kDragSampleStart || dragMode_ > kDragLoopEnd) return 0;
    return pixelForValue(valueForCurrDragMode());
}

// Writes the field directly, so the repaint is up to trackMouse.
void ZVAudioWaveform2::setValueForCurrDragMode(float value)
{
    switch (dragMode_) {
    case kDragSampleStart: sampleStart_ = value; break;
    case kDragLoopStart: loopStart_ = value; break;
    case kDragLoopEnd: loopEnd_ = value; break;
    default: break;
    }
}

float ZVAudioWaveform2::scaledValueForPixelValue(float pixel) const
{
    const float span = waveMaxPixel_ - waveMinPixel_;
    // A view with no drawing width would divide by zero. Otherwise, with pixels 4 to 204, pixel 54
    // gives 25; pixels outside the range give values below 0 or above 100.
    if (span <= 0) return minValue_;
    return (pixel - waveMinPixel_) * (maxValue_ - minValue_) / span + minValue_;
}

void ZVAudioWaveform2::drawRect(QPainter& p, const QRectF& dirty)
{
    // Laid out before the first stroke: the point array exists only from then on.
    layoutIfNeeded();
    const QRectF b = bounds();
    p.fillRect(b.adjusted(1, 1, -1, -1), backgroundColor());
    drawBorder(p, dirty);
    drawGrid(p, dirty);
    const ZVFontAttrs& font = ZVViewManager::instance().getFontAttrs(QStringLiteral("ZGroupTitleFont"));
    const float h = float(b.height()), w = float(b.width());
    if (!upperLeftLabel_.isEmpty()) drawString(p, upperLeftLabel_, QPointF(2 * margin_, h - 20), font);
    if (!upperRightLabel_.isEmpty()) {
        const float tw = float(QFontMetricsF(font.font).horizontalAdvance(upperRightLabel_));
        drawString(p, upperRightLabel_, QPointF(w - (2 * margin_ + tw), h - 20), font);
    }
    if (!lowerCenterLabel_.isEmpty()) {
        const float tw = float(QFontMetricsF(font.font).horizontalAdvance(lowerCenterLabel_));
        drawString(p, lowerCenterLabel_, QPointF((w - tw) * 0.5f, 3), font);
    }
    // The columns the dirty rectangle meets.
    const int32_t columns = int32_t(std::ceil(xRange_));
    // Only the columns under the dirty rectangle are stroked: with a margin of 4, a rectangle from
    // x 54 and 20 wide gives columns 50 to 69, whose points start at index 100.
    const int32_t first = int32_t(std::max(0.0, dirty.x() - margin_));
    int32_t n = int32_t(std::ceil(dirty.width()));
    if (first + n > columns) n = columns - first;
    // Becomes zero or negative when the dirty part lies right of the last value, and then nothing
    // is stroked.
    n = std::min(n, numPoints_ / 2 - first);
    if (n > 0) {
        p.setPen(QPen(kWave2Colour, 1.0));
        p.drawLines(sampledPoints_.data() + 2 * first, n);
    }
    auto bar = [&](float x, const QColor& colour) {
        const QRectF r(x, margin_, 1, 2 * yRange_);
        if (r.intersects(dirty)) p.fillRect(r, colour);
    };
    bar(recLocX_, QColor(128, 0, 128));
    if (markersVisible_) {
        auto thumb = [&](float value, int32_t imageId) {
            const QImage* image = kitImage(imageId);
            const QRectF r = thumbRect(value);
            // The handle image sits at the top of the marker's bar.
            if (image && r.intersects(dirty))
                drawImageAt(p, *image, QPointF(r.x(), r.y() + r.height() - image->height() / image->devicePixelRatio()));
        };
        // Loop end, loop start, sample start: the last painted lies on top, and mouseDown tests
        // the handles in the reverse order, so a press takes the one that is seen.
        bar(pixelForValue(loopEnd_), QColor(255, 0, 0));
        thumb(loopEnd_, 109);
        bar(pixelForValue(loopStart_), QColor(0, 0, 255));
        thumb(loopStart_, 111);
        bar(pixelForValue(sampleStart_), QColor(0, 255, 0));
        thumb(sampleStart_, 110);
    }
    if (selectionStart_ >= 0 && selectionEnd_ >= 0) {
        // The selection may have been swept leftwards, so its ends are sorted here: from 60 to 40
        // it is drawn at 40 with a width of 20 percent of xRange_.
        const float x0 = pixelForValue(std::min(selectionStart_, selectionEnd_));
        const float width = std::fabs(selectionEnd_ - selectionStart_) * xRange_ * 0.01f;
        p.fillRect(QRectF(x0, 0, width, h), selColor_);
    }
    for (float tap : taps_)
        if (tap > 0) bar(pixelForValue(tap), QColor(255, 255, 255));
    if (dropHighlighted_) {
        p.setPen(QPen(responderColor(), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(b.adjusted(1, 1, -1, -1));
    }
}

void ZVAudioWaveform2::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVGriddedView::mouseDown(event);
        return;
    }
    // Tested before isEnabled, so a disabled view still passes the press on to resizing.
    if (behaviorFlag(64)) {
        resizeViewMouseDown(event);
        return;
    }
    if (!isEnabled()) return;
    layoutIfNeeded();
    // Every press that gets this far drops the old selection, even one that goes on to grip a
    // marker.
    endSelection();
    const float x = float(event.location.x());
    basePixel_ = x;
    dragMode_ = kDragNone;
    if (markersVisible_) {
        const QPointF at = event.location;
        if (sampleStartThumbRect().contains(at)) dragMode_ = kDragSampleStart;
        else if (loopStartThumbRect().contains(at)) dragMode_ = kDragLoopStart;
        else if (loopEndThumbRect().contains(at)) dragMode_ = kDragLoopEnd;
    }
    if (dragMode_ == kDragNone) {
        dragMode_ = kDragSelection;
        // The selection begins one point wide, so a click without a drag still leaves one: with an
        // xRange_ of 200 it spans 0.5 percent.
        selectionStart_ = scaledValueForPixelValue(x);
        selectionEnd_ = scaledValueForPixelValue(x + 1);
        update();
    }
    // Read after the mode is chosen. A marker drag starts from the marker's own position and not
    // from the mouse, so gripping a handle off its centre does not make it jump.
    pixelValue_ = pixelValueForCurrDragMode();
}

void ZVAudioWaveform2::mouseDragged(const ZVMouseEvent& event)
{
    // A gesture that counts as a menu event but has the left button down stays here, where a held
    // Control key then stops it from moving anything.
    if (isContextualMenuEvent(event) && !(event.buttons & Qt::LeftButton)) {
        ZVGriddedView::mouseDragged(event);
        return;
    }
    if (behaviorFlag(64)) {
        resizeViewMouseDragged(event);
        return;
    }
    if (!isEnabled()) return;
    if (!(markersVisible_ || dragMode_ == kDragSelection)) return;
    if (event.modifierFlags & kZVModControl) return;
    trackMouse(event);
    update();
    // The selection is left out on purpose of this report; mouseUp announces it once.
    if (dragMode_ >= kDragSampleStart && dragMode_ <= kDragLoopEnd && delegate())
        delegate()->viewChangedFloatValue(tagForCurrDragMode(), valueForCurrDragMode());
}

void ZVAudioWaveform2::trackMouse(const ZVMouseEvent& event)
{
    const float x = float(event.location.x());
    if (dragMode_ == kDragSelection) {
        selectionEnd_ = scaledValueForPixelValue(x);
        return;
    }
    if (dragMode_ < kDragSampleStart || dragMode_ > kDragLoopEnd) return;
    float delta = x - basePixel_;
    // Shift drags a tenth as fast, for fine placing.
    if (event.modifierFlags & kZVModShift) delta *= 0.1f;
    // Movement is added step by step from the last mouse position, so pressing Shift halfway
    // changes the speed without a jump: 10 points of mouse then move the marker by 1. What goes
    // past an end is dropped, so the marker turns back as soon as the mouse does.
    pixelValue_ = std::clamp(pixelValue_ + delta, waveMinPixel_, waveMaxPixel_);
    setValueForCurrDragMode(scaledValueForPixelValue(pixelValue_));
    basePixel_ = x;
    update();
}

void ZVAudioWaveform2::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event) && event.button != Qt::LeftButton) {
        ZVGriddedView::mouseUp(event);
        return;
    }
    if (!isEnabled()) return;
    // Sent while dragMode_ still says selection; the selected range itself stays in place after
    // the release.
    if (dragMode_ == kDragSelection && delegate()) delegate()->selectionChanged(this);
    if (!(event.modifierFlags & kZVModControl)) dragMode_ = kDragNone;
}

bool ZVAudioWaveform2::isTakenAudioFile(const QString& path)
{
    static const QStringList kKinds = {QStringLiteral("AIF"), QStringLiteral("AIFF"), QStringLiteral("WAV"),
                                       QStringLiteral("SD2"), QStringLiteral("MP3"),  QStringLiteral("M4A")};
    // Only the suffix after the last dot counts, in any case: "take.Wav" is accepted, a name
    // without a suffix is not. The file is not opened.
    return kKinds.contains(QFileInfo(path).suffix().toUpper());
}

bool ZVAudioWaveform2::canTake(const ZVDraggingInfo& info) const
{
    const QStringList files = zvDraggedFiles(info.data);
    // The first file decides for the whole drag, though a drop passes on the full list.
    return !files.isEmpty() && isTakenAudioFile(files.first());
}

Qt::DropAction ZVAudioWaveform2::draggingEntered(const ZVDraggingInfo& info)
{
    // Judged once per drag; draggingUpdated repeats this answer until the drag leaves or drops.
    dragAccepted_ = canTake(info);
    dropHighlighted_ = dragAccepted_;
    update();
    return dragAccepted_ ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction ZVAudioWaveform2::draggingUpdated(const ZVDraggingInfo& /*info*/)
{
    return dragAccepted_ ? Qt::CopyAction : Qt::IgnoreAction;
}

void ZVAudioWaveform2::draggingExited()
{
    dropHighlighted_ = false;
    dragAccepted_ = false;
    update();
}

bool ZVAudioWaveform2::performDragOperation(const ZVDraggingInfo& info)
{
    const bool fromBrowser = zvDragHasType(info.data, ZCGlobals::shared().browser);
    // The drop is judged from its own data and not from dragAccepted_, which is reset just below.
    const bool take = canTake(info);
    const QStringList files = zvDraggedFiles(info.data);
    dropHighlighted_ = false;
    dragAccepted_ = false;
    update();
    if (!take) return false;
    if (delegate()) delegate()->viewChangedDraggedFiles(tag(), 0, files, fromBrowser);
    return true;
}

// The four Qt events are passed to the shared routers, with this view as the destination whose
// dragging methods hold the decisions.
void ZVAudioWaveform2::dragEnterEvent(QDragEnterEvent* event) { zvRouteDragEnter(*this, this, event); }
void ZVAudioWaveform2::dragMoveEvent(QDragMoveEvent* event) { zvRouteDragMove(*this, this, event); }
void ZVAudioWaveform2::dragLeaveEvent(QDragLeaveEvent* event) { zvRouteDragLeave(*this, event); }
void ZVAudioWaveform2::dropEvent(QDropEvent* event) { zvRouteDrop(*this, this, event); }

} // namespace ostrel_views
