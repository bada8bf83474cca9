// The sequencer base: lifecycle and its (empty) stream segment, events, parameter changes,
// the sequence size with the module's own copy of the definition, loading, and the helpers
// that read and write the common parameters by position.

#include "module/sequencer/Sequencer.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/Visitor.h"
#include "event/ClockMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Preset;

namespace {

// A button counts as pressed only on the change from 0 to 1. Its return to 0, or a 1 set over a 1,
// triggers nothing.
bool seqPressed(const ParamValue& oldValue, const ParamValue& newValue)
{
    return oldValue.getInt() == 0 && newValue.getInt() == 1;
}

// With the limits 16 and 512, a size of 8 becomes 16 and 600 becomes 512.
int32_t seqClampSize(int32_t size)
{
    return size < Sequencer::kMinSeqSize ? Sequencer::kMinSeqSize
                                         : (size > Sequencer::kMaxSeqSize ? Sequencer::kMaxSeqSize : size);
}

} // namespace

// --- lifecycle ---

void Sequencer::init(uint32_t autorelease)
{
    // StandardModule::init runs initSelf, which sets up the sequencer's state.
    StandardModule::init(autorelease);
}

// The base's own set-up comes first, then the sequencer's state.
void Sequencer::initSelf()
{
    StandardModule::initSelf();
    initSeqState();
}

// Runs from initSelf and again from initFromStream, so it has to bear repetition: assignRetained
// replaces the arrays of an earlier run, and every counter goes back to its starting value.
void Sequencer::initSeqState()
{
    playing = 0;
    pendingStart = 0;
    nextStep = 0;
    pingPongBack = 0;
    prevCount = 0;
    stepCount = 1;
    stepTrigger = 0;
    // Starts set, as after a change of any rate parameter.
    rateChanged = 1;
    shiftOp[0] = kShiftNone;
    shiftOp[1] = 0;
    shiftOp[2] = 15;
    shiftOp[3] = 0;
    lastTrigger = 0.0f;
    endHeld = 0;
    passDone = 0;
    inputRecState = 0;
    stepEditDepth = 0;
    MemoryManager* mm = MM();
    ostrel_base::assignRetained(tempStep, ostrel_base::ParamValueArray::create(mm, kTempStepCapacity));
    ostrel_base::assignRetained(rtRecEvents, ArrayList::create(mm, kRecEventCapacity));
    ostrel_base::assignRetained(stepRecEvents, ArrayList::create(mm, kRecEventCapacity));
    initEvolveLists();
}

void Sequencer::deInit()
{
    ostrel_base::releaseAndClear(tempStep);
    ostrel_base::releaseAndClear(rtRecEvents);
    ostrel_base::releaseAndClear(stepRecEvents);
    StandardModule::deInit();
}

void Sequencer::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    visitor->visit(tempStep, arg);
    visitor->visit(rtRecEvents, arg);
    visitor->visit(stepRecEvents, arg);
}

// The sequencer stores nothing of its own in the stream, so its running state is set up afresh.
// The empty segment still has to be stepped to, because writeToStream wrote a header for it; a
// subclass that reads on would otherwise be one segment behind.
void Sequencer::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    initSeqState();
    in->nextSegment();
}

void Sequencer::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void Sequencer::copyFrom(ostrel_model::Module* other) { StandardModule::copyFrom(other); }

void Sequencer::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // Until a generator exists, nextRandom answers 0.
    initRandomNumberGenerator();
    log("Sequencer.preProdSetup rnd num gen: %p this: %p\n", static_cast<void*>(getRandomNumberGenerator()),
        static_cast<void*>(this));
}

void Sequencer::initProdData()
{
    StandardModule::initProdData();
    // Queues the size as seqSize clamps it, not as stored, so whoever reads the queue starts from
    // the size the sequencer works with.
    queueParamChange(kSeqSize, 0, ParamValue::fromInt(seqSize()), 0);
    seqReset();
}

// --- events ---

void Sequencer::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    switch (type) {
    case kSeqResetEvent:
        log("Sequencer, handle kSeqReset, mod: %d\n", int(getModId()));
        seqReset();
        return;
    // A locate event that is not a ClockMessage leaves the switch and goes to the base's handler.
    case kClockLocateEvent:
        if (auto* clock = dynamic_cast<ostrel_event::ClockMessage*>(event)) {
            locate(clock->getPosition());
            return;
        }
        break;
    case kClockWasResetEvent:
        seqReset();
        return;
    default:
        // A step edit code is used up only if handleStepEditCode accepts it; a refused one goes on
        // to the base like any unknown event.
        if (type >= kFirstStepEditCode && type <= kLastStepEditCode && handleStepEditCode(type))
            return;
        break;
    }
    StandardModule::handleEvent(event, result1, result2);
}

// --- parameter changes ---

void Sequencer::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    const int32_t size = seqSize();
    switch (paramId) {
    case kReset:
        if (seqPressed(oldValue, newValue))
            seqReset();
        break;
    // Runs for switching on and off alike, so that a new take starts at the first cursor position
    // without notes or waiting events of the one before.
    case kRecOn:
        setCursorToStart();
        realtimeRecAllNotesOff();
        clearRealtimeRecEvents();
        break;
    case kPlayMode:
        stepTrigger = 0;
        break;
    // These only raise the flag; no rate is worked out here.
    case kClockDiv:
    case kRateNmr:
    case kRateDnr:
    case kRateMode:
    case kClockDivPercent:
    case kSpeed:
        rateChanged = 1;
        break;
    case kCurrStep: {
        int32_t v = newValue.getInt();
        // A step outside the sequence (beyond its end, or negative from outside) is its
        // last step.
        if (v >= size || v < 0) {
            v = size - 1;
            storeIntQueued(kCurrStep, v);
        }
        // The corrected step is also the next one. In a sequence of 16, a value of 20 or -1 stores
        // 15 and continues from 15.
        nextStep = v;
        break;
    }
    case kSeqSize: {
        const int32_t n = seqClampSize(newValue.getInt());
        if (n != newValue.getInt())
            storeIntQueued(kSeqSize, n);
        const int32_t o = oldValue.getInt();
        // The old size is clamped as well, so the steps to fill are counted from a usable size.
        // Going from a stored 0 to 32 is handled as 16 to 32 and fills steps 16 to 31.
        if (n != o)
            changeSeqSize(seqClampSize(o), n);
        break;
    }
    case kStartStep: {
        const int32_t v = newValue.getInt();
        log("Sequencer, set START step: %d currStep: %d nextStep: %d\n", int(v), int(currStep()), int(nextStep));
        if (v >= size || v < 0)
            storeIntQueued(kStartStep, 0);
        // Read again after the correction, so the skip is cleared on the step that really starts
        // the range and not on the rejected one.
        const int32_t start = startStep();
        if (isSkipped(start))
            setParamNotify(kStepSkipValue, uint32_t(start), ParamValue::fromInt(0));
        // With the clock stopped the position is left alone.
        if (isMasterClockRunning())
            advanceStep(0);
        break;
    }
    case kEndStep: {
        const int32_t v = newValue.getInt();
        if (v >= size || v < 0)
            storeIntQueued(kEndStep, size - 1);
        // As with the start step, the corrected value counts: in a sequence of 16, an end step of
        // 40 is stored as 15 and step 15 loses its skip.
        const int32_t end = endStep();
        if (isSkipped(end))
            setParamNotify(kStepSkipValue, uint32_t(end), ParamValue::fromInt(0));
        if (isMasterClockRunning())
            advanceStep(0);
        break;
    }
    case kDirection:
        log("Sequencer.paramWasSet, SEQ DIR: %d\n", int(newValue.getInt()));
        break;
    // Half of the rule that the range's ends play: a skip set on an end is taken back here, while
    // an end moved onto a skipped step is dealt with by the start and end cases above.
    case kStepSkipValue:
        log("Seq skip step set, index: %d\n", int(index));
        // The range's ends cannot be skipped.
        if (newValue.getInt() == 1 && (int32_t(index) == startStep() || int32_t(index) == endStep()))
            setParamQuiet(kStepSkipValue, index, ParamValue::fromInt(0));
        break;
    case kRandomize:
        if (seqPressed(oldValue, newValue))
            randomizeBySetting();
        break;
    // Unlike the pressed buttons, the two cursor parameters look at the new value alone, so a 1
    // arriving after a 1 moves the cursor again.
    case kIncrementCursor:
        if (newValue.getInt() == 1)
            incrementCursor();
        break;
    case kDecrementCursor:
        if (newValue.getInt() == 1)
            decrementCursor();
        break;
    case kGenerate:
        if (seqPressed(oldValue, newValue))
            generateNow();
        break;
    case kDoubleSeq:
        if (seqPressed(oldValue, newValue))
            doubleSeq();
        break;
    case kClearSeq:
        if (seqPressed(oldValue, newValue))
            clearSeq();
        break;
    case kInputMode: {
        const int32_t was = oldValue.getInt();
        const int32_t now = newValue.getInt();
        // Leaving either record mode switches recording off before the new mode is set up. From
        // step to realtime the writes are RecOn 0, RecMode 1, RecOn 1, so the mode is already
        // right when recording starts again.
        if (was == kInputRealtime || was == kInputStep)
            setParamNotify(kRecOn, 0, ParamValue::fromInt(0));
        inputRecState = 0;
        if (now == kInputStep) {
            log("SEQ: STEP REC\n");
            setParamNotify(kRecMode, 0, ParamValue::fromInt(0));
            setParamNotify(kRecOn, 0, ParamValue::fromInt(1));
        } else if (now == kInputRealtime) {
            log("SEQ: RT REC\n");
            setParamNotify(kRecMode, 0, ParamValue::fromInt(1));
            setParamNotify(kRecOn, 0, ParamValue::fromInt(1));
        }
        break;
    }
    case kShiftLeft:
        if (seqPressed(oldValue, newValue))
            startShiftLeft();
        break;
    case kShiftRight:
        if (seqPressed(oldValue, newValue))
            startShiftRight();
        break;
    default:
        break;
    }
}

// --- the sequence size ---

ModuleMeta* Sequencer::ownModuleMeta()
{
    // The copy is made on first need and returned from then on. The answer is null when there is
    // no base definition or it could not be cloned, which callers must test for.
    if (ModuleMeta* own = getCustomModuleMeta())
        return own;
    // The type's definition is shared by every module of the type and read by other domains
    // without locks: a sequencer sizes its own copy, which travels with the module.
    ModuleMeta* base = getBaseModuleMeta();
    ModuleMeta* copy = base ? base->cloneWithMemoryManager(MM()) : nullptr;
    if (copy)
        setCustomModuleMeta(copy);
    return copy;
}

// Works in a fixed order: the definition's arrays are resized first, so that the steps written
// next have a place, then the range is brought inside the new size, and the subclass hook comes
// last and sees both done.
void Sequencer::changeSeqSize(int32_t o, int32_t n)
{
    if (ModuleMeta* own = ownModuleMeta()) {
        for (uint32_t id : {kStepValue, kStepSkipValue, kStepSelect})
            if (ParamMeta* p = own->getParamMetaById(id))
                p->setArraySize(uint32_t(n));
        sizeStepArrays(own, uint32_t(n));
        // Rebuilt after the subclass has sized its arrays too, since the list depends on the array
        // sizes.
        own->buildRandomizableParamList();
    }
    const float lo = valueRangeParam(kValueMin);
    const float hi = valueRangeParam(kValueMax);
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* valueMeta = meta ? meta->getParamMetaById(kStepValue) : nullptr;
    const float dflt = valueMeta ? valueMeta->getDefaultFloat() : 0.0f;
    // New steps take the parameter's default only if it lies in the value range set for this
    // sequence. With a default of 0 and a range of 0.2 to 1 they get 0.2.
    const float newValue = (dflt >= lo && dflt <= hi) ? dflt : lo;
    // Growing from 16 to 32 writes steps 16 to 31; shrinking writes no step values.
    if (n > o) {
        for (int32_t s = o; s < n; ++s) {
            setParamNotify(kStepValue, uint32_t(s), ParamValue::fromFloat(newValue));
            setParamNotify(kStepSkipValue, uint32_t(s), ParamValue::fromInt(0));
            setParamNotify(kStepSelect, uint32_t(s), ParamValue::fromInt(0));
        }
    }
    // The stored values are read raw, because startStep() and endStep() already answer corrected
    // ones and would hide what needs storing. Shrinking from 32 to 16 turns a start of 20 into 0
    // and an end of 31 into 15.
    if (intAtPos(kStartStep) >= n)
        storeIntQueued(kStartStep, 0);
    if (intAtPos(kEndStep) >= n)
        storeIntQueued(kEndStep, n - 1);
    seqSizeChanged(o, n);
}

// For subclasses with step arrays of their own. It is called on a size change and after loading,
// so an override must accept the size it already has.
void Sequencer::sizeStepArrays(ModuleMeta*, uint32_t) {}

// --- loading ---

void Sequencer::rebuildOwnMeta(ModuleMeta* fileMeta)
{
    ModuleMeta* base = getBaseModuleMeta();
    if (!base)
        return;
    // A definition from a file is file data: the sequencer keeps its own, made from the
    // type's, with the step arrays sized as the file said, clamped like SeqSize. An array
    // the reader dropped (too large to take) counts as the largest size.
    ModuleMeta* copy = base->cloneWithMemoryManager(MM());
    if (!copy)
        return;
    for (uint32_t id : {kStepValue, kStepSkipValue, kStepSelect}) {
        ParamMeta* read = fileMeta ? fileMeta->getParamMetaById(id) : nullptr;
        // A definition without the array gives 512, and as that is within the limits no warning
        // follows.
        const uint32_t raw = read ? read->getArraySize() : uint32_t(kMaxSeqSize);
        // The comparison is made unsigned, before the cast. A raw size of 4294967295 would
        // otherwise turn into -1 and be clamped to 16 instead of 512.
        const int32_t size = raw > uint32_t(kMaxSeqSize) ? kMaxSeqSize : seqClampSize(int32_t(raw));
        if (size != int32_t(raw))
            logWarning("Seq.fileWasLoaded, step array %d size %u clamped to %d\n", int(id), unsigned(raw),
                       int(size));
        if (ParamMeta* p = copy->getParamMetaById(id))
            p->setArraySize(uint32_t(size));
    }
    copy->buildRandomizableParamList();
    // Takes the place of the file's definition; fileMeta was only read for its sizes and must not
    // be used after this.
    setCustomModuleMeta(copy);
}

void Sequencer::fileWasLoaded(MemoryManager* mm)
{
    // The definition is made anew only while the presets hold their values as read. A module
    // whose values were placed already (the copy handed to another domain is loaded again
    // there) keeps the definition they were placed by: a new one would set every preset back
    // to its defaults.
    bool valuesAsRead = getNumPresets() == 0;
    // One preset with raw values is enough, and a module without presets counts as raw too.
    for (uint32_t i = 0; i < getNumPresets() && !valuesAsRead; ++i)
        if (Preset* p = getPreset(int32_t(i)))
            valuesAsRead = p->hasRawValues();
    // Has to come before the base's fileWasLoaded, so that the base works with the rebuilt
    // definition. A module without a definition of its own goes on using the type's.
    if (ModuleMeta* fileMeta = getCustomModuleMeta(); fileMeta && valuesAsRead)
        rebuildOwnMeta(fileMeta);
    StandardModule::fileWasLoaded(mm);
    // The rebuilt definition has the type's sizes for the subclasses' step arrays: they
    // follow the loaded sequence, or a sequence longer than 16 steps could be neither
    // randomized nor shown past step 16 after it was opened again.
    if (ModuleMeta* own = getCustomModuleMeta()) {
        sizeStepArrays(own, uint32_t(seqSize()));
        own->buildRandomizableParamList();
    }
    log("Seq.fileWasLoaded\n");
    if (intAtPos(kPlayStop) == 1)
        log("Seq.fileWasLoaded REC ON\n");
    ModuleMeta* meta = getModuleMeta();
    // Play is set to 0 in all presets and the change queued, so a module saved while playing does
    // not come back with it on.
    if (ParamMeta* p = meta ? meta->getParamMetaById(kPlayStop) : nullptr)
        setParamForAllPresets(p, commonParamPosition(kPlayStop), 0, ParamValue::fromInt(0));
    queueParamChange(kPlayStop, 0, ParamValue::fromInt(0), 0);
    sanitizePresetIndexes();
}

void Sequencer::sanitizePresetIndexes()
{
    // A damaged file can hold a size outside 16..512 and step indexes before or beyond the
    // sequence; each preset is brought into range as a change from outside would be.
    const int32_t sizePos = commonParamPosition(kSeqSize);
    for (uint32_t i = 0; i < getNumPresets(); ++i) {
        Preset* p = getPreset(int32_t(i));
        // Presets that still hold raw values are passed over, as their values cannot be addressed
        // by position yet.
        if (!p || sizePos < 0 || p->hasRawValues())
            continue;
        const int32_t stored = p->getParamByOffset(sizePos).getInt();
        const int32_t size = seqClampSize(stored);
        if (size != stored)
            p->setParamByOffset(sizePos, ParamValue::fromInt(size));
        struct Fix {
            uint32_t id;
            int32_t replacement;
        };
        // The size is settled first because two replacements derive from it: a stored size of 0
        // becomes 16, and an end step of 40 then becomes 15. Values in range are left untouched.
        const Fix fixes[] = {{kStartStep, 0}, {kEndStep, size - 1}, {kCurrStep, size - 1}, {kCursor, 0}};
        for (const Fix& f : fixes) {
            const int32_t at = commonParamPosition(f.id);
            const int32_t v = p->getParamByOffset(at).getInt();
            if (v < 0 || v >= size)
                p->setParamByOffset(at, ParamValue::fromInt(f.replacement));
        }
    }
}

// --- publication and normalised values ---

void Sequencer::setAllIndexesChanged(uint32_t paramId)
{
    // Parameters whose rows hold one value per step. For these, publication stops at the
    // sequence's size; others go to the base unchanged.
    const bool stepArray = paramId == kStepValue || paramId == kStepSkipValue || paramId == 202 ||
                           paramId == kStepSelect || (paramId >= 232 && paramId <= 242) ||
                           (paramId >= 310 && paramId <= 313) || (paramId >= 359 && paramId <= 366);
    if (!stepArray) {
        StandardModule::setAllIndexesChanged(paramId);
        return;
    }
    const int32_t size = seqSize();
    log("StdMod setIndexedParamChanged, limit to index: %d\n", int(size));
    setIndexedParamChanged(paramId, uint32_t(size));
}

void Sequencer::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    // Start and end step scale over the present sequence instead of the definition's range, so the
    // same value means another step after a size change. With 16 steps, 0.5 gives 7.5, rounded to
    // step 8, and 1.0 gives 15.
    if (paramId != kStartStep && paramId != kEndStep) {
        StandardModule::setParamFromNormalized(paramId, index, value);
        return;
    }
    // NaN and infinities count as 0, since rounding them to an integer has no defined result.
    const float v = std::isfinite(value) ? value : 0.0f;
    const int32_t step = int32_t(std::lround(double(seqSize() - 1) * double(v)));
    setParamNotify(paramId, index, ParamValue::fromInt(step));
    setSessionChanged();
}

// --- reading and writing the common values ---

float Sequencer::floatAtPos(uint32_t paramId)
{
    const int32_t at = commonParamPosition(paramId);
    return at >= 0 ? getFloatParamByOffset(at) : 0.0f;
}

// Clamped on every read, so loops and index checks can rely on 16 to 512 even while the stored
// value is still out of range.
int32_t Sequencer::seqSize() { return seqClampSize(intAtPos(kSeqSize)); }

// Corrects the answer only and leaves the stored value alone. An unusable start reads as 0,
// whereas an unusable end or current step reads as the last step.
int32_t Sequencer::startStep()
{
    const int32_t v = intAtPos(kStartStep);
    return v < 0 || v >= seqSize() ? 0 : v;
}

int32_t Sequencer::endStep()
{
    const int32_t size = seqSize();
    const int32_t v = intAtPos(kEndStep);
    return v < 0 || v >= size ? size - 1 : v;
}

int32_t Sequencer::currStep()
{
    const int32_t size = seqSize();
    const int32_t v = intAtPos(kCurrStep);
    return v < 0 || v >= size ? size - 1 : v;
}

float Sequencer::beatsPerStep() { return floatAtPos(kBeatsPerStep); }

float Sequencer::stepValue(int32_t step) { return stepFloatAtOffset(commonParamPosition(kStepValue), step); }

// Finds a replacement for a step value that is not finite: infinity becomes the parameter's
// maximum or minimum by its sign, NaN its default. Call it only for such values, since a finite
// one would come back as the default too. Without a definition, or if the limit itself is not
// finite, the answer is 0.
float Sequencer::finiteStepFloat(int32_t at, float value)
{
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* p = meta ? meta->getParamMetaByOffset(at) : nullptr;
    float v = 0.0f;
    if (p && std::isinf(value))
        v = value > 0.0f ? p->getMaxFloat() : p->getMinFloat();
    else if (p)
        v = p->getDefaultFloat();
    return std::isfinite(v) ? v : 0.0f;
}

// A step outside the sequence, or a module without the parameter, counts as not skipped.
bool Sequencer::isSkipped(int32_t step)
{
    const int32_t at = commonParamPosition(kStepSkipValue);
    return at >= 0 && step >= 0 && step < seqSize() && getIndexedIntParamByOffset(at, uint32_t(step)) == 1;
}

void Sequencer::storeIntQueued(uint32_t paramId, int32_t value)
{
    const int32_t at = commonParamPosition(paramId);
    if (at < 0)
        return;
    // The step machine stores Current Step every step: a store to a row the successor walk
    // does not read, and nothing else written, leaves a current successor table current.
    const ostrel_model::Preset* preset = getCurrPreset();
    const bool walkRow = paramId == kSeqSize || paramId == kStartStep || paramId == kEndStep;
    // Has to be determined before the store below, which raises the preset's write count.
    const bool tableCurrent =
        !walkRow && preset && preset == successors.preset && preset->getWriteCount() == successors.writes;
    setIntParamByOffset(at, value);
    // A count exactly one higher proves that this store was the only write. With the table at 40,
    // a count of 41 moves the table's mark along; 42 means something else was written too, so the
    // mark stays and the table is out of date.
    if (tableCurrent && getCurrPreset() == preset && preset->getWriteCount() == successors.writes + 1)
        successors.writes = preset->getWriteCount();
    queueParamChange(paramId, 0, ParamValue::fromInt(value), 0);
}

void Sequencer::setParamNotify(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    // The three setters differ in two arguments: the fourth is 1 here and in setParamFromCtlr but
    // 0 in setParamQuiet, and the last is kFromController in the other two.
    setParamById(paramId, index, value, 1, 0, 0);
}

void Sequencer::setParamFromCtlr(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    setParamById(paramId, index, value, 1, 0, kFromController);
}

void Sequencer::setParamQuiet(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    setParamById(paramId, index, value, 0, 0, kFromController);
}

// The range parameters can be integer or float depending on the definition, so the value is read
// by its declared type. A missing parameter answers 0.
float Sequencer::valueRangeParam(uint32_t paramId)
{
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* p = meta ? meta->getParamMetaById(paramId) : nullptr;
    if (!p)
        return 0.0f;
    const ParamValue v = getParamById(paramId);
    return p->getValueType() == ParamMeta::kValueFloat ? v.getFloat() : float(v.getInt());
}

float Sequencer::nextRandom()
{
    ostrel_base::RandomNumber* generator = getRandomNumberGenerator();
    return generator ? generator->nextFloat() : 0.0f;
}

// --- hooks empty in the base ---

void Sequencer::stepChangedByLocate(int32_t, int32_t, double, double) {}
void Sequencer::locateDone(uint32_t, float, float, float) {}
void Sequencer::seqStopped(uint32_t) {}
void Sequencer::clearSeq() {}
void Sequencer::realtimeRecAllNotesOff() {}

void Sequencer::clearRealtimeRecEvents()
{
    log("Sequencer::clearRealtimeRecEvents, num Events: %d\n", int(rtRecEvents ? rtRecEvents->size() : 0));
    if (rtRecEvents)
        rtRecEvents->removeAll();
}

// Keeps a record list within the capacity it was created with, and answers whether the event was
// taken.
bool Sequencer::addBoundedRecEvent(ArrayList* list, ostrel_base::Object* event, uint32_t* dropped, const char* name)
{
    if (!list || !event)
        return false;
    // The flag limits the log to one line per overflow. It is cleared only when an event arrives
    // at an empty list, so a list that was partly drained and fills up again stays silent.
    if (list->size() == 0)
        *dropped = 0;
    if (list->size() >= kRecEventCapacity) {
        // Presses while the clock stands wait here; past the list's size they are lost
        // rather than grown into on the render thread.
        if (!*dropped)
            log("Sequencer, %s events full (%d): dropping\n", name, int(kRecEventCapacity));
        *dropped = 1;
        return false;
    }
    list->add(event);
    return true;
}

void Sequencer::addRealtimeRecEvent(ostrel_base::Object* event)
{
    // Each list has its own dropped flag, so an overflow of one does not silence the other's log
    // line.
    addBoundedRecEvent(rtRecEvents, event, &rtRecDropped, "realtime record");
}

void Sequencer::addStepRecEvent(ostrel_base::Object* event)
{
    addBoundedRecEvent(stepRecEvents, event, &stepRecDropped, "step record");
}

} // namespace ostrel_module
