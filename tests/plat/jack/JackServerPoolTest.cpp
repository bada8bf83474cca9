// The test servers' name pool, with real servers and a second test process (the holder): a
// server that dies without unregistering gives its registry entry back to the next server
// started under its name, and two servers alive at once, of one process or of two, never share
// a name.

#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel_test::JackServer;
using ostrel_test::JackServerName;
using ostrel_test::PeerProcess;

// The names the holder printed, once it printed "holding" (empty before).
std::vector<std::string> jackPoolHeldNames(const PeerProcess& holder)
{
    std::stringstream lines(holder.output());
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line == "holding")
            return names;
        names.push_back(line);
    }
    return {};
}

// Starts the holder and waits until it holds its names; why it could not otherwise.
std::vector<std::string> jackPoolStartHolder(PeerProcess& holder, const char* what, int count, std::string* why)
{
    std::vector<std::string> names;
    if (!holder.start({JACK_SERVER_HOLDER, what, std::to_string(count)})) {
        *why = "cannot start the holder";
        return {};
    }
    ostrel_test::waitUntil([&] {
        names = jackPoolHeldNames(holder);
        return !names.empty() || holder.output().find("error:") != std::string::npos;
    }, 150000);
    if (names.empty())
        *why = "the holder holds nothing: " + holder.output();
    return names;
}

// Whether the server of that name answers with its ports.
bool jackPoolAnswers(const std::string& name)
{
    const ostrel_test::PeerResult lsp = ostrel_test::runPeer({"jack_lsp", "-s", name});
    return lsp.exitStatus == 0 && lsp.output.find("system:playback_1") != std::string::npos;
}

// A server that could not start because other servers fill JACK's registry is the machine's
// state, not a fault of the pool: the test is skipped then.
bool jackPoolRegistryFull(const std::string& why) { return why.find("Too many servers") != std::string::npos; }

bool jackPoolHaveJack()
{
    return ostrel_test::haveProgram("jackd") && ostrel_test::haveProgram("jack_wait") &&
           ostrel_test::haveProgram("jack_lsp");
}

// Four names held by the holder and four by this process are the whole pool; a ninth waits and
// gets one of the holder's as soon as the holder dies outright (SIGKILL: nothing of its own
// releases the locks, the kernel does).
TEST(JackServerPool, NamesOfTwoProcessesNeverCollideAndComeFreeWhenTheirHolderDies)
{
    PeerProcess holder;
    std::string why;
    const std::vector<std::string> theirs = jackPoolStartHolder(holder, "names", 4, &why);
    ASSERT_EQ(theirs.size(), 4u) << why;

    std::set<std::string> all(theirs.begin(), theirs.end());
    std::vector<std::unique_ptr<JackServerName>> ours;
    for (int i = 0; i < 4; ++i) {
        ours.push_back(std::make_unique<JackServerName>());
        ASSERT_TRUE(ours.back()->acquire(&why)) << why;
        all.insert(ours.back()->name());
    }
    EXPECT_EQ(all.size(), 8u);

    JackServerName ninth;
    EXPECT_FALSE(ninth.acquire(&why, 300));
    EXPECT_NE(why.find("held"), std::string::npos) << why;

    std::atomic<bool> ninthGotOne{false};
    std::thread waiter([&] {
        std::string waited;
        ninthGotOne = ninth.acquire(&waited, 30000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool ended = false;
    holder.signalAndWait(SIGKILL, 5000, &ended);
    waiter.join();
    holder.stop();
    ASSERT_TRUE(ninthGotOne);
    EXPECT_NE(std::find(theirs.begin(), theirs.end(), ninth.name()), theirs.end()) << ninth.name();
}

// Servers of two processes alive at once run under names of their own, and every one answers.
TEST(JackServerPool, ServersOfTwoProcessesRunUnderDifferentNames)
{
    if (!jackPoolHaveJack())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2)";
    PeerProcess holder;
    std::string why;
    const std::vector<std::string> theirs = jackPoolStartHolder(holder, "servers", 2, &why);
    if (theirs.empty() && jackPoolRegistryFull(why))
        GTEST_SKIP() << why;
    ASSERT_EQ(theirs.size(), 2u) << why;

    JackServer first;
    JackServer second;
    for (JackServer* server : {&first, &second}) {
        const bool started = server->start(&why);
        if (!started && jackPoolRegistryFull(why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(started) << why;
    }
    const std::set<std::string> all{theirs[0], theirs[1], first.name(), second.name()};
    EXPECT_EQ(all.size(), 4u);
    for (const std::string& name : all)
        EXPECT_TRUE(jackPoolAnswers(name)) << name;
    bool ended = false;
    EXPECT_EQ(holder.signalAndWait(SIGTERM, 30000, &ended), 0) << holder.output();
    holder.stop();
}

// A server killed outright starts again under its name, and more servers killed one after
// another than JACK's registry holds never fill it: each name's next start takes back the entry
// its dead server left.
TEST(JackServerPool, ServersKilledOutrightLeaveRoomForTheNext)
{
    if (!jackPoolHaveJack())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2)";
    std::string why;
    {
        JackServer server;
        if (!server.start(&why))
            GTEST_SKIP() << why;
        const std::string name = server.name();
        server.crash();
        EXPECT_FALSE(jackPoolAnswers(name));
        ASSERT_TRUE(server.startAgain(&why)) << why;
        EXPECT_EQ(server.name(), name);
        EXPECT_TRUE(jackPoolAnswers(name));
    }

    std::set<std::string> names;
    for (int round = 0; round < JackServerName::kPoolSize + 2; ++round) {
        JackServer server;
        ASSERT_TRUE(server.start(&why)) << "round " << round << ": " << why;
        names.insert(server.name());
        server.crash();
    }
    EXPECT_LE(names.size(), static_cast<size_t>(JackServerName::kPoolSize));

    // Each name once more, cleanly: no dead entry of ours stays behind to crowd out other
    // servers of this user.
    for (int round = 0; round < JackServerName::kPoolSize; ++round) {
        JackServer server;
        EXPECT_TRUE(server.start(&why)) << why;
    }
}

} // namespace
