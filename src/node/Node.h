#pragma once
// The base of every DSP node. A module renders its signals through a small graph of nodes
// that it builds once, at set-up: each node has an output buffer, a render rate, an output
// mode and a channel count, holds (retains) the nodes it reads, and renders when the node
// that reads it asks (pull model). The graph's output nodes start the pulls.
//
// Nodes are never streamed and cannot be cloned.
//
// Threads: engine domain only. Render operations run on the engine's render thread and never
// allocate, lock or log to standard I/O directly; nodes, their buffers and graphs are made
// and re-initialised between render calls (set-up, or under the engine's model lock).

#include "base/Object.h"
#include "model/framework/MediaBufferAudio.h"

#include <cstdint>
#include <typeinfo>

namespace ostrel_model {
class EngineContext;
class RenderContext;
}

namespace ostrel_node {

class NodeGraph;

class Node : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("node");
    static constexpr const char* kClassName = "Node";

    // Render rates.
    static constexpr uint32_t kAudioRate = 1;
    static constexpr uint32_t kControlRate = 2;
    // Output modes: add into the destination, or overwrite it.
    static constexpr uint32_t kOutputAdd = 0;
    static constexpr uint32_t kOutputReplace = 1;
    // What a negative channel count stands for.
    static constexpr uint32_t kDefaultWideChannels = 8;

    // Accepts every node class.
    static Node* cast(Object* o);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the output buffer.
    void deInit() override;
    // The node, then its output buffer.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Nodes hold running DSP state: they log "<class>.clone, NIY!!" and answer null.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    // The class name.
    void print() override;

    // --- node operations, in this order ---
    // Stores the context. Nodes with rate-dependent state recompute it here instead.
    virtual void setEngineContext(ostrel_model::EngineContext* engineContext);
    // Called by NodeGraph::reset; empty.
    virtual void resetHook() {}
    // Clears running state (filter memory, delay lines, envelope stage); empty here.
    virtual void resetState() {}
    // Once per cycle before any rendering, for nodes whose needsBeginCycle answered 1.
    virtual void beginCycle(ostrel_model::RenderContext*) {}
    // Renders `frames` single-channel frames into `out` and returns the array holding the
    // result: `out`, unless the node says it hands out memory of its own. Here: `out`
    // untouched.
    virtual float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames);
    // Renders into `buffer` (usually the node's own buffer or the reader's) and returns the
    // buffer holding the result. Here: `buffer` untouched.
    virtual ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                              ostrel_model::MediaBuffer* buffer);
    // The cycle's render for a reader that wants none of its values: the node's running state
    // moves on exactly as render would move it, while what it hands out may stay as it was.
    // Here: render into `scratch`.
    virtual void advance(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* scratch)
    {
        render(renderContext, scratch);
    }
    // A single-channel (media type 0) result; here: render.
    virtual ostrel_model::MediaBuffer* renderMono(ostrel_model::RenderContext* renderContext,
                                                  ostrel_model::MediaBuffer* buffer);
    // The samples of `input` rendered mono into `buffer` (null when its result is not of
    // media type 0); without an input, `buffer` zeroed. Null when there is nothing to return.
    virtual float* getInputSamples(Node* input, ostrel_model::RenderContext* renderContext,
                                   ostrel_model::MediaBuffer* buffer);
    // The channels of `input` rendered into `buffer` (null when its result is not audio);
    // without an input, `buffer` zeroed, or null without a buffer.
    virtual ostrel_model::AudioBufferList* getInputChannels(Node* input, ostrel_model::RenderContext* renderContext,
                                                            ostrel_model::MediaBuffer* buffer);
    // Asked once, when the node joins a graph.
    virtual uint32_t needsBeginCycle() { return 0; }
    // Asked once with needsBeginCycle, of a node that needs it: the flag its beginCycle does
    // nothing but set to 0, which the graph then clears itself every cycle instead of
    // calling beginCycle; null (here) when beginCycle does more.
    virtual uint32_t* cycleFlag() { return nullptr; }
    // The engine's buffer size changed: a node with an output buffer gets a new one.
    virtual void reinitializeBuffers(ostrel_model::EngineContext* engineContext);
    // A new autoreleased buffer of the template's media type sized for the engine (an audio
    // buffer with the template's channels for media type 2); null when it cannot be made.
    virtual ostrel_model::MediaBuffer* makeBuffer(ostrel_model::EngineContext* engineContext,
                                                  ostrel_model::MediaBuffer* templateBuffer);
    // The node's current single value.
    virtual float getValue() { return 0.0f; }
    // The channel count; a negative stored count reads as 8.
    virtual uint32_t getNumChannels();
    // 0 while the node has nothing to contribute.
    virtual uint32_t isActive() { return 1; }
    // 1 when every render of the node writes only zeros and moves no running state, its own
    // or another node's: a reader may then take zeros without calling it. 0 here.
    virtual uint32_t rendersOnlyZeros() { return 0; }

    // --- plain accessors ---
    uint32_t getId() const { return id; }
    // Only NodeGraph::addNode numbers nodes.
    void setId(uint32_t value) { id = value; }
    ostrel_model::EngineContext* getEngineContext() const { return engineContext; }
    NodeGraph* getGraph() const { return graph; }
    // Releases the old buffer and retains the new one.
    void setBuffer(ostrel_model::MediaBuffer* buffer);
    // Moves on whenever the node's links change: its source, its buffer, the channel it reads
    // and how, its scratch memory. A reader that worked something out from the links keeps
    // the number and takes its result again while the number stands.
    uint32_t getWiringGeneration() const { return wiringGeneration; }
    ostrel_model::MediaBuffer* getBuffer() const { return outputBuffer; }
    uint32_t getRenderRate() const { return renderRate; }
    void setRenderRate(uint32_t rate) { renderRate = rate; }
    void setNumChannels(int32_t count) { channelCount = count; }
    uint32_t getReplaceOutput() const { return outputMode; }
    void setReplaceOutput(uint32_t mode) { outputMode = mode; }
    // Frames of the current render call at the node's rate: control frames at control rate,
    // audio frames otherwise.
    uint32_t getFramesForContext(ostrel_model::RenderContext* renderContext) const;
    // Channel `channel` of an audio buffer (null, logged, when it has no such channel), or
    // the view of any other buffer; null for a null buffer.
    float* getBufferData(ostrel_model::MediaBuffer* buffer, uint32_t channel);

protected:
    // Object's autoreleasing init, the defaults, and registration with `owner` when given.
    void initNode(NodeGraph* owner);
    // The class name in logs and prints.
    virtual const char* nodeClassName() const { return kClassName; }
    // The links changed: this node's generation and its graph's move on.
    void wiringChanged();

    ostrel_model::EngineContext* engineContext = nullptr;
    NodeGraph* graph = nullptr;
    ostrel_model::MediaBuffer* outputBuffer = nullptr;
    uint32_t id = 0;
    uint32_t outputMode = kOutputAdd;
    uint32_t renderRate = kAudioRate;
    int32_t channelCount = 1;
    uint32_t wiringGeneration = 0;
};

// The audio form of `buffer` (its channel list), or null for a plain buffer or null. Asked on
// every render call with whatever buffer a reader hands in: one field read, no call.
inline ostrel_model::MediaBufferAudio* audioFormOf(ostrel_model::MediaBuffer* buffer)
{
    return buffer ? buffer->audioForm() : nullptr;
}

// The view of a plain (not audio) buffer as channel 0: channelSamples' other half. Inline, as
// a control-rate node's whole loop is a few values and a call here would weigh as much. The
// view as floats is what MediaBuffer::getSamples answers: none for MIDI.
inline float* plainChannelSamples(ostrel_model::MediaBuffer* buffer, uint32_t channel, uint32_t* frames)
{
    if (channel != 0 || buffer->getType() == ostrel_model::MediaBuffer::kMediaMidi)
        return nullptr;
    float* samples = static_cast<float*>(buffer->getView());
    if (samples)
        *frames = uint32_t(uint64_t(buffer->getNumFrames()) * buffer->getElementSize() / sizeof(float));
    return samples;
}

// Samples a buffer holds for channel `channel`, whatever its form: a channel of an audio
// buffer's list, or the view of a plain buffer (channel 0 only). Null with *frames 0 when
// there is no such channel. Never logs. Always inlined: render paths ask it for every channel
// of every cycle, and the compiler otherwise keeps one out-of-line copy whose call costs as
// much as the look-up.
[[gnu::always_inline]] inline float* channelSamples(ostrel_model::MediaBuffer* buffer, uint32_t channel,
                                                    uint32_t* frames)
{
    *frames = 0;
    if (!buffer)
        return nullptr;
    if (buffer->audioForm()) {
        ostrel_model::AudioBufferList* list = buffer->audioChannels();
        if (!list)
            return nullptr;
        *frames = list->channelFrames(channel);
        return list->channelData(channel);
    }
    return plainChannelSamples(buffer, channel, frames);
}

// Channels a buffer offers to channelSamples: the list's count, 1 for a plain buffer, 0 for
// none. Always inlined, as channelSamples.
[[gnu::always_inline]] inline uint32_t channelCountOf(ostrel_model::MediaBuffer* buffer)
{
    if (!buffer)
        return 0;
    if (buffer->audioForm()) {
        ostrel_model::AudioBufferList* list = buffer->audioChannels();
        return list ? list->mNumberBuffers : 0;
    }
    return buffer->getSamples() ? 1 : 0;
}

} // namespace ostrel_node
