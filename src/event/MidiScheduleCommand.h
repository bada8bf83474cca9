#pragma once
// The command with which the engine hands a copy of a MIDI port's output buffer to an outside
// scheduler (type 4012, from the engine's entity to 5.0.1.1, with the port's output endpoint)
// and gets the buffer back: a 4012 that returns has its events released and its buffer
// returned to the pool. The buffer is touched by the engine only before sending and after it
// comes back, which is why the command has no clone.
//
// Not in the class table: no stream creates one; createObjectMeta makes its class record for
// a domain that wants to read them.
//
// Threads: made on the engine's thread from its memory manager during the render cycle, so
// building one never allocates from the general heap.

#include "base/Command.h"

namespace ostrel_base {
class ObjectMeta;
} // namespace ostrel_base

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class MidiScheduleCommand : public ostrel_base::Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mscm");
    static constexpr const char* kClassName = "MidiScheduleCommand";
    static constexpr const char* kShortName = "MidiScheduleCmd";
    // Bytes of this level's segment: header and the buffer reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;
    // The one event type: a MIDI buffer to schedule, or one coming back.
    static constexpr uint32_t kScheduleMidi = 4012;

    // A command from `mm` with value word 0 holding `midiBuffer` (retained; may be null); no
    // endpoint, no third object. Autoreleased.
    static MidiScheduleCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t type, Object* midiBuffer);
    // Anything but a MidiScheduleCommand prints "MidiScheduleCommand: illegal cast!"; null
    // stays null.
    static MidiScheduleCommand* cast(Object* o) { return ostrel_base::objectCast<MidiScheduleCommand>(o); }
    static ostrel_base::ObjectMeta* createObjectMeta(MemoryManager* mm);

    // The in-place form of create, on an allocated command.
    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, Object* midiBuffer);

    // The MIDI media buffer: one chain of MidiEvents per control frame.
    Object* getMidiBuffer() const { return midiBuffer; }
    // The MIDI output endpoint the buffer belongs to.
    Object* getEndpoint() const { return endpoint; }
    Object* getObject3() const { return object3; }
    // The setters release the object held before and retain the new one (null allowed).
    void setMidiBuffer(Object* obj) { ostrel_base::assignRetained(midiBuffer, obj); }
    void setEndpoint(Object* obj) { ostrel_base::assignRetained(endpoint, obj); }
    void setObject3(Object* obj) { ostrel_base::assignRetained(object3, obj); }

    // --- Command, Event and Object operations ---
    // Scheduling is not undone: no command, and nothing to report.
    Command* getUndoCommand() override { return nullptr; }
    // Only the buffer is streamed; endpoint and object3 read as none.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    // The record and the buffer's.
    uint32_t totalStreamSize() override;
    // The command, then the buffer.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

private:
    Object* midiBuffer = nullptr;
    Object* endpoint = nullptr;
    Object* object3 = nullptr;
};

} // namespace ostrel_event
