/*
 * Turns a fatal signal into a text report on disk, then lets the signal end the process as usual.
 * install() copies the folder and program name into fixed buffers, sets up the alternate stack and
 * only then registers onCrash for the signals in kSignals. onCrash uses those buffers without
 * checking them, builds the path and header in Line objects on its stack, and writes straight to
 * file descriptors. The order in install() matters: once the first sigaction succeeds, the handler
 * may run at any moment.
 */
#include "plat/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers through predefined macros, Clang through __has_feature, so both
// forms are tested.
#define OSTREL_CRASH_HANDLER_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OSTREL_CRASH_HANDLER_OFF 1
#endif
#endif

namespace ostrel_plat {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathMax = 4096;
// The larger locals of onCrash take about 13.5 KB with 8-byte pointers (two Lines, a 4096-byte
// buffer, 128 frame addresses), and backtrace() needs room on top of that.
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler reads, fixed before any crash.
char gFolder[kPathMax];
char gProgram[64];
std::atomic<bool> gInstalled{false};
// Set by the first crashing thread: a second crash while writing the report ends the process.
std::atomic<bool> gWriting{false};
alignas(16) char gAltStack[kAltStackSize];

// Async-signal-safe text building into a fixed buffer.
struct Line {
    // The 128 extra bytes cover what onCrash appends to the longest folder: "/", 63 name
    // characters, two "_", two numbers of at most 20 characters and ".crash" make 112, so the path
    // is never cut.
    char text[kPathMax + 128];
    size_t length = 0;
    // Text that does not fit is dropped; one byte stays reserved for the terminator.
    void add(const char* s)
    {
        while (*s && length + 1 < sizeof text) text[length++] = *s++;
        text[length] = 0;
    }
    void add(long long value)
    {
        char digits[24];
        size_t n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the most negative value from overflowing.
        unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        // Digits come out lowest first and are replayed backwards: 407 is held as 7, 0, 4. The
        // test at the end lets 0 still yield one digit.
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < sizeof digits);
        if (negative) add("-");
        while (n) {
            const char one[2] = {digits[--n], 0};
            add(one);
        }
    }
};

void writeAll(int fd, const char* data, size_t size)
{
    // A write may take only part of the data, so the rest is offered again; an error or a
    // zero-byte write ends the attempt instead of looping.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

[[maybe_unused]] void onCrash(int sig, siginfo_t*, void*)
{
    if (!gWriting.exchange(true)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        Line path;
        path.add(gFolder);
        path.add("/");
        path.add(gProgram);
        path.add("_");
        path.add(static_cast<long long>(now.tv_sec));
        path.add("_");
        path.add(static_cast<long long>(::getpid()));
        path.add(".crash");
        // O_EXCL refuses a name that already exists, links included. When the open fails the
        // report is skipped, but the signal is still raised below.
        const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Line head;
            head.add("Process: ");
            head.add(gProgram);
            head.add(" [");
            head.add(static_cast<long long>(::getpid()));
            head.add("]\nCrashed with signal ");
            head.add(static_cast<long long>(sig));
            head.add(" (");
            head.add(signalName(sig));
            head.add(")\n\nBacktrace:\n");
            // Written before the stack is walked, so the signal is already in the file if the
            // unwinding itself crashes.
            writeAll(fd, head.text, head.length);
            void* frames[128];
            const int count = ::backtrace(frames, 128);
            ::backtrace_symbols_fd(frames, count, fd);
            writeText(fd, "\nBinary Images:\n");
            // The stack lines hold run-time addresses; the map shows where each module was loaded,
            // which is needed to resolve them.
            const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
            if (maps >= 0) {
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(maps, buffer, sizeof buffer)) > 0) writeAll(fd, buffer, size_t(n));
                ::close(maps);
            }
            ::fsync(fd);
            ::close(fd);
        }
    }
    // The handler was reset on entry (SA_RESETHAND): the signal raised again on return (or the
    // faulting instruction run again) ends the process the default way.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

// Builds std::strings, which may allocate, so onCrash assembles the same name by hand; change both
// together.
std::string CrashHandler::reportName(const char* programName, long long seconds, int pid)
{
    return std::string(programName) + "_" + std::to_string(seconds) + "_" + std::to_string(pid) + ".crash";
}

bool CrashHandler::installed() { return gInstalled.load(); }

bool CrashHandler::install(const std::string& folder, const char* programName)
{
#ifdef OSTREL_CRASH_HANDLER_OFF
    (void)folder;
    (void)programName;
    return false;
#else
    if (std::getenv("OSTREL_NO_CRASH_HANDLER")) return false;
    // The ">=" tests leave room for the terminators that the copies below include.
    if (folder.empty() || folder.size() >= sizeof gFolder || std::strlen(programName) >= sizeof gProgram) return false;
    std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
    std::memcpy(gProgram, programName, std::strlen(programName) + 1);
    // backtrace() loads its unwinder on first use, which allocates: done here, not in the handler.
    void* warmUp[2];
    (void)::backtrace(warmUp, 2);
    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        if (::sigaction(sig, &action, nullptr) != 0) return false;
    // Stored last, so installed() answers true only after every signal has its handler.
    gInstalled.store(true);
    return true;
#endif
}

} // namespace ostrel_plat
