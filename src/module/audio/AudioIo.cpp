#include "module/audio/AudioIo.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/VectorOps.h"
#include "model/device/RenderContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "module/midi/IoModuleMeta.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_base::MemoryManager;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// The outside-facing port is hidden (port flag 1) and its reference carries 0xC000 on top.
constexpr IoPortRow audioInPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, AudioIoModule::kAudioInPort, 2, 1},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, AudioIoModule::kAudioOutPort, 2, 0},
};
constexpr IoPortRow audioOutPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, AudioIoModule::kAudioInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, AudioIoModule::kAudioOutPort, 2, 1},
};

// The rows after Bypass; `srcFlags` and `destFlags` are the two references' whole flag words.
constexpr IoParamRow audioIoRow(uint32_t which, uint32_t srcFlags, uint32_t destFlags)
{
    switch (which) {
    case 0: return {AudioIoModule::kAudioInPort, "Audio Src Port", IoParamRow::kPortRef, srcFlags, 1, 0, 0, 0};
    case 1: return {AudioIoModule::kAudioOutPort, "Audio Dest Port", IoParamRow::kPortRef, destFlags, 1, 0, 0, 0};
    case 2: return {AudioIoModule::kMuteParam, "Mute", IoParamRow::kInt, 0x800C, 0, 0, 1, 0};
    case 3: return {AudioIoModule::kVolumeParam, "Audio Out Volume", IoParamRow::kFloat, 0x800C, 0, 0, 110, 100};
    default: return {AudioIoModule::kLevelsParam, "Audio Levels", IoParamRow::kFloat, 0x41, 2, 0, 2, -90};
    }
}

constexpr IoParamRow audioInParams[] = {audioIoRow(0, 0xC0C0, 0xC0), audioIoRow(1, 0xC0C0, 0xC0), audioIoRow(2, 0, 0),
                                        audioIoRow(3, 0, 0), audioIoRow(4, 0, 0)};
constexpr IoParamRow audioOutParams[] = {audioIoRow(0, 0xC0, 0xC0C0), audioIoRow(1, 0xC0, 0xC0C0),
                                         audioIoRow(2, 0, 0), audioIoRow(3, 0, 0), audioIoRow(4, 0, 0)};

constexpr uint32_t audioIoSearchAbove = 1;

// True when channel buffer `from` copies into `to` over the whole cycle as it stands: both
// there and holding the cycle's `bytes`. (The same buffer copied onto itself by memmove stays
// as it is.)
inline bool audioIoCopiesWhole(const ostrel_model::AudioBuffer& from, const ostrel_model::AudioBuffer& to,
                               uint32_t bytes)
{
    return from.mData && to.mData && from.mDataByteSize >= bytes && to.mDataByteSize >= bytes;
}

// One channel at unity: `from` (holding `inFrames`) into `to` (holding `outFrames`) over the
// cycle's frames, the frames the input lacks silence.
void audioIoCopyChannel(const float* from, uint32_t inFrames, float* to, uint32_t outFrames, uint32_t frames)
{
    const uint32_t end = std::min(frames, outFrames);
    const uint32_t k = std::min(end, inFrames);
    if (to != from)
        std::memmove(to, from, sizeof(float) * k);
    if (k < end)
        std::memset(to + k, 0, sizeof(float) * (end - k));
}

} // namespace

ostrel_model::ModuleMeta* AudioIn::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, audioInPorts,
                             std::size(audioInPorts), audioInParams, std::size(audioInParams));
}

ostrel_model::ModuleMeta* AudioOut::createModuleMeta(MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, audioOutPorts,
                             std::size(audioOutPorts), audioOutParams, std::size(audioOutParams));
}

// --- Object and lifecycle ---

void AudioIoModule::initSelf()
{
    StandardModule::initSelf();
    // The port lists were made anew: the ports are looked up again.
    ports[0] = ports[1] = nullptr;
    targetGain = 1.0f;
    currentGain = 0.0f;
    noteUnity();
}

void AudioIoModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void AudioIoModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "%s.initFromStream\n", ioClassName());
    // A later writer's longer segment ends the record: nothing of it is read.
    in->nextSegment();
}

// --- module protocol ---

void AudioIoModule::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    if (Port* out = getPortById(kAudioOutPort))
        out->setMeteringEnabled(1);
    buildPortRenderLists();
    // By kind and index: the two ports are the module's only audio ports.
    for (uint32_t d = Port::kDirInput; d <= Port::kDirOutput; ++d)
        ports[d] = getPort(Port::kTypeAudio, d, 0);
    drivingDir = drivingPort() == kAudioInPort ? Port::kDirInput : Port::kDirOutput;
    noteUnity();
}

void AudioIoModule::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                                const ostrel_model::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    if (paramId == kVolumeParam || paramId == kMuteParam)
        updateGain();
}

void AudioIoModule::presetWasSet(int32_t presetNum)
{
    StandardModule::presetWasSet(presetNum);
    reapplyCurrPreset();
}

void AudioIoModule::reapplyCurrPreset()
{
    updateGain();
}

void AudioIoModule::autoConnect()
{
    setPortRefParamToGroupPort(kAudioInPort, Port::kTypeAudio, 0, Port::kDirOutput, audioIoSearchAbove);
}

void AudioIoModule::updateGain()
{
    if (!getGroup())
        return;
    const float m = getIntParamByOffset(kOffMute) != 0 ? 0.0f : 1.0f;
    float v = getFloatParamByOffset(kOffVolume);
    // A damaged value plays nothing rather than NaN or a boost beyond the fader's top.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 110.0f);
    if (isOutputModule())
        v = std::trunc(v);
    targetGain = ostrel_model::dbToGain(ostrel_model::faderPosToDb(v)) * m;
    noteUnity();
}

// --- render ---

void AudioIoModule::silence(MediaBuffer* out, uint32_t fromChannel, uint32_t frames)
{
    const uint32_t channels = ostrel_node::channelCountOf(out);
    for (uint32_t c = fromChannel; c < channels; ++c) {
        uint32_t room = 0;
        if (float* to = ostrel_node::channelSamples(out, c, &room))
            std::memset(to, 0, sizeof(float) * std::min(frames, room));
    }
}

Port* AudioIoModule::audioPort(uint32_t direction)
{
    // A module rendered without the set-up finds its ports (if any) every time.
    return ports[direction] ? ports[direction] : getPort(Port::kTypeAudio, direction, 0);
}

void AudioIoModule::sendLevels(Port* outPort)
{
    if (outPort)
        outPort->sendMeterLevels(this, kLevelsParam);
}

bool AudioIoModule::bypassed() const
{
    // The preset's inline read: the by-offset read's call costs as much as the copy of a
    // short cycle's samples.
    const ostrel_model::Preset* preset = getCurrPreset();
    return preset && preset->valueAtOffset(kOffBypass).getInt() == 1;
}

// Flattened: the port reads and the checks they make inlined, as their calls would cost as
// much as what they do.
[[gnu::flatten]] void AudioIoModule::render(RenderContext* context)
{
    if (!context)
        return;
    Port* outPort = audioPort(Port::kDirOutput);
    Port* inPort = audioPort(Port::kDirInput);
    MediaBuffer* out = outPort ? outPort->readBuffer(context) : nullptr;
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    MediaBuffer* in = inPort ? inPort->readBuffer(context) : nullptr;
    // Both channel lists at hand (audio buffers, the usual case): read directly, as
    // channelSamples would, without asking each buffer's form per channel.
    const ostrel_model::AudioBufferList* inList = in && in->audioForm() ? in->audioChannels() : nullptr;
    const ostrel_model::AudioBufferList* outList = out->audioForm() ? out->audioChannels() : nullptr;
    // Settled at unity (the usual state): the copies alone. The ramp's float arithmetic
    // settles a hair below 1 (1 - 2^-22), so both modules take the target itself once within
    // reach of it: at unity the chain is a bit-exact copy.
    if (unityCopy && inList && outList && ports[drivingDir]->getNumConnections() != 0 && !bypassed()) {
        const uint32_t outChannels = outList->mNumberBuffers;
        const uint32_t n = std::min(inList->mNumberBuffers, outChannels);
        const ostrel_model::AudioBuffer* a = inList->mBuffers;
        const ostrel_model::AudioBuffer* b = outList->mBuffers;
        // Two whole channels, the usual case, without the loop.
        const uint32_t bytes = frames * uint32_t(sizeof(float));
        if (n == 2 && bytes / uint32_t(sizeof(float)) == frames && audioIoCopiesWhole(a[0], b[0], bytes) &&
            audioIoCopiesWhole(a[1], b[1], bytes)) {
            std::memmove(b[0].mData, a[0].mData, bytes);
            std::memmove(b[1].mData, a[1].mData, bytes);
        } else {
            for (uint32_t c = 0; c < n; ++c) {
                const float* from = static_cast<const float*>(a[c].mData);
                float* to = static_cast<float*>(b[c].mData);
                if (from && to)
                    audioIoCopyChannel(from, a[c].mDataByteSize / uint32_t(sizeof(float)), to,
                                       b[c].mDataByteSize / uint32_t(sizeof(float)), frames);
            }
        }
        // A mono source leaves the second channel: silence, not last cycle's samples.
        if (outChannels > n)
            silence(out, n, frames);
        sendLevels(outPort);
        return;
    }
    Port* driving = drivingPort() == kAudioInPort ? inPort : outPort;
    if (!driving || driving->getNumConnections() == 0 || bypassed() || !in) {
        silence(out, 0, frames);
        sendLevels(outPort);
        return;
    }
    const uint32_t outChannels = ostrel_node::channelCountOf(out);
    const uint32_t n = std::min(ostrel_node::channelCountOf(in), outChannels);
    const float t = targetGain;
    const bool lists = inList && outList;
    float g = currentGain;
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t inFrames = 0;
        uint32_t outFrames = 0;
        const float* from = nullptr;
        float* to = nullptr;
        if (lists) {
            from = inList->channelData(c);
            inFrames = inList->channelFrames(c);
            to = outList->channelData(c);
            outFrames = outList->channelFrames(c);
        } else {
            from = ostrel_node::channelSamples(in, c, &inFrames);
            to = ostrel_node::channelSamples(out, c, &outFrames);
        }
        if (!from || !to)
            continue;
        g = currentGain;
        if (std::fabs(t - g) >= kSettled) {
            const uint32_t k = std::min({frames, inFrames, outFrames});
            for (uint32_t i = 0; i < k; ++i) {
                g = g * kRampKeep + kRampTake * t;
                to[i] = from[i] * g;
            }
            if (k < std::min(frames, outFrames))
                std::memset(to + k, 0, sizeof(float) * (std::min(frames, outFrames) - k));
        } else if (t == 1.0f) {
            audioIoCopyChannel(from, inFrames, to, outFrames, frames);
            g = 1.0f;
        } else {
            const uint32_t k = std::min({frames, inFrames, outFrames});
            ostrel_base::VectorOps::scale(from, t, to, k);
            if (k < std::min(frames, outFrames))
                std::memset(to + k, 0, sizeof(float) * (std::min(frames, outFrames) - k));
            g = t;
        }
    }
    if (n > 0)
        currentGain = g;
    noteUnity();
    // A mono source leaves the second channel: silence, not last cycle's samples.
    if (outChannels > n)
        silence(out, n, frames);
    sendLevels(outPort);
}

} // namespace ostrel_module
