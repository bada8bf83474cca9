// The wavetable oscillator: pitch, octave and increment; the blend of two series by position;
// truncated reads; the phase wrapped into the waveform however far modulation moves it; tables
// whose waveforms differ in length; a render that allocates nothing.

#include "NodeFixture.h"

#include "node/ConstNode.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include <xmmintrin.h>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

// A pitch this low gives an increment far below one sample's rounding: the phase then moves
// by the modulation input alone, one frame of the waveform per unit.
constexpr float kStillPitch = -1000.0f;

class WaveOscilNodeTest : public ostrel_test::NodeTest {
protected:
    void SetUp() override
    {
        poly = keep(PolyNode::create(mm(), nullptr));
        pitch = controlInput(60.0f);
        position = controlInput(0.0f);
        modulation = keep(ConstNode::create(mm(), nullptr, Node::kAudioRate));
        modulation->setBuffer(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, kBufferFrames));
        osc = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, modulation));
        osc->setEngineContext(ctx);
        out = audioBuffer(1);
    }

    ConstNode* controlInput(float value)
    {
        ConstNode* node = keep(ConstNode::create(mm(), nullptr, Node::kControlRate));
        node->setBuffer(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, kBufferFrames / kControlRate));
        node->setValue(value);
        return node;
    }

    static Waveform* waveform(ostrel_base::MemoryManager* mm, const std::vector<float>& samples)
    {
        return Waveform::createWithSamples(mm, samples.data(), uint32_t(samples.size()));
    }
    // A table of one series per entry; each series holds `octaves` waveforms, waveform w of
    // series s filled by fill(s, w, frame) over `frames` frames.
    template <class F>
    WaveTable* table(uint32_t seriesCount, uint32_t octaves, uint32_t frames, F fill)
    {
        WaveTable* t = keep(WaveTable::create(mm()));
        for (uint32_t s = 0; s < seriesCount; ++s) {
            WaveSeries* series = WaveSeries::create(mm());
            for (uint32_t w = 0; w < octaves; ++w) {
                std::vector<float> samples(frames);
                for (uint32_t k = 0; k < frames; ++k)
                    samples[k] = fill(s, w, k);
                series->setWaveformAt(waveform(mm(), samples), w);
            }
            t->addSeries(series);
        }
        return t;
    }

    std::vector<float> renderOnce(uint32_t frames = kBufferFrames)
    {
        out->clearBuffer();
        osc->render(ctx, out);
        const float* data = channel(out, 0);
        return std::vector<float>(data, data + frames);
    }

    PolyNode* poly = nullptr;
    ConstNode* pitch = nullptr;
    ConstNode* position = nullptr;
    ConstNode* modulation = nullptr;
    WaveOscilNode* osc = nullptr;
    ostrel_model::MediaBufferAudio* out = nullptr;
};

TEST_F(WaveOscilNodeTest, PitchGivesOctaveFrequencyAndIncrement)
{
    EXPECT_FLOAT_EQ(44100.0f / 2048.0f, osc->getTableRate());
    osc->setWaveTable(table(1, 1, 2048, [](uint32_t, uint32_t, uint32_t) { return 0.0f; }));
    renderOnce();
    EXPECT_EQ(5, osc->getOctave());
    EXPECT_FLOAT_EQ(noteToFreq(60.0f), osc->getFrequency());
    EXPECT_NEAR(noteToFreq(60.0f) * 2048.0 / 44100.0, osc->getPhaseIncrement(), 1e-4);

    // The offset tune is added unless the pitch is fixed.
    osc->setOffsetTune(12.0f);
    EXPECT_EQ(6, osc->getOctave());
    osc->setFixedPitch(1);
    EXPECT_EQ(5, osc->getOctave());
    EXPECT_FLOAT_EQ(noteToFreq(60.0f), osc->getFrequency());
    osc->setMorphOffset(3.0f);
    EXPECT_EQ(1.0f, osc->getMorphOffset());
}

TEST_F(WaveOscilNodeTest, PositionBlendsTwoNeighbouringSeries)
{
    // Series s holds the constant value 10^s, so the blend's weights show in the result.
    osc->setWaveTable(table(3, 1, 64, [](uint32_t s, uint32_t, uint32_t) { return std::pow(10.0f, float(s)); }));
    struct Case {
        float position;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},            // series 0 alone
        {0.25f, 5.5f},           // s = 0.5: series 0 and 1 half and half
        {0.75f, 55.0f},          // s = 1.5: series 1 and 2 half and half
        {1.0f, 100.0f},          // s = 2: the last series, its neighbour clamped to itself
        {1.5f, 100.0f},          // beyond the last series, still inside the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        position->setValue(c.position);
        const std::vector<float> got = renderOnce();
        EXPECT_FLOAT_EQ(c.expected, got.front());
        EXPECT_FLOAT_EQ(c.expected, got.back());
    }
}

TEST_F(WaveOscilNodeTest, OctaveIsClampedToTheWaveformsOfTheSeries)
{
    // Waveform w holds the constant w.
    osc->setWaveTable(table(1, 8, 64, [](uint32_t, uint32_t w, uint32_t) { return float(w); }));
    const struct {
        float pitch;
        float waveform;
    } cases[] = {{130.0f, 7.0f}, {60.0f, 5.0f}, {11.9f, 0.0f}, {-30.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        pitch->setValue(c.pitch);
        EXPECT_EQ(c.waveform, renderOnce().front());
    }
}

TEST_F(WaveOscilNodeTest, ReadsAreTruncatedAndThePhaseWrapsIntoTheWaveform)
{
    // One waveform 0, 1, 2, 3: the output is the index read.
    osc->setWaveTable(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
    pitch->setValue(kStillPitch);
    struct Case {
        const char* what;
        float step;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"a phase landing on L wraps to 0", 1.0f, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"fractions are truncated", 0.5f, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"a step of more than one length", 9.0f, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"a step of many lengths", 4001.0f, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"a negative step", -5.0f, {0, 3, 2, 1, 0, 3, 2, 1}},
        {"a step of exactly one length", 4.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osc = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, modulation));
        osc->setEngineContext(ctx);
        osc->setWaveTable(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
        modulation->setValue(c.step);
        const std::vector<float> got = renderOnce(8);
        EXPECT_EQ(c.expected, got);
        EXPECT_GE(osc->getPhase(), 0.0);
        EXPECT_LT(osc->getPhase(), 4.0);
    }
}

// The modulation amount scales each modulation value in the frame loop: half the amount on
// twice the modulation steps as far; the values handed in directly play like the inputs.
TEST_F(WaveOscilNodeTest, ModulationAmountScalesThePhaseStepInTheLoop)
{
    pitch->setValue(kStillPitch);
    struct Case {
        float amount;
        float step;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, {0, 1, 2, 3, 0, 1, 2, 3}},
        {0.5f, 2.0f, {0, 1, 2, 3, 0, 1, 2, 3}},
        {0.25f, 2.0f, {0, 0, 1, 1, 2, 2, 3, 3}},
        {0.0f, 3.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        osc = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, modulation));
        osc->setEngineContext(ctx);
        osc->setWaveTable(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
        osc->setModulationAmount(c.amount);
        modulation->setValue(c.step);
        EXPECT_EQ(c.expected, renderOnce(8));
    }
    // Handed in directly: modulation for the first four frames only, none after.
    osc = keep(WaveOscilNode::create(mm(), nullptr, poly, nullptr, nullptr, nullptr));
    osc->setEngineContext(ctx);
    osc->setWaveTable(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
    osc->setModulationAmount(0.5f);
    const float steps[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    out->clearBuffer();
    EXPECT_GE(osc->renderValues(ctx, out, kStillPitch, 0.0f, steps, 4), 8u);
    const float* data = channel(out, 0);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 0, 0, 0, 0}), std::vector<float>(data, data + 8));
}

// The waveforms chosen are kept between renders and chosen again when the morph offset, the
// position or the table changes.
TEST_F(WaveOscilNodeTest, TheChosenWaveformsFollowEveryChangeBetweenRenders)
{
    osc->setWaveTable(table(3, 1, 64, [](uint32_t s, uint32_t, uint32_t) { return std::pow(10.0f, float(s)); }));
    EXPECT_FLOAT_EQ(1.0f, renderOnce().front());
    osc->setMorphOffset(0.5f);
    EXPECT_FLOAT_EQ(10.0f, renderOnce().front());
    position->setValue(0.5f);
    EXPECT_FLOAT_EQ(100.0f, renderOnce().front());
    osc->setWaveTable(table(3, 1, 64, [](uint32_t s, uint32_t, uint32_t) { return 2.0f * float(s + 1); }));
    EXPECT_FLOAT_EQ(6.0f, renderOnce().front());
}

TEST_F(WaveOscilNodeTest, WaveformsOfDifferentLengthsAreEachReadWithinTheirOwn)
{
    // Series 0: 4 frames 0..3; series 1: 8 frames 100..107. At position 0.5 both count half;
    // the longer one is read at the same place of its cycle (index x 2).
    WaveTable* mixed = keep(WaveTable::create(mm()));
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t frames = s ? 8 : 4;
        std::vector<float> samples(frames);
        for (uint32_t k = 0; k < frames; ++k)
            samples[k] = (s ? 100.0f : 0.0f) + float(k);
        WaveSeries* series = WaveSeries::create(mm());
        series->setWaveformAt(waveform(mm(), samples), 0);
        mixed->addSeries(series);
    }
    osc->setWaveTable(mixed);
    pitch->setValue(kStillPitch);
    position->setValue(0.5f);
    modulation->setValue(1.0f);
    EXPECT_EQ((std::vector<float>{50.0f, 51.5f, 53.0f, 54.5f, 50.0f}), renderOnce(5));

    // The other way round: the phase runs through the 8-frame waveform, the 4-frame one is
    // read at half the index.
    WaveTable* reversed = keep(WaveTable::create(mm()));
    reversed->addSeries(mixed->getSeriesAt(1));
    reversed->addSeries(mixed->getSeriesAt(0));
    osc = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, modulation));
    osc->setEngineContext(ctx);
    osc->setWaveTable(reversed);
    EXPECT_EQ((std::vector<float>{50.0f, 50.5f, 51.5f, 52.0f, 53.0f, 53.5f, 54.5f, 55.0f, 50.0f}), renderOnce(9));
}

TEST_F(WaveOscilNodeTest, PhaseCarriedIntoAShorterWaveformStaysInside)
{
    osc->setWaveTable(table(1, 1, 16, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
    pitch->setValue(kStillPitch);
    // 512 steps of 1 + 13/512 frames leave the phase at 13, past a 4-frame waveform.
    modulation->setValue(1.025390625f);
    renderOnce();
    ASSERT_NEAR(13.0, osc->getPhase(), 1e-9);
    osc->setWaveTable(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t k) { return float(k); }));
    modulation->setValue(0.0f);
    // 13 lies at frame 1 of the 4-frame cycle.
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}), renderOnce(4));
    EXPECT_LT(osc->getPhase(), 4.0);
}

TEST_F(WaveOscilNodeTest, NothingReadableLeavesTheBufferAlone)
{
    std::fill(channel(out, 0), channel(out, 0) + kBufferFrames, 7.0f);
    osc->render(ctx, out); // no table
    EXPECT_EQ(7.0f, channel(out, 0)[0]);

    // Holes and empty waveforms: a series without waveforms, one whose waveform is empty.
    WaveTable* hollow = keep(WaveTable::create(mm()));
    hollow->addSeries(WaveSeries::create(mm()));
    WaveSeries* empty = WaveSeries::create(mm());
    empty->setWaveformAt(Waveform::create(mm()), 0);
    hollow->addSeries(empty);
    osc->setWaveTable(hollow);
    for (float p : {0.0f, 0.5f, 1.0f}) {
        position->setValue(p);
        osc->render(ctx, out);
        EXPECT_EQ(7.0f, channel(out, 0)[0]);
    }

    // One side missing: the other plays alone.
    WaveTable* half = keep(WaveTable::create(mm()));
    half->addSeries(WaveSeries::create(mm()));
    half->addSeries(table(1, 1, 4, [](uint32_t, uint32_t, uint32_t) { return 2.0f; })->getSeriesAt(0));
    osc->setWaveTable(half);
    for (float p : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(p);
        position->setValue(p);
        EXPECT_EQ(2.0f, renderOnce().front());
    }
}

TEST_F(WaveOscilNodeTest, RenderAllocatesNothing)
{
    osc->setWaveTable(table(3, 8, 2048, [](uint32_t s, uint32_t w, uint32_t k) {
        return std::sin(float(k) * 0.003f * float(w + 1)) * float(s + 1);
    }));
    position->setValue(0.4f);
    modulation->setValue(3.5f);
    renderOnce();
    ostrel_test::AllocCounter c;
    for (int i = 0; i < 50; ++i)
        osc->render(ctx, out);
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    EXPECT_EQ(1u, osc->isEnvelopeActive());
    EXPECT_EQ(0u, osc->getEnvelopeStage());
}

} // namespace

namespace {

// A float from its bits (a signalling NaN must keep its payload on the way in).
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Sets the flush-to-zero and denormals-are-zero modes for its lifetime (the render thread of
// another host may run with them), and restores the control word after.
class FlushToZero {
public:
    explicit FlushToZero(bool on) : saved(_mm_getcsr())
    {
        if (on)
            _mm_setcsr(saved | 0x8040u);
    }
    ~FlushToZero() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

} // namespace

// A table of one waveform reads each sample alone where the blend of two series would add
// the same sample at a share of +0. Checked against a table of two series holding the same
// samples at position 0 (the blend of the first with an equal second at a share of +0),
// every output bit and the phase, for samples that tell the two sums apart if they ever
// differ: NaNs signalling and quiet, infinities, both zeros, subnormals; with the phase
// wrapping at every place within a group of four frames, in short and odd-length cycles, and
// with the flush-to-zero modes on and off.
TEST_F(WaveOscilNodeTest, OneWaveformReadsAsTheBlendOfTwoEqualSeriesBitForBit)
{
    constexpr uint32_t kLength = 61;
    const uint32_t special[] = {0x7fa00001u, 0xffc00123u, 0x7f800000u, 0xff800000u, 0x80000000u, 0x00000000u,
                                0x00000123u, 0x80400000u, 0x00800000u, 0x7f7fffffu, 0x3f800001u, 0xbf000000u};
    const auto sample = [&](uint32_t, uint32_t, uint32_t k) {
        return k % 5 == 2 ? fromBits(special[(k / 5) % std::size(special)]) : std::sin(0.37f * float(k)) * 3.0f;
    };
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush to zero" : "IEEE subnormals");
        WaveOscilNode* one = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, nullptr));
        WaveOscilNode* two = keep(WaveOscilNode::create(mm(), nullptr, poly, pitch, position, nullptr));
        one->setEngineContext(ctx);
        two->setEngineContext(ctx);
        one->setWaveTable(table(1, 1, kLength, sample));
        two->setWaveTable(table(2, 1, kLength, sample));
        ostrel_model::MediaBufferAudio* oneOut = audioBuffer(1);
        ostrel_model::MediaBufferAudio* twoOut = audioBuffer(1);
        // Pitches whose steps wrap the phase every few frames, every frame or many frames
        // apart, then a pitch that moves every cycle.
        const float pitches[] = {-20.0f, 0.0f, 33.3f, 60.0f, 95.5f, 127.0f};
        uint32_t cycle = 0;
        for (const float p : pitches)
            for (uint32_t n = 0; n < 9; ++n, ++cycle) {
                pitch->setValue(p + (p == 33.3f ? 0.37f * float(n) : 0.0f));
                const uint32_t frames = n % 3 == 2 ? kBufferFrames - 3 : kBufferFrames;
                ctx->setNumFrames(frames);
                {
                    const FlushToZero mode(flush);
                    one->render(ctx, oneOut);
                    two->render(ctx, twoOut);
                }
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_EQ(bitsOf(channel(twoOut, 0)[i]), bitsOf(channel(oneOut, 0)[i]))
                        << "pitch " << p << " cycle " << cycle << " frame " << i;
                ASSERT_EQ(two->getPhase(), one->getPhase()) << "cycle " << cycle;
            }
        ctx->setNumFrames(kBufferFrames);
    }
}
