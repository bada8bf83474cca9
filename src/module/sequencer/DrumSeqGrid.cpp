// The drum sequencer on a pad grid. Page 0 edits four tracks at once as on/off pads (a track
// on two rows: steps 0-7 and 8-15 of the section); page 12 shows one track's velocities as
// bars, eight steps at a time; page 1 is a finger-drumming page whose velocity pads play
// tracks 1 to 8 into realtime recording, with an eraser pad per track; the controls page adds
// the track mutes. The note sequencer's value pages show the alternate section. Showing the
// play page turns realtime recording on; leaving it, or the controller letting go, turns it
// off.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it sets pads from the stack and neither allocates nor locks (the eraser writes
// through the ordinary setter, as recording does).

#include "module/sequencer/DrumSeq.h"

#include "event/MidiEvent.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"

#include <algorithm>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;

namespace {

// Besides being the width and height of the pad matrix, this is the row stride wherever a pad
// buffer is indexed directly here, as buffer[row * 8 + column], whatever column count the caller
// passes.
constexpr uint32_t kDrumGridSize = 8;
constexpr uint32_t kDrumEditTracks = 4;
constexpr uint32_t kDrumSectionSteps = 16;
// The highest part on the edit page. With four tracks a part, part 3 shows tracks 12 to 15 (4 * 3
// + 0 to 3).
constexpr uint32_t kDrumMaxEditPart = 3;
// The alternate page picks one of eight tracks per part, so part 1 already reaches track 15 (7 + 8
// * 1).
constexpr uint32_t kDrumMaxAltPart = 1;
// Alternate sections hold eight steps, so sections 0 to 3 cover steps 0 to 31, the same range as
// the edit page's two sections of sixteen.
constexpr uint32_t kDrumMaxAltSection = 3;
constexpr uint32_t kDrumEraserRow = 7;
// Velocity thresholds of the alternate edit page's rows 1 to 7.
constexpr float kDrumBarThreshold[kDrumGridSize] = {2.0f, 0.86f, 0.71f, 0.57f, 0.43f, 0.28f, 0.14f, 0.0f};

// Pages whose section buttons move the alternate section.
bool drumAltSectionPage(uint32_t page)
{
    // Keep this in step with getSectionButtonColors, incrSection and decrSection, which all ask it
    // whether the section buttons mean the alternate section. The edit page is absent because it
    // moves its own section index instead.
    return (page >= 4 && page <= 10) || page == DrumSeq::kPageAltEdit || page == 15;
}

// (page, Timing Edit Mode) of the pages that choose one.
struct DrumTimingMode {
    uint32_t page;
    int32_t mode;
};
// A page missing from this table leaves Timing Edit Mode as it was; pageChanged writes the
// parameter just for the pages listed.
constexpr DrumTimingMode kDrumTimingModes[] = {{1, 0}, {4, 0}, {6, 4}, {7, 6}, {8, 2}, {9, 1}, {10, 3}, {15, 5}};

} // namespace

// --- selection ---

uint32_t DrumSeq::gridPart(GridRemote* manager, uint32_t page)
{
    // Both edit pages share one stored part, so it is clamped for the page being drawn and the
    // stored value stays as it is: a stored part of 3 reads as 3 on the edit page and as 1 on the
    // alternate page. Without a record the part is 0.
    ModuleRemoteInfo* info = findGridRecord(manager);
    const uint32_t part = info ? info->getLpadPart() : 0;
    return std::min(part, page == kPageAltEdit ? kDrumMaxAltPart : kDrumMaxEditPart);
}

// The track chosen within the alternate page's part, kept to 0 to 7 because the top row has one
// selector pad for each of those tracks.
uint32_t DrumSeq::gridAltPart(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return std::min(info ? info->getAltPart() : 0u, kDrumGridSize - 1);
}

// The edit page's section, 0 or 1. Section 1 starts at step 16.
uint32_t DrumSeq::gridEditSection(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return std::min(info ? info->getSectionIndex() : 0u, 1u);
}

// Signed, because callers combine it with step numbers, which can be negative when there is no
// step.
int32_t DrumSeq::getPageSection(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    return int32_t(std::min(info ? info->getAltSection() : 0u, kDrumMaxAltSection));
}

// The result is not clamped: in section 2, step 19 gives column 3, while step 5 gives -11. A step
// outside the shown section therefore yields a column outside 0 to 7, which must be tested before
// it is used as a pad position.
int32_t DrumSeq::columnForStep(GridRemote* manager, int32_t step)
{
    return step - int32_t(kDrumGridSize) * getPageSection(manager);
}

// Combines the selector pad with the part: pad 5 in part 1 is track 5 + 8 = 13. The result can
// reach trackCount or beyond when fewer tracks are in use, so gr_ColColors and
// gr_HandleGridButton_Edit_B check it first.
uint32_t DrumSeq::altTrack(GridRemote* manager)
{
    return gridAltPart(manager) + kDrumGridSize * gridPart(manager, kPageAltEdit);
}

// --- navigation and record state ---

void DrumSeq::setGridRecord(int32_t mode, int32_t on)
{
    // Only a real change: setting RecOn again would end the notes being recorded.
    if (mode >= 0 && intAtPos(kRecMode) != mode)
        setParamNotify(kRecMode, 0, ParamValue::fromInt(mode));
    if (intAtPos(kRecOn) != on)
        setParamNotify(kRecOn, 0, ParamValue::fromInt(on));
}

void DrumSeq::clearPadFlags()
{
    for (uint32_t& f : padFlags)
        f = 0;
}

// Leaving the module matters just when this controller shows the play page; from another page,
// recording is not touched.
void DrumSeq::gr_RackNavAway(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_RackNavAway");
    if (getGridPage(manager) != kPagePlay)
        return;
    clearPadFlags();
    setGridRecord(-1, 0);
}

void DrumSeq::gr_RackNavTo(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_RackNavTo");
    if (getGridPage(manager) != kPagePlay)
        return;
    clearPadFlags();
    setGridRecord(1, 1);
}

// The module's own page state is never the play page: these change nothing in practice.
void DrumSeq::lpadRackNavAway(GridRemote*)
{
    OSTREL_GRID_ENTRY(this, "lpadRackNavAway");
    if (gridPageState[0] != kPagePlay)
        return;
    clearPadFlags();
    setGridRecord(-1, 0);
}

void DrumSeq::lpadRackNavTo(GridRemote*)
{
    OSTREL_GRID_ENTRY(this, "lpadRackNavTo");
    if (gridPageState[0] != kPagePlay)
        return;
    clearPadFlags();
    setGridRecord(1, 1);
}

// The base class runs first, then the record is looked up. Controllers that are not grids, or that
// show another page, return early, so their coming and going does not change the recording state.
void DrumSeq::setRemoteManagerActive(RemoteManager* manager, uint32_t active)
{
    NoteSequencer::setRemoteManagerActive(manager, active);
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    if (!info || !manager || !manager->isGridSurface() || info->getPageIndex() != kPagePlay)
        return;
    // Erasers still marked as held are dropped in both directions. A pad release that never
    // arrives would otherwise leave its track being erased at every new step by
    // gr_UpdateNewStep_Play.
    info->clearRowPlaying();
    // As arriving on the play page and leaving it: a controller that takes the module records,
    // one that lets go stops, so nothing records into the tracks unseen.
    if (active)
        setGridRecord(1, 1);
    else
        setGridRecord(-1, 0);
}

// Recording follows the page: the play page switches it on in realtime mode and every other page
// switches it off, including on a move between two pages that are not the play page.
void DrumSeq::pageChanged(GridRemote* manager)
{
    const uint32_t page = getGridPage(manager);
    if (page == kPagePlay) {
        clearPadFlags();
        setGridRecord(1, 1);
    }
    // The parameter is written just when it differs, so returning to a page whose mode is already
    // set sends no notification. Page 6, for example, selects mode 4.
    for (const DrumTimingMode& m : kDrumTimingModes)
        if (m.page == page && noteIntAt(kTimingEditMode) != m.mode)
            setIntParam(kTimingEditMode, m.mode);
    if (page != kPagePlay)
        setGridRecord(-1, 0);
}

// --- part and section buttons ---

uint32_t DrumSeq::gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "gr_GetPartColors");
    if (!first || !second)
        return 0;
    *first = kPadOff;
    *second = kPadOff;
    const uint32_t page = getGridPage(manager);
    ModuleRemoteInfo* info = findGridRecord(manager);
    const uint32_t part = info ? info->getLpadPart() : 0;
    if (page == kPageEdit) {
        const uint32_t colours[4][2] = {{kPadGreen, kPadOff}, {kPadYellow, kPadOff}, {kPadOff, kPadYellow},
                                        {kPadOff, kPadGreen}};
        // The part is read from the record unclamped here, so this test also guards the index into
        // the colour table.
        if (part < 4) {
            *first = colours[part][0];
            *second = colours[part][1];
        }
    } else if (page == kPageAltEdit) {
        if (part == 0)
            *first = kPadGreen;
        else if (part == 1)
            *second = kPadGreen;
    }
    return 1;
}

// The same two-button coding as the parts, with green for the outer positions and amber for the
// inner ones: alternate sections 0 to 3 run green, amber, amber, green across the pair. The edit
// page has two sections and needs just green.
uint32_t DrumSeq::getSectionButtonColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "getSectionButtonColors");
    if (!first || !second)
        return 0;
    *first = kPadOff;
    *second = kPadOff;
    const uint32_t page = getGridPage(manager);
    ModuleRemoteInfo* info = findGridRecord(manager);
    if (!info)
        return 1;
    if (drumAltSectionPage(page)) {
        switch (info->getAltSection()) {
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
    } else if (page == kPageEdit) {
        if (info->getSectionIndex() == 0)
            *first = kPadGreen;
        else if (info->getSectionIndex() == 1)
            *second = kPadGreen;
    }
    return 1;
}

// Returns 1 when the part moved. The colours are filled in either way, so at the upper limit the
// buttons still show the current part.
uint32_t DrumSeq::incrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    const uint32_t page = getGridPage(manager);
    // Parts 0 to 2 can move up, which makes 3 the highest part reached here.
    if (info && page == kPageEdit && info->getLpadPart() <= 2) {
        log("DrumSeq incrPart, curr: %d\n", int(info->getLpadPart()));
        info->setLpadPart(info->getLpadPart() + 1);
        log("DrumSeq, new lpadPart: %d\n", int(info->getLpadPart()));
        moved = 1;
    } else if (info && page == kPageAltEdit && info->getLpadPart() == 0) {
        info->setLpadPart(1);
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

uint32_t DrumSeq::decrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    if (info && info->getLpadPart() > 0) {
        // Capping at one above the maximum before subtracting brings an out-of-range part back in
        // a single press: a stored 9 becomes min(9, 4) - 1 = 3, while an ordinary 2 becomes 1.
        info->setLpadPart(std::min(info->getLpadPart(), kDrumMaxEditPart + 1) - 1);
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

// The page decides which of the record's two section values moves: the alternate section stops at
// 3, the edit page's index at 1. They are independent, so moving one leaves the other page's
// position unchanged.
uint32_t DrumSeq::incrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrSection");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    const uint32_t page = getGridPage(manager);
    if (info) {
        log("DrumSeq, incr section, curr sec: %d, alt sec: %d\n", int(info->getSectionIndex()),
            int(info->getAltSection()));
        if (drumAltSectionPage(page) && info->getAltSection() < kDrumMaxAltSection) {
            info->setAltSection(info->getAltSection() + 1);
            moved = 1;
        } else if (page == kPageEdit && info->getSectionIndex() != 1) {
            info->setSectionIndex(1);
            moved = 1;
        }
    }
    getSectionButtonColors(manager, first, second);
    return moved;
}

uint32_t DrumSeq::decrSection(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrSection");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    const uint32_t page = getGridPage(manager);
    if (info && drumAltSectionPage(page) && info->getAltSection() > 0) {
        // As in decrPart, an out-of-range section returns to the range at once: 7 becomes min(7,
        // 4) - 1 = 3.
        info->setAltSection(std::min(info->getAltSection(), kDrumMaxAltSection + 1) - 1);
        moved = 1;
    } else if (info && page == kPageEdit && info->getSectionIndex() != 0) {
        info->setSectionIndex(0);
        moved = 1;
    }
    getSectionButtonColors(manager, first, second);
    return moved;
}

// --- the edit page (0) ---

void DrumSeq::lpadFillEditGrid(uint32_t* buffer, uint32_t part, uint32_t section)
{
    for (uint32_t r = 0; r < kDrumGridSize; ++r) {
        const uint32_t track = kDrumEditTracks * part + r / 2;
        for (uint32_t c = 0; c < kDrumGridSize; ++c) {
            const int32_t step = int32_t(c + kDrumGridSize * (r % 2) + kDrumSectionSteps * section);
            buffer[r * kDrumGridSize + c] = trackValue(track, step) != 0.0f ? trackHitColour(track) : kPadOff;
        }
    }
}

// Draws from the module's own page state without a controller record, hence the fixed first part
// and first section.
void DrumSeq::lpadUpdateFullEditPage(uint32_t* buffer, uint32_t, uint32_t)
{
    if (buffer && gridPageState[0] == kPageEdit)
        lpadFillEditGrid(buffer, 0, 0);
}

// On pages other than the two edit pages the buffer is left as the caller passed it.
void DrumSeq::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t, uint32_t columns)
{
    if (!buffer)
        return;
    const uint32_t page = getGridPage(manager);
    if (page == kPageEdit)
        lpadFillEditGrid(buffer, gridPart(manager, page), gridEditSection(manager));
    else if (page == kPageAltEdit)
        gr_UpdateFullGrid_Edit_B(manager, buffer, columns);
}

void DrumSeq::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    const uint32_t page = getGridPage(manager);
    if (page == kPageEdit)
        gr_UpdateNewStep_EditA(manager, prevStep, newStep);
    else if (page == kPageAltEdit)
        gr_UpdateNewStep_Edit_B(manager, prevStep, newStep);
}

uint32_t DrumSeq::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                           uint32_t* colour, uint32_t* style)
{
    const uint32_t page = getGridPage(manager);
    if (page == kPageEdit)
        return lpadProgButton(manager, row, column, pressed, colour, style);
    if (page == kPageAltEdit)
        return gr_HandleGridButton_Edit_B(manager, row, column, pressed, colour, style);
    return 0;
}

void DrumSeq::gr_UpdateNewStep_EditA(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    const uint32_t part = gridPart(manager, kPageEdit);
    const int32_t first = int32_t(kDrumSectionSteps * gridEditSection(manager));
    const int32_t steps[2] = {prevStep, newStep};
    // The previous step is repainted first and the new one second, so if both are the same step
    // the highlight is what remains.
    for (uint32_t highlight = 0; highlight < 2; ++highlight) {
        const int32_t place = steps[highlight] - first;
        // Steps outside the shown section have no pad here, and a negative step means there is
        // none to paint. Each of the two is tested separately, so at a section change one can be
        // painted while the other is skipped.
        if (steps[highlight] < 0 || place < 0 || place >= int32_t(kDrumSectionSteps))
            continue;
        // Step 26 in section 1 has place 10, giving column 2 and half 1; its four tracks are then
        // on rows 1, 3, 5 and 7.
        const uint32_t column = uint32_t(place) % kDrumGridSize;
        const uint32_t half = uint32_t(place) / kDrumGridSize;
        for (uint32_t k = 0; k < kDrumEditTracks; ++k) {
            const uint32_t track = kDrumEditTracks * part + k;
            const bool hit = trackValue(track, steps[highlight]) != 0.0f;
            const uint32_t colour = highlight ? (hit ? kPadRed : kPadYellow) : (hit ? trackHitColour(track) : kPadOff);
            manager->setPadColor(2 * k + half, column, colour);
        }
    }
}

// Toggles one step on a press; releases return early, since acting on them would undo the press.
// The track and step use the same mapping as lpadFillEditGrid, and the two must change together.
// Returns 1 after a write, with the new colour filled in.
uint32_t DrumSeq::lpadProgButton(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                 uint32_t* colour, uint32_t* style)
{
    if (!pressed || row >= kDrumGridSize || column >= kDrumGridSize)
        return 0;
    const uint32_t part = gridPart(manager, kPageEdit);
    const uint32_t track = kDrumEditTracks * part + row / 2;
    const int32_t step =
        int32_t(column + kDrumGridSize * (row % 2) + kDrumSectionSteps * gridEditSection(manager));
    const float previous = trackValue(track, step);
    log("LPAD prog btn, r: %d c: %d step: %d part: %d prevVal: %f\n", int(row), int(column), int(step), int(part),
        double(previous));
    // The sequence must reach the step before it is written. If it cannot grow that far, nothing
    // changes and no colour is reported.
    if (!growSeqSizeFor(step))
        return 0;
    const bool hit = previous != 0.0f;
    // Clearing a hit discards its velocity: switching the pad on again stores the default
    // velocity, not the earlier value.
    const float value = hit ? 0.0f : getFloatParam(kDefaultVelocity);
    setParamNotify(trackParamId(track), uint32_t(step), ParamValue::fromFloat(value));
    if (colour)
        *colour = hit ? kPadOff : trackHitColour(track);
    if (style)
        *style = 0;
    return 1;
}

// --- the alternate edit page (12) ---

uint32_t DrumSeq::gr_ColColors(GridRemote* manager, int32_t step, uint32_t column, uint32_t highlight, uint32_t* out)
{
    const uint32_t part = gridPart(manager, kPageAltEdit);
    const uint32_t altPart = gridAltPart(manager);
    log("DrumSeq.gr_ColColors CurrPart: %d AltPart: %d\n", int(part), int(altPart));
    out[0] = column == altPart ? kPadGreen : kPadDimAmber;
    const uint32_t background = highlight ? kPadYellow : kPadOff;
    for (uint32_t r = 1; r < kDrumGridSize; ++r)
        out[r] = background;
    const uint32_t track = altTrack(manager);
    // With no such track the column keeps its selector pad and background but gets no bar.
    if (track >= trackCount)
        return kPadOff;
    const float v = trackValue(track, step);
    // The bar grows from the bottom: a velocity of 0.5 exceeds 0.43, 0.28, 0.14 and 0, lighting
    // rows 4 to 7. The comparison is strict, so a zero velocity lights nothing. The highlight
    // colour stays visible just above the bar.
    for (uint32_t r = 1; r < kDrumGridSize; ++r)
        if (v > kDrumBarThreshold[r])
            out[r] = kPadRed;
    return kPadRed;
}

// The columns are built one at a time and copied into the buffer. Fewer columns than eight may be
// asked for, but more are never drawn.
void DrumSeq::gr_UpdateFullGrid_Edit_B(GridRemote* manager, uint32_t* buffer, uint32_t columns)
{
    const int32_t first = int32_t(kDrumGridSize) * getPageSection(manager);
    log("DrumSeq.gr_UpdateFullGrid_Edit_B, altSec: %d part: %d\n", int(getPageSection(manager)),
        int(gridPart(manager, kPageAltEdit)));
    const uint32_t count = std::min(columns, kDrumGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kDrumGridSize];
        gr_ColColors(manager, first + int32_t(c), c, 0, colours);
        copyGridColumn(buffer, colours, c);
    }
}

// Whole columns are sent, which removes the old highlight and restores the previous step's bar in
// the same call.
void DrumSeq::gr_UpdateNewStep_Edit_B(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kDrumGridSize];
        gr_ColColors(manager, step, column, highlight, colours);
        manager->setColumnColors(column, colours, kDrumGridSize);
    });
}

uint32_t DrumSeq::gr_HandleGridButton_Edit_B(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                             uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!pressed || !manager || row >= kDrumGridSize || column >= kDrumGridSize)
        return 0;
    const int32_t step = int32_t(column) + int32_t(kDrumGridSize) * getPageSection(manager);
    const bool fits = growSeqSizeFor(step);
    // The top row chooses a track, so it works even when the column's step does not fit the
    // sequence. The whole grid is redrawn because all the bars now belong to another track.
    if (row == 0) {
        if (ModuleRemoteInfo* info = gridRecord(manager))
            info->setAltPart(column);
        manager->requestFullRedraw();
        return 0;
    }
    if (!fits)
        return 0;
    const uint32_t track = altTrack(manager);
    log("DrumSeq.gr_HandleGridButton_Edit_B, altSection: %d altPart: %d currPart: %d tracknum: %d\n",
        int(getPageSection(manager)), int(gridAltPart(manager)), int(gridPart(manager, kPageAltEdit)), int(track));
    if (track >= trackCount)
        return 0;
    const float w = rowValueFine(int32_t(row));
    const float previous = trackValue(track, step);
    log(".. newVel: %f prevVelocity: %f\n", double(w), double(previous));
    float value = w;
    // The bottom pad over a hit: a quiet hit is cleared, a louder one becomes the quietest.
    if (row == kDrumGridSize - 1 && previous != 0.0f)
        value = previous <= w ? 0.0f : w;
    setParamNotify(trackParamId(track), uint32_t(step), ParamValue::fromFloat(value));
    uint32_t colours[kDrumGridSize];
    // Drawn after the write, because gr_ColColors reads the bar from the track. This handler
    // paints the column itself and returns 0 even after a change.
    gr_ColColors(manager, step, column, 0, colours);
    manager->setColumnColors(column, colours, kDrumGridSize);
    return 0;
}

// --- the play page (1) ---

uint32_t DrumSeq::playRowColour(uint32_t row)
{
    if (row <= 3)
        return kPadAmber;
    return row < kDrumEraserRow ? kPadDimAmber : kPadDimRed;
}

// The row and column counts are limited to the grid, while the stride stays eight even for a
// narrower request.
void DrumSeq::lpadPlayPageColors(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    rows = std::min(rows, kDrumGridSize);
    columns = std::min(columns, kDrumGridSize);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            buffer[r * kDrumGridSize + c] = playRowColour(r);
}

void DrumSeq::gr_UpdateFullGrid_Play(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (buffer)
        lpadPlayPageColors(buffer, rows, columns);
}

// Handles both press and release: each velocity pad sends a note-on and later a note-off, and each
// eraser pad must be told when it is let go. The column is the track, so tracks beyond the first
// eight are not played from here.
uint32_t DrumSeq::gr_HandleGridButton_Play(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                           uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!manager || row >= kDrumGridSize || column >= kDrumGridSize)
        return 0;
    // Holding an eraser just marks the track in the controller's record. The erasing happens in
    // gr_UpdateNewStep_Play as steps arrive, so steps that pass before the press or after the
    // release keep their hits.
    if (row == kDrumEraserRow) {
        if (ModuleRemoteInfo* info = gridRecord(manager))
            info->setRowPlaying(column, pressed ? 1 : 0);
        manager->setPadColor(row, column, pressed ? kPadRed : kPadDimRed);
        return 0;
    }
    // The velocity falls by an eighth a row: row 0 gives 1.0, row 3 gives 0.625 and row 6 gives
    // 0.25. Row 7 has already returned as the eraser.
    const float w = 1.0f - 0.125f * float(row);
    log("DrumSeq, lpad play step: %d track: %d row: %d vel: %f\n", int(getQuantizedStep()), int(column), int(row),
        double(w));
    // The recording finds its track by note number, not by column, so setTrackValueForNote writes
    // the hit to every track in use that has this same note.
    const float note = float(getTrackNote(column));
    MidiEvent* e = pressed ? MidiEvent::createNoteOn(MM(), 0, note, w) : MidiEvent::createNoteOff(MM(), 0, note, w);
    addRealtimeRecEvent(e);
    manager->setPadColor(row, column, pressed ? kPadGreen : playRowColour(row));
    return 0;
}

void DrumSeq::gr_UpdateNewStep_Play(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    ModuleRemoteInfo* info = findGridRecord(manager);
    // Erasing comes before the drawing below, so a hit removed here is not lit as playing. Testing
    // for a hit first avoids writing and notifying for steps that are already empty. Without a
    // record nothing is erased, but the pads are still drawn.
    for (uint32_t t = 0; info && newStep >= 0 && t < kDrumGridSize; ++t)
        if (info->getRowPlaying(t) && trackValue(t, newStep) != 0.0f)
            setParamNotify(trackParamId(t), uint32_t(newStep), ParamValue::fromFloat(0.0f));
    // The previous step's pads return to their resting colour before the new ones light, so a pad
    // used by both steps ends up green.
    for (uint32_t t = 0; prevStep >= 0 && t < kDrumGridSize; ++t) {
        const float v = trackValue(t, prevStep);
        if (v == 0.0f)
            continue;
        // Capped at row 6 so that the quietest hits are not drawn over the eraser pads.
        const uint32_t row = uint32_t(std::min(rowForValue(v), int32_t(kDrumEraserRow) - 1));
        manager->setPadColor(row, t, playRowColour(row));
    }
    for (uint32_t t = 0; newStep >= 0 && t < kDrumGridSize; ++t) {
        const float v = trackValue(t, newStep);
        // Muted tracks do not light, since fireTrackStep plays no hit for them.
        if (v == 0.0f || trackMuted(t))
            continue;
        const uint32_t row = uint32_t(std::min(rowForValue(v), int32_t(kDrumEraserRow) - 1));
        manager->setPadColor(row, t, kPadGreen);
    }
}

// --- the controls page: track mutes on rows 6 and 7 ---

void DrumSeq::gr_UpdateFullGrid_SeqControlsExtra(GridRemote*, uint32_t* buffer, uint32_t, uint32_t)
{
    if (!buffer)
        return;
    // Eight tracks a row from row 6: track 13 is at row 7, column 5, which is index 61. The two
    // rows have room for sixteen tracks, so a larger kTracks would run past the 64 pads.
    for (uint32_t t = 0; t < kTracks; ++t)
        buffer[(6 + t / kDrumGridSize) * kDrumGridSize + t % kDrumGridSize] =
            trackMuted(t) ? kPadRed : kPadDimGreen;
}

void DrumSeq::gr_UpdateNewStep_SeqControls(GridRemote* manager, int32_t, int32_t newStep)
{
    if (!manager || newStep < 0)
        return;
    // The previous step needs no handling, because each unmuted track is repainted at every step
    // and a past hit falls back to dim green. Muted tracks are skipped and keep their red.
    for (uint32_t t = 0; t < kTracks; ++t)
        if (!trackMuted(t))
            manager->setPadColor(6 + t / kDrumGridSize, t % kDrumGridSize,
                                 trackValue(t, newStep) != 0.0f ? kPadAmber : kPadDimGreen);
}

uint32_t DrumSeq::gr_HandleGridButton_SeqControls(GridRemote* manager, uint32_t row, uint32_t column,
                                                  uint32_t pressed, uint32_t* colour, uint32_t* style)
{
    // Mutes toggle on the press; the release must not toggle them back.
    if (manager && pressed && (row == 6 || row == 7) && column < kDrumGridSize) {
        const uint32_t track = column + (row == 7 ? kDrumGridSize : 0);
        const bool mute = !trackMuted(track);
        setParamNotify(kTrackMute, track, ParamValue::fromInt(mute ? 1 : 0));
        manager->setPadColor(row, column, mute ? kPadRed : kPadDimGreen);
    }
    // The base handler receives every button event, the mute rows included, and its return value
    // is not used. The style is set to zero afterwards so that it replaces whatever the base wrote
    // there.
    NoteSequencer::gr_HandleGridButton_SeqControls(manager, row, column, pressed, colour, style);
    if (style)
        *style = 0;
    return 0;
}

} // namespace ostrel_module
