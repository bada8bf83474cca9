// What a preset switch tells the interface: the values that differ between the preset left
// and the preset entered, and nothing else. Equal presets queue nothing; arrays queue the
// indexes that differ (past the shorter array against the parameter's default); a module
// that answers a parameter itself is compared by its own answers; a definition that gained a
// parameter after its modules were made is walked as it stands now.

#include "model/framework/TestModuleType.h"

#include "model/framework/Preset.h"

#include <tuple>

namespace ostrel_model_test {
namespace {

// A module that answers Count itself (as a module does whose value lives outside the
// preset): always 7, whatever preset is current. Its stored values stay in the presets.
class SwitchAnsweringModule : public TestModule {
public:
    static SwitchAnsweringModule* makeAnswering(MemoryManager* mm, ModuleMeta* meta)
    {
        SwitchAnsweringModule* m = makeAs<SwitchAnsweringModule>(mm, meta);
        m->retain();
        return m;
    }
    ParamValue getParamById(uint32_t paramId) override
    {
        return paramId == tp::kCount ? ParamValue::fromInt(7) : TestModule::getParamById(paramId);
    }
    bool readsParamFromPreset(uint32_t paramId) const override { return paramId != tp::kCount; }
};

class StandardModulePresetSwitchTest : public StandardModuleTest {
protected:
    void TearDown() override
    {
        if (m)
            m->release();
        StandardModuleTest::TearDown();
    }
    void clearSwitchQueue()
    {
        m->getPendingChanges()->removeAll();
        m->calls.clear();
    }
    // (id, index, value) of every queued entry, in order.
    std::vector<std::tuple<uint32_t, uint32_t, ParamValue>> switchQueue()
    {
        std::vector<std::tuple<uint32_t, uint32_t, ParamValue>> out;
        for (const PendingEntry& e : pendingEntries(m))
            out.emplace_back(e.paramId, e.index, e.value);
        return out;
    }
    TestModule* m = nullptr;
};

using SwitchQueue = std::vector<std::tuple<uint32_t, uint32_t, ParamValue>>;

TEST_F(StandardModulePresetSwitchTest, EqualPresetsQueueNothingEitherWay)
{
    m = makeModule();
    m->setIntParam(tp::kCount, 12);
    m->setFloatParam(tp::kLevel, 0.25f);
    m->setIndexedIntParam(tp::kSteps, 3, 9);
    m->setIndexedParamValue(tp::kMidiIn, 0, ParamValue::fromPortRef(1, 1, 2, 4));
    m->ensurePresetCount(3); // copies of preset 0
    for (int32_t to : {0, 2, 1, 0}) {
        clearSwitchQueue();
        m->selectPreset(to);
        EXPECT_EQ(SwitchQueue{}, switchQueue()) << "to " << to;
    }
}

TEST_F(StandardModulePresetSwitchTest, EveryKindOfDifferenceIsQueuedInListOrderWithTheIncomingValue)
{
    m = makeModule();
    m->ensurePresetCount(2);
    m->selectPreset(1);
    m->setFloatParam(tp::kLevel, -0.5f);
    m->setIntParam(tp::kToggle, 1);
    m->setIndexedIntParam(tp::kSteps, 0, 4);
    m->setIndexedIntParam(tp::kSteps, 15, 2);
    for (uint32_t i = 0; i < 3; ++i)
        m->setIndexedParamValue(tp::kMidiIn, i, ParamValue::fromPortRef(1, 1, int16_t(i), 4));
    m->selectPreset(0);
    m->setIndexedParamValue(tp::kMidiIn, 0, ParamValue::fromPortRef(1, 1, 0, 4));
    // The action has no stored value: it never takes part.
    m->setIntParam(tp::kAction, 1);

    clearSwitchQueue();
    m->selectPreset(1);
    // More references than before: the new indexes, compared against the default.
    EXPECT_EQ((SwitchQueue{{tp::kLevel, 0, ParamValue::fromFloat(-0.5f)},
                           {tp::kSteps, 0, ParamValue::fromInt(4)},
                           {tp::kSteps, 15, ParamValue::fromInt(2)},
                           {tp::kMidiIn, 1, ParamValue::fromPortRef(1, 1, 1, 4)},
                           {tp::kMidiIn, 2, ParamValue::fromPortRef(1, 1, 2, 4)},
                           {tp::kToggle, 0, ParamValue::fromInt(1)}}),
              switchQueue());

    clearSwitchQueue();
    m->selectPreset(0);
    // Fewer references: the whole array first, then every index the preset holds.
    EXPECT_EQ((SwitchQueue{{tp::kLevel, 0, ParamValue::fromFloat(0.0f)},
                           {tp::kSteps, 0, ParamValue::fromInt(0)},
                           {tp::kSteps, 15, ParamValue::fromInt(0)},
                           {tp::kMidiIn, StandardModule::kWholeArrayIndex, ParamValue::fromInt(0)},
                           {tp::kMidiIn, 0, ParamValue::fromPortRef(1, 1, 0, 4)},
                           {tp::kToggle, 0, ParamValue::fromInt(0)}}),
              switchQueue());
}

TEST_F(StandardModulePresetSwitchTest, AModuleThatAnswersAParameterItselfIsComparedByItsAnswer)
{
    m = SwitchAnsweringModule::makeAnswering(mm(), dispMeta());
    m->setIntParam(tp::kCount, 7);
    m->ensurePresetCount(2);
    m->setIntParam(tp::kCount, 30); // preset 1 stores 30, the module answers 7
    m->setIntParam(tp::kToggle, 1);
    clearSwitchQueue();
    m->selectPreset(0);
    // Leaving 30 for 7: the module's answer now (7) against preset 1's stored 30.
    EXPECT_EQ((SwitchQueue{{tp::kCount, 0, ParamValue::fromInt(7)}, {tp::kToggle, 0, ParamValue::fromInt(0)}}),
              switchQueue());
    clearSwitchQueue();
    m->selectPreset(1);
    // Entering 30 from a stored 7: the answer (7) equals what preset 0 stores, so nothing.
    EXPECT_EQ((SwitchQueue{{tp::kToggle, 0, ParamValue::fromInt(1)}}), switchQueue());
}

TEST_F(StandardModulePresetSwitchTest, ADefinitionThatGainedAParameterIsWalkedAsItStandsNow)
{
    ModuleMeta* meta = makeTestModuleMeta(mm());
    meta->retain();
    m = TestModule::make(mm(), meta);
    m->retain();
    clearSwitchQueue();
    m->selectPreset(0);
    EXPECT_EQ(SwitchQueue{}, switchQueue());

    // A stored parameter added after the unstored one and finalized again: presets made from
    // now on hold it, and a switch between two of them queues its difference.
    constexpr uint32_t kLate = 230;
    uint32_t n = 0;
    StandardModule::defineIntParam(meta, &n, kLate, "Late", 0, 0, 0, 100, 50);
    meta->finalize();
    m->ensurePresetCount(3);
    m->selectPreset(2);
    m->setIntParam(kLate, 80);
    m->selectPreset(1);
    m->setIntParam(kLate, 20);
    clearSwitchQueue();
    m->selectPreset(2);
    EXPECT_EQ((SwitchQueue{{kLate, 0, ParamValue::fromInt(80)}}), switchQueue());
    m->release();
    m = nullptr;
    meta->release();
}

TEST_F(StandardModulePresetSwitchTest, TheDefinitionsTableHoldsItsStoredParametersUntilTheListChanges)
{
    ModuleMeta* meta = makeTestModuleMeta(mm());
    uint32_t count = 0;
    const ModuleMeta::StoredParam* stored = meta->getStoredParams(&count);
    ASSERT_NE(nullptr, stored);
    ASSERT_EQ(meta->getNumStoredValues(), count);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(stored[i].param->isStored());
        EXPECT_EQ(int32_t(i), stored[i].param->getOffset()); // list order, stored ones first
        EXPECT_EQ(stored[i].param->getParamId(), stored[i].id);
        EXPECT_EQ(meta->getParamMetaById(stored[i].id), stored[i].byId);
    }
    // Added without finalizing: the table no longer answers, so nothing reads a stale one.
    uint32_t n = 0;
    StandardModule::defineIntParam(meta, &n, 231, "Added", 0, 0, 0, 1, 0);
    EXPECT_EQ(nullptr, meta->getStoredParams(&count));
    EXPECT_EQ(0u, count);
    meta->finalize();
    stored = meta->getStoredParams(&count);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(meta->getNumStoredValues(), count);
    EXPECT_EQ(231u, stored[count - 1].id);
}

} // namespace
} // namespace ostrel_model_test
