#include "node/PanVolNode.h"

#include "base/VectorOps.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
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
        const float* in = channelSamples(source, stereoInput ? c : 0, &inFrames);
        // A mono source behind a stereo input feeds both channels.
        if (!in)
            in = channelSamples(source, 0, &inFrames);
        float* out = channelSamples(buffer, c, &outFrames);
        if (!in || !out)
            continue;
        renderChannel(in, out, std::min({renderContext->getNumFrames(), inFrames, outFrames}), c, add);
    }
    return buffer;
}

} // namespace ostrel_node
