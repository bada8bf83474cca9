// The image manager's first use from several threads at once: every thread gets the same
// instance, and a key they all ask for is drawn once (every thread holds the very same picture).
// Each test runs in a process of its own, so under ctest this is the program's first use of the
// manager.

#include "views/ZVImageManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ostrel_views {
namespace {

TEST(ZVImageManagerConcurrency, FirstUseFromSeveralThreadsMakesOneInstanceAndDrawsEachKeyOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<ZVImageManager*> seen(kThreads, nullptr);
    std::vector<qint64> faces(kThreads, 0), backgrounds(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load()) std::this_thread::yield();
            ZVImageManager& mgr = ZVImageManager::instance();
            seen[static_cast<size_t>(i)] = &mgr;
            faces[static_cast<size_t>(i)] = mgr.imageForButtonType(1, QSizeF(33, 17)).cacheKey();
            backgrounds[static_cast<size_t>(i)] = mgr.imageForSeqType(4, 0, 0, 16, QSizeF(301, 91)).cacheKey();
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go = true;
    for (std::thread& t : threads) t.join();

    ZVImageManager& mgr = ZVImageManager::instance();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[static_cast<size_t>(i)], &mgr);
        EXPECT_EQ(faces[static_cast<size_t>(i)], faces[0]);
        EXPECT_EQ(backgrounds[static_cast<size_t>(i)], backgrounds[0]);
    }
    const int32_t made = mgr.madeImageCount();
    EXPECT_EQ(mgr.imageForButtonType(1, QSizeF(33, 17)).cacheKey(), faces[0]);
    EXPECT_EQ(mgr.madeImageCount(), made);
}

} // namespace
} // namespace ostrel_views
