#pragma once
// A boxed 32-bit integer: the usual hash-map key (ids, indices, scope and type numbers) and
// the usual small payload of events.
//
// Threads: used only on the thread of its domain; a key stored in a hash map must not change.

#include "base/Object.h"

namespace ostrel_base {

class Integer : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("int ");
    static constexpr const char* kClassName = "Integer";

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static Integer* create(MemoryManager* mm, int32_t value);
    static Integer* create(MemoryManager* mm, uint32_t autorelease, int32_t value);
    static Integer* cast(Object* o) { return objectCast<Integer>(o); }

    int32_t getValue() const { return value; }
    void setValue(int32_t v) { value = v; }

    using Object::init;
    virtual void init(uint32_t autorelease, int32_t v);

    // --- stream form: one segment of its own after the Object level ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    bool equals(Object* other) override;
    uint64_t hash() override { return uint32_t(value); }
    int32_t compareTo(Object* other) override;
    void print() override;

private:
    int32_t value = 0;
};

} // namespace ostrel_base
