#pragma once
// A voice that plays a sample held in memory: from the sample start either once up to the end
// point, or looping between loop start and loop end. The loop is cross-faded by two read
// heads: as head A nears the loop end, head B starts again at the loop start and the mix
// slides over to it; later the heads swap roles. Pitch follows note, tune, bend and an
// optional pitch input (±24 semitones); the cross-fade length follows an optional second input
// (±0.5). Frames are read with linear interpolation and added into the buffer rendered into,
// scaled by a velocity gain.
//
// Reads never leave the sample: a loop shorter than one frame, or one whose start lies past
// its end, plays as a one-frame loop ending at the end point; a sample list shorter than the
// frame count given is played only as far as every channel holds.
//
// Threads: engine domain. Set-up and the setters run between render calls or on the render
// thread; render never allocates or locks. The base-frequency log line and the deprecated
// voice calls log through the domain's logger; render itself does not log.

#include "node/SynthNode.h"

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class AudioClipNode : public SynthNode {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("acln");
    static constexpr const char* kClassName = "AudioClipNode";
    // The pitch input spans this many semitones either way, the cross-fade input this much of
    // the cross-fade amount.
    static constexpr float kPitchModRange = 24.0f;
    static constexpr float kCrossFadeModRange = 0.5f;
    // Velocity 0 at sensitivity 1 lies this many dB below velocity 1.
    static constexpr float kVelocityRangeDb = -45.0f;
    // The fade finishes this many frames before the loop end.
    static constexpr float kFadeMargin = 5.0f;

    // A voice registered with `polyNode`; modulation nodes retained (any may be null): A the
    // pitch input, B the cross-fade input, C and D held for the module. Autoreleased.
    static AudioClipNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode, Node* modA,
                                 Node* modB, Node* modC, Node* modD);
    // By class, not by code: the wavetable oscillator shares the code "acln".
    static AudioClipNode* cast(Object* o);

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the modulation nodes and scratch buffers, then the voice's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t needsBeginCycle() override { return 0; }
    // reinitializeBuffers, nothing else (the context is not kept).
    void setEngineContext(ostrel_model::EngineContext* engineContext) override;
    // New control-rate scratch buffers, the engine's rate as render rate, the base frequency
    // worked out again.
    void reinitializeBuffers(ostrel_model::EngineContext* engineContext) override;
    // Before each note: heads back to the sample start, fade and one-shot gain reset.
    void resetState() override;
    // Adds the call's frames into `buffer`; returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;

    // --- voice operations: the module drives the note, so these only log ---
    void handleMidiEvent(ostrel_event::MidiEvent* event) override;
    void abort() override;
    void abortHardStop() override;
    // Back to the PolyNode at once, not marked released.
    void setEnvelopeDone() override;

    // --- sample ---
    // Not owned: one buffer of floats per channel. Frame points and the cross-fade follow.
    void setSampleData(ostrel_model::AudioBufferList* bufferList, uint32_t frameCount);
    ostrel_model::AudioBufferList* getSampleData() const { return sample; }
    uint32_t getFrameCount() const { return frameCount; }
    // A rate that is not positive is ignored. A change moves the base frequency.
    void setFileSampleRate(float rate);
    float getFileSampleRate() const { return fileSampleRate; }
    float getRenderSampleRate() const { return renderSampleRate; }
    // Limited to 99 %.
    void setSampleStartPercent(float percent);
    void setLoopStartPercent(float percent);
    // Raised to loop start + 0.01 % when below it.
    void setLoopEndPercent(float percent);
    float getSampleStartPercent() const { return sampleStartPercent; }
    float getLoopStartPercent() const { return loopStartPercent; }
    float getLoopEndPercent() const { return loopEndPercent; }
    float getSampleStartFrame() const { return sampleStartFrame; }
    float getLoopStartFrame() const { return loopStartFrame; }
    float getLoopEndFrame() const { return loopEndFrame; }
    // 0 one-shot, anything else looping.
    void setLoopMode(uint32_t mode) { loopMode = mode; }
    uint32_t getLoopMode() const { return loopMode; }

    // --- pitch ---
    void setNote(float note);
    float getNote() const { return playedNote; }
    void setTune(float semitones);
    void setBendSemitones(float semitones);
    void setBaseNoteNumber(float note);
    float getBaseNoteNumber() const { return baseNote; }
    // Lowers the loop's pitch by half the cross-fade amount.
    void setConstLoopPitch(uint32_t flag);
    // Playback and loop increments, cross-fade length and step from the settings, with
    // `pitchOffset` semitones and `crossFadeOffset` added to the cross-fade amount.
    void recalcPitch(float pitchOffset, float crossFadeOffset);
    void recalcPitch() { recalcPitch(0.0f, 0.0f); }
    double getIncrement() const { return increment; }
    double getLoopIncrement() const { return loopIncrement; }
    double getCurrentIncrement() const { return currentIncrement; }
    float getBaseFrequency() const { return baseFrequency; }

    // --- cross-fade ---
    // The amount 0..1: the fade covers amount x half the loop.
    void setCrossFade(float amount);
    float getCrossFade() const { return crossFadeAmount; }
    float getCrossFadeLength() const { return crossFadeLength; }
    float getFadeStep() const { return fadeStep; }
    float getFadeInEnd() const { return fadeInEnd; }

    // --- level ---
    // 0 until the module sets one, so a fresh voice plays at unity gain.
    void setVelocitySensitivity(float sensitivity) { velocitySensitivity = sensitivity; }
    float getVelocitySensitivity() const { return velocitySensitivity; }
    // v 0..1: sensitivity x -45 dB at v = 0, unity at v = 1.
    void setVelocity(float v);
    float getVelocityGain() const { return velocityGain; }
    float getOneShotGain() const { return oneShotGain; }

    // Not retained: stopped at a one-shot's end point.
    void setAmpEnvelopeNode(EnvelopeNode* envelope) { ampEnvelopeNode = envelope; }
    EnvelopeNode* getAmpEnvelopeNode() const { return ampEnvelopeNode; }

    // --- heads (for tests and displays) ---
    double getHeadA() const { return headA; }
    double getHeadB() const { return headB; }
    float getFadeMix() const { return fadeMix; }

    Node* getModNodeA() const { return modNodeA; }
    Node* getModNodeB() const { return modNodeB; }
    Node* getModNodeC() const { return modNodeC; }
    Node* getModNodeD() const { return modNodeD; }

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // The loop as render reads it: end at most the frame count, start below the end.
    struct LoopBounds {
        double start;
        double end;
        double length;
        uint32_t startIndex;
        uint32_t endIndex;
    };
    void initClip(NodeGraph* graph, PolyNode* polyNode, Node* modA, Node* modB, Node* modC, Node* modD);
    void recalcBaseFreq();
    void recalcFramePoints();
    // Cross-fade length, step and fade-in end, the amount moved by `crossFadeOffset`.
    void recalcCrossFade(float crossFadeOffset);
    LoopBounds loopBounds() const;
    // The modulation inputs' values for this call, through the scratch buffers.
    void readModulation(ostrel_model::RenderContext* renderContext);
    // Once to the end point; there the voice falls silent and its envelope is stopped.
    void renderOneShot(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer, uint32_t n,
                       bool modulating);
    void renderLoop(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer, uint32_t n,
                    bool modulating);
    // Applies the modulation values for control frame `frame` of this call.
    void applyModFrame(uint32_t frame);

    Node* modNodeA = nullptr;
    Node* modNodeB = nullptr;
    Node* modNodeC = nullptr;
    Node* modNodeD = nullptr;
    ostrel_model::MediaBuffer* scratch[4] = {nullptr, nullptr, nullptr, nullptr};
    double headA = 0.0;
    double headB = 0.0;
    float crossFadeAmount = 0.25f;
    float crossFadeLength = 0.0f;
    float fadeMix = 0.0f;
    float fadeDirection = 0.0f;
    float fadeStep = 1.0f;
    float fadeInEnd = 0.0f;
    uint32_t frameCount = 0;
    ostrel_model::AudioBufferList* sample = nullptr;
    float renderSampleRate = 44100.0f;
    float fileSampleRate = 44100.0f;
    float sampleStartPercent = 0.0f;
    float loopStartPercent = 0.0f;
    float loopEndPercent = 100.0f;
    float sampleStartFrame = 0.0f;
    float loopStartFrame = 0.0f;
    float loopEndFrame = 0.0f;
    EnvelopeNode* ampEnvelopeNode = nullptr;
    float tune = 0.0f;
    float bend = 0.0f;
    float baseNote = 60.0f;
    float baseFrequency = 0.0f;
    float baseFrequencyReciprocal = 0.0f;
    float playedNote = 60.0f;
    float playbackFrequency = 0.0f;
    float loopFrequency = 0.0f;
    uint32_t modulationActive = 0;
    double increment = 1.0;
    double loopIncrement = 1.0;
    double currentIncrement = 1.0;
    uint32_t loopMode = 0;
    uint32_t constLoopPitch = 0;
    float velocitySensitivity = 0.0f;
    float velocityGain = 1.0f;
    float oneShotGain = 1.0f;
    // This call's modulation values, one per control frame (null without the input).
    const float* pitchValues = nullptr;
    const float* fadeValues = nullptr;
    uint32_t modValueCount = 0;
};

} // namespace ostrel_node
