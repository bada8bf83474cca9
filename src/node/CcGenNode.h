#pragma once
// A controller-generator node of the node family: it holds a source and a set of settings
// (four integers, two floats and one 64-bit word) and passes arrays through untouched. No
// module builds one today.
//
// Threads: engine domain; generate runs on the render thread and never allocates, locks or
// logs.

#include "node/Node.h"

namespace ostrel_node {

class CcGenNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nccg");
    static constexpr const char* kClassName = "CcGenNode";
    static constexpr uint32_t kIntSettings = 4;
    static constexpr uint32_t kFloatSettings = 2;

    // Settings 0, 0, 100, 0; 0.0, 1.0; word 0.
    static CcGenNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    static CcGenNode* cast(Object* o) { return ostrel_base::objectCast<CcGenNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Returns `out` untouched.
    virtual float* generate(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames);

    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }
    // Indexes past the settings are ignored (setters) or read 0 (getters).
    void setIntSetting(uint32_t index, uint32_t v);
    uint32_t getIntSetting(uint32_t index) const { return index < kIntSettings ? intSettings[index] : 0; }
    void setFloatSetting(uint32_t index, float v);
    float getFloatSetting(uint32_t index) const { return index < kFloatSettings ? floatSettings[index] : 0.0f; }
    void setWord(uint64_t v) { word = v; }
    uint64_t getWord() const { return word; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    Node* sourceNode = nullptr;
    uint32_t intSettings[kIntSettings] = {0, 0, 100, 0};
    float floatSettings[kFloatSettings] = {0.0f, 1.0f};
    uint64_t word = 0;
};

} // namespace ostrel_node
