// The audio preview through the engine's real master patchbay: the player is connected to the
// main bus, and what reaches the device is the preview once, with a session feeding the bus or
// without one; the patchbay's silence stays silent.
#include "engine/audio/EngineFixture.h"
#include "engine/audio/PreviewPlayer.h"

#include "base/StandardEvents.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"

#include <gtest/gtest.h>

namespace ostrel_engine_test {
namespace {

using ostrel_model::AppEngine;
using ostrel_model::Engine;
using ostrel_model::PatchbaySpec;
using ostrel_model::PortSpec;

constexpr uint32_t kFrames = 256;

class EnginePreviewMixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineSettings s;
        s.setUp = false;
        h = std::make_unique<EngineHarness>(s);
        AppEngine* e = h->engine;
        e->setPreviewPlayerType(&kPreviewPlayerType);
        e->setupForRendering(masterSetUp());
        e->drainAutoreleasePool();
        player = dynamic_cast<PreviewPlayer*>(e->getPreviewModule());
    }
    void TearDown() override
    {
        h->bind();
        h->engine->shutdownAudioPreviewModule();
        h.reset();
    }
    // The main bus and the null device's first output pair.
    PatchbaySpec* masterSetUp()
    {
        MemoryManager* mm = h->mm;
        PatchbaySpec* spec = PatchbaySpec::create(mm, 1);
        PortSpec* bus = PortSpec::create(mm);
        bus->setName(String::create(mm, "Main Mix"));
        bus->setType(Port::kTypeAudio);
        bus->setDirection(PatchbaySpec::kModeBus);
        bus->setIndex(200);
        bus->setSubType(7);
        bus->setNumChannels(2);
        spec->addPortSpec(bus);
        String* device = String::create(mm, "Null Audio");
        spec->setOutputDeviceName(device);
        PortSpec* pair = PortSpec::create(mm);
        pair->setName(String::create(mm, "Out 1-2"));
        pair->setType(Port::kTypeAudio);
        pair->setDirection(0);
        pair->setIndex(0);
        pair->setNumChannels(2);
        pair->setEnabled(1);
        spec->addAudioSpec(true, device, pair);
        return spec;
    }
    void play(bool on)
    {
        h->bind();
        auto* event = ostrel_base::StandardMessage::create(
            h->mm, on ? Engine::kEvPreviewPlay : Engine::kEvPreviewStop, {9, 0, 1, 1}, h->engine->getEntityId(),
            nullptr, nullptr);
        uint64_t r1 = 0, r2 = 0;
        h->engine->handleEvent(event, &r1, &r2);
    }
    // The device's first channel after one cycle.
    float cycle()
    {
        h->cycle(kFrames);
        return h->out[kFrames / 2];
    }

    std::unique_ptr<EngineHarness> h;
    PreviewPlayer* player = nullptr;
};

TEST_F(EnginePreviewMixTest, ThePreviewReachesTheDeviceOnceAndSilenceStaysSilent)
{
    ASSERT_NE(player, nullptr);
    Port* busIn = h->engine->getMasterPatchbay()->getPort(Port::kTypeAudio, Port::kDirInput, 200);
    ASSERT_NE(busIn, nullptr);
    EXPECT_TRUE(busIn->isConnectedTo(player->getPort(Port::kTypeAudio, Port::kDirOutput, 0)));

    EXPECT_EQ(cycle(), 0.0f);
    play(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(cycle(), PreviewPlayer::kLevel) << "cycle " << i;
    play(false);
    EXPECT_EQ(cycle(), 0.0f);
    // Whatever reads the patchbay's silence still reads silence.
    ostrel_model::MediaBuffer* zero = h->engine->getMasterPatchbay()->getZeroBuffer(Port::kTypeAudio);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->getValue(), 0.0f);
}

// An idle player is not rendered: the engine asks, and only a player with something to play
// costs a render. Its last block does not sound on once it has gone quiet.
TEST_F(EnginePreviewMixTest, AnIdlePlayerIsNotRendered)
{
    ASSERT_NE(player, nullptr);
    player->tellsIdle = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle(), 0.0f);
    EXPECT_EQ(0u, player->renders);
    play(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(cycle(), PreviewPlayer::kLevel) << "cycle " << i;
    EXPECT_EQ(3u, player->renders);
    play(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle(), 0.0f) << "cycle " << i;
    EXPECT_EQ(3u, player->renders);
    // The output the preview bus reads was cleared, not left with the last block.
    Port* out = player->getPort(Port::kTypeAudio, Port::kDirOutput, 0);
    auto* buffer = dynamic_cast<ostrel_model::MediaBufferAudio*>(out->getMediaBuffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(0.0f, buffer->getChannelBase(0)[kFrames / 2]);
    play(true);
    EXPECT_FLOAT_EQ(cycle(), PreviewPlayer::kLevel);
    EXPECT_EQ(4u, player->renders);
}

} // namespace
} // namespace ostrel_engine_test
