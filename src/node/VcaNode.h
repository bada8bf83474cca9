#pragma once
// A voltage-controlled amplifier: scales an audio source by a control-rate signal, one gain per
// control frame (control value x control amount x the volume's factor). The gain steps from
// one control frame to the next; smoothing is the control signal's business.
//
// Threads: engine domain. render runs on the render thread and never allocates or locks;
// setVolume logs and belongs between render calls (parameter changes).

#include "node/Node.h"

namespace ostrel_node {

class VcaNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("vcan");
    static constexpr const char* kClassName = "VcaNode";

    // `source` and `controlNode` retained; amount 1, volume 100 (factor 1).
    static VcaNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source, Node* controlNode);
    static VcaNode* cast(Object* o) { return ostrel_base::objectCast<VcaNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases both nodes, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Nothing depends on the engine's rates here.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // The source renders into `buffer`, the control node into its own buffer; each control
    // frame's samples of every channel are scaled by that frame's gain. Without a control
    // signal the amplifier is closed and `buffer` comes back silent. Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // A fader position; the factor is dbToGain(faderPosToDb(position)).
    void setVolume(float position);
    float getVolume() const { return volume; }
    float getVolumeFactor() const { return volumeFactor; }
    void setCvAmount(float amount) { cvAmount = amount; }
    float getCvAmount() const { return cvAmount; }
    Node* getSourceNode() const { return sourceNode; }
    Node* getControlNode() const { return controlNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    Node* sourceNode = nullptr;
    Node* controlNode = nullptr;
    float cvAmount = 1.0f;
    float volume = 100.0f;
    float volumeFactor = 1.0f;
};

} // namespace ostrel_node
