// The waveform cache on its own, with a delegate that records what it is asked: the level and
// key tables, the segment edges of a window, both fill rules on known arrays, where updates of
// segments land, a missing segment drawn from the coarser level and asked for once, a changed
// range refreshing only what is seen, and the memory cap.

#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"


#include <gtest/gtest.h>

#include <QPointF>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCAudioCacheCtlr;
using ostrel_oc_ctl::ZCAudioCacheDelegate;

struct CacheAsk {
    bool update;
    uint32_t start, size, zoom, segment, frames;
};

class CacheAskRecorder : public ZCAudioCacheDelegate {
public:
    std::vector<CacheAsk> asks;
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t frames) override
    {
        asks.push_back({false, 0, segmentSize, zoom, segment, frames});
    }
    void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment, uint32_t frames) override
    {
        asks.push_back({true, start, size, zoom, segment, frames});
    }
    size_t segmentAsks(uint32_t zoom, uint32_t segment) const
    {
        size_t n = 0;
        for (const CacheAsk& a : asks)
            n += (!a.update && a.zoom == zoom && a.segment == segment) ? 1 : 0;
        return n;
    }
};

struct CacheBench {
    CacheBench() : cache(QStringLiteral("Sampler"), ostrel_base::EntityId{9, 0, 7, 1}, nullptr, QStringLiteral("Zx"))
    {
        cache.setDelegate(&asks);
    }
    // A whole segment of constant extents.
    void give(uint32_t zoom, uint32_t segment, float lower, float upper, uint32_t valid = 8190)
    {
        std::vector<float> v(8192);
        for (size_t k = 0; k < v.size(); k += 2) {
            v[k] = lower;
            v[k + 1] = upper;
        }
        cache.updateAudioWaveSegmentValues(v.data(), uint32_t(v.size()), valid, segment, zoom);
    }
    CacheAskRecorder asks;
    ZCAudioCacheCtlr cache;
};

TEST(ZCAudioCacheLevels, MaximumLevelStrideAndKeys)
{
    struct LenRow {
        uint64_t frames;
        uint32_t level;
    };
    const LenRow lens[] = {{1, 1}, {8192, 1}, {8193, 2}, {16384, 2}, {16385, 3}, {48000ull * 3600, 16}};
    for (const LenRow& r : lens)
        EXPECT_EQ(ZCAudioCacheCtlr::calcMaxZoomLevelForLength(r.frames), r.level) << r.frames;

    CacheBench b;
    b.cache.updateForNewWaveform(48000u * 3600u);
    ASSERT_EQ(b.cache.maxZoomLevel(), 16u);
    struct StrideRow {
        double spp;
        uint32_t level;
    };
    // The largest power of two below the samples per pixel, never below 1 nor above the maximum.
    const StrideRow strides[] = {{0.3, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {100, 6},
                                 {1 << 16, 15}, {(1 << 16) + 1, 16}, {1e9, 16}};
    for (const StrideRow& r : strides)
        EXPECT_EQ(b.cache.calcZoomLevelForStride(r.spp), r.level) << r.spp;
    // A short buffer: the answer stays at its only level.
    b.cache.updateForNewWaveform(8000);
    EXPECT_EQ(b.cache.calcZoomLevelForStride(1000), 1u);

    uint32_t z = 0, s = 0;
    EXPECT_EQ(ZCAudioCacheCtlr::waveKeyForZoom(7, 0), 7u);
    EXPECT_EQ(ZCAudioCacheCtlr::waveKeyForZoom(3, 41), 41003u);
    ZCAudioCacheCtlr::fromWaveKey(41003, &z, &s);
    EXPECT_EQ(z, 3u);
    EXPECT_EQ(s, 41u);
    EXPECT_EQ(ZCAudioCacheCtlr::sampLenForZoomLevel(1), 8192u);
}

TEST(ZCAudioCacheLevels, SegmentIntersectionTable)
{
    CacheBench b;
    // Segment 2 of level 1 covers frames [16384, 24576).
    const uint64_t key = ZCAudioCacheCtlr::waveKeyForZoom(1, 2);
    struct Row {
        uint64_t a, b;
        bool meets;
    };
    const Row rows[] = {{0, 100, false},         {0, 16384, true},         {16384, 16385, true},
                        {20000, 21000, true},    {24575, 30000, true},     {24576, 30000, true},
                        {24577, 30000, false},   {10000, 40000, true}};
    for (const Row& r : rows)
        EXPECT_EQ(b.cache.segmentKeyIntersects(key, r.a, r.b), r.meets) << r.a << ".." << r.b;
}

TEST(ZCAudioCacheLevels, NewWaveformAsksTheCoarsestSegmentAndEmptiesTheCache)
{
    CacheBench b;
    b.cache.updateForNewWaveform(100000);
    ASSERT_EQ(b.asks.asks.size(), 1u);
    EXPECT_EQ(b.asks.asks[0].zoom, 5u);
    EXPECT_EQ(b.asks.asks[0].segment, 0u);
    EXPECT_EQ(b.asks.asks[0].size, 4096u);
    EXPECT_EQ(b.asks.asks[0].frames, 8192u);
    // Drawn before the answer: a flat line, and no second ask.
    std::vector<QPointF> pts(200, QPointF(0, -1));
    b.cache.fillAudioPoints(pts.data(), 200, 0, 100, 7, 3);
    EXPECT_EQ(b.asks.asks.size(), 1u);
    EXPECT_EQ(pts[199].y(), 7.0);
    b.give(5, 0, -0.5f, 0.5f);
    b.give(1, 3, -0.5f, 0.5f);
    EXPECT_EQ(b.cache.entryCount(), 2u);
    // A change of the whole buffer is a new waveform.
    b.cache.updateWaveCacheFromStart(0, 90000, 90000);
    // Only the placeholder of the new coarsest segment is left.
    EXPECT_EQ(b.cache.entryCount(), 1u);
    EXPECT_EQ(b.cache.heldBytes(), 0u);
    bool requested = false;
    EXPECT_EQ(b.cache.getSegmentBufferForZoom(5, 0, &requested), nullptr);
    EXPECT_TRUE(requested);
    EXPECT_EQ(b.cache.waveformLenInSamp(), 90000u);
    EXPECT_EQ(b.asks.asks.size(), 2u);
    // Answers for levels or places the buffer lacks are dropped.
    b.give(9, 0, -1, 1);
    b.give(1, 40, -1, 1);
    EXPECT_EQ(b.cache.entryCount(), 1u);
    EXPECT_EQ(b.cache.heldBytes(), 0u);
}

// The edges a window's segments are filled with: recorded by answering nothing and reading the
// requests the first fill makes at the finest level.
TEST(ZCAudioCacheFill, WindowSegmentEdges)
{
    struct Row {
        uint32_t frames;
        float zs, ze;
        uint32_t columns;
        uint32_t level, first, last;
    };
    const Row rows[] = {
        {48000u * 3600u, 0, 100, 1000, 16, 0, 0}, // the whole hour: the coarsest segment
        {1000000, 0, 100, 1000, 8, 0, 0},         // 1000 spp, beyond the coarsest level (8)
        {1000000, 50, 60, 1000, 6, 1, 2},         // 100 spp: stride 64, 262144 frames a segment
        {200000, 0, 100, 1000, 6, 0, 0},
        {200000, 40, 41, 1000, 1, 9, 10},         // 2 spp: level 1, 8192 frames a segment
        {200000, 5, 5, 1000, 1, 1, 1},            // equal ends: at least 0.01 % wide
        {200000, 60, 50, 1000, 4, 1, 1},          // reversed: drawn as 50 to 60
        {131072, 90, 100, 500, 4, 1, 1},          // ends on the buffer's end: no segment past it
    };
    for (const Row& r : rows) {
        CacheBench b;
        b.cache.updateForNewWaveform(r.frames);
        std::vector<QPointF> pts(2 * r.columns, QPointF(0, 0));
        b.cache.fillAudioPoints(pts.data(), uint32_t(pts.size()), r.zs, r.ze, 10, 5);
        SCOPED_TRACE(testing::Message() << r.frames << " " << r.zs << ".." << r.ze);
        EXPECT_EQ(b.cache.currZoomLevel(), r.level);
        EXPECT_EQ(b.cache.minSegmentIndex(), r.first);
        EXPECT_EQ(b.cache.maxSegmentIndex(), r.last);
        // Nothing cached yet: a flat line at the base, every point finite.
        for (const QPointF& p : pts)
            ASSERT_EQ(p.y(), 10.0);
    }
}

TEST(ZCAudioCacheFill, SeveralPointsAPixelTakeTheirExtremes)
{
    CacheBench b;
    b.cache.updateForNewWaveform(8000);
    std::vector<float> v(8192, 0.0f);
    for (int k = 0; k < 8; ++k) {
        v[size_t(2 * k)] = -0.1f * float(k + 1);
        v[size_t(2 * k + 1)] = 0.1f * float(k + 1);
    }
    v[9] = NAN; // point 4's upper value is damaged
    b.cache.updateAudioWaveSegmentValues(v.data(), 8192, 8190, 0, 1);
    std::vector<QPointF> pts(8, QPointF(0, -1));
    // Points 0 to 7 over pixels 0 to 4: two points a pixel.
    b.cache.fillAudioPointsSegment(pts.data(), 8, 1, 0, false, 0, 4, 0, 8, 50, 100);
    // Extremes start at 0: pixel 0 holds points 0 and 1 (-0.2 .. 0.2), pixel 1 points 2 and 3.
    // A NaN loses to any number in the extremes.
    const double want[8] = {30, 70, 10, 90, -10, 110, -30, 130};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(pts[size_t(i)].y(), want[i], 1e-4) << i;
}

// Shares of points rounded down leave the window's last column without a full share: it still
// gets a picture, never the one an earlier window left there.
TEST(ZCAudioCacheFill, LastColumnIsNeverLeftOver)
{
    struct Row {
        float zs, ze;
        uint32_t columns;
    };
    const Row rows[] = {{0, 100, 10}, {25, 75, 400}, {0, 100, 999}, {10, 11, 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.zs << ".." << r.ze << " over " << r.columns);
        CacheBench b;
        b.cache.updateForNewWaveform(960000);
        b.give(b.cache.maxZoomLevel(), 0, -0.5f, 0.5f);
        std::vector<QPointF> pts(2 * r.columns, QPointF(0, -999));
        b.cache.fillAudioPoints(pts.data(), uint32_t(pts.size()), r.zs, r.ze, 0, 100);
        for (size_t i = 0; i < pts.size(); ++i)
            ASSERT_NEAR(std::fabs(pts[i].y()), 50.0, 1e-3) << i;
    }
}

TEST(ZCAudioCacheFill, OnePointSpreadOverSeveralPixels)
{
    CacheBench b;
    b.cache.updateForNewWaveform(8000);
    std::vector<float> v(8192, 0.0f);
    for (int k = 0; k < 4; ++k) {
        v[size_t(2 * k)] = -0.1f * float(k + 1);
        v[size_t(2 * k + 1)] = 0.1f * float(k + 1);
    }
    v[3] = INFINITY; // point 1's upper value is damaged: drawn on the centre line
    // Only two points are valid (frame count 4).
    b.cache.updateAudioWaveSegmentValues(v.data(), 8192, 4, 0, 1);
    std::vector<QPointF> pts(10, QPointF(0, -1));
    // Points 0 and 1 over pixels 0 to 4: half a point a pixel.
    b.cache.fillAudioPointsSegment(pts.data(), 10, 1, 0, false, 0, 4, 0, 2, 50, 100);
    const double want[10] = {40, 60, 40, 60, 30, 50, 30, 50, 50, 50};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(pts[size_t(i)].y(), want[i], 1e-4) << i;
}

TEST(ZCAudioCacheFill, FewerSamplesThanColumnsSpreadFromLevelOne)
{
    CacheBench b;
    b.cache.updateForNewWaveform(1000);
    std::vector<float> v(8192, 0.0f);
    for (int k = 0; k < 500; ++k) {
        v[size_t(2 * k)] = k < 250 ? -0.25f : -0.75f;
        v[size_t(2 * k + 1)] = k < 250 ? 0.25f : 0.75f;
    }
    b.cache.updateAudioWaveSegmentValues(v.data(), 8192, 998, 0, 1);
    // 100 frames (50 points) over 400 columns.
    std::vector<QPointF> pts(800, QPointF(0, -1));
    b.cache.fillAudioPoints(pts.data(), 800, 45, 55, 0, 100);
    EXPECT_EQ(b.cache.currZoomLevel(), 1u);
    // Frames 450 to 550: points 225 to 274, the change at point 250 half-way across.
    EXPECT_NEAR(pts[0].y(), -25, 1e-3);
    EXPECT_NEAR(pts[1].y(), 25, 1e-3);
    EXPECT_NEAR(pts[2 * 150].y(), -25, 1e-3);
    EXPECT_NEAR(pts[2 * 300].y(), -75, 1e-3);
    EXPECT_NEAR(pts[2 * 399 + 1].y(), 75, 1e-3);
    EXPECT_NEAR(pts[2 * 190 + 1].y(), 25, 1e-3);
    EXPECT_NEAR(pts[2 * 210 + 1].y(), 75, 1e-3);
    for (const QPointF& p : pts)
        ASSERT_TRUE(std::isfinite(p.y()));
}

TEST(ZCAudioCacheUpdates, PointsLandInTheirSegment)
{
    struct Row {
        const char* name;
        uint32_t segment;
        uint32_t valid;
        uint32_t start, size;
        int firstPoint, lastPoint; // written, inclusive; -1: none
    };
    const Row rows[] = {
        {"segment 0", 0, 8190, 100, 40, 50, 69},
        {"segment 3", 3, 8190, 3 * 8192 + 100, 40, 50, 69},
        {"before segment 3", 3, 8190, 3 * 8192 - 20, 40, 0, 9},
        {"past the buffer's end", 0, 100, 180, 40, -1, -1},
        {"across the buffer's end", 0, 100, 80, 100, 40, 49},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CacheBench b;
        b.cache.updateForNewWaveform(100000);
        b.give(1, r.segment, 0, 0, r.valid);
        // The answer holds one point more than the range: the last must not be placed.
        std::vector<float> vals(r.size + 2);
        for (size_t k = 0; k < vals.size(); k += 2) {
            vals[k] = -1.0f;
            vals[k + 1] = 1.0f;
        }
        b.cache.handleAudioWaveUpdateValues(r.start, r.size, 1, r.segment, vals.data(), uint32_t(vals.size()));
        uint32_t n = 0;
        const float* seg = b.cache.getSegmentBufferForZoom(1, r.segment, nullptr, &n);
        ASSERT_NE(seg, nullptr);
        for (int p = 0; p < 4096; ++p) {
            const bool written = r.firstPoint >= 0 && p >= r.firstPoint && p <= r.lastPoint;
            ASSERT_EQ(seg[2 * p + 1], written ? 1.0f : 0.0f) << p;
        }
    }
}

TEST(ZCAudioCacheFill, MissingSegmentDrawsCoarserAndIsAskedOnce)
{
    CacheBench b;
    b.cache.updateForNewWaveform(480000);
    ASSERT_EQ(b.cache.maxZoomLevel(), 7u);
    b.give(7, 0, -0.5f, 0.5f);
    b.asks.asks.clear();
    std::vector<QPointF> pts(2000);
    for (int round = 0; round < 3; ++round)
        b.cache.fillAudioPoints(pts.data(), 2000, 0, 10, 0, 100);
    EXPECT_EQ(b.cache.currZoomLevel(), 5u);
    EXPECT_EQ(b.asks.segmentAsks(5, 0), 1u);
    EXPECT_EQ(b.asks.asks.size(), 1u);
    // The coarser picture at once, everywhere.
    EXPECT_NEAR(pts[0].y(), -50, 1e-3);
    EXPECT_NEAR(pts[1999].y(), 50, 1e-3);
    bool requested = false;
    EXPECT_EQ(b.cache.getSegmentBufferForZoom(5, 0, &requested), nullptr);
    EXPECT_TRUE(requested);
    // The answer brings the finer picture.
    b.give(5, 0, -0.25f, 0.25f);
    b.cache.fillAudioPoints(pts.data(), 2000, 0, 10, 0, 100);
    EXPECT_NEAR(pts[0].y(), -25, 1e-3);
    EXPECT_NEAR(pts[1001].y(), 25, 1e-3);
    EXPECT_EQ(b.asks.asks.size(), 1u);
}

TEST(ZCAudioCacheUpdates, ChangedRangeRefreshesTheVisibleAndDropsTheRest)
{
    CacheBench b;
    ostrel_oc_ctl::ZVAudioWaveView view(QRectF(0, 0, 1010, 100), nullptr);
    b.cache.setAudioWaveView(&view);
    b.cache.updateForNewWaveform(480000);
    b.give(7, 0, -0.5f, 0.5f);
    view.setZoomStart(0);
    view.setZoomEnd(10);
    // A window at level 5 (stride 32, 131072 frames a segment): segment 0 is drawn.
    std::vector<QPointF> pts(2000);
    b.cache.fillAudioPoints(pts.data(), 2000, 0, 10, 0, 100);
    ASSERT_EQ(b.cache.currZoomLevel(), 5u);
    b.give(5, 0, -0.25f, 0.25f);
    b.give(5, 2, -0.25f, 0.25f); // cached earlier, out of sight now
    b.give(4, 0, -0.25f, 0.25f); // another level
    b.asks.asks.clear();
    // One second changed inside segment 0 of level 5 and segment 0 of level 4.
    b.cache.updateWaveCacheFromStart(1000, 48000, 480000);
    ASSERT_EQ(b.asks.asks.size(), 2u);
    EXPECT_TRUE(b.asks.asks[0].update);
    EXPECT_EQ(b.asks.asks[0].zoom, 7u);
    // Started on the level's stride: 1000 is 896 at stride 128.
    EXPECT_EQ(b.asks.asks[0].start, 896u);
    EXPECT_EQ(b.asks.asks[0].size, 48104u);
    EXPECT_EQ(b.asks.asks[0].frames, 48104u * 2 / 128 + 2);
    EXPECT_EQ(b.asks.asks[1].zoom, 5u);
    EXPECT_EQ(b.asks.asks[1].segment, 0u);
    EXPECT_EQ(b.asks.asks[1].start, 992u);
    // Level 4 is not drawn: dropped so that it is asked for again when needed. Segment 2 of
    // level 5 does not meet the range and stays.
    bool requested = true;
    b.cache.getSegmentBufferForZoom(4, 0, &requested);
    EXPECT_FALSE(requested);
    EXPECT_NE(b.cache.getSegmentBufferForZoom(5, 2), nullptr);
}

TEST(ZCAudioCacheMemory, FinerLevelsStayWithinTheCap)
{
    CacheBench b;
    b.cache.updateForNewWaveform(48000u * 60u);
    const uint32_t top = b.cache.maxZoomLevel();
    b.give(top, 0, -1, 1);
    b.cache.setCapBytes(10 * ZCAudioCacheCtlr::kSegmentBytes);
    for (uint32_t s = 0; s < 40; ++s) {
        b.give(1, s, -0.5f, 0.5f);
        // Segment 0 is drawn all along: it is the last to go.
        std::vector<QPointF> pts(200);
        b.cache.fillAudioPointsSegment(pts.data(), 200, 1, 0, false, 0, 99, 0, 4096, 0, 1);
    }
    EXPECT_EQ(b.cache.heldBytes(), 11 * ZCAudioCacheCtlr::kSegmentBytes);
    EXPECT_NE(b.cache.getSegmentBufferForZoom(top, 0), nullptr);
    EXPECT_NE(b.cache.getSegmentBufferForZoom(1, 0), nullptr);
    EXPECT_NE(b.cache.getSegmentBufferForZoom(1, 39), nullptr);
    EXPECT_EQ(b.cache.getSegmentBufferForZoom(1, 1), nullptr);
    EXPECT_EQ(b.cache.getSegmentBufferForZoom(1, 29), nullptr);
    EXPECT_NE(b.cache.getSegmentBufferForZoom(1, 31), nullptr);
}

} // namespace
