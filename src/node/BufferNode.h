#pragma once
// The boundary of a node graph. An InputNode serves a buffer that the module hands in each
// cycle (a port's buffer); an OutputNode has its source render into a buffer that the module
// hands in each cycle (audio) or into a buffer of its own (control values). AudioInputNode,
// AudioOutputNode and CvOutputNode are the concrete ones.
//
// Threads: engine domain only; per-cycle operations (buffer swaps, renderOutput) never
// allocate, lock or log to standard I/O directly.

#include "node/Node.h"

namespace ostrel_node {

class BufferNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nbuf");
    static constexpr const char* kClassName = "BufferNode";

    static BufferNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }

    // 1 for output nodes, 0 for input nodes.
    virtual uint32_t isOutput() { return 0; }

    // The channel of a multichannel buffer the node reads or writes.
    void setChannelIndex(uint32_t index)
    {
        channelIndex = index;
        wiringChanged();
    }
    uint32_t getChannelIndex() const { return channelIndex; }
    // When set, an AudioInputNode hands out the channel's own samples instead of a copy.
    void setPassThrough(uint32_t flag)
    {
        passThrough = flag;
        wiringChanged();
    }
    uint32_t getPassThrough() const { return passThrough; }

protected:
    const char* nodeClassName() const override { return kClassName; }

    uint32_t channelIndex = 0;
    uint32_t passThrough = 0;
};

class InputNode : public BufferNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nin ");
    static constexpr const char* kClassName = "InputNode";

    // No buffer until the module hands one in; channel 0.
    static InputNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    static InputNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The handed-in buffer itself, no copy.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    ostrel_model::MediaBuffer* renderMono(ostrel_model::RenderContext* renderContext,
                                          ostrel_model::MediaBuffer* buffer) override;
    // Drops the buffer: the module hands a new one in before the next render.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;

protected:
    const char* nodeClassName() const override { return kClassName; }
};

class AudioInputNode : public InputNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nain");
    static constexpr const char* kClassName = "AudioInputNode";

    static AudioInputNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t channelIndex);
    static AudioInputNode* cast(Object* o) { return ostrel_base::objectCast<AudioInputNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The buffer's channel: its own samples with pass-through, else copied into `out` (as
    // far as the channel reaches; the rest of `out` is zeroed). `out` untouched when there
    // is no such channel.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

protected:
    const char* nodeClassName() const override { return kClassName; }
};

class OutputNode : public BufferNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nout");
    static constexpr const char* kClassName = "OutputNode";

    static OutputNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source, then the node's part.
    void deInit() override;
    // The node, its buffer and its source.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    uint32_t isOutput() override { return 1; }
    // Has the source render this cycle's frames into the output buffer; here nothing.
    virtual void renderOutput(ostrel_model::RenderContext*) {}

    // Releases the old source and retains the new one.
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

protected:
    void initOutput(NodeGraph* owner, ostrel_model::MediaBuffer* buffer, Node* source, uint32_t channel);
    const char* nodeClassName() const override { return kClassName; }

    Node* sourceNode = nullptr;
};

// Writes its source's audio into one channel of the audio buffer handed in each cycle.
class AudioOutputNode : public OutputNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("naot");
    static constexpr const char* kClassName = "AudioOutputNode";

    static AudioOutputNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, ostrel_model::MediaBuffer* buffer,
                                   Node* source, uint32_t channelIndex);
    // CvOutputNode shares the code 'naot': the code test accepts it (no illegal-cast line),
    // but only a real AudioOutputNode comes back.
    static AudioOutputNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The source renders the call's audio frames (at most what the channel holds) into the
    // channel; nothing without buffer, source or such a channel.
    void renderOutput(ostrel_model::RenderContext* renderContext) override;

protected:
    const char* nodeClassName() const override { return kClassName; }
};

// Writes its source's control values into a control-rate buffer of its own.
class CvOutputNode : public OutputNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("naot");
    static constexpr const char* kClassName = "CvOutputNode";

    static CvOutputNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, ostrel_model::MediaBuffer* buffer,
                                Node* source);

    static CvOutputNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The source renders the call's control frames (at most what the buffer holds) into the
    // buffer's view.
    void renderOutput(ostrel_model::RenderContext* renderContext) override;

protected:
    const char* nodeClassName() const override { return kClassName; }
};

} // namespace ostrel_node
