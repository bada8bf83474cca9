// The AHDSR envelope at 48 kHz with control rate 8, one control frame after the other: the
// curved attack, hold, decay, sustain and release of a held gate, a short gate that still
// runs attack, hold and decay in full, a restart from the bottom, the curve exponents, the
// time a learnt controller sets by "Env Range", bypass, and the trigger events.

#include "module/midi/CvModFixture.h"

#include "module/midi/Envelope.h"

#include <cmath>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_module::Envelope;

class EnvelopeTest : public CvModTest {
protected:
    void SetUp() override
    {
        CvModTest::SetUp();
        env = make<Envelope>();
        gate = cvInto(env, Envelope::kGateInPort);
    }
    // Renders `frames` control frames (whole cycles) with the gate high on frames for which
    // `high` answers true; the output and stage of every frame are kept.
    template <class F>
    void run(uint32_t frames, F high)
    {
        for (uint32_t done = 0; done < frames; done += ctlFrames()) {
            for (uint32_t i = 0; i < ctlFrames(); ++i)
                gate[i] = high(frame + i) ? 1.0f : 0.0f;
            cycle(env);
            out.insert(out.end(), cvOut(env, 0), cvOut(env, 0) + ctlFrames());
            frame += ctlFrames();
            stages.push_back(env->getStage());
        }
    }

    Envelope* env = nullptr;
    float* gate = nullptr;
    uint32_t frame = 0;
    std::vector<float> out;
    std::vector<uint32_t> stages; // at the end of each cycle
};

TEST_F(EnvelopeTest, DefaultsWithAThreeSecondGate)
{
    EXPECT_FLOAT_EQ(4.2f, env->getExponent(0));
    EXPECT_EQ(0, env->getIntParam(Envelope::kRunState));
    // 3 s of gate at 6000 frames a second, then 1.5 s more.
    run(27008, [](uint32_t f) { return f < 18000; });
    EXPECT_EQ(0, env->getIntParam(Envelope::kRunState)) << "back to 0 at the end of the release";
    const double step = 1.0 / 3000.0;
    // Attack: x^4.2, x moving by 1/3000 of the way each frame from the gate's frame on.
    for (uint32_t k = 0; k + 1 < 3000; ++k)
        ASSERT_NEAR(std::pow((k + 1) * step, 4.2), out[k], 1e-5) << "frame " << k;
    // Hold at 1 for 0.5 s.
    for (uint32_t k = 3002; k < 5998; ++k)
        ASSERT_EQ(1.0f, out[k]) << "frame " << k;
    // Decay from 1 to the sustain level 0.5 over 0.5 s, by the same curve.
    for (uint32_t k = 6004; k < 8996; k += 7)
        ASSERT_NEAR(0.5 * std::pow(1.0 - (k - 6001) * step, 4.2) + 0.5, out[k], 2e-3) << "frame " << k;
    // Sustain until the gate falls.
    for (uint32_t k = 9004; k < 18000; ++k)
        ASSERT_EQ(0.5f, out[k]) << "frame " << k;
    // Release from the sustain level over 0.5 s.
    for (uint32_t k = 18004; k < 20996; k += 7)
        ASSERT_NEAR(0.5 * std::pow(1.0 - (k - 18000) * step, 4.2), out[k], 2e-3) << "frame " << k;
    for (uint32_t k = 21004; k < out.size(); ++k)
        ASSERT_EQ(0.0f, out[k]) << "frame " << k;
    EXPECT_EQ(Envelope::kIdle, env->getStage());
}

TEST_F(EnvelopeTest, ShortGateStillRunsAttackHoldAndDecayInFull)
{
    run(12800, [](uint32_t f) { return f < 60; });
    // Still rising, holding and falling long after the gate fell.
    EXPECT_GT(out[2000], 0.0f);
    EXPECT_EQ(1.0f, out[4000]);
    EXPECT_GT(out[8000], 0.5f);
    // Sustain is left on the frame after it is reached: the release starts from 0.5 there.
    uint32_t released = 8000;
    while (released < out.size() && out[released] >= 0.5f)
        ++released;
    EXPECT_GE(released, 9000u);
    EXPECT_LE(released, 9004u);
    EXPECT_NEAR(0.5 * std::pow(1.0 - 1.0 / 3000.0, 4.2), out[released], 1e-6);
    EXPECT_EQ(0.0f, out[12100]);
    EXPECT_EQ(Envelope::kIdle, env->getStage());
}

TEST_F(EnvelopeTest, SecondGateRestartsFromTheBottom)
{
    run(7040, [](uint32_t f) { return f < 100 || f >= 7000; });
    // Frame 6999 is in the decay, 7000 starts the attack again at its first step.
    EXPECT_GT(out[6999], 0.5f);
    EXPECT_NEAR(std::pow(1.0 / 3000.0, 4.2), out[7000], 1e-9);
    EXPECT_EQ(Envelope::kAttackStage, env->getStage());
}

TEST_F(EnvelopeTest, CurveExponentsAndTheLearntTimesByRange)
{
    const struct {
        float amount, exponent;
    } curves[] = {{0.4f, 4.2f}, {1.0f, 9.0f}, {0.0f, 1.0f}, {-1.0f, 0.1f}, {-0.5f, 0.55f}};
    for (const auto& c : curves)
        EXPECT_NEAR(c.exponent, Envelope::curveExponent(c.amount), 1e-6) << c.amount;
    env->setFloatParam(Envelope::kAttackCurve, -1.0f);
    env->setFloatParam(Envelope::kReleaseCurve, 1.0f);
    EXPECT_NEAR(0.1f, env->getExponent(0), 1e-6);
    EXPECT_NEAR(4.2f, env->getExponent(1), 1e-6);
    EXPECT_NEAR(9.0f, env->getExponent(2), 1e-6);
    // Curve -1: the attack leaps up and flattens near 1.
    run(64, [](uint32_t) { return true; });
    EXPECT_GT(out[0], 0.4f);

    const struct {
        int32_t range;
        float seconds;
    } ranges[] = {{0, 0.5f}, {1, 5.0f}, {2, 50.0f}};
    for (const auto& r : ranges) {
        env->setIntParam(Envelope::kEnvRange, r.range);
        env->setParamFromNormalized(Envelope::kAttack, 0, 0.5f);
        EXPECT_FLOAT_EQ(r.seconds, env->getFloatParam(Envelope::kAttack)) << r.range;
        env->handleOscAssn(Envelope::kRelease, 0, 0.5f);
        EXPECT_FLOAT_EQ(r.seconds, env->getFloatParam(Envelope::kRelease)) << r.range;
    }
    // Off the network, a value that is no figure sets nothing.
    env->handleOscAssn(Envelope::kRelease, 0, std::nanf(""));
    EXPECT_FLOAT_EQ(50.0f, env->getFloatParam(Envelope::kRelease));
    // Another parameter goes through the ordinary mapping.
    env->setParamFromNormalized(Envelope::kSustain, 0, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, env->getFloatParam(Envelope::kSustain));
}

TEST_F(EnvelopeTest, RunSwitchTriggerAndBypass)
{
    // Switched on without a gate: attack, hold, decay, then the release at once.
    env->setIntParam(Envelope::kRunState, 1);
    run(64, [](uint32_t) { return false; });
    EXPECT_EQ(Envelope::kAttackStage, env->getStage());
    const float before = out.back();
    const float position = env->getPosition();
    env->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    run(64, [](uint32_t) { return false; });
    for (uint32_t i = 64; i < 128; ++i)
        ASSERT_EQ(0.0f, out[i]);
    EXPECT_EQ(position, env->getPosition());
    env->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    run(64, [](uint32_t) { return false; });
    EXPECT_GT(out.back(), before);

    for (uint32_t type : {Envelope::kTrigger, Envelope::kSeqReset}) {
        run(640, [](uint32_t) { return false; });
        auto* event = ostrel_base::Command::create(mm(), env->getEntityId(), env->getEntityId(), type, 0);
        env->handleEvent(event, nullptr, nullptr);
        EXPECT_EQ(Envelope::kAttackStage, env->getStage());
        EXPECT_EQ(0.0f, env->getPosition());
    }
    run(12800, [](uint32_t) { return false; });
    EXPECT_EQ(Envelope::kIdle, env->getStage());
    EXPECT_EQ(0, env->getIntParam(Envelope::kRunState));
    // The display: stage and value reported about ten times a second.
    EXPECT_EQ(0, env->getIntParam(Envelope::kCurrStage));
}

} // namespace
} // namespace ostrel_model_test
