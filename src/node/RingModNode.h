#pragma once
// A ring modulator: multiplies its source by an internal sine carrier (default 220 Hz) scaled
// by an amount (default 2) and mixes the product with the dry signal (wet/dry mix, default 1:
// product only). The carrier runs on from cycle to cycle.
//
// Threads: engine domain; renderSamples runs on the render thread and never allocates, locks
// or logs.

#include "node/Node.h"
#include "node/SineRecursion.h"

namespace ostrel_node {

class RingModNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nrgm");
    static constexpr const char* kClassName = "RingModNode";

    static RingModNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    static RingModNode* cast(Object* o) { return ostrel_base::objectCast<RingModNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Takes the context's sample rate and recomputes the carrier from its frequency and
    // phase; the context is not kept.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The source renders into `out` (without a source `out` is the input as it stands), then
    // out = m x in x carrier x amount + in x (1 - m). Returns `out`.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

    void setCarrierFrequency(float hz) { carrier.setFrequency(hz); }
    float getCarrierFrequency() const { return carrier.frequency; }
    // 0 = dry only, 1 = product only.
    void setWetDryMix(float m) { mix = m; }
    float getWetDryMix() const { return mix; }
    void setAmount(float a) { amount = a; }
    float getAmount() const { return amount; }
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    Node* sourceNode = nullptr;
    float mix = 1.0f;
    float amount = 2.0f;
    SineRecursion carrier;
};

} // namespace ostrel_node
