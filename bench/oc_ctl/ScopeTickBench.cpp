// The interface's tick with LFO panels playing: the application started as a user starts it (the
// null audio device, a new project, its window on the offscreen screen), LFOs added to the shown
// stack and set running on their own switch at 8 Hz, then ticked once per interval of the pump
// (33 ms): the domain's events delivered and handled (each LFO's output value among them, which
// each panel pushes into its scope), the shown stack's panels animated (each scope redraws only
// after a new point), then Qt's queue, repaints included. BM_oc_ctl_scope_tick/0 ticks the same
// window without LFOs; BM_oc_ctl_scope_tick/16 with sixteen. The sixteen scopes' tick should stay
// within three times the tick without them.
//
// The waits between ticks are outside the timing. Counters: the ticks, the output values the
// scopes took during the run (about one a panel a tick while the engine keeps pace) and the
// scopes' paints.
#include "support/TestEnv.h"

#include "base/EntityId.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "oc_ctl/modpanels/modulation/ZCLfoCtlrs.h"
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
#include "views/displays/ZVWaveform.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCLfoCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCStackCtlr;

bool scopeBenchRunUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// The application on the null device with a new project, for the life of one benchmark.
class ScopeBenchApp {
public:
    ScopeBenchApp()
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
        ready_ = scopeBenchRunUntil([&] {
            ZCSessionCtlr* s = ctlr_->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr_->appState() == ZCAppCtlr::kStateIdle &&
                   s->transportCtlr()->clockEid() != ostrel_base::EntityId{} && stack();
        });
    }
    ~ScopeBenchApp()
    {
        app_.reset();
        ostrel_plat::AudioDeviceLister::install(previous_);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    ScopeBenchApp(const ScopeBenchApp&) = delete;
    ScopeBenchApp& operator=(const ScopeBenchApp&) = delete;

    bool ready() const { return ready_; }
    ZCAppCtlr* ctlr() const { return ctlr_; }
    ZCStackCtlr* stack() const
    {
        ZCSessionCtlr* s = ctlr_->projects()->currentSessionCtlr();
        ostrel_oc_ctl::ZCGroupCtlr* g = s && s->rackCtlr() ? s->rackCtlr()->currGroupCtlr() : nullptr;
        return g ? g->stackCtlr() : nullptr;
    }
    // Adds `count` LFOs to the shown stack as the module menu does, and sets each running on its
    // own switch at 8 Hz; answers their panels once their scopes take values.
    std::vector<ZCLfoCtlr*> addRunningLfos(int count)
    {
        ZCStackCtlr* s = stack();
        const int32_t before = s->numModuleCtlrs();
        ostrel_oc_ctl::ZCGroupCtlr* group = ctlr_->projects()->currentSessionCtlr()->rackCtlr()->currGroupCtlr();
        for (int i = 0; i < count; ++i) {
            auto* command = ostrel_event::ModelEditCommand::create1201(
                ctlr_->memoryManagerPtr(), ctlr_->selfEid(), ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
                ostrel_base::String::create(ctlr_->memoryManagerPtr(), "Ostl_Lfo"), group->groupEid(), 0);
            app_->bootstrap()->getInterface()->postEvent(command);
        }
        std::vector<ZCLfoCtlr*> lfos;
        if (!scopeBenchRunUntil([&] { return s->numModuleCtlrs() >= before + count; })) return {};
        for (int32_t i = 0; i < s->numModuleCtlrs(); ++i)
            if (auto* p = dynamic_cast<ZCLfoCtlr*>(s->moduleCtlrAt(i))) lfos.push_back(p);
        if (!scopeBenchRunUntil([&] {
                return std::all_of(lfos.begin(), lfos.end(), [](ZCLfoCtlr* p) { return p->paramMetaForParamId(143); });
            }))
            return {};
        for (ZCLfoCtlr* p : lfos) {
            p->setIntParam(1, 143, 0);
            p->setIntParam(0, 126, 0);
            p->setFloatParam(8.0f, 127, 0);
            p->setIntParam(1, 150, 0);
        }
        const bool playing = scopeBenchRunUntil([&] {
            return std::all_of(lfos.begin(), lfos.end(), [](ZCLfoCtlr* p) { return scopeValues(p) > 10; });
        });
        return playing ? lfos : std::vector<ZCLfoCtlr*>{};
    }
    static int scopeValues(ZCLfoCtlr* p)
    {
        const std::vector<float> v = p->scope()->valuesInOrder();
        return int(std::count_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }));
    }

private:
    ostrel_test::ScopedHome home_;
    ostrel_plat::SystemAudioDevices devices_;
    ostrel_plat::AudioDeviceLister* previous_ = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app_;
    ZCAppCtlr* ctlr_ = nullptr;
    bool ready_ = false;
};

// Counts the paints of the scopes.
class ScopePaints : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One tick: what the pump's timer runs (events, then the shown stack's animation), then
// whatever it left in Qt's queue (the scopes' repaints).
__attribute__((noinline, noipa)) void scopeBenchTick(ZCAppCtlr* ctlr)
{
    ctlr->handleDomainEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    benchmark::ClobberMemory();
}

void fixedTicks(benchmark::internal::Benchmark* b)
{
    const char* n = std::getenv("OC_CTL_SCOPE_TICKS");
    b->Iterations(n ? std::atoll(n) : 90);
}

void BM_oc_ctl_scope_tick(benchmark::State& state)
{
    const int count = int(state.range(0));
    ScopeBenchApp app;
    if (!app.ready()) {
        state.SkipWithError("the application did not start with its project");
        return;
    }
    std::vector<ZCLfoCtlr*> lfos;
    if (count > 0) {
        lfos = app.addRunningLfos(count);
        if (int(lfos.size()) != count) {
            state.SkipWithError("the LFOs did not play");
            return;
        }
    }
    ScopePaints paints;
    for (ZCLfoCtlr* p : lfos) p->scope()->installEventFilter(&paints);
    // Warm-up ticks, uncounted: the first drawing of each text fills Qt's caches.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ZCAppCtlr::kTickMs));
        scopeBenchTick(app.ctlr());
    }
    paints.paints = 0;
    int valuesBefore = 0;
    for (ZCLfoCtlr* p : lfos) valuesBefore += ScopeBenchApp::scopeValues(p);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(ZCAppCtlr::kTickMs));
        state.ResumeTiming();
        scopeBenchTick(app.ctlr());
    }
    int valuesAfter = 0;
    for (ZCLfoCtlr* p : lfos) valuesAfter += ScopeBenchApp::scopeValues(p);
    state.counters["ticks"] = double(state.iterations());
    // The rings are one value a pixel column: once full the count stays, so this says how many
    // new columns filled during the run only until then.
    state.counters["scope_values"] = double(valuesAfter - valuesBefore);
    state.counters["scope_paints"] = double(paints.paints);
    for (ZCLfoCtlr* p : lfos) p->setIntParam(0, 150, 0);
}
BENCHMARK(BM_oc_ctl_scope_tick)->Arg(0)->Arg(16)->Apply(fixedTicks)->Unit(benchmark::kMicrosecond);

} // namespace
