/*
 * Plays a single sample from MIDI notes on a pool of voices. Render hands the input's events to
 * the pool, while prepareNote and noteOffVoice start and end a voice through kit. A parameter
 * change arrives in paramWasSet, which passes it to the voices or the output stage;
 * reapplyCurrPreset sends the stored settings again in one go. Clock events act by setting
 * "Play/Stop", so a note started by the clock takes the same path as one started from the panel.
 * The stream methods put the sample path after the framework's own data and must agree on that
 * order.
 */
#include "module/audio/AudioSampler.h"

#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/audio/WavePicture.h"
#include "module/midi/IoModuleMeta.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <algorithm>
#include <iterator>

namespace ostrel_module {

using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using P = SampleVoiceParams;

namespace {

constexpr uint32_t kSamplerMenu = 12;

constexpr IoPortRow kAudioSamplerPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, SampleModule::kMidiInPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, SampleModule::kMainOutPort, 2, 0},
};

// The rows stand in the order of the Offset enum, whose entry 0 is the bypass: "Tune" is 1, "Base
// Note Number" 2. The reads by offset rely on this, so a row that is moved or added needs the same
// change in the enum.
constexpr IoParamRow kAudioSamplerParams[] = {
    {P::kTune, "Tune", IoParamRow::kFloat, kSamplerMenu, 0, -60, 60, 0},
    {AudioSampler::kBaseNote, "Base Note Number", IoParamRow::kFloat, kSamplerMenu, 0, 0, 127, 60},
    {P::kSampleStart, "Sample Start (%)", IoParamRow::kFloat, kSamplerMenu, 0, 0, 100, 0},
    {P::kLoopStart, "Loop Start (%)", IoParamRow::kFloat, kSamplerMenu, 0, 0, 100, 0},
    {P::kLoopEnd, "Loop End (%)", IoParamRow::kFloat, kSamplerMenu, 0, 0, 100, 100},
    {P::kAttack, "Attack", IoParamRow::kFloat, kSamplerMenu, 0, -40, 10, -20},
    {P::kHold, "Hold Time", IoParamRow::kFloat, kSamplerMenu, 0, -40, 10, -20},
    {P::kDecay, "Decay", IoParamRow::kFloat, kSamplerMenu, 0, -40, 10, -20},
    {P::kSustain, "Sustain", IoParamRow::kFloat, kSamplerMenu, 0, 0, 1, 1},
    {P::kRelease, "Release", IoParamRow::kFloat, kSamplerMenu, 0, -40, 10, -20},
    {AudioSampler::kVolume, "Volume", IoParamRow::kFloat, kSamplerMenu, 0, 0, 120, 100},
    {AudioSampler::kPan, "Pan", IoParamRow::kFloat, kSamplerMenu, 0, -1, 1, 0},
    {P::kVelocitySens, "Velocity Sensitivity", IoParamRow::kFloat, kSamplerMenu, 0, 0, 1, 0.5f},
    {P::kCrossFade, "Cross Fade", IoParamRow::kFloat, kSamplerMenu, 0, 0, 1, 0.1f},
    {AudioSampler::kNumVoices, "Num Voices", IoParamRow::kInt, kSamplerMenu, 0, 1, 16, 8},
    {P::kLoopMode, "Loop Mode", IoParamRow::kInt, kSamplerMenu, 0, 0, 1, 1},
    {AudioSampler::kPlayStop, "Play/Stop", IoParamRow::kInt, kSamplerMenu, 0, 0, 1, 0},
    {AudioSampler::kAutoStart, "AutoStart", IoParamRow::kInt, kSamplerMenu, 0, 0, 1, 0},
    {P::kConstLoopPitch, "ConstLoopPitch", IoParamRow::kInt, kSamplerMenu, 0, 0, 1, 0},
    {SampleModule::kMidiInPort, "MIDI Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {SampleModule::kMainOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// The voice settings this module has no parameters for, held where the voice is transparent:
// the filter open, its envelope and the LFO without effect.
struct RestingSetting {
    uint32_t paramId;
    float value;
};
// No row above carries these ids, so reapplyCurrPreset is what gives them to the voices.
constexpr RestingSetting kResting[] = {
    {P::kCutoff, 120.0f}, {P::kFilterEnvAmt, 0.0f}, {P::kResonance, 0.0f}, {P::kFilterMode, 1.0f},
};

} // namespace

ostrel_model::ModuleMeta* AudioSampler::createModuleMeta(MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta =
        buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioSamplerPorts,
                          std::size(kAudioSamplerPorts), kAudioSamplerParams, std::size(kAudioSamplerParams));
    // The row names the parameter "Base Note Number"; its key name is set to the shorter "Base
    // Note" on the finished description. Both the description and the parameter are checked first,
    // as either lookup may give null.
    if (meta)
        if (ostrel_model::ParamMeta* base = meta->getParamMetaById(kBaseNote))
            base->setKeyName("Base Note");
    return meta;
}

// --- object ---

Object* AudioSampler::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioSampler* copy = cloneAs<AudioSampler>(mm);
    // The sample path is handed over in a step of its own, with the memory manager the copy was
    // made with.
    copySamplePathTo(copy, mm);
    return copy;
}

void AudioSampler::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    // The framework's data comes first, then this class's segment header, then the path.
    // initFromStream reads in the same order, so a change here needs one there and in
    // totalStreamSize.
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeSamplePath(out);
}

uint32_t AudioSampler::totalStreamSize()
{
    // The path varies in length, so it is counted apart from the fixed 12 bytes of the segment.
    return StandardModule::totalStreamSize() + kSegmentSize + samplePathStreamSize();
}

void AudioSampler::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    // The sample state is set up before the path is read, so that the path lands in fields that
    // are ready for it.
    initSampleState();
    readSamplePath(in);
    logAt(ostrel_base::kLogTrace, "AudioSampler.initFromStream\n");
}

// --- set-up, events, properties ---

void AudioSampler::initProdData()
{
    StandardModule::initProdData();
    // handleEvent relies on the start and stop events for "AutoStart", and on the panic event to
    // silence the voices.
    static constexpr uint32_t kTypes[] = {kEvPanic, kEvClockStart, kEvClockStop};
    subscribeToEngine(kTypes, uint32_t(std::size(kTypes)));
}

void AudioSampler::sampleInstalled(uint32_t)
{
    // The picture published here is one point wide, which is enough to announce a new waveform;
    // getProperty makes one of the width a caller asks for. Without a domain nobody is told.
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), kPropWaveform, wavePicture(MM(), getSample(), 1), 0);
}

void AudioSampler::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Without a pool there is nothing to play, so the clock events then leave "Play/Stop" as it
    // is.
    const bool voices = getVoicePool() != nullptr;
    switch (event->getType()) {
    case kEvPanic:
    case kEvClockReset:
        resetAllVoices();
        return;
    case kEvClockStart:
        // Acts only when "Play/Stop" is 0, so a clock start does not set off the note again while
        // it is on. Setting the parameter leads to paramWasSet, which plays the note.
        if (voices && getIntParamByOffset(kOffAutoStart) == 1 && getIntParamByOffset(kOffPlayStop) == 0)
            setIntParam(kPlayStop, 1);
        return;
    case kEvClockStop:
        // Unlike the start, this does not look at "Play/Stop" first. With "AutoStart" off, the
        // clock leaves a note started by hand alone.
        if (voices && getIntParamByOffset(kOffAutoStart) == 1)
            setIntParam(kPlayStop, 0);
        return;
    default:
        SampleModule::handleEvent(event, result1, result2);
        return;
    }
}

Object* AudioSampler::getProperty(uint32_t propertyId, Object* args)
{
    switch (propertyId) {
    case kPropSamplePath:
        return getSamplePath();
    case kPropWaveform: {
        // The width is optional: no argument, or one that is not an Integer, gives 600.
        auto* width = dynamic_cast<ostrel_base::Integer*>(args);
        const int32_t w = width ? width->getValue() : int32_t(kPictureWidth);
        log("AudioSampler getProp waveform, width: %d index: %d\n", int(w), 0);
        // A width of 0 or less gives no picture. The check must come before the cast, which would
        // turn -1 into 4294967295.
        return w > 0 ? wavePicture(MM(), getSample(), uint32_t(w)) : nullptr;
    }
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

// --- parameters ---

void AudioSampler::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    const float value = newValue.asFloat();
    // The stage may be missing; the value is then only stored, and reapplyCurrPreset sends it once
    // a stage is there.
    ostrel_node::PanVolNode* stage = parts[0].stage;
    switch (paramId) {
    case kVolume:
        if (stage)
            stage->setVolume(value);
        return;
    case kPan:
        if (stage)
            stage->setPan(value);
        return;
    case P::kRelease:
        // The value is on a logarithmic time scale, so the log shows it both in seconds and as
        // stored. Apart from this line, release is treated like the default case.
        log("AudioSampler, set release %f db: %f\n", double(SampleVoiceKit::logTimeToSeconds(value)), double(value));
        kit.applyToPool(getVoicePool(), paramId, value);
        return;
    case P::kSampleStart:
    case P::kLoopStart:
    case P::kLoopEnd:
        // The voices get the moved point first. linkPoints may then set a neighbouring point,
        // which comes back through this method and reaches the voices in the same way.
        kit.applyToPool(getVoicePool(), paramId, value);
        linkPoints(paramId, oldValue.asFloat(), value);
        return;
    case kPlayStop:
        // A value of 1 plays the fixed note 60; any other value ends it.
        playVoiceNote(newValue.asInt() == 1, kPlayedNote);
        return;
    case kBaseNote:
    case kNumVoices:
        // Stored and shown only: the voices keep base note 60, and eight are built.
        return;
    default:
        kit.applyToPool(getVoicePool(), paramId, value);
        return;
    }
}

// Keeps sample start, loop start and loop end in order after one of them has moved. The new value
// is already stored when this runs, so a nested call compares against it and the chain comes to
// rest. For example, a sample start of 40 with a loop from 20 to 60 moves the loop start to 40;
// the nested call finds the sample start at 40 too, leaves it, and moves the loop end to 80.
void AudioSampler::linkPoints(uint32_t paramId, float oldValue, float value)
{
    const float sampleStart = getFloatParamByOffset(kOffSampleStart);
    const float loopStart = getFloatParamByOffset(kOffLoopStart);
    const float loopEnd = getFloatParamByOffset(kOffLoopEnd);
    if (paramId == P::kSampleStart) {
        if (value > loopStart)
            setFloatParam(P::kLoopStart, value);
        return;
    }
    if (paramId == P::kLoopStart) {
        if (value < sampleStart)
            setFloatParam(P::kSampleStart, value);
        // The end moves by as much as the start, which keeps the loop's length: a start going from
        // 20 to 30 takes an end of 60 to 70. At the cap the loop gets shorter: from 20 to 50 with
        // an end of 80 would give 110, so the end stays at 100.
        if (!linkGuard)
            setFloatParam(P::kLoopEnd, std::min(100.0f, loopEnd - oldValue + value));
        return;
    }
    if (value < loopStart) {
        // The flag stops the nested call from dragging the loop end along, which is the very point
        // being set. With a loop start of 30 and a new end of 10, the end would otherwise be sent
        // to 10 - 30 + 10 = -10. The sample start is still pulled back if it lies after the new
        // loop start.
        linkGuard = 1;
        setFloatParam(P::kLoopStart, value);
        linkGuard = 0;
    }
}

void AudioSampler::reapplyCurrPreset()
{
    // Done before the pool check, so the output stage is set even when there are no voices.
    if (ostrel_node::PanVolNode* stage = parts[0].stage) {
        stage->setVolume(getFloatParamByOffset(kOffVolume));
        stage->setPan(getFloatParamByOffset(kOffPan));
    }
    ostrel_node::PolyNode* pool = getVoicePool();
    if (!pool)
        return;
    struct Row {
        uint32_t paramId;
        int32_t offset;
    };
    // The points go to the voices as stored, without linkPoints, so applying a preset moves none
    // of them. "Play/Stop" has no row either: a preset does not start or end the note here.
    static constexpr Row kRows[] = {
        {P::kAttack, kOffAttack},         {P::kHold, kOffHold},           {P::kDecay, kOffDecay},
        {P::kSustain, kOffSustain},       {P::kRelease, kOffRelease},     {P::kTune, kOffTune},
        {P::kSampleStart, kOffSampleStart}, {P::kLoopStart, kOffLoopStart}, {P::kLoopEnd, kOffLoopEnd},
        {P::kVelocitySens, kOffVelocitySens}, {P::kCrossFade, kOffCrossFade}, {P::kLoopMode, kOffLoopMode},
        {P::kConstLoopPitch, kOffConstLoopPitch},
    };
    for (uint32_t v = 0; v < pool->getNumVoices(); ++v) {
        ostrel_node::SynthNode* voice = pool->getVoice(v);
        // A voice gets the fixed values as well as the stored ones, since no parameter of this
        // module would ever set them.
        for (const RestingSetting& rest : kResting)
            kit.applyParam(voice, rest.paramId, rest.value);
        for (const Row& row : kRows)
            kit.applyParam(voice, row.paramId, getParamByOffset(row.offset).asFloat());
    }
}

// --- sound ---

void AudioSampler::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    ostrel_model::MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
    ostrel_model::MediaBuffer* out = getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0);
    if (!out)
        return;
    const uint32_t ctlFrames = context->getNumCtlFrames();
    SampleVoicePart& part = parts[0];
    // While bypassed, or without a pool, note-offs are still delivered so that a key let go now
    // does not leave its voice sounding later. New notes are not passed on.
    if (getIntParamByOffset(kOffBypass) != 0 || !part.pool) {
        SampleVoiceKit::deliverNoteOffs(part.pool, in, ctlFrames);
        out->clearBuffer();
        return;
    }
    // A null input skips the loop, but voices already sounding are still rendered. Events go only
    // to the pool: this module keeps no pitch bend of its own.
    for (uint32_t frame = 0; in && frame < ctlFrames; ++frame)
        for (ostrel_model::MidiFrameCursor it(in, frame); ostrel_event::MidiEvent* event = it.next();)
            part.pool->handleNoteEvent(event, frame);
    part.render(context, out);
}

void AudioSampler::prepareNote(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent* noteEvent)
{
    if (!voice || !noteEvent)
        return;
    // With no source in either slot and a bend of 0, a voice starts without modulation and at the
    // pitch of its note and tuning.
    static constexpr int32_t kNoSources[2] = {SampleModIds::kNone, SampleModIds::kNone};
    kit.startNote(voice, noteEvent->getData1(), noteEvent->getVelocity(), 0.0f, kNoSources);
}

// The event is not needed: kit ends the note from the voice alone.
void AudioSampler::noteOffVoice(ostrel_node::SynthNode* voice, ostrel_event::MidiEvent*) { kit.endNote(voice); }

} // namespace ostrel_module
