#pragma once
// A four-pole (24 dB per octave) resonant low-pass filter for multichannel audio, after the
// well-known Moog ladder approximation: four one-pole stages with a shared coefficient,
// resonance fed back from the last stage, and a cubic soft clip on the output. Cutoff (a note
// number) and resonance glide towards new values once per render call. A channel whose state
// is not finite at the end of a call (a NaN or an infinity came in) starts again from silence,
// and the call's output keeps no such sample.
//
// Threads: engine domain; render runs on the render thread and never allocates or locks (its
// one log line, once per change to mismatched input and output channel counts, goes through
// the domain's log).

#include "node/Node.h"

#include <cstdint>

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class LpFilterNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lpfn");
    static constexpr const char* kClassName = "LpFilterNode";
    // Channels the filter keeps state for; channels beyond them pass unfiltered.
    static constexpr uint32_t kMaxChannels = 8;

    // Cutoff note 60, resonance 0, glide factor 0.5; both nodes retained.
    static LpFilterNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* sourceNode, Node* secondNode);
    static LpFilterNode* cast(Object* o) { return ostrel_base::objectCast<LpFilterNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases both nodes, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    void setEngineContext(ostrel_model::EngineContext*) override {}
    // Zeroes the filter state of every channel; cutoff and resonance keep their values.
    void resetState() override;
    // The source renders into `buffer`, which is then filtered in place; returns `buffer`
    // (untouched when it is not audio).
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    void setCutoff(float note) { cutoffTarget = note; }
    float getCutoff() const { return cutoffTarget; }
    void setResonance(float r) { resonanceTarget = r; }
    float getResonance() const { return resonanceTarget; }
    float getCurrentCutoff() const { return currentCutoff; }
    float getCurrentResonance() const { return currentResonance; }
    // Releases the old node and retains the new one.
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }
    // Held for the owning module; rendering does not read it.
    void setSecondNode(Node* node) { ostrel_base::assignRetained(secondNode, node); }
    Node* getSecondNode() const { return secondNode; }

    // The cutoff frequency used for `note` at `sampleRate`: the note's frequency, at most
    // 0.45 of the sample rate.
    static float cutoffHz(float note, double sampleRate);
    // One stage state value (0 = previous input, 1 to 4 = stage outputs) of a channel.
    float stateValue(uint32_t stage, uint32_t channelIndex) const { return state[stage][channelIndex]; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    struct Coefficients {
        float p;
        float k;
        float r;
    };
    void glide();
    // The coefficients for the current cutoff and resonance at `sampleRate`.
    const Coefficients& coefficients(double sampleRate);
    void filterChannel(const Coefficients& c, uint32_t channelIndex, const float* from, float* to, uint32_t n);
    // Channels `channelIndex` and `channelIndex` + 1 in one pass, each exactly as
    // filterChannel would filter it; for arrays that do not overlap across the channels.
    void filterPair(const Coefficients& c, uint32_t channelIndex, const float* from0, const float* from1, float* to0,
                    float* to1, uint32_t n);

    Node* sourceNode = nullptr;
    Node* secondNode = nullptr;
    float cutoffTarget = 60.0f;
    float resonanceTarget = 0.0f;
    float glideFactor = 0.5f;
    float currentCutoff = 60.0f;
    float currentResonance = 0.0f;
    float state[5][kMaxChannels] = {};
    // The last coefficients and what they were worked out from.
    Coefficients cached = {0.0f, 0.0f, 0.0f};
    float coefficientCutoff = 0.0f;
    float coefficientResonance = 0.0f;
    double coefficientRate = 0.0;
    bool coefficientsValid = false;
    // The channel counts of the last call whose input and output differed (0, 0: none).
    uint32_t mismatchIn = 0;
    uint32_t mismatchOut = 0;
};

} // namespace ostrel_node
