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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Two followers in the lanes of one vector: each lane does envFollowerStep's arithmetic in
// the same order (the absolute value, the compare picking the coefficient, the multiply and
// the add), so both envelopes come out bit for bit as one follower at a time gives them,
// at about half the instructions.
namespace follower_lanes {

using FollowerLanes = float __attribute__((vector_size(8)));
using FollowerMask = int32_t __attribute__((vector_size(8)));

inline FollowerLanes followerStepLanes(FollowerLanes e, FollowerLanes v, FollowerLanes attack, FollowerLanes release)
{
    const FollowerLanes x = FollowerLanes(FollowerMask(v) & FollowerMask{0x7fffffff, 0x7fffffff});
    const FollowerMask rising = e < x;
    const FollowerLanes k = FollowerLanes((FollowerMask(attack) & rising) | (FollowerMask(release) & ~rising));
    return k * (e - x) + x;
}

using FollowerQuad = float __attribute__((vector_size(16)));
constexpr uint32_t kMeterSteps = 8;

// Four steps' lanes as four values of each follower.
inline void storeFour(const FollowerLanes step[4], float* outA, float* outB)
{
    const FollowerQuad low = __builtin_shufflevector(step[0], step[1], 0, 2, 1, 3);
    const FollowerQuad high = __builtin_shufflevector(step[2], step[3], 0, 2, 1, 3);
    const FollowerQuad first = __builtin_shufflevector(low, high, 0, 1, 4, 5);
    const FollowerQuad second = __builtin_shufflevector(low, high, 2, 3, 6, 7);
    memcpy(outA, &first, sizeof first);
    memcpy(outB, &second, sizeof second);
}

} // namespace follower_lanes

// Inline: a session's meters call it for every metered port every cycle, and the call with its
// nine arguments weighs as much as a good part of the loop.
inline void EnvFollowerNode::followEveryNthPair(EnvFollowerNode& a, EnvFollowerNode& b, const float* inA,
                                                const float* inB, uint32_t stride, uint32_t taken, float* outA,
                                                float* outB, uint32_t frames)
{
    using namespace follower_lanes;
    const FollowerLanes attack{a.attackCoef, b.attackCoef};
    const FollowerLanes release{a.releaseCoef, b.releaseCoef};
    FollowerLanes e{a.envelope[0], b.envelope[0]};
    const uint32_t n = std::min(taken, frames);
    if (n == kMeterSteps && frames == kMeterSteps) {
        // A meter's usual cycle (64 frames at control rate 8): the steps written out in full.
        FollowerLanes step[kMeterSteps];
        const float* a0 = inA;
        const float* b0 = inB;
        for (uint32_t k = 0; k < kMeterSteps; ++k) {
            e = followerStepLanes(e, FollowerLanes{*a0, *b0}, attack, release);
            a0 += stride;
            b0 += stride;
            step[k] = e;
        }
        storeFour(step, outA, outB);
        storeFour(step + 4, outA + 4, outB + 4);
        a.envelope[0] = e[0];
        b.envelope[0] = e[1];
        return;
    }
    uint32_t i = 0;
    // Four steps at a time, their values stored four to a follower: the lanes' values go out
    // in two wide stores instead of eight narrow ones.
    for (; i + 4 <= n; i += 4) {
        FollowerLanes step[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const size_t at = size_t(i + k) * stride;
            e = followerStepLanes(e, FollowerLanes{inA[at], inB[at]}, attack, release);
            step[k] = e;
        }
        storeFour(step, outA + i, outB + i);
    }
    for (; i < n; ++i) {
        e = followerStepLanes(e, FollowerLanes{inA[size_t(i) * stride], inB[size_t(i) * stride]}, attack, release);
        outA[i] = e[0];
        outB[i] = e[1];
    }
    for (; i < frames; ++i) {
        e = followerStepLanes(e, FollowerLanes{outA[i], outB[i]}, attack, release);
        outA[i] = e[0];
        outB[i] = e[1];
    }
    a.envelope[0] = e[0];
    b.envelope[0] = e[1];
}

} // namespace ostrel_node
