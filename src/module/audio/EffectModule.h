#pragma once
// What the delay, filter, amplifier and envelope modules share: a node graph built at
// production set-up (and handed the engine context at the end of the build), stored values
// pushed to the nodes when a preset is applied and on each single change, both only once the
// graph exists; an own stream segment that is a header only; the insert chain through the
// port-reference parameters of the audio input and output for the in-place effects; and the
// small render steps every type repeats (the bypass copy, silence for the channels a cycle
// does not write, control inputs read with anything not finite taken as 0).
//
// A type derives from ModuleKit<Type, EffectModule> and supplies buildGraph, pushAll and
// pushParam; the base holds the graph and releases it (the type's extra node references go
// in releaseNodes).
//
// Threads: an engine-domain module. The graph and its buffers are made between render calls
// (set-up, buffer-size changes); render runs on the render thread and never allocates from the
// general heap, locks or does I/O (its log lines go to the domain's log ring).

#include "model/framework/PresetStamp.h"
#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
class RenderContext;
}

namespace ostrel_node {
class NodeGraph;
}

namespace ostrel_module {

class EffectModule : public ostrel_model::StandardModule {
public:
    // The own segment: its 8-byte header only.
    static constexpr uint32_t kOwnSegmentSize = 8;
    static constexpr uint32_t kAudioInPort = 192;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr int32_t kBypassOffset = 0;

    // How a type takes part in its stack's audio chain.
    enum class Chain : uint32_t {
        kNone,   // never linked
        kLinked, // linked at first set-up with the flag set; unlinked and relinked around moves
        kPlain,  // linked at first set-up, no flag, nothing around moves
    };

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOwnSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kOwnSegmentSize; }

    // --- module protocol ---
    // The framework's set-up, then the graph built anew, given the context, and the stored
    // values pushed to it.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    // The framework's part, then the stored values to the nodes (when the graph exists).
    void presetWasSet(int32_t presetNum) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    // The chain hooks, by chainKind.
    void autoConnect() override;
    void willBeDeleted() override;
    void moduleWillMove() override;
    void moduleWasMoved() override;

    ostrel_node::NodeGraph* getNodeGraph() const { return graph; }

    // Channels of `buffer` from `first` on zeroed for `frames` frames (as far as each holds).
    static void silenceChannels(ostrel_model::MediaBuffer* buffer, uint32_t first, uint32_t frames);
    // Each channel of `in` copied to `out` for `frames` frames, as many as both have; the
    // channels of `out` beyond them silent.
    static void copyChannels(ostrel_model::MediaBuffer* in, ostrel_model::MediaBuffer* out, uint32_t frames);

protected:
    EffectModule() = default;

    // --- what each type supplies ---
    virtual const char* effectClassName() const = 0;
    // Makes the nodes into `graph` (which exists); the engine context comes after.
    virtual void buildGraph(ostrel_model::EngineContext* context) = 0;
    // Every stored value that reaches a node; only called with the graph built.
    virtual void pushAll() = 0;
    // One changed value; only called with the graph built.
    virtual void pushParam(uint32_t paramId) = 0;
    // Drops the type's own node references (the graph holds the nodes themselves).
    virtual void releaseNodes() {}
    virtual Chain chainKind() const { return Chain::kNone; }
    // The input parameter the chain links through (PanVol's input is not 192).
    virtual uint32_t chainInParam() const { return kAudioInPort; }
    // After the graph's own, at a buffer-size change.
    virtual void reinitializeOwnBuffers(ostrel_model::EngineContext*) {}

    // A stored float by offset, clamped to its definition's range; a value that is not a
    // number reads as the definition's default.
    float storedFloat(int32_t offset)
    {
        return storedHeld(offset, stored.floatsHeld) ? stored.floats[offset] : storeFloatAnswer(offset);
    }
    // A stored integer by offset, clamped to its definition's range.
    int32_t storedInt(int32_t offset)
    {
        return storedHeld(offset, stored.intsHeld) ? stored.ints[offset] : storeIntAnswer(offset);
    }
    // Both keep what they answered for the first kStoredCacheSlots offsets while the current
    // preset holds the same values and the module the same definition, so a render reading
    // its settings every cycle does not look their ranges up again; any store into the preset,
    // another current preset or another definition makes the next read look again.
    static constexpr int32_t kStoredCacheSlots = 32;
    bool bypassed() { return getIntParamByOffset(kBypassOffset) != 0; }
    // This cycle's audio input and output of an in-place effect.
    struct AudioCycle {
        ostrel_model::MediaBuffer* in = nullptr;
        ostrel_model::MediaBuffer* out = nullptr;
        uint32_t frames = 0;
    };
    // Takes this cycle's buffers; true when the effect is to run. Bypassed, or not `ready`
    // (no graph), the output becomes a copy of the input (the rest silent) and the answer is
    // false; without an output nothing is written.
    bool openAudioCycle(ostrel_model::RenderContext* context, bool ready, AudioCycle* cycle);
    // This cycle's buffer of the module's first port of the media type and direction (every
    // port of these types is the first of its kind), or null. Found by index, not by id.
    ostrel_model::MediaBuffer* portBuffer(ostrel_model::RenderContext* context, uint32_t mediaType, uint32_t direction);
    // A control-rate copy of `source` in `scratch` (made for the engine's control buffer)
    // with anything not finite as 0: what the graph reads of a control input. `scratch`
    // itself without a source; null without a scratch buffer.
    static ostrel_model::MediaBuffer* cleanControl(ostrel_model::MediaBuffer* source,
                                                   ostrel_model::MediaBuffer* scratch, uint32_t frames);
    // A new retained control buffer of the context's control frames, released first when held.
    void makeControlScratch(ostrel_model::MediaBuffer*& scratch, ostrel_model::EngineContext* context);

    ostrel_node::NodeGraph* graph = nullptr; // retained

private:
    void releaseGraph();
    float readStoredFloat(int32_t offset);
    int32_t readStoredInt(int32_t offset);
    // True when the answer for `offset` is kept (its bit in `held`) and still holds. A set bit
    // implies a current preset: answers are kept only with one.
    bool storedHeld(int32_t offset, uint32_t held)
    {
        const ostrel_model::Preset* preset = getCurrPreset();
        return uint32_t(offset) < uint32_t(kStoredCacheSlots) && ((held >> uint32_t(offset)) & 1u) != 0 &&
               preset == stored.stamp.preset && preset->getWriteCount() == stored.stamp.writes &&
               StandardModule::getModuleMeta() == stored.meta;
    }
    // The slow paths: the answers dropped when the stamp or definition moved, then the read,
    // kept when it can be.
    float storeFloatAnswer(int32_t offset);
    int32_t storeIntAnswer(int32_t offset);
    // True when the cached answers still hold; else they are dropped.
    bool storedCacheHolds();

    struct StoredCache {
        ostrel_model::PresetStamp stamp;
        const ostrel_model::ModuleMeta* meta = nullptr;
        uint32_t floatsHeld = 0; // bit n: floats[n] holds offset n's answer
        uint32_t intsHeld = 0;
        float floats[kStoredCacheSlots] = {};
        int32_t ints[kStoredCacheSlots] = {};
    };
    StoredCache stored;
};

} // namespace ostrel_module
