#pragma once
// Test helpers shared by every layer: a temporary folder that is removed afterwards, and a
// scoped redirect of HOME and the XDG folders into it.

#include <string>
#include <vector>
#include <utility>

namespace ostrel_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_MUSIC_DIR into a temporary folder for
// its lifetime and restores the old values afterwards.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    const std::string& path() const { return dir.path(); }

private:
    TempDir dir;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

// The absolute path of a file of the source tree, from its __FILE__: the compiler cache hands
// the compiler paths relative to the build folder, so __FILE__ may be relative.
std::string sourcePath(const std::string& file);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

} // namespace ostrel_test
