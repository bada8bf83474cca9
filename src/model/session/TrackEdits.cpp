/*
 * Turns one edit command into a call on the timeline and, when a block was added or put back, into
 * a message for the command's source. The command's type picks the branch; the timeline finds the
 * ids and does the relocating, and nothing is kept here between calls. Moves and deletes return
 * null just as rejected commands do, so null does not tell the caller that an edit failed.
 */
#include "model/session/TrackEdits.h"

#include "event/TrackEditCommand.h"
#include "event/TrackEditedMessage.h"
#include "model/session/Timeline.h"

namespace ostrel_model {

using ostrel_event::TrackEditCommand;
using ostrel_event::TrackEditedMessage;

TrackEditedMessage* applyTrackEdit(Timeline* timeline, TrackEditCommand* command, const ostrel_base::EntityId& groupId)
{
    if (!timeline || !command)
        return nullptr;
    // Unsigned for the timeline's calls only. The sign tests below read the command again, because
    // -3 would be 4294967293 here and never count as negative.
    const uint32_t clipId = uint32_t(command->getClipId());
    switch (command->getType()) {
    case TrackEditCommand::kInsert: {
        const uint32_t newId = timeline->addPresetBlock(command->getPresetId(), command->getRelocate(),
                                                        command->getStart(), command->getEnd());
        ostrel_base::MemoryManager* mm = timeline->MM();
        // The provisional id goes back beside the new one, so the sender can match the two; the
        // times are sent as 0.0.
        if (command->getClipId() < 0)
            return TrackEditedMessage::create(mm, TrackEditedMessage::kIdChanged, 0, groupId, command->getSource(),
                                              int32_t(newId), command->getClipId(), 0.0, 0.0);
        return TrackEditedMessage::create(mm, TrackEditedMessage::kInserted, 0, groupId, command->getSource(),
                                          int32_t(newId), command->getPresetId(), command->getStart(),
                                          command->getEnd());
    }
    case TrackEditCommand::kRestore: {
        // A restore needs an id that was once given out, so zero and provisional ids stop here
        // before the timeline is touched.
        if (command->getClipId() <= 0)
            return nullptr;
        const uint32_t id = timeline->restorePresetBlock(clipId, command->getPresetId(), command->getRelocate(),
                                                         command->getStart(), command->getEnd());
        return TrackEditedMessage::create(timeline->MM(), TrackEditedMessage::kInserted, 0, groupId,
                                          command->getSource(), int32_t(id), command->getPresetId(),
                                          command->getStart(), command->getEnd());
    }
    case TrackEditCommand::kMove:
        timeline->moveTimelineEvent(clipId, command->getRelocate(), command->getStart(), command->getEnd());
        return nullptr;
    case TrackEditCommand::kDelete:
        timeline->removeTimelineEvent(clipId, command->getRelocate());
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace ostrel_model
