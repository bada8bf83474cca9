// The application as a user starts it: against a real JACK server it opens its JACK client and
// ports, says which device it chose, and a SIGTERM or SIGINT ends it within five seconds with
// exit status 0. Its preferences and support files go to a home folder of the test's own.
#include "support/BuildPaths.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
            OSTREL_JACK_UNAVAILABLE(why);
        if (const char* old = std::getenv("HOME"))
            savedHome = old;
        setenv("HOME", home.path().c_str(), 1);
        // The application writes its lines to a log file by default; the test reads them on
        // its standard output.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            savedConfig = old;
        setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
        std::filesystem::create_directories(home.path() + "/.config/ostrel");
        ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                               "{\"EnableLogFile\": 0, \"StartupAction\": 3}");
    }
    void TearDown() override
    {
        if (!savedHome.empty())
            setenv("HOME", savedHome.c_str(), 1);
        if (savedConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    }
    // Starts the application and waits until it runs ("stop with Ctrl-C"): its JACK client
    // opens meanwhile, under the client name's lock.
    bool startApp(PeerProcess& app)
    {
        const ostrel_test::JackClientNameLock nameLock(kClient);
        return app.start({ostrel_test::kAppProgram}) &&
               waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 20000);
    }
    static bool ourPortsListed()
    {
        const std::string ports = ostrel_test::runJackPeer({"jack_lsp"}).output;
        return ports.find(std::string(kClient) + ":audio_out_1") != std::string::npos &&
               ports.find(std::string(kClient) + ":audio_out_2") != std::string::npos;
    }

    // The crash reports the application left in the test's home (its crash handler writes
    // them silently, for the next start to offer): what a quit that never reported stopping
    // died of.
    std::string crashReports() const
    {
        std::string text;
        const std::filesystem::path folder = home.path() + "/.local/share/Logs/DiagnosticReports";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".crash")
                text += "\n--- " + entry.path().filename().string() + "\n" +
                        ostrel_test::readFile(entry.path().string()).substr(0, 4000);
        return text.empty() ? std::string() : "\ncrash reports:" + text;
    }

    JackServer server;
    std::string why;
    ostrel_test::TempDir home;
    std::string savedHome;
    std::string savedConfig;
};

TEST_P(AppRunJackTest, RunsOnJackUntilASignalEndsItCleanly)
{
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    ASSERT_TRUE(waitUntil(ourPortsListed, 20000)) << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 10000))
        << app.output();
    EXPECT_NE(app.output().find("audio on \"JACK\""), std::string::npos) << app.output();

    bool ended = false;
    const int status = app.signalAndWait(GetParam(), 5000, &ended);
    const std::string out = app.output() + crashReports();
    EXPECT_TRUE(ended) << "still running 5 s after the signal\n" << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Cadmora: stopped"), std::string::npos) << out;
    EXPECT_TRUE(waitUntil([] { return !ourPortsListed(); }, 5000)) << "its JACK ports are gone";
}

// What a user sees of a clean start and stop at the default preferences: no error, a few
// lines (the routine ones go at the levels below the default), every one through the log.
class AppStartOutputJackTest : public AppRunJackTest {
protected:
    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines the application printed. libjack's metadata store (Berkeley DB) writes its own
    // complaints to the process's standard error ("BDB2034 ..."), seen on a loaded machine: they
    // are the library's, and say nothing of the application's output.
    static std::vector<std::string> applicationLinesOf(const std::string& text)
    {
        std::vector<std::string> lines = linesOf(text);
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return isStoreLine(l); }),
                    lines.end());
        return lines;
    }
    static bool isStoreLine(const std::string& line)
    {
        return line.size() > 7 && line.compare(0, 3, "BDB") == 0 &&
               std::all_of(line.begin() + 3, line.begin() + 7, [](char c) { return c >= '0' && c <= '9'; });
    }
};

TEST_F(AppStartOutputJackTest, ACleanStartAndStopPrintAFewLogLinesAndNoError)
{
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 20000))
        << app.output();
    // Two seconds of running: the cycles' own lines, if any, show up too. A span of the
    // application's life to look at, not a wait for something to happen, so it is not
    // stretched by the deadline scale (under CI it was eight seconds of the same running).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    bool ended = false;
    EXPECT_EQ(app.signalAndWait(SIGTERM, 5000, &ended), 0);
    const std::string out = app.output();
    ASSERT_NE(out.find("Cadmora: stopped"), std::string::npos) << out;

    const std::vector<std::string> lines = applicationLinesOf(out);
    // A screenful at most of routine lines. A loaded machine may add a warning or two of its
    // own (seen under AddressSanitizer: the memory pools, topped up late, took from their
    // reserve), never an error.
    const auto warnings = size_t(std::count_if(lines.begin(), lines.end(),
                                               [](const std::string& l) { return l.find(" WARN ") != std::string::npos; }));
    EXPECT_LE(lines.size() - warnings, 30u) << out;
    EXPECT_LE(warnings, 4u) << out;
    for (const std::string& line : lines) {
        // "[  1] 12:00:00 INFO ...": the domain, the time, the level's tag.
        EXPECT_TRUE(line.size() > 6 && line[0] == '[' && line[4] == ']') << "not a log line: \"" << line << "\"";
        EXPECT_EQ(line.find(" ERR "), std::string::npos) << line;
        EXPECT_EQ(line.find("PANIC"), std::string::npos) << line;
    }
}

// The output device switched away from JACK in the preferences, and the application started
// again: it plays through that device and leaves no output port of its own on the server
// (connected to the server's playback, it would hold the server's outputs for nothing); its
// input, still the server's (the default), keeps its capture ports. Once it ends, none is left.
TEST_F(AppStartOutputJackTest, AnOutputDeviceOtherThanJackLeavesNoOutputPortOnTheServer)
{
    ostrel_test::writeFile(home.path() + "/.config/ostrel/com.ostrel.Cadmora4.json",
                           "{\"EnableLogFile\": 0, \"StartupAction\": 3, \"AudioOutputDevice\": \"Null Audio\"}");
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    EXPECT_NE(app.output().find("audio on \"Null Audio\""), std::string::npos) << app.output();
    const auto inputListed = [] { return ostrel_test::jackPortListed(std::string(kClient) + ":audio_in_1"); };
    ASSERT_TRUE(waitUntil(inputListed, 20000)) << app.output();
    const std::string ports = ostrel_test::runJackPeer({"jack_lsp"}).output;
    EXPECT_EQ(ports.find(std::string(kClient) + ":audio_out"), std::string::npos) << ports;

    bool ended = false;
    EXPECT_EQ(app.signalAndWait(SIGTERM, 5000, &ended), 0) << app.output();
    EXPECT_TRUE(waitUntil([] { return !ostrel_test::jackPortListed(std::string(kClient) + ":audio_in_1"); }, 5000))
        << "its JACK ports are gone";
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The server goes away while the application runs and comes back under its name: MIDI and
// audio come back on it by themselves, whichever reaches the new server first, under the
// application's client name, and the user is told once each way.
TEST_F(AppStartOutputJackTest, AServerThatComesBackTakesTheApplicationBackWithoutARestart)
{
    PeerProcess app;
    ASSERT_TRUE(startApp(app)) << app.output();
    ASSERT_TRUE(waitUntil(ourPortsListed, 20000)) << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("stop with Ctrl-C") != std::string::npos; }, 10000));

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return app.output().find("JACK server went away") != std::string::npos; }, 10000))
        << app.output();
    {
        // The application opens its client again on the new server by itself: under the
        // client name's lock.
        const ostrel_test::JackClientNameLock nameLock(kClient);
        ASSERT_TRUE(server.startAgain(&why)) << why;
        ASSERT_TRUE(waitUntil([&] { return app.output().find("JACK server is back") != std::string::npos; }, 15000))
            << app.output();
    }
    EXPECT_TRUE(waitUntil(ourPortsListed, 10000)) << "the audio ports are back on the new server\n" << app.output();
    // MIDI's input port listens again: a MIDI peer's port is connected to ours.
    const std::string peer = "ostrelapp" + std::to_string(getpid());
    PeerProcess seq;
    ASSERT_TRUE(seq.startJackClient({"jack_midiseq", peer, "25600", "10", "60", "90"},
                                    [&] { return ostrel_test::jackPortListed(peer + ":out"); }));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string links = ostrel_test::runJackPeer({"jack_lsp", "-c", peer + ":out"}).output;
            return links.find(std::string(kClient) + ":in") != std::string::npos;
        },
        10000))
        << ostrel_test::runJackPeer({"jack_lsp", "-c"}).output;
    seq.stop();

    bool ended = false;
    EXPECT_EQ(app.signalAndWait(SIGTERM, 5000, &ended), 0) << app.output();
    const std::string out = app.output();
    // Each said once to the user (the interface's domain prints what it was sent).
    EXPECT_EQ(count(out, "*** userWarn: The JACK server went away"), 1u) << out;
    EXPECT_EQ(count(out, "*** userWarn: The JACK server is back"), 1u) << out;
    EXPECT_EQ(count(out, "the audio device is back"), 1u) << out;
    // What libjack says of the dead server goes through our log too (below the default level).
    for (const std::string& line : applicationLinesOf(out))
        EXPECT_TRUE(line.size() > 6 && line[0] == '[' && line[4] == ']') << "not a log line: \"" << line << "\"";
}

INSTANTIATE_TEST_SUITE_P(Signals, AppRunJackTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
