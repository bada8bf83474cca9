// The test servers' slots and names, with real servers and second test processes (holders):
// at most eight servers of these tests run at once and a ninth waits for a slot, every server
// has a name of its own, and no server, however it ended, leaves its entry in JACK's registry
// of running servers (which holds eight for the whole machine).

#include "support/BuildPaths.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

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
std::vector<std::string> jackPoolStartHolder(PeerProcess& holder, std::vector<std::string> args, std::string* why)
{
    std::vector<std::string> names;
    args.insert(args.begin(), ostrel_test::kJackServerHolderProgram);
    if (!holder.start(args)) {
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

// Whether a server of that name answers with its ports.
bool jackPoolAnswers(const std::string& name)
{
    const ostrel_test::PeerResult lsp = ostrel_test::runPeer({"jack_lsp", "-s", name});
    return lsp.exitStatus == 0 && lsp.output.find("system:playback_1") != std::string::npos;
}

// jackd and the peers the pool's tests use, or why they cannot run.
std::string jackPoolMissing()
{
    const std::string missing = ostrel_test::missingProgram({"jackd", "jack_wait", "jack_lsp"});
    return missing.empty() ? "" : missing + " is not installed (Debian package jackd2)";
}

// Four slots held by the holder and four by this process are all of them; a ninth waits and
// gets one of the holder's as soon as the holder dies outright (SIGKILL: nothing of its own
// releases the locks, the kernel does). Every name is new.
// The slots of a lock folder of the test's own (the runtime folder names it, and the holder
// inherits it): the test takes every slot, which the JACK tests running beside it hold too.
class PrivateSlotFolder {
public:
    PrivateSlotFolder()
    {
        if (const char* old = getenv("XDG_RUNTIME_DIR"))
            saved = old;
        hadOne = getenv("XDG_RUNTIME_DIR") != nullptr;
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    }
    ~PrivateSlotFolder()
    {
        if (hadOne)
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    ostrel_test::TempDir folder;
    std::string saved;
    bool hadOne = false;
};

TEST(JackServerPool, SlotsOfTwoProcessesNeverCollideAndComeFreeWhenTheirHolderDies)
{
    const PrivateSlotFolder ownSlots;
    PeerProcess holder;
    std::string why;
    const std::vector<std::string> theirs = jackPoolStartHolder(holder, {"names", "4"}, &why);
    ASSERT_EQ(theirs.size(), 4u) << why;

    std::set<std::string> names(theirs.begin(), theirs.end());
    std::set<int> slots;
    std::vector<std::unique_ptr<JackServerName>> ours;
    for (int i = 0; i < 4; ++i) {
        ours.push_back(std::make_unique<JackServerName>());
        ASSERT_TRUE(ours.back()->acquire(&why)) << why;
        names.insert(ours.back()->name());
        slots.insert(ours.back()->slot());
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(slots.size(), 4u);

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
    EXPECT_EQ(slots.count(ninth.slot()), 0u) << "slot " << ninth.slot() << " is held here already";
    EXPECT_EQ(names.count(ninth.name()), 0u) << ninth.name() << " was handed out before";
}

// Servers of two processes alive at once run under names of their own, and every one answers.
TEST(JackServerPool, ServersOfTwoProcessesRunUnderDifferentNames)
{
    if (const std::string missing = jackPoolMissing(); !missing.empty())
        OSTREL_JACK_UNAVAILABLE(missing);
    PeerProcess holder;
    std::string why;
    const std::vector<std::string> theirs = jackPoolStartHolder(holder, {"servers", "2"}, &why);
    ASSERT_EQ(theirs.size(), 2u) << why;

    JackServer first;
    JackServer second;
    ASSERT_TRUE(first.start(&why)) << why;
    ASSERT_TRUE(second.start(&why)) << why;
    const std::set<std::string> all{theirs[0], theirs[1], first.name(), second.name()};
    EXPECT_EQ(all.size(), 4u);
    for (const std::string& name : all)
        EXPECT_TRUE(jackPoolAnswers(name)) << name;
    bool ended = false;
    EXPECT_EQ(holder.signalAndWait(SIGTERM, 30000, &ended), 0) << holder.output();
    holder.stop();
    for (const std::string& name : theirs)
        EXPECT_FALSE(ostrel_test::jackRegistryHolds(name)) << name << " stopped and kept its registry entry";
}

// More servers than JACK's registry holds, killed outright one after another: each leaves a dead
// entry that the fixture takes back (a server of its name, started and stopped cleanly), so the
// registry never fills. A server killed outright also starts again under its own name.
TEST(JackServerPool, ServersKilledOutrightLeaveNothingInTheRegistry)
{
    if (const std::string missing = jackPoolMissing(); !missing.empty())
        OSTREL_JACK_UNAVAILABLE(missing);
    std::string why;
    {
        JackServer server;
        ASSERT_TRUE(server.start(&why)) << why;
        const std::string name = server.name();
        server.crash();
        EXPECT_FALSE(jackPoolAnswers(name));
        EXPECT_TRUE(ostrel_test::jackRegistryHolds(name)) << "SIGKILL left no entry: nothing is tested below";
        ASSERT_TRUE(server.startAgain(&why)) << why;
        EXPECT_EQ(server.name(), name);
        EXPECT_TRUE(jackPoolAnswers(name));
    }

    std::set<std::string> names;
    for (int round = 0; round < JackServerName::kPoolSize + 2; ++round) {
        std::string name;
        {
            JackServer server;
            ASSERT_TRUE(server.start(&why)) << "round " << round << ": " << why;
            name = server.name();
            server.crash();
        }
        EXPECT_FALSE(ostrel_test::jackRegistryHolds(name)) << "round " << round << ": " << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(JackServerName::kPoolSize + 2)) << "a name came twice";
}

// A server that died outright outside any fixture (its test process and it killed at once)
// leaves a dead entry under a name nobody starts again: reclaiming frees it.
TEST(JackServerPool, ADeadEntryOfAnotherServerIsReclaimed)
{
    if (const std::string missing = jackPoolMissing(); !missing.empty())
        OSTREL_JACK_UNAVAILABLE(missing);
    // A slot for the orphan, so that it counts like any server of these tests; a name of no
    // fixture's (theirs are taken back by the fixture that started them).
    JackServerName slot;
    std::string why;
    ASSERT_TRUE(slot.acquire(&why)) << why;
    const std::string name = "ostrel-orphan-" + std::to_string(getpid());
    PeerProcess orphan;
    ASSERT_TRUE(orphan.start({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"}));
    ASSERT_TRUE(ostrel_test::waitUntil([&] { return jackPoolAnswers(name); }, 15000)) << orphan.output();
    bool ended = false;
    orphan.signalAndWait(SIGKILL, 5000, &ended);
    ASSERT_TRUE(ended);
    const std::vector<std::string> dead = ostrel_test::deadJackServerEntries();
    ASSERT_NE(std::find(dead.begin(), dead.end(), name), dead.end()) << "SIGKILL left no entry";

    EXPECT_GE(ostrel_test::reclaimDeadJackServers(), 1);
    EXPECT_FALSE(ostrel_test::jackRegistryHolds(name));
}

// Twelve test processes want a server at once, four more than there are slots: the last ones
// wait until a slot comes free, and every one of them runs its server.
TEST(JackServerPool, MoreServersAtOnceThanSlotsWaitTheirTurn)
{
    if (const std::string missing = jackPoolMissing(); !missing.empty())
        OSTREL_JACK_UNAVAILABLE(missing);
    constexpr int kProcesses = JackServerName::kPoolSize + 4;
    std::vector<std::unique_ptr<PeerProcess>> holders;
    for (int i = 0; i < kProcesses; ++i) {
        holders.push_back(std::make_unique<PeerProcess>());
        ASSERT_TRUE(holders.back()->start({ostrel_test::kJackServerHolderProgram, "servers", "1", "1500"}));
    }
    std::set<std::string> names;
    for (auto& holder : holders) {
        bool ended = false;
        const int code = holder->signalAndWait(0, 240000, &ended);
        const std::string output = holder->stop();
        EXPECT_TRUE(ended && code == 0) << output;
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> l;
            std::stringstream in(output);
            for (std::string line; std::getline(in, line);)
                l.push_back(line);
            return l;
        }();
        ASSERT_FALSE(lines.empty()) << output;
        names.insert(lines.front());
        EXPECT_FALSE(ostrel_test::jackRegistryHolds(lines.front())) << lines.front();
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kProcesses));
}

} // namespace
