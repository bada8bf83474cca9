#pragma once
// Turns a control-rate source into an audio-rate signal by holding each control value for R
// audio samples (R the engine's control rate), into one channel (0 unless told) of its own
// audio buffer.
//
// Threads: engine domain; render runs on the render thread and never allocates, locks or logs.

#include "node/Node.h"

namespace ostrel_node {

class CvToAudioNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("c2an");
    static constexpr const char* kClassName = "CvToAudioNode";

    // `outputBuffer` (an audio buffer) is retained and receives the result.
    static CvToAudioNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                                 ostrel_model::MediaBuffer* outputBuffer);
    static CvToAudioNode* cast(Object* o) { return ostrel_base::objectCast<CvToAudioNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source and the source's buffer, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A control-rate buffer of the context's size for the source to render into (the output
    // buffer stays the one given at creation). A source that renders into the buffer it is
    // handed (an LFO, a constant) has nowhere else to write.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    ostrel_model::MediaBuffer* getSourceBuffer() const { return sourceBuffer; }
    // The source renders mono at control rate into the node's source buffer (before the
    // first context: into no buffer, which only a source with its own serves); control value i fills samples i x R to
    // (i + 1) x R - 1 of the output channel of the node's own buffer, for the call's control frames
    // (as far as the source's values and the channel reach). `buffer` is not used; returns
    // the node's own buffer.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    // The channel of the own buffer that receives the held values; 0 at creation.
    void setOutputChannel(uint32_t channel) { outputChannel = channel; }
    uint32_t getOutputChannel() const { return outputChannel; }
    Node* getSourceNode() const { return sourceNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    Node* sourceNode = nullptr;
    ostrel_model::MediaBuffer* sourceBuffer = nullptr;
    uint32_t outputChannel = 0;
};

} // namespace ostrel_node
