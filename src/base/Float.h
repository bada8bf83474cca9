#pragma once
// A boxed 32-bit float.
//
// Threads: used only on the thread of its domain; a key stored in a hash map must not change.

#include "base/Object.h"

namespace ostrel_base {

class Float : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("flot");
    static constexpr const char* kClassName = "Float";

    static Float* create(MemoryManager* mm, float value);
    static Float* cast(Object* o) { return objectCast<Float>(o); }

    float getValue() const { return value; }
    void setValue(float v) { value = v; }

    // The "%f" form of a value with '.' as the decimal point in every locale; returns buffer.
    static const char* formatFixed(double v, char* buffer, uint32_t size);

    // --- stream form: one segment of its own after the Object level ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    // Equal when neither value is less nor greater than the other.
    bool equals(Object* other) override;
    // The value times 1000, truncated toward zero, as a 32-bit word.
    uint64_t hash() override;
    int32_t compareTo(Object* other) override;
    void print() override;

private:
    float value = 0.0f;
};

} // namespace ostrel_base
