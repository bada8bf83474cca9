/*
 * Plays a row of steps whose values are gate lengths, writing a gate, a trigger and the step
 * number per control frame. render feeds the clock's beat to stepWatcher and gateGen, then learns
 * from runClockedFrame whether a step fires. A fired step goes to startStepGates, which turns the
 * step value, the gate time and the divide input into a gate length and repeat count for the
 * generator. Resets and locates put both timers back in step with the sequencer. The rest defines
 * ports and parameters and handles edits of step values.
 */
#include "module/sequencer/GateSeq.h"

#include "base/Log.h"
#include "base/RandomNumber.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/sequencer/GateGenerator.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::ClockWatcher;
using ostrel_model::GateGenerator;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;

namespace {

struct GateSeqPortRow {
    const char* name;
    uint32_t type, direction, index, portId, subType;
};

// The index counts within a direction, not along the table: inputs use 0, 1 and 3, outputs 0 to 2.
constexpr GateSeqPortRow kGateSeqPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, GateSeq::kClockInPortId, 0},
    {"Trigger In", Port::kTypeCv, Port::kDirInput, 1, GateSeq::kTriggerInPortId, 0},
    {"Divide In", Port::kTypeCv, Port::kDirInput, 3, GateSeq::kDivideInPortId, 0},
    {"Gate Out", Port::kTypeCv, Port::kDirOutput, 0, GateSeq::kGateOutPortId, 2},
    {"Trigger Out", Port::kTypeCv, Port::kDirOutput, 1, GateSeq::kTriggerOutPortId, 2},
    {"Step Num Out", Port::kTypeCv, Port::kDirOutput, 2, GateSeq::kStepNumOutPortId, 2},
};

// The frames a buffer covers of this render, and its samples; null without a buffer.
template <class T>
T* gateSeqView(MediaBuffer* buffer, uint32_t* frames)
{
    // The element size has to match T, since Clock In is read as double and the CV ports as float.
    // A mismatch counts as no buffer and leaves frames as it was.
    if (!buffer || buffer->getElementSize() != sizeof(T))
        return nullptr;
    *frames = std::min(*frames, buffer->getNumFrames());
    return static_cast<T*>(buffer->getView());
}

} // namespace

// --- definition ---

ModuleMeta* GateSeq::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->log("GateSeq.createModuleMeta\n");
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    meta->initPortMetaList(uint32_t(sizeof kGateSeqPorts / sizeof kGateSeqPorts[0]));
    for (const GateSeqPortRow& row : kGateSeqPorts) {
        PortMeta* p = PortMeta::create(mm);
        if (!p)
            continue;
        p->setName(ostrel_base::String::create(mm, row.name));
        p->setType(row.type);
        p->setSubType(row.subType);
        p->setDirection(row.direction);
        p->setIndex(row.index);
        p->setPortId(row.portId);
        p->setNumChannels(1);
        meta->addPortMeta(p);
    }
    meta->log("GateSeq.createModuleMeta, call Sequencer setupParamMeta\n");
    Sequencer::addCommonParams(meta);
    meta->log("GateSeq.createModuleMeta, paramCount: %d\n", int(meta->getParamCount()));
    uint32_t n = 0;
    if (ParamMeta* p = defineFloatParam(meta, &n, kGateTime, "Gate Time", 0x4, 0, 0.0f, 2.0f, 1.0f))
        p->setKeyName("LengthScale");
    if (ParamMeta* p = defineIntParam(meta, &n, kDivideInParam, "Divide In Port", 0x40, 4, 3, 0, 0))
        p->setValueType(ParamMeta::kValuePortRef);
    definePortRefParam(meta, &n, "Trigger Out", kTriggerOutParam, 1);
    definePortRefParam(meta, &n, "Curr Step Out", kCurrStepOutParam, 2);
    meta->finalize();
    return meta;
}

GateSeq* GateSeq::create(MemoryManager* mm)
{
    GateSeq* module = Object::construct<GateSeq>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

Object* GateSeq::createStoredDefault(MemoryManager* mm)
{
    GateSeq* module = create(mm);
    if (module)
        module->setUpAsNewModule(createModuleMeta(mm), kName);
    return module;
}

// --- lifecycle ---

void GateSeq::makeRuntimeObjects()
{
    // Runs from both initSelf and initFromStream, as neither object is written to the stream.
    log("GateSeq.initSelf\n");
    ostrel_base::assignRetained(stepWatcher, ClockWatcher::create(MM()));
    if (stepWatcher) {
        stepWatcher->fireTimer(kInitialStepTimer);
        stepWatcher->setAutoReset(0);
    }
    ostrel_base::assignRetained(gateGen, GateGenerator::create(MM()));
    // Forgets the cached offset, so that gateTime looks it up again in the module's definition.
    gateTimeAt = -1;
}

void GateSeq::initSelf()
{
    Sequencer::initSelf();
    makeRuntimeObjects();
}

void GateSeq::deInit()
{
    ostrel_base::releaseAndClear(stepWatcher);
    ostrel_base::releaseAndClear(gateGen);
    Sequencer::deInit();
}

Object* GateSeq::clone()
{
    log("GateSeq.clone\n");
    return cloneWithMemoryManager(MM());
}

Object* GateSeq::cloneWithMemoryManager(MemoryManager* mm) { return cloneAs<GateSeq>(mm); }

void GateSeq::print() { ostrel_base::outPrintf("GateSeq[]"); }

void GateSeq::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Sequencer::traverse(visitor, arg);
    visitor->visit(stepWatcher, arg);
    visitor->visit(gateGen, arg);
}

void GateSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Sequencer::initFromStream(in, refNum);
    makeRuntimeObjects();
    // The base reads its own part first; this moves on past the class's own segment, from which no
    // field is read.
    in->nextSegment();
}

void GateSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Sequencer::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

// --- events and parameters ---

void GateSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kRandomizeEvent:
        randomizeBySetting();
        return;
    case kClearAllEvent:
        setAllStepsFloat(kStepValue, 0.0f);
        return;
    case kHalfAllEvent:
        setAllStepsFloat(kStepValue, 0.5f);
        return;
    default:
        Sequencer::handleEvent(event, result1, result2);
    }
}

ParamValue GateSeq::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    if (paramId != kStepValue || !generator)
        return Sequencer::randomParamValue(paramId, index, generator);
    // Half the steps keep a gate, of any length; the others fall silent.
    const float r = generator->nextFloat();
    const float v = r >= 0.5f ? generator->nextFloat() : 0.0f;
    const ParamValue value = ParamValue::fromFloat(v);
    setParamFromCtlr(kStepValue, index, value);
    return value;
}

void GateSeq::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    Sequencer::paramWasSet(paramId, index, oldValue, newValue);
    // A size change rebuilds the randomizable list of the module's own definition in the
    // base; the type's definition is never written.
    if (paramId != kStepValue || inStepEdit())
        return;
    // Group edit: every other selected step moves by the same amount.
    const float delta = newValue.getFloat() - oldValue.getFloat();
    // Looked up once for the loop; a negative position means no select parameter, and no step is
    // then moved.
    const int32_t selectAt = commonParamPosition(kStepSelect);
    const int32_t size = seqSize();
    // While this scope lives, inStepEdit makes paramWasSet return early for the sets below, so one
    // edit does not set off further group edits.
    StepEditScope scope(this);
    for (int32_t j = 0; j < size && selectAt >= 0; ++j) {
        // The edited step already has its new value, and steps whose select value is not 1 stay as
        // they are. An edit from 0.3 to 0.5 moves a selected step from 0.4 to 0.6.
        if (j == int32_t(index) || getIndexedIntParamByOffset(selectAt, uint32_t(j)) != 1)
            continue;
        const float v = std::clamp(stepValue(j), 0.0f, 1.0f) + delta;
        setParamById(kStepValue, uint32_t(j), ParamValue::fromFloat(v), 0, 0, kFromController);
    }
}

void GateSeq::autoConnect()
{
    log("GateSeq.autoConnect\n");
    if (!getGroup())
        return;
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kDivideInParam, Port::kTypeCv, 5, Port::kDirOutput, 1);
}

void GateSeq::getParamRangeAsFloat(uint32_t paramId, int32_t index, ParamMeta* meta, float* min, float* max)
{
    if (paramId == kStepValue) {
        if (min)
            *min = 0.0f;
        if (max)
            *max = 1.0f;
        return;
    }
    Sequencer::getParamRangeAsFloat(paramId, index, meta, min, max);
}

void GateSeq::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        Sequencer::setParamFromNormalized(paramId, index, value);
        return;
    }
    // The step range is 0 to 1, so a normalized value is passed on without scaling.
    setParamNotify(kStepValue, index, ParamValue::fromFloat(value));
    setSessionChanged();
}

void GateSeq::handleOscAssn(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        Sequencer::handleOscAssn(paramId, index, value);
        return;
    }
    setParamNotify(kStepValue, index, ParamValue::fromFloat(value));
    setSessionChanged();
}

// --- the sequencer's hooks ---

void GateSeq::seqReset() { resetSteps(1, 1, 1); }

void GateSeq::resetSteps(uint32_t doReset, uint32_t resetGenerator, uint32_t resetOutputs)
{
    Sequencer::resetSteps(doReset, resetGenerator, resetOutputs);
    // The first clock frame after a reset plays the first step at once.
    if (stepWatcher)
        stepWatcher->resetWithFired(1);
    // resetOutputs decides about the gate generator; resetGenerator is only passed on to the base.
    if (resetOutputs && gateGen)
        gateGen->reset();
}

void GateSeq::locate(double beat)
{
    Sequencer::locate(beat);
    if (gateGen)
        gateGen->reset();
}

void GateSeq::locateDone(uint32_t atStepStart, float beat, float stepLength, float offset)
{
    // atStepStart becomes the watcher's fired flag, so a position on a step's start plays that
    // step at once; offset is the count already run within a step of stepLength.
    if (stepWatcher)
        stepWatcher->setState(atStepStart, beat, stepLength, offset);
}

// --- gates ---

float GateSeq::gateFraction(float v, float t)
{
    // Silent and full steps keep their value whatever the gate time, so a long gate time cannot
    // open a silent step.
    if (v <= 0.0f || v >= 1.0f)
        return v;
    // Up to 1 the gate time scales the value towards 0; from 1 to 2 it moves it towards 1. A value
    // of 0.4 gives 0.2 at gate time 0.5, 0.7 at 1.5 and 1 at 2.
    return t <= 1.0f ? v * t : v + (t - 1.0f) * (1.0f - v);
}

uint32_t GateSeq::divisions(float divideIn, float fraction)
{
    // A full gate has off segments of length 0, so repeats would run together; it plays as one
    // gate.
    if (fraction == 1.0f)
        return 1;
    const int32_t d = ostrel_base::saturatingInt(double(divideIn));
    // A divide input of 0, as read when none is connected, or below gives 1. The generator needs
    // at least 1, because its last index is the unsigned 2 * count - 1.
    return uint32_t(std::clamp(d, 1, kMaxDivisions));
}

float GateSeq::gateTime()
{
    // The offset is looked up on first use and kept. While it is not found, each call tries again
    // and returns 1.0, which leaves step values unchanged.
    if (gateTimeAt < 0) {
        ModuleMeta* meta = getModuleMeta();
        ParamMeta* p = meta ? meta->getParamMetaById(kGateTime) : nullptr;
        gateTimeAt = p ? p->getOffset() : -1;
    }
    return gateTimeAt >= 0 ? getFloatParamByOffset(gateTimeAt) : 1.0f;
}

void GateSeq::startStepGates(int32_t step, float divideIn, double beat)
{
    if (!gateGen)
        return;
    const float g = gateFraction(stepValue(step), gateTime());
    // Lengths are in beats. With 0.25 beats per step, a fraction of 0.5 and 2 divisions, the gate
    // length is 0.125 and each of the four segments lasts 0.5 * 0.125 = 0.0625 beats.
    const double b = double(beatsPerStep());
    gateGen->start(divisions(divideIn, g), b, double(g) * b, g);
    // The step starts at this frame's beat: the generator takes it now, so that its first
    // gate counts from here rather than from the next frame (a frame too long).
    gateGen->update(beat);
}

// --- render ---

void GateSeq::render(RenderContext* context)
{
    if (!context)
        return;
    uint32_t frames = context->getNumCtlFrames();
    auto bufferOf = [&](uint32_t portId) {
        Port* port = getPortById(portId);
        return port ? port->getBuffer(context) : nullptr;
    };
    // Each of these calls can shorten frames, so the loops stay inside the shortest output. An
    // output without a buffer is null and is skipped.
    float* gateOut = gateSeqView<float>(bufferOf(kGateOutPortId), &frames);
    float* trigOut = gateSeqView<float>(bufferOf(kTriggerOutPortId), &frames);
    float* stepOut = gateSeqView<float>(bufferOf(kStepNumOutPortId), &frames);

    // Bypass returns before the clock work: neither timer moves and no step fires, but the step
    // number is still written.
    if (intAtPos(kBypassParamId) != 0) {
        const float s = float(currStep());
        for (uint32_t i = 0; i < frames; ++i) {
            if (gateOut)
                gateOut[i] = 0.0f;
            if (trigOut)
                trigOut[i] = 0.0f;
            if (stepOut)
                stepOut[i] = s;
        }
        return;
    }

    // Inputs shorter than the outputs (or missing) read as no clock and 0.
    uint32_t clockFrames = frames, trigFrames = frames, divFrames = frames;
    const double* clockIn = gateSeqView<const double>(bufferOf(kClockInPortId), &clockFrames);
    const float* trigIn = gateSeqView<const float>(bufferOf(kTriggerInPortId), &trigFrames);
    const float* divIn = gateSeqView<const float>(bufferOf(kDivideInPortId), &divFrames);

    int32_t playMode = 0, playStop = 0;
    const bool running = beginClockedRender(context, &playMode, &playStop);
    if (!running) {
        for (uint32_t i = 0; gateOut && i < frames; ++i)
            gateOut[i] = 0.0f;
        // While stopped, the block's last trigger sample is still recorded, so the stored trigger
        // value follows the input. NaN is stored as 0, since ordered comparisons with NaN are
        // false.
        if (playMode >= kPlayTrigPlay && trigIn && trigFrames > 0) {
            const float last = trigIn[trigFrames - 1];
            setLastTrigger(std::isnan(last) ? 0.0f : last);
        }
        return;
    }

    // The current step changes only with a step fired in the same frame.
    float s = float(currStep());
    for (uint32_t i = 0; i < frames; ++i) {
        const double beat = clockIn && i < clockFrames ? clockIn[i] : -1.0;
        // Both timers take this frame's beat before runClockedFrame is handed stepWatcher, so a
        // step can fire in the very frame its beat arrives. Without a clock sample the beat is -1.
        if (stepWatcher)
            stepWatcher->update(beat);
        if (gateGen)
            gateGen->update(beat);
        const float trigger = trigIn && i < trigFrames ? trigIn[i] : 0.0f;
        bool active = false;
        const bool fired = runClockedFrame(context, stepWatcher, i, playMode, playStop, trigger, &active);
        float trig = 0.0f;
        if (fired) {
            const int32_t step = currStep();
            // The divide input is read in the fired frame alone, so a change during a step waits
            // for the next one. Coming after the generator's update above, this replaces whatever
            // segment the old step had reached.
            startStepGates(step, divIn && i < divFrames ? divIn[i] : 0.0f, beat);
            trig = 1.0f;
            s = float(step);
        }
        // Read after startStepGates, so the gate opens in the same frame as the trigger; an
        // inactive frame is silent.
        if (gateOut)
            gateOut[i] = active && gateGen ? gateGen->getGate() : 0.0f;
        if (trigOut)
            trigOut[i] = active ? trig : 0.0f;
        if (stepOut)
            stepOut[i] = s;
    }
}

} // namespace ostrel_module
