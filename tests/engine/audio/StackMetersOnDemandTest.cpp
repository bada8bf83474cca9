// The stacks' level meters run only while something subscribes to the session's meter arrays.
// What the session plays must not depend on it: the device outputs and the MIDI sent are the
// same, bit for bit, whether an interface shows the meters all along or nobody does, at four
// buffer sizes. And a meter that becomes visible shows the signal's level from the first array
// it publishes: every channel's level, as far from a meter that ran all along as the follower's
// rounding.
#include "engine/audio/HygieneSession.h"

#include "base/Integer.h"
#include "event/PropertyCommand.h"
#include "model/framework/PortMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // The interface says whose meters it shows, as the rack does: a stack number, or -1 for
    // every stack.
    void meterOnly(int32_t stackNum)
    {
        UiPeer* d = rig.ui->domain;
        ostrel_base::Domain::setCurrentDomain(d);
        d->sendEventToTarget(ostrel_event::PropertyCommand::createSet(
            d->MM(), d->getEntityId(), rig.session->getEntityId(), Session::kPropMeteredStacks, nullptr,
            ostrel_base::Integer::create(d->MM(), stackNum)));
        rig.settle(3);
    }
    int32_t stackNum(uint32_t s) const { return rig.stacks[s].group->getGroupNumFromEid(); }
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
    bool secondStackIdle = false;
};

// `firstStackOnly`: the interface shows the first stack's meters only, as the rack does.
Played play(uint32_t frames, bool shown, bool firstStackOnly = false)
{
    MeterRun run(frames);
    if (shown)
        run.showMeters();
    if (firstStackOnly)
        run.meterOnly(run.stackNum(0));
    Played p;
    for (uint32_t c = 0; c < cyclesFor(frames); ++c) {
        run.cycle();
        p.samples.insert(p.samples.end(), run.out.begin(), run.out.end());
    }
    p.midiBytes = run.rig.midiOut.bytes.load();
    p.metersIdle = run.stackOutPort(0)->isMeterIdle();
    p.secondStackIdle = run.stackOutPort(1)->isMeterIdle();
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

// Only the stack on show metered, the other's meter idle: what the session plays is the same.
TEST_P(StackMetersOnDemand, TheSessionPlaysTheSameWithOneStackMeteredOrEvery)
{
    const uint32_t frames = GetParam();
    const Played every = play(frames, true);
    const Played one = play(frames, true, true);
    EXPECT_FALSE(every.secondStackIdle);
    EXPECT_FALSE(one.metersIdle);
    EXPECT_TRUE(one.secondStackIdle);
    ASSERT_EQ(every.samples.size(), one.samples.size());
    size_t differ = 0;
    for (size_t i = 0; i < every.samples.size(); ++i)
        if (std::bit_cast<uint32_t>(every.samples[i]) != std::bit_cast<uint32_t>(one.samples[i]))
            ++differ;
    EXPECT_EQ(differ, 0u) << "of " << every.samples.size() << " samples";
    EXPECT_EQ(every.midiBytes, one.midiBytes);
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

// The stack numbers in a meter array of `stride` values a record.
std::vector<int32_t> stacksIn(const std::vector<ostrel_base::ParamValue>& values, size_t stride)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i + stride <= values.size(); i += stride)
        if (std::find(out.begin(), out.end(), values[i].getInt()) == out.end())
            out.push_back(values[i].getInt());
    return out;
}

// The rack shows one stack: the meter arrays carry that stack only and the other's meter stands
// idle. Then the rack shows the other stack: its first array carries every channel of it, each
// the signal's level (as far from a meter that ran all along as the follower's rounding), within
// two ticks. Then every stack again (the mixer).
TEST(StackMetersOnDemandTest, OnlyTheStackOnShowIsMeteredAndOneShownLaterTellsItsLevelAfresh)
{
    constexpr uint32_t kFrames = 256;
    constexpr uint32_t kFirstCycles = 60;
    // 33 ms a tick, 5.3 ms a cycle: two ticks and a cycle to spare.
    constexpr uint32_t kTwoTicks = 2 * 7 + 1;
    std::vector<float> reference;
    {
        MeterRun run(kFrames);
        run.showMeters();
        for (uint32_t c = 0; c < kFirstCycles + 200; ++c) {
            run.cycle();
            for (uint32_t s = 0; s < kStacks; ++s)
                for (uint32_t ch = 0; ch < 2; ++ch)
                    reference.push_back(run.outputLevel(s, ch));
        }
    }
    MeterRun run(kFrames);
    UiPeer* ui = run.rig.ui->domain;
    run.showMeters();
    run.meterOnly(run.stackNum(0));
    uint64_t heard = 0;
    for (uint32_t c = 0; c < kFirstCycles; ++c) {
        run.cycle();
        ui->cycle();
        if (ui->countProperty(Session::kPropAudioOutMeters) == heard)
            continue;
        heard = ui->countProperty(Session::kPropAudioOutMeters);
        for (uint32_t property : {Session::kPropAudioInMeters, Session::kPropAudioOutMeters})
            for (int32_t number : stacksIn(ui->lastArray(property), 3))
                EXPECT_EQ(number, run.stackNum(0)) << "property " << property << " at cycle " << c;
        for (int32_t number : stacksIn(ui->lastArray(Session::kPropMidiInMeters), 5))
            EXPECT_EQ(number, run.stackNum(0)) << "MIDI at cycle " << c;
    }
    ASSERT_GT(heard, 0u) << "the stack on show sent no level";
    EXPECT_FALSE(run.stackOutPort(0)->isMeterIdle());
    EXPECT_TRUE(run.stackOutPort(1)->isMeterIdle());

    run.meterOnly(run.stackNum(1));
    uint32_t last = kFirstCycles;
    std::vector<ostrel_base::ParamValue> first;
    for (uint32_t c = kFirstCycles; c < kFirstCycles + 200 && first.empty(); ++c) {
        run.cycle();
        ui->cycle();
        last = c;
        if (ui->countProperty(Session::kPropAudioOutMeters) > heard) {
            heard = ui->countProperty(Session::kPropAudioOutMeters);
            first = ui->lastArray(Session::kPropAudioOutMeters);
        }
    }
    ASSERT_FALSE(first.empty()) << "the stack shown later sent no level";
    EXPECT_LE(last, kFirstCycles + kTwoTicks);
    EXPECT_TRUE(run.stackOutPort(0)->isMeterIdle());
    ASSERT_EQ(first.size(), 3u * 2) << "every channel of the stack shown, and nothing of the other";
    for (size_t i = 0; i + 2 < first.size(); i += 3) {
        EXPECT_EQ(first[i].getInt(), run.stackNum(1));
        const uint32_t ch = uint32_t(first[i + 1].getInt());
        ASSERT_LT(ch, 2u);
        const float output = run.outputLevel(1, ch);
        EXPECT_FLOAT_EQ(first[i + 2].getFloat(), 10.0f * std::log10(output)) << "channel " << ch;
        const float expected = reference[(size_t(last) * kStacks + 1) * 2 + ch];
        ASSERT_GT(expected, 1e-4f);
        EXPECT_NEAR(output, expected, expected * 1e-3f) << "channel " << ch;
    }

    // Every stack (the mixer page): both meters run again and both stacks reach the arrays.
    run.meterOnly(-1);
    std::vector<int32_t> seen;
    for (uint32_t c = 0; c < 200 && seen.size() < kStacks; ++c) {
        run.cycle();
        ui->cycle();
        for (int32_t number : stacksIn(ui->lastArray(Session::kPropAudioOutMeters), 3))
            if (std::find(seen.begin(), seen.end(), number) == seen.end())
                seen.push_back(number);
    }
    EXPECT_EQ(seen.size(), size_t(kStacks));
    EXPECT_FALSE(run.stackOutPort(0)->isMeterIdle());
    EXPECT_FALSE(run.stackOutPort(1)->isMeterIdle());
}

} // namespace
} // namespace ostrel_hygiene
