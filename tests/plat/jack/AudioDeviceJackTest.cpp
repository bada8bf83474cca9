// The JACK device against a real server: jackd with the dummy driver, 2 capture and 8
// playback ports, 48 kHz, 256-frame periods, started under a test server name so nothing else
// on the machine is touched.

#include "plat/audio/SystemAudioDevices.h"
#include "plat/midi/JackClient.h"
#include "support/JackClientNameLock.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::AudioHardwareError;
using ostrel_plat::JackAudioDevice;
using ostrel_plat::SystemAudioDevices;

constexpr uint32_t kJack = JackAudioDevice::kDeviceId;
constexpr uint32_t kNullPcm = ostrel_plat::AlsaPcmDeviceLister::kFirstId;

// The shared JackServer with 2 capture and 8 playback ports (the driver's default is 2 and 2).
bool audioDeviceJackStart(ostrel_test::JackServer& server, std::string* why)
{
    return server.start(why, {"-C", "2", "-P", "8"});
}

class AudioDeviceJack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ostrel_test::JackServer;
        if (!audioDeviceJackStart(*server, &skipReason)) {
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

    static ostrel_test::JackServer* server;
    static std::string skipReason;
};

ostrel_test::JackServer* AudioDeviceJack::server = nullptr;
std::string AudioDeviceJack::skipReason;

TEST_F(AudioDeviceJack, DeviceOneHasThePhysicalPorts)
{
    SystemAudioDevices devices;
    const std::vector<uint32_t> ids = devices.getDeviceIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), kJack);
    EXPECT_EQ(ids.back(), ostrel_plat::NullAudioDevice::kDeviceId);
    EXPECT_EQ(devices.defaultOutputDeviceId(), kJack);

    std::unique_ptr<AudioHardwareDevice> jack = devices.openDevice(kJack);
    ASSERT_NE(jack, nullptr);
    EXPECT_EQ(jack->getName(), "JACK");
    EXPECT_EQ(devices.countChannels(kJack, AudioDeviceSide::kInput), 2u);
    EXPECT_EQ(devices.countChannels(kJack, AudioDeviceSide::kOutput), 8u);

    const std::vector<ostrel_plat::AudioStreamDescription> in = jack->getStreams(AudioDeviceSide::kInput);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].name, "system:capture_1");
    EXPECT_EQ(in[1].startingChannel, 2u);
    const std::vector<ostrel_plat::AudioStreamDescription> out = jack->getStreams(AudioDeviceSide::kOutput);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[7].name, "system:playback_8");
}

TEST_F(AudioDeviceJack, BufferSizeAndRateAreTheServers)
{
    SystemAudioDevices devices;
    std::unique_ptr<AudioHardwareDevice> jack = devices.openDevice(kJack);
    ASSERT_NE(jack, nullptr);
    EXPECT_EQ(jack->getBufferFrameSize(), 256u);
    EXPECT_EQ(jack->getNominalSampleRate(), 48000.0);
    EXPECT_EQ(jack->getBufferFrameSizeRange().minimum, 256u);
    EXPECT_EQ(jack->getBufferFrameSizeRange().maximum, 256u);
    ASSERT_EQ(jack->getAvailableNominalSampleRates().size(), 1u);
    EXPECT_EQ(jack->getAvailableNominalSampleRates()[0].minimum, 48000.0);
    EXPECT_FALSE(jack->isBufferFrameSizeSettable(AudioDeviceSide::kInput));
    EXPECT_FALSE(jack->isNominalSampleRateSettable(AudioDeviceSide::kOutput));

    // Asking for what the server runs at is fine; anything else is refused and changes nothing.
    jack->setBufferFrameSize(256);
    jack->setNominalSampleRate(48000.0);
    try {
        jack->setBufferFrameSize(512);
        ADD_FAILURE() << "buffer size accepted";
    } catch (const AudioHardwareError& e) {
        EXPECT_EQ(e.code(), AudioHardwareError::kIllegalOperation);
    }
    EXPECT_THROW(jack->setNominalSampleRate(44100.0), AudioHardwareError);
    EXPECT_EQ(jack->getBufferFrameSize(), 256u);
    EXPECT_EQ(jack->getNominalSampleRate(), 48000.0);

    jack->setHogModeOwner(int32_t(getpid()));
    EXPECT_EQ(jack->getHogModeOwner(), -1);
    EXPECT_EQ(jack->getCurrentClockSource(), 0u);
}

// Counts the clients the server announces.
class ClientCounter : public ostrel_plat::JackClient::Participant {
public:
    void clientRegistered(const char*, bool registered) override
    {
        if (registered)
            ++count;
    }
    std::atomic<int> count{0};
};

// The device shares the process's JACK client with MIDI: listing and querying open no second
// client. A marker client opened afterwards shows when the server's announcements have caught
// up (they come in order), so no announcement of ours can still be on its way.
TEST_F(AudioDeviceJack, OpensNoClientBesideTheProcessWideOne)
{
    std::shared_ptr<ostrel_plat::JackClient> held = ostrel_test::openUnderNameLock("ostrel-test", [&] { return ostrel_plat::JackClient::open("ostrel-test"); });
    ASSERT_NE(held, nullptr);
    ClientCounter counter;
    ASSERT_TRUE(held->addParticipant(&counter));

    SystemAudioDevices devices;
    devices.getDeviceIds();
    std::unique_ptr<AudioHardwareDevice> jack = devices.openDevice(kJack);
    ASSERT_NE(jack, nullptr);
    EXPECT_EQ(devices.countChannels(kJack, AudioDeviceSide::kOutput), 8u);
    EXPECT_EQ(jack->getBufferFrameSize(), 256u);
    EXPECT_EQ(devices.defaultOutputDeviceId(), kJack);

    jack_client_t* marker = ostrel_test::openUnderNameLock("ostrel-marker", [&] { return jack_client_open("ostrel-marker", JackNoStartServer, nullptr); });
    ASSERT_NE(marker, nullptr);
    for (int i = 0; i < 200 && counter.count.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    jack_client_close(marker);
    EXPECT_EQ(counter.count.load(), 1);
    held->removeParticipant(&counter);
}

// A server that stops leaves device 1 stale: no device to open, 0 channels, the default output
// falls to the next device; a device object kept from before answers 0 channels and keeps its
// name.
class AudioDeviceJackStale : public ::testing::TestWithParam<bool> {};

TEST_P(AudioDeviceJackStale, ServerGoneAnswersZeroChannels)
{
    const bool clientHeld = GetParam();
    ostrel_test::JackServer server;
    std::string why;
    if (!audioDeviceJackStart(server, &why))
        OSTREL_JACK_UNAVAILABLE(why);
    std::shared_ptr<ostrel_plat::JackClient> held;
    if (clientHeld)
        held = ostrel_test::openUnderNameLock("ostrel-test", [&] { return ostrel_plat::JackClient::open("ostrel-test"); });

    SystemAudioDevices devices;
    std::unique_ptr<AudioHardwareDevice> kept = devices.openDevice(kJack);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(devices.countChannels(kJack, AudioDeviceSide::kOutput), 8u);

    server.kill(); // ended, while JACK_DEFAULT_SERVER still names it
    if (held)
        for (int i = 0; i < 100 && held->isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_EQ(devices.openDevice(kJack), nullptr);
    EXPECT_EQ(devices.countChannels(kJack, AudioDeviceSide::kInput), 0u);
    EXPECT_EQ(devices.countChannels(kJack, AudioDeviceSide::kOutput), 0u);
    EXPECT_TRUE(kept->getStreamConfiguration(AudioDeviceSide::kOutput).empty());
    EXPECT_EQ(kept->getName(), "JACK");
    try {
        kept->getBufferFrameSize();
        ADD_FAILURE() << "a buffer size without a server";
    } catch (const AudioHardwareError& e) {
        EXPECT_EQ(e.code(), AudioHardwareError::kBadDevice);
    }
    const std::vector<uint32_t> ids = devices.getDeviceIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kJack), 0);
    EXPECT_NE(devices.defaultOutputDeviceId(), kJack);
    EXPECT_EQ(devices.defaultOutputDeviceId(), kNullPcm);
}

INSTANTIATE_TEST_SUITE_P(ClientHeldOrNot, AudioDeviceJackStale, ::testing::Bool());

} // namespace
