/*
 * Fills the first channel of a buffer with one stored float, the frame count following the render
 * rate given at creation.
 */
#include "node/ConstNode.h"

#include "model/framework/MediaBuffer.h"
#include "model/device/RenderContext.h"

#include <algorithm>

namespace ostrel_node {

ConstNode* ConstNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate)
{
    ConstNode* node = Object::construct<ConstNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setRenderRate(renderRate);
    node->value = 0.0f;
    return node;
}

ostrel_model::MediaBuffer* ConstNode::render(ostrel_model::RenderContext* renderContext,
                                             ostrel_model::MediaBuffer* buffer)
{
    uint32_t held = 0;
    float* data = channelSamples(buffer, 0, &held);
    if (!data || !renderContext)
        return buffer;
    // If the context asks for 64 frames and the channel holds 16, only 16 are written; samples
    // beyond the count keep their old contents.
    const uint32_t frames = std::min(getFramesForContext(renderContext), held);
    std::fill(data, data + frames, value);
    return buffer;
}

} // namespace ostrel_node
