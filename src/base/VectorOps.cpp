#include "base/VectorOps.h"

#include <cstdint>
#include <cstring>

namespace ostrel_base {
namespace VectorOps {

bool cpuHasAvx2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

namespace {

// Samples per step of the main loops. The fixed trip count of the inner loops is what lets
// the compiler vectorise them at the normal optimisation level (whose cost model refuses
// loops that would need a scalar epilogue); the tail loop takes the last n % kBlock samples.
//
// The loop hint states what the callers guarantee: no sample written is read by a later
// step, which holds when `out` is one of the inputs or lies apart from them. Without it the
// compiler adds an overlap test that sends the in-place case (the usual mix) down the scalar
// path.
constexpr size_t kBlock = 8;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_VECTOR_AVX2 1
// Asked once when the library loads, never on the render thread.
const bool kVectorHasAvx2 = cpuHasAvx2();

// Eight samples a step on a processor with AVX2, for the operations of one rounding a sample
// (a product, a sum, a store): the same results bit for bit as the loops below. No fused
// multiply-add is enabled here. The inputs are read before `out` is written.
using VectorWide = float __attribute__((vector_size(32)));

// Inlined into the AVX2 functions only (a vector return outside them would change the ABI).
__attribute__((target("avx2"), always_inline)) inline VectorWide vectorLoad(const float* p)
{
    VectorWide v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx2"))) void addAvx2(const float* a, const float* b, float* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const VectorWide v = vectorLoad(a + i) + vectorLoad(b + i);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = a[i] + b[i];
}

__attribute__((target("avx2"))) void scaleAvx2(const float* a, float k, float* out, size_t n)
{
    const VectorWide g = {k, k, k, k, k, k, k, k};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const VectorWide v = vectorLoad(a + i) * g;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = a[i] * k;
}

__attribute__((target("avx2"))) void scaleTwoAvx2(const float* a, float k0, float k1, float* out0, float* out1,
                                                  size_t n)
{
    const VectorWide g0 = {k0, k0, k0, k0, k0, k0, k0, k0};
    const VectorWide g1 = {k1, k1, k1, k1, k1, k1, k1, k1};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const VectorWide x = vectorLoad(a + i);
        const VectorWide v0 = x * g0;
        const VectorWide v1 = x * g1;
        std::memcpy(out0 + i, &v0, sizeof v0);
        std::memcpy(out1 + i, &v1, sizeof v1);
    }
    for (; i < n; ++i) {
        out0[i] = a[i] * k0;
        out1[i] = a[i] * k1;
    }
}

__attribute__((target("avx2"))) void sumIntoAvx2(const float* const* in, size_t count, float* out, size_t n)
{
    size_t i = 0;
    // 64 samples at a time in eight registers, each array added whole before the next: the
    // walk over the arrays is paid once per 64 samples instead of once per 8.
    for (; i + 64 <= n; i += 64) {
        VectorWide a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        for (size_t k = 0; k < count; ++k) {
            const float* p = in[k] + i;
            a0 += vectorLoad(p);
            a1 += vectorLoad(p + 8);
            a2 += vectorLoad(p + 16);
            a3 += vectorLoad(p + 24);
            a4 += vectorLoad(p + 32);
            a5 += vectorLoad(p + 40);
            a6 += vectorLoad(p + 48);
            a7 += vectorLoad(p + 56);
        }
        std::memcpy(out + i, &a0, sizeof a0);
        std::memcpy(out + i + 8, &a1, sizeof a1);
        std::memcpy(out + i + 16, &a2, sizeof a2);
        std::memcpy(out + i + 24, &a3, sizeof a3);
        std::memcpy(out + i + 32, &a4, sizeof a4);
        std::memcpy(out + i + 40, &a5, sizeof a5);
        std::memcpy(out + i + 48, &a6, sizeof a6);
        std::memcpy(out + i + 56, &a7, sizeof a7);
    }
    for (; i + 8 <= n; i += 8) {
        VectorWide v = {};
        for (size_t k = 0; k < count; ++k)
            v += vectorLoad(in[k] + i);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i) {
        float v = 0.0f;
        for (size_t k = 0; k < count; ++k)
            v += in[k][i];
        out[i] = v;
    }
}

__attribute__((target("avx2"))) void copyAddAvx2(const float* a, float* copyOut, float* acc, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const VectorWide x = vectorLoad(a + i);
        const VectorWide v = vectorLoad(acc + i) + x;
        std::memcpy(copyOut + i, &x, sizeof x);
        std::memcpy(acc + i, &v, sizeof v);
    }
    for (; i < n; ++i) {
        copyOut[i] = a[i];
        acc[i] = acc[i] + a[i];
    }
}

__attribute__((target("avx2"))) void fillAvx2(float value, float* out, size_t n)
{
    const VectorWide v = {value, value, value, value, value, value, value, value};
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(out + i, &v, sizeof v);
    for (; i < n; ++i)
        out[i] = value;
}
#endif

} // namespace

void add(const float* a, const float* b, float* out, size_t n)
{
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        addAvx2(a, b, out, n);
        return;
    }
#endif
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = a[i + j] + b[i + j];
    }
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i < n; ++i)
        out[i] = a[i] + b[i];
}

void copyAdd(const float* a, float* copyOut, float* acc, size_t n)
{
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        copyAddAvx2(a, copyOut, acc, n);
        return;
    }
#endif
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j) {
            copyOut[i + j] = a[i + j];
            acc[i + j] = acc[i + j] + a[i + j];
        }
    }
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i < n; ++i) {
        copyOut[i] = a[i];
        acc[i] = acc[i] + a[i];
    }
}

void subtract(const float* a, const float* b, float* out, size_t n)
{
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = a[i + j] - b[i + j];
    }
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i < n; ++i)
        out[i] = a[i] - b[i];
}

void scale(const float* a, float k, float* out, size_t n)
{
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        scaleAvx2(a, k, out, n);
        return;
    }
#endif
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = a[i + j] * k;
    }
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i < n; ++i)
        out[i] = a[i] * k;
}

void scaleTwo(const float* a, float k0, float k1, float* out0, float* out1, size_t n)
{
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        scaleTwoAvx2(a, k0, k1, out0, out1, n);
        return;
    }
#endif
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j) {
            out0[i + j] = a[i + j] * k0;
            out1[i + j] = a[i + j] * k1;
        }
    }
    for (; i < n; ++i) {
        out0[i] = a[i] * k0;
        out1[i] = a[i] * k1;
    }
}

void scaleAdd(const float* a, float k, const float* b, float* out, size_t n)
{
    size_t i = 0;
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i + kBlock <= n; i += kBlock) {
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = a[i + j] * k + b[i + j];
    }
    OSTREL_NO_LOOP_CARRIED_DEPS
    for (; i < n; ++i)
        out[i] = a[i] * k + b[i];
}

void sumInto(const float* const* in, size_t count, float* out, size_t n)
{
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        sumIntoAvx2(in, count, out, n);
        return;
    }
#endif
    // A block of sums is held in locals while every array is added into it: each array's
    // samples are read before `out` is written, so `out` may be one of them.
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        float v[kBlock] = {};
        for (size_t k = 0; k < count; ++k)
            for (size_t j = 0; j < kBlock; ++j)
                v[j] += in[k][i + j];
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = v[j];
    }
    for (; i < n; ++i) {
        float v = 0.0f;
        for (size_t k = 0; k < count; ++k)
            v += in[k][i];
        out[i] = v;
    }
}

void fill(float value, float* out, size_t n)
{
    // Clearing is by far the most common fill; the C library's block set is faster than any
    // loop here. Only +0.0 is all zero bits (-0.0 keeps its sign bit).
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == 0) {
        if (n)
            std::memset(out, 0, n * sizeof(float));
        return;
    }
#ifdef OSTREL_VECTOR_AVX2
    if (kVectorHasAvx2) {
        fillAvx2(value, out, n);
        return;
    }
#endif
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (size_t j = 0; j < kBlock; ++j)
            out[i + j] = value;
    }
    for (; i < n; ++i)
        out[i] = value;
}

void copy(const float* a, float* out, size_t n)
{
    // The C library's block move is already vectorised and handles overlap.
    if (n && a != out)
        std::memmove(out, a, n * sizeof(float));
}

bool allFinite(const float* a, size_t n)
{
    // A NaN or an infinity makes any sum it enters non-finite (an infinity less an infinity is
    // NaN), and a sum of finite samples is finite unless it overflows: one addition per sample
    // on the usual path, four vector accumulators of four lanes each (written out: the compiler
    // does not reorder float sums by itself). Only a sum that is not finite is looked at again,
    // sample by sample.
    typedef float Lanes __attribute__((vector_size(16)));
    auto load = [](const float* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 += load(a + i);
        s1 += load(a + i + 4);
        s2 += load(a + i + 8);
        s3 += load(a + i + 12);
    }
    const Lanes s = (s0 + s1) + (s2 + s3);
    float sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i)
        sum += a[i];
    if (sum - sum == 0.0f)
        return true;
    for (size_t k = 0; k < n; ++k)
        if (!(a[k] - a[k] == 0.0f))
            return false;
    return true;
}

size_t zeroNonFinite(float* a, size_t n)
{
    size_t zeroed = 0;
    for (size_t i = 0; i < n; ++i)
        if (!(a[i] - a[i] == 0.0f)) {
            a[i] = 0.0f;
            ++zeroed;
        }
    return zeroed;
}

} // namespace VectorOps
} // namespace ostrel_base

#undef OSTREL_VECTOR_AVX2
