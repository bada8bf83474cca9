#pragma once
// Float vector operations for the audio paths: mixing, gains, clearing and copying channel
// samples. Plain loops written in fixed blocks, so the compiler emits SIMD code for them at
// the normal optimisation level; nothing here depends on a vendor library.
//
// Every operation takes any length and any alignment. `out` may be exactly the same array as
// an input (in-place mixing and gains) or lie apart from the inputs; a partial overlap gives
// undefined results, except in `copy`, which allows any overlap.
//
// Threads: any thread; no allocation, no locks, no I/O, so all of it may run on the render
// thread.

#include <cstddef>

// Before a loop whose iterations do not depend on each other through memory: lets g++ (the
// compiler the application ships with) vectorise without run-time overlap checks. Clang, used
// only for the sanitizer and fuzz builds, decides for itself: its hint warns on the nested
// block loops.
#if defined(__clang__)
#define OSTREL_NO_LOOP_CARRIED_DEPS
#else
#define OSTREL_NO_LOOP_CARRIED_DEPS _Pragma("GCC ivdep")
#endif

namespace ostrel_base {
namespace VectorOps {

// Whether the processor runs AVX2: asked once (at library load by the render code's own
// constants), never on the render thread. False where the question cannot be asked.
bool cpuHasAvx2();

// out[i] = a[i] + b[i]
void add(const float* a, const float* b, float* out, size_t n);
// out[i] = a[i] - b[i]
void subtract(const float* a, const float* b, float* out, size_t n);
// out[i] = a[i] * k
void scale(const float* a, float k, float* out, size_t n);
// out0[i] = a[i] * k0 and out1[i] = a[i] * k1 in one pass: scale into two outputs (a mono
// signal panned to two channels). The three arrays must not overlap.
void scaleTwo(const float* a, float k0, float k1, float* out0, float* out1, size_t n);
// out[i] = a[i] * k + b[i]: a gain applied while mixing into b.
void scaleAdd(const float* a, float k, const float* b, float* out, size_t n);
// out[i] = ((0 + in[0][i]) + in[1][i]) + ... + in[count - 1][i]: the sum of `count` arrays of
// n samples each, added in list order onto positive zero, as a fill with zero followed by one
// add per array gives it bit for bit, in one pass. No count gives positive zeros. `out` may be
// one of the inputs; it must not partly overlap any.
void sumInto(const float* const* in, size_t count, float* out, size_t n);
// copyOut[i] = a[i] and acc[i] = acc[i] + a[i] in one pass: a signal kept and mixed in at
// once, the same bits as a copy followed by add(acc, copyOut, acc). The three arrays must not
// overlap.
void copyAdd(const float* a, float* copyOut, float* acc, size_t n);
// out[i] = value
void fill(float value, float* out, size_t n);
// out[i] = a[i]; the two ranges may overlap.
void copy(const float* a, float* out, size_t n);
// Whether every a[i] is finite (no NaN, no infinity): one pass with no branch per sample,
// cheap enough to check a block of a render cycle.
bool allFinite(const float* a, size_t n);
// Every a[i] that is not finite becomes 0; returns how many did.
size_t zeroNonFinite(float* a, size_t n);

} // namespace VectorOps
} // namespace ostrel_base
