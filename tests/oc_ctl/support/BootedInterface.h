#pragma once
// The application's real start-up on the null device (no MIDI, no JACK server), with the main
// controller on its interface domain and a new project open: the controllers' tests against
// real modules. A test serves the main thread with pumpUntil while it waits for answers.

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/device/CadmoDomain.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/Placeholder.h"
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {

class BootedInterface : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 20000;
    // What a group's subscribers hear of a module added, and once an edit of the group is done.
    static constexpr uint32_t kModuleAdded = ostrel_event::ModelEditedMessage::kModuleAdded;
    static constexpr uint32_t kModelUpdateDone = 1036;

    void SetUp() override
    {
        // No JACK server may answer: the engine runs on the null device.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        ostrel_model::BootstrapHooks hooks;
        ostrel_model::AppEngine::fillBootstrapHooks(hooks, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        options.logLevel = bootLogLevel;
        boot = std::make_unique<ostrel_model::Bootstrap>(hooks, options);
        ASSERT_TRUE(boot->start()) << logs.take();
        engine = ostrel_model::AppEngine::cast(boot->getEngine());
        ASSERT_NE(engine, nullptr);
        ostrel_base::Domain::setCurrentDomain(boot->getInterface());
        main = std::make_unique<ostrel_oc_ctl::ZCMainCtlr>(boot->getInterface());
        boot->openNewProject("Panels");
        ASSERT_TRUE(pumpUntil([&] {
            session = engine->getFirstSession();
            return session && engine->isSessionReady(session);
        })) << logs.take();
        uint32_t group = 0;
        placeholder = findPlaceholder(group);
        ASSERT_NE(placeholder, ostrel_base::EntityId{}) << "a new project has placeholders in its stacks";
        // Modules publish their changes while their stack is the one shown, as the rack shows
        // a stack by telling the session.
        main->setIntPropertyForEntity(ostrel_model::Session::kPropCurrentGroup, int32_t(group),
                                      ostrel_views::OZR_Z3A_ZMEntityId(session->getEntityId()));
        ASSERT_TRUE(pumpUntil([&] { return session->getCurrentGroupIndex() == group; })) << logs.take();
        ASSERT_NE(session->getMasterClock(), nullptr);
        clock = session->getMasterClock()->getEntityId();
    }
    void TearDown() override
    {
        if (boot) {
            ostrel_base::Domain::setCurrentDomain(boot->getInterface());
            main.reset();
            boot->shutdown();
            boot.reset();
        }
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // Serves the main thread (the interface domain's cycle) until `done`.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
    {
        return ostrel_test::waitUntil(
            [&] {
                boot->pumpMain();
                ostrel_base::Domain::setCurrentDomain(boot->getInterface());
                return done();
            },
            timeoutMs);
    }
    // Runs `read` while the engine handles no event: what a module replaces in its handlers (a
    // sample's path, a name) is read whole, never while its owner frees the old one. Plain
    // numbers need no such care; objects reached through a module's pointers do.
    template <class Read>
    auto readEngine(Read read) const
    {
        ostrel_base::Domain* domain = boot->getEngine();
        domain->takeMutex(true);
        auto value = read();
        domain->giveMutex();
        return value;
    }
    // A few cycles of the main thread with nothing awaited.
    void pumpFor(int cycles)
    {
        for (int i = 0; i < cycles; ++i) {
            boot->pumpMain();
            usleep(2000);
        }
        ostrel_base::Domain::setCurrentDomain(boot->getInterface());
    }
    ostrel_base::EntityId findPlaceholder(uint32_t& groupIndex) const
    {
        for (uint32_t g = 0; g < session->getNumGroups(); ++g) {
            ostrel_model::Group* group = session->getGroupAt(g);
            for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
                if (auto* module = dynamic_cast<ostrel_module::Placeholder*>(group->getModuleAt(i))) {
                    groupIndex = g;
                    return module->getEntityId();
                }
        }
        return ostrel_base::EntityId{};
    }
    ostrel_base::MemoryManager* uiMemory() const { return main->memoryManagerPtr(); }
    // Adds a module of the catalogue type to a stack's group as the stack's menu does; its id once
    // the interface has all of the add's answer (the group's "update done" follows it from the
    // engine). `onAdded` runs where the stack makes the module's panel: on the answer's first
    // message, before the module's first values, which come only with the answer. A panel made
    // later has none; one made before the answer would have its own first edits overwritten.
    ostrel_base::EntityId addModuleOfType(const char* refStr, ostrel_model::Group* modelGroup,
                                          const std::function<void(const ostrel_base::EntityId&)>& onAdded = {})
    {
        // An answer still on its way for a module that was there before is not this one's.
        std::vector<ostrel_base::EntityId> before;
        for (uint32_t i = 0; i < modelGroup->getNumModules(); ++i)
            before.push_back(modelGroup->getModuleAt(i)->getEntityId());
        RecordingCtlr listener(main.get());
        main->setupController(&listener, 0);
        const ostrel_views::OZR_Z3A_ZMEntityId groupEid(modelGroup->getEntityId());
        ostrel_base::EntityId id{};
        bool done = false;
        listener.onEvent = [&](ostrel_base::Event* event) {
            auto* added = dynamic_cast<ostrel_event::ModelEditedMessage*>(event);
            if (event->getType() == kModuleAdded && added && id == ostrel_base::EntityId{} &&
                std::find(before.begin(), before.end(), added->getModelId()) == before.end()) {
                id = added->getModelId();
                if (onAdded) onAdded(id);
            }
            done = done || (event->getType() == kModelUpdateDone && id != ostrel_base::EntityId{});
        };
        listener.subscribeToEvent(kModuleAdded, groupEid);
        listener.subscribeToEvent(kModelUpdateDone, groupEid);
        auto* command = ostrel_event::ModelEditCommand::create1201(
            uiMemory(), main->selfEid(), ostrel_oc_ctl::ZCMainCtlr::kDispatcherEid,
            ostrel_base::String::create(uiMemory(), refStr), modelGroup->getEntityId(), 0);
        boot->getInterface()->postEvent(command);
        EXPECT_TRUE(pumpUntil([&] { return done; })) << refStr << " added: " << (id != ostrel_base::EntityId{}) << "\n"
                                                     << logs.take();
        listener.unsubscribeToEvent(kModuleAdded, groupEid);
        listener.unsubscribeToEvent(kModelUpdateDone, groupEid);
        return id;
    }

    // The level every domain logs at (negative: from the preference); a test that reads the
    // dispatcher's routine lines sets it before SetUp.
    int32_t bootLogLevel = -1;

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ostrel_model::Bootstrap> boot;
    ostrel_model::AppEngine* engine = nullptr;
    ostrel_model::Session* session = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCMainCtlr> main;
    // A placeholder module (no parameters of its own) and the master clock (whose clock stack
    // always publishes its changes).
    ostrel_base::EntityId placeholder{};
    ostrel_base::EntityId clock{};
};

} // namespace ostrel_oc_ctl_test
