// The chord sequencer on a pad grid. The edit page shows one chord property of each step (a
// "part": degree, type 0 to 7, type 7 to 14, family, inversion, spacing, octave offset) as one
// lit pad of the step's column, under a row of part selectors; a press sets the property
// through the notifying setter, so the chord is loaded and voiced again as from the panel.
// With an arpeggio mode the divide page shows and sets Arp Step Value as a bar from the
// middle. The play page and the rack-navigation reactions do nothing.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it fills columns on the stack and neither allocates nor locks.

#include "module/sequencer/ChordSeq.h"

#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;

namespace {

// Draws and edits an 8 by 8 pad page in which a column is a step and a row is a value. Drawing
// goes one column at a time: a stored parameter becomes eight colours in a stack array, which is
// then copied into a page buffer or sent straight to the surface. Presses run the same mapping
// backwards, from row to value, then redraw their column from what is stored. The gr_ methods take
// the selected part from the manager's record, while the lpad ones use the module's own lpadPart.
// This size is also the number of steps in a section and the stride of a page buffer.
constexpr uint32_t kChordGridSize = 8;

// A part's selector pad (bright, dim), its value's colour and parameter.
struct ChordGridPart {
    uint32_t bright, dim, lit, paramId;
};

// Indexed by part number, so the rows must stay in the order of the kPart constants. Both type
// parts name kChordType: they are two windows on one stored value, not two parameters.
constexpr ChordGridPart kChordGridParts[ChordSeq::kPartCount] = {
    {ChordSeq::kPadGreen, ChordSeq::kPadDimGreen, ChordSeq::kPadGreen, ChordSeq::kChordDegree},
    {ChordSeq::kPadAmber, ChordSeq::kPadDimAmber, ChordSeq::kPadAmber, ChordSeq::kChordType},
    {ChordSeq::kPadAmber, ChordSeq::kPadDimAmber, ChordSeq::kPadAmber, ChordSeq::kChordType},
    {ChordSeq::kPadRed, ChordSeq::kPadDimRed, ChordSeq::kPadRed, ChordSeq::kChordFamily},
    {ChordSeq::kPadAmber, ChordSeq::kPadDimAmber, ChordSeq::kPadAmber, ChordSeq::kChordInversion},
    {ChordSeq::kPadAmber, ChordSeq::kPadDimAmber, ChordSeq::kPadAmber, ChordSeq::kChordSpacing},
    {ChordSeq::kPadGreen, ChordSeq::kPadDimGreen, ChordSeq::kPadGreen, ChordSeq::kOctaveOffset},
};

// The pad index (0 the top) that shows value v on `part`; -1 for none. The top pad is the
// part selector and is never taken by a value: a value that would land there lights nothing.
int32_t chordGridIndex(uint32_t part, int32_t v)
{
    // Rows count down as values go up. Degree 2 gives 7 - 2 = 5, and type 9 on the high part gives
    // 14 - 9 = 5.
    int32_t index = -1;
    switch (part) {
    case ChordSeq::kPartDegree:
        index = v >= 0 && v <= ChordSeq::kMaxDegree ? 7 - v : -1;
        break;
    case ChordSeq::kPartTypeHigh:
        index = v >= 7 && v <= 14 ? 14 - v : -1;
        break;
    case ChordSeq::kPartOctave:
        // The octave is clamped first, so it has a pad for any stored value: 0 sits on pad 4, 3 on
        // pad 1, -3 on pad 7, and 5 shows on pad 1 like 3.
        index = 4 - std::clamp(v, -3, 3);
        break;
    default:
        index = v >= 0 && v <= 7 ? 7 - v : -1;
        break;
    }
    // Drops results that fall on the selector row. Type 7 on the low part gives index 0 and
    // becomes -1; the high part shows it on pad 7 instead.
    return index >= 1 && index < int32_t(kChordGridSize) ? index : -1;
}

// The value a press on `row` sets on `part`.
int32_t chordGridValueForRow(uint32_t part, uint32_t row)
{
    // The inverse of chordGridIndex for rows 1 to 7; the two must change together, or a press
    // would light a different pad from the one touched. Row 3 sets 4 on the default parts, 11 on
    // the high types and octave 1.
    switch (part) {
    case ChordSeq::kPartTypeHigh:
        return 14 - int32_t(row);
    case ChordSeq::kPartOctave:
        return 4 - int32_t(row);
    default:
        return 7 - int32_t(row);
    }
}

} // namespace

// --- records, parts and arrows ---

ModuleRemoteInfo* ChordSeq::createModuleRemoteInfo(RemoteManager* manager)
{
    ModuleRemoteInfo* info = MonoNote::createModuleRemoteInfo(manager);
    // Only a grid surface gets a starting part; a record for another kind of surface is passed on
    // as MonoNote made it.
    if (info && manager && manager->isGridSurface())
        info->setLpadPart(kPartDegree);
    return info;
}

void ChordSeq::setRemoteManagerActive(RemoteManager* manager, uint32_t active)
{
    // MonoNote's turns recording on for its play page; a chord sequencer records nothing from
    // a grid.
    NoteSequencer::setRemoteManagerActive(manager, active);
}

// Goes directly to NoteSequencer, as setRemoteManagerActive does, so nothing MonoNote might do on
// a page change runs here.
void ChordSeq::pageChanged(GridRemote* manager) { NoteSequencer::pageChanged(manager); }

// Arriving and leaving change no record switches: nothing here records from a grid.
void ChordSeq::gr_RackNavAway(GridRemote*) { OSTREL_GRID_ENTRY(this, "gr_RackNavAway"); }
void ChordSeq::gr_RackNavTo(GridRemote*) { OSTREL_GRID_ENTRY(this, "gr_RackNavTo"); }
void ChordSeq::lpadRackNavAway(GridRemote*) { OSTREL_GRID_ENTRY(this, "lpadRackNavAway"); }
void ChordSeq::lpadRackNavTo(GridRemote*) { OSTREL_GRID_ENTRY(this, "lpadRackNavTo"); }

uint32_t ChordSeq::gridPart(GridRemote* manager)
{
    // Without a record the degree part is used. The limit keeps the result a valid index into
    // kChordGridParts, which callers use without checking again.
    ModuleRemoteInfo* info = findGridRecord(manager);
    const uint32_t part = info ? info->getLpadPart() : kPartDegree;
    return std::min(part, kPartCount - 1);
}

namespace {

// Lights exactly one of the two arrows on the edit page, in the colour of the current part: the
// second for degree, types and family, the first for inversion, spacing and octave. On other pages
// both are off.
void chordGridArrows(uint32_t part, bool editPage, uint32_t* first, uint32_t* second)
{
    *first = ChordSeq::kPadOff;
    *second = ChordSeq::kPadOff;
    if (!editPage)
        return;
    switch (part) {
    case ChordSeq::kPartDegree:
        *second = ChordSeq::kPadGreen;
        break;
    case ChordSeq::kPartTypeLow:
    case ChordSeq::kPartTypeHigh:
        *second = ChordSeq::kPadAmber;
        break;
    case ChordSeq::kPartFamily:
        *second = ChordSeq::kPadRed;
        break;
    case ChordSeq::kPartInversion:
    case ChordSeq::kPartSpacing:
        *first = ChordSeq::kPadAmber;
        break;
    default:
        *first = ChordSeq::kPadGreen;
        break;
    }
}

} // namespace

uint32_t ChordSeq::gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "gr_GetPartColors");
    // Both outputs are needed; with either one null nothing is written and 0 is returned.
    if (!first || !second)
        return 0;
    chordGridArrows(gridPart(manager), getGridPage(manager) == kPageEdit, first, second);
    return 1;
}

uint32_t ChordSeq::incrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    // Stops at the last part instead of wrapping round. The arrow colours are filled in even when
    // nothing moved, so the return value alone tells the caller whether the part changed.
    if (info && gridPart(manager) < kPartCount - 1) {
        info->setLpadPart(gridPart(manager) + 1);
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

uint32_t ChordSeq::decrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    if (info && gridPart(manager) > 0) {
        info->setLpadPart(gridPart(manager) - 1);
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

void ChordSeq::lpadGetPageArrowColors(uint32_t* first, uint32_t* second)
{
    // The stored part is limited for this lookup only; lpadPart itself is left as it is.
    if (first && second)
        chordGridArrows(std::min(lpadPart, kPartCount - 1), getLocalGridFlag() == 0, first, second);
}

uint32_t ChordSeq::lpadIncrPart(uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "lpadIncrPart");
    // Adding the 0 or 1 result keeps lpadPart in range at the end, and the same number is the
    // answer to the caller.
    const uint32_t moved = lpadPart < kPartCount - 1 ? 1 : 0;
    lpadPart += moved;
    lpadGetPageArrowColors(first, second);
    return moved;
}

uint32_t ChordSeq::lpadDecrPart(uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "lpadDecrPart");
    // The test comes before the subtraction because an unsigned part of 0 would otherwise wrap to
    // a huge number.
    const uint32_t moved = lpadPart > 0 ? 1 : 0;
    lpadPart -= moved;
    lpadGetPageArrowColors(first, second);
    return moved;
}

// --- the edit page ---

void ChordSeq::chordColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, uint32_t part)
{
    // Fills all eight entries of out, so the caller's array must hold that many. The order
    // matters: selector pad, then background, then the value pad, which has to come last to stay
    // visible over the yellow of a highlighted step.
    part = std::min(part, kPartCount - 1);
    // The selector row belongs to the page, not to the step: column 2 shows the selector of part 2
    // in whichever section is open. The eighth column has no part and stays dark.
    if (column < kPartCount)
        out[0] = column == part ? kChordGridParts[column].bright : kChordGridParts[column].dim;
    else
        out[0] = kPadOff;
    for (uint32_t r = 1; r < kChordGridSize; ++r)
        out[r] = highlight ? kPadYellow : kPadOff;
    const ChordGridPart& p = kChordGridParts[part];
    // The stored value, not limited to its range: a value outside the part's window lights
    // nothing rather than the window's end.
    const int32_t index = chordGridIndex(part, chordInt(p.paramId, step));
    // Pad 0 is excluded here too, so the selector colour written above survives.
    if (index >= 1)
        out[index] = p.lit;
}

void ChordSeq::gr_StepColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t column, uint32_t,
                                   uint32_t highlight)
{
    chordColumnColors(step, out, column, highlight, gridPart(manager));
}

void ChordSeq::lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t, uint32_t highlight)
{
    chordColumnColors(step, out, column, highlight, lpadPart);
}

void ChordSeq::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    // A negative section counts as the first, which keeps step numbers from going below 0. In
    // section 2, column 3 is step 3 + 2 * 8 = 19.
    const int32_t section = std::max(getSection(manager), 0);
    const uint32_t count = std::min(columns, kChordGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        // Always eight entries, whatever rows says, because the column is filled to its full
        // height.
        uint32_t colours[kChordGridSize];
        gr_StepColumnColors(manager, int32_t(c) + section * int32_t(kChordGridSize), colours, c, rows, 0);
        copyGridColumn(buffer, colours, c);
    }
}

void ChordSeq::lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    const int32_t section = std::max(getLocalGridSection(), 0);
    const uint32_t count = std::min(columns, kChordGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kChordGridSize];
        lpadStepColumnColors(int32_t(c) + section * int32_t(kChordGridSize), colours, c, rows, 0);
        copyGridColumn(buffer, colours, c);
    }
}

void ChordSeq::lpadClearColumns(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    // The limits keep writes inside an 8 by 8 buffer. The stride stays 8 even when fewer columns
    // are cleared, so row 2, column 3 is entry 19.
    rows = std::min(rows, kChordGridSize);
    columns = std::min(columns, kChordGridSize);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            buffer[r * kChordGridSize + c] = kPadOff;
}

void ChordSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    // The columns go straight to the surface through the manager, without a page buffer; the
    // highlight flag decides between yellow and dark for the pads that show no value.
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kChordGridSize];
        gr_StepColumnColors(manager, step, colours, column, kChordGridSize, highlight);
        manager->setColumnColors(column, colours, kChordGridSize);
    });
}

uint32_t ChordSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                            uint32_t*, uint32_t* style)
{
    // Cleared before the early returns, so a release or a press outside the grid also leaves a
    // defined style.
    if (style)
        *style = 0;
    if (!pressed || !manager || row >= kChordGridSize || column >= kChordGridSize)
        return 0;
    if (row == 0) {
        // The selector row: columns 0 to 6 pick the part; column 7 is no part.
        if (column < kPartCount) {
            if (ModuleRemoteInfo* info = gridRecord(manager))
                info->setLpadPart(column);
            // Changing the part changes what every column shows, so redrawing the pressed column
            // would not be enough.
            manager->requestFullRedraw();
        }
        return 0;
    }
    const uint32_t part = gridPart(manager);
    const int32_t step = int32_t(column) + std::max(getSection(manager), 0) * int32_t(kChordGridSize);
    const int32_t value = chordGridValueForRow(part, row);
    // Degree, inversion, spacing and octave are written as the row gives them. Types and families
    // depend on the library, so they are checked against its counts: in a family of 10 chords, row
    // 5 on the high part asks for type 9 and is written, while row 4 asks for 10 and is not.
    bool write = true;
    if (part == kPartTypeLow || part == kPartTypeHigh) {
        const uint32_t count = numChordsInCurrFamily(step);
        write = value >= 0 && uint32_t(value) < count;
        if (part == kPartTypeHigh)
            log("new type: %d num chords: %d\n", int(value), int(count));
    } else if (part == kPartFamily) {
        const uint32_t count = numChordFamilies();
        write = value >= 0 && uint32_t(value) < count;
        log("new fam: %d num fams: %d\n", int(value), int(count));
    }
    if (write)
        setParamNotify(kChordGridParts[part].paramId, uint32_t(step), ParamValue::fromInt(value));
    // Drawn after the write and from the stored value, so a refused press shows the old pad again.
    uint32_t colours[kChordGridSize];
    chordColumnColors(step, colours, column, 0, part);
    manager->setColumnColors(column, colours, kChordGridSize);
    return 0;
}

// --- the Arp Step Value page ---

void ChordSeq::getArpColumnColors(uint32_t* out, uint32_t highlight, float value)
{
    for (uint32_t r = 0; r < kChordGridSize; ++r)
        out[r] = highlight ? kPadYellow : kPadOff;
    // NaN has to be replaced before the rounding: std::clamp would return it unchanged, and lround
    // gives no defined result for it.
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    // Quarter steps from -4 to 4, with halves rounded away from zero: 0.1 gives 0, 0.125 gives 1.
    const int32_t q = int32_t(std::lround(double(v) * 4.0));
    if (q == 0) {
        // Two dim pads mark the middle, so that a zero step differs from an empty column.
        out[3] = out[4] = kPadDimAmber;
    } else if (q > 0) {
        // The bar grows upwards from row 3: 0.5 gives q = 2 and lights rows 2 and 3.
        for (int32_t r = 4 - q; r <= 3; ++r)
            out[r] = kPadAmber;
    } else {
        // The bar grows downwards from row 4: -0.75 gives q = -3 and lights rows 4 to 6.
        for (int32_t r = 4; r <= 3 - q; ++r)
            out[r] = kPadAmber;
    }
}

void ChordSeq::gr_UpdateFullGrid_Divide(GridRemote* manager, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    // Without an arpeggio the page belongs to NoteSequencer. The drawing, new-step and button
    // methods all make this same test, so what is shown and what a press edits stay in agreement.
    if (arpMode() == 0) {
        NoteSequencer::gr_UpdateFullGrid_Divide(manager, buffer, rows, columns);
        return;
    }
    if (!buffer)
        return;
    // The divide page has a section of its own, separate from the one the edit page reads.
    const int32_t section = std::max(getDivideSection(manager), 0);
    const uint32_t count = std::min(columns, kChordGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kChordGridSize];
        getArpColumnColors(colours, 0, arpStepValue(int32_t(c) + section * int32_t(kChordGridSize)));
        copyGridColumn(buffer, colours, c);
    }
}

void ChordSeq::gr_UpdateNewStep_Divide(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (arpMode() == 0) {
        NoteSequencer::gr_UpdateNewStep_Divide(manager, prevStep, newStep);
        return;
    }
    if (!manager)
        return;
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kChordGridSize];
        getArpColumnColors(colours, highlight, arpStepValue(step));
        manager->setColumnColors(column, colours, kChordGridSize);
    });
}

uint32_t ChordSeq::gr_HandleGridButton_Divide(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                              uint32_t* colour, uint32_t* style)
{
    if (arpMode() == 0)
        return NoteSequencer::gr_HandleGridButton_Divide(manager, row, column, pressed, colour, style);
    if (!pressed || row >= kChordGridSize || column >= kChordGridSize)
        return 0;
    log("ChordSeq.gr_HandleGridButton_Divide col: %d row: %d\n", int(column), int(row));
    const int32_t step = int32_t(column) + std::max(getDivideSection(manager), 0) * int32_t(kChordGridSize);
    // The step must fit the sequence before it is written; if the sequence can't be grown to reach
    // it, the press is dropped.
    if (!growSeqSizeFor(step))
        return 0;
    // Read before the write, because the new value depends on what the pads show now.
    const int32_t q = int32_t(std::lround(double(arpStepValue(step)) * 4.0));
    float value = 0.0f;
    // No row stands for zero, so pressing a middle pad that is the whole bar clears it: at 0.25,
    // row 3 sets 0. Otherwise rows 0 to 3 give 1 down to 0.25 and rows 4 to 7 give -0.25 down to
    // -1, so row 3 at 0.5 shortens the bar to 0.25.
    if (!((row == 3 && q == 1) || (row == 4 && q == -1)))
        value = row <= 3 ? float(4 - int32_t(row)) * 0.25f : float(int32_t(row) - 3) * -0.25f;
    setParamNotify(kArpStepValue, uint32_t(step), ParamValue::fromFloat(value));
    if (colour)
        *colour = kPadOff;
    if (style)
        *style = 0;
    // Reads the step again, so the column shows what the setter stored and not what was asked for.
    uint32_t colours[kChordGridSize];
    getArpColumnColors(colours, 0, arpStepValue(step));
    if (manager)
        manager->setColumnColors(column, colours, kChordGridSize);
    return 0;
}

} // namespace ostrel_module
