// The main controller on the application's real start-up: the module metadata the dispatcher
// delivers, preferences sent to the engine and the dispatcher, and the interface leaving the
// other domains' notifications.
#include "oc_ctl/support/BootedInterface.h"
#include "oc_ctl/support/ControllerFixture.h"

#include "base/ArrayList.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "oc_ctl/windows/DialogScript.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "base/Command.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "model/device/CadmoDomain.h"
#include "views/ZVMenu.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/files/UserPrefs.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::String;

class MainCtlrBootTest : public BootedInterface {
protected:
    // A change addressed to the interface's own entity, as the dispatcher sends it.
    void deliverToInterface(uint32_t propertyId, const char* refStr, ostrel_base::Object* value)
    {
        ostrel_base::Domain* ui = boot->getInterface();
        ui->postEvent(ostrel_event::PropertyChangedMessage::create(
            uiMemory(), ostrel_base::EntityId{1, 0, 1, 1}, ui->getEntityId(), propertyId,
            String::create(uiMemory(), refStr), value));
        pumpFor(3);
    }
};

TEST_F(MainCtlrBootTest, ThePlaceholdersMetaArrivesAtStartUpAndItsParametersFollow)
{
    ASSERT_TRUE(pumpUntil([&] { return main->getModuleMeta("Ostl_Placeholder") != nullptr; })) << logs.take();
    auto* meta = dynamic_cast<ostrel_model::ModuleMeta*>(main->getModuleMeta("Ostl_Placeholder"));
    ASSERT_NE(meta, nullptr);
    // Registered: asking again sends nothing, so no second answer replaces the meta.
    main->prefetchModuleMeta("Ostl_Placeholder");
    pumpFor(20);
    EXPECT_EQ(main->getModuleMeta("Ostl_Placeholder"), meta);
    // A type not delivered yet is asked for and registered when the answer comes.
    ASSERT_EQ(main->getModuleMeta("Ostl_GateGen"), nullptr);
    main->prefetchModuleMeta("Ostl_GateGen");
    ASSERT_TRUE(pumpUntil([&] { return main->getModuleMeta("Ostl_GateGen") != nullptr; })) << logs.take();

    // A parameter block (6017) appends to the meta; a block that is not a list is ignored.
    const uint32_t before = meta->getParamMetaList()->size();
    auto* block = ostrel_base::ArrayList::create(uiMemory(), 2);
    block->add(ostrel_model::ParamMeta::createWithNameAndId(uiMemory(), "Extra A", 9001));
    block->add(ostrel_model::ParamMeta::createWithNameAndId(uiMemory(), "Extra B", 9002));
    deliverToInterface(6017, "Ostl_Placeholder", block);
    EXPECT_EQ(meta->getParamMetaList()->size(), before + 2);
    EXPECT_NE(meta->getParamMetaById(9002), nullptr);
    deliverToInterface(6017, "Ostl_Placeholder", String::create(uiMemory(), "not a list"));
    EXPECT_EQ(meta->getParamMetaList()->size(), before + 2);
}

TEST_F(MainCtlrBootTest, UserMessagesSentToTheInterfaceAreQueuedForTheNextShowing)
{
    DialogScript script;
    ostrel_base::Domain* ui = boot->getInterface();
    for (uint32_t type : {104u, 107u})
        ui->postEvent(ostrel_base::StandardMessage::create(uiMemory(), type, ostrel_base::EntityId{2, 0, 1, 1},
                                                           ui->getEntityId(), nullptr,
                                                           String::create(uiMemory(), type == 104 ? "slow disk\n" : "no file\n")));
    pumpFor(3);
    EXPECT_EQ(main->queuedUserMessages(), 2u);
    main->showUserMessages();
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, "Error");
    EXPECT_EQ(script.seen()[0].text, "slow disk\nno file\n");
}

TEST_F(MainCtlrBootTest, PrefsUpdatedReachesTheEngineAndTheDispatcher)
{
    ostrel_model::Dispatcher* dispatcher = boot->getDispatcher();
    ASSERT_NE(dispatcher->getUserPrefs(), nullptr);
    const uint32_t depth = dispatcher->getUserPrefs()->getRecordDepth() == 24 ? 16 : 24;
    auto* prefs = ostrel_model::UserPrefs::create(uiMemory());
    prefs->setResetOnStop(engine->getResetOnStop() ? 0 : 1);
    prefs->setRecordDepth(depth);
    boot->getInterface()->setUserPrefs(prefs);
    const uint32_t wanted = prefs->getResetOnStop();
    main->prefsUpdated();
    ASSERT_TRUE(pumpUntil([&] {
        return engine->getResetOnStop() == wanted && dispatcher->getUserPrefs()->getRecordDepth() == depth;
    })) << logs.take();
    // The domains got copies: the interface's own object is not theirs.
    EXPECT_NE(dispatcher->getUserPrefs(), prefs);
    prefs->setRecordDepth(depth == 24 ? 16 : 24);
    pumpFor(5);
    EXPECT_EQ(dispatcher->getUserPrefs()->getRecordDepth(), depth);
}

TEST_F(MainCtlrBootTest, RemovingTheInterfacesNotificationsReachesTheEngineAndTheDispatcher)
{
    // A subscription of the interface to the dispatcher, held there for the interface's entity.
    auto panel = std::make_unique<RecordingCtlr>(main.get());
    panel->setParent(main.get());
    main->setupController(panel.get(), -1);
    panel->subscribeToPropertyChange(6014, main->dispatcherEid());
    ostrel_model::Dispatcher* dispatcher = boot->getDispatcher();
    const ostrel_base::EntityId dispatcherEid{1, 0, 1, 1};
    ASSERT_TRUE(pumpUntil([&] { return dispatcher->countPropertySubscribers(dispatcherEid, 6014) > 0; }));
    main->removeAllNotificationsForUiDomain();
    ASSERT_TRUE(pumpUntil([&] {
        ostrel_model::RenderContext* context = engine->getRenderContext();
        return dispatcher->countPropertySubscribers(dispatcherEid, 6014) == 0 && context && context->getUiDetached();
    })) << logs.take();
}

TEST_F(MainCtlrBootTest, TheDispatchersTreesGeneratorLibraryAndOscPortsAreAskedForAndKept)
{
    ostrel_base::Domain* ui = boot->getInterface();
    auto* cadmo = dynamic_cast<ostrel_model::CadmoDomain*>(ui);
    ASSERT_NE(cadmo, nullptr);
    ostrel_base::Object* libraryBefore = cadmo->getLibrary(ostrel_oc_ctl::ZCMainCtlr::kGeneratorLibKey);
    const ostrel_base::EntityId dispatcherEid{1, 0, 1, 1};
    // As the start-up asks: from the interface domain's own entity, answered back to it.
    for (uint32_t property : {6014u, 6031u})
        ui->sendEventToTarget(ostrel_event::PropertyCommand::createGetWithArg(uiMemory(), ui->getEntityId(),
                                                                              dispatcherEid, property, nullptr));
    main->updateOscPortsMenu();
    ASSERT_TRUE(pumpUntil([&] {
        ostrel_base::Object* library = cadmo->getLibrary(ostrel_oc_ctl::ZCMainCtlr::kGeneratorLibKey);
        return main->protoTreeList() && main->oscPortsMenu() && library && library != libraryBefore;
    })) << logs.take();
    ASSERT_EQ(main->protoTreeList()->size(), 2u);
    // The catalogue's categories are there; the plug-in groups are filled by pieces later.
    ostrel_base::ArrayList* synths = main->getProtoTreeChildList("AudioUnit Synth");
    ostrel_base::ArrayList* effects = main->getProtoTreeChildList("AudioUnit FX");
    ASSERT_NE(synths, nullptr);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(synths->size(), 0u);
    EXPECT_EQ(effects->size(), 0u);

    // The plug-in makers arrive in pieces of at most 50 units (1401, 1402): one node per maker in
    // each tree, with as many units in the first tree as in the second.
    for (uint32_t type : {1401u, 1402u})
        ui->sendEventToTarget(ostrel_base::Command::create(uiMemory(), ui->getEntityId(), dispatcherEid, type, 0));
    // The test machine has Debian's LV2 plug-ins: effects arrive.
    ASSERT_TRUE(pumpUntil([&] { return effects->size() > 0; })) << logs.take();
    pumpFor(100);
    auto key = [&](int32_t k) { return ostrel_base::Integer::create(uiMemory(), k); };
    auto units = [&](ostrel_base::ArrayList* makers, std::set<std::string>& names) {
        size_t count = 0;
        for (uint32_t i = 0; makers && i < makers->size(); ++i) {
            auto* maker = dynamic_cast<ostrel_base::HashMap*>(makers->get(i));
            auto* name = dynamic_cast<ostrel_base::String*>(maker->get(key(0)));
            EXPECT_TRUE(names.insert(name ? name->getChars() : "").second) << "one node per maker";
            count += dynamic_cast<ostrel_base::ArrayList*>(maker->get(key(3)))->size();
        }
        return count;
    };
    for (const char* group : {"AudioUnit Synth", "AudioUnit FX"}) {
        SCOPED_TRACE(group);
        std::set<std::string> first, second;
        const size_t a = units(main->getProtoTreeChildList(group, main->protoTreeList()->get(0)), first);
        const size_t b = units(main->getProtoTreeChildList(group), second);
        EXPECT_EQ(first, second);
        EXPECT_EQ(a, b);
        std::printf("%s: %zu makers, %zu units\n", group, first.size(), a);
    }
}

TEST_F(MainCtlrBootTest, PluginMakersAskedForByChunkJoinBothTrees)
{
    ostrel_base::Domain* ui = boot->getInterface();
    const ostrel_base::EntityId dispatcherEid{1, 0, 1, 1};
    auto ask = [&](uint32_t property, ostrel_base::Object* arg) {
        ui->sendEventToTarget(ostrel_event::PropertyCommand::createGetWithArg(uiMemory(), ui->getEntityId(),
                                                                              dispatcherEid, property, arg));
    };
    ask(6014, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return main->protoTreeList() != nullptr; })) << logs.take();
    // Chunk 0 of the effects: the first three makers (6016).
    ask(6016, ostrel_base::Integer::create(uiMemory(), 0));
    ASSERT_TRUE(pumpUntil([&] { return main->getProtoTreeChildList("AudioUnit FX")->size() > 0; })) << logs.take();
    ostrel_base::ArrayList* first = main->getProtoTreeChildList("AudioUnit FX", main->protoTreeList()->get(0));
    ostrel_base::ArrayList* second = main->getProtoTreeChildList("AudioUnit FX");
    EXPECT_LE(second->size(), 3u);
    EXPECT_EQ(first->size(), second->size());
    EXPECT_NE(first->get(0), second->get(0)) << "the second tree holds clones";
    EXPECT_EQ(main->getProtoTreeChildList("AudioUnit Synth")->size(), 0u);
}

} // namespace
} // namespace ostrel_oc_ctl_test
