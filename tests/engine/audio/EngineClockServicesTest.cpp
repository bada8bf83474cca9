// The engine's services to the master clocks of its sessions: the ResetOnStop preference
// handed to every master clock (and again on each change), and a ReWire host's transport
// turned into start, play, stop and still-stopped codes.

#include "engine/audio/EngineSessionFixture.h"

#include "base/BaseFixture.h"
#include "base/StandardEvents.h"
#include "model/files/UserPrefs.h"
#include "module/midi/GrooveClock.h"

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
