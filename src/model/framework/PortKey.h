#pragma once
// The key that names one port everywhere: media type, direction (0 input, 1 output), the
// port's index among the ports of its type and direction, and the owning module's number
// (negative numbers for patchbay ports: -1 the engine's master patchbay, -2 a session's, -3 a
// group's). Stored as four 16-bit words; index and module number are read signed.
//
// Threads: plain value, any thread.

#include <cstdint>

namespace ostrel_model {

struct PortKey {
    uint16_t type = 0;
    uint16_t direction = 0;
    uint16_t index = 0;
    uint16_t moduleNumber = 0;

    // Module numbers that mark a stored reference as empty.
    static constexpr int16_t kNoModule = 0;
    static constexpr int16_t kDeletedModule = -999;

    static constexpr PortKey make(uint32_t type, uint32_t direction, int32_t index, int32_t moduleNumber)
    {
        return PortKey{uint16_t(type), uint16_t(direction), uint16_t(index), uint16_t(moduleNumber)};
    }
    int16_t signedIndex() const { return int16_t(index); }
    int16_t signedModuleNumber() const { return int16_t(moduleNumber); }
    // A stored reference that names no port.
    bool isEmptyRef() const
    {
        return signedModuleNumber() == kNoModule || signedModuleNumber() == kDeletedModule;
    }
    bool operator==(const PortKey& o) const = default;
};

} // namespace ostrel_model
