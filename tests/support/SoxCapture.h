#pragma once
// Recordings of JACK ports by jack_rec and their reading by sox, for the tests that judge what
// the system plays by ear: pitch from a channel's samples, levels from sox's `stat`.

#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel_test {

// Records `ports` for `seconds` into the WAV file `path` and returns the path. jack_rec hands
// the samples to its disk thread through a ring and drops what does not fit when that thread
// falls behind (a loaded machine); a recording with such gaps measures a wrong pitch, so it is
// made again (five tries).
inline std::string recordJackPorts(const std::string& path, double seconds, const std::vector<std::string>& ports)
{
    std::vector<std::string> argv = {"jack_rec", "-f", path, "-d", std::to_string(seconds), "-b", "32"};
    argv.insert(argv.end(), ports.begin(), ports.end());
    for (int attempt = 0;; ++attempt) {
        const PeerResult r = runJackPeer(argv, int(seconds * 1000) + 20000);
        const bool overran = r.output.find("overruns") != std::string::npos;
        if (!overran || attempt == 4) {
            EXPECT_EQ(0, r.exitStatus) << r.output;
            EXPECT_FALSE(overran) << r.output;
            return path;
        }
        std::fprintf(stderr, "recording again: %s", r.output.c_str());
    }
}

// Channel `c` (1-based) of a recording as floats, decoded by sox; `trim` adds sox's trim effect
// arguments (e.g. "0.25" leaves out the first quarter second).
inline std::vector<float> soxChannel(const std::string& path, uint32_t c, const std::string& trim = "")
{
    const std::string raw = path + "." + std::to_string(c) + ".f32";
    std::string command = "sox '" + path + "' -t f32 '" + raw + "' remix " + std::to_string(c);
    if (!trim.empty())
        command += " trim " + trim;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> v;
    float x;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        v.push_back(x);
    return v;
}

// sox's `stat` figure `what` ("RMS     amplitude", "Maximum amplitude", ...) of channel `c`
// after the sox effects `effects` (e.g. "trim 0.25"); -1 when sox gives none.
inline double soxStat(const std::string& path, uint32_t c, const std::string& effects, const std::string& what)
{
    const std::string command =
        "sox '" + path + "' -n remix " + std::to_string(c) + " " + effects + " stat 2>&1";
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            text += buf;
        pclose(p);
    }
    const size_t at = text.find(what + ":");
    EXPECT_NE(std::string::npos, at) << command << "\n" << text;
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + what.size() + 1));
}

} // namespace ostrel_test
