// Control surfaces at start-up and shut-down: with two set-up files in the folder, the
// dispatcher and the engine each read both, the dispatcher makes a dispatch per set-up, the
// engine a manager per set-up, and each manager signs in with the dispatch of its name.

#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/TestSurface.h"
#include "plat/AudioDeviceLister.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_remote_test::TestSurfaceSpec;

// Two surface set-ups are saved to disk, then a whole application is booted on the null audio
// device with MIDI skipped, and the outcome is judged from its log alone. The set-ups pass from
// writeSetups to the boot through the saved files, since the domain they are made in ends with the
// function. The home, the registrar row and the device lister have to be in place before the boot
// starts.
void writeSetups()
{
    ostrel_test::TestDomain dom;
    for (const char* name : {"Pads", "Faders"}) {
        TestSurfaceSpec* spec = TestSurfaceSpec::create(dom.mm);
        spec->setName(ostrel_base::String::create(dom.mm, name));
        spec->setUuid(ostrel_base::String::create(dom.mm, name));
        spec->setSetupType(21);
        ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
    }
}

TEST(RemoteSetupBootstrapTest, EverySetupGetsADispatchAndASignedInManager)
{
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_model::CadmoObjectRegistrar::addRows(ostrel_remote_test::kTestSurfaceRows, 1);
    writeSetups();
    ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
    const std::string none = "ostrel-none-" + std::to_string(getpid());
    // The process id makes this a server name that no running JACK server should have, so a JACK
    // client started here finds none.
    setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    ostrel_plat::SystemAudioDevices devices;
    // The lister is a local of this test, so the previous one is put back before it goes out of
    // scope.
    ostrel_plat::AudioDeviceLister* previous = ostrel_plat::AudioDeviceLister::install(&devices);
    std::string text;
    {
        BootstrapHooks hooks;
        AppEngine::fillBootstrapHooks(hooks, AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        Bootstrap boot(hooks, options);
        ASSERT_TRUE(boot.start());
        // Pumping and log reading share one loop: the text is gathered across polls, because the
        // two registration lines need not come in the same one.
        ASSERT_TRUE(ostrel_test::waitUntil(
            [&] {
                boot.pumpMain();
                text += logs.take();
                return ostrel_test::occurrences(text, "RemoteDispatch.registerRemoteManager: new mgr idx: 0") >= 2;
            },
            20000))
            << text;
        boot.shutdown();
        // Taken after shutdown, so the check for missing dispatches covers the stop as well.
        text += logs.take();
    }
    ostrel_plat::AudioDeviceLister::install(previous);
    unsetenv("JACK_DEFAULT_SERVER");
    ostrel_model::CadmoObjectRegistrar::removeRows(ostrel_remote_test::kTestSurfaceRows);
    EXPECT_TRUE(ostrel_test::contains(text, "Dispatcher.signinRemoteManager, specName: Pads"));
    EXPECT_TRUE(ostrel_test::contains(text, "Dispatcher.signinRemoteManager, specName: Faders"));
    EXPECT_FALSE(ostrel_test::contains(text, "no RemoteDisp for spec"));
}

} // namespace
