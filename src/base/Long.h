#pragma once
// A boxed 64-bit integer: 64-bit event values, and the reusable lookup key of the object
// output stream's table from object address to reference number.
//
// Threads: used only on the thread of its domain; a key stored in a hash map must not change.

#include "base/Object.h"

namespace ostrel_base {

class Long : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("long");
    static constexpr const char* kClassName = "Long";

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static Long* create(MemoryManager* mm, int64_t value);
    static Long* create(MemoryManager* mm, uint32_t autorelease, int64_t value);
    static Long* cast(Object* o) { return objectCast<Long>(o); }

    int64_t getValue() const { return value; }
    void setValue(int64_t v) { value = v; }

    // --- stream form: one segment of its own after the Object level ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    bool equals(Object* other) override;
    uint64_t hash() override { return uint32_t(uint64_t(value)); }
    int32_t compareTo(Object* other) override;
    void print() override;

private:
    int64_t value = 0;
};

} // namespace ostrel_base
