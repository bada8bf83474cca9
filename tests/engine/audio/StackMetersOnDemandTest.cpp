// The stacks' level meters run only while something subscribes to the session's meter arrays.
// What the session plays must not depend on it: the device outputs and the MIDI sent are the
// same, bit for bit, whether an interface shows the meters all along or nobody does, at four
// buffer sizes. And a meter that becomes visible shows the signal's level from the first array
// it publishes: every channel's level, as far from a meter that ran all along as the follower's
// rounding.
#include "engine/audio/HygieneSession.h"

#include "model/framework/PortMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel_hygiene {
namespace {

using ostrel_model::Port;
using ostrel_model::Session;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

constexpr uint32_t kStacks = 2;

// One session on the null device, rendered cycle by cycle on the test thread, which also
// plays the dispatcher and the interface between cycles.
struct MeterRun {
    explicit MeterRun(uint32_t frames) : frames(frames), rig({.frames = frames, .stacks = kStacks})
    {
        rig.buildHygieneSession();
        out.assign(2 * size_t(frames), 0.0f);
    }
    // The interface subscribes to the session's audio meter arrays, as the session window
    // does, or lets go of them as a closed window does.
    void showMeters(bool shown = true)
    {
        UiPeer* d = rig.ui->domain;
        ostrel_base::Domain::setCurrentDomain(d);
        for (uint32_t property : {Session::kPropAudioInMeters, Session::kPropAudioOutMeters})
            if (shown)
                d->subscribeToProperty(d->getEntityId(), rig.session->getEntityId(), property);
            else
                d->unsubscribeFromProperty(d->getEntityId(), rig.session->getEntityId(), property);
        rig.settle(3);
    }
    void cycle()
    {
        float* ptrs[2] = {out.data(), out.data() + frames};
        rig.pushNotes(2, uint8_t(48 + round % 24));
        rig.peersTurn();
        rig.engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++round * 1000000ull);
        if (round % 4 == 0) {
            rig.engine->serviceStep();
            rig.drainLogs();
        }
    }
    Port* stackOutPort(uint32_t s) const { return rig.stacks[s].out->getPortById(GroupOut::kPortAudioOut); }
    float outputLevel(uint32_t s, uint32_t ch) const { return stackOutPort(s)->getMeter()->getOutputLevel(ch); }

    uint32_t frames;
    HygieneRig rig;
    std::vector<float> out;
    uint64_t round = 0;
};

// A third of a second at 48 kHz: ten interface ticks.
uint32_t cyclesFor(uint32_t frames) { return 16384 / frames; }

struct Played {
    std::vector<float> samples;
    uint64_t midiBytes = 0;
    bool metersIdle = false;
};

Played play(uint32_t frames, bool shown)
{
    MeterRun run(frames);
    if (shown)
        run.showMeters();
    Played p;
    for (uint32_t c = 0; c < cyclesFor(frames); ++c) {
        run.cycle();
        p.samples.insert(p.samples.end(), run.out.begin(), run.out.end());
    }
    p.midiBytes = run.rig.midiOut.bytes.load();
    p.metersIdle = run.stackOutPort(0)->isMeterIdle();
    return p;
}

class StackMetersOnDemand : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StackMetersOnDemand, TheSessionPlaysTheSameWithMetersShownOrIdle)
{
    const uint32_t frames = GetParam();
    const Played shown = play(frames, true);
    const Played idle = play(frames, false);
    // The two runs took the two paths: meters running for the interface, idle without one.
    EXPECT_FALSE(shown.metersIdle);
    EXPECT_TRUE(idle.metersIdle);
    ASSERT_EQ(shown.samples.size(), idle.samples.size());
    double energy = 0.0;
    size_t differ = 0;
    for (size_t i = 0; i < shown.samples.size(); ++i) {
        energy += double(shown.samples[i]) * shown.samples[i];
        if (std::bit_cast<uint32_t>(shown.samples[i]) != std::bit_cast<uint32_t>(idle.samples[i]))
            ++differ;
    }
    EXPECT_GT(energy, 1e-3) << "the session plays nothing: the comparison would prove nothing";
    EXPECT_EQ(differ, 0u) << "of " << shown.samples.size() << " samples";
    EXPECT_GT(shown.midiBytes, 0u);
    EXPECT_EQ(shown.midiBytes, idle.midiBytes);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, StackMetersOnDemand, ::testing::Values(64u, 128u, 256u, 1024u));

// Shown at first, then hidden (the meters stand idle), then shown again: the first array after
// that carries every channel's level, the ones the earlier subscriber had heard included (a new
// window has none of them), and each is the signal's.
TEST(StackMetersOnDemandTest, AMeterShownAgainReportsEveryChannelsLevelInItsFirstArray)
{
    constexpr uint32_t kFrames = 256;
    constexpr uint32_t kShownCycles = 40;
    constexpr uint32_t kIdleCycles = 100; // half a second of ticks with nobody looking
    // The reference: meters shown from the start; the meter outputs of every cycle.
    std::vector<float> reference;
    {
        MeterRun run(kFrames);
        run.showMeters();
        for (uint32_t c = 0; c < kIdleCycles + 200; ++c) {
            run.cycle();
            for (uint32_t s = 0; s < kStacks; ++s)
                for (uint32_t ch = 0; ch < 2; ++ch)
                    reference.push_back(run.outputLevel(s, ch));
        }
    }
    MeterRun run(kFrames);
    run.showMeters();
    for (uint32_t c = 0; c < kShownCycles; ++c)
        run.cycle();
    run.rig.ui->domain->cycle();
    ASSERT_GT(run.rig.ui->domain->countProperty(Session::kPropAudioOutMeters), 0u);
    run.showMeters(false);
    for (uint32_t c = kShownCycles; c < kIdleCycles; ++c)
        run.cycle();
    run.rig.ui->domain->cycle();
    ASSERT_TRUE(run.stackOutPort(0)->isMeterIdle());
    const uint64_t heard = run.rig.ui->domain->countProperty(Session::kPropAudioOutMeters);
    run.showMeters();
    // The interface takes in what each cycle sent right after it: the first array it gets
    // went out at the end of the cycle just rendered, whose meter outputs it shows.
    uint32_t last = kIdleCycles;
    for (uint32_t c = kIdleCycles; c < kIdleCycles + 200; ++c) {
        run.cycle();
        run.rig.ui->domain->cycle();
        last = c;
        if (run.rig.ui->domain->countProperty(Session::kPropAudioOutMeters) > heard)
            break;
    }
    ASSERT_GT(run.rig.ui->domain->countProperty(Session::kPropAudioOutMeters), heard) << "no meter array came";
    // Not in the tick that woke the meters (they had measured nothing yet), but the next.
    EXPECT_GE(last, kIdleCycles + 1);
    const std::vector<ostrel_base::ParamValue> values = run.rig.ui->domain->lastArray(Session::kPropAudioOutMeters);
    ASSERT_EQ(values.size(), 3u * 2 * kStacks) << "every channel of every stack, in (stack, channel, level) triples";
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        const int32_t number = values[i].getInt();
        const uint32_t ch = uint32_t(values[i + 1].getInt());
        const float level = values[i + 2].getFloat();
        uint32_t s = 0;
        while (s < kStacks && run.rig.stacks[s].group->getGroupNumFromEid() != number)
            ++s;
        ASSERT_LT(s, kStacks) << "an array entry names no stack: " << number;
        ASSERT_LT(ch, 2u);
        const float output = run.outputLevel(s, ch);
        EXPECT_FLOAT_EQ(level, 10.0f * std::log10(output)) << "stack " << s << " channel " << ch;
        // Against the meter that ran all along, in the same cycle.
        const float expected = reference[(size_t(last) * kStacks + s) * 2 + ch];
        ASSERT_GT(expected, 1e-4f);
        EXPECT_NEAR(output, expected, expected * 1e-3f) << "stack " << s << " channel " << ch;
    }
}

} // namespace
} // namespace ostrel_hygiene
