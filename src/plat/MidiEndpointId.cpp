#include "plat/MidiEndpointId.h"

#include <cstring>

namespace ostrel_plat {

int32_t MidiEndpointId::forPortName(const char* fullName) noexcept
{
    return forPortName(fullName, fullName ? strlen(fullName) : 0);
}

int32_t MidiEndpointId::forPortName(const char* fullName, size_t length) noexcept
{
    if (!fullName)
        length = 0;
    // The bit pattern is kept as it is: -1 and 0xFFFFFFFF name the same endpoint.
    return static_cast<int32_t>(fnv1a(fullName ? fullName : "", length));
}

}  // namespace ostrel_plat
