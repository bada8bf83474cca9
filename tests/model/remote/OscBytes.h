#pragma once
// Builds OSC datagrams byte by byte for the tests: padded strings, big-endian numbers, and
// bundles of finished messages.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel_osc_test {

struct OscBytes {
    std::vector<uint8_t> bytes;

    OscBytes& str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        const size_t padded = (s.size() + 4) & ~size_t(3);
        bytes.resize(bytes.size() + (padded - s.size()), 0);
        return *this;
    }
    OscBytes& u32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(v >> shift));
        return *this;
    }
    OscBytes& f32(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        return u32(bits);
    }
    OscBytes& f64(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        return u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
    }
    OscBytes& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // A bundle header with an immediate time tag.
    static OscBytes bundle() { return OscBytes().str("#bundle").u32(0).u32(1); }
    // Appends one bundle element: its size, then its bytes.
    OscBytes& element(const OscBytes& packet)
    {
        u32(uint32_t(packet.bytes.size()));
        return raw(packet.bytes);
    }
    const uint8_t* data() const { return bytes.data(); }
    uint32_t size() const { return uint32_t(bytes.size()); }
};

} // namespace ostrel_osc_test
