// The interface tick with the mixer page on show, against the same tick with the page hidden.
//
// The application starts as a user starts it (the null audio device, a new project, its window on
// the offscreen screen) and gets stacks through the session's add-stack request until the rack
// holds the number asked for. One tick is what the session window does with one interface tick's
// meters: the session's 3104 and 3105 (a triple per stack and channel) and 3106 and 3107 (a MIDI
// record per stack), delivered to the session window as the engine sends them; the engine's 6111
// master levels to the mixer while it subscribes to them (only while the page is on show); the
// pump's animation; then Qt's queue, the meters' repaints included.
//
// BM_oc_ctl_mixer_tick/<stacks>/<shown>:
//   /16/1 against /16/0: what the mixer page adds to a tick of sixteen stacks; hidden, it costs
//   the tick nothing beyond the rack's own work (the session window hands it no records).
//   /8/1 against /64/1: strips are found by their stack's number, so the tick grows with the
//   records, not records times strips (64/8 within 10x).
//
// The waits between ticks are outside the timing. Counted in instructions with callgrind on
// mixerTickBenchOnce (OC_CTL_MIXER_TICKS fixes the number of ticks):
//   OC_CTL_MIXER_TICKS=50 valgrind --tool=callgrind --toggle-collect='*mixerTickBenchOnce*'
//     bench_oc_ctl_mixer_tick --benchmark_filter='BM_oc_ctl_mixer_tick/16/1'   (then /16/0)
#include "support/TestEnv.h"

#include "base/EntityId.h"
#include "base/ParamValueArray.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/editors/mixer/ZCGroupMixChannelCtlr.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "views/displays/ZVMeter.h"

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
using ostrel_oc_ctl::ZCGroupMixChannelCtlr;
using ostrel_oc_ctl::ZCMixerCtlr;
using ostrel_oc_ctl::ZCRackCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;

bool mixerBenchRunUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// The application on the null device with a new project of a given number of stacks.
class MixerBenchApp {
public:
    explicit MixerBenchApp(int stacks)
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
        ready_ = mixerBenchRunUntil([&] {
            ZCSessionCtlr* s = session();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr_->appState() == ZCAppCtlr::kStateIdle &&
                   s->rackCtlr()->numGroups() >= 2 && !s->templateNames(2).isEmpty() && allBound();
        });
        if (ready_) ready_ = addStacks(stacks);
    }
    ~MixerBenchApp()
    {
        app_.reset();
        ostrel_plat::AudioDeviceLister::install(previous_);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    MixerBenchApp(const MixerBenchApp&) = delete;
    MixerBenchApp& operator=(const MixerBenchApp&) = delete;

    bool ready() const { return ready_; }
    ZCAppCtlr* ctlr() const { return ctlr_; }
    ZCSessionCtlr* session() const { return ctlr_->projects()->currentSessionCtlr(); }
    ZCRackCtlr* rack() const { return session()->rackCtlr(); }
    ZCMixerCtlr* mixer() const { return session()->mixerCtlr(); }
    bool allBound() const
    {
        ZCSessionCtlr* s = session();
        if (!s || s->mixerCtlr()->strips().size() != size_t(s->rackCtlr()->numGroups())) return false;
        const std::vector<ZCGroupMixChannelCtlr*>& strips = s->mixerCtlr()->strips();
        return std::all_of(strips.begin(), strips.end(), [](ZCGroupMixChannelCtlr* strip) { return strip->bound(); });
    }
    // Stacks as the add-stack dialog asks for them, one at a time, until the rack holds `stacks`.
    bool addStacks(int stacks)
    {
        while (rack()->numGroups() < stacks) {
            const int32_t before = rack()->numGroups();
            session()->newNameForNewGroup(QStringLiteral("Stack %1").arg(before + 1),
                                          rack()->offsetForNewGroup(ZCRackCtlr::kNormalStack), ZCRackCtlr::kNormalStack,
                                          session()->templateNames(2).first());
            if (!mixerBenchRunUntil([&] {
                    return rack()->numGroups() == before + 1 && allBound() && ctlr_->appState() == ZCAppCtlr::kStateIdle;
                }))
                return false;
        }
        return true;
    }

private:
    ostrel_test::ScopedHome home_;
    ostrel_plat::SystemAudioDevices devices_;
    ostrel_plat::AudioDeviceLister* previous_ = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app_;
    ZCAppCtlr* ctlr_ = nullptr;
    bool ready_ = false;
};

// One tick's meter messages, made once and kept: every stack sounds on both channels and plays a
// note in and out.
struct MixerTickMeters {
    MixerTickMeters(ostrel_base::MemoryManager* mm, const std::vector<int32_t>& stackNums,
                    const ostrel_base::EntityId& sessionEid, const ostrel_base::EntityId& engineEid)
    {
        const auto n = uint32_t(stackNums.size());
        auto* in = ostrel_base::ParamValueArray::create(mm, 6 * n);
        auto* out = ostrel_base::ParamValueArray::create(mm, 6 * n);
        auto* midiIn = ostrel_base::ParamValueArray::create(mm, 5 * n);
        auto* midiOut = ostrel_base::ParamValueArray::create(mm, 5 * n);
        for (int32_t stack : stackNums) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                in->addInt(stack);
                in->addInt(ch);
                in->addFloat(-18.0f);
                out->addInt(stack);
                out->addInt(ch);
                out->addFloat(-12.0f);
            }
            for (auto* midi : {midiIn, midiOut})
                for (int32_t v : {stack, 4001, 60, 100, 0}) midi->addInt(v);
        }
        const uint32_t ids[] = {3104, 3105, 3106, 3107};
        ostrel_base::ParamValueArray* values[] = {in, out, midiIn, midiOut};
        for (int i = 0; i < 4; ++i) session.push_back(keep(ostrel_event::PropertyChangedMessage::create(
                                        mm, sessionEid, ostrel_base::EntityId{}, ids[i], nullptr, values[i])));
        auto* master = ostrel_base::ParamValueArray::create(mm, 6);
        for (int32_t output = 0; output < 2; ++output) {
            master->addInt(output);
            master->addInt(0);
            master->addFloat(-6.0f);
        }
        masterLevels = keep(ostrel_event::PropertyChangedMessage::create(mm, engineEid, ostrel_base::EntityId{},
                                                                        ZCMixerCtlr::kPropMasterLevels, nullptr, master));
    }
    ~MixerTickMeters()
    {
        for (ostrel_base::Event* e : session) e->release();
        if (masterLevels) masterLevels->release();
    }
    MixerTickMeters(const MixerTickMeters&) = delete;
    MixerTickMeters& operator=(const MixerTickMeters&) = delete;
    static ostrel_base::Event* keep(ostrel_base::Event* e)
    {
        if (e) e->retain();
        return e;
    }

    std::vector<ostrel_base::Event*> session;
    ostrel_base::Event* masterLevels = nullptr;
};

// One tick: the session window's meters, the master levels where subscribed, the animation,
// then whatever that left in Qt's queue (the repaints).
__attribute__((noinline)) void mixerTickBenchOnce(ZCAppCtlr* ctlr, ZCSessionCtlr* session,
                                                         ZCMixerCtlr* mixer, const MixerTickMeters& meters)
{
    for (ostrel_base::Event* e : meters.session) session->handleEvent(e);
    if (mixer->shown() && meters.masterLevels) mixer->handleEvent(meters.masterLevels);
    ctlr->animate(0);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    benchmark::ClobberMemory();
}

void fixedMixerTicks(benchmark::internal::Benchmark* b)
{
    const char* n = std::getenv("OC_CTL_MIXER_TICKS");
    b->Iterations(n ? std::atoll(n) : 100);
}

void BM_oc_ctl_mixer_tick(benchmark::State& state)
{
    const int stacks = int(state.range(0));
    const bool shown = state.range(1) != 0;
    MixerBenchApp app(stacks);
    if (!app.ready()) {
        state.SkipWithError("the application did not start with its stacks");
        return;
    }
    ZCSessionCtlr* session = app.session();
    ZCMixerCtlr* mixer = app.mixer();
    session->window()->resize(1400, 760);
    session->navigateToView(shown ? ZCSessionCtlr::kMixerView : ZCSessionCtlr::kRackView);
    if (!mixerBenchRunUntil([&] { return mixer->shown() == shown; }, 10000)) {
        state.SkipWithError("the mixer page did not turn");
        return;
    }
    std::vector<int32_t> stackNums;
    for (int32_t i = 0; i < app.rack()->numGroups(); ++i) stackNums.push_back(app.rack()->groupCtlrAtIndex(i)->groupNum());
    MixerTickMeters meters(app.ctlr()->memoryManagerPtr(), stackNums, session->sessionEid(),
                           ostrel_oc_ctl::ZCMainCtlr::kEngineEid);
    auto clearReadings = [&] {
        for (int32_t i = 0; i < app.rack()->numGroups(); ++i) app.rack()->groupCtlrAtIndex(i)->clearMeterReadings();
    };
    // Warm-up ticks, uncounted: the first drawing of each text fills Qt's caches.
    for (int i = 0; i < 20; ++i) {
        mixerTickBenchOnce(app.ctlr(), session, mixer, meters);
        clearReadings();
    }
    const int64_t arraysBefore = mixer->meterArraysTaken();
    for (auto _ : state) {
        state.PauseTiming();
        // The engine's own events of the interval, delivered as the pump would, untimed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        app.ctlr()->handleDomainEvents();
        clearReadings();
        state.ResumeTiming();
        mixerTickBenchOnce(app.ctlr(), session, mixer, meters);
    }
    state.counters["stacks"] = double(stackNums.size());
    state.counters["mixer_meter_arrays"] = double(mixer->meterArraysTaken() - arraysBefore);
    // A level of the last stack's strip: the records reached the row (shown) or not (hidden).
    ZCGroupMixChannelCtlr* last = mixer->strips().empty() ? nullptr : mixer->strips().back();
    state.counters["last_strip_level"] = last && last->levelMeter() ? double(last->levelMeter()->currValue(0)) : 0.0;
}
BENCHMARK(BM_oc_ctl_mixer_tick)
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({8, 1})
    ->Args({64, 1})
    ->Apply(fixedMixerTicks)
    ->Unit(benchmark::kMicrosecond);

} // namespace
