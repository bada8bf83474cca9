// The drum kit's definition, stream form, per-part samples (set-up reads, the dispatcher's
// replies, saving), properties and events. Its voices, parameter changes and render are in
// DrumKitVoices.cpp.

#include "module/audio/DrumKit.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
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
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "module/midi/IoModuleMeta.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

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

constexpr uint32_t kDrumKitMenu = 12;
constexpr uint32_t kDrumParts = DrumKit::kParts;

std::vector<IoPortRow> drumKitPorts()
{
    static const char* const kNames[] = {"Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8"};
    std::vector<IoPortRow> rows = {
        {"MIDI In", false, Port::kTypeMidi, Port::kDirInput, 0, DrumKit::kMidiInPort, 1, 0},
        {"Main Out", false, Port::kTypeAudio, Port::kDirOutput, 0, DrumKit::kMainOutPort, 2, 0},
    };
    for (uint32_t p = 0; p < kDrumParts; ++p)
        rows.push_back({kNames[p], false, Port::kTypeAudio, Port::kDirOutput, p + 1, DrumKit::kFirstPartPort + p, 2, 0});
    return rows;
}

std::vector<IoParamRow> drumKitParams()
{
    using R = IoParamRow;
    const uint32_t n = kDrumParts;
    std::vector<IoParamRow> rows = {
        {P::kTune, "Tune", R::kFloat, kDrumKitMenu, n, -60, 60, 0},
        {DrumKit::kSampleStart, "Sample Start (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 0},
        {DrumKit::kLoopStart, "Loop Start (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 0},
        {DrumKit::kLoopEnd, "Loop End (%)", R::kFloat, kDrumKitMenu, n, 0, 100, 100},
        {P::kAttack, "Attack", R::kFloat, kDrumKitMenu, n, -40, 10, -40},
        {P::kHold, "Hold Time", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kDecay, "Decay", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kSustain, "Sustain", R::kFloat, kDrumKitMenu, n, 0, 1, 1},
        {P::kRelease, "Release", R::kFloat, kDrumKitMenu, n, -40, 10, 10},
        {DrumKit::kPan, "Pan", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kVolume, "Volume", R::kFloat, kDrumKitMenu, n, 0, 120, 100},
        {DrumKit::kMinNote, "MinNoteNum", R::kInt, 8, n, 0, 127, 0},
        {DrumKit::kMaxNote, "MaxNoteNum", R::kInt, 8, n, 0, 127, 127},
        {P::kVelocitySens, "Velocity Sensitivity", R::kFloat, kDrumKitMenu, n, 0, 1, 0.5f},
        {P::kCrossFade, "Cross Fade", R::kFloat, kDrumKitMenu, n, 0, 1, 0},
        {P::kLoopMode, "Loop Mode", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {P::kConstLoopPitch, "ConstLoopPitch", R::kInt, kDrumKitMenu, n, 0, 1, 1},
        {DrumKit::kPartMute, "Part Mute", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {DrumKit::kPartOn, "Part On/Off", R::kInt, kDrumKitMenu, n, 0, 1, 1},
        {DrumKit::kChoke, "Choke", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {DrumKit::kPlay, "Play", R::kInt, kDrumKitMenu, n, 0, 1, 0},
        {P::kEnv2Attack, "Env2 Attack", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Hold, "Env2 Hold Time", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Decay, "Env2Decay", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kEnv2Sustain, "Env2 Sustain", R::kFloat, kDrumKitMenu, n, 0, 1, 1},
        {P::kEnv2Release, "Env2Release", R::kFloat, kDrumKitMenu, n, -40, 10, -20},
        {P::kCutoff, "Cutoff", R::kFloat, kDrumKitMenu, n, 0, 120, 120},
        {P::kFilterEnvAmt, "Filter Env Amt", R::kFloat, kDrumKitMenu, n, -60, 60, 0},
        {P::kResonance, "Resonance", R::kFloat, kDrumKitMenu, n, 0, 1, 0},
        {P::kFilterMode, "Filter Mode", R::kInt, kDrumKitMenu, n, 0, 3, 0},
        {P::kLfoWaveform, "LFO Waveform", R::kInt, 8, n, 0, 4, 3},
        {P::kLfoUnit, "LFO Unit", R::kInt, 8, n, 0, 3, 2},
        {P::kLfoFreq, "LFO Freq/Period", R::kFloat, kDrumKitMenu, n, 0.01f, 100, 16},
        {DrumKit::kModSrc1, "Modulation Src 1", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModDest1, "Modulation Dest 1", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModAmount1, "Modulation Amount 1", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kModSrc2, "Modulation Src 2", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModDest2, "Modulation Dest 2", R::kInt, 8, n, 0, 100, 0},
        {DrumKit::kModAmount2, "Modulation Amount 2", R::kFloat, kDrumKitMenu, n, -1, 1, 0},
        {DrumKit::kMidiInPort, "MIDI Src Port", R::kPortRef, 0xC0, 1, 0, 0, 0},
        {DrumKit::kMainOutPort, "Main Out", R::kPortRef, 0xC0, 1, 0, 0, 0},
    };
    static const char* const kNames[] = {"Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8"};
    for (uint32_t p = 0; p < n; ++p)
        rows.push_back({DrumKit::kFirstPartPort + p, kNames[p], R::kPortRef, 0xC0, 1, float(p + 1), 0, 0});
    rows.push_back({DrumKit::kMainVolume, "Main Volume", R::kFloat, kDrumKitMenu, 0, 0, 110, 100});
    return rows;
}

const char* drumKitText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

// Engine domains read no files: their thread is the one that renders.
bool drumKitOnEngineThread()
{
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    const uint32_t id = current ? current->getDomainId() : 0;
    return id == 2 || (id >= 20 && id <= 59);
}

} // namespace

// --- definition ---

DrumKit* DrumKit::create(MemoryManager* mm)
{
    DrumKit* module = Object::construct<DrumKit>(mm);
    if (module)
        module->initInScope(-1);
    return module;
}

ostrel_model::ModuleMeta* DrumKit::createModuleMeta(MemoryManager* mm)
{
    const std::vector<IoPortRow> ports = drumKitPorts();
    const std::vector<IoParamRow> params = drumKitParams();
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, ports.data(), ports.size(),
                             params.data(), params.size());
}

Object* DrumKit::createStoredDefault(MemoryManager* mm)
{
    DrumKit* module = create(mm);
    if (module)
        module->setUpAsNewModule(createModuleMeta(mm), kName);
    return module;
}

// --- object ---

void DrumKit::initSelf()
{
    StandardModule::initSelf();
    initKitState();
}

void DrumKit::initKitState()
{
    releaseParts();
    releaseSamples();
    ostrel_base::releaseAndClear(samplePaths);
    samplePaths = ArrayList::create(MM(), kParts);
    if (samplePaths)
        samplePaths->retain();
    for (uint32_t p = 0; p < kParts; ++p) {
        rates[p] = kDefaultSampleRate;
        severalFiles[p] = 0;
    }
    linkGuard = 0;
    uiTicks = 0;
    routingDirty = 1;
}

void DrumKit::releaseParts()
{
    for (Part& part : parts) {
        part.pool = nullptr;
        part.stage = nullptr;
        ostrel_base::releaseAndClear(part.graph);
    }
}

void DrumKit::releaseSamples()
{
    for (MediaBufferAudio*& s : samples)
        ostrel_base::releaseAndClear(s);
}

void DrumKit::deInit()
{
    releaseParts();
    releaseSamples();
    ostrel_base::releaseAndClear(samplePaths);
    StandardModule::deInit();
}

Object* DrumKit::clone() { return cloneWithMemoryManager(MM()); }

Object* DrumKit::cloneWithMemoryManager(MemoryManager* mm)
{
    DrumKit* copy = cloneAs<DrumKit>(mm);
    for (uint32_t p = 0; copy && p < kParts; ++p)
        if (String* path = getSamplePath(p))
            copy->setPathFor(p, static_cast<String*>(path->cloneWithMemoryManager(mm)));
    return copy;
}

void DrumKit::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    if (samplePaths)
        visitor->visit(samplePaths, arg);
    for (const Part& part : parts)
        if (part.graph)
            visitor->visit(part.graph, arg);
    for (MediaBufferAudio* s : samples)
        if (s)
            visitor->visit(s, arg);
}

void DrumKit::print() { ostrel_base::outPrintf("DrumKit[]"); }

String* DrumKit::getSamplePath(uint32_t part) const
{
    return samplePaths && part < samplePaths->size() ? dynamic_cast<String*>(samplePaths->get(part)) : nullptr;
}

void DrumKit::setPathFor(uint32_t part, String* path)
{
    if (!samplePaths || part >= kParts)
        return;
    while (samplePaths->size() <= part)
        samplePaths->add(nullptr);
    samplePaths->set(part, path);
}

void DrumKit::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    if (samplePaths)
        out->writeObject(samplePaths);
}

void DrumKit::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(samplePaths);
    for (float rate : rates)
        out->writeFloat(rate);
}

uint32_t DrumKit::totalStreamSize()
{
    return StandardModule::totalStreamSize() + kSegmentSize + ostrel_base::totalStreamSizeOf(samplePaths);
}

void DrumKit::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    initKitState();
    in->nextSegment();
    if (ArrayList* read = in->readHeldObjectRefOf<ArrayList>()) {
        ostrel_base::releaseAndClear(samplePaths);
        samplePaths = read;
    }
    for (float& rate : rates) {
        const float r = in->readFloatOrDefault(kDefaultSampleRate);
        rate = std::isfinite(r) && r > 0.0f ? r : kDefaultSampleRate;
    }
    logAt(ostrel_base::kLogTrace, "DrumKit.initFromStream\n");
}

// --- set-up ---

void DrumKit::autoConnect()
{
    // The nearest MIDI source above, and the nearest audio input below.
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMainOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

float DrumKit::engineRate() const
{
    ostrel_model::EngineContext* context = getEngineContext();
    return context && context->getAudioSampleRate() > 0.0 ? float(context->getAudioSampleRate()) : kDefaultSampleRate;
}

void DrumKit::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    setEngineContext(context);
    const bool engineThread = drumKitOnEngineThread();
    int32_t status[kParts] = {};
    for (uint32_t p = 0; p < kParts; ++p) {
        String* path = getSamplePath(p);
        if (!path)
            continue;
        if (engineThread)
            SampleFile::request(this, p, path, engineRate());
        else
            status[p] = readAudioFileForPart(p);
    }
    for (uint32_t p = 0; p < kParts; ++p)
        buildPartVoices(p, context);
    for (uint32_t p = 0; p < kParts; ++p)
        if (status[p] != 0)
            warnUnreadable(p, status[p]);
}

void DrumKit::warnUnreadable(uint32_t part, int32_t status)
{
    logError("DrumKit.preProdSetup, audio file error: %d\n", int(status));
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_model::ModuleGroup* group = getGroup();
    ostrel_model::CadmoModelObject* stack = group ? group->asModelObject() : nullptr;
    String* groupName = stack ? stack->getName() : nullptr;
    if (groupName)
        domain->userWarn("Cadmora could not read the audio file %s for module %s in stack: %s\n",
                         drumKitText(getSamplePath(part)), drumKitText(getName()), drumKitText(groupName));
    else
        domain->userWarn("Cadmora could not read the audio file %s for module %s\n", drumKitText(getSamplePath(part)),
                         drumKitText(getName()));
}

void DrumKit::initProdData()
{
    StandardModule::initProdData();
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    if (domain && named)
        domain->subscribeToEventType(getEntityId(), engine, kEvPanic);
}

void DrumKit::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    log("DrumKit::reinitializeBuffers \n");
    StandardModule::reinitializeBuffers(context);
    for (Part& part : parts)
        if (part.graph)
            part.graph->reinitializeBuffers(context);
}

void DrumKit::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

// --- samples ---

int32_t DrumKit::readAudioFileForPart(uint32_t part)
{
    SampleFile::Read got;
    const int32_t status = SampleFile::read(this, MM(), getSamplePath(part), getProjectPath(), &got);
    if (status != 0) {
        logError("DrumKit, error opening file: %s\n", drumKitText(getSamplePath(part)));
        return status;
    }
    MediaBufferAudio* old = samples[part];
    got.buffer->retain();
    samples[part] = got.buffer;
    rates[part] = got.rate;
    severalFiles[part] = 0;
    giveSampleToPart(part);
    SampleFile::retire(this, old);
    return 0;
}

void DrumKit::giveSampleToPart(uint32_t part)
{
    MediaBufferAudio* s = samples[part];
    if (!s)
        return;
    if (parts[part].stage)
        parts[part].stage->setStereoInput(s->getNumChannels() == 1 ? 0 : 1);
    kit.setSample(parts[part].pool, s->getAudioBufferList(), s->getNumFrames(), rates[part]);
}

void DrumKit::setupNewBufferFromAudioFile(uint32_t part, String* path, MediaBufferAudio* buffer, float rate,
                                          bool several)
{
    log("DrumKit.setupNewBufferFromAudioFile\n");
    if (part >= kParts || !buffer)
        return;
    setPathFor(part, path);
    rates[part] = rate;
    severalFiles[part] = several ? 1 : 0;
    MediaBufferAudio* old = samples[part];
    buffer->retain();
    samples[part] = buffer;
    // Voices still playing the old sample stop before it goes.
    if (parts[part].pool)
        parts[part].pool->resetState();
    giveSampleToPart(part);
    SampleFile::retire(this, old);
    if (ostrel_base::Domain* domain = getDomain())
        if (path)
            domain->notifyPropertyChanged(getEntityId(), kPropSamplePath, int32_t(part), nullptr, path->clone());
}

void DrumKit::installReply(Event* event)
{
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply)) {
        logError("DrumKit kAudioFileBuffer, a reply of another shape: dropped\n");
        return;
    }
    MediaBufferAudio* buffer = reply.buffer;
    log("DrumKit kAudioFileBuffer, mbAudio: %p size: %d\n", static_cast<void*>(buffer),
        int(buffer ? buffer->getNumFrames() : 0));
    // The kit only asks for its own parts: anything else is not an answer to it.
    if (reply.bufferIndex < 0 || reply.bufferIndex >= int32_t(kParts)) {
        logError("DrumKit kAudioFileBuffer, part %d: dropped\n", int(reply.bufferIndex));
        return;
    }
    const uint32_t pathCount = reply.paths ? reply.paths->size() : 0;
    String* first = pathCount ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    if (const char* why = SampleFile::problem(buffer, reply.sampleRate)) {
        logError("DrumKit kAudioFileBuffer, dropped: %s\n", why);
        if (buffer)
            if (ostrel_base::Domain* domain = getDomain())
                domain->userWarn("Cadmora could not play the audio file %s: %s\n",
                                 pathCount == 1 ? drumKitText(first) : "<multiple files>", why);
        return;
    }
    String* path = pathCount == 1 && first ? static_cast<String*>(first->cloneWithMemoryManager(MM()))
                                           : String::create(MM(), "<multiple files>");
    setupNewBufferFromAudioFile(uint32_t(reply.bufferIndex), path, buffer, reply.sampleRate, pathCount != 1);
}

void DrumKit::fileWillBeSaved(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    if (!message || message->getIsAutosave())
        return;
    auto* newProject = dynamic_cast<String*>(message->getPathName());
    for (uint32_t p = 0; p < kParts; ++p) {
        String* path = getSamplePath(p);
        if (!path)
            continue;
        String* newPath = nullptr;
        if (severalFiles[p] && samples[p]) {
            const std::string base = std::string(drumKitText(getName())) + "-Part" + std::to_string(p + 1);
            newPath = SampleFile::writeToProject(this, MM(), samples[p], rates[p], newProject, base.c_str());
            if (newPath)
                severalFiles[p] = 0;
        } else {
            newPath = prepareSampleFileForSave(path, message, getProjectPath());
        }
        if (newPath)
            setPathFor(p, newPath);
    }
    if (newProject)
        setProjectPath(static_cast<String*>(newProject->cloneWithMemoryManager(MM())));
}

// --- events and properties ---

void DrumKit::resetAllParts()
{
    for (Part& part : parts)
        if (part.pool)
            part.pool->resetState();
}

void DrumKit::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kEvPanic:
    case kEvClockReset:
        resetAllParts();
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

Object* DrumKit::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    MemoryManager* mm = MM();
    switch (propertyId) {
    case kPropSamplePath: {
        String* path = index >= 0 ? getSamplePath(uint32_t(index)) : nullptr;
        return path ? path->cloneWithMemoryManager(mm) : nullptr;
    }
    case kPropOverview: {
        auto* count = dynamic_cast<ostrel_base::Integer*>(args);
        const int32_t n = count ? count->getValue() : int32_t(kDefaultOverviewPoints);
        return index >= 0 && n >= 0 ? getWaveformOverview(uint32_t(index), uint32_t(n)) : nullptr;
    }
    case kPropAnnounce:
        if (index >= 0 && index < int32_t(kParts))
            announcePart(uint32_t(index));
        return nullptr;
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
    default:
        return StandardModule::getIndexedProperty(propertyId, index, args);
    }
}

void DrumKit::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    if (propertyId != kPropSamplePath) {
        StandardModule::setIndexedProperty(propertyId, index, value, args);
        return;
    }
    auto* path = dynamic_cast<String*>(value);
    if (!path || index < 0 || index >= int32_t(kParts)) {
        logError("DrumKit.setProperty 1501, no path or part %d\n", int(index));
        return;
    }
    SampleFile::request(this, uint32_t(index), path, engineRate());
}

void DrumKit::loadPropertiesFromModule(StandardModule* other)
{
    auto* kit2 = dynamic_cast<DrumKit*>(other);
    for (uint32_t p = 0; kit2 && p < kParts; ++p) {
        String* path = kit2->getSamplePath(p);
        if (!path)
            continue;
        String* resolved = path;
        if (String* project = kit2->getProjectPath())
            resolved = ostrel_model::CadmoFile::resolveMediaPathFor(MM(), path->getChars(), project->getChars());
        if (resolved)
            setIndexedProperty(kPropSamplePath, int32_t(p), resolved, nullptr);
    }
    StandardModule::loadPropertiesFromModule(other);
}

ostrel_base::ParamValueArray* DrumKit::getWaveformOverview(uint32_t part, uint32_t points)
{
    MediaBufferAudio* s = getSample(part);
    if (!s)
        return nullptr;
    ostrel_base::ParamValueArray* out = ostrel_base::ParamValueArray::create(MM(), std::max(1u, 2 * points));
    const uint32_t frames = s->getNumFrames();
    ostrel_model::AudioBufferList* list = s->getAudioBufferList();
    const float* data = list && list->mNumberBuffers ? list->channelData(0) : nullptr;
    if (!out || frames == 0 || points == 0 || !data)
        return out;
    const float step = float(frames) / float(points);
    const uint32_t span = uint32_t(std::floor(step)) + 1;
    for (uint32_t i = 0; i < points; ++i) {
        const uint32_t start = uint32_t(std::floor(float(i) * step));
        float lo = 0.0f, hi = 0.0f;
        for (uint32_t k = start; k < start + span && k < frames; ++k) {
            lo = std::min(lo, data[k]);
            hi = std::max(hi, data[k]);
        }
        out->addFloat(lo);
        out->addFloat(hi);
    }
    return out;
}

void DrumKit::announcePart(uint32_t part)
{
    static constexpr int32_t kAnnounced[] = {
        kOffTune,         kOffLoopMode,     kOffConstLoopPitch, kOffCrossFade,    kOffVelocitySens, kOffAttack,
        kOffHold,         kOffDecay,        kOffSustain,        kOffRelease,      kOffFilterMode,   kOffCutoff,
        kOffResonance,    kOffFilterEnvAmt, kOffEnv2Attack,     kOffEnv2Hold,     kOffEnv2Decay,    kOffEnv2Sustain,
        kOffEnv2Release,  kOffMinNote,      kOffMaxNote,        kOffPan,          kOffPartMute,     kOffLfoWaveform,
        kOffLfoUnit,      kOffLfoFreq,      kOffModSrc1,        kOffModDest1,     kOffModAmount1,   kOffModSrc2,
        kOffModDest2,     kOffModAmount2,
    };
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    if (!meta)
        return;
    for (int32_t offset : kAnnounced)
        if (ostrel_model::ParamMeta* param = meta->getParamMetaAt(uint32_t(offset)))
            queueParamChange(param->getParamId(), part, getIndexedParamByOffset(offset, part), 0);
}

} // namespace ostrel_module
