// The sampler panel's zone and buffer lists: a panel opened on the sampler's real definitions and
// told of 32 buffers and 128 zones (the panels made, bound and laid out in their lists), against
// 1 and 1; and deleting zone 0 of 128 (127 panels renumbered, the list reloaded, the new current
// zone set) against re-pointing the same 127 panels by hand and reloading the list. No module
// answers here: the requests of each opening go nowhere.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "module/sampler/RuzirIdaveze.h"
#include "oc_ctl/modpanels/sampler/ZCRuzirIdavezeCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>

#include <memory>
#include <vector>

namespace {

using ostrel_module::RuzirIdaveze;
using ostrel_oc_ctl::ZCRuzirIdavezeCtlr;

struct SamplerInterface : ostrel_bench::BenchInterface {
    SamplerInterface() : BenchInterface(256u << 20)
    {
        main->setModuleMeta(RuzirIdaveze::createModuleMeta(mm), QString::fromLatin1(RuzirIdaveze::kRefStr));
    }
    std::unique_ptr<ZCRuzirIdavezeCtlr> open(int32_t buffers, int32_t zones)
    {
        auto panel = std::make_unique<ZCRuzirIdavezeCtlr>(
            QStringLiteral("Sampler"), QString::fromLatin1(RuzirIdaveze::kName), QString::fromLatin1(RuzirIdaveze::kRefStr),
            ostrel_base::EntityId{9, 3, 3, 1}, QStringLiteral("RuzirIdavezeProto"), main.get());
        panel->setupBindings();
        panel->buffersAnnounced(buffers);
        panel->zonesAnnounced(std::vector<int32_t>(size_t(zones), 0));
        return panel;
    }
    // A panel as the user finds it when he deletes a zone: opened, and the event loop has run
    // since (the layouts and repaints the opening posted are done). Without that every widget
    // taken down would search thousands of waiting events for its own.
    std::unique_ptr<ZCRuzirIdavezeCtlr> openAndSettle(int32_t buffers, int32_t zones)
    {
        std::unique_ptr<ZCRuzirIdavezeCtlr> panel = open(buffers, zones);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return panel;
    }
};

void BM_oc_ctl_sampler_open(benchmark::State& state)
{
    SamplerInterface ui;
    const auto buffers = int32_t(state.range(0)), zones = int32_t(state.range(1));
    for (auto _ : state) {
        std::unique_ptr<ZCRuzirIdavezeCtlr> panel = ui.open(buffers, zones);
        benchmark::DoNotOptimize(panel.get());
        panel.reset();
        ui.domain->drainAutoreleasePool();
    }
    state.counters["buffers"] = double(buffers);
    state.counters["zones"] = double(zones);
}
BENCHMARK(BM_oc_ctl_sampler_open)->Args({1, 1})->Args({32, 128})->Unit(benchmark::kMillisecond);

// Deleting zone 0 of 128 once the user confirmed: the panel's own work (the deleted panel
// taken down, 127 renumbered, the module told, the list reloaded, the new current zone set).
void BM_oc_ctl_sampler_delete_zone0(benchmark::State& state)
{
    SamplerInterface ui;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZCRuzirIdavezeCtlr> panel = ui.openAndSettle(1, 128);
        state.ResumeTiming();
        panel->removeConfirmedZone(0);
        state.PauseTiming();
        benchmark::DoNotOptimize(panel->numZones());
        panel.reset();
        ui.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_oc_ctl_sampler_delete_zone0)->Unit(benchmark::kMillisecond);

// The same delete as the "-" button runs it: the confirmation dialog made, shown and answered at
// once, then the work above.
void BM_oc_ctl_sampler_delete_zone0_asked(benchmark::State& state)
{
    SamplerInterface ui;
    ostrel_oc_ctl::ZCScopedModalRunner yes([](QDialog* dialog) {
        if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))) ok->click();
        return dialog->result();
    });
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZCRuzirIdavezeCtlr> panel = ui.openAndSettle(1, 128);
        state.ResumeTiming();
        panel->deleteZoneAtIndex(0);
        state.PauseTiming();
        benchmark::DoNotOptimize(panel->numZones());
        panel.reset();
        ui.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_oc_ctl_sampler_delete_zone0_asked)->Unit(benchmark::kMillisecond);

// The floor of a delete: the 127 panels above zone 0 re-pointed by hand and the list reloaded.
void BM_oc_ctl_sampler_repoint_by_hand(benchmark::State& state)
{
    SamplerInterface ui;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZCRuzirIdavezeCtlr> panel = ui.openAndSettle(1, 128);
        state.ResumeTiming();
        for (int32_t z = 1; z < panel->numZones(); ++z) panel->ctlrForZoneNum(z)->setZoneIndex(uint32_t(z - 1));
        panel->layoutZoneListView();
        state.PauseTiming();
        benchmark::DoNotOptimize(panel->numZones());
        panel.reset();
        ui.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_oc_ctl_sampler_repoint_by_hand)->Unit(benchmark::kMillisecond);

} // namespace
