// Feeds arbitrary text to the check of the files a unit state names (a preset file beside a
// project is outside input): the check never reads past the text, and a path it makes plain is
// absolute and holds no ".", ".." or empty part. A state it lets through names no file outside
// the folders given when those folders are the only roots.

#include "plat/lv2/Lv2StatePaths.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool plain(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path == "/")
        return true;
    return path.back() != '/' && path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
           path.find("/../") == std::string::npos && path.compare(path.size() - 2, 2, "/.") != 0 &&
           (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(plain(ostrel_plat::lv2PlainPath(text, "/media/Song.media")));
    std::string error;
    const bool inside = ostrel_plat::lv2StatePathsInside(text, {"/media/Song.media", "/usr/lib/lv2/x.lv2"}, &error);
    check(inside == error.empty());
    // A state that names no file is let through whatever the roots.
    if (inside)
        check(ostrel_plat::lv2StatePathsInside(text, {"/media/Song.media", "/usr/lib/lv2/x.lv2", "/"}, nullptr));
    return 0;
}
