#pragma once
// Wavetable files ("zwt") and wavetables built from audio, for the wavetable oscillator.
//
// A file is a text object stream whose magic line is "wvt1", holding one WaveTable with its
// series and waveforms. A file is outside input: a table is taken only when every count is
// within bounds (series, waveforms a series and samples a waveform at most kMaxCount), every
// series is there, no waveform record was refused (empty, too long, cut short, not a number)
// and the stream itself read cleanly; otherwise nothing is taken and the reason is given.
// Its list and name records carry one segment header (`"arrl",4,1,0,^,2,5,6,`), as its
// other records do; files of earlier versions, which gave them a second, empty one first
// (`^,^,`), are read as well.
//
// Building: up to kMaxWaves sources (one per wave number), each trimmed to its loop range
// snapped to the nearest zero crossings and resampled to 4096 >> wave number samples, into a
// table of one series.
//
// Threads: read, write and build touch the disk or make buffers: the dispatcher's thread (or
// a test's), never the engine's render thread. findNearestZeroCrossing is plain arithmetic.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {
class WaveTable;
}

namespace ostrel_module {

struct WaveTableFile {
    static constexpr uint32_t kMagic = ostrel_base::fourCC("wvt1");
    static constexpr uint32_t kCreatorCode = ostrel_base::fourCC("Ostl");
    static constexpr uint32_t kFileTypeCode = ostrel_base::fourCC("WvT1");
    static constexpr const char* kExtension = "zwt";
    static constexpr uint32_t kMaxCount = 65536;
    static constexpr uint32_t kMaxWaves = 11;
    static constexpr uint32_t kFirstWaveFrames = 4096;

    // Reads the table of the file at `path` (autoreleased), or null with `*why` saying what
    // is wrong with the file. `owner` logs.
    static ostrel_model::WaveTable* read(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm,
                                         ostrel_base::String* path, const char** why);
    // Null when `table` may be played and kept; else what is wrong with it.
    static const char* problem(ostrel_model::WaveTable* table);
    // Writes `table` to `path` (a temporary file beside it, renamed over it when complete).
    // 0, or the error number of the failed open, write or rename.
    static int32_t write(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm, ostrel_model::WaveTable* table,
                         ostrel_base::String* path);

    // One wave number's audio: the first channel's samples and its loop range in percent.
    struct WaveSource {
        const float* samples = nullptr;
        uint32_t frames = 0;
        float startPercent = 0.0f;
        float endPercent = 100.0f;
    };
    // A new table (autoreleased) of one series holding a waveform for every source that has
    // samples (a source without leaves a hole the oscillator passes over); no sources make
    // one empty series. Sources past kMaxWaves are left out.
    static ostrel_model::WaveTable* build(ostrel_base::Object* owner, ostrel_base::MemoryManager* mm,
                                          const WaveSource* sources, uint32_t count, double sampleRate);
    // The zero crossing nearest `position` in `samples`, searched outward one pair at a time
    // on both sides; `position` itself when none is found. A pair of two zero samples crosses
    // at its first.
    static double findNearestZeroCrossing(const float* samples, uint32_t frames, float position);
    static uint32_t targetFrames(uint32_t waveNumber) { return kFirstWaveFrames >> waveNumber; }
};

} // namespace ostrel_module
