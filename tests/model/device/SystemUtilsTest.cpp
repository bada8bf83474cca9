// The dispatcher's system information (the operating-system version from the real uname) and
// the once-per-cycle spin of its run loop, with a real UDP socket on the loopback address.

#include "base/BaseFixture.h"

#include "model/device/SystemUtils.h"
#include "plat/HostTime.h"
#include "plat/OsVersion.h"
#include "plat/RunLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace ostrel_base;
using ostrel_model::SystemUtils;
using ostrel_plat::HostTime;
using ostrel_plat::OsVersion;
using ostrel_plat::RunLoop;

namespace {

class SystemUtilsTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        dom.domain->setLogLevel(kLogPlain);
        utils = SystemUtils::create(mm());
        // Drops what creating the object logged, so the texts searched in a test come from its own
        // calls.
        logs.take();
    }
    SystemUtils* utils = nullptr;
};

TEST_F(SystemUtilsTest, StartsWithNoVersionAndOneGigabyte)
{
    EXPECT_EQ(utils->getTypeCode(), fourCC("sysu"));
    EXPECT_EQ(utils->getMajorVersion(), 0u);
    EXPECT_EQ(utils->getMinorVersion(), 0u);
    EXPECT_EQ(utils->getBugFixVersion(), 0u);
    EXPECT_EQ(utils->getTotalMemory(), 1.0);
    EXPECT_EQ(SystemUtils::cast(utils), utils);
}

TEST_F(SystemUtilsTest, ReadsTheRunningKernelsVersion)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0, patch = 0;
    // Three numbers are needed for a comparison: "6.8.0-45-generic" gives 6, 8 and 0 and the scan
    // stops at the dash, while a release such as "6.8" gives two and ends the test here.
    ASSERT_EQ(sscanf(names.release, "%u.%u.%u", &major, &minor, &patch), 3) << names.release;

    utils->readSystemVersion();
    EXPECT_EQ(utils->getMajorVersion(), major);
    EXPECT_EQ(utils->getMinorVersion(), minor);
    EXPECT_EQ(utils->getBugFixVersion(), patch);
    const std::string text = logs.take();
    // The line says "mac version" on whatever system the test runs, so the text has to stay as it
    // is.
    const std::string line = "SysUtils.readSystemVersion.. mac version: " + std::to_string(major) + "." +
                             std::to_string(minor) + "." + std::to_string(patch);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("version err"), std::string::npos) << text;
}

TEST_F(SystemUtilsTest, AFailedPartIsLoggedAndKeepsItsValue)
{
    // A release of one number only: minor and bug-fix cannot be read.
    utils->applySystemVersion(OsVersion::parse("6"));
    EXPECT_EQ(utils->getMajorVersion(), 6u);
    // These zeros are the values from creation, kept because the parts failed, not numbers that
    // were read.
    EXPECT_EQ(utils->getMinorVersion(), 0u);
    EXPECT_EQ(utils->getBugFixVersion(), 0u);
    std::string text = logs.take();
    EXPECT_EQ(text.find("SystemUtils: major version err"), std::string::npos);
    EXPECT_NE(text.find("SystemUtils: minor version err: " + std::to_string(EINVAL)), std::string::npos) << text;
    EXPECT_NE(text.find("SystemUtils: bug fix version err: " + std::to_string(EINVAL)), std::string::npos);
    // The summary line is logged even when parts failed, and it shows the values in force after
    // the call.
    EXPECT_NE(text.find("SysUtils.readSystemVersion.. mac version: 6.0.0"), std::string::npos);

    // Earlier numbers survive a later failure.
    utils->applySystemVersion(OsVersion::parse("5.10.3-rc1"));
    OsVersion failed;
    // A number comes along with an error on the same part. The error decides, so the 9 must not
    // replace the 5 read before.
    failed.major = 9;
    failed.majorError = EPERM;
    failed.minorError = EPERM;
    failed.bugFixError = EPERM;
    // The successful call before this also logged a summary ending in 5.10.3. Unless it is
    // dropped, the last check would find that line instead of the one from the failed call.
    logs.take();
    utils->applySystemVersion(failed);
    EXPECT_EQ(utils->getMajorVersion(), 5u);
    EXPECT_EQ(utils->getMinorVersion(), 10u);
    // The "-rc1" after the third number doesn't make the part fail: "5.10.3-rc1" counts as 5, 10
    // and 3.
    EXPECT_EQ(utils->getBugFixVersion(), 3u);
    text = logs.take();
    EXPECT_NE(text.find("SystemUtils: major version err: " + std::to_string(EPERM)), std::string::npos);
    EXPECT_NE(text.find("SysUtils.readSystemVersion.. mac version: 5.10.3"), std::string::npos);
}

// --- the dispatcher's run-loop spin ---

class ProbeSocket {
public:
    // The port is left at 0, so the kernel picks a free one and parallel runs don't collide.
    // getsockname then reads the chosen port into address, which is what a sender needs to reach
    // this socket.
    ProbeSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    }
    ~ProbeSocket() { close(fd); }
    int fd = -1;
    sockaddr_in address{};
};

TEST(DispatcherRunLoop, WithNothingReadyItReturnsAfterItsTimeLimit)
{
    const uint64_t start = HostTime::now();
    EXPECT_EQ(ostrel_model::runDispatcherRunLoop(), RunLoop::RunResult::kTimedOut);
    const double ms = HostTime::toMilliseconds(HostTime::now() - start);
    // The lower bound shows that the call waited instead of returning at once. The upper bound is
    // wide so that a busy machine doesn't fail the test.
    EXPECT_GE(ms, 4.0);
    EXPECT_LT(ms, 2000.0);
}

TEST(DispatcherRunLoop, AWaitingPacketIsHandledAndEndsTheSpin)
{
    ProbeSocket receiver;
    ProbeSocket sender;
    ASSERT_GE(receiver.fd, 0);
    std::string received;
    RunLoop& loop = RunLoop::current();
    // The callback runs inside a spin on this thread, so received needs no lock. It is captured by
    // reference, so the source must be removed before the string goes away.
    const RunLoop::SourceId id = loop.addFd(receiver.fd, POLLIN, [&](int fd, short) {
        char buf[64];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            received.assign(buf, size_t(n));
    });
    // The array has 13 bytes with its closing zero. The sizeof message - 1 below sends 12, so the
    // text received can be compared without a trailing zero.
    const char message[] = "/ostrel/ping";
    ASSERT_EQ(sendto(sender.fd, message, sizeof message - 1, 0, reinterpret_cast<sockaddr*>(&receiver.address),
                     sizeof receiver.address),
              ssize_t(sizeof message - 1));

    // The packet may take a moment to arrive; each spin ends at once when it is handled.
    RunLoop::RunResult result = RunLoop::RunResult::kTimedOut;
    // A spin that finds nothing waits out its limit, at least 4 ms by the test above, so 200 of
    // them give the packet 0.8 seconds or more. The loop stops at the first spin that handled it.
    for (int i = 0; i < 200 && result != RunLoop::RunResult::kHandledSource; ++i)
        result = ostrel_model::runDispatcherRunLoop();
    // Removed before the checks, while the socket and the captured string still exist; the loop
    // belongs to the thread and stays.
    loop.remove(id);
    EXPECT_EQ(result, RunLoop::RunResult::kHandledSource);
    EXPECT_EQ(received, "/ostrel/ping");
}

} // namespace
