/*
 * Renders a source node and writes its output, scaled by one gain, into the caller's buffer.
 * setVolume moves only the target gain; render compares it with the current gain once per call and
 * either glides through renderRamp or scales by the constant gain. The current gain carries the
 * glide from one call to the next, so calls must follow each other in playing order.
 */
#include "node/VolumeNode.h"

#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// Gains of a glide are worked out this many at a time and shared by every channel.
constexpr uint32_t kRampBlock = 64;

} // namespace

VolumeNode* VolumeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    VolumeNode* node = Object::construct<VolumeNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    node->volume = 100.0f;
    node->currentGain = 0.0f;
    node->targetGain = 1.0f;
    node->smoothing = kSmoothing;
    return node;
}

void VolumeNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void VolumeNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

void VolumeNode::setVolume(float position)
{
    // Every change of a gliding or automated volume: trace, off unless asked.
    logAt(ostrel_base::kLogTrace, "VolumeNode.setVol: %f\n", double(position));
    volume = position;
    // currentGain is left alone, so a change in mid-glide bends towards the new target from the
    // gain already reached.
    targetGain = dbToGain(faderPosToDb(position));
}

void VolumeNode::renderRamp(MediaBuffer* from, MediaBuffer* to, uint32_t channels, uint32_t n)
{
    const double share = double(targetGain) * (1.0 - double(smoothing));
    float g = currentGain;
    float gains[kRampBlock];
    for (uint32_t start = 0; start < n; start += kRampBlock) {
        // The last block may be short: 150 frames run as 64, 64 and 22.
        const uint32_t count = std::min(kRampBlock, n - start);
        for (uint32_t k = 0; k < count; ++k) {
            // From 0 towards 1 this gives about 0.01, then 0.0199; the distance left shrinks by 1%
            // a sample.
            g = smoothGain(g, smoothing, share);
            gains[k] = g;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t inFrames = 0;
            uint32_t outFrames = 0;
            const float* in = channelSamples(from, c, &inFrames);
            float* out = channelSamples(to, c, &outFrames);
            // A channel shorter than the call can put the end before start; the loop then writes
            // nothing, while the gain still advances by n samples.
            const uint32_t end = std::min({start + count, inFrames, outFrames});
            for (uint32_t k = start; k < end; ++k)
                out[k] = gains[k - start] * in[k];
        }
    }
    currentGain = g;
}

MediaBuffer* VolumeNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !buffer)
        return buffer;
    MediaBuffer* result = sourceNode ? sourceNode->render(renderContext, buffer) : buffer;
    // Without a result from the source, the buffer's own samples are scaled in place.
    if (!result)
        result = buffer;
    const uint32_t n = renderContext->getNumFrames();
    const uint32_t channels = std::min(channelCountOf(buffer), channelCountOf(result));
    // Once settled, the gain stays where it stopped, less than 0.0001 from the target.
    if (std::fabs(targetGain - currentGain) >= kGainSettled) {
        renderRamp(result, buffer, channels, n);
        return buffer;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t inFrames = 0;
        uint32_t outFrames = 0;
        const float* in = channelSamples(result, c, &inFrames);
        float* out = channelSamples(buffer, c, &outFrames);
        ostrel_base::VectorOps::scale(in, currentGain, out, std::min({n, inFrames, outFrames}));
    }
    return buffer;
}

} // namespace ostrel_node
