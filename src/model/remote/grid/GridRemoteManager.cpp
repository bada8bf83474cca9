/*
 * Turns pad, button and encoder messages from a grid dispatch into changes on session groups and
 * modules, and paints the result back as LED colours. The mode field picks what the 8x8 surface
 * means: 0 is presets, 1 is rack navigation, 2 is editing one module and 3 is the mixer. Messages
 * enter through handleEvent, which routes them to the handler for that mode; single LEDs leave as
 * queued MIDI, while columns and whole frames leave as queued messages to the dispatch. Rack edit
 * redraws are only flagged, and update() later renders them, flushes both queues and times long
 * presses, so it has to run regularly.
 */
#include "model/remote/grid/GridRemoteManager.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/GridThread.h"
#include "model/framework/Module.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "plat/HostTime.h"

#include <algorithm>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using GridDisp = GridRemoteDispatch;

namespace {

// The codes down to kOfflineRedraw are matched against the event type in handleEvent, so they have
// to equal the numbers the senders use.
constexpr uint32_t kToggleRta = 7567;
constexpr uint32_t kTriggerModule = 7592;
constexpr uint32_t kToggleTransport = 7546;
constexpr uint32_t kToggleRecord = 7588;
constexpr uint32_t kExitPlaylistLoop = 7589;
constexpr uint32_t kUndoEvent = 7590;
constexpr uint32_t kRedoEvent = 7591;
constexpr uint32_t kOfflineRedraw = 7555;
// The two knob codes arrive as LaunchpadMessage types, so handleLaunchpadMessage matches them and
// the switch in handleEvent does not see them.
constexpr uint32_t kMainVolumeKnob = 7596;
constexpr uint32_t kMixerKnob = 7595;
// A property id rather than an event code; handleGridProperty compares it with the id carried by a
// property change.
constexpr uint32_t kPropMixer = 2016;

// The rack-navigation colour of each grid module class; any other class is amber low.
struct ClassColour {
    uint32_t typeCode;
    // A pointer to member, so the colour is asked of the attached spec at lookup time and can
    // differ between controllers.
    uint32_t (GridControllerSpec::*colour)();
};
// getColorForModule takes the first row whose code matches. The codes are all different, so the
// order of rows has no effect.
constexpr ClassColour kClassColours[] = {
    {fourCC("mono"), &GridControllerSpec::getRedFullColor},
    {fourCC("poly"), &GridControllerSpec::getGreenFullColor},
    {fourCC("dseq"), &GridControllerSpec::getYellowColor},
    {fourCC("chsq"), &GridControllerSpec::getAmberFullColor},
    {fourCC("mxsq"), &GridControllerSpec::getGreenFullColor},
    {fourCC("cseq"), &GridControllerSpec::getRedLowColor},
    {fourCC("gseq"), &GridControllerSpec::getGreenLowColor},
    {fourCC("lvsp"), &GridControllerSpec::getAmberLowColor},
    {fourCC("keyb"), &GridControllerSpec::getYellowColor},
};

// Pairs columns four apart: 1 gives 5 and 6 gives 2. For columns 0 to 7, applying it twice gives
// the starting column again.
uint32_t altColumnOf(uint32_t col) { return col < 4 ? col + 4 : col - 4; }

// A null module counts as having no grid, so callers may pass the result of a lookup straight in.
bool hasGrid(Module* module, GridRemote* manager)
{
    return module && (module->hasGridPages(manager) || module->gridCapability(manager));
}

} // namespace

// Returns null when construction fails; initSelf is then skipped, so callers have to test the
// result.
GridRemoteManager* GridRemoteManager::make(MemoryManager* mm, GridControllerSpec* spec, uint32_t index,
                                           uint32_t columns, uint32_t rows)
{
    auto* manager = Object::construct<GridRemoteManager>(mm);
    if (manager)
        manager->initSelf(spec, index, columns, rows);
    return manager;
}

void GridRemoteManager::initSelf(GridControllerSpec* spec, uint32_t index, uint32_t columns, uint32_t rows)
{
    setup(spec, index);
    numColumns = columns;
    numRows = rows;
    mode = 0;
    auxIndex = 0;
    moduleGridDirty = 0;
    // Any negative value means that no press is being timed; update() tests for this before it
    // casts the time to unsigned.
    pressTime = -1;
    heldCol = heldRow = -1;
}

// Gives null when there is no spec or when it is of another kind, which is why the callers here
// test the result before they use it.
GridControllerSpec* GridRemoteManager::gridSpec() const { return dynamic_cast<GridControllerSpec*>(controllerSpec); }

// A counted time, when one is supplied, replaces the host clock for long presses and activity
// alike. Both are in nanoseconds, since update() compares differences with kLongPressNanos.
uint64_t GridRemoteManager::now() const
{
    return countedNow ? *countedNow : ostrel_plat::HostTime::nowNanoseconds();
}

void GridRemoteManager::print() { outPrintf("GridRemoteManager[]\n"); }

uint32_t GridRemoteManager::getOffColor()
{
    GridControllerSpec* spec = gridSpec();
    return spec ? spec->getOffColor() : LpadColor::kOff;
}

// Either pointer may be null. The column is the value that tells whether a pad is held:
// setModeQuiet and updateFullGridForRackEditMode reset it to -1 but leave the row as it was.
void GridRemoteManager::getHeldButton(int32_t* row, int32_t* column)
{
    if (row)
        *row = heldRow;
    if (column)
        *column = heldCol;
}

void GridRemoteManager::setHeldButton(int32_t row, int32_t col)
{
    heldRow = row;
    heldCol = col;
}

// --- output ---

void GridRemoteManager::sendMessageToGridDispatch(uint32_t code, uint32_t v1, uint32_t v2, uint32_t v3)
{
    queueEvent(LaunchpadMessage::create(MM(), getEntityId(), getDispatchEid(), code, v1, v2, v3));
}

// Changes the local mode first and then tells the dispatch, so code that runs straight after the
// call, as in handleModuleRemoved, already sees the new mode.
void GridRemoteManager::sendModeToDispatch(uint32_t m)
{
    mode = m;
    sendMessageToGridDispatch(GridDisp::kModeChanged, m, 0, 0);
}

// Unlike sendModeToDispatch, tells the dispatch nothing about the change.
void GridRemoteManager::setModeQuiet(uint32_t m)
{
    mode = m;
    heldCol = -1;
}

// A single pad goes out as its own MIDI event. Larger repaints use sendGridColumn or sendFrame,
// which pack many colours into one message. Without a grid spec nothing is queued.
void GridRemoteManager::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    if (GridControllerSpec* spec = gridSpec())
        queueMidi(spec->makeGridNoteEvent(MM(), row, col, colour));
}

void GridRemoteManager::setSceneLed(uint32_t index, uint32_t colour)
{
    if (GridControllerSpec* spec = gridSpec())
        queueMidi(spec->makeSceneButtonEvent(MM(), index, colour));
}

void GridRemoteManager::setTopLed(uint32_t index, uint32_t colour)
{
    if (GridControllerSpec* spec = gridSpec())
        queueMidi(spec->makeTopButtonEvent(MM(), index, colour));
}

// The message holds the column, the number of colours and then the colours from row 0 on. With 8
// colours and 8 rows that makes 10 values.
void GridRemoteManager::sendGridColumn(uint32_t col, const uint32_t* colours, uint32_t count)
{
    noteActivity(now());
    // Extra colours beyond the controller's rows are dropped, and the count written into the
    // message is this reduced one.
    const uint32_t n = std::min(count, numRows);
    ParamValueArray* values = ParamValueArray::create(MM(), 2 + n);
    if (!values)
        return;
    values->setValue(0, ParamValue::fromInt(int32_t(col)));
    values->setValue(1, ParamValue::fromInt(int32_t(n)));
    for (uint32_t r = 0; r < n; ++r)
        values->setValue(2 + r, ParamValue::fromInt(int32_t(colours[r])));
    queueEvent(StandardMessage::create(MM(), GridDisp::kColumn, getEntityId(), getDispatchEid(), nullptr, values));
}

void GridRemoteManager::setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count)
{
    OSTREL_GRID_ENTRY(this, "setColumnColors");
    if (colours)
        sendGridColumn(column, colours, count);
}

// Style 1 lights just the given row and style 2 lights it and every higher row, with the rest of
// the column off. Row 5 in style 2 lights rows 5, 6 and 7. Any other style changes one pad and
// leaves the rest of the column alone.
void GridRemoteManager::setGridColumnLeds(uint32_t row, uint32_t col, uint32_t colour, uint32_t style)
{
    if (style != 1 && style != 2) {
        setGridLed(row, col, colour);
        return;
    }
    uint32_t colours[8];
    const uint32_t off = getOffColor();
    for (uint32_t r = 0; r < 8; ++r)
        colours[r] = style == 1 ? (r == row ? colour : off) : (r >= row ? colour : off);
    sendGridColumn(col, colours, numRows);
}

// The caller must supply kPads pad colours, 8 scene colours and 4 top colours, as no lengths are
// passed. Pads run row by row, so row 2, column 3 is pads[19] and lands in frame value 21, after
// the two size values.
void GridRemoteManager::sendFrame(const uint32_t* pads, const uint32_t* scenes, const uint32_t* tops)
{
    noteActivity(now());
    ParamValueArray* frame = ParamValueArray::create(MM(), GridDisp::kFrameSize);
    // If the array can't be created the frame is dropped, and the surface keeps what it showed
    // before.
    if (!frame)
        return;
    frame->setValue(0, ParamValue::fromInt(8));
    frame->setValue(1, ParamValue::fromInt(8));
    for (uint32_t i = 0; i < kPads; ++i)
        frame->setValue(2 + i, ParamValue::fromInt(int32_t(pads[i])));
    for (uint32_t i = 0; i < 8; ++i)
        frame->setValue(GridDisp::kFrameSceneBase + i, ParamValue::fromInt(int32_t(scenes[i])));
    for (uint32_t i = 0; i < 4; ++i)
        frame->setValue(GridDisp::kFrameTopBase + i, ParamValue::fromInt(int32_t(tops[i])));
    queueEvent(StandardMessage::create(MM(), GridDisp::kFrame, getEntityId(), getDispatchEid(), nullptr, frame));
}

void GridRemoteManager::clearGrid()
{
    uint32_t pads[kPads];
    uint32_t scenes[8];
    uint32_t tops[4];
    std::fill(pads, pads + kPads, LpadColor::kOff);
    std::fill(scenes, scenes + 8, LpadColor::kOff);
    std::fill(tops, tops + 4, LpadColor::kOff);
    sendFrame(pads, scenes, tops);
}

void GridRemoteManager::resetSurface()
{
    log("GridRemoteMgr RESET LPAD\n");
    queueMidi(MidiEvent::createControlChange(MM(), 0, 0, 0.0f));
    queueMidi(MidiEvent::createControlChange(MM(), 0, 0, 1.0f / 127.0f));
    // Both queues are flushed at once, so the reset goes out without waiting for the next update()
    // and ahead of any redraw queued after it.
    sendMidiIfNeeded();
    sendEventsIfNeeded();
}

// --- the cycle ---

void GridRemoteManager::update(RenderContext*)
{
    // While disabled nothing is rendered or flushed; pending flags stay set until the manager is
    // enabled again.
    if (!enabled)
        return;
    // While the manager is busy the dirty flag stays set and is tried again on the next cycle.
    // Once it is free, the call below raises redrawPending, so the block that follows draws in
    // this same cycle.
    if (moduleGridDirty && mode == 2 && !isBusy()) {
        updateFullGridForRackEditMode();
        moduleGridDirty = 0;
    }
    if (redrawPending) {
        // Cleared before rendering, so a redraw requested by the module while it is being drawn is
        // kept for the next cycle instead of being lost.
        redrawPending = 0;
        renderRackEditGrid();
    }
    // Flushed after the render step, so a frame drawn above goes out in this cycle.
    sendMidiIfNeeded();
    sendEventsIfNeeded();
    // A clock that went back starts nothing: only a press at or before now is timed.
    const uint64_t t = now();
    if (pressTime >= 0 && t >= uint64_t(pressTime) && t - uint64_t(pressTime) >= kLongPressNanos) {
        // Cleared before the module is asked, so one press fires at most once, even if the module
        // has no fine adjust to offer. The redraw that beginLongPressAt requests is drawn on the
        // next update(), since this cycle's render has passed.
        pressTime = -1;
        if (currModule && currModule->gr_FineAdjustAvailable(this))
            beginLongPressAt(pressedCol);
    }
}

void GridRemoteManager::startGridBtnDownTimer() { pressTime = int64_t(now()); }

void GridRemoteManager::endLongPress()
{
    if (!longPressActive)
        return;
    longPressActive = 0;
    updateFullGridForRackEditMode();
    // The full redraw just requested covers whatever the dirty flag stood for, so clearing it
    // avoids a second one.
    moduleGridDirty = 0;
}

// Remembers the held column and its partner four columns away. Holding a pad in column 2 makes
// column 6 the partner, and handleRackEditGridBtn lets presses there through without ending the
// long press.
void GridRemoteManager::beginLongPressAt(uint32_t col)
{
    longPressActive = 1;
    longPressCol = col;
    longPressAltCol = altColumnOf(col);
    updateFullGridForRackEditMode();
    moduleGridDirty = 0;
}

// --- session, groups and modules ---

Group* GridRemoteManager::groupAt(uint32_t sessionIndex) const
{
    // An index past the last group gives null, so columns without a group can be asked for freely.
    if (!currSession || sessionIndex >= currSession->getNumGroups())
        return nullptr;
    return currSession->getGroupAt(sessionIndex);
}

Group* GridRemoteManager::groupForColumn(uint32_t col)
{
    if (isPluginMode()) {
        // A plug-in's manager serves its own group whatever the column.
        if (col != 0 || presetSection != 0)
            logError("GridRemoteManager.getGroup (Plugin Mode), bad colNum (%d) or stack section (%d)\n", int(col),
                     int(presetSection));
        return currGroup;
    }
    // Session group 0 is skipped, so column 0 of section 0 is group 1. Column 2 of section 1 is
    // group 8 + 2 + 1 = 11.
    return groupAt(8 * presetSection + col + 1);
}

// Searches just the eight columns of the current section, so a group in the other section gives
// -1. In plug-in mode every column yields the same group, so a match is found at column 0.
int32_t GridRemoteManager::getColumnForGroup(const EntityId& eid)
{
    for (uint32_t c = 0; c < 8; ++c)
        if (Group* group = groupForColumn(c); group && group->getEntityId() == eid)
            return int32_t(c);
    return -1;
}

void GridRemoteManager::addSession(Session* session)
{
    // The base class receives the session even when this manager is disabled; only the work on the
    // surface is skipped.
    RemoteManagerBase::addSession(session);
    if (!enabled)
        return;
    resetSurface();
    // The engine follows every addSession with resetNavigation, whose request makes the
    // dispatch draw rack navigation: asking for the mode here as well drew the whole surface
    // twice per project.
    mode = 1;
    heldCol = heldRow = -1;
}

void GridRemoteManager::removeSession(Session* session)
{
    log("GridRemoteManager.removeSession, this: %p ses: %p enabled: %d\n", static_cast<void*>(this),
        static_cast<void*>(session), int(enabled));
    RemoteManagerBase::removeSession(session);
    if (enabled)
        resetSurface();
}

void GridRemoteManager::handleSessionGroupUpdate()
{
    log("GridRemoteManager.handleSessionGroupUpdate\n");
    // Mode 2 needs no redraw here, because its grid is drawn from the current module and not from
    // the order of the groups.
    switch (mode) {
    case 3: updateFullGridForMixerMode(); break;
    case 1: updateFullGridForRackNavMode(); break;
    case 0: updateFullGridForPresetMode(); break;
    default: break;
    }
}

// Columns follow session order, so one added, removed or moved group can shift the others. That is
// why the handlers redraw the whole grid rather than one column.
void GridRemoteManager::handleGroupAdded(const EntityId& eid)
{
    if (!enabled)
        return;
    subscribeToGroup(eid);
    handleSessionGroupUpdate();
}

void GridRemoteManager::handleGroupRemoved(const EntityId& eid)
{
    if (!enabled)
        return;
    RemoteManagerBase::handleGroupRemoved(eid);
    unsubscribeFromGroup(eid);
    handleSessionGroupUpdate();
}

void GridRemoteManager::handleGroupMoved(const EntityId&)
{
    if (enabled)
        handleSessionGroupUpdate();
}

void GridRemoteManager::handleModuleAdded(const EntityId&)
{
    if (!enabled)
        return;
    log("GridRemoteMgr module added, mode: %d\n", int(mode));
    if (mode == 1)
        updateFullGridForRackNavMode();
}

void GridRemoteManager::handleModuleMoved(const EntityId&)
{
    if (enabled && mode == 1)
        updateFullGridForRackNavMode();
}

void GridRemoteManager::handleModuleRemoved(const EntityId& eid)
{
    if (!enabled)
        return;
    // Losing the module being edited leads back to rack navigation. The module is dropped first;
    // sendModeToDispatch then sets mode to 1, so the test below also holds and the grid is redrawn
    // without the removed module.
    if (mode == 2 && currModule && currModule->getEntityId() == eid) {
        setCurrModule(nullptr, -1);
        sendModeToDispatch(1);
    }
    if (mode == 1)
        updateFullGridForRackNavMode();
}

void GridRemoteManager::handleWrappedMidiEvent(Object* events)
{
    auto* list = dynamic_cast<ArrayList*>(events);
    // Incoming MIDI is passed on only while a module is being edited; in other modes it is
    // dropped. Entries of the list that are not MIDI events are skipped.
    if (!list || mode != 2 || !currModule)
        return;
    for (uint32_t i = 0; i < list->size(); ++i)
        if (auto* event = dynamic_cast<MidiEvent*>(list->get(i)))
            currModule->gr_HandleRemoteMidiEvent(this, event);
}

void GridRemoteManager::triggerSessionCommand()
{
    // The mode number itself is the command sent to the session.
    if (currSession)
        currSession->sendSessionCommand(int32_t(mode));
}

// --- preset grid ---

void GridRemoteManager::updateFullGridForPresetMode()
{
    if (isPluginMode())
        updatePresetGridForPlugin(-1);
    else
        updatePresetGrid();
}

// Draws the owner's column only if it lies in the visible section. Owner 10 is column 2 of section
// 1; with section 0 showing nothing is drawn. The first comparison keeps the unsigned subtraction
// from wrapping.
void GridRemoteManager::updatePresetGridForPlugin(int32_t nextPreset)
{
    const uint32_t first = 8 * presetSection;
    if (ownerIndex >= first && ownerIndex - first < 8)
        updatePresetGridColumn(ownerIndex - first, nextPreset);
}

void GridRemoteManager::updatePresetGrid()
{
    log("GridRemoteManager.updatePresetGrid startCol: %d\n", int(8 * presetSection));
    for (uint32_t c = 0; c < 8; ++c)
        updatePresetGridColumn(c, -1);
}

// A nextPreset of 0 or more is highlighted in place of the group's current preset, while -1 means
// use the current one.
void GridRemoteManager::updatePresetGridColumn(uint32_t col, int32_t nextPreset)
{
    log("GridRemoteMgr updatePresetGridColumn, actColNum: %d nextPresetNum: %d\n", int(col), int(nextPreset));
    Group* group = groupForColumn(col);
    if (!group) {
        log("GridRemoteMgr updatePresetGridColumn, zero-out col!\n");
        // The pads are switched off explicitly, so colours from a group shown here earlier do not
        // linger.
        for (uint32_t r = 0; r < 8; ++r)
            setGridLed(r, col, LpadColor::kOff);
        return;
    }
    const int32_t count = int32_t(group->getNumPresets());
    const int32_t highlighted = nextPreset >= 0 ? nextPreset : group->getCurrentPresetIndex();
    log("GridRemoteMgr updatePresetGridColumn, actualCol: %d stackSec: %d presetPage: %d nextPreset: %d currPreset: "
        "%d\n",
        int(col), int(presetSection), int(presetPage), int(nextPreset), int(group->getCurrentPresetIndex()));
    GridControllerSpec* spec = gridSpec();
    for (uint32_t r = 0; r < 8; ++r) {
        // On page 2 row 3 is preset 19. For a group with 20 presets, rows 0 to 3 of that page are
        // lit and rows 4 to 7 stay off; the highlight is also held to the preset count.
        const int32_t p = int32_t(8 * presetPage + r);
        uint32_t colour = LpadColor::kOff;
        if (p == highlighted && p < count)
            colour = spec ? spec->getGreenFullColor() : LpadColor::kGreenFull;
        else if (p < count)
            colour = spec ? spec->getAmberLowColor() : LpadColor::kAmberLow;
        setGridLed(r, col, colour);
    }
}

void GridRemoteManager::handlePresetGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    log("GridRemoteManager.handlePresetGridBtn, isOn: %d\n", int(isOn));
    // Acts on the press and ignores the release, so one tap selects once.
    if (!isOn || row >= 8 || col >= 8)
        return;
    Group* group = groupForColumn(col);
    log("GridRemoteManager.handlePresetGridBtn, col: %d row: %d group: %p\n", int(col), int(row),
        static_cast<void*>(group));
    if (!group)
        return;
    const int32_t p = int32_t(row + 8 * presetPage);
    // Pads past the last preset and the preset already playing do nothing, so neither turns red.
    if (p >= int32_t(group->getNumPresets()) || p == group->getCurrentPresetIndex())
        return;
    // Red until the group's next preset notification redraws the column.
    setGridLed(row, col, LpadColor::kRedFull);
    group->setNextPresetNumParam(p);
    group->setSessionChanged();
}

void GridRemoteManager::handlePlaylistExitLoop(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!isOn || col >= 8)
        return;
    Group* group = groupForColumn(col);
    log("GridRemoteManager.handlePlaylistExitLoop, col: %d row: %d group: %p\n", int(col), int(row),
        static_cast<void*>(group));
    // Toggles the group's flag: any nonzero value becomes 0, and 0 becomes 1. The row plays no
    // part beyond the log.
    if (group)
        group->setProperty(Group::kPropExitLoop, Integer::create(MM(), group->getExitLoop() ? 0 : 1), nullptr);
}

// --- rack navigation ---

Module* GridRemoteManager::moduleAt(uint32_t row, uint32_t col)
{
    // Outside plug-in mode the surface shows sixteen groups, four modules each: rows 0 to 3 hold
    // groups 1 to 8 and rows 4 to 7 hold groups 9 to 16. Row 6, column 2 is group 11 and its third
    // module that has a grid.
    if (row >= 8 || col >= 8)
        return nullptr;
    // A plug-in's manager shows its own group's modules down any column.
    Group* group = isPluginMode() ? currGroup : groupAt(row < 4 ? col + 1 : col + 9);
    uint32_t wanted = isPluginMode() ? row : row % 4;
    // Modules without a grid are passed over without counting, so pads stay packed from the first
    // row of the block. A null group ends the loop at once and gives null.
    for (uint32_t m = 0; group && m < group->getNumModules(); ++m) {
        Module* module = group->getModuleAt(m);
        if (!hasGrid(module, this))
            continue;
        if (wanted == 0)
            return module;
        --wanted;
    }
    return nullptr;
}

uint32_t GridRemoteManager::getColorForModule(Module* module)
{
    GridControllerSpec* spec = gridSpec();
    if (!module || !spec)
        return LpadColor::kAmberLow;
    const uint32_t code = module->getTypeCode();
    for (const ClassColour& row : kClassColours)
        if (row.typeCode == code)
            return (spec->*row.colour)();
    return spec->getAmberLowColor();
}

void GridRemoteManager::updateFullGridForRackNavMode()
{
    if (isPluginMode()) {
        // The dispatch asks each manager for its own column.
        sendMessageToGridDispatch(GridDisp::kRackNavGrid, 0, 0, 0);
        return;
    }
    uint32_t pads[kPads];
    uint32_t scenes[8];
    uint32_t tops[4];
    const uint32_t off = getOffColor();
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
            Module* module = moduleAt(r, c);
            pads[r * 8 + c] = module ? getColorForModule(module) : off;
        }
    std::fill(scenes, scenes + 8, LpadColor::kOff);
    std::fill(tops, tops + 4, LpadColor::kOff);
    sendFrame(pads, scenes, tops);
}

void GridRemoteManager::updateGridColForRackNavMode(uint32_t col)
{
    // Takes a logical column from 0 to 15, where 8 to 15 mean the lower half. Column 11 repaints
    // rows 4 to 7 of physical column 3 and leaves the four pads above it alone.
    if (col >= 16)
        return;
    const uint32_t firstRow = col < 8 ? 0 : 4;
    for (uint32_t r = 0; r < 4; ++r) {
        Module* module = moduleAt(firstRow + r, col % 8);
        setGridLed(firstRow + r, col % 8, module ? getColorForModule(module) : getOffColor());
    }
}

void GridRemoteManager::handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!isOn)
        return;
    Module* module = moduleAt(row, col);
    if (!module)
        return;
    // The old module has to be told before currModule is replaced, and the new one is told after,
    // so each call reaches the right module.
    if (currModule)
        currModule->gr_RackNavAway(this);
    log("GridRemoteMgr edit mod: %p group: %p isPlugin: %d\n", static_cast<void*>(module),
        static_cast<void*>(module->getGroup()), int(isPluginMode()));
    // A plug-in's manager keeps the group it already serves.
    if (!isPluginMode())
        setCurrGroup(dynamic_cast<Group*>(module->getGroup()), 0);
    setCurrModule(module, 0);
    module->gr_RackNavTo(this);
    sendModeToDispatch(2);
    uint32_t tops[4];
    // Filled first, so buttons the module does not colour are off. Buttons 0 and 1 take the part
    // colours, 2 and 3 the section colours, as in renderRackEditGrid.
    std::fill(tops, tops + 4, getOffColor());
    module->gr_GetPartColors(this, &tops[0], &tops[1]);
    module->getSectionButtonColors(this, &tops[2], &tops[3]);
    for (uint32_t i = 0; i < 4; ++i)
        setTopLed(i, tops[i]);
}

// --- rack edit ---

void GridRemoteManager::updateFullGridForRackEditMode()
{
    heldCol = -1;
    // Nothing is drawn here: update() renders once per cycle, so several requests between two
    // cycles cost a single frame.
    redrawPending = 1;
}

void GridRemoteManager::renderRackEditGrid()
{
    // With no module selected, rack edit shows a dark surface instead of stale colours.
    if (!currModule) {
        clearGrid();
        return;
    }
    OSTREL_GRID_ENTRY(this, "renderRackEditGrid");
    const uint32_t off = getOffColor();
    // The module's buffer keeps its contents between frames, so it is blanked first; pads the
    // module does not set then come out off.
    std::fill(moduleGridColors, moduleGridColors + kPads, off);
    currModule->gr_UpdateFullGrid(this, moduleGridColors, 8, 8);
    uint32_t scenes[8];
    std::fill(scenes, scenes + 8, off);
    currModule->getPageButtonColors(this, scenes, 8);
    uint32_t tops[4];
    std::fill(tops, tops + 4, off);
    currModule->gr_GetPartColors(this, &tops[0], &tops[1]);
    currModule->getSectionButtonColors(this, &tops[2], &tops[3]);
    sendFrame(moduleGridColors, scenes, tops);
}

// Does not test currModule, so the caller must have done so.
uint32_t GridRemoteManager::pressModule(uint32_t row, uint32_t col, uint32_t isOn, uint32_t* colour, uint32_t* style)
{
    return currModule->gr_HandleGridButton(this, row, col, isOn, colour, style);
}

void GridRemoteManager::handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float)
{
    OSTREL_GRID_ENTRY(this, "handleRackEditGridBtn");
    noteActivity(now());
    if (currModule && row < 8 && col < 8) {
        if (currModule->gr_UsesFineAdjust(this)) {
            // Only a press elsewhere ends a long press: releasing the held pad must keep the
            // fine adjust it started.
            if (longPressActive && isOn && col != longPressAltCol) {
                pressTime = -1;
                endLongPress();
            }
            // After a long press has been ended above, this block runs for the same press and
            // starts timing it afresh. While a long press lasts no timer is started.
            if (!longPressActive) {
                if (isOn) {
                    startGridBtnDownTimer();
                    pressedCol = col;
                    pressedRow = row;
                } else {
                    // Releasing the pad before kLongPressNanos has passed cancels the timer, so a
                    // short tap does not become a long press.
                    clearGridBtnDownTimer();
                }
            }
        }
        uint32_t colour = LpadColor::kOff, style = 0;
        // The module returns nonzero when it wants the column repainted, with the colour and style
        // it filled in.
        if (pressModule(row, col, isOn, &colour, &style))
            setGridColumnLeds(row, col, colour, style);
        currModule->setSessionChanged();
    }
    // The held pad is tracked even when no module is selected.
    if (isOn)
        setHeldButton(int32_t(row), int32_t(col));
    else
        clearHeldButton();
}

void GridRemoteManager::handleRackEditSceneBtn(uint32_t index, uint32_t isOn)
{
    if (!currModule)
        return;
    noteActivity(now());
    uint32_t colour = LpadColor::kOff, style = 0;
    // The colour and style filled in here are not drawn directly; the full redraw asks for the
    // scene colours again through getPageButtonColors.
    if (currModule->handleSceneBtn(this, index, isOn, &colour, &style))
        updateFullGridForRackEditMode();
}

void GridRemoteManager::handleRackEditEncoder(uint32_t a, uint32_t b, uint32_t c)
{
    if (!currModule)
        return;
    OSTREL_GRID_ENTRY(this, "handleRackEditEncoder");
    noteActivity(now());
    currModule->gr_HandleGridEncoder(this, a, b, c);
}

void GridRemoteManager::handleUser2Session()
{
    // Does nothing when no module is selected or its owner is not a Group.
    if (Group* group = currModule ? dynamic_cast<Group*>(currModule->getGroup()) : nullptr)
        group->updatePresetAndSetSessionChanged();
}

void GridRemoteManager::arrowInRackEdit(uint32_t which)
{
    if (!currModule)
        return;
    uint32_t a = LpadColor::kOff, b = LpadColor::kOff;
    uint32_t redraw = 0;
    // Down and up step through the module's parts, left and right through its sections. A nonzero
    // return means the view changed, and the redraw fetches the new button colours itself.
    switch (which) {
    case GridDisp::kRackEditDown: redraw = currModule->decrPart(this, &a, &b); break;
    case GridDisp::kRackEditUp: redraw = currModule->incrPart(this, &a, &b); break;
    case GridDisp::kRackEditRight: redraw = currModule->incrSection(this, &a, &b); break;
    case GridDisp::kRackEditLeft: redraw = currModule->decrSection(this, &a, &b); break;
    default: break;
    }
    if (redraw)
        updateFullGridForRackEditMode();
}

// --- events ---

void GridRemoteManager::setModeFromDispatch(uint32_t m)
{
    // Takes over the dispatch's mode without reporting it back, unlike sendModeToDispatch.
    mode = m;
    heldCol = heldRow = -1;
    if (m != 1)
        triggerSessionCommand();
}

void GridRemoteManager::handleLaunchpadMessage(LaunchpadMessage* message)
{
    const uint32_t v1 = message->getValue1(), v2 = message->getValue2(), v3 = message->getValue3();
    switch (message->getType()) {
    case GridDisp::kPresetGrid:
        // Pages stop at 3 and sections at 1, so the highest preset a pad can reach is 8 * 3 + 7 =
        // 31, across sixteen columns.
        presetPage = std::min(v1, 3u);
        presetSection = std::min(v3, 1u);
        updateFullGridForPresetMode();
        return;
    case GridDisp::kRackNavGrid:
        // A plug-in's manager asked for the whole grid draws its own column: asking the
        // dispatch again would only bring the same request back.
        if (v2 == 99 && isPluginMode())
            updateGridColForRackNavMode(ownerIndex);
        else if (v2 == 99)
            updateFullGridForRackNavMode();
        else
            updateGridColForRackNavMode(v2);
        return;
    case GridDisp::kRackEditGrid: updateFullGridForRackEditMode(); return;
    case GridDisp::kMixerGrid:
        mixerPage = std::min(v1, 2u);
        presetSection = std::min(v3, 1u);
        updateFullGridForMixerMode();
        return;
    // Mixer pad messages are handled as presses, with a fixed 1 in place of v3.
    case GridDisp::kMixerPad: handleMixerGridBtn(v1, v2, 1); return;
    case kMixerKnob: handleMixerKnob(v1, v2, v3); return;
    case GridDisp::kPresetPad: handlePresetGridBtn(v1, v2, v3); return;
    case GridDisp::kRackNavPad: handleRackNavGridBtn(v1, v2, v3); return;
    case GridDisp::kRackEditPad: handleRackEditGridBtn(v1, v2, v3, message->getFloatValue()); return;
    case GridDisp::kRackEditScene: handleRackEditSceneBtn(v1, v3); return;
    case GridDisp::kModeChanged: setModeFromDispatch(v1); return;
    case GridDisp::kRackEditDown:
    case GridDisp::kRackEditUp:
    case GridDisp::kRackEditRight:
    case GridDisp::kRackEditLeft: arrowInRackEdit(message->getType()); return;
    case GridDisp::kRackNavMoved:
        if (v3) {
            // With the module dropped and mode set to 2, the next rack edit redraw clears the
            // grid.
            setCurrModule(nullptr, -1);
            sendModeToDispatch(2);
        }
        return;
    case GridDisp::kTopButton:
        // Guards the index, since v2 comes straight from the message.
        if (v2 < 8)
            buttonState[v2] = v3;
        return;
    case GridDisp::kDeviceOwned: deviceOwned = v2 ? 1 : 0; return;
    case GridDisp::kUser2Session: handleUser2Session(); return;
    case GridDisp::kRackEditEncoder: handleRackEditEncoder(v1, v2, v3); return;
    case kMainVolumeKnob: handleMainVolume(float(v2), v3); return;
    case GridDisp::kPlaylistExitLoop:
        log("GridRmMgr kRmPlaylistExitLoop, col: %d\n", int(v2));
        handlePlaylistExitLoop(v1, v2, v3);
        return;
    // Unknown LaunchpadMessage types end here and are not passed to the base class.
    default:
        return;
    }
}

void GridRemoteManager::handleGridProperty(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    // An event of another class yields id 0 and goes to the base class. The uses of message
    // further down depend on none of the ids tested here being 0.
    const uint32_t property = message ? message->getPropertyId() : 0;
    if (property != Group::kPropCurrPreset && property != Group::kPropPresetDetail) {
        if (property == kPropMixer) {
            const int32_t col = getColumnForGroup(message->getSource());
            // A group outside the visible section still reaches the mixer handler, but as null.
            handleMixerProperty(col >= 0 ? groupForColumn(uint32_t(col)) : nullptr, message->getValueObject());
        }
        else
            RemoteManagerBase::handleEvent(event, nullptr, nullptr);
        return;
    }
    if (!deviceOwned && !handlesPresetPropertiesUnowned())
        return;
    // Preset changes are drawn only while the preset grid is showing; entering that view repaints
    // it in full.
    if (mode != 0)
        return;
    auto* value = dynamic_cast<Integer*>(message->getValueObject());
    // A change of current preset carries its new number, which is highlighted directly. A detail
    // change gives -1, so the column is redrawn around the group's current preset.
    const int32_t preset = property == Group::kPropCurrPreset && value ? value->getValue() : -1;
    if (isPluginMode()) {
        updatePresetGridForPlugin(preset);
        return;
    }
    if (const int32_t col = getColumnForGroup(message->getSource()); col >= 0)
        updatePresetGridColumn(uint32_t(col), preset);
}

void GridRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Tested before the switch, so a LaunchpadMessage is handled by its own type codes and does
    // not reach the cases below.
    if (auto* message = dynamic_cast<LaunchpadMessage*>(event)) {
        handleLaunchpadMessage(message);
        return;
    }
    switch (event->getType()) {
    case GridDisp::kSpecNames:
        // The two controllers' names, a linkage for the edited module.
        if (auto* names = dynamic_cast<StandardMessage*>(event); names && currModule)
            currModule->gr_addSlaveLinkage(this, names->getArgObject(), names->getValueObject());
        return;
    // These two are consumed without any action, which keeps them from reaching the base class.
    case kOfflineRedraw:
    case kRmMakeGroupActive: return;
    case kToggleRta: toggleRtaRecording(); return;
    case kTriggerModule: triggerModule(); return;
    case kToggleTransport:
        log("kRmToggleTransport...\n");
        toggleTransport();
        return;
    case kToggleRecord:
        log("kRmToggleTransport...\n");
        toggleRecord();
        return;
    case kExitPlaylistLoop: exitCurrPlaylistLoop(); return;
    case kUndoEvent: undo(); return;
    case kRedoEvent: redo(); return;
    case NotificationManager::kPropertyChanged: handleGridProperty(event); return;
    // The result pointers are passed on only here; the cases above leave them untouched.
    default: RemoteManagerBase::handleEvent(event, result1, result2); return;
    }
}

} // namespace ostrel_model
