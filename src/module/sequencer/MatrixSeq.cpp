// The matrix sequencer: its definition and the positions of its own rows, lifecycle and its
// empty stream segment, the panel value (property 1025), the velocity and mask events, the
// parameter changes (the MIDI input mode, the sequence size), the mask randomize and the step
// copies that carry the masks. The render and the MIDI input modes are in
// MatrixSeqRender.cpp, the pad-grid edit page in MatrixSeqGrid.cpp.

#include "module/sequencer/MatrixSeq.h"

#include "module/sequencer/SeqRows.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel_module {

using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::Port;

namespace {

using X = MatrixSeq;

constexpr SeqDefPortRow kMatrixSeqPorts[] = {
    {"Clock In", Port::kTypeClock, Port::kDirInput, 0, X::kClockInPortId},
    {"Trigger In", Port::kTypeCv, Port::kDirInput, 1, X::kTriggerInPortId},
    {"Interval In", Port::kTypeCv, Port::kDirInput, 2, X::kIntervalInPortId},
    {"Velocity In", Port::kTypeCv, Port::kDirInput, 3, X::kVelocityInPortId},
    {"Divide In", Port::kTypeCv, Port::kDirInput, 4, X::kDivideInPortId},
    {"MIDI In", Port::kTypeMidi, Port::kDirInput, 0, X::kMidiInPortId},
    {"Gate Out", Port::kTypeCv, Port::kDirOutput, 0, X::kGateOutPortId},
    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, 0, X::kMidiOutPortId},
};

// In definition order, after the note sequencer's rows. Ids 56 and 35 come twice: lookups by
// id find the later rows, the earlier keep stored values nothing reads. For port references
// the minimum is the index of the port the row stands for.
constexpr SeqDefParamRow kMatrixSeqRows[] = {
    {X::kMute, "Mute", "Sub Mute", 4, X::kRows, SeqDefKind::kInt, 0, 1, 0},
    {X::kPitchBitMap, "Pitch BitMap 1", nullptr, 0x10148, 16, SeqDefKind::kInt, 0, 0, 0},
    {X::kGateLength, "Gate Length", nullptr, 4, 0, SeqDefKind::kFloat, 0.0f, 0.95f, 0.5f},
    {X::kOutChannel, "Out Channel", nullptr, 32, 0, SeqDefKind::kInt, 0, 15, 0},
    {X::kVelMainScale, "Vel Main Scale", nullptr, 4, 0, SeqDefKind::kFloat, 0.0f, 1.0f, 1.0f},
    {X::kVelAuxScale, "Vel Aux Scale", nullptr, 4, 0, SeqDefKind::kFloat, -1.0f, 1.0f, 1.0f},
    {X::kArpLatch, "Arp Latch", nullptr, 12, 0, SeqDefKind::kInt, 0, 1, 1},
    {X::kQuantizeMode, "Quantize Mode", nullptr, 4, 0, SeqDefKind::kInt, 0, 14, 0},
    {X::kRetrograde, "Retrograde", nullptr, 12, 0, SeqDefKind::kInt, 0, 1, 0},
    {X::kInverse, "Inverse", nullptr, 12, 0, SeqDefKind::kInt, 0, 1, 0},
    {X::kMonoMode, "Mono Mode", nullptr, 12, 0, SeqDefKind::kInt, 0, 1, 0},
    {X::kMidiInMode, "MidiIn Mode", nullptr, 12, 0, SeqDefKind::kInt, 0, 2, 0},
    {X::kLegatoMode, "Legato Mode", nullptr, 4, 0, SeqDefKind::kInt, 0, 1, 1},
    {X::kQuantizeMode, "Quantize Mode", nullptr, 260, 0, SeqDefKind::kInt, 0, 12, 0},
    {X::kMidiChannel, "MIDI Channel", nullptr, 32, 0, SeqDefKind::kInt, 1, 16, 1},
    {X::kGateOutPort, "Gate Out Port", nullptr, 192, 1, SeqDefKind::kPortRef, 0, 0, 0},
    {X::kPitchInPort, "Pitch In", nullptr, 192, 1, SeqDefKind::kPortRef, 2, 0, 0},
    {X::kVelocityInPort, "Velocity In", nullptr, 192, 1, SeqDefKind::kPortRef, 3, 0, 0},
    {X::kDivideInPort, "Divide In", nullptr, 192, 1, SeqDefKind::kPortRef, 4, 0, 0},
    {X::kTriggerInPort, "Trigger In", nullptr, 192, 1, SeqDefKind::kPortRef, 5, 0, 0},
    {X::kMidiOutPort, "MIDI Out", nullptr, 192, 1, SeqDefKind::kPortRef, 0, 0, 0},
};
constexpr int32_t kMatrixSeqRowCount = int32_t(sizeof kMatrixSeqRows / sizeof kMatrixSeqRows[0]);

// Row of each id below 400 (-1 for none), the later row of a repeated id: a position on the
// render path costs one table read.
constexpr uint32_t kMatrixSeqIdTableSize = 400;
struct MatrixSeqRowTable {
    int8_t rows[kMatrixSeqIdTableSize];
};
constexpr MatrixSeqRowTable matrixSeqMakeRowTable()
{
    MatrixSeqRowTable t{};
    for (int8_t& r : t.rows)
        r = -1;
    for (int32_t i = 0; i < kMatrixSeqRowCount; ++i)
        t.rows[kMatrixSeqRows[i].id] = int8_t(i);
    return t;
}
constexpr MatrixSeqRowTable kMatrixSeqRowOfId = matrixSeqMakeRowTable();
static_assert(kMatrixSeqRowOfId.rows[X::kMute] == 0 && kMatrixSeqRowOfId.rows[X::kQuantizeMode] == 13 &&
              kMatrixSeqRowOfId.rows[X::kMidiChannel] == 14 && kMatrixSeqRowOfId.rows[X::kMidiOutPort] == 20);

// The position of the first own row, recorded by the first createModuleMeta of the process
// (the dispatcher's, at start-up, before any matrix sequencer renders); read-only afterwards.
std::atomic<int32_t> gMatrixSeqFirstOwn{-1};

} // namespace

// --- definition ---

int32_t MatrixSeq::ownParamPosition(uint32_t paramId)
{
    const int32_t first = gMatrixSeqFirstOwn.load(std::memory_order_relaxed);
    const int32_t row = paramId < kMatrixSeqIdTableSize ? kMatrixSeqRowOfId.rows[paramId] : -1;
    return first < 0 || row < 0 ? -1 : first + row;
}

ModuleMeta* MatrixSeq::createModuleMeta(MemoryManager* mm)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName});
    defineSeqPorts(meta, mm, kMatrixSeqPorts, sizeof kMatrixSeqPorts / sizeof kMatrixSeqPorts[0]);
    Sequencer::addCommonParams(meta);
    NoteSequencer::addNoteSeqParams(meta);
    int32_t expected = -1;
    gMatrixSeqFirstOwn.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    defineSeqParams(meta, kMatrixSeqRows, sizeof kMatrixSeqRows / sizeof kMatrixSeqRows[0]);
    meta->finalize();
    // The note sequencer's definitions as the rows use them: a gate of half the step by
    // default, and one base note for each row.
    if (ParamMeta* p = meta->getParamMetaById(kGateLen))
        p->setDefaultFloat(0.5f);
    if (ParamMeta* p = meta->getParamMetaById(kBaseNoteNumber))
        p->setArraySize(kRows);
    // The panel's timing tabs run from gate length to velocity: learn, modulation ranges and
    // randomising reach all eight.
    if (ParamMeta* p = meta->getParamMetaById(kTimingEditMode))
        p->setMaxInt(kTimingEditModes - 1);
    // The base defines MidiTranspose as off or on; the rows here follow MIDI In in five more ways.
    if (ParamMeta* p = meta->getParamMetaById(kMidiTranspose))
        p->setMaxInt(kMidiChordSortTrim);
    meta->buildRandomizableParamList();
    return meta;
}

// --- lifecycle ---

void MatrixSeq::initSelf()
{
    NoteSequencer::initSelf();
    initOwnState();
}

void MatrixSeq::initOwnState()
{
    // One pending note a row, none sounding.
    if (ostrel_base::ArrayList* pending = getSoundingNotes()) {
        pending->removeAll();
        for (uint32_t r = 0; r < kRows; ++r)
            pending->set(r, nullptr);
    }
    prevGate = 0.0f;
    panelValue = 0;
    soundingMask = 0;
    cyclicRow = 0;
    bypassSilenced = 0;
    ownPageState[0] = 0;
    ownPageState[1] = 0;
}

void MatrixSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    NoteSequencer::initFromStream(in, refNum);
    initOwnState();
    in->nextSegment();
}

void MatrixSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    NoteSequencer::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

// --- properties and events ---

void MatrixSeq::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropPanelValue) {
        NoteSequencer::setProperty(propertyId, value, args);
        return;
    }
    auto* number = dynamic_cast<Integer*>(value);
    if (!number) {
        logWarning("MatrixSeq.setProperty, the panel value is not a number\n");
        return;
    }
    panelValue = uint32_t(number->getValue());
    ostrel_base::Domain* domain = getDomain();
    if (domain && domain->countPropertySubscribers(getEntityId(), kPropPanelValue) > 0)
        domain->notifyPropertyChanged(getEntityId(), kPropPanelValue, nullptr,
                                      Integer::create(MM(), int32_t(panelValue)));
}

Object* MatrixSeq::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId == kPropPanelValue)
        return Integer::create(MM(), int32_t(panelValue));
    return NoteSequencer::getProperty(propertyId, args);
}

void MatrixSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    if (event && event->getType() == kAllVelocitiesHalfEvent) {
        setAllStepsFloat(kVelocity, 0.5f);
        return;
    }
    if (event && event->getType() == kClearMasksEvent) {
        setAllStepsInt(kPitchBitMap, 0);
        return;
    }
    NoteSequencer::handleEvent(event, result1, result2);
}

void MatrixSeq::initProdData()
{
    NoteSequencer::initProdData();
    const int32_t mode = intAtPos(kMidiTranspose);
    if (ostrel_model::ChordTracker* held = getMidiInNotes())
        held->setSorted(mode == kMidiChordSort || mode == kMidiChordSortTrim ? 1 : 0);
}

ostrel_base::String* MatrixSeq::getGeneratorKey() { return ostrel_base::String::create(MM(), kGeneratorKey); }

void MatrixSeq::initDefaultEvolveSteps() { addGateAndVelocityEvolveSteps(); }

// --- parameter changes ---

void MatrixSeq::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                             uint64_t source, uint32_t flags)
{
    if (paramId != kMidiTranspose) {
        NoteSequencer::setParamById(paramId, index, value, notify, source, flags);
        return;
    }
    NoteSequencer::setParamById(paramId, index, ParamValue::fromInt(std::clamp(value.asInt(), 0, kMidiChordSortTrim)),
                                notify, source, flags);
}

void MatrixSeq::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    NoteSequencer::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId != kMidiTranspose)
        return;
    const int32_t from = oldValue.getInt();
    const int32_t to = newValue.getInt();
    if (ostrel_model::ChordTracker* held = getMidiInNotes())
        held->setSorted(to == kMidiChordSort || to == kMidiChordSortTrim ? 1 : 0);
    // Leaving the input modes that mute rows gives every row back.
    if (to < kMidiCyclic + 1)
        for (uint32_t r = 0; r < kRows; ++r)
            setRowMuteIfChanged(r, 0);
    log("MatrixSeq, setTranspose: %d prev: %d\n", int(to), int(from));
    if (from >= kMidiChordTrim && to <= kMidiChordSort)
        setParamNotify(kEndStep, 0, ParamValue::fromInt(15));
}

void MatrixSeq::setRowMuteIfChanged(uint32_t row, int32_t muted)
{
    if (stepIntAtOffset(ownParamPosition(kMute), int32_t(row)) != muted)
        setParamNotify(kMute, row, ParamValue::fromInt(muted));
}

void MatrixSeq::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    NoteSequencer::sizeStepArrays(own, size);
    if (ParamMeta* p = own ? own->getParamMetaById(kPitchBitMap) : nullptr)
        p->setArraySize(size);
}

void MatrixSeq::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    if (newSize > oldSize) {
        StepEditScope scope(this);
        for (int32_t s = oldSize; s < newSize; ++s)
            setParamQuiet(kPitchBitMap, uint32_t(s), ParamValue::fromInt(0));
    }
    // The note sequencer's arrays, then the randomizable list built again.
    NoteSequencer::seqSizeChanged(oldSize, newSize);
}

ParamValue MatrixSeq::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    if (paramId != kPitchBitMap || !generator)
        return NoteSequencer::randomParamValue(paramId, index, generator);
    uint32_t mask = stepMask(int32_t(index));
    if (generator->nextFloat() > 0.5f)
        mask = 0;
    const float r = generator->nextFloat();
    if (r > 0.33f) {
        // One, two or three random bits toggled; the bits above the rows play nothing.
        for (float threshold : {0.33f, 0.55f, 0.78f})
            if (r > threshold)
                mask ^= 1u << uint32_t(std::min(31.0f, std::trunc(32.0f * generator->nextFloat())));
    } else {
        mask = 0;
    }
    const ParamValue value = ParamValue::fromInt(int32_t(mask));
    setIndexedParamValue(paramId, index, value);
    return value;
}

void MatrixSeq::autoConnect()
{
    log("MatrixSeq.autoConnect, this: %p\n", static_cast<void*>(this));
    if (!getGroup())
        return;
    setPortRefParamToGroupPort(kClockInPort, Port::kTypeClock, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, 2);
}

// --- rows and steps ---

int32_t MatrixSeq::rowNote(uint32_t row)
{
    // A damaged file's note stays a MIDI note.
    return std::clamp(stepIntAtOffset(noteParamPosition(kBaseNoteNumber), int32_t(row)), 0, 127);
}

bool MatrixSeq::rowMuted(uint32_t row) { return stepIntAtOffset(ownParamPosition(kMute), int32_t(row)) != 0; }

uint32_t MatrixSeq::stepMask(int32_t step)
{
    if (step < 0 || step >= seqSize())
        return 0;
    return uint32_t(stepIntAtOffset(ownParamPosition(kPitchBitMap), step));
}

void MatrixSeq::setStepMask(int32_t step, uint32_t mask)
{
    if (step >= 0)
        setParamQuiet(kPitchBitMap, uint32_t(step), ParamValue::fromInt(int32_t(mask)));
}

int32_t MatrixSeq::quantizeMode() { return intAtOffset(ownParamPosition(kQuantizeMode)); }

uint32_t MatrixSeq::outChannel()
{
    return uint32_t(std::clamp(intAtOffset(ownParamPosition(kMidiChannel)), 1, 16) - 1);
}

int32_t MatrixSeq::getTransposeBaseNote() { return noteIntAt(kKey) + 60; }

int32_t MatrixSeq::getMidiTranspose()
{
    const int32_t held = getMidiTransposeNote();
    return held >= 0 ? held - getTransposeBaseNote() : 0;
}

// --- the sequencers' hooks ---

void MatrixSeq::setPrevGate(float level)
{
    prevGate = level;
    NoteSequencer::setLastGateValue(level);
}

void MatrixSeq::setLastGateValue(float value) { setPrevGate(value); }

void MatrixSeq::clockStopped(ostrel_base::Event*)
{
    // The stop ends the sounding rows (the note sequencer's flush); a gate level kept from
    // before it would hide the rise of the first step after the next start.
    setPrevGate(0.0f);
}

void MatrixSeq::resetSteps(uint32_t first, uint32_t flush, uint32_t play)
{
    log("MatrixSeq.resetSeq, resetCurrStep: %d\n", int(first));
    NoteSequencer::resetSteps(first, flush, play);
    setPrevGate(0.0f);
}

void MatrixSeq::saveStepToTemp(int32_t step)
{
    NoteSequencer::saveStepToTemp(step);
    ostrel_base::ParamValueArray* temp = getTempStep();
    if (!temp || step < 0)
        return;
    temp->addInt(int32_t(kPitchBitMap));
    temp->addInt(int32_t(stepMask(step)));
    temp->addInt(int32_t(kVelocity));
    temp->addFloat(velocity(step));
}

void MatrixSeq::moveStepValues(int32_t src, int32_t dst)
{
    NoteSequencer::moveStepValues(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    setStepMask(dst, stepMask(src));
    setParamQuiet(kVelocity, uint32_t(dst), ParamValue::fromFloat(velocity(src)));
}

void MatrixSeq::copySeqStep(int32_t src, int32_t dst)
{
    NoteSequencer::copySeqStep(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    setStepMask(dst, stepMask(src));
}

} // namespace ostrel_module
