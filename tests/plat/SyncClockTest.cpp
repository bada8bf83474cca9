// The sync clock on a time base the test moves by hand, and the deferred defaults.

#include "plat/DeferredDefaults.h"
#include "plat/SyncClock.h"
#include "plat/UserDefaults.h"
#include "plat/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ostrel_plat::SyncClock;

// Time moves here only when a test changes now, so elapsed time is exact. At the default rate
// 48000 ticks make one second, and at 120 beats a minute that second is 2 beats.
struct SyncClockTestBase final : ostrel_plat::SyncTimeBase {
    uint64_t syncTimeNow() const override { return now; }
    double syncTicksPerSecond() const override { return rate; }
    uint64_t now = 1000;
    double rate = 48000.0;
};

class SyncClockTest : public ::testing::Test {
protected:
    // The clock is handed the address of base, so it has to go back to the pool in TearDown while
    // the fixture still exists. If no clock is free the test body is skipped, and TearDown then
    // releases null, which release accepts.
    void SetUp() override { clock = SyncClock::acquire(&base); ASSERT_NE(nullptr, clock); }
    void TearDown() override { SyncClock::release(clock); }
    SyncClockTestBase base;
    SyncClock* clock = nullptr;
};

TEST_F(SyncClockTest, ThePositionFollowsTheTimeBaseAtTheTempoWhileRunning)
{
    EXPECT_EQ(0.0, clock->currentBeat());
    EXPECT_EQ(120.0, clock->tempo());
    base.now += 48000;
    EXPECT_EQ(0.0, clock->currentBeat()) << "stopped: the position stands";
    clock->start();
    base.now += 48000;
    // 48000 / 48000 is 1 second, times 120 / 60 gives 2 beats. The 48000 ticks that passed before
    // start must not be counted.
    EXPECT_DOUBLE_EQ(2.0, clock->currentBeat());
    // A new tempo keeps the position reached and runs on from there.
    ASSERT_TRUE(clock->setTempo(60.0));
    EXPECT_DOUBLE_EQ(2.0, clock->currentBeat());
    base.now += 48000;
    // One more second at 60 beats a minute adds 1 beat: 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(3.0, clock->currentBeat());
    clock->stop();
    base.now += 480000;
    EXPECT_DOUBLE_EQ(3.0, clock->currentBeat());
    // Stopped, a new tempo map leaves the position; a new time moves it.
    ASSERT_TRUE(clock->setTempoMap(240.0));
    EXPECT_DOUBLE_EQ(3.0, clock->currentBeat());
    ASSERT_TRUE(clock->setCurrentBeat(16.0));
    clock->start();
    base.now += 12000;
    // 12000 ticks are a quarter of a second, and the tempo of 240 set while stopped gives 4 beats
    // a second: 16 + 1 = 17.
    EXPECT_DOUBLE_EQ(17.0, clock->currentBeat());
    // beatAt answers for a given reading of the time base. 12000 ticks ago is the moment of the
    // start, so the beat is 16.
    EXPECT_DOUBLE_EQ(16.0, clock->beatAt(base.now - 12000));
    EXPECT_EQ(1.0, clock->playRate());
}

TEST_F(SyncClockTest, UnusableTempiAndTimesAreRefused)
{
    for (double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(clock->setTempo(bad)) << bad;
        EXPECT_EQ(120.0, clock->tempo());
    }
    EXPECT_FALSE(clock->setCurrentBeat(NAN));
    EXPECT_FALSE(clock->setCurrentBeat(-INFINITY));
    EXPECT_EQ(0.0, clock->currentBeat());
    // A time base without a rate holds the position.
    base.rate = 0.0;
    // The clock accepts the start, but with no ticks per second no time can be derived from the
    // count. The play rate therefore reads 0 as well.
    clock->start();
    base.now += 100;
    EXPECT_EQ(0.0, clock->currentBeat());
    EXPECT_EQ(0.0, clock->playRate());
}

TEST_F(SyncClockTest, NotificationsAreTakenOnceAndTheOwnersOwnTimeRaisesNone)
{
    EXPECT_FALSE(clock->takeStarted());
    clock->start();
    clock->start(); // already running: nothing more
    EXPECT_TRUE(clock->takeStarted());
    EXPECT_FALSE(clock->takeStarted());
    clock->stop();
    EXPECT_TRUE(clock->takeStopped());
    clock->stop();
    EXPECT_FALSE(clock->takeStopped());

    // While this flag is on, a change of position raises no notice. It has to be switched off
    // again, or the move to beat 8 below would go unreported too.
    clock->setSelfSetTime(true);
    clock->setCurrentBeat(4.0);
    clock->setSelfSetTime(false);
    EXPECT_FALSE(clock->takeStartTimeSet());
    clock->setCurrentBeat(8.0);
    EXPECT_TRUE(clock->takeStartTimeSet());

    // A start clears a stop still waiting; arming drops whatever waits.
    clock->notifyStopped();
    clock->notifyStarted();
    EXPECT_FALSE(clock->takeStopped());
    clock->notifyStartTimeSet();
    // Two notices wait at this point, the start and the new start time, as neither has been taken
    // since it was raised.
    clock->arm();
    EXPECT_TRUE(clock->isArmed());
    EXPECT_FALSE(clock->takeStarted());
    EXPECT_FALSE(clock->takeStartTimeSet());
    clock->disarm();
    EXPECT_FALSE(clock->isArmed());
}

TEST(SyncClockPool, ClocksComeFromAFixedPoolAndGoBackClean)
{
    SyncClockTestBase base;
    EXPECT_EQ(nullptr, SyncClock::acquire(nullptr));
    // Counted relative to the clocks already in use, so the test does not depend on an empty pool.
    const uint32_t before = SyncClock::inUse();
    std::vector<SyncClock*> taken;
    while (SyncClock* c = SyncClock::acquire(&base))
        taken.push_back(c);
    EXPECT_EQ(SyncClock::kPoolSize - before, taken.size());
    // The clock goes back running, armed and with a start notice waiting, so anything that
    // survives the release shows when it is acquired again.
    taken[0]->start();
    taken[0]->arm();
    SyncClock::release(taken[0]);
    SyncClock* again = SyncClock::acquire(&base);
    // The pool was exhausted, so the clock just released is the only one to be had. It is still
    // listed in taken, and the loop below gives it back exactly once.
    ASSERT_EQ(taken[0], again);
    EXPECT_FALSE(again->isRunning());
    EXPECT_FALSE(again->isArmed());
    EXPECT_FALSE(again->takeStarted());
    for (SyncClock* c : taken)
        SyncClock::release(c);
    SyncClock::release(nullptr);
    EXPECT_EQ(before, SyncClock::inUse());
}

TEST(DeferredDefaultsTest, PostedValuesReachTheStoreOnFlushTheLatestWinning)
{
    ostrel_plat_test::TempHome home;
    ostrel_plat::UserDefaults store("com.ostrel.test", home.path());
    ostrel_plat::DeferredDefaults box;
    EXPECT_FALSE(box.pending());
    EXPECT_EQ(0u, box.flush(store));
    ASSERT_TRUE(box.post("SmpteFormat", 2));
    ASSERT_TRUE(box.post("SmpteFormat", 5));
    std::string sameText = "MidiSyncOut1"; // another pointer to the same key
    ASSERT_TRUE(box.post("MidiSyncOut1", 3));
    ASSERT_TRUE(box.post(sameText.c_str(), -1));
    EXPECT_TRUE(box.pending());
    // Four posts but two different keys: the result counts keys written, not posts.
    EXPECT_EQ(2u, box.flush(store));
    EXPECT_FALSE(box.pending());
    EXPECT_EQ(5, store.getInt("SmpteFormat", 0));
    EXPECT_EQ(-1, store.getInt("MidiSyncOut1", 0));
    // Written through to the file.
    ostrel_plat::UserDefaults reread("com.ostrel.test", home.path());
    EXPECT_EQ(5, reread.getInt("SmpteFormat", 0));
    // The table of keys is bounded.
    static const char* keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12", "k13"};
    for (const char* k : keys)
        EXPECT_TRUE(box.post(k, 1)) << k;
    EXPECT_FALSE(box.post("one too many", 1));
    EXPECT_FALSE(box.post(nullptr, 1));
}

} // namespace
