// The sample synth and the drum kit on a real JACK server (dummy driver, 48 kHz, 256-frame
// periods): the modules render in JACK's process callback, their outputs go out on audio ports
// of the test's client, jack_rec records them, and sox measures the recording (RMS with
// `stat`; frequency by rising zero crossings over a steady stretch of its decoding). Sample
// files are made with sox at 44.1 kHz. Notes go into the modules' MIDI input in the callback,
// as the engine's input drain puts them there.

#include "module/audio/SampleFixture.h"

#include "event/FileMessage.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/DrumKit.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/JackTestClient.h"
#include "support/SoxCapture.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel_sample_test {
namespace {

using ostrel_module::AudioPlayer;
using ostrel_module::DrumKit;
using ostrel_module::SampleModIds;

// What one audio port of the test's client carries: channel `channel` of module output
// `portId`.
struct SampleJackOut {
    ostrel_model::StandardModule* module;
    uint32_t portId;
    uint32_t channel;
    jack_port_t* port = nullptr;
};

class SampleJackTest : public SampleTest {
protected:
    void SetUp() override
    {
        SampleTest::SetUp();
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_rec"))
            OSTREL_JACK_UNAVAILABLE("jackd or jack_rec is not installed (Debian package jackd2)");
        std::string why;
        if (!server.start(&why))
            OSTREL_JACK_UNAVAILABLE(why);
        jack = ostrel_test::openUnderNameLock("ostrel-sample", [&] { return ostrel_plat::JackClient::open("ostrel-sample"); });
        ASSERT_NE(nullptr, jack);
        ASSERT_EQ(uint32_t(ostrel_test::JackServer::kPeriod), jack->bufferSize());
        ASSERT_TRUE(ctx->setupRates(48000.0, kProcControlRate, ostrel_test::JackServer::kPeriod,
                                    ostrel_test::JackServer::kPeriod / kProcControlRate));
        ctx->setCycleFrames(ostrel_test::JackServer::kPeriod);
    }
    void TearDown() override
    {
        std::vector<jack_port_t*> ports;
        for (SampleJackOut& o : outs)
            ports.push_back(o.port);
        ostrel_test::closeTestClient(jack, ports);
        server.stop();
        disp.bind();
        SampleTest::TearDown();
    }
    // Modules made for the callback's cycle length.
    template <class T>
    T* module()
    {
        T* m = make<T>();
        link(m->getPortById(T::kMidiInPort), midiSrc[0]);
        m->reapplyCurrPreset();
        return m;
    }
    void out(ostrel_model::StandardModule* m, uint32_t portId, uint32_t channel)
    {
        SampleJackOut o{m, portId, channel};
        const std::string name = "out" + std::to_string(outs.size() + 1);
        o.port = jack_port_register(jack->handle(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(nullptr, o.port);
        outs.push_back(o);
    }
    // Starts rendering `chain` in the callback; `notes` runs at each cycle's start with the
    // cycle's number and may add MIDI to the source.
    void run(std::vector<ostrel_model::StandardModule*> chain, std::function<void(uint32_t)> notes)
    {
        order = std::move(chain);
        schedule = std::move(notes);
        disp.domain->drainAutoreleasePool();
        jack->setProcessHook(&SampleJackTest::hook, this);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > 4; }));
    }
    static void hook(void* context, uint32_t nframes, uint64_t)
    {
        auto* self = static_cast<SampleJackTest*>(context);
        ostrel_base::Domain::setCurrentDomain(self->disp.domain);
        const uint32_t n = self->cycles.load();
        // What the test asks of the modules runs here, between their cycles, as commands
        // reach them in the engine.
        if (std::function<void()>* action = self->pending.load()) {
            (*action)();
            self->pending.store(nullptr);
        }
        if (self->schedule)
            self->schedule(n);
        for (auto* m : self->order)
            m->preRender(self->ctx);
        for (auto* m : self->order) {
            m->render(self->ctx);
            m->postRender(self->ctx);
        }
        const int64_t captureAt = self->captureFrom.load();
        const bool capturing = captureAt >= 0 && int64_t(n) >= captureAt && int64_t(n) < captureAt + self->captureCycles;
        for (size_t k = 0; k < self->outs.size(); ++k) {
            SampleJackOut& o = self->outs[k];
            auto* to = static_cast<float*>(jack_port_get_buffer(o.port, nframes));
            const float* from = channelOf(o.module, o.portId, o.channel);
            std::copy(from, from + nframes, to);
            // What went out on the port, taken back from the port's own buffer.
            if (capturing && k >= self->captureFirstOut && k - self->captureFirstOut < self->captured.size())
                self->captured[k - self->captureFirstOut].insert(self->captured[k - self->captureFirstOut].end(), to,
                                                                 to + nframes);
        }
        self->midiSrc[0]->getMediaBuffer()->releaseMidiEvents();
        self->disp.domain->drainAutoreleasePool();
        self->cycles.fetch_add(1);
    }
    // Runs `action` in the callback before the next cycle and waits until it ran and a few
    // cycles went by.
    void inCallback(std::function<void()> action)
    {
        pending.store(&action);
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return pending.load() == nullptr; }));
        const uint32_t at = cycles.load();
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return cycles.load() > at + 8; }));
    }
    // Renders `chain` in the callback with `notes` (called with the cycle's number counted from
    // the first captured cycle) and captures `count` cycles of the outputs from `firstOut` on,
    // as they went out on the ports; rendering stops afterwards.
    std::vector<std::vector<float>> captureRun(std::vector<ostrel_model::StandardModule*> chain, size_t firstOut,
                                               size_t outputs, int64_t count, std::function<void(uint32_t)> notes)
    {
        captured.assign(outputs, std::vector<float>());
        for (auto& c : captured)
            c.reserve(size_t(count) * ostrel_test::JackServer::kPeriod);
        captureCycles = count;
        captureFirstOut = firstOut;
        run(std::move(chain), [this, notes](uint32_t n) {
            const int64_t from = captureFrom.load();
            if (from >= 0 && int64_t(n) >= from)
                notes(uint32_t(int64_t(n) - from));
        });
        captureFrom.store(int64_t(cycles.load()) + 4);
        const int64_t end = captureFrom.load() + count;
        EXPECT_TRUE(ostrel_test::waitUntil([&] { return int64_t(cycles.load()) > end + 1; }, 20000));
        jack->setProcessHook(nullptr, nullptr);
        jack->waitForCallbacks();
        captureFrom.store(-1);
        return captured;
    }
    // Records every output port for `seconds`; the recording's path.
    std::string record(double seconds)
    {
        std::vector<std::string> ports;
        for (SampleJackOut& o : outs)
            ports.push_back(jack->name() + ":" + jack_port_short_name(o.port));
        return ostrel_test::recordJackPorts(dir.path() + "/rec" + std::to_string(++recordings) + ".wav", seconds,
                                            ports);
    }
    // Channel `c` (1-based) of a recording, decoded by sox.
    static std::vector<float> decode(const std::string& path, uint32_t c) { return ostrel_test::soxChannel(path, c); }
    // sox's RMS amplitude of channel `c` from `skip` seconds on.
    double soxRms(const std::string& path, uint32_t c, double skip)
    {
        const std::string command = "sox '" + path + "' -n remix " + std::to_string(c) + " trim " +
                                    std::to_string(skip) + " stat 2>&1";
        std::string text;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                text += buf;
            pclose(p);
        }
        const size_t at = text.find("RMS     amplitude:");
        return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 18));
    }
    // The stretch from 0.5 s to the end (past the starts and any partial first period).
    static std::vector<float> steady(const std::vector<float>& v)
    {
        return v.size() > 24000 ? std::vector<float>(v.begin() + 24000, v.end()) : v;
    }

    ostrel_test::JackServer server;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    std::vector<SampleJackOut> outs;
    std::vector<ostrel_model::StandardModule*> order;
    std::function<void(uint32_t)> schedule;
    std::atomic<uint32_t> cycles{0};
    std::atomic<std::function<void()>*> pending{nullptr};
    uint32_t recordings = 0;
    // Captured in the callback: from cycle `captureFrom` (-1: none) for `captureCycles` cycles,
    // the outputs from `captureFirstOut` on, one list per output.
    std::atomic<int64_t> captureFrom{-1};
    int64_t captureCycles = 0;
    size_t captureFirstOut = 0;
    std::vector<std::vector<float>> captured;
};

TEST_F(SampleJackTest, SampleSynthPitchLoopVelocityAndBend)
{
    AudioPlayer* p = module<AudioPlayer>();
    float rate = 0.0f;
    const std::string a440 = sine("s440.wav", 440.0, 2.0);
    const std::string a437 = sine("s437.wav", 437.0, 1.0);
    MediaBufferAudio* b440 = readBuffer(a440, &rate);
    MediaBufferAudio* b437 = readBuffer(a437, &rate);
    // Kept for the callback: what the test makes is autoreleased.
    b437->retain();
    deliver(p, reply(p, {a440}, b440, rate));
    out(p, AudioPlayer::kAudioOutPort, 0);
    run({p}, nullptr);
    float held = -1.0f;
    // Ends the held note and plays `note`, with the wheel at `bend`.
    auto playNote = [&](float note, float velocity, float bend) {
        inCallback([&] {
            ostrel_model::MediaBuffer* in = midiSrc[0]->getMediaBuffer();
            if (held >= 0.0f)
                in->addMidiEvent(0, off(0, held));
            in->addMidiEvent(0, ostrel_event::MidiEvent::createPitchWheel(mm(), 0, bend));
            in->addMidiEvent(1, on(0, note, velocity));
            held = note;
        });
    };

    // Base note + 12 from the 44.1 kHz file at the engine's 48 kHz: one octave up.
    playNote(72.0f, 1.0f, 0.0f);
    std::string rec = record(2.0);
    EXPECT_NEAR(880.0, recordedFrequency(steady(decode(rec, 1))), 1.0);

    // Looping 10 % to 90 % of a file whose loop points are not in phase, with a cross-fade,
    // for 5 s: the pitch holds (on the recording), and no step between samples is larger than
    // the sine itself makes. The steps are counted on what went out on the port, captured in
    // the callback: the dummy server on a loaded machine may drop a period now and then
    // between the engine's client and the recorder, which would show as a step in the
    // recording that the module never made.
    inCallback([&] {
        // The held key let go: a held note would go on with the new sample.
        midiSrc[0]->getMediaBuffer()->addMidiEvent(0, off(0, held));
        deliver(p, reply(p, {a437}, b437, 44100.0f));
        p->setFloatParam(AudioPlayer::kLoopEnd, 90.0f);
        p->setFloatParam(AudioPlayer::kLoopStart, 10.0f);
        p->setFloatParam(AudioPlayer::kLoopEnd, 90.0f);
        p->setFloatParam(ostrel_module::SampleVoiceParams::kCrossFade, 0.2f);
    });
    held = -1.0f;
    playNote(60.0f, 1.0f, 0.0f);
    const int64_t loopCycles = int64_t(5.0 * 48000.0 / ostrel_test::JackServer::kPeriod);
    captured.assign(1, std::vector<float>());
    captured[0].reserve(size_t(loopCycles) * ostrel_test::JackServer::kPeriod);
    captureCycles = loopCycles;
    captureFirstOut = 0;
    captureFrom.store(int64_t(cycles.load()) + 2);
    rec = record(5.0);
    const int64_t loopEnd = captureFrom.load() + loopCycles;
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return int64_t(cycles.load()) > loopEnd + 1; }, 20000));
    captureFrom.store(-1);
    std::vector<float> looped = steady(decode(rec, 1));
    ASSERT_GT(looped.size(), 4u * 48000u);
    EXPECT_NEAR(437.0, recordedFrequency(looped), 1.0);
    const std::vector<float> sent = steady(captured[0]);
    ASSERT_GT(sent.size(), 4u * 48000u);
    const float sineStep = float(2.0 * M_PI * 437.0 / 48000.0);
    size_t steps = 0;
    for (size_t i = 1; i < sent.size(); ++i)
        steps += std::fabs(sent[i] - sent[i - 1]) > 1.2f * sineStep;
    // Each pass over the loop's end would click once: 4.5 s hold about 6 passes.
    EXPECT_EQ(steps, 0u) << "clicks in the loop";
    // The rest plays the whole file: its loop points lie in phase, without a cross-fade.
    inCallback([&] {
        p->setFloatParam(ostrel_module::SampleVoiceParams::kCrossFade, 0.0f);
        p->setFloatParam(AudioPlayer::kLoopStart, 0.0f);
        p->setFloatParam(AudioPlayer::kLoopEnd, 100.0f);
    });

    // Velocity to tuning at amount 1: two octaves up at full velocity; the lowest velocity
    // (1/127) 23.6 semitones down.
    inCallback([&] {
        p->setIndexedIntParam(AudioPlayer::kModSrc, 0, SampleModIds::kVelocity);
        p->setIndexedIntParam(AudioPlayer::kModDest, 0, SampleModIds::kDestTuning);
        p->setIndexedFloatParam(AudioPlayer::kModAmount, 0, 1.0f);
    });
    playNote(61.0f, 1.0f, 0.0f);
    rec = record(1.5);
    EXPECT_NEAR(437.0 * 4.0 * std::pow(2.0, 1.0 / 12.0), recordedFrequency(steady(decode(rec, 1))), 2.0);
    const float low = 1.0f / 127.0f;
    playNote(60.0f, low, 0.0f);
    rec = record(1.5);
    EXPECT_NEAR(437.0 * std::pow(2.0, 24.0 * (2.0 * low - 1.0) / 12.0), recordedFrequency(steady(decode(rec, 1))), 0.5);
    inCallback([&] { p->setIndexedIntParam(AudioPlayer::kModDest, 0, 0); });

    // Pitch bend +1 with a range of 12: one octave.
    inCallback([&] { p->setIntParam(AudioPlayer::kBendUp, 12); });
    playNote(61.0f, 1.0f, 1.0f);
    rec = record(1.5);
    EXPECT_NEAR(437.0 * 2.0 * std::pow(2.0, 1.0 / 12.0), recordedFrequency(steady(decode(rec, 1))), 1.0);
    jack->setProcessHook(nullptr, nullptr);
    b437->release();
}

TEST_F(SampleJackTest, DrumKitPartsOnTheirOwnOutputsMuteAndVelocity)
{
    DrumKit* k = module<DrumKit>();
    float rate = 0.0f;
    const std::string a = sine("d0.wav", 300.0, 4.0);
    const std::string b = sine("d1.wav", 500.0, 4.0);
    MediaBufferAudio* ba = readBuffer(a, &rate);
    MediaBufferAudio* bb = readBuffer(b, &rate);
    deliver(k, reply(k, {a}, ba, rate, 0));
    deliver(k, reply(k, {b}, bb, rate, 1));
    MediaBufferAudio* bc = readBuffer(a, &rate);
    deliver(k, reply(k, {a}, bc, rate, 2));
    for (uint32_t p = 0; p < 3; ++p) {
        k->setIndexedIntParam(DrumKit::kMinNote, p, int32_t(36 + p));
        k->setIndexedIntParam(DrumKit::kMaxNote, p, int32_t(36 + p));
        k->setIndexedIntParam(ostrel_module::SampleVoiceParams::kLoopMode, p, 1);
    }
    k->setIndexedIntParam(DrumKit::kPartMute, 1, 1);
    out(k, DrumKit::kMainOutPort, 0);
    out(k, DrumKit::kFirstPartPort + 0, 0);
    out(k, DrumKit::kFirstPartPort + 1, 0);
    out(k, DrumKit::kFirstPartPort + 2, 0);
    out(k, DrumKit::kFirstPartPort + 3, 0);
    run({k}, nullptr);
    // Part 0 at full velocity, part 1 muted for the mix, part 2 the same sample as part 0 at
    // half velocity.
    inCallback([&] {
        midiSrc[0]->getMediaBuffer()->addMidiEvent(0, on(0, 36.0f, 1.0f));
        midiSrc[0]->getMediaBuffer()->addMidiEvent(0, on(0, 37.0f, 1.0f));
        midiSrc[0]->getMediaBuffer()->addMidiEvent(0, on(0, 38.0f, 0.5f));
    });
    const std::string rec = record(2.0);
    // Each part's port carries its own part only; part 4's is silent.
    EXPECT_NEAR(300.0, recordedFrequency(steady(decode(rec, 2))), 1.0);
    EXPECT_NEAR(500.0, recordedFrequency(steady(decode(rec, 3))), 1.0);
    EXPECT_NEAR(300.0, recordedFrequency(steady(decode(rec, 4))), 1.0);
    EXPECT_EQ(0.0, rms(decode(rec, 5)));
    // The muted part is missing from the main mix only: main = part 0 + part 2.
    const double main = soxRms(rec, 1, 0.5);
    const double p0 = soxRms(rec, 2, 0.5);
    const double p2 = soxRms(rec, 4, 0.5);
    EXPECT_NEAR(p0 + p2, main, 0.01 * main);
    // Velocity 0.5 at sensitivity 0.5 plays 11.25 dB below velocity 1.
    EXPECT_NEAR(11.25, 20.0 * std::log10(p0 / p2), 0.2);
}

} // namespace
} // namespace ostrel_sample_test

namespace ostrel_sample_test {
namespace {

// A project saved with a sample synth and a drum kit whose samples lay outside it, reopened
// from the saved file with the outside files gone, plays the same notes into the same samples
// on the server as the modules it was saved from.
TEST_F(SampleJackTest, AReopenedProjectPlaysTheSameSamples)
{
    using P = ostrel_module::SampleVoiceParams;
    AudioPlayer* p = module<AudioPlayer>();
    DrumKit* k = module<DrumKit>();
    float rate = 0.0f;
    const std::string tone = sine("tone.wav", 330.0, 2.0, 2);
    const std::string low = sox("low.wav", "-n -r 44100 -c 1 -b 24 %OUT% synth 0.4 square 110 fade 0 0.4 0.3");
    const std::string high = sine("high.wav", 1250.0, 0.3);
    // Each file's rate is known only once it was read.
    auto give = [&](ostrel_model::StandardModule* m, const std::string& path, int32_t slot) {
        MediaBufferAudio* b = readBuffer(path, &rate);
        deliver(m, reply(m, {path}, b, rate, slot));
    };
    give(p, tone, 0);
    give(k, low, 0);
    give(k, high, 1);
    p->setIntParam(P::kLoopMode, 1);
    p->setFloatParam(P::kLoopEnd, 85.0f);
    p->setFloatParam(P::kLoopStart, 15.0f);
    p->setFloatParam(P::kCrossFade, 0.3f);
    p->setIntParam(P::kFilterMode, 1);
    p->setFloatParam(P::kCutoff, 75.0f);
    p->setFloatParam(P::kResonance, 0.4f);
    p->setFloatParam(P::kTune, 0.5f);
    for (uint32_t part = 0; part < 2; ++part) {
        k->setIndexedIntParam(DrumKit::kMinNote, part, int32_t(36 + 2 * part));
        k->setIndexedIntParam(DrumKit::kMaxNote, part, int32_t(36 + 2 * part));
    }
    k->setIndexedFloatParam(P::kTune, 1, -3.0f);

    // Saved with copy-media on: the samples become files of the project.
    const std::string project = dir.path() + "/Reopen.zmp";
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(p),
                                            static_cast<ostrel_model::StandardModule*>(k)}) {
        auto* save = ostrel_event::FileMessage::create(mm(), 1016, ostrel_base::EntityId{}, ostrel_base::EntityId{});
        save->setPathName(ostrel_base::String::create(mm(), project.c_str()));
        save->setMode(1);
        save->setIsAutosave(0);
        deliver(m, save);
    }
    EXPECT_STREQ("./tone.wav", p->getSamplePath()->getChars());
    EXPECT_STREQ("./low.wav", k->getSamplePath(0)->getChars());
    EXPECT_STREQ("./high.wav", k->getSamplePath(1)->getChars());
    AudioPlayer* p2 = roundTrip(p);
    DrumKit* k2 = roundTrip(k);
    ASSERT_TRUE(p2 && k2);
    // Only the project's copies are left to read.
    for (const std::string& f : {tone, low, high})
        ASSERT_EQ(0, std::remove(f.c_str())) << f;
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(p2),
                                            static_cast<ostrel_model::StandardModule*>(k2)}) {
        m->retain();
        modules.push_back(m);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        link(m->getPortById(AudioPlayer::kMidiInPort), midiSrc[0]);
    }
    p2->reapplyCurrPreset();
    k2->reapplyCurrPreset();
    ASSERT_NE(nullptr, p2->getSample());
    ASSERT_NE(nullptr, k2->getSample(0));
    ASSERT_NE(nullptr, k2->getSample(1));

    out(p, AudioPlayer::kAudioOutPort, 0);
    out(p, AudioPlayer::kAudioOutPort, 1);
    out(k, DrumKit::kMainOutPort, 0);
    out(p2, AudioPlayer::kAudioOutPort, 0);
    out(p2, AudioPlayer::kAudioOutPort, 1);
    out(k2, DrumKit::kMainOutPort, 0);

    // The same notes: two synth notes and the two drums, a release inside the capture.
    auto notes = [this](uint32_t r) {
        ostrel_model::MediaBuffer* in = midiSrc[0]->getMediaBuffer();
        switch (r) {
        case 1:
            in->addMidiEvent(3, on(0, 60.0f, 0.8f));
            in->addMidiEvent(10, on(0, 36.0f, 1.0f));
            break;
        case 7:
            in->addMidiEvent(0, on(0, 67.0f, 0.6f));
            in->addMidiEvent(20, on(0, 38.0f, 0.7f));
            break;
        case 40:
            in->addMidiEvent(5, off(0, 60.0f));
            in->addMidiEvent(5, off(0, 36.0f));
            break;
        default:
            break;
        }
    };
    constexpr int64_t kCycles = 90;
    const std::vector<std::vector<float>> saved = captureRun({p, k}, 0, 3, kCycles, notes);
    const std::vector<std::vector<float>> reopened = captureRun({p2, k2}, 3, 3, kCycles, notes);
    const char* names[3] = {"synth left", "synth right", "kit main"};
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(names[c]);
        ASSERT_EQ(saved[c].size(), size_t(kCycles) * ostrel_test::JackServer::kPeriod);
        ASSERT_EQ(reopened[c].size(), saved[c].size());
        EXPECT_GT(rms(saved[c]), 0.01);
        size_t differ = 0;
        for (size_t i = 0; i < saved[c].size(); ++i)
            differ += saved[c][i] != reopened[c][i] ? 1 : 0;
        EXPECT_EQ(0u, differ) << "of " << saved[c].size() << " samples";
    }
}

// The kit's eight part outputs beside its main output, exactly as they went out on the
// server: each part's port carries its own part, a part switched off is silent on both, a
// muted part is missing from the main mix only, and a choking part's note cuts the part it
// chokes within one control frame.
TEST_F(SampleJackTest, DrumKitPartsOnEightOutputsWithOnOffMuteAndChoke)
{
    DrumKit* k = module<DrumKit>();
    float rate = 0.0f;
    constexpr uint32_t kParts = DrumKit::kParts;
    for (uint32_t part = 0; part < kParts; ++part) {
        const std::string f = sine("k" + std::to_string(part) + ".wav", 300.0 + 100.0 * part, 1.0);
        MediaBufferAudio* b = readBuffer(f, &rate);
        deliver(k, reply(k, {f}, b, rate, int32_t(part)));
        k->setIndexedIntParam(DrumKit::kMinNote, part, int32_t(36 + part));
        k->setIndexedIntParam(DrumKit::kMaxNote, part, int32_t(36 + part));
    }
    k->setIndexedIntParam(DrumKit::kChoke, 1, 1); // part 1 chokes part 0
    k->setIndexedIntParam(DrumKit::kPartOn, 5, 0);
    k->setIndexedIntParam(DrumKit::kPartMute, 6, 1);
    out(k, DrumKit::kMainOutPort, 0);
    for (uint32_t part = 0; part < kParts; ++part)
        out(k, DrumKit::kFirstPartPort + part, 0);

    constexpr uint32_t kChokeCycle = 20;
    constexpr uint32_t kChokeCtlFrame = 13;
    const std::vector<std::vector<float>> got = captureRun({k}, 0, 1 + kParts, 60, [this](uint32_t r) {
        ostrel_model::MediaBuffer* in = midiSrc[0]->getMediaBuffer();
        if (r == 1)
            for (uint32_t part = 0; part < kParts; ++part)
                if (part != 1)
                    in->addMidiEvent(0, on(0, float(36 + part), 1.0f));
        if (r == kChokeCycle)
            in->addMidiEvent(kChokeCtlFrame, on(0, 37.0f, 1.0f));
    });
    const uint32_t period = ostrel_test::JackServer::kPeriod;
    const size_t start = size_t(2) * period;
    const size_t choke = size_t(kChokeCycle) * period + size_t(kChokeCtlFrame) * kProcControlRate;
    const std::vector<float>& main = got[0];
    for (uint32_t part = 0; part < kParts; ++part) {
        SCOPED_TRACE(part);
        const std::vector<float>& o = got[1 + part];
        if (part == 5) {
            EXPECT_EQ(0.0, rms(o)) << "switched off";
            continue;
        }
        // From where it sounds alone: part 0 until it is choked, part 1 after its note.
        const size_t from = part == 1 ? choke + kProcControlRate : start;
        const size_t to = part == 0 ? choke : o.size();
        EXPECT_NEAR(300.0 + 100.0 * part, frequency(std::vector<float>(o.begin() + from, o.begin() + to)), 2.0);
    }
    // Choke: part 0 silent from the control frame after part 1's note, part 1 silent before.
    EXPECT_GT(rms(std::vector<float>(got[1].begin() + choke - 512, got[1].begin() + choke)), 0.1);
    EXPECT_EQ(0.0, rms(std::vector<float>(got[1].begin() + choke + kProcControlRate, got[1].end())));
    EXPECT_EQ(0.0, rms(std::vector<float>(got[2].begin(), got[2].begin() + choke)));
    // Main: every part but the muted one (the switched-off one adds silence).
    size_t off = 0;
    for (size_t i = 0; i < main.size(); ++i) {
        float sum = 0.0f;
        for (uint32_t part = 0; part < kParts; ++part)
            if (part != 6)
                sum += got[1 + part][i];
        off += std::fabs(sum - main[i]) > 1e-5f ? 1 : 0;
    }
    EXPECT_EQ(0u, off) << "samples of the main mix that are not the sum of the unmuted parts";
    EXPECT_GT(rms(got[1 + 6], start), 0.1) << "the muted part still sounds on its own output";
}

} // namespace
} // namespace ostrel_sample_test
