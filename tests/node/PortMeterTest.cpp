// The port meter built from nodes: a real port with metering on renders its buffer through the
// meter graph each cycle and reports the peak envelope of each channel; metering off builds
// nothing; rendering allocates nothing; new engine sizes reach the graph.

#include "NodeFixture.h"

#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/EnvFollowerNode.h"
#include "node/NodeGraph.h"
#include "node/PortMeterGraph.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;

namespace {

// Every 8th sample of a cosine with a 32-sample period lands on +A, 0, -A, 0: the meter sees
// |x| = A, 0, A, 0, ... at control rate, whatever the sample rate.
constexpr uint32_t kPeriod = 32;

class PortMeterTest : public ostrel_test::NodeTest {
protected:
    PortMeterTest() { installPortMeter(); }
    ~PortMeterTest() override { Port::setMeterFactory(nullptr); }

    // A stereo audio output port of no module, its own buffer sized for the context.
    Port* stereoPort()
    {
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(Port::kTypeAudio);
        meta->setDirection(Port::kDirOutput);
        meta->setNumChannels(2);
        return keep(Port::create(mm(), PortKey::make(Port::kTypeAudio, Port::kDirOutput, 0, 5), meta, nullptr, ctx,
                                 nullptr));
    }

    static void feedCosine(Port* port, const float (&amplitude)[2])
    {
        auto* buffer = MediaBufferAudio::cast(port->getMediaBuffer());
        ASSERT_NE(buffer, nullptr);
        for (uint32_t c = 0; c < 2; ++c) {
            float* samples = buffer->getAudioBufferList()->channelData(c);
            const uint32_t frames = buffer->getAudioBufferList()->channelFrames(c);
            for (uint32_t i = 0; i < frames; ++i)
                samples[i] = amplitude[c] * float(std::cos(2.0 * M_PI * double(i % kPeriod) / kPeriod));
        }
    }

    void runCycles(Port* port, uint32_t cycles)
    {
        for (uint32_t i = 0; i < cycles; ++i) {
            port->releaseMidiEvents(ctx);
            port->postRender(ctx);
        }
    }

    // The follower's settled value on the peak frame of A, 0, A, 0, ...: the envelope attacks
    // towards A on peaks and releases on zeros, e = A(1 - ka) / (1 - ka kr).
    double settledPeak(double amplitude) const
    {
        const double controlFrameRate = ctx->getAudioSampleRate() / ctx->getControlRate();
        const double ka = std::exp(-1000.0 / (PortMeterGraph::kAttackMs * controlFrameRate));
        const double kr = std::exp(-1000.0 / (PortMeterGraph::kReleaseMs * controlFrameRate));
        return amplitude * (1.0 - ka) / (1.0 - ka * kr);
    }
};

TEST_F(PortMeterTest, EnablingBuildsTheGraphOfTwoChannelChains)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    auto* meter = PortMeterGraph::cast(port->getMeter());
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(meter->getGraph(), nullptr);
    EXPECT_EQ(meter->getGraph()->getNodeCount(), 8u);
    for (uint32_t c = 0; c < 2; ++c) {
        auto* input = AudioInputNode::cast(meter->getGraph()->getNode(meter->getInputNodeId(c)));
        ASSERT_NE(input, nullptr) << c;
        EXPECT_EQ(input->getChannelIndex(), c);
        EXPECT_EQ(input->getPassThrough(), 1u);
        Node* output = meter->getGraph()->getNode(meter->getOutputNodeId(c));
        ASSERT_NE(output, nullptr) << c;
        auto* follower = EnvFollowerNode::cast(OutputNode::cast(output)->getSourceNode());
        ASSERT_NE(follower, nullptr) << c;
        EXPECT_EQ(follower->getAttack(), 1.0f);
        EXPECT_EQ(follower->getRelease(), 4.0f);
        EXPECT_EQ(follower->getRenderRate(), Node::kControlRate);
        EXPECT_NE(AudioToCvNode::cast(follower->getSourceNode()), nullptr);
        uint32_t frames = 0;
        EXPECT_NE(channelSamples(output->getBuffer(), 0, &frames), nullptr);
        EXPECT_EQ(frames, kBufferFrames / kControlRate);
    }
    EXPECT_TRUE(port->needsPostRender());
    // A second enable keeps the meter it has.
    port->setMeteringEnabled(1);
    EXPECT_EQ(port->getMeter(), meter);
}

TEST_F(PortMeterTest, SineLevelsComeOutOfTheRealGraph)
{
    struct Case {
        double sampleRate;
        float amplitude[2];
    };
    const Case cases[] = {{44100.0, {0.5f, 0.125f}}, {48000.0, {1.0f, 0.01f}}, {96000.0, {0.25f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        setupRates(c.sampleRate);
        Port* port = stereoPort();
        port->setMeteringEnabled(1);
        feedCosine(port, c.amplitude);
        runCycles(port, 20);

        PortMeterGraph* meter = PortMeterGraph::cast(port->getMeter());
        ASSERT_NE(meter, nullptr);
        const double expected[2] = {settledPeak(c.amplitude[0]), settledPeak(c.amplitude[1])};
        EXPECT_NEAR(meter->getOutputLevel(0), expected[0], 1e-5);
        EXPECT_NEAR(meter->getOutputLevel(1), expected[1], 1e-5);
        // A settled peak stays below the amplitude but close to it.
        EXPECT_LT(meter->getOutputLevel(0), c.amplitude[0]);
        EXPECT_GT(meter->getOutputLevel(0), 0.6f * c.amplitude[0]);

        // The port reports them as power levels; a silent channel reports nothing.
        auto* values = keep(ostrel_base::ParamValueArray::create(mm(), 0, 8));
        port->appendMeterLevels(values, 77);
        uint32_t at = 0;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            if (c.amplitude[ch] == 0.0f)
                continue;
            ASSERT_GE(values->getCount(), at + 3) << ch;
            EXPECT_EQ(values->getValue(at).getInt(), 77);
            EXPECT_EQ(values->getValue(at + 1).getInt(), int32_t(ch));
            EXPECT_NEAR(values->getValue(at + 2).getFloat(), 10.0 * std::log10(expected[ch]), 1e-3);
            at += 3;
        }
        EXPECT_EQ(values->getCount(), at);
    }
}

TEST_F(PortMeterTest, SilenceReleasesTheLevel)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    feedCosine(port, {0.5f, 0.5f});
    runCycles(port, 10);
    const float loud = port->getMeter()->getOutputLevel(0);
    feedCosine(port, {0.0f, 0.0f});
    runCycles(port, 1);
    const float falling = port->getMeter()->getOutputLevel(0);
    EXPECT_LT(falling, loud);
    EXPECT_GT(falling, 0.0f);
    runCycles(port, 10);
    EXPECT_LT(port->getMeter()->getOutputLevel(0), 1e-6f);
}

// An output that stops (digital zero after a level): its report falls to the silence mark
// once the follower has released, once only; a meter woken over silence tells the silence, so a
// reader that kept a level from before the idle stretch goes dark too.
TEST_F(PortMeterTest, AnOutputFallenToZeroReportsSilenceOnce)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    auto report = [&] {
        auto* values = keep(ostrel_base::ParamValueArray::create(mm(), 0, 8));
        port->appendMeterLevels(values, 5);
        std::vector<float> levels(2, 1.0f); // 1 dB: no report for that channel
        for (uint32_t at = 0; at + 2 < values->getCount(); at += 3)
            levels[size_t(values->getValue(at + 1).getInt())] = values->getValue(at + 2).getFloat();
        return levels;
    };
    feedCosine(port, {0.5f, 0.0f});
    runCycles(port, 20);
    std::vector<float> levels = report();
    EXPECT_NEAR(levels[0], 10.0 * std::log10(settledPeak(0.5)), 1e-3);
    EXPECT_EQ(levels[1], 1.0f) << "a channel silent from the start has nothing to tell";

    feedCosine(port, {0.0f, 0.0f});
    runCycles(port, 40);
    levels = report();
    EXPECT_EQ(levels[0], Port::kNoLevel) << "the stopped channel tells its silence";
    EXPECT_EQ(levels[1], 1.0f);
    runCycles(port, 5);
    levels = report();
    EXPECT_EQ(levels[0], 1.0f) << "silence is told once";

    port->setMeterIdle(true);
    port->setMeterIdle(false);
    runCycles(port, 2);
    levels = report();
    EXPECT_EQ(levels[0], Port::kNoLevel) << "after waking, silence is a level to tell";
    EXPECT_EQ(levels[1], Port::kNoLevel);
}

TEST_F(PortMeterTest, MeteringOffBuildsAndRendersNothing)
{
    Port* port = stereoPort();
    const uint32_t allocs = engine.mm->getRecentAllocs();
    port->setMeteringEnabled(0);
    runCycles(port, 3);
    EXPECT_EQ(port->getMeter(), nullptr);
    EXPECT_EQ(port->getMeterLevels(), nullptr);
    EXPECT_FALSE(port->needsPostRender());
    EXPECT_EQ(engine.mm->getRecentAllocs(), allocs);

    // Turned off after a while, the meter stays but stops rendering: its level holds.
    port->setMeteringEnabled(1);
    feedCosine(port, {0.5f, 0.5f});
    runCycles(port, 10);
    const float held = port->getMeter()->getOutputLevel(0);
    port->setMeteringEnabled(0);
    feedCosine(port, {0.0f, 0.0f});
    runCycles(port, 5);
    EXPECT_EQ(port->getMeter()->getOutputLevel(0), held);
}

// An idle meter (nobody reads its levels) renders nothing and holds its level; woken, it
// follows the signal again, and its first report carries every channel's level, also those the
// reports before the idle stretch had carried: the reader now may be a new one.
TEST_F(PortMeterTest, AnIdleMeterHoldsAndItsFirstReportAfterWakingCarriesEveryLevel)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    feedCosine(port, {0.5f, 0.25f});
    runCycles(port, 20);
    auto report = [&] {
        auto* values = keep(ostrel_base::ParamValueArray::create(mm(), 0, 8));
        port->appendMeterLevels(values, 3);
        return values->getCount();
    };
    EXPECT_EQ(report(), 6u);
    runCycles(port, 3);
    EXPECT_EQ(report(), 0u) << "a steady level is reported once";

    port->setMeterIdle(true);
    EXPECT_TRUE(port->needsPostRender());
    const float held = port->getMeter()->getOutputLevel(0);
    feedCosine(port, {0.0f, 0.0f});
    runCycles(port, 5);
    EXPECT_EQ(port->getMeter()->getOutputLevel(0), held) << "an idle meter rendered";

    feedCosine(port, {0.5f, 0.25f});
    port->setMeterIdle(false);
    runCycles(port, 20);
    EXPECT_NEAR(port->getMeter()->getOutputLevel(0), settledPeak(0.5), 1e-5);
    EXPECT_NEAR(port->getMeter()->getOutputLevel(1), settledPeak(0.25), 1e-5);
    EXPECT_EQ(report(), 6u) << "the levels after waking equal those sent before, and still go out";
}

TEST_F(PortMeterTest, CyclesAllocateNothing)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    feedCosine(port, {0.5f, 0.25f});
    runCycles(port, 1);
    engine.drain();
    const uint32_t allocs = engine.mm->getRecentAllocs();
    runCycles(port, 16);
    EXPECT_EQ(engine.mm->getRecentAllocs(), allocs);
    EXPECT_GT(port->getMeter()->getOutputLevel(1), 0.0f);
}

TEST_F(PortMeterTest, NewEngineSizesReachTheMeter)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    setupRates(48000.0, 256);
    port->reinitializeBuffers(ctx);
    auto* meter = PortMeterGraph::cast(port->getMeter());
    ASSERT_NE(meter, nullptr);
    uint32_t frames = 0;
    channelSamples(meter->getGraph()->getNode(meter->getOutputNodeId(0))->getBuffer(), 0, &frames);
    EXPECT_EQ(frames, 256u / kControlRate);

    // The new rate's coefficients govern the levels.
    feedCosine(port, {0.5f, 0.5f});
    runCycles(port, 30);
    EXPECT_NEAR(meter->getOutputLevel(0), settledPeak(0.5), 1e-5);
}

// The meter says its levels may have moved when a render moved them and when its buffers
// are made anew; a render that leaves them as they were says nothing, so a port skips it.
TEST_F(PortMeterTest, TheOutputSerialMovesWithTheLevels)
{
    Port* port = stereoPort();
    port->setMeteringEnabled(1);
    ostrel_model::PortMeter* meter = port->getMeter();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->keepsOutputSerial());
    feedCosine(port, {0.0f, 0.0f});
    uint32_t serial = meter->getOutputSerial();
    runCycles(port, 3);
    EXPECT_EQ(meter->getOutputSerial(), serial) << "silence leaves the levels at 0";
    feedCosine(port, {0.0f, 0.5f});
    runCycles(port, 1);
    EXPECT_NE(meter->getOutputSerial(), serial) << "one channel rose";
    EXPECT_GT(meter->getOutputLevel(1), 0.0f);
    serial = meter->getOutputSerial();
    port->reinitializeBuffers(ctx);
    EXPECT_NE(meter->getOutputSerial(), serial);
}

TEST_F(PortMeterTest, ANonAudioSourceRendersNothing)
{
    PortMeterGraph* meter = PortMeterGraph::create(mm(), ctx);
    ASSERT_NE(meter, nullptr);
    held.push_back(meter); // created retained: the fixture's release ends it
    auto* control = keep(ostrel_model::MediaBuffer::create(mm(), ostrel_model::MediaBuffer::kMediaCv, 4, 64));
    control->getSamples()[0] = 1.0f;
    logs.take();
    meter->beginCycle(ctx);
    meter->render(ctx, control);
    meter->render(ctx, nullptr);
    EXPECT_EQ(meter->getOutputLevel(0), 0.0f);
    EXPECT_EQ(logs.take(), "");
}

// The meter renders each channel's chain as one loop; the same meter rendered the old way,
// through its node graph (inputs handed the source, the graph's output nodes render), is the
// reference. Outputs, levels and envelopes must match bit for bit, cycle after cycle, for
// stereo and mono sources, whole and partial cycles, and samples that are not finite.
TEST_F(PortMeterTest, FusedChainsRenderAsTheNodeGraphDid)
{
    struct Case {
        const char* name;
        uint32_t channels;
        uint32_t cycleFrames;
        bool oddSamples;
    };
    const Case cases[] = {{"stereo", 2, kBufferFrames, false},
                          {"mono source", 1, kBufferFrames, false},
                          {"partial cycle", 2, 100, false},
                          {"not finite", 2, kBufferFrames, true},
                          {"one frame", 2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupRates(48000.0);
        ASSERT_TRUE(ctx->setCycleFrames(c.cycleFrames));
        PortMeterGraph* fused = PortMeterGraph::create(mm(), ctx);
        PortMeterGraph* reference = PortMeterGraph::create(mm(), ctx);
        ASSERT_NE(fused, nullptr);
        ASSERT_NE(reference, nullptr);
        held.push_back(fused); // created retained: the fixture's release ends them
        held.push_back(reference);
        MediaBufferAudio* source = audioBuffer(c.channels);
        uint32_t seed = 12345;
        for (uint32_t cycle = 0; cycle < 40; ++cycle) {
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                float* samples = channel(source, ch);
                // Loud cycles and quiet ones, so the envelopes both attack and release.
                const float gain = (cycle / 5) % 2 ? 0.9f : 0.05f;
                for (uint32_t i = 0; i < kBufferFrames; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    samples[i] = gain * (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f);
                }
                if (c.oddSamples && cycle % 7 == 3)
                    samples[(cycle * 8) % kBufferFrames] = cycle % 2 ? NAN : INFINITY;
            }
            fused->beginCycle(ctx);
            fused->render(ctx, source);
            NodeGraph* graph = reference->getGraph();
            graph->beginCycle(ctx);
            for (uint32_t ch = 0; ch < 2; ++ch)
                graph->setBufferForInputNode(reference->getInputNodeId(ch), source);
            graph->render(ctx);

            for (uint32_t ch = 0; ch < 2; ++ch) {
                uint32_t n = 0, m = 0;
                const float* got = channelSamples(
                    fused->getGraph()->getNode(fused->getOutputNodeId(ch))->getBuffer(), 0, &n);
                const float* want =
                    channelSamples(graph->getNode(reference->getOutputNodeId(ch))->getBuffer(), 0, &m);
                ASSERT_EQ(n, m);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(std::memcmp(got, want, sizeof(float) * n), 0) << "cycle " << cycle << " channel " << ch;
                const float a = fused->getOutputLevel(ch), b = reference->getOutputLevel(ch);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "cycle " << cycle << " channel " << ch;
            }
        }
    }
}

// A meter that has settled on its links keeps what it worked out from them; every change of
// them must be seen at the next cycle. Each case relinks a meter mid-run (and the reference
// graph the same way) and the levels must go on matching the nodes' own render, bit for bit,
// at 64 frames (eight control values a cycle, the sessions' usual size).
TEST_F(PortMeterTest, ARelinkMidRunIsFollowedAtTheNextCycle)
{
    enum class Relink { kOtherSource, kOtherChannel, kCopiedInput, kNewBuffers, kSameLinksAgain };
    struct Case {
        const char* name;
        Relink relink;
    };
    const Case cases[] = {{"the port hands another buffer", Relink::kOtherSource},
                          {"an input reads the other channel", Relink::kOtherChannel},
                          {"an input copies instead of reading in place", Relink::kCopiedInput},
                          {"the engine makes new buffers", Relink::kNewBuffers},
                          {"an output is linked to its follower again", Relink::kSameLinksAgain}};
    constexpr uint32_t kFrames = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupRates(48000.0, kFrames);
        PortMeterGraph* fused = PortMeterGraph::create(mm(), ctx);
        PortMeterGraph* reference = PortMeterGraph::create(mm(), ctx);
        ASSERT_NE(fused, nullptr);
        ASSERT_NE(reference, nullptr);
        held.push_back(fused); // created retained: the fixture's release ends them
        held.push_back(reference);
        MediaBufferAudio* first = audioBuffer(2, kFrames);
        MediaBufferAudio* second = audioBuffer(2, kFrames);
        MediaBufferAudio* source = first;
        uint32_t seed = 777;
        for (uint32_t cycle = 0; cycle < 24; ++cycle) {
            if (cycle == 12) {
                for (PortMeterGraph* meter : {fused, reference}) {
                    NodeGraph* graph = meter->getGraph();
                    auto* input = static_cast<AudioInputNode*>(graph->getNode(meter->getInputNodeId(0)));
                    auto* output = static_cast<OutputNode*>(graph->getNode(meter->getOutputNodeId(0)));
                    switch (c.relink) {
                    case Relink::kOtherSource: source = second; break;
                    case Relink::kOtherChannel: input->setChannelIndex(1); break;
                    case Relink::kCopiedInput: input->setPassThrough(0); break;
                    case Relink::kNewBuffers: meter->reinitializeBuffers(ctx); break;
                    case Relink::kSameLinksAgain: output->setSourceNode(output->getSourceNode()); break;
                    }
                }
            }
            // Each channel its own loudness, changing every few cycles, so the levels move.
            for (MediaBufferAudio* buffer : {first, second})
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    const float gain = ((cycle / 3) + ch + (buffer == second ? 1 : 0)) % 2 ? 0.8f : 0.1f;
                    for (uint32_t i = 0; i < kFrames; ++i) {
                        seed = seed * 1664525u + 1013904223u;
                        channel(buffer, ch)[i] = gain * (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f);
                    }
                }
            fused->beginCycle(ctx);
            fused->render(ctx, source);
            NodeGraph* graph = reference->getGraph();
            graph->beginCycle(ctx);
            for (uint32_t ch = 0; ch < 2; ++ch)
                graph->setBufferForInputNode(reference->getInputNodeId(ch), source);
            graph->render(ctx);
            for (uint32_t ch = 0; ch < 2; ++ch) {
                uint32_t n = 0, m = 0;
                const float* got =
                    channelSamples(fused->getGraph()->getNode(fused->getOutputNodeId(ch))->getBuffer(), 0, &n);
                const float* want = channelSamples(graph->getNode(reference->getOutputNodeId(ch))->getBuffer(), 0, &m);
                ASSERT_EQ(n, m);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(std::memcmp(got, want, sizeof(float) * n), 0) << "cycle " << cycle << " channel " << ch;
                const float a = fused->getOutputLevel(ch), b = reference->getOutputLevel(ch);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "cycle " << cycle << " channel " << ch;
            }
        }
    }
}

// The two followers of a meter run side by side; each must come out as it does alone, bit for
// bit, whatever the counts: the meters' eight values, runs not a multiple of four, more values
// than the input gives, none, and inputs that are not finite.
TEST_F(PortMeterTest, PairedFollowersFollowAsEachDoesAlone)
{
    struct Case {
        const char* name;
        uint32_t stride, taken, frames;
    };
    const Case cases[] = {{"eight values every eighth sample", 8, 8, 8},  {"eight values in a row", 1, 8, 8},
                          {"sixty-four values", 8, 64, 64},               {"five values", 8, 5, 5},
                          {"fewer taken than written", 8, 5, 8},         {"more taken than written", 3, 12, 7},
                          {"nothing taken", 8, 0, 4},                    {"nothing written", 8, 8, 0}};
    NodeGraph* graph = makeGraph();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvFollowerNode* nodes[4];
        for (uint32_t k = 0; k < 4; ++k) {
            // Different times for the two followers of a pair, so their lanes differ.
            nodes[k] = keep(EnvFollowerNode::create(mm(), graph, Node::kControlRate, nullptr, k % 2 ? 3.0f : 1.0f,
                                                    k % 2 ? 9.0f : 4.0f));
            nodes[k]->setEngineContext(ctx);
        }
        // Room for the longest read, from the last round's start: 64 values, every eighth sample.
        std::vector<float> inA(1024), inB(1024);
        uint32_t seed = 99;
        for (size_t i = 0; i < inA.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            inA[i] = (i / 16) % 2 ? float(seed >> 8) / float(1u << 24) - 0.5f : 0.0f;
            inB[i] = float(seed & 0xffff) / 65536.0f * ((i / 24) % 2 ? -1.0f : 0.01f);
        }
        inA[8 * 3] = NAN;
        inB[8 * 5] = INFINITY;
        for (uint32_t round = 0; round < 3; ++round) {
            std::vector<float> pairA(64, 0.25f), pairB(64, -0.5f), aloneA(64, 0.25f), aloneB(64, -0.5f);
            const size_t from = size_t(round) * 100;
            EnvFollowerNode::followEveryNthPair(*nodes[0], *nodes[1], inA.data() + from, inB.data() + from, c.stride,
                                                c.taken, pairA.data(), pairB.data(), c.frames);
            nodes[2]->followEveryNth(inA.data() + from, c.stride, c.taken, aloneA.data(), c.frames);
            nodes[3]->followEveryNth(inB.data() + from, c.stride, c.taken, aloneB.data(), c.frames);
            EXPECT_EQ(std::memcmp(pairA.data(), aloneA.data(), sizeof(float) * pairA.size()), 0) << "round " << round;
            EXPECT_EQ(std::memcmp(pairB.data(), aloneB.data(), sizeof(float) * pairB.size()), 0) << "round " << round;
            for (uint32_t k = 0; k < 2; ++k) {
                const float pair = nodes[k]->getEnvelope(0), alone = nodes[k + 2]->getEnvelope(0);
                EXPECT_EQ(std::memcmp(&pair, &alone, sizeof pair), 0) << "round " << round << " follower " << k;
            }
        }
    }
}

} // namespace

