// A stop signal ends the application within five seconds whatever its audio server does: with
// the JACK server frozen (every call into it waits), the clean quit cannot finish, and the
// watchdog ends the process by the deadline; a second signal meanwhile ends it at once.
#include "support/BuildPaths.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

using ostrel_test::JackServer;
using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;

constexpr const char* kWatchdogClient = "Cadmora3";

class AppStopWatchdogJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start(&why, {"-C", "2", "-P", "2"}))
            OSTREL_JACK_UNAVAILABLE(why);
        std::filesystem::create_directories(home.path() + "/.config/ostrel");
        ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                               "{\"EnableLogFile\": 0, \"StartupAction\": 3}");
    }
    // A server frozen while its client ended does not end on SIGTERM for tens of seconds after
    // it is thawed; this one served only the test, so it ends outright (a clean start and stop
    // under its name then clears what it left).
    void TearDown() override
    {
        server.freeze(false);
        server.crash();
    }
    bool startApp(PeerProcess& app)
    {
        const ostrel_test::JackClientNameLock nameLock(kWatchdogClient);
        return app.start({ostrel_test::kAppProgram}) &&
               waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 20000);
    }

    ostrel_test::ScopedHome home;
    JackServer server;
    std::string why;
};

// Status 1 and the line say the quit was cut short; the bound itself is what the process
// promises (5 s), checked with the scaled deadline of every wait in these tests.
TEST_F(AppStopWatchdogJackTest, AFrozenServerCannotHoldTheQuitPastTheDeadline)
{
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    server.freeze(true);
    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 5000, &ended);
    server.freeze(false);
    const std::string out = app.output();
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM\n" << out;
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("SIGTERM received"), std::string::npos) << out;
    EXPECT_NE(out.find("did not end within 5 s of the stop signal"), std::string::npos) << out;
}

TEST_F(AppStopWatchdogJackTest, ASecondSignalWhileStoppingEndsAtOnce)
{
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    server.freeze(true);
    app.sendSignal(SIGINT);
    // The first is taken (the quit under way, held up by the server) before the second goes:
    // two signals pending at once would be one.
    ASSERT_TRUE(waitUntil([&] { return app.output().find("SIGINT received") != std::string::npos; }, 5000))
        << app.output();
    bool ended = false;
    const int status = app.signalAndWait(SIGTERM, 5000, &ended);
    server.freeze(false);
    const std::string out = app.output();
    ASSERT_TRUE(ended) << out;
    // Ended by the second signal, not by the watchdog's deadline.
    EXPECT_EQ(status, 128 + SIGTERM) << out;
    EXPECT_NE(out.find("SIGTERM again while stopping: ending now"), std::string::npos) << out;
    EXPECT_EQ(out.find("did not end within 5 s"), std::string::npos) << out;
}

} // namespace
