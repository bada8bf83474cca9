// The application as a user starts it: against a real JACK server it opens its JACK client and
// ports, says which device it chose, and a SIGTERM or SIGINT ends it within five seconds with
// exit status 0. Its preferences and support files go to a home folder of the test's own.
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using ostrel_test::JackServer;
using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;

constexpr const char* kClient = "Cadmora3";

class AppRunJackTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!server.start(&why, {"-C", "2", "-P", "2"}))
            GTEST_SKIP() << why;
        if (const char* old = std::getenv("HOME"))
            savedHome = old;
        setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (!savedHome.empty())
            setenv("HOME", savedHome.c_str(), 1);
    }
    static bool ourPortsListed()
    {
        const std::string ports = ostrel_test::runPeer({"jack_lsp"}).output;
        return ports.find(std::string(kClient) + ":audio_out_1") != std::string::npos &&
               ports.find(std::string(kClient) + ":audio_out_2") != std::string::npos;
    }

    JackServer server;
    std::string why;
    ostrel_test::TempDir home;
    std::string savedHome;
};

TEST_P(AppRunJackTest, RunsOnJackUntilASignalEndsItCleanly)
{
    PeerProcess app;
    ASSERT_TRUE(app.start({CADMORA_APP}));
    ASSERT_TRUE(waitUntil(ourPortsListed, 20000)) << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 10000))
        << app.output();
    EXPECT_NE(app.output().find("audio on \"JACK\""), std::string::npos) << app.output();

    bool ended = false;
    const int status = app.signalAndWait(GetParam(), 5000, &ended);
    const std::string out = app.output();
    EXPECT_TRUE(ended) << "still running 5 s after the signal\n" << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Cadmora: stopped"), std::string::npos) << out;
    EXPECT_TRUE(waitUntil([] { return !ourPortsListed(); }, 5000)) << "its JACK ports are gone";
}

INSTANTIATE_TEST_SUITE_P(Signals, AppRunJackTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
