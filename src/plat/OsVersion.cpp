/*
 * Splits a kernel release string into up to three numbers, each with its own error slot. read()
 * takes the string from uname() and hands it to parse(), which ignores whatever follows the third
 * number.
 */
#include "plat/OsVersion.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/utsname.h>

namespace ostrel_plat {

OsVersion OsVersion::parse(const char* release) {
    OsVersion v;
    uint32_t* numbers[3] = {&v.major, &v.minor, &v.bugFix};
    int* errors[3] = {&v.majorError, &v.minorError, &v.bugFixError};
    const char* p = release != nullptr ? release : "";
    const char* end = p + std::strlen(p);
    bool failed = false;
    // Once failed is set, the remaining turns only record EINVAL: "6.1-rc2" gives 6 and 1, finds
    // no dot after the 1, and marks bugFix.
    for (int i = 0; i < 3; ++i) {
        if (!failed) {
            uint32_t value = 0;
            auto [next, ec] = std::from_chars(p, end, value);
            // A number too large for uint32_t also fails here, leaving its field at 0.
            if (ec == std::errc()) {
                *numbers[i] = value;
                p = next;
                if (i < 2) {
                    if (p < end && *p == '.') {
                        ++p;
                    } else {
                        failed = true;  // "6" or "6-rc1": no further parts
                    }
                }
                continue;
            }
            failed = true;
        }
        *errors[i] = EINVAL;
    }
    return v;
}

OsVersion OsVersion::read() {
    utsname names;
    if (uname(&names) != 0) {
        const int error = errno;
        OsVersion v;
        v.majorError = v.minorError = v.bugFixError = error;
        return v;
    }
    return parse(names.release);
}

}  // namespace ostrel_plat
