#pragma once
// Volume, balance-style pan and mute for a mono or stereo source (at most 2 output
// channels), each channel's gain gliding to its target per sample (see VolumeNode). Pan does
// not attenuate at the centre: both channels sit at the volume, and panning moves the far
// channel down the fader scale, by up to 120 positions at a full pan. The output mode decides
// whether the result overwrites the destination or is added to it.
//
// The source is not retained: the module that owns both keeps it alive.
//
// Threads: engine domain. render runs on the render thread and never allocates or locks; the
// setters belong between render calls (parameter changes).

#include "node/Node.h"
#include "node/VolumeNode.h"

#include <cmath>

namespace ostrel_node {

class PanVolNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pvmn");
    static constexpr const char* kClassName = "PanVolNode";
    static constexpr uint32_t kChannels = 2;
    static constexpr float kSmoothing = 0.99f;
    // Fader positions between the near and the far channel at a full pan.
    static constexpr double kPanSpan = 240.0;

    // `outputBuffer` becomes the node's own buffer, which the source renders into. Pan 0,
    // volume 100, not muted, mono input; gains 0 gliding to 1.
    static PanVolNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                              ostrel_model::MediaBuffer* outputBuffer);
    static PanVolNode* cast(Object* o) { return ostrel_base::objectCast<PanVolNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The glide is counted in samples; nothing depends on the engine's rates.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // The source renders into the own buffer; channels 0 and 1 of `buffer` get the input
    // (its own channel each with a stereo input, else channel 0) times their gliding gains,
    // overwritten or added by the output mode. Returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // Each setter recomputes both target gains.
    void setVolume(float position);
    void setPan(float value);
    void setStereoInput(uint32_t flag);
    void setMute(uint32_t flag);
    // Target gain of each channel: dbToGain(faderPosToDb(position)) x the mute factor.
    void recomputeGains();

    float getVolume() const { return volume; }
    float getPan() const { return pan; }
    uint32_t getStereoInput() const { return stereoInput; }
    uint32_t isMuted() const { return uint32_t(muteFactor) == 0; }
    float getCurrentGain(uint32_t channel) const { return channel < kChannels ? currentGains[channel] : 0.0f; }
    float getTargetGain(uint32_t channel) const { return channel < kChannels ? targetGains[channel] : 0.0f; }
    // The gain a settled channel plays (its target), or false while the channel glides.
    bool settledGain(uint32_t channel, float* gain) const
    {
        if (channel >= kChannels || !(std::fabs(targetGains[channel] - currentGains[channel]) < kGainSettled))
            return false;
        *gain = targetGains[channel];
        return true;
    }
    // What `count` stages, each reading its plain input node `sourceNodes[i]` (an InputNode,
    // which hands back what it holds) given `sources[i]`, add to `out` one after the other in
    // render: one pass over the frames instead of a pass per stage, with the same sums in the
    // same order. Only when every stage adds, every gain has settled and each channel of `out`
    // gets the same frames from every stage, none of them overlapping `out`; otherwise false,
    // with nothing written, and the stages render one by one.
    // With `overSilence` the sums start from silence instead of what `out` holds: what
    // out->zeroBufferData(frames) and then the adds give, bit for bit, in the same single pass
    // (the first stage's term added to +0 rather than read back from `out`). Only where that
    // clearing would touch exactly the frames the pass writes: every channel of the own list,
    // no external one; otherwise false, nothing written.
    static bool addSettled(PanVolNode* const* stages, Node* const* sourceNodes,
                           ostrel_model::MediaBuffer* const* sources, uint32_t count, ostrel_model::MediaBuffer* out,
                           uint32_t frames, bool overSilence = false);
    void setSourceNode(Node* node) { sourceNode = node; }
    Node* getSourceNode() const { return sourceNode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // The input channel feeding output channel `c`: its own with a stereo input, else (or when
    // the source lacks it) channel 0.
    const float* inputFor(ostrel_model::MediaBuffer* source, uint32_t c, uint32_t* frames) const;
    // True when out->zeroBufferData(frames) clears exactly `written[c]` frames of each of the
    // `channels` channels of `outList` and nothing else.
    static bool coversClearing(ostrel_model::MediaBuffer* out, const ostrel_model::AudioBufferList* outList,
                               uint32_t channels, const uint32_t* written, uint32_t frames);
    // One channel over `n` frames; `add` adds the product to what `out` holds.
    void renderChannel(const float* in, float* out, uint32_t n, uint32_t channel, bool add);

    Node* sourceNode = nullptr;
    float pan = 0.0f;
    uint32_t stereoInput = 0;
    float muteFactor = 1.0f;
    float volume = 100.0f;
    float currentGains[kChannels] = {0.0f, 0.0f};
    float targetGains[kChannels] = {1.0f, 1.0f};
    float smoothing = kSmoothing;
};

} // namespace ostrel_node
