#include "module/midi/UnaryOp.h"

#include "base/SaturatingCast.h"
#include "model/device/EngineContext.h"
#include "module/midi/IoModuleMeta.h"

#include <cfloat>
#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow unaryOpPorts[] = {
    {"CV Input", false, Port::kTypeCv, Port::kDirInput, 0, UnaryOp::kCvInPort, 1, 0},
    {"CV Output", false, Port::kTypeCv, Port::kDirOutput, 0, UnaryOp::kCvOutPort, 1, 0},
};

constexpr IoParamRow unaryOpParams[] = {
    {UnaryOp::kOperatorParam, "Unary Operator", IoParamRow::kInt, 0x4, 0, 0, 100, 0},
    {UnaryOp::kInputParam, "Input", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {UnaryOp::kOutputParam, "Output", IoParamRow::kFloat, 0x0, 0, -9999.0f, 9999.0f, 0.0f},
    {UnaryOp::kCvInPort, "CV Input A", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {UnaryOp::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// Both square roots give 0 below the smallest normal float.
inline float unarySqrt(float x) { return x < FLT_MIN ? 0.0f : std::sqrt(x); }
inline float unarySqrtAbs(float x) { return unarySqrt(std::fabs(x)); }

// The operations: number, cached through the per-frame cache, result of x.
#define UNARY_OPERATIONS(X)                                                                                    \
    X(0, false, x)                                                                                             \
    X(1, false, std::fabs(x))                                                                                  \
    X(2, false, -x)                                                                                            \
    X(3, true, 1.0f / x)                                                                                       \
    X(4, false, std::round(x))                                                                                 \
    X(5, false, std::ceil(x))                                                                                  \
    X(6, false, std::floor(x))                                                                                 \
    X(7, false, std::trunc(x))                                                                                 \
    X(8, true, std::exp2(x * 0.08333333f - 4.7499995f) * 440.0f)                                               \
    X(9, true, 12.0f * std::log2(x * 0.0022727272f) + 57.0f)                                                   \
    X(10, true, 60.0f / x)                                                                                     \
    X(11, true, 10.0f * std::log10(x))                                                                         \
    X(12, true, 20.0f * std::log10(x))                                                                         \
    X(13, true, std::exp2(float(double(x) * 0.1) * 3.321928f))                                                 \
    X(14, true, std::exp2(float(double(x) * 0.05) * 3.321928f))                                                \
    X(15, true, std::exp(x))                                                                                   \
    X(16, true, std::exp2(x))                                                                                  \
    X(17, true, std::exp2(x * 3.321928f))                                                                      \
    X(18, true, std::log(x))                                                                                   \
    X(19, true, std::log2(x))                                                                                  \
    X(20, true, std::log10(x))                                                                                 \
    X(21, true, unarySqrt(x))                                                                                  \
    X(22, true, unarySqrtAbs(x))                                                                               \
    X(23, true, std::sin(x))                                                                                   \
    X(24, true, std::cos(x))                                                                                   \
    X(25, true, std::tan(x))                                                                                   \
    X(26, true, std::asin(x))                                                                                  \
    X(27, true, std::acos(x))                                                                                  \
    X(28, true, std::atan(x))                                                                                  \
    X(29, true, std::sinh(x))                                                                                  \
    X(30, true, std::cosh(x))                                                                                  \
    X(31, true, std::tanh(x))                                                                                  \
    X(32, true, std::asinh(x))                                                                                 \
    X(33, true, std::acosh(x))                                                                                 \
    X(34, true, std::atanh(x))                                                                                 \
    X(35, true, x * 0.017453292f)                                                                              \
    X(36, true, x * 57.295776f)                                                                                \
    X(37, false, (static_cast<void>(x), 3.1415927f))                                                           \
    X(38, false, (static_cast<void>(x), 2.7182817f))                                                           \
    X(39, false, ostrel_base::saturatingInt(x) == 0 ? 1.0f : 0.0f)

template <class F>
void unaryEach(const float* in, float* out, uint32_t n, F f)
{
    // Unrolled: the loop's own steps weigh little beside a cycle's few vector steps.
#pragma GCC unroll 8
    for (uint32_t i = 0; i < n; ++i)
        out[i] = f(in[i]);
}

// The per-frame cache: a frame whose input equals the one before repeats its result; the
// first frame compares with the last input of the previous evaluated cycle.
// Whether every frame's input differs from the one before (NaN differs from everything).
inline bool unaryAllDiffer(const float* in, uint32_t n, float prev)
{
    // An integer OR over the frames, without an early exit: it runs several frames at a time.
    uint32_t same = n == 0 || in[0] == prev ? 1u : 0u;
    for (uint32_t i = 1; i < n; ++i)
        same |= in[i] == in[i - 1] ? 1u : 0u;
    return same == 0;
}

// The cached operations that are arithmetic alone (no call into the C library): their loop
// runs several frames at a time, where taking the result before the zero test spares a copy of
// the input. Around a call the input is tested first, so it need not outlive the call.
constexpr bool unaryArithmetic(int32_t op) { return op == 3 || op == 10 || op == 35 || op == 36; }

template <bool ResultFirst, class F>
void unaryCached(const float* in, float* out, uint32_t n, float prev, float res, F f)
{
    // The cache repeats a result only where an input equals the one before. Two equal inputs
    // that are not zeros are the same number, whose result is the same, so a block whose
    // first input differs from the last one evaluated and that holds no zero (where +0 and -0
    // compare equal yet give different results) comes out of the plain loop exactly as out
    // of the cache: the loop runs several frames at a time and notes zeros as it goes.
    if (n != 0 && in[0] != prev) {
        // Whole-lane masks: the compiler's vector loop then needs no conversion of the
        // comparison.
        uint32_t zeros = 0;
#pragma GCC unroll 8
        for (uint32_t i = 0; i < n; ++i) {
            const float x = in[i];
            if constexpr (ResultFirst) {
                out[i] = f(x);
                zeros |= x == 0.0f ? ~0u : 0u;
            } else {
                zeros |= x == 0.0f ? ~0u : 0u;
                out[i] = f(x);
            }
        }
        if (zeros == 0)
            return;
    }
    // Where every frame differs from the one before, the cache evaluates every frame: the
    // plain loop gives the same results and runs several frames at a time.
    if (unaryAllDiffer(in, n, prev)) {
        unaryEach(in, out, n, f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float x = in[i];
        if (x != prev) {
            res = f(x);
            prev = x;
        }
        out[i] = res;
    }
}

} // namespace

ostrel_model::ModuleMeta* UnaryOp::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, unaryOpPorts,
                             std::size(unaryOpPorts), unaryOpParams, std::size(unaryOpParams));
}

float UnaryOp::apply(int32_t op, float x)
{
    switch (op) {
#define UNARY_APPLY(number, cached, expr)                                                                      \
    case number:                                                                                               \
        return expr;
        UNARY_OPERATIONS(UNARY_APPLY)
#undef UNARY_APPLY
    default: return x;
    }
}

bool UnaryOp::isCached(int32_t op)
{
    switch (op) {
#define UNARY_CACHED(number, cached, expr)                                                                     \
    case number:                                                                                               \
        return cached;
        UNARY_OPERATIONS(UNARY_CACHED)
#undef UNARY_CACHED
    default: return false;
    }
}

void UnaryOp::initSelf()
{
    StandardModule::initSelf();
    lastInput = 0.0f;
    standIn.release();
    settingsStamp.clear();
    reads.forget();
}

void UnaryOp::deInit()
{
    standIn.release();
    settingsStamp.clear();
    reads.forget();
    StandardModule::deInit();
}

void UnaryOp::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    standIn.visit(visitor, arg);
}

void UnaryOp::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    standIn.fit(MM(), context);
}

void UnaryOp::initProdData()
{
    StandardModule::initProdData();
    standIn.fit(MM(), getEngineContextVirtual());
}

void UnaryOp::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    standIn.fit(MM(), context);
}

void UnaryOp::readSettings()
{
    settings.bypass = getIntParamByOffset(kBypassOffset) != 0;
    const int32_t op = getIntParamByOffset(kOperatorOffset);
    settings.op = op < 0 || op >= kOperations ? 0 : op;
    settings.input = getFloatParamByOffset(kInputOffset);
    settings.output = getFloatParamByOffset(kOutputOffset);
}

void UnaryOp::render(ostrel_model::RenderContext* context)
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
    if (settings.bypass) {
        zeroCv(outView, n);
        return;
    }
    bool connected = false;
    CvView in = reads.inputView(this, context, 0, n, &connected);
    if (!in.samples) {
        // Nothing to stand in with for this cycle: zeros rather than frames past a buffer.
        if (standIn.frames < n || !standIn.buffers[0]) {
            zeroCv(outView, n);
            return;
        }
        in = standIn.fill(0, settings.input, n);
        connected = false;
    }
    const float out0 = settings.output;
    if (n == 0)
        return;
    // The whole cycle repeats the last evaluated input: nothing is evaluated or touched.
    // (The first frame alone tells a moving input, the common case.)
    if (in.samples[0] == lastInput) {
        // Without an early exit, as whole-lane masks: the loop runs several frames at a time.
        uint32_t moved = 0;
#pragma GCC unroll 4
        for (uint32_t i = 1; i < n; ++i)
            moved |= in.samples[i] != lastInput ? ~0u : 0u;
        if (moved == 0) {
            std::fill(out, out + n, out0);
            return;
        }
    }
    const int32_t op = settings.op;
    const float* x0 = in.samples;
    if (op == kSine && logsAt(ostrel_base::kLogTrace)) {
        unaryCached<false>(x0, out, n, lastInput, out0, [this](float x) {
            const float r = std::sin(x);
            logAt(ostrel_base::kLogTrace, "sinf: %f\n", double(r));
            return r;
        });
    } else {
        switch (op) {
#define UNARY_RENDER(number, cached, expr)                                                                     \
    case number:                                                                                               \
        if (cached)                                                                                            \
            unaryCached<unaryArithmetic(number)>(x0, out, n, lastInput, out0, [](float x) { return expr; });  \
        else                                                                                                   \
            unaryEach(x0, out, n, [](float x) { return expr; });                                               \
        break;
            UNARY_OPERATIONS(UNARY_RENDER)
#undef UNARY_RENDER
        default: break;
        }
    }
    const float lastIn = x0[n - 1];
    lastInput = lastIn;
    bool wrote = false;
    if (connected && settings.input != lastIn) {
        setFloatParam(kInputParam, lastIn);
        wrote = true;
    }
    if (out0 != out[n - 1]) {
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
#undef UNARY_OPERATIONS
