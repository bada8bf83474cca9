// The gliding delay line: where an impulse comes back, how the read head moves to a new delay
// (growing at a quarter speed, shrinking by a glide towards double speed, landing exactly),
// interpolated reads, soft-clipped feedback, and that nothing is written outside its line.

#include "NodeFixture.h"

#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/SignalMath.h"
#include "node/SimpleDelayNode.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

// The line as the steady loop runs it, sample by sample: read, write, output, both heads on.
struct SteadyModel {
    std::vector<float> line;
    uint32_t r = 0, w = 0;
    float gain = 1.0f, feedback = 0.0f, mix = 1.0f;
    float step(float x)
    {
        const float s = line[r];
        const float f = feedback * s;
        line[w] = gain * x + f - f * f * f * 0.166667f;
        const float out = s * mix + x * (1.0f - mix);
        r = (r + 1) % uint32_t(line.size());
        w = (w + 1) % uint32_t(line.size());
        return out;
    }
};

// The same bits as two floats give, a NaN matching any NaN.
bool delayNodeSameSample(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

class AudioDelayNodeTest : public ostrel_test::NodeTest {
protected:
    // input node -> delay, with a line of `lineFrames` frames and `lineChannels` channels.
    AudioDelayNode* makeDelay(uint32_t lineFrames, uint32_t lineChannels = 1)
    {
        NodeGraph* graph = makeGraph();
        input = AudioInputNode::create(mm(), graph, 0);
        AudioDelayNode* delay = AudioDelayNode::create(mm(), graph, input);
        delay->setDelayBuffer(audioBuffer(lineChannels, lineFrames));
        return delay;
    }

    // Renders one frame at a time (so the delay can be read between frames); returns channel
    // 0 of the output and, when given, the delay before each frame.
    std::vector<float> renderFrames(AudioDelayNode* delay, const std::vector<float>& signal,
                                    std::vector<float>* delays = nullptr, uint32_t channels = 1)
    {
        MediaBufferAudio* in = audioBuffer(channels, 1);
        MediaBufferAudio* out = audioBuffer(channels, 1);
        input->setBuffer(in);
        ctx->setNumFrames(1);
        std::vector<float> result;
        for (float x : signal) {
            for (uint32_t c = 0; c < channels; ++c)
                channel(in, c)[0] = x;
            if (delays)
                delays->push_back(delay->getCurrentDelay());
            delay->render(ctx, out);
            result.push_back(channel(out, 0)[0]);
        }
        return result;
    }

    static std::vector<float> impulse(size_t n)
    {
        std::vector<float> s(n, 0.0f);
        s[0] = 1.0f;
        return s;
    }

    // A steady line of `lineFrames` (two channels) at `delayFrames`, rendered in blocks of
    // `block` frames beside SteadyModel over `signal` until it has gone round the line
    // `rounds` times: every output sample, the line and the write head match bit for bit.
    void expectSteadyLoop(uint32_t lineFrames, uint32_t delayFrames, float gain, float feedback, float mix,
                          uint32_t block, uint32_t rounds, const std::function<float(uint32_t)>& signal)
    {
        AudioDelayNode* delay = makeDelay(lineFrames, 2);
        delay->setLenInSamp(delayFrames);
        delay->resetState();
        delay->setFeedback(feedback);
        delay->setInputGain(gain);
        delay->setWetDryMix(mix);
        SteadyModel model;
        model.line.assign(lineFrames, 0.0f);
        model.w = delayFrames;
        model.gain = gain;
        model.feedback = feedback;
        model.mix = mix;
        MediaBufferAudio* in = audioBuffer(2, block);
        MediaBufferAudio* out = audioBuffer(2, block);
        input->setBuffer(in);
        ctx->setNumFrames(block);
        uint32_t n = 0;
        for (uint32_t b = 0; b * block < rounds * lineFrames + block; ++b) {
            std::vector<float> expected;
            const uint32_t written = model.w;
            for (uint32_t f = 0; f < block; ++f, ++n) {
                const float x = signal(n);
                channel(in, 0)[f] = channel(in, 1)[f] = x;
                expected.push_back(model.step(x));
            }
            // The line keeps no NaN or infinity past a call: what the block wrote there, and its
            // output, lose them at the block's end.
            dropNonFiniteWrites(model.line.data(), lineFrames, written, block, expected.data(), block);
            delay->render(ctx, out);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t f = 0; f < block; ++f)
                    ASSERT_TRUE(delayNodeSameSample(channel(out, c)[f], expected[f]))
                        << "channel " << c << " frame " << b * block + f << ": " << channel(out, c)[f]
                        << " != " << expected[f];
        }
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < lineFrames; ++i)
                ASSERT_TRUE(delayNodeSameSample(delay->getDelayBuffer()->getAudioBufferList()->channelData(c)[i],
                                                model.line[i]))
                    << "line channel " << c << " sample " << i;
        EXPECT_EQ(delay->getWritePosition(), model.w);
        EXPECT_FLOAT_EQ(delay->getCurrentDelay(), float(delayFrames));
    }

    AudioInputNode* input = nullptr;
};

TEST_F(AudioDelayNodeTest, DefaultsAndSlewCoefficient)
{
    AudioDelayNode* delay = keep(AudioDelayNode::create(mm(), nullptr, nullptr));
    EXPECT_FLOAT_EQ(delay->getWetDryMix(), 1.0f);
    EXPECT_FLOAT_EQ(delay->getInputGain(), 1.0f);
    EXPECT_FLOAT_EQ(delay->getFeedback(), 0.0f);
    EXPECT_EQ(delay->getLenInSamp(), 1000u);
    EXPECT_EQ(delay->getDelayBufferLength(), 0u);
    EXPECT_NEAR(delay->getSlewCoefficient(), 0.99999684f, 1e-8);
    delay->setSlew(0.0f);
    EXPECT_NEAR(delay->getSlewCoefficient(), std::pow(2.0f, -0.000451963f / 0.001f), 1e-6);
    EXPECT_EQ(AudioDelayNode::cast(delay), delay);
    // The delays share a code; another delay class never comes back as this one.
    SimpleDelayNode* simple = keep(SimpleDelayNode::create(mm(), nullptr, nullptr));
    EXPECT_EQ(AudioDelayNode::cast(simple), nullptr);
}

TEST_F(AudioDelayNodeTest, ResetStatePutsTheWriteHeadOneDelayAhead)
{
    AudioDelayNode* delay = makeDelay(1000);
    delay->setLenInSamp(100);
    delay->resetState();
    EXPECT_EQ(delay->getWritePosition(), 100u);
    EXPECT_FLOAT_EQ(delay->getReadPosition(), 0.0f);
    EXPECT_FLOAT_EQ(delay->getReadStep(), 1.0f);

    const std::vector<float> out = renderFrames(delay, impulse(300));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], i == 100 ? 1.0f : 0.0f) << "frame " << i;
}

TEST_F(AudioDelayNodeTest, ReadHeadGlidesAndLandsExactlyOnTheTarget)
{
    struct Case {
        uint32_t target;
        std::vector<float> delays; // before each frame after the change
    };
    const Case cases[] = {
        // Growing: a quarter step per frame while 0.25 or more is missing, one landing step.
        {104, {100.0f, 100.75f, 101.5f, 102.25f, 103.0f, 103.75f, 104.5f, 104.0f, 104.0f}},
        // Shrinking by less than 4 frames: one step of 1 + 2 = 3.
        {98, {100.0f, 98.0f, 98.0f}},
        {100, {100.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        AudioDelayNode* delay = makeDelay(1000);
        delay->setLenInSamp(100);
        delay->resetState();
        renderFrames(delay, std::vector<float>(10, 0.0f));
        delay->setLenInSamp(c.target);
        std::vector<float> delays;
        renderFrames(delay, std::vector<float>(c.delays.size(), 0.0f), &delays);
        for (size_t i = 0; i < c.delays.size(); ++i)
            EXPECT_FLOAT_EQ(delays[i], c.delays[i]) << "target " << c.target << " frame " << i;
    }
}

TEST_F(AudioDelayNodeTest, LongShorteningGlidesTowardsDoubleSpeedFromThePreviousStep)
{
    AudioDelayNode* delay = makeDelay(4000);
    delay->setLenInSamp(100);
    delay->resetState();
    delay->setLenInSamp(90);
    std::vector<float> delays;
    renderFrames(delay, std::vector<float>(6000, 0.0f), &delays);
    // The step rises a little each frame, so the delay shrinks slowly at first, faster later,
    // and lands on 90 exactly.
    EXPECT_GT(delays[200], 99.9f);
    EXPECT_LT(delays[200], 100.0f);
    size_t landed = 0;
    for (size_t i = 1; i < delays.size() && !landed; ++i) {
        EXPECT_LE(delays[i], delays[i - 1]) << i;
        if (delays[i] == 90.0f)
            landed = i;
    }
    ASSERT_GT(landed, 0u);
    EXPECT_GT(landed, 1000u);
    EXPECT_EQ(delays.back(), 90.0f);

    // After a stretch of quarter steps the glide starts from 0.25: the delay keeps growing
    // until the step passes 1.
    delay->setLenInSamp(200);
    renderFrames(delay, std::vector<float>(20, 0.0f));
    EXPECT_FLOAT_EQ(delay->getReadStep(), 0.25f);
    const float grown = delay->getCurrentDelay();
    delay->setLenInSamp(50);
    delays.clear();
    renderFrames(delay, std::vector<float>(10, 0.0f), &delays);
    EXPECT_GT(delays.back(), grown);
}

TEST_F(AudioDelayNodeTest, ReadsInterpolateBetweenNeighbouringFrames)
{
    // The line holds a ramp whose value is its index less 10, so an interpolated read at
    // position r gives r - 10.
    AudioDelayNode* delay = makeDelay(1000);
    delay->setLenInSamp(10);
    delay->resetState();
    std::vector<float> ramp(40);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    renderFrames(delay, ramp);
    delay->setLenInSamp(14);
    std::vector<float> next(12);
    for (size_t i = 0; i < next.size(); ++i)
        next[i] = float(40 + i);
    std::vector<float> positions;
    MediaBufferAudio* in = audioBuffer(1, 1);
    MediaBufferAudio* out = audioBuffer(1, 1);
    input->setBuffer(in);
    for (float x : next) {
        channel(in, 0)[0] = x;
        const float r = delay->getReadPosition();
        delay->render(ctx, out);
        EXPECT_FLOAT_EQ(channel(out, 0)[0], r - 10.0f) << "read position " << r;
        positions.push_back(r);
    }
    EXPECT_NE(positions[1] - std::floor(positions[1]), 0.0f) << "the glide reads between frames";
}

TEST_F(AudioDelayNodeTest, FeedbackIsSoftClippedAndMixed)
{
    AudioDelayNode* delay = makeDelay(1000);
    delay->setLenInSamp(10);
    delay->resetState();
    delay->setFeedback(1.0f);
    delay->setInputGain(0.5f);
    delay->setWetDryMix(0.25f);
    const std::vector<float> out = renderFrames(delay, impulse(31));
    // Dry part of the impulse, then echoes: 0.5 in the line, fed back as f - f^3 / 6.
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    const float first = 0.5f;
    const float second = first - first * first * first * 0.166667f;
    const float third = second - second * second * second * 0.166667f;
    EXPECT_FLOAT_EQ(out[10], 0.25f * first);
    EXPECT_FLOAT_EQ(out[20], 0.25f * second);
    EXPECT_FLOAT_EQ(out[30], 0.25f * third);
    EXPECT_FLOAT_EQ(out[15], 0.0f);
}


// A delay of one frame (the stack output's), rendered in blocks that cross the line's end, with
// feedback, gain and mix: the output and the line are the steady loop's, bit for bit, and the
// heads end where it leaves them. A delay of 0 (the heads meet) keeps its own path: until the
// line has gone round once it reads the empty line, so only the dry part is heard.
TEST_F(AudioDelayNodeTest, OneFrameDelayMatchesTheSteadyLoopAcrossTheLinesEnd)
{
    constexpr uint32_t kLine = 7, kBlock = 5, kBlocks = 9;
    for (uint32_t delayFrames : {1u, 0u}) {
        AudioDelayNode* delay = makeDelay(kLine, 2);
        delay->setLenInSamp(delayFrames);
        delay->resetState();
        delay->setFeedback(0.75f);
        delay->setInputGain(0.5f);
        delay->setWetDryMix(0.625f);
        SteadyModel model;
        model.line.assign(kLine, 0.0f);
        model.w = delayFrames;
        model.gain = 0.5f;
        model.feedback = 0.75f;
        model.mix = 0.625f;
        MediaBufferAudio* in = audioBuffer(2, kBlock);
        MediaBufferAudio* out = audioBuffer(2, kBlock);
        input->setBuffer(in);
        ctx->setNumFrames(kBlock);
        uint32_t n = 0;
        for (uint32_t b = 0; b < kBlocks; ++b) {
            std::vector<float> expected;
            for (uint32_t f = 0; f < kBlock; ++f, ++n) {
                const float x = n == 0 ? 0.0f : std::sin(0.7f * float(n)) * (n % 3 == 0 ? -1.0f : 1.0f);
                channel(in, 0)[f] = channel(in, 1)[f] = x;
                expected.push_back(model.step(x));
            }
            delay->render(ctx, out);
            for (uint32_t f = 0; f < kBlock; ++f) {
                const uint32_t frame = b * kBlock + f;
                if (delayFrames == 0 && frame >= kLine)
                    continue;
                EXPECT_EQ(channel(out, 0)[f], expected[f]) << "delay " << delayFrames << " frame " << frame;
                EXPECT_EQ(channel(out, 1)[f], expected[f]) << "delay " << delayFrames << " frame " << frame;
            }
        }
        if (delayFrames == 1) {
            EXPECT_FLOAT_EQ(delay->getCurrentDelay(), 1.0f);
        }
    }
}


// The stack output's line: one frame, no feedback. Every block length from 1 to 70 and a few
// longer, over a line that wraps inside blocks, with gains and mixes that make zeros of either
// sign, and inputs with zeros, tiny and huge values, infinities and NaNs: the output and the
// line are the steady loop's to the bit (the four-at-a-time passes hand a block with a value
// that is not finite to the exact loop).
TEST_F(AudioDelayNodeTest, OneFrameDelayWithoutFeedbackMatchesTheSteadyLoopAtEveryLength)
{
    struct Row {
        const char* name;
        float gain, mix;
        bool specials; // infinities and NaNs in the input
    };
    const Row rows[] = {
        {"the stack output's: gain 1, all wet", 1.0f, 1.0f, false},
        {"gain and mix", 0.5f, 0.625f, false},
        {"negative gain, all dry", -2.0f, 0.0f, false},
        {"gain 0", 0.0f, 0.5f, false},
        {"huge gain overflows", 3.0e38f, 1.0f, false},
        {"infinities and NaNs", 1.0f, 1.0f, true},
        {"infinities and NaNs, mixed", 0.75f, 0.25f, true},
    };
    constexpr uint32_t kLine = 97;
    auto signalAt = [](uint32_t n, bool specials) {
        switch (n % 11) {
        case 0: return -0.0f;
        case 3: return 0.0f;
        case 5: return n % 2 ? 1.0e-40f : -1.0e-40f; // below the normal range
        case 7: return specials && n % 3 == 0 ? std::numeric_limits<float>::infinity() : 2.5e38f;
        case 9: return specials && n % 4 == 1 ? std::numeric_limits<float>::quiet_NaN() : -1.5f;
        default: return std::sin(0.7f * float(n)) * (n % 3 == 0 ? -1.0f : 1.0f);
        }
    };
    std::vector<uint32_t> blocks;
    for (uint32_t b = 1; b <= 70; ++b)
        blocks.push_back(b);
    for (uint32_t b : {128u, 200u, 257u})
        blocks.push_back(b);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (uint32_t block : blocks) {
            SCOPED_TRACE(block);
            // Enough blocks to go round the line at least twice.
            expectSteadyLoop(kLine, 1, r.gain, 0.0f, r.mix, block, 2,
                             [&](uint32_t n) { return signalAt(n, r.specials); });
        }
    }
}

// A steady line longer than one frame, with feedback: delays shorter than a block (a read
// meets what the same block wrote), longer, and one short of the line, in blocks of every
// length that wrap either head inside them, on zeros of both signs, values below the normal
// range, huge values, infinities and NaNs. Output, line and heads are the steady loop's, bit
// for bit.
TEST_F(AudioDelayNodeTest, SteadyDelayWithFeedbackMatchesTheSteadyLoopAtEveryLength)
{
    constexpr uint32_t kLine = 53;
    auto signalAt = [](uint32_t n) {
        switch (n % 13) {
        case 0: return -0.0f;
        case 4: return 0.0f;
        case 6: return n % 2 ? 1.0e-40f : -1.0e-40f;
        case 8: return n % 3 == 0 ? std::numeric_limits<float>::infinity() : 2.5e38f;
        case 11: return n % 5 == 1 ? std::numeric_limits<float>::quiet_NaN() : -1.5f;
        default: return std::sin(0.7f * float(n)) * (n % 3 == 0 ? -1.0f : 1.0f);
        }
    };
    struct Row {
        uint32_t delay;
        float gain, feedback, mix;
    };
    const Row rows[] = {
        {2, 1.0f, 0.5f, 0.5f}, {7, 0.5f, 0.9f, 0.625f}, {30, -2.0f, -0.75f, 1.0f}, {kLine - 1, 1.0f, 1.0f, 0.25f}};
    for (const Row& r : rows)
        for (uint32_t block : {1u, 2u, 3u, 5u, 8u, 17u, 31u, 52u, 53u, 54u, 64u, 100u}) {
            SCOPED_TRACE(testing::Message() << "delay " << r.delay << " block " << block);
            expectSteadyLoop(kLine, r.delay, r.gain, r.feedback, r.mix, block, 3, signalAt);
        }
}

TEST_F(AudioDelayNodeTest, DelayLongerThanTheLineIsKeptInsideIt)
{
    // A three-second delay asked of a two-second line: shortened to the line less one frame,
    // and every write lands inside the line (the address sanitizer build checks the writes).
    AudioDelayNode* delay = keep(AudioDelayNode::create(mm(), makeGraph(), nullptr));
    ASSERT_TRUE(delay->allocDelayBuffer(ctx, 2, 2.0f));
    const uint32_t length = delay->getDelayBufferLength();
    EXPECT_EQ(length, 88200u);
    delay->setLenInSamp(3 * 44100);
    EXPECT_EQ(delay->getLenInSamp(), length - 1);
    EXPECT_NE(logs.take().find("AudioDelayNode.setLenInSamp: 132300 value longer than buffer! (truncating)"),
              std::string::npos);
    delay->resetState();
    EXPECT_LT(delay->getWritePosition(), length);

    // The default length on a line shorter than it is shortened too.
    AudioDelayNode* small = makeDelay(64);
    EXPECT_EQ(small->getLenInSamp(), 63u);
    small->resetState();
    EXPECT_EQ(small->getWritePosition(), 63u);
    const std::vector<float> out = renderFrames(small, impulse(200));
    EXPECT_FLOAT_EQ(out[63], 1.0f);
    EXPECT_FLOAT_EQ(out[126], 0.0f);

    // A whole cycle through the long line.
    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* o = audioBuffer(2);
    delay->setSourceNode(AudioInputNode::create(mm(), delay->getGraph(), 0));
    delay->getSourceNode()->setBuffer(in);
    ctx->setNumFrames(kBufferFrames);
    for (int cycle = 0; cycle < 400; ++cycle) {
        channel(in, 0)[0] = 1.0f;
        delay->render(ctx, o);
        EXPECT_LT(delay->getWritePosition(), length);
        EXPECT_LT(delay->getReadPosition(), float(length));
    }
}

TEST_F(AudioDelayNodeTest, ChannelsAreBoundedByTheLine)
{
    // Two channels in and out, a one-channel line: only channel 0 goes through the line, the
    // second channel is left as it was.
    AudioDelayNode* delay = makeDelay(100, 1);
    delay->setLenInSamp(5);
    delay->resetState();
    MediaBufferAudio* in = audioBuffer(2, 8);
    MediaBufferAudio* out = audioBuffer(2, 8);
    channel(in, 0)[0] = 1.0f;
    channel(in, 1)[0] = 1.0f;
    channel(out, 1)[5] = 7.0f;
    input->setBuffer(in);
    ctx->setNumFrames(8);
    delay->render(ctx, out);
    EXPECT_FLOAT_EQ(channel(out, 0)[5], 1.0f);
    EXPECT_FLOAT_EQ(channel(out, 1)[5], 7.0f);
}

TEST_F(AudioDelayNodeTest, StereoChannelsStayAlignedWhileGliding)
{
    AudioDelayNode* delay = makeDelay(4000, 2);
    delay->setLenInSamp(100);
    delay->resetState();
    delay->setLenInSamp(60);
    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* out = audioBuffer(2);
    input->setBuffer(in);
    ctx->setNumFrames(kBufferFrames);
    for (int cycle = 0; cycle < 12; ++cycle) {
        for (uint32_t i = 0; i < kBufferFrames; ++i)
            channel(in, 0)[i] = channel(in, 1)[i] = std::sin(0.01f * float(cycle * kBufferFrames + i));
        delay->render(ctx, out);
        for (uint32_t i = 0; i < kBufferFrames; ++i)
            ASSERT_FLOAT_EQ(channel(out, 0)[i], channel(out, 1)[i]) << "cycle " << cycle << " frame " << i;
    }
}

TEST_F(AudioDelayNodeTest, ControlRatePathUsesFixedSteps)
{
    struct Case {
        uint32_t target;
        std::vector<float> delays;
    };
    const Case cases[] = {
        {103, {100.0f, 100.5f, 101.0f, 101.5f, 102.0f, 102.5f, 103.0f, 103.0f}},
        {97, {100.0f, 99.0f, 98.0f, 97.0f, 97.0f}},
        {99, {100.0f, 99.0f, 99.0f}},
        {101, {100.0f, 100.5f, 101.0f}},
    };
    MediaBuffer* out = keep(MediaBuffer::create(mm(), MediaBuffer::kMediaCv, 4, 1));
    ctx->setNumCtlFrames(1);
    for (const Case& c : cases) {
        AudioDelayNode* delay = makeDelay(1000);
        delay->setSourceNode(nullptr);
        delay->setLenInSamp(100);
        delay->resetState();
        delay->setLenInSamp(c.target);
        for (size_t i = 0; i < c.delays.size(); ++i) {
            EXPECT_FLOAT_EQ(delay->getCurrentDelay(), c.delays[i]) << "target " << c.target << " frame " << i;
            delay->renderMono(ctx, out);
        }
    }
}

TEST_F(AudioDelayNodeTest, RenderTakesNoMemory)
{
    AudioDelayNode* delay = makeDelay(88200, 2);
    delay->setLenInSamp(1000);
    delay->resetState();
    delay->setLenInSamp(400);
    MediaBufferAudio* in = audioBuffer(2);
    MediaBufferAudio* out = audioBuffer(2);
    input->setBuffer(in);
    ctx->setNumFrames(kBufferFrames);
    ostrel_test::AllocCounter counter;
    for (int cycle = 0; cycle < 20; ++cycle)
        delay->render(ctx, out);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
