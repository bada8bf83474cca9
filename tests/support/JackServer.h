#pragma once
// A JACK server of the test program's own, and the peer programs the JACK tests talk to.
//
// JackServerTest starts one server per test suite: `jackd -n <unique name> --no-realtime -d
// dummy -r 48000 -p 256`, points JACK_DEFAULT_SERVER at it (for the test and every child it
// starts), waits until it answers (`jack_wait -w`) and kills it by its pid after the suite.
// Without jackd, or when the server does not come up, every test of the suite is skipped
// with the reason.
//
// Peers (jack_midiseq, jack_midi_dump, jack_connect, jack_lsp) run as child processes with
// their output captured: runPeer for a command that ends by itself, PeerProcess for one that
// runs until it is stopped.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_test {

struct PeerResult {
    int exitStatus = -1;   // the exit code; -1 when the command did not end by itself
    bool timedOut = false; // killed after the time allowed
    std::string output;    // standard output and standard error, in one
};

// Runs `argv` (looked up on PATH) to its end, at most `timeoutMs`.
PeerResult runPeer(const std::vector<std::string>& argv, int timeoutMs = 10000);

// Whether `program` is on PATH.
bool haveProgram(const std::string& program);

// Polls `condition` every 10 ms until it holds or `timeoutMs` passed; returns its last answer.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// A child process that runs until stop().
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool start(const std::vector<std::string>& argv);
    bool running() const { return pid > 0; }
    // SIGTERM (SIGKILL when it does not end within a second), reaps it and returns everything
    // it printed.
    std::string stop();
    // Sends `signal` and waits up to `timeoutMs` for the process to end: its exit code, or -1
    // when it was killed by a signal or did not end in time (`ended` says which; one that did
    // not end is killed and reaped).
    int signalAndWait(int signal, int timeoutMs, bool* ended);
    // What it printed so far.
    std::string output() const;

private:
    pid_t pid = -1;
    std::string outputPath;
};

// One dummy-driver JACK server.
class JackServer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kPeriod = 256;

    JackServer() = default;
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server and makes it the default one of this process; false with `why`.
    // `driverOptions` go to the dummy driver after the rate and period (e.g. {"-C", "2",
    // "-P", "3"} for two capture and three playback ports).
    bool start(std::string* why, const std::vector<std::string>& driverOptions = {});
    void stop();
    // Ends the server (SIGTERM) as a user who stops it would, and keeps its name, its
    // options and this process's default for startAgain.
    void kill();
    // Starts the ended server again under the same name and options; false with `why`.
    bool startAgain(std::string* why);
    const std::string& name() const { return serverName; }

private:
    bool launch(std::string* why);

    std::vector<std::string> argv;
    pid_t pid = -1;
    std::string serverName;
    std::string logPath;
    bool hadDefault = false;
    std::string oldDefault;
};

// The fixture: one server for the whole suite.
class JackServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static JackServer* server;
    static std::string skipReason;
};

} // namespace ostrel_test
