// The control sequencer on the real master clock: its definition, the linear ramp and the
// slew rendered offline, the step value rules (rounding, group edit), the range defaults, a
// modulation target of a second module followed at the data rate, the clock stopped, bypass,
// and CV Out's name kept per module through save and load.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/Command.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PortMeta.h"
#include "module/ModuleRows.h"
#include "module/ModuleTypes.h"
#include "module/midi/CtlGenerators.h"
#include "module/sequencer/ControlSeq.h"
#include "node/ParamModNode.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <cstring>
#include <string>

namespace ostrel_seq_test {
namespace {

using C = ostrel_module::ControlSeq;
using ostrel_model::ParamMeta;
using ostrel_model::Patchbay;
using ostrel_module::ControlSeq;

// The sequencers' group with a patchbay of its own, where a modulation node finds its target
// by module number.
class CtlSeqBayHost : public SeqHost {
public:
    // Modules ask their group for the engine; handing back the patchbay here is what lets a
    // modulation node look up module numbers. The pointer is borrowed: the fixture keeps the
    // reference.
    ostrel_base::Object* getEngine() override { return bay; }
    Patchbay* bay = nullptr;
};

// Builds sequencers and modulation targets in one patchbay. The sequencers made by makeCtlSeq are
// rendered by cycleAll, while targets only have their parameters written, so a change in a target
// comes from the sequencer's modulation.
class CtlSeqTest : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        bay = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelGroup);
        // The fixture's own reference, given back in TearDown after no module points at the group
        // any more.
        bay->retain();
        bayHost.bay = bay;
        // The host shares the fixture's master clock, so starting that clock drives the sequencers
        // in this group.
        bayHost.clock = clock;
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        for (ostrel_model::StandardModule* m : targets) {
            // The host is a member of this fixture, so modules must let go of it before it goes
            // away. The targets were retained by makeTarget and are released here as well.
            m->setGroup(nullptr);
            m->release();
        }
        targets.clear();
        for (ostrel_model::StandardModule* m : modules)
            m->setGroup(nullptr);
        // The patchbay goes after the modules have been detached from the group and before the
        // base class takes down the rest.
        bay->release();
        SeqTest::TearDown();
    }

    ControlSeq* makeCtlSeq(const char* name = "Ctl")
    {
        ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, C::kRefStr));
        ControlSeq* c = setUp(ControlSeq::create(mm), meta, name);
        c->setGroup(&bayHost);
        // Being in the patchbay gives the sequencer a number next to its targets; the modulation
        // tests check that the two differ.
        bay->addModule(c);
        return c;
    }

    // A second module, not rendered, whose parameters a modulation drives.
    ostrel_module::NrpnGen* makeTarget()
    {
        auto* t = ostrel_module::NrpnGen::create(mm);
        // Retained before anything else, because the pool drained at the end of this method would
        // otherwise take the module with it.
        t->retain();
        t->setUpAsNewModule(engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, "Ostl_NrpnGen")), "Nrpn");
        t->setGroup(&bayHost);
        t->setEngineContext(ctx);
        t->preProdSetup(ctx);
        t->initProdData();
        bay->addModule(t);
        targets.push_back(t);
        engine->drainAutoreleasePool();
        return t;
    }

    const float* out(ControlSeq* c, uint32_t portId)
    {
        // Points straight into the port's buffer, so the samples are those of the latest cycle and
        // change with the next one. The bypass test writes through this pointer on purpose.
        return static_cast<const float*>(c->getPortById(portId)->getBuffer(ctx)->getView());
    }

    struct Trace {
        std::vector<float> cv, trig, step;
    };
    // `n` control frames of the three outputs, cycle after cycle.
    Trace record(ControlSeq* c, size_t n)
    {
        Trace t;
        // Only whole cycles are recorded, so the result may be longer than asked: 2400 frames take
        // 300 cycles of 8 control frames, but 10 cycles of 256, which gives 2560.
        while (t.cv.size() < n) {
            cycleAll();
            for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
                t.cv.push_back(out(c, C::kCvOutPortId)[i]);
                t.trig.push_back(out(c, C::kTriggerOutPortId)[i]);
                t.step.push_back(out(c, C::kStepNumOutPortId)[i]);
            }
        }
        return t;
    }

    static std::vector<size_t> triggerFrames(const Trace& t)
    {
        // A trigger counts only at exactly 1.0. Since the pulse lasts a single control frame,
        // every entry marks one step firing.
        std::vector<size_t> at;
        for (size_t i = 0; i < t.trig.size(); ++i)
            if (t.trig[i] == 1.0f)
                at.push_back(i);
        return at;
    }

    void send(ControlSeq* c, uint32_t code)
    {
        c->handleEvent(ostrel_base::Command::create(mm, c->getEntityId(), c->getEntityId(), code, 0), nullptr,
                       nullptr);
    }

    CtlSeqBayHost bayHost;
    Patchbay* bay = nullptr;
    std::vector<ostrel_model::StandardModule*> targets;
};

// --- definition ---

TEST_F(CtlSeqTest, DefinitionPortsOwnRowsAndClassRow)
{
    // The type has to be registered by its reference string, or no saved or newly made module
    // could find its class.
    ASSERT_NE(nullptr, ostrel_module::findModuleType(C::kRefStr));
    ControlSeq* c = makeCtlSeq();
    ModuleMeta* m = c->getModuleMeta();
    EXPECT_STREQ("CV Sequencer", m->getName()->getChars());
    EXPECT_STREQ("CtlSeq", m->getShortName()->getChars());
    EXPECT_STREQ("CtlSeqProto", m->getProtoName()->getChars());
    EXPECT_STREQ("ZCControlSeqCtlr", m->getCtlrClassName()->getChars());
    // The index is not the place in the list: the outputs use 0, 2 and 3 and leave out 1, so a
    // loop position cannot stand in for it.
    const struct {
        const char* name;
        uint32_t id, type, dir, index;
    } ports[] = {{"Clock In", 28, Port::kTypeClock, 0, 0},
                 {"Trigger In", 142, Port::kTypeCv, 0, 1},
                 {"CV Out", 185, Port::kTypeCv, 1, 0},
                 {"Trigger Out", 431, Port::kTypeCv, 1, 2},
                 {"Step Num Out", 432, Port::kTypeCv, 1, 3}};
    ASSERT_EQ(5u, m->getPortMetaList()->size());
    for (uint32_t i = 0; i < 5; ++i) {
        auto* p = static_cast<ostrel_model::PortMeta*>(m->getPortMetaList()->get(i));
        EXPECT_STREQ(ports[i].name, p->getNameCStr());
        EXPECT_EQ(ports[i].id, p->getPortId());
        EXPECT_EQ(ports[i].type, p->getType());
        EXPECT_EQ(ports[i].dir, p->getDirection());
        EXPECT_EQ(ports[i].index, p->getIndex());
        // The description alone is not enough; the instance must have built a port for every
        // entry.
        EXPECT_NE(nullptr, c->getPortById(ports[i].id));
    }
    // The common block (Bypass and 43 rows), then the own rows in order.
    const struct {
        // Limits are written as floats for both kinds of row. The whole numbers used here, up to
        // 99999, are exact in a float, so casting them back to integers below loses nothing.
        uint32_t id, flags, array, kind;
        float min, max, dflt;
    } rows[] = {{18, 0x10c, 0, 1, 0, 5, 0},          {24, 0x10, 0, 0, -99999, 99999, -12},
                {25, 0x10, 0, 0, -99999, 99999, 12},  {29, 0x3000c, 0, 1, 0, 1, 0},
                {175, 0x10c, 0, 1, 0, 1, 0},          {216, 0x8, 0, 1, 0, 3, 0},
                {105, 0xc, 0, 0, 0, 1, 0},            {278, 0x14c, 16, 0, -1, 1, 0},
                {431, 0xc0, 1, 2, 2, 0, 0},           {432, 0xc0, 1, 2, 3, 0, 0},
                {331, 0xc, 0, 0, -1000, 1000, -1},    {332, 0xc, 0, 0, -1000, 1000, 1},
                {384, 0x0, 0, 1, 0, 2, 0},            {120, 0x8, 0, 1, 0, 10000, 0},
                {121, 0x8, 0, 1, 0, 10000, 0},        {123, 0xc, 0, 1, 1, 128, 1},
                {381, 0xc, 0, 1, 0, 1, 0},            {65, 0x8, 0, 1, 0, 2, 0}};
    // The 44 common rows come first and the own rows follow directly, which makes 62. A row added
    // to the common block shifts every position tested here.
    ASSERT_EQ(44u + 18u, m->getParamCount());
    for (uint32_t i = 0; i < 18; ++i) {
        ParamMeta* p = m->getParamMetaAt(44 + i);
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].id, p->getParamId());
        EXPECT_EQ(rows[i].flags, p->getFlags());
        EXPECT_EQ(rows[i].array, p->getArraySize());
        EXPECT_EQ(rows[i].kind, p->getValueType());
        // The lookup from id to position must agree with the order of the table: id 278 is the
        // eighth own row and so sits at 44 + 7 = 51.
        EXPECT_EQ(int32_t(44 + i), C::ownParamPosition(rows[i].id));
        if (rows[i].kind == ParamMeta::kValueFloat) {
            EXPECT_EQ(rows[i].min, p->getMinFloat());
            EXPECT_EQ(rows[i].max, p->getMaxFloat());
            EXPECT_EQ(rows[i].dflt, p->getDefaultFloat());
        } else {
            EXPECT_EQ(int32_t(rows[i].min), p->getMinInt());
            EXPECT_EQ(int32_t(rows[i].max), p->getMaxInt());
            EXPECT_EQ(int32_t(rows[i].dflt), p->getDefaultInt());
        }
    }
    // The key name differs from the constant's name, so code that works with key names must use
    // this one for the range.
    EXPECT_STREQ("MainScaleMode", m->getParamMetaById(C::kRange)->getKeyName()->getChars());

    // Class row 73 with the stream tag, and a default instance of the class.
    const ostrel_base::ClassRowList list = ostrel_module::moduleRows();
    const ostrel_base::ClassRow* row = nullptr;
    // Rows are matched by their order number and not by their place in the list.
    for (size_t i = 0; i < list.count; ++i)
        if (list.rows[i].order == 73)
            row = &list.rows[i];
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ("CtlSeq", row->shortTag);
    EXPECT_EQ(C::kTypeCode, ostrel_base::fourCC("cseq"));
}

// --- rendering ---

class CtlSeqFramesTest : public CtlSeqTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Set in the constructor because GoogleTest runs SetUp after it, and the buffer size has to be
    // known by then.
    CtlSeqFramesTest() { bufferFrames = GetParam(); }
};

TEST_P(CtlSeqFramesTest, LinearRampReachesTheNextValueWhenItsStepFires)
{
    ControlSeq* c = makeCtlSeq();
    // With linear interpolation a step's output heads for the next step's value for as long as it
    // lasts: here 0 to 1, then 1 to -1.
    c->setIntParam(C::kStepInterpMode, C::kInterpLinear);
    c->setIndexedFloatParam(C::kStepValue, 0, 0.0f);
    c->setIndexedFloatParam(C::kStepValue, 1, 1.0f);
    c->setIndexedFloatParam(C::kStepValue, 2, -1.0f);
    startPlaying();
    // 2400 frames cover the triggers expected at 0, 750 and 1500 and the whole of the second ramp.
    const Trace t = record(c, 2400);
    // 120 bpm, 48 kHz, control rate 8: 750 control frames a quarter-beat step.
    const std::vector<size_t> trig = triggerFrames(t);
    // 48000 / 8 gives 6000 control frames a second. A beat at 120 bpm lasts half a second, 3000
    // frames, and a quarter of it 750.
    ASSERT_GE(trig.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(double(750 * k), double(trig[k]), 1.0) << k;
    for (size_t i = trig[0]; i < trig[1]; ++i) {
        // Measured from the first trigger and not from frame 0, as the trigger may fall a frame
        // off. Halfway, 375 frames in, the value should be 0.5.
        const float expect = float(i - trig[0]) / 750.0f;
        ASSERT_NEAR(expect, t.cv[i], 2e-3f) << i;
        ASSERT_EQ(0.0f, t.step[i]) << i;
    }
    // Exact on purpose: small errors gathered along the ramp must not be carried into the next
    // step, which starts from its own stored value.
    EXPECT_EQ(1.0f, t.cv[trig[1]]) << "the next step's value when it fires";
    EXPECT_EQ(1.0f, t.step[trig[1]]);
    // Step 1 ramps down towards step 2's value.
    EXPECT_NEAR(0.0f, t.cv[trig[1] + 375], 5e-3f);
    // Again the stored value exactly, now at the end of a falling ramp.
    EXPECT_EQ(-1.0f, t.cv[trig[2]]);
}

// 64 samples make 8 control frames a cycle, so a step spans many cycles; 2048 make 256, so the
// triggers fall inside a cycle and have to be placed there.
INSTANTIATE_TEST_SUITE_P(BufferSizes, CtlSeqFramesTest, ::testing::Values(64u, 2048u));

TEST_F(CtlSeqTest, SlewSmoothsAJumpAndZeroSlewPassesTheValue)
{
    ControlSeq* smooth = makeCtlSeq("smooth");
    ControlSeq* plain = makeCtlSeq("plain");
    // Both sequencers get the same steps and differ only in slew, so the plain one shows when the
    // jump happens and what the smoothed one is heading for.
    for (ControlSeq* c : {smooth, plain}) {
        c->setIntParam(C::kClockDiv, 12); // a beat a step: 3000 frames
        for (uint32_t s = 1; s < 16; ++s)
            c->setIndexedFloatParam(C::kStepValue, s, 1.0f);
    }
    smooth->setFloatParam(C::kSlew, 1.0f);
    startPlaying();
    std::vector<float> a, b;
    // 4300 frames leave about 1300 after the jump at 3000, enough for the check 999 frames past
    // it.
    while (a.size() < 4300) {
        cycleAll();
        for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
            a.push_back(out(smooth, C::kCvOutPortId)[i]);
            b.push_back(out(plain, C::kCvOutPortId)[i]);
        }
    }
    // Step 1 fires a beat in: the jump from 0 to 1.
    size_t j = 1;
    // The search starts at 1 so that the frame before the jump, read below as j - 1, always
    // exists.
    while (j < b.size() && b[j] != 1.0f)
        ++j;
    ASSERT_NEAR(3000.0, double(j), 2.0);
    EXPECT_EQ(0.0f, a[j - 1]);
    // c = 1 - 10^-3 = 0.999: after 1000 frames 1 - 0.999^1000 = 0.632.
    EXPECT_NEAR(0.001f, a[j], 1e-5f);
    EXPECT_NEAR(0.632f, a[j + 999], 2e-3f);
    for (size_t i = j + 1; i < 4300; ++i) {
        // The smoothed value must climb on every frame. After 1300 frames it still has about 0.27
        // to go, so each rise is far larger than a float's rounding.
        ASSERT_GT(a[i], a[i - 1]) << i;
        ASSERT_EQ(1.0f, b[i]) << i;
    }
}

TEST_F(CtlSeqTest, StoppedClockShowsTheCurrentStepAndBypassHoldsItsRoundedValue)
{
    ControlSeq* c = makeCtlSeq();
    c->setIndexedFloatParam(C::kStepValue, 0, 2.6f);
    c->setIndexedFloatParam(C::kStepValue, 3, -3.5f);
    // Step 0 holds a different value, 2.6, so reading the wrong step while the clock is stopped
    // would show at once.
    c->setIntParam(C::kCurrStep, 3);
    cycleAll();
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
        ASSERT_EQ(-3.5f, out(c, C::kCvOutPortId)[i]);
        ASSERT_EQ(0.0f, out(c, C::kTriggerOutPortId)[i]);
        ASSERT_EQ(3.0f, out(c, C::kStepNumOutPortId)[i]);
    }
    // Bypass: the current step's value, rounded when the steps are whole, nothing else moves.
    c->setIntParam(C::kBypassParamId, 1);
    c->setIntParam(C::kQuantize, 1); // the stored -3.5 stays as it is
    float* trigOut = const_cast<float*>(out(c, C::kTriggerOutPortId));
    // A marker no trigger could produce. If bypass wrote to this output at all, even a 0, it would
    // be gone.
    trigOut[0] = 7.0f;
    // The clock runs here, so the step number and playing state checked below stand still because
    // of bypass and not because of a stopped clock.
    clock->start();
    cycles(3);
    for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i)
        ASSERT_EQ(-4.0f, out(c, C::kCvOutPortId)[i]) << "halves away from zero";
    EXPECT_EQ(7.0f, out(c, C::kTriggerOutPortId)[0]) << "Trigger Out is left as it was";
    EXPECT_EQ(3, c->getIntParam(C::kCurrStep));
    EXPECT_EQ(0u, c->getPlaying());
}

TEST_F(CtlSeqTest, RenderTakesNoHeapMemoryAndNoLock)
{
    ControlSeq* c = makeCtlSeq();
    ostrel_module::NrpnGen* t = makeTarget();
    // Linear ramp, slew and a modulation target are all switched on, so the counted renders go
    // through each of these paths together.
    c->setIntParam(C::kStepInterpMode, C::kInterpLinear);
    c->setFloatParam(C::kSlew, 0.3f);
    c->setIntParam(C::kModuleId, int32_t(t->getModId()));
    c->setIntParam(C::kParamId, int32_t(ostrel_module::NrpnGen::kMsbParam));
    // Filled after the target is chosen, because choosing it pulls the steps into the target's
    // range. The values run from 0 to 120 and fit within 0 to 127.
    for (uint32_t s = 0; s < 16; ++s)
        c->setIndexedFloatParam(C::kStepValue, s, float(s * 8));
    cycleAll();
    clock->start();
    // These cycles let one-time work at the start happen before anything is counted.
    cycles(40);
    ostrel_test::AllocCounts counts;
    for (int k = 0; k < 200; ++k) {
        counts += countedRender(c);
        // Drained between the counted renders, so the pool's own work is not charged to the
        // render.
        engine->drainAutoreleasePool();
    }
    // Without this a target that was never reached would pass as a render free of allocations. The
    // counts below are only judged where the counter is available.
    EXPECT_NE(0, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0)) << "the target was driven";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
}

// --- step values ---

TEST_F(CtlSeqTest, GroupEditMovesSelectedStepsFromTheirClampedValues)
{
    ControlSeq* c = makeCtlSeq();
    c->setIndexedFloatParam(C::kStepValue, 1, 0.5f);
    c->setIndexedFloatParam(C::kStepValue, 2, 20.0f); // outside -12..12
    c->setIndexedFloatParam(C::kStepValue, 5, 1.0f);
    // The steps are selected only after their starting values are in, so none of the writes above
    // moves another step.
    c->setIndexedIntParam(C::kStepSelect, 1, 1);
    c->setIndexedIntParam(C::kStepSelect, 2, 1);
    // Step 5 goes from 1.0 to 2.0, and that difference of 1.0 is what the selected steps receive.
    // Step 5 is not selected itself and simply takes the new value.
    c->setIndexedFloatParam(C::kStepValue, 5, 2.0f);
    EXPECT_FLOAT_EQ(1.5f, c->getIndexedFloatParam(C::kStepValue, 1));
    EXPECT_FLOAT_EQ(13.0f, c->getIndexedFloatParam(C::kStepValue, 2)) << "12 + 1, the sum unclamped";
    EXPECT_FLOAT_EQ(2.0f, c->getIndexedFloatParam(C::kStepValue, 5));
    EXPECT_FLOAT_EQ(0.0f, c->getIndexedFloatParam(C::kStepValue, 6)) << "unselected";
}

TEST_F(CtlSeqTest, WholeStepsWithQuantizeOrIntervalOutput)
{
    ControlSeq* c = makeCtlSeq();
    // Steps are whole when Quantize is on or the output subtype is 1, Interval. Subtypes 2 and 4
    // leave fractions alone. Halves go away from zero, so -2.5 becomes -3.
    const struct {
        int32_t quantize, subtype;
        float set, stored;
    } cases[] = {{0, 0, 2.4f, 2.4f}, {1, 0, 2.4f, 2.0f}, {1, 0, -2.5f, -3.0f},
                 {0, 1, 2.6f, 3.0f}, {0, 2, 2.6f, 2.6f}, {0, 4, 0.5f, 0.5f}};
    for (const auto& k : cases) {
        c->setIntParam(C::kQuantize, k.quantize);
        c->setIntParam(C::kCtlOutSubtype, k.subtype);
        c->setIndexedFloatParam(C::kStepValue, 3, k.set);
        EXPECT_EQ(k.stored, c->getIndexedFloatParam(C::kStepValue, 3)) << k.quantize << " " << k.subtype;
    }
    // Normalised controller values map over the range, rounded like a step; OSC values are
    // never rounded.
    c->setIntParam(C::kQuantize, 1);
    c->setIntParam(C::kCtlOutSubtype, 0);
    float lo = 0, hi = 0;
    c->getParamRangeAsFloat(C::kStepValue, 0, nullptr, &lo, &hi);
    EXPECT_EQ(-12.0f, lo);
    EXPECT_EQ(12.0f, hi);
    c->setParamFromNormalized(C::kStepValue, 4, 0.53f); // -12 + 12.72
    // 0.53 of the 24 between -12 and 12 is 12.72, which lands on 0.72 and is rounded to 1.
    EXPECT_EQ(1.0f, c->getIndexedFloatParam(C::kStepValue, 4));
    c->setIntParam(C::kQuantize, 0);
    c->handleOscAssn(C::kStepValue, 4, 0.53f);
    // The same mapping over the range as above, with the fraction kept.
    EXPECT_NEAR(0.72f, c->getIndexedFloatParam(C::kStepValue, 4), 1e-5f);
}

TEST_F(CtlSeqTest, RangeDefaultEventSetsEveryStep)
{
    // The default is 0 when the range contains it and the range's minimum otherwise: 1..16 gives
    // 1, 2..10 gives 2, and -5..-2 gives -5, not the bound nearer to 0.
    const struct {
        int32_t range;
        float customMin, customMax, expect, seqMin, seqMax;
    } cases[] = {{3, -1, 1, 1.0f, 1, 16},      {0, -1, 1, 0.0f, -12, 12},   {5, -1, 1, 0.0f, 0, 1},
                 {9, -1, 1, 1.0f, 1, 64},      {10, -1, 1, 0.0f, 0, 127},   {999, 2, 10, 2.0f, 2, 10},
                 {999, -5, -2, -5.0f, -5, -2}, {999, -3, 4, 0.0f, -3, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.range);
        ControlSeq* c = makeCtlSeq();
        // Twice the default size, so the event must reach the steps that were added as well.
        c->setIntParam(C::kSeqSize, 32);
        c->setFloatParam(C::kCustomMinValue, k.customMin);
        c->setFloatParam(C::kCustomMaxValue, k.customMax);
        // Chosen after the custom bounds, so 999 finds them in place. For the numbered ranges
        // those bounds must make no difference.
        c->setIntParam(C::kRange, k.range);
        EXPECT_EQ(k.seqMin, c->getFloatParam(C::kSeqMinValue));
        EXPECT_EQ(k.seqMax, c->getFloatParam(C::kSeqMaxValue));
        // 7.25 matches none of the expected defaults, so a step the event missed would stand out,
        // even in ranges that do not contain it.
        for (uint32_t s = 0; s < 32; ++s)
            c->setIndexedFloatParam(C::kStepValue, s, 7.25f);
        send(c, C::kRangeDefaultEvent);
        for (uint32_t s = 0; s < 32; ++s)
            ASSERT_EQ(k.expect, c->getIndexedFloatParam(C::kStepValue, s)) << s;
    }
}

TEST_F(CtlSeqTest, EditingTheCurrentStepMidRampAimsFromTheInterpolatedPoint)
{
    ControlSeq* c = makeCtlSeq();
    c->setIntParam(C::kStepInterpMode, C::kInterpLinear);
    c->setIndexedFloatParam(C::kStepValue, 1, 4.0f);
    startPlaying();
    // Step 0 fires at frame 0; a quarter of it later (256 frames of 750 = 0.34).
    cycleAll();
    // Elapsed time over the step's length gives how far the ramp has come, read from the
    // sequencer's own timer and not assumed from the frame count.
    ClockWatcher* timer = c->getStepTimer();
    const float frac = float(timer->getTimerVal() / timer->getTimerLen());
    ASSERT_GT(frac, 0.2f);
    ASSERT_LT(frac, 0.5f);
    // Taken before the edit, to show further down that the edit bends the ramp without making the
    // output jump.
    const float rampBefore = c->getRampValue();
    c->setIndexedFloatParam(C::kStepValue, 0, 2.0f);
    // The new line runs from 2 to 4, so at 0.34 of the step this point is about 2.68. The slope is
    // per beat: what is left to 4 over the rest of a quarter beat, which comes to 8 wherever in
    // the step the edit falls.
    const float interp = 2.0f + (4.0f - 2.0f) * frac;
    EXPECT_FLOAT_EQ(interp, c->getOutputMemory());
    EXPECT_NEAR((4.0f - interp) / ((1.0f - frac) * 0.25f), c->getRampSlope(), 1e-3f);
    EXPECT_EQ(rampBefore, c->getRampValue()) << "the ramp continues from its present value";
    // A step neither current nor next changes nothing of the ramp.
    const float slope = c->getRampSlope();
    // Step 9 is neither an end of the present ramp nor its start, so the slope must stay exactly
    // as it was.
    c->setIndexedFloatParam(C::kStepValue, 9, 5.0f);
    EXPECT_EQ(slope, c->getRampSlope());
}

// --- the modulation target ---

class CtlSeqModTest : public CtlSeqTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // Short cycles of 8 control frames, because the target is looked at once a cycle and the
    // shortest period to be told apart is 60 frames.
    CtlSeqModTest() { bufferFrames = 64; }
};

TEST_P(CtlSeqModTest, TheTargetTakesItsRangeAndFollowsCvOutAtTheDataRate)
{
    const int32_t rate = GetParam();
    const uint32_t periodFrames = rate == 0 ? 600 : rate == 1 ? 180 : 60; // 100, 30, 10 ms
    ControlSeq* c = makeCtlSeq();
    ostrel_module::NrpnGen* t = makeTarget();
    ASSERT_NE(c->getModId(), t->getModId());
    // Three values picked to show each pull: 0.5 fits both ranges, 5.0 is cut to 1.0 by the old
    // one, and -0.5 passes the old one but is raised to 0 by the target's.
    c->setIndexedFloatParam(C::kStepValue, 0, 0.5f);
    c->setIndexedFloatParam(C::kStepValue, 1, 5.0f);
    c->setIndexedFloatParam(C::kStepValue, 2, -0.5f);
    c->setIntParam(C::kDataRate, rate);
    c->setIntParam(C::kModuleId, int32_t(t->getModId()));
    c->setIntParam(C::kParamId, int32_t(ostrel_module::NrpnGen::kMsbParam));
    // The steps were pulled into the old custom range -1..1, then into 0..1, then 0..127.
    EXPECT_EQ(C::kCustomRange, c->getIntParam(C::kRange));
    // The target parameter's limits become both the custom bounds and the range in force.
    EXPECT_EQ(0.0f, c->getFloatParam(C::kSeqMinValue));
    EXPECT_EQ(127.0f, c->getFloatParam(C::kSeqMaxValue));
    EXPECT_EQ(0.0f, c->getFloatParam(C::kCustomMinValue));
    EXPECT_EQ(127.0f, c->getFloatParam(C::kCustomMaxValue));
    EXPECT_EQ(0.5f, c->getIndexedFloatParam(C::kStepValue, 0));
    EXPECT_EQ(1.0f, c->getIndexedFloatParam(C::kStepValue, 1));
    EXPECT_EQ(0.0f, c->getIndexedFloatParam(C::kStepValue, 2));
    ASSERT_NE(nullptr, c->getModNode()->getTargetModule());

    // The clock stopped: the target takes the current step's value too.
    c->setIndexedFloatParam(C::kStepValue, 0, 42.0f);
    // 100 cycles are 800 control frames, longer than the slowest period of 600, so at least one
    // update falls due at every rate.
    cycles(100);
    EXPECT_EQ(42, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));

    // A ramp from 0 to 127 over a beat: CV Out changes every frame, the target at most once
    // a period.
    c->setIntParam(C::kStepInterpMode, C::kInterpLinear);
    c->setIntParam(C::kClockDiv, 12);
    c->setIndexedFloatParam(C::kStepValue, 0, 0.0f);
    c->setIndexedFloatParam(C::kStepValue, 1, 127.0f);
    startPlaying();
    std::vector<uint32_t> changedAt;
    int32_t last = t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0);
    uint32_t frame = 0;
    const uint32_t perCycle = ctx->getNumCtlFrames();
    // Stops short of the 3000 frames of the beat, so the ramp is still rising on every frame
    // looked at.
    for (; frame < 2900; frame += perCycle) {
        cycleAll();
        const int32_t now = t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0);
        const float cv = out(c, C::kCvOutPortId)[perCycle - 1];
        // The ramp climbs 127 / 3000 a frame. With a period of 600 the target may therefore lag by
        // 608 frames' worth, about 25.7, plus 1 for rounding.
        if (now != last) {
            changedAt.push_back(frame);
            // The value sent within the cycle, rounded: at most a period behind CV Out.
            EXPECT_LE(std::fabs(float(now) - cv), 127.0f / 3000.0f * float(periodFrames + perCycle) + 1.0f)
                << frame;
        }
        last = now;
    }
    // Even at the shortest period the ramp moves about 2.5 between updates, so each one changes
    // the whole number seen and none goes unnoticed. For 60 frames at least 41 changes are
    // expected, for 600 at least 3.
    ASSERT_GE(changedAt.size(), 2900u / (periodFrames + perCycle) - 1);
    for (size_t k = 1; k < changedAt.size(); ++k) {
        // Changes are noticed only at cycle boundaries, so a gap may seem up to one cycle short or
        // two cycles long.
        const uint32_t gap = changedAt[k] - changedAt[k - 1];
        EXPECT_GE(gap + perCycle, periodFrames) << k;
        EXPECT_LE(gap, periodFrames + 2 * perCycle) << k;
    }

    // Muted: nothing more reaches the target.
    c->setIntParam(C::kMuteParamMod, 1);
    const int32_t held = t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0);
    // 1600 frames with the clock still running: enough for several updates at every rate if muting
    // did not hold them back.
    cycles(200);
    EXPECT_EQ(held, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));
}

INSTANTIATE_TEST_SUITE_P(DataRates, CtlSeqModTest, ::testing::Values(0, 1, 2));

TEST_F(CtlSeqTest, BypassFeedsNothingAndADeletedTargetIsForgotten)
{
    ControlSeq* c = makeCtlSeq();
    ostrel_module::NrpnGen* t = makeTarget();
    c->setIntParam(C::kModuleId, int32_t(t->getModId()));
    c->setIntParam(C::kParamId, int32_t(ostrel_module::NrpnGen::kMsbParam));
    c->setIndexedFloatParam(C::kStepValue, 0, 9.0f);
    c->setIntParam(C::kBypassParamId, 1);
    // CV Out goes on showing the step's value during bypass, yet the target must stay at its
    // untouched 0.
    cycles(100);
    EXPECT_EQ(9.0f, out(c, C::kCvOutPortId)[0]);
    EXPECT_EQ(0, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));
    c->setIntParam(C::kBypassParamId, 0);
    cycles(100);
    EXPECT_EQ(9, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));
    // Only the sequencer is told of the deletion. The module itself stays alive in the patchbay,
    // so it can be found again further down.
    c->moduleWasDeleted(t);
    EXPECT_EQ(nullptr, c->getModNode()->getTargetModule());
    c->setIndexedFloatParam(C::kStepValue, 0, 3.0f);
    cycles(100);
    // The new value 3 must not arrive, since the sequencer let go of its target although the
    // module and parameter numbers are still set.
    EXPECT_EQ(9, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));
    // The session's set-up event reads the target parameters again.
    send(c, C::kSessionSetUpEvent);
    cycles(100);
    EXPECT_EQ(3, t->getIndexedIntParam(ostrel_module::NrpnGen::kMsbParam, 0));
}

// --- CV Out's name ---

ControlSeq* ctlSeqReadBack(MemoryManager* mm, ControlSeq* c)
{
    auto* o = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 22);
    o->writeObject(c);
    // Copied out of the output stream, so the reading side works on bytes of its own.
    std::vector<uint8_t> bytes(o->getBuffer(), o->getBuffer() + o->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    ControlSeq* back = nullptr;
    // Reads until the stream gives no more objects and keeps the last sequencer it meets. The
    // caller gets null if there was none, which is why the test asserts on both results.
    while (Object* obj = in->readObject())
        if (auto* s = dynamic_cast<ControlSeq*>(obj))
            back = s;
    if (back)
        back->fileWasLoaded(mm);
    return back;
}

std::string ctlSeqOutName(ostrel_model::StandardModule* m)
{
    ostrel_model::PortMeta* p = m->getModuleMeta()->getPortMetaById(C::kCvOutPortId);
    return p ? p->getNameCStr() : "<none>";
}

TEST_F(CtlSeqTest, OutputSubtypeRenamesOnlyTheModulesOwnPortThroughSaveAndLoad)
{
    ostrel_test::LogCapture logs;
    ControlSeq* velocity = makeCtlSeq("velocity");
    ControlSeq* other = makeCtlSeq("other");
    // The description shared by all modules of the type. It is kept at hand to show that renaming
    // one module's port never reaches it.
    ModuleMeta* typeMeta = velocity->getBaseModuleMeta();
    velocity->setIntParam(C::kCtlOutSubtype, C::kSubtypeVelocity);
    EXPECT_EQ("Velocity Out", ctlSeqOutName(velocity));
    EXPECT_EQ(4u, velocity->getModuleMeta()->getPortMetaById(C::kCvOutPortId)->getSubType());
    EXPECT_EQ("CV Out", ctlSeqOutName(other));
    // A module that has changed nothing has no description of its own and goes on using the shared
    // one.
    EXPECT_EQ(nullptr, other->getCustomModuleMeta());
    EXPECT_STREQ("CV Out", typeMeta->getPortMetaById(C::kCvOutPortId)->getNameCStr());
    EXPECT_EQ(0u, typeMeta->getPortMetaById(C::kCvOutPortId)->getSubType());
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "ControlSeq, ctl out subtype set: 4"));

    velocity->setIntParam(C::kSeqSize, 32); // the own copy serves the size too
    ControlSeq* velocityBack = ctlSeqReadBack(mm, velocity);
    ControlSeq* otherBack = ctlSeqReadBack(mm, other);
    ASSERT_NE(nullptr, velocityBack);
    ASSERT_NE(nullptr, otherBack);
    EXPECT_EQ("Velocity Out", ctlSeqOutName(velocityBack));
    // The renamed port and the grown step array live in the same own description, so both must
    // come back from the file together.
    EXPECT_EQ(32u, velocityBack->getModuleMeta()->getParamMetaById(C::kStepValue)->getArraySize());
    EXPECT_EQ("CV Out", ctlSeqOutName(otherBack));
    EXPECT_STREQ("CV Out", typeMeta->getPortMetaById(C::kCvOutPortId)->getNameCStr());

    const struct {
        int32_t subtype;
        const char* name;
    } names[] = {{1, "Interval Out"}, {5, "Divide Out"}, {2, "CV Out"}, {0, "CV Out"}, {4, "Velocity Out"}};
    // Runs on one module in turn, so each name must replace the one before. Subtypes 2 and 0 both
    // read "CV Out", but the subtype number itself is still recorded.
    for (const auto& n : names) {
        other->setIntParam(C::kCtlOutSubtype, n.subtype);
        EXPECT_EQ(n.name, ctlSeqOutName(other)) << n.subtype;
        EXPECT_EQ(uint32_t(n.subtype), other->getModuleMeta()->getPortMetaById(C::kCvOutPortId)->getSubType());
    }
    // After both modules have been renamed, saved and loaded, the shared description still has its
    // first name.
    EXPECT_STREQ("CV Out", typeMeta->getPortMetaById(C::kCvOutPortId)->getNameCStr());
}

} // namespace
} // namespace ostrel_seq_test
