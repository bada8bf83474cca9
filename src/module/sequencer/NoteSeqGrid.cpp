// The note sequencer's pad-grid pages: one page per per-step timing and expression value
// (gate, velocity, divide, random jump, step length, groove, step repeat, probability), each
// a column per step with the playing step highlighted; the glide page left to the
// subclasses; the semitone page on the framework's pad keyboard; scene buttons whose second
// press reaches an alternate page; the edit menu; column controls; and the redraw marks of
// the parameters each page shows.
//
// Threads: the engine thread only (checked at every entry in debug builds). Drawing reads
// parameters by position; presses and column controls write them through the framework.
// gr_UpdateNewStep runs from render: it fills columns on the stack, neither allocates nor
// locks, and sends nothing while the manager is busy.

#include "module/sequencer/NoteSequencer.h"

#include "base/String.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleRemoteInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::GridRemote;
using ostrel_model::ModuleRemoteInfo;
using ostrel_model::RemoteManager;

namespace {

using NSeq = NoteSequencer;

// Serves as pads per column, columns per page, steps per section and the stride of the colour
// buffers (row x 8 + column). The stack columns below are sized by it, so the bar functions may
// write only indexes 0 to 7.
constexpr uint32_t kNoteGridSize = 8;

// How a value page draws its columns.
enum class NoteSeqBar { Value, StepLen, Divide, Repeat, Groove };

// One row drives drawing, step redraws and presses of a page alike, so a change here alters all
// three. A colour of 0 never reaches a pad: divide and step-repeat presses write no pad colour,
// and a groove press replaces it with kPadOff.
struct NoteSeqValuePage {
    uint32_t page;
    uint32_t paramId;
    NoteSeqBar bar;
    uint32_t colour; // lit colour of a plain value bar, the press colour
    bool gateRows;   // the gate page's row values (0.9 on row 1)
};

constexpr NoteSeqValuePage kNoteSeqValuePages[] = {
    {NSeq::kPageGate, NSeq::kGateLen, NoteSeqBar::Value, NSeq::kPadDimGreen, true},
    {NSeq::kPageVelocity, NSeq::kVelocity, NoteSeqBar::Value, NSeq::kPadDimRed, false},
    {NSeq::kPageDivide, NSeq::kDivide, NoteSeqBar::Divide, 0, false},
    {NSeq::kPageRandomJump, NSeq::kRandomJump, NoteSeqBar::Value, NSeq::kPadDimAmber, false},
    {NSeq::kPageStepLen, NSeq::kStepLen, NoteSeqBar::StepLen, NSeq::kPadAmber, false},
    {NSeq::kPageGroove, NSeq::kGroove, NoteSeqBar::Groove, 0, false},
    {NSeq::kPageStepRepeat, NSeq::kStepRepeat, NoteSeqBar::Repeat, 0, false},
    {NSeq::kPageProbability, NSeq::kProbability, NoteSeqBar::Value, NSeq::kPadDimGreen, false},
};

// Returns a pointer into the constant table, so it stays valid for good. Null means the page has
// no per-step value bar, and callers test for it before they use the entry.
const NoteSeqValuePage* noteSeqValuePage(uint32_t page)
{
    for (const NoteSeqValuePage& p : kNoteSeqValuePages)
        if (p.page == page)
            return &p;
    return nullptr;
}

// Column controls: (page, parameter, minimum, maximum).
struct NoteSeqColumnControl {
    uint32_t page;
    uint32_t paramId;
    float min, max;
};

// The ranges can be wider than what the pads set: divide pads write 1 to 8 while a control reaches
// 16, and groove pads write -0.5 to 0.5 while a control reaches -1 to 1. The bars then show such a
// value as full.
constexpr NoteSeqColumnControl kNoteSeqColumnControls[] = {
    {NSeq::kPageGate, NSeq::kGateLen, 0.0f, 1.0f},         {NSeq::kPageVelocity, NSeq::kVelocity, 0.0f, 1.0f},
    {NSeq::kPageDivide, NSeq::kDivide, 1.0f, 16.0f},       {NSeq::kPageRandomJump, NSeq::kRandomJump, 0.0f, 1.0f},
    {NSeq::kPageStepLen, NSeq::kStepLen, 1.0f, 16.0f},     {NSeq::kPageGroove, NSeq::kGroove, -1.0f, 1.0f},
    {NSeq::kPageStepRepeat, NSeq::kStepRepeat, 1.0f, 8.0f}, {NSeq::kPageGlide, NSeq::kPitchGlide, 0.0f, 1.0f},
    {NSeq::kPageProbability, NSeq::kProbability, 0.0f, 1.0f},
};

// Indexed by page number. A null entry marks a page without a name, for which getPageName returns
// null.
constexpr const char* kNoteSeqPageNames[16] = {
    "EDIT",     "PLAY",    "START/END, SKIP", "SEQ CONTROLS", "GATE",     "VELOCITY", "DIVIDE", "RND JUMP",
    "STEP LEN", "GROOVE",  "STEP REPEAT",     "PITCH GLIDE",  "ALT EDIT", nullptr,    nullptr,  "PROBABILITY"};

// Step Length Mode 0: the StepLen of rows 0 to 7, and the row of StepLen 1 to 16.
constexpr float kNoteSeqStepLenOfRow[8] = {14.0f, 13.0f, 12.0f, 11.0f, 9.0f, 7.0f, 6.0f, 2.0f};
// The inverse of the table above, with the gaps filled. Each row's own length leads back to that
// row, as 11 does to row 3, while a length between two rows borrows a neighbour: 10 also shows on
// row 3, and a press there then writes 11.
constexpr int32_t kNoteSeqRowOfStepLen[16] = {7, 7, 7, 7, 6, 6, 5, 4, 4, 3, 3, 2, 1, 0, 0, 0};

// Indexed by row from the top, while the bars count from the bottom: entry 0 colours the pad for
// value 8 and entry 7 the pad for value 1.
constexpr uint32_t kNoteSeqDivideLit[8] = {NSeq::kPadRed, NSeq::kPadDimRed, NSeq::kPadAmber, NSeq::kPadDimAmber,
                                           NSeq::kPadRed, NSeq::kPadDimRed, NSeq::kPadAmber, NSeq::kPadDimAmber};
constexpr uint32_t kNoteSeqRepeatLit[8] = {NSeq::kPadRed, NSeq::kPadDimRed, NSeq::kPadGreen, NSeq::kPadDimGreen,
                                           NSeq::kPadRed, NSeq::kPadDimRed, NSeq::kPadGreen, NSeq::kPadDimGreen};

// The parameters whose change redraws each page (besides those every page redraws for).
constexpr uint32_t kNoteSeqEditIds[] = {21,  238, 242, 310, 311, 312, 313, 359, 360, 361, 362, 363,
                                        364, 365, 366, 457, 458, 459, 473, 485, 486};
constexpr uint32_t kNoteSeqPlayIds[] = {21};
constexpr uint32_t kNoteSeqStartEndIds[] = {14, 15, 22};
constexpr uint32_t kNoteSeqControlsIds[] = {19, 20, 36, 37, 41, 166, 167, 168, 217, 547, 548, 549, 566};
constexpr uint32_t kNoteSeqDivideIds[] = {240, 487, 488};

// Taking the array by reference lets the compiler deduce its length, so the id lists can grow or
// shrink without a separate count to keep in step.
template <size_t Count>
bool noteSeqListed(const uint32_t (&ids)[Count], uint32_t id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Decides only for the page on show. The divide page has its own id list and so does not fall
// through to the value-page rule in the default branch; a page known to neither the switch nor the
// value table redraws for nothing here.
bool noteSeqPageShows(uint32_t page, uint32_t id)
{
    switch (page) {
    case NSeq::kPageEdit:
    case NSeq::kPageAltEdit:
        return noteSeqListed(kNoteSeqEditIds, id);
    case NSeq::kPagePlay:
        return noteSeqListed(kNoteSeqPlayIds, id);
    case NSeq::kPageStartEnd:
        return noteSeqListed(kNoteSeqStartEndIds, id);
    case NSeq::kPageControls:
        return noteSeqListed(kNoteSeqControlsIds, id);
    case NSeq::kPageDivide:
        return noteSeqListed(kNoteSeqDivideIds, id);
    case NSeq::kPageGlide:
        return id == NSeq::kPitchGlide;
    case NSeq::kPageSemitone:
        return id == NSeq::kSemitoneOffset;
    default:
        // The value pages redraw for their own parameter; Probability's page included, so
        // a change made elsewhere never leaves a stale bar on it.
        if (const NoteSeqValuePage* p = noteSeqValuePage(page))
            return id == p->paramId;
        return false;
    }
}

// The groove bar's pad count: round(clamp(v, -0.5, 0.5) x 8), 0 for a value that is no
// number.
int32_t noteSeqGrooveRows(float v)
{
    // std::clamp passes a NaN through and lround gives no defined result for one, so it is sorted
    // out first.
    if (std::isnan(v))
        return 0;
    // The result lies in -4 to 4, which is what keeps grooveBarColors inside its eight rows. For
    // example 0.8 clamps to 0.5 and gives 4, 0.1 gives round(0.8) = 1, and 0.05 gives round(0.4) =
    // 0. Halves round away from zero, so -0.0625 gives -1.
    return int32_t(std::lround(double(std::clamp(v, -0.5f, 0.5f)) * 8.0));
}

} // namespace

// --- records and names ---

ModuleRemoteInfo* NoteSequencer::createModuleRemoteInfo(RemoteManager* manager)
{
    ModuleRemoteInfo* info = Sequencer::createModuleRemoteInfo(manager);
    // -1 is the mark for "no step redraw skipped" that gr_UpdateNewStep tests. Any value from 0 up
    // would be taken as a step still lit on the controller and would replace the first real
    // previous step.
    if (info)
        info->setRangeStart(-1);
    return info;
}

ostrel_base::String* NoteSequencer::getPageName(GridRemote* manager)
{
    // The bounds test has to come before the table lookup, because the page number comes from the
    // record and need not be below 16.
    const uint32_t page = getGridPage(manager);
    if (page >= std::size(kNoteSeqPageNames) || !kNoteSeqPageNames[page])
        return nullptr;
    return ostrel_base::String::create(MM(), kNoteSeqPageNames[page]);
}

// --- dispatch ---

void NoteSequencer::gr_UpdateFullGrid(GridRemote* manager, uint32_t* colours, uint32_t columns, uint32_t rows)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid");
    if (!colours)
        return;
    ModuleRemoteInfo* info = findGridRecord(manager);
    // A manager without a record is treated as showing page 0, here and in the step and parameter
    // handlers, so that the three agree on what is on the grid.
    const uint32_t page = info ? info->getPageIndex() : 0;
    log("MonoNote, GR_updateFullGrid, curr octave: %d section: %d page: %d\n", int(info ? info->getLpadPart() : 0),
        int(info ? info->getSectionIndex() : 0), int(page));
    // Mind the argument order: this method and the Sequencer version take columns before rows,
    // while the page methods take rows before columns. Both pairs are plain uint32_t, so the
    // compiler will not notice a swap.
    switch (page) {
    case kPagePlay:
        log("MonoNote, GR_updateFullGrid, PLAY\n");
        Sequencer::gr_UpdateFullGrid(manager, colours, columns, rows);
        break;
    case kPageGate:
        gr_UpdateFullGrid_Gate(manager, colours, rows, columns);
        break;
    case kPageVelocity:
        gr_UpdateFullGrid_Velocity(manager, colours, rows, columns);
        break;
    case kPageDivide:
        gr_UpdateFullGrid_Divide(manager, colours, rows, columns);
        break;
    case kPageRandomJump:
        gr_UpdateFullGrid_RandomJump(manager, colours, rows, columns);
        break;
    case kPageStepLen:
        gr_UpdateFullGrid_StepLen(manager, colours, rows, columns);
        break;
    case kPageGroove:
        gr_UpdateFullGrid_Groove(manager, colours, rows, columns);
        break;
    case kPageStepRepeat:
        gr_UpdateFullGrid_StepRepeat(manager, colours, rows, columns);
        break;
    case kPageGlide:
        gr_UpdateFullGrid_Glide(manager, colours, rows, columns);
        break;
    case kPageProbability:
        gr_UpdateFullGrid_Probability(manager, colours, rows, columns);
        break;
    case kPageSemitone:
        gr_UpdateFullGrid_Semitone(manager, colours, rows, columns);
        break;
    default:
        // The edit, start/end and controls pages are the sequencer's.
        Sequencer::gr_UpdateFullGrid(manager, colours, columns, rows);
        break;
    }
}

uint32_t NoteSequencer::gr_HandleGridPress(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                           uint32_t* colour, uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleGridPress");
    // The return value and the use of colour and style are each page's own: some answer 1 and fill
    // in the pressed pad, others answer 0 after sending the pads themselves.
    switch (getGridPage(manager)) {
    case kPageGate:
        return gr_HandleGridButton_Gate(manager, row, column, pressed, colour, style);
    case kPageVelocity:
        return gr_HandleGridButton_Velocity(manager, row, column, pressed, colour, style);
    case kPageDivide:
        return gr_HandleGridButton_Divide(manager, row, column, pressed, colour, style);
    case kPageRandomJump:
        return gr_HandleGridButton_RandomJump(manager, row, column, pressed, colour, style);
    case kPageStepLen:
        return gr_HandleGridButton_StepLen(manager, row, column, pressed, colour, style);
    case kPageGroove:
        return gr_HandleGridButton_Groove(manager, row, column, pressed, colour, style);
    case kPageStepRepeat:
        return gr_HandleGridButton_StepRepeat(manager, row, column, pressed, colour, style);
    case kPageGlide:
        return gr_HandleGridButton_Glide(manager, row, column, pressed, colour, style);
    case kPageProbability:
        return gr_HandleGridButton_Probability(manager, row, column, pressed, colour, style);
    case kPageSemitone:
        return gr_HandleGridButton_Semitone(manager, row, column, pressed, colour, style);
    default:
        // The edit, play, start/end and controls pages and the edit menu are the sequencer's.
        return Sequencer::gr_HandleGridPress(manager, row, column, pressed, colour, style);
    }
}

void NoteSequencer::gr_UpdateNewStep(GridRemote* manager, int32_t prevStep, int32_t newStep)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateNewStep");
    // Only a manager in module-edit mode has this module's page on its pads, so in other modes the
    // step change is dropped without touching the record.
    if (!manager || manager->getMode() != GridRemote::kModeModuleEdit)
        return;
    ModuleRemoteInfo* info = findGridRecord(manager);
    // A grid remote that is not a RemoteManager makes this cast null. It then has no busy state to
    // ask for and is drawn on every step.
    auto* rm = dynamic_cast<RemoteManager*>(manager);
    // A busy controller gets no step redraws; its record keeps the first step left drawn as
    // current, which the next redraw puts back to normal.
    if (rm && rm->isBusy()) {
        log(">>>NoteSeq THROT, lpadPrev: %d\n", int(getLpadPrev()));
        // Only the first skipped step is kept, since that is the one still lit. If the moves 3 to
        // 4 and 4 to 5 are skipped, the record holds 3; overwriting it with 4 would leave the
        // column of step 3 highlighted.
        if (info && info->getRangeStart() == -1)
            info->setRangeStart(prevStep);
        return;
    }
    // Continuing that case, the move 5 to 6 is drawn as 3 to 6: step 3 goes back to normal and
    // step 6 lights up. The mark is reset to -1 at once so that the next busy spell can record its
    // own first step.
    if (info && info->getRangeStart() >= 0) {
        prevStep = info->getRangeStart();
        info->setRangeStart(-1);
    }
    switch (info ? info->getPageIndex() : 0) {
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
    case kPageControls:
        gr_UpdateNewStep_SeqControls(manager, prevStep, newStep);
        break;
    case kPageGate:
        gr_UpdateNewStep_Gate(manager, prevStep, newStep);
        break;
    case kPageVelocity:
        gr_UpdateNewStep_Velocity(manager, prevStep, newStep);
        break;
    case kPageDivide:
        gr_UpdateNewStep_Divide(manager, prevStep, newStep);
        break;
    case kPageRandomJump:
        gr_UpdateNewStep_RandomJump(manager, prevStep, newStep);
        break;
    case kPageStepLen:
        gr_UpdateNewStep_StepLen(manager, prevStep, newStep);
        break;
    case kPageGroove:
        gr_UpdateNewStep_Groove(manager, prevStep, newStep);
        break;
    case kPageStepRepeat:
        gr_UpdateNewStep_StepRepeat(manager, prevStep, newStep);
        break;
    case kPageGlide:
        gr_UpdateNewStep_Glide(manager, prevStep, newStep);
        break;
    case kPageProbability:
        gr_UpdateNewStep_Probability(manager, prevStep, newStep);
        break;
    case kPageSemitone:
        gr_UpdateNewStep_Semitone(manager, prevStep, newStep);
        break;
    default:
        break;
    }
}

void NoteSequencer::gr_ParamChanged(RemoteManager* manager, uint32_t paramId, uint32_t, const ParamValue&)
{
    OSTREL_GRID_ENTRY(this, "gr_ParamChanged");
    auto* grid = dynamic_cast<GridRemote*>(manager);
    if (!grid || grid->getMode() != GridRemote::kModeModuleEdit)
        return;
    ModuleRemoteInfo* info = findModuleRemoteInfo(manager);
    const uint32_t page = info ? info->getPageIndex() : 0;
    // These ids mark the grid dirty whatever page is shown. The method itself draws nothing; it
    // only sets the mark, so several changes in a row cost no more than one mark each.
    const bool always = paramId == 0 || paramId == kRandomize || paramId == kGridRedrawIdA || paramId == kGridRedrawIdB;
    if (always || noteSeqPageShows(page, paramId))
        grid->setModuleGridDirty();
}

void NoteSequencer::gr_HandleColumnControl(GridRemote* manager, uint32_t column, uint32_t value, uint32_t relative)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleColumnControl");
    const uint32_t page = getGridPage(manager);
    if (page == kPageEdit || page == kPageAltEdit) {
        gr_HandleColumnControl_Edit(manager, column, value, relative);
        return;
    }
    // Each page occurs once in the table, so at most one parameter is written for a movement. A
    // page without an entry ignores its column controls.
    for (const NoteSeqColumnControl& c : kNoteSeqColumnControls)
        if (c.page == page)
            handleGridForParam(manager, column, value, relative, c.paramId, c.min, c.max);
}

void NoteSequencer::handleGridForParam(GridRemote* manager, uint32_t column, uint32_t value, uint32_t relative,
                                       uint32_t paramId, float min, float max)
{
    // PitchGlide belongs to the subclasses: a module without it has nothing to set.
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    if (!meta || !meta->getParamMetaById(paramId))
        return;
    const int32_t section = getGateSection(manager);
    // A section below 0 counts as 0, which keeps the unsigned arithmetic from wrapping. Column 2
    // in section 1 is step 2 + 1 x 8 = 10.
    const uint32_t step = column + uint32_t(section > 0 ? section : 0) * kNoteGridSize;
    float next = 0.0f;
    // A relative value gives only a direction: below 65 goes up, 65 and above goes down, by one
    // hundredth of the range whatever its size, and stops at the limits. For divide (1 to 16) that
    // is 0.15, so 15.9 goes to 16 and not 16.05. An absolute value maps 0 to the minimum and 127
    // to the maximum.
    if (relative) {
        const float current = getIndexedFloatParam(paramId, step);
        const float increment = (max - min) * 0.01f;
        next = value < 65 ? std::min(current + increment, max) : std::max(current - increment, min);
    } else {
        next = min + (max - min) * float(value) / 127.0f;
    }
    log("NoteSeq.handleGridForParam: %p value: %f\n", reinterpret_cast<void*>(uintptr_t(paramId)), double(next));
    setParamNotify(paramId, step, ParamValue::fromFloat(next));
}

// --- scene buttons and the edit menu ---

void NoteSequencer::setGridPageAndState(GridRemote* manager, uint32_t page, int32_t button, int32_t state)
{
    ModuleRemoteInfo* info = gridRecord(manager);
    if (!info)
        return;
    info->setPageIndex(page);
    // A negative button or state changes the page alone, so a caller can pass -1, -1 to leave
    // every button's memory of its alternate page as it was.
    if (button >= 0 && state >= 0)
        info->setPageButtonState(uint32_t(button), uint32_t(state));
}

uint32_t NoteSequencer::handleSceneBtn(GridRemote* manager, uint32_t index, uint32_t pressed, uint32_t* colour,
                                       uint32_t* style)
{
    OSTREL_GRID_ENTRY(this, "handleSceneBtn");
    // Releases are ignored, so one push of a button switches pages once and not twice.
    if (!pressed || !manager)
        return 0;
    clearEndHeld();
    const uint32_t shift = manager->getButtonState(GridRemote::kShiftButton);
    log("NoteSeq.handleSceneBtn, user2: %d\n", int(shift));
    // With shift held the buttons act on the sequence instead of the page. This branch returns 0
    // and leaves page, button states, colour and style alone; indexes without an action do
    // nothing.
    if (shift) {
        log("action btn!\n");
        switch (index) {
        case 3:
            doubleSeq();
            break;
        case 4:
            startShiftLeft();
            break;
        case 5:
            startShiftRight();
            break;
        case 6:
            startInvertValues();
            break;
        case 7:
            randomizeBySetting();
            manager->requestFullRedraw();
            break;
        default:
            break;
        }
        return 0;
    }
    uint32_t shownColour = kPadGreen;
    ModuleRemoteInfo* info = gridRecord(manager);
    const uint32_t current = info ? info->getPageIndex() : 0;
    // The state is read only for an index the record has room for; other indexes count as state 0.
    const uint32_t state = info && index < ModuleRemoteInfo::kPageButtonCount ? info->getPageButtonState(index) : 0;

    // The alternate page of a button: its second press reaches it, and the button keeps
    // returning there until it is pressed on the alternate page itself.
    uint32_t alternate = 0;
    // An alternate of 0 stands for "none", so page 0 cannot be an alternate in this scheme. Button
    // 3 gets one only if the module has a semitone page; without it the button is handled by its
    // own branch below.
    switch (index) {
    case 3:
        log("NoteSeq, set page : %d curr: %d state: %d\n", 3, int(current), int(state));
        alternate = hasSemitoneOffsetPage() ? kPageSemitone : 0;
        break;
    case 4:
        alternate = kPageStepLen;
        break;
    case 5:
        alternate = kPageGroove;
        break;
    case 6:
        alternate = kPageStepRepeat;
        break;
    case 7:
        alternate = kPageProbability;
        break;
    default:
        break;
    }
    if (alternate) {
        // Traced for button 5 from page 1 with state 0: the first press shows page 5, the second
        // shows groove and sets state 1. After a visit to page 2, the state still being 1, a press
        // goes straight to groove. One more press there finds the alternate on show, so it returns
        // to page 5 with state 0.
        if (current == index || (state == 1 && current != alternate)) {
            setGridPageAndState(manager, alternate, int32_t(index), 1);
            shownColour = kPadRed;
            if (alternate == kPageProbability)
                log("NoteSeq : LPAD scene btn, page to probability\n");
        } else {
            setGridPageAndState(manager, index, int32_t(index), 0);
        }
    } else if (index == 3) {
        setGridPageAndState(manager, kPageControls, 3, 0);
    } else if (index == 0 && getTypeCode() == kDrumSeqTypeCode) {
        log("NoteSeq, set page : %d curr: %d state: %d\n", 0, int(current), int(state));
        // On a drum sequencer button 0 swaps the edit and alternate edit pages in the same way,
        // with one exception: from the gate page it goes to the plain edit page even if its state
        // is 1, and the state drops to 0.
        if (current == kPageEdit || (state == 1 && current != kPageAltEdit && current != kPageGate)) {
            setGridPageAndState(manager, kPageAltEdit, 0, 1);
            shownColour = kPadRed;
        } else {
            setGridPageAndState(manager, kPageEdit, 0, 0);
        }
    } else {
        // The remaining buttons use their index as the page number and have no alternate, so no
        // state is written for them.
        setGridPageAndState(manager, index, -1, -1);
    }
    if (colour)
        *colour = shownColour;
    if (style)
        *style = 1;
    log("NoteSeq.handleSceneBtn, new page: %d\n", int(getGridPage(manager)));
    // Has to follow the page change, because pageChanged reads the new page back from the
    // manager's record.
    pageChanged(manager);
    return 1;
}

void NoteSequencer::gr_UpdateFullGrid_EditMenu(GridRemote*, uint32_t* colours, uint32_t, uint32_t)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid_EditMenu");
    log("NoteSequencer.gr_UpdateFullGrid_EditMenu\n");
    if (!colours)
        return;
    // Column 7 offers a page on each row and column 6 on rows 4 to 7, which is why its table
    // starts at row 4 and is read with r - 4. The other pads of the buffer keep what they held.
    constexpr uint32_t kColumn7[8] = {kPadRed,   kPadDimAmber, kPadYellow, kPadDimRed,
                                      kPadGreen, kPadDimGreen, kPadAmber,  kPadYellow};
    constexpr uint32_t kColumn6[4] = {kPadDimRed, kPadYellow, kPadRed, kPadGreen};
    for (uint32_t r = 0; r < kNoteGridSize; ++r)
        colours[r * kNoteGridSize + 7] = kColumn7[r];
    for (uint32_t r = 4; r < kNoteGridSize; ++r)
        colours[r * kNoteGridSize + 6] = kColumn6[r - 4];
}

uint32_t NoteSequencer::handleEditMenuBtn(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                          uint32_t*, uint32_t*)
{
    if (!pressed || !manager)
        return 0;
    clearEndHeld();
    if (column == 7 && row < kNoteGridSize) {
        // Rows 0 and 4 to 7 open the main page of a button that can have an alternate, so its
        // state goes to 0 and the next scene press starts from the main page. Rows 1 to 3 leave
        // the state as it is.
        const bool clears = row == 0 || row >= 4;
        setGridPageAndState(manager, row, clears ? int32_t(row) : -1, clears ? 0 : -1);
        log("NoteSeq.handleSceneBtn, new page: %d\n", int(row));
    } else if (column == 6 && (row == 0 || (row >= 4 && row < kNoteGridSize))) {
        // Row 0 opens the alternate edit page, and rows 4 to 7 open pages 8 to 11, so row 5 gives
        // page 9. State 1 is what handleSceneBtn reads as a button left on its alternate page.
        setGridPageAndState(manager, row == 0 ? kPageAltEdit : row + 4, int32_t(row), 1);
    }
    // This runs for a press on any pad of the menu, even one that picked no page. That costs
    // little, as pageChanged writes only a mode that differs. The full redraw then replaces the
    // menu's pads, and so no colour or style is handed back.
    pageChanged(manager);
    manager->requestFullRedraw();
    return 0;
}

void NoteSequencer::pageChanged(GridRemote* manager)
{
    struct EditMode {
        uint32_t page;
        uint32_t paramId;
        int32_t mode;
    };
    static constexpr EditMode kModes[] = {
        {kPageGate, kTimingEditMode, 0},     {kPageStepLen, kTimingEditMode, 2}, {kPageGroove, kTimingEditMode, 1},
        {kPageStepRepeat, kTimingEditMode, 3}, {kPageDivide, kTimingEditMode, 4}, {kPageAltEdit, kTimingEditMode, 4},
        {kPageVelocity, kTimbreEditMode, 0}, {kPageProbability, kTimbreEditMode, 1},
        {kPageRandomJump, kTimbreEditMode, 2}, {kPageGlide, kTimbreEditMode, 7},
    };
    const uint32_t page = getGridPage(manager);
    // Ties the edit-mode parameters to the page on the grid. Each page is listed once, so at most
    // one of the two is set and the other keeps its value; a page not listed changes neither.
    // Comparing first avoids a parameter write, and whatever follows from it, when the mode is
    // already right.
    for (const EditMode& m : kModes)
        if (m.page == page && noteIntAt(m.paramId) != m.mode)
            setIntParam(m.paramId, m.mode);
}

// --- the value pages ---

int32_t NoteSequencer::valuePageSection(GridRemote* manager, uint32_t page)
{
    // Each value page scrolls by its own section, so two pages can show different steps at once.
    // Results below 0 become 0, because callers turn the section into an unsigned step offset and
    // a negative one would wrap to a huge step.
    int32_t section = 0;
    switch (page) {
    case kPageGate:
        section = getGateSection(manager);
        break;
    case kPageVelocity:
        section = getVelocitySection(manager);
        break;
    case kPageDivide:
        section = getDivideSection(manager);
        break;
    case kPageRandomJump:
        section = getRandomJumpSection(manager);
        break;
    case kPageStepLen:
        section = getStepLenSection(manager);
        break;
    case kPageGroove:
        section = getGrooveSection(manager);
        break;
    case kPageStepRepeat:
        section = getStepRepeatSection(manager);
        break;
    case kPageProbability:
        section = getProbabilitySection(manager);
        break;
    default:
        break;
    }
    return section > 0 ? section : 0;
}

// Computes the eight colours of one step's column from the stored parameter; nothing is sent from
// here. Full redraws, step redraws and presses share it, so a bar looks the same whichever of them
// drew it. out must hold eight entries, with index 0 as the top row.
void NoteSequencer::valuePageColumn(uint32_t page, int32_t step, uint32_t highlight, uint32_t* out)
{
    const NoteSeqValuePage* p = noteSeqValuePage(page);
    // Clearing first matters for the step-length case, which sets a single pad and relies on the
    // rest being off. It also leaves a defined column when the page is not a value page.
    clearGridColors(out, kNoteGridSize);
    if (!p)
        return;
    const float v = noteStepFloat(p->paramId, step);
    switch (p->bar) {
    case NoteSeqBar::Value:
        valueBarColors(out, kNoteGridSize, p->colour, kPadAmber, highlight, v);
        break;
    case NoteSeqBar::Divide:
        divideBarColors(out, kNoteGridSize, highlight, v);
        break;
    case NoteSeqBar::Repeat:
        stepRepeatBarColors(out, kNoteGridSize, highlight, v);
        break;
    case NoteSeqBar::Groove:
        grooveBarColors(out, kNoteGridSize, highlight, v);
        break;
    case NoteSeqBar::StepLen: {
        uint32_t colour = kPadAmber;
        const int32_t row = rowForStepLen(step, &colour);
        out[row] = colour;
        break;
    }
    }
}

void NoteSequencer::drawValuePage(GridRemote* manager, uint32_t page, uint32_t* buffer, uint32_t rows,
                                  uint32_t columns)
{
    if (!buffer)
        return;
    const NoteSeqValuePage* p = noteSeqValuePage(page);
    // The bars that rise from the bottom need the whole column.
    if (!p || (rows != kNoteGridSize && (p->bar == NoteSeqBar::Value || p->bar == NoteSeqBar::Divide ||
                                         p->bar == NoteSeqBar::Repeat)))
        return;
    if (page == kPageRandomJump)
        log("NoteSequencer.gr_UpdateFullGrid_RandomJump, curr section: %d\n", int(getRandomJumpSection(manager)));
    const uint32_t count = std::min(columns, kNoteGridSize);
    // The buffer is filled with highlight 0, so a full redraw shows no playing step; the next
    // gr_UpdateNewStep brings it back. In section 2, column 3 shows step 3 + 2 x 8 = 19.
    for (uint32_t c = 0; c < count; ++c) {
        const int32_t step = int32_t(c + uint32_t(valuePageSection(manager, page)) * kNoteGridSize);
        uint32_t column[kNoteGridSize];
        valuePageColumn(page, step, 0, column);
        copyGridColumn(buffer, column, c);
    }
}

void NoteSequencer::newStepValuePage(GridRemote* manager, uint32_t page, int32_t prevStep, int32_t newStep)
{
    if (!manager)
        return;
    // Both the step left and the step entered go through the same lambda, which gets the highlight
    // flag to tell them apart. Columns are rebuilt from the parameter, so a value changed since
    // the last redraw is also brought up to date.
    forNewStepColumns(manager, prevStep, newStep, [&](int32_t step, uint32_t column, uint32_t highlight) {
        if (page == kPageStepLen) {
            // Single pads: the playing step's in red, the one before back to amber.
            uint32_t colour = kPadAmber;
            const int32_t row = rowForStepLen(step, &colour);
            manager->setPadColor(uint32_t(row), column, highlight ? kPadRed : kPadAmber);
            return;
        }
        uint32_t colours[kNoteGridSize];
        valuePageColumn(page, step, highlight, colours);
        manager->setColumnColors(column, colours, kNoteGridSize);
    });
}

// Turns a pad into a value, writes it, then shows it in one of two ways. With answer 1 the caller
// gets the pressed pad's colour and style; with answer 0 the whole column has been sent, since
// more than one pad may have changed. A release, a pad outside 8 x 8 or a page without a value bar
// returns 0 and writes nothing.
uint32_t NoteSequencer::pressValuePage(GridRemote* manager, uint32_t page, uint32_t row, uint32_t column,
                                       uint32_t pressed, uint32_t* colour, uint32_t* style)
{
    const NoteSeqValuePage* p = noteSeqValuePage(page);
    if (!pressed || !p || row >= kNoteGridSize || column >= kNoteGridSize)
        return 0;
    const int32_t step = int32_t(column + uint32_t(valuePageSection(manager, page)) * kNoteGridSize);
    // Read before the write below, since the presses that clear a value depend on what the step
    // held until now.
    const float current = noteStepFloat(p->paramId, step);
    float value = 0.0f;
    uint32_t answer = 1;
    uint32_t shownColour = p->colour;
    uint32_t shownStyle = 2;
    switch (p->bar) {
    case NoteSeqBar::Value:
        value = p->gateRows ? rowValueGate(int32_t(row)) : rowValue(int32_t(row));
        // A second press on the bottom pad of a step that shows only that pad clears it.
        if (value == 0.125f && current > 0.0f && current <= 0.125f)
            value = 0.0f;
        if (value == 0.0f)
            shownColour = kPadOff;
        break;
    case NoteSeqBar::StepLen:
        value = stepLenForRow(int32_t(row));
        shownStyle = 1;
        break;
    case NoteSeqBar::Divide:
    case NoteSeqBar::Repeat:
        // Counts from the bottom: row 7 gives 1 and row 0 gives 8.
        value = float(kNoteGridSize - row);
        answer = 0;
        break;
    case NoteSeqBar::Groove: {
        // Rows 3 and 4 are the pads next to the centre, for +0.125 and -0.125; rows 0 and 7 give
        // +0.5 and -0.5. Pressing the centre pad of a bar one pad long returns the step to 0. The
        // test uses the rounded count, so a groove of 0.1, which shows one pad, is cleared by row
        // 3 too.
        const int32_t n = noteSeqGrooveRows(current);
        if ((row == 3 && n == 1) || (row == 4 && n == -1))
            value = 0.0f;
        else
            value = row <= 3 ? float(4 - int32_t(row)) * 0.125f : float(int32_t(row) - 3) * -0.125f;
        shownColour = kPadOff;
        shownStyle = 0;
        answer = 0;
        break;
    }
    }
    // The sequence has to cover the step before a value is stored in it. If it cannot grow, the
    // press ends here with the parameter, colour and style untouched.
    if (!growSeqSizeFor(step))
        return 0;
    setParamNotify(p->paramId, uint32_t(step), ParamValue::fromFloat(value));
    if (!answer) {
        // The bars that change more than the pressed pad are sent at once.
        uint32_t colours[kNoteGridSize];
        // valuePageColumn reads the parameter again, so this must come after the write or the old
        // bar would be sent. It is drawn without highlight, even for the playing step, until the
        // next step redraw.
        valuePageColumn(page, step, 0, colours);
        if (manager)
            manager->setColumnColors(column, colours, kNoteGridSize);
    }
    // The divide and step-repeat presses leave the pressed pad to the column just sent.
    const bool writes = answer || p->bar == NoteSeqBar::Groove;
    if (colour && writes)
        *colour = shownColour;
    if (style && writes)
        *style = shownStyle;
    return answer;
}

// The methods from here to the probability page only bind a page number to the three shared
// routines, so a subclass or the dispatch can name a page while its behaviour comes from the
// value-page table.
void NoteSequencer::gr_UpdateFullGrid_Gate(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageGate, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_Gate(GridRemote* m, uint32_t r, uint32_t c, uint32_t p, uint32_t* col,
                                                 uint32_t* s)
{
    return pressValuePage(m, kPageGate, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_Gate(GridRemote* m, int32_t a, int32_t b) { newStepValuePage(m, kPageGate, a, b); }

void NoteSequencer::gr_UpdateFullGrid_Velocity(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageVelocity, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_Velocity(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                     uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageVelocity, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_Velocity(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageVelocity, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_RandomJump(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageRandomJump, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_RandomJump(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                       uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageRandomJump, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_RandomJump(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageRandomJump, a, b);
}

// Follows the common route but shows one pad per step instead of a bar, at the row rowForStepLen
// picks.
void NoteSequencer::gr_UpdateFullGrid_StepLen(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageStepLen, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_StepLen(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                    uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageStepLen, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_StepLen(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageStepLen, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_Divide(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageDivide, b, r, c);
}
// Returns 0 for a handled press as well as for an ignored one, because the column has already gone
// out; the step-repeat and groove presses do the same.
uint32_t NoteSequencer::gr_HandleGridButton_Divide(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                   uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageDivide, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_Divide(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageDivide, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_StepRepeat(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageStepRepeat, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_StepRepeat(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                       uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageStepRepeat, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_StepRepeat(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageStepRepeat, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_Groove(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageGroove, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_Groove(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                   uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageGroove, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_Groove(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageGroove, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_Probability(GridRemote* m, uint32_t* b, uint32_t r, uint32_t c)
{
    drawValuePage(m, kPageProbability, b, r, c);
}
uint32_t NoteSequencer::gr_HandleGridButton_Probability(GridRemote* m, uint32_t r, uint32_t c, uint32_t p,
                                                        uint32_t* col, uint32_t* s)
{
    return pressValuePage(m, kPageProbability, r, c, p, col, s);
}
void NoteSequencer::gr_UpdateNewStep_Probability(GridRemote* m, int32_t a, int32_t b)
{
    newStepValuePage(m, kPageProbability, a, b);
}

void NoteSequencer::gr_UpdateFullGrid_Glide(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    // The null test is made here so that the hook is called only with a buffer to draw into.
    if (buffer)
        lpadHook35(buffer, rows, columns);
}

// --- the bars ---

uint32_t NoteSequencer::grooveBarColors(uint32_t* out, uint32_t, uint32_t highlight, float v)
{
    // Writes eight pads without regard to the row count passed in, so out must have room for all
    // of them.
    const uint32_t unlit = highlight ? kPadYellow : kPadOff;
    const uint32_t lit = highlight ? kPadAmber : kPadGreen;
    for (uint32_t r = 0; r < kNoteGridSize; ++r)
        out[r] = unlit;
    const int32_t n = noteSeqGrooveRows(v);
    // A count of 0 lights the two centre pads in dim green, with or without highlight, so a step
    // without groove still shows where the middle is. Otherwise the bar grows away from the
    // centre: 2 lights rows 2 and 3, and -3 lights rows 4 to 6.
    if (n == 0) {
        out[3] = out[4] = kPadDimGreen;
    } else if (n > 0) {
        for (int32_t r = 4 - n; r <= 3; ++r)
            out[r] = lit;
    } else {
        for (int32_t r = 4; r <= 3 - n; ++r)
            out[r] = lit;
    }
    return lit;
}

uint32_t NoteSequencer::divideBarColors(uint32_t* out, uint32_t rows, uint32_t highlight, float v)
{
    const uint32_t unlit = highlight ? kPadYellow : kPadOff;
    if (rows != kNoteGridSize || !out)
        return unlit;
    for (uint32_t r = 0; r < kNoteGridSize; ++r) {
        // Row r stands for the value 8 - r and is lit once v reaches it. A divide of 3.5 lights
        // rows 5 to 7, a fraction adding no pad, and any value from 8 up fills the column. A NaN
        // fails the comparison and lights none.
        const bool lit = v >= float(kNoteGridSize - r);
        out[r] = lit ? (highlight ? kPadRed : kNoteSeqDivideLit[r]) : unlit;
    }
    return unlit;
}

uint32_t NoteSequencer::stepRepeatBarColors(uint32_t* out, uint32_t rows, uint32_t highlight, float v)
{
    // A wrong row count or a null buffer leaves out unwritten, so the caller's cleared column
    // stays as it was.
    if (rows != kNoteGridSize || !out)
        return kPadOff;
    for (uint32_t r = 0; r < kNoteGridSize; ++r) {
        const bool lit = v >= float(kNoteGridSize - r);
        // Uses the same thresholds as the divide bar, but the playing step turns one plain green
        // over yellow, where the divide bar turns red over yellow.
        out[r] = highlight ? (lit ? kPadGreen : kPadYellow) : (lit ? kNoteSeqRepeatLit[r] : kPadOff);
    }
    return kPadOff;
}

float NoteSequencer::stepLenForRow(int32_t row)
{
    // In mode 1 the rows are plain lengths, row 0 giving 8 and row 7 giving 1. Other modes use the
    // table, and a row outside it yields 12 rather than reading past the end.
    if (stepLengthMode() == 1)
        return float(int32_t(kNoteGridSize) - row);
    return row >= 0 && row < int32_t(kNoteGridSize) ? kNoteSeqStepLenOfRow[row] : 12.0f;
}

int32_t NoteSequencer::rowForStepLen(int32_t step, uint32_t* colour)
{
    if (colour)
        *colour = kPadAmber;
    const float v = stepLen(step);
    // Mirrors stepLenForRow in this mode, so a length of 5 shows on row 3 and pressing row 3
    // writes 5 again. A length above 8 shows on row 0.
    if (stepLengthMode() == 1)
        return v <= 8.0f && v >= 0.0f ? int32_t(8.0f - v) : 0;
    // Whole values 1 to 16 only; anything else (a damaged value included) shows on row 0.
    if (!(v >= 1.0f && v < 17.0f))
        return 0;
    // The range test above keeps the index within 0 to 15. Fractions are cut off, so 6.7 is looked
    // up as 6 and shows on row 6.
    return kNoteSeqRowOfStepLen[int32_t(v) - 1];
}

// --- the semitone page ---

void NoteSequencer::gr_UpdateFullGrid_Semitone(GridRemote*, uint32_t* buffer, uint32_t rows, uint32_t columns)
{
    if (!buffer)
        return;
    // Clamped so that adding 24 gives 0 to 48 and the unsigned division and remainder work on a
    // non-negative number. An offset of -5 becomes 19, which is octave 1 and degree 7.
    const int32_t offset = std::clamp(noteIntAt(kSemitoneOffset), -24, 24);
    int32_t column = -1, row = -1;
    const uint32_t found = gr_KeyboardColAndRowFor(uint32_t(offset + 24) / 12, uint32_t(offset + 24) % 12, &column, &row);
    rows = std::min(rows, kNoteGridSize);
    columns = std::min(columns, kNoteGridSize);
    // The keys are painted first and the selected one over them, as the other order would wipe out
    // the red pad. Note that gr_keyColor takes the column before the row, unlike gr_keyNoteForPad.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            buffer[r * kNoteGridSize + c] = gr_keyColor(c, r);
    // The position is tested against the clipped size as well as the found flag, so a key outside
    // the drawn area is left out instead of being written elsewhere in the buffer.
    if (found && row >= 0 && row < int32_t(rows) && column >= 0 && column < int32_t(columns))
        buffer[uint32_t(row) * kNoteGridSize + uint32_t(column)] = kPadRed;
}

uint32_t NoteSequencer::gr_HandleGridButton_Semitone(GridRemote* manager, uint32_t row, uint32_t column, uint32_t,
                                                     uint32_t*, uint32_t*)
{
    if (row >= kNoteGridSize || column >= kNoteGridSize)
        return 0;
    const int32_t octave = gr_octaveForRow(int32_t(row));
    const int32_t degree = gr_keyNoteForPad(row, column);
    log("NoteSeq octave: %d int: %d\n", int(octave), int(degree));
    // Degree 7 in octave -1 gives 7 - 12 = -5. A negative degree marks a pad without a note, and
    // results beyond two octaves either way are refused, so the stored offset stays within the
    // range the page can draw.
    const int32_t offset = degree + 12 * octave;
    if (degree < 0 || offset < -24 || offset > 24)
        return 0;
    // Lights the new key at once. The key chosen before is put back by a full redraw, for which
    // gr_ParamChanged marks the grid when kSemitoneOffset changes while this page is shown.
    if (manager)
        manager->setPadColor(row, column, kPadRed);
    setIntParam(kSemitoneOffset, offset);
    return 0;
}

} // namespace ostrel_module
