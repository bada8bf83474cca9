// The resonant low-pass filter: its response measured from sines rendered through it, the
// glide of cutoff and resonance, and its state handling.

#include "NodeFixture.h"

#include "node/LpFilterNode.h"
#include "node/SignalMath.h"

#include <cmath>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// A sine of `hz` (amplitude 0.1) in every channel of the buffer it renders into, phase running on.
class ToneNode : public Node {
public:
    static ToneNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph, double hz, double sampleRate)
    {
        ToneNode* node = Object::construct<ToneNode>(mm);
        node->initNode(graph);
        node->step = 2.0 * M_PI * hz / sampleRate;
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        const uint32_t n = renderContext->getNumFrames();
        for (uint32_t i = 0; i < n; ++i) {
            const float x = float(kAmplitude * std::sin(phase));
            phase += step;
            for (uint32_t c = 0; c < channelCountOf(buffer); ++c) {
                uint32_t held = 0;
                float* data = channelSamples(buffer, c, &held);
                if (i < held)
                    data[i] = x;
            }
        }
        return buffer;
    }

    // Quiet enough that the soft clip on the filter's last stage stays out of the measurement.
    static constexpr double kAmplitude = 0.1;
    double phase = 0.0;
    double step = 0.0;
};

class LowpassNodeTest : public ostrel_test::NodeTest {
protected:
    // Gain in dB of a `hz` sine through a filter at `cutoffNote` and `resonance`, once the
    // glide and the filter have settled.
    double gainDb(double hz, float cutoffNote, float resonance)
    {
        NodeGraph* graph = makeGraph();
        LpFilterNode* filter = LpFilterNode::create(mm(), graph, ToneNode::create(mm(), graph, hz, 44100.0), nullptr);
        filter->setCutoff(cutoffNote);
        filter->setResonance(resonance);
        MediaBufferAudio* out = audioBuffer(1);
        double sum = 0.0;
        const uint32_t settle = 60;
        const uint32_t measure = 20;
        for (uint32_t cycle = 0; cycle < settle + measure; ++cycle) {
            filter->render(ctx, out);
            if (cycle >= settle)
                for (uint32_t i = 0; i < kBufferFrames; ++i)
                    sum += double(channel(out, 0)[i]) * channel(out, 0)[i];
        }
        const double rms = std::sqrt(sum / double(measure * kBufferFrames));
        return 20.0 * std::log10(rms / (ToneNode::kAmplitude * std::sqrt(0.5)));
    }
};

TEST_F(LowpassNodeTest, ResponseAtAFewFrequencies)
{
    const float cutoff = freqToNote(1000.0f);
    struct Row {
        double hz;
        float resonance;
        double lowDb;
        double highDb;
    };
    const Row rows[] = {
        {50.0, 0.0f, -1.0, 0.5},     // pass band: unity
        {250.0, 0.0f, -2.0, 0.5},    // two octaves below: nearly unity
        {1000.0, 0.0f, -15.0, -2.0}, // at the cutoff: clearly down
        {4000.0, 0.0f, -60.0, -25.0}, // two octaves above: steep four-pole slope
        {16000.0, 0.0f, -200.0, -60.0},
        {1000.0, 0.9f, -3.0, 20.0}, // resonance lifts the cutoff region
    };
    std::vector<double> measured;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.hz << " Hz, resonance " << r.resonance);
        const double db = gainDb(r.hz, cutoff, r.resonance);
        measured.push_back(db);
        EXPECT_GE(db, r.lowDb);
        EXPECT_LE(db, r.highDb);
    }
    // Each octave step up loses more, and resonance raises the level at the cutoff.
    EXPECT_GT(measured[0], measured[2]);
    EXPECT_GT(measured[2], measured[3]);
    EXPECT_GT(measured[3], measured[4]);
    EXPECT_GT(measured[5], measured[2] + 6.0);
}

TEST_F(LowpassNodeTest, CutoffAndResonanceGlideOncePerRender)
{
    NodeGraph* graph = makeGraph();
    LpFilterNode* filter = LpFilterNode::create(mm(), graph, nullptr, nullptr);
    MediaBufferAudio* out = audioBuffer(2);
    filter->setCutoff(72.0f);
    filter->setResonance(1.0f);
    filter->render(ctx, out);
    EXPECT_FLOAT_EQ(filter->getCurrentCutoff(), 66.0f);
    EXPECT_FLOAT_EQ(filter->getCurrentResonance(), 0.5f);
    int calls = 1;
    while (filter->getCurrentCutoff() != 72.0f && calls < 100) {
        filter->render(ctx, out);
        ++calls;
    }
    // Halving a 12-semitone gap reaches 0.0001 after 17 steps, then one more lands it.
    EXPECT_GE(calls, 17);
    EXPECT_LE(calls, 18);
    EXPECT_FLOAT_EQ(filter->getCurrentResonance(), 1.0f);
    // Zero frames still glide.
    filter->setCutoff(60.0f);
    ctx->setCycleFrames(0);
    filter->render(ctx, out);
    EXPECT_FLOAT_EQ(filter->getCurrentCutoff(), 66.0f);
}

TEST_F(LowpassNodeTest, CutoffLimitedBelowNyquist)
{
    EXPECT_FLOAT_EQ(LpFilterNode::cutoffHz(150.0f, 44100.0), 19845.0f);
    EXPECT_FLOAT_EQ(LpFilterNode::cutoffHz(57.0f, 44100.0), 440.0f);
    EXPECT_FLOAT_EQ(LpFilterNode::cutoffHz(120.0f, 32000.0), 14400.0f);
    // Even at the limit the filter stays stable and passes a low tone.
    EXPECT_NEAR(gainDb(100.0, 150.0f, 0.0f), 0.0, 0.5);
}

TEST_F(LowpassNodeTest, ResetClearsStateButKeepsSettings)
{
    NodeGraph* graph = makeGraph();
    LpFilterNode* filter = LpFilterNode::create(mm(), graph, ToneNode::create(mm(), graph, 300.0, 44100.0), nullptr);
    filter->setCutoff(80.0f);
    MediaBufferAudio* out = audioBuffer(8);
    filter->render(ctx, out);
    filter->render(ctx, out);
    bool anyState = false;
    for (uint32_t c = 0; c < LpFilterNode::kMaxChannels; ++c)
        for (uint32_t s = 0; s < 5; ++s)
            anyState = anyState || filter->stateValue(s, c) != 0.0f;
    EXPECT_TRUE(anyState);
    const float cutoff = filter->getCurrentCutoff();
    filter->resetState();
    for (uint32_t c = 0; c < LpFilterNode::kMaxChannels; ++c)
        for (uint32_t s = 0; s < 5; ++s)
            ASSERT_EQ(filter->stateValue(s, c), 0.0f);
    EXPECT_FLOAT_EQ(filter->getCurrentCutoff(), cutoff);
    // A silent input stays silent from a cleared state.
    filter->setSourceNode(nullptr);
    filter->render(ctx, out);
    for (uint32_t i = 0; i < kBufferFrames; ++i)
        ASSERT_EQ(channel(out, 3)[i], 0.0f);
}

TEST_F(LowpassNodeTest, ChannelMismatchFiltersOnlyTheFirstChannel)
{
    NodeGraph* graph = makeGraph();
    // The source hands back a one-channel buffer of its own.
    struct MonoSource : public Node {
        MediaBufferAudio* mono = nullptr;
        MediaBuffer* render(ostrel_model::RenderContext*, MediaBuffer*) override { return mono; }
    };
    MonoSource* source = ostrel_base::Object::construct<MonoSource>(mm());
    source->initAutoreleased();
    source->mono = audioBuffer(1);
    std::fill(channel(source->mono, 0), channel(source->mono, 0) + kBufferFrames, 1.0f);
    LpFilterNode* filter = LpFilterNode::create(mm(), graph, source, nullptr);
    MediaBufferAudio* out = audioBuffer(2);
    std::fill(channel(out, 1), channel(out, 1) + kBufferFrames, 7.0f);
    logs.take();
    EXPECT_EQ(filter->render(ctx, out), out);
    EXPECT_NE(logs.take().find("ch!"), std::string::npos);
    // Channel 0: a step through a low-pass rises from 0 towards 1; channel 1 untouched.
    EXPECT_GT(channel(out, 0)[kBufferFrames - 1], channel(out, 0)[0]);
    EXPECT_GT(channel(out, 0)[kBufferFrames - 1], 0.5f);
    EXPECT_FLOAT_EQ(channel(out, 1)[10], 7.0f);
}

TEST_F(LowpassNodeTest, NonAudioBufferIsReturnedUntouched)
{
    NodeGraph* graph = makeGraph();
    LpFilterNode* filter = LpFilterNode::create(mm(), graph, nullptr, nullptr);
    MediaBuffer* cv = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, 64));
    cv->getSamples()[0] = 3.0f;
    EXPECT_EQ(filter->render(ctx, cv), cv);
    EXPECT_FLOAT_EQ(cv->getSamples()[0], 3.0f);
    EXPECT_EQ(filter->getCurrentCutoff(), 60.0f);
    logs.take();
    EXPECT_EQ(filter->clone(), nullptr);
    EXPECT_NE(logs.take().find("LpFilterNode.clone, NIY!!"), std::string::npos);
    EXPECT_EQ(LpFilterNode::cast(filter), filter);
}

} // namespace
