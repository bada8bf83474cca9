#include "node/CrossfadeNode.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/AudioBufferList.h"
#include "model/MediaBuffer.h"
#include "model/RenderContext.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

CrossfadeNode* CrossfadeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* dryNode, Node* wetNode)
{
    CrossfadeNode* node = create(mm, graph);
    if (!node)
        return nullptr;
    node->addInput(dryNode);
    node->addInput(wetNode);
    return node;
}

CrossfadeNode* CrossfadeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    CrossfadeNode* node = Object::construct<CrossfadeNode>(mm);
    if (!node)
        return nullptr;
    node->initCrossfade(graph);
    return node;
}

void CrossfadeNode::initCrossfade(NodeGraph* owner)
{
    initNode(owner);
    fade = 0.5f;
    inputs = ostrel_base::ArrayList::create(MM(), 0, kInputCapacity);
}

CrossfadeNode* CrossfadeNode::cast(Object* o)
{
    const uint32_t code = kTypeCode;
    Object* checked = ostrel_base::castByTypeCode(o, kClassName, &code, 1);
    return checked ? dynamic_cast<CrossfadeNode*>(checked) : nullptr;
}

void CrossfadeNode::deInit()
{
    ostrel_base::releaseAndClear(inputs);
    Node::deInit();
}

void CrossfadeNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (inputs)
        visitor->visit(inputs, arg);
}

void CrossfadeNode::addInput(Node* node)
{
    if (inputs && node)
        inputs->add(node);
}

MediaBuffer* CrossfadeNode::render(RenderContext* renderContext, MediaBuffer* out)
{
    if (!renderContext)
        return out;
    const uint32_t n = renderContext->getNumFrames();
    const uint32_t outChannels = channelCountOf(out);
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t held = 0;
        float* data = channelSamples(out, c, &held);
        if (data)
            std::fill(data, data + std::min(n, held), 0.0f);
    }
    // Rendering into `out` itself would overwrite the sum being built there.
    if (!outputBuffer || outputBuffer == out || !inputs)
        return out;
    const uint32_t count = inputs->size();
    for (uint32_t i = 0; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        const float gain = i == 0 ? 1.0f - fade : fade;
        AudioBufferList* in = getInputChannels(input, renderContext, outputBuffer);
        if (!in)
            continue;
        const uint32_t channels = std::min(outChannels, in->mNumberBuffers);
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t held = 0;
            float* to = channelSamples(out, c, &held);
            const float* from = in->channelData(c);
            const uint32_t frames = std::min({n, held, in->channelFrames(c)});
            if (to && from && from != to)
                ostrel_base::VectorOps::scaleAdd(from, gain, to, to, frames);
        }
    }
    return out;
}

float* CrossfadeNode::renderSamples(RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    std::fill(out, out + frames, 0.0f);
    uint32_t held = 0;
    float* scratch = channelSamples(outputBuffer, 0, &held);
    if (!scratch || scratch == out || held < frames || !inputs)
        return out;
    const uint32_t count = inputs->size();
    for (uint32_t i = 0; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        const float* from = input ? input->renderSamples(renderContext, scratch, frames) : nullptr;
        if (from && from != out)
            ostrel_base::VectorOps::add(from, out, out, frames);
    }
    return out;
}

} // namespace ostrel_node
