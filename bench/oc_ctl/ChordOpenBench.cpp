// Opening a chord sequencer panel: making and binding the panel with its 128 chord step boxes
// (six menus and six labels each, 768 bindings) on the chord sequencer's real definitions, then
// destroying it; against making the same widget tree (every widget of the body, the detail and
// the step boxes, with the same geometries) as plain QWidgets, in the same run. The ratio of the
// two is what the panel's set-up costs over the widgets themselves. No module or dispatcher
// answers here: the few requests of each opening are dropped with a line each on stderr.
#include "BenchInterface.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "module/sequencer/ChordSeq.h"
#include "oc_ctl/panel/seq/ZCChordSeqCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/boxes/ZVBox.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace {

using ostrel_oc_ctl::ZCChordSeqCtlr;

struct Interface : ostrel_bench::BenchInterface {
    Interface() : BenchInterface(8u << 20)
    {
        main->setModuleMeta(ostrel_module::ChordSeq::createModuleMeta(mm),
                            QString::fromLatin1(ostrel_module::ChordSeq::kRefStr));
    }
    std::unique_ptr<ZCChordSeqCtlr> open()
    {
        auto panel = std::make_unique<ZCChordSeqCtlr>(
            QStringLiteral("Chord"), QStringLiteral("Chord Sequencer"), QString::fromLatin1(ostrel_module::ChordSeq::kRefStr),
            ostrel_base::EntityId{9, 3, 3, 1}, main.get());
        panel->setupBindings();
        return panel;
    }
};

void BM_oc_ctl_chord_open(benchmark::State& state)
{
    Interface ui;
    int64_t widgets = 0;
    for (auto _ : state) {
        std::unique_ptr<ZCChordSeqCtlr> panel = ui.open();
        widgets = panel->bodyView()->findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(panel.get());
        panel.reset();
        ui.domain->drainAutoreleasePool();
    }
    state.counters["widgets"] = double(widgets);
    state.counters["steps"] = double(ZCChordSeqCtlr::kMaxChordSteps);
}
BENCHMARK(BM_oc_ctl_chord_open)->Unit(benchmark::kMillisecond);

// A plain widget of the same geometry for every widget of the tree, children under their parents.
QWidget* mirror(const QWidget* source, QWidget* parent)
{
    auto* copy = new QWidget(parent);
    copy->setGeometry(source->geometry());
    for (const QWidget* child : source->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        mirror(child, copy);
    return copy;
}

void BM_oc_ctl_chord_open_plain_widgets(benchmark::State& state)
{
    Interface ui;
    std::unique_ptr<ZCChordSeqCtlr> model = ui.open();
    int64_t widgets = 0;
    for (auto _ : state) {
        QWidget* body = mirror(model->bodyView(), nullptr);
        QWidget* detail = model->detailView() ? mirror(model->detailView(), nullptr) : nullptr;
        widgets = body->findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(body);
        delete body;
        delete detail;
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_oc_ctl_chord_open_plain_widgets)->Unit(benchmark::kMillisecond);

} // namespace
