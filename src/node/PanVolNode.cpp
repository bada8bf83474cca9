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
    node->sourceNode = source;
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

void PanVolNode::recomputeGains()
{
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

bool PanVolNode::addSettled(PanVolNode* const* stages, Node* const* sourceNodes, MediaBuffer* const* sources,
                            uint32_t count, MediaBuffer* out, uint32_t frames, bool overSilence)
{
    constexpr uint32_t kMaxStages = 4;
    ostrel_model::AudioBufferList* outList = out ? out->audioChannels() : nullptr;
    if (count != kMaxStages || !out || !out->audioForm() || !outList)
        return false;
    const uint32_t channels = std::min(outList->mNumberBuffers, kChannels);
    const float* in[kChannels][kMaxStages];
    float gain[kChannels][kMaxStages];
    float* dst[kChannels] = {};
    uint32_t n[kChannels] = {};
    // Where the destination's samples lie: a source inside would read the earlier stages'
    // sums when the stages add one after another.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        dst[c] = outList->channelData(c);
        if (!dst[c])
            return false;
        n[c] = std::min(frames, outList->channelFrames(c));
        low = std::min(low, reinterpret_cast<uintptr_t>(dst[c]));
        high = std::max(high, reinterpret_cast<uintptr_t>(dst[c] + n[c]));
    }
    if (overSilence && !coversClearing(out, outList, channels, n, frames))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const PanVolNode* stage = stages[i];
        MediaBuffer* source = sources[i];
        // The stage's own path: its source is the plain input node holding `source`, which
        // render hands back as it is, and a stage without its own buffer renders nothing.
        if (!stage || !source || !stage->outputBuffer || stage->outputMode != kOutputAdd ||
            stage->sourceNode != sourceNodes[i] || !source->audioForm())
            return false;
        const ostrel_model::AudioBufferList* list = source->audioChannels();
        if (!list)
            return false;
        // The stage's fields as locals: the stores below cannot be taken to change them.
        const bool stereo = stage->stereoInput != 0;
        const uint32_t listed = list->mNumberBuffers;
        for (uint32_t c = 0; c < channels; ++c) {
            // inputFor: its own channel with a stereo input, else (or when missing) channel 0.
            const uint32_t k = stereo && c < listed && list->mBuffers[c].mData ? c : 0;
            if (k >= listed)
                return false;
            const float* x = static_cast<const float*>(list->mBuffers[k].mData);
            const float t = stage->targetGains[c];
            if (!x || list->mBuffers[k].mDataByteSize / uint32_t(sizeof(float)) < n[c] ||
                !(std::fabs(t - stage->currentGains[c]) < kGainSettled))
                return false;
            const uintptr_t at = reinterpret_cast<uintptr_t>(x);
            if (at < high && low < reinterpret_cast<uintptr_t>(x + n[c]))
                return false;
            in[c][i] = x;
            gain[c][i] = t;
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const float* __restrict x0 = in[c][0];
        const float* __restrict x1 = in[c][1];
        const float* __restrict x2 = in[c][2];
        const float* __restrict x3 = in[c][3];
        float* __restrict o = dst[c];
        const float g0 = gain[c][0], g1 = gain[c][1], g2 = gain[c][2], g3 = gain[c][3];
        const uint32_t m = n[c];
        // Each stage's add as VectorOps::scaleAdd makes it (x * g + o), in stage order; over
        // silence the first adds to +0, which turns a -0 product into +0 as the cleared
        // buffer did. In blocks of eight, as the vector operations are written.
        size_t f = 0;
        if (overSilence) {
            OSTREL_NO_LOOP_CARRIED_DEPS
            for (; f + 8 <= m; f += 8) {
                OSTREL_NO_LOOP_CARRIED_DEPS
                for (size_t j = 0; j < 8; ++j)
                    o[f + j] = x3[f + j] * g3 + (x2[f + j] * g2 + (x1[f + j] * g1 + (x0[f + j] * g0 + 0.0f)));
            }
            for (; f < m; ++f)
                o[f] = x3[f] * g3 + (x2[f] * g2 + (x1[f] * g1 + (x0[f] * g0 + 0.0f)));
        } else {
            OSTREL_NO_LOOP_CARRIED_DEPS
            for (; f + 8 <= m; f += 8) {
                OSTREL_NO_LOOP_CARRIED_DEPS
                for (size_t j = 0; j < 8; ++j)
                    o[f + j] = x3[f + j] * g3 + (x2[f + j] * g2 + (x1[f + j] * g1 + (x0[f + j] * g0 + o[f + j])));
            }
            for (; f < m; ++f)
                o[f] = x3[f] * g3 + (x2[f] * g2 + (x1[f] * g1 + (x0[f] * g0 + o[f])));
        }
    }
    if (overSilence)
        out->setWritePosition(0);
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
