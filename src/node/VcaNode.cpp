/*
 * Multiplies an audio source by a gain that is held for one control frame at a time. In render the
 * source supplies the input channels, the control node supplies one row of control values, and
 * their product with a common scale goes to the output. setVolume works out the volume's factor
 * ahead of time, so render only multiplies.
 */
#include "node/VcaNode.h"

#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "node/SignalMath.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

VcaNode* VcaNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source, Node* control)
{
    VcaNode* node = Object::construct<VcaNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    ostrel_base::assignRetained(node->sourceNode, source);
    ostrel_base::assignRetained(node->controlNode, control);
    // Set directly rather than through setVolume, so the volume and its factor must be changed
    // here as a pair.
    node->cvAmount = 1.0f;
    node->volume = 100.0f;
    node->volumeFactor = 1.0f;
    return node;
}

void VcaNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    ostrel_base::releaseAndClear(controlNode);
    Node::deInit();
}

void VcaNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
    if (controlNode)
        visitor->visit(controlNode, arg);
}

void VcaNode::setVolume(float position)
{
    volume = position;
    volumeFactor = dbToGain(faderPosToDb(position));
    log("VolumeNode.setVol: %f mult: %f\n", double(volume), double(volumeFactor));
}

MediaBuffer* VcaNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !buffer)
        return buffer;
    AudioBufferList* in = getInputChannels(sourceNode, renderContext, buffer);
    // The control node renders into its own buffer, whatever it does with a null one.
    MediaBuffer* control = controlNode ? controlNode->render(renderContext, controlNode->getBuffer()) : nullptr;
    uint32_t controlFrames = 0;
    // Channel 0 of the control buffer drives all the output channels.
    const float* cv = channelSamples(control, 0, &controlFrames);
    // A control rate of 0 would make the step count 0 and the loop below would never advance.
    const uint32_t rate = std::max(renderContext->getControlRate(), 1u);
    // Bounded by what the control buffer holds, so cv[i] stays in range.
    const uint32_t n = std::min(renderContext->getNumCtlFrames(), cv ? controlFrames : 0u);
    // Amount 0.5 and factor 1 turn a control value of 0.8 into a gain of 0.4.
    const float scale = cvAmount * volumeFactor;
    const uint32_t outChannels = channelCountOf(buffer);
    const uint32_t channels = in ? std::min(outChannels, in->mNumberBuffers) : 0;
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t held = 0;
        float* out = channelSamples(buffer, c, &held);
        if (!out)
            continue;
        const float* from = c < channels ? in->channelData(c) : nullptr;
        if (!from || !cv) {
            // No source channel or no control signal: nothing passes.
            std::fill(out, out + std::min(held, renderContext->getNumFrames()), 0.0f);
            continue;
        }
        // Limited by the shorter of the output and source channels, so neither is overrun.
        const uint32_t frames = std::min(held, in->channelFrames(c));
        uint32_t done = 0;
        for (uint32_t i = 0; i < n && done < frames; ++i) {
            // The last step may be short: at rate 64, 150 frames go as 64, 64 and 22.
            const uint32_t count = std::min(rate, frames - done);
            ostrel_base::VectorOps::scale(from + done, cv[i] * scale, out + done, count);
            done += count;
        }
    }
    return buffer;
}

} // namespace ostrel_node
