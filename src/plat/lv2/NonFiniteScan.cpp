#include "plat/lv2/NonFiniteScan.h"

#include <cstring>

namespace ostrel_plat {

namespace {

constexpr uint32_t kScanSignBit = 0x80000000u;
constexpr uint32_t kScanExponentBits = 0x7F800000u;
constexpr uint32_t kScanExponentOne = 0x00800000u;

// A word whose top bit is set when one of the samples is NaN or infinite. Such a sample has
// every exponent bit set, and only then does adding one to its exponent carry into the top
// bit. Integer bit tests sixteen samples a step (not a float sum, which the compiler must keep
// in order and cannot widen). Written once, built twice below.
[[gnu::always_inline]] inline uint32_t scanNonFiniteBits(const float* samples, uint32_t n)
{
    using Lanes = uint32_t __attribute__((vector_size(32)));
    constexpr uint32_t kStep = sizeof(Lanes) / sizeof(float);
    Lanes exponent;
    Lanes one;
    Lanes acc;
    for (uint32_t k = 0; k < kStep; ++k) {
        exponent[k] = kScanExponentBits;
        one[k] = kScanExponentOne;
        acc[k] = 0;
    }
    uint32_t i = 0;
    for (; i + 2 * kStep <= n; i += 2 * kStep) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, samples + i, sizeof a);
        std::memcpy(&b, samples + i + kStep, sizeof b);
        acc |= ((a & exponent) + one) | ((b & exponent) + one);
    }
    uint32_t bits = 0;
    for (uint32_t k = 0; k < kStep; ++k)
        bits |= acc[k];
    for (; i < n; ++i) {
        uint32_t word;
        std::memcpy(&word, samples + i, sizeof word);
        bits |= (word & kScanExponentBits) + kScanExponentOne;
    }
    return bits;
}

// With AVX2 where the processor has it, else with the baseline's 16-byte registers. The choice
// is made once at start-up, not by the loader (an indirect function's resolver runs before the
// sanitizers' runtimes are up).
[[gnu::target("avx2")]] uint32_t scanNonFiniteBitsAvx2(const float* samples, uint32_t n)
{
    return scanNonFiniteBits(samples, n);
}

uint32_t scanNonFiniteBitsBase(const float* samples, uint32_t n) { return scanNonFiniteBits(samples, n); }

const bool scanHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace

bool anyNonFinite(const float* samples, uint32_t n)
{
    const uint32_t bits = scanHasAvx2 ? scanNonFiniteBitsAvx2(samples, n) : scanNonFiniteBitsBase(samples, n);
    return (bits & kScanSignBit) != 0;
}

} // namespace ostrel_plat
