// The group as the host of its frame modules: the stack-input and stack-output modules reach
// their group (and through it the session) only through the host interfaces, so these tests
// put real frame modules into a real group inside a session stand-in.

#include "model/session/GroupFixture.h"

#include "base/Integer.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"

namespace ostrel_model_test {
namespace {

using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

// A session of several groups that records what the groups ask of it.
class HostSession : public ostrel_model::ModuleSession, public Group::RenderSession {
public:
    void setChangedWithNotify() override {}
    bool isArrangementEnabled() override { return false; }
    ostrel_base::String* getRecordingPath() override { return nullptr; }
    uint32_t getTakeNumber() override { return 1; }
    void updateAllTrackDelays() override {}
    // The index is the position in `groups`, so it follows the order of the stack() calls; a group
    // that was not pushed there gives -1.
    int32_t groupIndexOf(Group* group) override
    {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i] == group)
                return int32_t(i);
        return -1;
    }
    int32_t countGroupsOfType(int32_t type) override
    {
        // The comparison adds 1 for a match and 0 otherwise: with the types clock, aux, aux in the
        // list, asking for aux gives 0 + 1 + 1 = 2.
        int32_t n = 0;
        for (Group* g : groups)
            n += g->getGroupType() == type;
        return n;
    }
    void updateSoloStatus() override { ++soloUpdates; }

    // Borrowed pointers: the references belong to the fixture's `held` list, which TearDown
    // releases.
    std::vector<Group*> groups;
    int soloUpdates = 0;
};

class GroupHostTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        // The base set-up runs first because it ends with the dispatcher bound. The definitions go
        // into that domain alone, which is where stack() looks them up.
        disp.domain->registerModuleMeta(GroupIn::createModuleMeta(mm()));
        disp.domain->registerModuleMeta(GroupOut::createModuleMeta(mm()));
    }
    template <class T>
    T* frameModule(ModuleMeta* meta)
    {
        // Same order of steps as ProbeModule::make: the definition is set before the presets are
        // created, and a preset exists before one is made current.
        T* m = Object::construct<T>(mm());
        m->initInScope(0);
        m->setModuleMeta(meta);
        m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        return m;
    }
    // A group [in, probe, out] of `type` in the session.
    Group* stack(int32_t type)
    {
        Group* g = makeGroup();
        g->setGroupType(type);
        g->addModule(frameModule<GroupIn>(lookup(disp, GroupIn::kRefStr)), -1);
        addProbe(g, "Probe");
        g->addModule(frameModule<GroupOut>(lookup(disp, GroupOut::kRefStr)), -1);
        // The modules are in place before the group gets its session. Index and count are answered
        // from `session.groups`, so they include this group only after the push below.
        g->setSession(&session);
        session.groups.push_back(g);
        return g;
    }

    HostSession session;
};

TEST_F(GroupHostTest, FrameModulesArrivingInPlaceAreTheGroupsInputAndOutput)
{
    Group* g = stack(Group::kStandardGroup);
    EXPECT_EQ(g->getModuleAt(0), g->getGroupIn());
    EXPECT_EQ(g->getModuleAt(2), g->getGroupOut());
}

TEST_F(GroupHostTest, TheInputModuleLearnsItsPlaceAmongTheSessionsGroups)
{
    stack(Group::kClockGroup);
    stack(Group::kAuxGroup1);
    Group* aux = stack(Group::kAuxGroup1);
    // The host is reached through the module's own group pointer, the way the module reaches it,
    // and not through `aux` directly. The third stack() call put the group at index 2.
    auto* host = dynamic_cast<ostrel_module::GroupInHost*>(aux->getGroupIn()->getGroup());
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(Group::kAuxGroup1, host->getGroupType());
    EXPECT_EQ(2, host->getSessionGroupIndex());
    EXPECT_EQ(2, host->getSessionGroupCount(Group::kAuxGroup1));
    EXPECT_EQ(1, host->getSessionGroupCount(Group::kClockGroup));

    // This group was never given a session, so it has nobody to ask: the index falls back to -1
    // and the count to 0.
    Group* alone = makeGroup("Alone");
    EXPECT_EQ(-1, static_cast<ostrel_module::GroupInHost*>(alone)->getSessionGroupIndex());
    EXPECT_EQ(0, static_cast<ostrel_module::GroupInHost*>(alone)->getSessionGroupCount(Group::kStandardGroup));
}

TEST_F(GroupHostTest, TheOutputModulesSoloAndArrangeModeReachGroupAndSession)
{
    Group* g = stack(Group::kStandardGroup);
    auto* out = static_cast<GroupOut*>(g->getGroupOut());
    // The parameter is set on the module alone; the count in the session can rise only if the
    // change travels from module to group to session.
    out->setIntParam(GroupOut::kParamSolo, 1);
    EXPECT_EQ(1, session.soloUpdates);

    out->setIntParam(GroupOut::kParamArrangeMode, 1);
    auto* mode = dynamic_cast<ostrel_base::Integer*>(g->getProperty(Group::kPropArrangeMode, nullptr));
    ASSERT_NE(nullptr, mode);
    EXPECT_EQ(1, mode->getValue());
    mode->release();
    // The loop covers the two frame modules as well as the probe between them, so arrange mode has
    // to enable the tracks of the whole stack.
    for (uint32_t i = 0; i < g->getNumModules(); ++i)
        EXPECT_EQ(1u, static_cast<ostrel_model::StandardModule*>(g->getModuleAt(i))->isTrackEnabled()) << i;
}

} // namespace
} // namespace ostrel_model_test
