#pragma once
// What the render benchmarks share: an engine domain with its memory manager and a render
// context, made once for the whole run.
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "model/device/RenderContext.h"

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

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_model::RenderContext* ctx = nullptr;
};

} // namespace ostrel_bench
