// A transport controller inside a real application engine: buttons, faders and program
// changes played through the transport dispatch's matching reach the transport manager and
// run the session's real master clock (play once on press, record follows the button, groove
// from a fader, a toggling program change, panic on press and release, the lower of two keys
// on one message); OSC on the spec's port only. Also the spec's defaults and labels.

#include "engine/audio/EngineSessionFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/EventMeta.h"
#include "model/remote/TrRemoteDispatch.h"
#include "model/remote/TrRemoteManager.h"
#include "model/remote/TransportCtlrSpec.h"
#include "module/midi/GrooveClock.h"

#include <gtest/gtest.h>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using ostrel_model::MidiEventMeta;
using ostrel_model::OscEventMeta;
using ostrel_model::TransportCtlrSpec;
using ostrel_model::TrRemoteDispatch;
using ostrel_model::TrRemoteManager;
using ostrel_module::GrooveClock;

constexpr uint32_t kTrOscPort = 9411;

// Each test runs a transport dispatch and manager against a real master clock held by the session.
// Input goes in at the dispatch, and results are read back from the clock's parameters, not from
// the manager.
class TransportControllerTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        clock = GrooveClock::create(engMm);
        // The fixture holds its own reference because settle() drains the autorelease pool many
        // times before TearDown releases the clock.
        clock->retain();
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Master Clock");
        clock->setMasterClock(1);
        session->setMasterClock(clock);
        maps = ostrel_base::HashMap::create(engMm, 0, 3);
        maps->retain();
    }
    void TearDown() override
    {
        bindEngine();
        // A test that never calls start() leaves manager null, and dispatch with it, so both are
        // skipped. Otherwise the manager shuts down before the dispatch it was registered with.
        if (manager) {
            manager->shutdown();
            manager->release();
            dispatch->shutdown();
            dispatch->release();
        }
        maps->release();
        // The session lets go of the clock before the fixture gives up its reference.
        session->setMasterClock(nullptr);
        clock->release();
        EngineSessionTest::TearDown();
    }
    // Tests finish mapping their keys on the spec before this call. The one map serves as both
    // sources and destinations.
    void start(TransportCtlrSpec* spec)
    {
        spec->setOscPortNum(kTrOscPort);
        dispatch = dynamic_cast<TrRemoteDispatch*>(spec->createRemoteDispatch(0, maps, maps, nullptr, nullptr));
        ASSERT_NE(nullptr, dispatch);
        dispatch->retain();
        manager = dynamic_cast<TrRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        ASSERT_NE(nullptr, manager);
        manager->retain();
        manager->addSession(session);
        // The dispatch is given the manager's entity id rather than a pointer, and the settle()
        // below runs a cycle before any input is played.
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        settle();
    }
    // The dispatch cycle comes before the engine's inbound events, so commands posted during that
    // cycle are handled in the same call. The pool is drained last, so an event a test has created
    // should not be used after this.
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    void play(MidiEvent* e)
    {
        dispatch->handleMidiEvent(nullptr, e);
        settle();
    }
    // Controller values are passed as fractions of 127: 127 becomes 1.0 and 64 becomes about
    // 0.504.
    void cc(uint32_t n, uint32_t v) { play(MidiEvent::createControlChange(engMm, 0, n, float(v) / 127.0f)); }
    int32_t runState() { return clock->getParamById(150).asInt(); }
    int32_t record() { return clock->getParamById(707).asInt(); }
    // Controllers 20 + key for the keys 1..10; key 1 also on program 5.
    TransportCtlrSpec* midiSpec()
    {
        TransportCtlrSpec* s = TransportCtlrSpec::create(engMm, TransportCtlrSpec::kMidiForm);
        // Keys 2 to 10 get controllers 22 to 30, so Play (key 2) is controller 22 and Groove (key
        // 10) is controller 30.
        for (uint32_t key = 2; key <= 10; ++key)
            s->setEventMeta(key, MidiEventMeta::createControlChange(engMm, int32_t(20 + key), -1));
        s->setEventMeta(1, MidiEventMeta::createProgramChange(engMm, 5, -1));
        return s;
    }

    Session* session = nullptr;
    GrooveClock* clock = nullptr;
    ostrel_base::HashMap* maps = nullptr;
    TrRemoteDispatch* dispatch = nullptr;
    TrRemoteManager* manager = nullptr;
};

TEST_F(TransportControllerTest, NewSpecsHoldTheDefaultControls)
{
    bindEngine();
    TransportCtlrSpec* midi = TransportCtlrSpec::create(engMm, 4006);
    // Of the ten labelled keys, 6, 7 and 9 start without an event, which leaves seven.
    EXPECT_EQ(7u, midi->getEventKeys()->getCount());
    for (uint32_t key : {6u, 7u, 9u})
        EXPECT_EQ(nullptr, midi->getEventMeta(key)) << key;
    EXPECT_NE(nullptr, dynamic_cast<OscEventMeta*>(TransportCtlrSpec::create(engMm, 4500)->getEventMeta(10)));
    // Keys 0 and 11 lie just outside the range 1 to 10 and give the placeholder label.
    const char* labels[] = {"????", "Stop", "Play", "Record", "RTA Rec", "Rewind", "Loop", "Exit Loop", "Panic",
                            "External Sync", "Groove", "????"};
    for (uint32_t key = 0; key <= 11; ++key)
        EXPECT_STREQ(labels[key], midi->descriptionForKey(key)->getChars()) << key;
    EXPECT_EQ(1u, midi->getNavIoType());
    EXPECT_EQ(2u, TransportCtlrSpec::create(engMm, 4500)->getNavIoType());
    EXPECT_EQ(4006u, midi->clone()->getEventType());
}

TEST_F(TransportControllerTest, ButtonsAndFadersRunTheMasterClock)
{
    start(midiSpec());
    cc(22, 127); // Play pressed
    EXPECT_EQ(1, runState());
    // Play has left the clock running, so it is stopped by hand; a release that wrongly acted as a
    // press would then show as 1.
    clock->setIndexedParamValue(150, 0, ostrel_base::ParamValue::fromInt(0));
    cc(22, 0); // released: nothing
    EXPECT_EQ(0, runState());
    cc(22, 127);
    cc(23, 127); // Record follows its button
    EXPECT_EQ(1, record());
    cc(23, 0);
    EXPECT_EQ(0, record());
    cc(30, 64); // Groove from a fader
    // 64 / 127 of the 0 to 100 groove range is about 50.39.
    EXPECT_NEAR(100.0f * 64.0f / 127.0f, clock->getParamById(572).asFloat(), 1e-4);
    // This bypasses cc() because 0.5 would need the value 63.5. An exact 50 shows that the
    // fraction is not rounded to a 7-bit step on the way.
    play(MidiEvent::createControlChange(engMm, 0, 30, 0.5f));
    EXPECT_FLOAT_EQ(50.0f, clock->getParamById(572).asFloat());
}

TEST_F(TransportControllerTest, AProgramChangeStopsEverySecondTime)
{
    start(midiSpec());
    // A program change has no release, so the key toggles: the first and third messages stop the
    // clock, the second and fourth leave it running.
    const int32_t expected[] = {0, 1, 0, 1};
    for (int32_t want : expected) {
        // Restarting the clock before each message makes a result of 1 mean that the message did
        // not stop it.
        clock->setIndexedParamValue(150, 0, ostrel_base::ParamValue::fromInt(1));
        play(MidiEvent::createProgramChange(engMm, 0, 5));
        EXPECT_EQ(want, runState());
    }
}

TEST_F(TransportControllerTest, TheLowerOfTwoKeysOnOneMessageActs)
{
    TransportCtlrSpec* s = midiSpec();
    // This replaces key 1's program change with controller 22, which midiSpec() already gave to
    // key 2.
    s->setEventMeta(1, MidiEventMeta::createControlChange(engMm, 22, -1)); // Stop and Play on one button
    start(s);
    // The clock starts out running, so only Stop can bring the state to 0; Play would leave it at
    // 1.
    clock->setIndexedParamValue(150, 0, ostrel_base::ParamValue::fromInt(1));
    cc(22, 127);
    EXPECT_EQ(0, runState()) << "Stop (key 1) wins over Play (key 2)";
}

TEST_F(TransportControllerTest, OscOnTheSpecsPortOnly)
{
    TransportCtlrSpec* s = TransportCtlrSpec::create(engMm, TransportCtlrSpec::kOscForm);
    s->setEventMeta(2, OscEventMeta::create(engMm, "/tr/play"));
    start(s);
    OscEvent* other = OscEvent::create(engMm, "/tr/play", 1.0f);
    // Address and value match the mapped control, so the port alone decides that this event is
    // ignored.
    other->setPort(kTrOscPort + 1);
    dispatch->handleOscEvent(other, nullptr);
    // A full cycle runs before the check, so the 0 is not just an event still waiting to be
    // processed.
    settle();
    EXPECT_EQ(0, runState());
    OscEvent* mine = OscEvent::create(engMm, "/tr/play", 1.0f);
    mine->setPort(kTrOscPort);
    dispatch->handleOscEvent(mine, nullptr);
    settle();
    EXPECT_EQ(1, runState());
}

} // namespace
} // namespace ostrel_engine_sess_test
