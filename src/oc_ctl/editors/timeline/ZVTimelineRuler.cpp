/*
 * Keeps a thumb at the clock's beat, scrolls the page after it, and lets the user drag it to
 * another beat. A tick enters through animate, which has updateWiper turn the beat into a pixel
 * and repaints only when that reports a change. While dragMode_ is 1 the pointer owns wiperX_ and
 * ticks are ignored; the release hands the beat to the delegate and gives the thumb back to the
 * clock.
 */
#include "oc_ctl/editors/timeline/ZVTimelineRuler.h"

#include "views/ZVFontLibrary.h"
#include "views/ZVViewManager.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVMouseEvent;

// The margin applies at the right end only. With a visible range from 0, 400 wide, and beats of
// 12, the margin is 40: a wiper at 360 is still inside, and 361 scrolls to 321. With the range
// starting at 200, a wiper at 50 leaves 10 after the margin, less than a beat, so the target is 50
// - 12 = 38. The result is not clamped: a wiper at 0 that is out of view gives -12.
std::optional<float> ZVWiperFollow::autoscrollTarget(float wiperX, float visibleX, float visibleWidth,
                                                     float beatWidth)
{
    const float margin = std::trunc(0.1f * visibleWidth);
    if (wiperX >= visibleX && wiperX <= visibleX + visibleWidth - margin) return std::nullopt;
    return wiperX - margin > beatWidth ? wiperX - margin : wiperX - beatWidth;
}

ZVTimelineRuler::ZVTimelineRuler(const QRectF& frame, QWidget* parent) : ZVTimeline(frame, parent)
{
    setDrawsMajorDivisionLabels(true);
    setTextColor(QColor(Qt::yellow));
}

QRectF ZVTimelineRuler::wiperRect() const
{
    return QRectF(std::trunc(kLeftMargin + wiperX_ - kWiperWidth / 2), 0, kWiperWidth, kWiperHeight);
}

bool ZVTimelineRuler::updateWiper()
{
    const double beat = timelineDelegate_ ? timelineDelegate_->currBeat() : 0;
    const float x = float(std::trunc(beat * pixelsPerBeat_));
    // Positions are compared as whole pixels, so most small clock steps cost nothing: at 12 pixels
    // per beat, beats 4.5 and 4.55 both give 54. The flag forces one pass after showWiper, when
    // the pixel may be unchanged.
    if (x == wiperX_ && !wiperWasHidden_) return false;
    wiperX_ = x;
    wiperWasHidden_ = false;
    if (timelineDelegate_) {
        float visX = 0;
        float visW = 0;
        timelineDelegate_->visibleBodyRange(&visX, &visW);
        if (visW > 0) {
            if (auto target = ZVWiperFollow::autoscrollTarget(wiperX_, visX, visW, pixelsPerBeat_)) {
                debug("wiper autoscroll, wiperX: %f triggerX %f origin: %f\n", double(wiperX_),
                      double(visX + visW - std::trunc(0.1f * visW)), double(visX));
                timelineDelegate_->autoscrollTracks(*target);
            }
        }
    }
    return true;
}

void ZVTimelineRuler::animate()
{
    // Without this a tick would pull the thumb back to the clock in the middle of a drag.
    if (dragMode_ == 1) return;
    const double beat = timelineDelegate_ ? timelineDelegate_->currBeat() : 0;
    // A hidden thumb still follows a clock that moves, so the page keeps scrolling with it.
    if (!wiperVisible_ && float(std::trunc(beat * pixelsPerBeat_)) == wiperX_) return;
    if (updateWiper()) update();
}

// Requests no repaint itself; the flag makes the next animate report a change and draw the thumb,
// while hideWiper repaints at once.
void ZVTimelineRuler::showWiper()
{
    if (wiperVisible_) return;
    wiperVisible_ = true;
    wiperWasHidden_ = true;
}

void ZVTimelineRuler::hideWiper()
{
    if (!wiperVisible_) return;
    wiperVisible_ = false;
    update();
}

void ZVTimelineRuler::drawRect(QPainter& p, const QRectF& dirty)
{
    ZVTimeline::drawRect(p, dirty);
    if (!wiperVisible_) return;
    const QRectF thumb = wiperRect();
    setDrawingColor(p, QColor(Qt::white));
    frameRect(p, thumb);
    if (dragMode_ == 1) {
        const double beat = wiperX_ / pixelsPerBeat_;
        // Bars and beats are counted from 1: with four beats to a bar, beat 9 reads 3:2.
        const int bar = int(std::trunc(beat / kBeatsPerBar)) + 1;
        const int inBar = int(std::trunc(beat)) % kBeatsPerBar + 1;
        const auto& font = ostrel_views::ZVViewManager::instance().getFontAttrs(QStringLiteral("GroupName"));
        drawText(p, QStringLiteral("%1:%2").arg(bar).arg(inBar),
                 QPointF(thumb.x() + thumb.width() + 2, thumb.y() + thumb.height() - 14), font.font,
                 QColor(Qt::yellow));
    }
}

void ZVTimelineRuler::mouseDown(const ZVMouseEvent& event)
{
    if (!viewEnabled()) return;
    // Only a press on the thumb starts a drag; after a press elsewhere, the move and the release
    // leave the clock alone.
    dragMode_ = wiperRect().contains(event.location) ? 1 : 0;
}

void ZVTimelineRuler::mouseDragged(const ZVMouseEvent& event)
{
    if (!viewEnabled() || (event.modifierFlags & 0x40000u) || dragMode_ != 1) return;
    // The thumb stands on whole beats between the row's start and its end.
    wiperX_ = float(nearestBeatBefore(float(event.location.x()))) * pixelsPerBeat_;
    update();
}

void ZVTimelineRuler::mouseUp(const ZVMouseEvent& event)
{
    if (!viewEnabled() || (event.modifierFlags & 0x40000u)) return;
    // The delegate has to relocate the clock here, since the next animate puts the thumb back on
    // the clock's beat.
    if (dragMode_ == 1 && timelineDelegate_)
        timelineDelegate_->rulerThumbReleased(wiperTag_, std::trunc(wiperX_ / pixelsPerBeat_), event.modifierFlags);
    dragMode_ = 0;
    update();
}

} // namespace ostrel_oc_ctl
