#include "module/midi/TernaryCond.h"

#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow ternaryCondPorts[] = {
    {"Condition CV", false, Port::kTypeCv, Port::kDirInput, 0, TernaryCond::kConditionPort, 1, 0},
    {"If-True CV", false, Port::kTypeCv, Port::kDirInput, 1, TernaryCond::kIfTruePort, 1, 0},
    {"If-False CV", false, Port::kTypeCv, Port::kDirInput, 2, TernaryCond::kIfFalsePort, 1, 0},
    {"CV Output", false, Port::kTypeCv, Port::kDirOutput, 0, TernaryCond::kCvOutPort, 1, 0},
};

constexpr IoParamRow ternaryCondParams[] = {
    {TernaryCond::kConditionParam, "Condition CV", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {TernaryCond::kIfTrueParam, "IfTrue CV", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {TernaryCond::kIfFalseParam, "IfFalse CV", IoParamRow::kFloat, 0x4, 0, -9999.0f, 9999.0f, 0.0f},
    {TernaryCond::kOutputParam, "Output", IoParamRow::kFloat, 0x0, 0, -9999.0f, 9999.0f, 0.0f},
    {TernaryCond::kConditionPort, "CV Input A", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {TernaryCond::kIfTruePort, "CV Input B", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {TernaryCond::kIfFalsePort, "CV Input C", IoParamRow::kPortRef, 0xC0, 1, 2, 0, 0},
    {TernaryCond::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// Condition, if-true and if-false: their parameters and value offsets.
constexpr uint32_t ternaryParams[3] = {TernaryCond::kConditionParam, TernaryCond::kIfTrueParam,
                                       TernaryCond::kIfFalseParam};
// These follow the row order of ternaryCondParams, with kBypassOffset at 0 ahead of them and
// kOutputOffset at 4 after them, so moving a row means changing them too.
constexpr int32_t ternaryOffsets[3] = {1, 2, 3};

} // namespace

ostrel_model::ModuleMeta* TernaryCond::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, ternaryCondPorts,
                             std::size(ternaryCondPorts), ternaryCondParams, std::size(ternaryCondParams));
}

void TernaryCond::initSelf()
{
    StandardModule::initSelf();
    // With zeros here, a first cycle whose inputs are all zero counts as unchanged and plays the
    // Output parameter.
    std::fill(std::begin(last), std::end(last), 0.0f);
    standIn.release();
}

void TernaryCond::deInit()
{
    standIn.release();
    StandardModule::deInit();
}

void TernaryCond::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    standIn.visit(visitor, arg);
}

void TernaryCond::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    standIn.fit(MM(), context);
}

void TernaryCond::reinitializeBuffers(ostrel_model::EngineContext* context)
{
    StandardModule::reinitializeBuffers(context);
    standIn.fit(MM(), context);
}

void TernaryCond::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const CvView outView = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    const uint32_t n = std::min(context->getNumCtlFrames(), outView.frames);
    float* out = outView.samples;
    // Bypass leaves last and the parameters alone, so the first cycle after it is compared with
    // the inputs from before it.
    if (getIntParamByOffset(kBypassOffset) != 0) {
        zeroCv(outView, n);
        return;
    }
    bool connected[3] = {false, false, false};
    CvView in[3];
    for (uint32_t k = 0; k < 3; ++k) {
        in[k] = connectedInput(this, context, k, n, &connected[k]);
        if (in[k].samples)
            continue;
        connected[k] = false;
        if (standIn.frames < n || !standIn.buffers[k]) {
            zeroCv(outView, n);
            return;
        }
        in[k] = standIn.fill(k, getFloatParamByOffset(ternaryOffsets[k]), n);
    }
    const float out0 = getFloatParamByOffset(kOutputOffset);
    // The code below reads element n - 1, which does not exist in an empty cycle.
    if (n == 0)
        return;
    const float* c = in[0].samples;
    const float* t = in[1].samples;
    const float* f = in[2].samples;
    bool still = true;
    for (uint32_t i = 0; i < n && still; ++i)
        still = c[i] == last[0] && t[i] == last[1] && f[i] == last[2];
    // Output is read afresh each cycle, so a value set on it from elsewhere is played until an
    // input changes.
    if (still) {
        std::fill(out, out + n, out0);
        return;
    }
    // Both zeros are false; any other value, however small (or NaN), selects the if-true input.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = c[i] != 0.0f ? t[i] : f[i];
    for (uint32_t k = 0; k < 3; ++k) {
        const float v = in[k].samples[n - 1];
        if (connected[k] && getFloatParamByOffset(ternaryOffsets[k]) != v)
            setFloatParam(ternaryParams[k], v);
        last[k] = v;
    }
    // A later unchanged cycle replays this parameter, so it has to carry the last frame: if the
    // condition ends at 0 and if-false at -0.5, Output becomes -0.5.
    if (out0 != out[n - 1])
        setFloatParam(kOutputParam, out[n - 1]);
}

} // namespace ostrel_module
