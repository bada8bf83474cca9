// The looper's sample voice: indexes, increments and crossfade lengths from the zone's
// settings, velocity, the one-shot end, the record-tap pass-through, and the crossfade
// machinery that hides every live change (moved loop points, scrubs, buffer swaps) without a
// click.

#include "NodeFixture.h"

#include "model/device/AudioBufferList.h"
#include "node/AudioSampleNode.h"
#include "node/EnvelopeNode.h"
#include "node/SignalMath.h"
#include "node/TapNode.h"
#include "node/VarTapNode.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

class AudioSampleNodeTest : public ostrel_test::NodeTest {
protected:
    AudioSampleNode* makeNode()
    {
        AudioSampleNode* n =
            keep(AudioSampleNode::create(mm(), makeGraph(), nullptr, nullptr, nullptr, nullptr, nullptr, 0));
        n->setEngineContext(ctx);
        return n;
    }
    template <class F>
    MediaBufferAudio* sample(uint32_t frames, F fill, uint32_t channels = 2)
    {
        MediaBufferAudio* b = audioBuffer(channels, frames);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                channel(b, c)[i] = fill(i);
        return b;
    }
    MediaBufferAudio* sine(uint32_t frames, float hz, float phase = 0.0f)
    {
        return sample(frames, [=](uint32_t i) {
            return std::sin(2.0f * std::numbers::pi_v<float> * hz * float(i) / 44100.0f + phase);
        });
    }
    // The owner's set-up before a note, in its order.
    void setUp(AudioSampleNode* n, MediaBufferAudio* b, float start, float loopStart, float loopEnd,
               uint32_t loopMode = 1, float crossFade = 0.25f)
    {
        n->setBuffer(b, 0);
        n->setFileSampleRate(44100.0f);
        n->setNoteNumber(60.0f);
        n->setBaseNoteNumber(60.0f);
        n->setTune(0.0f);
        n->setDirection(1.0f);
        n->setScrubTime(64.0f);
        n->setVelocity(1.0f);
        n->setSampleStartPercent(start);
        n->setLoopStartPercent(loopStart);
        n->setLoopEndPercent(loopEnd);
        n->setLoopMode(loopMode);
        n->setConstLoopPitch(0);
        n->setCrossFade(crossFade);
        n->resetState();
        n->recalcPitch();
        n->recalcIndexes();
        n->recalcCrossFade();
    }
    // Renders `cycles` cycles into `out`, appending channel 0 to `into`.
    void play(AudioSampleNode* n, MediaBufferAudio* out, uint32_t cycles, std::vector<float>& into)
    {
        for (uint32_t i = 0; i < cycles; ++i) {
            n->render(ctx, out);
            into.insert(into.end(), channel(out, 0), channel(out, 0) + ctx->getNumFrames());
        }
    }
    static float largestStep(const std::vector<float>& s)
    {
        float most = 0.0f;
        for (size_t k = 1; k < s.size(); ++k)
            most = std::max(most, std::fabs(s[k] - s[k - 1]));
        return most;
    }
};

TEST_F(AudioSampleNodeTest, RegionArithmetic)
{
    struct Case {
        const char* what;
        float loopStart, loopEnd, crossFade;
        float startIndex, endIndex, length, increment;
    };
    const Case cases[] = {
        {"loop 10..50 % at 0.25", 10.0f, 50.0f, 0.25f, 100.0f, 500.0f, 50.0f, 0.02f},
        {"a loop end of 100 % is the frame count (the last frame plays)", 0.0f, 100.0f, 0.25f, 0.0f, 1000.0f, 125.0f,
         0.008f},
        {"beyond 100 % is the frame count too", 0.0f, 150.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 1.0f},
        {"no crossfade completes in one frame", 10.0f, 50.0f, 0.0f, 100.0f, 500.0f, 0.0f, 1.0f},
        {"a negative percentage is frame 0", -1.0f, 50.0f, 1.0f, 0.0f, 500.0f, 250.0f, 0.004f},
    };
    for (const Case& c : cases) {
        AudioSampleNode* n = makeNode();
        setUp(n, sine(1000, 441.0f), 0.0f, c.loopStart, c.loopEnd, 1, c.crossFade);
        EXPECT_EQ(n->getLoopStartIndex(), c.startIndex) << c.what;
        EXPECT_EQ(n->getLoopEndIndex(), c.endIndex) << c.what;
        EXPECT_EQ(n->getTapA()->getTap()->getLoopEndIndex(), c.endIndex) << c.what;
        EXPECT_EQ(n->getCrossFadeLength(), c.length) << c.what;
        EXPECT_NEAR(n->getLoopCrossFadeIncrement(), c.increment, 1e-6) << c.what;
    }
    // trunc(frames x percent / 100), with no float rounding below a whole frame.
    EXPECT_EQ(AudioSampleNode::indexForPercent(50.0f, 1000), 500.0f);
    EXPECT_EQ(AudioSampleNode::indexForPercent(12.5f, 1000), 125.0f);
    EXPECT_EQ(AudioSampleNode::indexForPercent(70.0f, 44100), 30870.0f);
    EXPECT_EQ(AudioSampleNode::indexForPercent(100.0f, 0), 0.0f);
}

TEST_F(AudioSampleNodeTest, TimePitchModeShiftsPitchThroughItsTaps)
{
    // Mode 1: the taps read at rate 1 and their stages transpose by the note's distance from
    // the base note; the voice sounds, and rendering takes nothing from the heap.
    ostrel_node::NodeGraph* graph = makeGraph();
    AudioSampleNode* n = keep(AudioSampleNode::create(mm(), graph, nullptr, nullptr, nullptr, nullptr, nullptr, 1));
    graph->setEngineContext(ctx); // as the owning module does: every node of the graph, taps too
    ASSERT_EQ(1u, n->getTapA()->getMode());
    ASSERT_NE(nullptr, n->getTapA()->getTimePitchStage());
    setUp(n, sine(44100, 441.0f), 0, 0, 100);
    n->setNoteNumber(72.0f);
    EXPECT_NEAR(n->getTapA()->getTap()->getRate(), 1.0f, 1e-6f);
    MediaBufferAudio* out = audioBuffer(2, ctx->getNumFrames());
    std::vector<float> heard;
    play(n, out, 4, heard); // the stages' set-up and first blocks
    heard.clear();
    heard.reserve(32 * ctx->getNumFrames());
    ostrel_test::AllocCounter counter;
    play(n, out, 32, heard);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    float peak = 0.0f;
    for (float v : heard)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

// A sine looped off whole periods: every loop crossfade and the jump it makes must be as
// smooth in time-pitch mode as in resampling mode, pass after pass (the stage that fades in
// starts afresh at the loop start instead of playing what it held from its last turn).
TEST_F(AudioSampleNodeTest, TimePitchLoopCrossfadesAreAsSmoothAsResampling)
{
    constexpr uint32_t kPeriod = 44;
    constexpr uint32_t kFrames = kPeriod * 1000;
    float steps[2] = {};
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ostrel_node::NodeGraph* graph = makeGraph();
        AudioSampleNode* n =
            keep(AudioSampleNode::create(mm(), graph, nullptr, nullptr, nullptr, nullptr, nullptr, mode));
        graph->setEngineContext(ctx);
        const uint32_t loopStart = uint32_t(AudioSampleNode::indexForPercent(10.0f, kFrames));
        const uint32_t loopEnd = uint32_t(AudioSampleNode::indexForPercent(37.0f, kFrames));
        ASSERT_EQ((loopEnd - loopStart) % kPeriod, 0u);
        MediaBufferAudio* b = sample(kFrames, [&](uint32_t i) {
            return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * float(int(i) - int(loopStart)) / float(kPeriod));
        });
        setUp(n, b, 10.0f, 10.0f, 37.0f);
        ASSERT_GT(n->getCrossFadeLength(), 1000.0f);
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> heard;
        play(n, out, 8, heard); // the stage's first blocks
        heard.clear();
        const uint32_t passes = 12;
        const uint32_t cycles = passes * (loopEnd - loopStart) / ctx->getNumFrames();
        heard.reserve(size_t(cycles) * ctx->getNumFrames());
        play(n, out, cycles, heard);
        steps[mode] = largestStep(heard);
        float lastPeak = 0.0f;
        for (size_t k = heard.size() - 2048; k < heard.size(); ++k)
            lastPeak = std::max(lastPeak, std::fabs(heard[k]));
        EXPECT_GT(lastPeak, 0.4f) << "the loop still sounds after " << passes << " passes";
    }
    // The sine's own step is 0.5 x 2 pi / 44, about 0.071.
    EXPECT_LT(steps[0], 0.08f);
    EXPECT_LE(steps[1], 2.0f * steps[0]) << "mode 0: " << steps[0] << " mode 1: " << steps[1];
}

// Where a loop is heard to turn: a tone whose level climbs through the loop shows, in the
// loudest frame of each pass, the buffer frame heard when the loop crossfade starts. A
// time-pitch voice an octave up (its taps moving at speed 1, not at the pitch's rate 2, and
// its stage reading ahead of what is heard) turns where a resampling voice does.
TEST_F(AudioSampleNodeTest, TimePitchLoopTurnsWhereItIsSet)
{
    constexpr uint32_t kFrames = 44000;
    float peaks[2] = {};
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ostrel_node::NodeGraph* graph = makeGraph();
        AudioSampleNode* n =
            keep(AudioSampleNode::create(mm(), graph, nullptr, nullptr, nullptr, nullptr, nullptr, mode));
        graph->setEngineContext(ctx);
        const float loopStart = AudioSampleNode::indexForPercent(10.0f, kFrames);
        const float loopEnd = AudioSampleNode::indexForPercent(37.0f, kFrames);
        MediaBufferAudio* b = sample(kFrames, [&](uint32_t i) {
            const float level = 0.1f + 0.8f * std::clamp((float(i) - loopStart) / (loopEnd - loopStart), 0.0f, 1.0f);
            return level * std::sin(2.0f * std::numbers::pi_v<float> * float(i) / 44.0f);
        });
        setUp(n, b, 10.0f, 10.0f, 37.0f);
        n->setNoteNumber(72.0f);
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> heard;
        const uint32_t perPass = uint32_t(loopEnd - loopStart) / ctx->getNumFrames();
        play(n, out, perPass, heard); // the first pass
        heard.clear();
        play(n, out, 4 * perPass, heard);
        for (float v : heard)
            peaks[mode] = std::max(peaks[mode], std::fabs(v));
    }
    // The crossfade starts one crossfade length (an eighth of the loop) before its end.
    EXPECT_NEAR(peaks[0], 0.1f + 0.8f * 7.0f / 8.0f, 0.02f);
    EXPECT_NEAR(peaks[1], peaks[0], 0.03f);
}

// A time-pitch voice's speed reaches both taps: the sample plays for its length over the
// speed, at the same pitch.
TEST_F(AudioSampleNodeTest, SpeedChangesTheDurationNotThePitch)
{
    constexpr uint32_t kFrames = 22050;
    constexpr float kHz = 441.0f;
    double durations[3] = {};
    const float speeds[3] = {1.0f, 0.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(speeds[i]);
        ostrel_node::NodeGraph* graph = makeGraph();
        AudioSampleNode* n = keep(AudioSampleNode::create(mm(), graph, nullptr, nullptr, nullptr, nullptr, nullptr, 1));
        graph->setEngineContext(ctx);
        setUp(n, sample(kFrames, [&](uint32_t k) {
                  return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * kHz * float(k) / 44100.0f);
              }), 0.0f, 0.0f, 100.0f, 0);
        n->setSpeed(speeds[i]);
        EXPECT_FLOAT_EQ(n->getTapA()->getSpeed(), speeds[i]);
        EXPECT_FLOAT_EQ(n->getTapB()->getSpeed(), speeds[i]);
        EXPECT_DOUBLE_EQ(n->getTapA()->getTimePitchStage()->getSpeed(), double(speeds[i]));
        MediaBuffer* envOut = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, 64));
        EnvelopeNode* env = keep(EnvelopeNode::create(mm(), nullptr, envOut, Node::kControlRate));
        env->noteOn();
        n->setAmpEnvelopeNode(env);
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> heard;
        for (uint32_t c = 0; c < 400 && env->getStage() != uint32_t(EnvelopeNode::kIdle); ++c)
            play(n, out, 1, heard);
        ASSERT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle)) << "the one-shot ends";
        size_t last = heard.size();
        while (last > 0 && std::fabs(heard[last - 1]) < 1e-3f)
            --last;
        durations[i] = double(last);
        // The pitch, from upward zero crossings over the middle of the sound.
        double first = -1, lastCrossing = -1;
        int crossings = 0;
        for (size_t k = last / 5; k < last * 4 / 5; ++k) {
            if (heard[k - 1] < 0.0f && heard[k] >= 0.0f) {
                const double at = double(k - 1) + heard[k - 1] / double(heard[k - 1] - heard[k]);
                if (first < 0)
                    first = at;
                lastCrossing = at;
                ++crossings;
            }
        }
        ASSERT_GT(crossings, 10);
        EXPECT_NEAR(44100.0 * (crossings - 1) / (lastCrossing - first), kHz, kHz * 0.01);
    }
    EXPECT_NEAR(durations[0], kFrames, kFrames * 0.03);
    EXPECT_NEAR(durations[1] / durations[0], 2.0, 0.06);
    EXPECT_NEAR(durations[2] / durations[0], 0.5, 0.03);
}

// Where a loop turns, to the frame. The sample is a ramp (its value is its frame index), so
// every output frame shows the buffer position heard. Each pass starts where tap A reaches the
// fade point (the loop end less the crossfade length) and tap B enters as far past the loop
// start as tap A came past that point: turns fall at the frames the loop's length gives, never
// at a cycle's first frame, and without a crossfade every frame is the exact looped position.
TEST_F(AudioSampleNodeTest, LoopsTurnAtTheFrameTheirLengthGives)
{
    constexpr uint32_t kFrames = 48000;
    struct Case {
        float semitones, crossFade;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{7.0f, 0.0f}, Case{0.0f, 0.2f}, Case{7.0f, 0.2f}}) {
        SCOPED_TRACE(::testing::Message() << "+" << c.semitones << " semitones, cross fade " << c.crossFade);
        AudioSampleNode* n = makeNode();
        setUp(n, sample(kFrames, [](uint32_t i) { return float(i); }), 10.0f, 10.0f, 37.3f, 1, c.crossFade);
        n->setNoteNumber(60.0f + c.semitones);
        const double rate = n->getPlayIncrement();
        const double loopStart = n->getLoopStartIndex(), loopEnd = n->getLoopEndIndex();
        const double point = loopEnd - n->getCrossFadeLength();
        const double pass = point - loopStart; // positions a pass moves on
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> heard;
        const uint32_t cycles = uint32_t(5.5 * pass / rate / ctx->getNumFrames());
        play(n, out, cycles, heard);

        if (c.crossFade == 0.0f) {
            // Every frame is the looped position, read as a loop is: between the last frame
            // and the loop start the interpolation's neighbour is the loop start. Positions
            // are good to a few thousandths of a frame; there the ramp's step is the loop's
            // length, so the error allowed is the position's times the step.
            float worst = 0.0f;
            size_t at = 0;
            for (size_t j = 0; j < heard.size(); ++j) {
                const double q = loopStart + std::fmod(double(j) * rate, loopEnd - loopStart);
                const double i = std::floor(q), f = q - i;
                const double next = i + 1.0 >= loopEnd ? loopStart : i + 1.0;
                const double step = std::max(1.0, std::fabs(next - i));
                const float error = float(std::fabs(heard[j] - (i * (1.0 - f) + next * f)) / step);
                if (error > worst) {
                    worst = error;
                    at = j;
                }
            }
            EXPECT_LT(worst, 0.02f) << "frames of position off at output frame " << at;
            continue;
        }
        // Frame j would be at loopStart + j x rate unlooped; pass m's crossfade starts after
        // the last frame before point + m x pass: the ramp falls from the frame at or past it.
        std::vector<size_t> expected, turns;
        for (int m = 0;; ++m) {
            const size_t j = size_t(std::ceil((point - loopStart + m * pass) / rate));
            if (j >= heard.size())
                break;
            expected.push_back(j);
        }
        for (size_t j = 2; j < heard.size(); ++j)
            if (heard[j] < heard[j - 1] && heard[j - 1] >= heard[j - 2])
                turns.push_back(j);
        ASSERT_GE(expected.size(), 5u);
        EXPECT_EQ(expected, turns);
    }
}

TEST_F(AudioSampleNodeTest, PitchAndRates)
{
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    n->setNoteNumber(72.0f);
    EXPECT_NEAR(n->getPlayIncrement(), 2.0, 1e-5);
    EXPECT_NEAR(n->getTapA()->getRate(), 2.0f, 1e-5f);
    n->setDirection(-1.0f);
    EXPECT_NEAR(n->getTapB()->getRate(), -2.0f, 1e-5f);
    n->setDirection(1.0f);
    n->setConstLoopPitch(1);
    n->setCrossFade(0.5f);
    EXPECT_NEAR(n->getLoopIncrement(), 2.0 * 0.75, 1e-5);

    AudioSampleNode* m = makeNode();
    setUp(m, sine(1000, 441.0f), 0, 0, 100);
    m->setFileSampleRate(48000.0f);
    EXPECT_NEAR(m->getPlayIncrement(), 48000.0 / 44100.0, 1e-5);
}

TEST_F(AudioSampleNodeTest, VelocityGain)
{
    AudioSampleNode* n = makeNode();
    for (float s : {0.0f, 0.5f, 1.0f}) {
        n->setVelocitySensitivity(s);
        n->setVelocity(1.0f);
        EXPECT_FLOAT_EQ(n->getVelocityGain(), 1.0f) << s;
    }
    n->setVelocity(0.0f);
    EXPECT_FLOAT_EQ(n->getVelocityGain(), dbToGain(-45.0f));
}

TEST_F(AudioSampleNodeTest, ScrubPositionIsCappedAt99Percent)
{
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    n->setScrubPosition(150.0f);
    EXPECT_FLOAT_EQ(n->getScrubFrame(), 990.0f);
    n->setScrubTime(0.0f);
    EXPECT_EQ(n->getJumpFadeRate(), 1.0f);
    n->setScrubTime(0.5f);
    EXPECT_EQ(n->getJumpFadeRate(), 1.0f);
}

// A loop whose end is at 100 % plays the sample's last frame in every pass: a ramp whose frame i
// holds i + 1, looped whole without a crossfade, is heard as 1, 2, ..., 1000, 1, 2, ... with
// no frame left out at the turn. The same holds after a new sample is swapped in.
TEST_F(AudioSampleNodeTest, ALoopEndAt100PercentPlaysTheLastFrameInEveryPass)
{
    auto ramp = [](uint32_t i) { return float(i + 1); };
    for (const bool swapped : {false, true}) {
        AudioSampleNode* n = makeNode();
        setUp(n, sample(swapped ? 600 : 1000, ramp), 0, 0, 100, 1, 0.0f);
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> heard;
        if (swapped) {
            // The longer sample comes in at the voice's next crossfade; what is heard from the
            // first of its passes on is checked.
            n->setBufferDeferred(sample(1000, ramp));
            for (int i = 0; i < 8 && n->getNextBuffer(); ++i) play(n, out, 1, heard);
            ASSERT_EQ(n->getNextBuffer(), nullptr);
            heard.clear();
            while (heard.size() < 3000) {
                play(n, out, 1, heard);
                while (!heard.empty() && heard.front() != 1.0f) heard.erase(heard.begin());
            }
        } else {
            play(n, out, 6, heard);
        }
        ASSERT_GE(heard.size(), 2500u);
        for (size_t k = 0; k < 2500; ++k)
            ASSERT_EQ(heard[k], float(k % 1000 + 1)) << "frame " << k << (swapped ? " after the swap" : "");
    }
}

TEST_F(AudioSampleNodeTest, OneShotEndsSilentlyAfterItsEndFrame)
{
    AudioSampleNode* n = makeNode();
    setUp(n, sample(1000, [](uint32_t) { return 1.0f; }), 0, 0, 100, 0);
    MediaBuffer* envOut = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, 64));
    EnvelopeNode* env = keep(EnvelopeNode::create(mm(), nullptr, envOut, Node::kControlRate));
    env->noteOn();
    n->setAmpEnvelopeNode(env);
    MediaBufferAudio* out = audioBuffer(2);
    std::vector<float> s;
    s.reserve(512);
    ostrel_test::AllocCounter counter;
    n->render(ctx, out);
    s.assign(channel(out, 0), channel(out, 0) + 512);
    n->render(ctx, out);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (uint32_t k = 0; k < 512; ++k)
        ASSERT_EQ(s[k], 1.0f) << k;
    // Second cycle from frame 512: the fade starts 64 frames before the end (frame 936, output
    // frame 424) and the sample ends after its last frame, 999 (output frame 488).
    const float* c1 = channel(out, 1);
    for (uint32_t k = 0; k < 424; ++k)
        ASSERT_EQ(c1[k], 1.0f) << k;
    for (uint32_t k = 425; k < 488; ++k)
        ASSERT_LT(c1[k], c1[k - 1]) << k;
    for (uint32_t k = 488; k < 512; ++k)
        ASSERT_EQ(c1[k], 0.0f) << k;
    EXPECT_EQ(env->getStage(), uint32_t(EnvelopeNode::kIdle));
}

TEST_F(AudioSampleNodeTest, RecordTapIsPassedThrough)
{
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    MediaBufferAudio* tap = sample(512, [](uint32_t i) { return float(i); });
    n->setRecTapBuffer(tap);
    MediaBufferAudio* out = audioBuffer(2);
    n->render(ctx, out);
    for (uint32_t k = 0; k < 512; ++k)
        ASSERT_EQ(channel(out, 1)[k], float(k));
    EXPECT_EQ(n->getTapA()->getPosition(), 0.0f);
    // Locked to the record tap, a deferred buffer goes in at once.
    MediaBufferAudio* other = sine(2000, 441.0f);
    n->setBufferDeferred(other);
    EXPECT_EQ(n->getSampleBuffer(), other);
    EXPECT_EQ(n->getNextBuffer(), nullptr);
}

TEST_F(AudioSampleNodeTest, PendingLoopEndIsAppliedWithinTwoCrossfades)
{
    setupRates(44100.0, 64);
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    MediaBufferAudio* out = audioBuffer(2, 64);
    std::vector<float> s;
    play(n, out, 10, s);
    ASSERT_GT(n->getTapA()->getPosition(), 500.0f);
    n->setLoopEndPercent(30.0f);
    EXPECT_EQ(n->getPendingLoopEnd(), 300.0f);
    EXPECT_EQ(n->getLoopEndIndex(), 1000.0f);
    uint32_t crossfades = 0;
    VarTapNode* heard = n->getTapA();
    while (n->getPendingLoopEnd() >= 0.0f && crossfades < 3) {
        play(n, out, 1, s);
        if (n->getTapA() != heard) {
            ++crossfades;
            heard = n->getTapA();
        }
    }
    EXPECT_LE(crossfades, 2u);
    EXPECT_EQ(n->getLoopEndIndex(), 300.0f);
    EXPECT_EQ(n->getTapA()->getTap()->getLoopEndIndex(), 300.0f);
    play(n, out, 40, s);
    EXPECT_LT(n->getTapA()->getPosition(), 300.0f);
    EXPECT_LT(largestStep(s), 0.1f);
}

TEST_F(AudioSampleNodeTest, LiveChangesNeverClick)
{
    setupRates(44100.0, 64);
    AudioSampleNode* n = makeNode();
    // 441 Hz: the largest step of the sine itself is 2 pi 441 / 44100 = 0.063.
    setUp(n, sine(44100, 441.0f), 0, 10, 90);
    MediaBufferAudio* next = sine(30000, 441.0f, 1.3f);
    MediaBufferAudio* out = audioBuffer(2, 64);
    std::vector<float> s;
    s.reserve(64 * 3000);
    ostrel_test::AllocCounter counter;
    play(n, out, 200, s);
    n->setLoopEndPercent(50.0f); // ahead of the tap: safe
    play(n, out, 400, s);
    n->setLoopEndPercent(15.0f); // behind the tap: pending, then a jump
    play(n, out, 300, s);
    n->setScrubPosition(70.0f);
    play(n, out, 300, s);
    EXPECT_EQ(n->getScrubFrame(), -1.0f);
    EXPECT_EQ(n->getLoopEndIndex(), 6615.0f);
    n->setBufferDeferred(next);
    play(n, out, 300, s);
    n->setLoopStartPercent(40.0f);
    n->setLoopEndPercent(95.0f);
    play(n, out, 600, s);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(n->getSampleBuffer(), next);
    EXPECT_EQ(n->getNextBuffer(), nullptr);
    for (float v : s)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(largestStep(s), 0.1f);
    // Without the crossfades each change would step by up to 2 (the sample jumps to another
    // phase of the sine).
}

TEST_F(AudioSampleNodeTest, LoopPointAtTheReadPositionGivesNoNaN)
{
    setupRates(44100.0, 64);
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    n->setScrubTime(0.0f);
    MediaBufferAudio* out = audioBuffer(2, 64);
    std::vector<float> s;
    play(n, out, 5, s);
    // The new loop end lies exactly on the read position: no distance to fade over.
    const float a = n->getTapA()->getPosition();
    n->setLoopEndPercent(std::ceil(a) / 10.0f);
    EXPECT_TRUE(std::isfinite(n->getCurrentIncrement()));
    EXPECT_TRUE(std::isfinite(n->getLoopCrossFadeIncrement()));
    play(n, out, 50, s);
    for (float v : s)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(n->getCrossFadePhase()));
    EXPECT_TRUE(std::isfinite(n->getCurrentIncrement()));
}

TEST_F(AudioSampleNodeTest, ReverseLoopPlaysBackwardsBetweenItsPoints)
{
    setupRates(44100.0, 64);
    AudioSampleNode* n = makeNode();
    setUp(n, sample(1000, [](uint32_t i) { return float(i) / 1000.0f; }), 0, 20, 80);
    n->setDirection(-1.0f);
    n->resetState();
    MediaBufferAudio* out = audioBuffer(2, 64);
    std::vector<float> s;
    play(n, out, 2, s);
    EXPECT_NEAR(s[0], 0.8f, 1e-3);
    EXPECT_LT(s[100], s[0]);
    play(n, out, 100, s);
    for (float v : s)
        ASSERT_TRUE(v >= 0.0f && v <= 0.8f + 1e-3f);
}

TEST_F(AudioSampleNodeTest, VoiceCallsAndRelease)
{
    AudioSampleNode* n = makeNode();
    setUp(n, sine(1000, 441.0f), 0, 0, 100);
    EXPECT_EQ(n->clone(), nullptr);
    n->abort();
    n->handleMidiEvent(nullptr);
    const std::string text = logs.take();
    EXPECT_NE(text.find("AudioSampleNode.clone, NIY!!"), std::string::npos);
    EXPECT_NE(text.find("AudioSampleNode.abort DEPRECATED!"), std::string::npos);
    EXPECT_EQ(n->needsBeginCycle(), 0u);
    MediaBufferAudio* held = n->getSampleBuffer();
    EXPECT_EQ(held->getZoneRefCount(), 2);
    n->setBufferDeferred(sine(500, 441.0f));
    n->nodeIsFree();
    EXPECT_NE(logs.take().find("ASN.nodeIsFree, NON NULL NEXT BUFFER!!!"), std::string::npos);
    EXPECT_EQ(n->getSampleBuffer(), nullptr);
    EXPECT_EQ(n->getNumFrames(), 0u);
    EXPECT_EQ(held->getZoneRefCount(), 0);
    // Without a sample, out is left as it was.
    MediaBufferAudio* out = sample(512, [](uint32_t) { return 0.25f; });
    n->render(ctx, out);
    EXPECT_EQ(channel(out, 0)[100], 0.25f);
}

} // namespace
