// The looper and its record head in manual render cycles with counted frames, next to the
// real dispatcher (passes saved to real files, undo files read back from them): queued starts
// and stops on beat frames, feedback, replace, speed and direction of the head, multiply passes
// and their end, the quantised multiply stop, clear, the rec-stop rules, undo and redo, and the
// bounds this module adds (a period of no frames, a multiply copy past its buffer, the 16
// newest undo files).

#include "module/sampler/SamplerPlayFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/NotificationFixture.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/FileUtils.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/session/ZAudioFile.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/VarTapNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_sampler_test {
namespace {

// FNV-1a over 32-bit words, byte by byte: pins a run's buffers bit for bit in one number.
struct BitHash {
    uint64_t value = 14695981039346656037ull;
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            value ^= (w >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
    // The count, then each sample's bits.
    void fold(const float* p, uint32_t n)
    {
        word(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &p[i], sizeof bits);
            word(bits);
        }
    }
};

using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudioNg;
using ostrel_test::occurrences;

class LooperTest : public SamplerPlayTest {
protected:
    static constexpr uint32_t kCtlRate = 4;

    // A module whose buffer 0 holds `frames` frames (rounded up to whole blocks) of stereo
    // silence, "Looper Mode" on, optionally a multiply buffer of `multiplyFrames`.
    RuzirIdaveze* looper(uint32_t frames, uint32_t multiplyFrames = 0, uint32_t zones = 0)
    {
        RuzirIdaveze* m = player(zones);
        engine->bind();
        audio = MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4, frames, 2,
                                           MediaBufferAudioNg::kDefaultCrossfadeLength);
        m->makeNewAudioBufferActive(0, audio);
        if (multiplyFrames)
            m->setupNewMultiplyBuffer(0, MediaBufferAudio::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                                  multiplyFrames, 2));
        m->setBufferParm(RuzirIdaveze::kLooperMode, 0, ParamValue::fromInt(1));
        info = m->getBufferInfo(0);
        Port* in = m->getPortById(1000);
        in->setKeepOwnBuffer(1);
        settle();
        engine->bind();
        return m;
    }
    // Input port 0 holds `f(frame)` in both channels for the next cycle.
    void input(RuzirIdaveze* m, const std::function<float(uint32_t)>& f)
    {
        auto* b = dynamic_cast<MediaBufferAudio*>(m->getPortById(1000)->getMediaBuffer());
        ASSERT_NE(b, nullptr);
        for (uint32_t c = 0; c < 2; ++c) {
            float* d = b->getAudioBufferList()->channelData(c);
            for (uint32_t i = 0; i < kFrames; ++i)
                d[i] = f(i);
        }
    }
    // One cycle with a beat at audio frame `beatFrame` (-1: none).
    void beatCycle(RuzirIdaveze* m, int32_t beatFrame = -1)
    {
        context->setBeatStartFrame(beatFrame < 0 ? -1 : beatFrame / int32_t(kCtlRate));
        cycle(m);
        context->setBeatStartFrame(-1);
    }
    float* samples(uint32_t c = 0) { return audio->getAudioBufferList()->channelData(c); }
    void fill(float v, uint32_t from = 0, uint32_t to = 0)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = from; i < (to ? to : audio->getCapacity()); ++i)
                samples(c)[i] = v;
    }
    // The frames of a file, channel 0, as our reader gives them.
    std::vector<float> fileFrames(const std::string& path)
    {
        engine->bind();
        auto* file = ostrel_model::ZAudioFile::create(engine->mm, ostrel_base::String::create(engine->mm, path.c_str()));
        std::vector<float> out;
        if (!file || file->open() != 0 || file->setClientFormat() != 0)
            return out;
        int64_t frames = 0;
        file->getFrameCount(&frames);
        const uint32_t channels = file->getClientFormat().mChannelsPerFrame;
        auto* buffer = MediaBufferAudio::create(engine->mm, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                uint32_t(frames), channels);
        uint32_t n = uint32_t(frames);
        file->read(&n, buffer->getOwnBufferList());
        file->close();
        const float* d = buffer->getAudioBufferList()->channelData(0);
        out.assign(d, d + n);
        return out;
    }
    void storeSpeed(RuzirIdaveze* m, float v)
    {
        engine->bind();
        m->setBufferParm(RuzirIdaveze::kRecTapSpeed, 0, ParamValue::fromFloat(v));
    }
    std::string historyPath(int32_t i)
    {
        auto* s = dynamic_cast<ostrel_base::String*>(info->getHistory()->get(uint32_t(i)));
        return s ? s->getChars() : "";
    }
    // Cycles until the dispatcher has answered every request.
    void pump()
    {
        settle();
        settle();
        engine->bind();
    }

    MediaBufferAudioNg* audio = nullptr;
    BufferInfo* info = nullptr;
};

// --- the record head: starts, stops and the beat ---

TEST_F(LooperTest, AQueuedStartRecordsNothingBeforeTheBeatAndWritesInputFromTheBeatFrame)
{
    RuzirIdaveze* m = looper(44100);
    setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    EXPECT_EQ(audio->getStartRecQueued(), 1u);
    EXPECT_EQ(audio->getRecordFlag(), 0u);
    input(m, [](uint32_t i) { return float(i + 1) / 1000.0f; });
    fill(0.0f);
    beatCycle(m);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(samples()[i], 0.0f) << i;
    EXPECT_EQ(audio->getRecordFlag(), 0u);

    beatCycle(m, 96);
    EXPECT_EQ(audio->getStartRecQueued(), 0u);
    EXPECT_EQ(audio->getRecordFlag(), 1u);
    // 160 frames after the beat, less the resampler's lead of four: the input from frame 96
    // on, faded in over exactly those frames.
    const uint32_t N = 156;
    EXPECT_EQ(audio->getRecIndex(), N);
    for (uint32_t k = 0; k < N; ++k)
        ASSERT_NEAR(samples()[k], (float(k) / float(N)) * float(96 + k + 1) / 1000.0f, 1e-6f) << k;
    EXPECT_EQ(samples()[N], 0.0f);
}

// A loop closed on a beat holds exactly the input from its start to that beat: the head writes
// the input four frames after it came in (the record tap's lead), and the close makes up for
// it, at any head speed; a beat the head can only reach in the next cycle closes the loop there.
TEST_F(LooperTest, AQueuedStopClosesTheLoopAtTheBeatAWholeRunOfInputLong)
{
    struct Row {
        const char* what;
        float speed;
        int32_t startBeat; // -1: recording starts at once
        int32_t stopBeat;
        bool nextCycle; // the head reaches the beat only in the next cycle
    };
    const Row rows[] = {
        {"speed 1, stop at frame 64", 1.0f, -1, 64, false},
        {"speed 1, stop at the cycle's last control frame", 1.0f, -1, 252, false},
        {"speed 1, queued start at 96, stop at 252", 1.0f, 96, 252, false},
        {"speed 2, stop at frame 64", 2.0f, -1, 64, false},
        {"speed 0.5, stop at frame 64", 0.5f, -1, 64, false},
        {"speed 0.5, stop at the cycle's last control frame", 0.5f, -1, 252, true},
        {"speed 1.5, stop at frame 128", 1.5f, -1, 128, false},
    };
    constexpr uint32_t kCycles = 4;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RuzirIdaveze* m = looper(44100);
        // A ramp: linear interpolation at any speed gives it back exactly.
        uint64_t at = 0;
        const auto ramp = [](double frame) { return float((frame + 1.0) * 1e-5); };
        const auto next = [&](int32_t beat) {
            input(m, [&](uint32_t i) { return ramp(double(at + i)); });
            beatCycle(m, beat);
            at += kFrames;
        };
        storeSpeed(m, row.speed);
        for (int i = 0; i < 30; ++i)
            next(-1); // the speed settles while the idle loop turns
        fill(0.0f);
        audio->setRecIndex(0);
        uint64_t start = at;
        if (row.startBeat >= 0) {
            setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
            setInt(m, RuzirIdaveze::kRecOn, 0, 1);
            next(row.startBeat);
            start = at - kFrames + uint64_t(row.startBeat);
        } else {
            setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        }
        while (at < start + kCycles * kFrames)
            next(-1);
        ASSERT_EQ(audio->getRecordFlag(), 1u);
        const uint32_t ri = audio->getRecIndex();
        setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
        setInt(m, RuzirIdaveze::kRecOn, 0, 0);
        ASSERT_EQ(audio->getStopRecQueued(), 1u);
        const uint64_t beatAt = at + uint64_t(row.stopBeat);
        next(row.stopBeat);
        EXPECT_EQ(audio->getRecordFlag(), row.nextCycle ? 1u : 0u);
        if (row.nextCycle)
            next(-1);
        EXPECT_EQ(audio->getRecordFlag(), 0u);
        EXPECT_EQ(audio->getStopRecQueued(), 0u);
        const double exact = double(beatAt - start) * double(row.speed);
        const uint32_t L = audio->getNumFrames();
        EXPECT_LE(std::fabs(double(L) - exact), 1.0) << L << " frames for " << exact;
        if (row.speed == 1.0f) {
            EXPECT_EQ(L, beatAt - start);
        }
        EXPECT_EQ(audio->getRecStopIndex(), L);
        // The loop holds the input from its start (past the fade-in) to the close (before the
        // stop's fade-out of the last cycle's frames), frame for frame.
        const auto from = uint32_t(std::ceil(float(kFrames) * row.speed)) + 8;
        for (uint32_t j = from; j < ri && j < L; ++j)
            ASSERT_NEAR(samples()[j], ramp(double(start) + double(j) / double(row.speed)), 2e-7) << j;
        // The frames the closing cycle wrote fade out towards the close (in a closing cycle of
        // a few frames only, the fade has no room); nothing was written past it.
        if (!row.nextCycle) {
            EXPECT_LT(std::fabs(samples()[L - 1]), ramp(double(beatAt)) * 0.05f);
        }
        EXPECT_EQ(samples()[L], 0.0f);
    }
}

TEST_F(LooperTest, StoppingALooperRecordingTrimsToTheRecordedLength)
{
    RuzirIdaveze* m = looper(30 * 44100);
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    audio->setRecIndex(3 * 44100);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    EXPECT_EQ(audio->getNumFrames(), 3u * 44100u);
    EXPECT_EQ(audio->getRecIndex(), 0u);
    EXPECT_EQ(audio->getRecordFlag(), 0u);
    // A second 1 while recording stops too.
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    EXPECT_EQ(audio->getNumFrames(), audio->getCapacity());
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecOn, 0), 0);
    EXPECT_EQ(audio->getRecordFlag(), 0u);
}

// --- feedback, replace and the idle loop ---

TEST_F(LooperTest, FeedbackScalesTheOldContentWithASoftSaturationAndReplaceWritesTheInputAlone)
{
    struct Row {
        const char* what;
        float feedback;
        int32_t replace;
        float expected;
    };
    const float y = 0.5f * 0.8f;
    const Row rows[] = {
        {"feedback 100 leaves the loop bit-exact", 100.0f, 0, 0.8f},
        {"feedback 50 halves it, saturated", 50.0f, 0, y - y * y * y / 6.0f},
        {"feedback 0 empties it", 0.0f, 0, 0.0f},
        {"replace writes the input alone", 100.0f, 1, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RuzirIdaveze* m = looper(4096);
        input(m, [](uint32_t) { return 0.25f; });
        fill(0.8f);
        setFloat(m, RuzirIdaveze::kFeedback, 0, row.feedback);
        if (row.replace)
            setInt(m, RuzirIdaveze::kLoopReplace, 0, 1);
        // The first cycle fades a replace's input in; the second writes it whole.
        beatCycle(m);
        const uint32_t from = audio->getRecIndex();
        beatCycle(m);
        for (uint32_t i = from; i < audio->getRecIndex(); ++i)
            ASSERT_EQ(samples(1)[i], row.expected) << i;
    }
}

// Recording at speed 1 with nothing fed back, started with "Rec" and as an overdub at
// "Feedback" 0: once the first cycle's fade-in is through, every frame the head passes holds
// exactly the input frame four before it (the resampler's lead), across cycles, the loop's
// wrap in mid-cycle and the crossfade ring's wrap; the ring keeps exactly what was overwritten.
TEST_F(LooperTest, RecordingAtSpeedOneWritesExactlyTheInput)
{
    // Input frame t of the run (t from 1): distinct values of both signs, exact in a float.
    const auto value = [](uint32_t t) { return (t % 2 ? 1.0f : -1.0f) * float(t) / 8.0f; };
    for (const bool overdub : {false, true}) {
        SCOPED_TRACE(overdub ? "overdub at feedback 0" : "rec");
        RuzirIdaveze* m = looper(1100);
        fill(0.8f);
        if (overdub) {
            setFloat(m, RuzirIdaveze::kFeedback, 0, 0.0f);
            setInt(m, RuzirIdaveze::kOverdub, 0, 1);
        } else {
            setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        }
        auto* ringBuffer = audio->getXfadeBuffer();
        ASSERT_NE(ringBuffer, nullptr);
        for (uint32_t c = 0; c < 12; ++c) {
            input(m, [&](uint32_t i) { return value(c * kFrames + i + 1); });
            const uint32_t from = audio->getRecIndex();
            const uint32_t ringFrom = audio->getXfadeIndex();
            const uint32_t ring = std::min(audio->getXfadeLength(), ringBuffer->getCapacity());
            std::vector<float> before[2];
            for (uint32_t ch = 0; ch < 2; ++ch)
                before[ch].assign(samples(ch), samples(ch) + audio->getCapacity());
            beatCycle(m);
            ASSERT_NE(audio->getRecordFlag(), 0u);
            if (c == 0)
                continue; // the fade-in (and a record start's lead)
            const uint32_t L = audio->getNumFrames();
            ASSERT_EQ(audio->getRecIndex(), (from + kFrames) % L) << "cycle " << c;
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const float* ringData = ringBuffer->getAudioBufferList()->channelData(ch);
                for (uint32_t k = 0; k < kFrames; ++k) {
                    const uint32_t pos = (from + k) % L;
                    ASSERT_EQ(samples(ch)[pos], value(c * kFrames + k + 1 - 4))
                        << "cycle " << c << " channel " << ch << " frame " << k;
                    ASSERT_EQ(ringData[(ringFrom + k) % ring], before[ch][pos]) << "ring, cycle " << c << " frame " << k;
                }
            }
        }
    }
}

// Overdubbing at "Feedback" 50 with the head at speed 1, 1.5 and eased from 1.5 back to 1, with
// an input that passes through zeros of both signs and non-finite frames: the loop, the record
// tap and the head's pass pinned bit for bit (FNV-1a over the samples' bits) as the frame-by-
// frame head wrote them. A mismatch prints the new hash; replace it only when the change of
// sound is meant.
TEST_F(LooperTest, OverdubWritesTheLoopAndTapAsPinned)
{
    struct Scene {
        const char* name;
        float speed;
        float later;
        uint64_t expected;
    };
    const Scene scenes[] = {
        {"speed 1", 1.0f, 1.0f, 0x753b3dbc740316beull},
        {"speed 1.5", 1.5f, 1.5f, 0xf9430e0bc038a90aull},
        {"eased from 1.5 to 1", 1.5f, 1.0f, 0x75dff01558f2968aull},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        RuzirIdaveze* m = looper(3000);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                samples(ch)[i] = 0.5f * std::sin(float(i) * 0.0123f + float(ch));
        setFloat(m, RuzirIdaveze::kFeedback, 0, 50.0f);
        storeSpeed(m, scene.speed);
        setInt(m, RuzirIdaveze::kOverdub, 0, 1);
        BitHash hash;
        for (uint32_t c = 0; c < 24; ++c) {
            if (c == 8)
                storeSpeed(m, scene.later);
            input(m, [c](uint32_t i) {
                const uint32_t t = c * kFrames + i;
                if (t % 97 == 5)
                    return std::nanf("");
                if (t % 89 == 7)
                    return t % 2 ? -0.0f : 0.0f;
                return 0.25f * std::sin(float(t) * 0.0627f);
            });
            beatCycle(m);
            MediaBufferAudio* tap = info->getRecTapBuffer();
            MediaBufferAudio* head = info->getFadeOutBuffer();
            for (uint32_t ch = 0; ch < 2; ++ch) {
                hash.fold(tap->getAudioBufferList()->channelData(ch), kFrames);
                hash.fold(head->getAudioBufferList()->channelData(ch), head->getNumFrames());
            }
        }
        for (uint32_t ch = 0; ch < 2; ++ch)
            hash.fold(samples(ch), audio->getNumFrames());
        char text[32];
        snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value));
        EXPECT_EQ(hash.value, scene.expected) << "new hash " << text;
    }
}

// Recording with "Rec" on and overdubbing at "Feedback" 0, at speed 1, in cycles of several
// sizes: the loop, the record tap and the head's pass pinned bit for bit as the head wrote them
// before it had a path of its own for no feedback. The old loop holds zeros of both signs and
// one infinity, the input zeros of both signs, NaNs and infinities. A mismatch prints the new
// hash; replace it only when the change of sound is meant.
TEST_F(LooperTest, RecordingWithoutFeedbackWritesTheLoopAndTapAsPinned)
{
    struct Scene {
        const char* name;
        bool overdub;
        uint32_t frames;
        uint64_t expected;
    };
    const Scene scenes[] = {
        {"rec, 256 frames", false, 256, 0x2c1472a59922cc54ull},
        {"rec, 100 frames", false, 100, 0x5777993335833126ull},
        {"rec, 36 frames", false, 36, 0x9d8e5342a5b447bfull},
        {"overdub at feedback 0, 256 frames", true, 256, 0x2c1472a59922cc54ull},
        {"overdub at feedback 0, 100 frames", true, 100, 0x5777993335833126ull},
        {"overdub at feedback 0, 36 frames", true, 36, 0x9d8e5342a5b447bfull},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        RuzirIdaveze* m = looper(3000);
        ASSERT_TRUE(context->setCycleFrames(scene.frames));
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                samples(ch)[i] = i % 53 == 11 ? (i % 2 ? -0.0f : 0.0f) : 0.5f * std::sin(float(i) * 0.0123f + float(ch));
        samples(1)[2100] = std::numeric_limits<float>::infinity();
        if (scene.overdub) {
            setFloat(m, RuzirIdaveze::kFeedback, 0, 0.0f);
            setInt(m, RuzirIdaveze::kOverdub, 0, 1);
        } else {
            setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        }
        BitHash hash;
        for (uint32_t c = 0; c < 40; ++c) {
            input(m, [&](uint32_t i) {
                const uint32_t t = c * scene.frames + i;
                if (t % 97 == 5)
                    return std::nanf("");
                if (t % 211 == 9)
                    return t % 2 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
                if (t % 29 == 7)
                    return t % 2 ? -0.0f : 0.0f;
                return 0.25f * std::sin(float(t) * 0.0627f);
            });
            beatCycle(m);
            MediaBufferAudio* tap = info->getRecTapBuffer();
            MediaBufferAudio* head = info->getFadeOutBuffer();
            for (uint32_t ch = 0; ch < 2; ++ch) {
                hash.fold(tap->getAudioBufferList()->channelData(ch), scene.frames);
                hash.fold(head->getAudioBufferList()->channelData(ch), head->getNumFrames());
            }
        }
        for (uint32_t ch = 0; ch < 2; ++ch)
            hash.fold(samples(ch), audio->getNumFrames());
        char text[32];
        snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value));
        EXPECT_EQ(hash.value, scene.expected) << "new hash " << text;
    }
}

// The crossfade ring while recording at "Feedback" 0 at speed 1: the players read the frames the
// head overwrote from it to fade across the head, so it holds exactly the old loop the head
// passed, wraps of the loop and the ring included, an old frame that is not finite included
// (the head leaves the plain path there). Pinned bit for bit with the ring's index, in cycles
// of three sizes; a mismatch prints the new hash.
TEST_F(LooperTest, RecordingWithoutFeedbackKeepsTheOverwrittenFramesInTheRingAsPinned)
{
    struct RingScene {
        const char* name;
        uint32_t frames;
        uint64_t expected;
    };
    const RingScene scenes[] = {
        {"256 frames", 256, 0x8e221962fd6aced1ull},
        {"100 frames", 100, 0x2a6561b2cc797b7bull},
        {"36 frames", 36, 0x66fcdc5f9bd75a56ull},
    };
    for (const RingScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        RuzirIdaveze* m = looper(3000);
        ASSERT_TRUE(context->setCycleFrames(scene.frames));
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                samples(ch)[i] = i % 53 == 11 ? (i % 2 ? -0.0f : 0.0f) : 0.5f * std::sin(float(i) * 0.0123f + float(ch));
        samples(1)[2100] = std::numeric_limits<float>::infinity();
        samples(0)[1500] = std::nanf("");
        setFloat(m, RuzirIdaveze::kFeedback, 0, 0.0f);
        setInt(m, RuzirIdaveze::kOverdub, 0, 1);
        BitHash hash;
        MediaBufferAudio* ring = audio->getXfadeBuffer();
        ASSERT_NE(ring, nullptr);
        // A short ring, so that the head wraps it a few times.
        audio->setXfadeLength(1000);
        const uint32_t ringFrames = std::min(audio->getXfadeLength(), ring->getCapacity());
        ASSERT_EQ(ringFrames, 1000u);
        for (uint32_t c = 0; c < 40; ++c) {
            input(m, [&](uint32_t i) {
                const uint32_t t = c * scene.frames + i;
                if (t % 97 == 5)
                    return std::nanf("");
                return 0.25f * std::sin(float(t) * 0.0627f);
            });
            beatCycle(m);
            hash.word(audio->getXfadeIndex());
            hash.word(audio->getRecIndex());
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < ringFrames; ++i) {
                    uint32_t bits;
                    std::memcpy(&bits, &ring->getAudioBufferList()->channelData(ch)[i], sizeof bits);
                    hash.word(bits);
                }
        }
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getNumFrames(); ++i) {
                uint32_t bits;
                std::memcpy(&bits, &samples(ch)[i], sizeof bits);
                hash.word(bits);
            }
        char text[32];
        snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value));
        EXPECT_EQ(hash.value, scene.expected) << "new hash " << text;
    }
}

// What the rest of the system sees of a recording head besides the loop: the "Rec Location"
// value in the buffer's store and the one change an interface tick finds queued for the
// interface (no panel subscribed: the queue is kept, the value replaced in place), and the histories of the last eight
// head and input frames that a head leaving speed 1 resamples from. Recording at "Feedback" 0
// through speed 1, an eased speed change and back, an input gain that glides, a wrap of the
// loop and an old frame that is not finite, in cycles of three sizes: pinned bit for bit as the
// head wrote them before recording had a path of its own. A mismatch prints the new hash;
// replace it only when the change is meant.
TEST_F(LooperTest, RecordLocationAndHeadHistoriesWhileRecordingAsPinned)
{
    // `speedChange`: the head goes to speed 1.5 at cycle 14 and eases back to 1 from cycle 22
    // (its phase stays off the whole frames from then on), the input level falls to 0.5 at
    // cycle 30. Otherwise the head stays at speed 1 and the input gain is set to 0.5 at cycle
    // 3 (settled at once), the level raised to 0.8 at cycle 20 (the gain glides there).
    struct Scene {
        uint32_t frames;
        bool speedChange;
        uint64_t expected;
    };
    const Scene scenes[] = {
        {256, true, 0x3bac4e6660fdd9b0ull}, {100, true, 0x3c7fc9b09914340dull}, {64, true, 0x63b3d2c2ba7a4732ull},
        {256, false, 0x90c19ca24d354e02ull}, {100, false, 0x3657d0d0f02cdc18ull},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(testing::Message() << scene.frames << " frames" << (scene.speedChange ? ", speed change" : ""));
        RuzirIdaveze* m = looper(3000);
        ASSERT_TRUE(context->setCycleFrames(scene.frames));
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                samples(ch)[i] = 0.5f * std::sin(float(i) * 0.0123f + float(ch));
        samples(0)[1900] = std::numeric_limits<float>::infinity();
        setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        BitHash hash;
        const auto queuedLocations = [m]() {
            std::vector<float> out;
            ostrel_base::ArrayList* pending = m->getPendingChanges();
            for (uint32_t a = 0; pending && a < pending->size(); ++a) {
                auto* values = static_cast<ostrel_base::ParamValueArray*>(pending->get(a));
                for (uint32_t i = 0; values && i + 3 < values->getCount(); i += 4)
                    if (values->getValue(i).asInt() == int32_t(RuzirIdaveze::kRecLocation) &&
                        values->getValue(i + 1).asInt() == 0)
                        out.push_back(values->getValue(i + 2).asFloat());
            }
            return out;
        };
        for (uint32_t c = 0; c < 48; ++c) {
            if (scene.speedChange && c == 14)
                storeSpeed(m, 1.5f);
            if (scene.speedChange && c == 22)
                storeSpeed(m, 1.0f);
            if (scene.speedChange && c == 30)
                audio->setInputLevel(0.5f);
            if (!scene.speedChange && c == 3) {
                audio->setInputLevel(0.5f);
                audio->setAppliedInputGain(0.5f);
            }
            if (!scene.speedChange && c == 20)
                audio->setInputLevel(0.8f);
            input(m, [&](uint32_t i) {
                const uint32_t t = c * scene.frames + i;
                if (t % 97 == 5)
                    return std::nanf("");
                if (t % 29 == 7)
                    return t % 2 ? -0.0f : 0.0f;
                return 0.25f * std::sin(float(t) * 0.0627f);
            });
            beatCycle(m);
            ASSERT_NE(audio->getRecordFlag(), 0u);
            // The store holds the head's place in the loop as a percentage after every cycle.
            const float location = info->getBufferParam(RuzirIdaveze::kRecLocation).asFloat();
            EXPECT_EQ(location, float(audio->getRecIndex()) * 100.0f / float(audio->getNumFrames())) << "cycle " << c;
            hash.fold(&location, 1);
            if (c < 14) {
                // At speed 1 the input history holds the cycle's last eight input frames as they
                // came (newest first, NaNs and zeros of either sign included), the head history
                // +0 alone (the old frames the head passed, all finite, cleared at feedback 0).
                const auto* in = dynamic_cast<MediaBufferAudio*>(m->getPortById(1000)->getMediaBuffer());
                ASSERT_NE(in, nullptr);
                const auto bitsOf = [](float v) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, sizeof bits);
                    return bits;
                };
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    const float* inData = in->getAudioBufferList()->channelData(ch);
                    for (uint32_t k = 0; k < 8; ++k) {
                        ASSERT_EQ(bitsOf(info->inputHistory[ch][k]), bitsOf(inData[scene.frames - 1 - k]))
                            << "cycle " << c << " channel " << ch << " entry " << k;
                        ASSERT_EQ(bitsOf(info->headHistory[ch][k]), 0u)
                            << "cycle " << c << " channel " << ch << " entry " << k;
                    }
                }
            }
            MediaBufferAudio* tap = info->getRecTapBuffer();
            MediaBufferAudio* head = info->getFadeOutBuffer();
            for (uint32_t ch = 0; ch < 2; ++ch) {
                hash.fold(info->headHistory[ch], 8);
                hash.fold(info->inputHistory[ch], 8);
                hash.fold(tap->getAudioBufferList()->channelData(ch), scene.frames);
                hash.fold(head->getAudioBufferList()->channelData(ch), head->getNumFrames());
            }
            if (c % 5 == 4) {
                // What an interface tick hands on: one change, the place the head reached.
                engine->bind();
                m->sendPendingParamChanges();
                const std::vector<float> queued = queuedLocations();
                ASSERT_EQ(queued.size(), 1u) << "cycle " << c;
                EXPECT_EQ(queued[0], location) << "cycle " << c;
            }
        }
        for (uint32_t ch = 0; ch < 2; ++ch)
            hash.fold(samples(ch), audio->getNumFrames());
        char text[32];
        snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value));
        EXPECT_EQ(hash.value, scene.expected) << "new hash " << text;
    }
}

// Recording at speed 1 without feedback, cycle after cycle, keeps what decided its plain path
// from one cycle to the next; each scene changes one thing that decision depends on between two
// cycles (or in the middle of one, a stop on a beat), and the head must follow at once, as it did
// when it weighed everything every cycle. Each row checks the change took effect in the cycle
// after it, and pins the loop, the ring, the tap, the head's pass, the histories, the phases and
// the head's place, cycle by cycle, bit for bit as the head wrote them before it kept the
// decision. The loop wraps and the ring wraps several times; the input holds zeros of both signs
// and, in one row, a NaN a few cycles into the steady run. A mismatch prints the new hash.
TEST_F(LooperTest, SteadyPlainRecordingFollowsEveryChangeBetweenCyclesAsPinned)
{
    constexpr uint32_t kChange = 12;
    struct Scene {
        const char* name;
        uint32_t frames;
        // How the take runs until the change: "Rec" on (at "Feedback" 50, which "Rec" overrides),
        // overdubbing at "Feedback" 0, or overdubbing at "Feedback" 50 with "Replace" on.
        enum { kRec, kOverdub, kReplace } take;
        int32_t beat; // a beat in the change's cycle (-1: none)
        bool nan;     // a NaN on the input two cycles after the change
        std::function<void(RuzirIdaveze*)> change;
        // Checked after the change's cycle; `from`: where the head stood before it.
        std::function<void(uint32_t from)> after;
        uint64_t expected;
    };
    // Frames the head moved forwards in the change's cycle.
    const auto moved = [this](uint32_t from) {
        const uint32_t L = audio->getNumFrames();
        return (audio->getRecIndex() + L - from) % L;
    };
    const auto tapHeard = [this](uint32_t) {
        // The head was read: the old loop (scaled) reaches the record tap.
        const float* tap = info->getRecTapBuffer()->getAudioBufferList()->channelData(0);
        uint32_t heard = 0;
        for (uint32_t i = 0; i < 64; ++i)
            heard += tap[i] != 0.0f ? 1 : 0;
        EXPECT_GT(heard, 32u);
    };
    const Scene scenes[] = {
        {"feedback turned up while overdubbing", 256, Scene::kOverdub, -1, false,
         [this](RuzirIdaveze* m) { setFloat(m, RuzirIdaveze::kFeedback, 0, 50.0f); }, tapHeard, 0x9d1021f47139d372ull},
        {"looper mode off while recording at feedback 50", 100, Scene::kRec, -1, false,
         [this](RuzirIdaveze* m) {
             engine->bind();
             m->setBufferParm(RuzirIdaveze::kLooperMode, 0, ParamValue::fromInt(0));
         },
         tapHeard, 0x0cd15c557ba68569ull},
        {"replace off while overdubbing at feedback 50", 256, Scene::kReplace, -1, false,
         [this](RuzirIdaveze* m) { setInt(m, RuzirIdaveze::kLoopReplace, 0, 0); }, tapHeard, 0x92afef6b0b998a7cull},
        {"speed changed", 100, Scene::kRec, -1, false, [this](RuzirIdaveze* m) { storeSpeed(m, 1.5f); },
         [moved](uint32_t from) { EXPECT_EQ(moved(from), 125u) << "eased to 1.25"; }, 0x79a1e46fa68c2e94ull},
        {"direction reversed", 256, Scene::kRec, -1, false,
         [this](RuzirIdaveze* m) { setInt(m, RuzirIdaveze::kRecTapDir, 0, 1); },
         [this, moved](uint32_t from) { EXPECT_EQ(moved(from), audio->getNumFrames() - 256); }, 0xa20bee842b53c134ull},
        {"input rewired to the module's second output", 256, Scene::kRec, -1, false,
         [this](RuzirIdaveze* m) {
             engine->bind();
             m->setBufferParm(RuzirIdaveze::kBufferAudioInput, 0, ParamValue::fromInt(9));
             for (uint32_t c = 0; c < 2; ++c)
                 std::fill(channel(m, 1, c), channel(m, 1, c) + kFrames, 0.125f);
         },
         [this](uint32_t from) {
             // Past the four frames of the old input's history, the new source.
             const uint32_t L = audio->getNumFrames();
             for (uint32_t k = 4; k < 256; ++k)
                 ASSERT_EQ(samples(1)[(from + k) % L], 0.125f) << k;
         },
         0x6f02066695c76fe7ull},
        {"input level turned down", 256, Scene::kRec, -1, false,
         [this](RuzirIdaveze*) { audio->setInputLevel(0.5f); },
         [this](uint32_t) { EXPECT_LT(audio->getAppliedInputGain(), 1.0f) << "the gain glides"; }, 0x61a4f41fbe631267ull},
        {"take stopped on a beat in the middle of a cycle", 256, Scene::kRec, 64, false,
         [this](RuzirIdaveze* m) {
             setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
             setInt(m, RuzirIdaveze::kRecOn, 0, 0);
         },
         [this](uint32_t) {
             EXPECT_EQ(audio->getRecordFlag(), 0u);
             EXPECT_EQ(audio->getStopRecQueued(), 0u);
         },
         0x6992e26fe61d8859ull},
        {"take stopped (\"Rec\" pressed again) on a beat the head reaches in the next cycle", 254, Scene::kRec, 252,
         false,
         [this](RuzirIdaveze* m) {
             // "Rec" stays on in the store: the stop waits for the beat with every parameter the
             // plain path was decided from as it was.
             setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
             setInt(m, RuzirIdaveze::kRecOn, 0, 1);
             ASSERT_EQ(audio->getStopRecQueued(), 1u);
         },
         [this](uint32_t) {
             EXPECT_EQ(audio->getRecordFlag(), 1u) << "the loop closes in the next cycle";
             EXPECT_NE(info->loopCloseLength, 0u);
         },
         0x092437c12f47b47dull},
        {"a NaN on the input after steady cycles, gain 0.5", 100, Scene::kRec, -1, true,
         [this](RuzirIdaveze*) {
             audio->setInputLevel(0.5f);
             audio->setAppliedInputGain(0.5f);
         },
         [this](uint32_t) { EXPECT_EQ(audio->getAppliedInputGain(), 0.5f); }, 0x596e2ffadf11bf8eull},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        RuzirIdaveze* m = looper(3000);
        ASSERT_TRUE(context->setCycleFrames(scene.frames));
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                samples(ch)[i] = i % 53 == 11 ? (i % 2 ? -0.0f : 0.0f) : 0.5f * std::sin(float(i) * 0.0123f + float(ch));
        // A short ring, so that the head wraps it a few times.
        audio->setXfadeLength(1000);
        MediaBufferAudio* ring = audio->getXfadeBuffer();
        ASSERT_NE(ring, nullptr);
        setFloat(m, RuzirIdaveze::kFeedback, 0, scene.take == Scene::kOverdub ? 0.0f : 50.0f);
        if (scene.take == Scene::kReplace)
            setInt(m, RuzirIdaveze::kLoopReplace, 0, 1);
        setInt(m, scene.take == Scene::kRec ? RuzirIdaveze::kRecOn : RuzirIdaveze::kOverdub, 0, 1);
        BitHash hash;
        for (uint32_t c = 0; c < 2 * kChange; ++c) {
            if (c == kChange)
                scene.change(m);
            input(m, [&](uint32_t i) {
                const uint32_t t = c * scene.frames + i;
                if (scene.nan && c == kChange + 2 && i == 40)
                    return std::nanf("");
                if (t % 29 == 7)
                    return t % 2 ? -0.0f : 0.0f;
                return 0.25f * std::sin(float(t) * 0.0627f);
            });
            const uint32_t from = audio->getRecIndex();
            beatCycle(m, c == kChange ? scene.beat : -1);
            if (c == kChange)
                scene.after(from);
            hash.word(audio->getRecIndex());
            hash.word(audio->getXfadeIndex());
            hash.word(audio->getRecordFlag());
            const float phases[] = {info->headPhase, info->inputPhase, info->recTapSpeed, audio->getAppliedInputGain(),
                                    info->getBufferParam(RuzirIdaveze::kRecLocation).asFloat()};
            hash.fold(phases, 5);
            MediaBufferAudio* tap = info->getRecTapBuffer();
            MediaBufferAudio* head = info->getFadeOutBuffer();
            for (uint32_t ch = 0; ch < 2; ++ch) {
                hash.fold(info->headHistory[ch], 8);
                hash.fold(info->inputHistory[ch], 8);
                hash.fold(tap->getAudioBufferList()->channelData(ch), scene.frames);
                hash.fold(head->getAudioBufferList()->channelData(ch), head->getNumFrames());
                hash.fold(ring->getAudioBufferList()->channelData(ch), 1000);
                hash.fold(samples(ch), audio->getNumFrames());
            }
        }
        // Whatever happened, nothing that is not finite stays in the loop.
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < audio->getNumFrames(); ++i)
                ASSERT_TRUE(std::isfinite(samples(ch)[i])) << ch << " " << i;
        char text[32];
        snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash.value));
        EXPECT_EQ(hash.value, scene.expected) << "new hash " << text;
    }
}

// A steady recording cycle leaves the head buffer's frames in the loop until something reads
// them. Whether the head was read after every cycle of the take or never, the take's end fades
// in the frames the head wrote last, at the stop (1 - k / n each), over nothing for "Rec" and
// over the ring for an overdub: after a plain take, after a cycle that left the plain path just
// before the stop, and with the buffer's audio replaced between the last cycle and the stop.
TEST_F(LooperTest, ATakesEndFadesInTheFramesTheHeadWroteLastWhetherOrNotTheHeadWasRead)
{
    struct Scene {
        const char* name;
        bool overdub;
        bool feedbackCycle; // a last cycle at "Feedback" 50, off the plain path
        bool replace;       // new audio made active before the stop
    };
    const Scene scenes[] = {
        {"\"Rec\" pressed again", false, false, false},
        {"overdub stopped", true, false, false},
        {"a cycle at feedback 50, then the overdub stopped", true, true, false},
        {"the audio replaced, then the overdub stopped", true, false, true},
    };
    for (const Scene& scene : scenes) {
        for (const bool read : {true, false}) {
            SCOPED_TRACE(std::string(scene.name) + (read ? ", the head read every cycle" : ", the head never read"));
            RuzirIdaveze* m = looper(3000);
            ASSERT_TRUE(context->setCycleFrames(100));
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                    samples(ch)[i] = 0.5f * std::sin(float(i) * 0.0123f + float(ch));
            // A short ring, so that the head wraps it during the take.
            audio->setXfadeLength(1000);
            setFloat(m, RuzirIdaveze::kFeedback, 0, 0.0f);
            setInt(m, scene.overdub ? RuzirIdaveze::kOverdub : RuzirIdaveze::kRecOn, 0, 1);
            for (uint32_t c = 0; c < 24; ++c) {
                input(m, [c](uint32_t i) { return 0.25f * std::sin(float(c * 100 + i) * 0.0627f); });
                beatCycle(m);
                if (read)
                    info->getFadeOutBuffer();
            }
            if (!read) {
                EXPECT_EQ(info->headInLoop, audio) << "the head's frames were left in the loop";
            }
            if (scene.feedbackCycle) {
                setFloat(m, RuzirIdaveze::kFeedback, 0, 50.0f);
                beatCycle(m);
            }
            // The frames the head wrote last, as the loop holds them now.
            const uint32_t n = info->headBuffer()->getNumFrames();
            const uint32_t at = audio->getRecIndex() - n;
            ASSERT_EQ(n, 100u);
            std::vector<float> tail[2];
            for (uint32_t ch = 0; ch < 2; ++ch)
                tail[ch].assign(samples(ch) + at, samples(ch) + at + n);
            if (scene.replace) {
                engine->bind();
                auto* other = MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4, 3000, 2,
                                                         MediaBufferAudioNg::kDefaultCrossfadeLength);
                for (uint32_t ch = 0; ch < 2; ++ch)
                    std::fill_n(other->getAudioBufferList()->channelData(ch), other->getCapacity(), 0.375f);
                m->makeNewAudioBufferActive(0, other);
                ASSERT_EQ(other->getRecIndex(), at + n);
            }
            setInt(m, scene.overdub ? RuzirIdaveze::kOverdub : RuzirIdaveze::kRecOn, 0, 0);
            MediaBufferAudioNg* now = info->getBufferAudio();
            ASSERT_EQ(now->getRecStopIndex(), at + n);
            const MediaBufferAudio* ring = now->getXfadeBuffer();
            const uint32_t ringFrames = std::min(now->getXfadeLength(), ring->getCapacity());
            const uint32_t under = (now->getXfadeIndex() + ringFrames - n) % ringFrames;
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const float* loop = now->getAudioBufferList()->channelData(ch);
                const float* kept = ring->getAudioBufferList()->channelData(ch);
                for (uint32_t k = 0; k < n; ++k) {
                    const float g = 1.0f - float(k) / float(n);
                    const float expected =
                        tail[ch][k] * g + (scene.overdub ? (1.0f - g) * kept[(under + k) % ringFrames] : 0.0f);
                    ASSERT_EQ(std::memcmp(&loop[at + k], &expected, sizeof expected), 0)
                        << ch << " " << k << ": " << loop[at + k] << " for " << expected;
                }
            }
        }
    }
}

TEST_F(LooperTest, AnIdleLoopFadesAwayPassByPassBelowFullFeedback)
{
    RuzirIdaveze* m = looper(4096);
    fill(0.8f);
    setFloat(m, RuzirIdaveze::kFeedback, 0, 90.0f);
    float previous = 0.8f;
    for (int pass = 0; pass < 3; ++pass) {
        for (uint32_t c = 0; c < 4096 / kFrames; ++c)
            beatCycle(m);
        const float y = 90.0f * 0.01f * previous;
        EXPECT_NEAR(samples()[2000], y - y * y * y * (1.0f / 6.0f), 1e-6f) << pass;
        previous = samples()[2000];
    }
}

// One cycle of NaN and infinities on the input while overdubbing with full feedback: written
// into the loop they would stay there for good. They are recorded as silence.
TEST_F(LooperTest, NonFiniteInputIsRecordedAsSilenceAndNeverStaysInTheLoop)
{
    RuzirIdaveze* m = looper(4096);
    fill(0.5f);
    setFloat(m, RuzirIdaveze::kFeedback, 0, 100.0f);
    setInt(m, RuzirIdaveze::kOverdub, 0, 1);
    input(m, [](uint32_t) { return 0.0f; });
    beatCycle(m);
    ASSERT_NE(audio->getRecordFlag(), 0) << "overdubbing";
    input(m, [](uint32_t i) {
        return i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? INFINITY : 0.0f;
    });
    beatCycle(m);
    input(m, [](uint32_t) { return 0.0f; });
    for (uint32_t c = 0; c < 400; ++c)
        beatCycle(m);
    uint32_t bad = 0;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < audio->getNumFrames(); ++i)
            bad += std::isfinite(samples(ch)[i]) ? 0 : 1;
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(samples()[2000], 0.5f) << "the loop plays on where the input was silent";
}

// --- speed and direction ---

TEST_F(LooperTest, TapSpeedIsClampedAndEasedHalfTheWayEachCycle)
{
    struct Row {
        float from, to;
        std::vector<float> speeds;
    };
    const Row rows[] = {
        {1.0f, 2.0f, {1.5f, 1.75f, 1.875f}},
        {1.0f, 8.0f, {2.5f, 3.25f, 3.625f}},
        {1.0f, 0.125f, {0.625f, 0.4375f, 0.34375f}},
    };
    for (const Row& row : rows) {
        RuzirIdaveze* m = looper(44100);
        fill(0.0f);
        storeSpeed(m, row.from);
        beatCycle(m);
        storeSpeed(m, row.to);
        for (float expected : row.speeds) {
            beatCycle(m);
            EXPECT_FLOAT_EQ(info->recTapSpeed, expected) << row.to;
        }
        for (int i = 0; i < 40; ++i)
            beatCycle(m);
        EXPECT_FLOAT_EQ(info->recTapSpeed, std::fmin(4.0f, std::fmax(0.25f, row.to)));
        // The head buffer made at set-up is the one in use, large enough for speed 4.
        EXPECT_EQ(info->getFadeOutBuffer()->getCapacity(), 8 * kFrames + 4);
    }
}

TEST_F(LooperTest, AReverseHeadRunsBackwardsAndNeverClosesTheLoopAtAStop)
{
    RuzirIdaveze* m = looper(44100);
    fill(0.0f);
    input(m, [](uint32_t) { return 0.5f; });
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    beatCycle(m);
    beatCycle(m);
    audio->setRecIndex(2000);
    m->setBufferParm(RuzirIdaveze::kRecTapDir, 0, ParamValue::fromInt(1));
    beatCycle(m);
    EXPECT_EQ(audio->getRecIndex(), 2000u - kFrames);
    EXPECT_EQ(samples()[2000 - kFrames + 1], 0.5f);
    EXPECT_EQ(samples()[2001], 0.0f);
    setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    beatCycle(m, 128);
    // The stop lands at the end of the cycle, but the head wrote all its frames backwards
    // from where it was, none cut at a loop close.
    EXPECT_EQ(audio->getRecIndex(), 2000u - 2 * kFrames);
    EXPECT_EQ(samples()[2000 - 2 * kFrames + 1], 0.5f);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecOn, 0), 0);
    EXPECT_EQ(audio->getRecordFlag(), 0u);
}

// --- the module's second output as the source ---

TEST_F(LooperTest, BufferAudioInputNineRecordsTheModulesSecondOutput)
{
    RuzirIdaveze* m = looper(44100);
    fill(0.0f);
    m->setBufferParm(RuzirIdaveze::kBufferAudioInput, 0, ParamValue::fromInt(9));
    input(m, [](uint32_t) { return 0.9f; });
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    beatCycle(m);
    const uint32_t from = audio->getRecIndex();
    // The outputs are cleared after the heads: put the "previous cycle's" sound there.
    for (uint32_t c = 0; c < 2; ++c) {
        float* out = channel(m, 1, c);
        for (uint32_t i = 0; i < kFrames; ++i)
            out[i] = 0.125f;
    }
    beatCycle(m);
    for (uint32_t i = from + 8; i < audio->getRecIndex(); ++i)
        ASSERT_EQ(samples()[i], 0.125f) << i;
}

// --- multiply ---

TEST_F(LooperTest, MultiplyLaysTheBaseLoopUnderEachPassAndFadesOutAtTheQuantisedEnd)
{
    RuzirIdaveze* m = looper(100000, 40000);
    for (uint32_t i = 0; i < 4000; ++i)
        samples()[i] = samples(1)[i] = float(i % 97) / 97.0f;
    audio->trimBufferToRecIndex(4000);
    audio->setRecIndex(1000);
    input(m, [](uint32_t) { return 0.0f; });
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    EXPECT_EQ(info->multiplyState, 1u);
    EXPECT_EQ(info->multStartSample, 1000u);
    EXPECT_EQ(info->multLoopLength, 4000u);
    EXPECT_EQ(audio->getNumFrames(), audio->getCapacity());
    // Passes complete when the head reaches 4000, then 8000.
    uint32_t seenTwoAt = 0, seenThreeAt = 0;
    while (audio->getRecIndex() < 9000) {
        beatCycle(m);
        if (!seenTwoAt && info->multPassCount == 2)
            seenTwoAt = audio->getRecIndex();
        if (!seenThreeAt && info->multPassCount == 3)
            seenThreeAt = audio->getRecIndex();
    }
    EXPECT_GE(seenTwoAt, 4000u);
    EXPECT_LT(seenTwoAt, 4000u + kFrames);
    EXPECT_GE(seenThreeAt, 8000u);
    EXPECT_LT(seenThreeAt, 8000u + kFrames);
    for (uint32_t j = 0; j < 4000; ++j) {
        ASSERT_EQ(samples()[4000 + j], float(j % 97) / 97.0f) << j;
        ASSERT_EQ(samples(1)[8000 + j % 1000], float((j % 1000) % 97) / 97.0f) << j;
    }
    // Whole-loop quantisation: the end is the next multiple of the base loop.
    input(m, [](uint32_t) { return 0.5f; });
    const uint32_t r = audio->getRecIndex();
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 0);
    EXPECT_EQ(info->multMaxLength, r + (4000 - r % 4000));
    EXPECT_EQ(info->multiplyState != 0, true);
    bool fading = false;
    while (info->multiplyState != 0) {
        beatCycle(m);
        fading = fading || audio->getFadeMode() == 2;
    }
    EXPECT_TRUE(fading);
    EXPECT_EQ(audio->getNumFrames(), 12000u);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kLoopMultiply, 0), 0);
    // The input is faded out towards the end: its last frame carries almost none.
    EXPECT_LT(std::fabs(samples()[11999] - float(3999 % 97) / 97.0f), 0.01f);
}

TEST_F(LooperTest, MultiplyStopQuantisationAndPeriodsOfNoFrames)
{
    EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(2, 0, 120.0, 1000.0 / 44100.0, 4), 22050u);
    EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(3, 0, 120.0, 1000.0 / 44100.0, 4), 88200u);
    EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(3, 0, 120.0, 1000.0 / 44100.0, 3), 66150u);
    EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(1, 48000, 120.0, 1.0, 4), 48000u);
    for (double tempo : {0.0, -1.0, double(NAN), double(INFINITY), 1e12})
        EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(2, 0, tempo, 1000.0 / 44100.0, 4), 0u) << tempo;
    EXPECT_EQ(RuzirIdaveze::multiplyStopPeriod(0, 48000, 120.0, 1.0, 4), 0u);

    RuzirIdaveze* m = looper(200000, 100000);
    audio->trimBufferToRecIndex(48000);
    audio->setRecIndex(100000 % 48000);
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    audio->setRecIndex(100000);
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 0);
    EXPECT_EQ(info->multMaxLength, 144000u);
    EXPECT_NE(info->multiplyState, 0u);

    // An empty base loop, and a tempo that is no number: the multiply stops at once.
    struct Row {
        int32_t quantize;
        uint32_t loop;
        float tempo;
    };
    for (const Row& row : {Row{1, 0, 120.0f}, Row{2, 48000, NAN}, Row{3, 48000, INFINITY}, Row{2, 48000, 1e9f}}) {
        RuzirIdaveze* n = looper(200000, 100000);
        n->setBufferParm(RuzirIdaveze::kMultBufferQuantize, 0, ParamValue::fromInt(row.quantize));
        audio->trimBufferToRecIndex(row.loop);
        context->setTempo(row.tempo);
        setInt(n, RuzirIdaveze::kLoopMultiply, 0, 1);
        audio->setRecIndex(50000);
        setInt(n, RuzirIdaveze::kLoopMultiply, 0, 0);
        EXPECT_EQ(info->multiplyState, 0u) << row.quantize << " " << row.tempo;
        EXPECT_EQ(audio->getNumFrames(), 50000u);
    }
    context->setTempo(120.0f);
}

TEST_F(LooperTest, AMultiplyCopyPastItsBufferIsCutAtTheBuffersEnd)
{
    // The base loop is far longer than the multiply buffer can hold.
    RuzirIdaveze* m = looper(100000, 1000);
    fill(0.3f, 0, 20000);
    audio->trimBufferToRecIndex(20000);
    audio->setRecIndex(0);
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    logs.take();
    for (int i = 0; i < 100 && audio->getRecIndex() < 24000; ++i) {
        beatCycle(m);
        ASSERT_LE(info->multCopyIndex, 1000u);
        ASSERT_LE(info->multSavedLength, 1000u);
    }
    EXPECT_GE(occurrences(logs.take(), "MULT : END OVERRUN"), 1u);
    EXPECT_EQ(info->multSavedLength, 1000u);
}

TEST_F(LooperTest, ARecordStartWhileMultiplyingCancelsTheMultiply)
{
    RuzirIdaveze* m = looper(100000, 40000);
    audio->trimBufferToRecIndex(4000);
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    beatCycle(m);
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    EXPECT_EQ(info->multiplyState, 0u);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kRecOn, 0), 0);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kLoopMultiply, 0), 0);
    EXPECT_EQ(audio->getRecordFlag(), 0u);
}

// --- clear ---

TEST_F(LooperTest, ClearRestoresTheFullLengthAndZeroesTheIndexesOnlyWhileRecording)
{
    for (int32_t recording : {1, 0}) {
        RuzirIdaveze* m = looper(44100);
        setInt(m, RuzirIdaveze::kRecOn, 0, 1);
        beatCycle(m);
        beatCycle(m);
        if (!recording) {
            setInt(m, RuzirIdaveze::kRecOn, 0, 0);
            audio->setRecIndex(300);
            audio->setRecStartIndex(7);
            audio->setWaveUpdateIndex(200);
        }
        const uint32_t stopIndex = audio->getRecStopIndex();
        setInt(m, RuzirIdaveze::kLoopClear, 0, 1);
        EXPECT_EQ(audio->getNumFrames(), audio->getCapacity()) << recording;
        EXPECT_EQ(audio->getRecordFlag(), 0u);
        if (recording) {
            for (uint32_t v : {audio->getRecIndex(), audio->getRecStartIndex(), audio->getRecStopIndex(),
                               audio->getWaveUpdateIndex()})
                EXPECT_EQ(v, 0u);
        } else {
            EXPECT_EQ(audio->getRecIndex(), 300u);
            EXPECT_EQ(audio->getRecStartIndex(), 7u);
            EXPECT_EQ(audio->getRecStopIndex(), stopIndex);
            EXPECT_EQ(audio->getWaveUpdateIndex(), 200u);
        }
    }
}

// --- passes saved, undo and redo ---

TEST_F(LooperTest, EachPassIsSavedAndUndoAndRedoRestoreThePassesBitExact)
{
    RuzirIdaveze* m = looper(44100);
    input(m, [](uint32_t i) { return 0.25f * std::sin(float(i) * 0.05f); });
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    for (int i = 0; i < 8; ++i)
        beatCycle(m);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    pump();
    ASSERT_EQ(info->getHistory()->size(), 1u);
    const std::string first = historyPath(0);
    const std::vector<float> firstFrames = fileFrames(first);
    ASSERT_EQ(firstFrames.size(), audio->getNumFrames());

    setFloat(m, RuzirIdaveze::kFeedback, 0, 50.0f);
    setInt(m, RuzirIdaveze::kOverdub, 0, 1);
    for (int i = 0; i < 4; ++i)
        beatCycle(m);
    setFloat(m, RuzirIdaveze::kFeedback, 0, 100.0f);
    setInt(m, RuzirIdaveze::kOverdub, 0, 0);
    pump();
    ASSERT_EQ(info->getHistory()->size(), 2u);
    EXPECT_EQ(info->getHistoryCursor(), 1);
    const std::vector<float> second = fileFrames(historyPath(1));
    EXPECT_NE(second, firstFrames);

    setInt(m, RuzirIdaveze::kLoopUndo, 0, 1);
    pump();
    audio = m->getBufferAudio(0);
    EXPECT_EQ(info->getHistoryCursor(), 0);
    ASSERT_EQ(audio->getNumFrames(), firstFrames.size());
    EXPECT_EQ(std::vector<float>(samples(), samples() + firstFrames.size()), firstFrames);
    EXPECT_EQ(audio->getCapacity(), 45056u);

    setInt(m, RuzirIdaveze::kLoopRedo, 0, 1);
    pump();
    audio = m->getBufferAudio(0);
    EXPECT_EQ(info->getHistoryCursor(), 1);
    EXPECT_EQ(std::vector<float>(samples(), samples() + second.size()), second);

    // Undo in the middle of an overdub drops the unfinished pass: back to the last saved one.
    setInt(m, RuzirIdaveze::kOverdub, 0, 1);
    beatCycle(m);
    setInt(m, RuzirIdaveze::kLoopUndo, 0, 1);
    pump();
    audio = m->getBufferAudio(0);
    EXPECT_EQ(info->getHistoryCursor(), 1);
    EXPECT_EQ(std::vector<float>(samples(), samples() + second.size()), second);

    // A file gone from disk: the loop stays as it is.
    std::remove(first.c_str());
    setInt(m, RuzirIdaveze::kLoopUndo, 0, 1);
    pump();
    EXPECT_EQ(m->getBufferAudio(0), audio);
    EXPECT_EQ(std::vector<float>(samples(), samples() + second.size()), second);
}

TEST_F(LooperTest, FortyPassesKeepTheSixteenNewestUndoFilesAndDeleteTheOlderOnes)
{
    RuzirIdaveze* m = looper(4096);
    input(m, [](uint32_t i) { return float(i) / 4096.0f; });
    audio->trimBufferToRecIndex(1024);
    logs.take();
    // Files earlier tests of this process left in the folder.
    std::set<std::string> before;
    if (ostrel_base::String* samplesFolder = ostrel_model::FileUtils::getTempSamplesFolder())
        for (const auto& entry : std::filesystem::directory_iterator(samplesFolder->getChars()))
            before.insert(entry.path().string());
    std::vector<std::string> files;
    for (int pass = 0; pass < 40; ++pass) {
        setInt(m, RuzirIdaveze::kOverdub, 0, 1);
        beatCycle(m);
        setInt(m, RuzirIdaveze::kOverdub, 0, 0);
        pump();
        files.push_back(historyPath(int32_t(info->getHistory()->size()) - 1));
    }
    EXPECT_EQ(info->getHistory()->size(), RuzirIdaveze::kUndoHistoryKeep);
    EXPECT_EQ(info->getHistoryCursor(), int32_t(RuzirIdaveze::kUndoHistoryKeep) - 1);
    // The dispatcher reuses a freed name: what counts is what the folder holds, the newest
    // sixteen passes, each in the history.
    const std::string folder = std::filesystem::path(files.back()).parent_path();
    size_t held = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (before.count(entry.path().string()))
            continue;
        ++held;
        bool listed = false;
        for (int32_t i = 0; i < int32_t(info->getHistory()->size()); ++i)
            listed = listed || historyPath(i) == entry.path().string();
        EXPECT_TRUE(listed) << entry.path();
    }
    EXPECT_EQ(held, size_t(RuzirIdaveze::kUndoHistoryKeep));
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.deleteTmpFile: "), 24u);

}

// --- the zone flags while multiplying ---

// Multiplying clears bit 0x2 of the zone locked to the buffer's record tap and leaves the other
// bits and zones alone; stopping sets it again. Each change of a word is announced once.
TEST_F(LooperTest, MultiplyClearsTheRecordTapZonesFlagBitAndStoppingSetsIt)
{
    RuzirIdaveze* m = looper(200000, 100000, 2);
    setInt(m, RuzirIdaveze::kLockToRecTap, 1, 1);
    ASSERT_EQ(m->getRecTapLockedZone(0), 1);
    engine->bind();
    m->getZoneInfo(1)->setFlagWord(0x7 | 0x10);
    ostrel_test::Listener* panel = ostrel_test::Listener::make(engine->mm, 23);
    panel->retain();
    engine->domain->subscribeToProperty(panel->id(), m->getEntityId(), RuzirIdaveze::kPropZoneFlags);
    const auto announced = [&]() {
        std::vector<std::pair<int64_t, int64_t>> seen;
        for (const ostrel_test::Seen& s : panel->seen) {
            auto* msg = dynamic_cast<const ostrel_event::PropertyChangedMessage*>(s.event);
            auto* zone = msg ? dynamic_cast<ostrel_base::Integer*>(msg->getArgObject()) : nullptr;
            auto* word = msg ? dynamic_cast<ostrel_base::Integer*>(msg->getValueObject()) : nullptr;
            if (zone && word && msg->getPropertyId() == RuzirIdaveze::kPropZoneFlags)
                seen.emplace_back(zone->getValue(), word->getValue());
        }
        panel->seen.clear();
        return seen;
    };
    using Seen = std::vector<std::pair<int64_t, int64_t>>;

    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    beatCycle(m);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    panel->seen.clear();
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    ASSERT_NE(info->multiplyState, 0u);
    EXPECT_EQ(m->getZoneInfo(1)->getFlagWord(), 0x15u);
    EXPECT_EQ(m->getZoneInfo(0)->getFlagWord(), 0x7u);
    EXPECT_EQ(announced(), (Seen{{1, 0x15}}));
    beatCycle(m);
    // (What a cycle announced is gone with its pool: only the count is read.)
    EXPECT_EQ(panel->seen.size(), 0u) << "an unchanged word is not announced again";

    // Stopped (unquantised: at once), the bit is back.
    m->setBufferParm(RuzirIdaveze::kMultBufferQuantize, 0, ParamValue::fromInt(0));
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 0);
    ASSERT_EQ(info->multiplyState, 0u);
    EXPECT_EQ(m->getZoneInfo(1)->getFlagWord(), 0x17u);
    EXPECT_EQ(m->getZoneInfo(0)->getFlagWord(), 0x7u);
    EXPECT_EQ(announced(), (Seen{{1, 0x17}}));

    // Unlocked, a multiply leaves every zone's bit set.
    setInt(m, RuzirIdaveze::kLockToRecTap, 1, 0);
    setInt(m, RuzirIdaveze::kLoopMultiply, 0, 1);
    EXPECT_EQ(m->getZoneInfo(1)->getFlagWord(), 0x17u);
    EXPECT_EQ(announced(), Seen{});
    engine->bind();
    panel->release();
}

// --- waveform changes announced each interface tick ---

TEST_F(LooperTest, WaveformChangesAreAnnouncedInStepsOfMoreThanAHundredFramesAndAcrossTheWrap)
{
    RuzirIdaveze* m = looper(44100);
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    beatCycle(m);
    beatCycle(m);
    engine->bind();
    m->sendPendingParamChanges();
    EXPECT_EQ(audio->getWaveUpdateIndex(), 2 * kFrames - 4);
    audio->setRecIndex(2 * kFrames - 4 + 100);
    m->sendPendingParamChanges();
    EXPECT_EQ(audio->getWaveUpdateIndex(), 2 * kFrames - 4) << "a change of 100 frames waits";
    audio->setRecIndex(30);
    m->sendPendingParamChanges();
    EXPECT_EQ(audio->getWaveUpdateIndex(), 0u) << "the head wrapped: the rest up to the end, then from 0";
    audio->setRecIndex(300);
    m->sendPendingParamChanges();
    EXPECT_EQ(audio->getWaveUpdateIndex(), 300u);
}

// --- a recorded loop played by a zone ---

// Two bars at 120 bpm of a 1 kHz sine recorded by the looper (192,000 frames, closed on the
// beat), then played by a looping zone of that buffer for two and a half passes, at 64 and at
// 256 frames a cycle, the zone started three ways: by a note once the take is closed and saved,
// by "Play On Rec Stop", and by a note held from before the close (its voice moves to the closed
// take). The dispatcher answers meanwhile (the pass saved to its file). No jump fade is started
// (nothing asks for one), and no 2-ms stretch dips below half the sine's level, except at the
// loop's turn, where the take's own fade-in and closing fade-out meet.
TEST_F(LooperTest, AFreshlyRecordedLoopPlaysEveryPassWithoutAJumpOrADip)
{
    constexpr uint32_t kLoop = 192000;
    constexpr double kHz = 1000.0;
    constexpr uint32_t kWindow = 96; // 2 ms
    enum Start { kNoteAfterTheClose, kPlayOnRecStop, kNoteHeldAcrossTheClose };
    const char* const names[] = {"a note after the close", "Play On Rec Stop", "a note held across the close"};
    for (const Start how : {kNoteAfterTheClose, kPlayOnRecStop, kNoteHeldAcrossTheClose}) {
        for (const uint32_t frames : {64u, 256u}) {
            SCOPED_TRACE(::testing::Message() << frames << " frames a cycle, started by " << names[how]);
            RuzirIdaveze* m = looper(kLoop + 4 * kFrames, 0, 1);
            // The buffers stay made for 256 frames; a cycle uses `frames` of them.
            ASSERT_TRUE(context->setCycleFrames(frames));
            uint64_t at = 0;
            const double rate = context->getAudioSampleRate();
            const auto next = [&](int32_t beat) {
                input(m, [&](uint32_t i) { return float(0.5 * std::sin(2.0 * M_PI * kHz * double(at + i) / rate)); });
                context->setBeatStartFrame(beat < 0 ? -1 : beat / int32_t(kCtlRate));
                cycle(m);
                context->setBeatStartFrame(-1);
                at += frames;
            };
            for (int i = 0; i < 8; ++i)
                next(-1);
            fill(0.0f);
            audio->setRecIndex(0);
            setInt(m, RuzirIdaveze::kAudioOutput, 0, 1);
            setInt(m, RuzirIdaveze::kTrackPitch, 0, 1);
            setInt(m, RuzirIdaveze::kBoundsMode, 0, 1);
            if (how == kPlayOnRecStop)
                setInt(m, RuzirIdaveze::kPlayOnRecStop, 0, 1);
            setInt(m, RuzirIdaveze::kRecOn, 0, 1);
            const uint64_t start = at;
            while (at < start + kLoop) {
                if (how == kNoteHeldAcrossTheClose && at == start + kLoop - 16 * frames)
                    midi(m, 0, on(0, 60.0f));
                next(-1);
            }
            setInt(m, RuzirIdaveze::kRecBeatSync, 0, 1);
            setInt(m, RuzirIdaveze::kRecOn, 0, 0);
            next(0);
            ASSERT_EQ(audio->getRecordFlag(), 0u);
            ASSERT_EQ(audio->getNumFrames(), kLoop);
            if (how == kNoteAfterTheClose) {
                pump();
                midi(m, 0, on(0, 60.0f));
            }

            std::vector<float> heard;
            std::vector<size_t> turns; // output frames where the loop turned
            ostrel_node::AudioSampleNode* sample = nullptr;
            float last = -1.0f;
            while (heard.size() < size_t(kLoop) * 5 / 2) {
                input(m, [](uint32_t) { return 0.0f; });
                cycle(m);
                // The dispatcher answers now and then (the pass saved to its file).
                if (heard.size() % (64 * frames) == 0)
                    settle();
                const float* d = channel(m, 1, 0);
                ASSERT_NE(d, nullptr);
                if (!sample) {
                    ostrel_model::ZoneInfo* zone = m->getZoneInfo(0);
                    ostrel_node::SynthNode* voice =
                        zone && zone->getPolyNode() ? zone->getPolyNode()->getActiveVoice(0) : nullptr;
                    sample = voice ? dynamic_cast<ostrel_node::AudioSampleNode*>(voice->getSampleNode()) : nullptr;
                }
                const float now = sample ? sample->getPlayPosition() : -1.0f;
                if (last >= 0.0f && now < last)
                    turns.push_back(heard.size() + size_t(std::max(0.0f, sample->getLoopEndIndex() - last)));
                last = now;
                heard.insert(heard.end(), d, d + frames);
            }
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(sample->getNumFrames(), kLoop);
            EXPECT_EQ(sample->getPlayIncrement(), 1.0);
            // A held voice moves to the closed take once, with a jump; nothing else asks for one.
            EXPECT_EQ(sample->getJumpFadesStarted(), how == kNoteHeldAcrossTheClose ? 1u : 0u);

            const double level = rms(heard, 4800);
            EXPECT_GT(level, 0.3);
            EXPECT_GE(turns.size(), 2u);
            // The take fades in over its first cycle and out over its last: at a turn the
            // two fades meet, by design.
            const size_t margin = frames + 8 + kWindow;
            const auto nearTurn = [&](size_t w) {
                for (size_t t : turns)
                    if (w + kWindow + margin > t && w < t + margin)
                        return true;
                return false;
            };
            double lowest = 1.0;
            size_t lowestAt = 0;
            for (size_t w = 4800; w + kWindow <= heard.size(); w += kWindow / 2) {
                if (nearTurn(w))
                    continue;
                double sum = 0.0;
                for (size_t k = w; k < w + kWindow; ++k)
                    sum += double(heard[k]) * heard[k];
                const double window = std::sqrt(sum / kWindow);
                if (window < lowest) {
                    lowest = window;
                    lowestAt = w;
                }
            }
            EXPECT_GT(lowest, 0.5 * level) << "a dip at output frame " << lowestAt;
        }
    }
}

// --- the render thread makes no heap call ---

TEST_F(LooperTest, RecordOverdubMultiplyUndoAndRedoCyclesMakeNoHeapCallOrBlockingLock)
{
    RuzirIdaveze* m = looper(200000, 100000);
    input(m, [](uint32_t i) { return 0.1f * std::sin(float(i) * 0.03f); });
    // Passes to undo to, saved before the count starts.
    setInt(m, RuzirIdaveze::kRecOn, 0, 1);
    for (int i = 0; i < 40; ++i)
        beatCycle(m);
    setInt(m, RuzirIdaveze::kRecOn, 0, 0);
    setInt(m, RuzirIdaveze::kOverdub, 0, 1);
    beatCycle(m);
    setInt(m, RuzirIdaveze::kOverdub, 0, 0);
    pump();
    ASSERT_EQ(info->getHistory()->size(), 2u);
    ostrel_test::AllocCounts total;
    for (int i = 0; i < 1000; ++i) {
        engine->bind();
        const int phase = i % 200;
        ostrel_test::AllocCounter counter;
        if (phase == 0)
            m->setParamById(RuzirIdaveze::kOverdub, 0, ParamValue::fromInt(1), 1, 0, 0);
        if (phase == 40)
            m->setParamById(RuzirIdaveze::kOverdub, 0, ParamValue::fromInt(0), 1, 0, 0);
        if (phase == 50)
            m->setParamById(RuzirIdaveze::kLoopMultiply, 0, ParamValue::fromInt(1), 1, 0, 0);
        if (phase == 90)
            m->setParamById(RuzirIdaveze::kLoopMultiply, 0, ParamValue::fromInt(0), 1, 0, 0);
        if (phase == 150)
            m->setParamById(RuzirIdaveze::kLoopUndo, 0, ParamValue::fromInt(1), 1, 0, 0);
        if (phase == 170)
            m->setParamById(RuzirIdaveze::kLoopRedo, 0, ParamValue::fromInt(1), 1, 0, 0);
        context->setBeatStartFrame(phase % 50 == 0 ? 10 : -1);
        m->preRender(context);
        m->render(context);
        m->postRender(context);
        context->setBeatStartFrame(-1);
        total += counter.counts();
        if (phase % 10 == 9) {
            engine->domain->drainAutoreleasePool();
            pump();
        }
    }
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(total.total(), 0u) << total.describe();
    }
}

} // namespace
} // namespace ostrel_sampler_test
