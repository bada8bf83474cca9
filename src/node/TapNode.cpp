/*
 * Plays a sample buffer into an output channel list by walking a fractional position through it,
 * `rate` buffer frames per output frame, with linear interpolation between neighbours.
 * renderFrames picks one of three readings: plainRead when the buffer is not recording, splitRead
 * when the tap and the record head pass each other within the cycle, nearRecordRead otherwise. The
 * last two draw on the loop buffer's crossfade copy through crossfadeSample. Every channel
 * restarts from `position`, which is stored once after the last channel, and `splitFade` carries
 * the copy's weight between recording cycles. Without a buffer from setBuffer nothing is read.
 */
#include "node/TapNode.h"

#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "node/SignalMath.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

// The vector loops repeat exactly this order, a + (b - a) * x; a change here has to be made in
// both of them, or frames would differ by which loop read them.
inline float lerp(float a, float b, float x) { return a + (b - a) * x; }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_TAP_AVX2 1
// Asked once when the library loads, never on the render thread.
bool tapCpuHasAvx2()
{
    // Fills in the processor data that the feature test on the next line reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kTapHasAvx2 = tapCpuHasAvx2();

// The forward read of TapNode::plainRead eight frames a pass on a processor with AVX2: the
// positions summed one step at a time as the single-frame loop sums them, each truncated, and
// fraction and interpolation worked in lanes with the same operations in the same order (no
// fused multiply-add: the products and sums round as they do one frame at a time). Every
// position stays below 2^31, so a 32-bit truncation is the index. Returns the first frame
// not read; `*pos` the position after it.
template <bool kScaled>
__attribute__((target("avx2"))) uint32_t tapReadAvx2(const float* in, float* out, uint32_t k, uint32_t room,
                                                     double* pos, double r, float gain)
{
    double p = *pos;
    const __m256 g = _mm256_set1_ps(gain);
    const __m256i one = _mm256_set1_epi32(1);
    // Whole passes only: up to seven frames stay unread, and the caller goes on from the returned
    // `k`.
    for (; k + 8 <= room; k += 8) {
        double q[8];
        for (uint32_t j = 0; j < 8; ++j) {
            q[j] = p;
            p += r;
        }
        const __m256d lo = _mm256_loadu_pd(q);
        const __m256d hi = _mm256_loadu_pd(q + 4);
        const __m128i ilo = _mm256_cvttpd_epi32(lo);
        const __m128i ihi = _mm256_cvttpd_epi32(hi);
        // _mm256_set_m128 takes the upper half first, so `hi` (frames 4 to 7) comes before `lo`.
        const __m256 x = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(hi, _mm256_cvtepi32_pd(ihi))),
                                         _mm256_cvtpd_ps(_mm256_sub_pd(lo, _mm256_cvtepi32_pd(ilo))));
        const __m256i index = _mm256_set_m128i(ihi, ilo);
        const __m256 a = _mm256_i32gather_ps(in, index, 4);
        // Reads one frame past each index, so the caller must have shown that the last index + 1
        // is still inside the sample.
        const __m256 b = _mm256_i32gather_ps(in, _mm256_add_epi32(index, one), 4);
        __m256 v = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), x));
        if (kScaled)
            v = _mm256_mul_ps(v, g);
        _mm256_storeu_ps(out + k, v);
    }
    *pos = p;
    return k;
}
#endif

} // namespace

TapNode* TapNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    TapNode* node = Object::construct<TapNode>(mm);
    if (node)
        node->initTap(graph);
    return node;
}

void TapNode::initTap(NodeGraph* graph)
{
    initNode(graph);
    position = 0.0;
    rate = 1.0;
    splitFade = 0.0f;
}

void TapNode::deInit()
{
    // The node holds one zone count on its sample buffer. `loopBuffer` is the same object under
    // another type and has no count of its own to give back.
    if (sampleBuffer)
        sampleBuffer->decrementZoneRefCount();
    sampleBuffer = nullptr;
    loopBuffer = nullptr;
    Node::deInit();
}

void TapNode::setEngineContext(ostrel_model::EngineContext* context) { reinitializeBuffers(context); }

// Stores the pointer and nothing else; the sample buffer and the play position stay as they are.
void TapNode::reinitializeBuffers(ostrel_model::EngineContext* context) { engineContext = context; }

void TapNode::setBuffer(MediaBufferAudio* buffer)
{
    // The bounds go back to the whole buffer even when the same buffer is set again. `position` is
    // not touched here; resetState moves it.
    startIndex = 0.0;
    loopStartIndex = 0.0;
    loopEndIndex = buffer ? double(buffer->getNumFrames()) : 0.0;
    if (buffer == sampleBuffer)
        return;
    if (buffer)
        buffer->incrementZoneRefCount();
    if (sampleBuffer)
        sampleBuffer->decrementZoneRefCount();
    sampleBuffer = buffer;
    // Only a buffer with exactly this type code has a record state and a crossfade copy. With any
    // other, `loopBuffer` is null and renderFrames stays on plainRead.
    loopBuffer = buffer && buffer->getTypeCode() == MediaBufferAudioNg::kTypeCode
                     ? static_cast<MediaBufferAudioNg*>(buffer)
                     : nullptr;
    Node::setBuffer(buffer);
}

void TapNode::resetState()
{
    // A reversed tap starts at the loop end. If that equals the buffer length, frameAt reads the
    // last frame for it.
    position = rate < 0.0 ? loopEndIndex : startIndex;
    splitFade = 0.0f;
}

MediaBuffer* TapNode::render(ostrel_model::RenderContext* renderContext, MediaBuffer* buffer)
{
    MediaBufferAudio* out = audioFormOf(buffer);
    if (renderContext && out)
        renderFrames(renderContext->getNumFrames(), 0, out->getAudioBufferList());
    return buffer;
}

// --- stepping and frames ---

TapNode::Frame TapNode::frameAt(double p, uint32_t len)
{
    // With 4 frames, 2.75 gives index 2 and fraction 0.75, 4.0 gives index 3 and fraction 0, and
    // -1 gives index 0. NaN fails both comparisons and also ends at index 0, so a non-empty buffer
    // always gets a valid index.
    if (p >= 0.0 && p < double(len)) {
        const uint32_t i = uint32_t(p);
        return Frame{i, float(p - double(i))};
    }
    return Frame{p >= double(len) && len > 0 ? len - 1 : 0, 0.0f};
}

double TapNode::step(double p, uint32_t len) const
{
    p += rate;
    // A position or rate gone NaN would stay NaN for good: start the loop again.
    if (std::isnan(p))
        return std::isnan(loopStartIndex) ? 0.0 : loopStartIndex;
    // The loop length is applied once per step. In a loop from 100 to 200, rate -0.5 takes 100.25
    // to 99.75 and on to 199.75; rate 1.5 takes 199 to 200.5 and back to 100.5. A rate of 0 takes
    // this branch too.
    if (rate <= 0.0) {
        if (p < loopStartIndex)
            p = p - loopStartIndex + loopEndIndex;
        if (p < 0.0)
            p = 0.0;
    } else {
        if (p >= loopEndIndex)
            p = p - loopEndIndex + loopStartIndex;
        // Catches a loop end set beyond the buffer. A position equal to `len` passes, since
        // frameAt holds it on the last frame.
        if (p > double(len))
            p = loopStartIndex;
    }
    return p;
}

uint32_t TapNode::outputChannels(AudioBufferList* list, uint32_t frames, uint32_t* room) const
{
    *room = 0;
    if (!list || !sampleBuffer)
        return 0;
    uint32_t channels = sampleBuffer->getNumChannels();
    // Output channels beyond the sample's own are left unwritten.
    if (list->mNumberBuffers < channels)
        channels = list->mNumberBuffers;
    uint32_t n = frames;
    for (uint32_t c = 0; c < channels; ++c) {
        // A channel without data counts as 0 frames, which makes the common room 0 and stops the
        // reading for all channels. With channels of 256 and 128 frames and 256 asked, the room is
        // 128.
        const uint32_t held = list->channelData(c) ? list->channelFrames(c) : 0;
        if (held < n)
            n = held;
    }
    *room = n;
    return channels;
}

float TapNode::crossfadeSample(uint32_t channel, uint32_t i, uint32_t last, uint32_t len)
{
    const float* own = sampleBuffer->getChannelBase(channel);
    MediaBufferAudio* x = loopBuffer->getXfadeBuffer();
    const float* copy = x ? x->getChannelBase(channel) : nullptr;
    const int32_t xl = x ? int32_t(x->getNumFrames()) : 0;
    if (!copy || xl <= 0)
        return own[i];
    // `st` is the copy's newest frame and stands for buffer frame `last`; both are counted
    // backwards by the same distance `d`. With a copy of 512 frames, copy index 100, `last` 1000
    // and `i` 990, `st` is 99, `d` is 10 and copy frame 89 is read.
    const int32_t st = wrapSubInt(int32_t(loopBuffer->getXfadeIndex()), 1, xl);
    int32_t d = wrapSubInt(int32_t(last), int32_t(i), int32_t(len));
    // The frame lies further behind the head than the copy reaches; the modulo folds the distance
    // back into the copy so that the index stays in range.
    if (d >= xl) {
        log("TN.calcStIndex ABBERANT XFADE\n");
        d %= xl;
    }
    int32_t j = wrapSubInt(st, d, xl);
    if (j < 0 || d < 0 || j >= xl) {
        log("TN.calcStIndex NEG INDEX!, index: %u recIndex: %u stIndex: %u mbl: %u sbl: %u diff: %d i2: %d\n",
            unsigned(i), unsigned(last), unsigned(st), unsigned(len), unsigned(xl), int(d), int(j));
        j = 0;
    }
    return copy[j];
}

// --- readings ---

void TapNode::renderFrames(uint32_t frames, uint32_t offset, AudioBufferList* list)
{
    if (!sampleBuffer || offset >= frames)
        return;
    const uint32_t len = sampleBuffer->getNumFrames();
    if (!loopBuffer || !loopBuffer->getRecordFlag() || len == 0) {
        uint32_t written = 0;
        plainRead<false>(frames, offset, list, 1.0f, &written);
        return;
    }
    // One frame behind the record index, wrapped, so an index of 0 gives the buffer's last frame.
    const uint32_t last = uint32_t(wrapSubInt(int32_t(loopBuffer->getRecIndex()), 1, int32_t(len)));
    const uint32_t w = frames - offset;
    const float p0 = float(position);
    // The end position is left unwrapped here; the wrap tests get the buffer length to deal with
    // that.
    const float p1 = float(position + double(w) * rate);
    const float head = float(last);
    const float r = float(loopBuffer->getCycleStartIndex());
    // The split is needed when the tap passes the record head in either direction, or passes the
    // cycle start index from below. A single blend weight per frame could not follow such a change
    // of side.
    const bool crosses = (wrapTestGreater(len, w, p0, head) && wrapTestLess(len, w, p1, head)) ||
                         (wrapTestLess(len, w, p0, r) && wrapTestGreater(len, w, p1, r)) ||
                         (wrapTestLess(len, w, p0, head) && wrapTestGreater(len, w, p1, head));
    if (crosses) {
        // splitRead switches between copy and buffer without a blend, so a weight still between 0
        // and 1 means a fade is cut off here.
        if (splitFade != 0.0f && splitFade != 1.0f)
            log("WARN : move to SPLIT, prevStXFade: %f\n", double(splitFade));
        splitFade = 0.0f;
        splitRead(frames, offset, list, last);
    } else {
        nearRecordRead(frames, offset, list, last);
    }
}

void TapNode::renderFramesScaled(uint32_t frames, AudioBufferList* list, float gain, uint32_t* channels,
                                 uint32_t* scaledFrames)
{
    *channels = 0;
    *scaledFrames = 0;
    if (!sampleBuffer || frames == 0)
        return;
    if (!loopBuffer || !loopBuffer->getRecordFlag() || sampleBuffer->getNumFrames() == 0) {
        *channels = plainRead<true>(frames, 0, list, gain, scaledFrames);
        return;
    }
    // While recording, the reading is stored without the gain. `channels` and `scaledFrames` stay
    // 0, which tells the caller that nothing has been scaled yet.
    renderFrames(frames, 0, list);
}

template <bool kScaled>
uint32_t TapNode::plainRead(uint32_t frames, uint32_t offset, AudioBufferList* list, float gain, uint32_t* written)
{
    // Scaled, each sample is stored as lerp(...) * gain: the same two roundings as storing the
    // reading and multiplying it afterwards.
    const auto put = [gain](float x) { return kScaled ? x * gain : x; };
    *written = 0;
    const uint32_t len = sampleBuffer->getNumFrames();
    uint32_t room = 0;
    const uint32_t channels = outputChannels(list, frames, &room);
    if (len == 0 || room <= offset)
        return 0;
    *written = room - offset;
    const uint32_t capacity = sampleBuffer->getCapacity();
    const uint32_t loopStartFrame = frameAt(loopStartIndex, len).index;
    // Most cycles read forward without reaching the loop end or the buffer's end: a plain
    // interpolating walk then gives the same samples and positions without the wrap tests.
    const double lastRead = position + rate * double(room - offset);
    // At position 10, rate 1.5 and 64 frames, `lastRead` is 106, so loop end and length must both
    // exceed 107. The spare frame keeps `in[i + 1]` inside the buffer, and neither a wrap nor the
    // capacity check can be needed.
    if (rate > 0.0 && position >= 0.0 && lastRead + 1.0 < loopEndIndex && lastRead + 1.0 < double(len)) {
        double p = position;
        for (uint32_t c = 0; c < channels; ++c) {
            const float* in = sampleBuffer->getChannelBase(c);
            float* out = list->channelData(c);
            p = position;
            uint32_t k = offset;
#if defined(__SSE2__)
            // Four frames a pass: the positions still summed one step at a time, each truncated,
            // its fraction and interpolation worked as the single-frame loop below does them,
            // in four lanes (p stays below 2^31 here, so a 32-bit truncation is the index).
            if (lastRead + 1.0 < 2147483647.0) {
#if defined(OSTREL_TAP_AVX2)
                // `k` and `p` pass from loop to loop: of 30 frames, this takes 24, the four-lane
                // loop 4 and the single-frame loop the last 2.
                if (kTapHasAvx2)
                    k = tapReadAvx2<kScaled>(in, out, k, room, &p, rate, gain);
#endif
                const double r = rate;
                const __m128 g = _mm_set1_ps(gain);
                alignas(16) int32_t at[4];
                for (; k + 4 <= room; k += 4) {
                    const double p0 = p;
                    const double p1 = p0 + r;
                    const double p2 = p1 + r;
                    const double p3 = p2 + r;
                    p = p3 + r;
                    const __m128d lo = _mm_set_pd(p1, p0);
                    const __m128d hi = _mm_set_pd(p3, p2);
                    const __m128i ilo = _mm_cvttpd_epi32(lo);
                    const __m128i ihi = _mm_cvttpd_epi32(hi);
                    const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(lo, _mm_cvtepi32_pd(ilo))),
                                                   _mm_cvtpd_ps(_mm_sub_pd(hi, _mm_cvtepi32_pd(ihi))));
                    // Each truncation leaves its two indices in the low half of its register; this
                    // joins them in frame order.
                    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi64(ilo, ihi));
                    const __m128 a = _mm_setr_ps(in[at[0]], in[at[1]], in[at[2]], in[at[3]]);
                    const __m128 b = _mm_setr_ps(in[at[0] + 1], in[at[1] + 1], in[at[2] + 1], in[at[3] + 1]);
                    __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), x));
                    if (kScaled)
                        v = _mm_mul_ps(v, g);
                    _mm_storeu_ps(out + k, v);
                }
            }
#endif
            // A 64-bit index: p lies within the sample here, and the next frame's address
            // then needs no 32-bit wrap of its own.
            for (; k < room; ++k) {
                const int64_t i = int64_t(p);
                out[k] = put(lerp(in[i], in[i + 1], float(p - double(i))));
                p += rate;
            }
        }
        lastPosition = p - rate;
        position = p;
        return channels;
    }
    double p = position;
    for (uint32_t c = 0; c < channels; ++c) {
        const float* in = sampleBuffer->getChannelBase(c);
        float* out = list->channelData(c);
        p = position;
        for (uint32_t k = offset; k < room; ++k) {
            const Frame f = frameAt(p, len);
            uint32_t next = f.index + 1;
            // The right-hand neighbour at the loop end is the loop's first frame, which keeps the
            // seam interpolated. In a loop from 100 to 200, position 199.25 mixes three quarters
            // of frame 199 with one quarter of frame 100.
            if (double(next) >= loopEndIndex || next >= len)
                next = loopStartFrame;
            out[k] = put(lerp(in[f.index], in[next], f.fraction));
            lastPosition = p;
            p = step(p, len);
            if (p > double(capacity)) {
                logAt(ostrel_base::kLogPanic,
                      "illegal voice index!, pVI: %f pi: %f vi: %f lsi: %f lei: %f rawNumElem: %d\n", lastPosition,
                      rate, p, loopStartIndex, loopEndIndex, int(capacity));
                p = 0.0;
            }
        }
    }
    position = p;
    return channels;
}

void TapNode::splitRead(uint32_t frames, uint32_t offset, AudioBufferList* list, uint32_t last)
{
    const uint32_t len = sampleBuffer->getNumFrames();
    uint32_t room = 0;
    const uint32_t channels = outputChannels(list, frames, &room);
    if (room <= offset)
        return;
    const uint32_t w = frames - offset;
    const float head = float(last);
    double p = position;
    for (uint32_t c = 0; c < channels; ++c) {
        const float* in = sampleBuffer->getChannelBase(c);
        float* out = list->channelData(c);
        // The stretch up to the record head is already overwritten: read what it held.
        auto sampleAt = [&](uint32_t i) {
            return wrapTestLessEqual(len, w, float(i), head) ? crossfadeSample(c, i, last, len) : in[i];
        };
        p = position;
        for (uint32_t k = offset; k < room; ++k) {
            const Frame f = frameAt(p, len);
            // Unlike plainRead, the neighbour wraps at the buffer's end to frame 0, not at the
            // loop end.
            const uint32_t next = f.index + 1 >= len ? 0 : f.index + 1;
            out[k] = lerp(sampleAt(f.index), sampleAt(next), f.fraction);
            lastPosition = p;
            p = step(p, len);
        }
    }
    position = p;
}

float TapNode::blendTarget(float w, float d, float dist) const
{
    float t = 0.0f;
    if (rate >= 0.0) {
        // A tap exactly as fast as the recorder never meets it: it stays on its own samples.
        if (w == d)
            return 0.0f;
        // Estimates the output frames until tap and recorder meet: whole cycles to close the gap,
        // times `w`, less a margin of four cycles of the faster one's travel. With `w` 64, `d` 96
        // and `dist` 320, that is 10 cycles, 640 frames, less 384, giving 256.
        float k = w < d ? std::trunc(std::trunc(dist / (d - w)) * w) - 4.0f * d
                        : std::trunc(std::trunc(dist / (w - d)) * w) - 4.0f * w;
        // The negated test also turns NaN into 0, which gives the full weight of 1.
        if (!(k > 0.0f))
            k = 0.0f;
        t = k <= kBlendFrames ? 1.0f - k / kBlendFrames : 0.0f;
    } else {
        // A reversed tap goes by distance alone: weight 1 at the head, falling to 0 at
        // kBlendFrames.
        t = 1.0f - dist / kBlendFrames;
    }
    return clampFloat(t, 0.0f, 1.0f);
}

void TapNode::nearRecordRead(uint32_t frames, uint32_t offset, AudioBufferList* list, uint32_t last)
{
    const uint32_t len = sampleBuffer->getNumFrames();
    const uint32_t w = frames - offset;
    const double x0 = position;
    const double d = rate * double(w);
    const double end = std::ceil(x0 + d);
    const double e = end > double(len) ? end - double(len) : end;
    // Distance forward from the tap's end to the head, across the buffer's end if need be: with
    // length 1000, `last` 100 and `e` 900 it is 200.
    const double dist = e > double(last) ? double(last) - e + double(len) : double(last) - e;
    const float t = blendTarget(float(w), float(d), float(dist));
    float p = splitFade;
    // A weight of 0 is also what a split leaves behind. With a target above one half the fade then
    // starts from the copy: for target 0.8 it runs from 1 down to 0.8, not up from 0.
    if (t > 0.5f && p == 0.0f)
        p = 1.0f;
    const double first = std::trunc(x0) + 1.0;
    const double span = end - first;
    // The slope keeps the sign of the change whatever the direction; an empty span (a tap
    // standing still) holds the start weight for this cycle.
    const float s = span != 0.0 ? std::copysign(std::fabs(float(double(t - p) / span)), t - p) : 0.0f;
    const float lo = p < t ? p : t;
    const float hi = p < t ? t : p;
    const float fl = float(len);
    const float from = float(first);
    auto weightAt = [&](uint32_t i) {
        // Frames travelled since `first`, in the direction of play. From position 10.5 at rate 1
        // over 64 frames, `first` is 11 and the span 64; fading from 0.25 to 0, frame 43 is 32
        // frames in and gets 0.125.
        float g = rate >= 0.0 ? wrapSubFloat(float(i), from, fl) : wrapSubFloat(from, float(i), fl);
        // The frame just behind the start reads at the start weight, not a buffer length away.
        if (g >= fl - 1.0f)
            g = 0.0f;
        return clampFloat(p + s * g, lo, hi);
    };

    uint32_t room = 0;
    const uint32_t channels = outputChannels(list, frames, &room);
    double pos = position;
    for (uint32_t c = 0; c < channels && room > offset; ++c) {
        const float* in = sampleBuffer->getChannelBase(c);
        float* out = list->channelData(c);
        auto sampleAt = [&](uint32_t i) {
            const float weight = weightAt(i);
            // Spares the copy lookup, and its log calls, for frames that take nothing from it.
            if (weight == 0.0f)
                return in[i];
            return weight * crossfadeSample(c, i, last, len) + (1.0f - weight) * in[i];
        };
        pos = position;
        for (uint32_t k = offset; k < room; ++k) {
            const Frame f = frameAt(pos, len);
            const uint32_t next = f.index + 1 >= len ? 0 : f.index + 1;
            out[k] = lerp(sampleAt(f.index), sampleAt(next), f.fraction);
            lastPosition = pos;
            pos = step(pos, len);
        }
    }
    position = pos;
    // The next cycle's fade starts at the weight this one aimed for, so the weight does not jump
    // between cycles.
    splitFade = t;
}

} // namespace ostrel_node
