// The MIDI processors and generators on a real JACK server (dummy driver, 48 kHz, 64- and
// 2048-frame periods), run in JACK's process callback the way the engine runs a stack:
// jack_midiseq plays into the engine's input port (or the test puts an event into the source
// port's buffer as the input drain does), the modules render, the master patchbay's destination port sends, and
// jack_midi_dump (absolute frame times) shows the bytes and where they landed. The server
// freewheels while the modules run, so timing is read from the frames only.

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/Port.h"
#include "model/framework/PortSpec.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/MidiToCtl.h"
#include "event/MidiEvent.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/MidiClient.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_proc_jack_test {
namespace {

using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using namespace ostrel_model;

constexpr uint32_t kRate = 8; // control rate

class ProcEngine : public AppEngine {
public:
    static ProcEngine* make(MemoryManager* mm)
    {
        auto* engine = ostrel_base::Object::construct<ProcEngine>(nullptr);
        engine->memoryManager = mm;
        Domain::setCurrentDomain(engine);
        engine->initAppEngine(CadmoDomain::kHubEid, nullptr);
        return engine;
    }
    void useSpec(PatchbaySpec* spec) { ostrel_base::assignRetained(patchbaySpec, spec); }
};

struct Dumped {
    uint64_t frame;
    std::vector<uint32_t> bytes;
};

std::vector<Dumped> parseDumped(const std::string& output)
{
    std::vector<Dumped> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
            continue;
        Dumped d;
        d.frame = std::stoull(line.substr(0, colon));
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word && word.size() == 2 && isxdigit(uint8_t(word[0])) && isxdigit(uint8_t(word[1])))
            d.bytes.push_back(uint32_t(std::stoul(word, nullptr, 16)));
        if (!d.bytes.empty())
            events.push_back(d);
    }
    return events;
}

// The render cycle's MIDI part as the engine runs it in the process callback: the cycle's time
// and frames, the patchbay's cycle start, the input drain, the modules in stack order, the
// patchbay's cycle end. `before` runs on the callback before the cycle, with the count of
// cycles rendered so far (a command delivered at the start of that cycle); `afterInput` after
// the input drain.
struct ProcCycle {
    ProcEngine* engine = nullptr;
    std::vector<StandardModule*> chain;
    std::function<void(uint32_t)> before;
    std::function<void(uint32_t)> afterInput;
    bool bound = false;
    std::atomic<uint32_t> cycles{0};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<ProcCycle*>(context);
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
            return;
        }
        if (self->before)
            self->before(self->cycles.load());
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        if (self->afterInput)
            self->afterInput(self->cycles.load());
        for (StandardModule* m : self->chain)
            m->preRender(ctx);
        for (StandardModule* m : self->chain) {
            m->render(ctx);
            m->postRender(ctx);
        }
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

struct ProcNote {
    uint32_t at, note, length;
};

// The engine and its MIDI client on the test's server, jack_midiseq playing `notes` in a loop,
// the monitor, and the modules the test adds.
class ProcRig {
public:
    ProcRig(uint32_t loopFrames, const std::vector<ProcNote>& notes)
    {
        installAllLayers();
        Domain::setCurrentDomain(nullptr);
        mm = MemoryManager::create(AppEngine::kMemoryManagerBlock, false);
        engine = ProcEngine::make(mm);
        client = ostrel_plat::MidiClient::open("ostrel-proc", nullptr, nullptr);
        jack = ostrel_plat::JackClient::open("ostrel-proc");
        if (!client || !jack || client->backend() != ostrel_plat::MidiClient::Backend::kJack)
            return;
        period = jack->bufferSize();
        const std::string tag = std::to_string(getpid());
        monName = "ostrelprocmon" + tag;
        const std::string seqName = "ostrelprocseq" + tag;
        std::vector<std::string> argv = {"jack_midiseq", seqName, std::to_string(loopFrames)};
        for (const ProcNote& n : notes)
            for (uint32_t v : {n.at, n.note, n.length})
                argv.push_back(std::to_string(v));
        if (!seq.start(argv))
            return;
        const std::string sourcePort = seqName + ":out";
        if (!monitor.start({"jack_midi_dump", "-a", monName}))
            return;
        const bool peersUp = ostrel_test::waitUntil([&] {
            const std::string ports = ostrel_test::runPeer({"jack_lsp"}).output;
            return ports.find(sourcePort) != std::string::npos &&
                   ports.find(monName + ":input") != std::string::npos;
        });
        if (!peersUp)
            return;

        String* source = String::create(mm, "Source");
        String* destination = String::create(mm, "Monitor");
        HashMap* sources = HashMap::create(mm, 29);
        MidiEndpoint* srcEndpoint = MidiEndpoint::create(mm);
        srcEndpoint->setupForPort(source, sourcePort.c_str(), MidiEndpoint::kDirInput);
        sources->set(source, srcEndpoint);
        HashMap* destinations = HashMap::create(mm, 29);
        MidiOutputEndpoint* monEndpoint = MidiOutputEndpoint::create(mm);
        const std::string monPort = monName + ":input";
        monEndpoint->setupForPort(destination, monPort.c_str(), MidiEndpoint::kDirOutput);
        outPort = client->createOutputPort("Cadmora Midi Output");
        const int32_t monId = ostrel_plat::MidiEndpointId::forPortName(monPort.c_str());
        ostrel_plat::MidiOutputPort* out = nullptr;
        const bool connected = ostrel_test::waitUntil([&] {
            out = client->outputFor(outPort, monId);
            jack_port_t* input = jack_port_by_name(jack->handle(), monPort.c_str());
            return out && input && jack_port_connected(input) > 0;
        });
        if (!connected)
            return;
        monEndpoint->setOutputPort(out);
        toMonitorPath = out;
        destinations->set(destination, monEndpoint);
        engine->setMidiInputEndpointMap(sources);
        engine->setMidiOutputEndpointMap(destinations);
        PatchbaySpec* spec = PatchbaySpec::create(mm, 1);
        spec->addPortSpec(portSpec(source, PatchbaySpec::kModeInput));
        spec->addPortSpec(portSpec(destination, PatchbaySpec::kModeOutput));
        engine->useSpec(spec);
        ctx = RenderContext::create(mm, engine);
        ctx->setupRates(ostrel_test::JackServer::kSampleRate, kRate, period, period / kRate);
        engine->setRenderContext(ctx);
        Patchbay* patchbay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        patchbay->setupZeroedPortsAndBuffers();
        engine->setMasterPatchbay(patchbay);
        engine->setupMidi();
        enginePort = client->createInputPort(AppEngine::kMidiInputPortName, AppEngine::midiInputReceiver(),
                                             engine->midiReadRef());
        if (!enginePort || !client->connectSource(enginePort, srcEndpoint->getUniqueId()))
            return;
        engine->setupPatchbayDirectPorts();
        patchbay->buildMidiDirectPortMap();
        patchbay->setMidiInputEndpointMap(engine->getMidiInputEndpointMap());
        fromSource = patchbay->getPort(Port::kTypeMidi, Port::kDirOutput, 0);
        toMonitor = patchbay->getPort(Port::kTypeMidi, Port::kDirInput, 0);
        cycle.engine = engine;
        engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        ready = fromSource && toMonitor;
    }
    ~ProcRig()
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
        for (StandardModule* m : cycle.chain)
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

    // A module of the type, set up for rendering in the engine, appended to the stack.
    template <class T>
    T* add()
    {
        Domain::setCurrentDomain(engine);
        T* m = T::create(mm);
        m->retain();
        ModuleMeta* meta = T::createModuleMeta(mm);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        cycle.chain.push_back(m);
        engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        return m;
    }
    void link(Port* a, Port* b)
    {
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        a->addConnection(b);
        b->addConnection(a);
        links.push_back(a);
    }
    // Runs until at least `frames` more frames have passed; what the monitor printed.
    std::vector<Dumped> run(uint32_t frames, const std::function<void()>& whileRunning = nullptr)
    {
        jack->setProcessHook(&ProcCycle::hook, &cycle);
        const ostrel_test::PeerResult on = ostrel_test::runPeer({"jack_freewheel", "y"});
        EXPECT_EQ(0, on.exitStatus) << on.output;
        if (whileRunning)
            whileRunning();
        const uint32_t needed = frames / period + 1;
        const bool ran = ostrel_test::waitUntil(
            [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; }, 20000);
        jack->setProcessHook(nullptr, nullptr);
        ostrel_test::runPeer({"jack_freewheel", "n"});
        jack->waitForCallbacks();
        const uint64_t until = jack->cycleCount() + 4;
        ostrel_test::waitUntil([&] { return jack->cycleCount() >= until; });
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        return parseDumped(ostrel_test::stopJackMidiDump(monitor, *toMonitorPath));
    }

    MemoryManager* memory() const { return mm; }

    bool ready = false;
    uint32_t period = 0;
    ProcCycle cycle;
    Port* fromSource = nullptr;
    Port* toMonitor = nullptr;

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

    MemoryManager* mm = nullptr;
    ProcEngine* engine = nullptr;
    RenderContext* ctx = nullptr;
    std::unique_ptr<ostrel_plat::MidiClient> client;
    std::shared_ptr<ostrel_plat::JackClient> jack;
    uint32_t enginePort = 0;
    uint32_t outPort = 0;
    std::string monName;
    ostrel_plat::MidiOutputPort* toMonitorPath = nullptr;
    ostrel_test::PeerProcess seq, monitor;
    std::vector<Port*> links;
};

class MidiProcJackTest : public ::testing::TestWithParam<uint32_t> {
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

#define PROC_JACK_RIG(rig, ...)                                                                                    \
    ProcRig rig(__VA_ARGS__);                                                                                      \
    ASSERT_TRUE(rig.ready);                                                                                        \
    if (rig.period != GetParam())                                                                                  \
        GTEST_SKIP() << "the dummy driver runs " << rig.period << " frames, not " << GetParam();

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
    const std::vector<Dumped> dumped = rig.run(4 * GetParam());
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

// The engine's MIDI input takes no system-exclusive data in (its parser drops such packets),
// so the byte string is put into the source port's buffer where the input drain puts events.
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

INSTANTIATE_TEST_SUITE_P(Periods, MidiProcJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
} // namespace ostrel_proc_jack_test
