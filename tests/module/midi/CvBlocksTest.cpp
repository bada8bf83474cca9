// The small CV building blocks one render cycle at a time: clock offset, scale and offset,
// sample and hold, commentary, signal processor, mixer scope, gate generator and CV delay,
// with plain patchbay sources standing in for the modules that would feed them.

#include "module/midi/CvBlockFixture.h"

#include "base/Integer.h"
#include "base/Message.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/midi/ClockOffset.h"
#include "module/midi/CommentMod.h"
#include "module/midi/CvDelay.h"
#include "module/midi/GateGen.h"
#include "module/midi/MixerScope.h"
#include "module/midi/SampleHold.h"
#include "module/midi/ScaleOffset.h"
#include "module/midi/SignalProc.h"
#include "node/AudioDelayNode.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_model::Port;
using ostrel_model::StandardModule;
using namespace ostrel_module;

// Adds to the fixture the two ways these tests act on a module between cycles. The gate and delay
// fixtures below build on it.
class CvBlocksTest : public CvBlockTest {
protected:
    void bypass(StandardModule* m, int32_t on) { m->setIntParam(StandardModule::kBypassParamId, on); }
    // Hands the message straight to the module's handler, so no notification manager is needed.
    // The module's own id fills both id arguments.
    void send(StandardModule* m, uint32_t type)
    {
        m->handleEvent(ostrel_base::Message::create(mm(), m->getEntityId(), m->getEntityId(), type, 0), nullptr,
                       nullptr);
    }
};

// --- clock offset and scale and offset ---

TEST_F(CvBlocksTest, ClockOffsetShiftsTheClockAndBypassedOutputsZero)
{
    auto* m = make<ClockOffset>();
    m->setFloatParam(ClockOffset::kOffsetParam, -0.5f);
    // Looks the buffer up afresh on each call and reads it as doubles, since out() serves CV
    // outputs and their floats.
    auto clockOut = [&] {
        return static_cast<const double*>(
            m->getPortBuffer(ctx, Port::kTypeClock, Port::kDirOutput, 0)->getView());
    };
    // Unconnected: position 0 moved by the offset.
    cycle({m});
    EXPECT_EQ(-0.5, clockOut()[0]);
    Port* in = feed(m, 0, Port::kTypeClock);
    // The ramp rises 1/32 beat per control frame. These steps and the offset of -0.5 are exact in
    // binary, so the results can be compared for equality.
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        beats(in)[i] = double(i) / 32.0;
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(double(i) / 32.0 - 0.5, clockOut()[i]) << i;
    // The shifted position is not clamped at zero: frame 0 carries 0 - 0.5 = -0.5.
    EXPECT_LT(clockOut()[0], 0.0) << "negative at the start";
    bypass(m, 1);
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(0.0, clockOut()[i]) << "bypassed: 0, not the input " << i;
}

TEST_F(CvBlocksTest, ScaleOffsetMultipliesFirstAndBypassedOutputsZero)
{
    auto* m = make<ScaleOffset>();
    m->setFloatParam(ScaleOffset::kScaleParam, -2.5f);
    m->setFloatParam(ScaleOffset::kOffsetParam, 0.75f);
    Port* in = feed(m, 0);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        cv(in)[i] = 0.1f * float(i);
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i) {
        // The product is rounded to float before the offset is added, so the expected value goes
        // through the same two steps. Frame 0 tells the order: 0 * -2.5 + 0.75 is 0.75, while
        // adding first would give -1.875.
        const float scaled = cv(in)[i] * -2.5f;
        ASSERT_EQ(scaled + 0.75f, out(m)[i]) << i;
    }
    bypass(m, 1);
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(0.0f, out(m)[i]) << i;
}

// --- sample and hold ---

TEST_F(CvBlocksTest, SampleHoldSamplesOnlyOnAStepUpFromExactlyZero)
{
    // One trigger pattern, frame by frame, and the number of samples it must cause in a new
    // module.
    struct Row {
        const char* what;
        std::vector<float> trigger;
        uint32_t samples;
    };
    // In the first row the trigger leaves 0 at frames 1 and 4, which makes two samples. In the
    // other rows it rises from -1 or from 0.5 and never from exactly 0, so nothing is sampled
    // although it crosses zero.
    const Row rows[] = {{"0 1 1 0 1", {0, 1, 1, 0, 1}, 2}, {"-1 0.5 1", {-1, 0.5f, 1}, 0}, {"-1 1", {-1, 1}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own module, so neither stages nor the last trigger value carry over
        // from the row before.
        auto* m = make<SampleHold>();
        Port* in = feed(m, 0);
        Port* trig = feed(m, 1);
        // The first frame carries the first value, so a row starting above 0 starts there.
        for (uint32_t i = 0; i < ctlFrames(); ++i) {
            // The input is at least 1 in each frame, so a stage that is not zero proves that a
            // sample was taken.
            cv(in)[i] = float(i + 1);
            // After the pattern its last value is held, which adds no further edge.
            cv(trig)[i] = i < row.trigger.size() ? row.trigger[i] : row.trigger.back();
        }
        cycle({m});
        uint32_t taken = 0;
        for (uint32_t k = 0; k < SampleHold::kStages; ++k)
            taken += m->getStage(k) != 0.0f ? 1 : 0;
        EXPECT_EQ(row.samples, taken);
    }
}

// Three cycles with one edge each push 1, 2 and 3 through the stages. Then the outputs, the
// parameters, bypass and the two reset messages are checked against that state.
TEST_F(CvBlocksTest, SampleHoldShiftsThroughItsStagesAndKeepsThemWhileBypassed)
{
    auto* m = make<SampleHold>();
    Port* in = feed(m, 0);
    Port* trig = feed(m, 1);
    for (float v : {1.0f, 2.0f, 3.0f}) {
        std::fill(cv(in), cv(in) + ctlFrames(), v);
        std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
        // A pulse of one frame: the trigger is back at 0 from frame 8, so the next cycle again has
        // a step up from zero.
        cv(trig)[7] = 1.0f;
        cycle({m});
    }
    // The newest sample stands in stage 0 and older ones move up: after 1, 2 and 3 the stages read
    // 3, 2, 1, and the rest are still empty.
    const float want[SampleHold::kStages] = {3, 2, 1, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < SampleHold::kStages; ++k) {
        EXPECT_EQ(want[k], out(m, k)[ctlFrames() - 1]) << "CV Out " << k + 1;
        // The stages are also mirrored in an indexed parameter, which must agree with the output.
        EXPECT_EQ(want[k], m->getIndexedFloatParam(SampleHold::kOutValueParam, k)) << k;
    }
    // In the frame of the edge the outputs already carry the shifted stages.
    EXPECT_EQ(2.0f, out(m, 0)[6]);
    // The third cycle has its edge at frame 7, so frame 6 still shows the 2 held from the second
    // cycle.
    EXPECT_EQ(3.0f, out(m, 0)[7]);

    bypass(m, 1);
    cycle({m});
    for (uint32_t k = 0; k < SampleHold::kStages; ++k)
        EXPECT_EQ(0.0f, out(m, k)[0]) << k;
    bypass(m, 0);
    // Without an edge in this cycle, the 3 at frame 0 can come only from the stored stage, not
    // from a new sample.
    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
    cycle({m});
    EXPECT_EQ(3.0f, out(m, 0)[0]) << "the stages came back";

    // A clock reset and a sequencer reset clear the stages.
    for (uint32_t type : {SampleHold::kClockWasReset, SampleHold::kSequencerReset}) {
        // Each round samples once before its message, because the round before has left the stages
        // empty. The pulse is taken out of the source buffer again after the cycle.
        cv(trig)[3] = 1.0f;
        cycle({m});
        cv(trig)[3] = 0.0f;
        ASSERT_NE(0.0f, m->getStage(0));
        send(m, type);
        for (uint32_t k = 0; k < SampleHold::kStages; ++k) {
            // A reset must clear both the stage and the parameter that mirrors it.
            EXPECT_EQ(0.0f, m->getStage(k)) << type;
            EXPECT_EQ(0.0f, m->getIndexedFloatParam(SampleHold::kOutValueParam, k)) << type;
        }
    }
}

// --- commentary ---

TEST_F(CvBlocksTest, CommentTextTravelsByReferenceAndAClonesharesIt)
{
    auto* m = make<CommentMod>();
    EXPECT_EQ(nullptr, m->getProperty(CommentMod::kPropText, nullptr));
    EXPECT_EQ(0u, m->getNumPorts(Port::kTypeCv, Port::kDirInput));
    EXPECT_EQ(0u, m->getModuleMeta()->getParamCount()) << "not even Bypass";

    // Without text.
    auto* plain = dynamic_cast<CommentMod*>(readBinary(writeBinary(m)));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, plain->getText());
    EXPECT_EQ(nullptr, plain->getProperty(CommentMod::kPropText, nullptr));
    // The qualified call bypasses the override and gives the size of the base part alone. A module
    // without text adds exactly 12 bytes to it.
    EXPECT_EQ(m->StandardModule::streamSize() + 12u, m->streamSize());

    // With text, in both stream forms.
    m->setProperty(CommentMod::kPropText, ostrel_base::String::create(mm(), "Bass line: slow attack"), nullptr);
    auto* answer = dynamic_cast<ostrel_base::String*>(m->getProperty(CommentMod::kPropText, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_NE(m->getText(), answer) << "a copy";
    EXPECT_STREQ("Bass line: slow attack", answer->getChars());
    // The total counts the referenced string with its own total size, on top of what the base
    // class reports.
    EXPECT_EQ(m->StandardModule::totalStreamSize() + m->getText()->totalStreamSize(), m->totalStreamSize());
    for (StandardModule* back : {readBinary(writeBinary(m)), textRoundTrip(m)}) {
        auto* c = dynamic_cast<CommentMod*>(back);
        ASSERT_NE(nullptr, c);
        ASSERT_NE(nullptr, c->getText());
        EXPECT_STREQ("Bass line: slow attack", c->getText()->getChars());
    }
    auto* clone = dynamic_cast<CommentMod*>(m->clone());
    ASSERT_NE(nullptr, clone);
    // Here the pointers themselves are compared: the clone refers to the same string object,
    // whereas getProperty answered with another one.
    EXPECT_EQ(m->getText(), clone->getText()) << "shared, not copied";
    // Setting null drops the text of this module alone; the clone keeps its own reference to the
    // string.
    m->setProperty(CommentMod::kPropText, nullptr, nullptr);
    EXPECT_EQ(nullptr, m->getText());
    ASSERT_NE(nullptr, clone->getText());
}

// --- signal processor ---

TEST_F(CvBlocksTest, SignalProcMapsRectifiesInvertsAndWithDefaultsPassesTheInput)
{
    auto* m = make<SignalProc>();
    Port* in = feed(m, 0);
    // The ramp runs from -0.9 to 0.675 and so stays between -1 and 1. The tolerance allows for
    // rounding in the range mapping.
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        cv(in)[i] = -0.9f + 0.025f * float(i);
    cycle({m});
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_NEAR(cv(in)[i], out(m)[i], 1e-6f) << i;

    m->setFloatParam(SignalProc::kOutputRangeMinParam, 0.0f);
    m->setFloatParam(SignalProc::kOutputRangeMaxParam, 10.0f);
    std::fill(cv(in), cv(in) + ctlFrames(), 0.5f);
    cycle({m});
    // 0.5 lies three quarters of the way from -1 to 1, and three quarters of 0..10 is 7.5. The
    // default clip limits let this value through.
    EXPECT_FLOAT_EQ(7.5f, out(m)[ctlFrames() - 1]);

    // With the output range back at -1..1 the mapping changes nothing, and only rectify and invert
    // act on the value.
    m->setFloatParam(SignalProc::kOutputRangeMinParam, -1.0f);
    m->setFloatParam(SignalProc::kOutputRangeMaxParam, 1.0f);
    m->setIntParam(SignalProc::kRectifyParam, 1);
    m->setIntParam(SignalProc::kInvertParam, 1);
    std::fill(cv(in), cv(in) + ctlFrames(), -0.25f);
    cycle({m});
    // The sign shows the order: rectified first, -0.25 becomes 0.25 and then -0.25. Inverting
    // first would end at +0.25.
    EXPECT_FLOAT_EQ(-0.25f, out(m)[0]) << "|-0.25| inverted";
}

// Runs each row through the static shape function and through a rendered module, so the parameters
// must lead to the same curve as the settings built by hand.
TEST_F(CvBlocksTest, SignalProcClipWrapAndFoldOncePerSideThenClamp)
{
    // An input value, the clip mode (0 clips, 1 wraps, 2 folds) and the result for the limits -1
    // and 1.
    struct Row {
        float y;
        int32_t mode;
        float want;
    };
    // The high side is handled first, then the low side, each once, and the rest is clamped.
    // Wrapping 3.5 gives 3.5 - 2 = 1.5, clamped to 1. Folding 3.5 gives 2 - 3.5 = -1.5, which the
    // low side folds to -0.5. Folding -3.5 gives -2 + 3.5 = 1.5, and as the high side has had its
    // turn, this is clamped to 1.
    const Row rows[] = {{1.5f, 0, 1.0f}, {1.5f, 1, -0.5f}, {1.5f, 2, 0.5f},  {3.5f, 0, 1.0f},
                        {3.5f, 1, 1.0f}, {3.5f, 2, -0.5f}, {-1.5f, 1, 0.5f}, {-3.5f, 2, 1.0f}};
    auto* m = make<SignalProc>();
    m->setFloatParam(SignalProc::kClipLowParam, -1.0f);
    m->setFloatParam(SignalProc::kClipHighParam, 1.0f);
    Port* in = feed(m, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.y) + " mode " + std::to_string(row.mode));
        // Ranges and clip limits are -1..1 here, rectify and invert are off, and the clip mode
        // comes last.
        SignalProc::Settings s{-1, 1, -1, 1, 1, 0, -1, 1, false, false, row.mode};
        EXPECT_FLOAT_EQ(row.want, SignalProc::shape(s, row.y));
        m->setIntParam(SignalProc::kClipModeParam, row.mode);
        std::fill(cv(in), cv(in) + ctlFrames(), row.y);
        cycle({m});
        EXPECT_FLOAT_EQ(row.want, out(m)[0]);
    }
}

TEST_F(CvBlocksTest, SignalProcSlewReachesOneMillionthAfterAThousandFrames)
{
    auto* m = make<SignalProc>();
    m->setFloatParam(SignalProc::kSlewParam, 1.0f);
    // Setting the slew computes the coefficient at once. For a slew of 1 it is 10 to the power
    // -0.006, about 0.986, which taken 1000 times gives 10 to the power -6.
    EXPECT_NEAR(std::pow(10.0, -0.006), m->getFloatParam(SignalProc::kSlewCoefParam), 1e-7);
    m->setFloatParam(SignalProc::kSlewParam, 0.0f);
    // A slew of 0 gives the coefficient 0, so nothing of the previous output is kept.
    EXPECT_EQ(0.0f, m->getFloatParam(SignalProc::kSlewCoefParam));
    m->setFloatParam(SignalProc::kSlewParam, 1.0f);

    Port* in = feed(m, 0);
    std::fill(cv(in), cv(in) + ctlFrames(), 1.0f);
    std::vector<float> seen;
    // A cycle yields 64 control frames, so 16 cycles fill the 1000. Index k - 1 holds the output
    // after k frames.
    while (seen.size() < 1000) {
        cycle({m});
        seen.insert(seen.end(), out(m), out(m) + ctlFrames());
    }
    // 1 - c^k after k frames: a millionth left after the thousandth.
    EXPECT_NEAR(1.0 - 1e-6, seen[999], 1e-7);
    // After 100 frames 10 to the power -0.6, about 0.251, is still missing, so the output stands
    // near 0.749.
    EXPECT_NEAR(1.0 - std::pow(10.0, -0.6), seen[99], 1e-5);
}

TEST_F(CvBlocksTest, SignalProcEmptyInputRangeAndNaNInputsKeepTheOutputFinite)
{
    auto* m = make<SignalProc>();
    Port* in = feed(m, 0);
    // Equal limits give the input range no width, and dividing by that width would yield infinity
    // or NaN. The module answers with the lower output limit for inputs on, above and below the
    // point.
    m->setFloatParam(SignalProc::kInputRangeMinParam, 0.5f);
    m->setFloatParam(SignalProc::kInputRangeMaxParam, 0.5f);
    m->setFloatParam(SignalProc::kOutputRangeMinParam, -0.25f);
    for (float x : {0.5f, 3.0f, -7.0f}) {
        std::fill(cv(in), cv(in) + ctlFrames(), x);
        cycle({m});
        EXPECT_EQ(-0.25f, out(m)[0]) << x;
    }
    m->setFloatParam(SignalProc::kInputRangeMaxParam, 1.0f);
    m->setFloatParam(SignalProc::kOutputRangeMinParam, -1.0f);
    // With some slew the output is still gliding away from -0.25 in these frames. Neighbouring
    // frames therefore differ, and an unchanged frame 3 can be told from normal progress.
    m->setFloatParam(SignalProc::kSlewParam, 0.01f);
    std::fill(cv(in), cv(in) + ctlFrames(), 0.75f);
    cv(in)[3] = std::numeric_limits<float>::quiet_NaN();
    cycle({m});
    EXPECT_EQ(out(m)[2], out(m)[3]) << "a NaN frame holds the last finite output";
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_TRUE(std::isfinite(out(m)[i])) << i;
    // Had the NaN entered the slew's memory, each later frame would be NaN as well, since each one
    // builds on the one before.
    EXPECT_NE(out(m)[3], out(m)[4]) << "and the slew goes on from there";
    // The state carried into the next cycle must be finite too, not just the samples written in
    // this one.
    EXPECT_TRUE(std::isfinite(m->getLastOutput()));
}

// --- mixer scope ---

TEST_F(CvBlocksTest, MixerScopeSoloMuteAndMixStages)
{
    auto* m = make<MixerScope>();
    // Distinct powers of two for A, B, C and the auxiliary input, so a sum tells which inputs went
    // into it.
    const float values[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        Port* s = feed(m, k);
        std::fill(cv(s), cv(s) + ctlFrames(), values[k]);
    }
    // With these levels A and B both reach the mix as 0.5, while C stays at 4.
    m->setIndexedFloatParam(MixerScope::kLevelParam, 0, 0.5f);
    m->setIndexedFloatParam(MixerScope::kLevelParam, 1, 0.25f);
    // Solo and mute are given for A, B and C. Operation A joins A with B, and operation B joins
    // that result with C.
    struct Row {
        const char* what;
        int32_t solo[3], mute[3], opA, opB;
        float want;
    };
    // A 1 stands for multiplying and a 0 for adding. A x B + C is 0.5 * 0.5 + 4 = 4.25, and C x (A
    // + B) is 4 * 1 = 4. All values are exact in binary, so they are compared for equality.
    const Row rows[] = {
        {"plain sum", {0, 0, 0}, {0, 0, 0}, 0, 0, 0.5f + 0.5f + 4.0f},
        {"solo B only", {0, 1, 0}, {0, 0, 0}, 0, 0, 0.5f},
        {"solo ignores mute", {0, 1, 0}, {0, 1, 1}, 0, 0, 0.5f},
        {"mute B", {0, 0, 0}, {0, 1, 0}, 0, 0, 4.5f},
        {"A x B + C", {0, 0, 0}, {0, 0, 0}, 1, 0, 0.25f + 4.0f},
        {"C x (A + B)", {0, 0, 0}, {0, 0, 0}, 0, 1, 4.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The module is reused, so each row sets all its switches again and nothing is left over
        // from the row before.
        for (uint32_t k = 0; k < 3; ++k) {
            m->setIndexedIntParam(MixerScope::kSoloParam, k, row.solo[k]);
            m->setIndexedIntParam(MixerScope::kMuteParam, k, row.mute[k]);
        }
        m->setIntParam(MixerScope::kMixOpAParam, row.opA);
        m->setIntParam(MixerScope::kMixOpBParam, row.opB);
        cycle({m});
        EXPECT_EQ(row.want, out(m)[0]);
    }
}

TEST_F(CvBlocksTest, MixerScopeReportsTheSelectedSignalEveryHundredMilliseconds)
{
    auto* m = make<MixerScope>();
    const float values[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        Port* s = feed(m, k);
        std::fill(cv(s), cv(s) + ctlFrames(), values[k]);
    }
    // 100 ms are 600 control frames at 48 kHz and control rate 8.
    auto runScope = [&] {
        // No signal here is negative, so a -1 that is still there after the run means nothing was
        // reported.
        m->setFloatParam(MixerScope::kOutputValueParam, -1.0f);
        // Twelve cycles of 64 frames make 768, enough to pass the 600 frames at least once.
        for (int c = 0; c < 12; ++c)
            cycle({m});
        return m->getFloatParam(MixerScope::kOutputValueParam);
    };
    m->setIntParam(MixerScope::kScopeInputParam, 5);
    EXPECT_EQ(8.0f, runScope()) << "the auxiliary input";
    // The output is 1 + 2 + 4 = 7, without the 8.
    EXPECT_EQ(7.0f, out(m)[0]) << "which does not reach the output";
    m->setIntParam(MixerScope::kScopeInputParam, 1);
    m->setIndexedIntParam(MixerScope::kMuteParam, 1, 1);
    m->setIndexedFloatParam(MixerScope::kLevelParam, 1, 0.5f);
    // B is 2 * 0.5 = 1 although it is muted; the output below has lost it and is A + C = 5.
    EXPECT_EQ(1.0f, runScope()) << "B after its level, before its mute";
    EXPECT_EQ(5.0f, out(m)[0]);
    // Selection 4 is the finished mix, so the scope must agree with the output.
    m->setIntParam(MixerScope::kScopeInputParam, 4);
    EXPECT_EQ(5.0f, runScope());
    // Fewer than 600 frames set nothing.
    m->setFloatParam(MixerScope::kOutputValueParam, -1.0f);
    const float before = m->getScopeTime();
    cycle({m});
    // The runs before may leave time on the scope's counter. The check holds only if this cycle,
    // 64 frames of 1/6 ms or about 10.7 ms, does not take it past 100 ms.
    if (before + float(ctlFrames()) * float(ctx->getMsPerCtlSample()) <= 100.0f) {
        EXPECT_EQ(-1.0f, m->getFloatParam(MixerScope::kOutputValueParam));
    }
}

// --- gate generator ---

class GateGenModuleTest : public CvBlocksTest {
protected:
    void SetUp() override
    {
        CvBlocksTest::SetUp();
        // The size is changed before the module and its sources are made, so that they are set up
        // with it.
        setFrames(1024); // 128 control frames
        g = make<GateGen>();
        clock = feed(g, 0, Port::kTypeClock);
        trig = feed(g, 0);
    }
    // A clock of 1/64 beat per control frame from `start`.
    void clockFrom(double start)
    {
        // A cycle of 128 frames covers two beats, so starts of 1, 3 and 5 join without a gap.
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            beats(clock)[i] = start + double(i) / 64.0;
    }
    // The frames of the last cycle in which the gate output is not zero, in rising order.
    std::vector<uint32_t> openFrames()
    {
        std::vector<uint32_t> open;
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            if (out(g)[i] != 0.0f)
                open.push_back(i);
        return open;
    }
    GateGen* g = nullptr;
    Port* clock = nullptr;
    Port* trig = nullptr;
};

TEST_F(GateGenModuleTest, InputDivideOpensOnEveryThirdEdgeAndTheCountSurvivesAReset)
{
    g->setIntParam(GateGen::kInputDivideParam, 3);
    g->setIntParam(GateGen::kGateLengthParam, 0); // 1/64 beat: one frame
    clockFrom(1.0);
    // Edges fall on frames 2, 12, 22, 32, 42 and 52. The third and the sixth open the gate, and
    // the count is then back at its start.
    for (uint32_t e = 0; e < 6; ++e)
        cv(trig)[2 + 10 * e] = 1.0f;
    cycle({g});
    EXPECT_EQ((std::vector<uint32_t>{22, 52}), openFrames());

    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
    cv(trig)[5] = 1.0f;
    cv(trig)[15] = 1.0f;
    clockFrom(3.0);
    cycle({g});
    // Two edges are counted and the third is still to come. After the reset a single edge, at
    // frame 40, is therefore enough to open the gate.
    EXPECT_EQ(2u, g->getTriggerCount());
    send(g, GateGen::kClockReset);
    EXPECT_EQ(2u, g->getTriggerCount()) << "kept across the reset";
    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
    cv(trig)[40] = 1.0f;
    clockFrom(5.0);
    cycle({g});
    EXPECT_EQ((std::vector<uint32_t>{40}), openFrames());
}

TEST_F(GateGenModuleTest, DelayModeOpensAQuarterBeatLateForHalfABeat)
{
    g->setIntParam(GateGen::kDelayModeParam, 1);
    // At 1/64 beat per frame the delay is 16 frames and the length 32. The edge at frame 10 opens
    // the gate at 26 and closes it before 58.
    g->setIntParam(GateGen::kGateDelayParam, 6);  // 1/4 beat
    g->setIntParam(GateGen::kGateLengthParam, 9); // 1/2 beat
    clockFrom(0.5);
    cv(trig)[10] = 1.0f;
    cycle({g});
    std::vector<uint32_t> want;
    for (uint32_t i = 26; i < 58; ++i) // 16 frames late, 32 frames open
        want.push_back(i);
    EXPECT_EQ(want, openFrames());
    EXPECT_EQ(uint32_t(GateGen::kWaiting), g->getState());
}

TEST_F(GateGenModuleTest, AHeldTriggerDoesNotRetriggerAndAGateWithoutClockStaysOpen)
{
    g->setIntParam(GateGen::kGateLengthParam, 4); // 1/8 beat: 8 frames
    clockFrom(0.0);
    // The trigger stays high to the end of the cycle, far beyond the 8 frames of the gate, which
    // must still open just once.
    std::fill(cv(trig) + 10, cv(trig) + ctlFrames(), 1.0f);
    cycle({g});
    EXPECT_EQ(8u, openFrames().size());
    // High from frame 0: the module has to remember the last trigger value of the previous cycle,
    // or it would see an edge here.
    std::fill(cv(trig), cv(trig) + ctlFrames(), 1.0f);
    clockFrom(2.0);
    cycle({g});
    std::vector<uint32_t> open = openFrames();
    EXPECT_TRUE(open.empty()) << "still high: no new edge " << open.size() << " from " << (open.empty() ? 0 : open[0]);
    // Frames 0 to 2 bring the trigger back to zero, which makes the step at frame 3 count again.
    std::fill(cv(trig), cv(trig) + ctlFrames(), 0.0f);
    cv(trig)[3] = 1.0f;
    clockFrom(4.0);
    cycle({g});
    EXPECT_EQ(8u, openFrames().size());

    // No clock: the gate never closes; a stop message closes it.
    unlink(g->getPort(Port::kTypeClock, Port::kDirInput, 0), clock);
    cv(trig)[3] = 0.0f;
    cv(trig)[5] = 1.0f;
    cycle({g});
    cv(trig)[5] = 0.0f;
    // The gate opened at frame 5 of the cycle before. With no clock to measure its length it stays
    // open through all 128 frames of this one.
    cycle({g});
    EXPECT_EQ(ctlFrames(), openFrames().size());
    send(g, GateGen::kClockStop);
    // The message itself closes the gate, before another cycle is rendered.
    EXPECT_EQ(uint32_t(GateGen::kWaiting), g->getState());
    cycle({g});
    EXPECT_TRUE(openFrames().empty());
    bypass(g, 1);
    // There is a valid edge in this cycle, so the empty result is due to bypass and not to a
    // missing trigger.
    cv(trig)[8] = 1.0f;
    cycle({g});
    EXPECT_TRUE(openFrames().empty());
}

// Production set-up subscribes the module to its engine's stop, clock-reset and panic messages.
TEST_F(GateGenModuleTest, TheEnginesClockMessagesReachTheModuleThroughItsSubscriptions)
{
    // The manager has to exist before the module is set up for production, since that is when it
    // subscribes. The fixture's own context has no domain, so this test makes another one and sets
    // the module up by hand instead of through make().
    disp.domain->createNotificationManager();
    auto* engineCtx = ostrel_model::RenderContext::create(mm(), disp.domain, prefs);
    engineCtx->retain();
    ASSERT_TRUE(engineCtx->setupRates(48000.0, kBlockRate, 1024, 128));
    ASSERT_TRUE(engineCtx->setCycleFrames(1024));
    GateGen* sub = GateGen::create(mm());
    sub->retain();
    sub->setUpAsNewModule(lookup(disp, GateGen::kRefStr), GateGen::kName);
    sub->setEngineContext(engineCtx);
    sub->preProdSetup(engineCtx);
    sub->initProdData();
    Port* t = source();
    link(sub->getPort(Port::kTypeCv, Port::kDirInput, 0), t);
    for (uint32_t type : {GateGen::kClockStop, GateGen::kClockReset, GateGen::kTransportPanic}) {
        SCOPED_TRACE(type);
        cv(t)[4] = 1.0f;
        sub->render(engineCtx); // no clock: the gate stays open
        cv(t)[4] = 0.0f;
        // Proves that the gate was open before the message, so that the waiting state afterwards
        // is the message's doing.
        ASSERT_EQ(uint32_t(GateGen::kOpen), sub->getState());
        const ostrel_base::EntityId engineId = disp.domain->getEntityId();
        // Published under the engine's id, to which the module is subscribed, and not sent to the
        // module. Delivery is complete when the call returns, as the state is read right after it.
        disp.domain->publishEvent(ostrel_base::Message::create(mm(), engineId, engineId, type, 0));
        EXPECT_EQ(uint32_t(GateGen::kWaiting), sub->getState());
    }
    // Indexes above the table are one beat.
    EXPECT_EQ(16.0, GateGen::noteValueBeats(18));
    // Index 18 is the last entry, with 16 beats. 19 and -1 lie outside the table and get the
    // fallback.
    EXPECT_EQ(1.0, GateGen::noteValueBeats(19));
    EXPECT_EQ(1.0, GateGen::noteValueBeats(-1));
    for (Port* p : {sub->getPort(Port::kTypeCv, Port::kDirInput, 0)})
        unlink(p, t);
    sub->release();
    engineCtx->release();
}

// --- CV delay ---

class PropertyListener : public ostrel_base::Entity {
public:
    static PropertyListener* make(ostrel_base::MemoryManager* mm)
    {
        auto* l = Object::construct<PropertyListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    // Keeps the integer values of the longest-delay property and ignores other events. The count
    // stops at 8, the size of the array.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        auto* value = msg ? dynamic_cast<ostrel_base::Integer*>(msg->getValueObject()) : nullptr;
        if (value && msg->getPropertyId() == CvDelay::kPropMaxDelayUnits && count < 8)
            values[count++] = value->getValue();
    }
    int32_t values[8] = {};
    int count = 0;
};

// Runs the delay at 44.1 kHz and 120 BPM, which is 5512.5 control frames per second. Manager,
// rates and tempo are in place before the module is made, because its set-up already works out the
// delay from them.
class CvDelayTest : public CvBlocksTest {
protected:
    void SetUp() override
    {
        CvBlocksTest::SetUp();
        disp.domain->createNotificationManager();
        setFrames(512, 44100.0);
        ctx->setTempo(120.0f);
        d = make<CvDelay>();
    }
    void run()
    {
        // The tempo is handed over anew for each cycle, so a change of the member takes effect
        // with the next run.
        ctx->beginSession(1, tempo, 0.0, 4);
        cycle({d});
    }
    CvDelay* d = nullptr;
    float tempo = 120.0f;
};

TEST_F(CvDelayTest, TheLongestDelayFollowsUnitAndTempoAndLowersDelayLength)
{
    EXPECT_EQ(55130u, d->getDelayNode()->getDelayBufferLength());
    // A beat at 120 BPM is 2756.25 control frames, and the unit is a quarter of it. 55130 /
    // 689.0625 is just over 80, so 80 whole units fit into the buffer.
    EXPECT_EQ(689.0625, d->getUnitFrames());
    EXPECT_EQ(80u, d->getMaxDelayUnits());
    auto* answer = dynamic_cast<ostrel_base::Integer*>(d->getProperty(CvDelay::kPropMaxDelayUnits, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(80, answer->getValue());

    PropertyListener* listener = PropertyListener::make(mm());
    disp.domain->subscribeToProperty(listener->getEntityId(), d->getEntityId(), CvDelay::kPropMaxDelayUnits);
    d->setIntParam(CvDelay::kDelayLengthParam, 999);
    EXPECT_EQ(80, d->getIntParam(CvDelay::kDelayLengthParam)) << "brought down to what fits";
    EXPECT_EQ(uint32_t(689.0625 * 80), d->getDelayNode()->getLenInSamp());

    // Half the tempo: units twice as long, 40 fit.
    tempo = 60.0f;
    // The module notices the new tempo while rendering. A unit is now 1378.125 frames, of which 40
    // fit, and the length of 80 is lowered along with the limit.
    run();
    EXPECT_EQ(40u, d->getMaxDelayUnits());
    EXPECT_EQ(40, d->getIntParam(CvDelay::kDelayLengthParam));
    // One message in all: asking for 999 units changed the length but not the limit, so nothing
    // was published then.
    ASSERT_EQ(1, listener->count);
    EXPECT_EQ(40, listener->values[0]) << "published as an Integer";

    // A unit beyond the table is taken as the last one: no unit of no length.
    EXPECT_EQ(CvDelay::unitFramesFor(20, 44100.0, 8, 60.0), CvDelay::unitFramesFor(25, 44100.0, 8, 60.0));
    // Storing by offset skips the parameter hook, so the recalculation is called by hand. The last
    // unit is a millisecond, 5.5125 frames, of which 10000 fit.
    d->setIntParamByOffset(CvDelay::kBaseUnitOffset, 25);
    d->recalcDelayLength();
    EXPECT_EQ(10000u, d->getMaxDelayUnits());
    EXPECT_TRUE(std::isfinite(d->getUnitFrames()));
    EXPECT_EQ(44100.0 * 0.0001 / 8.0, CvDelay::unitFramesFor(19, 44100.0, 8, 60.0));
    // 4/3 is rounded as a float before it is widened. With a 4/3 computed in double the exact
    // comparison would fail. 22050 is the number of audio frames per beat at 120 BPM.
    EXPECT_EQ(double(4.0f / 3.0f) * 22050.0 / 8.0, CvDelay::unitFramesFor(15, 44100.0, 8, 120.0));
}

TEST_F(CvDelayTest, APresetSwitchRecalculatesAndSlewReachesTheNode)
{
    // Values stored without the parameter hooks, as a preset switch brings them.
    d->setIntParamByOffset(CvDelay::kBaseUnitOffset, 14); // a quarter: 2756.25 frames
    d->setFloatParamByOffset(CvDelay::kSlewOffset, 2.0f);
    // Still the old limit: the stored values have no effect until the preset call below
    // recalculates.
    EXPECT_EQ(80u, d->getMaxDelayUnits());
    d->presetWasSet(0);
    EXPECT_EQ(20u, d->getMaxDelayUnits());
    EXPECT_EQ(2.0f, d->getDelayNode()->getSlew());
    // Three units are 8268.75 frames, cut down to 8268. The fraction is dropped, not rounded.
    EXPECT_EQ(uint32_t(2756.25 * 3), d->getDelayNode()->getLenInSamp());
    d->setFloatParam(CvDelay::kSlewParam, 7.5f);
    EXPECT_EQ(7.5f, d->getDelayNode()->getSlew());
}

TEST_F(CvDelayTest, AStepComesOutDelayedByTheWholeFramesOfTheLength)
{
    Port* in = feed(d, 0);
    d->setIntParam(CvDelay::kBaseUnitParam, 20); // milliseconds: 5.5125 frames
    d->setIntParam(CvDelay::kDelayLengthParam, 3);
    // 5.5125 * 3 is 16.5375, of which 16 whole frames remain.
    const uint32_t delay = uint32_t(44100.0 * 0.001 / 8.0 * 3.0);
    ASSERT_EQ(16u, delay);
    // Silence until the read head has glided from the old length to the new one.
    for (int c = 0; c < 100 && d->getDelayNode()->getCurrentDelay() != float(delay); ++c)
        run();
    // The loop gives up after 100 cycles, so this catches a read head that never arrives. It has
    // to land exactly on the target, or the step would not come out clean.
    ASSERT_EQ(float(delay), d->getDelayNode()->getCurrentDelay());
    run();
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        cv(in)[i] = i >= 10 ? 1.0f : 0.0f;
    // The step enters at frame 10 and leaves at frame 26 of the same cycle.
    run();
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(i >= 10 + delay ? 1.0f : 0.0f, out(d)[i]) << i;

    // Bypassed: the input passes unchanged.
    bypass(d, 1);
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        cv(in)[i] = float(i) * 0.5f;
    // Unlike the clock offset and the scale and offset, which output 0 when bypassed, the delay
    // lets its input through without delay.
    run();
    for (uint32_t i = 0; i < ctlFrames(); ++i)
        ASSERT_EQ(cv(in)[i], out(d)[i]) << i;
}

TEST_F(CvBlocksTest, SteadyCyclesTakeNothingFromTheGeneralHeap)
{
    ctx->setTempo(120.0f);
    std::vector<StandardModule*> all = {make<ClockOffset>(), make<ScaleOffset>(), make<SampleHold>(),
                                        make<SignalProc>(),  make<MixerScope>(),  make<GateGen>(),
                                        make<CvDelay>()};
    // Only the CV inputs are fed; the clock inputs stay unconnected.
    for (StandardModule* m : all)
        for (uint32_t k = 0; k < m->getNumPorts(Port::kTypeCv, Port::kDirInput); ++k) {
            Port* s = feed(m, k);
            // The pattern returns to 0 every seven frames, so trigger inputs keep seeing steps up
            // from zero and the modules have work to do.
            for (uint32_t i = 0; i < ctlFrames(); ++i)
                cv(s)[i] = float(i % 7) * 0.25f;
        }
    auto runAll = [&] {
        ctx->beginSession(1, 120.0f, 0.0, 4);
        for (StandardModule* m : all)
            cycle({m});
    };
    // Three rounds first, so that anything allocated on first use is done before counting starts.
    for (int i = 0; i < 3; ++i)
        runAll();
    // Counts from here on. The round below also includes starting the session and draining the
    // autorelease pool after each module.
    ostrel_test::AllocCounter counter;
    runAll();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
} // namespace ostrel_model_test
