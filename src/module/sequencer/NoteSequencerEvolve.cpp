// The note sequencers' generate and evolve operations: mutations of the gate lengths and
// velocities, the cell operations (a short random cell at the start of the sequence,
// repeated over the play range; the copying itself is the framework's), and the arming of
// the Evolve X, Y and Z parameters.

#include "module/sequencer/NoteSequencer.h"

#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;

namespace {

// A null argument list reads as 0, so the operations below then work on parameter id 0 or on a
// length range of 0 to 0 rather than dereferencing null.
int32_t noteSeqEvolveIntArg(ParamValueArray* args, uint32_t i) { return args ? args->getValue(i).asInt() : 0; }

} // namespace

// Ids outside kEvolveX to kEvolveZ are dropped before the unsigned subtraction, which would wrap
// for a smaller id. What is passed on is a zero-based index, 0 for kEvolveX, so the ids in between
// must stay consecutive.
void NoteSequencer::evolveParamChanged(uint32_t paramId, int32_t value)
{
    if (paramId < kEvolveX || paramId > kEvolveZ)
        return;
    evolveFromParam(int32_t(paramId - kEvolveX), value);
}

// Distance from the start step to the end step, going round the end of the sequence when the end
// lies before the start. With 16 steps, start 12 and end 3 give 3 - 12 + 16 = 7; equal start and
// end give 0.
int32_t NoteSequencer::playRangeLength()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    return end - start + (end < start ? seqSize() : 0);
}

int32_t NoteSequencer::getRandIntInRange(int32_t lo, int32_t hi)
{
    return drawCellLength(lo, hi, playRangeLength(), kCellAnyLength);
}

// Unlike getRandIntInRange, this takes no account of the play range.
int32_t NoteSequencer::getRandIntInRangeUnlimited(int32_t lo, int32_t hi)
{
    // The difference is taken in 64 bits so that bounds far apart can't overflow. Rounding, not
    // truncating, lets hi itself be reached: for 1 to 4 a draw of 0.5 gives 1.5, rounded to 2, and
    // so 3.
    const int32_t n = int32_t(std::lround(double(nextRandom()) * double(int64_t(hi) - lo)));
    log("NoteSeq.getRandIntInRange: %d %d result: %d\n", int(lo), int(hi), int(lo + n));
    return lo + n;
}

// Narrows the base class limit to the current sequence size, so performParamCell can't write past
// the last step in use.
int32_t NoteSequencer::cellStepLimit(uint32_t paramId)
{
    return std::min(seqSize(), StandardModule::cellStepLimit(paramId));
}

void NoteSequencer::performParamCell(uint32_t paramId, int32_t cellLength)
{
    log("NoteSeq.performParamCell, paramId: %d cellLen: %d\n", int(paramId), int(cellLength));
    ostrel_base::RandomNumber* generator = getRandomNumberGenerator();
    if (!generator)
        return;
    // A length of zero or less leaves the loop without a pass, so no step changes.
    const int32_t n = std::min(cellLength, cellStepLimit(paramId));
    for (int32_t step = 0; step < n; ++step) {
        const ParamValue v = randomParamValue(paramId, uint32_t(step), generator);
        setParamFromCtlr(paramId, uint32_t(step), v);
    }
}

void NoteSequencer::buildCellTypeA(int32_t length)
{
    log("NoteSeq.buildCellTypeA, len: %d\n", int(length));
    ostrel_base::RandomNumber* generator = getRandomNumberGenerator();
    const int32_t n = std::min(length, seqSize());
    // The generator is tested in the loop condition, so without one nothing is written.
    for (int32_t step = 0; generator && step < n; ++step)
        setParamFromCtlr(kVelocity, uint32_t(step), randomParamValue(kVelocity, uint32_t(step), generator));
}

// Sets a random velocity and a random step length from 1 to 4 on each step of the cell. Both draws
// happen inside the loop, velocity first, so changing their order would change the result if they
// share a random sequence.
void NoteSequencer::buildCellTypeB(int32_t length)
{
    log("NoteSeq.buildCellTypeA, len: %d\n", int(length));
    ostrel_base::RandomNumber* generator = getRandomNumberGenerator();
    const int32_t n = std::min(length, seqSize());
    for (int32_t step = 0; generator && step < n; ++step) {
        setParamFromCtlr(kVelocity, uint32_t(step), randomParamValue(kVelocity, uint32_t(step), generator));
        const float r = nextRandom();
        // A draw of 0.6 gives 2.4, truncated to 2, and so a length of 3. A draw of exactly 1.0
        // would give 5, which the min below brings back to 4; the log shows the value before that
        // cap.
        const int32_t len = int32_t(std::trunc(r * 4.0f)) + 1;
        log(".. rand: %f stepLen: %d\n", double(r), int(len));
        setParamFromCtlr(kStepLen, uint32_t(step), ParamValue::fromFloat(float(std::min(len, 4))));
    }
}

void NoteSequencer::addSupportedEvoTrans(ParamValueArray* array)
{
    // The base class adds its own codes first, and is called even when the array is null.
    Sequencer::addSupportedEvoTrans(array);
    if (!array)
        return;
    for (uint32_t code : {kTransSwapGates, kTransNudgeGateSmall, kTransNudgeGateLarge, kTransSwapVelocities,
                          kTransNudgeVelocitySmall, kTransNudgeVelocityLarge})
        array->addInt(int32_t(code));
}

// Gate mutations go in under 1 and velocity mutations under 2, all with the same 25. The codes are
// the six that addSupportedEvoTrans lists and performTransformation handles, so the three places
// need to agree.
void NoteSequencer::addGateAndVelocityEvolveSteps()
{
    for (uint32_t code : {kTransSwapGates, kTransNudgeGateSmall, kTransNudgeGateLarge})
        addEvolveParam(1, code, 25);
    for (uint32_t code : {kTransSwapVelocities, kTransNudgeVelocitySmall, kTransNudgeVelocityLarge})
        addEvolveParam(2, code, 25);
}

// The edit scope lives until the method returns, so it also covers transformations handed to the
// base class. Cell operations work together through the stored cell length: the kTransCellLength
// codes set it, and the parameter, repeat and random cell codes read it, so the length has to be
// drawn first to take effect.
void NoteSequencer::performTransformation(uint32_t number, ParamValueArray* args)
{
    // The steps move as a whole here: no delta for the selected steps of an edit.
    StepEditScope scope(this);
    int32_t a = 0, b = 0;
    switch (number) {
    case kTransSwapGates:
    case kTransSwapVelocities:
        pickTwoRandomSteps(&a, &b);
        swapStepValues(a, b, number == kTransSwapGates ? kGateLen : kVelocity);
        return;
    case kTransNudgeGateSmall:
    case kTransNudgeGateLarge:
    case kTransNudgeVelocitySmall:
    case kTransNudgeVelocityLarge: {
        const bool small = number == kTransNudgeGateSmall || number == kTransNudgeVelocitySmall;
        // Relies on the numeric order of the codes: both gate nudges must stay below
        // kTransSwapVelocities and both velocity nudges above it.
        const uint32_t paramId = number < kTransSwapVelocities ? kGateLen : kVelocity;
        const float offset = small ? 0.1f : 0.3f;
        moveIndxedFloatValue(paramId, randomStepInRange(), offset, offset, 0.9f);
        return;
    }
    case kTransFullGate:
    case kTransFullVelocity: {
        const int32_t step = randomStepInRange();
        // A negative step means there is nothing to set; cast to unsigned it would become a huge
        // index.
        if (step >= 0)
            setParamFromCtlr(number == kTransFullGate ? kGateLen : kVelocity, uint32_t(step),
                             ParamValue::fromFloat(1.0f));
        return;
    }
    case kTransParamCell:
        performParamCell(uint32_t(noteSeqEvolveIntArg(args, 0)), int32_t(getGenCellLength()));
        return;
    case kTransCellLength:
    case kTransCellLengthOdd:
    case kTransCellLengthEven: {
        const int32_t parity = number == kTransCellLengthOdd    ? kCellOddLength
                               : number == kTransCellLengthEven ? kCellEvenLength
                                                                : kCellAnyLength;
        setGenCellLength(uint32_t(drawCellLength(noteSeqEvolveIntArg(args, 0), noteSeqEvolveIntArg(args, 1),
                                                 playRangeLength(), parity)));
        return;
    }
    case kTransRepeatCell: {
        const uint32_t paramId = uint32_t(noteSeqEvolveIntArg(args, 0));
        const int32_t cell = int32_t(getGenCellLength());
        const int32_t s = startStep();
        const int32_t e = endStep();
        if (e > s) {
            // Both ends count, hence the + 1: start 4 and end 11 fill 8 steps.
            copyStepsToLength(s, cell, e - s + 1, paramId);
        } else {
            copyStepsToLength(0, cell, s + 1, paramId);
            copyStepsToLength(e, cell, seqSize() - e + 1, paramId);
        }
        return;
    }
    case kTransRandomCells: {
        const int32_t s = startStep();
        const int32_t e = endStep();
        // Acts only on a range that runs forward. When the end step equals the start or lies
        // before it, the sequence is left as it is.
        if (e > s)
            copyRandomCellsForParams(s, int32_t(getGenCellLength()), e - s + 1, args);
        return;
    }
    default:
        Sequencer::performTransformation(number, args);
        return;
    }
}

} // namespace ostrel_module
