/*
 * Turns presses, drags and releases on a timeline block into selection, move, clone and resize
 * requests, and keeps the block's frame in step with its beats. A press records the pointer's x
 * and settles dragMode_, drags pass pixel deltas to the timeline under that mode, and the release
 * clears it. verifyMoveBy tests a delta without changing the clip and moveBy applies one untested,
 * so a caller has to test first. Without a timeline a clip still holds its beats and can draw, but
 * it gets no frame from them and starts no drag.
 */
#include "oc_ctl/editors/timeline/ZVTimelineClip.h"

#include "oc_ctl/editors/timeline/ZVTimeline.h"
#include "views/ZVViewManager.h"

#include <QPainter>

namespace ostrel_oc_ctl {

using ostrel_views::ZVMouseEvent;

namespace {
constexpr uint32_t kClipShiftMask = 0x20000u;
constexpr uint32_t kClipOptionMask = 0x80000u;
constexpr uint32_t kClipCommandMask = 0x100000u;
} // namespace

ZVTimelineClip::ZVTimelineClip(const QString& title, int32_t clipId, int32_t eventType, double start, double end,
                               ZVTimeline* timeline)
    : ZVView(QRectF(), timeline), timeline_(timeline), title_(title), clipId_(clipId), eventType_(eventType),
      start_(start), end_(end)
{
    if (timeline_) setFrame(timeline_->frameRectForClip(start_, end_, ZVTimeline::kClipHeight));
    setFocusPolicy(Qt::ClickFocus);
}

void ZVTimelineClip::recalcFrame()
{
    if (timeline_) setFrame(timeline_->frameRectForClip(start_, end_, float(frame().height())));
}

void ZVTimelineClip::setTitle(const QString& title)
{
    title_ = title;
    update();
}

void ZVTimelineClip::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

// The left edge is tested first, so it wins on narrow clips. At width 100, x 9 is left, 10 to 90
// is body and 91 is right; at width 15, x 9 is left, 12 is right and no point counts as body.
int32_t ZVTimelineClip::determineHitPart(QPointF point)
{
    const double width = frame().width();
    if (point.x() < kEdgeWidth)
        hitPart_ = kHitLeft;
    else if (point.x() <= width - kEdgeWidth)
        hitPart_ = kHitBody;
    else
        hitPart_ = kHitRight;
    return hitPart_;
}

// Answers with the full delta or 0, never a shortened one. For a clip from beat 4 to 8, a move by
// -5 gives 0; an end drag of -2 leaves exactly two beats and passes, while -3 gives 0.
double ZVTimelineClip::verifyMoveBy(double beats, int32_t dragMode) const
{
    switch (dragMode) {
    case kDragMove:
    case kDragClone: return start_ + beats < 0 ? 0 : beats;
    case kDragEnd: return (end_ + beats) - start_ < kMinResizeBeats ? 0 : beats;
    case kDragStart:
        // A start pulled before beat 0 is refused like a move there.
        if (start_ + beats < 0) return 0;
        return end_ - (start_ + beats) < kMinResizeBeats ? 0 : beats;
    default: return beats;
    }
}

void ZVTimelineClip::moveBy(double beats, int32_t dragMode)
{
    switch (dragMode) {
    case kDragMove:
    case kDragClone:
        start_ += beats;
        end_ += beats;
        break;
    case kDragStart: start_ += beats; break;
    case kDragEnd: end_ += beats; break;
    default: return;
    }
    // The frame is derived from the beats, so it has to be recomputed after they change, or the
    // block would stay at its old place.
    recalcFrame();
    update();
}

void ZVTimelineClip::drawClipBorder(QPainter& p)
{
    const QRectF b = bounds();
    if (!selected_) {
        setDrawingColor(p, borderColor().isValid() ? borderColor() : QColor(Qt::black));
        frameRect(p, b);
        return;
    }
    setDrawingColor(p, QColor(Qt::white));
    frameRect(p, b);
    // Two 4-point squares mark a selected clip in its corners at y 0; on a clip 100 wide the
    // second starts at x 96.
    fillRect(p, QRectF(0, 0, 4, 4));
    fillRect(p, QRectF(b.width() - 4, 0, 4, 4));
}

void ZVTimelineClip::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    drawString(p, title_, QPointF(2, 2));
    drawClipBorder(p);
}

void ZVTimelineClip::mouseDown(const ZVMouseEvent& event)
{
    dragCurrX_ = float(event.location.x());
    setFocus(Qt::MouseFocusReason);
    determineHitPart(event.location);
    if (!timeline_) return;
    timeline_->beginDragging();
    // This mode is provisional: a plain press on an edge of an already selected clip replaces it
    // below, even when the option bit is set.
    dragMode_ = (event.modifierFlags & kClipOptionMask) ? kDragClone : kDragMove;
    if (event.modifierFlags & kClipCommandMask) {
        timeline_->unselectAll();
        timeline_->endSelectionMode();
        return;
    }
    if (event.modifierFlags & kClipShiftMask) {
        if (selected_)
            timeline_->unSelectClip(this);
        else
            timeline_->selectClip(this);
        return;
    }
    // A press on an unselected clip selects it alone and keeps the mode from above, so a drag that
    // follows moves or clones it at once.
    if (!selected_) {
        timeline_->unselectAll();
        timeline_->selectClip(this);
        return;
    }
    // Resizing takes a second press on a clip that is already selected.
    if (hitPart_ == kHitRight)
        dragMode_ = kDragEnd;
    else if (hitPart_ == kHitLeft)
        dragMode_ = kDragStart;
}

void ZVTimelineClip::mouseDragged(const ZVMouseEvent& event)
{
    if (!timeline_ || dragMode_ == 0) return;
    const float x = float(event.location.x());
    // The clones become the selection, so this happens once per drag.
    if (dragMode_ == kDragClone && selected_) timeline_->ctlrCloneSelectedClips();
    const float delta = x - dragCurrX_;
    // Stored before the timeline is called, so an adjustDragBy made during the move is kept and
    // not overwritten.
    dragCurrX_ = x;
    timeline_->ctlrMoveSelectedClipsBy(delta, dragMode_);
}

void ZVTimelineClip::mouseUp(const ZVMouseEvent& /*event*/)
{
    if (!timeline_) return;
    timeline_->endDragging();
    resetHitPart();
    // The mode is copied and cleared first, so the clip no longer counts as dragged while the
    // clones are inserted.
    const int32_t mode = dragMode_;
    dragMode_ = 0;
    if (mode == kDragClone) timeline_->ctlrInsertClonedClips();
}

// ---------------- preset clips ----------------

ZVPresetClip::ZVPresetClip(const QString& title, int32_t clipId, int32_t presetId, double start, double end,
                           ZVTimeline* timeline)
    : ZVTimelineClip(title, clipId, kPresetClipType, start, end, timeline), presetId_(presetId)
{
    setBorderColor(ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray1Clr")));
}

// The body is filled first because it would otherwise cover the title and the border.
void ZVPresetClip::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    setDrawingColor(p, timeline_ ? timeline_->bodyColorForClip(this) : QColor(Qt::gray));
    fillRect(p, bounds());
    drawString(p, title(), QPointF(4, 3));
    drawClipBorder(p);
}

void ZVPresetClip::mouseDown(const ZVMouseEvent& event)
{
    // Ctrl-click opens the clip's preset and leaves the selection alone.
    if ((event.modifierFlags & kClipCommandMask) && timeline_) {
        // The base press is skipped, so dragMode_ keeps the 0 of the last release and drag events
        // that follow do nothing.
        timeline_->editPresetWithId(presetId_);
        return;
    }
    ZVTimelineClip::mouseDown(event);
}

} // namespace ostrel_oc_ctl
