// The oscillator and utility modules one cycle at a time: the feedback assist's limiter,
// fade-in and levels, the mono extraction modes, the ring modulator's wet and dry sides, the
// sine oscillator's pitch at two engine rates and after a preset switch, the recorder's
// silence, and the buffer chain's one owner.

#include "module/audio/EffectFixture.h"

#include "model/framework/MediaBufferAudio.h"
#include "module/audio/AudioBufferChain.h"
#include "module/audio/AudioFeedback.h"
#include "module/audio/AudioRecorder.h"
#include "module/audio/MonoExtract.h"
#include "module/audio/SineModules.h"
#include "node/ParamModNode.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace ostrel_module;

namespace {

using namespace ostrel_effect_test;

class UtilityModulesTest : public EffectTest {};

TEST_F(UtilityModulesTest, FeedbackAssistLimitsFadesInAndMixesTheReturn)
{
    auto* m = make<AudioFeedback>();
    Port* in = audioSource(2);
    Port* back = audioSource(2, 101);
    link(m->getPortById(192), in);
    link(m->getPortById(AudioFeedback::kFbkInPort), back);
    fill(in, 0, 1.0f);
    fill(in, 1, 0.5f);
    step({m});
    // The gains start at 0 and rise sample by sample.
    const std::vector<float> first = output(m, 0);
    EXPECT_LT(first[0], 0.001f);
    EXPECT_LT(first[10], first[100]);
    for (int i = 0; i < 20; ++i)
        step({m});
    EXPECT_NEAR(0.6667f, output(m, 0)[300], 1e-4f);
    EXPECT_NEAR(0.5f - 0.3333f * 0.125f, output(m, 1)[300], 1e-4f);

    struct Case {
        const char* what;
        float inLevel, fbkLevel, input, feedback, expected;
    };
    const Case cases[] = {
        {"Fbk Level -100 subtracts the return", 0.0f, -100.0f, 0.5f, 0.25f, AudioFeedback::softLimit(0.25f)},
        {"Fbk Level 100 adds it", 0.0f, 100.0f, 0.25f, 0.25f, AudioFeedback::softLimit(0.5f)},
        {"Input Level -50 passes only the return", -50.0f, 100.0f, 0.9f, 0.3f, AudioFeedback::softLimit(0.3f)},
    };
    for (const Case& c : cases) {
        m->setFloatParam(AudioFeedback::kInputLevel, c.inLevel);
        m->setFloatParam(AudioFeedback::kFbkLevel, c.fbkLevel);
        fill(in, 0, c.input);
        fill(back, 0, c.feedback);
        for (int i = 0; i < 20; ++i)
            step({m});
        EXPECT_NEAR(c.expected, output(m, 0)[300], 1e-4f) << c.what;
    }
    m->setIntParam(AudioFeedback::kOutputMute, 1);
    for (int i = 0; i < 20; ++i)
        step({m});
    EXPECT_NEAR(0.0f, peak(output(m, 0)), 1e-4f);
}

// The feedback assist keeps its settings, ranges applied, while its preset holds the same
// values: a change by any path between two cycles must reach the very next render.
TEST_F(UtilityModulesTest, FeedbackAssistSeesEverySettingChangeOnTheNextCycle)
{
    auto* m = make<AudioFeedback>();
    Port* in = audioSource(2);
    Port* back = audioSource(2, 101);
    link(m->getPortById(192), in);
    link(m->getPortById(AudioFeedback::kFbkInPort), back);
    fill(back, 0, 0.5f); // the input stays silent: the output is the return alone
    m->setFloatParam(AudioFeedback::kFbkLevel, 100.0f);
    for (int i = 0; i < 20; ++i)
        step({m}); // the output gain settles at 1
    auto heard = [&] {
        step({m});
        return output(m, 0)[kProcFrames - 1];
    };
    auto returnAt = [](float percent) { return AudioFeedback::softLimit(0.5f * percent * 0.01f); };
    ASSERT_NEAR(returnAt(100.0f), heard(), 1e-5f);

    // A modulator aimed at "Fbk Level", as a modulation module's node sends.
    auto* mod = ostrel_node::ParamModNode::create(mm(), nullptr);
    mod->retain();
    mod->setParamId(AudioFeedback::kFbkLevel); // no module number yet: the target is set below
    mod->setTargetModule(m);
    mod->setParamMeta(m->getModuleMeta()->getParamMetaById(AudioFeedback::kFbkLevel));
    mod->setMinMaxFromParamMeta();
    mod->setForceNextSend(1);
    // More control frames than one 100 ms send period holds.
    const std::vector<float> modValues(2000, -20.0f);

    struct Case {
        const char* what;
        std::function<void()> change;
        float percent; // what the next cycle plays
    };
    const Case cases[] = {
        {"the module's setter", [&] { m->setFloatParam(AudioFeedback::kFbkLevel, 50.0f); }, 50.0f},
        {"a by-offset write", [&] { m->setFloatParamByOffset(AudioFeedback::kOffFbkLevel, -40.0f); }, -40.0f},
        {"a store into the preset",
         [&] { m->getCurrPreset()->setParamById(AudioFeedback::kFbkLevel, ostrel_base::ParamValue::fromFloat(30.0f)); },
         30.0f},
        {"a modulation", [&] { EXPECT_EQ(1u, mod->applyValues(ctx, modValues.data(), uint32_t(modValues.size()))); },
         -20.0f},
        {"a value past the range", [&] { m->setFloatParamByOffset(AudioFeedback::kOffFbkLevel, 500.0f); }, 100.0f},
        {"a value that is no number",
         [&] { m->setFloatParamByOffset(AudioFeedback::kOffFbkLevel, std::nanf("")); }, 0.0f},
        {"a mute", [&] { m->setIntParam(AudioFeedback::kFbkMute, 1); }, 0.0f},
        {"the mute lifted, another level", [&] {
             m->setIntParam(AudioFeedback::kFbkMute, 0);
             m->setFloatParam(AudioFeedback::kFbkLevel, 10.0f);
         }, 10.0f},
        {"a switch to a copy changed after", [&] {
             m->setCurrPreset(1, 1, mm());
             m->setFloatParam(AudioFeedback::kFbkLevel, 70.0f);
         }, 70.0f},
        {"the switch back", [&] { m->setCurrPreset(0, 0, mm()); }, 10.0f},
        {"the copy's value brought over", [&] { m->getCurrPreset()->copyFrom(m->getPreset(1)); }, 70.0f},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_NEAR(returnAt(c.percent), heard(), 1e-5f) << c.what;
        EXPECT_NEAR(returnAt(c.percent), heard(), 1e-5f) << c.what << ", a cycle later";
    }
    mod->release();
}

TEST_F(UtilityModulesTest, MonoExtractionModesTable)
{
    auto* m = make<MonoExtract>();
    Port* in = audioSource(2);
    link(m->getPortById(192), in);
    fill(in, 0, 0.8f);
    fill(in, 1, 0.2f);
    const float expected[] = {0.4f, 0.1f, 0.5f, -0.3f, 0.3f};
    for (int32_t mode = 0; mode < 5; ++mode) {
        m->setIntParam(MonoExtract::kExtractMode, mode);
        step({m});
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ(expected[mode], output(m, c)[7]) << "mode " << mode << " channel " << c;
    }
    // Outside the rules the output is silent, not what an earlier cycle left.
    // A stored mode past the range (as a damaged project holds one).
    m->setIntParamByOffset(MonoExtract::kOffExtractMode, 5);
    step({m});
    EXPECT_EQ(0.0f, peak(output(m, 0)));
    EXPECT_EQ(0.0f, peak(output(m, 1)));
}

// A module remembers its input's read between cycles: each change between two cycles (another
// source, a second source summed in, the source's buffer replaced, the last connection gone)
// must reach the very next cycle's render.
TEST_F(UtilityModulesTest, MonoExtractionReadsWhatTheInputIsConnectedToNow)
{
    auto* m = make<MonoExtract>();
    m->setIntParam(MonoExtract::kExtractMode, 2); // half the sum
    Port* input = m->getPortById(192);
    Port* a = audioSource(2, 100);
    Port* b = audioSource(2, 101);
    fill(a, 0, 0.8f);
    fill(a, 1, 0.2f);
    fill(b, 0, 0.6f);
    fill(b, 1, 0.0f);
    auto half = [&] {
        step({m});
        step({m}); // a second cycle takes the remembered read
        return output(m, 1)[9];
    };
    link(input, a);
    EXPECT_FLOAT_EQ(0.5f, half()) << "source a";
    unlink(input, a);
    link(input, b);
    EXPECT_FLOAT_EQ(0.3f, half()) << "reconnected to b";
    auto* replaced = ostrel_model::MediaBufferAudio::create(mm(), Port::kTypeAudio, 4, kProcFrames, 2);
    b->setMediaBuffer(replaced);
    fill(b, 0, 0.1f);
    fill(b, 1, 0.1f);
    EXPECT_FLOAT_EQ(0.1f, half()) << "b's buffer replaced";
    link(input, a);
    EXPECT_FLOAT_EQ(0.6f, half()) << "a summed with b";
    unlink(input, b);
    EXPECT_FLOAT_EQ(0.5f, half()) << "a alone again";
    unlink(input, a);
    EXPECT_EQ(0.0f, half()) << "unconnected reads silence";
}

TEST_F(UtilityModulesTest, MonoExtractionBypassCopiesAMonoInputToBothOutputs)
{
    auto* m = make<MonoExtract>();
    Port* in = audioSource(1);
    link(m->getPortById(192), in);
    fill(in, 0, 0.3f);
    step({m});
    EXPECT_EQ(0.0f, peak(output(m, 0))) << "a mono input is outside the rules";
    m->setIntParam(109, 1);
    step({m});
    EXPECT_FLOAT_EQ(0.3f, output(m, 0)[5]);
    EXPECT_FLOAT_EQ(0.3f, output(m, 1)[5]);
}

TEST_F(UtilityModulesTest, RingModDryPassesAndFullWetIsInputTimesCarrier)
{
    auto* m = make<RingMod>();
    Port* in = audioSource(2);
    link(m->getPortById(192), in);
    fill(in, 0, 0.5f);
    fill(in, 1, 0.5f);
    m->setFloatParam(RingMod::kWetDryMix, 0.0f);
    step({m});
    EXPECT_FLOAT_EQ(0.5f, output(m, 0)[3]);
    EXPECT_FLOAT_EQ(0.5f, output(m, 1)[300]);
    m->setFloatParam(RingMod::kWetDryMix, 100.0f);
    m->setFloatParam(RingMod::kAmount, 1.0f);
    m->setFloatParam(RingMod::kNoteNumber, 57.0f);
    EXPECT_FLOAT_EQ(440.0f, m->getCarrierFrequency());
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) {
        step({m});
        const std::vector<float> o = output(m, 0);
        out.insert(out.end(), o.begin(), o.end());
    }
    // A constant input times the carrier: a sine of half the input's size at the carrier's pitch.
    EXPECT_NEAR(0.5f, peak(out), 0.01f);
    EXPECT_NEAR(440.0, frequency(out), 1.0);
}

TEST_F(UtilityModulesTest, SineOscNote57Is440AtEveryRateAndAPresetSwitchPlaysTheStoredNote)
{
    for (double rate : {44100.0, 48000.0}) {
        setRate(rate);
        auto* m = make<SineOsc>();
        m->setFloatParam(SineOsc::kNoteNumber, 57.0f);
        std::vector<float> out;
        for (int i = 0; i < 8; ++i) {
            step({m});
            const std::vector<float> o = output(m, 1);
            out.insert(out.end(), o.begin(), o.end());
        }
        // frequency() counts at 48 kHz: scale to the rate rendered.
        EXPECT_NEAR(440.0, frequency(out) * rate / 48000.0, 0.5) << rate;
        EXPECT_NEAR(1.0f, peak(out), 0.01f);
    }
    auto* m = make<SineOsc>();
    m->setFloatParam(SineOsc::kNoteNumber, 57.0f);
    m->setFloatParam(SineOsc::kFrequency, 1000.0f);
    EXPECT_FLOAT_EQ(1000.0f, m->getFrequency());
    m->presetWasSet(0);
    EXPECT_FLOAT_EQ(440.0f, m->getFrequency());
    m->setIntParam(109, 1);
    step({m});
    EXPECT_EQ(0.0f, peak(output(m, 0)));
}

TEST_F(UtilityModulesTest, RecorderPassesNothingAndSilencesItsOutputEveryCycle)
{
    auto* m = makeUnlisted<AudioRecorder>();
    Port* in = audioSource(2);
    link(m->getPortById(192), in);
    fill(in, 0, 0.7f);
    for (int32_t bypass : {0, 1}) {
        m->setIntParam(109, bypass);
        uint32_t room = 0;
        float* out = ostrel_node::channelSamples(m->getPortById(193)->getBuffer(ctx), 0, &room);
        ASSERT_NE(nullptr, out);
        std::fill(out, out + room, 0.9f);
        step({m});
        EXPECT_EQ(0.0f, peak(output(m, 0))) << "bypass " << bypass;
    }
}

TEST_F(UtilityModulesTest, BufferChainTakesOneOwnerAndFindsBuffersByFrame)
{
    auto* chain = ostrel_model::AudioBufferChain::create(mm());
    Object* a = ostrel_base::String::create(mm(), "a");
    Object* b = ostrel_base::String::create(mm(), "b");
    chain->setOwner(a);
    logs.take();
    chain->setOwner(b);
    EXPECT_EQ(a, chain->getOwner());
    EXPECT_NE(std::string::npos, logs.take().find("AudioBufferChain, attempt to set multiple owners!"));
    for (int i = 0; i < 3; ++i)
        chain->addBuffer(MediaBufferAudio::create(mm(), 2, 4, 100, 1));
    EXPECT_EQ(nullptr, chain->getBufferForFrame(5)) << "no buffer length yet";
    chain->setFramesPerBuffer(100);
    EXPECT_EQ(chain->getBufferAt(0), chain->getBufferForFrame(0));
    EXPECT_EQ(chain->getBufferAt(1), chain->getBufferForFrame(1));
    EXPECT_EQ(chain->getBufferAt(1), chain->getBufferForFrame(100));
    EXPECT_EQ(chain->getBufferAt(2), chain->getBufferForFrame(101));
    EXPECT_EQ(nullptr, chain->getBufferForFrame(201));
}

} // namespace
