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

const char* audioPlayerText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

} // namespace

// --- definition ---

AudioPlayer* AudioPlayer::create(MemoryManager* mm)
{
    AudioPlayer* module = Object::construct<AudioPlayer>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

ostrel_model::ModuleMeta* AudioPlayer::createModuleMeta(MemoryManager* mm)
{
    ostrel_model::ModuleMeta* meta =
        buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kAudioPlayerPorts,
                          std::size(kAudioPlayerPorts), kAudioPlayerParams, std::size(kAudioPlayerParams));
    if (meta)
        if (ostrel_model::ParamMeta* base = meta->getParamMetaById(kBaseNote))
            base->setKeyName("Base Note");
    return meta;
}

Object* AudioPlayer::createStoredDefault(MemoryManager* mm)
{
    AudioPlayer* module = create(mm);
    if (module)
        module->setUpAsNewModule(createModuleMeta(mm), kName);
    return module;
}

// --- object ---

void AudioPlayer::initSelf()
{
    StandardModule::initSelf();
    initPlayerState();
}

void AudioPlayer::initPlayerState()
{
    releaseGraph();
    releaseSample();
    ostrel_base::releaseAndClear(samplePath);
    linkGuard = 0;
    routingDirty = 1;
    bend = 0.0f;
    sampleRate = kDefaultSampleRate;
    sampleBits = 0;
    severalFiles = 0;
}

void AudioPlayer::releaseGraph()
{
    pool = nullptr;
    outStage = nullptr;
    ostrel_base::releaseAndClear(graph);
}

void AudioPlayer::releaseSample() { ostrel_base::releaseAndClear(sample); }

void AudioPlayer::deInit()
{
    releaseGraph();
    releaseSample();
    ostrel_base::releaseAndClear(samplePath);
    StandardModule::deInit();
}

Object* AudioPlayer::clone() { return cloneWithMemoryManager(MM()); }

Object* AudioPlayer::cloneWithMemoryManager(MemoryManager* mm)
{
    AudioPlayer* copy = cloneAs<AudioPlayer>(mm);
    if (copy && samplePath)
        ostrel_base::assignRetained(copy->samplePath, static_cast<String*>(samplePath->cloneWithMemoryManager(mm)));
    if (copy)
        copy->sampleRate = sampleRate;
    return copy;
}

void AudioPlayer::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (Object* o : {static_cast<Object*>(graph), static_cast<Object*>(sample), static_cast<Object*>(samplePath)})
        if (o)
            visitor->visit(o, arg);
}

void AudioPlayer::print() { ostrel_base::outPrintf("AudioPlayer[]"); }

void AudioPlayer::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    if (samplePath)
        out->writeObject(samplePath);
}

void AudioPlayer::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(samplePath);
    out->writeFloat(sampleRate);
}

uint32_t AudioPlayer::totalStreamSize()
{
    return StandardModule::totalStreamSize() + kSegmentSize + ostrel_base::totalStreamSizeOf(samplePath);
}

void AudioPlayer::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "AudioPlayer.initFromStream\n");
    initPlayerState();
    in->nextSegment();
    samplePath = in->readHeldObjectRefOf<String>();
    const float rate = in->readFloatOrDefault(kDefaultSampleRate);
    sampleRate = std::isfinite(rate) && rate > 0.0f ? rate : kDefaultSampleRate;
}

// --- set-up ---

void AudioPlayer::autoConnect()
{
    // The nearest MIDI source above, and the nearest audio input below.
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kAudioOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

float AudioPlayer::engineRate() const
{
    ostrel_model::EngineContext* context = getEngineContext();
    return context && context->getAudioSampleRate() > 0.0 ? float(context->getAudioSampleRate()) : kDefaultSampleRate;
}

// Engine domains read no files: their thread is the one that renders.
static bool audioPlayerOnEngineThread()
{
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    const uint32_t id = current ? current->getDomainId() : 0;
    return id == 2 || (id >= 20 && id <= 59);
}

void AudioPlayer::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    setEngineContext(context);
    // A project never starts playing by itself.
    setIntParam(kPlayStop, 0);
    int32_t status = 0;
    if (samplePath && !audioPlayerOnEngineThread()) {
        status = readAudioFile();
    } else if (samplePath) {
        log("AudioPlayer.preProdSetup, on the engine: the sample is asked of the dispatcher\n");
        requestRead(samplePath);
    }
    setupNodeGraph(context);
    if (status != 0)
        warnUnreadable(samplePath, status);
}

void AudioPlayer::warnUnreadable(String* path, int32_t status)
{
    logError("AudioPlayer.setProperty, audio file error: %d\n", int(status));
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_model::ModuleGroup* group = getGroup();
    ostrel_model::CadmoModelObject* stack = group ? group->asModelObject() : nullptr;
    String* groupName = stack ? stack->getName() : nullptr;
    if (groupName)
        domain->userWarn("Cadmora could not read the audio file: %s for module %s in stack %s\n",
                         audioPlayerText(path), audioPlayerText(getName()), audioPlayerText(groupName));
    else
        domain->userWarn("Cadmora could not read the audio file: %s for module %s\n", audioPlayerText(path),
                         audioPlayerText(getName()));
}

void AudioPlayer::initProdData()
{
    StandardModule::initProdData();
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    if (!domain || !named)
        return;
    for (uint32_t type : {kEvPanic, kEvClockStart, kEvClockStop})
        domain->subscribeToEventType(getEntityId(), engine, type);
}

void AudioPlayer::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    if (graph)
        graph->reinitializeBuffers(context);
}

void AudioPlayer::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

// --- reading samples ---

int32_t AudioPlayer::readAudioFile()
{
    SampleFile::Read got;
    const int32_t status = SampleFile::read(this, MM(), samplePath, getProjectPath(), &got);
    if (status != 0) {
        logError("AudioPlayer, error opening file: %s\n", audioPlayerText(samplePath));
        return status;
    }
    log("AudioPlayer.readAudioFile, sampleRate: %f\n", double(got.rate));
    MediaBufferAudio* old = sample;
    got.buffer->retain();
    sample = got.buffer;
    sampleRate = got.rate;
    sampleBits = got.bits;
    severalFiles = 0;
    if (outStage)
        outStage->setStereoInput(sample->getNumChannels() >= 2 ? 1 : 0);
    if (pool)
        pool->resetState();
    kit.setSample(pool, sample->getAudioBufferList(), sample->getNumFrames(), sampleRate);
    SampleFile::retire(this, old);
    return 0;
}

void AudioPlayer::requestRead(String* path) { SampleFile::request(this, 0, path, engineRate()); }

void AudioPlayer::setupNewBufferFromAudioFile(String* path, MediaBufferAudio* buffer, float rate, uint32_t bits,
                                              bool several)
{
    log("AudioPlayer.setupNewBufferFromAudioFile\n");
    sampleRate = rate;
    sampleBits = bits;
    severalFiles = several ? 1 : 0;
    MediaBufferAudio* old = sample;
    buffer->retain();
    sample = buffer;
    if (outStage)
        outStage->setStereoInput(buffer->getNumChannels() == 1 ? 0 : 1);
    if (pool)
        pool->resetState();
    kit.setSample(pool, buffer->getAudioBufferList(), buffer->getNumFrames(), sampleRate);
    // The clips play the new sample now: the old one may go.
    SampleFile::retire(this, old);
    ostrel_base::assignRetained(samplePath, path);
    if (ostrel_base::Domain* domain = getDomain())
        if (samplePath)
            domain->notifyPropertyChanged(getEntityId(), kPropSamplePath, nullptr, samplePath->clone());
    if (getIntParamByOffset(kOffPlayStop) == 1 && pool)
        playBaseNote(true);
}

void AudioPlayer::installReply(Event* event)
{
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply)) {
        logError("AudioPlayer kAudioFileBuffer, a reply of another shape: dropped\n");
        return;
    }
    MediaBufferAudio* buffer = reply.buffer;
    log("AudioPlayer kAudioFileBuffer, mbAudio: %p size: %d SR: %f\n", static_cast<void*>(buffer),
        int(buffer ? buffer->getNumFrames() : 0), double(reply.sampleRate));
    const uint32_t pathCount = reply.paths ? reply.paths->size() : 0;
    String* first = pathCount ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    if (const char* why = SampleFile::problem(buffer, reply.sampleRate)) {
        logError("AudioPlayer kAudioFileBuffer, dropped: %s\n", why);
        if (buffer)
            if (ostrel_base::Domain* domain = getDomain())
                domain->userWarn("Cadmora could not play the audio file %s: %s\n",
                                 pathCount == 1 ? audioPlayerText(first) : kMultipleFiles, why);
        return;
    }
    // The reply's path belongs to the message; the module keeps its own copy.
    String* path = pathCount == 1 && first ? static_cast<String*>(first->cloneWithMemoryManager(MM()))
                                           : String::create(MM(), kMultipleFiles);
    setupNewBufferFromAudioFile(path, buffer, reply.sampleRate, SampleFile::replyBits(reply), pathCount != 1);
}

// --- saving ---

void AudioPlayer::fileWillBeSaved(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    if (!message || message->getIsAutosave())
        return;
    log("AudioPlayer, FileWillBeSaved, samp path: %p orig path: %p\n", static_cast<void*>(samplePath),
        static_cast<void*>(getProjectPath()));
    if (!samplePath)
        return;
    auto* newProject = dynamic_cast<String*>(message->getPathName());
    String* newPath = nullptr;
    if (severalFiles) {
        // Several files made one sample: no single file holds it, so it becomes one.
        newPath = SampleFile::writeToProject(this, MM(), sample, sampleRate, newProject, audioPlayerText(getName()));
        if (newPath)
            severalFiles = 0;
    } else {
        newPath = prepareSampleFileForSave(samplePath, message, getProjectPath());
    }
    log("AudioPlayer, FileWillBeSaved, newPath: %p\n", static_cast<void*>(newPath));
    if (newPath)
        ostrel_base::assignRetained(samplePath, newPath);
    if (newProject)
        setProjectPath(static_cast<String*>(newProject->cloneWithMemoryManager(MM())));
}

// --- events ---

void AudioPlayer::resetVoices()
{
    if (pool)
        pool->resetState();
}

void AudioPlayer::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kEvPanic:
        resetVoices();
        return;
    case kEvClockStart:
        if (pool && getIntParamByOffset(kOffAutoStart) == 1 && getIntParamByOffset(kOffPlayStop) == 0)
            setIntParam(kPlayStop, 1);
        return;
    case kEvClockStop:
        if (pool && getIntParamByOffset(kOffAutoStart) == 1 && getIntParamByOffset(kOffPlayStop) == 1)
            setIntParam(kPlayStop, 0);
        return;
    case kEvClockReset:
        if (!pool)
            return;
        if (getIntParamByOffset(kOffPlayStop) == 1)
            setIntParam(kPlayStop, 0);
        resetVoices();
        return;
    case kReadAudioFile:
        installReply(event);
        return;
    case kEvFileWillBeSaved:
        fileWillBeSaved(event);
        return;
    case kEvProjectPath:
    case kEvFileWasLoaded:
        if (auto* message = dynamic_cast<ostrel_event::FileMessage*>(event))
            if (auto* path = dynamic_cast<String*>(message->getPathName()))
                setProjectPath(static_cast<String*>(path->cloneWithMemoryManager(MM())));
        if (event->getType() == kEvProjectPath)
            return;
        break;
    default:
        break;
    }
    StandardModule::handleEvent(event, result1, result2);
}

// --- properties ---

Object* AudioPlayer::getProperty(uint32_t propertyId, Object* args)
{
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropSamplePath:
        return samplePath ? samplePath->cloneWithMemoryManager(mm) : nullptr;
    case kPropModSources:
    case kPropModDests: {
        const bool sources = propertyId == kPropModSources;
        const int32_t* ids = sources ? SampleModIds::kOfferedSources : SampleModIds::kOfferedDests;
        const uint32_t n = sources ? uint32_t(std::size(SampleModIds::kOfferedSources))
                                   : uint32_t(std::size(SampleModIds::kOfferedDests));
        ostrel_base::ParamValueArray* list = ostrel_base::ParamValueArray::create(mm, n);
        for (uint32_t i = 0; list && i < n; ++i)
            list->addInt(ids[i]);
        return list;
    }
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

void AudioPlayer::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId != kPropSamplePath) {
        StandardModule::setProperty(propertyId, value, args);
        return;
    }
    auto* path = dynamic_cast<String*>(value);
    if (!path) {
        logError("AudioPlayer.setProperty 1501, no path\n");
        return;
    }
    requestRead(path);
}

void AudioPlayer::loadPropertiesFromModule(StandardModule* other)
{
    auto* player = dynamic_cast<AudioPlayer*>(other);
    String* path = player ? player->getSamplePath() : nullptr;
    if (!path)
        return;
    String* resolved = path;
    if (String* project = player->getProjectPath())
        resolved = ostrel_model::CadmoFile::resolveMediaPathFor(MM(), path->getChars(), project->getChars());
    if (resolved)
        setProperty(kPropSamplePath, resolved, nullptr);
}

Object* AudioPlayer::getAudioWaveform(Object* request)
{
    auto* segment = dynamic_cast<ostrel_model::WaveformSegment*>(request);
    if (!segment || !sample)
        return nullptr;
    const uint32_t frames = sample->getNumFrames();
    ostrel_model::AudioBufferList* list = sample->getAudioBufferList();
    const float* data = list && list->mNumberBuffers ? list->channelData(0) : nullptr;
    if (frames && !data) {
        logError("AudioPlayer.getAudioWaveform, null audio data!\n");
        return nullptr;
    }
    auto* answer = static_cast<ostrel_model::WaveformSegment*>(segment->cloneWithMemoryManager(MM()));
    const uint32_t count = segment->getPointCount();
    ostrel_base::ParamValueArray* points = ostrel_base::ParamValueArray::create(MM(), std::max(1u, 2 * count));
    if (!answer || !points)
        return nullptr;
    const uint32_t total = segment->getTotalPoints();
    const float f = total ? float(frames) / float(total) : 0.0f;
    const uint32_t span = uint32_t(std::floor(f)) + 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = segment->getFirstPoint() + i;
        const uint32_t start = uint32_t(std::floor(float(p) * f));
        float lo = 0.0f, hi = 0.0f;
        for (uint32_t k = start; k < start + span && k < frames; ++k) {
            lo = std::min(lo, data[k]);
            hi = std::max(hi, data[k]);
        }
        points->addFloat(lo);
        points->addFloat(hi);
    }
    answer->setPoints(points);
    return answer;
}

ostrel_base::HashMap* AudioPlayer::getAudioFileInfo()
{
    MemoryManager* mm = MM();
    ostrel_base::HashMap* info = ostrel_base::HashMap::create(mm, 13);
    if (!info)
        return nullptr;
    const bool has = sample != nullptr;
    const float rate = has ? sampleRate : kDefaultSampleRate;
    const float seconds = has && rate > 0.0f ? float(sample->getNumFrames()) / rate : 1.0f;
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoSampleRate)), ostrel_base::Float::create(mm, rate));
    info->set(ostrel_base::Integer::create(mm, int32_t(kInfoBitDepth)),
              ostrel_base::Integer::create(mm, int32_t(has ? sampleBits : 0)));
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
    case P::kAttack:
        log("AudioPlayer, attack float: %f logVal: %f\n", double(value),
            double(SampleVoiceKit::logTimeToSeconds(value)));
        applyToVoices(paramId, value);
        return;
    case kVolume:
        if (outStage)
            outStage->setVolume(value);
        return;
    case kPan:
        if (outStage)
            outStage->setPan(value);
        return;
    case kBaseNote:
        for (uint32_t v = 0; pool && v < pool->getNumVoices(); ++v)
            if (ostrel_node::AudioClipNode* clip = kit.clipOf(pool->getVoice(v)))
                clip->setBaseNoteNumber(value);
        return;
    case kSampleStart:
    case kLoopStart:
    case kLoopEnd:
        applyToVoices(paramId, value);
        linkPoints(paramId, oldValue.asFloat(), value);
        return;
    case kModSrc:
    case kModDest:
    case kModAmount:
        routeSlot(paramId, index, oldValue.asInt());
        return;
    case kPlayStop:
        log("AudioPlayer paramWasSet, runstate: %d trigger note!\n", int(newValue.asInt()));
        if (pool)
            playBaseNote(newValue.asInt() == 1);
        return;
    default:
        applyToVoices(paramId, value);
        return;
    }
}

void AudioPlayer::applyToVoices(uint32_t paramId, float value)
{
    for (uint32_t v = 0; pool && v < pool->getNumVoices(); ++v)
        if (!kit.applyParam(pool->getVoice(v), paramId, value))
            return;
}

void AudioPlayer::linkPoints(uint32_t paramId, float oldValue, float value)
{
    const float loopStart = getFloatParamByOffset(kOffLoopStart);
    const float loopEnd = getFloatParamByOffset(kOffLoopEnd);
    if (paramId == kSampleStart) {
        if (getIntParamByOffset(kOffLinkStartLoop) == 1)
            setFloatParam(kLoopStart, std::min(100.0f, value - oldValue + loopStart));
        else if (value > loopStart)
            setFloatParam(kLoopStart, value);
        return;
    }
    if (paramId == kLoopStart) {
        if (value < getFloatParamByOffset(kOffSampleStart)) {
            // Stored directly: the sample start's own link must not move the loop again.
            setFloatParamByOffset(kOffSampleStart, value);
            applyToVoices(kSampleStart, value);
            queueParamChange(kSampleStart, 0, ParamValue::fromFloat(value), 0);
        }
        if (linkGuard)
            return;
        if (getIntParamByOffset(kOffLinkLoopEnd) == 1)
            setFloatParam(kLoopEnd, std::min(100.0f, loopEnd - oldValue + value));
        else if (value > loopEnd)
            setFloatParam(kLoopEnd, value);
        return;
    }
    if (value < loopStart) {
        linkGuard = 1;
        setFloatParam(kLoopStart, value);
        linkGuard = 0;
    }
}

void AudioPlayer::playBaseNote(bool on)
{
    if (!pool)
        return;
    const float note = float(getIntParamByOffset(kOffBaseNote));
    ostrel_event::MidiEvent* event = on ? ostrel_event::MidiEvent::createNoteOn(MM(), 0, note, 1.0f)
                                        : ostrel_event::MidiEvent::createNoteOff(MM(), 0, note, 1.0f);
    if (event)
        pool->handleNoteEvent(event, 0);
}

} // namespace ostrel_module
