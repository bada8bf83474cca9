#pragma once
// Lets several readers share one source: the source renders once per cycle, into the
// fan-out's own buffer, and every reader of that cycle gets the same result.
//
// Threads: engine domain; beginCycle and render run on the render thread and never allocate,
// lock or log. setEngineContext and reinitializeBuffers (which make the own buffer and log)
// run between render calls.

#include "node/Node.h"

namespace ostrel_node {

class FanoutNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("fann");
    static constexpr const char* kClassName = "FanoutNode";

    // No own buffer until the engine context arrives.
    static FanoutNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                              int32_t channels, Node* source);
    static FanoutNode* cast(Object* o) { return ostrel_base::objectCast<FanoutNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the result and the source, then the node's part.
    void deInit() override;
    // The node, its buffer, its result and its source.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Makes the own buffer: a single-channel control buffer at control rate, an audio buffer
    // with the node's channel count otherwise.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The graph calls beginCycle every cycle: it forgets that the source was rendered.
    uint32_t needsBeginCycle() override { return 1; }
    void beginCycle(ostrel_model::RenderContext*) override { rendered = 0; }
    // beginCycle only clears the flag: the graph clears it without the call (a subclass whose
    // beginCycle did more would answer null here).
    uint32_t* cycleFlag() override { return &rendered; }
    // The first call of a cycle renders the source into the own buffer; every call returns
    // that result. The buffer argument is not used.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // The first call of a cycle moves the source on without its values (the result stays the
    // last one rendered), and the cycle counts as rendered: a reader later in the cycle gets
    // that older result rather than a second run of the source. A call after a render of the
    // cycle does nothing.
    void advance(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* scratch) override;
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // The result's value; 0 before the first render.
    float getValue() override;

    // Releases the old source and retains the new one.
    void setSource(Node* node) { ostrel_base::assignRetained(source, node); }
    Node* getSource() const { return source; }
    ostrel_model::MediaBuffer* getResult() const { return result; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    uint32_t rendered = 0;
    ostrel_model::MediaBuffer* result = nullptr;
    Node* source = nullptr;
};

} // namespace ostrel_node
