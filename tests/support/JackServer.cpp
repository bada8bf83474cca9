#include "support/JackServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ostrel_test {

namespace {

std::string tempFile(const char* stem)
{
    std::string path = std::string("/tmp/") + stem + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    return path;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `argv` with standard output and standard error in `outputPath`; -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::string& outputPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

// Waits up to `timeoutMs` for the child to end; its exit code, or -1 (still running or killed
// by a signal). `ended` tells whether it was reaped.
int reap(pid_t pid, int timeoutMs, bool* ended)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            *ended = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0) {
            *ended = true;
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *ended = false;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The program's path on PATH, or the name as given.
std::string pathOf(const std::string& program)
{
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return program;
}

// Starts the server so that it gets SIGTERM when this process dies, whatever kills it: a
// server that outlives its test, or is killed instead of stopped, keeps its entry in JACK's
// registry of servers, which holds only eight. The server inherits `keepFd` (the lock on its
// name), which every other child is spared by close-on-exec.
pid_t spawnServer(const std::vector<std::string>& argv, const std::string& outputPath, int keepFd)
{
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in the child of a threaded process.
    const std::string program = pathOf(argv.front());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (in >= 0)
        dup2(in, STDIN_FILENO);
    if (keepFd >= 0)
        fcntl(keepFd, F_SETFD, 0);
    execv(program.c_str(), args.data());
    _exit(127);
}

// Ends the child: SIGTERM, then SIGKILL when it lingers past `graceMs`.
void terminate(pid_t pid, int graceMs = 3000)
{
    bool ended = false;
    kill(pid, SIGTERM);
    reap(pid, graceMs, &ended);
    if (!ended) {
        kill(pid, SIGKILL);
        reap(pid, 3000, &ended);
    }
}

} // namespace

PeerResult runPeer(const std::vector<std::string>& argv, int timeoutMs)
{
    PeerResult result;
    const std::string out = tempFile("ostrel-peer");
    const pid_t pid = spawn(argv, out);
    if (pid < 0) {
        result.output = "cannot start " + argv.front();
        unlink(out.c_str());
        return result;
    }
    bool ended = false;
    result.exitStatus = reap(pid, timeoutMs, &ended);
    if (!ended) {
        result.timedOut = true;
        terminate(pid);
    }
    result.output = readAll(out);
    unlink(out.c_str());
    return result;
}

bool haveProgram(const std::string& program) { return pathOf(program) != program; }

std::string missingProgram(std::initializer_list<const char*> programs)
{
    for (const char* program : programs)
        if (!haveProgram(program))
            return program;
    return "";
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PeerProcess::~PeerProcess()
{
    if (running())
        stop();
}

bool PeerProcess::start(const std::vector<std::string>& argv)
{
    outputPath = tempFile("ostrel-peer");
    pid = spawn(argv, outputPath);
    return pid > 0;
}

std::string PeerProcess::stop()
{
    if (pid > 0) {
        terminate(pid);
        pid = -1;
    }
    std::string text = readAll(outputPath);
    unlink(outputPath.c_str());
    return text;
}

int PeerProcess::signalAndWait(int signal, int timeoutMs, bool* ended)
{
    *ended = false;
    if (pid <= 0)
        return -1;
    kill(pid, signal);
    const int code = reap(pid, timeoutMs, ended);
    if (!*ended) {
        kill(pid, SIGKILL);
        bool killed = false;
        reap(pid, 5000, &killed);
    }
    pid = -1;
    return code;
}

std::string PeerProcess::output() const { return readAll(outputPath); }

std::string JackServerName::lockFolder(std::string* why)
{
    // The runtime folder is the user's own by design; /tmp is shared, so the folder made there
    // must be a real folder of ours and nobody else's to write in, or a lock could be faked or
    // a link followed.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string folder;
    struct stat st {};
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        folder = std::string(runtime) + "/ostrel-jack-names";
    else
        folder = "/tmp/ostrel-jack-names-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = "cannot make " + folder;
        return {};
    }
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = folder + " is not a private folder of this user";
        return {};
    }
    return folder;
}

bool JackServerName::acquire(std::string* why, int timeoutMs)
{
    release();
    const std::string folder = lockFolder(why);
    if (folder.empty())
        return false;
    // Processes start at different places in the pool, so they rarely try the same name first.
    static std::atomic<unsigned> next{static_cast<unsigned>(getpid())};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const unsigned first = next.load();
        for (int i = 0; i < kPoolSize; ++i) {
            const unsigned index = (first + static_cast<unsigned>(i)) % kPoolSize;
            const std::string name = "ostrel-test-" + std::to_string(index);
            const std::string path = folder + "/" + name + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                *why = "cannot open " + path;
                return false;
            }
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lockFd = fd;
                serverName = name;
                next.store(index + 1);
                return true;
            }
            close(fd);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *why = "all " + std::to_string(kPoolSize) + " test server names are held by running servers (" +
                   folder + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void JackServerName::release()
{
    if (lockFd >= 0) {
        close(lockFd);
        lockFd = -1;
    }
    serverName.clear();
}

bool JackServer::start(std::string* why, const std::vector<std::string>& driverOptions)
{
    if (!haveProgram("jackd") || !haveProgram("jack_wait")) {
        *why = "jackd is not installed (Debian package jackd2)";
        return false;
    }
    stop();
    // The registry may be full of entries that dead servers under other names left behind
    // (servers not of this pool): a start fails then unless its name has an entry of its own to
    // take back, so the next names are tried.
    for (int attempt = 1;; ++attempt) {
        if (!poolName.acquire(why))
            return false;
        const std::string& serverName = poolName.name();
        if (const char* old = getenv("JACK_DEFAULT_SERVER")) {
            hadDefault = true;
            oldDefault = old;
        }
        setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        logPath = tempFile("ostrel-jackd");
        // A client timeout of ten seconds: on a loaded machine (sanitizers, parallel builds) a
        // peer such as jack_midi_dump can be late for the first cycles after freewheeling ends,
        // and a server with the default half second would throw it out and lose what it had to
        // print.
        argv = {"jackd", "-n", serverName, "--no-realtime", "-t", "10000", "-d", "dummy",
                "-r", std::to_string(kSampleRate), "-p", std::to_string(kPeriod)};
        argv.insert(argv.end(), driverOptions.begin(), driverOptions.end());
        if (launch(why))
            return true;
        if (why->find("Too many servers") == std::string::npos || attempt == JackServerName::kPoolSize)
            return false;
    }
}

void JackServer::kill()
{
    if (pid > 0) {
        terminate(pid, 10000);
        pid = -1;
    }
}

void JackServer::crash()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        bool ended = false;
        reap(pid, 10000, &ended);
        pid = -1;
    }
}

bool JackServer::startAgain(std::string* why)
{
    if (!poolName.held() || argv.empty()) {
        *why = "the server was never started";
        return false;
    }
    kill();
    return launch(why);
}

bool JackServer::launch(std::string* why)
{
    pid = spawnServer(argv, logPath, poolName.descriptor());
    if (pid < 0) {
        *why = "cannot start jackd";
        stop();
        return false;
    }
    // Waits for the server to answer, or to end: a server that refuses to start (its registry
    // full, its name taken) ends at once, and waiting out jack_wait's ten seconds for it would
    // only slow the next try down.
    const std::string waitLog = tempFile("ostrel-peer");
    const pid_t waiter = spawn({"jack_wait", "-w", "-t", "10"}, waitLog);
    int waitStatus = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (bool ended = false; waiter > 0;) {
        waitStatus = reap(waiter, 0, &ended);
        if (ended)
            break;
        bool serverEnded = false;
        reap(pid, 0, &serverEnded);
        if (serverEnded || std::chrono::steady_clock::now() > deadline) {
            if (serverEnded)
                pid = -1;
            terminate(waiter);
            waitStatus = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string waitOutput = readAll(waitLog);
    unlink(waitLog.c_str());
    if (waitStatus != 0) {
        *why = "jackd did not come up: " + waitOutput + readAll(logPath);
        stop();
        return false;
    }
    return true;
}

void JackServer::stop()
{
    if (pid > 0) {
        terminate(pid, 10000); // a server killed outright would keep its registry entry
        pid = -1;
    }
    if (!logPath.empty()) {
        unlink(logPath.c_str());
        logPath.clear();
    }
    if (poolName.held()) {
        if (hadDefault)
            setenv("JACK_DEFAULT_SERVER", oldDefault.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
        hadDefault = false;
        poolName.release(); // only now: the server that ran under the name has ended
    }
}

JackServer* JackServerTest::server = nullptr;
std::string JackServerTest::skipReason;

void JackServerTest::SetUpTestSuite()
{
    server = new JackServer();
    skipReason.clear();
    if (!server->start(&skipReason)) {
        delete server;
        server = nullptr;
    }
}

void JackServerTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void JackServerTest::SetUp()
{
    if (!server)
        GTEST_SKIP() << skipReason;
}

} // namespace ostrel_test
