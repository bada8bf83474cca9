/*
 * Stretches a control-rate signal to audio rate as a staircase. The source node is rendered in
 * mono, and each value it returns is repeated across a block of samples in the output buffer. The
 * buffer offered to the source is made in setEngineContext, outside the render path, so render
 * itself has nothing to allocate.
 */
#include "node/CvToAudioNode.h"

#include "base/Visitor.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

CvToAudioNode* CvToAudioNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                                     MediaBuffer* buffer)
{
    CvToAudioNode* node = Object::construct<CvToAudioNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    node->setBuffer(buffer);
    return node;
}

void CvToAudioNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    ostrel_base::releaseAndClear(sourceBuffer);
    Node::deInit();
}

void CvToAudioNode::setEngineContext(ostrel_model::EngineContext* context)
{
    // A null context or a control size of zero leaves the present source buffer in place.
    if (!context || context->getCtlBufferSize() == 0)
        return;
    // Keep the old buffer when a new one cannot be made.
    if (MediaBuffer* fresh = MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv,
                                                 ostrel_model::EngineContext::getElementSize(MediaBuffer::kMediaCv),
                                                 context->getCtlBufferSize()))
        ostrel_base::assignRetained(sourceBuffer, fresh);
}

void CvToAudioNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
    if (sourceBuffer)
        visitor->visit(sourceBuffer, arg);
}

MediaBuffer* CvToAudioNode::render(RenderContext* renderContext, MediaBuffer*)
{
    const uint32_t rate = renderContext->getControlRate();
    if (!sourceNode || !outputBuffer || rate == 0)
        return outputBuffer;
    // The samples are read from what renderMono returns, not from sourceBuffer, because a source
    // may hand back a buffer of its own.
    MediaBuffer* control = sourceNode->renderMono(renderContext, sourceBuffer);
    uint32_t values = 0;
    uint32_t room = 0;
    const float* in = channelSamples(control, 0, &values);
    float* out = channelSamples(outputBuffer, outputChannel, &room);
    if (!in || !out)
        return outputBuffer;
    // Never more values than the source gave, never past the end of the channel.
    const uint32_t n = std::min(renderContext->getNumCtlFrames(), values);
    // With rate 8 and room 20, value 1 fills samples 8 to 15, value 2 only 16 to 19, and value 3
    // would start at 24, so the loop stops. Samples after the last block keep what they held.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t first = i * rate;
        if (first >= room)
            break;
        std::fill(out + first, out + std::min(first + rate, room), in[i]);
    }
    return outputBuffer;
}

} // namespace ostrel_node
