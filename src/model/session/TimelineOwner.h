#pragma once
// What a timeline needs of the group that owns it: an id to address the preset-switch events
// it hands over, a name for its log lines, the group's event handler, and whether the group
// still has a preset of a given id. The group implements it.
//
// Threads: called on the thread of the owning group's domain (the engine's while it renders);
// handleEvent there must not block, allocate from the general heap or print.

#include "base/EntityId.h"

#include <cstdint>

namespace ostrel_base {
class Event;
}

namespace ostrel_model {

class TimelineOwner {
public:
    virtual ~TimelineOwner() = default;

    // The id the events are sent from and to.
    virtual ostrel_base::EntityId timelineOwnerId() = 0;
    // The owner's name for log lines; may be null.
    virtual const char* timelineOwnerName() = 0;
    // Takes an event of the timeline (6010, 6011, 6012); the same signature as an entity's
    // handler, so a group's one handler serves both.
    virtual void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) = 0;
    // True when the owner has a preset of that id.
    virtual bool hasPresetId(int32_t presetId) = 0;
};

} // namespace ostrel_model
