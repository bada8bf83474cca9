#pragma once
// A temporary home folder for one test: HOME points into it and the XDG variables that the
// platform paths read are cleared (so the home-based defaults apply) until the test sets them.
// Every variable touched is restored when the object goes away.

#include "support/TestEnv.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace ostrel_plat_test {

class TempHome {
public:
    TempHome() {
        set("HOME", dir_.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR", "TMPDIR"}) unset(name);
    }
    ~TempHome() {
        for (const auto& [name, old] : saved_) {
            if (old) {
                setenv(name.c_str(), old->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& relative) const { return dir_.path() + "/" + relative; }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name) != 0) return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }

    ostrel_test::TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace ostrel_plat_test
