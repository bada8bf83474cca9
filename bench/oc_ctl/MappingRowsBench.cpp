// The mapping rows of a 512-step sequencer panel: fourteen per-step parameters (512 rows each)
// and twenty plain ones, about 7,200 rows, built from the definitions and sorted by name and
// index, against sorting the same number of (name, index) pairs with std::sort in the same run.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel_model::ParamMeta;

constexpr uint32_t kSteps = 512;
const char* const kStepNames[] = {"Pitch",    "Gate",     "Velocity", "Timing",  "Length",  "Skip",   "Mod",
                                  "Ratchet",  "Slide",    "Accent",   "Prob",    "Octave",  "Timbre", "Tie"};

class MappingPanel : public ostrel_bench::BenchInterface {
public:
    MappingPanel() : BenchInterface(8u << 20)
    {
        ostrel_model::ModuleMeta* meta = makeMeta();
        main->setModuleMeta(meta, QStringLiteral("Bench_Seq"));
        panel = std::make_unique<ostrel_oc_ctl::ZCModuleCtlr>(QStringLiteral("Seq"), QStringLiteral("Seq"),
                                                              QStringLiteral("Bench_Seq"),
                                                              ostrel_base::EntityId{9, 3, 3, 1}, QString(), QString(),
                                                              main.get());
        panel->setupParamMetaMap(meta->getParamMetaList());
    }
    ~MappingPanel()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        panel.reset();
    }
    MappingPanel(const MappingPanel&) = delete;
    MappingPanel& operator=(const MappingPanel&) = delete;

    std::unique_ptr<ostrel_oc_ctl::ZCModuleCtlr> panel;

private:
    ostrel_model::ModuleMeta* makeMeta()
    {
        auto* m = ostrel_model::ModuleMeta::create(mm);
        auto add = [&](const std::string& name, uint32_t id, uint32_t size) {
            auto* p = ParamMeta::createWithName(mm, name.c_str(), id);
            p->setArraySize(size);
            p->setFlags(ParamMeta::kFlagMappable);
            m->addParamMeta(p);
        };
        uint32_t id = 20;
        for (const char* name : kStepNames) add(std::string("Step ") + name, id++, kSteps);
        for (int k = 0; k < 20; ++k) add("Knob " + std::to_string(19 - k), id++, 0);
        m->finalize();
        return m;
    }
};

void BM_oc_ctl_mapping_rows(benchmark::State& state)
{
    MappingPanel bench;
    size_t rows = 0;
    for (auto _ : state) {
        bench.panel->forceReloadMappingData();
        rows = bench.panel->paramMapInfoList().size();
        benchmark::DoNotOptimize(rows);
        // The requests for the module's map go nowhere here: drop them with the pool.
        bench.domain->drainAutoreleasePool();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_oc_ctl_mapping_rows)->Unit(benchmark::kMicrosecond);

// The same number of (name, index) pairs, in the definitions' order, sorted with std::sort.
void BM_oc_ctl_mapping_rows_reference(benchmark::State& state)
{
    std::vector<std::pair<QString, int32_t>> source;
    for (const char* name : kStepNames)
        for (uint32_t i = 0; i < kSteps; ++i) source.emplace_back(QStringLiteral("Step ") + QLatin1String(name), int32_t(i));
    for (int k = 0; k < 20; ++k) source.emplace_back(QStringLiteral("Knob %1").arg(19 - k), -1);
    for (auto _ : state) {
        std::vector<std::pair<QString, int32_t>> rows = source;
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            const int byName = a.first.compare(b.first);
            return byName != 0 ? byName < 0 : a.second < b.second;
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(source.size());
}
BENCHMARK(BM_oc_ctl_mapping_rows_reference)->Unit(benchmark::kMicrosecond);

} // namespace
