/*
 * Adds one constant, read once per cycle, to each beat position of the clock input and writes the
 * sums to the clock output. No state is kept between cycles, so a new offset applies in full from
 * the next render.
 */
#include "module/midi/ClockOffset.h"

#include "module/midi/IoModuleMeta.h"

#include <iterator>

namespace ostrel_module {

using ostrel_model::Port;

namespace {

constexpr IoPortRow clockOffsetPorts[] = {
    {"Clock In", false, Port::kTypeClock, Port::kDirInput, 0, ClockOffset::kClockInPort, 1, 0},
    {"Clock Out", false, Port::kTypeClock, Port::kDirOutput, 0, ClockOffset::kClockOutPort, 1, 0},
};

// Offset stays the first row because render reads it by position, as kOffsetOffset 1, after the
// bypass at 0.
constexpr IoParamRow clockOffsetParams[] = {
    {ClockOffset::kOffsetParam, "Offset", IoParamRow::kFloat, 0x4, 0, -1.0f, 1.0f, 0.0f},
    {ClockOffset::kClockInPort, "Clock In", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
    {ClockOffset::kClockOutPort, "Clock Out", IoParamRow::kPortRef, 0xC0, 1, 0, 0, 0},
};

} // namespace

ostrel_model::ModuleMeta* ClockOffset::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return buildIoModuleMeta(mm, {kName, kShortName, kRefStr, kProtoName, kCtlrClassName}, clockOffsetPorts,
                             std::size(clockOffsetPorts), clockOffsetParams, std::size(clockOffsetParams));
}

void ClockOffset::render(ostrel_model::RenderContext* context)
{
    if (!context)
        return;
    ostrel_model::MediaBuffer* outBuffer = getPortBuffer(context, Port::kTypeClock, Port::kDirOutput, 0);
    // The view is untyped, so the element size is checked before it is treated as doubles.
    if (!outBuffer || !outBuffer->getView() || outBuffer->getElementSize() != sizeof(double))
        return;
    double* out = static_cast<double*>(outBuffer->getView());
    const uint32_t n = std::min(context->getNumCtlFrames(), outBuffer->getNumFrames());
    if (getIntParamByOffset(kBypassOffset) != 0) {
        std::fill(out, out + n, 0.0);
        return;
    }
    const double offset = double(getFloatParamByOffset(kOffsetOffset));
    const ClockView in = clockView(getPortBuffer(context, Port::kTypeClock, Port::kDirInput, 0));
    // With n at 64 and an input of 48 frames, frames 0 to 47 are shifted and 48 to 63 get the bare
    // offset.
    const uint32_t held = std::min(n, in.frames);
    for (uint32_t i = 0; i < held; ++i)
        out[i] = in.beats[i] + offset;
    // An input that holds fewer frames (none when unconnected) reads position 0.
    std::fill(out + held, out + n, offset);
}

} // namespace ostrel_module
