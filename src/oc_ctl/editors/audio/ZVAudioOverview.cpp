/*
 * Draws the waveform with a handle over the zoom window and turns drags on that handle into new
 * zoom values. zoomStart_ and zoomEnd_ are percentages of xRange_, and the hit rectangles, the
 * drawing and the drag code all derive pixels from them. mouseDown() picks the drag mode and its
 * pixel limits, trackMouse() moves a pixel value within them and converts it back, and
 * mouseDragged() reports the outcome to the delegate. A drag thus depends on the state the
 * preceding mouseDown() left.
 */
#include "oc_ctl/editors/audio/ZVAudioOverview.h"

#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include "views/ZVViewDelegate.h"

#include <QPainter>

#include <algorithm>

namespace ostrel_oc_ctl {

using ostrel_views::kZVModShift;
using ostrel_views::ZVMouseEvent;

// While the base constructor runs, a virtual call cannot reach this class's initialize(), so each
// constructor here calls it itself.
ZVAudioOverview::ZVAudioOverview(QWidget* parent) : ZVAudioView(parent) { ZVAudioOverview::initialize(); }

ZVAudioOverview::ZVAudioOverview(const QRectF& frame, QWidget* parent) : ZVAudioView(frame, parent)
{
    ZVAudioOverview::initialize();
}

void ZVAudioOverview::initialize()
{
    // The base goes first so that the margin, handle width and drag mode set below are the ones
    // that stand.
    ZVAudioView::initialize();
    yMargin_ = 1;
    handleWidth_ = 5;
    dragMode_ = kDragNone;
    looperMode_ = recOn_ = cleared_ = 0;
    setNeedsLayoutRecalc(true);
    recalcLayout();
}

// Indexes 0 to 5 match the six that getNumTags() announces; any other index answers 0.
int32_t ZVAudioOverview::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return zoomStartTag();
    case 2: return zoomEndTag();
    case 3: return looperModeTag_;
    case 4: return recOnTag_;
    case 5: return clearedTag_;
    default: return 0;
    }
}

void ZVAudioOverview::setIntValueForTag(int32_t value, int32_t t)
{
    if (t == looperModeTag_)
        setLooperMode(value);
    else if (t == recOnTag_)
        setRecOn(value);
    else if (t == clearedTag_)
        setCleared(value);
}

void ZVAudioOverview::setLooperMode(int32_t v)
{
    looperMode_ = v;
    update();
}

// Starting to record drops the cleared mark; stopping leaves it as it was.
void ZVAudioOverview::setRecOn(int32_t v)
{
    recOn_ = v;
    if (v != 0)
        cleared_ = 0;
    update();
}

void ZVAudioOverview::setCleared(int32_t v)
{
    debug("ZVAudioWaveView setCleared: %d\n", int(v));
    // A zero is ignored: once set, the mark goes away through setRecOn() with a non-zero value or
    // through initialize().
    if (v != 0) {
        cleared_ = 1;
        update();
    }
}

// With xRange_ 200 and zoomStart_ 25 the window starts at margin_ + 50, and this rectangle covers
// margin_ + 44 to margin_ + 49, just left of the body.
QRectF ZVAudioOverview::zoomStartThumbRect() const
{
    const float zs = zoomStart_ * xRange_ * 0.01f;
    return QRectF(margin_ + zs - 6, 0, handleWidth_, bounds().height());
}

// Counts the margin twice because the drawn handle ends at 2 * margin_ past the zoom end; the
// rectangle stops 1 pixel inside that edge.
QRectF ZVAudioOverview::zoomEndThumbRect() const
{
    const float ze = zoomEnd_ * xRange_ * 0.01f;
    return QRectF(2 * margin_ + ze - 6, 0, handleWidth_, bounds().height());
}

QRectF ZVAudioOverview::zoomBothThumbRect() const
{
    const float zs = zoomStart_ * xRange_ * 0.01f;
    const float ze = zoomEnd_ * xRange_ * 0.01f;
    return QRectF(margin_ + zs, 0, ze - zs, bounds().height());
}

// A window drag has no single tag and gets -1; mouseDragged() sends both tags itself in that mode.
int32_t ZVAudioOverview::tagForCurrDragMode() const
{
    return dragMode_ == kDragZoomStart ? zoomStartTag_ : dragMode_ == kDragZoomEnd ? zoomEndTag_ : -1;
}

float ZVAudioOverview::valueForCurrDragMode() const
{
    return dragMode_ == kDragZoomStart ? zoomStart_ : dragMode_ == kDragZoomEnd ? zoomEnd_ : 0.0f;
}

float ZVAudioOverview::pixelValueForCurrDragMode() const
{
    switch (dragMode_) {
    case kDragZoomStart:
    case kDragWindow: return margin_ + zoomStart_ * xRange_ * 0.01f;
    case kDragZoomEnd: return margin_ + zoomEnd_ * xRange_ * 0.01f;
    default: return 0;
    }
}

void ZVAudioOverview::setValueForCurrDragMode(float v)
{
    switch (dragMode_) {
    case kDragZoomStart: zoomStart_ = v; break;
    case kDragZoomEnd: zoomEnd_ = v; break;
    // Moves the end by the same amount as the start, which keeps the width: 20 to 50 with v = 30
    // becomes 30 to 60. The old start has to be saved before it is overwritten. No limit is
    // applied here; trackMouse() has already clamped the pixel.
    case kDragWindow: {
        const float old = zoomStart_;
        zoomStart_ = v;
        zoomEnd_ = zoomEnd_ + v - old;
        break;
    }
    default: break;
    }
}

void ZVAudioOverview::drawRect(QPainter& p, const QRectF& dirty)
{
    // Pending layout is settled before xRange_ is used below. The handle is painted after the
    // waveform so that it lies on top.
    layoutIfFlagged();
    drawWaveBackground(p, dirty);
    drawBorder(p, bounds());
    drawWaveform(p, dirty);
    const float x0 = zoomStart_ * xRange_ * 0.01f;
    const float x1 = zoomEnd_ * xRange_ * 0.01f + 2 * margin_;
    drawImageSeriesHoriz(p, QRectF(x0, 1, x1 - x0, 20), kitImageNamed("AudioHandle22Left"),
                         kitImageNamed("AudioHandle22Center"), kitImageNamed("AudioHandle22Right"), 1.0f);
    drawDragTargetMarker(p, dirty);
}

void ZVAudioOverview::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event))
        return; // the strip has no contextual menu
    // Sent before the edit-mode and enabled checks, so a touch on a disabled strip is still
    // reported.
    if (waveDelegate_)
        waveDelegate_->viewTouched(this);
    if (behaviorFlag(ostrel_views::kZVEditMode)) {
        resizeViewMouseDown(event);
        return;
    }
    if (!viewEnabled())
        return;
    basePixel_ = float(event.location.x());
    dragMode_ = kDragNone;
    const QPointF pt = event.location;
    // The handles before the body: where an end's rectangle overlaps the body, the end wins.
    if (zoomStartThumbRect().contains(pt))
        dragMode_ = kDragZoomStart;
    else if (zoomEndThumbRect().contains(pt))
        dragMode_ = kDragZoomEnd;
    else if (zoomBothThumbRect().contains(pt))
        dragMode_ = kDragWindow;
    // Reads dragMode_, so it must follow the hit tests. A window drag is tracked by its start.
    pixelValue_ = pixelValueForCurrDragMode();
    const float m = margin_;
    const float zs = zoomStart_ * xRange_ * 0.01f;
    const float ze = zoomEnd_ * xRange_ * 0.01f;
    altMinPixel_ = waveMinPixel_;
    altMaxPixel_ = waveMaxPixel_;
    // Narrows the full range for the mode. With xRange_ 200 and a window of 25 to 75, the start
    // may go up to 1 pixel short of the end, the end down to 1 pixel past the start, and the whole
    // window 50 pixels right, where its end reaches 100.
    if (dragMode_ == kDragZoomStart)
        altMaxPixel_ = m - 1 + ze;
    else if (dragMode_ == kDragZoomEnd)
        altMinPixel_ = m + zs + 1;
    else if (dragMode_ == kDragWindow)
        altMaxPixel_ = pixelValue_ + (1 - zoomEnd_ * 0.01f) * xRange_;
}

// Works in steps from the previous event, so Shift can be pressed or released mid-drag without a
// jump; with it, 10 pixels of mouse travel count as 1.
void ZVAudioOverview::trackMouse(const ZVMouseEvent& event)
{
    const auto mx = float(event.location.x());
    float step = mx - basePixel_;
    if (event.modifierFlags & kZVModShift)
        step *= 0.1f;
    // std::clamp needs a low bound no greater than the high one, which std::min ensures; if the
    // limits have crossed, x becomes altMaxPixel_.
    const float x = std::clamp(pixelValue_ + step, std::min(altMinPixel_, altMaxPixel_), altMaxPixel_);
    pixelValue_ = x;
    // The base follows the mouse even when x was clamped, so turning back after overshooting moves
    // the handle at once.
    basePixel_ = mx;
    setValueForCurrDragMode(scaledValueForPixelValue(x));
    update();
}

void ZVAudioOverview::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event))
        return;
    if (behaviorFlag(ostrel_views::kZVEditMode)) {
        resizeViewMouseDragged(event);
        return;
    }
    if (!viewEnabled() || dragMode_ == kDragNone)
        return;
    trackMouse(event);
    update();
    // Without a delegate the zoom has still changed and the strip redraws; only the report is
    // skipped.
    if (!delegate())
        return;
    if (dragMode_ == kDragWindow) {
        delegate()->viewChangedFloatValue(zoomStartTag_, zoomStart_);
        delegate()->viewChangedFloatValue(zoomEndTag_, zoomEnd_);
    } else {
        delegate()->viewChangedFloatValue(tagForCurrDragMode(), valueForCurrDragMode());
    }
}

void ZVAudioOverview::mouseUp(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVAudioView::mouseUp(event);
        return;
    }
    // With the mode cleared, mouseDragged() does nothing until a new mouseDown() hits the handle.
    if (viewEnabled())
        dragMode_ = kDragNone;
}

} // namespace ostrel_oc_ctl
