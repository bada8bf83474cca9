// A plug-in preset's state text has one owner, the thread that made it (the helper on the main
// thread, the dispatcher reading a file): the engine replacing a preset's text or releasing a
// preset only lets go of its share, and the text is freed on the main thread's next tick.
// The threaded case also runs under ThreadSanitizer: the texts cross between the threads
// through the shares' own counts alone.

#include "module/midi/ProcFixture.h"

#include "module/audio/AuPresetMeta.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_proc_test {
namespace {

using ostrel_model::AuPresetMeta;
using Text = AuPresetMeta::ClassInfo;

class AuPresetClassInfoTest : public ProcTest {};

TEST_F(AuPresetClassInfoTest, AReplacedOrReleasedTextLivesUntilTheMainThreadsTick)
{
    engine.bind();
    AuPresetMeta* entry = AuPresetMeta::create(mm(), "entry", -1, nullptr);
    entry->retain();
    // As the helper captures it and the engine's entry takes it over from the reply.
    entry->setClassInfo(AuPresetMeta::makeClassInfo("state one"));
    std::weak_ptr<const std::string> one = entry->getClassInfo();
    entry->setClassInfo(AuPresetMeta::makeClassInfo("state two"));
    std::weak_ptr<const std::string> two = entry->getClassInfo();
    EXPECT_FALSE(one.expired()) << "the engine replacing a text does not free it";
    EXPECT_EQ(nullptr, AuPresetMeta::makeClassInfo(std::string())) << "an empty state is no text";

    disp.bind();
    EXPECT_GE(AuPresetMeta::releaseUnusedClassInfo(), 1u);
    EXPECT_TRUE(one.expired());
    EXPECT_FALSE(two.expired()) << "a text a meta holds stays";

    engine.bind();
    entry->release();
    engine.domain->drainAutoreleasePool();
    EXPECT_FALSE(two.expired()) << "the engine releasing a preset does not free its text";
    disp.bind();
    AuPresetMeta::releaseUnusedClassInfo();
    EXPECT_TRUE(two.expired());
}

TEST(AuPresetClassInfoThreads, TheEngineLetsGoOfSharesAndTheMainThreadFreesTheTexts)
{
    constexpr int kTexts = 400;
    // One share at a time crosses to the engine thread, which keeps it as a preset's text
    // until the next one replaces it, while the main thread ticks beside it.
    std::vector<Text> outbox(kTexts);
    std::vector<std::weak_ptr<const std::string>> made(kTexts);
    std::atomic<int> handed{-1};
    std::atomic<int> taken{-1};
    // Drops that would have freed a text on the engine thread: its share was the last one.
    std::atomic<int> lastShareDropped{0};
    const auto failsafe = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::thread engineThread([&] {
        Text current;
        for (int mine = -1; mine < kTexts - 1 && std::chrono::steady_clock::now() < failsafe;) {
            const int next = handed.load(std::memory_order_acquire);
            if (next == mine) {
                std::this_thread::yield();
                continue;
            }
            mine = next;
            if (current && current.use_count() < 2)
                lastShareDropped.fetch_add(1);
            current = std::move(outbox[size_t(mine)]); // the reply's share replaces the entry's
            taken.store(mine, std::memory_order_release);
        }
        if (current && current.use_count() < 2)
            lastShareDropped.fetch_add(1);
        current.reset(); // the preset released
    });
    for (int i = 0; i < kTexts; ++i) {
        outbox[size_t(i)] = AuPresetMeta::makeClassInfo("state " + std::to_string(i) + std::string(512, 'x'));
        made[size_t(i)] = outbox[size_t(i)];
        handed.store(i, std::memory_order_release);
        AuPresetMeta::releaseUnusedClassInfo(); // the main thread's tick, beside the engine
        while (taken.load(std::memory_order_acquire) != i && std::chrono::steady_clock::now() < failsafe)
            std::this_thread::yield();
    }
    engineThread.join();
    EXPECT_EQ(kTexts - 1, taken.load());
    EXPECT_EQ(0, lastShareDropped.load()) << "a text would have been freed on the engine thread";
    AuPresetMeta::releaseUnusedClassInfo();
    for (int i = 0; i < kTexts; ++i)
        EXPECT_TRUE(made[size_t(i)].expired()) << i;
}

} // namespace
} // namespace ostrel_proc_test
