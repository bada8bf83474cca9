/*
 * Turns the notes of a Livid Ohm RGB into grid actions, and the managers' colour events into the
 * device's LED message. Notes enter at handleMidiEvent, which sends pads to the inherited
 * handlePad and other presses to handleFunctionButton, where they change the mode, step through
 * parts or sections, or ask a manager for its edit menu. Colours arrive at handleEvent, are
 * converted to Ohm values in padColors and extraColors, and set the changed flag. flush packs both
 * arrays into one message while that flag is set, so code that alters the image without setting it
 * leaves the device showing the old picture.
 */
#include "model/remote/grid/OhmRemoteDispatch.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

// These six bytes count towards kLedMessageSize: 6 here, 32 for the pads, 11 for the extra LEDs
// and fixed bytes, and 1 to close make 50. buildLedMessage writes without a bounds check, so a
// head of another length needs the constant changed with it.
constexpr uint8_t kOhmLedHead[] = {0xF0, 0x00, 0x01, 0x61, 0x07, 0x04};

// The grid colour codes the Ohm can show, and its value for each.
struct OhmColourRow {
    int32_t code;
    uint8_t value;
};
// Code 0 has no row, so off falls through to ohmColor's default of 0. Values must stay within
// 0..7, because buildLedMessage keeps three bits of each.
constexpr OhmColourRow kOhmColours[] = {
    {13, 5}, // red low
    {15, 1}, // red full
    {28, 6}, // green low
    {29, 4}, // amber low
    {63, 4}, // amber full: the device has one amber
    {60, 2}, // green full
    {62, 3}, // yellow
};

// The velocity byte of a note message, kept in 0..127 whatever the event holds.
uint32_t ohmVelocity(MidiEvent* event)
{
    // The event holds velocity as a fraction of full scale: 0.5 gives 63.5, which rounds to 64.
    const double scaled = double(event->getData2()) * 127.0;
    // Written as a negated test so that NaN also ends here; every comparison with NaN is false,
    // and rounding one to an integer has no defined result.
    if (!(scaled > 0.0))
        return 0;
    // The upper limit is tested before rounding, so a huge value never reaches lround. A tiny
    // velocity such as 0.003 rounds to 0 and then counts as a release.
    return scaled >= 127.0 ? 127 : uint32_t(std::lround(scaled));
}

// Besides naming the button for the log, this decides which notes are function buttons:
// handleFunctionButton stops on null. A new button needs a case both here and there.
const char* ohmFunctionName(uint32_t note)
{
    switch (note) {
    case OhmRemoteDispatch::kPresetMixNote: return "preset/mix";
    case OhmRemoteDispatch::kDecrPartNote: return "decr part";
    case OhmRemoteDispatch::kIncrPartNote: return "incr part";
    case OhmRemoteDispatch::kEditMenuNote: return "edit menu";
    case OhmRemoteDispatch::kDecrSectionNote: return "decr sec";
    case OhmRemoteDispatch::kIncrSectionNote: return "incr sec";
    case OhmRemoteDispatch::kRackNavNote: return "rack nav";
    default: return nullptr;
    }
}

// Entry `index` of a colour list: an Integer of an ArrayList or a value of a ParamValueArray;
// anything else is off.
int32_t ohmListColour(ArrayList* list, ParamValueArray* values, uint32_t index)
{
    if (values)
        return values->getValue(index).asInt();
    // A null entry or one of another type fails the cast and gives 0, which ohmColor turns into
    // off.
    auto* entry = dynamic_cast<Integer*>(list->get(index));
    return entry ? entry->getValue() : 0;
}

} // namespace

OhmRemoteDispatch* OhmRemoteDispatch::make(MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                           uint32_t columns, uint32_t rows, HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<OhmRemoteDispatch>(mm);
    if (dispatch)
        dispatch->initSelf(spec, broadcast, columns, rows, sources, destinations);
    return dispatch;
}

void OhmRemoteDispatch::initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t columns, uint32_t rows,
                                 HashMap* sources, HashMap* destinations)
{
    // The base is set up first, then the fields this class reads when it picks which managers to
    // ask for a redraw.
    GridRemoteDispatch::initSelf(spec, broadcast, columns, rows, sources, destinations);
    broadcastToAll = broadcast;
    numColumns = columns;
    numRows = rows;
    log("OhmRemoteDispatch.initSelf\n");
}

void OhmRemoteDispatch::print() { outPrintf("OhmRemoteDispatch[]\n"); }

// --- the LED image ---

uint8_t OhmRemoteDispatch::ohmColor(int32_t gridColour)
{
    // Codes 29 and 63 both come out as 4, so the conversion cannot be reversed to recover a grid
    // colour.
    for (const OhmColourRow& row : kOhmColours)
        if (row.code == gridColour)
            return row.value;
    return 0;
}

void OhmRemoteDispatch::buildLedMessage(const uint8_t pads[kPads], const uint8_t extras[kExtras], uint8_t finalByte,
                                        uint8_t out[kLedMessageSize])
{
    // The mask keeps a value inside its own three bits; without it a larger one would spill into
    // the row packed beside it.
    auto c = [pads](uint32_t r, uint32_t col) { return uint8_t(pads[r * 8 + col] & 7); };
    uint32_t at = 0;
    for (uint8_t b : kOhmLedHead)
        out[at++] = b;
    // Four bytes a column, the rightmost column first; each byte carries two rows, the
    // second in bits 3 to 5.
    for (uint32_t k = 0; k < 8; ++k) {
        // Column 7 fills bytes 6 to 9 and column 0 bytes 34 to 37. With pad (0, 7) at 5 and pad
        // (2, 7) at 1, byte 6 is 5 + 8 x 1 = 13. The largest byte is 7 + 56 = 63, below the 128 at
        // which a byte stops being system-exclusive data.
        const uint32_t col = 7 - k;
        out[at++] = uint8_t(c(0, col) + 8 * c(2, col));
        out[at++] = uint8_t(c(4, col) + 8 * c(6, col));
        out[at++] = uint8_t(c(1, col) + 8 * c(3, col));
        out[at++] = uint8_t(c(5, col) + 8 * c(7, col));
    }
    auto e = [extras](uint32_t i) { return uint8_t(extras[i] & 7); };
    // Extra LEDs share bytes in pairs three apart: 0 with 3 in byte 38, 1 with 4 in byte 40, 2
    // with 5 in byte 42. The zeros between them hold the positions and cannot be left out.
    out[at++] = uint8_t(e(0) + 8 * e(3));
    out[at++] = 0;
    out[at++] = uint8_t(e(1) + 8 * e(4));
    out[at++] = 0;
    out[at++] = uint8_t(e(2) + 8 * e(5));
    out[at++] = 0;
    out[at++] = 0;
    out[at++] = 0;
    out[at++] = uint8_t(finalByte & 0x7F);
    out[at++] = 0;
    out[at++] = 0;
    out[at] = 0xF7;
}

void OhmRemoteDispatch::setGridColorsFromArray(Object* colours)
{
    log("OhmRemoteDispatch.setGridColorsFromArray\n");
    auto* values = dynamic_cast<ParamValueArray*>(colours);
    auto* list = values ? nullptr : dynamic_cast<ArrayList*>(colours);
    // A null object or one of neither type counts as 0 entries and is refused by the size test
    // below, so the loops never run without a list.
    const uint32_t count = values ? values->getCount() : list ? list->size() : 0;
    // The managers send the 64 pads, or the pads and the six extra LEDs; anything else is
    // not a grid.
    if (count != kPads && count != kPads + kExtras) {
        logError("OhmRemoteDispatch.setGridColorsFromArray, bad array size: %d\n", int(count));
        return;
    }
    for (uint32_t i = 0; i < kPads; ++i)
        padColors[i] = ohmColor(ohmListColour(list, values, i));
    // A list of 64 leaves the extra LEDs as the last list of 70 set them.
    if (count > kPads)
        for (uint32_t i = 0; i < kExtras; ++i)
            extraColors[i] = ohmColor(ohmListColour(list, values, kPads + i));
    // Set even when the new colours equal the old ones; the image is not compared.
    changed = 1;
}

void OhmRemoteDispatch::setPadColor(uint32_t index, int32_t gridColour)
{
    if (index >= kPads)
        return;
    padColors[index] = ohmColor(gridColour);
    changed = 1;
}

void OhmRemoteDispatch::sendLedMessage()
{
    uint8_t message[kLedMessageSize];
    buildLedMessage(padColors, extraColors, finalByte, message);
    // Sent whether or not the dispatch is enabled, as every grid LED write is.
    queueMidiBytes(kLedMessageSize, message);
    if (midiOut)
        outputDirty = 1;
}

void OhmRemoteDispatch::flush()
{
    if (changed) {
        // Cleared before sending, so the image goes out once for however many colour events came
        // before this call.
        changed = 0;
        sendLedMessage();
    }
    // This must follow sendLedMessage, which only queues its bytes; the other way round they would
    // wait for a later flush.
    RemoteDispatch::flush();
}

// --- events ---

void OhmRemoteDispatch::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    log("OhmRemoteDispatch.handleEvent: %d\n", int(type));
    auto* message = dynamic_cast<StandardMessage*>(event);
    switch (type) {
    case kGridColours:
        // The two colour events end in this switch and never reach the base class. One that is not
        // a StandardMessage is dropped.
        if (message)
            setGridColorsFromArray(message->getValueObject());
        return;
    case kPadColour: {
        auto* index = message ? dynamic_cast<Integer*>(message->getArgObject()) : nullptr;
        auto* colour = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
        // Both objects must be Integers. A negative index is stopped before the cast, which would
        // turn -1 into 4294967295.
        if (index && colour && index->getValue() >= 0)
            setPadColor(uint32_t(index->getValue()), colour->getValue());
        return;
    }
    default:
        GridRemoteDispatch::handleEvent(event, result1, result2);
        return;
    }
}

void OhmRemoteDispatch::resetController()
{
    log("OhmRemoteDispatch.resetController isLpad: %d\n", int(isLpad()));
    log("OhmRemoteDispatch.resetController DONE\n");
}

// --- input ---

void OhmRemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    // Events from a source other than the two inputs, or while the dispatch is disabled, return
    // before the flush at the end.
    if (!event || !source || (source != midiIn && source != midiIn2) || !enabled)
        return;
    const uint32_t type = event->getType();
    const float data1 = event->getData1();
    // The range is checked while the value is still a float, since converting a negative or
    // oversized float to unsigned is undefined; NaN fails the test too.
    if ((type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff) && data1 >= 0.0f && data1 < 128.0f) {
        const uint32_t note = uint32_t(data1);
        // A note-off is a release whatever velocity it carries.
        const uint32_t velocity = type == MidiEvent::kNoteOn ? ohmVelocity(event) : 0;
        log("OHM note: %d vel: %d\n", int(note), int(velocity));
        if (note < kGridNotes) {
            // Notes run down the columns: note 17 is row 1, column 2.
            const uint32_t row = note % 8, col = note / 8;
            log("OHM Grid, row: %d col: %d\n", int(row), int(col));
            handlePad(row, col, velocity != 0 ? 1 : 0, nullptr);
        } else if (velocity != 0) {
            // Reached by presses only, so letting go of a function button does not trigger it a
            // second time.
            handleFunctionButton(note);
        }
    }
    flush();
}

void OhmRemoteDispatch::handleFunctionButton(uint32_t note)
{
    const char* name = ohmFunctionName(note);
    if (!name)
        return;
    log("OHM %s\n", name);
    switch (note) {
    // From any mode but 0 this returns to the preset grid, so the mixer is reached from rack
    // navigation or rack edit with two presses.
    case kPresetMixNote: setMode(gridMode == 0 ? 3 : 0, 0); break;
    case kDecrPartNote: handleUpBtn(); break;
    case kIncrPartNote: handleDownBtn(); break;
    case kEditMenuNote:
        if (gridMode == 2)
            sendRemoteEvent(kEditMenu, currManagerIndex, 0, 0, 1);
        break;
    case kDecrSectionNote: handleLeftBtn(); break;
    case kIncrSectionNote: handleRightBtn(); break;
    case kRackNavNote: setMode(1, 0); break;
    default: break;
    }
}

// --- modes ---

void OhmRemoteDispatch::setMode(uint32_t mode, uint32_t)
{
    log("OhmRmDisp.setMajorMode: %d\n", int(mode));
    gridMode = mode;
    // The managers are told of the mode before one is asked to draw for it. An unknown mode is
    // still stored and announced, but requests no grid.
    broadcastRemoteEvent(kModeChanged, mode, 0, 0);
    switch (mode) {
    case 0: updateFullGridForPresetMode(); break;
    case 1: updateFullGridForRackNavMode(); break;
    case 2: updateFullGridForRackEditMode(); break;
    case 3: updateFullGridForMixerMode(); break;
    default: break;
    }
    modeChanged(mode);
}

void OhmRemoteDispatch::updateFullGridForPresetMode()
{
    log("OhmRemoteDispatch.updateFullGridForPresetMode, is Plugin: %d\n", int(broadcastToAll));
    if (!broadcastToAll)
        sendRemoteEvent(kPresetGrid, 0, presetPage, 0, presetSection);
}

void OhmRemoteDispatch::updateFullGridForMixerMode()
{
    if (!broadcastToAll)
        sendRemoteEvent(kMixerGrid, 0, mixerPage, 0, presetSection);
}

void OhmRemoteDispatch::updateFullGridForRackNavMode()
{
    if (!broadcastToAll) {
        sendRemoteEvent(kRackNavGrid, 0, 99, 99, 0);
        return;
    }
    // In broadcast mode several managers share the grid, so each is asked separately.
    const uint32_t n = getNumManagers();
    log("OhmRemoteDisp updateFullGridForRackNavMode, num Remote mgrs: %d\n", int(n));
    // Each manager draws its own column; the columns without one stay dark. The image is
    // not marked: the managers' answers send it.
    for (uint8_t& colour : padColors)
        colour = 0;
    for (uint32_t m = 0; m < n; ++m)
        sendRemoteEvent(kRackNavGrid, m, 0, m, 0);
}

} // namespace ostrel_model
