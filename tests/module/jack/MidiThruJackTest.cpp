// MIDI through a MIDI Input and a MIDI Output module on a real JACK server (dummy driver, 48
// kHz, 64- and 2048-frame periods): jack_midiseq plays notes at chosen frames, the engine's
// input port takes them into the master patchbay's source port, the two modules pass them on
// in JACK's process callback as the render cycle runs them, the master patchbay's destination
// port sends them, and jack_midi_dump (absolute frame times) shows where each one landed:
// every note at the first frame of its control frame, in its own cycle. Muting the input
// module while a note sounds ends it at frame 0 of the next cycle, and nothing passes after.
// The server freewheels while the notes play, so every client runs in every cycle however
// busy the machine is; timing is read from the frames only.

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/Port.h"
#include "model/framework/PortSpec.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/MidiClient.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using namespace ostrel_model;
using ostrel_module::MidiIn;
using ostrel_module::MidiOut;
using ostrel_module::MidiThruModule;

constexpr uint32_t kControlRate = 8;

class ThruEngine : public AppEngine {
public:
    static ThruEngine* make(MemoryManager* mm)
    {
        auto* engine = ostrel_base::Object::construct<ThruEngine>(nullptr);
        engine->memoryManager = mm;
        Domain::setCurrentDomain(engine);
        engine->initAppEngine(CadmoDomain::kHubEid, nullptr);
        return engine;
    }
    void useSpec(PatchbaySpec* spec) { ostrel_base::assignRetained(patchbaySpec, spec); }
};

using Dumped = ostrel_test::DumpedMidi;

// The render cycle's MIDI part as the engine runs it, in the process callback: the cycle's
// time and frames, the patchbay's cycle start, the input drain, the two modules in stack
// order, the patchbay's cycle end (which sends the destination port's frames). A mute asked
// for takes effect at the start of the cycle after the one in which the input module first
// held a note, as a command delivered at the start of that cycle would.
struct Cycle {
    ThruEngine* engine = nullptr;
    MidiIn* in = nullptr;
    MidiOut* out = nullptr;
    bool bound = false;
    bool muteAfterFirstNote = false;
    bool muteNext = false;
    std::atomic<bool> muted{false};
    std::atomic<uint32_t> cycles{0};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<Cycle*>(context);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        if (!self->bound) {
            // What the input port took in before the cycles began waits in the ring with
            // older times: it is let go here, as the engine lets go of it when it starts.
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
            ctx->setCycleHostTime(cycleStartNs);
            ctx->setCycleFrames(nframes);
            patchbay->preRender(ctx);
            self->engine->drainMidiInput();
            patchbay->preRender(ctx);
            self->engine->drainAutoreleasePool();
            return;
        }
        if (self->muteNext && !self->muted.load()) {
            self->in->setIntParam(MidiThruModule::kMuteParam, 1);
            self->muted.store(true);
        }
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        for (MidiThruModule* m : {static_cast<MidiThruModule*>(self->in), static_cast<MidiThruModule*>(self->out)})
            m->preRender(ctx);
        for (MidiThruModule* m : {static_cast<MidiThruModule*>(self->in), static_cast<MidiThruModule*>(self->out)}) {
            m->render(ctx);
            m->postRender(ctx);
        }
        patchbay->postRender(ctx);
        if (self->muteAfterFirstNote && self->in->getNoteTracker()->count() > 0)
            self->muteNext = true;
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

struct SeqNote {
    uint32_t at; // frame in the sequencer's loop
    uint32_t note;
    uint32_t length;
};

// The engine, its MIDI client on the test's JACK server, the sequencer and the monitor, and
// the two modules wired source -> MIDI In -> MIDI Out -> destination.
class ThruRig {
public:
    ThruRig(uint32_t loopFrames, const std::vector<SeqNote>& notes)
    {
        installAllLayers();
        Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(AppEngine::kMemoryManagerBlock, false);
        engine = ThruEngine::make(mm);
        client = ostrel_plat::MidiClient::open("ostrel-thru", nullptr, nullptr);
        jack = ostrel_plat::JackClient::open("ostrel-thru");
        if (!client || !jack || client->backend() != ostrel_plat::MidiClient::Backend::kJack)
            return;
        period = jack->bufferSize();
        const std::string tag = std::to_string(getpid());
        seqName = "ostrelthruseq" + tag;
        monName = "ostrelthrumon" + tag;
        std::vector<std::string> argv = {"jack_midiseq", seqName, std::to_string(loopFrames)};
        for (const SeqNote& n : notes)
            for (uint32_t v : {n.at, n.note, n.length})
                argv.push_back(std::to_string(v));
        if (!seq.start(argv) || !monitor.start({"jack_midi_dump", "-a", monName}))
            return;
        const bool peersUp = ostrel_test::waitUntil([&] {
            const std::string ports = ostrel_test::runPeer({"jack_lsp"}).output;
            return ports.find(seqName + ":out") != std::string::npos &&
                   ports.find(monName + ":input") != std::string::npos;
        });
        if (!peersUp)
            return;

        // The dispatcher's part: the source and destination maps and the master set-up.
        String* source = String::create(mm, "Sequencer");
        String* destination = String::create(mm, "Monitor");
        HashMap* sources = HashMap::create(mm, 29);
        MidiEndpoint* seqEndpoint = MidiEndpoint::create(mm);
        seqEndpoint->setupForPort(source, (seqName + ":out").c_str(), MidiEndpoint::kDirInput);
        sources->set(source, seqEndpoint);
        HashMap* destinations = HashMap::create(mm, 29);
        MidiOutputEndpoint* monEndpoint = MidiOutputEndpoint::create(mm);
        const std::string monPort = monName + ":input";
        monEndpoint->setupForPort(destination, monPort.c_str(), MidiEndpoint::kDirOutput);
        outPort = client->createOutputPort("Cadmora Midi Output");
        const int32_t monId = ostrel_plat::MidiEndpointId::forPortName(monPort.c_str());
        ostrel_plat::MidiOutputPort* sender = nullptr;
        const bool connected = ostrel_test::waitUntil([&] {
            sender = client->outputFor(outPort, monId);
            jack_port_t* input = jack_port_by_name(jack->handle(), monPort.c_str());
            return sender && input && jack_port_connected(input) > 0;
        });
        if (!connected)
            return;
        monEndpoint->setOutputPort(sender);
        toMonitorPath = sender;
        destinations->set(destination, monEndpoint);
        engine->setMidiInputEndpointMap(sources);
        engine->setMidiOutputEndpointMap(destinations);
        PatchbaySpec* spec = PatchbaySpec::create(mm, 1);
        spec->addPortSpec(portSpec(source, PatchbaySpec::kModeInput));
        spec->addPortSpec(portSpec(destination, PatchbaySpec::kModeOutput));
        engine->useSpec(spec);
        RenderContext* ctx = RenderContext::create(mm, engine);
        ctx->setupRates(ostrel_test::JackServer::kSampleRate, kControlRate, period, period / kControlRate);
        engine->setRenderContext(ctx);
        Patchbay* patchbay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        patchbay->setupZeroedPortsAndBuffers();
        engine->setMasterPatchbay(patchbay);
        engine->setupMidi();
        enginePort = client->createInputPort(AppEngine::kMidiInputPortName, AppEngine::midiInputReceiver(),
                                             engine->midiReadRef());
        if (!enginePort || !client->connectSource(enginePort, seqEndpoint->getUniqueId()))
            return;
        engine->setupPatchbayDirectPorts();
        patchbay->buildMidiDirectPortMap();
        patchbay->setMidiInputEndpointMap(engine->getMidiInputEndpointMap());

        // The stack: MIDI In from the sequencer's port, into MIDI Out, out to the monitor's.
        cycle.engine = engine;
        cycle.in = makeModule<MidiIn>(ctx);
        cycle.out = makeModule<MidiOut>(ctx);
        Port* fromSeq = patchbay->getPort(Port::kTypeMidi, Port::kDirOutput, 0);
        Port* toMonitor = patchbay->getPort(Port::kTypeMidi, Port::kDirInput, 0);
        if (!fromSeq || !toMonitor)
            return;
        link(cycle.in->getPortById(MidiThruModule::kMidiInPort), fromSeq);
        link(cycle.in->getPortById(MidiThruModule::kMidiOutPort), cycle.out->getPortById(MidiThruModule::kMidiInPort));
        link(cycle.out->getPortById(MidiThruModule::kMidiOutPort), toMonitor);
        engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        ready = true;
    }
    ~ThruRig()
    {
        if (jack)
            jack->setProcessHook(nullptr, nullptr);
        seq.stop();
        monitor.stop();
        Domain::setCurrentDomain(engine);
        for (Port* p : links)
            while (p->getNumConnections()) {
                Port* other = p->getConnection(0);
                other->removeConnection(p);
                p->removeConnection(other);
            }
        for (MidiThruModule* m : {static_cast<MidiThruModule*>(cycle.in), static_cast<MidiThruModule*>(cycle.out)})
            if (m)
                m->release();
        engine->shutdownMidi();
        if (client && enginePort)
            client->disposePort(enginePort);
        if (client && outPort)
            client->disposePort(outPort);
        if (jack)
            jack->waitForCallbacks();
        client.reset();
        jack.reset();
        engine->drainAutoreleasePool();
        engine->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }

    // Runs the cycles until at least `frames` more frames have passed and returns what the
    // monitor printed. The server freewheels meanwhile: every client runs in every cycle, one
    // after the other, so a busy machine cannot make a peer miss a cycle and shift its notes.
    std::vector<Dumped> run(uint32_t frames)
    {
        jack->setProcessHook(&Cycle::hook, &cycle);
        const ostrel_test::PeerResult on = ostrel_test::runPeer({"jack_freewheel", "y"});
        EXPECT_EQ(0, on.exitStatus) << on.output;
        const uint32_t needed = frames / period + 1;
        const bool ran = ostrel_test::waitUntil(
            [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; }, 20000);
        jack->setProcessHook(nullptr, nullptr);
        ostrel_test::runPeer({"jack_freewheel", "n"});
        jack->waitForCallbacks();
        // The monitor prints what reached it in its own cycles; a few more let the last arrive.
        const uint64_t until = jack->cycleCount() + 4;
        ostrel_test::waitUntil([&] { return jack->cycleCount() >= until; });
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        return ostrel_test::parseJackMidiDump(ostrel_test::stopJackMidiDump(monitor, *toMonitorPath));
    }

    bool ready = false;
    uint32_t period = 0;
    Cycle cycle;

private:
    PortSpec* portSpec(String* device, uint32_t mode)
    {
        PortSpec* ps = PortSpec::create(mm);
        ps->setName(device);
        ps->setType(Port::kTypeMidi);
        ps->setDirection(mode);
        ps->setDeviceName(device);
        ps->setNumChannels(1);
        ps->setAuxId(-1);
        ps->setEnabled(1);
        return ps;
    }
    template <class T>
    T* makeModule(RenderContext* ctx)
    {
        T* m = T::create(mm);
        m->retain();
        ModuleMeta* meta = T::createModuleMeta(mm);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        return m;
    }
    void link(Port* a, Port* b)
    {
        if (!a || !b)
            return;
        a->addConnection(b);
        b->addConnection(a);
        links.push_back(a);
    }

    MemoryManager* mm = nullptr;
    ThruEngine* engine = nullptr;
    std::unique_ptr<ostrel_plat::MidiClient> client;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    uint32_t enginePort = 0;
    uint32_t outPort = 0;
    std::string seqName, monName;
    ostrel_plat::MidiOutputPort* toMonitorPath = nullptr;
    ostrel_test::PeerProcess seq, monitor;
    std::vector<Port*> links;
};

class MidiThruJackTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"jackd", "jack_midiseq", "jack_midi_dump", "jack_lsp", "jack_freewheel"})
            if (!ostrel_test::haveProgram(tool))
                GTEST_SKIP() << tool << " is not installed (package jackd2)";
        if (!server.start(&why, {"-p", std::to_string(GetParam())}))
            GTEST_SKIP() << why;
    }
    ostrel_test::LogCapture logs;
    ostrel_test::JackServer server;
    std::string why;
};

TEST_P(MidiThruJackTest, NotesKeepTheirControlFrameThroughMidiInAndMidiOut)
{
    const uint32_t period = GetParam();
    // Frame offsets within a cycle: control-frame starts, ends and middles, the first and the
    // last frame. Each note in a cycle of its own, two cycles apart, one frame long.
    const std::vector<uint32_t> offsets = {0, 7, 8, 17, period / 2 + 3, period - 9, period - 1};
    std::vector<SeqNote> notes;
    for (uint32_t i = 0; i < offsets.size(); ++i)
        notes.push_back({i * 2 * period + offsets[i], 40 + i, 1});
    const uint32_t loop = uint32_t(offsets.size()) * 2 * period;
    ThruRig rig(loop, notes);
    ASSERT_TRUE(rig.ready);
    if (rig.period != period)
        GTEST_SKIP() << "the dummy driver runs " << rig.period << " frames, not " << period;

    const std::vector<Dumped> dumped = rig.run(2 * loop + period);
    std::map<uint32_t, std::vector<uint64_t>> onFrames; // note -> frames within their cycles
    for (const Dumped& d : dumped)
        if (d.bytes.size() == 3 && (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0)
            onFrames[d.bytes[1]].push_back(d.frame % period);
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE("offset " + std::to_string(offsets[i]));
        const std::vector<uint64_t>& seen = onFrames[40 + i];
        ASSERT_FALSE(seen.empty()) << "the note never arrived";
        for (uint64_t frame : seen)
            EXPECT_EQ(offsets[i] / kControlRate * kControlRate, frame);
    }
    // Each note once per pass of the loop over the cycles that ran: nothing is sent twice.
    const uint64_t passes = uint64_t(rig.cycle.cycles.load()) * period / loop + 1;
    for (const auto& [note, frames] : onFrames)
        EXPECT_LE(frames.size(), passes) << note;
}

TEST_P(MidiThruJackTest, MutingTheInputMidNoteEndsItAtFrameZeroOfTheNextCycle)
{
    const uint32_t period = GetParam();
    // One long note from frame 20 of a cycle, in a loop of 10 cycles: the mute comes in the
    // cycle after the note-on passed, and the later passes of the loop must not get through.
    const uint32_t loop = 10 * period;
    ThruRig rig(loop, {{4 * period + 20, 60, 3 * period}});
    ASSERT_TRUE(rig.ready);
    if (rig.period != period)
        GTEST_SKIP() << "the dummy driver runs " << rig.period << " frames, not " << period;
    rig.cycle.muteAfterFirstNote = true;

    std::vector<Dumped> dumped = rig.run(3 * loop);
    ASSERT_TRUE(rig.cycle.muted.load());
    // The cycles may have started while the note sounded: its note-off then came through first.
    while (!dumped.empty() && dumped.front().bytes.size() == 3 && (dumped.front().bytes[0] & 0xF0) == 0x80)
        dumped.erase(dumped.begin());
    ASSERT_EQ(2u, dumped.size()) << "one note-on, the note-off the mute sends, nothing after";
    const Dumped& on = dumped[0];
    const Dumped& off = dumped[1];
    EXPECT_EQ((std::vector<uint32_t>{0x90, 60, 0x40}), on.bytes);
    EXPECT_EQ(20u / kControlRate * kControlRate, on.frame % period);
    ASSERT_EQ(3u, off.bytes.size());
    EXPECT_EQ(0x80u, off.bytes[0]);
    EXPECT_EQ(60u, off.bytes[1]);
    EXPECT_EQ((on.frame / period + 1) * period, off.frame) << "frame 0 of the cycle after the note-on's";
}

INSTANTIATE_TEST_SUITE_P(Periods, MidiThruJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
