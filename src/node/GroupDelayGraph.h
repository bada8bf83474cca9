#pragma once
// The delay line of a stack's output module, built from nodes: an audio input node that
// serves the module's audio buffer, feeding an AudioDelayNode over a two-channel line of two
// seconds (wet only, no feedback), which renders into a two-channel output buffer of the
// engine's size. installGroupDelayLine hands the model layer the factory that builds it.
//
// Threads: engine domain only. render allocates nothing, locks nothing and never logs; the
// graph, the line and the output buffer are made at set-up or when the engine's buffer size
// changes.

#include "model/session/GroupDelayLine.h"

#include <cstdint>

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_node {

class AudioDelayNode;
class AudioInputNode;
class NodeGraph;

class GroupDelayGraph : public ostrel_model::GroupDelayLine {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gdly");
    static constexpr const char* kClassName = "GroupDelayGraph";
    static constexpr uint32_t kChannels = 2;
    static constexpr float kLineSeconds = 2.0f;

    // A line sized for the context, delay 1 frame; retained by the caller (count 1). Null
    // when a part cannot be made.
    static GroupDelayGraph* create(ostrel_base::MemoryManager* mm, ostrel_model::EngineContext* engineContext);
    static GroupDelayGraph* cast(Object* o) { return ostrel_base::objectCast<GroupDelayGraph>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* input) override;
    void setDelayLength(uint32_t frames) override;
    uint32_t getDelayLength() override;
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;

    NodeGraph* getGraph() const { return graph; }
    AudioDelayNode* getDelayNode() const { return delayNode; }
    ostrel_model::MediaBufferAudio* getOutputBuffer() const { return outputBuffer; }

private:
    bool build(ostrel_model::EngineContext* engineContext);

    NodeGraph* graph = nullptr;            // retained; holds the nodes
    AudioInputNode* inputNode = nullptr;   // in the graph
    AudioDelayNode* delayNode = nullptr;   // in the graph
    ostrel_model::MediaBufferAudio* outputBuffer = nullptr; // retained
};

// Registers the factory with the output module type. Called once at start-up.
void installGroupDelayLine();

// The factory itself.
ostrel_model::GroupDelayLine* makeGroupDelayLine(ostrel_base::MemoryManager* mm,
                                                 ostrel_model::EngineContext* engineContext);

} // namespace ostrel_node
