/*
 * Keeps a retained source and bounded sets of integer and float settings, none of which alter the
 * array that generate returns.
 */
#include "node/CcGenNode.h"

#include "base/Visitor.h"

namespace ostrel_node {

CcGenNode* CcGenNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    CcGenNode* node = Object::construct<CcGenNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    return node;
}

void CcGenNode::deInit()
{
    // Balances the retain made by setSourceNode, before the base class takes down its own part.
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void CcGenNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

float* CcGenNode::generate(ostrel_model::RenderContext*, float* out, uint32_t) { return out; }

void CcGenNode::setIntSetting(uint32_t index, uint32_t v)
{
    // The index is unsigned, so this one test covers the range: 3 is stored, 4 is dropped.
    if (index < kIntSettings)
        intSettings[index] = v;
}

void CcGenNode::setFloatSetting(uint32_t index, float v)
{
    if (index < kFloatSettings)
        floatSettings[index] = v;
}

} // namespace ostrel_node
