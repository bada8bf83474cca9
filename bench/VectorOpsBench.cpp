// The vector helpers against the one-sample-at-a-time loops they replace, in the same run:
// the mix (add), a gain while mixing (scaleAdd), clearing (fill) and block copies, at buffer
// sizes the engine uses (and an odd one, so the tail loop counts). The plain loops are kept
// out of line and take their arrays through pointers the compiler cannot see through, as in
// the engine, where buffers come from the heap. Under the benchmark build's full optimisation
// the compiler vectorises the plain loops as well, so the two should come out close; at the
// normal build's level it leaves them scalar, which is why the engine calls the helpers.

#include "base/VectorOps.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace VectorOps = ostrel_base::VectorOps;

namespace {

__attribute__((noinline)) void plainAdd(const float* a, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

__attribute__((noinline)) void plainScaleAdd(const float* a, float k, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * k + b[i];
}

__attribute__((noinline)) void plainFill(float value, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = value;
}

__attribute__((noinline)) void plainCopy(const float* a, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i];
}

// Two inputs and an output, one sample off alignment like a window into a channel.
struct Arrays {
    explicit Arrays(size_t n) : a(n + 1, 0.25f), b(n + 1, 0.5f), out(n + 1, 0.0f) {}
    float* pa() { return a.data() + 1; }
    float* pb() { return b.data() + 1; }
    float* pout() { return out.data() + 1; }
    std::vector<float> a, b, out;
};

void BM_VectorAdd(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        VectorOps::add(v.pout(), v.pa(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_PlainAdd(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        plainAdd(v.pout(), v.pa(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_VectorScaleAdd(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        VectorOps::scaleAdd(v.pa(), 0.999f, v.pb(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_PlainScaleAdd(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        plainScaleAdd(v.pa(), 0.999f, v.pb(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_VectorFill(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        VectorOps::fill(0.0f, v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_PlainFill(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        plainFill(0.0f, v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_VectorCopy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        VectorOps::copy(v.pa(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_PlainCopy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    Arrays v(n);
    for (auto _ : state) {
        plainCopy(v.pa(), v.pout(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Samples per channel of a control frame, a small and a large device buffer, a recording
// block, and an odd count.
#define OSTREL_SIZES ->Arg(64)->Arg(512)->Arg(4096)->Arg(4097)

BENCHMARK(BM_VectorAdd) OSTREL_SIZES;
BENCHMARK(BM_PlainAdd) OSTREL_SIZES;
BENCHMARK(BM_VectorScaleAdd) OSTREL_SIZES;
BENCHMARK(BM_PlainScaleAdd) OSTREL_SIZES;
BENCHMARK(BM_VectorFill) OSTREL_SIZES;
BENCHMARK(BM_PlainFill) OSTREL_SIZES;
BENCHMARK(BM_VectorCopy) OSTREL_SIZES;
BENCHMARK(BM_PlainCopy) OSTREL_SIZES;

} // namespace
