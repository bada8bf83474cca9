/*
 * Turns pointer and key input on one row into whole-beat ranges, selections and clip edits, and
 * paints the grid behind the clips. Beats and pixels convert through pixelsPerBeat_ and the left
 * margin, so a zoom change recomputes the grid divisions and row width, then the clip frames. A
 * gesture runs press, drag, release through selectionMode_, with selStartBeat_ and selEndBeat_
 * holding its range. When a delegate is set, drags, moves and the delete key are handed to it
 * instead of being applied here; without one they act on this row alone.
 */
#include "oc_ctl/editors/timeline/ZVTimeline.h"

#include "oc_ctl/editors/timeline/ZVTimelineClip.h"
#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZVKeyEvent;
using ostrel_views::ZVMouseEvent;

namespace {
constexpr uint32_t kTimelineControlMask = 0x40000u;
constexpr uint32_t kTimelineShiftMask = 0x20000u;
constexpr uint32_t kTimelineCommandMask = 0x100000u;
} // namespace

// The width of the frame passed in is replaced at once: recalcLayout makes it 48000 from the
// defaults of 4000 beats at 12 pixels each.
ZVTimeline::ZVTimeline(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    selectedClips_.reserve(64);
    allClips_.reserve(64);
    setFocusPolicy(Qt::ClickFocus);
    recalcLayout();
}

ZVTimeline::~ZVTimeline() = default;

// ---------------- geometry ----------------

int32_t ZVTimeline::minorDivisionFor(float pixelsPerBeat)
{
    // At 3 pixels per beat the widths tried are 3, 6 and 12, giving 4 beats; at 12 a single beat
    // is wide enough. The cap ends the loop when the scale is zero or tiny.
    int32_t beats = 1;
    while (float(beats) * pixelsPerBeat < 8 && beats < (1 << 20)) beats *= 2;
    return beats;
}

int32_t ZVTimeline::majorDivisionFor(float pixelsPerBeat, int32_t minorDivision)
{
    // With a minor of 1 at 3 pixels per beat, 4 beats span 12, 8 span 24 and 16 span 48, so the
    // result is 16. A minor that is already 8 pixels wide reaches 32 without doubling.
    int32_t beats = minorDivision * kBeatsPerBar;
    while (float(beats) * pixelsPerBeat < 32 && beats < (1 << 24)) beats *= 2;
    return beats;
}

void ZVTimeline::recalcLayout()
{
    // The major division is built from the minor one, so the minor must be computed first.
    beatsPerMinor_ = minorDivisionFor(pixelsPerBeat_);
    beatsPerMajor_ = majorDivisionFor(pixelsPerBeat_, beatsPerMinor_);
    const QRectF f = frame();
    setFrame(QRectF(f.x(), f.y(), double(float(lengthInBeats_) * pixelsPerBeat_), f.height()));
}

void ZVTimeline::setPixelsPerBeat(float pixelsPerBeat)
{
    // Written as a negated comparison so that NaN is refused along with zero and negatives; the
    // scale is a divisor throughout the class.
    if (!(pixelsPerBeat > 0)) return;
    pixelsPerBeat_ = pixelsPerBeat;
    recalcLayout();
    // Clip frames are stored in pixels and recalcLayout leaves them alone, so they have to be
    // rebuilt from the new scale here.
    resizeAllClips();
    update();
}

void ZVTimeline::setLengthInBeats(int32_t beats)
{
    lengthInBeats_ = std::max(1, beats);
    recalcLayout();
}

void ZVTimeline::resizeAllClips()
{
    for (ZVTimelineClip* clip : allClips_)
        clip->setFrame(frameRectForClip(clip->startTime(), clip->endTime(), kClipHeight));
}

QRectF ZVTimeline::frameRectForClip(double start, double end, float height) const
{
    // Both edges use the same conversion: beats 4 to 8 at 12 pixels per beat give x 58 and a right
    // edge of 106, so a width of 48.
    const float x = float(start) * pixelsPerBeat_ + kLeftMargin;
    const float width = (float(end) * pixelsPerBeat_ + kLeftMargin) - x;
    return QRectF(x, kBottomMargin, width, height);
}

double ZVTimeline::nearestBeatBefore(float x) const
{
    if (x < kLeftMargin) return 0;
    // At 12 pixels per beat, x 35 is 25 past the margin, or 2.08 beats, and gives 2;
    // nearestBeatAfter gives 3 for the same point.
    return std::clamp(std::floor(double(x - kLeftMargin) / pixelsPerBeat_), 0.0, double(lengthInBeats_));
}

double ZVTimeline::nearestBeatAfter(float x) const
{
    if (x < kLeftMargin) return 0;
    return std::clamp(std::ceil(double(x - kLeftMargin) / pixelsPerBeat_), 0.0, double(lengthInBeats_));
}

double ZVTimeline::beatLocationForContextualMenu() const
{
    // Beat 0 sits at the left margin, so the margin comes off before the bar is found.
    const double beat =
        std::clamp(std::trunc((ctxMenuPoint_.x() - kLeftMargin) / pixelsPerBeat_), 0.0, double(lengthInBeats_));
    // Rounds down to the start of a bar: x 130 at 12 pixels per beat is beat 10, which falls in
    // the bar starting at beat 8.
    return std::floor(beat / kBeatsPerBar) * kBeatsPerBar;
}

// ---------------- state and colours ----------------

void ZVTimeline::setTrackEnabled(bool enabled)
{
    trackEnabled_ = enabled;
    update();
    for (ZVTimelineClip* clip : allClips_) clip->update();
}

void ZVTimeline::setGroupColor(const QColor& color)
{
    groupColor_ = color;
    update();
    for (ZVTimelineClip* clip : allClips_) clip->update();
}

// The cases are ordered: arrangement off greys a clip whatever else holds, and recording takes
// precedence over trackEnabled_. While recording at beat 16, a clip starting at 12 has the group
// colour and one starting at 16 the disabled colour.
QColor ZVTimeline::bodyColorForClip(const ZVTimelineClip* clip) const
{
    if (timelineDelegate_ && !timelineDelegate_->enableArrangement())
        return ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray3Clr"));
    if (timelineDelegate_ && timelineDelegate_->isRecording())
        return clip->startTime() >= timelineDelegate_->currBeat() ? disabledColor_ : groupColor_;
    return trackEnabled_ ? groupColor_ : disabledColor_;
}

// ---------------- clips ----------------

void ZVTimeline::addClip(ZVTimelineClip* clip)
{
    if (!clip) return;
    if (clip->parentWidget() != this) clip->setParent(this);
    // Qt hides a widget when its parent changes and does not show a child added to a visible
    // parent, so the clip must be shown explicitly.
    clip->show();
    allClips_.push_back(clip);
}

void ZVTimeline::deleteClip(ZVTimelineClip* clip)
{
    if (!clip) return;
    // The clip leaves both lists before its deletion is scheduled, so neither keeps a pointer to
    // it. Callers looping over either list must therefore loop over a copy.
    std::erase(allClips_, clip);
    std::erase(selectedClips_, clip);
    // The clip may be the view whose press or key led here: it goes once the event is done.
    clip->hide();
    // Once detached, the clip is no longer destroyed with the row, which leaves deleteLater as the
    // only thing that frees it.
    clip->setParent(nullptr);
    clip->deleteLater();
}

ZVTimelineClip* ZVTimeline::clipWithId(int32_t clipId) const
{
    for (ZVTimelineClip* clip : allClips_)
        if (clip->clipId() == clipId) return clip;
    return nullptr;
}

// ---------------- selection ----------------

void ZVTimeline::endSelectionMode()
{
    // Drops only the range being dragged out; clips already selected stay selected.
    selectionMode_ = kSelectNone;
    selStartBeat_ = 0;
    selEndBeat_ = 0;
    update();
}

void ZVTimeline::clearSelection()
{
    endSelectionMode();
    clearSelectedClips();
}

void ZVTimeline::clearSelectedClips()
{
    for (ZVTimelineClip* clip : selectedClips_) clip->setSelected(false);
    selectedClips_.clear();
}

void ZVTimeline::unselectAll()
{
    clearSelectedClips();
    if (timelineDelegate_) timelineDelegate_->clearSelectionsExcept(this);
}

void ZVTimeline::selectClip(ZVTimelineClip* clip)
{
    // A clip is listed at most once; a duplicate would be moved twice by one moveSelectedClipsBy.
    if (!clip || std::find(selectedClips_.begin(), selectedClips_.end(), clip) != selectedClips_.end()) return;
    selectedClips_.push_back(clip);
    clip->setSelected(true);
}

void ZVTimeline::unSelectClip(ZVTimelineClip* clip)
{
    if (!clip) return;
    std::erase(selectedClips_, clip);
    clip->setSelected(false);
}

// Adds to the selection without clearing it. For the range 4 to 8, clips at 0 to 4 and 8 to 12 are
// taken with closed ends only, while one at 5 to 6 is taken either way.
void ZVTimeline::selectByRule(double from, double to, bool closedEnds)
{
    for (ZVTimelineClip* clip : allClips_) {
        const double s = clip->startTime();
        const double e = clip->endTime();
        const bool startIn = closedEnds ? (s >= from && s <= to) : (s >= from && s < to);
        const bool endIn = closedEnds ? (e >= from && e <= to) : (e > from && e < to);
        if (startIn || endIn) selectClip(clip);
    }
}

void ZVTimeline::selectClipsFrom(double from, double to) { selectByRule(from, to, true); }

void ZVTimeline::selectClipsWithin(double from, double to) { selectByRule(from, to, false); }

// The mode stays unchanged, since the band may never reach this row; continueSelectionByDragAt
// turns it on when it does.
void ZVTimeline::beginSelectionByDragAt(double beat) { selStartBeat_ = beat; }

void ZVTimeline::continueSelectionByDragAt(double beat, QPointF startGlobal, QPointF endGlobal)
{
    // The corners arrive in global coordinates because the drag may have started in another row;
    // each row maps them into its own space.
    const QPointF a = pointFromQt(QPointF(mapFromGlobal(startGlobal.toPoint())));
    const QPointF b = pointFromQt(QPointF(mapFromGlobal(endGlobal.toPoint())));
    // Normalizing handles drags up or to the left. The extra pixel matters because QRectF reports
    // no intersection for a rectangle of zero width or height, such as a purely horizontal drag.
    const QRectF spanned = QRectF(a, b).normalized().adjusted(0, 0, 1, 1);
    if (spanned.intersects(bounds())) {
        selectionMode_ = kSelectRubberBand;
        selEndBeat_ = beat;
    } else {
        // The band has left this row. The start beat is kept, so the range resumes if the pointer
        // comes back.
        selectionMode_ = kSelectNone;
    }
    update();
}

void ZVTimeline::endSelectionByDrag()
{
    // Clips must be selected first, because endSelectionMode resets both beats to 0.
    if (selectionMode_ == kSelectRubberBand) selectClipsFrom(selStartBeat_, selEndBeat_);
    endSelectionMode();
}

// ---------------- editing ----------------

void ZVTimeline::deleteSelectedClips()
{
    // Iterates over a copy because deleteClip erases from selectedClips_. The delegate hears of
    // each clip while it is still in the row.
    const std::vector<ZVTimelineClip*> doomed = selectedClips_;
    for (ZVTimelineClip* clip : doomed) {
        if (timelineDelegate_) timelineDelegate_->ctlrDeleteClip(clip);
        deleteClip(clip);
    }
    update();
}

void ZVTimeline::deleteClipForPresetID(int32_t presetId)
{
    const std::vector<ZVTimelineClip*> all = allClips_;
    bool any = false;
    for (ZVTimelineClip* clip : all) {
        auto* preset = dynamic_cast<ZVPresetClip*>(clip);
        if (!preset || clip->eventType() != ZVTimelineClip::kPresetClipType || preset->presetId() != presetId)
            continue;
        if (timelineDelegate_) timelineDelegate_->ctlrDeleteClip(clip);
        deleteClip(clip);
        any = true;
    }
    if (any) update();
}

void ZVTimeline::cloneSelectedClips()
{
    const std::vector<ZVTimelineClip*> originals = selectedClips_;
    // The selection passes from the originals to the clones, so a move that follows carries the
    // copies and leaves the originals in place.
    clearSelectedClips();
    for (ZVTimelineClip* clip : originals) {
        auto* preset = dynamic_cast<ZVPresetClip*>(clip);
        if (!preset) {
            error("ZVTimeline cloneSelectedClips, unexpected clip class\n");
            continue;
        }
        // A clone's id is the original's made negative: 7 gives -7, and cloning -7 gives -7 again.
        // updateClipId can later replace it.
        auto* clone = new ZVPresetClip(preset->title(), -std::abs(preset->clipId()), preset->presetId(),
                                       preset->startTime(), preset->endTime(), this);
        clone->setBorderColor(preset->borderColor());
        addClip(clone);
        selectClip(clone);
    }
}

void ZVTimeline::updateClipId(int32_t oldId, int32_t newId)
{
    if (ZVTimelineClip* clip = clipWithId(oldId)) {
        clip->setClipId(newId);
        return;
    }
    error("ZVTimeline updateClipId, could not find old clip: %d, newClipId: %d\n", oldId, newId);
}

void ZVTimeline::updatePresetName(const QString& name, int32_t presetId)
{
    for (ZVTimelineClip* clip : allClips_)
        if (auto* preset = dynamic_cast<ZVPresetClip*>(clip); preset && preset->presetId() == presetId)
            preset->setTitle(name);
}

void ZVTimeline::editPresetWithId(int32_t presetId)
{
    if (timelineDelegate_) timelineDelegate_->editPresetWithId(presetId);
}

void ZVTimeline::ctlrCloneSelectedClips()
{
    if (timelineDelegate_) timelineDelegate_->ctlrCloneSelectedClips();
}

void ZVTimeline::ctlrInsertClonedClips()
{
    if (timelineDelegate_) timelineDelegate_->ctlrInsertClonedClips();
}

// ---------------- dragging ----------------

void ZVTimeline::ctlrMoveSelectedClipsBy(float pixels, int32_t dragMode)
{
    // At 12 pixels per beat, 30 pixels make 2.5 beats: 2 are moved and 6 pixels remain, so another
    // 6 move one more. Leftward drags mirror this, because the floor is taken on the absolute
    // value.
    dragRemainder_ += pixels;
    const double beats = double(dragRemainder_) / pixelsPerBeat_;
    // A whole beat moves; what is left over waits for the next movement of the pointer.
    if (std::fabs(beats) < 1) return;
    const double offset = std::copysign(std::floor(std::fabs(beats)), beats);
    dragRemainder_ -= float(offset) * pixelsPerBeat_;
    if (timelineDelegate_)
        timelineDelegate_->ctlrMoveSelectedClipsBy(offset, dragMode);
    else if (verifyMoveSelectedClipsBy(offset, dragMode) != 0)
        moveSelectedClipsBy(offset, dragMode);
}

// All or nothing: a single refusal gives 0, and otherwise beats comes back unchanged, also for an
// empty selection.
double ZVTimeline::verifyMoveSelectedClipsBy(double beats, int32_t dragMode) const
{
    for (const ZVTimelineClip* clip : selectedClips_)
        if (clip->verifyMoveBy(beats, dragMode) == 0) return 0;
    return beats;
}

// Does no checking of its own, so verifyMoveSelectedClipsBy must have accepted the same move
// first. The old start and end are read before moveBy changes them, as the delegate is told both
// places.
void ZVTimeline::moveSelectedClipsBy(double beats, int32_t dragMode)
{
    for (ZVTimelineClip* clip : selectedClips_) {
        const double fromStart = clip->startTime();
        const double fromEnd = clip->endTime();
        clip->moveBy(beats, dragMode);
        if (dragMode != ZVTimelineClip::kDragEnd) clip->adjustDragBy(float(beats) * pixelsPerBeat_);
        if (dragMode != ZVTimelineClip::kDragClone && timelineDelegate_) {
            timelineDelegate_->ctlrClipMovedFrom(clip, fromStart, fromEnd);
            timelineDelegate_->ctlrClipMovedStart(clip->startTime(), clip->endTime(), clip->clipId());
        }
    }
    update();
}

// ---------------- drawing ----------------

void ZVTimeline::drawRect(QPainter& p, const QRectF& dirty)
{
    drawBackground(p, dirty);
    const float h = float(bounds().height());
    setDrawingColor(p, borderColor());
    fillRect(p, QRectF(dirty.x(), h - 1, dirty.width(), 1));
    setDrawingColor(p, background2Color());
    fillRect(p, QRectF(dirty.x(), 0, dirty.width(), 1));
    // Painted before the grid so that the beat lines stay visible across the selected range.
    drawSelection(p);
    drawGrid(p, dirty);
}

void ZVTimeline::drawSelection(QPainter& p)
{
    if (selectionMode_ == kSelectNone) return;
    setDrawingColor(p, detail2Color());
    fillRect(p, QRectF(kLeftMargin + selStartBeat_ * pixelsPerBeat_, 0, (selEndBeat_ - selStartBeat_) * pixelsPerBeat_,
                       bounds().height()));
}

void ZVTimeline::drawGrid(QPainter& p, const QRectF& dirty)
{
    const double x1 = dirty.right();
    const double firstBeat = std::max(0.0, std::ceil((dirty.left() - kLeftMargin) / pixelsPerBeat_));
    const double h = bounds().height();
    // With labels on, minor lines shrink to half the height, which sets them apart from the
    // labelled major lines.
    const double minorHeight = drawMajorLabels_ ? std::trunc(h / 2) : h - 2;
    // Only the exposed columns are drawn: a row is the whole song wide.
    auto lines = [&](int32_t beatsPer, double height, const QColor& color, bool labels) {
        setDrawingColor(p, color);
        const double step = double(beatsPer) * pixelsPerBeat_;
        // Starts at the first multiple at or after the exposed left edge: with firstBeat 10 and 4
        // beats per line, i is 3 and the line falls on beat 12.
        for (int64_t i = int64_t(std::ceil(firstBeat / beatsPer));; ++i) {
            const double x = double(i) * step + kLeftMargin;
            fillRect(p, QRectF(x, 1, 1, height));
            if (labels) {
                // Labels are bar numbers counted from 1: with 16 beats per line, i = 2 is beat 32
                // and reads 2 * 4 + 1 = 9.
                drawString(p, QString::number(i * (beatsPer / kBeatsPerBar) + 1), QPointF(x + 2, 15));
                setDrawingColor(p, color);
            }
            // This is the loop's only exit. It is tested after drawing, so the line that reaches
            // the right edge is still painted.
            if (x >= x1 || double(i) * beatsPer > lengthInBeats_) break;
        }
    };
    // Where lines coincide the later pass covers the earlier one, so beat 64 ends up in the colour
    // of the last pass.
    lines(beatsPerMinor_, minorHeight, altColor(), false);
    lines(beatsPerMajor_, h - 2, detail1Color(), drawMajorLabels_);
    lines(kBeatsPerSuper, h - 2, detail2Color(), false);
}

// ---------------- mouse and keys ----------------

void ZVTimeline::mouseDown(const ZVMouseEvent& event)
{
    const float x = float(event.location.x());
    if (timelineDelegate_) timelineDelegate_->clearSelectionsExcept(this);
    setFocus(Qt::MouseFocusReason);
    if (event.modifierFlags & kTimelineControlMask) rightMouseDown(event);
    // Only Shift without Command keeps the existing selection; a plain press, Command, or both
    // together clear it.
    if ((event.modifierFlags & (kTimelineShiftMask | kTimelineCommandMask)) != kTimelineShiftMask) {
        unselectAll();
        endSelectionMode();
    }
    // The start rounds down here and mouseDragged rounds the end up, so a partly covered beat
    // counts in full: x 35 to 50 at 12 pixels per beat gives beats 2 to 4.
    selStartBeat_ = nearestBeatBefore(x);
    selEndBeat_ = selStartBeat_;
    if (event.modifierFlags & kTimelineCommandMask) {
        selectionMode_ = kSelectDrawClip;
        return;
    }
    selectionMode_ = kSelectRubberBand;
    // Kept in global coordinates so that other rows can map the same starting corner into their
    // own space.
    selStartGlobal_ = QPointF(mapToGlobal(pointToQt(event.location).toPoint()));
    if (timelineDelegate_) timelineDelegate_->ctlrBeginSelectionByDragAt(selStartBeat_, this);
}

void ZVTimeline::mouseDragged(const ZVMouseEvent& event)
{
    if (selectionMode_ == kSelectNone) return;
    // The end never goes before the start, so dragging left of the press leaves an empty range.
    selEndBeat_ = std::max(nearestBeatAfter(float(event.location.x())), selStartBeat_);
    if (selectionMode_ == kSelectRubberBand && timelineDelegate_)
        timelineDelegate_->ctlrContinueSelectionByDragAt(
            selEndBeat_, selStartGlobal_, QPointF(mapToGlobal(pointToQt(event.location).toPoint())), this);
    update();
}

// With a delegate, a rubber band is finished through it and this row does not call its own
// endSelectionByDrag. A drawn range must exceed one beat to become a clip: 2 to 4 is passed on,
// while 2 to 3 is dropped.
void ZVTimeline::mouseUp(const ZVMouseEvent& /*event*/)
{
    if (selectionMode_ == kSelectRubberBand) {
        if (timelineDelegate_)
            timelineDelegate_->ctlrEndSelectionByDrag();
        else
            endSelectionByDrag();
    } else if (selectionMode_ == kSelectDrawClip) {
        // The drawn range stays on show until the owner clears it (the chooser is open).
        if (selEndBeat_ - selStartBeat_ > 1 && timelineDelegate_)
            timelineDelegate_->insertPresetClipFrom(selStartBeat_, selEndBeat_);
        else
            endSelectionMode();
    }
}

void ZVTimeline::rightMouseDown(const ZVMouseEvent& event)
{
    if (timelineDelegate_) setContextualMenu(timelineDelegate_->contextualMenuFor(this));
    // Stored before the base class handles the press, so beatLocationForContextualMenu answers for
    // this press and not an earlier one.
    ctxMenuPoint_ = event.location;
    ZVView::rightMouseDown(event);
}

void ZVTimeline::keyDown(ZVKeyEvent& event)
{
    // Character 127 is the ASCII delete code; it and forward delete both remove the selection, and
    // other keys are marked as not accepted.
    const bool deletes = event.characters.contains(QChar(127)) ||
                         event.characters.contains(QChar(char16_t(ostrel_views::kZVForwardDelete)));
    if (!deletes) {
        event.accepted = false;
        return;
    }
    if (timelineDelegate_)
        timelineDelegate_->ctlrDeleteSelectedClips();
    else
        deleteSelectedClips();
}

} // namespace ostrel_oc_ctl
