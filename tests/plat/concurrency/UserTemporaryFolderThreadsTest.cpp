#include "plat/Paths.h"

#include "../TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using ostrel_plat::Paths;

// The interface and the dispatcher both ask for the per-user temporary folder: without a
// runtime folder the first asker makes it, and every thread must get that same one.
TEST(UserTemporaryFolderThreads, EveryThreadGetsTheOneFolderMade) {
    ostrel_plat_test::TempHome home;
    home.set("TMPDIR", home.path());
    home.unset("XDG_RUNTIME_DIR");
    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kCalls; ++i) seen[t].push_back(Paths::userTemporaryFolder());
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string first = seen[0][0];
    EXPECT_EQ(first.rfind(home.file("ostrel-"), 0), 0u) << first;
    for (const auto& list : seen) {
        for (const std::string& path : list) EXPECT_EQ(path, first);
    }
}
