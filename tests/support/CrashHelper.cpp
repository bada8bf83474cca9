// A tiny program that installs the crash handler into the folder named by its first argument and
// then dies of the signal its second argument names ("segv" or "abort"). Tests start it to get a
// real crash report written by a real crash.
#include "plat/CrashHandler.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Kept out of line so the stack shows a frame of this program.
__attribute__((noinline)) void crashNow(bool abortInstead)
{
    if (abortInstead) std::abort();
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    if (!ostrel_plat::CrashHandler::install(argv[1])) {
        std::fprintf(stderr, "crash handler not installed\n");
        return 3;
    }
    crashNow(argc > 2 && std::strcmp(argv[2], "abort") == 0);
    return 0;
}
