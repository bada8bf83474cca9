// The controller, NRPN, pitch-bend and program-change generators in manual cycles: the value
// mappings, the change test, the data-rate interval, the forced send, the pitch bender's
// one-millisecond window, and the program change's order and triggers.

#include "module/midi/ProcFixture.h"

#include "base/Command.h"
#include "module/midi/CtlGenerators.h"

#include <cmath>

namespace ostrel_proc_test::ctl_generators {
namespace {

using ostrel_module::CcGen;
using ostrel_module::CtlGenBase;
using ostrel_module::NrpnGen;
using ostrel_module::PitchBender;
using ostrel_module::ProgChange;
using V = std::vector<std::string>;

TEST(CtlGenMapTest, ValueMappings)
{
    struct Case {
        int32_t mode;
        double base, scale, x, cc, nrpn; // base and scale in their parameters' units
    };
    const Case cases[] = {
        {0, 0, 127, 0.5, 0.5, -1},        {0, 0, 127, 1.5, 1.0, -1},      {0, 0, 127, -1, 0.0, -1},
        {1, 0, 127, 0.0, 0.5, -1},        {1, 0, 127, -1.0, 0.0, -1},    {2, 0, 127, 63.5, 0.5, -1},
        {2, 100, 20, 0.0, 20.0 / 127, -1}, {2, 100, 20, 127.0, 20.0 / 127, -1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.cc, CcGen::ccValue(c.mode, c.base / 127, c.scale / 127, c.x)) << c.mode << " " << c.x;
    // NRPN: full scale is 16129; 16383 must not pass 1.
    EXPECT_DOUBLE_EQ(1.0, NrpnGen::nrpnValue(0, 0, 16383.0 / 16129, 1.0));
    EXPECT_DOUBLE_EQ(1.0, NrpnGen::nrpnValue(0, 16383.0 / 16129, 16383.0 / 16129, 0.0));
    EXPECT_DOUBLE_EQ(0.5, NrpnGen::nrpnValue(1, 0, 1, 0.0));
    EXPECT_DOUBLE_EQ(0.25, NrpnGen::nrpnValue(2, 0.25, 1, 0.0));
    // The wheel: Bend Range 12, AutoScale, Base Value 6, input 0 is half bend (12288 on the wire).
    EXPECT_DOUBLE_EQ(0.5, PitchBender::bendValue(0.0, 1.0, 6.0, 12, true));
    EXPECT_DOUBLE_EQ(6.0, PitchBender::bendValue(0.0, 1.0, 6.0, 12, false));
    EXPECT_DOUBLE_EQ(-1.0, PitchBender::bendValue(-5.0, 1.0, 0.0, 12, true));
    EXPECT_EQ(100.0f, CtlGenBase::dataRateInterval(0));
    EXPECT_EQ(50.0f, CtlGenBase::dataRateInterval(1));
    EXPECT_EQ(20.0f, CtlGenBase::dataRateInterval(2));
}

class GenTest : public ProcTest {
protected:
    template <class T>
    T* makeGen()
    {
        T* m = make<T>();
        link(m->getPortById(188), midiSink);
        return m;
    }
    void message(ostrel_model::StandardModule* m, uint32_t type)
    {
        m->handleEvent(ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), type, 0), nullptr,
                       nullptr);
    }
    static std::vector<uint8_t> bytes(MidiEvent* e)
    {
        uint8_t b[16] = {};
        uint32_t length = 0;
        e->writeMidiToBuffer(b, sizeof b, &length);
        return std::vector<uint8_t>(b, b + length);
    }
};

TEST_F(GenTest, CcGenForcesItsFirstValueAndThenSendsOnlyChanges)
{
    CcGen* g = makeGen<CcGen>();
    link(g->getPortById(CtlGenBase::kCvIn1Port), cvSrc[0]);
    // Muted by default: nothing goes out, and the force flag is cleared all the same.
    fillCv(0, 0.5f);
    cycle({g});
    EXPECT_EQ(V{}, sent());
    EXPECT_FALSE(g->getForceSend());
    g->setIndexedIntParam(CtlGenBase::kMuteParam, 0, 0);
    g->setIndexedIntParam(CtlGenBase::kScaleModeParam, 0, 0);
    g->setIndexedIntParam(CcGen::kControllerParam, 0, 74);
    g->setIndexedIntParam(CtlGenBase::kChannelParam, 0, 3);
    // A clock start forces the current value out at frame 0.
    message(g, CtlGenBase::kClockStart);
    cycle({g});
    EXPECT_EQ(V({"0:cc/2/74/0.5"}), sent());
    auto out = sentEvents();
    EXPECT_EQ(std::vector<uint8_t>({0xB2, 74, 64}), bytes(out.at(0).second));
    cycle({g});
    EXPECT_EQ(V{}, sent()) << "unchanged";
    // A change waits for the 50 ms interval since the last send (10.7 ms a cycle).
    fillCv(0, 1.5f);
    std::vector<std::pair<int, uint32_t>> when;
    for (int c = 0; c < 8; ++c) {
        cycle({g});
        for (const auto& [f, e] : sentEvents()) {
            when.emplace_back(c, f);
            EXPECT_EQ(std::vector<uint8_t>({0xB2, 74, 127}), bytes(e));
        }
    }
    const uint32_t due = uint32_t(std::ceil(50.0 / ctx->getMsPerCtlSample())) - 4 * kProcCtlFrames;
    ASSERT_EQ(1u, when.size());
    EXPECT_EQ(2, when[0].first);
    EXPECT_NEAR(double(due), double(when[0].second), 1.0);
    // An unconnected input sends nothing even when forced; the flag is cleared anyway.
    unlink(g->getPortById(CtlGenBase::kCvIn1Port), cvSrc[0]);
    message(g, CtlGenBase::kClockStart);
    cycle({g});
    EXPECT_EQ(V{}, sent());
    EXPECT_FALSE(g->getForceSend());
    // Bypassed: nothing, and a start that arrives then still forces the first unbypassed render.
    link(g->getPortById(CtlGenBase::kCvIn1Port), cvSrc[0]);
    g->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    message(g, CtlGenBase::kClockStart);
    cycle({g});
    EXPECT_EQ(V{}, sent());
    EXPECT_TRUE(g->getForceSend());
    g->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    cycle({g});
    EXPECT_EQ(V({"0:cc/2/74/1"}), sent());
}

TEST_F(GenTest, CcGenWithARampChangingEveryFrameSendsAtMostOncePerInterval)
{
    CcGen* g = makeGen<CcGen>();
    link(g->getPortById(CtlGenBase::kCvIn1Port), cvSrc[0]);
    g->setIndexedIntParam(CtlGenBase::kMuteParam, 0, 0);
    g->setIndexedIntParam(CtlGenBase::kScaleModeParam, 0, 0);
    g->setIntParam(CtlGenBase::kDataRateParam, 0);
    const double d = ctx->getMsPerCtlSample();
    // 2000 frames of a slow ramp (about a step of the 7-bit value every 40 frames), with a
    // flat stretch after frame 1000 where nothing changes.
    std::vector<float> ramp(2048);
    for (uint32_t i = 0; i < ramp.size(); ++i)
        ramp[i] = i < 1000 ? float(i) / 5000.0f : 0.2f;
    std::vector<std::pair<uint32_t, float>> sends; // absolute frame, value
    for (uint32_t c = 0; c < 32; ++c) {
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            cv(0)[i] = ramp[c * kProcCtlFrames + i];
        cycle({g});
        for (const auto& [f, e] : sentEvents())
            sends.emplace_back(c * kProcCtlFrames + f, e->getData2());
    }
    ASSERT_GE(sends.size(), 3u);
    EXPECT_EQ(0u, sends[0].first) << "forced at frame 0";
    // Model: the frame is due once 100 ms passed since the last send, and sends on the first
    // due frame whose rounded value differs.
    std::vector<std::pair<uint32_t, float>> want;
    float t = 0.0f, last = 0.0f;
    for (uint32_t f = 0; f < ramp.size(); ++f) {
        if (t >= 100.0f || f == 0) {
            const float v = ramp[f];
            if (f == 0 || std::lround(127.0 * v) != std::lround(127.0 * last)) {
                want.emplace_back(f, v);
                last = v;
                t = 0.0f;
            }
        }
        t += float(d);
    }
    EXPECT_EQ(want, sends);
    for (size_t i = 1; i < sends.size(); ++i)
        EXPECT_GE(double(sends[i].first - sends[i - 1].first) * d, 100.0 - d) << i;
}

TEST_F(GenTest, NrpnGenSendsItsNumberAndTheFullScaleValue)
{
    NrpnGen* g = makeGen<NrpnGen>();
    link(g->getPortById(CtlGenBase::kCvIn1Port), cvSrc[0]);
    g->setIndexedIntParam(CtlGenBase::kMuteParam, 0, 0);
    g->setIndexedIntParam(NrpnGen::kMsbParam, 0, 1);
    g->setIndexedIntParam(NrpnGen::kLsbParam, 0, 2);
    g->setIndexedFloatParam(CtlGenBase::kBaseValueParam, 0, 16383.0f);
    fillCv(0, 0.0f);
    cycle({g});
    auto out = sentEvents();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(130.0f, out[0].second->getData1());
    EXPECT_EQ(std::vector<uint8_t>({0xB0, 99, 1, 0xB0, 98, 2, 0xB0, 6, 127, 0xB0, 38, 0}), bytes(out[0].second));

    // The input's settings are kept between cycles: new ones must reach the next send.
    g->setIndexedIntParam(NrpnGen::kMsbParam, 0, 5);
    g->setIndexedFloatParam(CtlGenBase::kBaseValueParam, 0, 0.0f);
    std::vector<uint8_t> next;
    for (int i = 0; i < 20 && next.empty(); ++i) {
        clearMidi();
        cycle({g});
        if (auto sent = sentEvents(); !sent.empty())
            next = bytes(sent[0].second);
    }
    EXPECT_EQ(std::vector<uint8_t>({0xB0, 99, 5, 0xB0, 98, 2, 0xB0, 6, 0, 0xB0, 38, 0}), next);
}

TEST_F(GenTest, PitchBenderChecksInTheFirstMillisecondOfEachPeriod)
{
    PitchBender* b = makeGen<PitchBender>();
    link(b->getPortById(PitchBender::kCvInPort), cvSrc[0]);
    b->setFloatParam(PitchBender::kBaseValueParam, 6.0f);
    fillCv(0, 0.0f);
    cycle({b});
    auto out = sentEvents();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0u, out[0].first);
    EXPECT_EQ(0.5f, out[0].second->getData2());
    // 12288 = 0x3000: low 7 bits 0, high 7 bits 0x60.
    EXPECT_EQ(std::vector<uint8_t>({0xE0, 0x00, 0x60}), bytes(out[0].second));
    // A ramp every frame: with a period of 50 ms (300 frames of 1/6 ms) only the frames of
    // the first millisecond (6 frames) of each period may send.
    std::vector<uint32_t> at;
    for (uint32_t c = 0; c < 20; ++c) {
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            cv(0)[i] = float(c * kProcCtlFrames + i) / 5000.0f;
        cycle({b});
        for (const auto& [f, e] : sentEvents())
            at.push_back(64 + c * kProcCtlFrames + f);
    }
    // Sends come in bursts of at most 6 frames, one burst per period.
    ASSERT_GE(at.size(), 8u);
    uint32_t bursts = 1;
    for (size_t i = 1; i < at.size(); ++i) {
        const uint32_t gap = at[i] - at[i - 1];
        EXPECT_TRUE(gap < 6 || gap > 290) << at[i - 1] << " " << at[i];
        bursts += gap > 290 ? 1 : 0;
    }
    EXPECT_EQ(4u, bursts) << "periods starting near frames 300, 600, 900 and 1200";
    b->setIntParam(PitchBender::kMuteParam, 1);
    cycle({b});
    EXPECT_EQ(V{}, sent());
}

TEST_F(GenTest, ProgChangeSendsBankThenProgramAtFrameZeroOnEachTrigger)
{
    ProgChange* p = makeGen<ProgChange>();
    // Setting up the new module applied its preset: the defaults go out once.
    cycle({p});
    EXPECT_EQ(V({"0:cc/0/0/0", "0:cc/0/32/0", "0:4009/0/0/0"}), sent());
    // Parameter changes queue nothing; only SendNow set to 1 does.
    p->setIntParam(ProgChange::kLsbParam, 3);
    p->setIntParam(ProgChange::kProgramParam, 10);
    cycle({p});
    EXPECT_EQ(V{}, sent());
    p->setIntParam(ProgChange::kSendNowParam, 1);
    cycle({p});
    auto out = sentEvents();
    ASSERT_EQ(3u, out.size());
    std::vector<uint8_t> wire;
    for (const auto& [f, e] : out) {
        EXPECT_EQ(0u, f);
        const auto b = bytes(e);
        wire.insert(wire.end(), b.begin(), b.end());
    }
    EXPECT_EQ(std::vector<uint8_t>({0xB0, 0x00, 0x00, 0xB0, 0x20, 0x02, 0xC0, 0x09}), wire);
    EXPECT_EQ(1, p->getIntParam(ProgChange::kSendNowParam)) << "never set back by the module";
    // 7008 with SendOnReset, 1701 always, a preset with SendOnPreset: three sets in one cycle.
    message(p, ProgChange::kClockWasReset);
    message(p, ProgChange::kSendRequest);
    p->presetWasSet(0);
    cycle({p});
    EXPECT_EQ(9u, sentEvents().size());
    p->setIntParam(ProgChange::kSendOnResetParam, 0);
    p->setIntParam(ProgChange::kSendOnPresetParam, 0);
    p->setIntParam(ProgChange::kSendModeParam, 0);
    EXPECT_EQ(0u, p->pendingCount());
    message(p, ProgChange::kClockWasReset);
    EXPECT_EQ(0u, p->pendingCount());
    p->presetWasSet(0);
    EXPECT_EQ(0u, p->pendingCount());
    cycle({p});
    EXPECT_EQ(V{}, sent());
    message(p, ProgChange::kSendRequest);
    cycle({p});
    EXPECT_EQ(V({"0:4009/0/9/0"}), sent());
}

} // namespace
} // namespace ostrel_proc_test::ctl_generators
