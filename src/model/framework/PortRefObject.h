#pragma once
// One port key boxed as an object, so it can travel in events, property requests and lists
// between domains (the interface names a port with one; the engine and the binding layer
// pass lists of them).
//
// Threads: a value object; whichever domain holds it uses it, and hands it over with its
// event. Nothing here locks.

#include "base/Object.h"
#include "model/framework/PortKey.h"

namespace ostrel_base {

class PortRefObject : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ptrf");
    static constexpr const char* kClassName = "PortRefObject";
    // Header and four 4-byte words.
    static constexpr uint32_t kSegmentSize = 8 + 16;

    // A new object holding `key`, autoreleased.
    static PortRefObject* create(MemoryManager* mm, const ostrel_model::PortKey& key);
    static PortRefObject* cast(Object* o) { return objectCast<PortRefObject>(o); }

    void initWithKey(uint32_t autorelease, const ostrel_model::PortKey& key);
    ostrel_model::PortKey getPortKey() const { return key; }
    void setPortKey(const ostrel_model::PortKey& k) { key = k; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Only another PortRefObject with the same four parts.
    bool equals(Object* other) override;
    // direction + 10 type + 100 index + 10000 module number (signed parts).
    uint64_t hash() override;
    // A leaf: the walk that hands an event's objects to another domain visits it alone.
    void traverse(Visitor* visitor, void* arg) override;
    PortRefObject* clone() override;
    PortRefObject* cloneWithMemoryManager(MemoryManager* mm) override;
    void print() override;
    // One segment: type, direction, index and module number, the last two signed.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + PortRefObject::localStreamSize(); }

private:
    ostrel_model::PortKey key;
};

} // namespace ostrel_base
