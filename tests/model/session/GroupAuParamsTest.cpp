// The group's parameter map for a plug-in host: built from the modules in stack order, host
// numbers translated into module parameters for reading and writing.

#include "model/session/GroupFixture.h"

#include "model/framework/ParamDetail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_model::AuParamMeta;

// A test module that exposes the parameters a test lists: (parameter id, value count); a
// count of 0 appends the plain parameter once.
class ExposingModule : public TestModule {
public:
    // Builds a stack module with the given metadata. The preset is selected only after
    // createAuxPresets has run.
    static ExposingModule* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        auto* m = Object::construct<ExposingModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(ostrel_base::String::create(mm, name));
        return m;
    }

    // Turns the exposed list into map entries in list order: a plain parameter gives one entry, an
    // array parameter one entry for each index from 0 to count - 1. The default list therefore
    // yields 1 + 1 + 3 = 5 entries.
    void addAuParams(ostrel_base::ArrayList* list) override
    {
        for (const auto& [paramId, count] : exposed) {
            if (count == 0)
                addParamToAuParamMap(paramId, 0, list);
            else
                addArrayParamToAuParamMap(paramId, count, list);
        }
    }

    // In a module at the top of the stack this gives Level number 1, Count number 2 and Steps 0 to
    // 2 numbers 3 to 5. The list is read while the map is built, so a test that wants other
    // parameters must replace it before calling buildAuParamMap.
    std::vector<std::pair<uint32_t, uint32_t>> exposed = {{tp::kLevel, 0}, {tp::kCount, 0}, {tp::kSteps, 3}};
};

class GroupAuParamsTest : public GroupTest {
protected:
    // The position -1 appends at the bottom of the stack, so the order of the calls is the order
    // of the host numbers.
    ExposingModule* addExposing(Group* g, const char* name)
    {
        ExposingModule* m = ExposingModule::make(mm(), dispMeta(), name);
        g->addModule(m, -1);
        return m;
    }

    // Host entries 1.. of `g`, as (module, parameter, index).
    static std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> entries(Group* g)
    {
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> out;
        // Counts from 1 up to and including the count, because number 0 is the empty entry and is
        // not part of the count.
        for (uint32_t n = 1; n <= g->getAuParamCount(); ++n) {
            AuParamMeta* e = g->getAuParamEntry(n);
            EXPECT_NE(nullptr, e) << n;
            // EXPECT_NE lets the test run on, so a missing entry has to be skipped before it is
            // dereferenced. The result then comes out shorter and the caller's comparison fails as
            // well.
            if (!e)
                continue;
            EXPECT_EQ(n, e->getHostParamNumber());
            out.push_back({e->getModId(), {e->getParamMeta() ? e->getParamMeta()->getParamId() : 0, e->getIndex()}});
        }
        return out;
    }
    // Mirrors the default value of ExposingModule::exposed, in the same order; the two must be
    // changed together.
    static std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> fiveOf(uint32_t modId)
    {
        return {{modId, {tp::kLevel, 0}},
                {modId, {tp::kCount, 0}},
                {modId, {tp::kSteps, 0}},
                {modId, {tp::kSteps, 1}},
                {modId, {tp::kSteps, 2}}};
    }
};

TEST_F(GroupAuParamsTest, ModulesThatAddNothingGiveNoHostParametersOnlyTheEmptyEntry)
{
    Group* g = makeGroup();
    addProbe(g, "A");
    addProbe(g, "B");
    g->buildAuParamMap();

    EXPECT_EQ(0u, g->getAuParamCount());
    AuParamMeta* empty = g->getAuParamEntry(0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->getModId());
    EXPECT_EQ(0u, empty->getIndex());
    EXPECT_EQ(0u, empty->getHostParamNumber());
    EXPECT_EQ(nullptr, empty->getParamMeta());
    EXPECT_EQ(nullptr, g->getAuParamEntry(1));
    EXPECT_NE(std::string::npos, logs.take().find("Group.buildAuParamMap DONE, num params: 0"));
}

TEST_F(GroupAuParamsTest, EntriesFollowTheStackOrderAndARebuildStartsAfresh)
{
    Group* g = makeGroup();
    ExposingModule* a = addExposing(g, "A");
    addProbe(g, "B");
    ExposingModule* c = addExposing(g, "C");
    const uint32_t idA = a->getModId();
    const uint32_t idC = c->getModId();
    // With equal ids the comparisons below could not tell A's entries from C's.
    ASSERT_NE(idA, idC);

    g->buildAuParamMap();
    // A gives 5 entries, the probe B none and C 5. B leaves no gap, so C's Level is number 6.
    EXPECT_EQ(10u, g->getAuParamCount());
    auto expected = fiveOf(idA);
    for (const auto& e : fiveOf(idC))
        expected.push_back(e);
    EXPECT_EQ(expected, entries(g));
    EXPECT_NE(std::string::npos, logs.take().find("Group.buildAuParamMap DONE, num params: 10"));

    // C moved to the top: its parameters now come first, and nothing is left of the old map.
    const int32_t from = g->indexOfModule(c);
    g->moveModule(c->getEntityId(), from, 0);
    ASSERT_EQ(c, g->getModuleAt(0));
    g->buildAuParamMap();
    EXPECT_EQ(10u, g->getAuParamCount());
    expected = fiveOf(idC);
    for (const auto& e : fiveOf(idA))
        expected.push_back(e);
    // Host numbers are positions in the current map and not lasting names: after the rebuild
    // number 1 is C's Level, and A's Level has gone from 1 to 6.
    EXPECT_EQ(expected, entries(g));
    EXPECT_EQ(nullptr, g->getAuParamEntry(0)->getParamMeta());
}

TEST_F(GroupAuParamsTest, IntegerParametersTakeTheValueTruncatedTowardsZero)
{
    Group* g = makeGroup();
    ExposingModule* m = addExposing(g, "A");
    g->buildAuParamMap();
    const uint32_t count = 2; // Count, a plain integer
    const uint32_t step2 = 5; // Steps at index 2

    struct Case {
        float in;
        int32_t stored;
    };
    // The negative fractions tell truncation from rounding down, which would turn -2.9 into -3 and
    // -0.5 into -1. The values of 3.0e10 lie outside the int32_t range, where a bare C++ cast is
    // undefined, so the nearest limit is expected.
    const Case cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {0.99f, 0},
        {-0.5f, 0},
        {7.0f, 7},
        {3.0e10f, std::numeric_limits<int32_t>::max()},
        {-3.0e10f, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        g->setAuParamValue(count, c.in);
        EXPECT_EQ(c.stored, m->getIntParam(tp::kCount)) << c.in;
        // Both sides convert the same integer to float, so exact comparison holds even for the
        // largest int32_t, which a float can only hold as 2147483648.
        EXPECT_EQ(float(c.stored), g->getAuParamValue(count)) << c.in;

        g->setAuParamValue(step2, c.in);
        EXPECT_EQ(c.stored, m->getIndexedIntParam(tp::kSteps, 2)) << c.in;
        EXPECT_EQ(float(c.stored), g->getAuParamValue(step2)) << c.in;
    }
    // The other steps were never touched.
    EXPECT_EQ(0, m->getIndexedIntParam(tp::kSteps, 0));
    EXPECT_EQ(0, m->getIndexedIntParam(tp::kSteps, 1));

    // Not a number has no integer: the stored value stays.
    g->setAuParamValue(count, 9.0f);
    // The 9 stored just before differs from both the default 64 and 0, so a reset or a conversion
    // to zero would show.
    g->setAuParamValue(count, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(9, m->getIntParam(tp::kCount));
}

TEST_F(GroupAuParamsTest, FloatParametersTakeAndGiveTheValueAsItIs)
{
    Group* g = makeGroup();
    ExposingModule* m = addExposing(g, "A");
    g->buildAuParamMap();
    const uint32_t level = 1;

    // 2.9 and -2.9 must come back with their fraction and without being limited to -1..1.
    for (float v : {0.37f, -0.999f, 2.9f, -2.9f}) {
        g->setAuParamValue(level, v);
        EXPECT_EQ(v, m->getFloatParam(tp::kLevel));
        EXPECT_EQ(v, g->getAuParamValue(level));
    }
    // A value set on the module itself reads back through the map unchanged.
    m->setFloatParam(tp::kLevel, 0.125f);
    EXPECT_EQ(0.125f, g->getAuParamValue(level));
    // An integer parameter reads as its value converted: Count's default is 64.
    EXPECT_EQ(64.0f, g->getAuParamValue(2));
}

TEST_F(GroupAuParamsTest, EachNumberReachesItsOwnModule)
{
    Group* g = makeGroup();
    ExposingModule* a = addExposing(g, "A");
    ExposingModule* b = addExposing(g, "B");
    g->buildAuParamMap();

    // A takes numbers 1 to 5, so 7 is the second entry of B.
    g->setAuParamValue(7, 33.0f); // B's Count
    g->setAuParamValue(1, 0.5f);  // A's Level
    EXPECT_EQ(33, b->getIntParam(tp::kCount));
    EXPECT_EQ(64, a->getIntParam(tp::kCount));
    EXPECT_EQ(0.5f, a->getFloatParam(tp::kLevel));
    EXPECT_EQ(0.0f, b->getFloatParam(tp::kLevel));
}

TEST_F(GroupAuParamsTest, NumbersWithoutEntryDefinitionOrModuleReadZeroAndSetNothing)
{
    Group* g = makeGroup();
    ExposingModule* a = addExposing(g, "A");
    ExposingModule* b = addExposing(g, "B");
    a->exposed = {{tp::kCount, 0}};
    b->exposed = {{tp::kCount, 0}};
    g->buildAuParamMap();
    ASSERT_EQ(2u, g->getAuParamCount());
    // Drops the log text of the build, so the searches below see only what the later calls write.
    logs.take();

    // Beyond the list.
    EXPECT_EQ(nullptr, g->getAuParamEntry(3));
    EXPECT_EQ(0.0f, g->getAuParamValue(3));
    // The largest number would wrap to 0 if a bounds check added one to it.
    EXPECT_EQ(0.0f, g->getAuParamValue(UINT32_MAX));
    g->setAuParamValue(3, 5.0f);

    // Entry 0 has no definition.
    EXPECT_EQ(0.0f, g->getAuParamValue(0));
    // Taken once into a string because two messages are searched for in it.
    const std::string text = logs.take();
    EXPECT_NE(std::string::npos, text.find("Group.getAuParamValue, auParamId: 0"));
    EXPECT_NE(std::string::npos, text.find("Group.getAuParamValue, no param meta!"));
    g->setAuParamValue(0, 5.0f);

    // B left the stack after the map was built: its entry names no module any more.
    g->deleteModule(b->getEntityId(), 0);
    // Deleting a module does not rebuild the map, so entry 2 still exists and the read gives 0
    // because its module is not found. The pointer b must not be used from here on.
    EXPECT_EQ(0.0f, g->getAuParamValue(2));
    g->setAuParamValue(2, 5.0f);
    // The setter logs the request even when there is no module to receive it.
    EXPECT_NE(std::string::npos, logs.take().find("Group.setAuParamValue, auParamId: 2 value: 5.000000"));

    // None of the writes of 5 to numbers 3, 0 and 2 may have landed in A, whose Count still has
    // its default.
    EXPECT_EQ(64, a->getIntParam(tp::kCount));
    EXPECT_EQ(64.0f, g->getAuParamValue(1));
}

TEST_F(GroupAuParamsTest, APortReferenceIsNeitherReadNorOverwritten)
{
    Group* g = makeGroup();
    ExposingModule* m = addExposing(g, "A");
    m->exposed = {{tp::kMidiIn, 0}};
    const ParamValue before = m->getIndexedParamById(tp::kMidiIn, 0);
    g->buildAuParamMap();
    ASSERT_EQ(1u, g->getAuParamCount());

    EXPECT_EQ(0.0f, g->getAuParamValue(1));
    g->setAuParamValue(1, 3.0f);
    const ParamValue after = m->getIndexedParamById(tp::kMidiIn, 0);
    // Kind and raw payload are compared separately, since a number written over the reference
    // could change either one.
    EXPECT_EQ(before.getKind(), after.getKind());
    EXPECT_EQ(before.payload.bits, after.payload.bits);
}

} // namespace
} // namespace ostrel_model_test
