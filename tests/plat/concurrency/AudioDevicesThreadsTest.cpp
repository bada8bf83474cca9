// The dispatcher lists devices while the engine sets one up: both threads on one lister,
// with no JACK server (a server name nobody runs) so only ALSA's "null" PCM and the null
// device answer.

#include "plat/audio/SystemAudioDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::NullAudioDevice;
using ostrel_plat::SystemAudioDevices;

TEST(AudioDevicesThreads, ListingAndSettingUpAtOnce)
{
    const std::string server = "ostrel-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    SystemAudioDevices devices;
    constexpr int kRounds = 50;
    constexpr uint32_t kPcm = ostrel_plat::AlsaPcmDeviceLister::kFirstId;

    std::thread dispatcher([&] {
        for (int i = 0; i < kRounds; ++i) {
            for (uint32_t id : devices.getDeviceIds())
                EXPECT_EQ(devices.countChannels(id, AudioDeviceSide::kOutput), 2u) << id;
            EXPECT_EQ(devices.defaultOutputDeviceId(), kPcm);
        }
    });
    std::thread engine([&] {
        const uint32_t frames[] = {128, 256};
        for (int i = 0; i < kRounds; ++i) {
            std::unique_ptr<AudioHardwareDevice> pcm = devices.openDevice(kPcm);
            std::unique_ptr<AudioHardwareDevice> null = devices.openDevice(NullAudioDevice::kDeviceId);
            ASSERT_NE(pcm, nullptr);
            pcm->setBufferFrameSize(frames[i % 2]);
            null->setBufferFrameSize(frames[i % 2]);
            EXPECT_EQ(pcm->getBufferFrameSize(), frames[i % 2]);
            EXPECT_EQ(null->getBufferFrameSize(), frames[i % 2]);
        }
    });
    dispatcher.join();
    engine.join();
    unsetenv("JACK_DEFAULT_SERVER");
}
