#include "model/framework/AudioDirectPort.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioEndpoint.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/PortMeta.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// The samples of channel `i` of the list, or null when there is no list, no such channel or
// no sample data.
float* channelSamples(AudioBufferList* list, uint32_t i) { return list ? list->channelData(i) : nullptr; }

// Every channel of `list` has `frames` samples, which the gather's copy has just written.
bool everyChannelFilled(const AudioBufferList* list, uint32_t frames)
{
    for (uint32_t i = 0; i < list->mNumberBuffers; ++i)
        if (!list->channelData(i) || list->channelFrames(i) < frames)
            return false;
    return true;
}

} // namespace

// --- AudioDirectPort ---

AudioDirectPort* AudioDirectPort::create(MemoryManager* mm, const PortKey& key, PortMeta* meta,
                                         PortPatchbay* patchbay, EngineContext* engineContext)
{
    AudioDirectPort* port = ostrel_base::create<AudioDirectPort>(mm);
    if (port)
        port->init(key, meta, patchbay, engineContext, nullptr);
    return port;
}

void AudioDirectPort::init(uint32_t autorelease)
{
    Port::init(autorelease);
    endpoints = ArrayList::create(MM(), 0, 2);
}

void AudioDirectPort::deInit()
{
    releaseAndClear(endpoints);
    Port::deInit();
}

void AudioDirectPort::traverse(Visitor* visitor, void* arg)
{
    Port::traverse(visitor, arg);
    visitor->visit(endpoints, arg);
}

void AudioDirectPort::setAudioEndpoint(uint32_t channel, AudioEndpoint* endpoint)
{
    log("ADP, setAudioEndpoint: %x, ch: %d\n", unsigned(reinterpret_cast<uintptr_t>(endpoint)), int(channel));
    if (channel >= kMaxChannels) {
        logError("AudioDirectPort.setAudioEndpoint, channel out of range: %u\n", unsigned(channel));
        return;
    }
    if (endpoints)
        endpoints->set(channel, endpoint);
}

uint32_t AudioDirectPort::getNumEndpoints() const { return endpoints ? endpoints->size() : 0; }

AudioEndpoint* AudioDirectPort::getAudioEndpoint(uint32_t index) const
{
    return endpoints ? static_cast<AudioEndpoint*>(endpoints->get(index)) : nullptr;
}

AudioBufferList* AudioDirectPort::getAudioBufferList() const
{
    // A quiet check: this runs on the render thread, where a refused cast must not print.
    MediaBuffer* buffer = getMediaBuffer();
    MediaBufferAudio* audio = buffer ? buffer->audioForm() : nullptr;
    return audio ? audio->getAudioBufferList() : nullptr;
}

void AudioDirectPort::releaseMidiEvents(RenderContext* ctx)
{
    PortMeta* meta = getPortMeta();
    if (ctx && meta && meta->getDirection() == PortMeta::kDirOutput)
        copyDeviceInput(ctx);
    Port::releaseMidiEvents(ctx);
}

void AudioDirectPort::postRender(RenderContext* ctx)
{
    PortMeta* meta = getPortMeta();
    if (ctx && meta && meta->getDirection() == PortMeta::kDirInput && !gatherConnections(ctx))
        mixToDevice(ctx);
    Port::postRender(ctx);
}

// What feeds the port (one source's buffer, or the sum of several) comes into the port's own
// buffer, where the level is applied in place: the source's samples are never scaled, and a
// port whose last source left plays silence instead of its last cycle over and over. A port
// nothing was ever connected to keeps what was written into its buffer directly.
bool AudioDirectPort::gatherConnections(RenderContext* ctx)
{
    MediaBuffer* mine = getMediaBuffer();
    MediaBufferAudio* own = mine ? mine->audioForm() : nullptr;
    const uint32_t connections = getNumConnections();
    if (!own || (connections == 0 && !fedByConnections)) {
        // Whatever is written into the buffer directly is nothing this port vouches for.
        setHoldsSilence(false);
        return false;
    }
    fedByConnections = connections ? 1 : 0;
    MediaBuffer* from = connections ? getBuffer(ctx) : nullptr;
    if (from == own) {
        setHoldsSilence(false);
        return false; // several sources: summed into the own buffer already
    }
    MediaBufferAudio* source = from ? from->audioForm() : nullptr;
    AudioBufferList* to = own->getAudioBufferList();
    AudioBufferList* in = source ? source->getAudioBufferList() : nullptr;
    const uint32_t frames = ctx->getNumFrames();
    // What comes in is positive zeros (nothing, or a source that vouches for them) and the
    // copy fills the whole own buffer: it is silence, which needs writing once while it stays.
    Port* sole = connections == 1 ? getConnection(0) : nullptr;
    const bool silent = (!from || (sole && sole->vouchesSilence(from))) && to && own->getViewOffset() == 0 &&
                        frames == own->getCapacity();
    if (!silent)
        setHoldsSilence(false);
    else if (holdsSilence())
        return false;
    if (!silent && to && in && copyAndMixAtUnity(in, to, frames))
        return true;
    for (uint32_t i = 0; to && i < to->mNumberBuffers; ++i) {
        float* dst = channelSamples(to, i);
        if (!dst)
            continue;
        const uint32_t n = std::min(frames, to->channelFrames(i));
        const float* src = in && i < in->mNumberBuffers ? channelSamples(in, i) : nullptr;
        const uint32_t m = src ? std::min(n, in->channelFrames(i)) : 0;
        if (m)
            std::memcpy(dst, src, sizeof(float) * m);
        std::memset(dst + m, 0, sizeof(float) * (n - m));
    }
    if (silent && everyChannelFilled(to, frames))
        setHoldsSilence(true);
    return false;
}

// The usual device output: one source copied in whole, every channel, and mixed into the
// device at a level settled at exactly 1, where the mix adds the copy unscaled. The copy and
// the add are then one pass over the samples: the same samples in the own buffer and the same
// sums in the device. A level elsewhere or still moving, a source or device channel shorter
// than the cycle, or a device channel in memory the copy reads or writes (the gather copies
// every channel before the mix reads any) take the two steps.
bool AudioDirectPort::copyAndMixAtUnity(AudioBufferList* in, AudioBufferList* to, uint32_t frames)
{
    constexpr uint32_t kChannelsAtOnce = 2;
    const uint32_t channels = to->mNumberBuffers;
    if (getSmoothedLevel() != 1.0f || !(std::fabs((getOfflineSwitch() ? 0.0f : getLevel()) - 1.0f) < kRampDone) ||
        channels > kChannelsAtOnce || in->mNumberBuffers < channels || getPortMeta()->getNumChannels() < channels ||
        !endpoints || endpoints->ArrayList::size() < channels)
        return false;
    float* dst[kChannelsAtOnce];
    const float* src[kChannelsAtOnce];
    float* out[kChannelsAtOnce];
    for (uint32_t i = 0; i < channels; ++i) {
        auto* endpoint = static_cast<AudioEndpoint*>(endpoints->ArrayList::get(i));
        dst[i] = channelSamples(to, i);
        src[i] = channelSamples(in, i);
        out[i] = endpoint ? endpoint->getSamples() : nullptr;
        if (!dst[i] || !src[i] || !out[i] || to->channelFrames(i) < frames || in->channelFrames(i) < frames ||
            endpoint->getSampleCapacity() < frames)
            return false;
    }
    for (uint32_t j = 0; j < channels; ++j)
        for (uint32_t i = 0; i < channels; ++i)
            if ((out[j] < dst[i] + frames && dst[i] < out[j] + frames) ||
                (out[j] < src[i] + frames && src[i] < out[j] + frames))
                return false;
    for (uint32_t i = 0; i < channels; ++i)
        VectorOps::copyAdd(src[i], dst[i], out[i], frames);
    return true;
}

void AudioDirectPort::copyDeviceInput(RenderContext* ctx)
{
    const uint32_t frames = ctx->getNumFrames();
    AudioBufferList* list = getAudioBufferList();
    const uint32_t channels = getPortMeta()->getNumChannels();
    for (uint32_t i = 0; i < channels; ++i) {
        AudioEndpoint* endpoint = getAudioEndpoint(i);
        if (!endpoint || !endpoint->getSamples())
            continue;
        if (frames != endpoint->getFrameCount())
            panic("AudioDirectPort, audio sample count mismatch! %d vs. %d\n", int(frames),
                  int(endpoint->getFrameCount()));
        float* out = channelSamples(list, i);
        if (!out)
            continue;
        const uint32_t writable = std::min(frames, list->channelFrames(i));
        // Never read past what the device channel holds; what it lacks is silence.
        const uint32_t n = std::min({writable, endpoint->getFrameCount(), endpoint->getSampleCapacity()});
        VectorOps::copy(endpoint->getSamples(), out, n);
        VectorOps::fill(0.0f, out + n, writable - n);
    }
}

void AudioDirectPort::mixToDevice(RenderContext* ctx)
{
    AudioBufferList* list = getAudioBufferList();
    if (!list)
        return;
    const uint32_t channels = std::min(list->mNumberBuffers, getPortMeta()->getNumChannels());
    const uint32_t frames = ctx->getNumFrames();
    const float target = getOfflineSwitch() ? 0.0f : getLevel();
    const float stored = getSmoothedLevel();
    const float step = kRampStep * target;
    // Silence at a settled level that is finite and not negative scales to the same positive
    // zeros, and adding positive zeros changes no device sample: the device channels start
    // every cycle at positive zero and are only added to, so they never hold negative zero.
    if (holdsSilence() && std::fabs(target - stored) < kRampDone && std::bit_cast<uint32_t>(stored) < 0x7f800000u)
        return;
    // The own buffer is scaled in place below: nothing vouched for stands.
    setHoldsSilence(false);
    float last = stored;
    for (uint32_t i = 0; i < channels; ++i) {
        AudioEndpoint* endpoint = getAudioEndpoint(i);
        float* in = channelSamples(list, i);
        float* out = endpoint ? endpoint->getSamples() : nullptr;
        if (!in || !out)
            continue;
        const uint32_t n = std::min({frames, list->channelFrames(i), endpoint->getSampleCapacity()});
        // Every channel ramps from the same stored level, so all follow one gain curve.
        float g = stored;
        if (std::fabs(target - g) >= kRampDone) {
            for (uint32_t f = 0; f < n; ++f) {
                g = g * kRampKeep + step;
                in[f] *= g;
                out[f] += in[f];
            }
        } else {
            // At unity the samples stand as they are.
            if (g != 1.0f)
                VectorOps::scale(in, g, in, n);
            VectorOps::add(out, in, out, n);
        }
        last = g;
    }
    setSmoothedLevel(last);
}

} // namespace ostrel_model
