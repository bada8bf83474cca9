#pragma once
// Turns an audio-rate source into a control-rate signal by taking the first sample of every
// control period (R audio samples, R the engine's control rate).
//
// Threads: engine domain; the render operations run on the render thread and never allocate,
// lock or log: the scratch samples and scratch buffer the source renders into are made in
// reinitializeBuffers, between render calls.

#include "node/Node.h"

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_node {

class AudioToCvNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("na2c");
    static constexpr const char* kClassName = "AudioToCvNode";

    // No scratch memory until the first setEngineContext.
    static AudioToCvNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    static AudioToCvNode* cast(Object* o) { return ostrel_base::objectCast<AudioToCvNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Frees the scratch samples, releases the scratch buffer and the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Sizes the scratch memory for the context (reinitializeBuffers); the context is not kept.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The node's buffer as every node's, then new zeroed scratch samples and a new one-channel
    // scratch buffer of the engine's audio frames per buffer.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // The source renders the call's audio frames into the scratch samples; out[i] = sample
    // i x R, for as many of the `frames` values as the source's samples reach (the rest of
    // `out` is left alone). `out` untouched before the scratch memory exists.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;
    // The source renders into the scratch buffer; each channel of an audio `buffer` (each the
    // source delivers), or the view of any other buffer from the source's channel 0, gets the
    // call's control frames. Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // Nothing of its own moves: the source alone is moved on, where render would render it.
    void advance(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer) override;

    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }
    float* getScratchSamples() const { return scratchSamples; }
    uint32_t getScratchFrames() const { return scratchFrames; }
    ostrel_model::MediaBufferAudio* getScratchBuffer() const { return scratchBuffer; }

protected:
    const char* nodeClassName() const override { return "Audio2Cv"; }

private:
    void freeScratchSamples();

    Node* sourceNode = nullptr;
    float* scratchSamples = nullptr;
    uint32_t scratchFrames = 0;
    ostrel_model::MediaBufferAudio* scratchBuffer = nullptr;
};

} // namespace ostrel_node
