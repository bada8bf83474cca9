// The delay modules in manual render cycles: the sample synth's click echoed by the tempo
// delay at its length in samples (48 and 44.1 kHz, a tempo change gliding to the new length),
// the base units and the longest length written back and published, damaged values, bypass
// with the lines standing still, the ping-pong loop without and with full feedback, the fixed
// echoes at the engine's rate, and the stream forms of the types without catalogue rows.

#include "module/audio/EffectFixture.h"

#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/DelayModules.h"
#include "module/midi/GrooveClock.h"
#include "node/AudioDelayNode.h"
#include "node/NodeGraph.h"
#include "node/VarDelayNode.h"

namespace ostrel_effect_test {
namespace {

using ostrel_module::AudioDelay;
using ostrel_module::AudioPlayer;
using ostrel_module::MidiDelay;
using ostrel_module::PingPong;
using ostrel_module::SimpleDelay;
using ostrel_module::TempoDelayBase;
using ostrel_module::VarDelay;
using D = TempoDelayBase;

class EffectDelayTest : public EffectTest {
protected:
    // The synth's click through a delay that only echoes; both outputs' channel 0 for
    // `cycles` cycles, a note at cycle 0 and at each of `notesAt`.
    struct Run {
        std::vector<float> dry, wet;
    };
    AudioDelay* echoOnly(AudioPlayer* p)
    {
        AudioDelay* d = make<AudioDelay>();
        link(d->getPortById(192), p->getPortById(AudioPlayer::kAudioOutPort));
        d->setFloatParam(D::kFeedback, 0.0f);
        d->setFloatParam(D::kWetDryMix, 100.0f);
        return d;
    }
    void play(AudioPlayer* p, AudioDelay* d, uint32_t cycles, Run* run, std::vector<uint32_t> notesAt = {0},
              uint32_t tempoAt = UINT32_MAX, float tempo = 120.0f)
    {
        for (uint32_t i = 0; i < cycles; ++i) {
            if (std::find(notesAt.begin(), notesAt.end(), i) != notesAt.end()) {
                addMidi(0, off(0, 60));
                addMidi(0, on(0, 60, 1.0f));
            }
            // As the engine does before each session renders.
            if (i == tempoAt)
                ctx->beginSession(1, tempo, 0.0, 4);
            step({p, d});
            const std::vector<float> a = output(p, 0);
            const std::vector<float> b = output(d, 0);
            run->dry.insert(run->dry.end(), a.begin(), a.end());
            run->wet.insert(run->wet.end(), b.begin(), b.end());
        }
    }
};

TEST_F(EffectDelayTest, SampleSynthClickEchoesThreeSixteenthsLaterAt120Bpm)
{
    struct Case {
        double rate;
        long echo;
        uint32_t maxUnits;
    };
    for (const Case c : {Case{48000.0, 18000, 40}, Case{44100.0, 16537, 40}}) {
        setRate(c.rate);
        ctx->setTempo(120.0f);
        AudioPlayer* p = clickPlayer(click());
        AudioDelay* d = echoOnly(p);
        Run run;
        play(p, d, 45, &run);
        const long dry = onset(run.dry);
        const long wet = onset(run.wet);
        ASSERT_GT(dry, 0) << c.rate;
        ASSERT_GT(wet, 0) << c.rate;
        EXPECT_NEAR(c.echo, wet - dry, 1) << c.rate;
        EXPECT_EQ(uint32_t(c.echo), d->getDelayNode()->getLenInSamp()) << c.rate;
        // Five seconds of line hold 40 sixteenths at 120 bpm, whatever the rate.
        EXPECT_EQ(c.maxUnits, d->getMaxDelayUnits()) << c.rate;
    }
}

TEST_F(EffectDelayTest, HalfTheTempoGlidesTheEchoToTwiceTheTime)
{
    ctx->setTempo(120.0f);
    AudioPlayer* p = clickPlayer(click());
    AudioDelay* d = echoOnly(p);
    Run run;
    // The first echo at 120 bpm, the tempo halved at cycle 50, a second note at cycle 150.
    play(p, d, 250, &run, {0, 150}, 50, 60.0f);
    EXPECT_NEAR(18000, onset(run.wet) - onset(run.dry), 1);
    EXPECT_EQ(60.0, d->getTempo());
    EXPECT_EQ(36000u, d->getDelayNode()->getLenInSamp());
    EXPECT_NEAR(36000.0f, d->getDelayNode()->getCurrentDelay(), 0.01f) << "the glide has landed";
    const size_t second = 150 * kProcFrames;
    EXPECT_NEAR(36000, onset(run.wet, second) - onset(run.dry, second), 1);
    // While it glided the read head slowed down: nothing was heard but silence (the line
    // held nothing between the echoes) and never a sample out of the line.
    EXPECT_TRUE(allFinite(run.wet));
}

// A length that fits only above 120 bpm survives a save and a load: at 173 bpm on the session's
// master clock seven half notes (33294.8 samples each) fit the five-second line, at 120 only
// five. The load sets the module up and applies its preset before any render, on a context
// that still holds another tempo; the first render takes the session's tempo.
TEST_F(EffectDelayTest, ALengthThatFitsOnlyAtTheSessionsTempoSurvivesALoad)
{
    using ostrel_model::Group;
    using ostrel_model::Session;
    auto* clock = make<ostrel_module::GrooveClock>();
    clock->setFloatParam(ostrel_module::GrooveClock::kTempo, 173.0f);
    Session* session = Session::create(mm(), ostrel_base::String::create(mm(), "Song"));
    session->retain();
    Group* clocks = Group::create(mm(), ostrel_base::String::create(mm(), "Clock"));
    clocks->setGroupType(Group::kClockGroup);
    clocks->addModule(clock, 0);
    session->insertGroup(clocks, -1);
    session->findMasterClock();
    // As the engine begins each session's part of a cycle.
    auto sessionTempo = [&] {
        double tempo = 0.0, beat = 0.0;
        uint32_t beatsPerBar = 4;
        session->getTempoAndBeat(&tempo, &beat, &beatsPerBar);
        ctx->beginSession(session->isMasterClockRunning(), float(tempo), beat, beatsPerBar);
    };
    constexpr uint32_t kLength = uint32_t(float(48000.0 * 60.0 / 173.0 * 2.0 * 7.0));

    Port* in = audioSource(2);
    AudioDelay* d = make<AudioDelay>();
    link(d->getPortById(192), in);
    sessionTempo();
    step({d});
    d->setFloatParam(D::kFeedback, 0.0f);
    d->setFloatParam(D::kWetDryMix, 100.0f);
    d->setIntParam(D::kBaseUnit, 17); // "Half"
    d->setIntParam(D::kDelayLength, 7);
    ASSERT_EQ(7, d->getIntParam(D::kDelayLength));
    ASSERT_EQ(7u, d->getMaxDelayUnits());

    AudioDelay* back = roundTrip(d);
    ASSERT_NE(nullptr, back);
    back->retain();
    modules.push_back(back);
    EXPECT_EQ(7, back->getIntParam(D::kDelayLength)) << "read back";
    // Set up as a read project is, on an engine whose context still holds 120 bpm.
    ctx->setTempo(120.0f);
    back->setEngineContext(ctx);
    back->preProdSetup(ctx);
    back->setCurrPreset(0, 0, mm());
    EXPECT_EQ(7, back->getIntParam(D::kDelayLength)) << "set up and the preset applied";
    link(back->getPortById(192), in);

    std::vector<float> wet;
    const uint32_t cycles = kLength / kProcFrames + 2;
    for (uint32_t i = 0; i < cycles; ++i) {
        fill(in, 0, 0.0f);
        fill(in, 1, 0.0f);
        if (i == 0)
            src(in, 0)[10] = 1.0f;
        sessionTempo();
        step({back});
        const std::vector<float> o = output(back, 0);
        wet.insert(wet.end(), o.begin(), o.end());
        if (i == 0) {
            EXPECT_EQ(173.0, back->getTempo());
            EXPECT_EQ(7, back->getIntParam(D::kDelayLength)) << "the first render";
            EXPECT_EQ(7u, back->getMaxDelayUnits());
            EXPECT_EQ(kLength, back->getDelayNode()->getLenInSamp());
        }
    }
    EXPECT_EQ(7, back->getIntParam(D::kDelayLength));
    EXPECT_EQ(long(10 + kLength), onset(wet)) << "seven half notes at 173 bpm";

    // The ping-pong delay's two seconds hold five quarter notes at 173 bpm, four at 120.
    PingPong* pp = make<PingPong>();
    link(pp->getPortById(192), in);
    sessionTempo();
    step({pp});
    pp->setIntParam(D::kBaseUnit, 14); // "Qtr"
    pp->setIntParam(D::kDelayLength, 5);
    ASSERT_EQ(5, pp->getIntParam(D::kDelayLength));
    PingPong* ppBack = roundTrip(pp);
    ASSERT_NE(nullptr, ppBack);
    ppBack->retain();
    modules.push_back(ppBack);
    ctx->setTempo(120.0f);
    ppBack->setEngineContext(ctx);
    ppBack->preProdSetup(ctx);
    ppBack->setCurrPreset(0, 0, mm());
    EXPECT_EQ(5, ppBack->getIntParam(D::kDelayLength)) << "set up and the preset applied";
    link(ppBack->getPortById(192), in);
    sessionTempo();
    step({ppBack});
    EXPECT_EQ(5, ppBack->getIntParam(D::kDelayLength)) << "the first render";
    EXPECT_EQ(5u, ppBack->getMaxDelayUnits());
    EXPECT_EQ(uint32_t(float(48000.0 * 60.0 / 173.0 * 5.0)), ppBack->getDelayNode(1)->getLenInSamp());
    session->release();
}

TEST_F(EffectDelayTest, UnitsLengthsAndTheLongestDelayWrittenBackAndPublished)
{
    AudioDelay* d = make<AudioDelay>();
    auto* listener = EffectListener::make(mm(), D::kPropMaxDelayUnits);
    disp.domain->subscribeToProperty(listener->getEntityId(), d->getEntityId(), D::kPropMaxDelayUnits);
    const uint32_t line = d->getDelayNode()->getDelayBufferLength();
    EXPECT_NEAR(240000.0, double(line), 1.0) << "five seconds at 48 kHz";
    // A render gives the module the tempo (120 bpm) that lengths in note values are capped at.
    link(d->getPortById(192), audioSource(2));
    step({d});

    struct Case {
        int32_t unit, length;
        uint32_t samples;
    };
    // At 120 bpm and 48 kHz a beat is 24000 samples.
    const Case cases[] = {
        {14, 1, 24000}, // "Qtr"
        {11, 1, 12000}, // "8th": half of it
        {8, 3, 18000},  {20, 250, 12000}, {19, 25, 120}, {15, 1, uint32_t(float(24000.0 * double(4.0f / 3.0f)))},
    };
    for (const Case& c : cases) {
        d->setIntParam(D::kBaseUnit, c.unit);
        d->setIntParam(D::kDelayLength, c.length);
        EXPECT_EQ(c.samples, d->getDelayNode()->getLenInSamp()) << c.unit << "x" << c.length;
    }
    // Milliseconds: about 5000 fit.
    d->setIntParam(D::kBaseUnit, 20);
    EXPECT_EQ(uint32_t(float(double(line) / 48.0)), d->getMaxDelayUnits());

    // 9999 wholes: two fit; the stored length comes down to them and 1044 says so.
    listener->values.clear();
    d->setIntParam(D::kBaseUnit, 18);
    d->setIntParam(D::kDelayLength, 9999);
    EXPECT_EQ(2, d->getIntParam(D::kDelayLength));
    EXPECT_EQ(2u, d->getMaxDelayUnits());
    EXPECT_EQ(std::vector<int32_t>{2}, listener->values);
    EXPECT_EQ(192000u, d->getDelayNode()->getLenInSamp());
    auto* answer = dynamic_cast<ostrel_base::Integer*>(d->getProperty(D::kPropMaxDelayUnits, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(2, answer->getValue());
}

TEST_F(EffectDelayTest, DamagedValuesNeverReachTheLineOutOfRange)
{
    Port* in = audioSource(2);
    AudioDelay* d = make<AudioDelay>();
    link(d->getPortById(192), in);
    struct Case {
        const char* what;
        int32_t unit, length;
        float feedback, mix, slew;
    };
    const Case cases[] = {
        {"unit beyond the table, huge length", 99, 9999, 25, 50, 5},
        {"negative unit and length", -7, -5, 25, 50, 5},
        {"not-a-number values", 8, 3, NAN, NAN, NAN},
        {"values beyond their ranges", 18, 0, 500, -40, 1e9f},
    };
    for (const Case& c : cases) {
        // Stored as a damaged file leaves them, then applied as a preset switch applies them.
        d->setIntParamByOffset(D::kOffBaseUnit, c.unit);
        d->setIntParamByOffset(D::kOffDelayLength, c.length);
        d->setFloatParamByOffset(D::kOffFeedback, c.feedback);
        d->setFloatParamByOffset(D::kOffWetDryMix, c.mix);
        d->setFloatParamByOffset(D::kOffSlew, c.slew);
        d->presetWasSet(0);
        ostrel_node::AudioDelayNode* node = d->getDelayNode();
        EXPECT_LT(node->getLenInSamp(), node->getDelayBufferLength()) << c.what;
        EXPECT_GE(node->getFeedback(), 0.0f) << c.what;
        EXPECT_LE(node->getFeedback(), 1.0f) << c.what;
        EXPECT_GE(node->getWetDryMix(), 0.0f) << c.what;
        EXPECT_LE(node->getWetDryMix(), 1.0f) << c.what;
        EXPECT_TRUE(std::isfinite(node->getSlewCoefficient())) << c.what;
        fill(in, 0, 0.5f);
        fill(in, 1, -0.5f);
        for (int i = 0; i < 4; ++i) {
            step({d});
            EXPECT_TRUE(allFinite(output(d, 0)) && allFinite(output(d, 1))) << c.what;
        }
    }
}

TEST_F(EffectDelayTest, BypassPassesTheInputAndTheEchoResumesAfterIt)
{
    Port* in = audioSource(2);
    AudioDelay* d = make<AudioDelay>();
    link(d->getPortById(192), in);
    d->setFloatParam(D::kWetDryMix, 100.0f);
    d->setFloatParam(D::kFeedback, 0.0f);
    d->setIntParam(D::kBaseUnit, 20);
    d->setIntParam(D::kDelayLength, 50); // 2400 samples
    std::vector<float> wet;
    for (uint32_t i = 0; i < 12; ++i) {
        fill(in, 0, 0.0f);
        fill(in, 1, 0.0f);
        if (i == 0)
            src(in, 0)[10] = 1.0f;
        if (i == 2)
            src(in, 1)[7] = 0.75f;
        d->setIntParam(109, i >= 1 && i <= 3 ? 1 : 0);
        step({d});
        if (i == 2) {
            EXPECT_EQ(0.75f, output(d, 1)[7]) << "bypassed: the input itself";
            EXPECT_EQ(0.0f, peak(output(d, 0)));
        }
        const std::vector<float> o = output(d, 0);
        wet.insert(wet.end(), o.begin(), o.end());
    }
    // Three bypassed cycles held the line still: the echo is 1536 samples late.
    EXPECT_EQ(long(10 + 2400 + 3 * kProcFrames), onset(wet));
    EXPECT_FLOAT_EQ(1.0f, peak(wet));
}

TEST_F(EffectDelayTest, PingPongEchoesAlternateWithoutDecayAtFullFeedbackAndVanishWithout)
{
    for (float feedback : {0.0f, 100.0f}) {
        Port* in = audioSource(2, feedback == 0.0f ? 101 : 102);
        PingPong* pp = make<PingPong>();
        link(pp->getPortById(192), in);
        pp->setFloatParam(D::kFeedback, feedback);
        pp->setFloatParam(D::kWetDryMix, 100.0f);
        pp->setIntParam(D::kBaseUnit, 20);
        pp->setIntParam(D::kDelayLength, 100); // 4800 samples
        EXPECT_EQ(2000u, pp->getMaxDelayUnits()) << "two seconds of milliseconds";
        std::vector<float> left, right;
        for (uint32_t i = 0; i < 45; ++i) {
            fill(in, 0, 0.0f);
            fill(in, 1, 0.0f);
            if (i == 0)
                src(in, 0)[0] = src(in, 1)[0] = 1.0f;
            step({pp});
            const std::vector<float> l = output(pp, 0);
            const std::vector<float> r = output(pp, 1);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        if (feedback == 0.0f) {
            EXPECT_EQ(0.0f, peak(left)) << "both lines are written with gain 0";
            EXPECT_EQ(0.0f, peak(right));
            continue;
        }
        // Left at 4800, right one length later, then left again after the loop's one-buffer
        // return, and so on, each as loud as the first.
        const size_t lag = kProcFrames;
        const size_t at[] = {4800, 9600, 9600 + lag + 4800, 9600 + lag + 9600};
        const float first = left[at[0]];
        EXPECT_NEAR(1.0f, first, 0.01f);
        for (size_t k = 0; k < 4; ++k) {
            const std::vector<float>& near = k % 2 == 0 ? left : right;
            const std::vector<float>& far = k % 2 == 0 ? right : left;
            EXPECT_NEAR(first, near[at[k]], 0.001f) << k;
            EXPECT_LT(std::fabs(far[at[k]]), 1e-4f) << k;
        }
        EXPECT_EQ(long(at[0]), onset(left));
        EXPECT_EQ(long(at[1]), onset(right));
    }
}

TEST_F(EffectDelayTest, PingPongTakesANewTempoOnlyWithANewLengthOrUnit)
{
    Port* in = audioSource(2);
    PingPong* pp = make<PingPong>();
    link(pp->getPortById(192), in);
    pp->setIntParam(D::kBaseUnit, 14);
    pp->setIntParam(D::kDelayLength, 1);
    step({pp});
    EXPECT_EQ(24000u, pp->getDelayNode(0)->getLenInSamp());
    ctx->beginSession(1, 60.0f, 0.0, 4);
    step({pp});
    EXPECT_EQ(24000u, pp->getDelayNode(0)->getLenInSamp()) << "the render does not watch the tempo";
    pp->setIntParam(D::kDelayLength, 1);
    EXPECT_EQ(48000u, pp->getDelayNode(0)->getLenInSamp());
    EXPECT_EQ(48000u, pp->getDelayNode(1)->getLenInSamp());
    EXPECT_EQ(2u, pp->getMaxDelayUnits()) << "two seconds hold two beats at 60 bpm";
}

TEST_F(EffectDelayTest, FixedEchoesComeOneSecondLaterAtTheEnginesRate)
{
    for (double rate : {48000.0, 44100.0}) {
        setRate(rate);
        Port* in = audioSource(2, rate == 48000.0 ? 101 : 102);
        SimpleDelay* s = makeUnlisted<SimpleDelay>();
        MidiDelay* m = makeUnlisted<MidiDelay>();
        VarDelay* v = makeUnlisted<VarDelay>();
        for (StandardModule* x : {static_cast<StandardModule*>(s), static_cast<StandardModule*>(m),
                                  static_cast<StandardModule*>(v)})
            link(x->getPortById(192), in);
        const uint32_t second = uint32_t(rate);
        std::vector<float> outs[3];
        for (uint32_t i = 0; i * kProcFrames < second + 2 * kProcFrames; ++i) {
            fill(in, 0, 0.0f);
            fill(in, 1, 0.0f);
            if (i == 0)
                src(in, 1)[3] = 1.0f;
            step({s, m, v});
            uint32_t k = 0;
            for (StandardModule* x : {static_cast<StandardModule*>(s), static_cast<StandardModule*>(m),
                                      static_cast<StandardModule*>(v)}) {
                const std::vector<float> o = output(x, 1);
                outs[k].insert(outs[k].end(), o.begin(), o.end());
                EXPECT_EQ(0.0f, peak(output(x, 0))) << rate;
                ++k;
            }
        }
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(1.0f, outs[k][3]) << "the input itself, " << rate;
            EXPECT_EQ(1.0f, outs[k][3 + second]) << "the echo, " << rate;
            EXPECT_EQ(0.0f, peak(outs[k], 4, 3 + second)) << rate;
        }
        // The variable delay mixes half of each: its stored values reach the nodes.
        EXPECT_EQ(0.5f, outs[2][3]) << rate;
        EXPECT_EQ(0.5f, outs[2][3 + second]) << rate;
        auto* node = ostrel_node::VarDelayNode::cast(v->getNodeGraph()->getNode(v->getDelayNodeId(0)));
        ASSERT_NE(nullptr, node);
        EXPECT_FLOAT_EQ(0.25f, node->getFeedback());
        EXPECT_FLOAT_EQ(200.0f, node->getDelayTime());
    }
}

// --- stream forms ---

TEST_F(EffectDelayTest, UnlistedTypesReadWithTheBlankDefinitionAndALongerOwnSegmentIsSkipped)
{
    for (int k = 0; k < 3; ++k) {
        StandardModule* m = k == 0   ? static_cast<StandardModule*>(makeUnlisted<VarDelay>())
                            : k == 1 ? static_cast<StandardModule*>(makeUnlisted<SimpleDelay>())
                                     : static_cast<StandardModule*>(makeUnlisted<MidiDelay>());
        const std::string ref = m->getRefStr()->getChars();
        ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), m);
        const uint32_t size = m->streamSize();
        const size_t start = bytes.size() - size;
        // The own segment is the record's last 8 bytes: its header alone.
        EXPECT_EQ(8u, ostrel_test::loadU32(bytes, bytes.size() - 4)) << ref;
        // A later writer's longer segment: 8 more bytes the reader does not know.
        ostrel_test::Bytes later = bytes;
        ostrel_test::storeU32(later, later.size() - 4, 16);
        for (int i = 0; i < 8; ++i)
            later.push_back(0xA5);
        ostrel_test::storeU32(later, start + 4, size + 8);
        m->removeFromDomain();
        for (const ostrel_test::Bytes* form : {&bytes, &later}) {
            auto* back = dynamic_cast<StandardModule*>(ostrel_test::readBinaryRoot(mm(), *form));
            ASSERT_NE(nullptr, back) << ref;
            EXPECT_EQ(m->getTypeCode(), back->getTypeCode());
            // Nobody registers these definitions: the blank one, the identifier kept.
            EXPECT_STREQ("Ostl_Blank", back->getModuleMeta()->getRefStr()->getChars()) << ref;
            EXPECT_EQ(ref, back->getRefStr()->getChars());
            auto* effect = dynamic_cast<ostrel_module::EffectModule*>(back);
            ASSERT_NE(nullptr, effect);
            EXPECT_EQ(nullptr, effect->getNodeGraph());
            EXPECT_EQ(bytes, ostrel_test::writeBinary(mm(), back)) << ref << " writes the known form again";
            back->removeFromDomain();
        }
    }
}

} // namespace
} // namespace ostrel_effect_test
