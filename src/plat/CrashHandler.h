// CrashHandler: writes a crash report when the program dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or
// SIGABRT, so the next start can offer to send it. The report "<name>_<seconds>_<pid>.crash" in
// the folder given at installation holds the signal, the stack (backtrace_symbols_fd) and, under
// "Binary Images:", the process's memory map (/proc/self/maps). The signal is then raised again,
// so the process ends as it would have without the handler (a core file included).
//
// On the main thread the handler runs on an alternate stack (a stack overflow there still gets its
// report); other threads use their own stacks. It calls only
// async-signal-safe functions: every text it needs is prepared at installation. It is not
// installed in the sanitizer builds (their own reports come first) or when the environment sets
// OSTREL_NO_CRASH_HANDLER.
//
// Threads: install() once from the main thread at start-up; the handler runs on whatever thread
// crashed.
#pragma once

#include <string>

namespace ostrel_plat {

class CrashHandler {
public:
    // Answers whether the handler is in place; the folder must exist (it is not made here).
    static bool install(const std::string& folder, const char* programName = "Cadmora");
    static bool installed();
    // The report's file name for a time and process (the handler writes the same).
    static std::string reportName(const char* programName, long long seconds, int pid);
};

} // namespace ostrel_plat
