// Laying a custom panel out from its description: the views of 500 controls against the 24 of a
// new module's default panel, in the same run. The layout is linear in the controls, so the ratio
// of the two stays near 500 / 24 (about 21).
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/PanelSpec.h"
#include "oc_ctl/modpanels/performance/ZCCustomPanelCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace {

using namespace ostrel_oc_ctl;
using ostrel_model::ControlSpec;
using ostrel_model::PanelSpec;

const char* const kRef = "Ostl_CustomPanel";

// The module the panel stands for, in the model domain: it takes every event and keeps none.
class ModuleSink : public ostrel_base::Entity {
public:
    static ModuleSink* make(ostrel_base::MemoryManager* mm)
    {
        auto* sink = ostrel_base::Object::construct<ModuleSink>(mm);
        sink->initWithScope(3, 3);
        return sink;
    }
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

struct Interface {
    Interface()
    {
        ostrel_model::installAllLayers();
        mm = ostrel_base::MemoryManager::create(4u << 20, false);
        domain = ostrel_base::Domain::create(mm, 9, ostrel_base::Domain::kFlagHeapPool);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->createNotificationManager();
        // A model domain takes what the panel sends (subscriptions, requests) and drops it, as
        // the engine would answer a module that is not there.
        engineMm = ostrel_base::MemoryManager::create(4u << 20, false);
        engine = ostrel_base::Domain::create(engineMm, 2, ostrel_base::Domain::kFlagHeapPool);
        engine->createNotificationManager();
        engine->setQuietUnhandledEvents(true);
        domain->connectAsPrimaryToDomain(engine, 0, 0);
        ostrel_base::Domain::setCurrentDomain(engine);
        sink = ModuleSink::make(engineMm);
        sink->retain();
        module = sink->getEntityId();
        ostrel_base::Domain::setCurrentDomain(domain);
        main = std::make_unique<ZCMainCtlr>(domain);
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        meta->finalize();
        main->setModuleMeta(meta, QString::fromLatin1(kRef));
        rack = std::make_unique<ZCRackCtlr>(main.get());
        rack->setParent(main.get());
        group = std::make_unique<ZCGroupCtlr>(main.get(), rack.get(), QStringLiteral("Bench"));
        stack = std::make_unique<ZCStackCtlr>(main.get(), group.get());
    }
    ~Interface()
    {
        stack.reset();
        group.reset();
        rack.reset();
        main.reset();
        cycle();
        domain->disconnectAsPrimaryToDomain(engine);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->removeEntity(sink);
        sink->release();
        engine->drainAutoreleasePool();
        engine->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
        engineMm->destroy();
    }
    // Both domains' cycles once, the interface's current again afterwards.
    void cycle()
    {
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
    }
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_base::MemoryManager* engineMm = nullptr;
    ostrel_base::Domain* engine = nullptr;
    ModuleSink* sink = nullptr;
    ostrel_base::EntityId module{};
    std::unique_ptr<ZCMainCtlr> main;
    std::unique_ptr<ZCRackCtlr> rack;
    std::unique_ptr<ZCGroupCtlr> group;
    std::unique_ptr<ZCStackCtlr> stack;
};

// A description of `n` controls in the default panel's mix (a label, a knob and a button in turn),
// laid in rows across the background.
PanelSpec* makeSpec(ostrel_base::MemoryManager* mm, int n)
{
    PanelSpec* spec = PanelSpec::create(mm, 200.0f);
    const uint32_t types[] = {ControlSpec::kTypeLabel, ControlSpec::kTypeKnob, ControlSpec::kTypeButton};
    for (int i = 0; i < n; ++i) {
        const uint32_t type = types[i % 3];
        ControlSpec* c = ControlSpec::create(mm, type, float(8 + (i % 12) * 52), float(4 + (i / 12) * 40), 48, 36);
        c->setLabel(ostrel_base::String::create(mm, "Control"));
        c->setTag(type == ControlSpec::kTypeLabel ? 0u : uint32_t(20000 + i));
        spec->addControlSpec(c);
    }
    spec->retain();
    return spec;
}

void BM_oc_ctl_custom_panel_layout(benchmark::State& state)
{
    Interface ui;
    auto owned = std::make_unique<ZCCustomPanelCtlr>(QStringLiteral("Custom"), QStringLiteral("Custom Panel"),
                                                     QString::fromLatin1(kRef), ui.module,
                                                     QStringLiteral("CustomPanelProto"), ui.stack.get());
    auto* panel = static_cast<ZCCustomPanelCtlr*>(ui.stack->insertModuleCtlr(std::move(owned), -1, false));
    const int n = int(state.range(0));
    PanelSpec* spec = makeSpec(ui.mm, n);
    for (auto _ : state) {
        panel->setupPanelSpec(spec);
        // The views the layout replaced go with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(panel->viewOfControl(n - 1));
    }
    state.counters["controls"] = double(n);
    spec->release();
    ui.stack->removeModuleCtlr(panel);
    ui.cycle();
}
BENCHMARK(BM_oc_ctl_custom_panel_layout)->Arg(24)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
