#include "node/SineOscNode.h"

#include "model/device/EngineContext.h"

namespace ostrel_node {

SineOscNode* SineOscNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    SineOscNode* node = Object::construct<SineOscNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    // Ready to sound at the default frequency before any engine context arrives.
    node->sine.restart();
    return node;
}

void SineOscNode::setEngineContext(ostrel_model::EngineContext* context)
{
    sine.setSampleRate(context ? context->getAudioSampleRate() : 0.0);
}

float* SineOscNode::renderSamples(ostrel_model::RenderContext*, float* out, uint32_t frames)
{
    if (!out)
        return out;
    sine.render(out, frames);
    return out;
}

} // namespace ostrel_node
