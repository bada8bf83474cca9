// A stack's preset list in the interface, 10 presets against 1,000, automatic MIDI assignment
// on: the arrival of the list (property 2001), one preset renamed (2017: the renumbering and the
// panel's reload) and one repaint of the preset panel's visible rows. A repaint draws the rows
// in view only, so the 1,000-preset repaint should cost about what the 10-preset one does.
#include "BenchInterface.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCGroupPresetCtlr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

// Each benchmark runs with 10 and with 1,000 presets. Without the environment variable the library
// chooses the number of iterations itself.
void fixedIterations(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(1000);
    if (const char* n = std::getenv("OC_CTL_PRESET_ITERATIONS")) b->Iterations(std::atoll(n));
}

struct PresetStack {
    explicit PresetStack(int count) : ui(64u << 20)
    {
        group = std::make_unique<ostrel_oc_ctl::ZCGroupCtlr>(ui.main.get(), nullptr, QStringLiteral("Stack"));
        group->setParent(ui.main.get());
        // The assignment settings are made before the first arrive(), so that the list already
        // comes in with automatic assignment on.
        group->updatePresetAutoAssign(1);
        group->updatePresetMidiAssignType(1);
        group->updatePresetMidiAssignNumber(0);
        list = ostrel_base::ArrayList::create(ui.mm, uint32_t(count + 1));
        // The same list is sent at every arrival, so a reference is held here until the
        // destructor, across the pool drain that ends each arrive().
        list->retain();
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QStringLiteral("Preset %1").arg(i).toUtf8();
            auto* d = ostrel_model::PresetDetail::create(ui.mm, ostrel_base::String::create(ui.mm, name.constData()), i);
            d->setLengthBeats(16);
            list->add(d);
        }
        panel = group->groupPresetCtlr();
        // A fixed size for both preset counts keeps the visible area equal, which the repaint
        // comparison rests on. Showing the panel and running the queue gets first-show work done
        // before any timing.
        panel->view()->resize(280, 480);
        panel->view()->show();
        QCoreApplication::processEvents();
        arrive();
    }
    ~PresetStack()
    {
        // The group goes first, while the list and the interface it was built on still exist.
        group.reset();
        list->release();
    }
    // Makes a new message around the kept list, then drains the pool so that temporaries do not
    // gather over the iterations. The drain is part of the measured time.
    void arrive()
    {
        group->handleEvent(ostrel_event::PropertyChangedMessage::create(ui.mm, ostrel_base::EntityId{}, ostrel_base::EntityId{},
                                                                        2001, nullptr, list));
        ui.domain->drainAutoreleasePool();
    }

    // Declared first so that it is destroyed last, after the group that uses its main controller.
    ostrel_bench::BenchInterface ui;
    std::unique_ptr<ostrel_oc_ctl::ZCGroupCtlr> group;
    ostrel_oc_ctl::ZCGroupPresetCtlr* panel = nullptr;
    ostrel_base::ArrayList* list = nullptr;
};

void BM_oc_ctl_preset_list_arrival(benchmark::State& state)
{
    PresetStack stack(int(state.range(0)));
    // The constructor has delivered the list once already, so this times a repeat arrival over an
    // equal list and not the first filling.
    for (auto _ : state) stack.arrive();
}
BENCHMARK(BM_oc_ctl_preset_list_arrival)->Apply(fixedIterations);

void BM_oc_ctl_preset_list_rename(benchmark::State& state)
{
    PresetStack stack(int(state.range(0)));
    // Index 9 or 999: the rename hits the end of the list.
    const int32_t last = int32_t(state.range(0)) - 1;
    ostrel_base::MemoryManager* mm = stack.ui.mm;
    int n = 0;
    for (auto _ : state) {
        // The number cycles through 1 to 7 and 0, so each name differs from the one before while
        // its length stays the same.
        const QByteArray name = QStringLiteral("Renamed %1").arg(++n & 7).toUtf8();
        auto* d = ostrel_model::PresetDetail::create(mm, ostrel_base::String::create(mm, name.constData()), last);
        d->setLengthBeats(16);
        // The preset's index travels as the key and its new detail as the value, unlike 2001,
        // which has no key and carries the whole list.
        stack.group->handleEvent(ostrel_event::PropertyChangedMessage::create(
            mm, ostrel_base::EntityId{}, ostrel_base::EntityId{}, 2017, ostrel_base::Integer::create(mm, last), d));
        stack.ui.domain->drainAutoreleasePool();
    }
}
BENCHMARK(BM_oc_ctl_preset_list_rename)->Apply(fixedIterations);

void BM_oc_ctl_preset_list_repaint(benchmark::State& state)
{
    PresetStack stack(int(state.range(0)));
    QWidget* viewport = stack.panel->presetScrollView()->viewport();
    // grab() renders the viewport straight into a pixmap of its own size, without waiting for a
    // paint event from the queue.
    for (auto _ : state) benchmark::DoNotOptimize(viewport->grab());
    // Counts the presets in the panel, not the rows drawn.
    state.counters["rows"] = double(stack.panel->numPresets());
}
BENCHMARK(BM_oc_ctl_preset_list_repaint)->Apply(fixedIterations);

} // namespace
