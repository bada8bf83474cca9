// The waveform cache against a real sampler module in manual cycles: the cache's requests go to
// the module as 1721 and 1723 (the module appends the buffer's audio, the real dispatcher cuts
// the points) and the answers 1722 and 1724 are handed back, as the buffer panel does. The
// buffer holds a 3-second sine made by sox; the points are checked against the file read with
// libsndfile.

#include "module/sampler/SamplerPlayFixture.h"

#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudioNg.h"

#include <sndfile.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::ParamValueArray;
using ostrel_base::StandardMessage;
using ostrel_model::MediaBuffer;
using ostrel_oc_ctl::ZCAudioCacheCtlr;

constexpr ostrel_base::EntityId kWavePanel{9, 0, 1, 1};

struct WaveAsk {
    uint32_t type;
    std::vector<int32_t> values;
    uint32_t frames;
};

class WaveRoundTripTest : public SamplerPlayTest, public ostrel_oc_ctl::ZCAudioCacheDelegate {
protected:
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t frames) override
    {
        pending.push_back({1721, {0, int32_t(segment), int32_t(zoom), int32_t(segmentSize)}, frames});
    }
    void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment, uint32_t frames) override
    {
        pending.push_back(
            {1723, {0, int32_t(start), int32_t(size), int32_t(zoom), int32_t(segment), int32_t(frames)}, frames});
        updates.push_back(pending.back());
    }

    // Every request to the module, its answer back into the cache, until none is left.
    void pump(RuzirIdaveze* m, ZCAudioCacheCtlr& cache)
    {
        while (!pending.empty()) {
            const WaveAsk ask = pending.front();
            pending.pop_front();
            engine->bind();
            ArrayList* list = ArrayList::create(engine->mm, 4);
            ParamValueArray* v = ParamValueArray::create(engine->mm, 8);
            for (int32_t i : ask.values)
                v->addInt(i);
            list->add(v);
            MediaBuffer* points = MediaBuffer::create(engine->mm, MediaBuffer::kMediaAudio, 4, ask.frames);
            m->handleEvent(StandardMessage::create(engine->mm, ask.type, kWavePanel, m->getEntityId(), list, points),
                           nullptr, nullptr);
            settle();
            auto answers = ui->keptOfType(ask.type + 1);
            ASSERT_GT(answers.size(), answered[ask.type]);
            auto* msg = dynamic_cast<StandardMessage*>(answers[answered[ask.type]++]);
            ASSERT_NE(msg, nullptr);
            auto* back = dynamic_cast<ArrayList*>(msg->getArgObject());
            auto* numbers = back ? dynamic_cast<ParamValueArray*>(back->get(0)) : nullptr;
            auto* buffer = MediaBuffer::cast(msg->getValueObject());
            ASSERT_NE(numbers, nullptr);
            ASSERT_NE(buffer, nullptr);
            auto at = [&](uint32_t i) { return uint32_t(numbers->getValue(i).asInt()); };
            if (ask.type == 1721)
                cache.updateAudioWaveSegment(buffer, at(1), at(2), true);
            else
                cache.handleAudioWaveUpdateFrom(at(1), at(2), at(3), at(4), buffer, at(5));
        }
    }

    // The file's frames, read with libsndfile.
    static std::vector<float> readFrames(const std::string& path)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr);
        std::vector<float> frames(size_t(info.frames));
        if (f) {
            sf_readf_float(f, frames.data(), info.frames);
            sf_close(f);
        }
        return frames;
    }
    // The extremes (from 0) of each run of `stride` frames of the file, from frame `from`.
    static void expectPoints(const std::vector<float>& audio, const float* seg, uint64_t firstFrame, uint32_t stride,
                             uint32_t fromPoint, uint32_t toPoint)
    {
        for (uint32_t k = fromPoint; k < toPoint; ++k) {
            const uint64_t a = firstFrame + uint64_t(k) * stride;
            const uint64_t b = std::min<uint64_t>(a + stride, audio.size());
            float lo = 0, hi = 0;
            for (uint64_t i = a; i < b; ++i) {
                lo = std::min(lo, audio[i]);
                hi = std::max(hi, audio[i]);
            }
            ASSERT_FLOAT_EQ(seg[2 * k], lo) << k;
            ASSERT_FLOAT_EQ(seg[2 * k + 1], hi) << k;
        }
    }

    std::deque<WaveAsk> pending;
    std::vector<WaveAsk> updates;
    std::map<uint32_t, size_t> answered;
};

TEST_F(WaveRoundTripTest, CoarsestPictureAndAChangedSecondComeFromTheModule)
{
    RuzirIdaveze* m = player(1);
    const std::string path = sox("sine3.wav", "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth 3 sine 440");
    load(m, 0, path);
    const std::vector<float> audio = readFrames(path);
    ASSERT_EQ(audio.size(), 132300u);
    ASSERT_NE(m->getBufferAudio(0), nullptr);
    ASSERT_EQ(m->getBufferAudio(0)->getNumFrames(), 132300u);

    // The cache belongs to the interface domain, as the buffer panel that holds it.
    ui->bind();
    auto owned = std::make_unique<ZCAudioCacheCtlr>(QStringLiteral("Sampler"), m->getEntityId(), nullptr,
                                                    QStringLiteral("Zx"));
    ZCAudioCacheCtlr& cache = *owned;
    cache.setDelegate(this);
    ostrel_oc_ctl::ZVAudioWaveView view(QRectF(0, 0, 1010, 120), nullptr);
    view.setDataSource(&cache);
    cache.setAudioWaveView(&view);

    cache.updateForNewWaveform(132300);
    ASSERT_EQ(cache.maxZoomLevel(), 6u);
    pump(m, cache);
    // The coarsest level: a point per 64 frames, 2068 points.
    uint32_t valid = 0;
    const float* top = cache.getSegmentBufferForZoom(6, 0, nullptr, &valid);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(valid, 2 * 2068u - 2);
    expectPoints(audio, top, 0, 64, 0, 2068);

    // Segment 2 of level 3 is drawn, then the view moves on to segment 1.
    view.setZoomStart(50);
    view.setZoomEnd(60);
    pump(m, cache);
    ASSERT_EQ(cache.currZoomLevel(), 3u);
    ASSERT_NE(cache.getSegmentBufferForZoom(3, 2), nullptr);
    view.setZoomStart(30);
    view.setZoomEnd(40);
    pump(m, cache);
    ASSERT_EQ(cache.minSegmentIndex(), 1u);
    const float* seg1 = cache.getSegmentBufferForZoom(3, 1);
    ASSERT_NE(seg1, nullptr);
    expectPoints(audio, seg1, 32768, 8, 0, 4096);

    // Blank the cached segment so the update has to put every point back where it belongs.
    std::vector<float> zeros(8192, 0.0f);
    cache.updateAudioWaveSegmentValues(zeros.data(), 8192, 8190, 1, 3);
    updates.clear();
    // The module reports the second second changed (property 1503: start, size, total).
    cache.updateWaveCacheFromStart(44100, 44100, 132300);
    // The coarsest level and the seen segment are refreshed; the unseen one is dropped.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].values[3], 6);
    EXPECT_EQ(updates[1].values[3], 3);
    EXPECT_EQ(updates[1].values[4], 1);
    bool requested = true;
    cache.getSegmentBufferForZoom(3, 2, &requested);
    EXPECT_FALSE(requested);
    pump(m, cache);
    seg1 = cache.getSegmentBufferForZoom(3, 1);
    ASSERT_NE(seg1, nullptr);
    // Frame 44096 (the range's start on the stride) is point 1416 of segment 1; the last
    // point lies past the segment's frame count (8190) and is not patched.
    expectPoints(audio, seg1, 32768, 8, 1416, 4095);
    for (uint32_t k = 0; k < 1416; ++k)
        ASSERT_EQ(seg1[2 * k + 1], 0.0f) << k;
    top = cache.getSegmentBufferForZoom(6, 0);
    expectPoints(audio, top, 0, 64, 0, 2067);
    view.setDataSource(nullptr);
    ui->bind();
    owned.reset();
}

// An answer whose buffer holds fewer values than the segment it claims: only those are read,
// the rest of the segment stays empty, and an update with too few values is placed as far as
// it goes.
TEST_F(WaveRoundTripTest, ShortAnswersAreReadAsFarAsTheyGo)
{
    ui->bind();
    auto cache = std::make_unique<ZCAudioCacheCtlr>(QStringLiteral("Sampler"), kWavePanel, nullptr,
                                                    QStringLiteral("Zx"));
    cache->setDelegate(this);
    cache->updateForNewWaveform(100000);
    MediaBuffer* shortOne = MediaBuffer::create(ui->mm, MediaBuffer::kMediaAudio, 4, 10);
    auto* v = static_cast<float*>(shortOne->getData());
    for (int i = 0; i < 10; ++i)
        v[i] = i % 2 ? 0.5f : -0.5f;
    cache->updateAudioWaveSegment(shortOne, 0, 5, true);
    uint32_t valid = 0;
    const float* seg = cache->getSegmentBufferForZoom(5, 0, nullptr, &valid);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(valid, 10u);
    EXPECT_EQ(seg[9], 0.5f);
    EXPECT_EQ(seg[11], 0.0f);
    // An update claiming 100 points with 3 pairs present.
    MediaBuffer* fewer = MediaBuffer::create(ui->mm, MediaBuffer::kMediaAudio, 4, 6);
    auto* u = static_cast<float*>(fewer->getData());
    for (int i = 0; i < 6; ++i)
        u[i] = i % 2 ? 0.25f : -0.25f;
    cache->handleAudioWaveUpdateFrom(0, 3200, 5, 0, fewer, 202);
    seg = cache->getSegmentBufferForZoom(5, 0);
    EXPECT_EQ(seg[1], 0.25f);
    EXPECT_EQ(seg[5], 0.25f);
    EXPECT_EQ(seg[7], 0.5f);
    cache.reset();
    ui->domain->drainAutoreleasePool();
}

} // namespace
} // namespace ostrel_sampler_test
