#pragma once
// A stack of pointers for one thread: the lock-free queues keep the consumer's drained
// entries on it. Counted mode holds one reference per pushed object (slot array from the
// domain's memory manager); plain mode holds bare pointers (slot array from the general heap).
//
// Threads: touched only by its owner's thread (a queue's consumer); no lock, no atomics.
// Plain mode grows on the general heap, so give a stack used on the engine's thread a
// capacity it never outgrows.

#include "base/Object.h"

namespace ostrel_base {

class SoloStack : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("sstk");
    static constexpr const char* kClassName = "SoloStack";
    static constexpr uint32_t kDefaultCapacity = 8;

    // A new stack, autoreleased; `counted` fixes the mode for its life; capacity 0 means 8.
    static SoloStack* create(MemoryManager* mm, bool counted, uint32_t capacity);
    static SoloStack* cast(Object* o) { return objectCast<SoloStack>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(Visitor* visitor, void* arg) override;
    void deInit() override;
    void print() override;

    // A null pointer is ignored. In counted mode the pointer must be an Object.
    void push(void* ptr);
    // The top pointer, or null when empty. In counted mode the stack's reference is released
    // first, so the object lives on only through references held elsewhere.
    void* pop();
    void* peek();
    uint32_t size() const { return count; }

    bool isCounted() const { return counted; }
    uint32_t getCapacity() const { return capacity; }

private:
    bool growToHold(uint32_t index);
    void freeSlots();

    MemoryManager* arrayMemoryManager = nullptr;
    void** items = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    bool counted = false;
};

} // namespace ostrel_base
