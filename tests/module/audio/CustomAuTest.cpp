// The fixed plug-in effects (pitch shifter, reverb, dynamics) on their Debian stand-ins
// (rubberband-lv2, dragonfly's hall reverb, LSP's dynamics processor): the definitions, the sound through the plug-in, the
// parameters converted on their way, bypass frame for frame with the reverb's tail standing
// still, the clock reset that silences a ringing reverb, the stream record, the insert chain,
// and the module whose plug-in is missing.

#include "module/audio/EffectFixture.h"

#include "base/Command.h"
#include "base/Float.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/ParamMeta.h"
#include "model/session/Group.h"
#include "model/session/GroupOut.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CustomAuTypes.h"
#include "plat/lv2/FixedUnitStandIns.h"
#include "plat/lv2/Lv2Unit.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_custom_au_test {
namespace {

using namespace ostrel_effect_test;

using ostrel_model::Group;
using ostrel_model::ParamMeta;
using ostrel_module::AudioPlayer;
using ostrel_module::CustomAu;
using ostrel_module::DynamicsAu;
using ostrel_module::GroupOut;
using ostrel_module::PitchAu;
using ostrel_module::ReverbAu;

constexpr uint32_t kIn = CustomAu::kAudioInPort;
constexpr uint32_t kOut = CustomAu::kAudioOutPort;

class CustomAuTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        CustomAu::setUnitSearchPath("/usr/lib/lv2");
        disp.bind();
    }
    void TearDown() override
    {
        CustomAu::setUnitSearchPath("");
        EffectTest::TearDown();
    }
    // A module of the type as the dispatcher makes one, its unit opened on the "main thread".
    template <class T>
    T* makeFixed(Port* source = nullptr)
    {
        T* m = make<T>();
        m->preProdUISetup();
        m->postPreProdSetup();
        if (source)
            link(m->getPortById(kIn), source);
        return m;
    }
    // The plug-in's control of `symbol`, as the unit holds it now.
    static float control(CustomAu* m, const char* symbol)
    {
        ostrel_plat::HostedUnit* unit = m->getUnit();
        for (const auto& p : unit->parameters())
            if (p.symbol == symbol) {
                float v = NAN;
                unit->getParameter(p.id, &v);
                return v;
            }
        return NAN;
    }
    void setParam(CustomAu* m, uint32_t id, float value) { m->setFloatParam(id, value); }
    // One cycle: `src` (both channels) gets the next kProcFrames of `signal` from `at` (silence
    // past its end); the modules render; channel c of `m`'s output comes back.
    std::vector<float> play(Port* src, const std::vector<float>& signal, size_t at, CustomAu* m, uint32_t c = 0)
    {
        for (uint32_t ch = 0; ch < 2; ++ch) {
            float* to = EffectTest::src(src, ch);
            for (uint32_t k = 0; k < kProcFrames; ++k)
                to[k] = at + k < signal.size() ? signal[at + k] : 0.0f;
        }
        step({m});
        return output(m, c, kOut);
    }
    // The frequency between `lo` and `hi` (in steps of 0.25 Hz) where `v` from `from` carries
    // the most energy: a shifter's output is no clean sine, so its zero crossings are no measure.
    static double strongestFrequency(const std::vector<float>& v, size_t from, double lo, double hi)
    {
        double best = 0.0, bestPower = -1.0;
        for (double f = lo; f <= hi; f += 0.25) {
            double re = 0.0, im = 0.0;
            const double w = 2.0 * M_PI * f / 48000.0;
            for (size_t i = from; i < v.size(); ++i) {
                re += v[i] * std::cos(w * double(i));
                im += v[i] * std::sin(w * double(i));
            }
            if (re * re + im * im > bestPower) {
                bestPower = re * re + im * im;
                best = f;
            }
        }
        return best;
    }
    // A file made by sox at the engine's rate, mono, as samples.
    std::vector<float> soxSignal(const std::string& name, const std::string& synth)
    {
        const std::string path = sox(name, "-n -r 48000 -c 1 -e floating-point -b 32 %OUT% " + synth);
        MediaBufferAudio* b = readBuffer(path);
        EXPECT_NE(b, nullptr) << path;
        if (!b)
            return {};
        const float* data = b->getAudioBufferList()->channelData(0);
        return std::vector<float>(data, data + b->getNumFrames());
    }
};

// --- the definitions ---

TEST_F(CustomAuTest, TheThreeTypesCarryTheirTablesWithTheOutOfRangeDefaultsKept)
{
    struct Case {
        const char* refStr;
        const char* display;
        uint32_t paramCount;
        uint32_t probeId;
        float probeDefault;
    };
    const Case cases[] = {
        {"Ostl_Cu_aufx_tmpt_appl", "PitchShifter", 2, PitchAu::kPitch, 0.0f},
        {"Ostl_Cu_aufx_mrev_appl", "Reverb", 17, ReverbAu::kLargeSize, 0.15f},
        {"Ostl_Cu_aufx_dcmp_appl", "Dynamics", 7, DynamicsAu::kRelease, 0.003f},
    };
    for (const Case& c : cases) {
        ModuleMeta* meta = lookup(disp, c.refStr);
        ASSERT_NE(meta, nullptr) << c.refStr;
        EXPECT_STREQ(meta->getName()->getChars(), c.display);
        ASSERT_EQ(meta->getParamCount(), 3u + c.paramCount) << c.refStr;
        EXPECT_EQ(meta->getParamMetaAt(0)->getParamId(), ostrel_model::StandardModule::kBypassParamId);
        EXPECT_EQ(meta->getParamMetaAt(1)->getParamId(), kIn);
        EXPECT_EQ(meta->getParamMetaAt(2)->getParamId(), kOut);
        ParamMeta* probe = meta->getParamMetaById(c.probeId);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->getFlags(), CustomAu::kUnitParamFlags);
        EXPECT_FLOAT_EQ(probe->getDefaultFloat(), c.probeDefault) << c.refStr;
    }
    ReverbAu* reverb = make<ReverbAu>();
    EXPECT_FLOAT_EQ(reverb->getFloatParam(ReverbAu::kLargeSize), 0.15f);
    EXPECT_FLOAT_EQ(reverb->getFloatParamByOffset(CustomAu::kFirstUnitParamOffset + 3), 0.15f);
    EXPECT_STREQ(reverb->getAuMeta()->refString()->getChars(), "aufx_mrev_appl");
}

TEST_F(CustomAuTest, UnitValuesReachThePluginConverted)
{
    const ostrel_plat::FixedUnitStandIn* pitch = ostrel_plat::findFixedUnitStandIn("aufx_tmpt_appl");
    ASSERT_NE(pitch, nullptr);
    struct Case {
        float cents;
        float semitones;
        float rest;
    };
    for (const Case& c : {Case{1200, 12, 0}, Case{-750, -7, -50}, Case{99, 0, 99}, Case{NAN, 0, 0}}) {
        EXPECT_FLOAT_EQ(ostrel_plat::convertStandInValue(pitch->params[0], c.cents), c.semitones) << c.cents;
        EXPECT_FLOAT_EQ(ostrel_plat::convertStandInValue(pitch->params[1], c.cents), c.rest) << c.cents;
    }

    DynamicsAu* dyn = makeFixed<DynamicsAu>();
    ASSERT_NE(dyn->getUnit(), nullptr) << "LSP's dynamics processor (Debian's lsp-plugins-lv2) opens";
    // The defaults: threshold -35 dB, headroom 30 dB (35 dB squeezed into 30: 7:6).
    EXPECT_NEAR(control(dyn, "hlr"), 35.0f / 30.0f, 1e-4f);
    setParam(dyn, DynamicsAu::kThreshold, -20.0f);
    setParam(dyn, 594, 0.05f);
    setParam(dyn, DynamicsAu::kRelease, 0.5f);
    setParam(dyn, 591, 5.0f);
    EXPECT_NEAR(control(dyn, "tl1"), 0.1f, 1e-6f);
    EXPECT_NEAR(control(dyn, "gl1"), 0.1f, 1e-6f);
    EXPECT_NEAR(control(dyn, "hlr"), 4.0f, 1e-5f) << "20 dB into 5";
    EXPECT_FLOAT_EQ(control(dyn, "atd"), 50.0f);
    EXPECT_FLOAT_EQ(control(dyn, "rtd"), 500.0f);
    setParam(dyn, DynamicsAu::kThreshold, -10.0f);
    EXPECT_NEAR(control(dyn, "hlr"), 2.0f, 1e-5f) << "the ratio follows the threshold too";
    setParam(dyn, 591, 40.0f);
    EXPECT_FLOAT_EQ(control(dyn, "hlr"), 1.0f) << "more headroom than the span: no compression";

    ReverbAu* reverb = makeFixed<ReverbAu>();
    ASSERT_NE(reverb->getUnit(), nullptr) << "the hall reverb (Debian's dragonfly-reverb-lv2) opens";
    EXPECT_FLOAT_EQ(control(reverb, "size"), 60.0f) << "the out-of-range default acts as the largest room";
    EXPECT_NEAR(control(reverb, "decay"), 5.0f, 1e-4f);
    setParam(reverb, ReverbAu::kLargeSize, 0.005f);
    EXPECT_NEAR(control(reverb, "size"), 10.0f, 1e-3f);
    EXPECT_NEAR(control(reverb, "decay"), 0.3f, 1e-4f);
    setParam(reverb, 583, 0.25f);
    EXPECT_NEAR(control(reverb, "high_mult"), 0.2f + 0.15f / 0.9f, 1e-5f);
    setParam(reverb, 574, 80.0f);
    EXPECT_FLOAT_EQ(control(reverb, "early_level"), 20.0f);
    EXPECT_FLOAT_EQ(control(reverb, "late_level"), 80.0f);
    setParam(reverb, 577, 0.02f);
    EXPECT_FLOAT_EQ(control(reverb, "delay"), 20.0f);
    EXPECT_FLOAT_EQ(control(reverb, "dry_level"), 0.0f) << "the module mixes the dry signal";
}

// --- the sound ---

TEST_F(CustomAuTest, AnOctaveUpDoublesASine)
{
    Port* src = audioSource(2);
    PitchAu* m = makeFixed<PitchAu>(src);
    ASSERT_NE(m->getUnit(), nullptr) << "rubberband-lv2 is installed by scripts/setup";
    setParam(m, PitchAu::kPitch, 1200.0f);
    setParam(m, PitchAu::kDryWetMix, 100.0f);
    const std::vector<float> sine = soxSignal("a440.wav", "synth 3 sine 440 vol 0.5");
    std::vector<float> out;
    for (size_t at = 0; at + kProcFrames <= sine.size(); at += kProcFrames) {
        const std::vector<float> c = play(src, sine, at, m);
        out.insert(out.end(), c.begin(), c.end());
    }
    // Well past the plug-in's latency and its start.
    const size_t from = size_t(48000 * 1.5);
    ASSERT_GT(rms(out, from), 0.05);
    EXPECT_NEAR(strongestFrequency(out, from, 860.0, 900.0), 880.0, 2.0);
}

TEST_F(CustomAuTest, AReverbTailDecaysAndTheClockResetSilencesItAtOnce)
{
    Port* src = audioSource(2);
    ReverbAu* m = makeFixed<ReverbAu>(src);
    ASSERT_NE(m->getUnit(), nullptr);
    setParam(m, ReverbAu::kDryWetMix, 100.0f);
    const std::vector<float> click = soxSignal("click.wav", "synth 0.002 square 1000 pad 0 0.01");
    std::vector<float> tail;
    for (int k = 0; k < 40; ++k) {
        const std::vector<float> c = play(src, click, size_t(k) * kProcFrames, m);
        tail.insert(tail.end(), c.begin(), c.end());
    }
    const double early = rms(std::vector<float>(tail.begin() + 5 * kProcFrames, tail.begin() + 15 * kProcFrames));
    const double late = rms(std::vector<float>(tail.begin() + 30 * kProcFrames, tail.end()));
    ASSERT_GT(early, 1e-4) << "the click rings";
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early) << "the tail decays";

    const float largeSize = m->getFloatParam(ReverbAu::kLargeSize);
    const float room = control(m, "size");
    deliver(m, ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), CustomAu::kClockResetEvent, 0));
    // The very next cycle is silent, before the unit has been touched.
    EXPECT_EQ(peak(play(src, {}, 0, m)), 0.0f);
    void* request = m->pendingUnitReset();
    ASSERT_NE(request, nullptr) << "the unit is reset on the main thread";
    EXPECT_EQ(peak(play(src, {}, 0, m)), 0.0f) << "silent while the reset is on its way";
    CustomAu::serveUnitReset(request);
    EXPECT_EQ(m->pendingUnitReset(), nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(peak(play(src, {}, 0, m)), 1e-6f) << "the tail is gone, cycle " << k;
    EXPECT_FLOAT_EQ(m->getFloatParam(ReverbAu::kLargeSize), largeSize);
    EXPECT_FLOAT_EQ(control(m, "size"), room) << "no parameter changed";
    // And it rings again.
    std::vector<float> again;
    for (int k = 0; k < 10; ++k) {
        const std::vector<float> c = play(src, click, size_t(k) * kProcFrames, m);
        again.insert(again.end(), c.begin(), c.end());
    }
    EXPECT_GT(rms(again, 5 * kProcFrames), 1e-4);
}

TEST_F(CustomAuTest, BypassIsAFrameExactCopyAndTheTailResumesWhereItStopped)
{
    Port* srcA = audioSource(2, 100);
    Port* srcB = audioSource(2, 101);
    ReverbAu* a = makeFixed<ReverbAu>(srcA);
    ReverbAu* b = makeFixed<ReverbAu>(srcB);
    ASSERT_NE(a->getUnit(), nullptr);
    const std::vector<float> click = soxSignal("click.wav", "synth 0.002 square 1000 pad 0 0.01");
    const std::vector<float> noise = soxSignal("noise.wav", "synth 1 whitenoise vol 0.3");
    for (int k = 0; k < 8; ++k) {
        const std::vector<float> outA = play(srcA, click, size_t(k) * kProcFrames, a);
        const std::vector<float> outB = play(srcB, click, size_t(k) * kProcFrames, b);
        ASSERT_EQ(outA, outB) << "two reverbs on one input ring alike, cycle " << k;
    }
    // B's next cycle is what A must give after its bypass.
    const std::vector<float> expected = play(srcB, {}, 0, b);
    setParam(a, ostrel_model::StandardModule::kBypassParamId, 1.0f);
    a->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    for (int k = 0; k < 5; ++k) {
        const std::vector<float> out = play(srcA, noise, size_t(k) * kProcFrames, a);
        EXPECT_EQ(out, std::vector<float>(noise.begin() + k * kProcFrames, noise.begin() + (k + 1) * kProcFrames))
            << "cycle " << k;
        EXPECT_EQ(output(a, 1, kOut), out) << "both sides";
    }
    a->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    const std::vector<float> resumed = play(srcA, {}, 0, a);
    ASSERT_GT(peak(expected), 0.0f);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(resumed[i], expected[i], 1e-6f) << "frame " << i;
}

// The plug-in reads and writes the module's own buffers where they fit. Each change of them
// (another source, a new output buffer, a mono source, none, bypass in between) has to reach
// the plug-in before its next run: a stale connection reads a source no longer connected, or
// writes into a buffer the module no longer shows. The reference is a second processor on its own
// buffers with the same controls, fed what the module's input holds.
TEST_F(CustomAuTest, ThePluginFollowsTheModulesBuffersWhenTheyChange)
{
    Port* srcA = audioSource(2, 100);
    Port* srcB = audioSource(2, 101);
    Port* mono = audioSource(1, 102);
    DynamicsAu* m = makeFixed<DynamicsAu>(srcA);
    ASSERT_NE(m->getUnit(), nullptr);
    setParam(m, DynamicsAu::kThreshold, -20.0f);
    ostrel_plat::Lv2OpenSettings settings;
    settings.sampleRate = 48000.0;
    settings.nominalBlockLength = kProcFrames;
    settings.maxBlockLength = CustomAu::kMaxBlockLength;
    settings.searchPath = "/usr/lib/lv2";
    ostrel_plat::Lv2OpenResult opened;
    std::unique_ptr<ostrel_plat::HostedUnit> ref =
        ostrel_plat::Lv2Host::open(m->getStandIn().standIn()->uri, settings, &opened);
    ASSERT_TRUE(ref && ref->initialize()) << opened.message;
    for (const auto& p : m->getUnit()->parameters()) {
        float v = NAN;
        ASSERT_TRUE(m->getUnit()->getParameter(p.id, &v));
        ref->setParameter(p.id, v);
    }

    const std::vector<float> noise = soxSignal("noise.wav", "synth 2 whitenoise vol 0.6");
    size_t at = 0;
    // One cycle: `left` and `right` (null: silence) into the reference's inputs, then the
    // module's output against the reference's, both sides.
    auto check = [&](const float* left, const float* right, const std::string& stage) {
        step({m});
        for (uint32_t c = 0; c < 2; ++c) {
            const float* from = c == 0 ? left : right;
            float* to = ref->inputChannel(0, c);
            for (uint32_t k = 0; k < kProcFrames; ++k)
                to[k] = from ? from[k] : 0.0f;
        }
        ref->beginCycle(kProcFrames);
        ref->render(kProcFrames);
        for (uint32_t c = 0; c < 2; ++c) {
            const float* want = ref->outputChannel(0, c);
            ASSERT_EQ(output(m, c, kOut), std::vector<float>(want, want + kProcFrames)) << stage << ", side " << c;
        }
    };
    // The next stretch of noise in `p`'s channels, channel c shifted by c frames.
    auto feed = [&](Port* p, uint32_t channels) {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 0; k < kProcFrames; ++k)
                src(p, c)[k] = noise[at + k + c];
        at += kProcFrames;
    };
    auto stretch = [&](Port* p, uint32_t channels, const std::string& stage) {
        for (int k = 0; k < 3; ++k) {
            feed(p, channels);
            check(src(p, 0), src(p, channels - 1), stage);
        }
    };

    stretch(srcA, 2, "stereo source");
    ASSERT_GT(peak(output(m, 0, kOut)), 0.05f) << "the processor sounds";

    unlink(m->getPortById(kIn), srcA);
    link(m->getPortById(kIn), srcB);
    fill(srcA, 0, 0.9f);
    fill(srcA, 1, -0.9f);
    stretch(srcB, 2, "another source");

    // A new output buffer; the old one, kept alive here, must not be written any more.
    ostrel_model::MediaBuffer* old = m->getPortById(kOut)->getMediaBuffer();
    old->retain();
    m->getPortById(kOut)->reinitializeBuffers(ctx);
    ASSERT_NE(m->getPortById(kOut)->getMediaBuffer(), old);
    uint32_t room = 0;
    float* oldLeft = ostrel_node::channelSamples(old, 0, &room);
    std::fill(oldLeft, oldLeft + room, 0.25f);
    stretch(srcB, 2, "a new output buffer");
    EXPECT_EQ(peak(std::vector<float>(oldLeft, oldLeft + room)), 0.25f) << "the old output stays untouched";
    EXPECT_EQ(*std::min_element(oldLeft, oldLeft + room), 0.25f);
    old->release();

    unlink(m->getPortById(kIn), srcB);
    link(m->getPortById(kIn), mono);
    stretch(mono, 1, "a mono source on both sides");

    unlink(m->getPortById(kIn), mono);
    fill(mono, 0, 0.9f);
    check(nullptr, nullptr, "no source");

    // Bypassed, the plug-in is not run; afterwards it carries on from where it was.
    link(m->getPortById(kIn), srcA);
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    feed(srcA, 2);
    step({m});
    EXPECT_EQ(output(m, 0, kOut), std::vector<float>(src(srcA, 0), src(srcA, 0) + kProcFrames));
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    stretch(srcA, 2, "after bypass");
}

// --- the reverb's parameters, measured ---

// The hall's impulse response at full wet, `seconds` long, with `params` set first (id,
// value); the modulation is off so that two runs differ only by what was set.
class ReverbMeasureTest : public CustomAuTest {
protected:
    std::vector<float> response(const std::vector<std::pair<uint32_t, float>>& params, double seconds)
    {
        return wet(params, {1.0f}, seconds);
    }
    // The wet output for `signal`, `seconds` long.
    std::vector<float> wet(const std::vector<std::pair<uint32_t, float>>& params, const std::vector<float>& signal,
                           double seconds)
    {
        Port* src = audioSource(2);
        ReverbAu* m = makeFixed<ReverbAu>(src);
        EXPECT_NE(m->getUnit(), nullptr);
        if (!m->getUnit())
            return {};
        setParam(m, ReverbAu::kDryWetMix, 100.0f);
        setParam(m, 586, 0.0f); // modulation depth
        for (const auto& [id, value] : params)
            setParam(m, id, value);
        std::vector<float> out;
        for (size_t at = 0; at < size_t(seconds * 48000.0); at += kProcFrames) {
            const std::vector<float> c = play(src, signal, at, m);
            out.insert(out.end(), c.begin(), c.end());
        }
        return out;
    }
    // Echo density: the local maxima of |h| above `share` of the window's peak in the 50 ms
    // after the wet onset.
    static size_t echoPeaks(const std::vector<float>& h, float share)
    {
        const size_t from = onset(h), n = 48 * 50;
        float top = 0.0f;
        for (size_t i = from; i < from + n && i < h.size(); ++i)
            top = std::max(top, std::fabs(h[i]));
        size_t peaks = 0;
        for (size_t i = from + 1; i + 1 < from + n && i + 1 < h.size(); ++i) {
            const float a = std::fabs(h[i]);
            if (a > top * share && a >= std::fabs(h[i - 1]) && a > std::fabs(h[i + 1]))
                ++peaks;
        }
        return peaks;
    }
    // The spectral spread (Hz, the power-weighted deviation from the centroid) of h[from,
    // from + n) between lo and hi, under a Hann window, on a 1 Hz grid.
    static double spread(const std::vector<float>& h, size_t from, size_t n, double lo, double hi)
    {
        std::vector<std::pair<double, double>> power;
        double total = 0.0, centre = 0.0;
        for (double f = lo; f <= hi; f += 1.0) {
            double re = 0.0, im = 0.0;
            const double w = 2.0 * M_PI * f / 48000.0;
            for (size_t i = 0; i < n && from + i < h.size(); ++i) {
                const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
                re += win * h[from + i] * std::cos(w * double(i));
                im += win * h[from + i] * std::sin(w * double(i));
            }
            power.emplace_back(f, re * re + im * im);
            total += re * re + im * im;
            centre += f * (re * re + im * im);
        }
        if (total <= 0.0)
            return 0.0;
        centre /= total;
        double var = 0.0;
        for (const auto& [f, p] : power)
            var += (f - centre) * (f - centre) * p;
        return std::sqrt(var / total);
    }
    // RT60 from the Schroeder curve: the backward-integrated energy's fall from -5 to -25 dB,
    // times three.
    static double rt60(const std::vector<float>& h)
    {
        std::vector<double> edc(h.size() + 1, 0.0);
        for (size_t i = h.size(); i-- > 0;)
            edc[i] = edc[i + 1] + double(h[i]) * double(h[i]);
        if (edc[0] <= 0.0)
            return 0.0;
        auto timeAt = [&](double db) {
            for (size_t i = 0; i < h.size(); ++i)
                if (10.0 * std::log10(edc[i] / edc[0] + 1e-30) <= db)
                    return double(i) / 48000.0;
            return double(h.size()) / 48000.0;
        };
        return 3.0 * (timeAt(-25.0) - timeAt(-5.0));
    }
    // The first frame whose magnitude passes -40 dB of the response's peak.
    static size_t onset(const std::vector<float>& h)
    {
        float top = 0.0f;
        for (float x : h)
            top = std::max(top, std::fabs(x));
        for (size_t i = 0; i < h.size(); ++i)
            if (std::fabs(h[i]) > top * 0.01f)
                return i;
        return h.size();
    }
    // The spectral centroid (Hz) of h[from, from + n) under a Hann window, by a plain DFT on a
    // 50 Hz grid up to 12 kHz.
    static double centroid(const std::vector<float>& h, size_t from, size_t n)
    {
        double weighted = 0.0, total = 0.0;
        for (double f = 50.0; f <= 12000.0; f += 50.0) {
            double re = 0.0, im = 0.0;
            const double w = 2.0 * M_PI * f / 48000.0;
            for (size_t i = 0; i < n && from + i < h.size(); ++i) {
                const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
                re += win * h[from + i] * std::cos(w * double(i));
                im += win * h[from + i] * std::sin(w * double(i));
            }
            const double power = re * re + im * im;
            weighted += f * power;
            total += power;
        }
        return total > 0.0 ? weighted / total : 0.0;
    }
};

// A larger room rings longer: RT60 grows with "Large Size" over its whole range (the unit's
// own default, beyond its range, rings as its largest room).
TEST_F(ReverbMeasureTest, TheTailLengthensWithTheLargeSize)
{
    double before = 0.0;
    std::string got;
    for (float size : {0.005f, 0.02f, 0.04f, 0.061f}) {
        const double t = rt60(response({{ReverbAu::kLargeSize, size}}, 7.0));
        got += std::to_string(size) + ": " + std::to_string(t) + " s  ";
        EXPECT_GT(t, before * 1.2) << got;
        before = t;
    }
    EXPECT_GT(before, 2.0) << got;
    EXPECT_NEAR(rt60(response({}, 7.0)), before, before * 0.1) << "the default 0.15 acts as 0.061";
}

// The wet onset moves by the pre-delay's change; the mix sets the early against the late part.
TEST_F(ReverbMeasureTest, PreDelayDelaysTheWetOnsetByItsValue)
{
    const std::vector<float> shortDelay = response({{577, 0.001f}}, 0.3);
    const std::vector<float> longDelay = response({{577, 0.03f}}, 0.3);
    const double moved = (double(onset(longDelay)) - double(onset(shortDelay))) / 48.0;
    EXPECT_NEAR(moved, 29.0, 1.0) << "ms";
}

// Less brightness, a darker tail: the spectral centroid of the tail (0.3 s to 0.6 s) falls
// with "Large Brightness".
TEST_F(ReverbMeasureTest, LessBrightnessDarkensTheTail)
{
    double before = 1e9;
    std::string got;
    for (float brightness : {1.0f, 0.55f, 0.1f}) {
        const double c =
            centroid(response({{583, brightness}, {ReverbAu::kLargeSize, 0.04f}}, 0.7), 14400, 14400);
        got += std::to_string(brightness) + ": " + std::to_string(c) + " Hz  ";
        EXPECT_LT(c, before * 0.95) << got;
        before = c;
    }
}

// "Large Density" is the hall's diffusion: the more of it, the denser the echoes of an impulse
// in the first 50 ms of the late section (local peaks above a tenth of the window's peak).
TEST_F(ReverbMeasureTest, MoreDensityGivesADenserEarlyTail)
{
    std::string got;
    size_t before = 0;
    for (float density : {0.0f, 0.5f, 1.0f}) {
        const std::vector<float> h = response({{574, 100.0f}, {ReverbAu::kLargeSize, 0.04f}, {580, density}}, 0.3);
        const size_t peaks = echoPeaks(h, 0.1f);
        got += std::to_string(density) + ": " + std::to_string(peaks) + " peaks  ";
        EXPECT_GT(peaks, before + before / 5) << got;
        before = peaks;
    }
    std::printf("echo density: %s\n", got.c_str());
}

// "Modulation Depth" and "Modulation Rate" move the hall's delays. A steady 1 kHz sine comes out
// of the hall's steady state spread over neighbouring frequencies, the more so the deeper the
// modulation, and hardly at all without depth. The rate sets how fast the delays move, which
// changes the tail without widening that spread measurably (measured: at full depth 9 to 11 Hz
// whatever the rate), so it is shown by the tail itself: without depth the rate changes next to
// nothing (2e-7 of the tail's energy, rounding), with depth a different rate gives a different
// tail (18 %).
TEST_F(ReverbMeasureTest, ModulationSpreadsASteadySinesTail)
{
    std::vector<float> sine(size_t(48000 * 2));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
    auto tail = [&](float depth, float rate) {
        return wet({{574, 100.0f}, {ReverbAu::kLargeSize, 0.04f}, {585, rate}, {586, depth}}, sine, 1.5);
    };
    // The hall's steady state, from 0.5 s on, one second long.
    auto spreadOf = [&](const std::vector<float>& out) { return spread(out, 24000, 48000, 900.0, 1100.0); };
    const std::vector<float> none = tail(0.0f, 1.23f), half = tail(0.5f, 1.23f), full = tail(1.0f, 1.23f);
    const double sNone = spreadOf(none), sHalf = spreadOf(half), sFull = spreadOf(full);
    std::printf("spread: depth 0 %.2f Hz, 0.5 %.2f Hz, 1 %.2f Hz\n", sNone, sHalf, sFull);
    EXPECT_LT(sNone, 2.0);
    EXPECT_GT(sHalf, sNone * 3.0);
    EXPECT_GT(sFull, sHalf * 1.2);

    // The share of the tail's energy by which two tails differ.
    auto apart = [](const std::vector<float>& a, const std::vector<float>& b) {
        double d = 0.0, e = 0.0;
        for (size_t i = 24000; i < a.size() && i < b.size(); ++i) {
            d += std::pow(double(a[i]) - b[i], 2.0);
            e += double(b[i]) * b[i];
        }
        return e > 0.0 ? d / e : 0.0;
    };
    EXPECT_LT(apart(tail(0.0f, 0.001f), none), 1e-5) << "no depth, nothing for the rate to move";
    const double byRate = apart(tail(1.0f, 0.001f), full);
    std::printf("full depth, rate 0.001 Hz against 1.23 Hz: %.3f of the tail apart\n", byRate);
    EXPECT_GT(byRate, 0.05);
}

// "Small Large Mix" crossfades the early reflections (0, all small) and the late tail (100,
// all large): each response between is the two ends' mix at its share, and the two ends
// differ.
TEST_F(ReverbMeasureTest, TheSmallLargeMixCrossfadesTheEarlyAndLateSections)
{
    const std::vector<std::pair<uint32_t, float>> room = {{ReverbAu::kLargeSize, 0.04f}};
    auto at = [&](float mix) {
        auto params = room;
        params.push_back({574, mix});
        return response(params, 1.0);
    };
    const std::vector<float> early = at(0.0f), late = at(100.0f);
    ASSERT_EQ(early.size(), late.size());
    double differ = 0.0, size = 0.0;
    for (size_t i = 0; i < early.size(); ++i) {
        differ += std::pow(double(early[i]) - late[i], 2.0);
        size += double(late[i]) * late[i];
    }
    ASSERT_GT(size, 0.0);
    EXPECT_GT(differ / size, 0.5) << "the sections sound apart";
    for (float mix : {25.0f, 50.0f, 80.0f}) {
        const std::vector<float> h = at(mix);
        const double m = mix / 100.0;
        double error = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
            error += std::pow(double(h[i]) - ((1.0 - m) * early[i] + m * late[i]), 2.0);
        EXPECT_LT(error / size, 1e-6) << "mix " << mix;
    }
}

// --- the dynamics' static curve, measured ---

// A 1 kHz sine at each level (RMS, dBFS) held until the processor settles: the output level
// follows the curve the thresholds and ratios describe within 0.5 dB. Compression above
// "Threshold" at the ratio "Headroom" gives, 1:1 between the thresholds, downward expansion
// below "Exp Headroom" at "Exp Ratio", all lifted by "Gain".
TEST_F(CustomAuTest, TheDynamicsCurveFollowsItsThresholdsAndRatios)
{
    struct Setting {
        float threshold, headroom, expRatio, expThreshold, gain;
    };
    const Setting settings[] = {{-20.0f, 5.0f, 2.0f, -50.0f, 0.0f}, {-30.0f, 15.0f, 3.0f, -60.0f, 6.0f}};
    for (const Setting& k : settings) {
        Port* src = audioSource(2);
        DynamicsAu* m = makeFixed<DynamicsAu>(src);
        ASSERT_NE(m->getUnit(), nullptr);
        setParam(m, DynamicsAu::kThreshold, k.threshold);
        setParam(m, 591, k.headroom);
        setParam(m, 592, k.expRatio);
        setParam(m, 593, k.expThreshold);
        setParam(m, 594, 0.005f);
        setParam(m, DynamicsAu::kRelease, 0.05f);
        setParam(m, 596, k.gain);
        const double ratio = std::max(1.0, -double(k.threshold) / double(k.headroom));
        auto expected = [&](double in) {
            double out = in;
            if (in > k.threshold)
                out = k.threshold + (in - k.threshold) / ratio;
            else if (in < k.expThreshold)
                out = k.expThreshold + (in - k.expThreshold) * k.expRatio;
            return out + k.gain;
        };
        size_t at = 0;
        for (double level : {-70.0, -55.0, -45.0, -35.0, -25.0, -15.0, -6.0}) {
            const double amplitude = std::pow(10.0, level / 20.0) * std::sqrt(2.0);
            std::vector<float> sine(size_t(48000 * 0.5));
            for (size_t i = 0; i < sine.size(); ++i)
                sine[i] = float(amplitude * std::sin(2.0 * M_PI * 1000.0 * double(at + i) / 48000.0));
            at += sine.size();
            std::vector<float> out;
            for (size_t f = 0; f + kProcFrames <= sine.size(); f += kProcFrames) {
                const std::vector<float> c = play(src, sine, f, m);
                out.insert(out.end(), c.begin(), c.end());
            }
            // The last 0.1 s: settled.
            const double got = 20.0 * std::log10(rms(out, out.size() - 4800) + 1e-12);
            EXPECT_NEAR(got, expected(level), 0.5)
                << "threshold " << k.threshold << ", headroom " << k.headroom << ", input " << level << " dB";
        }
    }
}

// --- latency ---

// The pitch shifter's plug-in reports a processing delay: the module reads it, logs it and
// publishes it, and delays the dry share it mixes in by as much, so an impulse's dry and
// shifted parts leave on the same frame (a dry part ahead by the latency is heard as a flam).
TEST_F(CustomAuTest, ThePitchShiftersLatencyIsReportedAndItsDryShareArrivesWithTheWet)
{
    Port* src = audioSource(2);
    logs.take();
    PitchAu* m = makeFixed<PitchAu>(src);
    ASSERT_NE(m->getUnit(), nullptr);
    const uint32_t latency = m->getLatencyFrames();
    ASSERT_GT(latency, 0u) << "the plug-in reports its delay";
    EXPECT_LT(latency, 48000u);
    EXPECT_NE(logs.take().find("latency " + std::to_string(latency) + " frames"), std::string::npos);
    auto* published = dynamic_cast<ostrel_base::Float*>(m->getProperty(CustomAu::kPropLatency, nullptr));
    ASSERT_NE(published, nullptr);
    EXPECT_NEAR(published->getValue(), double(latency) / 48000.0, 1e-6);

    constexpr size_t kAt = 300;
    std::vector<float> impulse(kAt + 1, 0.0f);
    impulse[kAt] = 1.0f;
    // Where the largest magnitude of the output lies, over enough cycles to pass the latency.
    auto loudest = [&](float mix) {
        setParam(m, PitchAu::kDryWetMix, mix);
        // Silence first, so neither line holds the last run.
        for (int k = 0; k < int(latency / kProcFrames) + 8; ++k)
            play(src, {}, 0, m);
        std::vector<float> out;
        for (size_t at = 0; at < kAt + latency + 4 * kProcFrames; at += kProcFrames) {
            const std::vector<float> c = play(src, impulse, at, m);
            out.insert(out.end(), c.begin(), c.end());
        }
        size_t best = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[best]))
                best = i;
        return best;
    };
    const size_t dry = loudest(0.0f);
    const size_t wet = loudest(100.0f);
    EXPECT_EQ(dry, kAt + latency) << "the dry share is delayed by the latency";
    EXPECT_LE(std::abs(int64_t(wet) - int64_t(dry)), 1) << "wet " << wet << ", dry " << dry;
}

TEST_F(CustomAuTest, AnAbsurdLatencyIsHeldToZeroOrTenSeconds)
{
    struct Case {
        double seconds;
        uint32_t frames;
        bool clamped;
    };
    const Case cases[] = {{0.0, 0, false},   {0.0035, 168, false}, {-0.5, 0, true},
                          {NAN, 0, true},    {10.0, 480000, false}, {25.0, 480000, true},
                          {INFINITY, 0, true}};
    for (const Case& c : cases) {
        bool clamped = !c.clamped;
        EXPECT_EQ(ostrel_plat::clampedLatencyFrames(c.seconds, 48000.0, &clamped), c.frames) << c.seconds;
        EXPECT_EQ(clamped, c.clamped) << c.seconds;
    }
}

// --- the stream record ---

TEST_F(CustomAuTest, ASavedPitchShifterReloadsWithItsUnitAndValuesPushed)
{
    PitchAu* m = makeFixed<PitchAu>();
    setParam(m, PitchAu::kPitch, -750.0f);
    setParam(m, PitchAu::kDryWetMix, 80.0f);
    PitchAu* back = roundTrip(m);
    ASSERT_NE(back, nullptr);
    back->retain();
    modules.push_back(back);
    ASSERT_NE(back->getAuMeta(), nullptr);
    EXPECT_STREQ(back->getAuMeta()->refString()->getChars(), "aufx_tmpt_appl");
    EXPECT_STREQ(back->getAuMeta()->getAuName()->getChars(), "AUPitch");
    EXPECT_FLOAT_EQ(back->getFloatParam(PitchAu::kPitch), -750.0f);
    EXPECT_FLOAT_EQ(back->getFloatParam(PitchAu::kDryWetMix), 80.0f);
    back->setEngineContext(ctx);
    back->preProdSetup(ctx);
    back->preProdUISetup();
    ASSERT_NE(back->getUnit(), nullptr);
    EXPECT_FLOAT_EQ(control(back, "semitones"), -7.0f);
    EXPECT_FLOAT_EQ(control(back, "cents"), -50.0f);
    EXPECT_FLOAT_EQ(control(back, "wetdry"), 0.0f) << "the module mixes; the plug-in stays all shifted";
}

// --- without the plug-in ---

TEST_F(CustomAuTest, WithoutItsPluginTheModulePassesItsInputNamesThePackageAndWarnsOnce)
{
    CustomAu::setUnitSearchPath(dir.path().c_str());
    logs.take();
    Port* src = audioSource(2);
    ReverbAu* m = makeFixed<ReverbAu>(src);
    EXPECT_EQ(m->getUnit(), nullptr);
    m->preProdUISetup();
    m->postPreProdSetup();
    const std::string text = logs.take();
    EXPECT_EQ(ostrel_test::occurrences(text, "*** userWarn:"), 1u) << text;
    EXPECT_NE(text.find("\"Dragonfly Hall Reverb\" (https://github.com/michaelwillis/dragonfly-reverb)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the Reverb module"), std::string::npos) << text;
    EXPECT_NE(text.find("install the package dragonfly-reverb-lv2"), std::string::npos) << text;
    const std::vector<float> noise = soxSignal("noise.wav", "synth 1 whitenoise vol 0.3");
    // What the buffer held before must not stay: the input passes, frame for frame, bypassed
    // or not, and the parameters stay as they were set.
    std::fill(channelOf(m, kOut, 0), channelOf(m, kOut, 0) + kProcFrames, 0.7f);
    const std::vector<float> first(noise.begin(), noise.begin() + kProcFrames);
    EXPECT_EQ(play(src, noise, 0, m), first);
    setParam(m, ReverbAu::kLargeSize, 0.03f);
    EXPECT_FLOAT_EQ(m->getFloatParam(ReverbAu::kLargeSize), 0.03f);
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    EXPECT_EQ(play(src, noise, 0, m), first);
}

// --- the insert chain ---

class CustomAuChainTest : public CustomAuTest {
protected:
    void SetUp() override
    {
        CustomAuTest::SetUp();
        bay = Patchbay::create(mm(), Patchbay::kModuleBuckets, ctx, master, Patchbay::kLevelSession);
        bay->retain();
        bay->setupZeroedPortsAndBuffers();
        group = Group::create(mm(), ostrel_base::String::create(mm(), "Stack"));
        group->retain();
        group->setPatchbay(bay);
    }
    void TearDown() override
    {
        disp.bind();
        for (StandardModule* m : modules)
            bay->removeModule(m);
        group->release();
        bay->release();
        CustomAuTest::TearDown();
    }
    void setUpInStack(StandardModule* m, int32_t index)
    {
        bay->addModule(m);
        group->addModule(m, index);
        ostrel_base::ArrayList* messages = ostrel_base::ArrayList::create(mm(), 4);
        m->olh_setupForRendering(disp.domain, messages, ostrel_base::EntityId{9, 0, 1, 1}, ctx, 0, 0, 0, 0, 1,
                                 nullptr);
    }
    static bool linked(Port* a, Port* b) { return a && b && a->isConnectedTo(b) && b->isConnectedTo(a); }

    Patchbay* bay = nullptr;
    Group* group = nullptr;
};

TEST_F(CustomAuChainTest, DeletingALinkedReverbJoinsTheSampleSynthToTheOutputAgain)
{
    GroupOut* exit = make<GroupOut>();
    setUpInStack(exit, -1);
    AudioPlayer* synth = make<AudioPlayer>();
    setUpInStack(synth, 0);
    Port* synthOut = synth->getPortById(193);
    Port* exitIn = exit->getPortById(GroupOut::kPortAudioIn);
    ASSERT_TRUE(linked(synthOut, exitIn));
    ReverbAu* reverb = make<ReverbAu>();
    reverb->preProdUISetup();
    setUpInStack(reverb, 1);
    EXPECT_TRUE(linked(synthOut, reverb->getPortById(kIn)));
    EXPECT_TRUE(linked(reverb->getPortById(kOut), exitIn));
    EXPECT_EQ(reverb->getPortRefsLinked(), 1u);

    group->deleteModule(reverb->getEntityId(), 0);
    EXPECT_TRUE(linked(synthOut, exitIn)) << "the neighbours are joined again";
}

// A stack sums its modules' latencies for its track delay in milliseconds, while modules answer
// seconds: the pitch shifter's 170.7 ms must come out as that, not as 0.17 ms or 170 s. The
// user's own track delay (milliseconds, as stored) is taken off it.
TEST_F(CustomAuChainTest, AStackWithThePitchShifterReportsItsLatencyInMilliseconds)
{
    GroupOut* exit = make<GroupOut>();
    setUpInStack(exit, -1);
    PitchAu* pitch = make<PitchAu>();
    pitch->preProdUISetup();
    setUpInStack(pitch, 0);
    ASSERT_NE(pitch->getUnit(), nullptr);
    const double expected = double(pitch->getLatencyFrames()) / 48.0;
    EXPECT_NEAR(expected, 170.7, 1.0) << "rubberband's analysis window at 48 kHz";
    EXPECT_NEAR(group->getTotalTrackDelayMs(), expected, 0.01);
    EXPECT_NEAR(group->getModuleDelayMs(), expected, 0.01);
    group->setUserTrackDelayMs(20.0f);
    EXPECT_NEAR(group->getTotalTrackDelayMs(), expected - 20.0, 0.01);
}

} // namespace
} // namespace ostrel_custom_au_test
