// The machine's facts: memory from meminfo files, the hardware address from an interface list,
// the kernel version.
#include "base/BaseFixture.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "plat/MachineInfo.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <net/if.h>
#include <sys/utsname.h>

namespace {

using ostrel_oc_ctl::ZCMainCtlr;
using ostrel_plat::NetInterfaceInfo;

// Checks the facts the controller reports about its machine: memory size, sample time, hardware
// address and kernel version. Where the source can be passed in, made-up meminfo files and
// interface lists cover the normal and the failing cases first. The real machine is then asked,
// with looser checks because its values are not known beforehand. The controllers are built with a
// null argument, as these methods need no booted application.
std::string writeFile(const ostrel_test::TempDir& dir, const char* name, const char* text)
{
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(ZCMainCtlrMachine, MemoryFromMeminfoAndTheDefaultsWhenItCannotBeRead)
{
    ostrel_test::TempDir dir;
    ostrel_test::LogCapture logs;
    ZCMainCtlr main(nullptr);
    // 16 GiB = 16777216 kB.
    main.lookupSystemMemoryStats(writeFile(dir, "normal", "MemTotal:       16777216 kB\nMemFree:         1000 kB\n"));
    EXPECT_FLOAT_EQ(main.getTotalSystemMemoryGigs(), 16.0f);
    // For this input the sample limit is a quarter of the total, 4 of 16.
    EXPECT_FLOAT_EQ(main.getMaxSampleMemoryGigs(), 4.0f);
    EXPECT_NE(logs.take().find("secPerMB: "), std::string::npos);

    // Three ways to fail: no MemTotal line, a MemTotal without a number, and no file at all.
    struct Case {
        const char* name;
        const char* text;  // null: the file is missing
    } broken[] = {{"no-total", "MemFree:  1000 kB\nCached: 20 kB\n"}, {"garbage", "MemTotal: lots\n"}, {"missing", nullptr}};
    for (const Case& c : broken) {
        const std::string path = c.text ? writeFile(dir, c.name, c.text) : dir.path() + "/nothing";
        // The controller still holds 16 and 4 from the good file, so a failed read must overwrite
        // them with the defaults and not just leave the values alone.
        main.lookupSystemMemoryStats(path);
        EXPECT_FLOAT_EQ(main.getTotalSystemMemoryGigs(), 1.0f) << c.name;
        EXPECT_FLOAT_EQ(main.getMaxSampleMemoryGigs(), 0.2f) << c.name;
        EXPECT_NE(logs.take().find("ERROR: Error calculating total memory: 0\n"), std::string::npos) << c.name;
    }
    // This machine's own file gives a real size.
    main.lookupSystemMemoryStats();
    EXPECT_GT(main.getTotalSystemMemoryGigs(), 0.1f);
}

TEST(ZCMainCtlrMachine, SecondsForSampleMegabytes)
{
    ostrel_test::LogCapture logs;
    ZCMainCtlr main(nullptr);
    const float seconds = main.secondsForSampleMB(100.0, 44100.0);
    // With 262144 samples to a megabyte, 44100 samples a second give 5.944308 seconds each, and
    // 100 megabytes about 594.43.
    EXPECT_NEAR(seconds, 100.0 * float(262144.0 / 44100.0), 1e-3);
    EXPECT_NE(logs.take().find("secPerMB: 5.944308 totalSec: 594.43"), std::string::npos);
}

TEST(ZCMainCtlrMachine, HardwareAddressOfTheFirstInterfaceUpNotLoopbackWithAnAddress)
{
    const std::vector<uint8_t> mac = {0x00, 0x1b, 0x63, 0xaa, 0xbb, 0xcc};
    const std::vector<uint8_t> other = {0x02, 0x42, 0xac, 0x11, 0x00, 0x02};
    struct Case {
        const char* what;
        std::vector<NetInterfaceInfo> list;
        const char* expected;
    } cases[] = {
        {"none", {}, "0"},
        {"loopback only", {{"lo", IFF_UP | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0}}}, "0"},
        {"down", {{"eth0", 0, mac}}, "0"},
        {"no link address", {{"tun0", IFF_UP, {}}}, "0"},
        {"zero address", {{"dummy0", IFF_UP, {0, 0, 0, 0, 0, 0}}}, "0"},
        {"first usable", {{"lo", IFF_UP | IFF_LOOPBACK, {}}, {"eth0", IFF_UP, mac}, {"eth1", IFF_UP, other}},
         "00.1b.63.aa.bb.cc"},
        {"skips a down one", {{"eth0", 0, mac}, {"eth1", IFF_UP | IFF_RUNNING, other}}, "02.42.ac.11.00.02"},
    };
    // The rejected lists each break one condition: up, not loopback, or having a non-zero link
    // address. With two usable entries the earlier one wins, and bytes are written as two
    // lower-case hex digits joined by dots.
    for (const Case& c : cases)
        EXPECT_EQ(ostrel_plat::primaryHardwareAddress(c.list), c.expected) << c.what;
    // The machine's own list answers an address of that form or "0".
    const QString own = ZCMainCtlr(nullptr).getPrimaryMacAddress();
    // Six bytes make five dots; longer link addresses have more, and a host without a usable
    // interface answers "0".
    EXPECT_TRUE(own == "0" || own.count('.') >= 5) << own.toStdString();
}

TEST(ZCMainCtlrMachine, KernelVersionAndProcessor)
{
    ZCMainCtlr main(nullptr);
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const QString version = main.macOsVersion();
    // Only the first two parts are compared, since a release such as 6.8.0-45-generic may carry a
    // suffix after the third number.
    EXPECT_TRUE(QString::fromLatin1(names.release).startsWith(version.section('.', 0, 1))) << version.toStdString();
    EXPECT_GT(main.macVersionMajor(), 2u);
    // Rebuilding the text from the three numbers shows that they agree with it and that no suffix
    // is kept.
    EXPECT_EQ(version, QString("%1.%2.%3").arg(main.macVersionMajor()).arg(main.macVersionMinor()).arg(main.macVersionBugFix()));
    EXPECT_EQ(ZCMainCtlr::macCpuType(), "Intel64");
}

} // namespace
