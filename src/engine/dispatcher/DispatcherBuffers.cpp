// Sample buffers for the looper, made on the dispatcher's thread because the engine may not
// allocate from the general heap: a next-generation buffer (with a multiply buffer when the
// looper multiplies in fractions of its length), or a multiply buffer alone.
//
// The request's first payload is an array: value 1 the frames, value 2 the channels, value 4
// the multiply fraction m. A multiply buffer of frames / m is made only for m from 2 to 32.
// The request goes back to its sender with the new buffer as the second payload (the array,
// which names the buffer index, stays the first); the sender takes the buffer over: it keeps
// the one reference it was made with, and comes back to the dispatcher to be ended (1732). A
// request that yields no buffer is not answered, except 1740, answered as 1741 without one.
//
// Also the waveform overviews of a looper buffer (1721, 1723): the sampler hands on its
// panel's request with the buffer's audio appended to the request's list; the points are cut
// here, off the engine's thread, into the point buffer the request carries, and the request
// goes back to the panel as 1722 or 1724. The audio stays the sampler's: the request lets go
// of it before it leaves, whatever happens. A request without numbers, audio or points is
// dropped without an answer.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/Event.h"
#include "base/StandardEvents.h"
#include "base/ParamValueArray.h"
#include "model/framework/MediaBufferAudio.h"
#include "base/ArrayList.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/RuzirIdaveze.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;

namespace event_rows {

namespace {

constexpr uint32_t kMediaAudio = 2;
constexpr uint32_t kSampleSize = 4;
constexpr int32_t kMinFraction = 2;
constexpr int32_t kMaxFraction = 32;
constexpr uint32_t kLoopMultiplyBufferDone = 1741;

struct BufferRequest {
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t fraction = 0;
};

// Values are integers; a float stands for its integer part.
int32_t intAt(ParamValueArray* values, uint32_t index)
{
    const ParamValue value = values->getValue(index);
    return value.isFloat() ? int32_t(value.getFloat()) : value.getInt();
}

// The request's numbers, or false (one line) when there are none or they describe no buffer.
bool readRequest(Dispatcher& d, Event* event, BufferRequest* request)
{
    auto* values = payloadAs<ParamValueArray>(d, event, Slot::kFirst);
    if (!values)
        return false;
    // The array comes from another domain: a value missing or of another kind (an object's
    // pointer read as a number) must not size a buffer.
    for (uint32_t index : {1u, 2u, 4u}) {
        const ParamValue value = values->getValue(index);
        if (index >= values->getCount() || !(value.isInt() || value.isFloat())) {
            d.logError("Dispatch, event %d: value %d of its array is missing or not a number; no buffer made\n",
                       int(event->getType()), int(index));
            d.userError("Cadmora could not make a sample buffer: the request was not understood.");
            return false;
        }
    }
    request->frames = intAt(values, 1);
    request->channels = intAt(values, 2);
    request->fraction = intAt(values, 4);
    const bool fits = request->frames > 0 && request->channels > 0 &&
                      uint32_t(request->channels) <= MediaBufferAudio::kMaxChannels;
    if (!fits)
        d.logError("Dispatch, event %d asks for %d frames of %d channels; no buffer made\n", int(event->getType()),
                   int(request->frames), int(request->channels));
    return fits;
}

// The buffer rides as the answer's second payload.
void putBufferInAnswer(Event* event, Object* buffer)
{
    if (auto* message = dynamic_cast<StandardMessage*>(event))
        message->setValueObject(buffer);
    else if (auto* command = dynamic_cast<StandardCommand*>(event))
        command->setValueObject(buffer);
}

bool wantsMultiplyBuffer(const BufferRequest& request)
{
    return request.fraction >= kMinFraction && request.fraction <= kMaxFraction;
}

// Locked, so that the render thread never waits for a page of it.
MediaBufferAudio* newMultiplyBuffer(const BufferRequest& request)
{
    return MediaBufferAudio::createWithLock(nullptr, kMediaAudio, kSampleSize,
                                            uint32_t(request.frames / request.fraction),
                                            uint32_t(request.channels), true);
}

// The waveform request's parts: its numbers, the audio the sampler appended (taken out of the
// list here, so the request never carries it further) and the point buffer.
struct WaveRequest {
    ParamValueArray* values = nullptr;
    MediaBufferAudio* audio = nullptr;
    MediaBuffer* points = nullptr;
};

bool readWaveRequest(Event* event, uint32_t valueCount, WaveRequest* request)
{
    auto* list = dynamic_cast<ArrayList*>(firstPayload(event));
    if (!list || list->size() < 2)
        return false;
    const uint32_t last = list->size() - 1;
    request->audio = dynamic_cast<MediaBufferAudio*>(list->get(last));
    // The audio's own reference stays with the sampler: the list's is given up here.
    if (request->audio)
        list->removeAt(last);
    request->values = dynamic_cast<ParamValueArray*>(list->get(0));
    request->points = dynamic_cast<MediaBuffer*>(secondPayload(event));
    if (!request->audio || !request->values || !request->points || request->values->getCount() < valueCount)
        return false;
    for (uint32_t i = 0; i < valueCount; ++i) {
        const ParamValue v = request->values->getValue(i);
        if (!(v.isInt() || v.isFloat()) || (v.isFloat() && !std::isfinite(v.getFloat())))
            return false;
    }
    return true;
}

// A count or position the request carries: never below 0.
uint32_t countAt(ParamValueArray* values, uint32_t index)
{
    const int32_t v = intAt(values, index);
    return v > 0 ? uint32_t(v) : 0;
}

float zoomAt(ParamValueArray* values, uint32_t index)
{
    const ParamValue value = values->getValue(index);
    return value.isFloat() ? value.getFloat() : float(value.getInt());
}

} // namespace

void getAudioWaveSegment(Dispatcher& d, Event* event)
{
    WaveRequest request;
    if (!readWaveRequest(event, 4, &request)) {
        d.log("Dispatch kGetAudioWaveSegment, no audio, numbers or points: dropped\n");
        return;
    }
    ParamValueArray* v = request.values;
    if (ostrel_module::RuzirIdaveze::getWaveformSegment(request.audio, request.points, countAt(v, 1), zoomAt(v, 2),
                                                        countAt(v, 3)) != 1)
        return;
    event->setType(ostrel_module::RuzirIdaveze::kAudioWaveSegmentDone);
    returnToSender(d, event);
}

void getDisplayWaveform(Dispatcher& d, Event* event)
{
    WaveRequest request;
    if (!readWaveRequest(event, 6, &request)) {
        d.log("Dispatch, display waveform, no audio, numbers or points: dropped\n");
        return;
    }
    ParamValueArray* v = request.values;
    if (ostrel_module::RuzirIdaveze::getDisplayWaveform(request.audio, request.points, countAt(v, 1), countAt(v, 2),
                                                        zoomAt(v, 3), countAt(v, 5)) != 1)
        return;
    event->setType(ostrel_module::RuzirIdaveze::kDisplayWaveformDone);
    returnToSender(d, event);
}

void allocNgSampleBuffer(Dispatcher& d, Event* event)
{
    BufferRequest request;
    if (!readRequest(d, event, &request))
        return;
    d.log("Dispatch kAllocNGSampleBuffer, nf: %d nc: %d mbf: %d\n", int(request.frames), int(request.channels),
          int(request.fraction));
    MediaBufferAudioNg* buffer = MediaBufferAudioNg::create(nullptr, kMediaAudio, kSampleSize, uint32_t(request.frames),
                                                            uint32_t(request.channels),
                                                            MediaBufferAudioNg::kDefaultCrossfadeLength);
    if (!buffer) {
        d.logError("Dispatch kAllocNGSampleBuffer, could not make a buffer of %d frames\n", int(request.frames));
        return;
    }
    if (wantsMultiplyBuffer(request)) {
        d.log("Dispatch kAllocNGSampleBuffer, multBuffFrac: %d numFrames: %d\n", int(request.fraction),
              int(request.frames));
        buffer->setMultiplyBuffer(newMultiplyBuffer(request));
    }
    putBufferInAnswer(event, buffer);
    returnToSender(d, event);
}

void allocLoopMultiplyBuffer(Dispatcher& d, Event* event)
{
    BufferRequest request;
    if (!readRequest(d, event, &request))
        return;
    d.log("Dispatch kAllocLoopMultiplyBuffer, nf: %d nc: %d mbf: %d\n", int(request.frames), int(request.channels),
          int(request.fraction));
    if (wantsMultiplyBuffer(request)) {
        d.log("Dispatch kAllocLoopMultiplyBuffer, multBuffFrac: %d numFrames: %d\n", int(request.fraction),
              int(request.frames));
        MediaBufferAudio* buffer = newMultiplyBuffer(request);
        if (!buffer) {
            d.logError("Dispatch kAllocLoopMultiplyBuffer, could not make a buffer of %d frames\n",
                       int(request.frames / request.fraction));
            return;
        }
        putBufferInAnswer(event, buffer);
    }
    event->setType(kLoopMultiplyBufferDone);
    returnToSender(d, event);
}

} // namespace event_rows
} // namespace ostrel_model
