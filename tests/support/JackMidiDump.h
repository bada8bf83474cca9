#pragma once
// What `jack_midi_dump -a` prints, read back: one event a line, its absolute frame, a colon,
// then its bytes in hex. Lines of any other form are skipped.

#include "plat/MidiOutputPort.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_test {

struct DumpedMidi {
    uint64_t frame;
    std::vector<uint32_t> bytes;
};

inline std::vector<DumpedMidi> parseJackMidiDump(const std::string& output)
{
    std::vector<DumpedMidi> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
            continue;
        DumpedMidi d;
        d.frame = std::stoull(line.substr(0, colon));
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word && word.size() == 2 && isxdigit(uint8_t(word[0])) && isxdigit(uint8_t(word[1])))
            d.bytes.push_back(uint32_t(std::stoul(word, nullptr, 16)));
        if (!d.bytes.empty())
            events.push_back(d);
    }
    return events;
}

// A system-exclusive message (non-commercial id) no test sends, and how the monitor prints it.
inline constexpr uint8_t kDumpMarker[] = {0xF0, 0x7D, 0x6F, 0x73, 0x74, 0xF7};
inline constexpr const char* kDumpMarkerText = "f0 7d 6f 73 74 f7";

// Stops the monitor once it has printed everything that reached it, and returns its output
// without the marker. jack_midi_dump prints from its own thread, which can trail the process
// cycles by a long way on a loaded machine, and drops what it has not printed yet when it is
// stopped; so a marker is sent after everything else through `out` (the path to the monitor,
// written at the next cycle) and the monitor is stopped only after it has printed the marker.
// The marker goes out in real time, where a cycle the monitor is late for is lost to it, so it
// is sent again every 200 ms until it shows.
inline std::string stopJackMidiDump(PeerProcess& monitor, ostrel_plat::MidiOutputPort& out)
{
    bool marked = false;
    for (int tries = 0; tries < 100 && !marked; ++tries) {
        out.send(kDumpMarker, sizeof kDumpMarker, 0);
        marked = waitUntil([&] { return monitor.output().find(kDumpMarkerText) != std::string::npos; }, 200);
    }
    std::string output = monitor.stop();
    EXPECT_TRUE(marked) << "the monitor never printed the marker sent after the test's events; it printed:\n"
                        << output;
    // The monitor's printing thread fell behind and it dropped events: the count is wrong.
    EXPECT_EQ(std::string::npos, output.find("ringbuffer was full"))
        << "the monitor dropped events it could not queue";
    std::string kept;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(kDumpMarkerText) == std::string::npos)
            kept += line + "\n";
    return kept;
}

} // namespace ostrel_test
