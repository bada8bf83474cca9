// The chord sequencer's playing and step operations: per-step gate patterns (the whole chord
// at each gate, or an arpeggio, strum or broken chord spread over the step), the render (the
// generator's tempo, then MonoNote's), the chord notes of each frame on MIDI Out, randomizing,
// the evolve transformations, step copies.

#include "module/sequencer/ChordSeq.h"

#include "module/sequencer/GateGenerator.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;
using ostrel_model::GateGenerator;
using ostrel_model::GatePattern;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// What a saved or moved step carries besides MonoNote's, in this order.
constexpr uint32_t kChordSeqSavedStep[] = {457, 458, 473, 474, 459, 460, 461, 462, 463, 464, 465, 466,
                                           468, 485, 486, 487, 477, 478, 479, 480, 481, 482, 483};
// A copy carries the chord but not its tag: loading the chord gives the copy a tag of its own,
// so that a later change of either step never frees the other's name.
constexpr uint32_t kChordSeqCopiedInts[] = {457, 473, 458, 459, 485, 486, 468};
constexpr uint32_t kChordSeqCopiedFloats[] = {487, 460, 461, 462, 463, 464, 465, 466,
                                              477, 478, 479, 480, 481, 482, 483};
constexpr uint32_t kChordSeqOfferedTrans[] = {1001, 1200, 1201, 1202, 1203, 1204};
// The held notes a frame compares against: a chord's seven, twice (a strum still sounding when
// the next step's chord starts), with room to spare.
constexpr uint32_t kChordSeqHeldCopy = 32;

} // namespace

// --- gate patterns ---

void ChordSeq::buildStepPattern(int32_t step)
{
    if (step < 0 || !stepPatterns)
        return;
    const int32_t mode = arpMode();
    const float v = arpStepValue(step);
    const int32_t n = chordSize(step);
    GatePattern* pattern = defaultPattern;
    if (mode != 0 && v != 0.0f && n >= 1)
        pattern = GatePattern::createArp(MM(), uint32_t(mode), uint32_t(n), v);
    stepPatterns->set(uint32_t(step), pattern);
}

void ChordSeq::buildAllStepPatterns()
{
    const int32_t size = seqSize();
    for (int32_t s = 0; s < size; ++s)
        buildStepPattern(s);
}

GatePattern* ChordSeq::getStepPattern(int32_t step) const
{
    return stepPatterns && step >= 0 ? dynamic_cast<GatePattern*>(stepPatterns->get(uint32_t(step))) : nullptr;
}

int32_t ChordSeq::installStepPattern(int32_t divide)
{
    const int32_t step = currStep();
    GateGenerator* gates = getGateGen();
    int32_t count = divide;
    if (gates) {
        if (GatePattern* pattern = getStepPattern(step))
            gates->setPattern(pattern);
        if (arpMode() > 0) {
            const int32_t n = chordSize(step);
            count = arpStepValue(step) != 0.0f && n >= 1 ? n : 1;
        }
    }
    return count;
}

void ChordSeq::startStepGates(int32_t divide, double stepBeats, double gateBeats, float gateFraction)
{
    const int32_t count = installStepPattern(divide);
    MonoNote::startStepGates(count, stepBeats, gateBeats, gateFraction);
}

void ChordSeq::resumeStepGates(int32_t divide, uint32_t atStepStart, double stepBeats, double gateBeats,
                               float gateFraction, float beat, float stepLength, float offset)
{
    const int32_t count = installStepPattern(divide);
    MonoNote::resumeStepGates(count, atStepStart, stepBeats, gateBeats, gateFraction, beat, stepLength, offset);
}

// --- render ---

void ChordSeq::render(RenderContext* context)
{
    if (!context)
        return;
    if (GateGenerator* gates = getGateGen())
        gates->setTempo(context->getTempo());
    MonoNote::render(context);
}

void ChordSeq::sendStepNote(RenderContext*, uint32_t start, uint32_t end, MediaBuffer* buffer, uint32_t frame,
                            float gate, float pitch, float velocityValue, int32_t legato, int32_t, int32_t,
                            uint32_t channel, int32_t step, uint32_t fired, ArrayList* held)
{
    GateGenerator* gates = getGateGen();
    if (gate > 0.0f && legato != 0 && gates && gates->getPrevGateFraction() >= 1.0f && mainMute() != 1 &&
        isTrackEnabled() != 1 && fired) {
        start = 1;
        end = 1;
    }
    const uint32_t segment = gates ? gates->getSegmentIndex() : 0;
    const int32_t n = chordSize(step);
    const float v = arpStepValue(step);
    const int32_t mode = arpMode();
    const bool holding = mode == 1 || mode == 3;
    if (holding && v != 0.0f && int64_t(segment) < 2 * int64_t(n) - 1)
        end = 0;
    if (holding) {
        legato = 0;
        if (fired && held && held->size() > 0)
            end = 1;
    }
    if (!end && !start)
        return;
    if (end && legato == 0 && held && held->size() > 0) {
        for (uint32_t i = 0; i < held->size(); ++i)
            if (auto* on = dynamic_cast<MidiEvent*>(held->get(i)))
                addMidiOutputEv(buffer, frame, MidiEvent::makeNoteOff(MM(), on->getChannel(), on->getNumber(),
                                                                      on->getVelocity()));
        held->removeAll();
    }
    // What sounded before this frame, to tie equal notes over and end the others.
    MidiEvent* before[kChordSeqHeldCopy];
    uint32_t beforeCount = 0;
    for (uint32_t i = 0; held && i < held->size() && beforeCount < kChordSeqHeldCopy; ++i)
        if (auto* e = dynamic_cast<MidiEvent*>(held->get(i))) {
            e->retain();
            before[beforeCount++] = e;
        }
    if (!holding && held)
        held->removeAll();
    // One note is the same note whatever its velocity: a step whose chord grows (or whose
    // velocity moves) ties the notes it shares with the chord before instead of sending them
    // again and ending them in the same frame.
    auto sameNote = [](const MidiEvent* a, const MidiEvent* b) {
        return a->getChannel() == b->getChannel() && a->getNumber() == b->getNumber();
    };
    auto soundedBefore = [&](MidiEvent* e) {
        for (uint32_t i = 0; i < beforeCount; ++i)
            if (sameNote(before[i], e))
                return true;
        return false;
    };
    auto play = [&](float adjusted) {
        // An unused note (-99999) or one below the keyboard is left out; the rest still sound.
        const float number = adjusted + pitch;
        if (!(number >= 0.0f))
            return;
        MidiEvent* on = MidiEvent::createNoteOn(MM(), channel, std::min(number, 127.0f), velocityValue);
        if (!on)
            return;
        if (held)
            held->add(on);
        if (!soundedBefore(on))
            addMidiOutputEv(buffer, frame, on);
    };
    if (start && n > 0) {
        if (v != 0.0f && mode != 0) {
            const int32_t i = int32_t(segment / 2);
            const int32_t k = v > 0.0f ? std::min(i, n - 1) : n - 1 - i;
            if (k >= 0 && k < n)
                play(adjustedNote(k, step));
        } else {
            for (int32_t k = 0; k < n; ++k)
                play(adjustedNote(k, step));
        }
    }
    if (end && legato != 0) {
        for (uint32_t i = 0; i < beforeCount; ++i) {
            bool still = false;
            for (uint32_t j = 0; held && j < held->size() && !still; ++j)
                if (auto* now = dynamic_cast<MidiEvent*>(held->get(j)))
                    still = sameNote(before[i], now);
            if (!still)
                addMidiOutputEv(buffer, frame, MidiEvent::makeNoteOff(MM(), before[i]->getChannel(),
                                                                      before[i]->getNumber(),
                                                                      before[i]->getVelocity()));
        }
    }
    for (uint32_t i = 0; i < beforeCount; ++i)
        before[i]->release();
}

// --- MIDI-file export ---

void ChordSeq::writeStepChord(ostrel_model::MidiClip* notes, int32_t step, double beat, bool on)
{
    // The pitch the render hands to sendStepNote, without an input or a transposition, and
    // the voiced chord over it: all its notes start and end with the step (an arpeggio's
    // timing is not written). Unused notes, and notes the octave pushes off the MIDI range,
    // are left out rather than piled onto 0 or 127.
    const float pitch = std::clamp(stepValue(step) + float(getBaseNoteNumber()), 0.0f, 127.0f);
    const int32_t n = chordSize(step);
    for (int32_t k = 0; k < n; ++k) {
        const float adjusted = adjustedNote(k, step);
        if (adjusted == kUnusedNote)
            continue;
        const float note = adjusted + pitch;
        if (!(note >= 0.0f && note <= 127.0f))
            continue;
        MidiEvent* e = on ? MidiEvent::createNoteOn(MM(), 0, note, kExportVelocity)
                          : MidiEvent::createNoteOff(MM(), 0, note, kExportVelocity);
        ostrel_model::MidiClipExport::addEvent(notes, e, beat);
    }
}

void ChordSeq::writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    writeStepChord(notes, step, beat, true);
}

void ChordSeq::writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    writeStepChord(notes, step, beat, false);
}

// --- randomizing ---

ParamValue ChordSeq::randomParamValue(uint32_t paramId, uint32_t index, ostrel_base::RandomNumber* generator)
{
    if (!generator ||
        (paramId != kChordType && paramId != kChordInversion && paramId != kChordSpacing && paramId != kOctaveOffset))
        return MonoNote::randomParamValue(paramId, index, generator);
    StepEditScope scope(this);
    const int32_t step = int32_t(index);
    const float r = generator->nextFloat();
    int32_t value = 0;
    if (paramId == kChordType) {
        value = int32_t(std::trunc(r * float(numChordsInCurrFamily(step))));
    } else {
        const ostrel_model::ParamMeta* meta = getModuleMeta() ? getModuleMeta()->getParamMetaById(paramId) : nullptr;
        const int32_t lo = meta ? meta->getMinInt() : 0;
        const int32_t hi = meta ? meta->getMaxInt() : 0;
        const int32_t current = chordInt(paramId, step);
        value = std::clamp(r <= 0.5f ? current + 1 : current - 1, lo, hi);
    }
    const ParamValue v = ParamValue::fromInt(value);
    setParamNotify(paramId, index, v);
    return v;
}

// --- transformations ---

void ChordSeq::addSupportedEvoTrans(ParamValueArray* array)
{
    if (array)
        for (uint32_t code : kChordSeqOfferedTrans)
            array->addInt(int32_t(code));
    NoteSequencer::addSupportedEvoTrans(array);
}

void ChordSeq::initDefaultEvolveSteps()
{
    addEvolveParam(0, kTransChangeType, 100);
    addGateAndVelocityEvolveSteps();
}

void ChordSeq::performTransformation(uint32_t number, ParamValueArray* args)
{
    log("ChordSeq.performTrans: %d\n", int(number));
    if (number != kTransSwapIntervals && (number < kTransChangeDegree || number > kTransChangeOctave)) {
        MonoNote::performTransformation(number, args);
        return;
    }
    StepEditScope scope(this);
    if (number == kTransSwapIntervals) {
        int32_t a = 0, b = 0;
        pickTwoRandomSteps(&a, &b);
        // The six values change places first, then each step loads and voices the chord it
        // now names: with the reactions on during the swap, the new degree would fit a new
        // chord type before the type itself arrived, and the chosen chords would be lost.
        ++carryDepth;
        for (uint32_t id : {kChordDegree, kChordFamily, kChordType, kChordInversion, kChordSpacing, kOctaveOffset})
            swapStepValues(a, b, id);
        --carryDepth;
        for (int32_t s : {a, b}) {
            loadChordByFamilyAndName(chordFamily(s), chordType(s), s);
            calcAdjustedNotes(s);
        }
        return;
    }
    const int32_t s = randomStepInRange();
    switch (number) {
    case kTransChangeDegree:
        setStepInt(kChordDegree, s, int32_t(std::lround(nextRandom() * float(kMaxDegree))));
        break;
    case kTransChangeType: {
        log("ChordSeq kEvoChordChangeType, step: %d\n", int(s));
        const uint32_t count = numChordsInCurrFamily(s);
        if (count > 0)
            setStepInt(kChordType, s, int32_t(std::lround(nextRandom() * float(count - 1))));
        break;
    }
    case kTransChangeInversion:
        randIntValByRange(kChordInversion, s, chordInt(kChordInversion, s), 1, kMinInversion, kMaxInversion);
        break;
    case kTransChangeSpacing:
        randIntValByRange(kChordSpacing, s, chordInt(kChordSpacing, s), 1, 0, kMaxSpacing);
        break;
    case kTransChangeOctave:
        randIntValByRange(kOctaveOffset, s, chordInt(kOctaveOffset, s), 1, kMinOctaveOffset, kMaxOctaveOffset);
        break;
    default:
        break;
    }
}

// --- step copies ---

void ChordSeq::saveStepToTemp(int32_t step)
{
    MonoNote::saveStepToTemp(step);
    ParamValueArray* temp = getTempStep();
    if (!temp || step < 0)
        return;
    for (uint32_t id : kChordSeqSavedStep) {
        temp->addInt(int32_t(id));
        temp->addValue(getIndexedParamById(id, uint32_t(step)));
    }
}

// A moved step carries its chord whole (notes, voicing and its tag), so the chord reactions
// stay off while it moves: a chord loaded again on the way would free a tag that another
// step is carrying.
void ChordSeq::moveStepValues(int32_t src, int32_t dst)
{
    ++carryDepth;
    MonoNote::moveStepValues(src, dst);
    if (src >= 0 && dst >= 0) {
        StepEditScope scope(this);
        for (uint32_t id : kChordSeqSavedStep)
            setParamFromCtlr(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
    }
    --carryDepth;
    buildStepPattern(dst);
}

void ChordSeq::restoreStepFromTemp(int32_t step)
{
    ++carryDepth;
    MonoNote::restoreStepFromTemp(step);
    --carryDepth;
    buildStepPattern(step);
}

void ChordSeq::copySeqStep(int32_t src, int32_t dst)
{
    MonoNote::copySeqStep(src, dst);
    if (src < 0 || dst < 0)
        return;
    StepEditScope scope(this);
    for (uint32_t id : kChordSeqCopiedInts)
        setParamNotify(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
    for (uint32_t id : kChordSeqCopiedFloats)
        setParamNotify(id, uint32_t(dst), getIndexedParamById(id, uint32_t(src)));
}

} // namespace ostrel_module
