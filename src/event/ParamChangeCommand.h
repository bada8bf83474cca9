#pragma once
// A request to a module about one of its parameters: set it, read it, copy it to every preset,
// set it to its default, or add, remove or clear a port reference it holds. The command's
// 64-bit value word carries the sender's reference number (its entity id as one number), which
// the module hands to its parameter setter with the new value. A set command also keeps what
// undo needs: the value before the change and the preset that was current in the panel.
//
// Threads: built on the sending domain's thread (usually the interface), read on the module's
// domain thread; one domain at a time. Building one allocates only from the given memory
// manager; nothing here may log to standard I/O on the engine's render path.

#include "base/Command.h"
#include "base/ParamValue.h"

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValue;
using ostrel_base::Visitor;

class ParamChangeCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pccm");
    static constexpr const char* kClassName = "ParamChangeCommand";
    static constexpr const char* kShortName = "ParamChgCmd";
    // Bytes of this level's segment: header, paramId, index, value, prevValue, presetNum.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 12 + 12 + 4;

    // The requests this command carries.
    static constexpr uint32_t kSetParam = 2001;
    static constexpr uint32_t kAddPortRef = 2004;
    static constexpr uint32_t kRemovePortRef = 2005;
    static constexpr uint32_t kGetParam = 2006;
    static constexpr uint32_t kGetPortRefs = 2007;
    static constexpr uint32_t kCopyToAllPresets = 2009;
    static constexpr uint32_t kClearPortRef = 2011;
    static constexpr uint32_t kSetDefault = 2015;
    // The preset number meaning "the module's current preset".
    static constexpr int32_t kCurrentPreset = -1;

    // --- factories: autoreleased in the domain of `mm`, presetNum -1, prevValue integer 0 ---
    // Set a parameter element to `value`.
    static ParamChangeCommand* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                      uint32_t paramId, uint32_t index, const ParamValue& value,
                                      uint64_t senderRef);
    // Read a parameter element; the module answers with a ParamChangedMessage.
    static ParamChangeCommand* createGetParam(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                              uint32_t paramId, uint32_t index, uint64_t senderRef);
    // Read the port references of a parameter; one ParamChangedMessage per reference.
    static ParamChangeCommand* createGetPortRefs(MemoryManager* mm, const EntityId& source,
                                                 const EntityId& target, uint32_t paramId, uint64_t senderRef);
    static ParamChangeCommand* createAddPortRef(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                uint32_t paramId, const ParamValue& portRef, uint64_t senderRef);
    static ParamChangeCommand* createRemovePortRef(MemoryManager* mm, const EntityId& source,
                                                   const EntityId& target, uint32_t paramId,
                                                   const ParamValue& portRef, uint64_t senderRef);
    static ParamChangeCommand* createClearPortRef(MemoryManager* mm, const EntityId& source,
                                                  const EntityId& target, uint32_t paramId,
                                                  const ParamValue& portRef, uint64_t senderRef);
    static ParamChangeCommand* createCopyToAllPresets(MemoryManager* mm, const EntityId& source,
                                                      const EntityId& target, uint32_t paramId, uint32_t index,
                                                      uint64_t senderRef);
    static ParamChangeCommand* createSetDefault(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                uint32_t paramId, uint32_t index, uint64_t senderRef);
    // The general form, of any type.
    static ParamChangeCommand* createWithType(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                              uint32_t type, uint32_t paramId, uint32_t index,
                                              const ParamValue& value, uint64_t senderRef);
    // Prints "ParamChangeCommand: illegal cast!" for any other object.
    static ParamChangeCommand* cast(Object* o) { return ostrel_base::objectCast<ParamChangeCommand>(o); }

    ParamChangeCommand() = default;

    // The in-place form of createWithType, on a freshly allocated command.
    using Command::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t type, uint32_t paramId, uint32_t index,
               const ParamValue& value, uint64_t senderRef);

    uint32_t getParamId() const { return paramId; }
    void setParamId(uint32_t id) { paramId = id; }
    uint32_t getIndex() const { return index; }
    void setIndex(uint32_t i) { index = i; }
    const ParamValue& getParamValue() const { return paramValue; }
    void setParamValue(const ParamValue& v);
    int32_t getPresetNum() const { return presetNum; }
    void setPresetNum(int32_t num) { presetNum = num; }
    // The value before the change, kept for undo (integer 0 until set).
    virtual ParamValue getPrevValue() const { return prevValue; }

    // --- Command operations ---
    using Command::setPrevValue;
    void setPrevValue(const ParamValue& value) override;
    // For a set command: "Undo event: .. param: .. index: .. intValue: .. prevValue: ..";
    // otherwise the empty label.
    ostrel_base::String* getUndoLabel() override;
    // Set: a set back to prevValue in the same preset. Add and remove of a port reference
    // undo each other; an add whose prevValue holds the reference it replaced (the module
    // stores it) adds that one back instead. Anything else cannot be undone.
    Command* getUndoCommand() override;

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    // Adds the objects that object-kind values name (written ahead of the command).
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Same type, addresses, paramId, index, value and presetNum; value word, undo number and
    // prevValue start over.
    ParamChangeCommand* clone() override;
    void print() override;

private:
    uint32_t paramId = 0;
    uint32_t index = 0;
    ParamValue paramValue;
    ParamValue prevValue;
    int32_t presetNum = kCurrentPreset;
};

} // namespace ostrel_event
