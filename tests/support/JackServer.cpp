#include "support/JackServer.h"

#include "support/JackClientNameLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace ostrel_test {

bool jackTestsMustRun() { return runningUnderCi(); }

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

// Kills the child and reaps it, however long that takes: a child left a zombie keeps its pid
// alive to kill(pid, 0), and JACK's registry then takes its server name for a running server
// ("server already active") for as long as this process lives.
void killAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

// Ends the child: SIGTERM, then SIGKILL when it lingers past `graceMs`. True when it ended by
// itself (a server that did so left JACK's registry).
bool terminate(pid_t pid, int graceMs = 3000)
{
    bool ended = false;
    kill(pid, SIGTERM);
    const int code = reap(pid, graceMs, &ended);
    if (!ended) {
        killAndReap(pid);
        return false;
    }
    return code >= 0;
}

// The server names of JACK's registry entries (the part between "jack-<uid>:" and the last
// ':') with their pids, for this user's servers. The registry is a shared-memory segment of
// jackd2's own layout: a header (magic "JACK" as a little-endian word, protocol, type, size,
// header length, entry length), then eight entries of a pid and the prefixed name. Anything
// that does not look like that gives nothing.
std::vector<std::pair<pid_t, std::string>> jackRegistryEntries()
{
    std::vector<std::pair<pid_t, std::string>> entries;
    const int fd = open("/dev/shm/jack-shm-registry", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return entries;
    struct stat st {};
    constexpr size_t kHeaderStart = 24;
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kHeaderStart)) {
        close(fd);
        return entries;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return entries;
    const auto* bytes = static_cast<const unsigned char*>(map);
    uint32_t magic = 0;
    int32_t headerLength = 0;
    std::memcpy(&magic, bytes, sizeof magic);
    std::memcpy(&headerLength, bytes + 16, sizeof headerLength);
    constexpr uint32_t kMagic = 0x4A41434B; // "JACK"
    const size_t servers = JackServerName::kPoolSize;
    if (magic == kMagic && headerLength > static_cast<int32_t>(kHeaderStart) &&
        static_cast<size_t>(headerLength) <= size && (headerLength - kHeaderStart) % servers == 0) {
        const size_t entryLength = (headerLength - kHeaderStart) / servers;
        const std::string prefix = "jack-" + std::to_string(getuid()) + ":";
        for (size_t i = 0; i < servers && entryLength > sizeof(pid_t) + 1; ++i) {
            const unsigned char* entry = bytes + kHeaderStart + i * entryLength;
            pid_t pid = 0;
            std::memcpy(&pid, entry, sizeof pid);
            const char* text = reinterpret_cast<const char*>(entry + sizeof pid);
            const std::string name(text, strnlen(text, entryLength - sizeof pid));
            if (pid <= 0 || name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 2 || name.back() != ':')
                continue;
            entries.emplace_back(pid, name.substr(prefix.size(), name.size() - prefix.size() - 1));
        }
    }
    munmap(map, size);
    return entries;
}

} // namespace

namespace {

// JACK's programs that open a client of a fixed name, do one thing and end: they run under
// the lock of their name (JackClientNameLock), most for a moment, jack_rec for its recording.
bool opensAFixedNameClient(const std::string& program)
{
    for (const char* name : {"jack_lsp", "jack_wait", "jack_connect", "jack_disconnect", "jack_freewheel",
                             "jack_bufsize", "jack_property", "jack_samplerate", "jack_rec"})
        if (program == name)
            return true;
    return false;
}

} // namespace

PeerResult runPeer(const std::vector<std::string>& argv, int timeoutMs)
{
    std::unique_ptr<JackClientNameLock> nameLock;
    if (opensAFixedNameClient(argv.front()))
        nameLock = std::make_unique<JackClientNameLock>(argv.front());
    PeerResult result;
    const std::string out = tempFile("ostrel-peer");
    const pid_t pid = spawn(argv, out);
    if (pid < 0) {
        result.output = "cannot start " + argv.front();
        unlink(out.c_str());
        return result;
    }
    bool ended = false;
    result.exitStatus = reap(pid, scaledMs(timeoutMs), &ended);
    if (!ended) {
        result.timedOut = true;
        terminate(pid);
    }
    result.output = readAll(out);
    unlink(out.c_str());
    return result;
}

PeerResult runJackPeer(const std::vector<std::string>& argv, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(timeoutMs));
    for (;;) {
        PeerResult result = runPeer(argv, timeoutMs);
        const bool refused = result.exitStatus != 0 && !result.timedOut &&
                             (result.output.find("Cannot open") != std::string::npos ||
                              result.output.find("client_open() failed") != std::string::npos ||
                              result.output.find("CheckRes error") != std::string::npos);
        if (!refused || std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool haveProgram(const std::string& program) { return pathOf(program) != program; }

std::string missingProgram(std::initializer_list<const char*> programs)
{
    for (const char* program : programs)
        if (!haveProgram(program))
            return program;
    return "";
}

bool jackPortListed(const std::string& port)
{
    std::stringstream lines(runPeer({"jack_lsp"}).output);
    for (std::string line; std::getline(lines, line);)
        if (line == port)
            return true;
    return false;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(timeoutMs));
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

bool PeerProcess::ended()
{
    if (pid <= 0)
        return true;
    bool done = false;
    reap(pid, 0, &done);
    if (done)
        pid = -1;
    return done;
}

bool PeerProcess::startJackClient(const std::vector<std::string>& argv, const std::function<bool()>& ready,
                                  std::string* why, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(timeoutMs));
    std::string tried;
    for (;;) {
        if (running())
            stop();
        bool gone = false;
        bool up = false;
        {
            // Its client opens under the lock of the program's name, held until it is ready.
            const JackClientNameLock nameLock(argv.front());
            if (!start(argv)) {
                tried = "cannot start " + argv.front();
                break;
            }
            up = waitUntil([&] { return ready() || (gone = ended()); }, timeoutMs);
        }
        if (up && !gone)
            return true;
        tried = readAll(outputPath);
        if (!gone || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (why)
        *why = argv.front() + " did not come up: " + tried;
    return false;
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
    const int code = reap(pid, scaledMs(timeoutMs), ended);
    if (!*ended)
        killAndReap(pid);
    pid = -1;
    return code;
}

std::string PeerProcess::output() const { return readAll(outputPath); }

void PeerProcess::sendSignal(int signal)
{
    if (pid > 0)
        kill(pid, signal);
}

void JackServer::freeze(bool frozen)
{
    if (pid > 0)
        ::kill(pid, frozen ? SIGSTOP : SIGCONT);
}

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
    // Processes start at different places among the slots, so they rarely try the same first.
    static std::atomic<unsigned> next{static_cast<unsigned>(getpid())};
    static std::atomic<unsigned> serial{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(timeoutMs));
    for (;;) {
        const unsigned first = next.load();
        for (int i = 0; i < kPoolSize; ++i) {
            const unsigned index = (first + static_cast<unsigned>(i)) % kPoolSize;
            // The lock files keep the names of the time when a slot was a server name, so that
            // test programs built from older trees and running meanwhile count the same slots.
            const std::string path = folder + "/ostrel-test-" + std::to_string(index) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                *why = "cannot open " + path;
                return false;
            }
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lockFd = fd;
                slotIndex = static_cast<int>(index);
                serverName = "ostrel-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
                next.store(index + 1);
                return true;
            }
            close(fd);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *why = "all " + std::to_string(kPoolSize) + " test server slots stayed held by running servers (" +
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
    slotIndex = -1;
    serverName.clear();
}

JackMetadataLock::JackMetadataLock()
{
    std::string why;
    const std::string folder = JackServerName::lockFolder(&why);
    if (folder.empty())
        return;
    fd = open((folder + "/jack-metadata.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

JackMetadataLock::~JackMetadataLock()
{
    if (fd >= 0)
        close(fd);
}

namespace {

// Starts a server under `name` and stops it cleanly as soon as it answered (or ended by
// itself): JACK hands the registry entry of a dead server of that name to it, and its clean end
// gives the entry up. True when the server came up.
bool startAndStopServer(const std::string& name)
{
    const std::string log = tempFile("ostrel-jackd");
    const pid_t server = spawnServer({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r",
                                      std::to_string(JackServer::kSampleRate), "-p",
                                      std::to_string(JackServer::kPeriod)},
                                     log, -1);
    bool answered = false;
    if (server > 0) {
        bool ended = false;
        answered = waitUntil([&] {
            reap(server, 0, &ended);
            if (ended)
                return true;
            const std::string answer = runPeer({"jack_wait", "-s", name, "-c"}, 5000).output;
            return answer.find("running") != std::string::npos && answer.find("not running") == std::string::npos;
        }, 15000) && !ended;
        if (!ended)
            terminate(server, scaledMs(10000));
    }
    unlink(log.c_str());
    return answered;
}

} // namespace

std::vector<std::string> deadJackServerEntries()
{
    std::vector<std::string> dead;
    for (const auto& [pid, name] : jackRegistryEntries())
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            dead.push_back(name);
    return dead;
}

namespace {

// Whether the dead server `name` is a fixture's of a test process that still runs: that
// fixture starts it again or takes its entry back itself, and a server started here under the
// name meanwhile would stand in its way.
bool ownedByALiveFixture(const std::string& name)
{
    const std::string prefix = "ostrel-";
    if (name.rfind(prefix, 0) != 0)
        return false;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || name.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return false;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    return ::kill(owner, 0) == 0 || errno != ESRCH;
}

} // namespace

bool jackRegistryHolds(const std::string& serverName)
{
    for (const auto& entry : jackRegistryEntries())
        if (entry.second == serverName)
            return true;
    return false;
}

int reclaimDeadJackServers()
{
    int freed = 0;
    for (const std::string& name : deadJackServerEntries())
        if (!ownedByALiveFixture(name) && startAndStopServer(name) && !jackRegistryHolds(name))
            ++freed;
    return freed;
}

bool JackServer::start(std::string* why, const std::vector<std::string>& driverOptions,
                       const std::vector<std::string>& serverOptions)
{
    if (!haveProgram("jackd") || !haveProgram("jack_wait")) {
        *why = "jackd is not installed (Debian package jackd2)";
        return false;
    }
    stop();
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
    argv = {"jackd", "-n", serverName, "--no-realtime", "-t", "10000"};
    argv.insert(argv.end(), serverOptions.begin(), serverOptions.end());
    argv.insert(argv.end(), {"-d", "dummy", "-r", std::to_string(kSampleRate), "-p", std::to_string(kPeriod)});
    argv.insert(argv.end(), driverOptions.begin(), driverOptions.end());
    return launchUntilUp(why);
}

// The registry may be full: of entries that dead servers left behind (freed here), or of servers
// that run outside these tests' slots (other users, programs of another tree): one of those ends
// sooner or later. A server can also fail to set up on a loaded machine ("Cannot start thread",
// a start that takes longer than the wait for it): that is tried again, with a growing pause,
// for as long as a loaded machine may need (two minutes, scaled). Only the start is tried
// again, never what a test asks of the server once it runs. A server that cannot run here at all
// (a driver option it refuses) fails every try the same way and ends the wait after a dozen.
bool JackServer::launchUntilUp(std::string* why)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(120000));
    std::string failures;
    int pauseMs = 250;
    for (int failed = 0;;) {
        if (launch(why))
            return true;
        const bool full = why->find("Too many servers") != std::string::npos ||
                          why->find("too many servers") != std::string::npos;
        if (!full) {
            ++failed;
            failures += "\n--- try " + std::to_string(failed) + ": " + *why;
        }
        if (failed == 12 || std::chrono::steady_clock::now() > deadline) {
            *why = "jackd did not come up in " + std::to_string(failed) + " tries:" + failures +
                   (full ? "\n--- last: " + *why : std::string());
            stop();
            return false;
        }
        if (full && reclaimDeadJackServers() > 0)
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!full)
            pauseMs = std::min(pauseMs * 2, 4000);
    }
}

void JackServer::kill()
{
    if (pid > 0) {
        if (!terminate(pid, scaledMs(10000)))
            leftEntry = true;
        pid = -1;
    }
}

void JackServer::crash()
{
    if (pid > 0) {
        killAndReap(pid);
        pid = -1;
        leftEntry = true;
    }
}

bool JackServer::startAgain(std::string* why)
{
    if (!poolName.held() || argv.empty()) {
        *why = "the server was never started";
        return false;
    }
    kill();
    return launchUntilUp(why);
}

bool JackServer::startAgainAt(int sampleRate, std::string* why)
{
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "-r")
            argv[i + 1] = std::to_string(sampleRate);
    return startAgain(why);
}

bool JackServer::launch(std::string* why)
{
    pid = spawnServer(argv, logPath, poolName.descriptor());
    if (pid < 0) {
        *why = "cannot start jackd";
        return false;
    }
    // Asks the server whether it runs until it answers, or ends: a server that refuses to start
    // (its registry full, its name taken) ends at once, and asking on would only slow the next
    // try down. Each question is a short jack_wait -c (under its name's lock, as runPeer runs
    // it); one that reaches a server still setting up gets no answer, and is asked again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(15000));
    std::string waitOutput;
    bool answered = false;
    while (!answered && pid > 0 && std::chrono::steady_clock::now() < deadline) {
        waitOutput = runPeer({"jack_wait", "-s", poolName.name(), "-c"}, 5000).output;
        answered = waitOutput.find("running") != std::string::npos && waitOutput.find("not running") == std::string::npos;
        bool serverEnded = false;
        const int serverStatus = reap(pid, 0, &serverEnded);
        if (serverEnded) {
            pid = -1;
            answered = false;
            // A server that could not register ended with 255 (and took nothing of the
            // registry); one killed by a signal may have left its entry.
            if (serverStatus < 0)
                leftEntry = true;
        }
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (answered) {
        leftEntry = false; // a dead entry of this name is the new server's now
        return true;
    }
    *why = (pid > 0 ? "no answer in time: " : "the server ended: ") + waitOutput + readAll(logPath);
    end();
    return false;
}

namespace {

// Removes what the clients of the ended server `name` left in /dev/shm (semaphores of clients
// still open when it went): the name is this server's alone, and it has ended.
void removeLeftovers(const std::string& name)
{
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name + "_";
    DIR* dir = opendir("/dev/shm");
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0)
            unlinkat(dirfd(dir), entry->d_name, 0);
    closedir(dir);
}

} // namespace

void JackServer::end()
{
    if (pid > 0) {
        if (!terminate(pid, scaledMs(10000)))
            leftEntry = true;
        pid = -1;
    }
    if (leftEntry && poolName.held()) {
        startAndStopServer(poolName.name());
        leftEntry = false;
    }
    if (poolName.held())
        removeLeftovers(poolName.name());
}

void JackServer::stop()
{
    end();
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
        poolName.release(); // only now: the server that ran in the slot has ended
    }
}

JackServer* JackServerTest::server = nullptr;
std::string JackServerTest::skipReason;

void JackServerTest::SetUpTestSuite() { startSuiteServer({}); }

void JackServerTest::startSuiteServer(const std::vector<std::string>& serverOptions)
{
    server = new JackServer();
    skipReason.clear();
    if (!server->start(&skipReason, {}, serverOptions)) {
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
        OSTREL_JACK_UNAVAILABLE(skipReason);
}

} // namespace ostrel_test
