// The MonoNote sequencer: its definition and the positions of its own rows, lifecycle and its
// (empty) stream segment, events and properties, parameter changes, the interval
// transformations of generate and evolve, and the MIDI-file hooks. The render is in
// MonoNoteRender.cpp, recording in MonoNoteRecord.cpp.

#include "module/sequencer/MonoNote.h"

#include "module/sequencer/SeqRows.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/ScaleHelpers.h"
#include "model/session/MidiClipExport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;
using ostrel_model::PortMeta;

namespace {

using M = MonoNote;

// The fourth column counts ports separately per type and direction. CV outputs run 0, 1, 2, 4, 5,
// 6, with no 3. The port-reference rows in kMonoNoteRows repeat these indexes as their minimum,
// for example 4 for both CV Out 1 and CV 1 Out Port, so a changed index has to be changed in both
// tables.
constexpr SeqDefPortRow kMonoNotePorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, M::kClockInPortId},
    {"Trigger In", Port::kTypeCv, Port::kDirInput, 1, M::kTriggerInPortId},
    {"Interval In", Port::kTypeCv, Port::kDirInput, 2, M::kIntervalInPortId},
    {"Velocity In", Port::kTypeCv, Port::kDirInput, 3, M::kVelocityInPortId},
    {"MIDI In", Port::kTypeMidi, Port::kDirInput, 0, M::kMidiInPortId},
    {"Interval Out", Port::kTypeCv, Port::kDirOutput, 0, M::kIntervalOutPortId},
    {"Gate Out", Port::kTypeCv, Port::kDirOutput, 1, M::kGateOutPortId},
    {"Velocity Out", Port::kTypeCv, Port::kDirOutput, 2, M::kVelocityOutPortId},
    {"CV Out 1", Port::kTypeCv, Port::kDirOutput, 4, M::kCvOut1PortId},
    {"CV Out 2", Port::kTypeCv, Port::kDirOutput, 5, M::kCvOut2PortId},
    {"CV Out 3", Port::kTypeCv, Port::kDirOutput, 6, M::kCvOut3PortId},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, M::kMidiOutPortId},
};

// In definition order, after the note sequencer's rows. For port references the minimum is
// the index of the port the row stands for. Several port references share an id with a
// port, never with another row.
constexpr SeqDefParamRow kMonoNoteRows[] = {
    {M::kRange, "Range", "MainScaleMode", 0x108, 0, SeqDefKind::kInt, 0, 5, 0},
    {M::kMainOutMinValue, "MainOutMinValue", nullptr, 0x10, 0, SeqDefKind::kFloat, -1000.0f, 1000.0f, -12.0f},
    {M::kMainOutMaxValue, "MainOutMaxValue", nullptr, 0x10, 0, SeqDefKind::kFloat, -1000.0f, 1000.0f, 12.0f},
    {M::kInvert, "Invert", nullptr, 0x3000c, 0, SeqDefKind::kInt, 0, 1, 0},
    {M::kVelBase, "Vel Base", "Velocity Base", 0x4, 0, SeqDefKind::kFloat, 0.0f, 1.0f, 0.75f},
    {M::kVelScale, "Vel Scale", "Velocity Scale 1", 0x4, 0, SeqDefKind::kFloat, -1.0f, 1.0f, 1.0f},
    {M::kLegatoMode, "Legato Mode", nullptr, 0x0, 0, SeqDefKind::kInt, 0, 1, 1},
    {M::kQuantizeMode, "Quantize Mode", nullptr, 0x10c, 0, SeqDefKind::kInt, 0, 14, 0},
    {M::kMidiChannel, "MIDI Channel", nullptr, 0x20, 0, SeqDefKind::kInt, 1, 16, 1},
    {M::kMidiCcNum, "Midi CC Num", nullptr, 0x20, 3, SeqDefKind::kInt, 0, 127, 0},
    {M::kAftertouch, "Aftertouch", nullptr, 0x1004c, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f},
    {M::kCc1, "Cc1", nullptr, 0x1004c, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f},
    {M::kCc2, "Cc2", nullptr, 0x1004c, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f},
    {M::kCc3, "Cc3", nullptr, 0x1004c, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.0f},
    {M::kPitchGlide, "PitchGlide", nullptr, 0x4c, 16, SeqDefKind::kFloat, 0.0f, 1.0f, 0.5f},
    {M::kMaxBendRange, "Max Bend Range", nullptr, 0x20, 0, SeqDefKind::kInt, 0, 60, 12},
    {M::kPitchGlideMode, "Pitch Glide Mode", nullptr, 0x20, 0, SeqDefKind::kInt, 0, 2, 0},
    {M::kPitchInPort, "Pitch In Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 2, 0, 0},
    {M::kVelocityInPort, "Velocity In Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 3, 0, 0},
    {M::kVelocityOutPort, "Velocity Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 2, 0, 0},
    {M::kGateOutPort, "Gate Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 1, 0, 0},
    {M::kMidiDestPort, "MIDI Dest Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 0, 0, 0},
    {M::kCv1OutPort, "CV 1 Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 4, 0, 0},
    {M::kCv2OutPort, "CV 2 Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 5, 0, 0},
    {M::kCv3OutPort, "CV 3 Out Port", nullptr, 0xc0, 1, SeqDefKind::kPortRef, 6, 0, 0},
    {M::kLabelMode, "Label Mode", nullptr, 0x100000, 0, SeqDefKind::kInt, 0, 3, 2},
};
constexpr int32_t kMonoNoteRowCount = int32_t(sizeof kMonoNoteRows / sizeof kMonoNoteRows[0]);

// A linear search that the compiler can run, used for the check below; the render path reads
// kMonoNoteRowOfId instead.
constexpr int32_t monoNoteRowOf(uint32_t id)
{
    for (int32_t i = 0; i < kMonoNoteRowCount; ++i)
        if (kMonoNoteRows[i].id == id)
            return i;
    return -1;
}
// Pins the first row, the last row and one absent id. Inserting or removing a row between the ends
// moves kLabelMode off 25 and stops the build, which is the reminder that every later position has
// shifted.
static_assert(monoNoteRowOf(M::kRange) == 0 && monoNoteRowOf(M::kLabelMode) == 25 && monoNoteRowOf(21) == -1);

// Row of each id below 800 (-1 for none): a position on the render path costs one table read.
constexpr uint32_t kMonoNoteIdTableSize = 800;
struct MonoNoteRowTable {
    // One signed byte per id holds row numbers up to 127, with -1 left free for "no row".
    int8_t rows[kMonoNoteIdTableSize];
};
constexpr MonoNoteRowTable monoNoteMakeRowTable()
{
    MonoNoteRowTable t{};
    // The fill has to come first: the zeros from the initialisation would otherwise read as row 0,
    // which is kRange.
    for (int8_t& r : t.rows)
        r = -1;
    // Evaluated at compile time, so a row whose id is 800 or more writes outside the array and
    // fails the build rather than corrupting memory. If two rows shared an id, the later one would
    // win.
    for (int32_t i = 0; i < kMonoNoteRowCount; ++i)
        t.rows[kMonoNoteRows[i].id] = int8_t(i);
    return t;
}
constexpr MonoNoteRowTable kMonoNoteRowOfId = monoNoteMakeRowTable();
static_assert(kMonoNoteRowOfId.rows[M::kLabelMode] == 25 && kMonoNoteRowOfId.rows[21] == -1);

// The position of the first own row, recorded by the first createModuleMeta of the process
// (the dispatcher's, at start-up, before any MonoNote renders); read-only afterwards.
std::atomic<int32_t> gMonoNoteFirstOwn{-1};

// The six per-step arrays of this class, in the order new steps get their defaults.
constexpr uint32_t kMonoNoteSizedArrays[] = {NoteSequencer::kVelocity, M::kAftertouch, M::kCc1,
                                             M::kCc2,                  M::kCc3,        M::kPitchGlide};
// What a saved or moved step carries besides the note sequencer's, in that order.
constexpr uint32_t kMonoNoteSavedStep[] = {NoteSequencer::kVelocity, M::kAftertouch, M::kCc1,
                                           M::kCc2,                  M::kCc3,        M::kPitchGlide};
// What a step copy carries besides the note sequencer's.
constexpr uint32_t kMonoNoteCopiedStep[] = {M::kPitchGlide, M::kCc1, M::kCc2, M::kCc3, M::kAftertouch};

// The transformations offered to generate and evolve, in that order (1010 runs but is not
// offered).
constexpr uint32_t kMonoNoteOfferedTrans[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};

// The reach in semitones of a transformation for a Range setting: 1 gives 24, 2 gives 48, and
// every other value, 0 and 3 to 5 included, gives 12.
int32_t monoNoteIntervalLimit(int32_t range) { return range == 1 ? 24 : range == 2 ? 48 : 12; }

} // namespace

// --- definition ---

int32_t MonoNote::ownParamPosition(uint32_t paramId)
{
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it, and the row table is a compile-time constant.
    const int32_t first = gMonoNoteFirstOwn.load(std::memory_order_relaxed);
    // The bounds test comes before the table read, so any id may be passed in; 800 and above
    // simply have no row.
    const int32_t row = paramId < kMonoNoteIdTableSize ? kMonoNoteRowOfId.rows[paramId] : -1;
    // The position is the first own position plus the row. If the base rows filled positions 0 to
    // 39, kInvert in row 3 would sit at 43.
    return first < 0 || row < 0 ? -1 : first + row;
}

// The order of the calls fixes the positions: the common sequencer rows, then the note
// sequencer's, then this class's. Rows added by a type built on this one must come after the call,
// or the own rows would no longer start where gMonoNoteFirstOwn says.
void MonoNote::defineMonoNoteDefinition(ModuleMeta* meta, MemoryManager* mm)
{
    if (!meta)
        return;
    defineSeqPorts(meta, mm, kMonoNotePorts, sizeof kMonoNotePorts / sizeof kMonoNotePorts[0]);
    Sequencer::addCommonParams(meta);
    NoteSequencer::addNoteSeqParams(meta);
    int32_t expected = -1;
    // Must run after the base rows and before the own ones, when the count equals the position of
    // the first own row. The exchange succeeds only while the value is still -1, so later
    // definitions leave it alone; they therefore have to put the same number of rows in front.
    gMonoNoteFirstOwn.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    defineSeqParams(meta, kMonoNoteRows, sizeof kMonoNoteRows / sizeof kMonoNoteRows[0]);
}

// Finalizing is done here and not in defineMonoNoteDefinition, so that a derived type can still
// append rows after calling that one. Returns null when the meta can't be created.
ModuleMeta* MonoNote::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineMonoNoteDefinition(meta, mm);
    meta->finalize();
    return meta;
}

// These four readers turn the id into a position through the row table and read the value there,
// without searching the parameter list. They are meant for ids in kMonoNoteRows only: an id that
// belongs to the base alone, such as kKey, has no row here and gives position -1.
int32_t MonoNote::ownInt(uint32_t paramId) { return intAtOffset(ownParamPosition(paramId)); }
float MonoNote::ownFloat(uint32_t paramId) { return floatAtOffset(ownParamPosition(paramId)); }
float MonoNote::ownStepFloat(uint32_t paramId, int32_t step)
{
    return stepFloatAtOffset(ownParamPosition(paramId), step);
}
int32_t MonoNote::ownStepInt(uint32_t paramId, int32_t step) { return stepIntAtOffset(ownParamPosition(paramId), step); }

// --- lifecycle ---

ostrel_base::Object* MonoNote::cloneWithMemoryManager(MemoryManager* mm)
{
    log("MonoNote.clone (w/ memmgr)\n");
    return cloneAs<MonoNote>(mm);
}

// Shared by initSelf and initFromStream, so a fresh module and a loaded one start from the same
// playing state. None of these fields is written to the stream. The ports found for the render and
// playHold are not touched.
void MonoNote::resetOwnState()
{
    lastNoteNumber = 0.0f;
    // -1 lies below the 0 to 1 range of the Cc rows, so it can't equal a value within a step's
    // range.
    for (float& v : lastCcValue)
        v = -1.0f;
    lastAftertouch = 0.0f;
    glideStartBeat = -1.0f;
    bendAmount = 0.0f;
    bendActive = 0;
    bendElapsedMs = 0.0f;
    bypassSilenced = 0;
    importStartNote = 0.0f;
    localGridFlag = 0;
    localGridOctave = 5;
    localGridSection = 0;
}

void MonoNote::initSelf()
{
    NoteSequencer::initSelf();
    resetOwnState();
}

void MonoNote::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    NoteSequencer::initFromStream(in, refNum);
    resetOwnState();
    // Steps past this class's own segment, the header that writeToStream adds after the base's
    // data. Nothing is read from it, but skipping the call would leave the stream standing at the
    // wrong segment for whatever is read next.
    in->nextSegment();
}

void MonoNote::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    NoteSequencer::writeToStream(out);
    // Only a header goes out, with no fields behind it. kSegmentSize is also what localStreamSize
    // and streamSize report, so a field added here needs a larger size and a matching read in
    // initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
}

// --- properties and events ---

void MonoNote::setProperty(uint32_t propertyId, ostrel_base::Object* value, ostrel_base::Object* args)
{
    if (propertyId == kPropImportMidiEvents) {
        // The cast gives null both for a null value and for an object of another type, so either
        // ends in the warning. The property counts as handled in each case and is not passed to
        // the base.
        auto* events = dynamic_cast<ostrel_base::ArrayList*>(value);
        if (events)
            parseMidiEvents(events);
        else
            logWarning("MonoNote.setProperty, MIDI events expected\n");
        return;
    }
    NoteSequencer::setProperty(propertyId, value, args);
}

void MonoNote::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    // Sets the interval of all steps to 0, which puts them on Base Note Number; gates and
    // velocities stay. Neither result word is written for this event or the next.
    case kClearIntervalsEvent:
        setAllStepsFloat(kStepValue, 0.0f);
        return;
    case kResetTimbreRowEvent: {
        struct Reset {
            uint32_t id;
            float value;
        };
        // Indexed by the timbre edit mode, so the order of the entries is part of the meaning:
        // mode 0 resets velocity to 0.5, mode 2 random jump to 0, mode 7 pitch glide to 0.5. The
        // first three ids belong to the base.
        static constexpr Reset kResets[] = {{kVelocity, 0.5f}, {kProbability, 1.0f}, {kRandomJump, 0.0f},
                                            {kCc1, 0.0f},      {kCc2, 0.0f},        {kCc3, 0.0f},
                                            {kAftertouch, 0.0f}, {kPitchGlide, 0.5f}};
        const int32_t mode = noteIntAt(kTimbreEditMode);
        // A mode outside the table changes nothing, yet the event still ends here and does not
        // reach the base.
        if (mode >= 0 && mode < int32_t(sizeof kResets / sizeof kResets[0]))
            setAllStepsFloat(kResets[mode].id, kResets[mode].value);
        return;
    }
    default:
        NoteSequencer::handleEvent(event, result1, result2);
    }
}

// --- parameters ---

void MonoNote::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    NoteSequencer::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    // Skipped while a step edit is open. Code that writes steps under a StepEditScope, such as
    // performTransformation, relies on this to change one step without dragging the selection
    // along.
    case kStepValue:
        // Editing one selected step moves every selected step by the same interval.
        if (!inStepEdit())
            applyDeltaToSelectedSteps(kStepValue, int32_t(index), oldValue.getFloat(), newValue.getFloat(),
                                      mainOutMin(), mainOutMax());
        break;
    case kInvert:
        // Acts only on the change to 1; setting the parameter back to 0 inverts nothing.
        if (newValue.getInt() == 1)
            startInvertValues();
        break;
    // Base Note Number is derived from these three and is worked out again when any of them
    // changes. The changed one is taken from newValue and the other two from their stored values.
    case kKey:
    case kOctave:
    case kSemitoneOffset: {
        const int32_t key = paramId == kKey ? newValue.getInt() : noteIntAt(kKey);
        const int32_t octave = paramId == kOctave ? newValue.getInt() : noteIntAt(kOctave);
        const int32_t offset = paramId == kSemitoneOffset ? newValue.getInt() : noteIntAt(kSemitoneOffset);
        // Octave 5, key 2 and offset -1 give 12 * 5 + 2 - 1 = 61. The write comes back through
        // paramWasSet at most under kBaseNoteNumber, which has no case here, so the switch can't
        // loop.
        setIntParam(kBaseNoteNumber, 12 * octave + key + offset);
        break;
    }
    default:
        break;
    }
}

// Sets the declared array size of the six per-step parameters after the base has sized its own. An
// id missing from the given meta is passed over.
void MonoNote::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    NoteSequencer::sizeStepArrays(own, size);
    for (uint32_t id : kMonoNoteSizedArrays)
        if (ParamMeta* p = own->getParamMetaById(id))
            p->setArraySize(size);
}

void MonoNote::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    // Only added steps get defaults: growing from 16 to 32 writes steps 16 to 31 and leaves 0 to
    // 15 as they are. Shrinking writes nothing here. The base is called last, when the new steps
    // already hold their values.
    if (newSize > oldSize) {
        StepEditScope scope(this);
        ModuleMeta* meta = getModuleMeta();
        for (int32_t s = oldSize; s < newSize; ++s)
            for (uint32_t id : kMonoNoteSizedArrays)
                if (ParamMeta* p = meta ? meta->getParamMetaById(id) : nullptr)
                    setIndexedParamValue(id, uint32_t(s), ParamValue::fromFloat(p->getDefaultFloat()));
    }
    NoteSequencer::seqSizeChanged(oldSize, newSize);
}

void MonoNote::addAuParams(ostrel_base::ArrayList* list)
{
    // Single-valued parameters only, each added with index 0; none of the six per-step arrays is
    // in the list.
    static constexpr uint32_t kIds[] = {kReset,    kStartStep, kEndStep,  kDirection, kClockDiv,  kRateNmr, kRateDnr,
                                        kSpeed,    kHardSync,  kMainMute, kKey,       kOctave,    kRandomize,
                                        kShiftLeft, kShiftRight, kInvert, kGateAdjust, kVelocityAdj, kQuantizeMode};
    for (uint32_t id : kIds)
        addParamToAuParamMap(id, 0, list);
}

void MonoNote::autoConnect()
{
    log("MonoNote.autoConnect, this: %p\n", static_cast<void*>(this));
    if (!getGroup())
        return;
    // The direction asked for is that of the port at the other end: the two inputs look for an
    // output in the group, while the MIDI destination looks for an input.
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiDestPort, Port::kTypeMidi, 0, Port::kDirInput, 2);
}

// The range of a step's interval follows the current MainOutMinValue and MainOutMaxValue, not a
// fixed row, and the start and end step reach from 0 to the sequence size. Either output pointer
// may be null for these ids.
void MonoNote::getParamRangeAsFloat(uint32_t paramId, int32_t index, ParamMeta* meta, float* min, float* max)
{
    float lo = 0.0f, hi = 0.0f;
    switch (paramId) {
    case kStepValue:
        lo = mainOutMin();
        hi = mainOutMax();
        break;
    case kStartStep:
    case kEndStep:
        hi = float(seqSize());
        break;
    default:
        NoteSequencer::getParamRangeAsFloat(paramId, index, meta, min, max);
        return;
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}

void MonoNote::setParamFromNormalized(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        NoteSequencer::setParamFromNormalized(paramId, index, value);
        return;
    }
    const float lo = mainOutMin();
    const float hi = mainOutMax();
    // Maps 0 to 1 onto the main output range and rounds to whole semitones. With the default
    // limits of -12 and 12, a value of 0.7 gives -12 + 0.7 * 24 = 4.8, stored as 5.
    setParamNotify(kStepValue, index, ParamValue::fromFloat(std::round(lo + value * (hi - lo))));
    setSessionChanged();
}

void MonoNote::handleOscAssn(uint32_t paramId, uint32_t index, float value)
{
    if (paramId != kStepValue) {
        NoteSequencer::handleOscAssn(paramId, index, value);
        return;
    }
    log("MonoNote.handleOscAssn, paramId: %d val: %f\n", int(kStepValue), double(value));
    const float lo = mainOutMin();
    const float hi = mainOutMax();
    // The same mapping as in setParamFromNormalized but without the rounding, so 0.7 over -12 to
    // 12 stays at 4.8 and a step can hold a fraction of a semitone.
    setParamNotify(kStepValue, index, ParamValue::fromFloat(lo + value * (hi - lo)));
}

ostrel_base::String* MonoNote::getGeneratorKey() { return ostrel_base::String::create(MM(), kGeneratorKey); }

// --- generate and evolve ---

void MonoNote::addSupportedEvoTrans(ParamValueArray* array)
{
    // The own codes go in ahead of the base's. A null array skips them and is still handed to the
    // base.
    if (array)
        for (uint32_t code : kMonoNoteOfferedTrans)
            array->addInt(int32_t(code));
    NoteSequencer::addSupportedEvoTrans(array);
}

void MonoNote::initDefaultEvolveSteps()
{
    addEvolveParam(0, kTransSwapIntervals, 50);
    addEvolveParam(0, kTransMoveBy1, 10);
    addEvolveParam(0, kTransMoveBy7, 10);
    addGateAndVelocityEvolveSteps();
}

void MonoNote::performTransformation(uint32_t number, ParamValueArray* args)
{
    // One range test covers all ten codes, which works only while 1001 to 1010 stay contiguous and
    // belong to this class; anything outside goes to the base.
    if (number < kTransSwapIntervals || number > kTransMoveByArg) {
        NoteSequencer::performTransformation(number, args);
        return;
    }
    // The steps move as a whole: no delta for the selected steps of an edit.
    StepEditScope scope(this);
    if (number == kTransSwapIntervals) {
        int32_t a = 0, b = 0;
        pickTwoRandomSteps(&a, &b);
        // Only the two intervals change places; gate, velocity and the other arrays stay with
        // their steps.
        swapStepValues(a, b, kStepValue);
        return;
    }
    float offset = 0.0f;
    // The code itself carries the distance: 1002 - 1001 = 1 semitone up to 1008 - 1001 = 7, so
    // renumbering these constants changes the music. 1009 moves by 12, and 1010 takes its first
    // argument, or 0 without one. Only that argument can move a step down.
    if (number <= kTransMoveBy7)
        offset = float(number - kTransSwapIntervals);
    else if (number == kTransMoveOctave)
        offset = 12.0f;
    else
        offset = args && args->getCount() > 0 ? float(args->getValue(0).asInt()) : 0.0f;
    const float limit = float(monoNoteIntervalLimit(ownInt(kRange)));
    // One step, picked at random, is moved per call. The limits come from Range, so with Range 1
    // they are -24 and 24, whatever the main output limits are.
    moveIndxedFloatValue(kStepValue, randomStepInRange(), offset, -limit, limit);
}

// --- the sequencers' hooks ---

void MonoNote::resetSteps(uint32_t first, uint32_t flush, uint32_t play)
{
    NoteSequencer::resetSteps(first, flush, play);
    if (play)
        setLastGateValue(0.0f);
}

// Appends the own values to the list the base has begun, as pairs of id and value. Whatever reads
// the list back depends on that order, so id and value must be added together.
void MonoNote::saveStepToTemp(int32_t step)
{
    NoteSequencer::saveStepToTemp(step);
    ParamValueArray* temp = getTempStep();
    if (!temp || step < 0)
        return;
    for (uint32_t id : kMonoNoteSavedStep) {
        temp->addInt(int32_t(id));
        temp->addValue(getIndexedParamById(id, uint32_t(step)));
    }
}

void MonoNote::moveStepValues(int32_t src, int32_t dst)
{
    NoteSequencer::moveStepValues(src, dst);
    if (src < 0 || dst < 0)
        return;
    // The values are copied, so the source step keeps its own until something overwrites it. The
    // scope keeps the writes from being taken for a user's edit of selected steps.
    StepEditScope scope(this);
    for (uint32_t id : kMonoNoteSavedStep)
        setParamQuiet(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
}

// Clears intervals and gate lengths only; velocity, controller values and pitch glide survive.
void MonoNote::clearSeq()
{
    setAllStepsFloat(kStepValue, 0.0f);
    setAllStepsFloat(kGateLen, 0.0f);
}

void MonoNote::copySeqStep(int32_t src, int32_t dst)
{
    NoteSequencer::copySeqStep(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    for (uint32_t id : kMonoNoteCopiedStep)
        setParamQuiet(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
}

// Drops the remembered gate to 0, as resetSteps does when asked for play, so a stopped clock
// leaves no gate standing as on.
void MonoNote::clockStopped(ostrel_base::Event*) { setLastGateValue(0.0f); }

float MonoNote::getOutputInterval(int32_t step, float) { return stepValue(step); }

// --- MIDI files ---

float MonoNote::exportNoteNumber(int32_t step)
{
    // The sum is limited to the MIDI note range first and then moved to the scale, in the key of
    // kKey. Interval 7 on base note 60 gives 67; quantize mode 0 returns it unchanged.
    float n = std::clamp(stepValue(step) + float(getBaseNoteNumber()), 0.0f, 127.0f);
    const int32_t quantize = ownInt(kQuantizeMode);
    if (quantize > 0)
        n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, noteIntAt(kKey), n);
    return n;
}

void MonoNote::writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    ostrel_model::MidiClipExport::addEvent(notes, MidiEvent::createNoteOn(MM(), 0, exportNoteNumber(step), 0.5f),
                                           beat);
}

void MonoNote::writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    // The note number is worked out again through exportNoteNumber, so it matches the note-on only
    // if the step, the base note and the quantize settings stay the same between the two calls.
    ostrel_model::MidiClipExport::addEvent(notes, MidiEvent::createNoteOff(MM(), 0, exportNoteNumber(step), 0.5f),
                                           beat);
}

void MonoNote::mf2_startStep(float note, float velocityValue, float grooveAmount, float grooveTime)
{
    // The time of the step begins at the note's distance from its place on the grid: a note
    // grooved early (grooveTime above 0) has run that much less of its step.
    stepTime = -grooveTime;
    const int32_t s = importStep;
    // With no import step there is nothing to write, but stepTime has been set already.
    if (s < 0)
        return;
    const int32_t nn = int32_t(std::trunc(note));
    // Step 0 is the reference of the whole import and has to come first: its note becomes
    // importStartNote, and later steps store their distance from it. Note 62 gives octave 5 and
    // key 62 - 60 = 2 with interval 0, so a later 67 is stored as 5.
    if (s == 0) {
        importStartNote = float(nn);
        setParamFromCtlr(kStepValue, 0, ParamValue::fromFloat(0.0f));
        const int32_t octave = nn / 12;
        // Through the framework, so that Base Note Number follows.
        setParamValue(kOctave, ParamValue::fromInt(octave));
        setParamValue(kKey, ParamValue::fromInt(nn - 12 * octave));
        log("MN.mf2_startStep, step: 0 nn: %f no: %d oct: %d\n", double(note), int(nn), int(octave));
        setParamFromCtlr(kVelocity, 0, ParamValue::fromFloat(velocityValue));
        return;
    }
    const float iv = float(nn) - importStartNote;
    log("MN.mf2_startStep, step: %d nn: %f startNote: %f int: %f\n", int(s), double(note), double(importStartNote),
        double(iv));
    // The stored interval is held within 48 semitones either way, while the range test below uses
    // the full distance.
    setParamFromCtlr(kStepValue, uint32_t(s),
                     ParamValue::fromFloat(std::clamp(iv, -float(kImportIntervalLimit), float(kImportIntervalLimit))));
    // Range is only ever widened. A distance of 28 sets it to 2 from 0 or 1, and 14 raises 0 to 1;
    // higher settings are kept. The test for 24 must come first, since a distance above 24 also
    // passes the test for 12.
    const int32_t range = ownInt(kRange);
    if (std::fabs(iv) > 24.0f && range <= 1)
        setParamNotify(kRange, 0, ParamValue::fromInt(2));
    else if (std::fabs(iv) > 12.0f && range <= 0)
        setParamNotify(kRange, 0, ParamValue::fromInt(1));
    setParamFromCtlr(kGroove, uint32_t(s), ParamValue::fromFloat(grooveAmount));
    setParamFromCtlr(kVelocity, uint32_t(s), ParamValue::fromFloat(velocityValue));
}

void MonoNote::mf_clearStep(int32_t step)
{
    // Writes 0, not the row's default of 0.5. A negative step skips this write but is still passed
    // to the base.
    if (step >= 0)
        setParamFromCtlr(kPitchGlide, uint32_t(step), ParamValue::fromFloat(0.0f));
    NoteSequencer::mf_clearStep(step);
}

} // namespace ostrel_module
