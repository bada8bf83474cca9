#pragma once
// The interface's edits of a group's timeline: insert, delete or move one preset block. The
// group turns each into the matching timeline operation and answers inserts with a
// TrackEditedMessage.
//
// Threads: one domain at a time, as every event; built from the sender's memory manager.
// Reading from a stream prints to standard output: never on the render thread.

#include "base/Command.h"

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;

class TrackEditCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tedc");
    static constexpr const char* kClassName = "TrackEditCommand";
    static constexpr const char* kShortName = "TECmd";
    // Bytes of this level's segment: header, clip and preset id, start, end and relocate.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 8 + 8 + 4;

    static constexpr uint32_t kInsert = 6500;
    static constexpr uint32_t kDelete = 6501;
    static constexpr uint32_t kMove = 6502;
    // An insert that puts a deleted block back under its own clip id (the interface's undo of
    // a delete, redo of an insert); answered as an insert (6500).
    static constexpr uint32_t kRestore = 6505;

    // The factories leave relocate at 0. Autoreleased.
    static TrackEditCommand* createInsert(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                          int32_t clipId, int32_t presetId, double start, double end);
    static TrackEditCommand* createDelete(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                          int32_t clipId);
    static TrackEditCommand* createRestore(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           int32_t clipId, int32_t presetId, double start, double end);
    static TrackEditCommand* createMoved(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         int32_t clipId, double start, double end);
    static TrackEditCommand* cast(Object* o) { return ostrel_base::objectCast<TrackEditCommand>(o); }
    // The class record's reader: says so on standard output, then reads the command.
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    // Sets up the command (value 0) with all its fields; relocate becomes 0.
    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t type, int32_t clipId, int32_t presetId,
               double start, double end);

    int32_t getClipId() const { return clipId; }
    void setClipId(int32_t id) { clipId = id; }
    int32_t getPresetId() const { return presetId; }
    void setPresetId(int32_t id) { presetId = id; }
    double getStart() const { return start; }
    void setStart(double t) { start = t; }
    double getEnd() const { return end; }
    void setEnd(double t) { end = t; }
    uint32_t getRelocate() const { return relocate; }
    void setRelocate(uint32_t r) { relocate = r; }

    // --- Command, Event and Object operations ---
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    static TrackEditCommand* made(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                  uint32_t type, int32_t clipId, int32_t presetId, double start, double end);

    int32_t clipId = 0;
    int32_t presetId = 0;
    double start = 0.0;
    double end = 0.0;
    uint32_t relocate = 0;
};

} // namespace ostrel_event
