/*
 * Caches a waveform as segments of low and high value pairs at several zoom levels and turns them
 * into the y coordinates of a drawing. fillAudioPoints picks the level and the segments for a
 * window, and fillAudioPointsSegment draws each from the cache. A segment not there yet is
 * requested through the delegate and drawn from a coarser level meanwhile; its answer is stored
 * and redraws the views. An entry without values is a placeholder for a request already made.
 * Finer segments are kept in order of use in byUse_ and dropped beyond the cap, while the coarsest
 * level is exempt.
 */
#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"

#include "oc_ctl/editors/audio/ZVAudioOverview.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include "model/framework/MediaBuffer.h"

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

ZCAudioCacheCtlr::ZCAudioCacheCtlr(const QString& moduleName, const ostrel_base::EntityId& eid,
                                   ZCController* parent, const QString& refStr)
    : ZCBindingCtlr(moduleName, eid, parent, refStr)
{
    cache_.reserve(88);
}

ZCAudioCacheCtlr::~ZCAudioCacheCtlr() = default;

uint32_t ZCAudioCacheCtlr::calcMaxZoomLevelForLength(uint64_t frames)
{
    // Stops at the first level whose single segment spans the whole buffer, or at kMaxLevel. A
    // buffer of 0 frames gives level 1.
    uint32_t z = 1;
    while (z < kMaxLevel && sampLenForZoomLevel(z) < frames)
        ++z;
    return z;
}

uint32_t ZCAudioCacheCtlr::calcZoomLevelForStride(double samplesPerPixel) const
{
    // Never above the coarsest level: that level's one segment already covers the buffer, and a
    // coarser one would be asked of the module for nothing.
    for (uint32_t x = 2;; ++x) {
        // The level below the first one that is as coarse as a pixel: between strides of 4 and 8,
        // 5 samples a pixel choose 4. Each pixel then has at least one point to draw from.
        if (double(strideForZoomLevel(x)) >= samplesPerPixel)
            return std::min(x - 1, maxZoomLevel_);
        if (x >= maxZoomLevel_ || x >= kMaxLevel)
            return maxZoomLevel_;
    }
}

std::pair<double, double> ZCAudioCacheCtlr::orderedWindow(float zoomStart, float zoomEnd)
{
    return ZVAudioView::orderedZoomWindow(zoomStart, zoomEnd);
}

// ---- changes of the buffer ----

void ZCAudioCacheCtlr::updateForNewWaveform(uint32_t frames)
{
    // The cache, the use order and the count describe the same entries and have to be cleared
    // together.
    cache_.clear();
    byUse_.clear();
    heldSegments_ = 0;
    waveformLenInSamp_ = frames;
    maxZoomLevel_ = currZoomLevel_ = calcMaxZoomLevelForLength(frames);
    minSegmentIndex_ = maxSegmentIndex_ = 0;
    if (frames == 0)
        return;
    // The coarsest picture, with a placeholder like every other request: a drawing before the
    // answer falls back to a flat line instead of asking for it a second time.
    requestWaveSegment(0, maxZoomLevel_);
}

void ZCAudioCacheCtlr::updateWaveCacheFromStart(uint32_t start, uint32_t size, uint32_t totalSize)
{
    if (start == 0 && size == totalSize) {
        updateForNewWaveform(size);
        return;
    }
    // The coarsest segment is refreshed whether visible or not, since every finer level falls back
    // on it.
    requestWaveUpdateFrom(start, size, maxZoomLevel_, 0);
    // The keys are copied because forget erases from the cache during the loop. Sorting sends the
    // requests in key order rather than map order.
    std::vector<uint64_t> keys;
    keys.reserve(cache_.size());
    for (const auto& entry : cache_)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (uint64_t key : keys) {
        uint32_t z = 0, s = 0;
        fromWaveKey(key, &z, &s);
        if (z == maxZoomLevel_ || !segmentKeyIntersects(key, start, uint64_t(start) + size))
            continue;
        // A segment on screen keeps its old picture until the new points arrive. One out of sight
        // is dropped and requested again when it is next drawn.
        if (segmentIsVisible(key))
            requestWaveUpdateFrom(start, size, z, s);
        else
            forget(key);
    }
}

// ---- requests and answers ----

void ZCAudioCacheCtlr::requestWaveSegment(uint32_t segment, uint32_t zoom)
{
    // Adds an entry without values when there is none. Drawing requests only segments that have no
    // entry, so repeated redraws do not repeat the request.
    cache_[waveKeyForZoom(zoom, segment)];
    if (delegate_)
        delegate_->getWaveSegment(segment, zoom, kSegmentPoints, kSegmentFrames);
}

void ZCAudioCacheCtlr::requestWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment)
{
    // The module bins the range from its first frame: starting it on the level's stride makes
    // each returned point cover exactly the frames of the cached point it replaces.
    const uint64_t d = strideForZoomLevel(zoom);
    const auto aligned = uint32_t(start - start % d);
    const uint64_t span = uint64_t(size) + (start - aligned);
    // Two values a point, and one more pair for a last point only partly covered. With stride 4,
    // start 10 and size 7, the range becomes 9 frames from 8 and asks for 18 / 4 + 2 = 6 values,
    // the three points from 8 to 16.
    const uint64_t frames = span * 2 / d + 2;
    if (delegate_)
        delegate_->getWaveUpdateFrom(aligned, uint32_t(std::min<uint64_t>(span, UINT32_MAX)), zoom, segment,
                                     uint32_t(std::min<uint64_t>(frames, UINT32_MAX)));
}

const float* ZCAudioCacheCtlr::getSegmentBufferForZoom(uint32_t zoom, uint32_t segment, bool* requested,
                                                       uint32_t* validFrames) const
{
    // A null result has two meanings, told apart by `requested`: true for a placeholder, false for
    // no entry. `validFrames` is written only along with a buffer. The pointer lasts until the
    // segment is dropped or the cache is cleared.
    auto it = cache_.find(waveKeyForZoom(zoom, segment));
    if (requested)
        *requested = it != cache_.end();
    if (it == cache_.end() || it->second.values.empty())
        return nullptr;
    if (validFrames)
        *validFrames = it->second.validFrames;
    return it->second.values.data();
}

namespace {

// The values a module's answer holds: its frame count marks the last pair written less 2 (a
// full segment of 4096 points counts 8190), and never more than the buffer has room for.
uint32_t presentValues(const ostrel_model::MediaBuffer* buffer)
{
    if (!buffer || !buffer->getData() || buffer->getElementSize() != sizeof(float))
        return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(buffer->getNumFrames()) + 2, buffer->getCapacity()));
}

} // namespace

void ZCAudioCacheCtlr::updateAudioWaveSegment(const ostrel_model::MediaBuffer* buffer, uint32_t segment,
                                              uint32_t zoom, bool /*newFlag*/)
{
    const uint32_t present = presentValues(buffer);
    if (present == 0)
        return;
    // Two counts go on: the values to copy and the buffer's own frame count, which becomes the
    // segment's validFrames.
    updateAudioWaveSegmentValues(static_cast<const float*>(buffer->getData()), present,
                                 std::min(buffer->getNumFrames(), buffer->getCapacity()), segment, zoom);
}

void ZCAudioCacheCtlr::updateAudioWaveSegmentValues(const float* values, uint32_t valueCount, uint32_t validFrames,
                                                    uint32_t segment, uint32_t zoom)
{
    // A segment of a level or a place the buffer does not have names nothing to draw.
    if (!values || zoom < 1 || zoom > maxZoomLevel_ || waveformLenInSamp_ == 0 ||
        uint64_t(segment) * sampLenForZoomLevel(zoom) >= waveformLenInSamp_)
        return;
    const uint64_t key = waveKeyForZoom(zoom, segment);
    Segment& seg = cache_[key];
    // heldSegments_ counts only entries with values, so it grows when a new entry or a placeholder
    // is first filled, not on a repeated answer.
    if (seg.values.empty()) {
        seg.values.assign(kSegmentFrames, 0.0f);
        ++heldSegments_;
    } else {
        // Cleared first, so that a shorter answer leaves no old values behind its end.
        std::fill(seg.values.begin(), seg.values.end(), 0.0f);
    }
    const uint32_t n = std::min(valueCount, kSegmentFrames);
    std::copy(values, values + n, seg.values.begin());
    seg.validFrames = std::min(validFrames, n);
    // touch enters the segment in byUse_, which enforceCap then counts. Passing the key keeps the
    // new arrival from being dropped to make room for itself.
    touch(key, seg);
    enforceCap(key);
    redrawViews(zoom == maxZoomLevel_);
}

void ZCAudioCacheCtlr::handleAudioWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                                 const ostrel_model::MediaBuffer* buffer, uint32_t buffSize)
{
    const uint32_t present = std::min(presentValues(buffer), buffSize);
    if (present == 0)
        return;
    handleAudioWaveUpdateValues(start, size, zoom, segment, static_cast<const float*>(buffer->getData()), present);
}

void ZCAudioCacheCtlr::handleAudioWaveUpdateValues(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment,
                                                   const float* values, uint32_t valueCount)
{
    if (zoom < 1 || zoom > kMaxLevel || !values)
        return;
    auto it = cache_.find(waveKeyForZoom(zoom, segment));
    // Only a segment with values can be patched; filling a placeholder with a part would make the
    // rest look like silence.
    if (it == cache_.end() || it->second.values.empty())
        return;
    Segment& seg = it->second;
    const uint64_t d = strideForZoomLevel(zoom);
    // The received points begin at frame `start`; in the segment's own numbering that is point
    // start / d less the points of the segments before it. Points before the segment or past
    // its end, or past what arrived, are left alone.
    const int64_t p0 = int64_t(start / d) - int64_t(kSegmentPoints) * int64_t(segment);
    // The end in the segment's own numbering, within the points the segment holds.
    const int64_t endLocal = (int64_t((uint64_t(start) + size) / d) - int64_t(kSegmentPoints) * int64_t(segment)) * 2;
    // A patch changes points the segment already holds and does not extend validFrames.
    const int64_t limit = std::min<int64_t>(endLocal, int64_t(seg.validFrames));
    const uint32_t pairs = valueCount / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
        // With stride 4, start 16400 and segment 1 of 4096 points, p0 is 4100 - 4096 = 4, so the
        // first pair goes to values 8 and 9.
        const int64_t slot = 2 * (p0 + int64_t(k));
        if (slot < 0)
            continue;
        // Slots only grow, so the first one past the limit ends the loop, whereas those before the
        // segment are merely skipped.
        if (slot >= limit)
            break;
        seg.values[size_t(slot)] = values[2 * k];
        seg.values[size_t(slot) + 1] = values[2 * k + 1];
    }
    redrawViews(true);
}

// ---- visibility ----

bool ZCAudioCacheCtlr::segmentKeyIntersects(uint64_t key, uint64_t a, uint64_t b) const
{
    uint32_t z = 0, s = 0;
    fromWaveKey(key, &z, &s);
    const uint64_t len = sampLenForZoomLevel(z);
    const uint64_t S = uint64_t(s) * len;
    const uint64_t E = S + len;
    // The segment lies inside the range, reaches over its end, or reaches over its start. The
    // comparisons include the borders: a segment from 4096 to 8192 counts as meeting a range from
    // 0 to 4096.
    return (S >= a && E <= b) || (S <= b && E >= b) || (S <= a && E >= a);
}

bool ZCAudioCacheCtlr::segmentIsVisible(uint64_t key) const
{
    uint32_t z = 0, s = 0;
    fromWaveKey(key, &z, &s);
    // Only the level drawn last by fillAudioPoints counts as visible.
    if (z != currZoomLevel_)
        return false;
    float zs = 0.0f, ze = 100.0f;
    if (audioWaveView_) {
        zs = audioWaveView_->zoomStart();
        ze = audioWaveView_->zoomEnd();
    }
    // The window is in percent of the buffer; without a wave view all of it counts. In a buffer of
    // 80000 frames, 25 percent is frame 20000.
    const auto [a, b] = orderedWindow(zs, ze);
    const double n = waveformLenInSamp_;
    return segmentKeyIntersects(key, uint64_t(std::floor(a * 0.01 * n)), uint64_t(std::floor(b * 0.01 * n)));
}

// ---- filling ----

float ZCAudioCacheCtlr::yOf(float v, float yBase, float yScale) const
{
    // A damaged value draws on the centre line rather than off to infinity.
    return std::isfinite(v) ? v * yScale + yBase : yBase;
}

void ZCAudioCacheCtlr::fillAudioPoints(QPointF* points, uint32_t size, float zoomStart, float zoomEnd, float yBase,
                                       float yScale)
{
    if (!points || size < 2)
        return;
    // Each column owns two neighbouring points, one for the low and one for the high value. Only y
    // is written; x stays as the caller set it.
    const uint32_t P = size / 2;
    const uint64_t n = waveformLenInSamp_;
    if (n == 0) {
        for (uint32_t i = 0; i < size; ++i)
            points[i].setY(yBase);
        return;
    }
    const auto [zs, ze] = orderedWindow(zoomStart, zoomEnd);
    uint64_t s0 = uint64_t(std::floor(zs * 0.01 * double(n)));
    uint64_t s1 = uint64_t(std::floor(ze * 0.01 * double(n)));
    s1 = std::min(s1, n);
    // An empty window is widened to one sample, taken backwards at the end of the buffer: with
    // 1000 frames and both ends at 100 percent, it becomes 999 to 1000.
    if (s1 <= s0) {
        s1 = std::min(n, s0 + 1);
        s0 = s1 - 1;
    }
    // Fewer samples than columns: level 1, each point spread over several columns by the
    // fractional ratio.
    const uint64_t qInt = (s1 - s0) / P;
    // Samples per column, a whole number from 1 up: 10000 samples on 800 columns give 12, while
    // 200 samples give 0.25.
    const double q = qInt > 0 ? double(qInt) : double(s1 - s0) / double(P);
    const uint32_t z = calcZoomLevelForStride(q);
    const uint64_t d = strideForZoomLevel(z);
    const uint64_t L = d * kSegmentPoints;
    const uint64_t f = s0 / L;
    uint64_t l = s1 / L;
    // A window ending on the buffer's end names no segment past it.
    if (l > f && l * L >= n)
        l = (n - 1) / L;
    // segmentIsVisible compares with this level, so a later change refreshes the segments of this
    // drawing instead of dropping them.
    currZoomLevel_ = z;
    minSegmentIndex_ = uint32_t(f);
    maxSegmentIndex_ = uint32_t(l);

    const int32_t lastPoint = int32_t(P) - 1;
    const auto i0 = int32_t((s0 % L) / d);
    const auto i1 = f == l ? int32_t((s1 - L * f) / d) : int32_t(kSegmentPoints);
    // As q is rounded down, the estimate can pass the last column: 10000 / 12 makes 833 where only
    // 800 exist, hence the limit.
    int32_t e = std::min(int32_t(double(i1 - i0) * double(d) / q), lastPoint);
    fillAudioPointsSegment(points, size, z, uint32_t(f), true, 0, e, i0, i1, yBase, yScale);
    for (uint64_t k = f + 1; k <= l; ++k) {
        // Each segment starts on the column after the previous one's last, so no column is drawn
        // twice or left out between them.
        const int32_t startPoint = e + 1;
        if (startPoint > lastPoint)
            break;
        const auto endIndex = k == l ? int32_t((s1 % L) / d) : int32_t(kSegmentPoints);
        e = std::min(int32_t(double(endIndex) * double(d) * (1.0 / q) + startPoint), lastPoint);
        fillAudioPointsSegment(points, size, z, uint32_t(k), true, startPoint, e, 0, endIndex, yBase, yScale);
    }
}

namespace {

float waveY(float v, float yBase, float yScale) { return std::isfinite(v) ? v * yScale + yBase : yBase; }

// Several points a pixel: each pixel from slot `a` takes the extremes (both from 0) of its share
// of the pairs [j, jEnd), r pairs a pixel. Rounding can leave the last pixel of the range without
// a full share: it takes what was gathered for it, else its left neighbour's extremes, so that no
// column keeps the picture of an earlier window.
void fillExtremes(QPointF* points, uint32_t size, const float* v, int64_t j, int64_t jEnd, float r, int64_t a,
                  int64_t lastSlot, float yBase, float yScale)
{
    float lower = 0.0f, upper = 0.0f, count = 0.0f;
    float heldLower = 0.0f, heldUpper = 0.0f;
    bool held = false, stuck = false, gathered = false;
    for (; j < jEnd && a >= 0; j += 2) {
        lower = std::min(lower, v[j]);
        upper = std::max(upper, v[j + 1]);
        count += 1.0f;
        gathered = true;
        if (count >= r) {
            gathered = false;
            // The remainder carries over to the next pixel: at 2.5 pairs a pixel, the pixels take
            // 3, 2, 3 and 2 pairs in turn, so rounding does not build up.
            count -= r;
            points[a].setY(waveY(lower, yBase, yScale));
            points[a + 1].setY(waveY(upper, yBase, yScale));
            heldLower = lower;
            heldUpper = upper;
            held = true;
            lower = upper = 0.0f;
            // On the last slot the position stays put; `stuck` records that this slot is written,
            // so the filling after the loop is skipped.
            if (a < int64_t(size) - 2)
                a += 2;
            else
                stuck = true;
        }
    }
    if (stuck || a < 0)
        return;
    if (gathered) {
        heldLower = lower;
        heldUpper = upper;
        held = true;
    }
    if (!held)
        return;
    for (; a <= lastSlot && a + 1 < int64_t(size); a += 2) {
        points[a].setY(waveY(heldLower, yBase, yScale));
        points[a + 1].setY(waveY(heldUpper, yBase, yScale));
    }
}

} // namespace

// Draws the columns startPoint to endPoint, both included, from the points segStartIndex to
// segEndIndex of one segment. Without values it calls itself on the next coarser level, and past
// the coarsest it draws a flat line.
void ZCAudioCacheCtlr::fillAudioPointsSegment(QPointF* points, uint32_t size, uint32_t zoom, uint32_t segment,
                                              bool fetchIfNeeded, int32_t startPoint, int32_t endPoint,
                                              int32_t segStartIndex, int32_t segEndIndex, float yBase, float yScale)
{
    if (!points || size < 2)
        return;
    int64_t a = 2 * int64_t(startPoint);
    const int64_t b = std::min<int64_t>(2 * int64_t(endPoint), int64_t(size) - 2);
    const uint64_t key = waveKeyForZoom(zoom, segment);
    auto it = cache_.find(key);
    if (it != cache_.end() && !it->second.values.empty()) {
        Segment& seg = it->second;
        // Drawing counts as use and moves the segment to the back of the order in which enforceCap
        // drops them.
        touch(key, seg);
        const float* v = seg.values.data();
        const int64_t N = seg.validFrames;
        const int64_t e = std::min<int64_t>(2 * int64_t(segEndIndex), kSegmentFrames - 1);
        const int64_t j0 = 2 * int64_t(std::max(segStartIndex, 0));
        // Points per column. The divisor is at least 1, so a range of a single column does not
        // divide by zero.
        const float r = float((e - j0) / 2) / float(std::max(endPoint - startPoint, 1));
        if (r > 1.0f) {
            fillExtremes(points, size, v, j0, e, r, a, b, yBase, yScale);
        } else {
            // With no more than one point a column, neighbours share points: a step of 0.25
            // repeats each point over four columns.
            float x = float(std::max(segStartIndex, 0));
            for (; a < b + 2 && a + 1 < int64_t(size); a += 2) {
                const auto j = int64_t(x);
                // Past the values received the line is flat. x stops advancing here, so the
                // remaining columns stay flat too.
                if (2 * j + 1 >= N) {
                    points[a].setY(yBase);
                    points[a + 1].setY(yBase);
                } else {
                    points[a].setY(yOf(v[2 * j], yBase, yScale));
                    points[a + 1].setY(yOf(v[2 * j + 1], yBase, yScale));
                    x += r;
                }
            }
        }
        return;
    }
    // A placeholder does not come here: its request has already gone out.
    if (fetchIfNeeded && it == cache_.end())
        requestWaveSegment(segment, zoom);
    if (zoom + 1 <= maxZoomLevel_) {
        // Two neighbouring segments share one on the next level, the odd one in its second half.
        // Points 1000 to 3000 of segment 3 become (1000 + 4096) / 2 = 2548 to 3548 of segment 1.
        // The coarser level is not requested, as it only stands in for the missing one.
        const int32_t shift = (segment & 1u) ? int32_t(kSegmentPoints) : 0;
        fillAudioPointsSegment(points, size, zoom + 1, segment / 2, false, startPoint, endPoint,
                               (segStartIndex + shift) / 2, (segEndIndex + shift) / 2, yBase, yScale);
        return;
    }
    for (; a < b + 2 && a + 1 < int64_t(size); a += 2) {
        points[a].setY(yBase);
        points[a + 1].setY(yBase);
    }
}

void ZCAudioCacheCtlr::fillAudioPoints1(QPointF* points, uint32_t size, float zoomStart, float zoomEnd, float yBase,
                                        float yScale)
{
    if (!points || size < 2)
        return;
    uint32_t N = 0;
    // Draws from the coarsest segment alone. It requests nothing and leaves the current level
    // unchanged, so it does not affect which segments count as visible.
    const float* v = getSegmentBufferForZoom(maxZoomLevel_, 0, nullptr, &N);
    if (!v) {
        for (uint32_t i = 0; i < size; ++i)
            points[i].setY(yBase);
        return;
    }
    const auto [zs, ze] = orderedWindow(zoomStart, zoomEnd);
    // The window is taken in whole pairs and doubled, so the index always falls on a low value: 50
    // percent of 8190 values is pair 2047, index 4094.
    const int64_t j0 = int64_t(double(N / 2) * zs * 0.01) * 2;
    const int64_t j1 = std::min<int64_t>(int64_t(double(N / 2) * ze * 0.01) * 2, N);
    const float r = float((j1 - j0) / 2) / float(size / 2);
    int64_t a = 0;
    if (r > 1.0f) {
        // The end is made even so that no pair is read by half.
        fillExtremes(points, size, v, j0, j1 - j1 % 2, r, a, int64_t(size) - 2, yBase, yScale);
    } else {
        float x = float(j0 / 2);
        for (; a + 1 < int64_t(size); a += 2) {
            const auto j = int64_t(x);
            const bool inside = 2 * j + 1 < N;
            points[a].setY(inside ? yOf(v[2 * j], yBase, yScale) : yBase);
            points[a + 1].setY(inside ? yOf(v[2 * j + 1], yBase, yScale) : yBase);
            x += r;
        }
    }
}

// ---- housekeeping ----

void ZCAudioCacheCtlr::touch(uint64_t key, Segment& seg)
{
    uint32_t z = 0, s = 0;
    fromWaveKey(key, &z, &s);
    // The coarsest level stays out of byUse_, which is the only place enforceCap looks for
    // segments to drop.
    if (z == maxZoomLevel_) {
        seg.lastDrawn = ++useClock_;
        return;
    }
    // The old entry is found by its old time, so it must go before lastDrawn changes; otherwise it
    // would stay behind as a second entry for the same key. For a segment not listed yet this
    // removes nothing.
    byUse_.erase({seg.lastDrawn, key});
    seg.lastDrawn = ++useClock_;
    byUse_.insert({seg.lastDrawn, key});
}

void ZCAudioCacheCtlr::forget(uint64_t key)
{
    auto it = cache_.find(key);
    if (it == cache_.end())
        return;
    // The use entry is looked up with the time stored in the segment, so it goes before the
    // segment itself. Placeholders were never counted or listed.
    if (!it->second.values.empty()) {
        --heldSegments_;
        byUse_.erase({it->second.lastDrawn, key});
    }
    cache_.erase(it);
}

void ZCAudioCacheCtlr::enforceCap(uint64_t keep)
{
    const size_t finer = byUse_.size();
    if (finer * kSegmentBytes <= capBytes_)
        return;
    // With room for 8 segments and 10 held, the 2 used longest ago are dropped, as byUse_ begins
    // with the oldest time.
    size_t excess = finer - capBytes_ / kSegmentBytes;
    for (auto it = byUse_.begin(); excess > 0 && it != byUse_.end();) {
        const uint64_t key = it->second;
        // Advanced before forget, which erases the entry the iterator was on.
        ++it;
        if (key == keep)
            continue;
        // The whole entry goes, not just its values, so the next drawing finds none and requests
        // the segment again.
        forget(key);
        --excess;
    }
}

void ZCAudioCacheCtlr::redrawViews(bool overview)
{
    if (overview && audioOverview_)
        audioOverview_->updateWaveform();
    if (audioWaveView_)
        audioWaveView_->updateWaveform();
}

void ZCAudioCacheCtlr::handleEvent(ostrel_base::Event* event) { ZCBindingCtlr::handleEvent(event); }

size_t ZCAudioCacheCtlr::printCache() const
{
    size_t walked = 0;
    // Counts every entry, including the placeholders that heldSegments_ leaves out.
    for (const auto& entry : cache_) {
        uint32_t z = 0, s = 0;
        fromWaveKey(entry.first, &z, &s);
        (void)z;
        (void)s;
        ++walked;
    }
    return walked;
}

} // namespace ostrel_oc_ctl
