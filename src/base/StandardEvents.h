#pragma once
// The general-purpose command and message: besides the base fields they carry an argument
// object and a value object, which is all most event types need. Both objects are owned by
// the event (retained when stored, released in deInit) and travel with it to the receiving
// domain; they are written before the event in streams.
//
// Threads: one domain at a time, as every event; the carried objects belong to the same
// domain as the event and must not be touched by the sender once the event is queued.

#include "base/Command.h"
#include "base/Message.h"

namespace ostrel_base {

class StandardCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = fourCC("stdc");
    static constexpr const char* kClassName = "StandardCommand";
    // PropertyCommand streams under the same tag; the type code tells them apart.
    static constexpr const char* kShortName = "PropCmd";
    // Bytes of this level's segment: header and two object references.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4;

    // Undo and redo of an earlier command, by its undo number: the redo's undo is the undo.
    static constexpr uint32_t kProxyUndoCommand = 1043;
    static constexpr uint32_t kProxyRedoCommand = 1044;

    // Set up with value 0, holding both objects (retained; either may be null). Autoreleased.
    static StandardCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                   uint32_t type, Object* argObject, Object* valueObject);
    static StandardCommand* cast(Object* o) { return objectCast<StandardCommand>(o); }

    // The in-place form of create, on an allocated command.
    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, Object* argObject,
               Object* valueObject);

    Object* getArgObject() const { return argObject; }
    Object* getValueObject() const { return valueObject; }
    // Release the object held before and retain the new one (null allowed).
    void setArgObject(Object* obj) { assignRetained(argObject, obj); }
    void setValueObject(Object* obj) { assignRetained(valueObject, obj); }

    // --- Command, Event and Object operations ---
    // For a redo, the matching undo with the same undo number; otherwise as Command.
    Command* getUndoCommand() override;
    // Forgets both objects without releasing them: reset runs only on fresh events.
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Clones of both objects in a new command with the same type, source, target and undo
    // number; the value word is 0.
    StandardCommand* clone() override;
    void print() override;

private:
    Object* argObject = nullptr;
    Object* valueObject = nullptr;
};

class StandardMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = fourCC("stdm");
    static constexpr const char* kClassName = "StandardMessage";
    static constexpr const char* kShortName = "StandardMsg";
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4;

    // A computer key pressed in the interface; its value object holds the key's character
    // code, which qualifies the subscription key.
    static constexpr uint32_t kComputerKey = 9008;

    // Set up with value 0, holding both objects (retained; either may be null). Autoreleased.
    static StandardMessage* create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                   const EntityId& target, Object* argObject, Object* valueObject);
    static StandardMessage* cast(Object* o) { return objectCast<StandardMessage>(o); }

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, Object* argObject,
               Object* valueObject);

    Object* getArgObject() const { return argObject; }
    Object* getValueObject() const { return valueObject; }
    void setArgObject(Object* obj) { assignRetained(argObject, obj); }
    void setValueObject(Object* obj) { assignRetained(valueObject, obj); }

    // --- Message, Event and Object operations ---
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Clones of both objects in a new message with the same type, source and target; value 0.
    StandardMessage* clone() override;
    // A computer-key message is qualified by its key code; any other by its type alone.
    uint64_t hash() override;
    void print() override;

private:
    Object* argObject = nullptr;
    Object* valueObject = nullptr;
};

} // namespace ostrel_base

namespace ostrel_event {
using ostrel_base::StandardCommand;
using ostrel_base::StandardMessage;
} // namespace ostrel_event
