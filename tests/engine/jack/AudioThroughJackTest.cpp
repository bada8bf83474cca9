// The booted application's audio on a real JACK server, heard by a JACK client of the test's
// own as any other program on the user's graph would hear it: the application offers the JACK
// device's capture ports as its input when no input preference names another device, an
// "Audio In" module inserted from the interface reads them, and an "Audio Out" module after it
// plays to the application's JACK outputs through the master patchbay. An input preference
// naming another device is kept: JACK then gets no capture ports of the application's.
#include "base/BaseFixture.h"
#include "base/MemoryManager.h"
#include "base/ParamValue.h"
#include "base/String.h"
#include "BootedAppJackTest.h"
#include "engine/audio/AppEngine.h"
#include "engine/Bootstrap.h"
#include "engine/dispatcher/Dispatcher.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/ParamChangeCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/audio/NullAudioDevice.h"
#include "plat/UserDefaults.h"
#include "support/JackAudioPeer.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::ModelEditCommand;
using ostrel_event::ModelEditedMessage;
using ostrel_event::ParamChangeCommand;
using ostrel_model::Dispatcher;
using ostrel_model::Group;
using ostrel_model::Module;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::Session;
using ostrel_model::StandardModule;

constexpr double kToneHz = 1000.0;
constexpr float kToneAmplitude = 0.5f;
// Cycles the peer measures over once the chain plays (the modules fade in from silence first).
constexpr uint64_t kMeasureCycles = 100;
// The "Audio In" and "Audio Out" modules' references: where they read, where they play.
constexpr uint32_t kSourceRef = 192;
constexpr uint32_t kDestRef = 193;
// The master patchbay's module number in a port reference.
constexpr int16_t kPatchbayRef = -1;

std::string appPort(const char* port) { return std::string(Dispatcher::kMidiClientName) + ":" + port; }

// What reached the interface domain: only whether a new project arrived.
struct AudioThroughInbox {
    uint32_t sessionsDone = 0;
    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        if (event->getType() == ModelEditedMessage::kAddSessionDone)
            ++static_cast<AudioThroughInbox*>(context)->sessionsDone;
    }
};

class AudioThroughJackTest : public ostrel_test::BootedAppJackTest<AudioThroughInbox> {
protected:

    uint64_t cycles() const { return engine->getRenderContext()->getCycleCount(); }

    // A new project from the interface, set up and rendering in the engine.
    Group* newProjectStack(const char* name)
    {
        boot->openNewProject(name);
        if (!pumpUntil([&] {
                Session* s = engine->getFirstSession();
                return inbox.sessionsDone >= 1 && s && engine->isSessionReady(s);
            }))
            return nullptr;
        Session* session = engine->getFirstSession();
        return session->getNumGroups() ? session->getGroupAt(session->getNumGroups() - 1) : nullptr;
    }

    static bool connected(StandardModule* module, uint32_t portId)
    {
        Port* port = module->getPortById(portId);
        return port && port->getNumConnections() != 0;
    }

    std::string why;
};

TEST_F(AudioThroughJackTest, ASineOnTheCapturePortsPlaysThroughAudioInAndAudioOutToTheJackOutputs)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), ostrel_plat::JackAudioDevice::kDeviceId) << logs.take();
    ostrel_test::JackAudioPeer peer(kToneHz, kToneAmplitude);
    ASSERT_TRUE(peer.open("tone", &why)) << why;

    Group* stack = newProjectStack("Through");
    ASSERT_NE(stack, nullptr) << logs.take();
    StandardModule* audioIn = insertModule(stack, "Ostl_AudioIn");
    ASSERT_NE(audioIn, nullptr) << logs.take();
    StandardModule* audioOut = insertModule(stack, "Ostl_AudioOut");
    ASSERT_NE(audioOut, nullptr) << logs.take();

    // Audio In reads the first capture pair; Audio Out reads Audio In and plays to the first
    // output pair, as a user picks them from the modules' port menus.
    routePort(audioIn, kSourceRef, ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, 0, kPatchbayRef));
    const PortKey inOut = audioIn->getPortById(kDestRef)->getPortKey();
    routePort(audioOut, kSourceRef,
          ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirOutput, inOut.signedIndex(), inOut.signedModuleNumber()));
    routePort(audioOut, kDestRef, ParamValue::fromPortRef(Port::kTypeAudio, Port::kDirInput, 0, kPatchbayRef));
    ASSERT_TRUE(pumpUntil([&] {
        return connected(audioIn, kSourceRef) && connected(audioOut, kSourceRef) && connected(audioOut, kDestRef);
    })) << "the modules were not routed: " << logs.take();

    for (const char* capture : {"audio_in_1", "audio_in_2"})
        ASSERT_TRUE(peer.connect(peer.outputPort(), appPort(capture), &why)) << why;
    ASSERT_TRUE(peer.connect(appPort("audio_out_1"), peer.inputPort(0), &why)) << why;
    ASSERT_TRUE(peer.connect(appPort("audio_out_2"), peer.inputPort(1), &why)) << why;

    // Past the modules' fade-in, then a measurement of its own.
    const uint64_t routed = cycles();
    ASSERT_TRUE(pumpUntil([&] { return cycles() > routed + 20; }));
    peer.reset();
    ASSERT_TRUE(pumpUntil([&] { return peer.cycles() >= kMeasureCycles; }));
    for (uint32_t c = 0; c < ostrel_test::JackAudioPeer::kInputs; ++c) {
        SCOPED_TRACE("output " + std::to_string(c + 1));
        // Unity gain all the way: the sine as it was played, its RMS A / sqrt(2).
        EXPECT_NEAR(peer.peak(c), kToneAmplitude, 0.02f) << logs.take();
        EXPECT_NEAR(peer.medianCycleRms(c), kToneAmplitude / std::sqrt(2.0), 0.02)
            << "over all cycles " << peer.rms(c);
    }
}

TEST_F(AudioThroughJackTest, TheJackDeviceIsTheInputWithoutAPreferenceAndItsCapturePortsAreRegistered)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), ostrel_plat::JackAudioDevice::kDeviceId);
    // The JACK unit itself carries the input: no separate input device.
    EXPECT_EQ(engine->getUnit()->numInputs(), 2u);
    EXPECT_EQ(engine->getInputUnit(), nullptr);
    EXPECT_EQ(engine->getNumExtInputs(), 2u);
    EXPECT_TRUE(ostrel_test::jackPortListed(appPort("audio_in_1")));
    EXPECT_TRUE(ostrel_test::jackPortListed(appPort("audio_in_2")));
    // The dispatcher tells the interface the same device.
    EXPECT_EQ(boot->getDispatcher()->getCurrentInputDeviceId(), ostrel_plat::JackAudioDevice::kDeviceId);
    // The master patchbay reads the capture pair: its input direct port is there.
    ostrel_model::Patchbay* patchbay = engine->getMasterPatchbay();
    ASSERT_NE(patchbay, nullptr);
    EXPECT_NE(patchbay->getPort(Port::kTypeAudio, Port::kDirOutput, 0), nullptr) << logs.take();
    EXPECT_NE(patchbay->getPort(Port::kTypeAudio, Port::kDirInput, 0), nullptr) << logs.take();
}

// An input preference naming another device is kept: that device is opened for input on its
// own, and the application offers JACK no capture ports.
class AudioThroughPreferredInputJackTest : public AudioThroughJackTest {
protected:
    void SetUp() override
    {
        ostrel_plat::UserDefaults::standard().setString("AudioInputDevice", ostrel_plat::NullAudioDevice::kName);
        AudioThroughJackTest::SetUp();
    }
};

TEST_F(AudioThroughPreferredInputJackTest, AnInputPreferenceForAnotherDeviceIsKept)
{
    ASSERT_NE(engine->getUnit(), nullptr);
    ASSERT_EQ(engine->getUnit()->deviceId(), ostrel_plat::JackAudioDevice::kDeviceId);
    EXPECT_EQ(boot->getDispatcher()->getCurrentInputDeviceId(), ostrel_plat::NullAudioDevice::kDeviceId);
    ASSERT_NE(engine->getInputUnit(), nullptr) << logs.take();
    EXPECT_EQ(engine->getInputUnit()->deviceId(), ostrel_plat::NullAudioDevice::kDeviceId);
    EXPECT_EQ(engine->getUnit()->numInputs(), 0u);
    EXPECT_FALSE(ostrel_test::jackPortListed(appPort("audio_in_1")));
}

} // namespace
} // namespace ostrel_engine_test
