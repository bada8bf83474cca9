#pragma once
// A sine generator (default 220 Hz). Its wave runs on from cycle to cycle; resetState does not
// restart it.
//
// Threads: engine domain; renderSamples runs on the render thread and never allocates, locks
// or logs.

#include "node/Node.h"
#include "node/SineRecursion.h"

namespace ostrel_node {

class SineOscNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sino");
    static constexpr const char* kClassName = "SineOscNode";

    static SineOscNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    static SineOscNode* cast(Object* o) { return ostrel_base::objectCast<SineOscNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Takes the context's sample rate and recomputes the recursion from the stored frequency
    // and phase; the context is not kept.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // Writes the wave into `out`; returns `out`.
    float* renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames) override;

    // Phase-continuous. Modules hand the frequency in every cycle: the same one again skips
    // the cosine (the recursion is restarted at creation and with every rate).
    void setFrequency(float hz) { sine.retune(hz); }
    float getFrequency() const { return sine.frequency; }
    float getPhase() const { return float(sine.phase); }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    SineRecursion sine;
};

} // namespace ostrel_node
