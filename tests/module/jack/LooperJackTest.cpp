// The looper on a real JACK server (dummy driver, 48 kHz, 256-frame periods) next to the real
// dispatcher: a sine player client of our own plays 440 Hz into the test client's capture
// port; in the process callback the capture goes onto the sampler's "In 1" and a beat counter
// at 120 bpm marks the cycle's beat frame (24,000 frames a beat) as the master clock does; the
// sampler renders there. Starts and stops requested mid-beat land on beat frames; the passes
// the dispatcher saves are read back by our reader and by sox; undo, redo and multiply run on
// the live loop.
//
// The dispatcher's answers are taken in while the callback leaves the module alone (the
// module renders and takes events on one thread in the engine; here the two are the callback
// and the test's thread, so they take turns).

#include "module/sampler/SamplerPlayFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/session/ZAudioFile.h"
#include "module/sampler/BufferInfo.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_sampler_test {
namespace {

using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudioNg;

constexpr uint32_t kPeriod = ostrel_test::JackServer::kPeriod;
constexpr uint64_t kBeatFrames = 24000; // 120 bpm at 48 kHz
constexpr uint32_t kCtlRate = 4;

// Plays a 440 Hz sine at half scale on one output port.
struct LooperSinePlayer {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    uint64_t position = 0;

    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<LooperSinePlayer*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->port, n));
        for (jack_nframes_t i = 0; i < n; ++i, ++self->position)
            out[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(self->position) / 48000.0));
        return 0;
    }
    bool open()
    {
        client = ostrel_test::openUnderNameLock("looper-sine",
                                                [&] { return jack_client_open("looper-sine", JackNoStartServer, nullptr); });
        if (!client)
            return false;
        port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        return port && jack_set_process_callback(client, &LooperSinePlayer::process, this) == 0 &&
               jack_activate(client) == 0;
    }
    ~LooperSinePlayer()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

class LooperJackTest : public SamplerPlayTest {
protected:
    void SetUp() override
    {
        SamplerPlayTest::SetUp();
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("sox"))
            OSTREL_JACK_UNAVAILABLE("jackd or sox is not installed (Debian packages jackd2, sox)");
        std::string why;
        if (!server.start(&why))
            OSTREL_JACK_UNAVAILABLE(why);
        jack = ostrel_test::openUnderNameLock("ostrel-looper", [] { return ostrel_plat::JackClient::open("ostrel-looper"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(kPeriod, jack->bufferSize());
        ASSERT_TRUE(context->setupRates(48000.0, kCtlRate, kPeriod, kPeriod / kCtlRate));
        capture = jack_port_register(jack->handle(), "capture_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ASSERT_NE(nullptr, capture);
        ASSERT_TRUE(player.open());
        ASSERT_EQ(0, jack_connect(jack->handle(), "looper-sine:out", (jack->name() + ":capture_1").c_str()));
    }
    void TearDown() override
    {
        ostrel_test::closeTestClient(jack, {capture});
        server.stop();
        SamplerPlayTest::TearDown();
    }
    // Buffer 0: ten seconds of stereo, a multiply buffer as long, "Looper Mode" and
    // "Rec Beat Sync" on, multiply stops quantised to the whole loop.
    RuzirIdaveze* looper()
    {
        context->setCycleFrames(kPeriod);
        RuzirIdaveze* m = make();
        engine->bind();
        m->setNumZones(0);
        m->preProdSetup(context);
        m->initProdData();
        settle();
        engine->bind();
        audio = MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4, 480000, 2,
                                           MediaBufferAudioNg::kDefaultCrossfadeLength);
        m->makeNewAudioBufferActive(0, audio);
        m->setupNewMultiplyBuffer(0, MediaBufferAudio::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                              480000, 2));
        for (uint32_t id : {RuzirIdaveze::kLooperMode, RuzirIdaveze::kRecBeatSync})
            m->setBufferParm(id, 0, ParamValue::fromInt(1));
        m->setBufferParm(RuzirIdaveze::kMultBufferQuantize, 0, ParamValue::fromInt(1));
        m->getPortById(1000)->setKeepOwnBuffer(1);
        info = m->getBufferInfo(0);
        settle();
        engine->bind();
        sampler = m;
        engine->domain->drainAutoreleasePool();
        jack->setProcessHook(&LooperJackTest::hook, this);
        EXPECT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 4; }));
        return m;
    }
    static void hook(void* arg, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<LooperJackTest*>(arg);
        const uint64_t t = self->frame.load();
        self->frame.store(t + nframes);
        // The clock's beat in this cycle, in control frames.
        const uint64_t next = (t + kBeatFrames - 1) / kBeatFrames * kBeatFrames;
        const int32_t beat = next < t + nframes ? int32_t((next - t) / kCtlRate) : -1;
        if (self->paused.load()) {
            self->cycles.fetch_add(1);
            return;
        }
        ostrel_base::Domain::setCurrentDomain(self->engine->domain);
        RuzirIdaveze* m = self->sampler;
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->requestedAt.store(t);
            self->pending.store(nullptr);
        }
        auto* in = dynamic_cast<MediaBufferAudio*>(m->getPortById(1000)->getMediaBuffer());
        const auto* heard = static_cast<const float*>(jack_port_get_buffer(self->capture, nframes));
        for (uint32_t c = 0; in && c < 2; ++c)
            std::copy(heard, heard + nframes, in->getAudioBufferList()->channelData(c));
        // The undo and redo answers install new audio.
        self->audio = m->getBufferAudio(0);
        const uint32_t wasRecording = self->audio->getRecordFlag();
        const uint32_t stopQueued = self->audio->getStopRecQueued();
        self->context->setBeatStartFrame(beat);
        m->preRender(self->context);
        m->render(self->context);
        m->postRender(self->context);
        self->context->setBeatStartFrame(-1);
        if (!wasRecording && self->audio->getRecordFlag() && self->startedAt.load() == 0 && beat >= 0)
            self->startedAt.store(t + uint64_t(beat) * kCtlRate);
        if (stopQueued && !self->audio->getStopRecQueued() && beat >= 0)
            self->stoppedAt.store(t + uint64_t(beat) * kCtlRate);
        self->passes.store(self->info->multPassCount);
        self->multiplying.store(self->info->multiplyState);
        self->engine->domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // `action` in the callback before its render; waits until it ran.
    void inCallback(std::function<void()> action)
    {
        paused.store(false);
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
    }
    void waitCycles(uint32_t n)
    {
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() >= at + n; }, 30000));
    }
    // The callback leaves the module alone while the dispatcher's answers come in, and until
    // the next action (so the test reads the loop while nothing writes it).
    void takeAnswers()
    {
        paused.store(true);
        waitCycles(2);
        for (int i = 0; i < 3; ++i)
            settle();
        engine->bind();
        audio = sampler->getBufferAudio(0);
    }
    std::vector<float> ourReader(const std::string& path)
    {
        engine->bind();
        auto* file = ostrel_model::ZAudioFile::create(engine->mm, ostrel_base::String::create(engine->mm, path.c_str()));
        std::vector<float> out;
        if (!file || file->open() != 0 || file->setClientFormat() != 0)
            return out;
        int64_t frames = 0;
        file->getFrameCount(&frames);
        auto* buffer = MediaBufferAudio::create(engine->mm, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                uint32_t(frames), file->getClientFormat().mChannelsPerFrame);
        uint32_t n = uint32_t(frames);
        file->read(&n, buffer->getOwnBufferList());
        file->close();
        const float* d = buffer->getAudioBufferList()->channelData(0);
        out.assign(d, d + n);
        return out;
    }
    // Channel 1 of the file as sox decodes it to 32-bit floats.
    std::vector<float> soxReader(const std::string& path)
    {
        const std::string raw = home.path() + "/decoded.f32";
        const std::string command = "sox -q '" + path + "' -t f32 '" + raw + "' remix 1 2>/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        std::vector<float> out;
        if (FILE* f = std::fopen(raw.c_str(), "rb")) {
            float x;
            while (std::fread(&x, sizeof x, 1, f) == 1)
                out.push_back(x);
            std::fclose(f);
        }
        return out;
    }
    std::vector<float> loop() const
    {
        const float* d = audio->getAudioBufferList()->channelData(0);
        return std::vector<float>(d, d + audio->getNumFrames());
    }
    std::string historyPath(uint32_t i) const
    {
        auto* s = dynamic_cast<ostrel_base::String*>(info->getHistory()->get(i));
        return s ? s->getChars() : "";
    }

    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    jack_port_t* capture = nullptr;
    LooperSinePlayer player;
    RuzirIdaveze* sampler = nullptr;
    MediaBufferAudioNg* audio = nullptr;
    BufferInfo* info = nullptr;
    std::atomic<uint64_t> frame{0};
    std::atomic<uint32_t> passes{0};
    std::atomic<uint32_t> multiplying{0};
    std::atomic<uint32_t> cycles{0};
    std::atomic<bool> paused{false};
    std::atomic<std::function<void()>*> pending{nullptr};
    std::atomic<uint64_t> requestedAt{0};
    std::atomic<uint64_t> startedAt{0};
    std::atomic<uint64_t> stoppedAt{0};
};

TEST_F(LooperJackTest, ALoopRecordedOnBeatsOverdubbedUndoneRedoneAndMultiplied)
{
    RuzirIdaveze* m = looper();
    // Start requested mid-beat: it waits for the next beat frame.
    waitCycles(40);
    inCallback([&] { m->setParamById(RuzirIdaveze::kRecOn, 0, ParamValue::fromInt(1), 1, 0, 0); });
    const uint64_t asked = requestedAt.load();
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return startedAt.load() != 0; }, 10000));
    EXPECT_EQ(startedAt.load() % kBeatFrames, 0u);
    EXPECT_GT(startedAt.load(), asked);
    EXPECT_LE(startedAt.load(), asked + kBeatFrames + kPeriod);

    // Stop requested mid-beat, some way into the second beat: the loop closes at the third.
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return frame.load() > startedAt.load() + kBeatFrames + 6000; }, 10000));
    inCallback([&] { m->setParamById(RuzirIdaveze::kRecOn, 0, ParamValue::fromInt(0), 1, 0, 0); });
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return stoppedAt.load() != 0; }, 10000));
    EXPECT_EQ(stoppedAt.load() % kBeatFrames, 0u);
    EXPECT_EQ(stoppedAt.load() - startedAt.load(), 2 * kBeatFrames);
    // The loop is exactly two beats long: it keeps time with the clock pass after pass.
    const uint32_t L = audio->getNumFrames();
    EXPECT_EQ(L, 2 * kBeatFrames);
    takeAnswers();
    ASSERT_EQ(info->getHistory()->size(), 1u);
    const std::vector<float> recorded = loop();
    const std::string firstFile = historyPath(0);
    // The file holds the pass at the file's resolution (24 bits).
    const auto closeTo = [](const std::vector<float>& file, const std::vector<float>& live) {
        if (file.size() != live.size())
            return false;
        for (size_t i = 0; i < file.size(); ++i)
            if (std::fabs(file[i] - live[i]) > 1.0f / 8388608.0f)
                return false;
        return true;
    };
    ASSERT_TRUE(closeTo(ourReader(firstFile), recorded));
    // Half scale 440 Hz went in.
    float peak = 0.0f;
    for (float v : recorded)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // Overdub one loop at feedback 50; back to full feedback as it stops, so the loop stands.
    inCallback([&] {
        m->setParamById(RuzirIdaveze::kFeedback, 0, ParamValue::fromFloat(50.0f), 1, 0, 0);
        m->setParamById(RuzirIdaveze::kOverdub, 0, ParamValue::fromInt(1), 1, 0, 0);
    });
    waitCycles(L / kPeriod + 4);
    inCallback([&] {
        m->setParamById(RuzirIdaveze::kOverdub, 0, ParamValue::fromInt(0), 1, 0, 0);
        m->setParamById(RuzirIdaveze::kFeedback, 0, ParamValue::fromFloat(100.0f), 1, 0, 0);
    });
    takeAnswers();
    ASSERT_EQ(info->getHistory()->size(), 2u);
    const std::vector<float> overdubbed = loop();
    const std::string secondFile = historyPath(1);
    ASSERT_TRUE(closeTo(ourReader(secondFile), overdubbed));
    EXPECT_NE(overdubbed, recorded);

    // Undo: the previous pass, bit-exact as saved, and as sox reads the file.
    inCallback([&] { m->setParamById(RuzirIdaveze::kLoopUndo, 0, ParamValue::fromInt(1), 1, 0, 0); });
    takeAnswers();
    EXPECT_EQ(info->getHistoryCursor(), 0);
    EXPECT_TRUE(closeTo(loop(), recorded));
    EXPECT_EQ(loop(), ourReader(firstFile));
    EXPECT_EQ(loop(), soxReader(firstFile));

    // Redo: the overdub again.
    inCallback([&] { m->setParamById(RuzirIdaveze::kLoopRedo, 0, ParamValue::fromInt(1), 1, 0, 0); });
    takeAnswers();
    EXPECT_EQ(info->getHistoryCursor(), 1);
    EXPECT_EQ(loop(), ourReader(secondFile));
    EXPECT_EQ(loop(), soxReader(secondFile));

    // Multiply by the whole loop: stopped during the second pass, it ends at twice the loop.
    inCallback([&] { m->setParamById(RuzirIdaveze::kLoopMultiply, 0, ParamValue::fromInt(1), 1, 0, 0); });
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return passes.load() >= 2; }, 10000));
    waitCycles(8);
    inCallback([&] { m->setParamById(RuzirIdaveze::kLoopMultiply, 0, ParamValue::fromInt(0), 1, 0, 0); });
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return multiplying.load() == 0; }, 10000));
    takeAnswers();
    EXPECT_EQ(audio->getNumFrames(), 2 * L);
    EXPECT_EQ(m->getBufferParmInt(RuzirIdaveze::kLoopMultiply, 0), 0);
}

} // namespace
} // namespace ostrel_sampler_test
