// What a port does at the end of a cycle besides handing out its buffer: metering its
// signal, recording it into pooled take buffers, and the offset copy bus inputs use.

#include "model/framework/Port.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/Stack.h"
#include "base/VectorOps.h"
#include "event/RecordCommand.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Module.h"
#include "model/framework/PortMeta.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::RecordCommand;

namespace {

// Where record commands go: the dispatcher's own entity.
constexpr EntityId kDispatcherEid{1, 0, 1, 1};

} // namespace

// --- metering ---

void Port::setMeteringEnabled(uint32_t flag)
{
    meteringEnabled = flag;
    if (!flag || meter)
        return;
    if (!meterLevels) {
        // One stored level per channel, made here so reporting never grows the array.
        const uint32_t channels = std::max(2u, definition ? definition->getNumChannels() : 1u);
        meterLevels = ParamValueArray::create(MM(), 0, channels);
        for (uint32_t ch = 0; ch < channels; ++ch)
            meterLevels->setValue(ch, ParamValue::fromFloat(kNoLevel));
    }
    if (PortMeterFactory factory = getMeterFactory())
        meter = factory(MM(), engineContext, this);
    cycleStepsChanged();
}

float Port::meterOutput(uint32_t channel) { return meter ? meter->getOutputLevel(channel == 0 ? 0 : 1) : 0.0f; }

void Port::setMeterIdle(bool idle)
{
    if (meterIdle == idle)
        return;
    meterIdle = idle;
    cycleStepsChanged();
    if (idle)
        return;
    // What the reader shows is unknown now (NaN): every channel's level is told, silence too.
    if (meterLevels)
        for (uint32_t ch = 0; ch < meterLevels->getCount(); ++ch)
            meterLevels->setValue(ch, ParamValue::fromFloat(std::numeric_limits<float>::quiet_NaN()));
    for (auto& scale : meterCache)
        for (MeterCache& cached : scale)
            cached.valid = false;
    judgedValid[0] = judgedValid[1] = false;
}

bool Port::levelMoved(uint32_t channel, float level) const
{
    const float stored = meterLevels->getValue(channel).getFloat();
    // Silence is a level: told once, when the channel falls silent after a level was told.
    if (level == kNoLevel)
        return stored != kNoLevel;
    return std::isnan(stored) || std::fabs(level - stored) > kLevelHysteresis;
}

bool Port::underLevelFloor(uint32_t scale, float output)
{
    // 0, negatives and NaN too (their logs are -inf or NaN).
    return !(output > (scale == kScale20 ? kFloorOutput20 : kFloorOutput10));
}

float Port::levelOf(uint32_t scale, float output)
{
    if (underLevelFloor(scale, output))
        return kNoLevel;
    const float level = (scale == kScale20 ? 20.0f : 10.0f) * std::log10(output);
    // Between the floor's output and the floor itself (the outputs are kept a hair under it).
    return level >= kLevelFloor ? level : kNoLevel;
}

bool Port::levelMayMove(uint32_t scale, uint32_t channel, float output, float stored) const
{
    // At or below the floor's output the level is silence (kNoLevel), taken without a log: it
    // moves only from a level told before. A meter that stopped at its last level above the
    // floor would otherwise show it for ever after its output fell to digital zero.
    if (underLevelFloor(scale, output))
        return stored != kNoLevel;
    // The output and the stored level both as they were when this channel was last judged:
    // the level is the one judged then and did not move (had it moved, it is stored now). A
    // steady meter takes no log.
    if (channel >= kMeterCacheChannels)
        return true;
    const MeterCache& cached = meterCache[scale][channel];
    return !(cached.valid && sameBits(cached.output, output) && sameBits(cached.stored, stored));
}

void Port::rememberLevel(uint32_t scale, uint32_t channel, float output, float stored)
{
    if (channel < kMeterCacheChannels)
        meterCache[scale][channel] = {output, stored, true};
}

void Port::judgeLevels20(Module* target, uint32_t paramId, uint32_t indexBase)
{
    if (!meter || !meterLevels || !target)
        return;
    const uint32_t channels = std::min(definition ? definition->getNumChannels() : 0u, meterLevels->getCount());
    // The levels that moved go to the target together, in channel order: one write for the
    // lot rather than a call chain for each.
    constexpr uint32_t kBatch = 8;
    uint32_t indexes[kBatch];
    float levels[kBatch];
    uint32_t moved = 0;
    bool wrote = false;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float output = meterOutput(ch);
        float stored = meterLevels->getValue(ch).getFloat();
        if (!levelMayMove(kScale20, ch, output, stored))
            continue;
        const float level = levelOf(kScale20, output);
        if (levelMoved(ch, level)) {
            if (moved == kBatch) {
                target->setIndexedFloatParams(paramId, indexes, levels, moved);
                moved = 0;
            }
            indexes[moved] = indexBase + ch;
            levels[moved++] = level;
            meterLevels->setValue(ch, ParamValue::fromFloat(level));
            stored = level;
            wrote = true;
        }
        rememberLevel(kScale20, ch, output, stored);
    }
    if (moved != 0)
        target->setIndexedFloatParams(paramId, indexes, levels, moved);
    levelsJudged(kScale20, wrote);
}

void Port::appendMeterLevels(ParamValueArray* values, uint32_t paramId)
{
    if (!meter || !meterLevels || !values || levelsStand(kScale10))
        return;
    const uint32_t channels = std::min(definition ? definition->getNumChannels() : 0u, meterLevels->getCount());
    bool wrote = false;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float output = meterOutput(ch);
        float stored = meterLevels->getValue(ch).getFloat();
        if (!levelMayMove(kScale10, ch, output, stored))
            continue;
        const float level = levelOf(kScale10, output);
        if (levelMoved(ch, level)) {
            values->addInt(int32_t(paramId));
            values->addInt(int32_t(ch));
            values->addFloat(level);
            meterLevels->setValue(ch, ParamValue::fromFloat(level));
            stored = level;
            wrote = true;
        }
        rememberLevel(kScale10, ch, output, stored);
    }
    levelsJudged(kScale10, wrote);
}

// --- recording ---

uint32_t Port::getRecordPoolSize() const { return recordPool ? recordPool->size() : 0; }

void Port::initRecordingBuffers()
{
    if (recordPool) {
        log("Port.initRecordingBuffers, this: %p OLD stack: %p\n", static_cast<void*>(this),
            static_cast<void*>(recordPool));
        releaseAndClear(recordPool);
    }
    recordPool = Stack::create(MM(), kRecordPoolSize);
    if (recordPool)
        recordPool->retain();
    else
        return;
    if (key.type == kTypeMidi) {
        const char* name = definition ? definition->getNameCStr() : nullptr;
        log("Port.enableRecording, MIDI, name: %s numElems: %d\n", name ? name : "", int(kRecordBufferFrames));
        for (uint32_t i = 0; i < kRecordPoolSize; ++i)
            recordPool->push(MediaBuffer::create(MM(), kTypeMidi, MediaBuffer::kMidiSlotSize, kRecordBufferFrames));
    } else if (key.type == kTypeAudio) {
        const uint32_t channels = definition ? definition->getNumChannels() : 1;
        for (uint32_t i = 0; i < kRecordPoolSize; ++i) {
            MediaBuffer* b = MediaBufferAudio::create(MM(), kTypeAudio, 4, kRecordBufferFrames, channels);
            log("Port.initRecordingBuffers, this: %p stack: %p buff: %p\n", static_cast<void*>(this),
                static_cast<void*>(recordPool), static_cast<void*>(b));
            recordPool->push(b);
        }
    }
}

void Port::setRecordTarget(Object* target, const EntityId& targetEid)
{
    assignRetained(recordTarget, target);
    recordTargetEid = targetEid;
    cycleStepsChanged();
    if (!recordPool)
        initRecordingBuffers();
}

void Port::clearRecordTarget()
{
    releaseAndClear(recordTarget);
    cycleStepsChanged();
}

void Port::setCurrentRecordBuffer(MediaBuffer* b) { assignRetained(currentRecordBuffer, b); }

void Port::startRecording(Object* take, uint32_t takeNumber, double beat)
{
    const char* name = definition ? definition->getNameCStr() : nullptr;
    log("Port.startRecording, name: %s take: %d beat: %f\n", name ? name : "", int(takeNumber), beat);
    if (!take)
        return;
    // A start while a take runs begins the new take in a fresh buffer; the buffer the old
    // take was filling goes back to the pool rather than being lost to it.
    if (currentRecordBuffer) {
        MediaBuffer* old = currentRecordBuffer;
        old->retain();
        releaseAndClear(currentRecordBuffer);
        returnRecordBuffer(old);
        old->release();
    }
    recording = 1;
    framesSinceOutOfBuffersLog = 0;
    setCurrentRecordBuffer(recordPool ? MediaBuffer::cast(recordPool->pop()) : nullptr);
    sendRecord(RecordCommand::kStartAudioRecording, nullptr, take, takeNumber, beat);
}

void Port::stopRecording(double beat)
{
    if (!recording)
        return;
    recording = 0;
    sendRecord(RecordCommand::kStopAudioRecording, currentRecordBuffer, nullptr, 0, beat);
    releaseAndClear(currentRecordBuffer);
}

void Port::returnRecordBuffer(MediaBuffer* recordBuffer)
{
    if (!recordBuffer || !recordPool)
        return;
    recordBuffer->releaseMidiEvents();
    recordPool->push(recordBuffer);
}

void Port::recordCycle(RenderContext* renderContext)
{
    if (!renderContext)
        return;
    const uint32_t wanted = key.type == kTypeAudio ? renderContext->getNumFrames() : renderContext->getNumCtlFrames();
    if (!currentRecordBuffer) {
        dropRecordFrames(renderContext, wanted);
        return;
    }
    MediaBuffer* source = getBuffer(renderContext);
    uint32_t done = copyIntoRecordBuffer(source, renderContext, 0);
    // A full buffer travels to the dispatcher and the next one takes the rest of the cycle,
    // as many buffers as that needs.
    while (currentRecordBuffer->isFull()) {
        sendRecord(RecordCommand::kAudioBufferFull, currentRecordBuffer, nullptr, 0, 0.0);
        setCurrentRecordBuffer(recordPool ? MediaBuffer::cast(recordPool->pop()) : nullptr);
        if (!currentRecordBuffer) {
            if (done < wanted)
                dropRecordFrames(renderContext, wanted - done);
            return;
        }
        if (done >= wanted)
            return;
        const uint32_t taken = copyIntoRecordBuffer(source, renderContext, done);
        if (taken == 0)
            return;
        done += taken;
    }
}

void Port::dropRecordFrames(RenderContext* renderContext, uint32_t frames)
{
    droppedRecordFrames += frames;
    // Said once, then at most once a second of audio: the render thread must not flood the
    // log while a take runs without buffers.
    const double rate = renderContext->getAudioSampleRate();
    const uint64_t second = rate >= 1.0 ? uint64_t(rate) : 48000;
    const uint64_t audioFrames = renderContext->getNumFrames();
    if (framesSinceOutOfBuffersLog == 0 || framesSinceOutOfBuffersLog >= second) {
        logError("Port.postRender, out of rec buffers!\n");
        framesSinceOutOfBuffersLog = 0;
    }
    framesSinceOutOfBuffersLog += audioFrames ? audioFrames : 1;
}

uint32_t Port::copyIntoRecordBuffer(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame)
{
    MediaBuffer* record = currentRecordBuffer;
    if (key.type != kTypeAudio)
        return source ? record->copyFrom(source, renderContext, startFrame) : 0;
    MediaBufferAudio* to = record ? record->audioForm() : nullptr;
    MediaBufferAudio* from = source && source->getType() == kTypeAudio ? source->audioForm() : nullptr;
    AudioBufferList* out = to ? to->getOwnBufferList() : nullptr;
    AudioBufferList* in = from ? from->getAudioBufferList() : nullptr;
    if (in && out && in->mNumberBuffers == out->mNumberBuffers)
        return record->copyFrom(source, renderContext, startFrame);
    // The cycle's buffer has other channels than the take (an unconnected mono input reads
    // the stereo silence of the patchbay): the take gets the channels the source has and
    // silence for the rest, so it keeps time.
    if (!out)
        return 0;
    const uint32_t end = renderContext->getNumFrames();
    const uint32_t position = record->getWritePosition();
    const uint32_t room = record->getNumFrames() > position ? record->getNumFrames() - position : 0;
    uint32_t count = end > startFrame ? std::min(end - startFrame, room) : 0;
    const uint32_t shared = in ? std::min(in->mNumberBuffers, out->mNumberBuffers) : 0;
    for (uint32_t ch = 0; ch < shared; ++ch) {
        const uint32_t held = in->channelData(ch) ? in->channelFrames(ch) : 0;
        count = std::min(count, held > startFrame ? held - startFrame : 0u);
    }
    for (uint32_t ch = 0; ch < out->mNumberBuffers; ++ch) {
        float* dst = out->channelData(ch);
        if (!dst || out->channelFrames(ch) < position + count)
            return 0;
        if (ch < shared)
            VectorOps::copy(in->channelData(ch) + startFrame, dst + position, count);
        else
            VectorOps::fill(0.0f, dst + position, count);
    }
    record->setWritePosition(position + count);
    return count;
}

void Port::sendRecord(uint32_t audioType, MediaBuffer* carried, Object* take, uint32_t takeNumber, double beat)
{
    RecordCommand* command = RecordCommand::create(MM(), recordTargetEid, kDispatcherEid,
                                                   RecordCommand::typeForPort(audioType, key.type),
                                                   key.signedIndex(), recordTarget, carried);
    if (!command)
        return;
    command->setRecPath(take);
    command->setTake(takeNumber);
    command->setBeat(beat);
    sendRecordCommand(command);
}

void Port::sendRecordCommand(RecordCommand* command)
{
    if (Domain* domain = Domain::getCurrentDomain())
        domain->sendEventToTarget(command);
}

// --- offset copy ---

void Port::copyNonOffsetToOffsetBuffer(MediaBuffer* source, MediaBuffer* destination, uint32_t offset)
{
    if (!source || !destination)
        return;
    const uint32_t n = destination->getNumFrames();
    if (uint64_t(offset) + n > source->getNumFrames()) {
        logError("Port.copyNonOffsetToOffsetBuffer -- buff len error!\n");
        return;
    }
    switch (destination->getType()) {
    case kTypeCv:
    case kTypeClock: {
        const uint32_t size = destination->getType() == kTypeCv ? 4 : 8;
        // Both buffers must really hold elements of that size, or the copy would overrun.
        if (source->getElementSize() != size || destination->getElementSize() != size || !source->getView() ||
            !destination->getView())
            return;
        memcpy(destination->getView(), static_cast<const uint8_t*>(source->getView()) + size_t(offset) * size,
               size_t(n) * size);
        break;
    }
    case kTypeMidi: logError("Port.copyNonOffsetToOffsetBuffer -- NIY for MIDI!\n"); break;
    case kTypeAudio: logError("Port.copyNonOffsetToOffsetBuffer -- NIY for audio!\n"); break;
    default: break;
    }
}

} // namespace ostrel_model
