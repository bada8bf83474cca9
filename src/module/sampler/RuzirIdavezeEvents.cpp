// The sampler's answers from the dispatcher (audio read from files, blank audio, multiply
// buffers), the properties the panel reads and sets on buffers, the render-time release of
// replaced audio, and production tear-down.
//
// Answers cross domains: every index, class and count in them is checked. An answer that
// does not hold up, or that arrives after tear-down, is dropped with one log line and its
// audio goes back to the dispatcher.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Object.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/audio/SampleFileIo.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/PolyNode.h"

#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ParamValueArray;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

Object* firstOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getArgObject();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getArgObject();
    return nullptr;
}

Object* secondOf(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        return m->getValueObject();
    if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        return c->getValueObject();
    return nullptr;
}

// The answer lets go of its audio: from here the module holds it (or hands it back), and
// the answer's own release can never reach an object the dispatcher has freed.
void detachSecond(Event* event)
{
    if (auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event))
        m->setValueObject(nullptr);
    else if (auto* c = dynamic_cast<ostrel_base::StandardCommand*>(event))
        c->setValueObject(nullptr);
}

bool isNumber(const ostrel_base::ParamValue& v) { return v.isInt() || v.isFloat(); }

} // namespace

void RuzirIdaveze::dropReply(Event* event, MediaBufferAudio* audio, const char* why)
{
    logError("ZEvov, answer %d dropped: %s\n", int(event->getType()), why);
    if (!audio)
        return;
    audio->retain();
    detachSecond(event);
    freeAudio(audio);
    audio->release();
}

void RuzirIdaveze::handleAudioFileReply(Event* event)
{
    auto* audio = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    AudioFileRead reply;
    if (!readAudioFileMessage(event, &reply))
        return dropReply(event, audio, "a payload of another shape");
    if (tornDown)
        return dropReply(event, audio, "the module has left production");
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(audio);
    if (!ng)
        return dropReply(event, audio, "no looper audio object");
    if (reply.bufferIndex < 0 || !getBufferInfo(uint32_t(reply.bufferIndex)))
        return dropReply(event, audio, "a buffer index without a record");
    const uint32_t pathCount = reply.paths ? reply.paths->size() : 0;
    auto* first = pathCount ? dynamic_cast<String*>(reply.paths->get(0)) : nullptr;
    if (const char* why = SampleFile::problem(audio, reply.sampleRate)) {
        if (ostrel_base::Domain* domain = getDomain())
            domain->userWarn("Brevane could not use the audio file %s: %s",
                             pathCount == 1 && first ? first->getChars() : "(several files)", why);
        return dropReply(event, audio, why);
    }
    log("ZEvov kAudioFileBuffer, mbAudio: %p size: %d isUndo: %d\n", static_cast<void*>(ng),
        int(ng->getNumFrames()), int(reply.spare));
    ng->retain();
    detachSecond(event);
    setupNewBufferFromAudioFile(uint32_t(reply.bufferIndex), reply.paths, ng, uint32_t(reply.spare),
                                reply.sampleRate);
    // The record holds the one reference the audio was made with.
    ng->release();
}

void RuzirIdaveze::handleBlankReply(Event* event)
{
    auto* audio = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
    if (!values || values->getCount() < 4 || !isNumber(values->getValue(0)) || !isNumber(values->getValue(2)) ||
        !isNumber(values->getValue(3)))
        return dropReply(event, audio, "no array of buffer index, channels and seconds");
    if (tornDown)
        return dropReply(event, audio, "the module has left production");
    auto* ng = dynamic_cast<MediaBufferAudioNg*>(audio);
    if (!ng)
        return dropReply(event, audio, "no looper audio object");
    const int32_t index = values->getValue(0).asInt();
    if (index < 0 || !getBufferInfo(uint32_t(index)))
        return dropReply(event, audio, "a buffer index without a record");
    const double seconds = double(values->getValue(3).asFloat());
    ng->retain();
    detachSecond(event);
    setupBlankAudioBuffer(uint32_t(index), ng->getNumChannels(), std::isfinite(seconds) ? seconds : 0.0, ng);
    ng->release();
}

void RuzirIdaveze::handleMultiplyReply(Event* event)
{
    auto* multiply = dynamic_cast<MediaBufferAudio*>(secondOf(event));
    auto* values = dynamic_cast<ParamValueArray*>(firstOf(event));
    if (!multiply)
        return; // nothing was made
    if (!values || values->getCount() < 1 || !isNumber(values->getValue(0)))
        return dropReply(event, multiply, "no buffer index");
    if (tornDown)
        return dropReply(event, multiply, "the module has left production");
    const int32_t index = values->getValue(0).asInt();
    if (index < 0 || !getBufferInfo(uint32_t(index)))
        return dropReply(event, multiply, "a buffer index without a record");
    multiply->retain();
    detachSecond(event);
    setupNewMultiplyBuffer(uint32_t(index), multiply);
    multiply->release();
}

void RuzirIdaveze::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kReadAudioFileMsg:
        handleAudioFileReply(event);
        return;
    case kAllocNGSampleBuffer:
        handleBlankReply(event);
        return;
    case kLoopMultiplyBufferDone:
        handleMultiplyReply(event);
        return;
    case kRecordingSavedToFile:
        handleRecordingSaved(event);
        return;
    default:
        break;
    }
    StandardModule::handleEvent(event, result1, result2);
}

// --- properties ---

void RuzirIdaveze::setIndexedProperty(uint32_t propertyId, int32_t index, Object* value, Object* args)
{
    switch (propertyId) {
    case kPropAudioFiles: {
        auto* paths = dynamic_cast<ArrayList*>(value);
        auto* where = dynamic_cast<ParamValueArray*>(args);
        if (!paths || !where || where->getCount() < 2) {
            logError("RuzirIdaveze.setProperty, kAudioFile, needs paths and [buffer, load action]\n");
            return;
        }
        const int32_t buffer = where->getValue(0).asInt();
        const int32_t action = where->getValue(1).asInt();
        if (buffer >= 0 && action >= 0)
            loadAudioFiles(paths, uint32_t(buffer), uint32_t(action));
        return;
    }
    case kPropMajorMode:
        if (auto* mode = dynamic_cast<Integer*>(value))
            setMajorMode(uint32_t(mode->getValue()));
        return;
    default:
        break;
    }
    StandardModule::setIndexedProperty(propertyId, index, value, args);
}

Object* RuzirIdaveze::getIndexedProperty(uint32_t propertyId, int32_t index, Object* args)
{
    auto* which = dynamic_cast<Integer*>(args);
    const int32_t buffer = which ? which->getValue() : index;
    BufferInfo* info = buffer >= 0 ? getBufferInfo(uint32_t(buffer)) : nullptr;
    switch (propertyId) {
    case 1076:
        log("RuzirIdaveze.getProp, buff len sec, buffInfo: %p\n", static_cast<void*>(info));
        return info ? ostrel_base::Float::create(MM(), float(info->getLengthInSeconds())) : nullptr;
    case kPropChannels:
        return info ? Integer::create(MM(), info->getNumChannels()) : nullptr;
    case kPropLengthText:
        if (info)
            publishBufferFileName(uint32_t(buffer));
        return nullptr;
    case kPropFileDescription:
        return info ? String::create(MM(), fileDescription(uint32_t(buffer))) : nullptr;
    case 1502:
        if (MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr)
            notifyWaveChanged(uint32_t(buffer), 0, audio->getNumFrames());
        return nullptr;
    case kPropMajorMode:
        log("ZEvov get major mode: %d\n", int(majorMode));
        return Integer::create(MM(), int32_t(majorMode));
    default:
        break;
    }
    return StandardModule::getIndexedProperty(propertyId, index, args);
}

// --- render and production ---

void RuzirIdaveze::deInitProductionData()
{
    if (!tornDown) {
        tornDown = true;
        log("RuzirIdaveze.deInitProductionData\n");
        // Voices let go of their audio first: what goes back to the dispatcher below must be
        // held by nothing that renders.
        for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
            auto* zone = static_cast<ostrel_model::ZoneInfo*>(zoneInfoList->get(z));
            if (zone && zone->getPolyNode())
                zone->getPolyNode()->resetState();
        }
        for (uint32_t b = 0; bufferInfoList && b < bufferInfoList->size(); ++b)
            if (auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b)))
                detachVoicesFromAudio(info->getBufferAudio());
        for (uint32_t b = 0; bufferInfoList && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
            if (!audio)
                continue;
            info->setBufferAudio(nullptr);
            audio->decrementZoneRefCount();
            if (!delayedReleaseList || !delayedReleaseList->containsPointer(audio))
                sendToHub(kFreeNGSampleBuffer, nullptr, audio);
        }
        for (uint32_t i = 0; delayedReleaseList && i < delayedReleaseList->size(); ++i) {
            auto* parked = static_cast<MediaBufferAudio*>(delayedReleaseList->get(i));
            if (!parked)
                continue;
            delayedReleaseList->clearUnretained(i);
            sendToHub(kFreeNGSampleBuffer, nullptr, parked);
        }
        sendToHub(kRemoveFromSampleRamReport, nullptr, nullptr);
        for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            if (!info)
                continue;
            ArrayList* tmpFiles = info->temporaryHistoryFiles();
            log("RuzirIdaveze.deInit, tmpFiles: %p size: %d\n", static_cast<void*>(tmpFiles),
                tmpFiles ? int(tmpFiles->size()) : 0);
            if (tmpFiles && tmpFiles->size() > 0)
                sendToHub(kDeleteTmpFiles, tmpFiles, nullptr);
            info->clearHistory();
        }
        for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
            auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
            if (!info || !info->getMidiClipPath())
                continue;
            ArrayList* clip = ArrayList::create(MM(), 1);
            if (clip) {
                clip->add(info->getMidiClipPath()->cloneWithMemoryManager(MM()));
                sendToHub(kDeleteTmpFiles, clip, nullptr);
            }
            info->clearHistory();
        }
    }
    StandardModule::deInitProductionData();
}

} // namespace ostrel_module
