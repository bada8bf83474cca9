#pragma once
// How a group carries out the interface's track edits on its timeline: insert, delete and move
// a preset block, and the answer to an insert.
//
// Threads: the thread of the group's domain; edits log: not on the render thread.

#include "base/EntityId.h"

namespace ostrel_event {
class TrackEditCommand;
class TrackEditedMessage;
} // namespace ostrel_event

namespace ostrel_model {

class Timeline;

// Applies the edit to `timeline`. An insert is answered, from `groupId` to the command's
// source: 6503 with the new id and the provisional one when the command's clip id was
// provisional (negative), else 6500 with the new id, preset, start and end (autoreleased).
// A restore (6505) puts a deleted block back under the command's clip id and is answered as an
// insert (6500) with that id. Deletes, moves and unknown types give null.
ostrel_event::TrackEditedMessage* applyTrackEdit(Timeline* timeline, ostrel_event::TrackEditCommand* command,
                                                 const ostrel_base::EntityId& groupId);

} // namespace ostrel_model
