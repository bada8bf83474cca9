// A project opening in the rack and the rack's interface tick.
//
// BM_oc_ctl_project_open: what the interface does between the new session's 1002 and the last
// column laid out: the rack makes a group controller per stack, each stack takes its module-added
// messages (1202: the input, blank and MonoNote panels in turn, the output) and every column is
// laid out by its deferred layout. Against BM_oc_ctl_project_open_direct, the same panels made
// directly from the registry (header loaded, bindings set up), no messages and no column.
// Arguments: stacks, modules per stack (input and output included).
//
// BM_oc_ctl_project_open_window: the same opening into a shown window of a laptop's size (the
// rack's view in it, the first stack shown, the window painted once), against an empty window
// (the rack without stacks) in the same run: 64 stacks of 8 modules within 1 s on one core.
// Wall time is the benchmark's own; instructions with callgrind, each size under its own name:
//   OC_CTL_OPEN_ITERATIONS=1 valgrind --tool=callgrind --toggle-collect='*benchOpenIntoWindowOf*'
//     bench_oc_ctl_project_open --benchmark_filter='BM_oc_ctl_project_open_window'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep benchOpenIntoWindowOf
//
// BM_oc_ctl_ui_tick: one interface tick of the session's meters (3104 and 3105, a triple per
// stack and channel; 3106, a MIDI record per stack) through the rack, for a rack of 64 stacks of
// 8 modules and for one of a single stack, the first stack on show. The engine sends the records
// of the stacks whose meters the rack reads (ZCRackCtlr::meteredStacks: the stack on show while
// the rack is the page on show), so the tick carries those; the target: 64 stacks within 1.5x
// one. Counted in instructions with callgrind, both sizes in one run, each under its own name
// (OC_CTL_TICK_ITERATIONS fixes the number of ticks):
//   OC_CTL_TICK_ITERATIONS=200 valgrind --tool=callgrind --toggle-collect='*benchUiTickOf*'
//     bench_oc_ctl_project_open --benchmark_filter='BM_oc_ctl_ui_tick'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep benchUiTickOf
// Each function's count divided by the iterations is one tick.
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace ostrel_oc_ctl;
using ostrel_base::EntityId;

constexpr int16_t kOpenScope = 3;

// Entities the rack and the panels talk to, in the model's domain: it takes every event and
// keeps none, as the engine drops what names no entity.
class OpenBenchSink : public ostrel_base::Entity {
public:
    static OpenBenchSink* make(ostrel_base::MemoryManager* mm)
    {
        auto* sink = ostrel_base::Object::construct<OpenBenchSink>(mm);
        sink->initWithScope(kOpenScope, 3);
        return sink;
    }
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

// The interface domain with its main controller and a model domain behind it, and the MonoNote
// definitions the panels read.
struct OpenBenchUi {
    OpenBenchUi()
    {
        ostrel_model::installAllLayers();
        mm = ostrel_base::MemoryManager::create(64u << 20, false);
        domain = ostrel_base::Domain::create(mm, 9, ostrel_base::Domain::kFlagHeapPool);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->createNotificationManager();
        engineMm = ostrel_base::MemoryManager::create(16u << 20, false);
        engine = ostrel_base::Domain::create(engineMm, 2, ostrel_base::Domain::kFlagHeapPool);
        engine->createNotificationManager();
        engine->setQuietUnhandledEvents(true);
        domain->connectAsPrimaryToDomain(engine, 0, 0);
        ostrel_base::Domain::setCurrentDomain(engine);
        sink = OpenBenchSink::make(engineMm);
        sink->retain();
        ostrel_base::Domain::setCurrentDomain(domain);
        main = std::make_unique<ZCMainCtlr>(domain);
        main->setModuleMeta(monoNoteMeta(), QStringLiteral("Ostl_MonoNote"));
    }
    ~OpenBenchUi()
    {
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
    OpenBenchUi(const OpenBenchUi&) = delete;
    OpenBenchUi& operator=(const OpenBenchUi&) = delete;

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
    ostrel_model::ModuleMeta* monoNoteMeta()
    {
        using ostrel_model::ParamMeta;
        auto* m = ostrel_model::ModuleMeta::create(mm);
        auto add = [&](uint32_t id, uint32_t type, uint32_t size) {
            auto* p = ParamMeta::createWithName(mm, "P", id);
            p->setValueType(type);
            p->setArraySize(size);
            m->addParamMeta(p);
        };
        for (uint32_t id : {21u, 238u, 493u, 239u, 240u, 241u, 237u})
            add(id, ParamMeta::kValueFloat, 512);
        for (uint32_t id : {22u, 203u, 242u})
            add(id, ParamMeta::kValueInt, 512);
        for (uint32_t id : {14u, 15u, 186u, 489u, 18u, 384u, 515u, 230u, 231u, 198u})
            add(id, ParamMeta::kValueInt, 0);
        m->finalize();
        return m;
    }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_base::MemoryManager* engineMm = nullptr;
    ostrel_base::Domain* engine = nullptr;
    OpenBenchSink* sink = nullptr;
    std::unique_ptr<ZCMainCtlr> main;
};

EntityId stackEid(int32_t s) { return EntityId{2, kOpenScope, 4, uint16_t(100 + s)}; }
EntityId moduleEid(int32_t s, int32_t m) { return EntityId{2, kOpenScope, 3, uint16_t(1000 + s * 64 + m)}; }

// The module at place m of a stack of n: the input, then blank and MonoNote panels in turn, the output.
struct OpenModule {
    const char* name;
    const char* refStr;
    const char* ctlrClass;
};
OpenModule moduleAt(int32_t m, int32_t n)
{
    if (m == 0) return {"In", "Ostl_GroupIn", "ZCGroupInCtlr"};
    if (m == n - 1) return {"Out", "Ostl_GroupOut", "ZCGroupOutCtlr"};
    if (m % 2) return {"Mono", "Ostl_MonoNote", "ZCMonoNoteCtlr"};
    return {"Other", "Ostl_Other", "ZCBlankCtlr"};
}

// Every module-added message of the project, as the group sends them.
std::vector<ostrel_base::Event*> addedMessages(ostrel_base::MemoryManager* mm, int32_t stacks, int32_t modules)
{
    std::vector<ostrel_base::Event*> out;
    for (int32_t s = 0; s < stacks; ++s)
        for (int32_t m = 0; m < modules; ++m) {
            const OpenModule mod = moduleAt(m, modules);
            auto* list = ostrel_base::ArrayList::create(mm, 5);
            list->add(ostrel_base::String::create(mm, ""));
            list->add(ostrel_base::String::create(mm, mod.ctlrClass));
            list->add(ostrel_base::String::create(mm, mod.refStr));
            list->add(ostrel_base::Integer::create(mm, -1));
            list->add(ostrel_base::Integer::create(mm, 0));
            auto* e = ostrel_event::ModelEditedMessage::create(mm, 1202, 0, stackEid(s), EntityId{}, moduleEid(s, m),
                                                               ostrel_base::String::create(mm, mod.name), list);
            e->setText2(ostrel_base::String::create(mm, mod.refStr));
            e->retain();
            out.push_back(e);
        }
    return out;
}

// The rack of a project: a group controller per stack, its panels from the messages, every
// column laid out by the event loop's turn.
// With a window, the rack's view goes into it before the stacks come, as the session window
// holds it.
__attribute__((noinline)) std::unique_ptr<ZCRackCtlr> openProject(OpenBenchUi& ui,
                                                                  const std::vector<ostrel_base::Event*>& added,
                                                                  int32_t stacks, int32_t modules,
                                                                  std::vector<int32_t>* layoutsBefore = nullptr,
                                                                  QWidget* window = nullptr)
{
    auto rack = std::make_unique<ZCRackCtlr>(ui.main.get());
    rack->setParent(ui.main.get());
    if (window) window->layout()->addWidget(rack->view());
    for (int32_t s = 0; s < stacks; ++s)
        rack->createGroupCtlrForGroup(stackEid(s), moduleEid(s, 0), moduleEid(s, modules - 1),
                                      QStringLiteral("Stack %1").arg(s + 1), -1, ZCRackCtlr::kNormalStack);
    for (int32_t s = 0; s < stacks; ++s) {
        ZCStackCtlr* stack = rack->groupCtlrAtIndex(s)->stackCtlr();
        if (layoutsBefore) layoutsBefore->push_back(stack->layoutCount());
        for (int32_t m = 0; m < modules; ++m)
            stack->handleEvent(added[size_t(s * modules + m)]);
    }
    auto pending = [&] {
        for (int32_t s = 0; s < stacks; ++s)
            if (rack->groupCtlrAtIndex(s)->stackCtlr()->needsLayout()) return true;
        return false;
    };
    while (pending())
        QCoreApplication::processEvents();
    return rack;
}

// Fixed iteration counts for callgrind runs.
void fixedTickIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_TICK_ITERATIONS")) b->Iterations(std::atoll(n));
}

void fixedOpenIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_OPEN_ITERATIONS")) b->Iterations(std::atoll(n));
}

void BM_oc_ctl_project_open(benchmark::State& state)
{
    OpenBenchUi ui;
    const auto stacks = int32_t(state.range(0));
    const auto modules = int32_t(state.range(1));
    std::vector<ostrel_base::Event*> added = addedMessages(ui.mm, stacks, modules);
    int64_t layouts = 0;
    for (auto _ : state) {
        std::vector<int32_t> before;
        std::unique_ptr<ZCRackCtlr> rack = openProject(ui, added, stacks, modules, &before);
        state.PauseTiming();
        // The layouts the panels' messages caused: one per column.
        for (int32_t s = 0; s < stacks; ++s)
            layouts += rack->groupCtlrAtIndex(s)->stackCtlr()->layoutCount() - before[size_t(s)];
        rack.reset();
        ui.cycle();
        state.ResumeTiming();
    }
    state.counters["panels"] = double(stacks * modules);
    state.counters["layouts_per_column"] = double(layouts) / double(state.iterations() * stacks);
    for (ostrel_base::Event* e : added) e->release();
}
BENCHMARK(BM_oc_ctl_project_open)->Args({8, 20})->Args({64, 8})->Apply(fixedOpenIterations)->Unit(benchmark::kMillisecond);

__attribute__((noinline)) void makePanelsDirectly(ZCStackCtlr* parent, int32_t stacks, int32_t modules,
                                                  std::vector<std::unique_ptr<ZCModuleCtlr>>& panels)
{
    for (int32_t s = 0; s < stacks; ++s)
        for (int32_t m = 0; m < modules; ++m) {
            const OpenModule mod = moduleAt(m, modules);
            const ZCPanelArgs args{QString::fromLatin1(mod.name), QString::fromLatin1(mod.refStr),
                                   QString::fromLatin1(mod.refStr), moduleEid(s, m), QString(), parent};
            std::unique_ptr<ZCModuleCtlr> panel = ZCPanelClasses::make(QString::fromLatin1(mod.ctlrClass), args);
            if (!panel) panel = ZCPanelClasses::makeBlank(args);
            panel->loadHeader();
            panel->setupBindings();
            panels.push_back(std::move(panel));
        }
}

void BM_oc_ctl_project_open_direct(benchmark::State& state)
{
    OpenBenchUi ui;
    const auto stacks = int32_t(state.range(0));
    const auto modules = int32_t(state.range(1));
    auto rack = std::make_unique<ZCRackCtlr>(ui.main.get());
    rack->setParent(ui.main.get());
    auto group = std::make_unique<ZCGroupCtlr>(ui.main.get(), rack.get(), QStringLiteral("Direct"));
    auto parent = std::make_unique<ZCStackCtlr>(ui.main.get(), group.get());
    std::vector<std::unique_ptr<ZCModuleCtlr>> panels;
    for (auto _ : state) {
        makePanelsDirectly(parent.get(), stacks, modules, panels);
        state.PauseTiming();
        panels.clear();
        ui.cycle();
        state.ResumeTiming();
    }
    parent.reset();
    group.reset();
    rack.reset();
    state.counters["panels"] = double(stacks * modules);
}
BENCHMARK(BM_oc_ctl_project_open_direct)->Args({8, 20})->Args({64, 8})->Apply(fixedOpenIterations)->Unit(benchmark::kMillisecond);

// The project opened into a shown window, its first stack on show and the window painted.
void openIntoWindow(OpenBenchUi& ui, const std::vector<ostrel_base::Event*>& added, int32_t stacks, int32_t modules,
                    QWidget* window, std::unique_ptr<ZCRackCtlr>& rack)
{
    rack = openProject(ui, added, stacks, modules, nullptr, window);
    if (stacks > 0) rack->showGroupStack(0, true);
    QCoreApplication::processEvents();
    const QPixmap painted = window->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
}
// Under a name of its own for each size (see benchUiTickOf).
volatile int benchOpenIntoWindowStacks = 0;
template <int Stacks>
__attribute__((noinline)) void benchOpenIntoWindowOf(OpenBenchUi& ui, const std::vector<ostrel_base::Event*>& added,
                                                     int32_t stacks, int32_t modules, QWidget* window,
                                                     std::unique_ptr<ZCRackCtlr>& rack)
{
    benchOpenIntoWindowStacks = Stacks;
    openIntoWindow(ui, added, stacks, modules, window, rack);
    benchmark::ClobberMemory();
}

void BM_oc_ctl_project_open_window(benchmark::State& state)
{
    OpenBenchUi ui;
    const auto stacks = int32_t(state.range(0));
    const auto modules = int32_t(state.range(1));
    std::vector<ostrel_base::Event*> added = addedMessages(ui.mm, stacks, modules);
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        std::unique_ptr<ZCRackCtlr> rack;
        if (stacks == 0)
            benchOpenIntoWindowOf<0>(ui, added, stacks, modules, &window, rack);
        else
            benchOpenIntoWindowOf<64>(ui, added, stacks, modules, &window, rack);
        state.PauseTiming();
        rack.reset();
        ui.cycle();
        state.ResumeTiming();
    }
    state.counters["panels"] = double(stacks * modules);
    for (ostrel_base::Event* e : added) e->release();
}
// The empty window first, then the project: the same window, the same run.
BENCHMARK(BM_oc_ctl_project_open_window)->Args({0, 8})->Args({64, 8})->Apply(fixedOpenIterations)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------- the interface tick ----------------

// The session's three meter properties of one tick, a record per stack metered (`metered`: a
// stack number, or -1 for every stack), as the engine builds them.
struct TickMeters {
    TickMeters(ostrel_base::MemoryManager* mm, int32_t stacks, int32_t metered)
    {
        auto* in = ostrel_base::ParamValueArray::create(mm, uint32_t(6 * stacks));
        auto* out = ostrel_base::ParamValueArray::create(mm, uint32_t(6 * stacks));
        auto* midi = ostrel_base::ParamValueArray::create(mm, uint32_t(5 * stacks));
        for (int32_t s = 0; s < stacks; ++s) {
            if (metered >= 0 && int32_t(stackEid(s).id) != metered) continue;
            for (int32_t ch = 0; ch < 2; ++ch)
                for (auto* values : {in, out}) {
                    values->addInt(stackEid(s).id);
                    values->addInt(ch);
                    values->addFloat(-12.0f);
                }
            for (int32_t v : {int32_t(stackEid(s).id), 4001, 60, 100, 0})
                midi->addInt(v);
        }
        const uint32_t ids[] = {3104, 3105, 3106};
        ostrel_base::ParamValueArray* values[] = {in, out, midi};
        for (int i = 0; i < 3; ++i) {
            auto* change =
                ostrel_event::PropertyChangedMessage::create(mm, EntityId{2, kOpenScope, 5, 1}, EntityId{}, ids[i], nullptr, values[i]);
            change->retain();
            events.push_back(change);
        }
    }
    ~TickMeters()
    {
        for (ostrel_base::Event* e : events) e->release();
    }
    std::vector<ostrel_base::Event*> events;
};

__attribute__((noinline)) void benchUiTickOnce(ZCRackCtlr* rack, const TickMeters& meters)
{
    for (ostrel_base::Event* e : meters.events)
        rack->handleEvent(e);
}
// The same tick under a name of its own for each rack size, so that one callgrind run counts
// both sizes apart (benchUiTickOf<1> and benchUiTickOf<64>; the size stored, so that the two
// bodies differ and are never folded into one).
volatile int benchUiTickStacks = 0;
template <int Stacks>
__attribute__((noinline)) void benchUiTickOf(ZCRackCtlr* rack, const TickMeters& meters)
{
    benchUiTickStacks = Stacks;
    benchUiTickOnce(rack, meters);
    benchmark::ClobberMemory();
}

void BM_oc_ctl_ui_tick(benchmark::State& state)
{
    OpenBenchUi ui;
    const auto stacks = int32_t(state.range(0));
    constexpr int32_t kModules = 8;
    std::vector<ostrel_base::Event*> added = addedMessages(ui.mm, stacks, kModules);
    std::unique_ptr<ZCRackCtlr> rack = openProject(ui, added, stacks, kModules);
    rack->showGroupStack(0, true);
    TickMeters meters(ui.mm, stacks, rack->meteredStacks());
    state.counters["metered_stacks"] = rack->meteredStacks() < 0 ? double(stacks) : 1.0;
    for (auto _ : state) {
        if (stacks == 1)
            benchUiTickOf<1>(rack.get(), meters);
        else
            benchUiTickOf<64>(rack.get(), meters);
        // The group keeps what it passed on, a bounded number; emptied so every tick does the same.
        state.PauseTiming();
        for (int32_t s = 0; s < stacks; ++s) rack->groupCtlrAtIndex(s)->clearMeterReadings();
        state.ResumeTiming();
    }
    rack.reset();
    ui.cycle();
    for (ostrel_base::Event* e : added) e->release();
}
BENCHMARK(BM_oc_ctl_ui_tick)->Arg(64)->Arg(1)->Apply(fixedTickIterations)->Unit(benchmark::kMicrosecond);

} // namespace
