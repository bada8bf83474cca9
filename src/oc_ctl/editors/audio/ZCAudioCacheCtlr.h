// ZCAudioCacheCtlr: the waveform cache of one sample buffer's panel. It keeps pictures of the
// buffer at several zoom levels (level z: one point, the lowest and highest sample value, per 2^z
// frames), each cut into segments of 4096 points, and fills the point arrays the waveform views
// draw. Missing segments are asked of the delegate once (a placeholder marks the request) and
// drawn from the next coarser level meanwhile, so drawing never waits; the coarsest level's one
// segment covers the whole buffer.
//
// The delegate (the buffer panel) turns a request into an event to the sampler module and hands
// the answer back; the request's point buffer belongs to the request, and the answer's values are
// copied into the cache here. Finer levels are held within a memory cap (least recently drawn
// dropped first); the coarsest level's segment is always kept.
//
// Threads: interface thread only (requests leave and answers arrive as events of that domain).
#pragma once

#include "oc_ctl/editors/audio/ZVAudioView.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"

#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel_model {
class MediaBuffer;
}

namespace ostrel_oc_ctl {

class ZVAudioOverview;
class ZVAudioWaveView;

// What the cache asks its panel for. `bufferFrames` is the size of the point buffer the request
// must carry (two values a point, plus slack); the panel makes it and keeps it with the request.
class ZCAudioCacheDelegate {
public:
    virtual ~ZCAudioCacheDelegate() = default;
    // Segment `segment` of level `zoom`: `segmentSize` points.
    virtual void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t segmentSize, uint32_t bufferFrames) = 0;
    // The points of frames [start, start + size) at level `zoom`, for the cached segment `segment`.
    virtual void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                   uint32_t bufferFrames) = 0;
};

class ZCAudioCacheCtlr : public ZCBindingCtlr, public ZVAudioDataSource {
public:
    static constexpr uint32_t kSegmentPoints = 4096;
    static constexpr uint32_t kSegmentFrames = 2 * kSegmentPoints;
    static constexpr size_t kSegmentBytes = kSegmentFrames * sizeof(float);
    static constexpr size_t kDefaultCapBytes = size_t(64) << 20;
    // Deepest level a 32-bit frame count can need (2^19 × 4096 frames > 2^31).
    static constexpr uint32_t kMaxLevel = 20;

    ZCAudioCacheCtlr(const QString& moduleName, const ostrel_base::EntityId& eid, ZCController* parent,
                     const QString& refStr);
    ~ZCAudioCacheCtlr() override;

    void setDelegate(ZCAudioCacheDelegate* delegate) { delegate_ = delegate; }
    void setAudioOverview(ZVAudioOverview* view) { audioOverview_ = view; }
    void setAudioWaveView(ZVAudioWaveView* view) { audioWaveView_ = view; }
    // Bytes the finer levels may hold (the coarsest level's segment is not counted).
    void setCapBytes(size_t bytes) { capBytes_ = bytes; }
    size_t capBytes() const { return capBytes_; }

    // ---- levels and keys ----
    static uint64_t waveKeyForZoom(uint32_t zoom, uint32_t segment) { return zoom + 1000ull * segment; }
    static void fromWaveKey(uint64_t key, uint32_t* zoom, uint32_t* segment)
    {
        *zoom = uint32_t(key % 1000);
        *segment = uint32_t(key / 1000);
    }
    static uint64_t strideForZoomLevel(uint32_t zoom) { return uint64_t(1) << zoom; }
    static uint64_t sampLenForZoomLevel(uint32_t zoom) { return strideForZoomLevel(zoom) * kSegmentPoints; }
    static uint32_t calcMaxZoomLevelForLength(uint64_t frames);
    // The level whose stride is the largest power of two below `samplesPerPixel` (at least 1,
    // at most the maximum level).
    uint32_t calcZoomLevelForStride(double samplesPerPixel) const;

    // ---- the buffer's changes ----
    void updateForNewWaveform(uint32_t frames);
    void updateWaveCacheFromStart(uint32_t start, uint32_t size, uint32_t totalSize);

    // ---- requests and answers ----
    void requestWaveSegment(uint32_t segment, uint32_t zoom);
    void requestWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment);
    // The cached values of a segment (null for none or a placeholder); `requested` is set when
    // any entry exists for the key.
    const float* getSegmentBufferForZoom(uint32_t zoom, uint32_t segment, bool* requested = nullptr,
                                         uint32_t* validFrames = nullptr) const;
    // A requested segment arrived: its values are copied (only the frames the buffer holds).
    void updateAudioWaveSegment(const ostrel_model::MediaBuffer* buffer, uint32_t segment, uint32_t zoom,
                                bool newFlag);
    void updateAudioWaveSegmentValues(const float* values, uint32_t valueCount, uint32_t validFrames,
                                      uint32_t segment, uint32_t zoom);
    // An update arrived: its points are placed into the cached segment where they belong.
    void handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                   const ostrel_model::MediaBuffer* buffer, uint32_t buffSize);
    void handleAudioWaveUpdateValues(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                     const float* values, uint32_t valueCount);

    // ---- visibility ----
    // Whether a segment and the frame range [start, end] meet.
    bool segmentKeyIntersects(uint64_t key, uint64_t start, uint64_t end) const;
    bool segmentIsVisible(uint64_t key) const;

    // ---- the views' data source ----
    // y values of `size` points (a pair per pixel column) for the window [zoomStart, zoomEnd]
    // (percent of the buffer); x values are the view's.
    void fillAudioPoints(QPointF* points, uint32_t size, float zoomStart, float zoomEnd, float yBase,
                         float yScale) override;
    void fillAudioPointsSegment(QPointF* points, uint32_t size, uint32_t zoom, uint32_t segment, bool fetchIfNeeded,
                                int32_t startPoint, int32_t endPoint, int32_t segStartIndex, int32_t segEndIndex,
                                float yBase, float yScale);
    // From the coarsest segment only.
    void fillAudioPoints1(QPointF* points, uint32_t size, float zoomStart, float zoomEnd, float yBase, float yScale);

    void handleEvent(ostrel_base::Event* event) override;
    // Walks the keys (a diagnostic that prints nothing).
    size_t printCache() const;

    // ---- state ----
    uint32_t waveformLenInSamp() const { return waveformLenInSamp_; }
    uint32_t maxZoomLevel() const { return maxZoomLevel_; }
    uint32_t currZoomLevel() const { return currZoomLevel_; }
    uint32_t minSegmentIndex() const { return minSegmentIndex_; }
    uint32_t maxSegmentIndex() const { return maxSegmentIndex_; }
    size_t entryCount() const { return cache_.size(); }
    // Bytes of segment values held, the coarsest level's included.
    size_t heldBytes() const { return heldSegments_ * kSegmentBytes; }
    // The window drawing uses for a pair of zoom values: ordered, within 0 to 100, at least
    // 0.01 % wide.
    static std::pair<double, double> orderedWindow(float zoomStart, float zoomEnd);

private:
    struct Segment {
        std::vector<float> values; // empty: requested, not received
        uint32_t validFrames = 0;
        uint64_t lastDrawn = 0;
    };
    void forget(uint64_t key);
    void touch(uint64_t key, Segment& seg);
    void enforceCap(uint64_t keep);
    void redrawViews(bool overview);
    float yOf(float v, float yBase, float yScale) const;

    ZCAudioCacheDelegate* delegate_ = nullptr;
    ZVAudioOverview* audioOverview_ = nullptr;
    ZVAudioWaveView* audioWaveView_ = nullptr;
    std::unordered_map<uint64_t, Segment> cache_;
    // Finer-level segments holding values, by when they were last drawn.
    std::set<std::pair<uint64_t, uint64_t>> byUse_;
    size_t heldSegments_ = 0;
    size_t capBytes_ = kDefaultCapBytes;
    uint64_t useClock_ = 0;
    uint32_t waveformLenInSamp_ = 0;
    uint32_t maxZoomLevel_ = 1;
    uint32_t currZoomLevel_ = 1;
    uint32_t minSegmentIndex_ = 0;
    uint32_t maxSegmentIndex_ = 0;
};

} // namespace ostrel_oc_ctl
