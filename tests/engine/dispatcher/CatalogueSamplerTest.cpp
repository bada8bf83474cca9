// The sampler's catalogue row comes alive with its type: the dispatcher's library holds a
// prototype of class RuzirIdaveze under "Ostl_LiveSampler", with the whole definition.

#include "engine/dispatcher/CataloguedDispatcherTest.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"

namespace ostrel_engine_test {
namespace {

using CatalogueSamplerTest = CataloguedDispatcherTest;

TEST_F(CatalogueSamplerTest, TheLiveSamplerRowHasAPrototypeWithTheWholeDefinition)
{
    auto* proto = catalogued<ostrel_module::RuzirIdaveze>("Ostl_LiveSampler");
    ASSERT_NE(proto, nullptr);
    ostrel_model::ModuleMeta* meta = proto->getModuleMeta();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->getName()->getChars(), "Brevane");
    EXPECT_EQ(meta->getParamMetaList()->size(), 169u);
    EXPECT_EQ(meta->getPortMetaList()->size(), 17u);
    EXPECT_EQ(proto->moduleIsStatic(), 1u);
    EXPECT_EQ(proto->getNumBuffers(), 1u);
    EXPECT_EQ(proto->getNumZones(), 1u);
    // The first zone is there from the start; the dispatcher's copies clone it.
    ASSERT_NE(proto->getZoneInfo(0), nullptr);
    EXPECT_STREQ(proto->getZoneInfo(0)->getName()->getChars(), "Z1");
    ostrel_model::ParamMeta* volume = meta->getParamMetaById(695);
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ(proto->getFloatParam(695), 100.0f);
}

} // namespace
} // namespace ostrel_engine_test
