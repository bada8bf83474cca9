// Sample memory: audio files read into sample buffers for the sample-playing modules (1726),
// segments of a buffer copied into a new looper buffer (1729), looper buffers handed back to
// be ended (1732), and the account of what every sampler module holds against the limit
// (1747, 1749), whose remainder the engines are told (1748).
//
// Memory is counted in MB of 1048576 bytes, as the modules count what they report (1747): a
// buffer of n frames of c channels is n x c x 4 bytes. A read that would take the used total past the limit is refused with a user message
// before anything is made; the module then keeps the audio it has.
//
// Requests come from other domains: every count, kind and class in them is checked before it
// is used. A request that does not hold up is answered with a user error and a log line, and
// changes nothing.
//
// Threads: the dispatcher's thread only. Files are read here; buffers are made here (the
// looper's on the general heap) and handed over for good in the answers.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/DomainConnection.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/files/CadmoFile.h"
#include "model/session/ZAudioFile.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;
using namespace event_rows;

namespace {

constexpr uint32_t kSampleMemoryMediaAudio = 2;
constexpr uint32_t kSampleMemorySampleSize = 4;
constexpr double kSampleBytesPerMB = 1048576.0;
constexpr uint32_t kCopiedSegment = 1730;
constexpr int32_t kMinFraction = 2;
constexpr int32_t kMaxFraction = 32;
constexpr uint32_t kDefaultChannels = 2;

// Positions in the value array of a 1726 request.
constexpr uint32_t kValSampleRate = 0;
constexpr uint32_t kValBufferKind = 1;
constexpr uint32_t kValBufferIndex = 2;
constexpr uint32_t kValLoadAction = 3;
constexpr uint32_t kValMinFrames = 4;
constexpr uint32_t kValFraction = 6;
constexpr uint32_t kValCount = 7;
// An optional eighth value: the dispatcher writes the bit depth of the first file read there
// (0 where a compressed format has none), for the modules' file information.
constexpr uint32_t kValBitDepth = 7;
constexpr int32_t kMaxLoadAction = 3;

bool isNumber(const ParamValue& v) { return v.isInt() || v.isFloat(); }

// True when the array holds a number at each of `indexes`.
template <size_t N>
bool numbersAt(ParamValueArray* values, const uint32_t (&indexes)[N])
{
    for (uint32_t i : indexes)
        if (!isNumber(values->getValue(i)))
            return false;
    return true;
}

struct ReadRequest {
    ParamValueArray* values = nullptr;
    ArrayList* paths = nullptr;
    String* projectPath = nullptr;
    MediaBufferAudio* existing = nullptr;
    int32_t bufferKind = 0;
    int32_t bufferIndex = 0;
    int32_t loadAction = 0;
    int32_t minFrames = 0;
    int32_t fraction = 0;
};

bool allStrings(ArrayList* list)
{
    for (uint32_t i = 0; i < list->size(); ++i)
        if (!dynamic_cast<String*>(list->get(i)))
            return false;
    return true;
}

// The request's parts, or the reason it is refused.
const char* parseReadRequest(Event* event, ReadRequest* r)
{
    auto* list = dynamic_cast<ArrayList*>(firstPayload(event));
    if (!list || list->size() < 2 || list->size() > 3)
        return "the first payload is not a list of two or three items";
    r->values = dynamic_cast<ParamValueArray*>(list->get(0));
    r->paths = dynamic_cast<ArrayList*>(list->get(1));
    if (!r->values || r->values->getCount() < kValCount)
        return "no array of seven values";
    if (!numbersAt(r->values, {kValSampleRate, kValBufferKind, kValBufferIndex, kValLoadAction, kValMinFrames,
                               kValFraction}))
        return "a value that is not a number";
    if (!r->paths || r->paths->size() == 0 || r->paths->size() > Dispatcher::kMaxFilesPerRead ||
        !allStrings(r->paths))
        return "no list of file paths";
    r->projectPath = dynamic_cast<String*>(list->get(2));
    if (list->size() == 3 && !r->projectPath)
        return "a project path that is not a text";
    Object* second = secondPayload(event);
    r->existing = dynamic_cast<MediaBufferAudio*>(second);
    if (second && !r->existing)
        return "an existing buffer that is not an audio buffer";
    r->bufferKind = r->values->getValue(kValBufferKind).asInt();
    r->bufferIndex = r->values->getValue(kValBufferIndex).asInt();
    r->loadAction = r->values->getValue(kValLoadAction).asInt();
    r->minFrames = r->values->getValue(kValMinFrames).asInt();
    r->fraction = r->values->getValue(kValFraction).asInt();
    if (r->loadAction < 0 || r->loadAction > kMaxLoadAction)
        return "a load action other than 0 to 3";
    if (r->minFrames < 0)
        return "a negative minimum length";
    return nullptr;
}

void refuseRequest(Dispatcher& d, Event* event, const char* why)
{
    const EntityId from = sourceOf(event);
    d.logError("Dispatch, event %d from %d.%d.%d.%d refused: %s\n", int(event->getType()), int(from.domain),
               int(from.scope), int(from.type), int(from.id), why);
    d.userError("Cadmora could not serve a request for audio samples: %s.", why);
}

bool wantsMultiplyBuffer(const ReadRequest& r)
{
    return r.bufferKind != 0 && r.minFrames > 0 && r.fraction >= kMinFraction && r.fraction <= kMaxFraction;
}

// A stereo buffer of minimum length / fraction frames, locked so the render thread never
// waits for a page of it.
void attachMultiplyBuffer(Dispatcher& d, MediaBufferAudio* buffer, const ReadRequest& r)
{
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(buffer);
    if (!ng || !wantsMultiplyBuffer(r))
        return;
    d.log("Dispatch kReadAudioFile, multBuffFrac: %d numFrames: %d\n", int(r.fraction), int(r.minFrames));
    ng->setMultiplyBuffer(MediaBufferAudio::createWithLock(nullptr, kSampleMemoryMediaAudio, kSampleMemorySampleSize,
                                                           uint32_t(r.minFrames / r.fraction), 2, true));
}

void setSecondPayload(Event* event, Object* object)
{
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        message->setValueObject(object);
    else if (auto* command = dynamic_cast<StandardCommand*>(event))
        command->setValueObject(object);
}

EntityId reportKey(EntityId module)
{
    module.domain = 0;
    return module;
}

// Copies `frames` frames of every shared channel from `from` (at frame `start`) to the start
// of `to`; the frames are cut to what both lists hold.
void copyFrames(const AudioBufferList* from, uint32_t start, AudioBufferList* to, uint32_t frames)
{
    const uint32_t channels = std::min(from->mNumberBuffers, to->mNumberBuffers);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint32_t held = from->channelFrames(ch);
        uint32_t n = held > start ? std::min(frames, held - start) : 0;
        n = std::min(n, to->channelFrames(ch));
        if (n && from->channelData(ch) && to->channelData(ch))
            memcpy(to->channelData(ch), from->channelData(ch) + start, size_t(n) * sizeof(float));
    }
}

} // namespace

// --- reading audio files (1726) ---

void Dispatcher::handleReadAudioFile(Dispatcher& d, Event* event)
{
    d.log("Dispatch kReadAudioFile\n");
    ReadRequest r;
    if (const char* why = parseReadRequest(event, &r)) {
        refuseRequest(d, event, why);
        return;
    }
    float sampleRate = 0.0f;
    ArrayList* zones = nullptr;
    d.lastReadBits = 0;
    MediaBufferAudio* buffer =
        d.readAudioFiles(r.paths, r.projectPath, &sampleRate, uint32_t(r.bufferKind != 0), uint32_t(r.minFrames),
                         uint32_t(r.loadAction), r.existing, r.bufferIndex, sourceOf(event), &zones);
    if (buffer)
        attachMultiplyBuffer(d, buffer, r);
    // Without a file read there is no rate to tell: the request's value stays.
    if (sampleRate > 0.0f)
        r.values->setValue(kValSampleRate, ParamValue::fromFloat(sampleRate));
    if (r.values->getCount() > kValBitDepth)
        r.values->setValue(kValBitDepth, ParamValue::fromInt(int32_t(d.lastReadBits)));
    d.log("Dispatch kReadAudioFile, mbAudio: %p size: %d extraMsgs: %p\n", static_cast<void*>(buffer),
          int(buffer ? buffer->getNumFrames() : 0), static_cast<void*>(zones));
    if (buffer) {
        setSecondPayload(event, buffer);
        returnToSender(d, event);
    }
    for (uint32_t i = 0; zones && i < zones->size(); ++i)
        d.postEvent(Event::cast(zones->get(i)));
}

int64_t Dispatcher::getAudioFileLengthInFrames(const char* path, String* projectPath, uint32_t* channels)
{
    *channels = 0;
    String* resolved = CadmoFile::resolveMediaPathFor(MM(), path, projectPath ? projectPath->getChars() : nullptr);
    log("read this file: %s\n", resolved ? resolved->getChars() : path);
    ZAudioFile* file = resolved ? ZAudioFile::create(MM(), resolved) : nullptr;
    if (!file || file->open() != ZAudioFile::kNoErr) {
        logError("Dispatcher getAudioFileLengthInFrames, error opening file: %s\n", path);
        return 0;
    }
    const int32_t format = file->setClientFormat();
    log("  set format: %d\n", int(format));
    int64_t frames = 0;
    const int32_t status = format == ZAudioFile::kNoErr ? file->getFrameCount(&frames) : format;
    log("  num frames: %ld err: %d (as U32): %d \n", long(frames), int(status), int(uint32_t(frames)));
    *channels = status == ZAudioFile::kNoErr ? file->getClientFormat().mChannelsPerFrame : 0;
    if (status == ZAudioFile::kNoErr && file->isCutShort()) {
        // Only the start of the sound is there: the module keeps the sample it has.
        logError("Dispatcher getAudioFileLengthInFrames, the file holds %ld of the %ld frames its header gives: %s\n",
                 long(frames), long(file->getClaimedFrameCount()), path);
        file->close();
        *channels = 0;
        return -1;
    }
    if (file->close() != ZAudioFile::kNoErr || status != ZAudioFile::kNoErr) {
        logError("Dispatcher getAudioFileLengthInFrames, error reading file: %s\n", path);
        *channels = 0;
        return 0;
    }
    log(" ... close result: %d numFrames: %d\n", 0, int(frames));
    return frames;
}

uint32_t Dispatcher::readAudioFile2(const char* path, String* projectPath, float* sampleRate,
                                    MediaBufferAudio* buffer, uint32_t offset)
{
    String* resolved = CadmoFile::resolveMediaPathFor(MM(), path, projectPath ? projectPath->getChars() : nullptr);
    ZAudioFile* file = resolved ? ZAudioFile::create(MM(), resolved) : nullptr;
    log("Dispatcher.readAudioFile2: %s buff: %p\n", path, static_cast<void*>(buffer));
    int32_t status = file ? file->open() : ZAudioFile::kFileNotFound;
    log("  open result: %d\n", int(status));
    int64_t frames = 0;
    if (status == ZAudioFile::kNoErr)
        status = file->setClientFormat();
    if (status == ZAudioFile::kNoErr)
        status = file->getFrameCount(&frames);
    const uint32_t fileChannels = file ? file->getClientFormat().mChannelsPerFrame : 0;
    AudioBufferList* list = buffer->getOwnBufferList();
    // A file with more channels than the buffer has cannot be read into it.
    if (status == ZAudioFile::kNoErr && (!list || fileChannels > list->mNumberBuffers))
        status = ZAudioFile::kParamErr;
    if (status != ZAudioFile::kNoErr) {
        logError("Dispatcher, error opening file: %s\n", path);
        userError("Cadmora could not read the audio file: %s", path);
        if (file)
            file->close();
        return 0;
    }
    log("  num frames: %ld err: %d  num ch: %d\n", long(frames), 0, int(fileChannels));
    *sampleRate = float(file->getSampleRate());
    if (!lastReadBits)
        lastReadBits = file->getBitsPerChannel();
    log("Dispatcher.readAudioFile2, sampleRate: %f\n", double(*sampleRate));
    const uint32_t capacity = buffer->getCapacity();
    const uint32_t keptFrames = buffer->getNumFrames();
    uint32_t done = 0;
    while (offset + done < capacity) {
        buffer->setWindow(capacity - offset - done, offset + done);
        uint32_t n = capacity - offset - done;
        status = file->read(&n, list);
        if (status != ZAudioFile::kNoErr || n == 0)
            break;
        done += n;
    }
    log("  num frames read: %d err: %d\n", int(done), int(status));
    buffer->setWindow(keptFrames, 0);
    if (file->close() != ZAudioFile::kNoErr) {
        logError("Dispatcher, error opening file: %s\n", path);
        return 0;
    }
    if (int64_t(done) < frames && offset + done < capacity) {
        logError("Dispatcher, the file ends after %u of its %ld frames: %s\n", done, long(frames), path);
        userError("Cadmora could not read the audio file: %s", path);
        return 0;
    }
    return done;
}

MediaBufferAudio* Dispatcher::makeSampleBuffer(uint64_t frames, uint32_t channels, uint32_t nextGeneration)
{
    MediaBufferAudio* buffer =
        nextGeneration ? MediaBufferAudioNg::create(nullptr, kSampleMemoryMediaAudio, kSampleMemorySampleSize, uint32_t(frames), channels,
                                                    kCompanionFrames)
                       : MediaBufferAudio::create(MM(), kSampleMemoryMediaAudio, kSampleMemorySampleSize, uint32_t(frames), channels);
    if (buffer && !buffer->getSampleMemory()) {
        // Made without samples: nothing to read into.
        if (nextGeneration)
            buffer->destroy();
        buffer = nullptr;
    }
    log(".. buff: %p numActiveElems: %d totalBuffSize: %d\n", static_cast<void*>(buffer),
        int(buffer ? buffer->getNumFrames() : 0), int(buffer ? buffer->getCapacity() : 0));
    return buffer;
}

MediaBufferAudio* Dispatcher::readAudioFiles(ArrayList* paths, String* projectPath, float* sampleRate,
                                             uint32_t nextGeneration, uint32_t minLength, uint32_t loadAction,
                                             MediaBufferAudio* existing, int32_t zoneValue,
                                             const EntityId& replyTarget, ArrayList** zoneMessages)
{
    const uint32_t fileCount = paths ? paths->size() : 0;
    const bool makesZones = loadAction == 1 || loadAction == 3;
    const bool appends = (loadAction == 2 || loadAction == 3) && existing;
    uint64_t total = appends ? existing->getNumFrames() : 0;
    uint32_t channels = appends ? existing->getNumChannels() : 0;
    ArrayList* zones = nullptr;
    if (makesZones && zoneMessages) {
        zones = ArrayList::create(MM(), std::max(1u, fileCount));
        *zoneMessages = zones;
        log("Dispatch.readAFFMSamp, em: %p\n", static_cast<void*>(zones));
    }
    // A file cut short, or one whose reads end before its length, fails the whole request:
    // without a reply the module keeps the sample it has instead of a stub of the new one.
    std::vector<int64_t> lengths(fileCount, 0);
    for (uint32_t i = 0; i < fileCount; ++i) {
        uint32_t fileChannels = 0;
        const char* path = static_cast<String*>(paths->get(i))->getChars();
        lengths[i] = getAudioFileLengthInFrames(path, projectPath, &fileChannels);
        if (lengths[i] < 0) {
            userError("Cadmora could not read the audio file: %s", path);
            return nullptr;
        }
        total += uint64_t(lengths[i]);
        channels = std::max(channels, fileChannels);
    }
    uint64_t length = total;
    const bool usesMinimum = total < minLength;
    if (usesMinimum) {
        log("Dispatch.readAudioFiles, totalLen: %ld minLen: %u, use min len...\n", long(total), minLength);
        length = minLength;
    }
    channels = std::min(channels ? channels : kDefaultChannels, MediaBufferAudio::kMaxChannels);
    log("Dispatch.readAudioFiles, numFiles: %d totalLen: %ld numCh: %d loadAction: %d\n", int(fileCount),
        long(length), int(channels), int(loadAction));
    const double sizeMB = double(length) * channels * kSampleMemorySampleSize / kSampleBytesPerMB;
    log("Dispatch.readAudioFiles, buffSizeMB: %f currSampleMemMB: %f  maxSampleMemMB: %f\n", sizeMB,
        double(usedSampleMemMB), double(totalSampleMemMB));
    if (length == 0) {
        // Nothing to play: the module keeps what it has.
        userError("Cadmora could not read the audio file: %s",
                  fileCount ? static_cast<String*>(paths->get(0))->getChars() : "");
        return nullptr;
    }
    if (length > MediaBufferAudioNg::roundedFrames(UINT32_MAX - MediaBufferAudioNg::kFrameBlock) ||
        sizeMB + double(usedSampleMemMB) > double(totalSampleMemMB)) {
        if (fileCount == 1)
            userError("The audio file %s could not be read as doing so would exceed the maximum RAM allowed for "
                      "sampling!",
                      static_cast<String*>(paths->get(0))->getChars());
        else
            userError("%d audio files could not be read as doing so would exceed the maximum RAM allowed for "
                      "sampling!",
                      int(fileCount));
        return nullptr;
    }
    MediaBufferAudio* buffer = makeSampleBuffer(length, channels, nextGeneration);
    if (!buffer) {
        logError("could not alloc memory!\n");
        return nullptr;
    }
    uint32_t offset = 0;
    if (appends) {
        copyFrames(existing->getAudioBufferList(), 0, buffer->getOwnBufferList(), existing->getNumFrames());
        offset = existing->getNumFrames();
    }
    for (uint32_t i = 0; i < fileCount; ++i) {
        const uint32_t got = readAudioFile2(static_cast<String*>(paths->get(i))->getChars(), projectPath, sampleRate,
                                            buffer, offset);
        if (int64_t(got) < lengths[i]) {
            // readAudioFile2 has told the user.
            if (nextGeneration)
                buffer->destroy();
            return nullptr;
        }
        if (got && zones) {
            const float start = float(double(offset) * 100.0 / double(length));
            const float end = float(double(offset + got) * 100.0 / double(length));
            log("Dispatch readAudioFiles, addZones, zs: %f ze: %f\n", double(start), double(end));
            ParamValueArray* zone = ParamValueArray::create(MM(), 3);
            zone->addFloat(start);
            zone->addFloat(end);
            zone->addInt(zoneValue);
            zones->add(StandardMessage::create(MM(), kZoneMessage, kHubEid, replyTarget, zone, nullptr));
        }
        offset += got;
    }
    if (usesMinimum) {
        log("... setNumActiveElem: %d\n", int(total));
        buffer->setWindow(uint32_t(total), 0);
    } else if (buffer->getNumFrames() > length) {
        buffer->setWindow(uint32_t(length), 0);
    }
    log("Dispatch, done w/ read, buff: %p size: %d\n", static_cast<void*>(buffer), int(buffer->getNumFrames()));
    return buffer;
}

// --- segments (1729) ---

void Dispatcher::handleCopyBufferSeg(Dispatcher& d, Event* event)
{
    auto* range = dynamic_cast<ParamValueArray*>(firstPayload(event));
    auto* buffer = dynamic_cast<MediaBufferAudio*>(secondPayload(event));
    if (!range || range->getCount() < 2 || !numbersAt(range, {0u, 1u}) || !buffer) {
        refuseRequest(d, event, "no range in per cent and buffer to copy");
        return;
    }
    MediaBufferAudioNg* copy = d.copyBufferSeg(buffer, range->getValue(0).asFloat(), range->getValue(1).asFloat());
    if (!copy)
        return;
    event->setType(kCopiedSegment);
    setFirstPayload(event, copy);
    returnToSender(d, event);
}

MediaBufferAudioNg* Dispatcher::copyBufferSeg(MediaBufferAudio* buffer, float s, float e)
{
    log("Dispatcher.copyBufferSeg, s: %f e: %f\n", double(s), double(e));
    if (!buffer || !std::isfinite(s) || !std::isfinite(e)) {
        logError("Dispatcher.copyBufferSeg, no buffer or a range that is not a number\n");
        return nullptr;
    }
    // Per cent of the buffer: anything outside 0..100 would reach outside its samples.
    const double from = std::clamp(double(s), 0.0, 100.0);
    const double to = std::clamp(double(e), 0.0, 100.0);
    const uint32_t n = buffer->getNumFrames();
    const auto start = uint32_t(from * n * 0.01);
    const auto end = uint32_t(to * n * 0.01);
    if (end <= start) {
        logError("Dispatcher.copyBufferSeg, start >= end: %d %d\n", int(start), int(end));
        return nullptr;
    }
    MediaBufferAudioNg* copy = MediaBufferAudioNg::create(nullptr, kSampleMemoryMediaAudio, kSampleMemorySampleSize, end - start,
                                                          buffer->getNumChannels(), kCompanionFrames);
    log("Dispatch.copyBuffSeg, start: %d len: %d nbwi: %p\n", int(start), int(end - start), static_cast<void*>(copy));
    if (!copy)
        return nullptr;
    copyFrames(buffer->getAudioBufferList(), start, copy->getOwnBufferList(), end - start);
    copy->setWindow(end - start, 0);
    return copy;
}

// --- looper buffers handed back (1732) ---

void Dispatcher::handleFreeNgSampleBuffer(Dispatcher& d, Event* event)
{
    // Looper buffers and multiply buffers alike: audio made here on the general heap.
    auto* buffer = dynamic_cast<MediaBufferAudio*>(secondPayload(event));
    if (!buffer || buffer->homeManager()) {
        refuseRequest(d, event, "no looper buffer to free");
        return;
    }
    d.log("Dispatch kFreeNGSampleBuffer, buff: %p size: %d\n", static_cast<void*>(buffer), int(buffer->getCapacity()));
    // The event lets go of the buffer before it is ended: otherwise the event's own release
    // would later reach a buffer that is gone.
    setFirstPayload(event, nullptr);
    // A heap object's count reaching 0 is a complaint, not an end: it ends by destroy only.
    buffer->retain();
    setSecondPayload(event, nullptr);
    buffer->destroy();
    d.updateSampleRamReport();
}

// --- the report (1747, 1749) ---

void Dispatcher::handleUsedSampleRam(Dispatcher& d, Event* event)
{
    auto* megabytes = payloadAs<Float>(d, event, Slot::kSecond);
    if (!megabytes)
        return;
    const EntityId module = sourceOf(event);
    d.log("Disp.kUsedSampleRamMB, modId: %d MB: %f\n", int(module.id), double(megabytes->getValue()));
    if (!std::isfinite(megabytes->getValue()) || megabytes->getValue() < 0.0f) {
        refuseRequest(d, event, "a sample memory figure that is not a size");
        return;
    }
    d.setUsedSampleRam(module, megabytes->getValue());
}

void Dispatcher::handleRemoveFromSampleRamReport(Dispatcher& d, Event* event)
{
    d.removeModuleFromSampleRamReport(sourceOf(event));
}

void Dispatcher::setUsedSampleRam(const EntityId& module, float megabytes)
{
    EntityRef* key = EntityRef::create(MM(), reportKey(module));
    if (auto* held = dynamic_cast<Float*>(sampleMemReport->get(key)))
        held->setValue(megabytes);
    else
        sampleMemReport->set(key, Float::create(MM(), megabytes));
    updateSampleRamReport();
}

void Dispatcher::removeModuleFromSampleRamReport(const EntityId& module)
{
    log("Dispatcher.removeModuleFromSampleRamReport\n");
    sampleMemReport->removeKey(EntityRef::create(MM(), reportKey(module)), 1);
    updateSampleRamReport();
}

void Dispatcher::updateSampleRamReport()
{
    float sum = 0.0f;
    for (const HashMapEntry& entry : *sampleMemReport) {
        auto* value = dynamic_cast<Float*>(entry.value);
        auto* key = dynamic_cast<EntityRef*>(entry.key);
        if (!value)
            continue;
        log("Dispatcher.updateSampleRamReport, key id: %d value: %f\n", key ? int(key->getEntityId().id) : 0,
            double(value->getValue()));
        sum += value->getValue();
    }
    log("Dispatcher.updateSampleRamReport, new total: %f\n", double(sum));
    usedSampleMemMB = sum;
    if (engineContext)
        engineContext->setAvailableSampleRamMB(totalSampleMemMB - usedSampleMemMB);
    bool extraEngines = false;
    for (uint32_t id = kFirstEngineId; id < kEngineIdEnd; ++id) {
        if (!getConnection(id))
            continue;
        extraEngines = true;
        postEvent(StandardMessage::create(MM(), kAvailableSampleMem, kHubEid, EntityId{uint16_t(id), 0, 1, 1},
                                          nullptr, Float::create(MM(), totalSampleMemMB - usedSampleMemMB)));
    }
    if (!extraEngines)
        postEvent(StandardMessage::create(MM(), kAvailableSampleMem, kHubEid, EntityId{2, 0, 1, 1}, nullptr,
                                          Float::create(MM(), totalSampleMemMB - usedSampleMemMB)));
}

} // namespace ostrel_model
