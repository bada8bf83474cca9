#pragma once
// A virtual X display of a test's own: Xvfb on a free display number (the server picks it and
// tells it through a pipe), 1280 x 800 x 24, no TCP. Ended by its process id when the fixture
// goes. Tests skip with the reason when Xvfb is not installed.

#include <string>
#include <sys/types.h>

namespace ostrel_test {

class XvfbDisplay {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    XvfbDisplay() = default;
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Whether an Xvfb program is on the PATH.
    static bool available();
    // Starts the server and waits until it names its display; false with the reason otherwise.
    bool start(std::string* why);
    void stop();
    // ":N" once started.
    const std::string& name() const { return display; }

private:
    pid_t pid = -1;
    std::string display;
};

} // namespace ostrel_test
