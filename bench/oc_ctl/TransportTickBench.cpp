// The interface's tick with a project open: the application started as a user starts it (the
// null audio device, a new project of one stack beside the clock stack, its window on the
// offscreen screen), then ticked once per interval of the pump (33 ms): the domain's events
// delivered and handled (the clock's batches among them, which move the bar's boxes), then Qt's
// queue, repaints included. BM_oc_ctl_transport_tick/0/1 ticks with the clock stopped,
// BM_oc_ctl_transport_tick/1/1 with it running; with the bar updating once per tick from the
// clock's batches, a running tick should cost no more than twice a stopped one. The second
// argument 0 holds the CPU label still (the bar stops following the engine's load) for a figure
// of the clock's work alone: under callgrind the slowed engine's load changes the label far more
// often than at full speed, and more while the clock runs.
//
// The waits between ticks are outside the timing and outside the counted functions. Counters:
// the bars the bar box moved on during the run (0 stopped), the ticks, the paints of the bar's
// widgets and, apart, of its CPU label and of the rest of the window. Under callgrind the engine runs many times slower, so
// its load (the CPU label's text) changes far more often than it does at full speed; the
// label's paints say how much of a figure that is.
//
// Instructions of the interface thread alone (the engine renders on a thread of its own):
//
//   OC_CTL_TRANSPORT_TICKS=60 valgrind --tool=callgrind --separate-threads=yes
//       --toggle-collect='*transportBenchTickStopped*' --toggle-collect='*transportBenchTickRunning*'
//       ./bench_oc_ctl_transport_tick
//   callgrind_annotate --inclusive=yes callgrind.out.<pid>-01 | grep transportBenchTick
//
// Each function's inclusive count divided by the ticks is the cost of one tick.
#include "support/TestEnv.h"

#include "base/EntityId.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "oc_ctl/modpanels/modulation/ZCGrooveClockCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "views/controls/ZVNumberBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCTransportCtlr;

// The application on the null device with a new project, for the life of one benchmark.
class TransportBenchApp {
public:
    TransportBenchApp()
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previous_ = ostrel_plat::AudioDeviceLister::install(&devices_);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app_ = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        if (!app_) return;
        ctlr_ = app_->controller();
        ready_ = runUntil([&] {
            ZCSessionCtlr* s = ctlr_->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr_->appState() == ZCAppCtlr::kStateIdle &&
                   s->transportCtlr()->clockEid() != ostrel_base::EntityId{} && barBox(s) &&
                   barBox(s)->intValue() >= 1;
        });
        if (ready_) bar_ = ctlr_->projects()->currentSessionCtlr()->transportCtlr();
    }
    ~TransportBenchApp()
    {
        app_.reset();
        ostrel_plat::AudioDeviceLister::install(previous_);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    TransportBenchApp(const TransportBenchApp&) = delete;
    TransportBenchApp& operator=(const TransportBenchApp&) = delete;

    bool ready() const { return ready_; }
    ZCAppCtlr* ctlr() const { return ctlr_; }
    ZCTransportCtlr* bar() const { return bar_; }
    int32_t barValue() const { return barBox(ctlr_->projects()->currentSessionCtlr())->intValue(); }

    // Starts the clock from the bar and waits until the bar box moved on, so that the ticks
    // counted afterwards carry the clock's batches.
    bool startClock()
    {
        const int32_t first = barValue();
        bar_->toggleTransport();
        return runUntil([&] { return barValue() > first; }, 60000);
    }
    // Shows the stack that holds the master clock's panel, as a user picks its tab.
    bool showClockStack()
    {
        ostrel_oc_ctl::ZCRackCtlr* rack = ctlr_->projects()->currentSessionCtlr()->rackCtlr();
        for (int32_t i = 0; rack && i < rack->numGroups(); ++i) {
            ostrel_oc_ctl::ZCGroupCtlr* g = rack->groupCtlrAtIndex(i);
            ostrel_oc_ctl::ZCStackCtlr* s = g ? g->stackCtlr() : nullptr;
            if (!s || !dynamic_cast<ostrel_oc_ctl::ZCGrooveClockCtlr*>(s->getModuleCtlrForModId(bar_->clockEid())))
                continue;
            rack->showGroupStack(i, true);
            settle(300);
            return rack->currGroupCtlr() == g;
        }
        return false;
    }
    // Qt's queue and the pump between ticks, for a settling period.
    static void settle(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

private:
    static ostrel_views::ZVNumberBox* barBox(ZCSessionCtlr* s)
    {
        QWidget* w = s && s->transportCtlr() ? s->transportCtlr()->widget(QStringLiteral("barValueNumBox")) : nullptr;
        return dynamic_cast<ostrel_views::ZVNumberBox*>(w);
    }
    static bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (done()) return true;
        }
        return false;
    }

    ostrel_test::ScopedHome home_;
    ostrel_plat::SystemAudioDevices devices_;
    ostrel_plat::AudioDeviceLister* previous_ = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app_;
    ZCAppCtlr* ctlr_ = nullptr;
    ZCTransportCtlr* bar_ = nullptr;
    bool ready_ = false;
};

// One tick: what the pump's timer runs, then whatever it left in Qt's queue (repaints of the
// boxes it changed). Two functions of their own, so that callgrind counts each phase apart
// (noipa: identical bodies would otherwise be folded into one).
void tickOnce(ZCAppCtlr* ctlr)
{
    ctlr->handleDomainEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}
__attribute__((noinline, noipa)) void transportBenchTickStopped(ZCAppCtlr* ctlr)
{
    tickOnce(ctlr);
    benchmark::ClobberMemory();
}
__attribute__((noinline, noipa)) void transportBenchTickRunning(ZCAppCtlr* ctlr)
{
    tickOnce(ctlr);
    benchmark::ClobberMemory();
}

// Counts the paints of the session window's widgets: the bar's own widgets, apart from them its
// CPU label (whose text follows the engine's load, which under callgrind is the slowed engine's),
// and every other widget of the window (the rack's panels: nothing there changes while the clock
// runs, so a paint there is a left-over of the start-up, not part of a tick).
class TransportBenchPaints : public QObject {
public:
    void watch(QWidget* window, QWidget* bar, QWidget* cpu)
    {
        cpu_ = cpu;
        watchTree(window);
        for (QWidget* w : bar->findChildren<QWidget*>()) barWidgets_.insert(w);
        barWidgets_.insert(bar);
    }
    int bar = 0;
    int cpu = 0;
    int other = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        if (watched == cpu_)
            ++cpu;
        else if (barWidgets_.count(watched))
            ++bar;
        else
            ++other;
        return false;
    }

private:
    void watchTree(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    QObject* cpu_ = nullptr;
    std::set<QObject*> barWidgets_;
};

void fixedTicks(benchmark::internal::Benchmark* b)
{
    const char* n = std::getenv("OC_CTL_TRANSPORT_TICKS");
    b->Iterations(n ? std::atoll(n) : 60);
}

// The ticks of one benchmark; with `clockPanel` the rack shows the clock's own stack, whose
// master clock panel takes the clock's batches too (its bar and beat boxes move with the bar's).
void runTransportTicks(benchmark::State& state, bool clockPanel)
{
    const bool running = state.range(0) != 0;
    TransportBenchApp app;
    if (!app.ready()) {
        state.SkipWithError("the application did not start with its project");
        return;
    }
    if (clockPanel && !app.showClockStack()) {
        state.SkipWithError("the clock's panel is not there");
        return;
    }
    if (running && !app.startClock()) {
        state.SkipWithError("the clock did not run");
        return;
    }
    if (state.range(1) == 0)
        app.bar()->unsubscribeToPropertyChange(ZCTransportCtlr::kPropCpuLoad, app.ctlr()->engineEid());
    TransportBenchApp::settle(300);
    // Warm-up ticks, uncounted: the first drawing of each text and box fills Qt's caches, which
    // would otherwise weigh on whichever phase runs first in the process. Under callgrind the
    // window's start-up repaints can still be pending after that: the warm-up goes on until ten
    // ticks in a row paint nothing outside the bar.
    TransportBenchPaints paints;
    paints.watch(app.ctlr()->projects()->currentSessionCtlr()->window(), app.bar()->view(),
                 app.bar()->widget(QStringLiteral("cpuLabel")));
    int quiet = 0;
    for (int i = 0; i < 600 && (i < 15 || quiet < 10); ++i) {
        const int before = paints.other;
        std::this_thread::sleep_for(std::chrono::milliseconds(ZCAppCtlr::kTickMs));
        tickOnce(app.ctlr());
        quiet = paints.other == before ? quiet + 1 : 0;
    }
    const int32_t firstBar = app.barValue();
    paints.bar = paints.cpu = paints.other = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(ZCAppCtlr::kTickMs));
        state.ResumeTiming();
        if (running)
            transportBenchTickRunning(app.ctlr());
        else
            transportBenchTickStopped(app.ctlr());
    }
    state.counters["bars_moved"] = double(app.barValue() - firstBar);
    state.counters["ticks"] = double(state.iterations());
    state.counters["bar_paints"] = double(paints.bar);
    state.counters["cpu_paints"] = double(paints.cpu);
    state.counters["other_paints"] = double(paints.other);
    if (running) app.bar()->toggleTransport();
}

void BM_oc_ctl_transport_tick(benchmark::State& state) { runTransportTicks(state, false); }
BENCHMARK(BM_oc_ctl_transport_tick)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Apply(fixedTicks)
    ->Unit(benchmark::kMicrosecond);

// The same ticks with the master clock panel shown: BM_oc_ctl_transport_tick_clock_panel/1 against
// BM_oc_ctl_transport_tick/1/1 is what the panel adds to a running tick.
void BM_oc_ctl_transport_tick_clock_panel(benchmark::State& state) { runTransportTicks(state, true); }
BENCHMARK(BM_oc_ctl_transport_tick_clock_panel)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Apply(fixedTicks)
    ->Unit(benchmark::kMicrosecond);

} // namespace
