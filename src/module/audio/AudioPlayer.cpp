// The sample synth's definition, stream form, sample loading, properties, events and
// parameter changes. Its voices, render and modulation routing are in AudioPlayerVoices.cpp.

#include "module/audio/AudioPlayer.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "model/device/EngineContext.h"
#include "model/files/CadmoFile.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/AudioClipNode.h"
#include "node/NodeGraph.h"
#include "event/MidiEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/audio/WaveformSegment.h"
#include "module/midi/IoModuleMeta.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ParamValue;
using ostrel_model::Port;
using P = SampleVoiceParams;

namespace {

constexpr uint32_t kAudioPlayerMenu = 12;

// The ids in these rows come back at the end of the parameter table as port references, so a port
// id changed in one table has to change in the other.
constexpr IoPortRow kAudioPlayerPorts[] = {
    {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, AudioPlayer::kMidiInPort, 1, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, AudioPlayer::kAudioOutPort, 2, 0},
};

// In the order of the stored values (Bypass comes first, from the common parameters).
constexpr IoParamRow kAudioPlayerParams[] = {
    {AudioPlayer::kTune, "Tune", IoParamRow::kFloat, kAudioPlayerMenu, 0, -60, 60, 0},
    {AudioPlayer::kBaseNote, "Base Note Number", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 127, 60},
    {AudioPlayer::kSampleStart, "Sample Start (%)", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 100, 0},
    {AudioPlayer::kLoopStart, "Loop Start (%)", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 100, 0},
    {AudioPlayer::kLoopEnd, "Loop End (%)", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 100, 100},
    {P::kAttack, "Attack", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kHold, "Hold Time", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kDecay, "Decay", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kSustain, "Sustain", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 1, 1},
    {P::kRelease, "Release", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kEnv2Attack, "Env2 Attack", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kEnv2Hold, "Env2 Hold Time", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kEnv2Decay, "Env2Decay", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kEnv2Sustain, "Env2 Sustain", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 1, 1},
    {P::kEnv2Release, "Env2Release", IoParamRow::kFloat, kAudioPlayerMenu, 0, -40, 10, -20},
    {P::kCutoff, "Cutoff", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 120, 120},
    {P::kFilterEnvAmt, "Filter Env Amt", IoParamRow::kFloat, kAudioPlayerMenu, 0, -60, 60, 0},
    {P::kResonance, "Resonance", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 1, 0},
    {P::kFilterMode, "Mode", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 3, 1},
    {AudioPlayer::kVolume, "Volume", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 120, 100},
    {AudioPlayer::kPan, "Pan", IoParamRow::kFloat, kAudioPlayerMenu, 0, -1, 1, 0},
    {P::kVelocitySens, "Velocity Sensitivity", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 1, 0.5f},
    {P::kCrossFade, "Cross Fade", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0, 1, 0},
    {AudioPlayer::kNumVoices, "Num Voices", IoParamRow::kInt, kAudioPlayerMenu, 0, 1, 16, 8},
    {AudioPlayer::kLoopMode, "Loop Mode", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 1, 1},
    {AudioPlayer::kPlayStop, "Play/Stop", IoParamRow::kInt, 32780, 0, 0, 1, 0},
    {AudioPlayer::kAutoStart, "AutoStart", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 1, 0},
    {P::kConstLoopPitch, "ConstLoopPitch", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 1, 0},
    {AudioPlayer::kLinkStartLoop, "Link Sample Start & Loop Start", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 1, 1},
    {AudioPlayer::kLinkLoopEnd, "Link Loop Start & Loop End", IoParamRow::kInt, kAudioPlayerMenu, 0, 0, 1, 1},
    {P::kLfoWaveform, "LFO Waveform", IoParamRow::kInt, 8, 0, 0, 4, 3},
    {P::kLfoUnit, "LFO Unit", IoParamRow::kInt, 8, 0, 0, 3, 2},
    {P::kLfoFreq, "LFO Freq/Period", IoParamRow::kFloat, kAudioPlayerMenu, 0, 0.01f, 100, 16},
    {AudioPlayer::kModSrc, "Modulation Src", IoParamRow::kInt, 8, 2, 0, 100, 0},
    {AudioPlayer::kModDest, "Modulation Dest", IoParamRow::kInt, 8, 2, 0, 100, 0},
    {AudioPlayer::kModAmount, "Modulation Amount", IoParamRow::kFloat, kAudioPlayerMenu, 2, -1, 1, 0},
    {AudioPlayer::kBendUp, "Bend Range Up", IoParamRow::kInt, 0, 0, 0, 24, 12},
    {AudioPlayer::kBendDown, "Bend Range Down", IoParamRow::kInt, 0, 0, 0, 24, 12},
    {AudioPlayer::kMidiInPort, "MIDI Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {AudioPlayer::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

} // namespace

// --- definition ---

ostrel_model::ModuleMeta* AudioPlayer::createModuleMeta(MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta =
        buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioPlayerPorts,
                          std::size(kAudioPlayerPorts), kAudioPlayerParams, std::size(kAudioPlayerParams));
    // The lookup goes by parameter id, so the row may move within the table without breaking this.
    // A null meta is handed back to the caller as it is.
    if (meta)
        if (ostrel_model::ParamMeta* base = meta->getParamMetaById(kBaseNote))
            base->setKeyName("Base Note");
    return meta;
}

// --- object ---

void AudioPlayer::initSelf()
{
    SampleModule::initSelf();
    bend = 0.0f;
}

Object* AudioPlayer::cloneWithMemoryManager(MemoryManager* mm)
{
    // The path is carried over separately, and the rate is copied only when a copy was made. A
    // failed clone returns null.
    AudioPlayer* copy = cloneAs<AudioPlayer>(mm);
    copySamplePathTo(copy, mm);
    if (copy)
        copy->rates[0] = rates[0];
    return copy;
}

void AudioPlayer::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    // The 16 bytes are the header (8), the path's reference (4) and the rate as a float (4).
    // initFromStream reads the path and the rate in this same order, so a field added here needs
    // its read there and a larger kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    writeSamplePath(out);
    out->writeFloat(rates[0]);
}

uint32_t AudioPlayer::totalStreamSize()
{
    // The path object is counted on top of the segment, because the segment holds only a reference
    // to it.
    return StandardModule::totalStreamSize() + kSegmentSize + samplePathStreamSize();
}

void AudioPlayer::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "AudioPlayer.initFromStream\n");
    // The sample state is set up before readSamplePath and the rate fill it in; run later, it
    // could wipe what was just read. The bend is zeroed here too, as initSelf is not called on
    // this way in.
    initSampleState();
    bend = 0.0f;
    readSamplePath(in);
    const float rate = in->readFloatOrDefault(kDefaultSampleRate);
    // A NaN, infinite, zero or negative rate from the stream becomes the default, so later code
    // that divides by the rate gets a usable number.
    rates[0] = std::isfinite(rate) && rate > 0.0f ? rate : kDefaultSampleRate;
}

// --- set-up ---

void AudioPlayer::preProdSetup(ostrel_model::EngineContext* context)
{
    // A project never starts playing by itself.
    setIntParam(kPlayStop, 0);
    // Play/Stop is already 0 by the time this runs, so if a sample is installed during the set-up,
    // sampleInstalled finds nothing playing and starts no note.
    SampleModule::preProdSetup(context);
}

void AudioPlayer::initProdData()
{
    StandardModule::initProdData();
    static constexpr uint32_t kTypes[] = {kEvPanic, kEvClockStart, kEvClockStop};
    subscribeToEngine(kTypes, uint32_t(std::size(kTypes)));
}

void AudioPlayer::sampleInstalled(uint32_t)
{
    // A base note still sounding goes on with the new sample; one that has ended (a one-shot
    // sample played out) starts again.
    ostrel_node::PolyNode* pool = getVoicePool();
    // The count covers the whole pool, so a voice still sounding from a MIDI note also holds the
    // restart back. Without a pool there is nothing to play on and the call does nothing.
    if (getIntParamByOffset(kOffPlayStop) == 1 && pool && pool->getNumActiveVoices() == 0)
        playBaseNote(true);
}

// --- events ---

void AudioPlayer::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // The clock cases change Play/Stop only once the voice pool exists; before that, a clock event
    // is dropped and not remembered.
    const bool voices = getVoicePool() != nullptr;
    switch (event->getType()) {
    case kEvPanic:
        resetAllVoices();
        return;
    case kEvClockStart:
        // The clock switches the parameter instead of playing the note itself: setIntParam leads
        // to paramWasSet, which calls playBaseNote, so the stored value and the sound stay in
        // step. The test for 0 keeps a repeated start from triggering the note again.
        if (voices && getIntParamByOffset(kOffAutoStart) == 1 && getIntParamByOffset(kOffPlayStop) == 0)
            setIntParam(kPlayStop, 1);
        return;
    case kEvClockStop:
        // With AutoStart on, a clock stop also ends a base note that was started by hand, since
        // only the value of Play/Stop is looked at.
        if (voices && getIntParamByOffset(kOffAutoStart) == 1 && getIntParamByOffset(kOffPlayStop) == 1)
            setIntParam(kPlayStop, 0);
        return;
    case kEvClockReset:
        if (!voices)
            return;
        // Unlike the clock stop, a reset ends the base note whatever AutoStart says. The note-off
        // goes out first and the voices are reset after it, so the reset has the last word.
        if (getIntParamByOffset(kOffPlayStop) == 1)
            setIntParam(kPlayStop, 0);
        resetAllVoices();
        return;
    default:
        SampleModule::handleEvent(event, result1, result2);
        return;
    }
}

// --- properties ---

Object* AudioPlayer::getProperty(uint32_t propertyId, Object* args)
{
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropSamplePath:
        // The caller gets a clone, so changing the answer leaves the module's own path alone.
        // Without a path the answer is null.
        return getSamplePath() ? getSamplePath()->cloneWithMemoryManager(mm) : nullptr;
    case kPropModSources:
    case kPropModDests:
        return modulationOffer(mm, propertyId);
    case kPropWavePicture:
        return nullptr;
    case kPropWaveSegment:
        return getAudioWaveform(args);
    case kPropFileInfo:
        return getAudioFileInfo();
    default:
        return StandardModule::getProperty(propertyId, args);
    }
}

// The request is a WaveformSegment naming a first point, a point count and a total. The answer is
// a clone of it with the min/max points filled in, so the request itself stays unchanged. A
// request of another type, or no sample loaded, gives null.
Object* AudioPlayer::getAudioWaveform(Object* request)
{
    auto* segment = dynamic_cast<ostrel_model::WaveformSegment*>(request);
    MediaBufferAudio* sample = getSample();
    if (!segment || !sample)
        return nullptr;
    ostrel_model::AudioBufferList* list = sample->getAudioBufferList();
    // A sample of zero frames may pass without channel data; one that has frames must have its
    // first channel, as the points are computed from the buffer.
    if (sample->getNumFrames() && !(list && list->mNumberBuffers && list->channelData(0))) {
        logError("AudioPlayer.getAudioWaveform, null audio data!\n");
        return nullptr;
    }
    auto* answer = static_cast<ostrel_model::WaveformSegment*>(segment->cloneWithMemoryManager(MM()));
    ostrel_base::ParamValueArray* points = minMaxBuckets(MM(), sample, segment->getFirstPoint(),
                                                         segment->getPointCount(), segment->getTotalPoints());
    // Either of the two may be null, so both are checked before the points are attached.
    if (!answer || !points)
        return nullptr;
    answer->setPoints(points);
    return answer;
}

ostrel_base::HashMap* AudioPlayer::getAudioFileInfo()
{
    MemoryManager* mm = MM();
    ostrel_base::HashMap* info = ostrel_base::HashMap::create(mm, 13);
    if (!info)
        return nullptr;
    MediaBufferAudio* sample = getSample();
    const bool has = sample != nullptr;
    const float rate = has ? rates[0] : kDefaultSampleRate;
    // The length is frames divided by rate: 88200 frames at 44100 give 2.0 seconds. A rate of zero
    // or less falls back to 1 second instead of dividing.
    const float seconds = has && rate > 0.0f ? float(sample->getNumFrames()) / rate : 1.0f;
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoSampleRate)), ostrel_base::Float::create(mm, rate));
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoBitDepth)),
              ostrel_base::Integer::create(mm, int32_t(has ? bits[0] : 0)));
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoDuration)), ostrel_base::Float::create(mm, seconds));
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoChannels)),
              ostrel_base::Integer::create(mm, int32_t(has ? sample->getNumChannels() : 2)));
    return info;
}

// --- parameter changes ---

void AudioPlayer::paramWasSet(uint32_t paramId, uint32_t index, const ParamValue& oldValue, const ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    const float value = newValue.asFloat();
    switch (paramId) {
    // This case differs from the default one only by its log line; the value reaches the voices in
    // the same way.
    case P::kAttack:
        log("AudioPlayer, attack float: %f logVal: %f\n", double(value),
            double(SampleVoiceKit::logTimeToSeconds(value)));
        applyToVoices(paramId, value);
        return;
    case kVolume:
        // The stage can be null while no graph exists. The value is stored in any case, and
        // reapplyCurrPreset sets the node parameters again from the stored ones.
        if (ostrel_node::PanVolNode* stage = getOutputStage())
            stage->setVolume(value);
        return;
    case kPan:
        if (ostrel_node::PanVolNode* stage = getOutputStage())
            stage->setPan(value);
        return;
    case kBaseNote:
        // The pool is tested in the loop condition, so a missing pool means no passes. Voices for
        // which the kit gives no clip are skipped.
        for (uint32_t v = 0; getVoicePool() && v < getVoicePool()->getNumVoices(); ++v)
            if (ostrel_node::AudioClipNode* clip = kit.clipOf(getVoicePool()->getVoice(v)))
                clip->setBaseNoteNumber(value);
        return;
    case kSampleStart:
    case kLoopStart:
    case kLoopEnd:
        // The voices take the new position first; linkPoints may then move the neighbouring
        // points, and each one moved with setFloatParam comes back through this method. The old
        // value is needed there to work out how far the point travelled.
        applyToVoices(paramId, value);
        linkPoints(paramId, oldValue.asFloat(), value);
        return;
    case kModSrc:
    case kModDest:
    case kModAmount:
        // The index is the modulation slot. The previous value goes along because the new one has
        // already been set by now.
        routeSlot(paramId, index, oldValue.asInt());
        return;
    case kPlayStop:
        log("AudioPlayer paramWasSet, runstate: %d trigger note!\n", int(newValue.asInt()));
        // Only the value 1 starts the note; any other value is passed on as a note-off.
        playBaseNote(newValue.asInt() == 1);
        return;
    default:
        applyToVoices(paramId, value);
        return;
    }
}

void AudioPlayer::applyToVoices(uint32_t paramId, float value) { kit.applyToPool(getVoicePool(), paramId, value); }

// Keeps sample start <= loop start <= loop end when one of them moves, with the links on or off. A
// linked neighbour travels the same distance; an unlinked one is pushed only when it would be
// overtaken. Moves made with setFloatParam re-enter this method, so one change can run down the
// chain: with both links on, sample start 10 to 25 takes loop start from 30 to 45, and that takes
// loop end from 80 to 95.
void AudioPlayer::linkPoints(uint32_t paramId, float oldValue, float value)
{
    const float loopStart = getFloatParamByOffset(kOffLoopStart);
    const float loopEnd = getFloatParamByOffset(kOffLoopEnd);
    if (paramId == kSampleStart) {
        // The shift is capped at 100, the top of the range. A downward move cannot put the loop
        // start below the new sample start as long as it was not below the old one.
        if (getIntParamByOffset(kOffLinkStartLoop) == 1)
            setFloatParam(kLoopStart, std::min(100.0f, value - oldValue + loopStart));
        else if (value > loopStart)
            setFloatParam(kLoopStart, value);
        return;
    }
    if (paramId == kLoopStart) {
        // Example with the start link on: sample start 30, loop start moved from 40 to 20. Sample
        // start is stored as 20; set through setFloatParam, its link would add 20 - 30 and pull
        // the loop start on to 10. Storing by offset bypasses paramWasSet, so the voices are
        // updated and the change queued by hand.
        if (value < getFloatParamByOffset(kOffSampleStart)) {
            // Stored directly: the sample start's own link must not move the loop again.
            setFloatParamByOffset(kOffSampleStart, value);
            applyToVoices(kSampleStart, value);
            queueParamChange(kSampleStart, 0, ParamValue::fromFloat(value), 0);
        }
        // The guard is tested after the sample start has been dealt with, so a loop end dragged
        // far down still pulls the sample start along; only the step back to the loop end is left
        // out.
        if (linkGuard)
            return;
        // The loop keeps its length until the cap cuts it: start 10 to 30 with end 95 would give
        // 115 and is stored as 100. Moving the start back to 10 then puts the end at 80, not 95.
        if (getIntParamByOffset(kOffLinkLoopEnd) == 1)
            setFloatParam(kLoopEnd, std::min(100.0f, loopEnd - oldValue + value));
        else if (value > loopEnd)
            setFloatParam(kLoopEnd, value);
        return;
    }
    if (value < loopStart) {
        // Loop start 50, loop end moved from 80 to 40: the loop start is set to 40, and without
        // the guard its link would shift the end by another -10 to 30. Clearing the guard right
        // after works because the nested paramWasSet runs inside setFloatParam.
        linkGuard = 1;
        setFloatParam(kLoopStart, value);
        linkGuard = 0;
    }
}

void AudioPlayer::playBaseNote(bool on)
{
    // Voices transpose the sample against the base note, so playing that very note adds no
    // transposition of its own.
    playVoiceNote(on, float(getIntParamByOffset(kOffBaseNote)));
}

} // namespace ostrel_module
