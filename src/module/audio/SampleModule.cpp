/*
 * Keeps the samples of a module with one or more slots and passes them to the voices that play
 * them. A slot is one index into several parallel arrays: buffer, rate, bit depth, several-files
 * flag and voice part. A sample enters either by a direct read during set-up, when the thread may
 * touch the disk, or as the reply to a request sent to the dispatcher. Both ways give the voice
 * part the new buffer before the old one is retired, so no voice is left on freed memory. Saving
 * rewrites the stored paths for the new project, and the project path itself changes only after
 * that.
 */
#include "module/audio/SampleModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/FileMessage.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/files/CadmoFile.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/Port.h"
#include "module/audio/SampleFileIo.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;

namespace {

// Stands in an empty text for a null name or path in the log and warning lines.
const char* sampleModuleText(String* s) { return s && s->getChars() ? s->getChars() : ""; }

// Engine domains read no files: their thread is the one that renders.
bool sampleModuleOnEngineThread()
{
    // A thread without a current domain gets id 0 and counts as free to read files. Ids 2 and 20
    // to 59 are the engine's, both ends included.
    ostrel_base::Domain* current = ostrel_base::Domain::getCurrentDomain();
    const uint32_t id = current ? current->getDomainId() : 0;
    return id == 2 || (id >= 20 && id <= 59);
}

} // namespace

// --- object ---

void SampleModule::initSelf()
{
    StandardModule::initSelf();
    initSampleState();
}

// Brings every slot to the empty state. The parts go first, because they were given the very
// buffers that the loop then releases.
void SampleModule::initSampleState()
{
    releaseParts();
    for (uint32_t s = 0; s < kMaxSlots; ++s) {
        ostrel_base::releaseAndClear(samples[s]);
        rates[s] = kDefaultSampleRate;
        bits[s] = 0;
        severalFiles[s] = 0;
    }
    routingDirty = 1;
    linkGuard = 0;
}

void SampleModule::releaseParts()
{
    for (SampleVoicePart& part : parts)
        part.release();
}

// Parts before samples, as in initSampleState, and the base class last, while the module's own
// members are already let go.
void SampleModule::deInit()
{
    releaseParts();
    for (MediaBufferAudio*& s : samples)
        ostrel_base::releaseAndClear(s);
    StandardModule::deInit();
}

void SampleModule::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (const SampleVoicePart& part : parts)
        part.visit(visitor, arg);
    // An empty slot holds null and is not shown to the visitor.
    for (MediaBufferAudio* s : samples)
        if (s)
            visitor->visit(s, arg);
}

// --- set-up ---

void SampleModule::autoConnect()
{
    // The nearest MIDI source above, and the nearest audio input below.
    setPortRefParamToGroupPort(kMidiInPort, Port::kTypeMidi, 0, Port::kDirOutput, 1);
    setPortRefParamToGroupPort(kMainOutPort, Port::kTypeAudio, 0, Port::kDirInput, 2);
}

// Falls back to kDefaultSampleRate when there is no context yet or its rate is not positive, so a
// request carries a usable rate.
float SampleModule::engineRate() const
{
    ostrel_model::EngineContext* context = getEngineContext();
    return context && context->getAudioSampleRate() > 0.0 ? float(context->getAudioSampleRate()) : kDefaultSampleRate;
}

// The slot number travels as the buffer index; installReply finds the slot again from the index in
// the reply.
void SampleModule::requestSample(uint32_t slot, String* path) { SampleFile::request(this, slot, path, engineRate()); }

// Runs in three passes over the slots: get the samples, build the voices, warn the user. A slot
// that fails does not stop the others.
void SampleModule::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    // Must come before the requests below: engineRate reads the context back through
    // getEngineContext.
    setEngineContext(context);
    // The per-slot arrays have kMaxSlots entries, so a larger slot count is cut down to that.
    const uint32_t n = std::min(slotCount(), kMaxSlots);
    const bool engineThread = sampleModuleOnEngineThread();
    int32_t status[kMaxSlots] = {};
    for (uint32_t s = 0; s < n; ++s) {
        String* path = storedPathAt(s);
        if (!path)
            continue;
        if (engineThread) {
            log("SampleModule.preProdSetup, on the engine: sample %u is asked of the dispatcher\n", s);
            // The sample arrives later, through installReply. Until then the slot plays what it
            // already has, which may be nothing.
            requestSample(s, path);
        } else {
            status[s] = readSampleFile(s);
        }
    }
    for (uint32_t s = 0; s < n; ++s) {
        // Slots without a path get their voices too, so that a sample installed later finds them
        // ready. The sample is given again here because readSampleFile may have run before the
        // part was built.
        if (!kit.buildPart(&parts[s], MM(), this, context, voicesPerSlot(), builtConstLoopPitch()))
            logError("SampleModule.preProdSetup, no memory for the voices of slot %u\n", s);
        parts[s].giveSample(kit, samples[s], rates[s]);
    }
    // Only direct reads leave a status here. A requested slot keeps 0, and its problems are told
    // when the reply comes.
    for (uint32_t s = 0; s < n; ++s)
        if (status[s] != 0)
            warnUnreadable(s, status[s]);
}

// The log line is written in any case; the message to the user needs a domain. The stack is named
// only if the module has a group, the group a model object, and that object a name.
void SampleModule::warnUnreadable(uint32_t slot, int32_t status)
{
    logError("SampleModule, audio file error: %d\n", int(status));
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    String* path = storedPathAt(slot);
    ostrel_model::ModuleGroup* group = getGroup();
    ostrel_model::CadmoModelObject* stack = group ? group->asModelObject() : nullptr;
    String* groupName = stack ? stack->getName() : nullptr;
    if (groupName)
        domain->userWarn("Cadmora could not read the audio file %s for module %s in stack %s\n",
                         sampleModuleText(path), sampleModuleText(getName()), sampleModuleText(groupName));
    else
        domain->userWarn("Cadmora could not read the audio file %s for module %s\n", sampleModuleText(path),
                         sampleModuleText(getName()));
}

void SampleModule::subscribeToEngine(const uint32_t* types, uint32_t count)
{
    ostrel_model::EngineContext* context = getEngineContext();
    ostrel_base::Domain* domain = getDomain();
    // Stays false when there is no context, and the loop then subscribes to nothing; getEngineEid
    // sets it when there is an engine to name.
    bool named = false;
    const ostrel_base::EntityId engine = context ? context->getEngineEid(&named) : ostrel_base::EntityId{};
    for (uint32_t i = 0; domain && named && i < count; ++i)
        domain->subscribeToEventType(getEntityId(), engine, types[i]);
}

void SampleModule::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    for (SampleVoicePart& part : parts)
        part.reinitializeBuffers(context);
}

void SampleModule::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

void SampleModule::resetAllVoices()
{
    // A part without a pool is passed over, so this may be called before the voices are built.
    for (SampleVoicePart& part : parts)
        if (part.pool)
            part.pool->resetState();
}

// --- samples ---

int32_t SampleModule::readSampleFile(uint32_t slot)
{
    // A slot outside the arrays is answered with kNoFrames before anything is read.
    if (slot >= kMaxSlots)
        return SampleFile::kNoFrames;
    SampleFile::Read got;
    const int32_t status = SampleFile::read(this, MM(), storedPathAt(slot), getProjectPath(), &got);
    // On failure the slot is left as it was: the old sample, rate and path stay in use.
    if (status != 0) {
        logError("SampleModule, error opening file: %s\n", sampleModuleText(storedPathAt(slot)));
        return status;
    }
    log("SampleModule.readSampleFile, slot: %u sampleRate: %f\n", slot, double(got.rate));
    // The old buffer is only remembered here. It is retired at the end, once the part has the new
    // one; a null one is ignored there.
    MediaBufferAudio* old = samples[slot];
    // The read returned an autoreleased buffer; this reference is the slot's own.
    got.buffer->retain();
    samples[slot] = got.buffer;
    rates[slot] = got.rate;
    bits[slot] = got.bits;
    // One file now holds the whole sample, so a save can go by the stored path.
    severalFiles[slot] = 0;
    // Sounding voices are stopped here, unlike in installSample, which lets held notes go on.
    if (parts[slot].pool)
        parts[slot].pool->resetState();
    parts[slot].giveSample(kit, samples[slot], rates[slot]);
    SampleFile::retire(this, old);
    return 0;
}

// Takes its own reference to `buffer`, so the message that brought it may go away afterwards. A
// null buffer or a slot out of range changes nothing.
void SampleModule::installSample(uint32_t slot, String* path, MediaBufferAudio* buffer, float rate, uint32_t depth,
                                 bool several)
{
    log("SampleModule.installSample, slot: %u\n", slot);
    if (slot >= kMaxSlots || !buffer)
        return;
    rates[slot] = rate;
    bits[slot] = depth;
    severalFiles[slot] = several ? 1 : 0;
    MediaBufferAudio* old = samples[slot];
    buffer->retain();
    samples[slot] = buffer;
    // Every voice, sounding or not, reads the new sample from here on (a sounding one from its
    // start), so the old one can go. Sounding voices are not stopped: their notes are still
    // held, and a held note gets no second note-on (a sequencer's tied note, a key played
    // before the sample had arrived) - stopping them would leave the module silent until
    // the next key.
    parts[slot].giveSample(kit, buffer, rate);
    SampleFile::retire(this, old);
    storePathAt(slot, path);
    if (ostrel_base::Domain* domain = getDomain())
        if (path) {
            // A module with one slot announces the path as a plain property; one with more adds
            // the slot as the index. The new value is a clone, so the module's stored string is
            // not shared with listeners. Without a path there is no announcement.
            if (slotCount() == 1)
                domain->notifyPropertyChanged(getEntityId(), kPropSamplePath, nullptr, path->clone());
            else
                domain->notifyPropertyChanged(getEntityId(), kPropSamplePath, int32_t(slot), nullptr, path->clone());
        }
    // Comes last, when buffer, rate, voices and stored path all belong to the new sample.
    sampleInstalled(slot);
}

// Tests the reply step by step and installs it only when all tests pass; a dropped reply leaves
// the present sample playing.
void SampleModule::installReply(Event* event)
{
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply)) {
        logError("SampleModule kAudioFileBuffer, a reply of another shape: dropped\n");
        return;
    }
    MediaBufferAudio* buffer = reply.buffer;
    log("SampleModule kAudioFileBuffer, mbAudio: %p size: %d SR: %f\n", static_cast<void*>(buffer),
        int(buffer ? buffer->getNumFrames() : 0), double(reply.sampleRate));
    const int32_t slot = slotOfReply(reply.bufferIndex);
    if (slot < 0) {
        logError("SampleModule kAudioFileBuffer, slot %d: dropped\n", int(reply.bufferIndex));
        return;
    }
    const uint32_t pathCount = reply.paths ? reply.paths->size() : 0;
    String* first = pathCount ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    if (const char* why = SampleFile::problem(buffer, reply.sampleRate)) {
        logError("SampleModule kAudioFileBuffer, dropped: %s\n", why);
        // The user is warned only if a buffer came but cannot be played. A reply without one is
        // just logged.
        if (buffer)
            if (ostrel_base::Domain* domain = getDomain())
                domain->userWarn("Cadmora could not play the audio file %s: %s\n",
                                 pathCount == 1 ? sampleModuleText(first) : kMultipleFiles, why);
        return;
    }
    // The reply's path belongs to the message; the module keeps its own copy.
    String* path = pathCount == 1 && first ? static_cast<String*>(first->cloneWithMemoryManager(MM()))
                                           : String::create(MM(), kMultipleFiles);
    // A path count other than one marks the slot as made from several files. Three paths, for
    // instance, store kMultipleFiles as the path and make the next save write the sample out as
    // one file.
    installSample(uint32_t(slot), path, buffer, reply.sampleRate, SampleFile::replyBits(reply), pathCount != 1);
}

// --- saving ---

void SampleModule::fileWillBeSaved(Event* event)
{
    auto* message = dynamic_cast<ostrel_event::FileMessage*>(event);
    // An autosave changes neither the stored paths nor the project path, so the module goes on
    // pointing at the project it is working in.
    if (!message || message->getIsAutosave())
        return;
    auto* newProject = dynamic_cast<String*>(message->getPathName());
    for (uint32_t s = 0; s < std::min(slotCount(), kMaxSlots); ++s) {
        String* path = storedPathAt(s);
        if (!path)
            continue;
        String* newPath = nullptr;
        if (severalFiles[s] && samples[s]) {
            // Several files made one sample: no single file holds it, so it becomes one.
            const std::string name = savedSampleName(s);
            newPath = SampleFile::writeToProject(this, MM(), samples[s], rates[s], newProject, name.c_str());
            // Cleared only when the file was written. After a failure the flag and the old path
            // stay, and the next save tries again.
            if (newPath)
                severalFiles[s] = 0;
        } else {
            // getProjectPath still gives the old project here, which is what the stored path was
            // relative to.
            newPath = prepareSampleFileForSave(path, message, getProjectPath());
        }
        if (newPath)
            storePathAt(s, newPath);
    }
    // Has to follow the loop: set earlier, it would replace the old project path that the slots
    // above still need.
    if (newProject)
        setProjectPath(static_cast<String*>(newProject->cloneWithMemoryManager(MM())));
}

// --- events and properties ---

void SampleModule::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    // Read replies, save notices and project path changes end here. A file-was-loaded event also
    // sets the project path but then goes on to the base class, like every type not listed.
    switch (event->getType()) {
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

void SampleModule::loadPropertiesFromModule(StandardModule* other)
{
    auto* source = dynamic_cast<SampleModule*>(other);
    // Slots are matched by number, which means something only between modules of one type. With
    // another type, or null, only the base class's loading below takes place.
    const bool sameType = source && source->getTypeCode() == getTypeCode();
    for (uint32_t s = 0; sameType && s < std::min(slotCount(), kMaxSlots); ++s) {
        String* path = source->storedPathAt(s);
        if (!path)
            continue;
        // A relative path such as "./Kick-3.wav" belongs to the source's project, so it is
        // resolved there and not against this module's. Without a source project the path is used
        // as it stands; one that does not resolve is skipped.
        String* resolved = path;
        if (String* project = source->getProjectPath())
            resolved = ostrel_model::CadmoFile::resolveMediaPathFor(MM(), path->getChars(), project->getChars());
        // The buffer is not shared between the modules: each slot asks for its own read, and the
        // sample arrives later as a reply.
        if (resolved)
            requestSample(s, resolved);
    }
    StandardModule::loadPropertiesFromModule(other);
}

// Any property other than kPropModSources gets the list of destinations. The result is null if the
// array could not be made.
ostrel_base::ParamValueArray* SampleModule::modulationOffer(MemoryManager* mm, uint32_t propertyId)
{
    const bool sources = propertyId == kPropModSources;
    const int32_t* ids = sources ? SampleModIds::kOfferedSources : SampleModIds::kOfferedDests;
    const uint32_t n = sources ? uint32_t(std::size(SampleModIds::kOfferedSources))
                               : uint32_t(std::size(SampleModIds::kOfferedDests));
    ostrel_base::ParamValueArray* list = ostrel_base::ParamValueArray::create(mm, n);
    for (uint32_t i = 0; list && i < n; ++i)
        list->addInt(ids[i]);
    return list;
}

// Sums up channel 0 for a waveform display as pairs of lowest and highest value, one pair per
// bucket, for buckets `first` to `first + count - 1` out of `total` across the sample. Without
// sample data the array comes back empty.
ostrel_base::ParamValueArray* SampleModule::minMaxBuckets(MemoryManager* mm, MediaBufferAudio* sample, uint32_t first,
                                                          uint32_t count, uint32_t total)
{
    ostrel_base::ParamValueArray* out = ostrel_base::ParamValueArray::create(mm, std::max(1u, 2 * count));
    const uint32_t frames = sample ? sample->getNumFrames() : 0;
    ostrel_model::AudioBufferList* list = sample ? sample->getAudioBufferList() : nullptr;
    const float* data = list && list->mNumberBuffers ? list->channelData(0) : nullptr;
    if (!out || !data)
        return out;
    const float step = total ? float(frames) / float(total) : 0.0f;
    // Rounding up past the step makes neighbours overlap, so no frame falls between them. With
    // 1000 frames and 300 buckets the step is 3.33 and the span 4: bucket 1 covers frames 3 to 6,
    // bucket 2 frames 6 to 9. With 100 frames and 400 buckets the span is 1, and buckets 0 to 3
    // all show frame 0.
    const uint32_t span = uint32_t(std::floor(step)) + 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = uint32_t(std::floor(float(first + i) * step));
        // Both start at zero, so a pair always includes the zero line: values from 0.2 to 0.5 give
        // 0 and 0.5. A bucket past the last frame gives 0 and 0, which keeps the number of pairs
        // equal to `count`.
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

} // namespace ostrel_module
