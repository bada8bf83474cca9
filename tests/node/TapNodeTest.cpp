// The reading head: interpolated reads that wrap over the loop both ways, positions forced
// back into the buffer, and, over a buffer the looper records into, the split reading of a
// cycle that crosses the record head and the blend towards the overwritten audio near it.

#include "NodeFixture.h"

#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "node/TapNode.h"
#include "support/AllocCounter.h"

#include <cmath>

using namespace ostrel_node;
using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

class TapNodeTest : public ostrel_test::NodeTest {
protected:
    ~TapNodeTest() override
    {
        for (TapNode* t : taps)
            t->setBuffer(nullptr);
        for (MediaBufferAudioNg* b : loops)
            b->destroy();
    }
    TapNode* makeTap()
    {
        TapNode* t = keep(TapNode::create(mm(), nullptr));
        taps.push_back(t);
        return t;
    }
    // A sample whose frame i of channel c holds i + 1000 c.
    MediaBufferAudio* ramp(uint32_t frames, uint32_t channels = 1)
    {
        MediaBufferAudio* b = audioBuffer(channels, frames);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                channel(b, c)[i] = float(i) + 1000.0f * float(c);
        return b;
    }
    // A loop buffer being recorded into: own samples `own`, crossfade copy frame j = `copy`(j).
    template <class F>
    MediaBufferAudioNg* recording(float own, F copy, uint32_t xfadeIndex)
    {
        MediaBufferAudioNg* b = MediaBufferAudioNg::create(nullptr, MediaBuffer::kMediaAudio, 4, 44100, 1, 4410);
        loops.push_back(b);
        float* s = b->getChannelBase(0);
        for (uint32_t i = 0; i < b->getCapacity(); ++i)
            s[i] = own;
        float* x = b->getXfadeBuffer()->getChannelBase(0);
        for (uint32_t j = 0; j < 4410; ++j)
            x[j] = copy(j);
        b->setXfadeIndex(xfadeIndex);
        b->setRecordFlag(1);
        return b;
    }
    std::vector<float> read(TapNode* t, uint32_t frames, MediaBufferAudio* out = nullptr)
    {
        if (!out)
            out = audioBuffer(1, frames);
        t->renderFrames(frames, 0, out->getAudioBufferList());
        return std::vector<float>(channel(out, 0), channel(out, 0) + frames);
    }
    std::vector<TapNode*> taps;
    std::vector<MediaBufferAudioNg*> loops;
};

TEST_F(TapNodeTest, CreationAndBuffer)
{
    TapNode* t = makeTap();
    EXPECT_EQ(t->getPosition(), 0.0f);
    EXPECT_EQ(t->getRate(), 1.0f);
    EXPECT_EQ(t->getSplitFade(), 0.0f);
    EXPECT_EQ(TapNode::cast(t), t);
    MediaBufferAudio* a = ramp(300);
    t->setLoopStartIndex(5);
    t->setBuffer(a);
    EXPECT_EQ(t->getLoopStartIndex(), 0.0f);
    EXPECT_EQ(t->getLoopEndIndex(), 300.0f);
    EXPECT_EQ(a->getZoneRefCount(), 1);
    MediaBufferAudio* b = ramp(200);
    t->setBuffer(b);
    EXPECT_EQ(a->getZoneRefCount(), 0);
    EXPECT_EQ(b->getZoneRefCount(), 1);
    // The engine context does not replace the sample buffer with an engine-sized one.
    t->setEngineContext(ctx);
    EXPECT_EQ(t->getBuffer(), b);
    EXPECT_EQ(t->getLoopEndIndex(), 200.0f);
    t->setRate(-1.0f);
    t->resetState();
    EXPECT_EQ(t->getPosition(), 200.0f);
    t->setRate(1.0f);
    t->setStartIndex(17.0f);
    t->resetState();
    EXPECT_EQ(t->getPosition(), 17.0f);
}

TEST_F(TapNodeTest, PlainReadingWrapsBothWays)
{
    struct Case {
        const char* what;
        float position, rate, loopEnd;
        float sample, next;
    };
    // Loop 0..100 of a 128-frame ramp.
    const Case cases[] = {
        {"forward across the loop end reads 99 then the loop start", 99.5f, 1.0f, 100.0f, 49.5f, 0.5f},
        {"reverse below the loop start wraps to the end", 0.5f, -1.0f, 100.0f, 0.5f, 99.5f},
        {"forward half speed inside the loop", 10.25f, 0.5f, 100.0f, 10.25f, 10.75f},
        {"forward beyond the frame count goes to the loop start", 129.5f, 1.0f, 200.0f, 127.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TapNode* t = makeTap();
        t->setBuffer(ramp(128));
        t->setLoopEndIndex(c.loopEnd);
        t->setRate(c.rate);
        t->setPosition(c.position);
        const std::vector<float> out = read(t, 1);
        EXPECT_FLOAT_EQ(out[0], c.sample) << c.what;
        EXPECT_FLOAT_EQ(t->getPosition(), c.next) << c.what;
    }
}

TEST_F(TapNodeTest, CycleReadsEveryChannelFromTheSamePosition)
{
    struct Case {
        const char* what;
        float position, rate, loopStart, loopEnd;
    };
    // A cycle that wraps at the loop end, and one that stays inside the loop (read without
    // the per-frame wrap tests): both must give the interpolated ramp and the same positions.
    for (const Case& c : {Case{"wrapping", 30.0f, 1.5f, 8.0f, 40.0f}, Case{"inside", 2.25f, 0.75f, 0.0f, 64.0f}}) {
        TapNode* t = makeTap();
        t->setBuffer(ramp(64, 2));
        t->setLoopStartIndex(c.loopStart);
        t->setLoopEndIndex(c.loopEnd);
        t->setRate(c.rate);
        t->setPosition(c.position);
        MediaBufferAudio* out = audioBuffer(2, 64);
        ostrel_test::AllocCounter counter;
        t->renderFrames(64, 0, out->getAudioBufferList());
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        double p = c.position;
        for (uint32_t k = 0; k < 64; ++k) {
            const uint32_t i = uint32_t(p);
            const uint32_t next = i + 1 >= c.loopEnd ? uint32_t(c.loopStart) : i + 1;
            const float expect = float(i) + (float(next) - float(i)) * float(p - i);
            ASSERT_NEAR(channel(out, 0)[k], expect, 1e-4) << c.what << " " << k;
            ASSERT_NEAR(channel(out, 1)[k], expect + 1000.0f, 1e-3) << c.what << " " << k;
            p += c.rate;
            if (p >= c.loopEnd)
                p = p - c.loopEnd + c.loopStart;
        }
        EXPECT_NEAR(t->getPosition(), p, 1e-4) << c.what;
    }
}

TEST_F(TapNodeTest, ReadsNeverLeaveTheBuffer)
{
    TapNode* t = makeTap();
    t->setBuffer(ramp(32));
    MediaBufferAudio* out = audioBuffer(1, 16);
    for (float p : {-50.0f, 1e9f, NAN, 20.0f}) {
        t->setPosition(p);
        t->renderFrames(16, 0, out->getAudioBufferList());
        for (uint32_t k = 0; k < 16; ++k)
            ASSERT_TRUE(channel(out, 0)[k] >= 0.0f && channel(out, 0)[k] <= 31.0f) << p << " " << k;
        // A position below the buffer reads frame 0 while it climbs back in.
        EXPECT_TRUE(t->getPosition() <= 32.0f) << p;
    }
    t->setRate(NAN);
    t->renderFrames(16, 0, out->getAudioBufferList());
    EXPECT_EQ(t->getPosition(), 0.0f);
    t->setRate(1.0f);
    // A list shorter than the cycle takes only what it holds.
    MediaBufferAudio* small = audioBuffer(1, 4);
    t->setPosition(0.0f);
    t->renderFrames(16, 0, small->getAudioBufferList());
    EXPECT_FLOAT_EQ(t->getPosition(), 4.0f);
}

TEST_F(TapNodeTest, NearTheRecordHeadTheTapBlendsTowardsTheOverwrittenAudio)
{
    // 256 frames at rate 2 (D = 512) from position 1000: the cycle ends at E = 1512.
    struct Case {
        uint32_t dist;
        float target;
    };
    for (const Case& c : {Case{2560, 0.9488f}, Case{25600, 0.0f}}) {
        MediaBufferAudioNg* b = recording(1.0f, [](uint32_t) { return 0.0f; }, 100);
        const uint32_t last = 1512 + c.dist;
        b->setRecIndex(last + 1);
        b->setCycleStartIndex(last + 1 - 256);
        TapNode* t = makeTap();
        t->setBuffer(b);
        t->setRate(2.0f);
        t->setPosition(1000.0f);
        MediaBufferAudio* into = audioBuffer(1, 256);
        ostrel_test::AllocCounter counter;
        t->renderFrames(256, 0, into->getAudioBufferList());
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        const std::vector<float> out(channel(into, 0), channel(into, 0) + 256);
        EXPECT_NEAR(t->getSplitFade(), c.target, 1e-5) << c.dist;
        if (c.target == 0.0f) {
            for (float v : out)
                ASSERT_EQ(v, 1.0f);
            continue;
        }
        // Own samples 1, copies 0: the output is 1 - weight, the weight sliding from 1 (a
        // blend that starts past its middle starts full) to the target, never outside.
        EXPECT_NEAR(out.front(), 0.0f, 1e-3);
        EXPECT_NEAR(out.back(), 1.0f - c.target, 2e-3);
        for (uint32_t k = 1; k < out.size(); ++k) {
            ASSERT_GE(out[k], out[k - 1] - 1e-6f) << k;
            ASSERT_LE(out[k], 1.0f - c.target + 1e-3f) << k;
        }
    }
}

TEST_F(TapNodeTest, TapAsFastAsTheRecorderStaysOnItsOwnSamples)
{
    // The recorder wrote 1300 .. 1555 this cycle; the tap reads 1000 .. 1255 behind it.
    MediaBufferAudioNg* b = recording(1.0f, [](uint32_t) { return 0.0f; }, 100);
    b->setRecIndex(1556);
    b->setCycleStartIndex(1300);
    TapNode* t = makeTap();
    t->setBuffer(b);
    t->setPosition(1000.0f);
    logs.take();
    for (float v : read(t, 256))
        ASSERT_EQ(v, 1.0f);
    EXPECT_EQ(t->getSplitFade(), 0.0f);
    EXPECT_EQ(logs.take().find("ABBERANT"), std::string::npos);
}

TEST_F(TapNodeTest, CycleCrossingTheRecordHeadReadsTheCopyBehindIt)
{
    // The copy's newest frame is 499 (write index 500); buffer frame i, d frames behind the
    // record head's last frame 1100, reads copy frame 499 - d.
    MediaBufferAudioNg* b = recording(-1.0f, [](uint32_t j) { return float(j); }, 500);
    TapNode* t = makeTap();
    t->setBuffer(b);
    // A first cycle near the head leaves a part-way split fade behind.
    b->setRecIndex(1000 + 256 + 2400);
    b->setCycleStartIndex(b->getRecIndex() - 256);
    t->setRate(1.5f);
    t->setPosition(1000.0f);
    read(t, 128);
    ASSERT_GT(t->getSplitFade(), 0.0f);
    ASSERT_LT(t->getSplitFade(), 1.0f);

    b->setRecIndex(1101);
    b->setCycleStartIndex(845);
    t->setRate(1.0f);
    t->setPosition(1000.0f);
    logs.take();
    const std::vector<float> out = read(t, 256);
    EXPECT_NE(logs.take().find("WARN : move to SPLIT, prevStXFade:"), std::string::npos);
    EXPECT_EQ(t->getSplitFade(), 0.0f);
    for (uint32_t k = 0; k <= 100; ++k)
        ASSERT_FLOAT_EQ(out[k], float(399 + k)) << k;
    for (uint32_t k = 101; k < 256; ++k)
        ASSERT_FLOAT_EQ(out[k], -1.0f) << k;
}

TEST_F(TapNodeTest, WithoutRecordingALoopBufferReadsPlainly)
{
    MediaBufferAudioNg* b = recording(2.0f, [](uint32_t) { return 0.0f; }, 0);
    b->setRecordFlag(0);
    b->setRecIndex(1010);
    TapNode* t = makeTap();
    t->setBuffer(b);
    t->setPosition(1000.0f);
    for (float v : read(t, 64))
        ASSERT_EQ(v, 2.0f);
}

} // namespace
