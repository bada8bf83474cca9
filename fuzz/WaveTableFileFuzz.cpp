// Feeds arbitrary bytes to the wavetable file reader: whatever the counts, samples or
// references say, a table comes back only when it passes every check, and it can be played
// over without reading outside a waveform.

#include "FuzzSupport.h"

#include "base/String.h"
#include "module/audio/WaveTableFile.h"
#include "node/WaveTable.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ostrel_base;

namespace {

// One file of the process reused for every input; the reader opens it by path.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/wavetable-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

bool fill(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Every sample of every waveform the table holds, as the oscillator would read them.
void touchEverySample(ostrel_model::WaveTable* table)
{
    volatile float sum = 0.0f;
    for (uint32_t s = 0; s < table->getNumSeries(); ++s) {
        ostrel_model::WaveSeries* series = table->getSeriesAt(s);
        for (uint32_t w = 0; series && w < series->getNumWaveforms(); ++w) {
            ostrel_model::Waveform* waveform = series->getWaveformAt(w);
            const float* samples = waveform ? waveform->getSamples() : nullptr;
            for (uint32_t k = 0; samples && k < waveform->getNumFrames(); ++k) {
                if (!std::isfinite(samples[k]))
                    std::abort();
                sum = sum + samples[k];
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (!fill(data, size))
        return 0;
    String* path = String::create(fuzz.mm, scratchPath().c_str());
    const char* why = nullptr;
    ostrel_model::WaveTable* table = ostrel_module::WaveTableFile::read(path, fuzz.mm, path, &why);
    if (table) {
        if (why || ostrel_module::WaveTableFile::problem(table))
            std::abort();
        touchEverySample(table);
    } else if (!why) {
        std::abort();
    }
    fuzz.drain();
    return 0;
}
