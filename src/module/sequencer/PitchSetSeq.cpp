// The note-set sequencers' shared part: the definition (MonoNote's with the four pitch bitmaps
// after it), lifecycle and the (empty) stream segment, events, the bitmaps' resize with the
// sequence, randomizing, the note-set transformations of generate and evolve, the step copies,
// and the MIDI-file import and export of chords. The notes are started and ended in
// PitchSetSeqRender.cpp, recorded in PitchSetSeqRecord.cpp.

#include "module/sequencer/PitchSetSeq.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/ScaleHelpers.h"
#include "model/session/MidiClipExport.h"
#include "module/sequencer/SeqRows.h"

#include <atomic>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;

namespace {

using PS = PitchSetSeq;

// Appended after every MonoNote row, in this order. Each word's elements are randomizable;
// the randomize percent weighs the middle octaves' words higher.
constexpr SeqDefParamRow kPitchSetRows[] = {
    {PS::kPitchBitMap1, "Pitch BitMap 1", nullptr, PS::kBitMapFlags, 16, SeqDefKind::kInt, 0, 0, 0},
    {PS::kPitchBitMap2, "Pitch BitMap 2", nullptr, PS::kBitMapFlags, 16, SeqDefKind::kInt, 0, 0, 0},
    {PS::kPitchBitMap3, "Pitch BitMap 3", nullptr, PS::kBitMapFlags, 16, SeqDefKind::kInt, 0, 0, 0},
    {PS::kPitchBitMap4, "Pitch BitMap 4", nullptr, PS::kBitMapFlags, 16, SeqDefKind::kInt, 0, 0, 0},
};
constexpr uint32_t kPitchSetRandomizePercent[PitchSetSeq::kBitMapWords] = {30, 60, 60, 30};

// The stored index of Pitch BitMap 1, recorded by the first definition made in the process
// (the dispatcher's, at start-up, before any of these sequencers renders); read-only
// afterwards. Every type on this class defines the same parameters, so one index serves all.
std::atomic<int32_t> gPitchSetFirstBitMap{-1};

// The transformations this class adds to generate and evolve, before MonoNote's.
constexpr uint32_t kPitchSetOfferedTrans[] = {PitchSetSeq::kTransToggleWeightedNote, PitchSetSeq::kTransToggleNote,
                                              PitchSetSeq::kTransRemoveNote};

// The inclusive range test holds for the four words only while their ids stay consecutive, which
// every use of kPitchBitMap1 + k relies on as well.
bool pitchSetIsBitMap(uint32_t paramId)
{
    return paramId >= PitchSetSeq::kPitchBitMap1 && paramId <= PitchSetSeq::kPitchBitMap4;
}

} // namespace

// --- definition ---

int32_t PitchSetSeq::bitMapPosition(uint32_t k)
{
    // Until a definition has stored the index this reads -1, and the answer is -1 for every word.
    // Afterwards word k lies k places after the first, because the four rows are appended together
    // in order.
    const int32_t first = gPitchSetFirstBitMap.load(std::memory_order_relaxed);
    return first < 0 || k >= kBitMapWords ? -1 : first + int32_t(k);
}

ModuleMeta* PitchSetSeq::createPitchSetMeta(MemoryManager* mm, const ModuleMeta::Names& names)
{
    ModuleMeta* meta = ModuleMeta::create(mm);
    if (!meta)
        return nullptr;
    meta->setNames(mm, names);
    MonoNote::defineMonoNoteDefinition(meta, mm);
    // The count is read before the rows are added, so it is the index Pitch BitMap 1 is about to
    // get: after 100 parameters it is 100, and word 2 is then found at 102. The exchange succeeds
    // only while the value is still -1, so later definitions leave it alone.
    int32_t expected = -1;
    gPitchSetFirstBitMap.compare_exchange_strong(expected, int32_t(meta->getParamCount()));
    defineSeqParams(meta, kPitchSetRows, kBitMapWords);
    meta->finalize();
    // Looked up by id, which the finalized definition answers.
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        if (ParamMeta* p = meta->getParamMetaById(kPitchBitMap1 + k))
            p->setRandomizePercent(kPitchSetRandomizePercent[k]);
    return meta;
}

// The word is stored as a signed int. The cast back keeps the bit pattern, so a word with bit 31
// set, negative in the store, comes back whole.
uint32_t PitchSetSeq::stepWord(uint32_t k, int32_t step)
{
    return uint32_t(stepIntAtOffset(bitMapPosition(k), step));
}

// Stores through setParamFromCtlr, while setStepWordQuiet takes the setParamQuiet route. Both
// ignore a word number past the last and a negative step, so callers may pass a step that was not
// found.
void PitchSetSeq::setStepWord(uint32_t k, int32_t step, uint32_t word)
{
    if (k < kBitMapWords && step >= 0)
        setParamFromCtlr(kPitchBitMap1 + k, uint32_t(step), ParamValue::fromInt(int32_t(word)));
}

void PitchSetSeq::setStepWordQuiet(uint32_t k, int32_t step, uint32_t word)
{
    if (k < kBitMapWords && step >= 0)
        setParamQuiet(kPitchBitMap1 + k, uint32_t(step), ParamValue::fromInt(int32_t(word)));
}

// --- lifecycle ---

void PitchSetSeq::resetSetState()
{
    for (uint32_t& w : prevWords)
        w = 0;
    prevBasePitch = 0.0f;
    firstNoteFlag = 0;
}

// Used by both ways of bringing the module up, initSelf and initFromStream. assignRetained
// releases what the member held before, so a second call replaces the objects instead of leaking
// them.
void PitchSetSeq::makeSetObjects()
{
    MemoryManager* mm = MM();
    ostrel_base::assignRetained(noteTracker, ostrel_model::NoteTracker::create(mm));
    ostrel_base::assignRetained(collectedNotes, ArrayList::create(mm, kCollectedNotesCapacity));
    ostrel_base::assignRetained(previousHeld, ArrayList::create(mm, NoteSequencer::kNoteListCapacity));
}

void PitchSetSeq::initSelf()
{
    MonoNote::initSelf();
    resetSetState();
    makeSetObjects();
    // Only a newly made module gets size 0 here; initFromStream leaves the size as it stands after
    // the base has read its part.
    setModuleSize(0);
}

// This class's objects go first, while the base is still set up; releaseAndClear leaves the
// members null.
void PitchSetSeq::deInit()
{
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(collectedNotes);
    ostrel_base::releaseAndClear(previousHeld);
    MonoNote::deInit();
}

// Visits the same three objects that makeSetObjects fills and deInit releases; another retained
// member would need its place in all three.
void PitchSetSeq::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MonoNote::traverse(visitor, arg);
    visitor->visit(noteTracker, arg);
    visitor->visit(collectedNotes, arg);
    visitor->visit(previousHeld, arg);
}

void PitchSetSeq::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    MonoNote::initFromStream(in, refNum);
    // The segment of this class carries no note state, so the previous words and the helper
    // objects start afresh after a load.
    resetSetState();
    makeSetObjects();
    // A later writer's longer segment is skipped to its end.
    in->nextSegment();
    log("%s.initFromStream, modSize: %d\n", setSeqClassName(), int(getModuleSize()));
}

void PitchSetSeq::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    MonoNote::writeToStream(out);
    // Only the header is written and no data follows it; initFromStream passes over it with
    // nextSegment.
    out->writeSegmentHeader(this, kSegmentSize);
}

// --- events and parameters ---

void PitchSetSeq::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    // The sets are emptied before the base sees the event, and the event is still passed on, so
    // the base can act on the same code.
    if (event && event->getType() == kClearIntervalsEvent)
        clearAllSets();
    MonoNote::handleEvent(event, result1, result2);
}

// The bitmaps hold one element per step, so their arrays in this module's own definition must
// follow the size the base gives its step arrays.
void PitchSetSeq::sizeStepArrays(ModuleMeta* own, uint32_t size)
{
    MonoNote::sizeStepArrays(own, size);
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        if (ParamMeta* p = own->getParamMetaById(kPitchBitMap1 + k))
            p->setArraySize(size);
}

// Only growth needs work: going from 16 to 32 steps writes the default word into steps 16 to 31,
// so nothing left there from an earlier, longer sequence shows up again. Shrinking leaves the
// words beyond the end untouched. The base is told last, when the new steps already have their
// values.
void PitchSetSeq::seqSizeChanged(int32_t oldSize, int32_t newSize)
{
    if (newSize > oldSize) {
        StepEditScope scope(this);
        ModuleMeta* meta = getModuleMeta();
        for (uint32_t k = 0; k < kBitMapWords; ++k) {
            ParamMeta* p = meta ? meta->getParamMetaById(kPitchBitMap1 + k) : nullptr;
            const int32_t dflt = p ? p->getDefaultInt() : 0;
            for (int32_t s = oldSize; s < newSize; ++s)
                setIndexedParamValue(kPitchBitMap1 + k, uint32_t(s), ParamValue::fromInt(dflt));
        }
    }
    MonoNote::seqSizeChanged(oldSize, newSize);
}

// For a bitmap this does more than draw a value: it edits the stored step as it goes and returns
// the word that results. Other parameters, or a missing generator, go to the base.
ParamValue PitchSetSeq::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    if (!pitchSetIsBitMap(paramId) || !generator)
        return MonoNote::randomParamValue(paramId, index, generator);
    StepEditScope scope(this);
    const uint32_t k = paramId - kPitchBitMap1;
    const int32_t step = int32_t(index);
    // About half the time the toggles below start from an empty word; otherwise they alter the
    // notes already there.
    if (generator->nextFloat() > 0.5f)
        setStepWord(k, step, 0);
    const float r2 = generator->nextFloat();
    if (r2 > 0.33f) {
        // One to three random notes of the word toggled, each on the word as stored now.
        const int32_t toggles = r2 > 0.78f ? 3 : r2 > 0.55f ? 2 : 1;
        for (int32_t t = 0; t < toggles; ++t) {
            // A draw of 0.5 gives bit 16. The remainder keeps the shift below the word's width
            // even if the generator returns exactly 1.0, which would otherwise give 32.
            const uint32_t bit = uint32_t(std::trunc(32.0f * generator->nextFloat())) % kBitsPerWord;
            setStepWord(k, step, stepWord(k, step) ^ (1u << bit));
        }
    } else {
        setStepWord(k, step, 0);
    }
    // Read back from the store, so the value returned agrees with the edits just made.
    return ParamValue::fromInt(int32_t(stepWord(k, step)));
}

void PitchSetSeq::olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                         ArrayList* list)
{
    MonoNote::olh_addAllPropertiesForUi(offlineDomain, target, list);
    log("%s::olh_addAllPropertiesForUi, this: %p mod size: %d\n", setSeqClassName(), static_cast<void*>(this),
        int(getModuleSize()));
    // The base has already run at this point; without a list there is nowhere to put the module
    // size message.
    if (!list)
        return;
    MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
    list->add(olh_makePropertyChangedMsg(offlineDomain, target, kModuleSize, nullptr,
                                         ostrel_base::Integer::create(mm, int32_t(getModuleSize()))));
}

ostrel_base::String* PitchSetSeq::getGeneratorKey() { return ostrel_base::String::create(MM(), setSeqClassName()); }

// The distance of the held note from the key's reference note, kKey + kTransposeBase. With a key
// of 2, a note held 5 above kTransposeBase transposes by 3. A negative held note means none, and
// gives 0.
int32_t PitchSetSeq::getMidiTranspose()
{
    const int32_t held = getMidiTransposeNote();
    return held >= 0 ? held - (noteIntAt(kKey) + kTransposeBase) : 0;
}

// --- generate and evolve ---

void PitchSetSeq::addSupportedEvoTrans(ParamValueArray* array)
{
    if (array)
        for (uint32_t code : kPitchSetOfferedTrans)
            array->addInt(int32_t(code));
    MonoNote::addSupportedEvoTrans(array);
}

void PitchSetSeq::initDefaultEvolveSteps()
{
    addEvolveParam(0, kTransSwapSets, 50);
    addEvolveParam(0, kTransToggleWeightedNote, 10);
    addEvolveParam(0, kTransRemoveNote, 10);
    addGateAndVelocityEvolveSteps();
}

// A note index splits into word and bit: note 70 is word 2, bit 6. The exclusive or adds the note
// if it is absent and removes it if it is present. A negative step or an index outside the set is
// ignored.
void PitchSetSeq::toggleStepNote(int32_t step, int32_t note)
{
    if (step < 0 || note < 0 || note >= kNoteIndexCount)
        return;
    const uint32_t k = uint32_t(note) / kBitsPerWord;
    log("%s.setNoteValue step: %d note: %d vecIdx: %d row: %d\n", setSeqClassName(), int(step), int(note), int(k),
        int(uint32_t(note) % kBitsPerWord));
    setStepWord(k, step, stepWord(k, step) ^ bitOf(note));
}

void PitchSetSeq::performTransformation(uint32_t number, ParamValueArray* args)
{
    log("%s.performTrans: %d\n", setSeqClassName(), int(number));
    // Two stretches of codes are handled here, kTransSwapSets to kTransTransposeOctave and
    // kTransToggleWeightedNote to kTransNone2. Codes below, between and above them belong to the
    // base.
    if (number < kTransSwapSets || (number > kTransTransposeOctave && number < kTransToggleWeightedNote) ||
        number > kTransNone2) {
        MonoNote::performTransformation(number, args);
        return;
    }
    StepEditScope scope(this);
    if (number == kTransSwapSets) {
        int32_t a = 0, b = 0;
        pickTwoRandomSteps(&a, &b);
        for (uint32_t k = 0; k < kBitMapWords; ++k)
            swapStepValues(a, b, kPitchBitMap1 + k);
    } else if (number >= kTransTransposeBy1 && number <= kTransTransposeBy7) {
        // The distance is computed from the code itself, so the codes must stay consecutive: the
        // one three after kTransSwapSets moves a step by three semitones.
        transposeStep(randomStepInRange(), int32_t(number - kTransSwapSets));
    } else if (number == kTransTransposeOctave) {
        transposeStep(randomStepInRange(), 12);
    } else if (number == kTransToggleWeightedNote || number == kTransToggleNote) {
        const int32_t step = randomStepInRange();
        const int32_t octave = number == kTransToggleWeightedNote ? randomWeightedDigit() : randomDigit();
        // Semitone 7 in octave 5 is note 67. Should the sum fall past the end of the set,
        // toggleStepNote drops it and the step stays as it was.
        toggleStepNote(step, randomSemitone() + 12 * octave);
    } else if (number == kTransRemoveNote) {
        removeRandomNote();
    }
    // 1103 and 1104 do nothing.
}

// Returns the shifted word and, in carry, the pushed-out bits already placed for the neighbouring
// word. For 0x80000001 and n = 1, up returns 0x2 with carry 0x1, and down returns 0x40000000 with
// carry 0x80000000.
uint32_t PitchSetSeq::shiftBitmapWord(uint32_t word, int32_t n, bool up, uint32_t* carry)
{
    // Shifting a 32-bit value by 32 is undefined in C++, and with n = 0 the carry's shift would be
    // exactly that, so both ends are answered without shifting.
    if (n <= 0 || n >= int32_t(kBitsPerWord)) {
        if (carry)
            *carry = n <= 0 ? 0 : word;
        return n <= 0 ? word : 0;
    }
    const uint32_t s = uint32_t(n);
    if (carry)
        *carry = up ? word >> (kBitsPerWord - s) : word << (kBitsPerWord - s);
    return up ? word << s : word >> s;
}

// A random draw decides the direction; semitones is only the distance. For 12 up, note 25 (word 0,
// bit 25) leaves its word and arrives through the carry as bit 5 of word 1, which is note 37.
void PitchSetSeq::transposeStep(int32_t step, int32_t semitones)
{
    if (step < 0)
        return;
    const bool up = nextRandom() >= 0.5f;
    // All four words are read before anything is stored, so the move works on the step as it was.
    uint32_t words[kBitMapWords];
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        words[k] = stepWord(k, step);
    uint32_t moved[kBitMapWords] = {0, 0, 0, 0};
    // Word by word in the direction of the move; the bits one word pushes out join the
    // neighbour shifted before it (past the set's end they are dropped).
    for (uint32_t i = 0; i < kBitMapWords; ++i) {
        const uint32_t k = up ? kBitMapWords - 1 - i : i;
        uint32_t carry = 0;
        moved[k] |= shiftBitmapWord(words[k], semitones, up, &carry);
        if (up && k + 1 < kBitMapWords)
            moved[k + 1] |= carry;
        else if (!up && k > 0)
            moved[k - 1] |= carry;
    }
    // Only words that differ are stored, so transposing an empty step causes no parameter change.
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        if (moved[k] != words[k])
            setStepWord(k, step, moved[k]);
}

void PitchSetSeq::removeANoteFromVector(uint32_t paramId, int32_t step)
{
    if (!pitchSetIsBitMap(paramId) || step < 0)
        return;
    const uint32_t k = paramId - kPitchBitMap1;
    const uint32_t word = stepWord(k, step);
    // This test must come before __builtin_ctz, whose result is undefined for zero.
    if (word == 0)
        return;
    const int32_t row = __builtin_ctz(word);
    log("%s.removeANoteFromVector, paramId: %d index: %d row: %d\n", setSeqClassName(), int(paramId), int(step),
        int(row));
    // Clears the lowest set bit, the one row names: 10100 in binary, with row 2, becomes 10000.
    setStepWord(k, step, word & (word - 1));
}

// The draw chooses only the end from which the words are searched; within the word found, the
// lowest note goes. With notes 40 and 100 either may go, but with 100 and 120, both in word 3, it
// is 100 both times.
void PitchSetSeq::removeRandomNote()
{
    const bool highFirst = nextRandom() <= 0.5f;
    // An empty step uses up a try. When all tries meet empty steps, the sequence stays unchanged,
    // so a sparse or empty sequence cannot hold the loop.
    for (int32_t tries = 0; tries < kRemoveNoteTries; ++tries) {
        const int32_t step = randomStepInRange();
        for (uint32_t i = 0; i < kBitMapWords; ++i) {
            const uint32_t k = highFirst ? kBitMapWords - 1 - i : i;
            if (stepWord(k, step) != 0) {
                removeANoteFromVector(kPitchBitMap1 + k, step);
                return;
            }
        }
    }
}

// --- the sequencers' hooks ---

void PitchSetSeq::saveStepToTemp(int32_t step)
{
    MonoNote::saveStepToTemp(step);
    ParamValueArray* temp = getTempStep();
    if (!temp || step < 0)
        return;
    // The words follow the base's entries as flat pairs of parameter id and value, so a reader of
    // the temporary step must take them two at a time.
    for (uint32_t k = 0; k < kBitMapWords; ++k) {
        temp->addInt(int32_t(kPitchBitMap1 + k));
        temp->addInt(int32_t(stepWord(k, step)));
    }
}

// The source keeps its words. When several steps are shifted in a row, each must therefore be read
// before another move overwrites it.
void PitchSetSeq::moveStepValues(int32_t src, int32_t dst)
{
    MonoNote::moveStepValues(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        setParamQuiet(kPitchBitMap1 + k, uint32_t(dst), ParamValue::fromInt(int32_t(stepWord(k, src))));
}

void PitchSetSeq::clearAllSets()
{
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        setAllStepsInt(kPitchBitMap1 + k, 0);
}

void PitchSetSeq::copySeqStep(int32_t src, int32_t dst)
{
    MonoNote::copySeqStep(src, dst);
    if (src < 0 || dst < 0)
        return;
    // The words are stored with setParamQuiet, inside one edit scope for all four.
    StepEditScope scope(this);
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        setParamQuiet(kPitchBitMap1 + k, uint32_t(dst), ParamValue::fromInt(int32_t(stepWord(k, src))));
}

// --- MIDI files ---

void PitchSetSeq::parseMidiEvents(ArrayList* events)
{
    // The import toggles notes, so a note left from before would be switched off by the same note
    // in the file. A null list leaves the sets as they are.
    if (events)
        clearAllSets();
    MonoNote::parseMidiEvents(events);
}

// Called for one note at a time, so a chord builds up in the step importStep names. stepTime is
// set even when the note is then left out.
void PitchSetSeq::mf2_startStep(float note, float velocityValue, float grooveAmount, float grooveTime)
{
    // The time of the step begins at the note's distance from its place on the grid.
    stepTime = -grooveTime;
    const int32_t s = importStep;
    if (s < 0 || !std::isfinite(note))
        return;
    // The fraction is dropped, so 60.7 counts as 60. The range is checked while the value is still
    // a float, because converting one that does not fit an int is undefined; the finite test above
    // keeps NaN out.
    const float n = std::trunc(note);
    if (n < 0.0f || n >= float(kNoteIndexCount)) {
        logWarning("%s.mf2_startStep, note %f has no place in a step, left out\n", setSeqClassName(), double(note));
        return;
    }
    // A note that starts twice in one step leaves it again.
    toggleStepNote(s, int32_t(n));
    // Groove and velocity exist once per step, so the last note of a chord decides both, even when
    // that note toggled itself off.
    setParamFromCtlr(kGroove, uint32_t(s), ParamValue::fromFloat(grooveAmount));
    setParamFromCtlr(kVelocity, uint32_t(s), ParamValue::fromFloat(velocityValue));
}

namespace {

// The events of one word for an export: a note per set bit, at pitch + bit.
void pitchSetWriteWord(PitchSetSeq* module, ostrel_model::MidiClip* notes, uint32_t word, float pitch, bool on,
                       int32_t quantize, int32_t key, double beat)
{
    // An empty word is skipped without testing its bits.
    for (uint32_t i = 0; word != 0 && i < PitchSetSeq::kBitsPerWord; ++i) {
        if (!(word & (1u << i)))
            continue;
        float n = pitch + float(i);
        // Quantizing applies to each note separately, so two set bits can end on the same pitch
        // and each still gets its own event. A mode below 1 leaves the pitch alone.
        if (quantize >= 1)
            n = ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, key, n);
        if (on)
            module->log("%s.writeNoteOnToMidiFile, pitch: %f\n", module->setSeqClassName(), double(n));
        else
            module->log("%s.writeNoteOFFToMidiFile, pitch: %f\n", module->setSeqClassName(), double(n));
        MidiEvent* event = on ? MidiEvent::createNoteOn(module->MM(), 0, n, PitchSetSeq::kExportVelocity)
                              : MidiEvent::createNoteOff(module->MM(), 0, n, PitchSetSeq::kExportVelocity);
        ostrel_model::MidiClipExport::addEvent(notes, event, beat);
    }
}

} // namespace

void PitchSetSeq::writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    log("%s.writeNoteOnsToMidiFile\n", setSeqClassName());
    // Octave 4 makes the note index the pitch itself, since 12 * 4 - 48 is 0. With octave 5, note
    // 70 (word 2, bit 6) is written as 60 - 48 + 64 + 6 = 82, before any quantizing.
    const float base = float(12 * noteIntAt(kOctave));
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        pitchSetWriteWord(this, notes, stepWord(k, step), base - 48.0f + 32.0f * float(k), true,
                          ownInt(kQuantizeMode), noteIntAt(kKey), beat);
}

// Works the pitches out again from the step, octave, key and quantize mode instead of remembering
// them. The formula must stay the same as in writeStepNoteOn, and these values unchanged between
// the two calls, for each note to be ended at the pitch it started on.
void PitchSetSeq::writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    const float base = float(12 * noteIntAt(kOctave));
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        pitchSetWriteWord(this, notes, stepWord(k, step), base - 48.0f + 32.0f * float(k), false,
                          ownInt(kQuantizeMode), noteIntAt(kKey), beat);
}

} // namespace ostrel_module
