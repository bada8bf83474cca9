// A playing 64-step panel of about forty bound controls gets a batch of changed parameters at
// every tick: one batch of the 64 step values and ten knob values from another sender, applied
// through the binding controller, against the same 74 values pushed straight into the same
// widgets with setFloatValueIndexForTag. The batch's counters: heap calls and interface-memory
// bytes a batch takes (both 0 expected), and the paint events a batch carrying only the panel's
// own sender reference causes on the shown panel (0 expected).
#include "oc_ctl/panel/BatchPanel.h"
#include "support/AllocCounter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <cstdlib>

namespace {

using ostrel_oc_ctl_test::BatchPanel;

// OC_CTL_BATCH_ITERATIONS fixes the rounds, so that instruction counts under callgrind divide
// by a known number.
void fixedIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_BATCH_ITERATIONS")) b->Iterations(std::atoll(n));
}

// Counts paint events of every widget it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What one batch takes from the general heap and from the interface's memory manager.
void countOneBatch(BatchPanel& panel, benchmark::State& state)
{
    panel.setOtherValues(0.3f);
    const uint64_t before = panel.mm->bytesOut();
    ostrel_test::AllocCounter counter;
    panel.panel->updateParamsFromChangeProp(panel.other);
    state.counters["heap_calls"] = double(counter.counts().heap());
    state.counters["ui_memory_bytes"] = double(panel.mm->bytesOut() - before);
}

// Both sides change the values before each round (a playing sequence moves on at every tick),
// so neither repeats a value the widgets already show.
void BM_oc_ctl_batch_update(benchmark::State& state)
{
    BatchPanel panel;
    countOneBatch(panel, state);
    float base = 0.0f;
    for (auto _ : state) {
        base = base > 1.0f ? 0.0f : base + 0.05f;
        panel.setOtherValues(base);
        panel.panel->updateParamsFromChangeProp(panel.other);
    }
    state.counters["values"] = double(BatchPanel::kSteps + BatchPanel::kKnobValuesInBatch);
}
BENCHMARK(BM_oc_ctl_batch_update)->Apply(fixedIterations);

void BM_oc_ctl_batch_direct(benchmark::State& state)
{
    BatchPanel panel;
    float base = 0.0f;
    for (auto _ : state) {
        base = base > 1.0f ? 0.0f : base + 0.05f;
        panel.setOtherValues(base);
        panel.setDirectly();
    }
}
BENCHMARK(BM_oc_ctl_batch_direct)->Apply(fixedIterations);

// The echo of the panel's own changes, on the shown panel: nothing to apply, nothing to paint.
void BM_oc_ctl_batch_own_echo(benchmark::State& state)
{
    BatchPanel panel;
    panel.body->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    PaintCounter paints;
    for (QWidget* w : panel.body->findChildren<QWidget*>())
        w->installEventFilter(&paints);
    for (auto _ : state) {
        panel.panel->updateParamsFromChangeProp(panel.own);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paints"] = double(paints.paints);
}
BENCHMARK(BM_oc_ctl_batch_own_echo);

} // namespace
