#pragma once
// Damage done to real audio files for the tests that read them: a file cut to fewer bytes (as
// `truncate` does), a WAVE header whose data chunk claims more bytes than follow, and one float
// sample overwritten in place (a NaN or an infinity). The files themselves are made with sox.

#include <iterator>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel_test {

// The file's bytes.
inline std::vector<char> damagedFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The offset of the size field of the WAVE file's "data" chunk (its samples start 4 bytes
// later); 0 when there is none.
inline size_t wavDataSizeOffset(const std::string& path)
{
    const std::vector<char> bytes = damagedFileBytes(path);
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | uint8_t(bytes[at + 4 + size_t(i)]);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            return at + 4;
        at += 8 + size + (size & 1u);
    }
    return 0;
}

// Cuts the file to its first `bytes` bytes.
inline void cutFileTo(const std::string& path, uint64_t bytes) { std::filesystem::resize_file(path, bytes); }

// Overwrites the file's bytes at `offset` with `data`, the rest unchanged.
inline void patchFileBytes(const std::string& path, size_t offset, const void* data, size_t n)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(offset));
    f.write(static_cast<const char*>(data), std::streamsize(n));
}

// The WAVE file's data chunk made to claim `bytes` bytes (little-endian, as WAVE stores it).
inline void claimWavDataBytes(const std::string& path, uint32_t bytes)
{
    const unsigned char le[4] = {uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), uint8_t(bytes >> 24)};
    patchFileBytes(path, wavDataSizeOffset(path), le, 4);
}

// Sample `index` (counted over the interleaved samples) of a 32-bit float WAVE file set to `v`.
inline void setWavFloatSample(const std::string& path, size_t index, float v)
{
    unsigned char le[4];
    std::memcpy(le, &v, 4); // the machines the tests run on are little-endian, as WAVE is
    patchFileBytes(path, wavDataSizeOffset(path) + 4 + index * 4, le, 4);
}

} // namespace ostrel_test
