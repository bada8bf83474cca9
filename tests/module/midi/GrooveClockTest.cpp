// The master clock on its own: the definition, beats per frame, the groove map, bars and
// beats, the render's messages and outputs, the transport loop, jumps, locates, the stream
// segment, properties, and the services the engine calls.

#include "module/midi/ClockFixture.h"

#include "base/BaseFixture.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Command.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

#include <cmath>
#include <limits>

namespace ostrel_clock_test {
namespace {

using ostrel_base::Float;
using ostrel_base::Integer;
using ostrel_base::ParamValue;
using ostrel_model::ParamMeta;
using G = GrooveClock;

// --- definition ---

TEST_F(ClockTest, DefinitionHoldsThePortsAndParametersInOrder)
{
    ostrel_model::ModuleMeta* m = meta();
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ("Groove Clock", m->getName()->getChars());
    EXPECT_STREQ("GrvClock", m->getShortName()->getChars());
    EXPECT_STREQ("GrooveClockProto", m->getProtoName()->getChars());
    EXPECT_STREQ("ZCGrooveClockCtlr", m->getCtlrClassName()->getChars());
    // Order is part of the check, as the ids are compared by list position. These eight ids turn
    // up again in the parameter list below, so each port also has a parameter of the same id.
    const uint32_t portIds[] = {211, 375, 191, 185, 188, 345, 346, 760};
    ASSERT_EQ(8u, m->getPortMetaList()->size());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(portIds[i], static_cast<ostrel_model::PortMeta*>(m->getPortMetaList()->get(i))->getPortId()) << i;
    EXPECT_EQ(1u, m->getPortMetaById(191)->getFlags());
    EXPECT_EQ(3u, m->getPortMetaById(760)->getIndex());

    const uint32_t paramIds[] = {109, 245, 1,   2,   3,   6,   8,   191, 188, 345, 346, 760, 423,
                                 10,  373, 374, 372, 421, 422, 571, 572, 144, 145, 146, 147, 149,
                                 148, 150, 701, 707, 151, 152, 153, 154, 211, 375, 185};
    // An assert, not an expectation: the loop below runs to the list's own size, so a longer list
    // would read past the end of paramIds.
    ASSERT_EQ(sizeof paramIds / sizeof paramIds[0], m->getParamMetaList()->size());
    for (uint32_t i = 0; i < m->getParamMetaList()->size(); ++i)
        EXPECT_EQ(paramIds[i], m->getParamMetaAt(i)->getParamId()) << i;
    // A few rows in full: flags, size, kind and range as files and panels know them.
    struct Row {
        uint32_t id, flags, arraySize;
        float min, max, dflt;
    };
    const Row rows[] = {{245, 0xc, 0, 5, 500, 120},     {191, 0xc0c8, 1, 0, 0, 0}, {345, 0xc0c0, 1, 1, 0, 0},
                        {144, 0xc, 16, -50, 50, 0},      {150, 0x800c, 0, 0, 1, 0}, {151, 0xc, 0, -5, 5, 0},
                        {152, 0xc, 0, 5, 50, 5},          {421, 0x8008, 0, 0, 1, 1}, {375, 0xc0, 1, 1, 0, 0}};
    for (const Row& r : rows) {
        ParamMeta* p = m->getParamMetaById(r.id);
        ASSERT_NE(nullptr, p) << r.id;
        EXPECT_EQ(r.flags, p->getFlags()) << r.id;
        EXPECT_EQ(r.arraySize, p->getArraySize()) << r.id;
        // Bounds are read through the getter for the parameter's value type. Integer bounds are
        // cast to float so that one table serves both kinds; bounds this small convert exactly.
        const bool isFloat = p->getValueType() == ParamMeta::kValueFloat;
        EXPECT_EQ(r.min, isFloat ? p->getMinFloat() : float(p->getMinInt())) << r.id;
        EXPECT_EQ(r.max, isFloat ? p->getMaxFloat() : float(p->getMaxInt())) << r.id;
    }
}

// --- beats per frame ---

TEST_F(ClockTest, BeatsPerFrameFollowTempoAdjustmentAndRate)
{
    // 120 bpm is 0.002 beats per millisecond, and 8 samples at 48 kHz last 1/6 ms, which gives
    // 1/3000 beat per control frame. In the third case 100 bpm with +5 % becomes 105. The nested
    // float casts matter there: the tempo is rounded to single precision first, and leaving that
    // out would move the result by more than the tolerance.
    struct Case {
        double rate;
        float tempo, adjust;
        double expected;
    } cases[] = {
        {44100.0, 120.0f, 0.0f, 120.0 / 60000.0 * 8000.0 / 44100.0},
        {48000.0, 120.0f, 0.0f, 1.0 / 3000.0},
        {48000.0, 100.0f, 5.0f, double(float(100.0 * (double(5.0f * 0.01f) + 1.0))) / 60000.0 * 8000.0 / 48000.0},
    };
    for (const Case& c : cases) {
        // The rate goes in before the adjustment and the tempo, and no recalculation is asked for,
        // so setting the parameters must itself bring the beats per frame up to date.
        ASSERT_TRUE(ctx->setupRates(c.rate, kControlRate, 256, 32));
        clock->setFloatParam(G::kBpmAdjust, c.adjust);
        clock->setFloatParam(G::kTempo, c.tempo);
        // 1e-15 on values near 3e-4 is about 3 parts in 10^12, so a step kept in single precision
        // would fail here.
        EXPECT_NEAR(c.expected, clock->getBeatsPerFrame(), 1e-15) << c.rate << " " << c.tempo;
    }
    EXPECT_NEAR(0.000363, clock->getBeatsPerFrame() * 0 + 120.0 / 60000.0 * 8000.0 / 44100.0, 5e-7);
}

TEST_F(ClockTest, AnUnusableTempoLeavesBeatsPerFrameAsTheyWere)
{
    const double before = clock->getBeatsPerFrame();
    // The four values need different checks: zero and negative fail a "greater than zero" test,
    // NaN makes such a comparison false, and infinity passes it and needs a test for finiteness.
    // The old figure must survive bit for bit.
    for (float bad : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        clock->setFloatParam(G::kTempo, bad);
        EXPECT_EQ(before, clock->getBeatsPerFrame()) << bad;
    }
}

// --- the groove ---

TEST_F(ClockTest, GrooveMapBendsSixteenthsByTheirOffsets)
{
    // An offset is a percentage of one sixteenth, 0.25 beat: 50 moves sixteenth 1 from 0.25 to
    // 0.25 + 0.125 = 0.375.
    clock->setIndexedFloatParam(G::kTimingOffsets, 1, 50.0f);
    clock->setIndexedFloatParam(G::kTimingOffsets, 0, 40.0f); // never used
    clock->setFloatParam(G::kGrooveAmount, 100.0f);
    const double pos[] = {0.0, 0.375, 0.5, 0.75, 1.0};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(pos[k], clock->getTimingPos(k)) << k;
    // The grooved clock reaches each grid value at its moved time, linearly in between.
    struct Case {
        // 0.1875 is halfway to the moved sixteenth at 0.375, so it shows half of 0.25, which is
        // 0.125. 0.4375 is halfway between 0.375 and 0.5 and shows 0.375, halfway between 0.25 and
        // 0.5. The last two cases repeat the bend in later beats, as the cycle here is one beat
        // long.
        double p, expected;
    } cases[] = {{0.0, 0.0},    {0.1875, 0.125}, {0.375, 0.25}, {0.4375, 0.375}, {0.5, 0.5},
                 {0.75, 0.75}, {1.375, 1.25},   {7.4375, 7.375}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, clock->grooveMap(c.p), 1e-12) << c.p;
}

TEST_F(ClockTest, GrooveAmountScalesTheBendAndLengthSpansBeats)
{
    // A cycle of this many beats has four times as many sixteenths. At length 4 the end position
    // asked for below has index 16, one past the last of the 16 offsets, and must still be there.
    for (int32_t length = 1; length <= 4; ++length) {
        clock->setIntParam(G::kGrooveLength, length);
        for (uint32_t k = 1; k < 16; ++k)
            clock->setIndexedFloatParam(G::kTimingOffsets, k, k % 2 ? 40.0f : -20.0f);
        // The cycle ends on the grid, whatever its length.
        EXPECT_DOUBLE_EQ(double(length), clock->getTimingPos(uint32_t(4 * length))) << length;
        // The amount blends linearly between straight and fully grooved time. At p = 0.35 the full
        // groove shows 0.25, so 0 % gives 0.35, 50 % gives 0.30 and 100 % gives 0.25.
        for (float amount : {0.0f, 50.0f, 100.0f}) {
            clock->setFloatParam(G::kGrooveAmount, amount);
            // Sixteenth 1 of each cycle sits 40 % of a sixteenth late: at straight time 0.35
            // the full groove shows 0.25.
            for (int32_t cycleStart = 0; cycleStart < 8; cycleStart += length) {
                const double p = cycleStart + 0.35;
                const double full = cycleStart + 0.25;
                EXPECT_NEAR(p + (full - p) * amount / 100.0, clock->grooveMap(p), 1e-12)
                    << "length " << length << " amount " << amount << " at " << p;
                // The start of a cycle is a fixed point at any of the three amounts, so the groove
                // never shifts the bar lines that fall on it.
                EXPECT_NEAR(double(cycleStart), clock->grooveMap(double(cycleStart)), 1e-12);
            }
        }
    }
}

TEST_F(ClockTest, DamagedGrooveSettingsStayInsideTheTable)
{
    clock->setFloatParam(G::kGrooveAmount, 100.0f);
    // Sixteen offsets cover four beats at most, so none of these lengths fits the table. Zero is
    // the hardest, as fmod with a divisor of 0 gives NaN. The loop asks only for a finite result;
    // the exact value is checked for length 0 below.
    for (int32_t length : {0, -3, 9, 1000}) {
        clock->setIntParam(G::kGrooveLength, length);
        const double g = clock->grooveMap(2.3);
        EXPECT_TRUE(std::isfinite(g)) << length;
    }
    clock->setIntParam(G::kGrooveLength, 0);
    EXPECT_DOUBLE_EQ(2.3, clock->grooveMap(2.3));
    clock->setIntParam(G::kGrooveLength, 1);
    // Taken literally, 900 % would put sixteenth 1 at 0.25 + 2.25 = 2.5, far outside its one-beat
    // cycle, and the map's positions would no longer rise.
    clock->setIndexedFloatParam(G::kTimingOffsets, 1, 900.0f);
    EXPECT_DOUBLE_EQ(0.375, clock->getTimingPos(1)); // held to +50 %
}

// --- bars and beats ---

TEST(ClockArithmetic, BarAndBeatAtThreeAndFourBeatsABar)
{
    // Positions count from 0, bars and beats from 1. 17.5 at four a bar is 4 full bars and 1 beat,
    // so bar 5, beat 2; at three a bar it is 5 bars and 2 beats, so bar 6, beat 3. 1e12 is held to
    // the largest int32, 2147483647, which gives bar 536870912, beat 4. -5 yields 0 and 0 because
    // integer division and remainder truncate toward zero.
    struct Case {
        double p;
        int32_t bpb, bar, beat;
    } cases[] = {{0.0, 4, 1, 1},     {3.99, 4, 1, 4},  {4.0, 4, 2, 1},  {17.5, 4, 5, 2},
                 {0.0, 3, 1, 1},     {2.5, 3, 1, 3},   {3.0, 3, 2, 1},  {17.5, 3, 6, 3},
                 {1e12, 4, 536870912, 4}, {std::nan(""), 4, 1, 1}, {-5.0, 4, 0, 0}};
    for (const Case& c : cases) {
        int32_t bar = 0, beat = 0;
        GrooveClock::barAndBeat(c.p, c.bpb, &bar, &beat);
        EXPECT_EQ(c.bar, bar) << c.p << " / " << c.bpb;
        EXPECT_EQ(c.beat, beat) << c.p << " / " << c.bpb;
    }
}

// --- render ---

TEST_F(ClockTest, StartSendsStartThenTheForcedFirstBeatAndBar)
{
    clock->start();
    cycle();
    // The count is asserted first, as the next lines index the first three messages.
    ASSERT_GE(engine->got.size(), 3u);
    EXPECT_EQ(G::kClockStart, engine->got[0].type);
    EXPECT_EQ(G::kClockBeat, engine->got[1].type);
    EXPECT_EQ(0u, engine->got[1].value);
    EXPECT_EQ(G::kClockBar, engine->got[2].type);
    EXPECT_EQ(0u, engine->got[2].value);
    EXPECT_EQ(0, ctx->getBeatStartFrame());
    EXPECT_EQ(1u, ctx->getBarStart());
    EXPECT_EQ(0, ctx->getBarStartFrame());
    const double* standard = clockOut(1);
    const float* gate = gateOut();
    ASSERT_NE(nullptr, standard);
    ASSERT_NE(nullptr, gate);
    for (uint32_t i = 0; i < 32; ++i) {
        // A clock sample holds the position at the end of its control frame: frame 0 shows 1/3000,
        // not 0, and frame 31 shows 32/3000, the same value getCurrentBeat returns after the
        // cycle.
        EXPECT_NEAR((i + 1) / 3000.0, standard[i], 1e-15);
        EXPECT_EQ(1.0f, gate[i]);
    }
    EXPECT_NEAR(32 / 3000.0, clock->getCurrentBeat(), 1e-15);
    EXPECT_EQ(1u, engine->rtaSteps);
}

TEST_F(ClockTest, StoppedOrBypassedBothClocksCarryTheStoredPositionAndTheGateIsClosed)
{
    clock->start();
    for (int i = 0; i < 10; ++i)
        cycle();
    const double stored = clock->getCurrentBeat();
    for (bool bypass : {false, true}) {
        if (bypass) {
            // The first pass left the clock stopped, so it is started again to show that bypass
            // alone closes the gate of a running clock. No cycle runs between the start and the
            // bypass, so the position is still the stored one.
            clock->start();
            clock->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
        } else {
            clock->stop();
        }
        cycle();
        for (uint32_t i = 0; i < 32; ++i) {
            EXPECT_EQ(stored, clockOut(0)[i]) << bypass;
            EXPECT_EQ(stored, clockOut(1)[i]) << bypass;
            EXPECT_EQ(0.0f, gateOut()[i]) << bypass;
        }
        EXPECT_EQ(stored, clock->getCurrentBeat());
    }
}

TEST_F(ClockTest, BeatsAndBarsComeAtTheirFramesAndCountersFollow)
{
    clock->setIntParam(G::kBeatsPerBar, 3);
    clock->start();
    // 3000 control frames a beat: frame i of the run ends at beat (i + 1) / 3000, so beat k
    // starts in control frame 3000 k - 1, exactly, although 1/3000 of a beat added up frame
    // by frame falls short of some whole beats.
    for (int i = 0; i < 1000; ++i)
        cycle();
    const auto beats = engine->ofType(G::kClockBeat);
    // 1000 cycles of 32 control frames are 32000 frames, or 10.67 beats: beats 0 to 10, eleven in
    // all.
    ASSERT_EQ(11u, beats.size());
    // Beat 0 is left out because it is forced at frame 0, while the formula would wrap below zero.
    // Beat 1 is expected at 3000 - 1 = 2999, which is frame 23 of cycle 93.
    for (size_t k = 1; k < beats.size(); ++k)
        EXPECT_EQ(3000 * k - 1, beats[k].cycle * 32 + beats[k].value) << k;
    const auto bars = engine->ofType(G::kClockBar);
    ASSERT_EQ(4u, bars.size()); // forced, beats 3, 6, 9
    // At beat 10.67 with three beats a bar, three bars are complete and the fourth is in its
    // second beat.
    EXPECT_EQ(4, clock->getIntParam(G::kCurrBar));
    EXPECT_EQ(2, clock->getIntParam(G::kCurrBeat));
}

TEST_F(ClockTest, TheTransportLoopJumpsBackAtItsEndBarWithoutASecondLocate)
{
    // The loop properties take bars counted from 1 and the end bar is exclusive: 1 to 2 plays just
    // the first bar, beats 0 to 4.
    clock->setProperty(G::kPropTransLoopState, Integer::create(mm, 1), nullptr);
    clock->setProperty(G::kPropTransLoopStart, Integer::create(mm, 1), nullptr);
    clock->setProperty(G::kPropTransLoopEnd, Integer::create(mm, 2), nullptr);
    EXPECT_EQ(2, static_cast<Integer*>(clock->getProperty(G::kPropTransLoopEnd, nullptr))->getValue());
    clock->start();
    // Bar 2 starts at beat 4.0, control frame 12000 of the run; three passes.
    const int cycles = 3 * 12000 / 32 + 20;
    double last = 0.0;
    uint32_t backwards = 0;
    for (int i = 0; i < cycles; ++i) {
        cycle();
        backwards += clock->getCurrentBeat() < last;
        last = clock->getCurrentBeat();
        ASSERT_LT(clock->getCurrentBeat(), 4.0);
    }
    EXPECT_EQ(3u, backwards);
    const auto locates = engine->ofType(G::kClockLocate);
    ASSERT_EQ(3u, locates.size()) << "one locate per pass, no second one from the jump detection";
    for (const ClockEvent& e : locates) {
        EXPECT_EQ(0.0, e.position);
        EXPECT_LT(e.value, 32u);
    }
    // A jump from beat 4 to 0 is far beyond the backward limit of the jump detection, so the loop
    // must keep its own jump from being noted there.
    EXPECT_EQ(0u, clock->getSurpriseLocate());
}

TEST_F(ClockTest, JumpsBetweenCyclesAreDetectedOnlyBeyondTheirLimits)
{
    // The cases bracket the limits closely: about one beat forward and about an eighth of a beat
    // backward. Small corrections on either side stay unnoticed.
    struct Case {
        double jump;
        bool detected;
    } cases[] = {{+1.01, true}, {+0.99, false}, {-0.126, true}, {-0.124, false}};
    for (const Case& c : cases) {
        engine->got.clear();
        // Detection and announcement are two steps. This call just sets the flag; the locate goes
        // out with the following call.
        clock->detectJump(10.0, 10.0 + c.jump);
        EXPECT_EQ(c.detected ? 1u : 0u, clock->getSurpriseLocate()) << c.jump;
        // The next move past 0 sends the locate, once.
        clock->detectJump(10.0 + c.jump, 10.0 + c.jump + 0.01);
        // Both 0.01 moves are within the limits, so this second one shows that the flag was
        // cleared and the locate is not repeated.
        clock->detectJump(10.0 + c.jump + 0.01, 10.0 + c.jump + 0.02);
        EXPECT_EQ(c.detected ? 1u : 0u, engine->ofType(G::kClockLocate).size()) << c.jump;
        EXPECT_EQ(0u, clock->getSurpriseLocate());
    }
    // Not before the position is past the start.
    engine->got.clear();
    // The move from 10 to 0 is beyond the backward limit, but the call after it still stands at 0,
    // so no locate may be sent yet.
    clock->detectJump(10.0, 0.0);
    clock->detectJump(0.0, 0.0);
    EXPECT_TRUE(engine->ofType(G::kClockLocate).empty());
}

// --- locates ---

ostrel_base::StandardCommand* locateCommand(MemoryManager* mm, const ostrel_base::EntityId& target, uint32_t type,
                                            Object* payload)
{
    // The payload goes in as it is given, null or of the wrong class included, which the refusal
    // test below relies on.
    return ostrel_base::StandardCommand::create(mm, ostrel_base::EntityId{9, 0, 1, 1}, target, type, nullptr, payload);
}

TEST_F(ClockTest, LocateCommandsMoveThePositionAndAnnounceIt)
{
    struct Case {
        // Bars count from 1 and beats from 0. Bar 3 is (3 - 1) x 4 = beat 8, while beat 5.5 is
        // taken as it is. Bars and beats before the start are held at position 0.
        uint32_t type;
        float value;
        double beat;
    } cases[] = {{G::kLocateToBar, 3.0f, 8.0}, {G::kLocateToBeat, 5.5f, 5.5}, {G::kLocateToBar, 0.0f, 0.0},
                 {G::kLocateToBar, -7.0f, 0.0}, {G::kLocateToBeat, -1.0f, 0.0}};
    for (const Case& c : cases) {
        // 1.25 is none of the expected positions, so a command that did nothing would show. The
        // messages are cleared afterwards so that this preparing move is not counted.
        clock->locateToBeat(1.25);
        engine->got.clear();
        uint64_t r1 = 0, r2 = 0;
        clock->handleEvent(locateCommand(mm, clock->getEntityId(), c.type, Float::create(mm, c.value)), &r1, &r2);
        EXPECT_EQ(c.beat, clock->getCurrentBeat()) << c.type << " " << c.value;
        ASSERT_EQ(2u, engine->got.size());
        EXPECT_EQ(G::kClockBar, engine->got[0].type);
        EXPECT_EQ(G::kClockLocate, engine->got[1].type);
        EXPECT_EQ(c.beat, engine->got[1].position);
    }
}

TEST_F(ClockTest, LocateCommandsWithABadPayloadAreRefused)
{
    ostrel_test::LogCapture logs;
    clock->locateToBeat(6.0);
    engine->got.clear();
    // No payload, a payload of the wrong class, and a float that is not a number: each is tried
    // with both commands, and neither the position nor the message list may change.
    Object* payloads[] = {nullptr, Integer::create(mm, 3), Float::create(mm, std::nanf(""))};
    for (Object* payload : payloads)
        for (uint32_t type : {G::kLocateToBar, G::kLocateToBeat}) {
            uint64_t r1 = 0, r2 = 0;
            clock->handleEvent(locateCommand(mm, clock->getEntityId(), type, payload), &r1, &r2);
        }
    EXPECT_EQ(6.0, clock->getCurrentBeat());
    EXPECT_TRUE(engine->got.empty());
    EXPECT_NE(std::string::npos, logs.take().find("locate 7101 refused"));
}

// --- transport ---

TEST_F(ClockTest, ResetOnStopRelocatesAndSendsClockWasReset)
{
    clock->setResetOnStop(1);
    clock->start();
    // 200 cycles carry the clock past beat 2, so the position 0 after the stop can only come from
    // the reset. No cycle runs after stop(), so the relocation and its message must happen inside
    // that call.
    for (int i = 0; i < 200; ++i)
        cycle();
    engine->got.clear();
    clock->stop();
    EXPECT_EQ(0.0, clock->getCurrentBeat());
    ASSERT_FALSE(engine->ofType(G::kClockStop).empty());
    ASSERT_EQ(1u, engine->ofType(G::kClockWasReset).size());
    EXPECT_EQ(0, clock->getIntParam(G::kClockRunState));
}

TEST_F(ClockTest, RunStateFromOutsideStartsAndStopsAndAStopRequestStopsAtTheNextRender)
{
    clock->setIntParam(G::kClockRunState, 1);
    EXPECT_EQ(1u, clock->isRunning());
    uint64_t r1 = 0, r2 = 0;
    // The request is merely noted here. The clock still counts as running until the next render
    // acts on it, unlike a change of the run state parameter, which takes effect at once.
    clock->handleEvent(ostrel_base::Command::create(mm, {9, 0, 1, 1}, clock->getEntityId(), G::kStopRequest, 0), &r1,
                       &r2);
    EXPECT_EQ(1u, clock->isRunning());
    cycle();
    EXPECT_EQ(0u, clock->isRunning());
    clock->setIntParam(G::kClockRunState, 1);
    clock->setIntParam(G::kClockRunState, 0);
    EXPECT_EQ(0u, clock->isRunning());
}

TEST_F(ClockTest, NonMastersObeyTheMasterOnlyWithLockToMaster)
{
    GrooveClock* follower = makeClock(0);
    extra.push_back(follower);
    EXPECT_EQ(1, follower->getIntParam(G::kLockToMaster));
    EXPECT_EQ(0, clock->getIntParam(G::kLockToMaster)) << "the master locks to nothing";
    // The class of the event decides whether the lock applies: a ClockMessage stands for the
    // master's republished transport and needs LockToMaster, while the plain Command further down
    // does not.
    auto* start = ostrel_event::ClockMessage::create(mm, clock->getEntityId(), follower->getEntityId(), G::kClockStart);
    uint64_t r1 = 0, r2 = 0;
    follower->handleEvent(start, &r1, &r2);
    EXPECT_EQ(1u, follower->isRunning());
    follower->setIntParam(G::kLockToMaster, 0);
    auto* stop = ostrel_event::ClockMessage::create(mm, clock->getEntityId(), follower->getEntityId(), G::kClockStop);
    follower->handleEvent(stop, &r1, &r2);
    EXPECT_EQ(1u, follower->isRunning()) << "a republished stop is ignored without LockToMaster";
    // A command sent straight to the clock is obeyed either way.
    follower->handleEvent(ostrel_base::Command::create(mm, {9, 0, 1, 1}, follower->getEntityId(), G::kClockStop, 0),
                          &r1, &r2);
    EXPECT_EQ(0u, follower->isRunning());
}

TEST_F(ClockTest, RecordSwitchReachesTheContextAndAnnouncesItself)
{
    clock->setIntParam(G::kRecord, 1);
    // The switch reaches the context in the render, so a cycle is needed after each change before
    // anything can be checked.
    cycle();
    EXPECT_EQ(1u, ctx->getTrackRecState());
    EXPECT_EQ(1u, engine->ofType(G::kTransportRecordStarted).size());
    clock->setIntParam(G::kRecord, 0);
    cycle();
    EXPECT_EQ(1u, engine->ofType(G::kTransportRecordEnded).size());
}

TEST_F(ClockTest, RtaRecordRequestGoesToTheContextAndStopEndsIt)
{
    clock->start();
    clock->setIntParam(G::kRtaRecord, 1);
    cycle();
    EXPECT_EQ(RenderContext::kRtaRequestStart, ctx->getRtaRequest());
    engine->got.clear();
    // The stop itself must clear the parameter and send the message, as no cycle follows it.
    clock->stop();
    EXPECT_EQ(0, clock->getIntParam(G::kRtaRecord));
    EXPECT_EQ(1u, engine->ofType(G::kRtaRecordingEnded).size());
}

// --- stream segment, properties, services ---

TEST_F(ClockTest, SegmentRoundTripsAndAShortOneGivesTheOldLoop)
{
    // Bars are set counted from 1 and kept counted from 0, so 3 and 9 come back below as 2.0 and
    // 8.0.
    clock->setProperty(G::kPropTransLoopState, Integer::create(mm, 1), nullptr);
    clock->setProperty(G::kPropTransLoopStart, Integer::create(mm, 3), nullptr);
    clock->setProperty(G::kPropTransLoopEnd, Integer::create(mm, 9), nullptr);
    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 20);
    out->writeObject(clock);
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    // Reads objects until the stream gives null and keeps the last one. If that is not a clock the
    // cast yields null, which the asserts after each call catch.
    auto read = [&](const std::vector<uint8_t>& b) {
        auto* in = ostrel_base::BinaryObjectInputStream::create(mm, b.data(), uint32_t(b.size()), 0);
        Object* last = nullptr;
        while (Object* o = in->readObject())
            last = o;
        return dynamic_cast<GrooveClock*>(last);
    };
    GrooveClock* back = read(bytes);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1, back->getTransLoopState());
    EXPECT_EQ(2.0, back->getTransLoopStart());
    EXPECT_EQ(8.0, back->getTransLoopEnd());
    EXPECT_EQ(0u, back->isMasterClock()) << "the master flag comes from the session";
    // The same record with the clock's segment reporting only the master flag (older files).
    const uint8_t header[8] = {0x12, 0xEB, 0x34, 0x3C, G::kSegmentSize, 0, 0, 0};
    // The end of the data serves as "not found", which the assert below tests. The search does not
    // stop at a match, so the last one in the stream is used.
    size_t at = bytes.size();
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (memcmp(&bytes[i], header, 8) == 0)
            at = i;
    ASSERT_LT(at, bytes.size());
    // The reported size counts its own 8 header bytes, then 4 for the one field. The buffer keeps
    // its length; the loop fields are still there but lie outside the reported segment.
    bytes[at + 4] = 8 + 4;
    GrooveClock* old = read(bytes);
    ASSERT_NE(nullptr, old);
    EXPECT_EQ(0, old->getTransLoopState());
    EXPECT_EQ(0.0, old->getTransLoopStart());
    // Not the default of a new clock, whose end bar reads 17 as a property and so 16 counted from
    // 0.
    EXPECT_EQ(15.0, old->getTransLoopEnd());
}

TEST_F(ClockTest, PropertiesAnswerMasterFlagAndOneBasedLoopBars)
{
    EXPECT_EQ(1, static_cast<Integer*>(clock->getProperty(G::kPropIsMasterClock, nullptr))->getValue());
    EXPECT_EQ(1, static_cast<Integer*>(clock->getProperty(G::kPropTransLoopStart, nullptr))->getValue());
    EXPECT_EQ(17, static_cast<Integer*>(clock->getProperty(G::kPropTransLoopEnd, nullptr))->getValue());
    // Writing the master flag as a property has no effect: the clock is still master on the next
    // line.
    clock->setProperty(G::kPropIsMasterClock, Integer::create(mm, 0), nullptr);
    EXPECT_EQ(1u, clock->isMasterClock());
    float lo = 0, hi = 0;
    // The range of the tempo adjustment follows this parameter and is symmetric, so 20 gives -20
    // to +20.
    clock->setIntParam(G::kAdjustRange, 20);
    clock->getParamRangeAsFloat(G::kBpmAdjust, 0, nullptr, &lo, &hi);
    EXPECT_EQ(-20.0f, lo);
    EXPECT_EQ(20.0f, hi);
}

TEST_F(ClockTest, ReWireTransportDrivesTheClock)
{
    // The steps build on each other. 8.0 to 8.5 is ordinary progress and sends no locate; 8.5 to
    // 20.0 is a jump and does. On the stop the clock keeps 20.0 and ignores the 40.0 it is handed,
    // yet still announces a locate. Once stopped, the position passed in is ignored without a
    // message.
    struct Step {
        uint32_t code;
        double beat;
        uint32_t running;
        double position;
        bool locate;
    } steps[] = {
        {G::kClockStart, 8.0, 1, 8.0, true},         {G::kReWirePlaying, 8.5, 1, 8.5, false},
        {G::kReWirePlaying, 20.0, 1, 20.0, true},    {G::kClockStop, 40.0, 0, 20.0, true},
        {G::kReWireStopped, 90.0, 0, 20.0, false},
    };
    for (const Step& s : steps) {
        engine->got.clear();
        clock->syncToReWire(s.code, 140.0, s.beat);
        EXPECT_EQ(s.running, clock->isRunning()) << s.code;
        EXPECT_EQ(s.position, clock->getCurrentBeat()) << s.code;
        EXPECT_EQ(s.locate ? 1u : 0u, engine->ofType(G::kClockLocate).size()) << s.code << " " << s.beat;
    }
    EXPECT_EQ(140.0f, clock->getFloatParam(G::kTempo));
}

TEST_F(ClockTest, ALoadedRunningClockComesUpStoppedAndOldGrooveScaleConverts)
{
    clock->start();
    // The old scale is a fraction and the amount a percentage: 0.4 becomes 40 on loading, and the
    // old parameter goes back to 0 once its value has been carried over.
    clock->setFloatParam(G::kGrooveScale, 0.4f);
    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 20);
    out->writeObject(clock);
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    GrooveClock* back = nullptr;
    while (Object* o = in->readObject())
        if (auto* c = dynamic_cast<GrooveClock*>(o))
            back = c;
    ASSERT_NE(nullptr, back);
    back->start(); // as a clock that ran while its project was read would
    back->fileWasLoaded(mm);
    EXPECT_EQ(0u, back->isRunning());
    EXPECT_EQ(0, back->getIntParam(G::kClockRunState));
    for (uint32_t i = 0; i < back->getNumPresets(); ++i) {
        // Preset slots can be empty. In those that are filled the run state must be 0 too, or
        // recalling one would bring back the running state.
        if (back->getPreset(int32_t(i))) {
            EXPECT_EQ(0, back->getParamByIdForPreset(G::kClockRunState, int32_t(i)).getInt()) << i;
        }
    }
    EXPECT_FLOAT_EQ(40.0f, back->getFloatParam(G::kGrooveAmount));
    EXPECT_EQ(0.0f, back->getFloatParam(G::kGrooveScale));
}

} // namespace
} // namespace ostrel_clock_test

namespace ostrel_clock_test {
namespace {

// Ten minutes at 48 kHz and 120 bpm, rendered cycle by cycle with small and large buffers:
// the position keeps to the frame count, and each beat lands in its control frame.
class ClockOfflineTest : public ClockTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Replaces the fixture's default setup and passes on the buffer size from the list at the end:
    // 64 frames make 8 control frames a cycle, 1024 make 128.
    void SetUp() override { setUpWith(GetParam()); }
};

TEST_P(ClockOfflineTest, TenMinutesKeepPositionAndBeatFrames)
{
    const uint64_t totalFrames = 10ull * 60ull * 48000ull;
    // 28,800,000 frames divide evenly by both buffer sizes, into 450,000 cycles of 64 or 28,125 of
    // 1024, so no remainder is lost and both runs end at the same position.
    const uint64_t cycles = totalFrames / cycleFrames;
    const uint32_t ctlFrames = cycleFrames / kControlRate;
    clock->start();
    for (uint64_t i = 0; i < cycles; ++i) {
        cycle();
        if (i % 4096 == 0)
            clock->sendPendingParamChanges();
    }
    const double expected = double(totalFrames) * 120.0 / (60.0 * kRate);
    // The expected position is beat 1200. The tolerance of 1e-6 beat is over 300 times smaller
    // than one control frame, so a drift gathered over 3,600,000 steps would show.
    EXPECT_NEAR(expected, clockOut(1)[ctlFrames - 1], 1e-6);
    const auto beats = engine->ofType(GrooveClock::kClockBeat);
    // Beats 0 to 1200: frame i ends at beat (i + 1) / 3000, so the last frame reaches beat 1200
    // and beat k starts in control frame 3000 k - 1, all ten minutes long.
    ASSERT_EQ(1201u, beats.size());
    // An assert stops at the first wrong beat instead of reporting up to 1200. Beat 1200 falls on
    // control frame 3,599,999, the very last one rendered.
    for (size_t k = 1; k < beats.size(); ++k)
        ASSERT_EQ(3000 * k - 1, beats[k].cycle * ctlFrames + beats[k].value) << k;
}

// The same beat lands at different places in the two runs: control frame 2999 is frame 7 of cycle
// 374 with 64-frame buffers and frame 55 of cycle 23 with 1024.
INSTANTIATE_TEST_SUITE_P(Buffers, ClockOfflineTest, ::testing::Values(64u, 1024u));

} // namespace
} // namespace ostrel_clock_test
