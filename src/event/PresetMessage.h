#pragma once
// A group's report of a new or changed preset (after a snapshot or duplicate) and of a
// deleted preset, with the preset's name, id and play settings.
//
// Threads: one domain at a time, as every event; built in the group's domain from its memory
// manager. A clone owns copies of what it carries. Reading from a stream prints to standard
// output: never on the render thread.

#include "base/Message.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class PresetMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prsm");
    static constexpr const char* kClassName = "PresetMessage";
    static constexpr const char* kShortName = "PresetMsg";
    // Bytes of this level's segment: header, four words, name, presetId and detail.
    static constexpr uint32_t kSegmentSize = 8 + 4 * 4 + 4 + 4 + 4;

    static constexpr uint32_t kPresetChanged = 1108;
    static constexpr uint32_t kPresetDeleted = 1114;
    // The id of no preset.
    static constexpr int32_t kNoPresetId = -1;

    // Value word 0, deletedNum 0, no detail; holds `name` (retained, may be null). Autoreleased.
    static PresetMessage* create(MemoryManager* mm, uint32_t type, const EntityId& source, const EntityId& target,
                                 uint32_t presetNum, Object* name, int32_t presetId, uint32_t word2,
                                 uint32_t word3);
    // As create with type 1108: the group's new or changed preset.
    static PresetMessage* create1108(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                     uint32_t presetNum, Object* name, int32_t presetId, uint32_t word2,
                                     uint32_t word3);
    // A deletion: the deleted preset and the group's current preset after it; no name, no id.
    static PresetMessage* create1114(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                     uint32_t deletedNum, uint32_t presetNum);
    // Anything but a PresetMessage prints "PresetMessage: illegal cast!"; null stays null.
    static PresetMessage* cast(Object* o) { return ostrel_base::objectCast<PresetMessage>(o); }
    // The class record's reader: says so on standard output, then reads the message.
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(uint32_t type, const EntityId& source, const EntityId& target, uint32_t presetNum, Object* name,
               int32_t presetId, uint32_t word2, uint32_t word3);

    uint32_t getDeletedNum() const { return deletedNum; }
    void setDeletedNum(uint32_t n) { deletedNum = n; }
    uint32_t getPresetNum() const { return presetNum; }
    uint32_t getWord2() const { return word2; }
    uint32_t getWord3() const { return word3; }
    int32_t getPresetId() const { return presetId; }
    Object* getName() const { return name; }
    void setName(Object* obj) { ostrel_base::assignRetained(name, obj); }
    // The preset's play settings; the sender hands a clone of its own.
    Object* getDetail() const { return detail; }
    void setDetail(Object* obj) { ostrel_base::assignRetained(detail, obj); }

    // --- Message, Event and Object operations ---
    // name reads back only as a String; presetId reads as -1 from a segment that ends before it.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    // With the name and detail, which are written ahead of the message: writers size their
    // buffers and check what they wrote by it.
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new message with every field copied, holding clones of name and detail.
    PresetMessage* clone() override;
    void print() override;

private:
    uint32_t deletedNum = 0;
    uint32_t presetNum = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    Object* name = nullptr;
    int32_t presetId = kNoPresetId;
    Object* detail = nullptr;
};

} // namespace ostrel_event
