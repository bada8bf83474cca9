#pragma once
// A peak envelope follower with separate attack and release times, per channel (at most 8),
// at audio or control rate: e = k x (e - |x|) + |x|, with the attack coefficient while the
// input rises above the envelope and the release coefficient otherwise. Envelopes run on from
// cycle to cycle.
//
// Threads: engine domain; the render operations run on the render thread and never allocate,
// lock or log. setEngineContext, setAttack and setRelease compute coefficients (exp) and
// belong to set-up or event handling.

#include "node/Node.h"

namespace ostrel_node {

class EnvFollowerNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nevf");
    static constexpr const char* kClassName = "EnvFollowerNode";
    static constexpr uint32_t kMaxChannels = 8;

    // The times are stored; coefficients follow once an engine context is set.
    static EnvFollowerNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source, float attackMs,
                                   float releaseMs);
    static EnvFollowerNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                                   Node* source, float attackMs, float releaseMs);
    static EnvFollowerNode* cast(Object* o) { return ostrel_base::objectCast<EnvFollowerNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Stores the context and computes both coefficients for the node's rate.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The source renders into `out`; the envelope of its result (channel 0) replaces it.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;
    // The source renders into the node's own buffer; the envelope of each of its channels goes
    // to the same channel of `buffer` (the own buffer when null), over the call's frames at
    // the node's rate. Returns the destination.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // The envelope of `frames` samples of `in` into `out` (which may be `in`), carrying the
    // channel's envelope on; a channel past the eighth is not followed (nothing written).
    virtual void processChannel(const float* in, float* out, uint32_t channel, uint32_t frames);
    void processChannelFor(ostrel_model::RenderContext* renderContext, const float* in, float* out, uint32_t channel,
                           uint32_t frames);
    // What this class's processChannel on channel 0 gives when `out` first takes every
    // stride-th sample of `in` for its first `taken` values (the rest keep what they hold):
    // a rate conversion and the follower as one loop. `in` and `out` must not overlap.
    void followEveryNth(const float* in, uint32_t stride, uint32_t taken, float* out, uint32_t frames);
    // a.followEveryNth(inA, ..., outA, frames) and b.followEveryNth(inB, ..., outB, frames) in
    // one loop (a stereo meter's two followers): the same values, the two envelopes carried
    // on side by side. No input or output may overlap another.
    static void followEveryNthPair(EnvFollowerNode& a, EnvFollowerNode& b, const float* inA, const float* inB,
                                   uint32_t stride, uint32_t taken, float* outA, float* outB, uint32_t frames);

    // Times in milliseconds; with a context set the coefficient is recomputed at once.
    void setAttack(float ms);
    float getAttack() const { return attackMs; }
    void setRelease(float ms);
    float getRelease() const { return releaseMs; }
    float getAttackCoefficient() const { return attackCoef; }
    float getReleaseCoefficient() const { return releaseCoef; }
    float getEnvelope(uint32_t channel) const { return channel < kMaxChannels ? envelope[channel] : 0.0f; }
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initFollower(NodeGraph* graph, Node* source, float attack, float release);
    // Envelope frames per second at the node's rate; 0 without a usable context.
    double effectiveRate() const;
    // exp(-1000 / (ms x rate)); 0 (follow at once) for a time or rate that is not positive.
    float coefficientFor(float ms) const;

    Node* sourceNode = nullptr;
    float attackMs = 1.0f;
    float releaseMs = 2.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float envelope[kMaxChannels] = {};
};

} // namespace ostrel_node
