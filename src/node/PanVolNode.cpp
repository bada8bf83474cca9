#include "node/PanVolNode.h"

#include "base/VectorOps.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/VolumeNode.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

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

void PanVolNode::SettledMix::see(const ostrel_model::AudioBufferList* list, ListSeen* listSeen, Words* seen)
{
    listSeen->list = list;
    listSeen->count = list->mNumberBuffers;
    for (uint32_t e = 0; e < kChannels; ++e)
        seen[e] = e < listSeen->count ? entryWords(list->mBuffers[e]) : Words{};
}

bool PanVolNode::SettledMix::make(PanVolNode* const* stages, Node* const* sourceNodes, MediaBuffer* const* sources,
                                  MediaBuffer* out, uint32_t frames, bool overSilence)
{
    drop();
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
    see(list, &outList, hot->seen[0]);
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
            hot->gains[c][i] = Lanes{t, t, t, t};
        }
        see(from, &lists[i], hot->seen[1 + i]);
    }
    stageRevisions = 0;
    for (uint32_t i = 0; i < kStages; ++i)
        stageRevisions += stages[i]->revision;
    planOut = out;
    planOverSilence = overSilence;
    outCapacity = out->getCapacity();
    outFrames = out->getNumFrames();
    outViewOffset = out->getViewOffset();
    pair = channels == kChannels && n[0] == n[1];
    stereo = outList.count == kChannels;
    for (const ListSeen& seen : lists)
        stereo = stereo && seen.count == kChannels;
    planFrames = frames;
    return true;
}

namespace {

typedef float SumLanes __attribute__((vector_size(16), aligned(4)));

[[gnu::always_inline]] inline SumLanes lanesAt(const float* p)
{
    SumLanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Each stage's add as VectorOps::scaleAdd makes it (x * g + o), in stage order; over silence
// the first adds to +0, which turns a -0 product into +0 as the cleared buffer did. Frames
// k .. k + 3; the same operations on every frame as sumFrame's.
template <bool kOverSilence, class G>
[[gnu::always_inline]] inline void sumLanes(const float* __restrict x0, const float* __restrict x1,
                                            const float* __restrict x2, const float* __restrict x3,
                                            const G* g, float* __restrict o, size_t k)
{
    const SumLanes s = lanesAt(x3 + k) * SumLanes(g[3]) +
                       (lanesAt(x2 + k) * SumLanes(g[2]) +
                        (lanesAt(x1 + k) * SumLanes(g[1]) +
                         (lanesAt(x0 + k) * SumLanes(g[0]) + (kOverSilence ? SumLanes{} : lanesAt(o + k)))));
    __builtin_memcpy(o + k, &s, sizeof s);
}

template <bool kOverSilence>
[[gnu::always_inline]] inline void sumFrame(const float* const* x, const float* g, float* o, size_t k)
{
    o[k] = x[3][k] * g[3] + (x[2][k] * g[2] + (x[1][k] * g[1] + (x[0][k] * g[0] + (kOverSilence ? 0.0f : o[k]))));
}

} // namespace

// Both channels, thirty-two frames to a step while whole steps remain; the rest in
// mixPairFrom.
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
    const Lanes ga[kStages] = {hot->gains[0][0], hot->gains[0][1], hot->gains[0][2], hot->gains[0][3]};
    const Lanes gb[kStages] = {hot->gains[1][0], hot->gains[1][1], hot->gains[1][2], hot->gains[1][3]};
    const size_t m = n[0];
    size_t f = 0;
    for (; f + 32 <= m; f += 32) {
        // Every stream read at the one index: hidden from the induction-variable pass, which
        // would otherwise step ten pointers of their own each step.
        size_t at = f;
        asm("" : "+r"(at));
#pragma GCC unroll 8
        for (size_t j = 0; j < 32; j += 4) {
            sumLanes<kOverSilence>(a0, a1, a2, a3, ga, oa, at + j);
            sumLanes<kOverSilence>(b0, b1, b2, b3, gb, ob, at + j);
        }
    }
    if (f != m)
        mixPairFrom<kOverSilence>(f);
    if (kOverSilence)
        planOut->setWritePosition(0);
}

template <bool kOverSilence>
void PanVolNode::SettledMix::mixPairFrom(size_t f) const
{
    const size_t m = n[0];
    for (; f + 4 <= m; f += 4)
        for (uint32_t c = 0; c < kChannels; ++c)
            sumLanes<kOverSilence>(in[c][0], in[c][1], in[c][2], in[c][3], hot->gains[c], dst[c], f);
    for (; f < m; ++f)
        for (uint32_t c = 0; c < kChannels; ++c)
            sumFrame<kOverSilence>(in[c], gain[c], dst[c], f);
}

template <bool kOverSilence>
void PanVolNode::SettledMix::mixChannel(uint32_t c) const
{
    const size_t m = n[c];
    size_t f = 0;
    for (; f + 4 <= m; f += 4)
        sumLanes<kOverSilence>(in[c][0], in[c][1], in[c][2], in[c][3], hot->gains[c], dst[c], f);
    for (; f < m; ++f)
        sumFrame<kOverSilence>(in[c], gain[c], dst[c], f);
}

bool PanVolNode::SettledMix::holdsOutOfLine(PanVolNode* const* stages, MediaBuffer* const* sources, MediaBuffer* out,
                                            uint32_t frames, bool overSilence) const
{
    return holds(stages, sources, out, frames, overSilence);
}

void PanVolNode::SettledMix::mix() const
{
    // Two channels of one length (the usual output) in one pass; anything else channel by
    // channel.
    if (pair) {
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

bool PanVolNode::renderSettledMono(RenderContext* renderContext, MediaBuffer* source, MediaBuffer* buffer)
{
    // Both channels read the same input at gains that have settled: what renderChannel's
    // scale gives each, in one pass over the input. Only where the three arrays lie apart,
    // as the channel-by-channel passes could otherwise read what the first one wrote.
    uint32_t inFrames[kChannels] = {};
    const float* in0 = inputFor(source, 0, &inFrames[0]);
    const float* in1 = inputFor(source, 1, &inFrames[1]);
    if (!in0 || in0 != in1 || inFrames[0] != inFrames[1])
        return false;
    for (uint32_t c = 0; c < kChannels; ++c)
        if (!(std::fabs(targetGains[c] - currentGains[c]) < kGainSettled))
            return false;
    uint32_t outFrames[kChannels] = {};
    float* out0 = channelSamples(buffer, 0, &outFrames[0]);
    float* out1 = channelSamples(buffer, 1, &outFrames[1]);
    if (!out0 || !out1)
        return false;
    const uint32_t n = std::min({renderContext->getNumFrames(), inFrames[0], outFrames[0]});
    if (n != std::min({renderContext->getNumFrames(), inFrames[1], outFrames[1]}))
        return false;
    const auto apart = [n](const float* a, const float* b) { return a + n <= b || b + n <= a; };
    if (!apart(in0, out0) || !apart(in0, out1) || !apart(out0, out1))
        return false;
    ostrel_base::VectorOps::scaleTwo(in0, targetGains[0], targetGains[1], out0, out1, n);
    return true;
}

bool PanVolNode::clearsItsBuffer(Node* node)
{
    // PolyNode::render releases the buffer it is handed first thing (up to its channel limit,
    // which the sampler sets to 1 only before a mono stage, reading channel 0 alone); a class
    // built on it might not.
    return node && typeid(*node) == typeid(PolyNode);
}

MediaBuffer* PanVolNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !buffer || !outputBuffer)
        return buffer;
    if (!sourceClears)
        outputBuffer->releaseMidiEvents();
    MediaBuffer* source = sourceNode ? sourceNode->render(renderContext, outputBuffer) : outputBuffer;
    if (!source)
        source = outputBuffer;
    const uint32_t channels = std::min(channelCountOf(buffer), kChannels);
    const bool add = outputMode == kOutputAdd;
    if (channels == 2 && !add && renderSettledMono(renderContext, source, buffer))
        return buffer;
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
