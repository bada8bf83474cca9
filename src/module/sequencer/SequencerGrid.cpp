// The sequencer's pad-grid pages: page and section state per manager, the start/end-and-skip
// page, the controls page, the scene buttons and edit menu, the new-step redraws (held back
// while the manager is busy) and the redraw marks of parameter changes, plus the value-row,
// bar, keyboard and clock-division helpers the subclasses' pages share.
//
// Threads: the engine thread only (checked at every entry in debug builds). Drawing reads
// parameters by position; presses write them through the framework. gr_UpdateNewStep runs
// from render: it neither allocates nor locks.

#include "module/sequencer/Sequencer.h"

#include "base/String.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;

namespace {

// The grid is eight pads square, and this is also the fixed row stride of the colour buffers, so
// pad (row, column) sits at index row * 8 + column however many rows or columns the caller passes.
constexpr uint32_t kSeqGridSize = 8;
constexpr float kSeqRowValue[8] = {1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
constexpr float kSeqRowValueFine[8] = {0.14f, 1.0f, 0.86f, 0.71f, 0.57f, 0.43f, 0.28f, 0.14f};
constexpr float kSeqRowValueGate[8] = {1.0f, 0.9f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
// Row 1 and row 2 of the controls page, columns 0 to 7.
constexpr int32_t kSeqDivRow1[8] = {3, 4, 6, 9, 12, 15, 16, 17};
// Together the two rows hold each division from 3 to 18 exactly once. padForClockDiv and
// clockDivForPad are inverses only as long as no value is repeated or dropped.
constexpr int32_t kSeqDivRow2[8] = {5, 7, 8, 10, 11, 13, 14, 18};
// The momentary pads of row 3 and their on and off colours.
constexpr uint32_t kSeqControlParam[8] = {Sequencer::kGenerate, Sequencer::kEvolve1,   Sequencer::kEvolve2,
                                          Sequencer::kEvolve3,  Sequencer::kDoubleSeq, Sequencer::kShiftLeft,
                                          Sequencer::kShiftRight, Sequencer::kInvert};
// Indexed directly by page number, so the position of a name matters. Null entries are page
// numbers without a name, for which getPageName returns null.
constexpr const char* kSeqPageNames[14] = {"EDIT", "PLAY", "START/END, SKIP", "SEQ CONTROLS", nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "ALT EDIT",
                                           "EDIT MENU"};

// Used for column counts as well as row counts. Without the limit, a larger grid would write past
// column 7 into the next row's cells, or past cell 63.
uint32_t seqGridClampRows(uint32_t n) { return n < kSeqGridSize ? n : kSeqGridSize; }

} // namespace

// --- records ---

ModuleRemoteInfo* Sequencer::gridRecord(GridRemote* manager)
{
    // A null manager, or one that is not a RemoteManager, gives a null record here, so callers
    // must test the result. Code that changes page or section state comes through this method,
    // while code that only reads it uses findGridRecord.
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    return rm ? getModuleRemoteInfo(rm) : nullptr;
}

ModuleRemoteInfo* Sequencer::findGridRecord(GridRemote* manager)
{
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    return rm ? findModuleRemoteInfo(rm) : nullptr;
}

// A manager without a record counts as being on page 0, which keeps the page switches below free
// of null checks.
uint32_t Sequencer::getGridPage(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return info ? info->getPageIndex() : 0;
}

int32_t Sequencer::getSection(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "getSection");
    ModuleRemoteInfo* info = findGridRecord(manager);
    return info ? int32_t(info->getSectionIndex()) : 0;
}

// Returns 1 even when the manager has no record and nothing was stored. It only stores the number:
// telling the framework through pageChanged, and any redraw, is left to the caller.
uint32_t Sequencer::setPage(GridRemote* manager, uint32_t page)
{
    if (ModuleRemoteInfo* info = gridRecord(manager))
        info->setPageIndex(page);
    return 1;
}

ostrel_base::String* Sequencer::getPageName(GridRemote* manager)
{
    const uint32_t page = getGridPage(manager);
    if (page >= std::size(kSeqPageNames) || !kSeqPageNames[page])
        return nullptr;
    return ostrel_base::String::create(MM(), kSeqPageNames[page]);
}

// Turns an absolute step into a column of the visible section: with section 2 open, step 19 gives
// 19 - 16 = 3. Steps outside the section give a negative column or one of 8 and above, so the
// caller must check the range before drawing.
int32_t Sequencer::columnForStep(GridRemote* manager, int32_t step)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return step - int32_t(info ? info->getSectionIndex() : 0) * int32_t(kSeqGridSize);
}

uint32_t Sequencer::getNumSectionsForPage(uint32_t pageSize, ostrel_model::PageRemote* page)
{
    // Pages that are not sectioned count as one section. The zero test also protects the division
    // below.
    if (!dynamic_cast<ostrel_model::SectionedPageRemote*>(page) || pageSize == 0)
        return 1;
    const int32_t size = seqSize();
    if (size < int32_t(pageSize))
        return 1;
    // The size is at least one page here, so the result is 1 or more: 32 steps on a page of 8 give
    // 4 sections.
    return uint32_t(size) / pageSize;
}

// --- drawing ---

void Sequencer::gr_UpdateFullGrid(GridRemote* manager, uint32_t* colours, uint32_t columns, uint32_t rows)
{
    // The size arguments arrive as columns then rows, but the page methods take rows then columns.
    // The swap in the calls below is needed, and a new page must follow it.
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid");
    if (!colours)
        return;
    switch (getGridPage(manager)) {
    case kPageEdit:
    case kPageAltEdit:
        gr_UpdateFullGrid_Edit(manager, colours, rows, columns);
        break;
    case kPagePlay:
        gr_UpdateFullGrid_Play(manager, colours, rows, columns);
        break;
    case kPageStartEnd:
        gr_UpdateFullGrid_SEK(manager, colours, rows, columns);
        break;
    case kPageControls:
        gr_UpdateFullGrid_SeqControls(manager, colours, rows, columns);
        break;
    // Pages not listed above leave the caller's buffer as it was; it is not cleared.
    default:
        break;
    }
}

// Lights just the three pads of column 7 that handleEditMenuBtn acts on: row 0 opens the edit
// page, row 2 start/end and row 3 the controls. Other cells keep their contents, and the buffer
// must reach at least cell 31. Moving a pad means changing both methods.
void Sequencer::gr_UpdateFullGrid_EditMenu(GridRemote*, uint32_t* colours, uint32_t, uint32_t)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid_EditMenu");
    log("MonoNote.gr_UpdateFullGrid_EditMenu\n");
    if (!colours)
        return;
    colours[0 * kSeqGridSize + 7] = kPadRed;
    colours[2 * kSeqGridSize + 7] = kPadYellow;
    colours[3 * kSeqGridSize + 7] = kPadDimRed;
}

// Clears every button first, then lights at most one, so a page with no button of its own leaves
// the whole row dark.
void Sequencer::getPageButtonColors(GridRemote* manager, uint32_t* colours, uint32_t count)
{
    OSTREL_GRID_ENTRY(this, "getPageButtonColors");
    if (!colours)
        return;
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = kPadOff;
    const uint32_t page = getGridPage(manager);
    uint32_t button = 0;
    uint32_t colour = kPadRed;
    // Several pages share a button and are told apart by colour. Pages 0 to 7 light their own
    // button green, and 8 to 10 light buttons 4 to 6 red, so page 9 shows as button 5. Button 7 is
    // green for page 7, amber for page 11 and red for page 15.
    if (page <= 7) {
        button = page;
        colour = kPadGreen;
    } else if (page <= 10) {
        button = page - 4;
    } else if (page == 11) {
        button = 7;
        colour = kPadAmber;
    } else if (page == kPageAltEdit) {
        button = 0;
    } else if (page == 15) {
        button = 7;
    } else if (page == 16) {
        button = 3;
    } else {
        return;
    }
    // The controller may have fewer buttons than the mapping assumes, so a button beyond the count
    // is dropped rather than written past the array.
    if (button < count)
        colours[button] = colour;
}

// The sequencer offers no parts: these three report 0 and leave the colour outputs unwritten.
uint32_t Sequencer::gr_GetPartColors(GridRemote*, uint32_t*, uint32_t*) { return 0; }
uint32_t Sequencer::incrPart(GridRemote*, uint32_t*, uint32_t*) { return 0; }
uint32_t Sequencer::decrPart(GridRemote*, uint32_t*, uint32_t*) { return 0; }

// Returns 0 only when an output pointer is null. A page without sections still returns 1, with
// both buttons off.
uint32_t Sequencer::getSectionButtonColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "getSectionButtonColors");
    if (!first || !second)
        return 0;
    *first = kPadOff;
    *second = kPadOff;
    const uint32_t page = getGridPage(manager);
    const bool sectioned = page == kPageEdit || (page >= 4 && page <= 11) || page == 15;
    if (!sectioned)
        return 1;
    // Two buttons show four sections: the first covers 0 and 1, the second 2 and 3. Green marks
    // the outer sections 0 and 3, amber the inner ones 1 and 2.
    switch (getSection(manager)) {
    case 0:
        *first = kPadGreen;
        break;
    case 1:
        *first = kPadAmber;
        break;
    case 2:
        *second = kPadAmber;
        break;
    case 3:
        *second = kPadGreen;
        break;
    default:
        break;
    }
    return 1;
}

uint32_t Sequencer::incrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrSection");
    ModuleRemoteInfo* info = gridRecord(manager);
    if (!info)
        return 0;
    const uint32_t section = info->getSectionIndex();
    log("Seq, incr section, curr: %d\n", int(section));
    uint32_t moved = 0;
    // At the last section nothing moves and the result is 0, but the button colours below are
    // still refreshed.
    if (section < kMaxSection) {
        info->setSectionIndex(section + 1);
        moved = 1;
        // Sections 2 and 3 show steps 16 to 31: the sequence grows to hold them.
        if (section + 1 >= 2 && seqSize() < 32)
            setParamNotify(kSeqSize, 0, ParamValue::fromInt(32));
    }
    getSectionButtonColors(manager, first, second);
    return moved;
}

// Mirror of incrSection, except that the sequence size is left alone: going back from section 2
// does not shrink a sequence that was grown to 32 steps.
uint32_t Sequencer::decrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrSection");
    ModuleRemoteInfo* info = gridRecord(manager);
    if (!info)
        return 0;
    uint32_t moved = 0;
    if (info->getSectionIndex() > 0) {
        info->setSectionIndex(info->getSectionIndex() - 1);
        moved = 1;
    }
    getSectionButtonColors(manager, first, second);
    return moved;
}

// --- presses ---

uint32_t Sequencer::gr_HandleGridPress(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                       uint32_t* colour, uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleGridPress");
    // The page is looked up at the moment of the call, so a pad held across a page change has its
    // release delivered to the new page, not to the one that saw the press.
    switch (getGridPage(manager)) {
    case kPageEdit:
    case kPageAltEdit:
        return gr_HandleGridButton_Edit(manager, row, column, pressed, colour, style);
    case kPagePlay:
        return gr_HandleGridButton_Play(manager, row, column, pressed, colour, style);
    case kPageStartEnd:
        return handlGridBtn_SEK(manager, row, column, pressed, colour, style);
    case kPageControls:
        return gr_HandleGridButton_SeqControls(manager, row, column, pressed, colour, style);
    case kPageEditMenu:
        return handleEditMenuBtn(manager, row, column, pressed, colour, style);
    default:
        return 0;
    }
}

uint32_t Sequencer::handleSceneBtn(GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                                   uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "handleSceneBtn");
    if (!pressed || !manager)
        return 0;
    // The held end pad is forgotten before the page can change. Its release would go to another
    // page's handler and not clear the flag, and the next press on the start/end page would then
    // set the start instead of the end.
    endHeld = 0;
    // With shift held the scene buttons are commands, not page choices: 7 randomizes and 3 doubles
    // the sequence. The return value is 0 and the button's colour and style are not written.
    if (manager->getButtonState(GridRemote::kShiftButton)) {
        if (index == 7) {
            randomizeBySetting();
            manager->requestFullRedraw();
        } else if (index == 3) {
            doubleSeq();
        }
        return 0;
    }
    if (colour)
        *colour = kPadGreen;
    if (style)
        *style = 1;
    // Only the first four buttons select pages, with the button index used directly as the page
    // number. Higher ones return 0, though their colour and style have already been set.
    if (index > 3)
        return 0;
    setPage(manager, index);
    pageChanged(manager);
    return 1;
}

uint32_t Sequencer::handleEditMenuBtn(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                      uint32_t* colour, uint32_t* style)
{
    if (!pressed)
        return 0;
    // Cleared for the same reason as in handleSceneBtn: this press may leave for a page that will
    // not see the release of the end pad.
    endHeld = 0;
    log("NoteSeq.handleEditMenuBtn\n");
    if (colour)
        *colour = kPadGreen;
    if (style)
        *style = 1;
    // The rows match the pads lit by gr_UpdateFullGrid_EditMenu. Any other pad keeps the current
    // page but still goes through the page notice and full redraw below.
    if (column == 7) {
        if (row == 3) {
            setPage(manager, kPageControls);
        } else if (row == 2) {
            setPage(manager, kPageStartEnd);
        } else if (row == 0) {
            setPage(manager, kPageEdit);
            if (ModuleRemoteInfo* info = gridRecord(manager))
                info->setPageButtonState(0, 0);
        }
    }
    log("NoteSeq.handleSceneBtn, new page: %d\n", int(getGridPage(manager)));
    pageChanged(manager);
    manager->requestFullRedraw();
    return 1;
}

// --- changes ---

void Sequencer::gr_ParamChanged(RemoteManager* manager, uint32_t paramId, uint32_t, const ParamValue&)
{
    OSTREL_GRID_ENTRY(this, "gr_ParamChanged");
    // Only a grid controller that is currently editing this module shows these pages, so changes
    // are ignored for other managers and modes.
    auto* grid = dynamic_cast<GridRemote*>(manager);
    if (!grid || grid->getMode() != GridRemote::kModeModuleEdit)
        return;
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    const uint32_t page = info ? info->getPageIndex() : 0;
    // These three ids mark the grid on whatever page is open. The switch below adds the parameters
    // that the current page draws, so a page that starts showing another parameter needs its id
    // added there.
    bool dirty = paramId == kRandomize || paramId == kGridRedrawIdA || paramId == kGridRedrawIdB;
    switch (page) {
    case kPageEdit:
    case kPagePlay:
    case kPageAltEdit:
        dirty = dirty || paramId == kStepValue;
        break;
    case kPageStartEnd:
        dirty = dirty || paramId == kStartStep || paramId == kEndStep || paramId == kStepSkipValue;
        break;
    case kPageControls:
        dirty = dirty || paramId == kClockDiv || paramId == kDirection || paramId == kRateNmr ||
                paramId == kRateDnr || paramId == kRateMode || paramId == kClockDivPercent;
        break;
    default:
        break;
    }
    if (dirty)
        grid->setModuleGridDirty();
}

void Sequencer::gr_UpdateNewStep(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateNewStep");
    if (!manager || manager->getMode() != GridRemote::kModeModuleEdit)
        return;
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    // A busy controller gets no step redraws; the first step left drawn as current is
    // remembered so the next redraw puts it back to normal.
    if (rm && rm->isBusy()) {
        // Only the first held-back step is kept, because it is the one still lit on the
        // controller. Later ones were not drawn and need no clearing. Step 0 is valid, so -1
        // stands for nothing held.
        if (lpadPrev < 0)
            lpadPrev = prevStep;
        return;
    }
    // If steps 4 to 5 and 5 to 6 arrive while busy, 4 is kept. When 6 to 7 then arrives on a free
    // controller, pad 4 is restored and pad 7 lit. Using 6 as the previous step would leave pad 4
    // lit as current.
    if (lpadPrev >= 0) {
        prevStep = lpadPrev;
        lpadPrev = -1;
    }
    switch (getGridPage(manager)) {
    case kPageEdit:
    case kPageAltEdit:
        gr_UpdateNewStep_Edit(manager, prevStep, newStep);
        break;
    case kPagePlay:
        gr_UpdateNewStep_Play(manager, prevStep, newStep);
        break;
    case kPageStartEnd:
        gr_UpdateNewStep_SEK(manager, prevStep, newStep);
        break;
    default:
        break;
    }
}

// --- value rows and bars ---

float Sequencer::rowValue(int32_t row) { return kSeqRowValue[std::clamp(row, 0, 7)]; }
float Sequencer::rowValueFine(int32_t row) { return kSeqRowValueFine[std::clamp(row, 0, 7)]; }
float Sequencer::rowValueGate(int32_t row) { return kSeqRowValueGate[std::clamp(row, 0, 7)]; }

// Inverse of rowValue. The strict comparison makes the round trip exact: row 3 stands for 0.625,
// which is above 0.5 but not above 0.625, so it gives row 3 again. Values of 0.125 and below fall
// to row 7.
int32_t Sequencer::rowForValue(float v)
{
    constexpr float kThresholds[7] = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
    for (int32_t row = 0; row < 7; ++row)
        if (v > kThresholds[row])
            return row;
    return 7;
}

// The coarse row picks the top of a band 0.125 wide and the fine row a point inside it. Row 2 with
// fine row 4 gives 0.75 - (0.125 - 0.5 * 0.125) = 0.6875. The range runs from 0.015625 at rows 7
// and 7 up to 1.0 at rows 0 and 0, so zero cannot be reached.
float Sequencer::lpadZeroToOneParamValueForRowFA(int32_t row, int32_t fineRow)
{
    const float value = rowValue(row) - (0.125f - rowValue(fineRow) * 0.125f);
    log("Seq.lpadZeroToOneParamValueForRowFA, %d %d %f %f\n", int(row), int(fineRow), double(rowValue(row)),
        double(value));
    return value;
}

uint32_t Sequencer::valueBarColors(uint32_t* out, uint32_t rows, uint32_t colour, uint32_t highlightColour,
                                   uint32_t highlight, float v)
{
    // The lit colour is returned even when no bar is written, so a caller can pass a null buffer
    // or another row count just to learn it.
    const uint32_t lit = highlight ? highlightColour : colour;
    if (rows != kSeqGridSize || !out)
        return lit;
    const uint32_t unlit = highlight ? kPadYellow : kPadOff;
    // The bar fills upwards from row 7: 0.3 is above 0.25 but not above 0.375, so rows 5 to 7 are
    // lit. Row 0 is tested separately and needs exactly 1.0, so 0.9 stops at row 1. At 0 no row is
    // lit.
    constexpr float kThresholds[8] = {1.0f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f};
    out[0] = v == 1.0f ? lit : unlit;
    for (uint32_t r = 1; r < kSeqGridSize; ++r)
        out[r] = v > kThresholds[r] ? lit : unlit;
    return lit;
}

uint32_t Sequencer::valueBar(uint32_t* out, uint32_t rows, uint32_t highlight, float v)
{
    return valueBarColors(out, rows, kPadDimGreen, kPadAmber, highlight, v);
}

// --- play page default ---

void Sequencer::lpadUpdateFullPlayPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    rows = seqGridClampRows(rows);
    columns = seqGridClampRows(columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            buffer[r * kSeqGridSize + c] = kPadOff;
}

void Sequencer::gr_UpdateFullGrid_Play(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    lpadUpdateFullPlayPage(buffer, rows, columns);
}

// --- start/end and skip page ---

void Sequencer::stepToPad(int32_t step, int32_t* row, int32_t* column)
{
    *row = step / int32_t(kSeqGridSize);
    *column = step % int32_t(kSeqGridSize);
}

// Leaves the colour untouched when the step is neither start nor end, so callers must set their
// background colour first. One step that is both gets amber.
void Sequencer::getStartEndColor(int32_t step, int32_t start, int32_t end, uint32_t* colour)
{
    if (step == start && step == end)
        *colour = kPadAmber;
    else if (step == start)
        *colour = kPadGreen;
    else if (step == end)
        *colour = kPadRed;
}

// Takes a pad number from 0 to 63 rather than only a step: the start/end page adds 32 to reach the
// skip pads. From 64 up, or with no manager, nothing is drawn.
void Sequencer::setStepPad(GridRemote* manager, int32_t step, uint32_t colour)
{
    int32_t row = 0, column = 0;
    stepToPad(step, &row, &column);
    if (manager && row >= 0 && row < int32_t(kSeqGridSize))
        manager->setPadColor(uint32_t(row), uint32_t(column), colour);
}

void Sequencer::lpadUpdateFullSEKPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    rows = seqGridClampRows(rows);
    columns = seqGridClampRows(columns);
    const int32_t start = startStep();
    const int32_t end = endStep();
    // The upper half marks start and end, and the lower half shows the skip state of the same
    // steps. With 8 rows, row 5 column 2 is (5 - 4) * 8 + 2 = step 10, directly four rows below
    // its start/end pad.
    const uint32_t upper = rows / 2;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            uint32_t colour = kPadOff;
            if (r < upper) {
                getStartEndColor(int32_t(r * kSeqGridSize + c), start, end, &colour);
            } else {
                const int32_t step = int32_t((r - upper) * kSeqGridSize + c);
                colour = isSkipped(step) ? kPadAmber : kPadOff;
            }
            buffer[r * kSeqGridSize + c] = colour;
        }
    }
}

void Sequencer::gr_UpdateFullGrid_SEK(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    lpadUpdateFullSEKPage(buffer, rows, columns);
}

void Sequencer::gr_UpdateNewStep_SEK(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    // The previous step comes first so that when both are the same step, the current-step yellow
    // is drawn last and stays.
    const struct {
        int32_t step;
        uint32_t colour;
    } marks[2] = {{prevStep, kPadOff}, {newStep, kPadYellow}};
    for (const auto& m : marks) {
        // Each half holds 32 steps. A larger step would land on the skip pads, and a negative one
        // means there is no step to draw.
        if (m.step < 0 || m.step >= 32)
            continue;
        uint32_t colour = m.colour;
        // Start and end marks win over the moving step, and a skipped step stays amber in the
        // lower half. For step 10 this draws pad 10 and pad 42.
        getStartEndColor(m.step, start, end, &colour);
        setStepPad(manager, m.step, colour);
        setStepPad(manager, m.step + 32, isSkipped(m.step) ? kPadAmber : m.colour);
    }
}

// In the upper half a press sets the end step, and a press while the end pad is held sets the
// start. Pressing 12 makes it the end; with 12 held, pressing 4 makes that the start. Releasing 4
// changes nothing, and releasing 12 ends the hold. These presses draw their own pads and return 0.
uint32_t Sequencer::handlGridBtn_SEK(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                     uint32_t* colour, uint32_t* style)
{
    if (row >= kSeqGridSize || column >= kSeqGridSize)
        return 0;
    const int32_t step = int32_t(column + row * kSeqGridSize);
    if (row >= 4) {
        if (!pressed)
            return 0;
        const int32_t s = step - 32;
        growSeqSizeFor(s);
        setParamNotify(kStepSkipValue, uint32_t(s), ParamValue::fromInt(isSkipped(s) ? 0 : 1));
        // The skip state is read again after the write, so the colour reported to the caller
        // follows the stored value and not the one assumed before it.
        if (colour)
            *colour = isSkipped(s) ? kPadAmber : kPadOff;
        if (style)
            *style = 0;
        return 1;
    }
    const int32_t start = startStep();
    const int32_t end = endStep();
    log("NoteSeq.handlGridBtn_SEK, start: %d end: %d step: %d isOn: %d endDown: %d\n", int(start), int(end),
        int(step), int(pressed), int(endHeld));
    if (!pressed) {
        if (step == end)
            endHeld = 0;
        return 0;
    }
    if (endHeld) {
        log(".. set start step\n");
        // The old start pad is cleared before the new one is drawn, so pressing the current start
        // again leaves it green.
        setStepPad(manager, start, kPadOff);
        setStepPad(manager, step, kPadGreen);
        growSeqSizeFor(step);
        setParamNotify(kStartStep, 0, ParamValue::fromInt(step));
        return 0;
    }
    log(".. set end down\n");
    // The hold begins before the test for an unchanged end, so holding the existing end pad is
    // enough to set a new start without moving the end.
    endHeld = 1;
    if (step == end)
        return 0;
    log(".. set end step\n");
    // If the old end was also the start, its pad goes back to green, because the start still lies
    // there.
    setStepPad(manager, end, start == end ? kPadGreen : kPadOff);
    setStepPad(manager, step, kPadRed);
    growSeqSizeFor(step);
    setParamNotify(kEndStep, 0, ParamValue::fromInt(step));
    return 0;
}

// --- keyboard and clock division ---

void Sequencer::keyForNote(int32_t note, int32_t* row, int32_t* column, int32_t octaveRow)
{
    if (note < 0 || note > 12) {
        *row = *row + 2 * octaveRow - 2;
        return;
    }
    gr_keyCellForNote(uint32_t(note), row, column, octaveRow);
}

int32_t Sequencer::noteForKey(int32_t row, int32_t column)
{
    // Negative positions are answered with -1 before the casts, which would turn them into huge
    // unsigned pad numbers.
    if (row < 0 || column < 0)
        return -1;
    return gr_keyNoteForPad(uint32_t(row), uint32_t(column));
}

// Division 10 gives row 2, column 3. A value in neither table keeps the default of row 1, column
// 0, so the controls page still has a valid cell to mark.
void Sequencer::padForClockDiv(int32_t div, int32_t* row, int32_t* column)
{
    *row = 1;
    *column = 0;
    for (int32_t c = 0; c < 8; ++c) {
        if (kSeqDivRow1[c] == div) {
            *column = c;
            return;
        }
        if (kSeqDivRow2[c] == div) {
            *row = 2;
            *column = c;
            return;
        }
    }
}

// Any row other than 1 reads the second table, so callers must have checked for row 1 or 2
// already, as the controls page does. A column past the table gives 6.
int32_t Sequencer::clockDivForPad(uint32_t row, uint32_t column)
{
    if (column >= 8)
        return 6;
    return row == 1 ? kSeqDivRow1[column] : kSeqDivRow2[column];
}

// --- the controls page ---

uint32_t Sequencer::controlPadColour(uint32_t column, bool on)
{
    switch (column) {
    case 0:
    case 4:
    case 7:
        return on ? kPadRed : (column == 7 ? kPadYellow : kPadDimRed);
    case 1:
    case 2:
    case 3:
        return on ? kPadGreen : kPadDimGreen;
    default:
        return on ? kPadAmber : kPadDimAmber;
    }
}

void Sequencer::drawDirectionPads(GridRemote* manager, uint32_t* buffer)
{
    // A press stores the column number as the direction, so the direction constants must run from
    // 0 to 4 in pad order for the pressed pad to be the one that lights. With a buffer the pads go
    // there; without one they go straight to the manager.
    const int32_t direction = intAtPos(kDirection);
    const uint32_t pads[5] = {direction == kDirForward ? kPadGreen : kPadDimGreen,
                              direction == kDirBackward ? kPadRed : kPadDimRed,
                              direction == kDirPingPong ? kPadAmber : kPadDimAmber,
                              direction == kDirPingPongTwice ? kPadAmber : kPadDimAmber,
                              direction == kDirRandom ? kPadRed : kPadDimRed};
    for (uint32_t c = 0; c < 5; ++c) {
        if (buffer)
            buffer[c] = pads[c];
        else if (manager)
            manager->setPadColor(0, c, pads[c]);
    }
}

void Sequencer::gr_UpdateFullGrid_SeqControls(GridRemote* manager, uint32_t* buffer, uint32_t rows,
                                              uint32_t columns)
{
    (void)rows;
    (void)columns;
    // The whole 64-cell buffer is written whatever rows and columns say, so the caller must
    // provide all of it.
    for (uint32_t i = 0; i < kSeqGridSize * kSeqGridSize; ++i)
        buffer[i] = kPadOff;
    drawDirectionPads(nullptr, buffer);
    for (uint32_t c = 0; c < kSeqGridSize; ++c) {
        buffer[1 * kSeqGridSize + c] = kPadDimAmber;
        buffer[2 * kSeqGridSize + c] = kPadDimAmber;
    }
    int32_t row = 0, column = 0;
    padForClockDiv(intAtPos(kClockDiv), &row, &column);
    // Drawn after the dim amber of both division rows, which would otherwise cover the red mark.
    buffer[uint32_t(row) * kSeqGridSize + uint32_t(column)] = kPadRed;
    uint32_t* third = buffer + 3 * kSeqGridSize;
    // Pads for functions the module does not offer stay dark, and the press handler refuses the
    // same pads using the same two queries.
    if (gr_ControlsOfferGenerate()) {
        third[0] = kPadDimRed;
        third[1] = third[2] = third[3] = kPadDimGreen;
    }
    third[4] = kPadDimRed;
    third[5] = third[6] = kPadDimAmber;
    third[7] = gr_ControlsOfferInvert() ? kPadYellow : kPadOff;
    // Runs last, so whatever it draws lies on top of the common pads.
    gr_UpdateFullGrid_SeqControlsExtra(manager, buffer, rows, columns);
}

// Draws its pads directly and returns 0 on every path, leaving the colour argument unused. Rows 0
// to 2 act on the press alone, while row 3 also needs the release.
uint32_t Sequencer::gr_HandleGridButton_SeqControls(GridRemote* manager, uint32_t row, uint32_t column,
                                                    uint32_t pressed, uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!manager || column >= kSeqGridSize)
        return 0;
    if (row == 0) {
        if (pressed && column <= 4) {
            setParamNotify(kDirection, 0, ParamValue::fromInt(int32_t(column)));
            // The pads are redrawn after the write because drawDirectionPads reads the direction
            // back from the parameter.
            drawDirectionPads(manager, nullptr);
        }
        return 0;
    }
    if (row == 1 || row == 2) {
        if (!pressed)
            return 0;
        int32_t oldRow = 0, oldColumn = 0;
        // The old pad must be found before the parameter changes. It is dimmed before the new pad
        // turns red, so pressing the current division again leaves it red.
        padForClockDiv(intAtPos(kClockDiv), &oldRow, &oldColumn);
        manager->setPadColor(uint32_t(oldRow), uint32_t(oldColumn), kPadDimAmber);
        manager->setPadColor(row, column, kPadRed);
        setParamNotify(kClockDiv, 0, ParamValue::fromInt(clockDivForPad(row, column)));
        return 0;
    }
    if (row != 3)
        return 0;
    const bool refused = (column <= 3 && !gr_ControlsOfferGenerate()) || (column == 7 && !gr_ControlsOfferInvert());
    if (refused) {
        log("LPAD Seq, gen/evo, paramId: %d\n", -1);
        return 0;
    }
    const uint32_t paramId = kSeqControlParam[column];
    log("LPAD Seq, gen/evo, paramId: %d\n", int(paramId));
    // These parameters are momentary: 1 on the press and 0 on the release, with the pad colour
    // following. Ignoring releases here would leave both the parameter and the pad switched on.
    setParamNotify(paramId, 0, ParamValue::fromInt(pressed ? 1 : 0));
    manager->setPadColor(row, column, controlPadColour(column, pressed != 0));
    return 0;
}

} // namespace ostrel_module
