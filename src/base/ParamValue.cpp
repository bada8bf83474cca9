/*
 * Gives a tagged value its numeric conversions, hash and log text. The conversions and describe
 * switch on the kind, with a default branch that also takes kinds outside the enum; hash treats
 * the kind as plain bits.
 */
#include "base/ParamValue.h"

#include "base/SaturatingCast.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ostrel_base {

float ParamValue::asFloat() const
{
    switch (kind) {
    case kFloat:
        return payload.floatValue;
    case kInteger:
        // Integers beyond 24 bits may round: 16777217 becomes 16777216.0.
        return float(payload.intValue);
    default:
        return 0.0f;
    }
}

int32_t ParamValue::asInt() const
{
    switch (kind) {
    case kInteger:
        return payload.intValue;
    case kFloat:
        return saturatingInt(payload.floatValue);
    default:
        return 0;
    }
}

uint64_t ParamValue::hash() const
{
    // The fields of equality packed into one word, then mixed so that neighbouring integer
    // values do not all land in neighbouring buckets.
    uint64_t h = (uint64_t(kind) << 48) | (uint64_t(portType) << 40) | (uint64_t(portMode) << 32) |
                 lowWord();
    // Each step is reversible modulo 2^64 and the packed fields do not overlap, so unequal values
    // never share a full 64-bit hash. Integer 7 enters as 0x0001000000000007.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

char* ParamValue::describe(char* out, size_t size) const
{
    if (!out || size == 0)
        return out;
    switch (kind) {
    case kFloat: {
        // to_chars keeps the decimal point whatever the process locale says.
        char number[64];
        // The longest finite float takes a sign, 39 digits, a point and three decimals, 44
        // characters, so it fits. The byte held back is for the terminator, which to_chars does
        // not write.
        const auto res = std::to_chars(number, number + sizeof number - 1, payload.floatValue,
                                       std::chars_format::fixed, 3);
        *res.ptr = 0;
        snprintf(out, size, "f:%s", number);
        break;
    }
    case kInteger:
        snprintf(out, size, "i:%d", int(payload.intValue));
        break;
    case kPortRef:
        snprintf(out, size, "p:%u:%u:%d:%d", unsigned(portType), unsigned(portMode),
                 int(payload.port.portIndex), int(payload.port.moduleId));
        break;
    case kObject:
        snprintf(out, size, "o:%p", static_cast<void*>(payload.object));
        break;
    default:
        snprintf(out, size, "?:%u", unsigned(kind));
        break;
    }
    return out;
}

} // namespace ostrel_base
