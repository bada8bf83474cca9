// The DLS synth with Debian's TimGM6mb bank on a real JACK server (dummy driver, 48 kHz,
// 256-frame periods): the module renders in JACK's process callback, its left output goes out
// on an audio port of the test's client, jack_rec records it and sox measures the recording
// (RMS with `stat`, brightness as the RMS through a high `sinc` band against a low one). Notes
// go into the module's MIDI input in the callback, as the engine's input drain puts them
// there. The engine runs at control rate 64 here (four control frames a cycle): the library
// starts a note only at its own 64-frame blocks, so those are the offsets it can keep. Where
// a test needs what went out frame by frame (onsets, a bank swap) it captures the port's
// buffer in the callback.

#include "module/audio/EffectFixture.h"

#include "base/Command.h"
#include "base/String.h"
#include "module/audio/DlsSynth.h"
#include "plat/fluid/FluidUnit.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"
#include "support/SoxCapture.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_dls_synth_jack_test {
namespace {

using namespace ostrel_effect_test;

using ostrel_base::String;
using ostrel_module::DlsSynth;

constexpr const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr uint32_t kPeriod = ostrel_test::JackServer::kPeriod;
// Control frames of 64 frames: the library's own block.
constexpr uint32_t kControlRate = 64;
constexpr uint32_t kOrgan = 16; // a steady tone: its level does not fall while it is held
constexpr const char* kRms = "RMS     amplitude";

class DlsSynthJackTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        disp.bind();
        errors = EffectListener::make(mm(), ostrel_model::StandardModule::kPropModuleError);
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_rec"))
            OSTREL_JACK_UNAVAILABLE("jackd or jack_rec is not installed (Debian package jackd2)");
        std::string why;
        if (!server.start(&why))
            OSTREL_JACK_UNAVAILABLE(why);
        jack = ostrel_test::openUnderNameLock("ostrel-dls", [] { return ostrel_plat::JackClient::open("ostrel-dls"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(kPeriod, jack->bufferSize());
        ASSERT_TRUE(ctx->setupRates(48000.0, kControlRate, kPeriod, kPeriod / kControlRate));
        ctx->setCycleFrames(kPeriod);
        port = jack_port_register(jack->handle(), "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(nullptr, port);
    }
    void TearDown() override
    {
        ostrel_test::closeTestClient(jack, {port});
        server.stop();
        disp.bind();
        EffectTest::TearDown();
    }
    // A module as the dispatcher makes one, its unit opened with the bank, rendering in the
    // callback from here on.
    DlsSynth* start(const char* bank = kBank)
    {
        DlsSynth* m = make<DlsSynth>();
        if (bank)
            m->setBankPath(String::create(mm(), bank));
        disp.domain->subscribeToProperty(errors->getEntityId(), m->getEntityId(),
                                         ostrel_model::StandardModule::kPropModuleError);
        m->preProdUISetup();
        m->postPreProdSetup();
        m->initProdData();
        m->setStateCode(5);
        link(m->getPortById(DlsSynth::kMidiInPort), midiSrc[0]);
        EXPECT_NE(m->getUnit(), nullptr) << "FluidSynth and timgm6mb-soundfont are installed by scripts/setup";
        synth = m;
        disp.domain->drainAutoreleasePool();
        jack->setProcessHook(&DlsSynthJackTest::hook, this);
        EXPECT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 4; }));
        return m;
    }
    static void hook(void* arg, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<DlsSynthJackTest*>(arg);
        ostrel_base::Domain::setCurrentDomain(self->disp.domain);
        const uint32_t n = self->cycles.load();
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->pending.store(nullptr);
        }
        if (self->schedule)
            self->schedule(n);
        DlsSynth* m = self->synth;
        m->preRender(self->ctx);
        m->render(self->ctx);
        m->postRender(self->ctx);
        auto* to = static_cast<float*>(jack_port_get_buffer(self->port, nframes));
        const float* from = channelOf(m, DlsSynth::kAudioOutPort, 0);
        std::copy(from, from + nframes, to);
        // What went out on the port, taken back from the port's own buffer.
        if (self->capturing.load() && self->captured.size() + nframes <= self->captured.capacity()) {
            self->captured.insert(self->captured.end(), to, to + nframes);
            self->capturedFrames.store(self->captured.size());
        }
        self->midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
        self->disp.domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // Runs `action` in the callback before the next cycle and waits until it ran and a few
    // cycles went by.
    void inCallback(std::function<void()> action, uint32_t after = 8)
    {
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > at + after; }));
    }
    void midi(uint32_t frame, ostrel_event::MidiEvent* e) { midiSrc[0]->getMediaBuffer()->addMidiEvent(frame, e); }
    // Silences every channel at once, then plays `key` on `channel` (held).
    void play(uint32_t channel, float key = 60.0f)
    {
        inCallback([&] {
            for (uint32_t c = 0; c < 16; ++c)
                midi(0, cc(c, 120, 0.0f));
        });
        inCallback([&] { midi(0, on(channel, key, 0.8f)); });
    }
    // Silences every channel, then strikes `key` on `channel` anew every 16 cycles (85 ms), so
    // that a recording, whenever it starts, holds the same attacks and decays.
    void strike(uint32_t channel, float key = 60.0f)
    {
        inCallback([&] {
            schedule = nullptr;
            for (uint32_t c = 0; c < 16; ++c)
                midi(0, cc(c, 120, 0.0f));
        });
        inCallback([&] {
            schedule = [this, channel, key](uint32_t n) {
                if (n % 16 == 0)
                    midi(0, on(channel, key, 0.8f));
                else if (n % 16 == 12)
                    midi(0, off(channel, key));
            };
        });
    }
    std::string record(double seconds)
    {
        return ostrel_test::recordJackPorts(dir.path() + "/rec" + std::to_string(++recordings) + ".wav", seconds,
                                            {jack->name() + ":out"});
    }
    // The recording's RMS from 0.2 s on, through the sox effects `band` ("" for all of it).
    static double soxRms(const std::string& path, const std::string& band = "")
    {
        return ostrel_test::soxStat(path, 1, "trim 0.2 " + band, kRms);
    }
    // How bright: the RMS above 2.4 kHz over the RMS below 600 Hz (TimGM6mb's piano at key 60
    // about 0.15, its violin 0.31, its standard kit's key 60 about 1).
    static double brightness(const std::string& path)
    {
        return soxRms(path, "sinc 2400") / std::max(1e-9, soxRms(path, "sinc -600"));
    }
    // The dispatcher's part of a bank load (here, on the test's thread) and its answer, which
    // reaches the module between two cycles.
    void serveLoad(DlsSynth* m)
    {
        void* request = m->pendingBankLoad();
        ASSERT_NE(request, nullptr) << "the bank goes to the dispatcher's thread";
        DlsSynth::serveBankLoad(request);
        inCallback([&] {
            deliver(m, ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), DlsSynth::kBankLoaded, 0));
        });
    }
    void chooseBank(DlsSynth* m, const std::string& path)
    {
        inCallback([&] { m->setProperty(DlsSynth::kPropBankPath, String::create(mm(), path.c_str()), nullptr); }, 0);
    }
    static std::string pathOf(DlsSynth* m) { return m->getBankPath() ? m->getBankPath()->getChars() : ""; }
    // Captures `count` cycles from the next one; `notes` runs at the start of each captured
    // cycle with its number (0 the first).
    std::vector<float> capture(uint32_t count, std::function<void(uint32_t)> notes)
    {
        captured.clear();
        capturedFrames.store(0);
        captured.reserve(size_t(count) * kPeriod);
        std::atomic<int64_t> first{-1};
        std::function<void(uint32_t)> each = [&](uint32_t n) {
            if (first.load() < 0) {
                first.store(n);
                capturing.store(true);
            }
            const uint32_t k = n - uint32_t(first.load());
            if (k < count)
                notes(k);
            else
                capturing.store(false);
        };
        inCallback([&] { schedule = each; }, 0);
        EXPECT_TRUE(ostrel_test::waitUntil([&] { return capturedFrames.load() >= size_t(count) * kPeriod; }, 20000));
        inCallback([&] { schedule = nullptr; }, 0);
        capturing.store(false);
        return captured;
    }

    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    jack_port_t* port = nullptr;
    DlsSynth* synth = nullptr;
    EffectListener* errors = nullptr;
    std::atomic<uint32_t> cycles{0};
    std::atomic<std::function<void()>*> pending{nullptr};
    std::function<void(uint32_t)> schedule;
    std::atomic<bool> capturing{false};
    std::vector<float> captured;
    std::atomic<size_t> capturedFrames{0}; // captured.size(), for the test's thread
    uint32_t recordings = 0;
};

TEST_F(DlsSynthJackTest, ProgramsZeroAndFortyOnChannelsOneAndTwoAndABankSelectSoundDifferent)
{
    DlsSynth* m = start();
    m->setIndexedIntParam(DlsSynth::kInstrument, 1, 40);
    strike(0);
    const std::string piano = record(1.0);
    strike(1);
    const std::string violin = record(1.0);
    ASSERT_GT(soxRms(piano), 1e-3);
    ASSERT_GT(soxRms(violin), 1e-3);
    const double p = brightness(piano), v = brightness(violin);
    EXPECT_GT(std::fabs(std::log2(p / v)), std::log2(1.5)) << "piano " << p << ", violin " << v;
    // Bank 128 (MSB 1, LSB 0), program 0 on channel 1 from the MIDI input: the drum kit's key
    // 60, not the piano.
    inCallback([&] {
        midi(0, cc(0, 0, 1.25f / 127.0f));
        midi(0, cc(0, 32, 0.0f));
        midi(0, ostrel_event::MidiEvent::createProgramChange(mm(), 0, 0));
    });
    strike(0);
    const std::string drum = record(1.0);
    ASSERT_GT(soxRms(drum), 1e-4);
    const double d = brightness(drum);
    EXPECT_GT(std::fabs(std::log2(p / d)), std::log2(1.5)) << "piano " << p << ", drum " << d;
}

TEST_F(DlsSynthJackTest, SixDecibelsLessHalvesTheRms)
{
    DlsSynth* m = start();
    m->setIndexedIntParam(DlsSynth::kInstrument, 0, kOrgan);
    play(0);
    const double loud = soxRms(record(1.0));
    ASSERT_GT(loud, 1e-3);
    inCallback([&] { m->setFloatParam(DlsSynth::kLevel, ostrel_plat::FluidUnit::kReferenceLevelDb - 6.0206f); });
    const double soft = soxRms(record(1.0));
    EXPECT_NEAR(soft / loud, 0.5, 0.02);
}

TEST_F(DlsSynthJackTest, ABadBankPathLeavesTheSoundAndSetsTheErrorToMinusOneHundred)
{
    DlsSynth* m = start();
    m->setIndexedIntParam(DlsSynth::kInstrument, 0, kOrgan);
    play(0);
    const double before = soxRms(record(1.0));
    ASSERT_GT(before, 1e-3);
    for (const std::string& bad : {dir.path() + "/missing.sf2", dir.path()}) {
        errors->values.clear();
        chooseBank(m, bad);
        serveLoad(m);
        EXPECT_EQ(errors->values, std::vector<int32_t>{DlsSynth::kBankFailed}) << bad;
        EXPECT_EQ(pathOf(m), kBank) << bad;
        EXPECT_NEAR(soxRms(record(1.0)), before, 0.05 * before) << "the note goes on after " << bad;
    }
}

// Notes on the cycle's four control frames sound at 0, 64, 128 and 192 frames into it: each
// capture matches the one of the note at frame 0 delayed by its control frame's offset.
TEST_F(DlsSynthJackTest, NotesSoundAtTheirControlFrames)
{
    start();
    auto noteAt = [&](uint32_t controlFrame) {
        inCallback([&] { midi(0, cc(0, 120, 0.0f)); });
        return capture(3, [&](uint32_t k) {
            if (k == 0)
                midi(controlFrame, on(0, 60.0f, 0.9f));
        });
    };
    const std::vector<float> base = noteAt(0);
    ASSERT_EQ(base.size(), 3u * kPeriod);
    ASSERT_GT(peak(base), 1e-3f);
    // The delay at which a capture best matches the one at frame 0.
    auto delayOf = [&](const std::vector<float>& v) {
        long best = -1;
        double bestError = 1e30;
        for (long d = 0; d + 256 <= long(v.size()); ++d) {
            double e = 0.0;
            for (long i = 0; i < 256; ++i)
                e += std::fabs(double(v[size_t(d + i)]) - base[size_t(i)]);
            if (e < bestError) {
                bestError = e;
                best = d;
            }
        }
        return best;
    };
    for (uint32_t f = 1; f < kPeriod / kControlRate; ++f)
        EXPECT_NEAR(double(delayOf(noteAt(f))), double(f * kControlRate), 1.0) << "control frame " << f;
}

// Sixteen notes held on four channels keep sounding while a bank is loaded beside them and
// swapped in: the new synth takes the held notes over, and no cycle of the capture around the
// swap (100 cycles before the choice, at least 100 after the swap) is silent.
TEST_F(DlsSynthJackTest, ABankSwapUnderSixteenHeldNotesLeavesNoGap)
{
    DlsSynth* m = start();
    for (uint32_t c = 0; c < 4; ++c)
        m->setIndexedIntParam(DlsSynth::kInstrument, c, kOrgan + c);
    inCallback([&] {
        for (uint32_t n = 0; n < 16; ++n)
            midi(n % 4, on(n % 4, float(48 + n), 0.7f));
    });
    const std::string bank = dir.path() + "/swap.sf2";
    std::filesystem::copy_file(kBank, bank);
    captured.clear();
    capturedFrames.store(0);
    // Room for a minute: the load takes as long as the machine makes it.
    captured.reserve(size_t(60 * 48000));
    capturing.store(true);
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return capturedFrames.load() >= kPeriod * 100u; }));
    chooseBank(m, bank);
    serveLoad(m); // offered, taken at the next cycle, answered
    const size_t swapped = capturedFrames.load();
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return capturedFrames.load() >= swapped + kPeriod * 100u; }, 20000));
    capturing.store(false);
    jack->setProcessHook(nullptr, nullptr);
    jack->waitForCallbacks();
    EXPECT_EQ(pathOf(m), bank);
    auto* unit = dynamic_cast<ostrel_plat::FluidUnit*>(m->getUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->collectRetired()) << "the new synth was taken";
    EXPECT_EQ(unit->bankPath(), bank);
    const std::vector<float> all = captured;
    const double whole = rms(all);
    ASSERT_GT(whole, 1e-3);
    double quietest = 1e9;
    size_t at = 0;
    for (size_t k = 0; k + kPeriod <= all.size(); k += kPeriod) {
        const double r = rms(std::vector<float>(all.begin() + long(k), all.begin() + long(k + kPeriod)));
        if (r < quietest) {
            quietest = r;
            at = k / kPeriod;
        }
    }
    EXPECT_GT(quietest, 0.3 * whole) << "cycle " << at << " of " << all.size() / kPeriod << ", swapped before "
                                     << swapped / kPeriod;
}

} // namespace
} // namespace ostrel_dls_synth_jack_test
