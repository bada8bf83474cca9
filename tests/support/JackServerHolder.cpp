// A second test process for the tests of the test servers' slots and names:
//   test_jack_server_holder names N [MS]     takes N slots (with their names)
//   test_jack_server_holder servers N [MS]   starts N servers, each in a slot
// prints each name on a line of its own, then "holding", and holds them until SIGTERM, or for
// MS milliseconds when given (then stops its servers and ends with 0), or until it is killed.
// On a failure it prints "error: <why>" and ends with 1.
#include "support/JackServer.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t holderStopAsked = 0;

void holderOnTerm(int) { holderStopAsked = 1; }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s names|servers COUNT [HOLD_MS]\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    const int count = std::atoi(argv[2]);
    const int holdMs = argc == 4 ? std::atoi(argv[3]) : -1;
    // A handler rather than a blocked signal: the servers started below inherit the signal
    // mask, and a blocked SIGTERM would keep them from ending with their parent.
    struct sigaction action {};
    action.sa_handler = holderOnTerm;
    sigaction(SIGTERM, &action, nullptr);

    std::vector<std::unique_ptr<ostrel_test::JackServerName>> names;
    std::vector<std::unique_ptr<ostrel_test::JackServer>> servers;
    for (int i = 0; i < count; ++i) {
        std::string why;
        std::string name;
        if (what == "names") {
            names.push_back(std::make_unique<ostrel_test::JackServerName>());
            if (names.back()->acquire(&why))
                name = names.back()->name();
        } else {
            servers.push_back(std::make_unique<ostrel_test::JackServer>());
            if (servers.back()->start(&why))
                name = servers.back()->name();
        }
        if (name.empty()) {
            std::printf("error: %s\n", why.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
        std::fflush(stdout);
    }
    std::printf("holding\n");
    std::fflush(stdout);
    for (int held = 0; !holderStopAsked && (holdMs < 0 || held < holdMs); held += 20)
        usleep(20000);
    return 0;
}
