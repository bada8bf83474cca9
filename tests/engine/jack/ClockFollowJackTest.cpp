// The whole application following an outside MIDI beat clock on a real JACK server: booted as
// `main` boots it, with a new project. A JACK client of the test's own appears with a MIDI
// output; the dispatcher connects the application's input to it and the engine's master
// patchbay gets a port for it. From the interface the master clock's "MIDI In" is connected to
// that port and set to follow beat clock, as a user does in the clock's panel. The client then
// plays Start and ticks at 100 bpm with one tick lost and three ticks handed on in one frame,
// then Stop.
//
// The server freewheels while the ticks are written, so the writer and the engine run in every
// cycle, the writer first (its output feeds the application's input); all timing is read from
// frames counted from the writer's first cycle, never from the wall clock. The render callback
// is wrapped: after each cycle of the engine it keeps the master clock's stored tempo, position
// and run state, on the process thread, into records made beforehand.

#include "BootedAppJackTest.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "plat/MidiEndpointId.h"
#include "plat/audio/AudioIOUnit.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_engine_test {
namespace {

using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_model::AppEngine;
using ostrel_model::MidiDirectPort;
using ostrel_model::Port;
using ostrel_module::GrooveClock;
using ostrel_test::JackMidiWriter;
using ostrel_test::ScheduledMidi;

constexpr uint32_t kFollowJackDeviceId = 1;
constexpr uint32_t kFollowAddSessionDone = ostrel_event::ModelEditedMessage::kAddSessionDone;
constexpr uint64_t kFramesPerTick = 1200; // 100 bpm at 48 kHz
constexpr double kFollowedBpm = 100.0;
// Cycles are held to at most this many times real time while the server freewheels.
constexpr double kFollowMaxSpeed = 16.0;

struct FollowInbox {
    std::vector<uint32_t> types;
    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        static_cast<FollowInbox*>(context)->types.push_back(event->getType());
    }
    size_t count(uint32_t type) const { return size_t(std::count(types.begin(), types.end(), type)); }
};

// What the master clock showed at the end of one cycle.
struct ClockCycleRecord {
    uint64_t endFrame = 0; // from the writer's origin
    float tempo = 0.0f;
    double beat = 0.0;
    uint32_t running = 0;
};

// Takes the engine's unit callback: runs the engine's cycle, then looks at the master patchbay
// for the writer's port and at the session's master clock. Once the writer has its origin,
// each cycle is recorded and paced.
class ClockFollowWatch {
public:
    ClockFollowWatch(AppEngine* e, const JackMidiWriter* w, int32_t source) : engine(e), writer(w), sourceId(source) {}

    static void run(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<ClockFollowWatch*>(context);
        AppEngine::renderCallback(self->engine, cycle);
        self->look();
        if (self->writer->getOrigin() >= 0)
            self->keep(cycle.frames);
    }

    // Before the writer is armed: room for `cycles` records.
    void prepare(uint32_t cycles) { records.assign(cycles, ClockCycleRecord{}); }

    AppEngine* engine;
    const JackMidiWriter* writer;
    const int32_t sourceId;
    std::atomic<int32_t> sourceIndex{-1}; // the writer's port among the patchbay's MIDI outputs
    std::atomic<bool> following{false};
    std::vector<ClockCycleRecord> records;
    std::atomic<uint32_t> recorded{0};

private:
    GrooveClock* masterClock() const
    {
        ostrel_model::Session* session = engine->getFirstSession();
        return session ? dynamic_cast<GrooveClock*>(session->getMasterClock()) : nullptr;
    }

    void look()
    {
        ostrel_model::Patchbay* patchbay = engine->getMasterPatchbay();
        ostrel_base::ArrayList* ports = patchbay ? patchbay->getPortList(Port::kTypeMidi, Port::kDirOutput) : nullptr;
        int32_t found = -1;
        for (uint32_t i = 0; ports && i < ports->size(); ++i) {
            MidiDirectPort* port = MidiDirectPort::cast(ports->get(i));
            ostrel_model::MidiEndpoint* endpoint = port ? port->getMidiInputEndpoint() : nullptr;
            if (endpoint && endpoint->getUniqueId() == sourceId)
                found = int32_t(port->getPortKey().index);
        }
        sourceIndex.store(found, std::memory_order_release);
        GrooveClock* clock = masterClock();
        following.store(clock && clock->isFollowingSync(), std::memory_order_release);
    }

    void keep(uint32_t frames)
    {
        frameCount += frames;
        GrooveClock* clock = masterClock();
        const uint32_t n = recorded.load(std::memory_order_relaxed);
        if (clock && n < records.size()) {
            ClockCycleRecord& r = records[n];
            r.endFrame = frameCount;
            r.tempo = clock->getFloatParam(GrooveClock::kTempo);
            r.beat = clock->getCurrentBeat();
            r.running = clock->isRunning();
            recorded.store(n + 1, std::memory_order_release);
        }
        const auto now = std::chrono::steady_clock::now();
        if (frameCount == frames)
            paceStart = now;
        const auto due = std::chrono::nanoseconds(
            int64_t(double(frameCount) * 1e9 / (ostrel_test::JackServer::kSampleRate * kFollowMaxSpeed)));
        const auto ahead = due - (now - paceStart);
        if (ahead.count() > 0)
            std::this_thread::sleep_for(ahead);
    }

    uint64_t frameCount = 0;
    std::chrono::steady_clock::time_point paceStart{};
};

class ClockFollowJackTest : public ostrel_test::BootedAppJackTest<FollowInbox> {
protected:
    // A parameter change from the interface to the module `target` in the engine.
    void sendFromInterface(ostrel_event::ParamChangeCommand* (*make)(MemoryManager*, const EntityId&, const EntityId&,
                                                                     uint32_t, const ParamValue&),
                           const EntityId& target, uint32_t paramId, const ParamValue& value)
    {
        Domain* ui = boot->getInterface();
        Domain::setCurrentDomain(ui);
        ui->sendEventToTarget(make(ui->getMemoryManager(), ui->getEntityId(), target, paramId, value));
        ui->drainAutoreleasePool();
        ui->sendAllOutbound();
    }
    static ostrel_event::ParamChangeCommand* setParam(MemoryManager* mm, const EntityId& ui, const EntityId& target,
                                                      uint32_t paramId, const ParamValue& value)
    {
        return ostrel_event::ParamChangeCommand::create(mm, ui, target, paramId, 0, value, 0);
    }
    static ostrel_event::ParamChangeCommand* addPortRef(MemoryManager* mm, const EntityId& ui,
                                                        const EntityId& target, uint32_t paramId,
                                                        const ParamValue& value)
    {
        return ostrel_event::ParamChangeCommand::createAddPortRef(mm, ui, target, paramId, value, 0);
    }

    // Declared after the writer: the watch reads it until the tear-down's shut-down stops audio.
    JackMidiWriter writer{64};
    std::unique_ptr<ClockFollowWatch> watch;
};

TEST_F(ClockFollowJackTest, ALostTickAndABunchOfThreeNeitherThrowTheTempoNorLeaveThePositionBehind)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), kFollowJackDeviceId) << "the engine is not on JACK";
    boot->openNewProject("Follow");
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(kFollowAddSessionDone) >= 1; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] {
        ostrel_model::Session* s = engine->getFirstSession();
        return s && engine->isSessionReady(s) && s->getMasterClock();
    })) << logs.take();
    const EntityId clockId = engine->getFirstSession()->getMasterClock()->getEntityId();

    const std::string name = "ostrelclockfollow" + std::to_string(getpid());
    ASSERT_TRUE(writer.open(name));
    watch = std::make_unique<ClockFollowWatch>(engine, &writer,
                                               ostrel_plat::MidiEndpointId::forPortName(writer.portName.c_str()));
    engine->getUnit()->setRenderCallback(&ClockFollowWatch::run, watch.get());
    ASSERT_TRUE(pumpUntil([&] { return watch->sourceIndex.load() >= 0; }))
        << "the engine has no port for the writer\n" << logs.take();

    // The clock's "MIDI In" to the writer's port of the master patchbay; follow beat clock.
    const ParamValue source =
        ParamValue::fromPortRef(uint8_t(Port::kTypeMidi), uint8_t(Port::kDirOutput),
                                int16_t(watch->sourceIndex.load()), int16_t(-1));
    sendFromInterface(&addPortRef, clockId, GrooveClock::kMidiInPort, source);
    sendFromInterface(&setParam, clockId, GrooveClock::kSyncModeIn, ParamValue::fromInt(0));
    sendFromInterface(&setParam, clockId, GrooveClock::kSyncEnable, ParamValue::fromInt(1));
    ASSERT_TRUE(pumpUntil([&] { return watch->following.load(); })) << "the clock does not follow\n" << logs.take();

    // Start, then tick k at first + 1200 k: tick 100 lost, ticks 150 and 151 held up and
    // handed on with 152 in its frame. Stop after tick 239 (ten beats).
    const uint64_t first = 2000;
    const uint32_t lost = 100, bunch = 150, ticks = 240;
    std::vector<ScheduledMidi> messages = {{1000, {0xFA}}};
    for (uint32_t k = 0; k < ticks; ++k) {
        if (k == lost)
            continue;
        const uint32_t sentWith = k == bunch || k == bunch + 1 ? bunch + 2 : k;
        messages.push_back({first + kFramesPerTick * sentWith, {0xF8}});
    }
    const uint64_t stopAt = first + kFramesPerTick * ticks - 600;
    messages.push_back({stopAt, {0xFC}});
    const uint64_t end = stopAt + 24000;
    const uint32_t cycles = uint32_t(end / ostrel_test::JackServer::kPeriod + 2);
    watch->prepare(cycles);
    writer.schedule(std::move(messages));
    writer.arm();
    // Marked first: the fixture's tear-down asks the server back to real time even when this
    // request did not end in time on a loaded machine but switched the server over all the same.
    serverFreewheels = true;
    const ostrel_test::PeerResult on = ostrel_test::runJackPeer({"jack_freewheel", "y"});
    ASSERT_EQ(0, on.exitStatus) << on.output;
    const bool ran = pumpUntil([&] { return watch->recorded.load(std::memory_order_acquire) >= cycles; }, 60000);
    ostrel_test::runJackPeer({"jack_freewheel", "n"});
    ASSERT_TRUE(ran) << "JACK ran " << watch->recorded.load() << " of " << cycles << " cycles";
    const std::vector<ClockCycleRecord>& records = watch->records;

    // Every cycle from the first tick's beat on, through the lost tick and the bunch: 100 bpm.
    const uint64_t beatOne = first + 24 * kFramesPerTick;
    float lowest = 1000.0f, highest = 0.0f;
    for (const ClockCycleRecord& r : records) {
        if (r.endFrame < beatOne || r.endFrame >= stopAt)
            continue;
        lowest = std::min(lowest, r.tempo);
        highest = std::max(highest, r.tempo);
    }
    EXPECT_GE(lowest, kFollowedBpm - 0.5);
    EXPECT_LE(highest, kFollowedBpm + 0.5);

    // The position runs where the ticks put it: tick k is beat k / 24, due at first + 1200 k.
    // Measured before the lost tick, between it and the bunch and after both, and against the
    // error before the lost tick (which holds whatever the cycles' alignment is).
    auto errorAt = [&](uint32_t tick) {
        const uint64_t frame = first + kFramesPerTick * tick;
        for (const ClockCycleRecord& r : records)
            if (r.endFrame >= frame && r.endFrame < frame + ostrel_test::JackServer::kPeriod)
                return r.beat - (double(r.endFrame) - double(first)) / double(kFramesPerTick) / 24.0;
        ADD_FAILURE() << "no cycle ends after tick " << tick;
        return 1.0;
    };
    const double before = errorAt(72);
    EXPECT_NEAR(0.0, before, 0.01);
    for (uint32_t tick : {lost + 20, bunch + 20, ticks - 10}) {
        EXPECT_NEAR(0.0, errorAt(tick), 0.01) << "tick " << tick;
        EXPECT_NEAR(before, errorAt(tick), 1.0 / 24.0 / 4.0) << "tick " << tick << " behind the one before the fault";
    }

    // Stopped where the ticks ended, at the tempo followed.
    const ClockCycleRecord& last = records[watch->recorded.load() - 1];
    EXPECT_EQ(0u, last.running);
    EXPECT_NEAR(kFollowedBpm, last.tempo, 0.5);
    EXPECT_NEAR(double(ticks) / 24.0, last.beat, 1.0 / 24.0 + 1e-9);
}

} // namespace
} // namespace ostrel_engine_test
