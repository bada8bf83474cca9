// The dispatcher on the test thread: construction, the domain-id allocators, the sample-memory
// figures, the broadcasts, the event rows built so far and the AU helper's round trip.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/BaseFixture.h"
#include "base/DomainConnection.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "engine/audio/AudioUnitHelper.h"
#include "model/device/RenderContext.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AuHelperMain;
using ostrel_model::Dispatcher;

using ostrel_test::occurrences;

// Runs a dispatcher and its peer domains on one thread, so a test decides when each side acts. A
// test binds the side whose objects it is about to create, calls the dispatcher directly or posts
// to it, flushes, and then cycles the peer to see what arrived. Peers given the dispatcher at
// construction are connected from the start; the others are connected by the dispatcher and
// disconnected again before the test ends. Expected behaviour is read from three places: the
// dispatcher's state, the events a peer received and the captured log, which is emptied by each
// take. Helper threads appear just where a lock has to be held elsewhere.
class DispatcherTest : public ::testing::Test {
protected:
    // Declared before the dispatcher, so the capture is already running when the dispatcher is
    // built and is destroyed after it. The init test relies on this to find the lines logged
    // during construction.
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    // Initialised from the member above it, so the two must stay in this order.
    Dispatcher* d = dut.d;
};

// Checks the state straight after construction, before any bind, cycle or connection.
TEST_F(DispatcherTest, InitMakesTheHubDomainWithItsFieldsAndHelperQueues)
{
    EXPECT_EQ(d->getDomainId(), 1u);
    EXPECT_EQ(d->getEntityId(), (EntityId{1, 0, 1, 1}));
    EXPECT_EQ(d->getRunFlags(), Dispatcher::kAppRunMode);
    EXPECT_EQ(Dispatcher::cast(d), d);
    ASSERT_NE(d->getPendingListForTest(), nullptr);
    EXPECT_EQ(d->getPendingListForTest()->size(), 0u);
    ASSERT_NE(d->getAudioInputs(), nullptr);
    ASSERT_NE(d->getAudioOutputs(), nullptr);
    ASSERT_NE(d->getMidiSources(), nullptr);
    ASSERT_NE(d->getMidiDestinations(), nullptr);
    ASSERT_NE(d->getAudioUnitHelper(), nullptr);
    ASSERT_NE(d->getAuHelperSendQueue(), nullptr);
    ASSERT_NE(d->getAuHelperReceiveQueue(), nullptr);
    // Two separate queues, one for each direction: requests go out on the first and the helper's
    // answers come back on the second.
    EXPECT_NE(d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue());
    EXPECT_EQ(d->getAuHelperSendQueue()->getCapacity(), Dispatcher::kAuHelperQueueSize);
    EXPECT_EQ(d->getAuHelperReceiveQueue()->getCapacity(), Dispatcher::kAuHelperQueueSize);
    // The helper must read from the very queue the dispatcher sends on, otherwise requests would
    // never reach it.
    EXPECT_EQ(d->getAudioUnitHelper()->getRequestQueue(), d->getAuHelperSendQueue());
    // Construction makes neither an engine nor a context; a context arrives later through
    // setEngineContext.
    EXPECT_EQ(d->getAppEngine(), nullptr);
    EXPECT_EQ(d->getEngineContext(), nullptr);
    // Whatever init autoreleased is gone before another thread can run the cycle.
    EXPECT_EQ(d->getAutoreleasePoolSize(), 0u);
    const std::string text = logs.take();
    EXPECT_NE(text.find("Dispatcher.init, version: 40000"), std::string::npos);
    EXPECT_NE(text.find("Disp.readSystemInfo, totalSampleMemMB: 2048.000000"), std::string::npos);
}

// A domain that is not a dispatcher gives null and a log line. A null argument also gives null;
// the log is taken before that call, so the test makes no claim about what it logs.
TEST_F(DispatcherTest, CastOfAnotherDomainIsRefused)
{
    Peer other(9);
    EXPECT_EQ(Dispatcher::cast(other.domain), nullptr);
    EXPECT_NE(logs.take().find("Dispatcher: illegal cast!"), std::string::npos);
    EXPECT_EQ(Dispatcher::cast(nullptr), nullptr);
}

// --- domain-id allocators ---

TEST_F(DispatcherTest, EngineIdsStartAt20AndSkipConnectedDomains)
{
    dut.bind();
    EXPECT_EQ(d->nextAuEngineId(), 20u);
    EXPECT_EQ(d->nextAuEngineId(), 21u);
}

// The allocator returns its counter and then searches for the next free id. The first call returns
// 20 and, finding 21 and 22 connected, moves the counter to 23, which the second call returns.
TEST_F(DispatcherTest, TheCallAfter20SkipsDomains21And22)
{
    Peer p21(21, d), p22(22, d);
    dut.bind();
    // Without this connection the skip would have nothing to skip, and the ids below would prove
    // nothing.
    ASSERT_NE(d->getConnection(21), nullptr);
    EXPECT_EQ(d->nextAuEngineId(), 20u);
    EXPECT_EQ(d->nextAuEngineId(), 23u);
    EXPECT_EQ(d->nextAuEngineId(), 24u);
}

// One allocator and the ids it may hand out, as a half-open range: 20 to 59 for engines and 60 to
// 99 for interfaces, 40 ids each.
struct AllocatorRange {
    const char* name;
    bool engines; // the engine allocator, else the interface one
    uint32_t first;
    // One past the last id, so with 60 here the last id handed out is 59.
    uint32_t end;
    const char* exhausted;
};

// Runs the same tests against both allocators; the parameter picks which one next() calls and
// which ids and log text to expect.
class AllocatorTest : public DispatcherTest, public ::testing::WithParamInterface<AllocatorRange> {
protected:
    uint32_t next() { return GetParam().engines ? d->nextAuEngineId() : d->nextUiDomainId(); }
};

// Ids handed out here are never connected, so they stay free. After 40 calls the counter is back
// at the start, and the 41st call returns the first id again.
TEST_P(AllocatorTest, WrapsAtTheEndOfItsRange)
{
    const AllocatorRange r = GetParam();
    dut.bind();
    for (uint32_t id = r.first; id < r.end; ++id)
        ASSERT_EQ(next(), id);
    logs.take();
    EXPECT_EQ(next(), r.first);
    EXPECT_EQ(next(), r.first + 1);
}

// Occupies all 40 ids with connected peers. Being taken is judged by connections, not by what was
// handed out earlier, so disconnecting one peer is enough to make its id available again.
TEST_P(AllocatorTest, ExhaustionSaysSoOnceAndThenHandsOutNoIdUntilOneIsFree)
{
    const AllocatorRange r = GetParam();
    // Peers live on the heap, so a growing vector moves pointers and not the peers the dispatcher
    // is connected to.
    std::vector<std::unique_ptr<Peer>> peers;
    for (uint32_t id = r.first; id < r.end; ++id)
        peers.push_back(std::make_unique<Peer>(id, d));
    dut.bind();
    logs.take();
    // The counter's value on entry comes back; the search for the next one finds none.
    EXPECT_EQ(next(), r.first);
    EXPECT_EQ(occurrences(logs.take(), r.exhausted), 1u);
    // With every id taken no id (0) comes back, never 0, 1, 2 ... as domain ids.
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(next(), 0u);
    // One domain goes: its id is the next handed out.
    const uint32_t freed = r.first + 13;
    // Index 13 was created with id first + 13, which is 33 in the engine range and 73 in the
    // interface range. The peer is bound first because the disconnect is made from its side.
    peers[13]->bind();
    peers[13]->domain->disconnectAsPrimaryToDomain(d);
    // The connection was just ended by hand, so the peer must no longer refer to the dispatcher as
    // its hub.
    peers[13]->hub = nullptr;
    dut.bind();
    // The search has to start again after an exhausted call; a counter stuck at "none" would still
    // give 0 here.
    EXPECT_EQ(next(), freed);
}

// The allocator must not block on a mutex owned by another thread: it gives up with 0 and a log
// line. The holder thread keeps the domain mutex until the test sets release.
TEST_P(AllocatorTest, ALockHeldElsewhereGivesNoIdAndAPanicLine)
{
    const AllocatorRange r = GetParam();
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        // Taken and given back on the same thread, since the domain mutex knows which thread holds
        // it.
        d->takeMutex(true);
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        // Waiting lets go of m but keeps the domain mutex. The predicate covers spurious wake-ups
        // and a release that was set before the wait began.
        cv.wait(lock, [&] { return release; });
        d->giveMutex();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Without this handshake next() could run before the holder has the mutex, and would then
        // succeed.
        cv.wait(lock, [&] { return held; });
    }
    dut.bind();
    EXPECT_EQ(next(), 0u);
    EXPECT_NE(logs.take().find("PANIC : can't lock for next"), std::string::npos);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // Joining guarantees that giveMutex has run before the allocator is tried again.
    holder.join();
    // The refused call used up no id: the first one of the range is still the next.
    EXPECT_EQ(next(), r.first);
}

INSTANTIATE_TEST_SUITE_P(Ranges, AllocatorTest,
                         ::testing::Values(AllocatorRange{"engine", true, 20, 60,
                                                          "PANIC : OUT OF ENGINE EIDs!!!"},
                                           AllocatorRange{"ui", false, 60, 100,
                                                          "PANIC : OUT OF UI EIDs!!!"}),
                         [](const ::testing::TestParamInfo<AllocatorRange>& info) { return info.param.name; });

TEST_F(DispatcherTest, AllocatorInsideTheDomainsOwnDrainDoesNotWaitForItself)
{
    // A handler running inside processInboundEvents holds the domain mutex already.
    dut.bind();
    // Held by this same thread, unlike in the test above, so the allocator can go ahead and return
    // an id.
    ASSERT_TRUE(d->takeMutex(false));
    EXPECT_EQ(d->nextAuEngineId(), 20u);
    // The allocator must leave the caller's hold in place. If it gave the mutex away, the rest of
    // the handler would run unprotected.
    EXPECT_TRUE(d->mutexHeldByThisThread());
    d->giveMutex();
}

// --- sample memory and the engine context ---

TEST_F(DispatcherTest, SampleMemoryIs2048AndTheContextGetsLimitAndAvailability)
{
    EXPECT_FLOAT_EQ(d->getTotalSampleMemMB(), 2048.0f);
    EXPECT_FLOAT_EQ(d->getAvailableSampleMemMB(), 2048.0f - d->getUsedSampleMemMB());
    dut.bind();
    auto* context = ostrel_model::RenderContext::create(dut.mm, nullptr);
    d->setEngineContext(context);
    EXPECT_EQ(d->getEngineContext(), context);
    // Setting the context passes the dispatcher's figures on to it; nothing else in this test
    // writes them.
    EXPECT_FLOAT_EQ(context->getSampleRamLimitMB(), 2048.0f);
    EXPECT_FLOAT_EQ(context->getAvailableSampleRamMB(), 2048.0f);
    logs.take();
    // A null context is refused with a log line, and the one already set stays.
    d->setEngineContext(nullptr);
    EXPECT_EQ(d->getEngineContext(), context);
    EXPECT_NE(logs.take().find("Dispatcher.setEngineContext, no context given"), std::string::npos);
}

// --- broadcasts ---

TEST_F(DispatcherTest, SendToAllEnginesWithoutAnEngineKeepsTheMessageAndSendsNothing)
{
    // Domain 9 is an interface, so the dispatcher has a connection but still no engine to send to.
    Peer ui(9, d);
    dut.bind();
    auto* msg = Message::create(dut.mm, ostrel_model::CadmoDomain::kHubEid, EntityId{7, 0, 1, 1}, 4321, 5);
    // The test's own reference keeps the message alive through the flush. The equal counts below
    // show that the dispatcher neither kept nor released a reference.
    msg->retain();
    const uint32_t refs = msg->getRefCount();
    d->sendMessageToAllEngines(msg);
    EXPECT_EQ(msg->getRefCount(), refs);
    EXPECT_EQ(msg->getTarget(), (EntityId{7, 0, 1, 1}));
    dut.flush();
    ui.cycle();
    EXPECT_TRUE(ui.received().empty());
    dut.bind();
    msg->release();
}

TEST_F(DispatcherTest, SendToAllEnginesDeliversACloneToTheEngine)
{
    Peer engine(2);
    dut.bind();
    // Here the dispatcher is the primary side of the connection, so the matching disconnect at the
    // end is made on the dispatcher as well.
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    auto* msg = Message::create(dut.mm, ostrel_model::CadmoDomain::kHubEid, EntityId{7, 0, 1, 1}, 4321, 5);
    d->sendMessageToAllEngines(msg);
    EXPECT_EQ(msg->getTarget(), (EntityId{7, 0, 1, 1})); // the caller's message is untouched
    dut.flush();
    engine.cycle();
    ASSERT_EQ(engine.received().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 4321u);
    EXPECT_EQ(engine.received()[0].value, 5);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);
}

// These two broadcasts take the event itself, where sendMessageToAllEngines sends a clone. The
// events are therefore created in the call and not used again afterwards.
TEST_F(DispatcherTest, BroadcastsToEngineAndUiDomainsHandTheEventItselfOver)
{
    Peer engine(2), ui(9, d);
    dut.bind();
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    // Target domain 5 is neither peer, as they are 2 and 9. Arrival shows that the kind of domain
    // decides where a broadcast goes, not the target it was created with.
    d->sendMessageToAllEngineDomains(Command::create(dut.mm, d->getEntityId(), EntityId{5, 0, 1, 1}, 111, 1));
    d->sendMessageToAllUiDomains(Message::create(dut.mm, d->getEntityId(), EntityId{5, 0, 1, 1}, 222, 2));
    dut.flush();
    engine.cycle();
    ui.cycle();
    ASSERT_EQ(engine.received().size(), 1u);
    EXPECT_EQ(engine.received()[0].type, 111u);
    ASSERT_EQ(ui.received().size(), 1u);
    EXPECT_EQ(ui.received()[0].type, 222u);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);

    // Headless, without an engine: nobody to tell, and no error about a missing target.
    logs.take();
    // The engine is disconnected by now. The broadcast must notice this itself and not pass the
    // event on to a send that would complain about its target.
    d->sendMessageToAllEngineDomains(Command::create(dut.mm, d->getEntityId(), EntityId{5, 0, 1, 1}, 111, 1));
    dut.flush();
    const std::string text = logs.take();
    EXPECT_NE(text.find("no engine connected: dropped"), std::string::npos);
    EXPECT_EQ(text.find("Invalid sendEvent target"), std::string::npos);
}

// --- events ---

// The 8505 an engine sends when it runs (second payload the state).
StandardCommand* reportState(MemoryManager* mm, uint16_t from, int32_t state, bool withState = true)
{
    // The source's domain id tells the dispatcher whose state is reported. Without withState the
    // state argument is ignored and the second payload is null, which makes a malformed report.
    return StandardCommand::create(mm, EntityId{from, 0, 1, 1}, ostrel_model::CadmoDomain::kHubEid, 8505, nullptr,
                                   withState ? Integer::create(mm, state) : nullptr);
}

// Sends the same report twice. Each one is recorded, answered with 7544 and followed by a
// controller update, while the one-time setup happens for the first alone: one setup line against
// two update lines.
TEST_F(DispatcherTest, RunningEngineReportIsRecordedSetsUpControllersOnceAndIsAnswered)
{
    Peer engine(2);
    dut.bind();
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    for (int round = 0; round < 2; ++round) {
        // The engine's cycle ended the previous round, so the dispatcher has to be bound again
        // before it creates the next report.
        dut.bind();
        d->handleEvent(reportState(dut.mm, 2, 3), nullptr, nullptr);
        dut.flush();
        engine.cycle();
    }
    EXPECT_EQ(d->getConnection(2)->getPeerState(), 3u);
    EXPECT_EQ(d->getRemoteControllersSetUp(), 1u);
    EXPECT_EQ(d->getRemoteControllerMode(), 0u);
    ASSERT_EQ(engine.received().size(), 2u);
    for (const Delivered& r : engine.received()) {
        EXPECT_EQ(r.type, 7544u);
        EXPECT_EQ(r.source, (EntityId{1, 0, 1, 1}));
    }
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatcher.setupRemoteControllers"), 1u);
    EXPECT_EQ(occurrences(text, "Dispatcher got kReportDomainState, domId: 2 state: 3"), 2u);
    EXPECT_EQ(occurrences(text, "Dispatcher.updateControllersForNewEngine, dom: 2"), 2u);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);
}

// Three reports that get no answer: state 5 from a connected domain, one without a state, and one
// from domain 44, which has no connection. The first is still recorded as the peer's state.
TEST_F(DispatcherTest, ReportsOfOtherStatesAndBadReportsOnlyLog)
{
    Peer engine(25);
    dut.bind();
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    d->handleEvent(reportState(dut.mm, 25, 5), nullptr, nullptr);
    EXPECT_EQ(d->getConnection(25)->getPeerState(), 5u);
    d->handleEvent(reportState(dut.mm, 25, 0, false), nullptr, nullptr);
    d->handleEvent(reportState(dut.mm, 44, 3), nullptr, nullptr); // no connection to 44
    dut.flush();
    engine.cycle();
    EXPECT_TRUE(engine.received().empty());
    const std::string text = logs.take();
    EXPECT_NE(text.find("Dispatcher.updateControllersForDeletedEngine, domId: 25"), std::string::npos);
    EXPECT_NE(text.find("kReportDomainState without a state"), std::string::npos);
    EXPECT_NE(text.find("Dispatcher.setDomainState, domId: 44 state: 3 NO DOMAIN CONNECTION!!!"), std::string::npos);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);
}

TEST_F(DispatcherTest, UnknownEventTypesGetOneLineEachAndClearTheResultWords)
{
    dut.bind();
    // Nonzero at the start, so the zeros checked below must have been written by the dispatcher.
    uint64_t r1 = 7, r2 = 9;
    d->handleEvent(Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 4242, 0), &r1, &r2);
    // Callers may pass null for the result words, and the next call shows that a null event is
    // accepted too.
    d->handleEvent(Message::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 4243, 0), nullptr, nullptr);
    d->handleEvent(nullptr, &r1, &r2);
    EXPECT_EQ(r1, 0u);
    EXPECT_EQ(r2, 0u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "no event handler for event, type: 4242"), 1u);
    EXPECT_EQ(occurrences(text, "no event handler for event, type: 4243"), 1u);
}

// A request carrying its list becomes the pending one; one without a list withdraws it.
TEST_F(DispatcherTest, LearnRequestsBecomeThePendingLearnCommands)
{
    dut.bind();
    // Builds a learn request from domain 9, with a one-element list or with none.
    auto request = [&](uint32_t type, bool withList) {
        ArrayList* list = withList ? ArrayList::create(dut.mm, 2) : nullptr;
        if (list) list->add(Integer::create(dut.mm, 17));
        return StandardCommand::create(dut.mm, EntityId{9, 0, 1, 1}, d->getEntityId(), type, list, nullptr);
    };
    auto* midi = request(7563, true);
    auto* osc = request(7564, true);
    d->handleEvent(midi, nullptr, nullptr);
    d->handleEvent(osc, nullptr, nullptr);
    // Compares pointers: the dispatcher holds the request itself, and MIDI and OSC have a slot
    // each, so neither request displaces the other.
    EXPECT_EQ(d->getRcsMidiLearnCmd(), midi);
    EXPECT_EQ(d->getRcsOscLearnCmd(), osc);
    std::string text = logs.take();
    EXPECT_NE(text.find("Dispatcher kRmRcsMidiLearn"), std::string::npos);
    EXPECT_NE(text.find("Dispatcher kRmRcsOscLearn"), std::string::npos);

    d->handleEvent(request(7563, false), nullptr, nullptr);
    d->handleEvent(request(7564, false), nullptr, nullptr);
    EXPECT_EQ(d->getRcsMidiLearnCmd(), nullptr);
    EXPECT_EQ(d->getRcsOscLearnCmd(), nullptr);
    text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatcher, MIDI learn withdrawn"), 1u);
    EXPECT_EQ(occurrences(text, "Dispatcher, OSC learn withdrawn"), 1u);
}

// --- the AU helper ---

// Replies to each request of the helper's table with its reply code.
class DispatcherEchoHelper : public AuHelperMain {
public:
    using AuHelperMain::AuHelperMain;
    void handleEvent(Event* event) override
    {
        // Noted before the lookup, so requests that fall through to the base class are in the list
        // as well.
        seen.push_back(event->getType());
        for (const auto& pair : kTable)
            if (pair[0] == event->getType()) {
                reply(event, pair[1]);
                return;
            }
        AuHelperMain::handleEvent(event);
    }
    // Request code first, reply code second. The reply is often the request plus one, but 9001 is
    // answered by 9013, so it can't be computed.
    static constexpr uint32_t kTable[][2] = {{8502, 8503}, {9011, 9012}, {9001, 9013}, {9014, 9015},
                                             {9023, 9024}, {9016, 9017}, {1023, 1024}, {1025, 1026},
                                             {1027, 1028}, {1029, 1030}, {1038, 1039}};
    std::vector<uint32_t> seen;
};

// Follows one shutdown through all its stations: the dispatcher queues the request, the helper
// answers on the other queue, the dispatcher's cycle picks that up, and the interface receives
// 8503.
TEST_F(DispatcherTest, ShutdownGoesThroughTheHelperAndShutdownDoneReachesTheInterface)
{
    Peer ui(9, d);
    // Built on the dispatcher's own two queues but driven by the test, so the helper works at
    // exactly the point where handleDomainEvents is called.
    DispatcherEchoHelper helper(d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue());
    dut.bind();
    auto* request = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 8502, 0);
    d->handleEvent(request, nullptr, nullptr);
    dut.flush(); // the request outlives the pool: the dispatcher holds it for the helper
    EXPECT_EQ(helper.handleDomainEvents(), 1u);
    ASSERT_EQ(helper.seen.size(), 1u);
    EXPECT_EQ(helper.seen[0], 8502u);
    d->runCycle();
    ui.cycle();
    ASSERT_EQ(ui.received().size(), 1u);
    EXPECT_EQ(ui.received()[0].type, 8503u);
    EXPECT_EQ(ui.received()[0].value, 0);
    // The interface sees the dispatcher as the sender, not domain 2, which asked for the shutdown.
    EXPECT_EQ(ui.received()[0].source, (EntityId{1, 0, 1, 1}));
    const std::string text = logs.take();
    EXPECT_NE(text.find("Dispatcher : kShutdown, is RWD: 0"), std::string::npos);
}

// Puts five commands straight on the queue, past the dispatcher. The test never flushes, because
// it holds no reference of its own to the commands it compares later.
TEST_F(DispatcherTest, TheDefaultHelperAnswersShutdownFileSaveAndObjectsAndStopsServing)
{
    AuHelperMain helper(d->getAuHelperSendQueue(), d->getAuHelperReceiveQueue());
    dut.bind();
    auto* save = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 1038, 0);
    auto* other = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 9999, 0);
    auto* init = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 1022, 0);
    auto* stop = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 8502, 0);
    auto* after = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 1038, 0);
    for (Event* e : {static_cast<Event*>(save), static_cast<Event*>(other), static_cast<Event*>(init),
                     static_cast<Event*>(stop), static_cast<Event*>(after)})
        ASSERT_EQ(d->getAuHelperSendQueue()->addRaw(e), AtomicQueue::kOk);
    // Four of five: save, other, init and stop. Handling stop ends the service, so after stays on
    // the queue.
    EXPECT_EQ(helper.handleDomainEvents(), 4u);
    EXPECT_FALSE(helper.isServing());
    // This is type 9999, which the helper counts but does not send back, so it is missing from the
    // replies below.
    EXPECT_EQ(helper.getUnansweredCount(), 1u);
    EXPECT_EQ(save->getType(), 1039u);
    EXPECT_EQ(stop->getType(), 8503u);
    EXPECT_EQ(after->getType(), 1038u); // left on the queue: the helper no longer serves
    EXPECT_EQ(helper.handleDomainEvents(), 0u);
    Object* item = nullptr;
    AtomicQueue* replies = d->getAuHelperReceiveQueue();
    replies->refill();
    ASSERT_EQ(replies->removeRaw(&item), AtomicQueue::kOk);
    // Replies keep the order of the requests and are the same objects, with the type changed in
    // place where there is a reply code.
    EXPECT_EQ(item, save);
    ASSERT_EQ(replies->removeRaw(&item), AtomicQueue::kOk);
    EXPECT_EQ(item, init);
    EXPECT_EQ(init->getType(), 1022u) << "an object to prepare comes back as the same command";
    ASSERT_EQ(replies->removeRaw(&item), AtomicQueue::kOk);
    EXPECT_EQ(item, stop);
    EXPECT_EQ(replies->removeRaw(&item), AtomicQueue::kEmpty);
}

// The dispatcher keeps a reference to a request while the helper works on it. An 8503 handed in
// directly has no such reference, so dropping one would take it from the sender.
TEST_F(DispatcherTest, ShutdownDoneThatDidNotComeFromTheHelperReleasesNothingOfTheSender)
{
    Peer ui(9, d);
    dut.bind();
    auto* stray = Command::create(dut.mm, EntityId{2, 0, 1, 1}, d->getEntityId(), 8503, 0);
    // Keeps the command alive so that its count can still be read after the handler returns.
    stray->retain();
    const uint32_t refs = stray->getRefCount();
    d->handleEvent(stray, nullptr, nullptr);
    EXPECT_EQ(stray->getRefCount(), refs);
    stray->release();
}

// Both calls run to the end and log DONE, but the second finds the helper started and leaves it
// alone.
TEST_F(DispatcherTest, SecondHelperStartOnlyLogs)
{
    dut.bind();
    d->runNSAppLoad();
    d->runNSAppLoad();
    EXPECT_EQ(d->getAudioUnitHelper()->isStarted(), 1u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "Dispatcher runNSAppLoad DONE"), 2u);
    EXPECT_EQ(occurrences(text, "helper started"), 1u);
    EXPECT_EQ(occurrences(text, "already started"), 1u);
}

// --- the cycle on the test thread ---

TEST_F(DispatcherTest, PendingEventsAreHandledOnceInOrderByTheCycle)
{
    Peer engine(2);
    dut.bind();
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    engine.bind();
    for (int i = 0; i < 3; ++i)
        d->addPendingEvent(reportState(engine.mm, 2, 3));
    // Drops the engine's autoreleased references. The three reports survive because the pending
    // list holds its own.
    engine.domain->drainAutoreleasePool();
    EXPECT_EQ(d->getPendingListForTest()->size(), 3u);
    d->runCycle();
    EXPECT_EQ(d->getPendingListForTest()->size(), 0u);
    // Handling and answering take two cycles: the first handles the reports, the second flushes
    // the answers to the engine.
    d->runCycle(); // the answers go out in the next cycle's flush
    engine.cycle();
    EXPECT_EQ(engine.received().size(), 3u);
    // A further round must bring nothing new; a report left in the list would show up as a fourth
    // answer.
    d->runCycle();
    engine.cycle();
    EXPECT_EQ(engine.received().size(), 3u);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);
}

TEST_F(DispatcherTest, PendingListHeldByAnotherThreadWaitsForALaterCycle)
{
    Peer engine(2);
    dut.bind();
    d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    engine.bind();
    d->addPendingEvent(reportState(engine.mm, 2, 3));
    engine.domain->drainAutoreleasePool();
    std::mutex m;
    std::condition_variable cv;
    // 1 means the holder has the pending mutex, 2 means it may let go.
    int phase = 0;
    // Another thread holds the pending mutex, as a poster does inside addPendingEvent.
    std::thread holder([&] {
        // Locked before m and, being declared first, released after it, so the pending mutex is
        // held for the whole wait.
        std::lock_guard<std::mutex> pending(d->getPendingMutexForTest());
        std::unique_lock<std::mutex> lock(m);
        phase = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return phase == 2; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return phase == 1; });
    }
    d->runCycle(); // the cycle does not wait: the event stays for later
    // An answer would leave with the second cycle's flush, so two cycles are needed before an
    // empty engine proves that nothing was handled.
    d->runCycle();
    engine.cycle();
    EXPECT_TRUE(engine.received().empty());
    // The holder is asleep in its wait, so nothing changes the list while it is read here.
    EXPECT_EQ(d->getPendingListForTest()->size(), 1u);
    {
        std::lock_guard<std::mutex> lock(m);
        phase = 2;
    }
    cv.notify_all();
    // After the join the pending mutex is certainly free, so the next cycle can take the list.
    holder.join();
    d->runCycle(); // handled now
    d->runCycle(); // its answer flushed
    engine.cycle();
    EXPECT_EQ(engine.received().size(), 1u);
    d->runCycle();
    engine.cycle();
    EXPECT_EQ(engine.received().size(), 1u);
    dut.bind();
    d->disconnectAsPrimaryToDomain(engine.domain);
}

} // namespace
} // namespace ostrel_engine_test
