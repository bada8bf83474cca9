// The control sequencer: its definition and the positions of its own rows, lifecycle and its
// (empty) stream segment, events, parameter changes with the step value rules, the range
// defaults, the modulation target and the name of CV Out. The render is in
// ControlSeqRender.cpp.

#include "module/sequencer/ControlSeq.h"

#include "module/sequencer/SeqRows.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "node/ParamModNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_model::ClockWatcher;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;

namespace {

using C = ControlSeq;

// The fourth column numbers the ports of one direction, not the rows here: the inputs are 0 and 1,
// the outputs 0, 2 and 3. The two port reference rows in kCtlSeqRows carry the same 2 and 3 as
// their minimum, so a number changed here has to change there too.
constexpr SeqDefPortRow kCtlSeqPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, C::kClockInPortId},
    {"Trigger In", Port::kTypeCv, Port::kDirInput, 1, C::kTriggerInPortId},
    {"CV Out", Port::kTypeCv, Port::kDirOutput, 0, C::kCvOutPortId},
    {"Trigger Out", Port::kTypeCv, Port::kDirOutput, 2, C::kTriggerOutPortId},
    {"Step Num Out", Port::kTypeCv, Port::kDirOutput, 3, C::kStepNumOutPortId},
};

// In definition order, after the sequencer's common block. For port references the minimum
// is the index of the port the row stands for.
constexpr SeqDefParamRow kCtlSeqRows[] = {
    {C::kRange, "Range", "MainScaleMode", 0x10c, 0, SeqDefKind::kInt, 0, 5, 0},
    {C::kSeqMinValue, "SeqMinValue", nullptr, 0x10, 0, SeqDefKind::kFloat, -99999.0f, 99999.0f, -12.0f},
    {C::kSeqMaxValue, "SeqMaxValue", nullptr, 0x10, 0, SeqDefKind::kFloat, -99999.0f, 99999.0f, 12.0f},
    {C::kInvert, "Invert", nullptr, 0x3000c, 0, SeqDefKind::kInt, 0, 1, 0},
    {C::kStepInterpMode, "Step Interp Mode", nullptr, 0x10c, 0, SeqDefKind::kInt, 0, 1, 0},
    {C::kCtlOutSubtype, "CtlOutSubtype", nullptr, 0x8, 0, SeqDefKind::kInt, 0, 3, 0},
    {C::kSlew, "Slew", nullptr, 0xc, 0, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f},
    {C::kStepCurveValue, "StepCurveValue", nullptr, 0x14c, 16, SeqDefKind::kFloat, -1.0f, 1.0f, 0.0f},
    {C::kTriggerOutParam, "Trigger Out", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 2, 0, 0},
    {C::kCurrStepOutParam, "Curr Step Out", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 3, 0, 0},
    {C::kCustomMinValue, "CustomMinValue", nullptr, 0xc, 0, SeqDefKind::kFloat, -1000.0f, 1000.0f, -1.0f},
    {C::kCustomMaxValue, "CustomMaxValue", nullptr, 0xc, 0, SeqDefKind::kFloat, -1000.0f, 1000.0f, 1.0f},
    {C::kLabelMode, "Label Mode", nullptr, 0x0, 0, SeqDefKind::kInt, 0, 2, 0},
    {C::kModuleId, "ModuleId", nullptr, 0x8, 0, SeqDefKind::kInt, 0, 10000, 0},
    {C::kParamId, "ParamId", nullptr, 0x8, 0, SeqDefKind::kInt, 0, 10000, 0},
    {C::kParamIndex, "ParamIndex", nullptr, 0xc, 0, SeqDefKind::kInt, 1, 128, 1},
    {C::kMuteParamMod, "Mute Param Mod", nullptr, 0xc, 0, SeqDefKind::kInt, 0, 1, 0},
    {C::kDataRate, "Data Rate", nullptr, 0x8, 0, SeqDefKind::kInt, 0, 2, 0},
};
constexpr int32_t kCtlSeqRowCount = int32_t(sizeof kCtlSeqRows / sizeof kCtlSeqRows[0]);

// Gives the row's place in kCtlSeqRows, or -1 for an id that has no row there. It is constexpr so
// that the static_assert below can check the table at build time.
constexpr int32_t ctlSeqRowOf(uint32_t id)
{
    for (int32_t i = 0; i < kCtlSeqRowCount; ++i)
        if (kCtlSeqRows[i].id == id)
            return i;
    return -1;
}
// Pins the first and last rows: a row put in or taken out between them moves kDataRate away from
// 17 and stops the build. Two middle rows changing places would still pass.
static_assert(ctlSeqRowOf(C::kRange) == 0 && ctlSeqRowOf(C::kDataRate) == 17 && ctlSeqRowOf(21) == -1);

// The position of the first own row, recorded by the first createModuleMeta of the process
// (the dispatcher's, at start-up, before any control sequencer renders); read-only afterwards.
// Every copy of the definition keeps the rows where the type put them.
std::atomic<int32_t> gCtlSeqFirstOwn{-1};

// For these modes setStepsToRangeDefault fills the steps with 1 instead of 0.
bool ctlSeqRangeStartsAtOne(int32_t range) { return range == 3 || range == 6 || range == 7 || range == 8 || range == 9; }

} // namespace

// --- definition ---

int32_t ControlSeq::ownParamPosition(uint32_t paramId)
{
    // Relaxed order is enough, as the number stands alone and no other data is published through
    // it. With the first own row at position 40, say, kSlew (row 6) is at 46; before any
    // definition was built the result is -1.
    const int32_t first = gCtlSeqFirstOwn.load(std::memory_order_relaxed);
    const int32_t row = ctlSeqRowOf(paramId);
    return first < 0 || row < 0 ? -1 : first + row;
}

// Builds the type's definition in a fixed order: names, ports, the common block, the own rows,
// then finalize. ownParamPosition relies on the own rows following the common block in one
// unbroken run, in table order.
ModuleMeta* ControlSeq::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->log("ControlSeq.createModuleMeta\n");
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineSeqPorts(meta, mm, kCtlSeqPorts, sizeof kCtlSeqPorts / sizeof kCtlSeqPorts[0]);
    Sequencer::addCommonParams(meta);
    int32_t expected = -1;
    // Taken between the common block and the own rows, the parameter count is the position the
    // first own row is about to get. The exchange succeeds only while the value is still -1, so
    // later calls leave the recorded position alone.
    gCtlSeqFirstOwn.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    defineSeqParams(meta, kCtlSeqRows, sizeof kCtlSeqRows / sizeof kCtlSeqRows[0]);
    meta->finalize();
    return meta;
}

// Any subtype without a case of its own falls back to the plain name. The strings are literals, so
// the caller may keep the pointer and need not free it.
const char* ControlSeq::ctlOutName(int32_t subtype)
{
    switch (subtype) {
    case kSubtypeInterval: return "Interval Out";
    case kSubtypeVelocity: return "Velocity Out";
    case kSubtypeDivide: return "Divide Out";
    default: return "CV Out";
    }
}

// --- lifecycle ---

void ControlSeq::makeRuntimeObjects()
{
    // Runs for a new module (initSelf) and for a loaded one (initFromStream), since neither the
    // timer nor the ramp state is read from the stream.
    ostrel_base::assignRetained(stepTimer, ClockWatcher::create(MM()));
    if (stepTimer) {
        stepTimer->fireTimer(kInitialStepTimer);
        stepTimer->setAutoReset(0);
    }
    rampValue = 0.0f;
    outputMemory = 0.0f;
    rampSlope = 0.0f;
    lastBeat = 0.0;
}

void ControlSeq::initSelf()
{
    Sequencer::initSelf();
    makeRuntimeObjects();
    // The module's own pad grid starts off, on octave 5 and the first section.
    lpadLocal = 0;
    lpadOctave = kDefaultGridOctave;
    lpadSection = 0;
}

// Undoes the setup in reverse: this class lets go of its timer and modulation target first, and
// the base shuts down last.
void ControlSeq::deInit()
{
    ostrel_base::releaseAndClear(stepTimer);
    modTarget.release();
    Sequencer::deInit();
}

void ControlSeq::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Sequencer::traverse(visitor, arg);
    // The visitor has to be shown what this class holds besides the base's objects. A new object
    // held here needs a line in this method and its release in deInit.
    visitor->visit(stepTimer, arg);
    modTarget.traverse(visitor, arg);
}

void ControlSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Sequencer::initFromStream(in, refNum);
    makeRuntimeObjects();
    // Steps past this class's own segment without reading anything from it. It pairs with the
    // header written in writeToStream; both methods let the base go first, so the segments are met
    // in the order they were written.
    in->nextSegment();
    log("ControlSeq.initFromStream\n");
}

void ControlSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Sequencer::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void ControlSeq::fileWasLoaded(MemoryManager* mm)
{
    Sequencer::fileWasLoaded(mm);
    // The sequencer rebuilt its own definition from the type's; the port keeps its kind.
    applyCtlOutSubtype(getIntParam(kCtlOutSubtype));
}

void ControlSeq::preProdSetup(ostrel_model::EngineContext* context)
{
    Sequencer::preProdSetup(context);
    modTarget.create(this);
}

void ControlSeq::initProdData()
{
    Sequencer::initProdData();
    // Module numbers are valid once the session was set up: its event re-reads the target.
    ModTargetLink::subscribeToSession(this);
}

void ControlSeq::moduleWasDeleted(ostrel_model::Module* deleted)
{
    Sequencer::moduleWasDeleted(deleted);
    modTarget.moduleWasDeleted(deleted);
}

// Once the base has dealt with the preset, the whole target is pushed to the node again, so the
// node agrees with the stored parameters whichever of them the preset changed.
void ControlSeq::presetWasSet(int32_t presetNum)
{
    Sequencer::presetWasSet(presetNum);
    updateModulationTargets();
}

// --- events ---

void ControlSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // The events named here end here and leave both results untouched; the rest go to the base.
    switch (event->getType()) {
    case kRangeDefaultEvent:
        setStepsToRangeDefault();
        return;
    case kRandomizeEvent:
        randomizeBySetting();
        return;
    case kSessionSetUpEvent:
    case kRefreshTargetsEvent:
        updateModulationTargets();
        return;
    default:
        Sequencer::handleEvent(event, result1, result2);
    }
}

// Gives every step the neutral value of the current range: 1 for the modes that ask for it,
// otherwise 0, except where a custom range does not reach across 0. Custom limits of -1 and 1 give
// 0, 2 and 10 give 2, and -10 and -2 give -10.
void ControlSeq::setStepsToRangeDefault()
{
    const int32_t range = getIntParam(kRange);
    float v = 0.0f;
    if (ctlSeqRangeStartsAtOne(range)) {
        v = 1.0f;
    } else if (range == kCustomRange) {
        const float lo = getFloatParam(kCustomMinValue);
        const float hi = getFloatParam(kCustomMaxValue);
        // The custom range's minimum when the range lies wholly on one side of 0.
        v = (lo >= 0.0f || hi <= 0.0f) ? lo : 0.0f;
    }
    // While the scope is open paramWasSet skips stepValueWasSet, so filling one step does not
    // shift the selected others as a group edit would.
    StepEditScope scope(this);
    const int32_t size = seqSize();
    for (int32_t s = 0; s < size; ++s)
        setParamQuiet(kStepValue, uint32_t(s), ParamValue::fromFloat(v));
}

// Copies the whole target from the parameters to the node, and does nothing while there is no
// node. paramWasSet passes on single changes; this is for the moments when everything may differ.
void ControlSeq::updateModulationTargets()
{
    ostrel_node::ParamModNode* node = modTarget.node();
    if (!node)
        return;
    // Negative numbers are raised to 0 before the cast, as -1 would turn into the largest unsigned
    // value.
    node->setModuleId(uint32_t(std::max(0, getIntParam(kModuleId))));
    node->setParamIndex(uint32_t(std::max(0, getIntParam(kParamIndex))));
    node->setParamId(uint32_t(std::max(0, getIntParam(kParamId))));
    node->setMuted(uint32_t(getIntParam(kMuteParamMod) != 0));
    node->setDataRate(uint32_t(std::max(0, getIntParam(kDataRate))));
    // Comes after the module and parameter ids, which name the target, and before the stored
    // custom limits. Those are written last so that they win; the other way round they would be
    // overwritten.
    node->setMinMaxFromParamMeta();
    node->setMinValue(getFloatParam(kCustomMinValue));
    node->setMaxValue(getFloatParam(kCustomMaxValue));
}

// --- parameters ---

int32_t ControlSeq::ownInt(uint32_t paramId) { return intAtOffset(ownParamPosition(paramId)); }
// Like ownInt, this is for ids with a row in kCtlSeqRows; another id gives position -1. The common
// block's parameters have commonParamPosition instead.
float ControlSeq::ownFloat(uint32_t paramId) { return floatAtOffset(ownParamPosition(paramId)); }

// Interval output takes whole steps even with quantizing off.
bool ControlSeq::roundsSteps() { return intAtPos(kQuantize) != 0 || ownInt(kCtlOutSubtype) == kSubtypeInterval; }

void ControlSeq::applyCtlOutSubtype(int32_t subtype)
{
    const char* name = ctlOutName(subtype);
    ModuleMeta* current = getModuleMeta();
    PortMeta* port = current ? current->getPortMetaById(kCvOutPortId) : nullptr;
    if (!port)
        return;
    const char* has = port->getNameCStr();
    // With kind and name both right already, nothing is written, and the module does not take a
    // copy of the definition for no change.
    if (port->getSubType() == uint32_t(subtype) && has && std::strcmp(has, name) == 0)
        return;
    // The type's definition is shared by every module of the type (and read by other
    // domains): only the module's own copy is written.
    ModuleMeta* own = ownModuleMeta();
    // The port is looked up again because the one found above may belong to the shared definition,
    // while the writes below must land in the module's own copy.
    PortMeta* ownPort = own ? own->getPortMetaById(kCvOutPortId) : nullptr;
    if (!ownPort)
        return;
    ownPort->setSubType(uint32_t(subtype));
    ownPort->setName(ostrel_base::String::create(MM(), name));
}

void ControlSeq::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    Sequencer::paramWasSet(paramId, index, oldValue, newValue);
    ostrel_node::ParamModNode* node = modTarget.node();
    switch (paramId) {
    case kRange: {
        const int32_t range = newValue.getInt();
        log("CVSeq, setSeqScaleMode: %d\n", int(range));
        // The custom mode takes its limits from the two stored parameters; the other modes are
        // left to applyRangeMode.
        if (range == kCustomRange)
            applyValueRange(kSeqMinValue, kSeqMaxValue, kStepValue, getFloatParam(kCustomMinValue),
                            getFloatParam(kCustomMaxValue));
        else
            applyRangeMode(range, kSeqMinValue, kSeqMaxValue, kStepValue);
        break;
    }
    case kStepValue:
        // Writes made inside a StepEditScope are taken as they are, without rounding or moving the
        // selected steps. This also keeps the group edit in stepValueWasSet from setting itself
        // off again.
        if (!inStepEdit())
            stepValueWasSet(int32_t(index), oldValue.getFloat(), newValue.getFloat());
        break;
    case kInvert:
        if (newValue.getInt() == 1)
            startInvertValues();
        break;
    case kDataRate:
        if (node)
            node->setDataRate(uint32_t(std::max(0, newValue.getInt())));
        break;
    case kModuleId:
        if (node)
            node->setModuleId(uint32_t(std::max(0, newValue.getInt())));
        break;
    case kParamId:
        // Id 0 stops here: the node keeps the id it had, and the range mode and custom limits stay
        // as they are.
        if (newValue.getInt() == 0)
            break;
        if (node)
            node->setParamId(uint32_t(newValue.getInt()));
        // Through the framework, so that the range rules run: the steps are pulled into the
        // old custom range, then into the target's.
        setParamNotify(kRange, 0, ParamValue::fromInt(kCustomRange));
        if (node) {
            node->setMinMaxFromParamMeta();
            // Both limits are read before either is stored, since each store comes back through
            // this method and writes to the node. Going from -1..1 to a target of 0..127, the
            // range passes through 0..1 on the way.
            const float lo = node->getMinValue();
            const float hi = node->getMaxValue();
            setParamNotify(kCustomMinValue, 0, ParamValue::fromFloat(lo));
            setParamNotify(kCustomMaxValue, 0, ParamValue::fromFloat(hi));
        }
        break;
    case kParamIndex:
        if (node)
            node->setParamIndex(uint32_t(std::max(0, newValue.getInt())));
        break;
    case kCtlOutSubtype:
        log("ControlSeq, ctl out subtype set: %d\n", int(newValue.getInt()));
        applyCtlOutSubtype(newValue.getInt());
        break;
    case kCustomMinValue:
    case kCustomMaxValue: {
        const float v = newValue.getFloat();
        log(paramId == kCustomMinValue ? "CtlSeq, set min value %f\n" : "CtlSeq, set max value %f\n", double(v));
        // The custom limits touch the steps only in custom mode, but the node gets them in every
        // mode.
        if (getIntParam(kRange) == kCustomRange)
            applyValueRange(kSeqMinValue, kSeqMaxValue, kStepValue, getFloatParam(kCustomMinValue),
                            getFloatParam(kCustomMaxValue));
        if (node) {
            if (paramId == kCustomMinValue)
                node->setMinValue(v);
            else
                node->setMaxValue(v);
        }
        break;
    }
    case kMuteParamMod:
        if (node)
            node->setMuted(uint32_t(newValue.getInt() != 0));
        break;
    default:
        break;
    }
}

// Finishes an edit of one step: rounds it if needed, corrects the running ramp, then moves the
// other selected steps along. With rounding on, a change from 3 to 5.4 is stored as 5, and a
// selected step at 4 goes to 6.
void ControlSeq::stepValueWasSet(int32_t step, float oldValue, float newValue)
{
    if (step < 0)
        return;
    float v = newValue;
    if (roundsSteps()) {
        v = std::round(newValue);
        if (v != newValue)
            setParamQuiet(kStepValue, uint32_t(step), ParamValue::fromFloat(v));
    }
    // Follows the rounding because the ramp is worked out from the stored step values, not from
    // the arguments.
    if (step == currStep())
        updateRampForStepChange(step);
    // Group edit: every other selected step moves by the same amount, from its value brought
    // into the range; the sum itself is not clamped.
    const float delta = v - oldValue;
    const int32_t selectAt = commonParamPosition(kStepSelect);
    if (selectAt < 0)
        return;
    const float lo = getFloatParam(kSeqMinValue);
    const float hi = getFloatParam(kSeqMaxValue);
    const int32_t size = seqSize();
    StepEditScope scope(this);
    for (int32_t k = 0; k < size; ++k) {
        if (k == step || getIndexedIntParamByOffset(selectAt, uint32_t(k)) != 1)
            continue;
        // The limits are sorted first because the minimum may be set above the maximum, and
        // std::clamp needs them in order. In a range of -12 to 12, a step at 20 moved by 2 ends at
        // 14.
        const float moved = std::clamp(stepValue(k), std::min(lo, hi), std::max(lo, hi)) + delta;
        setParamQuiet(kStepValue, uint32_t(k), ParamValue::fromFloat(moved));
    }
}

// Bends the running ramp after an edit so that it still reaches the next step's value when the
// step ends. An edit to a step other than the current or next one has no effect on it.
void ControlSeq::updateRampForStepChange(int32_t step)
{
    const int32_t curr = currStep();
    const int32_t next = getNextStep();
    if (step != curr && step != next)
        return;
    // A timer of length 0 has no fraction to work out and would divide by zero below.
    if (!getEngineContextVirtual() || !stepTimer || stepTimer->getTimerLen() == 0.0)
        return;
    const float a = stepValue(curr);
    const float b = stepValue(next);
    const float frac = float(stepTimer->getTimerVal() / stepTimer->getTimerLen());
    // From 0 to 8, a quarter of the way through a one-beat step: the output is 2, 0.75 beats
    // remain, and the slope is 6 / 0.75 = 8 per beat. With no time left the slope is 0 instead of
    // a division by zero.
    const float interp = a + (b - a) * frac;
    const float remaining = (1.0f - frac) * beatsPerStep();
    outputMemory = interp;
    rampSlope = remaining == 0.0f ? 0.0f : (b - interp) / remaining;
}

void ControlSeq::autoConnect()
{
    log("ControlSeq.autoConnect\n");
    if (!getGroup())
        return;
    // The direction is that of the port being looked for: a clock input is fed from a clock output
    // in the group.
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, 1);
}

// For step values the limits are the live sequence range, not the fixed ones in the definition,
// and are the same for each step. Either pointer may be null if the caller wants just one limit.
void ControlSeq::getParamRangeAsFloat(uint32_t paramId, int32_t index, ParamMeta* meta, float* min, float* max)
{
    if (paramId != kStepValue) {
        Sequencer::getParamRangeAsFloat(paramId, index, meta, min, max);
        return;
    }
    if (min)
        *min = getFloatParam(kSeqMinValue);
    if (max)
        *max = getFloatParam(kSeqMaxValue);
}

// Maps 0 to the sequence minimum and 1 to the maximum. In -12 to 12, 0.3 gives -4.8, or -5 when
// rounded. The input is not clamped, so a value outside 0 to 1 lands outside the range.
float ControlSeq::stepFromNormalized(float value, bool round)
{
    const float lo = getFloatParam(kSeqMinValue);
    const float hi = getFloatParam(kSeqMaxValue);
    const float v = lo + value * (hi - lo);
    return round ? std::round(v) : v;
}

void ControlSeq::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        Sequencer::setParamFromNormalized(paramId, index, value);
        return;
    }
    setParamNotify(kStepValue, index, ParamValue::fromFloat(stepFromNormalized(value, roundsSteps())));
    setSessionChanged();
}

void ControlSeq::handleOscAssn(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        Sequencer::handleOscAssn(paramId, index, value);
        return;
    }
    // No rounding is asked for here; where steps must be whole, stepValueWasSet rounds the value
    // once it is set.
    setParamNotify(kStepValue, index, ParamValue::fromFloat(stepFromNormalized(value, false)));
}

// --- the sequencer's hooks ---

void ControlSeq::seqReset() { resetSteps(1, 1, 1); }

// The three flags steer the base alone; the step timer is reset whatever they say.
void ControlSeq::resetSteps(uint32_t doReset, uint32_t resetGenerator, uint32_t resetOutputs)
{
    Sequencer::resetSteps(doReset, resetGenerator, resetOutputs);
    // The first clock frame after a reset plays a step at once.
    if (stepTimer)
        stepTimer->resetWithFired(1);
}

void ControlSeq::locateDone(uint32_t atStepStart, float beat, float stepLength, float offset)
{
    Sequencer::locateDone(atStepStart, beat, stepLength, offset);
    // Moves the timer to the located position as well; otherwise the fraction used in
    // updateRampForStepChange would still describe the place before the jump.
    if (stepTimer)
        stepTimer->setState(atStepStart, beat, stepLength, offset);
}

} // namespace ostrel_module
