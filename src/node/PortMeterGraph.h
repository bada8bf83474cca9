#pragma once
// The level meter of a port, built from nodes: two audio inputs read channels 0 and 1 of the
// port's buffer in place, each goes to control rate and through a peak envelope follower
// (attack 1 ms, release 4 ms) into a control-rate output whose first value is the level.
// installPortMeter hands the model layer the factory that builds it, so a port that turns
// metering on gets this graph without the model layer linking the node layer.
//
// Threads: engine domain only. beginCycle, render and getOutputLevel run on the render thread
// and allocate nothing, lock nothing and never log: the graph, its buffers and scratch memory
// are made when the meter is built or re-initialised (engine set-up or under the model lock).

#include "model/framework/PortMeter.h"

#include <cstdint>

namespace ostrel_model {
class EngineContext;
class MediaBuffer;
class Port;
class RenderContext;
}

namespace ostrel_node {

class AudioInputNode;
class AudioToCvNode;
class CvOutputNode;
class EnvFollowerNode;
class NodeGraph;

class PortMeterGraph : public ostrel_model::PortMeter {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pmgr");
    static constexpr const char* kClassName = "PortMeterGraph";
    static constexpr float kAttackMs = 1.0f;
    static constexpr float kReleaseMs = 4.0f;
    static constexpr uint32_t kChannels = 2;

    // A meter whose graph is built and, with a context, sized for it; retained by the caller
    // (count 1). Null when the graph cannot be built.
    static PortMeterGraph* create(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* engineContext);
    static PortMeterGraph* cast(Object* o) { return ostrel_base::objectCast<PortMeterGraph>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the graph (and with it every node).
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // --- meter operations ---
    void beginCycle(ostrel_model::RenderContext* renderContext) override;
    // Both inputs read `source` in place and the graph renders; a source that is not an audio
    // buffer with a channel list renders nothing (the levels stay as they were).
    void render(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* source) override;
    // The first value of output 0 or 1 (any other number reads 1); 0 while it has none.
    float getOutputLevel(uint32_t output) override;
    // New sizes and rates for every node.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;

    NodeGraph* getGraph() const { return graph; }
    uint32_t getInputNodeId(uint32_t channel) const { return channel < kChannels ? inputIds[channel] : 0; }
    uint32_t getOutputNodeId(uint32_t channel) const { return channel < kChannels ? outputIds[channel] : 0; }

private:
    bool build(ostrel_model::EngineContext* engineContext);
    // Input, rate conversion, follower and output for one channel; false when a node could
    // not be made.
    bool buildChannel(uint32_t channel, uint32_t controlFrames);
    // One channel's chain as one loop: what the output node's render through the follower,
    // the rate conversion and the input gives, value for value, without the calls between
    // them. Only while the chain is linked as it was built; otherwise the nodes render.
    void renderChain(ostrel_model::RenderContext* renderContext, uint32_t channel);

    struct Chain;
    // A chain linked as it was built, reading the port in place.
    static bool chainIntact(const Chain& chain);
    // Both chains as renderChain renders them, in one pass of the two followers; false (and
    // nothing rendered) unless both are intact and take the same values.
    bool renderBoth(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* source);
    // What renderBoth worked out from the links, the source and the cycle's sizes, kept for
    // the next cycles while none of them changes: a meter then only runs its followers.
    struct Settled {
        bool valid = false;
        uint32_t wiring = 0;
        ostrel_model::MediaBuffer* source = nullptr;
        uint32_t rate = 0;
        uint32_t ctlFrames = 0;
        uint32_t cycleFrames = 0;
        uint32_t taken = 0;
        uint32_t frames = 0;
        float* out[2] = {};
        uint32_t channel[2] = {};
        const float* scratch[2] = {};
    };
    bool settledFor(const ostrel_model::RenderContext& renderContext, const ostrel_model::MediaBuffer* source) const;
    // Both followers over `source`, as renderBoth runs them, from what `settled` holds.
    void followSettled(ostrel_model::MediaBuffer* source);
    // Both followers over the cycle's samples into the outputs; a move of either level is told.
    void followBoth(const float* const samples[2], uint32_t stride, uint32_t taken, float* const out[2], uint32_t frames);

    // One channel's nodes, owned by the graph (which keeps them as long as the meter lives).
    struct Chain {
        AudioInputNode* input = nullptr;
        AudioToCvNode* toControl = nullptr;
        EnvFollowerNode* follower = nullptr;
        CvOutputNode* output = nullptr;
    };

    NodeGraph* graph = nullptr;
    // True when a node of the graph has a cycle-start step (see buildChannel).
    bool cycleStep = false;
    Chain chains[kChannels] = {};
    uint32_t inputIds[kChannels] = {};
    uint32_t outputIds[kChannels] = {};
    Settled settled;
};

// Registers the factory that builds a PortMeterGraph for every port whose metering is
// enabled from now on. Called once at start-up, before ports meter.
void installPortMeter();

// The factory itself: a meter for `port` from `mm`, retained (count 1), or null.
ostrel_model::PortMeter* makePortMeter(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* engineContext,
                                       ostrel_model::Port* port);

} // namespace ostrel_node
