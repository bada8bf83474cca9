#pragma once
// The base of the libraries an application domain keeps by integer key (the generator library
// is key 1). It holds nothing of its own; in streams it begins every library's record with an
// empty segment of its own, so a library's own data always starts at its second segment.
//
// Threads: a library is built on the dispatcher's thread and, once built, only read; each
// domain reads its own copy on its own thread. It takes no lock.

#include "base/Object.h"

namespace ostrel_model {

class Library : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lib ");
    static constexpr const char* kClassName = "Library";
    // Bytes of this level's segment: the header alone.
    static constexpr uint32_t kSegmentSize = 8;

    static Library* cast(Object* o) { return ostrel_base::objectCast<Library>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }

protected:
    Library() = default;
};

} // namespace ostrel_model
