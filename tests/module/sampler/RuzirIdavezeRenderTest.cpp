// The sampler's render cycle in manual cycles: notes routed to zones by channel, key and
// velocity (limits inclusive), overlapping zones, controllers never routed; each zone mixed
// into its own output; bypass; the master gain's glide on the main output only; the zone
// meters' floor and step; damaged notes and records.

#include "module/sampler/SamplerPlayFixture.h"

#include "module/sampler/BufferInfo.h"
#include "node/AudioSampleNode.h"
#include "node/SynthNode.h"
#include "support/AllocCounter.h"

namespace ostrel_sampler_test {
namespace {

class SamplerRenderTest : public SamplerPlayTest {
protected:
    // A 440 Hz sine, 1 s, mono, 32-bit float at 44.1 kHz.
    std::string sine(const std::string& name = "sine.wav", int channels = 1)
    {
        return sox(name, "-n -r 44100 -c " + std::to_string(channels) +
                             " -e floating-point -b 32 %OUT% synth 1 sine 440");
    }
    // A constant 0.5 for 2 s: a level meter settles on it.
    std::string dc(const std::string& name = "dc.wav")
    {
        return sox(name, "-n -r 44100 -c 1 -e floating-point -b 32 %OUT% synth 2 sine 0 dcshift 0.5");
    }
};

TEST_F(SamplerRenderTest, NotesReachTheZonesWhoseChannelKeyAndVelocityRangesHoldThem)
{
    struct Case {
        const char* what;
        int32_t channel; // the zone's "Midi Channel"
        int32_t minNote, maxNote;
        float minVel, maxVel;
        uint32_t eventChannel;
        float note, velocity;
        uint32_t expected;
    };
    const Case cases[] = {
        {"any channel", -1, 0, 127, 0.0f, 1.0f, 3, 60, 0.5f, 1},
        {"channels count from 0", 2, 0, 127, 0.0f, 1.0f, 3, 60, 0.5f, 0},
        {"its own channel", 3, 0, 127, 0.0f, 1.0f, 3, 60, 0.5f, 1},
        {"lowest key", -1, 60, 64, 0.0f, 1.0f, 0, 60, 0.5f, 1},
        {"highest key", -1, 60, 64, 0.0f, 1.0f, 0, 64, 0.5f, 1},
        {"below the keys", -1, 60, 64, 0.0f, 1.0f, 0, 59, 0.5f, 0},
        {"above the keys", -1, 60, 64, 0.0f, 1.0f, 0, 65, 0.5f, 0},
        {"lowest velocity", -1, 0, 127, 0.25f, 0.75f, 0, 60, 0.25f, 1},
        {"highest velocity", -1, 0, 127, 0.25f, 0.75f, 0, 60, 0.75f, 1},
        {"too soft", -1, 0, 127, 0.25f, 0.75f, 0, 60, 0.24f, 0},
        {"too hard", -1, 0, 127, 0.25f, 0.75f, 0, 60, 0.76f, 0},
        {"a key past 127", -1, 0, 127, 0.0f, 1.0f, 0, 200, 0.5f, 0},
        {"a velocity that is no number", -1, 0, 127, 0.0f, 1.0f, 0, 60, NAN, 0},
    };
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    for (const Case& c : cases) {
        engine->bind();
        m->getZoneInfo(0)->getPolyNode()->resetState();
        setInt(m, 5027, 0, c.channel);
        setInt(m, 5028, 0, c.minNote);
        setInt(m, 5029, 0, c.maxNote);
        setFloat(m, 5030, 0, c.minVel);
        setFloat(m, 5031, 0, c.maxVel);
        midi(m, 0, on(c.eventChannel, c.note, c.velocity));
        cycle(m);
        EXPECT_EQ(active(m, 0), c.expected) << c.what;
    }
}

TEST_F(SamplerRenderTest, OverlappingZonesEachStartAVoiceAndNoteOffsReachEveryZone)
{
    RuzirIdaveze* m = player(3);
    load(m, 0, sine());
    setInt(m, 5029, 2, 40); // zone 2 plays keys 0..40 only
    midi(m, 0, on(0, 60));
    cycle(m);
    EXPECT_EQ(active(m, 0), 1u);
    EXPECT_EQ(active(m, 1), 1u);
    EXPECT_EQ(active(m, 2), 0u);
    // Each voice plays its own zone.
    EXPECT_EQ(m->getZoneInfo(0)->getPolyNode()->getActiveVoice(0)->getZone(), 0);
    EXPECT_EQ(m->getZoneInfo(1)->getPolyNode()->getActiveVoice(0)->getZone(), 1);
    midi(m, 0, off(0, 60));
    play(m, 20);
    EXPECT_EQ(active(m, 0), 0u);
    EXPECT_EQ(active(m, 1), 0u);
}

TEST_F(SamplerRenderTest, ControllersAndProgramChangesNeverReachTheZones)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    engine->bind();
    midi(m, 0, MidiEvent::createControlChange(engine->mm, 0, 7, 1.0f));
    midi(m, 1, MidiEvent::createProgramChange(engine->mm, 0, 5));
    cycle(m);
    EXPECT_EQ(active(m, 0), 0u);
    // A transposing zone ("MIDI Input Mode" 2) is retuned by a note and starts nothing.
    set(m, 5076, 0, ParamValue::fromInt(2));
    midi(m, 0, on(0, 67));
    cycle(m);
    EXPECT_EQ(active(m, 0), 0u);
    EXPECT_FLOAT_EQ(m->getZoneParmFloat(5005, 0), 7.0f);
}

TEST_F(SamplerRenderTest, EachZoneSoundsOnItsOwnOutputAndOnlyTheMainOneTakesTheMasterGain)
{
    RuzirIdaveze* m = player(2);
    load(m, 0, sine());
    setInt(m, 5061, 1, 3); // zone 1 on "Out 4"
    setFloat(m, 695, 0, 0.0f); // "Master Volume" at the bottom
    midi(m, 0, on(0, 60));
    std::vector<float> main = play(m, 20, 0);
    std::vector<float> out4;
    for (uint32_t i = 0; i < 4; ++i) {
        cycle(m);
        out4.insert(out4.end(), channel(m, 3, 0), channel(m, 3, 0) + kFrames);
    }
    EXPECT_LT(rms(main, main.size() - kFrames), 1e-6);
    EXPECT_GT(rms(out4), 0.1);
    // A value naming no port (8) mixes the zone nowhere.
    setInt(m, 5061, 1, 8);
    cycle(m);
    for (uint32_t o = 1; o < 8; ++o)
        for (uint32_t i = 0; i < kFrames; ++i)
            ASSERT_EQ(channel(m, o, 0)[i], 0.0f) << o;
}

TEST_F(SamplerRenderTest, TheMainOutputStartsFromSilenceAndGlidesToTheMasterGain)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, dc());
    EXPECT_FLOAT_EQ(m->getAppliedMasterGain(), 0.0f);
    EXPECT_NEAR(m->getMasterGain(), 1.0f, 1e-4f);
    float ramp[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float* channels[1] = {ramp};
    // 0.9 per frame from 0 towards 1.
    float g = RuzirIdaveze::applyMasterGain(channels, 1, 4, 0.0f, 1.0f);
    EXPECT_NEAR(ramp[0], 0.1f, 1e-6f);
    EXPECT_NEAR(ramp[1], 0.19f, 1e-6f);
    EXPECT_NEAR(ramp[3], 1.0f - std::pow(0.9f, 4.0f), 1e-5f);
    EXPECT_EQ(g, ramp[3]);
    // Within 0.0001 of the target: one constant factor, never snapped.
    float flat[3] = {1.0f, 1.0f, 1.0f};
    channels[0] = flat;
    g = RuzirIdaveze::applyMasterGain(channels, 1, 3, 0.99995f, 1.0f);
    for (float v : flat)
        EXPECT_EQ(v, 0.99995f);
    EXPECT_EQ(g, 0.99995f);
    // The module: the first frames of the main output rise from 0.
    midi(m, 0, on(0, 60));
    std::vector<float> out = play(m, 40);
    EXPECT_NEAR(m->getAppliedMasterGain(), 1.0f, 1e-3f);
    // "Main Mute": the gain glides to 0 and the output follows.
    setInt(m, 58, 0, 1);
    EXPECT_FLOAT_EQ(m->getMasterGain(), 0.0f);
    out = play(m, 2);
    EXPECT_LT(std::fabs(out.back()), 1e-6f);
}

TEST_F(SamplerRenderTest, BypassSilencesEveryOutputAndAKeyLetGoMeanwhileLeavesNoVoice)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, dc());
    midi(m, 0, on(0, 60));
    play(m, 10);
    ASSERT_EQ(active(m, 0), 1u);
    engine->bind();
    const float meterBefore = m->audioLevelByOffset(0);
    setInt(m, 109, 0, 1);
    midi(m, 0, off(0, 60));
    cycle(m);
    midi(m, 0, on(0, 62)); // not started while bypassed
    for (uint32_t i = 0; i < 5; ++i) {
        cycle(m);
        for (uint32_t o = 0; o < 8; ++o)
            for (uint32_t f = 0; f < kFrames; ++f)
                ASSERT_EQ(channel(m, o, 0)[f], 0.0f);
    }
    EXPECT_EQ(m->audioLevelByOffset(0), meterBefore);
    setInt(m, 109, 0, 0);
    std::vector<float> after = play(m, 30);
    EXPECT_EQ(active(m, 0), 0u);
    EXPECT_LT(rms(after, after.size() - kFrames), 1e-6);
}

TEST_F(SamplerRenderTest, ZoneMetersAreSentFromMinus100DbAndOnlyOnAChangeOverAHundredthOfADb)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, dc());
    midi(m, 0, on(0, 60));
    play(m, 60);
    engine->bind();
    const float settled = m->audioLevelByOffset(0);
    ASSERT_GT(settled, -20.0f);
    ASSERT_LT(settled, 0.0f);
    cycle(m);
    ASSERT_NEAR(m->audioLevelByOffset(0), settled, 0.01f) << "the level is steady";
    const float steady = m->audioLevelByOffset(0);
    engine->bind();
    m->StandardModule::setParamById(333, 0, ParamValue::fromFloat(steady + 0.005f), 0, 0, 0);
    cycle(m);
    EXPECT_FLOAT_EQ(m->audioLevelByOffset(0), steady + 0.005f);
    m->StandardModule::setParamById(333, 0, ParamValue::fromFloat(steady + 0.02f), 0, 0, 0);
    cycle(m);
    EXPECT_NEAR(m->audioLevelByOffset(0), steady, 0.011f);
    // Silent: the last value stays.
    midi(m, 0, off(0, 60));
    play(m, 400);
    engine->bind();
    const float last = m->audioLevelByOffset(0);
    play(m, 5);
    EXPECT_EQ(m->audioLevelByOffset(0), last);
    EXPECT_GE(last, -100.0f);
}

TEST_F(SamplerRenderTest, AZoneWithoutGraphOrRecordIsLoggedOnceAndTheRestPlays)
{
    RuzirIdaveze* m = player(2);
    load(m, 0, sine());
    engine->bind();
    m->shutdownNodeGraphForZone(0);
    logs.take();
    midi(m, 0, on(0, 60));
    play(m, 4);
    const std::string text = logs.take();
    EXPECT_EQ(ostrel_test::occurrences(text, "MultiSamp, zone: 0 no graph!"), 1u) << text;
    EXPECT_EQ(active(m, 1), 1u);
    // A record missing under the zone count (a damaged file).
    engine->bind();
    m->putZoneRecord(0, nullptr);
    midi(m, 0, on(0, 62));
    play(m, 3);
    midi(m, 0, on(0, 64));
    play(m, 3);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "ZEvov.getZoneParm, invalid index! pid: 5076 zi: 0"), 1u);
}

TEST_F(SamplerRenderTest, ADamagedOutputOrChannelValueNeverIndexesAnything)
{
    RuzirIdaveze* m = player(1);
    load(m, 0, sine());
    engine->bind();
    m->getZoneInfo(0)->setZoneParam(5061, ParamValue::fromInt(1000));
    m->getZoneInfo(0)->setZoneParam(5027, ParamValue::fromInt(99));
    midi(m, 0, on(15, 60));
    play(m, 3);
    EXPECT_EQ(active(m, 0), 1u); // channel 99 reads as 15
    m->getZoneInfo(0)->setZoneParam(5061, ParamValue::fromInt(-5));
    play(m, 2);
    // Values that are not numbers are refused by the setter.
    logs.take();
    setFloat(m, 5005, 0, NAN);
    EXPECT_EQ(m->getZoneParmFloat(5005, 0), 0.0f);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "refused a value that is not finite"), 1u);
}

// A 0.2-s click (a 500 Hz square) with the loop off plays once: it sounds from the note's
// start, then silence while the key is still held. Two seconds of stereo white noise keep their two
// channels apart through the zone: both sound, and they are not one channel copied.
TEST_F(SamplerRenderTest, AClickPlaysOnceAndStereoNoiseKeepsItsTwoChannels)
{
    {
        RuzirIdaveze* m = player(1);
        load(m, 0, sox("click.wav", "-n -r 44100 -c 1 -b 16 %OUT% synth 0.2 square 500"));
        setInt(m, 5057, 0, 0); // "Loop Mode" off
        midi(m, 0, on(0, 60));
        const std::vector<float> v = play(m, 80); // 80 cycles of 256: 0.46 s
        EXPECT_GT(rms(std::vector<float>(v.begin(), v.begin() + 16 * kFrames), 4 * kFrames), 0.1)
            << "the click sounds at once";
        EXPECT_LT(rms(v, v.size() - 40 * kFrames), 1e-4) << "silence after the click, key held";
    }
    {
        RuzirIdaveze* m = player(1);
        load(m, 0, sox("noise.wav", "-n -r 44100 -c 2 -b 16 %OUT% synth 2 whitenoise whitenoise vol 0.5"));
        setInt(m, 5026, 0, 1); // the voice's filter on: low-pass, on both channels
        setFloat(m, 5023, 0, 60.0f); // far below the noise's band: both channels come out quieter alike
        midi(m, 0, on(0, 60));
        play(m, 8);
        std::vector<float> left, right;
        for (uint32_t i = 0; i < 40; ++i) {
            cycle(m);
            left.insert(left.end(), channel(m, 0, 0), channel(m, 0, 0) + kFrames);
            right.insert(right.end(), channel(m, 0, 1), channel(m, 0, 1) + kFrames);
        }
        EXPECT_GT(rms(left), 0.005);
        EXPECT_GT(rms(right), 0.005);
        EXPECT_NEAR(1.0, rms(right) / rms(left), 0.3) << "both channels filtered";
        double cross = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            cross += double(left[i]) * right[i];
        const double correlation = cross / (double(left.size()) * rms(left) * rms(right));
        EXPECT_LT(std::fabs(correlation), 0.2) << "two independent channels";
    }
}

} // namespace
} // namespace ostrel_sampler_test
