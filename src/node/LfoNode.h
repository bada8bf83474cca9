#pragma once
// The low-frequency oscillator of voices and zones: a bipolar signal (-1 to +1) with five
// waveforms, a rate in hertz or in note values of the current tempo, a start phase, and an
// optional random variation of the rate from cycle to cycle of the wave.
//
// Threads: engine domain. render runs on the render thread and never allocates, locks or
// logs; creation (which builds the node's random generator) happens between render calls.

#include "node/Node.h"

namespace ostrel_base {
class RandomNumber;
}

namespace ostrel_node {

class LfoNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nlfo");
    static constexpr const char* kClassName = "LfoNode";

    // Waveforms, in the order of the panels' menu.
    static constexpr uint32_t kSine = 0;
    static constexpr uint32_t kSquare = 1;
    static constexpr uint32_t kSaw = 2;
    static constexpr uint32_t kTriangle = 3;
    static constexpr uint32_t kSampleHold = 4;
    // How the rate value is read.
    static constexpr uint32_t kUnitHz = 0;
    static constexpr uint32_t kUnitSixteenth = 1;
    static constexpr uint32_t kUnitBeat = 2;
    static constexpr uint32_t kUnitBar = 3;

    static constexpr uint32_t kTableSize = 4096;
    static constexpr float kMinPeriodMs = 10.0f;
    // Owed frames are walked once this many have gathered, so that no later render has a
    // long walk to make at once: at most this many additions, and no more than two turns of
    // the wave once the wave's turn is known (see settlePhase).
    static constexpr uint32_t kMaxOwedFrames = 16384;

    // The shared sine table: entry i = sin(i x 2 pi / 4096), filled on first use.
    static const float* sineTable();

    // Sine, hertz, 1.0, start phase 0, a new generator seeded with the host time.
    static LfoNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate);
    static LfoNode* cast(Object* o) { return ostrel_base::objectCast<LfoNode>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases the random generator, then the node's part.
    void deInit() override;

    // The rate is read from each render context, so the engine context is not needed.
    void setEngineContext(ostrel_model::EngineContext*) override {}
    // Back to the start phase (a new note in a voice); steps still owed are dropped with the
    // phase they would have moved.
    void resetState() override
    {
        phase = startPhase;
        owedFrames = 0;
    }
    // Writes the wave into the first channel of `buffer` for the frames of the cycle at the
    // node's rate; returns `buffer`.
    ostrel_model::MediaBuffer* render(ostrel_model::RenderContext* renderContext,
                                      ostrel_model::MediaBuffer* buffer) override;
    // The phase moves on as render moves it, without the wave's values when the wave is
    // steady (a stale step, rate variation and sample-and-hold render as render does). A
    // steady wave only counts the frames it owes and walks them in one go when anything next
    // needs the phase (a render, a new step, getPhase) or when the count grows long: an LFO
    // nothing is routed from costs next to nothing a cycle, and its phase is still the one
    // the cycle-by-cycle walk would have reached, bit for bit.
    void advance(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer) override;
    uint32_t needsBeginCycle() override { return 0; }

    void setWaveform(uint32_t value);
    uint32_t getWaveform() const { return waveform; }
    void setUnit(uint32_t value);
    uint32_t getUnit() const { return unit; }
    void setFreqOrPeriod(float value);
    float getFreqOrPeriod() const { return rateValue; }
    // Stores the phase the wave restarts from, wrapped into 0 .. 360 (-90 is 270, 450 is 90;
    // a value that is not finite is 0), and restarts it there.
    void setStartPhase(float degrees);
    // `degrees` wrapped into 0 <= phase < 360.
    static float wrapPhase(float degrees);
    float getStartPhase() const { return startPhase; }
    void setRateVariation(float amount)
    {
        rateVariation = amount;
        refreshSteadiness();
    }
    float getRateVariation() const { return rateVariation; }

    // The phase with any owed frames walked.
    float getPhase() const { return owedFrames ? walkPhase(phase, phaseStep, owedFrames) : phase; }
    // Frames advance has counted but not yet walked.
    uint32_t getOwedFrames() const { return owedFrames; }
    float getPhaseStep() const { return phaseStep; }
    ostrel_base::RandomNumber* getRandom() const { return random; }

    // Recomputes the phase step for the context's tempo and frame duration; kept for tests
    // and called by render whenever the rate changed.
    void updatePhaseStep(ostrel_model::RenderContext* renderContext);
    // The cycle length in milliseconds for a rate value `v` (before the 10 ms minimum); a
    // tempo-based unit without a positive tempo gives 0 (no length can be worked out).
    float periodMs(float v, float tempo, uint32_t beatsPerBar) const;

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    // The phase loop over `frames` values; `wave(previous phase, phase, wrapped)` gives each
    // value of the current waveform.
    template <class Wave>
    void renderWave(ostrel_model::RenderContext* renderContext, float* data, uint32_t frames, Wave wave);
    // The current waveform at the current step, when nothing draws random values.
    void renderSteady(float* data, uint32_t frames);
    // Any waveform, with rate variation and sample-and-hold.
    void renderGeneral(ostrel_model::RenderContext* renderContext, float* data, uint32_t frames);
    // `frames` steps of `step` from `p`, wrapping to 0 at 360: the sums render's loops make.
    static float walkPhase(float p, float step, uint32_t frames);
    // Up to `frames` of those steps, stopping right after the first wrap (*p is then 0): true
    // when it wrapped; *steps is how many it took.
    static bool walkToWrap(float* p, float step, uint32_t frames, uint32_t* steps);
    // Walks the owed frames into the phase; called before anything reads the phase or
    // changes the step.
    void settlePhase()
    {
        if (owedFrames)
            settleOwed();
    }
    // A wrap sets the phase to exactly 0, so from there the sums repeat: once the steps of
    // one turn are known, whole turns are skipped and only the rest is walked.
    void settleOwed();
    void refreshSteadiness() { unsteady = dirty || rateVariation > 0.0f || waveform == kSampleHold; }
    // render's other half: a stale step, rate variation or sample-and-hold.
    ostrel_model::MediaBuffer* renderUnsteady(ostrel_model::RenderContext* renderContext,
                                              ostrel_model::MediaBuffer* buffer);

    uint32_t waveform = kSine;
    uint32_t unit = kUnitHz;
    float rateValue = 1.0f;
    float phase = 0.0f;
    float startPhase = 0.0f;
    float phaseStep = 0.0f;
    float rateVariation = 0.0f;
    float heldValue = 0.0f;
    uint32_t tableSize = kTableSize;
    const float* table = nullptr;
    uint32_t dirty = 1;
    // Whether render needs more than the steady loop: a stale step, rate variation or
    // sample-and-hold. One word for render to test, kept as the three change.
    uint32_t unsteady = 1;
    // Frames advance has counted at the current step and not yet walked into `phase`.
    uint32_t owedFrames = 0;
    // Steps from 0 up to and including the wrap at `turnStep` (0: not known yet).
    uint32_t turnSteps = 0;
    float turnStep = 0.0f;
    ostrel_base::RandomNumber* random = nullptr;
};

} // namespace ostrel_node
