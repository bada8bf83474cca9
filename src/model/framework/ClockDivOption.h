#pragma once
// One candidate clock division of a standard-MIDI-file import, scored against the imported
// notes: how many gaps between successive notes were shorter than the candidate's step, and how
// far the other gaps were, on average, from a whole number of steps. A list of candidates
// sorted ascending holds the best first: fewest short gaps, then the smallest deviation.
//
// A run-time record only: no class record, never streamed.
//
// Threads: made and sorted by the module that imports, on its domain's thread.

#include "base/Object.h"

namespace ostrel_model {

class ClockDivOption : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cdvo");
    static constexpr const char* kClassName = "ClockDivOption";

    // A new option, autoreleased.
    static ClockDivOption* create(ostrel_base::MemoryManager* mm, uint32_t clockDiv, uint32_t numBelow,
                                  float deviation);
    static ClockDivOption* cast(Object* o) { return ostrel_base::objectCast<ClockDivOption>(o); }

    uint32_t getClockDiv() const { return clockDiv; }
    uint32_t getNumBelow() const { return numBelow; }
    float getDeviation() const { return deviation; }

    // -1, 0 or 1: by the number below, then by the deviation. Equal, also when either deviation
    // is not a number (no gap reached the step), so a sort keeps such a pair as it stood.
    int32_t compareTo(Object* other) override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    uint32_t clockDiv = 0;
    uint32_t numBelow = 0;
    float deviation = 0.0f;
};

} // namespace ostrel_model
