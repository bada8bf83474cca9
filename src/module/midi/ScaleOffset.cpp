/*
 * Applies a linear gain and shift to a control signal, one block at a time. The tables describe
 * the ports and parameters for createModuleMeta, while render reads the two factors once per block
 * and keeps no state between blocks.
 */
#include "module/midi/ScaleOffset.h"

#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow scaleOffsetPorts[] = {
    {"CV In", false, Port::kTypeCv, Port::kDirInput, 0, ScaleOffset::kCvInPort, 1, 0},
    {"CV Out", false, Port::kTypeCv, Port::kDirOutput, 0, ScaleOffset::kCvOutPort, 1, 0},
};

// Row order matters: render reads values by offset, with Bypass at 0, so Scale has to stay first
// (offset 1) and Offset second (offset 2).
constexpr IoParamRow scaleOffsetParams[] = {
    {ScaleOffset::kScaleParam, "Scale", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, 1.0f},
    {ScaleOffset::kOffsetParam, "Offset", IoParamRow::kFloat, 0x4, 0, -1000.0f, 1000.0f, 0.0f},
    {ScaleOffset::kCvInPort, "Ctl Src Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {ScaleOffset::kCvOutPort, "Ctl Dest Port", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* ScaleOffset::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, scaleOffsetPorts,
                             std::size(scaleOffsetPorts), scaleOffsetParams, std::size(scaleOffsetParams));
}

void ScaleOffset::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    const CvView out = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirOutput, 0));
    // The output view may hold fewer frames than the block, so the shorter length bounds every
    // write below.
    const uint32_t n = std::min(context->getNumCtlFrames(), out.frames);
    if (getIntParamByOffset(kBypassOffset) != 0) {
        zeroCv(out, n);
        return;
    }
    const float scale = getFloatParamByOffset(kScaleOffset);
    const float offset = getFloatParamByOffset(kOffsetOffset);
    const CvView in = cvView(getPortBuffer(context, Port::kTypeCv, Port::kDirInput, 0));
    const uint32_t held = std::min(n, in.frames);
    const float* from = in.samples;
    float* to = out.samples;
    // One loop without branches over the frames the input holds; an unconnected input reads 0.
    for (uint32_t i = 0; i < held; ++i) {
        const float scaled = from[i] * scale;
        to[i] = scaled + offset;
    }
    // Frames past the end of the input count as 0, and 0 x Scale + Offset is just Offset. With n =
    // 64 and 16 input frames, frames 16 to 63 are filled here.
    std::fill(to + held, to + n, offset);
}

} // namespace ostrel_module
