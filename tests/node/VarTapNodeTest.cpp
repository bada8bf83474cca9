// The variable-speed tap: resampling (the tap's rate is speed and pitch at once) and the
// time-pitch stage (pitch and speed apart), the stage's reported delay, where a render starts,
// the node without a stage, and that nothing allocates while rendering.

#include "NodeFixture.h"

#include "node/TapNode.h"
#include "node/TimePitchStage.h"
#include "node/VarTapNode.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBufferAudio;
using Engine = TimePitchStage::Engine;

namespace {

constexpr double kRate = 44100.0;
// 441 Hz fits 441 whole periods into one second: a one-second loop of it has no seam.
constexpr double kToneHz = 441.0;

class VarTapNodeTest : public ostrel_test::NodeTest {
protected:
    // A node over `samples` (one channel, looped whole), its context set.
    VarTapNode* makeTap(uint32_t mode, const std::vector<float>& samples, Engine engine = Engine::kFaster)
    {
        source = audioBuffer(1, uint32_t(samples.size()));
        std::copy(samples.begin(), samples.end(), source->getChannelBase(0));
        VarTapNode* node = keep(VarTapNode::create(mm(), makeGraph(), mode));
        node->setStageEngine(engine);
        node->setBuffer(source);
        node->setEngineContext(ctx);
        return node;
    }

    static std::vector<float> ramp(uint32_t n)
    {
        std::vector<float> s(n);
        for (uint32_t i = 0; i < n; ++i)
            s[i] = float(i);
        return s;
    }
    static std::vector<float> tone(uint32_t n, double hz = kToneHz)
    {
        std::vector<float> s(n);
        for (uint32_t i = 0; i < n; ++i)
            s[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
        return s;
    }

    // `cycles` whole cycles of channel `c` through render.
    std::vector<float> renderNode(VarTapNode* node, uint32_t cycles, uint32_t c = 0)
    {
        MediaBufferAudio* out = audioBuffer(2);
        std::vector<float> samples;
        for (uint32_t i = 0; i < cycles; ++i) {
            out->clearBuffer();
            node->render(ctx, out);
            const float* data = channel(out, c);
            samples.insert(samples.end(), data, data + ctx->getNumFrames());
        }
        return samples;
    }

    // Sign changes from `from` on.
    static uint32_t zeroCrossings(const std::vector<float>& s, size_t from)
    {
        uint32_t n = 0;
        for (size_t i = from + 1; i < s.size(); ++i)
            n += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
        return n;
    }

    MediaBufferAudio* source = nullptr;
};

// --- resampling ---

TEST_F(VarTapNodeTest, ResamplingReadsAtTheGivenRateInEitherDirection)
{
    struct Case {
        float rate;
        float semitones;
        float start;
        float step;
    };
    // The semitones do not matter in this mode: the rate already carries the pitch.
    const Case cases[] = {{2.0f, 12.0f, 0.0f, 2.0f}, {-1.5f, 7.0f, 3000.0f, -1.5f}, {0.5f, -12.0f, 10.0f, 0.5f}};
    for (const Case& k : cases) {
        VarTapNode* node = makeTap(VarTapNode::kModeResample, ramp(4096));
        node->setAuPitch(k.rate, k.semitones);
        node->setPosition(k.start);
        node->setSpeed(4.0f); // no effect in this mode
        EXPECT_FLOAT_EQ(node->getRate(), k.rate);
        EXPECT_FLOAT_EQ(node->getTap()->getRate(), k.rate);
        const std::vector<float> out = renderNode(node, 1);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ(out[i], k.start + k.step * float(i)) << "rate " << k.rate << " frame " << i;
        EXPECT_EQ(node->getLatency(), 0u);
        EXPECT_EQ(node->getTimePitchStage(), nullptr);
    }
}

// --- time-pitch ---

class VarTapEngineTest : public VarTapNodeTest, public ::testing::WithParamInterface<Engine> {};

TEST_P(VarTapEngineTest, OctaveUpDoublesTheCrossingsAndKeepsTheTapAtRateOne)
{
    const std::vector<float> loop = tone(44100);
    VarTapNode* plain = makeTap(VarTapNode::kModeTimePitch, loop, GetParam());
    VarTapNode* up = makeTap(VarTapNode::kModeTimePitch, loop, GetParam());
    up->setAuPitch(2.0f, 12.0f);
    EXPECT_FLOAT_EQ(up->getRate(), 2.0f);
    EXPECT_FLOAT_EQ(up->getTap()->getRate(), 1.0f);
    EXPECT_DOUBLE_EQ(up->getTimePitchStage()->getPitchCents(), 1200.0);
    EXPECT_NE(logs.take().find("Cents: 1200.000000"), std::string::npos);

    const uint32_t cycles = 200; // about 2.3 s
    const size_t settle = 8192 + up->getLatency();
    const double base = zeroCrossings(renderNode(plain, cycles), settle);
    const double shifted = zeroCrossings(renderNode(up, cycles), settle);
    const double seconds = double(cycles * kBufferFrames - settle) / kRate;
    EXPECT_NEAR(base / seconds, 2.0 * kToneHz, 2.0 * kToneHz * 0.03);
    EXPECT_NEAR(shifted / base, 2.0, 2.0 * 0.03);
    // Both taps read at rate 1 all along: the stage changed the pitch, not the pace. The
    // transposing stage reads further ahead (its blocks take twice the source frames), so
    // the two are compared where they are heard.
    double apart = std::fabs(up->getHeardPosition() - plain->getHeardPosition());
    apart = std::min(apart, 44100.0 - apart);
    EXPECT_LT(apart, 64.0);
}

TEST_P(VarTapEngineTest, SpeedMovesTheTapFasterWithoutChangingThePitch)
{
    const std::vector<float> loop = tone(44100 * 8);
    VarTapNode* plain = makeTap(VarTapNode::kModeTimePitch, loop, GetParam());
    VarTapNode* fast = makeTap(VarTapNode::kModeTimePitch, loop, GetParam());
    fast->setSpeed(2.0f);
    EXPECT_NE(logs.take().find("VarTapNode.setSpeed: 2.000000"), std::string::npos);

    const uint32_t cycles = 200;
    const std::vector<float> a = renderNode(plain, cycles);
    const float plainRead = plain->getPosition();
    const std::vector<float> b = renderNode(fast, cycles);
    const float fastRead = fast->getPosition();
    EXPECT_NEAR(fastRead / plainRead, 2.0f, 0.03f);
    const size_t settle = 8192 + fast->getLatency();
    EXPECT_NEAR(double(zeroCrossings(b, settle)) / double(zeroCrossings(a, settle)), 1.0, 0.03);
}

TEST_P(VarTapEngineTest, LinesUpWithTheTapAndNeverAllocatesWhileRendering)
{
    // Silence, then the tone from frame `onset`: the stage drops its start delay, so the
    // output wakes up at the onset, not one delay later.
    const uint32_t onset = 8192;
    std::vector<float> loop(44100 * 2, 0.0f);
    const std::vector<float> t = tone(44100);
    std::copy(t.begin(), t.end(), loop.begin() + onset);
    VarTapNode* node = makeTap(VarTapNode::kModeTimePitch, loop, GetParam());
    const uint32_t latency = node->getLatency();
    EXPECT_GT(latency, 0u);
    EXPECT_EQ(latency, node->getTimePitchStage()->getLatency());
    EXPECT_EQ(node->getTimePitchStage()->getEngineVersion(), GetParam() == Engine::kFaster ? 2 : 3);

    MediaBufferAudio* out = audioBuffer(2);
    std::vector<float> got;
    got.reserve(60 * kBufferFrames);
    ostrel_test::AllocCounter counter;
    for (uint32_t i = 0; i < 60; ++i) {
        out->clearBuffer();
        node->render(ctx, out);
        got.insert(got.end(), channel(out, 0), channel(out, 0) + kBufferFrames);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    size_t first = 0;
    while (first < got.size() && std::fabs(got[first]) < 0.05f)
        ++first;
    // Windowed processing smears an onset over a few hundred frames either way.
    EXPECT_NEAR(double(first), double(onset), 1024.0);
    // The heard position trails the tap by what the stage holds, not by more than its delay
    // and a block.
    const double lead = double(node->getPosition() - node->getHeardPosition());
    EXPECT_GE(lead, 0.0);
    EXPECT_LE(lead, double(latency) + 8192.0);
    EXPECT_NEAR(double(node->getHeardPosition()), 60.0 * kBufferFrames, 1.0);
}

// A jump (reset, then a new position) into silence: the stage must not go on playing the tone
// it held from before.
TEST_P(VarTapEngineTest, ResetDropsWhatTheStageHeld)
{
    std::vector<float> samples(44100 * 2, 0.0f);
    const std::vector<float> t = tone(44100, 1000.0);
    std::copy(t.begin(), t.end(), samples.begin());
    VarTapNode* node = makeTap(VarTapNode::kModeTimePitch, samples, GetParam());
    MediaBufferAudio* out = audioBuffer(2);
    float before = 0.0f;
    for (uint32_t i = 0; i < 40; ++i) {
        node->render(ctx, out);
        before = std::max(before, std::fabs(channel(out, 0)[kBufferFrames - 1]));
    }
    ASSERT_GT(before, 0.1f);
    node->resetState();
    node->setPosition(60000.0f);
    EXPECT_NEAR(double(node->getHeardPosition()), 60000.0, 1.0);
    float after = 0.0f;
    for (uint32_t i = 0; i < 16; ++i) {
        node->render(ctx, out);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t k = 0; k < kBufferFrames; ++k)
                after = std::max(after, std::fabs(channel(out, c)[k]));
    }
    EXPECT_LT(after, 1e-3f);
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    const char* names[] = {"Faster", "Finer", "FinerShort"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Engines, VarTapEngineTest,
                         ::testing::Values(Engine::kFaster, Engine::kFiner, Engine::kFinerShort), engineName);

// The faster engine rebuilds its analysis buffers inside setPitchScale and setTimeRatio
// whenever a new ratio changes its window size, so only the finer one is held to this.
class VarTapChangeTest : public VarTapEngineTest {};

TEST_P(VarTapChangeTest, PitchAndSpeedChangesNeverAllocate)
{
    VarTapNode* node = makeTap(VarTapNode::kModeTimePitch, tone(44100), GetParam());
    MediaBufferAudio* out = audioBuffer(2);
    // Every new ratio makes the library rebuild its resampler state: the room for it was
    // made at set-up.
    const float semitones[] = {7.0f, 0.0f, 12.0f, -5.0f, 0.01f, -48.0f, 48.0f, 3.5f, -0.01f, 0.0f};
    const float speeds[] = {1.5f, 0.5f, 8.0f, 0.125f, 1.0f, 2.0f, 0.9f, 3.0f, 1.1f, 1.0f};
    ostrel_test::AllocCounter counter;
    for (uint32_t i = 0; i < 10; ++i) {
        node->setAuPitch(1.0f, semitones[i]);
        node->setSpeed(speeds[i]);
        for (uint32_t k = 0; k < 4; ++k)
            node->render(ctx, out);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(node->getTimePitchStage()->getEngineVersion(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, VarTapChangeTest, ::testing::Values(Engine::kFiner, Engine::kFinerShort),
                         engineName);

// --- where a render starts, and the node without a stage ---

TEST_F(VarTapNodeTest, RenderAtLeavesTheFramesBeforeItsStartAlone)
{
    for (uint32_t mode : {VarTapNode::kModeResample, VarTapNode::kModeTimePitch}) {
        VarTapNode* node = makeTap(mode, tone(44100));
        MediaBufferAudio* out = audioBuffer(2);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(channel(out, c), channel(out, c) + kBufferFrames, 7.0f);
        ostrel_test::AllocCounter counter;
        for (uint32_t i = 0; i < 20; ++i)
            node->renderAt(ctx, out, 100);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        for (uint32_t k = 0; k < 100; ++k)
            ASSERT_EQ(channel(out, 0)[k], 7.0f) << "mode " << mode << " frame " << k;
        EXPECT_NE(channel(out, 0)[kBufferFrames - 1], 7.0f) << "mode " << mode;
    }
}

TEST_F(VarTapNodeTest, WithoutAStageTheTimePitchModeRendersNothingAndOnlyStoresTheRate)
{
    VarTapNode* node = keep(VarTapNode::create(mm(), makeGraph(), VarTapNode::kModeTimePitch));
    node->setBuffer(audioBuffer(1, 4096));
    MediaBufferAudio* out = audioBuffer(2);
    std::fill(channel(out, 0), channel(out, 0) + kBufferFrames, 3.0f);
    node->setAuPitch(2.0f, 12.0f);
    node->setSpeed(2.0f);
    node->render(ctx, out);
    EXPECT_EQ(channel(out, 0)[0], 3.0f);
    EXPECT_EQ(channel(out, 0)[kBufferFrames - 1], 3.0f);
    EXPECT_FLOAT_EQ(node->getRate(), 2.0f);
    EXPECT_FLOAT_EQ(node->getTap()->getRate(), 1.0f);
    EXPECT_EQ(node->getLatency(), 0u);
    EXPECT_EQ(logs.take().find("Cents"), std::string::npos);

    // A stage cannot be made outside the library's rates: logged, and the node stays usable.
    EXPECT_EQ(TimePitchStage::create(4000.0, 512, Engine::kFaster, &VarTapNode::renderCallback, node), nullptr);
    EXPECT_EQ(TimePitchStage::create(kRate, 0, Engine::kFaster, &VarTapNode::renderCallback, node), nullptr);
    EXPECT_EQ(TimePitchStage::create(kRate, 512, Engine::kFaster, nullptr, node), nullptr);
}

TEST_F(VarTapNodeTest, ANewContextReplacesTheStage)
{
    VarTapNode* node = makeTap(VarTapNode::kModeTimePitch, tone(44100));
    TimePitchStage* first = node->getTimePitchStage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getMaxFrames(), kBufferFrames);
    logs.take();
    setupRates(48000.0, 256);
    node->setEngineContext(ctx);
    const std::string text = logs.take();
    EXPECT_NE(text.find("VarTapNode.shutdownTimePitchAU"), std::string::npos);
    EXPECT_NE(text.find("VarTapNode.setupTimePitchAU"), std::string::npos);
    ASSERT_NE(node->getTimePitchStage(), nullptr);
    EXPECT_EQ(node->getTimePitchStage()->getMaxFrames(), 256u);
    // The resampling mode never makes one.
    VarTapNode* plain = makeTap(VarTapNode::kModeResample, tone(1024));
    EXPECT_EQ(plain->getTimePitchStage(), nullptr);
}

TEST_F(VarTapNodeTest, StageClampsWhatItCannotPlay)
{
    VarTapNode* node = makeTap(VarTapNode::kModeTimePitch, tone(44100));
    TimePitchStage* stage = node->getTimePitchStage();
    stage->setSpeed(0.0);
    EXPECT_DOUBLE_EQ(stage->getSpeed(), TimePitchStage::kMinSpeed);
    stage->setSpeed(NAN);
    EXPECT_DOUBLE_EQ(stage->getSpeed(), TimePitchStage::kMinSpeed);
    stage->setPitchCents(1e9);
    EXPECT_DOUBLE_EQ(stage->getPitchCents(), TimePitchStage::kMaxCents);
    // Still renders finite samples after all of it.
    for (float x : renderNode(node, 8))
        ASSERT_TRUE(std::isfinite(x));
}

TEST_F(VarTapNodeTest, CastAndClone)
{
    VarTapNode* node = keep(VarTapNode::create(mm(), nullptr, VarTapNode::kModeResample));
    EXPECT_EQ(VarTapNode::cast(node), node);
    EXPECT_EQ(VarTapNode::cast(node->getTap()), nullptr);
    EXPECT_EQ(node->getTypeCode(), TapNode::kTypeCode);
    EXPECT_EQ(node->clone(), nullptr);
    EXPECT_NE(logs.take().find("VarTapNode.clone, NIY!!"), std::string::npos);
}

} // namespace
