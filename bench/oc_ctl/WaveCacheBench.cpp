// oc_ctl_wave_cache: the waveform cache and editor view on an hour of audio at 48 kHz, answered by
// a scripted delegate at once (a synthetic picture, so only the interface's side is measured).
// Cases: the first picture of a new waveform (the coarsest segment asked, answered, filled and
// drawn); one repaint of 1000 columns (fill and draw) at levels 1, 8 and the coarsest (16),
// which should stay flat in the buffer's length (level 1 within 1.5× of level 16), and the fill
// alone at the same levels (the drawing is Qt's rasteriser, bound by the strokes' lengths); an update of
// the last second with the window on it; and the cache's memory after scrolling the whole hour at
// level 1 with the default cap and without one (counter "held_MB").
//
// Instruction counts: valgrind --tool=callgrind --toggle-collect='*waveCacheBench*'
// bench_oc_ctl_wave_cache --benchmark_filter=<case>, with WAVECACHEBENCH_ITERATIONS=1.
#include "oc_ctl/editors/audio/ZCAudioCacheCtlr.h"
#include "oc_ctl/editors/audio/ZVAudioWaveView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCAudioCacheCtlr;
using ostrel_oc_ctl::ZVAudioWaveView;

constexpr uint32_t kHour = 48000u * 3600u;
constexpr int kColumns = 1000;

int64_t iterationsOr(int64_t fallback)
{
    const char* v = std::getenv("WAVECACHEBENCH_ITERATIONS");
    return v ? std::max<int64_t>(1, std::atoll(v)) : fallback;
}

// Answers every request from a made-up picture: a tone whose loudness swells and fades.
class ScriptedWave : public ostrel_oc_ctl::ZCAudioCacheDelegate {
public:
    void getWaveSegment(uint32_t segment, uint32_t zoom, uint32_t, uint32_t) override
    {
        segments.push_back({segment, zoom});
    }
    void getWaveUpdateFrom(uint32_t start, uint32_t size, uint32_t zoom, uint32_t segment, uint32_t frames) override
    {
        updates.push_back({start, size, zoom, segment, frames});
    }
    static float env(uint64_t frame) { return float(0.1 + 0.8 * std::fabs(std::sin(double(frame) * 1e-6))); }
    void answer(ZCAudioCacheCtlr& cache)
    {
        while (!segments.empty() || !updates.empty()) {
            while (!segments.empty()) {
                const auto [s, z] = segments.front();
                segments.pop_front();
                uint32_t written = 0;
                for (uint32_t k = 0; k < 4096; ++k) {
                    const uint64_t f = (uint64_t(s) * 4096 + k) << z;
                    if (f >= kHour)
                        break;
                    values[2 * k] = -env(f);
                    values[2 * k + 1] = env(f);
                    written += 2;
                }
                cache.updateAudioWaveSegmentValues(values.data(), written, written - 2, s, z);
            }
            while (!updates.empty()) {
                const Update u = updates.front();
                updates.pop_front();
                std::vector<float> v(u.frames);
                for (uint32_t k = 0; 2 * k + 1 < u.frames; ++k) {
                    v[2 * k] = -0.5f;
                    v[2 * k + 1] = 0.5f;
                }
                cache.handleAudioWaveUpdateValues(u.start, u.size, u.zoom, u.segment, v.data(), u.frames);
            }
        }
    }

private:
    struct Update {
        uint32_t start, size, zoom, segment, frames;
    };
    std::deque<std::pair<uint32_t, uint32_t>> segments;
    std::deque<Update> updates;
    std::vector<float> values = std::vector<float>(8192);
};

struct WaveBench {
    WaveBench()
        : cache(QStringLiteral("Sampler"), ostrel_base::EntityId{9, 0, 7, 1}, nullptr, QStringLiteral("Zx")),
          view(QRectF(0, 0, kColumns + 10, 200), nullptr), image(kColumns + 10, 200, QImage::Format_ARGB32_Premultiplied)
    {
        cache.setDelegate(&source);
        cache.setAudioWaveView(&view);
        view.setDataSource(&cache);
    }
    // A window of `framesPerPixel` × 1000 frames centred in the hour.
    void window(double framesPerPixel)
    {
        const double width = framesPerPixel * kColumns / kHour * 100.0;
        const double from = width >= 100 ? 0 : 50 - width / 2;
        view.setZoomStart(float(from));
        view.setZoomEnd(float(std::min(100.0, from + width)));
        source.answer(cache);
    }
    void paint()
    {
        QPainter p(&image);
        view.renderInto(p);
    }
    ScriptedWave source;
    ZCAudioCacheCtlr cache;
    ZVAudioWaveView view;
    QImage image;
};

__attribute__((noinline)) void waveCacheBenchFirstPicture(WaveBench& b)
{
    b.cache.updateForNewWaveform(kHour);
    b.source.answer(b.cache);
    b.view.updateWaveform();
    b.paint();
}

__attribute__((noinline)) void waveCacheBenchRepaint(WaveBench& b)
{
    b.view.updateWaveform();
    b.paint();
}

__attribute__((noinline)) void waveCacheBenchFill(WaveBench& b) { b.view.updateWaveform(); }

__attribute__((noinline)) void waveCacheBenchUpdateLastSecond(WaveBench& b)
{
    b.cache.updateWaveCacheFromStart(kHour - 48000, 48000, kHour);
    b.source.answer(b.cache);
}

__attribute__((noinline)) void waveCacheBenchScroll(WaveBench& b)
{
    // One window of level 1 per segment of that level, left to right.
    const double step = 8192.0 / kHour * 100.0;
    const double width = 3.0 * kColumns / kHour * 100.0;
    for (double from = 0; from + width < 100.0; from += step) {
        b.view.setZoomStart(float(from));
        b.view.setZoomEnd(float(from + width));
        b.source.answer(b.cache);
    }
}

void BM_WaveCacheFirstPicture(benchmark::State& state)
{
    WaveBench b;
    for (auto _ : state)
        waveCacheBenchFirstPicture(b);
}
BENCHMARK(BM_WaveCacheFirstPicture)->Iterations(iterationsOr(20))->Unit(benchmark::kMicrosecond);

// Samples per pixel for levels 1, 8 and 16.
void BM_WaveCacheRepaint(benchmark::State& state)
{
    WaveBench b;
    b.cache.updateForNewWaveform(kHour);
    b.source.answer(b.cache);
    const double spp = state.range(0) == 1 ? 3.0 : state.range(0) == 8 ? 300.0 : double(kHour) / kColumns;
    b.window(spp);
    b.window(spp);
    if (b.cache.currZoomLevel() != uint32_t(state.range(0)))
        state.SkipWithError("the window is not at the level asked for");
    for (auto _ : state)
        waveCacheBenchRepaint(b);
}
BENCHMARK(BM_WaveCacheRepaint)->Arg(1)->Arg(8)->Arg(16)->Iterations(iterationsOr(200))->Unit(benchmark::kMicrosecond);

// The cache's part of a repaint alone: the 1000 columns' points filled, nothing drawn.
void BM_WaveCacheFill(benchmark::State& state)
{
    WaveBench b;
    b.cache.updateForNewWaveform(kHour);
    b.source.answer(b.cache);
    const double spp = state.range(0) == 1 ? 3.0 : state.range(0) == 8 ? 300.0 : double(kHour) / kColumns;
    b.window(spp);
    b.window(spp);
    if (b.cache.currZoomLevel() != uint32_t(state.range(0)))
        state.SkipWithError("the window is not at the level asked for");
    for (auto _ : state)
        waveCacheBenchFill(b);
}
BENCHMARK(BM_WaveCacheFill)->Arg(1)->Arg(8)->Arg(16)->Iterations(iterationsOr(2000))->Unit(benchmark::kMicrosecond);

void BM_WaveCacheUpdateLastSecond(benchmark::State& state)
{
    WaveBench b;
    b.cache.updateForNewWaveform(kHour);
    b.source.answer(b.cache);
    // The window on the last second, at level 1.
    b.view.setZoomStart(float(100.0 - 3.0 * kColumns / kHour * 100.0));
    b.view.setZoomEnd(100.0f);
    b.source.answer(b.cache);
    for (auto _ : state)
        waveCacheBenchUpdateLastSecond(b);
}
BENCHMARK(BM_WaveCacheUpdateLastSecond)->Iterations(iterationsOr(200))->Unit(benchmark::kMicrosecond);

// Arg 1: the default cap; 0: no cap.
void BM_WaveCacheScrollHourMemory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<WaveBench>();
        if (state.range(0) == 0)
            b->cache.setCapBytes(SIZE_MAX);
        b->cache.updateForNewWaveform(kHour);
        b->source.answer(b->cache);
        state.ResumeTiming();
        waveCacheBenchScroll(*b);
        state.counters["held_MB"] = double(b->cache.heldBytes()) / double(1 << 20);
        state.counters["segments"] = double(b->cache.entryCount());
    }
}
BENCHMARK(BM_WaveCacheScrollHourMemory)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
