// The dual LFO rendering control frames on a stack of its own: free-running periods and the
// pulse width's two speeds, clock-locked phases over a long run, hard sync, the output range,
// mute and bypass, the run state against the master clock, the random waveform's seed, and
// the three faults of the text mended (a cycle length below 0.5, a phase left beyond a turn
// by a hard sync, and the stopped mix).

#include "module/midi/CvModFixture.h"

#include "base/RandomNumber.h"
#include "model/framework/ClockWatcher.h"
#include "module/midi/DualLfo.h"
#include "node/LfoNode.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_module::DualLfo;

class DualLfoTest : public CvModTest {
protected:
    // A dual LFO that runs on its own switch, range -1..1, with a clock input the test drives.
    DualLfo* makeRunning()
    {
        DualLfo* lfo = make<DualLfo>();
        clock = clockInto(lfo, DualLfo::kClockInPort);
        lfo->setIntParam(DualLfo::kRunMode, 1);
        lfo->setIntParam(DualLfo::kRunState, 1);
        return lfo;
    }
    // Sets a voice's parameters through the setter (the hooks run).
    static void voice(DualLfo* lfo, uint32_t v, uint32_t unit, float freq, uint32_t waveform, float level = 1.0f)
    {
        lfo->setIndexedIntParam(DualLfo::kBaseUnit, v, int32_t(unit));
        lfo->setIndexedFloatParam(DualLfo::kFrequency, v, freq);
        lfo->setIndexedIntParam(DualLfo::kWaveform, v, int32_t(waveform));
        lfo->setIndexedFloatParam(DualLfo::kLevel, v, level);
    }
    // The clock's beat for each frame of the next cycle, from `beat` on by `perFrame`.
    void clockRun(double beat, double perFrame)
    {
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            clock[i] = beat + perFrame * double(i);
    }
    void clockAt(double beat) { clockRun(beat, 0.0); }
    // `cycles` cycles; every frame of output `k` appended to `out` when given.
    void run(DualLfo* lfo, uint32_t cycles, std::vector<float>* out = nullptr, uint32_t k = 0)
    {
        for (uint32_t c = 0; c < cycles; ++c) {
            cycle(lfo);
            if (out)
                out->insert(out->end(), cvOut(lfo, k), cvOut(lfo, k) + ctlFrames());
        }
    }

    double* clock = nullptr;
};

TEST_F(DualLfoTest, OneHertzGivesCyclesOfSixThousandFrames)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitHz, 1.0f, DualLfo::kSaw);
    lfo->initProdData();
    // 100 s and a little more.
    std::vector<uint32_t> lengths;
    uint32_t since = 0;
    double prev = lfo->getPhase(0);
    for (uint32_t c = 0; c < 9400; ++c) {
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            clock[i] = 0.0;
        cycle(lfo);
        // One frame at a time is not needed: the phase wraps at most once a cycle.
        const double now = lfo->getPhase(0);
        since += ctlFrames();
        if (now < prev) {
            // The frame of the wrap: the phase has since moved on from 0 by whole increments.
            const uint32_t after = uint32_t(std::lround(now / lfo->getPhaseIncrement(0)));
            lengths.push_back(since - after);
            since = after;
        }
        prev = now;
    }
    ASSERT_GE(lengths.size(), 100u);
    for (size_t k = 0; k < 100; ++k)
        EXPECT_NEAR(double(lengths[k]), 6000.0, 1.0) << "cycle " << k;
}

TEST_F(DualLfoTest, PulseWidthActsOnTheSpeedOfEachHalfAndOnTheBreakPoint)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitHz, 1.0f, DualLfo::kSquare);
    lfo->setIndexedFloatParam(DualLfo::kPulseWidth, 0, 25.0f);
    lfo->initProdData();
    std::vector<float> a;
    clockAt(0.0);
    run(lfo, 6000 * 3 / 64 + 1, &a);
    // Three seconds: each starts with 0.125 s (750 frames) of +1, then 0.875 s of -1.
    for (uint32_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        uint32_t high = 0;
        for (uint32_t i = s * 6000; i < (s + 1) * 6000; ++i)
            high += a[i] > 0.0f;
        EXPECT_NEAR(double(high), 750.0, 2.0);
        EXPECT_GT(a[s * 6000 + 10], 0.0f);
        EXPECT_LT(a[s * 6000 + 760], 0.0f);
    }
}

TEST_F(DualLfoTest, BeatUnitsTakeThePhaseFromTheClockAndStayLocked)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitBeats, 4.0f, DualLfo::kSine);
    const struct {
        float startPhase;
        double phase;
    } cases[] = {{0.0f, 180.0}, {30.0f, 210.0}, {270.0f, 90.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startPhase);
        lfo->setIndexedFloatParam(DualLfo::kStartPhase, 0, c.startPhase);
        for (int k = 0; k < 3; ++k) {
            clockAt(6.0);
            cycle(lfo);
            EXPECT_NEAR(c.phase, lfo->getPhase(0), 1e-9);
        }
    }
    // Ten minutes at 120 bpm: every cycle's phase is the clock's, nothing drifts.
    lfo->setIndexedFloatParam(DualLfo::kStartPhase, 0, 0.0f);
    const double perFrame = 2.0 / 6000.0;
    double beat = 0.0;
    double worst = 0.0;
    for (uint32_t c = 0; c < 10 * 60 * 6000 / 64; ++c) {
        clockRun(beat, perFrame);
        cycle(lfo);
        const double last = clock[ctlFrames() - 1] / 4.0;
        const double want = (last - std::trunc(last)) * 360.0;
        worst = std::max(worst, std::fabs(std::remainder(lfo->getPhase(0) - want, 360.0)));
        beat += perFrame * ctlFrames();
    }
    EXPECT_LT(worst, 1e-6);
}

TEST_F(DualLfoTest, HardSyncRestartsOnMultiplesOfItsBeatsFromItsBeatOn)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitBeats, 3.0f, DualLfo::kTriangle);
    lfo->setIndexedIntParam(DualLfo::kHardSync, 0, 4);
    logs.take();
    const double perFrame = 1.0 / 64.0; // a beat a cycle
    std::vector<int> synced;
    for (uint32_t c = 0; c < 14; ++c) {
        clockRun(double(c) - 0.5, perFrame);
        cycle(lfo);
        const std::string text = logs.take();
        if (text.find("DualLfo, hard sync!") != std::string::npos)
            synced.push_back(int(c));
    }
    // The beat changes in cycle c at c; beats 4, 8 and 12 sync, beat 0 does not.
    EXPECT_EQ((std::vector<int>{4, 8, 12}), synced);
    // After the sync at 12 the phase counts from 0 again: half a beat on is 60 degrees of 3.
    clockAt(12.5);
    cycle(lfo);
    EXPECT_NEAR(60.0, lfo->getPhase(0), 1e-9);
}

TEST_F(DualLfoTest, DefaultsSwingHalfTheRangeAndTheMixStaysInside)
{
    DualLfo* lfo = make<DualLfo>();
    clock = clockInto(lfo, DualLfo::kClockInPort);
    // RunMode 0: it runs with the transport.
    transport(1);
    std::vector<float> a, b, mix;
    const double perFrame = 2.0 / 6000.0;
    for (uint32_t c = 0; c < 16 * 6000 / 64; ++c) {
        clockRun(perFrame * 64 * c, perFrame);
        cycle(lfo);
        a.insert(a.end(), cvOut(lfo, 0), cvOut(lfo, 0) + 64);
        b.insert(b.end(), cvOut(lfo, 1), cvOut(lfo, 1) + 64);
        mix.insert(mix.end(), cvOut(lfo, 2), cvOut(lfo, 2) + 64);
    }
    EXPECT_EQ(1u, lfo->isRunningLfo());
    for (const std::vector<float>* v : {&a, &b}) {
        EXPECT_NEAR(0.5, *std::max_element(v->begin(), v->end()), 1e-3);
        EXPECT_NEAR(-0.5, *std::min_element(v->begin(), v->end()), 1e-3);
    }
    EXPECT_LE(*std::max_element(mix.begin(), mix.end()), 1.0f);
    EXPECT_GE(*std::min_element(mix.begin(), mix.end()), -1.0f);
}

TEST_F(DualLfoTest, MuteGivesTheMiddleOfTheRangeAndBypassZeroesWithoutMoving)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitHz, 3.0f, DualLfo::kSine);
    lfo->setFloatParam(DualLfo::kOutMin, -1.0f);
    lfo->setFloatParam(DualLfo::kOutMax, 3.0f);
    lfo->setIndexedIntParam(DualLfo::kMute, 0, 1);
    clockAt(0.0);
    cycle(lfo);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(1.0f, cvOut(lfo, 0)[i]);

    lfo->setIndexedIntParam(DualLfo::kMute, 0, 0);
    cycle(lfo);
    const double before = lfo->getPhase(0);
    lfo->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    cycle(lfo);
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            ASSERT_EQ(0.0f, cvOut(lfo, k)[i]);
    EXPECT_EQ(before, lfo->getPhase(0));
}

TEST_F(DualLfoTest, RunModeZeroAsksTheMasterClockToStartUntilItRuns)
{
    DualLfo* lfo = make<DualLfo>();
    clock = clockInto(lfo, DualLfo::kClockInPort);
    lfo->setIntParam(DualLfo::kRunState, 1);
    clockAt(0.0);
    for (int c = 0; c < 3; ++c)
        cycle(lfo);
    EXPECT_EQ(3u, probe->count(DualLfo::kClockStartCommand));
    EXPECT_EQ(0u, lfo->isRunningLfo());
    logs.take();
    transport(1);
    cycle(lfo);
    EXPECT_EQ(1u, lfo->isRunningLfo());
    EXPECT_NE(std::string::npos, logs.take().find("DualLfo, auto start"));
    EXPECT_EQ(3u, probe->count(DualLfo::kClockStartCommand));

    // Switched off while the clock runs: a stop request every cycle until the clock stops.
    lfo->setIntParam(DualLfo::kRunState, 0);
    cycle(lfo);
    cycle(lfo);
    EXPECT_EQ(2u, probe->count(DualLfo::kStopRequest));
    transport(0);
    cycle(lfo);
    EXPECT_EQ(0u, lfo->isRunningLfo());

    // Started by the transport, stopped by it: RunState follows, the panel is told.
    transport(1);
    cycle(lfo);
    EXPECT_EQ(1, lfo->getIntParam(DualLfo::kRunState));
    transport(0);
    cycle(lfo);
    EXPECT_EQ(0, lfo->getIntParam(DualLfo::kRunState));
    EXPECT_EQ(0u, lfo->isRunningLfo());
}

// A stopped LFO holds its outputs, and the mix holds what the running render made of them:
// the product (MixOp 1) clamped to the range, not the sum.
TEST_F(DualLfoTest, StoppedMixHoldsTheRunningMix)
{
    DualLfo* lfo = make<DualLfo>();
    clock = clockInto(lfo, DualLfo::kClockInPort);
    voice(lfo, 0, DualLfo::kUnitHz, 0.7f, DualLfo::kSine);
    voice(lfo, 1, DualLfo::kUnitHz, 1.3f, DualLfo::kSine);
    lfo->setIntParam(DualLfo::kMixOp, 1);
    transport(1);
    clockAt(0.0);
    run(lfo, 20);
    const float a = cvOut(lfo, 0)[63];
    const float b = cvOut(lfo, 1)[63];
    const float mix = cvOut(lfo, 2)[63];
    EXPECT_FLOAT_EQ(a * b, mix);
    transport(0);
    run(lfo, 2);
    EXPECT_EQ(0, lfo->getIntParam(DualLfo::kRunState));
    for (uint32_t i = 0; i < ctlFrames(); ++i) {
        ASSERT_EQ(a, cvOut(lfo, 0)[i]);
        ASSERT_EQ(b, cvOut(lfo, 1)[i]);
        ASSERT_EQ(mix, cvOut(lfo, 2)[i]);
    }
}

TEST_F(DualLfoTest, UnconnectedClockHoldsTheClockUnitsAndNeverSyncs)
{
    DualLfo* lfo = make<DualLfo>();
    lfo->setIntParam(DualLfo::kRunMode, 1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    voice(lfo, 0, DualLfo::kUnitBars, 2.0f, DualLfo::kTriangle);
    voice(lfo, 1, DualLfo::kUnitHz, 5.0f, DualLfo::kTriangle);
    lfo->setIndexedFloatParam(DualLfo::kStartPhase, 0, 45.0f);
    lfo->setIndexedIntParam(DualLfo::kHardSync, 0, 1);
    lfo->initProdData();
    logs.take();
    std::vector<double> free;
    for (int c = 0; c < 20; ++c) {
        cycle(lfo);
        EXPECT_EQ(45.0, lfo->getPhase(0));
        free.push_back(lfo->getPhase(1));
    }
    EXPECT_NE(free.front(), free.back());
    EXPECT_EQ(std::string::npos, logs.take().find("hard sync"));
}

TEST_F(DualLfoTest, RandomWaveformRepeatsWithAFixedSeed)
{
    std::vector<float> runs[2];
    for (auto& out : runs) {
        DualLfo* lfo = makeRunning();
        voice(lfo, 0, DualLfo::kUnitHz, 50.0f, DualLfo::kRandom);
        lfo->initProdData();
        ostrel_base::RandomNumber* rng = ostrel_base::RandomNumber::create(mm());
        rng->setSeed(1234);
        lfo->setRandomNumberGenerator(rng);
        clockAt(0.0);
        run(lfo, 30, &out);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Held values: a handful of different levels, each held for many frames.
    std::vector<float> levels = runs[0];
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    EXPECT_GT(levels.size(), 5u);
    EXPECT_LT(levels.size(), 40u);
}

// A period below 0.5 in the clock units rounds to a cycle of 0: it counts as 1.
TEST_F(DualLfoTest, ClockUnitCycleLengthIsAtLeastOne)
{
    EXPECT_EQ(1, DualLfo::cycleLength(0.3f));
    EXPECT_EQ(1, DualLfo::cycleLength(0.0f));
    EXPECT_EQ(1, DualLfo::cycleLength(std::nanf("")));
    EXPECT_EQ(3, DualLfo::cycleLength(2.5f));
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitSixteenths, 0.3f, DualLfo::kSine);
    lfo->initProdData();
    clockRun(0.1, 0.001);
    cycle(lfo);
    EXPECT_TRUE(std::isfinite(lfo->getPhase(0)));
    // One sixteenth a cycle: the last frame's beat 0.163 is 0.652 of a cycle.
    EXPECT_NEAR(std::fmod((0.1 + 0.063) * 4.0, 1.0) * 360.0, lfo->getPhase(0), 1e-6);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_TRUE(std::isfinite(cvOut(lfo, 0)[i]));
}

// A hard sync with a large start phase leaves an offset that puts the clock phase more than a
// turn beyond 360: it is wrapped into one turn before the waveform, and the sine stays inside
// its table (run under the sanitizers too).
TEST_F(DualLfoTest, PhaseAfterAHardSyncWithALargeStartPhaseStaysInOneTurn)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitBeats, 4.0f, DualLfo::kSine);
    lfo->setIndexedFloatParam(DualLfo::kStartPhase, 0, 350.0f);
    lfo->setIndexedIntParam(DualLfo::kHardSync, 0, 1);
    const double perFrame = 1.0 / 64.0 + 1e-6;
    for (uint32_t c = 0; c < 40; ++c) {
        clockRun(3.9 + double(c), perFrame);
        cycle(lfo);
        const double p = lfo->getPhase(0);
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, 360.0);
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            ASSERT_LE(std::fabs(cvOut(lfo, 0)[i]), 1.0f);
    }
    // The waveform itself never reads outside the table, whatever the phase.
    const float* table = ostrel_node::LfoNode::sineTable();
    for (double p : {0.0, 359.999, 360.0, 720.0, -5.0})
        EXPECT_LE(std::fabs(DualLfo::waveValue(DualLfo::kSine, p, 180.0, 0.0f, table)), 1.0f);
}

TEST_F(DualLfoTest, ResetEventsAndResetVoicePutPhasesBackToTheirStart)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitHz, 2.0f, DualLfo::kSine);
    voice(lfo, 1, DualLfo::kUnitHz, 3.0f, DualLfo::kSine);
    lfo->setIndexedFloatParam(DualLfo::kStartPhase, 0, 10.0f);
    lfo->setIndexedFloatParam(DualLfo::kStartPhase, 1, 20.0f);
    lfo->initProdData();
    clockAt(0.0);
    run(lfo, 5);
    ASSERT_NE(10.0, lfo->getPhase(0));
    lfo->setIndexedIntParam(DualLfo::kResetVoice, 1, 1);
    EXPECT_EQ(20.0, lfo->getPhase(1));
    EXPECT_NE(10.0, lfo->getPhase(0));
    for (uint32_t type : {DualLfo::kSeqReset, DualLfo::kClockReset, DualLfo::kClockWasReset}) {
        run(lfo, 2);
        auto* event = ostrel_base::Command::create(mm(), lfo->getEntityId(), lfo->getEntityId(), type, 0);
        lfo->handleEvent(event, nullptr, nullptr);
        EXPECT_EQ(10.0, lfo->getPhase(0)) << type;
        EXPECT_EQ(20.0, lfo->getPhase(1)) << type;
    }
    run(lfo, 2);
    auto* one = ostrel_base::Command::create(mm(), lfo->getEntityId(), lfo->getEntityId(),
                                             DualLfo::kResetVoiceCommand, 1);
    lfo->handleEvent(one, nullptr, nullptr);
    EXPECT_EQ(20.0, lfo->getPhase(1));
    EXPECT_NE(10.0, lfo->getPhase(0));
}

TEST_F(DualLfoTest, ScopeIsFedEveryThirtyMillisecondsPerVoice)
{
    DualLfo* lfo = makeRunning();
    voice(lfo, 0, DualLfo::kUnitHz, 1.0f, DualLfo::kSaw);
    lfo->initProdData();
    lfo->setIntParam(DualLfo::kScopeInput, 0);
    clockRun(7.25, 0.0);
    cycle(lfo);
    // 64 frames x 2 voices x 1/6 ms: 21 ms, no report yet; the next cycle reports.
    EXPECT_EQ(0.0f, lfo->getFloatParam(DualLfo::kTimeValue));
    cycle(lfo);
    EXPECT_EQ(7.25f, lfo->getFloatParam(DualLfo::kTimeValue));
    EXPECT_NE(0.0f, lfo->getFloatParam(DualLfo::kOutputValue));
}

TEST_F(DualLfoTest, StreamKeepsTheVoiceCountAndLoadingStopsTheRunSwitch)
{
    DualLfo* lfo = make<DualLfo>();
    lfo->setNumVoices(1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    StandardModule* back = readBinary(writeBinary(lfo));
    auto* read = DualLfo::cast(back);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(1u, read->getNumVoices());
    read->setIntParam(DualLfo::kRunState, 1);
    read->fileWasLoaded(mm());
    EXPECT_EQ(0, read->getIntParam(DualLfo::kRunState));
    auto* copy = DualLfo::cast(lfo->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1u, copy->getNumVoices());
}

// Before a preset switch the scope's value carries over into the new preset, so the panel's
// display does not jump back to what that preset last held; afterwards the target is renewed.
TEST_F(DualLfoTest, PresetSwitchCarriesTheScopeValueAndRetargets)
{
    DualLfo* lfo = make<DualLfo>();
    lfo->snapshotPreset(1);
    ASSERT_NE(nullptr, lfo->getPreset(1));
    lfo->setFloatParam(DualLfo::kOutputValue, 0.3f);
    lfo->presetWillBeSet(1);
    EXPECT_EQ(0.3f, lfo->getParamByIdForPreset(DualLfo::kOutputValue, 1).getFloat());
    logs.take();
    lfo->presetWasSet(0);
    EXPECT_NE(std::string::npos, logs.take().find("DualLfo::updateModulationTargets"));
}

} // namespace
} // namespace ostrel_model_test
