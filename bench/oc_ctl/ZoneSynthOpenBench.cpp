// Opening 32 synth zone panels: making and binding each panel (its mix and sample strips, the
// panel box and five pages, about seventy bound widgets) on the sampler's real definitions, then
// destroying them; against making the same 32 widget trees (every widget of the layout, with the
// same geometries) as plain QWidgets, in the same run. Only the shown page stands in a panel's
// view tree; the other four wait in the layout. No module answers here: the requests of each
// opening are dropped.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "model/framework/ModuleMeta.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCZoneSynthCtlr;
constexpr int kZoneBenchPanels = 32;

struct ZoneInterface : ostrel_bench::BenchInterface {
    ZoneInterface() : BenchInterface(16u << 20)
    {
        main->setModuleMeta(ostrel_module::RuzirIdaveze::createModuleMeta(mm),
                            QString::fromLatin1(ostrel_module::RuzirIdaveze::kRefStr));
    }
    std::unique_ptr<ZCZoneSynthCtlr> open(uint32_t zone)
    {
        return std::make_unique<ZCZoneSynthCtlr>(QStringLiteral("Sampler"), ostrel_base::EntityId{9, 3, 3, 1}, main.get(),
                                                 QString::fromLatin1(ostrel_module::RuzirIdaveze::kRefStr), zone);
    }
};

void BM_oc_ctl_zone_synth_open(benchmark::State& state)
{
    ZoneInterface ui;
    int64_t bound = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ZCZoneSynthCtlr>> panels;
        panels.reserve(kZoneBenchPanels);
        for (int z = 0; z < kZoneBenchPanels; ++z) panels.push_back(ui.open(uint32_t(z)));
        bound = int64_t(panels.back()->zoneBindingTags().size());
        benchmark::DoNotOptimize(panels.data());
        panels.clear();
        ui.domain->drainAutoreleasePool();
    }
    state.counters["panels"] = kZoneBenchPanels;
    state.counters["zoneBindings"] = double(bound);
}
BENCHMARK(BM_oc_ctl_zone_synth_open)->Unit(benchmark::kMillisecond);

// A plain widget of the same geometry for every widget of the tree, children under their parents.
QWidget* zoneMirror(const QWidget* source, QWidget* parent)
{
    auto* copy = new QWidget(parent);
    copy->setGeometry(source->geometry());
    for (const QWidget* child : source->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        zoneMirror(child, copy);
    return copy;
}

void BM_oc_ctl_zone_synth_open_plain_widgets(benchmark::State& state)
{
    ostrel_oc_ctl::registerZonePanelLayouts();
    std::unique_ptr<ostrel_oc_ctl::ZCLayout> model =
        ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(ostrel_oc_ctl::zonepanels::kZoneSynthLayout));
    int64_t widgets = 0;
    for (auto _ : state) {
        std::vector<QWidget*> trees;
        for (int z = 0; z < kZoneBenchPanels; ++z) trees.push_back(zoneMirror(model->root(), nullptr));
        widgets = trees.back()->findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(trees.data());
        for (QWidget* t : trees) delete t;
    }
    state.counters["panels"] = kZoneBenchPanels;
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_oc_ctl_zone_synth_open_plain_widgets)->Unit(benchmark::kMillisecond);

} // namespace
