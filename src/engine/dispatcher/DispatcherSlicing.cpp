// The sampler's slice analysis (1742): equal slices, or the transients of channel 0 over the
// frames the buffer held when the module asked, answered to the requester (1743) with the
// buffer index and the list of slice starts in per cent.
//
// The request comes from the engine's domain: every number is checked, and the frame count
// it carries bounds what is read (the module may have grown or be trimming the buffer since).
//
// Threads: the dispatcher's thread, as every row.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "model/device/CadmoDomain.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/sampler/RuzirIdaveze.h"

#include <algorithm>
#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_module::RuzirIdaveze;

namespace event_rows {

namespace {

bool dspSliceNumber(const ParamValue& v) { return v.isInt() || v.isFloat(); }

} // namespace

void runSliceAnalysis(Dispatcher& d, Event* event)
{
    auto* values = dynamic_cast<ParamValueArray*>(firstPayload(event));
    auto* audio = dynamic_cast<MediaBufferAudio*>(secondPayload(event));
    if (!values || values->getCount() < 5) {
        d.logError("Dispatcher kRunSliceAnalysis, no [buffer, mode, count, threshold, length]: dropped\n");
        return;
    }
    for (uint32_t i = 0; i < values->getCount() && i < 6; ++i)
        if (!dspSliceNumber(values->getValue(i))) {
            d.logError("Dispatcher kRunSliceAnalysis, value %d is not a number: dropped\n", int(i));
            return;
        }
    const int32_t b = values->getValue(0).asInt();
    const int32_t mode = values->getValue(1).asInt();
    const int32_t count = std::clamp(values->getValue(2).asInt(), 0, int32_t(RuzirIdaveze::kMaxSlices));
    const float threshold = values->getValue(3).asFloat();
    const float minLenMs = values->getValue(4).asFloat();
    d.log("Dispatcher kRunSliceAnalysis, buffIndex: %d\n", int(b));
    ArrayList* list = nullptr;
    if (mode != 0) {
        list = RuzirIdaveze::makeEqualSlices(d.MM(), uint32_t(std::max(b, 0)), uint32_t(count));
    } else if (!audio) {
        d.log("RuzirIdaveze.sliceSample2, buff: %d NO AUDIO\n", int(b));
        return;
    } else {
        EngineContext* context = d.getEngineContext();
        const double rate = context ? context->getAudioSampleRate() : 0.0;
        const double frames = std::isfinite(minLenMs) ? double(minLenMs) * 0.001 * rate : 0.0;
        const uint32_t minLen = frames > 0.0 ? uint32_t(std::min(frames, 4294967295.0)) : 0;
        // Without a count from the request the analysis reads the whole buffer.
        uint32_t used = audio->getNumFrames();
        if (values->getCount() > 5)
            used = std::min(used, uint32_t(std::max(values->getValue(5).asInt(), 0)));
        const float sens = std::isfinite(threshold) ? std::clamp(threshold, 0.0f, 1.0f) : 0.7f;
        d.log("Dispatcher kRunSliceAnalysis, buffIndex: %d sense: %f mlen: %f (%d)\n", int(b), double(sens),
              double(minLenMs), int(minLen));
        d.log("MinSliceLength (samp) %u\n", unsigned(minLen));
        d.log("slice, sense: %f maxSlice: %d\n", double(sens), int(count));
        list = RuzirIdaveze::runSliceAnalysisAuto(d.MM(), context, uint32_t(std::max(b, 0)), audio, used,
                                                  uint32_t(count), minLen, sens);
        d.log("ZEvov build slice info list\n");
    }
    ParamValueArray* answer = ParamValueArray::create(d.MM(), 2);
    if (!list || !answer)
        return;
    answer->addInt(b);
    answer->addInt(0);
    if (auto* reply = StandardMessage::create(d.MM(), RuzirIdaveze::kEvSaveSliceAnalysis, CadmoDomain::kHubEid,
                                              sourceOf(event), answer, list))
        d.postEvent(reply);
}

} // namespace event_rows
} // namespace ostrel_model
