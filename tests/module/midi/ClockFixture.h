#pragma once
// A master clock on an engine of its own: an engine domain (id 2) that keeps every clock
// message posted to it and counts its automation steps, the whole class table, the module
// types registered, a render context at 48 kHz and control rate 8, and one GrooveClock set up
// for production. Everything runs on the test thread, one cycle at a time.

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/ClockMessage.h"
#include "model/device/CadmoDomain.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/ModuleTypes.h"
#include "module/midi/GrooveClock.h"
#include "plat/SyncTimeBase.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_clock_test {

using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::RenderContext;
using ostrel_module::GrooveClock;

struct ClockEvent {
    uint32_t type;
    double position;
    uint32_t value;
    uint64_t cycle;
};

class ClockEngine : public ostrel_model::CadmoDomain {
public:
    static ClockEngine* make(MemoryManager* mm)
    {
        auto* d = Object::construct<ClockEngine>(nullptr);
        d->memoryManager = mm;
        d->initDomain(2, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        if (auto* m = dynamic_cast<ostrel_event::ClockMessage*>(event))
            got.push_back(ClockEvent{m->getType(), m->getPosition(), m->getIntValue(), cycle});
    }
    // The engine's automation step: the context's state machine when a test hands one over.
    void renderRta(uint32_t* changed) override
    {
        ++rtaSteps;
        if (rtaContext)
            rtaContext->updateRtaState(changed);
        else if (changed)
            *changed = rtaChanged;
    }
    // The output time base a master clock's sync clock runs on (none unless a test sets one).
    ostrel_plat::SyncTimeBase* getOutputTimeBase() override { return outputTimeBase; }
    ostrel_plat::SyncTimeBase* outputTimeBase = nullptr;
    RenderContext* rtaContext = nullptr;
    std::vector<ClockEvent> ofType(uint32_t type) const
    {
        std::vector<ClockEvent> out;
        for (const ClockEvent& e : got)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
    std::vector<ClockEvent> got;
    uint64_t cycle = 0;
    uint32_t rtaSteps = 0;
    uint32_t rtaChanged = 0;
};

class ClockTest : public ::testing::Test {
protected:
    static constexpr double kRate = 48000.0;
    static constexpr uint32_t kControlRate = 8;

    void SetUp() override { setUpWith(256); }

    void setUpWith(uint32_t frames)
    {
        ostrel_model::installAllLayers();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(4u << 20, false);
        engine = ClockEngine::make(mm);
        ostrel_base::Domain::setCurrentDomain(engine);
        registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->retain();
        registrar->registerAll(0);
        engine->addObjectMetas(registrar->getMetas());
        ostrel_module::registerModuleMetas(engine);
        engine->setLogLevel(ostrel_base::kLogPlain);
        ctx = RenderContext::create(mm, engine, prefs);
        ctx->retain();
        setFrames(frames);
        clock = makeClock(1);
        engine->drainAutoreleasePool();
    }

    void setFrames(uint32_t frames)
    {
        cycleFrames = frames;
        ASSERT_TRUE(ctx->setupRates(kRate, kControlRate, frames, frames / kControlRate));
        ctx->setCycleFrames(frames);
    }

    // A retained clock set up for production in the engine; master when `master` is 1.
    GrooveClock* makeClock(uint32_t master)
    {
        GrooveClock* c = GrooveClock::create(mm);
        c->retain();
        c->setUpAsNewModule(meta(), "Master Clock");
        c->setMasterClock(master);
        c->setEngineContext(ctx);
        c->preProdSetup(ctx);
        c->initProdData();
        return c;
    }

    ostrel_model::ModuleMeta* meta()
    {
        return engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, GrooveClock::kRefStr));
    }

    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (GrooveClock* c : extra)
            c->release();
        if (clock)
            clock->release();
        ctx->release();
        registrar->release();
        engine->drainAutoreleasePool();
        engine->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }

    // One render cycle of the clock, the autorelease pool emptied after it.
    void cycle(GrooveClock* c = nullptr)
    {
        GrooveClock* which = c ? c : clock;
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(which->isRunning(), 120.0f, which->getCurrentBeat(), 4);
        which->render(ctx);
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }

    const double* clockOut(uint32_t index)
    {
        ostrel_model::MediaBuffer* b =
            clock->getPortBuffer(ctx, ostrel_model::Port::kTypeClock, ostrel_model::Port::kDirOutput, index);
        return b ? static_cast<const double*>(b->getView()) : nullptr;
    }
    const float* gateOut()
    {
        ostrel_model::MediaBuffer* b =
            clock->getPortBuffer(ctx, ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirOutput, 0);
        return b ? static_cast<const float*>(b->getView()) : nullptr;
    }

    ostrel_test::TempDir dir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    MemoryManager* mm = nullptr;
    ClockEngine* engine = nullptr;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    RenderContext* ctx = nullptr;
    GrooveClock* clock = nullptr;
    std::vector<GrooveClock*> extra;
    uint32_t cycleFrames = 0;
};

} // namespace ostrel_clock_test
