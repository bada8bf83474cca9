// A stack whose output nothing feeds clears it once and tells the main bus's sum to leave it
// out. The moment something feeds it, its sound must reach the device outputs in that very
// cycle, and when the feed goes the outputs fall back to exact silence, at every buffer size.
#include "engine/audio/HygieneSession.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace ostrel_hygiene {
namespace {

using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_module::GroupOut;

struct SilentStackRun {
    explicit SilentStackRun(uint32_t frames) : frames(frames), rig({.frames = frames, .stacks = 2})
    {
        // Two stacks, each with a tone beside its input and output modules, nothing wired:
        // both stack outputs are silent and both feed the main bus.
        rig.buildStacks("Silent", 2, [this](ostrel_model::Group* group, uint32_t) {
            ToneModule* tone = rig.makeModule<ToneModule>(ToneModule::kRef);
            tone->setFloatParam(id::kFreq, 440.0f);
            tone->setFloatParam(id::kLevelDb, -6.0f);
            tone->setIntParam(id::kFilterOn, 0);
            group->addModule(tone, -1);
            tones.push_back(tone);
        });
        out.assign(2 * size_t(frames), 0.0f);
    }
    void cycle()
    {
        rig.bindEngine();
        float* ptrs[2] = {out.data(), out.data() + frames};
        rig.engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++round * 1000000ull);
        if (round % 4 == 0) {
            rig.peersTurn();
            rig.engine->serviceStep();
            rig.drainLogs();
            rig.bindEngine();
        }
    }
    PortKey toneOut(uint32_t s) const
    {
        return PortKey::make(Port::kTypeAudio, Port::kDirOutput, 0, tones[s]->getModId());
    }
    Port* stackOut(uint32_t s) const { return rig.stacks[s].out->getPortById(GroupOut::kPortAudioOut); }
    bool silent() const
    {
        for (float f : out)
            if (std::bit_cast<uint32_t>(f) != 0)
                return false;
        return true;
    }
    // Device channel `ch` against the tone's own output as the stack output passed it on.
    bool outputsCarry(uint32_t s) const
    {
        auto* audio = stackOut(s)->getMediaBuffer()->audioForm();
        const ostrel_model::AudioBufferList* list = audio ? audio->getAudioBufferList() : nullptr;
        if (!list)
            return false;
        double energy = 0.0;
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t f = 0; f < frames; ++f) {
                const float device = out[size_t(ch) * frames + f];
                energy += double(device) * device;
                if (std::bit_cast<uint32_t>(device) != std::bit_cast<uint32_t>(list->channelData(ch)[f]))
                    return false;
            }
        return energy > 1e-6;
    }

    uint32_t frames;
    HygieneRig rig;
    std::vector<ToneModule*> tones;
    std::vector<float> out;
    uint64_t round = 0;
};

class SilentStackOutput : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SilentStackOutput, SoundsInTheCycleItIsFedAndFallsSilentWhenTheFeedGoes)
{
    SilentStackRun run(GetParam());
    for (int i = 0; i < 20; ++i)
        run.cycle();
    EXPECT_TRUE(run.silent());
    // Whether a stack output vouches for silence depends on the buffer filling the cycle;
    // the sound must not.
    const bool vouched = run.stackOut(0)->holdsSilence();

    HygieneRig::link(run.rig.stacks[1].out, GroupOut::kPortAudioIn, run.toneOut(1));
    run.cycle();
    EXPECT_FALSE(run.stackOut(1)->holdsSilence());
    EXPECT_TRUE(run.outputsCarry(1)) << "the fed stack's sound is not what the device plays"
                                     << (vouched ? " (silent outputs left out of the sum)" : "");
    for (int i = 0; i < 10; ++i) {
        run.cycle();
        ASSERT_TRUE(run.outputsCarry(1)) << "cycle " << i;
    }

    HygieneRig::unlink(run.rig.stacks[1].out, GroupOut::kPortAudioIn, run.toneOut(1));
    for (int i = 0; i < 3; ++i) {
        run.cycle();
        EXPECT_TRUE(run.silent()) << "cycle " << i << " after the feed went";
    }
    EXPECT_EQ(run.stackOut(1)->holdsSilence(), vouched);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, SilentStackOutput, ::testing::Values(64u, 128u, 256u, 1024u));

// The engine's buffers are as long as the cycle here: an idle stack output is left out of the
// sum, which the sound above shows changes nothing.
TEST(SilentStackOutputTest, AnIdleStackOutputHoldsSilenceWhenTheBufferIsTheCycle)
{
    SilentStackRun run(256);
    for (int i = 0; i < 5; ++i)
        run.cycle();
    const ostrel_model::MediaBuffer* buffer = run.stackOut(0)->getMediaBuffer();
    ASSERT_NE(buffer, nullptr);
    if (buffer->getNumFrames() != buffer->getCapacity())
        GTEST_SKIP() << "the buffers are longer than the cycle";
    EXPECT_TRUE(run.stackOut(0)->holdsSilence());
    EXPECT_TRUE(run.stackOut(1)->holdsSilence());
}

} // namespace
} // namespace ostrel_hygiene
