/*
 * Keeps a row's preset blocks in step with the group: a change is made to the local list at once
 * and sent as a track edit, and the answer only fills in the id. A new block carries a negative
 * provisional id until clipInserted swaps in the group's own. Recording and preset deletion both
 * remove blocks through deleteClipAt, so the group hears of each removal it has an id for. Without
 * a group nothing is recorded and the menu stays empty.
 */
#include "oc_ctl/windows/ZCGroupTrackCtlr.h"

#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "views/ZVMenu.h"

namespace ostrel_oc_ctl {

using ostrel_event::TrackEditCommand;

ZCGroupTrackCtlr::ZCGroupTrackCtlr(ZCGroupCtlr* group) : group_(group) {}

ZCGroupTrackCtlr::~ZCGroupTrackCtlr() = default;

void ZCGroupTrackCtlr::deleteClipAt(size_t index)
{
    // Copied, not referenced: after the erase below a reference would name the next block or none
    // at all, while the command still needs the ids.
    const Clip clip = clips_[index];
    clips_.erase(clips_.begin() + std::ptrdiff_t(index));
    // A block the group has not answered yet has no id there to delete.
    if (clip.clipId >= 0 && group_)
        group_->sendTrackEdit(TrackEditCommand::kDelete, clip.clipId, clip.presetId, 0, 0);
}

void ZCGroupTrackCtlr::recordPresetBlock(int32_t presetNum, double startBeat)
{
    ostrel_model::PresetDetail* preset = group_ ? group_->presetDetailAtIndex(presetNum) : nullptr;
    if (!preset) return;
    const int32_t presetId = preset->getPresetId();
    if (presetId == lastInsertedPresetId_) {
        group_->info("ZCGroupTrackCtlr, skip for double-entry\n");
        return;
    }
    // With startBeat 8 and a length of 4 the end is 12: a block from 6 to 10 goes, while one from
    // 4 to 8 only touches the start and stays.
    const double end = startBeat + double(preset->getLengthBeats());
    // The blocks that start or end inside the new one give way to it.
    for (size_t i = clips_.size(); i-- > 0;) {
        // Walking down from the last index keeps the indices still to be visited valid when
        // deleteClipAt erases one.
        const Clip& c = clips_[i];
        if ((c.start >= startBeat && c.start < end) || (c.end > startBeat && c.end < end)) deleteClipAt(i);
    }
    group_->setDocEdited(true);
    const int32_t provisional = nextProvisionalId_--;
    clips_.push_back(Clip{provisional, presetId, startBeat, end});
    group_->sendTrackEdit(TrackEditCommand::kInsert, provisional, presetId, startBeat, end);
    lastInsertedPresetId_ = presetId;
}

void ZCGroupTrackCtlr::clipInserted(ostrel_event::TrackEditedMessage* message)
{
    if (!message) return;
    // 6503 names the provisional id it replaces; 6500 only the new one, matched by its place.
    for (Clip& c : clips_) {
        const bool byId = message->getType() == ostrel_event::TrackEditedMessage::kIdChanged &&
                          c.clipId == message->getOtherId();
        const bool byPlace = message->getType() == ostrel_event::TrackEditedMessage::kInserted && c.clipId < 0 &&
                             c.start == message->getStart() && c.end == message->getEnd();
        if (byId || byPlace) {
            c.clipId = message->getClipId();
            return;
        }
    }
}

void ZCGroupTrackCtlr::deletePresetClipsForPresetID(int32_t presetId)
{
    for (size_t i = clips_.size(); i-- > 0;)
        if (clips_[i].presetId == presetId) deleteClipAt(i);
    // Forgetting the id lets a block with that preset id be recorded again instead of being
    // skipped as a double entry.
    if (lastInsertedPresetId_ == presetId) lastInsertedPresetId_ = -1;
}

void ZCGroupTrackCtlr::presetDetailUpdatedForGroup(int32_t, int32_t, int32_t, const QString&)
{
    flushContextualMenu();
}

void ZCGroupTrackCtlr::flushContextualMenu() { menu_.reset(); }

std::shared_ptr<ostrel_views::ZVMenu> ZCGroupTrackCtlr::contextualMenu()
{
    if (menu_) return menu_;
    menu_ = std::make_shared<ostrel_views::ZVMenu>(0, QSizeF(180, 15));
    for (int32_t i = 0; group_ && i < group_->numPresets(); ++i) menu_->addItemWithTitle(group_->nameForPreset(i), i);
    return menu_;
}

} // namespace ostrel_oc_ctl
