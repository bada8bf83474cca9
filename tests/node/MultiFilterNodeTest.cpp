// The multi-mode filter: its three responses measured from tones rendered through it, the
// pass-through mode, the cutoff and resonance arithmetic, the glide with and without an
// envelope, and its state.

#include "NodeFixture.h"

#include "node/BufferNode.h"
#include "node/ConstNode.h"
#include "node/MultiFilterNode.h"
#include "node/SignalMath.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// A cosine of `hz` (0 gives a constant), amplitude 0.001, in every channel of the buffer it
// renders into; phase runs on from call to call.
class MultiToneNode : public Node {
public:
    // The node is built outside any graph, so the caller has to keep it alive. `step` is the phase
    // advance per frame in radians: 500 Hz at 44100 gives about 0.0712. At 0 Hz the step is 0, so
    // cos(phase) stays at 1 and the tone is a constant 0.001.
    static MultiToneNode* create(ostrel_base::MemoryManager* mm, double hz, double sampleRate)
    {
        MultiToneNode* node = Object::construct<MultiToneNode>(mm);
        node->initNode(nullptr);
        node->step = 2.0 * M_PI * hz / sampleRate;
        return node;
    }
    MediaBuffer* render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer) override
    {
        // The phase advances once per frame, outside the channel loop, so every channel of a frame
        // gets the same sample. The equal-channels test depends on this.
        for (uint32_t i = 0; i < renderContext->getNumFrames(); ++i) {
            const float x = float(kAmplitude * std::cos(phase));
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
    // Quiet enough that the soft clip stays out of the measurement: at a low cutoff the last
    // stage's clip acts on its input divided by 2p, so even 0.1 leaves a DC residue near -25 dB
    // in the high- and band-pass outputs.
    static constexpr double kAmplitude = 0.001;
    double phase = 0.0;
    double step = 0.0;
};

class MultiFilterNodeTest : public ostrel_test::NodeTest {
protected:
    // Each filter gets a fresh graph of its own, and the fixture keeps both until it ends, so two
    // filters in one test share no graph.
    MultiFilterNode* makeFilter(Node* input, Node* envelope = nullptr, Node* lfo = nullptr)
    {
        MultiFilterNode* f = keep(MultiFilterNode::create(mm(), makeGraph(), input, envelope, lfo, nullptr));
        f->setEngineContext(ctx);
        return f;
    }
    // A control-rate constant to stand in for an envelope or LFO. It has no graph, and a test can
    // change its value between renders to make the control jump.
    ConstNode* control(float value)
    {
        ConstNode* n = keep(ConstNode::create(mm(), nullptr, Node::kControlRate));
        n->setValue(value);
        return n;
    }

    // Gain in dB of a `hz` tone through the filter in `mode` at `cutoffNote`, once settled.
    double gainDb(uint32_t mode, double hz, float cutoffNote)
    {
        MultiFilterNode* filter = makeFilter(keep(MultiToneNode::create(mm(), hz, 44100.0)));
        filter->setMode(mode);
        filter->setCutoff(cutoffNote);
        MediaBufferAudio* out = audioBuffer(1);
        // Forty cycles of 512 frames are about 0.46 s at 44100, time for the cutoff glide and the
        // starting transient to die away. The 20 measured cycles then hold about 58 periods of a
        // 250 Hz tone, so a partial period at the end hardly shifts the RMS.
        const uint32_t settle = 40;
        const uint32_t measure = 20;
        double sum = 0.0;
        ostrel_test::AllocCounter counter;
        for (uint32_t cycle = 0; cycle < settle + measure; ++cycle) {
            filter->render(ctx, out);
            if (cycle >= settle)
                for (uint32_t i = 0; i < kBufferFrames; ++i)
                    sum += double(channel(out, 0)[i]) * channel(out, 0)[i];
        }
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        const double rms = std::sqrt(sum / double(measure * kBufferFrames));
        // The RMS of a constant is its amplitude, while a cosine's is the amplitude over the
        // square root of 2. Without the split, the DC rows would read about 3 dB too high.
        const double reference = MultiToneNode::kAmplitude * (hz == 0.0 ? 1.0 : std::sqrt(0.5));
        // The floor keeps log10 away from zero when the output is fully silent. Against the DC
        // reference of 0.001 it gives -180 dB, so the rows' lower limits of -200 and -400 accept
        // total silence.
        return 20.0 * std::log10(std::max(rms, 1e-12) / reference);
    }
};

TEST_F(MultiFilterNodeTest, ResponsesOfTheThreeModes)
{
    // 500 Hz lies below note 69, so the resonance stays where it is set (0).
    const float cutoff = freqToNote(500.0f);
    struct Row {
        const char* what;
        uint32_t mode;
        double hz;
        double lowDb;
        double highDb;
    };
    // Rows inside a pass band are bounded closely on both sides. Rows in a stop band really test
    // only the upper limit, because their lower limit lies beneath what gainDb can return.
    const Row rows[] = {
        {"low-pass at DC", MultiFilterNode::kModeLowPass, 0.0, -0.1, 0.1},
        {"low-pass an octave below", MultiFilterNode::kModeLowPass, 250.0, -3.0, 0.5},
        {"low-pass three octaves above", MultiFilterNode::kModeLowPass, 4000.0, -200.0, -40.0},
        {"high-pass at DC", MultiFilterNode::kModeHighPass, 0.0, -400.0, -60.0},
        {"high-pass three octaves above", MultiFilterNode::kModeHighPass, 4000.0, -3.0, 3.0},
        {"band-pass at DC", MultiFilterNode::kModeBandPass, 0.0, -400.0, -60.0},
        {"band-pass at the cutoff", MultiFilterNode::kModeBandPass, 500.0, -12.0, 3.0},
        {"band-pass far above", MultiFilterNode::kModeBandPass, 12000.0, -400.0, -20.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const double db = gainDb(r.mode, r.hz, cutoff);
        EXPECT_GE(db, r.lowDb);
        EXPECT_LE(db, r.highDb);
    }
}

TEST_F(MultiFilterNodeTest, ModeOffCopiesTheInputBitForBit)
{
    MediaBufferAudio* in = audioBuffer(2);
    // Every seventh sample is 1e30 and the rest are tiny. Clipping or filtering would alter such
    // values, so the byte comparison below shows that no arithmetic touched them.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBufferFrames; ++i)
            channel(in, c)[i] = std::sin(float(i * (c + 3))) * 1e-3f + (i % 7 == 0 ? 1e30f : 0.0f);
    InputNode* source = keep(InputNode::create(mm(), nullptr));
    source->setBuffer(in);
    // Envelope and LFO at full, plus a changed cutoff and resonance, give the glide every reason
    // to move, so an unchanged 60 below means that the mode skipped it.
    MultiFilterNode* filter = makeFilter(source, control(1.0f), control(1.0f));
    filter->setMode(MultiFilterNode::kModeOff);
    filter->setCutoff(30.0f);
    filter->setResonance(0.9f);
    MediaBufferAudio* out = audioBuffer(2);
    ostrel_test::AllocCounter counter;
    EXPECT_EQ(filter->render(ctx, out), out);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(channel(in, c), channel(out, c), kBufferFrames * sizeof(float)), 0) << c;
    // Off touches neither the glide nor the state.
    EXPECT_EQ(filter->getSmoothedCutoff(), 60.0f);
    EXPECT_EQ(filter->stateValue(4, 0), 0.0f);
}

TEST_F(MultiFilterNodeTest, CoefficientArithmetic)
{
    struct Row {
        float note;
        float resonance;
        double rate;
        float f;
        float resonanceUsed;
    };
    // `f` is twice the cutoff frequency over the sample rate, so the 14400 Hz limit at 32000 gives
    // 0.9. Above note 69 the resonance loses 0.0035 per note: note 81 is 12 above, so 1.0 becomes
    // 1 - 0.042 = 0.958. There is no floor at zero, so note 120 with resonance 0 expects -0.1785.
    const Row rows[] = {
        {120.0f, 0.0f, 32000.0, 0.9f, 0.0f - 51.0f * 0.0035f}, // limited to 0.45 x 32000 = 14400 Hz
        {120.0f, 0.0f, 44100.0, 2.0f * noteToFreq(120.0f) / 44100.0f, -51.0f * 0.0035f},
        {81.0f, 1.0f, 44100.0, 2.0f * noteToFreq(81.0f) / 44100.0f, 0.958f},
        {60.0f, 0.7f, 44100.0, 2.0f * noteToFreq(60.0f) / 44100.0f, 0.7f}, // below 69: unchanged
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const MultiFilterNode::Coefficients c = MultiFilterNode::coefficients(r.note, r.resonance, r.rate);
        EXPECT_NEAR(c.f, r.f, 1e-5f);
        // For f = 0.9, q is 0.1, p is 0.9 + 0.072 = 0.972 and k is 0.944. `g` is the reduced
        // resonance times a factor of about 1.048 here, so dividing by that factor recovers the
        // resonance actually used.
        const float q = 1.0f - c.f;
        EXPECT_NEAR(c.p, c.f + 0.8f * c.f * q, 1e-6f);
        EXPECT_NEAR(c.k, 2.0f * c.p - 1.0f, 1e-6f);
        EXPECT_NEAR(c.g / (1.0f + 0.5f * q * (c.f + 5.6f * q * q)), r.resonanceUsed, 1e-5f);
    }
    // The rows take their frequencies from noteToFreq, so a mistake there would cancel out. This
    // fixed number does not: 0.759 x 22050 puts note 120 near 16.7 kHz, still under the limit of
    // 0.45 x 44100 = 19845 Hz.
    EXPECT_NEAR(MultiFilterNode::coefficients(120.0f, 0.0f, 44100.0).f, 0.759f, 0.001f);
}

TEST_F(MultiFilterNodeTest, CutoffTargetFromEnvelopeAndLfo)
{
    MultiFilterNode* filter = makeFilter(nullptr);
    // The LFO is the first argument here, although create() takes the envelope first. From the
    // default cutoff of 60, a full envelope adds 36 and a full LFO adds 60. Both together make
    // 156, which is limited to 120.
    EXPECT_FLOAT_EQ(filter->cutoffTarget(0.0f, 1.0f), 96.0f);
    EXPECT_FLOAT_EQ(filter->cutoffTarget(1.0f, 1.0f), 120.0f);
    EXPECT_FLOAT_EQ(filter->cutoffTarget(-1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(filter->cutoffTarget(0.5f, 0.0f), 90.0f);

    // Through a render: the envelope moves the cutoff every control frame, so one call lands
    // it on the target.
    MultiFilterNode* withEnvelope = makeFilter(keep(MultiToneNode::create(mm(), 100.0, 44100.0)), control(1.0f),
                                               control(0.0f));
    MediaBufferAudio* out = audioBuffer(1);
    // One call has 512 / 8 = 64 control frames. Halving a distance of 36 about 19 times brings it
    // under 0.0001, where the glide snaps to its target, so there are frames to spare.
    withEnvelope->render(ctx, out);
    EXPECT_FLOAT_EQ(withEnvelope->getSmoothedCutoff(), 96.0f);
    withEnvelope->setLfoNode(control(1.0f));
    withEnvelope->render(ctx, out);
    EXPECT_FLOAT_EQ(withEnvelope->getSmoothedCutoff(), 120.0f);
}

TEST_F(MultiFilterNodeTest, CutoffAndResonanceGlide)
{
    // Without an envelope: one halving step per call.
    MultiFilterNode* filter = makeFilter(keep(MultiToneNode::create(mm(), 100.0, 44100.0)));
    // Two channels show that the glide steps once per call and not once per channel: a second step
    // would put the cutoff at 69 instead of 66.
    MediaBufferAudio* out = audioBuffer(2);
    filter->setCutoff(72.0f);
    filter->setResonance(1.0f);
    ostrel_test::AllocCounter counter;
    filter->render(ctx, out);
    EXPECT_FLOAT_EQ(filter->getSmoothedCutoff(), 66.0f);
    EXPECT_FLOAT_EQ(filter->getSmoothedResonance(), 0.5f);
    // The next step starts from the smoothed 66, not from the old target of 72: halfway to 90 is
    // 78.
    filter->setCutoff(90.0f);
    filter->render(ctx, out);
    EXPECT_FLOAT_EQ(filter->getSmoothedCutoff(), 78.0f);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();

    EXPECT_FLOAT_EQ(MultiFilterNode::smoothTowards(60.0f, 90.0f), 75.0f);
    EXPECT_FLOAT_EQ(MultiFilterNode::smoothTowards(75.0f, 90.0f), 82.5f);
    // Another halving would give about 90.000025, which EXPECT_FLOAT_EQ would accept as 90. Only
    // the exact comparison proves the snap.
    EXPECT_EQ(MultiFilterNode::smoothTowards(90.00005f, 90.0f), 90.0f); // lands within 0.0001
}

TEST_F(MultiFilterNodeTest, EqualChannelsStayEqualWhileTheEnvelopeMoves)
{
    ConstNode* env = control(0.0f);
    MultiFilterNode* filter = makeFilter(keep(MultiToneNode::create(mm(), 3000.0, 44100.0)), env, nullptr);
    filter->setResonance(0.5f);
    MediaBufferAudio* out = audioBuffer(2);
    // With the envelope at 0 the target equals the starting cutoff of 60, so this call fills the
    // filter's state without any glide.
    filter->render(ctx, out);
    // The envelope jumps: the cutoff glides over the next control frames of this call.
    env->setValue(1.0f);
    ostrel_test::AllocCounter counter;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The jump moves the target to 96, and the cutoff passes through many values inside the
        // first of these calls. Both channels must see the same value in each control frame. If
        // each channel advanced the glide by itself, the bytes would differ.
        filter->render(ctx, out);
        ASSERT_EQ(std::memcmp(channel(out, 0), channel(out, 1), kBufferFrames * sizeof(float)), 0) << cycle;
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(filter->stateValue(4, 0), filter->stateValue(4, 1));
}

TEST_F(MultiFilterNodeTest, SilenceStaysSilentAndResetClearsState)
{
    MultiFilterNode* silent = makeFilter(nullptr);
    MediaBufferAudio* out = audioBuffer(2);
    for (int cycle = 0; cycle < 4; ++cycle) {
        out->clearBuffer();
        silent->render(ctx, out);
        for (uint32_t i = 0; i < kBufferFrames; ++i)
            ASSERT_EQ(channel(out, 1)[i], 0.0f);
    }

    MultiFilterNode* filter = makeFilter(keep(MultiToneNode::create(mm(), 300.0, 44100.0)));
    filter->setCutoff(80.0f);
    filter->setResonance(0.8f);
    // Eight channels fill the whole range of channel indices that the reset check below walks
    // through.
    MediaBufferAudio* eight = audioBuffer(8);
    filter->render(ctx, eight);
    for (uint32_t c = 0; c < 8; ++c)
        EXPECT_NE(filter->stateValue(1, c), 0.0f) << c;
    filter->resetState();
    for (uint32_t s = 0; s < 5; ++s)
        for (uint32_t c = 0; c < 8; ++c)
            EXPECT_EQ(filter->stateValue(s, c), 0.0f);
    // The single render moved the cutoff halfway from 60 to 80. resetState clears the five state
    // values of each channel but leaves the glide and the set cutoff where they were.
    EXPECT_FLOAT_EQ(filter->getSmoothedCutoff(), 70.0f);
    EXPECT_FLOAT_EQ(filter->getCutoff(), 80.0f);
}

TEST_F(MultiFilterNodeTest, NodesAndDefaults)
{
    MultiFilterNode* filter = keep(MultiFilterNode::create(mm(), nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(filter->getMode(), MultiFilterNode::kModeLowPass);
    EXPECT_EQ(filter->getCutoff(), 60.0f);
    EXPECT_EQ(filter->getEnvAmount(), 36.0f);
    EXPECT_EQ(filter->getResonance(), 0.0f);
    EXPECT_EQ(filter->needsBeginCycle(), 0u);
    ConstNode* a = control(0.0f);
    // Counting from the node's current references makes the check independent of who else holds
    // it. The setter must take exactly one reference and give it back when the input is replaced
    // by null.
    const uint32_t before = a->getRefCount();
    filter->setFourthNode(a);
    EXPECT_EQ(a->getRefCount(), before + 1);
    filter->setFourthNode(nullptr);
    EXPECT_EQ(a->getRefCount(), before);
    EXPECT_EQ(filter->clone(), nullptr);
    EXPECT_NE(logs.take().find("MultiFilterNode.clone, NIY!!"), std::string::npos);
    // Without any rate or buffers made yet, a render neither crashes nor writes.
    EXPECT_EQ(filter->render(ctx, nullptr), nullptr);
}

} // namespace
