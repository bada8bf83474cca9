// OsVersion: the operating-system (kernel) version as three numbers, read from uname().
// Any non-real-time thread; makes a system call.
#pragma once

#include <cstdint>

namespace ostrel_plat {

// Each number comes with its own error code (0 when it was read), so a caller can report the
// parts it could not get and still use the others; a number that could not be read is 0.
struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t bugFix = 0;
    int majorError = 0;
    int minorError = 0;
    int bugFixError = 0;

    // Parses a release string such as "6.1.0-18-amd64": the leading dot-separated numbers.
    // A missing or unreadable part gets EINVAL; parsing stops at the first part that fails.
    static OsVersion parse(const char* release);

    // The running system's version; when uname() itself fails, all three errors are its errno.
    static OsVersion read();
};

}  // namespace ostrel_plat
