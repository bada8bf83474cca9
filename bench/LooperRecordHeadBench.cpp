// The looper's record head, each against a reference in the same run:
//
// - BM_RecordHeadOverdub/<frames>/<speed x 100>: one stereo buffer overdubbing at "Feedback" 50
//   (the head read with its wrap, the soft saturation, the record-tap resampling, the input
//   resampled to the head's speed and faded, the overwritten frames kept in the crossfade ring,
//   the write), 64 and 256 frames per cycle, head speed 1.0 and 1.5.
// - BM_PlainOverdub/<frames>/<speed x 100>: the reference, a hand-written loop doing the same
//   work on the same buffers: read with wrap, saturate, resample the tap, resample and mix the
//   input, keep the overwritten frames, write.
// - BM_RecordHeadRecord/<frames>: recording at speed 1 with "Feedback" 0 (the input written
//   over the loop and the head, the overwritten frames kept in the crossfade ring, the record
//   tap left cleared), 64, 256 and 1024 frames per cycle, against
//   BM_PlainRecordMemcpy/<frames>: the input's two channels copied into a loop with memcpy
//   ('--toggle-collect=*looperBenchStep*' and '*looperMemcpyRef*'), and
//   BM_PlainRecordMemcpy3/<frames>: memcpy to the head's three destinations, the old loop frames
//   to the crossfade ring and the input to the loop and the head buffer ('*looperMemcpy3Ref*').
// - BM_RecordHeadMultiply/<frames>: a multiply pass (the base loop laid under the head from
//   the buffer's start region and the saved copy) against BM_RecordHeadOverdub at speed 1.0.
//
// The ns_per_frame counter is wall time per cycle frame (Google Benchmark prints it with an
// "s" suffix; the value is in nanoseconds). Pin the run to one core:
//
//   taskset -c 2 ./build/release/bench/bench_LooperRecordHeadBench
//
// or count instructions with callgrind (LOOPERBENCH_ITERATIONS fixes the count):
//
//   LOOPERBENCH_ITERATIONS=20000 valgrind --tool=callgrind ./build/release/bench/bench_LooperRecordHeadBench
//       --benchmark_filter='BM_RecordHeadOverdub/256/100'

#include "engine/AllLayers.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/Port.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using ostrel_base::ParamValue;
using ostrel_model::MediaBufferAudio;
using ostrel_module::RuzirIdaveze;

constexpr uint32_t kLoopFrames = 44100 * 4;

void fixedIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "LOOPERBENCH_ITERATIONS");
}

void perFrame(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A looper whose buffer 0 holds a four-second stereo loop, overdubbing at feedback 50 with a
// sine on "In 1".
// One step of the record head: what callgrind counts ('*looperBenchStep*').
__attribute__((noinline)) void looperBenchStep(RuzirIdaveze* m, ostrel_model::RenderContext* ctx, uint32_t frames)
{
    m->recordHeadStep(0, -1, ctx, frames);
}

struct LooperRig {
    LooperRig(uint32_t frames, float speed, bool multiply, float feedback = 50.0f)
        : frames(frames)
    {
        ostrel_model::installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        engine->setFrames(44100.0, frames, 4);
        m = engine->keep(RuzirIdaveze::create(engine->mm));
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        m->setEngineContext(engine->ctx);
        m->setNumZones(0);
        audio = ostrel_model::MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                         kLoopFrames * 2, 2,
                                                         ostrel_model::MediaBufferAudioNg::kDefaultCrossfadeLength);
        for (uint32_t c = 0; c < 2; ++c) {
            float* s = audio->getAudioBufferList()->channelData(c);
            for (uint32_t i = 0; i < audio->getCapacity(); ++i)
                s[i] = 0.5f * std::sin(float(i) * 0.0123f + float(c));
        }
        audio->trimBufferToRecIndex(kLoopFrames);
        m->makeNewAudioBufferActive(0, audio);
        audio->setMultiplyBuffer(MediaBufferAudio::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                          kLoopFrames, 2));
        info = m->getBufferInfo(0);
        info->createMediaBuffers(engine->ctx, 2);
        for (auto [id, v] : {std::pair{RuzirIdaveze::kLooperMode, 1.0f}, std::pair{RuzirIdaveze::kFeedback, feedback},
                             std::pair{RuzirIdaveze::kRecTapSpeed, speed}, std::pair{RuzirIdaveze::kOverdub, 1.0f}})
            m->setBufferParm(id, 0,
                             id == RuzirIdaveze::kFeedback || id == RuzirIdaveze::kRecTapSpeed ? ParamValue::fromFloat(v)
                                                                                               : ParamValue::fromInt(int32_t(v)));
        info->recTapSpeed = speed;
        audio->setRecordFlag(1);
        if (multiply) {
            info->multStartSample = 1000;
            info->multLoopLength = kLoopFrames;
            info->multiplyState = 1;
            info->multPassCount = 1;
            info->multMaxLength = 2 * kLoopFrames - 44100;
            audio->resetBufferToFullLength();
        }
        m->preProdSetup(engine->ctx);
        m->initProdData();
        engine->domain->drainAutoreleasePool();
        ostrel_model::Port* in = m->getPortById(1000);
        in->setKeepOwnBuffer(1);
        auto* input = dynamic_cast<MediaBufferAudio*>(in->getMediaBuffer());
        for (uint32_t c = 0; input && c < 2; ++c) {
            float* d = input->getAudioBufferList()->channelData(c);
            for (uint32_t i = 0; i < input->getCapacity(); ++i)
                d[i] = 0.25f * std::sin(float(i) * 0.0627f);
        }
        engine->ctx->setBeatStartFrame(-1);
    }
    void cycle()
    {
        looperBenchStep(m, engine->ctx, frames);
        // A multiply pass goes on for as long as the bench runs.
        if (info->multiplyState != 0 && audio->getRecIndex() + 8 * frames >= info->multMaxLength) {
            audio->setRecIndex(1000);
            info->multiplyState = 1;
            info->multCopyIndex = 0;
            info->multReadIndex = 0;
            audio->setFadeMode(0);
        }
        if (++cycles % 256 == 0)
            engine->domain->drainAutoreleasePool();
    }
    uint32_t frames;
    uint32_t cycles = 0;
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* m = nullptr;
    ostrel_model::MediaBufferAudioNg* audio = nullptr;
    ostrel_model::BufferInfo* info = nullptr;
};

LooperRig* rigFor(uint32_t frames, float speed, bool multiply, float feedback = 50.0f)
{
    static std::vector<std::pair<std::vector<float>, LooperRig*>> rigs;
    const std::vector<float> key = {float(frames), speed, multiply ? 1.0f : 0.0f, feedback};
    for (auto& [k, rig] : rigs)
        if (k == key)
            return rig;
    rigs.emplace_back(key, new LooperRig(frames, speed, multiply, feedback));
    return rigs.back().second;
}

void BM_RecordHeadOverdub(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    LooperRig* rig = rigFor(frames, float(state.range(1)) / 100.0f, false);
    for (auto _ : state)
        rig->cycle();
    perFrame(state, frames);
}
BENCHMARK(BM_RecordHeadOverdub)->Args({64, 100})->Args({64, 150})->Args({256, 100})->Args({256, 150})->Apply(fixedIterations);

void BM_RecordHeadMultiply(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    LooperRig* rig = rigFor(frames, 1.0f, true);
    for (auto _ : state)
        rig->cycle();
    perFrame(state, frames);
}
// Recording at speed 1 with "Feedback" 0: the input written over the loop.
void BM_RecordHeadRecord(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    LooperRig* rig = rigFor(frames, 1.0f, false, 0.0f);
    for (auto _ : state)
        rig->cycle();
    perFrame(state, frames);
}
BENCHMARK(BM_RecordHeadRecord)->Arg(64)->Arg(256)->Arg(1024)->Apply(fixedIterations);

BENCHMARK(BM_RecordHeadMultiply)->Arg(64)->Arg(256)->Apply(fixedIterations);

// The reference: the same buffers and state, the same work written as plain loops.
struct PlainOverdub {
    PlainOverdub(uint32_t frames, float speed) : frames(frames), speed(speed)
    {
        loop.assign(2, std::vector<float>(kLoopFrames));
        ring.assign(2, std::vector<float>(ostrel_model::MediaBufferAudioNg::kDefaultCrossfadeLength));
        head.assign(2, std::vector<float>(8 * frames + 4));
        tap.assign(2, std::vector<float>(frames));
        input.assign(2, std::vector<float>(frames));
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t i = 0; i < kLoopFrames; ++i)
                loop[c][i] = 0.5f * std::sin(float(i) * 0.0123f + float(c));
            for (uint32_t i = 0; i < frames; ++i)
                input[c][i] = 0.25f * std::sin(float(i) * 0.0627f);
        }
    }
    void cycle()
    {
        const float g = 0.5f;
        const float x = float(frames - 1) * speed + headPhase;
        const auto n = uint32_t(std::ceil(x)) + 1;
        const float phase0 = headPhase;
        headPhase = x + speed - float(n);
        const float u = 1.0f / speed;
        const float phi = inputPhase;
        inputPhase = (u - float(frames)) + phi + float(n - 1) * u;
        uint32_t end = ri;
        uint32_t ringEnd = ringAt;
        for (uint32_t c = 0; c < 2; ++c) {
            float* own = loop[c].data();
            float* h = head[c].data();
            for (uint32_t k = 0, p = ri; k < n; ++k) {
                h[k] = own[p];
                p = p + 1 >= kLoopFrames ? 0 : p + 1;
            }
            for (uint32_t k = 0; k < n; ++k) {
                const float y = g * h[k];
                h[k] = y - y * y * y * (1.0f / 6.0f);
            }
            for (uint32_t k = 0; k < frames; ++k) {
                const float p = float(k) * speed + phase0;
                const float fi = std::floor(p);
                const float f = p - fi;
                const auto i = int64_t(fi);
                const float a = i >= 0 && i < int64_t(n) ? h[i] : 0.0f;
                const float b = i + 1 >= 0 && i + 1 < int64_t(n) ? h[i + 1] : 0.0f;
                tap[c][k] = (1.0f - f) * a + f * b;
            }
            const float* in = input[c].data();
            uint32_t p = ri;
            uint32_t r = ringAt;
            for (uint32_t k = 0; k < n; ++k) {
                ring[c][r] = own[p];
                r = r + 1 >= ring[c].size() ? 0 : r + 1;
                const float q = float(k) * u + phi;
                const float fi = std::floor(q);
                const float f = q - fi;
                const auto i = int64_t(fi);
                const float a = i >= 0 && i < int64_t(frames) ? in[i] : 0.0f;
                const float b = i + 1 >= 0 && i + 1 < int64_t(frames) ? in[i + 1] : 0.0f;
                const float w = (1.0f - f) * a + f * b;
                own[p] = h[k] + w;
                h[k] += w;
                p = p + 1 >= kLoopFrames ? 0 : p + 1;
            }
            end = p;
            ringEnd = r;
        }
        ri = end;
        ringAt = ringEnd;
        benchmark::DoNotOptimize(tap[0].data());
    }
    uint32_t frames;
    float speed;
    float headPhase = 0.0f;
    float inputPhase = 0.0f;
    uint32_t ri = 0;
    uint32_t ringAt = 0;
    std::vector<std::vector<float>> loop, ring, head, tap, input;
};

void BM_PlainOverdub(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    PlainOverdub plain(frames, float(state.range(1)) / 100.0f);
    for (auto _ : state)
        plain.cycle();
    perFrame(state, frames);
}
BENCHMARK(BM_PlainOverdub)->Args({64, 100})->Args({64, 150})->Args({256, 100})->Args({256, 150})->Apply(fixedIterations);

// The reference for recording: the input's two channels copied into the loop with memcpy
// ('*looperMemcpyRef*').
__attribute__((noinline)) void looperMemcpyRef(float* const* to, const float* const* from, uint32_t at, uint32_t frames)
{
    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy(to[c] + at, from[c], frames * sizeof(float));
}

void BM_PlainRecordMemcpy(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    std::vector<std::vector<float>> loop(2, std::vector<float>(kLoopFrames)), input(2, std::vector<float>(frames));
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            input[c][i] = 0.25f * std::sin(float(i) * 0.0627f);
    float* to[2] = {loop[0].data(), loop[1].data()};
    const float* from[2] = {input[0].data(), input[1].data()};
    uint32_t at = 0;
    for (auto _ : state) {
        looperMemcpyRef(to, from, at, frames);
        at = at + 2 * frames > kLoopFrames ? 0 : at + frames;
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}
BENCHMARK(BM_PlainRecordMemcpy)->Arg(64)->Arg(256)->Arg(1024)->Apply(fixedIterations);

// The second reference for recording, the same destinations as the record head: for each of
// the two channels the loop's old frames copied into the crossfade ring (the players read them
// to fade across the head), then the input copied into the loop and into the head buffer (the
// tail faded in when the take stops), with memcpy ('*looperMemcpy3Ref*').
__attribute__((noinline)) void looperMemcpy3Ref(float* const* loop, float* const* ring, float* const* head,
                                                const float* const* from, uint32_t at, uint32_t ringAt,
                                                uint32_t frames)
{
    for (uint32_t c = 0; c < 2; ++c) {
        std::memcpy(ring[c] + ringAt, loop[c] + at, frames * sizeof(float));
        std::memcpy(loop[c] + at, from[c], frames * sizeof(float));
        std::memcpy(head[c], from[c], frames * sizeof(float));
    }
}

void BM_PlainRecordMemcpy3(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    const uint32_t ringFrames = 44100;
    std::vector<std::vector<float>> loop(2, std::vector<float>(kLoopFrames)), input(2, std::vector<float>(frames));
    std::vector<std::vector<float>> ring(2, std::vector<float>(ringFrames)), head(2, std::vector<float>(frames));
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            input[c][i] = 0.25f * std::sin(float(i) * 0.0627f);
    float* to[2] = {loop[0].data(), loop[1].data()};
    float* kept[2] = {ring[0].data(), ring[1].data()};
    float* tail[2] = {head[0].data(), head[1].data()};
    const float* from[2] = {input[0].data(), input[1].data()};
    uint32_t at = 0;
    uint32_t ringAt = 0;
    for (auto _ : state) {
        looperMemcpy3Ref(to, kept, tail, from, at, ringAt, frames);
        at = at + 2 * frames > kLoopFrames ? 0 : at + frames;
        ringAt = ringAt + 2 * frames > ringFrames ? 0 : ringAt + frames;
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}
BENCHMARK(BM_PlainRecordMemcpy3)->Arg(64)->Arg(256)->Arg(1024)->Apply(fixedIterations);

} // namespace

BENCHMARK_MAIN();
