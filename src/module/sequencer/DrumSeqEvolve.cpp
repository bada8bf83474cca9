// The drum sequencer's pattern changes that are not step edits: its transformations on tracks
// (offered to the panel and to the evolve lists), its default evolve lists, the track cell of
// the generator algorithms, and the import of a MIDI file's notes into tracks.
//
// All of it runs on the engine domain's thread; every write goes through the parameter
// setters, so the panel sees it. A transformation moves steps as a whole: the selected steps
// of an edit do not follow it.

#include "module/sequencer/DrumSeq.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"
#include "base/SaturatingCast.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;

namespace {

constexpr uint32_t kDrumImportMapBuckets = 16;
constexpr uint32_t kDrumUnmatchedBuckets = 31;
constexpr int32_t kDrumHighestNote = 127;

// The drum transformations in the order the panel lists them.
constexpr uint32_t kDrumOfferedTrans[] = {DrumSeq::kTransSwapAllTracks,   DrumSeq::kTransSwapOneTrack,
                                          DrumSeq::kTransAddHit,          DrumSeq::kTransRemoveHit,
                                          DrumSeq::kTransVelocityAllSome, DrumSeq::kTransVelocityAllBit};

int32_t drumIntValue(ostrel_base::Object* o)
{
    auto* i = dynamic_cast<Integer*>(o);
    return i ? i->getValue() : -1;
}

} // namespace

// ===== generate and evolve =====

ostrel_base::String* DrumSeq::getGeneratorKey() { return ostrel_base::String::create(MM(), kGeneratorKey); }

void DrumSeq::addSupportedEvoTrans(ParamValueArray* array)
{
    if (array)
        for (uint32_t code : kDrumOfferedTrans)
            array->addInt(int32_t(code));
    NoteSequencer::addSupportedEvoTrans(array);
}

void DrumSeq::initDefaultEvolveSteps()
{
    addEvolveParam(0, kTransSwapAllTracks, 20);
    addEvolveParam(0, kTransSwapOneTrack, 50);
    addEvolveParam(1, kTransSwapOneTrack, 25);
    addEvolveParam(1, kTransAddHit, 10);
    // Twice: a Z step always moves every track's velocities a bit, two times over.
    addEvolveParam(2, kTransVelocityAllBit, 100);
    addEvolveParam(2, kTransVelocityAllBit, 100);
}

int32_t DrumSeq::getARandomTrackNum()
{
    const float r = nextRandom();
    const uint32_t count = std::min(trackCount, kTracks);
    const int32_t t = count > 0 ? int32_t(std::lround(double(count - 1) * double(r))) : 0;
    log("DrumSeq.getARandomTrackNum, rand: %f numTracks: %d trackNum: %d\n", double(r), int(count), int(t));
    return t;
}

int32_t DrumSeq::findRandomEmptyStep(uint32_t track)
{
    for (uint32_t i = 0; i < kStepSearchTries; ++i) {
        const int32_t s = randomStepInRange();
        if (s >= 0 && trackValue(track, s) == 0.0f)
            return s;
    }
    return -1;
}

int32_t DrumSeq::findRandomHitStep(uint32_t track)
{
    for (uint32_t i = 0; i < kStepSearchTries; ++i) {
        const int32_t s = randomStepInRange();
        if (s >= 0 && trackValue(track, s) != 0.0f)
            return s;
    }
    return -1;
}

void DrumSeq::generateTrackCell(uint32_t paramId, int32_t cellLength, float density)
{
    if (trackOfParam(paramId) < 0) {
        performParamCell(paramId, cellLength);
        return;
    }
    ostrel_base::RandomNumber* generator = getRandomNumberGenerator();
    if (!generator)
        return;
    StepEditScope scope(this);
    const int32_t n = std::min(cellLength, cellStepLimit(paramId));
    for (int32_t step = 0; step < n; ++step) {
        const float r = nextRandom();
        const ParamValue v =
            r >= density ? ParamValue::fromFloat(0.0f) : randomParamValue(paramId, uint32_t(step), generator);
        setParamFromCtlr(paramId, uint32_t(step), v);
    }
}

void DrumSeq::performTransformation(uint32_t number, ParamValueArray* args)
{
    log("DrumSeq.performTrans: %d\n", int(number));
    // The steps move as a whole: no delta for the selected steps of an edit.
    StepEditScope scope(this);
    const uint32_t playing = std::min(trackCount, kTracks);
    int32_t a = 0, b = 0;
    switch (number) {
    case kTransSwapAllTracks:
        pickTwoRandomSteps(&a, &b);
        for (uint32_t t = 0; t < kTracks; ++t)
            swapStepValues(a, b, trackParamId(t));
        return;
    case kTransSwapOneTrack: {
        const int32_t t = getARandomTrackNum();
        pickTwoRandomSteps(&a, &b);
        swapStepValues(a, b, trackParamId(uint32_t(t)));
        return;
    }
    case kTransAddHit: {
        const int32_t t = getARandomTrackNum();
        const int32_t s = findRandomEmptyStep(uint32_t(t));
        if (s >= 0)
            setRandomFloatStepValue(trackParamId(uint32_t(t)), s, kAddedHitMin, kAddedHitMax);
        return;
    }
    case kTransRemoveHit: {
        const int32_t t = getARandomTrackNum();
        const int32_t s = findRandomHitStep(uint32_t(t));
        if (s >= 0)
            setParamFromCtlr(trackParamId(uint32_t(t)), uint32_t(s), ParamValue::fromFloat(0.0f));
        return;
    }
    case kTransVelocityAllSome:
    case kTransVelocityAllBit: {
        const bool some = number == kTransVelocityAllSome;
        if (some)
            log("DrumSeq kEvoDrumSeqChangeAllTracksSome, num tr: %d\n", int(playing));
        const float offset = some ? 0.3f : 0.1f;
        for (uint32_t t = 0; t < playing; ++t) {
            const int32_t s = findRandomHitStep(t);
            if (s >= 0)
                moveIndxedFloatValue(trackParamId(t), s, offset, offset, 0.9f);
        }
        return;
    }
    case kTransNudgeVelocitySmall:
    case kTransNudgeVelocityLarge: {
        // On a hit of one track in place of the note sequencer's Velocity row.
        const float offset = number == kTransNudgeVelocitySmall ? 0.1f : 0.3f;
        const int32_t t = getARandomTrackNum();
        const int32_t s = findRandomHitStep(uint32_t(t));
        if (s >= 0)
            moveIndxedFloatValue(trackParamId(uint32_t(t)), s, offset, offset, 0.9f);
        return;
    }
    case kTransParamCell: {
        const uint32_t paramId = args ? uint32_t(args->getValue(0).asInt()) : 0;
        if (trackOfParam(paramId) >= 0) {
            generateTrackCell(paramId, int32_t(getGenCellLength()), args->getValue(1).asFloat());
            return;
        }
        break;
    }
    default:
        break;
    }
    NoteSequencer::performTransformation(number, args);
}

// ===== MIDI-file import =====

int32_t DrumSeq::importTrackForNote(int32_t note)
{
    if (!importMap || note < 0 || note > kDrumHighestNote)
        return -1;
    Integer* key = Integer::create(MM(), note);
    const int32_t t = key ? drumIntValue(importMap->get(key)) : -1;
    return t >= 0 && uint32_t(t) < kTracks ? t : -1;
}

void DrumSeq::mf2_beginParseMidiEvents(int32_t clockDiv, uint32_t shortNotes, ArrayList* events)
{
    const uint32_t count = events ? events->size() : 0;
    log("DrumSeq.mf2_beginParseMidiEvents, numEvents: %d\n", int(count));
    NoteSequencer::mf2_beginParseMidiEvents(clockDiv, shortNotes, events);
    lastImportNoteStep = -1;
    ostrel_base::MemoryManager* mm = MM();
    if (importMap)
        importMap->releaseAll();
    else
        ostrel_base::assignRetained(importMap, HashMap::create(mm, kDrumImportMapBuckets));
    const uint32_t playing = std::min(trackCount, kTracks);
    uint32_t used[kTracks] = {};
    HashMap* unmatched = HashMap::create(mm, kDrumUnmatchedBuckets);

    for (uint32_t i = 0; i < count; ++i) {
        auto* e = dynamic_cast<MidiEvent*>(events->get(i));
        if (!e || !e->isNoteOn())
            continue;
        const int32_t n = e->getNoteNumber();
        // Outside the MIDI notes no track could play it.
        if (n < 0 || n > kDrumHighestNote)
            continue;
        const int32_t t = findTrackForNote(n);
        log(".. notenum: %f matching ti: %d\n", double(e->getData1()), int(t));
        Integer* key = Integer::create(mm, n);
        if (!key)
            continue;
        if (t < 0) {
            if (unmatched)
                unmatched->set(key, e);
        } else if (importMap && !importMap->get(key)) {
            importMap->set(key, Integer::create(mm, t));
            used[t] = 1;
            log(".. ASSIGN TRACK: %d\n", int(t));
        }
    }

    const int32_t mapped = importMap ? int32_t(importMap->size()) : 0;
    const int32_t free = int32_t(playing) - mapped;
    const int32_t waiting = unmatched ? int32_t(unmatched->size()) : 0;
    const int32_t toMap = free > 0 ? std::min(free, waiting) : 0;
    log("DrumSeq beginParseMIDI, numTrAvail: %d notesWNoMap: %d numNotesToMap: %d\n", int(free), int(waiting),
        int(toMap));
    ArrayList* notes = toMap > 0 ? unmatched->keys() : nullptr;
    for (int32_t i = 0; notes && i < toMap; ++i) {
        int32_t t = -1;
        for (uint32_t k = 0; k < kTracks; ++k)
            if (!used[k]) {
                t = int32_t(k);
                break;
            }
        log("DrumSeq beginParseMIDI, avail track: %d\n", int(t));
        if (t < 0)
            break;
        used[t] = 1;
        const int32_t n = drumIntValue(notes->get(uint32_t(i)));
        if (n < 0)
            continue;
        log("DrumSeq beginParseMIDI, nn: %d oct: %d base note: %d\n", int(n), int(n / 12), int(n % 12));
        setParamById(kKey, uint32_t(t), ParamValue::fromInt(n % 12), 1, 0, 0);
        setParamById(kOctave, uint32_t(t), ParamValue::fromInt(n / 12), 1, 0, 0);
        if (importMap)
            importMap->set(Integer::create(mm, n), Integer::create(mm, t));
    }

    const int32_t size = seqSize();
    for (uint32_t t = 0; t < playing; ++t)
        for (int32_t s = 0; s < size; ++s)
            setTrackStepQuiet(t, s, 0.0f);
}

void DrumSeq::writeStepHits(ostrel_model::MidiClip* notes, int32_t step, double beat, bool on)
{
    const uint32_t playing = std::min(trackCount, kTracks);
    for (uint32_t t = 0; t < playing; ++t) {
        const float v = trackValue(t, step);
        if (!(v > 0.0f) || trackMuted(t))
            continue;
        const float note = float(getTrackNote(t));
        const float velocity = std::min(v, 1.0f);
        MidiEvent* e = on ? MidiEvent::createNoteOn(MM(), trackChannel(t), note, velocity)
                          : MidiEvent::createNoteOff(MM(), trackChannel(t), note, 0.0f);
        ostrel_model::MidiClipExport::addEvent(notes, e, beat);
    }
}

void DrumSeq::writeStepNoteOn(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    writeStepHits(notes, step, beat, true);
}

void DrumSeq::writeStepNoteOff(ostrel_model::MidiClip* notes, int32_t step, double beat)
{
    writeStepHits(notes, step, beat, false);
}

void DrumSeq::mf2_startStep(float note, float velocityValue, float grooveAmount, float grooveTime)
{
    // The next step's time runs from where the quantized step begins, which the note missed
    // by grooveTime. A note in the step that is still open (a chord, or a note too close to
    // the one before for a step of its own) keeps the time that step has run so far.
    if (importStep != lastImportNoteStep) {
        stepTime = -grooveTime;
        // The step is played that far off the grid, as it was written.
        if (importStep >= 0)
            setParamFromCtlr(kGroove, uint32_t(importStep), ParamValue::fromFloat(grooveAmount));
    }
    lastImportNoteStep = importStep;
    log("DrumSeq.mf2_startStep, noteNum: %f vel: %f\n", double(note), double(velocityValue));
    if (importStep < 0)
        return;
    const int32_t t = importTrackForNote(ostrel_base::saturatingInt(std::trunc(note)));
    if (t < 0)
        return;
    const float v = std::isnan(velocityValue) ? 0.0f : std::clamp(velocityValue, 0.0f, 1.0f);
    setParamFromCtlr(trackParamId(uint32_t(t)), uint32_t(importStep), ParamValue::fromFloat(v));
}

} // namespace ostrel_module
