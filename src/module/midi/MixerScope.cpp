/*
 * Mixes three CV inputs frame by frame and samples one of six signals for the panel. render reads
 * the settings by offset at the start of a cycle, forms one gain per input from solo and mute, and
 * runs the two stages over the frames. scopeTime adds up frame time across cycles, so the
 * reporting interval does not depend on the cycle length.
 */
#include "module/midi/MixerScope.h"

#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow mixerScopePorts[] = {
    {"CV In A", false, Port::kTypeCv, Port::kDirInput, 0, 83, 1, 0},
    {"CV In B", false, Port::kTypeCv, Port::kDirInput, 1, 84, 1, 0},
    {"CV In C", false, Port::kTypeCv, Port::kDirInput, 2, 85, 1, 0},
    {"CV Aux In", false, Port::kTypeCv, Port::kDirInput, 3, MixerScope::kCvAuxInPort, 1, 0},
    {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, MixerScope::kCvOutPort, 1, 0},
};

// A 3 after the flags gives a parameter one value per mixer input. By default the levels are 1,
// both stages add, and Scope Input is 4, the mixed output.
constexpr IoParamRow mixerScopeParams[] = {
    {MixerScope::kLevelParam, "Level", IoParamRow::kFloat, 0x4, 3, 0.0f, 1.0f, 1.0f},
    {MixerScope::kMuteParam, "Mute", IoParamRow::kInt, 0x4, 3, 0, 1, 0},
    {MixerScope::kSoloParam, "Solo", IoParamRow::kInt, 0x4, 3, 0, 1, 0},
    {MixerScope::kMixOpAParam, "Mix Op A", IoParamRow::kInt, 0x4, 0, 0, 1, 0},
    {MixerScope::kMixOpBParam, "Mix Op B", IoParamRow::kInt, 0x4, 0, 0, 1, 0},
    {MixerScope::kScopeInputParam, "ScopeInput", IoParamRow::kInt, 0x0, 0, 0, 5, 4},
    {118, "Range Coarse", IoParamRow::kInt, 0x0, 0, 1, 200, 1},
    {119, "Speed", IoParamRow::kInt, 0x0, 3, 10, 100, 20},
    {MixerScope::kOutputValueParam, "Output Value", IoParamRow::kFloat, 0x0, 0, -1.0f, 1.0f, 0.0f},
    {83, "CV Port A", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {84, "CV Port B", IoParamRow::kPortRef, 0xC0, 1, 1, 0, 0},
    {85, "CV Port C", IoParamRow::kPortRef, 0xC0, 1, 2, 0, 0},
    {MixerScope::kCvAuxInPort, "CV Aux Port", IoParamRow::kPortRef, 0xC0, 1, 3, 0, 0},
    {MixerScope::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

// These offsets follow the order of the first rows in mixerScopeParams, with Bypass ahead of them
// at 0, and have to agree with that table.
constexpr int32_t kMsBypass = 0, kMsLevel = 1, kMsMute = 2, kMsSolo = 3, kMsOpA = 4, kMsOpB = 5, kMsScopeInput = 6;

} // namespace

ostrel_model::ModuleMeta* MixerScope::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, mixerScopePorts,
                             std::size(mixerScopePorts), mixerScopeParams, std::size(mixerScopeParams));
}

void MixerScope::initSelf()
{
    StandardModule::initSelf();
    scopeInterval = kScopeIntervalMs;
    scopeTime = 0.0f;
}

void MixerScope::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const CvView out = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    // A shorter output view cuts the loop below, and the scope's clock advances only by the frames
    // that are run.
    const uint32_t n = std::min(context->getNumCtlFrames(), out.frames);
    // Bypass writes silence instead of leaving old samples, and the scope time stands still.
    if (getIntParamByOffset(kMsBypass) != 0) {
        zeroCv(out, n);
        return;
    }
    // The extra view is the auxiliary input, index 3; it is not mixed and serves only the scope.
    CvView in[kInputs + 1];
    for (uint32_t k = 0; k <= kInputs; ++k)
        in[k] = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, k));
    // The settings change only between cycles: read once, the same values every frame sees.
    float level[kInputs], gain[kInputs];
    // One solo anywhere switches all three gains from mute to solo: with only B soloed they are 0,
    // 1, 0, and a soloed input is heard even when it is muted.
    bool anySolo = false;
    for (uint32_t k = 0; k < kInputs; ++k)
        anySolo = anySolo || getIndexedIntParamByOffset(kMsSolo, k) != 0;
    for (uint32_t k = 0; k < kInputs; ++k) {
        level[k] = getIndexedFloatParamByOffset(kMsLevel, k);
        gain[k] = anySolo ? float(getIndexedIntParamByOffset(kMsSolo, k))
                          : 1.0f - float(getIndexedIntParamByOffset(kMsMute, k));
    }
    const bool productA = getIntParamByOffset(kMsOpA) != 0;
    const bool productB = getIntParamByOffset(kMsOpB) != 0;
    const int32_t scopeInput = getIntParamByOffset(kMsScopeInput);
    const float frameMs = float(context->getMsPerCtlSample());
    for (uint32_t i = 0; i < n; ++i) {
        // The level is applied apart from the gain, so the scope can show an input that is muted.
        const float a = cvAt(in[0], i) * level[0];
        const float b = cvAt(in[1], i) * level[1];
        const float c = cvAt(in[2], i) * level[2];
        const float ga = a * gain[0], gb = b * gain[1], gc = c * gain[2];
        // With ga = gb = 0.5 the first stage gives 1.0 as a sum and 0.25 as a product. In a
        // product a muted input is a factor of 0, so it silences the stage.
        const float s1 = productA ? ga * gb : ga + gb;
        const float mixed = productB ? gc * s1 : gc + s1;
        out.samples[i] = mixed;
        scopeTime += frameMs;
        // The time must exceed the interval: with frames of 1 ms the report falls on the 101st
        // frame. The remainder is dropped.
        if (scopeTime > scopeInterval) {
            scopeTime = 0.0f;
            const float shown[] = {a, b, c, s1, mixed, cvAt(in[3], i)};
            // A selection outside the six signals leaves the last reported value standing.
            if (scopeInput >= 0 && scopeInput <= 5)
                setFloatParam(kOutputValueParam, shown[scopeInput]);
        }
    }
}

} // namespace ostrel_module
