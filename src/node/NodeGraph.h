#pragma once
// The graph of DSP nodes a module owns: it numbers its nodes, finds them by number, knows
// which nodes are outputs and drives a cycle. Edges are not stored here: each node retains
// the nodes it reads, and the output nodes pull their sources recursively.
//
// Threads: engine domain only. beginCycle, render, getNode and the buffer hand-ins run on the
// render thread and allocate nothing (the per-cycle, output and id lists are built in advance;
// a look-up by id is an index into the id list, since ids are handed out in sequence and
// never reused); building, setEngineContext, reset and reinitializeBuffers run between render
// calls.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class HashMap;
class Integer;
class RandomNumber;
}

namespace ostrel_model {
class EngineContext;
class MediaBuffer;
class RenderContext;
}

namespace ostrel_node {

class Node;
class OutputNode;

class NodeGraph : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("graf");
    static constexpr const char* kClassName = "NodeGraph";
    static constexpr uint32_t kMapBuckets = 21;
    static constexpr uint32_t kOutputListCapacity = 4;
    static constexpr uint32_t kCycleListCapacity = 16;

    // An empty graph; the first node gets id 1. Autoreleased.
    static NodeGraph* create(ostrel_base::MemoryManager* mm);
    static NodeGraph* cast(Object* o) { return ostrel_base::objectCast<NodeGraph>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the map (and with it the nodes), the lists and the look-up key.
    void deInit() override;
    // The graph, its map and its lists.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // --- graph operations, in this order ---
    // Every node of the graph.
    virtual void setEngineContext(ostrel_model::EngineContext* engineContext);
    // Every node's resetHook.
    virtual void reset();
    // The beginCycle of every node that asked for it, in registration order (a node whose
    // beginCycle only clears a flag has the flag cleared, without the call).
    virtual void beginCycle(ostrel_model::RenderContext* renderContext);
    // Every output node's renderOutput, in creation order.
    virtual void render(ostrel_model::RenderContext* renderContext);
    // Every node of the graph.
    virtual void reinitializeBuffers(ostrel_model::EngineContext* engineContext);

    // Numbers `node` with the next id (ids are never reused) and keeps it; a node whose
    // needsBeginCycle answers 1 now joins the per-cycle list, with the flag its cycleFlag
    // names. Returns the id (0 for null).
    uint32_t addNode(Node* node);
    // The node numbered `id`, or null.
    Node* getNode(uint32_t id);
    uint32_t getNodeCount() const;
    // Hands the audio buffer of this cycle to an AudioInputNode / AudioOutputNode; anything
    // else (another media type, a buffer without channels, a node of another class) is
    // logged and changes nothing.
    void setBufferForInputNode(uint32_t id, ostrel_model::MediaBuffer* buffer);
    void setBufferForOutputNode(uint32_t id, ostrel_model::MediaBuffer* buffer);
    // A new output node reading `source`: media type 2 makes an AudioOutputNode on
    // `channelIndex` without a buffer (the module hands one in per cycle); type 0 a
    // CvOutputNode over a new control buffer of `elementSize`-byte frames. Any other type is
    // logged and gives null. The node joins the output list.
    OutputNode* creatOutputNode(Node* source, uint32_t type, uint32_t channelIndex, uint32_t elementSize,
                                uint32_t frames);
    OutputNode* creatOutputNode(Node* source, uint32_t type, uint32_t elementSize, uint32_t frames);
    ostrel_base::ArrayList* getOutputNodes() const { return outputNodes; }

    // The owning module's random-number generator (not retained), for nodes that draw
    // random values.
    void setRng(ostrel_base::RandomNumber* generator) { rng = generator; }
    ostrel_base::RandomNumber* getRng() const { return rng; }

    // Moves on whenever a node of the graph changes its links (Node::getWiringGeneration).
    uint32_t getWiringGeneration() const { return wiringGeneration; }
    void wiringChanged() { ++wiringGeneration; }

private:
    void initGraph();
    // Calls `apply` for every node of the map, in map order.
    template <class F>
    void forEachNode(F apply);

    // One per-cycle node: its flag to clear, or (no flag) the node whose beginCycle to call.
    struct CycleEntry {
        Node* node;
        uint32_t* flag;
    };
    // beginCycle with calls among the entries: flags and calls in registration order. Out of
    // line, so the common cases take no register saves.
    __attribute__((noinline)) void beginCycleInOrder(ostrel_model::RenderContext* renderContext);
    // Appends to the per-cycle entries, growing their block; 0 when no block could be had.
    uint32_t addCycleEntry(Node* node);

    uint32_t nextId = 1;
    uint32_t wiringGeneration = 0;
    // The per-cycle nodes as a flat block the cycle walks without the list's calls and
    // checks; the nodes themselves are held by cycleNodes. From allocOwnedBlock.
    CycleEntry* cycleEntries = nullptr;
    uint32_t cycleEntryCount = 0;
    uint32_t cycleEntryCapacity = 0;
    // Entries without a flag, whose beginCycle is called.
    uint32_t cycleCallCount = 0;
    ostrel_base::MemoryManager* cycleEntriesFrom = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    ostrel_base::HashMap* nodeMap = nullptr;
    ostrel_base::ArrayList* outputNodes = nullptr;
    ostrel_base::ArrayList* cycleNodes = nullptr;
    // Every node at index id - 1, unretained (the map holds them, and nodes never leave a
    // graph): the render-time look-up, where the map's hashing and key comparisons cost
    // hundreds of instructions per call.
    ostrel_base::ArrayList* nodesById = nullptr;
    ostrel_base::RandomNumber* rng = nullptr;
};

} // namespace ostrel_node
