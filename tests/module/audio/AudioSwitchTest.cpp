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
            fill(inputs[k], 0, float(k + 1));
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
}

} // namespace
} // namespace ostrel_audio_routing_test
