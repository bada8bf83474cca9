#pragma once
// The resonant filter of the sampler voices and the multi-mode filter module: a four-pole
// ladder (four cascaded one-pole stages, resonance fed back from the last, a cubic soft clip
// on it) with low-pass, high-pass and band-pass outputs, or off (the input passes unchanged).
// The cutoff is a note number moved by a cutoff envelope (semitones at full envelope) and an
// LFO (60 semitones at full swing), limited to notes 0..120 and, as a frequency, to 0.45 of
// the sample rate. Cutoff and resonance glide halfway to their targets per step: the
// resonance once per render call, the cutoff once per call and, with an envelope, once per
// control frame as well. Above note 69 the resonance is lowered 0.0035 per semitone, keeping
// high cutoffs from ringing.
//
// Every channel is filtered along the same cutoff path, so equal channels stay equal. A
// channel whose state is not finite at the end of a call (a NaN or an infinity came in, or a
// control input moved the cutoff to one) starts again from silence, and the call's output
// keeps no such sample.
//
// Threads: engine domain; render runs on the render thread and never allocates, locks or
// logs. Nodes are wired and the scratch buffers made between render calls.

#include "node/Node.h"

#include <cstdint>

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class MultiFilterNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mufn");
    static constexpr const char* kClassName = "MultiFilterNode";
    // Channels the filter keeps state for; further channels pass unfiltered.
    static constexpr uint32_t kMaxChannels = 8;

    enum Mode : uint32_t { kModeOff = 0, kModeLowPass = 1, kModeHighPass = 2, kModeBandPass = 3 };

    // Cutoff 60, envelope amount 36, resonance 0, low-pass; nodes retained (any may be null;
    // the fourth is held for the owner and not read).
    static MultiFilterNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* input, Node* envelope,
                                   Node* lfo, Node* fourthNode);
    static MultiFilterNode* cast(Object* o) { return ostrel_base::objectCast<MultiFilterNode>(o); }

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the nodes and scratch buffers, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t needsBeginCycle() override { return 0; }
    // reinitializeBuffers.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The base part, then new control-rate scratch buffers for the envelope and the LFO.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // Zeroes the filter state; settings and glide positions stay.
    void resetState() override;
    // The input rendered into `out` and filtered there (or copied, mode off); returns `out`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* out) override;

    // --- settings ---
    void setCutoff(float note) { cutoff = note; }
    float getCutoff() const { return cutoff; }
    void setEnvAmount(float semitones) { envAmount = semitones; }
    float getEnvAmount() const { return envAmount; }
    void setResonance(float r) { resonance = r; }
    float getResonance() const { return resonance; }
    void setMode(uint32_t m) { mode = m; }
    // At most `n` channels rendered; the output's further channels are left as they are. A
    // voice of a mono sample whose pan stage reads only its first channel needs only that one.
    void setChannelLimit(uint32_t n) { channelLimit = n ? n : 1; }
    uint32_t getMode() const { return mode; }
    float getSmoothedCutoff() const { return smoothedCutoff; }
    float getSmoothedResonance() const { return smoothedResonance; }

    // --- nodes: setters release the old node and retain the new one ---
    void setInputNode(Node* node) { ostrel_base::assignRetained(inputNode, node); }
    Node* getInputNode() const { return inputNode; }
    void setEnvelopeNode(Node* node) { ostrel_base::assignRetained(envelopeNode, node); }
    Node* getEnvelopeNode() const { return envelopeNode; }
    void setLfoNode(Node* node) { ostrel_base::assignRetained(lfoNode, node); }
    Node* getLfoNode() const { return lfoNode; }
    void setFourthNode(Node* node) { ostrel_base::assignRetained(fourthNode, node); }
    Node* getFourthNode() const { return fourthNode; }

    // --- the arithmetic, for tests and the owner's displays ---
    struct Coefficients {
        float f;
        float p;
        float k;
        float g;
    };
    // For smoothed cutoff `note` and resonance `r` at `sampleRate`.
    static Coefficients coefficients(float note, float r, double sampleRate);
    // The cutoff target for LFO value `lfo` and envelope value `env`, limited to 0..120.
    float cutoffTarget(float lfo, float env) const;
    // `value` halfway to `target`, landing on it once within 0.0001.
    static float smoothTowards(float value, float target);
    // One state value (0 = last input, 1 to 4 = stage outputs) of a channel.
    float stateValue(uint32_t stage, uint32_t channelIndex) const { return state[stage][channelIndex]; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // Control-rate values of a modulation input for this call; null without one.
    const float* renderControl(Node* node, ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* into,
                               bool mono, uint32_t* count);
    // Frames [from, to) of the first `channels` channels through the ladder with `c`.
    // Frames `from` to `to` of `channels` channels in spans of `rate` frames, span s filtered
    // with c[s].
    void filterSpans(const Coefficients* c, uint32_t spans, uint32_t rate, const ostrel_model::AudioBufferList* in,
                     ostrel_model::AudioBufferList* out, uint32_t channels, uint32_t from, uint32_t to);

    Node* inputNode = nullptr;
    Node* envelopeNode = nullptr;
    Node* lfoNode = nullptr;
    Node* fourthNode = nullptr;
    float cutoff = 60.0f;
    float envAmount = 36.0f;
    float resonance = 0.0f;
    uint32_t mode = kModeLowPass;
    uint32_t channelLimit = UINT32_MAX;
    float smoothedCutoff = 60.0f;
    float smoothedResonance = 0.0f;
    // The last cutoff note whose frequency was worked out, and that frequency: a cutoff at
    // rest needs no new one. NaN at first, which equals no note.
    float freqNote = __builtin_nanf("");
    float freqOfNote = 0.0f;
    ostrel_model::MediaBuffer* envelopeScratch = nullptr;
    ostrel_model::MediaBuffer* lfoScratch = nullptr;
    float state[5][kMaxChannels] = {};
};

} // namespace ostrel_node
