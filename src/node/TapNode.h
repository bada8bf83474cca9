#pragma once
// A reading head over a sample buffer: a fractional position that moves by a rate per output
// frame (negative for reverse), read with linear interpolation and wrapped between a loop
// start and a loop end. It sits under every sample voice of the looper's sampler.
//
// When the buffer is a loop and recording buffer (MediaBufferAudioNg) that the looper is
// recording into, the tap must not read half-written audio near the record head: a cycle whose
// reading crosses the head reads the overwritten stretch from the buffer's crossfade buffer
// (the copy of what the recorder replaced), and a tap approaching the head blends over to
// that copy during the last 10000 frames before it would meet it. A tap moving exactly as fast
// as the recorder never meets it and stays on the buffer's own samples.
//
// Reads never leave either buffer: the position is forced back into the buffer and indexes
// into the crossfade buffer are forced into it.
//
// Threads: engine domain; render and renderFrames run on the engine's render thread after the
// recorder wrote the buffer's fields in the same cycle. They never allocate or lock; the
// failure lines go through the domain's logger.

#include "node/Node.h"

namespace ostrel_model {
struct AudioBufferList;
class MediaBufferAudioNg;
}

namespace ostrel_node {

class TapNode : public Node {
public:
    // Shared with the variable-speed tap and the crossfade node.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nxfd");
    static constexpr const char* kClassName = "TapNode";
    // The blend towards the crossfade buffer spans this many output frames before a meeting.
    static constexpr float kBlendFrames = 10000.0f;

    // Position 0, rate 1, split fade 0; no buffer.
    static TapNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    // Only a real tap (or a class built on it) comes back, not a node that shares its code.
    static TapNode* cast(Object* o) { return dynamic_cast<TapNode*>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Drops the tap's use of its buffer, then the node's part (which releases it).
    void deInit() override;
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // The node's buffer is the sample buffer, which is not sized for the engine: it is kept.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // Position at the start index, or at the loop end index for a negative rate; split fade 0.
    void resetState() override;
    // renderFrames over the cycle's audio frames into `buffer`'s channels; returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // Reads into frames offset .. frames - 1 of every channel of `list` (as many channels as
    // both the sample buffer and the list have).
    void renderFrames(uint32_t frames, uint32_t offset, ostrel_model::AudioBufferList* list);
    // renderFrames from frame 0 with every sample read times `gain` as it is stored (the
    // product a later pass over the frames would make) where the plain read runs; the
    // channels and frames that came out scaled go to `channels` and `frames` (0 when none: a
    // reading near the loop's record head comes out unscaled).
    void renderFramesScaled(uint32_t frames, ostrel_model::AudioBufferList* list, float gain, uint32_t* channels,
                            uint32_t* scaledFrames);

    // Start 0, loop 0 .. the buffer's frame count; the buffer counts the tap as a user.
    void setBuffer(ostrel_model::MediaBufferAudio* buffer);
    ostrel_model::MediaBufferAudio* getSampleBuffer() const { return sampleBuffer; }

    float getPosition() const { return float(position); }
    void setPosition(float value) { position = value; }
    float getRate() const { return float(rate); }
    void setRate(float value) { rate = value; }
    float getStartIndex() const { return float(startIndex); }
    void setStartIndex(float value) { startIndex = value; }
    float getLoopStartIndex() const { return float(loopStartIndex); }
    void setLoopStartIndex(float value) { loopStartIndex = value; }
    float getLoopEndIndex() const { return float(loopEndIndex); }
    void setLoopEndIndex(float value) { loopEndIndex = value; }
    float getSplitFade() const { return splitFade; }

protected:
    const char* nodeClassName() const override { return kClassName; }
    void initTap(NodeGraph* graph);

private:
    // The frame being read and how far past it, for position `p` in `len` frames: a position
    // outside the frames (or NaN) reads its nearest end frame with no fraction.
    struct Frame {
        uint32_t index;
        float fraction;
    };
    static Frame frameAt(double p, uint32_t len);
    // The position after one step, wrapped into the loop and the buffer.
    double step(double p, uint32_t len) const;
    // The sample of the crossfade buffer that stands for index `i` of the sample buffer.
    float crossfadeSample(uint32_t channel, uint32_t i, uint32_t last, uint32_t len);

    // Returns the channels written; `written` the frames of each (from `offset`).
    template <bool kScaled>
    uint32_t plainRead(uint32_t frames, uint32_t offset, ostrel_model::AudioBufferList* list, float gain,
                       uint32_t* written);
    void splitRead(uint32_t frames, uint32_t offset, ostrel_model::AudioBufferList* list, uint32_t last);
    void nearRecordRead(uint32_t frames, uint32_t offset, ostrel_model::AudioBufferList* list, uint32_t last);
    // The blend target at the end of this cycle for a reading of `w` frames, `dist` frames
    // from the record head.
    float blendTarget(float w, float d, float dist) const;
    // Output channels of a read into `list` and the frames each of them can take.
    uint32_t outputChannels(ostrel_model::AudioBufferList* list, uint32_t frames, uint32_t* room) const;

    double position = 0.0;
    double rate = 1.0;
    double startIndex = 0.0;
    double loopStartIndex = 0.0;
    double loopEndIndex = 0.0;
    float splitFade = 0.0f;
    double lastPosition = 0.0;
    // The node's buffer in its audio form, and in its loop form when it is one.
    ostrel_model::MediaBufferAudio* sampleBuffer = nullptr;
    ostrel_model::MediaBufferAudioNg* loopBuffer = nullptr;
};

} // namespace ostrel_node
