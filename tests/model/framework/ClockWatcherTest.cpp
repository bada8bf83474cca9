// The clock watcher driven by beat sequences the way a clocked module feeds it: starts,
// stops, new beats, rewinds and jumps, and the beat timer with and without auto-reset.

#include "base/BaseFixture.h"

#include "model/framework/ClockWatcher.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <string>
#include <vector>

using ostrel_model::ClockWatcher;

namespace {

class ClockWatcherTest : public ostrel_test::BaseTest {
protected:
    ClockWatcherTest() { dom.domain->setLogLevel(ostrel_base::kLogPlain); }

    ClockWatcher* make()
    {
        ClockWatcher* w = ClockWatcher::create(mm());
        EXPECT_NE(w, nullptr);
        return w;
    }
};

struct Step {
    double beat;
    uint32_t newBeat;
    uint32_t fired;
    uint32_t disabled;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(ClockWatcherTest, StartsStopsAndNewBeatsFromBeatSequences)
{
    const Sequence table[] = {
        {"steady half beats", {{0.0, 0, 0, 0}, {0.5, 0, 0, 0}, {1.0, 1, 0, 0}, {1.5, 0, 0, 0}, {2.0, 1, 0, 0}}},
        {"starts mid-beat", {{7.5, 0, 0, 0}, {7.9, 0, 0, 0}, {8.0, 1, 0, 0}}},
        // The first update after a start never counts, even when it lands on a boundary.
        {"starts on a boundary", {{4.0, 0, 0, 0}, {4.0, 0, 0, 0}, {5.0, 1, 0, 0}}},
        {"stop and return", {{3.9, 0, 0, 0}, {-1.0, 0, 0, 1}, {4.1, 1, 1, 0}, {4.2, 0, 1, 0}}},
        {"stop within a beat", {{2.1, 0, 0, 0}, {-1.0, 0, 0, 1}, {-1.0, 0, 0, 1}, {2.6, 0, 1, 0}}},
        // Negative from the outset: the first running beat is a start and a return at once.
        {"clock not running yet", {{-1.0, 0, 0, 1}, {-0.5, 0, 0, 1}, {0.0, 0, 1, 0}, {0.5, 0, 1, 0}, {1.0, 1, 1, 0}}},
        // A locate backwards crosses a beat boundary too.
        {"rewind", {{0.5, 0, 0, 0}, {1.5, 1, 0, 0}, {2.5, 1, 0, 0}, {0.25, 1, 0, 0}, {0.75, 0, 0, 0}}},
        {"back within a beat", {{2.7, 0, 0, 0}, {2.2, 0, 0, 0}, {2.9, 0, 0, 0}}},
        // Several beats in one pass count as one new beat.
        {"jump ahead", {{0.0, 0, 0, 0}, {0.9, 0, 0, 0}, {5.2, 1, 0, 0}, {5.3, 0, 0, 0}}},
        {"standing still", {{3.0, 0, 0, 0}, {3.0, 0, 0, 0}, {3.0, 0, 0, 0}}},
    };
    for (const Sequence& seq : table) {
        ClockWatcher* w = make();
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            const Step& s = seq.steps[i];
            w->update(s.beat);
            EXPECT_EQ(w->isNewBeat(), s.newBeat) << seq.name << " step " << i;
            EXPECT_EQ(w->getFired(), s.fired) << seq.name << " step " << i;
            EXPECT_EQ(w->isDisabled(), s.disabled) << seq.name << " step " << i;
        }
    }
}

// A broken clock signal stops the clock like a negative beat: the timer and the positions
// keep their last running values instead of turning NaN or infinite for good.
TEST_F(ClockWatcherTest, BeatsThatAreNotFiniteNumbersCountAsAStoppedClock)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double beat : bad) {
        SCOPED_TRACE(beat);
        ClockWatcher* w = make();
        w->startTimer(1.0);
        w->setAutoReset(1);
        w->update(0.0);
        w->update(0.5);
        w->update(beat);
        EXPECT_EQ(w->isDisabled(), 1u);
        EXPECT_EQ(w->getCurrBeat(), 0.5);
        EXPECT_EQ(w->getTimerVal(), 0.5);
        // The clock comes back: fired for the return, and the timer runs on from 0.5.
        w->update(1.25);
        EXPECT_EQ(w->isDisabled(), 0u);
        EXPECT_EQ(w->getFired(), 1u);
        EXPECT_EQ(w->isNewBeat(), 1u);
        EXPECT_DOUBLE_EQ(w->getTimerVal(), 0.25);
        w->setFired(0);
        w->update(1.75);
        EXPECT_EQ(w->getFired(), 0u);
        w->update(2.5);
        EXPECT_EQ(w->getFired(), 1u);
    }
}

// update and the queries run on the render thread every pass.
TEST_F(ClockWatcherTest, UpdatesAndQueriesAllocateNothing)
{
    ClockWatcher* w = make();
    w->startTimer(0.25);
    w->setAutoReset(1);
    uint32_t answers = 0;
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 64; ++i) {
        w->update(i == 20 ? -1.0 : 0.3 * i);
        answers += w->isNewBeat() + w->getFired();
        w->setFired(0);
    }
    w->restartTimer(0.5);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_GT(answers, 0u);
}

TEST_F(ClockWatcherTest, StoppedClockKeepsTheLastRunningPosition)
{
    ClockWatcher* w = make();
    EXPECT_EQ(w->isNewBeat(), 0u);
    EXPECT_EQ(w->getPrevBeat(), ClockWatcher::kNoBeat);
    w->update(3.5);
    w->update(3.9);
    w->setFired(1);
    w->update(-1.0);
    EXPECT_DOUBLE_EQ(w->getPrevBeat(), 3.5);
    EXPECT_DOUBLE_EQ(w->getCurrBeat(), 3.9);
    EXPECT_EQ(w->getCurrBeatInt(), 3);
    // Fired is hidden while the clock is stopped, not cleared.
    EXPECT_EQ(w->getFired(), 0u);
    w->update(4.1);
    EXPECT_DOUBLE_EQ(w->getPrevBeat(), 3.9);
    EXPECT_EQ(w->getFired(), 1u);
    EXPECT_EQ(w->getCurrBeatInt(), 4);
}

TEST_F(ClockWatcherTest, ResetsLeadBackToAStart)
{
    using Reset = void (*)(ClockWatcher*);
    struct Row {
        const char* name;
        Reset reset;
        uint32_t fired;
    };
    const Row rows[] = {
        {"clear", [](ClockWatcher* w) { w->clear(); }, 0},
        {"resetWithFired 1", [](ClockWatcher* w) { w->resetWithFired(1); }, 1},
        {"resetWithFired 0", [](ClockWatcher* w) { w->resetWithFired(0); }, 0},
        {"startTimer", [](ClockWatcher* w) { w->startTimer(4.0); }, 0},
        {"setState", [](ClockWatcher* w) { w->setState(1, 2.5f, 4.0f, 0.0f); }, 1},
    };
    for (const Row& r : rows) {
        ClockWatcher* w = make();
        w->update(0.5);
        w->update(1.5);
        w->setFired(1);
        r.reset(w);
        EXPECT_EQ(w->getPrevBeat(), ClockWatcher::kNoBeat) << r.name;
        EXPECT_EQ(w->isNewBeat(), 0u) << r.name;
        EXPECT_EQ(w->getFired(), r.fired) << r.name;
        // The next beat is a start: no boundary seen, whatever the distance.
        w->update(9.5);
        EXPECT_EQ(w->isNewBeat(), 0u) << r.name;
        EXPECT_DOUBLE_EQ(w->getPrevBeat(), 9.5) << r.name;
        w->update(10.0);
        EXPECT_EQ(w->isNewBeat(), 1u) << r.name;
    }
}

TEST_F(ClockWatcherTest, TimerWithoutAutoResetFiresAndKeepsCounting)
{
    ClockWatcher* w = make();
    w->startTimer(2.0);
    const double beats[] = {0.0, 1.0, 2.0, 3.0};
    const double values[] = {0.0, 1.0, 2.0, 3.0};
    const uint32_t fired[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        w->update(beats[i]);
        EXPECT_DOUBLE_EQ(w->getTimerVal(), values[i]) << i;
        EXPECT_EQ(w->getFired(), fired[i]) << i;
    }
    EXPECT_DOUBLE_EQ(w->getTimerLen(), 2.0);
    EXPECT_DOUBLE_EQ(w->getTimerRemaining(), -1.0);
    // The owner clears fired; the timer has run out and fires again on the next update.
    w->setFired(0);
    w->update(3.5);
    EXPECT_EQ(w->getFired(), 1u);
}

TEST_F(ClockWatcherTest, AutoResetKeepsTheOvershoot)
{
    ClockWatcher* w = make();
    w->startTimer(0.25);
    w->setAutoReset(1);
    EXPECT_EQ(w->getAutoReset(), 1u);
    w->update(0.0);
    EXPECT_EQ(w->getFired(), 0u);
    EXPECT_EQ(w->getTimerVal(), 0.0);
    const double left[] = {0.05, 0.1, 0.15, 0.2};
    for (int i = 0; i < 4; ++i) {
        w->update(0.3 * (i + 1));
        EXPECT_EQ(w->getFired(), 1u) << i;
        EXPECT_NEAR(w->getTimerVal(), left[i], 1e-6) << i;
        w->setFired(0);
    }
}

TEST_F(ClockWatcherTest, TimerCountsSinglePrecisionDifferences)
{
    ClockWatcher* w = make();
    w->startTimer(8.0);
    w->update(0.0);
    w->update(0.1);
    EXPECT_EQ(w->getTimerVal(), double(0.1f));
    EXPECT_NE(w->getTimerVal(), 0.1);
}

TEST_F(ClockWatcherTest, TimerFollowsStopsAndRewinds)
{
    ClockWatcher* w = make();
    w->startTimer(4.0);
    w->update(0.0);
    w->update(0.5);
    w->update(-1.0);
    EXPECT_DOUBLE_EQ(w->getTimerVal(), 0.5);
    // The return counts from the last running position.
    w->update(1.5);
    EXPECT_DOUBLE_EQ(w->getTimerVal(), 1.5);
    EXPECT_EQ(w->getFired(), 1u);
    w->setFired(0);
    // A locate backwards counts back as well.
    w->update(1.0);
    EXPECT_DOUBLE_EQ(w->getTimerVal(), 1.0);
    EXPECT_EQ(w->getFired(), 0u);
}

TEST_F(ClockWatcherTest, NoTimerCountsNothing)
{
    ClockWatcher* w = make();
    w->update(0.0);
    w->update(100.0);
    EXPECT_EQ(w->getTimerVal(), 0.0);
    EXPECT_EQ(w->getFired(), 0u);
}

TEST_F(ClockWatcherTest, RestartFireAndSetState)
{
    ClockWatcher* w = make();
    // Overshoot carried into the next period.
    w->setState(1, 0.0f, 1.0f, 1.2f);
    w->restartTimer(0.5);
    EXPECT_NEAR(w->getTimerVal(), 0.2, 1e-6);
    EXPECT_DOUBLE_EQ(w->getTimerLen(), 0.5);
    EXPECT_EQ(w->getFired(), 0u);
    // Below the old length the next period starts from 0.
    w->setState(0, 0.0f, 2.0f, 1.5f);
    w->restartTimer(3.0);
    EXPECT_EQ(w->getTimerVal(), 0.0);
    EXPECT_DOUBLE_EQ(w->getTimerLen(), 3.0);

    w->fireTimer(1.5);
    EXPECT_DOUBLE_EQ(w->getTimerLen(), 1.5);
    EXPECT_EQ(w->getTimerVal(), 0.0);
    EXPECT_EQ(w->getFired(), 1u);

    // Saved state arrives as floats and is widened.
    w->setState(1, 3.3f, 2.2f, 0.7f);
    EXPECT_EQ(w->getCurrBeat(), double(3.3f));
    EXPECT_EQ(w->getTimerLen(), double(2.2f));
    EXPECT_EQ(w->getTimerVal(), double(0.7f));
    EXPECT_EQ(w->getFired(), 1u);
    EXPECT_EQ(w->getPrevBeat(), ClockWatcher::kNoBeat);
    // The restored state waits for a start: the first update adds nothing to the timer.
    w->update(5.0);
    EXPECT_EQ(w->getTimerVal(), double(0.7f));
    EXPECT_EQ(w->isNewBeat(), 0u);
}

TEST_F(ClockWatcherTest, NewStartsAreLoggedOnlyWithTheFlag)
{
    ClockWatcher* w = make();
    logs.take();
    w->update(1.25);
    EXPECT_EQ(logs.take().find("CW NEW START"), std::string::npos);

    w->clear();
    w->setLogFlag(1);
    w->update(2.5);
    const std::string line = logs.take();
    EXPECT_NE(line.find("CW NEW START, this: "), std::string::npos) << line;
    EXPECT_NE(line.find(" prev: -999.000000 curr: 1.250000 clock: 2.500000"), std::string::npos) << line;
    // A running clock is not a start.
    w->update(3.0);
    EXPECT_EQ(logs.take().find("CW NEW START"), std::string::npos);
}

TEST_F(ClockWatcherTest, PrintShowsTheState)
{
    ClockWatcher* w = make();
    w->startTimer(2.0);
    w->setAutoReset(1);
    w->update(0.5);
    logs.take();
    w->print();
    const std::string line = logs.take();
    EXPECT_NE(line.find("ClockWatcher.print, this: "), std::string::npos) << line;
    EXPECT_NE(line.find(" prevBeat: 0.500000 currBeat: 0.500000 timerLen: 2.000000 timerVal: 0.000000 "
                        "autoReset: 1 fired: 0"),
              std::string::npos)
        << line;
}

TEST_F(ClockWatcherTest, HugeBeatPositionsStaySafe)
{
    ClockWatcher* w = make();
    w->update(1e30);
    w->update(2e30);
    EXPECT_EQ(w->isNewBeat(), 1u);
    EXPECT_GT(w->getCurrBeatInt(), int64_t(1e18));
    EXPECT_EQ(ClockWatcher::cast(w), w);
}

// The watcher's own truncation against the library's, value for value: the boundaries of the
// integer path (2^52, 2^53, 2^63), fractions either side of zero, NaN and the infinities, and
// a sweep of bit patterns. Equal as doubles compare is what the beat test needs (a negative
// fraction may give +0 where the library gives -0).
TEST_F(ClockWatcherTest, WholeBeatTruncatesAsTheLibraryDoes)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double p52 = std::ldexp(1.0, 52), p53 = std::ldexp(1.0, 53), p63 = std::ldexp(1.0, 63);
    std::vector<double> values = {0.0, -0.0, 0.25, -0.25, 0.999999, -0.999999, 1.0, -1.0, 1.5, -1.5, 3.9999999999,
                                  -999.0, -999.5, 1e15 + 0.5, p52 - 0.5, p52, p52 + 1.0, -(p52 - 0.5), -p52,
                                  p53, p53 + 2.0, p63, -p63, 1e30, -1e30, kInf, -kInf,
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (double x : {0.0, p52, 1e6})
        for (double d = -4.0; d <= 4.0; d += 1.0) {
            values.push_back(std::nextafter(x + d, kInf));
            values.push_back(std::nextafter(x + d, -kInf));
        }
    uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
        // Also values of ordinary beat sizes, where a sequencer lives.
        values.push_back(double(bits % 100000000u) / 1024.0);
    }
    for (double x : values) {
        const double mine = ClockWatcher::wholeBeat(x), lib = std::trunc(x);
        if (std::isnan(lib))
            EXPECT_TRUE(std::isnan(mine)) << x;
        else
            EXPECT_TRUE(mine == lib) << std::hexfloat << x << " gives " << mine << ", not " << lib;
    }
}

// isNewBeat as the watcher answered it when it truncated through the library, over pairs of
// consecutive beats a clock may feed (steps within a beat, across one, backwards, far jumps).
TEST_F(ClockWatcherTest, NewBeatAnswersAsTheLibraryTruncationDid)
{
    const std::vector<double> beats = {0.0, 0.1, 0.999, 1.0, 1.0001, 2.5, 2.49, 1.99, 0.0, 0.5, 1e9 + 0.5,
                                       1e9 + 0.75, 1e9 + 1.0, std::ldexp(1.0, 52) - 0.5, std::ldexp(1.0, 52),
                                       std::ldexp(1.0, 52) + 1.0, 1e20, 1e20, 3.0, 3.0};
    ClockWatcher* w = make();
    double prev = ClockWatcher::kNoBeat;
    for (double b : beats) {
        w->update(b);
        const uint32_t want = prev <= ClockWatcher::kNoBeat ? 0u : (std::trunc(b) != std::trunc(prev) ? 1u : 0u);
        EXPECT_EQ(w->isNewBeat(), want) << prev << " -> " << b;
        prev = b;
    }
}

} // namespace

