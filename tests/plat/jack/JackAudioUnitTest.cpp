// The JACK audio unit against a real server: jackd with the dummy driver, 2 capture and 8
// playback ports, 48 kHz, 256-frame periods, and the driver's monitor ports (-m), which carry
// what reached each playback port. A second JACK client of the test ("probe") listens to
// system:monitor_1 and _2, so what it hears is what system:playback_1 and _2 received.

#include "plat/HostTime.h"
#include "plat/audio/AudioIOUnit.h"
#include "plat/audio/JackAudioUnit.h"
#include "plat/audio/SystemAudioDevices.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrel_plat::AudioDeviceLister;
using ostrel_plat::AudioIOUnit;
using ostrel_plat::JackAudioUnit;
using ostrel_plat::JackClient;
using ostrel_plat::SystemAudioDevices;
using ostrel_test::AllocCounter;
using ostrel_test::AllocCounts;
using ostrel_test::JackServer;
using ostrel_test::waitUntil;

constexpr uint32_t kJackId = 1;
// Monitor ports are not physical: the unit still sees 2 inputs and 8 outputs.
const std::vector<std::string> kDriverOptions = {"-C", "2", "-P", "8", "-m"};

// What the callback saw, in fixed storage (process thread, no allocation).
struct CycleLog {
    // Room for some seconds of cycles: what the tests wait for may take that long on a loaded
    // machine.
    static constexpr uint32_t kMax = 4096;
    struct Entry {
        uint32_t frames = 0;
        uint32_t unitFrames = 0;
        bool sizeFlagged = false; // kSizeChanged visible in this cycle
        bool hostTimeIsCycleStart = false;
        uint64_t timeBase = 0;       // the unit as a sync clock's time base
        uint64_t serverFrame = 0;    // JACK's frame at the cycle's start
        bool outputZeroed = false;
        AllocCounts sinceLastCycle;
    };
    std::array<Entry, kMax> entries{};
    std::atomic<uint32_t> count{0};
    AudioIOUnit* unit = nullptr;
    JackClient* jack = nullptr;
    float signal = 0.0f; // written to output 1
    AllocCounts lastTotals;
    bool haveTotals = false;

    static void callback(void* context, const AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<CycleLog*>(context);
        const AllocCounts totals = AllocCounter::threadTotals();
        const uint32_t n = self->count.load();
        if (n < kMax) {
            Entry& e = self->entries[n];
            e.frames = cycle.frames;
            e.unitFrames = self->unit->bufferFrames();
            e.sizeFlagged = (self->unit->deviceChanges() & AudioIOUnit::kSizeChanged) != 0;
            e.hostTimeIsCycleStart = cycle.hostTime == self->jack->cycleStartNs();
            e.timeBase = self->unit ? self->unit->syncTimeNow() : 0;
            e.serverFrame = jack_last_frame_time(self->jack->handle());
            e.outputZeroed = true;
            for (uint32_t c = 0; c < cycle.numOutputs; ++c)
                for (uint32_t f = 0; f < cycle.frames; ++f)
                    e.outputZeroed = e.outputZeroed && cycle.outputs[c][f] == 0.0f;
            if (self->haveTotals)
                e.sinceLastCycle = totals - self->lastTotals;
            self->count.store(n + 1);
        }
        for (uint32_t f = 0; f < cycle.frames; ++f)
            cycle.outputs[0][f] = self->signal;
        self->lastTotals = AllocCounter::threadTotals();
        self->haveTotals = true;
    }
};

// Installs the machine's device lister while a test runs.
class ListerInstalled {
public:
    ListerInstalled() { previous = AudioDeviceLister::install(&devices); }
    ~ListerInstalled() { AudioDeviceLister::install(previous); }

private:
    SystemAudioDevices devices;
    AudioDeviceLister* previous = nullptr;
};

// One server for the suite with 2 capture and 8 playback ports.
class JackAudioUnitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new JackServer();
        skipReason.clear();
        if (!server->start(&skipReason, kDriverOptions)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server)
            OSTREL_JACK_UNAVAILABLE(skipReason);
    }

    static std::unique_ptr<AudioIOUnit> openUnit()
    {
        std::string why;
        std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kJackId, AudioIOUnit::Request{}, &why);
        EXPECT_NE(unit, nullptr) << why;
        return unit;
    }

    ListerInstalled lister;
    static JackServer* server;
    static std::string skipReason;
};

JackServer* JackAudioUnitTest::server = nullptr;
std::string JackAudioUnitTest::skipReason;

bool connectedTo(jack_client_t* handle, const std::string& port, const std::string& other)
{
    const jack_port_t* p = jack_port_by_name(handle, port.c_str());
    return p && jack_port_connected_to(p, other.c_str());
}

int connectionCount(jack_client_t* handle, const std::string& port)
{
    const jack_port_t* p = jack_port_by_name(handle, port.c_str());
    return p ? jack_port_connected(p) : -1;
}

TEST_F(JackAudioUnitTest, OnePortPerPhysicalPortConnectedOneToOne)
{
    std::unique_ptr<AudioIOUnit> unit = openUnit();
    ASSERT_NE(unit, nullptr);
    auto* jackUnit = dynamic_cast<JackAudioUnit*>(unit.get());
    ASSERT_NE(jackUnit, nullptr);
    EXPECT_EQ(unit->numInputs(), 2u);
    EXPECT_EQ(unit->numOutputs(), 8u);
    EXPECT_EQ(unit->bufferFrames(), 256u);
    EXPECT_EQ(unit->sampleRate(), 48000u);
    EXPECT_EQ(jackUnit->failedConnections(), 0u);

    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel", [&] { return JackClient::open("ostrel"); });
    ASSERT_NE(jack, nullptr);
    // The server makes a connection before it answers the connect, but clients see it only
    // once the server has switched to the new graph in a cycle of its own: on a loaded machine
    // that cycle can come after the look. So the connections are waited for, then checked.
    waitUntil([&] {
        for (uint32_t c = 0; c < 8; ++c)
            if (connectionCount(jack->handle(), jackUnit->outputPortName(c)) < 1)
                return false;
        for (uint32_t c = 0; c < 2; ++c)
            if (connectionCount(jack->handle(), jackUnit->inputPortName(c)) < 1)
                return false;
        return true;
    });
    for (uint32_t c = 0; c < 8; ++c) {
        const std::string ours = jackUnit->outputPortName(c);
        EXPECT_EQ(ours, jack->name() + ":audio_out_" + std::to_string(c + 1));
        EXPECT_TRUE(connectedTo(jack->handle(), ours, "system:playback_" + std::to_string(c + 1))) << ours;
        EXPECT_EQ(connectionCount(jack->handle(), ours), 1) << ours;
    }
    for (uint32_t c = 0; c < 2; ++c) {
        const std::string ours = jackUnit->inputPortName(c);
        EXPECT_TRUE(connectedTo(jack->handle(), ours, "system:capture_" + std::to_string(c + 1))) << ours;
        EXPECT_EQ(connectionCount(jack->handle(), ours), 1) << ours;
    }

    // A unit that goes takes its ports with it.
    const std::string first = jackUnit->outputPortName(0);
    unit.reset();
    EXPECT_EQ(jack_port_by_name(jack->handle(), first.c_str()), nullptr);

    AudioIOUnit::Request noInput;
    noInput.input = false;
    std::unique_ptr<AudioIOUnit> outputsOnly = AudioIOUnit::open(kJackId, noInput);
    ASSERT_NE(outputsOnly, nullptr);
    EXPECT_EQ(outputsOnly->numInputs(), 0u);
    EXPECT_EQ(outputsOnly->numOutputs(), 8u);
}

TEST_F(JackAudioUnitTest, CallbackRunsInTheProcessCycleWithTheServersFrames)
{
    std::unique_ptr<AudioIOUnit> unit = openUnit();
    ASSERT_NE(unit, nullptr);
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel", [&] { return JackClient::open("ostrel"); });
    CycleLog log;
    log.unit = unit.get();
    log.jack = jack.get();
    log.signal = 0.5f;
    unit->setRenderCallback(&CycleLog::callback, &log);
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(waitUntil([&] { return log.count.load() >= 32; }));
    unit->stop();
    unit->stop();
    EXPECT_FALSE(unit->isRunning());
    const uint32_t n = log.count.load();
    for (uint32_t k = 0; k < n; ++k) {
        const CycleLog::Entry& e = log.entries[k];
        EXPECT_EQ(e.frames, 256u) << k;
        EXPECT_TRUE(e.hostTimeIsCycleStart) << k;
        EXPECT_TRUE(e.outputZeroed) << k;
        // As a time base the unit answers JACK's frame of the cycle's start.
        EXPECT_EQ(e.serverFrame, e.timeBase & 0xFFFFFFFFu) << k;
        // The frame time moves on in whole periods and never goes back. On a loaded machine it
        // does not move by exactly one period a cycle: a late server skips the cycles it
        // missed, and one that catches up can run a cycle before its clock moved on.
        if (k > 0) {
            const uint64_t before = log.entries[k - 1].timeBase;
            EXPECT_TRUE(e.timeBase >= before && (e.timeBase - before) % 256 == 0)
                << "cycle " << k << ": from " << before << " to " << e.timeBase;
        }
        if (k > 0) {
            EXPECT_TRUE(!AllocCounter::available() || e.sinceLastCycle.total() == 0)
                << "cycle " << k << ": " << e.sinceLastCycle.describe();
        }
    }
    EXPECT_EQ(unit->deviceChanges(), 0u);
    EXPECT_EQ(unit->counters().cycles, uint64_t(n));
}

// A second client of the test that listens to two ports.
class Probe {
public:
    static constexpr uint32_t kPorts = 2;

    bool open(const std::string& from1, const std::string& from2)
    {
        client = ostrel_test::openUnderNameLock("probe", [&] { return jack_client_open("probe", JackNoStartServer, nullptr); });
        if (!client)
            return false;
        for (uint32_t i = 0; i < kPorts; ++i) {
            const std::string name = "in_" + std::to_string(i + 1);
            ports[i] = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback(client, &Probe::process, this);
        if (jack_activate(client) != 0)
            return false;
        return jack_connect(client, from1.c_str(), jack_port_name(ports[0])) == 0 &&
               jack_connect(client, from2.c_str(), jack_port_name(ports[1])) == 0;
    }
    ~Probe()
    {
        if (client)
            jack_client_close(client);
    }

    // Cycles in which every sample of port 1 was `value` and every sample of port 2 silent.
    std::atomic<uint32_t> cleanCycles{0};
    std::atomic<uint32_t> otherCycles{0};
    float value = 0.0f;

private:
    static int process(jack_nframes_t nframes, void* arg)
    {
        auto* self = static_cast<Probe*>(arg);
        const auto* one = static_cast<const float*>(jack_port_get_buffer(self->ports[0], nframes));
        const auto* two = static_cast<const float*>(jack_port_get_buffer(self->ports[1], nframes));
        bool clean = true;
        for (jack_nframes_t f = 0; f < nframes; ++f)
            clean = clean && one[f] == self->value && two[f] == 0.0f;
        (clean ? self->cleanCycles : self->otherCycles).fetch_add(1);
        return 0;
    }

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, kPorts> ports{};
};

TEST_F(JackAudioUnitTest, SignalOnOutputOneReachesPlaybackOneOnly)
{
    std::unique_ptr<AudioIOUnit> unit = openUnit();
    ASSERT_NE(unit, nullptr);
    auto* jackUnit = dynamic_cast<JackAudioUnit*>(unit.get());
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel", [&] { return JackClient::open("ostrel"); });
    CycleLog log;
    log.unit = unit.get();
    log.jack = jack.get();
    log.signal = 0.25f;
    Probe probe;
    probe.value = 0.25f;
    ASSERT_TRUE(probe.open("system:monitor_1", "system:monitor_2"));
    ASSERT_TRUE(connectedTo(jack->handle(), jackUnit->outputPortName(0), "system:playback_1"));

    unit->setRenderCallback(&CycleLog::callback, &log);
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(waitUntil([&] { return probe.cleanCycles.load() >= 20; }));
    unit->stop();

    // Stopped: the ports play silence, not the last buffer again.
    probe.value = 0.0f;
    const uint32_t before = probe.cleanCycles.load();
    EXPECT_TRUE(waitUntil([&] { return probe.cleanCycles.load() >= before + 10; }));
}

// The servers of the next tests are their own: they change or end them.
class JackAudioUnitOwnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.start(&why, kDriverOptions))
            OSTREL_JACK_UNAVAILABLE(why);
    }

    JackServer server;
};

TEST_F(JackAudioUnitOwnServer, BufferSizeChangeIsReportedAndTakenOverBetweenCycles)
{
    ListerInstalled lister;
    std::string why;
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kJackId, AudioIOUnit::Request{}, &why);
    ASSERT_NE(unit, nullptr) << why;
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel", [&] { return JackClient::open("ostrel"); });
    CycleLog log;
    log.unit = unit.get();
    log.jack = jack.get();
    unit->setRenderCallback(&CycleLog::callback, &log);
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(waitUntil([&] { return log.count.load() >= 8; }));

    const ostrel_test::PeerResult resize = ostrel_test::runJackPeer({"jack_bufsize", "512"});
    ASSERT_EQ(resize.exitStatus, 0) << resize.output;
    ASSERT_TRUE(waitUntil([&] {
        const uint32_t n = log.count.load();
        return n + 8 < CycleLog::kMax && log.entries[n - 1].frames == 512;
    }));
    const uint32_t mark = log.count.load();
    ASSERT_TRUE(waitUntil([&] { return log.count.load() >= mark + 8; }));
    unit->stop();

    EXPECT_EQ(unit->bufferFrames(), 512u);
    EXPECT_EQ(dynamic_cast<JackAudioUnit*>(unit.get())->announcedBufferFrames(), 512u);
    EXPECT_EQ(unit->takeDeviceChanges(), AudioIOUnit::kSizeChanged);
    EXPECT_EQ(unit->deviceChanges(), 0u);
    const uint32_t n = log.count.load();
    uint32_t firstBig = n;
    for (uint32_t k = 0; k < n; ++k) {
        const CycleLog::Entry& e = log.entries[k];
        EXPECT_EQ(e.frames, e.unitFrames) << "cycle " << k << ": the unit's size and the buffers disagree";
        if (e.frames == 512 && firstBig == n) {
            firstBig = k;
            EXPECT_TRUE(e.sizeFlagged) << "the first cycle at the new size sees the change";
        }
        if (firstBig < n)
            EXPECT_EQ(e.frames, 512u) << "cycle " << k;
        else
            EXPECT_EQ(e.frames, 256u) << "cycle " << k;
    }
    EXPECT_LT(firstBig, n);
}

struct GoneNews {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> deviceId{0};
    static void handler(void* context, uint32_t id)
    {
        auto* self = static_cast<GoneNews*>(context);
        self->deviceId.store(id);
        self->calls.fetch_add(1);
    }
};

TEST_F(JackAudioUnitOwnServer, ServerKilledMarksTheDeviceGone)
{
    ListerInstalled lister;
    std::string why;
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kJackId, AudioIOUnit::Request{}, &why);
    ASSERT_NE(unit, nullptr) << why;
    std::shared_ptr<JackClient> jack = ostrel_test::openUnderNameLock("ostrel", [&] { return JackClient::open("ostrel"); });
    CycleLog log;
    log.unit = unit.get();
    log.jack = jack.get();
    GoneNews news;
    unit->setDeviceGoneHandler(&GoneNews::handler, &news);
    unit->setRenderCallback(&CycleLog::callback, &log);
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(waitUntil([&] { return log.count.load() >= 4; }));

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return unit->isDeviceGone(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return news.calls.load() == 1; }));
    EXPECT_EQ(news.deviceId.load(), kJackId);
    EXPECT_NE(unit->takeDeviceChanges() & AudioIOUnit::kDeviceGone, 0u);

    unit->stop();
    EXPECT_FALSE(unit->start()) << "a gone device does not start again";
    jack.reset();
    unit.reset(); // lets go of the dead server's client without a crash
    EXPECT_EQ(news.calls.load(), 1);
}

} // namespace
