#pragma once
// The waveform picture the sample panels ask for: `width` points over the first channel of a
// sample, each point the smallest and the largest value (each compared with 0) of the
// floor(frames / width) frames from floor(i x frames / width); all zeros when the sample is
// shorter than the width.
//
// Threads: the module's domain; allocates the answer, so never inside render.

#include <cstdint>

namespace ostrel_base {
class MemoryManager;
class ParamValueArray;
}

namespace ostrel_model {
class MediaBufferAudio;
}

namespace ostrel_module {

// 2 x width floats (minimum, maximum per point); an empty array for a sample of no frames;
// null without a sample, without readable data or when out of memory.
ostrel_base::ParamValueArray* wavePicture(ostrel_base::MemoryManager* mm, ostrel_model::MediaBufferAudio* sample,
                                          uint32_t width);

} // namespace ostrel_module
