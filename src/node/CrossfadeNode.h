#pragma once
// Mixes a dry input (input 0) against one or more wet inputs by a fade value:
// out = (1 - fade) x dry + fade x each wet input. The inputs render through the node's own
// output buffer, which the owner sets (setBuffer) to a multichannel buffer of the engine.
//
// Threads: engine domain; render and renderSamples run on the render thread and never
// allocate, lock or log. Inputs are added between render calls.

#include "node/Node.h"

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class InputNode;

class CrossfadeNode : public Node {
public:
    // The tap nodes share this code.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nxfd");
    static constexpr const char* kClassName = "CrossfadeNode";
    static constexpr uint32_t kInputCapacity = 8;

    // Dry and wet inputs, in this order; fade 0.5.
    static CrossfadeNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* dryNode, Node* wetNode);
    // No inputs yet; fade 0.5.
    static CrossfadeNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    // Only a real CrossfadeNode comes back, not a node that shares its code.
    static CrossfadeNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the inputs, then the node's part.
    void deInit() override;
    // The node, its buffer and its inputs.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // The weighted sum of the inputs over the cycle's audio frames of every channel of `out`;
    // returns `out`. Without an own buffer there is nowhere to render the inputs apart from
    // the sum, so `out` is left silent.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // Single channel: the unweighted sum of every input's samples, each rendered through
    // the own buffer's first channel (silence without one that holds `frames`).
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

    // Appends an input (retained).
    void addInput(Node* node);
    ostrel_base::ArrayList* getInputs() const { return inputs; }
    void setFade(float value) { fade = value; }
    float getFade() const { return fade; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initCrossfade(NodeGraph* owner);
    // Each channel of `out` += gain x the input's channel, over at most `n` frames.
    void accumulate(ostrel_model::AudioBufferList* in, float gain, ostrel_model::MediaBuffer* out,
                    uint32_t outChannels, uint32_t n);
    // Inputs 0 and 1 into the zeroed `out` in one pass, when the dry input's samples are a
    // handed-in buffer that rendering the wet input cannot touch; false (nothing rendered
    // but the dry input, which renders nothing) when they are not.
    bool mixHandedInDry(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* out, uint32_t n);

    float fade = 0.5f;
    ostrel_base::ArrayList* inputs = nullptr;
    // Set as inputs are added (the list holds them): input 0 when it is a plain InputNode or
    // AudioInputNode (its render only hands out its buffer), and input 1.
    InputNode* dryInput = nullptr;
    Node* wetInput = nullptr;
    // The wet input is a plain input node too: its buffer is what its render hands out.
    bool wetPlain = false;
};

} // namespace ostrel_node
