#include "module/audio/MonoExtract.h"

#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/IoModuleMeta.h"
#include "node/Node.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;

namespace {

constexpr IoPortRow kMonoExtractPorts[] = {
    {"Audio In", false, Port::kTypeAudio, Port::kDirInput, 0, EffectModule::kAudioInPort, 2, 0},
    {"Audio Out", false, Port::kTypeAudio, Port::kDirOutput, 0, EffectModule::kAudioOutPort, 2, 0},
};

constexpr IoParamRow kMonoExtractParams[] = {
    {MonoExtract::kExtractMode, "Extract Mode", IoParamRow::kInt, 4, 0, 0, 4, 2},
    {EffectModule::kAudioInPort, "Audio Thru", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
    {EffectModule::kAudioOutPort, "Audio Out", IoParamRow::kPortRef, 0xC0, 0, 0, 0, 0},
};

// One of the five mixes of a left and a right sample.
template <int32_t M>
inline float monoOf(float l, float r)
{
    if constexpr (M == MonoExtract::kLeft)
        return 0.5f * l;
    else if constexpr (M == MonoExtract::kRight)
        return 0.5f * r;
    else if constexpr (M == MonoExtract::kSum)
        return 0.5f * (l + r);
    else if constexpr (M == MonoExtract::kRightMinusLeft)
        return 0.5f * (r - l);
    else
        return 0.5f * (l - r);
}

// Both outputs in one pass: a second pass copying the first costs a call and its set-up every
// cycle. Used as it stands only where an output channel shares memory with an input channel
// (a module reading its own output): each frame reads its inputs before it writes, and the
// second pass of old copied exactly what this writes.
template <int32_t M>
void extract(const float* l, const float* r, float* a, float* b, uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k) {
        const float m = monoOf<M>(l[k], r[k]);
        a[k] = m;
        b[k] = m;
    }
}

// The same over channels that share no memory (the usual case): no overlap test before the
// vector loop.
template <int32_t M>
void extractApart(const float* __restrict l, const float* __restrict r, float* __restrict a, float* __restrict b,
                  uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k) {
        const float m = monoOf<M>(l[k], r[k]);
        a[k] = m;
        b[k] = m;
    }
}

// True when `frames` floats from `x` and from `y` share no address: their distance is at
// least the span, told by one unsigned compare.
inline bool apart(const float* x, const float* y, uint32_t frames)
{
    const uintptr_t span = uintptr_t(frames) * sizeof(float);
    return uintptr_t(x) - uintptr_t(y) + span - 1 >= 2 * span - 1;
}

template <int32_t M>
void extractAny(const float* l, const float* r, float* a, float* b, uint32_t frames)
{
    // The two output channels are two channels of one buffer: apart unless the same.
    if (a != b && apart(a, l, frames) && apart(a, r, frames) && apart(b, l, frames) && apart(b, r, frames))
        extractApart<M>(l, r, a, b, frames);
    else
        extract<M>(l, r, a, b, frames);
}

} // namespace

ostrel_model::ModuleMeta* MonoExtract::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, kMonoExtractPorts,
                             std::size(kMonoExtractPorts), kMonoExtractParams, std::size(kMonoExtractParams));
}

void MonoExtract::renderBypass(MediaBuffer* in, MediaBuffer* out, uint32_t frames)
{
    const uint32_t inChannels = ostrel_node::channelCountOf(in);
    if (inChannels == 0 || inChannels >= ostrel_node::channelCountOf(out)) {
        copyChannels(in, out, frames);
        return;
    }
    // A mono (or narrower) input reaches every output channel.
    uint32_t have = 0;
    const float* from = ostrel_node::channelSamples(in, 0, &have);
    for (uint32_t c = 0; c < ostrel_node::channelCountOf(out); ++c) {
        uint32_t room = 0;
        float* to = ostrel_node::channelSamples(out, c, &room);
        const uint32_t n = to ? std::min(frames, room) : 0;
        const uint32_t copied = from ? std::min(n, have) : 0;
        if (copied && from != to)
            std::memmove(to, from, sizeof(float) * copied);
        if (to)
            std::memset(to + copied, 0, sizeof(float) * (n - copied));
    }
}

[[gnu::flatten]] void MonoExtract::render(ostrel_model::RenderContext* context)
{
    MediaBuffer* in = context ? portBuffer(context, Port::kTypeAudio, Port::kDirInput) : nullptr;
    MediaBuffer* out = context ? portBuffer(context, Port::kTypeAudio, Port::kDirOutput) : nullptr;
    if (!out)
        return;
    const uint32_t frames = context->getNumFrames();
    if (bypassed()) {
        renderBypass(in, out, frames);
        return;
    }
    uint32_t nl = 0, nr = 0, na = 0, nb = 0;
    const float* l = ostrel_node::channelCountOf(in) == 2 ? ostrel_node::channelSamples(in, 0, &nl) : nullptr;
    const float* r = l ? ostrel_node::channelSamples(in, 1, &nr) : nullptr;
    float* a = ostrel_node::channelCountOf(out) == 2 ? ostrel_node::channelSamples(out, 0, &na) : nullptr;
    float* b = a ? ostrel_node::channelSamples(out, 1, &nb) : nullptr;
    const int32_t mode = getIntParamByOffset(kOffExtractMode);
    if (!l || !r || !a || !b || mode < kLeft || mode > kLeftMinusRight) {
        silenceChannels(out, 0, frames);
        return;
    }
    // The frames both outputs take, and of them those the input reaches.
    const uint32_t room = std::min({frames, na, nb});
    const uint32_t n = std::min({room, nl, nr});
    switch (mode) {
    case kLeft: extractAny<kLeft>(l, r, a, b, n); break;
    case kRight: extractAny<kRight>(l, r, a, b, n); break;
    case kSum: extractAny<kSum>(l, r, a, b, n); break;
    case kRightMinusLeft: extractAny<kRightMinusLeft>(l, r, a, b, n); break;
    default: extractAny<kLeftMinusRight>(l, r, a, b, n); break;
    }
    // Frames the input does not reach are silent (most cycles it reaches them all).
    if (n < room)
        for (float* to : {a, b})
            std::memset(to + n, 0, sizeof(float) * (room - n));
}

} // namespace ostrel_module
