/*
 * Turns the values handed to setAudioSamples into ready stroke end points, so that a repaint only
 * has to stroke them. The values stay in one array and placePoints derives the other from it,
 * after new values and after a layout alike, so a resize needs nothing from the caller. Two counts
 * run side by side: filledCount_ bounds the values that are scaled, numSamples_ those that are
 * stroked. Markers are kept as percentages and become x positions only at drawing time. A file
 * drag is judged on entry and once more at the drop.
 */
#include "views/displays/ZVAudioWaveform.h"

#include "views/ZCGlobals.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel_views {

// The qualified call names the initialize that runs: during construction a virtual call would not
// reach an override in a derived class either.
ZVAudioWaveform::ZVAudioWaveform(QWidget* parent) : ZVGriddedView(parent) { ZVAudioWaveform::initialize(); }

ZVAudioWaveform::ZVAudioWaveform(const QRectF& frame, QWidget* parent) : ZVGriddedView(frame, parent)
{
    ZVAudioWaveform::initialize();
}

void ZVAudioWaveform::initialize()
{
    ZVGriddedView::initialize();
    // Until a sample arrives the view shows a rising ramp, so an empty panel still reads as a
    // waveform display.
    for (int32_t i = 0; i < kMaxSamples; ++i) audioSamples_[size_t(i)] = float(i) / 600.0f;
    numSamples_ = 0;
    filledCount_ = 0;
    sampleStart_ = 0;
    loopStart_ = 0;
    loopEnd_ = 100;
    showStartMarker_ = true;
    dropHighlighted_ = false;
    dragAccepted_ = false;
    setAcceptDrops(true);
    recalcLayout();
}

void ZVAudioWaveform::resizeEvent(QResizeEvent* event)
{
    ZVGriddedView::resizeEvent(event);
    if (needsLayoutRecalc()) recalcLayout();
}

// A stroke can reach half the height less the margin on either side of the middle line: a height
// of 100 with a margin of 4 gives a yRange_ of 46 around a baseY_ of 50. placePoints reads both,
// so it has to come last.
void ZVAudioWaveform::recalcLayout()
{
    ZVGriddedView::recalcLayout();
    const QRectF b = bounds();
    const float m = margin_;
    yRange_ = float(b.height()) / 2 - m;
    xRange_ = float(b.width()) - 2 * m;
    baseY_ = float(b.height()) / 2;
    placePoints();
}

void ZVAudioWaveform::placePoints()
{
    // The values are kept, so a new size redraws the same picture at the new scale.
    float peak = 0;
    // The peak is taken over magnitudes, so a deep minimum counts as much as a high maximum. With
    // a peak of 0.5 and a yRange_ of 46 the scale is 92, and a value of -0.25 lands 23 below the
    // middle. A silent picture has a peak of 0, which must not become a divisor.
    for (int32_t i = 0; i < filledCount_; ++i) peak = std::max(peak, std::fabs(audioSamples_[size_t(i)]));
    const float scale = peak > 0 ? yRange_ / peak : yRange_;
    for (int32_t i = 0; i < kMaxSamples; ++i) {
        // Two neighbouring values share a column: 6 and 7 both stand at margin_ + 3.5, the half
        // point being the middle of a one-point pen's pixel. Columns do not stretch with the
        // view's width.
        const float x = margin_ + 0.5f + std::floor(float(i) / 2);
        const float y = i < filledCount_ ? audioSamples_[size_t(i)] * scale + baseY_ : baseY_;
        sampledPoints_[size_t(i)] = QPointF(x, y);
    }
}

bool ZVAudioWaveform::setAudioSamples(const float* values, int32_t size, int32_t startIndex)
{
    // The sum is made in 64 bits so that a huge start cannot wrap round and pass. 2000 + 400 is
    // taken, 2000 + 401 is refused.
    if (values == nullptr || size < 0 || startIndex < 0 || int64_t(startIndex) + size >= kMaxSamples + 1) {
        std::fprintf(stderr, "ZVAudioWaveform setAudioSamples, size: %d start: %d TOO BIG!\n", size, startIndex);
        return false;
    }
    const int32_t end = startIndex + size;
    for (int32_t i = startIndex; i < end; ++i) {
        const float v = values[i - startIndex];
        audioSamples_[size_t(i)] = std::isfinite(v) ? v : 0.0f;
    }
    // A short picture (a few values of a larger one) leaves the drawn count as it was.
    if (size >= kMinCountChange) numSamples_ = end;
    // A picture from index 0 starts the count afresh, a later piece can only extend it: 200 values
    // from 0 give 200, then 150 from 100 give 250, then 100 from 50 leave 250.
    filledCount_ = std::max(end, startIndex == 0 ? end : filledCount_);
    // placePoints needs the current yRange_ and baseY_, so a pending layout goes first. The
    // explicit call after it covers the case where no layout was pending.
    layoutIfNeeded();
    placePoints();
    update();
    return true;
}

float ZVAudioWaveform::sampleAt(int32_t index) const
{
    return index >= 0 && index < kMaxSamples ? audioSamples_[size_t(index)] : 0.0f;
}

QPointF ZVAudioWaveform::pointAt(int32_t index) const
{
    return index >= 0 && index < kMaxSamples ? sampledPoints_[size_t(index)] : QPointF();
}

// With an xRange_ of 200 and a margin of 4, 50 percent gives 104. The percentage is not clamped,
// here or in the setters.
float ZVAudioWaveform::markerX(float percent) const { return percent * xRange_ * 0.01f + margin_; }

void ZVAudioWaveform::setShowStartMarker(bool show)
{
    showStartMarker_ = show;
    update();
}

void ZVAudioWaveform::setSampleStart(float percent)
{
    sampleStart_ = percent;
    update();
}

void ZVAudioWaveform::setLoopStart(float percent)
{
    loopStart_ = percent;
    update();
}

void ZVAudioWaveform::setLoopEnd(float percent)
{
    loopEnd_ = percent;
    update();
}

// An index outside 0 to 3 answers 0, the tag that setFloatValueForTag ignores.
int32_t ZVAudioWaveform::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return sampleStartTag_;
    case 2: return loopStartTag_;
    case 3: return loopEndTag_;
    default: return 0;
    }
}

void ZVAudioWaveform::setFloatValueForTag(float value, int32_t tag)
{
    // A marker tag of 0 stands for no marker: a value under tag 0 moves nothing.
    if (tag == 0) return;
    // The first match wins: if two markers were given the same tag, only the earlier one in this
    // chain would move.
    if (tag == sampleStartTag_)
        setSampleStart(value);
    else if (tag == loopStartTag_)
        setLoopStart(value);
    else if (tag == loopEndTag_)
        setLoopEnd(value);
}

void ZVAudioWaveform::setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t tag)
{
    setFloatValueForTag(value, tag);
}

void ZVAudioWaveform::drawRect(QPainter& p, const QRectF& dirty)
{
    layoutIfNeeded();
    const QRectF b = bounds();
    p.fillRect(b.adjusted(1, 1, -1, -1), backgroundColor());
    drawBorder(p, dirty);
    drawGrid(p, dirty);
    // drawLines takes two points per line, so an odd last value is dropped: 401 values give 200
    // strokes.
    const int32_t n = std::min(numSamples_, kMaxSamples) & ~1;
    if (n > 0) {
        p.setPen(QPen(QColor::fromRgbF(0.8745098f, 0.6705882f, 0.0f), 1.0));
        p.drawLines(sampledPoints_.data(), n / 2);
    }
    const QRectF full(0, margin_, 1, 2 * yRange_);
    // Painting order decides which bar shows where positions coincide: with loop start and sample
    // start both at 0, the green bar covers the blue one.
    p.fillRect(full.translated(markerX(loopEnd_), 0), QColor(255, 0, 0));
    p.fillRect(full.translated(markerX(loopStart_), 0), QColor(0, 0, 255));
    if (showStartMarker_) p.fillRect(full.translated(markerX(sampleStart_), 0), QColor(0, 255, 0));
    if (dropHighlighted_) {
        p.setPen(QPen(responderColor(), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(b.adjusted(1, 1, -1, -1));
    }
}

void ZVAudioWaveform::mouseDown(const ZVMouseEvent& event)
{
    // Control (or the command key, which Linux users press for it) with Option asks the panel
    // to make this view the target of the browser's files.
    const uint32_t f = event.modifierFlags;
    if ((f & kZVModOption) && (f & (kZVModControl | kZVModCommand))) {
        update();
        if (delegate()) delegate()->viewWantsBrowserFocus(this);
        // The press ends here and does not reach the base class's handling.
        return;
    }
    ZVGriddedView::mouseDown(event);
}

// Without a delegate nobody can judge the file, so the drag is refused.
bool ZVAudioWaveform::canTake(const ZVDraggingInfo& info) const
{
    bool allLocal = true;
    const QStringList files = zvDraggedFiles(info.data, &allLocal);
    if (files.isEmpty() || !allLocal || delegate() == nullptr) return false;
    return delegate()->canLoadFile(files.first());
}

Qt::DropAction ZVAudioWaveform::draggingEntered(const ZVDraggingInfo& info)
{
    // The verdict is kept for the whole drag, so draggingUpdated can repeat it on every move
    // without reading the dragged data or asking the delegate again.
    dragAccepted_ = canTake(info);
    dropHighlighted_ = dragAccepted_;
    update();
    return dragAccepted_ ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction ZVAudioWaveform::draggingUpdated(const ZVDraggingInfo& /*info*/)
{
    return dragAccepted_ ? Qt::CopyAction : Qt::IgnoreAction;
}

void ZVAudioWaveform::draggingExited()
{
    dropHighlighted_ = false;
    dragAccepted_ = false;
    update();
}

bool ZVAudioWaveform::performDragOperation(const ZVDraggingInfo& info)
{
    const bool fromBrowser = zvDragHasType(info.data, ZCGlobals::shared().browser);
    const bool take = canTake(info);
    const QStringList files = zvDraggedFiles(info.data);
    // The highlight is cleared before the verdict is looked at, so it also goes away after a
    // refused drop, and before the delegate starts on the files.
    dropHighlighted_ = false;
    dragAccepted_ = false;
    update();
    if (!take) return false;
    if (delegate()) delegate()->viewChangedDraggedFiles(tag(), 0, files, fromBrowser);
    return true;
}

// Qt's drag events go to the shared routers with this view as both destination and widget. The
// leave event carries no data or position, so its router gets the destination alone.
void ZVAudioWaveform::dragEnterEvent(QDragEnterEvent* event) { zvRouteDragEnter(*this, this, event); }
void ZVAudioWaveform::dragMoveEvent(QDragMoveEvent* event) { zvRouteDragMove(*this, this, event); }
void ZVAudioWaveform::dragLeaveEvent(QDragLeaveEvent* event) { zvRouteDragLeave(*this, event); }
void ZVAudioWaveform::dropEvent(QDropEvent* event) { zvRouteDrop(*this, this, event); }

} // namespace ostrel_views
