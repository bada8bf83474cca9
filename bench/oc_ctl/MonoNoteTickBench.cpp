// A playing 64-step MonoNote panel gets a batch at every interface tick (30 Hz): the current step
// and the 64 gate lengths. BM_oc_ctl_mononote_tick applies one such batch through the real panel
// (its parameter reactions, then the binding controller), BM_oc_ctl_mononote_tick_direct sets the
// same values on the same rows by tag; the ratio of the two is the panel's cost over the kit's.
// Counters: heap calls of one batch; the widest region a current-step change repaints in a row,
// in step columns (two expected: the old and the new step); heap calls of a size change to 512
// steps followed by the strip's resize (the rows' own arrays only, nothing per step).
#include "BenchInterface.h"

#include "support/AllocCounter.h"

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/steps/ZVGateRow2.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using ostrel_oc_ctl::ZCMonoNoteCtlr;

constexpr int32_t kSteps = 64;

void fixedIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv("OC_CTL_MONONOTE_ITERATIONS")) b->Iterations(std::atoll(n));
}

// The panel on its own interface domain, with the definitions the batch names.
class MonoNoteBenchPanel : public ostrel_bench::BenchInterface {
public:
    MonoNoteBenchPanel() : BenchInterface(1u << 22)
    {
        main->setModuleMeta(meta(), QStringLiteral("Ostl_MonoNote"));
        panel = std::make_unique<ZCMonoNoteCtlr>(QStringLiteral("Mono"), QStringLiteral("MonoNote"),
                                                 QStringLiteral("Ostl_MonoNote"), ostrel_base::EntityId{9, 3, 3, 1},
                                                 main.get());
        panel->setupBindings();
        panel->setSeqSize(kSteps);
        panel->resizeSeqScrollViewNumCols(kSteps);
        batch = ostrel_base::ParamValueArray::create(mm, 0, 4 * (kSteps + 1));
        const int32_t sender = int32_t(uint32_t(panel->senderRef() + 1));
        batch->addInt(186);
        batch->addInt(0);
        batch->addInt(0);
        batch->addInt(sender);
        for (int32_t s = 0; s < kSteps; ++s) {
            batch->addInt(238);
            batch->addInt(s);
            batch->addFloat(0.5f);
            batch->addInt(sender);
        }
        domain->drainAutoreleasePool();
    }
    ~MonoNoteBenchPanel()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        batch->release();
        panel.reset();
    }
    // The next tick: the sequence one step on, every gate length a little different.
    void nextTick(int32_t tick)
    {
        batch->setValue(2, ostrel_base::ParamValue::fromInt(tick % kSteps));
        for (int32_t s = 0; s < kSteps; ++s)
            batch->setValue(uint32_t(4 * (s + 1) + 2), ostrel_base::ParamValue::fromFloat(float((tick + s) % 10) * 0.1f));
    }
    // The same values straight into the rows, by the tags the panel gave them.
    void setDirectly()
    {
        const int32_t curr = batch->getValue(2).getInt();
        for (ostrel_views::ZVRow* row : rows())
            row->setIntValueForTag(curr, row->currStepTag());
        ostrel_views::ZVGateRow2* gate = panel->gateRow();
        const int32_t tag = gate->tag();
        for (int32_t s = 0; s < kSteps; ++s)
            gate->setFloatValueIndexForTag(batch->getValue(uint32_t(4 * (s + 1) + 2)).getFloat(), s, tag);
    }
    std::vector<ostrel_views::ZVRow*> rows() const
    {
        return {panel->stepLabelRow(), panel->pitchRow(), panel->gateRow(), panel->controlRow()};
    }

    std::unique_ptr<ZCMonoNoteCtlr> panel;
    ostrel_base::ParamValueArray* batch = nullptr;

private:
    ostrel_model::ModuleMeta* meta()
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
};

// The widest dirty rectangle of each paint event, by widget.
class PaintWidths : public QObject {
public:
    double widest = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                widest = std::max(widest, double(r.width()));
        return QObject::eventFilter(watched, event);
    }
};

void BM_oc_ctl_mononote_tick(benchmark::State& state)
{
    MonoNoteBenchPanel p;
    p.nextTick(1);
    {
        ostrel_test::AllocCounter counter;
        p.panel->updateParamsFromChangeProp(p.batch);
        state.counters["heap_calls"] = double(counter.counts().heap());
    }
    int32_t tick = 2;
    for (auto _ : state) {
        state.PauseTiming();
        p.nextTick(tick++);
        state.ResumeTiming();
        p.panel->updateParamsFromChangeProp(p.batch);
    }
    state.counters["values"] = double(kSteps + 1);
}
BENCHMARK(BM_oc_ctl_mononote_tick)->Apply(fixedIterations);

void BM_oc_ctl_mononote_tick_direct(benchmark::State& state)
{
    MonoNoteBenchPanel p;
    int32_t tick = 2;
    for (auto _ : state) {
        state.PauseTiming();
        p.nextTick(tick++);
        state.ResumeTiming();
        p.setDirectly();
    }
}
BENCHMARK(BM_oc_ctl_mononote_tick_direct)->Apply(fixedIterations);

// A step change on the shown panel repaints the old and the new step's columns of each row.
void BM_oc_ctl_mononote_step_paint(benchmark::State& state)
{
    MonoNoteBenchPanel p;
    QWidget* window = p.panel->bodyView();
    window->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    PaintWidths widths;
    for (ostrel_views::ZVRow* row : p.rows())
        row->installEventFilter(&widths);
    int32_t step = 0;
    for (auto _ : state) {
        const ostrel_base::ParamValue v = ostrel_base::ParamValue::fromInt(++step % kSteps);
        p.panel->updateParamId(186, 0, &v, 0);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["widest_cols"] = widths.widest / double(p.panel->gateRow()->cellWidth());
}
BENCHMARK(BM_oc_ctl_mononote_step_paint)->Iterations(200);

// A size change to 512 steps and the strip's resize: heap calls, against the 4 slider rows and 3
// flag rows whose arrays grow.
void BM_oc_ctl_mononote_resize_512(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<MonoNoteBenchPanel>();
        state.ResumeTiming();
        ostrel_test::AllocCounter counter;
        p->panel->setSeqSize(512);
        p->panel->resizeSeqScrollViewNumCols(512);
        state.counters["heap_calls"] = double(counter.counts().heap());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_oc_ctl_mononote_resize_512)->Iterations(3);

} // namespace
