// The mapping panel of a 512-step sequencer panel reloading its rows (fourteen per-step
// parameters of 512 values and twenty plain ones, about 7,200 rows, every hundredth with a MIDI
// controller assigned), against the plain mapping window it replaced in the same run: one list
// line of text per row, every row filled on each reload.
#include "BenchInterface.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZMParamMapInfo.h"
#include "oc_ctl/windows/remote/ZCMappingCtlr.h"
#include "oc_ctl/windows/remote/ZVMappingListItem.h"
#include "views/lists/ZVListView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using ostrel_model::ParamDetail;
using ostrel_model::ParamMeta;

// With the fourteen names below this gives 14 * 512 = 7168 step rows; the twenty plain parameters
// bring the total to 7188.
constexpr uint32_t kMapBenchSteps = 512;
const char* const kMapBenchStepNames[] = {"Pitch", "Gate",   "Velocity", "Timing", "Length", "Skip",   "Mod",
                                          "Ratchet", "Slide", "Accent", "Prob",   "Octave", "Timbre", "Tie"};

// The fixture both benchmarks share, so that each reloads the same rows with the same assignments.
// The definitions go to the main controller first, then the panel is built on it, and the
// assignments come last because they are picked from the panel's own row list.
class MappingPanelBench : public ostrel_bench::BenchInterface {
public:
    MappingPanelBench() : BenchInterface(32u << 20)
    {
        ostrel_model::ModuleMeta* meta = makeMeta();
        main->setModuleMeta(meta, QStringLiteral("Bench_Seq"));
        panel = std::make_unique<ostrel_oc_ctl::ZCModuleCtlr>(QStringLiteral("Seq"), QStringLiteral("Seq"),
                                                              QStringLiteral("Bench_Seq"),
                                                              ostrel_base::EntityId{9, 3, 3, 1}, QString(), QString(),
                                                              main.get());
        panel->setupParamMetaMap(meta->getParamMetaList());
        panel->setParamDetailMap(ostrel_base::HashMap::create(mm, 64));
        const std::vector<ostrel_oc_ctl::ZMParamMapInfo>& rows = panel->paramMapInfoList();
        // Rows 0, 100, 200 and so on up to 7100 get an assignment, 72 of the 7188.
        for (size_t i = 0; i < rows.size(); i += 100) {
            ParamDetail* detail = panel->paramDetailForParamId(rows[i].paramId(), rows[i].paramIndex(), true);
            if (detail) {
                detail->setAssignType(ParamDetail::kAssignMidiController);
                // The remainder keeps the number within 0 to 127: row 100 gets 100, row 200 gets
                // 72.
                detail->setMidiNumber(uint32_t(i % 128));
            }
        }
        domain->drainAutoreleasePool();
    }
    ~MappingPanelBench()
    {
        // The panel goes while its domain is current and before the base class is torn down, since
        // it was built on the base's main controller.
        ostrel_base::Domain::setCurrentDomain(domain);
        panel.reset();
    }
    MappingPanelBench(const MappingPanelBench&) = delete;
    MappingPanelBench& operator=(const MappingPanelBench&) = delete;

    std::unique_ptr<ostrel_oc_ctl::ZCModuleCtlr> panel;

private:
    ostrel_model::ModuleMeta* makeMeta()
    {
        auto* m = ostrel_model::ModuleMeta::create(mm);
        // A size of 0 makes a plain parameter, any other size an array with one value per step.
        auto add = [&](const std::string& name, uint32_t id, uint32_t size) {
            auto* p = ParamMeta::createWithName(mm, name.c_str(), id);
            p->setArraySize(size);
            p->setFlags(ParamMeta::kFlagMappable);
            m->addParamMeta(p);
        };
        uint32_t id = 20;
        // The ids run on without a gap: 20 to 33 for the step parameters, 34 to 53 for the knobs.
        for (const char* name : kMapBenchStepNames) add(std::string("Step ") + name, id++, kMapBenchSteps);
        // The knobs are added from 19 down to 0, after the steps, so the order of definition is
        // not the order by name.
        for (int k = 0; k < 20; ++k) add("Knob " + std::to_string(19 - k), id++, 0);
        m->finalize();
        return m;
    }
};

void BM_oc_ctl_mapping_panel_reload(benchmark::State& state)
{
    MappingPanelBench bench;
    ostrel_oc_ctl::ZCMappingCtlr* mapping = bench.panel->mappingCtlr();
    // The mapping controller is tied to the panel by its reference before the first reload,
    // outside the timed loop.
    mapping->setModuleCtlr(bench.panel->panelRef());
    for (auto _ : state) {
        mapping->reload();
        benchmark::DoNotOptimize(mapping->rowCount());
        // The rows let go are deleted on the event loop's next pass: counted here too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Draining on each pass keeps pooled objects from piling up over the iterations.
        bench.domain->drainAutoreleasePool();
    }
    state.counters["rows"] = double(mapping->rowCount());
    // Counts the row widgets that exist after the last reload, to be read against "rows": the gap
    // shows how many rows have no widget of their own.
    state.counters["made"] = double(mapping->mappingListView()->findChildren<ostrel_oc_ctl::ZVMappingListItem*>().size());
}
BENCHMARK(BM_oc_ctl_mapping_panel_reload)->Unit(benchmark::kMicrosecond);

// The plain window the panel replaced: a list of text lines, all rebuilt on each reload.
QString mapBenchPlainText(const QString& name, int32_t index, const ParamDetail* detail)
{
    // A negative index marks a plain parameter, shown by name alone. Step indices are shown from
    // 1, so index 0 of "Step Gate" reads "Step Gate [1]".
    QString text = index < 0 ? name : QStringLiteral("%1 [%2]").arg(name).arg(index + 1);
    QString midi = QStringLiteral("-");
    if (detail && detail->getAssignType() == ParamDetail::kAssignMidiController)
        midi = QStringLiteral("CC %1 ch %2").arg(detail->getMidiNumber()).arg(detail->getChannelWord());
    // All three texts go in with one call, so a percent sign inside a name is not taken for a
    // placeholder.
    return QStringLiteral("%1\tMIDI: %2\tOSC: %3").arg(text, midi, QStringLiteral("-"));
}

void BM_oc_ctl_mapping_plain_reload(benchmark::State& state)
{
    MappingPanelBench bench;
    QListWidget list;
    list.resize(420, 360);
    // Lets the view take one size for all lines instead of measuring thousands of them.
    list.setUniformItemSizes(true);
    ostrel_oc_ctl::ZCModuleCtlr* panel = bench.panel.get();
    for (auto _ : state) {
        // The old items are deleted right here, so this loop needs no pass for deferred deletes.
        list.clear();
        const std::vector<ostrel_oc_ctl::ZMParamMapInfo>& rows = panel->paramMapInfoList();
        QStringList texts;
        texts.reserve(int(rows.size()));
        for (const ostrel_oc_ctl::ZMParamMapInfo& row : rows)
            texts << mapBenchPlainText(row.name(), row.index(),
                                       panel->paramDetailForParamId(row.paramId(), row.paramIndex(), false));
        list.addItems(texts);
        benchmark::DoNotOptimize(list.count());
        bench.domain->drainAutoreleasePool();
    }
    state.counters["rows"] = double(list.count());
}
BENCHMARK(BM_oc_ctl_mapping_plain_reload)->Unit(benchmark::kMicrosecond);

} // namespace
