// The audio mixer one cycle at a time: the pan and volume law per input (the near side at its
// volume, the far side down the fader scale by up to 120 positions), a mono source feeding
// both sides once its connection was announced, the four inputs summed, Bypass silence,
// damaged values clamped, and the channel names kept by property 1021.

#include "module/audio/AudioRoutingFixture.h"

#include "base/Integer.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/audio/AudioMixer.h"
#include "node/PanVolNode.h"
#include "support/AllocCounter.h"

#include <bit>
#include <functional>
#include <limits>

namespace ostrel_audio_routing_test {
namespace {

using ostrel_module::AudioMixer;

float audioMixerGainAt(float position) { return ostrel_model::dbToGain(ostrel_model::faderPosToDb(position)); }

class AudioMixerTest : public AudioRoutingTest {
protected:
    void SetUp() override
    {
        AudioRoutingTest::SetUp();
        mixer = placed(make<AudioMixer>());
        logs.take();
    }
    Port* out() { return mixer->getPortById(AudioMixer::kAudioOutPort); }
    // Enough cycles for the pan and volume glide (0.99 a frame) to settle.
    void settle(const std::vector<std::pair<Port*, std::vector<float>>>& sources, uint32_t cycles = 6)
    {
        for (uint32_t k = 0; k < cycles; ++k) {
            for (const auto& [port, values] : sources)
                for (uint32_t c = 0; c < values.size(); ++c)
                    fill(port, c, values[c]);
            cycle({mixer});
            drain();
        }
    }

    AudioMixer* mixer = nullptr;
};

TEST_F(AudioMixerTest, EachInputsPanAndVolumeFollowTheBalanceLaw)
{
    Port* in = audioSource(20, 2);
    link(mixer->getPortById(AudioMixer::kFirstInPort + 2), in);
    struct Case {
        float volume, pan;
        int32_t mute;
        float left, right;
    };
    const Case cases[] = {
        {100.0f, 0.0f, 0, 1.0f, 1.0f},
        {100.0f, 1.0f, 0, audioMixerGainAt(-20.0f), 1.0f}, // fully right: the left 120 positions down
        {100.0f, -1.0f, 0, 1.0f, audioMixerGainAt(-20.0f)},
        {90.0f, 0.5f, 0, audioMixerGainAt(30.0f), audioMixerGainAt(90.0f)},
        {81.0f, -0.25f, 0, audioMixerGainAt(81.0f), audioMixerGainAt(51.0f)},
        {100.0f, 0.0f, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan << " mute " << c.mute);
        mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, 2, c.volume);
        mixer->setIndexedFloatParam(AudioMixer::kPanParam, 2, c.pan);
        mixer->setIndexedIntParam(AudioMixer::kMuteParam, 2, c.mute);
        settle({{in, {0.5f, 0.25f}}});
        EXPECT_NEAR(0.5f * c.left, chan(out(), 0)[kProcFrames - 1], 1e-6f);
        EXPECT_NEAR(0.25f * c.right, chan(out(), 1)[kProcFrames - 1], 1e-6f);
    }
    // The other inputs' nodes were never touched.
    EXPECT_FLOAT_EQ(100.0f, mixer->getStage(0)->getVolume());
}

TEST_F(AudioMixerTest, AMonoSourceFeedsBothSidesAndTheInputsAreSummed)
{
    Port* mono = audioSource(21, 1);
    Port* stereo = audioSource(22, 2);
    link(mixer->getPortById(AudioMixer::kFirstInPort), mono);
    link(mixer->getPortById(AudioMixer::kFirstInPort + 3), stereo);
    mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, 3, 90.0f);
    settle({{mono, {0.25f}}, {stereo, {0.1f, -0.2f}}});
    EXPECT_EQ(0u, mixer->getStage(0)->getStereoInput());
    EXPECT_EQ(1u, mixer->getStage(3)->getStereoInput());
    EXPECT_NEAR(0.25f + 0.1f * audioMixerGainAt(90.0f), chan(out(), 0)[7], 1e-6f);
    EXPECT_NEAR(0.25f - 0.2f * audioMixerGainAt(90.0f), chan(out(), 1)[7], 1e-6f);

    // Bypass: silence, whatever the output held.
    mixer->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    settle({{mono, {0.25f}}, {stereo, {0.1f, -0.2f}}}, 1);
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_TRUE(chan(out(), 0)[i] == 0.0f && chan(out(), 1)[i] == 0.0f) << i;
}

// Settled gains take the one-pass sum of the four stages: it must give what the stages give
// adding one after another, bit for bit (a NaN as a NaN), on every awkward value and on
// a mono input feeding both sides.
TEST_F(AudioMixerTest, TheSettledOnePassSumIsTheStagesSumBitForBit)
{
    Port* sources[AudioMixer::kInputs] = {audioSource(30, 1), audioSource(31, 2), audioSource(32, 2),
                                          audioSource(33, 2)};
    const float volumes[AudioMixer::kInputs] = {100.0f, 87.0f, 110.0f, 64.0f};
    const float pans[AudioMixer::kInputs] = {0.0f, -0.6f, 1.0f, 0.3f};
    for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
        link(mixer->getPortById(AudioMixer::kFirstInPort + i), sources[i]);
        mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, i, volumes[i]);
        mixer->setIndexedFloatParam(AudioMixer::kPanParam, i, pans[i]);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f,
                             std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f,
                             std::numeric_limits<float>::max(), 0.5f, -0.25f, 1.17e-38f, 3.0f,
                             // Full mantissas, whose sums round differently in another order.
                             0.31830987f, -0.70710677f, 0.12345679f, 1.4142135f, -2.7182817f};
    constexpr uint32_t kAwkward = sizeof(awkward) / sizeof(awkward[0]);
    // No input muted, then the last two, then only the last: a muted stage adds x * 0 (NaN
    // for an infinity, -0 for a negative value); whole cycles and an odd length, whose last
    // frames fall outside the blocks of eight.
    struct Run {
        int32_t muted;
        uint32_t frames;
    };
    for (const Run& run :
         {Run{4, kProcFrames}, Run{2, kProcFrames}, Run{3, kProcFrames}, Run{0, kProcFrames}, Run{2, 61}, Run{4, 13}}) {
        const int32_t muted = run.muted;
        SCOPED_TRACE(testing::Message() << "muted from input " << muted << ", " << run.frames << " frames");
        ctx->setCycleFrames(kProcFrames);
        for (uint32_t i = 0; i < AudioMixer::kInputs; ++i)
            mixer->setIndexedIntParam(AudioMixer::kMuteParam, i, int32_t(i) >= muted ? 1 : 0);
        settle({{sources[0], {0.1f}},
                {sources[1], {0.1f, 0.2f}},
                {sources[2], {0.3f, 0.4f}},
                {sources[3], {0.5f, 0.6f}}});
        for (uint32_t i = 0; i < AudioMixer::kInputs; ++i)
            for (uint32_t c = 0; c < (i == 0 ? 1u : 2u); ++c) {
                float* s = chan(sources[i], c);
                // Each source and channel walks the table at its own pace, so every pair meets.
                for (uint32_t f = 0; f < kProcFrames; ++f)
                    s[f] = awkward[(f * (2 * i + c + 1) + f / kAwkward) % kAwkward];
            }
        for (uint32_t i = 0; i < AudioMixer::kInputs; ++i)
            for (uint32_t c = 0; c < 2; ++c) {
                float g = 0.0f;
                ASSERT_TRUE(mixer->getStage(i)->settledGain(c, &g)) << "input " << i << " channel " << c;
            }
        // What lies past a short cycle stays as the last cycle left it, as it did when the
        // output was cleared over the cycle's frames only.
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < kProcFrames; ++f)
                chan(out(), c)[f] = 7.0f;
        ctx->setCycleFrames(run.frames);
        cycle({mixer});
        drain();

        // The stages one by one, as render runs them when a gain glides.
        auto* expected = MediaBufferAudio::create(mm(), Port::kTypeAudio, 4, kProcFrames, 2);
        for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
            ostrel_node::PanVolNode* stage = mixer->getStage(i);
            stage->getSourceNode()->setBuffer(sources[i]->getMediaBuffer());
            stage->render(ctx, expected);
            stage->getSourceNode()->setBuffer(nullptr);
        }
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < kProcFrames; ++f) {
                const float want = f < run.frames ? samplesOf(expected, c)[f] : 7.0f;
                const float got = chan(out(), c)[f];
                const bool same = std::isnan(want) ? std::isnan(got)
                                                   : std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(got);
                ASSERT_TRUE(same) << "channel " << c << " frame " << f << ": " << got << " for " << want;
            }
        drain();
    }
}

// A settled mix keeps the plan of its one-pass sum from cycle to cycle. Every kind of change
// between two cycles must reach the output as the stages rendering one by one give it: at
// once where the gains stay settled (the first cycle after the change and the next, when a
// plan made anew is kept), and through the glide where a gain moves (the first cycle already
// differs; once settled again, the stages' sum).
TEST_F(AudioMixerTest, EveryChangeBetweenTwoSettledCyclesReachesTheOutput)
{
    constexpr uint32_t kSources = 6;
    Port* sources[kSources] = {};
    for (uint32_t k = 0; k < kSources; ++k) {
        sources[k] = audioSource(40 + int32_t(k), 2);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < kProcFrames; ++f)
                chan(sources[k], c)[f] = 0.001f * float(f + 1) * float(k + 1) * (c ? -0.75f : 1.0f);
    }
    struct Change {
        const char* what;
        // Whether the change starts a glide of some gain, and whether it changes the sum.
        bool glides, changesSum;
        std::function<void(AudioMixer*)> apply;
    };
    const Change changes[] = {
        {"a volume written", true, true, [](AudioMixer* m) { m->setIndexedFloatParam(AudioMixer::kVolumeParam, 1, 70.0f); }},
        {"a pan written", true, true, [](AudioMixer* m) { m->setIndexedFloatParam(AudioMixer::kPanParam, 2, -0.8f); }},
        {"an input muted", true, true, [](AudioMixer* m) { m->setIndexedIntParam(AudioMixer::kMuteParam, 0, 1); }},
        {"a stage's volume set around the module", true, true, [](AudioMixer* m) { m->getStage(3)->setVolume(60.0f); }},
        {"a connection dropped", false, true,
         [&](AudioMixer* m) { unlink(m->getPortById(AudioMixer::kFirstInPort + 3), sources[3]); }},
        {"a connection moved to another output", false, true,
         [&](AudioMixer* m) {
             unlink(m->getPortById(AudioMixer::kFirstInPort + 3), sources[3]);
             link(m->getPortById(AudioMixer::kFirstInPort + 3), sources[4]);
         }},
        {"a second connection added (the input sums)", false, true,
         [&](AudioMixer* m) { link(m->getPortById(AudioMixer::kFirstInPort + 2), sources[5]); }},
        {"a source going mono", false, true,
         [&](AudioMixer*) {
             auto* mono = MediaBufferAudio::create(mm(), Port::kTypeAudio, 4, kProcFrames, 1);
             for (uint32_t f = 0; f < kProcFrames; ++f)
                 mono->getAudioBufferList()->channelData(0)[f] = 0.3f - 0.0005f * float(f);
             sources[1]->setMediaBuffer(mono);
         }},
        {"a source's window moved", false, true,
         [&](AudioMixer*) { dynamic_cast<MediaBufferAudio*>(sources[2]->getMediaBuffer())->setWindow(kProcFrames - 8, 8); }},
        // The frames past the cycle keep what they held.
        {"a shorter cycle", false, false, [&](AudioMixer*) { ctx->setCycleFrames(200); }},
        // The new output gets the sum, not the old one.
        {"the module's buffers made anew", false, false, [&](AudioMixer* m) { m->reinitializeBuffers(ctx); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ctx->setCycleFrames(kProcFrames);
        AudioMixer* m = placed(make<AudioMixer>());
        // Fresh sources for every case: the changes above replace and move them.
        Port* in[AudioMixer::kInputs] = {};
        for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
            sources[i] = audioSource(60 + int32_t(&change - changes) * 8 + int32_t(i), 2);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t f = 0; f < kProcFrames; ++f)
                    chan(sources[i], c)[f] = 0.001f * float(f + 1) * float(i + 1) * (c ? -0.75f : 1.0f);
            in[i] = m->getPortById(AudioMixer::kFirstInPort + i);
            link(in[i], sources[i]);
            m->setIndexedFloatParam(AudioMixer::kVolumeParam, i, 80.0f + 6.0f * float(i));
            m->setIndexedFloatParam(AudioMixer::kPanParam, i, 0.3f * float(i) - 0.4f);
        }
        auto outOf = [&](uint32_t c) { return chan(m->getPortById(AudioMixer::kAudioOutPort), c); };
        auto run = [&](uint32_t cycles) {
            for (uint32_t k = 0; k < cycles; ++k) {
                cycle({m});
                drain();
            }
        };
        // The stages one by one over what the inputs read now.
        auto expectStagesSum = [&](const char* when) {
            const uint32_t frames = ctx->getNumFrames();
            auto* expected = MediaBufferAudio::create(mm(), Port::kTypeAudio, 4, kProcFrames, 2);
            for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
                ostrel_node::PanVolNode* stage = m->getStage(i);
                for (uint32_t c = 0; c < 2; ++c) {
                    float g = 0.0f;
                    ASSERT_TRUE(stage->settledGain(c, &g)) << when << ": input " << i;
                }
                stage->getSourceNode()->setBuffer(in[i]->getBuffer(ctx));
                stage->render(ctx, expected);
                stage->getSourceNode()->setBuffer(nullptr);
            }
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t f = 0; f < frames; ++f)
                    ASSERT_EQ(std::bit_cast<uint32_t>(samplesOf(expected, c)[f]), std::bit_cast<uint32_t>(outOf(c)[f]))
                        << when << ": channel " << c << " frame " << f;
        };
        run(6);
        expectStagesSum("settled");
        run(1);
        const std::vector<float> before[2] = {copyOf(m->getPortById(AudioMixer::kAudioOutPort), 0),
                                              copyOf(m->getPortById(AudioMixer::kAudioOutPort), 1)};
        change.apply(m);
        for (uint32_t c = 0; c < 2; ++c)
            fill(m->getPortById(AudioMixer::kAudioOutPort), c, 7.0f);
        run(1);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = ctx->getNumFrames(); f < kProcFrames; ++f)
                ASSERT_EQ(7.0f, outOf(c)[f]) << "past the cycle: channel " << c << " frame " << f;
        if (change.glides) {
            bool moved = false;
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t f = 0; f < kProcFrames; ++f)
                    moved = moved || std::bit_cast<uint32_t>(outOf(c)[f]) != std::bit_cast<uint32_t>(before[c][f]);
            EXPECT_TRUE(moved) << "the first cycle after the change";
            run(6);
            expectStagesSum("settled again");
        } else {
            expectStagesSum("the first cycle after the change");
        }
        run(1);
        expectStagesSum("the cycle after");
        bool changed = false;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < ctx->getNumFrames(); ++f)
                changed = changed || std::bit_cast<uint32_t>(outOf(c)[f]) != std::bit_cast<uint32_t>(before[c][f]);
        EXPECT_EQ(change.changesSum, changed) << "the sum after the change";
    }
    ctx->setCycleFrames(kProcFrames);
}

// An output whose two channels lie over each other (an outside list) sees each stage's adds
// in the stages' order, channel 0 then channel 1, as the stages rendering one by one give
// them: never the one-pass sum, which would add a whole channel before the other.
TEST_F(AudioMixerTest, AnOutputWhoseChannelsOverlapTakesTheStagesOneByOne)
{
    Port* sources[AudioMixer::kInputs + 1] = {};
    for (uint32_t k = 0; k <= AudioMixer::kInputs; ++k)
        sources[k] = audioSource(50 + int32_t(k), 2);
    // Input 0 with two connections: it sums, so the output is cleared and the stages add to it.
    link(mixer->getPortById(AudioMixer::kFirstInPort), sources[AudioMixer::kInputs]);
    for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
        link(mixer->getPortById(AudioMixer::kFirstInPort + i), sources[i]);
        mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, i, 93.0f - 5.0f * float(i));
        mixer->setIndexedFloatParam(AudioMixer::kPanParam, i, 0.35f - 0.2f * float(i));
    }
    settle({});
    for (uint32_t k = 0; k <= AudioMixer::kInputs; ++k)
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < kProcFrames; ++f)
                chan(sources[k], c)[f] = (c ? -0.31830987f : 0.70710677f) * float(f + 1) / float(k + 3);
    // Both entries of the output's list on one block of samples.
    auto overlapping = [](std::vector<float>& samples, std::vector<uint64_t>& block) {
        block.assign(ostrel_model::AudioBufferList::byteSizeFor(2) / sizeof(uint64_t) + 1, 0);
        auto* list = reinterpret_cast<ostrel_model::AudioBufferList*>(block.data());
        list->mNumberBuffers = 2;
        for (uint32_t c = 0; c < 2; ++c)
            list->mBuffers[c] = {1, uint32_t(samples.size() * sizeof(float)), samples.data()};
        return list;
    };
    std::vector<float> got(kProcFrames, 0.125f), want(kProcFrames, 0.125f);
    std::vector<uint64_t> gotBlock, wantBlock;
    auto* outBuffer = dynamic_cast<MediaBufferAudio*>(out()->getMediaBuffer());
    outBuffer->setExternalBufferList(overlapping(got, gotBlock));
    cycle({mixer});
    drain();
    outBuffer->setExternalBufferList(nullptr);

    auto* expected = MediaBufferAudio::create(mm(), Port::kTypeAudio, 4, kProcFrames, 2);
    expected->setExternalBufferList(overlapping(want, wantBlock));
    for (uint32_t i = 0; i < AudioMixer::kInputs; ++i) {
        ostrel_node::PanVolNode* stage = mixer->getStage(i);
        stage->getSourceNode()->setBuffer(mixer->getPortById(AudioMixer::kFirstInPort + i)->getBuffer(ctx));
        stage->render(ctx, expected);
        stage->getSourceNode()->setBuffer(nullptr);
    }
    expected->setExternalBufferList(nullptr);
    for (uint32_t f = 0; f < kProcFrames; ++f)
        ASSERT_EQ(std::bit_cast<uint32_t>(want[f]), std::bit_cast<uint32_t>(got[f])) << f;
}

// An input whose read sums its connections, one of them the mixer's own output, reads the
// output as the mix starts from it: silence, never the last cycle's mix.
TEST_F(AudioMixerTest, AnInputSummingTheOwnOutputReadsItSilent)
{
    Port* in = audioSource(26, 2);
    Port* first = mixer->getPortById(AudioMixer::kFirstInPort);
    link(first, in);
    link(first, out());
    settle({{in, {0.5f, 0.25f}}});
    for (uint32_t c = 0; c < 2; ++c)
        fill(out(), c, 7.0f);
    fill(in, 0, 0.5f);
    fill(in, 1, 0.25f);
    cycle({mixer});
    drain();
    const float g0 = mixer->getStage(0)->getTargetGain(0);
    const float g1 = mixer->getStage(0)->getTargetGain(1);
    for (uint32_t f = 0; f < kProcFrames; ++f) {
        ASSERT_EQ(chan(out(), 0)[f], 0.5f * g0 + 0.0f) << f;
        ASSERT_EQ(chan(out(), 1)[f], 0.25f * g1 + 0.0f) << f;
    }
}

TEST_F(AudioMixerTest, ABufferSizeChangeKeepsTheMixAndTheStagesSmallScratch)
{
    Port* in = audioSource(25, 2);
    link(mixer->getPortById(AudioMixer::kFirstInPort + 1), in);
    mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, 1, 90.0f);
    settle({{in, {0.5f, -0.5f}}});
    mixer->reinitializeBuffers(ctx);
    EXPECT_EQ(1u, mixer->getStage(1)->getBuffer()->getNumFrames());
    settle({{in, {0.5f, -0.5f}}}, 1);
    EXPECT_NEAR(0.5f * audioMixerGainAt(90.0f), chan(out(), 0)[kProcFrames - 1], 1e-6f);
    EXPECT_NEAR(-0.5f * audioMixerGainAt(90.0f), chan(out(), 1)[0], 1e-6f);
}

TEST_F(AudioMixerTest, DamagedValuesAreClampedBeforeTheyReachANode)
{
    Port* in = audioSource(23, 2);
    link(mixer->getPortById(AudioMixer::kFirstInPort + 1), in);
    mixer->setIndexedFloatParam(AudioMixer::kPanParam, 1, std::numeric_limits<float>::quiet_NaN());
    mixer->setIndexedFloatParam(AudioMixer::kVolumeParam, 1, 9999.0f);
    EXPECT_FLOAT_EQ(0.0f, mixer->getStage(1)->getPan());
    EXPECT_FLOAT_EQ(110.0f, mixer->getStage(1)->getVolume());
    mixer->setIndexedFloatParam(AudioMixer::kPanParam, 1, -7.0f);
    EXPECT_FLOAT_EQ(-1.0f, mixer->getStage(1)->getPan());
    settle({{in, {0.5f, 0.5f}}});
    for (uint32_t i = 0; i < kProcFrames; ++i)
        ASSERT_TRUE(std::isfinite(chan(out(), 0)[i]) && std::isfinite(chan(out(), 1)[i])) << i;
}

TEST_F(AudioMixerTest, ChannelNamesTravelThroughBothStreamFormsAndClones)
{
    mixer->setProperty(AudioMixer::kPropItemName, ostrel_base::String::create(mm(), "Kick"),
                       ostrel_base::Integer::create(mm(), 1));
    mixer->setProperty(AudioMixer::kPropItemName, ostrel_base::String::create(mm(), "Nowhere"),
                       ostrel_base::Integer::create(mm(), 9));
    mixer->setIndexedFloatParam(AudioMixer::kPanParam, 3, 0.75f);
    auto* name = dynamic_cast<ostrel_base::String*>(
        mixer->getProperty(AudioMixer::kPropItemName, ostrel_base::Integer::create(mm(), 1)));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Kick", name->getChars());
    EXPECT_EQ(nullptr, mixer->getProperty(AudioMixer::kPropItemName, ostrel_base::Integer::create(mm(), 4)));

    auto check = [&](ostrel_model::StandardModule* back, bool read) {
        auto* m = dynamic_cast<AudioMixer*>(back);
        ASSERT_NE(nullptr, m);
        if (read)
            m->fileWasLoaded(mm()); // as a file reader does once the whole file is in
        EXPECT_STREQ("Kick", m->getChannelName(1)->getChars());
        EXPECT_STREQ("", m->getChannelName(0)->getChars());
        EXPECT_FLOAT_EQ(0.75f, m->getIndexedFloatParam(AudioMixer::kPanParam, 3));
        m->release();
    };
    const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), mixer);
    EXPECT_EQ(mixer->StandardModule::streamSize() + 12u, mixer->streamSize());
    check(dynamic_cast<ostrel_model::StandardModule*>(
        ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), bytes))), true);
    // A later writer's own segment with eight more bytes: the list is read, the rest skipped.
    ostrel_test::Bytes longer = bytes;
    const uint32_t size = mixer->streamSize();
    const size_t record = longer.size() - size;
    longer.insert(longer.end(), 8, 0x5A);
    ostrel_test::storeU32(longer, record + 4, size + 8);
    ostrel_test::storeU32(longer, longer.size() - 8 - AudioMixer::kSegmentSize + 4, AudioMixer::kSegmentSize + 8);
    check(dynamic_cast<ostrel_model::StandardModule*>(
              ostrel_test::retained(ostrel_test::readBinaryRoot(mm(), longer))),
          true);
    const std::string path = dir.path() + "/mixer.txt";
    ostrel_test::writeTextFile(mm(), path, mixer);
    ostrel_base::TextFileObjectInputStream* text = ostrel_test::textFileReader(mm(), path);
    check(dynamic_cast<ostrel_model::StandardModule*>(
        ostrel_test::retained(ostrel_test::readTextRoot(text, AudioMixer::kTypeCode))), true);
    text->close();
    check(dynamic_cast<ostrel_model::StandardModule*>(ostrel_test::retained(mixer->clone())), false);
}

TEST_F(AudioMixerTest, CyclesTakeNothingFromTheGeneralHeap)
{
    Port* in = audioSource(24, 2);
    link(mixer->getPortById(AudioMixer::kFirstInPort), in);
    // The source list is made before counting.
    const std::vector<std::pair<Port*, std::vector<float>>> sources = {{in, {0.5f, 0.5f}}};
    settle(sources, 2);
    ostrel_test::AllocCounter counter;
    settle(sources, 10);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

} // namespace
} // namespace ostrel_audio_routing_test
