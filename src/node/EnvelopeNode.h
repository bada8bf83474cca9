#pragma once
// An attack-hold-decay-sustain-release envelope between 0 and 1, at audio rate (one value per
// sample) or control rate (one value per control frame), into channel 0 of its own buffer. It
// is driven by calls (noteOn, noteOff, fastRelease, stop) or by a gate node whose signal
// crosses zero. Stage times are in seconds and hold at any rate: each rendered value moves
// the stage position by tick length / (time x 1000), the tick length being the milliseconds
// one value stands for. As a voice's amplitude envelope it tells the voice when it has
// finished.
//
// Curves: attack x^3, hold 1, decay from 1 to the sustain level along 1 - x^2, release from
// the level the release started at along 1 - x^3.
//
// Threads: engine domain; render and the note calls run on the render thread and never
// allocate or lock (a gate turning off writes one log line through the domain's logger).

#include "node/Node.h"

namespace ostrel_node {

// Whoever plays through the envelope and must learn when it has run out (a synth voice).
class EnvelopeVoice {
public:
    virtual void setEnvelopeDone() = 0;

protected:
    ~EnvelopeVoice() = default;
};

class EnvelopeNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nenv");
    static constexpr const char* kClassName = "EnvelopeNode";

    enum Stage : uint32_t { kIdle = 0, kAttack = 1, kHold = 2, kDecay = 3, kSustain = 4, kRelease = 5 };
    // The increment of fastRelease: the release takes 100 values whatever its time.
    static constexpr float kFastReleaseIncrement = 0.01f;

    // Idle; `outputBuffer` (retained) receives the curve; `renderRate` 1 audio, 2 control.
    static EnvelopeNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph,
                                ostrel_model::MediaBuffer* outputBuffer, uint32_t renderRate);
    static EnvelopeNode* cast(Object* o) { return ostrel_base::objectCast<EnvelopeNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the gate node, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The tick length from the context: milliseconds per control frame, or per sample at
    // audio rate. The context is not kept.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    void resetState() override {}
    uint32_t needsBeginCycle() override { return 0; }
    // The call's values (audio or control frames by the node's rate) into the node's own
    // buffer, as far as it holds them; `buffer` is not used. Returns the node's buffer.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    uint32_t isActive() override { return active; }

    // --- triggers ---
    // Attack from 0, whatever the current value.
    void noteOn();
    // Release from the current value.
    void noteOff();
    // A release of 100 values from the current value (voice stealing).
    void fastRelease();
    // Idle at once; tells the voice.
    void stop();
    // Enters `stage` at its start. Stage 5 releases from the current value; stage 0 (and any
    // unknown stage, which has no increment) stops, and stage 0 tells the voice.
    void setStage(uint32_t stage);
    uint32_t getStage() const { return stage; }

    // --- times in seconds; a change reaches a running stage of that kind at once ---
    void setAttack(float seconds);
    void setHold(float seconds);
    void setDecay(float seconds);
    void setRelease(float seconds);
    // Read on every sustained value.
    void setSustain(float level) { sustain = level; }
    float getAttack() const { return attack; }
    float getHold() const { return hold; }
    float getDecay() const { return decay; }
    float getSustain() const { return sustain; }
    float getRelease() const { return release; }

    // The increment of the current stage (0 for idle and sustain).
    void recomputeIncrement();
    // tick length / (stage time x 1000); 0 for stages without a time. A time that is not
    // positive ends the stage on the next value.
    float getIncrementForStage(uint32_t stage) const;
    float getIncrement() const { return increment; }
    float getStagePosition() const { return position; }
    float getTickLength() const { return tickLength; }
    float getLastValue() const { return lastValue; }
    float getReleaseStartLevel() const { return releaseStartLevel; }

    void setGateNode(Node* node) { ostrel_base::assignRetained(gateNode, node); }
    Node* getGateNode() const { return gateNode; }
    // Not retained: the voice owns the envelope.
    void setVoice(EnvelopeVoice* v) { voice = v; }
    EnvelopeVoice* getVoice() const { return voice; }

    // Channel 0 of the output buffer (its view when it is not an audio buffer), and its frames.
    float* getOutputData();
    uint32_t getNumFrames() const;

    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initEnvelope(NodeGraph* graph, ostrel_model::MediaBuffer* buffer, uint32_t rate);
    // Enters `next` at its start with its own increment.
    void enterStage(uint32_t next);
    void beginRelease(float step);
    // Idle and inactive; tells the voice.
    void finish();
    // Zero-crossings of the gate start and release the envelope.
    void followGate(float g);
    // Advances one value and returns it.
    float nextValue();
    // The value of stage `which` at position `x`.
    float curveValue(uint32_t which, float x) const;
    // The position of the current stage has passed 1: enters the next stage (or finishes).
    // True when the decay gave way to the sustain, whose value is the level itself.
    bool endStage();
    // The next `n` values into `out`, as n calls of nextValue would give them; no gate.
    void renderValues(float* out, uint32_t n);
    // Values of the current moving stage from `i` until its position passes 1 (returns the
    // index of that value, not written) or `n` (returns n). `curve(x)` gives each value.
    template <class Curve>
    uint32_t runStage(float* out, uint32_t i, uint32_t n, Curve curve);

    Node* gateNode = nullptr;
    float previousGate = 0.0f;
    float attack = 0.2f;
    float hold = 0.2f;
    float decay = 0.3f;
    float sustain = 0.5f;
    float release = 0.1f;
    uint32_t active = 0;
    float tickLength = 1.0f;
    uint32_t stage = kIdle;
    float position = 0.0f;
    float increment = 0.01f;
    EnvelopeVoice* voice = nullptr;
    float lastValue = 0.0f;
    float releaseStartLevel = 0.0f;
    // What the last sustained render left in the buffer: `heldCount` values from `heldAt`, all
    // filled with the level whose bits are `heldBits`. Only this node writes its buffer, so
    // while the sustain holds that level a render has nothing to write again (null: nothing
    // known).
    const float* heldAt = nullptr;
    uint32_t heldCount = 0;
    uint32_t heldBits = 0;
};

} // namespace ostrel_node
