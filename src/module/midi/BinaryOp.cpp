#include "module/midi/BinaryOp.h"

#include "base/SaturatingCast.h"
#include "module/midi/IoModuleMeta.h"

#include <cmath>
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

// a / b over a block as a plain loop; whether the block shows no zero operand, so that the
// cache would have given the same results (see binaryCached). Rather than testing both operands
// the loop looks at the quotients: a zero dividend gives a zero quotient and a zero divisor an
// infinite one, unless the other operand is a zero or a NaN; a NaN operand gives a NaN. So a
// block whose quotients are all finite and none zero holds no zero operand. (A quotient whose
// square underflows or overflows counts as one, which costs only the slower path.)
//
// Two steps a vector tell: the least square of each lane's quotients (a zero is a zero square)
// and their sum (an infinite or NaN quotient makes it infinite or NaN for good).
inline bool binaryDivideBlock(const float* a, const float* b, float* out, uint32_t n)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    BinaryLanes least = {inf, inf, inf, inf};
    BinaryLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t i = 0;
    auto step = [&](size_t at) {
        BinaryLanes r = binaryLoad4(a + at) / binaryLoad4(b + at);
        std::memcpy(out + at, &r, sizeof r);
        r *= r;
        least = least < r ? least : r;
        sum += r;
    };
    for (; i + 32 <= n; i += 32)
        for (size_t k = 0; k < 32; k += 4)
            step(i + k);
    for (; i + 4 <= n; i += 4)
        step(i);
    bool plain = true;
    for (; i < n; ++i) {
        out[i] = a[i] / b[i];
        plain &= std::fabs(out[i]) > 0.0f && std::fabs(out[i]) < inf;
    }
    // Lane by lane: no zero square, and a finite sum (a NaN square takes the least one's place
    // only until the next, but the sum keeps it); then all four lanes.
    BinaryLaneBits ok = BinaryLaneBits(least > 0.0f) & BinaryLaneBits(sum < inf);
    ok &= __builtin_shufflevector(ok, ok, 2, 3, 0, 1);
    ok &= __builtin_shufflevector(ok, ok, 1, 0, 3, 2);
    return plain && ok[0] != 0;
}

template <bool ResultFirst, class F>
void binaryCached(const float* a, const float* b, float* out, uint32_t n, float prevA, float prevB, float res, F f)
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
inline void binaryDivide(const float* a, const float* b, float* out, uint32_t n, float prevA, float prevB, float res)
{
    if (n != 0 && !(a[0] == prevA && b[0] == prevB) && binaryDivideBlock(a, b, out, n))
        return;
    binaryCacheFrames(a, b, out, n, prevA, prevB, res, [](float x, float y) { return x / y; });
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
    // Each input's samples, or its stand-in filled with its parameter.
    bool connected[2] = {false, false};
    const float* pa = reads.inputView(this, context, 0, n, &connected[0]).samples;
    if (!pa) {
        pa = standIn.fill(0, settings.input[0], n).samples;
        connected[0] = false;
    }
    const float* pb = reads.inputView(this, context, 1, n, &connected[1]).samples;
    if (!pb) {
        pb = standIn.fill(1, settings.input[1], n).samples;
        connected[1] = false;
    }
    const float res = settings.output;
    const int32_t op = settings.op;
    if (n == 0)
        return;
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
    bool wrote = false;
    if (connected[0] && settings.input[0] != pa[n - 1]) {
        setFloatParam(kInputAParam, pa[n - 1]);
        wrote = true;
    }
    if (connected[1] && settings.input[1] != pb[n - 1]) {
        setFloatParam(kInputBParam, pb[n - 1]);
        wrote = true;
    }
    lastInputA = pa[n - 1];
    lastInputB = pb[n - 1];
    if (res != out[n - 1]) {
        setFloatParam(kOutputParam, out[n - 1]);
        wrote = true;
    }
    // The own writes moved the preset's count: the settings as they now stand, so that the
    // next cycle finds them kept.
    if (wrote) {
        settingsStamp.holds(getCurrPreset());
        readSettings();
    }
}

} // namespace ostrel_module

// The table is this file's own.
#undef BINARY_OPERATIONS
