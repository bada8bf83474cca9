// The wavetable oscillator, the sine oscillator and the ring modulator heard through a real JACK
// server (dummy driver, 256-frame periods, 48 kHz or 44.1 kHz): the modules render in JACK's
// process callback, their outputs go out on audio ports of the test's client, a recorder of the
// test's own records them with the server freewheeling, and sox decodes and filters the
// recording (pitch by rising zero crossings, harmonic content and sidebands by the RMS that
// passes a narrow `sinc` band filter).

#include "module/audio/EffectFixture.h"

#include "module/audio/SineModules.h"
#include "module/audio/WaveOscil.h"
#include "node/WaveTable.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"
#include "support/SoxCapture.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostrel_effect_test;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;
using ostrel_module::RingMod;
using ostrel_module::SineOsc;
using ostrel_module::WaveOscil;

constexpr uint32_t kPeriod = ostrel_test::JackServer::kPeriod;

// One audio port of the test's client: channel `channel` of output `portId` of `module`.
struct JackOut {
    StandardModule* module;
    uint32_t portId;
    uint32_t channel;
    jack_port_t* port = nullptr;
};

class WaveOscilJackTest : public EffectTest {
protected:
    void TearDown() override
    {
        std::vector<jack_port_t*> ports;
        for (JackOut& o : outs)
            ports.push_back(o.port);
        ostrel_test::closeTestClient(jack, ports);
        server.stop();
        disp.bind();
        EffectTest::TearDown();
    }
    // Starts a server at `rate` and sets the engine up for its periods; modules are made after.
    void boot(int rate)
    {
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_freewheel") ||
            !ostrel_test::haveProgram("sox"))
            OSTREL_JACK_UNAVAILABLE("jackd, jack_freewheel or sox is not installed");
        std::string why;
        if (!server.start(&why, {"-r", std::to_string(rate)}))
            OSTREL_JACK_UNAVAILABLE(why);
        jack = ostrel_test::openUnderNameLock("ostrel-waveoscil", [&] { return ostrel_plat::JackClient::open("ostrel-waveoscil"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(kPeriod, jack->bufferSize());
        ASSERT_EQ(uint32_t(rate), jack_get_sample_rate(jack->handle()));
        this->rate = rate;
        ASSERT_TRUE(ctx->setupRates(double(rate), kProcControlRate, kPeriod, kPeriod / kProcControlRate));
        ctx->setCycleFrames(kPeriod);
    }
    void out(StandardModule* m, uint32_t portId, uint32_t channel)
    {
        JackOut o{m, portId, channel};
        const std::string name = "out" + std::to_string(outs.size() + 1);
        o.port = jack_port_register(jack->handle(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(nullptr, o.port);
        outs.push_back(o);
    }
    // Renders `chain` in the callback from now on; `before` runs at each cycle's start.
    void run(std::vector<StandardModule*> chain, std::function<void(uint32_t)> before = nullptr)
    {
        order = std::move(chain);
        schedule = std::move(before);
        disp.domain->drainAutoreleasePool();
        jack->setProcessHook(&WaveOscilJackTest::hook, this);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 4; }));
    }
    static void hook(void* context, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<WaveOscilJackTest*>(context);
        ostrel_base::Domain::setCurrentDomain(self->disp.domain);
        // Parameter changes reach the modules between their cycles, as commands do in the engine.
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->pending.store(nullptr);
        }
        const uint32_t n = self->cycles.load();
        if (n < kStamped)
            self->cycleFrame[n].store(jack_last_frame_time(self->jack->handle()));
        if (self->schedule)
            self->schedule(nframes);
        for (auto* m : self->order)
            m->preRender(self->ctx);
        for (auto* m : self->order) {
            m->render(self->ctx);
            m->postRender(self->ctx);
        }
        for (JackOut& o : self->outs) {
            auto* to = static_cast<float*>(jack_port_get_buffer(o.port, nframes));
            const float* from = channelOf(o.module, o.portId, o.channel);
            std::copy(from, from + nframes, to);
        }
        self->disp.domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // Runs `action` in the callback before the next cycle; waits until it ran and the change
    // settled over a few cycles.
    void inCallback(std::function<void()> action)
    {
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > at + 8; }));
    }
    // Records every output port for `seconds`; the recording's path (a WAV file for sox). The
    // server freewheels meanwhile, so every client runs in every cycle: in real time a loaded
    // machine makes the server run cycles without this client or the recorder, and each such
    // cycle is a jump in the waveform, whose spread spectrum reads as harmonics and a wrong
    // pitch. The recording starts when the server freewheels; its first cycles are left out
    // (JACK may tell the clients a few cycles before the server freewheels).
    std::string record(double seconds)
    {
        constexpr uint64_t kSettleFrames = 16 * kPeriod;
        const std::string path = dir.path() + "/rec" + std::to_string(++recordings) + ".wav";
        ostrel_test::JackRecorder recorder;
        std::string why;
        const uint64_t frames = uint64_t(seconds * double(rate));
        bool ok = recorder.open("ostrel-waveoscil-rec", uint32_t(outs.size()), seconds + 1.0, 0, &why, true);
        EXPECT_TRUE(ok) << why;
        for (uint32_t i = 0; ok && i < outs.size(); ++i) {
            const std::string from = jack->name() + ":" + jack_port_short_name(outs[i].port);
            ok = jack_connect(jack->handle(), from.c_str(), recorder.audioPortName(i).c_str()) == 0;
            EXPECT_TRUE(ok) << from;
        }
        const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
        EXPECT_EQ(0, on.exitStatus) << on.output;
        ok = ok && ostrel_test::waitUntil([&] {
            return recorder.firstFrame() >= 0 && recorder.endFrame() >= uint64_t(recorder.firstFrame()) + kSettleFrames + frames;
        }, 20000);
        EXPECT_TRUE(ok) << "the recorder did not get " << frames << " frames: " << recorder.firstFrame() << " to "
                        << recorder.endFrame();
        ostrel_test::runJackPeer({"jack_freewheel", "n"});
        if (ok) {
            const uint64_t start = uint64_t(recorder.firstFrame()) + kSettleFrames;
            EXPECT_TRUE(recorder.writeWav(path, start, start + frames, &why)) << why;
        }
        recorder.close();
        return path;
    }
    // Channel `c` (1-based) of a recording from 0.25 s on, decoded by sox.
    static std::vector<float> decode(const std::string& path, uint32_t c)
    {
        return ostrel_test::soxChannel(path, c, "0.25");
    }
    // The pitch of channel `c` of a recording, at the server's rate.
    double pitch(const std::string& path, uint32_t c)
    {
        return recordedFrequency(decode(path, c)) * double(rate) / 48000.0;
    }
    // sox's RMS of channel `c` from 0.25 s on, through a band filter of `lo` to `hi` Hz with
    // 20 Hz transition bands (no filter when `hi` is 0).
    static double bandRms(const std::string& path, uint32_t c, double lo, double hi)
    {
        std::string effects = "trim 0.25";
        if (hi > 0.0)
            effects += " sinc -t 20 " + std::to_string(int(lo)) + "-" + std::to_string(int(hi)) + " -t 20";
        return ostrel_test::soxStat(path, c, effects, "RMS     amplitude");
    }

    // A table of `series` series of 8 octaves of 2048 samples of `shape(series, k)`.
    template <class F>
    WaveTable* table(uint32_t series, F shape)
    {
        WaveTable* t = WaveTable::create(mm());
        std::vector<float> w(2048);
        for (uint32_t s = 0; s < series; ++s) {
            WaveSeries* ws = WaveSeries::create(mm());
            for (uint32_t k = 0; k < w.size(); ++k)
                w[k] = shape(s, k);
            for (uint32_t o = 0; o < 8; ++o)
                ws->setWaveformAt(Waveform::createWithSamples(mm(), w.data(), uint32_t(w.size())), o);
            t->addSeries(ws);
        }
        return t;
    }
    static float sineAt(uint32_t k) { return std::sin(6.2831853f * float(k) / 2048.0f); }
    // The oscillator playing `t`, as the dispatcher's answer to an import gives it.
    WaveOscil* oscil(WaveTable* t)
    {
        auto* m = make<WaveOscil>();
        deliver(m, ostrel_base::StandardMessage::create(mm(), WaveOscil::kReadWaveTable,
                                                        ostrel_base::EntityId{1, 0, 1, 1}, m->getEntityId(), nullptr, t));
        return m;
    }

    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    int rate = 48000;
    std::vector<JackOut> outs;
    std::vector<StandardModule*> order;
    std::function<void(uint32_t)> schedule;
    std::atomic<uint32_t> cycles{0};
    // The frame time each of the first kStamped rendered cycles began at: a cycle the server
    // ran without this client is not rendered, so the render count and the time part there.
    static constexpr uint32_t kStamped = 1u << 14;
    std::vector<std::atomic<uint64_t>> cycleFrame = std::vector<std::atomic<uint64_t>>(kStamped);
    std::atomic<std::function<void()>*> pending{nullptr};
    uint32_t recordings = 0;
};

TEST_F(WaveOscilJackTest, SineTablePlaysNote57At440AndTracksThePitchInputAnOctave)
{
    boot(48000);
    if (IsSkipped() || HasFatalFailure())
        return;
    // Two oscillators on one table: a fixed note in free mode, and one following "Pitch In".
    WaveTable* t = table(1, [](uint32_t, uint32_t k) { return sineAt(k); });
    WaveOscil* fixed = oscil(t);
    fixed->setIntParam(WaveOscil::kTuningMode, 1);
    fixed->setFloatParam(WaveOscil::kAbsoluteTuning, 57.0f);
    fixed->preProdSetup(ctx);
    WaveOscil* tracking = oscil(t);
    link(tracking->getPortById(WaveOscil::kPitchInPort), cvSrc[0]);
    fillCv(0, 57.0f);
    out(fixed, WaveOscil::kAudioOutPort, 0);
    out(tracking, WaveOscil::kAudioOutPort, 0);
    run({fixed, tracking});
    // The fixed note starts its glide from 60 at 57 (set before rendering): it is there at once.
    std::string rec = record(1.5);
    EXPECT_NEAR(440.0, pitch(rec, 1), 0.5);
    EXPECT_NEAR(440.0, pitch(rec, 2), 0.5);
    inCallback([&] { fillCv(0, 69.0f); });
    rec = record(1.5);
    EXPECT_NEAR(880.0, pitch(rec, 2), 1.0);
    EXPECT_NEAR(440.0, pitch(rec, 1), 0.5);
}

// The glide heard cycle by cycle: a recorder of the suite's own, downstream of the test's client,
// keeps each frame with its frame time, so the cycle the new "Absolute Tuning" arrived in is
// found in the recording (the callback notes the frame time of every cycle it renders). The
// oscillator plays each cycle at its first control frame's pitch:
// cycle j after the change (0 the change's own) at 69 - 12 x 0.995^(32j + 1), 32 control frames
// a cycle. 99 % of the way takes 919 control frames, first reached in cycle 29.
TEST_F(WaveOscilJackTest, GlideReaches99PercentAfter919ControlFrames)
{
    boot(48000);
    if (IsSkipped() || HasFatalFailure())
        return;
    WaveOscil* m = oscil(table(1, [](uint32_t, uint32_t k) { return sineAt(k); }));
    m->setIntParam(WaveOscil::kTuningMode, 1);
    m->setFloatParam(WaveOscil::kAbsoluteTuning, 57.0f);
    m->preProdSetup(ctx);
    out(m, WaveOscil::kAudioOutPort, 0);
    ostrel_test::JackRecorder recorder;
    std::string why;
    ASSERT_TRUE(recorder.open("ostrel-glide-rec", 1, 6.0, 0, &why)) << why;
    ASSERT_EQ(0, jack_connect(jack->handle(), (jack->name() + ":out1").c_str(), recorder.audioPortName(0).c_str()));
    // The recorder hears from its first cycle on, which a loaded machine may hold back past
    // the change: the change waits for it.
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return recorder.firstFrame() >= 0; }));
    run({m});
    std::atomic<uint32_t> changedIn{0};
    inCallback([&] {
        m->setFloatParam(WaveOscil::kAbsoluteTuning, 69.0f);
        changedIn.store(cycles.load());
    });
    constexpr uint32_t kCycles = 60;
    const uint32_t first = changedIn.load();
    ASSERT_LT(first + kCycles + 1, kStamped);
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > first + kCycles + 1; }, 20000));
    const uint64_t from = cycleFrame[first].load();
    const uint64_t last = cycleFrame[first + kCycles].load();
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return recorder.endFrame() > last + kPeriod; }, 20000));
    ASSERT_LE(int64_t(0), recorder.firstFrame());
    ASSERT_LT(uint64_t(recorder.firstFrame()), from);
    int firstAt99 = -1;
    uint32_t heard = 0;
    for (uint32_t j = 0; j < kCycles; ++j) {
        // The j-th cycle rendered after the change, where the recorder heard it.
        const uint64_t start = cycleFrame[first + j].load();
        if (recorder.missed(start, start + kPeriod))
            continue;
        // Rising zero crossings inside the cycle (which plays one pitch throughout).
        std::vector<double> crossings;
        for (uint64_t f = start + 1; f < start + kPeriod; ++f) {
            const float a = recorder.sample(0, f - 1), b = recorder.sample(0, f);
            if (a < 0.0f && b >= 0.0f)
                crossings.push_back(double(f - 1) + double(-a) / double(b - a));
        }
        if (crossings.size() < 2)
            continue;
        const double hz = 48000.0 * double(crossings.size() - 1) / (crossings.back() - crossings.front());
        const double note = 57.0 + 12.0 * std::log2(hz / 440.0);
        const double expected = 69.0 - 12.0 * std::pow(0.995, double(32 * j + 1));
        EXPECT_NEAR(expected, note, 0.03) << "cycle " << j;
        if (firstAt99 < 0 && note >= 57.0 + 0.99 * 12.0)
            firstAt99 = int(j);
        ++heard;
    }
    EXPECT_GT(heard, kCycles / 2) << recorder.describeMissed(from);
    EXPECT_NEAR(29, firstAt99, 1);
    jack->setProcessHook(nullptr, nullptr);
    jack->waitForCallbacks();
    recorder.close();
}

TEST_F(WaveOscilJackTest, TimbreMovesFromTheSineSeriesToTheSquareSeries)
{
    boot(48000);
    if (IsSkipped() || HasFatalFailure())
        return;
    // Series 0 a sine, series 1 a square of the same phase: the square's third harmonic
    // (1320 Hz at note 57, a third of the fundamental) tells how much of it sounds. Both at
    // half scale: a recording's full scale is one step short of 1.0.
    WaveOscil* m = oscil(table(2, [](uint32_t s, uint32_t k) {
        const float x = 0.5f * sineAt(k);
        return s == 0 ? x : (k < 1024 ? 0.5f : -0.5f);
    }));
    link(m->getPortById(WaveOscil::kPitchInPort), cvSrc[0]);
    fillCv(0, 57.0f);
    out(m, WaveOscil::kAudioOutPort, 0);
    run({m});
    auto thirdToFundamental = [&](float timbre) {
        inCallback([&] { m->setFloatParam(WaveOscil::kTimbre, timbre); });
        const std::string rec = record(1.0);
        EXPECT_NEAR(440.0, pitch(rec, 1), 0.5) << timbre;
        return bandRms(rec, 1, 1220.0, 1420.0) / bandRms(rec, 1, 400.0, 480.0);
    };
    const double sine = thirdToFundamental(0.0f);
    const double half = thirdToFundamental(0.5f);
    const double square = thirdToFundamental(1.0f);
    // A square's third harmonic is a third of its fundamental; the sine has none; half way,
    // the square's share of both (0.5 x 4/3pi over 0.5 + 0.5 x 4/pi) is about 0.188.
    EXPECT_LT(sine, 0.02);
    EXPECT_NEAR(1.0 / 3.0, square, 0.03);
    EXPECT_NEAR(0.188, half, 0.03);
}

class SineOscJackTest : public WaveOscilJackTest, public ::testing::WithParamInterface<int> {};

TEST_P(SineOscJackTest, Note57Plays440AtTheServersRate)
{
    boot(GetParam());
    if (IsSkipped() || HasFatalFailure())
        return;
    auto* m = make<SineOsc>();
    m->setFloatParam(SineOsc::kNoteNumber, 57.0f);
    out(m, 193, 0);
    out(m, 193, 1);
    run({m});
    const std::string rec = record(1.5);
    EXPECT_NEAR(440.0, pitch(rec, 1), 0.5);
    EXPECT_NEAR(440.0, pitch(rec, 2), 0.5);
    EXPECT_NEAR(1.0 / std::sqrt(2.0), bandRms(rec, 1, 0.0, 0.0), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Rates, SineOscJackTest, ::testing::Values(44100, 48000));

TEST_F(WaveOscilJackTest, RingModAtFullWetGivesTheSumAndDifferenceTones)
{
    boot(48000);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto* m = make<RingMod>();
    Port* in = audioSource(2);
    link(m->getPortById(192), in);
    m->setFloatParam(RingMod::kWetDryMix, 100.0f);
    m->setFloatParam(RingMod::kAmount, 1.0f);
    m->setFloatParam(RingMod::kNoteNumber, 57.0f);
    out(m, 193, 0);
    // A 1 kHz input of amplitude 0.5 on both channels, made cycle by cycle in the callback.
    double phase = 0.0;
    run({m}, [&, in](uint32_t nframes) {
        float* l = src(in, 0);
        float* r = src(in, 1);
        for (uint32_t k = 0; k < nframes; ++k) {
            l[k] = r[k] = 0.5f * float(std::sin(phase));
            phase = std::fmod(phase + 2.0 * M_PI * 1000.0 / 48000.0, 2.0 * M_PI);
        }
    });
    const std::string rec = record(1.5);
    // The input's phase is this test's own: no cycle may run after it ends.
    jack->setProcessHook(nullptr, nullptr);
    jack->waitForCallbacks();
    // 1000 x 440 Hz: half the product at 560 Hz and half at 1440 Hz (0.25 each, RMS 0.177);
    // neither the input nor the carrier is left.
    const double difference = bandRms(rec, 1, 520.0, 600.0);
    const double sum = bandRms(rec, 1, 1400.0, 1480.0);
    EXPECT_NEAR(0.177, difference, 0.02);
    EXPECT_NEAR(0.177, sum, 0.02);
    EXPECT_LT(bandRms(rec, 1, 960.0, 1040.0), 0.01);
    EXPECT_LT(bandRms(rec, 1, 400.0, 480.0), 0.01);
}

} // namespace
