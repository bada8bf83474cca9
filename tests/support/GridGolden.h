#pragma once
// Hand-drawn pad grids for the grid-page tests: a text file of "page <name>" blocks, each 8
// rows of 8 pad values (row 0 at the top); lines starting with '#' are comments.

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ostrel_grid_test {

using GridPads = std::array<uint32_t, 64>;

inline std::map<std::string, GridPads> readGridGolden(const std::string& path)
{
    std::map<std::string, GridPads> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("page ", 0) != 0)
            continue;
        GridPads pads{};
        for (uint32_t i = 0; i < 64; ++i)
            in >> pads[i];
        out[line.substr(5)] = pads;
    }
    return out;
}

// Eight lines of eight values, for a readable difference when a page is drawn wrong.
inline std::string showGrid(const GridPads& pads)
{
    std::ostringstream s;
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            s << pads[r * 8 + c] << (c < 7 ? " " : "\n");
    return s.str();
}

} // namespace ostrel_grid_test
