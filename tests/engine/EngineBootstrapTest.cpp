// The engine's start-up steps as the application runs them: the bootstrap with the engine's
// hooks brings up an AppEngine on the null device, its render thread's log lines come out
// through the dispatcher's cycle, and the shut-down ends it.
#include "base/BaseFixture.h"
#include "base/MemoryManager.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/RenderContext.h"
#include "plat/AudioDeviceLister.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using ostrel_model::AppEngine;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;

// The application's start-up on the null device, no JACK server to be found and no MIDI.
class EngineBootstrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("JACK_DEFAULT_SERVER", noServer.c_str(), 1);
        previous = ostrel_plat::AudioDeviceLister::install(&devices);
        AppEngine::fillBootstrapHooks(hooks, AppEngine::kNullDeviceId);
        options.skipMidi = true;
    }
    void TearDown() override
    {
        ostrel_plat::AudioDeviceLister::install(previous);
        unsetenv("JACK_DEFAULT_SERVER");
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    const std::string noServer = "ostrel-none-" + std::to_string(getpid());
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previous = nullptr;
    BootstrapHooks hooks;
    ostrel_model::BootstrapOptions options;
};

TEST_F(EngineBootstrapTest, EngineRunsOnTheNullDeviceAndItsRenderLogComesOutThroughTheDispatcher)
{
    // The engine's routine lines show only at LogLevel 2 (the default shows info and above).
    ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2);
    Bootstrap boot(hooks, options);
    ASSERT_TRUE(boot.start());
    auto* engine = AppEngine::cast(boot.getEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->getUnit(), nullptr);
    EXPECT_EQ(engine->getUnit()->deviceId(), AppEngine::kNullDeviceId);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_NE(boot.getDispatcher()->getEngineContext(), nullptr);
    // The dispatcher's first cycle asks the engine for its remote managers; the engine
    // answers on its render thread, and that line comes out through the ring.
    ASSERT_TRUE(ostrel_test::waitUntil(
        [&] {
            boot.pumpMain();
            return logs.take().find("Engine kRmReportAllRemoteManagers") != std::string::npos;
        },
        10000));
    boot.shutdown();
}

// Only the engine's pools are stocked ahead of the largest demand seen: its render cycle may not
// reach the heap. The dispatcher and the interface make a dry pool's chunk on their own threads,
// so their top-ups keep one chunk ready and no more (the catalogue read at start-up would
// otherwise leave tens of megabytes stocked in the dispatcher's pools).
TEST_F(EngineBootstrapTest, OnlyTheEnginesManagerStocksItsPoolsAheadOfDemand)
{
    Bootstrap boot(hooks, options);
    ASSERT_TRUE(boot.start());
    struct Row {
        const char* name;
        ostrel_base::Domain* domain;
        bool locked, ahead;
    } rows[] = {{"engine", boot.getEngine(), true, true},
                {"dispatcher", boot.getDispatcher(), false, false},
                {"interface", boot.getInterface(), false, false}};
    for (const Row& row : rows) {
        ASSERT_NE(row.domain, nullptr) << row.name;
        ostrel_base::MemoryManager* mm = row.domain->getMemoryManager();
        ASSERT_NE(mm, nullptr) << row.name;
        EXPECT_EQ(mm->isLocked(), row.locked) << row.name;
        EXPECT_EQ(mm->getStocksAheadOfDemand(), row.ahead) << row.name;
    }
    boot.shutdown();
}

} // namespace
