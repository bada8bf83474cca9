// The control sequencer's render: per control frame the step value (held, or ramped towards
// the next step's value per beat), smoothed by Slew, a one-frame trigger at each step and the
// step number; then the modulation target follows CV Out, also while the clock stands.

#include "module/sequencer/ControlSeq.h"

#include "model/device/RenderContext.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

namespace {

// The frames a buffer covers of this render, and its samples; null without a buffer.
template <class T>
T* ctlSeqView(MediaBuffer* buffer, uint32_t* frames)
{
    if (!buffer || buffer->getElementSize() != sizeof(T))
        return nullptr;
    *frames = std::min(*frames, buffer->getNumFrames());
    return static_cast<T*>(buffer->getView());
}

} // namespace

void ControlSeq::render(RenderContext* context)
{
    if (!context)
        return;
    uint32_t frames = context->getNumCtlFrames();
    auto bufferOf = [&](uint32_t portId) {
        Port* port = getPortById(portId);
        return port ? port->getBuffer(context) : nullptr;
    };
    MediaBuffer* cvBuffer = bufferOf(kCvOutPortId);
    float* cvOut = ctlSeqView<float>(cvBuffer, &frames);
    float* trigOut = ctlSeqView<float>(bufferOf(kTriggerOutPortId), &frames);
    float* stepOut = ctlSeqView<float>(bufferOf(kStepNumOutPortId), &frames);

    const int32_t interp = ownInt(kStepInterpMode);
    const float slew = ownFloat(kSlew);
    const bool rounding = roundsSteps();
    // Slew 1 keeps 0.999 of the previous output per frame: 10^(-3 x Slew) gone each frame.
    const float c = slew > 0.0f ? 1.0f - ostrel_model::powerDbToRatio(-30.0f * slew) : 0.0f;
    float out = outputMemory;
    double beatRef = lastBeat;

    if (intAtPos(kBypassParamId) != 0) {
        // The current step's value only: triggers, step number, the target and the state stay.
        const float v = stepValue(currStep());
        const float held = rounding ? std::round(v) : v;
        for (uint32_t i = 0; cvOut && i < frames; ++i)
            cvOut[i] = held;
        return;
    }

    uint32_t clockFrames = frames, trigFrames = frames;
    const double* clockIn = ctlSeqView<const double>(bufferOf(kClockInPortId), &clockFrames);
    const float* trigIn = ctlSeqView<const float>(bufferOf(kTriggerInPortId), &trigFrames);

    int32_t playMode = 0, playStop = 0;
    const bool running = beginClockedRender(context, &playMode, &playStop);
    if (!running) {
        if (playMode >= kPlayTrigPlay && trigIn && trigFrames > 0) {
            const float last = trigIn[trigFrames - 1];
            setLastTrigger(std::isnan(last) ? 0.0f : last);
        }
        const float v = stepValue(currStep());
        const float s = float(currStep());
        for (uint32_t i = 0; i < frames; ++i) {
            if (cvOut)
                cvOut[i] = v;
            if (trigOut)
                trigOut[i] = 0.0f;
            if (stepOut)
                stepOut[i] = s;
        }
    } else {
        // The step and its value change only with a step fired in the frame.
        int32_t s = currStep();
        float held = stepValue(s);
        for (uint32_t i = 0; i < frames; ++i) {
            const double beat = clockIn && i < clockFrames ? clockIn[i] : -1.0;
            if (stepTimer)
                stepTimer->update(beat);
            const float trigger = trigIn && i < trigFrames ? trigIn[i] : 0.0f;
            bool active = false;
            const bool advanced = runClockedFrame(context, stepTimer, i, playMode, playStop, trigger, &active);
            if (advanced) {
                s = currStep();
                held = stepValue(s);
            }
            if (!active) {
                // Not playing: the current step as it stands, the smoothing memory kept.
                const int32_t cs = currStep();
                if (cvOut)
                    cvOut[i] = stepValue(cs);
                if (trigOut)
                    trigOut[i] = 0.0f;
                if (stepOut)
                    stepOut[i] = float(cs);
                continue;
            }
            float v = 0.0f;
            if (interp == 0 || interp == 1) {
                v = held;
            } else if (interp == kInterpLinear) {
                if (advanced) {
                    const float b = stepValue(getNextStep());
                    const float len = beatsPerStep();
                    rampSlope = len == 0.0f ? 0.0f : (b - held) / len;
                    rampValue = held;
                    beatRef = beat;
                    v = held;
                } else {
                    rampValue += rampSlope * float(beat - beatRef);
                    beatRef = beat;
                    v = rampValue;
                }
            }
            out = v * (1.0f - c) + out * c;
            if (cvOut)
                cvOut[i] = out;
            if (trigOut)
                trigOut[i] = advanced ? 1.0f : 0.0f;
            if (stepOut)
                stepOut[i] = float(s);
        }
    }

    if (cvBuffer)
        modTarget.feed(context, cvBuffer, frames);
    outputMemory = out;
    lastBeat = beatRef;
}

} // namespace ostrel_module
