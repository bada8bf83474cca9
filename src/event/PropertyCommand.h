#pragma once
// A property read (3003) or write (3004) on an entity, and the learn requests that bind a
// parameter to the next MIDI or OSC control to arrive (3005, 3006, 3011, 3012), two requests
// modules accept and ignore (3007, 3008) and a group's MIDI-assign learn (3009). The learn
// requests carry the parameter id as property id and an Integer holding the parameter index
// as args. The args and value objects belong to the command: retained when stored, released
// when it ends, written ahead of it in streams and carried with it into the receiving domain.
// A property command is never cloned.
//
// Threads: built on the sending domain's thread, read on the target's; one domain at a time.
// The carried objects must not be touched by the sender once the command is queued.

#include "base/Command.h"

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class PropertyCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("proc");
    static constexpr const char* kClassName = "PropertyCommand";
    static constexpr const char* kShortName = "PropCmd";
    // Bytes of this level's segment: header, propertyId, two object references, index.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4 + 4;

    static constexpr uint32_t kGetProperty = 3003;
    static constexpr uint32_t kSetProperty = 3004;
    static constexpr uint32_t kLearnMidi = 3005;
    static constexpr uint32_t kUnlearnMidi = 3006;
    static constexpr uint32_t k3007 = 3007;
    static constexpr uint32_t k3008 = 3008;
    static constexpr uint32_t kLearnMidiAssign = 3009;
    static constexpr uint32_t kLearnOsc = 3011;
    static constexpr uint32_t kUnlearnOsc = 3012;

    // --- factories: autoreleased in the domain of `mm`, value word 0, index 0 ---
    static PropertyCommand* createGet(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                      uint32_t propertyId);
    static PropertyCommand* createGetWithArg(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                             uint32_t propertyId, Object* args);
    static PropertyCommand* createSet(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                      uint32_t propertyId, Object* args, Object* value);
    // The learn requests: propertyId = paramId, args = a new Integer holding `index`.
    static PropertyCommand* createLearnMidi(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                            uint32_t paramId, int32_t index);
    static PropertyCommand* createUnlearnMidi(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                              uint32_t paramId, int32_t index);
    static PropertyCommand* create3007(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t paramId, int32_t index);
    static PropertyCommand* create3008(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t paramId, int32_t index);
    static PropertyCommand* createLearnOsc(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           uint32_t paramId, int32_t index);
    static PropertyCommand* createUnlearnOsc(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                             uint32_t paramId, int32_t index);
    // A group's MIDI-assign learn: no objects.
    static PropertyCommand* createLearnMidiAssign(MemoryManager* mm, const EntityId& source,
                                                  const EntityId& target, uint32_t propertyId);
    // The general form, of any type.
    static PropertyCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target, uint32_t type,
                                   uint32_t propertyId, Object* args, Object* value);
    // Prints "PropertyCommand: illegal cast!" for any other object.
    static PropertyCommand* cast(Object* o) { return ostrel_base::objectCast<PropertyCommand>(o); }

    PropertyCommand() = default;

    // The in-place form of create, on a freshly allocated command.
    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t type, uint32_t propertyId, Object* args,
               Object* value);

    uint32_t getPropertyId() const { return propertyId; }
    void setPropertyId(uint32_t id) { propertyId = id; }
    int32_t getIndex() const { return index; }
    void setIndex(int32_t i) { index = i; }
    Object* getArgObject() const { return argObject; }
    Object* getValueObject() const { return valueObject; }
    // Release the object held before and retain the new one (null allowed).
    void setArgObject(Object* obj) { ostrel_base::assignRetained(argObject, obj); }
    void setValueObject(Object* obj) { ostrel_base::assignRetained(valueObject, obj); }

    // --- Event and Object operations ---
    // Index 0; forgets both objects without releasing them: reset runs only on fresh events.
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // The command, then its value object, then its args object.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

private:
    static PropertyCommand* createLearn(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                        uint32_t type, uint32_t paramId, int32_t index);

    uint32_t propertyId = 0;
    int32_t index = 0;
    Object* argObject = nullptr;
    Object* valueObject = nullptr;
};

} // namespace ostrel_event
