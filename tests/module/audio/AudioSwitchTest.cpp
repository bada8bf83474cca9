// The audio switch one cycle at a time (512 frames, 64 control frames of 8): each input a
// steady value k + 1, so every output frame names the input it came from. Clock mode with
// "Beat Length" 4 and the clock reset, trigger stepping with the stored value following, the
// three CV forms for N = 2, 4 and 8, the linear crossfade and the switch on the frame at
// "Crossfade Rate" 0, damaged values, silence where the switch writes nothing, both stream
// forms and the longer segment of a later writer.

#include "module/audio/AudioRoutingFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/ModuleMeta.h"
#include "module/audio/AudioSwitch.h"
#include "support/AllocCounter.h"

#include <cstring>
#include <functional>
#include <limits>

namespace ostrel_audio_routing_test {
namespace {

using ostrel_module::AudioSwitch;

class AudioSwitchTest : public AudioRoutingTest {
protected:
    // A switch of `n` inputs wired to the test's sources: input k plays k + 1; trigger on CV
    // source 0, program on CV source 1, the clock.
    AudioSwitch* makeSwitch(uint32_t n, float crossfadeMs = 0.0f, int32_t mode = AudioSwitch::kManual)
    {
        AudioSwitch* s = AudioSwitch::createSized(mm(), n);
        s->retain();
        s->setUpAsNewModule(lookup(disp, AudioSwitch::refStrFor(n)), AudioSwitch::kName);
        s->setEngineContext(ctx);
        s->preProdSetup(ctx);
        modules.push_back(s);
        s->setFloatParam(AudioSwitch::kCrossfadeParam, crossfadeMs);
        s->setIntParam(AudioSwitch::kSwitchModeParam, mode);
        placed(s);
        for (uint32_t k = 0; k < n; ++k) {
            if (inputs.size() <= k)
                inputs.push_back(audioSource(30 + int32_t(k), 1));
            link(s->getPortById(AudioSwitch::kFirstInPort + k), inputs[k]);
        }
        link(s->getPortById(AudioSwitch::kTrigInPort), cvSrc[0]);
        link(s->getPortById(AudioSwitch::kProgInPort), cvSrc[1]);
        link(s->getPortById(AudioSwitch::kClockInPort), clockSrc);
        fillCv(0, 0.0f);
        fillCv(1, 0.0f);
        return s;
    }
    void run(AudioSwitch* s)
    {
        for (uint32_t k = 0; k < inputs.size(); ++k)
            for (uint32_t c = 0; c < MediaBufferAudio::cast(inputs[k]->getMediaBuffer())->getNumChannels(); ++c)
                fill(inputs[k], c, float(k + 1));
        cycle({s});
        drain();
    }
    Port* out(AudioSwitch* s) { return s->getPortById(AudioSwitch::kAudioOutPort); }
    // The input (0-based) each control frame's first audio frame came from.
    std::vector<int> choices(AudioSwitch* s)
    {
        std::vector<int> v;
        for (uint32_t f = 0; f < kProcCtlFrames; ++f)
            v.push_back(int(std::lround(chan(out(s), 0)[f * kProcControlRate])) - 1);
        return v;
    }
    // `count` control frames of input k from frame `from` on, in a list of choices.
    static bool runOf(const std::vector<int>& v, uint32_t from, uint32_t count, int k)
    {
        for (uint32_t f = from; f < from + count; ++f)
            if (f >= v.size() || v[f] != k)
                return false;
        return true;
    }
    void reset(AudioSwitch* s, uint32_t type = AudioSwitch::kClockReset)
    {
        s->handleEvent(ostrel_base::Message::create(mm(), s->getEntityId(), s->getEntityId(), type, 0), nullptr,
                       nullptr);
    }

    std::vector<Port*> inputs;
};

TEST_F(AudioSwitchTest, ClockModeMovesEveryBeatLengthBeatsAndAResetReturnsToInputOne)
{
    AudioSwitch* s = makeSwitch(4, 0.0f, AudioSwitch::kClocked);
    // A beat every four control frames.
    uint64_t frame = 0;
    auto beats = [&] {
        for (uint32_t f = 0; f < kProcCtlFrames; ++f)
            clock()[f] = double(frame + f) * 0.25;
        frame += kProcCtlFrames;
    };
    beats();
    run(s);
    const std::vector<int> v = choices(s);
    EXPECT_TRUE(runOf(v, 0, 16, 0) && runOf(v, 16, 16, 1) && runOf(v, 32, 16, 2) && runOf(v, 48, 16, 3))
        << testing::PrintToString(v);
    EXPECT_EQ(3, s->getIntParam(AudioSwitch::kSwitchValueParam)) << "the stored value follows";
    EXPECT_EQ(3u, s->getBeatCount()) << "beats 13 to 15 counted toward the next move";
    beats();
    run(s);
    EXPECT_EQ(0, choices(s)[0]) << "after the last input, the first";
    EXPECT_EQ(1, choices(s)[16]);

    // The clock restarts: back to input 1 at once, counting from there.
    reset(s);
    EXPECT_EQ(0, s->getIntParam(AudioSwitch::kSwitchValueParam));
    frame = 0;
    beats();
    run(s);
    EXPECT_TRUE(runOf(choices(s), 0, 16, 0)) << testing::PrintToString(choices(s));
    // A sequencer reset does the same.
    s->setIntParam(AudioSwitch::kSwitchValueParam, 2);
    reset(s, AudioSwitch::kSequencerReset);
    EXPECT_EQ(0, s->getIntParam(AudioSwitch::kSwitchValueParam));
}

TEST_F(AudioSwitchTest, TriggerPulsesStepTheSwitchInEveryModeAndTheStoredValueFollows)
{
    AudioSwitch* s = makeSwitch(4);
    cv(0)[10] = 1.0f;
    cv(0)[11] = 1.0f; // held high: one edge
    cv(0)[20] = 0.5f;
    cv(0)[30] = std::numeric_limits<float>::quiet_NaN(); // read as 0: no edge
    cv(0)[31] = -1.0f;
    cv(0)[40] = 1.0f;
    run(s);
    const std::vector<int> v = choices(s);
    EXPECT_TRUE(runOf(v, 0, 10, 0) && runOf(v, 10, 10, 1) && runOf(v, 20, 20, 2) && runOf(v, 40, 24, 3))
        << testing::PrintToString(v);
    EXPECT_EQ(3, s->getIntParam(AudioSwitch::kSwitchValueParam));
    fillCv(0, 0.0f);
    cv(0)[5] = 1.0f;
    run(s);
    EXPECT_EQ(0, choices(s)[5]) << "after the last input, the first";
    EXPECT_EQ(0, s->getIntParam(AudioSwitch::kSwitchValueParam));

    // A damaged "Switch Value" plays the last input and is stored back clamped.
    fillCv(0, 0.0f);
    s->setIntParam(AudioSwitch::kSwitchValueParam, 200);
    run(s);
    EXPECT_EQ(3, choices(s)[0]);
    EXPECT_EQ(3, s->getIntParam(AudioSwitch::kSwitchValueParam));
    s->setIntParam(AudioSwitch::kSwitchValueParam, -5);
    run(s);
    EXPECT_EQ(0, choices(s)[63]);
}

TEST_F(AudioSwitchTest, TheThreeCvFormsForTwoFourAndEightInputs)
{
    struct Case {
        uint32_t n;
        int32_t range;
        float cv;
        int input;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // Bipolar: five steps, 0 to 4, whatever N is (clamped to N - 1).
        {2, AudioSwitch::kBipolar, -1.0f, 0}, {2, AudioSwitch::kBipolar, 0.0f, 1},
        {4, AudioSwitch::kBipolar, -0.6f, 0}, {4, AudioSwitch::kBipolar, 0.3f, 2},
        {4, AudioSwitch::kBipolar, 1.0f, 3}, {8, AudioSwitch::kBipolar, 1.0f, 4},
        {8, AudioSwitch::kBipolar, 7.0f, 4}, {8, AudioSwitch::kBipolar, 0.49f, 2},
        // Unipolar: the share of N.
        {2, AudioSwitch::kUnipolar, 0.49f, 0}, {2, AudioSwitch::kUnipolar, 0.5f, 1},
        {4, AudioSwitch::kUnipolar, 0.74f, 2}, {4, AudioSwitch::kUnipolar, 1.0f, 3},
        {8, AudioSwitch::kUnipolar, 0.125f, 1}, {8, AudioSwitch::kUnipolar, -3.0f, 0},
        // Input numbers, from 1.
        {2, AudioSwitch::kInputNumbers, 2.0f, 1}, {4, AudioSwitch::kInputNumbers, 3.9f, 2},
        {8, AudioSwitch::kInputNumbers, 8.0f, 7}, {8, AudioSwitch::kInputNumbers, 0.0f, 0},
        {8, AudioSwitch::kInputNumbers, 100.0f, 7},
        // NaN reads as 0.
        {4, AudioSwitch::kBipolar, nan, 2}, {4, AudioSwitch::kUnipolar, nan, 0}, {8, AudioSwitch::kInputNumbers, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " range " << c.range << " cv " << c.cv);
        AudioSwitch* s = makeSwitch(c.n, 0.0f, AudioSwitch::kCvProgram);
        s->setIntParam(AudioSwitch::kProgRangeParam, c.range);
        fillCv(1, c.cv);
        run(s);
        EXPECT_EQ(c.input, choices(s)[0]);
        EXPECT_EQ(c.input, choices(s)[63]);
        EXPECT_EQ(c.input, s->getIntParam(AudioSwitch::kSwitchValueParam));
    }
}

TEST_F(AudioSwitchTest, CrossfadesAreLinearForTheirLengthAndZeroSwitchesOnTheFrame)
{
    // 10 ms at 48 kHz: 480 frames from input 1 (1.0) to input 2 (2.0).
    AudioSwitch* s = makeSwitch(2, 10.0f);
    run(s);
    EXPECT_FLOAT_EQ(1.0f, chan(out(s), 0)[511]);
    s->setIntParam(AudioSwitch::kSwitchValueParam, 1);
    EXPECT_EQ(0, s->getFromInput());
    EXPECT_EQ(1, s->getToInput());
    run(s);
    const float* o = chan(out(s), 0);
    for (uint32_t i = 0; i < 480; ++i)
        ASSERT_NEAR(1.0 + double(i) / 480.0, double(o[i]), 2e-4) << i;
    for (uint32_t i = 490; i < kProcFrames; ++i)
        ASSERT_EQ(2.0f, o[i]) << i;
    EXPECT_EQ(1, s->getCurrentInput());
    EXPECT_EQ(-1, s->getFromInput());
    EXPECT_EQ(1, s->getIntParam(AudioSwitch::kSwitchValueParam));

    // A change while a fade runs is published but the fade ends on its own target.
    s->setIntParam(AudioSwitch::kSwitchValueParam, 0);
    fillCv(0, 0.0f);
    cv(0)[2] = 1.0f; // steps back to 1 during the fade
    run(s);
    EXPECT_EQ(1, s->getIntParam(AudioSwitch::kSwitchValueParam));
    EXPECT_EQ(0, s->getFromInput()) << "the running fade ended on input 1, then went on to the value shown";
    EXPECT_EQ(1, s->getToInput());
    fillCv(0, 0.0f);
    run(s);
    EXPECT_EQ(1, s->getCurrentInput());
    EXPECT_EQ(1, choices(s)[63]);

    // Rate 0: the trigger's frame already plays the new input.
    AudioSwitch* hard = makeSwitch(2, 0.0f);
    run(hard);
    fillCv(0, 0.0f);
    cv(0)[10] = 1.0f;
    run(hard);
    const float* h = chan(out(hard), 0);
    EXPECT_EQ(1.0f, h[79]);
    EXPECT_EQ(2.0f, h[80]);

    // A negative or NaN rate is an instant switch; one beyond the range is 100 ms.
    hard->setFloatParam(AudioSwitch::kCrossfadeParam, -3.0f);
    EXPECT_EQ(1.0f, hard->getIncrement());
    hard->setFloatParam(AudioSwitch::kCrossfadeParam, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, hard->getIncrement());
    hard->setFloatParam(AudioSwitch::kCrossfadeParam, 1e9f);
    EXPECT_FLOAT_EQ(float(1000.0 / 48000.0 / 100.0), hard->getIncrement());
}

TEST_F(AudioSwitchTest, AClockResetDropsARunningFade)
{
    AudioSwitch* s = makeSwitch(4, 30.0f, AudioSwitch::kClocked);
    for (uint32_t f = 0; f < kProcCtlFrames; ++f)
        clock()[f] = 0.0;
    run(s);
    // A fade from input 1 to input 3 begun by hand (30 ms: longer than a cycle).
    s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kManual);
    s->setIntParam(AudioSwitch::kSwitchValueParam, 2);
    s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kClocked);
    run(s);
    ASSERT_EQ(2, s->getToInput());
    reset(s);
    EXPECT_EQ(-1, s->getFromInput());
    EXPECT_FLOAT_EQ(0.0f, s->getFadePos());
    EXPECT_EQ(0, s->getIntParam(AudioSwitch::kSwitchValueParam));
    // From where the dropped fade was heading, back to input 1.
    for (uint32_t k = 0; k < 4; ++k)
        run(s);
    EXPECT_EQ(0, s->getCurrentInput());
    EXPECT_EQ(0, choices(s)[63]);
}

TEST_F(AudioSwitchTest, BypassCopiesInputOneAndChannelsNotSwitchedAreSilence)
{
    AudioSwitch* s = makeSwitch(4);
    s->setIntParam(AudioSwitch::kSwitchValueParam, 2);
    fill(out(s), 1, 0.5f);
    run(s);
    EXPECT_EQ(2, choices(s)[0]);
    // Mono inputs: the second output channel is silence, even when it held samples.
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_EQ(0.0f, chan(out(s), 1)[i]) << i;
    s->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    fill(out(s), 1, 0.5f);
    run(s);
    EXPECT_EQ(0, choices(s)[0]);
    EXPECT_EQ(0, choices(s)[63]);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_EQ(0.0f, chan(out(s), 1)[i]) << i;
}

// Each kind of change between two steady cycles (no fade, nothing that could move the choice)
// acts on the very next cycle as it does from any other: the steady cycle copies the playing
// input and skips the control inputs only while that cannot differ from the per-control-frame
// render. Each case on a fresh switch of four inputs, set by hand to input 2, its trigger,
// program and clock inputs unconnected; with mono inputs, then with stereo ones (the two
// whole channels' copy).
TEST_F(AudioSwitchTest, EachChangeBetweenSteadyCyclesActsOnTheNextCycle)
{
    for (uint32_t width : {1u, 2u}) {
        SCOPED_TRACE(width == 1 ? "mono inputs" : "stereo inputs");
        inputs.clear();
        for (uint32_t k = 0; k < 4; ++k)
            inputs.push_back(audioSource(int32_t(70 + 10 * width + k), width));
        struct Case {
            const char* what;
            std::function<void(AudioSwitch*)> change;
            std::function<void(AudioSwitch*)> check;
        };
        auto plays = [&](int input, int stored) {
            return [=, this](AudioSwitch* s) {
                const std::vector<int> v = choices(s);
                EXPECT_TRUE(runOf(v, 0, kProcCtlFrames, input)) << testing::PrintToString(v);
                EXPECT_EQ(input + 1.0f, chan(out(s), 0)[kProcFrames - 1]);
                // The second channel: the input's with stereo inputs, silence with mono ones.
                EXPECT_EQ(width == 2 ? input + 1.0f : 0.0f, chan(out(s), 1)[kProcFrames - 1]);
                EXPECT_EQ(stored, s->getIntParam(AudioSwitch::kSwitchValueParam));
            };
        };
        const Case cases[] = {
            {"Switch Value set", [](AudioSwitch* s) { s->setIntParam(AudioSwitch::kSwitchValueParam, 3); },
             plays(3, 3)},
            {"Switch Value stored without the hooks",
             [](AudioSwitch* s) { s->setIntParamByOffset(AudioSwitch::kOffSwitchValue, 0); }, plays(0, 0)},
            {"CV program with the program unconnected",
             // Bipolar 0 names input 3.
             [](AudioSwitch* s) { s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kCvProgram); },
             plays(2, 2)},
            {"CV program with the program connected",
             [&](AudioSwitch* s) {
                 s->setIntParam(AudioSwitch::kProgRangeParam, AudioSwitch::kUnipolar);
                 s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kCvProgram);
                 link(s->getPortById(AudioSwitch::kProgInPort), cvSrc[1]);
                 fillCv(1, 1.0f);
             },
             plays(3, 3)},
            {"clock mode with the clock unconnected",
             [](AudioSwitch* s) { s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kClocked); }, plays(1, 1)},
            {"a clock connected in clock mode",
             [&](AudioSwitch* s) {
                 // A cycle in clock mode without a clock first: the watcher stands at 0.
                 s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kClocked);
                 run(s);
                 link(s->getPortById(AudioSwitch::kClockInPort), clockSrc);
                 // A beat every four control frames: the next input every sixteen.
                 for (uint32_t f = 0; f < kProcCtlFrames; ++f)
                     clock()[f] = double(f) * 0.25;
             },
             [&](AudioSwitch* s) {
                 const std::vector<int> v = choices(s);
                 EXPECT_TRUE(runOf(v, 0, 16, 1) && runOf(v, 16, 16, 2) && runOf(v, 32, 16, 3) && runOf(v, 48, 16, 0))
                     << testing::PrintToString(v);
             }},
            {"the clock dropped between beats",
             [&](AudioSwitch* s) {
                 // Beat 5.3 standing still, then no clock: the jump back to 0 is a new beat, and with
                 // "Beat Length" 1 the next input.
                 s->setIntParam(AudioSwitch::kBeatLengthParam, 1);
                 s->setIntParam(AudioSwitch::kSwitchModeParam, AudioSwitch::kClocked);
                 link(s->getPortById(AudioSwitch::kClockInPort), clockSrc);
                 for (uint32_t f = 0; f < kProcCtlFrames; ++f)
                     clock()[f] = 5.3;
                 run(s);
                 unlink(s->getPortById(AudioSwitch::kClockInPort), clockSrc);
             },
             plays(2, 2)},
            {"a trigger connected with a pulse",
             [&](AudioSwitch* s) {
                 link(s->getPortById(AudioSwitch::kTrigInPort), cvSrc[0]);
                 fillCv(0, 0.0f);
                 cv(0)[10] = 1.0f;
             },
             [&](AudioSwitch* s) {
                 const std::vector<int> v = choices(s);
                 EXPECT_TRUE(runOf(v, 0, 10, 1) && runOf(v, 10, kProcCtlFrames - 10, 2)) << testing::PrintToString(v);
             }},
            {"bypass",
             [](AudioSwitch* s) { s->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1); }, plays(0, 1)},
            {"a fade",
             [](AudioSwitch* s) {
                 s->setFloatParam(AudioSwitch::kCrossfadeParam, 5.0f);
                 s->setIntParam(AudioSwitch::kSwitchValueParam, 2);
             },
             [&](AudioSwitch* s) {
                 // 240 frames from input 2 (2.0) to input 3 (3.0).
                 const float* o = chan(out(s), 0);
                 EXPECT_NEAR(2.0 + 120.0 / 240.0, double(o[120]), 2e-3);
                 EXPECT_EQ(3.0f, o[kProcFrames - 1]);
             }},
            {"a shorter cycle",
             [&](AudioSwitch* s) {
                 ctx->setCycleFrames(kProcFrames / 2);
                 fill(out(s), 0, 9.0f);
             },
             [&](AudioSwitch* s) {
                 const float* o = chan(out(s), 0);
                 EXPECT_EQ(2.0f, o[kProcFrames / 2 - 1]);
                 EXPECT_EQ(9.0f, o[kProcFrames / 2]) << "beyond the cycle";
                 ctx->setCycleFrames(kProcFrames);
             }},
            {"the playing input cut short",
             [&](AudioSwitch*) { MediaBufferAudio::cast(inputs[1]->getMediaBuffer())->setChannelFrames(100); },
             [&](AudioSwitch* s) {
                 const float* o = chan(out(s), 0);
                 EXPECT_EQ(2.0f, o[99]);
                 for (uint32_t i = 100; i < kProcFrames; ++i)
                     ASSERT_EQ(0.0f, o[i]) << i;
                 MediaBufferAudio::cast(inputs[1]->getMediaBuffer())->setChannelFrames(kProcFrames);
             }},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            AudioSwitch* s = makeSwitch(4);
            unlink(s->getPortById(AudioSwitch::kTrigInPort), cvSrc[0]);
            unlink(s->getPortById(AudioSwitch::kProgInPort), cvSrc[1]);
            unlink(s->getPortById(AudioSwitch::kClockInPort), clockSrc);
            s->setIntParam(AudioSwitch::kSwitchValueParam, 1);
            run(s);
            run(s);
            plays(1, 1)(s);
            k.change(s);
            run(s);
            k.check(s);
        }
    }
}

// A trigger left high reads as a rising edge again only after it was low; unconnected, it
// reads low.
TEST_F(AudioSwitchTest, ATriggerDroppedWhileHighStepsAgainWhenItReturnsHigh)
{
    AudioSwitch* s = makeSwitch(4);
    Port* trig = s->getPortById(AudioSwitch::kTrigInPort);
    fillCv(0, 1.0f);
    run(s);
    EXPECT_EQ(1, choices(s)[0]) << "the edge at the first control frame";
    run(s);
    EXPECT_EQ(1, choices(s)[63]) << "held high: no edge";
    unlink(trig, cvSrc[0]);
    run(s);
    EXPECT_EQ(1, choices(s)[63]);
    link(trig, cvSrc[0]);
    run(s);
    EXPECT_EQ(2, choices(s)[0]) << "low while unconnected, so high again is an edge";
    EXPECT_EQ(2, s->getIntParam(AudioSwitch::kSwitchValueParam));
}

// Only the channels every audio port has are switched, the inputs not playing included: one of
// them going mono silences the second output channel at once, and stereo again brings it back.
TEST_F(AudioSwitchTest, AnInputNotPlayingStillBoundsTheChannelsSwitched)
{
    AudioSwitch* s = AudioSwitch::createSized(mm(), 4);
    s->retain();
    s->setUpAsNewModule(lookup(disp, AudioSwitch::refStrFor(4)), AudioSwitch::kName);
    s->setEngineContext(ctx);
    s->preProdSetup(ctx);
    modules.push_back(s);
    s->setFloatParam(AudioSwitch::kCrossfadeParam, 0.0f);
    placed(s);
    std::vector<Port*> stereo;
    for (uint32_t k = 0; k < 4; ++k) {
        stereo.push_back(audioSource(50 + int32_t(k), 2));
        link(s->getPortById(AudioSwitch::kFirstInPort + k), stereo[k]);
    }
    s->setIntParam(AudioSwitch::kSwitchValueParam, 1);
    auto play = [&] {
        for (uint32_t k = 0; k < stereo.size(); ++k)
            for (uint32_t c = 0; c < 2; ++c)
                sine(stereo[k], c, 200.0 * (k + 1) + 50.0 * c, 0.5f, 0);
        cycle({s});
        drain();
    };
    auto copies = [&](uint32_t c) {
        return std::memcmp(chan(stereo[1], c), chan(out(s), c), kProcFrames * sizeof(float)) == 0;
    };
    play();
    play();
    EXPECT_TRUE(copies(0));
    EXPECT_TRUE(copies(1));
    Port* mono = audioSource(60, 1);
    unlink(s->getPortById(AudioSwitch::kFirstInPort + 3), stereo[3]);
    link(s->getPortById(AudioSwitch::kFirstInPort + 3), mono);
    fill(mono, 0, 0.25f);
    play();
    EXPECT_TRUE(copies(0));
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_EQ(0.0f, chan(out(s), 1)[i]) << i;
    unlink(s->getPortById(AudioSwitch::kFirstInPort + 3), mono);
    link(s->getPortById(AudioSwitch::kFirstInPort + 3), stereo[3]);
    play();
    EXPECT_TRUE(copies(1));
}

TEST_F(AudioSwitchTest, EachSizeTravelsThroughBothStreamFormsAndALaterLongerSegmentIsSkipped)
{
    for (uint32_t n : AudioSwitch::kSizes) {
        SCOPED_TRACE(n);
        AudioSwitch* s = makeSwitch(n);
        s->setIntParam(AudioSwitch::kBeatLengthParam, 7);
        EXPECT_EQ(s->StandardModule::streamSize() + AudioSwitch::kSegmentSize, s->streamSize());
        auto check = [&](ostrel_base::Object* read, bool fromStream) {
            auto* back = dynamic_cast<AudioSwitch*>(read);
            ASSERT_NE(nullptr, back);
            if (fromStream)
                back->fileWasLoaded(mm());
            EXPECT_EQ(n, back->getNumInputs());
            EXPECT_EQ(int32_t(n), dynamic_cast<ostrel_base::Integer*>(back->getProperty(AudioSwitch::kPropNumInputs,
                                                                                         nullptr))
                                      ->getValue());
            EXPECT_EQ(7, back->getIntParam(AudioSwitch::kBeatLengthParam));
            EXPECT_EQ(s->getModuleMeta(), back->getModuleMeta());
            back->release();
        };
        ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), s);
        check(ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes)), true);
        const std::string path = dir.path() + "/switch" + std::to_string(n) + ".txt";
        ostrel_test::writeTextFile(mm(), path, s);
        ostrel_base::TextFileObjectInputStream* text = ostrel_test::textFileReader(mm(), path);
        check(ostrel_test::retained(ostrel_test::readTextRoot(text, AudioSwitch::kTypeCode)), true);
        text->close();
        check(ostrel_test::retained(s->clone()), false);

        // A later writer's segment with eight more bytes: N is read, the rest skipped.
        const uint32_t size = s->streamSize();
        const size_t record = bytes.size() - size;
        bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44});
        ostrel_test::storeU32(bytes, record + 4, size + 8);
        ostrel_test::storeU32(bytes, bytes.size() - 8 - AudioSwitch::kSegmentSize + 4, AudioSwitch::kSegmentSize + 8);
        check(ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes)), true);
        // A damaged size gives the type's.
        bytes.resize(bytes.size() - 8);
        ostrel_test::storeU32(bytes, record + 4, size);
        ostrel_test::storeU32(bytes, bytes.size() - AudioSwitch::kSegmentSize + 4, AudioSwitch::kSegmentSize);
        ostrel_test::storeU32(bytes, bytes.size() - 4, 200);
        check(ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes)), true);
    }
}

TEST_F(AudioSwitchTest, CyclesTakeNothingFromTheGeneralHeap)
{
    AudioSwitch* s = makeSwitch(8, 5.0f);
    run(s);
    ostrel_test::AllocCounter counter;
    for (uint32_t k = 0; k < 40; ++k) {
        fillCv(0, 0.0f);
        cv(0)[k % kProcCtlFrames] = 1.0f;
        run(s);
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Steady cycles, with the trigger connected and without.
    fillCv(0, 0.0f);
    for (uint32_t k = 0; k < 4; ++k)
        run(s);
    counter.restart();
    for (uint32_t k = 0; k < 10; ++k)
        run(s);
    unlink(s->getPortById(AudioSwitch::kTrigInPort), cvSrc[0]);
    for (uint32_t k = 0; k < 10; ++k)
        run(s);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
} // namespace ostrel_audio_routing_test
