// An OSC knob box against the whole application (the bootstrap with the engine on the null
// audio device): a set-up file of type 6 on a port of its own, a new project, and the box
// played on 127.0.0.1. The first "/1/nextPage" comes from a socket of the test's own, which
// the box's server remembers as its peer; once that socket is closed oscdump listens on its
// port, and the feedback of the next steps, sent to every peer of the server, shows there.

#include "base/BaseFixture.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/KnobControllerSpec.h"
#include "model/remote/OscToolFixture.h"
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
using ostrel_model::KnobControllerSpec;
using ostrel_osc_test::OscBytes;

void writeKnobBox(uint16_t port)
{
    ostrel_test::TestDomain dom;
    KnobControllerSpec* spec = KnobControllerSpec::create(dom.mm, 8, 1, 1, KnobControllerSpec::kOscForm);
    spec->setName(ostrel_base::String::create(dom.mm, "Box"));
    spec->setUuid(ostrel_base::String::create(dom.mm, "Box"));
    spec->setSetupType(6);
    spec->setOscPortNum(port);
    ASSERT_TRUE(ostrel_model::CadmoFileUtils::saveCtlrSpec(dom.mm, spec));
}

TEST(KnobOscBootTest, FeedbackReachesThePortThatSentTheFirstStep)
{
    if (std::system("command -v oscdump >/dev/null && command -v oscsend >/dev/null") != 0)
        GTEST_SKIP() << "oscsend and oscdump (liblo-tools) are not installed";
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
    const uint16_t boxPort = ostrel_osc_test::freePort();
    writeKnobBox(boxPort);
    ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
    const std::string none = "ostrel-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previous = ostrel_plat::AudioDeviceLister::install(&devices);
    std::string text;
    std::string dumped;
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
        ASSERT_TRUE(until([&] { return ostrel_test::contains(text, "RemoteDispatch.registerRemoteManager: new mgr idx: 0"); }))
            << text;
        boot.openNewProject("Song");
        auto* engine = AppEngine::cast(boot.getEngine());
        ASSERT_TRUE(until([&] {
            ostrel_model::Session* first = engine->getFirstSession();
            return first && engine->isSessionReady(first);
        })) << text;

        uint16_t peerPort = 0;
        {
            ostrel_osc_test::Controller first;
            peerPort = first.port();
            first.send(boxPort, OscBytes().str("/1/nextPage").str(",f").f32(1.0f).bytes);
            ASSERT_TRUE(until([&] { return ostrel_test::contains(text, "RemoteMgr got nav ip addr"); })) << text;
        }
        ostrel_test::PeerProcess dump;
        ASSERT_TRUE(dump.start({"oscdump", "-L", std::to_string(peerPort)}));
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return !ostrel_osc_test::portIsFree(peerPort); }, 5000))
            << "oscdump did not take the port";
        const std::string step = "oscsend 127.0.0.1 " + std::to_string(boxPort) + " /1/nextStack f 1.0";
        ASSERT_EQ(0, std::system(step.c_str()));
        const bool seen = until([&] {
            dumped = dump.output();
            return ostrel_test::contains(dumped, "/1/groupName") && ostrel_test::contains(dumped, "/1/sectionName");
        });
        dumped = dump.stop();
        EXPECT_TRUE(seen) << dumped << "\n" << text;
        boot.shutdown();
        text += logs.take();
    }
    ostrel_plat::AudioDeviceLister::install(previous);
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The names come as text, the stack's name among them.
    EXPECT_TRUE(ostrel_test::contains(dumped, "/1/groupName s")) << dumped;
    EXPECT_TRUE(ostrel_test::contains(dumped, "/1/moduleName s")) << dumped;
    EXPECT_TRUE(ostrel_test::contains(dumped, "/1/pageName s")) << dumped;
}

} // namespace
