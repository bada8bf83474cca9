// The looper's record head: once per cycle and buffer, a tape-like head moves through the
// buffer's audio at the record-tap speed, forwards or backwards. What it passes is read, scaled
// by the feedback (with a soft saturation) and written back with the input added while the
// buffer records; while multiplying, the base loop is laid under the growing recording. The old
// content read at the head is offered, resampled to the cycle, as the record-tap signal.
//
// Threads: the render thread. Nothing is allocated (the head and record-tap buffers are made
// when the buffer is set up), no lock is taken; lines go to the domain's log, which the render
// thread's domain hands to the engine's log ring. Every index is bounded by the buffers' own
// frame counts: a copy that would pass the multiply buffer's end is cut there.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/VectorOps.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/Port.h"
#include "module/sampler/BufferInfo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel_module {

using ostrel_model::BufferInfo;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;

namespace {

constexpr uint32_t kRhHistory = 8;

float* rhChannel(MediaBufferAudio* buffer, uint32_t c)
{
    ostrel_model::AudioBufferList* list = buffer ? buffer->getAudioBufferList() : nullptr;
    return list && c < list->mNumberBuffers ? list->channelData(c) : nullptr;
}

// The newest `count` frames ending at frames[count - 1] go to the front of `history` (newest
// first); older entries move back when fewer than eight frames came.
void rhPushHistory(float* history, const float* frames, uint32_t count)
{
    if (count >= kRhHistory) {
        // The last eight frames reversed, as two four-lane vectors (the bits as they were).
        using Lanes = float __attribute__((vector_size(16)));
        static_assert(kRhHistory == 8, "two vectors of four");
        Lanes older = {}, newer = {};
        if (frames) {
            std::memcpy(&older, frames + count - 8, sizeof older);
            std::memcpy(&newer, frames + count - 4, sizeof newer);
        }
        const Lanes first = __builtin_shufflevector(newer, newer, 3, 2, 1, 0);
        const Lanes second = __builtin_shufflevector(older, older, 3, 2, 1, 0);
        std::memcpy(history, &first, sizeof first);
        std::memcpy(history + 4, &second, sizeof second);
        return;
    }
    for (uint32_t m = kRhHistory; m-- > count;)
        history[m] = history[m - count];
    for (uint32_t m = 0; m < count; ++m)
        history[m] = frames ? frames[count - 1 - m] : 0.0f;
}

// An input frame as the head records it: a non-finite one as silence.
inline float rhFinite(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u ? v : 0.0f;
}

// Four frames at a time, for the plain loops below (written out: the compiler leaves these
// loops frame by frame on its own).
using RhLanes = float __attribute__((vector_size(16)));
using RhBits = uint32_t __attribute__((vector_size(16)));

inline RhLanes rhLoad(const float* p)
{
    RhLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void rhStore(float* p, RhLanes v) { std::memcpy(p, &v, sizeof v); }

inline RhLanes rhFinite(RhLanes v)
{
    const RhBits bits = RhBits(v);
    const RhBits nonFinite = RhBits((bits & 0x7f800000u) == 0x7f800000u);
    return RhLanes(bits & ~nonFinite);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_RH_AVX2 1
// Asked once when the library loads, never on the render thread.
const bool kRhHasAvx2 = ostrel_base::VectorOps::cpuHasAvx2();

// The spans below eight frames a step on a processor with AVX2: the same operations in the
// same order on each frame, one rounding each (no fused multiply-add), so the loop, the head
// and the tap hold what the four-frame loops write, bit for bit.
using RhWide = float __attribute__((vector_size(32)));
using RhWideBits = uint32_t __attribute__((vector_size(32)));

__attribute__((target("avx2"), always_inline)) inline RhWide rhWideLoad(const float* p)
{
    RhWide v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx2"), always_inline)) inline void rhWideStore(float* p, RhWide v)
{
    std::memcpy(p, &v, sizeof v);
}

__attribute__((target("avx2"), always_inline)) inline RhWide rhWideFinite(RhWide v)
{
    // The lanes whose exponent is all ones, cleared (and-not: one instruction fewer).
    const RhWideBits bits = RhWideBits(v);
    const RhWideBits nonFinite = RhWideBits((bits & 0x7f800000u) == 0x7f800000u);
    return RhWide(bits & ~nonFinite);
}

// rhWriteSpan's loop over whole vectors; returns the first frame not written.
__attribute__((target("avx2"))) uint32_t rhWriteSpanAvx2(float* __restrict own, const float* __restrict in,
                                                         float* __restrict h, uint32_t n, float gain)
{
    constexpr float fr = 0.0f;
    uint32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const RhWide sample = (1.0f - fr) * rhWideFinite(rhWideLoad(in + j)) + fr * rhWideFinite(rhWideLoad(in + j + 1));
        const RhWide v = rhWideLoad(h + j) + gain * sample;
        rhWideStore(own + j, v);
        rhWideStore(h + j, v);
    }
    return j;
}

// rhTapSpan's loop over whole vectors; returns the first frame not written.
__attribute__((target("avx2"))) uint32_t rhTapSpanAvx2(float* __restrict out, const float* __restrict h, uint32_t n)
{
    constexpr float f = 0.0f;
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8)
        rhWideStore(out + k, (1.0f - f) * rhWideLoad(h + k) + f * rhWideLoad(h + k + 1));
    return k;
}

// Eight frames of rhRecordSpan; `checked`: the input frames are known to be finite.
template <bool kUnityGain, bool kChecked>
__attribute__((target("avx2"), always_inline)) inline void rhRecordEight(float* __restrict own, float* __restrict h,
                                                                         const float* __restrict in, float a)
{
    RhWide sample = rhWideLoad(in);
    if (!kChecked)
        sample = rhWideFinite(sample);
    if (!kUnityGain)
        sample = a * sample;
    const RhWide v = 0.0f + sample;
    rhWideStore(own, v);
    rhWideStore(h, v);
}

// rhRecordSpan's loop over whole vectors; returns the first frame not written. The input is
// taken as finite and summed on the way; when the sum is not (a frame that is not, or an
// overflow), the span is written again with each frame checked.
template <bool kUnityGain>
__attribute__((target("avx2"))) uint32_t rhRecordSpanAvx2(float* __restrict own, float* __restrict h,
                                                          const float* __restrict in, uint32_t n, float a)
{
    RhWide s0 = {}, s1 = {};
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        s0 += rhWideLoad(in + j);
        s1 += rhWideLoad(in + j + 8);
        rhRecordEight<kUnityGain, true>(own + j, h + j, in + j, a);
        rhRecordEight<kUnityGain, true>(own + j + 8, h + j + 8, in + j + 8, a);
    }
    if (j + 8 <= n) {
        s0 += rhWideLoad(in + j);
        rhRecordEight<kUnityGain, true>(own + j, h + j, in + j, a);
        j += 8;
    }
    // A lane whose sum is not finite gives NaN less itself, which is unequal to zero.
    const RhWide t = s0 + s1;
    const RhWideBits bad = RhWideBits(t - t != 0.0f);
    const RhBits halves = __builtin_shufflevector(bad, bad, 0, 1, 2, 3) | __builtin_shufflevector(bad, bad, 4, 5, 6, 7);
    uint64_t words[2];
    std::memcpy(words, &halves, sizeof words);
    if ((words[0] | words[1]) == 0)
        return j;
    j = 0;
    for (; j + 8 <= n; j += 8)
        rhRecordEight<kUnityGain, false>(own + j, h + j, in + j, a);
    return j;
}

// rhSumFinite's sum over whole vectors: four accumulators of eight lanes, added up in any
// order (only whether the sum is finite counts); `done` is set to the first sample not summed.
__attribute__((target("avx2"))) float rhSumAvx2(const float* p, uint32_t n, uint32_t* done)
{
    RhWide s0 = {}, s1 = {}, s2 = {}, s3 = {};
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        s0 += rhWideLoad(p + i);
        s1 += rhWideLoad(p + i + 8);
        s2 += rhWideLoad(p + i + 16);
        s3 += rhWideLoad(p + i + 24);
    }
    for (; i + 8 <= n; i += 8)
        s0 += rhWideLoad(p + i);
    *done = i;
    const RhWide t = (s0 + s1) + (s2 + s3);
    const RhLanes q = __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
    using Pair = float __attribute__((vector_size(8)));
    const Pair d = __builtin_shufflevector(q, q, 0, 1) + __builtin_shufflevector(q, q, 2, 3);
    return d[0] + d[1];
}

// rhCopySum's loop over whole vectors: the copy and the sum of four accumulators.
__attribute__((target("avx2"))) float rhCopySumAvx2(float* __restrict to, const float* __restrict from, uint32_t n,
                                                    uint32_t* done)
{
    RhWide s0 = {}, s1 = {}, s2 = {}, s3 = {};
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const RhWide a = rhWideLoad(from + i), b = rhWideLoad(from + i + 8);
        const RhWide c = rhWideLoad(from + i + 16), d = rhWideLoad(from + i + 24);
        rhWideStore(to + i, a);
        rhWideStore(to + i + 8, b);
        rhWideStore(to + i + 16, c);
        rhWideStore(to + i + 24, d);
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
    }
    for (; i + 8 <= n; i += 8) {
        const RhWide a = rhWideLoad(from + i);
        rhWideStore(to + i, a);
        s0 += a;
    }
    *done = i;
    const RhWide t = (s0 + s1) + (s2 + s3);
    const RhLanes q = __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
    using Pair = float __attribute__((vector_size(8)));
    const Pair d = __builtin_shufflevector(q, q, 0, 1) + __builtin_shufflevector(q, q, 2, 3);
    return d[0] + d[1];
}

// True when a lane of `t` is not finite: NaN less itself is unequal to zero.
__attribute__((target("avx2"), always_inline)) inline bool rhWideNotFinite(RhWide t)
{
    const RhWide d = t - t;
    return _mm256_movemask_ps(_mm256_cmp_ps(__m256(d), _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0;
}

// Eight frames of rhRecordKeepAvx2: the loop's old ones to the ring, the input's to the loop
// and the head. The input is summed as written: +0 for -0 and NaN for NaN alike.
template <bool kUnityGain>
__attribute__((target("avx2"), always_inline)) inline void rhKeepEight(float* __restrict own, float* __restrict old,
                                                                      float* __restrict h, const float* __restrict in,
                                                                      float a, RhWide& oldAcc, RhWide& inAcc)
{
    const RhWide p = rhWideLoad(own);
    rhWideStore(old, p);
    oldAcc += p;
    RhWide x = rhWideLoad(in);
    if (!kUnityGain)
        x = a * x;
    const RhWide v = 0.0f + x;
    inAcc += v;
    rhWideStore(own, v);
    rhWideStore(h, v);
}

// rhRecordKeepSpan on a processor with AVX2, sixteen frames a step and the last few under a
// mask: the old frame to the ring, the input (taken as finite) to the loop and the head, both
// summed on the way. Answers bit 0 set when the old frames' sum is not finite, bit 1 when the
// input's is not (a frame that is not, or an overflow).
template <bool kUnityGain>
__attribute__((target("avx2"))) uint32_t rhRecordKeepAvx2(float* __restrict own, float* __restrict old,
                                                          float* __restrict h, const float* __restrict in,
                                                          uint32_t n, float a)
{
    RhWide o0 = {}, o1 = {}, i0 = {}, i1 = {};
    uint32_t j = 0;
    for (; j + 32 <= n; j += 32) {
        rhKeepEight<kUnityGain>(own + j, old + j, h + j, in + j, a, o0, i0);
        rhKeepEight<kUnityGain>(own + j + 8, old + j + 8, h + j + 8, in + j + 8, a, o1, i1);
        rhKeepEight<kUnityGain>(own + j + 16, old + j + 16, h + j + 16, in + j + 16, a, o0, i0);
        rhKeepEight<kUnityGain>(own + j + 24, old + j + 24, h + j + 24, in + j + 24, a, o1, i1);
    }
    for (; j + 8 <= n; j += 8)
        rhKeepEight<kUnityGain>(own + j, old + j, h + j, in + j, a, o0, i0);
    if (j < n) {
        // The last one to seven frames: the lanes past them are neither read nor written (a
        // masked lane loads as +0, which changes no sum).
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n - j)), lanes);
        const RhWide p = RhWide(_mm256_maskload_ps(own + j, mask));
        _mm256_maskstore_ps(old + j, mask, __m256(p));
        o0 += p;
        RhWide x = RhWide(_mm256_maskload_ps(in + j, mask));
        if (!kUnityGain)
            x = a * x;
        const RhWide v = 0.0f + x;
        i0 += v;
        _mm256_maskstore_ps(own + j, mask, __m256(v));
        _mm256_maskstore_ps(h + j, mask, __m256(v));
    }
    // Both sums at once first: the one that is not finite is looked for only then.
    const RhWide so = o0 + o1, si = i0 + i1;
    if (!rhWideNotFinite(so + si))
        return 0;
    return (rhWideNotFinite(so) ? 1u : 0u) | (rhWideNotFinite(si) ? 2u : 0u);
}

// rhFeedback's loop over whole vectors; returns the first frame not written.
__attribute__((target("avx2"))) uint32_t rhFeedbackAvx2(float* h, uint32_t n, float g)
{
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const RhWide y = g * rhWideLoad(h + k);
        rhWideStore(h + k, y - y * y * y * (1.0f / 6.0f));
    }
    return k;
}

// The steady plain cycle's write takes fused multiply-adds for its check alone (never for a
// frame it writes); asked once when the library loads, as above.
const bool kRhHasFma = kRhHasAvx2 && __builtin_cpu_supports("fma") != 0;

// Eight frames of rhSteadyAvx2: the loop's old ones to the ring, the input at gain `a` to the
// loop and the head, and each old frame times its new one added to `check`. The product of
// two finite frames is finite unless it overflows; a frame that is not finite makes it NaN or
// an infinity (an infinity times zero included), and so the sum from then on: one instruction
// watches both frames.
template <bool kUnityGain, bool kHead = true>
__attribute__((target("avx2,fma"), always_inline)) inline void rhSteadyEight(float* __restrict own,
                                                                           float* __restrict old,
                                                                           float* __restrict h,
                                                                           const float* __restrict in, float a,
                                                                           RhWide& check)
{
    const RhWide p = rhWideLoad(own);
    rhWideStore(old, p);
    RhWide x = rhWideLoad(in);
    if (!kUnityGain)
        x = a * x;
    const RhWide v = 0.0f + x;
    rhWideStore(own, v);
    if (kHead)
        rhWideStore(h, v);
    check = RhWide(_mm256_fmadd_ps(__m256(p), __m256(v), __m256(check)));
}

// `count` frames of one channel of the steady plain cycle, eight at a time and the last one
// to seven under a mask (a masked lane reads +0: its product is 0): see rhSteadyEight. Without
// `kHead` the head buffer is left as it was.
template <bool kUnityGain, bool kHead = true>
__attribute__((target("avx2,fma"), always_inline)) inline void rhSteadySpan(float* __restrict own,
                                                                          float* __restrict old,
                                                                          float* __restrict h,
                                                                          const float* __restrict from, size_t count,
                                                                          float a, RhWide& c0, RhWide& c1)
{
    size_t j = 0;
    for (; j + 32 <= count; j += 32) {
        rhSteadyEight<kUnityGain, kHead>(own + j, old + j, h + j, from + j, a, c0);
        rhSteadyEight<kUnityGain, kHead>(own + j + 8, old + j + 8, h + j + 8, from + j + 8, a, c1);
        rhSteadyEight<kUnityGain, kHead>(own + j + 16, old + j + 16, h + j + 16, from + j + 16, a, c0);
        rhSteadyEight<kUnityGain, kHead>(own + j + 24, old + j + 24, h + j + 24, from + j + 24, a, c1);
    }
    // What is left, straight on: sixteen, eight, then one to seven frames.
    if (count - j >= 16) {
        rhSteadyEight<kUnityGain, kHead>(own + j, old + j, h + j, from + j, a, c0);
        rhSteadyEight<kUnityGain, kHead>(own + j + 8, old + j + 8, h + j + 8, from + j + 8, a, c1);
        j += 16;
    }
    if (count - j >= 8) {
        rhSteadyEight<kUnityGain, kHead>(own + j, old + j, h + j, from + j, a, c0);
        j += 8;
    }
    if (j < count) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count - j)), lanes);
        const RhWide p = RhWide(_mm256_maskload_ps(own + j, mask));
        _mm256_maskstore_ps(old + j, mask, __m256(p));
        RhWide x = RhWide(_mm256_maskload_ps(from + j, mask));
        if (!kUnityGain)
            x = a * x;
        const RhWide v = 0.0f + x;
        _mm256_maskstore_ps(own + j, mask, __m256(v));
        if (kHead)
            _mm256_maskstore_ps(h + j, mask, __m256(v));
        c1 = RhWide(_mm256_fmadd_ps(__m256(p), __m256(v), __m256(c1)));
    }
}

// What a steady plain cycle writes: `frames` frames (eight or more) of each of `channels`
// channels, the loop's from its frame `recIndex` on, the old ones kept in the ring from
// `xfadeIndex` on, the head from its start. The head's first eight frames lie whole in the loop
// and the ring; after them the loop and the ring may each wrap once, which cuts the rest into
// the `spans` (from the head's ninth frame: where in the head, the loop and the ring, how many).
// The head's first `lead` frames (at most eight) are the input before this cycle, from its
// history (newest first); the rest the cycle's input from its first frame. Each frame as
// rhRecordKeepSpan writes it when it is finite: +0 plus the input at gain `gain`.
struct RhSteadySpan {
    uint32_t head;
    uint32_t loop;
    uint32_t ring;
    uint32_t count;
};

struct RhSteadyCycle {
    const ostrel_model::AudioBufferList* loop;
    const ostrel_model::AudioBufferList* ring;
    const ostrel_model::AudioBufferList* head;
    const ostrel_model::AudioBufferList* input;
    float (*inputHistory)[kRhHistory];
    float (*headHistory)[kRhHistory];
    uint32_t channels;
    uint32_t recIndex;
    uint32_t xfadeIndex;
    uint32_t lead;
    uint32_t frames;
    float gain;
    uint32_t spanCount;
    RhSteadySpan spans[3];
};

// The steady plain cycle's writes, channel by channel, then the histories: the head's +0 (the
// head it would have read), the input's the cycle's last eight frames. False when a channel
// lacks a buffer (nothing written) or when an old frame or a frame written is not finite (or
// their products overflowed): the loop then holds its old frames again, bit for bit, the ring
// the old frames as the whole cycle keeps them too, and the histories are as they were.
template <bool kUnityGain>
__attribute__((target("avx2,fma"))) bool rhSteadyAvx2(const RhSteadyCycle& cycle)
{
    const uint32_t C = cycle.channels;
    const auto channel = [](const ostrel_model::AudioBufferList* list, uint32_t c) {
        return static_cast<float*>(list->mBuffers[c].mData);
    };
    // The loop's frames of channels 0 to `last` (each written whole) back from the ring.
    const auto restore = [&](uint32_t last) {
        for (uint32_t k = 0; k <= last && k < C; ++k) {
            float* back = channel(cycle.loop, k);
            const float* kept = channel(cycle.ring, k);
            std::memcpy(back + cycle.recIndex, kept + cycle.xfadeIndex, 8 * sizeof(float));
            for (uint32_t i = 0; i < cycle.spanCount; ++i)
                std::memcpy(back + cycle.spans[i].loop, kept + cycle.spans[i].ring, cycle.spans[i].count * sizeof(float));
        }
    };
    const float a = cycle.gain;
    for (uint32_t c = 0; c < C; ++c) {
        float* own = channel(cycle.loop, c);
        float* old = channel(cycle.ring, c);
        float* h = channel(cycle.head, c);
        const float* in = channel(cycle.input, c);
        if (!own || !old || !h || !in) {
            // A channel without a buffer: the whole cycle decides what that means.
            if (c > 0)
                restore(c - 1);
            return false;
        }
        // The first eight frames in time order: the history's newest `lead` and the input's first.
        const float* hist = cycle.inputHistory[c];
        alignas(32) float first[16];
        const RhLanes older = rhLoad(hist + 4), newer = rhLoad(hist);
        rhStore(first, __builtin_shufflevector(older, older, 3, 2, 1, 0));
        rhStore(first + 4, __builtin_shufflevector(newer, newer, 3, 2, 1, 0));
        rhWideStore(first + 8, rhWideLoad(in));
        RhWide c0 = {}, c1 = {};
        rhSteadyEight<kUnityGain>(own + cycle.recIndex, old + cycle.xfadeIndex, h, first + 8 - cycle.lead, a, c0);
        // From the head's ninth frame on the input is read `lead` frames behind.
        const float* from = in + 8 - cycle.lead;
        if (cycle.spanCount == 1) {
            const RhSteadySpan& span = cycle.spans[0];
            rhSteadySpan<kUnityGain>(own + span.loop, old + span.ring, h + span.head, from + (span.head - 8), span.count,
                                     a, c0, c1);
        } else {
            for (uint32_t k = 0; k < cycle.spanCount; ++k) {
                const RhSteadySpan& span = cycle.spans[k];
                rhSteadySpan<kUnityGain>(own + span.loop, old + span.ring, h + span.head, from + (span.head - 8),
                                         span.count, a, c0, c1);
            }
        }
        if (!rhWideNotFinite(c0 + c1))
            continue;
        restore(c);
        return false;
    }
    for (uint32_t c = 0; c < C; ++c) {
        rhWideStore(cycle.headHistory[c], RhWide{});
        const float* in = channel(cycle.input, c) + cycle.frames - kRhHistory;
        const RhLanes older = rhLoad(in), newer = rhLoad(in + 4);
        rhStore(cycle.inputHistory[c], __builtin_shufflevector(newer, newer, 3, 2, 1, 0));
        rhStore(cycle.inputHistory[c] + 4, __builtin_shufflevector(older, older, 3, 2, 1, 0));
    }
    return true;
}

// The steady plain cycle where neither the loop nor the ring wraps (most cycles): the loop's
// frames from `recIndex`, the ring's from `xfadeIndex`. The loop, the ring, the histories and
// the answer are rhSteadyAvx2's; the head buffer is not written (the frames it would hold are
// the loop's just written: BufferInfo::headInLoop). The check of all the channels' frames is
// made once, after the last channel, and a failed one puts every channel's loop frames back
// from the ring; a channel without a buffer puts back those before it.
struct RhWholeCycle {
    const ostrel_model::AudioBufferList* loop;
    const ostrel_model::AudioBufferList* ring;
    const ostrel_model::AudioBufferList* head;
    const ostrel_model::AudioBufferList* input;
    float (*inputHistory)[kRhHistory];
    float (*headHistory)[kRhHistory];
    uint32_t channels;
    uint32_t recIndex;
    uint32_t xfadeIndex;
    uint32_t lead;
    uint32_t frames;
    float gain;
};

template <bool kUnityGain>
__attribute__((target("avx2,fma"))) bool rhSteadyWholeAvx2(const RhWholeCycle& cycle)
{
    const uint32_t C = cycle.channels;
    const uint32_t n = cycle.frames;
    const float a = cycle.gain;
    const auto channel = [](const ostrel_model::AudioBufferList* list, uint32_t c) {
        return static_cast<float*>(list->mBuffers[c].mData);
    };
    // The loop's frames of the first `count` channels back from the ring.
    const auto restore = [&](uint32_t count) {
        for (uint32_t c = 0; c < count; ++c)
            std::memcpy(channel(cycle.loop, c) + cycle.recIndex, channel(cycle.ring, c) + cycle.xfadeIndex,
                        n * sizeof(float));
    };
    RhWide c0 = {}, c1 = {};
    for (uint32_t c = 0; c < C; ++c) {
        float* own = channel(cycle.loop, c);
        float* old = channel(cycle.ring, c);
        const float* in = channel(cycle.input, c);
        if (!own || !old || !in || !channel(cycle.head, c)) {
            // A channel without a buffer: the whole cycle decides what that means.
            restore(c);
            return false;
        }
        own += cycle.recIndex;
        old += cycle.xfadeIndex;
        const float* hist = cycle.inputHistory[c];
        // The first eight frames in time order: the history's newest `lead` and the input's first.
        alignas(32) float first[16];
        const RhLanes older = rhLoad(hist + 4), newer = rhLoad(hist);
        rhStore(first, __builtin_shufflevector(older, older, 3, 2, 1, 0));
        rhStore(first + 4, __builtin_shufflevector(newer, newer, 3, 2, 1, 0));
        rhWideStore(first + 8, rhWideLoad(in));
        // No head buffer is written: the loop's own frames stand in for its (unused) pointer.
        rhSteadyEight<kUnityGain, false>(own, old, own, first + 8 - cycle.lead, a, c0);
        rhSteadySpan<kUnityGain, false>(own + 8, old + 8, own + 8, in + 8 - cycle.lead, n - kRhHistory, a, c0, c1);
    }
    if (rhWideNotFinite(c0 + c1)) {
        restore(C);
        return false;
    }
    for (uint32_t c = 0; c < C; ++c) {
        rhWideStore(cycle.headHistory[c], RhWide{});
        const float* in = channel(cycle.input, c) + n - kRhHistory;
        const RhLanes older = rhLoad(in), newer = rhLoad(in + 4);
        rhStore(cycle.inputHistory[c], __builtin_shufflevector(newer, newer, 3, 2, 1, 0));
        rhStore(cycle.inputHistory[c] + 4, __builtin_shufflevector(older, older, 3, 2, 1, 0));
    }
    return true;
}
#endif

// The write of `n` head frames at speed 1 where the input frames lie whole in the cycle's input
// and neither the loop nor the crossfade ring wraps: the frames the head overwrites go to the
// ring, and the input, at the settled gain `a` and full fade, is added to the head and written
// to the loop. The arithmetic is the resampling's own at a fraction of zero (the next input
// frame weighted by zero still decides the sign of a zero sum), so the loop holds exactly what
// the frame-by-frame write gives. `in` holds n + 1 frames.
void rhWriteSpan(float* __restrict own, float* __restrict old, const float* __restrict in, float* __restrict h,
                 uint32_t n, float a)
{
    if (old)
        std::memcpy(old, own, n * sizeof(float));
    constexpr float fr = 0.0f;
    constexpr float f = 1.0f;
    const float gain = a * f;
    uint32_t j = 0;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        j = rhWriteSpanAvx2(own, in, h, n, gain);
#endif
    for (; j + 4 <= n; j += 4) {
        const RhLanes sample = (1.0f - fr) * rhFinite(rhLoad(in + j)) + fr * rhFinite(rhLoad(in + j + 1));
        const RhLanes v = rhLoad(h + j) + gain * sample;
        rhStore(own + j, v);
        rhStore(h + j, v);
    }
    for (; j < n; ++j) {
        const float sample = (1.0f - fr) * rhFinite(in[j]) + fr * rhFinite(in[j + 1]);
        const float v = h[j] + gain * sample;
        own[j] = v;
        h[j] = v;
    }
}

// The record tap at speed 1 from a whole frame: each tap frame is its head frame, the next
// weighted by zero as the resampling weighs it. `h` holds n + 1 frames.
void rhTapSpan(float* __restrict out, const float* __restrict h, uint32_t n)
{
    constexpr float f = 0.0f;
    uint32_t k = 0;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        k = rhTapSpanAvx2(out, h, n);
#endif
    for (; k + 4 <= n; k += 4)
        rhStore(out + k, (1.0f - f) * rhLoad(h + k) + f * rhLoad(h + k + 1));
    for (; k < n; ++k)
        out[k] = (1.0f - f) * h[k] + f * h[k + 1];
}

// The record tap at speed 1 with the head `d` whole frames back (-8 <= d < 0: a take's first
// cycle starts four back): tap frame k is head frame k + d, the next weighted by zero, as the
// frame-by-frame resampling weighs them. The frames before the head's first, from its history
// (newest first), one at a time; those whose head frame and the next one are in the head as
// one plain loop (all +0 for a head of +0 alone). Answers the first tap frame not written.
[[gnu::noinline]] uint32_t rhTapWholeLead(float* out, const float* h, const float* hist, uint32_t headFrames,
                                          uint32_t S, uint32_t tapFrames, int32_t d, bool zeroHead)
{
    const auto H = [&](int64_t j) -> float {
        if (j < 0)
            return -j - 1 < int64_t(kRhHistory) ? hist[-j - 1] : 0.0f;
        return j < int64_t(headFrames) ? h[j] : 0.0f;
    };
    const int64_t first = std::max<int64_t>(S, -int64_t(d));
    const int64_t last = std::min<int64_t>(tapFrames, int64_t(headFrames) - 1 - d);
    if (first >= last)
        return S;
    uint32_t k = S;
    for (; k < first; ++k) {
        const float p = float(k) + float(d);
        const float fi = std::floor(p);
        const float f = p - fi;
        const auto i = int64_t(fi);
        out[k] = (1.0f - f) * H(i) + f * H(i + 1);
    }
    if (zeroHead)
        std::memset(out + first, 0, uint64_t(last - first) * sizeof(float));
    else
        rhTapSpan(out + first, h + (first + d), uint32_t(last - first));
    return uint32_t(last);
}

// The old content at the head scaled by the feedback `g`, with the soft saturation. At a
// feedback of zero (either sign) every finite frame comes out +0 (the product is a zero and
// the saturation of a zero of either sign is +0): where all of them are finite the head is
// cleared instead, and the answer is true (the head holds +0 alone); a non-finite frame takes
// the arithmetic.
bool rhFeedback(float* h, uint32_t n, float g)
{
    if (g == 0.0f && ostrel_base::VectorOps::allFinite(h, n)) {
        if (n)
            std::memset(h, 0, n * sizeof(float));
        return true;
    }
    uint32_t k = 0;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        k = rhFeedbackAvx2(h, n, g);
#endif
    for (; k + 4 <= n; k += 4) {
        const RhLanes y = g * rhLoad(h + k);
        rhStore(h + k, y - y * y * y * (1.0f / 6.0f));
    }
    for (; k < n; ++k) {
        const float y = g * h[k];
        h[k] = y - y * y * y * (1.0f / 6.0f);
    }
    return false;
}

// True when the `n` samples at `p` are all finite and their sum is too. A NaN or an infinity
// makes the sum non-finite; so may a sum of huge finite samples, which is answered false as
// well: the caller then takes the frame-by-frame head, right for any content.
bool rhSumFinite(const float* p, uint32_t n)
{
    uint32_t i = 0;
    float sum = 0.0f;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        sum = rhSumAvx2(p, n, &i);
#endif
    RhLanes s4 = {};
    for (; i + 4 <= n; i += 4)
        s4 += rhLoad(p + i);
    sum += (s4[0] + s4[1]) + (s4[2] + s4[3]);
    for (; i < n; ++i)
        sum += p[i];
    return sum - sum == 0.0f;
}

// The `n` samples at `from` copied to `to` (unless null), their sum returned: finite when
// they all are and the sum does not overflow.
float rhCopySum(float* __restrict to, const float* __restrict from, uint32_t n)
{
    if (!to)
        return rhSumFinite(from, n) ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    uint32_t i = 0;
    float sum = 0.0f;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        sum = rhCopySumAvx2(to, from, n, &i);
#endif
    for (; i < n; ++i) {
        to[i] = from[i];
        sum += from[i];
    }
    return sum;
}

// The old frames a plain recording head passes, `n` from `ri` in a loop of `L` (n <= L), kept
// in the crossfade ring `old` of `ring` frames from `xi` on (when there is one) before any is
// overwritten; true when they are all finite. `xiEnd`: where the ring stops.
bool rhKeepOldFrames(float* old, uint32_t ring, uint32_t xi, const float* own, uint32_t ri, uint32_t L, uint32_t n,
                     uint32_t* xiEnd)
{
    float sum = 0.0f;
    uint32_t pos = ri;
    for (uint32_t done = 0; done < n;) {
        const uint32_t count = std::min({n - done, L - pos, old ? ring - xi : n - done});
        sum += rhCopySum(old ? old + xi : nullptr, own + pos, count);
        done += count;
        pos = pos + count >= L ? 0 : pos + count;
        if (old)
            xi = xi + count >= ring ? 0 : xi + count;
    }
    *xiEnd = xi;
    return sum - sum == 0.0f;
}

// The write of `n` frames while recording with a head of +0 alone (no feedback): each frame of
// the loop and of the head becomes +0 plus the finite input frame at gain `a`, a non-finite
// input frame taken as silence. This is the resampling's arithmetic at a fraction of zero: the
// next input frame, weighted by zero, could only change the sign of a zero, and a zero of
// either sign added to the head's +0 is +0.
void rhRecordSpan(float* __restrict own, float* __restrict h, const float* __restrict in, uint32_t n, float a)
{
    uint32_t j = 0;
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2)
        j = a == 1.0f ? rhRecordSpanAvx2<true>(own, h, in, n, a) : rhRecordSpanAvx2<false>(own, h, in, n, a);
#endif
    for (; j + 4 <= n; j += 4) {
        const RhLanes v = 0.0f + a * rhFinite(rhLoad(in + j));
        rhStore(own + j, v);
        rhStore(h + j, v);
    }
    for (; j < n; ++j) {
        const float v = 0.0f + a * rhFinite(in[j]);
        own[j] = v;
        h[j] = v;
    }
}

// The plain recording write of `n` frames in one pass, with the crossfade ring `old`: each old
// loop frame goes to the ring, the input frame at gain `a` (a non-finite one as silence) to the
// loop and the head, exactly as rhKeepOldFrames followed by rhRecordSpan write them. True when
// the old frames are all finite and their sum is too.
bool rhRecordKeepSpan(float* __restrict own, float* __restrict old, float* __restrict h, const float* __restrict in,
                      uint32_t n, float a)
{
#ifdef OSTREL_RH_AVX2
    if (kRhHasAvx2) {
        const uint32_t bad = a == 1.0f ? rhRecordKeepAvx2<true>(own, old, h, in, n, a)
                                       : rhRecordKeepAvx2<false>(own, old, h, in, n, a);
        // An input frame that is not finite (or a sum that overflowed): the frames written
        // again, each checked; the old ones are in the ring already.
        if (bad & 2u)
            rhRecordSpan(own, h, in, n, a);
        return (bad & 1u) == 0;
    }
#endif
    float oldSum = 0.0f;
    for (uint32_t j = 0; j < n; ++j) {
        const float o = own[j];
        old[j] = o;
        oldSum += o;
        const float v = 0.0f + a * rhFinite(in[j]);
        own[j] = v;
        h[j] = v;
    }
    return oldSum - oldSum == 0.0f;
}

struct RhPlainEnd {
    uint32_t recIndex;
    uint32_t xfadeIndex;
};

// The plain recording cycle (see recordHeadStep) over the `n` head frames from `ri` on, in one
// pass over each channel: the old frames the head passes kept in the crossfade ring, the input
// at the settled gain written to the loop and the head, then the record tap and the head's
// history as the cleared head gives them (+0) and the input's history. The input frames before
// the cycle's first come from that history; frames past its end are silence, one at a time.
// Answers false, with the loop as it was (the ring already holding the old frames, as the
// frame-by-frame head keeps them too), when an old frame is not finite: the head then takes the
// arithmetic of the frame-by-frame head. `end`: where the head and the ring stop.
bool rhRecordPlain(BufferInfo* info, MediaBufferAudioNg* audio, MediaBufferAudio* head, MediaBufferAudio* input,
                   uint32_t C, uint32_t ri, uint32_t L, uint32_t inputFrames, float phi, RhPlainEnd* end)
{
    const uint32_t n = head->getNumFrames();
    MediaBufferAudio* ringBuffer = audio->getXfadeBuffer();
    const uint32_t ringFrames = ringBuffer ? std::min(audio->getXfadeLength(), ringBuffer->getCapacity()) : 0;
    const uint32_t ring0 = audio->getXfadeIndex() < ringFrames ? audio->getXfadeIndex() : 0;
    // Every channel's loop, head and input, fetched once; a channel without a ring keeps
    // nothing: its old frames are checked before any is written.
    float* owns[BufferInfo::kHistoryChannels];
    float* heads[BufferInfo::kHistoryChannels];
    float* rings[BufferInfo::kHistoryChannels];
    const float* ins[BufferInfo::kHistoryChannels];
    for (uint32_t c = 0; c < C; ++c) {
        owns[c] = rhChannel(audio, c);
        heads[c] = rhChannel(head, c);
        ins[c] = rhChannel(input, c);
        rings[c] = ringFrames ? rhChannel(ringBuffer, c) : nullptr;
        uint32_t unused = 0;
        if (!owns[c] || !heads[c] || !ins[c] ||
            (!rings[c] && !rhKeepOldFrames(nullptr, 0, 0, owns[c], ri, L, n, &unused)))
            return false;
    }

    const float a = audio->getAppliedInputGain();
    const auto lead = int64_t(phi);
    bool oldFinite = true;
    uint32_t xiEnd = ring0;
    for (uint32_t c = 0; c < C; ++c) {
        float* own = owns[c];
        float* h = heads[c];
        float* old = rings[c];
        const float* in = ins[c];
        const float* hist = info->inputHistory[c];
        uint32_t pos = ri;
        uint32_t xi = ring0;
        uint32_t k = 0;
        // `count` frames from `from` on, cut where the loop or the ring wraps.
        const auto write = [&](const float* from, uint32_t count) {
            for (uint32_t done = 0; done < count;) {
                uint32_t span = std::min(count - done, L - pos);
                if (old) {
                    span = std::min(span, ringFrames - xi);
                    oldFinite = rhRecordKeepSpan(own + pos, old + xi, h + k, from + done, span, a) && oldFinite;
                    xi = xi + span >= ringFrames ? 0 : xi + span;
                } else {
                    rhRecordSpan(own + pos, h + k, from + done, span, a);
                }
                done += span;
                k += span;
                pos = pos + span >= L ? 0 : pos + span;
            }
        };
        // The frames that read the input before the cycle's first, from its history (newest
        // first) laid out in time order, as one span.
        if (lead < 0) {
            float earlier[kRhHistory];
            rhPushHistory(earlier, hist, kRhHistory);
            write(earlier + kRhHistory + lead, uint32_t(std::min<int64_t>(-lead, n)));
        }
        while (k < n) {
            const int64_t i = int64_t(k) + lead;
            if (i < 0 || i >= int64_t(inputFrames)) {
                if (old) {
                    old[xi] = own[pos];
                    oldFinite = oldFinite && own[pos] - own[pos] == 0.0f;
                    xi = xi + 1 >= ringFrames ? 0 : xi + 1;
                }
                const float v = 0.0f + a * (i < 0 ? rhFinite(hist[-i - 1]) : 0.0f);
                own[pos] = v;
                h[k] = v;
                pos = pos + 1 >= L ? 0 : pos + 1;
                ++k;
                continue;
            }
            write(in + i, uint32_t(std::min<int64_t>(n - k, int64_t(inputFrames) - i)));
        }
        end->recIndex = pos;
        xiEnd = xi;
    }
    end->xfadeIndex = xiEnd;
    if (!oldFinite) {
        // The old frames back from the ring, bit for bit.
        for (uint32_t c = 0; c < C; ++c) {
            float* own = owns[c];
            const float* old = rings[c];
            if (!old)
                continue;
            uint32_t pos = ri;
            uint32_t xi = ring0;
            for (uint32_t done = 0; done < n;) {
                const uint32_t span = std::min({n - done, L - pos, ringFrames - xi});
                std::memcpy(own + pos, old + xi, span * sizeof(float));
                done += span;
                pos = pos + span >= L ? 0 : pos + span;
                xi = xi + span >= ringFrames ? 0 : xi + span;
            }
        }
        return false;
    }

    MediaBufferAudio* tap = info->getRecTapBuffer();
    const uint32_t tapFrames = std::min(n, tap->getCapacity());
    ostrel_model::AudioBufferList* tapList = tap->getAudioBufferList();
    const float* tapData = rhChannel(tap, 0);
    const bool tapClear = info->recTapClearBuffer == tap && info->recTapClearData == tapData &&
                          info->recTapClearFrames == tap->getNumFrames() && tapFrames <= info->recTapClearSpan;
    if (!tapClear) {
        tap->clearBuffer();
        for (uint32_t c = 0; tapList && c < tapList->mNumberBuffers; ++c)
            if (float* out = tapList->channelData(c))
                std::memset(out, 0, tapFrames * sizeof(float));
        info->recTapClearBuffer = tap;
        info->recTapClearData = tapData;
        info->recTapClearFrames = tap->getNumFrames();
        info->recTapClearSpan = tapFrames;
    }
    for (uint32_t c = 0; c < C; ++c) {
        rhPushHistory(info->headHistory[c], nullptr, n);
        rhPushHistory(info->inputHistory[c], ins[c], inputFrames);
    }
    return true;
}

// Where the head and the ring stopped, and the head's place in the buffer's store every
// cycle; the change is queued for the interface and controllers only at the next interface
// tick, where they read the queue (sendPendingParamChanges), so a value replaced cycle after
// cycle is queued once.
void rhStoreHeadPlace(BufferInfo* info, MediaBufferAudioNg* audio, uint32_t recIndex, uint32_t xfadeIndex)
{
    audio->setRecIndex(recIndex);
    const uint32_t length = audio->getNumFrames();
    info->setBufferParam(RuzirIdaveze::kRecLocation,
                         ostrel_base::ParamValue::fromFloat(length ? float(recIndex) * 100.0f / float(length) : 0.0f));
    info->recLocationToPublish = true;
    audio->setXfadeIndex(xfadeIndex);
}

// The buffer parameters a plain recording cycle is decided from, in the order BufferInfo keeps
// them (plainParams).
constexpr uint32_t kRhPlainParamIds[BufferInfo::kPlainParamCount] = {
    RuzirIdaveze::kRecOn,       RuzirIdaveze::kLooperMode, RuzirIdaveze::kBufferAudioInput, RuzirIdaveze::kLoopReplace,
    RuzirIdaveze::kFeedback,    RuzirIdaveze::kRecTapSpeed, RuzirIdaveze::kRecTapDir};

#ifdef OSTREL_RH_AVX2
// The store entries the steady cycle reads them from (all of them below this count).
constexpr uint32_t kRhPlainParamEntries = *std::max_element(std::begin(kRhPlainParamIds), std::end(kRhPlainParamIds)) -
                                          RuzirIdaveze::kRecOn + 1;

// The store's values of the seven parameters the same, bit for bit, as the kept ones (the four
// bytes of padding between a value's kind and its payload aside): all seven compared at once.
inline bool rhSameParams(const ostrel_base::ParamValue* values, const ostrel_base::ParamValue* kept)
{
    static_assert(sizeof(ostrel_base::ParamValue) == 16 && offsetof(ostrel_base::ParamValue, payload) == 8,
                  "a value is its kind and port bytes, four of padding and an eight-byte payload");
    const auto load = [](const ostrel_base::ParamValue* v) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    };
    __m128i diff = _mm_setzero_si128();
    for (uint32_t i = 0; i < BufferInfo::kPlainParamCount; ++i)
        diff = _mm_or_si128(diff, _mm_xor_si128(load(values + (kRhPlainParamIds[i] - RuzirIdaveze::kRecOn)), load(kept + i)));
    const __m128i used = _mm_and_si128(diff, _mm_setr_epi32(-1, 0, -1, -1));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(used, _mm_setzero_si128())) == 0xffff;
}

// RuzirIdaveze::recordHeadSteadyPlain on a processor with AVX2 and FMA, compiled for it whole so
// that the writes are inlined into the checks that lead to them.
__attribute__((target("avx2,fma"))) bool rhSteadyPlainAvx2(RuzirIdaveze* m, BufferInfo* info,
                                                           MediaBufferAudioNg* audio, MediaBufferAudio* head,
                                                           int32_t beatOffset, ostrel_model::RenderContext* context,
                                                           uint32_t frames)
{
    constexpr float kSettled = RuzirIdaveze::kSettled;
    // The parameters as the last plain cycle found them, bit for bit: no feedback, speed 1
    // forwards, the same source.
    const ostrel_base::ParamValueArray* store = info->getStore();
    if (store->getCount() < kRhPlainParamEntries || !rhSameParams(store->data(), info->plainParams))
        return false;
    // The head's state as a plain cycle leaves it: recording, no start or stop at a beat of this
    // cycle or carried from an earlier one, no fade, no multiply, the speed settled at 1, the
    // head on a whole frame and the input's phase a whole frame within its history, the input
    // gain settled. Eight frames or more, so that the histories are replaced whole.
    const float phi = info->inputPhase;
    if (frames < kRhHistory || (beatOffset >= 0 && (audio->getStartRecQueued() | audio->getStopRecQueued()) != 0) ||
        (info->loopCloseLength | info->multiplyState | audio->getFadeMode()) != 0 || audio->getRecordFlag() == 0 ||
        info->headPhase != 0.0f || info->recTapSpeed != 1.0f ||
        !(phi >= -float(kRhHistory) && phi <= 0.0f && phi == float(int32_t(phi))) ||
        std::fabs(audio->getInputLevel() - audio->getAppliedInputGain()) > kSettled)
        return false;
    // The source's buffer this cycle, whole; the tap and the ring.
    const int32_t source = info->plainSource;
    MediaBuffer* port = source <= 7 ? m->getPortBuffer(context, ostrel_model::Port::kTypeAudio,
                                                       ostrel_model::Port::kDirInput, uint32_t(source))
                                    : m->getPortBuffer(context, ostrel_model::Port::kTypeAudio,
                                                       ostrel_model::Port::kDirOutput, uint32_t(source - 8));
    MediaBufferAudio* input = port ? port->audioForm() : nullptr;
    MediaBufferAudio* tap = info->getRecTapBuffer();
    MediaBufferAudio* ringBuffer = audio->getXfadeBuffer();
    if (!input || !tap || !ringBuffer || input->getNumFrames() < frames)
        return false;
    const ostrel_model::AudioBufferList* ownList = audio->getAudioBufferList();
    const ostrel_model::AudioBufferList* headList = head->getAudioBufferList();
    const ostrel_model::AudioBufferList* inList = input->getAudioBufferList();
    const ostrel_model::AudioBufferList* ringList = ringBuffer->getAudioBufferList();
    if (!headList || !inList || !ringList)
        return false;
    const uint32_t C = std::min(std::min(ownList->mNumberBuffers, headList->mNumberBuffers),
                                std::min(BufferInfo::kHistoryChannels, inList->mNumberBuffers));
    // The cycle within one pass of the loop and of the ring, its first eight frames before
    // either wraps.
    const uint32_t L = audio->getNumFrames();
    const uint32_t ri = audio->getRecIndex();
    const uint32_t ringFrames = std::min(audio->getXfadeLength(), ringBuffer->getCapacity());
    const uint32_t xi = audio->getXfadeIndex() < ringFrames ? audio->getXfadeIndex() : 0;
    // Most cycles lie whole in one pass of each, which the rest implies.
    const bool noWrap = uint64_t(ri) + frames < L && uint64_t(xi) + frames < ringFrames;
    if (C == 0 || C > ringList->mNumberBuffers ||
        (!noWrap && (frames > L || frames > ringFrames || ri >= L || L - ri < kRhHistory ||
                     ringFrames - xi < kRhHistory)))
        return false;
    // The record tap as the last plain cycle left it, all +0.
    if (info->recTapClearBuffer != tap || info->recTapClearData != rhChannel(tap, 0) ||
        info->recTapClearFrames != tap->getNumFrames() || std::min(frames, tap->getCapacity()) > info->recTapClearSpan)
        return false;
    if (head->getNumFrames() != frames) {
        head->setNumFrames(frames);
        if (head->getNumFrames() != frames)
            return false;
    }
    const auto lead = uint32_t(-int32_t(phi));
    const float gain = audio->getAppliedInputGain();
    // The writes; a frame that is not finite, old or new, leaves the loop as it was and the
    // cycle goes the whole way, which decides frame by frame.
    uint32_t pos = ri + frames;
    uint32_t xiEnd = xi + frames;
    if (noWrap) {
        // Neither the loop nor the ring wraps (most cycles). Head channels this cycle does not
        // write keep what an earlier one left in the loop for them.
        if (info->headInLoop && info->headLoopChannels > C)
            info->settleHead();
        RhWholeCycle whole;
        whole.loop = ownList;
        whole.ring = ringList;
        whole.head = headList;
        whole.input = inList;
        whole.inputHistory = info->inputHistory;
        whole.headHistory = info->headHistory;
        whole.channels = C;
        whole.recIndex = ri;
        whole.xfadeIndex = xi;
        whole.lead = lead;
        whole.frames = frames;
        whole.gain = gain;
        if (!(gain == 1.0f ? rhSteadyWholeAvx2<true>(whole) : rhSteadyWholeAvx2<false>(whole)))
            return false;
        info->headInLoop = audio;
        info->headLoopStart = ri;
        info->headLoopFrames = frames;
        info->headLoopChannels = C;
    } else {
        // The head buffer is written whole here: what an earlier cycle left in the loop for it
        // goes there first, for the channels this cycle does not write.
        if (info->headInLoop)
            info->settleHead();
        RhSteadyCycle cycle; // every field set below, the spans as far as they are counted
        cycle.loop = ownList;
        cycle.ring = ringList;
        cycle.head = headList;
        cycle.input = inList;
        cycle.inputHistory = info->inputHistory;
        cycle.headHistory = info->headHistory;
        cycle.channels = C;
        cycle.recIndex = ri;
        cycle.xfadeIndex = xi;
        cycle.lead = lead;
        cycle.frames = frames;
        cycle.gain = gain;
        cycle.spanCount = 0;
        // The rest of the head after its first eight frames, cut where the loop or the ring
        // wraps. `pos`, `xiEnd`: where the head and the ring stop.
        pos = ri + kRhHistory >= L ? 0 : ri + kRhHistory;
        xiEnd = xi + kRhHistory >= ringFrames ? 0 : xi + kRhHistory;
        for (uint32_t k = kRhHistory; k < frames;) {
            // Within one pass of each the loop and the ring wrap once at most: three spans.
            if (cycle.spanCount == std::size(cycle.spans))
                return false;
            const uint32_t count = std::min(frames - k, std::min(L - pos, ringFrames - xiEnd));
            cycle.spans[cycle.spanCount++] = {k, pos, xiEnd, count};
            k += count;
            pos = pos + count >= L ? 0 : pos + count;
            xiEnd = xiEnd + count >= ringFrames ? 0 : xiEnd + count;
        }
        if (!(gain == 1.0f ? rhSteadyAvx2<true>(cycle) : rhSteadyAvx2<false>(cycle)))
            return false;
    }
    // The rest of the cycle as rhRecordPlain and recordHeadStep end it: the phases where speed 1
    // leaves them, the fade mode as it was (0).
    info->headPhase = 0.0f;
    // (1 - frames) + phi + (frames - 1), exact for a whole phi of at most eight: phi, a zero of
    // either sign made +0.
    info->inputPhase = phi + 0.0f;
    audio->setCycleStartIndex(ri);
    rhStoreHeadPlace(info, audio, pos, xiEnd);
    return true;
}
#endif


} // namespace

uint32_t RuzirIdaveze::missedFrames(ostrel_model::RenderContext* context, uint32_t frames)
{
    if (!(context->getTimeStampFlags() & ostrel_model::AudioTimeStamp::kSampleTimeValid)) {
        headSampleTime = -1.0;
        return 0;
    }
    const double now = context->getSampleTime();
    const double expected = headSampleTime;
    headSampleTime = now + double(frames);
    if (expected < 0.0)
        return 0;
    const double gap = std::floor(now - expected + 0.5);
    const double rate = context->getAudioSampleRate();
    if (!(gap >= 1.0) || !(rate > 0.0) || gap > kMaxMissedSeconds * rate)
        return 0;
    return uint32_t(gap);
}

void RuzirIdaveze::runRecordHeads(ostrel_model::RenderContext* context, uint32_t frames)
{
    cycleGapFrames = missedFrames(context, frames);
    // Whole chunks of at most a cycle: the head and tap buffers hold a cycle's frames.
    for (uint32_t missed = cycleGapFrames; missed > 0;) {
        const uint32_t chunk = std::min(missed, frames);
        for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b)
            recordHeadStep(b, -1, context, chunk, true);
        missed -= chunk;
    }
    int32_t beatOffset = -1;
    const int32_t beatFrame = context->getBeatStartFrame();
    if (beatFrame >= 0) {
        const int64_t offset = int64_t(beatFrame) * int64_t(context->getControlRate());
        beatOffset = offset < int64_t(frames) ? int32_t(offset) : -1;
    }
    for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b)
        recordHeadStep(b, beatOffset, context, frames);
}

uint32_t RuzirIdaveze::recordHeadMultiplyCopy(BufferInfo* info, MediaBufferAudioNg* audio, uint32_t b,
                                              uint32_t channel, float* head, uint32_t frames, uint32_t ri,
                                              bool publishPasses)
{
    MediaBufferAudio* multiply = audio->getMultiplyBuffer();
    float* saved = rhChannel(multiply, channel);
    const float* own = rhChannel(audio, channel);
    if (!saved || !own)
        return info->multiplyState;
    const uint32_t room = multiply->getCapacity();
    const uint32_t M = std::min(info->multStartSample, audio->getCapacity());
    const uint32_t O = info->multLoopLength;
    uint32_t state = info->multiplyState;
    uint32_t r = info->multReadIndex;
    uint32_t q = info->multCopyIndex;
    uint32_t Q = info->multSavedLength;
    uint32_t passes = info->multPassCount;
    const auto passDone = [&]() {
        ++passes;
        if (publishPasses)
            publish(kPropMultPass, b, ostrel_base::Integer::create(MM(), int32_t(passes)));
    };
    // The copy never passes the multiply buffer's end, whatever the limits above promise.
    const auto boundedCount = [&](uint32_t at, uint32_t count) {
        if (uint64_t(at) + count > room) {
            panic("MULT : END OVERRUN, ci: %d ri: %d multBuffLen: %d maxLoc: %d\n", int(at), int(ri), int(room),
                  int(info->multMaxLength));
            return at < room ? room - at : 0u;
        }
        return count;
    };
    uint32_t k = 0;
    if (state == 1) {
        const bool ends = uint64_t(ri) + frames >= O;
        const uint32_t want = ends ? (O > ri ? std::min(O - ri, frames) : 0u) : frames;
        const uint32_t count = boundedCount(q, want);
        std::memcpy(saved + q, head, count * sizeof(float));
        k = want;
        if (ends) {
            Q = std::min(q + count, room);
            passDone();
            q = 0;
            state = 2;
        } else {
            q += count;
        }
    }
    uint32_t idle = 0;
    while (k < frames && (state == 2 || state == 3)) {
        uint32_t used = 0;
        if (state == 2) {
            const uint32_t count = r < M ? std::min(frames - k, M - r) : 0;
            std::memcpy(head + k, own + r, count * sizeof(float));
            r += count;
            used = count;
            if (r >= M)
                state = 3;
        } else {
            const uint32_t want = q < Q ? std::min(frames - k, Q - q) : 0;
            const uint32_t count = boundedCount(q, want);
            std::memcpy(head + k, saved + q, count * sizeof(float));
            q += count;
            used = count;
            if (q >= Q || count < want) {
                passDone();
                q = 0;
                r = 0;
                state = M > 0 ? 2 : 3;
            }
        }
        k += used;
        // Both regions empty: nothing can fill the rest.
        idle = used ? 0 : idle + 1;
        if (idle > 2) {
            logError("LEFTOVERS! (A)\n");
            break;
        }
    }
    if (k < frames && state != 1)
        logError("LEFTOVERS! (B)\n");
    info->multReadIndex = r;
    info->multCopyIndex = q;
    info->multSavedLength = Q;
    info->multPassCount = passes;
    return state;
}

bool RuzirIdaveze::recordHeadSteadyPlain(BufferInfo* info, MediaBufferAudioNg* audio, MediaBufferAudio* head,
                                         int32_t beatOffset, ostrel_model::RenderContext* context, uint32_t frames)
{
#ifdef OSTREL_RH_AVX2
    return kRhHasFma && rhSteadyPlainAvx2(this, info, audio, head, beatOffset, context, frames);
#else
    (void)info, (void)audio, (void)head, (void)beatOffset, (void)context, (void)frames;
    return false;
#endif
}

void RuzirIdaveze::recordHeadStep(uint32_t b, int32_t beatOffset, ostrel_model::RenderContext* context,
                                  uint32_t frames, bool silent)
{
    auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
    MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
    MediaBufferAudio* head = info ? info->headBuffer() : nullptr;
    if (!audio || !head || !info->getStore() || !audio->getAudioBufferList() || frames == 0)
        return;
    // Plain recording as an earlier cycle decided it, while nothing it was decided from changed.
    if (!silent && info->plainParamsKept && recordHeadSteadyPlain(info, audio, head, beatOffset, context, frames))
        return;
    recordHeadCycle(info, audio, head, b, beatOffset, context, frames, silent);
}

void RuzirIdaveze::recordHeadCycle(BufferInfo* info, MediaBufferAudioNg* audio, MediaBufferAudio* head, uint32_t b,
                                   int32_t beatOffset, ostrel_model::RenderContext* context, uint32_t frames,
                                   bool silent)
{
    // The decision is kept again only if this cycle turns out plain recording (see below): a take
    // that is not plain looks no further than this flag.
    info->plainParamsKept = false;
    // The head buffer as the frame-by-frame head left it, whatever this cycle then does with it.
    if (info->headInLoop)
        info->settleHead();
    const auto param = [info](uint32_t id) { return info->storeValue(id - kRecOn); };
    uint32_t S = 0;
    if (audio->getStartRecQueued() && beatOffset >= 0) {
        log("ZEvov.render, START REC, offset: %d\n", int(beatOffset));
        startRecording(b, 1);
        audio->setStartRecQueued(0);
        S = uint32_t(beatOffset);
        // A start beat seen at the first frame after missed frames may have fallen among them.
        if (S == 0)
            info->takeMissedFrames = cycleGapFrames;
    }
    bool stopPending = false;
    uint32_t stopOffset = 0;
    if (audio->getStopRecQueued() && beatOffset >= 0) {
        log("ZEvov.render, Queue Rec Stop, offset: %d\n", int(beatOffset));
        audio->setStopRecQueued(0);
        stopPending = true;
        stopOffset = uint32_t(beatOffset);
    }
    const bool carriedStop = !stopPending && info->loopCloseLength != 0;
    stopPending = stopPending || carriedStop;
    const int32_t looper = param(kLooperMode).asInt();
    if (!audio->getRecordFlag() && looper == 0)
        return;

    // The source: an input port (0..7) or one of the module's outputs (8..), the latter
    // still holding the previous cycle's sound.
    const int32_t source = param(kBufferAudioInput).asInt();
    MediaBuffer* port = source >= 0 && source <= 7
                            ? getPortBuffer(context, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirInput,
                                            uint32_t(source))
                            : source >= 8 ? getPortBuffer(context, ostrel_model::Port::kTypeAudio,
                                                          ostrel_model::Port::kDirOutput, uint32_t(source - 8))
                                          : nullptr;
    // The buffer's own audio form: what a dynamic cast answers, without the cast's search.
    MediaBufferAudio* input = silent || !port ? nullptr : port->audioForm();
    uint32_t C = std::min({audio->getNumChannels(), head->getNumChannels(), BufferInfo::kHistoryChannels});
    if (input)
        C = std::min(C, input->getNumChannels());
    const uint32_t inputFrames = input ? std::min(frames, input->getNumFrames()) : 0;

    float g = param(kLoopReplace).asInt() != 0 ? 0.0f : param(kFeedback).asFloat() * 0.01f;
    if (param(kRecOn).asInt() != 0 && looper != 0)
        g = 0.0f;
    if (!std::isfinite(g))
        g = 0.0f;

    float t = param(kRecTapSpeed).asFloat();
    t = std::isfinite(t) ? std::clamp(t, kMinRecTapSpeed, kMaxRecTapSpeed) : 1.0f;
    const float s = std::fabs(t - info->recTapSpeed) > kSettled ? (t + info->recTapSpeed) * 0.5f : t;
    info->recTapSpeed = s;

    const uint32_t n = frames - S;
    const float phase0 = info->headPhase;
    const float x = float(n - 1) * s + phase0;
    int64_t N = int64_t(std::ceil(x)) + 1;
    info->headPhase = x + s - float(N);
    if (N < 0) {
        panic("ZEVOV ERR : ILLEGAL COPY FRAMES: %d\n", int(N));
        N = 0;
    }
    N = std::min<int64_t>(N, head->getCapacity());

    uint32_t mode = audio->getFadeMode();
    float fade = 1.0f;
    float step = 0.0f;
    if (mode == 2) {
        fade = audio->getFadeGain();
        step = audio->getFadeStep();
    } else if (mode == 1) {
        fade = 0.0f;
        step = N > 0 ? 1.0f / float(N) : 0.0f;
        log("Zevov FADE UP\n");
    }
    uint32_t ri = audio->getRecIndex();
    if (silent && audio->getRecordFlag())
        info->takeMissedFrames += frames;
    bool multiplyEnds = false;
    if (info->multiplyState != 0) {
        const uint64_t end = info->multMaxLength;
        if (mode != 2 && uint64_t(ri) + 2 * uint64_t(N) >= end) {
            step = end > ri ? -1.0f / float(end - ri) : -1.0f;
            fade = 1.0f;
            mode = 2;
            audio->setFadeMode(2);
            log("ZEvov, MULT END SOON (fade out), bi: %d multState: %d ri: %d nas: %d ml: %d nrf: %d\n", int(b),
                int(info->multiplyState), int(ri), int(frames), int(end), int(N));
        }
        if (uint64_t(ri) + uint64_t(N) >= end) {
            const int64_t before = N;
            N = end > ri ? int64_t(end - ri) : 0;
            multiplyEnds = true;
            log("ZEvov, MULT END (AT END), bi: %d multState: %d ri: %d nas: %d ml: %d nrf: %d nmf: %d\n", int(b),
                int(info->multiplyState), int(ri), int(frames), int(end), int(before), int(N));
        }
    }
    const auto headFrames = uint32_t(N);
    head->setNumFrames(headFrames);

    const bool reverse = param(kRecTapDir).asInt() != 0;
    uint32_t L = audio->getNumFrames();
    if (stopPending) {
        uint64_t close = uint64_t(stopOffset) + ri;
        if (carriedStop) {
            close = info->loopCloseLength;
        } else if (!reverse) {
            // The head writes the input some frames after it came in (four after a record
            // start: the record tap's lead), so the beat's own input frame is written at head
            // frame (beat - inputPhase) * s - S of this cycle. Closing there makes the loop
            // hold exactly the input from the start beat to this one.
            const double at = std::round((double(stopOffset) - double(info->inputPhase)) * double(s) - double(S));
            close = uint64_t(ri) + uint64_t(std::max(0.0, at));
            // A start or stop beat that fell in frames the device played without us is seen
            // only at the next cycle's start, up to those frames late: the take closes on the
            // whole number of beats it is nearest, when that lies within them.
            double msPerSample = 0.0;
            uint32_t beatsPerBar = 0;
            const double tempo = looperTempo(&msPerSample, &beatsPerBar);
            const double beat = tempo > 0.0 && msPerSample > 0.0 ? 60000.0 / tempo / msPerSample * double(s) : 0.0;
            if (info->takeMissedFrames > 0 && beat >= 1.0) {
                const auto whole = uint64_t(std::llround(std::round(double(close) / beat) * beat));
                const uint64_t off = whole > close ? whole - close : close - whole;
                if (whole > 0 && off <= info->takeMissedFrames)
                    close = whole;
            }
        }
        L = uint32_t(std::min<uint64_t>(close, audio->getCapacity()));
        log("EFF MAIN BUFF: %d (ri: %d)\n", int(L), int(ri));
        info->loopCloseLength = 0;
        // A beat in the cycle's last frames is written by the next cycle: the loop closes there.
        if (!reverse && L > 0 && uint64_t(ri) + headFrames < L) {
            info->loopCloseLength = L;
            stopPending = false;
        }
    }
    // A stop whose beat falls on the head itself closes the loop before anything is written.
    bool closedAtStart = false;
    if (L == 0) {
        ri = 0;
    } else if (ri >= L) {
        closedAtStart = stopPending && !reverse;
        ri = reverse ? L - 1 : 0;
    }

    // Plain recording: forwards at speed 1 from a whole frame, nothing fed back or multiplied,
    // no fade, no stop and no start beat in the cycle, the input gain settled and the head
    // within one pass of the loop. With every old frame under the head finite, the head (and
    // so the record tap) would hold +0 alone: it is not read, the tap stays cleared, and the
    // input goes straight to the loop and the head (rhRecordPlain). An old frame
    // that is not finite takes the arithmetic of the frame-by-frame head.
    MediaBufferAudio* tap = info->getRecTapBuffer();
    const float phiNow = info->inputPhase;
    bool plain = tap && input && !silent && !reverse && !stopPending && C > 0 && audio->getRecordFlag() != 0 &&
                 mode == 0 && g == 0.0f && s == 1.0f && phase0 == 0.0f && S == 0 && info->multiplyState == 0 &&
                 L > 0 && headFrames == n && headFrames <= L && phiNow == std::floor(phiNow) &&
                 phiNow >= -float(kRhHistory) && phiNow <= 0.0f &&
                 !(std::fabs(audio->getInputLevel() - audio->getAppliedInputGain()) > kSettled);
    // The plain cycle runs here, before the head is read: when it finds an old frame that is not
    // finite it leaves the loop as it was and the cycle goes on frame by frame below.
    RhPlainEnd plainEnd = {ri, audio->getXfadeIndex()};
    if (plain)
        plain = rhRecordPlain(info, audio, head, input, C, ri, L, inputFrames, phiNow, &plainEnd);
    if (plain) {
        // The rest of the cycle as the general path below ends it at speed 1 with no fade, no
        // multiply and no stop: the input phase moves on by the cycle, the gain stays.
        const float u = 1.0f / s;
        info->inputPhase = (u - float(n)) + phiNow + float(headFrames - 1) * u;
        audio->setCycleStartIndex(ri);
        rhStoreHeadPlace(info, audio, plainEnd.recIndex, plainEnd.xfadeIndex);
        audio->setFadeMode(0);
        // What the parameters decided, kept for the cycles that follow (recordHeadSteadyPlain):
        // a speed that only eased to 1 this cycle is decided again next cycle.
        if (t == 1.0f && source >= 0) {
            for (uint32_t i = 0; i < BufferInfo::kPlainParamCount; ++i)
                info->plainParams[i] = param(kRhPlainParamIds[i]);
            info->plainSource = source;
            info->plainParamsKept = true;
        }
        return;
    }

    // The head: old content at the head, scaled by the feedback, or the base loop while
    // multiplying. `zeroHead`: the channel's head holds +0 alone (no feedback, no multiply).
    bool zeroHead[BufferInfo::kHistoryChannels] = {};
    for (uint32_t c = 0; c < C && L > 0 && !plain; ++c) {
        const float* own = rhChannel(audio, c);
        float* h = rhChannel(head, c);
        if (!own || !h)
            continue;
        if (!reverse) {
            uint32_t pos = ri;
            for (uint32_t done = 0; done < headFrames;) {
                const uint32_t count = std::min(headFrames - done, L - pos);
                std::memcpy(h + done, own + pos, count * sizeof(float));
                done += count;
                pos = pos + count >= L ? 0 : pos + count;
            }
        } else {
            uint32_t pos = ri;
            for (uint32_t k = 0; k < headFrames; ++k) {
                h[k] = own[pos];
                pos = pos == 0 ? L - 1 : pos - 1;
            }
        }
        if (g != 1.0f)
            zeroHead[c] = rhFeedback(h, headFrames, g) && info->multiplyState == 0;
    }
    if (info->multiplyState != 0 && audio->getMultiplyBuffer() && L > 0) {
        // Every channel starts from the stored state; the state reached is kept once.
        const uint32_t stored[5] = {info->multiplyState, info->multReadIndex, info->multCopyIndex,
                                    info->multSavedLength, info->multPassCount};
        uint32_t state = info->multiplyState;
        for (uint32_t c = 0; c < C; ++c) {
            info->multiplyState = stored[0];
            info->multReadIndex = stored[1];
            info->multCopyIndex = stored[2];
            info->multSavedLength = stored[3];
            info->multPassCount = stored[4];
            if (float* h = rhChannel(head, c))
                state = recordHeadMultiplyCopy(info, audio, b, c, h, headFrames, ri, c == 0);
        }
        info->multiplyState = state;
    }

    // The record tap: the head resampled to the cycle; positions past the frames taken (the
    // first cycle of a start on a beat) read silence.
    if (tap && !plain) {
        tap->clearBuffer();
        info->recTapClearBuffer = nullptr;
        const uint32_t tapFrames = std::min(frames, tap->getCapacity());
        for (uint32_t c = 0; c < C && S < tapFrames; ++c) {
            float* out = rhChannel(tap, c);
            const float* h = rhChannel(head, c);
            const float* hist = info->headHistory[c];
            if (!out || !h)
                continue;
            const auto H = [&](int64_t j) -> float {
                if (j < 0)
                    return -j - 1 < int64_t(kRhHistory) ? hist[-j - 1] : 0.0f;
                return j < int64_t(headFrames) ? h[j] : 0.0f;
            };
            uint32_t k = S;
            // At speed 1 from a whole frame each tap frame is its head frame (the next weighted
            // by zero, as below): the frames whose next one is in the head, as one plain loop.
            if (s == 1.0f && phase0 == 0.0f && headFrames > 0 && S < std::min(tapFrames, headFrames - 1)) {
                const uint32_t whole = std::min(tapFrames, headFrames - 1);
                // A head of +0 alone gives +0 tap frames: all bits clear.
                if (zeroHead[c])
                    std::memset(out + S, 0, (whole - S) * sizeof(float));
                else
                    rhTapSpan(out + S, h + S, whole - S);
                k = whole;
            } else if (s == 1.0f && phase0 < 0.0f && phase0 >= -float(kRhHistory) &&
                       phase0 == float(int32_t(phase0)) && headFrames > 0) {
                // A take's first cycle, the head a whole number of frames back.
                k = rhTapWholeLead(out, h, hist, headFrames, S, tapFrames, int32_t(phase0), zeroHead[c]);
            }
            for (; k < tapFrames; ++k) {
                const float p = float(k) * s + phase0;
                const float fi = std::floor(p);
                const float f = p - fi;
                const auto i = int64_t(fi);
                out[k] = (1.0f - f) * H(i) + f * H(i + 1);
            }
        }
        for (uint32_t c = 0; c < C; ++c)
            rhPushHistory(info->headHistory[c], rhChannel(head, c), headFrames);
    }

    // The input, resampled to the head's speed.
    const float u = 1.0f / s;
    const float phi = info->inputPhase;
    info->inputPhase = (u - float(n)) + phi + float(headFrames > 0 ? headFrames - 1 : 0) * u;
    audio->setCycleStartIndex(ri);

    MediaBufferAudio* xfade = audio->getXfadeBuffer();
    const uint32_t ring = xfade ? std::min(audio->getXfadeLength(), xfade->getCapacity()) : 0;
    const bool recording = audio->getRecordFlag() != 0;
    const float level = audio->getInputLevel();
    float gain = audio->getAppliedInputGain();
    float fadeOut = fade;
    uint32_t endIndex = ri;
    uint32_t xfadeEnd = audio->getXfadeIndex();
    uint32_t written = headFrames;
    // The write whose input frames fall on whole frames of the cycle's input (speed 1 and a whole
    // phase): see below.
    const bool plainWrite = !reverse && !stopPending && recording && mode == 0 && fade == 1.0f && step == 0.0f &&
                            u == 1.0f && phi == std::floor(phi) && phi >= -float(kRhHistory) && phi <= 0.0f;
    for (uint32_t c = 0; c < C && L > 0 && !plain; ++c) {
        float* own = rhChannel(audio, c);
        float* h = rhChannel(head, c);
        float* old = ring ? rhChannel(xfade, c) : nullptr;
        const float* in = input ? rhChannel(input, c) : nullptr;
        float* hist = info->inputHistory[c];
        if (!own || !h)
            continue;
        float f = fade;
        float a = audio->getAppliedInputGain();
        uint32_t xi = audio->getXfadeIndex() < ring ? audio->getXfadeIndex() : 0;
        uint32_t pos = ri;
        bool still = !closedAtStart;
        // A non-finite input frame is recorded as silence: written into the loop it would stay
        // there for good, fed back pass after pass.
        const auto I = [&](int64_t j) -> float {
            float v = 0.0f;
            if (j < 0)
                v = -j - 1 < int64_t(kRhHistory) ? hist[-j - 1] : 0.0f;
            else
                v = in && j < int64_t(inputFrames) ? in[j] : 0.0f;
            return std::isfinite(v) ? v : 0.0f;
        };
        uint32_t k = 0;
        // Recording forwards at speed 1 from a whole input frame, no fade moving, the input gain
        // settled and no stop in the cycle: the spans between the frames that read the input's
        // history or its end, and between the wraps of the loop and the ring, are written whole.
        // What is left (and every other case) goes frame by frame below.
        if (plainWrite && in && !(std::fabs(level - a) > kSettled)) {
            const int64_t lead = int64_t(phi) + int64_t(S);
            while (k < headFrames) {
                const int64_t i = int64_t(k) + lead;
                if (i < 0 || i + 1 >= int64_t(inputFrames)) {
                    if (old) {
                        old[xi] = own[pos];
                        xi = xi + 1 >= ring ? 0 : xi + 1;
                    }
                    const float fr = 0.0f;
                    const float sample = (1.0f - fr) * I(i) + fr * I(i + 1);
                    const float w = a * f * sample;
                    own[pos] = h[k] + w;
                    h[k] += w;
                    pos = pos + 1 >= L ? 0 : pos + 1;
                    ++k;
                    continue;
                }
                uint32_t span = std::min({headFrames - k, L - pos, uint32_t(int64_t(inputFrames) - 1 - i)});
                if (old)
                    span = std::min(span, ring - xi);
                rhWriteSpan(own + pos, old ? old + xi : nullptr, in + i, h + k, span, a);
                k += span;
                pos = pos + span >= L ? 0 : pos + span;
                if (old)
                    xi = xi + span >= ring ? 0 : xi + span;
            }
        }
        for (; k < headFrames; ++k) {
            if (stopPending && !still)
                break; // the loop is closed: nothing more is written this cycle
            if (old) {
                old[xi] = own[pos];
                xi = xi + 1 >= ring ? 0 : xi + 1;
            }
            float w = 0.0f;
            if (still && recording) {
                const float p = float(k + S) * u + phi;
                const float fi = std::floor(p);
                const float fr = p - fi;
                const auto i = int64_t(fi);
                const float sample = (1.0f - fr) * I(i) + fr * I(i + 1);
                if (std::fabs(level - a) > kSettled)
                    a = kGlide * a + (1.0f - kGlide) * level;
                w = a * f * sample;
                f = std::max(0.0f, f + step);
            }
            own[pos] = h[k] + w;
            h[k] += w;
            if (!reverse) {
                if (++pos >= L) {
                    pos = 0;
                    if (stopPending && still) {
                        still = false;
                        log("NOT STILL rec, ch: %d\n", int(c));
                    }
                }
            } else {
                pos = pos == 0 ? L - 1 : pos - 1;
            }
        }
        written = std::min(written, k);
        if (closedAtStart)
            pos = 0;
        // The frames passed as silence are the input the next cycle follows on from.
        rhPushHistory(hist, in, in ? inputFrames : (silent ? frames : 0));
        endIndex = pos;
        xfadeEnd = xi;
        fadeOut = f;
        gain = a;
    }
    // After a loop-closing stop only what was written before the close is the pass's tail.
    if (stopPending && written < headFrames)
        head->setNumFrames(written);

    rhStoreHeadPlace(info, audio, endIndex, xfadeEnd);
    if (mode == 2) {
        if (fadeOut > 0.0f) {
            audio->setFadeGain(fadeOut);
            audio->setFadeStep(step);
        } else {
            audio->setFadeGain(0.0f);
            audio->setFadeStep(0.0f);
            audio->setFadeMode(0);
        }
    } else {
        audio->setFadeMode(0);
    }
    audio->setAppliedInputGain(gain);
    if (multiplyEnds) {
        log("ZEvov, STOP MULT AT END (curr ri: %d fade: %f fadeMode: %d)\n", int(endIndex), double(fadeOut),
            int(audio->getFadeMode()));
        stopMultiply(b, 1);
    }
    if (stopPending) {
        log("ZEvov, STOP REC AT END (buff: %d) %d\n", int(b), int(L));
        stopRecording(b, 1, L);
    }
}

} // namespace ostrel_module

#undef OSTREL_RH_AVX2
