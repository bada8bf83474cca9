#pragma once
// A tap (TapNode) played in one of two modes. Resampling (mode 0): the tap's rate sets speed
// and pitch together, like a tape. Time-pitch (mode 1): the tap reads at rate 1 and its
// output is pulled through a time-stretching and pitch-shifting stage, so that speed
// (setSpeed) and transposition (setAuPitch's semitones) are set apart. The sample voice
// node owns two of these. The mode is fixed at creation.
//
// In mode 1 the stage is made for each engine context (a new sample rate or buffer size
// replaces it, with the speed and transposition last set); until then, or when it cannot be
// made, the node renders nothing and the pitch and speed calls only store their values. A
// reset (resetState) resets the stage with the tap, so a jump never plays what the stage held
// from before it. The stage reads ahead of what it plays: getHeardPosition and
// getAdvanceRate say where the tap is heard and how fast that moves, for placing loop
// crossfades and ends. In mode 1 the tap reads on past the loop end (to the end of its
// buffer): the owner's crossfade makes the loop, and the stage's input never jumps at the loop
// end while its output still plays what comes before it.
//
// Threads: engine domain. render, renderAt, setAuPitch, setSpeed and the tap's setters run on
// the render thread and never allocate or lock; setEngineContext, setupTimePitchAU and
// shutdownTimePitchAU run between render calls.

#include "node/Node.h"
#include "node/TimePitchStage.h"

#include <memory>

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class TapNode;

class VarTapNode : public Node {
public:
    // Shared with the tap and the crossfade node.
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nxfd");
    static constexpr const char* kClassName = "VarTapNode";
    static constexpr uint32_t kModeResample = 0;
    static constexpr uint32_t kModeTimePitch = 1;
    // The finer engine with its short window: the faster engine rebuilds its analysis
    // buffers on the heap inside its pitch and speed setters whenever a new ratio changes
    // its window size, which the render thread cannot allow; and of the finer engine's two
    // windows the short one costs less than half as much per frame (bench/VarTapBench.cpp)
    // and delays less.
    static constexpr TimePitchStage::Engine kDefaultEngine = TimePitchStage::Engine::kFinerShort;

    // Rate 1 and a tap made in the same graph; `mode` is kept for the node's life.
    static VarTapNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t mode);
    // Only a variable-speed tap comes back, not another node that shares its code.
    static VarTapNode* cast(Object* o) { return dynamic_cast<VarTapNode*>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Shuts the stage down, releases the tap, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // New buffers for the node and the tap, in mode 1 a new stage for the context, then the
    // tap's context.
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // The tap back at its start; in mode 1 the stage too.
    void resetState() override;
    // renderAt from frame 0.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // Writes frames startFrame .. n - 1 (n the cycle's audio frames) of `buffer`'s channels:
    // straight from the tap in mode 0, through the stage in mode 1 (nothing without one).
    // Returns `buffer`.
    virtual ostrel_model::MediaBuffer* renderAt(ostrel_model::RenderContext* renderContext,
                                                ostrel_model::MediaBuffer* buffer, uint32_t startFrame);
    // The same into a channel list: frames startFrame .. frames - 1.
    void renderFrames(uint32_t frames, uint32_t startFrame, ostrel_model::AudioBufferList* list);
    // renderFrames from frame 0, the samples times `gain` where the resampling tap's plain
    // read gives them (TapNode::renderFramesScaled); the time-pitch stage's come out unscaled.
    void renderFramesScaled(uint32_t frames, ostrel_model::AudioBufferList* list, float gain, uint32_t* channels,
                            uint32_t* scaledFrames);

    // --- forwarded to the tap ---
    void setBuffer(ostrel_model::MediaBufferAudio* buffer);
    float getPosition() const;
    void setPosition(float value);
    void setStartIndex(float value);
    void setLoopStartIndex(float value);
    // Mode 0 only (see above).
    void setLoopEndIndex(float value);

    // The buffer frame being heard: the tap's position, less in mode 1 what the stage has
    // pulled and not yet played.
    float getHeardPosition() const;
    // Buffer frames per output frame the heard position moves: the tap's rate in mode 0, the
    // speed in mode 1.
    float getAdvanceRate() const;

    // Mode 0 the tap's rate; otherwise the rate last given to setAuPitch.
    float getRate() const;
    // Stores `rate`. Mode 0: the tap reads at `rate` (semitones unused: the rate already
    // carries the pitch). Mode 1 with a stage: transposes by semitones x 100 cents; the
    // tap's rate stays 1.
    void setAuPitch(float rate, float semitones);
    // Mode 1: the playing speed (2 twice as fast, pitch unchanged), handed to the stage when
    // there is one and kept for the next. Mode 0: nothing.
    void setSpeed(float speed);
    float getSpeed() const { return speed; }

    // Makes the stage for `engineContext` (the sample rate, at most its frames per buffer per
    // call), replacing one still open; logs and leaves none when it cannot be made.
    void setupTimePitchAU(ostrel_model::EngineContext* engineContext);
    void shutdownTimePitchAU();
    // The stage's pull: the tap reads `frames` frames into `list` from frame 0.
    static void renderCallback(void* refCon, uint32_t frames, ostrel_model::AudioBufferList* list);

    uint32_t getMode() const { return mode; }
    TapNode* getTap() const { return tap; }
    TimePitchStage* getTimePitchStage() const { return stage.get(); }
    // The stage's start delay in mode 1 (what a reset pulls through and drops), 0 otherwise.
    uint32_t getLatency() const;
    // The engine the next stage is made with (setupTimePitchAU); the open one is kept.
    void setStageEngine(TimePitchStage::Engine engine) { stageEngine = engine; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    float rate = 1.0f;
    float speed = 1.0f;
    float cents = 0.0f;
    uint32_t mode = kModeResample;
    TapNode* tap = nullptr;
    std::unique_ptr<TimePitchStage> stage;
    TimePitchStage::Engine stageEngine = kDefaultEngine;
};

} // namespace ostrel_node
