// The parameter modulation node driving real modules of a real group: finding the target
// through the group's patchbay, the mapping (autoscale, integer rounding, the one-based shift),
// the send period of each data rate, unchanged values never resent, a deleted target, and
// setters that allocate nothing.

#include "model/session/GroupFixture.h"

#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/SaveGuard.h"
#include "node/ParamModNode.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <string>
#include <vector>

using ostrel_model::Patchbay;
using ostrel_model::RenderContext;
using ostrel_node::ParamModNode;

namespace ostrel_model_test {
namespace {

constexpr uint32_t kSlot = 300; // one-based integer 0..15 of the second module type

using ostrel_test::occurrences;

class ParamModNodeTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        ctx = RenderContext::create(mm(), disp.domain, prefs);
        ctx->retain();
        ASSERT_TRUE(ctx->updateRates(44100.0, 512, 64, 8));
        ctx->setCycleFrames(512);
        group = makeGroup();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelGroup);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group->setPatchbay(bay);
        owner = addModule("LFO", dispMeta());
        target = addModule("Target", dispMeta());
        node = ParamModNode::create(mm(), nullptr);
        node->retain();
        node->setOwnerModule(owner);
        disp.domain->drainAutoreleasePool();
        logs.take();
    }
    void TearDown() override
    {
        node->release();
        bay->release();
        ctx->release();
        GroupTest::TearDown();
    }

    ProbeModule* addModule(const char* name, ModuleMeta* meta)
    {
        ProbeModule* m = ProbeModule::make(mm(), meta, name);
        group->addModule(m, -1);
        bay->addModule(m);
        return m;
    }
    // A module type with a one-based integer parameter.
    ModuleMeta* oneBasedMeta()
    {
        ModuleMeta* meta = ModuleMeta::create(mm());
        meta->setName(ostrel_base::String::create(mm(), "Slots"));
        meta->setRefStr(ostrel_base::String::create(mm(), "Ostl_TestSlots"));
        uint32_t n = 0;
        StandardModule::addCommonParams(meta);
        StandardModule::defineIntParam(meta, &n, kSlot, "Slot", ParamMeta::kFlagOneBased, 0, 0, 15, 0);
        meta->finalize();
        return meta;
    }

    void aim(StandardModule* module, uint32_t paramId, uint32_t index = 1)
    {
        node->setModuleId(module->getModId());
        node->setParamIndex(index);
        node->setParamId(paramId);
        node->setMinMaxFromParamMeta();
    }
    // `frames` control frames of `value`.
    void feed(float value, uint32_t frames)
    {
        std::vector<float> values(frames, value);
        node->applyValues(ctx, values.data(), frames);
    }
    // Control frames in one period of the node's data rate, and a little more.
    uint32_t framesPerPeriod() const
    {
        return uint32_t(std::ceil(double(node->getPeriodMs()) / ctx->getMsPerCtlSample())) + 2;
    }

    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.Cadmora4", prefsDir.path()};
    RenderContext* ctx = nullptr;
    Group* group = nullptr;
    Patchbay* bay = nullptr;
    ProbeModule* owner = nullptr;
    ProbeModule* target = nullptr;
    ParamModNode* node = nullptr;
};

TEST_F(ParamModNodeTest, FindsTheTargetThroughTheGroupsPatchbay)
{
    EXPECT_EQ(1u, node->getParamIndex());
    EXPECT_EQ(100u, node->getPeriodMs());
    EXPECT_EQ(0.0f, node->getMinValue());
    EXPECT_EQ(1.0f, node->getMaxValue());

    aim(target, tp::kCount);
    EXPECT_EQ(target, node->getTargetModule());
    ASSERT_NE(nullptr, node->getParamMeta());
    EXPECT_EQ(tp::kCount, node->getParamMeta()->getParamId());
    EXPECT_EQ(0.0f, node->getMinValue());
    EXPECT_EQ(127.0f, node->getMaxValue());
    EXPECT_NE(std::string::npos, logs.take().find(".. pm activated"));

    // A new module number lets the target go and forgets the parameter.
    node->setModuleId(owner->getModId());
    EXPECT_EQ(nullptr, node->getTargetModule());
    EXPECT_EQ(0u, node->getParamId());
}

TEST_F(ParamModNodeTest, UnknownModuleOrParameterLeavesNoTarget)
{
    node->setModuleId(999);
    node->setParamId(tp::kCount);
    EXPECT_EQ(0u, node->getModuleId());
    EXPECT_EQ(nullptr, node->getTargetModule());
    EXPECT_NE(std::string::npos, logs.take().find("ParamMod, cannot find module with modId: 999"));

    node->setModuleId(target->getModId());
    node->setParamId(4242);
    EXPECT_EQ(nullptr, node->getTargetModule());
    EXPECT_EQ(nullptr, node->getParamMeta());
    EXPECT_NE(std::string::npos, logs.take().find("ParamModNode, illegal paramId: 4242"));
    node->setMinMaxFromParamMeta();
    EXPECT_NE(std::string::npos, logs.take().find("ERR ParamModNode.setMinMax, error, no param meta (or module)!"));

    // Without an owner (or outside a group) nothing can be found.
    ParamModNode* orphan = ParamModNode::create(mm(), nullptr);
    orphan->setModuleId(target->getModId());
    orphan->setParamId(tp::kCount);
    EXPECT_EQ(nullptr, orphan->getTargetModule());
}

TEST_F(ParamModNodeTest, AutoscaleMapsMinusOneZeroOneOntoTheIntegerRange)
{
    aim(target, tp::kCount);
    node->setAutoScale(1);
    logs.take();
    const struct {
        float input;
        int32_t sent;
    } cases[] = {{1.0f, 127}, {0.0f, 64}, {-1.0f, 0}, {0.5f, 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input, framesPerPeriod());
        EXPECT_EQ(c.sent, target->getIntParam(tp::kCount));
        EXPECT_EQ(float(c.sent), node->getLastValue());
    }
    // Every mapped value is a trace line, off at the engine's usual level.
    EXPECT_EQ(logs.take().find("autoscale from"), std::string::npos);
    // Values beyond the range are clamped to the parameter's own range.
    node->setAutoScale(0);
    feed(500.0f, framesPerPeriod());
    EXPECT_EQ(127, target->getIntParam(tp::kCount));
}

TEST_F(ParamModNodeTest, OneBasedParameterIsMappedFromOneAndSentFromZero)
{
    ProbeModule* slots = addModule("Slots", oneBasedMeta());
    aim(slots, kSlot);
    EXPECT_EQ(1.0f, node->getMinValue());
    EXPECT_EQ(16.0f, node->getMaxValue());
    EXPECT_EQ(15.0f, node->getParamMax());
    feed(16.0f, framesPerPeriod());
    EXPECT_EQ(15, slots->getIntParam(kSlot));
    feed(3.0f, framesPerPeriod());
    EXPECT_EQ(2, slots->getIntParam(kSlot));
}

TEST_F(ParamModNodeTest, IndexedParameterIsSetAtItsElement)
{
    aim(target, tp::kSteps, 4);
    feed(9.4f, framesPerPeriod());
    EXPECT_EQ(9, target->getIndexedIntParam(tp::kSteps, 3));
    EXPECT_EQ(0, target->getIndexedIntParam(tp::kSteps, 0));

    // Index 0 addresses the first element, as index 1 does.
    node->setParamIndex(0);
    feed(5.0f, framesPerPeriod());
    EXPECT_EQ(5, target->getIndexedIntParam(tp::kSteps, 0));
}

TEST_F(ParamModNodeTest, AConstantIsSentOnceAndMutedSendsNothing)
{
    aim(target, tp::kCount);
    logs.take();
    for (int period = 0; period < 10; ++period)
        feed(42.0f, framesPerPeriod());
    EXPECT_EQ(1u, occurrences(logs.take(), "make INT parm change"));
    EXPECT_EQ(42, target->getIntParam(tp::kCount));

    node->setMuted(1);
    feed(7.0f, 10 * framesPerPeriod());
    EXPECT_EQ(42, target->getIntParam(tp::kCount));
    EXPECT_EQ(0u, occurrences(logs.take(), "make INT parm change"));
}

TEST_F(ParamModNodeTest, WhileASaveRunsTheValueWaitsAndFollowsAfterIt)
{
    aim(target, tp::kCount);
    feed(10.0f, framesPerPeriod());
    ASSERT_EQ(10, target->getIntParam(tp::kCount));
    {
        ostrel_model::SaveGuard::SaveScope saving;
        feed(42.0f, 3 * framesPerPeriod());
        EXPECT_EQ(10, target->getIntParam(tp::kCount)) << "the saved state does not move";
    }
    feed(42.0f, framesPerPeriod());
    EXPECT_EQ(42, target->getIntParam(tp::kCount));
}

TEST_F(ParamModNodeTest, ChangingInputIsSentOncePerPeriodOfItsDataRate)
{
    aim(target, tp::kLevel);
    const double frameMs = ctx->getMsPerCtlSample();
    const struct {
        uint32_t mode;
        double periodMs;
    } cases[] = {{0, 100.0}, {1, 30.0}, {2, 10.0}, {7, 10.0}};
    float value = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        node->setDataRate(c.mode);
        EXPECT_EQ(uint32_t(c.periodMs), node->getPeriodMs());
        // A steadily changing input, one frame at a time; the frames at which the target
        // changed are the sends.
        std::vector<uint32_t> sends;
        for (uint32_t frame = 0; frame < 4000; ++frame) {
            value += 1e-5f; // stays inside the range over every case
            const float before = target->getFloatParam(tp::kLevel);
            node->applyValues(ctx, &value, 1);
            if (target->getFloatParam(tp::kLevel) != before)
                sends.push_back(frame);
        }
        ASSERT_GE(sends.size(), 3u);
        for (size_t i = 2; i < sends.size(); ++i) {
            const double gapMs = double(sends[i] - sends[i - 1]) * frameMs;
            EXPECT_GE(gapMs, c.periodMs);
            EXPECT_LE(gapMs, c.periodMs + 2.0 * frameMs);
        }
    }
}

// A block of control frames sends at exactly the frames single frames would: a second node
// fed the same changing input in blocks of awkward sizes leaves its target with the same
// value as the first, fed frame by frame, after every block.
TEST_F(ParamModNodeTest, BlocksSendAtTheFramesSingleFramesWould)
{
    ProbeModule* second = addModule("Second", dispMeta());
    ParamModNode* blocks = ParamModNode::create(mm(), nullptr);
    blocks->retain();
    blocks->setOwnerModule(owner);
    blocks->setModuleId(second->getModId());
    blocks->setParamIndex(1);
    blocks->setParamId(tp::kLevel);
    blocks->setMinMaxFromParamMeta();
    aim(target, tp::kLevel);
    for (uint32_t mode : {2u, 1u}) {
        node->setDataRate(mode);
        blocks->setDataRate(mode);
        const uint32_t sizes[] = {1, 3, 8, 5, 13, 2, 64, 7, 8, 8, 21, 1, 30};
        float value = 0.0f;
        for (uint32_t round = 0; round < 6; ++round) {
            for (uint32_t size : sizes) {
                std::vector<float> input(size);
                for (float& v : input) {
                    value += 1e-5f;
                    v = value;
                }
                for (float& v : input)
                    node->applyValues(ctx, &v, 1);
                blocks->applyValues(ctx, input.data(), size);
                ASSERT_EQ(target->getFloatParam(tp::kLevel), second->getFloatParam(tp::kLevel))
                    << "mode " << mode << " round " << round << " block of " << size;
            }
        }
    }
    blocks->release();
}

TEST_F(ParamModNodeTest, DeletedTargetClearsTheNode)
{
    aim(target, tp::kCount, 2);
    feed(12.0f, framesPerPeriod());
    ASSERT_EQ(12, target->getIntParam(tp::kCount));

    // Another module's deletion changes nothing.
    node->handleModuleDeleted(owner);
    EXPECT_EQ(target, node->getTargetModule());

    node->handleModuleDeleted(target);
    EXPECT_EQ(0u, node->getModuleId());
    EXPECT_EQ(0u, node->getParamId());
    EXPECT_EQ(0u, node->getParamIndex());
    EXPECT_EQ(0.0f, node->getLastValue());
    EXPECT_EQ(nullptr, node->getTargetModule());
    EXPECT_EQ(nullptr, node->getParamMeta());
    feed(99.0f, 4 * framesPerPeriod());
    EXPECT_EQ(12, target->getIntParam(tp::kCount));
}

TEST_F(ParamModNodeTest, SettersAllocateNothing)
{
    ProbeModule* other = addModule("Other", dispMeta());
    // Once through every path first: the log sink's buffer is made at its first line.
    aim(other, tp::kLevel);
    aim(target, tp::kCount);
    feed(3.0f, framesPerPeriod());
    disp.domain->drainAutoreleasePool();

    ostrel_test::AllocCounter c;
    node->setModuleId(other->getModId());
    node->setParamIndex(3);
    node->setParamId(tp::kSteps);
    node->setMinMaxFromParamMeta();
    node->setMuted(0);
    node->setDataRate(2);
    node->setAutoScale(1);
    node->setMinValue(2.0f);
    node->setMaxValue(10.0f);
    node->setModuleId(target->getModId());
    node->setParamId(tp::kCount);
    node->setupTargetParam();
    node->handleModuleDeleted(target);
    EXPECT_TRUE(c.clean()) << c.counts().describe();
    EXPECT_EQ(nullptr, node->getTargetModule());
}

} // namespace
} // namespace ostrel_model_test
