// Opening the table-built utility panels: making, binding and laying out the signal processor's
// panel and the custom scale's panel (its twelve step columns made from their own layout) on
// their modules' real definitions, then destroying them; against making the same widget trees
// (every widget of both bodies with the same frames) as plain QWidgets, in the same run. And the
// custom scale's share of a playing module's notices: one batch of changed parameters carrying
// every value the panel shows (the base note, the map mode, and the twelve ascending maps,
// descending maps and mutes) applied through the binding controller, against the same values
// pushed straight into the same widgets. No module or dispatcher answers here: the few requests
// of each opening are dropped.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "model/framework/ModuleMeta.h"
#include "model/viewspec/ParamBinding.h"
#include "module/midi/NoteQuantizers.h"
#include "module/midi/SignalProc.h"
#include "oc_ctl/modpanels/utility/ZCNoteMapCtlrs.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/ZVView.h"
#include "views/boxes/ZVBox.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_oc_ctl::ZCProgQuantizerCtlr;

// OC_CTL_TABLE_PANEL_ITERATIONS fixes the rounds, so that instruction counts under callgrind
// divide by a known number.
void fixedIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_TABLE_PANEL_ITERATIONS")) b->Iterations(std::atoll(n));
}

struct Interface : ostrel_bench::BenchInterface {
    Interface() : BenchInterface(8u << 20)
    {
        main->setModuleMeta(ostrel_module::SignalProc::createModuleMeta(mm),
                            QString::fromLatin1(ostrel_module::SignalProc::kRefStr));
        main->setModuleMeta(ostrel_module::ProgQuantizer::createModuleMeta(mm),
                            QString::fromLatin1(ostrel_module::ProgQuantizer::kRefStr));
    }
    // A panel as the stack makes it: by the class and body layout its module type names, then
    // bound and laid out at the column's width.
    std::unique_ptr<ZCModuleCtlr> open(const char* cls, const char* ref, const char* proto, uint16_t module)
    {
        ostrel_oc_ctl::ZCPanelArgs args{QString::fromLatin1(ref), QString::fromLatin1(ref), QString::fromLatin1(ref),
                                        ostrel_base::EntityId{9, 3, 3, module}, QString::fromLatin1(proto),
                                        main.get()};
        std::unique_ptr<ZCModuleCtlr> panel = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(cls), args);
        panel->setupBindings();
        if (QWidget* body = panel->bodyView()) body->resize(692, body->height());
        return panel;
    }
    std::unique_ptr<ZCModuleCtlr> openSignalProc()
    {
        return open("ZCSignalProcCtlr", ostrel_module::SignalProc::kRefStr, ostrel_module::SignalProc::kProtoName, 1);
    }
    std::unique_ptr<ZCModuleCtlr> openCustomScale()
    {
        return open("ZCProgQuantizerCtlr", ostrel_module::ProgQuantizer::kRefStr,
                    ostrel_module::ProgQuantizer::kProtoName, 2);
    }
};

int64_t widgetsOf(const ZCModuleCtlr& panel)
{
    return panel.bodyView() ? panel.bodyView()->findChildren<QWidget*>().size() : 0;
}

void BM_oc_ctl_table_panel_open(benchmark::State& state)
{
    Interface ui;
    int64_t widgets = 0;
    for (auto _ : state) {
        std::unique_ptr<ZCModuleCtlr> proc = ui.openSignalProc();
        std::unique_ptr<ZCModuleCtlr> scale = ui.openCustomScale();
        widgets = widgetsOf(*proc) + widgetsOf(*scale);
        benchmark::DoNotOptimize(proc.get());
        benchmark::DoNotOptimize(scale.get());
        proc.reset();
        scale.reset();
        ui.domain->drainAutoreleasePool();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_oc_ctl_table_panel_open)->Unit(benchmark::kMicrosecond)->Apply(fixedIterations);

// A plain widget of the same frame for every widget of the tree, children under their parents.
QWidget* mirror(const QWidget* source, QWidget* parent)
{
    auto* copy = new QWidget(parent);
    copy->setGeometry(source->geometry());
    for (const QWidget* child : source->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        mirror(child, copy);
    return copy;
}

void BM_oc_ctl_table_panel_open_plain_widgets(benchmark::State& state)
{
    Interface ui;
    std::unique_ptr<ZCModuleCtlr> proc = ui.openSignalProc();
    std::unique_ptr<ZCModuleCtlr> scale = ui.openCustomScale();
    int64_t widgets = 0;
    for (auto _ : state) {
        QWidget* a = mirror(proc->bodyView(), nullptr);
        QWidget* b = mirror(scale->bodyView(), nullptr);
        widgets = a->findChildren<QWidget*>().size() + b->findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        delete a;
        delete b;
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_oc_ctl_table_panel_open_plain_widgets)->Unit(benchmark::kMicrosecond)->Apply(fixedIterations);

// Every value the custom scale's panel shows, as one batch of (parameter, index, value, sender)
// groups from another sender; two alternating sets, so neither side repeats what the widgets
// already show.
struct NoteMapBatch {
    struct Value {
        uint32_t paramId;
        int32_t index;
    };
    static std::vector<Value> values()
    {
        std::vector<Value> out{{36, 0}, {472, 0}};
        for (uint32_t param : {470u, 471u, 381u})
            for (int32_t i = 0; i < ZCProgQuantizerCtlr::kSteps; ++i) out.push_back({param, i});
        return out;
    }
    // With `keyMoves`, the base note and the map mode change too (each relabels or re-lays the
    // whole row); without, only the maps and mutes do, as while a scale is being played with.
    static int32_t valueFor(const Value& v, int32_t round, bool keyMoves)
    {
        switch (v.paramId) {
        case 36: return keyMoves ? (round * 5) % 12 : 2;
        case 472: return keyMoves ? round % 2 : 1;
        case 381: return (v.index + round) % 2;
        default: return ((v.index + round) % 7) - 3; // a map offset
        }
    }
    ostrel_base::ParamValueArray* make(ostrel_base::MemoryManager* mm, uint64_t sender, int32_t round, bool keyMoves)
    {
        auto* batch = ostrel_base::ParamValueArray::create(mm, 0, uint32_t(4 * values().size()));
        for (const Value& v : values()) {
            batch->addInt(int32_t(v.paramId));
            batch->addInt(v.index);
            batch->addInt(valueFor(v, round, keyMoves));
            batch->addInt(int32_t(uint32_t(sender)));
        }
        return batch;
    }
};

void BM_oc_ctl_table_panel_note_map_batch(benchmark::State& state)
{
    Interface ui;
    std::unique_ptr<ZCModuleCtlr> scale = ui.openCustomScale();
    NoteMapBatch maker;
    const bool keyMoves = state.range(0) != 0;
    ostrel_base::ParamValueArray* batches[2] = {maker.make(ui.mm, scale->senderRef() + 1, 0, keyMoves),
                                                maker.make(ui.mm, scale->senderRef() + 1, 1, keyMoves)};
    int64_t round = 0;
    for (auto _ : state) scale->updateParamsFromChangeProp(batches[round++ % 2]);
    state.counters["values"] = double(NoteMapBatch::values().size());
    for (auto* batch : batches) batch->release();
    scale.reset();
}
BENCHMARK(BM_oc_ctl_table_panel_note_map_batch)->Arg(0)->Arg(1)->Apply(fixedIterations);

// The same values set straight on the widgets the panel bound them to, as the binding sets them.
void BM_oc_ctl_table_panel_note_map_direct(benchmark::State& state)
{
    Interface ui;
    std::unique_ptr<ZCModuleCtlr> scale = ui.openCustomScale();
    struct Target {
        ostrel_views::ZVView* view;
        int32_t tag, index;
        bool indexed;
        int32_t values[2];
    };
    const bool keyMoves = state.range(0) != 0;
    std::vector<Target> targets;
    for (const NoteMapBatch::Value& v : NoteMapBatch::values()) {
        for (auto* view : scale->bodyView()->findChildren<ostrel_views::ZVView*>()) {
            auto* b = dynamic_cast<ostrel_model::ParamBinding*>(scale->bindingForTag(view->tag()));
            if (!b || b->getParamId() != v.paramId || (b->getIndex() != v.index && b->getIndex() != -1)) continue;
            targets.push_back({view, view->tag(), v.index, v.paramId != 36 && v.paramId != 472,
                               {NoteMapBatch::valueFor(v, 0, keyMoves), NoteMapBatch::valueFor(v, 1, keyMoves)}});
            break;
        }
    }
    int64_t round = 0;
    for (auto _ : state) {
        const int which = int(round++ % 2);
        for (const Target& t : targets) {
            if (t.indexed)
                t.view->setIntValueIndexForTag(t.values[which], t.index, t.tag);
            else
                t.view->setIntValueForTag(t.values[which], t.tag);
        }
    }
    state.counters["values"] = double(targets.size());
    scale.reset();
}
BENCHMARK(BM_oc_ctl_table_panel_note_map_direct)->Arg(0)->Arg(1)->Apply(fixedIterations);

} // namespace
