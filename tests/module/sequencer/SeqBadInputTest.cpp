// Step values a damaged file can carry (not-a-number, infinities) and the humanize draws: what
// a sequencer plays from them must be usable and must not depend on the buffer size.

#include "module/sequencer/MonoNoteFixture.h"
#include "module/sequencer/NoteLedger.h"

#include "base/Command.h"
#include "module/sequencer/ControlSeq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel_bad_input_test {

using ostrel_event::MidiEvent;
using ostrel_module::ControlSeq;
using ostrel_module::MonoNote;
using ostrel_seq_test::SeqMidiOut;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class BadStepValueTest : public ostrel_mono_test::MonoNoteTest, public testing::WithParamInterface<uint32_t> {
protected:
    BadStepValueTest() { bufferFrames = GetParam(); }

    // Every frame of the cycle's CV outputs of `m` is finite.
    static bool finiteOut(const float* v, uint32_t frames)
    {
        for (uint32_t i = 0; v && i < frames; ++i)
            if (!std::isfinite(v[i]))
                return false;
        return true;
    }
};

// A MonoNote with one damaged value in a step's row plays on: finite CV outputs, finite MIDI
// data, every note ended.
TEST_P(BadStepValueTest, ADamagedMonoNoteStepValuePlaysAsTheDefault)
{
    struct Case {
        const char* name;
        uint32_t paramId;
        float value;
    };
    const Case cases[] = {
        {"StepValue NaN", MonoNote::kStepValue, kNaN},   {"StepValue +inf", MonoNote::kStepValue, kInf},
        {"Velocity NaN", MonoNote::kVelocity, kNaN},     {"GateLen NaN", MonoNote::kGateLen, kNaN},
        {"Cc1 NaN", MonoNote::kCc1, kNaN},               {"Cc1 -inf", MonoNote::kCc1, -kInf},
        {"Aftertouch NaN", MonoNote::kAftertouch, kNaN}, {"PitchGlide NaN", MonoNote::kPitchGlide, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonoNote* m = makeMono(0.5f);
        m->setIndexedIntParam(MonoNote::kMidiCcNum, 0, 74);
        // A controller number no MIDI message can carry: no controller at all.
        m->setIndexedIntParam(MonoNote::kMidiCcNum, 1, 300);
        for (uint32_t s = 0; s < 4; ++s)
            m->setIndexedFloatParam(MonoNote::kCc1, s, 0.25f * float(s));
        m->setIntParam(MonoNote::kEndStep, 3);
        m->setIndexedFloatParam(c.paramId, 2, c.value);
        ASSERT_FALSE(std::isfinite(m->getIndexedFloatParam(c.paramId, 2))) << "stored as read";
        start();
        bool finite = true;
        for (uint64_t end = base + 8 * ostrel_mono_test::kMonoStepFrames; base < end;) {
            cycle();
            for (uint32_t port : {MonoNote::kIntervalOutPortId, MonoNote::kVelocityOutPortId, MonoNote::kGateOutPortId,
                                  MonoNote::kCvOut1PortId})
                finite = finite && finiteOut(outCv(m, port), ctx->getNumCtlFrames());
        }
        clock->stop();
        m->handleEvent(ostrel_base::Command::create(mm, m->getEntityId(), m->getEntityId(), MonoNote::kClockStopEvent, 0),
                       nullptr, nullptr);
        cyclesN(3);
        EXPECT_TRUE(finite);
        size_t notes = 0;
        for (const SeqMidiOut& e : sent.at(m)) {
            EXPECT_TRUE(std::isfinite(std::get<3>(e)) && std::isfinite(std::get<4>(e)))
                << "type " << std::get<1>(e) << " at " << std::get<0>(e);
            if (std::get<1>(e) == MidiEvent::kControlChange) {
                EXPECT_EQ(74.0f, std::get<3>(e));
            }
            notes += std::get<1>(e) == MidiEvent::kNoteOn;
        }
        EXPECT_GE(notes, 6u);
        const ostrel_seq_test::NoteLedger l = ostrel_seq_test::ledgerOf(sent.at(m));
        EXPECT_TRUE(l.clean()) << l.report();
        m->setGroup(nullptr);
        cycle();
    }
}

// A control sequencer's damaged step gives its default, and the smoothing it feeds does not
// keep a not-a-number for good.
TEST_P(BadStepValueTest, ADamagedControlStepLeavesCvOutFinite)
{
    for (float bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        ostrel_model::ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, ControlSeq::kRefStr));
        ControlSeq* c = setUp(ControlSeq::create(mm), meta, "Ctl");
        c->setIntParam(ControlSeq::kEndStep, 3);
        c->setFloatParam(ControlSeq::kSlew, 0.5f);
        c->setIndexedFloatParam(ControlSeq::kStepValue, 1, bad);
        start();
        bool finite = true;
        for (int i = 0; i < 24000 / int(ctx->getNumCtlFrames()) + 2; ++i) {
            cycle();
            const auto* v = static_cast<const float*>(c->getPortById(ControlSeq::kCvOutPortId)->getBuffer(ctx)->getView());
            finite = finite && finiteOut(v, ctx->getNumCtlFrames());
        }
        EXPECT_TRUE(finite);
        c->setGroup(nullptr);
        clock->stop();
        cycle();
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, BadStepValueTest, testing::Values(64u, 2048u));

// Humanize moves velocities and gates by random draws; the same seed gives the same notes
// whatever the buffer size, as the draws follow the music, not the render cycles.
class HumanizeBufferTest : public ostrel_mono_test::MonoNoteTest {
protected:
    // (step note, velocity, length in control frames) of each note of 24 steps at `frames`.
    std::vector<std::tuple<float, float, uint64_t>> humanizedNotes(uint32_t frames)
    {
        TearDown();
        bufferFrames = frames;
        SetUp();
        sent.clear();
        base = 0;
        MonoNote* m = makeMono(0.5f);
        for (uint32_t s = 0; s < 16; ++s) {
            m->setIndexedFloatParam(MonoNote::kStepValue, s, float(s));
            m->setIndexedFloatParam(MonoNote::kProbability, s, 0.7f);
        }
        m->setFloatParam(MonoNote::kHumanize, 1.0f);
        start();
        runTo(base + 24 * ostrel_mono_test::kMonoStepFrames);
        std::vector<std::tuple<float, float, uint64_t>> v;
        const auto& out = sent.at(m);
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::get<1>(out[i]) != MidiEvent::kNoteOn)
                continue;
            uint64_t length = 0;
            for (size_t j = i + 1; j < out.size(); ++j)
                if (std::get<1>(out[j]) == MidiEvent::kNoteOff && std::get<3>(out[j]) == std::get<3>(out[i])) {
                    length = std::get<0>(out[j]) - std::get<0>(out[i]);
                    break;
                }
            v.emplace_back(std::get<3>(out[i]), std::get<4>(out[i]), length);
        }
        return v;
    }
};

TEST_F(HumanizeBufferTest, TheSameSeedHumanizesAlikeAtEveryBufferSize)
{
    const auto shortBuffers = humanizedNotes(64);
    const auto longBuffers = humanizedNotes(2048);
    ASSERT_GE(shortBuffers.size(), 8u);
    ASSERT_EQ(shortBuffers.size(), longBuffers.size());
    bool moved = false;
    for (size_t k = 0; k < shortBuffers.size(); ++k) {
        EXPECT_EQ(std::get<0>(shortBuffers[k]), std::get<0>(longBuffers[k])) << k;
        EXPECT_EQ(std::get<1>(shortBuffers[k]), std::get<1>(longBuffers[k])) << k;
        EXPECT_NEAR(double(std::get<2>(shortBuffers[k])), double(std::get<2>(longBuffers[k])), 1.0) << k;
        moved = moved || std::get<1>(shortBuffers[k]) != 0.5f;
    }
    EXPECT_TRUE(moved) << "humanize moved no velocity";
}

} // namespace ostrel_bad_input_test
