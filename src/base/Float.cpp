#include "base/Float.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ostrel_base {

Float* Float::create(MemoryManager* mm, float value)
{
    Float* obj = ostrel_base::create<Float>(mm);
    if (obj)
        obj->value = value;
    return obj;
}

const char* Float::formatFixed(double v, char* buffer, uint32_t size)
{
    // Always '.' as the decimal point: printf's "%f" would follow the process locale.
    const auto result = std::to_chars(buffer, buffer + size - 1, v, std::chars_format::fixed, 6);
    *(result.ec == std::errc() ? result.ptr : buffer) = 0;
    return buffer;
}

// --- stream form ---

void Float::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    value = in->readFloatOrDefault(0.0f);
}

void Float::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Float::localStreamSize());
    out->writeFloat(value);
}

uint32_t Float::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 4; }

uint32_t Float::streamSize() { return Object::streamSize() + Float::localStreamSize(); }

void Float::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* Float::clone() { return create(MM(), value); }

Object* Float::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, value); }

bool Float::equals(Object* other)
{
    if (!other || other->getTypeCode() != kTypeCode)
        return false;
    const float theirs = static_cast<Float*>(other)->value;
    return !(value < theirs) && !(value > theirs);
}

uint64_t Float::hash()
{
    // Saturate instead of the undefined conversion of a value beyond the 32-bit range.
    const float scaled = value * 1000.0f;
    int32_t h = 0;
    if (std::isnan(scaled))
        h = 0;
    else if (scaled >= 2147483647.0f)
        h = INT32_MAX;
    else if (scaled <= -2147483648.0f)
        h = INT32_MIN;
    else
        h = int32_t(scaled);
    return uint32_t(h);
}

int32_t Float::compareTo(Object* other)
{
    if (!other || other->getTypeCode() != kTypeCode) {
        logWarning("Float.compareTo, other object is not a Float\n");
        return 0;
    }
    const float theirs = static_cast<Float*>(other)->value;
    return value > theirs ? 1 : (value < theirs ? -1 : 0);
}

void Float::print()
{
    char text[64];
    outPrintf("Float[%s]", formatFixed(value, text, sizeof text));
}

} // namespace ostrel_base
