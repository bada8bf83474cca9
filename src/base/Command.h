#pragma once
// A request from a source entity to a target entity: an event type, a free 64-bit value
// word (many senders put their own reference number there) and the number under which the
// interface's undo stack registered the command. Every command class is set up through
// `setup`, so each starts autoreleased in the domain whose thread creates it.
//
// Threads: one domain at a time, as every event; building one allocates only from the
// creating domain's memory manager.

#include "base/Event.h"
#include "base/ParamValue.h"

namespace ostrel_base {

class String;

class Command : public Event {
public:
    static constexpr uint32_t kTypeCode = fourCC("cmd ");
    static constexpr const char* kClassName = "Command";
    static constexpr const char* kShortName = "Cmd";
    // Bytes of this level's segment: header, source, target, value and undo number.
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 8 + 8;

    // A plain command from `mm`, set up with the arguments (autoreleased).
    static Command* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                           uint32_t type, uint64_t value);
    // Accepts a Command or any subclass; anything else prints "Command: illegal cast!".
    static Command* cast(Object* o);

    // --- operations commands add after those of Event, in this order ---
    // Inits the command autoreleased, then stores the arguments; undoRefNum becomes 0.
    virtual void setup(const EntityId& source, const EntityId& target, uint32_t type, uint64_t value);
    virtual void setTarget(const EntityId& id) { target = id; }
    virtual void setSource(const EntityId& id) { source = id; }
    virtual EntityId getSource() const { return source; }
    // A new String in the command's memory manager describing the undo; empty here.
    virtual String* getUndoLabel();
    // The command that undoes this one, or null when it cannot be undone.
    virtual Command* getUndoCommand();
    // Store the value before the change, for undo; only commands that can be undone keep it.
    virtual void setPrevValue(const ParamValue& value);
    virtual void setPrevValue(Object* value);

    uint64_t getValue() const { return value; }
    void setValue(uint64_t v) { value = v; }
    int64_t getUndoRefNum() const { return undoRefNum; }
    void setUndoRefNum(int64_t number) { undoRefNum = number; }

    // --- Event and Object operations ---
    // Clears value and undo number; the type stays.
    void reset() override;
    uint32_t isCommand() const override { return 1; }
    EntityId getTarget() const override { return target; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

protected:
    EntityId source;
    EntityId target;
    uint64_t value = 0;
    int64_t undoRefNum = 0;
};

} // namespace ostrel_base
