#pragma once
// A last-in, first-out stack of objects on an ArrayList: the directory's scope stack, and
// pools of reusable objects (MIDI forwarding buffers, recording buffers, free voices).
//
// Threads: used only by the thread of its domain; no lock. It holds one reference per pushed
// object; pop hands the object to the domain's autorelease pool, so it needs a current domain.

#include "base/Object.h"

namespace ostrel_base {

class ArrayList;

class Stack : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("stak");
    static constexpr const char* kClassName = "Stack";

    // A new stack, autoreleased, on a list of `capacity` slots (0 means 8).
    static Stack* create(MemoryManager* mm, uint32_t capacity);
    static Stack* cast(Object* o) { return objectCast<Stack>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Stream form: one segment holding the reference number of the list, which is written
    // before the stack. A stream that names no list (or an object of another class) gives
    // the stack a fresh empty list, so it stays usable.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    void deInit() override;
    void print() override;

    // A null object is ignored.
    void push(Object* obj);
    // The top object, autoreleased (usable until the domain next empties its pool); null when
    // the stack is empty.
    Object* pop();
    Object* peek();
    uint32_t size();
    void clear();

    ArrayList* getList() const { return list; }

private:
    ArrayList* list = nullptr;
};

} // namespace ostrel_base
