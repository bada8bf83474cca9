/*
 * Turns a gate into an envelope, one control frame at a time, and writes it, mapped to an output
 * range, into a CV buffer. A rising gate in render sets the run switch, whose change comes back
 * through paramWasSet and startAttack to setStage. From then on stepStage moves the position and
 * picks the next stage, and valueAt turns stage and position into a level. The curve exponents are
 * kept apart from that running state: preProdSetup works them out from the parameters and
 * paramWasSet renews them.
 */
#include "module/midi/Envelope.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/session/Group.h"
#include "module/midi/IoModuleMeta.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using ER = IoParamRow;

constexpr IoPortRow kEnvelopePorts[] = {
    {"Gate In", false, Port::kTypeCv, Port::kDirInput, 0, Envelope::kGateInPort, 1, 0},
    {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, Envelope::kCvOutPort, 1, 0},
};

// The times are in seconds: calcIncrement multiplies them by 1000 to get milliseconds. The
// ModTargetLink rows are stored by this module too, and paramWasSet hands their changes on to
// target.
constexpr IoParamRow kEnvelopeParams[] = {
    {Envelope::kAttack, "Attack", ER::kFloat, 0xc, 0, 0.0f, 1000.0f, 0.5f},
    {Envelope::kAttackCurve, "Attack Curve", ER::kFloat, 0xc, 0, -1.0f, 1.0f, 0.4f},
    {Envelope::kHoldTime, "Hold Time", ER::kFloat, 0x4, 0, 0.0f, 1000.0f, 0.5f},
    {Envelope::kDecay, "Decay", ER::kFloat, 0xc, 0, 0.0f, 1000.0f, 0.5f},
    {Envelope::kDecayCurve, "Decay Curve", ER::kFloat, 0xc, 0, -1.0f, 1.0f, 0.4f},
    {Envelope::kSustain, "Sustain", ER::kFloat, 0x4, 0, 0.0f, 1.0f, 0.5f},
    {Envelope::kRelease, "Release", ER::kFloat, 0xc, 0, 0.0f, 1000.0f, 0.5f},
    {Envelope::kReleaseCurve, "Release Curve", ER::kFloat, 0xc, 0, -1.0f, 1.0f, 0.4f},
    {Envelope::kEnvRange, "Env Range", ER::kInt, 0x0, 0, 0, 2, 1},
    {Envelope::kTimeMode, "Time Mode", ER::kInt, 0x4, 0, 0, 1, 0},
    {Envelope::kEnvMode, "Env Mode", ER::kInt, 0x4, 0, 0, 1, 0},
    {Envelope::kGateInPort, "Gate In", ER::kPortRef, 0xc0, 1, 0, 0, 0},
    {Envelope::kCvOutPort, "Ctl Dest Port", ER::kPortRef, 0xc0, 1, 0, 0, 0},
    {Envelope::kOutMin, "Ouput Min Value", ER::kFloat, 0x10, 0, -99999.0f, 99999.0f, 0.0f},
    {Envelope::kOutMax, "Output Max Value", ER::kFloat, 0x10, 0, -99999.0f, 99999.0f, 1.0f},
    {Envelope::kCurrValue, "Curr Value", ER::kFloat, 0x0, 0, 0.0f, 1.0f, 0.0f},
    {Envelope::kTimeValue, "Time Value", ER::kFloat, 0x0, 0, 0.0f, 1.0f, 0.0f},
    {Envelope::kCurrStage, "Curr Env Stage", ER::kInt, 0x0, 0, 0, 5, 0},
    {Envelope::kReset, "Reset", ER::kInt, 0x2000c, 0, 0, 1, 0},
    {Envelope::kRunState, "RunState", ER::kInt, 0x800c, 0, 0, 1, 0},
    {ModTargetLink::kModuleId, "ModuleId", ER::kInt, 0x8, 0, 0, 10000, 0},
    {ModTargetLink::kParamId, "ParamId", ER::kInt, 0x8, 0, 0, 10000, 0},
    {ModTargetLink::kParamIndex, "ParamIndex", ER::kInt, 0xc, 0, 1, 128, 1},
    {ModTargetLink::kMuteParamMod, "Mute Param Mod", ER::kInt, 0xc, 0, 0, 1, 0},
    {ModTargetLink::kDataRate, "Data Rate", ER::kInt, 0x8, 0, 0, 2, 0},
};

// x^e over 0..1; a position at or past the end of a segment is its end.
float envelopePow(float x, float e) { return std::pow(std::clamp(x, 0.0f, 1.0f), e); }

} // namespace

ostrel_model::ModuleMeta* Envelope::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kEnvelopePorts,
                             std::size(kEnvelopePorts), kEnvelopeParams, std::size(kEnvelopeParams));
}

void Envelope::initSelf()
{
    StandardModule::initSelf();
    initEnvelopeState();
}

void Envelope::initEnvelopeState()
{
    stage = kIdle;
    position = 0.0f;
    steps = 0;
    increment = kInitialIncrement;
    lastGate = 0.0f;
    displayInterval = kDisplayIntervalMs;
    displayTime = 0.0f;
}

void Envelope::deInit()
{
    target.release();
    StandardModule::deInit();
}

void Envelope::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    target.traverse(visitor, arg);
}

// After the base class's data comes only a segment header, with no envelope state behind it.
// localStreamSize and streamSize count the same kSegmentSize, so stored data added here has to be
// counted there as well.
void Envelope::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

// Reads in the order writeToStream wrote: the base data first, then on past the envelope's own
// segment. The running state is not stored, so a loaded envelope starts idle.
void Envelope::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    initEnvelopeState();
    logAt(ostrel_base::kLogTrace, "Envelope.initFromStream\n");
    in->nextSegment();
}

// --- production ---

void Envelope::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    target.create(this);
    // paramWasSet renews an exponent only when its curve is set, so the first values are worked
    // out here. Until then all three are 1, a straight line.
    exponent[0] = calcCurveExponent(kAttackCurve);
    exponent[1] = calcCurveExponent(kDecayCurve);
    exponent[2] = calcCurveExponent(kReleaseCurve);
}

void Envelope::initProdData()
{
    StandardModule::initProdData();
    ModTargetLink::subscribeToSession(this);
}

void Envelope::moduleWasDeleted(ostrel_model::Module* deleted)
{
    StandardModule::moduleWasDeleted(deleted);
    target.moduleWasDeleted(deleted);
}

void Envelope::autoConnect()
{
    if (getGroup())
        setPortRefParamToGroupPort(kGateInPort, Port::kTypeCv, 2, Port::kDirOutput,
                                   uint32_t(ostrel_model::Group::kSearchUp));
}

void Envelope::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    log("Envelop.presetWasSet, presetNum: %d\n", int(presetNum));
    updateModulationTargets();
}

void Envelope::updateModulationTargets() { target.updateTargets(this); }

void Envelope::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    switch (event ? event->getType() : 0) {
    case kTrigger:
        log("trig env!\n");
        startAttack();
        return;
    case kSeqReset:
        log("reset env!\n");
        startAttack();
        return;
    case ModTargetLink::kSessionSetUp:
    case ModTargetLink::kRefreshModules:
        updateModulationTargets();
        return;
    default:
        StandardModule::handleEvent(event, result1, result2);
        return;
    }
}

void Envelope::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    // Just the step from 0 to 1 restarts the envelope; writing 1 over 1, or going back to 0, does
    // nothing.
    case kReset:
        if (oldValue.getInt() == 0 && newValue.getInt() == 1)
            startAttack();
        return;
    // setStage writes 0 to this switch when the envelope ends, and that must not start it again.
    case kRunState:
        if (newValue.getInt() > 0)
            startAttack();
        return;
    case kAttackCurve:
        // calcCurveExponent reads the stored parameter and not newValue, so it counts on the value
        // being stored before this call.
        exponent[0] = calcCurveExponent(kAttackCurve);
        return;
    case kDecayCurve:
        exponent[1] = calcCurveExponent(kDecayCurve);
        return;
    case kReleaseCurve:
        exponent[2] = calcCurveExponent(kReleaseCurve);
        return;
    default:
        target.paramWasSet(this, paramId, newValue);
        return;
    }
}

bool Envelope::isTimeParam(uint32_t paramId) const
{
    return paramId == kAttack || paramId == kDecay || paramId == kHoldTime || paramId == kRelease;
}

void Envelope::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    if (!isTimeParam(paramId)) {
        StandardModule::setParamFromNormalized(paramId, index, value);
        return;
    }
    const int32_t range = getIntParam(kEnvRange);
    // With range 1 a value of 0.5 sets 5 seconds, with range 2 it sets 50.
    const float scale = range <= 0 ? 1.0f : (range == 1 ? 10.0f : 100.0f);
    setParamById(paramId, index, ParamValue::fromFloat(value * scale), 1, 0, kFromController);
    setSessionChanged();
}

void Envelope::handleOscAssn(uint32_t paramId, uint32_t index, float value)
{
    if (!isTimeParam(paramId)) {
        StandardModule::handleOscAssn(paramId, index, value);
        return;
    }
    // The value comes off the network: only a finite 0..1 sets a time.
    if (!std::isfinite(value)) {
        logWarning("Envelope.handleOscAssn, value is not a finite number, paramId: %d\n", int(paramId));
        return;
    }
    setParamFromNormalized(paramId, index, std::clamp(value, 0.0f, 1.0f));
}

// --- the envelope ---

float Envelope::curveExponent(float c) { return float(c >= 0.0f ? 8.0 * double(c) + 1.0 : 0.9 * double(c) + 1.0); }

// A curve of 0 gives exponent 1, a straight line; 0.4 gives 4.2, so an attack is only at about
// 0.05 halfway through and rises late; -1 gives 0.1, which rises almost at once.
float Envelope::calcCurveExponent(uint32_t curveParamId)
{
    const float c = getFloatParam(curveParamId);
    const float e = curveExponent(c);
    log("Envelope calcCurveExponent, curveAmt: %f curveExp: %f\n", double(c), double(e));
    return e;
}

// Gives the part of the stage that one control frame covers: 0.5 seconds at 1 ms per frame is 1 /
// 500 = 0.002. Idle and sustain have no length and get 0.
float Envelope::calcIncrement(uint32_t s, float msPerCtlFrame)
{
    uint32_t paramId = 0;
    switch (s) {
    case kAttackStage:
        paramId = kAttack;
        break;
    case kHoldStage:
        paramId = kHoldTime;
        break;
    case kDecayStage:
        paramId = kDecay;
        break;
    case kReleaseStage:
        paramId = kRelease;
        break;
    default:
        return 0.0f;
    }
    // A time of 0 gives an infinite step: the stage ends after one frame.
    return msPerCtlFrame / (getFloatParam(paramId) * 1000.0f);
}

// The one place that changes stage while running. Steps and position restart with it, because the
// position is counted from the start of the stage. The increment is worked out here and then kept,
// so a time changed in the middle of a stage counts only from the next time that stage is entered.
void Envelope::setStage(uint32_t s, float msPerCtlFrame)
{
    stage = s;
    position = 0.0f;
    steps = 0;
    increment = calcIncrement(s, msPerCtlFrame);
    if (s == kIdle)
        setIntParam(kRunState, 0);
}

float Envelope::frameMs() const
{
    ostrel_model::EngineContext* context = getEngineContext();
    return context ? float(context->getMsPerCtlSample()) : 0.0f;
}

void Envelope::startAttack()
{
    // Without a render context there is no frame length to step by.
    if (!getEngineContext())
        return;
    setStage(kAttackStage, frameMs());
}

void Envelope::stepStage(float gate, float msPerCtlFrame)
{
    // The gate is looked at only here, so a gate that falls during the attack takes effect once
    // sustain is reached, and the release starts on the following frame.
    if (stage == kSustainStage) {
        if (gate <= 0.0f)
            setStage(kReleaseStage, msPerCtlFrame);
        return;
    }
    // render keeps its own copy of the run switch for the whole cycle, so it may go on calling
    // after the release has ended within that cycle.
    if (stage == kIdle)
        return;
    ++steps;
    // With an increment of 0.25 the positions are 0.25, 0.5, 0.75 and 1; the fifth step gives
    // 1.25, which is past the end, and the next stage begins at 0.
    position = float(double(steps) * double(increment));
    // Also a NaN position (a time that is not a figure) ends the stage.
    if (!(position <= 1.0f)) {
        switch (stage) {
        case kAttackStage:
            setStage(kHoldStage, msPerCtlFrame);
            break;
        case kHoldStage:
            setStage(kDecayStage, msPerCtlFrame);
            break;
        case kDecayStage:
            setStage(kSustainStage, msPerCtlFrame);
            break;
        default:
            setStage(kIdle, msPerCtlFrame);
            break;
        }
    }
}

float Envelope::calcValue() { return valueAt(getFloatParam(kSustain)); }

float Envelope::valueAt(float s) const
{
    switch (stage) {
    case kAttackStage:
        return envelopePow(position, exponent[0]);
    case kHoldStage:
        return 1.0f;
    case kDecayStage:
        return (1.0f - s) * envelopePow(1.0f - position, exponent[1]) + s;
    case kSustainStage:
        return s;
    case kReleaseStage:
        return s * envelopePow(1.0f - position, exponent[2]);
    default:
        return 0.0f;
    }
}

void Envelope::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* outBuffer = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0);
    float* out = outBuffer ? outBuffer->getSamples() : nullptr;
    if (!out)
        return;
    const uint32_t frames = std::min(context->getNumCtlFrames(), outBuffer->getCapacity());
    // Bypass writes silence and returns before the frame loop, so stage, position and lastGate
    // stay as they were and target is not fed.
    if (getIntParam(kBypassParamId) != 0) {
        std::memset(out, 0, sizeof(float) * frames);
        return;
    }
    MediaBuffer* gateBuffer = getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0);
    const float* gate = gateBuffer ? gateBuffer->getSamples() : nullptr;
    // A gate buffer shorter than the cycle would be read past its end, so it counts as no gate at
    // all: low on every frame.
    if (gateBuffer && gateBuffer->getCapacity() < frames)
        gate = nullptr;
    const float lo = getFloatParam(kOutMin);
    const float hi = getFloatParam(kOutMax);
    int32_t run = getIntParam(kRunState);
    const float ms = float(context->getMsPerCtlSample());
    // The sustain level is read once for the cycle: nothing in the frame loop sets it.
    const float sustain = getFloatParam(kSustain);
    for (uint32_t i = 0; i < frames; ++i) {
        const float g = gate ? gate[i] : 0.0f;
        if (lastGate <= 0.0f && g > 0.0f) {
            // The setter reports the change, which starts the attack.
            setIntParam(kRunState, 1);
            // The local copy was read before the loop and does not see the setter's change;
            // without this line the following frames would not be stepped.
            run = 1;
            stepStage(g, ms);
        } else if (run > 0) {
            stepStage(g, ms);
        }
        // Kept across cycles, so a gate held high over a buffer boundary is not taken for a new
        // rise.
        lastGate = g;
        const float value = valueAt(sustain);
        // With a range of -5 to 5 a level of 0.75 comes out as 2.5. A minimum above the maximum
        // turns the envelope upside down.
        out[i] = lo + (hi - lo) * value;
        displayTime += ms;
        // The time adds up across cycles, so the panel's rate does not depend on the buffer size.
        // It gets the level before the output mapping.
        if (displayTime > displayInterval) {
            displayTime = 0.0f;
            setFloatParam(kTimeValue, position);
            setIntParam(kCurrStage, int32_t(stage));
            setFloatParam(kCurrValue, value);
        }
    }
    target.feed(context, outBuffer, frames);
}

} // namespace ostrel_module
