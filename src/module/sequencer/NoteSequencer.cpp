// The note sequencers' base: its parameter rows and their positions, the StepLen and
// edit-mode tables, lifecycle and the (empty) stream segment, the humanize bank, parameter
// changes, events, the step-range mutes and the step copies of the base's editing.

#include "module/sequencer/NoteSequencer.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"
#include "module/sequencer/GateGenerator.h"
#include "node/LfoNode.h"
#include "node/MixerNode.h"
#include "node/NodeGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_model::ChordTracker;
using ostrel_model::ClockWatcher;
using ostrel_model::GateGenerator;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;

namespace {

using N = NoteSequencer;

// The kind decides which define call addNoteSeqParams makes for a row, and so which of the row's
// numbers are used at all.
enum class NoteSeqKind : uint8_t { kInt, kFloat, kPortRef };

// One table serves int, float and port rows, so the limits are stored as floats and cast back for
// kInt rows. The largest int in the table is 999, which a float holds exactly.
struct NoteSeqParamRow {
    uint32_t id;
    const char* name;
    // Null means setKeyName is not called for the row.
    const char* keyName;
    uint32_t flags;
    // The 16 on the per-step rows is only a starting size: sizeStepArrays changes it for the
    // arrays in kNoteSeqSizedArrays. Rows with 0 hold a single value.
    uint32_t arraySize;
    NoteSeqKind kind;
    float min, max, dflt;
    int32_t randomizePercent; // -1: the definition's default
};

// Row order is part of the contract: a parameter's position is the first row's position plus its
// index here. Inserting or moving a row shifts the positions of the rows after it.
constexpr NoteSeqParamRow kNoteSeqRows[N::kOwnParamCount] = {
    {N::kGateAdjust, "Gate Adjust", nullptr, 0x4, 0, NoteSeqKind::kFloat, 0.0f, 2.0f, 1.0f, -1},
    {N::kVelocityAdj, "Velocity Adj.", nullptr, 0x4, 0, NoteSeqKind::kFloat, -1.0f, 1.0f, 1.0f, -1},
    {N::kMainMute, "Main Mute", nullptr, 0xc, 0, NoteSeqKind::kInt, 0, 1, 0, -1},
    {N::kKey, "Key", "Base Pitch Note", 0x10c, 0, NoteSeqKind::kInt, 0, 11, 0, -1},
    {N::kOctave, "Octave", "Base Pitch Octave", 0x10c, 0, NoteSeqKind::kInt, 0, 10, 5, -1},
    {N::kBaseNoteNumber, "Base Note Number", "Base Note", 0x10, 0, NoteSeqKind::kInt, 0, 127, 60, -1},
    {N::kTimingEditMode, "Timing Edit Mode", nullptr, 0x100008, 0, NoteSeqKind::kInt, 0, 4, 0, -1},
    {N::kTimbreEditMode, "Timbre Edit Mode", nullptr, 0x100008, 0, NoteSeqKind::kInt, 0, 9, 0, -1},
    {N::kGateLen, "GateLen", nullptr, 0x1004c, 16, NoteSeqKind::kFloat, 0.0f, 1.0f, 0.0f, -1},
    {N::kGroove, "Groove", nullptr, 0x4c, 16, NoteSeqKind::kFloat, -1.0f, 1.0f, 0.0f, -1},
    {N::kStepLen, "StepLen", nullptr, 0x4c, 16, NoteSeqKind::kFloat, 1.0f, 16.0f, 12.0f, -1},
    {N::kDivide, "Divide", nullptr, 0x1004c, 16, NoteSeqKind::kFloat, 1.0f, 16.0f, 1.0f, 5},
    {N::kVelocity, "Velocity", nullptr, 0x1004c, 16, NoteSeqKind::kFloat, 0.0f, 1.0f, 0.5f, -1},
    {N::kStepRepeat, "StepRepeat", nullptr, 0x4c, 16, NoteSeqKind::kFloat, 1.0f, 8.0f, 1.0f, 5},
    {N::kRandomJump, "RandomJump", nullptr, 0x4c, 16, NoteSeqKind::kFloat, 0.0f, 1.0f, 0.0f, 10},
    {N::kMuteStep, "Mute Step", nullptr, 0x4c, 16, NoteSeqKind::kInt, 0, 1, 0, 10},
    {N::kMidiInPort, "MIDI In Port", nullptr, 0xc0, 1, NoteSeqKind::kPortRef, 0, 0, 0, -1},
    {N::kStepLengthMode, "Step Length Mode", nullptr, 0x100004, 0, NoteSeqKind::kInt, 0, 1, 1, -1},
    {N::kRecVelocity, "RecVelocity", nullptr, 0x8004, 0, NoteSeqKind::kInt, 0, 1, 1, -1},
    {N::kRecModWheelAsGate, "RecModWheelAsGate", nullptr, 0x8000, 0, NoteSeqKind::kInt, 0, 1, 1, -1},
    {N::kEvolveX, "Evolve X", nullptr, 0x2000c, 0, NoteSeqKind::kInt, 0, 8, 0, -1},
    {N::kEvolveY, "Evolve Y", nullptr, 0x2000c, 0, NoteSeqKind::kInt, 0, 8, 0, -1},
    {N::kEvolveZ, "Evolve Z", nullptr, 0x2000c, 0, NoteSeqKind::kInt, 0, 8, 0, -1},
    {N::kHumanize, "Humanize", nullptr, 0x4, 0, NoteSeqKind::kFloat, 0.0f, 1.0f, 0.0f, -1},
    {N::kProbability, "Probability", nullptr, 0x4c, 16, NoteSeqKind::kFloat, 0.0f, 1.0f, 1.0f, 0},
    {N::kProbabilityAction, "Probability Action", nullptr, 0x104, 0, NoteSeqKind::kInt, 0, 1, 0, -1},
    {N::kSemitoneOffset, "Semitone Offset", nullptr, 0x10c, 0, NoteSeqKind::kInt, -24, 24, 0, -1},
    {N::kMidiOut, "MIDI Out", nullptr, 0x8010, 0, NoteSeqKind::kInt, 0, 999, 0, -1},
};

// A linear search is good enough because it is used only in the compile-time checks below;
// look-ups at run time go through kNoteSeqRowOfId.
constexpr int32_t noteSeqRowOf(uint32_t id)
{
    for (uint32_t i = 0; i < N::kOwnParamCount; ++i)
        if (kNoteSeqRows[i].id == id)
            return int32_t(i);
    return -1;
}
// These checks pin the first, last and Probability rows, so moving one of them stops the build
// instead of silently changing parameter positions.
static_assert(noteSeqRowOf(N::kGateAdjust) == 0 && noteSeqRowOf(N::kMidiOut) == 27 &&
              noteSeqRowOf(N::kProbability) == 24 && noteSeqRowOf(9999) == -1);

// Row of each id below 800 (-1 for none), so a position costs one table read on the render
// path.
constexpr uint32_t kNoteSeqIdTableSize = 800;
// A signed byte is wide enough, since the rows run from 0 to 27 and -1 marks an id without a row.
struct NoteSeqRowTable {
    int8_t rows[kNoteSeqIdTableSize];
};
constexpr NoteSeqRowTable noteSeqMakeRowTable()
{
    NoteSeqRowTable t{};
    // The value-initialised table is all zeros, and 0 is a real row (Gate Adjust), so each entry
    // must be set to -1 before the known ids are filled in. An id of 800 or more would index past
    // the array, which fails the build because the table is a compile-time constant.
    for (int8_t& r : t.rows)
        r = -1;
    for (uint32_t i = 0; i < N::kOwnParamCount; ++i)
        t.rows[kNoteSeqRows[i].id] = int8_t(i);
    return t;
}
constexpr NoteSeqRowTable kNoteSeqRowOfId = noteSeqMakeRowTable();

// The position of the first row, recorded by the first addNoteSeqParams of the process (the
// dispatcher's, at start-up, before any note sequencer renders); read-only afterwards.
std::atomic<int32_t> gNoteSeqFirstPosition{-1};

// The eight per-step arrays this class sizes, in the order new steps get their defaults.
constexpr uint32_t kNoteSeqSizedArrays[] = {N::kStepLen,    N::kGateLen,    N::kGroove,      N::kDivide,
                                            N::kStepRepeat, N::kRandomJump, N::kProbability, N::kMuteStep};

// The step values a saved or moved step carries besides the base's, in that order.
constexpr uint32_t kNoteSeqSavedStep[] = {N::kGateLen,    N::kGroove,     N::kStepLen,     N::kDivide,
                                          N::kStepRepeat, N::kRandomJump, N::kProbability, N::kMuteStep};

// The per-step values a step copy carries.
constexpr uint32_t kNoteSeqCopiedStep[] = {N::kGateLen,    N::kGroove,     N::kStepLen,     N::kDivide,
                                           N::kVelocity,   N::kStepRepeat, N::kRandomJump,  N::kProbability,
                                           N::kMuteStep};

// Both ends are inclusive: applyDeltaToSelectedSteps may leave a step exactly on min or max.
struct NoteSeqRange {
    float min, max;
};

// The range a group edit keeps a step value in; false for values edited one step at a time.
bool noteSeqDeltaRange(uint32_t paramId, NoteSeqRange* r)
{
    switch (paramId) {
    case N::kRandomJump:
    case N::kProbability:
    case N::kVelocity:
    case N::kGateLen:
    // The ids from here to kPitchGlide have no row in kNoteSeqRows; they are listed so that a
    // subclass that defines them gets the same group editing.
    case N::kAftertouch:
    case N::kCc1:
    case N::kCc2:
    case N::kCc3:
    case N::kPitchGlide:
        *r = {0.0f, 1.0f};
        return true;
    case N::kGroove:
        *r = {-1.0f, 1.0f};
        return true;
    case N::kStepLen:
    case N::kDivide:
        *r = {1.0f, 16.0f};
        return true;
    case N::kStepRepeat:
        *r = {1.0f, 8.0f};
        return true;
    // Mute Step and the single-valued parameters end up here, so paramWasSet does not spread a
    // change of them to other steps. The caller's range is left unwritten.
    default:
        return false;
    }
}

} // namespace

// --- tables ---

const float NoteSequencer::kStepLenMultiples[kStepLenTableSize] = {
    0.0625f, 0.125f, 1.0f / 7.0f, 1.0f / 6.0f, 0.2f, 0.25f, 0.375f, 1.0f / 3.0f,
    0.5f,    2.0f / 3.0f, 0.75f, 1.0f,        1.5f, 2.0f,  3.0f,   4.0f};

const float NoteSequencer::kHumanizePhases[kHumanizeLfoCount] = {90.0f, 0.0f, 20.0f, 45.0f, 150.0f};
// The periods are 4 divided by 1, 3, 5, 7 and 11. Entry i here belongs with entry i of the phases,
// as buildHumanize reads both with the same index.
const float NoteSequencer::kHumanizePeriods[kHumanizeLfoCount] = {4.0f, 4.0f / 3.0f, 0.8f, 4.0f / 7.0f,
                                                                  4.0f / 11.0f};

// StepLen values count from 1 and the fraction is dropped: 12.0 and 12.9 both read entry 11, which
// is 1.0, while 14 reads entry 13, which is 2.0.
float NoteSequencer::stepLenMultiple(float value)
{
    // The test is written as a negated range so that NaN fails it too and yields the neutral
    // multiple 1 rather than a bad index.
    if (!(value >= 1.0f && value < float(kStepLenTableSize + 1)))
        return 1.0f;
    return kStepLenMultiples[int32_t(value) - 1];
}

// The order must agree with the cases of setTimingRowNeutral, where mode 3 is StepRepeat and mode
// 4 is Divide. A mode outside the table gives GateLen.
uint32_t NoteSequencer::timingRowParam(int32_t mode)
{
    static constexpr uint32_t rows[kEditModeCount] = {kGateLen,    kGroove,     kStepLen,   kStepRepeat,
                                                      kDivide,     kProbability, kRandomJump, kVelocity};
    return mode >= 0 && mode < int32_t(kEditModeCount) ? rows[mode] : kGateLen;
}

// A mode outside the table gives Velocity. The ids from Cc1 to PitchGlide may not exist in the
// module's meta, so a caller has to check before using the result.
uint32_t NoteSequencer::timbreRowParam(int32_t mode)
{
    static constexpr uint32_t rows[kEditModeCount] = {kVelocity, kProbability, kRandomJump, kCc1,
                                                      kCc2,      kCc3,         kAftertouch, kPitchGlide};
    return mode >= 0 && mode < int32_t(kEditModeCount) ? rows[mode] : kVelocity;
}

// Up to 1, the adjustment a scales the gate: 0.4 with a 0.5 gives 0.2. Above 1 it closes part of
// the gap to a full gate instead: 0.5 with a 1.5 gives 0.5 + 0.5 * 0.5 = 0.75, and a 2 reaches
// exactly 1, so a up to 2 never overshoots.
float NoteSequencer::gateFraction(float g, float a)
{
    // A silent gate (0) stays silent and a full one (1) stays full whatever the adjustment is; NaN
    // is handed back as it came.
    if (!(g > 0.0f && g < 1.0f))
        return g;
    return a > 1.0f ? g + (a - 1.0f) * std::fabs(1.0f - g) : g * a;
}

// --- the parameter rows ---

void NoteSequencer::addNoteSeqParams(ModuleMeta* meta)
{
    if (!meta)
        return;
    int32_t expected = -1;
    // The exchange succeeds only while the value is still -1, so later metas leave it alone.
    // noteParamPosition is therefore right for a module only if its meta held the same number of
    // parameters before these rows were added.
    gNoteSeqFirstPosition.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    uint32_t n = 0;
    for (const NoteSeqParamRow& row : kNoteSeqRows) {
        ParamMeta* p = nullptr;
        switch (row.kind) {
        case NoteSeqKind::kInt:
            p = defineIntParam(meta, &n, row.id, row.name, row.flags, row.arraySize, int32_t(row.min),
                               int32_t(row.max), int32_t(row.dflt));
            break;
        case NoteSeqKind::kFloat:
            p = defineFloatParam(meta, &n, row.id, row.name, row.flags, row.arraySize, row.min, row.max, row.dflt);
            break;
        case NoteSeqKind::kPortRef:
            // A port row takes its id after the name, unlike the other two calls, and its
            // arraySize, max and dflt are not passed on. The port-reference flag bits are masked
            // out of the flags handed over.
            p = definePortRefParamWithFlags(meta, &n, row.name, row.id, int32_t(row.min),
                                            row.flags & ~ParamMeta::kFlagsPortRef);
            break;
        }
        if (p && row.keyName)
            p->setKeyName(row.keyName);
        // Zero is a real setting, used by Probability, so only a negative number leaves the
        // definition's own percentage in place.
        if (p && row.randomizePercent >= 0)
            p->setRandomizePercent(uint32_t(row.randomizePercent));
    }
}

// With a first position of 40, Probability in row 24 is found at 64. The result is -1 for an id
// without a row, for an id of 800 or more, and for any id before addNoteSeqParams has run.
int32_t NoteSequencer::noteParamPosition(uint32_t paramId)
{
    // Relaxed order is enough because the number stands alone: the row table is a compile-time
    // constant, so no other data has to become visible along with it.
    const int32_t first = gNoteSeqFirstPosition.load(std::memory_order_relaxed);
    if (first < 0 || paramId >= kNoteSeqIdTableSize)
        return -1;
    const int32_t row = kNoteSeqRowOfId.rows[paramId];
    return row < 0 ? -1 : first + row;
}

// An unknown id is not caught here or in the three readers that follow; the -1 position goes on to
// the base's accessor.
int32_t NoteSequencer::noteIntAt(uint32_t paramId) { return intAtOffset(noteParamPosition(paramId)); }
float NoteSequencer::noteFloatAt(uint32_t paramId) { return floatAtOffset(noteParamPosition(paramId)); }
// The step is passed through unchecked, so keeping it inside the sequence is up to the caller or
// the base's accessor.
float NoteSequencer::noteStepFloat(uint32_t paramId, int32_t step)
{
    return stepFloatAtOffset(noteParamPosition(paramId), step);
}
int32_t NoteSequencer::noteStepInt(uint32_t paramId, int32_t step)
{
    return stepIntAtOffset(noteParamPosition(paramId), step);
}

// The named readers look the position up on each call instead of caching it, so they need no
// set-up of their own and hold no state that could go stale.
float NoteSequencer::gateLen(int32_t step) { return noteStepFloat(kGateLen, step); }
float NoteSequencer::groove(int32_t step) { return noteStepFloat(kGroove, step); }
float NoteSequencer::stepLen(int32_t step) { return noteStepFloat(kStepLen, step); }
float NoteSequencer::divideOf(int32_t step) { return noteStepFloat(kDivide, step); }
float NoteSequencer::velocity(int32_t step) { return noteStepFloat(kVelocity, step); }
float NoteSequencer::stepRepeat(int32_t step) { return noteStepFloat(kStepRepeat, step); }
float NoteSequencer::randomJump(int32_t step) { return noteStepFloat(kRandomJump, step); }
float NoteSequencer::probability(int32_t step) { return noteStepFloat(kProbability, step); }
// Mute Step is defined as an int row, so it is read through the int accessor, unlike the float
// step values above.
int32_t NoteSequencer::muteStep(int32_t step) { return noteStepInt(kMuteStep, step); }
float NoteSequencer::gateAdjust() { return noteFloatAt(kGateAdjust); }
float NoteSequencer::humanize() { return noteFloatAt(kHumanize); }
int32_t NoteSequencer::stepLengthMode() { return noteIntAt(kStepLengthMode); }
int32_t NoteSequencer::mainMute() { return noteIntAt(kMainMute); }

// --- lifecycle ---

void NoteSequencer::init(uint32_t autorelease)
{
    // The standard module's init runs initSelf, which sets up this class's state too.
    Sequencer::init(autorelease);
}

// The base must go first: makeRuntimeObjects ends in resetNoteState, which overwrites some
// starting values the base has just set.
void NoteSequencer::initSelf()
{
    Sequencer::initSelf();
    makeRuntimeObjects();
}

// Both a fresh init and a load from a stream come through here, so either way the object ends up
// with the same helpers and the same starting state.
void NoteSequencer::makeRuntimeObjects()
{
    MemoryManager* mm = MM();
    ostrel_base::assignRetained(stepTimer, ClockWatcher::create(mm));
    if (stepTimer) {
        // The timer is fired by hand with the initial value, then automatic reset is turned off.
        // The null test allows for a failed create.
        stepTimer->fireTimer(kInitialStepTimer);
        stepTimer->setAutoReset(0);
    }
    ostrel_base::assignRetained(gateGen, GateGenerator::create(mm));
    ostrel_base::assignRetained(soundingNotes, ArrayList::create(mm, kNoteListCapacity));
    ostrel_base::assignRetained(recNoteOffs, ArrayList::create(mm, kNoteListCapacity));
    ostrel_base::assignRetained(notesToEnd, ArrayList::create(mm, kNoteListCapacity));
    ostrel_base::assignRetained(midiInNotes, ChordTracker::create(mm));
    ostrel_base::assignRetained(recordNotes, ChordTracker::create(mm));
    resetNoteState();
}

// Only plain state is reset; the note lists and chord trackers are not emptied here.
// makeRuntimeObjects has just replaced them when it calls this.
void NoteSequencer::resetNoteState()
{
    panicPending = 0;
    flushPending = 0;
    prevGroove = 0.0;
    // One repeat matches the default and the minimum of StepRepeat.
    repeatsLeft = 1;
    retriggerPending = 0;
    lastGateValue = 0.0f;
    // No step number is -1, so the first valid play-step request always differs from this and is
    // accepted by handlePlayStep.
    lastRequestedStep = -1;
    requestedStep = -1;
    endNotesPending = 0;
    midiTransposeNote = -1;
    stepMutedByProbability = 0;
    modWheel = 0.5f;
    lastPitchWheel = 0.0f;
    // This equals the default of Timing Edit Mode; presetWasSet compares a new preset's mode with
    // it.
    shownTimingEditMode = 0;
    totalBeats = 0.0f;
    importBeatsPerStep = 0.0f;
    importStep = -1;
    prevEventBeat = 0.0f;
    stepTime = 0.0f;
    noteOffTime = 0.0f;
    // The base's own starting values differ in two places: the rate counts as taken (a note
    // sequencer reads BeatsPerstep as stored until a rate parameter changes) and no pad-grid
    // step is lit.
    setNextStep(0);
    resetStepCounts();
    setRateChanged(0);
    setLpadPrev(-1);
}

// The graph is released before the generator that it was given through setRng. buildHumanize calls
// this before every rebuild, so it must also work when nothing has been built yet.
void NoteSequencer::releaseHumanize()
{
    ostrel_base::releaseAndClear(humanizeGraph);
    ostrel_base::releaseAndClear(humanizeBuffer);
    ostrel_base::releaseAndClear(humanizeRng);
    // The generator source, the LFO and the mixer are borrowed pointers that were never retained
    // here, so they are cleared without a release. Left set, they could outlive the objects they
    // point to.
    humanizeRngSource = nullptr;
    humanizeLfo = nullptr;
    humanizeMix = nullptr;
    humanizeFrames = 0;
}

// This class's own references go first and the base is torn down last, the reverse of the order in
// initSelf.
void NoteSequencer::deInit()
{
    ostrel_base::releaseAndClear(stepTimer);
    ostrel_base::releaseAndClear(gateGen);
    ostrel_base::releaseAndClear(soundingNotes);
    ostrel_base::releaseAndClear(recNoteOffs);
    ostrel_base::releaseAndClear(notesToEnd);
    ostrel_base::releaseAndClear(midiInNotes);
    ostrel_base::releaseAndClear(recordNotes);
    releaseHumanize();
    Sequencer::deInit();
}

// Only retained objects are visited; the borrowed LFO, mixer and generator source are left out. An
// object added to this class as a retained member needs a line here and one in deInit.
void NoteSequencer::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Sequencer::traverse(visitor, arg);
    visitor->visit(stepTimer, arg);
    visitor->visit(gateGen, arg);
    visitor->visit(soundingNotes, arg);
    visitor->visit(recNoteOffs, arg);
    visitor->visit(notesToEnd, arg);
    visitor->visit(midiInNotes, arg);
    visitor->visit(recordNotes, arg);
    // The humanize objects come into being in buildHumanize, not at init, so they can be null here
    // for a module that has not been set up for production.
    if (humanizeGraph)
        visitor->visit(humanizeGraph, arg);
    if (humanizeBuffer)
        visitor->visit(humanizeBuffer, arg);
    if (humanizeRng)
        visitor->visit(humanizeRng, arg);
}

void NoteSequencer::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Sequencer::initFromStream(in, refNum);
    // Nothing of this class is kept in files: the run-time state starts afresh.
    makeRuntimeObjects();
    // Moving on here matches the segment header that writeToStream adds; without it a subclass
    // would start reading at the wrong segment.
    in->nextSegment();
}

void NoteSequencer::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Sequencer::writeToStream(out);
    // The header goes out after the base's data and has no fields behind it. The base-first order
    // has to stay the same as in initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
}

// Only the base's data is copied. Sounding notes, pending flags and the humanize bank stay with
// the module they belong to.
void NoteSequencer::copyFrom(ostrel_model::Module* other) { Sequencer::copyFrom(other); }

// --- production set-up and the humanize bank ---

void NoteSequencer::makeHumanizeBuffer(ostrel_model::EngineContext* context)
{
    // The old buffer and its frame count are dropped before anything can fail, so a null context,
    // a zero size or a failed create leaves no buffer and a count of 0.
    ostrel_base::releaseAndClear(humanizeBuffer);
    humanizeFrames = 0;
    const uint32_t frames = context ? context->getCtlBufferSize() : 0;
    if (frames == 0)
        return;
    humanizeBuffer = MediaBuffer::create(MM(), MediaBuffer::kMediaCv, sizeof(float), frames);
    if (humanizeBuffer) {
        humanizeBuffer->retain();
        // The count is set only once the buffer exists, so a non-zero humanizeFrames implies a
        // buffer of that many floats.
        humanizeFrames = frames;
    }
}

// The bank is always rebuilt from nothing. humanizeGraph is assigned only after the mixer and
// every LFO have been made, so a non-null graph means a complete bank, which reinitializeBuffers
// relies on.
void NoteSequencer::buildHumanize(ostrel_model::EngineContext* context)
{
    releaseHumanize();
    MemoryManager* mm = MM();
    ostrel_node::NodeGraph* graph = ostrel_node::NodeGraph::create(mm);
    if (!graph)
        return;
    ostrel_node::MixerNode* mix = ostrel_node::MixerNode::create(mm, graph, ostrel_node::Node::kControlRate, 1);
    if (!mix)
        return;
    for (uint32_t i = 0; i < kHumanizeLfoCount; ++i) {
        ostrel_node::LfoNode* lfo = ostrel_node::LfoNode::create(mm, graph, ostrel_node::Node::kControlRate);
        if (!lfo)
            return;
        lfo->setUnit(ostrel_node::LfoNode::kUnitBeat);
        lfo->setFreqOrPeriod(kHumanizePeriods[i]);
        lfo->setStartPhase(kHumanizePhases[i]);
        lfo->setRateVariation(kHumanizeDeviation);
        mix->addInput(lfo);
        // The gain index relies on the inputs being added in loop order, so input i is the LFO
        // added on the line before.
        mix->setInputGain(i, kHumanizeGain);
        if (i == 0)
            humanizeLfo = lfo;
    }
    humanizeGraph = graph;
    humanizeGraph->retain();
    humanizeMix = mix;
    ostrel_base::assignRetained(humanizeRng, ostrel_base::RandomNumber::create(mm));
    humanizeRngSource = nullptr;
    // The bank's generator is synchronised with the module's seed before the graph receives it.
    syncHumanizeRng();
    humanizeGraph->setRng(humanizeRng);
    humanizeGraph->setEngineContext(context);
    makeHumanizeBuffer(context);
}

// The bank draws from a generator of its own, so its randomness does not use up numbers from the
// module's generator. Its seed is still derived from the module's seed, which keeps the two
// linked.
void NoteSequencer::syncHumanizeRng()
{
    if (!humanizeRng)
        return;
    const ostrel_base::RandomNumber* source = getRandomNumberGenerator();
    const uint32_t seed = source ? source->getSeed() : 0;
    // Seeding again with an unchanged source and seed would restart the random sequence, so
    // repeated calls do nothing until one of them changes. A missing source counts as seed 0.
    if (source == humanizeRngSource && seed == humanizeRngSeed)
        return;
    humanizeRngSource = source;
    humanizeRngSeed = seed;
    humanizeRng->setSeed(seed ^ kHumanizeSeedMix);
}

void NoteSequencer::preProdSetup(ostrel_model::EngineContext* context)
{
    Sequencer::preProdSetup(context);
    buildHumanize(context);
}

// The LFOs and the mixer are kept; only the graph's buffers and the output buffer are remade, the
// latter to the new control buffer size. Without a bank there is nothing to resize.
void NoteSequencer::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    Sequencer::reinitializeBuffers(context);
    if (!humanizeGraph)
        return;
    humanizeGraph->reinitializeBuffers(context);
    makeHumanizeBuffer(context);
}

void NoteSequencer::willBeDeleted()
{
    seqStopped(1);
    // The base hands the note-offs to the modules the output fed (endSentNotes).
    Sequencer::willBeDeleted();
}

void NoteSequencer::endSentNotes(ostrel_model::RenderContext* context) { flushSoundingNotes(context, 0); }

void NoteSequencer::initProdData()
{
    Sequencer::initProdData();
    log("NoteSeq.initProdData, group: %p\n", static_cast<void*>(getGroup()));
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    // The flag stays false without a context, so the default EntityId used in that case is never
    // subscribed to.
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    // These three events are the ones handleEvent turns into panicPending or flushPending. A
    // module without a group or a domain does not subscribe.
    if (getGroup() && domain && named)
        for (uint32_t type : {kPanicEvent, kClockStopEvent, kClockResetEvent})
            domain->subscribeToEventType(getEntityId(), engine, type);
    log("NoteSeq.initProdData, nodeGraph: %p mainLfo: %p buff: %p\n", static_cast<void*>(humanizeGraph),
        static_cast<void*>(humanizeLfo), static_cast<void*>(humanizeBuffer));
}

void NoteSequencer::setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args)
{
    // An export request ends here whether or not it succeeds. The cast gives null both for a
    // missing value and for one that is not a String, and both are only logged.
    if (propertyId == kPropExportMidiFile) {
        auto* path = dynamic_cast<ostrel_base::String*>(value);
        if (path)
            exportSeqToMidiFile(path);
        else
            logWarning("NoteSeq.setProperty, export without a path\n");
        return;
    }
    StandardModule::setProperty(propertyId, value, args);
}

// --- parameter changes ---

ParamValue NoteSequencer::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    // A random value is the step's own: it is not a group edit of the selected steps.
    StepEditScope scope(this);
    if (paramId != kGateLen || !generator)
        return Sequencer::randomParamValue(paramId, index, generator);
    // Half the steps keep a gate, of any length; the others fall silent.
    const float r = generator->nextFloat();
    // The first draw decides and the second sets the length: 0.7 then 0.3 gives a gate of 0.3,
    // while 0.2 gives 0 with no second draw. The generator thus advances by two or by one, which
    // matters for anything drawn after it from the same seed.
    const float v = r >= 0.5f ? generator->nextFloat() : 0.0f;
    const ParamValue value = ParamValue::fromFloat(v);
    // The gate is stored here as well as returned; the base is not called for this parameter.
    setIndexedParamValue(kGateLen, index, value);
    return value;
}

void NoteSequencer::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue,
                                const ParamValue& newValue)
{
    // The base reacts first, so the cases below see its state already updated. Each case returns,
    // and only the remaining parameters can reach the group edit at the end.
    Sequencer::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kCurrStep: {
        // The base has brought the step into the sequence.
        const int32_t step = currStep();
        log("NoteSeq set curr step: %d\n", int(step));
        retriggerPending = 1;
        // The cast drops any fraction, so a StepRepeat of 2.7 gives 2 repeats. The count is loaded
        // before restartFromCurrStep runs.
        repeatsLeft = int32_t(stepRepeat(step));
        restartFromCurrStep();
        prevGroove = 0.0;
        return;
    }
    case kTimingEditMode:
        timingEditModeChanged();
        return;
    case kTimbreEditMode:
        timbreEditModeChanged();
        return;
    case kRange:
        applyRangeMode(newValue.getInt(), kValueMin, kValueMax, kStepValue);
        return;
    case kMainMute:
        // Only a change to muted stops the sequencer; unmuting starts nothing here.
        if (newValue.getInt() == 1)
            seqStopped(1);
        return;
    case kEvolveX:
    case kEvolveY:
    case kEvolveZ:
        evolveParamChanged(paramId, newValue.getInt());
        return;
    default:
        break;
    }
    NoteSeqRange r;
    // Writes made under a StepEditScope are left out, because the group edit itself writes to
    // other steps; without this test one edit could set off another for every step it touches.
    if (!inStepEdit() && noteSeqDeltaRange(paramId, &r))
        applyDeltaToSelectedSteps(paramId, int32_t(index), oldValue.getFloat(), newValue.getFloat(), r.min, r.max);
}

// The change is spread as a difference, not as a value. Moving Velocity from 0.5 to 0.7 takes a
// selected step from 0.2 to 0.4, while one at 0.9 stops at the maximum of 1. Whether the edited
// step is itself selected is not checked.
void NoteSequencer::applyDeltaToSelectedSteps(uint32_t paramId, int32_t changedStep, float oldValue, float newValue,
                                              float min, float max)
{
    const float delta = newValue - oldValue;
    const int32_t selectAt = commonParamPosition(kStepSelect);
    // A NaN difference would pass through the min and max calls unchanged and be stored in all the
    // selected steps, so it is stopped here.
    if (selectAt < 0 || !std::isfinite(delta))
        return;
    const int32_t size = seqSize();
    StepEditScope scope(this);
    for (int32_t i = 0; i < size; ++i) {
        // The edited step already holds its new value, so applying the difference to it would
        // count the change twice.
        if (i == changedStep || getIndexedIntParamByOffset(selectAt, uint32_t(i)) == 0)
            continue;
        const float v = getIndexedParamById(paramId, uint32_t(i)).getFloat() + delta;
        setParamById(paramId, uint32_t(i), ParamValue::fromFloat(std::max(std::min(v, max), min)), 1, 0, 0);
    }
}

void NoteSequencer::applyDeltaToSelectedStepsInt(uint32_t paramId, int32_t changedStep, int32_t oldValue,
                                                 int32_t newValue, int32_t min, int32_t max)
{
    // Two int32 values can differ by more than an int32 holds, so the sum is formed in 64 bits and
    // clamped before it is narrowed again.
    const int64_t delta = int64_t(newValue) - int64_t(oldValue);
    const int32_t selectAt = commonParamPosition(kStepSelect);
    if (selectAt < 0)
        return;
    const int32_t size = seqSize();
    StepEditScope scope(this);
    for (int32_t i = 0; i < size; ++i) {
        if (i == changedStep || getIndexedIntParamByOffset(selectAt, uint32_t(i)) == 0)
            continue;
        const int64_t v = int64_t(getIndexedParamById(paramId, uint32_t(i)).getInt()) + delta;
        setParamById(paramId, uint32_t(i), ParamValue::fromInt(int32_t(std::clamp<int64_t>(v, min, max))), 1, 0, 0);
    }
}

void NoteSequencer::timingEditModeChanged()
{
    // The mode is read back from the parameter because presetWasSet calls this too, with no new
    // value to hand over.
    const int32_t mode = noteIntAt(kTimingEditMode);
    log("NoteSeq, timing edit mode set: %d\n", int(mode));
    // Recording the mode lets presetWasSet tell whether a preset really changes the row on show.
    shownTimingEditMode = mode;
    setAllIndexesChanged(timingRowParam(mode));
}

void NoteSequencer::timbreEditModeChanged()
{
    const int32_t mode = noteIntAt(kTimbreEditMode);
    log("MonoNote: timbre edit mode set: %d\n", int(mode));
    const uint32_t id = timbreRowParam(mode);
    ModuleMeta* meta = getModuleMeta();
    // The subclass rows (Cc1 ... PitchGlide) exist only where a subclass defines them.
    if (meta && meta->getParamMetaById(id))
        setAllIndexesChanged(id);
}

// Groove and Probability are reported with one call whose index is the step count, one past the
// last step; all other parameters take the base's route.
void NoteSequencer::setAllIndexesChanged(uint32_t paramId)
{
    if (paramId != kGroove && paramId != kProbability) {
        Sequencer::setAllIndexesChanged(paramId);
        return;
    }
    setIndexedParamChanged(paramId, uint32_t(seqSize()));
}

void NoteSequencer::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    Sequencer::sizeStepArrays(own, size);
    // Velocity is not in this list, so its array size is not set here. Ids missing from the given
    // meta are skipped.
    for (uint32_t id : kNoteSeqSizedArrays)
        if (ParamMeta* p = own->getParamMetaById(id))
            p->setArraySize(size);
}

void NoteSequencer::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    Sequencer::seqSizeChanged(oldSize, newSize);
    // Growing from 8 to 12 writes defaults to steps 8 to 11, replacing whatever those slots held.
    // Shrinking writes nothing here.
    if (newSize > oldSize) {
        StepEditScope scope(this);
        ModuleMeta* meta = getModuleMeta();
        for (int32_t s = oldSize; s < newSize; ++s)
            for (uint32_t id : kNoteSeqSizedArrays) {
                ParamMeta* p = meta ? meta->getParamMetaById(id) : nullptr;
                if (!p)
                    continue;
                // Mute Step is an int among float arrays, so the default is built to match the
                // value type the meta reports.
                const ParamValue dflt = p->getValueType() == ParamMeta::kValueFloat
                                            ? ParamValue::fromFloat(p->getDefaultFloat())
                                            : ParamValue::fromInt(p->getDefaultInt());
                setIndexedParamValue(id, uint32_t(s), dflt);
            }
    }
}

void NoteSequencer::presetWasSet(int32_t presetNum)
{
    Sequencer::presetWasSet(presetNum);
    ostrel_model::Preset* preset = getCurrPreset();
    const int32_t at = noteParamPosition(kTimingEditMode);
    // A preset with raw values is not compared, and neither is one whose parameter position is
    // still unknown.
    if (!preset || at < 0 || preset->hasRawValues())
        return;
    if (preset->getParamByOffset(at).getInt() != shownTimingEditMode)
        timingEditModeChanged();
}

void NoteSequencer::setTrackEnabled(uint32_t enabled)
{
    Sequencer::setTrackEnabled(enabled);
    // Enabling a track only asks for a flush; the request is left in a flag, and disabling does
    // not set it.
    if (enabled)
        flushPending = 1;
}

void NoteSequencer::copyParamToAllPresets(uint32_t paramId, uint32_t index)
{
    Sequencer::copyParamToAllPresets(paramId, index);
    // The base note has to follow its key and octave into the other presets. The defaults show the
    // link: octave 5 * 12 + key 0 = 60. It is a single value, hence index 0.
    if (paramId == kKey || paramId == kOctave)
        Sequencer::copyParamToAllPresets(kBaseNoteNumber, 0);
}

uint32_t NoteSequencer::isRtaRecordable(uint32_t paramId) { return paramId == kPlayStop ? 0 : 1; }

// --- events ---

void NoteSequencer::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Events handled here do not reach the base and leave both results untouched. Notes are not
    // ended in this switch directly: several cases only raise a flag.
    switch (event->getType()) {
    case kEvolveXEvent:
        log("NoteSeq, kEvolveXEvent\n");
        evolve(0, 1);
        return;
    case kEvolveYEvent:
        evolve(1, 1);
        return;
    case kEvolveZEvent:
        evolve(2, 1);
        return;
    case kRandomizeEvent:
        randomizeBySetting();
        return;
    case kClearGatesEvent:
        setAllStepsFloat(kGateLen, 0.0f);
        return;
    case kUnmuteRangeEvent:
    case kUnmuteRangeEvent2:
        unmuteStepRange();
        return;
    case kMuteRangeEvent:
    case kMuteRangeEvent2:
        muteStepRange();
        return;
    case kToggleMuteRangeEvent:
        toggleMuteStepRange();
        return;
    case kNeutralTimingEvent:
        setTimingRowNeutral();
        return;
    case kPlayStepEvent:
        handlePlayStep(event);
        return;
    case kEndStepPlayEvent:
        endNotesPending = 1;
        // Forgetting the last request lets the same step be played again straight away.
        lastRequestedStep = -1;
        return;
    case kClockStopEvent:
        // The flush is requested before clockStopped runs; a clock reset asks for the same flush
        // without that call.
        flushPending = 1;
        clockStopped(event);
        return;
    case kClockResetEvent:
        log("NoteSeq : clock reset\n");
        flushPending = 1;
        return;
    case kPanicEvent:
        panicPending = 1;
        return;
    default:
        Sequencer::handleEvent(event, result1, result2);
    }
}

void NoteSequencer::handlePlayStep(Event* event)
{
    ostrel_base::Object* payload = nullptr;
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        payload = c->getValueObject();
    else if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        payload = m->getValueObject();
    // Casting a null payload gives null as well, so one test covers an event of another class, a
    // missing value and a value that is not an Integer.
    auto* boxed = dynamic_cast<ostrel_base::Integer*>(payload);
    // The subclass render plays the step at once: a step outside the sequence would be read
    // past the step arrays.
    if (!boxed) {
        logWarning("NoteSeq, playStep without a step, ignored\n");
        return;
    }
    const int32_t step = boxed->getValue();
    if (step < 0 || step >= seqSize()) {
        logWarning("NoteSeq, playStep: %d outside the sequence (size %d), ignored\n", int(step), int(seqSize()));
        return;
    }
    log("NoteSeq, playStep: %d prev: %d\n", int(step), int(lastRequestedStep));
    // A repeated request for the step already playing is dropped, so it does not retrigger;
    // kEndStepPlayEvent lifts this.
    if (step == lastRequestedStep)
        return;
    // The previous step's notes are asked to end together with the new request, so that one played
    // step replaces another.
    endNotesPending = 1;
    lastRequestedStep = step;
    requestedStep = step;
}

void NoteSequencer::setTimingRowNeutral()
{
    switch (noteIntAt(kTimingEditMode)) {
    case 0:
        setAllStepsFloat(kGateLen, 0.9f);
        break;
    case 1:
        setAllStepsFloat(kGroove, 0.0f);
        break;
    case 2:
        // Both numbers mean one plain step: in mode 1 StepLen is the multiple itself, while in
        // mode 0 it is a table position, and 12 stands for entry 11, which is 1.0.
        setAllStepsFloat(kStepLen, stepLengthMode() == 1 ? 1.0f : 12.0f);
        break;
    case 3:
        setAllStepsFloat(kStepRepeat, 1.0f);
        break;
    case 4:
        setAllStepsFloat(kDivide, 1.0f);
        break;
    default:
        break;
    }
}

// --- step-range mutes ---

void NoteSequencer::setStepMutes(int32_t mode)
{
    // Compared as unsigned numbers, as stored ends are; the accessors keep both in the
    // sequence.
    const uint32_t s = uint32_t(startStep());
    const uint32_t e = uint32_t(endStep());
    const uint32_t size = uint32_t(seqSize());
    // A negative mode flips each step by its own state, so a mixed range stays mixed but inverted;
    // 0 and 1 are written as they are.
    auto apply = [&](uint32_t step) {
        int32_t v = mode;
        if (mode < 0)
            v = muteStep(int32_t(step)) == 0 ? 1 : 0;
        setIndexedParamValue(kMuteStep, step, ParamValue::fromInt(v));
    };
    // A straight range includes both ends: 2 to 5 touches four steps, and equal ends touch just
    // one.
    if (s <= e) {
        for (uint32_t i = s; i <= e; ++i)
            apply(i);
        return;
    }
    // A wrapping range covers 0 to e - 1, then s to the last step: e itself stays as it is.
    for (uint32_t i = 0; i < e; ++i)
        apply(i);
    // With 16 steps, a start of 12 and an end of 3, the two loops write steps 0 to 2 and 12 to 15.
    for (uint32_t i = s; i < size; ++i)
        apply(i);
}

void NoteSequencer::muteStepRange() { setStepMutes(1); }
void NoteSequencer::unmuteStepRange() { setStepMutes(0); }
void NoteSequencer::toggleMuteStepRange() { setStepMutes(-1); }

// --- the sequencer's hooks ---

double NoteSequencer::getStepLengthBeats(int32_t step)
{
    // A skipped step takes no time at all, whatever its StepLen says.
    if (isSkipped(step))
        return 0.0;
    // In mode 0 the value picks a table entry; otherwise it is the multiple itself, clamped. At
    // 0.25 beats per step with one repeat, a StepLen of 14 in mode 0 gives 0.25 * 2.0 = 0.5 beats.
    // NaN and infinity are tested first because a clamp would let NaN through.
    const float s = stepLen(step);
    const double multiple =
        stepLengthMode() == 0 ? double(stepLenMultiple(s)) : double(std::isfinite(s) ? std::clamp(s, kMinStepLen, kMaxStepLen) : kMinStepLen);
    return double(beatsPerStep()) * multiple * double(stepRepeat(currStep()));
}

void NoteSequencer::saveStepToTemp(int32_t step)
{
    Sequencer::saveStepToTemp(step);
    ostrel_base::ParamValueArray* temp = getTempStep();
    if (!temp)
        return;
    for (uint32_t id : kNoteSeqSavedStep) {
        // Each value is preceded by its id and added after whatever the base stored, so the list
        // has to be read back as pairs.
        temp->addInt(int32_t(id));
        temp->addValue(getIndexedParamById(id, uint32_t(step)));
    }
}

// The source keeps its values; only the destination is overwritten. The ids are the ones
// saveStepToTemp stores, so the two must go on sharing one list or a moved step would lose a
// value.
void NoteSequencer::moveStepValues(int32_t src, int32_t dst)
{
    Sequencer::moveStepValues(src, dst);
    StepEditScope scope(this);
    for (uint32_t id : kNoteSeqSavedStep)
        setParamQuiet(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
}

void NoteSequencer::copySeqStep(int32_t src, int32_t dst)
{
    Sequencer::copySeqStep(src, dst);
    // The scope marks these writes as a step edit, so paramWasSet does not treat them as a change
    // to spread over the selected steps.
    StepEditScope scope(this);
    // This list also holds Velocity, which the list for saved and moved steps does not.
    for (uint32_t id : kNoteSeqCopiedStep)
        setParamQuiet(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
}

void NoteSequencer::clearRealtimeRecEvents()
{
    // The tracker is absent if its create failed or after deInit, and the base still has its own
    // events to clear in that case.
    if (recordNotes)
        recordNotes->clear();
    Sequencer::clearRealtimeRecEvents();
}

} // namespace ostrel_module
