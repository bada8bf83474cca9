// The note sequencers' base: its definition and tables, its class record and starting state,
// parameter changes (current step, sequence size, group edits, edit modes, keys), its events
// (step-range mutes, neutral timing rows, play-step requests), the step length the base's
// locate walks, the nearer-step rule of recording and the MIDI input helpers.

#include "module/sequencer/NoteSeqFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include <cmath>
#include <limits>

namespace ostrel_nseq_test {
namespace {

using N = NoteSequencer;
using ostrel_model::ParamMeta;

// Sends `code` with no payload, from the sequencer to itself. handleEvent is called directly
// rather than through a queue, so a test can read the result on the very next line.
void noteSeqEvent(NoteSequencer* s, uint32_t code)
{
    s->handleEvent(ostrel_base::Command::create(s->MM(), s->getEntityId(), s->getEntityId(), code, 0), nullptr,
                   nullptr);
}

// The play-step request is a StandardCommand because its step number travels as an object.
// `payload` may be null or of the wrong class: the tests use that to check what the sequencer
// refuses.
void noteSeqPlayStep(NoteSequencer* s, ostrel_base::Object* payload)
{
    s->handleEvent(ostrel_base::StandardCommand::create(s->MM(), s->getEntityId(), s->getEntityId(),
                                                        N::kPlayStepEvent, nullptr, payload),
                   nullptr, nullptr);
}

// One entry for each step of the current size, so comparing the result with a literal vector
// checks the length of the sequence as well as its mutes.
std::vector<int32_t> noteSeqMutes(NoteSequencer* s)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < s->seqSize(); ++i)
        v.push_back(s->muteStep(i));
    return v;
}

// The order matters as much as the content: noteParamPosition turns an id into a place in this
// definition, and presets are read by that place. A row inserted or moved shifts the ones behind
// it, so the table below has to change in the same way.
TEST_F(NoteSeqTest, DefinitionHasTheTwentyEightRowsInOrderAfterTheCommonBlock)
{
    TestNoteSeq* s = makeNoteSeq();
    ModuleMeta* m = s->getModuleMeta();
    const struct {
        uint32_t id;
        const char* name;
        // A null key means only that the key name is not compared for that row.
        const char* key;
        uint32_t flags, array;
        bool isFloat;
        float min, max, dflt;
        int32_t rnd;
    } rows[] = {
        {31, "Gate Adjust", nullptr, 0x4, 1, true, 0, 2, 1, 100},
        {200, "Velocity Adj.", nullptr, 0x4, 1, true, -1, 1, 1, 100},
        {33, "Main Mute", nullptr, 0xc, 1, false, 0, 1, 0, 100},
        {36, "Key", "Base Pitch Note", 0x10c, 1, false, 0, 11, 0, 100},
        {37, "Octave", "Base Pitch Octave", 0x10c, 1, false, 0, 10, 5, 100},
        {54, "Base Note Number", "Base Note", 0x10, 1, false, 0, 127, 60, 100},
        {230, "Timing Edit Mode", nullptr, 0x100008, 1, false, 0, 4, 0, 100},
        {231, "Timbre Edit Mode", nullptr, 0x100008, 1, false, 0, 9, 0, 100},
        {238, "GateLen", nullptr, 0x1004c, 16, true, 0, 1, 0, 100},
        {493, "Groove", nullptr, 0x4c, 16, true, -1, 1, 0, 100},
        {239, "StepLen", nullptr, 0x4c, 16, true, 1, 16, 12, 100},
        {240, "Divide", nullptr, 0x1004c, 16, true, 1, 16, 1, 5},
        {237, "Velocity", nullptr, 0x1004c, 16, true, 0, 1, 0.5f, 100},
        {241, "StepRepeat", nullptr, 0x4c, 16, true, 1, 8, 1, 5},
        {233, "RandomJump", nullptr, 0x4c, 16, true, 0, 1, 0, 10},
        {242, "Mute Step", nullptr, 0x4c, 16, false, 0, 1, 0, 10},
        {191, "MIDI In Port", nullptr, 0xc0, 1, false, 0, 0, 0, 100},
        {433, "Step Length Mode", nullptr, 0x100004, 1, false, 0, 1, 1, 100},
        {492, "RecVelocity", nullptr, 0x8004, 1, false, 0, 1, 1, 100},
        {499, "RecModWheelAsGate", nullptr, 0x8000, 1, false, 0, 1, 1, 100},
        {547, "Evolve X", nullptr, 0x2000c, 1, false, 0, 8, 0, 100},
        {548, "Evolve Y", nullptr, 0x2000c, 1, false, 0, 8, 0, 100},
        {549, "Evolve Z", nullptr, 0x2000c, 1, false, 0, 8, 0, 100},
        {567, "Humanize", nullptr, 0x4, 1, true, 0, 1, 0, 100},
        {712, "Probability", nullptr, 0x4c, 16, true, 0, 1, 1, 0},
        {713, "Probability Action", nullptr, 0x104, 1, false, 0, 1, 0, 100},
        {711, "Semitone Offset", nullptr, 0x10c, 1, false, -24, 24, 0, 100},
        {750, "MIDI Out", nullptr, 0x8010, 1, false, 0, 999, 0, 100},
    };
    // The loop below runs to kOwnParamCount and indexes `rows` with it, so a parameter added to
    // the class without a row here must stop the build instead of reading past the table.
    static_assert(std::size(rows) == N::kOwnParamCount);
    const int32_t first = N::noteParamPosition(N::kGateAdjust);
    // Input Mode is the last row of the common block and Gate Adjust the first of the note
    // sequencer's own. With the sum on the next line this leaves no gap between the blocks and
    // nothing after the last row.
    EXPECT_EQ(N::commonParamPosition(N::kInputMode) + 1, first);
    EXPECT_EQ(uint32_t(first) + N::kOwnParamCount, m->getParamCount());
    for (uint32_t i = 0; i < N::kOwnParamCount; ++i) {
        const auto& r = rows[i];
        ParamMeta* p = m->getParamMetaAt(uint32_t(first) + i);
        ASSERT_NE(nullptr, p) << i;
        EXPECT_EQ(r.id, p->getParamId()) << i;
        EXPECT_EQ(first + int32_t(i), N::noteParamPosition(r.id)) << r.name;
        EXPECT_STREQ(r.name, p->getName()->getChars()) << r.name;
        if (r.key) {
            EXPECT_STREQ(r.key, p->getKeyName()->getChars()) << r.name;
        }
        EXPECT_EQ(r.flags, p->getFlags()) << r.name;
        EXPECT_EQ(r.array, p->getValueCount()) << r.name;
        EXPECT_EQ(r.rnd, p->getRandomizePercent()) << r.name;
        // A port reference has no number range, so the zeros in this row's range columns are
        // fillers and the numeric checks are skipped.
        if (r.id == N::kMidiInPort) {
            EXPECT_EQ(ParamMeta::kValuePortRef, p->getValueType());
            continue;
        }
        EXPECT_EQ(r.isFloat, p->getValueType() == ParamMeta::kValueFloat) << r.name;
        if (r.isFloat) {
            EXPECT_EQ(r.min, p->getMinFloat()) << r.name;
            EXPECT_EQ(r.max, p->getMaxFloat()) << r.name;
            EXPECT_EQ(r.dflt, p->getDefaultFloat()) << r.name;
        } else {
            // The table keeps its limits as float for both kinds of row. The integer ones are
            // small whole numbers, at most 999, so the conversion back is exact.
            EXPECT_EQ(int32_t(r.min), p->getMinInt()) << r.name;
            EXPECT_EQ(int32_t(r.max), p->getMaxInt()) << r.name;
            EXPECT_EQ(int32_t(r.dflt), p->getDefaultInt()) << r.name;
        }
    }
    // A parameter that is not among the rows above yields -1, not a position, so a caller must
    // test the result before using it as an index.
    EXPECT_EQ(-1, N::noteParamPosition(N::kStepValue));
}

TEST(NoteSeqTables, StepLenMultiplesEditRowsAndGateFractions)
{
    // Indexed by StepLen minus one. The endless fractions are rounded to six decimals here, which
    // is why the loop compares with a tolerance of 1e-6 while the exact checks after it spell out
    // 1/3 as a division.
    const float multiples[16] = {0.0625f,   0.125f, 0.142857f, 0.166667f, 0.2f, 0.25f, 0.375f, 0.333333f,
                                 0.5f,      0.666667f, 0.75f,   1.0f,      1.5f, 2.0f,  3.0f,   4.0f};
    for (int32_t v = 1; v <= 16; ++v)
        EXPECT_NEAR(multiples[v - 1], N::stepLenMultiple(float(v)), 1e-6) << v;
    // The panel's order: 7 is 3/8, 8 is 1/3; a fraction truncates; outside 1..16 gives 1.
    EXPECT_EQ(0.375f, N::stepLenMultiple(7.0f));
    EXPECT_EQ(1.0f / 3.0f, N::stepLenMultiple(8.0f));
    EXPECT_EQ(0.375f, N::stepLenMultiple(7.9f));
    // The range has to be tested before the fraction is cut off: converting NaN or infinity to an
    // integer is undefined in C++. NaN also fails both `< 1` and `> 16`, so a test written only as
    // those two rejections would let it through.
    for (float v : {0.0f, 0.99f, 17.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
        EXPECT_EQ(1.0f, N::stepLenMultiple(v)) << v;

    // Parameter ids by edit mode. Entries 0 to 7 belong to the modes of that number; the last two
    // are the answers for 8 and for -1, and both equal entry 0, so a mode outside the table falls
    // back to its first row.
    const uint32_t timing[] = {238, 493, 239, 241, 240, 712, 233, 237, 238, 238};
    const uint32_t timbre[] = {237, 712, 233, 234, 235, 236, 232, 516, 237, 237};
    for (int32_t mode = 0; mode < 10; ++mode) {
        // Turns the loop counter into the mode asked for: 0 to 8 stand for themselves and 9
        // becomes -1, giving one value beyond either end of the table.
        const int32_t m = mode < 8 ? mode : (mode == 8 ? 8 : -1);
        EXPECT_EQ(timing[mode], N::timingRowParam(m)) << m;
        EXPECT_EQ(timbre[mode], N::timbreRowParam(m)) << m;
    }

    // The rows fit two rules. Up to 1 the adjustment scales the gate: 0.5 * 0.5 = 0.25. Above 1 it
    // closes part of the distance to a full gate: 0.25 + 0.75 * 0.5 = 0.625. The last two rows are
    // the exceptions at the ends: a full gate stays full even at 0.2, and a silent step stays
    // silent even at 2.
    const struct {
        float g, a, out;
    } fractions[] = {{0.5f, 1.0f, 0.5f}, {0.5f, 2.0f, 1.0f}, {0.5f, 0.5f, 0.25f}, {0.25f, 1.5f, 0.625f},
                     {1.0f, 0.2f, 1.0f}, {0.0f, 2.0f, 0.0f}};
    for (const auto& f : fractions)
        EXPECT_FLOAT_EQ(f.out, N::gateFraction(f.g, f.a)) << f.g << " " << f.a;
}

TEST_F(NoteSeqTest, ClassRecordStartingStateAndStream)
{
    // Abstract, like the sequencer base: no class record to read it from a stream and no
    // module type; its subclasses carry its segment.
    EXPECT_EQ(nullptr, engine->getObjectMeta(N::kTypeCode));
    EXPECT_EQ(nullptr, ostrel_module::findModuleType("NoteSequencer"));

    // Constructed by hand instead of through makeNoteSeq, so that the values read below come from
    // construction and initInScope alone and not from the fixture's parameter changes.
    auto* fresh = Object::construct<TestNoteSeq>(mm);
    fresh->initInScope(-1);
    fresh->retain();
    modules.push_back(fresh);
    EXPECT_EQ(1u, fresh->isNoteSequencer());
    // The qualified call switches virtual dispatch off, so the answer is the base's own code even
    // if the test subclass overrides the method.
    EXPECT_EQ(ostrel_base::fourCC("nseq"), fresh->NoteSequencer::getTypeCode());
    EXPECT_EQ(0u, fresh->getRateChanged());
    EXPECT_EQ(-1, fresh->getLpadPrev());
    EXPECT_EQ(0, fresh->getNextStep());
    EXPECT_EQ(1u, fresh->getStepCount());
    EXPECT_EQ(1, fresh->getRepeatsLeft());
    EXPECT_EQ(-1, fresh->getMidiTransposeNote());
    EXPECT_EQ(-1, fresh->getRequestedStep());
    EXPECT_EQ(0.5f, fresh->getModWheel());
    ASSERT_NE(nullptr, fresh->getStepTimer());
    // The timer starts out as already fired, with a quarter beat as its length, the same length a
    // plain sixteenth step has.
    EXPECT_EQ(1u, fresh->getStepTimer()->getFired());
    EXPECT_EQ(0.25, fresh->getStepTimer()->getTimerLen());
    EXPECT_EQ(0u, fresh->getStepTimer()->getAutoReset());
    // Nothing of the bank before production set-up.
    EXPECT_EQ(nullptr, fresh->getHumanizeGraph());
    EXPECT_EQ(nullptr, fresh->getHumanizeBuffer());
    EXPECT_FALSE(fresh->renderHumanize(ctx));
    // Whatever the object writes beyond StandardModule must be exactly the two sequencer segments.
    // A field added to the stream without its segment size being raised shows up here.
    EXPECT_EQ(N::kSegmentSize + ostrel_module::Sequencer::kSegmentSize, fresh->streamSize() -
                                                                            fresh->ostrel_model::StandardModule::streamSize());
}

// --- parameter changes ---

TEST_F(NoteSeqTest, CurrentStepBeyondTheSequenceIsItsLastWithItsRepeats)
{
    TestNoteSeq* s = makeNoteSeq();
    // Step 15 gets a repeat count unlike the default of 1, so the 3 read back below can only have
    // been loaded from the step the request was limited to.
    s->setIndexedFloatParam(N::kStepRepeat, 15, 3.0f);
    startPlaying();
    runFired(s, 3);
    s->setIntParam(N::kCurrStep, 200);
    EXPECT_EQ(15, s->currStep());
    EXPECT_EQ(3, s->getRepeatsLeft());
    EXPECT_EQ(1u, s->getRetriggerPending());
    EXPECT_EQ(0.0, s->getPrevGroove());
    // It plays at once, its three plays first.
    const size_t before = s->fired.size();
    // runFired takes a total, not a number of further steps, hence `before + 4`: the three plays
    // of step 15 and one more after them.
    runFired(s, before + 4);
    const auto steps = s->steps();
    ASSERT_GE(steps.size(), before + 4);
    EXPECT_EQ((std::vector<int32_t>{15, 15, 15}), std::vector<int32_t>(steps.begin() + long(before),
                                                                      steps.begin() + long(before) + 3));
}

TEST_F(NoteSeqTest, GrowingTheSequenceGivesNewStepsTheDefaultsAndShrinkingKeepsValues)
{
    TestNoteSeq* s = makeNoteSeq();
    // Step 15 is the last one that survives both changes of size, so its 0.5 shows whether copying
    // the old values stops one step short.
    s->setIndexedFloatParam(N::kGroove, 15, 0.5f);
    s->setIntParam(N::kSeqSize, 32);
    ASSERT_EQ(1u, s->sizeChanges.size());
    EXPECT_EQ((std::pair<int32_t, int32_t>{16, 32}), s->sizeChanges[0]);
    // Read after the resize. The module must now have a definition apart from the type's, because
    // the same id has to give 32 here and still 16 in noteMeta; a shared one would resize other
    // sequencers of the type too.
    ModuleMeta* own = s->getModuleMeta();
    for (uint32_t id : {N::kStepLen, N::kGateLen, N::kGroove, N::kDivide, N::kStepRepeat, N::kRandomJump,
                        N::kProbability, N::kMuteStep})
        EXPECT_EQ(32u, own->getParamMetaById(id)->getArraySize()) << id;
    // The type's own definition is not touched.
    EXPECT_EQ(16u, noteMeta->getParamMetaById(N::kGateLen)->getArraySize());
    // The expected values are the defaults of the definition. A GateLen of 0 means that the added
    // steps are silent until edited.
    for (int32_t i = 16; i < 32; ++i) {
        EXPECT_EQ(0.0f, s->gateLen(i)) << i;
        EXPECT_EQ(0.0f, s->groove(i)) << i;
        EXPECT_EQ(12.0f, s->stepLen(i)) << i;
        EXPECT_EQ(1.0f, s->divideOf(i)) << i;
        EXPECT_EQ(1.0f, s->stepRepeat(i)) << i;
        EXPECT_EQ(0.0f, s->randomJump(i)) << i;
        EXPECT_EQ(1.0f, s->probability(i)) << i;
        EXPECT_EQ(0, s->muteStep(i)) << i;
    }
    EXPECT_EQ(0.5f, s->groove(15));
    // Step 20 exists only while the size is 32. If shrinking merely hid its value, the 0.25 would
    // come back when the sequence grows again.
    s->setIndexedFloatParam(N::kGroove, 20, 0.25f);
    s->setIntParam(N::kSeqSize, 16);
    s->setIntParam(N::kSeqSize, 32);
    // Regrown steps take the defaults again; the steps kept keep their values.
    EXPECT_EQ(0.0f, s->groove(20));
    EXPECT_EQ(0.5f, s->groove(15));
}

TEST_F(NoteSeqTest, AnEditOfOneSelectedStepMovesEveryOtherSelectedStep)
{
    TestNoteSeq* s = makeNoteSeq();
    s->setIndexedFloatParam(N::kVelocity, 5, 0.9f);
    s->setIndexedFloatParam(N::kVelocity, 3, 0.7f);
    // Nothing selected: only step 3 changes.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(i == 3 ? 0.7f : (i == 5 ? 0.9f : 0.5f), s->velocity(i)) << i;
    // Puts step 3 back to 0.5 while nothing is selected, so that the group edit below starts from
    // a known value and the reset itself moves no other step.
    s->setIndexedFloatParam(N::kVelocity, 3, 0.5f);
    for (uint32_t i : {0u, 3u, 5u})
        s->setIndexedIntParam(N::kStepSelect, i, 1);
    // The other selected steps take the change, not the value. Step 3 goes from 0.5 to 0.7, a
    // shift of 0.2: step 0 follows from 0.5 to 0.7, step 5 would go from 0.9 to 1.1 and is held at
    // 1, and step 4, which is not selected, stays at 0.5.
    s->setIndexedFloatParam(N::kVelocity, 3, 0.7f);
    EXPECT_FLOAT_EQ(0.7f, s->velocity(0));
    EXPECT_FLOAT_EQ(0.7f, s->velocity(3));
    EXPECT_FLOAT_EQ(1.0f, s->velocity(5)); // limited to the range
    EXPECT_FLOAT_EQ(0.5f, s->velocity(4));
    // Each range: Groove -1..1, StepLen 1..16, StepRepeat 1..8.
    s->setIndexedFloatParam(N::kGroove, 3, -0.9f);
    EXPECT_FLOAT_EQ(-0.9f, s->groove(0));
    // The edits from here on start at different selected steps (0, 5, 0) and ask for values
    // outside the range, so both the step edited and the steps that follow it have to be limited.
    s->setIndexedFloatParam(N::kGroove, 0, -1.5f);
    EXPECT_FLOAT_EQ(-1.0f, s->groove(3));
    s->setIndexedFloatParam(N::kStepLen, 5, 20.0f);
    EXPECT_FLOAT_EQ(16.0f, s->stepLen(0));
    s->setIndexedFloatParam(N::kStepRepeat, 0, 12.0f);
    EXPECT_FLOAT_EQ(8.0f, s->stepRepeat(5));
    // Mute Step is edited step by step.
    s->setIndexedIntParam(N::kMuteStep, 0, 1);
    EXPECT_EQ(0, s->muteStep(3));
    // A random value is the step's own, whatever is selected.
    const float v0 = s->velocity(0), v5 = s->velocity(5), g0 = s->gateLen(0);
    // Step 3 is still selected together with 0 and 5, so a random value stored through the
    // ordinary edit path would shift those two as well.
    s->randomParamValue(N::kVelocity, 3, s->getRandomNumberGenerator());
    s->randomParamValue(N::kGateLen, 3, s->getRandomNumberGenerator());
    EXPECT_EQ(v0, s->velocity(0));
    EXPECT_EQ(v5, s->velocity(5));
    EXPECT_EQ(g0, s->gateLen(0));
}

TEST_F(NoteSeqTest, KeyCopiedToAllPresetsTakesBaseNoteNumberAlong)
{
    TestNoteSeq* s = makeNoteSeq();
    s->snapshotPreset(1);
    s->snapshotPreset(2);
    ASSERT_GE(s->getNumPresets(), 3u);
    // Both are set after the snapshots, which therefore cannot hold them yet. The values belong
    // together: key 4 in octave 5 is note 5 * 12 + 4 = 64. A preset given the key without the
    // number would contradict itself.
    s->setIntParam(N::kKey, 4);
    s->setIntParam(N::kBaseNoteNumber, 64);
    s->copyParamToAllPresets(N::kKey, 0);
    // Presets are read by position in the definition, not by parameter id, so the ids are
    // translated first.
    const int32_t baseAt = N::noteParamPosition(N::kBaseNoteNumber);
    const int32_t keyAt = N::noteParamPosition(N::kKey);
    for (uint32_t i = 0; i < s->getNumPresets(); ++i) {
        // A preset slot can be empty, so null is passed over and not counted as a failure.
        ostrel_model::Preset* p = s->getPreset(int32_t(i));
        if (!p)
            continue;
        EXPECT_EQ(4, p->getParamByOffset(keyAt).getInt()) << i;
        EXPECT_EQ(64, p->getParamByOffset(baseAt).getInt()) << i;
    }
    // Play/Stop is the one parameter automation never records.
    EXPECT_EQ(0u, s->isRtaRecordable(N::kPlayStop));
    for (uint32_t id : {N::kGateLen, N::kKey, N::kCurrStep, N::kHumanize})
        EXPECT_EQ(1u, s->isRtaRecordable(id)) << id;
}

TEST_F(NoteSeqTest, GateLenRandomizesToSilenceAboutHalfTheTime)
{
    TestNoteSeq* s = makeNoteSeq();
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        const float v = s->randomParamValue(N::kGateLen, 2, s->getRandomNumberGenerator()).getFloat();
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        // The value returned must also be the one stored in the step.
        EXPECT_EQ(v, s->gateLen(2));
        zeros += v == 0.0f ? 1 : 0;
    }
    // With an even chance, 400 draws give about 200 zeros with a standard deviation of 10. The
    // limits lie five deviations out, so chance alone practically never fails the test.
    EXPECT_GT(zeros, 150u);
    EXPECT_LT(zeros, 250u);
}

// --- events ---

TEST_F(NoteSeqTest, StepRangeMutesLeaveTheEndOfAWrappingRangeOut)
{
    TestNoteSeq* s = makeNoteSeq();
    // The range 12 to 3 wraps: steps 12 to 15 and 0 to 2 are affected, and step 3, its end, is
    // not. The straight range 3 to 12 further down does include its end.
    s->setIntParam(N::kStartStep, 12);
    s->setIntParam(N::kEndStep, 3);
    noteSeqEvent(s, N::kMuteRangeEvent);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}), noteSeqMutes(s));
    // Mute and unmute have two event codes each. Between the wrapping and the straight range both
    // codes of both are used once.
    noteSeqEvent(s, N::kUnmuteRangeEvent2);
    EXPECT_EQ(std::vector<int32_t>(16, 0), noteSeqMutes(s));
    s->setIntParam(N::kStartStep, 3);
    s->setIntParam(N::kEndStep, 12);
    // Muted beforehand, so the toggle has to clear step 4 while it sets the rest of 3 to 12.
    // Setting the whole range would give a different row.
    s->setIndexedIntParam(N::kMuteStep, 4, 1);
    noteSeqEvent(s, N::kToggleMuteRangeEvent);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}), noteSeqMutes(s));
    noteSeqEvent(s, N::kMuteRangeEvent2);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}), noteSeqMutes(s));
    noteSeqEvent(s, N::kUnmuteRangeEvent);
    EXPECT_EQ(std::vector<int32_t>(16, 0), noteSeqMutes(s));
}

TEST_F(NoteSeqTest, NeutralTimingRowFollowsTheEditModeAndClearGatesSilencesAll)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    const struct {
        int32_t mode, lengthMode;
        uint32_t id;
        float value;
    } rows[] = {{0, 1, N::kGateLen, 0.9f}, {1, 1, N::kGroove, 0.0f}, {2, 1, N::kStepLen, 1.0f},
                {2, 0, N::kStepLen, 12.0f}, {3, 1, N::kStepRepeat, 1.0f}, {4, 1, N::kDivide, 1.0f}};
    // The fill differs from step to step (0.6, 1.6, 2.6 before the limits of the parameter apply),
    // so a row the event leaves alone cannot pass. Groove gets 0.3 because its neutral value is 0.
    // StepLen has two neutral values for one length: 1 counts a single sixteenth in mode 1, while
    // 12 selects the multiple 1.0 in mode 0.
    for (const auto& r : rows) {
        for (uint32_t i = 0; i < 16; ++i)
            s->setIndexedFloatParam(r.id, i, r.id == N::kGroove ? 0.3f : 0.6f + float(i % 3));
        s->setIntParam(N::kTimingEditMode, r.mode);
        s->setIntParam(N::kStepLengthMode, r.lengthMode);
        noteSeqEvent(s, N::kNeutralTimingEvent);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(r.value, s->getIndexedFloatParam(r.id, i)) << r.mode << " " << i;
    }
    // A mode without a neutral value changes nothing.
    s->setIntParam(N::kTimingEditMode, 6);
    // RandomJump is the row timingRowParam gives for mode 6, so a reset of that row would show
    // here.
    s->setIndexedFloatParam(N::kRandomJump, 1, 0.4f);
    noteSeqEvent(s, N::kNeutralTimingEvent);
    EXPECT_EQ(0.4f, s->randomJump(1));
    // Clearing the gates does not depend on the edit mode, which is still the one set for
    // RandomJump.
    noteSeqEvent(s, N::kClearGatesEvent);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, s->gateLen(i)) << i;
}

TEST_F(NoteSeqTest, PlayStepRequestsNeedAnIntegerStepOfTheSequence)
{
    TestNoteSeq* s = makeNoteSeq();
    // Five requests that must be refused: a string, even one that reads as a number, no payload,
    // one past the last step, a negative step, and a plain Command under the same code.
    noteSeqPlayStep(s, ostrel_base::String::create(mm, "5"));
    noteSeqPlayStep(s, nullptr);
    noteSeqPlayStep(s, ostrel_base::Integer::create(mm, 16));
    noteSeqPlayStep(s, ostrel_base::Integer::create(mm, -1));
    noteSeqEvent(s, N::kPlayStepEvent);
    EXPECT_EQ(-1, s->getRequestedStep());
    // A refused request must not be remembered either, or it could block a later valid one.
    EXPECT_EQ(-1, s->getLastRequestedStep());
    EXPECT_EQ(0u, s->getEndNotesPending());
    noteSeqPlayStep(s, ostrel_base::Integer::create(mm, 15));
    EXPECT_EQ(15, s->getRequestedStep());
    EXPECT_EQ(1u, s->getEndNotesPending());
    // The same step again: nothing more.
    s->setRequestedStep(-1);
    // Resetting the requested step imitates a sequencer that has taken the request up. The last
    // requested step is still 15, and that is what makes the repeat count as nothing new.
    noteSeqPlayStep(s, ostrel_base::Integer::create(mm, 15));
    EXPECT_EQ(-1, s->getRequestedStep());
    // Ending the step play forgets the last requested step, after which the same number is
    // accepted again.
    noteSeqEvent(s, N::kEndStepPlayEvent);
    EXPECT_EQ(-1, s->getLastRequestedStep());
    noteSeqPlayStep(s, ostrel_base::Integer::create(mm, 15));
    EXPECT_EQ(15, s->getRequestedStep());
}

// --- the step length, the nearer step, the MIDI input ---

TEST_F(NoteSeqTest, StepLengthBeatsCountsStepLenAndTheCurrentStepsRepeats)
{
    TestNoteSeq* s = makeNoteSeq();
    // In the fixture's Step Length Mode 1 StepLen counts sixteenths of 0.25 beat, so 3 gives 0.75.
    // A step marked to be skipped takes no time at all.
    s->setIndexedFloatParam(N::kStepLen, 2, 3.0f);
    s->setIndexedIntParam(N::kStepSkipValue, 4, 1);
    EXPECT_DOUBLE_EQ(0.25, s->getStepLengthBeats(0));
    EXPECT_DOUBLE_EQ(0.75, s->getStepLengthBeats(2));
    EXPECT_DOUBLE_EQ(0.0, s->getStepLengthBeats(4));
    s->setIntParam(N::kStepLengthMode, 0);
    // In mode 0 the same parameter selects a multiple instead: 7 means 3/8, so the step lasts 0.25
    // * 0.375 = 0.09375 beat, not seven sixteenths.
    s->setIndexedFloatParam(N::kStepLen, 2, 7.0f);
    EXPECT_DOUBLE_EQ(0.25 * 0.375, s->getStepLengthBeats(2));
    // The repeat factor is taken from the current step, not from the step asked about, so the
    // length of step 2 doubles to 0.1875.
    s->setIndexedFloatParam(N::kStepRepeat, s->currStep(), 2.0f);
    EXPECT_DOUBLE_EQ(2 * 0.25 * 0.375, s->getStepLengthBeats(2));
}

TEST_F(NoteSeqTest, TheNearerStepIsTheCurrentOneInItsFirstHalf)
{
    TestNoteSeq* s = makeNoteSeq();
    startPlaying();
    runFired(s, 2);
    const int32_t curr = s->currStep();
    // Starts at a value the method does not return, so that the 0 expected below must really have
    // been written.
    uint32_t flag = 9;
    // Just after the step fired: most of it is left.
    EXPECT_EQ(curr, s->getQuantizedStepAndFlag(&flag));
    EXPECT_EQ(0u, flag);
    // Runs on until less than half of the step is left; from there a recorded note belongs to the
    // next step and the flag says so.
    while (s->getStepTimer()->getTimerRemaining() / s->getStepTimer()->getTimerLen() >= 0.5)
        cycleAll();
    EXPECT_EQ(s->getNextStep(), s->getQuantizedStepAndFlag(&flag));
    EXPECT_EQ(1u, flag);
    EXPECT_EQ(s->getNextStep(), s->getQuantizedStep());
    // A timer of no length takes the next step.
    s->getStepTimer()->fireTimer(0.0);
    EXPECT_EQ(s->getNextStep(), s->getQuantizedStepAndFlag(&flag));
    EXPECT_EQ(1u, flag);
}

TEST_F(NoteSeqTest, WheelEdgesAndTheModulationWheel)
{
    TestNoteSeq* s = makeNoteSeq();
    auto wheel = [&](float v) { return s->trackWheelEvent(MidiEvent::createPitchWheel(mm, 0, v)); };
    // An edge is reported only when the wheel leaves rest: 0 to 0.3 gives 1 and 0 to -0.2 gives
    // -1, while moving on to 0.6 or returning to 0 gives 0.
    EXPECT_EQ(1, wheel(0.3f));
    EXPECT_EQ(0, wheel(0.6f));
    EXPECT_EQ(0, wheel(0.0f));
    EXPECT_EQ(-1, wheel(-0.2f));
    EXPECT_EQ(0, wheel(0.4f)); // not from rest
    // The position is kept even when no edge is reported, since the next event is judged against
    // it.
    EXPECT_EQ(0.4f, s->getLastPitchWheel());
    // Controller 1 is the modulation wheel in MIDI, so its value is stored without counting as an
    // edge. Controller 7 is channel volume and must leave the stored value alone.
    EXPECT_EQ(0, s->trackWheelEvent(MidiEvent::createControlChange(mm, 0, 1, 0.75f)));
    EXPECT_EQ(0.75f, s->getModWheel());
    EXPECT_EQ(0, s->trackWheelEvent(MidiEvent::createControlChange(mm, 0, 7, 0.1f)));
    EXPECT_EQ(0.75f, s->getModWheel());
    EXPECT_EQ(0, s->trackWheelEvent(MidiEvent::createNoteOn(mm, 0, 60.0f, 0.5f)));
}

TEST_F(NoteSeqTest, ATransposingNoteStaysInForceAfterItIsReleased)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIntParam(N::kMidiTranspose, 1);
    MediaBuffer* in = midiInput(s);
    startPlaying();
    runFired(s, 2);
    in->addMidiEvent(1, MidiEvent::createNoteOn(mm, 0, 67.0f, 0.5f));
    cycleAll();
    // The source keeps its events until they are released. Without this the next cycle would read
    // the same note again.
    in->releaseMidiEvents();
    EXPECT_EQ(67, s->getMidiTransposeNote());
    // The transposition is the distance from Base Note Number: 67 - 60 = 7.
    EXPECT_EQ(7, s->getMidiTranspose());
    in->addMidiEvent(1, MidiEvent::createNoteOff(mm, 0, 67.0f, 0.0f));
    cycleAll();
    in->releaseMidiEvents();
    EXPECT_EQ(0u, s->getMidiInNotes()->getNumNotes());
    EXPECT_EQ(7, s->getMidiTranspose());
    // The notes played follow it.
    const size_t before = s->noteOns().size();
    runFired(s, s->fired.size() + 2);
    const auto ons = s->noteOns();
    ASSERT_GT(ons.size(), before);
    // Taking away the base note and the transposition leaves the step's own offset, 0 to 15 in
    // this sequence. Untransposed notes of the lowest steps would come out negative.
    const int32_t step = int32_t(ons.back().second) - 60 - 7;
    EXPECT_GE(step, 0);
    EXPECT_LT(step, 16);
    // Without MidiTranspose and below Play Mode 7 the input is not read.
    s->setIntParam(N::kMidiTranspose, 0);
    in->addMidiEvent(1, MidiEvent::createNoteOn(mm, 0, 50.0f, 0.5f));
    cycleAll();
    in->releaseMidiEvents();
    EXPECT_EQ(0u, s->getMidiInNotes()->getNumNotes());
    // Switching the transposition off stops the reading but does not clear the note remembered
    // from before.
    EXPECT_EQ(67, s->getMidiTransposeNote());
}

} // namespace
} // namespace ostrel_nseq_test
