/*
 * Copies MIDI events from the input to the output, dropping those a filter refuses and moving
 * others to a chosen channel. MidiFilterBase::render runs the cycle; NoteFilter and MidiFilter
 * supply beginCycle, which caches their settings, passes, which decides on an event, and
 * rechannels, which tells whether the output channel applies to it. `heldOut` ties a note-on that
 * was sent, by incoming channel and note, to the channel it went out on. Note-offs consult it
 * before the filter, so they still follow their note when settings or bypass change while the key
 * is down.
 */
#include "module/midi/MidiFilters.h"

#include "base/SaturatingCast.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;

namespace {

constexpr IoPortRow kFilterPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, MidiFilterBase::kMidiInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, MidiFilterBase::kMidiOutPort, 1, 0},
};

// The defaults let every note through: both ranges are fully open, and channel 0 means any channel
// in and no change out.
constexpr ProcParamRow kNoteFilterParams[] = {
    {NoteFilter::kMinNoteParam, "MinNoteNum", nullptr, MpKind::kInt, 0x0, 0, 0, 127, 0},
    {NoteFilter::kMaxNoteParam, "MaxNoteNum", nullptr, MpKind::kInt, 0x0, 0, 0, 127, 127},
    {NoteFilter::kMinVelocityParam, "MinVelocity", nullptr, MpKind::kFloat, 0x0, 0, 0, 1, 0},
    {NoteFilter::kMaxVelocityParam, "MaxVelocity", nullptr, MpKind::kFloat, 0x0, 0, 0, 1, 1},
    {MidiFilterBase::kChannelInParam, "Midi Channel In", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
    {MidiFilterBase::kChannelOutParam, "Midi Channel Out", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
    {MidiFilterBase::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {MidiFilterBase::kMidiOutPort, "MIDI Out Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

constexpr ProcParamRow kMidiFilterParams[] = {
    {MidiFilter::kPassNotesParam, "PassNotes", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassCcParam, "PassCC", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassRpnParam, "PassRPN", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassNrpnParam, "PassNRPN", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassProgChangeParam, "PassProgChange", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassChPressureParam, "PassChPressure", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassAftertouchParam, "PassAftertouch", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassPitchBendParam, "PassPitchBend", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilter::kPassSysExsParam, "PassSysExs", nullptr, MpKind::kInt, 0x0, 0, 0, 1, 1},
    {MidiFilterBase::kChannelInParam, "Midi Channel In", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
    {MidiFilterBase::kChannelOutParam, "Midi Channel Out", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
    {MidiFilterBase::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {MidiFilterBase::kMidiOutPort, "MIDI Out Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

// The channel test of "Midi Channel In": 0 any, n the event channel n - 1.
bool filterChannelMatches(int32_t channelIn, const MidiEvent* event)
{
    return channelIn <= 0 || int32_t(event->getChannel()) == channelIn - 1;
}

} // namespace

// --- MidiFilterBase ---

MidiFilterBase::MidiFilterBase()
{
    for (auto& channel : heldOut)
        std::fill(std::begin(channel), std::end(channel), kNotHeld);
}

int32_t MidiFilterBase::noteIndex(const MidiEvent* event)
{
    // The clamp keeps heldOut's second index within its 128 entries whatever the event's number
    // is.
    return std::clamp(ostrel_base::saturatingInt(event->getData1()), 0, 127);
}

// Returns true when the note-off is dealt with, so render sends nothing more for it; false means
// no note is recorded under this channel and note.
bool MidiFilterBase::endHeldNote(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    // The record is found by the channel the event came in on, not the one it leaves on.
    int8_t& held = heldOut[event->getChannel()][noteIndex(event)];
    if (held == kNotHeld)
        return false;
    ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
    if (!copy)
        return true; // the pool is dry: keep the record so a later note-off can still end it
    // Only the low four bits change: with held = 4, a word ending in 0x2 ends in 0x4 and its upper
    // bits stay.
    copy->setChannel((copy->getChannelWord() & ~0x0Fu) | uint32_t(held));
    held = kNotHeld;
    addMidiOutputEv(out, frame, std::move(copy));
    return true;
}

// Every incoming channel is searched, because several may have been sent out on this one.
void MidiFilterBase::forgetHeldOn(uint32_t outChannel)
{
    // All Notes Off on the channel the notes went out on ended them at the receiver.
    for (auto& channel : heldOut)
        for (int8_t& held : channel)
            if (held == int8_t(outChannel & 0x0Fu))
                held = kNotHeld;
}

void MidiFilterBase::endSentNotes(ostrel_model::RenderContext* context)
{
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    if (!out)
        return;
    for (uint32_t channel = 0; channel < 16; ++channel)
        for (uint32_t note = 0; note < 128; ++note) {
            int8_t& held = heldOut[channel][note];
            if (held == kNotHeld)
                continue;
            // `held` is the channel the note went out on; the loop's `channel` is the one it came
            // in on.
            addMidiOutputEv(out, 0, MidiEvent::makeNoteOff(MM(), uint32_t(held), float(note), 0.0f));
            held = kNotHeld;
        }
}

void MidiFilterBase::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* in = buffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // Copies are added to `out` while `in` is being walked, so they must be two buffers.
    if (!in || !out || in == out)
        return;
    // Bypassed, everything passes unchanged, but a held note still ends where it went out and
    // a note-off that ends nothing this module sent goes nowhere: its note was filtered away
    // before the switch, so nothing below holds it.
    const bool bypassed = getIntParam(kBypassParamId) != 0;
    channelIn = getIntParam(kChannelInParam);
    channelOut = getIntParam(kChannelOutParam);
    // Settings are read once before the loop, so a whole cycle is filtered by the same values.
    beginCycle();
    const uint32_t frames = context->getNumCtlFrames();
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (ostrel_model::MidiFrameCursor it(in, frame); MidiEvent* event = it.next();) {
            // Note 60 may have gone out before MinNoteNum was raised to 70; passes would refuse
            // its note-off, so the record is tried first. Without bypass, a note-off with no
            // record goes on to passes like any other event.
            if (event->isNoteOff() && (endHeldNote(event, out, frame) || bypassed))
                continue;
            if (!bypassed && !passes(event))
                continue;
            // The copy takes the channel change; the input event stays as it came.
            ostrel_event::FreshMidiEvent copy = MidiEvent::makeCopy(event, MM());
            if (!copy)
                continue;
            if (!bypassed && channelOut > 0 && rechannels(event))
                copy->setChannel((copy->getChannelWord() & ~0x0Fu) | uint32_t(channelOut - 1));
            // The record is made from the copy, so it has to come before std::move. It is kept
            // during bypass too, so the note-off finds it after a switch either way.
            if (event->isNoteOn())
                heldOut[event->getChannel()][noteIndex(event)] = int8_t(copy->getChannel());
            else if (copy->getType() == MidiEvent::kControlChange &&
                     copy->getControllerNumber() == int32_t(MidiEvent::kAllNotesOffController))
                forgetHeldOn(copy->getChannel());
            addMidiOutputEv(out, frame, std::move(copy));
        }
}

// --- NoteFilter ---

ostrel_model::ModuleMeta* NoteFilter::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kFilterPorts,
                               std::size(kFilterPorts), kNoteFilterParams, std::size(kNoteFilterParams), true);
}

void NoteFilter::beginCycle()
{
    minNote = getIntParam(kMinNoteParam);
    maxNote = getIntParam(kMaxNoteParam);
    minVelocity = getFloatParam(kMinVelocityParam);
    maxVelocity = getFloatParam(kMaxVelocityParam);
}

bool NoteFilter::rechannels(MidiEvent* event)
{
    // NoteFilter::passes also uses this as its test for a note, so a type added here becomes
    // subject to the note limits.
    return event->getType() == MidiEvent::kNoteOn || event->getType() == MidiEvent::kNoteOff;
}

bool NoteFilter::passes(MidiEvent* event)
{
    // Events other than notes pass without even the channel test.
    if (!rechannels(event))
        return true;
    const int32_t n = ostrel_base::saturatingInt(event->getData1());
    // Both limits are inclusive; with the minimum above the maximum no note passes.
    if (n < minNote || n > maxNote)
        return false;
    // A note-off's velocity is not that of its note, so it is not held against the range.
    if (event->isNoteOn() && (event->getVelocity() < minVelocity || event->getVelocity() > maxVelocity))
        return false;
    return filterChannelMatches(channelIn, event);
}

// --- MidiFilter ---

ostrel_model::ModuleMeta* MidiFilter::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kFilterPorts,
                               std::size(kFilterPorts), kMidiFilterParams, std::size(kMidiFilterParams), true);
}

void MidiFilter::beginCycle()
{
    // The ids must stand in the order of Switch, since passes reads pass[] by its values.
    constexpr uint32_t ids[kSwitches] = {kPassNotesParam,      kPassCcParam,         kPassRpnParam,
                                         kPassNrpnParam,       kPassProgChangeParam, kPassChPressureParam,
                                         kPassAftertouchParam, kPassPitchBendParam,  kPassSysExsParam};
    for (uint32_t i = 0; i < kSwitches; ++i)
        pass[i] = getIntParam(ids[i]) == 1;
}

// A byte string carries no channel of its own: neither channel setting applies to it.
bool MidiFilter::rechannels(MidiEvent* event) { return event->getType() != MidiEvent::kMidiString; }

bool MidiFilter::passes(MidiEvent* event)
{
    Switch which;
    switch (event->getType()) {
    case MidiEvent::kNoteOn:
    case MidiEvent::kNoteOff:
        which = kNotes;
        break;
    case MidiEvent::kControlChange:
        which = kCc;
        break;
    case MidiEvent::kRpn:
        which = kRpn;
        break;
    case MidiEvent::kNrpn:
        which = kNrpn;
        break;
    case MidiEvent::kProgramChange:
        which = kProg;
        break;
    case MidiEvent::kPitchWheel:
        which = kBend;
        break;
    case MidiEvent::kChannelPressure:
        which = kChPressure;
        break;
    case MidiEvent::kPolyPressure:
        which = kAftertouch;
        break;
    case MidiEvent::kMidiString:
        // Byte strings skip the channel test and depend on their switch alone.
        return pass[kSysEx];
    default:
        // A type with no switch is refused even when all switches are on; under bypass render does
        // not ask, and it goes through.
        return false;
    }
    return pass[which] && filterChannelMatches(channelIn, event);
}

} // namespace ostrel_module
