// The control sequencer's pad-grid edit page. Each column is one step of the section shown:
// with Range 0 to 2 (semitone intervals) a keyboard of the major scale's degrees under a row
// of octave pads, with any other Range a bar over SeqMinValue..SeqMaxValue whose upper four
// rows count down from the maximum and lower four up from the minimum, the exact middle
// marked on rows 3 and 4. Holding a bar pad for the manager's fine-adjust time turns fine
// adjust on: the page then shows the held step, a widening shape and the fine column, whose
// pads set the held step in 1/64 of the range inside the band of the held row.
//
// An empty range (SeqMinValue equal to SeqMaxValue) has no rows: it shows the middle mark
// only and a press sets the minimum, so nothing here divides by the range's width.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it fills columns on the stack and neither allocates nor locks.

#include "module/sequencer/ControlSeq.h"

#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;
using ostrel_model::ScaleHelpers;

namespace {

// Both the pad count of a column or row and the number of steps in a section: step = column +
// section * 8, so column 3 of section 2 is step 19. Every column array in this file holds this
// many colours.
constexpr uint32_t kCtlGridSize = 8;
// Drawing (note to degree) and pressing (degree to semitones) must pass the same scale, or a
// pressed pad would light in another row.
constexpr int32_t kCtlMajorScale = 1;
// Rows further off than this are as good as any other row off the grid; the limit keeps a
// huge or damaged value inside what an integer holds.
constexpr double kCtlRowLimit = 1024.0;

// True for equal limits and also for a width that is infinite or not a number, for which a row
// height would be meaningless. Callers test this before they divide by the width.
bool ctlGridEmptyRange(float min, float max) { return !(max - min != 0.0f) || !std::isfinite(max - min); }

// A step value as a whole number for the keyboard column (0 for a value that is no number).
int32_t ctlGridWhole(float v)
{
    // NaN is caught first because clamp would pass it through, and converting it to an integer is
    // undefined. The limits keep the conversion, and the 48 that pitchedColumn adds, inside
    // int32_t. The fraction is dropped towards zero: 4.9 gives 4 and -0.5 gives 0.
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(double(v), -1.0e6, 1.0e6));
}

} // namespace

// --- queries and the record ---

uint32_t ControlSeq::gr_FineAdjustAvailable(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_FineAdjustAvailable");
    // Fine adjust exists for the bar display only: a keyboard pad already stands for one exact
    // interval, so there is nothing between two rows to choose.
    return ownInt(kRange) > kLastPitchedRange && getGridPage(manager) == kPageEdit ? 1 : 0;
}

ModuleRemoteInfo* ControlSeq::createModuleRemoteInfo(RemoteManager* manager)
{
    ModuleRemoteInfo* info = Sequencer::createModuleRemoteInfo(manager);
    // The base may return null, and other kinds of surface keep the record exactly as the base
    // made it.
    if (info && manager && manager->isGridSurface()) {
        info->setPageIndex(kPageEdit);
        // The record's lpad part is the grid octave of the keyboard: handleGridButton_EditPitched
        // stores it and gr_PitchedColumnColors reads it back.
        info->setLpadPart(kDefaultGridOctave);
        info->setSectionIndex(0);
    }
    return info;
}

// A negative section counts as the first one, so that column + section * 8 can't become a negative
// step index.
int32_t ControlSeq::gridSection(GridRemote* manager)
{
    const int32_t section = getSection(manager);
    return section > 0 ? section : 0;
}

// The result is not clamped, so a step outside the limits gives a value below 0 or above 1. With
// limits -12 and 12, a step of 6 gives 18 / 24 = 0.75 and symmetric is 1.
float ControlSeq::normalizedStepValue(int32_t step, uint32_t* symmetric)
{
    const float min = ownFloat(kSeqMinValue);
    const float max = ownFloat(kSeqMaxValue);
    // Set before the empty-range return, so the caller's flag is filled in on both paths. The
    // pointer may be null.
    if (symmetric)
        *symmetric = max == -min ? 1 : 0;
    if (ctlGridEmptyRange(min, max))
        return 0.0f;
    return (stepValue(step) - min) / (max - min);
}

// --- rows and values ---

int32_t ControlSeq::rowForVal(float value, float min, float max)
{
    const float incr = (max - min) * 0.125f;
    const float mid = min + (max - min) * 0.5f;
    if (ctlGridEmptyRange(min, max) || std::isnan(value))
        return -1;
    // Clamping in double comes before any integer conversion, so even an infinite value yields a
    // plain row number far off the grid.
    const double x = std::clamp(double((mid - value) / incr), -kCtlRowLimit, kCtlRowLimit);
    int32_t row = 0;
    if (value <= mid) {
        const double whole = std::trunc(x);
        const double rest = x - whole;
        log("CVSeq rowForVal, divAmt: %f rem: %f\n", x, rest);
        // For the lower half the whole rows count down from row 3, and a rest above one half moves
        // on to the next: with 0 to 64, value 0 gives x = 4 and row 7.
        row = int32_t(whole) + 3 + (rest > 0.5 ? 1 : 0);
    } else {
        row = int32_t(std::lround(x + 4.0));
        log("CVSeq rowForVal: %f mid: %f incr: %f row: %d\n", double(value), double(mid), double(incr), int(row));
    }
    log("CVSeq rowForVal: %f min: %f max: %f mid: %f row: %d\n", double(value), double(min), double(max),
        double(mid), int(row));
    return row;
}

// The inverse of rowForVal for the eight pads. Rows 0 to 3 step down from the maximum and rows 4
// to 7 step up to it from the minimum, so both limits are hit exactly: with 0 to 64 the rows give
// 64, 56, 48, 40, 24, 16, 8, 0. The middle, 32, belongs to no row, which is why it has its own
// mark and its own press.
float ControlSeq::minMaxPV(int32_t row, float min, float max)
{
    const float incr = (max - min) * 0.125f;
    // A held row taken from the manager may lie off the grid; it is treated as the nearest edge
    // row.
    row = std::clamp(row, 0, int32_t(kCtlGridSize) - 1);
    const float value = row < 4 ? max - float(row) * incr : min + float(7 - row) * incr;
    log("CvSeq minMaxPV, min: %f max: %f row: %d val: %f\n", double(min), double(max), int(row), double(value));
    return value;
}

// --- columns ---

void ControlSeq::getRowColors(GridRemote* manager, uint32_t* out, uint32_t colour, uint32_t highlightColour,
                              uint32_t rows, uint32_t highlight, float value, float min, float max)
{
    uint32_t background = kPadOff;
    if (highlight && !(manager && manager->isFineAdjustMode())) {
        background = kPadYellow;
        colour = highlightColour;
    }
    const float mid = min + (max - min) * 0.5f;
    // An exact comparison works because a middle press in handleGridButton_EditRanged computes its
    // value with the same expression. A step merely close to the middle gets an ordinary row.
    if (value == mid || ctlGridEmptyRange(min, max)) {
        for (uint32_t r = 0; r < kCtlGridSize; ++r)
            out[r] = (r == 3 || r == 4) ? kPadDimAmber : background;
        return;
    }
    rows = std::min(rows, kCtlGridSize);
    for (uint32_t r = 0; r < rows; ++r)
        out[r] = background;
    const int32_t row = rowForVal(value, min, max);
    log("CVSeq getRowColors, val: %f min: %f max: %f row: %d\n", double(value), double(min), double(max), int(row));
    // A step outside the limits, or one that is no number, lights no pad but keeps the background.
    if (row >= 0 && row < int32_t(rows))
        out[row] = colour;
}

void ControlSeq::gr_RangedColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t, uint32_t rows,
                                       uint32_t highlight)
{
    getRowColors(manager, out, kPadAmber, kPadYellow, rows, highlight, stepValue(step), ownFloat(kSeqMinValue),
                 ownFloat(kSeqMaxValue));
}

// Splits the interval into octave and pitch class, and shows the degree in the column with the
// octave as its colour: green in the grid octave, dim red below it, dim amber above it. All eight
// entries of `out` are written.
void ControlSeq::pitchedColumn(int32_t step, uint32_t* out, uint32_t column, uint32_t, uint32_t highlight,
                               uint32_t octave)
{
    // Row 0 is shared by all columns as one octave selector: column 4 stands for octave 5, and the
    // pad of the chosen octave is green.
    out[0] = column + 1 == octave ? kPadGreen : kPadAmber;
    for (uint32_t r = 1; r < kCtlGridSize; ++r)
        out[r] = highlight ? kPadYellow : kPadOff;
    // Adding four octaves keeps the dividend positive for moderate negative intervals, since
    // integer division rounds towards zero. An interval of -1 becomes 47, which gives octave -1
    // and pitch class 11; without the shift it would give octave 0 and pitch class -1.
    const int32_t n = ctlGridWhole(stepValue(step)) + 48;
    const int32_t stepOctave = n / 12 - 4;
    const int32_t pitchClass = n - 12 * (n / 12);
    // A step more than four octaves down has a negative pitch class: it has no degree and
    // lights no pad (nor may a degree outside 1..7 reach past the column).
    const int32_t degree =
        pitchClass >= 0 ? ScaleHelpers::noteToDegreeInScale(kCtlMajorScale, float(pitchClass), nullptr) : 0;
    if (degree < 1 || degree > 7)
        return;
    // Grid octave 5 is the one that starts at interval 0, matching the 12 * octave - 60 of the
    // press handler. Degree 1 sits on row 7 and degree 7 on row 1, just under the octave pads.
    const int32_t shown = int32_t(octave) - 5;
    out[kCtlGridSize - uint32_t(degree)] =
        stepOctave < shown ? kPadDimRed : (stepOctave == shown ? kPadGreen : kPadDimAmber);
}

void ControlSeq::gr_PitchedColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t column,
                                        uint32_t rows, uint32_t highlight)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    // Drawing only looks the record up; when there is none, the default octave is used.
    pitchedColumn(step, out, column, rows, highlight, info ? info->getLpadPart() : kDefaultGridOctave);
}

void ControlSeq::lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t rows,
                                      uint32_t highlight)
{
    pitchedColumn(step, out, column, rows, highlight, lpadOctave);
}

void ControlSeq::gr_StepColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t column,
                                     uint32_t rows, uint32_t highlight)
{
    if (ownInt(kRange) > kLastPitchedRange)
        gr_RangedColumnColors(manager, step, out, column, rows, highlight);
    else
        gr_PitchedColumnColors(manager, step, out, column, rows, highlight);
}

// Inverts the formula of handleGridButton_EditRangedFineAdj. With 0 to 64 a fine step is 1. Held
// row 2 has base 48, so value 45 is 3 below it and lights pad 3; held row 5 has base 16, so value
// 19 is 3 above it and lights pad 7 - 3 = 4.
void ControlSeq::getColColorsForFineAdjCol(uint32_t* out, uint32_t rows, int32_t heldRow, float value, float min,
                                           float max)
{
    rows = std::min(rows, kCtlGridSize);
    for (uint32_t r = 0; r < rows; ++r)
        out[r] = kPadOff;
    // An empty range has no fine steps: the column stays dark.
    if (ctlGridEmptyRange(min, max) || std::isnan(value))
        return;
    const float base = minMaxPV(heldRow, min, max);
    const float fine = (max - min) * 0.015625f;
    const float mid = min + (max - min) * 0.5f;
    float amount = 0.0f;
    double row = 0.0;
    // The half is chosen from the value here, while the press handler chooses it from the held
    // row; the two agree for every value that lies inside the held band.
    if (mid >= value) {
        amount = value - base;
        row = 7.0 - double(amount / fine);
    } else {
        amount = base - value;
        row = double(amount / fine);
    }
    const int32_t r = int32_t(std::trunc(std::clamp(row, -kCtlRowLimit, kCtlRowLimit)));
    log("FA: getColColorsForFineAdjCol, seqVal: %f baseRowVal: %f fineAdjAmt: %f faRow: %d\n", double(value),
        double(base), double(amount), int(r));
    // A value outside the held band lights the end pad on its side, so the column shows one lit
    // pad for any usable value.
    const int32_t lit = std::clamp(r, 0, int32_t(kCtlGridSize) - 1);
    if (lit < int32_t(rows))
        out[lit] = kGridColorFine;
}

// --- drawing ---

void ControlSeq::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    const int32_t section = gridSection(manager);
    // While a pad is held for fine adjust, the manager's last press names the step being edited,
    // and the normal columns give way to the fine page.
    if (manager && manager->isFineAdjustMode()) {
        const int32_t heldColumn = manager->getLastPressColumn();
        const int32_t heldRow = manager->getLastPressRow();
        const float value = stepValue(heldColumn + section * int32_t(kCtlGridSize));
        gr_UpdateFullGrid_FineAdjust(manager, buffer, rows, columns, heldColumn, heldRow, value);
        return;
    }
    const uint32_t count = std::min(columns, kCtlGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kCtlGridSize];
        // Drawn without a highlight; the playing step is marked by gr_UpdateNewStep_Edit.
        gr_StepColumnColors(manager, int32_t(c) + section * int32_t(kCtlGridSize), colours, c, rows, 0);
        copyGridColumn(buffer, colours, c);
    }
}

void ControlSeq::gr_UpdateFullGrid_FineAdjust(GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                              uint32_t columns, int32_t heldColumn, int32_t heldRow, float value)
{
    if (!buffer || heldColumn < 0 || heldColumn >= int32_t(kCtlGridSize))
        return;
    // The fine column lies four columns away, towards the side with room for it. Held column 2
    // puts the shape on 3, 4 and 5 and the fine column on 6; held column 6 puts them on 5, 4 and
    // 3, and on 2. The other three columns stay dark.
    const int32_t fineColumn = heldColumn < 4 ? heldColumn + 4 : heldColumn - 4;
    if (manager)
        manager->setFineAdjustColumn(fineColumn);
    const int32_t direction = heldColumn < 4 ? 1 : -1;
    // The shape starts at the held row, limited to the grid so that it can't point past the
    // column.
    const uint32_t shapeRow = uint32_t(std::clamp(heldRow, 0, int32_t(kCtlGridSize) - 1));
    const float min = ownFloat(kSeqMinValue);
    const float max = ownFloat(kSeqMaxValue);
    const int32_t heldStep = heldColumn + gridSection(manager) * int32_t(kCtlGridSize);
    const uint32_t count = std::min(columns, kCtlGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        const int32_t i = int32_t(c);
        uint32_t colours[kCtlGridSize];
        clearGridColors(colours, kCtlGridSize);
        if (i == heldColumn) {
            if (ownInt(kRange) > kLastPitchedRange)
                getRowColors(manager, colours, kPadAmber, kPadYellow, rows, 0, stepValue(heldStep), min, max);
            else
                lpadStepColumnColors(heldStep, colours, c, rows, 0);
        } else if (i == heldColumn + direction) {
            getColColorsForTrumpet(colours, kCtlGridSize, shapeRow, 1);
        } else if (i == heldColumn + 2 * direction) {
            getColColorsForTrumpet(colours, kCtlGridSize, shapeRow, 2);
        } else if (i == heldColumn + 3 * direction) {
            getColColorsForTrumpet(colours, kCtlGridSize, shapeRow, 3);
        } else if (i == fineColumn) {
            getColColorsForFineAdjCol(colours, rows, heldRow, value, min, max);
        }
        copyGridColumn(buffer, colours, c);
    }
}

void ControlSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    // Fine adjust keeps its own page up while the sequence plays.
    if (!manager || manager->isFineAdjustMode())
        return;
    // Columns go straight to the manager, as there is no full-grid buffer in this call.
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kCtlGridSize];
        gr_StepColumnColors(manager, step, colours, column, kCtlGridSize, highlight);
        manager->setColumnColors(column, colours, kCtlGridSize);
    });
}

// --- presses ---

uint32_t ControlSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                              uint32_t* colour, uint32_t* style)
{
    // Releases are ignored, so each press edits once.
    if (!pressed || !manager || row >= kCtlGridSize || column >= kCtlGridSize)
        return 0;
    log("ControlSeq.handleGridButton_Edit, r: %d c: %d editMode: %d\n", int(row), int(column),
        int(manager->isFineAdjustMode()));
    const int32_t range = ownInt(kRange);
    // The keyboard is tested before fine adjust, so a fine mode still on after a change to a
    // pitched Range can't send its presses to the fine handler. Only the bar handler can return 1,
    // with colour and style filled in; the others update the grid themselves and return 0.
    if (range >= 0 && range <= kLastPitchedRange)
        return handleGridButton_EditPitched(manager, row, column, pressed, colour, style);
    if (manager->isFineAdjustMode())
        return handleGridButton_EditRangedFineAdj(manager, row, column, pressed, colour, style);
    return handleGridButton_EditRanged(manager, row, column, pressed, colour, style);
}

uint32_t ControlSeq::handleGridButton_EditPitched(GridRemote* manager, uint32_t row, uint32_t column, uint32_t,
                                                  uint32_t*, uint32_t*)
{
    ModuleRemoteInfo* info = gridRecord(manager);
    if (!info || row >= kCtlGridSize || column >= kCtlGridSize)
        return 0;
    // An octave pad edits no step. It changes the meaning of every keyboard pad and the colour of
    // every lit one, hence the full redraw.
    if (row == 0) {
        info->setLpadPart(column + 1);
        manager->requestFullRedraw();
        return 0;
    }
    // Row 7 is degree 1 and row 1 is degree 7. Octave 5 adds 60 - 60 = 0 semitones, octave 6 adds
    // 12 and octave 4 subtracts 12.
    const int32_t octave = int32_t(info->getLpadPart());
    const int32_t interval =
        ScaleHelpers::getDegreeSemitones(int32_t(kCtlGridSize - row), kCtlMajorScale) + 12 * octave - 60;
    const int32_t range = ownInt(kRange);
    log("CVSeq handleGridButton_EditPitched, newInt: %d scaleMode: %d\n", int(interval), int(range));
    // The smallest Range is widened before the step is written, so the new interval is stored
    // under the wider setting. A degree of 4 semitones in octave 7 makes 28, which selects Range
    // 2; in octave 6 it makes 16, which selects Range 1.
    if (range == 0) {
        if (std::abs(interval) > 24) {
            log("CVSeq handleGridButton_EditPitched, set 8 octaves...\n");
            setParamNotify(kRange, 0, ParamValue::fromInt(2));
        } else if (std::abs(interval) > 12) {
            setParamNotify(kRange, 0, ParamValue::fromInt(1));
        }
    }
    const int32_t step = int32_t(column) + gridSection(manager) * int32_t(kCtlGridSize);
    growSeqSizeFor(step);
    // Pressing the pad of the current interval sends no parameter change.
    if (stepValue(step) != float(interval))
        setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(float(interval)));
    uint32_t colours[kCtlGridSize];
    // Colours are worked out from the step value read back, not from the pressed row.
    gr_StepColumnColors(manager, step, colours, column, kCtlGridSize, 0);
    manager->setColumnColors(column, colours, kCtlGridSize);
    return 0;
}

uint32_t ControlSeq::handleGridButton_EditRanged(GridRemote* manager, uint32_t row, uint32_t column, uint32_t,
                                                 uint32_t* colour, uint32_t* style)
{
    if (!manager || row >= kCtlGridSize || column >= kCtlGridSize)
        return 0;
    const float min = ownFloat(kSeqMinValue);
    const float max = ownFloat(kSeqMaxValue);
    const int32_t step = int32_t(column) + gridSection(manager) * int32_t(kCtlGridSize);
    if (ctlGridEmptyRange(min, max)) {
        // One value only: any pad sets it, and the column shows the middle mark again.
        growSeqSizeFor(step);
        setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(min));
        uint32_t colours[kCtlGridSize];
        gr_StepColumnColors(manager, step, colours, column, kCtlGridSize, 0);
        manager->setColumnColors(column, colours, kCtlGridSize);
        return 0;
    }
    // Uses the same mapping as the display, so a press on the row that is lit can be told from a
    // press on a new row.
    const int32_t prev = rowForVal(stepValue(step), min, max);
    log("CvSeq.handleGridButton_EditRanged, row: %d prev row: %d, min: %f max: %f\n", int(row), int(prev),
        double(min), double(max));
    uint32_t shownColour = kPadAmber;
    uint32_t shownStyle = 1;
    // A press on the step's own row leaves its value alone, apart from the two middle rows. A hold
    // also begins with a press, so a finely set value survives it: with 0 to 64, a step at 45
    // shows on row 2 and stays 45 when row 2 is pressed.
    if (int32_t(row) == prev) {
        // The lit pad of a middle row pressed again: the step goes to the exact middle.
        if (row == 3 || row == 4) {
            setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(min + (max - min) * 0.5f));
            shownColour = kPadDimAmber;
            shownStyle = 0;
            // The middle mark spans two pads while the returned colour describes one, so both are
            // set here.
            manager->setPadColor(3, column, kPadDimAmber);
            manager->setPadColor(4, column, kPadDimAmber);
        }
    } else {
        const float value = minMaxPV(int32_t(row), min, max);
        growSeqSizeFor(step);
        setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(value));
    }
    if (colour)
        *colour = shownColour;
    if (style)
        *style = shownStyle;
    return 1;
}

uint32_t ControlSeq::handleGridButton_EditRangedFineAdj(GridRemote* manager, uint32_t row, uint32_t column,
                                                        uint32_t, uint32_t*, uint32_t*)
{
    if (!manager || row >= kCtlGridSize || column >= kCtlGridSize)
        return 0;
    // The press lands in the fine column, so the step to edit comes from the manager and not from
    // `column`.
    const int32_t stepColumn = manager->getFineAdjustStepColumn();
    if (stepColumn < 0 || stepColumn >= int32_t(kCtlGridSize))
        return 0;
    const int32_t heldRow = manager->getLastPressRow();
    const float min = ownFloat(kSeqMinValue);
    const float max = ownFloat(kSeqMaxValue);
    const float base = minMaxPV(heldRow, min, max);
    const float sub = (max - min) * 0.015625f;
    // Eight fine steps fill the gap from the held row towards the middle. With 0 to 64, held row 3
    // covers 40 down to 33 and held row 4 covers 24 up to 31, so both limits can be reached but
    // the exact middle, 32, can't.
    const float value = heldRow < 4 ? base - float(row) * sub : base + float(7 - int32_t(row)) * sub;
    log("FA: lpadParamValueForRowMM_FA, %d %d %f %f subIncr: %f\n", int(heldRow), int(row), double(base),
        double(value), double(sub));
    log("CtlSeq.handleGridButton_EditRangedFineAdj, seqValue: %f\n", double(value));
    const int32_t step = stepColumn + gridSection(manager) * int32_t(kCtlGridSize);
    setParamNotify(kStepValue, uint32_t(step), ParamValue::fromFloat(value));
    // Only the pressed column is redrawn, with the new pad as its single light.
    uint32_t colours[kCtlGridSize];
    clearGridColors(colours, kCtlGridSize);
    colours[row] = kGridColorFine;
    manager->setColumnColors(column, colours, kCtlGridSize);
    return 0;
}

} // namespace ostrel_module
