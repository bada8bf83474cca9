#pragma once
// The LV2 scan's result kept on disk between starts: the records and lilv's lines of a scan,
// under the key the scanner makes from the search path and the fingerprint of its files. A
// start whose files are unchanged takes them from here instead of reading every plug-in's data
// files again (seconds with a few hundred plug-ins).
//
// One file, $XDG_CACHE_HOME/ostrel/lv2-scan, holding the last few scans of different search
// paths, newest first (a test program that boots with LV2_PATH set and one that boots without
// would otherwise push each other out). It is replaced whole through a temporary file and a
// rename, so several processes may write it at once: one of them wins, none sees half a file.
//
// The file is outside input: its size is bounded, every count and length is checked against
// what is left, and a checksum covers the whole; anything damaged, cut short or of another
// format is no cache at all (the scan reads the files and writes the cache anew).
//
// Threads: the dispatcher at start-up (file I/O; never the render thread).

#include "plat/lv2/Lv2PluginScanner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_plat {

struct Lv2ScanCacheEntry {
    std::string key;
    std::vector<Lv2PluginRecord> records;
    std::vector<std::string> libraryLines;
};

class Lv2ScanCache {
public:
    static constexpr const char* kFileName = "lv2-scan";
    // Raised whenever what an entry holds, or how the scanner makes its key, changes.
    static constexpr uint32_t kFormatVersion = 1;
    // Scans of this many different search paths are kept (a few hundred kilobytes each with a
    // few hundred plug-ins).
    static constexpr size_t kMaxEntries = 8;
    // A larger file is not read (a few hundred plug-ins take well under a megabyte).
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // The cache file's path; "" when no cache folder can be named.
    static std::string path();

    // The file's bytes for these entries (the first kMaxEntries of them).
    static std::string encode(const std::vector<Lv2ScanCacheEntry>& entries);
    // The entries of a file's bytes; false (and no entries) for anything but a whole, sound file
    // of this format.
    static bool decode(const std::string& bytes, std::vector<Lv2ScanCacheEntry>* entries);

    // The entry of `key` from the cache file; false when there is none (no file, a damaged one,
    // another key).
    static bool load(const std::string& key, Lv2ScanCacheEntry* entry);
    // Puts `entry` first in the cache file, keeping the other keys' newest entries; a scan that
    // found nothing and told nothing is not kept (it is cheap to make again, and would push a
    // costly one out). A cache that
    // cannot be written only costs the next start its time: the first failure of a process is
    // logged, none is reported otherwise. True when the file was written.
    static bool store(const Lv2ScanCacheEntry& entry);
};

} // namespace ostrel_plat
