#pragma once
// One parameter's value: the answer to a parameter read (2006, one per port reference for
// 2007) and the notification of one changed parameter, which the notification manager makes
// for each parameter change it publishes. Its 64-bit value word is always 0.
//
// Threads: built on the module's domain thread, read on the subscriber's; one domain at a
// time. Building one allocates only from the given memory manager, so the engine may publish
// one from its cycle.

#include "base/Message.h"
#include "base/ParamValue.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValue;
using ostrel_base::Visitor;

class ParamChangedMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prcm");
    static constexpr const char* kClassName = "ParamChangedMessage";
    static constexpr const char* kShortName = "PrmChgMsg";
    // Bytes of this level's segment: header, paramId, index, value.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 12;
    static constexpr uint32_t kParamChanged = 2003;
    // The end of a module's answer to "get port refs" (2007): the parameter, the number of
    // entries listed before it (index) and the reference the request carried (value), so the
    // asker can tell whether the module holds what it asked to add.
    static constexpr uint32_t kPortRefsListed = 2008;

    // Type 2003, autoreleased in the domain of `mm`.
    static ParamChangedMessage* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       uint32_t paramId, uint32_t index, const ParamValue& value);
    // Prints "ParamChangedMessage: illegal cast!" for any other object.
    static ParamChangedMessage* cast(Object* o) { return ostrel_base::objectCast<ParamChangedMessage>(o); }

    ParamChangedMessage() = default;

    // The in-place form of create, on a freshly allocated message.
    using Message::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t paramId, uint32_t index,
               const ParamValue& value);

    uint32_t getParamId() const { return paramId; }
    void setParamId(uint32_t id) { paramId = id; }
    uint32_t getIndex() const { return index; }
    void setIndex(uint32_t i) { index = i; }
    const ParamValue& getParamValue() const { return paramValue; }
    void setParamValue(const ParamValue& v);

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    // Adds the object an object-kind value names (written ahead of the message).
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Same type, addresses, paramId, index and value.
    ParamChangedMessage* clone() override;
    // The subscription key: type*100000 + paramId*1000 + index.
    uint64_t hash() override { return makeEventKey(eventType, paramId, index); }
    void print() override;

private:
    uint32_t paramId = 0;
    uint32_t index = 0;
    ParamValue paramValue;
};

} // namespace ostrel_event
