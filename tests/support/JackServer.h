#pragma once
// A JACK server of the test program's own, and the peer programs the JACK tests talk to.
//
// JackServerTest starts one server per test suite: `jackd -n <name> --no-realtime -d dummy -r
// 48000 -p 256`, points JACK_DEFAULT_SERVER at it (for the test and every child it starts),
// waits until it answers (`jack_wait -c`, asked until it says "running") and stops it after the
// suite. Without jackd, or when
// the server does not come up, the suite cannot run: its tests fail with the reason when the
// environment variable CI is set, and are skipped with it otherwise (jackUnavailable).
//
// Every server gets a name of its own ("ostrel-<pid>-<n>"). JACK keeps one system-wide registry
// of eight running servers; a server that ends cleanly (SIGTERM) gives its entry back, one that
// dies outright (SIGKILL, a crash) leaves it behind until a server of the same name starts. So
// a server of these tests holds one of eight slots (JackServerSlot) while it runs, which makes
// a ninth wait for a slot rather than fail; a server that died outright is started once more
// under its name and stopped cleanly, which frees its entry; and a start that finds the
// registry full frees the entries that dead servers of this user left behind (whoever started
// them) the same way, then waits for a running one to end.
//
// Deadlines: every wait of these tests (waitUntil, runPeer, a server's start) is stretched by
// deadlineScale(). A wait ends as soon as its condition holds, so a generous deadline costs
// time only when a test fails; what a loaded machine delays (late or skipped cycles, slow peers)
// then never reads as a fault.
//
// Peers (jack_midiseq, jack_midi_dump, jack_connect, jack_lsp) run as child processes with
// their output captured: runPeer for a command that ends by itself, PeerProcess for one that
// runs until it is stopped.

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace ostrel_test {

// deadlineScale() and scaledMs() are in TestEnv.h.

// Whether a JACK test that cannot run (jackd or a peer program missing, its server not
// starting) fails: when the environment variable CI is set and neither empty nor "0"/"false".
bool jackTestsMustRun();

// Ends the calling test (or SetUp) because JACK cannot run here: a fatal failure with `reason`
// under CI, a skip with it elsewhere. Like GTEST_SKIP it returns from the calling function only.
#define OSTREL_JACK_UNAVAILABLE(reason)                                                            \
    do {                                                                                           \
        const std::string ostrelJackReason_ = (reason);                                            \
        if (::ostrel_test::jackTestsMustRun())                                                     \
            GTEST_FAIL() << "JACK test cannot run (CI is set, so this fails): " << ostrelJackReason_; \
        else                                                                                       \
            GTEST_SKIP() << ostrelJackReason_;                                                     \
    } while (false)

struct PeerResult {
    int exitStatus = -1;   // the exit code; -1 when the command did not end by itself
    bool timedOut = false; // killed after the time allowed
    std::string output;    // standard output and standard error, in one
};

// Runs `argv` (looked up on PATH) to its end, at most `timeoutMs` (scaled).
PeerResult runPeer(const std::vector<std::string>& argv, int timeoutMs = 10000);

// runPeer for a JACK client that does one thing and ends (jack_connect, jack_freewheel,
// jack_bufsize, jack_property): run again while the server refused the client (libjack's
// "Cannot open"/"client_open() failed" lines; an overloaded server refuses one now and then),
// until the deadline (`timeoutMs`, scaled). The last run's result.
PeerResult runJackPeer(const std::vector<std::string>& argv, int timeoutMs = 20000);

// Whether `program` is on PATH.
bool haveProgram(const std::string& program);

// The first of `programs` that is not on PATH, or "" when every one is.
std::string missingProgram(std::initializer_list<const char*> programs);

// Whether the default server lists a port of that full name (jack_lsp).
bool jackPortListed(const std::string& port);

// Polls `condition` every 10 ms until it holds or `timeoutMs` (scaled) passed; returns its last
// answer.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// A child process that runs until stop().
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool start(const std::vector<std::string>& argv);
    // Starts a peer that is a JACK client and waits until `ready` holds; a peer that ended
    // meanwhile (an overloaded server refuses a client now and then: "Cannot open client") is
    // started again, until the deadline (`timeoutMs`, scaled). False with its output in `why`.
    bool startJackClient(const std::vector<std::string>& argv, const std::function<bool()>& ready,
                         std::string* why = nullptr, int timeoutMs = 20000);
    bool running() const { return pid > 0; }
    // Whether it ended by itself (it is reaped then).
    bool ended();
    // SIGTERM (SIGKILL when it does not end within a second), reaps it and returns everything
    // it printed.
    std::string stop();
    // Sends `signal` and waits up to `timeoutMs` (scaled) for the process to end: its exit code, or -1
    // when it was killed by a signal or did not end in time (`ended` says which; one that did
    // not end is killed and reaped).
    int signalAndWait(int signal, int timeoutMs, bool* ended);
    // What it printed so far.
    std::string output() const;
    // Sends `signal` and returns at once.
    void sendSignal(int signal);

private:
    pid_t pid = -1;
    std::string outputPath;
};

// One of the eight slots a test server runs in, and the server's name of its own
// ("ostrel-<pid>-<n>", never used twice). A slot is held by an exclusive flock on its lock file
// (in $XDG_RUNTIME_DIR, else a folder of the user's own in /tmp), so at most eight servers of
// these tests, of one process or of several, run at once; the kernel drops the lock when its
// last holder ends, however it ends. The server inherits the lock, so a slot whose server
// outlives its test process (it gets SIGTERM then, and may take a moment) is not handed out
// before that server has gone.
class JackServerName {
public:
    static constexpr int kPoolSize = 8;

    JackServerName() = default;
    ~JackServerName() { release(); }
    JackServerName(const JackServerName&) = delete;
    JackServerName& operator=(const JackServerName&) = delete;

    // Takes the next free slot, trying them in turn from where this process last left off, and
    // a new name; when all eight are held, waits up to `timeoutMs` (scaled) for one to come
    // free. False with `why`.
    bool acquire(std::string* why, int timeoutMs = 60000);
    void release();
    bool held() const { return lockFd >= 0; }
    const std::string& name() const { return serverName; }
    int slot() const { return slotIndex; }
    // The descriptor that holds the lock (close-on-exec; -1 when no slot is held).
    int descriptor() const { return lockFd; }

    // The folder of the lock files; empty with `why` when it cannot be made safely.
    static std::string lockFolder(std::string* why);

private:
    int lockFd = -1;
    int slotIndex = -1;
    std::string serverName;
};

// JACK's registry of running servers, read (never written) from its shared memory: the names of
// this user's servers whose entry is there but whose process has ended.
std::vector<std::string> deadJackServerEntries();
// Frees the entries deadJackServerEntries() lists (but those of fixtures of test processes that
// still run, which take theirs back themselves), as JACK itself does: a server started under
// the dead one's name takes its entry back and, stopped cleanly, gives it up. The number freed.
int reclaimDeadJackServers();
// Whether a server of that name has an entry in the registry (alive or not).
bool jackRegistryHolds(const std::string& serverName);

// JACK keeps the properties of ports (pretty names and the like) in one store for all servers
// of a user, keyed by ids that every server hands out alike: a test that sets one holds this
// lock meanwhile, so that two such tests never meet there. A flock on a file of lockFolder(),
// waited for.
class JackMetadataLock {
public:
    JackMetadataLock();
    ~JackMetadataLock();
    JackMetadataLock(const JackMetadataLock&) = delete;
    JackMetadataLock& operator=(const JackMetadataLock&) = delete;

private:
    int fd = -1;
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
    // "-P", "3"} for two capture and three playback ports); `serverOptions` to jackd itself
    // (e.g. {"-S"}).
    bool start(std::string* why, const std::vector<std::string>& driverOptions = {},
               const std::vector<std::string>& serverOptions = {});
    void stop();
    // Ends the server (SIGTERM) as a user who stops it would, and keeps its name, its
    // options and this process's default for startAgain.
    void kill();
    // Kills the server with SIGKILL, as a crash would: it cannot unregister from JACK's
    // registry. Keeps its name, its options and this process's default for startAgain.
    void crash();
    // Starts the ended server again under the same name and options; false with `why`.
    bool startAgain(std::string* why);
    // The same at another sample rate (a machine whose server was set up anew): the rate
    // stays for later starts.
    bool startAgainAt(int sampleRate, std::string* why);
    const std::string& name() const { return poolName.name(); }
    // Freezes (SIGSTOP) or thaws (SIGCONT) the running server: its clients' calls into it wait
    // as on a server that hangs.
    void freeze(bool frozen);

private:
    bool launch(std::string* why);
    // launch, tried again until the server runs or the wait for it ends.
    bool launchUntilUp(std::string* why);
    // Ends the server; one that did not end cleanly is started once more under its name and
    // stopped cleanly, so that its registry entry goes.
    void end();


    std::vector<std::string> argv;
    pid_t pid = -1;
    JackServerName poolName;
    std::string logPath;
    bool hadDefault = false;
    std::string oldDefault;
    bool leftEntry = false; // it died outright: its registry entry is still there
};

// The fixture: one server for the whole suite.
class JackServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // The suite's server with `serverOptions` given to jackd: a suite whose own
    // SetUpTestSuite calls this in place of the plain one.
    static void startSuiteServer(const std::vector<std::string>& serverOptions);

    static JackServer* server;
    static std::string skipReason;
};

// A fixture whose tests each start a server of their own (rigs at several periods, or with
// their own driver options): startServer from SetUp ends the test (OSTREL_JACK_UNAVAILABLE)
// when a program it needs is missing or the server does not come up. `Base` is ::testing::Test
// or TestWithParam<...>.
template <class Base>
class JackRigTest : public Base {
protected:
    void startServer(std::initializer_list<const char*> programs, const std::vector<std::string>& driverOptions = {})
    {
        const std::string missing = missingProgram(programs);
        if (!missing.empty())
            OSTREL_JACK_UNAVAILABLE(missing + " is not installed (Debian package jackd2)");
        if (!server.start(&why, driverOptions))
            OSTREL_JACK_UNAVAILABLE(why);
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
