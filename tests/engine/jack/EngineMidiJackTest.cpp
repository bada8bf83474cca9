// The engine's MIDI input on a real JACK server: jack_midiseq plays notes at known frame
// offsets, the engine's input port (on the JACK MIDI client) copies them into the engine's
// ring, and the drain, run inside JACK's process callback as the render cycle runs it, puts
// each note into the direct port of that device at control frame = offset / control rate.
// The same holds for cycles that run late: the frame offsets are counted from the cycle's own
// start, so a loaded machine keeps each note at its frame.

#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "event/MidiEvent.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "plat/HostTime.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/MidiClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <string>

namespace {

using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using namespace ostrel_model;

constexpr uint32_t kControlRate = 8;

class JackMidiEngine : public AppEngine {
public:
    static JackMidiEngine* make(MemoryManager* mm)
    {
        auto* engine = ostrel_base::Object::construct<JackMidiEngine>(nullptr);
        engine->memoryManager = mm;
        Domain::setCurrentDomain(engine);
        engine->initAppEngine(CadmoDomain::kHubEid, nullptr);
        return engine;
    }
    void useSpec(PatchbaySpec* spec) { ostrel_base::assignRetained(patchbaySpec, spec); }
};

// What the process callback saw: (control frame, note) of every note-on in the port's buffer.
struct Seen {
    uint32_t frame;
    uint32_t note;
};

struct CycleProbe {
    static constexpr uint32_t kCapacity = 4096;
    JackMidiEngine* engine = nullptr;
    Port* port = nullptr;
    Seen seen[kCapacity];
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> cycles{0};
    bool bound = false;
    // Every `lateEvery`-th cycle (0: none) overruns its period by half a period before the
    // drain; on a synchronous server the next cycle then starts late as well.
    uint32_t lateEvery = 0;
    uint64_t periodNs = 0;

    // One cycle as the render cycle runs its MIDI part: the cycle's time and frames, the
    // patchbay's cycle start, the drain; then the port's buffer is read before the cycle ends.
    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<CycleProbe*>(context);
        if (!self->bound) {
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
        }
        const uint32_t cycle = self->cycles.load(std::memory_order_relaxed);
        if (self->lateEvery && cycle % self->lateEvery == 1) {
            // Busy, as a cycle on a loaded machine is: the thread keeps its core.
            const uint64_t until = cycleStartNs + self->periodNs * 3 / 2;
            while (ostrel_plat::HostTime::now() < until) {
            }
        }
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        MediaBuffer* buffer = self->port->getBuffer(ctx);
        // What the engine's port took before the probe ran its first cycle waited in the ring
        // for this drain, stamped in cycles long past, and goes at frame 0 as anything late
        // does: those notes say nothing of the frames and are not counted.
        for (uint32_t f = 0; cycle > 0 && f < ctx->getNumCtlFrames(); ++f)
            for (ostrel_event::MidiEvent* e = buffer->getFirstEvent(f); e; e = e->getNext()) {
                const uint32_t n = self->count.load(std::memory_order_relaxed);
                if (n < kCapacity && e->isNoteOn()) {
                    self->seen[n] = {f, uint32_t(e->getNoteNumber())};
                    self->count.store(n + 1, std::memory_order_release);
                }
            }
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

} // namespace

// The whole path, with every `lateEvery`-th cycle late (0: none).
static void notesReachTheirControlFrames(uint32_t lateEvery)
{
    installAllLayers();
    Domain::setCurrentDomain(nullptr);
    MemoryManager* mm = MemoryManager::create(AppEngine::kMemoryManagerBlock, false);
    JackMidiEngine* engine = JackMidiEngine::make(mm);
    std::unique_ptr<ostrel_plat::MidiClient> client =
        ostrel_plat::MidiClient::open("ostrel-engine-midi", nullptr, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->backend(), ostrel_plat::MidiClient::Backend::kJack);
    std::shared_ptr<ostrel_plat::JackClient> jack = ostrel_test::openUnderNameLock("ostrel-engine-midi", [&] { return ostrel_plat::JackClient::open("ostrel-engine-midi"); });
    ASSERT_NE(jack, nullptr);
    const uint32_t period = jack->bufferSize();
    ASSERT_EQ(period, uint32_t(ostrel_test::JackServer::kPeriod));

    // One note per offset in the table, each a different pitch, in a loop of 100 periods;
    // the notes are short so each note-off stays within its cycle.
    struct Offset {
        uint32_t frame;
        uint32_t note;
    };
    const Offset offsets[] = {{0, 40}, {7, 41}, {8, 42}, {100, 43}, {130, 44}, {247, 45}};
    const std::string peer = "ostrelengseq" + std::to_string(getpid());
    std::vector<std::string> argv = {"jack_midiseq", peer, std::to_string(100 * period)};
    for (const Offset& o : offsets) {
        // Each note in a cycle of its own (the period index times 10), at its frame offset.
        const uint32_t at = uint32_t(&o - offsets) * 10 * period + o.frame;
        argv.push_back(std::to_string(at));
        argv.push_back(std::to_string(o.note));
        argv.push_back("4");
    }
    ostrel_test::PeerProcess seq;
    ASSERT_TRUE(seq.start(argv));
    ASSERT_TRUE(ostrel_test::waitUntil(
        [&] { return ostrel_test::runJackPeer({"jack_lsp"}).output.find(peer + ":out") != std::string::npos; }));

    // The engine's set-up: its copy of the source map, its input port on the client, the
    // master patchbay with the sequencer as MIDI input 0.
    String* name = String::create(mm, "Sequencer");
    HashMap* sources = HashMap::create(mm, 29);
    MidiEndpoint* endpoint = MidiEndpoint::create(mm);
    endpoint->setupForPort(name, (peer + ":out").c_str(), MidiEndpoint::kDirInput);
    sources->set(name, endpoint);
    engine->setMidiInputEndpointMap(sources);
    engine->setMidiOutputEndpointMap(HashMap::create(mm, 29));
    PatchbaySpec* spec = PatchbaySpec::create(mm, 1);
    PortSpec* input = PortSpec::create(mm);
    input->setName(name);
    input->setType(Port::kTypeMidi);
    input->setDirection(PatchbaySpec::kModeInput);
    input->setDeviceName(name);
    spec->addPortSpec(input);
    engine->useSpec(spec);
    RenderContext* ctx = RenderContext::create(mm, engine);
    ctx->setupRates(ostrel_test::JackServer::kSampleRate, kControlRate, period, period / kControlRate);
    engine->setRenderContext(ctx);
    Patchbay* patchbay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
    patchbay->setupZeroedPortsAndBuffers();
    engine->setMasterPatchbay(patchbay);
    engine->setupMidi();
    ASSERT_NE(engine->isMidiReady(), 0u);
    // The engine's input port, made and connected by the client's owner (here the test; in
    // the application the dispatcher).
    const uint32_t enginePort =
        client->createInputPort(AppEngine::kMidiInputPortName, AppEngine::midiInputReceiver(), engine->midiReadRef());
    ASSERT_NE(enginePort, 0u);
    ASSERT_TRUE(client->connectSource(enginePort, endpoint->getUniqueId()));
    engine->setupPatchbayDirectPorts();
    patchbay->buildMidiDirectPortMap();
    patchbay->setMidiInputEndpointMap(engine->getMidiInputEndpointMap());
    engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);

    auto probe = std::make_unique<CycleProbe>();
    probe->engine = engine;
    probe->lateEvery = lateEvery;
    probe->periodNs = uint64_t(period) * ostrel_plat::HostTime::kTicksPerSecond / ostrel_test::JackServer::kSampleRate;
    probe->port = patchbay->getPort(Port::kTypeMidi, Port::kDirOutput, 0);
    ASSERT_NE(probe->port, nullptr);
    // With late cycles the probe also starts late, more than a loop after the port was
    // connected: what the port took meanwhile waits in the ring for the probe's first drain.
    if (lateEvery)
        usleep(700000);
    jack->setProcessHook(&CycleProbe::hook, probe.get());
    // Every note of the table at least once (one loop is 100 periods, about 0.53 s).
    std::map<uint32_t, std::set<uint32_t>> framesOfNote;
    const bool all = ostrel_test::waitUntil(
        [&] {
            const uint32_t n = probe->count.load(std::memory_order_acquire);
            framesOfNote.clear();
            for (uint32_t i = 0; i < n; ++i)
                framesOfNote[probe->seen[i].note].insert(probe->seen[i].frame);
            return framesOfNote.size() >= std::size(offsets);
        },
        8000);
    jack->setProcessHook(nullptr, nullptr);
    seq.stop();
    EXPECT_TRUE(all) << "cycles: " << probe->cycles.load() << " notes seen: " << framesOfNote.size();
    for (const Offset& o : offsets) {
        SCOPED_TRACE("offset " + std::to_string(o.frame));
        const std::set<uint32_t> want = {o.frame / kControlRate};
        EXPECT_EQ(framesOfNote[o.note], want);
    }

    Domain::setCurrentDomain(engine);
    engine->shutdownMidi();
    client->disposePort(enginePort);
    jack->waitForCallbacks();
    client.reset();
    jack.reset();
    engine->drainAutoreleasePool();
    engine->destroy();
    Domain::setCurrentDomain(nullptr);
    mm->destroy();
}

class EngineMidiJackTest : public ostrel_test::JackServerTest {};

TEST_F(EngineMidiJackTest, SequencerNotesReachTheDirectPortAtTheirControlFrames)
{
    notesReachTheirControlFrames(0);
}

// A synchronous server waits for the late cycles instead of running on without them, so each
// late cycle also starts the next one late.
class EngineMidiLateCycleJackTest : public ostrel_test::JackServerTest {
protected:
    static void SetUpTestSuite() { startSuiteServer({"-S"}); }
};

TEST_F(EngineMidiLateCycleJackTest, NotesKeepTheirControlFramesWhenCyclesRunLate)
{
    notesReachTheirControlFrames(3);
}
