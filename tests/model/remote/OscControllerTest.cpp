// The generic OSC controller inside a real application engine: datagrams read by the bounded
// OSC reader go through the OSC dispatch (its port only, batched to the manager) and the OSC
// manager sets module parameters by name (clamped floats, truncated integers, a fader at 0,
// indexes outside the parameter refused without growth), selects stack presets by name, and
// keeps only the names it found.

#include "engine/audio/EngineSessionFixture.h"
#include "model/remote/OscBytes.h"
#include "model/remote/OscToolFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "event/OscEvent.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/remote/OscEventReader.h"
#include "model/remote/OscRemoteDispatch.h"
#include "model/remote/OscRemoteManager.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_event::OscEvent;
using ostrel_model::Group;
using ostrel_model::OscCtlrSpec;
using ostrel_event::OscEventReader;
using ostrel_model::OscRemoteDispatch;
using ostrel_model::OscRemoteManager;
using ostrel_module::GrooveClock;
using ostrel_osc_test::OscBytes;

// The tests send OSC messages to a controller whose session has a clock module named "Clock" in a
// stack named "Drums", then read the clock's parameters, the stack's requested preset and the
// manager's counters. The fixture builds the whole chain in SetUp, so a test can call send
// straight away. A datagram is split into events by the reader, each event is stamped with a port
// and queued in the dispatch, and settle flushes the queue to the manager, which finds the target
// by name. The last test replaces the in-memory path with a real server on the loopback interface.
constexpr uint32_t kCtlPort = 9517;

class OscControllerTest : public EngineSessionTest {
protected:
    // The stack, its module and its presets are complete before the manager sees the session. The
    // dispatch and manager come from the same spec, as in a running application.
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        clock = GrooveClock::create(engMm);
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Clock");
        for (const char* name : {"Keys", "Drums"})
            session->insertGroup(Group::create(engMm, ostrel_base::String::create(engMm, name)), -1);
        // Groups are appended, so the last one is "Drums"; "Keys" is there so that a search by
        // name has something to pass over.
        drums = session->getGroupAt(session->getNumGroups() - 1);
        drums->addModule(clock, -1);
        // Two snapshots on top of the preset the stack starts with give three, the number the
        // preset tests count on.
        drums->snapshotPreset();
        drums->snapshotPreset();
        maps = ostrel_base::HashMap::create(engMm, 0, 3);
        maps->retain();
        OscCtlrSpec* spec = OscCtlrSpec::create(engMm);
        // Set before the dispatch is made from the spec; events stamped with another port are
        // ignored.
        spec->setOscPortNum(kCtlPort);
        // One map serves as both sources and destinations, since these tests look at neither.
        dispatch = dynamic_cast<OscRemoteDispatch*>(spec->createRemoteDispatch(0, maps, maps, nullptr, nullptr));
        dispatch->retain();
        dispatch->setEnabled(1);
        manager = dynamic_cast<OscRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        manager->retain();
        manager->addSession(session);
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        reader = OscEventReader::create(engMm);
        // Retained because the settle below, like any later one, drains the pool.
        reader->retain();
        settle();
    }
    // SetUp creates all of these, so no null checks are needed. The manager goes before the
    // dispatch, and the map after the dispatch that was given it.
    void TearDown() override
    {
        bindEngine();
        manager->shutdown();
        manager->release();
        dispatch->shutdown();
        dispatch->release();
        reader->release();
        maps->release();
        EngineSessionTest::TearDown();
    }
    // The dispatch's cycle sends what it has queued and the engine's pass hands it to the manager.
    // Until this runs, a command has changed nothing. The drain comes last, when the messages have
    // been served.
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    // One datagram through the reader and the dispatch on `port`, then a cycle.
    void send(const OscBytes& datagram, uint32_t port = kCtlPort, ostrel_base::Object* sender = nullptr)
    {
        // The sender stands for the peer the datagram came from, which the manager uses to report
        // refused indexes once for each peer; null means no known peer.
        bindEngine();
        reader->setData(datagram.data(), datagram.size());
        uint32_t status = 0;
        while (OscEvent* e = reader->readEvent(&status)) {
            // The reader sees only bytes, so the receiving port is stamped on here, before the
            // dispatch compares it with its own.
            e->setPort(port);
            dispatch->handleOscEvent(e, sender);
            // A plain message ends the loop after one event, while a bundle goes on until it has
            // no further element.
            if (!reader->isInBundle() || !reader->nextBundleElement())
                break;
        }
        // A single cycle follows the whole datagram, so a bundle's commands reach the manager
        // together.
        settle();
    }
    // Address, type tags and value, each filling a multiple of 4 bytes: for "/groove" that is 8 +
    // 4 + 4 = 16 bytes.
    static OscBytes floatMessage(const std::string& address, float v)
    {
        return OscBytes().str(address).str(",f").f32(v);
    }
    // Reads from the module itself, so it shows the value after any clamping or truncation.
    float param(uint32_t id, uint32_t index = 0) { return clock->getIndexedParamById(id, index).asFloat(); }

    // The session, clock and drums are plain pointers into what the session owns; the fixture
    // releases the map, dispatch, manager and reader itself.
    Session* session = nullptr;
    GrooveClock* clock = nullptr;
    Group* drums = nullptr;
    ostrel_base::HashMap* maps = nullptr;
    OscRemoteDispatch* dispatch = nullptr;
    OscRemoteManager* manager = nullptr;
    OscEventReader* reader = nullptr;
};

// The address names the module, the parameter id and the value index, and the float is taken in
// the parameter's own units, not as a 0 to 1 fader position.
TEST_F(OscControllerTest, SetParamSetsTheNamedModulesParameterInItsOwnUnits)
{
    struct Case {
        const char* address;
        float value;
        uint32_t id;
        uint32_t index;
        float expected;
    };
    // The rows run in order on one clock, and the last depends on the one before it. A sixth piece
    // in the address is the value to set, and the float then acts as a button: 1.0 sets 33, and
    // the 0.0 of the release leaves it there, so 77 never arrives. Without the sixth piece, 0.0 is
    // an ordinary value.
    const Case cases[] = {
        {"/Ostrel/SetParam/Clock/245/0", 130.0f, GrooveClock::kTempo, 0, 130.0f},
        {"/Ostrel/SetParam/Clock/245/0", 9000.0f, GrooveClock::kTempo, 0, 500.0f},        // clamped
        {"/Ostrel/SetParam/Clock/8/0", 2.9f, GrooveClock::kBeatsPerBar, 0, 2.0f},           // truncated
        {"/Ostrel/SetParam/Clock/8/0", 99.0f, GrooveClock::kBeatsPerBar, 0, 64.0f},
        {"/Ostrel/SetParam/Clock/572/0", 40.0f, GrooveClock::kGrooveAmount, 0, 40.0f},
        {"/Ostrel/SetParam/Clock/572/0", 0.0f, GrooveClock::kGrooveAmount, 0, 0.0f},        // a fader at 0
        {"/Ostrel/SetParam/Clock/144/15", 12.0f, GrooveClock::kTimingOffsets, 15, 12.0f}, // last index
        {"/Ostrel/SetParam/Clock/572/0/33", 1.0f, GrooveClock::kGrooveAmount, 0, 33.0f},   // six pieces
        {"/Ostrel/SetParam/Clock/572/0/77", 0.0f, GrooveClock::kGrooveAmount, 0, 33.0f},   // released
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.value));
        send(floatMessage(c.address, c.value));
        EXPECT_FLOAT_EQ(c.expected, param(c.id, c.index));
    }
    // Nine messages named the same module and share one cache entry.
    EXPECT_EQ(1u, manager->getNumCachedModules());
}

// A refused index must not write, must not enlarge the parameter's array, and must count its
// sender a single time however many messages that sender sends.
TEST_F(OscControllerTest, IndexesOutsideTheParameterAreRefusedWithoutGrowth)
{
    // The array may not exist yet, and a missing one counts as size 0, so having one created by a
    // refused command would show up as well if it held values.
    const uint32_t before = clock->getParamValueArray(GrooveClock::kTimingOffsets)
                                ? clock->getParamValueArray(GrooveClock::kTimingOffsets)->getCount()
                                : 0;
    // Two peers, each sending bad indexes alone and in a bundle: each is told once.
    auto* first = ostrel_model::IpPortAddr::create(engMm, 0x7F000001, 40001);
    // The peers differ only in their port, so the port must be part of what tells senders apart.
    auto* second = ostrel_model::IpPortAddr::create(engMm, 0x7F000001, 40002);
    first->retain();
    second->retain();
    // The first peer comes round again to show that it is not counted anew after another has been
    // refused.
    for (ostrel_model::IpPortAddr* peer : {first, second, first}) {
        // The timing offsets have indexes 0 to 15, so 16 is the first one past the end. The tempo
        // has a single value, so index 1 is already outside it.
        for (const char* address : {"/Ostrel/SetParam/Clock/144/-1", "/Ostrel/SetParam/Clock/144/5000000",
                                    "/Ostrel/SetParam/Clock/144/16", "/Ostrel/SetParam/Clock/245/1"})
            send(floatMessage(address, 10.0f), kCtlPort, peer);
        OscBytes bundle = OscBytes::bundle();
        // Bad indexes from -1 down to -12 in one datagram, so refusals also arrive as a batch.
        for (int i = 0; i < 12; ++i)
            bundle.element(floatMessage("/Ostrel/SetParam/Clock/144/" + std::to_string(-1 - i), 1.0f));
        send(bundle, kCtlPort, peer);
    }
    EXPECT_EQ(2u, manager->getNumRefusedSenders());
    first->release();
    second->release();
    const uint32_t after = clock->getParamValueArray(GrooveClock::kTimingOffsets)
                               ? clock->getParamValueArray(GrooveClock::kTimingOffsets)->getCount()
                               : 0;
    EXPECT_EQ(before, after);
    // The tempo still has its starting value, so index 1 was not turned into index 0.
    EXPECT_FLOAT_EQ(120.0f, param(GrooveClock::kTempo));
}

TEST_F(OscControllerTest, UnknownNamesAndOtherPortsChangeAndKeepNothing)
{
    // The tempo accepts 200, so a command that found the clock by mistake would show.
    for (int i = 0; i < 50; ++i)
        send(floatMessage("/Ostrel/SetParam/Nobody" + std::to_string(i) + "/245/0", 200.0f));
    // Failed searches leave no entry, otherwise a stream of made-up names would grow the cache
    // without limit.
    EXPECT_EQ(0u, manager->getNumCachedModules());
    send(floatMessage("/Ostrel/SetParam/Clock/245/0", 200.0f), kCtlPort + 1);
    EXPECT_FLOAT_EQ(120.0f, param(GrooveClock::kTempo));
    // A text message to a command address carries no value.
    send(OscBytes().str("/Ostrel/SetParam/Clock/245/0").str(",s").str("fast"));
    EXPECT_FLOAT_EQ(120.0f, param(GrooveClock::kTempo));
}

// Names can change while an entry is cached. The manager must then find the target under its new
// name, drop the old name and still keep a single entry for it.
TEST_F(OscControllerTest, TheCacheHoldsOneEntryPerModuleAndStackWhateverNamesArrive)
{
    send(floatMessage("/Ostrel/SetParam/Clock/245/0", 121.0f));
    send(floatMessage("/Ostrel/SetPreset/Drums/2", 1.0f));
    ASSERT_EQ(1u, manager->getNumCachedModules());
    ASSERT_EQ(1u, manager->getNumCachedStacks());
    // Renamed, each is found under its new name and leaves its old one.
    bindEngine();
    clock->setName(ostrel_base::String::create(engMm, "Beat"));
    drums->setName(ostrel_base::String::create(engMm, "Perc"));
    // Picks a preset that is not the current one, wrapping within the three: from 2 it picks 0.
    // The address counts presets from 1, hence the + 1 below.
    const int32_t other = (drums->getCurrentPresetIndex() + 1) % 3;
    // Repeating the commands shows that further hits on the new name add no entries; the tempo
    // ends at 122 + 2 = 124.
    for (int round = 0; round < 3; ++round) {
        send(floatMessage("/Ostrel/SetParam/Beat/245/0", float(122 + round)));
        send(floatMessage("/Ostrel/SetPreset/Perc/" + std::to_string(other + 1), 1.0f));
    }
    EXPECT_FLOAT_EQ(124.0f, param(GrooveClock::kTempo));
    EXPECT_EQ(other, drums->getNextPresetNum());
    EXPECT_EQ(1u, manager->getNumCachedModules());
    EXPECT_EQ(1u, manager->getNumCachedStacks());
    // A flood of names nobody has: each a failed search, nothing kept.
    for (int i = 0; i < 300; ++i) {
        // These names begin with the old ones, so a search that compared just the start of a name
        // would be caught.
        send(floatMessage("/Ostrel/SetParam/Clock" + std::to_string(i) + "/245/0", 200.0f));
        send(floatMessage("/Ostrel/SetPreset/Drums" + std::to_string(i) + "/1", 1.0f));
    }
    send(floatMessage("/Ostrel/SetParam/Clock/245/0", 200.0f)); // the old name is gone
    EXPECT_FLOAT_EQ(124.0f, param(GrooveClock::kTempo));
    EXPECT_EQ(1u, manager->getNumCachedModules());
    EXPECT_EQ(1u, manager->getNumCachedStacks());
}

// All 25 commands set the same parameter, to 101 up to 125, so the result is 125 only if the last
// one sent is also the last one served.
TEST_F(OscControllerTest, ABundleOfManyCommandsArrivesInOrder)
{
    OscBytes bundle = OscBytes::bundle();
    for (int i = 1; i <= 25; ++i)
        bundle.element(floatMessage("/Ostrel/SetParam/Clock/245/0", float(100 + i)));
    send(bundle);
    EXPECT_FLOAT_EQ(125.0f, param(GrooveClock::kTempo));
}

// A message whose address is not a command goes to the modules, and a parameter that learnt the
// address takes it as a position in its range: 0.5 becomes 50.
TEST_F(OscControllerTest, OrdinaryMessagesReachModulesThatLearntTheirAddress)
{
    bindEngine();
    clock->learnOscAssignForParam(OscEvent::create(engMm, "/groove", 0.0f), GrooveClock::kGrooveAmount, 0);
    send(floatMessage("/groove", 0.5f));
    EXPECT_FLOAT_EQ(50.0f, param(GrooveClock::kGrooveAmount));
    // Accepted, this would have set 25.
    send(floatMessage("/groove", 0.25f), kCtlPort + 1); // not this controller's port
    EXPECT_FLOAT_EQ(50.0f, param(GrooveClock::kGrooveAmount));
}

// The preset number in the address counts from 1 while the stack counts from 0, so 3 asks for
// preset 2.
TEST_F(OscControllerTest, SetPresetSelectsByStackName)
{
    ASSERT_EQ(3u, drums->getNumPresets());
    // Reads the preset asked for, which is what the command sets, and not the one currently
    // playing.
    auto next = [&] { return drums->getNextPresetNum(); };
    send(floatMessage("/Ostrel/SetPreset/Drums/3", 1.0f));
    EXPECT_EQ(2, next());
    send(floatMessage("/Ostrel/SetPreset/Drums/0", 1.0f)); // nothing
    EXPECT_EQ(2, next());
    send(floatMessage("/Ostrel/SetPreset/Drums/4", 1.0f)); // past the last preset
    EXPECT_EQ(2, next());
    // A value of 0 is a button let go, so it selects nothing even though the preset exists.
    send(floatMessage("/Ostrel/SetPreset/Drums/2", 0.0f)); // a release
    EXPECT_EQ(2, next());
    EXPECT_EQ(1u, manager->getNumCachedStacks());
}

TEST_F(OscControllerTest, AQueuedEventIsLetGoOfWhenItIsHandedOn)
{
    // Each event the dispatch keeps for its next cycle is held once and let go of at the flush:
    // a datagram leaves nothing behind in the dispatcher's memory.
    bindEngine();
    OscEvent* e = OscEvent::create(engMm, "/Ostrel/SetParam/Clock/245/0", 133.0f);
    // The test holds its own reference and the drain drops the one from creation, which leaves a
    // known count of 1 to compare with.
    e->retain();
    e->setPort(kCtlPort);
    engine->drainAutoreleasePool();
    ASSERT_EQ(1u, e->getRefCount());
    dispatch->handleOscEvent(e, nullptr);
    settle();
    // A reference still held by the dispatch's queue would make this 2. The event was really
    // served, as the tempo shows.
    EXPECT_EQ(1u, e->getRefCount());
    EXPECT_FLOAT_EQ(133.0f, param(GrooveClock::kTempo));
    e->release();
}

TEST_F(OscControllerTest, AThousandCyclesOfCommandsTakeNothingFromTheHeapAndNoLock)
{
    // Commands of every kind the manager serves: a float, an integer, a refused index, a
    // preset, an unknown name, and a bundle of several.
    OscBytes bundle = OscBytes::bundle();
    for (int i = 0; i < 4; ++i)
        bundle.element(floatMessage("/Ostrel/SetParam/Clock/572/0", float(10 * i)));
    const OscBytes datagrams[] = {
        floatMessage("/Ostrel/SetParam/Clock/245/0", 131.0f), floatMessage("/Ostrel/SetParam/Clock/8/0", 3.5f),
        floatMessage("/Ostrel/SetParam/Clock/144/99", 1.0f), floatMessage("/Ostrel/SetPreset/Drums/2", 1.0f),
        floatMessage("/Ostrel/SetParam/Nobody/245/0", 1.0f), bundle,
    };
    // The reader and the dispatch run on the dispatcher's thread; what the engine's cycle does
    // with their messages (the manager's work) is counted.
    auto deliverAndCount = [&](const OscBytes& datagram, ostrel_test::AllocCounts* counts) {
        bindEngine();
        reader->setData(datagram.data(), datagram.size());
        uint32_t status = 0;
        while (OscEvent* e = reader->readEvent(&status)) {
            e->setPort(kCtlPort);
            dispatch->handleOscEvent(e, nullptr);
            if (!reader->isInBundle() || !reader->nextBundleElement())
                break;
        }
        dispatch->serviceCycle(nullptr);
        ostrel_test::AllocCounter counter;
        engine->processInboundEvents();
        // The warm-up passes null, since its rounds may still fill the pools.
        if (counts)
            *counts += counter.counts();
        engine->drainAutoreleasePool();
    };
    // Sixty rounds take each of the six datagrams ten times, so all the paths have run before
    // counting begins.
    for (int i = 0; i < 60; ++i) // warm the pools
        deliverAndCount(datagrams[i % 6], nullptr);
    ostrel_test::AllocCounts counts;
    for (int i = 0; i < 1000; ++i)
        deliverAndCount(datagrams[i % 6], &counts);
    // Counting is not available in every build; without it, the test still checks that the
    // commands were served.
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(0u, counts.total()) << counts.describe();
    }
    // The other datagrams leave the tempo alone, and the one for "Nobody" finds no module, so 131
    // must stand.
    EXPECT_FLOAT_EQ(131.0f, param(GrooveClock::kTempo));
}

// Hands every datagram the OSC server decodes to the controller's dispatch, as the
// dispatcher does.
class ToDispatch : public ostrel_base::Entity {
public:
    // The dispatch is kept as a plain pointer, so it must outlive this object. The test lets go of
    // this object in its body, before TearDown releases the dispatch.
    static ToDispatch* make(ostrel_base::MemoryManager* mm, OscRemoteDispatch* d)
    {
        auto* t = Object::construct<ToDispatch>(mm);
        t->initWithScope(0, 9);
        t->dispatch = d;
        return t;
    }
    // Passes on messages of the server's event type that really carry an OSC event, and ignores
    // the rest. The message's argument object goes along as the sender, so refusals can be counted
    // for each peer.
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::StandardMessage*>(event);
        if (m && m->getType() == ostrel_model::UdpTool::kOscEventReceived)
            if (auto* e = dynamic_cast<OscEvent*>(m->getValueObject())) {
                dispatch->handleOscEvent(e, m->getArgObject());
                // Counted after the event was handed over, so a test that sees the count rise
                // knows the dispatch already has it.
                ++count;
            }
    }
    OscRemoteDispatch* dispatch = nullptr;
    int count = 0;
};

TEST_F(OscControllerTest, DatagramsOnLoopbackSetTheTempoAndAFaderAtZero)
{
    bindEngine();
    ToDispatch* owner = ToDispatch::make(engMm, dispatch);
    owner->retain();
    auto* tool = ostrel_model::OscTool::create(engMm);
    tool->retain();
    tool->setOwner(owner);
    uint16_t port = 0;
    // Another program may take the port between finding it free and opening it, so a few
    // candidates are tried.
    for (int attempt = 0; attempt < 5 && !port; ++attempt) {
        const uint16_t candidate = ostrel_osc_test::freePort();
        if (tool->startServerOnPort(candidate))
            port = candidate;
    }
    ASSERT_NE(0, port);
    // The controller's port is the server's: events come in stamped with it.
    dispatch->getSpec()->setOscPortNum(port);
    ostrel_osc_test::Controller client;
    auto deliver = [&](const OscBytes& datagram) {
        // The count is noted before sending, so an arrival cannot be missed. The run loop is
        // turned until it rises, and the time limit makes a lost datagram end in a failed check
        // and not in an endless wait.
        const int before = owner->count;
        client.send(port, datagram.bytes);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (owner->count == before && std::chrono::steady_clock::now() < end)
            ostrel_plat::RunLoop::current().runOnce(0.01);
        settle();
    };
    deliver(floatMessage("/Ostrel/SetParam/Clock/245/0", 130.0f));
    EXPECT_FLOAT_EQ(130.0f, param(GrooveClock::kTempo));
    // Moves the fader away from 0 first, so that the 0 which follows is a visible change.
    deliver(floatMessage("/Ostrel/SetParam/Clock/572/0", 60.0f));
    deliver(floatMessage("/Ostrel/SetParam/Clock/572/0", 0.0f));
    EXPECT_FLOAT_EQ(0.0f, param(GrooveClock::kGrooveAmount));
    deliver(floatMessage("/Ostrel/SetParam/Clock/8/0", 2.9f));
    EXPECT_FLOAT_EQ(2.0f, param(GrooveClock::kBeatsPerBar));
    // Indexes outside the array from a real peer: refused, nothing grows, one line for it.
    ostrel_base::ParamValueArray* offsets = clock->getParamValueArray(GrooveClock::kTimingOffsets);
    const uint32_t size = offsets ? offsets->getCount() : 0;
    deliver(floatMessage("/Ostrel/SetParam/Clock/144/-1", 5.0f));
    deliver(floatMessage("/Ostrel/SetParam/Clock/144/5000000", 5.0f));
    // Fetched again because the array might have been created or replaced since the first look.
    offsets = clock->getParamValueArray(GrooveClock::kTimingOffsets);
    EXPECT_EQ(size, offsets ? offsets->getCount() : 0);
    // Both bad indexes came from the same client, so they count as one sender.
    EXPECT_EQ(1u, manager->getNumRefusedSenders());
    // SetPreset 1 asks for the first preset; 0 asks for nothing.
    deliver(floatMessage("/Ostrel/SetPreset/Drums/1", 1.0f));
    EXPECT_EQ(0, drums->getNextPresetNum());
    deliver(floatMessage("/Ostrel/SetPreset/Drums/0", 1.0f));
    EXPECT_EQ(0, drums->getNextPresetNum());
    // The server goes before its owner, since it delivers events to that owner. The owner then
    // leaves its domain before its last reference is dropped.
    ostrel_base::releaseAndClear(tool);
    owner->removeFromDomain();
    owner->release();
}

} // namespace
} // namespace ostrel_engine_sess_test
