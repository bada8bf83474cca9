/*
 * Turns LED requests into MIDI notes and controllers for the Launchpad MK2 family, and incoming
 * ones into pad and button calls. makeFor picks the class by the spec's model, then runs initSelf,
 * which sets the channel that later LED messages carry. Colours stay classic codes until queueNote
 * or updateTopBtn maps them to the palette. Input enters through handleMidiEvent, which reads
 * controllers by the model's layout and notes as pads or right-hand buttons, and flushes once the
 * handlers have run.
 */
#include "model/remote/grid/Lpad2RemoteDispatch.h"

#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/Lpad2ControllerSpec.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

template <class D>
Lpad2RemoteDispatch* makeDispatchOf(MemoryManager* mm)
{
    return Object::construct<D>(mm);
}

// Models are told apart by address, so the spec must hand out one of the static LpadModel objects:
// a copy with equal numbers would get the base class, as kMk2 does.
Lpad2RemoteDispatch* constructDispatchFor(MemoryManager* mm, const LpadModel& model)
{
    if (&model == &LpadModel::kX)
        return makeDispatchOf<LpadModelDispatch<LpadXTraits>>(mm);
    if (&model == &LpadModel::kPro)
        return makeDispatchOf<LpadModelDispatch<LpadProTraits>>(mm);
    if (&model == &LpadModel::kPro3)
        return makeDispatchOf<LpadModelDispatch<LpadPro3Traits>>(mm);
    if (&model == &LpadModel::kMini3)
        return makeDispatchOf<LpadModelDispatch<LpadMini3Traits>>(mm);
    return makeDispatchOf<Lpad2RemoteDispatch>(mm);
}

} // namespace

Lpad2RemoteDispatch* Lpad2RemoteDispatch::makeFor(MemoryManager* mm, Lpad2ControllerSpec* spec, uint32_t broadcast,
                                                  uint32_t columns, uint32_t rows, HashMap* sources,
                                                  HashMap* destinations)
{
    if (!spec)
        return nullptr;
    Lpad2RemoteDispatch* dispatch = constructDispatchFor(mm, spec->model());
    // The constructor has already set the model, whose name initSelf logs. A failed construction
    // is passed on as null.
    if (dispatch)
        dispatch->initSelf(spec, broadcast, columns, rows, sources, destinations);
    return dispatch;
}

void Lpad2RemoteDispatch::initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t columns, uint32_t rows,
                                   HashMap* sources, HashMap* destinations)
{
    GridRemoteDispatch::initSelf(spec, broadcast, columns, rows, sources, destinations);
    numColumns = columns;
    numRows = rows;
    // The set-up stores channels 1 to 16 and 0 for any; the LEDs go out on the channel set
    // (index 0 when none is).
    const uint32_t channel = spec ? spec->getMidiChannel(0) : 0;
    // Channel 10 becomes index 9. Zero is tested first because the unsigned subtraction would
    // wrap.
    ledChannel = channel >= 1 ? channel - 1 : 0;
    log("%s.initSelf\n", model->dispatchName);
    log("%s, set midi out ch: %d\n", model->dispatchName, int(ledChannel));
}

void Lpad2RemoteDispatch::print() { outPrintf("%s[]\n", model->dispatchName); }

void Lpad2RemoteDispatch::queueMidiEvent(MidiEvent*) { flush(); }

void Lpad2RemoteDispatch::sendDeviceSetup()
{
    // The MK2 and the PRO have no message, so nothing is queued for them.
    if (!model->setupMessage)
        return;
    log("%s\n", model->setupLog);
    queueMidiBytes(model->setupMessageLength, model->setupMessage);
    if (midiOut)
        outputDirty = 1;
}

// Expects a classic colour code: 15 maps to 5 and is sent as 5 / 127, while an index mapped
// beforehand would be mapped again, 5 becoming 0 (off). The note is not checked here, so callers
// keep it in range.
void Lpad2RemoteDispatch::queueNote(uint32_t note, uint32_t colour)
{
    queueMidiOutput(MidiEvent::createNoteOn(MM(), ledChannel, float(note), float(mapColor(colour)) / 127.0f));
}

void Lpad2RemoteDispatch::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    // Column 8 is let through for the right-hand buttons: (0, 8) is note 89.
    if (row < 8 && col <= 8)
        queueNote(lpad2PadNote(row, col), colour);
}

void Lpad2RemoteDispatch::setPadByIndex(uint32_t index, uint32_t colour)
{
    // Indexes run row by row from the top left and give the same note as lpad2PadNote: index 10 is
    // pad (1, 2), note 81 + 2 - 10 = 73.
    if (index < 64)
        queueNote(81 + index % 8 - 10 * (index / 8), colour);
}

void Lpad2RemoteDispatch::updateTopBtn(uint32_t index, uint32_t colour)
{
    // The MK2 lights top button 2 with controller 106; the later models look up a note, such as 91
    // for button 2 of the PRO 3.
    if (!model->topLedsAreNotes) {
        queueMidiOutput(MidiEvent::createControlChange(MM(), ledChannel, 104 + index, float(mapColor(colour)) / 127.0f));
        return;
    }
    log("%s::updateTopBtn, ch: %d\n", model->dispatchName, int(ledChannel));
    queueNote(model->topLedNote(index), colour);
}

void Lpad2RemoteDispatch::updateFullGridForRackNavMode()
{
    if (!broadcastToAll) {
        GridRemoteDispatch::updateFullGridForRackNavMode();
        return;
    }
    const uint32_t n = getNumManagers();
    for (uint32_t i = 0; i < n; ++i)
        sendRemoteEvent(kRackNavGrid, i, 0, i, 0);
    // Each slot is a strip of four pads, 0 to 7 in the upper half and 8 to 15 in the lower. Slots
    // with no manager are switched off here: with 10 managers, slot 10 clears rows 4 to 7 of
    // column 2.
    for (uint32_t i = n; i < 16; ++i)
        for (uint32_t r = 0; r < 4; ++r)
            setGridLed(i < 8 ? r : r + 4, i % 8, 12);
}

void Lpad2RemoteDispatch::updateGridColors(ParamValueArray* frame)
{
    uint32_t rows = 0, values = 0;
    // A null frame or one that does not fit queues nothing.
    if (!frame || !frameFits(frame, &rows, &values))
        return;
    // One message a LED: the pads row by row, the right-hand column top down, the top buttons.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < values; ++c)
            queueNote(lpad2PadNote(r, c), colourAt(frame, 2 + 8 * r + c));
    for (uint32_t i = 0; i < 8; ++i)
        queueNote(lpad2PadNote(i, 8), colourAt(frame, kFrameSceneBase + i));
    // Only top buttons 0 to 3 are taken from the frame; this loop leaves 4 to 7 as they are.
    for (uint32_t i = 0; i < 4; ++i)
        updateTopBtn(i, colourAt(frame, kFrameTopBase + i));
}

bool Lpad2RemoteDispatch::handleProgrammerController(uint32_t number, uint32_t value)
{
    // The held flag is set before the handler runs, so the handler sees the new state. Right-hand
    // controllers end in 9 (89 is button 0, 19 is button 7), so they cannot clash with a top
    // button.
    if (const int32_t top = model->topButtonFor(number); top >= 0) {
        topBtnHeld[top] = value != 0 ? 1 : 0;
        handleTopBtn(uint32_t(top), value);
        return true;
    }
    if (const int32_t side = lpadSideButtonFor(number); side >= 0) {
        log("set scene btn: %d\n", int(side));
        handleSceneByMode(uint32_t(side), value != 0 ? 1 : 0);
        return true;
    }
    return false;
}

void Lpad2RemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    if (!event || source != midiIn)
        return;
    log("%s.handleMidiEvent: %p enabled: %d\n", model->dispatchName, static_cast<void*>(event), int(enabled));
    if (!enabled)
        return;
    // An event taken here is not decoded as a pad or button as well.
    if (forwardWantedMidi(event)) {
        flush();
        return;
    }
    const uint32_t type = event->getType();
    const float data1 = event->getData1();
    // The range is checked before the cast, since converting a negative float to unsigned is
    // undefined.
    if (type == MidiEvent::kControlChange && data1 >= 0.0f && data1 < 128.0f) {
        const uint32_t number = uint32_t(data1);
        // Rounding recovers the 0 to 127 value even when the float product falls just below it.
        const uint32_t value = uint32_t(std::lround(double(event->getData2()) * 127.0));
        if (model->topLedsAreNotes) {
            handleProgrammerController(number, value);
        } else if (number >= 104 && number <= 111) {
            topBtnHeld[number - 104] = value != 0 ? 1 : 0;
            handleTopBtn(number - 104, value);
        }
    } else if ((type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff) && data1 >= float(kFirstPadNote) &&
               data1 <= float(kLastPadNote)) {
        const uint32_t note = uint32_t(data1);
        float velocity = event->getData2();
        // Velocity decides, not the event type, so a note-on with velocity 0 counts as a release.
        const uint32_t isOn = velocity != 0.0f ? 1 : 0;
        log("LPAD note: %d vel: %d\n", int(note), int(velocity * 127.0f));
        // Note 64 lies 53 above the first, so it is row 7 - 5 = 2, column 3. Column 9, for example
        // note 20, belongs to no pad and reaches neither handler.
        const uint32_t row = 7 - (note - kFirstPadNote) / 10, col = (note - kFirstPadNote) % 10;
        log("LPAD row: %d col: %d\n", int(row), int(col));
        if (col < 8)
            handlePad(row, col, isOn, &velocity);
        else if (col == 8)
            handleSceneByMode(row, isOn);
        user2Recent = 0;
    }
    flush();
}

} // namespace ostrel_model
