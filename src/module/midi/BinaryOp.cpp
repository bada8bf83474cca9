#include "module/midi/BinaryOp.h"

#include "base/SaturatingCast.h"
#include "base/VectorOps.h"
#include "module/midi/IoModuleMeta.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow binaryOpPorts[] = {
    {"CV Input A", false, Port::kTypeCv, Port::kDirInput, 0, BinaryOp::kCvInAPort, 1, 0},
    {"CV Input B", false, Port::kTypeCv, Port::kDirInput, 1, BinaryOp::kCvInBPort, 1, 0},
    {"CV Output", false, Port::kTypeCv, Port::kDirOutput, 0, BinaryOp::kCvOutPort, 1, 0},
};

constexpr IoParamRow binaryOpParams[] = {
    {BinaryOp::kOperatorParam, "Binary Operator", IoParamRow::kInt, 0x4, 0, 0, 22, 0},
    {BinaryOp::kInputAParam, "Input A", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {BinaryOp::kInputBParam, "Input B", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {BinaryOp::kOutputParam, "Output", IoParamRow::kFloat, 0x0, 0, -9999.0f, 9999.0f, 0.0f},
    {BinaryOp::kCvInAPort, "CV Input A", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {BinaryOp::kCvInBPort, "CV Input B", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {BinaryOp::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

inline float binaryTruth(bool v) { return v ? 1.0f : 0.0f; }

// int(a) / int(b) truncated toward zero; 64 bits, so INT32_MIN / -1 is 2147483648.
inline float binaryIntDivide(float a, float b)
{
    const int64_t ib = ostrel_base::saturatingInt(b);
    if (ib == 0)
        return a / b;
    return float(int64_t(ostrel_base::saturatingInt(a)) / ib);
}

inline float binaryIntModulo(float a, float b)
{
    const int64_t ib = ostrel_base::saturatingInt(b);
    if (ib == 0)
        return 0.0f;
    return float(int64_t(ostrel_base::saturatingInt(a)) % ib);
}

#define BINARY_OPERATIONS(X)                                                                                   \
    X(0, false, (static_cast<void>(b), a))                                                                                         \
    X(1, false, a + b)                                                                                         \
    X(2, false, a - b)                                                                                         \
    X(3, false, a * b)                                                                                         \
    X(4, true, a / b)                                                                                          \
    X(5, true, binaryIntDivide(a, b))                                                                          \
    X(6, true, std::remainder(a, b))                                                                           \
    X(7, true, binaryIntModulo(a, b))                                                                          \
    X(8, false, std::copysign(a, b))                                                                           \
    X(9, true, a < b ? a : b)                                                                                  \
    X(10, true, a > b ? a : b)                                                                                 \
    X(11, false, std::fabs(a - b))                                                                             \
    X(12, true, std::pow(a, std::round(std::fabs(b))))                                                         \
    X(13, false, binaryTruth(a < b))                                                                           \
    X(14, false, binaryTruth(a <= b))                                                                          \
    X(15, false, binaryTruth(a == b))                                                                          \
    X(16, false, binaryTruth(a != b))                                                                          \
    X(17, false, binaryTruth(a > b))                                                                           \
    X(18, false, binaryTruth(a >= b))                                                                          \
    X(19, false, binaryTruth(a != 0.0f && b != 0.0f))                                                          \
    X(20, false, binaryTruth(a != 0.0f || b != 0.0f))                                                          \
    X(21, false, binaryTruth((a != 0.0f) != (b != 0.0f)))                                                      \
    X(22, true, std::atan2(a, b))

template <class F>
void binaryEach(const float* a, const float* b, float* out, uint32_t n, F f)
{
    // Unrolled: the loop's own steps weigh little beside a cycle's few vector steps.
#pragma GCC unroll 8
    for (uint32_t i = 0; i < n; ++i)
        out[i] = f(a[i], b[i]);
}

// Whether every frame's operands differ from the frame's before in at least one of the two.
inline bool binaryAllDiffer(const float* a, const float* b, uint32_t n, float prevA, float prevB)
{
    // An integer OR over the frames, without an early exit: it runs several frames at a time.
    uint32_t same = n == 0 || (a[0] == prevA && b[0] == prevB) ? 1u : 0u;
    for (uint32_t i = 1; i < n; ++i)
        same |= uint32_t(a[i] == a[i - 1]) & uint32_t(b[i] == b[i - 1]);
    return same == 0;
}

// The cached operations that are arithmetic alone (no call, no integer conversion): their
// loop runs several frames at a time, where taking the result before the zero test spares a
// copy of an operand. Around a call the operands are tested first, so they need not outlive it.
constexpr bool binaryArithmetic(int32_t op) { return op == 9 || op == 10; }

// The per-frame cache worked frame by frame, or by the plain loop where every frame differs
// from the one before (the cache then evaluates every frame).
template <class F>
void binaryCacheFrames(const float* a, const float* b, float* out, uint32_t n, float prevA, float prevB, float res,
                       F f)
{
    if (binaryAllDiffer(a, b, n, prevA, prevB)) {
        binaryEach(a, b, out, n, f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!(a[i] == prevA && b[i] == prevB)) {
            res = f(a[i], b[i]);
            prevA = a[i];
            prevB = b[i];
        }
        out[i] = res;
    }
}

using BinaryLanes = float __attribute__((vector_size(16)));
using BinaryLaneBits = uint32_t __attribute__((vector_size(16)));

inline BinaryLanes binaryLoad4(const float* p)
{
    BinaryLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a / b over a block as a plain loop; whether the block shows no zero operand where it could
// matter, so that the cache would have given the same results (see binaryCached). Rather than
// testing both operands the loop looks at the quotients. The cache can repeat a result the
// plain loop would not only at a frame whose operands compare equal to the pair before without
// being the same numbers, which takes a zero among them (+0 == -0) and no NaN. There a zero
// dividend alone gives a zero quotient and a zero divisor alone an infinite one; two zeros give
// the one NaN an invalid division makes, whatever their signs, so they need no test. So a block
// whose quotients are finite and none zero comes out of the plain loop as out of the cache.
// (A quotient that underflows or overflows counts as one of those, which costs only the slower
// path; so does a NaN.)
//
// The quotients are looked at two vectors at a time through their product, whose magnitude is
// zero where either is zero and infinite where either is infinite (a NaN where one is zero and
// the other infinite): the least magnitude of each lane finds the zeros, the sum of the
// magnitudes the infinities and NaNs (an infinite or NaN sum stays one). A product reaches the
// ends of the float range only where the square of one quotient would. Where the divisors lie
// on whole vectors the division reads them straight from memory.
template <bool AlignedDivisor>
inline bool binaryDivideLanes(const float* a, const float* b, float* out, uint32_t n)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    if constexpr (AlignedDivisor)
        b = static_cast<const float*>(__builtin_assume_aligned(b, sizeof(BinaryLanes)));
    BinaryLanes least = {inf, inf, inf, inf};
    BinaryLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    auto quotient = [&](size_t at) {
        const BinaryLanes r = binaryLoad4(a + at) / binaryLoad4(b + at);
        std::memcpy(out + at, &r, sizeof r);
        return r;
    };
    auto note = [&](BinaryLanes p) {
        p = BinaryLanes(BinaryLaneBits(p) & 0x7fffffffu);
        least = least < p ? least : p;
        sum += p;
    };
    const size_t whole = n & ~size_t(63);
    for (size_t i = 0; i < whole; i += 64)
        for (size_t k = 0; k < 64; k += 8)
            note(quotient(i + k) * quotient(i + k + 4));
    bool plain = true;
    // What is left of the block: pairs of vectors, a vector, frames (their magnitudes alike).
    if (whole != n) {
        size_t i = whole;
        for (; i + 8 <= n; i += 8)
            note(quotient(i) * quotient(i + 4));
        if (i + 4 <= n) {
            note(quotient(i));
            i += 4;
        }
        float leastFrame = inf;
        float sumFrames = 0.0f;
        for (; i < n; ++i) {
            out[i] = a[i] / b[i];
            const float m = std::fabs(out[i]);
            leastFrame = leastFrame < m ? leastFrame : m;
            sumFrames += m;
        }
        plain = leastFrame > 0.0f && sumFrames < inf;
    }
    // Lane by lane: no zero magnitude, and a finite sum (a NaN takes the least one's place only
    // until the next, but the sum keeps it); then all four lanes, as two halves.
    const BinaryLaneBits ok = BinaryLaneBits(least > 0.0f) & BinaryLaneBits(sum < inf);
    uint64_t halves[2];
    std::memcpy(halves, &ok, sizeof halves);
    return plain && (halves[0] & halves[1]) == ~uint64_t(0);
}

// Divisors off whole vectors (a buffer window that starts mid-vector): the same lanes with
// the divisors loaded apart. Out of line, so that the common case keeps the cycle's registers
// to itself.
[[gnu::noinline]] bool binaryDivideOffVector(const float* a, const float* b, float* out, uint32_t n)
{
    return binaryDivideLanes<false>(a, b, out, n);
}

inline bool binaryDivideBlock(const float* a, const float* b, float* out, uint32_t n)
{
    if (reinterpret_cast<uintptr_t>(b) % sizeof(BinaryLanes) == 0)
        return binaryDivideLanes<true>(a, b, out, n);
    return binaryDivideOffVector(a, b, out, n);
}

// The last pair and result come by reference from where the module keeps them: read before
// the loop and again only where the cache has to work frame by frame, they are not held in
// registers across the calls of the costly operations.
template <bool ResultFirst, class F>
void binaryCached(const float* a, const float* b, float* out, uint32_t n, const float& prevA, const float& prevB,
                  const float& res, F f)
{
    // The cache repeats a result only where both operands equal the pair before. Equal
    // operands that are not zeros are the same numbers, whose result is the same, so a block
    // whose first pair differs from the last one evaluated and that holds no zero operand
    // (where +0 and -0 compare equal yet give different results) comes out of the plain loop
    // exactly as out of the cache: the loop runs several frames at a time and notes zeros.
    if (n != 0 && !(a[0] == prevA && b[0] == prevB)) {
        // Whole-lane masks: the compiler's vector loop then needs no conversion of the
        // comparisons.
        uint32_t zeros = 0;
#pragma GCC unroll 8
        for (uint32_t i = 0; i < n; ++i) {
            const float x = a[i];
            const float y = b[i];
            if constexpr (ResultFirst) {
                out[i] = f(x, y);
                zeros |= (x == 0.0f ? ~0u : 0u) | (y == 0.0f ? ~0u : 0u);
            } else {
                zeros |= (x == 0.0f ? ~0u : 0u) | (y == 0.0f ? ~0u : 0u);
                out[i] = f(x, y);
            }
        }
        if (zeros == 0)
            return;
    }
    binaryCacheFrames(a, b, out, n, prevA, prevB, res, f);
}

// The cached division: the plain loop with its quotient test, else the cache frame by frame.
inline void binaryDivide(const float* a, const float* b, float* out, uint32_t n, const float& prevA,
                         const float& prevB, const float& res)
{
    if (n != 0 && !(a[0] == prevA && b[0] == prevB) && binaryDivideBlock(a, b, out, n))
        return;
    binaryCacheFrames(a, b, out, n, prevA, prevB, res, [](float x, float y) { return x / y; });
}

// Whether all `n` frames (n >= 1) of `p` hold their first frame's bits, and likewise all of
// `q` (which may be `p` itself): then each input is one value for the cycle. Bits rather than
// `==`: +0 beside -0 is not one value to the operations, and a NaN compares unequal to itself.
// The second frames alone tell a changing input, the common case; constant ones cost one pass
// that ORs and ANDs each input's frames together (each lane starts at the first frame's bits,
// so where its OR and its AND agree all its frames hold them), with no test inside the loop.
template <bool Aligned>
inline bool binaryOneValueLanes(const float* p, const float* q, uint32_t n)
{
    uint32_t firstP, firstQ;
    std::memcpy(&firstP, p, sizeof firstP);
    std::memcpy(&firstQ, q, sizeof firstQ);
    BinaryLaneBits anyP = {firstP, firstP, firstP, firstP};
    BinaryLaneBits allP = anyP;
    BinaryLaneBits anyQ = {firstQ, firstQ, firstQ, firstQ};
    BinaryLaneBits allQ = anyQ;
    const size_t vectors = n / 4;
    if constexpr (Aligned) {
        // Each buffer also through a second pointer the compiler cannot tell is the first: it
        // then reads each vector into the OR and into the AND straight from memory, two steps a
        // vector where one load shared by both makes three.
        const BinaryLanes* vp = static_cast<const BinaryLanes*>(__builtin_assume_aligned(p, sizeof(BinaryLanes)));
        const BinaryLanes* vq = static_cast<const BinaryLanes*>(__builtin_assume_aligned(q, sizeof(BinaryLanes)));
        const BinaryLanes* wp = vp;
        const BinaryLanes* wq = vq;
        asm("" : "+r"(wp), "+r"(wq));
#pragma GCC unroll 8
        for (size_t k = 0; k < vectors; ++k) {
            anyP |= BinaryLaneBits(vp[k]);
            allP &= BinaryLaneBits(wp[k]);
            anyQ |= BinaryLaneBits(vq[k]);
            allQ &= BinaryLaneBits(wq[k]);
        }
    } else {
        for (size_t k = 0; k < vectors; ++k) {
            const BinaryLaneBits x = BinaryLaneBits(binaryLoad4(p + 4 * k));
            const BinaryLaneBits y = BinaryLaneBits(binaryLoad4(q + 4 * k));
            anyP |= x;
            allP &= x;
            anyQ |= y;
            allQ &= y;
        }
    }
    // The frames after whole vectors, one by one.
    for (uint32_t i = uint32_t(vectors * 4); i < n; ++i)
        if (std::memcmp(p + i, &firstP, sizeof firstP) != 0 || std::memcmp(q + i, &firstQ, sizeof firstQ) != 0)
            return false;
    const BinaryLaneBits agree = (anyP == allP) & (anyQ == allQ);
    uint64_t halves[2];
    std::memcpy(halves, &agree, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t(0);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_BINARY_AVX2 1
// Asked once when the library loads, never on the render thread.
const bool kBinaryHasAvx2 = ostrel_base::VectorOps::cpuHasAvx2();

using BinaryWideBits = uint32_t __attribute__((vector_size(32)));

// The one-value test eight frames a step on a processor with AVX2: each input's frames XORed
// with its first frame's bits and ORed together, so every bit that differs anywhere stays
// set (the same answer as the OR and AND lanes above, bit for bit).
__attribute__((target("avx2"))) bool binaryOneValueAvx2(const float* p, const float* q, uint32_t n)
{
    uint32_t firstP, firstQ;
    std::memcpy(&firstP, p, sizeof firstP);
    std::memcpy(&firstQ, q, sizeof firstQ);
    const BinaryWideBits wantP = {firstP, firstP, firstP, firstP, firstP, firstP, firstP, firstP};
    const BinaryWideBits wantQ = {firstQ, firstQ, firstQ, firstQ, firstQ, firstQ, firstQ, firstQ};
    BinaryWideBits differ = {};
    const size_t vectors = n / 8;
#pragma GCC unroll 8
    for (size_t k = 0; k < vectors; ++k) {
        BinaryWideBits x, y;
        std::memcpy(&x, p + 8 * k, sizeof x);
        std::memcpy(&y, q + 8 * k, sizeof y);
        differ |= (x ^ wantP) | (y ^ wantQ);
    }
    for (uint32_t i = uint32_t(vectors * 8); i < n; ++i)
        if (std::memcmp(p + i, &firstP, sizeof firstP) != 0 || std::memcmp(q + i, &firstQ, sizeof firstQ) != 0)
            return false;
    uint64_t quarters[4];
    std::memcpy(quarters, &differ, sizeof quarters);
    return (quarters[0] | quarters[1] | quarters[2] | quarters[3]) == 0;
}

// The output of one value eight frames a store.
__attribute__((target("avx2"))) void binaryFillAvx2(float* out, uint32_t n, float value)
{
    using Wide = float __attribute__((vector_size(32)));
    const Wide v = {value, value, value, value, value, value, value, value};
    const size_t vectors = n / 8;
#pragma GCC unroll 8
    for (size_t k = 0; k < vectors; ++k)
        std::memcpy(out + 8 * k, &v, sizeof v);
    for (uint32_t i = uint32_t(vectors * 8); i < n; ++i)
        out[i] = value;
}
#endif

inline bool binaryOneValue(const float* p, const float* q, uint32_t n)
{
    if (n > 1 && (std::memcmp(p, p + 1, sizeof *p) != 0 || std::memcmp(q, q + 1, sizeof *q) != 0))
        return false;
#ifdef OSTREL_BINARY_AVX2
    if (kBinaryHasAvx2)
        return binaryOneValueAvx2(p, q, n);
#endif
    if ((reinterpret_cast<uintptr_t>(p) | reinterpret_cast<uintptr_t>(q)) % sizeof(BinaryLanes) == 0)
        return binaryOneValueLanes<true>(p, q, n);
    return binaryOneValueLanes<false>(p, q, n);
}

// The output of one value: whole vectors where the buffer lies on them.
inline void binaryFill(float* out, uint32_t n, float value)
{
#ifdef OSTREL_BINARY_AVX2
    if (kBinaryHasAvx2) {
        binaryFillAvx2(out, n, value);
        return;
    }
#endif
    uint32_t i = 0;
    if (reinterpret_cast<uintptr_t>(out) % sizeof(BinaryLanes) == 0) {
        const BinaryLanes v = {value, value, value, value};
        BinaryLanes* o = reinterpret_cast<BinaryLanes*>(__builtin_assume_aligned(out, sizeof(BinaryLanes)));
        const size_t vectors = n / 4;
#pragma GCC unroll 16
        for (size_t k = 0; k < vectors; ++k)
            o[k] = v;
        i = uint32_t(vectors * 4);
    }
    for (; i < n; ++i)
        out[i] = value;
}

} // namespace

ostrel_model::ModuleMeta* BinaryOp::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, binaryOpPorts,
                             std::size(binaryOpPorts), binaryOpParams, std::size(binaryOpParams));
}

float BinaryOp::apply(int32_t op, float a, float b)
{
    switch (op) {
#define BINARY_APPLY(number, cached, expr)                                                                     \
    case number:                                                                                               \
        return expr;
        BINARY_OPERATIONS(BINARY_APPLY)
#undef BINARY_APPLY
    default: return a;
    }
}

bool BinaryOp::isCached(int32_t op)
{
    switch (op) {
#define BINARY_CACHED(number, cached, expr)                                                                    \
    case number:                                                                                               \
        return cached;
        BINARY_OPERATIONS(BINARY_CACHED)
#undef BINARY_CACHED
    default: return false;
    }
}

void BinaryOp::initSelf()
{
    StandardModule::initSelf();
    lastInputA = 0.0f;
    lastInputB = 0.0f;
    standIn.release();
    settingsStamp.clear();
    reads.forget();
}

void BinaryOp::deInit()
{
    standIn.release();
    settingsStamp.clear();
    reads.forget();
    StandardModule::deInit();
}

void BinaryOp::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    standIn.visit(visitor, arg);
}

void BinaryOp::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    standIn.fit(MM(), context);
}

void BinaryOp::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    standIn.fit(MM(), context);
}

void BinaryOp::readSettings()
{
    settings.bypass = getIntParamByOffset(kBypassOffset) != 0;
    const int32_t op = getIntParamByOffset(kOperatorOffset);
    settings.op = op < 0 || op >= kOperations ? 0 : op;
    settings.input[0] = getFloatParamByOffset(kInputAOffset);
    settings.input[1] = getFloatParamByOffset(kInputBOffset);
    settings.output = getFloatParamByOffset(kOutputOffset);
}

void BinaryOp::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    // Port reads and parameters as kept from the last cycle while nothing they depend on moved.
    reads.update(this, context);
    if (!settingsStamp.holds(getCurrPreset()))
        readSettings();
    const CvView outView = reads.outputView(this, context);
    const uint32_t n = std::min(context->getNumCtlFrames(), outView.frames);
    float* out = outView.samples;
    // Until the stand-ins cover the cycle nothing is written.
    if (standIn.frames < n || !standIn.buffers[0])
        return;
    if (settings.bypass) {
        zeroCv(outView, n);
        return;
    }
    // Each input's samples, or null where it reads its parameter.
    bool connected[2] = {false, false};
    const float* pa = reads.inputView(this, context, 0, n, &connected[0]).samples;
    if (!pa)
        connected[0] = false;
    const float* pb = reads.inputView(this, context, 1, n, &connected[1]).samples;
    if (!pb)
        connected[1] = false;
    const float& res = settings.output;
    const int32_t op = settings.op;
    if (n == 0)
        return;
    // Both inputs one value for the whole cycle (a parameter, or a source that holds): the
    // operation is one scalar step and the output one value. The per-frame cache would give the
    // same: its first frame repeats the last result where the pair equals the last one, else
    // evaluates, and every later frame repeats that (a NaN operand evaluates again, to the same).
    // Int Divide's trace wants its evaluations frame by frame.
    // Connected inputs are looked at for the cached operations only: the others' vector loop
    // costs no more than the look.
    const bool cached = isCached(op);
    bool oneValue = !pa && !pb;
    if (!oneValue && cached) {
        const float* p = pa ? pa : pb;
        oneValue = binaryOneValue(p, pb ? pb : p, n);
    }
    if (oneValue && !(op == kIntDivide && logsAt(ostrel_base::kLogTrace))) {
        const float a = pa ? pa[0] : settings.input[0];
        const float b = pb ? pb[0] : settings.input[1];
        const float r = cached && a == lastInputA && b == lastInputB ? res : apply(op, a, b);
        binaryFill(out, n, r);
        finishCycle(connected, a, b, r);
        return;
    }
    if (!pa)
        pa = standIn.fill(0, settings.input[0], n).samples;
    if (!pb)
        pb = standIn.fill(1, settings.input[1], n).samples;
    if (op == kIntDivide && logsAt(ostrel_base::kLogTrace)) {
        binaryCached<false>(pa, pb, out, n, lastInputA, lastInputB, res, [this](float x, float y) {
            if (ostrel_base::saturatingInt(y) != 0)
                logAt(ostrel_base::kLogTrace, "a: %f b: %f\n", double(x), double(y));
            return binaryIntDivide(x, y);
        });
    } else {
        switch (op) {
#define BINARY_RENDER(number, cached, expr)                                                                    \
    case number:                                                                                               \
        if (number == 4)                                                                                       \
            binaryDivide(pa, pb, out, n, lastInputA, lastInputB, res);                                         \
        else if (cached)                                                                                       \
            binaryCached<binaryArithmetic(number)>(pa, pb, out, n, lastInputA, lastInputB, res,                 \
                                                   [](float a, float b) { return expr; });                     \
        else                                                                                                   \
            binaryEach(pa, pb, out, n, [](float a, float b) { return expr; });                                   \
        break;
            BINARY_OPERATIONS(BINARY_RENDER)
#undef BINARY_RENDER
        default: break;
        }
    }
    finishCycle(connected, pa[n - 1], pb[n - 1], out[n - 1]);
}

inline void BinaryOp::finishCycle(const bool connected[2], float a, float b, float result)
{
    // A write moves the preset's count: the next cycle takes the settings anew.
    if (connected[0] && settings.input[0] != a)
        setFloatParam(kInputAParam, a);
    if (connected[1] && settings.input[1] != b)
        setFloatParam(kInputBParam, b);
    lastInputA = a;
    lastInputB = b;
    if (settings.output != result)
        setFloatParam(kOutputParam, result);
}

} // namespace ostrel_module

// The table is this file's own.
#undef BINARY_OPERATIONS
#undef OSTREL_BINARY_AVX2
