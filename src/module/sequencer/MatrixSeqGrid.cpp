// The matrix sequencer on a pad grid: the edit page (0) shows six rows of the matrix at a time
// (a part: rows 0-5 or 6-11, picked on row 0's first two pads), a column a step, a pad lit
// where the step's mask sounds the row; a press toggles that row on the step. The other pages
// are the note sequencer's.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it draws from the stack and neither allocates nor locks.

#include "module/sequencer/MatrixSeq.h"

#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;

namespace {

constexpr uint32_t kMatrixMaxPart = 1;
constexpr uint32_t kMatrixFirstRowOfPart = 2;

} // namespace

uint32_t MatrixSeq::gridPart(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return info ? std::min(info->getLpadPart(), kMatrixMaxPart) : 0;
}

int32_t MatrixSeq::matrixRowOfGridRow(uint32_t part, uint32_t gridRow)
{
    if (gridRow < kMatrixFirstRowOfPart || gridRow >= kGridSize)
        return -1;
    return int32_t(kPartRows * part + kGridSize - 1 - gridRow);
}

void MatrixSeq::gr_ColColors(uint32_t part, int32_t step, uint32_t column, uint32_t highlight, uint32_t* out)
{
    if (column <= kMatrixMaxPart)
        out[0] = column == part ? kPadGreen : kPadDimAmber;
    else
        out[0] = kPadOff;
    out[1] = kPadOff;
    const uint32_t mask = stepMask(step);
    const uint32_t background = highlight ? kPadYellow : kPadOff;
    for (uint32_t r = kMatrixFirstRowOfPart; r < kGridSize; ++r) {
        const int32_t row = matrixRowOfGridRow(part, r);
        out[r] = (mask & (1u << uint32_t(row))) ? kPadGreen : background;
    }
}

// --- the edit page ---

void MatrixSeq::lpadUpdateFullEditPage(uint32_t* buffer, uint32_t, uint32_t)
{
    // The module's own page and part, which nothing outside moves: page 0, part 0.
    if (!buffer || ownPageState[0] != kPageEdit)
        return;
    for (uint32_t c = 0; c < kGridSize; ++c) {
        uint32_t colours[kGridSize];
        gr_ColColors(ownPageState[1], int32_t(c), c, 0, colours);
        copyGridColumn(buffer, colours, c);
    }
}

void MatrixSeq::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t, uint32_t columns)
{
    if (!buffer || getGridPage(manager) != kPageEdit)
        return;
    const uint32_t part = gridPart(manager);
    const int32_t first = int32_t(kGridSize) * getSection(manager);
    const uint32_t count = std::min(columns, kGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kGridSize];
        gr_ColColors(part, first + int32_t(c), c, 0, colours);
        copyGridColumn(buffer, colours, c);
    }
}

void MatrixSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager || getGridPage(manager) != kPageEdit)
        return;
    const uint32_t part = gridPart(manager);
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        log("col: %d\n", int(column));
        uint32_t colours[kGridSize];
        gr_ColColors(part, step, column, highlight, colours);
        manager->setColumnColors(column, colours, kGridSize);
    });
}

uint32_t MatrixSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                             uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!pressed || !manager || getGridPage(manager) != kPageEdit || row >= kGridSize || column >= kGridSize ||
        row == 1)
        return 0;
    if (row == 0) {
        if (column <= kMatrixMaxPart) {
            if (ModuleRemoteInfo* info = gridRecord(manager))
                info->setLpadPart(column);
            manager->requestFullRedraw();
        }
        return 0;
    }
    const int32_t step = int32_t(column) + int32_t(kGridSize) * getSection(manager);
    // A pad past the sequence's end does not grow it: the mask there is not played.
    if (step >= seqSize())
        return 0;
    const uint32_t part = gridPart(manager);
    const uint32_t bit = 1u << uint32_t(matrixRowOfGridRow(part, row));
    setParamNotify(kPitchBitMap, uint32_t(step), ParamValue::fromInt(int32_t(stepMask(step) ^ bit)));
    uint32_t colours[kGridSize];
    gr_ColColors(part, step, column, 0, colours);
    manager->setColumnColors(column, colours, kGridSize);
    return 0;
}

// --- part buttons ---

uint32_t MatrixSeq::gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "gr_GetPartColors");
    if (!first || !second)
        return 0;
    *first = kPadOff;
    *second = kPadOff;
    if (getGridPage(manager) == kPageEdit) {
        const uint32_t part = gridPart(manager);
        *first = part == 1 ? kPadGreen : kPadOff;
        *second = part == 0 ? kPadGreen : kPadOff;
    }
    return 1;
}

uint32_t MatrixSeq::incrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    if (info) {
        log("MatrixSeq incrPart, curr: %d\n", int(info->getLpadPart()));
        if (info->getLpadPart() == 0) {
            info->setLpadPart(1);
            moved = 1;
        }
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

uint32_t MatrixSeq::decrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    if (info) {
        log("MatrixSeq decrPart, curr: %d\n", int(info->getLpadPart()));
        if (info->getLpadPart() > 0) {
            info->setLpadPart(std::min(info->getLpadPart(), kMatrixMaxPart + 1) - 1);
            moved = 1;
        }
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

} // namespace ostrel_module
