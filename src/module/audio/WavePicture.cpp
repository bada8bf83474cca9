/*
 * Reduces the first channel of an audio sample to a fixed number of low/high pairs for drawing, by
 * scanning a run of frames for each pair.
 */
#include "module/audio/WavePicture.h"

#include "base/ParamValueArray.h"
#include "model/framework/MediaBufferAudio.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

ostrel_base::ParamValueArray* wavePicture(ostrel_base::MemoryManager* mm, ostrel_model::MediaBufferAudio* sample,
                                          uint32_t width)
{
    if (!sample)
        return nullptr;
    const uint32_t frames = sample->getNumFrames();
    // A sample without frames gives an array with nothing added, so callers can tell it from the
    // null of a missing sample or channel.
    if (frames == 0)
        return ostrel_base::ParamValueArray::create(mm, 1);
    ostrel_model::AudioBufferList* list = sample->getAudioBufferList();
    const float* data = list && list->mNumberBuffers ? list->channelData(0) : nullptr;
    // The stride still follows the full frame count, so pairs past the frames actually held come
    // out as 0, 0.
    const uint32_t held = data ? std::min(frames, list->channelFrames(0)) : 0;
    if (!data || width == 0)
        return nullptr;
    ostrel_base::ParamValueArray* points = ostrel_base::ParamValueArray::create(mm, 2 * width);
    if (!points)
        return nullptr;
    const float stride = float(frames) / float(width);
    const uint32_t span = uint32_t(std::floor(stride));
    for (uint32_t i = 0; i < width; ++i) {
        float low = 0.0f;
        float high = 0.0f;
        // With 1200 frames and width 600, pair 2 scans frames 4 and 5.
        const uint32_t first = span ? uint32_t(std::floor(float(i) * stride)) : held;
        for (uint32_t k = first; k < std::min(held, first + span); ++k) {
            low = std::min(low, data[k]);
            high = std::max(high, data[k]);
        }
        points->addFloat(low);
        points->addFloat(high);
    }
    return points;
}

} // namespace ostrel_module
