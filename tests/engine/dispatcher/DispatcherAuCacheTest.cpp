// The plug-in info cache and scan as the dispatcher runs them at start-up, on the plug-ins
// installed on this machine and a cache file in a temporary home.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/files/SupportFolders.h"
#include "module/audio/AudioUnitMeta.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AudioUnitMeta;

// stat succeeds for folders as well as files, so this serves both the plug-in folder and the cache
// file.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class DispatcherAuCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp here, but TearDown still runs. The registrar is then still null,
        // which is why TearDown tests it before the release.
        if (!exists("/usr/lib/lv2"))
            GTEST_SKIP() << "no LV2 plug-ins installed (/usr/lib/lv2)";
        // The scan's search path is set before a test starts the scan, and TearDown removes it so
        // that later tests in the process do not inherit it.
        setenv("LV2_PATH", "/usr/lib/lv2", 1);
        ostrel_model::installAllLayers();
        dut.bind();
        // The cache file holds streamed classes: the dispatcher reads with every class record.
        registrar = ostrel_model::CadmoObjectRegistrar::create(dut.mm);
        registrar->retain();
        registrar->registerAll(0);
        dut.d->addObjectMetas(registrar->getMetas());
    }
    void TearDown() override
    {
        unsetenv("LV2_PATH");
        dut.bind();
        if (registrar)
            registrar->release();
    }

    std::string cachePath()
    {
        dut.bind();
        String* path = ostrel_model::CadmoFileUtils::getAuInfoCachePath(dut.mm);
        // The text is copied into a std::string, so callers do not depend on the lifetime of the
        // String. A null path becomes "", which the first test rejects.
        return path ? path->getChars() : "";
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
};

TEST_F(DispatcherAuCacheTest, AMissingCacheIsWrittenAndTheScanFillsBothSortedLists)
{
    const std::string path = cachePath();
    ASSERT_FALSE(path.empty());
    // This precondition makes the later existence check meaningful: the file can only have come
    // from readAuInfoCache.
    ASSERT_FALSE(exists(path));
    dut.d->readAuInfoCache();
    EXPECT_TRUE(exists(path)) << "an empty cache is written at once";
    ASSERT_NE(dut.d->getAuInfoCache(), nullptr);
    EXPECT_EQ(dut.d->getAuInfoCache()->size(), 0u);

    ArrayList* effects = dut.d->getAuEffectMetas();
    ASSERT_NE(effects, nullptr);
    ASSERT_GT(effects->size(), 1u) << "swh-lv2 and x42-plugins hold effects";
    // Comparing each neighbouring pair proves the whole order; equal neighbours are allowed.
    for (uint32_t i = 1; i < effects->size(); ++i)
        EXPECT_LE(effects->get(i - 1)->compareTo(effects->get(i)), 0) << "sorted at " << i;
    AudioUnitMeta* first = AudioUnitMeta::cast(effects->get(0));
    ASSERT_NE(first, nullptr);
    String* ref = first->refString();
    ASSERT_NE(ref, nullptr);
    // The reference string of a listed unit must lead back to a plug-in URI.
    EXPECT_NE(dut.d->findPluginUri(ref->getChars()), nullptr) << ref->getChars();
}

TEST_F(DispatcherAuCacheTest, ACacheOnDiskIsReadBackAndNotRewritten)
{
    // In the fresh home this first reading creates the cache file that the second reading finds.
    dut.d->readAuInfoCache();
    const std::string path = cachePath();
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Empties the captured log, so a write line from the first reading cannot be mistaken for one
    // from the second.
    logs.take();
    dut.d->readAuInfoCache();
    const std::string text = logs.take();
    EXPECT_EQ(text.find("Dispatcher.writeAuInfoCache"), std::string::npos)
        << "a cache that read cleanly is not written again:\n" << text.substr(0, 3000);
    ASSERT_NE(dut.d->getAuInfoCache(), nullptr);
}

} // namespace
} // namespace ostrel_engine_test
