#pragma once
// What a port needs of the patchbay it belongs to (directly, or through its module): finding
// the port behind a key, and the silent buffer an unconnected input reads. The patchbay
// implements it; tests use a small fake.
//
// Threads: engine domain only; both calls run on the render thread and must not allocate or
// lock.

#include "model/framework/PortKey.h"

#include <cstdint>

namespace ostrel_model {

class MediaBuffer;
class Port;

class PortPatchbay {
public:
    virtual ~PortPatchbay() = default;
    // The port registered under `key` in this patchbay or one it reaches; null when none.
    virtual Port* findPort(const PortKey& key) = 0;
    // The zero buffer of media type `type`; null for types that have none.
    virtual MediaBuffer* getZeroBuffer(uint32_t type) = 0;
    // A port of this patchbay may have gained or lost work at the cycle's start or end (a
    // connection, a meter woken or put to sleep, a record target): a patchbay that walks only
    // its busy ports finds them again. Nothing by default.
    virtual void portCycleStepsChanged() {}
};

} // namespace ostrel_model
