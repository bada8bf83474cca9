// What a session plays is held bit for bit: the hygiene session (two full stacks into the main
// bus, recording, the engine's bus meters and the modules' level parameters published to a
// subscribed interface) rendered for a third of a second at four buffer sizes, with and without
// the stacks' meters shown. The device outputs, the MIDI bytes sent and every meter value the
// interface received are folded into one hash per buffer size, compared with the hash this
// tree gave when the figures were taken. A change of the render path's bookkeeping (what it
// skips, caches or takes a faster way) must leave every one of them as it was; a change that
// means to alter the sound records new hashes with the reason in its message.
#include "engine/audio/HygieneSession.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel_hygiene {
namespace {

using ostrel_model::Session;

constexpr uint32_t kGoldenStacks = 2;

struct GoldenHash {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t word)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (word >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    void addFloat(float f) { add(std::bit_cast<uint32_t>(f)); }
};

struct GoldenRun {
    explicit GoldenRun(uint32_t frames) : frames(frames), rig({.frames = frames, .stacks = kGoldenStacks})
    {
        rig.buildHygieneSession();
        out.assign(2 * size_t(frames), 0.0f);
    }
    void showStackMeters()
    {
        UiPeer* d = rig.ui->domain;
        ostrel_base::Domain::setCurrentDomain(d);
        for (uint32_t property : {Session::kPropAudioInMeters, Session::kPropAudioOutMeters,
                                  Session::kPropMidiInMeters, Session::kPropMidiOutMeters})
            d->subscribeToProperty(d->getEntityId(), rig.session->getEntityId(), property);
        rig.settle(3);
    }
    // One cycle, then the interface takes in what it sent; what it received goes into the hash.
    void cycle(GoldenHash& hash)
    {
        float* ptrs[2] = {out.data(), out.data() + frames};
        rig.pushNotes(2, uint8_t(48 + round % 24));
        rig.peersTurn();
        rig.engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++round * 1000000ull);
        if (round % 4 == 0) {
            rig.engine->serviceStep();
            rig.drainLogs();
        }
        for (float f : out)
            hash.addFloat(f);
    }
    void foldReceived(GoldenHash& hash)
    {
        rig.peersTurn();
        UiPeer* d = rig.ui->domain;
        for (uint32_t property : {uint32_t(kMeterProperty), uint32_t(ostrel_model::StandardModule::kPropParamChanges),
                                  Session::kPropAudioOutMeters, Session::kPropAudioInMeters}) {
            hash.add(d->countProperty(property));
            for (const ostrel_base::ParamValue& v : d->lastArray(property))
                hash.add(std::bit_cast<uint32_t>(v.getFloat()) ^ (uint64_t(uint32_t(v.getInt())) << 32));
        }
        hash.add(rig.midiOut.bytes.load());
    }

    uint32_t frames;
    HygieneRig rig;
    std::vector<float> out;
    uint64_t round = 0;
};

uint64_t goldenPlay(uint32_t frames, bool metersShown, double* energy)
{
    GoldenRun run(frames);
    if (metersShown)
        run.showStackMeters();
    GoldenHash hash;
    *energy = 0.0;
    for (uint32_t c = 0; c < 16384 / frames; ++c) {
        run.cycle(hash);
        for (float f : run.out)
            *energy += double(f) * f;
    }
    run.foldReceived(hash);
    return hash.h;
}

struct GoldenCase {
    uint32_t frames;
    uint64_t idle;  // nobody shows the stacks' meters
    uint64_t shown; // the session window shows them
};

class SessionGoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SessionGoldenOutput, PlaysAndReportsWhatItAlwaysHas)
{
    const GoldenCase c = GetParam();
    double energy = 0.0;
    const uint64_t idle = goldenPlay(c.frames, false, &energy);
    EXPECT_GT(energy, 1e-3) << "the session plays nothing: the hash would prove little";
    const uint64_t shown = goldenPlay(c.frames, true, &energy);
    // A mismatch prints the new hashes; replace them only when the change of sound is meant.
    std::printf("frames %u: idle 0x%016llxull shown 0x%016llxull\n", c.frames, (unsigned long long)idle,
                (unsigned long long)shown);
    EXPECT_EQ(idle, c.idle);
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, SessionGoldenOutput,
                         ::testing::Values(GoldenCase{64, 0xe9f24a0d4bb78a69ull, 0x75235b2184ab55bfull},
                                           GoldenCase{128, 0x58b3a63c8b910becull, 0xfd54898c6cde98d5ull},
                                           GoldenCase{256, 0xb50f778214032676ull, 0x9af63c1d77011743ull},
                                           GoldenCase{1024, 0x6e0fd4695e5b7a4cull, 0x9eba8077b8be917bull}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::to_string(info.param.frames) + "Frames";
                         });

} // namespace
} // namespace ostrel_hygiene
