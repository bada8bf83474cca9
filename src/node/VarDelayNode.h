#pragma once
// A single-channel feedback delay over a circular line of one second of samples at the
// engine's rate, with a wet/dry mix: out = delayed x mix + in x (1 - mix); the line takes
// feedback x delayed + in. Read and write positions start together and advance together, so
// the echo comes after the whole line; the delay time is kept for the module but does not
// move the read position.
//
// Threads: engine domain; renderSamples and processSample run on the render thread and never
// allocate, lock or log. The line is made (and the old one freed) only in setEngineContext,
// between render calls.

#include "node/Node.h"

namespace ostrel_node {

class VarDelayNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sdln");
    static constexpr const char* kClassName = "VarDelayNode";

    // No line until the first setEngineContext.
    static VarDelayNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    // The delays share one code; only a VarDelayNode comes back.
    static VarDelayNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Frees the line, releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new zeroed line of one second at the context's sample rate, both positions back to
    // the start (the context is not kept). Without a line (no usable rate, or no memory) the
    // node renders as if the line were silent until a later call succeeds.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The source renders into `out`, then each sample goes through the line. Returns `out`.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

    // One step of the line for input `x`; returns the new write index.
    uint32_t processSample(float x);

    // 0 = dry only, 1 = delayed only.
    void setWetDryMix(float m) { mix = m; }
    float getWetDryMix() const { return mix; }
    void setFeedback(float f) { feedback = f; }
    float getFeedback() const { return feedback; }
    void setDelayTime(float t) { delayTime = t; }
    float getDelayTime() const { return delayTime; }
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }
    uint32_t getLineLength() const { return lineLength; }
    float getReadPosition() const { return readPosition; }
    uint32_t getWriteIndex() const { return writeIndex; }
    float getSamplePeriod() const { return samplePeriod; }
    bool hasLine() const { return line != nullptr; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void freeLine();
    // One step; returns the delayed sample (0 without a line).
    float step(float x);

    Node* sourceNode = nullptr;
    float mix = 0.5f;
    float feedback = 0.5f;
    float delayTime = 100.0f;
    float samplePeriod = 0.0f;
    float* line = nullptr;
    uint32_t lineCapacity = 0;
    uint32_t lineLength = 0;
    float readPosition = 0.0f;
    uint32_t writeIndex = 0;
};

} // namespace ostrel_node
