// MonoNote on control surfaces. Knob and button controllers get named pages: two pages of
// controls, then one sectioned page per step array, eight steps at a time. A pad grid gets
// MonoNote's own pages in place of the note sequencer's edit and play pages: the EDIT page
// (each column a step, its pads a one-octave keyboard of the major scale's degrees under a
// row of octave pads), the PLAY page (a four-octave keyboard whose notes play and record
// into the steps), the glide page (PitchGlide as value bars), and Octave and Key rows on the
// controls page. The PLAY page turns realtime recording on while it is shown.
//
// Threads: the engine thread only, one at a time with render. The new-step drawing runs from
// render: it fills columns on the stack and neither allocates nor locks (the PLAY page's held
// pad mutes the playing step through the ordinary setter, as recording does).

#include "module/sequencer/MonoNote.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/PageRemote.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;
using ostrel_model::ScaleHelpers;

namespace {

// The side of the pad grid and also the number of steps in a section. Full-grid buffers are laid
// out as row * 8 + column with row 0 at the top, so the pad at row 5, column 3 is entry 43.
constexpr uint32_t kMonoGridSize = 8;
// The record's page-button state of scene button 7: where the button returns to.
constexpr uint32_t kMonoUser2Button = 7;
// These values are stored in the controller's record by handleSceneBtn. A press from a page
// outside this trio reads the stored value to reopen the page the button last chose.
constexpr uint32_t kMonoUser2Rnd = 0;
constexpr uint32_t kMonoUser2Prob = 1;
constexpr uint32_t kMonoUser2Glide = 2;

// The remote pages, paired by position. The first two name eight parameters; the others
// walk one step array eight steps at a time.
struct MonoRemotePage {
    const char* knobName;
    uint32_t knobParam; // the sectioned pages' array
    const char* buttonName;
    uint32_t buttonParam;
};

constexpr uint32_t kMonoCtlKnobs1[8] = {14, 15, 20, 19, 31, 200, 36, 37};
constexpr uint32_t kMonoCtlKnobs2[8] = {168, 166, 167, 217, 56, 198, 16, 17};
// Both control pages of the button list are built from this one table, so a change here shows on
// both.
constexpr uint32_t kMonoCtlButtons[8] = {5002, 5003, 29, 33, 130, 150, 141, 489};

// The order here is the page order on the controller. createPageRemotes derives its page count
// from the length of this table, so a row can be added without touching a count elsewhere.
constexpr MonoRemotePage kMonoSectionedPages[] = {
    {"INTERVALS", MonoNote::kStepValue, "SKIP", MonoNote::kStepSkipValue},
    {"GATE", MonoNote::kGateLen, "MUTE", MonoNote::kMuteStep},
    {"VELOCITY", MonoNote::kVelocity, "MUTE", MonoNote::kMuteStep},
    {"REPEAT", MonoNote::kStepRepeat, "SKIP", MonoNote::kStepSkipValue},
    {"RND JUMP", MonoNote::kRandomJump, "SKIP", MonoNote::kStepSkipValue},
    {"DIVIDE", MonoNote::kDivide, "SKIP", MonoNote::kStepSkipValue},
    {"GROOVE", MonoNote::kGroove, "SKIP", MonoNote::kStepSkipValue},
    {"STEP LEN", MonoNote::kStepLen, "SKIP", MonoNote::kStepSkipValue},
    {"CC1", MonoNote::kCc1, "SKIP", MonoNote::kStepSkipValue},
    {"CC2", MonoNote::kCc2, "SKIP", MonoNote::kStepSkipValue},
    {"CC3", MonoNote::kCc3, "SKIP", MonoNote::kStepSkipValue},
    {"A-TOUCH", MonoNote::kAftertouch, "SKIP", MonoNote::kStepSkipValue},
    {"GLIDE", MonoNote::kPitchGlide, "SKIP", MonoNote::kStepSkipValue},
};

// Row 6 of the controls page: the black keys of the Key keyboard.
constexpr uint32_t kMonoKeyBlackRow[8] = {12, 28, 28, 12, 28, 28, 28, 12};

// A step value as a whole number of semitones (0 for a value that is no number; huge values
// kept inside what an integer holds).
int32_t monoGridWhole(float v)
{
    // NaN has to be caught first: clamp would pass it through, and converting it to an integer is
    // undefined behaviour.
    if (std::isnan(v))
        return 0;
    // The conversion drops the fraction toward zero, so 3.7 becomes 3 and -0.5 becomes 0. The
    // limit of a million leaves ample room for the offsets of 24 and 48 that callers add.
    return int32_t(std::clamp(double(v), -1.0e6, 1.0e6));
}

} // namespace

// --- records, octave and section ---

ModuleRemoteInfo* MonoNote::createModuleRemoteInfo(RemoteManager* manager)
{
    // The base class makes the record; only a grid surface then gets its starting page, octave and
    // section overwritten. Knob and button controllers keep what the base class set.
    ModuleRemoteInfo* info = NoteSequencer::createModuleRemoteInfo(manager);
    if (info && manager && manager->isGridSurface()) {
        info->setPageIndex(kPageEdit);
        info->setLpadPart(uint32_t(kDefaultGridOctave));
        info->setSectionIndex(0);
    }
    return info;
}

// Reads the octave from the part field of this controller's record, so two grids can show
// different octaves. A stored value out of range is replaced by the default rather than clamped to
// the nearest limit, and a controller without a record gets the default too.
int32_t MonoNote::gridOctave(GridRemote* manager)
{
    ModuleRemoteInfo* info = findGridRecord(manager);
    const int32_t octave = info ? int32_t(info->getLpadPart()) : kDefaultGridOctave;
    return octave >= kMinGridOctave && octave <= kMaxGridOctave ? octave : kDefaultGridOctave;
}

// A negative section is read as the first one, so the step numbers computed from it never start
// below zero.
int32_t MonoNote::gridSection(GridRemote* manager)
{
    const int32_t section = getSection(manager);
    return section > 0 ? section : 0;
}

// A negative mode leaves kRecMode alone, which is what the callers that switch recording off pass.
// The mode is written before the on flag, so recording starts with the new mode already in place.
void MonoNote::setRecordState(int32_t mode, int32_t on)
{
    // Only a real change: setting RecOn again would end the notes being recorded.
    if (mode >= 0 && intAtPos(kRecMode) != mode)
        setParamNotify(kRecMode, 0, ParamValue::fromInt(mode));
    if (intAtPos(kRecOn) != on)
        setParamNotify(kRecOn, 0, ParamValue::fromInt(on));
}

// --- navigation and record state ---

void MonoNote::gr_RackNavAway(GridRemote* manager)
{
    // playHold is cleared together with recording: a pad still held when the user navigates away
    // would otherwise leave the flag set, and gr_UpdateNewStep_Play would go on muting steps on
    // return.
    OSTREL_GRID_ENTRY(this, "gr_RackNavAway");
    log("MonoNote::gr_RackNavAway\n");
    if (getGridPage(manager) == kPagePlay) {
        playHold = 0;
        setRecordState(-1, 0);
    }
}

void MonoNote::gr_RackNavTo(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_RackNavTo");
    log("MonoNote::gr_RackNavTo\n");
    if (getGridPage(manager) == kPagePlay) {
        playHold = 0;
        setRecordState(1, 1);
    }
}

// The lpad variants have no record to consult. They take localGridFlag equal to 1 as the sign that
// the PLAY page is up and ignore the manager argument.
void MonoNote::lpadRackNavAway(GridRemote*)
{
    OSTREL_GRID_ENTRY(this, "lpadRackNavAway");
    if (localGridFlag != 1)
        return;
    log("MonoNote::lpadRackNavAway\n");
    playHold = 0;
    setRecordState(-1, 0);
}

void MonoNote::lpadRackNavTo(GridRemote*)
{
    OSTREL_GRID_ENTRY(this, "lpadRackNavTo");
    if (localGridFlag != 1)
        return;
    log("MonoNote::lpadRackNavTo\n");
    playHold = 0;
    setRecordState(1, 1);
}

void MonoNote::setRemoteManagerActive(RemoteManager* manager, uint32_t active)
{
    // The base class runs first and the record is looked up afterwards, so the page tested below
    // is the one in force after the base class has handled the change.
    NoteSequencer::setRemoteManagerActive(manager, active);
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    if (!info || !manager || !manager->isGridSurface() || info->getPageIndex() != kPagePlay)
        return;
    playHold = 0;
    // Recording follows the PLAY page being shown: on while a controller shows it, off when
    // the controller lets go, so that nothing records into the steps unseen.
    if (active)
        setRecordState(1, 1);
    else
        setRecordState(-1, 0);
}

void MonoNote::gr_UpdateRecordState(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateRecordState");
    // The choice rests on localGridFlag alone, not on the page in the manager's record; the
    // manager is just handed on to the base class.
    if (localGridFlag == 1) {
        playHold = 0;
        setRecordState(1, 1);
    } else {
        setRecordState(-1, 0);
    }
    NoteSequencer::gr_UpdateRecordState(manager);
}

void MonoNote::pageChanged(GridRemote* manager)
{
    // Every page change made by handleSceneBtn ends here, so leaving PLAY for another page stops
    // recording without that code having to know about it. Recording is settled before the base
    // class reacts to the new page.
    if (getGridPage(manager) == kPagePlay) {
        playHold = 0;
        setRecordState(1, 1);
    } else if (intAtPos(kRecOn) == 1) {
        setRecordState(-1, 0);
    }
    NoteSequencer::pageChanged(manager);
}

// --- parts: the grid octave ---

uint32_t MonoNote::gr_GetPartColors(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    // On the EDIT page exactly one of the two part buttons is lit: the second when the octave is
    // below the default, the first at the default or above. On other pages both are dark. If
    // either pointer is null nothing is written, which lets incrPart and decrPart pass theirs on
    // unchecked.
    OSTREL_GRID_ENTRY(this, "gr_GetPartColors");
    if (!first || !second)
        return 0;
    *first = kPadOff;
    *second = kPadOff;
    if (getGridPage(manager) == kPageEdit) {
        if (gridOctave(manager) < kDefaultGridOctave)
            *second = kPadGreen;
        else
            *first = kPadGreen;
    }
    return 1;
}

// Despite its name this moves the grid octave down by one, and decrPart moves it up. The return
// value says whether the octave moved; the colours are refreshed either way, so a press at the
// limit still reports the right lights.
uint32_t MonoNote::incrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "incrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    if (info && gridOctave(manager) >= kMinGridOctave + 1) {
        info->setLpadPart(uint32_t(gridOctave(manager) - 1));
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

uint32_t MonoNote::decrPart(GridRemote* manager, uint32_t* first, uint32_t* second)
{
    OSTREL_GRID_ENTRY(this, "decrPart");
    ModuleRemoteInfo* info = gridRecord(manager);
    uint32_t moved = 0;
    // The step is taken from gridOctave, not from the raw record, so a stored value out of range
    // is first read as the default and then moved by one.
    if (info && gridOctave(manager) < kMaxGridOctave) {
        info->setLpadPart(uint32_t(gridOctave(manager) + 1));
        moved = 1;
    }
    gr_GetPartColors(manager, first, second);
    return moved;
}

// The local grid's counterpart of incrPart, with the same downward direction. It changes
// localGridOctave and leaves both colour arguments untouched.
uint32_t MonoNote::lpadIncrPart(uint32_t*, uint32_t*)
{
    if (localGridOctave < kMinGridOctave + 1)
        return 0;
    --localGridOctave;
    return 1;
}

uint32_t MonoNote::lpadDecrPart(uint32_t*, uint32_t*)
{
    if (localGridOctave >= kMaxGridOctave)
        return 0;
    ++localGridOctave;
    return 1;
}

// --- scene buttons ---

uint32_t MonoNote::handleSceneBtn(GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                                  uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "handleSceneBtn");
    if (!pressed || !manager)
        return 0;
    // Shifted presses and buttons 0 to 6 keep the note sequencer's behaviour. What remains is the
    // unshifted button 7, which cycles through three pages.
    const uint32_t shift = manager->getButtonState(GridRemote::kShiftButton);
    if (shift || index <= 6)
        return NoteSequencer::handleSceneBtn(manager, index, pressed, colour, style);
    ModuleRemoteInfo* info = gridRecord(manager);
    if (!info)
        return 0;
    clearEndHeld();
    log("MonoNote.handleSceneBtn, user2: %d\n", int(shift));
    uint32_t shownColour = kPadGreen;
    uint32_t page = kPageRandomJump;
    uint32_t state = kMonoUser2Rnd;
    const uint32_t current = info->getPageIndex();
    const uint32_t remembered = info->getPageButtonState(kMonoUser2Button);
    // From one of the three pages the button moves on: random jump to probability, probability to
    // glide, glide back to random jump. From elsewhere it reopens the remembered page. For
    // example, on the EDIT page with kMonoUser2Glide stored, toProbability is false and toGlide is
    // true. When both are false the random jump defaults set above stand.
    const bool toProbability = current == kPageRandomJump || (current != kPageProbability &&
                                                              current != kPageGlide && remembered == kMonoUser2Prob);
    const bool toGlide = current == kPageProbability || (current != kPageRandomJump && current != kPageGlide &&
                                                         remembered == kMonoUser2Glide);
    if (toProbability) {
        page = kPageProbability;
        state = kMonoUser2Prob;
        shownColour = kPadRed;
        log("NoteSeq : LPAD scene btn, page to probability\n");
    } else if (toGlide) {
        page = kPageGlide;
        state = kMonoUser2Glide;
        shownColour = kPadAmber;
        log("NoteSeq : LPAD scene btn, page to glide\n");
    }
    // The page and the remembered state are stored before pageChanged is called, because
    // pageChanged decides from the current page whether recording runs.
    info->setPageIndex(page);
    info->setPageButtonState(kMonoUser2Button, state);
    if (colour)
        *colour = shownColour;
    if (style)
        *style = 1;
    log("NoteSeq.handleSceneBtn, new page: %d\n", int(page));
    pageChanged(manager);
    return 1;
}

// --- EDIT page ---

void MonoNote::stepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t highlight, int32_t octave)
{
    // Row 0 is the octave selector: column c stands for octave c + 1, matching what
    // gr_HandleGridButton_Edit stores on a press. With octave 5 shown, column 4 is green and the
    // others amber. This row is drawn even for a silent step.
    out[0] = int32_t(column) + 1 == octave ? kPadGreen : kPadAmber;
    for (uint32_t r = 1; r < kMonoGridSize; ++r)
        out[r] = highlight ? kPadYellow : kPadOff;
    // A step with no gate or with its mute set shows no note, just the backdrop, so the grid tells
    // silent steps from sounding ones.
    if (gateLen(step) == 0.0f || muteStep(step) == 1)
        return;
    // Integer division rounds toward zero, so 48 is added first to keep values down to -48
    // non-negative and give them the right octave. A value of 14 gives n = 62, octave 1 and pitch
    // class 2; a value of -1 gives n = 47, octave -1 and pitch class 11.
    const int32_t n = monoGridWhole(stepValue(step)) + 48;
    const int32_t stepOctave = n / 12 - 4;
    const int32_t pitchClass = n - 12 * (n / 12);
    int32_t sharp = 0;
    // More than four octaves down the pitch class is negative: no degree, and no pad (a
    // degree outside 1..7 would reach past the column).
    const int32_t degree = pitchClass >= 0 ? ScaleHelpers::noteToDegree(float(pitchClass), &sharp) : 0;
    if (degree < 1 || degree > 7)
        return;
    // Grid octave 5 is the one that holds step values 0 to 11, the same origin editDegreePress
    // uses when it subtracts 60. A note outside the shown octave still lights its degree, dim
    // amber if it lies above and dim red if below; a sharp has its own colour only inside the
    // shown octave.
    const int32_t shown = octave - 5;
    uint32_t colour = kPadGreen;
    if (stepOctave > shown)
        colour = kPadDimAmber;
    else if (stepOctave < shown)
        colour = kPadDimRed;
    else if (sharp)
        colour = kPadDimGreen;
    // Degree 1 lands on row 7 at the bottom and degree 7 on row 1, so a note can never overwrite
    // the octave selector in row 0.
    out[kMonoGridSize - uint32_t(degree)] = colour;
}

void MonoNote::gr_StepColumnColors(GridRemote* manager, int32_t step, uint32_t* out, uint32_t column, uint32_t,
                                   uint32_t highlight)
{
    stepColumnColors(step, out, column, highlight, gridOctave(manager));
}

void MonoNote::lpadStepColumnColors(int32_t step, uint32_t* out, uint32_t column, uint32_t, uint32_t highlight)
{
    stepColumnColors(step, out, column, highlight, localGridOctave);
}

void MonoNote::gr_UpdateFullGrid_Edit(GridRemote* manager, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    // The section turns a column into a step: with section 2, column 3 shows step 19. Every column
    // is drawn here without a highlight; the playing step is marked by gr_UpdateNewStep_Edit.
    const int32_t section = gridSection(manager);
    const uint32_t count = std::min(columns, kMonoGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kMonoGridSize];
        gr_StepColumnColors(manager, int32_t(c) + section * int32_t(kMonoGridSize), colours, c, rows, 0);
        copyGridColumn(buffer, colours, c);
    }
}

// Draws the same picture as gr_UpdateFullGrid_Edit, but from localGridSection and localGridOctave
// instead of a controller's record.
void MonoNote::lpadUpdateFullEditPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    log("MonoNote.lpadUpdateFullEditPage, part: %d\n", int(localGridOctave));
    if (!buffer)
        return;
    const uint32_t count = std::min(columns, kMonoGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kMonoGridSize];
        lpadStepColumnColors(int32_t(c) + localGridSection * int32_t(kMonoGridSize), colours, c, rows, 0);
        copyGridColumn(buffer, colours, c);
    }
}

void MonoNote::gr_UpdateNewStep_Edit(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    log("MonoNote::gr_UpdateNewStep_Edit, prev: %d next: %d\n", int(prevStep), int(newStep));
    if (!manager)
        return;
    // Each column is rebuilt from the step's current data instead of recolouring single pads, so
    // an edit made since the last drawing shows up as well.
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kMonoGridSize];
        gr_StepColumnColors(manager, step, colours, column, kMonoGridSize, highlight);
        manager->setColumnColors(column, colours, kMonoGridSize);
    });
}

uint32_t MonoNote::gr_HandleGridButton_Edit(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                            uint32_t*, uint32_t* style)
{
    log("MonoNote.GR_handleGridButton_Edit, r: %d c: %d\n", int(row), int(column));
    if (style)
        *style = 0;
    if (!pressed || !manager || row >= kMonoGridSize || column >= kMonoGridSize)
        return 0;
    // A press in the top row picks the octave. That changes the colours of every column, hence the
    // full redraw; a press on a degree pad redraws just its own column inside editDegreePress.
    if (row == 0) {
        if (ModuleRemoteInfo* info = gridRecord(manager))
            info->setLpadPart(column + 1);
        manager->requestFullRedraw();
        return 0;
    }
    editDegreePress(manager, row, column, gridSection(manager), gridOctave(manager));
    return 0;
}

// Turns one press into a step edit: the row becomes a degree, the degree a semitone interval, and
// the interval is written, unmuted or muted on the step. The manager is used without a check, so
// the caller must have ruled out null, as gr_HandleGridButton_Edit does.
void MonoNote::editDegreePress(GridRemote* manager, uint32_t row, uint32_t column, int32_t section, int32_t octave)
{
    const int32_t step = int32_t(column) + section * int32_t(kMonoGridSize);
    int32_t degreeRow = int32_t(row);
    int32_t shift = 0;
    // Starting at -1 means that no column and no degree row match unless a held pad is actually
    // reported.
    int32_t heldRow = -1, heldColumn = -1;
    manager->getHeldButton(&heldRow, &heldColumn);
    // Another pad of the column held: the pad just above it raises the held degree by a
    // semitone, the pad just below lowers it.
    if (heldColumn == int32_t(column) && heldRow >= 1 && heldRow < int32_t(kMonoGridSize)) {
        if (int32_t(row) == heldRow - 1) {
            degreeRow = heldRow;
            shift = 1;
            log("MonoNote.gr_HandleGridButton_Edit, heldRow: %d col: %d SHIFT UP\n", int(heldRow), int(column));
        } else if (int32_t(row) == heldRow + 1) {
            degreeRow = heldRow;
            shift = -1;
            log("MonoNote.gr_HandleGridButton_Edit, heldRow: %d col: %d SHIFT DOWN\n", int(heldRow), int(column));
        }
    }
    // The quantize mode decides how many semitones a degree spans, so the same pad can give
    // different intervals in different modes. If degree 3 yields 4 semitones, octave 5 gives 4 +
    // 60 - 60 = 4, and holding the pad while pressing the one above gives 5.
    const int32_t semis = ScaleHelpers::getDegreeSemitones(int32_t(kMonoGridSize) - degreeRow, ownInt(kQuantizeMode));
    int32_t interval = semis + 12 * octave - 60 + shift;
    // Row 1 holds the seventh degree, and the pad above it belongs to the octave selector, so a
    // minor seventh cannot be raised by the usual gesture. Pressing the pad below is therefore
    // made to raise it: at octave 5, 10 + 60 - 59 gives 11 instead of 9.
    if (shift == -1 && semis == 10 && heldRow == 1) {
        interval = semis + 12 * octave - 59;
        log("MonoNote, grid edit, allow m7 to M7\n");
    }
    // The range is widened only from 0, and just as far as the interval needs: 14 selects 1 and 26
    // selects 2, while 12 or -12 changes nothing. A range that is already nonzero is left as it
    // is.
    if (ownInt(kRange) == 0) {
        if (std::abs(interval) > 24)
            setParamNotify(kRange, 0, ParamValue::fromInt(2));
        else if (std::abs(interval) > 12)
            setParamNotify(kRange, 0, ParamValue::fromInt(1));
    }
    // The step may lie past the end of the sequence. When the sequence cannot be grown to include
    // it, the step is left unwritten.
    if (!growSeqSizeFor(step))
        return;
    // Taken before any write, so the branches below judge the step as it was when the pad was
    // pressed. Either a zero gate or the mute makes a step silent, and makeAudible must lift both;
    // a gate that is already nonzero keeps its length.
    const bool silent = gateLen(step) == 0.0f || muteStep(step) == 1;
    auto makeAudible = [&] {
        if (gateLen(step) == 0.0f)
            setStepFloat(kGateLen, step, 0.5f);
        if (muteStep(step) == 1)
            setParamNotify(kMuteStep, uint32_t(step), ParamValue::fromInt(0));
    };
    // A different note is written and always made audible. Pressing the same note toggles it: a
    // sounding step at 4 pressed again at 4 is muted with its value kept, and the next press finds
    // it silent and restores it.
    if (float(interval) != stepValue(step)) {
        log("MonoNote.gr_HandleGridButton_Edit, newInterval: %d\n", int(interval));
        setStepFloat(kStepValue, step, float(interval));
        makeAudible();
    } else if (silent) {
        makeAudible();
    } else {
        // The lit pad again: the step falls silent, and a third press brings it back.
        setParamNotify(kMuteStep, uint32_t(step), ParamValue::fromInt(1));
    }
    // The column is drawn from the stored step after the edit, so the pads show what was really
    // kept.
    uint32_t colours[kMonoGridSize];
    stepColumnColors(step, colours, column, 0, octave);
    manager->setColumnColors(column, colours, kMonoGridSize);
}

// --- PLAY page ---

void MonoNote::lpadUpdateFullPlayPage(uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    // The buffer keeps a stride of eight entries per row even when fewer columns are requested.
    // Note that gr_keyColor takes the column first, while setPadColor takes the row first.
    if (!buffer)
        return;
    rows = std::min(rows, kMonoGridSize);
    columns = std::min(columns, kMonoGridSize);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            buffer[r * kMonoGridSize + c] = gr_keyColor(c, r);
}

void MonoNote::gr_UpdateFullGrid_Play(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    lpadUpdateFullPlayPage(buffer, rows, columns);
}

// Returns 0 when the step has no pad to show, and row and column are then not meaningful: they may
// still be 0, 0, which is a real pad. Callers must test the result before painting. A muted step
// counts as having no pad.
uint32_t MonoNote::padForStepOctaveNote(int32_t step, int32_t octave, int32_t note, int32_t* row, int32_t* column)
{
    *row = 0;
    *column = 0;
    if (muteStep(step) == 1 || octave < 0 || note < 0)
        return 0;
    return gr_KeyboardColAndRowFor(uint32_t(octave), uint32_t(note), column, row);
}

uint32_t MonoNote::padForStepNote(int32_t step, int32_t* row, int32_t* column)
{
    // Adding 24 puts step value 0 at the start of keyboard octave 2. Value 23 gives 47, which is
    // octave 3, note 11; value -24 is the lowest that still has a pad, and -25 does not.
    const int32_t v = monoGridWhole(stepValue(step)) + 24;
    // A note below the keyboard's lowest octave has no pad.
    const int32_t octave = v >= 0 ? v / 12 : -1;
    const int32_t note = v >= 0 ? v - 12 * (v / 12) : -1;
    return padForStepOctaveNote(step, octave, note, row, column);
}

// Unlike the EDIT and glide handlers this one also acts on releases, since a release has to send
// the note-off, clear playHold and give the pad its own colour back.
uint32_t MonoNote::gr_HandleGridButton_Play(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                            uint32_t*, uint32_t* style)
{
    if (style)
        *style = 0;
    if (!manager || row >= kMonoGridSize || column >= kMonoGridSize)
        return 0;
    // A negative interval marks a pad that is not a key. Such a pad sends no note and instead sets
    // playHold for as long as it is pressed.
    const int32_t interval = gr_keyNoteForCell(row, column);
    const int32_t octave = gr_octaveForRow(int32_t(row));
    const int32_t note = interval >= 0 ? filterPlayedNote(interval + 12 * octave + getBaseNoteNumber()) : -1;
    log("MonoNote grid play, interval: %d octave: %d nn: %d \n", int(interval), int(octave), int(note));
    int32_t stepRow = 0, stepColumn = 0;
    if (padForStepNote(getQuantizedStep(), &stepRow, &stepColumn))
        manager->setPadColor(uint32_t(stepRow), uint32_t(stepColumn), gr_keyColor(column, row));
    if (interval >= 0) {
        // Octave and base note can push the sum outside what MIDI allows, so the note is held to 0
        // to 127 before the event is made.
        const float n = float(std::clamp(note, 0, 127));
        MidiEvent* e = pressed ? MidiEvent::createNoteOn(MM(), 0, n, kPlayVelocity)
                               : MidiEvent::createNoteOff(MM(), 0, n, kPlayVelocity);
        addRealtimeRecEvent(e);
    } else {
        playHold = pressed ? 1 : 0;
    }
    manager->setPadColor(row, column, pressed ? kPadRed : gr_keyColor(column, row));
    return 0;
}

void MonoNote::gr_UpdateNewStep_Play(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    // A held non-key pad mutes the steps as they play.
    if (playHold) {
        const int32_t step = getQuantizedStep();
        if (step >= 0)
            setParamNotify(kMuteStep, uint32_t(step), ParamValue::fromInt(1));
    }
    int32_t row = 0, column = 0;
    // The old pad is restored before the new one is painted. When two successive steps share a
    // note they share a pad, and the reverse order would wipe out the red just drawn.
    if (prevStep >= 0 && padForStepNote(prevStep, &row, &column))
        manager->setPadColor(uint32_t(row), uint32_t(column), gr_keyColor(uint32_t(column), uint32_t(row)));
    if (newStep >= 0 && padForStepNote(newStep, &row, &column))
        manager->setPadColor(uint32_t(row), uint32_t(column), kPadRed);
}

// --- controls page ---

void MonoNote::gr_UpdateFullGrid_SeqControlsExtra(GridRemote*, uint32_t* buffer, uint32_t, uint32_t)
{
    if (!buffer)
        return;
    // Column 0 stands for octave 2 and column 7 for octave 9. Lower octaves are shown on column 0,
    // and higher ones light no pad. The buffer must hold all 64 pads, as rows 5 to 7 are written
    // regardless of the size arguments.
    const int32_t octaveColumn = std::max(noteIntAt(kOctave) - 2, 0);
    if (octaveColumn < int32_t(kMonoGridSize))
        buffer[5 * kMonoGridSize + uint32_t(octaveColumn)] = kPadRed;
    for (uint32_t c = 0; c < kMonoGridSize; ++c) {
        buffer[6 * kMonoGridSize + c] = kMonoKeyBlackRow[c];
        buffer[7 * kMonoGridSize + c] = kPadDimAmber;
    }
    // The selected key is painted after both keyboard rows, or the loop above would cover it. The
    // position from keyForNote is checked before it is used as an index, so an unexpected result
    // cannot write outside the grid.
    const int32_t key = noteIntAt(kKey);
    if (key >= 0 && key <= 11) {
        int32_t row = 0, column = 0;
        keyForNote(key, &row, &column, 4);
        if (row >= 0 && row < int32_t(kMonoGridSize) && column >= 0 && column < int32_t(kMonoGridSize))
            buffer[uint32_t(row) * kMonoGridSize + uint32_t(column)] = kPadRed;
    }
}

uint32_t MonoNote::gr_HandleGridButton_SeqControls(GridRemote* manager, uint32_t row, uint32_t column,
                                                   uint32_t pressed, uint32_t* colour, uint32_t* style)
{
    // The Octave and Key rows act on presses alone, but every event, releases included, goes on to
    // the base class below.
    if (manager && pressed && column < kMonoGridSize) {
        if (row == 5) {
            const int32_t oldColumn = std::max(noteIntAt(kOctave) - 2, 0);
            // The old pad is cleared before the new one is lit, so pressing the octave already
            // selected leaves it red. The column is turned back into an octave by adding 2: column
            // 3 selects octave 5.
            if (oldColumn < int32_t(kMonoGridSize))
                manager->setPadColor(5, uint32_t(oldColumn), kPadOff);
            setParamNotify(kOctave, 0, ParamValue::fromInt(int32_t(column) + 2));
            manager->setPadColor(5, column, kPadRed);
        } else if (row == 6 || row == 7) {
            // A pad whose result is outside 0 to 11 is no key, and pressing it leaves both the key
            // and the colours alone.
            const int32_t key = noteForKey(int32_t(row), int32_t(column));
            if (key >= 0 && key <= 11) {
                const int32_t oldKey = noteIntAt(kKey);
                if (oldKey >= 0 && oldKey <= 11) {
                    // The former key has to get its resting colour back, which depends on its row:
                    // dim green in the black-key row, dim amber in the white-key row. This is done
                    // before the new key is lit, so choosing the same key again ends red.
                    int32_t oldRow = 0, oldColumn = 0;
                    keyForNote(oldKey, &oldRow, &oldColumn, 4);
                    if (oldRow >= 6 && oldRow <= 7 && oldColumn >= 0 && oldColumn < int32_t(kMonoGridSize))
                        manager->setPadColor(uint32_t(oldRow), uint32_t(oldColumn),
                                             oldRow == 6 ? kPadDimGreen : kPadDimAmber);
                }
                setParamNotify(kKey, 0, ParamValue::fromInt(key));
                manager->setPadColor(row, column, kPadRed);
            }
        }
    }
    NoteSequencer::gr_HandleGridButton_SeqControls(manager, row, column, pressed, colour, style);
    // Set after the base call so that whatever style the base class chose is replaced.
    if (style)
        *style = 0;
    return 0;
}

// --- glide page ---

void MonoNote::glideColumn(int32_t step, uint32_t highlight, uint32_t* out)
{
    valueBarColors(out, kMonoGridSize, kPadYellow, kPadAmber, highlight, stepPitchGlide(step));
}

void MonoNote::gr_UpdateFullGrid_Glide(GridRemote* manager, uint32_t* buffer, uint32_t, uint32_t columns)
{
    if (!buffer)
        return;
    // The glide page uses the same section as the EDIT page, so switching between them on a
    // controller keeps the same eight steps in view.
    const int32_t section = gridSection(manager);
    const uint32_t count = std::min(columns, kMonoGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kMonoGridSize];
        glideColumn(int32_t(c) + section * int32_t(kMonoGridSize), 0, colours);
        copyGridColumn(buffer, colours, c);
    }
}

void MonoNote::lpadUpdateFullGlidePage(uint32_t* buffer, uint32_t, uint32_t columns)
{
    if (!buffer)
        return;
    const uint32_t count = std::min(columns, kMonoGridSize);
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t colours[kMonoGridSize];
        glideColumn(int32_t(c) + localGridSection * int32_t(kMonoGridSize), 0, colours);
        copyGridColumn(buffer, colours, c);
    }
}

void MonoNote::gr_UpdateNewStep_Glide(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        uint32_t colours[kMonoGridSize];
        glideColumn(step, highlight, colours);
        manager->setColumnColors(column, colours, kMonoGridSize);
    });
}

// Shared by controller and local grid, which differ only in where the section comes from; the
// manager is unused, so lpadHandleGridButtonGlide can pass null. The pressed pad's colour is
// handed back through the pointer instead of being painted here, and 1 is returned when the press
// was taken.
uint32_t MonoNote::glidePress(GridRemote*, uint32_t row, uint32_t column, uint32_t pressed, int32_t section,
                              uint32_t* colour, uint32_t* style)
{
    if (!pressed || row >= kMonoGridSize || column >= kMonoGridSize)
        return 0;
    const int32_t step = int32_t(column) + section * int32_t(kMonoGridSize);
    const float current = stepPitchGlide(step);
    float value = rowValue(int32_t(row));
    // The bottom pad of a step that shows only that pad switches the glide off.
    if (value == 0.125f && current > 0.0f && current <= 0.125f)
        value = 0.0f;
    setStepFloat(kPitchGlide, step, value);
    if (colour)
        *colour = value == 0.0f ? kPadOff : kPadYellow;
    if (style)
        *style = 2;
    return 1;
}

uint32_t MonoNote::gr_HandleGridButton_Glide(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                             uint32_t* colour, uint32_t* style)
{
    return glidePress(manager, row, column, pressed, gridSection(manager), colour, style);
}

uint32_t MonoNote::lpadHandleGridButtonGlide(uint32_t row, uint32_t column, uint32_t pressed, uint32_t* colour,
                                             uint32_t* style)
{
    return glidePress(nullptr, row, column, pressed, localGridSection, colour, style);
}

// --- remote pages of knob and button controllers ---

void MonoNote::createPageRemotes(uint32_t pageSize, uint32_t buttonPageSize, ArrayList** knobList,
                                 ArrayList** buttonList)
{
    ostrel_base::MemoryManager* mm = MM();
    // Two control pages plus the 13 rows of the table make 15, and both lists are created for that
    // count.
    constexpr uint32_t kPageCount = 2 + sizeof(kMonoSectionedPages) / sizeof(kMonoSectionedPages[0]);
    ArrayList* knobs = ArrayList::create(mm, kPageCount);
    ArrayList* buttons = ArrayList::create(mm, kPageCount);
    log("Module.createPageRemotes, knobList: %p btnList: %p\n", static_cast<void*>(knobs), static_cast<void*>(buttons));
    // The results are handed out before the null check, so a caller sees a null for a list that
    // could not be created and an empty list for the other.
    if (knobList)
        *knobList = knobs;
    if (buttonList)
        *buttonList = buttons;
    if (!knobs || !buttons)
        return;
    auto name = [mm](const char* text) { return ostrel_base::String::create(mm, text); };
    // Pages are added to both lists in step, so that position n in the knob list and position n in
    // the button list belong together. Adding a page to one list alone would shift every pair
    // after it.
    knobs->add(ostrel_model::StandardPageRemote::createWithParams(mm, name("SEQ CTL 1"), kMonoCtlKnobs1));
    knobs->add(ostrel_model::StandardPageRemote::createWithParams(mm, name("SEQ CTL 2"), kMonoCtlKnobs2));
    buttons->add(ostrel_model::StandardPageRemote::createWithParams(mm, name("Seq Ctl 1"), kMonoCtlButtons));
    buttons->add(ostrel_model::StandardPageRemote::createWithParams(mm, name("Seq Ctl 2"), kMonoCtlButtons));
    // The sequence length is read once for all pages, and an empty sequence counts as one step so
    // that no page is built for zero steps.
    const uint32_t steps = uint32_t(std::max(seqSize(), 1));
    for (const MonoRemotePage& p : kMonoSectionedPages) {
        knobs->add(ostrel_model::SectionedPageRemote::create(mm, name(p.knobName), pageSize, p.knobParam, steps));
        buttons->add(
            ostrel_model::SectionedPageRemote::create(mm, name(p.buttonName), buttonPageSize, p.buttonParam, steps));
    }
    log(".. final num pages: %d\n", int(knobs->size()));
}

} // namespace ostrel_module
