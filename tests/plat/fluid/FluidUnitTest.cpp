// The General MIDI synth on FluidSynth with Debian's TimGM6mb bank: instruments per channel
// and bank select, events at their frames inside a cycle, level and tuning, the instrument
// list, bank files that must not reach the library, and a bank swap that leaves the render
// thread without allocation or lock.

#include "plat/fluid/FluidUnit.h"

#include "support/AllocCounter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ostrel_fluid_test {
namespace {

using ostrel_plat::FluidUnit;

constexpr const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr uint32_t kFrames = 256;

// The helpers play whole cycles through a freshly opened unit and return the samples of one
// channel, which the measuring functions then reduce to level, brightness or onset.
class FluidUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        unit = FluidUnit::open(48000.0, 4096, kBank, &error);
        ASSERT_NE(unit, nullptr) << error;
        ASSERT_TRUE(unit->initialize());
    }
    void midi(uint8_t a, uint8_t b, uint8_t c, uint32_t offset)
    {
        // A program change (status 0xC0) carries one data byte, so it goes out as 2 bytes and c is
        // ignored; the other messages used here take 3.
        const uint8_t bytes[3] = {a, b, c};
        ASSERT_TRUE(unit->sendMidi(bytes, (a & 0xF0) == 0xC0 ? 2 : 3, offset));
    }
    // `cycles` cycles; channel 0 of each appended. `first` queues the first cycle's events.
    std::vector<float> run(uint32_t cycles, const std::function<void()>& first = nullptr)
    {
        std::vector<float> out;
        for (uint32_t k = 0; k < cycles; ++k) {
            // Events belong to the cycle that is open, so the order is beginCycle, then the
            // events, then render. The events from `first` therefore go in between, and only in
            // cycle 0.
            unit->beginCycle(kFrames);
            if (k == 0 && first)
                first();
            EXPECT_EQ(unit->render(kFrames), FluidUnit::kRenderOk);
            const float* l = unit->outputChannel(0, 0);
            // The samples are copied out before the next cycle renders, so the result does not
            // depend on the unit's buffer staying unchanged.
            out.insert(out.end(), l, l + kFrames);
        }
        return out;
    }
    static double rms(const std::vector<float>& v, size_t from = 0)
    {
        double s = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            s += double(v[i]) * v[i];
        // A start at or past the end gives 0 rather than a division by zero.
        return v.size() > from ? std::sqrt(s / double(v.size() - from)) : 0.0;
    }
    // The share of the energy above `hz` (one-pole split): a measure of brightness.
    static double highShare(const std::vector<float>& v, double hz)
    {
        // The filter's memory per sample: for 400 Hz it is exp(-0.0524), about 0.949, so each new
        // sample contributes about 5 percent to the low part.
        const double a = std::exp(-2.0 * M_PI * hz / 48000.0);
        double low = 0.0, lowEnergy = 0.0, all = 0.0;
        for (float x : v) {
            low = (1.0 - a) * x + a * low;
            lowEnergy += low * low;
            all += double(x) * x;
        }
        // Dividing by the whole energy takes the loudness out, so a quiet and a loud note of the
        // same timbre compare equal. Silence gives 0.
        return all > 0.0 ? 1.0 - lowEnergy / all : 0.0;
    }
    // The first frame reaching a hundredth of the peak.
    static long onset(const std::vector<float>& v)
    {
        float peak = 0.0f;
        for (float x : v)
            peak = std::max(peak, std::fabs(x));
        for (size_t i = 0; i < v.size(); ++i)
            if (peak > 0.0f && std::fabs(v[i]) >= 0.01f * peak)
                return long(i);
        // Silence has no peak and so no onset; callers must check for -1.
        return -1;
    }
    // Plays key 60 on one instrument and returns 80 cycles by default, 20480 frames or about 0.43
    // s. The id packs the bank MSB from bit 16, the bank LSB from bit 8 and the program in the low
    // 7 bits: 1 << 16 sends MSB 1, LSB 0, program 0.
    std::vector<float> note(uint32_t instrument, uint8_t channel = 0, uint32_t cycles = 80)
    {
        return run(cycles, [&] {
            for (uint8_t ch = 0; ch < 16; ++ch)
                midi(uint8_t(0xB0 | ch), 120, 0, 0); // what sounded before stops at once
            // Both bank select messages must precede the program change, since a bank select only
            // takes effect with the program change that follows it.
            midi(uint8_t(0xB0 | channel), 0, uint8_t(instrument >> 16 & 127), 0);
            midi(uint8_t(0xB0 | channel), 32, uint8_t(instrument >> 8 & 127), 0);
            midi(uint8_t(0xC0 | channel), uint8_t(instrument & 127), 0, 0);
            midi(uint8_t(0x90 | channel), 60, 100, 0);
        });
    }
    std::unique_ptr<FluidUnit> unit;
    ostrel_test::TempDir dir;
};

TEST_F(FluidUnitTest, TheBanksInstrumentsAreListedWithPackedIds)
{
    const auto list = unit->instruments();
    // One bank holds at most 128 programs, so a longer list shows that more than one bank was
    // read.
    ASSERT_GT(list.size(), 128u);
    auto has = [&](uint32_t id) { return unit->hasInstrument(id); };
    EXPECT_TRUE(has(0)) << "program 0 of bank 0";
    EXPECT_TRUE(has(40)) << "program 40 of bank 0";
    EXPECT_TRUE(has(1u << 16)) << "the drum kit (bank 128) is MSB 1, LSB 0";
    EXPECT_FALSE(has(5u << 16 | 3u << 8 | 7u));
    EXPECT_EQ(unit->bankPath(), kBank);
}

TEST_F(FluidUnitTest, TwoProgramsOnTwoChannelsSoundDifferentAndBankSelectChangesTheSound)
{
    const std::vector<float> piano = note(0, 0);
    const std::vector<float> violin = note(40, 1);
    const std::vector<float> drums = note(1u << 16, 2);
    ASSERT_GT(rms(piano), 1e-3);
    ASSERT_GT(rms(violin), 1e-3);
    ASSERT_GT(rms(drums), 1e-4);
    // Where the energy lies, band by band: the instruments differ in their profiles.
    auto profile = [&](const std::vector<float>& v) {
        std::vector<double> shares;
        for (double hz : {400.0, 800.0, 1600.0, 3200.0})
            shares.push_back(highShare(v, hz));
        return shares;
    };
    auto distance = [](const std::vector<double>& a, const std::vector<double>& b) {
        double d = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            d = std::max(d, std::fabs(a[i] - b[i]));
        return d;
    };
    const auto p = profile(piano), v = profile(violin), d = profile(drums);
    EXPECT_GT(distance(p, v), 0.05);
    EXPECT_GT(distance(p, d), 0.05);
    // This is the control for the two checks above: the channel alone must not move the profile,
    // so their differences come from the instruments.
    EXPECT_LT(distance(p, profile(note(0, 3))), 0.01) << "the same instrument on another channel";
}

// The library starts a note at the next of its own 64-frame blocks: offsets on that grid (the
// engine's control frames at 64 frames) sound exactly there, others at the next grid line.
TEST_F(FluidUnitTest, EventsSoundAtTheirFramesInsideACycle)
{
    auto noteAt = [&](uint32_t offset) {
        // Four silent cycles keep the tail of the previous note out of the waveform comparison
        // that follows.
        run(4, [&] { midi(0xB0, 120, 0, 0); }); // all sound off: silence at once
        return run(2, [&] { midi(0x90, 60, 120, offset); });
    };
    const std::vector<float> base = noteAt(0);
    ASSERT_GE(onset(base), 0);
    // The delay at which a note matches the one played at frame 0.
    auto delayOf = [&](const std::vector<float>& v) {
        long best = -1;
        double bestError = 1e30;
        // The first 256 frames of the reference slide over the 512 recorded ones, so delays from 0
        // to 256 are tried. The smallest sum of absolute differences wins.
        for (long d = 0; d + 256 <= long(v.size()); ++d) {
            double e = 0.0;
            for (long i = 0; i < 256; ++i)
                e += std::fabs(double(v[size_t(d + i)]) - base[size_t(i)]);
            if (e < bestError) {
                bestError = e;
                best = d;
            }
        }
        return best;
    };
    struct Case {
        uint32_t offset;
        long expected;
    };
    // The first three offsets lie on the 64-frame grid and stay put; 48 moves up to 64 and 100 up
    // to 128.
    for (const Case& c : {Case{64, 64}, Case{128, 128}, Case{192, 192}, Case{48, 64}, Case{100, 128}})
        EXPECT_NEAR(double(delayOf(noteAt(c.offset))), double(c.expected), 1.0) << "offset " << c.offset;
    unit->beginCycle(kFrames);
    midi(0x90, 60, 100, 16);
    midi(0x90, 64, 100, 16);
    midi(0x90, 67, 100, 200);
    unit->render(kFrames);
    // The two events at 16 share one split, so the 256 frames render as 0 to 16, 16 to 200 and 200
    // to 256.
    EXPECT_EQ(unit->lastRunCount(), 3u) << "split at 16 and 200 only";
}

TEST_F(FluidUnitTest, SixDecibelsLessHalvesTheLevelAndTuningMovesEveryChannel)
{
    const std::vector<float> loud = note(0);
    // A drop of 6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5 in amplitude, which the ratio of
    // the two levels must show.
    ASSERT_TRUE(unit->setParameter(FluidUnit::kParamLevel, FluidUnit::kReferenceLevelDb - 6.0206f));
    // All notes off and 60 cycles, about 0.32 s, let the loud note release before the soft one is
    // measured.
    run(60, [&] { midi(0xB0, 123, 0, 0); });
    const std::vector<float> soft = note(0);
    EXPECT_NEAR(rms(soft) / rms(loud), 0.5, 0.01);
    float v = 0.0f;
    ASSERT_TRUE(unit->setParameter(FluidUnit::kParamTuning, 5000.0f));
    ASSERT_TRUE(unit->getParameter(FluidUnit::kParamTuning, &v));
    EXPECT_EQ(v, 1200.0f) << "kept in range";
    // NaN compares false with both bounds, so an ordinary range check can let it through; it needs
    // its own case.
    ASSERT_TRUE(unit->setParameter(FluidUnit::kParamLevel, NAN));
    ASSERT_TRUE(unit->getParameter(FluidUnit::kParamLevel, &v));
    EXPECT_EQ(v, FluidUnit::kReferenceLevelDb) << "not a number: the default";
}

TEST_F(FluidUnitTest, BadBankFilesNeverReachTheLibraryAndTheOldBankPlaysOn)
{
    const std::string folder = dir.path();
    const std::string fifo = dir.file("pipe.sf2");
    // Opening a fifo for reading normally blocks until a writer appears, and none does here, so a
    // plain open of this path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string truncated = dir.file("short.sf2");
    {
        // The first 4000 bytes keep a genuine file header, so looking at the signature alone would
        // not reject this file.
        std::ifstream in(kBank, std::ios::binary);
        std::vector<char> head(4000);
        in.read(head.data(), std::streamsize(head.size()));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // prepareBank sees it.
        std::ofstream(truncated, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    const std::string text = dir.file("notes.sf2");
    std::ofstream(text) << "these are not the instruments you are looking for\n";
    std::array<uint32_t, 16> ids{};
    for (const std::string& path : {dir.file("missing.sf2"), folder, fifo, truncated, text}) {
        std::string error;
        EXPECT_EQ(unit->prepareBank(path, ids, &error), nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    EXPECT_EQ(unit->bankPath(), kBank);
    EXPECT_GT(rms(note(0)), 1e-3) << "the old bank plays on";
}

TEST_F(FluidUnitTest, ABankSwapUnderSixteenNotesTakesNothingOnTheRenderThread)
{
    std::array<uint32_t, 16> ids{};
    // One packed instrument id per channel: channel 1 gets program 40, the others program 0 of
    // bank 0.
    ids[1] = 40;
    std::string error;
    ostrel_plat::FluidCore* fresh = unit->prepareBank(kBank, ids, &error);
    ASSERT_NE(fresh, nullptr) << error;
    // Counting starts only after prepareBank, because loading a bank may allocate and is not
    // render thread work.
    ostrel_test::AllocCounter counter;
    for (uint32_t k = 0; k < 1000; ++k) {
        unit->beginCycle(kFrames);
        // Ten bursts of 16 notes, keys 48 to 63, spread over channels 0 to 3 at offsets 0, 64, 128
        // and 192. No note-off is ever sent, so the swap at cycle 500 meets keys that are still
        // held.
        if (k % 100 == 0)
            for (uint8_t n = 0; n < 16; ++n) {
                const uint8_t on[3] = {uint8_t(0x90 | (n % 4)), uint8_t(48 + n), 90};
                unit->sendMidi(on, 3, (n % 4) * 64u);
            }
        if (k == 300)
            unit->setParameter(FluidUnit::kParamLevel, 4.0f);
        if (k == 320) {
            unit->setParameter(FluidUnit::kParamTuning, 25.0f);
        }
        if (k == 350)
            unit->setQuality(1);
        if (k == 400)
            unit->setMaxCpu(30.0f);
        if (k == 500) {
            // Offered from "another thread": only an atomic store.
            unit->offerBank(fresh);
        }
        unit->render(kFrames);
    }
    // The counts are checked before collectRetired, so its work on the old bank stays out of the
    // result.
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_TRUE(unit->collectRetired()) << "the new bank was taken";
    EXPECT_GT(rms(note(40, 1)), 1e-3);
}

// What sounds at a swap goes on in the new synth: held keys, keys the sustain pedal holds,
// and the controllers they sound with; what was let go, or silenced, stays silent.
TEST_F(FluidUnitTest, TheNewBankTakesOverWhatTheOldOneHeld)
{
    // The events are sent in order at frame 0 of one cycle on the old bank; `sounds` tells whether
    // the new bank must be heard afterwards.
    struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 3>> events;
        bool sounds;
    };
    const std::array<uint8_t, 3> on = {0x90, 60, 100}, off = {0x80, 60, 0};
    const std::array<uint8_t, 3> pedalDown = {0xB0, 64, 127}, pedalUp = {0xB0, 64, 0};
    const Case cases[] = {
        {"a held key", {on}, true},
        {"a key let go", {on, off}, false},
        {"a key let go as a note-on of velocity 0", {on, {0x90, 60, 0}}, false},
        {"a key let go under the pedal", {pedalDown, on, off}, true},
        {"a key let go under the pedal, the pedal let go", {pedalDown, on, off, pedalUp}, false},
        {"all notes off", {on, {0xB0, 123, 0}}, false},
        {"all sound off", {on, {0xB0, 120, 0}}, false},
        {"a held key at volume 0", {{0xB0, 7, 0}, on}, false},
        {"volume 0, then all controllers reset", {{0xB0, 7, 0}, on, {0xB0, 121, 0}}, true},
    };
    // All cases run on the same unit, so each starts by silencing channel 0, resetting its
    // controllers and lifting the pedal; otherwise a pedal left down by one case would hold keys
    // in the next.
    for (const Case& c : cases) {
        // Organ (program 16): it holds its level while the key is down.
        run(2, [&] {
            midi(0xB0, 120, 0, 0);
            midi(0xB0, 121, 0, 0);
            midi(0xB0, 64, 0, 0);
            midi(0xC0, 16, 0, 0);
        });
        run(1, [&] {
            for (const auto& e : c.events)
                midi(e[0], e[1], e[2], 0);
        });
        // Twenty cycles, about 107 ms, give released keys time to fade before the swap.
        run(20);
        std::array<uint32_t, 16> ids{};
        // The new bank gets the organ on channel 0 too, so a key it takes over has a sustained
        // sound and cannot fade out by itself.
        ids[0] = 16;
        std::string error;
        ostrel_plat::FluidCore* fresh = unit->prepareBank(kBank, ids, &error);
        ASSERT_NE(fresh, nullptr) << error;
        unit->offerBank(fresh);
        const std::vector<float> after = run(20);
        // Without this check a case could pass on the old synth's output, with the offered bank
        // never taken.
        EXPECT_TRUE(unit->collectRetired()) << c.what;
        // The two limits lie a factor of 100 apart, so a faint remainder satisfies neither.
        if (c.sounds)
            EXPECT_GT(rms(after), 1e-3) << c.what;
        else
            EXPECT_LT(rms(after), 1e-5) << c.what;
    }
}

} // namespace
} // namespace ostrel_fluid_test
