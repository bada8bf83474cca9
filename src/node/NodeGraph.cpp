#include "node/NodeGraph.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Visitor.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/BufferNode.h"
#include "node/Node.h"

#include <algorithm>
#include <typeinfo>

namespace ostrel_node {

using ostrel_model::MediaBuffer;

NodeGraph* NodeGraph::create(ostrel_base::MemoryManager* mm)
{
    NodeGraph* graph = Object::construct<NodeGraph>(mm);
    if (graph)
        graph->initGraph();
    return graph;
}

void NodeGraph::initGraph()
{
    initAutoreleased();
    nextId = 1;
    ostrel_base::MemoryManager* mm = ownerManager();
    lookupKey = ostrel_base::Integer::create(mm, 0, 0);
    nodeMap = ostrel_base::HashMap::create(mm, 0, kMapBuckets);
    outputNodes = ostrel_base::ArrayList::create(mm, 0, kOutputListCapacity);
    cycleNodes = ostrel_base::ArrayList::create(mm, 0, kCycleListCapacity);
    nodesById = ostrel_base::ArrayList::create(mm, 0, kCycleListCapacity);
}

void NodeGraph::deInit()
{
    ostrel_base::releaseAndClear(outputNodes);
    ostrel_base::releaseAndClear(cycleNodes);
    if (cycleEntries)
        ostrel_base::freeOwnedBlock(MM(), cycleEntriesFrom, sizeof(CycleEntry) * cycleEntryCapacity, cycleEntries);
    cycleEntries = nullptr;
    cycleEntryCount = cycleEntryCapacity = cycleCallCount = 0;
    cycleEntriesFrom = nullptr;
    if (nodesById) {
        // Bare pointers (the map holds the nodes): cleared, not released.
        for (uint32_t i = 0; i < nodesById->size(); ++i)
            nodesById->clearUnretained(i);
        ostrel_base::releaseAndClear(nodesById);
    }
    ostrel_base::releaseAndClear(nodeMap);
    ostrel_base::releaseAndClear(lookupKey);
    Object::deInit();
}

void NodeGraph::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (nodeMap)
        visitor->visit(nodeMap, arg);
    if (outputNodes)
        visitor->visit(outputNodes, arg);
    if (cycleNodes)
        visitor->visit(cycleNodes, arg);
    if (nodesById)
        visitor->visit(nodesById, arg);
}

template <class F>
void NodeGraph::forEachNode(F apply)
{
    if (!nodeMap)
        return;
    // The map's own walk allocates nothing and stays valid if a node is added meanwhile.
    for (auto it = nodeMap->begin(); it != nodeMap->end(); ++it)
        apply(static_cast<Node*>(it->value));
}

void NodeGraph::setEngineContext(ostrel_model::EngineContext* engineContext)
{
    forEachNode([engineContext](Node* node) { node->setEngineContext(engineContext); });
}

void NodeGraph::reset()
{
    forEachNode([](Node* node) { node->resetHook(); });
}

void NodeGraph::beginCycle(ostrel_model::RenderContext* renderContext)
{
    // Every graph (each port meter's and voice's among them) is asked this on every cycle.
    // Most have no per-cycle node at all, and most per-cycle nodes only clear a flag: a store
    // each, no call. Nothing can see in which order flags alone are cleared.
    if (cycleEntryCount == 0)
        return;
    if (cycleCallCount != 0) {
        beginCycleInOrder(renderContext);
        return;
    }
    for (const CycleEntry *e = cycleEntries, *end = cycleEntries + cycleEntryCount; e != end; ++e)
        *e->flag = 0;
}

void NodeGraph::beginCycleInOrder(ostrel_model::RenderContext* renderContext)
{
    for (const CycleEntry *e = cycleEntries, *end = cycleEntries + cycleEntryCount; e != end; ++e) {
        if (e->flag)
            *e->flag = 0;
        else
            e->node->beginCycle(renderContext);
    }
}

uint32_t NodeGraph::addCycleEntry(Node* node)
{
    if (cycleEntryCount == cycleEntryCapacity) {
        const uint32_t capacity = cycleEntryCapacity ? cycleEntryCapacity * 2 : kCycleListCapacity;
        ostrel_base::MemoryManager* from = nullptr;
        auto* grown = static_cast<CycleEntry*>(
            ostrel_base::allocOwnedBlock(MM(), sizeof(CycleEntry) * capacity, &from));
        if (!grown)
            return 0;
        if (cycleEntries) {
            std::copy(cycleEntries, cycleEntries + cycleEntryCount, grown);
            ostrel_base::freeOwnedBlock(MM(), cycleEntriesFrom, sizeof(CycleEntry) * cycleEntryCapacity, cycleEntries);
        }
        cycleEntries = grown;
        cycleEntryCapacity = capacity;
        cycleEntriesFrom = from;
    }
    uint32_t* flag = node->cycleFlag();
    cycleEntries[cycleEntryCount++] = CycleEntry{node, flag};
    if (!flag)
        ++cycleCallCount;
    return 1;
}

void NodeGraph::render(ostrel_model::RenderContext* renderContext)
{
    const uint32_t n = outputNodes->ArrayList::size();
    for (uint32_t i = 0; i < n; ++i)
        static_cast<OutputNode*>(outputNodes->ArrayList::get(i))->renderOutput(renderContext);
}

void NodeGraph::reinitializeBuffers(ostrel_model::EngineContext* engineContext)
{
    forEachNode([engineContext](Node* node) { node->reinitializeBuffers(engineContext); });
}

uint32_t NodeGraph::addNode(Node* node)
{
    if (!node)
        return 0;
    const uint32_t id = nextId++;
    node->setId(id);
    nodeMap->set(ostrel_base::Integer::create(ownerManager(), int32_t(id)), node);
    nodesById->setUnretained(id - 1, node);
    if (node->needsBeginCycle()) {
        cycleNodes->add(node);
        if (!addCycleEntry(node))
            log("NodeGraph.addNode, no memory for the per-cycle entry\n");
    }
    return id;
}

Node* NodeGraph::getNode(uint32_t id)
{
    // Id 0 wraps to an index past the list, which answers null like any unknown id. The list
    // is a plain ArrayList the graph makes: read without the virtual call.
    return static_cast<Node*>(nodesById->ArrayList::get(id - 1));
}

uint32_t NodeGraph::getNodeCount() const { return nodeMap ? nodeMap->size() : 0; }

namespace {

// An audio buffer with a channel list: what the audio boundary nodes can work with.
bool isChannelBuffer(MediaBuffer* buffer)
{
    return buffer && buffer->getType() == MediaBuffer::kMediaAudio &&
           audioFormOf(buffer) != nullptr;
}

} // namespace

void NodeGraph::setBufferForInputNode(uint32_t id, MediaBuffer* buffer)
{
    Node* node = getNode(id);
    if (!isChannelBuffer(buffer) || !node || node->getTypeCode() != AudioInputNode::kTypeCode) {
        log("NodeGraph.setBufferForInputNode, invalid buffer type!\n");
        return;
    }
    // A module hands the same buffer in cycle after cycle: no retain and release for that.
    if (node->getBuffer() != buffer)
        node->setBuffer(buffer);
}

void NodeGraph::setBufferForOutputNode(uint32_t id, MediaBuffer* buffer)
{
    Node* node = getNode(id);
    // CvOutputNode shares the code but renders into a control buffer of its own. The exact
    // class is the common case and a pointer compare; only other classes pay for the full
    // code and class tests.
    const bool audioOutput = node && (typeid(*node) == typeid(AudioOutputNode) ||
                                      (node->getTypeCode() == AudioOutputNode::kTypeCode &&
                                       dynamic_cast<AudioOutputNode*>(node)));
    if (!isChannelBuffer(buffer) || !audioOutput) {
        log("NodeGraph.setBufferForOutputNode, invalid buffer type!\n");
        return;
    }
    if (node->getBuffer() != buffer)
        node->setBuffer(buffer);
}

OutputNode* NodeGraph::creatOutputNode(Node* source, uint32_t type, uint32_t channelIndex, uint32_t elementSize,
                                       uint32_t frames)
{
    OutputNode* node = nullptr;
    if (type == MediaBuffer::kMediaAudio) {
        node = AudioOutputNode::create(ownerManager(), this, nullptr, source, channelIndex);
    } else if (type == MediaBuffer::kMediaCv) {
        MediaBuffer* buffer = MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv, elementSize, frames);
        if (buffer)
            node = CvOutputNode::create(ownerManager(), this, buffer, source);
    } else {
        log("NodeGraph.creatOutputNode, invalid type\n");
        return nullptr;
    }
    if (node)
        outputNodes->add(node);
    return node;
}

OutputNode* NodeGraph::creatOutputNode(Node* source, uint32_t type, uint32_t elementSize, uint32_t frames)
{
    return creatOutputNode(source, type, 0, elementSize, frames);
}

} // namespace ostrel_node
