#pragma once
// A stack for the CV sources and modulation modules: the two application domains with the
// module types registered, a group with its own patchbay (where a modulation finds its target
// by module number), a stand-in session whose master clock is a probe entity that keeps the
// commands sent to it, a render context at 48 kHz with control rate 8 (6000 control frames a
// second, 64 a cycle), and patchbay outputs the test fills (a clock and CV sources) to feed
// the modules' inputs. Modules render one cycle at a time on the test thread.

#include "model/session/GroupFixture.h"

#include "base/Command.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "module/ModuleTypes.h"
#include "plat/UserDefaults.h"

#include <vector>

namespace ostrel_model_test {

using ostrel_model::BusPort;
using ostrel_model::MediaBuffer;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;

// The master clock as the modules see it: it keeps the type of every command it gets.
class ClockProbe : public ostrel_base::Entity {
public:
    static ClockProbe* make(MemoryManager* mm)
    {
        auto* p = Object::construct<ClockProbe>(mm);
        p->initWithScope(0, 7);
        return p;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override { got.push_back(event->getType()); }
    uint32_t count(uint32_t type) const
    {
        uint32_t n = 0;
        for (uint32_t t : got)
            n += t == type;
        return n;
    }
    std::vector<uint32_t> got;
};

class ClockSession : public ostrel_model::ModuleSession, public ostrel_model::MasterClockSource {
public:
    void setChangedWithNotify() override { ++changes; }
    ostrel_base::Entity* getMasterClock() override { return clock; }
    ostrel_base::Entity* clock = nullptr;
    int changes = 0;
};

class CvModTest : public GroupTest {
protected:
    static constexpr uint32_t kControlRate = 8;

    void SetUp() override
    {
        GroupTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_module::registerModuleMetas(d->domain);
            d->domain->drainAutoreleasePool();
        }
        disp.bind();
        ctx = RenderContext::create(mm(), disp.domain, prefs);
        ctx->retain();
        setRate(48000.0, 512);
        group = makeGroup();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelGroup);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group->setPatchbay(bay);
        probe = ClockProbe::make(mm());
        probe->retain();
        session.clock = probe;
        group->setSession(&session);
        transport(0);
        disp.domain->drainAutoreleasePool();
        logs.take();
    }
    void TearDown() override
    {
        disp.bind();
        for (Port* p : links)
            while (p->getNumConnections()) {
                Port* other = p->getConnection(0);
                other->removeConnection(p);
                p->removeConnection(other);
            }
        group->setSession(nullptr);
        for (ostrel_model::StandardModule* m : modules)
            m->release();
        probe->release();
        bay->release();
        ctx->release();
        GroupTest::TearDown();
    }

    // Audio frames per buffer, control frames = frames / 8.
    void setRate(double sampleRate, uint32_t frames)
    {
        ASSERT_TRUE(ctx->updateRates(sampleRate, frames, frames / kControlRate, kControlRate));
        ctx->setCycleFrames(frames);
        cycleFrames = frames;
    }
    uint32_t ctlFrames() const { return ctx->getNumCtlFrames(); }
    // The transport state the next cycles see, at 120 bpm, four beats to the bar.
    void transport(uint32_t running, float tempo = 120.0f) { ctx->beginSession(running, tempo, 0.0, 4); }

    // A retained module of the type (registered definition, presets, preset 0 current) in the
    // group and its patchbay, set up for production.
    template <class T>
    T* make(const char* refStr = T::kRefStr)
    {
        T* m = T::create(mm());
        m->retain();
        ModuleMeta* meta = lookup(disp, refStr);
        EXPECT_NE(nullptr, meta) << refStr;
        m->setUpAsNewModule(meta, T::kName);
        group->addModule(m, -1);
        bay->addModule(m);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->initProdData();
        modules.push_back(m);
        disp.domain->drainAutoreleasePool();
        return m;
    }
    // A module of the test type in the group, a target for modulations.
    ProbeModule* addTarget(const char* name, ModuleMeta* meta = nullptr)
    {
        ProbeModule* m = ProbeModule::make(mm(), meta ? meta : dispMeta(), name);
        group->addModule(m, -1);
        bay->addModule(m);
        return m;
    }

    // A patchbay output that hands out its own buffer, which the test fills. Each takes a
    // slot of its own (a port filed in a taken slot would release the one there).
    Port* source(uint32_t type)
    {
        const int32_t index = nextPortIndex++;
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(type);
        meta->setDirection(Port::kDirOutput);
        meta->setNumChannels(1);
        Port* p = BusPort::create(mm(), PortKey::make(type, Port::kDirOutput, index, Patchbay::kLevelMaster), meta,
                                  bay, ctx);
        bay->addPort(p);
        return p;
    }
    void link(Port* a, Port* b)
    {
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        a->addConnection(b);
        b->addConnection(a);
        links.push_back(a);
    }
    // A clock source linked to `module`'s clock input (port id `portId`).
    double* clockInto(ostrel_model::StandardModule* module, uint32_t portId)
    {
        Port* src = source(Port::kTypeClock);
        link(src, module->getPortById(portId));
        return static_cast<double*>(src->getMediaBuffer()->getView());
    }
    float* cvInto(ostrel_model::StandardModule* module, uint32_t portId)
    {
        Port* src = source(Port::kTypeCv);
        link(src, module->getPortById(portId));
        return src->getMediaBuffer()->getSamples();
    }
    const float* cvOut(ostrel_model::StandardModule* module, uint32_t index)
    {
        MediaBuffer* b = module->getPortBuffer(ctx, Port::kTypeCv, Port::kDirOutput, index);
        return b ? b->getSamples() : nullptr;
    }

    // One cycle of `module`, the autorelease pool emptied after it.
    void cycle(ostrel_model::StandardModule* module)
    {
        ctx->setCycleFrames(cycleFrames);
        module->render(ctx);
        disp.domain->drainAutoreleasePool();
    }

    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.Cadmora4", prefsDir.path()};
    RenderContext* ctx = nullptr;
    Group* group = nullptr;
    Patchbay* bay = nullptr;
    ClockProbe* probe = nullptr;
    ClockSession session;
    uint32_t cycleFrames = 0;
    int32_t nextPortIndex = 40;
    std::vector<ostrel_model::StandardModule*> modules;
    std::vector<Port*> links;
};

} // namespace ostrel_model_test
