// The engine's services to the master clocks of its sessions: the ResetOnStop preference
// handed to every master clock (and again on each change), and a ReWire host's transport
// turned into start, play, stop and still-stopped codes.

#include "engine/audio/EngineSessionFixture.h"

#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "event/ClockMessage.h"
#include "model/framework/Module.h"
#include "model/files/UserPrefs.h"
#include "module/midi/GrooveClock.h"

#include <vector>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_module::GrooveClock;

constexpr uint32_t kPrefsUpdated = 3010;

class EngineClockServicesTest : public EngineSessionTest {
protected:
    void TearDown() override
    {
        bindEngine();
        for (GrooveClock* c : clocks)
            c->release();
        EngineSessionTest::TearDown();
    }
    GrooveClock* addClockTo(Session* session)
    {
        bindEngine();
        GrooveClock* clock = GrooveClock::create(engMm);
        clock->retain();
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Master Clock");
        clock->setMasterClock(1);
        session->setMasterClock(clock);
        clocks.push_back(clock);
        return clock;
    }
    void sendResetOnStop(uint32_t on)
    {
        bindEngine();
        auto* prefs = ostrel_model::UserPrefs::create(engMm);
        prefs->setResetOnStop(on);
        deliver(ostrel_base::StandardMessage::create(engMm, kPrefsUpdated, kHub, engine->getEntityId(), nullptr,
                                                     prefs));
    }
    std::vector<GrooveClock*> clocks;
};

// Keeps the clock messages that reach it: type, source and target.
class ClockMessageProbe : public ostrel_base::Entity {
public:
    static ClockMessageProbe* make(MemoryManager* mm)
    {
        auto* p = Object::construct<ClockMessageProbe>(mm);
        p->initWithScope(0, ostrel_model::Module::kEntityType);
        return p;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        if (auto* m = dynamic_cast<ostrel_event::ClockMessage*>(event))
            got.push_back({m->getType(), m->getSource(), m->getTarget()});
    }
    struct Got {
        uint32_t type;
        EntityId source, target;
    };
    std::vector<Got> got;
};

// What a sequencer, a group or a gate generator does: subscribe to the clock's stop under the
// engine's id. The clock posts its stop to the engine, which passes it on as its own.
TEST_F(EngineClockServicesTest, ClockMessagesReachTheModulesSubscribedUnderTheEngine)
{
    bindEngine();
    ClockMessageProbe* module = ClockMessageProbe::make(engMm);
    ClockMessageProbe* clock = ClockMessageProbe::make(engMm);
    for (ClockMessageProbe* p : {module, clock}) {
        p->retain();
        engine->subscribeToEventType(p->getEntityId(), engine->getEntityId(), GrooveClock::kClockStop);
    }
    deliver(ostrel_event::ClockMessage::create(engMm, clock->getEntityId(), engine->getEntityId(),
                                               GrooveClock::kClockStop));
    flushEngine();
    ASSERT_EQ(module->got.size(), 1u);
    EXPECT_EQ(module->got[0].type, uint32_t(GrooveClock::kClockStop));
    EXPECT_EQ(module->got[0].source, engine->getEntityId());
    EXPECT_TRUE(clock->got.empty()) << "the clock does not hear its own message back";
    bindEngine();
    for (ClockMessageProbe* p : {module, clock}) {
        engine->removeAllSubscriptionsOf(p);
        engine->removeEntity(p);
        p->release();
    }
}

TEST_F(EngineClockServicesTest, ResetOnStopReachesEveryMasterClockOnEachChange)
{
    GrooveClock* a = addClockTo(addSession("A"));
    GrooveClock* b = addClockTo(addSession("B"));
    for (uint32_t on : {1u, 0u, 1u}) {
        sendResetOnStop(on);
        EXPECT_EQ(on, a->getResetOnStop());
        EXPECT_EQ(on, b->getResetOnStop());
    }
    // A session whose set-up comes back later takes the setting as it becomes ready.
    Session* late = addSession("Late", false);
    GrooveClock* c = addClockTo(late);
    EXPECT_EQ(0u, c->getResetOnStop());
    runOffline(lastOffline(ostrel_event::OfflineCommand::kOlSetupSessionForRender));
    EXPECT_EQ(1u, c->getResetOnStop());
}

TEST_F(EngineClockServicesTest, TheReWireHostsTransportBecomesCodesForEveryMasterClock)
{
    GrooveClock* clock = addClockTo(addSession("A"));
    addSession("No clock");
    ostrel_test::LogCapture logs;
    struct Step {
        bool playing;
        double beat;
        uint32_t running;
        double position;
    } steps[] = {
        {true, 4.0, 1, 4.0},   // 7001: starts at the host's beat
        {true, 4.25, 1, 4.25}, // 7009: follows
        {false, 9.0, 0, 4.25}, // 7002: stops where it was
        {false, 12.0, 0, 4.25}, // 7010: nothing
    };
    for (const Step& s : steps) {
        engine->syncAllMasterClocksToReWire(s.playing, 133.0, s.beat);
        EXPECT_EQ(s.running, clock->isRunning()) << s.beat;
        EXPECT_EQ(s.position, clock->getCurrentBeat()) << s.beat;
    }
    EXPECT_EQ(133.0f, clock->getFloatParam(GrooveClock::kTempo));
    EXPECT_NE(std::string::npos, logs.take().find("no master clock for session"));
}

} // namespace
} // namespace ostrel_engine_sess_test
