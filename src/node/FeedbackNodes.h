#pragma once
// The two ends of a feedback loop in a pull graph. FeedbackOutNode sits at the end of the
// loop: its source renders into the node's own buffer and the result is copied into a kept
// buffer. FeedbackInNode sits at the start of the loop and hands out that kept buffer without
// rendering anything, so a reader upstream of the out node hears the previous cycle and the
// loop is broken by one cycle instead of recursing.
//
// Threads: engine domain; render runs on the render thread and never allocates or locks.
// reinitializeBuffers runs between render calls.

#include "node/Node.h"

namespace ostrel_node {

class FeedbackOutNode;

class FeedbackInNode : public Node {
public:
    // Both ends share this code.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nfbi");
    static constexpr const char* kClassName = "FeedbackInNode";

    static FeedbackInNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    // Only a real FeedbackInNode comes back.
    static FeedbackInNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The paired out node's kept buffer. Unpaired (or before the out node has a kept buffer),
    // the reader's buffer comes back zeroed for the cycle's frames.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // Not retained: both ends belong to the same graph and live as long as it.
    void setOutNode(FeedbackOutNode* node) { outNode = node; }
    FeedbackOutNode* getOutNode() const { return outNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    FeedbackOutNode* outNode = nullptr;
};

class FeedbackOutNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nfbi");
    static constexpr const char* kClassName = "FeedbackOutNode";

    // `source` and `keptBuffer` retained; `buffer` becomes the node's own buffer.
    static FeedbackOutNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                                   ostrel_model::MediaBuffer* buffer, ostrel_model::MediaBuffer* keptBuffer);
    // Only a real FeedbackOutNode comes back.
    static FeedbackOutNode* cast(Object* o);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source and the kept buffer, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // The source renders into the own buffer; its result replaces what the kept buffer held
    // (audio, MIDI or control values), and the kept buffer is returned. The buffer argument
    // is not used.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // The own buffer as for every node, then a new kept buffer of the same form.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;

    Node* getSource() const { return source; }
    ostrel_model::MediaBuffer* getKeptBuffer() const { return keptBuffer; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // Replaces the kept buffer's content with this cycle's `result`, for audio, MIDI and
    // control values alike.
    void keepCopy(ostrel_model::MediaBuffer* result, ostrel_model::RenderContext* renderContext);

    Node* source = nullptr;
    ostrel_model::MediaBuffer* keptBuffer = nullptr;
};

} // namespace ostrel_node
