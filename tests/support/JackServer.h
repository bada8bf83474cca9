#pragma once
// A JACK server of the test program's own, and the peer programs the JACK tests talk to.
//
// JackServerTest starts one server per test suite: `jackd -n <name> --no-realtime -d dummy -r
// 48000 -p 256`, points JACK_DEFAULT_SERVER at it (for the test and every child it starts),
// waits until it answers (`jack_wait -w`) and kills it by its pid after the suite. Without
// jackd, or when the server does not come up, every test of the suite is skipped with the
// reason.
//
// The names come from a fixed pool of eight (JackServerName). JACK's registry of a user's
// servers holds eight entries and frees the entry of a server that died without unregistering
// (SIGKILL, a crash) only when a server of the same name starts: with a name of its own for
// every test server, eight unclean deaths would fill the registry for good and every later
// server would fail with "Too many servers already active". Drawing from eight names, the next
// start of a dead server's name takes its entry back.
//
// Peers (jack_midiseq, jack_midi_dump, jack_connect, jack_lsp) run as child processes with
// their output captured: runPeer for a command that ends by itself, PeerProcess for one that
// runs until it is stopped.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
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

// The first of `programs` that is not on PATH, or "" when every one is.
std::string missingProgram(std::initializer_list<const char*> programs);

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

// One name of the test servers' pool ("ostrel-test-0" ... "ostrel-test-7"), held while a
// server runs under it. A name is held by an exclusive flock on its lock file (in
// $XDG_RUNTIME_DIR, else a folder of the user's own in /tmp), so two servers alive at the same
// time, in one process or in several, never share a name; the kernel drops the lock when its
// last holder ends, however it ends. The server inherits the lock, so a name whose server
// outlives its test process (it gets SIGTERM then, and may take a moment) is not handed out
// before that server has gone.
class JackServerName {
public:
    static constexpr int kPoolSize = 8;

    JackServerName() = default;
    ~JackServerName() { release(); }
    JackServerName(const JackServerName&) = delete;
    JackServerName& operator=(const JackServerName&) = delete;

    // Takes the next free name, trying them in turn from where this process last left off;
    // when all eight are held, waits up to `timeoutMs` for one to come free. False with `why`.
    bool acquire(std::string* why, int timeoutMs = 120000);
    void release();
    bool held() const { return lockFd >= 0; }
    const std::string& name() const { return serverName; }
    // The descriptor that holds the lock (close-on-exec; -1 when no name is held).
    int descriptor() const { return lockFd; }

    // The folder of the lock files; empty with `why` when it cannot be made safely.
    static std::string lockFolder(std::string* why);

private:
    int lockFd = -1;
    std::string serverName;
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
    // Kills the server with SIGKILL, as a crash would: it cannot unregister from JACK's
    // registry. Keeps its name, its options and this process's default for startAgain.
    void crash();
    // Starts the ended server again under the same name and options; false with `why`.
    bool startAgain(std::string* why);
    const std::string& name() const { return poolName.name(); }

private:
    bool launch(std::string* why);

    std::vector<std::string> argv;
    pid_t pid = -1;
    JackServerName poolName;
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

// A fixture whose tests each start a server of their own (rigs at several periods, or with
// their own driver options): startServer from SetUp skips the test when a program it needs is
// missing or the server does not come up. `Base` is ::testing::Test or TestWithParam<...>.
template <class Base>
class JackRigTest : public Base {
protected:
    void startServer(std::initializer_list<const char*> programs, const std::vector<std::string>& driverOptions = {})
    {
        const std::string missing = missingProgram(programs);
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed";
        if (!server.start(&why, driverOptions))
            GTEST_SKIP() << why;
    }

    JackServer server;
    std::string why;
};

// The same at the period the test is instantiated with.
class JackPeriodTest : public JackRigTest<::testing::TestWithParam<uint32_t>> {
protected:
    void startAtPeriod(std::initializer_list<const char*> programs)
    {
        startServer(programs, {"-p", std::to_string(GetParam())});
    }
};

} // namespace ostrel_test
