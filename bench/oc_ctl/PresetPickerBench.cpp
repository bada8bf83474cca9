// The plug-in panels' list and layout costs: opening the factory preset list (made and drawn
// once, as it shows) with 2,000 presets against 20 — rows are drawn only where they show, so the
// long list should open within 20 times the short one; and the CV interface panel laying out 24
// output rows (labels, routing menus and their bindings) and taking them away again.
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "oc_ctl/modpanels/plugin/ZCCvInterfaceAuCtlr.h"
#include "oc_ctl/modpanels/plugin/ZCPickFactoryPresetCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <benchmark/benchmark.h>

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

using namespace ostrel_oc_ctl;

// The names and numbers are built once, outside the timed loop. Each round makes a picker, sizes
// it, draws it and destroys it, so the time covers the teardown as well as the opening.
void BM_oc_ctl_preset_picker(benchmark::State& state)
{
    const int n = int(state.range(0));
    QStringList names;
    std::vector<int32_t> numbers;
    // The two lists run in parallel: entry i is named "Factory Preset i" and carries the number i.
    for (int i = 0; i < n; ++i) {
        names.append(QStringLiteral("Factory Preset %1").arg(i));
        numbers.push_back(i);
    }
    for (auto _ : state) {
        ZCPickFactoryPresetCtlr picker(names, numbers);
        picker.panel()->adjustSize();
        // What opening shows: the panel drawn once.
        const QImage shot = picker.panel()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
    state.counters["presets"] = double(n);
}
BENCHMARK(BM_oc_ctl_preset_picker)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The module the panel stands for: it takes every event and keeps none.
class PickerBenchSink : public ostrel_base::Entity {
public:
    static PickerBenchSink* make(ostrel_base::MemoryManager* mm)
    {
        auto* sink = ostrel_base::Object::construct<PickerBenchSink>(mm);
        sink->initWithScope(3, 3);
        return sink;
    }
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

// Two connected domains driven by hand on one thread, with the controllers a panel needs above it.
// The interface's domain is the current one except while the engine's own objects are made, run or
// torn down.
struct PickerBenchInterface {
    PickerBenchInterface()
    {
        ostrel_model::installAllLayers();
        mm = ostrel_base::MemoryManager::create(4u << 20, false);
        domain = ostrel_base::Domain::create(mm, 9, ostrel_base::Domain::kFlagHeapPool);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->createNotificationManager();
        engineMm = ostrel_base::MemoryManager::create(4u << 20, false);
        engine = ostrel_base::Domain::create(engineMm, 2, ostrel_base::Domain::kFlagHeapPool);
        engine->createNotificationManager();
        engine->setQuietUnhandledEvents(true);
        domain->connectAsPrimaryToDomain(engine, 0, 0);
        ostrel_base::Domain::setCurrentDomain(engine);
        sink = PickerBenchSink::make(engineMm);
        // This reference is given back by the release() in the destructor, after the engine has
        // dropped the entity.
        sink->retain();
        module = sink->getEntityId();
        ostrel_base::Domain::setCurrentDomain(domain);
        main = std::make_unique<ZCMainCtlr>(domain);
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        meta->finalize();
        main->setModuleMeta(meta, QStringLiteral("Bench_Cv"));
        rack = std::make_unique<ZCRackCtlr>(main.get());
        rack->setParent(main.get());
        group = std::make_unique<ZCGroupCtlr>(main.get(), rack.get(), QStringLiteral("Bench"));
        stack = std::make_unique<ZCStackCtlr>(main.get(), group.get());
    }
    // Takes down in the reverse order of building. The controllers go child first, since each was
    // given pointers to those before it, and the memory managers go last, since the domains were
    // created from them.
    ~PickerBenchInterface()
    {
        stack.reset();
        group.reset();
        rack.reset();
        main.reset();
        // Runs while the two domains are still connected, so that events left by the controllers'
        // teardown can still go across.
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
    // One round trip: the interface sends, the engine processes and answers, the interface
    // processes the answers. Whatever the interface posts in that last step waits for the next
    // call. The interface's domain is current again on return.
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
    PickerBenchSink* sink = nullptr;
    ostrel_base::EntityId module{};
    // The destructor resets these four by hand. Left to member destruction, they would go after
    // its body, when the domains and memory managers are already destroyed.
    std::unique_ptr<ZCMainCtlr> main;
    std::unique_ptr<ZCRackCtlr> rack;
    std::unique_ptr<ZCGroupCtlr> group;
    std::unique_ptr<ZCStackCtlr> stack;
};

void BM_oc_ctl_cv_outputs_layout(benchmark::State& state)
{
    PickerBenchInterface ui;
    auto made = std::make_unique<ZCCvInterfaceAuCtlr>(QStringLiteral("CV"), QStringLiteral("CV"),
                                                      QStringLiteral("Bench_Cv"), ui.module, QString(), ui.stack.get());
    // The stack takes over the panel; this plain pointer is for use only until removeModuleCtlr
    // below.
    ZCModuleCtlr* panel = ui.stack->insertModuleCtlr(std::move(made), -1, false);
    panel->setupBindings();
    // Hands the panel a new output count as a message from its module. The call goes straight to
    // handleEvent, not through the domains' queues, so the rows' work falls inside the timed
    // round.
    auto count = [&](int32_t n) {
        auto* message = ostrel_event::PropertyChangedMessage::create(
            ui.mm, ui.module, panel->selfEid(), ZCCvInterfaceAuCtlr::kPropOutputCount, nullptr,
            ostrel_base::Integer::create(ui.mm, n));
        panel->handleEvent(message);
    };
    for (auto _ : state) {
        count(24);
        // Back to no rows, so that the next count(24) is a real change from 0 to 24 and each round
        // does the same work.
        count(0);
        // Timed with the rest: it drains the pools and queues every round, so they don't build up
        // over the run.
        ui.cycle();
    }
    // The panel goes while the stack and both domains are still up; the cycle after it passes on
    // what its removal posted.
    ui.stack->removeModuleCtlr(panel);
    ui.cycle();
}
BENCHMARK(BM_oc_ctl_cv_outputs_layout)->Unit(benchmark::kMicrosecond);

} // namespace
