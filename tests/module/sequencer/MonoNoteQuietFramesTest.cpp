// Between steps a MonoNote renders most frames on its quiet path (the timers moved, the step's
// values written); a frame with MIDI input takes the full frame. Two MonoNotes set up alike,
// one of them sent a MIDI message it ignores in every frame, must give the same MIDI out, the
// same CV out in every frame and the same state, at every buffer size.

#include "module/sequencer/MonoNoteFixture.h"

#include "model/framework/ClockWatcher.h"
#include "module/sequencer/GateGenerator.h"

#include <cmath>
#include <functional>

namespace ostrel_mono_test {
namespace {

using Setup = std::function<void(MonoNote*)>;

struct QuietCase {
    const char* name;
    Setup setup;
    // Before each cycle: a change made to both (a mute, an edited step), by the cycle's first
    // control frame.
    std::function<void(MonoNote*, uint64_t)> between;
    bool cvInputs;
};

class MonoNoteQuietTest : public MonoNoteTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    MonoNoteQuietTest() { bufferFrames = GetParam(); }

    MonoNote* makeOne(const char* name, const QuietCase& c)
    {
        MonoNote* m = makeMono(0.5f, name);
        for (uint32_t i = 0; i < 16; ++i) {
            m->setIndexedFloatParam(M::kStepValue, i, float(int32_t(i * 7 % 12) - 5));
            m->setIndexedFloatParam(M::kGateLen, i, i % 5 == 4 ? 1.0f : 0.25f + 0.05f * float(i % 4));
            m->setIndexedFloatParam(M::kCc1, i, 0.1f * float(i % 3));
        }
        c.setup(m);
        return m;
    }

    // The state the render leaves that a later frame reads.
    static std::vector<double> stateOf(MonoNote* m)
    {
        ostrel_model::ClockWatcher* t = m->getStepTimer();
        ostrel_model::GateGenerator* g = m->getGateGen();
        ostrel_model::ClockWatcher* gt = g->getTimer();
        return {double(m->currStep()),     t->getTimerVal(),          t->getCurrBeat(),
                t->getPrevBeat(),          double(t->getFired()),     gt->getTimerVal(),
                gt->getCurrBeat(),         gt->getPrevBeat(),         double(gt->getFired()),
                double(g->getSegmentIndex()), double(m->getLastNoteNumber()), double(m->getLastGateValue()),
                double(m->getBendActive()), double(m->getBendAmount())};
    }
};

const QuietCase kQuietCases[] = {
    {"defaults (legato on)", [](MonoNote*) {}, nullptr, false},
    {"legato off", [](MonoNote* m) { m->setIntParam(M::kLegatoMode, 0); }, nullptr, false},
    {"glide on every step",
     [](MonoNote* m) {
         m->setIntParam(M::kPitchGlideMode, M::kGlideAlways);
         for (uint32_t i = 0; i < 16; ++i)
             m->setIndexedFloatParam(M::kPitchGlide, i, 0.5f);
     },
     nullptr, false},
    {"quantized",
     [](MonoNote* m) {
         m->setIntParam(M::kQuantizeMode, 1);
         m->setIntParam(M::kLegatoMode, 1);
     },
     nullptr, false},
    {"mute and step edits between cycles", [](MonoNote*) {},
     [](MonoNote* m, uint64_t frame) {
         // Muted a third of the time, the mute changing part-way through steps.
         const int32_t mute = frame / 1700 % 3 == 2 ? 1 : 0;
         if (m->getIntParam(M::kMainMute) != mute)
             m->setIntParam(M::kMainMute, mute);
         const uint64_t edit = frame / 900;
         m->setIndexedFloatParam(M::kStepValue, uint32_t(edit % 16), float(edit % 9) - 4.0f);
     },
     false},
    {"CV inputs", [](MonoNote*) {}, nullptr, true},
};

TEST_P(MonoNoteQuietTest, QuietFramesGiveWhatFullFramesGive)
{
    for (const QuietCase& c : kQuietCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sent.clear();
        base = 0;
        MonoNote* quiet = makeOne("Mono", c);
        MonoNote* full = makeOne("Mono", c);
        MediaBuffer* poke = midiSource(full);
        float* cv[2][2] = {};
        if (c.cvInputs) {
            cv[0][0] = cvSource(quiet, M::kIntervalInPortId);
            cv[0][1] = cvSource(quiet, M::kVelocityInPortId);
            cv[1][0] = cvSource(full, M::kIntervalInPortId);
            cv[1][1] = cvSource(full, M::kVelocityInPortId);
        }
        start();
        const uint32_t frames = ctx->getNumCtlFrames();
        const uint32_t cycles = uint32_t(kMonoStepFrames * 40 / frames) + 2;
        for (uint32_t n = 0; n < cycles; ++n) {
            if (c.between) {
                c.between(quiet, base);
                c.between(full, base);
            }
            for (uint32_t f = 0; f < frames; ++f) {
                // A message MonoNote ignores: only the frame's path differs.
                poke->addMidiEvent(f, MidiEvent::makeControlChange(mm, 15, 90, 0.5f));
                if (c.cvInputs)
                    for (int k = 0; k < 2; ++k) {
                        // Held for stretches, then moved: both paths see runs of equal values.
                        const float v = float((base + f) / 500 % 4) * 0.25f;
                        cv[k][0][f] = v;
                        cv[k][1][f] = 0.1f * v;
                    }
            }
            cycle();
            for (uint32_t port : {M::kIntervalOutPortId, M::kGateOutPortId, M::kVelocityOutPortId, M::kCvOut1PortId}) {
                const float* a = outCv(quiet, port);
                const float* b = outCv(full, port);
                for (uint32_t f = 0; f < frames; ++f)
                    ASSERT_EQ(std::signbit(a[f]), std::signbit(b[f])) << port << " cycle " << n << " frame " << f;
                ASSERT_EQ(std::vector<float>(a, a + frames), std::vector<float>(b, b + frames))
                    << port << " cycle " << n;
            }
            ASSERT_EQ(stateOf(quiet), stateOf(full)) << "cycle " << n;
        }
        EXPECT_GE(ofType(quiet, MidiEvent::kNoteOn).size(), 15u);
        EXPECT_EQ(sent[quiet], sent[full]);
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, MonoNoteQuietTest, ::testing::Values(64u, 256u, 1024u, 2048u));

} // namespace
} // namespace ostrel_mono_test
