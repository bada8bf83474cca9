/*
 * Builds a node around one float and copies that float across an array the caller provides.
 */
#include "node/FloatNode.h"

#include <algorithm>

namespace ostrel_node {

FloatNode* FloatNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, float v)
{
    FloatNode* node = Object::construct<FloatNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->value = v;
    return node;
}

float* FloatNode::fill(ostrel_model::RenderContext*, float* out, uint32_t frames)
{
    // A null array is skipped and returned as null.
    if (out)
        std::fill(out, out + frames, value);
    return out;
}

} // namespace ostrel_node
