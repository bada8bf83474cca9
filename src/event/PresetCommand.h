#pragma once
// The preset operations the interface asks of a group: snapshot the current state as a new
// preset, duplicate the current preset, select a preset and delete one.
//
// Threads: one domain at a time, as every event; built in the interface's domain from its
// memory manager. Reading from a stream prints to standard output: never on the render thread.

#include "base/Command.h"

namespace ostrel_event {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class PresetCommand : public Command {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pstc");
    static constexpr const char* kClassName = "PresetCommand";
    static constexpr const char* kShortName = "PresetCmd";
    // Bytes of this level's segment: header, presetNum and selectNum.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4;

    static constexpr uint32_t kSnapshotPreset = 1106;
    static constexpr uint32_t kSelectPreset = 1107;
    static constexpr uint32_t kDeletePreset = 1114;
    static constexpr uint32_t kDuplicatePreset = 1115;

    // Each with value word 0 (autoreleased).
    static PresetCommand* createSnapshot(MemoryManager* mm, const EntityId& source, const EntityId& target);
    static PresetCommand* createDuplicate(MemoryManager* mm, const EntityId& source, const EntityId& target);
    static PresetCommand* createSelect(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t selectNum);
    static PresetCommand* createDelete(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t presetNum);
    static PresetCommand* create(MemoryManager* mm, uint32_t type, const EntityId& source, const EntityId& target,
                                 uint32_t presetNum, uint32_t selectNum);
    // Anything but a PresetCommand prints "PresetCommand: illegal cast!"; null stays null.
    static PresetCommand* cast(Object* o) { return ostrel_base::objectCast<PresetCommand>(o); }
    // The class record's reader: says so on standard output, then reads the command.
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    // The in-place form of the factories, on an allocated command.
    using Command::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, uint32_t presetNum,
               uint32_t selectNum);

    uint32_t getPresetNum() const { return presetNum; }
    void setPresetNum(uint32_t n) { presetNum = n; }
    uint32_t getSelectNum() const { return selectNum; }
    void setSelectNum(uint32_t n) { selectNum = n; }

    // --- Command, Event and Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Command::streamSize() + kSegmentSize; }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void print() override;

private:
    uint32_t presetNum = 0;
    uint32_t selectNum = 0;
};

} // namespace ostrel_event
