// The MIDI processors and generators on a real JACK server (dummy driver, 48 kHz, 64- and
// 2048-frame periods), run in JACK's process callback the way the engine runs a stack:
// jack_midiseq plays into the engine's input port (or the test puts an event into the source
// port's buffer as the input drain does), the modules render, the master patchbay's
// destination port sends, and jack_midi_dump (absolute frame times) shows the bytes and where they landed. The server
// freewheels while the modules run, so timing is read from the frames only.

#include "MidiJackRig.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "event/MidiEvent.h"
#include "model/device/MidiInputQueue.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/MidiToCtl.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "support/CrossingFrequency.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrel_proc_jack_test {
namespace {

using ostrel_base::Domain;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using namespace ostrel_model;

constexpr uint32_t kRate = 8; // control rate

using Dumped = ostrel_test::DumpedMidi;

// The render cycle's MIDI part as the engine runs it in the process callback: the cycle's time
// and frames, the patchbay's cycle start, the input drain, the modules in stack order, the
// patchbay's cycle end. `before` runs on the callback before the cycle, with the count of
// cycles rendered so far (a command delivered at the start of that cycle); `afterInput` after
// the input drain.
struct ProcCycle {
    AppEngine* engine = nullptr;
    std::vector<StandardModule*> chain;
    std::function<void(uint32_t)> before;
    std::function<void(uint32_t)> afterInput;
    // The modules render from this cycle on; before it only the patchbay runs. A module that
    // sends only once (at its first render) must not send in the first cycles of freewheeling,
    // which the monitor may not see.
    uint32_t firstRenderedCycle = 0;
    bool bound = false;
    std::atomic<uint32_t> cycles{0};
    // With a writer as the source: the cycle count at the writer's origin, -1 before it.
    ostrel_test::JackMidiWriter* writer = nullptr;
    std::atomic<int64_t> originCycle{-1};
    // Set once the server freewheels. Until then the dummy driver keeps real time, and on a
    // loaded machine the monitor can be late for a cycle and miss what was sent in it; the
    // hook does nothing before (freewheeling waits for every client in every cycle).
    std::atomic<bool> freewheeling{false};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<ProcCycle*>(context);
        if (!self->freewheeling.load(std::memory_order_acquire))
            return;
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        if (!self->bound) {
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
            patchbay->preRender(ctx);
            self->engine->drainMidiInput();
            patchbay->preRender(ctx);
            self->engine->drainAutoreleasePool();
            // Armed from here, the writer writes nothing before the cycles that render.
            if (self->writer)
                self->writer->arm();
            return;
        }
        if (self->writer && self->originCycle.load() < 0 && self->writer->getOrigin() >= 0)
            self->originCycle.store(self->cycles.load(), std::memory_order_release);
        if (self->before)
            self->before(self->cycles.load());
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        if (self->afterInput)
            self->afterInput(self->cycles.load());
        if (self->cycles.load() >= self->firstRenderedCycle)
            ostrel_test::MidiJackRig::renderChain(ctx, self->chain);
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

using ProcNote = ostrel_test::SeqNote;

// The shared rig with jack_midiseq playing `notes` in a loop as the source, the monitor as the
// destination, and the modules the test adds rendered in the order added.
class ProcRig {
public:
    ProcRig(uint32_t loopFrames, const std::vector<ProcNote>& notes) : rig("ostrel-proc")
    {
        const std::string source = rig.startSequencer(loopFrames, notes);
        if (source.empty() || !rig.setUp(source, true))
            return;
        period = rig.period;
        fromSource = rig.fromSource;
        toMonitor = rig.toMonitor;
        cycle.engine = rig.engine;
        ready = true;
    }

    // The writer's output as the source: it writes what it was given once the server freewheels.
    explicit ProcRig(ostrel_test::JackMidiWriter& writer) : rig("ostrel-proc")
    {
        if (!writer.open("ostrelprocwriter") || !rig.setUp(writer.portName, true))
            return;
        period = rig.period;
        fromSource = rig.fromSource;
        toMonitor = rig.toMonitor;
        cycle.engine = rig.engine;
        cycle.writer = &writer;
        ready = true;
    }

    // A module of the type, set up for rendering in the engine, appended to the stack.
    template <class T>
    T* add()
    {
        T* m = rig.add<T>();
        cycle.chain.push_back(m);
        return m;
    }
    void link(Port* a, Port* b) { rig.link(a, b); }
    // A module made by the test (set up in `engine`), appended to the stack and released at the end.
    void append(StandardModule* m)
    {
        rig.keep(m);
        cycle.chain.push_back(m);
    }
    // Runs until at least `frames` more frames have passed; what the monitor printed.
    std::vector<Dumped> run(uint32_t frames, const std::function<void()>& whileRunning = nullptr)
    {
        const uint32_t needed = frames / period + 1;
        // With a writer, the frames count from its origin.
        auto done = [&] {
            const int64_t from = cycle.writer ? cycle.originCycle.load(std::memory_order_acquire) : 0;
            return from >= 0 && cycle.cycles.load(std::memory_order_acquire) >= uint32_t(from) + needed;
        };
        const bool ran = rig.freewheel(
            &ProcCycle::hook, &cycle, done, 20000,
            [&] {
                cycle.freewheeling.store(true, std::memory_order_release);
                if (whileRunning)
                    whileRunning();
            });
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        return rig.stopMonitor();
    }

    MemoryManager* memory() const { return rig.mm; }
    AppEngine* engine() const { return rig.engine; }
    RenderContext* context() const { return rig.ctx; }

    bool ready = false;
    uint32_t period = 0;
    ProcCycle cycle;
    Port* fromSource = nullptr;
    Port* toMonitor = nullptr;

private:
    ostrel_test::MidiJackRig rig;
};

class MidiProcJackTest : public ostrel_test::JackPeriodTest {
protected:
    void SetUp() override
    {
        startAtPeriod({"jackd", "jack_midiseq", "jack_midi_dump", "jack_lsp", "jack_freewheel"});
    }
    ostrel_test::LogCapture logs;
};

#define PROC_JACK_RIG(rig, ...)                                                                                    \
    ProcRig rig(__VA_ARGS__);                                                                                      \
    ASSERT_TRUE(rig.ready);                                                                                        \
    if (rig.period != GetParam())                                                                                  \
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(GetParam()));

TEST_P(MidiProcJackTest, NotesThroughANoteFilterKeepTheirControlFrames)
{
    const uint32_t period = GetParam();
    const std::vector<uint32_t> offsets = {0, 7, 8, 17, period / 2 + 3, period - 9, period - 1};
    std::vector<ProcNote> notes;
    for (uint32_t i = 0; i < offsets.size(); ++i)
        notes.push_back({i * 2 * period + offsets[i], 40 + i, 1});
    notes.push_back({period + 5, 90, 1}); // above MaxNoteNum: filtered out
    const uint32_t loop = uint32_t(offsets.size()) * 2 * period;
    PROC_JACK_RIG(rig, loop, notes);
    auto* in = rig.add<ostrel_module::MidiIn>();
    auto* filter = rig.add<ostrel_module::NoteFilter>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    filter->setIntParam(ostrel_module::NoteFilter::kMaxNoteParam, 80);
    filter->setIntParam(ostrel_module::MidiFilterBase::kChannelOutParam, 3);
    rig.link(in->getPortById(191), rig.fromSource);
    rig.link(in->getPortById(188), filter->getPortById(191));
    rig.link(filter->getPortById(188), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);

    const std::vector<Dumped> dumped = rig.run(2 * loop + period);
    std::map<uint32_t, std::vector<uint64_t>> onFrames;
    for (const Dumped& d : dumped) {
        ASSERT_EQ(3u, d.bytes.size());
        EXPECT_EQ(2u, d.bytes[0] & 0x0F) << "moved to channel 3";
        EXPECT_NE(90u, d.bytes[1]);
        if ((d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0)
            onFrames[d.bytes[1]].push_back(d.frame % period);
    }
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE("offset " + std::to_string(offsets[i]));
        const std::vector<uint64_t>& seen = onFrames[40 + i];
        ASSERT_FALSE(seen.empty()) << "the note never arrived";
        for (uint64_t frame : seen)
            EXPECT_EQ(offsets[i] / kRate * kRate, frame);
    }
}

TEST_P(MidiProcJackTest, NrpnGenSendsItsFourControllersAtFullScale)
{
    PROC_JACK_RIG(rig, 4 * GetParam(), {{0, 30, 1}});
    // Its input from a held CV: MIDI To CV's gate, 0 with no note on the channel.
    auto* cvSource = rig.add<ostrel_module::MidiToCtl>();
    auto* nrpn = rig.add<ostrel_module::NrpnGen>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    cvSource->setIntParam(ostrel_module::MidiToCtl::kChannelParam, 9);
    nrpn->setIndexedIntParam(ostrel_module::CtlGenBase::kMuteParam, 0, 0);
    nrpn->setIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0, 1);
    nrpn->setIndexedIntParam(ostrel_module::NrpnGen::kLsbParam, 0, 2);
    nrpn->setIndexedFloatParam(ostrel_module::CtlGenBase::kBaseValueParam, 0, 16383.0f);
    rig.link(cvSource->getPortById(204), nrpn->getPortById(ostrel_module::CtlGenBase::kCvIn1Port));
    rig.link(nrpn->getPortById(188), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);
    rig.cycle.firstRenderedCycle = 8192 / GetParam();
    const std::vector<Dumped> dumped = rig.run(8192 + 4 * GetParam());
    std::vector<uint32_t> wire;
    for (const Dumped& d : dumped) {
        EXPECT_EQ(dumped.front().frame, d.frame) << "all at one frame";
        wire.insert(wire.end(), d.bytes.begin(), d.bytes.end());
    }
    EXPECT_EQ((std::vector<uint32_t>{0xB0, 0x63, 0x01, 0xB0, 0x62, 0x02, 0xB0, 0x06, 0x7F, 0xB0, 0x26, 0x00}), wire);
    ASSERT_FALSE(dumped.empty());
    EXPECT_EQ(0u, dumped.front().frame % GetParam()) << "frame 0 of its first cycle";
}

TEST_P(MidiProcJackTest, ProgChangeSendsBankAndProgramAtFrameZero)
{
    PROC_JACK_RIG(rig, 4 * GetParam(), {{0, 30, 1}});
    auto* prog = rig.add<ostrel_module::ProgChange>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    prog->setIntParam(ostrel_module::ProgChange::kSendOnPresetParam, 0);
    prog->setIntParam(ostrel_module::ProgChange::kLsbParam, 3);
    prog->setIntParam(ostrel_module::ProgChange::kProgramParam, 10);
    rig.link(prog->getPortById(188), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);
    // Render the module's queue as it stands, then ask for a send in the fourth cycle.
    rig.cycle.before = [&](uint32_t n) {
        if (n == 0)
            prog->setIntParam(ostrel_module::ProgChange::kSendNowParam, 0);
        if (n == 3)
            prog->setIntParam(ostrel_module::ProgChange::kSendNowParam, 1);
    };
    std::vector<Dumped> dumped = rig.run(8 * GetParam());
    // A set queued when the module was made (its preset applied) may lead; the last is ours.
    ASSERT_GE(dumped.size(), 3u);
    dumped.erase(dumped.begin(), dumped.end() - 3);
    std::vector<uint32_t> wire;
    for (const Dumped& d : dumped) {
        EXPECT_EQ(0u, d.frame % GetParam());
        EXPECT_EQ(dumped.front().frame, d.frame);
        wire.insert(wire.end(), d.bytes.begin(), d.bytes.end());
    }
    EXPECT_EQ((std::vector<uint32_t>{0xB0, 0x00, 0x00, 0xB0, 0x20, 0x02, 0xC0, 0x09}), wire);
}

// The byte string is put into the source port's buffer where the input drain puts events
// (a peer's messages through the input: SysExFromAJackPeerReachesMidiIn).
TEST_P(MidiProcJackTest, SysExPassesMidiInMidiFilterMidiOut)
{
    PROC_JACK_RIG(rig, 4 * GetParam(), {{3, 60, 1}});
    auto* in = rig.add<ostrel_module::MidiIn>();
    auto* filter = rig.add<ostrel_module::MidiFilter>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    filter->setIntParam(ostrel_module::MidiFilterBase::kChannelInParam, 4); // the sequencer's notes stop
    rig.link(in->getPortById(191), rig.fromSource);
    rig.link(in->getPortById(188), filter->getPortById(191));
    rig.link(filter->getPortById(188), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);
    rig.cycle.afterInput = [&](uint32_t n) {
        if (n != 2)
            return;
        MemoryManager* mm = rig.memory();
        rig.fromSource->getMediaBuffer()->addMidiEvent(
            3, ostrel_event::MidiEvent::createMidiString(mm, String::create(mm, "F0 7D 01 02 03 F7")));
    };
    const std::vector<Dumped> dumped = rig.run(8 * GetParam());
    ASSERT_EQ(1u, dumped.size());
    EXPECT_EQ((std::vector<uint32_t>{0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}), dumped[0].bytes);
    EXPECT_EQ(3u * kRate, dumped[0].frame % GetParam()) << "at its control frame";
}

// System-exclusive messages from a JACK peer reach MidiIn's output whole: a short one, one
// with a clock byte inside, and one longer than a slot of the input ring (it crosses the ring
// in pieces). A MIDI Filter behind MidiIn passes them to the monitor with PassSysExs on and
// none with it off; the note between them passes either way.
TEST_P(MidiProcJackTest, SysExFromAJackPeerReachesMidiIn)
{
    std::vector<uint8_t> longSysEx = {0xF0, 0x7D};
    for (uint32_t i = 0; i < 598; ++i)
        longSysEx.push_back(uint8_t(i & 0x7F));
    longSysEx.push_back(0xF7);
    ASSERT_GT(longSysEx.size(), MidiInputQueue::kLargestPacket);
    for (int32_t pass : {1, 0}) {
        SCOPED_TRACE(pass);
        ostrel_test::JackMidiWriter writer(32);
        const uint32_t period = GetParam();
        writer.schedule({{5, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}},
                         {period + 9, {0x90, 0x3C, 0x40}},
                         {2 * period + 17, {0xF0, 0x7D, 0x04, 0xF8, 0x05, 0xF7}},
                         {3 * period + 1, longSysEx}});
        ProcRig rig(writer);
        ASSERT_TRUE(rig.ready);
        if (rig.period != GetParam())
            OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(GetParam()));
        auto* in = rig.add<ostrel_module::MidiIn>();
        auto* filter = rig.add<ostrel_module::MidiFilter>();
        auto* out = rig.add<ostrel_module::MidiOut>();
        filter->setIntParam(ostrel_module::MidiFilter::kPassSysExsParam, pass);
        rig.link(in->getPortById(191), rig.fromSource);
        rig.link(in->getPortById(188), filter->getPortById(191));
        rig.link(filter->getPortById(188), out->getPortById(191));
        rig.link(out->getPortById(188), rig.toMonitor);
        // The monitor gets the engine's MIDI some cycles after it was rendered: a long tail.
        const std::vector<Dumped> dumped = rig.run(4 * period + 48000);
        std::vector<std::vector<uint32_t>> got;
        for (const Dumped& d : dumped)
            got.push_back(d.bytes);
        std::vector<std::vector<uint32_t>> want;
        if (pass)
            want.push_back({0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7});
        want.push_back({0x90, 0x3C, 0x40});
        if (pass) {
            want.push_back({0xF0, 0x7D, 0x04, 0x05, 0xF7});
            want.emplace_back(longSysEx.begin(), longSysEx.end());
        }
        EXPECT_EQ(want, got);
    }
}

// The sampler behind MIDI In, played by a JACK peer: notes written by a JackMidiWriter reach the
// engine's input port, MIDI In passes them on, and the sampler's zone (a 440 Hz sine made by sox
// at 44.1 kHz, "Track Pitch" on) sounds the root key at 440 Hz at the server's 48 kHz, the
// octave above at 880 Hz, and nothing once the last note-off arrived.
TEST_P(MidiProcJackTest, NotesFromAPeerThroughMidiInPlayTheSamplerAtTheirPitch)
{
    const uint32_t period = GetParam();
    ostrel_test::TempDir home;
    const std::string file = home.path() + "/a440.f32";
    const std::string make = "sox -n -r 44100 -c 1 -t f32 '" + file + "' synth 3 sine 440";
    ASSERT_EQ(0, std::system(make.c_str())) << make;
    std::vector<float> sine;
    {
        std::ifstream in(file, std::ios::binary);
        float x;
        while (in.read(reinterpret_cast<char*>(&x), sizeof x))
            sine.push_back(x);
    }
    ASSERT_EQ(3u * 44100u, sine.size());

    constexpr uint32_t kSecond = 48000;
    ostrel_test::JackMidiWriter writer(32);
    writer.schedule({{0, {0x90, 60, 127}},
                     {kSecond, {0x80, 60, 0}},
                     {kSecond, {0x90, 72, 127}},
                     {2 * kSecond, {0x80, 72, 0}}});
    PROC_JACK_RIG(rig, writer);
    auto* in = rig.add<ostrel_module::MidiIn>();

    Domain::setCurrentDomain(rig.engine());
    ostrel_module::RuzirIdaveze* sampler = ostrel_module::RuzirIdaveze::create(rig.memory());
    sampler->setUpAsNewModule(ostrel_module::RuzirIdaveze::createModuleMeta(rig.memory()),
                              ostrel_module::RuzirIdaveze::kName);
    sampler->setEngineContext(rig.context());
    sampler->setNumZones(1);
    sampler->setupNewZone(0, 0, 0, 0, 0, 0.0f, 100.0f);
    auto* audio = ostrel_model::MediaBufferAudioNg::create(nullptr, MediaBuffer::kMediaAudio, 4,
                                                           uint32_t(sine.size()), 1, 0);
    ASSERT_NE(nullptr, audio);
    std::copy(sine.begin(), sine.end(), audio->getAudioBufferList()->channelData(0));
    sampler->getBufferInfo(0)->setSampleRate(44100.0f);
    sampler->makeNewAudioBufferActive(0, audio);
    sampler->setParamById(5009, 0, ostrel_base::ParamValue::fromInt(1), 1, 0, 0); // "Track Pitch"
    sampler->preProdSetup(rig.context());
    sampler->initProdData();
    rig.engine()->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
    rig.append(sampler);
    rig.link(in->getPortById(191), rig.fromSource);
    rig.link(in->getPortById(188), sampler->getPortById(191));

    // Output 0's first channel from the writer's origin on: read before each cycle, what the
    // cycle before rendered.
    std::vector<float> played;
    played.reserve(4 * kSecond);
    rig.cycle.before = [&](uint32_t cycles) {
        const int64_t origin = rig.cycle.originCycle.load(std::memory_order_acquire);
        if (origin < 0 || int64_t(cycles) <= origin || played.size() + period > played.capacity())
            return;
        auto* out = dynamic_cast<ostrel_model::MediaBufferAudio*>(sampler->getPortById(1064)->getMediaBuffer());
        const float* from = out ? out->getAudioBufferList()->channelData(0) : nullptr;
        if (from)
            played.insert(played.end(), from, from + period);
    };
    rig.run(3 * kSecond + 2 * period);
    ASSERT_GE(played.size(), size_t(3 * kSecond));
    const auto stretch = [&](uint32_t from, uint32_t to) {
        return std::vector<float>(played.begin() + from, played.begin() + to);
    };
    EXPECT_NEAR(440.0, ostrel_test::crossingFrequency(stretch(kSecond / 4, kSecond - 2048), 48000.0, 0), 1.0);
    EXPECT_NEAR(880.0, ostrel_test::crossingFrequency(stretch(kSecond + kSecond / 4, 2 * kSecond - 2048), 48000.0, 0),
                1.0);
    float last = 0.0f;
    for (float x : stretch(2 * kSecond + kSecond / 2, 3 * kSecond))
        last = std::max(last, std::fabs(x));
    EXPECT_LT(last, 1e-4f) << "the note-off ended the voice";

    // No dispatcher here takes the audio back when the sampler goes, as the engine's does: the
    // voices let go of it and the test ends it (audio on the general heap ends by destroy).
    Domain::setCurrentDomain(rig.engine());
    sampler->detachVoicesFromAudio(audio);
    sampler->getBufferInfo(0)->setBufferAudio(nullptr);
    audio->decrementZoneRefCount();
    audio->destroy();
    rig.engine()->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Periods, MidiProcJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
} // namespace ostrel_proc_jack_test
