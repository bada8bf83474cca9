// The default master patchbay set-up on a real JACK server with two capture and three playback
// ports, listed through the application's own device lister: the input side is one full
// channel pair, the output side one full pair and a last pair of a single channel (no entry
// may name a channel the device does not have).

#include "engine/dispatcher/DispatcherMidiFixture.h"
#include "engine/dispatcher/PatchbaySpecDump.h"

#include "model/framework/PatchbaySpecFile.h"
#include "model/files/UserPrefs.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"

namespace ostrel_engine_test {

using ostrel_base::String;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;

// One server per suite: the dummy driver with 2 capture and 3 playback ports.
class TwoInThreeOutJack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ostrel_test::JackServer();
        skipReason.clear();
        if (!server->start(&skipReason, {"-C", "2", "-P", "3"})) {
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

    static inline ostrel_test::JackServer* server = nullptr;
    static inline std::string skipReason;
};

class DispatcherPatchbayJackTest : public DispatcherFixture<TwoInThreeOutJack> {
protected:
    void SetUp() override
    {
        DispatcherFixture<TwoInThreeOutJack>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        devices = std::make_unique<ostrel_plat::SystemAudioDevices>();
        previous = ostrel_plat::AudioDeviceLister::install(devices.get());
    }
    void TearDown() override
    {
        if (devices)
            ostrel_plat::AudioDeviceLister::install(previous);
        DispatcherFixture<TwoInThreeOutJack>::TearDown();
    }

    std::unique_ptr<ostrel_plat::SystemAudioDevices> devices;
    ostrel_plat::AudioDeviceLister* previous = nullptr;
};

TEST_F(DispatcherPatchbayJackTest, ThreePlaybackChannelsGiveAFullPairAndASingleChannel)
{
    const char* jack = ostrel_plat::JackAudioDevice::kName;
    ostrel_model::UserPrefs* prefs = ostrel_model::UserPrefs::create(mm);
    prefs->setAudioInputDevice(String::create(mm, jack));
    dispatcher->setUserPrefs(prefs);
    dispatcher->ReadAudioDevices();
    dispatcher->setAudioIODeviceIds();
    ASSERT_EQ(dispatcher->getCurrentOutputDeviceId(), ostrel_plat::JackAudioDevice::kDeviceId)
        << "the JACK server is the first device with outputs";
    ASSERT_EQ(dispatcher->getCurrentInputDeviceId(), ostrel_plat::JackAudioDevice::kDeviceId);

    PatchbaySpec* spec = dispatcher->getMasterPatchbaySpec();
    ASSERT_NE(spec, nullptr);
    const std::string pairsIn = "pairs in \"JACK\"\n"
                                "  \"In 1-2\" device=\"JACK\" type=2 dir=0 index=0 ch=2 sub=0 port=0 aux=-1 "
                                "visible=1 first=0 enabled=1\n";
    const std::string pairsOut = "pairs out \"JACK\"\n"
                                 "  \"Out 1-2\" device=\"JACK\" type=2 dir=1 index=0 ch=2 sub=0 port=0 aux=-1 "
                                 "visible=1 first=0 enabled=1\n"
                                 "  \"Out 3-4\" device=\"JACK\" type=2 dir=1 index=1 ch=1 sub=0 port=0 aux=-1 "
                                 "visible=1 first=2 enabled=1\n";
    EXPECT_EQ(dumpPairs(spec, false), pairsIn);
    EXPECT_EQ(dumpPairs(spec, true), pairsOut);

    // Every device is listed as a two-channel entry, numbered in the maps' key order.
    for (uint32_t mode : {0u, 1u}) {
        ostrel_base::HashMap* devicesOfMode = mode ? dispatcher->getAudioOutputs() : dispatcher->getAudioInputs();
        ostrel_base::ArrayList* list = spec->getSpecList(mode, 2);
        ASSERT_EQ(list->size(), devicesOfMode->size());
        uint32_t position = 0;
        for (ostrel_base::HashMapEntry& e : *devicesOfMode) {
            PortSpec* p = PortSpec::cast(list->get(position));
            EXPECT_STREQ(p->getNameCStr(), String::cast(e.key)->getChars());
            EXPECT_STREQ(p->getDeviceNameCStr(), String::cast(e.key)->getChars());
            EXPECT_EQ(p->getIndex(), position);
            EXPECT_EQ(p->getNumChannels(), 2u);
            ++position;
        }
    }

    // The file written holds the same pairs.
    PatchbaySpec* back = ostrel_model::readMasterPatchbaySpec(mm);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dumpPatchbaySpec(back), dumpPatchbaySpec(spec));
}

} // namespace ostrel_engine_test
