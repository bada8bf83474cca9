#include "node/PanVolNode.h"

#include "base/VectorOps.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/SignalMath.h"
#include "node/VolumeNode.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

PanVolNode* PanVolNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                               MediaBuffer* buffer)
{
    PanVolNode* node = Object::construct<PanVolNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    node->setBuffer(buffer);
    node->recomputeGains();
    return node;
}

void PanVolNode::setVolume(float position)
{
    volume = position;
    recomputeGains();
}

void PanVolNode::setPan(float value)
{
    pan = value;
    recomputeGains();
}

void PanVolNode::setStereoInput(uint32_t flag)
{
    stereoInput = flag;
    recomputeGains();
}

void PanVolNode::setMute(uint32_t flag)
{
    muteFactor = flag ? 0.0f : 1.0f;
    recomputeGains();
}

void PanVolNode::reinitializeBuffers(ostrel_model::EngineContext* engineContext)
{
    Node::reinitializeBuffers(engineContext);
    ++revision;
}

void PanVolNode::recomputeGains()
{
    ++revision;
    // p runs 0 (left) .. 1 (right); d is how far the far channel moves down the fader.
    const float p = pan * 0.5f + 0.5f;
    const double d = double(p) * kPanSpan - kPanSpan * 0.5;
    const float left = p > 0.5f ? float(double(volume) - d) : volume;
    const float right = p < 0.5f ? float(double(volume) + d) : volume;
    targetGains[0] = dbToGain(faderPosToDb(left)) * muteFactor;
    targetGains[1] = dbToGain(faderPosToDb(right)) * muteFactor;
}

void PanVolNode::renderChannel(const float* in, float* out, uint32_t n, uint32_t channel, bool add)
{
    const float t = targetGains[channel];
    float g = currentGains[channel];
    if (std::fabs(t - g) < kGainSettled) {
        // Settled: the target itself, so the last hair of the glide never lingers.
        if (add)
            ostrel_base::VectorOps::scaleAdd(in, t, out, out, n);
        else
            ostrel_base::VectorOps::scale(in, t, out, n);
        return;
    }
    ++revision;
    const double share = double(t) * (1.0 - double(smoothing));
    if (add) {
        for (uint32_t k = 0; k < n; ++k) {
            g = smoothGain(g, smoothing, share);
            out[k] += in[k] * g;
        }
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            g = smoothGain(g, smoothing, share);
            out[k] = in[k] * g;
        }
    }
    currentGains[channel] = g;
}

const float* PanVolNode::inputFor(MediaBuffer* source, uint32_t c, uint32_t* frames) const
{
    const float* in = channelSamples(source, stereoInput ? c : 0, frames);
    // A mono source behind a stereo input feeds both channels.
    return in ? in : channelSamples(source, 0, frames);
}

void PanVolNode::SettledMix::see(const ostrel_model::AudioBufferList* list, ListSeen* seen)
{
    seen->list = list;
    seen->count = list->mNumberBuffers;
    for (uint32_t e = 0; e < kChannels; ++e)
        seen->seen[e] = e < seen->count ? entryWords(list->mBuffers[e]) : Words{};
}

bool PanVolNode::SettledMix::make(PanVolNode* const* stages, Node* const* sourceNodes, MediaBuffer* const* sources,
                                  MediaBuffer* out, uint32_t frames, bool overSilence)
{
    planFrames = 0;
    ostrel_model::AudioBufferList* list = out ? out->audioChannels() : nullptr;
    if (frames == 0 || !list || !out->audioForm())
        return false;
    // No channel at all: nothing to plan (the stages render nothing either).
    channels = std::min(list->mNumberBuffers, kChannels);
    if (channels == 0)
        return false;
    // Where the destination's samples lie: a source inside would read the earlier stages'
    // sums when the stages add one after another, and channels over each other would see
    // each other's sums.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        dst[c] = list->channelData(c);
        if (!dst[c])
            return false;
        n[c] = std::min(frames, list->channelFrames(c));
        low = std::min(low, reinterpret_cast<uintptr_t>(dst[c]));
        high = std::max(high, reinterpret_cast<uintptr_t>(dst[c] + n[c]));
    }
    if (channels == kChannels && dst[0] < dst[1] + n[1] && dst[1] < dst[0] + n[0])
        return false;
    if (overSilence && !coversClearing(out, list, channels, n, frames))
        return false;
    see(list, &outList);
    for (uint32_t i = 0; i < kStages; ++i) {
        const PanVolNode* stage = stages[i];
        MediaBuffer* source = sources[i];
        // The stage's own path: its source is the plain input node holding `source`, which
        // render hands back as it is, and a stage without its own buffer renders nothing.
        if (!stage || !source || !stage->outputBuffer || stage->outputMode != kOutputAdd ||
            stage->sourceNode != sourceNodes[i] || !source->audioForm())
            return false;
        const ostrel_model::AudioBufferList* from = source->audioChannels();
        if (!from)
            return false;
        const bool stereo = stage->stereoInput != 0;
        const uint32_t listed = from->mNumberBuffers;
        for (uint32_t c = 0; c < channels; ++c) {
            // inputFor: its own channel with a stereo input, else (or when missing) channel 0.
            const uint32_t k = stereo && c < listed && from->mBuffers[c].mData ? c : 0;
            if (k >= listed)
                return false;
            const float* x = static_cast<const float*>(from->mBuffers[k].mData);
            const float t = stage->targetGains[c];
            if (!x || from->mBuffers[k].mDataByteSize / uint32_t(sizeof(float)) < n[c] ||
                !(std::fabs(t - stage->currentGains[c]) < kGainSettled))
                return false;
            const uintptr_t at = reinterpret_cast<uintptr_t>(x);
            if (at < high && low < reinterpret_cast<uintptr_t>(x + n[c]))
                return false;
            in[c][i] = x;
            gain[c][i] = t;
            gainLanes[c][i] = Lanes{t, t, t, t};
        }
        see(from, &lists[i]);
    }
    stageRevisions = 0;
    for (uint32_t i = 0; i < kStages; ++i)
        stageRevisions += stages[i]->revision;
    planOut = out;
    planOverSilence = overSilence;
    outCapacity = out->getCapacity();
    outFrames = out->getNumFrames();
    outViewOffset = out->getViewOffset();
    planFrames = frames;
    return true;
}

// Each stage's add as VectorOps::scaleAdd makes it (x * g + o), in stage order; over silence
// the first adds to +0, which turns a -0 product into +0 as the cleared buffer did. Four
// frames at a time, sixteen to a step, the rest one by one: the same operations on every
// frame.
template <bool kOverSilence>
[[gnu::always_inline]] inline void PanVolNode::SettledMix::mixPair() const
{
    // Locals, so the stores are not taken to move them.
    const float* __restrict a0 = in[0][0];
    const float* __restrict a1 = in[0][1];
    const float* __restrict a2 = in[0][2];
    const float* __restrict a3 = in[0][3];
    const float* __restrict b0 = in[1][0];
    const float* __restrict b1 = in[1][1];
    const float* __restrict b2 = in[1][2];
    const float* __restrict b3 = in[1][3];
    float* __restrict oa = dst[0];
    float* __restrict ob = dst[1];
    const Lanes ga0 = gainLanes[0][0], ga1 = gainLanes[0][1], ga2 = gainLanes[0][2], ga3 = gainLanes[0][3];
    const Lanes gb0 = gainLanes[1][0], gb1 = gainLanes[1][1], gb2 = gainLanes[1][2], gb3 = gainLanes[1][3];
    auto load = [](const float* p) {
        Lanes v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    };
    const size_t m = n[0];
    size_t f = 0;
    for (; f + 16 <= m; f += 16) {
#pragma GCC unroll 4
        for (size_t k = f; k < f + 16; k += 4) {
            const Lanes sa = load(a3 + k) * ga3 +
                             (load(a2 + k) * ga2 + (load(a1 + k) * ga1 + (load(a0 + k) * ga0 + (kOverSilence ? Lanes{} : load(oa + k)))));
            const Lanes sb = load(b3 + k) * gb3 +
                             (load(b2 + k) * gb2 + (load(b1 + k) * gb1 + (load(b0 + k) * gb0 + (kOverSilence ? Lanes{} : load(ob + k)))));
            __builtin_memcpy(oa + k, &sa, sizeof sa);
            __builtin_memcpy(ob + k, &sb, sizeof sb);
        }
    }
    if (kOverSilence)
        planOut->setWritePosition(0);
    if (f == m)
        return;
    const float ha0 = gain[0][0], ha1 = gain[0][1], ha2 = gain[0][2], ha3 = gain[0][3];
    const float hb0 = gain[1][0], hb1 = gain[1][1], hb2 = gain[1][2], hb3 = gain[1][3];
    for (; f < m; ++f) {
        oa[f] = a3[f] * ha3 + (a2[f] * ha2 + (a1[f] * ha1 + (a0[f] * ha0 + (kOverSilence ? 0.0f : oa[f]))));
        ob[f] = b3[f] * hb3 + (b2[f] * hb2 + (b1[f] * hb1 + (b0[f] * hb0 + (kOverSilence ? 0.0f : ob[f]))));
    }
}

template <bool kOverSilence>
void PanVolNode::SettledMix::mixChannel(uint32_t c) const
{
    const float* const* x = in[c];
    float* const o = dst[c];
    const float* g = gain[c];
    for (size_t f = 0, m = n[c]; f < m; ++f)
        o[f] = x[3][f] * g[3] + (x[2][f] * g[2] + (x[1][f] * g[1] + (x[0][f] * g[0] + (kOverSilence ? 0.0f : o[f]))));
}

void PanVolNode::SettledMix::mix() const
{
    // Two channels of one length (the usual output) in one pass; anything else channel by
    // channel.
    if (channels == kChannels && n[0] == n[1]) {
        if (planOverSilence)
            mixPair<true>();
        else
            mixPair<false>();
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (planOverSilence)
            mixChannel<true>(c);
        else
            mixChannel<false>(c);
    }
    if (planOverSilence)
        planOut->setWritePosition(0);
}

bool PanVolNode::SettledMix::holds(PanVolNode* const* stages, MediaBuffer* const* sources, MediaBuffer* out,
                                   uint32_t frames, bool overSilence) const
{
    if (frames != planFrames || out != planOut || overSilence != planOverSilence)
        return false;
    uint64_t revisions = 0;
    for (uint32_t i = 0; i < kStages; ++i)
        revisions += stages[i]->revision;
    Words moved = {};
    if (revisions != stageRevisions || !sameList(out->audioChannels(), outList, &moved))
        return false;
    if (overSilence && (out->getCapacity() != outCapacity || out->getNumFrames() != outFrames ||
                        out->getViewOffset() != outViewOffset))
        return false;
    for (uint32_t i = 0; i < kStages; ++i)
        if (!sources[i] || !sameList(sources[i]->audioChannels(), lists[i], &moved))
            return false;
    return (moved[0] | moved[1]) == 0;
}

bool PanVolNode::SettledMix::mixIfHolds(PanVolNode* const* stages, MediaBuffer* const* sources, MediaBuffer* out,
                                        uint32_t frames, bool overSilence) const
{
    if (!holds(stages, sources, out, frames, overSilence))
        return false;
    mix();
    return true;
}

bool PanVolNode::coversClearing(MediaBuffer* out, const ostrel_model::AudioBufferList* outList, uint32_t channels,
                                const uint32_t* written, uint32_t frames)
{
    // MediaBufferAudio::zeroBufferData: every channel of the own list, over the cycle's
    // frames within the view.
    if (outList != out->audioForm()->getOwnBufferList() || outList->mNumberBuffers != channels)
        return false;
    const uint32_t capacity = out->getCapacity();
    const uint32_t offset = out->getViewOffset();
    const uint32_t view = offset >= capacity ? 0 : std::min(out->getNumFrames(), capacity - offset);
    const uint32_t cleared = std::min(frames, view);
    for (uint32_t c = 0; c < channels; ++c)
        if (written[c] != cleared)
            return false;
    return true;
}

MediaBuffer* PanVolNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !buffer || !outputBuffer)
        return buffer;
    outputBuffer->releaseMidiEvents();
    MediaBuffer* source = sourceNode ? sourceNode->render(renderContext, outputBuffer) : outputBuffer;
    if (!source)
        source = outputBuffer;
    const uint32_t channels = std::min(channelCountOf(buffer), kChannels);
    const bool add = outputMode == kOutputAdd;
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t inFrames = 0;
        uint32_t outFrames = 0;
        const float* in = inputFor(source, c, &inFrames);
        float* out = channelSamples(buffer, c, &outFrames);
        if (!in || !out)
            continue;
        renderChannel(in, out, std::min({renderContext->getNumFrames(), inFrames, outFrames}), c, add);
    }
    return buffer;
}

} // namespace ostrel_node
