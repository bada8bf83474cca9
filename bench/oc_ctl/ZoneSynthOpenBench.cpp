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
#include "module/sampler/ZarizaZez.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelLayouts.h"
#include "oc_ctl/modpanels/sampler/ZCZonePanelTables.h"
#include "oc_ctl/modpanels/sampler/ZCZarizaZezCtlr.h"
#include "oc_ctl/modpanels/sampler/ZCZoneSynthCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "views/boxes/ZVBox.h"
#include "views/lists/ZVListView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <utility>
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

// Collapsing all of a sample kit's 32 parts: each part's collapse button set, the rows rearranged
// and the panel's body fitted in one pass; expanding them again between runs is left out of the
// timing. Against two sets of plain widgets: 32 shown row trees of the same layouts moved and
// resized to the same heights, every direct child of a row hidden (more hiding than the kit
// does); and a plain copy of the kit's own body replaying just the changes its collapse makes.
constexpr int kKitBenchParts = 32;

// What a collapse leaves to the event loop (deferred layouts, paints), named for a profile.
[[gnu::noinline]] void kitEventsAfterCollapse() { QCoreApplication::processEvents(); }

// A sample kit panel of 32 parts, set up as a stack sets up a panel it takes in, its body shown
// in a column so that the list lays out its rows for real.
struct KitBenchPanel {
    ostrel_bench::BenchInterface ui{32u << 20};
    std::unique_ptr<ostrel_oc_ctl::ZCModuleCtlr> made;
    ostrel_oc_ctl::ZCZarizaZezCtlr* kit = nullptr;
    QWidget column;

    KitBenchPanel()
    {
        ui.main->setModuleMeta(ostrel_module::ZarizaZez::createModuleMeta(ui.mm),
                               QString::fromLatin1(ostrel_module::ZarizaZez::kRefStr));
        ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("Kit 1"), QString::fromLatin1(ostrel_module::ZarizaZez::kName),
                                        QString::fromLatin1(ostrel_module::ZarizaZez::kRefStr),
                                        ostrel_base::EntityId{9, 3, 4, 1}, QStringLiteral("ZarizaZezProto"),
                                        ui.main.get()};
        made = ostrel_oc_ctl::ZCPanelClasses::make(QStringLiteral("ZCZarizaZezCtlr"), args);
        kit = dynamic_cast<ostrel_oc_ctl::ZCZarizaZezCtlr*>(made.get());
        if (!kit) return;
        kit->loadHeader();
        kit->setupBindings();
        kit->buffersAnnounced(kKitBenchParts);
        ui.domain->drainAutoreleasePool();
        column.resize(int(ostrel_oc_ctl::zonepanels::kKitPanelWidth), 6000);
        kit->bodyView()->setParent(&column);
        kit->bodyView()->show();
        column.show();
    }
    ~KitBenchPanel()
    {
        if (kit) kit->bodyView()->setParent(nullptr);
        made.reset();
        ui.domain->drainAutoreleasePool();
    }
    KitBenchPanel(const KitBenchPanel&) = delete;
    KitBenchPanel& operator=(const KitBenchPanel&) = delete;
};

void BM_oc_ctl_kit_collapse_all(benchmark::State& state)
{
    KitBenchPanel panel;
    ostrel_oc_ctl::ZCZarizaZezCtlr* kit = panel.kit;
    if (!kit) {
        state.SkipWithError("no kit panel");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        kit->expandAllBuffers();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        kit->collapseAllBuffers();
        // With argument 1, whatever the collapse left for the event loop (deferred layouts,
        // repaints) counts too; with 0 only the collapse itself.
        if (state.range(0) != 0) kitEventsAfterCollapse();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(kit->totalBodyHeight());
    }
    state.counters["parts"] = double(kit->numZones());
    state.counters["body"] = double(kit->totalBodyHeight());
    state.counters["bodyShown"] = kit->bodyView() && kit->bodyView()->isVisible() ? 1 : 0;
    state.counters["listRows"] = kit->bufferListView() ? double(kit->bufferListView()->height()) : -1;
}
BENCHMARK(BM_oc_ctl_kit_collapse_all)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The plain rows stacked at one height, their children shown only when tall enough; out of line
// and named, so that a profile can count it on its own.
[[gnu::noinline]] void kitPlainPlaceRows(QWidget& list, const std::vector<QWidget*>& rows, int height)
{
    int y = 0;
    for (QWidget* r : rows) {
        r->setGeometry(0, y, r->width(), height);
        for (QWidget* child : r->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setVisible(height > 40);
        y += height;
    }
    list.resize(list.width(), y);
}

// The timed step of the plain reference, alone under its own name for a profile.
[[gnu::noinline]] void kitPlainCollapseRows(QWidget& list, const std::vector<QWidget*>& rows)
{
    kitPlainPlaceRows(list, rows, int(ostrel_oc_ctl::zonepanels::kKitRowCollapsed));
}

void BM_oc_ctl_kit_collapse_all_plain_widgets(benchmark::State& state)
{
    ostrel_oc_ctl::registerZonePanelLayouts();
    std::unique_ptr<ostrel_oc_ctl::ZCLayout> row =
        ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(ostrel_oc_ctl::zonepanels::kKitBufferLayout));
    std::unique_ptr<ostrel_oc_ctl::ZCLayout> zone =
        ostrel_oc_ctl::ZCLayouts::load(QString::fromLatin1(ostrel_oc_ctl::zonepanels::kSkZoneLayout));
    QWidget list;
    list.resize(int(ostrel_oc_ctl::zonepanels::kKitPanelWidth), 6000);
    list.show();
    std::vector<QWidget*> rows;
    for (int p = 0; p < kKitBenchParts; ++p) {
        QWidget* r = zoneMirror(row->root(), &list);
        zoneMirror(zone->root(), r);
        rows.push_back(r);
    }
    // Rows made under a list already shown stay hidden until shown; the kit's rows are shown.
    if (std::getenv("KIT_PLAIN_HIDDEN_ROWS") == nullptr)
        for (QWidget* r : rows) r->show();
    for (auto _ : state) {
        state.PauseTiming();
        kitPlainPlaceRows(list, rows, int(ostrel_oc_ctl::zonepanels::kKitRowExpanded));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        kitPlainCollapseRows(list, rows);
        if (state.range(0) != 0) kitEventsAfterCollapse();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.height());
    }
    state.counters["parts"] = kKitBenchParts;
    state.counters["rowsShown"] = rows.front()->isVisible() ? 1 : 0;
}
BENCHMARK(BM_oc_ctl_kit_collapse_all_plain_widgets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the same change: a plain widget for every widget of the real kit's body, and the
// collapse replayed on them, each widget that the kit's collapse moves, resizes, hides or shows
// changed the same way and nothing else. What the kit's own collapse costs above this is its own.
struct KitPlainReplayWidget {
    QWidget* copy = nullptr;
    QRect expandedGeometry, collapsedGeometry;
    bool expandedHidden = false, collapsedHidden = false;
};

void kitReplayMirror(QWidget* source, QWidget* parent, std::vector<std::pair<QWidget*, QWidget*>>& pairs)
{
    auto* copy = new QWidget(parent);
    copy->setGeometry(source->geometry());
    if (source->isHidden()) copy->hide();
    pairs.emplace_back(source, copy);
    for (QWidget* child : source->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        kitReplayMirror(child, copy, pairs);
}

// Parents before children, as the tree was walked.
[[gnu::noinline]] void kitPlainReplay(const std::vector<KitPlainReplayWidget>& changed, bool collapse)
{
    for (const KitPlainReplayWidget& w : changed) {
        const QRect& g = collapse ? w.collapsedGeometry : w.expandedGeometry;
        if (w.copy->geometry() != g) w.copy->setGeometry(g);
        const bool hidden = collapse ? w.collapsedHidden : w.expandedHidden;
        if (w.copy->isHidden() != hidden) w.copy->setVisible(!hidden);
    }
}

[[gnu::noinline]] void kitPlainReplayCollapse(const std::vector<KitPlainReplayWidget>& changed)
{
    kitPlainReplay(changed, true);
}

void BM_oc_ctl_kit_collapse_all_plain_replay(benchmark::State& state)
{
    std::vector<KitPlainReplayWidget> changed;
    std::unique_ptr<QWidget> mirror;
    QWidget column;
    {
        KitBenchPanel panel;
        if (!panel.kit) {
            state.SkipWithError("no kit panel");
            return;
        }
        panel.kit->expandAllBuffers();
        QCoreApplication::processEvents();
        std::vector<std::pair<QWidget*, QWidget*>> pairs;
        mirror.reset(new QWidget);
        kitReplayMirror(panel.kit->bodyView(), mirror.get(), pairs);
        panel.kit->collapseAllBuffers();
        QCoreApplication::processEvents();
        std::vector<std::pair<QWidget*, QWidget*>> after;
        QWidget scratch;
        kitReplayMirror(panel.kit->bodyView(), &scratch, after);
        if (after.size() != pairs.size()) {
            state.SkipWithError("the kit's collapse changed its widget tree");
            return;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            KitPlainReplayWidget w{pairs[i].second, pairs[i].second->geometry(), after[i].second->geometry(),
                                   pairs[i].second->isHidden(), after[i].second->isHidden()};
            if (pairs[i].first != after[i].first) {
                state.SkipWithError("the kit's collapse reordered its widget tree");
                return;
            }
            if (w.expandedGeometry != w.collapsedGeometry || w.expandedHidden != w.collapsedHidden)
                changed.push_back(w);
        }
        state.counters["widgets"] = double(pairs.size());
    }
    column.resize(int(ostrel_oc_ctl::zonepanels::kKitPanelWidth), 6000);
    mirror->setParent(&column);
    mirror->show();
    column.show();
    for (auto _ : state) {
        state.PauseTiming();
        kitPlainReplay(changed, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        kitPlainReplayCollapse(changed);
        if (state.range(0) != 0) kitEventsAfterCollapse();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["changed"] = double(changed.size());
    mirror.reset();
}
BENCHMARK(BM_oc_ctl_kit_collapse_all_plain_replay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
