// The add-modulation sheet on a stack with a 512-step control sequencer: the application started
// as a user starts it (the null audio device, a new project, its window on the offscreen
// screen), a control sequencer added to the shown stack and grown to 512 steps, then each
// iteration runs the sheet's free form for the stack as the Stack menu does: the sequencer
// chosen as the target module, its step values as the parameter (512 values: the index box
// stops at 128), and the sheet cancelled. The sequencer's parameter menu is the panel's own,
// built the first time it is asked for and then kept, so however many times the sheet runs it is
// built once.
//
// Counters: "param_menus_built", the distinct parameter menus the sheet showed over the whole
// run (1 when the menu is built once), "param_menu_items" (its rows) and "index_max" (the index
// box's maximum). Under callgrind (ctest label "valgrind") a single run counts the instructions
// of one sheet; OC_CTL_ADD_MOD_SHEET_RUNS sets the number of runs.
#include "oc_ctl/windows/DialogScript.h"
#include "support/TestEnv.h"

#include "base/EntityId.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "oc_ctl/panel/ZCAddModulationCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDialog>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using ostrel_oc_ctl::ZCAddModulationCtlr;
using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCStackCtlr;

constexpr uint32_t kAddModSeqSizeParam = 198;
constexpr uint32_t kAddModStepValueParam = 21;
constexpr int32_t kAddModSteps = 512;

bool addModBenchRunUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// The application on the null device with a new project and a 512-step control sequencer in
// the shown stack, for the life of one benchmark.
class AddModSheetBenchApp {
public:
    AddModSheetBenchApp()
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
        if (!addModBenchRunUntil([&] {
                ZCSessionCtlr* s = ctlr_->projects()->currentSessionCtlr();
                return s && s->window()->isVisible() && !s->modestyCover() &&
                       ctlr_->appState() == ZCAppCtlr::kStateIdle && stack();
            }))
            return;
        seq_ = addSequencer();
    }
    ~AddModSheetBenchApp()
    {
        app_.reset();
        ostrel_plat::AudioDeviceLister::install(previous_);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    AddModSheetBenchApp(const AddModSheetBenchApp&) = delete;
    AddModSheetBenchApp& operator=(const AddModSheetBenchApp&) = delete;

    ostrel_oc_ctl::ZCModuleCtlr* sequencer() const { return seq_; }
    ostrel_oc_ctl::ZCRackCtlr* rack() const { return ctlr_->projects()->currentSessionCtlr()->rackCtlr(); }
    ZCStackCtlr* stack() const
    {
        ZCSessionCtlr* s = ctlr_->projects()->currentSessionCtlr();
        ostrel_oc_ctl::ZCGroupCtlr* g = s && s->rackCtlr() ? s->rackCtlr()->currGroupCtlr() : nullptr;
        return g ? g->stackCtlr() : nullptr;
    }

private:
    // The control sequencer added as the module menu adds it, then grown to 512 steps; its panel
    // once its definitions are in and it shows the new size.
    ostrel_oc_ctl::ZCModuleCtlr* addSequencer()
    {
        ZCStackCtlr* s = stack();
        ostrel_oc_ctl::ZCGroupCtlr* group = rack()->currGroupCtlr();
        auto* command = ostrel_event::ModelEditCommand::create1201(
            ctlr_->memoryManagerPtr(), ctlr_->selfEid(), ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
            ostrel_base::String::create(ctlr_->memoryManagerPtr(), "Ostl_CtlSeq"), group->groupEid(), 0);
        app_->bootstrap()->getInterface()->postEvent(command);
        ostrel_oc_ctl::ZCModuleCtlr* seq = nullptr;
        if (!addModBenchRunUntil([&] {
                for (int32_t i = 0; i < s->numModuleCtlrs() && !seq; ++i)
                    if (s->moduleCtlrAt(i)->refString() == QLatin1String("Ostl_CtlSeq")) seq = s->moduleCtlrAt(i);
                return seq && seq->paramMetaForParamId(kAddModSeqSizeParam);
            }))
            return nullptr;
        seq->setIntParam(kAddModSteps, kAddModSeqSizeParam, 0);
        // The size reaches the engine; the sheet reads the value count from the definitions.
        addModBenchRunUntil([] { return false; }, 500);
        return seq;
    }

    ostrel_test::ScopedHome home_;
    ostrel_plat::SystemAudioDevices devices_;
    ostrel_plat::AudioDeviceLister* previous_ = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app_;
    ZCAppCtlr* ctlr_ = nullptr;
    ostrel_oc_ctl::ZCModuleCtlr* seq_ = nullptr;
};

void addModSheetRuns(benchmark::internal::Benchmark* b)
{
    const char* n = std::getenv("OC_CTL_ADD_MOD_SHEET_RUNS");
    b->Iterations(n ? std::atoll(n) : 50);
}

void BM_oc_ctl_add_mod_sheet_512_steps(benchmark::State& state)
{
    AddModSheetBenchApp app;
    ostrel_oc_ctl::ZCModuleCtlr* seq = app.sequencer();
    if (!seq) {
        state.SkipWithError("the application did not start with its control sequencer");
        return;
    }
    ZCAddModulationCtlr* sheet = app.rack()->addModulationCtlr();
    ostrel_oc_ctl::ZCGroupCtlr* group = app.rack()->currGroupCtlr();
    const int32_t seqId = int32_t(seq->moduleEid().id);
    std::set<const ostrel_views::ZVMenu*> menus;
    int32_t items = 0;
    float indexMax = 0.0f;
    bool chosen = true;
    // Chooses as the menu buttons report a choice, then cancels.
    ostrel_oc_ctl_test::DialogScript script(QStringLiteral("cancelButton"));
    script.whileOpen = [&](QDialog*) {
        sheet->modMenu()->selectItemWithTag(seqId);
        sheet->viewChangedIntValue(sheet->modMenu()->tag(), seqId);
        sheet->paramMenu()->selectItemWithTag(int32_t(kAddModStepValueParam));
        sheet->viewChangedIntValue(sheet->paramMenu()->tag(), int32_t(kAddModStepValueParam));
        const ostrel_views::ZVMenu* menu = sheet->paramMenu()->getZVMenu();
        menus.insert(menu);
        items = menu ? menu->numItems() : 0;
        indexMax = sheet->paramIndexNumBox()->maxValue();
        chosen = chosen && sheet->paramMenu()->selectedItemTag() == int32_t(kAddModStepValueParam);
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet->runModalForGroup(group));
        benchmark::ClobberMemory();
    }
    if (!chosen) state.SkipWithError("the sheet did not take the sequencer's step values");
    state.counters["param_menus_built"] = double(menus.size());
    state.counters["param_menu_items"] = double(items);
    state.counters["index_max"] = double(indexMax);
}
BENCHMARK(BM_oc_ctl_add_mod_sheet_512_steps)->Apply(addModSheetRuns)->Unit(benchmark::kMicrosecond);

} // namespace
