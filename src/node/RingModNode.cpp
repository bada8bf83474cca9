/*
 * Pulls samples from a retained source node, multiplies them by a sine recursion and blends the
 * untouched input back in. The engine context supplies only the recursion's rate, and rendering
 * advances it one step per frame, so its phase is state carried between calls.
 */
#include "node/RingModNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"

namespace ostrel_node {

RingModNode* RingModNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    RingModNode* node = Object::construct<RingModNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->mix = 1.0f;
    node->amount = 2.0f;
    node->carrier = SineRecursion{};
    // Fills the coefficient and the two past values; left at zero, they would make each carrier
    // sample 0.
    node->carrier.restart();
    node->setSourceNode(source);
    return node;
}

void RingModNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void RingModNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

void RingModNode::setEngineContext(ostrel_model::EngineContext* context)
{
    carrier.setSampleRate(context ? context->getAudioSampleRate() : 0.0);
}

float* RingModNode::renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    const float* x = sourceNode ? sourceNode->renderSamples(renderContext, out, frames) : out;
    if (!x)
        x = out;
    const double dry = 1.0 - double(mix);
    for (uint32_t i = 0; i < frames; ++i) {
        const float y = carrier.next();
        // With mix 0.25 and amount 2, x = 0.4 and y = 1 give 0.2 + 0.3 = 0.5.
        out[i] = float(mix * x[i] * y * amount + double(x[i]) * dry);
    }
    return out;
}

} // namespace ostrel_node
