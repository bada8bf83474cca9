#pragma once
// A node that outputs one constant value for every frame; voices use it to carry per-note
// values (note number, velocity) into their modulation.
//
// Threads: engine domain; render runs on the render thread and never allocates, locks or logs.

#include "node/Node.h"

namespace ostrel_node {

class ConstNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ncst");
    static constexpr const char* kClassName = "ConstNode";

    // Value 0 at the given render rate.
    static ConstNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate);
    static ConstNode* cast(Object* o) { return ostrel_base::objectCast<ConstNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // Writes the value into the cycle's frames (at the node's rate) of the first channel of
    // `buffer`, as far as that channel reaches; returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    float getValue() override { return value; }

    void setValue(float v) { value = v; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    float value = 0.0f;
};

} // namespace ostrel_node
