#pragma once
// A single-channel feedback delay over a circular line of one second at the engine's sample
// rate: out = delayed + in, and the line takes feedback x delayed + in. The mix and delay time
// are kept for the module but do not shape the sound.
//
// Threads: engine domain; renderSamples and processSample run on the render thread and never
// allocate, lock or log. The line is made (and the old one freed) only in setEngineContext,
// between render calls.

#include "node/Node.h"

namespace ostrel_node {

class SimpleDelayNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sdln");
    static constexpr const char* kClassName = "SimpleDelayNode";
    // The line's length when the context has no sample rate.
    static constexpr uint32_t kDefaultLineCapacity = 44100;

    // No line until the first setEngineContext.
    static SimpleDelayNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    // Accepts every delay class (they share one code).
    static SimpleDelayNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Frees the line, releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new zeroed line of one second at the context's sample rate (the context is not kept). When it cannot be made the node renders
    // its input dry until a later call succeeds.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The source renders into `out`, then each sample goes through processSample. Returns `out`.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

    // One step of the line: returns the delayed sample (0 without a line).
    float processSample(float x);

    void setMix(float m) { mix = m; }
    float getMix() const { return mix; }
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
    uint32_t getWriteIndex() const { return writeIndex; }
    bool hasLine() const { return line != nullptr; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void freeLine();

    Node* sourceNode = nullptr;
    float mix = 0.5f;
    float feedback = 0.5f;
    float delayTime = 100.0f;
    float* line = nullptr;
    uint32_t lineCapacity = 0;
    uint32_t lineLength = 0;
    uint32_t writeIndex = 0;
};

} // namespace ostrel_node
