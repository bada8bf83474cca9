/*
 * Collects clip edits into a step and files the closed step under the number its undo entry got
 * from the tracks page; replay looks it up by that number and drives the rows through it,
 * backwards for undo. Edits flow from the record calls into the pending list, and endStep moves
 * them into the filed steps. While a replay runs, new records are dropped. The page's own part,
 * making and registering the undoable command, is at the end.
 */
#include "oc_ctl/editors/timeline/ZCClipEditHistory.h"

#include "base/StandardEvents.h"
#include "base/String.h"
#include "oc_ctl/editors/timeline/ZCGroupTrackCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <cmath>

namespace ostrel_oc_ctl {

namespace {

// The entry's words in the Edit menu, from what the step holds.
QString stepDescription(const std::vector<ZCClipEdit>& edits)
{
    // Needs at least one edit, since the first one picks the verb. One moved clip of changed
    // length makes it a resize: 4-8 to 4-10 grows from 4 to 6 beats, while 4-8 to 6-10 stays a
    // move. The 1e-9 absorbs rounding in the subtraction.
    bool resized = false;
    for (const ZCClipEdit& edit : edits)
        if (edit.kind == ZCClipEdit::kMove &&
            std::fabs((edit.toEnd - edit.toStart) - (edit.fromEnd - edit.fromStart)) > 1e-9)
            resized = true;
    const bool many = edits.size() > 1;
    switch (edits.front().kind) {
    case ZCClipEdit::kAdd:
        if (edits.front().clone) return many ? QStringLiteral("Clone Clips") : QStringLiteral("Clone Clip");
        return many ? QStringLiteral("Add Clips") : QStringLiteral("Add Clip");
    case ZCClipEdit::kRemove: return many ? QStringLiteral("Delete Clips") : QStringLiteral("Delete Clip");
    default:
        if (resized) return many ? QStringLiteral("Resize Clips") : QStringLiteral("Resize Clip");
        return many ? QStringLiteral("Move Clips") : QStringLiteral("Move Clip");
    }
}

} // namespace

void ZCClipEditHistory::beginStep(const QString& description)
{
    if (open_) endStep();
    open_ = true;
    description_ = description;
    pending_.clear();
}

void ZCClipEditHistory::endStep()
{
    if (!open_) return;
    open_ = false;
    // The state is reset before the page is called. A moved-from vector has unspecified contents,
    // hence the clear.
    std::vector<ZCClipEdit> edits = std::move(pending_);
    pending_.clear();
    // A drag that came back to where it began changed nothing.
    std::erase_if(edits, [](const ZCClipEdit& e) {
        return e.kind == ZCClipEdit::kMove && e.fromStart == e.toStart && e.fromEnd == e.toEnd;
    });
    if (edits.empty() || !tracks_) return;
    // Worded after unchanged moves are dropped: two clips dragged with one back in place read
    // "Move Clip".
    const int64_t refNum =
        tracks_->registerClipEditStep(description_.isEmpty() ? stepDescription(edits) : description_);
    // 0 means no entry was registered, so no undo could ever ask for this step.
    if (refNum != 0) steps_[refNum] = std::move(edits);
}

void ZCClipEditHistory::record(const ZCClipEdit& edit)
{
    if (replaying_) return;
    if (!open_) beginStep(QString());
    pending_.push_back(edit);
}

void ZCClipEditHistory::recordMove(int32_t groupId, int32_t clipId, double fromStart, double fromEnd, double toStart,
                                   double toEnd)
{
    if (replaying_) return;
    // Each whole beat of a drag is a move: the step keeps where the clip began and where it ends.
    for (ZCClipEdit& edit : pending_)
        if (open_ && edit.kind == ZCClipEdit::kMove && edit.groupId == groupId && edit.clipId == clipId) {
            // Moves 4-8 to 5-9, then 5-9 to 6-10 become one edit, 4-8 to 6-10: the later call's
            // from values are ignored.
            edit.toStart = toStart;
            edit.toEnd = toEnd;
            return;
        }
    ZCClipEdit edit;
    edit.kind = ZCClipEdit::kMove;
    edit.groupId = groupId;
    edit.clipId = clipId;
    edit.fromStart = fromStart;
    edit.fromEnd = fromEnd;
    edit.toStart = toStart;
    edit.toEnd = toEnd;
    record(edit);
}

void ZCClipEditHistory::recordAdd(int32_t groupId, int32_t clipId, int32_t presetId, double start, double end)
{
    ZCClipEdit edit;
    edit.kind = ZCClipEdit::kAdd;
    edit.groupId = groupId;
    edit.clipId = clipId;
    edit.presetId = presetId;
    edit.toStart = start;
    edit.toEnd = end;
    // Clones carry negative provisional ids.
    edit.clone = clipId < 0;
    record(edit);
}

void ZCClipEditHistory::recordRemove(int32_t groupId, int32_t clipId, int32_t presetId, double start, double end)
{
    ZCClipEdit edit;
    edit.kind = ZCClipEdit::kRemove;
    edit.groupId = groupId;
    edit.clipId = clipId;
    edit.presetId = presetId;
    edit.fromStart = start;
    edit.fromEnd = end;
    record(edit);
}

void ZCClipEditHistory::clipIdChanged(int32_t groupId, int32_t oldId, int32_t newId)
{
    // Both the step being gathered and the filed ones may name the old id. The group id has to
    // match too, so a clip of the same id in another row is left alone.
    for (ZCClipEdit& edit : pending_)
        if (edit.groupId == groupId && edit.clipId == oldId) edit.clipId = newId;
    for (auto& [refNum, edits] : steps_)
        for (ZCClipEdit& edit : edits)
            if (edit.groupId == groupId && edit.clipId == oldId) edit.clipId = newId;
}

void ZCClipEditHistory::replay(int64_t refNum, bool undo)
{
    const auto found = steps_.find(refNum);
    if (found == steps_.end()) return;
    // This may file a new step; a std::map insert leaves the iterator found above valid.
    if (open_) endStep();
    replaying_ = true;
    const std::vector<ZCClipEdit>& edits = found->second;
    // Backwards, so a clip that was added and then moved is moved back before it is removed.
    if (undo)
        for (auto it = edits.rbegin(); it != edits.rend(); ++it) apply(*it, true);
    else
        for (const ZCClipEdit& edit : edits) apply(edit, false);
    replaying_ = false;
}

void ZCClipEditHistory::apply(const ZCClipEdit& edit, bool undo)
{
    ZCGroupTrackCtlr* row = tracks_ ? tracks_->groupTrackCtlrForGroup(edit.groupId) : nullptr;
    // The stack went since: there is nothing left to change back.
    if (!row) return;
    switch (edit.kind) {
    case ZCClipEdit::kAdd:
        if (undo)
            row->replayRemoveClip(edit.clipId);
        else
            row->replayRestoreClip(edit.clipId, edit.presetId, edit.toStart, edit.toEnd);
        return;
    case ZCClipEdit::kRemove:
        if (undo)
            row->replayRestoreClip(edit.clipId, edit.presetId, edit.fromStart, edit.fromEnd);
        else
            row->replayRemoveClip(edit.clipId);
        return;
    case ZCClipEdit::kMove:
        if (undo)
            row->replayMoveClip(edit.clipId, edit.fromStart, edit.fromEnd);
        else
            row->replayMoveClip(edit.clipId, edit.toStart, edit.toEnd);
        return;
    default: return;
    }
}

int64_t ZCTracksCtlr::registerClipEditStep(const QString& description)
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm || !mainCtlr()) return 0;
    auto* command = ostrel_base::StandardCommand::create(mm, selfEid(), selfEid(),
                                                         ostrel_base::StandardCommand::kProxyRedoCommand, nullptr,
                                                         ostrel_base::String::create(mm, description.toUtf8().constData()));
    if (!command) return 0;
    const int64_t refNum = mainCtlr()->nextRefNum();
    // The same number becomes the key in steps_, which ties the history entry to its edits.
    command->setUndoRefNum(refNum);
    registerUndoableCommand(command, this);
    return refNum;
}

} // namespace ostrel_oc_ctl
