// The in-place effects in a real stack: a sample synth above the stack's output module, an
// Audio Delay put between them at its first set-up, taken out again when it is deleted,
// linked in at its new place when it is moved, and a stack written and read back keeping its
// chain.

#include "module/audio/EffectFixture.h"

#include "base/ArrayList.h"
#include "base/BinaryObjectInputStream.h"
#include "base/String.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "module/audio/DelayModules.h"
#include "module/audio/FilterModules.h"

namespace ostrel_effect_test {
namespace {

using ostrel_model::Group;
using ostrel_module::AudioDelay;
using ostrel_module::AudioPlayer;
using ostrel_module::GroupOut;
using ostrel_module::MultiFilter;

constexpr uint32_t kChainOut = 193;
constexpr uint32_t kChainIn = 192;

class EffectChainTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group = Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
        group->retain();
        // A stack in no session finds its modules' ports through its own patchbay.
        group->setPatchbay(bay);
    }
    void TearDown() override
    {
        disp.bind();
        for (StandardModule* m : modules) {
            cut(m);
            bay->removeModule(m);
        }
        group->release();
        bay->release();
        EffectTest::TearDown();
    }
    static void cut(StandardModule* m)
    {
        ostrel_base::ArrayList* lists = m->getPortLists();
        for (uint32_t s = 0; lists && s < lists->size(); ++s) {
            auto* list = static_cast<ostrel_base::ArrayList*>(lists->get(s));
            for (uint32_t i = 0; list && i < list->size(); ++i)
                if (auto* p = static_cast<Port*>(list->get(i)))
                    while (p->getNumConnections()) {
                        Port* other = p->getConnection(0);
                        other->removeConnection(p);
                        p->removeConnection(other);
                    }
        }
    }
    // `m` joins the stack at `index` and is set up for rendering as a new module is: its
    // first set-up links it.
    template <class T>
    T* join(int32_t index)
    {
        T* m = make<T>();
        bay->addModule(m);
        group->addModule(m, index);
        ostrel_base::ArrayList* messages = ostrel_base::ArrayList::create(mm(), 4);
        m->olh_setupForRendering(disp.domain, messages, ostrel_base::EntityId{9, 0, 1, 1}, ctx, 0, 0, 0, 0, 1,
                                 nullptr);
        return m;
    }
    static Port* in(StandardModule* m) { return m->getPortById(GroupOut::kPortAudioIn); }
    static bool linked(Port* a, Port* b) { return a && b && a->isConnectedTo(b) && b->isConnectedTo(a); }
    // The module number the first stored reference of `paramId` names.
    static int32_t refModule(StandardModule* m, uint32_t paramId)
    {
        ostrel_base::ParamValueArray* refs = m->getParamValueArray(paramId);
        for (uint32_t i = 0; refs && i < refs->getCount(); ++i)
            if (refs->getValue(i).isPortRef() && refs->getValue(i).getModuleId() > 0)
                return refs->getValue(i).getModuleId();
        return -1;
    }

    Patchbay* bay = nullptr;
    Group* group = nullptr;
};

TEST_F(EffectChainTest, TheDelayGoesBetweenTheSynthAndTheOutputAndLeavesThemJoined)
{
    // The stack's output module is there first; a new module goes above it.
    GroupOut* exit = join<GroupOut>(-1);
    AudioPlayer* synth = join<AudioPlayer>(0);
    ASSERT_NE(nullptr, in(exit));
    ASSERT_TRUE(linked(synth->getPortById(kChainOut), in(exit))) << "the synth feeds the stack's output";

    AudioDelay* delay = join<AudioDelay>(1);
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), delay->getPortById(kChainIn)));
    EXPECT_TRUE(linked(delay->getPortById(kChainOut), in(exit)));
    EXPECT_FALSE(linked(synth->getPortById(kChainOut), in(exit)));
    EXPECT_EQ(1u, delay->getPortRefsLinked());
    EXPECT_EQ(int32_t(synth->getModId()), refModule(delay, kChainIn));
    EXPECT_EQ(int32_t(exit->getModId()), refModule(delay, kChainOut));
    // What the output module reads is the delay's output.
    EXPECT_EQ(delay->getPortById(kChainOut)->getBuffer(ctx), in(exit)->getBuffer(ctx));

    group->deleteModule(delay->getEntityId(), 0);
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), in(exit))) << "joined again";
    EXPECT_EQ(int32_t(exit->getModId()), refModule(synth, kChainOut));
    EXPECT_EQ(0u, delay->getPortById(kChainIn)->getNumConnections());
    EXPECT_EQ(0u, delay->getPortById(kChainOut)->getNumConnections());
}

TEST_F(EffectChainTest, AMovedDelayIsLinkedAtItsNewPlaceAndTheStackKeepsTheChain)
{
    // The stack's output module is there first; a new module goes above it.
    GroupOut* exit = join<GroupOut>(-1);
    AudioPlayer* synth = join<AudioPlayer>(0);
    MultiFilter* filter = join<MultiFilter>(1);
    AudioDelay* delay = join<AudioDelay>(2);
    // synth -> filter -> delay -> output
    ASSERT_TRUE(linked(synth->getPortById(kChainOut), filter->getPortById(kChainIn)));
    ASSERT_TRUE(linked(filter->getPortById(kChainOut), delay->getPortById(kChainIn)));
    ASSERT_TRUE(linked(delay->getPortById(kChainOut), in(exit)));

    // Above the filter: synth -> delay -> filter -> output.
    group->moveModule(delay->getEntityId(), 2, 1);
    ASSERT_EQ(delay, group->getModuleAt(1));
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), delay->getPortById(kChainIn)));
    EXPECT_TRUE(linked(delay->getPortById(kChainOut), filter->getPortById(kChainIn)));
    EXPECT_TRUE(linked(filter->getPortById(kChainOut), in(exit)));
    EXPECT_FALSE(linked(synth->getPortById(kChainOut), filter->getPortById(kChainIn)));
    EXPECT_EQ(1u, filter->getPortById(kChainOut)->getNumConnections());

    // Written and read back, as a saved stack is reopened.
    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), group);
    engine.bind();
    auto* reader = ostrel_base::BinaryObjectInputStream::create(engine.mm, bytes.data(), uint32_t(bytes.size()), 0);
    Group* read = nullptr;
    while (Object* obj = reader->readObject())
        if (auto* g = dynamic_cast<Group*>(obj))
            read = g;
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(4u, read->getNumModules());
    auto* readSynth = dynamic_cast<AudioPlayer*>(read->getModuleAt(0));
    auto* readDelay = dynamic_cast<AudioDelay*>(read->getModuleAt(1));
    auto* readFilter = dynamic_cast<MultiFilter*>(read->getModuleAt(2));
    auto* readExit = dynamic_cast<GroupOut*>(read->getModuleAt(3));
    ASSERT_TRUE(readSynth && readDelay && readFilter && readExit);
    // As a project loader does: the presets take the definitions.
    for (uint32_t i = 0; i < read->getNumModules(); ++i)
        static_cast<StandardModule*>(read->getModuleAt(i))->fileWasLoaded(engine.mm);
    EXPECT_EQ(1u, readDelay->getPortRefsLinked()) << "the chain flag travels with the module";
    EXPECT_EQ(int32_t(readSynth->getModId()), refModule(readDelay, kChainIn));
    EXPECT_EQ(int32_t(readFilter->getModId()), refModule(readDelay, kChainOut));
    EXPECT_EQ(int32_t(readDelay->getModId()), refModule(readFilter, kChainIn));
    EXPECT_EQ(int32_t(readExit->getModId()), refModule(readFilter, kChainOut));
    EXPECT_EQ(int32_t(readDelay->getModId()), refModule(readSynth, kChainOut));
    engine.domain->drainAutoreleasePool();
    disp.bind();
}

} // namespace
} // namespace ostrel_effect_test
