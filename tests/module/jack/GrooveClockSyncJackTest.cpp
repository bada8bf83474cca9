// The master clock's MIDI synchronisation on a real JACK server (dummy driver, 48 kHz, 64- and
// 2048-frame periods). The clock's sync clock runs on JACK's frame time; its "MIDI Sync Out 1"
// is connected, from the remembered default, to the master patchbay's MIDI port whose device
// is jack_midi_dump's input. The render runs in JACK's process callback as the engine runs it
// (patchbay cycle start, the clock, the patchbay's cycle end that sends); the server
// freewheels meanwhile, so every client runs in every cycle however busy the machine is, and
// every time is read from the frames that jack_midi_dump prints.

#include "MidiJackRig.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "plat/SyncClock.h"
#include "plat/UserDefaults.h"
#include "plat/midi/JackClient.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using namespace ostrel_model;
using ostrel_module::GrooveClock;
using ostrel_test::DumpedMidi;

// JACK's frame clock as the sync clock's time base.
class SyncJackFrames final : public ostrel_plat::SyncTimeBase {
public:
    explicit SyncJackFrames(ostrel_plat::JackClient* c) : jack(c) {}
    uint64_t syncTimeNow() const override { return jack->frameTime(); }
    double syncTicksPerSecond() const override { return ostrel_test::JackServer::kSampleRate; }

private:
    ostrel_plat::JackClient* jack;
};

// One engine cycle in the process callback. Each action runs at the start of its cycle, as an
// event delivered at the start of that cycle would (the transport). Cycles count once the
// server freewheels for sure (`go`): JACK's frame time moves on by a jump when freewheeling
// starts, and the clock, running on it, would jump with it.
struct SyncJackCycle {
    AppEngine* engine = nullptr;
    GrooveClock* clock = nullptr;
    std::atomic<bool> go{false};
    std::atomic<uint32_t> cycles{0};
    std::vector<std::pair<uint32_t, std::function<void()>>> actions;

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<SyncJackCycle*>(context);
        Domain::setCurrentDomain(self->engine);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        const bool counting = self->go.load(std::memory_order_acquire);
        const uint32_t n = self->cycles.load(std::memory_order_relaxed);
        if (counting)
            for (auto& [at, action] : self->actions)
                if (at == n)
                    action();
        self->clock->render(ctx);
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        if (counting)
            self->cycles.fetch_add(1, std::memory_order_release);
    }
};

// The shared rig with the monitor as its one destination, and the master clock, whose "MIDI
// Sync Out 1" the remembered default connects to it.
class SyncJackRig {
public:
    explicit SyncJackRig(const std::vector<std::pair<std::string, int32_t>>& defaults) : rig("ostrel-sync")
    {
        for (const auto& [key, value] : defaults)
            prefs.setInt(key, value);
        prefs.setInt("MidiSyncOut1", 0); // the patchbay's MIDI port 0: the monitor
        GrooveClock::setUserDefaultsForTesting(&prefs);
        if (!rig.setUp("", true))
            return;
        frames = std::make_unique<SyncJackFrames>(rig.jack.get());
        rig.engine->timeBase = frames.get();
        period = rig.period;

        // The master clock, set up for production: it makes its sync clock on JACK's frames
        // and connects "MIDI Sync Out 1" from the remembered default.
        Domain::setCurrentDomain(rig.engine);
        clock = GrooveClock::create(rig.mm);
        rig.keep(clock);
        ModuleMeta* meta = GrooveClock::createModuleMeta(rig.mm);
        clock->setModuleMeta(meta);
        clock->setRefStr(meta->getRefStr());
        clock->createAuxPresets();
        clock->setCurrPresetInOwnPool(0, 0);
        clock->setPatchbay(rig.patchbay);
        clock->setEngineContext(rig.ctx);
        clock->preProdSetup(rig.ctx);
        clock->setMasterClock(1);
        clock->initProdData();
        cycle.engine = rig.engine;
        cycle.clock = clock;
        rig.engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        Port* syncOut = clock->getPortById(GrooveClock::kSyncOut1Port);
        ready = clock->getSyncClock() && syncOut && syncOut->getNumConnections() == 1;
    }
    ~SyncJackRig()
    {
        // A rig whose client did not open has no hook to take away.
        if (rig.jack)
            rig.jack->setProcessHook(nullptr, nullptr);
        if (clock) {
            Domain::setCurrentDomain(rig.engine);
            clock->disconnectAllPortRefs(GrooveClock::kMidiSyncOut1);
            Domain::setCurrentDomain(nullptr);
        }
    }

    // Runs cycles in freewheel until `frames` frames have passed and returns what the monitor
    // printed. Cycles count from 16 cycles after the server began to freewheel.
    std::vector<DumpedMidi> run(uint64_t frameCount)
    {
        const uint32_t needed = uint32_t(frameCount / period + 1);
        const bool ran = rig.freewheel(
            &SyncJackCycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; },
            60000, [&] {
                rig.waitCycles(16);
                cycle.go.store(true, std::memory_order_release);
            });
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        return rig.stopMonitor();
    }

    ostrel_test::TempDir dir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.synctest", dir.path()};
    bool ready = false;
    uint32_t period = 0;
    SyncJackCycle cycle;
    GrooveClock* clock = nullptr;

private:
    // The clock reads the defaults until the rig has released it.
    struct DefaultsReset {
        ~DefaultsReset() { GrooveClock::setUserDefaultsForTesting(nullptr); }
    } defaultsReset;
    std::unique_ptr<SyncJackFrames> frames;
    ostrel_test::MidiJackRig rig;
};

std::vector<DumpedMidi> syncJackOfStatus(const std::vector<DumpedMidi>& all, uint32_t status)
{
    std::vector<DumpedMidi> out;
    for (const DumpedMidi& d : all)
        if (d.bytes[0] == status)
            out.push_back(d);
    return out;
}

class GrooveClockSyncJackTest : public ostrel_test::JackPeriodTest {
protected:
    void SetUp() override
    {
        startAtPeriod({"jackd", "jack_midi_dump", "jack_lsp", "jack_freewheel"});
    }
    // The rig with its clock at `bpm`, started at cycle 2.
    std::unique_ptr<SyncJackRig> rig(float bpm, const std::vector<std::pair<std::string, int32_t>>& defaults = {})
    {
        auto r = std::make_unique<SyncJackRig>(defaults);
        if (!r->ready)
            return r;
        if (r->period != GetParam())
            return nullptr;
        r->clock->setParamById(GrooveClock::kTempo, 0, ostrel_base::ParamValue::fromFloat(bpm), 1, 0, 0);
        GrooveClock* clock = r->clock;
        r->cycle.actions.emplace_back(2, [clock] { clock->start(); });
        return r;
    }
    ostrel_test::LogCapture logs;
};

TEST_P(GrooveClockSyncJackTest, At120BeatClockStartsWithFaAndTicksEveryThousandFrames)
{
    auto r = rig(120.0f);
    if (!r)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs another period");
    ASSERT_TRUE(r->ready);
    const auto dumped = r->run(2001 * 1000 + 4 * GetParam());
    ASSERT_FALSE(dumped.empty());
    EXPECT_EQ((std::vector<uint32_t>{0xFA}), dumped[0].bytes) << "FA first";
    const auto ticks = syncJackOfStatus(dumped, 0xF8);
    ASSERT_GE(ticks.size(), 2000u);
    EXPECT_EQ(dumped[0].frame, ticks[0].frame) << "the first clock is beat 0, with the start";
    for (size_t k = 1; k < 2000; ++k) {
        const int64_t apart = int64_t(ticks[k].frame) - int64_t(ticks[k - 1].frame);
        ASSERT_NEAR(1000, apart, 1) << "tick " << k;
    }
}

TEST_P(GrooveClockSyncJackTest, At113Point7EachTickFallsWithinAFrameOfItsCrossing)
{
    auto r = rig(113.7f);
    if (!r)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs another period");
    ASSERT_TRUE(r->ready);
    const auto dumped = r->run(48000 * 20);
    ASSERT_FALSE(dumped.empty());
    ASSERT_EQ((std::vector<uint32_t>{0xFA}), dumped[0].bytes);
    const auto ticks = syncJackOfStatus(dumped, 0xF8);
    ASSERT_GT(ticks.size(), 900u);
    // The tempo as the clock holds it (single precision).
    const double framesPerTick = 60.0 * ostrel_test::JackServer::kSampleRate / (double(113.7f) * 24.0);
    for (size_t k = 0; k < ticks.size(); ++k) {
        const double exact = double(dumped[0].frame) + double(k) * framesPerTick;
        ASSERT_NEAR(exact, double(ticks[k].frame), 1.0) << "tick " << k;
    }
}

TEST_P(GrooveClockSyncJackTest, ALocateWhileRunningSendsStopSongPositionContinue)
{
    auto r = rig(120.0f);
    if (!r)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs another period");
    ASSERT_TRUE(r->ready);
    GrooveClock* clock = r->clock;
    const uint32_t locateCycle = 2 + 96000 / GetParam();
    r->cycle.actions.emplace_back(locateCycle, [clock] { clock->locateToBeat(8.25); });
    const auto dumped = r->run(uint64_t(locateCycle) * GetParam() + 48000);
    size_t at = 0;
    while (at < dumped.size() && dumped[at].bytes[0] != 0xFC)
        ++at;
    ASSERT_LT(at + 4, dumped.size()) << "no stop";
    EXPECT_EQ((std::vector<uint32_t>{0xF2, 33, 0}), dumped[at + 1].bytes) << "sixteenth 33 is beat 8.25";
    EXPECT_EQ((std::vector<uint32_t>{0xFB}), dumped[at + 2].bytes);
    EXPECT_EQ((std::vector<uint32_t>{0xF8}), dumped[at + 3].bytes);
    EXPECT_EQ(dumped[at].frame, dumped[at + 3].frame) << "the clock of beat 8.25 goes with the locate";
    EXPECT_EQ(dumped[0].frame + uint64_t(locateCycle - 2) * GetParam(), dumped[at].frame);
    EXPECT_NEAR(1000.0, double(dumped[at + 4].frame) - double(dumped[at + 3].frame), 1.0);
}

TEST_P(GrooveClockSyncJackTest, TimeCodeAt25SendsAHundredQuarterFramesASecondAndAFullFrameOnLocate)
{
    auto r = rig(120.0f, {{"SyncModeOut1", 1}, {"SmpteFormat", 1}});
    if (!r)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs another period");
    ASSERT_TRUE(r->ready);
    GrooveClock* clock = r->clock;
    const uint32_t locateCycle = 2 + 144000 / GetParam();
    r->cycle.actions.emplace_back(locateCycle, [clock] { clock->locateToBeat(120.0); }); // 60 s
    const auto dumped = r->run(uint64_t(locateCycle) * GetParam() + 48000);
    ASSERT_FALSE(dumped.empty());
    EXPECT_EQ((std::vector<uint32_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 0, 0, 0xF7}), dumped[0].bytes);
    const uint64_t start = dumped[0].frame;
    const uint64_t locateFrame = start + uint64_t(locateCycle - 2) * GetParam();
    std::vector<DumpedMidi> quarters;
    size_t inEachSecond[2] = {0, 0};
    for (const DumpedMidi& d : dumped)
        if (d.bytes[0] == 0xF1 && d.frame < locateFrame) {
            quarters.push_back(d);
            if (d.frame < start + 96000)
                ++inEachSecond[(d.frame - start) / 48000];
        }
    EXPECT_EQ(100u, inEachSecond[0]);
    EXPECT_EQ(100u, inEachSecond[1]);
    // Each run of eight pieces decodes to the position (in frames of 25 a second) where its
    // first piece went out.
    size_t decoded = 0;
    for (size_t i = 0; i + 8 <= quarters.size(); ++i) {
        if ((quarters[i].bytes[1] >> 4) != 0)
            continue;
        uint32_t n[8];
        for (uint32_t p = 0; p < 8; ++p) {
            ASSERT_EQ(p, quarters[i + p].bytes[1] >> 4);
            n[p] = quarters[i + p].bytes[1] & 0xF;
        }
        const int64_t smpte = ((int64_t(n[6] | ((n[7] & 1) << 4)) * 60 + (n[4] | ((n[5] & 3) << 4))) * 60 +
                               (n[2] | ((n[3] & 3) << 4))) * 25 + (n[0] | ((n[1] & 1) << 4));
        const double position = double(quarters[i].frame - start) / 48000.0 * 25.0;
        EXPECT_NEAR(position, double(smpte), 1.0) << "quarter frame " << i;
        EXPECT_EQ(1u, (n[7] >> 1) & 3) << "rate code of 25 fps";
        ++decoded;
    }
    EXPECT_GT(decoded, 30u);
    size_t full = 0;
    for (const DumpedMidi& d : dumped)
        if (d.bytes[0] == 0xF0 && d.frame >= locateFrame) {
            EXPECT_EQ((std::vector<uint32_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 1, 0, 0, 0xF7}), d.bytes);
            EXPECT_EQ(locateFrame, d.frame);
            ++full;
        }
    EXPECT_EQ(1u, full) << "a full frame on the locate";
}

INSTANTIATE_TEST_SUITE_P(Periods, GrooveClockSyncJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
