#include "DomainFixture.h"

#include "base/AtomicQueue.h"
#include "base/DomainConnection.h"
#include "base/EventQueue.h"
#include "base/Logger.h"
#include "base/MemoryPool2.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::idOf;
using ostrel_test::LogCapture;
using ostrel_test::Recorder;
using ostrel_test::runCycle;
using ostrel_test::TestDomain;

namespace {

class PausableDomain : public Domain {
public:
    uint32_t paused = 0;
    uint32_t isInboundPaused() override { return paused; }
};

Command* commandTo(Domain* from, const EntityId& target, uint32_t type, uint64_t value = 0)
{
    return Command::create(from->getMemoryManager(), from->getEntityId(), target, type, value);
}

// Connects its own domain to `peer` when told to, as the hub does on request: from inside
// the drain of its domain.
class Connector : public Entity {
public:
    static Connector* make(MemoryManager* mm, Domain* peer)
    {
        Connector* c = Object::construct<Connector>(mm);
        c->initWithScope(0, 7);
        c->peer = peer;
        return c;
    }
    void handleEvent(Event*, uint64_t*, uint64_t*) override
    {
        connected = getDomain()->connectAsPrimaryToDomain(peer, 1, 1);
    }
    Domain* peer = nullptr;
    bool connected = false;
};

// Records the values of the commands it handles; one of type `barrier` it first offers to
// its domain to wait behind the other in-queues.
class DomainTestOrderedSink : public Entity {
public:
    static constexpr uint32_t kBarrier = 1006;
    static DomainTestOrderedSink* make(MemoryManager* mm)
    {
        DomainTestOrderedSink* s = Object::construct<DomainTestOrderedSink>(mm);
        s->initWithScope(0, 7);
        return s;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        if (event->getType() == kBarrier && getDomain()->deferBehindOtherInbound(event)) {
            ++deferred;
            return;
        }
        if (auto* c = dynamic_cast<Command*>(event))
            values.push_back(c->getValue());
    }
    void deInit() override
    {
        values.~vector();
        new (&values) std::vector<uint64_t>();
        Entity::deInit();
    }
    std::vector<uint64_t> values;
    uint32_t deferred = 0;
};

} // namespace

TEST(DomainTest, FreshDomainHasItsOwnEntityAndDefaults)
{
    LogCapture logs;
    TestDomain d(2);
    EXPECT_EQ(d.domain->getEntity(EntityId{2, 0, 1, 1}), d.domain);
    EXPECT_EQ(d.domain->getDomainState(), 2u);
    EXPECT_EQ(d.domain->getMaxEventsPerCycle(), 1000u);
    EXPECT_EQ(d.domain->getLogLevel(), 3u);
    EXPECT_EQ(d.domain->getNumConnections(), 0u);
}

TEST(DomainTest, LocalDeliveryHappensInsideSendEvent)
{
    LogCapture logs;
    TestDomain engine(2);
    Recorder* r = Recorder::make(engine.mm, 7);
    engine.domain->sendEvent(commandTo(engine.domain, idOf(r), 2001, 5), 2);
    ASSERT_EQ(r->types.size(), 1u);
    EXPECT_EQ(r->values[0], 5u);
}

TEST(DomainTest, ConnectWithServiceAndBackdoor)
{
    LogCapture logs;
    TestDomain hub(1), engine(2);
    ASSERT_TRUE(hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1));
    EXPECT_EQ(hub.domain->getNumConnections(), 1u);
    EXPECT_EQ(engine.domain->getNumConnections(), 1u);
    DomainConnection* a = hub.domain->getConnection(2);
    DomainConnection* b = engine.domain->getConnection(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getPeerConnection(), b);
    EXPECT_EQ(a->getInQueue(), b->getOutQueue());
    EXPECT_NE(a->getBackdoorInQueue(), nullptr);
    EXPECT_EQ(a->getBackdoorOutQueue(), b->getBackdoorInQueue());
    EXPECT_NE(hub.mm->memoryQueueToRead(2), nullptr);
    EXPECT_EQ(engine.mm->memoryQueueForDomain(1), hub.mm->memoryQueueToRead(2));
    // The hub runs the engine's service step: the engine's pools get topped up.
    MemoryPool2* pool = engine.mm->poolForSize(3000);
    hub.bind();
    hub.domain->serviceStep();
    EXPECT_EQ(pool->getNumChunks(), 1u);

    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
    EXPECT_EQ(hub.domain->getNumConnections(), 0u);
    EXPECT_EQ(engine.domain->getNumConnections(), 0u);
    EXPECT_EQ(hub.mm->memoryQueueToRead(2), nullptr);
    EXPECT_EQ(engine.mm->memoryQueueForDomain(1), nullptr);
}

TEST(DomainTest, RemoteDeliveryInTheReceiversNextCycle)
{
    LogCapture logs;
    ostrel_test::EngineLink link(9);
    TestDomain& ui = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;

    ui.bind();
    ui.domain->sendEvent(commandTo(ui.domain, idOf(r), 2001, 42), 2);
    EXPECT_TRUE(r->types.empty());
    runCycle(engine);
    EXPECT_TRUE(r->types.empty()); // still on the sender's outbound list
    runCycle(ui);
    runCycle(engine);
    ASSERT_EQ(r->types.size(), 1u);
    EXPECT_EQ(r->values[0], 42u);
}

TEST(DomainTest, RouteViaHubForwardsThroughDomainOne)
{
    LogCapture logs;
    TestDomain ui(9), hub(1), engine(2);
    ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
    hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
    ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
    engine.bind();
    Recorder* r = Recorder::make(engine.mm, 7);
    r->retain();

    ui.domain->setRouteViaHub(1);
    ui.bind();
    ui.domain->sendEvent(commandTo(ui.domain, idOf(r), 2001, 1), 2);
    EXPECT_EQ(ui.domain->getConnection(1)->outboundCount(), 1u);
    EXPECT_EQ(ui.domain->getConnection(2)->outboundCount(), 0u);
    runCycle(ui);
    runCycle(engine);
    EXPECT_TRUE(r->types.empty());
    runCycle(hub); // adopts and queues it for the engine
    runCycle(engine);
    EXPECT_EQ(r->types.size(), 1u);

    ui.domain->setRouteViaHub(0);
    ui.bind();
    ui.domain->sendEvent(commandTo(ui.domain, idOf(r), 2001, 2), 2);
    EXPECT_EQ(ui.domain->getConnection(2)->outboundCount(), 1u);
    runCycle(ui);
    runCycle(engine);
    EXPECT_EQ(r->types.size(), 2u);

    // The hub itself always sends direct.
    hub.domain->setRouteViaHub(1);
    hub.bind();
    hub.domain->sendEvent(commandTo(hub.domain, idOf(r), 2001, 3), 2);
    EXPECT_EQ(hub.domain->getConnection(2)->outboundCount(), 1u);
    runCycle(hub);
    runCycle(engine);
    EXPECT_EQ(r->types.size(), 3u);
    engine.bind();
    r->release();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
    ui.domain->disconnectAsPrimaryToDomain(hub.domain);
}

TEST(DomainTest, UnreachableDomainIsLoggedAndTheEventFreed)
{
    LogCapture logs;
    TestDomain engine(2);
    logs.take();
    Command* c = commandTo(engine.domain, EntityId{5, 0, 1, 1}, 4001);
    engine.domain->sendEvent(c, 5);
    EXPECT_NE(logs.take().find("Invalid sendEvent target domain: 5 this domain: 2"), std::string::npos);
    EXPECT_EQ(c->getRefCount(), 1u); // only the pool's reference: freed at the drain
}

TEST(DomainTest, PerCycleCapKeepsTheRestInOrder)
{
    LogCapture logs;
    ostrel_test::EngineLink link(1);
    TestDomain& dispatcher = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;
    engine.domain->setMaxEventsPerCycle(3);
    dispatcher.bind();
    for (uint64_t i = 0; i < 10; ++i)
        dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, i), 2);
    runCycle(dispatcher);
    const size_t expected[] = {3, 6, 9, 10};
    for (size_t cycle = 0; cycle < 4; ++cycle) {
        runCycle(engine);
        EXPECT_EQ(r->values.size(), expected[cycle]) << "cycle " << cycle;
    }
    for (uint64_t i = 0; i < r->values.size(); ++i)
        EXPECT_EQ(r->values[i], i);
    EXPECT_EQ(engine.domain->getLastInboundCount(), 1u);
}

// A drain that finds nothing sent returns without walking the connections; whatever comes
// after it, through the front or the back door, or while another thread holds the domain's
// mutex (the drain then skips its turn), is handed over at the next drain that runs.
TEST(DomainTest, EventsSentAfterIdleDrainsArriveAtTheNextDrain)
{
    LogCapture logs;
    TestDomain dispatcher(1), engine(2);
    dispatcher.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
    engine.bind();
    Recorder* r = Recorder::make(engine.mm, 7);
    r->retain();
    for (int i = 0; i < 3; ++i)
        runCycle(engine);

    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, 1), 2);
    runCycle(dispatcher);
    runCycle(engine);
    EXPECT_EQ(r->values, (std::vector<uint64_t>{1}));
    runCycle(engine);

    dispatcher.bind();
    dispatcher.domain->sendBackdoorEvent(commandTo(dispatcher.domain, idOf(r), 2002, 2), 2);
    runCycle(dispatcher);
    runCycle(engine);
    EXPECT_EQ(r->values, (std::vector<uint64_t>{1, 2}));

    // Sent while the mutex is held elsewhere: the drain that cannot take it leaves the event
    // for the next one.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        engine.domain->takeMutex(true);
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
        engine.domain->giveMutex();
        stage.store(3);
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, 3), 2);
    runCycle(dispatcher);
    runCycle(engine);
    EXPECT_EQ(r->values.size(), 2u) << "the drain skipped its turn";
    stage.store(2);
    while (stage.load() != 3)
        std::this_thread::yield();
    holder.join();
    runCycle(engine);
    EXPECT_EQ(r->values, (std::vector<uint64_t>{1, 2, 3}));

    engine.bind();
    r->release();
    dispatcher.domain->disconnectAsPrimaryToDomain(engine.domain);
}

// A queue handed to a one-way connection need not name the domain that drains it as its
// peer; it then tells that domain nothing, and the domain walks its connections every drain.
TEST(DomainTest, AnInQueueThatDoesNotTellItsDomainIsStillDrained)
{
    LogCapture logs;
    TestDomain sender(9), engine(2);
    engine.bind();
    Recorder* r = Recorder::make(engine.mm, 7);
    r->retain();
    AtomicQueue* in = AtomicQueue::create(engine.mm, 16);
    AtomicQueue* out = AtomicQueue::create(engine.mm, 16);
    in->setOwnerDomain(sender.domain); // no peer: whichever domain takes the events adopts them
    ASSERT_TRUE(engine.domain->connectOneWayToDomain(7, in, out));
    for (int i = 0; i < 3; ++i)
        runCycle(engine);
    for (uint64_t v = 1; v <= 2; ++v) {
        sender.bind();
        ASSERT_EQ(in->add(commandTo(sender.domain, idOf(r), 2001, v)), EventQueue::kOk);
        runCycle(engine);
        EXPECT_EQ(r->values.size(), size_t(v));
    }
    EXPECT_EQ(r->values, (std::vector<uint64_t>{1, 2}));

    engine.bind();
    r->release();
}

// Events a full out-queue refused stay in the outbound list and go at a later flush though
// nothing new is sent, in order, before anything sent after them.
TEST(DomainTest, EventsKeptBackByAFullQueueGoAtALaterFlushWithNothingNewSent)
{
    LogCapture logs;
    ostrel_test::EngineLink link(1);
    TestDomain& dispatcher = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;
    const uint64_t total = Domain::kQueueCapacity + 5;
    dispatcher.bind();
    for (uint64_t i = 0; i < total; ++i)
        dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, i), 2);
    runCycle(dispatcher);
    EXPECT_EQ(dispatcher.domain->getConnection(2)->outboundCount(), 5u);
    for (int i = 0; i < 8; ++i)
        runCycle(engine);
    EXPECT_EQ(r->values.size(), size_t(Domain::kQueueCapacity));
    runCycle(dispatcher);
    EXPECT_EQ(dispatcher.domain->getConnection(2)->outboundCount(), 0u);
    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, total), 2);
    runCycle(dispatcher);
    runCycle(engine);
    ASSERT_EQ(r->values.size(), size_t(total + 1));
    for (uint64_t i = 0; i <= total; ++i)
        ASSERT_EQ(r->values[i], i);
}

TEST(DomainTest, PausedInboundKeepsEventsButServesTheBackdoor)
{
    LogCapture logs;
    TestDomain dispatcher(1);
    MemoryManager* mm = MemoryManager::create(1 << 20, true);
    auto* engine = Object::construct<PausableDomain>(mm);
    engine->initDomain(2, 0);
    dispatcher.domain->connectAsPrimaryToDomain(engine, 1, 1);
    Domain::setCurrentDomain(engine);
    Recorder* r = Recorder::make(mm, 7);
    r->retain();
    engine->paused = 1;

    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, 1), 2);
    dispatcher.domain->sendBackdoorEvent(commandTo(dispatcher.domain, idOf(r), 2002, 2), 2);
    runCycle(dispatcher);
    Domain::setCurrentDomain(engine);
    engine->processInboundEvents();
    ASSERT_EQ(r->types.size(), 1u);
    EXPECT_EQ(r->types[0], 2002u);
    engine->paused = 0;
    engine->processInboundEvents();
    ASSERT_EQ(r->types.size(), 2u);
    EXPECT_EQ(r->types[1], 2001u);

    r->release();
    engine->drainAutoreleasePool();
    dispatcher.domain->disconnectAsPrimaryToDomain(engine);
    Domain::setCurrentDomain(engine);
    engine->drainAutoreleasePool();
    engine->destroy();
    dispatcher.bind();
    dispatcher.drain();
    mm->destroy();
}

TEST(DomainTest, ConnectWaitsForAPeerInsideItsDrain)
{
    LogCapture logs;
    TestDomain hub(1), engine(2);
    std::atomic<bool> held{false};
    // The engine's drain holds its mutex for a while: the connection waits for it.
    std::thread drain([&] {
        std::lock_guard<std::mutex> lock(engine.domain->getMutex());
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    while (!held)
        std::this_thread::yield();
    hub.bind();
    EXPECT_TRUE(hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1));
    drain.join();
    EXPECT_NE(hub.domain->getConnection(2), nullptr);
    EXPECT_NE(engine.domain->getConnection(1), nullptr);
    EXPECT_EQ(logs.take().find("failed to lock"), std::string::npos);
    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
}

TEST(DomainTest, ConnectRequestedInsideTheHubsOwnDrain)
{
    LogCapture logs;
    TestDomain ui(9), hub(1), engine(2);
    ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
    hub.bind();
    Connector* connector = Connector::make(hub.mm, engine.domain);
    connector->retain();
    ui.bind();
    ui.domain->sendEvent(commandTo(ui.domain, idOf(connector), 8510), 1);
    runCycle(ui);
    runCycle(hub); // the handler runs while the hub's drain holds the hub's mutex
    EXPECT_TRUE(connector->connected);
    EXPECT_NE(hub.domain->getConnection(2), nullptr);
    EXPECT_NE(engine.domain->getConnection(1), nullptr);
    // The mutex is free again afterwards: the next drain takes it.
    EXPECT_TRUE(hub.domain->drainAutoreleasePool());
    connector->release();
    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
    ui.domain->disconnectAsPrimaryToDomain(hub.domain);
}

TEST(DomainTest, HeldMutexSkipsTheDrainAndLosesNothing)
{
    LogCapture logs;
    ostrel_test::EngineLink link(1);
    TestDomain& dispatcher = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;
    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, 1), 2);
    runCycle(dispatcher);
    {
        std::lock_guard<std::mutex> held(engine.domain->getMutex());
        std::thread([&] {
            Domain::setCurrentDomain(engine.domain);
            engine.domain->processInboundEvents();
            Domain::clearCurrentDomain(engine.domain);
        }).join();
    }
    EXPECT_TRUE(r->types.empty());
    runCycle(engine);
    EXPECT_EQ(r->types.size(), 1u);
}

TEST(DomainTest, FlushWaitsForASuccessfulDrain)
{
    LogCapture logs;
    ostrel_test::EngineLink link(1);
    TestDomain& dispatcher = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;
    dispatcher.bind();
    dispatcher.domain->sendEvent(commandTo(dispatcher.domain, idOf(r), 2001, 1), 2);
    {
        // A connection change holds the dispatcher's mutex: its drain is skipped, so the
        // event still belongs to its pool and must not cross yet.
        std::lock_guard<std::mutex> held(dispatcher.domain->getMutex());
        std::thread([&] {
            Domain::setCurrentDomain(dispatcher.domain);
            EXPECT_FALSE(dispatcher.domain->drainAutoreleasePool());
            dispatcher.domain->sendAllOutbound();
            Domain::clearCurrentDomain(dispatcher.domain);
        }).join();
    }
    logs.take();
    EXPECT_EQ(dispatcher.domain->getConnection(2)->outboundCount(), 1u);
    runCycle(dispatcher);
    EXPECT_EQ(logs.take().find("refCount is bad"), std::string::npos);
    EXPECT_EQ(dispatcher.domain->getConnection(2)->outboundCount(), 0u);
    runCycle(engine);
    EXPECT_EQ(r->types.size(), 1u);
}

TEST(DomainTest, MissingEntitiesAndUnforwardedBackdoor)
{
    LogCapture logs;
    TestDomain dispatcher(1), engine(2);
    dispatcher.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
    dispatcher.bind();
    Message* m = Message::create(dispatcher.mm, dispatcher.domain->getEntityId(), EntityId{2, 3, 4, 5}, 3001, 0);
    dispatcher.domain->sendEvent(m, 2);
    // A back-door event for a third domain is delivered locally, never forwarded.
    dispatcher.domain->sendBackdoorEvent(commandTo(dispatcher.domain, EntityId{9, 0, 1, 1}, 2001), 2);
    runCycle(dispatcher);
    logs.take();
    runCycle(engine);
    const std::string out = logs.take();
    EXPECT_NE(out.find("Missing entity for message, eventType: 3001 target: 2.3.4.5"), std::string::npos);
    EXPECT_NE(out.find("Directory.getEntity, invalid domain: 9"), std::string::npos);
    EXPECT_NE(out.find("Domain: 2, Missing entity for command: 2001 target id: 1"), std::string::npos);
    EXPECT_EQ(engine.domain->getConnection(9), nullptr);
    dispatcher.domain->disconnectAsPrimaryToDomain(engine.domain);
}

TEST(DomainTest, EventMemoryReturnsHome)
{
    LogCapture logs;
    ostrel_test::EngineLink link(9);
    TestDomain& ui = link.sender;
    TestDomain& engine = link.engine;
    Recorder* r = link.sink;
    ui.bind();
    MemoryPool2* commandPool = ui.mm->poolForSize(sizeof(Command));
    const uint32_t freed = commandPool->getNumFree();
    ui.domain->sendEvent(commandTo(ui.domain, idOf(r), 2001, 1), 2);
    runCycle(ui);
    runCycle(engine); // delivered, released into the engine's pool, freed at its drain
    runCycle(engine);
    EXPECT_EQ(commandPool->getNumFree(), freed);
    runCycle(ui); // the block comes home on the memory queue
    EXPECT_EQ(commandPool->getNumFree(), freed + 1);
}

TEST(DomainTest, UserMessages)
{
    LogCapture logs;
    TestDomain ui62(62), ui75(75), engine(2);
    engine.domain->connectAsPrimaryToDomain(ui62.domain, 0, 0);
    engine.domain->connectAsPrimaryToDomain(ui75.domain, 0, 0);
    EXPECT_EQ(engine.domain->findUiDomainId(), 62u);

    engine.bind();
    engine.domain->setLogLevel(5);
    logs.take();
    engine.domain->userWarn("quiet %d", 1);
    EXPECT_EQ(logs.take(), "");
    EXPECT_EQ(engine.domain->getConnection(62)->outboundCount(), 0u);

    engine.domain->userError("disk %s full", "/tmp");
    EXPECT_NE(logs.take().find("*** userError: disk /tmp full"), std::string::npos);
    EXPECT_EQ(engine.domain->getConnection(62)->outboundCount(), 1u);

    const std::string longFormat(600, 'x');
    engine.domain->userError("%s", longFormat.c_str()); // short format: shown
    EXPECT_EQ(engine.domain->getConnection(62)->outboundCount(), 2u);
    engine.domain->userError(longFormat.c_str()); // format over 511 characters: logged only
    EXPECT_EQ(engine.domain->getConnection(62)->outboundCount(), 2u);

    // The message arrives as a 107 with the text at the interface's own entity.
    struct Seen {
        static void handler(Domain*, Event* e, uint64_t*, uint64_t*, void* ctx)
        {
            auto* seen = static_cast<std::vector<std::string>*>(ctx);
            auto* m = dynamic_cast<StandardMessage*>(e);
            auto* text = m ? dynamic_cast<String*>(m->getValueObject()) : nullptr;
            seen->push_back(std::to_string(e->getType()) + ":" + (text ? text->getChars() : ""));
        }
    };
    std::vector<std::string> seen;
    ui62.domain->setEventHandler(Seen::handler, &seen);
    runCycle(engine);
    runCycle(ui62);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "107:disk /tmp full");

    // A domain with no interface yet holds its messages, in order, and sends them with its first
    // flush once one is connected.
    TestDomain alone(3);
    alone.bind();
    logs.take();
    alone.domain->userError("nobody %d", 1);
    alone.domain->userError("nobody %d", 2);
    EXPECT_EQ(logs.take().find("USR ERR FAILURE"), std::string::npos);
    EXPECT_EQ(alone.domain->getNumHeldUserMessages(), 2u);
    runCycle(alone);
    EXPECT_EQ(alone.domain->getNumHeldUserMessages(), 2u) << "no interface: still held";
    alone.domain->connectAsPrimaryToDomain(ui62.domain, 0, 0);
    seen.clear();
    runCycle(alone);
    EXPECT_EQ(alone.domain->getNumHeldUserMessages(), 0u);
    runCycle(ui62);
    EXPECT_EQ(seen, (std::vector<std::string>{"107:nobody 1", "107:nobody 2"}));
    alone.bind();
    alone.domain->disconnectAsPrimaryToDomain(ui62.domain);
    engine.bind();
    engine.domain->disconnectAsPrimaryToDomain(ui62.domain);
    engine.domain->disconnectAsPrimaryToDomain(ui75.domain);
}

// A run whose interface never comes holds a bounded number of messages; every one is logged.
TEST(DomainTest, HeldUserMessagesAreBounded)
{
    LogCapture logs;
    TestDomain lonely(4);
    lonely.bind();
    for (uint32_t i = 0; i < Domain::kMaxHeldUserMessages + 50; ++i)
        lonely.domain->userError("message %u", unsigned(i));
    EXPECT_EQ(lonely.domain->getNumHeldUserMessages(), Domain::kMaxHeldUserMessages);
    EXPECT_NE(logs.take().find("*** userError: message 249"), std::string::npos);
}

// The interface's own messages (a file it read itself) reach its handler; those raised or
// received before the handler is installed wait for it.
TEST(DomainTest, TheInterfacesOwnUserMessagesReachItsHandler)
{
    LogCapture logs;
    TestDomain ui(9), dispatcher(1);
    dispatcher.domain->connectAsPrimaryToDomain(ui.domain, 0, 0);
    ui.bind();
    ui.domain->setLogLevel(5);
    ui.domain->userError("the file %s cannot be read", "a.mid");
    dispatcher.bind();
    dispatcher.domain->userWarn("from the dispatcher");
    runCycle(dispatcher);
    runCycle(ui);
    EXPECT_EQ(ui.domain->getNumHeldUserMessages(), 2u);
    std::vector<std::string> seen;
    auto handler = [](Domain*, Event* e, uint64_t*, uint64_t*, void* ctx) {
        auto* m = dynamic_cast<StandardMessage*>(e);
        auto* text = m ? dynamic_cast<String*>(m->getValueObject()) : nullptr;
        static_cast<std::vector<std::string>*>(ctx)->push_back(std::to_string(e->getType()) + ":" +
                                                               (text ? text->getChars() : ""));
    };
    ui.bind();
    ui.domain->setEventHandler(handler, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"107:the file a.mid cannot be read", "106:from the dispatcher"}));
    EXPECT_EQ(ui.domain->getNumHeldUserMessages(), 0u);
    ui.domain->userError("now %d", 3);
    EXPECT_EQ(seen.back(), "107:now 3") << "delivered at once";
    EXPECT_EQ(logs.take().find("USR ERR FAILURE"), std::string::npos);
    dispatcher.bind();
    dispatcher.domain->disconnectAsPrimaryToDomain(ui.domain);
}

TEST(DomainTest, OwnEventsRemoteLogLinesAndLogBuffer)
{
    LogCapture logs;
    TestDomain ui(9);
    ostrel_test::TempDir dir;
    Logger* logger = Logger::create(ui.mm, String::create(ui.mm, dir.file("ui.log").c_str()));
    logger->openLogFile();
    ui.domain->setLogger(logger);
    auto send = [&](uint32_t type, const char* text) {
        StandardMessage* m = StandardMessage::create(ui.mm, type, EntityId{2, 0, 1, 1}, ui.domain->getEntityId(),
                                                     nullptr, String::create(ui.mm, text));
        ui.domain->sendEvent(m, 9);
    };
    logs.take();
    send(104, "engine says 100%s done\n");
    EXPECT_NE(logs.take().find("[  9] "), std::string::npos);
    send(104, "x\n");
    EXPECT_NE(logs.take().find(" WARN x\n"), std::string::npos);
    send(104, "100%s\n");
    EXPECT_NE(logs.take().find("100%s"), std::string::npos); // verbatim, never a format
    send(109, "block of text\n");
    logger->flush();
    EXPECT_EQ(ostrel_test::readFile(dir.file("ui.log")), "block of text\n");
    ui.domain->setLogger(nullptr);
}

TEST(DomainTest, FadeGains)
{
    LogCapture logs;
    TestDomain d(9);
    Domain* dom = d.domain;
    EXPECT_FLOAT_EQ(dom->getFadeOutGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(dom->getFadeInGain(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(dom->getFadeInGain(1.0f), 1.0f);
    EXPECT_NEAR(dom->getFadeOutGain(0.5f), std::sqrt(0.5f), 2e-3f);
    const float at998 = std::sqrt(0.5f + 0.5f * std::cos(998.0f * float(M_PI) / 1000.0f));
    EXPECT_FLOAT_EQ(dom->getFadeOutGain(2.0f), at998);
    // Positions before the table read its first entry instead of memory before it.
    EXPECT_FLOAT_EQ(dom->getFadeOutGain(-3.0f), 1.0f);
    EXPECT_FLOAT_EQ(dom->getFadeOutGain(std::nanf("")), 1.0f);
}

// Edits straight from the interface, a few a cycle, and a command through the hub that must
// not overtake them: it waits until the edits queued before it are handled, and what came
// after it through the hub waits behind it. With nothing queued elsewhere it goes at once.
TEST(DomainTest, ACommandDeferredBehindTheOtherInQueuesKeepsItsOrder)
{
    LogCapture logs;
    TestDomain ui(9), hub(1), engine(2);
    ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
    hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
    ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
    engine.domain->setMaxEventsPerCycle(2);
    engine.bind();
    DomainTestOrderedSink* sink = DomainTestOrderedSink::make(engine.mm);
    sink->retain();
    const EntityId target = idOf(sink);

    ui.bind();
    for (uint64_t i = 1; i <= 5; ++i)
        ui.domain->sendEvent(commandTo(ui.domain, target, 2001, i), 2);
    ui.domain->setRouteViaHub(1);
    ui.domain->sendEvent(commandTo(ui.domain, target, DomainTestOrderedSink::kBarrier, 100), 2);
    ui.domain->sendEvent(commandTo(ui.domain, target, 2001, 101), 2);
    runCycle(ui);
    runCycle(hub);
    // The hub's queue comes first: the barrier waits, and the command after it stays queued.
    // The drain that takes the last edit hands the barrier on at its end; the command after
    // it comes off the hub's queue in the next drain.
    const size_t expected[] = {2, 4, 6, 7};
    for (size_t cycle = 0; cycle < 4; ++cycle) {
        runCycle(engine);
        EXPECT_EQ(sink->values.size(), expected[cycle]) << "cycle " << cycle;
        EXPECT_EQ(engine.domain->hasDeferredInbound(), cycle < 2) << "cycle " << cycle;
    }
    EXPECT_EQ(sink->values, (std::vector<uint64_t>{1, 2, 3, 4, 5, 100, 101}));
    EXPECT_EQ(sink->deferred, 1u);

    // Nothing queued elsewhere: handled where it is taken.
    ui.bind();
    ui.domain->sendEvent(commandTo(ui.domain, target, DomainTestOrderedSink::kBarrier, 200), 2);
    runCycle(ui);
    runCycle(hub);
    runCycle(engine);
    EXPECT_EQ(sink->values.back(), 200u);
    EXPECT_EQ(sink->deferred, 1u);
    EXPECT_FALSE(engine.domain->hasDeferredInbound());
    EXPECT_EQ(logs.take().find(" ERR "), std::string::npos);

    engine.bind();
    sink->release();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
    hub.domain->disconnectAsPrimaryToDomain(engine.domain);
    ui.domain->disconnectAsPrimaryToDomain(hub.domain);
}

// Edits sent straight to the engine while its queue is full wait in the sender's own send list;
// a save sent through the hub right after them must still reach the engine after them (the
// engine orders a save only behind what is in its queues). With the hub waiting for its peers
// the order holds; without it the save overtakes the edits still in the list. A peer that takes
// nothing for kMaxHubHolds flushes holds the hub's events no longer.
TEST(DomainTest, WhatGoesThroughTheHubWaitsForEditsStillInTheSendList)
{
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "the hub waits" : "the hub does not wait");
        LogCapture logs;
        TestDomain ui(9), hub(1), engine(2);
        ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
        hub.domain->connectAsPrimaryToDomain(engine.domain, 1, 1);
        ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        ui.domain->setHubWaitsForPeers(wait);
        engine.domain->setMaxEventsPerCycle(256);
        engine.bind();
        DomainTestOrderedSink* sink = DomainTestOrderedSink::make(engine.mm);
        sink->retain();
        const EntityId target = idOf(sink);

        const uint64_t edits = Domain::kQueueCapacity + 900;
        ui.bind();
        for (uint64_t i = 1; i <= edits; ++i)
            ui.domain->sendEvent(commandTo(ui.domain, target, 2001, i), 2);
        ui.domain->setRouteViaHub(1);
        ui.domain->sendEvent(commandTo(ui.domain, target, DomainTestOrderedSink::kBarrier, 0), 2);
        ui.domain->setRouteViaHub(0);
        for (int cycle = 0; cycle < 200 && sink->values.size() < edits + 1; ++cycle) {
            runCycle(ui);
            runCycle(hub);
            runCycle(engine);
        }
        ASSERT_EQ(sink->values.size(), edits + 1);
        const auto barrier = std::find(sink->values.begin(), sink->values.end(), 0u);
        if (wait)
            EXPECT_EQ(barrier - sink->values.begin(), std::ptrdiff_t(edits)) << "the save comes after every edit";
        else
            EXPECT_LT(barrier - sink->values.begin(), std::ptrdiff_t(edits)) << "the save overtook edits";
        EXPECT_EQ(ui.domain->getHubHolds(), 0u);
        engine.bind();
        sink->release();
        ui.domain->disconnectAsPrimaryToDomain(engine.domain);
        hub.domain->disconnectAsPrimaryToDomain(engine.domain);
        ui.domain->disconnectAsPrimaryToDomain(hub.domain);
    }
    {
        // The engine takes nothing: the hub's event goes after the bound, with one line.
        LogCapture logs;
        TestDomain ui(9), hub(1), engine(2);
        ui.domain->connectAsPrimaryToDomain(hub.domain, 0, 0);
        ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        ui.domain->setHubWaitsForPeers(true);
        hub.bind();
        Recorder* atHub = Recorder::make(hub.mm, 7);
        atHub->retain();
        ui.bind();
        for (uint32_t i = 0; i <= Domain::kQueueCapacity; ++i)
            ui.domain->sendEvent(commandTo(ui.domain, EntityId{2, 0, 7, 1}, 2001, i), 2);
        ui.domain->sendEvent(commandTo(ui.domain, idOf(atHub), 2002, 1), 1);
        for (uint32_t flush = 0; flush < Domain::kMaxHubHolds; ++flush)
            runCycle(ui);
        runCycle(hub);
        EXPECT_TRUE(atHub->types.empty()) << "held while the engine is behind";
        runCycle(ui);
        runCycle(hub);
        EXPECT_EQ(atHub->types, std::vector<uint32_t>{2002});
        const std::string text = logs.take();
        const size_t first = text.find("the hub's go on without waiting");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("the hub's go on without waiting", first + 1), std::string::npos) << "said once";
        hub.bind();
        atHub->release();
        ui.domain->disconnectAsPrimaryToDomain(engine.domain);
        ui.domain->disconnectAsPrimaryToDomain(hub.domain);
    }
}
