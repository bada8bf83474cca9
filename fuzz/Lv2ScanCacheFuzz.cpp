// Feeds arbitrary bytes to the reader of the LV2 scan cache file: it never reads past the
// input, whatever it accepts is bounded (at most the entry limit, names within the scanner's
// limit, kinds the scanner makes, lines without line ends) and writes back to the very same
// bytes, and it accepts nothing else.
//
// The input's first byte picks how the bytes are used: (even) read as they are; (odd) the rest
// given the checksum it needs, so the fuzzer reaches the reading of counts and texts behind it.

#include "plat/lv2/Lv2ScanCache.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using ostrel_plat::Lv2PluginKind;
using ostrel_plat::Lv2PluginRecord;
using ostrel_plat::Lv2PluginScanner;
using ostrel_plat::Lv2ScanCache;
using ostrel_plat::Lv2ScanCacheEntry;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The file's checksum (64-bit FNV-1a over everything before it, stored little-endian).
void appendScanCacheChecksum(std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char(uint8_t(hash >> (8 * i))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        appendScanCacheChecksum(bytes);
    std::vector<Lv2ScanCacheEntry> entries;
    const bool accepted = Lv2ScanCache::decode(bytes, &entries);
    if (!accepted) {
        check(entries.empty());
        return 0;
    }
    check(entries.size() <= Lv2ScanCache::kMaxEntries);
    for (const Lv2ScanCacheEntry& entry : entries) {
        for (const Lv2PluginRecord& r : entry.records) {
            check(!r.uri.empty());
            check(r.name.size() <= Lv2PluginScanner::kMaxNameBytes);
            check(r.authorName.size() <= Lv2PluginScanner::kMaxNameBytes);
            check(uint32_t(r.kind) <= uint32_t(Lv2PluginKind::kGenerator));
        }
        for (const std::string& line : entry.libraryLines)
            check(line.find('\n') == std::string::npos);
    }
    check(Lv2ScanCache::encode(entries) == bytes);
    return 0;
}
