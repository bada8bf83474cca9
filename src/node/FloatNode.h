#pragma once
// A node that holds one value and fills arrays with it. Part of the node family; no module
// builds one today.
//
// Threads: engine domain; fill runs on the render thread and never allocates, locks or logs.

#include "node/Node.h"

namespace ostrel_node {

class FloatNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ncnf");
    static constexpr const char* kClassName = "FloatNode";

    static FloatNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, float value);
    static FloatNode* cast(Object* o) { return ostrel_base::objectCast<FloatNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    float getValue() override { return value; }
    void setValue(float v) { value = v; }

    // Writes the value into the first `frames` elements of `out`; returns `out`.
    virtual float* fill(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames);

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    float value = 0.0f;
};

} // namespace ostrel_node
