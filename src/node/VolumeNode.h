#pragma once
// Scales an audio source by a volume (a fader position), gliding to a new volume instead of
// jumping: per sample the gain moves by g = g x s + target x (1 - s), s = 0.99, so a change
// takes a few hundred samples and never clicks. The gain starts at 0 and runs on across
// cycles. smoothGain is that step, shared with PanVolNode.
//
// Threads: engine domain. render runs on the render thread and never allocates or locks;
// setVolume logs and belongs between render calls (parameter changes).

#include "node/Node.h"

namespace ostrel_node {

// One step of the smoothed gain. The target's share is formed in double precision, the way
// the gain has always been computed, so the glide lands on the same values.
inline float smoothGain(float g, float s, double targetShare)
{
    return float(double(g * s) + targetShare);
}

// Below this distance from the target the gain stops gliding and is used as it is.
constexpr float kGainSettled = 0.0001f;

class VolumeNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("voln");
    static constexpr const char* kClassName = "VolumeNode";
    static constexpr float kSmoothing = 0.99f;

    // `source` retained; volume 100, gain 0 gliding to 1.
    static VolumeNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    static VolumeNode* cast(Object* o) { return ostrel_base::objectCast<VolumeNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The glide is counted in samples; nothing depends on the engine's rates.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // The source renders into `buffer`; every channel is scaled by the gliding gain (all
    // channels by the same glide). Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // A fader position; the target gain becomes dbToGain(faderPosToDb(position)).
    void setVolume(float position);
    float getVolume() const { return volume; }
    float getCurrentGain() const { return currentGain; }
    float getTargetGain() const { return targetGain; }
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // Channels of `from` times the gliding gain into `to`, from the current gain; stores the
    // gain reached.
    void renderRamp(ostrel_model::MediaBuffer* from, ostrel_model::MediaBuffer* to, uint32_t channels, uint32_t n);

    Node* sourceNode = nullptr;
    float volume = 100.0f;
    float currentGain = 0.0f;
    float targetGain = 1.0f;
    float smoothing = kSmoothing;
};

} // namespace ostrel_node
