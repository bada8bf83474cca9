// A generic MIDI controller inside a real application engine: an assigned knob played on the
// surface's input crosses the generic dispatch and manager into the engine's MIDI entry, which
// completes a pending learn with it and then drives the learnt parameter of the master clock;
// unassigned controls and other inputs are not forwarded; learnt values reflected by the
// engine are queued back for the device. Also the spec's controls and labels.

#include "engine/audio/EngineSessionFixture.h"

#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/ParamValueArray.h"
#include "event/MidiEvent.h"
#include "event/PropertyCommand.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/EventMeta.h"
#include "model/remote/GenericCtlrSpec.h"
#include "model/remote/GenericRemoteDispatch.h"
#include "model/remote/GenericRemoteManager.h"
#include "module/midi/GrooveClock.h"

#include <gtest/gtest.h>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::EntityRef;
using ostrel_event::MidiEvent;
using ostrel_model::GenericCtlrSpec;
using ostrel_model::GenericRemoteDispatch;
using ostrel_model::GenericRemoteManager;
using ostrel_model::MidiEndpoint;
using ostrel_model::MidiEventMeta;
using ostrel_module::GrooveClock;

// Plays knob events through a real engine and checks what reaches the master clock. SetUp builds
// the chain: two input endpoints in sources, a spec with two assigned controls, and the dispatch
// and manager made from it, the manager registered by entity id. knob() goes through play() to
// handleMidiEvent() and ends in settle(), so amount() is up to date when it returns. The spec
// names Knobs In as its input; Keys In is there to be ignored. The clock, maps, dispatch and
// manager are retained because settle() drains the autorelease pool.
class GenericControllerTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        clock = GrooveClock::create(engMm);
        clock->retain();
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Master Clock");
        clock->setMasterClock(1);
        session->setMasterClock(clock);
        sources = ostrel_base::HashMap::create(engMm, 0, 3);
        sources->retain();
        destinations = ostrel_base::HashMap::create(engMm, 0, 3);
        destinations->retain();
        for (const char* name : {"Knobs In", "Keys In"}) {
            MidiEndpoint* e = MidiEndpoint::create(engMm);
            e->setupForPort(str(name), name, MidiEndpoint::kDirInput);
            sources->set(str(name), e);
        }
        spec = GenericCtlrSpec::create(engMm, GenericCtlrSpec::kMidiForm);
        spec->setName(str("Knobs"));
        spec->setMidiInputName(0, str("Knobs In"));
        // Key 3 lies in the knob range and key 20 in the button range (20 - 17 = button 3).
        // Controller 21 is the one the tests play.
        spec->setEventMeta(3, MidiEventMeta::createControlChange(engMm, 21, -1));
        spec->setEventMeta(20, MidiEventMeta::createNoteOn(engMm, 40, -1));
        dispatch = dynamic_cast<GenericRemoteDispatch*>(spec->createRemoteDispatch(0, sources, destinations, nullptr,
                                                                                   nullptr));
        dispatch->retain();
        manager = dynamic_cast<GenericRemoteManager*>(spec->createRemoteManager(engMm, 0, nullptr, nullptr));
        manager->retain();
        manager->addSession(session);
        dispatch->registerRemoteManager(EntityRef::create(engMm, manager->getEntityId()));
        settle();
    }
    void TearDown() override
    {
        bindEngine();
        // The manager goes before the dispatch that refers to it, and the session lets go of the
        // clock before the fixture gives back its own retain. The base TearDown comes last because
        // the calls above still need the engine.
        manager->shutdown();
        manager->release();
        dispatch->shutdown();
        dispatch->release();
        sources->releaseAll();
        sources->release();
        destinations->release();
        session->setMasterClock(nullptr);
        clock->release();
        EngineSessionTest::TearDown();
    }
    ostrel_base::String* str(const char* s) { return ostrel_base::String::create(engMm, s); }
    void settle()
    {
        bindEngine();
        dispatch->serviceCycle(nullptr);
        // The forwarded control, then what the engine's MIDI entry posted to its subscribers.
        engine->processInboundEvents();
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    void play(const char* input, MidiEvent* e)
    {
        auto* source = sources->get(str(input));
        dispatch->handleMidiEvent(source, e);
        settle();
    }
    void knob(uint32_t cc, uint32_t value, const char* input = "Knobs In")
    {
        // Controller data 0 to 127 becomes 0.0 to 1.0: 127 gives 1.0 and 10 about 0.079.
        play(input, MidiEvent::createControlChange(engMm, 0, cc, float(value) / 127.0f));
    }
    float amount() { return clock->getParamById(GrooveClock::kGrooveAmount).asFloat(); }

    Session* session = nullptr;
    GrooveClock* clock = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    GenericCtlrSpec* spec = nullptr;
    GenericRemoteDispatch* dispatch = nullptr;
    GenericRemoteManager* manager = nullptr;
};

TEST_F(GenericControllerTest, ANewSpecOffersSixteenKnobsAndSixteenButtons)
{
    GenericCtlrSpec* s = GenericCtlrSpec::create(engMm, GenericCtlrSpec::kMidiForm);
    // Keys 1 to 17 are knobs and 18 to 34 buttons, but the seventeenth of each, keys 17 and 34,
    // starts without a control: 34 - 2 = 32. Both still have a label; key 35 is past the range and
    // gets the placeholder.
    EXPECT_EQ(32u, s->getEventKeys()->getCount());
    EXPECT_EQ(nullptr, s->getEventMeta(17));
    EXPECT_EQ(nullptr, s->getEventMeta(34));
    EXPECT_STREQ("Global Knob 17", s->descriptionForKey(17)->getChars());
    EXPECT_STREQ("Global Button 17", s->descriptionForKey(34)->getChars());
    EXPECT_STREQ("Global Button 1", s->descriptionForKey(18)->getChars());
    EXPECT_STREQ("????", s->descriptionForKey(35)->getChars());
    EXPECT_EQ(0u, GenericCtlrSpec::create(engMm, 4500)->getEventKeys()->getCount());
    GenericCtlrSpec* copy = spec->clone();
    EXPECT_EQ(4006u, copy->getEventKind());
    EXPECT_NE(nullptr, copy->getEventMeta(20));
}

TEST_F(GenericControllerTest, AnAssignedKnobIsLearntAndThenDrivesItsParameter)
{
    // From here the engine waits for a controller to tie to the groove amount. The next forwarded
    // one is used up by the learn, so the first knob() is followed by a check of the target, not
    // of the amount.
    engine->setMidiLearnTarget(ostrel_event::PropertyCommand::createLearnMidi(
        engMm, engine->getEntityId(), clock->getEntityId(), GrooveClock::kGrooveAmount, 0));
    knob(21, 10); // completes the learn
    EXPECT_EQ(nullptr, engine->getMidiLearnTarget());
    knob(21, 127);
    EXPECT_FLOAT_EQ(100.0f, amount());
    knob(21, 0);
    EXPECT_FLOAT_EQ(0.0f, amount());

    // The amount is at 0 before these two, so a value that slipped through to the learnt parameter
    // would show as 100.
    knob(22, 127); // no key holds controller 22
    EXPECT_FLOAT_EQ(0.0f, amount());
    knob(21, 127, "Keys In"); // not the surface's input
    EXPECT_FLOAT_EQ(0.0f, amount());
}

TEST_F(GenericControllerTest, LearntValuesAreQueuedBackToTheDevice)
{
    EXPECT_EQ(1u, manager->reflectsLearnedValues());
    // Nothing is settled between these calls, so the queue size counts what reflectLearnedValue()
    // alone added: one for the MIDI event, none for the string.
    manager->reflectLearnedValue(MidiEvent::createControlChange(engMm, 0, 21, 0.5f));
    EXPECT_EQ(1u, manager->getMidiQueueSize());
    manager->reflectLearnedValue(str("not MIDI"));
    EXPECT_EQ(1u, manager->getMidiQueueSize());
}

} // namespace
} // namespace ostrel_engine_sess_test
