// The device list on a machine with no JACK server and no sound card: ALSA's "null" PCM
// stands in as device 2 and is the default output; without it the null device is.

#include "plat/audio/SystemAudioDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using ostrel_plat::AlsaPcmDevice;
using ostrel_plat::AlsaPcmDeviceLister;
using ostrel_plat::AudioDeviceLister;
using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::AudioHardwareError;
using ostrel_plat::NullAudioDevice;
using ostrel_plat::SystemAudioDevices;

constexpr uint32_t kNullPcmListed = AlsaPcmDeviceLister::kFirstId;

// Points libjack at a server name nobody runs, so a JACK server elsewhere on the machine cannot
// leak into these tests.
class SystemAudioDevicesNoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied because setenv below may overwrite or free what getenv pointed to.
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            saved = old;
        // The process id keeps the name apart from other test processes running at once: process
        // 4321 uses "ostrel-none-4321".
        const std::string name = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty copy means SetUp found nothing to put back, so the variable is removed and the
        // made-up name does not reach later tests.
        if (saved.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    }

    static SystemAudioDevices::Options withoutPcms()
    {
        SystemAudioDevices::Options options;
        options.alsaStandIns = {"ostrel_no_such_pcm"};
        return options;
    }

    // The server name found by SetUp, held until TearDown puts it back.
    std::string saved;
};

TEST_F(SystemAudioDevicesNoServer, AlsaNullPcmStandsInAndIsTheDefaultOutput)
{
    // The exact ids below hold only without card PCMs, which would take ids of their own, so the
    // test stops here when there are any.
    ASSERT_TRUE(AlsaPcmDeviceLister::cardPcmNames().empty()) << "this machine has a sound card";
    SystemAudioDevices devices;
    // Comparing whole vectors checks the order too: the PCM comes before the null device, and
    // nothing else is listed.
    EXPECT_EQ(devices.getDeviceIds(), (std::vector<uint32_t>{kNullPcmListed, NullAudioDevice::kDeviceId}));
    EXPECT_EQ(devices.defaultOutputDeviceId(), kNullPcmListed);

    std::unique_ptr<AudioHardwareDevice> pcm = devices.openDevice(kNullPcmListed);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->getName(), "null");
    // "null" takes any channel count: it is counted as stereo on both sides.
    EXPECT_EQ(devices.countChannels(kNullPcmListed, AudioDeviceSide::kInput), 2u);
    EXPECT_EQ(devices.countChannels(kNullPcmListed, AudioDeviceSide::kOutput), 2u);
    // Asserted rather than expected, because the next line indexes the first stream and must not
    // run on an empty list.
    ASSERT_EQ(pcm->getStreams(AudioDeviceSide::kOutput).size(), 1u);
    EXPECT_EQ(pcm->getStreams(AudioDeviceSide::kOutput)[0].name, "null");
}

TEST_F(SystemAudioDevicesNoServer, WithoutAnyPcmTheNullDeviceIsTheDefault)
{
    SystemAudioDevices devices(withoutPcms());
    EXPECT_EQ(devices.getDeviceIds(), (std::vector<uint32_t>{NullAudioDevice::kDeviceId}));
    // With no PCM to prefer, the default falls to the one device left, so there is a default
    // output even here.
    EXPECT_EQ(devices.defaultOutputDeviceId(), NullAudioDevice::kDeviceId);
    std::unique_ptr<AudioHardwareDevice> null = devices.openDevice(NullAudioDevice::kDeviceId);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->getName(), "Null Audio");
    EXPECT_EQ(devices.countChannels(NullAudioDevice::kDeviceId, AudioDeviceSide::kInput), 2u);
    EXPECT_EQ(devices.countChannels(NullAudioDevice::kDeviceId, AudioDeviceSide::kOutput), 2u);
}

TEST_F(SystemAudioDevicesNoServer, UnknownIdsOpenNothingAndCountNoChannels)
{
    SystemAudioDevices devices;
    // The result is dropped on purpose: listing first gives the PCM its id, so the unknown ids
    // below are looked up in a list already filled.
    devices.getDeviceIds();
    // install returns the lister that was there before. It must be put back before this test
    // returns, since devices is a local and the installed pointer would outlive it. The checks in
    // between are EXPECT, not ASSERT, so a failed one does not leave early and skip that step.
    AudioDeviceLister* before = AudioDeviceLister::install(&devices);
    // 1: JACK with no server; 3 and 997: ALSA ids never given out; the rest name no device.
    for (uint32_t id : {0u, 1u, 3u, 997u, 999u, 9999u, 99999u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(devices.openDevice(id), nullptr);
        // The same id is asked through the installed lister as well, so both ways in must answer
        // null.
        EXPECT_EQ(AudioDeviceLister::openInstalled(id), nullptr);
        EXPECT_EQ(devices.countChannels(id, AudioDeviceSide::kInput), 0u);
        EXPECT_EQ(devices.countChannels(id, AudioDeviceSide::kOutput), 0u);
    }
    // A known id does open through the installed lister, which shows that the nulls above came
    // from the ids and not from a lister missing altogether.
    EXPECT_NE(AudioDeviceLister::openInstalled(NullAudioDevice::kDeviceId), nullptr);
    AudioDeviceLister::install(before);
}

TEST_F(SystemAudioDevicesNoServer, IdsStayWithTheirNames)
{
    AlsaPcmDeviceLister lister;
    // Opening before any listing gives the id a listing would.
    std::unique_ptr<AudioHardwareDevice> first = lister.openDevice(kNullPcmListed);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "null");
    // Listing again must not give the same PCM a new id: each round expects kFirstId, not kFirstId
    // + 1 on the second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lister.getDeviceIds(), std::vector<uint32_t>{kNullPcmListed});
    EXPECT_EQ(lister.openDevice(kNullPcmListed)->getName(), "null");

    // A stand-in that does not open is not listed and takes no id.
    AlsaPcmDeviceLister mixed({"ostrel_no_such_pcm", "null"});
    // Had the name that fails used up an id, "null" would come out as kFirstId + 1 here.
    EXPECT_EQ(mixed.getDeviceIds(), std::vector<uint32_t>{kNullPcmListed});
}

TEST_F(SystemAudioDevicesNoServer, NullDeviceSettingsAreSharedAndChecked)
{
    SystemAudioDevices devices(withoutPcms());
    // Two separate objects for one id: what is set through a is read back through b, which shows
    // that the settings belong to the device and not to the object opened.
    std::unique_ptr<AudioHardwareDevice> a = devices.openDevice(NullAudioDevice::kDeviceId);
    std::unique_ptr<AudioHardwareDevice> b = devices.openDevice(NullAudioDevice::kDeviceId);
    EXPECT_EQ(b->getBufferFrameSize(), NullAudioDevice::kDefaultFrames);
    EXPECT_EQ(b->getNominalSampleRate(), NullAudioDevice::kDefaultSampleRate);

    a->setBufferFrameSize(256);
    a->setNominalSampleRate(48000.0);
    EXPECT_EQ(b->getBufferFrameSize(), 256u);
    EXPECT_EQ(b->getNominalSampleRate(), 48000.0);
    // The value set through a also shows in the settings that the device list itself holds.
    EXPECT_EQ(devices.nullDeviceSettings()->bufferFrames.load(), 256u);

    // The sizes just outside the accepted range, one below the minimum and one above the maximum,
    // plus zero.
    for (uint32_t frames : {0u, NullAudioDevice::kMinFrames - 1, NullAudioDevice::kMaxFrames + 1}) {
        SCOPED_TRACE(frames);
        // Written out instead of EXPECT_THROW because the error's code is checked too; reaching
        // the line after the call means the size was accepted.
        try {
            a->setBufferFrameSize(frames);
            ADD_FAILURE() << "accepted";
        } catch (const AudioHardwareError& e) {
            EXPECT_EQ(e.code(), AudioHardwareError::kIllegalOperation);
        }
    }
    EXPECT_THROW(a->setNominalSampleRate(12345.0), AudioHardwareError);
    // The refused requests must change nothing: both values are still the ones accepted earlier,
    // 256 frames and 48000 Hz.
    EXPECT_EQ(b->getBufferFrameSize(), 256u);
    EXPECT_EQ(b->getNominalSampleRate(), 48000.0);
    EXPECT_EQ(a->getAvailableNominalSampleRates().size(), NullAudioDevice::kSampleRates.size());
}

// Clock sources and exclusive use mean nothing here: every device answers "none" and
// ignores requests.
TEST_F(SystemAudioDevicesNoServer, ClockSourcesAreNoneAndHogModeDoesNothing)
{
    SystemAudioDevices devices;
    // Goes by the list, so the PCM and the null device are held to the same answers.
    for (uint32_t id : devices.getDeviceIds()) {
        SCOPED_TRACE(id);
        std::unique_ptr<AudioHardwareDevice> d = devices.openDevice(id);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->hasClockSourceControl());
        EXPECT_TRUE(d->getClockSources().empty());
        // A marker value: the call must return false and also leave the caller's string as it was.
        std::string name = "untouched";
        EXPECT_FALSE(d->getClockSourceName(1, name));
        EXPECT_EQ(name, "untouched");
        // The request raises no error, yet the source still reads 0 afterwards, not 3.
        d->setCurrentClockSource(3);
        EXPECT_EQ(d->getCurrentClockSource(), 0u);
        // Asking with this process's own id leaves the owner at -1, so a caller cannot tell from a
        // call that returns normally that it holds the device.
        d->setHogModeOwner(int32_t(getpid()));
        EXPECT_EQ(d->getHogModeOwner(), -1);
        EXPECT_FALSE(d->usesVariableBufferFrameSizes());
    }
}

TEST_F(SystemAudioDevicesNoServer, AlsaPcmSettingsFollowWhatThePcmAccepts)
{
    AlsaPcmDeviceLister lister;
    std::unique_ptr<AudioHardwareDevice> a = lister.openDevice(kNullPcmListed);
    std::unique_ptr<AudioHardwareDevice> b = lister.openDevice(kNullPcmListed);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getNominalSampleRate(), AlsaPcmDevice::kDefaultSampleRate);
    EXPECT_EQ(a->getBufferFrameSize(), AlsaPcmDevice::kDefaultFrames);
    // "null" takes every rate and period size: all common rates, sizes within our bounds.
    EXPECT_EQ(a->getAvailableNominalSampleRates().size(), std::size(AlsaPcmDevice::kCommonRates));
    const ostrel_plat::FrameSizeRange range = a->getBufferFrameSizeRange();
    EXPECT_EQ(range.minimum, AlsaPcmDevice::kMinFrames);
    EXPECT_EQ(range.maximum, AlsaPcmDevice::kMaxFrames);
    EXPECT_TRUE(a->isBufferFrameSizeSettable(AudioDeviceSide::kOutput));
    EXPECT_TRUE(a->isNominalSampleRateSettable(AudioDeviceSide::kOutput));

    // As with the null device, a change made through one object shows in the other opened for the
    // same id.
    a->setBufferFrameSize(128);
    a->setNominalSampleRate(96000.0);
    EXPECT_EQ(b->getBufferFrameSize(), 128u);
    EXPECT_EQ(b->getNominalSampleRate(), 96000.0);
    // One frame over the maximum and a rate outside the common ones both throw, and b must still
    // read the 128 frames and 96000 Hz set before.
    EXPECT_THROW(a->setBufferFrameSize(AlsaPcmDevice::kMaxFrames + 1), AudioHardwareError);
    EXPECT_THROW(a->setNominalSampleRate(12345.0), AudioHardwareError);
    EXPECT_EQ(b->getBufferFrameSize(), 128u);
    EXPECT_EQ(b->getNominalSampleRate(), 96000.0);
}

} // namespace
