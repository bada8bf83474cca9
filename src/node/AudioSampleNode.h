#pragma once
// The sample player of one voice of the looper's sampler. It plays a zone's sample buffer
// through two reading heads (taps): tap A is heard, tap B fades in during a crossfade, and at
// the end of every crossfade the two exchange roles. It turns the zone's settings into frame
// indexes and increments: sample start, loop start and loop end in percent of the buffer;
// looping with a crossfade, or playing once with a short fade-out at the end; direction;
// pitch from note, base note, tune and the two sample rates; and a velocity gain.
//
// Every live change that would jump in the signal (a new buffer, a scrub position, a loop point
// moved past a tap, a tap outside its region) is hidden behind a short "jump" crossfade; a
// loop point that cannot be moved safely waits and is applied at the end of a crossfade. While
// the zone is locked to the looper's record tap, the node passes that tap's buffer through.
//
// The taps are variable-speed taps (VarTapNode): in speed-pitch mode 0 they resample (speed and
// pitch change together), in mode 1 they play through the time-pitch stage.
//
// Threads: engine domain. The owner sets the node up between render calls or from its own
// render and event handling; render never allocates or locks (the crossfade buffers are made
// when the engine context is set). The base-frequency line and the deprecated voice calls log
// through the domain's logger.

#include "node/SynthNode.h"

namespace ostrel_node {

class VarTapNode;

class AudioSampleNode : public SynthNode, public VoiceSample {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aspn");
    static constexpr const char* kClassName = "AudioSampleNode";
    // Velocity 0 at sensitivity 1 lies this many dB below velocity 1.
    static constexpr float kVelocityRangeDb = -45.0f;
    // Frames kept between a tap and a loop point it approaches, besides the crossfade.
    static constexpr float kLoopMargin = 16.0f;
    static constexpr float kMaxScrubPercent = 99.0f;

    // Tap 0 and tap 1 made in `graph`, tap A = tap 0, tap B = tap 1; the four node references
    // retained (the node itself does not use them). Autoreleased.
    static AudioSampleNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode, Node* node1,
                                   Node* node2, Node* node3, Node* node4, uint32_t speedPitchMode);
    static AudioSampleNode* cast(Object* o) { return ostrel_base::objectCast<AudioSampleNode>(o); }
    // Index of `percent` % of `frames` frames: trunc(frames x percent / 100), never past the
    // last frame nor below 0.
    static float indexForPercent(float percent, uint32_t frames);
    // The loop end of `percent` % of `frames` frames: trunc(frames x percent / 100), at most
    // the frame count (the end is the first frame not played, so 100 % plays the last frame),
    // never below 0.
    static float loopEndIndexForPercent(float percent, uint32_t frames);

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the node references, taps, crossfade buffers and the buffer; then the voice.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t needsBeginCycle() override { return 0; }
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // New two-channel crossfade buffers, the engine's rate, base frequency worked out again.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // Before a note: no end fade, no crossfade, taps back at their start.
    void resetState() override;
    // Overwrites the cycle's frames of `buffer`; leaves it untouched without a sample.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // --- voice operations: the owner drives the voice, so these only log ---
    void handleMidiEvent(ostrel_event::MidiEvent* event) override;
    void abort() override;
    void abortHardStop() override;
    // Clears the released flag and hands the voice back.
    void setEnvelopeDone() override;

    // --- buffer ---
    // Retains `buffer`; taps, start and loop indexes follow it. With `reset`, resetState.
    void setBuffer(ostrel_model::MediaBufferAudio* buffer, uint32_t reset);
    // Installed by the render at the next crossfade (at once while nothing plays, or while the
    // zone is locked to the record tap). Not retained until installed.
    void setBufferDeferred(ostrel_model::MediaBufferAudio* buffer);
    // Not retained; while set, render passes its frames through.
    void setRecTapBuffer(ostrel_model::MediaBufferAudio* buffer) { recTapBuffer = buffer; }
    // The voice was handed back: drops a waiting buffer (logged) and the current one.
    void nodeIsFree();
    uint32_t getNumFrames() const { return frameCount; }
    ostrel_model::MediaBufferAudio* getSampleBuffer() const { return sampleBuffer; }
    ostrel_model::MediaBufferAudio* getNextBuffer() const { return nextBuffer; }
    // A rate that is not positive is ignored; a change moves the base frequency.
    void setFileSampleRate(float rate);
    float getFileSampleRate() const { return fileSampleRate; }

    // --- pitch ---
    void setNoteNumber(float note);
    void setBaseNoteNumber(float note);
    void setTune(float semitones);
    // +1 forward, -1 reverse.
    void setDirection(float value);
    void setConstLoopPitch(uint32_t flag);
    void recalcPitch();
    void recalcBaseFreq();
    // Handed to both taps: only time-pitch taps have a speed apart from their rate (2 plays
    // twice as fast at the same pitch); reading taps ignore it.
    void setSpeed(float speed);
    float getSpeed() const { return speed; }

    // --- region ---
    void setSampleStartPercent(float percent) override;
    void setLoopStartPercent(float percent) override;
    void setLoopEndPercent(float percent) override;
    float getSampleStartPercent() override { return sampleStartPercent; }
    float getLoopStartPercent() override { return loopStartPercent; }
    float getLoopEndPercent() override { return loopEndPercent; }
    void recalcIndexes();
    void setSampleBoundsMode(uint32_t mode) { sampleBoundsMode = mode; }
    uint32_t getSampleBoundsMode() override { return sampleBoundsMode; }
    // 0 plays once, 1 loops with a crossfade.
    void setLoopMode(uint32_t mode) { loopMode = mode; }
    void setCrossFade(float amount);
    void recalcCrossFade();

    // --- scrub and position ---
    // The jump fade length in frames.
    void setScrubTime(float frames);
    void setScrubPosition(float percent);
    // The audible tap's position: tap A, or tap B once a crossfade is past its middle.
    float getPlayPosition() override;
    void setPlayPosition(float frame);
    float getFrameCount() override { return float(frameCount); }
    void detachVoice() override { nodeIsFree(); }

    // --- gain ---
    void setVelocitySensitivity(float s) { velocitySensitivity = s; }
    // v from 0 to 1.
    void setVelocity(float v);
    void setAmpEnvelopeNode(EnvelopeNode* envelope) { ampEnvelopeNode = envelope; }
    // At most `n` channels (0 reads as 1) of the output are finished: the further ones may be
    // left as they are or half made (no mono spread on a plain looping read, no velocity gain
    // on any path). A voice of a mono sample whose pan stage reads only its first channel
    // needs only that one.
    void setChannelLimit(uint32_t n) { channelLimit = n ? n : 1; }
    uint32_t getChannelLimit() const { return channelLimit; }
    EnvelopeNode* getAmpEnvelopeNode() const { return ampEnvelopeNode; }

    // --- state, for the owner's read-back and for tests ---
    VarTapNode* getTapA() const { return tapA; }
    VarTapNode* getTapB() const { return tapB; }
    float getStartIndex() const { return startIndex; }
    float getLoopStartIndex() const { return loopStartIndex; }
    float getLoopEndIndex() const { return loopEndIndex; }
    float getPendingLoopStart() const { return pendingLoopStart; }
    float getPendingLoopEnd() const { return pendingLoopEnd; }
    float getCrossFadeLength() const { return crossFadeLength; }
    float getLoopCrossFadeIncrement() const { return loopCrossFadeIncrement; }
    float getCurrentIncrement() const { return currentIncrement; }
    float getCrossFadePhase() const { return crossFadePhase; }
    double getPlayIncrement() const { return playIncrement; }
    double getLoopIncrement() const { return loopIncrement; }
    float getVelocityGain() const { return velocityGain; }
    float getScrubFrame() const { return scrubFrame; }
    float getJumpFadeRate() const { return jumpFadeRate; }
    uint32_t getJumpCount() const { return jumpCount; }
    // Jump fades started since the node was made (a buffer change, a scrub, a tap outside
    // the region, a loop point waiting): the count a listener's test reads, never reset.
    uint64_t getJumpFadesStarted() const { return jumpFadesStarted; }
    uint32_t getSpeedPitchMode() const { return speedPitchMode; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initSample(NodeGraph* graph, PolyNode* polyNode, Node* node1, Node* node2, Node* node3, Node* node4,
                    uint32_t mode);
    bool forward() const { return direction > 0.0f; }
    // Crossfade length and loop crossfade increment from the loop and the crossfade amount.
    void recalcCrossFadeLength();
    // A close loop point: the next loop crossfade has to finish in half the distance left.
    void hurryCrossFade(float distance, float share);
    // Forward: behind both the start and the loop start; reverse: past the loop end.
    bool outOfRegion(VarTapNode* tap) const;
    bool hasPending() const { return pendingLoopStart >= 0.0f || pendingLoopEnd >= 0.0f; }
    // Step 3.1 of a cycle without a crossfade: where tap B starts when a jump is asked for.
    bool jumpRequested(float* target);
    // The crossfade reached its end: pending points, next buffer, exchange of the taps.
    void finishCrossFade();
    // Mixes the two crossfade buffers into `out` along the phase.
    // Frames before `from` are tap A's alone; the ramp runs from `from` on.
    void mixCrossFade(ostrel_model::AudioBufferList* out, uint32_t channels, uint32_t frames, uint32_t from = 0);
    // The last output frame of the cycle before tap A, at `start` and moving by `rate` a
    // frame, reaches `point`: the loop crossfade starts right after it (0 when it is there).
    static uint32_t lastFrameBefore(float start, float rate, float point, uint32_t frames);
    // The one-shot end fade over tap A's straight output.
    void runEndFade(ostrel_model::AudioBufferList* out, uint32_t channels, uint32_t frames, float start, float end);
    // Frames every channel of the list (up to `channels`) can take, at most `frames`.
    static uint32_t roomOf(ostrel_model::AudioBufferList* list, uint32_t channels, uint32_t frames);

    Node* nodeRefs[4] = {};
    VarTapNode* taps[2] = {};
    VarTapNode* tapA = nullptr;
    VarTapNode* tapB = nullptr;
    uint32_t speedPitchMode = 0;
    ostrel_model::MediaBufferAudio* tapBufferA = nullptr;
    ostrel_model::MediaBufferAudio* tapBufferB = nullptr;
    ostrel_model::MediaBufferAudio* sampleBuffer = nullptr;
    ostrel_model::MediaBufferAudio* nextBuffer = nullptr;
    ostrel_model::MediaBufferAudio* recTapBuffer = nullptr;
    float crossFadeAmount = 0.25f;
    float jumpFadeLength = 64.0f;
    float jumpFadeRate = 1.0f / 64.0f;
    uint32_t jumpCount = 0;
    uint64_t jumpFadesStarted = 0;
    float scrubPercent = -1.0f;
    float scrubFrame = -1.0f;
    float endFadeGain = -1.0f;
    uint32_t crossFadeDirty = 0;
    float crossFadeLength = 0.0f;
    float crossFadePhase = 0.0f;
    float currentIncrement = 0.0f;
    float loopCrossFadeIncrement = 1.0f;
    uint32_t frameCount = 0;
    const float* sampleMemory = nullptr;
    float renderSampleRate = 44100.0f;
    float fileSampleRate = 44100.0f;
    uint32_t sampleBoundsMode = 0;
    float sampleStartPercent = 0.0f;
    float loopStartPercent = 0.0f;
    float loopEndPercent = 100.0f;
    float startIndex = 0.0f;
    float loopStartIndex = 0.0f;
    float loopEndIndex = 0.0f;
    float pendingLoopEnd = -1.0f;
    float pendingLoopStart = -1.0f;
    EnvelopeNode* ampEnvelopeNode = nullptr;
    float tune = 0.0f;
    float direction = 1.0f;
    float pitchOffset = 0.0f;
    float baseNoteNumber = 60.0f;
    float baseFrequency = 0.0f;
    float baseFrequencyReciprocal = 0.0f;
    float noteNumber = 60.0f;
    float noteFrequency = 0.0f;
    float loopNoteFrequency = 0.0f;
    double playIncrement = 1.0;
    double loopIncrement = 1.0;
    float playIncrementF = 1.0f;
    uint32_t loopMode = 1;
    uint32_t constLoopPitch = 0;
    float velocitySensitivity = 0.0f;
    float velocityGain = 1.0f;
    uint32_t channelLimit = UINT32_MAX;
    float speed = 1.0f;
};

} // namespace ostrel_node
