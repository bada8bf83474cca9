// The LV2 scan kept between starts: a scan in a fresh process state (the in-process memory
// forgotten) gives the same records and lilv's lines from the cache file, sees every change of
// the files, ignores and replaces a damaged cache file, and still scans when no cache can be
// written.

#include "plat/lv2/Lv2PluginScanner.h"
#include "plat/lv2/Lv2ScanCache.h"
#include "plat/lv2/Lv2TestBundles.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using ostrel_plat::Lv2PluginKind;
using ostrel_plat::Lv2PluginRecord;
using ostrel_plat::Lv2PluginScanner;
using ostrel_plat::Lv2ScanCache;
using ostrel_plat::Lv2ScanCacheEntry;

// XDG_CACHE_HOME pointed at a temporary folder for the test's lifetime, and the process's own
// memory of the last scan forgotten on the way in and out.
class ScanCacheHome {
public:
    ScanCacheHome()
    {
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            saved = old;
        setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
        Lv2PluginScanner::forgetRememberedScan();
    }
    ~ScanCacheHome()
    {
        if (saved)
            setenv("XDG_CACHE_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        Lv2PluginScanner::forgetRememberedScan();
    }
    ScanCacheHome(const ScanCacheHome&) = delete;
    ScanCacheHome& operator=(const ScanCacheHome&) = delete;
    const std::string& path() const { return dir.path(); }

private:
    ostrel_test::TempDir dir;
    std::optional<std::string> saved;
};

struct ScanCacheResult {
    std::vector<Lv2PluginRecord> records;
    std::vector<std::string> lines;
};

// A scan as a newly started process makes it: nothing remembered in memory.
ScanCacheResult scanAsAFreshProcess(const std::string& lv2Path)
{
    Lv2PluginScanner::forgetRememberedScan();
    ScanCacheResult out;
    out.records = Lv2PluginScanner::scan(lv2Path, [&out](const std::string& line) { out.lines.push_back(line); });
    return out;
}

void expectSameRecords(const std::vector<Lv2PluginRecord>& want, const std::vector<Lv2PluginRecord>& got)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].uri);
        EXPECT_EQ(want[i].uri, got[i].uri);
        EXPECT_EQ(want[i].name, got[i].name);
        EXPECT_EQ(want[i].authorName, got[i].authorName);
        EXPECT_EQ(want[i].kind, got[i].kind);
        EXPECT_EQ(want[i].hasVersion, got[i].hasVersion);
        EXPECT_EQ(want[i].minorVersion, got[i].minorVersion);
        EXPECT_EQ(want[i].microVersion, got[i].microVersion);
    }
}

std::vector<Lv2ScanCacheEntry> cacheFileEntries()
{
    std::vector<Lv2ScanCacheEntry> entries;
    std::error_code error;
    if (std::filesystem::exists(Lv2ScanCache::path(), error))
        Lv2ScanCache::decode(ostrel_test::readFile(Lv2ScanCache::path()), &entries);
    return entries;
}

// The fixture twice (lilv reports the duplicates, so there are lines to keep) and one plug-in
// whose data file the tests rewrite.
struct ScanCacheBundles {
    ostrel_lv2_test::FixtureLv2Bundle fixture;
    ostrel_lv2_test::FixtureLv2Bundle twin;
    ostrel_lv2_test::HandWrittenLv2Bundle amp{"urn:ostrel:test-cache#amp", "Cached Amp A",
                                              ostrel_lv2_test::egAmpPorts("0", "1", "2")};
    std::string path() const { return fixture.path() + ":" + twin.path() + ":" + amp.path(); }
    std::string ampData() const { return amp.path() + "/hand-written.lv2/plugin.ttl"; }
};

TEST(Lv2ScanCacheTest, AFreshProcessGetsTheSameRecordsAndLinesFromTheCacheFile)
{
    ScanCacheHome home;
    ScanCacheBundles bundles;
    EXPECT_EQ(Lv2ScanCache::path(), home.path() + "/ostrel/lv2-scan");
    const ScanCacheResult first = scanAsAFreshProcess(bundles.path());
    ASSERT_EQ(first.records.size(), 7u);
    ASSERT_FALSE(first.lines.empty()) << "the fixture no longer makes lilv report";

    std::vector<Lv2ScanCacheEntry> entries = cacheFileEntries();
    ASSERT_EQ(entries.size(), 1u);
    expectSameRecords(first.records, entries[0].records);
    EXPECT_EQ(first.lines, entries[0].libraryLines);

    const ScanCacheResult again = scanAsAFreshProcess(bundles.path());
    expectSameRecords(first.records, again.records);
    EXPECT_EQ(first.lines, again.lines);

    // What the second scan gave came from the file: a name changed there alone is seen.
    for (Lv2PluginRecord& r : entries[0].records)
        if (r.uri == "urn:ostrel:test-cache#amp")
            r.name = "From The Cache";
    ostrel_test::writeFile(Lv2ScanCache::path(), Lv2ScanCache::encode(entries));
    bool seen = false;
    for (const Lv2PluginRecord& r : scanAsAFreshProcess(bundles.path()).records)
        seen = seen || (r.uri == "urn:ostrel:test-cache#amp" && r.name == "From The Cache");
    EXPECT_TRUE(seen);
}

TEST(Lv2ScanCacheTest, AFreshProcessSeesEveryChangeOfTheFiles)
{
    ScanCacheHome home;
    ScanCacheBundles bundles;
    const auto nameOf = [](const ScanCacheResult& scan, const std::string& uri) {
        for (const Lv2PluginRecord& r : scan.records)
            if (r.uri == uri)
                return r.name;
        return std::string("(none)");
    };
    ASSERT_EQ(nameOf(scanAsAFreshProcess(bundles.path()), "urn:ostrel:test-cache#amp"), "Cached Amp A");

    // The data file rewritten in place, same size.
    std::string text = ostrel_test::readFile(bundles.ampData());
    const size_t at = text.find("Cached Amp A");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "Cached Amp B");
    ostrel_test::writeFile(bundles.ampData(), text);
    EXPECT_EQ(nameOf(scanAsAFreshProcess(bundles.path()), "urn:ostrel:test-cache#amp"), "Cached Amp B");

    // A bundle added below a folder on the path, then taken away.
    const std::string added = bundles.amp.path() + "/added.lv2";
    ASSERT_EQ(mkdir(added.c_str(), 0755), 0);
    ostrel_test::writeFile(added + "/manifest.ttl",
                           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                           "<urn:ostrel:test-cache#added> a lv2:Plugin ; lv2:binary <missing.so> ; "
                           "rdfs:seeAlso <plugin.ttl> .\n");
    ostrel_test::writeFile(added + "/plugin.ttl",
                           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                           "<urn:ostrel:test-cache#added> a lv2:Plugin ; doap:name \"Added\" ;\n    lv2:port " +
                               ostrel_lv2_test::egAmpPorts("0", "1", "2") + " .\n");
    const ScanCacheResult withAdded = scanAsAFreshProcess(bundles.path());
    EXPECT_EQ(withAdded.records.size(), 8u);
    EXPECT_EQ(nameOf(withAdded, "urn:ostrel:test-cache#added"), "Added");
    std::filesystem::remove_all(added);
    const ScanCacheResult removed = scanAsAFreshProcess(bundles.path());
    EXPECT_EQ(removed.records.size(), 7u);
    EXPECT_EQ(nameOf(removed, "urn:ostrel:test-cache#added"), "(none)");
    EXPECT_EQ(nameOf(removed, "urn:ostrel:test-cache#amp"), "Cached Amp B");
}

TEST(Lv2ScanCacheTest, ADamagedCacheFileIsIgnoredAndReplaced)
{
    ScanCacheHome home;
    ScanCacheBundles bundles;
    const ScanCacheResult fresh = scanAsAFreshProcess(bundles.path());
    const std::string sound = ostrel_test::readFile(Lv2ScanCache::path());
    ASSERT_GT(sound.size(), 100u);
    std::string flipped = sound;
    flipped[sound.size() / 2] = char(flipped[sound.size() / 2] ^ 0x20);
    std::string otherVersion = sound;
    otherVersion[8] = char(otherVersion[8] + 1);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut short", sound.substr(0, sound.size() / 3)},
        {"one byte changed", flipped},
        {"another format version", otherVersion},
        {"foreign text", "[Desktop Entry]\nName=not ours\n"},
        {"trailing bytes", sound + "x"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        ostrel_test::writeFile(Lv2ScanCache::path(), bytes);
        const ScanCacheResult again = scanAsAFreshProcess(bundles.path());
        expectSameRecords(fresh.records, again.records);
        EXPECT_EQ(fresh.lines, again.lines);
        // Replaced by a sound file with this scan in it.
        const std::vector<Lv2ScanCacheEntry> entries = cacheFileEntries();
        ASSERT_EQ(entries.size(), 1u);
        expectSameRecords(fresh.records, entries[0].records);
    }
}

TEST(Lv2ScanCacheTest, AnUnwritableCacheFolderStillScans)
{
    ScanCacheHome home;
    ScanCacheBundles bundles;
    // The cache folder's name taken by a file: no folder can be made there (whoever runs this).
    ostrel_test::writeFile(home.path() + "/ostrel", "a file, not a folder");
    testing::internal::CaptureStderr();
    const ScanCacheResult first = scanAsAFreshProcess(bundles.path());
    const ScanCacheResult again = scanAsAFreshProcess(bundles.path());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.records.size(), 7u);
    expectSameRecords(first.records, again.records);
    EXPECT_EQ(first.lines, again.lines);
    EXPECT_TRUE(cacheFileEntries().empty());
    Lv2ScanCacheEntry entry{"key", first.records, first.lines};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Lv2ScanCache::store(entry));
    testing::internal::GetCapturedStderr();
}

// Scans of different search paths share the file: each keeps its entry, the newest first, up to
// the limit; a key's newer entry replaces its older one.
TEST(Lv2ScanCacheTest, TheFileKeepsTheNewestEntryOfEachKeyUpToTheLimit)
{
    ScanCacheHome home;
    const auto entryOf = [](const std::string& key, const std::string& name) {
        Lv2ScanCacheEntry e;
        e.key = key;
        Lv2PluginRecord r;
        r.uri = "urn:ostrel:test-cache#" + key;
        r.name = name;
        r.authorName = "Maker";
        r.kind = Lv2PluginKind::kGenerator;
        r.hasVersion = true;
        r.minorVersion = -3;
        r.microVersion = 7;
        e.records.push_back(r);
        e.libraryLines = {"warning: one", "error: two"};
        return e;
    };
    // One key more than the file holds: the oldest, "k0", goes.
    std::vector<std::string> stored;
    for (size_t i = 0; i <= Lv2ScanCache::kMaxEntries; ++i) {
        stored.push_back("k" + std::to_string(i));
        ASSERT_TRUE(Lv2ScanCache::store(entryOf(stored.back(), "first")));
    }
    ASSERT_TRUE(Lv2ScanCache::store(entryOf("k2", "second")));
    std::vector<std::string> want{"k2"};
    for (size_t i = Lv2ScanCache::kMaxEntries; i >= 1; --i)
        if (i != 2)
            want.push_back("k" + std::to_string(i));
    std::vector<std::string> keys;
    for (const Lv2ScanCacheEntry& e : cacheFileEntries())
        keys.push_back(e.key);
    EXPECT_EQ(keys, want);

    Lv2ScanCacheEntry got;
    ASSERT_TRUE(Lv2ScanCache::load("k2", &got));
    expectSameRecords(entryOf("k2", "second").records, got.records);
    EXPECT_EQ(got.libraryLines, entryOf("k2", "second").libraryLines);
    EXPECT_FALSE(Lv2ScanCache::load("k0", &got));
    EXPECT_FALSE(Lv2ScanCache::load("", &got));

    // A scan that found nothing and told nothing is not worth a place.
    EXPECT_FALSE(Lv2ScanCache::store(Lv2ScanCacheEntry{"empty", {}, {}}));
    EXPECT_FALSE(Lv2ScanCache::load("empty", &got));
    EXPECT_EQ(cacheFileEntries().size(), Lv2ScanCache::kMaxEntries);
}

} // namespace
