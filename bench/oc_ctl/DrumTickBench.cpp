// A playing drum panel of sixteen 64-step tracks gets a batch at every interface tick (30 Hz):
// the current step and, when a track changed, its 64 velocities. BM_oc_ctl_drum_tick applies one
// such batch (track 12, parameter 729) through the real panel (its parameter reactions, then the
// binding controller), BM_oc_ctl_drum_tick_direct sets the same values on the same rows by tag
// (the step on the step strip's rows and on the sixteen track rows, the velocities on track 12's
// row); the ratio of the two is the panel's cost over the kit's.
//
// Counters: heap calls of one batch; BM_oc_ctl_drum_paint shows the panel with all sixteen tracks
// and records the paint regions: the widest region a step change repaints in a row, in step
// columns (two expected: the old and the new step), and the track rows a velocity batch of one
// track repaints (one expected).
//
// Instructions, each phase in a function of its own:
//
//   OC_CTL_DRUM_ITERATIONS=200 valgrind --tool=callgrind
//       --toggle-collect='*drumBenchTickPanel*' --toggle-collect='*drumBenchTickDirect*'
//       ./bench_oc_ctl_drum_tick --benchmark_filter='tick'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep drumBenchTick
//
// Each function's inclusive count divided by the iterations is the cost of one batch.
#include "BenchInterface.h"

#include "support/AllocCounter.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "model/framework/ModuleMeta.h"
#include "module/sequencer/DrumSeq.h"
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCDrumSeqCtlr;

constexpr int32_t kDrumBenchSteps = 64;
constexpr int32_t kDrumBenchTrack = 11; // track 12, parameter 729

void drumBenchIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_DRUM_ITERATIONS")) b->Iterations(std::atoll(n));
}

// The panel on its own interface domain with the drum sequencer's definitions, sixteen tracks
// of 64 steps shown.
class DrumBenchPanel : public ostrel_bench::BenchInterface {
public:
    DrumBenchPanel() : BenchInterface(8u << 20)
    {
        main->setModuleMeta(ostrel_module::DrumSeq::createModuleMeta(mm),
                            QString::fromLatin1(ostrel_module::DrumSeq::kRefStr));
        panel = std::make_unique<ZCDrumSeqCtlr>(QStringLiteral("Drums"), QString::fromLatin1(ostrel_module::DrumSeq::kName),
                                                QString::fromLatin1(ostrel_module::DrumSeq::kRefStr),
                                                ostrel_base::EntityId{9, 3, 3, 1}, main.get());
        panel->setupBindings();
        panel->setModuleSize(ZCDrumSeqCtlr::kMaxTracks);
        panel->setSeqSize(kDrumBenchSteps);
        panel->resizeSeqScrollViewNumCols(kDrumBenchSteps);
        batch = ostrel_base::ParamValueArray::create(mm, 0, 4 * (kDrumBenchSteps + 1));
        const int32_t sender = int32_t(uint32_t(panel->senderRef() + 1));
        batch->addInt(186);
        batch->addInt(0);
        batch->addInt(0);
        batch->addInt(sender);
        const int32_t velocity = int32_t(ZCDrumSeqCtlr::velocityParamIdForTrack(kDrumBenchTrack));
        for (int32_t s = 0; s < kDrumBenchSteps; ++s) {
            batch->addInt(velocity);
            batch->addInt(s);
            batch->addFloat(0.5f);
            batch->addInt(sender);
        }
        stepRows_ = stepRows();
        domain->drainAutoreleasePool();
    }
    ~DrumBenchPanel()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        batch->release();
        panel.reset();
    }
    DrumBenchPanel(const DrumBenchPanel&) = delete;
    DrumBenchPanel& operator=(const DrumBenchPanel&) = delete;

    // The next tick: the sequence one step on (within `span` steps), every velocity a little different.
    void nextTick(int32_t tick, int32_t span = kDrumBenchSteps)
    {
        batch->setValue(2, ostrel_base::ParamValue::fromInt(tick % span));
        for (int32_t s = 0; s < kDrumBenchSteps; ++s)
            batch->setValue(uint32_t(4 * (s + 1) + 2),
                            ostrel_base::ParamValue::fromFloat(float((tick + s) % 10) * 0.1f));
    }
    // The same values straight into the rows, by the tags the panel gave them.
    void setDirectly()
    {
        const int32_t curr = batch->getValue(2).getInt();
        for (ostrel_views::ZVRow* row : stepRows_)
            row->setIntValueForTag(curr, row->currStepTag());
        ostrel_views::ZVSliderRow2* track = panel->drumRow(kDrumBenchTrack);
        const int32_t tag = track->tag();
        for (int32_t s = 0; s < kDrumBenchSteps; ++s)
            track->setFloatValueIndexForTag(batch->getValue(uint32_t(4 * (s + 1) + 2)).getFloat(), s, tag);
    }
    // The rows that show the playing step: the strip's step labels and gate row, and the tracks.
    std::vector<ostrel_views::ZVRow*> stepRows() const
    {
        std::vector<ostrel_views::ZVRow*> rows{panel->stepLabelRow(), panel->gateRow()};
        for (int32_t t = 0; t < ZCDrumSeqCtlr::kMaxTracks; ++t)
            rows.push_back(panel->drumRow(t));
        return rows;
    }

    std::unique_ptr<ZCDrumSeqCtlr> panel;
    ostrel_base::ParamValueArray* batch = nullptr;

private:
    std::vector<ostrel_views::ZVRow*> stepRows_;
};

// Two functions of their own, so that callgrind counts each side apart (never inlined into the
// benchmark loop; their bodies differ, so no two are folded).
__attribute__((noinline)) void drumBenchTickPanel(DrumBenchPanel& p)
{
    p.panel->updateParamsFromChangeProp(p.batch);
    benchmark::ClobberMemory();
}
__attribute__((noinline)) void drumBenchTickDirect(DrumBenchPanel& p)
{
    p.setDirectly();
    benchmark::ClobberMemory();
}

void BM_oc_ctl_drum_tick(benchmark::State& state)
{
    DrumBenchPanel p;
    p.nextTick(1);
    {
        ostrel_test::AllocCounter counter;
        drumBenchTickPanel(p);
        state.counters["heap_calls"] = double(counter.counts().heap());
    }
    int32_t tick = 2;
    for (auto _ : state) {
        state.PauseTiming();
        p.nextTick(tick++);
        state.ResumeTiming();
        drumBenchTickPanel(p);
    }
    state.counters["values"] = double(kDrumBenchSteps + 1);
}
BENCHMARK(BM_oc_ctl_drum_tick)->Apply(drumBenchIterations);

void BM_oc_ctl_drum_tick_direct(benchmark::State& state)
{
    DrumBenchPanel p;
    int32_t tick = 2;
    for (auto _ : state) {
        state.PauseTiming();
        p.nextTick(tick++);
        state.ResumeTiming();
        drumBenchTickDirect(p);
    }
}
BENCHMARK(BM_oc_ctl_drum_tick_direct)->Apply(drumBenchIterations);

// The paint regions each row gets, by row, between two resets.
class DrumBenchPaints : public QObject {
public:
    std::map<QObject*, QRegion> regions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) regions[watched] += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

void drumBenchSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The shown panel: a step change repaints the old and the new step's columns of each row that
// shows the step; the velocity batch of one track repaints that track's row and no other. The
// steps stay within the sixteen columns in view (those outside get no paint events at all); the
// wrap from 15 to 0 is among them.
void BM_oc_ctl_drum_paint(benchmark::State& state)
{
    DrumBenchPanel p;
    QWidget* window = p.panel->bodyView();
    window->show();
    drumBenchSettle();
    DrumBenchPaints paints;
    for (ostrel_views::ZVRow* row : p.stepRows())
        row->installEventFilter(&paints);
    double widestCols = 0, stepRowsPainted = 0, velocityRowsPainted = 0, velocityOthers = 0;
    int32_t tick = 1;
    const double cell = double(p.panel->drumRow(0)->cellWidth());
    for (auto _ : state) {
        // A step change alone.
        const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(tick++ % 16);
        p.panel->updateParamId(186, 0, &v, 0);
        drumBenchSettle();
        for (const auto& entry : paints.regions)
            for (const QRect& r : entry.second)
                widestCols = std::max(widestCols, double(r.width()) / cell);
        stepRowsPainted = std::max(stepRowsPainted, double(paints.regions.size()));
        paints.regions.clear();
        // The velocities of one track alone.
        p.nextTick(tick);
        for (int32_t s = 0; s < kDrumBenchSteps; ++s) {
            const ostrel_base::ParamValue vel = p.batch->getValue(uint32_t(4 * (s + 1) + 2));
            p.panel->updateParamId(ZCDrumSeqCtlr::velocityParamIdForTrack(kDrumBenchTrack), uint32_t(s), &vel, 0);
        }
        drumBenchSettle();
        velocityRowsPainted = std::max(velocityRowsPainted, double(paints.regions.size()));
        for (const auto& entry : paints.regions)
            if (entry.first != p.panel->drumRow(kDrumBenchTrack)) ++velocityOthers;
        paints.regions.clear();
    }
    state.counters["widest_cols"] = widestCols;
    state.counters["step_rows_painted"] = stepRowsPainted;
    state.counters["velocity_rows_painted"] = velocityRowsPainted;
    state.counters["velocity_other_rows"] = velocityOthers;
}
BENCHMARK(BM_oc_ctl_drum_paint)->Iterations(40);

} // namespace
