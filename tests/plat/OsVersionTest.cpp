/*
 * Checks how OsVersion turns a kernel release string into three numbers, each with its own error
 * code of 0 or EINVAL. A table of fixed strings covers the parser, and a second test compares
 * read() with the parsed uname release of the running machine.
 */
#include "plat/OsVersion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/utsname.h>

using ostrel_plat::OsVersion;

TEST(OsVersion, ParsesReleaseStrings) {
    struct Case {
        const char* release;
        uint32_t major, minor, bugFix;
        bool majorOk, minorOk, bugFixOk;
    };
    // A part that fails leaves itself and the parts after it at 0 with EINVAL, while earlier parts
    // stand: "6.x.1" gives 6 and two errors, and its 1 is not used. In "6.8-rc1" the dash ends the
    // second number, so there is no third.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0, true, true, true},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133, true, true, true},
        {"4.19.289", 4, 19, 289, true, true, true},
        {"6.8.0-rc3+", 6, 8, 0, true, true, true},
        {"6.8", 6, 8, 0, true, true, false},
        {"6.8-rc1", 6, 8, 0, true, true, false},
        {"6", 6, 0, 0, true, false, false},
        {"6.x.1", 6, 0, 0, true, false, false},
        {"", 0, 0, 0, false, false, false},
        {"linux", 0, 0, 0, false, false, false},
        {"-6.1.0", 0, 0, 0, false, false, false},
        {"99999999999.1.0", 0, 0, 0, false, false, false},  // does not fit: not a number
        {nullptr, 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const char* name = c.release ? c.release : "(null)";
        const OsVersion v = OsVersion::parse(c.release);
        EXPECT_EQ(v.major, c.major) << name;
        EXPECT_EQ(v.minor, c.minor) << name;
        EXPECT_EQ(v.bugFix, c.bugFix) << name;
        EXPECT_EQ(v.majorError, c.majorOk ? 0 : EINVAL) << name;
        EXPECT_EQ(v.minorError, c.minorOk ? 0 : EINVAL) << name;
        EXPECT_EQ(v.bugFixError, c.bugFixOk ? 0 : EINVAL) << name;
    }
}

TEST(OsVersion, ReadsTheRunningKernel) {
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    const OsVersion expected = OsVersion::parse(names.release);
    const OsVersion v = OsVersion::read();
    EXPECT_EQ(v.major, expected.major);
    EXPECT_EQ(v.minor, expected.minor);
    EXPECT_EQ(v.bugFix, expected.bugFix);
    // Only the major number has to parse here; the others just have to match what parse makes of
    // the same string.
    EXPECT_EQ(v.majorError, 0) << names.release;
    EXPECT_GE(v.major, 3u) << names.release;
}
