// The sine oscillator, the ring modulator and the envelope follower, rendered through real
// graphs and media buffers; frequencies and levels are measured from the rendered samples.

#include "NodeFixture.h"

#include "node/BufferNode.h"
#include "node/EnvFollowerNode.h"
#include "node/RingModNode.h"
#include "node/SineOscNode.h"
#include "node/SineRecursion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBufferAudio;

namespace {

// Period in samples from the first to the last rising zero crossing, each placed between
// samples by linear interpolation.
double measuredPeriod(const std::vector<float>& s)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (last - first) / (crossings - 1) : 0.0;
}

double rms(const std::vector<float>& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

class SineNodesTest : public ostrel_test::NodeTest {
protected:
    // A graph with `source` feeding an audio output; returns the output node's id.
    uint32_t addAudioOutput(NodeGraph* graph, Node* source)
    {
        OutputNode* out = graph->creatOutputNode(source, ostrel_model::MediaBuffer::kMediaAudio, 0, 4, kBufferFrames);
        return out->getId();
    }

    // `cycles` cycles of a lone sine at `hz`.
    std::vector<float> renderSine(float hz, uint32_t cycles)
    {
        NodeGraph* graph = makeGraph();
        SineOscNode* sine = SineOscNode::create(mm(), graph);
        sine->setFrequency(hz);
        const uint32_t outId = addAudioOutput(graph, sine);
        graph->setEngineContext(ctx);
        return renderCycles(graph, outId, audioBuffer(1), cycles);
    }
};

// --- sine oscillator ---

TEST_F(SineNodesTest, SineFrequencyAndLevelMeasuredFromSamples)
{
    // The oscillator follows the engine's rate: the same frequency at every rate.
    struct Row {
        double sampleRate;
        float hz;
        double heard;
    };
    const Row rows[] = {{44100, 441, 441}, {44100, 1000, 1000}, {44100, 97.5f, 97.5},
                        {48000, 441, 441}, {48000, 1000, 1000}, {96000, 97.5f, 97.5}};
    for (const Row& r : rows) {
        setupRates(r.sampleRate);
        const std::vector<float> s = renderSine(r.hz, 8); // 4096 frames
        ASSERT_EQ(s.size(), 4096u);
        const double period = measuredPeriod(s);
        EXPECT_NEAR(r.sampleRate / period, r.heard, r.heard * 1e-3) << r.sampleRate << " " << r.hz;
        EXPECT_NEAR(rms(s, 0, 4000), std::sqrt(0.5), 5e-3) << r.hz;
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        EXPECT_NEAR(*hi, 1.0, 2e-3);
        EXPECT_NEAR(*lo, -1.0, 2e-3);
    }
}

TEST_F(SineNodesTest, SineFollowsSinForOneSecondAtTheEngineRate)
{
    // Sample by sample against sin(2 pi f n / rate): neither the rate nor rounding in the
    // recursion may pull the wave away over a whole second.
    const double rates[] = {44100.0, 48000.0};
    const float frequencies[] = {20.0f, 220.0f, 1000.0f, 9000.0f};
    for (double rate : rates) {
        for (float hz : frequencies) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz rate, " << hz << " Hz");
            setupRates(rate);
            const uint32_t cycles = uint32_t(rate) / kBufferFrames + 1;
            const std::vector<float> s = renderSine(hz, cycles);
            double worst = 0.0;
            for (size_t n = 0; n < size_t(rate); ++n)
                worst = std::max(worst, std::fabs(double(s[n]) - std::sin(2.0 * M_PI * hz * double(n) / rate)));
            EXPECT_LT(worst, 1e-3);
        }
    }
}

TEST_F(SineNodesTest, Sine441RepeatsEveryHundredSamplesAndStartsAtZero)
{
    const std::vector<float> s = renderSine(441.0f, 4);
    EXPECT_NEAR(s[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s[25], 1.0f, 1e-4f);
    for (size_t i = 0; i + 100 < s.size(); ++i)
        ASSERT_NEAR(s[i + 100], s[i], 2e-4f) << i;
}

// The oscillator renders blocks two samples at a time; every sample and the state left for the
// next block must be what one sample at a time gives, bit for bit, over odd and even lengths,
// frequency changes (each restarts the recursion) and phase wraps.
TEST_F(SineNodesTest, BlockRenderMatchesSampleBySampleBitForBit)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    graph->setEngineContext(ctx);
    SineRecursion model;
    model.setSampleRate(44100.0);
    // The same frequency handed in again restarts from the phase too (a module does that
    // every cycle): after a long block of a very low wave, where the recursion's rounding has
    // grown, the restarted values differ from the running ones.
    const uint32_t lengths[] = {64, 1, 0, 3, 2, 63, 5, 512, 7, 64, 64, 200000, 200000, 64};
    const float hz[] = {220.0f, 220.0f, 441.0f, 15000.0f, 15000.0f, 21000.0f, 1.0f,
                        330.0f, 330.0f, 9999.5f, 220.0f, 0.05f, 0.05f, 0.05f};
    std::vector<float> got(200001), want(200001);
    for (size_t b = 0; b < std::size(lengths); ++b) {
        sine->setFrequency(hz[b]);
        model.setFrequency(hz[b]);
        const uint32_t n = lengths[b];
        ASSERT_EQ(sine->renderSamples(ctx, got.data(), n), got.data());
        for (uint32_t i = 0; i < n; ++i)
            want[i] = model.next();
        ASSERT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(float)), 0) << "block " << b;
        // A second block at the same frequency starts from the state the first one left.
        sine->renderSamples(ctx, got.data(), n + 1);
        for (uint32_t i = 0; i < n + 1; ++i)
            want[i] = model.next();
        ASSERT_EQ(std::memcmp(got.data(), want.data(), (n + 1) * sizeof(float)), 0) << "block " << b;
    }
}

TEST_F(SineNodesTest, FrequencyChangeIsPhaseContinuous)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    EXPECT_FLOAT_EQ(sine->getFrequency(), 220.0f);
    sine->setFrequency(441.0f);
    std::vector<float> s(300);
    sine->renderSamples(ctx, s.data(), 137);
    sine->setFrequency(882.0f);
    EXPECT_FLOAT_EQ(sine->getFrequency(), 882.0f);
    sine->renderSamples(ctx, s.data() + 137, 163);
    // No step larger than the faster wave's steepest slope, across the change too.
    const double maxStep = 2 * M_PI * 882.0 / 44100.0 * 1.01;
    for (size_t i = 1; i < s.size(); ++i)
        ASSERT_LE(std::fabs(s[i] - s[i - 1]), maxStep) << i;
    // The new wave continues from the old one's phase.
    const double phaseAtChange = 2 * M_PI * 441.0 * 137 / 44100.0;
    EXPECT_NEAR(s[137], std::sin(phaseAtChange), 2e-3);
    EXPECT_NEAR(s[140], std::sin(phaseAtChange + 3 * 2 * M_PI * 882.0 / 44100.0), 2e-3);
}

TEST_F(SineNodesTest, EngineContextKeepsTheWaveGoing)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    sine->setFrequency(441.0f);
    std::vector<float> a(60), b(60);
    sine->renderSamples(ctx, a.data(), 60);
    graph->setEngineContext(ctx);
    sine->renderSamples(ctx, b.data(), 40);
    // Sample 60 onward of the same wave.
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(b[size_t(i)], std::sin(2 * M_PI * 441.0 * (60 + i) / 44100.0), 2e-3) << i;
    EXPECT_EQ(sine->getEngineContext(), nullptr);
}

// --- ring modulator ---

TEST_F(SineNodesTest, RingModWithNoMixPassesTheSourceUnchanged)
{
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* in = audioBuffer(1);
    for (uint32_t i = 0; i < kBufferFrames; ++i)
        channel(in, 0)[i] = std::sin(float(i) * 0.37f) * 0.8f + 0.1f;
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    RingModNode* ring = RingModNode::create(mm(), graph, input);
    ring->setWetDryMix(0.0f);
    const uint32_t outId = addAudioOutput(graph, ring);
    graph->setEngineContext(ctx);
    graph->setBufferForInputNode(input->getId(), in);
    const std::vector<float> s = renderCycles(graph, outId, audioBuffer(1), 2);
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
        ASSERT_EQ(s[i], channel(in, 0)[i]) << i;
        ASSERT_EQ(s[kBufferFrames + i], channel(in, 0)[i]) << i;
    }
}

TEST_F(SineNodesTest, RingModFullScaleGivesPeaksOfTwiceTheCarrier)
{
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* in = audioBuffer(1);
    std::fill(channel(in, 0), channel(in, 0) + kBufferFrames, 1.0f);
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    RingModNode* ring = RingModNode::create(mm(), graph, input);
    EXPECT_FLOAT_EQ(ring->getWetDryMix(), 1.0f);
    EXPECT_FLOAT_EQ(ring->getAmount(), 2.0f);
    EXPECT_FLOAT_EQ(ring->getCarrierFrequency(), 220.0f);
    const uint32_t outId = addAudioOutput(graph, ring);
    graph->setEngineContext(ctx);
    graph->setBufferForInputNode(input->getId(), in);
    const std::vector<float> s = renderCycles(graph, outId, audioBuffer(1), 8);
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_NEAR(*hi, 2.0, 5e-3);
    EXPECT_NEAR(*lo, -2.0, 5e-3);
    EXPECT_NEAR(44100.0 / measuredPeriod(s), 220.0, 0.3);
}

TEST_F(SineNodesTest, RingModOutputIsTheProductMixedWithTheDrySignal)
{
    // Reference waves from two separate oscillators at the source's and the carrier's
    // frequency: the same recursion, so the product must match sample for sample.
    NodeGraph* graph = makeGraph();
    SineOscNode* source = SineOscNode::create(mm(), graph);
    source->setFrequency(300.0f);
    RingModNode* ring = RingModNode::create(mm(), graph, source);
    ring->setCarrierFrequency(70.0f);
    ring->setWetDryMix(0.25f);
    ring->setAmount(1.5f);
    EXPECT_FLOAT_EQ(ring->getCarrierFrequency(), 70.0f);
    SineOscNode* refSource = SineOscNode::create(mm(), nullptr);
    refSource->setFrequency(300.0f);
    SineOscNode* refCarrier = SineOscNode::create(mm(), nullptr);
    refCarrier->setFrequency(70.0f);

    std::vector<float> out(2048), x(2048), y(2048);
    ring->renderSamples(ctx, out.data(), 2048);
    refSource->renderSamples(ctx, x.data(), 2048);
    refCarrier->renderSamples(ctx, y.data(), 2048);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 0.25f * x[i] * y[i] * 1.5f + x[i] * 0.75f, 1e-6f) << i;
}

// --- envelope follower ---

TEST_F(SineNodesTest, FollowerCoefficientsFollowRateAndTimes)
{
    struct Row {
        uint32_t rate;
        double sampleRate;
        float attack, release;
        double wantAttack, wantRelease;
    };
    const Row rows[] = {
        {Node::kAudioRate, 44100, 1, 4, std::exp(-1000.0 / 44100), std::exp(-1000.0 / (4 * 44100.0))},
        {Node::kControlRate, 44100, 1, 4, std::exp(-8000.0 / 44100), std::exp(-8000.0 / (4 * 44100.0))},
        {Node::kAudioRate, 48000, 10, 100, std::exp(-1000.0 / 480000), std::exp(-1000.0 / 4800000)},
        {Node::kControlRate, 48000, 2, 50, std::exp(-8000.0 / 96000), std::exp(-8000.0 / 2400000)},
    };
    for (const Row& r : rows) {
        setupRates(r.sampleRate);
        EnvFollowerNode* f = EnvFollowerNode::create(mm(), nullptr, r.rate, nullptr, r.attack, r.release);
        EXPECT_EQ(f->getRenderRate(), r.rate);
        // Times only until a context arrives.
        EXPECT_EQ(f->getAttackCoefficient(), 0.0f);
        f->setEngineContext(ctx);
        EXPECT_EQ(f->getEngineContext(), ctx);
        EXPECT_NEAR(f->getAttackCoefficient(), r.wantAttack, 1e-6);
        EXPECT_NEAR(f->getReleaseCoefficient(), r.wantRelease, 1e-6);
    }
    EXPECT_NEAR(std::exp(-1000.0 / 44100), 0.9776, 1e-4);
}

TEST_F(SineNodesTest, FollowerSettersRecomputeOnlyWithAContext)
{
    EnvFollowerNode* f = EnvFollowerNode::create(mm(), nullptr, nullptr, 1.0f, 2.0f);
    f->setAttack(5.0f);
    f->setRelease(7.0f);
    EXPECT_FLOAT_EQ(f->getAttack(), 5.0f);
    EXPECT_FLOAT_EQ(f->getRelease(), 7.0f);
    EXPECT_EQ(f->getAttackCoefficient(), 0.0f);
    f->setEngineContext(ctx);
    EXPECT_NEAR(f->getAttackCoefficient(), std::exp(-1000.0 / (5 * 44100.0)), 1e-6);
    f->setAttack(1.0f);
    EXPECT_NEAR(f->getAttackCoefficient(), std::exp(-1000.0 / 44100.0), 1e-6);
    f->setRelease(3.0f);
    EXPECT_NEAR(f->getReleaseCoefficient(), std::exp(-1000.0 / (3 * 44100.0)), 1e-6);
    // Times that are not positive follow at once instead of growing without bound.
    f->setRelease(-4.0f);
    EXPECT_EQ(f->getReleaseCoefficient(), 0.0f);
    f->setAttack(0.0f);
    EXPECT_EQ(f->getAttackCoefficient(), 0.0f);
}

TEST_F(SineNodesTest, FollowerAttackAndReleaseOnAStepThroughTheGraph)
{
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* in = audioBuffer(1);
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    EnvFollowerNode* f = EnvFollowerNode::create(mm(), graph, input, 1.0f, 4.0f);
    const uint32_t outId = addAudioOutput(graph, f);
    graph->setEngineContext(ctx);
    graph->setBufferForInputNode(input->getId(), in);
    const double ka = std::exp(-1000.0 / 44100.0);
    const double kr = std::exp(-1000.0 / (4 * 44100.0));

    // Silence for 100 samples, then a full-scale step (negative: the follower rectifies).
    float* x = channel(in, 0);
    std::fill(x, x + 100, 0.0f);
    std::fill(x + 100, x + kBufferFrames, -1.0f);
    std::vector<float> s = renderCycles(graph, outId, audioBuffer(1), 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s[size_t(i)], 0.0f);
    for (int n = 1; n <= 412; n += 37)
        EXPECT_NEAR(s[size_t(99 + n)], 1.0 - std::pow(ka, n), 2e-4) << n;

    // Then silence: the envelope carried over from the last cycle decays with the release.
    const double start = s.back();
    std::fill(x, x + kBufferFrames, 0.0f);
    s = renderCycles(graph, outId, audioBuffer(1), 1);
    for (int n = 1; n <= 512; n += 51)
        EXPECT_NEAR(s[size_t(n - 1)], start * std::pow(kr, n), 2e-4) << n;
    EXPECT_NEAR(f->getEnvelope(0), start * std::pow(kr, 512), 2e-4);
}

TEST_F(SineNodesTest, ControlRateFollowerRendersEachChannelOverControlFrames)
{
    NodeGraph* graph = makeGraph();
    MediaBufferAudio* in = audioBuffer(2);
    AudioInputNode* input = AudioInputNode::create(mm(), graph, 0);
    EnvFollowerNode* f = EnvFollowerNode::create(mm(), graph, Node::kControlRate, input, 1.0f, 4.0f);
    f->setBuffer(audioBuffer(2));
    graph->setEngineContext(ctx);
    graph->setBufferForInputNode(input->getId(), in);
    std::fill(channel(in, 0), channel(in, 0) + kBufferFrames, 0.5f);
    std::fill(channel(in, 1), channel(in, 1) + kBufferFrames, 0.0f);
    // Past the control frames the destination must stay as it was.
    MediaBufferAudio* dest = audioBuffer(2);
    std::fill(channel(dest, 0), channel(dest, 0) + kBufferFrames, 9.0f);

    EXPECT_EQ(f->render(ctx, dest), dest);
    const uint32_t ctlFrames = ctx->getNumCtlFrames();
    ASSERT_EQ(ctlFrames, 64u);
    const double k = std::exp(-8000.0 / 44100.0);
    for (uint32_t n = 1; n <= ctlFrames; ++n) {
        EXPECT_NEAR(channel(dest, 0)[n - 1], 0.5 * (1.0 - std::pow(k, n)), 1e-5) << n;
        EXPECT_EQ(channel(dest, 1)[n - 1], 0.0f);
    }
    EXPECT_EQ(channel(dest, 0)[ctlFrames], 9.0f);
    EXPECT_NEAR(f->getEnvelope(0), 0.5 * (1.0 - std::pow(k, 64)), 1e-5);
    EXPECT_EQ(f->getEnvelope(1), 0.0f);

    // With no buffer given the result lands in the node's own buffer.
    ostrel_model::MediaBuffer* own = f->getBuffer();
    EXPECT_EQ(f->render(ctx, nullptr), own);
}

TEST_F(SineNodesTest, FollowerKeepsAtMostEightChannels)
{
    EnvFollowerNode* f = EnvFollowerNode::create(mm(), nullptr, nullptr, 1.0f, 1.0f);
    f->setEngineContext(ctx);
    MediaBufferAudio* wide = audioBuffer(10);
    for (uint32_t c = 0; c < 10; ++c)
        std::fill(channel(wide, c), channel(wide, c) + kBufferFrames, -0.25f);
    // In place (the node's own buffer is both input and destination): the envelope replaces
    // the samples of the first eight channels only.
    f->setBuffer(wide);
    EXPECT_EQ(f->render(ctx, nullptr), wide);
    EXPECT_GT(channel(wide, 7)[kBufferFrames - 1], 0.2f);
    EXPECT_EQ(channel(wide, 8)[kBufferFrames - 1], -0.25f);
    EXPECT_EQ(channel(wide, 9)[0], -0.25f);
    float junk[4] = {1, 1, 1, 1};
    f->processChannel(junk, junk, 8, 4);
    EXPECT_EQ(junk[0], 1.0f);
    EXPECT_EQ(f->getEnvelope(8), 0.0f);
}

TEST_F(SineNodesTest, CloneIsRefusedWithTheClassName)
{
    NodeGraph* graph = makeGraph();
    SineOscNode* sine = SineOscNode::create(mm(), graph);
    Node* nodes[] = {sine, RingModNode::create(mm(), graph, sine), EnvFollowerNode::create(mm(), graph, sine, 1, 2)};
    const char* names[] = {"SineOscNode", "RingModNode", "EnvFollowerNode"};
    logs.take();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[i]->clone(), nullptr);
        EXPECT_NE(logs.take().find(std::string(names[i]) + ".clone, NIY!!"), std::string::npos) << names[i];
    }
}

TEST_F(SineNodesTest, SourcesAreHeldAndReleased)
{
    SineOscNode* sine = keep(SineOscNode::create(mm(), nullptr));
    RingModNode* ring = keep(RingModNode::create(mm(), nullptr, sine));
    EnvFollowerNode* f = keep(EnvFollowerNode::create(mm(), nullptr, sine, 1, 2));
    engine.drain();
    EXPECT_EQ(sine->getRefCount(), 3u);
    ring->setSourceNode(nullptr);
    EXPECT_EQ(sine->getRefCount(), 2u);
    EXPECT_EQ(ring->getSourceNode(), nullptr);
    f->release();
    held.erase(std::find(held.begin(), held.end(), f));
    EXPECT_EQ(sine->getRefCount(), 1u);
}

} // namespace
