// The log ring between two threads: a producer pushing lines while the consumer drains. Every
// line arrives once and in order, or is counted lost and reported where it went missing.

#include "base/BaseFixture.h"
#include "base/LogRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace ostrel_base;

namespace {

constexpr uint32_t kLines = 100000;

std::string readAll(FILE* f)
{
    fflush(f);
    rewind(f);
    std::string text;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

// Walks the printed lines: numbers rise by one, except across loss reports, which must account
// for the gap exactly. A producer that stalls in the middle of a run of losses can see the run
// reported in two parts (the consumer reports a run once the count stops moving); the parts
// still add up to the gap, and no loss is reported twice. Returns the lines seen; `lost` gets
// the reported total.
uint64_t checkStream(const std::string& text, uint64_t& lost)
{
    uint64_t seen = 0;
    uint64_t expectedNext = 0;
    uint64_t pendingLoss = 0;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        const std::string line = text.substr(from, at - from);
        if (const char* report = strstr(line.c_str(), "LogRing.drain, ")) {
            const uint64_t n = strtoull(report + strlen("LogRing.drain, "), nullptr, 10);
            EXPECT_NE(line.find(" log line(s) lost"), std::string::npos) << line;
            EXPECT_GT(n, 0u) << line;
            pendingLoss += n;
            lost += n;
            continue;
        }
        const char* number = strstr(line.c_str(), "line ");
        if (!number) {
            ADD_FAILURE() << "unexpected line: " << line;
            continue;
        }
        const uint64_t value = strtoull(number + 5, nullptr, 10);
        EXPECT_EQ(value, expectedNext + pendingLoss) << "gap not matched by a report";
        expectedNext = value + 1;
        pendingLoss = 0;
        ++seen;
    }
    EXPECT_EQ(expectedNext + pendingLoss, kLines) << "the tail is neither printed nor counted";
    return seen;
}

} // namespace

TEST(LogRingThreadsTest, EveryLineArrivesOnceInOrderOrIsCountedLost)
{
    for (uint32_t capacity : {16u, 256u}) {
        LogRing ring(capacity);
        std::atomic<bool> done{false};
        FILE* out = tmpfile();
        // The producer writes in bursts of 32 lines: into the small ring a burst does not fit
        // (losses mixed with lines), into the large one it does unless the consumer lags.
        std::thread producer([&] {
            for (uint32_t i = 0; i < kLines; ++i) {
                ring.pushf(2, 3, "line %u\n", i);
                if (i % 32 == 31)
                    std::this_thread::yield();
            }
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire))
            ring.drain(out);
        producer.join();
        ring.drainToEnd(out);
        uint64_t lost = 0;
        const uint64_t seen = checkStream(readAll(out), lost);
        EXPECT_EQ(seen + lost, kLines) << capacity;
        EXPECT_EQ(lost, ring.getLostCount()) << capacity;
        fclose(out);
    }
}

TEST(LogRingThreadsTest, ADomainBoundToTheProducerThreadLogsThroughTheRing)
{
    ostrel_test::TestDomain engine(2);
    ostrel_base::Domain::setCurrentDomain(nullptr);
    LogRing ring(64);
    engine.domain->setLogRing(&ring);
    std::atomic<bool> done{false};
    FILE* out = tmpfile();
    ostrel_test::LogCapture logs;
    std::thread producer([&] {
        ostrel_base::Domain::setCurrentDomain(engine.domain);
        for (uint32_t i = 0; i < kLines / 10; ++i)
            engine.domain->logInfo("line %u\n", i);
        ostrel_base::Domain::setCurrentDomain(nullptr);
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire))
        ring.drain(out);
    producer.join();
    ring.drainToEnd(out);
    const std::string text = readAll(out);
    uint64_t seen = 0;
    for (size_t at = 0; (at = text.find("INFO line ", at)) != std::string::npos; ++at)
        ++seen;
    EXPECT_EQ(seen + ring.getLostCount(), kLines / 10);
    EXPECT_EQ(logs.take(), "");
    engine.domain->setLogRing(nullptr);
    engine.bind();
    fclose(out);
}

TEST(LogRingThreadsTest, ASecondProducerIsTurnedAwayNeverMixedIn)
{
    // Two threads push at once (a render thread being replaced): each line is stored whole,
    // counted lost, or handed back busy; the stored lines of each thread keep their order.
    constexpr uint32_t kEach = 20000;
    LogRing ring(64);
    std::atomic<uint32_t> running{2};
    std::atomic<uint64_t> busy{0};
    auto produce = [&](uint32_t domainId) {
        for (uint32_t i = 0; i < kEach; ++i)
            if (ring.pushf(domainId, 3, "line %u\n", i) == LogRing::Push::kBusy)
                busy.fetch_add(1, std::memory_order_relaxed);
        running.fetch_sub(1, std::memory_order_release);
    };
    FILE* out = tmpfile();
    std::thread a(produce, 21), b(produce, 22);
    while (running.load(std::memory_order_acquire) != 0)
        ring.drain(out);
    a.join();
    b.join();
    ring.drainToEnd(out);
    const std::string text = readAll(out);
    uint64_t stored = 0;
    long next[2] = {-1, -1};
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        const std::string line = text.substr(from, at - from);
        if (line.find("log line(s) lost") != std::string::npos)
            continue;
        const bool first = line.rfind("[ 21] ", 0) == 0;
        ASSERT_TRUE(first || line.rfind("[ 22] ", 0) == 0) << line;
        const char* number = strstr(line.c_str(), "INFO line ");
        ASSERT_NE(number, nullptr) << line;
        const long value = strtol(number + strlen("INFO line "), nullptr, 10);
        EXPECT_GT(value, next[first ? 0 : 1]) << line;
        next[first ? 0 : 1] = value;
        ++stored;
    }
    EXPECT_EQ(stored + ring.getLostCount() + busy.load(), 2u * kEach);
    fclose(out);
}
