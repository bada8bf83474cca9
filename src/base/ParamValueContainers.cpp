#include "base/ParamValueContainers.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

// The three containers differ only in how many values they hold, so the work on the values
// is done here once, over a slot array and its length, and ParamValueSlots<N> serves each.
namespace {

// Stores `v` in `slot`, taking a reference to its object and giving back the one the old
// value held. The new object is retained first, so storing the value already held is safe.
void storeValue(ParamValue& slot, const ParamValue& v)
{
    Object* incoming = v.getObject();
    Object* old = slot.getObject();
    if (incoming)
        incoming->retain();
    slot = v;
    if (old)
        old->release();
}

// Stores `v`, whose object reference (if any) the caller hands over.
void adoptValue(ParamValue& slot, const ParamValue& v)
{
    Object* old = slot.getObject();
    slot = v;
    if (old)
        old->release();
}

void releaseValues(ParamValue* values, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // The slot is emptied before the release, so a release that comes back to this
        // container finds nothing to give back twice.
        Object* obj = values[i].getObject();
        values[i] = ParamValue();
        if (obj)
            obj->release();
    }
}

void traverseValues(Object* self, Visitor* visitor, void* arg, const ParamValue* values, uint32_t n)
{
    visitor->apply(self, arg);
    for (uint32_t i = 0; i < n; ++i) {
        if (Object* obj = values[i].getObject())
            visitor->visit(obj, arg);
    }
}

uint32_t segmentSize(uint32_t n)
{
    return ObjectOutputStream::kSegmentHeaderSize + n * ObjectOutputStream::kParamValueSize;
}

// An upper bound: an object named by two values is counted twice.
uint32_t totalSize(uint32_t own, const ParamValue* values, uint32_t n)
{
    uint32_t total = own;
    for (uint32_t i = 0; i < n; ++i) {
        if (Object* obj = values[i].getObject())
            total += obj->totalStreamSize();
    }
    return total;
}

// Object values travel as reference numbers, so their objects are written ahead.
void writeReferenced(ObjectOutputStream* out, const ParamValue* values, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (Object* obj = values[i].getObject())
            out->writeObject(obj);
    }
}

void writeSegment(Object* self, ObjectOutputStream* out, const ParamValue* values, uint32_t n)
{
    out->writeSegmentHeader(self, segmentSize(n));
    for (uint32_t i = 0; i < n; ++i)
        out->writeValue(values[i]);
}

// Reads this level's segment. A shorter record from an older writer leaves the values it
// lacks at integer 0; the defaulting reader never reads past the segment.
void readSegment(ObjectInputStream* in, ParamValue* values, uint32_t n)
{
    in->nextSegment();
    for (uint32_t i = 0; i < n; ++i) {
        if (in->getError() != 0)
            return;
        adoptValue(values[i], in->readValueOrDefault(ParamValue()));
    }
}

} // namespace

// --- the slots the three share ---

template <uint32_t N>
void ParamValueSlots<N>::store(uint32_t i, const ParamValue& v)
{
    storeValue(values[i], v);
}

template <uint32_t N>
void ParamValueSlots<N>::deInit()
{
    releaseValues(values, N);
    Object::deInit();
}

template <uint32_t N>
void ParamValueSlots<N>::traverse(Visitor* visitor, void* arg)
{
    traverseValues(this, visitor, arg, values, N);
}

template <uint32_t N>
uint32_t ParamValueSlots<N>::localStreamSize()
{
    return segmentSize(N);
}

template <uint32_t N>
uint32_t ParamValueSlots<N>::streamSize()
{
    return Object::streamSize() + ParamValueSlots::localStreamSize();
}

template <uint32_t N>
uint32_t ParamValueSlots<N>::totalStreamSize()
{
    return totalSize(streamSize(), values, N);
}

template <uint32_t N>
void ParamValueSlots<N>::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    writeReferenced(out, values, N);
}

template <uint32_t N>
void ParamValueSlots<N>::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    writeSegment(this, out, values, N);
}

template <uint32_t N>
void ParamValueSlots<N>::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    readSegment(in, values, N);
}

template class ParamValueSlots<1>;
template class ParamValueSlots<2>;
template class ParamValueSlots<3>;

// --- ParamValuePair ---

ParamValuePair* ParamValuePair::create(MemoryManager* mm, const ParamValue& first, const ParamValue& second)
{
    return create(mm, 1, first, second);
}

ParamValuePair* ParamValuePair::create(MemoryManager* mm, uint32_t autorelease, const ParamValue& first,
                                       const ParamValue& second)
{
    ParamValuePair* pair = Object::construct<ParamValuePair>(mm);
    if (pair)
        pair->init(autorelease, first, second);
    return pair;
}

void ParamValuePair::init(uint32_t autorelease, const ParamValue& first, const ParamValue& second)
{
    Object::init(autorelease);
    setFirst(first);
    setSecond(second);
}

void ParamValuePair::setFirst(const ParamValue& v) { store(0, v); }
void ParamValuePair::setSecond(const ParamValue& v) { store(1, v); }

Object* ParamValuePair::clone() { return create(MM(), values[0], values[1]); }

Object* ParamValuePair::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, values[0], values[1]); }

// --- ParamValueTriple ---

ParamValueTriple* ParamValueTriple::create(MemoryManager* mm, const ParamValue& first, const ParamValue& second,
                                           const ParamValue& third)
{
    return create(mm, 1, first, second, third);
}

ParamValueTriple* ParamValueTriple::create(MemoryManager* mm, uint32_t autorelease, const ParamValue& first,
                                           const ParamValue& second, const ParamValue& third)
{
    ParamValueTriple* triple = Object::construct<ParamValueTriple>(mm);
    if (triple)
        triple->init(autorelease, first, second, third);
    return triple;
}

void ParamValueTriple::init(uint32_t autorelease, const ParamValue& first, const ParamValue& second,
                            const ParamValue& third)
{
    Object::init(autorelease);
    setFirst(first);
    setSecond(second);
    setThird(third);
}

void ParamValueTriple::setFirst(const ParamValue& v) { store(0, v); }
void ParamValueTriple::setSecond(const ParamValue& v) { store(1, v); }
void ParamValueTriple::setThird(const ParamValue& v) { store(2, v); }

Object* ParamValueTriple::clone() { return create(MM(), values[0], values[1], values[2]); }

Object* ParamValueTriple::cloneWithMemoryManager(MemoryManager* mm)
{
    return create(mm, values[0], values[1], values[2]);
}

// --- ParamValueRef ---

ParamValueRef* ParamValueRef::create(MemoryManager* mm, const ParamValue& value) { return create(mm, 1, value); }

ParamValueRef* ParamValueRef::create(MemoryManager* mm, uint32_t autorelease, const ParamValue& value)
{
    ParamValueRef* ref = Object::construct<ParamValueRef>(mm);
    if (ref)
        ref->init(autorelease, value);
    return ref;
}

void ParamValueRef::init(uint32_t autorelease, const ParamValue& v)
{
    Object::init(autorelease);
    setValue(v);
}

void ParamValueRef::setValue(const ParamValue& v) { store(0, v); }

Object* ParamValueRef::clone() { return create(MM(), values[0]); }

Object* ParamValueRef::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, values[0]); }

bool ParamValueRef::equals(Object* other)
{
    return other && other->getTypeCode() == kTypeCode && static_cast<ParamValueRef*>(other)->values[0] == values[0];
}

void ParamValueRef::print() { outPrintf("ParamValueRef"); }

} // namespace ostrel_base
