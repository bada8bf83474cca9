// The plug-in info cache file: round trip with header, the last map wins, damaged and foreign
// files set aside byte for byte and replaced, a failed save keeps the old file, and entries of
// the wrong classes dropped.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/FileHeader.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/framework/ModuleIoConfig.h"
#include "model/files/SupportFolders.h"
#include "module/audio/AuInfoCacheFile.h"
#include "module/audio/AudioUnitMeta.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model_test {
namespace {

// The hidden entries of a folder (a writer's temporary files).
std::vector<std::string> hiddenFiles(const std::string& folder)
{
    // directory_iterator leaves out "." and "..", so a name that starts with a dot here is a real
    // entry. It throws when the folder is missing, so callers pass a folder that exists.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.')
            out.push_back(e.path().string());
    return out;
}

using ostrel_base::ArrayList;
using ostrel_base::FileHeader;
using ostrel_base::fourCC;
using ostrel_base::HashMap;
using ostrel_base::String;
using ostrel_model::AudioComponentDescription;
using ostrel_model::AudioUnitMeta;
using ostrel_model::ModuleIoConfig;
namespace files = ostrel_model::CadmoFileUtils;

bool exists(const std::string& path)
{
    // stat follows links, so a link whose target is gone counts as missing, as does a path that
    // cannot be looked up at all.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class AuInfoCacheFileTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // The home member is constructed with the fixture object, before SetUp runs, so the base
        // set-up already sees the test's own home folder.
        RegistrarTest::SetUp();
        dom.domain->setLogLevel(ostrel_base::kLogPlain);
        // Drops what set-up logged, so the first take() in a test starts from the test's own
        // messages.
        logs.take();
    }
    void TearDown() override
    {
        // Drained while the base fixture still stands; the base tear-down comes last.
        dom.drain();
        RegistrarTest::TearDown();
    }

    std::string cachePath() { return files::getAuInfoCachePath(mm())->getChars(); }

    // Builds an effect meta whose reference string is made of type, subtype and manufacturer:
    // "Ab12" gives "aufx_Ab12_Zx9q". The sub argument must have at least four characters, since
    // exactly four are read. The outputs value is what the tests later use to tell one meta from
    // another.
    AudioUnitMeta* meta(const char* sub, const char* fullName, uint32_t outputs)
    {
        AudioUnitMeta* m = AudioUnitMeta::create(mm());
        AudioComponentDescription d;
        d.componentType = fourCC("aufx");
        // The first character goes into the top byte, so "Ab12" becomes 0x41623132. The casts
        // through uint8_t stop a character above 127 from being sign-extended over the other
        // bytes.
        d.componentSubType = (uint32_t(uint8_t(sub[0])) << 24) | (uint32_t(uint8_t(sub[1])) << 16) |
                             (uint32_t(uint8_t(sub[2])) << 8) | uint32_t(uint8_t(sub[3]));
        d.componentManufacturer = fourCC("Zx9q");
        m->setComponentDescription(d);
        m->setNamesFromFullName(String::create(mm(), fullName));
        ArrayList* list = ArrayList::create(mm(), 1);
        list->add(ModuleIoConfig::createWithChannels(mm(), "chosen", 2, outputs));
        m->setIoConfigList(list);
        return m;
    }

    // Two cached metas under their reference strings.
    HashMap* sample()
    {
        // The keys come from the metas themselves, and the two output counts, 2 and 6, differ so
        // that a swapped or shared entry would show after reading back.
        HashMap* cache = HashMap::create(mm(), ostrel_model::kAuInfoCacheBuckets);
        for (AudioUnitMeta* m : {meta("Ab12", "Maker: One", 2), meta("Cd34", "Maker: Two", 6)})
            cache->set(m->refString(), m);
        return cache;
    }

    // Gives the output channels of the first bus of the entry's first configuration. 0 stands for
    // no usable entry under that name or one without a configuration list, so metas put in by the
    // tests must have a non-zero output count.
    uint32_t outputsOf(HashMap* cache, const char* ref)
    {
        auto* m = AudioUnitMeta::cast(cache->get(String::create(mm(), ref)));
        if (!m || !m->getIoConfigList())
            return 0;
        return ModuleIoConfig::cast(m->getIoConfigList()->get(0))->getOutputBusChannels(0);
    }

    // Each test has a home folder of its own, so the support folder starts empty.
    ostrel_test::ScopedHome home;
};

TEST_F(AuInfoCacheFileTest, RoundTripKeepsEveryChoiceAndWritesTheHeader)
{
    const std::string path = cachePath();
    EXPECT_NE(std::string::npos, path.find("/Ostrel/Support Files/AuInfoCache.zmo"));
    ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), sample()));
    // A finished save leaves no temporary file beside the cache.
    EXPECT_TRUE(hiddenFiles(path.substr(0, path.rfind('/'))).empty());
    // The position is compared with 0, not just with npos: the magic has to be the very first
    // bytes of the file.
    EXPECT_EQ(0u, ostrel_test::readFile(path).find("aui1"));
    EXPECT_NE(std::string::npos, logs.take().find("Dispatcher.writeAuInfoCache: " + path));

    // The stream is read directly here because readAuInfoCache() hands back just the map, while
    // this call also gives the header and the damaged flag.
    auto* in = ostrel_base::TextFileObjectInputStream::create(mm(), String::create(mm(), path.c_str()));
    ostrel_model::AuInfoCacheRead read = ostrel_model::readAuInfoCacheStream(in);
    ASSERT_NE(nullptr, read.header);
    EXPECT_EQ(200u, read.header->getFileVersion());
    EXPECT_EQ(2000u, read.header->getCadmoVersion());
    EXPECT_EQ(0u, read.header->getReserved());
    EXPECT_FLOAT_EQ(207.0f, read.header->getBuildVersion());
    EXPECT_FALSE(read.damaged);
    in->close();

    HashMap* back = ostrel_model::readAuInfoCache(mm());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->size());
    // The bucket count survives the trip as well as the entries.
    EXPECT_EQ(ostrel_model::kAuInfoCacheBuckets, back->getBucketCount());
    EXPECT_EQ(2u, outputsOf(back, "aufx_Ab12_Zx9q"));
    EXPECT_EQ(6u, outputsOf(back, "aufx_Cd34_Zx9q"));
    const std::string log = logs.take();
    EXPECT_NE(std::string::npos, log.find("Dispatcher.basicReadAuInfoCache: " + path));
    EXPECT_NE(std::string::npos, log.find("Dispatcher, finished reading au info cache: "));
}

TEST_F(AuInfoCacheFileTest, MissingFileYieldsNothingAndIsNotCreated)
{
    // A missing file is the normal first start: null comes back, no file is made in its place and
    // nothing is set aside.
    EXPECT_EQ(nullptr, ostrel_model::readAuInfoCache(mm()));
    EXPECT_FALSE(exists(cachePath()));
    EXPECT_FALSE(exists(cachePath() + ".damaged"));
}

TEST_F(AuInfoCacheFileTest, TheLastMapOfTheFileWins)
{
    const std::string path = cachePath();
    auto* out = ostrel_base::TextFileObjectOutputStream::create(mm(), String::create(mm(), path.c_str()));
    // The file is put together by hand in the order the reader expects: magic, header, then maps.
    // Here there are two maps, which a plain save in the other tests does not produce.
    out->writeVersion(files::getAuInfoCacheMagic());
    out->writeObject(FileHeader::create(mm(), 200, 2000, 0, 207.0f));
    HashMap* first = HashMap::create(mm(), 7);
    // This entry has one output, so the 0 expected for it at the end can only mean that it is
    // gone. Were the maps merged, the size would be 3 instead of 2.
    first->set(String::create(mm(), "aufx_Zz99_Zx9q"), meta("Zz99", "Old: One", 1));
    out->writeObject(first);
    out->writeObject(sample());
    ASSERT_EQ(0u, out->close());
    HashMap* back = ostrel_model::readAuInfoCache(mm(), path.c_str());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->size());
    EXPECT_EQ(0u, outputsOf(back, "aufx_Zz99_Zx9q"));
}

// What the dispatcher does at start-up: read; on nothing, write an empty map. A file it could
// not use stays beside the new one exactly as it was.
TEST_F(AuInfoCacheFileTest, DamagedOrForeignFilesAreSetAsideUntouchedAndRebuilt)
{
    const std::string path = cachePath();
    ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), sample()));
    const std::string good = ostrel_test::readFile(path);
    struct Case {
        const char* what;
        std::string text;
        const char* log;
    };
    // Each text is derived from a good file, except the last. The first swaps the four magic
    // characters, the second loses its final 12 bytes, and the third ends with the line that holds
    // the first "film". The junk has the right magic, and its length of 23 takes in the literal's
    // closing zero byte, so a zero byte must survive the move too.
    const Case cases[] = {
        {"another magic", "zps1" + good.substr(4), "Dispatcher: illegal magic number for au info cache!"},
        {"cut short", good.substr(0, good.size() - 12), "Dispatcher.basicReadAuInfoCache, read error"},
        {"no map", good.substr(0, good.find('\n', good.find("film")) + 1), "no map in the file"},
        {"binary junk", std::string("aui1\n\x01\x02\xff garbage ^^^ \n", 23), "Dispatcher.basicReadAuInfoCache"},
    };
    // Drives the expected names: the first round gives ".damaged" without a number and leaves n at
    // 1, the second gives ".damaged-2", then "-3" and "-4". The cases share one folder, so their
    // order matters.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each damage is kept apart from the earlier ones.
        const std::string aside = path + ".damaged" + (n++ ? "-" + std::to_string(n) : std::string());
        ostrel_test::writeFile(path, c.text);
        logs.take();
        HashMap* cache = ostrel_model::readAuInfoCache(mm());
        const std::string log = logs.take();
        EXPECT_EQ(nullptr, cache);
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        // The newline after the name keeps ".damaged" from also matching the start of
        // ".damaged-2".
        EXPECT_NE(std::string::npos, log.find("damaged file moved to: " + aside + "\n")) << log;
        EXPECT_FALSE(exists(path));
        // Rebuilt as the dispatcher does it; the set-aside copy is still byte-identical.
        ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), HashMap::create(mm(), ostrel_model::kAuInfoCacheBuckets)));
        EXPECT_EQ(c.text, ostrel_test::readFile(aside));
        // An empty map reads back as a map of size 0, not as null, so a rebuilt cache is not
        // mistaken for an unusable one.
        HashMap* rebuilt = ostrel_model::readAuInfoCache(mm());
        ASSERT_NE(nullptr, rebuilt);
        EXPECT_EQ(0u, rebuilt->size());
    }
}

TEST_F(AuInfoCacheFileTest, FailedSaveKeepsTheOldFile)
{
    const std::string path = cachePath();
    ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), sample()));
    const std::string before = ostrel_test::readFile(path);
    const std::string folder = path.substr(0, path.rfind('/'));
    // The temporary file cannot be made in a read-only folder (as a user permissions stop).
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    // Root ignores the folder's mode bits, so the save has to run unprivileged to fail. The result
    // tells the outcomes apart: 1 means the save went through, 2 that it failed without the log
    // line, 0 that it failed and said so.
    const int result = ostrel_test::runUnprivileged(home.path(), [&] {
        logs.take();
        if (ostrel_model::writeAuInfoCache(mm(), HashMap::create(mm(), 7)))
            return 1;
        return logs.take().find("Dispatcher.writeAuInfoCache, failed") == std::string::npos ? 2 : 0;
    });
    // Write permission comes back before the checks, because files in a read-only folder cannot be
    // removed afterwards.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(0, result);
    EXPECT_EQ(before, ostrel_test::readFile(path));
}

// A cache kept elsewhere through a link stays linked, and its mode stays as the user set it.
TEST_F(AuInfoCacheFileTest, SavingKeepsALinkAndTheFilesMode)
{
    const std::string path = cachePath();
    const std::string kept = home.path() + "/kept";
    ASSERT_EQ(0, mkdir(kept.c_str(), 0755));
    const std::string real = kept + "/cache.zmo";
    // The target must exist before the save, with a mode that can be recognised later; 0600 is
    // narrower than what a new file usually gets.
    ostrel_test::writeFile(real, "old");
    ASSERT_EQ(0, chmod(real.c_str(), 0600));
    ASSERT_EQ(0, symlink(real.c_str(), path.c_str()));
    ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), sample()));
    struct stat st{};
    // lstat looks at the link itself, while the stat below looks at its target. A save that
    // renamed its new file over the link would leave a plain file here.
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0u, ostrel_test::readFile(real).find("aui1"));
    // The target's folder is checked for left-over temporary files, not the folder that holds the
    // link.
    EXPECT_TRUE(hiddenFiles(kept).empty());
}

TEST_F(AuInfoCacheFileTest, EntriesThatAreNotNamesAndMetasAreDropped)
{
    HashMap* cache = sample();
    // Two kinds of bad entry: a proper name with a string as its value, and a proper meta under an
    // integer key. With the two good ones, four entries go in and two come back.
    cache->set(String::create(mm(), "aufx_Xx00_Zx9q"), String::create(mm(), "not a meta"));
    cache->set(ostrel_base::Integer::create(mm(), 5), meta("Yy11", "Maker: Three", 4));
    ASSERT_TRUE(ostrel_model::writeAuInfoCache(mm(), cache));
    // Taken after the save, so the message about the skipped entry must come from reading.
    logs.take();
    HashMap* back = ostrel_model::readAuInfoCache(mm());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->size());
    EXPECT_EQ(6u, outputsOf(back, "aufx_Cd34_Zx9q"));
    EXPECT_NE(std::string::npos, logs.take().find("entry is not a name and a meta, skipped"));
    EXPECT_FALSE(exists(cachePath() + ".damaged")) << "a file with a bad entry is still used";
}

} // namespace
} // namespace ostrel_model_test
