#include "base/RandomNumber.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <cmath>

namespace ostrel_base {

namespace {
constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kIncrement = 0xBULL;
constexpr uint64_t kMask48 = (1ULL << 48) - 1;
} // namespace

RandomNumber* RandomNumber::create(MemoryManager* mm) { return ostrel_base::create<RandomNumber>(mm); }

void RandomNumber::initAutoreleased()
{
    Object::initAutoreleased();
    seed = 0;
    setState(0);
}

uint64_t RandomNumber::state() const
{
    return uint64_t(words[0]) | (uint64_t(words[1]) << 16) | (uint64_t(words[2]) << 32);
}

void RandomNumber::setState(uint64_t x)
{
    words[0] = uint16_t(x);
    words[1] = uint16_t(x >> 16);
    words[2] = uint16_t(x >> 32);
}

void RandomNumber::setSeed(uint32_t s)
{
    seed = s;
    setState(s);
}

uint64_t RandomNumber::nextState(uint64_t x) { return (kMultiplier * x + kIncrement) & kMask48; }

float RandomNumber::nextFloat()
{
    const uint64_t x = nextState(state());
    setState(x);
    // 48 bits fit a double's mantissa, so the quotient is exact before the float rounding.
    return float(std::ldexp(double(x), -48));
}

// --- stream form ---

// Only the seed is stored: the copy read back restarts the sequence of that seed, wherever
// the original had got to.
void RandomNumber::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    setSeed(uint32_t(in->readULongOrDefault(0)));
}

void RandomNumber::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, RandomNumber::localStreamSize());
    out->writeULong(seed);
}

uint32_t RandomNumber::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 8; }

uint32_t RandomNumber::streamSize() { return Object::streamSize() + RandomNumber::localStreamSize(); }

void RandomNumber::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void RandomNumber::print() { outPrintf("RandomNumber[%d]", int(seed)); }

} // namespace ostrel_base
