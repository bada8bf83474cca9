/*
 * Turns incoming note-ons into randomised ones and supplies the port and parameter tables for two
 * modules. NoteProcessor copies its parameters into cyc in beginCycle, and noteOn works from that
 * copy, handing the altered note to sendMapped and the untouched input to passNote. The generator
 * is the state that lasts between cycles: resetState creates it, setParamById and fileWasLoaded
 * reseed it, and noteOn advances it. Replaying a seed therefore depends on the number and order of
 * draws in noteOn. NoteCloud contributes only its metadata here.
 */
#include "module/midi/NoteProcessor.h"

#include "base/ParamValue.h"
#include "base/RandomNumber.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using MpKind = IoParamRow::Kind;
using NP = NoteProcessor;

namespace {

constexpr IoPortRow kNoteProcPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, NoteMapModule::kMidiInPort, 1, 0},
    {"MIDI Out", false, Port::kTypeMidi, Port::kDirOutput, 0, NoteMapModule::kMidiOutPort, 1, 0},
};

// Pitch rows are in note numbers while the velocity centre runs from 0 to 1, the scale on which
// noteOn clamps velocity. With scale 1 and both offset and random at 0, noteOn computes the pitch
// and velocity it was given.
constexpr ProcParamRow kNoteProcParams[] = {
    {NP::kMuteParam, "Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {NP::kMuteInputParam, "MuteInput", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 1},
    {NP::kSeedParam, "Seed", nullptr, MpKind::kInt, 0x4, 0, 0, 9999, 0},
    {NP::kProbabilityParam, "Probability", nullptr, MpKind::kInt, 0x4, 0, 0, 100, 100},
    {NP::kPitchScaleParam, "PitchScale", nullptr, MpKind::kFloat, 0x4, 0, -100, 100, 1},
    {NP::kPitchOffsetParam, "PitchOffset", nullptr, MpKind::kFloat, 0x4, 0, -127, 127, 0},
    {NP::kPitchRandomParam, "PitchRandom", nullptr, MpKind::kFloat, 0x4, 0, 0, 127, 0},
    {NP::kPitchCenterParam, "PitchCenter", nullptr, MpKind::kInt, 0x4, 0, 0, 127, 60},
    {NP::kVelocityScaleParam, "VelocityScale", nullptr, MpKind::kFloat, 0x4, 0, -4, 4, 1},
    {NP::kVelocityOffsetParam, "VelocityOffset", nullptr, MpKind::kFloat, 0x4, 0, -100, 100, 0},
    {NP::kVelocityRandomParam, "VelocityRandom", nullptr, MpKind::kFloat, 0x4, 0, 0, 127, 0},
    {NP::kVelocityCenterParam, "VelocityCenter", nullptr, MpKind::kFloat, 0x4, 0, 0, 1, 0.5f},
    {NoteMapModule::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {NoteMapModule::kMidiOutPort, "MIDI Out Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

// Ids 58, 279 and 280 are also NoteProcessor's Mute, MuteInput and Seed, but the rows differ: Seed
// stops at 1000 instead of 9999 and MuteInput ends in 0 instead of 1. The two tables therefore
// cannot share these rows.
constexpr ProcParamRow kNoteCloudParams[] = {
    {58, "Mute", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {35, "Midi Channel", nullptr, MpKind::kInt, 0x20, 0, 0, 15, 0},
    {279, "MuteInput", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {280, "Seed", nullptr, MpKind::kInt, 0x4, 0, 0, 1000, 0},
    {281, "Density", nullptr, MpKind::kFloat, 0x4, 0, 0.001f, 20, 1},
    {282, "Polyphony", nullptr, MpKind::kInt, 0x4, 0, 1, 4, 1},
    {283, "CloudLengthMin", nullptr, MpKind::kFloat, 0x4, 0, 1, 100, 10},
    {284, "CloudLengthMax", nullptr, MpKind::kFloat, 0x4, 0, 1, 100, 10},
    {297, "NoteLength", nullptr, MpKind::kFloat, 0x4, 0, 0.001f, 10, 0.1f},
    {296, "TimeSpread", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 0},
    {285, "PitchSpread", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 12},
    {286, "PitchMode", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {287, "PitchDefault", nullptr, MpKind::kInt, 0x4, 0, 1, 127, 60},
    {288, "PitchAttack", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 33},
    {289, "PitchDecay", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 33},
    {290, "VelocitySpread", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 12},
    {291, "VelocityMode", nullptr, MpKind::kInt, 0x4, 0, 0, 1, 0},
    {292, "VelocityDefault", nullptr, MpKind::kInt, 0x4, 0, 1, 127, 60},
    {293, "VelocityAttack", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 33},
    {294, "VelocityDecay", nullptr, MpKind::kFloat, 0x4, 0, 0, 100, 33},
    {NoteMapModule::kMidiInPort, "MIDI In Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
    {NoteMapModule::kMidiOutPort, "MIDI Out Port", nullptr, MpKind::kPortRef, 0xc0, 1, 0, 0, 0},
};

double noteProcClamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

} // namespace

// --- NoteProcessor ---

ostrel_model::ModuleMeta* NoteProcessor::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kNoteProcPorts,
                               std::size(kNoteProcPorts), kNoteProcParams, std::size(kNoteProcParams), true);
}

void NoteProcessor::resetState()
{
    NoteMapModule::resetState();
    // Drops the previous generator before the pointer is overwritten, so that repeated resets do
    // not leak a reference.
    ostrel_base::releaseAndClear(generator);
    // A new generator starts from state 0, which is seed 0.
    generator = ostrel_base::RandomNumber::create(MM());
    // The field owns a reference of its own, given back by the next reset or by deInit. If
    // creation fails the pointer stays null, which the other methods check for.
    if (generator)
        generator->retain();
}

void NoteProcessor::deInit()
{
    ostrel_base::releaseAndClear(generator);
    NoteMapModule::deInit();
}

void NoteProcessor::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    NoteMapModule::traverse(visitor, arg);
    if (generator)
        visitor->visit(generator, arg);
}

void NoteProcessor::setParamById(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& value,
                                 uint32_t notify, uint64_t source, uint32_t flags)
{
    NoteMapModule::setParamById(paramId, index, value, notify, source, flags);
    // Has to follow the base call: the seed is read back from the stored parameter, and reading it
    // earlier would restart the generator from the previous seed.
    if (paramId == kSeedParam && generator) {
        const int32_t seed = getIntParam(kSeedParam);
        logAt(ostrel_base::kLogTrace, "NoteProc.paramWasSet, set seed: %d\n", int(seed));
        generator->setSeed(uint32_t(seed));
    }
}

void NoteProcessor::fileWasLoaded(ostrel_base::MemoryManager* mm)
{
    NoteMapModule::fileWasLoaded(mm);
    // Restarts the sequence from the loaded Seed; without this the generator would carry on from
    // whatever state it had before the load.
    if (generator)
        generator->setSeed(uint32_t(getIntParam(kSeedParam)));
}

// Mute is added to the base class's own reasons for silence. passesWhenSilenced then separates the
// two results, so with Bypass and Mute both on the input is still copied.
bool NoteProcessor::silenced() { return NoteMapModule::silenced() || getIntParam(kMuteParam) == 1; }

// Bypass comes first and copies the input; Mute alone sends nothing.
bool NoteProcessor::passesWhenSilenced() { return getIntParam(kBypassParamId) != 0; }

// Takes one snapshot of the parameters for noteOn, so the notes handled under it share the same
// settings. Probability is turned from percent into a fraction here: 25 becomes 0.25, ready to be
// compared with a random draw.
void NoteProcessor::beginCycle()
{
    cyc.pitchScale = getFloatParam(kPitchScaleParam);
    cyc.pitchOffset = getFloatParam(kPitchOffsetParam);
    cyc.pitchRandom = getFloatParam(kPitchRandomParam);
    cyc.pitchCenter = getIntParam(kPitchCenterParam);
    cyc.velScale = getFloatParam(kVelocityScaleParam);
    cyc.velOffset = getFloatParam(kVelocityOffsetParam);
    cyc.velRandom = getFloatParam(kVelocityRandomParam);
    cyc.velCenter = getFloatParam(kVelocityCenterParam);
    cyc.muteInput = getIntParam(kMuteInputParam);
    cyc.probability = double(getIntParam(kProbabilityParam)) * 0.01;
}

void NoteProcessor::noteOn(MidiEvent* event, MediaBuffer* out, uint32_t frame)
{
    // This first draw decides whether the note is processed at all. A rejected note uses up one
    // random number and an accepted one three, even when both random amounts are 0, so turning
    // those amounts up or down does not shift later choices. Adding, removing or reordering draws
    // changes what a given seed plays.
    if (generator && double(generator->nextFloat()) < cyc.probability) {
        const double note = event->getData1();
        // Scaling works on the distance from the centre, so the centre note itself moves only by
        // the offset. With centre 60, scale 2 and offset 3, note 64 becomes 4 * 2 + 3 + 60 = 71.
        const double b = (note - cyc.pitchCenter) * cyc.pitchScale + cyc.pitchOffset + cyc.pitchCenter;
        const double r1 = generator->nextFloat();
        // Spreads the draw to both sides of the result: with PitchRandom 5, a draw of 0 subtracts
        // 5, 0.5 adds nothing and 0.75 adds 2.5. The pitch is not rounded, so fractional notes can
        // result.
        const float newNote = float(noteProcClamp(b + r1 * 2.0 * cyc.pitchRandom - cyc.pitchRandom, 0.0, 127.0));
        const double v = event->getVelocity();
        const double r2 = generator->nextFloat();
        const float newVel = float(noteProcClamp(
            r2 * cyc.velRandom + cyc.velOffset + cyc.velCenter + (v - cyc.velCenter) * cyc.velScale, 0.0, 1.0));
        // When the input is passed as well, an unchanged result would sound the same note twice,
        // so it is sent only if pitch or velocity differs. With the input muted it goes out
        // regardless. Velocity 0 is held back because MIDI reads such a note-on as a note-off.
        const bool changed = newNote != event->getData1() || newVel != event->getVelocity();
        if (newVel > 0.0f && (cyc.muteInput == 1 || changed))
            sendMapped(event, newNote, newVel, out, frame);
    }
    // Independent of the probability draw: with MuteInput at 0 the original also goes out when the
    // processed note was rejected or no generator exists.
    if (cyc.muteInput == 0)
        passNote(event, out, frame);
}

// --- NoteCloud ---

ostrel_model::ModuleMeta* NoteCloud::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    // Reuses NoteProcessor's port table, so a change to those rows alters both modules.
    return buildProcModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kNoteProcPorts,
                               std::size(kNoteProcPorts), kNoteCloudParams, std::size(kNoteCloudParams), true);
}

} // namespace ostrel_module
