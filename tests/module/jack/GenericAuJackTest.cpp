// Hosted LV2 plug-ins in the plug-in module on a real JACK server (dummy driver, 48 kHz, 1024
// frames): a JACK client of the test's own plays a sine and MIDI at chosen frames; the engine's
// input port takes the MIDI into the master patchbay's source port; in JACK's process callback
// the render cycle runs the module (and, for the metronome, the master clock before it) and
// writes what the module plays to a JACK output of the engine's client.
// - eg-midigate: a note at frame 517 opens the gate at 512, its control frame's first frame
//   (control rate 8);
// - eg-sampler: notes on four control frames of one cycle start the sample four times, each
//   at its control frame's first frame;
// - eg-metro under the running master clock at 120 bpm: a click every 24000 frames over 16
//   beats, none after the clock stopped.
// Each runs with the server freewheeling (every client in every cycle, however busy the
// machine: in time a loaded machine makes the server run cycles without the engine's client,
// and a capture in time then lacks them), keeping what the module plays cycle by cycle.

#include "MidiJackRig.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "module/midi/GrooveClock.h"
#include "node/Node.h"
#include "plat/lv2/HostedUnit.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_AU_JACK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_AU_JACK_LSAN 1
#endif
#endif
#ifdef OSTREL_AU_JACK_LSAN
#include <sanitizer/lsan_interface.h>
#endif
#include <optional>

namespace {

using ostrel_base::Domain;
using namespace ostrel_model;
using ostrel_module::GenericAuModule;
using ostrel_module::GrooveClock;

constexpr uint32_t kAuJackPeriod = 1024;
constexpr double kAuJackRate = 48000.0;
constexpr float kAuJackSineLevel = 0.5f;

struct AuJackMessage {
    uint64_t frame; // from the feeder's first armed cycle
    std::vector<uint8_t> bytes;
};

// A JACK client of the test's own: a sine on its audio output from the start, and after arm()
// each scheduled MIDI message at its frame, counted from the first frame of its first cycle
// after arm() (with `waitForFreewheel`, its first cycle once the server freewheels).
class AuJackFeeder {
public:
    ~AuJackFeeder() { close(); }
    bool open(const std::string& name)
    {
        client = ostrel_test::openUnderNameLock(name, [&] { return jack_client_open(name.c_str(), JackNoStartServer, nullptr); });
        if (!client)
            return false;
        midiPort = jack_port_register(client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        sinePort = jack_port_register(client, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!midiPort || !sinePort || jack_set_process_callback(client, &AuJackFeeder::process, this) != 0 ||
            jack_set_freewheel_callback(client, &AuJackFeeder::freewheel, this) != 0)
            return false;
        midiName = name + ":midi";
        sineName = name + ":sine";
        return jack_activate(client) == 0;
    }
    void close()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
            client = nullptr;
        }
    }
    void schedule(std::vector<AuJackMessage> messages) { events = std::move(messages); }
    void arm(bool waitForFreewheel)
    {
        needFreewheel = waitForFreewheel;
        armed.store(true, std::memory_order_release);
    }
    uint64_t sent() const { return sentCount.load(std::memory_order_acquire); }
    // Set in the feeder's first armed cycle, before its MIDI reaches anyone.
    std::atomic<bool> playing{false};
    std::string midiName, sineName;

private:
    static void freewheel(int starting, void* arg)
    {
        static_cast<AuJackFeeder*>(arg)->freewheeling.store(starting != 0, std::memory_order_release);
    }
    static int process(jack_nframes_t nframes, void* arg)
    {
        auto* self = static_cast<AuJackFeeder*>(arg);
        auto* sine = static_cast<float*>(jack_port_get_buffer(self->sinePort, nframes));
        // 1 kHz from a phase that never lands on zero: every sample of the gated sine is heard.
        for (jack_nframes_t i = 0; i < nframes; ++i, ++self->sineFrame)
            sine[i] = kAuJackSineLevel *
                      float(std::sin(2.0 * M_PI * 1000.0 * double(self->sineFrame) / kAuJackRate + 0.3));
        void* buffer = jack_port_get_buffer(self->midiPort, nframes);
        jack_midi_clear_buffer(buffer);
        if (!self->armed.load(std::memory_order_acquire))
            return 0;
        if (!self->started) {
            if (self->needFreewheel && !self->freewheeling.load(std::memory_order_acquire))
                return 0;
            self->started = true;
            self->playing.store(true, std::memory_order_release);
        }
        const uint64_t from = self->frames;
        self->frames += nframes;
        while (self->next < self->events.size() && self->events[self->next].frame < from + nframes) {
            const AuJackMessage& e = self->events[self->next++];
            const jack_nframes_t offset = e.frame >= from ? jack_nframes_t(e.frame - from) : 0;
            jack_midi_event_write(buffer, offset, e.bytes.data(), e.bytes.size());
            self->sentCount.fetch_add(1, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* midiPort = nullptr;
    jack_port_t* sinePort = nullptr;
    std::vector<AuJackMessage> events;
    size_t next = 0;
    uint64_t frames = 0;
    uint64_t sineFrame = 0;
    bool started = false;
    bool needFreewheel = false;
    std::atomic<bool> armed{false};
    std::atomic<bool> freewheeling{false};
    std::atomic<uint64_t> sentCount{0};
};

// The render cycle's part for the plug-in module, in the process callback: time and frames,
// the patchbay's cycle start, the input drain, the master clock (when there is one), the
// engine's audio input into the module's source port, the module, its output to the engine's
// JACK output, the patchbay's cycle end. The output of the cycles counted from `keepFrom` is
// kept for the checks.
struct AuJackCycle {
    AppEngine* engine = nullptr;
    GenericAuModule* au = nullptr;
    GrooveClock* clock = nullptr;
    Port* audioSource = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    bool bound = false;
    uint32_t stopClockAt = UINT32_MAX; // the counted cycle in which the clock is stopped
    // The counted cycles from `bypassFrom` up to (not including) `bypassTo` run with "Bypass" on.
    uint32_t bypassFrom = UINT32_MAX;
    uint32_t bypassTo = UINT32_MAX;
    bool bypassing = false;
    // When set, cycles are counted and kept only from the one in which it became true (the
    // feeder runs before the engine's client in every cycle).
    const std::atomic<bool>* countFrom = nullptr;
    std::vector<float> kept;
    size_t keptFrames = 0;
    std::atomic<uint32_t> cycles{0}; // rendered cycles

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<AuJackCycle*>(context);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        if (!self->bound) {
            // What the input port took in before the cycles began is let go, as the engine
            // lets go of it when it starts.
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
            patchbay->preRender(ctx);
            self->engine->drainMidiInput();
            patchbay->preRender(ctx);
            self->engine->drainAutoreleasePool();
            return;
        }
        const uint32_t n = self->cycles.load(std::memory_order_relaxed);
        const bool counted = !self->countFrom || self->countFrom->load(std::memory_order_acquire);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        if (GrooveClock* clock = self->clock) {
            if (n == self->stopClockAt)
                clock->setIntParam(GrooveClock::kClockRunState, 0);
            ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
            clock->render(ctx);
        }
        uint32_t room = 0;
        if (self->in && self->audioSource) {
            float* to = ostrel_node::channelSamples(self->audioSource->getBuffer(ctx), 0, &room);
            const auto* from = static_cast<const float*>(jack_port_get_buffer(self->in, nframes));
            for (uint32_t i = 0; to && i < std::min(room, nframes); ++i)
                to[i] = from[i];
        }
        const bool bypass = counted && n >= self->bypassFrom && n < self->bypassTo;
        if (bypass != self->bypassing) {
            self->bypassing = bypass;
            self->au->setParamById(109, 0, ostrel_base::ParamValue::fromInt(bypass ? 1 : 0), 0, 0, 0);
        }
        self->au->preRender(ctx);
        self->au->render(ctx);
        self->au->postRender(ctx);
        const float* played = ostrel_node::channelSamples(
            self->au->getPortBuffer(ctx, Port::kTypeAudio, Port::kDirOutput, 0), 0, &room);
        if (self->out) {
            auto* to = static_cast<float*>(jack_port_get_buffer(self->out, nframes));
            for (uint32_t i = 0; i < nframes; ++i)
                to[i] = played && i < room ? played[i] : 0.0f;
        }
        for (uint32_t i = 0; counted && played && i < std::min(room, nframes) && self->keptFrames < self->kept.size();
             ++i)
            self->kept[self->keptFrames++] = played[i];
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        if (counted)
            self->cycles.store(n + 1, std::memory_order_release);
    }
};

std::map<std::string, std::string>& auJackUris()
{
    static std::map<std::string, std::string> uris;
    return uris;
}

const char* auJackLookup(const void*, const char* refStr)
{
    auto found = auJackUris().find(refStr);
    return found == auJackUris().end() ? nullptr : found->second.c_str();
}

// The engine with the feeder as its MIDI source, one plug-in module wired to it, and the
// engine client's own audio ports: "au_in" (fed by the feeder's sine) and "au_out".
class AuJackRig {
public:
    AuJackRig(uint32_t type, const char* uri, bool withClock) : rig("ostrel-au")
    {
        const std::string tag = std::to_string(getpid());
        if (!feeder.open("ostrelaufeed" + tag) || !rig.setUp(feeder.midiName, false))
            return;
        period = rig.period;
        jack_client_t* handle = rig.jack->handle();
        cycle.in = jack_port_register(handle, "au_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        cycle.out = jack_port_register(handle, "au_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!cycle.in || !cycle.out || jack_connect(handle, feeder.sineName.c_str(), jack_port_name(cycle.in)) != 0)
            return;
        outName = jack_port_name(cycle.out);
        GenericAuModule::setUnitLookup(&auJackLookup, this);
        GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        Domain::setCurrentDomain(rig.engine);
        ostrel_base::MemoryManager* mm = rig.mm;
        AudioUnitMeta* unitMeta = AudioUnitMeta::create(mm);
        unitMeta->setComponentDescription({type, ostrel_base::fourCC("jack"), ostrel_base::fourCC("Test"), 0, 0});
        unitMeta->setNamesFromFullName(ostrel_base::String::create(mm, "Test: Unit"));
        auJackUris()[unitMeta->refString()->getChars()] = uri;
        au = GenericAuModule::create(mm);
        rig.keep(au);
        au->setAuMeta(unitMeta);
        au->setUpAsNewModule(GenericAuModule::createModuleMetaForAu(mm, unitMeta), "Unit");
        au->setEngineContext(rig.ctx);
        au->preProdSetup(rig.ctx);
        au->preProdUISetup();
        au->postPreProdSetup();
        au->setStateCode(5);
        rig.link(au->getPortById(GenericAuModule::kMidiInPort), rig.fromSource);
        PortMeta* sourceMeta = PortMeta::create(mm);
        sourceMeta->setType(Port::kTypeAudio);
        sourceMeta->setDirection(Port::kDirOutput);
        sourceMeta->setNumChannels(1);
        cycle.audioSource = BusPort::create(
            mm, PortKey::make(Port::kTypeAudio, Port::kDirOutput, 101, Patchbay::kLevelMaster), sourceMeta,
            rig.patchbay, rig.ctx);
        rig.patchbay->addPort(cycle.audioSource);
        rig.link(au->getPortById(GenericAuModule::kAudioInPort), cycle.audioSource);
        if (withClock) {
            clock = GrooveClock::create(mm);
            rig.keep(clock);
            clock->setUpAsNewModule(GrooveClock::createModuleMeta(mm), "Master Clock");
            clock->setMasterClock(1);
            clock->setEngineContext(rig.ctx);
            clock->preProdSetup(rig.ctx);
            clock->initProdData();
            clock->setParamById(GrooveClock::kTempo, 0, ostrel_base::ParamValue::fromFloat(120.0f), 1, 0, 0);
            cycle.clock = clock;
        }
        cycle.engine = rig.engine;
        cycle.au = au;
        rig.engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        ready = au->getUnit() != nullptr;
    }
    ~AuJackRig()
    {
        rig.jack->setProcessHook(nullptr, nullptr);
        rig.jack->waitForCallbacks();
        feeder.close();
        // The engine's directory lets go of the module, so the rig's release ends it and its
        // unit with it.
        if (au) {
            Domain::setCurrentDomain(rig.engine);
            au->removeFromDomain();
            Domain::setCurrentDomain(nullptr);
        }
        GenericAuModule::clearUnitLookup(this);
    }

    // Renders in time for about `cycles` cycles, keeping nothing: a plug-in's worker thread
    // gets the time it needs (in time, not freewheeling) to answer its start-up requests.
    void warmUp(uint32_t cycles)
    {
        rig.jack->setProcessHook(&AuJackCycle::hook, &cycle);
        rig.waitCycles(cycles);
        rig.jack->setProcessHook(nullptr, nullptr);
        rig.jack->waitForCallbacks();
    }

    // Runs `cycles` rendered cycles with the server freewheeling, the feeder playing
    // `messages`, and keeps all their output: of every cycle, or with `fromFeeder` of the cycles
    // from the feeder's first one on (its frame 0 is then the first frame kept).
    bool freewheel(uint32_t cycles, std::vector<AuJackMessage> messages, bool fromFeeder)
    {
        cycle.kept.assign(size_t(cycles) * period, 0.0f);
        cycle.keptFrames = 0;
        cycle.cycles.store(0);
        cycle.countFrom = fromFeeder ? &feeder.playing : nullptr;
        feeder.schedule(std::move(messages));
        return rig.freewheel(
            &AuJackCycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= cycles; },
            60000, [&] { feeder.arm(true); });
    }

    bool ready = false;
    uint32_t period = 0;
    std::string outName;
    AuJackFeeder feeder;
    AuJackCycle cycle;
    GenericAuModule* au = nullptr;
    GrooveClock* clock = nullptr;
    ostrel_test::MidiJackRig rig;
};

class GenericAuJackTest : public ostrel_test::JackRigTest<::testing::Test> {
protected:
    void SetUp() override
    {
        startServer({"jackd", "jack_lsp", "jack_freewheel"}, {"-r", "48000", "-p", std::to_string(kAuJackPeriod)});
    }
    static std::vector<uint8_t> noteOn(uint8_t note) { return {0x90, note, 100}; }
    static std::vector<uint8_t> noteOff(uint8_t note) { return {0x80, note, 0}; }
    static std::vector<uint8_t> modWheel() { return {0xB0, 1, 64}; }

    ostrel_test::LogCapture logs;
};

// eg-midigate lets its input through while a note is held. It takes each event in before it
// writes the frames leading up to it, so its gate moves at the frame of the event before the
// note; a modulation-wheel message two frames ahead of the note, in the same control frame,
// makes that the note's own control frame. Both reach the plug-in at 512: had the host put
// them at their own frames the gate would open at 515.
TEST_F(GenericAuJackTest, MidigateOpensAtTheNotesControlFrame)
{
    AuJackRig rig(AudioUnitMeta::kTypeMusicEffect, "http://lv2plug.in/plugins/eg-midigate", false);
    ASSERT_TRUE(rig.ready) << logs.take();
    if (rig.period != kAuJackPeriod)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(kAuJackPeriod));
    constexpr uint64_t kOpen = 12 * kAuJackPeriod;
    constexpr uint64_t kClose = 40 * kAuJackPeriod;
    const std::vector<AuJackMessage> messages = {{kOpen + 515, modWheel()},
                                                 {kOpen + 517, noteOn(60)},
                                                 {kClose + 515, modWheel()},
                                                 {kClose + 517, noteOff(60)}};
    ASSERT_TRUE(rig.freewheel(50, messages, true)) << "JACK ran " << rig.cycle.cycles.load() << " cycles";
    ASSERT_EQ(rig.feeder.sent(), messages.size());

    const std::vector<float>& s = rig.cycle.kept;
    size_t opened = 0;
    while (opened < s.size() && s[opened] == 0.0f)
        ++opened;
    ASSERT_LT(opened, s.size()) << "the gate never opened";
    EXPECT_EQ(opened, kOpen + 512) << "the note's control frame";
    size_t closed = opened;
    while (closed < s.size() && s[closed] != 0.0f)
        ++closed;
    ASSERT_LT(closed, s.size()) << "the gate never closed";
    EXPECT_EQ(closed, kClose + 512) << "the note-off's control frame";
    float peak = 0.0f;
    for (size_t i = opened; i < closed; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    EXPECT_NEAR(peak, kAuJackSineLevel, 0.01f * kAuJackSineLevel) << "the gate passes the sine as it is";
    for (size_t i = closed; i < s.size(); ++i)
        ASSERT_EQ(s[i], 0.0f) << "sound after the gate closed, at frame " << i;
}

// eg-midigate again, bypassed while its note is held: the sine passes untouched meanwhile,
// and the note ends when bypass comes, so the gate is shut when bypass ends; a note struck
// during bypass never reaches the plug-in.
TEST_F(GenericAuJackTest, BypassEndsTheMidigatesHeldNoteAndHidesTheNotesPlayedMeanwhile)
{
    AuJackRig rig(AudioUnitMeta::kTypeMusicEffect, "http://lv2plug.in/plugins/eg-midigate", false);
    ASSERT_TRUE(rig.ready) << logs.take();
    if (rig.period != kAuJackPeriod)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(kAuJackPeriod));
    rig.cycle.bypassFrom = 20;
    rig.cycle.bypassTo = 30;
    const std::vector<AuJackMessage> messages = {{10 * kAuJackPeriod, noteOn(60)}, {25 * kAuJackPeriod, noteOn(62)}};
    ASSERT_TRUE(rig.freewheel(50, messages, true)) << "JACK ran " << rig.cycle.cycles.load() << " cycles";
    ASSERT_EQ(rig.feeder.sent(), messages.size());

    const std::vector<float>& kept = rig.cycle.kept;
    auto peakOf = [&](uint32_t from, uint32_t to) {
        float peak = 0.0f;
        for (size_t i = size_t(from) * kAuJackPeriod; i < size_t(to) * kAuJackPeriod && i < kept.size(); ++i)
            peak = std::max(peak, std::fabs(kept[i]));
        return peak;
    };
    EXPECT_EQ(peakOf(0, 10), 0.0f) << "the gate opened before the note";
    EXPECT_NEAR(peakOf(11, 20), kAuJackSineLevel, 0.01f) << "the note opens the gate";
    EXPECT_NEAR(peakOf(20, 30), kAuJackSineLevel, 0.01f) << "bypassed, the sine passes";
    EXPECT_EQ(peakOf(30, 50), 0.0f) << "the gate is still open after bypass";
}

// eg-sampler is an instrument; each note-on starts its sample again from the top at the
// note's frame, so the cycle with four notes holds four starts of the sample, each at the
// first frame of its note's control frame.
TEST_F(GenericAuJackTest, SamplerStartsOnFourControlFramesOfOneCycle)
{
    AuJackRig rig(AudioUnitMeta::kTypeInstrument, "http://lv2plug.in/plugins/eg-sampler", false);
    ASSERT_TRUE(rig.ready) << logs.take();
    if (rig.period != kAuJackPeriod)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(kAuJackPeriod));
    // A lone note at frame 0 of cycle 20 shows the sample; the four in cycle 60 are inside
    // control frames 10, 40, 70 and 100.
    constexpr uint64_t kAlone = 20 * kAuJackPeriod;
    constexpr uint64_t kFour = 60 * kAuJackPeriod;
    const uint32_t within[] = {83, 325, 561, 807};
    std::vector<AuJackMessage> messages = {{kAlone, noteOn(60)}, {kAlone + 700, noteOff(60)}};
    for (uint32_t f : within)
        messages.push_back({kFour + f, noteOn(uint8_t(60 + f % 5))});
    // The sampler loads its sample on its worker thread at start-up.
    rig.warmUp(50);
    ASSERT_TRUE(rig.freewheel(70, messages, true)) << "JACK ran " << rig.cycle.cycles.load() << " cycles";
    ASSERT_EQ(rig.feeder.sent(), messages.size());

    // The lone note's output is the first sound of all, at its own frame.
    const std::vector<float>& kept = rig.cycle.kept;
    size_t alone = 0;
    while (alone < kept.size() && kept[alone] == 0.0f)
        ++alone;
    ASSERT_LT(alone, kept.size()) << "the sampler never played";
    ASSERT_EQ(alone, kAlone);
    const std::vector<float> sample(kept.begin() + long(alone), kept.begin() + long(alone + 600));
    const size_t four = alone + (kFour - kAlone);
    ASSERT_LE(four + kAuJackPeriod, kept.size());
    for (size_t i = 0; i < 80; ++i)
        ASSERT_EQ(kept[four + i], 0.0f) << "sound before the first note, at frame " << i;
    const uint32_t starts[] = {80, 320, 560, 800};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("note " + std::to_string(k));
        const size_t length = k + 1 < 4 ? starts[k + 1] - starts[k] : kAuJackPeriod - starts[k];
        for (size_t j = 0; j < length && j < sample.size(); ++j)
            ASSERT_EQ(kept[four + starts[k] + j], sample[j]) << "frame " << starts[k] + j;
    }
}

// eg-metro follows the host's musical time: under the master clock running at 120 bpm it
// clicks at every beat, 24000 frames apart, and falls silent when the clock stops.
// eg-metro never frees the click table it allocates when instantiated (its cleanup frees only
// the instance): the leak checker is told to ignore what the plug-in's set-up allocates.
struct AuJackPluginLeakPause {
#ifdef OSTREL_AU_JACK_LSAN
    AuJackPluginLeakPause() { __lsan_disable(); }
    ~AuJackPluginLeakPause() { __lsan_enable(); }
#endif
};

TEST_F(GenericAuJackTest, MetronomeFollowsTheMasterClock)
{
    std::optional<AuJackPluginLeakPause> pause(std::in_place);
    AuJackRig rig(AudioUnitMeta::kTypeInstrument, "http://lv2plug.in/plugins/eg-metro", true);
    pause.reset();
    ASSERT_TRUE(rig.ready) << logs.take();
    ASSERT_TRUE(rig.au->getUnit()->acceptsTimePosition());
    if (rig.period != kAuJackPeriod)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(kAuJackPeriod));
    // 16 beats are 384000 frames, 375 cycles; the clock stops in cycle 380.
    Domain::setCurrentDomain(rig.rig.engine);
    rig.clock->setIntParam(GrooveClock::kClockRunState, 1);
    rig.rig.engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
    rig.cycle.stopClockAt = 380;
    ASSERT_TRUE(rig.freewheel(440, {}, false)) << "JACK ran " << rig.cycle.cycles.load() << " cycles";

    const std::vector<float>& kept = rig.cycle.kept;
    std::vector<size_t> onsets;
    for (size_t i = 0; i < 380 * size_t(kAuJackPeriod); ++i)
        if (std::fabs(kept[i]) > 0.01f && (onsets.empty() || i - onsets.back() > 12000))
            onsets.push_back(i);
    ASSERT_GE(onsets.size(), 16u);
    for (size_t b = 0; b < 16; ++b)
        EXPECT_NEAR(double(onsets[b]), 24000.0 * double(b), 64.0) << "beat " << b;
    float late = 0.0f;
    for (size_t i = 400 * size_t(kAuJackPeriod); i < kept.size(); ++i)
        late = std::max(late, std::fabs(kept[i]));
    EXPECT_EQ(late, 0.0f) << "clicks after the clock stopped";
}

} // namespace
