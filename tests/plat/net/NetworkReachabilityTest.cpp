// Reachability as the feedback upload logs it: the routing table read from its text form, the
// kernel's own route choice on this machine, and a child in a network namespace of its own,
// which has no route at all.
#include "plat/net/NetworkReachability.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ostrel_plat::NetworkReachability;

// Put before the rows of each table case, because the reader skips the first line without looking
// at what it holds.
const char* const kReachabilityRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkReachability, DefaultRoutesAreReadFromTheRouteTable)
{
    struct Case {
        const char* what;
        std::string rows;
        bool expected;
    };
    // A zero destination alone is not enough: the rows with flags 0002 and 0005 have one too, yet
    // the first is not up and the second carries a full mask. Both must give false.
    const Case cases[] = {
        {"a default route that is up", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"only a local network", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
        {"a default route that is down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"a host route to 0.0.0.0 is no default", "eth0\t00000000\t00000000\t0005\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n", false},
        {"the default after other rows",
         "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\nwlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
         true},
        {"cut and unreadable rows are skipped", "eth0\t00000000\nwlan0\tzz\t0\t0003\t0\t0\t0\tzz\t0\t0\t0\n", false},
        {"an empty table", "", false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the compared values are just booleans.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NetworkReachability::hasDefaultRoute(kReachabilityRouteHeader + c.rows), c.expected);
    }
    EXPECT_FALSE(NetworkReachability::hasDefaultRoute("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"))
        << "the first line is the header, whatever it holds";
    // A table that cannot be opened counts as no default route.
    EXPECT_FALSE(NetworkReachability::systemHasDefaultRoute("/nonexistent/route"));
}

TEST(NetworkReachability, TheKernelsRouteChoiceAgreesWithTheRouteTable)
{
    in_addr loopback{};
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
    // `inet_pton` leaves the address in network byte order, and `s_addr` is passed on unchanged.
    EXPECT_TRUE(NetworkReachability::routeExistsTo(loopback.s_addr));
    // Neither answer is fixed, as the machine running the test may be offline; the two just have
    // to match.
    EXPECT_EQ(NetworkReachability::connectedToNetwork(), NetworkReachability::systemHasDefaultRoute());
}

TEST(NetworkReachability, ANetworkNamespaceWithoutRoutesIsNotConnected)
{
    // `unshare` changes the calling process, so it runs in a child and the test process keeps its
    // own network. The child answers through its exit code: 0 for not connected, 1 for connected,
    // 77 when the namespace was refused.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is single-threaded, as a new user namespace requires.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(77);
        // `_exit` ends the child without running the exit handlers or flushing the output buffers
        // it inherited from the test runner.
        _exit(NetworkReachability::connectedToNetwork() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    // Has to come before the check for 0, or a machine that refuses the namespace would fail
    // instead of skipping.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine allows no network namespace of one's own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no route, no network";
}

} // namespace
