#pragma once
// A pseudo-random generator with its own 48-bit state, one per module that needs random
// decisions. It runs the 48-bit linear congruential recurrence of the C library's erand48
// on its own state, so generators never disturb each other and need no lock.
//
// Threads: drawn only on the thread of its module's domain; never shared.

#include "base/Object.h"

namespace ostrel_base {

class RandomNumber : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("rand");
    static constexpr const char* kClassName = "RandomNumber";

    // Seed 0 and state 0 until the owner seeds it.
    static RandomNumber* create(MemoryManager* mm);
    static RandomNumber* cast(Object* o) { return objectCast<RandomNumber>(o); }

    // The state becomes the seed itself (no extra constant is mixed in), so a seed alone
    // fixes the sequence.
    void setSeed(uint32_t s);
    uint32_t getSeed() const { return uint32_t(seed); }
    // Advances the state once; the state over 2^48 in double precision, rounded to float,
    // so a draw lies in [0, 1].
    float nextFloat();

    // The next 48-bit state after `x`.
    static uint64_t nextState(uint64_t x);

    // --- stream form: one segment of its own after the Object level ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initAutoreleased() override;
    void print() override;

private:
    uint64_t state() const;
    void setState(uint64_t x);

    uint64_t seed = 0;
    uint16_t words[3] = {0, 0, 0}; // least significant word first
};

} // namespace ostrel_base
