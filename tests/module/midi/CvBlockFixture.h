#pragma once
// The CV building blocks on a master patchbay of the test's own, one render cycle at a time on
// the test thread: patchbay outputs the test fills (CV and clock), sinks, modules made as the
// catalogue makes them (registered definition, presets, ports) and set up for production at
// 48 kHz, control rate 8. Shared by the tests of the operators, the switches and the other
// blocks.

#include "model/framework/TestModuleType.h"

#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "module/ModuleTypes.h"
#include "plat/UserDefaults.h"

#include <initializer_list>
#include <vector>

namespace ostrel_model_test {

class CvBlockTest : public StandardModuleTest {
protected:
    static constexpr uint32_t kBlockRate = 8;

    void SetUp() override
    {
        StandardModuleTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_module::registerModuleMetas(d->domain);
            d->domain->drainAutoreleasePool();
        }
        disp.bind();
        ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        setFrames(512);
        master = ostrel_model::Patchbay::create(mm(), ostrel_model::Patchbay::kModuleBuckets, ctx, nullptr,
                                                ostrel_model::Patchbay::kLevelMaster);
        master->retain();
        master->setupZeroedPortsAndBuffers();
        logs.take();
    }
    void TearDown() override
    {
        for (ostrel_model::Port* p : links)
            while (p->getNumConnections()) {
                ostrel_model::Port* other = p->getConnection(0);
                other->removeConnection(p);
                p->removeConnection(other);
            }
        for (ostrel_model::StandardModule* m : modules)
            m->release();
        master->release();
        ctx->release();
        StandardModuleTest::TearDown();
    }

    // Audio frames per cycle (the control frames are an eighth).
    void setFrames(uint32_t frames, double rate = 48000.0)
    {
        ASSERT_TRUE(ctx->setupRates(rate, kBlockRate, frames, frames / kBlockRate));
        ctx->setCycleFrames(frames);
    }
    uint32_t ctlFrames() const { return ctx->getNumCtlFrames(); }

    ostrel_model::PortMeta* blockPortMeta(uint32_t type, uint32_t direction)
    {
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm());
        p->setType(type);
        p->setDirection(direction);
        p->setNumChannels(1);
        return p;
    }
    // A patchbay output without partner: it hands out its own buffer, which the test fills.
    ostrel_model::Port* source(uint32_t type = ostrel_model::Port::kTypeCv)
    {
        using ostrel_model::Port;
        Port* p = ostrel_model::BusPort::create(
            mm(), ostrel_model::PortKey::make(type, Port::kDirOutput, nextIndex++, ostrel_model::Patchbay::kLevelMaster),
            blockPortMeta(type, Port::kDirOutput), master, ctx);
        master->addPort(p);
        return p;
    }
    float* cv(ostrel_model::Port* p) { return static_cast<float*>(p->getMediaBuffer()->getView()); }
    double* beats(ostrel_model::Port* p) { return static_cast<double*>(p->getMediaBuffer()->getView()); }

    // A retained module of the type as a new one is made, set up for production.
    template <class T>
    T* make()
    {
        T* m = T::create(mm());
        setUp(m, T::kRefStr, T::kName);
        return m;
    }
    // A module made by its type row (the sized switches).
    ostrel_model::StandardModule* makeByRef(const char* ref)
    {
        const ostrel_module::ModuleType* type = ostrel_module::findModuleType(ref);
        EXPECT_NE(nullptr, type) << ref;
        ostrel_model::StandardModule* m = type ? type->create(mm()) : nullptr;
        if (m)
            setUp(m, ref, "CV Switch");
        return m;
    }
    void setUp(ostrel_model::StandardModule* m, const char* ref, const char* name)
    {
        m->retain();
        ModuleMeta* meta = lookup(disp, ref);
        EXPECT_NE(nullptr, meta) << ref;
        m->setUpAsNewModule(meta, name);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->initProdData();
        modules.push_back(m);
    }
    void link(ostrel_model::Port* a, ostrel_model::Port* b)
    {
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        a->addConnection(b);
        b->addConnection(a);
        links.push_back(a);
    }
    // Input `index` of a kind connected to a new source; the source is answered.
    ostrel_model::Port* feed(ostrel_model::StandardModule* m, uint32_t index,
                             uint32_t type = ostrel_model::Port::kTypeCv)
    {
        ostrel_model::Port* s = source(type);
        link(m->getPort(type, ostrel_model::Port::kDirInput, index), s);
        return s;
    }
    void unlink(ostrel_model::Port* a, ostrel_model::Port* b)
    {
        a->removeConnection(b);
        b->removeConnection(a);
    }
    void cycle(std::initializer_list<ostrel_model::StandardModule*> order)
    {
        for (auto* m : order)
            m->preRender(ctx);
        for (auto* m : order) {
            m->render(ctx);
            m->postRender(ctx);
        }
        disp.domain->drainAutoreleasePool();
    }
    // The samples of output `index` of a module.
    float* out(ostrel_model::StandardModule* m, uint32_t index = 0)
    {
        ostrel_model::MediaBuffer* b =
            m->getPortBuffer(ctx, ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirOutput, index);
        return b ? static_cast<float*>(b->getView()) : nullptr;
    }

    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    ostrel_model::RenderContext* ctx = nullptr;
    ostrel_model::Patchbay* master = nullptr;
    std::vector<ostrel_model::StandardModule*> modules;
    std::vector<ostrel_model::Port*> links;
    int32_t nextIndex = 100;
};

} // namespace ostrel_model_test
