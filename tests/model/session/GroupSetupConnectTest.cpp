// Automatic connections when a whole group is set up for rendering: the modules that have never
// been set up (a new project's, a stack made from a template) make theirs, as a module added on
// its own does; modules that come with their group from a file, a stack import or a duplicate
// were set up before and keep the references they have.
#include "model/session/GroupFixture.h"

#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;

// A probe that counts the automatic connections asked of it and can ask for them itself.
class ConnectProbe : public ProbeModule {
public:
    static ConnectProbe* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        auto* m = Object::construct<ConnectProbe>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        if (meta && meta->getRefStr())
            m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setName(ostrel_base::String::create(mm, name));
        return m;
    }
    Object* clone() override { return cloneAs<ConnectProbe>(MM()); }
    void autoConnect() override { ++autoConnects; }
    uint32_t forceAutoconnect() override { return forces; }

    uint32_t autoConnects = 0;
    uint32_t forces = 0;
};

class GroupSetupConnectTest : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        messages = ArrayList::create(mm(), 64);
        messages->retain();
    }
    void TearDown() override
    {
        messages->release();
        ctx->release();
        GroupTest::TearDown();
    }
    ConnectProbe* addConnectProbe(Group* g, const char* name)
    {
        ConnectProbe* m = ConnectProbe::make(mm(), dispMeta(), name);
        g->addModule(m, -1);
        return m;
    }
    void setUpForRendering(Group* g) { g->OLH_SetupForRendering(disp.domain, messages, ui, ctx, 0); }

    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    ostrel_model::RenderContext* ctx = nullptr;
    ArrayList* messages = nullptr;
    EntityId ui{9, 0, 9, 1};
};

TEST_F(GroupSetupConnectTest, OnlyModulesNeverSetUpConnectThemselvesWhenTheirGroupIsSetUp)
{
    struct Case {
        const char* what;
        uint32_t needsConnection; // 1 after creation; 0 once set up, and so in a saved file
        uint32_t forces;          // the module type's own answer
        uint32_t autoConnects;
    };
    const Case cases[] = {
        {"new module", 1, 0, 1},
        {"module read with its group", 0, 0, 0},
        {"module read with its group that asks for it", 0, 1, 1},
        {"new module that asks for it as well", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group* g = makeGroup();
        ConnectProbe* m = addConnectProbe(g, "M");
        m->setNeedsConn(c.needsConnection);
        m->forces = c.forces;
        setUpForRendering(g);
        EXPECT_EQ(m->autoConnects, c.autoConnects);
        EXPECT_EQ(m->getNeedsConn(), 0u);
        // Set up again (a project closed and opened, a group duplicated): nothing new is made.
        m->forces = 0;
        setUpForRendering(g);
        EXPECT_EQ(m->autoConnects, c.autoConnects);
    }
}

TEST_F(GroupSetupConnectTest, ADuplicateOfASetUpGroupKeepsItsConnections)
{
    Group* g = makeGroup("Orig");
    ConnectProbe* a = addConnectProbe(g, "A");
    ConnectProbe* b = addConnectProbe(g, "B");
    setUpForRendering(g);
    EXPECT_EQ(a->autoConnects, 1u);
    EXPECT_EQ(b->autoConnects, 1u);

    auto* copy = dynamic_cast<Group*>(g->clone());
    ASSERT_NE(copy, nullptr);
    copy->retain();
    held.push_back(copy);
    std::vector<ConnectProbe*> copies;
    for (uint32_t i = 0; i < copy->getNumModules(); ++i)
        copies.push_back(dynamic_cast<ConnectProbe*>(copy->getModuleAt(i)));
    ASSERT_EQ(copies.size(), 2u);
    for (ConnectProbe* m : copies) {
        ASSERT_NE(m, nullptr);
        m->autoConnects = 0;
        EXPECT_EQ(m->getNeedsConn(), 0u);
    }
    setUpForRendering(copy);
    for (ConnectProbe* m : copies)
        EXPECT_EQ(m->autoConnects, 0u);
}

} // namespace
} // namespace ostrel_model_test
