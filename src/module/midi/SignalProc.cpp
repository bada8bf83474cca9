/*
 * Shapes a control signal through a chain of per-sample steps and then smooths it with a one-pole
 * filter. A change of Slew reaches paramWasSet, which stores the derived coefficient as a
 * parameter of its own. render collects the parameters into a Settings once per block, passes each
 * input frame through shape and blends the result with lastOutput, the one value carried from
 * block to block.
 */
#include "module/midi/SignalProc.h"

#include "module/midi/IoModuleMeta.h"

#include <cmath>
#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow signalProcPorts[] = {
    {"CV In", false, Port::kTypeCv, Port::kDirInput, 0, SignalProc::kCvInPort, 1, 0},
    {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, SignalProc::kCvOutPort, 1, 0},
};

// The kSp offsets below count these rows from 1, port references included: the two ports take 3
// and 4, which is why InputRangeMin is read at 5. Inserting or moving a row shifts the offsets
// after it.
constexpr IoParamRow signalProcParams[] = {
    {SignalProc::kScaleParam, "Scale", IoParamRow::kFloat, 0x4, 0, 0.0f, 1000.0f, 1.0f},
    {SignalProc::kOffsetParam, "Offset", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, 0.0f},
    {SignalProc::kCvInPort, "Ctl Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {SignalProc::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {SignalProc::kInputRangeMinParam, "InputRangeMin", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, -1.0f},
    {SignalProc::kInputRangeMaxParam, "InputRangeMax", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, 1.0f},
    {SignalProc::kOutputRangeMinParam, "OutputRangeMin", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, -1.0f},
    {SignalProc::kOutputRangeMaxParam, "OutputRangeMax", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, 1.0f},
    {SignalProc::kInvertParam, "Invert", IoParamRow::kInt, 0x4, 0, 0, 1, 0},
    {SignalProc::kRectifyParam, "Rectify", IoParamRow::kInt, 0x4, 0, 0, 1, 0},
    {SignalProc::kSlewParam, "Slew", IoParamRow::kFloat, 0xC, 0, 0.0f, 100.0f, 0.0f},
    {SignalProc::kClipLowParam, "ClipLow", IoParamRow::kFloat, 0x4, 0, -9000.0f, 9000.0f, -100.0f},
    {SignalProc::kClipHighParam, "ClipHigh", IoParamRow::kFloat, 0x4, 0, -9000.0f, 9000.0f, 100.0f},
    {SignalProc::kClipModeParam, "ClipMode", IoParamRow::kInt, 0x104, 0, 0, 2, 0},
    {SignalProc::kSlewCoefParam, "SlewCoef", IoParamRow::kFloat, 0x10, 0, 0.0f, 10.0f, 0.0f},
};

// Value offsets, in definition order after Bypass.
constexpr int32_t kSpBypass = 0, kSpScale = 1, kSpOffset = 2, kSpIMin = 5, kSpIMax = 6, kSpOMin = 7, kSpOMax = 8,
                  kSpInvert = 9, kSpRectify = 10, kSpSlew = 11, kSpClipLow = 12, kSpClipHigh = 13, kSpClipMode = 14,
                  kSpSlewCoef = 15;

} // namespace

ostrel_model::ModuleMeta* SignalProc::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, signalProcPorts,
                             std::size(signalProcPorts), signalProcParams, std::size(signalProcParams));
}

// The coefficient is the share of the remaining distance kept per frame, chosen so that 1000 x
// slew frames leave one millionth of a step. A slew of 1 gives about 0.9863, and 0.9863 to the
// power of 1000 is about 10^-6.
double SignalProc::slewCoefficient(float slew)
{
    // Written as a negated comparison so that NaN also ends here, with no smoothing.
    if (!(slew > 0.0f))
        return 0.0;
    return std::pow(2.0, std::log2(1e-6) / (1000.0 * double(slew)));
}

void SignalProc::initSelf()
{
    StandardModule::initSelf();
    // With a slew set, the first output therefore glides up or down from 0.
    lastOutput = 0.0;
}

void SignalProc::paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                             const ostrel_base::ParamValue& newValue)
{
    StandardModule::paramWasSet(paramId, index, oldValue, newValue);
    // Storing SlewCoef below cannot start a loop: a call for that id would return here.
    if (paramId != kSlewParam)
        return;
    const float slew = getFloatParamByOffset(kSpSlew);
    const double coef = slewCoefficient(slew);
    logAt(ostrel_base::kLogTrace, "SignalProc : Slew: %f coef: %f\n", double(slew), coef);
    setFloatParam(kSlewCoefParam, float(coef));
}

float SignalProc::shape(const Settings& s, float x)
{
    const float span = std::fabs(s.iMax - s.iMin);
    // An empty (or unusable) input range has no factor: every input lands on the output's
    // lower bound.
    float m = s.oMin;
    // An input equal to iMin lands on oMin. With -1..1 mapped onto 0..10, 0.5 gives 1.5 x 10 x 0.5
    // + 0 = 7.5. Inputs outside the range are not limited here: 2 gives 15.
    if (span > 0.0f && std::isfinite(span))
        m = (x - s.iMin) * std::fabs(s.oMax - s.oMin) * (1.0f / span) + s.oMin;
    if (s.rectify)
        m = std::fabs(m);
    // Comes after rectify, so with both switches on the value is at or below 0 before scale and
    // offset: -3 becomes 3, then -3.
    if (s.invert)
        m = -m;
    float y = m * s.scale + s.offset;
    const float window = s.hi - s.lo;
    // With a window of 0..10, 12 wraps to 2, folds to 8 or clips to 10. Modes other than wrap and
    // fold clip.
    if (y > s.hi)
        y = s.mode == kWrap ? y - window : (s.mode == kFold ? 2.0f * s.hi - y : s.hi);
    // Tests the value the upper edge has already changed, so a long fold can use both edges: 25
    // folds to -5 and then to 5. NaN fails these comparisons and is returned as it is, for render
    // to drop.
    if (y < s.lo)
        y = s.mode == kWrap ? y + window : (s.mode == kFold ? 2.0f * s.lo - y : s.lo);
    // One wrap or fold per side: a value further out ends at the edge.
    return y < s.lo ? s.lo : (y > s.hi ? s.hi : y);
}

void SignalProc::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const CvView out = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    const uint32_t n = std::min(context->getNumCtlFrames(), out.frames);
    // Bypass leaves lastOutput untouched, so the slew later resumes from the value it had before.
    if (getIntParamByOffset(kSpBypass) != 0) {
        zeroCv(out, n);
        return;
    }
    Settings s;
    s.iMin = getFloatParamByOffset(kSpIMin);
    s.iMax = getFloatParamByOffset(kSpIMax);
    s.oMin = getFloatParamByOffset(kSpOMin);
    s.oMax = getFloatParamByOffset(kSpOMax);
    s.scale = getFloatParamByOffset(kSpScale);
    s.offset = getFloatParamByOffset(kSpOffset);
    s.lo = getFloatParamByOffset(kSpClipLow);
    s.hi = getFloatParamByOffset(kSpClipHigh);
    s.rectify = getIntParamByOffset(kSpRectify) != 0;
    s.invert = getIntParamByOffset(kSpInvert) != 0;
    s.mode = getIntParamByOffset(kSpClipMode);
    const double c = double(getFloatParamByOffset(kSpSlewCoef));
    const CvView in = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    double y0 = lastOutput;
    for (uint32_t i = 0; i < n; ++i) {
        const float y = shape(s, cvAt(in, i));
        // With c = 0 this is y itself. With c = 0.5 and a step from 0 to 1 the frames run 0.5,
        // 0.75, 0.875.
        const double next = (1.0 - c) * double(y) + c * y0;
        // A frame whose result is not a finite number holds the last finite output.
        if (std::isfinite(next) && std::isfinite(float(next)))
            y0 = next;
        out.samples[i] = float(y0);
    }
    // Kept for the next block, so the smoothing runs on across the boundary.
    lastOutput = y0;
}

} // namespace ostrel_module
