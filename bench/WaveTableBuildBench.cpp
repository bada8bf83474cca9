// Building a wavetable from three audio files (440, 880 and 1760 Hz sines made with sox, 48 kHz)
// of 1 s and of 10 s each, in one run: the files read whole as the dispatcher reads them, then
// trimmed to their loop ranges (10 % to 90 %, snapped to zero crossings) and resampled. The
// crossing search walks outward from each end and never tests a pair twice, so the build
// itself costs the same for both lengths; the reading grows with the files, and the whole
// should grow about tenfold (linear), not worse.
//
//   ./bench_WaveTableBuildBench --benchmark_filter=BM_BuildFromFiles

#include "base/String.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/audio/SampleFileIo.h"
#include "module/audio/WaveTableFile.h"
#include "node/WaveTable.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ostrel_module::SampleFile;
using ostrel_module::WaveTableFile;

struct Files {
    Files()
    {
        char pattern[] = "/tmp/wt-bench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        for (int seconds : {1, 10})
            for (int hz : {440, 880, 1760}) {
                const std::string path = folder + "/s" + std::to_string(seconds) + "_" + std::to_string(hz) + ".wav";
                const std::string command = "sox -q -n -r 48000 -c 1 -e floating-point -b 32 '" + path + "' synth " +
                                            std::to_string(seconds) + " sine " + std::to_string(hz);
                if (std::system(command.c_str()) != 0)
                    std::abort();
                paths[seconds == 1 ? 0 : 1].push_back(path);
            }
    }
    ~Files() { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
    std::vector<std::string> paths[2];
};

ostrel_bench::BenchEngine& rig()
{
    static ostrel_bench::BenchEngine instance;
    return instance;
}

Files& files()
{
    static Files instance;
    return instance;
}

void BM_BuildFromFiles(benchmark::State& state)
{
    ostrel_bench::BenchEngine& r = rig();
    const std::vector<std::string>& paths = files().paths[state.range(0) == 1 ? 0 : 1];
    for (auto _ : state) {
        WaveTableFile::WaveSource sources[3];
        for (size_t i = 0; i < 3; ++i) {
            ostrel_base::String* path = ostrel_base::String::create(r.mm, paths[i].c_str());
            SampleFile::Read got;
            if (SampleFile::read(path, r.mm, path, nullptr, &got) != 0)
                std::abort();
            sources[i].samples = got.buffer->getAudioBufferList()->channelData(0);
            sources[i].frames = got.buffer->getNumFrames();
            sources[i].startPercent = 10.0f;
            sources[i].endPercent = 90.0f;
        }
        benchmark::DoNotOptimize(WaveTableFile::build(r.ctx, r.mm, sources, 3, 48000.0));
        r.domain->drainAutoreleasePool();
    }
}
BENCHMARK(BM_BuildFromFiles)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace


