// The note-set sequencers (poly note and grid sequencers) on a pad grid: MonoNote's pages with
// a step's note set in place of its interval. An edit column shows the notes of the record's
// octave as scale degrees (rows 1 to 7, degree 7 at the top): green for a degree note of this
// octave alone, yellow when it also sounds in another octave, dim green for the flat
// neighbour, dim red and dim amber for notes only in octaves below and above. Pressing a
// degree pad toggles its note; pressing the pad just above or below a held one toggles the
// note a semitone from the held degree instead. The play page lights the keyboard pads of the
// playing step's notes.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it fills columns on the stack and neither allocates nor locks.

#include "module/sequencer/PitchSetSeq.h"

#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::ScaleHelpers;

namespace {

constexpr uint32_t kSetGridSize = 8;
// The flat neighbour's semitone of rows 1 to 7 (degrees 7 down to 1); -1 for none.
constexpr int32_t kSetFlatNeighbour[kSetGridSize] = {-1, 10, 8, 6, -1, 3, 1, -1};
// The play page's keyboard: four octaves from note 36.
constexpr int32_t kSetLowestKey = 36;
constexpr int32_t kSetHighestKey = 83;

struct StepSet {
    uint32_t words[PitchSetSeq::kBitMapWords];
    bool has(int32_t note) const
    {
        return note >= 0 && note < PitchSetSeq::kNoteIndexCount &&
               (words[uint32_t(note) / PitchSetSeq::kBitsPerWord] & PitchSetSeq::bitOf(note)) != 0;
    }
    // The degree or its neighbour set in some octave of lo..hi.
    bool inOctaves(int32_t lo, int32_t hi, int32_t degree, int32_t neighbour) const
    {
        for (int32_t o = lo; o <= hi; ++o)
            if (has(degree + 12 * o) || (neighbour >= 0 && has(neighbour + 12 * o)))
                return true;
        return false;
    }
};

} // namespace

int32_t PitchSetSeq::gridSetPart(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    const int32_t part = info ? int32_t(std::min(info->getLpadPart(), 64u)) : kDefaultGridOctave;
    return std::clamp(part, kMinGridOctave, kMaxGridOctave);
}

void PitchSetSeq::noteSetColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, int32_t part)
{
    part = std::clamp(part, kMinGridOctave, kMaxGridOctave);
    StepSet set{};
    for (uint32_t k = 0; k < kBitMapWords; ++k)
        set.words[k] = stepWord(k, step);
    const int32_t quantize = ownInt(kQuantizeMode);
    out[0] = int32_t(column) + 1 == part ? kPadGreen : kPadAmber;
    for (uint32_t r = 1; r < kSetGridSize; ++r) {
        const int32_t degree = ScaleHelpers::getDegreeSemitones(int32_t(kSetGridSize - r), quantize);
        const int32_t neighbour = kSetFlatNeighbour[r];
        bool other = false;
        for (int32_t o = kMinGridOctave; o <= kMaxGridOctave; ++o)
            other = other || (o != part && set.has(degree + 12 * o));
        uint32_t colour = highlight ? kPadYellow : kPadOff;
        if (set.has(degree + 12 * part))
            colour = other ? kPadYellow : kPadGreen;
        else if (neighbour >= 0 && set.has(neighbour + 12 * part))
            colour = kPadDimGreen;
        else if (set.inOctaves(kMinGridOctave, part - 1, degree, neighbour))
            colour = kPadDimRed;
        else if (set.inOctaves(part + 1, kMaxGridOctave, degree, neighbour))
            colour = kPadDimAmber;
        out[r] = colour;
    }
}

void PitchSetSeq::gr_StepColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t column, uint32_t,
                                      uint32_t highlight)
{
    noteSetColumnColors(step, out, column, highlight, gridSetPart(manager));
}

void PitchSetSeq::lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t, uint32_t highlight)
{
    noteSetColumnColors(step, out, column, highlight, getLocalGridOctave());
}

void PitchSetSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    log("col: %d\n", int(columnForStep(manager, prevStep)));
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kSetGridSize];
        noteSetColumnColors(step, colours, column, highlight, gridSetPart(manager));
        manager->setColumnColors(column, colours, kSetGridSize);
    });
}

uint32_t PitchSetSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                               uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!pressed || !manager || row >= kSetGridSize || column >= kSetGridSize)
        return 0;
    if (row == 0) {
        if (ModuleRemoteInfo* info = gridRecord(manager))
            info->setLpadPart(column + 1);
        manager->requestFullRedraw();
        return 0;
    }
    const int32_t part = gridSetPart(manager);
    const int32_t step = int32_t(column) + std::max(getSection(manager), 0) * int32_t(kSetGridSize);
    int32_t held = -1, heldColumn = -1;
    manager->getHeldButton(&held, &heldColumn);
    const int32_t r = int32_t(row);
    int32_t offset = 0;
    int32_t degreeRow = r;
    // Degrees 4 and 3 (rows 4 and 5) are a semitone apart already: no gesture between them.
    if (held > 0 && held != 5 && held == r + 1 && heldColumn == int32_t(column)) {
        offset = 1;
        degreeRow = held;
    } else if (held > 0 && held != 4 && held == r - 1 && heldColumn == int32_t(column)) {
        offset = -1;
        degreeRow = held;
    }
    const int32_t m =
        ScaleHelpers::getDegreeSemitones(int32_t(kSetGridSize) - degreeRow, ownInt(kQuantizeMode)) + 12 * part;
    auto toggle = [&](int32_t note) {
        if (note < 0 || note >= kNoteIndexCount)
            return;
        const uint32_t k = uint32_t(note) / kBitsPerWord;
        setStepWord(k, step, stepWord(k, step) ^ bitOf(note));
    };
    toggle(m + offset);
    // The held pad's own press toggled the degree note; the gesture takes that back.
    if (offset != 0)
        toggle(m);
    uint32_t colours[kSetGridSize];
    noteSetColumnColors(step, colours, column, 0, part);
    manager->setColumnColors(column, colours, kSetGridSize);
    return 0;
}

// --- the play page ---

void PitchSetSeq::lpadSetNotes(GridRemote* manager, int32_t step, int32_t base, uint32_t word, uint32_t first,
                               uint32_t last, bool on)
{
    if (!manager)
        return;
    for (uint32_t i = first; i <= last && i < kBitsPerWord; ++i) {
        if (!(word & (1u << i)))
            continue;
        const int32_t nn = base + int32_t(i);
        if (nn < kSetLowestKey || nn > kSetHighestKey)
            continue;
        const int32_t octave = (nn - kSetLowestKey) / 12;
        const int32_t interval = nn % 12;
        log("PN, lpadSetNotes, nn: %d oct: %d int: %d\n", int(nn), int(octave), int(interval));
        int32_t padRow = 0, padColumn = 0;
        if (!padForStepOctaveNote(step, octave, interval, &padRow, &padColumn))
            continue;
        manager->setPadColor(uint32_t(padRow), uint32_t(padColumn),
                             on ? kPadRed : gr_keyColor(uint32_t(padColumn), uint32_t(padRow)));
    }
}

void PitchSetSeq::gr_UpdateNewStep_Play(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    if (getInputRecState() == 1) {
        const int32_t target = getQuantizedStep();
        for (uint32_t k = 0; target >= 0 && k < kBitMapWords; ++k)
            setParamNotify(kPitchBitMap1 + k, uint32_t(target), ParamValue::fromInt(0));
    }
    log("PN lpadNewStep_Play, prev: %d new: %d\n", int(prevStep), int(newStep));
    const int32_t steps[2] = {prevStep, newStep};
    for (uint32_t i = 0; i < 2; ++i) {
        if (steps[i] < 0)
            continue;
        lpadSetNotes(manager, steps[i], 32, stepWord(1, steps[i]), 4, 31, i == 1);
        lpadSetNotes(manager, steps[i], 64, stepWord(2, steps[i]), 0, 19, i == 1);
    }
}

// --- the module's own part ---

void PitchSetSeq::lpadGetPartColors(uint32_t* first, uint32_t* second)
{
    if (!first || !second)
        return;
    *first = kPadOff;
    *second = kPadOff;
    if (getLocalGridFlag() != 0)
        return;
    if (getLocalGridOctave() < kDefaultGridOctave)
        *second = kPadGreen;
    else
        *first = kPadGreen;
}

uint32_t PitchSetSeq::lpadIncrPart(uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "lpadIncrPart");
    const int32_t part = std::clamp(getLocalGridOctave(), kMinGridOctave, kMaxGridOctave);
    const uint32_t moved = part < kMaxGridOctave ? 1 : 0;
    setLocalGridOctave(part + int32_t(moved));
    lpadGetPartColors(first, second);
    return moved;
}

uint32_t PitchSetSeq::lpadDecrPart(uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "lpadDecrPart");
    const int32_t part = std::clamp(getLocalGridOctave(), kMinGridOctave, kMaxGridOctave);
    const uint32_t moved = part >= kMinGridOctave + 1 ? 1 : 0;
    setLocalGridOctave(part - int32_t(moved));
    lpadGetPartColors(first, second);
    return moved;
}

} // namespace ostrel_module
