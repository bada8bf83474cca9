/*
 * Holds one transformation step: a number, a repeat count, a probability and a list of int or
 * float arguments. The create overloads build on one another, each appending one more argument to
 * the step made by the shorter one. The argument array can be absent after cloning or reading, so
 * readers of it accept null and writers go through argsToWrite. In a stream the array is a
 * separate object, referred to from the step's own segment.
 */
#include "model/framework/EvoTrans.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;

// --- creation ---

EvoTrans* EvoTrans::create(MemoryManager* mm, uint32_t number, uint32_t repeat, float probability)
{
    EvoTrans* step = ostrel_base::create<EvoTrans>(mm);
    if (!step)
        return nullptr;
    step->number = number;
    step->repeatCount = repeat;
    step->probability = probability;
    return step;
}

EvoTrans* EvoTrans::create(MemoryManager* mm, uint32_t number, uint32_t repeat, float probability, int32_t arg0)
{
    EvoTrans* step = create(mm, number, repeat, probability);
    if (step)
        step->addIntArg(arg0);
    return step;
}

EvoTrans* EvoTrans::create(MemoryManager* mm, uint32_t number, uint32_t repeat, float probability, int32_t arg0,
                           int32_t arg1)
{
    EvoTrans* step = create(mm, number, repeat, probability, arg0);
    if (step)
        step->addIntArg(arg1);
    return step;
}

EvoTrans* EvoTrans::create(MemoryManager* mm, uint32_t number, uint32_t repeat, float probability, int32_t arg0,
                           float arg1)
{
    // Chosen over the all-int overload by the type of the last argument: 3, 4 stores two ints,
    // while 3, 0.5f stores an int and a float. A double such as 0.5 fits both equally and does not
    // compile.
    EvoTrans* step = create(mm, number, repeat, probability, arg0);
    if (step)
        step->addFloatArg(arg1);
    return step;
}

EvoTrans* EvoTrans::create(MemoryManager* mm, uint32_t number, uint32_t repeat, float probability, int32_t arg0,
                           int32_t arg1, int32_t arg2)
{
    EvoTrans* step = create(mm, number, repeat, probability, arg0, arg1);
    if (step)
        step->addIntArg(arg2);
    return step;
}

void EvoTrans::init(uint32_t autorelease)
{
    Object::init(autorelease);
    number = 0;
    repeatCount = 1;
    probability = 1.0f;
    args = ParamValueArray::create(MM(), 0, kArgCapacity);
}

void EvoTrans::deInit()
{
    releaseAndClear(args);
    Object::deInit();
}

// --- arguments ---

ParamValueArray* EvoTrans::argsToWrite()
{
    // Makes the array on first write, since a clone of a step without arguments, or a step read
    // with a null reference, has none. Without this the added value would be dropped.
    if (!args)
        args = ParamValueArray::create(MM(), 0, kArgCapacity);
    return args;
}

void EvoTrans::addIntArg(int32_t value)
{
    if (ParamValueArray* a = argsToWrite())
        a->addInt(value);
}

void EvoTrans::addFloatArg(float value)
{
    if (ParamValueArray* a = argsToWrite())
        a->addFloat(value);
}

uint32_t EvoTrans::getNumArgs() const { return args ? args->getCount() : 0; }

// Without an array the answer is a default ParamValue, so a caller that must tell it from a stored
// value checks getNumArgs first.
ParamValue EvoTrans::getArg(uint32_t i) const { return args ? args->getValue(i) : ParamValue(); }

void EvoTrans::setIntArg(uint32_t i, int32_t value)
{
    if (ParamValueArray* a = argsToWrite())
        a->setValue(i, ParamValue::fromInt(value));
}

void EvoTrans::setFloatArg(uint32_t i, float value)
{
    if (ParamValueArray* a = argsToWrite())
        a->setValue(i, ParamValue::fromFloat(value));
}

// --- Object operations ---

void EvoTrans::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(args, arg);
}

Object* EvoTrans::clone() { return cloneWithMemoryManager(MM()); }

Object* EvoTrans::cloneWithMemoryManager(MemoryManager* mm)
{
    EvoTrans* copy = create(mm, number, repeatCount, probability);
    if (!copy)
        return nullptr;
    auto* argsCopy = args ? static_cast<ParamValueArray*>(args->cloneWithMemoryManager(mm)) : nullptr;
    // Replaces the empty array that init gave the copy. If this step has no array, the copy ends
    // with none as well.
    ostrel_base::assignRetained(copy->args, argsCopy);
    return copy;
}

void EvoTrans::print() { ostrel_base::outPrintf("EvoTrans[]\n"); }

// --- stream form ---

void EvoTrans::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // The fields must be read in the order writeToStream writes them: number, probability,
    // arguments, repeat count. The fallbacks for the three plain values equal those set in init.
    number = in->readUIntOrDefault(0);
    probability = in->readFloatOrDefault(1.0f);
    Object* readArgs = in->readObjectRefOrDefault(nullptr);
    auto* typedArgs = dynamic_cast<ParamValueArray*>(readArgs);
    // Only an object of the wrong type is logged; a null reference is a valid step without
    // arguments. Both leave args null.
    if (readArgs && !typedArgs)
        logError("EvoTrans.initFromStream, arguments are not a ParamValueArray, dropped\n");
    ostrel_base::assignRetained(args, typedArgs);
    repeatCount = in->readUIntOrDefault(1);
    // Only larger counts are cut; the maximum itself and 0 pass unchanged.
    if (repeatCount > kMaxRepeatCount) {
        logError("EvoTrans.initFromStream, repeat count %u of transformation %u cut to %u\n", repeatCount, number,
                 kMaxRepeatCount);
        repeatCount = kMaxRepeatCount;
    }
}

void EvoTrans::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    if (args)
        out->writeObject(args);
}

void EvoTrans::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, EvoTrans::kSegmentSize);
    out->writeUInt(number);
    out->writeFloat(probability);
    // Written even when args is null, so the segment keeps the same fields with or without
    // arguments.
    out->writeObjectRef(args);
    out->writeUInt(repeatCount);
}

uint32_t EvoTrans::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(args); }

} // namespace ostrel_model
