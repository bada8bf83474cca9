#pragma once
// The whole application booted on the suite's JACK server, as `main` boots it: the machine's
// devices named as `main` names them, the bootstrap with the engine's hooks, the interface
// domain's events handed to the test's inbox (`Inbox::record`), and the main thread served
// while a test waits.

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/EntityId.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "engine/dispatcher/Dispatcher.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_test {

template <class Inbox>
class BootedAppJackTest : public JackServerTest {
protected:
    static constexpr int kStepTimeoutMs = 20000;

    void SetUp() override
    {
        JackServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A test before this one in the process made the suite's server freewheel: an
        // application whose client opens while the server still freewheels, or while its cycle
        // estimate still runs at freewheeling speed, takes it for a bounce and stays out of it.
        // The switch back is asked for again now and then: on a loaded machine the peer that
        // asks can time out before the server hears it.
        if (leftFreewheeling) {
            RealTimeProbe probe;
            int asked = 0;
            ASSERT_TRUE(waitUntil(
                [&] {
                    if (probe.playsInRealTime())
                        return true;
                    if (++asked % 50 == 0)
                        runJackPeer({"jack_freewheel", "n"});
                    return false;
                },
                kStepTimeoutMs))
                << "the suite's server did not play in real time again after freewheeling";
            leftFreewheeling = false;
        }
        beforeBoot();
        if (IsSkipped() || HasFatalFailure())
            return;
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        listerInstalled = true;
        ostrel_model::BootstrapHooks hooks;
        ostrel_model::AppEngine::fillBootstrapHooks(hooks);
        boot = std::make_unique<ostrel_model::Bootstrap>(std::move(hooks));
        {
            // The application's JACK client opens in the start, under the client name's lock.
            const JackClientNameLock nameLock(ostrel_model::Dispatcher::kMidiClientName);
            ASSERT_TRUE(boot->start()) << logs.take();
        }
        boot->getInterface()->setEventHandler(&Inbox::record, &inbox);
        engine = ostrel_model::AppEngine::cast(boot->getEngine());
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        if (serverFreewheels) {
            runJackPeer({"jack_freewheel", "n"});
            leftFreewheeling = true;
        }
        if (boot) {
            quitAsTheApplicationDoes();
            boot->shutdown();
            boot.reset();
        }
        if (listerInstalled)
            ostrel_plat::AudioDeviceLister::install(previousLister);
    }

    // The application's quit asks the engine to shut down first: it closes its projects while
    // the dispatcher still runs, so what modules hand back to it (looper buffers) is freed there.
    void quitAsTheApplicationDoes()
    {
        constexpr uint32_t kEngineShutdown = 8502;
        // A test that shut the application down or started it again has its own ending.
        if (!engine || HasFatalFailure() || !boot->getInterface() || !boot->getDispatcher() ||
            boot->getEngine() != engine)
            return;
        const ostrel_base::EntityId engineId = engine->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId&) {
            return ostrel_base::StandardCommand::create(mm, ui, engineId, kEngineShutdown, nullptr, nullptr);
        });
        if (pumpUntil([&] { return engineSessions() == 0; }, 10000))
            quietSpell([] { return size_t(0); }, 200);
    }

    // A client of the suite's server that tells whether the server plays in real time, as the
    // application's client judges it when it opens. One client for the whole wait: the
    // server's cycle estimate is shared, and opening a client for every look costs the
    // server and the machine more than the wait itself.
    class RealTimeProbe {
    public:
        RealTimeProbe() = default;
        RealTimeProbe(const RealTimeProbe&) = delete;
        RealTimeProbe& operator=(const RealTimeProbe&) = delete;
        ~RealTimeProbe()
        {
            if (client)
                jack_client_close(client);
        }
        bool playsInRealTime()
        {
            if (!client) {
                jack_status_t status{};
                const std::string name = "ostrel-rt-probe-" + std::to_string(getpid());
                client = jack_client_open(name.c_str(), JackNoStartServer, &status);
            }
            return client && !ostrel_plat::JackClient::serverFreewheels(client);
        }

    private:
        jack_client_t* client = nullptr;
    };

    // Runs on the suite's server before the application starts: a test whose peers must hear
    // what the application sends as it starts (a device's set-up bytes) opens them here.
    virtual void beforeBoot() {}

    // Serves the main thread (AU helper, then the interface's cycle) until `done`.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kStepTimeoutMs)
    {
        return waitUntil(
            [&] {
                boot->pumpMain();
                return done();
            },
            timeoutMs);
    }

    // Waits until `heard` (a count of what the test's readers heard) stays the same for a quiet
    // spell: `ms` of real time across which the dispatcher ran a cycle of its own for every
    // 10 ms of it (at least 8; unhindered it runs one every 2 ms), then 32 engine cycles, in
    // which what the dispatcher put out last reaches the readers. Anything heard meanwhile
    // starts the spell again. The dispatcher's thread is not paced by the engine's cycles and
    // timed gestures run in real time, hence the time; its length is what the program's
    // timing needs and is not stretched by the deadline scale: a loaded machine that holds
    // the dispatcher back lengthens the spell by itself, through the dispatcher's own cycle
    // count. False when the output never went quiet within `timeoutMs` (scaled).
    bool quietSpell(const std::function<size_t()>& heard, int ms, int timeoutMs = kStepTimeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        const ostrel_model::Dispatcher* dispatcher = boot->getDispatcher();
        const uint64_t dispatcherCycles = std::max<uint64_t>(8, uint64_t(ms) / 10);
        size_t count = heard();
        Clock::time_point from = Clock::now();
        uint64_t dispatcherFrom = dispatcher->getCycleCount();
        bool dispatcherQuiet = false;
        uint64_t engineFrom = 0;
        return pumpUntil(
            [&] {
                const size_t now = heard();
                if (now != count) {
                    count = now;
                    from = Clock::now();
                    dispatcherFrom = dispatcher->getCycleCount();
                    dispatcherQuiet = false;
                    return false;
                }
                if (!dispatcherQuiet) {
                    if (Clock::now() - from < std::chrono::milliseconds(ms) ||
                        dispatcher->getCycleCount() < dispatcherFrom + dispatcherCycles)
                        return false;
                    dispatcherQuiet = true;
                    engineFrom = cycles();
                    return false;
                }
                return cycles() >= engineFrom + 32;
            },
            timeoutMs);
    }

    // One MIDI message from `writer`, in a cycle of its own.
    void sendMidi(JackMidiWriter& writer, const std::vector<uint8_t>& m)
    {
        ASSERT_TRUE(pumpUntil([&] { return !writer.nowPending(); }));
        ASSERT_TRUE(writer.sendNow({m}));
        ASSERT_TRUE(pumpUntil([&] { return !writer.nowPending(); }));
    }
    // Sends `m`, then waits until `done` holds. Sent once: a test whose messages must all
    // reach the application runs the server freewheeling (freewheelServer), where no cycle
    // goes without the application, so a message that changed nothing was lost by the
    // application; sending it again would hide that, and would toggle twice what it toggles.
    bool sendMidiUntil(JackMidiWriter& writer, const std::vector<uint8_t>& m, const std::function<bool()>& done)
    {
        sendMidi(writer, m);
        return !HasFatalFailure() && pumpUntil(done);
    }
    // From now on the server freewheels (until TearDown): every client runs in every cycle,
    // the writers before the application. In real time a loaded machine makes the server run
    // cycles without the application's client, and what a writer put out in such a cycle
    // never reaches it; freewheeling, every message does. Cycles then pass as fast as the
    // machine runs them: a wait for something the dispatcher does waits on what it does, never
    // on a count of cycles.
    void freewheelServer()
    {
        if (!haveProgram("jack_freewheel"))
            OSTREL_JACK_UNAVAILABLE("jack_freewheel is not installed (Debian package jackd2)");
        // Marked first: a peer that did not end in time (a loaded server) may still have
        // switched the server over, and the suite's next tests need it back in real time.
        serverFreewheels = true;
        const PeerResult on = runJackPeer({"jack_freewheel", "y"});
        ASSERT_EQ(0, on.exitStatus) << on.output;
    }

    // An event made in the interface domain and sent at once, as the interface sends it: `make`
    // gets the interface's memory, its entity and the dispatcher's.
    void sendFromInterface(const std::function<ostrel_base::Event*(ostrel_base::MemoryManager*,
                                                                   const ostrel_base::EntityId& ui,
                                                                   const ostrel_base::EntityId& hub)>& make)
    {
        ostrel_base::Domain* ui = boot->getInterface();
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->sendEventToTarget(make(ui->getMemoryManager(), ui->getEntityId(), boot->getDispatcher()->getEntityId()));
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }

    uint64_t cycles() const { return engine->getRenderContext()->getCycleCount(); }
    // Serves the main thread until the engine has rendered `count` more cycles.
    bool cyclesPass(uint64_t count)
    {
        const uint64_t from = cycles();
        return pumpUntil([&] { return cycles() >= from + count; });
    }
    // A parameter edit as a panel sends it: from the interface straight to the module.
    void setParam(const ostrel_base::EntityId& module, uint32_t paramId, uint32_t index,
                  const ostrel_base::ParamValue& value)
    {
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId&) {
            return ostrel_event::ParamChangeCommand::create(mm, ui, module, paramId, index, value, 0);
        });
    }
    // The group's first module of catalogue type `refStr`, once the engine has it (null when it
    // never comes).
    ostrel_model::StandardModule* moduleOfType(ostrel_model::Group* group, const char* refStr)
    {
        ostrel_model::StandardModule* found = nullptr;
        pumpUntil([&] {
            for (uint32_t m = 0; m < group->getNumModules() && !found; ++m) {
                auto* s = dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(m));
                auto* ref = s ? dynamic_cast<ostrel_base::String*>(s->getRefStr()) : nullptr;
                if (ref && std::string(ref->getChars()) == refStr)
                    found = s;
            }
            return found != nullptr;
        });
        return found;
    }
    // A module of the catalogue inserted at the top of the group, as the rack inserts it.
    ostrel_model::StandardModule* insertModule(ostrel_model::Group* group, const char* refStr)
    {
        const ostrel_base::EntityId groupId = group->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId& hub) {
            auto* cmd = ostrel_event::ModelEditCommand::create1201(mm, ui, hub, ostrel_base::String::create(mm, refStr),
                                                                   groupId, 0);
            cmd->setIndex(0);
            cmd->setFlags(8);
            return cmd;
        });
        return moduleOfType(group, refStr);
    }
    // The module's port reference `paramId` set to `ref` alone, as a port menu sets it.
    void routePort(ostrel_model::StandardModule* module, uint32_t paramId, const ostrel_base::ParamValue& ref)
    {
        const ostrel_base::EntityId id = module->getEntityId();
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId&) {
            return ostrel_event::ParamChangeCommand::createClearPortRef(mm, ui, id, paramId, ref, 0);
        });
        sendFromInterface([&](ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& ui,
                              const ostrel_base::EntityId&) {
            return ostrel_event::ParamChangeCommand::createAddPortRef(mm, ui, id, paramId, ref, 0);
        });
    }

    // Sessions in the engine; read from the test thread while the engine renders (the list is
    // made at the engine's start with room for four and never grows here).
    uint32_t engineSessions() const { return engine->getSessions() ? engine->getSessions()->size() : 0; }
    // A new project the engine has set up, as the only session, and rendered `settle` cycles
    // of; null after a failed expectation. The inbox must keep the model notices
    // (ModelEditInbox).
    ostrel_model::Session* newRenderedProject(const char* name, uint64_t settle)
    {
        const size_t before = inbox.count(ostrel_event::ModelEditedMessage::kAddSessionDone);
        boot->openNewProject(name);
        EXPECT_TRUE(pumpUntil([&] { return inbox.count(ostrel_event::ModelEditedMessage::kAddSessionDone) > before; }))
            << logs.take();
        const auto* added = inbox.lastAddedSession();
        if (!added || added->name != name || engineSessions() != 1) {
            ADD_FAILURE() << "the engine did not take the new project \"" << name << "\"";
            return nullptr;
        }
        if (!rendersSession(added->modelId, settle)) {
            ADD_FAILURE() << "the new project is not rendered\n" << logs.take();
            return nullptr;
        }
        return engine->getFirstSession();
    }
    // The engine's first session is `id`, set up and ready, and `settle` more cycles were
    // rendered after that (a ready session is rendered every cycle).
    bool rendersSession(const ostrel_base::EntityId& id, uint64_t settle)
    {
        const bool ready = pumpUntil([&] {
            ostrel_model::Session* first = engine->getFirstSession();
            return first && first->getEntityId() == id && engine->isSessionReady(first);
        });
        return ready && cyclesPass(settle);
    }

    ScopedHome home;
    LogCapture logs;
    // The JACK client shares the MIDI client's name.
    ostrel_plat::SystemAudioDevices devices{{ostrel_model::Dispatcher::kMidiClientName, {"null"}}};
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    bool listerInstalled = false;
    std::unique_ptr<ostrel_model::Bootstrap> boot;
    ostrel_model::AppEngine* engine = nullptr;
    Inbox inbox;
    bool serverFreewheels = false;
    // Whether a test of this process left a server freewheeling until it was asked back.
    static inline bool leftFreewheeling = false;
};

} // namespace ostrel_test
