#pragma once
// Sums up to 8 input nodes, each with its own gain, at audio rate (render) or control rate
// (renderMono). The inputs render one after another through the node's own output buffer and
// are added into the destination, which the mixer always overwrites. Entries of the input
// list may be null (a free slot).
//
// Threads: engine domain. render, renderMono and renderSamples run on the render thread and
// never allocate or lock; inputs are added and buffers made between render calls.

#include "node/Node.h"

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_node {

class MixerNode : public Node {
public:
    // Shared with the parameter-modulation node.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nmix");
    static constexpr const char* kClassName = "MixerNode";
    static constexpr uint32_t kMaxInputs = 8;

    // No inputs, every gain 1.0, no output buffer until the engine context arrives.
    static MixerNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                             int32_t channelCount);
    // As above, with `first` and `second` added as inputs 0 and 1.
    static MixerNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                             int32_t channelCount, Node* first, Node* second);
    // The parameter-modulation node shares the code: only a real MixerNode comes back.
    static MixerNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the input list, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Only makes the output buffer for the context.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // Always a new output buffer, also when there was none: a single-channel control buffer
    // at control rate, else an audio buffer with the node's channel count.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // Audio rate: `buffer` = the sum of every input x its gain over the cycle's audio frames.
    // Returns `buffer`; without an own buffer it logs and leaves `buffer` as it was.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // Control rate: the same sum over the cycle's control frames of a control buffer.
    ostrel_model::MediaBuffer* renderMono(ostrel_model::RenderContext* renderContext,
                                          ostrel_model::MediaBuffer* buffer) override;
    // Single channel: the plain sum of every input's samples (no gains), each rendered into
    // the own buffer's first channel.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;
    // 1 while some input is present with a gain other than 0.
    uint32_t isActive() override;
    // 1 with its buffer and without any input: every render then clears its destination and
    // does nothing more.
    uint32_t rendersOnlyZeros() override;

    // Appends `node` (retained; null appends a free slot). Refused with a panic-level log line
    // once the list holds 8 entries.
    void addInput(Node* node);
    // Stores `node` at `index` (null clears the slot). Refused like addInput once 8 entries
    // exist, and for an index of 8 or more, which no gain belongs to.
    void addInputAt(uint32_t index, Node* node);
    // Ignored for an index of 8 or more.
    void setInputGain(uint32_t index, float gain);
    // 0.0 for an index of 8 or more.
    float getInputGain(uint32_t index) const;
    ostrel_base::ArrayList* getInputs() const { return inputs; }
    uint32_t getNumInputs() const;

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // False, with the log line, when no further input may be stored.
    bool roomForInput();

    ostrel_base::ArrayList* inputs = nullptr;
    float gains[kMaxInputs] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace ostrel_node
