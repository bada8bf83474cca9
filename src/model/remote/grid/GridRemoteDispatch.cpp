/*
 * Turns the pad grid's MIDI input into events for the remote managers, and turns mode changes and
 * the managers' replies into LED messages. Input enters at handleMidiEvent(), is split into top
 * buttons, pads and right-hand buttons, and is routed by gridMode; replies enter at handleEvent().
 * Both directions share gridMode, the page and section counters and currManagerIndex, so a handler
 * changes these before it redraws or sends. On a shared device, ownsDevice() decides whether input
 * is acted on and whether the managers' drawing requests are carried out. LED messages are queued
 * on midiOut and flushed after handled input and in update().
 */
#include "model/remote/grid/GridRemoteDispatch.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/LpadUtils.h"
#include "plat/HostTime.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

// Subtracting this from a controller number gives the top button index: 110 - 104 = 6, which is
// kUser2Button.
constexpr uint32_t kClassicTopController = 104;
// Note-ons on this channel carry two LED colours, one as the note number and one as the velocity;
// see updateGridColors().
constexpr uint32_t kClassicFrameChannel = 2;
// Rows start 16 notes apart, so note 35 is row 2, column 3 (35 / 16 = 2, remainder 3).
constexpr uint32_t kNoteStride = 16;

// Data 2 holds the 0 to 127 value as a fraction of 1. Rounding, rather than truncating, gives the
// whole number back when the float falls slightly short of it: 64 / 127 becomes 64 again.
uint32_t controllerValue(MidiEvent* event) { return uint32_t(std::lround(double(event->getData2()) * 127.0)); }

// Both types pass, because handleMidiEvent() tells press from release by the value and not by the
// type.
bool isNote(MidiEvent* event)
{
    return event->getType() == MidiEvent::kNoteOn || event->getType() == MidiEvent::kNoteOff;
}

} // namespace

// Returns null when construction fails. The object is usable only after initSelf(), which is why
// the two steps are joined here.
GridRemoteDispatch* GridRemoteDispatch::make(MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                             uint32_t columns, uint32_t rows, HashMap* sources,
                                             HashMap* destinations)
{
    auto* dispatch = Object::construct<GridRemoteDispatch>(mm);
    if (dispatch)
        dispatch->initSelf(spec, broadcast, columns, rows, sources, destinations);
    return dispatch;
}

// Nothing is drawn here. The grid starts in mode 1, and the first picture comes with a forced
// setMode(), for instance when a manager registers.
void GridRemoteDispatch::initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t, uint32_t,
                                  HashMap* sources, HashMap* destinations)
{
    setup(spec, sources, destinations, broadcast);
    log("GridRemoteDispatch.initSelf, this: %p multMgrs: %d\n", static_cast<void*>(this), int(broadcast));
    mixerPage = presetSection = presetPage = 0;
    // The classic device is 8 x 8 whatever its creator says.
    numColumns = numRows = 8;
    // A shared device therefore starts out unowned; with compatibility mode off this flag has no
    // effect on ownsDevice().
    compatActive = 0;
    user2Time = 0;
    gridMode = 1;
}

// Null when the current set-up is not a grid set-up, so callers test the result before using it.
GridControllerSpec* GridRemoteDispatch::gridSpec() const { return dynamic_cast<GridControllerSpec*>(controllerSpec); }

// The counted time is read through the pointer on each call, so its owner can move time on by
// changing the value, and must keep it alive while it is set.
uint64_t GridRemoteDispatch::now() const
{
    return countedNow ? *countedNow : ostrel_plat::HostTime::nowNanoseconds();
}

void GridRemoteDispatch::print() { outPrintf("GridRemoteDispatch[]\n"); }

// --- RemoteDispatch ---

void GridRemoteDispatch::setControllerSpec(ControllerSpecInterface* spec)
{
    // The base class goes first, because gridSpec() reads the set-up it holds.
    RemoteDispatch::setControllerSpec(spec);
    GridControllerSpec* grid = gridSpec();
    // This is a copy: a later change of the flag in the set-up has no effect here until the set-up
    // is handed over again.
    compatMode = grid ? grid->getCompatMode() : 0;
    // The second value is the owned flag: 1 with compatibility mode off, 0 with it on. With no
    // managers there is nobody to tell; newRemoteManagerRegistered() informs a later one if the
    // device is owned by then.
    if (getNumManagers() > 0)
        broadcastRemoteEvent(kDeviceOwned, gridMode, compatMode ? 0 : 1, 0);
    log("GridRemoteDispatch.setControllerSpec, this: %p compat mode: %d\n", static_cast<void*>(this),
        int(compatMode));
}

void GridRemoteDispatch::refreshController()
{
    // The mode is forced because the grid may already be in mode 1, and setMode() would then
    // return without drawing.
    log("GridRemoteDispatch::refreshController\n");
    // A shared device stays untouched until it is taken over.
    if (ownsDevice())
        setMode(1, 1);
}

void GridRemoteDispatch::resetController()
{
    // Derived devices that answer 0 to isLpad() get none of these messages, and a shared device
    // that is not taken over is left as it is.
    if (!isLpad() || !ownsDevice())
        return;
    // These two go through queueMidiEvent(), which does not test `enabled`, so a disabled dispatch
    // can still send them. They must keep this order, and are flushed at once rather than left for
    // an update that may not come during shutdown.
    queueMidiEvent(MidiEvent::createControlChange(MM(), 0, 0, 0.0f));
    queueMidiEvent(MidiEvent::createControlChange(MM(), 0, 0, 1.0f / 127.0f));
    flush();
}

void GridRemoteDispatch::shutdown()
{
    // The reset needs midiOut, so it has to come before the base class shuts down.
    resetController();
    RemoteDispatch::shutdown();
}

void GridRemoteDispatch::newRemoteManagerRegistered(uint32_t index)
{
    if (!ownsDevice())
        return;
    log("GridRemoteDispatch.newRemoteManagerRegistered, set active!\n");
    // The new manager alone learns that the device is owned, then the device is set up, and last
    // the forced mode change tells the managers the mode and redraws. LED messages sent before
    // sendDeviceSetup() could reach a derived device that is not ready for them.
    sendRemoteEvent(kDeviceOwned, index, gridMode, 1, 0);
    sendDeviceSetup();
    setMode(1, 1);
}

// The number of managers decides which columns or blocks are dark, so the picture is rebuilt. This
// also returns the grid to mode 1, whichever mode was showing.
void GridRemoteDispatch::managersChanged()
{
    if (ownsDevice())
        setMode(1, 1);
}

void GridRemoteDispatch::update(RenderContext*)
{
    const uint64_t t = now();
    // Ends the period in which another User 2 press steps through the modes. A press at 5 s
    // expires at the first update from 6.000000001 s on. The test t >= user2Time matters because
    // the subtraction is unsigned: a time before the press would wrap to a huge difference and end
    // the period at once.
    if (compatMode && compatActive && user2Recent && t >= user2Time && t - user2Time >= kUser2WindowNanos)
        user2Recent = 0;
    flush();
}

// --- output ---

void GridRemoteDispatch::queueMidiEvent(MidiEvent* event)
{
    if (!midiOut || !event)
        return;
    midiOut->addMidiEvents(event, 0, 0);
    outputDirty = 1;
}

void GridRemoteDispatch::queueMidiEvents(ArrayList* list)
{
    // LEDs of a shared device wait until it is taken over.
    if (ownsDevice())
        RemoteDispatch::queueMidiEvents(list);
}

void GridRemoteDispatch::queueMidiOutput(MidiEvent* event)
{
    // The route for LED messages. A null event is dropped quietly, since a set-up without grid
    // utilities makes none, whereas a missing endpoint is logged.
    if (!enabled || !event)
        return;
    if (!midiOut) {
        logError("GridRemoteDispatch.queueMidiOutput, NULL endpoint! (this: %p)\n", static_cast<void*>(this));
        return;
    }
    midiOut->addMidiEvents(event, 0, 0);
    outputDirty = 1;
}

void GridRemoteDispatch::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    if (GridControllerSpec* spec = gridSpec())
        queueMidiOutput(spec->makeGridNoteEvent(MM(), row, col, colour));
}

void GridRemoteDispatch::updateTopBtn(uint32_t index, uint32_t colour)
{
    GridControllerSpec* spec = gridSpec();
    MidiEvent* event = spec ? spec->makeTopButtonEvent(MM(), index, colour) : nullptr;
    log("GridRmtMgr, update top btn, ev: %p\n", static_cast<void*>(event));
    queueMidiOutput(event);
}

// Index 19 is row 2, column 3; an index of 64 or more is dropped.
void GridRemoteDispatch::setPadByIndex(uint32_t index, uint32_t colour)
{
    if (index < 64)
        setGridLed(index / 8, index % 8, colour);
}

// Negative values become 0, since a plain cast would turn -1 into 4294967295. The counts at the
// head of frames and columns are read this way too.
uint32_t GridRemoteDispatch::colourAt(ParamValueArray* values, uint32_t index)
{
    const int32_t v = values->getValue(index).asInt();
    return v < 0 ? 0 : uint32_t(v);
}

// Both outputs are written even when the result is false. The two counts are limited to 8 before
// they are multiplied, so the product is at most 64. A full frame needs 2 + 64 + 12 = 78 values. A
// 4 x 8 frame would need just 46 by that sum, but the button colours stay at 66 to 77, so
// kFrameSize is required as well.
bool GridRemoteDispatch::frameFits(ParamValueArray* frame, uint32_t* rows, uint32_t* values)
{
    *rows = colourAt(frame, 0);
    *values = colourAt(frame, 1);
    const uint32_t count = frame->getCount();
    // Rows are 8 values apart and the button colours sit after the 64 pads, so the frame must
    // reach them.
    if (*rows > kMaxCount || *values > kMaxCount || count < 2 + *rows * *values + 12 || count < kFrameSize) {
        logError("GridRemoteDispatch, frame dropped: rows %u values %u in %u\n", *rows, *values, count);
        return false;
    }
    return true;
}

void GridRemoteDispatch::updateGridColors(ParamValueArray* frame)
{
    log("GridRemoteDispatch::updateGridColors\n");
    uint32_t rows = 0, values = 0;
    if (!frame || !frameFits(frame, &rows, &values))
        return;
    // Two LEDs a message, in the device's own order: the pads row by row, then the right-hand
    // column.
    auto pair = [&](uint32_t at) {
        // Colours 60 and 12 leave as note 60 with velocity 12 / 127. The message holds no
        // position: the order of sending alone places the colours, so no pair may be skipped or
        // moved.
        queueMidiOutput(MidiEvent::createNoteOn(MM(), kClassicFrameChannel, float(colourAt(frame, at)),
                                                float(colourAt(frame, at + 1)) / 127.0f));
    };
    // Rows stay 8 apart whatever the count of values: row 2, k = 4 reads entries 22 and 23. An odd
    // count still sends whole pairs, so with 7 values the eighth of the row goes out too.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t k = 0; k < values; k += 2)
            pair(2 + 8 * r + k);
    for (uint32_t i = 0; i < 8; i += 2)
        pair(kFrameSceneBase + i);
    // Top buttons 4 to 7 are not part of a frame; they show the mode and are lit by setMode().
    for (uint32_t i = 0; i < 4; ++i)
        updateTopBtn(i, colourAt(frame, kFrameTopBase + i));
}

void GridRemoteDispatch::updateGridColumn(ParamValueArray* column)
{
    if (!column)
        return;
    // The layout is column, count, then one colour per row from the top: 3, 2, 60, 12 sets pad (0,
    // 3) to 60 and pad (1, 3) to 12.
    const uint32_t col = colourAt(column, 0);
    const uint32_t count = colourAt(column, 1);
    // The limit of 8 is tested first, so 2 + count cannot overflow.
    if (count > kMaxCount || column->getCount() < 2 + count) {
        logError("GridRemoteDispatch, column dropped: count %u in %u\n", count, column->getCount());
        return;
    }
    for (uint32_t r = 0; r < count; ++r)
        setGridLed(r, col, colourAt(column, 2 + r));
}

// The pad at `row` keeps its colour. A row outside the grid matches nothing, so the whole column
// goes dark.
void GridRemoteDispatch::clearColumnExceptRow(uint32_t row, uint32_t col)
{
    for (uint32_t r = 0; r < numRows; ++r)
        if (r != row)
            setGridLed(r, col, LpadColor::kOff);
}

// Darkens the rows above `row` and colours those below it. With row 5, rows 0 to 4 go off and 6
// and 7 take the colour; row 5 itself is left for the caller to set.
void GridRemoteDispatch::setColumnBar(uint32_t row, uint32_t col, uint32_t colour)
{
    for (uint32_t r = 0; r < numRows; ++r)
        if (r != row)
            setGridLed(r, col, r < row ? LpadColor::kOff : colour);
}

void GridRemoteDispatch::updateUser2Led()
{
    // In the other modes this light belongs to the mode display, so a change of recording state
    // must not touch it. The colours match those setMode() picks for mode 2.
    if (gridMode != 2)
        return;
    const uint32_t rta = getRtaState();
    updateTopBtn(kUser2Button, rta == 1 ? LpadColor::kAmberFull : rta == 2 ? LpadColor::kRedFull : LpadColor::kGreenFull);
}

// --- events to managers ---

void GridRemoteDispatch::sendRemoteEventWithValue(uint32_t code, uint32_t index, uint32_t v1, uint32_t v2,
                                                  uint32_t v3, float floatValue)
{
    // The destination id is left empty; the manager is chosen by `index` when the message is sent.
    // If no message can be made, the event is dropped.
    LaunchpadMessage* message = LaunchpadMessage::create(MM(), getEntityId(), EntityId{}, code, v1, v2, v3);
    if (!message)
        return;
    message->setFloatValue(floatValue);
    sendMsgToRemoteManager(index, message);
}

void GridRemoteDispatch::sendRackEditEncoder(uint32_t v1, uint32_t v2, uint32_t v3, float floatValue)
{
    sendRemoteEventWithValue(kRackEditEncoder, currManagerIndex, v1, v2, v3, floatValue);
}

void GridRemoteDispatch::sendSpecNamesToManager(RemoteDispatch* other)
{
    String* mine = getSpecName();
    String* theirs = other ? other->getSpecName() : nullptr;
    if (!mine || !theirs)
        return;
    // The names are copied into new strings, so the message shares no string object with either
    // set-up while it travels to a manager.
    StandardMessage* message =
        StandardMessage::create(MM(), kSpecNames, getEntityId(), EntityId{}, String::create(MM(), mine->getChars()),
                                String::create(MM(), theirs->getChars()));
    if (message)
        sendMsgToRemoteManager(currManagerIndex, message);
}

void GridRemoteDispatch::sendRemoteEvent(uint32_t code, uint32_t index, uint32_t v1, uint32_t v2, uint32_t v3)
{
    // Events without a velocity or encoder value carry kDefaultFloat in its place.
    sendRemoteEventWithValue(code, index, v1, v2, v3, LaunchpadMessage::kDefaultFloat);
}

void GridRemoteDispatch::broadcastRemoteEvent(uint32_t code, uint32_t v1, uint32_t v2, uint32_t v3)
{
    // Without broadcasting, manager 0 is the one receiver. The same path is taken when there are
    // no managers, so the send is still attempted for index 0.
    if (!broadcastToAll || getNumManagers() == 0) {
        sendRemoteEvent(code, 0, v1, v2, v3);
        return;
    }
    for (uint32_t i = 0; i < getNumManagers(); ++i)
        sendRemoteEvent(code, i, v1, v2, v3);
}

// --- modes ---

void GridRemoteDispatch::setMode(uint32_t mode, uint32_t force)
{
    log("GrRmDisp.setMode: %d curr: %d force: %d\n", int(mode), int(gridMode), int(force));
    // `force` is what lets a caller redraw the mode that is already showing.
    if (!force && mode == gridMode)
        return;
    // Stored before anything is sent, because the code below and the modeChanged() hook may read
    // it. Managers hear of the new mode before they are asked for its grid. A mode above 3 is
    // stored and announced too, but turns the four mode lights off and redraws no pads.
    gridMode = mode;
    broadcastRemoteEvent(kModeChanged, mode, 0, 0);
    const uint32_t rta = getRtaState();
    const uint32_t a = rta == 1 ? LpadColor::kAmberFull : rta == 2 ? LpadColor::kRedFull : LpadColor::kGreenFull;
    constexpr uint32_t o = LpadColor::kOff;
    // Entries 0 to 3 stand for buttons 4 to 7. In compatibility mode no light but User 2 is used,
    // since the other three hand the device back: mode 1 lights button 5 normally and button 6
    // when shared, and mode 3 lights none when shared.
    uint32_t lights[4] = {o, o, o, o};
    switch (mode) {
    case 0:
        lights[compatMode ? 2 : 0] = compatMode ? LpadColor::kGreenFull : LpadColor::kRedFull;
        break;
    case 1:
        lights[compatMode ? 2 : 1] = LpadColor::kYellow;
        log("GrRmDisp.setMode: RACK NAV ab-compat: %d\n", int(compatMode));
        break;
    case 2:
        lights[2] = a;
        break;
    case 3:
        lights[3] = compatMode ? o : LpadColor::kAmberFull;
        break;
    default:
        break;
    }
    for (uint32_t i = 0; i < 4; ++i)
        updateTopBtn(kSessionButton + i, lights[i]);
    switch (mode) {
    case 0: updateFullGridForPresetMode(); break;
    case 1: updateFullGridForRackNavMode(); break;
    case 2: updateFullGridForRackEditMode(); break;
    case 3: updateFullGridForMixerMode(); break;
    default: break;
    }
    // The hook runs last, so a derived class can add to or replace what has just been queued.
    modeChanged(mode);
}

// Redraws the pads without announcing the mode or touching the four mode lights. In mode 2 it does
// nothing.
void GridRemoteDispatch::refreshCurrentMode()
{
    switch (gridMode) {
    case 3: updateFullGridForMixerMode(); break;
    case 1: updateFullGridForRackNavMode(); break;
    case 0: updateFullGridForPresetMode(); break;
    default: break;
    }
}

void GridRemoteDispatch::setTopButtons(uint32_t up, uint32_t down, uint32_t left, uint32_t right)
{
    updateTopBtn(0, up);
    updateTopBtn(1, down);
    updateTopBtn(2, left);
    updateTopBtn(3, right);
}

void GridRemoteDispatch::updateFullGridForPresetMode()
{
    // Section 0 starts at manager 0 and section 1 at manager 8.
    const uint32_t first = 8 * presetSection;
    if (broadcastToAll) {
        const uint32_t n = getNumManagers();
        for (uint32_t i = first; i < n; ++i)
            sendRemoteEvent(kPresetGrid, i, presetPage, i, presetSection);
        // Columns with no manager get no reply, so they are darkened here. In section 1 with 11
        // managers, columns 3 to 7 go dark. With 5 managers n - first would wrap below zero, so
        // the test starts at column 0 and clears all eight.
        for (uint32_t c = n > first ? n - first : 0; c < 8; ++c)
            for (uint32_t r = 0; r < 8; ++r)
                setGridLed(r, c, LpadColor::kOff);
    } else {
        sendRemoteEvent(kPresetGrid, 0, presetPage, 0, presetSection);
    }
    // Column 8 is the right-hand button column, which has no use in this mode.
    for (uint32_t r = 0; r < 8; ++r)
        setGridLed(r, 8, LpadColor::kOff);
    // One colour per preset page, with the down table mirroring the up table: page 1 gives 63 for
    // up and 12 for down. The page is clamped to 3 so that it cannot index past the four entries.
    constexpr uint32_t kUp[4] = {60, 63, 12, 12};
    constexpr uint32_t kDown[4] = {12, 12, 63, 60};
    const uint32_t page = presetPage < 4 ? presetPage : 3;
    setTopButtons(kUp[page], kDown[page], presetSection == 0 ? LpadColor::kGreenFull : LpadColor::kOff,
                  presetSection == 1 ? LpadColor::kGreenFull : LpadColor::kOff);
}

void GridRemoteDispatch::updateFullGridForMixerMode()
{
    const uint32_t first = 8 * presetSection;
    if (broadcastToAll) {
        const uint32_t n = getNumManagers();
        for (uint32_t i = first; i < n; ++i)
            sendRemoteEvent(kMixerGrid, i, mixerPage, i, presetSection);
        for (uint32_t c = n > first ? n - first : 0; c < 8; ++c)
            for (uint32_t r = 0; r < 8; ++r)
                setGridLed(r, c, LpadColor::kOff);
    } else {
        sendRemoteEvent(kMixerGrid, 0, mixerPage, 0, presetSection);
    }
    // The right-hand column marks the mixer page: page 1 lights the second button from the top.
    for (uint32_t r = 0; r < 8; ++r)
        setGridLed(r, 8, r == mixerPage ? LpadColor::kAmberFull : LpadColor::kOff);
    // Up and down stay dark because their handlers do nothing in mode 3.
    setTopButtons(LpadColor::kOff, LpadColor::kOff, presetSection == 0 ? LpadColor::kGreenFull : LpadColor::kOff,
                  presetSection == 1 ? LpadColor::kGreenFull : LpadColor::kOff);
}

void GridRemoteDispatch::updateFullGridForRackNavMode()
{
    log("GrRemoteDisp updateFullGridForRackNavMode\n");
    // Without broadcasting, manager 0 answers for the whole grid, so nothing is cleared here.
    if (!broadcastToAll) {
        sendRemoteEvent(kRackNavGrid, 0, 99, 99, 0);
        return;
    }
    const uint32_t n = getNumManagers();
    log("GridRemoteDisp updateFullGridForRackNavMode, num Remote mgrs: %d\n", int(n));
    // A manager has a block four pads high and one wide. Index 10 is column 2, rows 4 to 7, and is
    // darkened when no manager has that index. handleRackNavGridBtn() maps presses the opposite
    // way, so the two must change together.
    for (uint32_t i = n; i < 16; ++i)
        for (uint32_t r = 0; r < 4; ++r)
            setGridLed(i < 8 ? r : r + 4, i % 8, LpadColor::kOff);
    // setSceneLed() is empty in this class; derived devices that override it light the column.
    for (uint32_t i = 0; i < 8; ++i)
        setSceneLed(i, LpadColor::kAmberFull);
    setTopButtons(LpadColor::kOff, LpadColor::kOff, LpadColor::kOff, LpadColor::kOff);
    for (uint32_t i = 0; i < n; ++i)
        sendRemoteEvent(kRackNavGrid, i, 0, i, 0);
}

// Nothing is drawn here: the current manager is asked, and its frame comes back through
// handleEvent().
void GridRemoteDispatch::updateFullGridForRackEditMode() { sendRemoteEvent(kRackEditGrid, currManagerIndex, 0, 0, 0); }

// --- input ---

void GridRemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    if (!event || source != midiIn)
        return;
    log("GridRemoteDispatch.handleMidiEvent: %p enabled: %d\n", static_cast<void*>(event), int(enabled));
    if (!enabled)
        return;
    const uint32_t type = event->getType();
    if (!ownsDevice()) {
        // Shared device: only the User 2 press takes it over; nothing else happens yet.
        if (type == MidiEvent::kControlChange && uint32_t(event->getData1()) == kClassicTopController + kUser2Button &&
            controllerValue(event) != 0) {
            // Ownership begins with the press, so the release that follows passes the ownsDevice()
            // test and reaches handleTopBtn(). There compatPressPending triggers the rest of the
            // takeover, and the LEDs are first drawn then.
            compatPressPending = compatActive = user2Recent = 1;
            topBtnHeld[kUser2Button] = 1;
            user2Time = now();
        }
        return;
    }
    if (forwardWantedMidi(event)) {
        flush();
        return;
    }
    if (type == MidiEvent::kControlChange) {
        const float number = event->getData1();
        // The range keeps the index within the eight entries of topBtnHeld.
        if (number >= 104.0f && number <= 111.0f) {
            const uint32_t index = uint32_t(number) - kClassicTopController;
            const uint32_t value = controllerValue(event);
            log("LPAD cc: %d val: %d\n", int(number), int(value));
            // Recorded before the handler runs, because button combinations look at this array.
            topBtnHeld[index] = value != 0 ? 1 : 0;
            handleTopBtn(index, value);
        }
    } else if (isNote(event) && event->getData1() >= 0.0f && event->getData1() < 128.0f) {
        // The range test above comes before this cast, since converting a negative float to
        // unsigned is undefined. It also keeps the row at 7 or less. Note 24 gives row 1, column
        // 8, a right-hand button; columns 9 to 15 are ignored.
        const uint32_t note = uint32_t(event->getData1());
        // A note-on with value 0 counts as a release.
        const uint32_t isOn = uint32_t(double(event->getData2()) * 127.0) != 0 ? 1 : 0;
        const uint32_t row = note / kNoteStride, col = note % kNoteStride;
        if (col < 8)
            handlePad(row, col, isOn, nullptr);
        else if (col == 8)
            handleSceneByMode(row, isOn);
        // A pad press or release ends the User 2 period, so the next User 2 press goes to mode 2
        // instead of stepping on.
        user2Recent = 0;
    }
    flush();
}

bool GridRemoteDispatch::forwardWantedMidi(MidiEvent* event)
{
    const uint32_t type = event->getType();
    // The two flags come from setWantsMidi() and are cleared by handleRackNavGridBtn(). A true
    // result means the event is used up and must not be decoded as a pad or button.
    const bool wanted = (type == MidiEvent::kPitchWheel && wantsPitch) || (type == MidiEvent::kPolyPressure && wantsPoly);
    if (!wanted || gridMode != 2)
        return false;
    ArrayList* list = ArrayList::create(MM(), 1);
    list->add(event);
    sendMidiListToManager(currManagerIndex, list);
    return true;
}

void GridRemoteDispatch::handlePad(uint32_t row, uint32_t col, uint32_t isOn, const float* velocity)
{
    switch (gridMode) {
    case 0: handlePresetGridBtn(row, col, isOn); break;
    case 1: handleRackNavGridBtn(row, col, isOn); break;
    case 2:
        // `velocity` is null for pads that report none, as in this class; rack edit then gets the
        // default value.
        if (velocity)
            sendRackEditGridBtn(row, col, isOn, *velocity);
        else
            handleRackEditGridBtn(row, col, isOn);
        break;
    case 3: handleMixerGridBtn(row, col, isOn); break;
    default: break;
    }
}

// Modes 0 and 1 make no use of the right-hand buttons.
void GridRemoteDispatch::handleSceneByMode(uint32_t index, uint32_t isOn)
{
    if (gridMode == 3)
        handleMixerSceneBtn(index, isOn);
    else if (gridMode == 2)
        handleRackEditSceneBtn(index, isOn);
}

void GridRemoteDispatch::releaseDevice(uint32_t index)
{
    // From here on ownsDevice() is 0, so the managers' frames are dropped and input is ignored
    // until User 2 is pressed. gridMode is kept, so that the next takeover can pick it up.
    compatActive = 0;
    user2Recent = 0;
    sendRemoteEvent(kTopButton, currManagerIndex, 0, index, 1);
    broadcastRemoteEvent(kDeviceOwned, gridMode, 0, 0);
}

void GridRemoteDispatch::handleTopBtn(uint32_t index, uint32_t value)
{
    log("GrRmDisp.handleTopBtn: %d ccVal: %d\n", int(index), int(value));
    if (value == 0) {
        // Second half of the takeover begun in handleMidiEvent(). Modes 0 and 2 resume as they
        // were, while 1 and 3 lead to mode 1. Forcing is needed because the mode is often
        // unchanged although the LEDs must be redrawn.
        if (compatMode && compatPressPending) {
            compatPressPending = 0;
            user2Recent = 1;
            user2Time = now();
            setMode(gridMode == 2 ? 2 : gridMode == 0 ? 0 : 1, 1);
            broadcastRemoteEvent(kDeviceOwned, gridMode, 1, 0);
        }
        // Letting go of User 2 starts its period afresh; releasing a different top button ends it.
        if (index == kUser2Button) {
            user2Recent = 1;
            user2Time = now();
        } else {
            user2Recent = 0;
        }
        sendRemoteEvent(kTopButton, currManagerIndex, 0, index, 0);
        return;
    }
    // True while a shared device is taken over; Session, User 1 and Mixer then give it back
    // instead of choosing a mode.
    const bool owned = compatMode && compatActive;
    switch (index) {
    case 0: handleUpBtn(); break;
    case 1: handleDownBtn(); break;
    case 2: handleLeftBtn(); break;
    case 3: handleRightBtn(); break;
    case kSessionButton:
        if (owned)
            return releaseDevice(index);
        // With User 2 held down, Session becomes a command for the current manager and leaves the
        // mode alone.
        if (topBtnHeld[kUser2Button])
            sendRemoteEvent(kUser2Session, currManagerIndex, 0, 0, 0);
        else
            setMode(0, 0);
        break;
    case kUser1Button:
        if (owned)
            return releaseDevice(index);
        // Forced, so pressing User 1 in mode 1 redraws the grid; Session and Mixer do not redraw a
        // mode that is already showing.
        setMode(1, 1);
        break;
    case kUser2Button:
        // When shared, User 2 is the one mode button left, so quick presses step through 1, 2, 0
        // and back to 1. A press after the period has ended goes to mode 2.
        if (compatMode && user2Recent)
            setMode(gridMode == 2 ? 0 : gridMode == 0 ? 1 : 2, 0);
        else
            setMode(2, 0);
        // This case returns by itself because the shared ending below would clear user2Recent.
        user2Recent = 1;
        user2Time = now();
        sendRemoteEvent(kTopButton, currManagerIndex, 0, kUser2Button, 1);
        return;
    case kMixerButton:
        if (owned)
            return releaseDevice(index);
        setMode(3, 0);
        break;
    default:
        break;
    }
    user2Recent = 0;
    sendRemoteEvent(kTopButton, currManagerIndex, 0, index, 1);
}

void GridRemoteDispatch::handleUpBtn()
{
    // Pages run from 0 to 3; at either end the press changes nothing. The redraw also updates the
    // colours of the up and down buttons.
    if (gridMode == 0 && presetPage > 0) {
        --presetPage;
        updateFullGridForPresetMode();
    } else if (gridMode == 2) {
        sendRemoteEvent(kRackEditUp, currManagerIndex, 0, 0, 0);
    }
}

void GridRemoteDispatch::handleDownBtn()
{
    if (gridMode == 0 && presetPage < 3) {
        ++presetPage;
        updateFullGridForPresetMode();
    } else if (gridMode == 2) {
        sendRemoteEvent(kRackEditDown, currManagerIndex, 0, 0, 0);
    }
}

void GridRemoteDispatch::handleLeftBtn()
{
    // The preset and mixer grids share one section, so a change made in one carries over to the
    // other.
    if ((gridMode == 0 || gridMode == 3) && presetSection > 0) {
        --presetSection;
        gridMode == 0 ? updateFullGridForPresetMode() : updateFullGridForMixerMode();
    } else if (gridMode == 2) {
        sendRemoteEvent(kRackEditLeft, currManagerIndex, 0, 0, 0);
    }
}

void GridRemoteDispatch::handleRightBtn()
{
    if ((gridMode == 0 || gridMode == 3) && presetSection == 0) {
        presetSection = 1;
        gridMode == 0 ? updateFullGridForPresetMode() : updateFullGridForMixerMode();
    } else if (gridMode == 2) {
        sendRemoteEvent(kRackEditRight, currManagerIndex, 0, 0, 0);
    }
}

void GridRemoteDispatch::handlePresetGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    log("GridRemoteDispatch.handlePresetGridBtn: %d %d isOn: %d PresetBtnDn: %d  MMPD: %d\n", int(row), int(col),
        int(isOn), int(topBtnHeld[kSessionButton]), int(broadcastToAll));
    if (!isOn)
        return;
    // Column 3 in section 1 belongs to manager 8 + 3 = 11.
    const uint32_t manager = broadcastToAll ? numColumns * presetSection + col : 0;
    // Holding Session turns a pad press into a command for its column; the row is then not sent.
    if (topBtnHeld[kSessionButton]) {
        log("GridRemoteDispatch.handlePresetGridBtn, Playlist Exit Loop on col: %d\n", int(col));
        sendRemoteEvent(kPlaylistExitLoop, manager, 0, col, 1);
    } else {
        sendRemoteEvent(kPresetPad, manager, row, col, 1);
    }
}

void GridRemoteDispatch::handleRackNavGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    // The wishes for pitch wheel and poly pressure belong to the module being edited, so
    // navigating drops them until a manager asks again with kWantsMidi.
    wantsPitch = wantsPoly = 0;
    if (!broadcastToAll) {
        sendRemoteEvent(kRackNavPad, 0, row, col, isOn);
        return;
    }
    // Row 5, column 2 is manager 8 + 2 = 10.
    const uint32_t manager = row < 4 ? col : numColumns + col;
    if (manager >= getNumManagers())
        return; // no stack there: the press is dropped
    // The manager being left must hear of it before currManagerIndex is overwritten, since that
    // index is its address.
    if (manager != currManagerIndex)
        sendRemoteEvent(kRackNavMoved, currManagerIndex, row, col, isOn);
    currManagerIndex = manager;
    sendRemoteEvent(kRackNavPad, manager, row, col, isOn);
}

void GridRemoteDispatch::handleRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    // The classic pads send no usable velocity.
    sendRackEditGridBtn(row, col, isOn, LaunchpadMessage::kDefaultFloat);
}

void GridRemoteDispatch::sendRackEditGridBtn(uint32_t row, uint32_t col, uint32_t isOn, float velocity)
{
    sendRemoteEventWithValue(kRackEditPad, currManagerIndex, row, col, isOn, velocity);
}

void GridRemoteDispatch::handleMixerGridBtn(uint32_t row, uint32_t col, uint32_t isOn)
{
    if (!isOn)
        return;
    // Column 2 in section 1 goes to manager 2 + 8 = 10.
    if (broadcastToAll)
        sendRemoteEvent(kMixerPad, col + 8 * presetSection, row, col, 0);
    else
        sendRemoteEvent(kMixerPad, 0, row, col, isOn);
}

void GridRemoteDispatch::handleRackEditSceneBtn(uint32_t index, uint32_t isOn)
{
    // With User 2 held, some right-hand buttons act as shortcuts and return, so the manager does
    // not see those presses. Their releases, and buttons 2, 4 and 5, still go on to the manager,
    // which can therefore get a release without its press.
    if (isOn && topBtnHeld[kUser2Button]) {
        switch (index) {
        case 0:
            log("GridRemoteDispatch.handleRackEditSceneBtn TOGGLE TRANSPORT!!\n");
            // In compatibility mode the press is still used up, but the transport is left alone.
            if (!compatMode)
                toggleTransport();
            return;
        case 1: log("GridRemoteDispatch.handleRackEditSceneBtn LINK!!\n"); return;
        case 3: exitPlaylistLoop(); return;
        case 6:
            log("GridRemoteDispatch.handleRackEditSceneBtn RTA Toggle Playback!!\n");
            triggerModule();
            return;
        case 7:
            log("GridRemoteDispatch.handleRackEditSceneBtn RTA TOGGLE!!\n");
            toggleRtaRecording();
            return;
        default: break;
        }
    }
    sendRemoteEvent(kRackEditScene, currManagerIndex, index, 0, isOn);
}

void GridRemoteDispatch::handleMixerSceneBtn(uint32_t index, uint32_t)
{
    // Press and release are treated alike: the press changes the page, and the release finds it
    // already set and returns. Page 2 exists only without broadcasting; other buttons keep the
    // current page.
    uint32_t page = mixerPage;
    if (index == 0 || index == 1)
        page = index;
    else if (index == 2 && !broadcastToAll)
        page = 2;
    if (page == mixerPage)
        return;
    mixerPage = page;
    updateFullGridForMixerMode();
}

// --- events from managers and the engine ---

void GridRemoteDispatch::setWantsMidi(Event* event)
{
    // Expects two Integer objects, the MIDI type as argument and the flag as value. A message of
    // another shape, or for another MIDI type, changes nothing.
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* type = message ? dynamic_cast<Integer*>(message->getArgObject()) : nullptr;
    auto* flag = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
    if (!type || !flag)
        return;
    if (type->getValue() == int32_t(MidiEvent::kPitchWheel))
        wantsPitch = flag->getValue() ? 1 : 0;
    else if (type->getValue() == int32_t(MidiEvent::kPolyPressure))
        wantsPoly = flag->getValue() ? 1 : 0;
}

void GridRemoteDispatch::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // The casts give null for an event of another class. The frame and column functions return on
    // null, and the two cases that read `request` test it first.
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* values = message ? dynamic_cast<ParamValueArray*>(message->getValueObject()) : nullptr;
    auto* request = dynamic_cast<LaunchpadMessage*>(event);
    switch (event->getType()) {
    case kResetNavigation:
        if (ownsDevice())
            setMode(1, 1);
        return;
    case kFrame:
        if (ownsDevice())
            updateGridColors(values);
        return;
    case kColumn:
        if (ownsDevice())
            updateGridColumn(values);
        return;
    case kOnePad:
        if (ownsDevice() && request)
            setPadByIndex(request->getValue1(), request->getValue2());
        return;
    // Taken even while the device is not owned, since it changes flags and draws nothing.
    case kWantsMidi:
        setWantsMidi(event);
        return;
    case kRackNavGrid:
        if (ownsDevice())
            updateFullGridForRackNavMode();
        return;
    case kModeChanged:
        // A manager can choose the mode with the same code the dispatch uses to announce it;
        // setMode() then announces it in turn.
        if (ownsDevice() && request)
            setMode(request->getValue1(), 1);
        return;
    default:
        break;
    }
    // The codes handled above return before this point. The User 2 light is refreshed after the
    // base class has dealt with the event, so that it shows the recording state that results.
    RemoteDispatch::handleEvent(event, result1, result2);
    const uint32_t type = event->getType();
    if (type == kRtaRecording || type == kRtaPlaying || type == kRtaOff)
        updateUser2Led();
}

} // namespace ostrel_model
