/*
 * Four threads set, get and synchronize one shared store at once, then a second object opened on
 * the same domain and folder checks what was stored. Each thread writes only keys of its own, so
 * the expected values are exact however the threads interleave.
 */
#include "plat/UserDefaults.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using ostrel_plat::UserDefaults;

// The interface and the dispatcher thread share one store: concurrent sets, gets and
// synchronizes must neither race nor lose a key.
TEST(UserDefaultsThreads, ConcurrentWritersAndReaders) {
    ostrel_test::TempDir dir;
    UserDefaults shared(UserDefaults::kDefaultDomain, dir.path());
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                // The value names its writer: thread 2 at key 7 stores 2007, so a mix-up between
                // threads shows.
                shared.setInt(key, t * 1000 + k);
                shared.setBool("flag" + std::to_string(t), k % 2 == 0);
                EXPECT_EQ(shared.getInt(key, -1), t * 1000 + k);
                shared.getString("t0k0");
                if (k % 5 == 0) {
                    EXPECT_TRUE(shared.synchronize());
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // The threads last synchronize at k = 20, so this call covers the keys set after that, 21 to
    // 24.
    ASSERT_TRUE(shared.synchronize());

    UserDefaults reread(UserDefaults::kDefaultDomain, dir.path());
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            EXPECT_EQ(reread.getInt("t" + std::to_string(t) + "k" + std::to_string(k), -1), t * 1000 + k);
        }
        EXPECT_TRUE(reread.getBool("flag" + std::to_string(t), false)) << "the last write was for k = 24";
    }
}
