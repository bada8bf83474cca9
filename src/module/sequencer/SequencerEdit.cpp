// Step editing: shifting and inverting (a few steps per render cycle), doubling, copying and
// growing the sequence, randomizing, the step-edit commands of the panels' menus, the range
// and fill helpers, and the random helpers of generate and evolve.

#include "module/sequencer/Sequencer.h"

#include "base/Domain.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::ParamMeta;

// --- shift and invert ---

void Sequencer::startShiftLeft()
{
    // Starts a rotation by one step to the left and leaves the moving to runStepShift. shiftOp
    // holds the operation, the step it began at, the step it finishes at and the cursor, which
    // begins at the start step.
    const int32_t start = startStep();
    const int32_t end = endStep();
    // One operation runs at a time, because all of them share shiftOp and both shifts share the
    // single temp step. A request made during a running one is dropped, and a range of one step
    // has nothing to rotate.
    if (shiftOp[0] != kShiftNone || start == end)
        return;
    shiftOp[0] = start < end ? kShiftLeftPlain : kShiftLeftWrapping;
    shiftOp[1] = uint32_t(start);
    shiftOp[2] = uint32_t(end);
    shiftOp[3] = uint32_t(start);
    // The first move overwrites the start step, so its value is kept here until the walk reaches
    // the end step and puts it there.
    saveStepToTemp(start);
}

// The mirror of the left shift: the cursor runs from the end step down to the start step, and the
// saved end value is written to the start step last.
void Sequencer::startShiftRight()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    if (shiftOp[0] != kShiftNone || start == end)
        return;
    shiftOp[0] = start < end ? kShiftRightPlain : kShiftRightWrapping;
    shiftOp[1] = uint32_t(end);
    shiftOp[2] = uint32_t(start);
    shiftOp[3] = uint32_t(end);
    saveStepToTemp(end);
}

// Uses the same cursor mechanism as the shifts but walks the whole sequence from step 0, whatever
// the played range is. It needs no temp step, since each value is computed from itself.
void Sequencer::startInvertValues()
{
    if (shiftOp[0] != kShiftNone)
        return;
    shiftOp[0] = kShiftInvert;
    shiftOp[1] = 0;
    shiftOp[2] = uint32_t(seqSize() - 1);
    shiftOp[3] = 0;
}

// Called repeatedly, this advances the pending operation by at most kShiftStepsPerCycle steps, so
// a long sequence is spread over several calls. It stops early as soon as the operation is done.
void Sequencer::runStepShift()
{
    for (uint32_t i = 0; i < kShiftStepsPerCycle && shiftOp[0] != kShiftNone; ++i)
        shiftOneStep();
}

// Performs one move and advances the cursor. Target and cursor come from shiftOp as captured at
// the start, while the size is read anew on each call. Left shift of steps 2 to 5 holding a b c d:
// 2 takes b, 3 takes c, 4 takes d, then the cursor equals the target and 5 takes the saved a.
void Sequencer::shiftOneStep()
{
    const int32_t to = int32_t(shiftOp[2]);
    const int32_t pos = int32_t(shiftOp[3]);
    const int32_t size = seqSize();
    auto done = [this] { shiftOp[0] = kShiftNone; };
    switch (shiftOp[0]) {
    case kShiftLeftPlain:
    case kShiftLeftWrapping:
        // The target is tested before any move, so the last step receives the saved value and not
        // that of its neighbour outside the range.
        if (pos == to) {
            restoreStepFromTemp(pos);
            done();
        } else if (shiftOp[0] == kShiftLeftWrapping && pos + 1 >= size) {
            // The wrap from the last step to step 0. With start 6, end 1 and size 8 the copies are
            // 7 to 6, 0 to 7 and 1 to 0, then step 1 gets the saved value.
            moveStepValues(0, pos);
            shiftOp[3] = 0;
        } else {
            moveStepValues(pos + 1, pos);
            shiftOp[3] = uint32_t(pos + 1);
        }
        break;
    case kShiftRightPlain:
    case kShiftRightWrapping:
        if (pos == to) {
            restoreStepFromTemp(pos);
            done();
        } else if (shiftOp[0] == kShiftRightWrapping && pos == 0) {
            // Going right, step 0 takes its value from the last step, and the cursor continues
            // there downwards to the start step.
            moveStepValues(size - 1, 0);
            shiftOp[3] = uint32_t(size - 1);
        } else {
            moveStepValues(pos - 1, pos);
            shiftOp[3] = uint32_t(pos - 1);
        }
        break;
    case kShiftInvert:
        invertStepValue(pos);
        // The target is inclusive here: the step is inverted first and the end is tested
        // afterwards.
        if (pos >= to)
            done();
        else
            shiftOp[3] = uint32_t(pos + 1);
        break;
    default:
        done();
        break;
    }
    // A plain shift whose range changed under it could walk off the sequence: end it there.
    if (shiftOp[0] != kShiftNone && (int32_t(shiftOp[3]) < 0 || int32_t(shiftOp[3]) >= size))
        done();
}

// Stores the step as pairs of parameter id and value, the layout restoreStepFromTemp reads back.
// Just the step value is kept, so a shift leaves skip flags and selection where they are.
void Sequencer::saveStepToTemp(int32_t step)
{
    if (!tempStep)
        return;
    tempStep->clear();
    tempStep->addInt(int32_t(kStepValue));
    tempStep->addFloat(stepValue(step));
}

void Sequencer::restoreStepFromTemp(int32_t step)
{
    if (!tempStep || step < 0)
        return;
    StepEditScope scope(this);
    // Walks the id and value pairs. The i + 1 test keeps it from reading an id without a value and
    // makes an empty list do nothing.
    for (uint32_t i = 0; i + 1 < tempStep->getCount(); i += 2)
        setParamFromCtlr(uint32_t(tempStep->getValue(i).getInt()), uint32_t(step), tempStep->getValue(i + 1));
}

void Sequencer::moveStepValues(int32_t src, int32_t dst)
{
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    setParamFromCtlr(kStepValue, uint32_t(dst), ParamValue::fromFloat(stepValue(src)));
}

void Sequencer::invertStepValue(int32_t step)
{
    if (step < 0)
        return;
    const float lo = valueRangeParam(kValueMin);
    const float hi = valueRangeParam(kValueMax);
    const float mid = lo + (hi - lo) * 0.5f;
    StepEditScope scope(this);
    // Mirrors the value around the middle of the current range, which amounts to lo + hi - value.
    // In a range of 1 to 16 a 4 becomes 13, and a value inside the range stays inside. The bounds
    // are read for each step, so a range changed midway applies to the steps still to come.
    setParamFromCtlr(kStepValue, uint32_t(step), ParamValue::fromFloat(2.0f * mid - stepValue(step)));
}

// --- double, copy, grow ---

void Sequencer::doubleSeq()
{
    // Appends a copy of the played range directly behind it and moves the end step to cover both.
    // A wrapping range is refused because the steps behind its end are not free.
    const int32_t start = startStep();
    const int32_t end = endStep();
    log("Seq.doubleSeq, start: %d end: %d max: %d\n", int(start), int(end), int(seqSize()));
    ostrel_base::Domain* domain = getDomain();
    if (start > end) {
        if (domain)
            domain->userError("Cannot double a sequence where start > end!\n");
        return;
    }
    // Start 2 and end 5 give 2 * 5 - 2 + 1 = 9: steps 2 to 5 are copied to 6 to 9. The limit is
    // checked before anything is written, so a refused command changes nothing.
    const int32_t newEnd = 2 * end - start + 1;
    if (newEnd > kMaxDoubledEnd) {
        if (domain)
            domain->userError("Cannot double this sequence, it would be too long!\n");
        return;
    }
    // The size has to grow before the copies, which may land beyond the present last step. Sources
    // end where targets begin, so no copy reads a step already overwritten.
    growSeqSizeFor(newEnd);
    for (int32_t i = start; i <= end; ++i)
        copySeqStep(i, end + 1 + (i - start));
    // Written last, so the range is extended after the new steps have received their contents.
    setParamFromCtlr(kEndStep, 0, ParamValue::fromInt(newEnd));
}

void Sequencer::copySeqStep(int32_t src, int32_t targ)
{
    log("Sequencer::copySeqStep, src: %d targ: %d\n", int(src), int(targ));
    if (src < 0 || targ < 0)
        return;
    StepEditScope scope(this);
    // A negative position means the parameter has no place among the common ones. It is then left
    // out of the copy, while the step value is copied in any case.
    const int32_t selectAt = commonParamPosition(kStepSelect);
    const int32_t skipAt = commonParamPosition(kStepSkipValue);
    setParamFromCtlr(kStepValue, uint32_t(targ), ParamValue::fromFloat(stepValue(src)));
    if (skipAt >= 0)
        setParamFromCtlr(kStepSkipValue, uint32_t(targ),
                         ParamValue::fromInt(getIndexedIntParamByOffset(skipAt, uint32_t(src))));
    if (selectAt >= 0)
        setParamFromCtlr(kStepSelect, uint32_t(targ),
                         ParamValue::fromInt(getIndexedIntParamByOffset(selectAt, uint32_t(src))));
}

// Makes sure the step index exists and returns whether it does. The size must be greater than the
// index, so step 31 needs 32 steps and step 32 needs 64. A sequence that is already long enough is
// left alone, even above the growth limit.
bool Sequencer::growSeqSizeFor(int32_t step)
{
    if (step < 0)
        return false;
    if (seqSize() > step)
        return true;
    // A press or an import grows the sequence by whole pages up to 128 steps and no further:
    // a step past that would be written beyond the step arrays.
    if (step >= kMaxGrownSeqSize)
        return false;
    const int32_t size = step < 32 ? 32 : (step < 64 ? 64 : (step < 96 ? 96 : kMaxGrownSeqSize));
    setParamNotify(kSeqSize, 0, ParamValue::fromInt(size));
    // The size is read back instead of assumed, so the result reflects what the parameter write
    // really achieved.
    return seqSize() > step;
}

// --- randomize ---

ParamValue Sequencer::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    // Without a generator nothing is written and an empty value is returned. Otherwise the cases
    // below write the parameter themselves and return the same value, while other ids are left
    // entirely to the base class.
    if (!generator)
        return ParamValue();
    const int32_t size = seqSize();
    ParamValue value;
    switch (paramId) {
    case kStartStep:
        // Start is drawn from the lower half and end from the upper half, so two independent draws
        // in 0 to 1 cannot produce a wrapping range. For 16 steps and draws below 1, start is 0 to
        // 7 and end 8 to 14.
        value.setInt(int32_t(std::trunc(double(size / 2) * double(generator->nextFloat()))));
        break;
    case kEndStep:
        value.setInt(size / 2 + int32_t(std::trunc(double(size - size / 2 - 1) * double(generator->nextFloat()))));
        break;
    case kClockDiv:
        // Truncation gives 2 to 15 for draws below 1.
        value.setInt(2 + int32_t(std::trunc(double(generator->nextFloat()) * 14.0)));
        break;
    case kStepValue: {
        const float lo = valueRangeParam(kValueMin);
        const float hi = valueRangeParam(kValueMax);
        value.setFloat(lo + (hi - lo) * generator->nextFloat());
        break;
    }
    case kStepSkipValue:
        // About 15 percent of the steps become skipped.
        value.setInt(generator->nextFloat() < 0.15f ? 1 : 0);
        break;
    default:
        return StandardModule::randomParamValue(paramId, index, generator);
    }
    setParamFromCtlr(paramId, index, value);
    return value;
}

// --- matching steps and the step-edit commands ---

uint32_t Sequencer::collectMatching(uint32_t paramId, int32_t value, int32_t* out, uint32_t capacity)
{
    // Writes the steps whose parameter equals value into out and returns their number, never more
    // than capacity. For start 2 and end 7 it examines steps 2 to 6, or 3 to 5 when the parameter
    // is the skip flag.
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t size = seqSize();
    const bool skips = paramId == kStepSkipValue;
    int32_t firstFrom, firstTo, secondFrom = 0, secondTo = -1;
    if (start < end) {
        firstFrom = skips ? start + 1 : start;
        firstTo = skips ? end - 2 : end - 1;
    } else {
        // Also taken when start equals end. For parameters other than the skip flag the two parts,
        // 0 to end - 1 and start to the last step, then cover the whole sequence.
        firstFrom = 0;
        firstTo = skips ? end : end - 1;
        secondFrom = skips ? start - 1 : start;
        secondTo = size - 1;
    }
    // The ends of the played range are never offered for a skip (they cannot stay skipped),
    // also where the wrapping skip range reaches them.
    log("Seq.collectMatching, start: %d end: %d sStep: %d eStep: %d\n", int(start), int(end), int(firstFrom),
        int(firstTo));
    uint32_t n = 0;
    auto consider = [&](int32_t s) {
        // The capacity test protects the caller's array, and the bounds test removes candidates
        // the range arithmetic puts outside the sequence.
        if (s < 0 || s >= size || n >= capacity)
            return;
        if (skips && (s == start || s == end))
            return;
        if (getIndexedIntParam(paramId, uint32_t(s)) == value)
            out[n++] = s;
    };
    for (int32_t s = firstFrom; s <= firstTo; ++s)
        consider(s);
    for (int32_t s = secondFrom; s <= secondTo; ++s)
        consider(s);
    return n;
}

void Sequencer::setOneRandomMatching(uint32_t paramId, int32_t value)
{
    int32_t steps[kMaxSeqSize];
    // Asks for the steps holding the opposite value, so the pick falls on a step that really
    // changes. With no such step the command does nothing.
    const uint32_t n = collectMatching(paramId, value ? 0 : 1, steps, kMaxSeqSize);
    if (n == 0)
        return;
    // Scales the draw to an index: 4 candidates and a draw of 0.6 give index 2. The min keeps a
    // draw of exactly 1 from indexing past the last candidate.
    const uint32_t pick = std::min(n - 1, uint32_t(std::trunc(double(n) * double(nextRandom()))));
    setParamFromCtlr(paramId, uint32_t(steps[pick]), ParamValue::fromInt(value));
}

void Sequencer::setRandomMatching(uint32_t paramId, int32_t value, float probability)
{
    int32_t steps[kMaxSeqSize];
    const uint32_t n = collectMatching(paramId, value ? 0 : 1, steps, kMaxSeqSize);
    for (uint32_t i = 0; i < n; ++i)
        if (nextRandom() < probability)
            setParamFromCtlr(paramId, uint32_t(steps[i]), ParamValue::fromInt(value));
}

namespace {

// The steps of the range without the end step: start .. end - 1, or 0 .. end - 1 and
// start .. size - 1 when the range wraps; none when start = end.
template <class F>
void seqForRangeFills(int32_t start, int32_t end, int32_t size, F f)
{
    if (start < end) {
        for (int32_t s = start; s < end; ++s)
            f(s);
    } else if (start > end) {
        for (int32_t s = 0; s < end; ++s)
            f(s);
        for (int32_t s = start; s < size; ++s)
            f(s);
    }
}

} // namespace

// The end step lies outside this fill and keeps its flag, and a range of one step is left
// untouched.
void Sequencer::skipAllSteps()
{
    StepEditScope scope(this);
    seqForRangeFills(startStep(), endStep(), seqSize(),
                     [this](int32_t s) { setParamFromCtlr(kStepSkipValue, uint32_t(s), ParamValue::fromInt(1)); });
}

void Sequencer::unskipAllSteps()
{
    StepEditScope scope(this);
    seqForRangeFills(startStep(), endStep(), seqSize(),
                     [this](int32_t s) { setParamFromCtlr(kStepSkipValue, uint32_t(s), ParamValue::fromInt(0)); });
}

// Each flag is read just before it is written and depends on no other step, so the order of the
// fill does not matter.
void Sequencer::invertSkips()
{
    StepEditScope scope(this);
    seqForRangeFills(startStep(), endStep(), seqSize(), [this](int32_t s) {
        setParamFromCtlr(kStepSkipValue, uint32_t(s), ParamValue::fromInt(isSkipped(s) ? 0 : 1));
    });
}

// Selection covers the whole sequence, unlike the skip fills, which follow the played range.
void Sequencer::selectAllSteps() { setAllStepsInt(kStepSelect, 1); }

void Sequencer::unselectAllSteps() { setAllStepsInt(kStepSelect, 0); }

void Sequencer::invertStepSelection()
{
    StepEditScope scope(this);
    // A negative position stops the loop before its first pass. Any stored value other than 1
    // counts as unselected and becomes 1.
    const int32_t at = commonParamPosition(kStepSelect);
    const int32_t size = seqSize();
    for (int32_t s = 0; s < size && at >= 0; ++s)
        setParamFromCtlr(kStepSelect, uint32_t(s),
                         ParamValue::fromInt(getIndexedIntParamByOffset(at, uint32_t(s)) == 1 ? 0 : 1));
}

// Maps a menu code to its command and returns true when the code is known, even if the command
// found nothing to change. Several commands answer to two codes. The shifts and the value
// inversion are merely started here; runStepShift carries them out.
bool Sequencer::handleStepEditCode(uint32_t code)
{
    static constexpr float kFew = 0.25f, kSome = 0.5f, kMost = 0.75f;
    switch (code) {
    case 5002: startShiftLeft(); return true;
    case 5003: startShiftRight(); return true;
    case 5004: case 5060: unskipAllSteps(); return true;
    case 5005: case 5054: skipAllSteps(); return true;
    case 5007: case 5110: unselectAllSteps(); return true;
    case 5008: case 5104: selectAllSteps(); return true;
    case 5050: setOneRandomMatching(kStepSkipValue, 1); return true;
    case 5051: setRandomMatching(kStepSkipValue, 1, kFew); return true;
    case 5052: setRandomMatching(kStepSkipValue, 1, kSome); return true;
    case 5053: setRandomMatching(kStepSkipValue, 1, kMost); return true;
    case 5055: invertSkips(); return true;
    case 5056: setOneRandomMatching(kStepSkipValue, 0); return true;
    case 5057: setRandomMatching(kStepSkipValue, 0, kFew); return true;
    case 5058: setRandomMatching(kStepSkipValue, 0, kSome); return true;
    case 5059: setRandomMatching(kStepSkipValue, 0, kMost); return true;
    case 5100: setOneRandomMatching(kStepSelect, 1); return true;
    case 5101: setRandomMatching(kStepSelect, 1, kFew); return true;
    case 5102: setRandomMatching(kStepSelect, 1, kSome); return true;
    case 5103: setRandomMatching(kStepSelect, 1, kMost); return true;
    case 5105: invertStepSelection(); return true;
    case 5106: setOneRandomMatching(kStepSelect, 0); return true;
    case 5107: setRandomMatching(kStepSelect, 0, kFew); return true;
    case 5108: setRandomMatching(kStepSelect, 0, kSome); return true;
    case 5109: setRandomMatching(kStepSelect, 0, kMost); return true;
    case 5150: setOneRandomMatching(kMuteStep, 1); return true;
    case 5151: setRandomMatching(kMuteStep, 1, kFew); return true;
    case 5152: setRandomMatching(kMuteStep, 1, kSome); return true;
    case 5153: setRandomMatching(kMuteStep, 1, kMost); return true;
    case 5156: setOneRandomMatching(kMuteStep, 0); return true;
    case 5157: setRandomMatching(kMuteStep, 0, kFew); return true;
    case 5158: setRandomMatching(kMuteStep, 0, kSome); return true;
    case 5159: setRandomMatching(kMuteStep, 0, kMost); return true;
    case 5161: startInvertValues(); return true;
    default: return false;
    }
}

// --- value range and fills ---

void Sequencer::applyRangeMode(int32_t mode, uint32_t minId, uint32_t maxId, uint32_t stepId)
{
    // Translates a range mode into bounds and applies them. Mode 999 leaves bounds and values as
    // they are, and any mode not listed gets -12 to 12.
    float lo, hi;
    switch (mode) {
    case 1: lo = -24.0f; hi = 24.0f; break;
    case 2: lo = -48.0f; hi = 48.0f; break;
    case 3: lo = 1.0f; hi = 16.0f; break;
    case 4: lo = -1.0f; hi = 1.0f; break;
    case 5: lo = 0.0f; hi = 1.0f; break;
    case 6: lo = 1.0f; hi = 4.0f; break;
    case 7: lo = 1.0f; hi = 8.0f; break;
    case 8: lo = 1.0f; hi = 32.0f; break;
    case 9: lo = 1.0f; hi = 64.0f; break;
    case 10: lo = 0.0f; hi = 127.0f; break;
    case 999: return;
    default: lo = -12.0f; hi = 12.0f; break;
    }
    applyValueRange(minId, maxId, stepId, lo, hi);
}

void Sequencer::applyValueRange(uint32_t minId, uint32_t maxId, uint32_t stepId, float min, float max)
{
    StepEditScope scope(this);
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    // Writes a bound in the type its metadata declares, cutting off the fraction for integer
    // parameters. A bound without metadata is passed over, yet the step values are still limited
    // below.
    auto setBound = [&](uint32_t id, float v) {
        ParamMeta* p = meta ? meta->getParamMetaById(id) : nullptr;
        if (!p)
            return;
        const ParamValue value =
            p->getValueType() == ParamMeta::kValueFloat ? ParamValue::fromFloat(v) : ParamValue::fromInt(int32_t(v));
        setParamNotify(id, 0, value);
    };
    setBound(minId, min);
    setBound(maxId, max);
    const int32_t size = seqSize();
    // Pulls just the values outside the new bounds to the nearer one. For 1 to 8 a 12 becomes 8
    // and a 5 is not written at all.
    for (int32_t i = 0; i < size; ++i) {
        const float v = stepValue(i);
        if (v < min)
            setParamQuiet(stepId, uint32_t(i), ParamValue::fromFloat(min));
        else if (v > max)
            setParamQuiet(stepId, uint32_t(i), ParamValue::fromFloat(max));
    }
}

void Sequencer::setAllStepsFloat(uint32_t paramId, float value)
{
    StepEditScope scope(this);
    const int32_t size = seqSize();
    for (int32_t i = 0; i < size; ++i)
        setParamQuiet(paramId, uint32_t(i), ParamValue::fromFloat(value));
}

void Sequencer::setAllStepsInt(uint32_t paramId, int32_t value)
{
    StepEditScope scope(this);
    const int32_t size = seqSize();
    for (int32_t i = 0; i < size; ++i)
        setParamQuiet(paramId, uint32_t(i), ParamValue::fromInt(value));
}

// --- the value helpers of generate and evolve ---

int32_t Sequencer::randomStepInRange()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    const double r = double(nextRandom());
    // Rounding gives the two outer steps half the chance of an inner one. For start 2 and end 6 a
    // draw of 0.5 gives step 4.
    if (start <= end)
        return start + int32_t(std::lround(r * double(end - start)));
    // For a wrapping range k counts through its steps, and values above end jump over the gap.
    // With start 6, end 2 and size 8, k runs from 0 to 4: 0 to 2 stand for themselves, 3 becomes 6
    // and 4 becomes 7.
    const int32_t k = int32_t(std::lround(r * double(end - start + seqSize())));
    return k <= end ? k : k + start - end - 1;
}

void Sequencer::pickTwoRandomSteps(int32_t* a, int32_t* b)
{
    *a = randomStepInRange();
    *b = randomStepInRange();
    // One more try and no loop, which would never finish in a range of one step. The two steps can
    // therefore still be equal.
    if (*a == *b)
        *b = randomStepInRange();
}

void Sequencer::swapStepValues(int32_t a, int32_t b, uint32_t paramId)
{
    if (a < 0 || b < 0)
        return;
    StepEditScope scope(this);
    // Both values are read before either is written, otherwise the second write would return the
    // value just stored. Equal steps simply get their own value back.
    const ParamValue va = getIndexedParamById(paramId, uint32_t(a));
    const ParamValue vb = getIndexedParamById(paramId, uint32_t(b));
    setParamFromCtlr(paramId, uint32_t(a), vb);
    setParamFromCtlr(paramId, uint32_t(b), va);
}

void Sequencer::moveIndxedFloatValue(uint32_t paramId, int32_t step, float offset, float min, float max)
{
    if (step < 0)
        return;
    const float orig = getIndexedFloatParam(paramId, uint32_t(step));
    float v;
    // A coin toss picks the direction, and a move that would cross the bound on that side goes the
    // other way: 11 plus 3 with a maximum of 12 becomes 8. A value in range stays in range as long
    // as the offset is at most half of max - min.
    if (nextRandom() < 0.5f) {
        v = orig - offset;
        if (v < min)
            v = orig + offset;
    } else {
        v = orig + offset;
        if (v > max)
            v = orig - offset;
    }
    log("Seq.moveIndxedFloatValue, paramId: %d step: %d offset: %f orig: %f new: %f\n", int(paramId), int(step),
        double(offset), double(orig), double(v));
    setParamFromCtlr(paramId, uint32_t(step), ParamValue::fromFloat(v));
}

void Sequencer::setRandomFloatStepValue(uint32_t paramId, int32_t step, float min, float max)
{
    if (step >= 0)
        setParamFromCtlr(paramId, uint32_t(step), ParamValue::fromFloat(min + nextRandom() * (max - min)));
}

void Sequencer::setRandomIntStepValue(uint32_t paramId, int32_t step, int32_t lo, int32_t hi)
{
    // Both limits can occur, each with half the chance of a value between them. For 1 to 4 a draw
    // of 0.5 gives 1.5, rounded to 2, so 3. A negative step uses no draw.
    if (step >= 0)
        setParamFromCtlr(paramId, uint32_t(step),
                         ParamValue::fromInt(lo + int32_t(std::lround(double(nextRandom()) * double(hi - lo)))));
}

void Sequencer::randIntValByRange(uint32_t paramId, int32_t step, int32_t current, int32_t range, int32_t min,
                                  int32_t max)
{
    // Both draws are taken before the step is checked, so a call always consumes two random
    // numbers.
    const float r1 = nextRandom();
    const float r2 = nextRandom();
    // The distance is 1 to range and never 0 for a range of at least 1. A range of 4 and a draw of
    // 0.5 give 2 + 1 = 3.
    const int32_t amount = int32_t(std::lround(double(range - 1) * double(r2))) + 1;
    int32_t v = r1 > 0.5f ? current + amount : current - amount;
    // std::clamp requires its lower limit not to exceed the upper one. The inner max guarantees
    // that, and a max below min results in min.
    v = std::clamp(v, min, std::max(min, max));
    log("Sequencer.randIntValByRange, curr: %d range: %d, rand1: %f rand2: %f moveAmt: %d newVal: %d\n",
        int(current), int(range), double(r1), double(r2), int(amount), int(v));
    if (step >= 0)
        setParamFromCtlr(paramId, uint32_t(step), ParamValue::fromInt(v));
}

int32_t Sequencer::randomWeightedDigit()
{
    // Weights 3, 3, 7, 15, 30, 40, 30, 15, 7, 3 (of 153) as running bounds.
    static constexpr float kBounds[] = {3, 6, 13, 28, 58, 98, 128, 143, 150};
    // The digit is the first whose running bound lies above x: 60 is past 58 but below 98 and
    // gives 5, the likeliest digit. From 150 upwards no bound matches and the result is 9.
    const float x = 153.0f * nextRandom();
    for (int32_t d = 0; d < 9; ++d)
        if (x < kBounds[d])
            return d;
    return 9;
}

// Rounding makes 0 and 9 half as likely as the digits between them.
int32_t Sequencer::randomDigit() { return int32_t(std::lround(double(nextRandom()) * 9.0)); }

// Gives 0 to 11, again with the two outer values at half the chance of the others.
int32_t Sequencer::randomSemitone() { return int32_t(std::lround(double(nextRandom()) * 11.0)); }

} // namespace ostrel_module
