// A plug-in effect (fil4) in a real stack's audio chain, as the built-in effects take part in
// it: put between a sample synth and the stack's output at its first set-up, bypassed in every
// module preset but the one it was added in, taken out with its neighbours joined when it is
// deleted, linked in at its new place when it is moved, and kept linked when a reference other
// than the chain's own is edited by hand.

#include "module/audio/EffectFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/ParamChangeCommand.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/DelayModules.h"
#include "module/audio/GenericAuModule.h"

#include <map>
#include <string>

namespace ostrel_au_chain_test {
namespace {

using namespace ostrel_effect_test;

using ostrel_model::Group;
using ostrel_module::AudioDelay;
using ostrel_module::AudioPlayer;
using ostrel_module::GenericAuModule;
using ostrel_module::GroupOut;

constexpr uint32_t kChainOut = 193;
constexpr uint32_t kChainIn = 192;
constexpr const char* kFil4 = "http://gareus.org/oss/lv2/fil4#mono";

const char* auChainLookup(const void*, const char*) { return kFil4; }

class AuEffectChainTest : public ostrel_effect_test::EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        GenericAuModule::setUnitLookup(&auChainLookup, this);
        GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group = Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
        group->retain();
        group->setPatchbay(bay);
    }
    void TearDown() override
    {
        disp.bind();
        for (StandardModule* m : modules)
            bay->removeModule(m);
        group->release();
        bay->release();
        GenericAuModule::clearUnitLookup(this);
        EffectTest::TearDown();
    }
    // `m` joins the stack at `index` and is set up for rendering as a new module is.
    void setUpInStack(StandardModule* m, int32_t index)
    {
        bay->addModule(m);
        group->addModule(m, index);
        ostrel_base::ArrayList* messages = ostrel_base::ArrayList::create(mm(), 4);
        m->olh_setupForRendering(disp.domain, messages, ostrel_base::EntityId{9, 0, 1, 1}, ctx, 0, 0, 0, 0, 1,
                                 nullptr);
    }
    template <class T>
    T* join(int32_t index)
    {
        T* m = make<T>();
        setUpInStack(m, index);
        return m;
    }
    // fil4 joins the stack at `index` with `presets` module presets (the first current).
    GenericAuModule* joinFil4(int32_t index, uint32_t presets = 1)
    {
        auto* meta = ostrel_model::AudioUnitMeta::create(mm());
        meta->setComponentDescription({ostrel_model::AudioUnitMeta::kTypeEffect, ostrel_base::fourCC("fil4"),
                                       ostrel_base::fourCC("Test"), 0, 0});
        meta->setNamesFromFullName(ostrel_base::String::create(mm(), "x42: fil4"));
        disp.domain->registerModuleMeta(GenericAuModule::createModuleMetaForAu(mm(), meta));
        GenericAuModule* m = GenericAuModule::create(mm());
        m->retain();
        m->setAuMeta(meta);
        m->setUpAsNewModule(disp.domain->lookupModuleMetaByRef(meta->refString()), "fil4");
        m->setEngineContext(ctx);
        m->preProdSetup(ctx);
        m->preProdUISetup();
        m->postPreProdSetup();
        modules.push_back(m);
        EXPECT_NE(m->getUnit(), nullptr) << "fil4 (Debian's x42-plugins) opens";
        for (uint32_t n = 1; n < presets; ++n)
            m->snapshotPreset(int32_t(n));
        setUpInStack(m, index);
        return m;
    }
    static Port* in(StandardModule* m) { return m->getPortById(GroupOut::kPortAudioIn); }
    static bool linked(Port* a, Port* b) { return a && b && a->isConnectedTo(b) && b->isConnectedTo(a); }

    Patchbay* bay = nullptr;
    Group* group = nullptr;
};

TEST_F(AuEffectChainTest, AnAddedPluginEffectGoesIntoTheChainAndStartsBypassedInTheOtherPresets)
{
    GroupOut* exit = join<GroupOut>(-1);
    AudioPlayer* synth = join<AudioPlayer>(0);
    ASSERT_TRUE(linked(synth->getPortById(kChainOut), in(exit)));
    GenericAuModule* fil4 = joinFil4(1, 3);
    Port* fin = fil4->getPortById(GenericAuModule::kAudioInPort);
    Port* fout = fil4->getPortById(GenericAuModule::kAudioOutPort);
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), fin));
    EXPECT_TRUE(linked(fout, in(exit)));
    EXPECT_FALSE(linked(synth->getPortById(kChainOut), in(exit)));
    EXPECT_EQ(1u, fil4->getPortRefsLinked());

    const int32_t current = fil4->getCurrPresetNum();
    ASSERT_EQ(fil4->getNumPresets(), 3u);
    for (int32_t n = 0; n < int32_t(fil4->getNumPresets()); ++n)
        EXPECT_EQ(fil4->getParamByIdForPreset(GenericAuModule::kBypassParamId, n).asInt(), n == current ? 0 : 1)
            << "preset " << n;

    group->deleteModule(fil4->getEntityId(), 0);
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), in(exit))) << "the neighbours are joined again";
    EXPECT_EQ(0u, fin->getNumConnections());
    EXPECT_EQ(0u, fout->getNumConnections());
}

TEST_F(AuEffectChainTest, AMovedPluginEffectIsLinkedAtItsNewPlace)
{
    GroupOut* exit = join<GroupOut>(-1);
    AudioPlayer* synth = join<AudioPlayer>(0);
    AudioDelay* delay = join<AudioDelay>(1);
    GenericAuModule* fil4 = joinFil4(2);
    Port* fin = fil4->getPortById(GenericAuModule::kAudioInPort);
    Port* fout = fil4->getPortById(GenericAuModule::kAudioOutPort);
    // synth -> delay -> fil4 -> output
    ASSERT_TRUE(linked(delay->getPortById(kChainOut), fin));
    ASSERT_TRUE(linked(fout, in(exit)));

    // Above the delay: synth -> fil4 -> delay -> output.
    group->moveModule(fil4->getEntityId(), 2, 1);
    ASSERT_EQ(fil4, group->getModuleAt(1));
    EXPECT_TRUE(linked(synth->getPortById(kChainOut), fin));
    EXPECT_TRUE(linked(fout, delay->getPortById(kChainIn)));
    EXPECT_TRUE(linked(delay->getPortById(kChainOut), in(exit)));
    EXPECT_FALSE(linked(synth->getPortById(kChainOut), delay->getPortById(kChainIn)));
    EXPECT_EQ(1u, fin->getNumConnections());
    EXPECT_EQ(1u, fout->getNumConnections());
}

TEST_F(AuEffectChainTest, OnlyAHandEditOfTheChainsOwnReferencesUnlinksTheEffect)
{
    join<GroupOut>(-1);
    join<AudioPlayer>(0);
    GenericAuModule* fil4 = joinFil4(1);
    ASSERT_EQ(1u, fil4->getPortRefsLinked());
    auto clear = [&](uint32_t paramId) {
        fil4->handleEvent(ostrel_event::ParamChangeCommand::createClearPortRef(
                              mm(), disp.domain->getEntityId(), fil4->getEntityId(), paramId,
                              ostrel_base::ParamValue(), 0),
                          nullptr, nullptr);
    };
    // The MIDI source reference is no part of the chain.
    clear(GenericAuModule::kMidiInPort);
    EXPECT_EQ(1u, fil4->getPortRefsLinked());
    clear(GenericAuModule::kAudioInPort);
    EXPECT_EQ(0u, fil4->getPortRefsLinked());
}

} // namespace
} // namespace ostrel_au_chain_test
