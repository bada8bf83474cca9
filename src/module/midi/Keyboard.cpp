/*
 * Turns note presses from several sources into one set of held notes and keeps the MIDI output in
 * step with it. Pad events wait in `pads` until render, which feeds them and the notes of the MIDI
 * input through addNote and removeNote into the slot parameters. Changes to those parameters reach
 * paramWasSet, which sets `dirty`, and resync then compares the slots with `sounding`, the
 * note-ons already sent, and sends only the difference. A slot holds an offset from the base
 * octave, not a note number, so moving the octave transposes what is held.
 */
#include "module/midi/Keyboard.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RemoteManager.h"
#include "model/device/RenderContext.h"
#include "model/framework/GridRemote.h"
#include "model/framework/GridThread.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::GridRemote;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

using KR = IoParamRow;

constexpr IoPortRow kKeyboardPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, Keyboard::kMidiInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, Keyboard::kMidiOutPort, 1, 0},
};

// Note Offsets and Note Velocity run in parallel: index k of both describes slot k. Their
// defaults, -1 and 0.75, are what emptySlot writes back.
constexpr ProcParamRow kKeyboardParams[] = {
    {Keyboard::kMute, "Mute", nullptr, KR::kInt, 0xc, 0, 0, 1, 0},
    {Keyboard::kHold, "Hold", nullptr, KR::kInt, 0xc, 0, 0, 1, 0},
    {Keyboard::kMode, "Mode", nullptr, KR::kInt, 0x4, 0, 0, 1, 1},
    {Keyboard::kClear, "Clear", nullptr, KR::kInt, 0xc, 0, 0, 1, 0},
    {Keyboard::kNoteOffsets, "Note Offsets", nullptr, KR::kInt, 0x8, Keyboard::kSlots, -1, 128, -1},
    {Keyboard::kBaseOctave, "Base Octave", "Base Pitch Octave", KR::kInt, 0x10c, 0, 0, 7, 3},
    {Keyboard::kVelBase, "Vel Base", "Velocity Base", KR::kFloat, 0x4, 0, 0.0f, 1.0f, 0.75f},
    {Keyboard::kMidiChannel, "Midi Channel", nullptr, KR::kInt, 0x20, 0, 1, 16, 1},
    {Keyboard::kMidiInPort, "MIDI In Port", nullptr, KR::kPortRef, 0xc0, 1, 0, 0, 0},
    {Keyboard::kMidiOutPort, "MIDI Dest Port", nullptr, KR::kPortRef, 0xc0, 1, 0, 0, 0},
    {Keyboard::kNoteVelocity, "Note Velocity", nullptr, KR::kFloat, 0x0, Keyboard::kSlots, 0.0f, 1.0f, 0.75f},
};

// Where autoConnect looks for the module that plays the notes: below this one.
constexpr uint32_t kKeyboardSearchBelow = 2;
// The pad keyboard's middle octave starts at middle C.
constexpr int32_t kKeyboardPadBaseNote = 60;
constexpr uint32_t kKeyboardGridSize = 8;

} // namespace

ostrel_model::ModuleMeta* Keyboard::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kKeyboardPorts,
                               std::size(kKeyboardPorts), kKeyboardParams, std::size(kKeyboardParams), true);
}

void Keyboard::resetState()
{
    ostrel_base::releaseAndClear(sounding);
    ostrel_base::releaseAndClear(pads);
    // Room for every slot: every sounding note is a distinct slot note, and ended notes
    // leave the list, so render never grows it.
    sounding = ArrayList::create(MM(), kSlots);
    if (sounding)
        sounding->retain();
    pads = ArrayList::create(MM(), kListCapacity);
    if (pads)
        pads->retain();
    panic = 0;
    dirty = 0;
    // The class gives these two arrays no initialiser; this fill is what marks them empty.
    std::fill(std::begin(slotKey), std::end(slotKey), int16_t(kEmptySlot));
    std::fill(std::begin(slotKeyOffset), std::end(slotKeyOffset), int16_t(kEmptySlot));
}

void Keyboard::deInit()
{
    ostrel_base::releaseAndClear(sounding);
    ostrel_base::releaseAndClear(pads);
    ProcType<Keyboard>::deInit();
}

void Keyboard::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    ProcType<Keyboard>::traverse(visitor, arg);
    if (sounding)
        visitor->visit(sounding, arg);
    if (pads)
        visitor->visit(pads, arg);
}

void Keyboard::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    const uint32_t type = event ? event->getType() : 0;
    if (type == kTransportPanic) {
        panic = 1;
        return;
    }
    // Clock stop and the transport's reset reach the module and stop here: held notes are
    // the player's and stay until released.
    if (type == kClockStop || type == kTransportReset)
        return;
    ProcType<Keyboard>::handleEvent(event, result1, result2);
}

void Keyboard::initProdData()
{
    ProcType<Keyboard>::initProdData();
    const uint32_t types[] = {kTransportPanic, kClockStop};
    subscribeToEngine(types, std::size(types));
}

void Keyboard::autoConnect()
{
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, kKeyboardSearchBelow);
}

void Keyboard::presetWasSet(int32_t presetNum)
{
    dirty = 1;
    ProcType<Keyboard>::presetWasSet(presetNum);
}

// Mode, Vel Base and Midi Channel have no case here: they affect later notes, while a sounding
// note keeps the channel and velocity it started with.
void Keyboard::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    ProcType<Keyboard>::paramWasSet(paramId, index, oldValue, newValue);
    switch (paramId) {
    case kMute:
    case kBaseOctave:
    case kBypassParamId:
        dirty = 1;
        break;
    case kClear:
        if (newValue.getInt() == 1) {
            emptyAllSlots();
            dirty = 1;
        }
        break;
    case kHold:
        // Keys released while Hold was on left their notes in the slots, and no further note-off
        // will come for them, so switching Hold off empties everything.
        if (newValue.getInt() == 0) {
            emptyAllSlots();
            dirty = 1;
        }
        break;
    case kNoteOffsets:
        // An offset written without a velocity, for example from the panel, plays at Vel Base. A
        // write of -1 leaves the velocity alone.
        if (newValue.getInt() >= 0 && index < kSlots)
            setIndexedFloatParam(kNoteVelocity, index, getFloatParam(kVelBase));
        dirty = 1;
        break;
    default:
        break;
    }
}

// --- slots ---

int32_t Keyboard::slotOffset(uint32_t slot) { return slot < kSlots ? getIndexedIntParam(kNoteOffsets, slot) : -1; }

void Keyboard::emptySlot(uint32_t slot)
{
    slotKey[slot] = int16_t(kEmptySlot);
    slotKeyOffset[slot] = int16_t(kEmptySlot);
    setIndexedIntParam(kNoteOffsets, slot, kEmptySlot);
    setIndexedFloatParam(kNoteVelocity, slot, kEmptyVelocity);
}

void Keyboard::emptyAllSlots()
{
    for (uint32_t k = 0; k < kSlots; ++k)
        if (slotOffset(k) >= 0)
            emptySlot(k);
}

int32_t Keyboard::offsetFor(float note)
{
    // With Base Octave 3, note 60.7 is cut to 60 and gives 60 - 36 = 24; notes 36 to 96 fit, and
    // others give -1.
    const int32_t off = int32_t(std::trunc(note)) - 12 * getIntParam(kBaseOctave);
    return off >= 0 && off <= kMaxOffset ? off : -1;
}

void Keyboard::addNote(float note, float velocity)
{
    const int32_t off = offsetFor(note);
    // -1 also marks an empty slot, so an unreachable note must stop here or it would match one
    // below. In mono this also leaves the held note alone.
    if (off < 0)
        return;
    // Mono empties the slots before the search, so the new note lands in slot 0. If that same note
    // already sounds, resync finds it in the slots and neither ends nor restarts it.
    if (getIntParam(kMode) < 1)
        emptyAllSlots();
    // With every slot taken by other notes the loop runs out and the press is dropped.
    for (uint32_t k = 0; k < kSlots; ++k) {
        const int32_t held = slotOffset(k);
        if (held == off) {
            // A second press of a held note releases it.
            if (getIntParam(kHold) == 1)
                emptySlot(k);
            return;
        }
        if (held < 0) {
            // The offset has to be written before the velocity: paramWasSet answers a new offset
            // by storing Vel Base as the slot's velocity, which would overwrite the one played.
            setIndexedIntParam(kNoteOffsets, k, off);
            setIndexedFloatParam(kNoteVelocity, k, velocity);
            slotKey[k] = int16_t(std::trunc(note));
            slotKeyOffset[k] = int16_t(off);
            return;
        }
    }
}

void Keyboard::removeNote(float note)
{
    // Under Hold a release changes nothing; the slot is emptied by a later press, Clear or
    // switching Hold off.
    if (getIntParam(kHold) != 0)
        return;
    // The slot this key filled, as long as it still holds what the key wrote there.
    const int32_t key = int32_t(std::trunc(note));
    // Key 60 pressed at Base Octave 3 stored offset 24. After a move to octave 4, offsetFor(60)
    // gives 12, which would miss that slot, but the recorded key still finds it.
    for (uint32_t k = 0; k < kSlots; ++k)
        if (slotKey[k] == key && slotKeyOffset[k] == slotOffset(k)) {
            emptySlot(k);
            return;
        }
    // Slots filled by a plain parameter write have no matching key record, so they are looked up
    // by offset.
    const int32_t off = offsetFor(note);
    if (off < 0)
        return;
    for (uint32_t k = 0; k < kSlots; ++k)
        if (slotOffset(k) == off) {
            emptySlot(k);
            return;
        }
}

void Keyboard::endSentNotes(ostrel_model::RenderContext* context)
{
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // The channel comes from the stored note-on, so a note ends where it started even if Midi
    // Channel has changed since.
    for (uint32_t i = 0; out && sounding && i < sounding->size(); ++i)
        if (auto* on = dynamic_cast<MidiEvent*>(sounding->get(i)))
            addMidiOutputEv(out, 0, MidiEvent::makeNoteOff(MM(), on->getChannel(), on->getData1(), on->getData2()));
    if (sounding)
        sounding->removeAll();
}

uint32_t Keyboard::soundingCount() const { return sounding ? sounding->size() : 0; }
uint32_t Keyboard::padListCount() const { return pads ? pads->size() : 0; }

// --- render ---

void Keyboard::render(RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = buffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    const uint32_t frames = context->getNumCtlFrames();
    if (panic) {
        // Every channel, muted or not: the transport's panic silences whatever the notes
        // reached.
        for (uint32_t channel = 0; channel < kChannels && out && frames > 0; ++channel)
            addMidiOutputEv(out, 0, MidiEvent::makeAllNotesOff(MM(), channel));
        panic = 0;
    }
    for (uint32_t i = 0; pads && i < pads->size(); ++i) {
        auto* event = dynamic_cast<MidiEvent*>(pads->get(i));
        if (!event)
            continue;
        if (event->isNoteOn())
            addNote(event->getData1(), event->getData2());
        else if (event->isNoteOff())
            removeNote(event->getData1());
        else if (out && frames > 0)
            addMidiOutputEv(out, 0, MidiEvent::makeCopy(event, MM()));
    }
    if (pads)
        pads->removeAll();
    // A buffer shared by both ports is not read, since it would hand back the events just added to
    // it.
    if (in && in != out) {
        // Only notes are taken from the input, and their frame positions are not kept: a whole
        // cycle's notes end up in the slots, and resync acts on the result at frame 0.
        for (uint32_t frame = 0; frame < frames; ++frame)
            for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
                if (event->isNoteOn())
                    addNote(event->getData1(), event->getData2());
                else if (event->isNoteOff())
                    removeNote(event->getData1());
            }
    }
    // Without an output or frames `dirty` stays set, so a later render catches up.
    if (dirty && out && frames > 0)
        resync(out);
}

void Keyboard::resync(MediaBuffer* out)
{
    // Silence ends the sounding notes but leaves the slots filled. Turning Mute or bypass off sets
    // `dirty` again, and the same slots then start anew.
    const bool silent = getIntParam(kBypassParamId) != 0 || isTrackEnabled() != 0 || getIntParam(kMute) != 0;
    const int32_t base = 12 * getIntParam(kBaseOctave);
    // The parameter counts from 1, the event from 0: 1 becomes 0 and 16 becomes 15. Clamping first
    // keeps a 0 from wrapping to a huge unsigned channel.
    const uint32_t channel = uint32_t(std::clamp(getIntParam(kMidiChannel), 1, 16) - 1);
    int32_t slotNotes[kSlots];
    for (uint32_t k = 0; k < kSlots; ++k) {
        const int32_t off = slotOffset(k);
        slotNotes[k] = off >= 0 ? off + base : -1;
    }
    const auto inSlots = [&](int32_t note) {
        return std::find(std::begin(slotNotes), std::end(slotNotes), note) != std::end(slotNotes);
    };
    // Note-offs first; an ended note leaves the list, so the list holds only notes that
    // sound (at most one per slot).
    for (uint32_t i = sounding ? sounding->size() : 0; i-- > 0;) {
        auto* on = dynamic_cast<MidiEvent*>(sounding->get(i));
        if (!on) {
            // Walking from the end keeps the remaining indices valid when removeAt closes the gap.
            sounding->removeAt(i);
            continue;
        }
        const int32_t note = int32_t(std::trunc(on->getData1()));
        if (!silent && inSlots(note))
            continue;
        addMidiOutputEv(out, 0, MidiEvent::makeNoteOff(MM(), on->getChannel(), on->getData1(), on->getData2()));
        sounding->removeAt(i);
    }
    if (!silent) {
        for (uint32_t k = 0; k < kSlots; ++k) {
            if (slotNotes[k] < 0)
                continue;
            // Notes started earlier in this loop are in the list too, so two slots with the same
            // note send one note-on.
            bool playing = false;
            for (uint32_t i = 0; sounding && i < sounding->size() && !playing; ++i) {
                auto* on = dynamic_cast<MidiEvent*>(sounding->get(i));
                playing = on && int32_t(std::trunc(on->getData1())) == slotNotes[k];
            }
            if (playing)
                continue;
            MidiEvent* on =
                MidiEvent::createNoteOn(MM(), channel, float(slotNotes[k]), getIndexedFloatParam(kNoteVelocity, k));
            if (!on)
                continue;
            // The event sent is also the one remembered: its note and channel build the note-off
            // later.
            addMidiOutputEv(out, 0, on);
            if (sounding)
                sounding->add(on);
        }
    }
    dirty = 0;
}

// --- the pad grid ---

void Keyboard::gr_RackNavTo(GridRemote* manager)
{
    OSTREL_GRID_ENTRY(this, "gr_RackNavTo");
    if (!manager)
        return;
    manager->forwardMidiType(MidiEvent::kPitchWheel);
    manager->forwardMidiType(MidiEvent::kPolyPressure);
}

void Keyboard::gr_HandleRemoteMidiEvent(GridRemote*, MidiEvent* event)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleRemoteMidiEvent");
    if (event && pads)
        pads->add(event);
}

void Keyboard::gr_UpdateFullGrid(GridRemote*, uint32_t* colours, uint32_t columns, uint32_t rows)
{
    OSTREL_GRID_ENTRY(this, "gr_UpdateFullGrid");
    if (!colours)
        return;
    // Larger grids are filled only in their first 8 by 8 cells. Rows lie 8 entries apart whatever
    // `columns` says, so row 1 starts at colours[8].
    const uint32_t rowCount = std::min(rows, kKeyboardGridSize);
    const uint32_t columnCount = std::min(columns, kKeyboardGridSize);
    for (uint32_t r = 0; r < rowCount; ++r)
        for (uint32_t c = 0; c < columnCount; ++c)
            colours[r * kKeyboardGridSize + c] = gr_keyColor(c, r);
}

void Keyboard::getPageButtonColors(GridRemote* manager, uint32_t* colours, uint32_t count)
{
    OSTREL_GRID_ENTRY(this, "getPageButtonColors");
    if (!colours || count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = kUnlitPadColor;
    auto* rm = dynamic_cast<ostrel_model::RemoteManager*>(manager);
    ostrel_model::ModuleRemoteInfo* info = rm ? findModuleRemoteInfo(rm) : nullptr;
    if (!info || info->getPageIndex() == 0)
        colours[0] = 60;
}

uint32_t Keyboard::gr_HandleGridPress(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                      uint32_t*, uint32_t*)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleGridPress");
    return gridButton(manager, row, column, pressed, getFloatParam(kVelBase));
}

uint32_t Keyboard::gr_HandleGridButtonWithVelocity(GridRemote* manager, float velocity, uint32_t row, uint32_t column,
                                                   uint32_t pressed, uint32_t*, uint32_t*)
{
    OSTREL_GRID_ENTRY(this, "gr_HandleGridButtonWithVelocity");
    return gridButton(manager, row, column, pressed, velocity);
}

uint32_t Keyboard::gridButton(GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed, float velocity)
{
    log("Keyboard::gr_HandleGridButton, r: %d c: %d vel: %f\n", int(row), int(column), double(velocity));
    if (row >= kKeyboardGridSize || column >= kKeyboardGridSize)
        return 0;
    // This takes row then column, while gr_keyColor takes column then row. A negative interval
    // means the cell plays nothing, and the press is ignored.
    const int32_t interval = gr_keyNoteForCell(row, column);
    if (interval < 0)
        return 0;
    // Interval 4 one octave up gives 60 + 12 + 4 = 76. Base Octave does not shift the pads, but it
    // decides what addNote accepts: at octave 7 the lowest note is 84, so 76 is dropped.
    const float note = float(kKeyboardPadBaseNote + 12 * gr_octaveForRow(int32_t(row)) + interval);
    MidiEvent* event = pressed ? MidiEvent::createNoteOn(MM(), 0, note, velocity)
                               : MidiEvent::createNoteOff(MM(), 0, note, velocity);
    if (event && pads)
        pads->add(event);
    if (manager)
        manager->setPadColor(row, column, pressed ? kPressedPadColour : gr_keyColor(column, row));
    return 0;
}

} // namespace ostrel_module
