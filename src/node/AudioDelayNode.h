#pragma once
// A multichannel delay line with feedback and a wet/dry mix whose read head glides to a new
// delay length instead of jumping: changing the delay time bends the pitch for a moment
// rather than clicking. A longer delay is reached by reading at a quarter of normal speed, a
// shorter one by a read head that speeds up towards twice normal speed (the closer the slew
// coefficient is to 1, the more slowly); once the delay is near the target one frame lands it
// exactly there. Reading interpolates between neighbouring samples; the feedback into the
// line is soft-clipped. renderMono is the same line at control rate for one channel, with
// fixed read speeds, no input gain and no soft clip. A NaN or an infinity never stays in the
// line: what a call wrote is checked once at its end, and bad samples there and in the call's
// output become silence.
//
// The line's buffer is sized once by its owner (allocDelayBuffer or setDelayBuffer); the delay
// length is kept at most one frame below the buffer's length, since the write position
// starts one delay length ahead of the read position.
//
// Threads: engine domain. render and renderMono run on the render thread and never allocate,
// lock or log; buffers are made and replaced only between render calls.

#include "node/Node.h"

namespace ostrel_node {

class AudioDelayNode : public Node {
public:
    // The delay nodes share one code.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sdln");
    static constexpr const char* kClassName = "AudioDelayNode";
    static constexpr uint32_t kDefaultLength = 1000;
    static constexpr float kDefaultSlew = 5.0f;
    // Growing: the read head moves this fast until the delay is within this much of the target.
    static constexpr float kGrowStep = 0.25f;
    // Shrinking: the read head speeds up towards this step until the delay is within
    // kShrinkLanding frames of the target.
    static constexpr float kShrinkStep = 2.0f;
    static constexpr float kShrinkLanding = 4.0f;

    // Mix 1, gain 1, feedback 0, slew 5, length 1000, no buffer.
    static AudioDelayNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source);
    // The delays share one code; only an AudioDelayNode comes back.
    static AudioDelayNode* cast(Object* o);
    // 2^(-0.000451963 / (slew x 20 + 0.001)).
    static float slewCoefficient(float slew);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the buffer and the source, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // The line's length is set by its owner, not by the engine's rates: nothing to do.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // The source's channels through the line into `out` (the node's own buffer when null);
    // channels are bounded by the input, `out` and the line. Returns the buffer written.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* out) override;
    // Control rate, channel 0 only.
    ostrel_model::MediaBuffer* renderMono(ostrel_model::RenderContext* renderContext,
                                          ostrel_model::MediaBuffer* out) override;
    // Write position one delay length ahead of the read position, read step 1.
    void resetState() override;

    // A new zeroed line of ceil(seconds x 1000 / ms per audio frame) frames of `channels`
    // channels, then resetState. False (line unchanged) when it cannot be made.
    bool allocDelayBuffer(ostrel_model::EngineContext* context, uint32_t channels, float seconds);
    // Retains the new line and releases the old one; a delay that no longer fits is shortened.
    void setDelayBuffer(ostrel_model::MediaBufferAudio* buffer);
    ostrel_model::MediaBufferAudio* getDelayBuffer() const { return delayBuffer; }
    // Frames of the line; 0 without one.
    uint32_t getDelayBufferLength() const;
    // The target delay; one that does not fit the line is shortened to the line's length less
    // one frame, with a warning. Takes effect by gliding; resetState jumps.
    void setLenInSamp(uint32_t frames);
    uint32_t getLenInSamp() const { return delayLength; }

    void setWetDryMix(float m) { mix = m; }
    float getWetDryMix() const { return mix; }
    void setFeedback(float f) { feedback = f; }
    float getFeedback() const { return feedback; }
    void setInputGain(float g) { inputGain = g; }
    float getInputGain() const { return inputGain; }
    void setSlew(float s);
    float getSlew() const { return slew; }
    float getSlewCoefficient() const { return slewCoef; }
    void setSourceNode(Node* node)
    {
        ostrel_base::assignRetained(sourceNode, node);
        wiringChanged();
    }
    Node* getSourceNode() const { return sourceNode; }

    float getReadPosition() const { return readPosition; }
    uint32_t getWritePosition() const { return writePosition; }
    float getReadStep() const { return readStep; }
    // The delay the read head is at now: the distance from the read to the write position.
    float getCurrentDelay() const;

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // Runs one channel over `frames` samples from the stored positions; returns the
    // positions and step reached through the arguments.
    void renderChannel(const float* in, float* out, float* line, uint32_t frames, float* r, uint32_t* w,
                       float* step);
    // renderChannel's loop while the read head rests on a whole frame at the target delay.
    void renderSteady(const float* in, float* out, float* line, uint32_t frames, float* r, uint32_t* w);
    // renderSteady at a delay of exactly one frame.
    void renderShift(const float* in, float* out, float* line, uint32_t frames, float* r, uint32_t* w);
    // One run of renderShift without feedback, four samples at a time; false (only the line
    // samples written) when a line sample is not finite, for the exact loop to take over.
    bool shiftWithoutFeedback(const float* x, float* o, float* l, uint32_t run, float s, float gain, float wet,
                              float dry);
    void renderMonoChannel(const float* in, float* out, float* line, uint32_t frames);
    // Shortens the delay to fit the line (at most its length less one frame).
    void fitDelayToBuffer();

    Node* sourceNode = nullptr;
    float mix = 1.0f;
    float inputGain = 1.0f;
    float feedback = 0.0f;
    float slew = kDefaultSlew;
    float slewCoef = 0.0f;
    uint32_t delayLength = kDefaultLength;
    ostrel_model::MediaBufferAudio* delayBuffer = nullptr;
    float readPosition = 0.0f;
    uint32_t writePosition = 0;
    float readStep = 1.0f;
};

} // namespace ostrel_node
