// Between steps a drum sequencer renders most frames on its quiet path (the timers moved, the
// gate written); a frame with MIDI input takes the full frame. Two drum sequencers set up
// alike, one of them sent a MIDI message it ignores in every frame, must give the same MIDI
// out, the same Gate Out in every frame and the same state, at every buffer size.

#include "module/sequencer/DrumSeqFixture.h"

#include "model/framework/ClockWatcher.h"
#include "module/sequencer/GateGenerator.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ostrel_drum_test {
namespace {

struct DrumQuietCase {
    const char* name;
    std::function<void(DrumSeq*)> setup;
    // Before each cycle: a change made to both, by the cycle's first control frame.
    std::function<void(DrumSeq*, uint64_t)> between;
    bool divideInput;
};

const DrumQuietCase kDrumQuietCases[] = {
    {"plain", [](DrumSeq*) {}, nullptr, false},
    {"probability and a long gate",
     [](DrumSeq* d) {
         for (uint32_t i = 0; i < 16; ++i) {
             d->setIndexedFloatParam(D::kProbability, i, i % 3 == 0 ? 0.5f : 1.0f);
             if (i % 4 == 3)
                 d->setIndexedFloatParam(D::kGateLen, i, 1.0f);
         }
     },
     nullptr, false},
    {"mutes and hits edited between cycles", [](DrumSeq*) {},
     [](DrumSeq* d, uint64_t frame) {
         const int32_t mute = frame / 1700 % 3 == 2 ? 1 : 0;
         if (d->getIntParam(D::kMainMute) != mute)
             d->setIntParam(D::kMainMute, mute);
         const uint64_t edit = frame / 900;
         d->setIndexedIntParam(D::kTrackMute, uint32_t(edit % 3), int32_t(edit % 2));
         d->setIndexedFloatParam(D::trackParamId(uint32_t(edit % 3)), uint32_t(edit % 16), float(edit % 4) * 0.3f);
     },
     false},
    {"divide input", [](DrumSeq*) {}, nullptr, true},
};

class DrumQuietFramesTest : public DrumSeqTest {
protected:
    DrumSeq* makeOne(const DrumQuietCase& c)
    {
        DrumSeq* d = makeDrum(0.5f, "Drums");
        for (uint32_t t = 0; t < 3; ++t)
            setTrack(d, t, 36 + int32_t(t) * 2, int32_t(t) + 1);
        for (uint32_t i = 0; i < 16; ++i) {
            d->setIndexedFloatParam(D::kGateLen, i, 0.25f + 0.05f * float(i % 4));
            for (uint32_t t = 0; t < 3; ++t)
                if ((i + t) % (t + 2) == 0)
                    hit(d, t, i, 0.4f + 0.1f * float(t));
        }
        c.setup(d);
        return d;
    }

    // The state the render leaves that a later frame reads.
    static std::vector<double> stateOf(DrumSeq* d)
    {
        ostrel_model::ClockWatcher* t = d->getStepTimer();
        ostrel_model::GateGenerator* g = d->getGateGen();
        ostrel_model::ClockWatcher* gt = g->getTimer();
        return {double(d->currStep()),     t->getTimerVal(),         t->getCurrBeat(), t->getPrevBeat(),
                double(t->getFired()),     gt->getTimerVal(),        gt->getCurrBeat(), gt->getPrevBeat(),
                double(gt->getFired()),    double(g->getSegmentIndex()), double(d->getPrevGate()),
                double(d->getRetriggerPending())};
    }

    void runCase(const DrumQuietCase& c)
    {
        DrumSeq* quiet = makeOne(c);
        DrumSeq* full = makeOne(c);
        MediaBuffer* poke = midiSource(full);
        float* divide[2] = {};
        if (c.divideInput) {
            divide[0] = cvSource(quiet, D::kDivideInPortId);
            divide[1] = cvSource(full, D::kDivideInPortId);
        }
        start();
        const uint32_t frames = ctx->getNumCtlFrames();
        const uint32_t cycles = uint32_t(kDrumStepFrames * 40 / frames) + 2;
        uint64_t gateHigh = 0;
        for (uint32_t n = 0; n < cycles; ++n) {
            if (c.between) {
                c.between(quiet, base);
                c.between(full, base);
            }
            for (uint32_t f = 0; f < frames; ++f) {
                // A message the sequencer ignores: only the frame's path differs.
                poke->addMidiEvent(f, MidiEvent::makeControlChange(mm, 15, 90, 0.5f));
                if (c.divideInput)
                    for (float* in : divide)
                        in[f] = float((base + f) / 2000 % 3);
            }
            cycle();
            const float* a = outCv(quiet, D::kGateOutPortId);
            const float* b = outCv(full, D::kGateOutPortId);
            ASSERT_EQ(std::vector<float>(a, a + frames), std::vector<float>(b, b + frames)) << "cycle " << n;
            for (uint32_t f = 0; f < frames; ++f)
                gateHigh += a[f] > 0.0f ? 1 : 0;
            ASSERT_EQ(stateOf(quiet), stateOf(full)) << "cycle " << n;
        }
        EXPECT_GT(gateHigh, kDrumStepFrames * 5);
        EXPECT_GE(ofType(quiet, MidiEvent::kNoteOn).size(), 15u);
        EXPECT_EQ(sent[quiet], sent[full]);
    }
};

TEST_F(DrumQuietFramesTest, QuietFramesGiveWhatFullFramesGiveAtEveryBufferSize)
{
    for (uint32_t size : {64u, 256u, 1024u, 2048u})
        for (const DrumQuietCase& c : kDrumQuietCases) {
            SCOPED_TRACE(std::to_string(size) + " frames, " + c.name);
            TearDown();
            bufferFrames = size;
            SetUp();
            sent.clear();
            base = 0;
            runCase(c);
            if (HasFatalFailure())
                return;
        }
}

} // namespace
} // namespace ostrel_drum_test
