// The filter, amplifier and envelope modules in manual render cycles: the VCA's gain per
// control frame, pan and volume, the multi-mode filter's cutoff moved by its control input,
// the follower's coefficients and channels, the envelope's timing and release from the level
// reached; channels a cycle does not write are silent, control inputs that are not numbers
// read as 0, and a render of a stack of every module takes nothing from the heap.

#include "module/audio/EffectFixture.h"

#include "model/framework/LevelHelpers.h"
#include "module/audio/DelayModules.h"
#include "module/audio/FilterModules.h"
#include "node/EnvFollowerNode.h"
#include "node/EnvelopeNode.h"
#include "node/LpFilterNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "support/AllocCounter.h"

namespace ostrel_effect_test {
namespace {

using ostrel_module::AudioEnvelope;
using ostrel_module::CvAmp;
using ostrel_module::EnvFollower;
using ostrel_module::LpFilter;
using ostrel_module::MultiFilter;
using ostrel_module::PanVol;

// Each test builds modules on the inherited fixture, links their ports to audio and control
// sources, fills those sources, renders cycles with step or cycle, and compares the port buffers
// with values worked out in the test. Node state such as gliding gains and filter memory lives on
// from one cycle to the next, so table rows that would disturb each other get a fresh module.
// Sources must be linked and filled before the cycle that reads them. The helper here turns a
// fader position into a linear gain, giving the expected values for volume and pan.
float effectFaderGain(float position) { return ostrel_model::dbToGain(ostrel_model::faderPosToDb(position)); }

using EffectFilterTest = EffectTest;

// One amplifier serves all rows, because its gain depends only on the current parameters and
// voltage. The output is input x voltage x amount x fader gain: 0.8 x 0.5 x 1 x 1 gives the 0.4 of
// the first row.
TEST_F(EffectFilterTest, VcaScalesEachControlFrameByVoltageAmountAndBaseVolume)
{
    struct Case {
        const char* what;
        // The volume is a fader position, where 100 means a gain of 1 and 120 about 2.07; want is
        // the output for an input of 0.8.
        float volume, amount, cv, want;
    };
    const Case cases[] = {
        {"half the voltage halves", 100, 1, 0.5f, 0.4f},
        {"no voltage is silence", 100, 1, 0.0f, 0.0f},
        {"half the amount", 100, 0.5f, 1.0f, 0.4f},
        {"BaseVolume 120", 120, 1, 1.0f, 0.8f * effectFaderGain(120)},
        {"a voltage that is not a number reads as 0", 100, 1, NAN, 0.0f},
        {"an infinite voltage too", 100, 1, INFINITY, 0.0f},
    };
    Port* in = audioSource(2);
    CvAmp* vca = make<CvAmp>();
    link(vca->getPortById(192), in);
    link(vca->getPortById(CvAmp::kCvInPort), cvSrc[0]);
    for (const Case& c : cases) {
        vca->setFloatParam(CvAmp::kBaseVolume, c.volume);
        vca->setFloatParam(CvAmp::kAmount, c.amount);
        fill(in, 0, 0.8f);
        fill(in, 1, 0.8f);
        fillCv(0, c.cv);
        step({vca});
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const std::vector<float> o = output(vca, ch);
            EXPECT_FLOAT_EQ(c.want, o[0]) << c.what;
            EXPECT_FLOAT_EQ(c.want, o[kProcFrames - 1]) << c.what;
        }
    }
    // Pins the fader curve to a fixed figure. The row for volume 120 takes its expected value from
    // the same helper, so a changed curve would move that value with it.
    EXPECT_NEAR(6.33, 20.0 * std::log10(double(effectFaderGain(120))), 0.01);
    // One gain per control frame, no smoothing: a ramp of voltages steps every 8 samples.
    vca->setFloatParam(CvAmp::kBaseVolume, 100);
    // The ramp runs from 0 to just below 1. The input still holds 0.8 and the amount is still 1
    // from the last table row.
    for (uint32_t k = 0; k < kProcCtlFrames; ++k)
        cv(0)[k] = float(k) / kProcCtlFrames;
    step({vca});
    const std::vector<float> o = output(vca, 1);
    // Checks a spread of control frames, with every sample inside each: control frame 9 must hold
    // one value over samples 72 to 79.
    for (uint32_t k = 0; k < kProcCtlFrames; k += 9)
        for (uint32_t j = 0; j < kProcControlRate; ++j)
            EXPECT_FLOAT_EQ(0.8f * float(k) / kProcCtlFrames, o[k * kProcControlRate + j]) << k << "/" << j;
}

// Pan lowers the fader position of the side it turns away from by 120 steps at full travel, and
// leaves the other side at the volume. Half right at volume 90 therefore puts the left at 90 - 60
// = 30 and the right at 90.
TEST_F(EffectFilterTest, PanAndVolumeTable)
{
    struct Case {
        const char* what;
        float volume, pan;
        int32_t mute, bypass;
        float wantLeft, wantRight; // for inputs 0.5 and 0.25
    };
    const Case cases[] = {
        {"centre passes both at the volume", 100, 0, 0, 0, 0.5f, 0.25f},
        {"full right turns the left down 120 steps", 100, 1, 0, 0, 0.5f * effectFaderGain(-20), 0.25f},
        {"full left turns the right down", 100, -1, 0, 0, 0.5f, 0.25f * effectFaderGain(-20)},
        {"half right at volume 90", 90, 0.5f, 0, 0, 0.5f * effectFaderGain(30), 0.25f * effectFaderGain(90)},
        {"mute", 100, 0, 1, 0, 0, 0},
        {"bypass is silence", 100, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The row's index, found from the address of the loop reference, gives each source its own
        // port index. Iterating by value would break this subtraction. The mono source below uses
        // 120, clear of the rows.
        Port* in = audioSource(2, 100 + int32_t(&c - cases));
        // A new module for each row starts its gains from 0 instead of from the levels the row
        // before had reached.
        PanVol* pv = make<PanVol>();
        link(pv->getPortById(PanVol::kPanInPort), in);
        pv->setFloatParam(PanVol::kVolume, c.volume);
        pv->setFloatParam(PanVol::kPan, c.pan);
        pv->setIntParam(PanVol::kMute, c.mute);
        pv->setIntParam(109, c.bypass);
        // The sides carry different levels, so swapped or mixed channels show up in the results.
        fill(in, 0, 0.5f);
        fill(in, 1, 0.25f);
        // The gains glide from 0 by 1 % a sample: settled after a few cycles.
        for (int i = 0; i < 6; ++i)
            step({pv});
        EXPECT_NEAR(c.wantLeft, output(pv, 0)[kProcFrames - 1], 1e-5f) << c.what;
        EXPECT_NEAR(c.wantRight, output(pv, 1)[kProcFrames - 1], 1e-5f) << c.what;
    }
    // A mono source feeds both sides once its connection is announced.
    Port* mono = audioSource(1, 120);
    PanVol* pv = make<PanVol>();
    // The module renders once unconnected, so the mono source arrives as a change to a module
    // already running.
    step({pv});
    link(pv->getPortById(PanVol::kPanInPort), mono);
    // The link joins the ports, and this call announces it. It raises the changed mark, which the
    // following cycles must take up and clear.
    pv->portWasConnected(pv->getPortById(PanVol::kPanInPort), mono);
    EXPECT_TRUE(pv->inputChanged());
    fill(mono, 0, 0.5f);
    for (int i = 0; i < 6; ++i)
        step({pv});
    EXPECT_FALSE(pv->inputChanged());
    EXPECT_NEAR(0.5f, output(pv, 0)[kProcFrames - 1], 1e-5f);
    EXPECT_NEAR(0.5f, output(pv, 1)[kProcFrames - 1], 1e-5f);
}

// The effective cutoff is cutoff + amount x adjustment, limited to 120: 40 + 60 x 0.5 = 70, while
// 80 + 60 = 140 is held at 120. The first row reaches 120 exactly, without needing the limit.
TEST_F(EffectFilterTest, MultiFilterCutoffFollowsTheAdjustmentClampedAtNote120)
{
    struct Case {
        const char* what;
        float cutoff, amount, cv, want;
    };
    const Case cases[] = {
        {"amount 60, adjustment 1: 60 notes up", 60, 60, 1.0f, 120},
        {"clamped at note 120", 80, 60, 1.0f, 120},
        {"half the adjustment", 40, 60, 0.5f, 70},
        {"no adjustment", 60, 60, 0.0f, 60},
        {"an adjustment that is not a number reads as 0", 50, 60, NAN, 50},
    };
    for (const Case& c : cases) {
        Port* in = audioSource(2, 100 + int32_t(&c - cases));
        MultiFilter* f = make<MultiFilter>();
        link(f->getPortById(192), in);
        link(f->getPortById(MultiFilter::kAdjustPort), cvSrc[0]);
        f->setFloatParam(MultiFilter::kCutoff, c.cutoff);
        f->setFloatParam(MultiFilter::kAdjustAmount, c.amount);
        f->setFloatParam(MultiFilter::kResonance, 0.5f);
        fillCv(0, c.cv);
        for (uint32_t i = 0; i < kProcFrames; ++i)
            src(in, 0)[i] = src(in, 1)[i] = std::sin(float(i) * 0.05f);
        step({f});
        step({f});
        // The smoothed value is compared with the target itself, so the two cycles above must be
        // enough for the smoothing to arrive.
        EXPECT_FLOAT_EQ(c.want, f->getFilterNode()->getSmoothedCutoff()) << c.what;
        EXPECT_TRUE(allFinite(output(f, 0)) && allFinite(output(f, 1))) << c.what;
        // The filter's memory is checked beside its output, because a NaN kept there would spoil
        // later cycles even after the control input recovers.
        for (uint32_t s = 0; s < 5; ++s)
            EXPECT_TRUE(std::isfinite(f->getFilterNode()->stateValue(s, 0))) << c.what;
    }
}

TEST_F(EffectFilterTest, FiltersOfMismatchedChannelsSilenceTheRestAndSayChOncePerChange)
{
    Port* mono = audioSource(1);
    LpFilter* lp = make<LpFilter>();
    MultiFilter* mf = make<MultiFilter>();
    // The casts give both list elements one type; a braced list of two different pointer types
    // would not compile in a range loop.
    for (StandardModule* m : {static_cast<StandardModule*>(lp), static_cast<StandardModule*>(mf)}) {
        link(m->getPortById(192), mono);
        // The previous cycle's samples in the channel the filter will not write.
        uint32_t n = 0;
        float* stale = ostrel_node::channelSamples(m->getPortById(193)->getBuffer(ctx), 1, &n);
        std::fill(stale, stale + n, 0.7f);
    }
    fill(mono, 0, 0.5f);
    // Empties the log of whatever set-up wrote, so the count below covers only the five cycles.
    logs.take();
    for (int i = 0; i < 5; ++i) {
        step({lp, mf});
        for (StandardModule* m : {static_cast<StandardModule*>(lp), static_cast<StandardModule*>(mf)}) {
            EXPECT_EQ(0.0f, peak(output(m, 1))) << "no stale samples, cycle " << i;
            EXPECT_GT(peak(output(m, 0)), 0.0f);
        }
    }
    const std::string text = logs.take();
    size_t count = 0;
    for (size_t at = text.find("ch!"); at != std::string::npos; at = text.find("ch!", at + 1))
        ++count;
    // A message in each cycle would give 10, five cycles for two filters.
    EXPECT_EQ(2u, count) << "once for each filter, not every cycle";
    // The bypass copies the one channel and silences the other.
    lp->setIntParam(109, 1);
    step({lp});
    EXPECT_EQ(0.5f, output(lp, 0)[100]);
    EXPECT_EQ(0.0f, peak(output(lp, 1)));
}

TEST_F(EffectFilterTest, LpFilterAboveTheRatesLimitActsAsAtTheLimit)
{
    Port* in = audioSource(2);
    LpFilter* high = make<LpFilter>();
    LpFilter* limit = make<LpFilter>();
    for (LpFilter* f : {high, limit})
        link(f->getPortById(192), in);
    high->setFloatParam(LpFilter::kCutoff, 128);
    // The note of 0.45 x 48 kHz (21.6 kHz).
    const float note = 69.0f + 12.0f * std::log2(21600.0f / 440.0f) - 12.0f;
    // Parameter notes sit an octave below MIDI numbering, hence the - 12 above. 21.6 kHz comes out
    // near 124.4, so this cutoff lies about half a note over the limit, while 128 would be roughly
    // 26.6 kHz unlimited.
    limit->setFloatParam(LpFilter::kCutoff, note + 0.5f);
    // Exact equality shows that both notes are held to the same frequency before the rendered
    // output is compared.
    EXPECT_EQ(ostrel_node::LpFilterNode::cutoffHz(128, 48000.0),
              ostrel_node::LpFilterNode::cutoffHz(note + 0.5f, 48000.0));
    for (uint32_t i = 0; i < kProcFrames; ++i)
        src(in, 0)[i] = src(in, 1)[i] = std::sin(float(i) * 0.3f);
    for (int i = 0; i < 12; ++i)
        step({high, limit});
    // Both glide up from note 60 (one faster), then filter with the same coefficients.
    const std::vector<float> a = output(high, 0);
    const std::vector<float> b = output(limit, 0);
    float diff = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    EXPECT_LT(diff, 1e-4f);
    // Guards the comparison above, which two silent outputs would also pass.
    EXPECT_GT(peak(a), 0.1f);
}

// The expected curve is a one-pole follower: y moves towards the rectified level by the factor 1 -
// a. The target is 0.5 whichever side carries the signal.
TEST_F(EffectFilterTest, FollowerTakesAttackWhileRisingReleaseWhileFallingAndBothChannels)
{
    const double rate = 48000.0;
    struct Case {
        const char* what;
        float attack, release, left, right;
    };
    const Case cases[] = {
        {"left channel", 10, 100, 0.5f, 0},
        {"right channel moves it as much", 10, 100, 0, 0.5f},
        {"attack 0 acts as 0.001 ms", 0, 100, 0.5f, 0},
    };
    for (const Case& c : cases) {
        Port* in = audioSource(2, 100 + int32_t(&c - cases));
        EnvFollower* ef = make<EnvFollower>();
        link(ef->getPortById(192), in);
        ef->setFloatParam(EnvFollower::kAttack, c.attack);
        ef->setFloatParam(EnvFollower::kRelease, c.release);
        fill(in, 0, c.left);
        fill(in, 1, c.right);
        step({ef});
        const std::vector<float> rise = output(ef, 0, EnvFollower::kCvOutPort);
        // For 10 ms, a = exp(-1000 / 480000), about 0.99792, so the first value is near 0.00104.
        // For attack 0 the substituted 0.001 ms makes a almost 0, and the first value is already
        // 0.5.
        const float a = std::exp(-1000.0f / float(rate * (c.attack > 0 ? c.attack : 0.001f)));
        float y = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            y = a * (y - 0.5f) + 0.5f;
            EXPECT_NEAR(y, rise[k], 1e-6f) << c.what << " " << k;
        }
        // Silence: the release coefficient from the level reached.
        fill(in, 0, 0.0f);
        fill(in, 1, 0.0f);
        // The release is measured from the last value of the rising cycle, since the follower
        // carries its level into the next one.
        const float reached = rise[kProcCtlFrames - 1];
        step({ef});
        const float r = std::exp(-1000.0f / float(rate * c.release));
        EXPECT_NEAR(r * reached, output(ef, 0, EnvFollower::kCvOutPort)[0], 1e-6f) << c.what;
    }
    // A mono input is followed from its one channel; bypass writes 0.
    Port* mono = audioSource(1, 120);
    EnvFollower* ef = make<EnvFollower>();
    link(ef->getPortById(192), mono);
    ef->setFloatParam(EnvFollower::kAttack, 0);
    fill(mono, 0, -0.25f);
    step({ef});
    // The input is negative, so a positive result shows that the follower works on the magnitude.
    EXPECT_NEAR(0.25f, output(ef, 0, EnvFollower::kCvOutPort)[1], 1e-6f);
    ef->setIntParam(109, 1);
    step({ef});
    EXPECT_EQ(0.0f, peak(output(ef, 0, EnvFollower::kCvOutPort)));
}

TEST_F(EffectFilterTest, EnvelopeRisesInItsAttackTimeAndReleasesFromTheLevelReached)
{
    // The envelope runs with its default attack here; six cycles are joined into one curve so that
    // an attack longer than a cycle can be timed.
    AudioEnvelope* env = makeUnlisted<AudioEnvelope>();
    link(env->getPortById(AudioEnvelope::kTrigPort), cvSrc[0]);
    // The trigger rises at control frame 10 (sample 80).
    std::vector<float> curve;
    for (uint32_t i = 0; i < 6; ++i) {
        fillCv(0, i == 0 ? 0.0f : 1.0f);
        if (i == 0)
            std::fill(cv(0) + 10, cv(0) + kProcCtlFrames, 1.0f);
        step({env});
        const std::vector<float> o = output(env, 0);
        EXPECT_EQ(o, output(env, 1)) << "the curve on both channels";
        curve.insert(curve.end(), o.begin(), o.end());
    }
    size_t top = 0;
    // If the curve never gets this high, top ends at the curve's size and the timing check below
    // fails instead of reading past the end.
    while (top < curve.size() && curve[top] < 0.9999f)
        ++top;
    // Sample 80 is control frame 10 x 8, and 48 samples make a millisecond at 48 kHz.
    const double attackMs = double(top - 80) / 48.0;
    // The attack is stored as decibels relative to one second: -35 gives 1000 x 10^(-35/20), about
    // 17.8 ms or 853 samples.
    EXPECT_NEAR(1000.0 * std::pow(10.0, -35.0 / 20.0), attackMs, 1.0) << "about 17.8 ms";

    // A fall during the attack releases from the level reached, never jumping up.
    AudioEnvelope* second = makeUnlisted<AudioEnvelope>();
    link(second->getPortById(AudioEnvelope::kTrigPort), cvSrc[1]);
    second->setFloatParam(AudioEnvelope::kRelease, -35.0f);
    for (uint32_t k = 0; k < kProcCtlFrames; ++k)
        cv(1)[k] = k < 60 ? 1.0f : 0.0f; // falls after 480 samples, 10 ms
    step({second});
    const std::vector<float> o = output(second, 0);
    const float reached = o[479];
    // The attack follows a cube: after 10 of 17.78 ms the level is 0.5624 cubed, about 0.178.
    EXPECT_NEAR(std::pow(10.0f / 17.78f, 3.0f), reached, 0.02f);
    for (uint32_t i = 480; i < kProcFrames; ++i)
        EXPECT_LE(o[i], reached + 1e-6f) << i;
    // Without this check, an output that merely held its level would pass the loop above.
    EXPECT_LT(o[kProcFrames - 1], reached);

    // Bypassed, the output is silent: never the curve of a cycle before.
    env->setIntParam(109, 1);
    step({env});
    EXPECT_EQ(0.0f, peak(output(env, 0)));
    EXPECT_EQ(0.0f, peak(output(env, 1)));
}

TEST_F(EffectFilterTest, StoredValuesReachTheNodesOnlyOnceTheGraphExists)
{
    // A module read from a file has no graph until set-up: a change or a preset application
    // before then changes nothing and crashes nothing.
    auto* loose = MultiFilter::create(mm());
    // This module is made by hand outside the fixture's make, so the test holds its own reference
    // until the release at the end.
    loose->retain();
    loose->setUpAsNewModule(MultiFilter::createModuleMeta(mm()), MultiFilter::kName);
    loose->setFloatParam(MultiFilter::kCutoff, 30);
    loose->presetWasSet(0);
    EXPECT_EQ(nullptr, loose->getFilterNode());
    // The context comes first and the set-up after it; the set-up builds the filter node and hands
    // it the cutoff of 30 stored earlier.
    loose->setEngineContext(ctx);
    loose->preProdSetup(ctx);
    ASSERT_NE(nullptr, loose->getFilterNode());
    EXPECT_EQ(30.0f, loose->getFilterNode()->getCutoff()) << "pushed when the graph was built";
    // A preset switch brings stored values without the parameter hook.
    loose->setFloatParamByOffset(MultiFilter::kOffCutoff, 45);
    // The stored mode is out of range on purpose; applying the preset must hand the node 3, the
    // top of its range.
    loose->setIntParamByOffset(MultiFilter::kOffMode, 9);
    loose->presetWasSet(0);
    EXPECT_EQ(45.0f, loose->getFilterNode()->getCutoff());
    EXPECT_EQ(3u, loose->getFilterNode()->getMode()) << "held to its range";
    loose->release();
}

TEST_F(EffectFilterTest, AStackOfEveryModuleRendersWithoutTheHeap)
{
    using namespace ostrel_module;
    AudioPlayer* p = clickPlayer(click());
    AudioDelay* d = make<AudioDelay>();
    PingPong* pp = make<PingPong>();
    LpFilter* lp = make<LpFilter>();
    MultiFilter* mf = make<MultiFilter>();
    CvAmp* vca = make<CvAmp>();
    PanVol* pv = make<PanVol>();
    EnvFollower* ef = make<EnvFollower>();
    AudioEnvelope* env = makeUnlisted<AudioEnvelope>();
    VarDelay* vd = makeUnlisted<VarDelay>();
    SimpleDelay* sd = makeUnlisted<SimpleDelay>();
    MidiDelay* md = makeUnlisted<MidiDelay>();
    // The follower and the envelope are left out because they are joined through control ports
    // below, not in the audio line.
    StandardModule* chain[] = {p, d, pp, lp, mf, vca, pv, vd, sd, md};
    // Index 6 is the pan module, whose audio input has its own port id; reordering the chain means
    // changing this number.
    for (size_t i = 1; i < std::size(chain); ++i)
        link(chain[i]->getPortById(i == 6 ? PanVol::kPanInPort : 192u), chain[i - 1]->getPortById(193));
    // The follower listens to the end of the chain and steers the amplifier in its middle, which
    // closes a loop. The render list puts it before the last delay, so it reads what that delay
    // left in the cycle before.
    link(ef->getPortById(192), md->getPortById(193));
    link(vca->getPortById(CvAmp::kCvInPort), ef->getPortById(EnvFollower::kCvOutPort));
    link(mf->getPortById(MultiFilter::kAdjustPort), cvSrc[0]);
    link(env->getPortById(AudioEnvelope::kTrigPort), cvSrc[1]);
    d->setIntParam(TempoDelayBase::kBaseUnit, 14);
    auto run = [&](uint32_t cycles) {
        for (uint32_t i = 0; i < cycles; ++i) {
            // The trigger is high for 10 cycles of every 20, so the envelope goes through attacks
            // and releases during the count, while the filter's adjustment steps from 0 to 6/7.
            fillCv(1, i % 20 < 10 ? 1.0f : 0.0f);
            fillCv(0, float(i % 7) / 7.0f);
            cycle({p, d, pp, lp, mf, ef, vca, pv, vd, sd, md, env});
            clearMidi();
        }
    };
    addMidi(0, on(0, 60, 1.0f));
    // Warm-up cycles let the note start and first-use work finish before counting begins.
    run(4);
    // Draining comes before the counter exists, so objects left from set-up are not freed inside
    // the counted stretch.
    disp.domain->drainAutoreleasePool();
    ostrel_test::AllocCounter counter;
    run(1000);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // Read only after the count has been checked, because output returns a vector and that takes
    // heap memory.
    EXPECT_TRUE(allFinite(output(md, 0)));
}

} // namespace
} // namespace ostrel_effect_test
