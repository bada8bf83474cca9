// The chord sequencer's MIDI-file import: the note sequencer's import places the notes on
// steps (grid, step lengths, gates, groove); the notes that start in one step are read back
// into that step's chord.
//
// A file names no key and no scale, so the chords are read against the module's own Key,
// Octave and Quantize Mode: the step's pitch (Base Note Number + StepValue), the degree's
// semitones and the octave offset place the chord's root, and the library chord with its
// inversion and spacing gives the notes over it. A file the module wrote itself comes back
// as the chords it stored when the two modules share those three settings; otherwise as
// chords that play the same notes. The search prefers root position and close spacing, then
// the step's own family, then the library's order, so of several forms that play the same
// notes the plainest is kept. A chord no library chord plays exactly becomes the chord that
// shares the most pitch classes with it over one of its notes as root, in root position at
// that note (of two as near, the one that lacks fewer of the notes).
//
// Runs where the note sequencer's import runs (the engine domain's thread, between render
// cycles). The search works in fixed arrays on the stack; no allocation of its own.

#include "module/sequencer/ChordSeq.h"

#include "base/ArrayList.h"
#include "model/framework/Chord.h"
#include "model/framework/ChordFamily.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_model::Chord;
using ostrel_model::ChordFamily;
using ostrel_model::ScaleHelpers;

namespace {

constexpr int32_t kChordImportNoteLimit = 127;

// Inversions tried in this order: root position first, then the nearer ones.
constexpr int32_t kChordImportInversions[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
// Octave offsets tried in this order when placing a root: the nearer ones first.
constexpr int32_t kChordImportOctaves[] = {0, -1, 1, -2, 2, -3, 3, -4, 4};

// The pitch classes (bit 0 = the reference) of `count` notes over `root`.
uint32_t chordImportClasses(const float* notes, int32_t count, int32_t root)
{
    uint32_t mask = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t pc = ((int32_t(notes[k]) - root) % 12 + 12) % 12;
        mask |= 1u << uint32_t(pc);
    }
    return mask;
}

} // namespace

void ChordSeq::parseMidiEvents(ArrayList* events)
{
    importChordStep = -1;
    importChordCount = 0;
    MonoNote::parseMidiEvents(events);
    // The last chord ends where the import ended.
    flushImportChord(getImportStep());
    buildAllStepPatterns();
}

void ChordSeq::mf2_startStep(float note, float velocityValue, float grooveAmount, float grooveTime)
{
    // As MonoNote's: the step's time begins at the note's distance from its place on the grid.
    stepTime = -grooveTime;
    const int32_t s = importStep;
    if (s < 0)
        return;
    if (s != importChordStep) {
        // A new step: the chord of the one before is complete, over every step up to this one.
        flushImportChord(s);
        importChordStep = s;
        importChordCount = 0;
        if (s > 0)
            setParamFromCtlr(kGroove, uint32_t(s), ParamValue::fromFloat(grooveAmount));
        setParamFromCtlr(kVelocity, uint32_t(s), ParamValue::fromFloat(velocityValue));
    }
    if (importChordCount >= kMaxImportChordNotes) {
        logWarning("ChordSeq.mf2_startStep, step: %d more than %d notes, note %f left out\n", int(s),
                   int(kMaxImportChordNotes), double(note));
        return;
    }
    const float n = std::isnan(note) ? 0.0f : std::clamp(std::trunc(note), 0.0f, float(kChordImportNoteLimit));
    importChordNotes[importChordCount++] = int32_t(n);
    log("ChordSeq.mf2_startStep, step: %d nn: %f notes: %d\n", int(s), double(n), int(importChordCount));
}

void ChordSeq::flushImportChord(int32_t end)
{
    const int32_t s = importChordStep;
    const uint32_t count = importChordCount;
    importChordCount = 0;
    if (s < 0 || count == 0)
        return;
    ImportedChord chord;
    if (!findImportChord(importChordNotes, count, s, &chord)) {
        logError("ChordSeq, no chord library, the imported notes of step %d were not read\n", int(s));
        return;
    }
    log("ChordSeq.flushImportChord, step: %d fam: %d chord: %d deg: %d inv: %d sp: %d oct: %d sv: %f exact: %d\n",
        int(s), int(chord.family), int(chord.type), int(chord.degree), int(chord.inversion), int(chord.spacing),
        int(chord.octave), double(chord.stepValue), int(chord.exact));
    if (!chord.exact)
        logWarning("ChordSeq, the imported notes of step %d are no chord of the library: the nearest taken\n",
                   int(s));
    // A note held over several steps holds its chord in each of them.
    const int32_t last = std::min(std::max(end, s + 1), seqSize());
    for (int32_t step = s; step < last; ++step)
        writeImportedChord(step, chord);
}

void ChordSeq::writeImportedChord(int32_t step, const ImportedChord& chord)
{
    StepEditScope scope(this);
    // The six values go in with the reactions off (a degree would fit a new chord type, a
    // family would reach the selected steps); then the step loads and voices its chord.
    ++carryDepth;
    setStepInt(kChordFamily, step, chord.family);
    setStepInt(kChordType, step, chord.type);
    setStepInt(kChordDegree, step, chord.degree);
    setStepInt(kChordInversion, step, chord.inversion);
    setStepInt(kChordSpacing, step, chord.spacing);
    setStepInt(kOctaveOffset, step, chord.octave);
    setParamFromCtlr(kStepValue, uint32_t(step), ParamValue::fromFloat(chord.stepValue));
    --carryDepth;
    loadChordByFamilyAndName(chord.family, chord.type, step);
    calcAdjustedNotes(step);
}

bool ChordSeq::findImportChord(const int32_t* input, uint32_t count, int32_t step, ImportedChord* out)
{
    const uint32_t families = numChordFamilies();
    if (!out || !input || count == 0 || families == 0)
        return false;
    float s[kMaxImportChordNotes];
    const int32_t m = int32_t(std::min(count, kMaxImportChordNotes));
    for (int32_t k = 0; k < m; ++k)
        s[k] = float(input[k]);
    std::sort(s, s + m);
    const int32_t base = getBaseNoteNumber();
    const int32_t scale = intAtOffset(chordParamOffset(kQuantizeMode));
    const int32_t own = std::clamp(chordFamily(step), 0, int32_t(families) - 1);
    // The family order: the step's own first, then the library's.
    auto familyAtRank = [&](uint32_t rank) -> int32_t {
        if (rank == 0)
            return own;
        return int32_t(rank) <= own ? int32_t(rank) - 1 : int32_t(rank);
    };

    // Places a root `r` semitones above the step's pitch: the degree and octave offset that
    // reach it, the rest (a root off the scale, or beyond the octave offsets) in StepValue.
    auto placeRoot = [&](int32_t r, ImportedChord* c) {
        int32_t bestRest = INT32_MAX;
        for (int32_t octave : kChordImportOctaves)
            for (int32_t d = 0; d <= kMaxDegree; ++d) {
                const int32_t rest = r - ScaleHelpers::getDegreeSemitones(d + 1, scale) - 12 * octave;
                if (std::abs(rest) < std::abs(bestRest)) {
                    bestRest = rest;
                    c->degree = d;
                    c->octave = octave;
                }
            }
        c->stepValue = float(bestRest);
        return std::abs(bestRest);
    };

    // Exactly the notes: a library chord of as many notes, voiced with an inversion and a
    // spacing, whose lowest note and intervals match.
    ImportedChord best;
    int32_t bestRest = INT32_MAX;
    for (int32_t inversion : kChordImportInversions) {
        for (int32_t spacing = 0; spacing <= kMaxSpacing; ++spacing) {
            for (uint32_t rank = 0; rank < families; ++rank) {
                const int32_t f = familyAtRank(rank);
                ChordFamily* family = familyAt(f);
                for (uint32_t c = 0; family && c < family->getNumChords(); ++c) {
                    Chord* chord = family->getChord(c);
                    if (!chord || int32_t(std::min(chord->getNumIntervals(), kMaxNotes)) != m)
                        continue;
                    float v[kMaxImportChordNotes];
                    for (int32_t k = 0; k < m; ++k)
                        v[k] = float(chord->getInterval(uint32_t(k)));
                    voiceChordNotes(v, m, inversion, spacing);
                    float sorted[kMaxImportChordNotes];
                    std::copy(v, v + m, sorted);
                    std::sort(sorted, sorted + m);
                    const float t = s[0] - sorted[0];
                    bool same = true;
                    for (int32_t k = 1; k < m && same; ++k)
                        same = s[k] - sorted[k] == t;
                    if (!same)
                        continue;
                    ImportedChord found;
                    found.family = f;
                    found.type = int32_t(c);
                    found.inversion = inversion;
                    found.spacing = spacing;
                    found.exact = true;
                    // The voiced notes sound at the step's pitch + the degree's semitones
                    // + the octave offset over them: t - base is that sum's part to place.
                    const int32_t rest = placeRoot(int32_t(t) - base, &found);
                    if (rest < bestRest) {
                        bestRest = rest;
                        best = found;
                    }
                    if (rest == 0) {
                        *out = best;
                        return true;
                    }
                }
            }
        }
    }
    if (bestRest != INT32_MAX) {
        *out = best;
        return true;
    }

    // The nearest: over each of the notes as root, the chord whose pitch classes differ from
    // the notes' in the fewest, then lacks the fewest of the notes' classes, then has the
    // nearest note count; the lower root and the earlier chord first. It goes in root
    // position at that note.
    int32_t bestDiff = INT32_MAX, bestMissing = INT32_MAX, bestSize = INT32_MAX, bestRoot = 0;
    bool any = false;
    for (int32_t k = 0; k < m; ++k) {
        if (k > 0 && s[k] == s[k - 1])
            continue;
        const int32_t root = int32_t(s[k]);
        const uint32_t want = chordImportClasses(s, m, root);
        for (uint32_t rank = 0; rank < families; ++rank) {
            const int32_t f = familyAtRank(rank);
            ChordFamily* family = familyAt(f);
            for (uint32_t c = 0; family && c < family->getNumChords(); ++c) {
                Chord* chord = family->getChord(c);
                const int32_t n = chord ? int32_t(std::min(chord->getNumIntervals(), kMaxNotes)) : 0;
                if (n == 0)
                    continue;
                float v[kMaxImportChordNotes];
                for (int32_t j = 0; j < n; ++j)
                    v[j] = float(chord->getInterval(uint32_t(j)));
                const uint32_t has = chordImportClasses(v, n, int32_t(v[0]));
                const int32_t diff = std::popcount(want ^ has);
                const int32_t missing = std::popcount(want & ~has);
                const int32_t size = std::abs(n - m);
                if (diff < bestDiff || (diff == bestDiff && missing < bestMissing) ||
                    (diff == bestDiff && missing == bestMissing && size < bestSize)) {
                    bestDiff = diff;
                    bestMissing = missing;
                    bestSize = size;
                    bestRoot = root - int32_t(v[0]);
                    best = ImportedChord{};
                    best.family = f;
                    best.type = int32_t(c);
                    any = true;
                }
            }
        }
    }
    if (!any)
        return false;
    placeRoot(bestRoot - base, &best);
    *out = best;
    return true;
}

} // namespace ostrel_module
