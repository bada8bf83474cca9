// The MIDI back-end has one owner, shown on the whole application on a real JACK server: while
// the engine renders a new project in JACK's process callback, a MIDI source (jack_midiseq)
// appears and goes away again. The dispatcher rebuilds the environment on its own thread (its
// input port and the engine's) and tells the engine (6046); the process thread's cycles make no
// heap call, no blocking lock and no JACK server request meanwhile, and both the dispatcher (a
// MIDI learn request answered from the new source) and the engine (its notes at the new
// device's direct port) hear the new source. At shut-down none of the application's JACK ports
// is left.
#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/MidiEvent.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "plat/AudioDeviceLister.h"
#include "plat/MidiEndpointId.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/AllocCounter.h"
#include "support/JackCallCounter.h"
#include "BootedAppJackTest.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_model::Dispatcher;
using ostrel_model::MidiDirectPort;
using ostrel_model::Port;
using ostrel_test::AllocCounts;

constexpr uint32_t kOwnerJackDeviceId = 1;
constexpr uint32_t kMidiLearn = 7563;
constexpr uint32_t kAddSessionDone = ostrel_event::ModelEditedMessage::kAddSessionDone;

// Takes the engine's unit callback: runs the engine's cycle and, on the process thread, adds up
// what the thread did (heap calls, blocking locks, JACK server requests) while armed, from the
// end of one cycle to the end of the next, so whatever the thread does between two cycles of
// the engine counts too. After each cycle it looks, still on the render thread, at the engine's
// endpoint map and at the direct port of the watched source.
class ProcessThreadWatch {
public:
    explicit ProcessThreadWatch(AppEngine* e) : engine(e) {}

    static void run(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<ProcessThreadWatch*>(context);
        AppEngine::renderCallback(self->engine, cycle);
        const AllocCounts nowAlloc = ostrel_test::AllocCounter::threadTotals();
        const uint64_t nowJack = ostrel_test::JackCallCounter::threadTotal();
        if (self->armed.load(std::memory_order_acquire) && self->haveLast) {
            const AllocCounts spent = nowAlloc - self->lastAlloc;
            self->heap += spent.heap();
            self->locks += spent.mutexLock;
            self->jackCalls += nowJack - self->lastJack;
            if (spent.total() != 0 || nowJack != self->lastJack)
                self->dirty.fetch_add(1, std::memory_order_relaxed);
            self->counted.fetch_add(1, std::memory_order_release);
        }
        self->lastAlloc = nowAlloc;
        self->lastJack = nowJack;
        self->haveLast = true;
        self->look();
        self->cycles.fetch_add(1, std::memory_order_release);
    }

    void look()
    {
        HashMap* map = engine->getMidiInputEndpointMap();
        if (map != lastMap) {
            lastMap = map;
            mapChanges.fetch_add(1, std::memory_order_relaxed);
        }
        const int32_t id = watched.load(std::memory_order_acquire);
        bool known = false;
        if (map && id)
            for (HashMapEntry& e : *map)
                if (auto* endpoint = ostrel_model::MidiEndpoint::cast(e.value); endpoint && endpoint->getUniqueId() == id)
                    known = true;
        sourceKnown.store(known, std::memory_order_release);
        ostrel_model::Patchbay* patchbay = engine->getMasterPatchbay();
        ostrel_model::RenderContext* ctx = engine->getRenderContext();
        ArrayList* ports = patchbay ? patchbay->getPortList(Port::kTypeMidi, Port::kDirOutput) : nullptr;
        for (uint32_t i = 0; id && ports && i < ports->size(); ++i) {
            MidiDirectPort* port = MidiDirectPort::cast(ports->get(i));
            ostrel_model::MidiEndpoint* endpoint = port ? port->getMidiInputEndpoint() : nullptr;
            if (!endpoint || endpoint->getUniqueId() != id)
                continue;
            ostrel_model::MediaBuffer* buffer = port->getBuffer(ctx);
            for (uint32_t f = 0; buffer && f < ctx->getNumCtlFrames(); ++f)
                for (ostrel_event::MidiEvent* e = buffer->getFirstEvent(f); e; e = e->getNext())
                    if (e->isNoteOn())
                        notes.fetch_add(1, std::memory_order_relaxed);
        }
    }

    AppEngine* engine;
    std::atomic<bool> armed{false};
    std::atomic<int32_t> watched{0};
    // Written on the process thread; read by the test once it disarmed and waited for a cycle.
    uint64_t heap = 0;
    uint64_t locks = 0;
    uint64_t jackCalls = 0;
    std::atomic<uint64_t> counted{0};
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> dirty{0};
    std::atomic<uint64_t> mapChanges{0};
    std::atomic<uint64_t> notes{0};
    std::atomic<bool> sourceKnown{false};

private:
    AllocCounts lastAlloc;
    uint64_t lastJack = 0;
    bool haveLast = false;
    HashMap* lastMap = nullptr;
};

// Event types that reached the interface domain's own entity.
struct Inbox {
    std::vector<uint32_t> types;
    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        static_cast<Inbox*>(context)->types.push_back(event->getType());
    }
    size_t count(uint32_t type) const { return size_t(std::count(types.begin(), types.end(), type)); }
};

// Our JACK ports (the client shares the MIDI client's name) that jack_lsp lists now.
std::vector<std::string> applicationPorts()
{
    std::vector<std::string> ports;
    std::istringstream lines(ostrel_test::runJackPeer({"jack_lsp"}).output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(std::string(Dispatcher::kMidiClientName) + ":", 0) == 0)
            ports.push_back(line);
    return ports;
}

class MidiOwnerJackTest : public ostrel_test::BootedAppJackTest<Inbox> {
protected:
    // A MIDI learn request for the source named `name`, any channel, from the interface.
    void learnFrom(const std::string& name)
    {
        Domain* ui = boot->getInterface();
        Domain::setCurrentDomain(ui);
        MemoryManager* mm = ui->getMemoryManager();
        ArrayList* list = ArrayList::create(mm, 4);
        list->add(String::create(mm, "Owner set-up"));
        list->add(String::create(mm, "knob 1"));
        list->add(String::create(mm, name.c_str()));
        list->add(Integer::create(mm, -1));
        ui->sendEventToTarget(StandardCommand::create(mm, ui->getEntityId(), boot->getDispatcher()->getEntityId(),
                                                      kMidiLearn, list, nullptr));
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }

    std::unique_ptr<ProcessThreadWatch> watcher;
};

TEST_F(MidiOwnerJackTest, ASourceComingAndGoingWhileTheEngineRendersCostsTheProcessThreadNothing)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), kOwnerJackDeviceId) << "the engine is not on JACK";
    boot->openNewProject("Owner");
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kAddSessionDone) >= 1; })) << logs.take();

    // A member of the fixture: the unit calls it until the tear-down's shut-down stops audio.
    watcher = std::make_unique<ProcessThreadWatch>(engine);
    ProcessThreadWatch& watch = *watcher;
    engine->getUnit()->setRenderCallback(&ProcessThreadWatch::run, &watch);
    ASSERT_TRUE(pumpUntil([&] { return watch.mapChanges.load() >= 1; })) << "the watch runs";
    const uint64_t mapsAtStart = watch.mapChanges.load();
    watch.armed.store(true, std::memory_order_release);

    // A note on at frame 10 of every tenth period.
    const std::string peer = "ostrelownseq" + std::to_string(getpid());
    const std::string fullName = peer + ":out";
    watch.watched.store(ostrel_plat::MidiEndpointId::forPortName(fullName.c_str()), std::memory_order_release);
    ostrel_test::PeerProcess seq;
    ASSERT_TRUE(seq.startJackClient(
        {"jack_midiseq", peer, std::to_string(10 * ostrel_test::JackServer::kPeriod), "10", "60", "90"},
        [&] { return ostrel_test::jackPortListed(peer + ":out"); }));
    // The dispatcher hears it: a learn request for it is answered from its first note.
    learnFrom(fullName);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kMidiLearn) >= 1; })) << "the dispatcher never heard the source";
    // The engine hears it: the environment it was sent names the source, and its notes reach
    // the direct port of the new device.
    ASSERT_TRUE(pumpUntil([&] { return watch.sourceKnown.load() && watch.notes.load() >= 3; }))
        << "maps taken: " << watch.mapChanges.load() - mapsAtStart << " notes: " << watch.notes.load();
    EXPECT_GE(watch.mapChanges.load(), mapsAtStart + 1);

    // The source goes; the engine takes the environment without it.
    seq.stop();
    ASSERT_TRUE(pumpUntil([&] { return !watch.sourceKnown.load(); })) << "the engine still lists the source";
    const uint64_t settled = watch.counted.load();
    ASSERT_TRUE(pumpUntil([&] { return watch.counted.load() >= settled + 50; }));
    watch.armed.store(false, std::memory_order_release);
    const uint64_t last = watch.counted.load();
    // Two more cycles: every count the armed cycles made is written by now.
    const uint64_t seen = watch.cycles.load(std::memory_order_acquire);
    ASSERT_TRUE(pumpUntil([&] { return watch.cycles.load(std::memory_order_acquire) >= seen + 2; }, 5000));

    EXPECT_GE(last, 50u) << "cycles counted";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(watch.heap, 0u) << watch.dirty.load() << " of " << last << " cycles";
        EXPECT_EQ(watch.locks, 0u) << watch.dirty.load() << " of " << last << " cycles";
    }
    EXPECT_EQ(watch.jackCalls, 0u) << "JACK server requests on the process thread";

    boot->shutdown();
    EXPECT_TRUE(ostrel_test::waitUntil([] { return applicationPorts().empty(); }, 5000))
        << "left registered: " << applicationPorts().size();
}

} // namespace
} // namespace ostrel_engine_test
