// The generic OSC controller against the whole application (the bootstrap with the engine on
// the null audio device): a set-up file of type 11 on a port of its own, a new project, and
// commands sent by oscsend on 127.0.0.1 to the session's own master clock and stacks, each
// awaited in the engine's model. A command that must change nothing is followed by one that
// must, and is judged once the second arrived.

#include "base/BaseFixture.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PresetCommand.h"
#include "model/framework/StandardModule.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/OscToolFixture.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "plat/AudioDeviceLister.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_module::GrooveClock;

void writeOscControllerSetup(uint16_t port)
{
    ostrel_test::TestDomain dom;
    ostrel_model::OscCtlrSpec* spec = ostrel_model::OscCtlrSpec::create(dom.mm);
    spec->setName(ostrel_base::String::create(dom.mm, "Commands"));
    spec->setUuid(ostrel_base::String::create(dom.mm, "Commands"));
    spec->setSetupType(11);
    spec->setOscPortNum(port);
    ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
}

TEST(OscCommandBootTest, OscsendSetsTheMasterClockAndSelectsPresetsInTheRunningEngine)
{
    if (std::system("command -v oscsend >/dev/null") != 0)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
    const uint16_t port = ostrel_osc_test::freePort();
    writeOscControllerSetup(port);
    ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
    const std::string none = "ostrel-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previous = ostrel_plat::AudioDeviceLister::install(&devices);
    std::string text;
    {
        BootstrapHooks hooks;
        AppEngine::fillBootstrapHooks(hooks, AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        Bootstrap boot(hooks, options);
        ASSERT_TRUE(boot.start());
        auto until = [&](const std::function<bool()>& done) {
            return ostrel_test::waitUntil(
                [&] {
                    boot.pumpMain();
                    text += logs.take();
                    return done();
                },
                20000);
        };
        boot.openNewProject("Song");
        auto* engine = AppEngine::cast(boot.getEngine());
        ostrel_model::Session* session = nullptr;
        ASSERT_TRUE(until([&] {
            session = engine->getFirstSession();
            return session && engine->isSessionReady(session);
        })) << text;
        auto* clock = dynamic_cast<ostrel_model::StandardModule*>(session->getMasterClock());
        ASSERT_NE(nullptr, clock) << "the new project has no master clock";
        ASSERT_NE(nullptr, clock->getName());
        const std::string clockName = clock->getName()->getChars();
        auto* stack = dynamic_cast<ostrel_model::Group*>(clock->getGroup());
        ASSERT_NE(nullptr, stack);
        ASSERT_NE(nullptr, stack->getName());
        const std::string stackName = stack->getName()->getChars();
        auto osc = [&](const std::string& address, const std::string& value) {
            const std::string command =
                "oscsend 127.0.0.1 " + std::to_string(port) + " '" + address + "' f " + value;
            ASSERT_EQ(0, std::system(command.c_str())) << command;
        };
        const std::string setParam = "/Ostrel/SetParam/" + clockName + "/";
        const std::string setPreset = "/Ostrel/SetPreset/" + stackName + "/";
        auto tempo = [&] { return clock->getFloatParam(GrooveClock::kTempo); };
        auto groove = [&] { return clock->getFloatParam(GrooveClock::kGrooveAmount); };
        auto offsets = [&] {
            ostrel_base::ParamValueArray* a = clock->getParamValueArray(GrooveClock::kTimingOffsets);
            return a ? a->getCount() : 0u;
        };

        // The tempo, in the clock's own units; sent again until the controller's server, which
        // starts beside the project, takes it.
        ASSERT_NE(130.0f, tempo());
        bool taken = false;
        for (int attempt = 0; attempt < 40 && !taken; ++attempt) {
            osc(setParam + "245/0", "130.0");
            taken = ostrel_test::waitUntil(
                [&] {
                    boot.pumpMain();
                    text += logs.take();
                    return tempo() == 130.0f;
                },
                500);
        }
        ASSERT_TRUE(taken) << text;
        // An integer parameter truncates: 2.9 is 2.
        osc(setParam + "8/0", "2.9");
        ASSERT_TRUE(until([&] { return clock->getIntParam(GrooveClock::kBeatsPerBar) == 2; })) << text;
        // A fader down to 0.0 arrives.
        osc(setParam + "572/0", "40.0");
        ASSERT_TRUE(until([&] { return groove() == 40.0f; })) << text;
        osc(setParam + "572/0", "0.0");
        ASSERT_TRUE(until([&] { return groove() == 0.0f; })) << text;

        // Indexes below 0 and far past the parameter's values are refused: the array neither
        // grows nor changes. The tempo sent after them marks their turn.
        std::vector<float> before;
        for (uint32_t i = 0; i < offsets(); ++i)
            before.push_back(clock->getIndexedParamById(GrooveClock::kTimingOffsets, i).asFloat());
        osc(setParam + "144/-1", "5.0");
        osc(setParam + "144/5000000", "5.0");
        osc(setParam + "245/0", "131.0");
        ASSERT_TRUE(until([&] { return tempo() == 131.0f; })) << text;
        ASSERT_EQ(before.size(), offsets());
        for (uint32_t i = 0; i < offsets(); ++i)
            EXPECT_EQ(before[i], clock->getIndexedParamById(GrooveClock::kTimingOffsets, i).asFloat()) << i;

        // Presets of the clock's stack: a second one is made as the interface makes it;
        // SetPreset 2 selects it and SetPreset 1 the first again.
        ostrel_base::Domain* ui = boot.getInterface();
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->sendEventToTarget(
            ostrel_event::PresetCommand::createSnapshot(ui->getMemoryManager(), ui->getEntityId(), stack->getEntityId()));
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
        ASSERT_TRUE(until([&] { return stack->getNumPresets() == 2; })) << text;
        ASSERT_EQ(0, stack->getCurrentPresetIndex());
        osc(setPreset + "2", "1.0");
        ASSERT_TRUE(until([&] { return stack->getCurrentPresetIndex() == 1; })) << text;
        osc(setPreset + "1", "1.0");
        ASSERT_TRUE(until([&] { return stack->getCurrentPresetIndex() == 0; })) << text;
        // Again while it is current, and 0: nothing. The tempo after them marks their turn.
        osc(setPreset + "1", "1.0");
        osc(setPreset + "0", "1.0");
        osc(setParam + "245/0", "132.0");
        ASSERT_TRUE(until([&] { return tempo() == 132.0f; })) << text;
        EXPECT_EQ(0, stack->getCurrentPresetIndex());
        EXPECT_EQ(0, stack->getNextPresetNum());
        EXPECT_EQ(2u, stack->getNumPresets());
        boot.shutdown();
        text += logs.take();
    }
    ostrel_plat::AudioDeviceLister::install(previous);
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
