// Play and stop against the real master clock: following the clock, starting it, starting at
// the next bar, stopping it, the CV trigger play modes on a square wave, trigger quantize, and
// a real group taking a waiting preset change at its reference sequencer's pattern start.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/Command.h"
#include "base/String.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "support/FakeGridManager.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"

#include <cmath>

namespace ostrel_seq_test {
namespace {

using S = Sequencer;

double seqPlayFirstBeatAfter(const StepRecorder* r, size_t from)
{
    return from < r->fired.size() ? r->fired[from].beat : -1.0;
}

TEST_F(SeqTest, FollowsTheClockAndStartsAStoppedClock)
{
    StepRecorder* r = makeRecorder();
    cycleAll();
    EXPECT_EQ(0u, r->getPlaying());
    // Play pressed while the clock stands: the sequencer starts the master clock (7001).
    ostrel_test::LogCapture logs;
    set(r, S::kPlayStop, 1);
    cycleAll();
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "**Seq, start master clock"));
    EXPECT_EQ(1u, clock->isRunning());
    EXPECT_EQ(1u, r->getPlaying());
    cycles(3);
    EXPECT_FALSE(r->fired.empty());
    EXPECT_EQ(0, r->fired[0].step);
    // The clock stops: so does the sequencer, and its Play/Stop shows it.
    clock->stop();
    cycleAll();
    EXPECT_EQ(0u, r->getPlaying());
    EXPECT_EQ(0, r->getIntParam(S::kPlayStop));
    // The clock starts again: the sequencer joins in the cycle the clock started.
    clock->start();
    cycleAll();
    EXPECT_EQ(1u, r->getPlaying());
    EXPECT_EQ(1, r->getIntParam(S::kPlayStop));
}

TEST_F(SeqTest, PlayStopZeroWithLoopModeOneStopsTheMasterClock)
{
    StepRecorder* r = makeRecorder();
    startPlaying();
    cycles(2);
    ASSERT_EQ(1u, r->getPlaying());
    set(r, S::kPlayStop, 0);
    cycles(3);
    EXPECT_EQ(0u, clock->isRunning());
    EXPECT_EQ(0u, r->getPlaying());
}

TEST_F(SeqTest, ASequencerJoiningARunningClockStartsAtTheNextBar)
{
    clock->start();
    cycles(10);
    StepRecorder* r = makeRecorder();
    r->setIntParam(S::kClockDiv, 3);
    r->updateBeatsPerStep();
    cycleAll();
    EXPECT_EQ(S::kPendingAtBar, r->getPendingStart());
    while (clock->getCurrentBeat() < 4.5)
        cycleAll();
    ASSERT_FALSE(r->fired.empty());
    EXPECT_NEAR(4.0, r->fired[0].beat, 0.01);
    EXPECT_EQ(0, r->fired[0].step);
    EXPECT_EQ(S::kPendingTaken, r->getPendingStart());
}

TEST_F(SeqTest, PlayPressedWhileTheClockRunsStartsAtTheNextBar)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kClockDiv, 3);
    set(r, S::kLoopMode, 0); // stopping stops only this sequencer
    startPlaying();
    cycles(3);
    set(r, S::kPlayStop, 0);
    cycleAll();
    ASSERT_EQ(0u, r->getPlaying());
    ASSERT_EQ(1u, clock->isRunning());
    while (clock->getCurrentBeat() < 1.2)
        cycleAll();
    const size_t before = r->fired.size();
    set(r, S::kPlayStop, 1);
    cycleAll();
    // The press leaves the request the Part leaves open; the sequencer takes it at the bar.
    EXPECT_EQ(S::kPendingWhileRunning, r->getPendingStart());
    EXPECT_EQ(before, r->fired.size());
    while (clock->getCurrentBeat() < 4.5)
        cycleAll();
    ASSERT_GT(r->fired.size(), before);
    EXPECT_NEAR(4.0, seqPlayFirstBeatAfter(r, before), 0.01);
    EXPECT_EQ(0, r->fired[before].step);
    EXPECT_EQ(1u, r->getPlaying());
}

// A pad grid showing the module: it answers as an enabled grid surface.
using SeqGridManager = ostrel_grid_test::FakeGridManager;

TEST_F(SeqTest, EveryNewStepReachesTheActivePadGrids)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kClockDiv, 3);
    auto* grid = SeqGridManager::make(mm);
    grid->retain(); // the module keeps the manager unretained while it is active
    r->setRemoteManagerActive(grid, 1);
    startPlaying();
    runSteps(r, 4);
    ASSERT_GE(r->gridSteps.size(), 4u);
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 0}), r->gridSteps[0]);
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 1}), r->gridSteps[1]);
    EXPECT_EQ((std::pair<int32_t, int32_t>{1, 2}), r->gridSteps[2]);
    // A disabled grid, or one no longer active, hears nothing.
    grid->enabled = 0;
    const size_t before = r->gridSteps.size();
    cycles(2);
    EXPECT_EQ(before, r->gridSteps.size());
    grid->enabled = 1;
    r->setRemoteManagerActive(grid, 0);
    cycles(2);
    EXPECT_EQ(before, r->gridSteps.size());
    grid->release();
}

TEST_F(SeqTest, ResetEventsGoBackToTheFirstStep)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kStartStep, 3);
    for (uint32_t code : {S::kSeqResetEvent, S::kClockWasResetEvent}) {
        set(r, S::kCurrStep, 9);
        const int before = r->resets;
        r->handleEvent(ostrel_base::Command::create(mm, r->getEntityId(), r->getEntityId(), code, 0), nullptr,
                       nullptr);
        EXPECT_EQ(3, r->getIntParam(S::kCurrStep)) << code;
        EXPECT_EQ(3, r->getNextStep()) << code;
        EXPECT_EQ(before + 1, r->resets) << code;
    }
    set(r, S::kCurrStep, 9);
    set(r, S::kReset, 1);
    EXPECT_EQ(3, r->getIntParam(S::kCurrStep));
}

// --- CV trigger modes ---

// A square wave on Trigger In: high for the first `high` control frames of every cycle.
struct SeqSquare {
    float* out;
    uint32_t frames, high;
    void fill(float level = 1.0f) const
    {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = i < high ? level : 0.0f;
    }
};

TEST_F(SeqTest, TriggerModesOnASquareWave)
{
    StepRecorder* play = makeRecorder("play");
    StepRecorder* gated = makeRecorder("gated");
    StepRecorder* toggle = makeRecorder("toggle");
    StepRecorder* step = makeRecorder("step");
    const int32_t modes[] = {2, 3, 4, 5};
    std::vector<SeqSquare> waves;
    for (size_t k = 0; k < 4; ++k) {
        auto* r = static_cast<StepRecorder*>(modules[k]);
        set(r, S::kClockDiv, 3); // 187.5 control frames a step, 256 a cycle
        set(r, S::kPlayMode, modes[k]);
        set(r, S::kAutoReset, 1);
        waves.push_back(SeqSquare{cvSource(r, 142), 256, 64});
    }
    for (const SeqSquare& w : waves)
        w.fill(0.0f);
    cycleAll();
    clock->start();
    std::vector<int32_t> togglePlayStop;
    for (int c = 0; c < 6; ++c) {
        for (const SeqSquare& w : waves)
            w.fill();
        cycleAll();
        togglePlayStop.push_back(toggle->getIntParam(S::kPlayStop));
    }
    // Play: starts at the first edge and plays on through the low parts.
    EXPECT_EQ(1, play->getIntParam(S::kPlayStop));
    EXPECT_GE(play->fired.size(), 7u);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), seqFirst(play->steps(), 4));
    // Gated: plays while the input is high (the first step only, 64 frames) and stops on
    // each falling edge.
    EXPECT_EQ(std::vector<int32_t>(6, 0), gated->steps());
    EXPECT_EQ(std::vector<uint32_t>(6, 1), gated->stops);
    EXPECT_EQ(0, gated->getIntParam(S::kPlayStop));
    // Toggle: every rising edge flips Play/Stop.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0, 1, 0}), togglePlayStop);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 0, 1}), toggle->steps());
    // Step: one step per rising edge (auto reset makes it the first step each time).
    EXPECT_EQ(std::vector<int32_t>(6, 0), step->steps());
    EXPECT_EQ(0u, step->getPlaying());

    // A constant high input is one edge: toggle flips once.
    const size_t before = togglePlayStop.size();
    for (int c = 0; c < 3; ++c) {
        for (const SeqSquare& w : waves)
            w.fill(0.0f);
        for (uint32_t i = 0; i < 256; ++i)
            waves[2].out[i] = 1.0f;
        cycleAll();
        togglePlayStop.push_back(toggle->getIntParam(S::kPlayStop));
    }
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}),
              std::vector<int32_t>(togglePlayStop.begin() + long(before), togglePlayStop.end()));
}

TEST_F(SeqTest, StepTriggersWithoutAutoResetWalkTheSequence)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kClockDiv, 3);
    set(r, S::kPlayMode, 5);
    SeqSquare w{cvSource(r, 142), 256, 32};
    w.fill(0.0f);
    cycleAll();
    clock->start();
    for (int c = 0; c < 5; ++c) {
        w.fill();
        cycleAll();
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), r->steps());
}

TEST_F(SeqTest, TriggerQuantizeWaitsForTheNextWholeBeat)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kClockDiv, 3);
    set(r, S::kPlayMode, 2);
    set(r, S::kTriggerQuantize, 1);
    float* trig = cvSource(r, 142);
    for (uint32_t i = 0; i < 256; ++i)
        trig[i] = 0.0f;
    cycleAll();
    clock->start();
    cycles(3); // into the first beat
    for (uint32_t i = 0; i < 256; ++i)
        trig[i] = 1.0f;
    cycleAll();
    EXPECT_EQ(1, r->getIntParam(S::kPlayStop));
    EXPECT_EQ(0u, r->getPlaying());
    EXPECT_TRUE(r->fired.empty());
    while (clock->getCurrentBeat() < 1.5)
        cycleAll();
    ASSERT_FALSE(r->fired.empty());
    EXPECT_NEAR(1.0, r->fired[0].beat, 0.01);
}

TEST_F(SeqTest, TheLastTriggerValueIsKeptWhileTheClockStands)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kPlayMode, 4);
    float* trig = cvSource(r, 142);
    for (uint32_t i = 0; i < 256; ++i)
        trig[i] = 1.0f;
    cycleAll();
    EXPECT_FLOAT_EQ(1.0f, r->getLastTrigger());
    // The clock starts with the input still high: no edge, no toggle.
    clock->start();
    cycleAll();
    EXPECT_EQ(0, r->getIntParam(S::kPlayStop));
}

// --- the group pass report ---

class SeqGroupTest : public SeqTest {
protected:
    void TearDown() override
    {
        if (group) {
            for (ostrel_model::StandardModule* m : modules)
                m->setGroup(nullptr);
            group->release();
        }
        SeqTest::TearDown();
    }
    // The clock, then the group (which renders its modules).
    void groupCycle()
    {
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        for (ostrel_model::StandardModule* m : modules)
            if (auto* r = dynamic_cast<StepRecorder*>(m))
                r->cycleNumber = engine->cycle;
        group->render(ctx);
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    ostrel_model::Group* group = nullptr;
};

TEST_F(SeqGroupTest, AWaitingPresetChangeTakesEffectAtTheReferencePatternStart)
{
    StepRecorder* a = makeRecorder("A");
    StepRecorder* b = makeRecorder("B");
    set(a, S::kClockDiv, 3); // 16 steps: a pattern a beat long
    set(b, S::kClockDiv, 3);
    set(b, S::kEndStep, 2); // three steps: its pattern starts every 3/16 beat
    group = ostrel_model::Group::create(mm, ostrel_base::String::create(mm, "Stack"));
    group->retain();
    for (StepRecorder* r : {a, b}) {
        group->addModule(r, -1);
        r->setProductionFlag(1);
    }
    group->setupPresetBoundaryReference();
    ASSERT_EQ(a, group->getBoundaryModule());
    ASSERT_EQ(1, group->getBoundaryMode());
    group->snapshotPreset();
    ASSERT_EQ(2u, group->getNumPresets());
    group->setEngineContext(ctx);

    groupCycle();
    clock->start();
    while (clock->getCurrentBeat() < 0.4)
        groupCycle();
    ASSERT_EQ(0, group->getCurrentPresetIndex());
    group->setNextPresetNum(1);
    ASSERT_EQ(1, group->getNextPresetNum());
    ASSERT_EQ(0, group->getCurrentPresetIndex()); // the transport runs: the change waits

    const size_t aBefore = a->fired.size(), bBefore = b->fired.size();
    uint64_t changedAt = 0;
    while (clock->getCurrentBeat() < 1.5 && changedAt == 0) {
        const uint64_t c = engine->cycle;
        groupCycle();
        if (group->getCurrentPresetIndex() == 1)
            changedAt = c;
    }
    ASSERT_NE(0u, changedAt);
    // B passed its start several times before without effect.
    uint32_t bStarts = 0;
    for (size_t i = bBefore; i < b->fired.size(); ++i)
        if (b->fired[i].step == 0 && b->fired[i].cycle < changedAt - 1)
            ++bStarts;
    EXPECT_GE(bStarts, 2u);
    // A's first step 0 after the request fell in the cycle before the change.
    uint64_t aStart = 0;
    for (size_t i = aBefore; i < a->fired.size() && aStart == 0; ++i)
        if (a->fired[i].step == 0)
            aStart = a->fired[i].cycle;
    EXPECT_EQ(aStart + 1, changedAt);
    EXPECT_EQ(1, a->getCurrPresetNum());
    EXPECT_EQ(1, b->getCurrPresetNum());
    EXPECT_EQ(0, group->getBeatCounter());
}

TEST_F(SeqGroupTest, PatternStartsOfOtherModulesOrWithNothingWaitingChangeNothing)
{
    StepRecorder* a = makeRecorder("A");
    StepRecorder* b = makeRecorder("B");
    group = ostrel_model::Group::create(mm, ostrel_base::String::create(mm, "Stack"));
    group->retain();
    group->addModule(a, -1);
    group->addModule(b, -1);
    group->setupPresetBoundaryReference();
    group->snapshotPreset();
    // Nothing waiting: no report is kept.
    group->reportPatternStart(a, 0, 0.0);
    EXPECT_EQ(0u, group->getPatternStartReported());
    group->setSyncMode(2);
    ctx->beginSession(1, 120.0f, 0.0, 4);
    group->setEngineContext(ctx);
    group->setNextPresetNum(1);
    group->reportPatternStart(b, 0, 0.0);
    EXPECT_EQ(0u, group->getPatternStartReported());
    // A sequencer only reports at its first step (or its last, backwards).
    set(a, S::kStartStep, 4);
    a->reportPatternStart(5, 0.0, 0);
    EXPECT_EQ(0u, group->getPatternStartReported());
    a->reportPatternStart(4, 0.0, 0);
    EXPECT_EQ(1u, group->getPatternStartReported());
}

} // namespace
} // namespace ostrel_seq_test
