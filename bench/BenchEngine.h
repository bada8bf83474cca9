#pragma once
// What the render benchmarks share: an engine domain with its memory manager and a render
// context, made once for the whole run.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "model/device/AudioBufferList.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace ostrel_bench {

struct BenchEngine {
    BenchEngine()
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Domain::create(mm, 2, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->setLogLevel(ostrel_base::kLogError);
        ctx = ostrel_model::RenderContext::create(mm, domain);
        ctx->retain();
    }
    // Rates and cycle length for `frames` per cycle; aborts when the context refuses them, so
    // no figure is ever taken with a half-set context.
    void setFrames(double sampleRate, uint32_t frames, uint32_t controlRate)
    {
        if (!ctx->updateRates(sampleRate, frames, frames / controlRate, controlRate) || !ctx->setCycleFrames(frames))
            std::abort();
    }

    // Objects live for the whole run.
    template <class T>
    T* keep(T* o)
    {
        o->retain();
        return o;
    }
    ostrel_model::MediaBufferAudio* audio(uint32_t channels, uint32_t frames)
    {
        return keep(ostrel_model::MediaBufferAudio::create(mm, ostrel_model::MediaBuffer::kMediaAudio, 4, frames,
                                                           channels));
    }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_model::RenderContext* ctx = nullptr;
};

// A fixed iteration count from the environment variable `name` (for instruction counting under
// callgrind, where the timing loop must not decide the count).
inline void iterationsFromEnvironment(benchmark::internal::Benchmark* b, const char* name)
{
    if (const char* text = std::getenv(name))
        b->Iterations(std::atoi(text));
}

inline float* channelOf(ostrel_model::MediaBufferAudio* b, uint32_t c)
{
    return b->getAudioBufferList()->channelData(c);
}

// Every benchmark checks its node against the hand-written reference before timing: a figure
// of a wrong result is worth nothing.
inline void checkSame(const char* bench, bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s: node and hand-written results differ\n", bench, what);
        std::abort();
    }
}

} // namespace ostrel_bench
