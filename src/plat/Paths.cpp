#include "plat/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_plat {

namespace {

// Base-directory variables must hold absolute paths; anything else is ignored, as the XDG rules say.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::string();
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder (not a link) of this user that nobody else may enter or change.
bool isPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The runtime folder itself may be reached through a link; what counts is what it names.
bool isPrivateRuntimeFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The value of one user-dirs.dirs line: a double-quoted string with backslash escapes.
bool readQuoted(const std::string& line, size_t pos, std::string* out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    out->clear();
    for (size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c == '\\' && i + 1 < line.size()) {
            out->push_back(line[++i]);
        } else {
            out->push_back(c);
        }
    }
    return false;  // no closing quote
}

}  // namespace

std::string Paths::join(const std::string& a, const std::string& b) {
    if (a.empty()) return std::string();
    if (b.empty()) return a;
    if (a.back() == '/' && b.front() == '/') return a + b.substr(1);
    if (a.back() == '/' || b.front() == '/') return a + b;
    return a + "/" + b;
}

std::string Paths::homeFolder() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::string();
}

std::string Paths::xdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string folder = absoluteEnv(variable);
    if (!folder.empty()) return folder;
    return join(homeFolder(), fallbackBelowHome);
}

std::string Paths::applicationSupportFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string Paths::makerSupportFolder() {
    return join(applicationSupportFolder(), kMakerFolderName);
}

std::string Paths::productSupportFolder() {
    return join(makerSupportFolder(), kProductFolderName);
}

std::string Paths::configHomeFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string Paths::configFolder() {
    return join(configHomeFolder(), kConfigFolderName);
}

std::string Paths::cacheHomeFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string Paths::cacheFolder() {
    return join(cacheHomeFolder(), kConfigFolderName);
}

std::string Paths::logsFolder() {
    return join(makerSupportFolder(), kLogsFolderName);
}

std::string Paths::musicFolder() {
    std::string music = absoluteEnv("XDG_MUSIC_DIR");
    if (!music.empty()) return music;
    const std::string home = homeFolder();
    if (home.empty()) return std::string();
    music = musicFolderFromUserDirs(home);
    if (!music.empty()) return music;
    return join(home, "Music");
}

// The xdg-user-dirs file: lines like XDG_MUSIC_DIR="$HOME/Music". Only "$HOME/..." and absolute
// values are taken; a value equal to the home folder means the folder is switched off there.
std::string Paths::musicFolderFromUserDirs(const std::string& home) {
    const std::string configHome = configHomeFolder();
    if (configHome.empty()) return std::string();
    std::ifstream in(join(configHome, "user-dirs.dirs"));
    static const std::string kKey = "XDG_MUSIC_DIR=";
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos || line.compare(pos, kKey.size(), kKey) != 0) continue;
        std::string value;
        if (!readQuoted(line, pos + kKey.size(), &value)) continue;
        std::string path;
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            path = home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            path = value;
        } else {
            continue;
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        found = path;  // the last assignment wins, as it would in a shell
    }
    if (found == home) return std::string();
    return found;
}

std::string Paths::temporaryFolder() {
    std::string tmp = absoluteEnv("TMPDIR");
    if (!tmp.empty() && isFolder(tmp)) return tmp;
    return "/tmp";
}

std::string Paths::userTemporaryFolder() {
    const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && isPrivateRuntimeFolder(runtime)) {
        const std::string ours = join(runtime, kConfigFolderName);
        if (mkdir(ours.c_str(), 0700) == 0 || errno == EEXIST) {
            if (isPrivateFolder(ours)) return ours;
        }
    }
    return madeTemporaryFolder();
}

// One folder per process (and per temporary folder it was made in), kept while it stays ours.
std::string Paths::madeTemporaryFolder() {
    static std::mutex lock;
    static std::string madeIn;
    static std::string made;
    const std::string base = temporaryFolder();
    std::lock_guard<std::mutex> guard(lock);
    if (!made.empty() && madeIn == base && isPrivateFolder(made)) return made;
    std::string pattern = join(base, "ostrel-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    madeIn = base;
    made = pattern;
    return made;
}

bool Paths::ensureFolder(const std::string& path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (isFolder(path)) return true;
    // Walk down from the top, making each missing level; a level made meanwhile by someone else
    // (EEXIST) is fine as long as it is a folder.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    if (!isFolder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace ostrel_plat
