#pragma once
// What the sequencer benchmarks share: the engine of BenchEngine with every layer installed, a
// render context at 48 kHz and control rate 8, a master GrooveClock, and sequencers made ready
// for rendering with their Clock In on the clock. beginCycle renders the clock for a cycle, as
// the session does before its modules.

#include "engine/AllLayers.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"

#include "BenchEngine.h"

namespace ostrel_bench {

struct SeqBenchClock {
    static constexpr double kRate = 48000.0;
    static constexpr uint32_t kControlRate = 8;

    explicit SeqBenchClock(uint32_t frames)
    {
        ostrel_model::installAllLayers();
        e.ctx->release();
        e.ctx = e.keep(ostrel_model::RenderContext::create(e.mm, nullptr));
        e.setFrames(kRate, frames, kControlRate);
        clock = e.keep(ostrel_module::GrooveClock::create(e.mm));
        clock->setUpAsNewModule(ostrel_module::GrooveClock::createModuleMeta(e.mm), "Master Clock");
        clock->setMasterClock(1);
        clock->setEngineContext(e.ctx);
        clock->preProdSetup(e.ctx);
        clock->updateBeatsPerFrame();
    }
    template <class T>
    T* prepare(T* m, ostrel_model::ModuleMeta* meta, uint32_t seed = 7)
    {
        e.keep(m);
        m->setUpAsNewModule(meta, "Seq");
        m->setEngineContext(e.ctx);
        m->preProdSetup(e.ctx);
        m->initRandomNumberGeneratorWithSeed(seed);
        m->initProdData();
        m->getPortById(28)->addConnection(
            clock->getPort(ostrel_model::Port::kTypeClock, ostrel_model::Port::kDirOutput, 1));
        return m;
    }
    void beginCycle(uint32_t running)
    {
        e.ctx->beginSession(running, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
    }
    BenchEngine e;
    ostrel_module::GrooveClock* clock = nullptr;
};

} // namespace ostrel_bench
