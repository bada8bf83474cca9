// Between steps a MonoNote (and each kind built on it) renders most frames on its quiet path
// (the timers moved, the step's values written); a frame with MIDI input takes the full frame.
// Two sequencers set up alike, one of them sent a MIDI message it ignores in every frame, must
// give the same MIDI out, the same CV out in every frame and the same state, at every buffer
// size.

#include "module/sequencer/MonoNoteFixture.h"

#include "model/framework/ClockWatcher.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/GateGenerator.h"
#include "module/sequencer/PolyNote.h"

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>

namespace ostrel_mono_test {
namespace {

using ostrel_module::ChordSeq;
using ostrel_module::PitchSetSeq;
using ostrel_module::PolyNote;

struct QuietCase {
    const char* name;
    std::function<void(MonoNote*)> setup;
    // Before each cycle: a change made to both (a mute, an edited step), by the cycle's first
    // control frame.
    std::function<void(MonoNote*, uint64_t)> between;
    bool cvInputs;
    // A beat starting in the cycle (an evolve trigger), at a frame that moves from cycle to
    // cycle, none at times: a quiet run ends before it.
    bool beatStarts;
};

const QuietCase kQuietCases[] = {
    {"defaults (legato on)", [](MonoNote*) {}, nullptr, false, false},
    {"legato off", [](MonoNote* m) { m->setIntParam(M::kLegatoMode, 0); }, nullptr, false, false},
    {"glide on every step",
     [](MonoNote* m) {
         m->setIntParam(M::kPitchGlideMode, M::kGlideAlways);
         for (uint32_t i = 0; i < 16; ++i)
             m->setIndexedFloatParam(M::kPitchGlide, i, 0.5f);
     },
     nullptr, false, false},
    {"quantized", [](MonoNote* m) { m->setIntParam(M::kQuantizeMode, 1); }, nullptr, false, false},
    {"mute and step edits between cycles", [](MonoNote*) {},
     [](MonoNote* m, uint64_t frame) {
         // Muted a third of the time, the mute changing part-way through steps.
         const int32_t mute = frame / 1700 % 3 == 2 ? 1 : 0;
         if (m->getIntParam(M::kMainMute) != mute)
             m->setIntParam(M::kMainMute, mute);
         const uint64_t edit = frame / 900;
         m->setIndexedFloatParam(M::kStepValue, uint32_t(edit % 16), float(edit % 9) - 4.0f);
         if (auto* p = dynamic_cast<PitchSetSeq*>(m))
             p->setIndexedIntParam(PolyNote::kPitchBitMap1, uint32_t(edit % 16), int32_t(1u << (edit % 7)));
     },
     false, false},
    {"CV inputs", [](MonoNote*) {}, nullptr, true, false},
    {"beat starts", [](MonoNote*) {}, nullptr, false, true},
};

template <class S>
class QuietFramesTest : public ostrel_seq_test::NoteSeqMidiTest<S> {
protected:
    S* makeOne(const QuietCase& c)
    {
        S* m = this->makeSixteenths(0.5f, "Seq");
        for (uint32_t i = 0; i < 16; ++i) {
            m->setIndexedFloatParam(M::kStepValue, i, float(int32_t(i * 7 % 12) - 5));
            m->setIndexedFloatParam(M::kGateLen, i, i % 5 == 4 ? 1.0f : 0.25f + 0.05f * float(i % 4));
            m->setIndexedFloatParam(M::kCc1, i, 0.1f * float(i % 3));
            if constexpr (std::is_base_of_v<PitchSetSeq, S>)
                m->setIndexedIntParam(PolyNote::kPitchBitMap1, i, int32_t(0x11u << (i % 5)));
        }
        c.setup(m);
        return m;
    }

    // The state the render leaves that a later frame reads.
    static std::vector<double> stateOf(S* m)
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

    void runCase(const QuietCase& c)
    {
        S* quiet = makeOne(c);
        S* full = makeOne(c);
        MediaBuffer* poke = this->midiSource(full);
        float* cv[2][2] = {};
        if (c.cvInputs) {
            cv[0][0] = this->cvSource(quiet, M::kIntervalInPortId);
            cv[0][1] = this->cvSource(quiet, M::kVelocityInPortId);
            cv[1][0] = this->cvSource(full, M::kIntervalInPortId);
            cv[1][1] = this->cvSource(full, M::kVelocityInPortId);
        }
        this->start();
        const uint32_t frames = this->ctx->getNumCtlFrames();
        const uint32_t cycles = uint32_t(kMonoStepFrames * 40 / frames) + 2;
        for (uint32_t n = 0; n < cycles; ++n) {
            if (c.between) {
                c.between(quiet, this->base);
                c.between(full, this->base);
            }
            for (uint32_t f = 0; f < frames; ++f) {
                // A message the sequencer ignores: only the frame's path differs.
                poke->addMidiEvent(f, MidiEvent::makeControlChange(this->mm, 15, 90, 0.5f));
                if (c.cvInputs)
                    for (int k = 0; k < 2; ++k) {
                        // Held for stretches, then moved: both paths see runs of equal values.
                        const float v = float((this->base + f) / 500 % 4) * 0.25f;
                        cv[k][0][f] = v;
                        cv[k][1][f] = 0.1f * v;
                    }
            }
            if (c.beatStarts)
                this->ctx->setBeatStartFrame(int32_t(n * 7 % (frames + 3)) - 2);
            this->cycle();
            for (uint32_t port : {M::kIntervalOutPortId, M::kGateOutPortId, M::kVelocityOutPortId, M::kCvOut1PortId}) {
                const float* a = this->outCv(quiet, port);
                const float* b = this->outCv(full, port);
                for (uint32_t f = 0; f < frames; ++f)
                    ASSERT_EQ(std::signbit(a[f]), std::signbit(b[f])) << port << " cycle " << n << " frame " << f;
                ASSERT_EQ(std::vector<float>(a, a + frames), std::vector<float>(b, b + frames))
                    << port << " cycle " << n;
            }
            ASSERT_EQ(stateOf(quiet), stateOf(full)) << "cycle " << n;
        }
        EXPECT_GE(this->ofType(quiet, MidiEvent::kNoteOn).size(), 15u);
        EXPECT_EQ(this->sent[quiet], this->sent[full]);
    }
};

using QuietKinds = ::testing::Types<MonoNote, ChordSeq, PolyNote>;
TYPED_TEST_SUITE(QuietFramesTest, QuietKinds);

TYPED_TEST(QuietFramesTest, QuietFramesGiveWhatFullFramesGiveAtEveryBufferSize)
{
    for (uint32_t size : {64u, 256u, 1024u, 2048u})
        for (const QuietCase& c : kQuietCases) {
            SCOPED_TRACE(std::to_string(size) + " frames, " + c.name);
            this->TearDown();
            this->bufferFrames = size;
            this->SetUp();
            this->sent.clear();
            this->base = 0;
            this->runCase(c);
            if (this->HasFatalFailure())
                return;
        }
}

} // namespace
} // namespace ostrel_mono_test
