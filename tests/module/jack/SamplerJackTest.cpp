// The sampler on a real JACK server (dummy driver, 48 kHz, 256-frame periods) next to the real
// dispatcher: the module renders in JACK's process callback, its outputs go out on audio ports
// of the test's client, jack_rec records them and sox decodes the recording; the frequency is
// counted by rising zero crossings over a steady stretch. Sample files are made with sox at
// 44.1 kHz and read by the dispatcher. Notes go into the module's MIDI input in the callback.

#include "module/sampler/SamplerPlayFixture.h"

#include "plat/midi/JackClient.h"
#include "support/CrossingFrequency.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"
#include "support/SoxCapture.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel_sampler_test {
namespace {

class SamplerJackTest : public SamplerPlayTest {
protected:
    void SetUp() override
    {
        SamplerPlayTest::SetUp();
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_rec"))
            OSTREL_JACK_UNAVAILABLE("jackd or jack_rec is not installed (Debian package jackd2)");
        std::string why;
        if (!server.start(&why))
            OSTREL_JACK_UNAVAILABLE(why);
        jack = ostrel_test::openUnderNameLock("ostrel-sampler", [] { return ostrel_plat::JackClient::open("ostrel-sampler"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(uint32_t(ostrel_test::JackServer::kPeriod), jack->bufferSize());
        ASSERT_TRUE(context->setupRates(48000.0, 4, ostrel_test::JackServer::kPeriod,
                                        ostrel_test::JackServer::kPeriod / 4));
    }
    void TearDown() override
    {
        ostrel_test::closeTestClient(jack, ports);
        server.stop();
        SamplerPlayTest::TearDown();
    }
    // Channel 0 of sampler output `out` goes out on a port of the test's client.
    void route(uint32_t out)
    {
        const std::string name = "out" + std::to_string(ports.size() + 1);
        jack_port_t* p = jack_port_register(jack->handle(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(nullptr, p);
        ports.push_back(p);
        outputs.push_back(out);
    }
    void start(RuzirIdaveze* m)
    {
        sampler = m;
        engine->domain->drainAutoreleasePool();
        jack->setProcessHook(&SamplerJackTest::hook, this);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 4; }));
    }
    static void hook(void* arg, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<SamplerJackTest*>(arg);
        ostrel_base::Domain::setCurrentDomain(self->engine->domain);
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->pending.store(nullptr);
        }
        RuzirIdaveze* m = self->sampler;
        m->preRender(self->context);
        m->render(self->context);
        m->postRender(self->context);
        m->getPortById(191)->getMediaBuffer()->releaseMidiEvents();
        for (size_t k = 0; k < self->ports.size(); ++k) {
            auto* to = static_cast<float*>(jack_port_get_buffer(self->ports[k], nframes));
            const float* from = channel(m, self->outputs[k], 0);
            std::copy(from, from + nframes, to);
            if (k == 0 && self->capturing.load() && self->captured.size() + nframes <= self->captured.capacity())
                self->captured.insert(self->captured.end(), to, to + nframes);
        }
        self->engine->domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // `action` in the callback before the next cycle; returns once it ran and a few cycles passed.
    void inCallback(std::function<void()> action)
    {
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > at + 8; }));
    }
    std::string record(double seconds)
    {
        std::vector<std::string> names;
        for (jack_port_t* p : ports)
            names.push_back(jack->name() + ":" + jack_port_short_name(p));
        return ostrel_test::recordJackPorts(home.path() + "/rec" + std::to_string(++recordings) + ".wav", seconds,
                                            names);
    }
    // The pitch at 48 kHz past the first 0.5 s.
    static double frequency(const std::vector<float>& all) { return ostrel_test::crossingFrequency(all, 48000.0, 24000); }
    std::string sine(const std::string& name, int channels = 1, double seconds = 2.0, double hz = 440.0)
    {
        return sox(name, "-n -r 44100 -c " + std::to_string(channels) + " -e floating-point -b 32 %OUT% synth " +
                             std::to_string(seconds) + " sine " + std::to_string(hz));
    }

    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    std::vector<jack_port_t*> ports;
    std::vector<uint32_t> outputs;
    RuzirIdaveze* sampler = nullptr;
    std::atomic<uint32_t> cycles{0};
    std::atomic<std::function<void()>*> pending{nullptr};
    std::atomic<bool> capturing{false};
    std::vector<float> captured;
    uint32_t recordings = 0;
};

TEST_F(SamplerJackTest, TheRootKeyPlaysTheFilesPitchAndAnOctaveUpDoublesIt)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine("a440.wav"));
    setInt(m, 5009, 0, 1); // "Track Pitch": the key sets the pitch
    route(0);
    start(m);
    inCallback([&] { m->getPortById(191)->getMediaBuffer()->addMidiEvent(0, on(0, 60)); });
    EXPECT_NEAR(frequency(ostrel_test::soxChannel(record(1.5), 1)), 440.0, 1.0);
    inCallback([&] {
        auto* in = m->getPortById(191)->getMediaBuffer();
        in->addMidiEvent(0, off(0, 60));
        in->addMidiEvent(1, on(0, 72));
    });
    EXPECT_NEAR(frequency(ostrel_test::soxChannel(record(1.5), 1)), 880.0, 1.0);
}

TEST_F(SamplerJackTest, ALoopFromTenToNinetyPercentPlaysFiveSecondsWithoutASeam)
{
    RuzirIdaveze* m = player(1);
    // 437 Hz: the loop points fall at different phases of the wave.
    load(m, 0, sine("a437.wav", 1, 1.0, 437.0));
    setInt(m, 5011, 0, 1); // free bounds
    setFloat(m, 5013, 0, 10.0f);
    setFloat(m, 5014, 0, 90.0f);
    setFloat(m, 5054, 0, 0.2f);
    route(0);
    captured.reserve(48000 * 6);
    start(m);
    inCallback([&] {
        m->getPortById(191)->getMediaBuffer()->addMidiEvent(0, on(0, 60));
        capturing.store(true);
    });
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return captured.size() >= 48000u * 5; }, 30000));
    capturing.store(false);
    jack->setProcessHook(nullptr, nullptr);
    jack->waitForCallbacks();
    // A 437 Hz sine of amplitude 1 moves at most 2 pi 437 / 48000 = 0.057 a sample.
    float largest = 0.0f;
    for (size_t i = 4096; i + 1 < captured.size(); ++i)
        largest = std::max(largest, std::fabs(captured[i + 1] - captured[i]));
    EXPECT_LT(largest, 0.08f);
    EXPECT_GT(rms(std::vector<float>(captured.end() - 48000, captured.end())), 0.3);
}

TEST_F(SamplerJackTest, AZoneOnOutFourIgnoresTheMasterVolumeAndTheMainOutputRisesFromSilence)
{
    RuzirIdaveze* m = player(2);
    load(m, 0, sine("a440.wav"));
    setInt(m, 5061, 1, 3); // zone 1 on "Out 4"
    route(0);
    route(3);
    captured.reserve(48000);
    start(m);
    inCallback([&] {
        m->getPortById(191)->getMediaBuffer()->addMidiEvent(0, on(0, 60));
        capturing.store(true);
    });
    const std::string before = record(1.0);
    // The main output's first frames rise from 0 towards the master gain (0.9 per frame).
    ASSERT_GE(captured.size(), 512u);
    size_t first = 0;
    while (first < captured.size() && captured[first] == 0.0f)
        ++first;
    ASSERT_LT(first + 64, captured.size());
    float early = 0.0f;
    for (size_t i = first; i < first + 4; ++i)
        early = std::max(early, std::fabs(captured[i]));
    EXPECT_LT(early, 0.2f);
    EXPECT_GT(ostrel_test::soxStat(before, 1, "trim 0.5", "RMS     amplitude"), 0.3);
    inCallback([&] { m->setParamById(695, 0, ParamValue::fromFloat(0.0f), 1, 0, 0); });
    const std::string after = record(1.0);
    EXPECT_LT(ostrel_test::soxStat(after, 1, "trim 0.5", "RMS     amplitude"), 1e-4);
    EXPECT_GT(ostrel_test::soxStat(after, 2, "trim 0.5", "RMS     amplitude"), 0.3);
}

} // namespace
} // namespace ostrel_sampler_test
