/*
 * Moves the playback wiper over the track rows and asks the delegate to scroll after it. On each
 * animate, updateWiper turns the clock's beat into a pixel and scrolls if needed, then drawWiper
 * places the overlay. wiperWasHidden_ carries a showWiper call over to the next tick, which is
 * when the wiper appears.
 */
#include "oc_ctl/editors/timeline/ZVTracksBgView.h"

#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"
#include "views/decor/ZVOverlay.h"
#include "views/ZVViewManager.h"

#include <QPainter>

#include <cmath>

namespace ostrel_oc_ctl {

// Placed by size only: inside a scroll area the scroll area positions the document.
ZVTracksBgView::ZVTracksBgView(const QRectF& frame, QWidget* parent) : ZVView(parent)
{
    // Widget sizes are whole pixels, so a width of 300.6 becomes 301.
    resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
    setBackgroundColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray2Clr")));
    setDrawBorder(false);
}

bool ZVTracksBgView::updateWiper()
{
    const double beat = delegate_ ? delegate_->currBeat() : 0;
    const float x = float(std::trunc(beat * beatWidth_));
    // The flag is cleared in drawWiper and not here, so a wiper just shown gets placed even if its
    // pixel has not changed.
    if (x == wiperX_ && !wiperWasHidden_) return false;
    wiperX_ = x;
    if (autoscroll_ && delegate_) {
        float visX = 0;
        float visW = 0;
        delegate_->visibleBodyRange(&visX, &visW);
        if (visW > 0)
            if (auto target = ZVWiperFollow::autoscrollTarget(wiperX_, visX, visW, beatWidth_)) {
                debug("wiper autoscroll, wiperX: %f triggerX %f origin: %f\n", double(wiperX_),
                      double(visX + visW - std::trunc(0.1f * visW)), double(visX));
                delegate_->autoscrollTracks(*target);
            }
    }
    return true;
}

void ZVTracksBgView::animate()
{
    const double beat = delegate_ ? delegate_->currBeat() : 0;
    if (!wiperVisible_ && float(std::trunc(beat * beatWidth_)) == wiperX_) return;
    if (updateWiper()) drawWiper();
}

void ZVTracksBgView::drawWiper()
{
    if (!wiperVisible_) return;
    wiperWasHidden_ = false;
    // At 12 pixels per beat, beat 8.3 gives wiperX_ 99; with a left margin of 10 and no wiper
    // margin the line stands at x 109.
    showWiperAt(QRectF(wiperX_ + kLeftMargin - wiperMargin_, 0, wiperWidth_, bounds().height()));
}

// The overlay is created on first use and then reused. Raising it each time keeps it above rows
// that were added later.
void ZVTracksBgView::showWiperAt(const QRectF& rect)
{
    if (!wiper_) wiper_ = new ostrel_views::ZVWiper(rect, this);
    wiper_->setFrame(rect);
    wiper_->show();
    wiper_->raise();
}

void ZVTracksBgView::showWiper()
{
    if (wiperVisible_) return;
    wiperVisible_ = true;
    wiperWasHidden_ = true;
}

void ZVTracksBgView::hideWiper()
{
    if (!wiperVisible_) return;
    wiperVisible_ = false;
    if (wiper_) wiper_->hide();
}

void ZVTracksBgView::drawRect(QPainter& p, const QRectF& dirty)
{
    setDrawingColor(p, backgroundColor());
    fillRect(p, dirty);
}

ZVTracksScrollView::ZVTracksScrollView(QWidget* parent) : QScrollArea(parent)
{
    // Keeps the document at the size it was given; a resizable one would be stretched to the
    // viewport and could lose its scroll range.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

QRectF ZVTracksScrollView::contentDragRect() const
{
    return QRectF(1, 1, viewport()->width() - 1, viewport()->height());
}

} // namespace ostrel_oc_ctl
