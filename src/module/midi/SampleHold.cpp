/*
 * Samples a control signal into a short history, one step per trigger edge, and holds that history
 * on the outputs. The two tables at the top feed createModuleMeta, and their port indexes are the
 * ones render passes to getPortBuffer. render carries stages and prevTrigger from one block to the
 * next, so an edge that falls on a block boundary is still found. handleEvent turns the two reset
 * events into a call to reset().
 */
#include "module/midi/SampleHold.h"

#include "base/Event.h"
#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

// The fifth value is the port's index within its direction, counted separately for inputs and
// outputs: CV Out 3 is output 2, the buffer render fills from stages[2].
constexpr IoPortRow sampleHoldPorts[] = {
    {"CV In", false, Port::kTypeCv, Port::kDirInput, 0, SampleHold::kCvInPort, 1, 0},
    {"Trig In", false, Port::kTypeCv, Port::kDirInput, 1, SampleHold::kTrigInPort, 1, 0},
    {"CV Out 1", false, Port::kTypeCv, Port::kDirOutput, 0, 351, 1, 0},
    {"CV Out 2", false, Port::kTypeCv, Port::kDirOutput, 1, 352, 1, 0},
    {"CV Out 3", false, Port::kTypeCv, Port::kDirOutput, 2, 353, 1, 0},
    {"CV Out 4", false, Port::kTypeCv, Port::kDirOutput, 3, 354, 1, 0},
    {"CV Out 5", false, Port::kTypeCv, Port::kDirOutput, 4, 355, 1, 0},
    {"CV Out 6", false, Port::kTypeCv, Port::kDirOutput, 5, 356, 1, 0},
    {"CV Out 7", false, Port::kTypeCv, Port::kDirOutput, 6, 357, 1, 0},
    {"CV Out 8", false, Port::kTypeCv, Port::kDirOutput, 7, 358, 1, 0},
};

// Each port id returns here as the id of a port reference with the same index as in the port
// table: 353 is output 2 in both.
constexpr IoParamRow sampleHoldParams[] = {
    {SampleHold::kCvInPort, "CV In Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {SampleHold::kTrigInPort, "Trig In Port", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {351, "CV Out 1 Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {352, "CV Out 2 Port", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {353, "CV Out 3 Port", IoParamRow::kPortRef, 0xC0, 1, 2, 0, 0},
    {354, "CV Out 4 Port", IoParamRow::kPortRef, 0xC0, 1, 3, 0, 0},
    {355, "CV Out 5 Port", IoParamRow::kPortRef, 0xC0, 1, 4, 0, 0},
    {356, "CV Out 6 Port", IoParamRow::kPortRef, 0xC0, 1, 5, 0, 0},
    {357, "CV Out 7 Port", IoParamRow::kPortRef, 0xC0, 1, 6, 0, 0},
    {358, "CV Out 8 Port", IoParamRow::kPortRef, 0xC0, 1, 7, 0, 0},
    {SampleHold::kOutValueParam, "Out Value", IoParamRow::kFloat, 0x0, SampleHold::kStages, -9999.0f, 9999.0f,
     0.0f},
};

} // namespace

ostrel_model::ModuleMeta* SampleHold::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, sampleHoldPorts,
                             std::size(sampleHoldPorts), sampleHoldParams, std::size(sampleHoldParams));
}

void SampleHold::initSelf()
{
    StandardModule::initSelf();
    // With 0 as the previous sample, a trigger already high on the first rendered frame counts as
    // an edge.
    prevTrigger = 0.0f;
    std::fill(std::begin(stages), std::end(stages), 0.0f);
}

void SampleHold::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    if (!event)
        return;
    if (event->getType() == kClockWasReset) {
        logAt(2, "SampleHold, clock reset\n");
        reset();
    } else if (event->getType() == kSequencerReset) {
        logAt(2, "SampleHold, seq reset\n");
        reset();
    }
}

void SampleHold::reset()
{
    StandardModule::reset();
    // The previous trigger sample stays: a trigger held high across the reset is no new edge.
    for (uint32_t k = 0; k < kStages; ++k) {
        stages[k] = 0.0f;
        // render writes this value only on a trigger, so without the write here the old numbers
        // would stay until the next one.
        setIndexedFloatParam(kOutValueParam, k, 0.0f);
    }
}

void SampleHold::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const uint32_t n = context->getNumCtlFrames();
    CvView outs[kStages];
    for (uint32_t k = 0; k < kStages; ++k)
        outs[k] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, k));
    // Bypass returns before the trigger is read, so prevTrigger keeps the last sample from before
    // it: a trigger that was 0 then and is high afterwards samples once.
    if (getIntParamByOffset(kBypassOffset) != 0) {
        for (const CvView& out : outs)
            zeroCv(out, n);
        return;
    }
    const CvView in = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    const CvView trig = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 1));
    for (uint32_t f = 0; f < n; ++f) {
        const float t = cvAt(trig, f);
        // Only a step up from exactly 0 samples: 0.5 -> 1 or -1 -> 1 does not.
        if (prevTrigger == 0.0f && t > 0.0f) {
            // Runs from the top down so that each stage takes its neighbour's old value: 3, 2, 1
            // with an input of 5 becomes 5, 3, 2. Going up would copy stage 0 into them all.
            for (uint32_t k = kStages - 1; k > 0; --k) {
                stages[k] = stages[k - 1];
                setIndexedFloatParam(kOutValueParam, k, stages[k]);
            }
            stages[0] = cvAt(in, f);
            setIndexedFloatParam(kOutValueParam, 0, stages[0]);
        }
        // Updated on every frame, so a held trigger samples once: 0, 1, 1, 0, 1 samples on the
        // second and fifth frames.
        prevTrigger = t;
        // Runs after the shift, so a new sample reaches the outputs in the trigger's own frame.
        for (uint32_t k = 0; k < kStages; ++k)
            if (f < outs[k].frames)
                outs[k].samples[f] = stages[k];
    }
}

} // namespace ostrel_module
