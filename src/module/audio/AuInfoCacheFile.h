#pragma once
// The plug-in info cache "AuInfoCache.zmo" in the Support Files folder: a text object stream
// with the magic 'aui1', a FileHeader (200, 2000, 0, the build version) and one HashMap from
// reference string (String) to AudioUnitMeta, whose configuration lists hold the channel
// layouts the user chose for each plug-in. When a file holds several maps the last one wins.
//
// The map holds choices the user made one by one, so losing it to one bad read would be
// costly: a file with another magic, that the reader could not read cleanly or that holds no
// map is renamed to "<path>.damaged" (numbered when an earlier one is there) and left there
// untouched, and writing goes to a hidden temporary file beside it first, which replaces the
// file (through a link, keeping its mode) only once it was written and closed without an
// error. Entries of the map that are not a String key with an AudioUnitMeta value are dropped
// with a log line and the rest is kept.
//
// Usage by the dispatcher: readAuInfoCache at start-up; null means "none or damaged": make an
// empty HashMap of 511 buckets and write it. writeAuInfoCache again whenever the interface
// chooses an I/O configuration for a plug-in module type.
//
// Threads: the dispatcher; file I/O, so never the render thread.

#include "base/Object.h"
#include "model/files/SupportFile.h"

#include <cstdint>

namespace ostrel_base {
class FileHeader;
class HashMap;
class TextFileObjectInputStream;
}

namespace ostrel_model {

inline constexpr uint32_t kAuInfoCacheFileVersion = 200;
inline constexpr uint32_t kAuInfoCacheDispatcherVersion = 2000;
inline constexpr uint32_t kAuInfoCacheBuckets = 511;
inline constexpr const char* kAuInfoCacheDamagedSuffix = SupportFile::kDamagedSuffix;

// What reading a stream found.
struct AuInfoCacheRead {
    ostrel_base::HashMap* cache = nullptr;        // the last map of the stream, checked; or null
    ostrel_base::FileHeader* header = nullptr;    // the last file header, or null
    bool damaged = false;                         // wrong magic, a read error, or no map
};

// Reads a cache from a stream positioned at its start (magic first).
AuInfoCacheRead readAuInfoCacheStream(ostrel_base::TextFileObjectInputStream* in);

// The cache of the file at `path` (autoreleased), or null when there is none or it is damaged
// (the file is then set aside).
ostrel_base::HashMap* readAuInfoCache(ostrel_base::MemoryManager* mm, const char* path);
// The same at the usual place (CadmoFileUtils::getAuInfoCachePath).
ostrel_base::HashMap* readAuInfoCache(ostrel_base::MemoryManager* mm);

// Writes the cache to `path` through a temporary file. True when the file was replaced.
bool writeAuInfoCache(ostrel_base::MemoryManager* mm, ostrel_base::HashMap* cache, const char* path);
bool writeAuInfoCache(ostrel_base::MemoryManager* mm, ostrel_base::HashMap* cache);

} // namespace ostrel_model
