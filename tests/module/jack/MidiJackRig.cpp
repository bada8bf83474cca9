/*
 * Brings the engine's MIDI part up on a test JACK server, runs a test's process hook under
 * freewheeling and takes everything down again. The constructor makes the memory manager, the
 * engine and the JACK clients; setUp then gives the engine its devices, render context and master
 * patchbay. Modules can be prepared only after that, since they are handed the context. freewheel
 * puts pacedCycle between JACK and the test's hook to hold the speed down. The current Domain is
 * shared state, switched to the engine around the work on its objects.
 */
#include "MidiJackRig.h"

#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "model/framework/StandardModule.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/MidiClient.h"

#include "support/JackClientNameLock.h"
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ostrel_test {

using ostrel_base::Domain;
using ostrel_base::HashMap;
using ostrel_base::String;
using namespace ostrel_model;

namespace {

// The same string serves as port name and device name, and setUp also uses it as the key of the
// endpoint map, so spec and endpoint carry one name.
PortSpec* midiJackRigPortSpec(ostrel_base::MemoryManager* mm, String* device, uint32_t mode)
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

bool midiJackRigPortListed(const std::string& port)
{
    return runPeer({"jack_lsp"}).output.find(port) != std::string::npos;
}

} // namespace

RigEngine* RigEngine::make(ostrel_base::MemoryManager* mm)
{
    auto* engine = ostrel_base::Object::construct<RigEngine>(nullptr);
    engine->memoryManager = mm;
    // The engine is still the current domain on return; the constructor works in it until it sets
    // null.
    Domain::setCurrentDomain(engine);
    engine->initAppEngine(CadmoDomain::kHubEid, nullptr);
    return engine;
}

void RigEngine::useSpec(PatchbaySpec* spec) { ostrel_base::assignRetained(patchbaySpec, spec); }

// The process id as tag makes the names of the sequencer and monitor peers differ between test
// processes.
MidiJackRig::MidiJackRig(const std::string& clientName, int openTimeoutMs) : tag(std::to_string(getpid()))
{
    installAllLayers();
    Domain::setCurrentDomain(nullptr);
    mm = ostrel_base::MemoryManager::create(AppEngine::kMemoryManagerBlock, false);
    engine = RigEngine::make(mm);
    // An overloaded server now and then refuses a client whose threads did not answer its first
    // notifications in time; the MIDI layer asks a few times and then gives up, as the
    // application does before it falls back to the next device. The rig runs on the test's
    // server or not at all: it asks again until the (scaled) deadline.
    waitUntil([&] {
        client = ostrel_plat::MidiClient::openBackend(ostrel_plat::MidiClient::Backend::kJack, clientName.c_str(),
                                                      nullptr, nullptr);
        jack = client ? ostrel_test::openUnderNameLock(clientName.c_str(),
                                                       [&] { return ostrel_plat::JackClient::open(clientName.c_str()); })
                      : nullptr;
        if (client && jack)
            return true;
        // Both go before the next try, so no attempt starts with half of the pair left from the
        // one before.
        jack.reset();
        client.reset();
        return false;
    }, openTimeoutMs);
    // Left at 0 when either client is lacking, which startSequencer and setUp read as no server.
    if (client && jack)
        period = jack->bufferSize();
    engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
}

MidiJackRig::~MidiJackRig()
{
    // The hook goes first, because the modules and ports it renders are unlinked and released
    // below.
    if (jack)
        jack->setProcessHook(nullptr, nullptr);
    seq.stop();
    monitor.stop();
    Domain::setCurrentDomain(engine);
    // Only the first port of each link call is listed, but all its connections are undone, so a
    // port listed twice has none left at its second entry. Removal shrinks the list, hence index 0
    // each time.
    for (Port* p : links)
        while (p->getNumConnections()) {
            Port* other = p->getConnection(0);
            other->removeConnection(p);
            p->removeConnection(other);
        }
    // Balances the retain in keep, once the connections made by link are gone.
    for (StandardModule* m : kept)
        m->release();
    engine->shutdownMidi();
    // The MIDI client's ports go with the JACK client's close: unregistering them one by one on
    // the active client races libjack's unlocked latency walk of its port list (a crash in the
    // tear-down of a freewheeling test). The rig lets go of its own hold first, so the MIDI
    // client is the last holder and takes its ports with the close.
    if (jack) {
        jack->waitForCallbacks();
        jack.reset();
    }
    client.reset();
    engine->drainAutoreleasePool();
    engine->destroy();
    Domain::setCurrentDomain(nullptr);
    mm->destroy();
}

std::string MidiJackRig::startSequencer(uint32_t loopFrames, const std::vector<SeqNote>& notes)
{
    const std::string name = "ostrelrigseq" + tag;
    std::vector<std::string> argv = {"jack_midiseq", name, std::to_string(loopFrames)};
    // Each note becomes three arguments: the note {0, 30, 1} in a loop of 256 frames gives 256 0
    // 30 1 after the name.
    for (const SeqNote& n : notes)
        for (uint32_t v : {n.at, n.note, n.length})
            argv.push_back(std::to_string(v));
    if (!period || !seq.startJackClient(argv, [&] { return midiJackRigPortListed(name + ":out"); }))
        return "";
    return name + ":out";
}

bool MidiJackRig::connectMonitor(const std::string& monPort)
{
    outPort = client->createOutputPort("Cadmora Midi Output");
    const int32_t monId = ostrel_plat::MidiEndpointId::forPortName(monPort.c_str());
    // Having a path is not enough: the wait goes on until JACK itself counts a connection on the
    // monitor's input.
    return waitUntil([&] {
        toMonitorPath = client->outputFor(outPort, monId);
        jack_port_t* input = jack_port_by_name(jack->handle(), monPort.c_str());
        return toMonitorPath && input && jack_port_connected(input) > 0;
    });
}

bool MidiJackRig::setUp(const std::string& sourcePort, bool withMonitor)
{
    if (!period)
        return false;
    // With process id 4321 this is ostrelrigmon4321:input, the client name given to the dump below
    // plus its port.
    const std::string monPort = "ostrelrigmon" + tag + ":input";
    if (withMonitor &&
        !monitor.startJackClient({"jack_midi_dump", "-a", "ostrelrigmon" + tag}, [&] { return midiJackRigPortListed(monPort); }))
        return false;
    Domain::setCurrentDomain(engine);
    PatchbaySpec* spec = PatchbaySpec::create(mm, 1);
    HashMap* sources = HashMap::create(mm, 29);
    HashMap* destinations = HashMap::create(mm, 29);
    MidiEndpoint* sourceEndpoint = nullptr;
    if (!sourcePort.empty()) {
        String* source = String::create(mm, "Source");
        sourceEndpoint = MidiEndpoint::create(mm);
        sourceEndpoint->setupForPort(source, sourcePort.c_str(), MidiEndpoint::kDirInput);
        sources->set(source, sourceEndpoint);
        spec->addPortSpec(midiJackRigPortSpec(mm, source, PatchbaySpec::kModeInput));
    }
    if (withMonitor) {
        // Must come before the endpoint is built, which is given the path found here.
        if (!connectMonitor(monPort)) {
            Domain::setCurrentDomain(nullptr);
            return false;
        }
        String* destination = String::create(mm, "Monitor");
        MidiOutputEndpoint* monEndpoint = MidiOutputEndpoint::create(mm);
        monEndpoint->setupForPort(destination, monPort.c_str(), MidiEndpoint::kDirOutput);
        monEndpoint->setOutputPort(toMonitorPath);
        destinations->set(destination, monEndpoint);
        spec->addPortSpec(midiJackRigPortSpec(mm, destination, PatchbaySpec::kModeOutput));
    }
    // Patchbay::create is handed neither the maps nor the spec, only the context made from this
    // engine, so they are set on the engine beforehand.
    engine->setMidiInputEndpointMap(sources);
    engine->setMidiOutputEndpointMap(destinations);
    engine->useSpec(spec);
    ctx = RenderContext::create(mm, engine);
    // The last argument is the number of control frames in a cycle: 64 / 8 = 8, or 2048 / 8 = 256.
    // The division drops a remainder, so the period should be a multiple of kControlRate.
    ctx->setupRates(JackServer::kSampleRate, kControlRate, period, period / kControlRate);
    engine->setRenderContext(ctx);
    patchbay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
    patchbay->setupZeroedPortsAndBuffers();
    engine->setMasterPatchbay(patchbay);
    engine->setupMidi();
    if (sourceEndpoint) {
        enginePort = client->createInputPort(AppEngine::kMidiInputPortName, AppEngine::midiInputReceiver(),
                                             engine->midiReadRef());
        if (!enginePort || !client->connectSource(enginePort, sourceEndpoint->getUniqueId())) {
            Domain::setCurrentDomain(nullptr);
            return false;
        }
    }
    engine->setupPatchbayDirectPorts();
    patchbay->buildMidiDirectPortMap();
    patchbay->setMidiInputEndpointMap(engine->getMidiInputEndpointMap());
    // Directions are seen from the patchbay: the source device is an output that modules read, the
    // monitor an input they write to. Index 0 suffices with at most one device each way.
    fromSource = sourceEndpoint ? patchbay->getPort(Port::kTypeMidi, Port::kDirOutput, 0) : nullptr;
    toMonitor = withMonitor ? patchbay->getPort(Port::kTypeMidi, Port::kDirInput, 0) : nullptr;
    engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
    // A port that was not asked for may be null; one that was asked for must exist.
    ready = (sourcePort.empty() || fromSource) && (!withMonitor || toMonitor);
    return ready;
}

void MidiJackRig::prepare(StandardModule* m, ModuleMeta* meta)
{
    Domain::setCurrentDomain(engine);
    // Retained before the pool is drained below, so the module outlives the drain even if its
    // creation left only an autoreleased reference.
    keep(m);
    m->setModuleMeta(meta);
    m->setRefStr(meta->getRefStr());
    m->createAuxPresets();
    m->setCurrPresetInOwnPool(0, 0);
    m->setEngineContext(ctx);
    m->preProdSetup(ctx);
    engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
}

void MidiJackRig::keep(StandardModule* module)
{
    module->retain();
    kept.push_back(module);
}

void MidiJackRig::link(Port* a, Port* b)
{
    // A null port fails the test but returns only from link, with nothing connected or recorded.
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->addConnection(b);
    b->addConnection(a);
    links.push_back(a);
}

bool MidiJackRig::freewheel(ostrel_plat::JackClient::ProcessHook hook, void* context,
                            const std::function<bool()>& done, int timeoutMs,
                            const std::function<void()>& whileRunning)
{
    // The pacing state is reset before pacedCycle is installed, since from then on JACK's thread
    // reads and writes it.
    pacedHook = hook;
    pacedContext = context;
    pacedFrames = 0;
    paceStartNs = -1;
    jack->setProcessHook(&MidiJackRig::pacedCycle, this);
    const PeerResult on = runJackPeer({"jack_freewheel", "y"});
    EXPECT_EQ(0, on.exitStatus) << on.output;
    // Runs on the test's thread once the switch to freewheeling was asked for and before `done` is
    // first polled, so it can set a flag the hook waits for.
    if (whileRunning)
        whileRunning();
    const bool finished = waitUntil(done, timeoutMs);
    // Done on a time-out too. Callbacks are waited for last, so the caller can then read what its
    // hook wrote.
    jack->setProcessHook(nullptr, nullptr);
    runJackPeer({"jack_freewheel", "n"});
    jack->waitForCallbacks();
    return finished;
}

void MidiJackRig::pacedCycle(void* context, uint32_t nframes, uint64_t cycleStartNs)
{
    auto* self = static_cast<MidiJackRig*>(context);
    self->pacedHook(self->pacedContext, nframes, cycleStartNs);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The clock starts after the first cycle's hook, yet that cycle's frames count, so the first
    // sleep is about one paced period.
    if (self->paceStartNs < 0)
        self->paceStartNs = now;
    self->pacedFrames += nframes;
    // At 48 kHz and 16 times real time, 2048 frames are due after 2048 / 768000 s, about 2.67 ms.
    const double dueNs = double(self->pacedFrames) * 1e9 / (JackServer::kSampleRate * kMaxSpeed);
    const double aheadNs = dueNs - double(now - self->paceStartNs);
    // Due time counts from the start, not from the last cycle, so after a slow cycle the next ones
    // run without sleep until the average is reached again.
    if (aheadNs > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(int64_t(aheadNs)));
}

void MidiJackRig::renderChain(ostrel_model::RenderContext* ctx, const std::vector<ostrel_model::StandardModule*>& chain)
{
    // For the chain {arp, out} the calls are arp and out preRender, arp render and postRender,
    // then out render and postRender.
    for (ostrel_model::StandardModule* m : chain)
        m->preRender(ctx);
    for (ostrel_model::StandardModule* m : chain) {
        m->render(ctx);
        m->postRender(ctx);
    }
}

void MidiJackRig::waitCycles(uint32_t cycles)
{
    const uint64_t until = jack->cycleCount() + cycles;
    // Compared with >= because polling can step over the exact count.
    waitUntil([&] { return jack->cycleCount() >= until; });
}

std::vector<DumpedMidi> MidiJackRig::stopMonitor()
{
    // The path is null when setUp ran without a monitor, so it is dereferenced only past this
    // check.
    if (!toMonitorPath)
        return parseJackMidiDump(monitor.stop());
    return parseJackMidiDump(stopJackMidiDump(monitor, *toMonitorPath));
}

} // namespace ostrel_test
