#pragma once
// A raw pointer (and one more word) boxed so that it can ride in an event's payload within
// one process, e.g. a plug-in instance or a data block handed between the domains.
//
// Threads: the wrapper follows its event; it owns nothing, so whoever receives it must know
// what the pointer is and who ends it. It is never written to a stream.

#include "base/Object.h"

namespace ostrel_base {

class PointerWrapper : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ptrw");
    static constexpr const char* kClassName = "PointerWrapper";

    static PointerWrapper* create(MemoryManager* mm, void* pointer);
    static PointerWrapper* cast(Object* o) { return objectCast<PointerWrapper>(o); }

    void* getPointer() const { return pointer; }
    void setPointer(void* p) { pointer = p; }
    uint64_t getExtra() const { return extra; }
    void setExtra(uint64_t word) { extra = word; }

    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    void* pointer = nullptr;
    uint64_t extra = 0;
};

} // namespace ostrel_base
