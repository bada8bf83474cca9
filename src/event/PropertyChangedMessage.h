#pragma once
// A property's value: the answer to a property read (3003) and the notification of a property
// change, including the batched parameter changes a module publishes as property 1001. The
// args object names what the value belongs to (a reply carries a copy of the request's args).
// Both objects belong to the message: retained when stored, released when it ends, written
// ahead of it in streams and carried with it into the receiving domain. Its 64-bit value word
// is always 0.
//
// Threads: built on the publisher's domain thread, read on the subscriber's; one domain at a
// time. Each subscriber gets a clone with its own copies of both objects.

#include "base/Message.h"

namespace ostrel_event {

using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Message;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class PropertyChangedMessage : public Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pcm ");
    static constexpr const char* kClassName = "PropertyChangedMessage";
    static constexpr const char* kShortName = "ParamChgCmd";
    // Bytes of this level's segment: header, propertyId, two object references, index.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 4 + 4 + 4;
    static constexpr uint32_t kPropertyChanged = 3001;

    // Type 3001, index 0, both objects retained (either may be null); autoreleased in the
    // domain of `mm`.
    static PropertyChangedMessage* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                          uint32_t propertyId, Object* args, Object* value);
    // Prints "PropertyChangedMessage: illegal cast!" for any other object.
    static PropertyChangedMessage* cast(Object* o) { return ostrel_base::objectCast<PropertyChangedMessage>(o); }

    PropertyChangedMessage() = default;

    // The in-place form of create, on a freshly allocated message.
    using Message::setup;
    void setup(const EntityId& source, const EntityId& target, uint32_t propertyId, Object* args, Object* value);

    uint32_t getPropertyId() const { return propertyId; }
    void setPropertyId(uint32_t id) { propertyId = id; }
    int32_t getIndex() const { return index; }
    void setIndex(int32_t i) { index = i; }
    Object* getArgObject() const { return argObject; }
    Object* getValueObject() const { return valueObject; }
    // Release the object held before and retain the new one (null allowed).
    void setArgObject(Object* obj) { ostrel_base::assignRetained(argObject, obj); }
    void setValueObject(Object* obj) { ostrel_base::assignRetained(valueObject, obj); }

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    // The message, then its value object, then its args object.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Same type, addresses, propertyId and index, with clones of both objects.
    PropertyChangedMessage* clone() override;
    // The subscription key: type*100000 + propertyId*1000.
    uint64_t hash() override { return makeEventKey(eventType, propertyId, 0); }
    void print() override;

private:
    uint32_t propertyId = 0;
    int32_t index = 0;
    Object* argObject = nullptr;
    Object* valueObject = nullptr;
};

} // namespace ostrel_event
