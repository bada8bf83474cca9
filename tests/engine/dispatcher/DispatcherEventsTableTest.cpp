// The dispatcher's event and property tables, row by row, in cycles run on the test thread:
// peer domains connected to the dispatcher send the events through real queues, the AU
// helper's main-thread side answers on its real queues, and what comes back is looked at in
// the peers.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/DomainConnection.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/ParamValueArray.h"
#include "base/PointerWrapper.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "engine/audio/AudioUnitHelper.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/device/CadmoDomainFixture.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "model/framework/PatchbaySpec.h"
#include "model/session/Group.h"
#include "model/files/UserPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::PropertyChangedMessage;
using ostrel_model::AudioDeviceInfo;
using ostrel_model::AuHelperMain;
using ostrel_model::Dispatcher;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::UserPrefs;
using ostrel_model_test::FakeDispatch;
using ostrel_model_test::FakeSpec;
using ostrel_model_test::Journal;

constexpr EntityId kTableHub{1, 0, 1, 1};
constexpr EntityId kTableUi{9, 0, 1, 1};
constexpr EntityId kTableEngine{2, 0, 1, 1};

using ostrel_test::occurrences;

EntityId domainEid(uint32_t id) { return EntityId{uint16_t(id), 0, 1, 1}; }

// Answers each request of its table with the reply code, as the plug-in host side will.
class ReplyingHelper : public AuHelperMain {
public:
    using AuHelperMain::AuHelperMain;
    void handleEvent(Event* event) override
    {
        seen.push_back(event->getType());
        for (const auto& pair : kTable)
            if (pair[0] == event->getType()) {
                reply(event, pair[1]);
                return;
            }
        AuHelperMain::handleEvent(event);
    }
    static constexpr uint32_t kTable[][2] = {{9011, 9012}, {9001, 9013}, {9014, 9015}, {9023, 9024},
                                             {9016, 9017}, {1027, 1028}, {1038, 1039}};
    std::vector<uint32_t> seen;
};

class EventsTableTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_model::installAllLayers(); }

    // A StandardCommand from `from`'s domain entity to the dispatcher, made in `from`'s domain
    // and sent through its connection.
    template <class P>
    void send(P& from, uint32_t type, Object* first, Object* second)
    {
        from.bind();
        from.domain->postEvent(StandardCommand::create(from.mm, domainEid(from.domain->getDomainId()), kTableHub, type,
                                                       first, second));
        from.cycle();
    }
    // Builds the payloads in `from`'s domain, then sends them.
    template <class P, class F>
    void sendWith(P& from, uint32_t type, F makePayloads)
    {
        from.bind();
        Object* first = nullptr;
        Object* second = nullptr;
        makePayloads(from.mm, &first, &second);
        send(from, type, first, second);
    }
    // An event the dispatcher itself holds, as one taken off a queue is held by its pool.
    StandardCommand* inDispatcher(uint32_t type, const EntityId& from, Object* first, Object* second)
    {
        dut.bind();
        return StandardCommand::create(dut.mm, from, kTableHub, type, first, second);
    }
    void handle(Event* event)
    {
        dut.bind();
        d->handleEvent(event, nullptr, nullptr);
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    Dispatcher* d = dut.d;
};

// --- rows that do nothing or only log ---

TEST_F(EventsTableTest, QuietRowsSendNothingAndClaimTheirCodes)
{
    Peer ui(9, d);
    const uint32_t quiet[] = {111, 9501, 9503, 1205, 8501};
    for (uint32_t type : quiet)
        handle(inDispatcher(type, kTableUi, Integer::create(dut.mm, 1), Integer::create(dut.mm, 2)));
    // A model-edited notice whose code has no row of its own is claimed by its class row.
    handle(ModelEditedMessage::create(dut.mm, 1001, 0, kTableEngine, kTableHub, EntityId{}, nullptr, nullptr));
    dut.flush();
    ui.cycle();
    EXPECT_TRUE(ui.received().empty());
    EXPECT_EQ(logs.take().find("no event handler"), std::string::npos);

    // The same code in a plain message has no row: the inherited handling says so.
    handle(Message::create(dut.mm, kTableEngine, kTableHub, 1001, 0));
    EXPECT_EQ(occurrences(logs.take(), "no event handler for event, type: 1001"), 1u);
}

TEST_F(EventsTableTest, CodeRowsComeBeforeTheClassRow)
{
    Peer ui(9, d);
    handle(ModelEditedMessage::create(dut.mm, 1102, 0, kTableEngine, kTableHub, EntityId{}, nullptr, nullptr));
    dut.flush();
    ui.cycle();
    ASSERT_EQ(ui.received().size(), 1u);
    EXPECT_EQ(ui.received()[0].type, 1102u);
}

TEST_F(EventsTableTest, LoggingRowsWriteTheirLineOnce)
{
    const struct {
        uint32_t type;
        const char* line;
    } cases[] = {{114, "Dispatcher COLLECT TRACE"},
                 {112, "Dispatcher COLLECT TRACE"},
                 {113, "Dispatcher TRACE DONE"},
                 {8504, "Dispatcher, got rewire panel startup"}};
    for (const auto& c : cases) {
        handle(inDispatcher(c.type, kTableUi, nullptr, nullptr));
        const std::string text = logs.take();
        EXPECT_EQ(occurrences(text, c.line), 1u) << c.type;
        EXPECT_EQ(text.find("no event handler"), std::string::npos) << c.type;
    }
}

TEST_F(EventsTableTest, CustomIoConfigsAreEnabledByTheirEvent)
{
    EXPECT_EQ(d->getCustomIoConfigsEnabled(), 0u);
    handle(inDispatcher(8015, kTableUi, nullptr, nullptr));
    EXPECT_EQ(d->getCustomIoConfigsEnabled(), 1u);
    EXPECT_NE(logs.take().find("Dispatcher enableCustomIoConfigs"), std::string::npos);
}

// --- subscriptions through the hub ---

TEST_F(EventsTableTest, PropertySubscriptionAtTheHubBringsTheEnginesChangesToTheSubscriber)
{
    KeepingPeer ui(9, d);
    Peer engine(2, d);
    const EntityId publisher{2, 0, 5, 5};
    ui.bind();
    ui.domain->postEvent(PropertySubscribeCommand::create(ui.mm, kTableUi, kTableHub, kTableUi, publisher, 6100));
    ui.cycle();
    d->runCycle();
    engine.cycle();
    // The hub subscribes for itself at the publisher's domain.
    ASSERT_EQ(engine.received().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 3002u);
    EXPECT_EQ(engine.received()[0].source, kTableHub);

    engine.bind();
    engine.domain->postEvent(
        PropertyChangedMessage::create(engine.mm, publisher, kTableHub, 6100, nullptr, Integer::create(engine.mm, 7)));
    engine.cycle();
    d->runCycle();
    ui.cycle();
    ASSERT_EQ(ui.kept().size(), 1u);
    auto* change = dynamic_cast<PropertyChangedMessage*>(ui.kept()[0]);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->getSource(), publisher);
    EXPECT_EQ(change->getPropertyId(), 6100u);
    auto* value = dynamic_cast<Integer*>(change->getValueObject());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getValue(), 7);

    // The subscriber's end ends the hub's registration at the publisher's domain too: later
    // changes stay there.
    ui.bind();
    ui.domain->postEvent(
        PropertySubscribeCommand::createUnsubscribe(ui.mm, kTableUi, kTableHub, kTableUi, publisher, 6100));
    ui.cycle();
    d->runCycle();
    engine.cycle();
    ASSERT_EQ(engine.received().size(), 2u);
    EXPECT_EQ(engine.received()[1].type, 3013u);
    EXPECT_EQ(engine.received()[1].source, kTableHub);
    EXPECT_EQ(d->countPropertySubscribers(publisher, 6100), 0u);
}

TEST_F(EventsTableTest, ParamSubscriptionAtTheHubIsPassedToThePublishersDomain)
{
    Peer ui(9, d);
    Peer engine(2, d);
    ui.bind();
    ui.domain->postEvent(ParamSubscribeCommand::create(ui.mm, kTableUi, kTableHub, kTableUi, EntityId{2, 0, 5, 5}, 44, 3));
    ui.cycle();
    d->runCycle();
    engine.cycle();
    ASSERT_EQ(engine.received().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 2002u);
    EXPECT_EQ(engine.received()[0].source, kTableHub);
}

TEST_F(EventsTableTest, SubscriptionCodesInEventsOfAnotherClassAreDroppedWithOneLine)
{
    Peer engine(2, d);
    for (uint32_t type : {3002u, 3013u, 2002u, 3001u}) {
        handle(Message::create(dut.mm, kTableUi, kTableHub, type, 0));
        const std::string text = logs.take();
        EXPECT_EQ(occurrences(text, "Dispatcher, event " + std::to_string(type) + " is not a"), 1u) << type;
        EXPECT_EQ(text.find("no event handler"), std::string::npos);
    }
    dut.flush();
    engine.cycle();
    EXPECT_TRUE(engine.received().empty());
}

// --- settings carried by events ---

TEST_F(EventsTableTest, UpdatedPreferencesBringOnlyTheRecordingSettings)
{
    dut.bind();
    UserPrefs* own = UserPrefs::create(dut.mm);
    d->setUserPrefs(own);
    own->setRecordDepth(16);
    own->setRecordFormat(1);
    UserPrefs* sent = UserPrefs::create(dut.mm);
    sent->setRecordDepth(24);
    sent->setRecordFormat(2);
    handle(inDispatcher(3010, kTableUi, nullptr, sent));
    EXPECT_EQ(d->getUserPrefs(), own);
    EXPECT_EQ(own->getRecordDepth(), 24u);
    EXPECT_EQ(own->getRecordFormat(), 2u);
    logs.take();

    handle(inDispatcher(3010, kTableUi, nullptr, Integer::create(dut.mm, 32)));
    EXPECT_EQ(own->getRecordDepth(), 24u);
    EXPECT_EQ(occurrences(logs.take(), "the second payload is of another class, not a UserPrefs"), 1u);
}

TEST_F(EventsTableTest, TheEnginesContextReplacesTheDispatchersCopy)
{
    dut.bind();
    auto* context = ostrel_model::RenderContext::create(dut.mm, nullptr);
    handle(inDispatcher(8513, kTableEngine, nullptr, context));
    EXPECT_EQ(d->getEngineContext(), context);
    EXPECT_FLOAT_EQ(context->getSampleRamLimitMB(), 2048.0f);
    logs.take();
    handle(inDispatcher(8513, kTableEngine, nullptr, nullptr));
    EXPECT_EQ(d->getEngineContext(), context);
    EXPECT_EQ(occurrences(logs.take(), "the second payload is missing, not a EngineContext"), 1u);
}

// --- version check ---

TEST_F(EventsTableTest, VersionCheckIsAnsweredWith40000WithAndWithoutAVersion)
{
    const struct {
        int32_t version; // < 0: no payload
        const char* errorLine;
    } cases[] = {{40000, nullptr},
                 {39000, "Dispatch, invalid version num from MainCtlr: 39000 vs: 40000"},
                 {-1, "Dispatch, NULL version num!"}};
    for (const auto& c : cases) {
        KeepingPeer ui(9, d);
        sendWith(ui, 110, [&](MemoryManager* mm, Object**, Object** second) {
            if (c.version >= 0)
                *second = Integer::create(mm, c.version);
        });
        d->runCycle();
        ui.cycle();
        ASSERT_EQ(ui.kept().size(), 1u) << c.version;
        auto* answer = dynamic_cast<StandardMessage*>(ui.kept()[0]);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getType(), 110u);
        EXPECT_EQ(answer->getSource(), kTableHub);
        auto* version = dynamic_cast<Integer*>(answer->getValueObject());
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->getValue(), 40000);
        const std::string text = logs.take();
        if (c.errorLine)
            EXPECT_EQ(occurrences(text, c.errorLine), 1u) << text;
        else
            EXPECT_EQ(text.find("ERR"), std::string::npos) << text;
    }
}

TEST_F(EventsTableTest, VersionOfAnotherClassIsOneLineAndStillAnswered)
{
    Peer ui(9, d);
    sendWith(ui, 110, [](MemoryManager* mm, Object**, Object** second) { *second = String::create(mm, "40000"); });
    d->runCycle();
    ui.cycle();
    ASSERT_EQ(ui.received().size(), 1u) << "the caller waits for our version";
    EXPECT_EQ(ui.received()[0].type, 110u);
    EXPECT_EQ(occurrences(logs.take(), "not a Integer; dropped"), 1u);
}

// --- the controller set-up dialog ---

TEST_F(EventsTableTest, SetupDialogRequestGoesToTheOwnerWhileOneIsRecorded)
{
    Peer ui(9, d);
    Peer other(61, d);
    auto askAndSee = [&]() {
        ui.received().clear();
        other.received().clear();
        send(ui, 9019, nullptr, nullptr);
        d->runCycle();
        ui.cycle();
        other.cycle();
    };
    askAndSee(); // nobody owns the dialog: the requester opens it
    ASSERT_EQ(ui.received().size(), 1u);
    EXPECT_EQ(ui.received()[0].type, 9020u);
    EXPECT_EQ(ui.received()[0].source, kTableHub);
    EXPECT_TRUE(other.received().empty());

    send(other, 9021, nullptr, nullptr);
    d->runCycle();
    EXPECT_EQ(d->getCtlrSetupDialogOwner(), domainEid(61));
    askAndSee();
    EXPECT_TRUE(ui.received().empty());
    ASSERT_EQ(other.received().size(), 1u);
    EXPECT_EQ(other.received()[0].type, 9020u);

    send(other, 9022, nullptr, nullptr);
    d->runCycle();
    EXPECT_EQ(d->getCtlrSetupDialogOwner(), EntityId{});
    askAndSee();
    ASSERT_EQ(ui.received().size(), 1u);
    EXPECT_TRUE(other.received().empty());
}

// --- control surfaces ---

// A dispatch that writes the remote managers signing in with it into the journal.
class SigninDispatch : public FakeDispatch {
public:
    static SigninDispatch* make(MemoryManager* mm, Journal* journal, FakeSpec* spec)
    {
        auto* dispatch = Object::construct<SigninDispatch>(mm);
        dispatch->initAutoreleased();
        dispatch->journal = journal;
        assignRetained(dispatch->spec, spec);
        return dispatch;
    }
    void registerRemoteManager(EntityRef* manager) override
    {
        const EntityId id = manager->getEntityId();
        journal->add("register " + label() + " " + std::to_string(id.domain) + "." + std::to_string(id.scope) + "." +
                     std::to_string(id.type) + "." + std::to_string(id.id));
    }
};

class ControllerRowsTest : public EventsTableTest {
protected:
    void SetUp() override
    {
        EventsTableTest::SetUp();
        dut.bind();
        for (const char* name : {"Pad", "Knobs"}) {
            FakeSpec* spec = FakeSpec::make(dut.mm, &journal, name, name, name[0] == 'P' ? 9000 : 0);
            d->getRemoteDispatches()->add(SigninDispatch::make(dut.mm, &journal, spec));
        }
        d->drainAutoreleasePool(); // the list's references are the only ones left
        journal.clear();
    }
    // The dispatches write into the journal as they end: they end while it is still there.
    void TearDown() override
    {
        dut.bind();
        d->getRemoteDispatches()->releaseAll();
    }
    Journal journal;
};

TEST_F(ControllerRowsTest, RemoteManagerSignsInWithTheDispatchOfItsSpec)
{
    handle(inDispatcher(7545, EntityId{25, 0, 1, 1}, String::create(dut.mm, "Knobs"),
                        EntityRef::create(dut.mm, EntityId{25, 3, 7, 2})));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"register Knobs 25.3.7.2"});
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.signinRemoteManager, specName: Knobs"), 1u);

    handle(inDispatcher(7545, EntityId{25, 0, 1, 1}, String::create(dut.mm, "Nope"),
                        EntityRef::create(dut.mm, EntityId{25, 3, 7, 2})));
    handle(inDispatcher(7545, EntityId{25, 0, 1, 1}, Integer::create(dut.mm, 1),
                        EntityRef::create(dut.mm, EntityId{25, 3, 7, 2})));
    EXPECT_EQ(journal.lines.size(), 1u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatcher.signinRemoteManager, no RemoteDisp for spec: Nope"), 1u);
    EXPECT_EQ(occurrences(text, "the first payload is of another class, not a String"), 1u);
}

TEST_F(ControllerRowsTest, EngineNoticesReachEveryDispatch)
{
    for (uint32_t type : {7610u, 7612u, 7023u, 7024u, 7025u})
        handle(inDispatcher(type, kTableEngine, nullptr, nullptr));
    std::vector<std::string> expected;
    for (const char* type : {"7610", "7612", "7023", "7024", "7025"})
        for (const char* name : {"Pad", "Knobs"})
            expected.push_back(std::string("event ") + name + " " + type);
    EXPECT_EQ(journal.lines, expected);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatcher RM CURR GROUP INDEX"), 2u);
    EXPECT_EQ(occurrences(text, "Dispatcher RTA STATE: 7024"), 1u);
}

TEST_F(ControllerRowsTest, DeletedControllerIsDisabledAndLeavesTheOscPortList)
{
    auto ports = [&]() {
        auto* list = dynamic_cast<ArrayList*>(d->getProperty(8006, nullptr));
        std::vector<int32_t> out;
        for (uint32_t i = 0; list && i < list->size(); ++i)
            out.push_back(static_cast<Integer*>(list->get(i))->getValue());
        return out;
    };
    dut.bind();
    EXPECT_EQ(ports(), std::vector<int32_t>{9000});
    handle(inDispatcher(7561, kTableUi, String::create(dut.mm, "Pad"), nullptr));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"disable Pad"});
    EXPECT_TRUE(ports().empty());
}

// --- broadcasts and pass-ons ---

TEST_F(EventsTableTest, AnalysisParameterChangeReachesTheEngineAsACopy)
{
    Peer engine(2, d);
    StandardCommand* change = inDispatcher(7020, kTableUi, nullptr, Integer::create(dut.mm, 5));
    handle(change);
    EXPECT_EQ(change->getTarget(), kTableHub); // the caller's event stays as it was
    dut.flush();
    engine.cycle();
    ASSERT_EQ(engine.received().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 7020u);
}

TEST_F(EventsTableTest, ModelNoticesGoOnToTheInterfaceFromTheirSender)
{
    Peer engine(2, d);
    Peer ui(9, d);
    for (uint32_t type : {1102u, 1010u, 1202u}) {
        engine.bind();
        engine.domain->postEvent(
            ModelEditedMessage::create(engine.mm, type, 0, kTableEngine, kTableHub, EntityId{2, 4, 1, 1}, nullptr, nullptr));
        engine.cycle();
    }
    d->runCycle();
    ui.cycle();
    ASSERT_EQ(ui.received().size(), 3u);
    const uint32_t expected[] = {1102, 1010, 1202};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ui.received()[i].type, expected[i]);
        EXPECT_EQ(ui.received()[i].source, kTableEngine);
    }
    EXPECT_NE(logs.take().find("Dispatcher, kAddGroup, event:"), std::string::npos);
}

TEST_F(EventsTableTest, AddedSessionReachesTheInterfaceWithAnEmptyListInPlaceOfTheSession)
{
    Peer engine(2, d);
    KeepingPeer ui(9, d);
    engine.bind();
    engine.domain->postEvent(
        ModelEditCommand::create1002(engine.mm, kTableEngine, kTableHub, String::create(engine.mm, "the session"), 77));
    engine.domain->postEvent(ModelEditedMessage::create(engine.mm, 1002, 5, kTableEngine, kTableHub, EntityId{2, 4, 1, 1},
                                                        String::create(engine.mm, "Song"), nullptr));
    engine.cycle();
    d->runCycle();
    ui.cycle();
    ASSERT_EQ(ui.kept().size(), 2u);

    auto* command = dynamic_cast<ModelEditCommand*>(ui.kept()[0]);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getType(), 1002u);
    EXPECT_EQ(command->getSource(), kTableEngine);
    EXPECT_EQ(command->getValue(), 77u);
    auto* stand = dynamic_cast<ArrayList*>(command->getModelObject());
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->size(), 0u);

    auto* notice = dynamic_cast<ModelEditedMessage*>(ui.kept()[1]);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getModelId(), (EntityId{2, 4, 1, 1}));
    auto* name = dynamic_cast<String*>(notice->getName());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->getChars(), "Song");
    auto* list = dynamic_cast<ArrayList*>(notice->getList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 0u);

    handle(inDispatcher(1002, kTableEngine, nullptr, nullptr));
    EXPECT_EQ(occurrences(logs.take(), "event 1002 is neither"), 1u);
}

// --- the AU helper's round trips ---

enum class Outcome { kToSender, kToInterface, kReleased };

struct RelayCase {
    uint32_t request;
    uint32_t reply;
    int32_t flags; // the first payload's Integer; < 0 for none
    Outcome outcome;
};

class AuRelayTest : public EventsTableTest, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(AuRelayTest, RequestGoesThroughTheHelperAndItsAnswerWhereItBelongs)
{
    const RelayCase c = GetParam();
    Peer engine(2, d);
    Peer ui(9, d);
    ReplyingHelper helper(d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue());
    sendWith(engine, c.request, [&](MemoryManager* mm, Object** first, Object**) {
        if (c.flags >= 0)
            *first = Integer::create(mm, c.flags);
    });
    d->runCycle();
    const uint32_t pendingShutdowns = c.request == 9016 ? 1 : 0;
    EXPECT_EQ(d->getPendingAuShutdowns()->size(), pendingShutdowns);
    ASSERT_EQ(helper.handleDomainEvents(), 1u);
    EXPECT_EQ(helper.seen, std::vector<uint32_t>{c.request});
    d->runCycle();
    engine.cycle();
    ui.cycle();
    EXPECT_EQ(d->getPendingAuShutdowns()->size(), 0u);
    std::vector<Delivered>& answered = c.outcome == Outcome::kToSender ? engine.received() : ui.received();
    std::vector<Delivered>& untouched = c.outcome == Outcome::kToSender ? ui.received() : engine.received();
    EXPECT_TRUE(untouched.empty());
    if (c.outcome == Outcome::kReleased) {
        EXPECT_TRUE(answered.empty());
        return;
    }
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].type, c.reply);
    EXPECT_EQ(answered[0].source, kTableHub);
}

INSTANTIATE_TEST_SUITE_P(Rows, AuRelayTest,
                         ::testing::Values(RelayCase{9011, 9012, -1, Outcome::kToSender},
                                           RelayCase{9001, 9013, -1, Outcome::kToSender},
                                           RelayCase{9014, 9015, -1, Outcome::kReleased},
                                           RelayCase{9023, 9024, -1, Outcome::kReleased},
                                           RelayCase{1027, 1028, -1, Outcome::kToSender},
                                           RelayCase{1038, 1039, -1, Outcome::kToInterface},
                                           RelayCase{9016, 9017, 3, Outcome::kToSender},
                                           RelayCase{9016, 9017, 2, Outcome::kReleased}));

// An answer nobody waits for leaves no reference of the dispatcher's behind (neither the one
// taken for the helper nor the pending shut-down list's).
TEST_F(EventsTableTest, ReleasedAnswersDropEveryReferenceTheDispatcherTook)
{
    ReplyingHelper helper(d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue());
    for (uint32_t request : {9014u, 9023u, 9016u}) {
        StandardCommand* event = inDispatcher(request, kTableEngine, Integer::create(dut.mm, 2), nullptr);
        event->retain();
        handle(event);
        dut.flush();
        ASSERT_EQ(helper.handleDomainEvents(), 1u);
        d->runCycle();
        EXPECT_EQ(event->getRefCount(), 1u) << request;
        dut.bind();
        event->release();
    }
    EXPECT_EQ(d->getPendingAuShutdowns()->size(), 0u);
}

TEST_F(EventsTableTest, HelperQueueRefusalDropsTheShutdownFromThePendingList)
{
    // Fill the send queue: the helper is not serving.
    dut.bind();
    AtomicQueue* queue = d->getAuHelperSendQueue();
    StandardCommand* filler = inDispatcher(9001, kTableEngine, nullptr, nullptr);
    uint32_t added = 0;
    while (queue->addRaw(filler) == AtomicQueue::kOk)
        ++added;
    ASSERT_GT(added, 0u);
    handle(inDispatcher(9016, kTableEngine, nullptr, nullptr));
    EXPECT_EQ(d->getPendingAuShutdowns()->size(), 0u);
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher : kShutdownAu, the AU helper queue is full"), 1u);
    // Empty it again raw, so nothing on it outlives the filler.
    Object* item = nullptr;
    queue->refill();
    while (queue->removeRaw(&item) == AtomicQueue::kOk) {
    }
}

// --- sample buffers ---

ParamValueArray* bufferRequest(MemoryManager* mm, int32_t frames, int32_t channels, int32_t fraction)
{
    ParamValueArray* values = ParamValueArray::create(mm, 8);
    for (int32_t v : {0, frames, channels, 0, fraction})
        values->addInt(v);
    return values;
}

// The buffer comes back in the second payload of the kept answer (the request's array stays
// the first); it is taken out and ended here, as the dispatcher does when it is handed back.
template <class B>
B* takeBuffer(KeepingPeer& peer, size_t index, MediaBuffer** owned)
{
    peer.bind();
    auto* answer = dynamic_cast<StandardCommand*>(peer.kept().at(index));
    if (answer) {
        EXPECT_NE(dynamic_cast<ParamValueArray*>(answer->getArgObject()), nullptr);
    }
    auto* buffer = answer ? dynamic_cast<B*>(answer->getValueObject()) : nullptr;
    *owned = buffer;
    return buffer;
}

void endBuffer(KeepingPeer& peer, size_t index, MediaBuffer* buffer)
{
    peer.bind();
    static_cast<StandardCommand*>(peer.kept().at(index))->setValueObject(nullptr);
    if (buffer)
        buffer->destroy();
}

class NgBufferTest : public EventsTableTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(NgBufferTest, BufferComesBackWithAMultiplyBufferOnlyForFractionsFrom2To32)
{
    const int32_t fraction = GetParam();
    KeepingPeer engine(2, d);
    sendWith(engine, 1731, [&](MemoryManager* mm, Object** first, Object**) {
        *first = bufferRequest(mm, 10000, 2, fraction);
    });
    d->runCycle();
    engine.cycle();
    ASSERT_EQ(engine.kept().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 1731u);
    EXPECT_EQ(engine.received()[0].source, kTableHub);
    MediaBuffer* owned = nullptr;
    auto* buffer = takeBuffer<MediaBufferAudioNg>(engine, 0, &owned);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->homeManager(), nullptr); // the general heap: it outlives every pool
    EXPECT_EQ(buffer->getCapacity(), 12288u);   // whole blocks of 4096 frames
    EXPECT_EQ(buffer->getNumChannels(), 2u);
    ASSERT_NE(buffer->getXfadeBuffer(), nullptr);
    EXPECT_EQ(buffer->getXfadeBuffer()->getCapacity(), 441000u);
    const bool multiplies = fraction >= 2 && fraction <= 32;
    if (multiplies) {
        ASSERT_NE(buffer->getMultiplyBuffer(), nullptr);
        EXPECT_EQ(buffer->getMultiplyBuffer()->getCapacity(), uint32_t(10000 / fraction));
        EXPECT_EQ(buffer->getMultiplyBuffer()->getNumChannels(), 2u);
    } else {
        EXPECT_EQ(buffer->getMultiplyBuffer(), nullptr);
    }
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatch kAllocNGSampleBuffer, nf: 10000 nc: 2 mbf: " + std::to_string(fraction)), 1u);
    EXPECT_EQ(occurrences(text, "multBuffFrac:"), multiplies ? 1u : 0u);
    endBuffer(engine, 0, owned);
}

INSTANTIATE_TEST_SUITE_P(Fractions, NgBufferTest, ::testing::Values(1, 2, 32, 33));

TEST_F(EventsTableTest, LoopMultiplyBufferComesBackAs1741)
{
    KeepingPeer engine(2, d);
    for (int32_t fraction : {4, 1}) {
        sendWith(engine, 1740, [&](MemoryManager* mm, Object** first, Object**) {
            *first = bufferRequest(mm, 8000, 1, fraction);
        });
    }
    d->runCycle();
    engine.cycle();
    ASSERT_EQ(engine.kept().size(), 2u);
    EXPECT_EQ(engine.received()[0].type, 1741u);
    EXPECT_EQ(engine.received()[1].type, 1741u);
    MediaBuffer* owned = nullptr;
    auto* buffer = takeBuffer<MediaBufferAudio>(engine, 0, &owned);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->homeManager(), nullptr);
    EXPECT_EQ(buffer->getCapacity(), 2000u);
    EXPECT_EQ(buffer->getNumChannels(), 1u);
    // Without a multiply fraction the request's own numbers come back, and no buffer.
    auto* unchanged = dynamic_cast<StandardCommand*>(engine.kept()[1]);
    EXPECT_NE(dynamic_cast<ParamValueArray*>(unchanged->getArgObject()), nullptr);
    EXPECT_EQ(unchanged->getValueObject(), nullptr);
    endBuffer(engine, 0, owned);
}

TEST_F(EventsTableTest, BufferRequestsWithoutUsableNumbersAreNotAnswered)
{
    Peer engine(2, d);
    send(engine, 1731, nullptr, nullptr);
    sendWith(engine, 1731, [](MemoryManager* mm, Object** first, Object**) { *first = Integer::create(mm, 3); });
    sendWith(engine, 1740, [](MemoryManager* mm, Object** first, Object**) {
        *first = bufferRequest(mm, 0, 2, 4);
    });
    sendWith(engine, 1731, [](MemoryManager* mm, Object** first, Object**) {
        *first = bufferRequest(mm, 4096, 13, 1);
    });
    d->runCycle();
    engine.cycle();
    EXPECT_TRUE(engine.received().empty());
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "payload is missing, not a ParamValueArray"), 1u);
    EXPECT_EQ(occurrences(text, "payload is of another class, not a ParamValueArray"), 1u);
    EXPECT_EQ(occurrences(text, "no buffer made"), 2u);
}

// --- sibling domains ---

TEST_F(EventsTableTest, SiblingsAreRecordedOnBothConnections)
{
    Peer engine(25, d);
    Peer ui(61, d);
    sendWith(engine, 8506, [](MemoryManager* mm, Object**, Object** second) { *second = Integer::create(mm, 61); });
    d->runCycle();
    EXPECT_EQ(d->getConnection(25)->getSiblingDomainId(), 61u);
    EXPECT_EQ(d->getConnection(61)->getSiblingDomainId(), 25u);
    logs.take();
    sendWith(engine, 8506, [](MemoryManager* mm, Object**, Object** second) { *second = Integer::create(mm, 44); });
    d->runCycle();
    EXPECT_EQ(d->getConnection(25)->getSiblingDomainId(), 44u);
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.setDomainSibling, domId: 44 NO DOMAIN FOUND!"), 1u);
}

// Two domains the test does not own: the tear-down ends them and their memory managers.
struct SiblingPair {
    explicit SiblingPair(Dispatcher* d)
    {
        for (uint32_t i = 0; i < 2; ++i) {
            Domain::setCurrentDomain(nullptr);
            MemoryManager* mm = newManager(1u << 20);
            domains[i] = PeerDomain::make(mm, ids[i]);
            Domain::setCurrentDomain(domains[i]);
            domains[i]->connectAsPrimaryToDomain(d, 0, 0);
            domains[i]->drainAutoreleasePool();
        }
        // The engine side makes the pair's connection.
        Domain::setCurrentDomain(domains[0]);
        domains[0]->connectAsPrimaryToDomain(domains[1], 0, 0);
        domains[0]->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
    }
    const uint32_t ids[2] = {25, 61};
    PeerDomain* domains[2] = {};
};

TEST_F(EventsTableTest, SiblingTearDownEndsBothDomainsAndTheirConnections)
{
    SiblingPair pair(d);
    ASSERT_NE(d->getConnection(25), nullptr);
    ASSERT_NE(d->getConnection(61), nullptr);
    const uint32_t before = d->getNumConnections();
    handle(inDispatcher(8507, kTableHub, Integer::create(dut.mm, 25), Integer::create(dut.mm, 61)));
    EXPECT_EQ(d->getConnection(25), nullptr);
    EXPECT_EQ(d->getConnection(61), nullptr);
    EXPECT_EQ(d->getNumConnections(), before - 2);
    EXPECT_EQ(Domain::getCurrentDomain(), d);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "@@@ Dispatcher.shutdownSiblingDomains: 25 and 61, DONE"), 1u);
    EXPECT_EQ(occurrences(text, "@.. disconnect, primary: 25 other: 61 primary is engine: 1"), 1u);
}

TEST_F(EventsTableTest, SiblingTearDownAskedThroughAConnectionRunsAfterTheDrainInTheSameCycle)
{
    Peer ui(9, d);
    SiblingPair pair(d);
    sendWith(ui, 8507, [](MemoryManager* mm, Object** first, Object** second) {
        *first = Integer::create(mm, 25);
        *second = Integer::create(mm, 61);
    });
    d->runCycle();
    EXPECT_EQ(d->getConnection(25), nullptr);
    EXPECT_EQ(d->getConnection(61), nullptr);
    EXPECT_NE(d->getConnection(9), nullptr);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "after it, from the pending list"), 1u);
    EXPECT_EQ(occurrences(text, "shutdownSiblingDomains: 25 and 61, DONE"), 1u);
}

TEST_F(EventsTableTest, SiblingTearDownOfAnUnknownDomainChangesNothing)
{
    Peer engine(25, d);
    handle(inDispatcher(8507, kTableHub, Integer::create(dut.mm, 25), Integer::create(dut.mm, 47)));
    EXPECT_NE(d->getConnection(25), nullptr);
    EXPECT_EQ(occurrences(logs.take(), "NO DOMAIN FOUND for domId: 47"), 1u);
}

// --- connects asked for by another domain ---

// A second domain asks the dispatcher to connect to a third. The request is handled in the
// drain; the connect happens right after it, in the same cycle, and the new connection works.
// What the drain handles after the request still sees the connections as they were: a setting
// sent on to every engine domain in the same drain does not reach the third domain.
TEST_F(EventsTableTest, ConnectAskedDuringTheDrainIsMadeRightAfterItAndWorks)
{
    Peer asker(25, d);
    Peer third(30);
    asker.bind();
    asker.domain->postEvent(StandardCommand::create(asker.mm, domainEid(25), kTableHub, 8510, Integer::create(asker.mm, 1),
                                                    PointerWrapper::create(asker.mm, third.domain)));
    asker.domain->postEvent(ostrel_event::PropertyCommand::createSet(asker.mm, domainEid(25), kTableHub, 6025, nullptr,
                                                                     Integer::create(asker.mm, 1)));
    asker.cycle();
    EXPECT_EQ(d->getConnection(30), nullptr);
    d->runCycle();
    EXPECT_EQ(d->getQueuedConnectCount(), 0u);
    DomainConnection* connection = d->getConnection(30);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->getPrimaryDomain(), d);
    EXPECT_NE(connection->getBackdoorInQueue(), nullptr); // an engine id: back-door queues too
    EXPECT_EQ(occurrences(logs.take(), "targDom: "), 1u);
    asker.cycle();
    third.cycle();
    ASSERT_EQ(asker.received().size(), 1u);
    EXPECT_EQ(asker.received()[0].type, 3004u);
    EXPECT_TRUE(third.received().empty());

    dut.bind();
    d->postEvent(StandardMessage::create(dut.mm, 4711, kTableHub, domainEid(30), nullptr, nullptr));
    dut.flush();
    third.cycle();
    ASSERT_EQ(third.received().size(), 1u);
    EXPECT_EQ(third.received()[0].type, 4711u);
    third.bind();
    third.domain->postEvent(StandardMessage::create(third.mm, 111, domainEid(30), kTableHub, nullptr, nullptr));
    third.cycle();
    d->runCycle();
    EXPECT_EQ(logs.take().find("no event handler"), std::string::npos);

    dut.bind();
    d->disconnectAsPrimaryToDomain(third.domain);
}

TEST_F(EventsTableTest, ConnectRequestWaitsUntilTheQueueIsServed)
{
    Peer third(44);
    handle(inDispatcher(8510, EntityId{25, 0, 1, 1}, Integer::create(dut.mm, 0),
                        PointerWrapper::create(dut.mm, third.domain)));
    EXPECT_EQ(d->getQueuedConnectCount(), 1u);
    EXPECT_EQ(d->getConnection(44), nullptr);
    dut.bind();
    d->connectQueuedDomains();
    ASSERT_NE(d->getConnection(44), nullptr);
    // Asked again while connected: refused, the connection stays as it is.
    DomainConnection* connection = d->getConnection(44);
    handle(inDispatcher(8510, EntityId{25, 0, 1, 1}, Integer::create(dut.mm, 0),
                        PointerWrapper::create(dut.mm, third.domain)));
    dut.bind();
    d->connectQueuedDomains();
    EXPECT_EQ(d->getConnection(44), connection);
    EXPECT_EQ(occurrences(logs.take(), "connect to domain 44: connected already"), 1u);
    d->disconnectAsPrimaryToDomain(third.domain);
}

TEST_F(EventsTableTest, ConnectRequestWithoutATargetIsDroppedWithOneLine)
{
    handle(inDispatcher(8510, EntityId{25, 0, 1, 1}, Integer::create(dut.mm, 0), PointerWrapper::create(dut.mm, nullptr)));
    handle(inDispatcher(8510, EntityId{25, 0, 1, 1}, Integer::create(dut.mm, 0), Integer::create(dut.mm, 3)));
    EXPECT_EQ(d->getQueuedConnectCount(), 0u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "connect as primary without a target domain"), 1u);
    EXPECT_EQ(occurrences(text, "not a PointerWrapper"), 1u);
}

// --- properties ---

class PropertiesTest : public EventsTableTest {
protected:
    // Devices with ids that name no hardware, chosen as the current ones by preference.
    void addDevices()
    {
        dut.bind();
        auto add = [&](HashMap* map, uint32_t id, const char* name, uint32_t in, uint32_t out) {
            String* key = String::create(dut.mm, name);
            map->set(key, AudioDeviceInfo::create(dut.mm, id, key, in, out));
        };
        add(d->getAudioInputs(), 10001, "Test In", 1, 0);
        add(d->getAudioOutputs(), 10002, "Test Out", 0, 1);
        add(d->getAudioOutputs(), 10003, "Another Out", 0, 1);
        add(d->getAudioOutputs(), 10004, "Quiet", 1, 0);
        UserPrefs* prefs = UserPrefs::create(dut.mm);
        prefs->setAudioInputDevice(String::create(dut.mm, "Test In"));
        prefs->setAudioOutputDevice(String::create(dut.mm, "Test Out"));
        d->setUserPrefs(prefs);
        d->setAudioIODeviceIds();
    }
    AudioDeviceInfo* mapEntry(HashMap* map, const char* name)
    {
        return AudioDeviceInfo::cast(map->get(String::create(dut.mm, name)));
    }
};

TEST_F(PropertiesTest, InputDeviceIsAnsweredWithACopyOfItsOwn)
{
    dut.bind();
    EXPECT_EQ(d->getProperty(6019, nullptr), nullptr);
    addDevices();
    auto* answer = dynamic_cast<AudioDeviceInfo*>(d->getProperty(6019, nullptr));
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer, mapEntry(d->getAudioInputs(), "Test In"));
    EXPECT_EQ(answer->getDeviceId(), 10001u);
    ASSERT_NE(answer->getDeviceName(), nullptr);
    EXPECT_STREQ(answer->getDeviceName()->getChars(), "Test In");
}

TEST_F(PropertiesTest, MasterSetUpIsACopyNamingTheDevicesInUse)
{
    addDevices();
    dut.bind();
    auto* held = ostrel_model::PatchbaySpec::create(dut.mm, 3);
    d->setMasterPatchbaySpec(held);
    auto* answer = dynamic_cast<ostrel_model::PatchbaySpec*>(d->getProperty(6004, nullptr));
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer, held);
    EXPECT_EQ(held->getInputDeviceName(), nullptr);
    ASSERT_NE(answer->getInputDeviceName(), nullptr);
    ASSERT_NE(answer->getOutputDeviceName(), nullptr);
    EXPECT_STREQ(answer->getInputDeviceName()->getChars(), "Test In");
    EXPECT_STREQ(answer->getOutputDeviceName()->getChars(), "Test Out");
}

TEST_F(PropertiesTest, OutputDeviceListHoldsCopiesOfTheOutputsByName)
{
    addDevices();
    dut.bind();
    auto* list = dynamic_cast<ArrayList*>(d->getProperty(6024, nullptr));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    const char* names[] = {"Another Out", "Test Out"};
    for (uint32_t i = 0; i < 2; ++i) {
        auto* info = AudioDeviceInfo::cast(list->get(i));
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->getDeviceName(), nullptr);
        EXPECT_STREQ(info->getDeviceName()->getChars(), names[i]);
        EXPECT_NE(info, mapEntry(d->getAudioOutputs(), names[i]));
    }
}

TEST_F(PropertiesTest, StackTemplateNamesAreSortedPerGroupType)
{
    dut.bind();
    for (const char* name : {"Zeta", "Alpha", "Mid"}) {
        ostrel_model::Group* group = ostrel_model::Group::create(dut.mm, String::create(dut.mm, name));
        group->setGroupType(name[0] == 'M' ? 3 : 2);
        d->addStackTemplate(group);
    }
    auto namesOf = [&](Object* args) {
        std::vector<std::string> out;
        auto* list = dynamic_cast<ArrayList*>(d->getProperty(6009, args));
        for (uint32_t i = 0; list && i < list->size(); ++i)
            out.push_back(static_cast<String*>(list->get(i))->getChars());
        return out;
    };
    EXPECT_EQ(namesOf(Integer::create(dut.mm, 2)), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_EQ(namesOf(Integer::create(dut.mm, 3)), std::vector<std::string>{"Mid"});
    auto* none = dynamic_cast<ArrayList*>(d->getProperty(6009, Integer::create(dut.mm, 7)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->size(), 0u);
    logs.take();
    EXPECT_EQ(d->getProperty(6009, String::create(dut.mm, "2")), nullptr);
    EXPECT_EQ(occurrences(logs.take(), "the argument is not an Integer group type"), 1u);
}

TEST_F(PropertiesTest, MidiEndpointListsAreCopiesWithOwnEndpointsFirst)
{
    dut.bind();
    HashMap* maps[] = {d->getMidiSources(), d->getMidiDestinations()};
    for (HashMap* map : maps)
        for (const char* name : {"Zed Keys", "Alpha Pad", "Cadmora Out"}) {
            auto* endpoint = ostrel_model::MidiEndpoint::create(dut.mm);
            String* key = String::create(dut.mm, name);
            endpoint->setName(key);
            endpoint->setVirtual(name[0] == 'C' ? 1 : 0);
            map->set(key, endpoint);
        }
    const uint32_t ids[] = {6012, 6013};
    for (uint32_t k = 0; k < 2; ++k) {
        auto* list = dynamic_cast<ArrayList*>(d->getProperty(ids[k], nullptr));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 3u);
        const char* order[] = {"Cadmora Out", "Alpha Pad", "Zed Keys"};
        for (uint32_t i = 0; i < 3; ++i) {
            auto* endpoint = dynamic_cast<ostrel_model::MidiEndpoint*>(list->get(i));
            ASSERT_NE(endpoint, nullptr);
            EXPECT_STREQ(endpoint->getNameCStr(), order[i]) << ids[k];
            EXPECT_NE(endpoint, maps[k]->get(String::create(dut.mm, order[i])));
        }
    }
}

TEST_F(PropertiesTest, SchedulerSettingsGoOnToTheEngineDomains)
{
    Peer engine(25, d);
    const struct {
        uint32_t id;
        const char* line;
    } cases[] = {{6025, "Dispatcher, set enable scheduler: 1"},
                 {6029, "Dispatch, scheduler auto adjust: 1"},
                 {6030, "Dispatch, scheduler FINE adjust: 1"}};
    for (const auto& c : cases) {
        dut.bind();
        d->setProperty(c.id, Integer::create(dut.mm, 1), nullptr);
        EXPECT_EQ(occurrences(logs.take(), c.line), 1u) << c.id;
    }
    dut.flush();
    engine.cycle();
    ASSERT_EQ(engine.received().size(), 3u);
    for (const Delivered& r : engine.received()) {
        EXPECT_EQ(r.type, 3004u);
        EXPECT_EQ(r.source, kTableHub);
    }
}

TEST_F(PropertiesTest, SchedulerDeviceIdIsStoredOnlyWhenItChanges)
{
    dut.bind();
    d->setProperty(6026, Integer::create(dut.mm, 5), nullptr);
    EXPECT_EQ(d->getMidiSchedulingDeviceId(), 5);
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher, set scheduler dev id: 5"), 1u);
    d->setProperty(6026, Integer::create(dut.mm, 5), nullptr);
    EXPECT_EQ(d->getMidiSchedulingDeviceId(), 5);
    EXPECT_EQ(logs.take(), "");
    d->setProperty(6026, String::create(dut.mm, "6"), nullptr);
    EXPECT_EQ(d->getMidiSchedulingDeviceId(), 5);
    EXPECT_EQ(occurrences(logs.take(), "set property 6026: the value is of another class"), 1u);
}

} // namespace
} // namespace ostrel_engine_test
