// Audio in and audio out on a real JACK server (dummy driver, 48 kHz, 256-frame periods, two
// capture and four playback ports): an in-tree player client plays a sox-made 1 kHz sine into
// the two capture ports of the test's client, which stand in for the engine's; in its process
// callback the client puts them on the patchbay's input pair, renders AudioIn -> AudioOut,
// and sends the patchbay's two output pairs out on its four playback ports. jack_rec records
// them and sox measures the recording (`stat`); the callback also keeps the samples of a few
// cycles for the sample-by-sample checks (bit-exact copy, the mute's steps), where a period
// the loaded dummy server drops cannot blur the result.

#include "module/audio/AudioRoutingFixture.h"

#include "module/audio/AudioIo.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"
#include "support/SoxCapture.h"

#include <jack/jack.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace ostrel_audio_routing_test {
namespace {

using ostrel_module::AudioIn;
using ostrel_module::AudioIoModule;
using ostrel_module::AudioOut;

constexpr uint32_t kJackFrames = ostrel_test::JackServer::kPeriod;

// The in-tree player: loops a mono file of raw floats on two output ports.
struct SinePlayer {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::vector<float> samples;
    size_t position = 0;

    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<SinePlayer*>(arg);
        float* l = static_cast<float*>(jack_port_get_buffer(self->ports[0], n));
        float* r = static_cast<float*>(jack_port_get_buffer(self->ports[1], n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            l[i] = r[i] = self->samples[self->position];
            self->position = (self->position + 1) % self->samples.size();
        }
        return 0;
    }
    bool open(const std::vector<float>& data)
    {
        samples = data;
        client = ostrel_test::openUnderNameLock("sine-player", [&] { return jack_client_open("sine-player", JackNoStartServer, nullptr); });
        if (!client || samples.empty())
            return false;
        ports[0] = jack_port_register(client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ports[1] = jack_port_register(client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        return ports[0] && ports[1] && jack_set_process_callback(client, &SinePlayer::process, this) == 0 &&
               jack_activate(client) == 0;
    }
    ~SinePlayer()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

class AudioIoJackTest : public AudioRoutingTest {
protected:
    void SetUp() override
    {
        AudioRoutingTest::SetUp();
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_rec") ||
            !ostrel_test::haveProgram("sox"))
            OSTREL_JACK_UNAVAILABLE("jackd, jack_rec or sox is not installed (Debian packages jackd2, sox)");
        std::string why;
        if (!server.start(&why, {"-C", "2", "-P", "4"}))
            OSTREL_JACK_UNAVAILABLE(why);
        ASSERT_TRUE(ctx->setupRates(48000.0, kProcControlRate, kJackFrames, kJackFrames / kProcControlRate));
        ctx->setCycleFrames(kJackFrames);
        jack = ostrel_test::openUnderNameLock("ostrel-audio", [&] { return ostrel_plat::JackClient::open("ostrel-audio"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(kJackFrames, jack->bufferSize());
        for (uint32_t c = 0; c < 2; ++c) {
            capture[c] = jack_port_register(jack->handle(), ("capture_" + std::to_string(c + 1)).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            ASSERT_NE(nullptr, capture[c]);
        }
        for (uint32_t c = 0; c < 4; ++c) {
            playback[c] = jack_port_register(jack->handle(), ("playback_" + std::to_string(c + 1)).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            ASSERT_NE(nullptr, playback[c]);
        }

        // The patchbay: the device's input pair, and its two output pairs.
        devIn = audioSource(0, 2);
        pairs[0] = audioSink(0);
        pairs[1] = audioSink(2);
        in = placed(make<AudioIn>());
        out = placed(make<AudioOut>());
        link(in->getPortById(AudioIoModule::kAudioInPort), devIn);
        link(in->getPortById(AudioIoModule::kAudioOutPort), out->getPortById(AudioIoModule::kAudioInPort));
        link(out->getPortById(AudioIoModule::kAudioOutPort), pairs[0]);

        // A 1 kHz sine at half scale, one second: a whole number of periods, so it loops clean.
        const std::string raw = dir.path() + "/sine.f32";
        const std::string command = "sox -q -n -r 48000 -c 1 -e floating-point -b 32 -t f32 '" + raw +
                                    "' synth 1 sine 1000 vol 0.5 2>/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        std::ifstream file(raw, std::ios::binary);
        std::vector<float> sine;
        float x;
        while (file.read(reinterpret_cast<char*>(&x), sizeof x))
            sine.push_back(x);
        ASSERT_EQ(48000u, sine.size());
        ASSERT_TRUE(player.open(sine));
        for (uint32_t c = 0; c < 2; ++c) {
            const std::string from = std::string("sine-player:out_") + (c ? "r" : "l");
            const std::string to = jack->name() + ":capture_" + std::to_string(c + 1);
            ASSERT_EQ(0, jack_connect(jack->handle(), from.c_str(), to.c_str())) << from << " " << to;
        }
        keptIn.assign(kKeptCycles * kJackFrames, 0.0f);
        keptOut.assign(kKeptCycles * kJackFrames, 0.0f);
        disp.domain->drainAutoreleasePool();
        jack->setProcessHook(&AudioIoJackTest::hook, this);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 8; }));
    }
    void TearDown() override
    {
        std::vector<jack_port_t*> ports(std::begin(capture), std::end(capture));
        ports.insert(ports.end(), std::begin(playback), std::end(playback));
        ostrel_test::closeTestClient(jack, ports);
        server.stop();
        disp.bind();
        AudioRoutingTest::TearDown();
    }

    static void hook(void* context, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<AudioIoJackTest*>(context);
        ostrel_base::Domain::setCurrentDomain(self->disp.domain);
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->pending.store(nullptr);
        }
        for (uint32_t c = 0; c < 2; ++c) {
            const auto* from = static_cast<const float*>(jack_port_get_buffer(self->capture[c], nframes));
            std::copy(from, from + nframes, chan(self->devIn, c));
        }
        self->cycle({self->in, self->out});
        for (uint32_t p = 0; p < 2; ++p) {
            ostrel_model::MediaBuffer* b = self->pairs[p]->getBuffer(self->ctx);
            for (uint32_t c = 0; c < 2; ++c) {
                auto* to = static_cast<float*>(jack_port_get_buffer(self->playback[2 * p + c], nframes));
                const float* from = samplesOf(b, c);
                if (from)
                    std::copy(from, from + nframes, to);
                else
                    std::fill(to, to + nframes, 0.0f);
            }
        }
        // The input and the first output pair's left channel, for a few cycles on request.
        const uint32_t k = self->keptCycles.load();
        if (k < kKeptCycles) {
            const float* heard = chan(self->devIn, 0);
            const float* sent = samplesOf(self->pairs[0]->getBuffer(self->ctx), 0);
            std::copy(heard, heard + nframes, self->keptIn.begin() + k * kJackFrames);
            if (sent)
                std::copy(sent, sent + nframes, self->keptOut.begin() + k * kJackFrames);
            self->keptCycles.store(k + 1);
        }
        self->disp.domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // Runs `action` in the callback before the next cycle and waits until it ran.
    void inCallback(std::function<void()> action)
    {
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
    }
    // `action` in the callback, then the next kKeptCycles cycles kept from its cycle on.
    void keep(std::function<void()> action)
    {
        inCallback([&] {
            action();
            keptCycles.store(0);
        });
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return keptCycles.load() >= kKeptCycles; }));
    }
    void waitCycles(uint32_t n)
    {
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > at + n; }));
    }
    // Records the four playback ports for `seconds`; the recording's path.
    std::string record(double seconds)
    {
        std::vector<std::string> ports;
        for (uint32_t c = 0; c < 4; ++c)
            ports.push_back(jack->name() + ":playback_" + std::to_string(c + 1));
        return ostrel_test::recordJackPorts(dir.path() + "/rec" + std::to_string(++recordings) + ".wav", seconds,
                                            ports);
    }
    // sox's `stat` figure `what` ("RMS     amplitude", "Maximum amplitude") of channel c.
    static double soxStat(const std::string& path, uint32_t c, const std::string& what)
    {
        return ostrel_test::soxStat(path, c, "trim 0.25", what);
    }

    static constexpr uint32_t kKeptCycles = 8;
    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    SinePlayer player;
    jack_port_t* capture[2] = {nullptr, nullptr};
    jack_port_t* playback[4] = {nullptr, nullptr, nullptr, nullptr};
    Port* devIn = nullptr;
    Port* pairs[2] = {nullptr, nullptr};
    AudioIn* in = nullptr;
    AudioOut* out = nullptr;
    std::atomic<uint32_t> cycles{0};
    std::atomic<uint32_t> keptCycles{kKeptCycles};
    std::atomic<std::function<void()>*> pending{nullptr};
    std::vector<float> keptIn, keptOut;
    uint32_t recordings = 0;
};

TEST_F(AudioIoJackTest, TheSinePassesBitExactAtUnityAndSixDecibelsDownAtItsFaderPosition)
{
    keep([] {});
    size_t differ = 0;
    double peak = 0.0;
    for (size_t i = 0; i < keptIn.size(); ++i) {
        differ += keptIn[i] != keptOut[i];
        peak = std::max(peak, double(std::fabs(keptIn[i])));
    }
    EXPECT_EQ(0u, differ) << "a bit-exact copy once settled";
    EXPECT_NEAR(0.5, peak, 0.01) << "the sine arrived";

    std::string rec = record(1.5);
    const double unity = soxStat(rec, 1, "RMS     amplitude");
    EXPECT_NEAR(0.5 / std::sqrt(2.0), unity, 0.01);
    EXPECT_NEAR(unity, soxStat(rec, 2, "RMS     amplitude"), 0.01);
    EXPECT_EQ(0.0, soxStat(rec, 3, "Maximum amplitude")) << "the second pair is silent";

    inCallback([&] { out->setFloatParam(AudioIoModule::kVolumeParam, 81.0526f); });
    waitCycles(4);
    rec = record(1.5);
    EXPECT_NEAR(-6.0, 20.0 * std::log10(soxStat(rec, 1, "RMS     amplitude") / unity), 0.1);
}

TEST_F(AudioIoJackTest, MuteFadesWithoutAStepAndRoutingToPairTwoMovesTheSine)
{
    keep([&] { out->setIntParam(AudioIoModule::kMuteParam, 1); });
    // A 1 kHz sine at 0.5 moves at most 0.065 a sample and the first faded frame takes 0.05 off; a cut would step by up to 0.5.
    float largest = 0.0f;
    for (size_t i = 1; i < keptOut.size(); ++i)
        largest = std::max(largest, std::fabs(keptOut[i] - keptOut[i - 1]));
    EXPECT_LT(largest, 0.13f);
    EXPECT_GT(std::fabs(keptOut[5]), 0.0f) << "not cut at once";
    EXPECT_EQ(0.0f, keptOut.back()) << "silent after the fade";

    inCallback([&] {
        out->setIntParam(AudioIoModule::kMuteParam, 0);
        unlink(out->getPortById(AudioIoModule::kAudioOutPort), pairs[0]);
        link(out->getPortById(AudioIoModule::kAudioOutPort), pairs[1]);
    });
    waitCycles(4);
    const std::string rec = record(1.5);
    EXPECT_EQ(0.0, soxStat(rec, 1, "Maximum amplitude"));
    EXPECT_EQ(0.0, soxStat(rec, 2, "Maximum amplitude"));
    EXPECT_NEAR(0.5 / std::sqrt(2.0), soxStat(rec, 3, "RMS     amplitude"), 0.01);
    EXPECT_NEAR(0.5 / std::sqrt(2.0), soxStat(rec, 4, "RMS     amplitude"), 0.01);
}

TEST_F(AudioIoJackTest, AnUnconnectedOrBypassedOutputStaysSilent)
{
    inCallback([&] { out->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1); });
    waitCycles(2);
    std::string rec = record(1.0);
    EXPECT_EQ(0.0, soxStat(rec, 1, "Maximum amplitude"));
    EXPECT_EQ(0.0, soxStat(rec, 2, "Maximum amplitude"));

    inCallback([&] {
        out->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
        unlink(in->getPortById(AudioIoModule::kAudioOutPort), out->getPortById(AudioIoModule::kAudioInPort));
    });
    waitCycles(2);
    rec = record(1.0);
    EXPECT_EQ(0.0, soxStat(rec, 1, "Maximum amplitude"));
    EXPECT_EQ(0.0, soxStat(rec, 2, "Maximum amplitude"));
}

} // namespace
} // namespace ostrel_audio_routing_test
