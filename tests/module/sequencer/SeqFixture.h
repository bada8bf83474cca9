#pragma once
// Sequencers on the real master clock: the clock fixture's engine domain, render context and
// master GrooveClock, plus a host that stands in for the group and session a sequencer asks
// for its master clock, a step recorder (a Sequencer subclass that records every step it
// fires), gate sequencers, and a CV source port for trigger and divide inputs. Every cycle
// renders the clock, then each sequencer, on the test thread.

#include "module/midi/ClockFixture.h"

#include "base/RandomNumber.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleSession.h"
#include "model/framework/PortMeta.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/Sequencer.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_seq_test {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValue;
using ostrel_model::ClockWatcher;
using ostrel_model::MediaBuffer;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;
using ostrel_module::Sequencer;

// The group and session of the sequencers: the session's master clock is the fixture's, and
// every pattern start reported is kept.
class SeqHost : public ostrel_model::ModuleGroup,
                public ostrel_model::ModuleSession,
                public ostrel_model::MasterClockSource {
public:
    ostrel_base::Object* getEngine() override { return nullptr; }
    ostrel_model::ModuleSession* getSession() override { return this; }
    ostrel_base::EntityId getGroupEntityId() override { return ostrel_base::EntityId{2, 0, 3, 1}; }
    int32_t indexOfModule(ostrel_model::Module*) override { return 0; }
    void setChangedWithNotify() override { ++changes; }
    ostrel_base::Entity* getMasterClock() override { return clock; }
    void reportPatternStart(ostrel_model::Module* module, int32_t step, double beat) override
    {
        starts.push_back({module, step, beat});
    }
    struct Start {
        ostrel_model::Module* module;
        int32_t step;
        double beat;
    };
    GrooveClock* clock = nullptr;
    int changes = 0;
    std::vector<Start> starts;
};

struct FiredStep {
    uint64_t cycle;
    uint32_t frame;
    double beat;
    int32_t step;
};

// A sequencer whose output is the list of the steps it fired, with the clock's beat.
class StepRecorder : public Sequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tsrc");
    static constexpr const char* kClassName = "StepRecorder";
    static constexpr const char* kRefStr = "Test_StepRecorder";

    // With `withRange` the type has a value range (parameters 24 and 25, -12 to 12), as the
    // control and note sequencers do.
    static ModuleMeta* createModuleMeta(MemoryManager* mm, bool withRange = false)
    {
        ModuleMeta* meta = ModuleMeta::create(mm);
        meta->setNames(mm, {"Step Recorder", "StepRec", kRefStr, "StepRecProto", "ZCStepRecCtlr"});
        meta->initPortMetaList(2);
        struct Row {
            const char* name;
            uint32_t type, portId;
        } rows[] = {{"Clock In", Port::kTypeClock, 28}, {"Trigger In", Port::kTypeCv, 142}};
        for (const Row& r : rows) {
            ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
            p->setName(ostrel_base::String::create(mm, r.name));
            p->setType(r.type);
            p->setDirection(Port::kDirInput);
            p->setIndex(0);
            p->setPortId(r.portId);
            p->setNumChannels(1);
            meta->addPortMeta(p);
        }
        Sequencer::addCommonParams(meta);
        if (withRange) {
            defineFloatParam(meta, nullptr, Sequencer::kValueMin, "Value Min", 0xc, 0, -1000.0f, 1000.0f, -12.0f);
            defineFloatParam(meta, nullptr, Sequencer::kValueMax, "Value Max", 0xc, 0, -1000.0f, 1000.0f, 12.0f);
        }
        meta->finalize();
        return meta;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // A common int value as the render reads it.
    int32_t commonInt(uint32_t paramId) { return intAtPos(paramId); }
    Object* clone() override { return cloneAs<StepRecorder>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<StepRecorder>(mm); }

    void initSelf() override
    {
        Sequencer::initSelf();
        ostrel_base::assignRetained(watcher, ClockWatcher::create(MM()));
        watcher->fireTimer(0.5);
        watcher->setAutoReset(0);
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(watcher);
        Sequencer::deInit();
    }
    void seqReset() override
    {
        ++resets;
        Sequencer::seqReset();
    }
    void resetSteps(uint32_t doReset, uint32_t g, uint32_t o) override
    {
        Sequencer::resetSteps(doReset, g, o);
        if (doReset && watcher)
            watcher->resetWithFired(1);
    }
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override
    {
        located.push_back({atStepStart, beat, stepLength, offset});
        watcher->setState(atStepStart, beat, stepLength, offset);
    }
    void seqStopped(uint32_t flag) override { stops.push_back(flag); }
    void seqSizeChanged(int32_t oldSize, int32_t newSize) override { sizeChanges.push_back({oldSize, newSize}); }
    void gr_UpdateNewStep(ostrel_model::GridRemote*, int32_t lastStep, int32_t step) override
    {
        gridSteps.push_back({lastStep, step});
    }
    // Per-step lengths when a test sets them (the note sequencers have such), else the base's.
    double getStepLengthBeats(int32_t step) override
    {
        if (!lengths.empty() && step >= 0 && size_t(step) < lengths.size())
            return lengths[size_t(step)];
        return Sequencer::getStepLengthBeats(step);
    }

    void render(RenderContext* context) override
    {
        const uint32_t frames = context->getNumCtlFrames();
        Port* clockPort = getPortById(28);
        Port* trigPort = getPortById(142);
        MediaBuffer* cb = clockPort ? clockPort->getBuffer(context) : nullptr;
        MediaBuffer* tb = trigPort ? trigPort->getBuffer(context) : nullptr;
        const double* beats = cb ? static_cast<const double*>(cb->getView()) : nullptr;
        const float* trig = tb ? static_cast<const float*>(tb->getView()) : nullptr;
        int32_t playMode = 0, playStop = 0;
        if (!beginClockedRender(context, &playMode, &playStop)) {
            if (trig && frames > 0 && playMode >= kPlayTrigPlay)
                setLastTrigger(trig[frames - 1]);
            return;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            const double beat = beats ? beats[i] : -1.0;
            watcher->update(beat);
            bool active = false;
            if (runClockedFrame(context, watcher, i, playMode, playStop, trig ? trig[i] : 0.0f, &active)) {
                fired.push_back({cycleNumber, i, beat, currStep()});
                reportPatternStart(currStep(), beat, 0);
            }
        }
    }

    std::vector<int32_t> steps() const
    {
        std::vector<int32_t> out;
        for (const FiredStep& f : fired)
            out.push_back(f.step);
        return out;
    }

    struct Located {
        uint32_t atStepStart;
        float beat, stepLength, offset;
    };
    ClockWatcher* watcher = nullptr;
    std::vector<FiredStep> fired;
    std::vector<Located> located;
    std::vector<uint32_t> stops;
    std::vector<double> lengths;
    std::vector<std::pair<int32_t, int32_t>> gridSteps;
    std::vector<std::pair<int32_t, int32_t>> sizeChanges;
    uint64_t cycleNumber = 0;
    int resets = 0;
};

// The first `n` entries (all when there are fewer).
inline std::vector<int32_t> seqFirst(std::vector<int32_t> v, size_t n)
{
    if (v.size() > n)
        v.resize(n);
    return v;
}

class SeqTest : public ostrel_clock_test::ClockTest {
protected:
    void SetUp() override
    {
        setUpWith(bufferFrames);
        host.clock = clock;
        recorderMeta = StepRecorder::createModuleMeta(mm);
        recorderMeta->retain();
        rangeMeta = StepRecorder::createModuleMeta(mm, true);
        rangeMeta->retain();
    }

    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (ostrel_model::StandardModule* m : modules) {
            m->setGroup(nullptr);
            m->release();
        }
        modules.clear();
        for (Port* p : sources)
            p->release();
        sources.clear();
        recorderMeta->release();
        rangeMeta->release();
        ClockTest::TearDown();
    }

    template <class T>
    T* setUp(T* m, ModuleMeta* meta, const char* name)
    {
        m->retain();
        m->setUpAsNewModule(meta, name);
        m->setGroup(&host);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->initRandomNumberGeneratorWithSeed(12345);
        m->initProdData();
        modules.push_back(m);
        if (Port* in = m->getPortById(28))
            in->addConnection(clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        engine->drainAutoreleasePool();
        return m;
    }

    StepRecorder* makeRecorder(const char* name = "Rec", bool withRange = false)
    {
        StepRecorder* r = Object::construct<StepRecorder>(mm);
        r->initInScope(-1);
        return setUp(r, withRange ? rangeMeta : recorderMeta, name);
    }

    GateSeq* makeGateSeq(const char* name = "Gates")
    {
        ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, GateSeq::kRefStr));
        return setUp(GateSeq::create(mm), meta, name);
    }

    // A CV output port of its own whose buffer a test writes, connected to input `portId` of
    // `m`.
    float* cvSource(ostrel_model::StandardModule* m, uint32_t portId)
    {
        ostrel_model::PortMeta* pm = ostrel_model::PortMeta::create(mm);
        pm->setType(Port::kTypeCv);
        pm->setDirection(Port::kDirOutput);
        pm->setNumChannels(1);
        Port* p = Port::create(mm, ostrel_model::PortKey::make(Port::kTypeCv, Port::kDirOutput, 0, 0), pm, nullptr,
                               ctx, nullptr);
        p->retain();
        sources.push_back(p);
        m->getPortById(portId)->addConnection(p);
        return static_cast<float*>(p->getMediaBuffer()->getView());
    }

    // A seed whose first draw lies in [lo, hi).
    uint32_t seedWithFirstDraw(float lo, float hi)
    {
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            ostrel_base::RandomNumber* r = ostrel_base::RandomNumber::create(mm);
            r->setSeed(seed);
            const float v = r->nextFloat();
            if (v >= lo && v < hi)
                return seed;
        }
        ADD_FAILURE() << "no seed";
        return 1;
    }

    // One cycle of the clock and `m` alone, with what `m`'s render took from the heap or locked.
    ostrel_test::AllocCounts countedRender(ostrel_model::StandardModule* m)
    {
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        ostrel_test::AllocCounter counter;
        m->render(ctx);
        return counter.counts();
    }

    // One cycle: the clock, then every sequencer made, in order.
    void cycleAll()
    {
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        for (ostrel_model::StandardModule* m : modules) {
            if (auto* r = dynamic_cast<StepRecorder*>(m))
                r->cycleNumber = engine->cycle;
            m->render(ctx);
        }
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }

    void cycles(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            cycleAll();
    }

    // Cycles until `r` fired `count` steps (at most `limit` cycles).
    void runSteps(StepRecorder* r, size_t count, uint32_t limit = 20000)
    {
        for (uint32_t i = 0; i < limit && r->fired.size() < count; ++i)
            cycleAll();
    }

    // A stopped cycle takes the rate, then the clock starts: Play Mode 0 follows it.
    void startPlaying()
    {
        cycleAll();
        clock->start();
    }

    void set(ostrel_model::StandardModule* m, uint32_t id, int32_t v) { m->setIntParam(id, v); }
    void setF(ostrel_model::StandardModule* m, uint32_t id, float v) { m->setFloatParam(id, v); }

    // Frames per cycle; a fixture for another buffer size sets it in its constructor.
    uint32_t bufferFrames = 2048;
    SeqHost host;
    ModuleMeta* recorderMeta = nullptr;
    ModuleMeta* rangeMeta = nullptr;
    std::vector<ostrel_model::StandardModule*> modules;
    std::vector<Port*> sources;
};

} // namespace ostrel_seq_test
