// The gate sequencer: its definition and catalogue settings, the gate arithmetic, gates
// rendered offline on the real clock at several buffer sizes, group edits, its events, reset
// and locate, bypass, and its sequence size through save and load.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "support/AllocCounter.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Command.h"
#include "engine/dispatcher/CatalogueRows.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"
#include "module/ModuleTypes.h"
#include "module/sequencer/GateGenerator.h"
#include "module/sequencer/SeqMeta.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace ostrel_seq_test {
namespace {

using G = GateSeq;
using ostrel_model::ParamMeta;

// The command names the sequencer as both of its entity ids and goes straight into handleEvent, so
// a test can check the event's effect on its next line without rendering a cycle.
void gateSeqSend(Sequencer* s, uint32_t code)
{
    s->handleEvent(ostrel_base::Command::create(s->MM(), s->getEntityId(), s->getEntityId(), code, 0), nullptr,
                   nullptr);
}

TEST_F(SeqTest, GateSeqDefinitionAndCatalogueSettings)
{
    ASSERT_NE(nullptr, ostrel_module::findModuleType("Ostl_GateSeq"));
    GateSeq* g = makeGateSeq();
    ModuleMeta* m = g->getModuleMeta();
    EXPECT_STREQ("Gate Sequencer", m->getName()->getChars());
    EXPECT_STREQ("GateSeq", m->getShortName()->getChars());
    EXPECT_STREQ("GateSeqProto", m->getProtoName()->getChars());
    EXPECT_STREQ("ZCGateSeqCtlr", m->getCtlrClassName()->getChars());
    // The rows follow the order of the module's port list, because the loop below compares them by
    // position. Inserting or reordering a port means changing the table in the same place. The
    // index column runs separately for each direction and may have gaps: the dir 0 rows use 0, 1
    // and 3.
    const struct {
        uint32_t id, type, dir, index, subType;
    } ports[] = {{28, Port::kTypeClock, 0, 0, 0}, {142, Port::kTypeCv, 0, 1, 0}, {32, Port::kTypeCv, 0, 3, 0},
                 {185, Port::kTypeCv, 1, 0, 2},    {431, Port::kTypeCv, 1, 1, 2}, {432, Port::kTypeCv, 1, 2, 2}};
    ASSERT_EQ(6u, m->getPortMetaList()->size());
    for (uint32_t i = 0; i < 6; ++i) {
        auto* p = static_cast<ostrel_model::PortMeta*>(m->getPortMetaList()->get(i));
        EXPECT_EQ(ports[i].id, p->getPortId());
        EXPECT_EQ(ports[i].type, p->getType());
        EXPECT_EQ(ports[i].dir, p->getDirection());
        EXPECT_EQ(ports[i].index, p->getIndex());
        EXPECT_EQ(ports[i].subType, p->getSubType());
        EXPECT_NE(nullptr, g->getPortById(ports[i].id));
    }
    EXPECT_EQ(44u + 4u, m->getParamCount());
    // These four parameters must sit at positions 44 to 47, after the first 44, so a parameter
    // added earlier in the list breaks both this check and the count above.
    const uint32_t tail[] = {31, 32, 431, 432};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(tail[i], m->getParamMetaAt(44 + i)->getParamId());
    ParamMeta* gateTime = m->getParamMetaById(G::kGateTime);
    EXPECT_STREQ("LengthScale", gateTime->getKeyName()->getChars());
    EXPECT_EQ(0x4u, gateTime->getFlags());
    EXPECT_EQ(2.0f, gateTime->getMaxFloat());
    EXPECT_EQ(1.0f, gateTime->getDefaultFloat());
    ParamMeta* divide = m->getParamMetaById(G::kDivideInParam);
    EXPECT_EQ(0x40u, divide->getFlags());
    EXPECT_EQ(4u, divide->getArraySize());
    EXPECT_EQ(3, divide->getMinInt());
    EXPECT_EQ(ParamMeta::kValuePortRef, divide->getValueType());
    EXPECT_EQ(2, m->getParamMetaById(G::kCurrStepOutParam)->getMinInt());
    EXPECT_EQ(0.0f, m->getParamMetaById(G::kStepValue)->getDefaultFloat());
    EXPECT_EQ(1u, g->gr_AcceptsRemoteMidi(nullptr));

    // The catalogue's prototype settings name parameters the type has, with their kinds.
    const ostrel_model::ProtoSettingList list = ostrel_model::protoSettings();
    // Counts the matching rows. Without the check on the total after the loop, a wrong reference
    // string would skip every setting and the test would still pass.
    uint32_t found = 0;
    for (size_t i = 0; i < list.count; ++i) {
        const ostrel_model::ProtoSetting& s = list.settings[i];
        if (std::strcmp(s.refStr, G::kRefStr) != 0)
            continue;
        ++found;
        ParamMeta* p = m->getParamMetaById(s.paramId);
        // An assert rather than an expect, because p is dereferenced on the following lines.
        ASSERT_NE(nullptr, p) << s.paramId;
        // A setting carries its value as a float whatever its kind, and isFloat decides whether it
        // is stored as is or cast to an integer. A mismatch with the parameter's type would store
        // the wrong kind of value.
        EXPECT_EQ(s.isFloat, p->getValueType() == ParamMeta::kValueFloat) << s.paramId;
        // lastIndex is inclusive, so it has to be strictly less than the number of values.
        EXPECT_LT(s.lastIndex, p->getValueCount()) << s.paramId;
        g->setIndexedParamValue(s.paramId, s.index,
                                s.isFloat ? ParamValue::fromFloat(s.value) : ParamValue::fromInt(int32_t(s.value)));
    }
    EXPECT_EQ(5u, found);
    // The default of a step value was checked above to be 0, so the 0.5 read here comes from a
    // catalogue setting applied in the loop.
    EXPECT_EQ(0.5f, g->getIndexedFloatParam(G::kStepValue, 12));
    EXPECT_EQ(1, g->getIntParam(G::kTriggerQuantize));
}

TEST(GateSeqArithmetic, GateFractionAndDivisions)
{
    // The expected results fit two rules for v strictly between 0 and 1. Up to a time of 1 the
    // value is scaled: 0.5 x 0.5 = 0.25. Above 1 the remaining gap is filled in proportion: 0.25 +
    // 0.75 x (1.5 - 1) = 0.625, so a time of 2 gives a full gate. Values at or below 0, or at or
    // above 1, come back unchanged.
    const struct {
        float v, t, g;
    } fractions[] = {{0.5f, 1.0f, 0.5f},  {0.5f, 0.5f, 0.25f}, {0.5f, 2.0f, 1.0f}, {0.25f, 1.5f, 0.625f},
                     {0.0f, 2.0f, 0.0f},  {-0.3f, 2.0f, -0.3f}, {1.0f, 0.5f, 1.0f}, {1.4f, 0.5f, 1.4f}};
    for (const auto& c : fractions)
        EXPECT_FLOAT_EQ(c.g, G::gateFraction(c.v, c.t)) << c.v << " " << c.t;
    // The input is cut to a whole number and held between 1 and 16, the longest ratchet the
    // default gate pattern has a list for. A full gate (g = 1) gives 1 whatever the input, as
    // repeats would have no gap between them. NaN and 1e30 matter because converting them straight
    // to an unsigned integer is undefined in C++, so the limits have to apply before the
    // conversion.
    const struct {
        float in, g;
        uint32_t d;
    } divs[] = {{4.0f, 0.5f, 4},  {4.9f, 0.5f, 4},   {0.0f, 0.5f, 1}, {-3.0f, 0.5f, 1},
                {40.0f, 0.5f, 16}, {4.0f, 1.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 1},
                {1e30f, 0.5f, 16}};
    for (const auto& c : divs)
        EXPECT_EQ(c.d, G::divisions(c.in, c.g)) << c.in;
}

// --- offline gates ---

class GateSeqFramesTest : public SeqTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Set in the constructor because GoogleTest calls SetUp after it, so the buffer size is
    // already in place when the fixture is set up.
    GateSeqFramesTest() { bufferFrames = GetParam(); }

    // (start, length) of each run of 1.0 in `v`.
    static std::vector<std::pair<uint32_t, uint32_t>> runs(const std::vector<float>& v, uint32_t limit)
    {
        // A run is recorded on the frame where it ends, so a gate still on at `limit` is left out.
        // For 0 1 1 0 the result is {1, 2} with a limit of 4, and nothing with a limit of 3. The
        // caller must keep `limit` within the size of v.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint32_t since = 0;
        bool on = false;
        for (uint32_t i = 0; i < limit; ++i) {
            const bool now = v[i] == 1.0f;
            if (now && !on)
                since = i;
            if (!now && on)
                out.push_back({since, i - since});
            on = now;
        }
        return out;
    }
};

// Runs two sequencers on one clock, one with plain half-step gates and one with the same steps
// divided by four, and measures the gate edges in control frames. The expected positions do not
// depend on the test parameter, so the same numbers must hold at each buffer size.
TEST_P(GateSeqFramesTest, HalfStepGatesAndFourRatchetsFallOnTheSameFrames)
{
    GateSeq* half = makeGateSeq("half");
    GateSeq* ratchet = makeGateSeq("ratchet");
    for (GateSeq* g : {half, ratchet})
        for (uint32_t s = 0; s < 16; ++s)
            g->setIndexedFloatParam(G::kStepValue, s, 0.5f);
    float* divide = cvSource(ratchet, G::kDivideInPortId);
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        divide[i] = 4.0f;

    std::vector<float> gate, trig, step, rgate, rtrig, rstep;
    // Both render in the same cycles: record them side by side.
    cycleAll();
    // Recording begins with the first cycle after this call, so index 0 of the vectors is where
    // the clock starts running, and the expected frames below count from there.
    clock->start();
    const uint32_t total = 3000;
    // Whole cycles are appended, so the vectors can end up longer than 3000. The checks therefore
    // pass their own limit instead of using the vector size.
    while (gate.size() < total) {
        cycleAll();
        for (auto [g, go, to, so] : {std::tuple{half, &gate, &trig, &step}, std::tuple{ratchet, &rgate, &rtrig, &rstep}}) {
            // The port buffers hold just the latest cycle, so the samples have to be copied out
            // before the next cycleAll overwrites them.
            auto view = [&](uint32_t portId) {
                return static_cast<const float*>(g->getPortById(portId)->getBuffer(ctx)->getView());
            };
            for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
                go->push_back(view(G::kGateOutPortId)[i]);
                to->push_back(view(G::kTriggerOutPortId)[i]);
                so->push_back(view(G::kStepNumOutPortId)[i]);
            }
        }
    }
    // 120 bpm at 48 kHz and control rate 8: 3000 control frames a beat, 750 a step of a
    // quarter beat; a step value of 0.5 keeps the gate on for half of it.
    const auto r = runs(gate, 3000);
    // Four steps fill the 3000 frames. The last gate ends near 2250 + 375 = 2625, well before the
    // limit, so it is counted as a finished run.
    ASSERT_EQ(4u, r.size());
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(double(750 * k), double(r[k].first), 1.0) << k;
        EXPECT_NEAR(375.0, double(r[k].second), 1.0) << k;
        EXPECT_EQ(1.0f, trig[r[k].first]) << k;
        // Read ten frames into the gate, not on its first frame, so that a shift of a frame at the
        // step boundary cannot change the result.
        EXPECT_EQ(float(k), step[r[k].first + 10]) << k;
    }
    // Counts frames, not pulses. The loop above found a trigger on the first frame of each of the
    // four gates, so a total of 4 also proves that a trigger lasts exactly one control frame.
    uint32_t triggers = 0;
    for (uint32_t i = 0; i < 3000; ++i)
        triggers += trig[i] == 1.0f ? 1 : 0;
    EXPECT_EQ(4u, triggers);
    // Divide In 4: four gates of a quarter of 375 frames, a quarter step apart.
    const auto rr = runs(rgate, 750);
    // Limiting the runs to 750 frames keeps just the first step. Its fourth gate starts near 562.5
    // and ends near 656.25, so it closes inside the window.
    ASSERT_EQ(4u, rr.size());
    for (uint32_t k = 0; k < 4; ++k) {
        // The generator's first segment starts counting a frame late (its first update only
        // takes the beat), hence the wider tolerance than the step's.
        EXPECT_NEAR(187.5 * k, double(rr[k].first), 1.5) << k;
        EXPECT_NEAR(93.75, double(rr[k].second), 1.5) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, GateSeqFramesTest, ::testing::Values(64u, 256u, 2048u));

TEST_F(SeqTest, AZeroStepTriggersWithoutAGateAndBypassIsIdle)
{
    GateSeq* g = makeGateSeq();
    // This setting gives steps of a sixteenth of a beat: 3000 / 16 = 187.5 control frames at 120
    // bpm. The step values stay at their default of 0, which must still trigger but never raise
    // the gate.
    g->setIntParam(G::kClockDiv, 3);
    cycleAll();
    clock->start();
    cycleAll();
    // The three pointers are taken once and read again after the later cycle, which relies on the
    // port buffers staying at the same address from one cycle to the next.
    const float* go = static_cast<const float*>(g->getPortById(G::kGateOutPortId)->getBuffer(ctx)->getView());
    const float* to = static_cast<const float*>(g->getPortById(G::kTriggerOutPortId)->getBuffer(ctx)->getView());
    const float* so = static_cast<const float*>(g->getPortById(G::kStepNumOutPortId)->getBuffer(ctx)->getView());
    uint32_t trigs = 0;
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
        EXPECT_EQ(0.0f, go[i]) << i;
        trigs += to[i] == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(2u, trigs); // 256 frames, a step every 187.5
    // Frame 255 lies in the second step, which spans 187.5 to 375, hence step number 1.
    EXPECT_EQ(1.0f, so[255]);
    // Parameter 109 is the bypass switch. The next cycle has to overwrite the gate and trigger
    // buffers with zeros, while the step output keeps reporting the current step.
    g->setIntParam(109, 1);
    cycleAll();
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
        EXPECT_EQ(0.0f, go[i]);
        EXPECT_EQ(0.0f, to[i]);
        EXPECT_EQ(float(g->getIntParam(G::kCurrStep)), so[i]);
    }
}

TEST_F(SeqTest, GateSeqRenderTakesNoHeapMemoryAndNoLock)
{
    GateSeq* g = makeGateSeq();
    for (uint32_t s = 0; s < 16; ++s)
        g->setIndexedFloatParam(G::kStepValue, s, 0.5f);
    float* divide = cvSource(g, G::kDivideInPortId);
    // A divide input of 3 with half-step gates makes the ratchet path run too, so the measurement
    // covers more than one plain gate per step.
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        divide[i] = 3.0f;
    cycleAll();
    clock->start();
    cycles(40); // pools stocked by the first steps
    ostrel_test::AllocCounts seqCounts;
    for (int c = 0; c < 200; ++c) {
        // The cycle is spelled out here instead of calling cycleAll so that the counter can be
        // placed around the sequencer's render alone. The clock renders first, before the counter
        // exists, because the sequencer follows its output.
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        ostrel_test::AllocCounter counter;
        g->render(ctx);
        const ostrel_test::AllocCounts got = counter.counts();
        // The counts are summed over all 200 cycles, so one allocation or lock in a rare cycle,
        // such as one where a step begins, is enough to fail the test.
        seqCounts.malloc += got.malloc;
        seqCounts.newCalls += got.newCalls;
        seqCounts.mutexLock += got.mutexLock;
        seqCounts.realloc += got.realloc;
        seqCounts.calloc += got.calloc;
        seqCounts.memalign += got.memalign;
        seqCounts.mlock += got.mlock;
        // Drained once per cycle after the counts have been read, so memory work done by the drain
        // is not charged to the render.
        engine->drainAutoreleasePool();
    }
    // Shows that the sequencer really reached a step. Counts of zero from a module that never ran
    // would prove nothing.
    EXPECT_GT(g->getIntParam(G::kCurrStep), -1);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, seqCounts.total()) << seqCounts.describe();
    }
}

// --- editing ---

TEST_F(SeqTest, GroupEditMovesTheSelectedStepsByTheSameAmount)
{
    GateSeq* g = makeGateSeq();
    // The three values are written while no step is selected, so each stays as written. Selecting
    // steps 1 and 2 first would make these writes group edits as well.
    g->setIndexedFloatParam(G::kStepValue, 1, 1.4f); // counts from 1.0
    g->setIndexedFloatParam(G::kStepValue, 2, 0.1f);
    g->setIndexedFloatParam(G::kStepValue, 5, 0.25f);
    g->setIndexedIntParam(G::kStepSelect, 1, 1);
    g->setIndexedIntParam(G::kStepSelect, 2, 1);
    // Step 5 goes from 0.25 to 0.5, a move of +0.25, and the selected steps follow although step 5
    // is not selected itself. Step 2 becomes 0.1 + 0.25 = 0.35. Step 1 holds 1.4 but is taken as
    // 1.0, giving 1.25.
    g->setIndexedFloatParam(G::kStepValue, 5, 0.5f);
    EXPECT_FLOAT_EQ(1.25f, g->getIndexedFloatParam(G::kStepValue, 1));
    EXPECT_FLOAT_EQ(0.35f, g->getIndexedFloatParam(G::kStepValue, 2));
    EXPECT_FLOAT_EQ(0.5f, g->getIndexedFloatParam(G::kStepValue, 5));
    // The sum is not clamped.
    g->setIndexedFloatParam(G::kStepValue, 5, 1.5f);
    // Step 5 moved by +1.0. Step 1 held 1.25, again taken as 1.0, so the result is 2.0: the
    // starting value is limited but the sum is not.
    EXPECT_FLOAT_EQ(2.0f, g->getIndexedFloatParam(G::kStepValue, 1));
    // The sequencer's own moves (shift, fills) are not group edits.
    g->setIndexedFloatParam(G::kStepValue, 0, 0.7f);
    // Read after the write to step 0, because steps 1 and 2 are still selected and that write
    // moves them too.
    const float before = g->getIndexedFloatParam(G::kStepValue, 2);
    // The shift is carried out while rendering, so cycles have to run before the result shows.
    // Step 1 must then hold exactly what step 2 held; if the shift's own writes counted as group
    // edits, the selected steps would pick up extra offsets.
    g->startShiftLeft();
    cycles(4);
    EXPECT_FLOAT_EQ(before, g->getIndexedFloatParam(G::kStepValue, 1));
}

TEST_F(SeqTest, GateSeqEventsFillAndRandomizeEveryStep)
{
    GateSeq* g = makeGateSeq();
    // The end step is set to 3 to show that the fills and the randomizer ignore the playing range
    // and write all 16 steps.
    g->setIntParam(G::kEndStep, 3);
    gateSeqSend(g, G::kHalfAllEvent);
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(0.5f, g->getIndexedFloatParam(G::kStepValue, s)) << s;
    gateSeqSend(g, G::kClearAllEvent);
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(0.0f, g->getIndexedFloatParam(G::kStepValue, s)) << s;
    g->setIntParam(G::kRndMode, 4);
    int silent = 0, gated = 0;
    // Twenty rounds of 16 steps give 320 values. Both counts must exceed 100, so between 101 and
    // 219 of them may be silent, which leaves wide room for chance.
    for (int k = 0; k < 20; ++k) {
        gateSeqSend(g, G::kRandomizeEvent);
        for (uint32_t s = 0; s < 16; ++s) {
            const float v = g->getIndexedFloatParam(G::kStepValue, s);
            ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
            (v == 0.0f ? silent : gated) += 1;
        }
    }
    EXPECT_GT(silent, 100);
    EXPECT_GT(gated, 100);
    // Step values report the range 0 to 1 to remote controls, and take normalised values as
    // they are.
    float lo = -1.0f, hi = -1.0f;
    // Both outputs start at -1, so a call that left them untouched would fail. The reported upper
    // end is 1 even though a group edit can push a stored step value beyond it.
    g->getParamRangeAsFloat(G::kStepValue, 0, nullptr, &lo, &hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(1.0f, hi);
    g->setParamFromNormalized(G::kStepValue, 6, 0.3f);
    EXPECT_FLOAT_EQ(0.3f, g->getIndexedFloatParam(G::kStepValue, 6));
    // One change for the whole test: the normalised write notifies the host, while the direct
    // parameter writes and the fill and randomize events before it do not.
    EXPECT_EQ(1, host.changes);
}

TEST_F(SeqTest, GateSeqResetAndLocateRearmTheStepTimer)
{
    GateSeq* g = makeGateSeq();
    // No cycle has rendered yet, so the step length is worked out explicitly before the timer is
    // used.
    g->updateBeatsPerStep();
    // Cleared first so that the 1 expected after seqReset can only come from the reset.
    g->getStepWatcher()->setFired(0);
    g->seqReset();
    EXPECT_EQ(1u, g->getStepWatcher()->getFired());
    // Gives the generator a gate fraction of 0.5, so the later check for 0 shows that locate
    // silences it.
    g->getGateGenerator()->start(1, 0.25, 0.125, 0.5f);
    // With steps of 0.25 beat, 1.1 / 0.25 = 4.4: step 4 began at beat 1.0 and 0.1 beat of it has
    // passed. The timer resumes part-way with its fired flag clear, so the step is not started a
    // second time.
    g->locate(1.1);
    EXPECT_EQ(4, g->getIntParam(G::kCurrStep));
    EXPECT_EQ(0u, g->getStepWatcher()->getFired());
    EXPECT_NEAR(0.1, g->getStepWatcher()->getTimerVal(), 1e-6);
    EXPECT_DOUBLE_EQ(0.25, g->getStepWatcher()->getTimerLen());
    EXPECT_EQ(0.0f, g->getGateGenerator()->getGateFraction());
    // Beat 2.0 is exactly the start of step 8, so the timer is left fired and the step can start
    // at once.
    g->locate(2.0);
    EXPECT_EQ(1u, g->getStepWatcher()->getFired());
}

// --- the sequence size through save and load ---

GateSeq* gateSeqReadBack(MemoryManager* mm, GateSeq* g)
{
    // Writes the sequencer to memory and reads it back as a file load would. The stream may yield
    // other objects besides the sequencer, so it is read until it returns null and the last
    // GateSeq found is kept.
    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 22);
    out->writeObject(g);
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    GateSeq* back = nullptr;
    while (Object* o = in->readObject())
        if (auto* s = dynamic_cast<GateSeq*>(o))
            back = s;
    // fileWasLoaded is called by hand because reading the objects does not include this step. The
    // result is null when no sequencer was read, so callers assert on it before use.
    if (back)
        back->fileWasLoaded(mm);
    return back;
}

TEST_F(SeqTest, GateSeqSizesSurviveSaveAndLoad)
{
    GateSeq* small = makeGateSeq("16");
    GateSeq* big = makeGateSeq("64");
    ModuleMeta* typeMeta = small->getBaseModuleMeta();
    // The size has to grow before step 50 is written, because the step arrays hold 16 values until
    // then. Growing also gives this module its own parameter definitions, while one of the default
    // size keeps using those of its type.
    big->setIntParam(G::kSeqSize, 64);
    big->setIndexedFloatParam(G::kStepValue, 50, 0.75f);

    GateSeq* smallBack = gateSeqReadBack(mm, small);
    GateSeq* bigBack = gateSeqReadBack(mm, big);
    ASSERT_NE(nullptr, smallBack);
    ASSERT_NE(nullptr, bigBack);
    EXPECT_EQ(16, smallBack->getIntParam(G::kSeqSize));
    EXPECT_EQ(64, bigBack->getIntParam(G::kSeqSize));
    EXPECT_EQ(nullptr, smallBack->getCustomModuleMeta());
    ASSERT_NE(nullptr, bigBack->getCustomModuleMeta());
    for (uint32_t id : {G::kStepValue, G::kStepSkipValue, G::kStepSelect}) {
        EXPECT_EQ(16u, smallBack->getModuleMeta()->getParamMetaById(id)->getArraySize()) << id;
        EXPECT_EQ(64u, bigBack->getModuleMeta()->getParamMetaById(id)->getArraySize()) << id;
        // The type's definitions are shared, so growing one sequencer must leave their array sizes
        // at 16.
        EXPECT_EQ(16u, typeMeta->getParamMetaById(id)->getArraySize()) << id;
    }
    EXPECT_EQ(0.75f, bigBack->getIndexedFloatParam(G::kStepValue, 50));
    EXPECT_EQ(typeMeta->getParamCount(), bigBack->getModuleMeta()->getParamCount());
}

TEST_F(SeqTest, OversizedStepArraysFromAFileReadBackClamped)
{
    ostrel_test::LogCapture logs;
    GateSeq* g = makeGateSeq();
    // A size other than the default makes the module create its own definitions. Without it
    // getCustomModuleMeta would have nothing to return for the lines below.
    g->setIntParam(G::kSeqSize, 32);
    // A damaged file: array sizes beyond what a sequence can hold.
    g->getCustomModuleMeta()->getParamMetaById(G::kStepValue)->setArraySize(100000);
    g->getCustomModuleMeta()->getParamMetaById(G::kStepSelect)->setArraySize(1000);
    g->getCustomModuleMeta()->getParamMetaById(G::kStepSkipValue)->setArraySize(3);
    GateSeq* back = gateSeqReadBack(mm, g);
    ASSERT_NE(nullptr, back);
    ModuleMeta* own = back->getModuleMeta();
    EXPECT_EQ(512u, own->getParamMetaById(G::kStepValue)->getArraySize());
    EXPECT_EQ(512u, own->getParamMetaById(G::kStepSelect)->getArraySize());
    // Sizes are brought in from both ends: 100000 and 1000 come down to 512, and 3 is raised to
    // the type's 16.
    EXPECT_EQ(16u, own->getParamMetaById(G::kStepSkipValue)->getArraySize());
    // The module keeps every parameter of its type, at the type's positions.
    ModuleMeta* typeMeta = back->getBaseModuleMeta();
    ASSERT_EQ(typeMeta->getParamCount(), own->getParamCount());
    // Offsets are compared position by position, since a resized array parameter must still
    // describe the same place as the type's own entry.
    for (uint32_t i = 0; i < own->getParamCount(); ++i)
        EXPECT_EQ(typeMeta->getParamMetaAt(i)->getOffset(), own->getParamMetaAt(i)->getOffset()) << i;
    EXPECT_EQ(32, back->getIntParam(G::kSeqSize));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "clamped to 512"));
}

TEST_F(SeqTest, ALoadedSequencerNeverStartsByItselfAndItsIndexesAreBroughtIn)
{
    GateSeq* g = makeGateSeq();
    g->ensurePresetCount(3);
    for (int32_t p = 0; p < 3; ++p)
        if (g->getPreset(p))
            g->setParamByIdForPreset(G::kPlayStop, p, ParamValue::fromInt(1));
    ASSERT_NE(nullptr, g->getPreset(1));
    g->setParamByIdForPreset(G::kStartStep, 1, ParamValue::fromInt(-5));
    g->setParamByIdForPreset(G::kCurrStep, 1, ParamValue::fromInt(600));
    // All three values are out of range. The size is limited to 512 first and the current step is
    // then held below it: 600 would fit a size of 2000 but has to become 511.
    g->setParamByIdForPreset(G::kSeqSize, 1, ParamValue::fromInt(2000));
    GateSeq* back = gateSeqReadBack(mm, g);
    ASSERT_NE(nullptr, back);
    for (int32_t p = 0; p < 3; ++p) {
        if (!back->getPreset(p))
            continue;
        // The play switch was stored as 1 in the presets, and loading must clear it in each of
        // them, not just in the active one.
        EXPECT_EQ(0, back->getParamByIdForPreset(G::kPlayStop, p).getInt()) << p;
    }
    ASSERT_NE(nullptr, back->getPreset(1));
    EXPECT_EQ(0, back->getParamByIdForPreset(G::kStartStep, 1).getInt());
    EXPECT_EQ(512, back->getParamByIdForPreset(G::kSeqSize, 1).getInt());
    EXPECT_EQ(511, back->getParamByIdForPreset(G::kCurrStep, 1).getInt()) << "the last step of the clamped size";
    EXPECT_EQ(16, back->getParamByIdForPreset(G::kSeqSize, 0).getInt());
}

// --- SeqMeta ---

TEST_F(SeqTest, SeqMetaWritesItsListOnceAndCastsCheckedly)
{
    ostrel_test::LogCapture logs;
    ostrel_model::SeqMeta* a = ostrel_model::SeqMeta::create(mm);
    EXPECT_EQ(0u, a->getCount());
    a->add(ostrel_base::String::create(mm, "one"));
    a->add(ostrel_base::String::create(mm, "two"));
    ostrel_model::SeqMeta* b = ostrel_model::SeqMeta::create(mm);
    // Both objects go into the same stream, so the list can be restored as one shared object. The
    // pointer comparison after reading checks that it was not duplicated.
    b->setItems(a->getItems()); // the same list referenced twice
    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 16);
    out->writeObject(a);
    out->writeObject(b);
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    std::vector<ostrel_model::SeqMeta*> back;
    while (Object* o = in->readObject())
        if (auto* s = dynamic_cast<ostrel_model::SeqMeta*>(o))
            back.push_back(s);
    ASSERT_EQ(2u, back.size());
    ASSERT_EQ(2u, back[0]->getCount());
    EXPECT_STREQ("two", static_cast<ostrel_base::String*>(back[0]->getAt(1))->getChars());
    EXPECT_EQ(back[0]->getItems(), back[1]->getItems());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "SeqMeta.initFromStream"));

    // Unlike the shared reference above, a clone gets a list of its own with the same number of
    // entries, so adding to one does not change the other.
    auto* copy = static_cast<ostrel_model::SeqMeta*>(a->clone());
    EXPECT_EQ(2u, copy->getCount());
    EXPECT_NE(a->getItems(), copy->getItems());
    EXPECT_EQ(a, ostrel_model::SeqMeta::cast(a));
    // A wrong type gives null and a log line instead of a pointer that would be misread, so
    // callers of cast have to check the result.
    EXPECT_EQ(nullptr, ostrel_model::SeqMeta::cast(ostrel_base::String::create(mm, "x")));
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "SeqMeta: illegal cast!"));
}

} // namespace
} // namespace ostrel_seq_test
