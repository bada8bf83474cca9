// One owner for the MIDI back-end, under load: the whole application on the null device (the
// dispatcher's thread, the engine's render thread), a MIDI system whose sources appear and
// vanish from a thread of their own while a back-end thread delivers messages to every input
// port, and the dispatcher rebuilding the environment meanwhile. Afterwards every source is
// connected to both input ports (the dispatcher's and the engine's) and in the engine's map,
// the engine's ring hears each of them, every set-up call came from the dispatcher's thread,
// and shut-down leaves the engine's port ended before the client closes.
//
// The MIDI system is a small in-process one: the real back-ends cannot run here under
// ThreadSanitizer (libjack is not instrumented; this machine has no ALSA sequencer). Its tables
// sit behind a mutex of their own, which would hide a race between two callers from the
// sanitizer, so it records which thread made each set-up call instead.
#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/MidiInputQueue.h"
#include "plat/AudioDeviceLister.h"
#include "plat/MidiEndpointId.h"
#include "plat/audio/SystemAudioDevices.h"
#include "plat/midi/MidiClient.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_model::Dispatcher;

// What the MIDI system holds, shared by its threads and outliving the client.
struct MidiSystem {
    struct Input {
        std::string name;
        ostrel_plat::MidiInputReceiver* receiver = nullptr;
        uint64_t readRef = 0;
        std::set<int32_t> connected;
    };
    std::mutex mutex;
    std::set<std::string> sources;           // full names present now
    std::map<uint32_t, Input> inputs;        // live input ports
    bool watchingCallers = false;            // from the end of start-up on
    std::set<std::thread::id> callers;       // threads that made a set-up call meanwhile
    std::vector<std::string> openAtClose;    // input ports the client still had when it closed
    bool closed = false;

    static int32_t idOf(const std::string& name) { return ostrel_plat::MidiEndpointId::forPortName(name.c_str()); }
    std::set<int32_t> sourceIds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::set<int32_t> ids;
        for (const std::string& s : sources)
            ids.insert(idOf(s));
        return ids;
    }
    std::set<int32_t> connectedTo(const std::string& portName)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [port, input] : inputs)
            if (input.name == portName)
                return input.connected;
        return {};
    }
    // The back-end's side: one note from every connected source to every input port.
    void deliverRound(uint64_t stamp)
    {
        static const uint8_t note[3] = {0x90, 60, 100};
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [port, input] : inputs)
            for (int32_t id : input.connected) {
                const ostrel_plat::MidiInMessage m{stamp, note, 3};
                input.receiver->receive(input.readRef, id, &m, 1);
            }
    }
};

class SharedMidiClient : public ostrel_plat::MidiClient {
public:
    explicit SharedMidiClient(std::shared_ptr<MidiSystem> s) : system(std::move(s)) {}
    ~SharedMidiClient() override
    {
        std::lock_guard<std::mutex> lock(system->mutex);
        for (auto& [port, input] : system->inputs)
            system->openAtClose.push_back(input.name);
        system->inputs.clear();
        system->closed = true;
    }
    Backend backend() const override { return Backend::kJack; }
    const char* backendName() const override { return "shared"; }
    std::vector<ostrel_plat::MidiEndpointInfo> sources() override
    {
        std::lock_guard<std::mutex> lock(called());
        std::vector<ostrel_plat::MidiEndpointInfo> list;
        for (const std::string& s : system->sources)
            list.push_back({s, s, MidiSystem::idOf(s)});
        return list;
    }
    std::vector<ostrel_plat::MidiEndpointInfo> destinations() override
    {
        std::lock_guard<std::mutex> lock(called());
        return {};
    }
    uint32_t createInputPort(const char* name, ostrel_plat::MidiInputReceiver* receiver, uint64_t readRef) override
    {
        std::lock_guard<std::mutex> lock(called());
        const uint32_t port = nextPort++;
        system->inputs[port] = MidiSystem::Input{name ? name : "", receiver, readRef, {}};
        return port;
    }
    bool connectSource(uint32_t port, int32_t id) override
    {
        std::lock_guard<std::mutex> lock(called());
        auto it = system->inputs.find(port);
        if (it == system->inputs.end())
            return false;
        for (const std::string& s : system->sources)
            if (MidiSystem::idOf(s) == id) {
                it->second.connected.insert(id);
                return true;
            }
        return false;
    }
    bool disconnectSource(uint32_t port, int32_t id) override
    {
        std::lock_guard<std::mutex> lock(called());
        auto it = system->inputs.find(port);
        return it != system->inputs.end() && it->second.connected.erase(id) > 0;
    }
    uint32_t createOutputPort(const char*) override
    {
        std::lock_guard<std::mutex> lock(called());
        return 0x10000;
    }
    ostrel_plat::MidiOutputPort* outputFor(uint32_t, int32_t) override
    {
        std::lock_guard<std::mutex> lock(called());
        return nullptr;
    }
    bool disposePort(uint32_t port) override
    {
        std::lock_guard<std::mutex> lock(called());
        return system->inputs.erase(port) > 0 || port == 0x10000;
    }
    ostrel_plat::MidiClientCounts counts() const override { return {}; }

private:
    // The table's mutex, with the calling thread noted.
    std::mutex& called()
    {
        std::lock_guard<std::mutex> lock(system->mutex);
        if (system->watchingCallers)
            system->callers.insert(std::this_thread::get_id());
        return system->mutex;
    }
    std::shared_ptr<MidiSystem> system;
    uint32_t nextPort = 1;
};

std::set<int32_t> sourcesOf(ostrel_base::HashMap* map)
{
    std::set<int32_t> ids;
    if (map)
        for (ostrel_base::HashMapEntry& e : *map)
            if (auto* endpoint = ostrel_model::MidiEndpoint::cast(e.value))
                ids.insert(endpoint->getUniqueId());
    return ids;
}

TEST(MidiOwnerThreadTest, SourcesComingAndGoingDuringRebuildsEndHeardByBothSidesFromOneOwner)
{
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    const std::string none = "ostrel-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previous = ostrel_plat::AudioDeviceLister::install(&devices);

    auto system = std::make_shared<MidiSystem>();
    constexpr int kPool = 10;
    auto nameOf = [](int k) { return "dev" + std::to_string(k) + ":out"; };
    for (int k = 0; k < kPool; k += 2)
        system->sources.insert(nameOf(k));
    {
        BootstrapHooks hooks;
        AppEngine::fillBootstrapHooks(hooks, AppEngine::kNullDeviceId);
        // The MIDI system goes in before the dispatcher sets up MIDI (the catalogue step comes
        // just before).
        hooks.readLibrary = [&](Dispatcher& d) {
            d.readLibrary();
            d.setMidiClient(std::make_unique<SharedMidiClient>(system));
        };
        Bootstrap boot(hooks);
        ASSERT_TRUE(boot.start());
        auto* engine = AppEngine::cast(boot.getEngine());
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->isRunning());
        {
            std::lock_guard<std::mutex> lock(system->mutex);
            system->watchingCallers = true;
        }

        std::atomic<bool> running{true};
        std::thread backend([&] {
            uint64_t stamp = 0;
            while (running.load()) {
                system->deliverRound(++stamp);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        std::atomic<bool> pluggingDone{false};
        std::thread plugging([&] {
            std::mt19937 random(7);
            for (int i = 0; i < 300; ++i) {
                const std::string name = nameOf(int(random() % kPool));
                {
                    std::lock_guard<std::mutex> lock(system->mutex);
                    if (!system->sources.erase(name))
                        system->sources.insert(name);
                }
                Dispatcher::midiSetupChangedFlag().store(1, std::memory_order_release);
                std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 3000));
            }
            pluggingDone = true;
        });
        // The main thread serves its side meanwhile, as the application's does.
        while (!pluggingDone.load()) {
            boot.pumpMain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        plugging.join();
        // One last change report; then the dispatcher's rebuild and the engine's taking of it.
        Dispatcher::midiSetupChangedFlag().store(1, std::memory_order_release);
        EXPECT_TRUE(ostrel_test::waitUntil(
            [&] {
                boot.pumpMain();
                return Dispatcher::midiSetupChangedFlag().load(std::memory_order_acquire) == 0;
            },
            20000));
        // Every 6046 queued meanwhile reaches the engine within a few of its cycles.
        ostrel_test::waitUntil(
            [&] {
                boot.pumpMain();
                return false;
            },
            1500);
        running = false;
        backend.join();
        const std::set<int32_t> present = system->sourceIds();

        // The render thread stops; what the engine took is read here from then on.
        engine->stopAudio();
        EXPECT_EQ(sourcesOf(engine->getMidiInputEndpointMap()), present) << "the engine's map";
        EXPECT_EQ(system->connectedTo(Dispatcher::kMidiInputPortName), present) << "the dispatcher's port";
        EXPECT_EQ(system->connectedTo(AppEngine::kMidiInputPortName), present) << "the engine's port";
        // The engine's ring hears every source (the render thread no longer drains it).
        ostrel_model::MidiInputQueue* ring = engine->getMidiInputQueue();
        while (ring->popMidiInput()) {
        }
        system->deliverRound(1);
        std::set<int32_t> heard;
        while (ostrel_model::MidiInputSlot* slot = ring->popMidiInput())
            heard.insert(slot->sourceId);
        EXPECT_EQ(heard, present);
        {
            std::lock_guard<std::mutex> lock(system->mutex);
            EXPECT_EQ(system->callers.size(), 1u) << "set-up calls from more than one thread";
            EXPECT_EQ(system->callers.count(std::this_thread::get_id()), 0u) << "and not from the main thread";
        }

        boot.shutdown();
        std::lock_guard<std::mutex> lock(system->mutex);
        EXPECT_TRUE(system->closed);
        EXPECT_EQ(system->openAtClose, std::vector<std::string>{Dispatcher::kMidiInputPortName})
            << "only the dispatcher's own port is left for the client's end";
        EXPECT_EQ(system->callers.size(), 1u) << "shut-down's set-up calls too come from the dispatcher's thread";
    }
    ostrel_plat::AudioDeviceLister::install(previous);
    unsetenv("JACK_DEFAULT_SERVER");
}

} // namespace
