// The Ohm RGB set-up: its class row reads it back from a set-up file as itself, with the
// device's shape (grid type 0, 8 x 8) whatever the record held, the compatibility mode never
// answered, and no LED events of its own; the clone and the classic colour names.

#include "../RemoteFixture.h"

#include "model/remote/ControllerSetupType.h"
#include "model/remote/grid/LpadUtils.h"
#include "model/remote/grid/OhmControllerSpec.h"
#include "model/remote/grid/OhmRemoteDispatch.h"
#include "model/remote/grid/OhmRemoteManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ostrel_remote_test {

using namespace ostrel_model;

TEST_F(RemoteTest, OhmSetupReadsBackAsItselfWithTheDevicesShape)
{
    const ControllerSetupType* type = ControllerSetupType::find(2);
    ASSERT_NE(nullptr, type);
    EXPECT_STREQ("Livid Ohm RGB", type->displayName);
    EXPECT_STREQ(OhmControllerSpec::kClassName, type->specClass);

    OhmControllerSpec* spec = OhmControllerSpec::create(mm());
    EXPECT_EQ(1u, spec->getGridType()); // as the set-up dialog adds one
    spec->setName(str("Ohm"));
    spec->setSetupType(2);
    spec->setGridSize(4, 3);
    spec->setCompatMode(1);
    EXPECT_EQ(0u, spec->getCompatMode());
    uint32_t status = 0;
    const std::string path = writeText(spec, &status);
    ASSERT_EQ(0u, status);
    auto* back = dynamic_cast<OhmControllerSpec*>(readText(path, OhmControllerSpec::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("Ohm", back->getName()->getChars());
    EXPECT_EQ(2u, back->getSetupType());
    EXPECT_EQ(0u, back->getGridType());
    EXPECT_EQ(8u, back->getNumColumns());
    EXPECT_EQ(8u, back->getNumRows());
    EXPECT_EQ(0u, back->getCompatMode());

    back->setupForRemoteControl();
    ASSERT_NE(nullptr, dynamic_cast<LpadUtils*>(back->getGridUtils()));
    EXPECT_EQ(12u, back->getOffColor());
    EXPECT_EQ(nullptr, back->makeGridNoteEvent(mm(), 0, 0, 15));
    EXPECT_EQ(nullptr, back->makeTopButtonEvent(mm(), 0, 15));
    EXPECT_EQ(nullptr, back->makeSceneButtonEvent(mm(), 0, 15));
    EXPECT_EQ(0u, back->hasControlSetup());

    auto* copy = dynamic_cast<OhmControllerSpec*>(back->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Ohm", copy->getName()->getChars());
    EXPECT_EQ(8u, copy->getNumColumns());
}

} // namespace ostrel_remote_test
