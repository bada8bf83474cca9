// The Push's set-up: its grid fields fresh, given and read back, its own empty segment, the
// clone, its set-up kind, its set-up file read through the class registry, and the dispatch
// and manager it makes.

#include "../RemoteFixture.h"

#include "base/ArrayList.h"
#include "model/files/SupportFolders.h"
#include "model/remote/ControllerSetupType.h"
#include "model/remote/ControllerSpecFile.h"
#include "model/remote/grid/PushControllerSpec.h"
#include "model/remote/grid/PushRemoteDispatch.h"
#include "model/remote/grid/PushRemoteManager.h"

#include <gtest/gtest.h>

namespace ostrel_remote_test {

using namespace ostrel_model;

namespace {
class PushSpecTest : public RemoteTest {};
} // namespace

TEST_F(PushSpecTest, GridFieldsFileCloneAndKind)
{
    PushControllerSpec* fresh = PushControllerSpec::create(mm());
    EXPECT_EQ(1u, fresh->getGridType()) << "what the set-up dialog adds";
    EXPECT_EQ(8u, fresh->getNumColumns());
    EXPECT_EQ(0u, fresh->getCompatMode());
    PushControllerSpec* given = PushControllerSpec::create(mm(), 3, 4, 5);
    EXPECT_EQ(3u, given->getGridType());
    EXPECT_EQ(4u, given->getNumColumns());
    EXPECT_EQ(5u, given->getNumRows());

    // A stored record reads back as the Push's fixed grid, whatever it held.
    given->setName(str("Push"));
    given->setUuid(str("U-Push"));
    given->setSetupType(PushControllerSpec::kSetupType);
    given->setCompatMode(1);
    ASSERT_TRUE(CadmoFileUtils::saveCtlrSpec(mm(), given));
    const std::string path = std::string(CadmoFileUtils::getControllerSetupsFolder(mm())->getChars()) + "/Push.fcs";
    auto* back = dynamic_cast<PushControllerSpec*>(CadmoFileUtils::readCtlrSpec(mm(), path.c_str()));
    ASSERT_NE(nullptr, back) << logs.take();
    EXPECT_EQ(0u, back->getGridType());
    EXPECT_EQ(8u, back->getNumColumns());
    EXPECT_EQ(8u, back->getNumRows());
    EXPECT_EQ(0u, back->getCompatMode());
    EXPECT_EQ(10u, back->getSetupType());
    EXPECT_STREQ("Push", back->getName()->getChars());
    EXPECT_EQ(given->streamSize(), back->streamSize());
    auto* list = ostrel_base::ArrayList::create(mm(), 4);
    EXPECT_EQ(1u, CadmoFileUtils::readAllCtlrSpecs(mm(), list));

    PushControllerSpec* copy = back->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(PushControllerSpec::kTypeCode, copy->getTypeCode());
    EXPECT_STREQ("Push", copy->getName()->getChars());
    EXPECT_EQ(8u, copy->getNumColumns());

    const ControllerSetupType* kind = ControllerSetupType::find(10);
    ASSERT_NE(nullptr, kind);
    EXPECT_STREQ("Ableton Push", kind->displayName);
    EXPECT_STREQ("PushControllerSpec", kind->specClass);

    // The colour names are the classic ones; the spec makes no LED messages itself.
    copy->setupForRemoteControl();
    ASSERT_NE(nullptr, copy->getGridUtils());
    EXPECT_EQ(12u, copy->getOffColor());
    EXPECT_EQ(nullptr, copy->makeGridNoteEvent(mm(), 0, 0, 60));
    EXPECT_EQ(nullptr, copy->makeTopButtonEvent(mm(), 0, 60));
    EXPECT_EQ(0u, copy->hasControlSetup());
    auto* manager = dynamic_cast<PushRemoteManager*>(copy->createRemoteManager(mm(), 0, nullptr, nullptr));
    ASSERT_NE(nullptr, manager);
    manager->shutdown();
}

} // namespace ostrel_remote_test
