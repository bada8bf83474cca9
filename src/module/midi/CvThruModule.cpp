/*
 * Passes two control-voltage channels from input to output buffers and publishes each channel's
 * first value as its activity. For each channel, render settles bypass and mute first, then looks
 * for a connected input, and copies only if the output is connected too. The stream methods add a
 * header without fields after the base class's data.
 */
#include "module/midi/CvThruModule.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "model/device/RenderContext.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"

#include <algorithm>
#include <cstring>

namespace ostrel_module {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;

void CvThruModule::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

void CvThruModule::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    StandardModule::initFromStream(in, refNum);
    logAt(ostrel_base::kLogTrace, "%s.initFromStream, needsAuto: %d\n", streamLogName(), int(getNeedsConn()));
    in->nextSegment();
}

// Naming CadmoModelObject skips StandardModule's own handling; a call to the direct base would
// bring its properties back.
void CvThruModule::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    CadmoModelObject::setProperty(propertyId, value, args);
}

void CvThruModule::render(RenderContext* context)
{
    if (!context)
        return;
    const uint32_t frames = context->getNumCtlFrames();
    const bool bypassed = getIntParamByOffset(kBypassOffset) != 0;
    for (uint32_t k = 0; k < kChannels; ++k) {
        Port* out = getPortById(kCvOut1Port + k);
        const bool muted = getIntParamByOffset(k == 0 ? kMuteCv1Offset : kMuteCv2Offset) != 0;
        // Silence is settled before the input is looked at, so a muted output is cleared even with
        // nothing connected to its input.
        if (bypassed || muted) {
            MediaBuffer* buffer = out ? out->getBuffer(context) : nullptr;
            if (float* to = buffer ? buffer->getSamples() : nullptr)
                std::memset(to, 0, sizeof(float) * std::min(frames, buffer->getNumFrames()));
            setIndexedFloatParam(kCvActivityParam, k, 0.0f);
            continue;
        }
        Port* in = getPortById(kCvIn1Port + k);
        if (!in || in->getNumConnections() == 0)
            continue;
        MediaBuffer* source = in->getBuffer(context);
        const float* from = source ? source->getSamples() : nullptr;
        if (!from)
            continue;
        if (out && out->getNumConnections()) {
            MediaBuffer* buffer = out->getBuffer(context);
            float* to = buffer ? buffer->getSamples() : nullptr;
            // Neither view is read or written past its end.
            const uint32_t n = std::min(frames, std::min(source->getNumFrames(), buffer ? buffer->getNumFrames() : 0));
            // Both ports may hand out the same buffer, which then needs no copy; memmove also
            // allows views that partly overlap.
            if (to && to != from)
                std::memmove(to, from, sizeof(float) * n);
        }
        // The first sample is read only if the source has a frame; an empty one shows 0.
        setIndexedFloatParam(kCvActivityParam, k, source->getNumFrames() ? from[0] : 0.0f);
    }
}

} // namespace ostrel_module
