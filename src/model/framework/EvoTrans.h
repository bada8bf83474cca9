#pragma once
// One step of a generator algorithm: a transformation number that a module applies to its own
// parameters, how many times it is tried, the chance of each try, and up to a few argument
// values (integers or floats) that the transformation reads, such as a parameter id and a
// value for it.
//
// Threads: built on the dispatcher's thread with the library, then only read; a module's copy
// is read on the engine's thread while it generates, which neither allocates nor locks.

#include "base/Object.h"
#include "base/ParamValue.h"

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {

class EvoTrans : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("evot");
    static constexpr const char* kClassName = "EvoTrans";
    // Bytes of the segment: the header, number, probability, argument reference, repeat count.
    static constexpr uint32_t kSegmentSize = 8 + 16;
    static constexpr uint32_t kArgCapacity = 4;
    // The most tries a step read from a file may ask for; the built-in algorithms use a
    // dozen at most, and a damaged count must not stall the thread that generates.
    static constexpr uint32_t kMaxRepeatCount = 1024;

    // A new step, autoreleased, with an empty argument array.
    static EvoTrans* create(ostrel_base::MemoryManager* mm, uint32_t number, uint32_t repeat, float probability);
    // The same with integer arguments, or an integer followed by a float.
    static EvoTrans* create(ostrel_base::MemoryManager* mm, uint32_t number, uint32_t repeat, float probability,
                            int32_t arg0);
    static EvoTrans* create(ostrel_base::MemoryManager* mm, uint32_t number, uint32_t repeat, float probability,
                            int32_t arg0, int32_t arg1);
    static EvoTrans* create(ostrel_base::MemoryManager* mm, uint32_t number, uint32_t repeat, float probability,
                            int32_t arg0, float arg1);
    static EvoTrans* create(ostrel_base::MemoryManager* mm, uint32_t number, uint32_t repeat, float probability,
                            int32_t arg0, int32_t arg1, int32_t arg2);
    static EvoTrans* cast(Object* o) { return ostrel_base::objectCast<EvoTrans>(o); }

    void addIntArg(int32_t value);
    void addFloatArg(float value);

    uint32_t getNumber() const { return number; }
    void setNumber(uint32_t value) { number = value; }
    uint32_t getRepeatCount() const { return repeatCount; }
    void setRepeatCount(uint32_t value) { repeatCount = value; }
    float getProbability() const { return probability; }
    void setProbability(float value) { probability = value; }
    ostrel_base::ParamValueArray* getArgs() const { return args; }
    uint32_t getNumArgs() const;
    // Argument `i`; an index past the end reads as integer 0.
    ostrel_base::ParamValue getArg(uint32_t i) const;
    int32_t getIntArg(uint32_t i) const { return getArg(i).getInt(); }
    float getFloatArg(uint32_t i) const { return getArg(i).getFloat(); }
    void setIntArg(uint32_t i, int32_t value);
    void setFloatArg(uint32_t i, float value);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Number, repeat count and probability copied, the argument array cloned.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: one segment after the Object level (number, probability, reference to the
    // argument array, repeat count); the argument array is written first.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    // The argument array, made on first use when a step has none.
    ostrel_base::ParamValueArray* argsToWrite();

    uint32_t number = 0;
    uint32_t repeatCount = 1;
    float probability = 1.0f;
    ostrel_base::ParamValueArray* args = nullptr;
};

} // namespace ostrel_model
