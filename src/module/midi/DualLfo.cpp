/*
 * Renders two low-frequency oscillators and their mix into three CV buffers, one block at a time.
 * Events and parameter changes only alter state such as phase, offset and the recalc flag; render
 * picks that up, settles the run state, refreshes the phase steps if asked, then runs the voices
 * in order or repeats their last values. Parameters are read through offsets cached per
 * definition, so cacheOffsets must come before any read by offset. Output A is handed to the
 * modulation target at the end of each block that is not bypassed.
 */
#include "module/midi/DualLfo.h"

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/RandomNumber.h"
#include "base/SaturatingCast.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/Port.h"
#include "model/session/Group.h"
#include "module/midi/IoModuleMeta.h"
#include "node/LfoNode.h"
#include "node/ParamModNode.h"
#include "node/SignalMath.h"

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

using R = IoParamRow;

// The fifth column numbers the CV outputs 0, 1 and 2. render asks getPortBuffer for the same
// numbers and takes them as A, B and mix, so the two must stay in step.
constexpr IoPortRow kDualLfoPorts[] = {
    {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, DualLfo::kClockInPort, 1, 0},
    {"LFO Out A", false, Port::kTypeCv, Port::kDirOutput, 0, DualLfo::kOutAPort, 1, 0},
    {"LFO Out B", false, Port::kTypeCv, Port::kDirOutput, 1, DualLfo::kOutBPort, 1, 0},
    {"LFO Out Mix", false, Port::kTypeCv, Port::kDirOutput, 2, DualLfo::kOutMixPort, 1, 0},
};

// Rows with 2 in the fifth column are the ones read with a voice index; the rows with 0 there are
// shared by both voices. In the value rows the last three figures are minimum, maximum and
// default, as in 1, 99 and 50 for the pulse width.
constexpr IoParamRow kDualLfoParams[] = {
    {DualLfo::kWaveform, "Waveform", R::kInt, 0x4, 2, 0, 4, 3},
    {DualLfo::kPulseWidth, "PulseWidth", R::kFloat, 0x4, 2, 1.0f, 99.0f, 50.0f},
    {DualLfo::kHardSync, "HardSync", R::kInt, 0x4, 2, 0, 32, 0},
    {DualLfo::kBaseUnit, "BaseUnit", R::kInt, 0xc, 2, 0, 4, 2},
    {DualLfo::kFrequency, "Frequency / Period", R::kFloat, 0xc, 2, 0.01f, 100.0f, 16.0f},
    {DualLfo::kStartPhase, "StartPhase", R::kFloat, 0xc, 2, 0.0f, 360.0f, 0.0f},
    {DualLfo::kRectify, "Rectify", R::kInt, 0x4, 2, 0, 1, 0},
    {DualLfo::kInvert, "Invert", R::kInt, 0x4, 2, 0, 1, 0},
    {DualLfo::kLevel, "Level", R::kFloat, 0x4, 2, 0.0f, 1.0f, 0.5f},
    {DualLfo::kMute, "Mute", R::kInt, 0x4, 2, 0, 1, 0},
    {DualLfo::kMixOp, "MixOp", R::kInt, 0x4, 0, 0, 1, 0},
    {DualLfo::kScopeInput, "ScopeInput", R::kInt, 0x0, 0, 0, 2, 2},
    {DualLfo::kReset, "Reset", R::kInt, 0x2000c, 0, 0, 1, 0},
    {DualLfo::kResetVoice, "Reset Voice", R::kInt, 0x2000c, 2, 0, 1, 0},
    {DualLfo::kOutputValue, "Output Value", R::kFloat, 0x0, 0, -1.0f, 1.0f, 0.0f},
    {DualLfo::kTimeValue, "Time Value", R::kFloat, 0x0, 0, 0.0f, 10000.0f, 0.0f},
    {DualLfo::kClockInPort, "Clock In Port", R::kPortRef, 0xc0, 1, 0, 0, 0},
    {DualLfo::kOutAPort, "Ctl Out Port", R::kPortRef, 0xc0, 1, 0, 0, 0},
    {DualLfo::kOutBPort, "Ctl Out Port", R::kPortRef, 0xc0, 1, 1, 0, 0},
    {DualLfo::kOutMixPort, "Ctl Out Port", R::kPortRef, 0xc0, 1, 2, 0, 0},
    {DualLfo::kOutMin, "Ouput Min Value", R::kFloat, 0xc, 0, -99999.0f, 99999.0f, -1.0f},
    {DualLfo::kOutMax, "Output Max Value", R::kFloat, 0xc, 0, -99999.0f, 99999.0f, 1.0f},
    {DualLfo::kRunMode, "RunMode", R::kInt, 0xc, 0, 0, 1, 0},
    {DualLfo::kRunState, "RunState", R::kInt, 0x800c, 0, 0, 1, 0},
    {ModTargetLink::kModuleId, "ModuleId", R::kInt, 0x8, 0, 0, 10000, 0},
    {ModTargetLink::kParamId, "ParamId", R::kInt, 0x8, 0, 0, 10000, 0},
    {ModTargetLink::kParamIndex, "ParamIndex", R::kInt, 0xc, 0, 1, 128, 1},
    {ModTargetLink::kMuteParamMod, "Mute Param Mod", R::kInt, 0xc, 0, 0, 1, 0},
    {ModTargetLink::kDataRate, "Data Rate", R::kInt, 0x8, 0, 0, 2, 0},
    {DualLfo::kLockToClock, "Lock Lfo To Clock", R::kInt, 0x0, 0, 0, 1, 0},
};

// Degrees to the range 0..360 whatever the figure (a NaN phase restarts at 0).
double dualLfoWrap(double p)
{
    // fmod of an infinity is NaN, and a NaN phase would stay NaN in every later sum, so both
    // restart the turn.
    if (!std::isfinite(p))
        return 0.0;
    // fmod keeps the sign of its first argument, hence the extra turn for negative results: 765
    // gives 45, while -30 stays -30 and becomes 330.
    p = std::fmod(p, 360.0);
    return p < 0.0 ? p + 360.0 : p;
}

// A NaN fails both comparisons and comes back unchanged.
float dualLfoClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

ostrel_model::ModuleMeta* DualLfo::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kDualLfoPorts,
                             std::size(kDualLfoPorts), kDualLfoParams, std::size(kDualLfoParams));
}

// --- lifecycle ---

void DualLfo::initSelf()
{
    StandardModule::initSelf();
    // Drops watchers from an earlier initialisation, so that running this twice does not leak
    // them.
    releaseWatchers();
    for (ostrel_model::ClockWatcher*& w : watchers) {
        w = ostrel_model::ClockWatcher::create(MM());
        // A watcher that could not be made leaves its slot null. renderVoice checks for that and
        // then sees no new beats, so that voice is never hard-synced.
        if (!w)
            continue;
        // This reference is the one that releaseWatchers gives back.
        w->retain();
        w->startTimer(kWatcherTimerBeats);
        w->setAutoReset(1);
    }
    numVoices = kVoices;
    initLfoState();
}

// Shared by initSelf and initFromStream, so a loaded module starts from the same state as a new
// one. The increments are placeholders until calcPhaseIncrements runs, and the zero last values
// are what a module that has not run yet puts out.
void DualLfo::initLfoState()
{
    running = 0;
    for (uint32_t v = 0; v < kVoices; ++v) {
        lastValue[v] = 0.0f;
        phase[v] = 0.0;
        increment[v] = 0.5;
        offset[v] = 0.0;
        held[v] = 0.5f;
    }
    scopeInterval = kScopeIntervalMs;
    scopeTime = 0.0f;
    sineTableSize = kSineTableSize;
    sineTable = ostrel_node::LfoNode::sineTable();
    recalc = 0;
}

void DualLfo::releaseWatchers()
{
    for (ostrel_model::ClockWatcher*& w : watchers)
        ostrel_base::releaseAndClear(w);
}

void DualLfo::deInit()
{
    releaseWatchers();
    target.release();
    StandardModule::deInit();
}

// The voice count is a plain field and not a parameter, and it starts at kVoices, so it is carried
// over by hand to keep a one-voice module at one voice.
Object* DualLfo::cloneWithMemoryManager(MemoryManager* mm)
{
    DualLfo* copy = cloneAs<DualLfo>(mm);
    if (copy)
        copy->numVoices = numVoices;
    return copy;
}

void DualLfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (ostrel_model::ClockWatcher* w : watchers)
        if (w)
            visitor->visit(w, arg);
    target.traverse(visitor, arg);
}

// The order must mirror initFromStream: base data, segment header, voice count. The header and the
// one count add up to kSegmentSize. Phases are not written; loading resets them.
void DualLfo::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(numVoices);
}

void DualLfo::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "DualLfo.initFromStream\n");
    initLfoState();
    in->nextSegment();
    // A segment without the count reads as two voices.
    const int32_t count = in->readIntOrDefault(int32_t(kVoices));
    // A damaged count is held to the voices there are.
    numVoices = count == 1 ? 1 : kVoices;
}

void DualLfo::fileWasLoaded(MemoryManager* mm)
{
    // The base places every preset's values against the effective definition, so an "LFO"
    // module's one-element arrays are repaired there.
    StandardModule::fileWasLoaded(mm);
    cacheOffsets();
    // A loaded module comes up switched off. With a stored RunState of 1 in RunMode 0, the first
    // render would otherwise ask the master clock to start. An offset of -1 means the definition
    // has no such parameter.
    if (off.runState >= 0) {
        setIntParamByOffset(off.runState, 0);
        queueParamChange(kRunState, 0, ParamValue::fromInt(0), 0);
    }
}

// Looks the offsets up again only when the definition pointer has changed, which makes it cheap
// enough to call at the top of every render. Without a definition all offsets are -1.
void DualLfo::cacheOffsets()
{
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    if (meta == offsetsMeta)
        return;
    offsetsMeta = meta;
    auto at = [meta](uint32_t id) { return meta ? meta->getOffsetForParamId(id) : -1; };
    off.bypass = at(kBypassParamId);
    off.waveform = at(kWaveform);
    off.pulseWidth = at(kPulseWidth);
    off.hardSync = at(kHardSync);
    off.baseUnit = at(kBaseUnit);
    off.frequency = at(kFrequency);
    off.startPhase = at(kStartPhase);
    off.rectify = at(kRectify);
    off.invert = at(kInvert);
    off.level = at(kLevel);
    off.mute = at(kMute);
    off.mixOp = at(kMixOp);
    off.scopeInput = at(kScopeInput);
    off.outMin = at(kOutMin);
    off.outMax = at(kOutMax);
    off.runMode = at(kRunMode);
    off.runState = at(kRunState);
    off.outputValue = at(kOutputValue);
    off.timeValue = at(kTimeValue);
}

void DualLfo::storeScope(uint32_t paramId, int32_t offset, float value)
{
    // What the setter does for these two (no hooks, not shared): store and queue, without
    // looking the definition up a few dozen times a second.
    if (offset < 0)
        return;
    setFloatParamByOffset(offset, value);
    queueParamChange(paramId, 0, ParamValue::fromFloat(value), 0);
}

// --- production ---

void DualLfo::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // The random waveform draws from this generator in renderVoice, so it is made here, ahead of
    // rendering.
    initRandomNumberGenerator();
    target.create(this);
}

void DualLfo::initProdData()
{
    StandardModule::initProdData();
    cacheOffsets();
    // The engine context need not be a RenderContext. If it is not, the default beats per bar and
    // 120 bpm stand in. With no context at all the frame length is 0, which gives increments of 0.
    auto* context = dynamic_cast<RenderContext*>(getEngineContext());
    const uint32_t bpb = context ? context->getEffectiveBeatsPerBar() : RenderContext::kDefaultBeatsPerBar;
    const float ms = getEngineContext() ? float(getEngineContext()->getMsPerCtlSample()) : 0.0f;
    calcPhaseIncrements(bpb, ms, context ? context->getTempo() : 120.0f);
    ModTargetLink::subscribeToSession(this);
}

void DualLfo::moduleWasDeleted(ostrel_model::Module* deleted)
{
    StandardModule::moduleWasDeleted(deleted);
    target.moduleWasDeleted(deleted);
}

void DualLfo::autoConnect()
{
    log("DualLfo.autoConnect\n");
    if (getGroup())
        setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput,
                                   uint32_t(ostrel_model::Group::kSearchUp));
}

// Copies the current scope reading into the preset about to be selected, so the switch does not
// bring back the reading stored with that preset.
void DualLfo::presetWillBeSet(int32_t presetNum)
{
    StandardModule::presetWillBeSet(presetNum);
    if (getPreset(presetNum))
        setParamByIdForPreset(kOutputValue, presetNum, ParamValue::fromFloat(getFloatParam(kOutputValue)));
}

void DualLfo::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    log("DualLfo::presetWasSet\n");
    // The new preset may name another target module or parameter, so the link is resolved again.
    updateModulationTargets();
}

void DualLfo::reset()
{
    resetVoice(0);
    resetVoice(1);
}

void DualLfo::resetVoice(uint32_t voice)
{
    if (voice >= kVoices)
        return;
    // A one-voice module has one-element parameter arrays, yet reset also resets voice 1. A voice
    // beyond the count therefore reads element 0.
    const float start = getIndexedFloatParam(kStartPhase, voice < numVoices ? voice : 0);
    log("DualLfo.resetVoice: %d startPhase: %f\n", int(voice), double(start));
    phase[voice] = start;
    // Voices in clock units work their phase out from the beat on every frame, so for them
    // clearing the offset is the part of the reset that lasts.
    offset[voice] = 0.0;
}

void DualLfo::updateModulationTargets()
{
    log("DualLfo::updateModulationTargets, this: %p pmNode: %p\n", static_cast<void*>(this),
        static_cast<void*>(target.node()));
    target.updateTargets(this);
}

void DualLfo::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    StandardModule::handleEvent(event, result1, result2);
    if (!event)
        return;
    switch (event->getType()) {
    case ModTargetLink::kSessionSetUp:
    case ModTargetLink::kRefreshModules:
        updateModulationTargets();
        break;
    case kResetVoiceCommand: {
        // Stays -1 when the event carries no usable number, which ends in the warning below. A
        // StandardCommand is searched for its argument object first and its value object second; a
        // plain Command gives its value directly.
        int64_t voice = -1;
        if (auto* sc = dynamic_cast<ostrel_base::StandardCommand*>(event)) {
            if (auto* n = dynamic_cast<ostrel_base::Integer*>(sc->getArgObject()))
                voice = n->getValue();
            else if (auto* value = dynamic_cast<ostrel_base::Integer*>(sc->getValueObject()))
                voice = value->getValue();
        } else if (auto* c = dynamic_cast<ostrel_base::Command*>(event)) {
            voice = int64_t(c->getValue());
        }
        // The range is checked in 64 bits, before narrowing, so a huge number cannot wrap round to
        // a valid voice.
        if (voice >= 0 && voice < int64_t(kVoices))
            resetVoice(uint32_t(voice));
        else
            logWarning("DualLfo, reset voice: no voice %lld\n", static_cast<long long>(voice));
        break;
    }
    case kSeqReset:
        log("LFO, seq reset\n");
        reset();
        break;
    case kClockReset:
        log("LFO, clock reset\n");
        reset();
        break;
    case kClockWasReset:
        log("LFO, clock was reset\n");
        reset();
        break;
    default:
        break;
    }
}

void DualLfo::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kBaseUnit:
    case kFrequency:
    case kStartPhase:
        // Only a flag is set here, because the tempo, bar length and frame length come from the
        // context that render has. Several changes between two blocks cost one calculation.
        recalc = 1;
        return;
    case kReset:
        log("DualLFO reset, prev: %d curr: %d\n", int(oldValue.getInt()), int(newValue.getInt()));
        // Acts on the step from 0 to 1 only, so writing 1 again or going back to 0 does not reset.
        if (oldValue.getInt() == 0 && newValue.getInt() == 1)
            reset();
        return;
    case kResetVoice:
        if (oldValue.getInt() == 0 && newValue.getInt() == 1)
            resetVoice(index);
        return;
    case kOutMin:
        log("DualLfo set kParamCustomMinValue, value: %f (curr Max: %f)\n", double(newValue.getFloat()),
            double(getFloatParam(kOutMax)));
        // The node may not exist yet when the range is set, hence the check. These two cases
        // return before the default branch, so the target link's own paramWasSet does not see
        // them.
        if (target.node())
            target.node()->setMinValue(newValue.getFloat());
        return;
    case kOutMax:
        log("DualLfo set kParamCustomMaxValue, value: %f\n", double(newValue.getFloat()));
        if (target.node())
            target.node()->setMaxValue(newValue.getFloat());
        return;
    default:
        target.paramWasSet(this, paramId, newValue);
        return;
    }
}

// --- increments ---

int32_t DualLfo::cycleLength(float f) { return std::max(1, ostrel_base::saturatingInt(std::round(double(f)))); }

// Turns each voice's unit and frequency into a period in milliseconds, then into degrees per
// control frame for the half of the turn the phase is in now. It has to run again whenever the
// phase changes halves, which renderVoice sees to.
void DualLfo::calcPhaseIncrements(uint32_t beatsPerBar, float msPerCtlFrame, float tempo)
{
    cacheOffsets();
    for (uint32_t v = 0; v < numVoices; ++v) {
        const int32_t u = getIndexedIntParamByOffset(off.baseUnit, v);
        const float f = getIndexedFloatParamByOffset(off.frequency, v);
        const float w = dualLfoClamp(getIndexedFloatParamByOffset(off.pulseWidth, v), 1.0f, 99.0f);
        double period = 0.0;
        switch (u) {
        case kUnitHz:
            period = 1000.0 / double(f);
            break;
        case kUnitSixteenths:
            // At 120 bpm, 16 sixteenths last 16 * 15000 / 120 = 2000 ms, and 16 beats last 8000
            // ms.
            period = double(cycleLength(f)) * 15000.0 / double(tempo);
            break;
        case kUnitBeats:
            period = double(cycleLength(f)) * 60000.0 / double(tempo);
            break;
        case kUnitBars:
            period = double(cycleLength(f)) * double(beatsPerBar) * 60000.0 / double(tempo);
            break;
        default:
            // The frequency acts as a pitch here: 100 gives note 76, and each step of 1 moves two
            // notes.
            period = 1000.0 / double(ostrel_node::noteToFreq(2.0f * f - 124.0f));
            break;
        }
        // Shorter than 10 ms, or not a figure at all (no tempo, no frequency): 10 ms.
        if (!(period >= kMinPeriodMs))
            period = kMinPeriodMs;
        // Scales the period for the current half of the turn. A width of 25 gives 0.5 below 180
        // degrees and 1.5 above, so the halves take a quarter and three quarters of the period and
        // the whole cycle keeps its length.
        const float k = phase[v] < 180.0 ? w * 0.02f : 2.0f - w * 0.02f;
        const float frames = float(double(k) * period) / msPerCtlFrame;
        // A frame length of 0 makes the frame count infinite. The increment is then 0, and a
        // free-running phase stands still.
        increment[v] = frames > 0.0f && std::isfinite(frames) ? 360.0 / double(frames) : 0.0;
    }
}

// --- render ---

float DualLfo::waveValue(uint32_t waveform, double p, double pw, float held, const float* table)
{
    // The sine, saw and triangle divide by pw and by 360 - pw, so pw must lie strictly between 0
    // and 360; renderVoice holds it to 1..359.
    switch (waveform) {
    case kSine: {
        // Stretches the two parts so that the sine crosses zero at pw. With pw at 90, a phase of
        // 45 reads the table at 90 degrees and a phase of 225 reads it at 270.
        const double a = p < pw ? 180.0 * p / pw : 180.0 + 180.0 * (p - pw) / (360.0 - pw);
        const int32_t i = ostrel_base::saturatingInt(4095.0 * a / 360.0);
        return table ? table[std::clamp(i, 0, int32_t(kSineTableSize) - 1)] : 0.0f;
    }
    case kSquare:
        return p < pw ? 1.0f : -1.0f;
    case kSaw:
        // Falls from 1 at the start of the turn to 0 at pw, then on to -1 at the end.
        return float(p < pw ? (pw - p) / pw : (pw - p) / (360.0 - pw));
    case kTriangle:
        // Peaks at 1 halfway to pw and at -1 halfway through the rest. With pw at 90 the peaks are
        // at 45 and 225 degrees.
        if (p < pw * 0.5)
            return float(2.0 * p / pw);
        if (p < pw)
            return float(2.0 * (pw - p) / pw);
        if (p < pw + (360.0 - pw) * 0.5)
            return float(-2.0 * (p - pw) / (360.0 - pw));
        return float(-2.0 * (360.0 - p) / (360.0 - pw));
    case kRandom:
        return held;
    default:
        return 0.0f;
    }
}

float DualLfo::mixOf(float a, float b, float lo, float hi)
{
    return mixValue(getIntParamByOffset(off.mixOp) == 1, a, b, lo, hi);
}

float DualLfo::mixValue(bool product, float a, float b, float lo, float hi)
{
    // The inputs are already mapped to the output range, so a sum can leave it: 0.8 and 0.5 in a
    // range of -1 to 1 give 1.0 as a sum and 0.4 as a product.
    return dualLfoClamp(product ? a * b : a + b, lo, hi);
}

// The clock is addressed by entity id through the domain and not called directly. Without a clock,
// a domain or a command object nothing is sent. Callers learn the outcome from the transport state
// in a later block.
void DualLfo::sendToMasterClock(uint32_t type)
{
    ostrel_model::ModuleGroup* group = getGroup();
    auto* source = dynamic_cast<ostrel_model::MasterClockSource*>(group ? group->getSession() : nullptr);
    ostrel_base::Entity* clock = source ? source->getMasterClock() : nullptr;
    ostrel_base::Domain* domain = getDomain();
    if (!clock || !domain)
        return;
    if (ostrel_base::Command* command = ostrel_base::Command::create(MM(), getEntityId(), clock->getEntityId(), type, 0))
        domain->sendEventToTarget(command);
}

void DualLfo::updateRunState(RenderContext* context)
{
    const int32_t runState = getIntParamByOffset(off.runState);
    // In this mode the switch alone decides, and the transport is neither read nor commanded.
    if (getIntParamByOffset(off.runMode) == 1) {
        running = runState != 0 ? 1 : 0;
        return;
    }
    const bool clockRuns = context->getTransportState() != 0;
    if (runState == 1 && !running) {
        if (clockRuns) {
            log("DualLfo, auto start\n");
            running = 1;
        } else {
            // running stays 0 here, so the request is repeated each block until the transport is
            // seen running.
            sendToMasterClock(kClockStartCommand);
        }
    } else if (runState == 1) {
        // The transport stopped under a running LFO, so the switch is turned off to match it.
        if (!clockRuns) {
            log("DualLfo, auto stop\n");
            setIntParam(kRunState, 0);
            running = 0;
        }
    } else if (!running) {
        // The switch is off but the transport has started, so the LFO follows and turns its own
        // switch on.
        if (clockRuns) {
            setIntParam(kRunState, 1);
            running = 1;
        }
    } else if (clockRuns) {
        log("DualLfo, stop master clock\n");
        // running is left at 1 until the transport has really stopped. Cleared now, the next block
        // would find the switch off and the clock running, and would take the branch above that
        // turns the switch back on.
        sendToMasterClock(kStopRequest);
    } else {
        running = 0;
    }
}

void DualLfo::render(RenderContext* context)
{
    if (!context)
        return;
    cacheOffsets();
    MediaBuffer* out[3] = {nullptr, nullptr, nullptr};
    float* data[3] = {nullptr, nullptr, nullptr};
    uint32_t frames = context->getNumCtlFrames();
    // All three output buffers are needed, as each voice also writes the mix. The block is cut to
    // the smallest capacity, so no loop below writes past a buffer.
    for (uint32_t k = 0; k < 3; ++k) {
        out[k] = getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, k);
        data[k] = out[k] ? out[k]->getSamples() : nullptr;
        if (!data[k])
            return;
        frames = std::min(frames, out[k]->getCapacity());
    }
    // Bypass returns before the run state and the phases are touched and before the target is fed,
    // so the oscillators stand still meanwhile.
    if (getIntParamByOffset(off.bypass) != 0) {
        for (float* d : data)
            std::memset(d, 0, sizeof(float) * frames);
        return;
    }
    MediaBuffer* clockBuffer = getPortBuffer(context, Port::kTypeClock, Port::kDirInput, 0);
    const double* clock = clockBuffer ? static_cast<const double*>(clockBuffer->getView()) : nullptr;
    // A clock buffer too short for the block counts as no clock at all; renderVoice then takes
    // every beat as 0.
    if (clockBuffer && clockBuffer->getCapacity() < frames)
        clock = nullptr;

    const float lo = getFloatParamByOffset(off.outMin);
    const float hi = getFloatParamByOffset(off.outMax);
    updateRunState(context);
    // Comes before the voices run, so a new frequency already holds for this block's first frame.
    if (recalc) {
        calcPhaseIncrements(context->getEffectiveBeatsPerBar(), float(context->getMsPerCtlSample()),
                            context->getTempo());
        recalc = 0;
    }
    if (!running) {
        renderStopped(data[0], data[1], data[2], frames, lo, hi);
    } else {
        // With two voices the order matters: the pass for B rewrites the mix once both outputs of
        // the block are in place.
        for (uint32_t v = 0; v < numVoices; ++v)
            renderVoice(context, v, clock, data[0], data[1], data[2], frames, lo, hi);
    }
    target.feed(context, out[0], frames);
}

void DualLfo::renderStopped(float* a, float* b, float* mix, uint32_t frames, float lo, float hi)
{
    // The mix holds what the running render made of the last values (MixOp, the range), so
    // it does not jump when the transport stops.
    const float m = mixOf(lastValue[0], lastValue[1], lo, hi);
    for (uint32_t i = 0; i < frames; ++i) {
        a[i] = lastValue[0];
        b[i] = lastValue[1];
        mix[i] = m;
    }
}

void DualLfo::renderVoice(RenderContext* context, uint32_t v, const double* clock, float* a, float* b, float* mix,
                          uint32_t frames, float lo, float hi)
{
    const float startPhase = getIndexedFloatParamByOffset(off.startPhase, v);
    // Percent to degrees: 50 becomes 180. The limits leave at least one degree on each side, which
    // keeps waveValue's divisions finite.
    const double pw = double(dualLfoClamp(getIndexedFloatParamByOffset(off.pulseWidth, v) * 3.6f, 1.0f, 359.0f));
    const int32_t unit = getIndexedIntParamByOffset(off.baseUnit, v);
    // Relies on the sixteenth, beat and bar units having consecutive numbers.
    const bool clockUnit = unit >= int32_t(kUnitSixteenths) && unit <= int32_t(kUnitBars);
    const int32_t cycles = cycleLength(getIndexedFloatParamByOffset(off.frequency, v));
    const int32_t bpb = int32_t(context->getEffectiveBeatsPerBar());
    const float frameMs = float(context->getMsPerCtlSample());
    ostrel_model::ClockWatcher* watcher = watchers[v];
    ostrel_base::RandomNumber* rng = getRandomNumberGenerator();
    float* own = v == 0 ? a : b;
    // Nothing in the frame loop changes these: read once for the cycle.
    const uint32_t waveform = uint32_t(getIndexedIntParamByOffset(off.waveform, v));
    const int32_t hardSync = getIndexedIntParamByOffset(off.hardSync, v);
    const bool rectify = getIndexedIntParamByOffset(off.rectify, v) != 0;
    const bool invert = getIndexedIntParamByOffset(off.invert, v) != 0;
    // A muted voice rests in the middle of the output range, not at zero: in a range of 0 to 10 it
    // gives 5.
    const float gain = getIndexedIntParamByOffset(off.mute, v) != 0 ? 0.0f : getIndexedFloatParamByOffset(off.level, v);
    const bool product = getIntParamByOffset(off.mixOp) == 1;
    const int32_t scopeInput = getIntParamByOffset(off.scopeInput);

    for (uint32_t i = 0; i < frames; ++i) {
        const double beat = clock ? clock[i] : 0.0;
        bool newBeat = false;
        int32_t n = 0;
        if (watcher) {
            // Fed on every frame in Hz units too, since hard sync works for free-running voices as
            // well.
            watcher->update(beat);
            newBeat = watcher->isNewBeat() != 0;
        }
        if (newBeat)
            n = ostrel_base::saturatingInt(std::round(beat));

        const double p0 = phase[v];
        const double inc = increment[v];
        double p = 0.0;
        double q = 0.0;
        if (!clockUnit) {
            // The wrap restarts at 0 and does not keep the remainder, so the crossing tests
            // further down look at p0 + inc instead of p.
            p = p0 + inc;
            if (p >= 360.0)
                p = 0.0;
        } else {
            double y = 0.0;
            if (unit == int32_t(kUnitSixteenths))
                y = beat * 4.0 / double(cycles);
            else if (unit == int32_t(kUnitBeats))
                y = beat / double(cycles);
            else
                y = beat / (double(cycles) * double(bpb));
            // Keeps the fraction of the cycle as degrees. Beat 5 with a cycle of 16 sixteenths
            // gives y = 1.25, so q is 90.
            q = (y - std::trunc(y)) * 360.0;
            p = q + double(startPhase) - offset[v];
            if (p > 360.0)
                p -= 360.0;
            if (p < 0.0)
                p += 360.0;
            // An offset left by a hard sync with a large start phase can leave p a turn or
            // more outside; the waveforms are defined over one turn.
            if (p > 360.0 || p < 0.0 || !std::isfinite(p))
                p = dualLfoWrap(p);
        }
        phase[v] = p;
        // The step differs between the two halves of the turn, so it is worked out again on
        // passing 180 degrees and on wrapping. phase must already hold the new value, because
        // calcPhaseIncrements picks the half from it.
        if ((p0 < 180.0 && p >= 180.0) || (p0 < 360.0 && p0 + inc >= 360.0))
            calcPhaseIncrements(uint32_t(bpb), frameMs, context->getTempo());

        if (newBeat) {
            const int32_t h = hardSync;
            // With a setting of 4 this fires at beats 4, 8 and 12. The n >= h test keeps out beat
            // 0 and negative beats, and 0 switches hard sync off.
            if (h > 0 && n >= h && n % h == 0) {
                resetVoice(v);
                if (clockUnit)
                    offset[v] = q - double(startPhase);
                log("DualLfo, hard sync! clk: %f beat: %d currPhase: %f clockPhase: %f adjPhase: %f\n", beat, int(n),
                    phase[v], q, offset[v]);
            }
        }

        // A new value from -1 to 1 is drawn when the phase passes the pulse-width point and again
        // at the wrap, so each turn holds two values. In clock units the increment serves just for
        // such crossing tests.
        if (waveform == kRandom && ((p0 <= pw && pw < p) || (p >= 0.0 && p0 + inc >= 360.0)))
            held[v] = 2.0f * (rng ? rng->nextFloat() : 0.5f) - 1.0f;
        float s = waveValue(waveform, p, pw, held[v], sineTable);
        if (rectify)
            s = std::fabs(s);
        if (invert)
            s = -s;
        // Maps -1..1 to the output range around its middle. With a range of 0 to 10, s = 0.5 and a
        // level of 0.5, the result is 10 * (0.5 + 0.125) = 6.25.
        const float value = lo + (hi - lo) * (0.5f + 0.5f * s * gain);
        own[i] = value;
        // The block's last frame leaves here the value that renderStopped repeats.
        lastValue[v] = value;
        mix[i] = mixValue(product, a[i], b[i], lo, hi);

        scopeTime += frameMs;
        // Limits how often readings are stored and queued for the panel, which would otherwise
        // happen on every frame.
        if (scopeTime > scopeInterval) {
            scopeTime = 0.0f;
            storeScope(kTimeValue, off.timeValue, float(beat));
            switch (scopeInput) {
            case 0:
                storeScope(kOutputValue, off.outputValue, a[i]);
                break;
            case 1:
                storeScope(kOutputValue, off.outputValue, b[i]);
                break;
            case 2:
                storeScope(kOutputValue, off.outputValue, mix[i]);
                break;
            default:
                break;
            }
        }
    }
}

} // namespace ostrel_module
