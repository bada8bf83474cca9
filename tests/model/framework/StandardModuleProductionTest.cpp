// The standard module's production set-up: presets matched to the group's, the engine
// context taken, connections made when asked, the messages that show the module to the
// interface, and the events handed in by the caller handled as the module's own.

#include "model/framework/TestModuleType.h"

#include "base/Command.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/HashMap.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/RenderContext.h"
#include "model/framework/GeneratorAlg.h"
#include "model/framework/GeneratorLib.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ParamDetail.h"
#include "plat/UserDefaults.h"

namespace ostrel_model_test {
namespace {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_event::ModelEditedMessage;

// A group that knows its id and holds the module at a fixed position.
class PositionGroup : public ostrel_model::ModuleGroup {
public:
    // Setting the module up must get by with a group that has neither engine nor session.
    Object* getEngine() override { return nullptr; }
    ostrel_model::ModuleSession* getSession() override { return nullptr; }
    EntityId getGroupEntityId() override { return EntityId{2, 3, 1, 0}; }
    // The same position for whichever module asks; it comes back as the fourth item of the
    // module-added message.
    int32_t indexOfModule(ostrel_model::Module*) override { return 4; }
};

// The test module with the connection hooks and the event handler spied on.
class SetupModule : public TestModule {
public:
    // The reference taken here is the one TearDown() gives back.
    static SetupModule* make(MemoryManager* mm, ModuleMeta* meta)
    {
        SetupModule* m = makeAs<SetupModule>(mm, meta);
        m->retain();
        return m;
    }
    ostrel_base::String* getGeneratorKey() override { return generatorKey; }
    uint32_t forceAutoconnect() override { return force; }
    // Counts the request and connects nothing.
    void autoConnect() override { ++autoConnects; }
    void didAutoConnect(uint32_t connected) override { didConnect.push_back(connected); }
    // Stands in for the module's own event handling. Type and target are copied out as numbers, so
    // the records stay valid after the event is gone.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        handledTypes.push_back(event->getType());
        handledTargets.push_back(event->getTarget().toNumber());
    }

    ostrel_base::String* generatorKey = nullptr;
    uint32_t force = 0;
    int autoConnects = 0;
    std::vector<uint32_t> didConnect;
    std::vector<uint32_t> handledTypes;
    std::vector<uint32_t> handledTargets;
};

// Holds what olh_setupForRendering() is given: a bound domain, an engine context, the module and a
// list that collects the messages for the interface. Tests call setup() and then read the list,
// the module's state or what the spies recorded.
class StandardModuleProductionTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        disp.bind();
        ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
        ctx->retain();
        m = SetupModule::make(mm(), dispMeta());
        messages = ArrayList::create(mm(), 16);
        messages->retain();
    }
    // Releases in the reverse order of SetUp(), so the module goes while the fixture still holds
    // the context the module was given.
    void TearDown() override
    {
        messages->release();
        m->release();
        ctx->release();
        StandardModuleTest::TearDown();
    }
    void setup(int32_t presetNum, int32_t presetCount, uint32_t forceConnect = 0, ArrayList* extra = nullptr)
    {
        m->olh_setupForRendering(disp.domain, messages, ui, ctx, presetNum, presetCount, 0, 0, forceConnect, extra);
    }
    // Null when the first message is of another kind, so a wrong order shows as a null pointer in
    // the test.
    ModelEditedMessage* firstMessage() { return dynamic_cast<ModelEditedMessage*>(messages->get(0)); }

    // Declared ahead of prefs, which takes its path: members are built in this order and destroyed
    // in reverse, so the directory outlives the defaults kept in it.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    ostrel_model::RenderContext* ctx = nullptr;
    SetupModule* m = nullptr;
    ArrayList* messages = nullptr;
    EntityId ui{1, 0, 9, 1};
    PositionGroup group;
};

TEST_F(StandardModuleProductionTest, TakesTheGroupsPresetsAndContext)
{
    // The module starts with one preset, so two are made to match the group's three, and number 2
    // is the last of them.
    setup(2, 3);
    EXPECT_EQ(ctx, m->getEngineContext());
    EXPECT_EQ(1u, m->getProductionFlag());
    EXPECT_EQ(3u, m->getNumPresets());
    EXPECT_EQ(2, m->getCurrPresetNum());
    EXPECT_NE(nullptr, m->getCurrPreset());
    EXPECT_EQ(0u, m->getNeedsConn());
}

TEST_F(StandardModuleProductionTest, InAGroupTheInterfaceHearsOfTheNewModuleFirst)
{
    // Belonging to a group is what makes the module-added message appear; the next test does
    // without one.
    m->setGroup(&group);
    m->setMinimized(1);
    setup(0, 1);
    ModelEditedMessage* added = firstMessage();
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(ModelEditedMessage::kModuleAdded, added->getType());
    // The message comes from the group, not from the module it announces.
    EXPECT_EQ(group.getGroupEntityId().toNumber(), added->getSource().toNumber());
    EXPECT_EQ(ui.toNumber(), added->getTarget().toNumber());
    auto* list = dynamic_cast<ArrayList*>(added->getList());
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(6u, list->size()); // the test type has no routing names
    auto text = [&](uint32_t i) { return std::string(static_cast<ostrel_base::String*>(list->get(i))->getChars()); };
    EXPECT_EQ("TestModuleProto", text(0));
    EXPECT_EQ("ZCTestModuleCtlr", text(1));
    EXPECT_EQ(kTestModuleRef, text(2));
    // The 4 comes from PositionGroup::indexOfModule(), and the 1 after it from setMinimized().
    EXPECT_EQ(4, static_cast<ostrel_base::Integer*>(list->get(3))->getValue());
    EXPECT_EQ(1, static_cast<ostrel_base::Integer*>(list->get(4))->getValue());
    auto* params = dynamic_cast<ArrayList*>(list->get(5));
    ASSERT_NE(nullptr, params);
    EXPECT_EQ(dispMeta()->getParamMetaList()->size(), params->size());
    EXPECT_NE(dispMeta()->getParamMetaList(), params); // a copy travels, not the definition's list
    EXPECT_EQ("Test Module", std::string(static_cast<ostrel_base::String*>(added->getText2())->getChars()));
    // The module's own interface messages follow.
    ASSERT_GT(messages->size(), 1u);
    EXPECT_NE(nullptr, dynamic_cast<ostrel_event::PropertyChangedMessage*>(messages->get(1)));
}

TEST_F(StandardModuleProductionTest, OutsideAGroupOnlyTheModulesOwnMessagesGo)
{
    setup(0, 1);
    // Without this the loop below would pass on an empty list.
    ASSERT_GT(messages->size(), 0u);
    for (uint32_t i = 0; i < messages->size(); ++i)
        EXPECT_EQ(nullptr, dynamic_cast<ModelEditedMessage*>(messages->get(i)));
}

TEST_F(StandardModuleProductionTest, ConnectsAutomaticallyOnlyWhenAskedOrForced)
{
    struct Case {
        uint32_t force;
        uint32_t forceConnect;
        int autoConnects;
    };
    // Either side can ask: the module through forceAutoconnect() or the caller through
    // forceConnect. One module goes through all cases, so its records are cleared before each.
    for (Case c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{1, 0, 1}}) {
        m->force = c.force;
        m->autoConnects = 0;
        m->didConnect.clear();
        setup(0, 1, c.forceConnect);
        EXPECT_EQ(c.autoConnects, m->autoConnects) << c.force << c.forceConnect;
        // didAutoConnect() is called once per connection pass and not at all without one.
        EXPECT_EQ(size_t(c.autoConnects), m->didConnect.size());
    }
}

TEST_F(StandardModuleProductionTest, ExtraEventsAreAddressedToTheModuleAndHandled)
{
    ArrayList* extra = ArrayList::create(mm(), 2);
    // Made with ids other than the module's, so the last check can tell that the set-up
    // readdressed it before handing it over.
    auto* command = ostrel_base::StandardCommand::create(mm(), EntityId{1, 0, 0, 1}, EntityId{1, 0, 0, 2}, 7018, nullptr, nullptr);
    extra->add(command);
    extra->add(ostrel_base::Integer::create(mm(), 5)); // not an event: passed over
    setup(0, 1, 0, extra);
    ASSERT_EQ(1u, m->handledTypes.size());
    EXPECT_EQ(7018u, m->handledTypes[0]);
    EXPECT_EQ(m->getEntityId().toNumber(), m->handledTargets[0]);
}

TEST_F(StandardModuleProductionTest, RebuildingTheInterfaceLeavesTheModuleAlone)
{
    m->setGroup(&group);
    // Makes the same announcement for an interface being rebuilt, but without the production flag
    // or an engine context being set.
    m->olh_buildAllUiUpdateMessages(mm(), messages, ui);
    EXPECT_EQ(0u, m->getProductionFlag());
    EXPECT_EQ(nullptr, m->getEngineContext());
    ASSERT_NE(nullptr, firstMessage());
    EXPECT_EQ(ModelEditedMessage::kModuleAdded, firstMessage()->getType());

    // Messages must be made by the domain that sends them.
    ArrayList* other = ArrayList::create(mm(), 4);
    m->olh_buildAllUiUpdateMessages(engine.mm, other, ui);
    EXPECT_EQ(0u, other->size());
    EXPECT_NE(std::string::npos, logs.take().find("memory manager of another domain"));
}

TEST_F(StandardModuleProductionTest, ProductionDataSubscribesTheStoredAssignments)
{
    // The setters write to the stored details and leave the look-up maps empty. initProdData() is
    // what enters the MIDI detail and the OSC detail, each in its own map.
    ostrel_model::ParamDetail* cc = m->getParamDetail(tp::kCount, 0, 1);
    cc->setAssignType(3);
    cc->setChannelWord(1);
    cc->setMidiNumber(7);
    ostrel_model::ParamDetail* osc = m->getParamDetail(tp::kLevel, 0, 1);
    osc->setOscAddress(ostrel_base::String::create(mm(), "/level"));
    EXPECT_EQ(0u, m->getMidiAssignMap()->size());
    m->initProdData();
    EXPECT_EQ(1u, m->getMidiAssignMap()->size());
    EXPECT_EQ(1u, m->getOscAssignMap()->size());
}

TEST_F(StandardModuleProductionTest, ProductionDataSelectsTheGeneratorByNameElseTheFirst)
{
    auto* lib = ostrel_model::GeneratorLib::create(mm());
    ArrayList* algs = ArrayList::create(mm(), 2);
    algs->add(ostrel_model::GeneratorAlg::create(mm(), "Acid01", nullptr));
    algs->add(ostrel_model::GeneratorAlg::create(mm(), "RndFew", nullptr));
    auto* key = ostrel_base::String::create(mm(), "MonoNote");
    lib->setAlgsForKey(key, algs);
    // Two keys lead to the generators: 1 finds the library in the domain, and the module's
    // generator key finds the list inside it. Both are in place before initProdData() runs.
    disp.domain->setLibraryByKey(1, lib);
    m->generatorKey = key;

    // No name is stored yet, so the first of the two generators is taken.
    m->initProdData();
    ASSERT_NE(nullptr, m->getCurrentGeneratorAlgName());
    EXPECT_STREQ("Acid01", m->getCurrentGeneratorAlgName()->getChars());

    // A module read back with a stored name keeps its choice.
    m->setIndexedProperty(1066, 0, ostrel_base::String::create(mm(), "RndFew"), nullptr);
    m->initProdData();
    EXPECT_STREQ("RndFew", m->getCurrentGeneratorAlgName()->getChars());
}

TEST_F(StandardModuleProductionTest, ProductionDataWithoutDefinitionDoesNothing)
{
    // With the definition gone, initProdData() has to log and return instead of reading through a
    // null pointer.
    m->setModuleMeta(nullptr);
    m->initProdData();
    EXPECT_NE(std::string::npos, logs.take().find("no module definition"));
}

} // namespace
} // namespace ostrel_model_test
