// The audio devices as the dispatcher reads them at start-up, from the real device lister with
// no JACK server: ALSA's "null" PCM and the null device, the default output, and the current
// devices chosen by the preferences.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/files/UserPrefs.h"
#include "plat/audio/AlsaPcmDeviceLister.h"
#include "plat/audio/NullAudioDevice.h"
#include "plat/audio/SystemAudioDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AudioDeviceInfo;
using ostrel_model::Dispatcher;
using ostrel_model::UserPrefs;
using ostrel_plat::AlsaPcmDeviceLister;
using ostrel_plat::NullAudioDevice;
using ostrel_plat::SystemAudioDevices;

class DispatcherDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!AlsaPcmDeviceLister::cardPcmNames().empty())
            GTEST_SKIP() << "this machine has a sound card: the device list is not the known one";
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            saved = old;
        setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
        devices = std::make_unique<SystemAudioDevices>();
        previous = ostrel_plat::AudioDeviceLister::install(devices.get());
        dut.bind();
        prefs = UserPrefs::create(dut.mm);
        dut.d->setUserPrefs(prefs);
    }
    void TearDown() override
    {
        ostrel_plat::AudioDeviceLister::install(previous);
        if (saved.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    }
    AudioDeviceInfo* output(const char* name)
    {
        return AudioDeviceInfo::cast(dut.d->getAudioOutputs()->get(String::create(dut.mm, name)));
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    std::unique_ptr<SystemAudioDevices> devices;
    ostrel_plat::AudioDeviceLister* previous = nullptr;
    UserPrefs* prefs = nullptr;
    std::string saved;
};

TEST_F(DispatcherDevicesTest, TheFirstOutputDeviceIsTheDefault)
{
    dut.d->ReadAudioDevices();
    const uint32_t nullPcm = AlsaPcmDeviceLister::kFirstId;
    EXPECT_EQ(dut.d->getDefaultOutputDeviceId(), nullPcm);
    EXPECT_EQ(dut.d->getAltDefaultOutputDeviceId(), nullPcm);
    EXPECT_EQ(dut.d->getDefaultInputDeviceId(), 0u);
    EXPECT_EQ(dut.d->getAudioOutputs()->size(), 2u);
    EXPECT_EQ(dut.d->getAudioInputs()->size(), 2u);
    AudioDeviceInfo* nullDevice = output("Null Audio");
    ASSERT_NE(nullDevice, nullptr);
    EXPECT_EQ(nullDevice->getDeviceId(), NullAudioDevice::kDeviceId);
    EXPECT_EQ(nullDevice->getHasInputs(), 1u);
    EXPECT_EQ(nullDevice->getHasOutputs(), 1u);
}

TEST_F(DispatcherDevicesTest, ThePreferencesChooseTheCurrentDevices)
{
    dut.d->ReadAudioDevices();
    const uint32_t nullPcm = AlsaPcmDeviceLister::kFirstId;
    struct Case {
        const char* outputPref; // null: not set
        const char* inputPref;
        uint32_t output;
        uint32_t input;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullPcm, 0},
        {"Null Audio", "Null Audio", NullAudioDevice::kDeviceId, NullAudioDevice::kDeviceId},
        {"", "", nullPcm, 0},
        {"Gone Device", "Gone Device", nullPcm, 0},
    };
    for (const Case& c : cases) {
        prefs->setAudioOutputDevice(c.outputPref ? String::create(dut.mm, c.outputPref) : nullptr);
        prefs->setAudioInputDevice(c.inputPref ? String::create(dut.mm, c.inputPref) : nullptr);
        dut.d->setAudioIODeviceIds();
        EXPECT_EQ(dut.d->getCurrentOutputDeviceId(), c.output) << (c.outputPref ? c.outputPref : "(unset)");
        EXPECT_EQ(dut.d->getCurrentInputDeviceId(), c.input) << (c.inputPref ? c.inputPref : "(unset)");
    }
}

TEST_F(DispatcherDevicesTest, WithoutAListerThereAreNoDevices)
{
    ostrel_plat::AudioDeviceLister::install(nullptr);
    dut.d->ReadAudioDevices();
    dut.d->setAudioIODeviceIds();
    EXPECT_EQ(dut.d->getAudioOutputs()->size(), 0u);
    EXPECT_EQ(dut.d->getCurrentOutputDeviceId(), 0u);
}

} // namespace
} // namespace ostrel_engine_test
