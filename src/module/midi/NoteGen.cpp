/*
 * Turns gate, interval and velocity CV into MIDI notes: a main note and up to two sub notes that
 * start with it. render looks for gate edges frame by frame, keeps each note-on it sends in held
 * (slot 0 the main note, 1 and 2 the subs) and later builds the note-off from that kept event.
 * Events, reset and the track switch only set panicRequest or allOffRequest, which render serves
 * at frame 0 before it reads the gate. lastGate and lastNote carry the edge and pitch comparisons
 * from one cycle to the next.
 */
#include "module/midi/NoteGen.h"

#include "base/Event.h"
#include "base/ParamValue.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "model/framework/ScaleHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;
using NG = NoteGen;

namespace {

constexpr uint32_t kNoteGenSearchAbove = 1;
constexpr uint32_t kNoteGenSearchBelow = 2;
// The CV sub-types autoConnect looks for: pitch, gate, velocity.
constexpr uint32_t kNoteGenPitchSubType = 1;
constexpr uint32_t kNoteGenGateSubType = 2;
constexpr uint32_t kNoteGenVelocitySubType = 4;
constexpr uint32_t kNoteGenMidiChannels = 16;

// render fetches the CV inputs by the index after the direction: interval 0, gate 1, velocity 2,
// sub offsets 3 and 4.
constexpr IoPortRow kNoteGenPorts[] = {
    {"Interval In", false, Port::kTypeCv, Port::kDirInput, 0, NG::kIntervalPort, 1, 0},
    {"Gate In", false, Port::kTypeCv, Port::kDirInput, 1, NG::kGatePort, 1, 0},
    {"Velocity In", false, Port::kTypeCv, Port::kDirInput, 2, NG::kVelocityPort, 1, 0},
    {"Sub 1 Offset", false, Port::kTypeCv, Port::kDirInput, 3, NG::kSub1OffsetPort, 1, 0},
    {"Sub 2 Offset", false, Port::kTypeCv, Port::kDirInput, 4, NG::kSub2OffsetPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, NG::kMidiOutPort, 1, 0},
};

// Base Note Number starts at 60, which is the default octave 5 times 12 plus note 0; the three
// defaults have to agree. The main channel counts from 1, while a sub channel of 0 means the main
// one. Both subs start muted, so at first only the main note sounds.
constexpr ProcParamRow kNoteGenParams[] = {
    {NG::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {NG::kBaseNoteParam, "Base Note", "Base Pitch Note", MpKind::kInt, 0xc, 0, 0, 11, 0},
    {NG::kBaseOctaveParam, "Base Octave", "Base Pitch Octave", MpKind::kInt, 0x10c, 0, 0, 9, 5},
    {NG::kVelBaseParam, "Vel Base", "Velocity Base", MpKind::kFloat, 0x4, 0, 0, 1, 0.75f},
    {NG::kVelScaleParam, "Vel Scale", "Velocity Scale 1", MpKind::kFloat, 0x4, 0, -1, 1, 1},
    {NG::kIntervalPort, "Pitch Src Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {NG::kSub1OffsetPort, "Pitch1 Src Port", nullptr, MpKind::kPortRef, 0xc0, 1, 3, 0, 0},
    {NG::kSub2OffsetPort, "Pitch2 Src Port", nullptr, MpKind::kPortRef, 0xc0, 1, 4, 0, 0},
    {NG::kGatePort, "Gate Src Port", nullptr, MpKind::kPortRef, 0xc0, 1, 1, 0, 0},
    {NG::kVelocityPort, "Velocity Src Port", nullptr, MpKind::kPortRef, 0xc0, 1, 2, 0, 0},
    {NG::kBaseNoteNumberParam, "Base Note Number", "Base Note", MpKind::kInt, 0x10, 0, 0, 127, 60},
    {NG::kLegatoParam, "Legato Mode", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 1},
    {NG::kQuantizeModeParam, "Quantize Mode", nullptr, MpKind::kInt, 0x104, 0, 0, 14, 0},
    {NG::kChannelParam, "Midi Channel", nullptr, MpKind::kInt, 0x20, 0, 1, 16, 1},
    {NG::kMidiOutPort, "MIDI Dest Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {NG::kSub1MuteParam, "Sub 1 Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 1},
    {NG::kSub1OffsetParam, "Sub 1 Offset", nullptr, MpKind::kInt, 0x4, 0, -24, 24, 0},
    {NG::kSub1ChannelParam, "Sub 1 Midi Ch", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
    {NG::kSub2MuteParam, "Sub 2 Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 1},
    {NG::kSub2OffsetParam, "Sub 2 Offset", nullptr, MpKind::kInt, 0x4, 0, -24, 24, 0},
    {NG::kSub2ChannelParam, "Sub 2 Midi Ch", nullptr, MpKind::kInt, 0x20, 0, 0, 16, 0},
};

// round(x) + base as a note 0..127; NaN counts as 0 and huge values saturate.
float noteGenNote(float interval, int32_t base)
{
    // The sum is made in 64 bits because a saturated interval plus the base would overflow an int.
    // An interval of 2.6 on base 60 gives 63.
    const int64_t n = int64_t(ostrel_base::saturatingInt(std::round(double(interval)))) + base;
    return float(std::min<int64_t>(std::max<int64_t>(n, 0), 127));
}

// An unconnected input reads as 0: without a gate no note starts, and without a velocity input the
// velocity is the base alone.
float noteGenSample(const float* samples, uint32_t frame) { return samples ? samples[frame] : 0.0f; }

} // namespace

ostrel_model::ModuleMeta* NoteGen::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kNoteGenPorts,
                               std::size(kNoteGenPorts), kNoteGenParams, std::size(kNoteGenParams), true);
}

// Lets go of the held notes without note-offs, as there is no output to send them to here, and
// drops requests not served yet.
void NoteGen::resetState()
{
    for (MidiEvent*& slot : held)
        ostrel_base::releaseAndClear(slot);
    lastNote = 0.0f;
    lastGate = 0.0f;
    panicRequest = 0;
    allOffRequest = 0;
}

void NoteGen::deInit()
{
    for (MidiEvent*& slot : held)
        ostrel_base::releaseAndClear(slot);
    MidiProcModule::deInit();
}

// The held events are references of this module, so the visitor has to be shown them along with
// those of the base class.
void NoteGen::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    MidiProcModule::traverse(visitor, arg);
    for (MidiEvent* slot : held)
        if (slot)
            visitor->visit(slot, arg);
}

// There is no output buffer here, so an event leaves only a request. Several of one kind before
// the next render become one.
void NoteGen::handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2)
{
    const uint32_t type = event ? event->getType() : 0;
    if (type == kTransportPanic)
        panicRequest = 1;
    else if (type == kClockStop || type == kClockReset)
        allOffRequest = 1;
    else
        MidiProcModule::handleEvent(event, result1, result2);
}

void NoteGen::initProdData()
{
    MidiProcModule::initProdData();
    const uint32_t types[] = {kTransportPanic, kClockStop};
    subscribeToEngine(types, std::size(types));
}

void NoteGen::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                          const ostrel_base::ParamValue& newValue)
{
    MidiProcModule::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId != kBaseNoteParam && paramId != kBaseOctaveParam)
        return;
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    ostrel_model::ParamMeta* number = meta ? meta->getParamMetaById(kBaseNoteNumberParam) : nullptr;
    // render takes its pitch from the number, not from the two parts, so it has to be renewed when
    // either changes: octave 5 and note 9 give 69.
    if (!number)
        return;
    // Kept in step silently: the number follows its two parts and is no change of its own.
    setIntParamByOffset(number->getOffset(), getIntParam(kBaseOctaveParam) * 12 + getIntParam(kBaseNoteParam));
}

void NoteGen::autoConnect()
{
    // The inputs look for output ports and MIDI Out for an input port. The two sub offset inputs
    // are not wired here.
    setPortRefParamToGroupPort(kIntervalPort, Port::kTypeCv, kNoteGenPitchSubType, Port::kDirOutput, kNoteGenSearchAbove);
    setPortRefParamToGroupPort(kGatePort, Port::kTypeCv, kNoteGenGateSubType, Port::kDirOutput, kNoteGenSearchAbove);
    setPortRefParamToGroupPort(kVelocityPort, Port::kTypeCv, kNoteGenVelocitySubType, Port::kDirOutput,
                               kNoteGenSearchAbove);
    setPortRefParamToGroupPort(kMidiOutPort, Port::kTypeMidi, 0, Port::kDirInput, kNoteGenSearchBelow);
}

// The held notes end at the next render. With lastGate at 0 a gate that is still high counts as a
// new rising edge there, so its note can start afresh.
void NoteGen::reset()
{
    MidiProcModule::reset();
    allOffRequest = 1;
    lastGate = 0.0f;
}

void NoteGen::setTrackEnabled(uint32_t enabled)
{
    MidiProcModule::setTrackEnabled(enabled);
    // While the track is enabled render starts no notes, so those already sounding are ended;
    // switching it off needs no request.
    if (enabled)
        allOffRequest = 1;
}

// Replaces what the slot held without sending its note-off, so an earlier note has to be ended or
// moved out first.
void NoteGen::hold(uint32_t slot, MidiEvent* event)
{
    ostrel_base::assignRetained(held[slot], event);
}

// Channel, note and velocity come from the kept note-on and not from the parameters, so a note is
// ended correctly even if the channel or base note was changed while it sounded. The list itself
// is left as it is.
void NoteGen::sendOffs(StandardModule* self, MidiEvent* const* events, MediaBuffer* out, uint32_t frame)
{
    for (uint32_t k = 0; k < kSlots; ++k)
        if (MidiEvent* on = events[k])
            addMidiOutputEv(out, frame,
                            MidiEvent::makeNoteOff(self->MM(), on->getChannel(), on->getData1(), on->getVelocity()));
}

// The slots are emptied after sending, so a second call sends nothing.
void NoteGen::endHeld(MediaBuffer* out, uint32_t frame)
{
    sendOffs(this, held, out, frame);
    for (MidiEvent*& slot : held)
        ostrel_base::releaseAndClear(slot);
}

void NoteGen::endSentNotes(ostrel_model::RenderContext* context)
{
    // Without a MIDI output buffer the slots keep their notes.
    if (MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0))
        endHeld(out, 0);
}

void NoteGen::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    MediaBuffer* out = buffer(context, Port::kTypeMidi, Port::kDirOutput, 0);
    // Panic comes first: it empties the slots, so the all-off step below has nothing left to send
    // for them.
    if (panicRequest) {
        logAt(ostrel_base::kLogPlain, "NoteGen: send Panic!\n");
        for (uint32_t channel = 0; channel < kNoteGenMidiChannels; ++channel)
            addMidiOutputEv(out, 0, MidiEvent::makeAllNotesOff(MM(), channel));
        // The all-notes-off ended them: a later note-off of a slot would end a newer note.
        for (MidiEvent*& slot : held)
            ostrel_base::releaseAndClear(slot);
        panicRequest = 0;
    }
    const bool bypassed = getIntParam(kBypassParamId) != 0;
    if (bypassed || allOffRequest) {
        // Both cases end the notes at frame 0, but only bypass stops there; after a request the
        // same cycle can start new notes.
        endHeld(out, 0);
        allOffRequest = 0;
        if (bypassed)
            return;
    }
    // With no frames there is nothing to scan, and frames - 1 at the end would wrap round.
    const uint32_t frames = context->getNumCtlFrames();
    if (frames == 0)
        return;
    auto samples = [&](uint32_t index) {
        MediaBuffer* b = buffer(context, Port::kTypeCv, Port::kDirInput, index);
        return b ? static_cast<const float*>(b->getSamples()) : nullptr;
    };
    const float* interval = samples(0);
    const float* gate = samples(1);
    const float* velocity = samples(2);
    const float* subInput[2] = {samples(3), samples(4)};

    const int32_t base = getIntParam(kBaseNoteNumberParam);
    // The base note serves twice: as part of the base number and as the root of the scale.
    const int32_t root = getIntParam(kBaseNoteParam);
    const int32_t quantize = getIntParam(kQuantizeModeParam);
    const bool legato = getIntParam(kLegatoParam) != 0;
    const int32_t mute = getIntParam(kMuteParam);
    const bool trackOn = isTrackEnabled() != 0;
    const float velScale = getFloatParam(kVelScaleParam);
    const float velBase = getFloatParam(kVelBaseParam);
    // The parameter's 1..16 becomes the event's 0..15.
    const uint32_t channel = uint32_t(std::min(std::max(getIntParam(kChannelParam), 1), 16) - 1);
    const uint32_t subMuteIds[2] = {kSub1MuteParam, kSub2MuteParam};
    const uint32_t subOffsetIds[2] = {kSub1OffsetParam, kSub2OffsetParam};
    const uint32_t subChannelIds[2] = {kSub1ChannelParam, kSub2ChannelParam};
    auto quantized = [&](float note) {
        return quantize > 0 ? ostrel_model::ScaleHelpers::quantizeNoteToScale(quantize, root, note) : note;
    };

    for (uint32_t i = 0; i < frames; ++i) {
        const float g = noteGenSample(gate, i);
        // The first frame is compared with the last one of the previous cycle, so an edge between
        // cycles is found and a gate held across them does not start its note again.
        const float prevGate = i == 0 ? lastGate : noteGenSample(gate, i - 1);
        bool rising = prevGate <= 0.0f && g > 0.0f;
        bool falling = prevGate > 0.0f && g <= 0.0f;
        const float note = quantized(noteGenNote(noteGenSample(interval, i), base));
        // In legato a new pitch under an open gate counts as both edges, so the new note starts
        // and the old one ends. Without legato the pitch is taken only when the gate rises.
        if (legato && g > 0.0f && mute != 1 && !trackOn && note != lastNote)
            rising = falling = true;
        // With scale 1 and base 0.75 an input of 0.5 gives 1.25, limited to 1; with scale -1 it
        // gives 0.25.
        const float v =
            std::min(std::max(velScale * noteGenSample(velocity, i) + velBase, 0.0f), 1.0f);

        // Legato: the old notes end after the new ones start, in the same frame.
        MidiEvent* ending[kSlots] = {};
        if (!legato) {
            lastNote = 0.0f;
            if (falling)
                endHeld(out, i);
        } else if (falling) {
            // The slots are cleared before new notes are held, as hold would otherwise replace the
            // events still needed for the note-offs.
            for (uint32_t k = 0; k < kSlots; ++k) {
                ending[k] = held[k]; // the reference moves from the slot to the list
                held[k] = nullptr;
            }
        }
        // A velocity of 0 starts nothing, since MIDI reads such a note-on as a note-off.
        if (rising && v != 0.0f && mute == 0 && !trackOn) {
            MidiEvent* on = MidiEvent::createNoteOn(MM(), channel, note, v);
            hold(0, on);
            // The output gets a copy; the held event stays with the module for the later note-off.
            addMidiOutputEv(out, i, MidiEvent::makeCopy(on, MM()));
            for (uint32_t k = 0; k < 2; ++k) {
                if (getIntParam(subMuteIds[k]) != 0)
                    continue;
                const int32_t subCh = getIntParam(subChannelIds[k]);
                const uint32_t c = subCh > 0 ? uint32_t(std::min(subCh, 16) - 1) : channel;
                // The sub follows the main note after quantizing, which already contains the base,
                // so 0 is passed as base. A main note of 64 with offset -12 and no CV gives 52,
                // which is then fitted to the scale again.
                const float raw = float(getIntParam(subOffsetIds[k])) + note + noteGenSample(subInput[k], i);
                const float subNote = quantized(noteGenNote(raw, 0));
                MidiEvent* sub = MidiEvent::createNoteOn(MM(), c, subNote, v);
                hold(k + 1, sub);
                addMidiOutputEv(out, i, MidiEvent::makeCopy(sub, MM()));
            }
            // Set only when a note has started: a legato change held back by a velocity of 0 is
            // tried again on the following frames.
            lastNote = note;
        }
        // Sent after the new note-ons, so that the notes overlap; without legato the list is empty
        // here.
        sendOffs(this, ending, out, i);
        for (MidiEvent*& e : ending)
            ostrel_base::releaseAndClear(e);
    }
    // Kept as the previous gate for frame 0 of the next cycle.
    lastGate = noteGenSample(gate, frames - 1);
}

} // namespace ostrel_module
