// Compiled into every test program: a test that crashes says where. Test output goes to a
// pipe under CTest, where stdout is fully buffered and a fatal signal loses what the test had
// printed, and a crash would otherwise leave only "SEGFAULT" in the log. stdout is line
// buffered from the start, and a fatal signal prints the stack before the default action
// ends the process (and dumps core where the machine keeps cores).
//
// The sanitizer builds print their own reports: nothing is installed there.

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_CRASH_REPORT_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OSTREL_CRASH_REPORT_OFF 1
#endif
#endif

namespace {

#ifndef OSTREL_CRASH_REPORT_OFF
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char crashReportStack[64 * 1024];

void crashReportWrite(const char* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    const ssize_t written = write(STDERR_FILENO, text, n);
    (void)written;
}

void crashReportHandler(int signal)
{
    crashReportWrite("\n*** the test program received a fatal signal: ");
    crashReportWrite(strsignal(signal) ? strsignal(signal) : "?");
    crashReportWrite("; its stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // The default action ends the process with the same signal, as CTest expects.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

struct CrashReportInstaller {
    CrashReportInstaller()
    {
        setvbuf(stdout, nullptr, _IOLBF, 0);
        // backtrace() loads its unwinder on first use: done here, not in the handler.
        void* frame[1];
        backtrace(frame, 1);
        stack_t stack{};
        stack.ss_sp = crashReportStack;
        stack.ss_size = sizeof crashReportStack;
        sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_handler = &crashReportHandler;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            sigaction(signal, &action, nullptr);
    }
};

const CrashReportInstaller crashReportInstaller;
#endif

} // namespace
