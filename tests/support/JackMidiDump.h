#pragma once
// What `jack_midi_dump -a` prints, read back: one event a line, its absolute frame, a colon,
// then its bytes in hex. Lines of any other form are skipped.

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

} // namespace ostrel_test
