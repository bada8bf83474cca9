// Sample buffers of the sampler: asking the dispatcher for audio (files 1726, blank buffers
// 1731), installing what it answers, parking replaced audio until no zone plays it and handing
// it back (1732), the sample memory the module holds (1747), the panel's descriptions of a
// buffer and the waveform overviews cut from its audio.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/audio/SampleFileIo.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::ZoneInfo;

namespace {

// These ids are keys into a buffer's own parameter set, read with getBufferParam and written with
// setBufferParam, so each buffer carries its own values.
constexpr uint32_t kAutoSaveRecordings = 6022;
constexpr uint32_t kShowSlicePanel = 6039;
constexpr uint32_t kAllocMultBuffer = 6025;
constexpr uint32_t kMultBufferFrac = 6026;
// One sample is a 32-bit float, the type that the waveform code below reads from the channel data.
// Memory sums and the estimate for a blank buffer both rest on this size.
constexpr uint32_t kBytesPerSample = 4;
constexpr double kDefaultRate = 44100.0;
constexpr double kBlankSeconds = 5.0;
constexpr uint32_t kBlankChannels = 2;
// No blank buffer is longer than a 32-bit frame count rounded up to whole blocks allows.
constexpr double kMaxBlankFrames = double(UINT32_MAX - MediaBufferAudioNg::kFrameBlock);

// Counts the capacity, not the frames in use, because the whole allocation takes up memory however
// little is recorded. The product is made in double: 600,000,000 stereo frames are 4,800,000,000
// bytes, more than 32 bits hold. Null audio counts as 0, so callers can pass an absent multiply
// buffer.
double bytesOf(const MediaBufferAudio* audio)
{
    return audio ? double(audio->getCapacity()) * double(audio->getNumChannels()) * kBytesPerSample : 0.0;
}

// The module keeps its own copy of a path list that came in a message.
ArrayList* copyOfPaths(ostrel_base::MemoryManager* mm, ArrayList* paths)
{
    return paths ? static_cast<ArrayList*>(paths->cloneWithMemoryManager(mm)) : nullptr;
}

} // namespace

// Falls back to 44100 Hz when there is no engine context or its rate is not positive. The result
// is therefore above zero, and the length calculations here divide by it without a test of their
// own.
double RuzirIdaveze::engineSampleRate() const
{
    ostrel_model::EngineContext* context = getEngineContext();
    return context && context->getAudioSampleRate() > 0.0 ? context->getAudioSampleRate() : kDefaultRate;
}

// Posts one message from this module to the hub. Without a domain the message is logged and
// dropped, and the caller gets no sign of it, so nothing may depend on delivery.
void RuzirIdaveze::sendToHub(uint32_t type, Object* first, Object* second)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain) {
        logError("ZEvov, no domain to send message %d from\n", int(type));
        return;
    }
    ostrel_base::EntityId hub;
    ostrel_model::CadmoDomain::getHubEid(&hub);
    if (auto* message = ostrel_base::StandardMessage::create(MM(), type, getEntityId(), hub, first, second))
        domain->postEvent(message);
}

// Null stands for two cases, an unknown buffer and a buffer whose audio has not been installed
// yet; callers that need to tell them apart must ask for the BufferInfo.
MediaBufferAudioNg* RuzirIdaveze::getBufferAudio(uint32_t bufferIndex)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    return info ? info->getBufferAudio() : nullptr;
}

// --- reading files ---

void RuzirIdaveze::loadAudioFiles(ArrayList* paths, uint32_t bufferIndex, uint32_t loadAction)
{
    log("RuzirIdaveze.setProperty, kAudioFile, buff: %d num paths: %d loadAct: %d\n", int(bufferIndex),
        int(paths ? paths->size() : 0), int(loadAction));
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info || !paths || paths->size() == 0) {
        logError("RuzirIdaveze.setProperty, kAudioFile, no buffer %d or no paths\n", int(bufferIndex));
        return;
    }
    // The type is set when the request goes out, not when the audio arrives;
    // setupNewBufferFromAudioFile leaves it as it is.
    info->setBufferType(BufferInfo::kTypeFromFiles);
    haveAudioFileRead(bufferIndex, loadAction, paths, 0, 0, 0, float(engineSampleRate()));
}

void RuzirIdaveze::haveAudioFileRead(uint32_t bufferIndex, uint32_t loadAction, ArrayList* paths,
                                     uint32_t frameCapacity, uint32_t isUndo, uint32_t multFraction, float sampleRate)
{
    // Only load actions 2 and 3 hand the buffer's present audio to the reader. For other actions
    // the request carries null, even if the buffer has audio.
    MediaBufferAudioNg* current = loadAction == 2 || loadAction == 3 ? getBufferAudio(bufferIndex) : nullptr;
    log("ZEvov.haveAudioFileRead, bi: %d currMbAudio: %p action: %d\n", int(bufferIndex),
        static_cast<void*>(current), int(loadAction));
    // The dispatcher's thread releases the message: it gets a list of its own.
    requestAudioFileRead(bufferIndex, loadAction, copyOfPaths(MM(), paths), frameCapacity, isUndo, sampleRate,
                         multFraction, 1, current);
}

// Installs audio that was read from files or brought back by an undo. The order matters: the audio
// becomes active first, then the path list, length and channel count are stored, and the texts are
// published last because they are built from those stored values.
void RuzirIdaveze::setupNewBufferFromAudioFile(uint32_t bufferIndex, ArrayList* paths, MediaBufferAudioNg* audio,
                                               uint32_t isUndo, float sampleRate)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info || !audio)
        return;
    const int32_t autoSave = info->getBufferParam(kAutoSaveRecordings).asInt();
    log("RuzirIdaveze.setupNewBufferFromAudioFile, mbAudio: %p isUndo: %d autoSaveRec: %d sampleRate: %f\n",
        static_cast<void*>(audio), int(isUndo), int(autoSave), double(sampleRate));
    info->setSampleRate(sampleRate);
    makeNewAudioBufferActive(bufferIndex, audio);
    double seconds = 0.0;
    ArrayList* list = paths;
    // An undo keeps the length already stored in the buffer info, and keeps the paths only if
    // recordings are saved automatically. With that parameter at 0 the list becomes null, and
    // fileDescription then answers "Blank Buffer".
    if (isUndo) {
        seconds = info->getLengthInSeconds();
        list = autoSave ? paths : nullptr;
        log("RuzirIdaveze.setupNewBufferFromAudioFile, lenInSec: %f buff: %p size: %d\n", seconds,
            static_cast<void*>(audio), int(audio->getNumFrames()));
    } else {
        // The length follows from the rate that came with the audio, not the engine's: 96000
        // frames at 48000 Hz give 2 seconds. A rate of 0 gives a length of 0 instead of a division
        // by zero.
        seconds = sampleRate > 0.0f ? double(audio->getNumFrames()) / double(sampleRate) : 0.0;
    }
    updateBufferInfo(bufferIndex, list, int32_t(audio->getNumChannels()), seconds);
    publishBufferFileName(bufferIndex);
}

// --- swapping audio ---

bool RuzirIdaveze::parkForRelease(MediaBufferAudioNg* old)
{
    if (!delayedReleaseList)
        return false;
    // An object may stand in the list only once. checkSendDelayedDeleteBuffer sends a free message
    // for each slot it finds ready, so a second entry would have the same audio freed twice.
    if (delayedReleaseList->containsPointer(old)) {
        log("ZEvov.makeNewAudioBufferActive, delayed release old buffer, buff: %p Already there!\n",
            static_cast<void*>(old));
        return false;
    }
    // Takes the first empty slot, since the sweep clears slots without closing the gaps. With A,
    // null, B the new entry goes to slot 1; with A, B the search ends at slot 2, just past the
    // last entry.
    uint32_t slot = 0;
    while (slot < delayedReleaseList->size() && delayedReleaseList->get(slot))
        ++slot;
    // The list does not count references: the object keeps the one it came with until the
    // dispatcher frees it.
    delayedReleaseList->setUnretained(slot, old);
    log("ZEvov.makeNewAudioBufferActive, delayed release old buffer, index: %d buff: %p\n", int(slot),
        static_cast<void*>(old));
    return true;
}

// Makes `audio` the sound of a buffer and retires what was there. The buffer itself holds one zone
// reference on its current audio: it is added here on installation and taken back here on
// replacement. Old audio is only parked, because a zone may still be playing it;
// checkSendDelayedDeleteBuffer lets it go once the count has dropped.
void RuzirIdaveze::makeNewAudioBufferActive(uint32_t bufferIndex, MediaBufferAudioNg* audio)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info || !audio)
        return;
    MediaBufferAudioNg* old = info->getBufferAudio();
    log("ZEvov.makeNewAudioBufferActive, buff: %d mbAudio: %p, prevMBAudio: %p\n", int(bufferIndex),
        static_cast<void*>(audio), static_cast<void*>(old));
    if (old == audio)
        return; // already its audio: parking it would free what plays
    uint32_t recIndex = 0;
    if (old) {
        // The buffer's own reference must go before the audio is parked. If it stayed, the count
        // could not reach 0 and the sweep would keep the old audio in the list for good.
        old->decrementZoneRefCount();
        parkForRelease(old);
        // The record position carries over to the new audio if it still lies inside it. Position
        // 30000 survives a change to 44100 frames, while position 50000 starts again at 0.
        recIndex = old->getRecIndex() < audio->getNumFrames() ? old->getRecIndex() : 0;
    }
    audio->incrementZoneRefCount();
    info->setBufferAudio(audio);
    audio->setRecIndex(recIndex);
    // The zones on this buffer take its channel layout.
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        if (zone && zone->getZoneParam(kZoneBuffer).asInt() == int32_t(bufferIndex))
            setZoneStereo(zone, audio->getNumChannels() > 1 ? 1 : 0);
    }
    log("RuzirIdaveze, notify wave update!\n");
    // The three values are first changed frame, number of changed frames and total frames, the
    // same layout as in notifyWaveChanged. Here the whole wave is new, so the last two are equal.
    ParamValueArray* wave = ParamValueArray::create(MM(), 3);
    const int32_t frames = int32_t(audio->getNumFrames());
    for (int32_t v : {0, frames, frames})
        wave->addInt(v);
    publish(kPropWaveChanged, bufferIndex, wave);
    // Comes after setBufferAudio because the total is summed from the audio that the buffers hold
    // at this moment. Parked audio is no longer part of it, even though it has not been freed yet.
    reportSampleMemory();
}

// Sweeps the parked audio and hands back what no zone refers to any more. Entries with a count
// above 0 stay for a later sweep, so this has to be called repeatedly for parked memory to be
// returned.
void RuzirIdaveze::checkSendDelayedDeleteBuffer()
{
    if (!delayedReleaseList)
        return;
    for (uint32_t i = 0; i < delayedReleaseList->size(); ++i) {
        auto* audio = static_cast<MediaBufferAudio*>(delayedReleaseList->get(i));
        if (!audio)
            continue;
        log("ZEvov.checkSendDelayedDeleteBuffer, idx: %d  buff: %p refCount: %d\n", int(i),
            static_cast<void*>(audio), int(audio->getZoneRefCount()));
        if (audio->getZoneRefCount() > 0)
            continue;
        log("ZEvov.checkSendDelayedDeleteBuffer, send buff to be freed: %p (index: %d)\n", static_cast<void*>(audio),
            int(i));
        // The slot is emptied before the message is sent, so the list no longer points to audio
        // that the dispatcher may free at once. Clearing instead of removing keeps the other
        // indexes steady during the loop.
        delayedReleaseList->clearUnretained(i);
        sendToHub(kFreeNGSampleBuffer, nullptr, audio);
    }
}

// Audio ends in one of two ways, depending on where it was made. Without a home manager it goes
// back to the dispatcher by message; otherwise it gets one more reference and is passed to
// SampleFile::retire. The caller must not use the pointer afterwards.
void RuzirIdaveze::freeAudio(MediaBufferAudio* audio)
{
    if (!audio)
        return;
    if (audio->homeManager() == nullptr) {
        // Made on the general heap by the dispatcher: it ends there.
        sendToHub(kFreeNGSampleBuffer, nullptr, audio);
        return;
    }
    audio->retain();
    SampleFile::retire(this, audio);
}

// --- sample memory ---

double RuzirIdaveze::calcTotalSampleMemoryUsedMB()
{
    double total = 0.0;
    // Both bounds are needed: numBuffers says how many buffers are in use, the list's size how
    // many entries can be read. Buffers without audio add nothing.
    for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
        auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
        MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
        if (!audio)
            continue;
        // The sum is kept in megabytes, the unit in which the engine context gives its limits and
        // in which the hub receives the report.
        total += bytesOf(audio) / kBytesPerMB;
        total += bytesOf(audio->getMultiplyBuffer()) / kBytesPerMB;
    }
    log("ZEvov.calcTotalSampleMemoryUsedMB: %f\n", total);
    return total;
}

void RuzirIdaveze::reportSampleMemory()
{
    sendToHub(kUsedSampleRamMB, nullptr, ostrel_base::Float::create(MM(), float(calcTotalSampleMemoryUsedMB())));
}

// --- new buffers ---

void RuzirIdaveze::presetNewBufferForMode(uint32_t bufferIndex)
{
    // An unknown buffer is left alone, and so are the parameters in modes other than 1, 2 and 3.
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info)
        return;
    const ParamValue on = ParamValue::fromInt(1);
    switch (majorMode) {
    case 3:
        for (uint32_t id : {kRecEnable, kLooperMode, kAllocMultBuffer})
            info->setBufferParam(id, on);
        break;
    case 2:
        info->setBufferParam(kShowSlicePanel, on);
        break;
    case 1:
        info->setBufferParam(kRecEnable, on);
        break;
    default:
        break;
    }
}

// Claims the next buffer index and announces it, with or without audio. When `audio` is null only
// the mode's parameters are set, and the caller has to obtain the audio itself, as addNewBuffer
// does.
uint32_t RuzirIdaveze::setupNewBuffer(MediaBufferAudioNg* audio, int32_t bufferType, ArrayList* paths)
{
    // The count goes up first: with 2 buffers in use the new one gets index 2 and the count
    // becomes 3. The memory report made while the audio is installed covers only indexes below the
    // count, so a later increment would leave this buffer out.
    const uint32_t index = numBuffers++;
    BufferInfo* info = getBufferInfo(index);
    log("RuzirIdaveze.setupNewBuffer, mbAudio: %p newBuffIndex: %d majMode: %d\n", static_cast<void*>(audio),
        int(index), int(majorMode));
    presetNewBufferForMode(index);
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), kPropNewBuffer, nullptr, Integer::create(MM(), int32_t(index)));
    if (audio && info) {
        makeNewAudioBufferActive(index, audio);
        info->setBufferType(bufferType);
        updateBufferInfo(index, paths, int32_t(audio->getNumChannels()),
                         double(audio->getNumFrames()) / engineSampleRate());
        publishBufferFileName(index);
    }
    return index;
}

// Adds a buffer and asks for five seconds of stereo audio at the engine's rate, 220500 frames at
// 44100 Hz. The audio arrives later, so the texts published here describe a buffer of zero length,
// and setupBlankAudioBuffer publishes them again. The index is returned even if the request is
// refused.
uint32_t RuzirIdaveze::addNewBuffer()
{
    log("RuzirIdaveze.addNewBuffer\n");
    const uint32_t index = setupNewBuffer(nullptr, BufferInfo::kTypeBlank, nullptr);
    log("RuzirIdaveze.addNewBuffer, bi: %d\n", int(index));
    createBlankAudioBuffer(index, kBlankChannels, kBlankSeconds, engineSampleRate());
    publishBufferFileName(index);
    return index;
}

namespace {

// A number shown as a whole in a user message: any double, even a huge or non-finite one, gives
// an int (a plain conversion of a value beyond int's range is undefined).
int wholeForMessage(double value)
{
    // NaN, infinity and negative values all show as 0. An infinite length is caught here and so
    // does not become the largest int; that is kept for finite values out of range.
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

} // namespace

// The multiply buffer is taken as one part in `multFraction` of the main one. 220500 stereo frames
// are 1,764,000 bytes; a fraction of 4 adds a quarter, which makes 2,205,000. A fraction of 0 or
// less means no multiply buffer, which also keeps the division away from zero.
double RuzirIdaveze::blankBufferEstimateMB(uint32_t frames, uint32_t channels, int32_t multFraction)
{
    double mb = double(frames) * double(channels) * kBytesPerSample / kBytesPerMB;
    if (multFraction > 0)
        mb *= 1.0 / double(multFraction) + 1.0;
    return mb;
}

// Checks a wish for blank audio and passes it to the dispatcher. True means that the request was
// handed to sendToHub, not that audio exists: that is installed later by setupBlankAudioBuffer.
// Impossible sizes and sizes beyond the memory limits also show the user a message; an unknown
// buffer just returns false.
bool RuzirIdaveze::createBlankAudioBuffer(uint32_t bufferIndex, uint32_t channels, double seconds, double sampleRate)
{
    ostrel_model::EngineContext* context = getEngineContext();
    const double wanted = sampleRate * seconds;
    const float limitMB = context ? context->getSampleRamLimitMB() : 0.0f;
    // The lambda returns false so that each refusal can be a single return statement. It may run
    // with a length that is NaN or infinite, hence the detour through wholeForMessage.
    const auto refuse = [&]() {
        if (ostrel_base::Domain* domain = getDomain())
            domain->userError("Brevane cannot allocate a %d second buffer as it would exceed the allowable maximum "
                              "sample RAM (%d MB)",
                              wholeForMessage(seconds), wholeForMessage(limitMB));
        return false;
    };
    // Length and rate are tested one by one because their product can hide bad input: -1 second at
    // -44100 Hz gives a plausible 44100 frames. Writing the tests as a negated "greater than"
    // makes NaN fail them as well.
    if (!std::isfinite(wanted) || !(seconds > 0.0) || !(sampleRate > 0.0) || wanted > kMaxBlankFrames ||
        channels == 0 || channels > MediaBufferAudio::kMaxChannels) {
        logError("RuzirIdaveze.createBlankAudioBuffer, no buffer of %f s at %f Hz, %d channels\n", seconds,
                 sampleRate, int(channels));
        return refuse();
    }
    // Only now may the value be converted, since turning a double outside the range of uint32_t
    // into one is undefined. A part of a frame is dropped: 0.5 seconds at 11025 Hz give 5512
    // frames.
    const auto frames = uint32_t(wanted);
    log("RuzirIdaveze.createBlankAudioBuffer: %f (buffnum: %d), numFrames: %d ch: %d\n", seconds, int(bufferIndex),
        int(frames), int(channels));
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info)
        return false;
    // A multiply buffer is wanted only if looper mode and its allocation are both on. Otherwise
    // the fraction is 0, and the same value serves the estimate and the request, so what is
    // checked matches what is asked for.
    const bool multiplies = info->getBufferParam(kLooperMode).asInt() && info->getBufferParam(kAllocMultBuffer).asInt();
    const int32_t fraction = multiplies ? info->getBufferParam(kMultBufferFrac).asInt() : 0;
    const double sizeMB = blankBufferEstimateMB(frames, channels, fraction);
    const float availableMB = context ? context->getAvailableSampleRamMB() : 0.0f;
    log("RuzirIdaveze.createBlankAudioBuffer, sizeMB: %f avail: %f\n", sizeMB, double(availableMB));
    // Before the dispatcher's first report the amount left is not known: nothing is refused
    // for it. A known amount of 0 or less refuses every buffer.
    const bool known = context && context->isAvailableSampleRamReported();
    // A limit of 0 or less counts as no limit. A buffer that exactly fills the available amount or
    // the limit is still accepted.
    if ((known && sizeMB > double(availableMB)) || (limitMB > 0.0f && sizeMB > double(limitMB)))
        return refuse();
    ParamValueArray* request = ParamValueArray::create(MM(), 5);
    request->addInt(int32_t(bufferIndex));
    request->addInt(int32_t(frames));
    request->addInt(int32_t(channels));
    request->addFloat(float(seconds));
    request->addInt(fraction);
    log("RuzirIdaveze.createBlankAudioBuffer, mbFrac: %d\n", int(fraction));
    sendToHub(kAllocNGSampleBuffer, request, nullptr);
    return true;
}

// Installs blank audio once it has been allocated. The length and channel count are stored before
// the texts are published, because publishBufferFileName takes the channel count from the buffer
// info and not from the audio.
void RuzirIdaveze::setupBlankAudioBuffer(uint32_t bufferIndex, uint32_t channels, double seconds,
                                         MediaBufferAudioNg* audio)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info || !audio)
        return;
    log("ZEvov.setupBlankAudioBuffer: %p num samp: %d\n", static_cast<void*>(audio), int(audio->getNumFrames()));
    info->setFile(nullptr);
    info->setLengthInSeconds(seconds);
    info->setNumChannels(int32_t(channels));
    info->setBufferType(BufferInfo::kTypeBlank);
    makeNewAudioBufferActive(bufferIndex, audio);
    publishBufferFileName(bufferIndex);
}

// Attaches a multiply buffer to the audio that the buffer holds now, so the main audio has to be
// installed first. If it can't be attached it goes to freeAudio, since nobody else would give it
// back.
void RuzirIdaveze::setupNewMultiplyBuffer(uint32_t bufferIndex, MediaBufferAudio* multiply)
{
    MediaBufferAudioNg* audio = getBufferAudio(bufferIndex);
    if (!multiply)
        return;
    // Replacing a multiply buffer would free the old one here, on the engine's thread.
    if (!audio || audio->getMultiplyBuffer()) {
        logError("ZEvov.setupNewMultiplyBuffer, buffer %d has %s: handed back\n", int(bufferIndex),
                 audio ? "a multiply buffer already" : "no audio");
        freeAudio(multiply);
        return;
    }
    audio->setMultiplyBuffer(multiply);
    // The multiply buffer is part of calcTotalSampleMemoryUsedMB, so attaching one changes the
    // total and the hub needs a new figure.
    reportSampleMemory();
}

void RuzirIdaveze::updateBufferInfo(uint32_t bufferIndex, ArrayList* paths, int32_t channels, double seconds)
{
    log("RuzirIdaveze.updateBufferInfo, buff: %d pathList: %p len: %d\n", int(bufferIndex),
        static_cast<void*>(paths), int(seconds));
    if (paths && paths->size())
        if (auto* first = dynamic_cast<String*>(paths->get(0)))
            log("RuzirIdaveze.updateBufferInfo, first file: %s\n", first->getChars());
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info) {
        logError("RuzirIdaveze.setAudioFilePathname, no buffer info, buffIndex: %d\n", int(bufferIndex));
        return;
    }
    // The buffer info gets its own copy, so the caller's list can be released independently. A
    // null list stays null and replaces the earlier paths, which turns the description into "Blank
    // Buffer".
    info->setPathList(copyOfPaths(MM(), paths));
    info->setLengthInSeconds(seconds);
    info->setNumChannels(channels);
}

// --- descriptions ---

const char* RuzirIdaveze::fileDescription(uint32_t bufferIndex)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    ArrayList* paths = info ? info->getPathList() : nullptr;
    if (!paths || paths->size() == 0)
        return "Blank Buffer";
    if (paths->size() > 1)
        return "Multiple Files";
    auto* path = dynamic_cast<String*>(paths->get(0));
    return path ? path->getChars() : "Blank Buffer";
}

// Writes into the caller's array and allocates no string, and snprintf cuts the text to `size`.
// The layout comes from the buffer info, so it can be shown even while there is no audio; a
// channel count other than 1 reads as Stereo.
void RuzirIdaveze::formatLengthText(uint32_t bufferIndex, char* text, size_t size)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    const double rate = engineSampleRate();
    const uint32_t capacity = audio ? audio->getCapacity() : 0;
    const uint32_t frames = audio ? audio->getNumFrames() : 0;
    const char* layout = info && info->getNumChannels() == 1 ? "Mono" : "Stereo";
    // Full audio shows one length, partly filled audio shows used and total. At 44100 Hz, 220500
    // of 220500 frames give "5.00s Stereo" with two leading spaces from the width of 6, and 88200
    // of 220500 give "2.00s /5.00s Stereo".
    if (frames == capacity)
        std::snprintf(text, size, "%6.2fs %s", double(capacity) / rate, layout);
    else
        std::snprintf(text, size, "%.2fs /%.2fs %s", double(frames) / rate, double(capacity) / rate, layout);
}

// A convenience for callers that may allocate; publishBufferFileName uses formatLengthText
// directly instead.
std::string RuzirIdaveze::lengthText(uint32_t bufferIndex)
{
    char text[kLengthTextSize];
    formatLengthText(bufferIndex, text, sizeof text);
    return text;
}

void RuzirIdaveze::publish(uint32_t propertyId, uint32_t bufferIndex, Object* value)
{
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), propertyId, Integer::create(MM(), int32_t(bufferIndex)), value);
}

void RuzirIdaveze::publishBufferFileName(uint32_t bufferIndex)
{
    BufferInfo* info = getBufferInfo(bufferIndex);
    if (!info)
        return;
    // Answers are installed on the engine's thread: the texts are made in place, and only
    // the domain's pooled strings carry them out.
    publish(kPropFileDescription, bufferIndex, String::create(MM(), fileDescription(bufferIndex)));
    publish(kPropChannels, bufferIndex, Integer::create(MM(), info->getNumChannels()));
    char length[kLengthTextSize];
    formatLengthText(bufferIndex, length, sizeof length);
    publish(kPropLengthText, bufferIndex, String::create(MM(), length));
}

// Tells the panel which stretch of a wave changed. The range is half open and sent as start and
// length: 1000 to 1500 becomes 1000, 500 and the total frame count. If the buffer has no audio the
// total is 0.
void RuzirIdaveze::notifyWaveChanged(uint32_t bufferIndex, uint32_t start, uint32_t end)
{
    // An empty or reversed range is dropped here, because the unsigned subtraction below would
    // wrap to a huge length.
    if (end <= start) {
        log("ZEvov.notifyWaveChanged, start %f > end %f\n", double(start), double(end));
        return;
    }
    MediaBufferAudioNg* audio = getBufferAudio(bufferIndex);
    ParamValueArray* wave = ParamValueArray::create(MM(), 3);
    for (int32_t v : {int32_t(start), int32_t(end - start), int32_t(audio ? audio->getNumFrames() : 0)})
        wave->addInt(v);
    publish(kPropWaveChanged, bufferIndex, wave);
}

// --- waveform overviews ---

namespace {

// Min and max of frames [from, to) of `data`, both starting at 0.
void binOf(const float* data, uint32_t from, uint32_t to, float* lo, float* hi)
{
    *lo = 0.0f;
    *hi = 0.0f;
    // Because both values start at 0, each bar touches the zero line: samples between 0.2 and 0.6
    // give 0 and 0.6. An empty range, with `to` at or below `from`, gives 0 and 0 and reads no
    // data.
    for (uint32_t i = from; i < to; ++i) {
        *lo = std::min(*lo, data[i]);
        *hi = std::max(*hi, data[i]);
    }
}

// The zoom is a power of two: 0 gives 1 frame per bin, 3.5 gives 11 and 8 gives 256. The bound of
// 31 keeps the result within 32 bits. Negative, too large or non-finite zooms give 0, which the
// callers draw as flat bins.
uint32_t binFrames(float zoom) { return std::isfinite(zoom) && zoom >= 0.0f && zoom < 31.0f ? uint32_t(std::exp2(zoom)) : 0; }

} // namespace

// Cuts one page of an overview from the first channel. The wave is divided into segments of `bins`
// bins each, and every bin yields a pair of floats, minimum then maximum. Returns 0 when there is
// nothing to read or nowhere to write.
uint32_t RuzirIdaveze::getWaveformSegment(MediaBufferAudio* audio, ostrel_model::MediaBuffer* points,
                                          uint32_t segment, float zoom, uint32_t bins)
{
    const uint32_t frames = audio ? audio->getNumFrames() : 0;
    if (!frames || !points)
        return 0;
    const float* data = audio->getAudioBufferList() ? audio->getAudioBufferList()->channelData(0) : nullptr;
    auto* out = static_cast<float*>(points->getData());
    if (!data || !out) {
        audio->log("RuzirIdaveze.getWaveformSegment, null audio data!\n");
        return 0;
    }
    const uint32_t k = binFrames(zoom);
    // Each bin takes two floats, so only half the capacity is available as bins; the loop stops at
    // whichever of `bins` and `room` is smaller.
    const uint32_t room = points->getCapacity() / 2;
    uint32_t written = 0;
    for (uint32_t i = 0; i < bins && i < room; ++i) {
        // With 100 bins per segment and 256 frames per bin, segment 2 begins at frame 51200. The
        // calculation is done in 64 bits because late segments at a wide zoom pass the 32-bit
        // range: segment 70000 at 1024 frames per bin starts at 7,168,000,000.
        const uint64_t start = (uint64_t(segment) * bins + i) * k;
        if (k && start >= frames)
            break;
        const auto from = uint32_t(start);
        // The last bin is cut at the end of the audio: with 1000 frames and 256 per bin, the
        // fourth covers 768 to 1000. When k is 0 the range is empty and the bin is flat.
        const uint32_t to = k ? uint32_t(std::min<uint64_t>(start + k, frames)) : from;
        binOf(data, from, to, &out[2 * i], &out[2 * i + 1]);
        written += 2;
        if (k && start + k >= frames)
            break;
    }
    points->setNumFrames(written - 2);
    return 1;
}

// Works like getWaveformSegment, but the part to draw is given in frames, as a start and a count,
// so it need not begin on a segment boundary. `values` counts floats, not bins.
uint32_t RuzirIdaveze::getDisplayWaveform(MediaBufferAudio* audio, ostrel_model::MediaBuffer* points, uint32_t start,
                                          uint32_t count, float zoom, uint32_t values)
{
    const float* data = audio && audio->getAudioBufferList() ? audio->getAudioBufferList()->channelData(0) : nullptr;
    auto* out = points ? static_cast<float*>(points->getData()) : nullptr;
    if (!data || !out) {
        if (audio)
            audio->log("RuzirIdaveze.getDisplayWaveform, null audio data!\n");
        return 0;
    }
    const uint32_t frames = audio->getNumFrames();
    // The sum is made in 64 bits so that a large count can't wrap, and is then capped at the last
    // frame's index. Since bins exclude their end, that last frame is not read. Audio without
    // frames gives an end of 0.
    const uint64_t end = std::min<uint64_t>(uint64_t(start) + count, frames ? frames - 1 : 0);
    const uint32_t k = binFrames(zoom);
    // Rounding down to an even number keeps minimum and maximum together: 101 values become 100,
    // or 50 bins.
    const uint32_t limit = std::min(values, points->getCapacity()) & ~1u;
    uint32_t v = 0;
    for (; v < limit; v += 2) {
        const uint64_t from = uint64_t(start) + uint64_t(v / 2) * k;
        const uint64_t to = std::min<uint64_t>(from + k, end);
        // A start beyond the end is pulled back to it, which makes the range empty and the bin 0,
        // 0 instead of reading past the audio. For frames 1000 to 2000 at 256 per bin, the bins
        // start at 1000, 1256, 1512 and 1768, and the last stops at 2000.
        binOf(data, uint32_t(std::min<uint64_t>(from, end)), uint32_t(to), &out[v], &out[v + 1]);
        if (from + k >= end)
            break;
    }
    points->setNumFrames(v - 2);
    return 1;
}

// --- zones ---

void RuzirIdaveze::setupNewZone(uint32_t z, int32_t zoneType, uint32_t bufferIndex, uint32_t createGraph,
                                uint32_t notify, float startPct, float endPct)
{
    log("RuzirIdaveze.setupNewZone, type: %d buff: %d start: %f end: %f notifyUI: %d\n", int(zoneType),
        int(bufferIndex), double(startPct), double(endPct), int(notify));
    ZoneInfo* zone = zoneInfoList ? static_cast<ZoneInfo*>(zoneInfoList->get(z)) : nullptr;
    log("RuzirIdaveze.setupNewZone, prev zoneInfo: %p\n", static_cast<void*>(zone));
    if (!zone) {
        zone = ZoneInfo::createWithDefaults(MM());
        if (!zone || !zoneInfoList)
            return;
        putZoneRecord(z, zone);
        // The zone's graph is built by the voices' set-up when `createGraph` asks for it.
        (void)createGraph;
        log("RuzirIdaveze.addNewZone, zoneInfoList: %p i: %d zoneInfo: %p\n", static_cast<void*>(zoneInfoList),
            int(z), static_cast<void*>(zone));
    }
    nameNewZone(zone, z);
    zone->setColor(ostrel_base::Color::create(MM(), 1.0f, 0.0f, 0.0f, 1.0f));
    setIndexedParamValue(5001, z, ParamValue::fromInt(zoneType));
    setIndexedParamValue(5064, z, ParamValue::fromInt(1));
    setIndexedParamValue(5012, z, ParamValue::fromFloat(startPct));
    setIndexedParamValue(5013, z, ParamValue::fromFloat(startPct));
    setIndexedParamValue(5014, z, ParamValue::fromFloat(endPct));
    // This parameter ties the zone to its buffer: makeNewAudioBufferActive searches for it to find
    // the zones whose channel layout must follow new audio.
    setIndexedParamValue(kZoneBuffer, z, ParamValue::fromInt(int32_t(bufferIndex)));
    log("RuzirIdaveze.setupNewZone, zoneInfo: %p bi: %d\n", static_cast<void*>(zone), int(bufferIndex));
    // Sent last, so that a listener that reads the zone in response finds its values in place.
    if (notify)
        if (ostrel_base::Domain* domain = getDomain())
            domain->notifyPropertyChanged(getEntityId(), 1091, Integer::create(MM(), zoneType),
                                          Integer::create(MM(), int32_t(z)));
}

// Names count from 1 while indexes count from 0, so zone 0 is "Z1". The letter, at most ten digits
// and the closing null need 12 of the 16 bytes.
void RuzirIdaveze::nameNewZone(ZoneInfo* zone, uint32_t z)
{
    char name[16];
    std::snprintf(name, sizeof name, "Z%u", unsigned(z + 1));
    zone->setNameChars(name);
}

} // namespace ostrel_module
