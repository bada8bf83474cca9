#pragma once
// The notice that an edit of the session model is done: a session, group or module added,
// deleted or moved, a preset moved. The session, its groups and its modules send it to the
// interface with the name of what changed and a list of further items.
//
// Threads: one domain at a time, as every event; built in the sender's domain from its memory
// manager. A clone owns copies of everything it carries, so clones handed to subscribers in
// different domains never share an object.

#include "base/Message.h"

namespace ostrel_base {
class ArrayList;
class String;
} // namespace ostrel_base

namespace ostrel_event {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::String;
using ostrel_base::Visitor;

class ModelEditedMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("MEdM");
    static constexpr const char* kClassName = "ModelEditedMessage";
    static constexpr const char* kShortName = "MEMsg";
    // Bytes of this level's segment: header, three object references and the model id.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 8 + 4;

    // Message types.
    static constexpr uint32_t kAddSession = 1002;     // name set, no list
    static constexpr uint32_t kAddSessionDone = 1010; // with a list
    static constexpr uint32_t kAddGroupDone = 1050;
    static constexpr uint32_t kAddGroup = 1102;       // for the interface
    static constexpr uint32_t kGroupDeleted = 1104;
    static constexpr uint32_t kPresetMoved = 1113;
    static constexpr uint32_t kGroupMoved = 1116;
    static constexpr uint32_t kModuleAdded = 1202;    // name, list and text2 (the module's type)
    static constexpr uint32_t kModuleDeleted = 1204;
    static constexpr uint32_t kModuleMoved = 1205;

    // Holds `name` and `list` (retained; either may be null); text2 none. Autoreleased.
    static ModelEditedMessage* create(MemoryManager* mm, uint32_t type, int64_t value, const EntityId& source,
                                      const EntityId& target, const EntityId& modelId, Object* name,
                                      Object* list);
    // Anything but a ModelEditedMessage prints "ModelEditedMessage: illegal cast!".
    static ModelEditedMessage* cast(Object* o) { return ostrel_base::objectCast<ModelEditedMessage>(o); }

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(uint32_t type, int64_t value, const EntityId& source, const EntityId& target,
               const EntityId& modelId, Object* name, Object* list);

    EntityId getModelId() const { return modelId; }
    void setModelId(const EntityId& id) { modelId = id; }
    Object* getName() const { return name; }
    void setName(Object* obj) { ostrel_base::assignRetained(name, obj); }
    Object* getText2() const { return text2; }
    void setText2(Object* obj) { ostrel_base::assignRetained(text2, obj); }
    Object* getList() const { return list; }
    void setList(Object* obj);

    // --- Message, Event and Object operations ---
    // name and text2 read back only as Strings and list only as an ArrayList; anything else
    // (or a dangling reference) reads as none.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new message in the same memory manager with the same type, value, source, target and
    // model id, holding clones of name, text2 and list (a list is cloned item by item).
    ModelEditedMessage* clone() override;
    void print() override;

private:
    void sayIfAddSession();

    Object* name = nullptr;
    Object* text2 = nullptr;
    EntityId modelId;
    Object* list = nullptr;
};

} // namespace ostrel_event
