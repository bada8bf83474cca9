// The resonant low-pass filter: its response measured from sines rendered through it, the
// glide of cutoff and resonance, and its state handling.

#include "NodeFixture.h"

#include "node/LpFilterNode.h"
#include "node/SignalMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Writes fixed per-channel sequences into the buffer it renders into, one cycle's frames at a
// time: channel c of cycle k gets samples[c][k * frames ...].
class TableSource : public Node {
public:
    static TableSource* create(ostrel_base::MemoryManager* mm, NodeGraph* graph,
                               std::vector<std::vector<float>> channels)
    {
        TableSource* node = Object::construct<TableSource>(mm);
        node->initNode(graph);
        node->samples = std::move(channels);
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        const uint32_t n = renderContext->getNumFrames();
        for (uint32_t c = 0; c < samples.size() && c < channelCountOf(buffer); ++c) {
            uint32_t held = 0;
            float* data = channelSamples(buffer, c, &held);
            for (uint32_t i = 0; i < n && i < held; ++i)
                data[i] = samples[c][(cycle * n + i) % samples[c].size()];
        }
        ++cycle;
        return buffer;
    }
    std::vector<std::vector<float>> samples;
    uint32_t cycle = 0;
};

// Awkward input for channel `c`: tones loud enough for the soft clip, signed zeros, subnormals
// and a run of near-silence; with `nonFinite`, an infinity and a NaN (a payload of the channel's
// own) late in the sequence.
std::vector<float> awkwardInput(uint32_t c, uint32_t length, bool nonFinite)
{
    std::vector<float> x(length);
    uint32_t seed = 12345u + 977u * c;
    for (uint32_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float r = float(seed >> 8) / float(1u << 24) * 8.0f - 4.0f;
        switch (i % 13) {
        case 3: x[i] = 0.0f; break;
        case 4: x[i] = -0.0f; break;
        case 7: x[i] = (c & 1 ? -1.0f : 1.0f) * std::numeric_limits<float>::denorm_min() * float(i); break;
        case 9: x[i] = 1.0e-39f * r; break;
        default: x[i] = i > length / 2 && i < length / 2 + 40 ? r * 1.0e-6f : r; break;
        }
    }
    if (nonFinite) {
        x[length * 2 / 3 + c] = c & 1 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        uint32_t bits = 0x7fc00011u + c;
        std::memcpy(&x[length * 5 / 6 + c], &bits, sizeof bits);
    }
    return x;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

// Channels are filtered two at a time where they can be: every channel must come out with the
// same bits as a one-channel filter given that channel alone, over lengths that leave a tail,
// an odd channel left over, and input with signed zeros, subnormals, clipping levels,
// infinities and NaNs (which both forms drop alike), while cutoff and resonance glide.
TEST_F(LowpassNodeTest, ChannelsMatchSingleChannelFiltersBitForBit)
{
    struct Case {
        uint32_t channels;
        uint32_t frames;
        bool nonFinite;
    };
    const Case cases[] = {{2, 64, false}, {2, 61, false}, {3, 64, true}, {2, 7, true}, {5, 62, false}, {2, 3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.channels << " channels, " << k.frames << " frames"
                                          << (k.nonFinite ? ", non-finite" : ""));
        setupRates(44100.0, k.frames);
        const uint32_t cycles = 12;
        std::vector<std::vector<float>> input;
        for (uint32_t c = 0; c < k.channels; ++c)
            input.push_back(awkwardInput(c, cycles * k.frames, k.nonFinite));
        NodeGraph* graph = makeGraph();
        LpFilterNode* wide = LpFilterNode::create(mm(), graph, TableSource::create(mm(), graph, input), nullptr);
        MediaBufferAudio* wideOut = audioBuffer(k.channels, k.frames);
        std::vector<LpFilterNode*> singles;
        std::vector<MediaBufferAudio*> singleOuts;
        for (uint32_t c = 0; c < k.channels; ++c) {
            singles.push_back(LpFilterNode::create(mm(), graph, TableSource::create(mm(), graph, {input[c]}), nullptr));
            singleOuts.push_back(audioBuffer(1, k.frames));
        }
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
            const float cutoff = 40.0f + 9.0f * float(cycle);
            const float resonance = cycle < 6 ? 0.0f : 0.9f;
            wide->setCutoff(cutoff);
            wide->setResonance(resonance);
            wide->render(ctx, wideOut);
            for (uint32_t c = 0; c < k.channels; ++c) {
                singles[c]->setCutoff(cutoff);
                singles[c]->setResonance(resonance);
                singles[c]->render(ctx, singleOuts[c]);
                for (uint32_t i = 0; i < k.frames; ++i)
                    ASSERT_TRUE(sameBits(channel(wideOut, c)[i], channel(singleOuts[c], 0)[i]))
                        << "cycle " << cycle << " channel " << c << " frame " << i << ": "
                        << channel(wideOut, c)[i] << " against " << channel(singleOuts[c], 0)[i];
                for (uint32_t stage = 0; stage < 5; ++stage)
                    ASSERT_TRUE(sameBits(wide->stateValue(stage, c), singles[c]->stateValue(stage, 0)));
            }
        }
        if (k.nonFinite) {
            // The non-finite input reached the ladders, and neither kept it.
            for (uint32_t c = 0; c < k.channels; ++c)
                for (uint32_t i = 0; i < k.frames; ++i)
                    EXPECT_TRUE(std::isfinite(channel(wideOut, c)[i])) << c << " " << i;
        }
    }
}

// Two channels sharing one array are filtered one after the other, as the channel loop has
// always done: the second channel filters what the first left there.
TEST_F(LowpassNodeTest, ChannelsSharingAnArrayFilterInTurn)
{
    setupRates(44100.0, 64);
    NodeGraph* graph = makeGraph();
    const std::vector<float> x = awkwardInput(0, 64, false);
    // A source without sequences leaves the buffer as it is.
    LpFilterNode* shared = LpFilterNode::create(mm(), graph, TableSource::create(mm(), graph, {x, x}), nullptr);
    LpFilterNode* first = LpFilterNode::create(mm(), graph, TableSource::create(mm(), graph, {x}), nullptr);
    LpFilterNode* second = LpFilterNode::create(mm(), graph, TableSource::create(mm(), graph, {}), nullptr);
    MediaBufferAudio* out = audioBuffer(2, 64);
    ostrel_model::AudioBufferList* list = out->getAudioBufferList();
    void* own = list->mBuffers[1].mData;
    list->mBuffers[1].mData = list->mBuffers[0].mData;
    MediaBufferAudio* model = audioBuffer(1, 64);
    for (LpFilterNode* f : {shared, first, second})
        f->setCutoff(70.0f);
    for (uint32_t cycle = 0; cycle < 3; ++cycle) {
        shared->render(ctx, out);
        first->render(ctx, model);
        second->render(ctx, model);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(sameBits(channel(out, 0)[i], channel(model, 0)[i])) << "cycle " << cycle << " frame " << i;
    }
    list->mBuffers[1].mData = own;
}

} // namespace
