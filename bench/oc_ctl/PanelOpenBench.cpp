// Opening a project builds every module panel: making, binding and laying out one panel with
// its header and a body of sixty knobs bound to sixty parameters, in a stack column, then
// removing it again; against making the same widgets (header, body and their children) as plain
// QWidgets with the same frames, in the same run.
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/layouts/ZCPanelLayouts.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/boxes/ZVModuleBgView.h"
#include "views/controls/ZVKnob.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace {

using namespace ostrel_oc_ctl;

// Sets the size of the layout, the parameter metadata and the plain-widget tree alike, so both
// benchmarks build the same number of children. Parameter ids run from 100 to 159.
constexpr int kKnobs = 60;
constexpr uint32_t kFirstParam = 100;
const char* const kRef = "Bench_Panel";

// Twenty knobs to a row, 30 apart, rows 36 apart: knob 25 is column 5 of row 1, at (160, 44). The
// last, knob 59, ends at (606, 106), inside the 640 by 120 body.
QRectF knobFrame(int i) { return QRectF(10 + (i % 20) * 30, 8 + (i / 20) * 36, 26, 26); }

// The name given here must match the body layout name BenchPanel hands its base class, and the
// registration has to come before the first panel is made.
void registerBody()
{
    ZCLayouts::registerLayout(QStringLiteral("BenchModuleBody"), [](ZCLayout& layout) {
        auto* holder = new ZCLayoutView();
        holder->resize(640, 120);
        layout.addWindow(holder);
        auto* body = addKitView<ostrel_views::ZVModuleBgView>(layout, QStringLiteral("bodyView"), holder,
                                                               QRectF(0, 0, 640, 120));
        for (int i = 0; i < kKnobs; ++i)
            addKitView<ostrel_views::ZVKnob>(layout, QStringLiteral("k%1").arg(i), body, knobFrame(i));
    });
}

class BenchPanel : public ZCModuleCtlr {
public:
    BenchPanel(const ostrel_base::EntityId& eid, ZCController* parent)
        : ZCModuleCtlr(QStringLiteral("Bench"), QStringLiteral("Bench"), QString::fromLatin1(kRef), eid,
                       QStringLiteral("BenchModuleBody"), QString(), parent)
    {
    }
    void createBindings() override
    {
        const auto knobs = bodyView()->findChildren<ostrel_views::ZVKnob*>();
        // Pairs knobs with parameters by their position in the child search: the first takes id
        // 100, the sixtieth 159. The 0 to 1 range repeats the limits set in the metadata, so a
        // change to one belongs in both.
        for (int i = 0; i < knobs.size(); ++i)
            setupKnob(knobs[i], int32_t(kFirstParam + uint32_t(i)), 0, 0.0f, 1.0f, 0);
    }
};

// The module the panel stands for, in the model domain: it takes every event and keeps none.
class ModuleSink : public ostrel_base::Entity {
public:
    // The engine domain has to be current when this is called, as the sink is later removed from
    // that domain; the constructor of Interface switches domains around the call for this reason.
    static ModuleSink* make(ostrel_base::MemoryManager* mm)
    {
        auto* sink = ostrel_base::Object::construct<ModuleSink>(mm);
        sink->initWithScope(3, 3);
        return sink;
    }
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override {}
};

struct Interface {
    // Builds from the bottom up: layers, the two domains and their connection, the sink, the
    // metadata and layout, then the controllers, which need all of these. The destructor takes
    // them down in the opposite direction.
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
        // This reference is given back in the destructor, so the pointer stays good through the
        // engine's pool drains in every cycle().
        sink->retain();
        module = sink->getEntityId();
        // The interface domain is made current again before any controller or metadata is created;
        // only the sink belongs to the engine's side.
        ostrel_base::Domain::setCurrentDomain(domain);
        main = std::make_unique<ZCMainCtlr>(domain);
        auto* meta = ostrel_model::ModuleMeta::create(mm);
        for (int i = 0; i < kKnobs; ++i) {
            auto* param = ostrel_model::ParamMeta::createWithName(mm, "Knob", kFirstParam + uint32_t(i));
            param->setValueType(ostrel_model::ParamMeta::kValueFloat);
            param->setMinFloat(0.0f);
            param->setMaxFloat(1.0f);
            meta->addParamMeta(param);
        }
        meta->finalize();
        // Filed under the same reference string that BenchPanel passes to its base class, which
        // ties the panel to these sixty parameters.
        main->setModuleMeta(meta, QString::fromLatin1(kRef));
        registerBody();
        rack = std::make_unique<ZCRackCtlr>(main.get());
        rack->setParent(main.get());
        group = std::make_unique<ZCGroupCtlr>(main.get(), rack.get(), QStringLiteral("Bench"));
        stack = std::make_unique<ZCStackCtlr>(main.get(), group.get());
    }
    ~Interface()
    {
        // Reset by hand, children before parents: left to the members' own destruction, the
        // controllers would go only after this body had destroyed the domains they use.
        stack.reset();
        group.reset();
        rack.reset();
        main.reset();
        // One more exchange while both domains still exist and are connected, so that whatever the
        // controllers queued as they went is delivered before the disconnect.
        cycle();
        domain->disconnectAsPrimaryToDomain(engine);
        domain->drainAutoreleasePool();
        domain->destroy();
        // The sink is taken out with its own domain current, then the reference from the
        // constructor is released, and the drain follows before the domain goes.
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->removeEntity(sink);
        sink->release();
        engine->drainAutoreleasePool();
        engine->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        // The memory managers go last, because the domains and the objects in them were created
        // from them.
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

void BM_oc_ctl_panel_open(benchmark::State& state)
{
    Interface ui;
    const ostrel_base::EntityId module = ui.module;
    for (auto _ : state) {
        // The stack receives ownership of the panel; the returned pointer is used only until
        // removeModuleCtlr takes it out again, so each iteration starts with an empty stack.
        ZCModuleCtlr* panel = ui.stack->insertModuleCtlr(std::make_unique<BenchPanel>(module, ui.stack.get()), -1, false);
        benchmark::DoNotOptimize(panel);
        ui.stack->removeModuleCtlr(panel);
        // Inside the timing, so the figure includes delivering the panel's messages. It also keeps
        // them from piling up from one iteration to the next.
        ui.cycle();
    }
}
BENCHMARK(BM_oc_ctl_panel_open)->Unit(benchmark::kMicrosecond);

// The same widget tree as plain QWidgets: a header of eleven children, a body of sixty.
void BM_oc_ctl_panel_open_plain_widgets(benchmark::State& state)
{
    QWidget column;
    // The height is the header's 22 plus the body's 120.
    column.resize(640, 142);
    for (auto _ : state) {
        auto* header = new QWidget(&column);
        header->setGeometry(0, 0, 640, 22);
        for (int i = 0; i < 11; ++i)
            (new QWidget(header))->setGeometry(4 + i * 50, 3, 40, 16);
        auto* body = new QWidget(&column);
        body->setGeometry(0, 22, 640, 120);
        for (int i = 0; i < kKnobs; ++i) {
            // Turns the frame upside down, since QWidget counts y from the top: knob 0 with y 8
            // and height 26 lands at 120 - 8 - 26 = 86, and knob 40 with y 80 at 14.
            const QRectF f = knobFrame(i);
            (new QWidget(body))->setGeometry(int(f.x()), int(120 - f.y() - f.height()), int(f.width()), int(f.height()));
        }
        benchmark::DoNotOptimize(body);
        // Deleting a QWidget deletes its children and takes it out of its parent, so the column is
        // empty again for the next iteration and the removal is timed as it is for the panel.
        delete header;
        delete body;
    }
}
BENCHMARK(BM_oc_ctl_panel_open_plain_widgets)->Unit(benchmark::kMicrosecond);

} // namespace
