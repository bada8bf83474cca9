#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostrel_test {

std::string sourcePath(const std::string& file)
{
    if (!file.empty() && file.front() == '/' && std::filesystem::exists(file))
        return file;
    const size_t at = file.rfind("/tests/");
    const std::string rel = file.rfind("tests/", 0) == 0 ? file : at == std::string::npos ? file : file.substr(at + 1);
    return std::string(OSTREL_SOURCE_DIR) + "/" + rel;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

ScopedHome::ScopedHome()
{
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR"};
    for (const char* name : names) {
        const char* old = getenv(name);
        saved.push_back({name, {old != nullptr, old ? old : ""}});
    }
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "/.local/share").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (dir.path() + "/Music").c_str(), 1);
}

ScopedHome::~ScopedHome()
{
    for (auto& [name, value] : saved) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace ostrel_test
