// The catalogue's MonoNote as the dispatcher builds it at start-up: the MonoNote class under
// its type identifier, one note every four steps, the StepLen table and trigger quantize on;
// and a MonoNote written to a stream and read back keeps its values and its own state
// starts afresh.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "module/sequencer/MonoNote.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_module::MonoNote;

using MonoNoteCatalogueTest = CataloguedDispatcherTest;

TEST_F(MonoNoteCatalogueTest, ThePrototypePlaysOneNoteEveryFourSteps)
{
    auto* p = catalogued<MonoNote>(MonoNote::kRefStr);
    ASSERT_NE(nullptr, p) << "catalogued with the MonoNote class";
    EXPECT_STREQ("MonoNote", p->getName()->getChars());
    EXPECT_STREQ("ZCMonoNoteCtlr", p->getModuleMeta()->getCtlrClassName()->getChars());
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(s % 4 == 0 ? 0.5f : 0.0f, p->getIndexedFloatParam(MonoNote::kGateLen, s)) << s;
    EXPECT_EQ(0, p->getIntParam(MonoNote::kStepLengthMode));
    EXPECT_EQ(1, p->getIntParam(MonoNote::kTriggerQuantize));
    EXPECT_EQ(60, p->getIntParam(MonoNote::kBaseNoteNumber));
    EXPECT_EQ(-12.0f, p->getFloatParam(MonoNote::kMainOutMinValue));
    EXPECT_EQ(12.0f, p->getFloatParam(MonoNote::kMainOutMaxValue));
    EXPECT_EQ(1u, p->isPreferredRemoteModule());

    auto* made = dynamic_cast<MonoNote*>(p->clone());
    ASSERT_NE(nullptr, made);
    made->retain();
    EXPECT_EQ(0.5f, made->getIndexedFloatParam(MonoNote::kGateLen, 8));
    EXPECT_EQ(0.0f, made->getIndexedFloatParam(MonoNote::kGateLen, 9));
    EXPECT_EQ(-1.0f, made->getLastCcValue(0));
    EXPECT_EQ(5, made->getLocalGridOctave());
    made->release();
}

} // namespace
} // namespace ostrel_engine_test
