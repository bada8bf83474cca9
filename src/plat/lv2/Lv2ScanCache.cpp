/*
 * Turns scan results into one flat byte string and back, and moves that string to and from the
 * cache file. The layout is a magic, a format version, an entry count, the entries and a checksum
 * over all bytes before it. encode and decode go through the fields in the same order, so the two
 * must change together. load decodes the file and looks for a key; store decodes the old file
 * first, so that other keys' entries survive the replacement.
 */
#include "plat/lv2/Lv2ScanCache.h"

#include "plat/AtomicFile.h"
#include "plat/Paths.h"
#include "plat/PlatLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_plat {

namespace {

constexpr char kScanCacheMagic[8] = {'O', 'S', 'T', 'L', 'V', '2', 'S', 'C'};

// FNV-1a, 64 bits: enough to tell a damaged file from a sound one (not a guard against forgery;
// the file is the user's own and only ever gives what a scan of the user's files would).
uint64_t scanCacheChecksum(const char* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        // The cast keeps a byte above 127 from being sign-extended into the upper hash bits where
        // char is signed.
        hash ^= uint8_t(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

class ScanCacheWriter {
public:
    // Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
    void u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(uint8_t(value >> (8 * i))));
    }
    void u64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(char(uint8_t(value >> (8 * i))));
    }
    // The length goes ahead as 64 bits, so a text may hold any byte and an empty one still takes
    // 8; decode's minimum sizes rest on that.
    void text(const std::string& value)
    {
        u64(value.size());
        out += value;
    }
    std::string out;
};

// Walks over bytes it does not own, so the buffer must outlive it. Decoding has to stop at the
// first false: a failed text() may already have passed over its length.
class ScanCacheReader {
public:
    ScanCacheReader(const char* data, size_t size) : at(data), left(size) {}
    bool u32(uint32_t* value)
    {
        if (left < 4)
            return false;
        *value = 0;
        for (int i = 0; i < 4; ++i)
            *value |= uint32_t(uint8_t(at[i])) << (8 * i);
        at += 4;
        left -= 4;
        return true;
    }
    bool u64(uint64_t* value)
    {
        if (left < 8)
            return false;
        *value = 0;
        for (int i = 0; i < 8; ++i)
            *value |= uint64_t(uint8_t(at[i])) << (8 * i);
        at += 8;
        left -= 8;
        return true;
    }
    bool text(std::string* value)
    {
        uint64_t size = 0;
        if (!u64(&size) || size > left)
            return false;
        value->assign(at, size_t(size));
        at += size;
        left -= size_t(size);
        return true;
    }
    // A count of items each at least `minBytes` long: never more than what is left could hold.
    bool count(uint32_t* value, size_t minBytes)
    {
        // Dividing avoids the overflow that multiplying the count could bring. With 100 bytes left
        // and 40 per record, 2 is accepted and 3 refused, before the caller sizes a vector by it.
        return u32(value) && *value <= left / minBytes;
    }
    size_t remaining() const { return left; }

private:
    const char* at;
    size_t left;
};

bool readScanCacheFile(const std::string& path, std::string* bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Asked of the open descriptor, not the path, so the answer holds for the file read below even
    // if a rename replaces the path meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              uint64_t(st.st_size) <= Lv2ScanCache::kMaxFileBytes;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
            // An interrupted read is tried again. End of file and real errors both leave the loop,
            // and the result is still true: decode judges whether the bytes are whole.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // A file that shrank meanwhile is cut short: the checksum then fails.
        bytes->resize(got);
    }
    close(fd);
    return ok;
}

} // namespace

std::string Lv2ScanCache::path()
{
    return Paths::join(Paths::cacheFolder(), kFileName);
}

// Writes the entries without decode's checks. A single empty URI, name over kMaxNameBytes or
// library line holding a newline would make decode refuse the whole file, so entries must keep
// those limits beforehand.
std::string Lv2ScanCache::encode(const std::vector<Lv2ScanCacheEntry>& entries)
{
    ScanCacheWriter w;
    w.out.append(kScanCacheMagic, sizeof kScanCacheMagic);
    w.u32(kFormatVersion);
    const size_t count = std::min(entries.size(), kMaxEntries);
    w.u32(uint32_t(count));
    for (size_t e = 0; e < count; ++e) {
        const Lv2ScanCacheEntry& entry = entries[e];
        w.text(entry.key);
        w.u32(uint32_t(entry.records.size()));
        for (const Lv2PluginRecord& r : entry.records) {
            w.text(r.uri);
            w.text(r.name);
            w.text(r.authorName);
            w.u32(uint32_t(r.kind));
            w.u32(r.hasVersion ? 1 : 0);
            w.u32(uint32_t(r.minorVersion));
            w.u32(uint32_t(r.microVersion));
        }
        w.u32(uint32_t(entry.libraryLines.size()));
        for (const std::string& line : entry.libraryLines)
            w.text(line);
    }
    w.u64(scanCacheChecksum(w.out.data(), w.out.size()));
    return std::move(w.out);
}

bool Lv2ScanCache::decode(const std::string& bytes, std::vector<Lv2ScanCacheEntry>* entries)
{
    entries->clear();
    // The smallest file has 8 bytes of magic, 8 for version and count, and 8 for the checksum;
    // below 24 the fixed offsets that follow would not hold.
    if (bytes.size() > kMaxFileBytes || bytes.size() < sizeof kScanCacheMagic + 8 + 8)
        return false;
    const size_t body = bytes.size() - 8;
    ScanCacheReader tail(bytes.data() + body, 8);
    uint64_t stored = 0;
    if (!tail.u64(&stored) || stored != scanCacheChecksum(bytes.data(), body))
        return false;
    if (std::memcmp(bytes.data(), kScanCacheMagic, sizeof kScanCacheMagic) != 0)
        return false;
    ScanCacheReader r(bytes.data() + sizeof kScanCacheMagic, body - sizeof kScanCacheMagic);
    uint32_t version = 0, count = 0;
    if (!r.u32(&version) || version != kFormatVersion || !r.u32(&count) || count > kMaxEntries)
        return false;
    std::vector<Lv2ScanCacheEntry> out(count);
    for (Lv2ScanCacheEntry& entry : out) {
        uint32_t records = 0, lines = 0;
        // A record takes at least three empty texts and four numbers.
        if (!r.text(&entry.key) || !r.count(&records, 3 * 8 + 4 * 4))
            return false;
        entry.records.resize(records);
        for (Lv2PluginRecord& rec : entry.records) {
            uint32_t kind = 0, hasVersion = 0, minor = 0, micro = 0;
            if (!r.text(&rec.uri) || !r.text(&rec.name) || !r.text(&rec.authorName) || !r.u32(&kind) ||
                !r.u32(&hasVersion) || !r.u32(&minor) || !r.u32(&micro))
                return false;
            // The kind is compared as a number before the cast, which needs kGenerator to stay the
            // highest value of the enum.
            if (kind > uint32_t(Lv2PluginKind::kGenerator) || hasVersion > 1 || rec.uri.empty() ||
                rec.name.size() > Lv2PluginScanner::kMaxNameBytes ||
                rec.authorName.size() > Lv2PluginScanner::kMaxNameBytes)
                return false;
            rec.kind = Lv2PluginKind(kind);
            rec.hasVersion = hasVersion != 0;
            rec.minorVersion = int32_t(minor);
            rec.microVersion = int32_t(micro);
        }
        if (!r.count(&lines, 8))
            return false;
        entry.libraryLines.resize(lines);
        for (std::string& line : entry.libraryLines)
            if (!r.text(&line) || line.find('\n') != std::string::npos)
                return false;
    }
    // Bytes left between the last entry and the checksum mean a layout other than encode's.
    if (r.remaining() != 0)
        return false;
    *entries = std::move(out);
    return true;
}

bool Lv2ScanCache::load(const std::string& key, Lv2ScanCacheEntry* entry)
{
    const std::string file = path();
    std::string bytes;
    std::vector<Lv2ScanCacheEntry> entries;
    if (file.empty() || !readScanCacheFile(file, &bytes) || !decode(bytes, &entries))
        return false;
    for (Lv2ScanCacheEntry& e : entries) {
        if (e.key == key) {
            *entry = std::move(e);
            return true;
        }
    }
    return false;
}

bool Lv2ScanCache::store(const Lv2ScanCacheEntry& entry)
{
    static std::atomic<bool> told{false};
    const auto fail = [](const std::string& what, int error) {
        // exchange shows the old false to one caller only, so a single warning appears even if
        // threads fail together.
        if (!told.exchange(true))
            platLog(PlatLogLevel::kWarning, "The plug-in list could not be kept for the next start (%s: %s)",
                    what.c_str(), std::strerror(error));
        return false;
    };
    if (entry.records.empty() && entry.libraryLines.empty())
        return false;
    const std::string folder = Paths::cacheFolder();
    const std::string file = path();
    if (folder.empty() || file.empty())
        return fail("no home folder", ENOENT);
    if (!Paths::ensureFolder(folder, 0700))
        return fail(folder, errno);

    // The new entry goes first and an old one with its key is dropped. When the file already holds
    // eight other keys, seven fit behind it and the last, stored longest ago, falls out. An
    // unreadable old file adds nothing and is replaced.
    std::vector<Lv2ScanCacheEntry> entries{entry};
    std::string old;
    std::vector<Lv2ScanCacheEntry> kept;
    if (readScanCacheFile(file, &old) && decode(old, &kept))
        for (Lv2ScanCacheEntry& e : kept)
            if (e.key != entry.key && entries.size() < kMaxEntries)
                entries.push_back(std::move(e));
    const std::string bytes = encode(entries);
    if (bytes.size() > kMaxFileBytes)
        return false; // it would not be read back
    AtomicFile out;
    if (const int error = out.begin(file, 0644))
        return fail(file, error);
    // Should errno be 0 after a failed write, EIO keeps the warning from giving success as its
    // reason.
    if (!out.writeAll(bytes.data(), bytes.size()))
        return fail(file, errno ? errno : EIO);
    if (const int error = out.commit())
        return fail(file, error);
    return true;
}

} // namespace ostrel_plat
