// The controller base's link to the interface domain, model only: its entity's id by scope, the
// events its outgoing operations build (with and without a domain), delivery through the bridge
// until it is shut down for events, subscriptions ended locally and in the publisher's domain,
// log thresholds, the parent chain and the entity id value.
#include "oc_ctl/support/ControllerFixture.h"

#include "base/Command.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/OfflineCommand.h"
#include "event/ParamChangeCommand.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/viewspec/PointerRef.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <cstring>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;
using ostrel_event::PropertyCommand;
using ostrel_oc_ctl::ZCController;
using ostrel_views::OZR_Z3A_ZMEntityId;

using ControllerLinkTest = ControllerFixture;

TEST_F(ControllerLinkTest, PointerEntityTakesTheGivenScopeAndLeavesTheCurrentOne)
{
    // A current scope of 7 differs from the requested 3, so the test can tell a given scope from
    // an inherited one.
    ui.domain->pushScope(7);
    auto inThree = makeController(3);
    EXPECT_EQ(inThree->selfEid().domain, 9);
    EXPECT_EQ(inThree->selfEid().scope, 3);
    EXPECT_EQ(inThree->selfEid().type, 5);
    EXPECT_EQ(ui.domain->getCurrentScope(), 7);
    // -1 asks for the domain's current scope: 7 while it is pushed, and 0 once the stack has been
    // popped.
    auto current = makeController(-1);
    EXPECT_EQ(current->selfEid().scope, 7);
    ui.domain->popScope();
    auto none = makeController(-1);
    EXPECT_EQ(none->selfEid().scope, 0);

    // Ids within a scope follow on and are never given again.
    auto next = makeController(3);
    // The two controllers made in between live in scopes 7 and 0 and do not advance the count of
    // scope 3, so the next id there is exactly one higher.
    EXPECT_EQ(next->selfEid().id, inThree->selfEid().id + 1);
    const uint16_t last = next->selfEid().id;
    next.reset();
    EXPECT_EQ(ui.domain->getEntity(EntityId{9, 3, 5, last}), nullptr) << "a gone controller leaves the directory";
    // The id in last is free by now, yet the new controller gets last + 1. An id kept from a gone
    // controller therefore cannot come to name a different one.
    auto after = makeController(3);
    EXPECT_EQ(after->selfEid().id, last + 1);
    EXPECT_EQ(after->pointerRef()->getPointer(), after.get());
}

// One outgoing operation and what must reach the module for it.
struct OperationCase {
    const char* name;
    // Performs the operation on the given controller. The memory manager is there for the cases
    // that have to create argument objects.
    std::function<void(ZCController&, ostrel_base::MemoryManager*)> run;
    // Returns void because the ASSERT macros leave the enclosing function with a plain return. A
    // failed ASSERT ends only this check, not the test that called it.
    std::function<void(Event*)> check;
    const char* noDomainLine; // null: silent without a domain
};

// The same table drives the test with a domain and the one without. The lambdas outlive this call,
// so they capture by value: [=] on the reference parameter copies the entity id itself.
std::vector<OperationCase> operationCases(const EntityId& module)
{
    // Both helpers give null for an event of another class, which the ASSERT_NE in each check
    // reports before anything is dereferenced.
    auto pcc = [](Event* e) { return dynamic_cast<ParamChangeCommand*>(e); };
    auto prop = [](Event* e) { return dynamic_cast<PropertyCommand*>(e); };
    return {
        {"setFloatParam", [](ZCController& c, auto*) { c.setFloatParam(0.5f, 101); },
         [=](Event* e) {
             auto* p = pcc(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 2001u);
             EXPECT_EQ(p->getParamId(), 101u);
             EXPECT_EQ(p->getIndex(), 0u);
             // The kind is checked next to the raw payload, since reading the float member only
             // means something when the value holds a float.
             EXPECT_EQ(p->getParamValue().getKind(), ParamValue::kFloat);
             EXPECT_EQ(p->getParamValue().payload.floatValue, 0.5f);
             EXPECT_EQ(p->getPresetNum(), -1);
             EXPECT_EQ(p->getValue(), 0u);
         },
         "ZCControler: attempt to set param: 101 w/ no domain set"},
        {"setIntParam", [](ZCController& c, auto*) { c.setIntParam(7, 102, 3); },
         [=](Event* e) {
             auto* p = pcc(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 2001u);
             // The arguments run value, parameter, index: setIntParam(7, 102, 3) puts 7 into
             // parameter 102 at index 3. The float case above leaves the index out and gets 0.
             EXPECT_EQ(p->getIndex(), 3u);
             EXPECT_TRUE(p->getParamValue() == ParamValue::fromInt(7));
         },
         "ZCControler: attempt to set param: 102 w/ no domain set"},
        {"getParamId", [](ZCController& c, auto*) { c.getParam(109, 2, 4242); },
         [=](Event* e) {
             auto* p = pcc(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 2006u);
             EXPECT_EQ(p->getParamId(), 109u);
             EXPECT_EQ(p->getIndex(), 2u);
             // The third argument of getParam travels in the command's value field, the field that
             // stays 0 for setFloatParam.
             EXPECT_EQ(p->getValue(), 4242u);
         },
         "ERROR: ZCControler: attempt to get param: 109 w/ no domain set"},
        {"getPortRef", [](ZCController& c, auto*) { c.getPortRef(210, 11); },
         [=](Event* e) {
             auto* p = pcc(e);
             ASSERT_NE(p, nullptr);
             // A port request is the same command class as a parameter request and is told apart
             // by type, 2007 against 2006. Its line without a domain has the same wording too.
             EXPECT_EQ(p->getType(), 2007u);
             EXPECT_EQ(p->getValue(), 11u);
         },
         "ERROR: ZCControler: attempt to get param: 210 w/ no domain set"},
        {"getProperty:index:args:",
         [](ZCController& c, auto* mm) { c.getProperty(1068, 4, ostrel_base::Integer::create(mm, 9)); },
         [=](Event* e) {
             auto* p = prop(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 3003u);
             EXPECT_EQ(p->getPropertyId(), 1068u);
             EXPECT_EQ(p->getIndex(), 4);
             EXPECT_NE(dynamic_cast<ostrel_base::Integer*>(p->getArgObject()), nullptr);
         },
         "ZCControler: attempt to get prop: 1068 w/ no domain set"},
        {"setIntProperty", [](ZCController& c, auto*) { c.setIntProperty(1019, 2); },
         [=](Event* e) {
             auto* p = prop(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 3004u);
             EXPECT_EQ(p->getArgObject(), nullptr);
             // The plain int is boxed in an Integer and sent as the value object, while the
             // argument object stays null.
             EXPECT_EQ(dynamic_cast<ostrel_base::Integer*>(p->getValueObject())->getValue(), 2);
         },
         "ERROR: ZCControler: attempt to set prop: 1019 w/ no domain set"},
        {"setFloatProperty:forEntity:",
         [=](ZCController& c, auto*) { c.setFloatPropertyForEntity(1055, 1.5f, OZR_Z3A_ZMEntityId(module)); },
         [=](Event* e) {
             auto* p = prop(e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getType(), 3004u);
             EXPECT_EQ(dynamic_cast<ostrel_base::Float*>(p->getValueObject())->getValue(), 1.5f);
         },
         "ZCControler: attempt to set prop: 1055 w/ no domain set"},
        {"sendEvent:", [](ZCController& c, auto*) { c.sendEvent(5050); },
         [=](Event* e) {
             EXPECT_EQ(e->getType(), 5050u);
             // The short form of sendEvent builds a Command with value 0. The long form in the
             // next case builds a StandardMessage, which is why the source has to be read in two
             // ways later.
             EXPECT_EQ(dynamic_cast<ostrel_base::Command*>(e)->getValue(), 0u);
         },
         nullptr},
        {"sendEvent:arg:value:forEntity:",
         [=](ZCController& c, auto* mm) {
             c.sendEvent(4600, ostrel_base::Integer::create(mm, 1), nullptr, OZR_Z3A_ZMEntityId(module));
         },
         [=](Event* e) {
             auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->getType(), 4600u);
         },
         "ZCController: attempt to send event: 4600 w/ no domain set"},
    };
}

TEST_F(ControllerLinkTest, OperationsBuildTheirEventsFromTheControllersOwnEntity)
{
    auto controller = makeController();
    for (const OperationCase& c : operationCases(module)) {
        SCOPED_TRACE(c.name);
        c.run(*controller, ui.mm);
        // Runs the queued events through to the module, where they are recorded. Before this call
        // the list may still be empty.
        cycle();
        // Exactly one event per operation. This is an ASSERT because the next line reads
        // events[0].
        ASSERT_EQ(events.size(), 1u);
        Event* e = events[0];
        c.check(e);
        auto* command = dynamic_cast<ostrel_base::Command*>(e);
        // The source is read through Command or Message, whichever class the event belongs to,
        // since the cases produce both.
        const EntityId source =
            command ? command->getSource() : dynamic_cast<ostrel_base::Message*>(e)->getSource();
        EXPECT_EQ(source, controller->selfEid());
        EXPECT_EQ(e->getTarget(), module);
        // Empties the record so that events[0] in the next pass belongs to the next operation.
        clear();
    }
}

TEST_F(ControllerLinkTest, WithoutADomainEachOperationLogsItsLineAndSendsNothing)
{
    // Made directly and not passed to setupController, so it has a main controller and a target
    // but no domain.
    RecordingCtlr loose(main.get());
    loose.setTargetEid(module);
    EXPECT_EQ(loose.domain(), nullptr);
    // With a target set, entityIdObj gives the target's id even though there is no domain. The
    // controller at the end of the test has no target either and hashes to 0.
    EXPECT_EQ(loose.entityIdObj().hash(), OZR_Z3A_ZMEntityId(module).hash());
    ui.domain->setLogLevel(2);
    logs.take();
    for (const OperationCase& c : operationCases(module)) {
        SCOPED_TRACE(c.name);
        c.run(loose, ui.mm);
        const std::string lines = logs.take();
        // A case without an expected line demands complete silence, not just the absence of one
        // particular text.
        if (c.noDomainLine)
            EXPECT_NE(lines.find(c.noDomainLine), std::string::npos) << lines;
        else
            EXPECT_EQ(lines, "");
    }
    loose.sendOfflineCommand(1505, 0, nullptr, nullptr, nullptr);
    loose.subscribeToPropertyChange(1001);
    EXPECT_NE(logs.take().find("ZCControler: attempt to sub to prop: 1001 w/ no domain set"), std::string::npos);
    loose.subscribeToEvent(5000, OZR_Z3A_ZMEntityId(module));
    EXPECT_NE(logs.take().find("ZCControler: attempt to sub to event: 5000 w/ no domain set"), std::string::npos);
    // Anything sent by mistake would still be queued, so it is given the chance to arrive before
    // both records are checked for being empty.
    cycle();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(engineEvents.empty());
    RecordingCtlr never(main.get());
    EXPECT_EQ(never.entityIdObj().hash(), 0u);
}

TEST_F(ControllerLinkTest, OfflineCommandGoesStraightToTheEngine)
{
    auto controller = makeController();
    auto* path = ostrel_base::String::create(ui.mm, "/tmp/x.zmod");
    controller->sendOfflineCommand(1505, 6, path, nullptr, ostrel_base::Integer::create(ui.mm, 1));
    cycle();
    ASSERT_EQ(engineEvents.size(), 1u);
    auto* offline = dynamic_cast<ostrel_event::OfflineCommand*>(engineEvents[0]);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->getType(), 1505u);
    // The target is the engine's entity in domain 2, not the module that the controller has as its
    // target.
    EXPECT_EQ(offline->getTarget(), (EntityId{2, 0, 1, 1}));
    EXPECT_EQ(offline->getEngineId(), (EntityId{2, 0, 1, 1}));
    EXPECT_EQ(offline->getFlags(), 6u);
    // Compares pointers: the very string object that was passed in must arrive, not an equal copy.
    EXPECT_EQ(offline->getArgObject(), path);
    EXPECT_NE(offline->getExtraEvents(), nullptr);
}

TEST_F(ControllerLinkTest, EventsArriveThroughTheBridgeUntilShutDownWhileSendingGoesOn)
{
    auto controller = makeController();
    // Posts a command from the module to the controller's entity and runs it through, so that
    // delivery takes the same path before and after the shutdown.
    auto deliver = [&](uint32_t type) {
        ui.domain->postEvent(ostrel_base::Command::create(ui.mm, module, controller->selfEid(), type, 0));
        cycle();
    };
    deliver(7001);
    EXPECT_EQ(controller->types, std::vector<uint32_t>{7001});
    controller->shutdownForEvents();
    EXPECT_EQ(controller->state(), 9);
    // Logging is opened fully and drained before the second delivery, so the missing 7002 means
    // that no line was written, not that one was filtered out.
    ui.domain->setLogLevel(2);
    logs.take();
    deliver(7002);
    EXPECT_EQ(controller->types.size(), 1u);
    EXPECT_EQ(logs.take().find("7002"), std::string::npos) << "dropped without a line";
    // Shutdown closes only the incoming side. The event still leaves and reaches the module.
    controller->sendEvent(5050);
    cycle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->getType(), 5050u);
}

TEST_F(ControllerLinkTest, BaseHandlerAndHandlerlessEntityLogInsteadOfFailing)
{
    // A plain view controller is used because the recording one has its own handler and would not
    // reach the base class's line.
    ostrel_oc_ctl::ZCViewCtlr plain(main.get());
    main->setupController(&plain, 3);
    // No cycle follows, so the line must already be in the log when postEvent returns.
    ui.domain->postEvent(ostrel_base::Command::create(ui.mm, module, plain.selfEid(), 7003, 0));
    EXPECT_NE(logs.take().find("no event handler for some controller class!"), std::string::npos);
    // Takes the handler away from the entity but leaves the entity registered. An event for it
    // then logs a line, unlike after shutdownForEvents, where it is dropped silently.
    plain.shutdownPointerRef();
    ui.domain->postEvent(ostrel_base::Command::create(ui.mm, module, plain.selfEid(), 7004, 0));
    EXPECT_NE(logs.take().find("PointerRef : no handler for events"), std::string::npos);
    EXPECT_NE(ui.domain->getEntity(plain.selfEid()), nullptr) << "the entity stays in the directory";
}

TEST_F(ControllerLinkTest, PropertyUnsubscribeEndsThePropertySubscription)
{
    // A publisher of the interface domain itself: the change reaches subscribers at once.
    auto publisher = makeController(3);
    auto listener = makeController(3);
    // The publisher is named explicitly, since the subscription would otherwise be for the
    // listener's target.
    listener->subscribeToPropertyChange(1001, OZR_Z3A_ZMEntityId(publisher->selfEid()));
    ui.domain->notifyPropertyChanged(publisher->selfEid(), 1001, nullptr, ostrel_base::Integer::create(ui.mm, 1));
    cycle();
    EXPECT_EQ(listener->types, std::vector<uint32_t>{3001});
    listener->unsubscribeToPropertyChange(1001, OZR_Z3A_ZMEntityId(publisher->selfEid()));
    // The count shows that the entry is gone from the domain. The second notification then shows
    // that nothing is delivered either.
    EXPECT_EQ(ui.domain->countPropertySubscribers(publisher->selfEid(), 1001), 0u);
    ui.domain->notifyPropertyChanged(publisher->selfEid(), 1001, nullptr, ostrel_base::Integer::create(ui.mm, 2));
    cycle();
    EXPECT_EQ(listener->types.size(), 1u);
}

TEST_F(ControllerLinkTest, EventUnsubscribeEndsTheSubscriptionHereAndInThePublishersDomain)
{
    auto listener = makeController();
    listener->subscribeToEvent(5400, OZR_Z3A_ZMEntityId(module));
    // Carries the subscription across to the engine's domain, where the event is published.
    // Without it the first publish would find no subscriber there.
    cycle();
    auto publish = [&] {
        engine.bind();
        engine.domain->publishEvent(ostrel_base::StandardMessage::create(engine.mm, 5400, module,
                                                                         engine.domain->getEntityId(), nullptr, nullptr));
        cycle();
    };
    publish();
    EXPECT_EQ(listener->types, std::vector<uint32_t>{5400});
    listener->unsubscribeToEvent(5400, OZR_Z3A_ZMEntityId(module));
    // The cancellation has to cross to the engine as well before the next publish, or the engine
    // would still send the event.
    cycle();
    logs.take();
    publish();
    EXPECT_EQ(listener->types.size(), 1u);
    EXPECT_EQ(logs.take().find("5400"), std::string::npos) << "the engine no longer sends it";
}

TEST(ControllerLogLevels, MainControllerLevelFromThePreferenceFile)
{
    // Pairs of stored preference and resulting level. A higher preference gives a lower level,
    // which lets more through, and 7 ends at the same level as 2.
    const std::pair<int, int32_t> cases[] = {{0, 5}, {1, 3}, {2, 2}, {7, 2}};
    for (const auto& [pref, level] : cases) {
        // A fresh home for each pass keeps the preference of one pass from being read in the next.
        // It has to exist before the defaults are opened.
        ostrel_test::ScopedHome home;
        ostrel_plat::UserDefaults defaults(ostrel_plat::UserDefaults::kDefaultDomain);
        defaults.setInt("LogLevel", pref);
        // Writes the value out, because getLogLevelFromPrefs is given no defaults object and has
        // to find the setting by itself.
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(ostrel_oc_ctl::ZCMainCtlr::getLogLevelFromPrefs(), level) << "LogLevel " << pref;
        ostrel_test::TestDomain ui(9);
        ostrel_oc_ctl::ZCMainCtlr main(ui.domain);
        EXPECT_EQ(main.getEffLogLevel(), level);
        RecordingCtlr panel(&main);
        // A panel starts at level 0 whatever its main controller's level is; the preference is not
        // handed down.
        EXPECT_EQ(panel.getEffLogLevel(), 0);
    }
}

TEST_F(ControllerLinkTest, EachLevelReachesTheMainControllerOnlyBelowItsThreshold)
{
    // The domain shows every level, so what reaches the main controller shows in the log.
    ui.domain->setLogLevel(2);
    RecordingCtlr panel(main.get());
    using Method = void (ZCController::*)(const char*, ...);
    // Each method with its threshold. A message passes when the controller's level is below it: at
    // level 5 warn (5) is held back and error (6) passes. Level 0 lets all seven through and level
    // 9 none.
    const std::pair<Method, int32_t> methods[] = {
        {&ZCController::debug, 3},    {&ZCController::info, 4},      {&ZCController::warn, 5},
        {&ZCController::error, 6},    {&ZCController::userWarn, 7},  {&ZCController::userError, 8},
        {&ZCController::panic, 9}};
    for (int32_t level = 0; level <= 9; ++level) {
        panel.setLevel(level);
        for (const auto& [method, threshold] : methods) {
            logs.take();
            (panel.*method)("line %d of %d\n", threshold, level);
            // The text carries both numbers, so a line left over from another pair could not be
            // taken for this one.
            const bool shown = logs.take().find("line " + std::to_string(threshold) + " of " + std::to_string(level)) !=
                               std::string::npos;
            EXPECT_EQ(shown, level < threshold) << "level " << level << " threshold " << threshold;
        }
    }
}

TEST_F(ControllerLinkTest, DescriptionsAndTheParentChain)
{
    auto* text = ostrel_base::String::create(ui.mm, "Move Module");
    auto* described = ostrel_base::StandardCommand::create(ui.mm, module, module, 1044, nullptr, text);
    RecordingCtlr panel(main.get());
    EXPECT_EQ(panel.descriptionForCommand(described), QStringLiteral("Move Module"));
    auto* set = ParamChangeCommand::create(ui.mm, module, module, 101, 0, ParamValue::fromInt(1), 0);
    // A command without a description text of its own falls back to the general word.
    EXPECT_EQ(panel.descriptionForCommand(set), QStringLiteral("Command"));

    struct Top : RecordingCtlr {
        using RecordingCtlr::RecordingCtlr;
        // Only the top of the chain overrides these two, so a call made on the panel gives the
        // expected result only if it climbs through both parents.
        void setDocEdited(bool edited) override { editedSeen = edited; }
        ZCController* confirmController() override { return this; }
        bool editedSeen = false;
    };
    Top top(main.get());
    RecordingCtlr middle(main.get());
    middle.setParent(&top);
    // The chain is panel, middle, top. Two steps are needed to show that the call goes on past the
    // direct parent, which parentCtlr returns.
    panel.setParent(&middle);
    panel.setDocEdited(true);
    EXPECT_TRUE(top.editedSeen);
    EXPECT_EQ(panel.confirmController(), &top);
    EXPECT_EQ(panel.parentCtlr(), &middle);
    // Starts as true so that the call's clearing of it can be seen.
    bool flag = true;
    EXPECT_TRUE(panel.preferredBrowserPath(&flag).isNull());
    EXPECT_FALSE(flag);
    EXPECT_FALSE(panel.modelEid());
}

TEST_F(ControllerLinkTest, KitHooksSetUpControllersAndStoreStylesWithTheModel)
{
    RecordingCtlr panel(main.get());
    ostrel_views::ZCController::setupControllerWithScope(&panel, 4);
    ASSERT_NE(panel.pointerRef(), nullptr);
    EXPECT_EQ(panel.selfEid().scope, 4);

    // A kit controller without a model half stores its styles through the main controller.
    ostrel_views::ZCController kitOnly;
    // The four numbers are the module's entity id in parts. They tell the main controller which
    // entity the saved styles belong to.
    kitOnly.setModelLink(module.domain, module.scope, module.type, module.id);
    auto table = kitOnly.getStyleTableForceCreate();
    table->setAttribute(QColor(255, 0, 0), 3, 7, 1);
    kitOnly.saveStyleEdits();
    cycle();
    ASSERT_EQ(events.size(), 1u);
    auto* set = dynamic_cast<PropertyCommand*>(events[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getType(), 3004u);
    EXPECT_EQ(set->getPropertyId(), 4010u);
    const auto stored = ZCController::stylesFromPropertyValue(set->getValueObject());
    // Asserted first, because at() throws on a missing key.
    ASSERT_EQ(stored.count(0), 1u);
    // The stored colour is read by component: red was given as 255 of 255, so the first component
    // comes back as 1.0.
    EXPECT_EQ(stored.at(0).at(ostrel_views::ZVStyleTable::attributeKeyForStyle(3, 7, 1))[0], 1.0f);
}

TEST(OZR_Z3A_ZMEntityIdTest, HashEqualityAndDataForm)
{
    const OZR_Z3A_ZMEntityId id(9, 2, 5, 17);
    // Worked out: 9,000,000 + 200,000 + 50,000 + 17 = 9,250,017.
    EXPECT_EQ(id.hash(), 9u * 1000000 + 2 * 100000 + 5 * 10000 + 17);
    EXPECT_EQ(id.hash(), id.entityId().toNumber()) << "one function for every sender reference";
    EXPECT_TRUE(id.isEqual(OZR_Z3A_ZMEntityId(9, 2, 5, 17)));
    EXPECT_FALSE(id.isEqual(OZR_Z3A_ZMEntityId(9, 2, 5, 18)));
    struct Sub : OZR_Z3A_ZMEntityId {
        using OZR_Z3A_ZMEntityId::OZR_Z3A_ZMEntityId;
    };
    // The same four numbers in a subclass do not compare equal. Both directions are checked, since
    // a test made by only one side could let the reverse through.
    const Sub sub(9, 2, 5, 17);
    EXPECT_FALSE(id.isEqual(sub));
    EXPECT_FALSE(sub.isEqual(id));
    const std::optional<OZR_Z3A_ZMEntityId> back = OZR_Z3A_ZMEntityId::fromData(id.asData());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(id));
    const OZR_Z3A_ZMEntityId copy = id;
    EXPECT_TRUE(copy.isEqual(id));
    // One byte short of 16 is refused rather than read as a partial id.
    EXPECT_FALSE(OZR_Z3A_ZMEntityId::fromData(id.asData().left(15)));
    QByteArray wide = id.asData();
    const uint32_t big = 65536;
    // Overwrites the second 32-bit field with 65536, one more than 16 bits can hold. Cut down to
    // 16 bits it would become 0 and name another entity, so the data must be refused.
    std::memcpy(wide.data() + 4, &big, sizeof(big));
    EXPECT_FALSE(OZR_Z3A_ZMEntityId::fromData(wide));
}

} // namespace
} // namespace ostrel_oc_ctl_test
