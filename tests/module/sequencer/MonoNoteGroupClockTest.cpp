// A MonoNote and its master clock in a real stack, rendered by the group's own pass at 64 and
// 1024 frames a cycle (120 bpm, 48 kHz, control rate 8: a sixteenth is 750 control frames, so
// every step starts exactly on a control frame). The steps' note-ons land on their grid frames
// with no tolerance, and a stop inside a gate ends the sounding note at the stop's frame.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/Command.h"
#include "base/String.h"
#include "model/framework/Patchbay.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_mono_test {
namespace {

class MonoNoteGroupClockTest : public MonoNoteTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        bufferFrames = GetParam();
        MonoNoteTest::SetUp();
        mono = makeMono(0.5f);
        seqs.push_back(mono);
        group = ostrel_model::Group::create(mm, ostrel_base::String::create(mm, "Stack 1"));
        group->retain();
        for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(clock),
                                                static_cast<ostrel_model::StandardModule*>(mono)}) {
            group->addModule(m, -1);
            m->setProductionFlag(1);
        }
        group->setEngineContext(ctx);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        clock->setGroup(nullptr);
        for (MonoNote* m : seqs)
            m->setGroup(nullptr);
        group->release();
        MonoNoteTest::TearDown();
    }

    // One cycle of the session's pass over the stack: the clock, then the MonoNote, as the
    // group renders them; what MonoNote sent is kept at its absolute control frame.
    void groupCycle()
    {
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        group->render(ctx);
        const uint32_t frames = ctx->getNumCtlFrames();
        for (MonoNote* m : seqs) {
            MediaBuffer* out = m->getPortById(M::kMidiOutPortId)->getBuffer(ctx);
            for (uint32_t f = 0; f < frames; ++f)
                for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                    sent[m].emplace_back(base + f, e->getType(), e->getChannel(), e->getData1(), e->getData2());
            out->releaseMidiEvents();
        }
        base += frames;
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    void groupRunTo(uint64_t frame)
    {
        while (base < frame)
            groupCycle();
    }
    // A stopped cycle, then the clock starts: the first step plays at the next cycle's first
    // frame, which is returned.
    uint64_t groupStart()
    {
        groupCycle();
        clock->start();
        return base;
    }

    void stopInsideAGate(bool request);

    // A second MonoNote in the stack, set up as the first, its step values and gates varied.
    MonoNote* addSeq(const char* name)
    {
        MonoNote* m = makeMono(0.5f, name);
        group->addModule(m, -1);
        m->setProductionFlag(1);
        seqs.push_back(m);
        engine->drainAutoreleasePool();
        return m;
    }

    MonoNote* mono = nullptr;
    std::vector<MonoNote*> seqs;
    ostrel_model::Group* group = nullptr;
};

TEST_P(MonoNoteGroupClockTest, EveryStepsNoteOnLandsOnItsGridFrame)
{
    const uint64_t first = groupStart();
    groupRunTo(first + 33 * kMonoStepFrames);
    const std::vector<MonoOut> ons = ofType(mono, MidiEvent::kNoteOn);
    const std::vector<MonoOut> offs = ofType(mono, MidiEvent::kNoteOff);
    ASSERT_GE(ons.size(), 33u);
    ASSERT_GE(offs.size(), 32u);
    for (size_t k = 0; k < 33; ++k) {
        EXPECT_EQ(first + kMonoStepFrames * k, std::get<0>(ons[k])) << "step " << k;
        // Half a step of gate: the note ends exactly half way to the next step.
        if (k < 32) {
            EXPECT_EQ(first + kMonoStepFrames * k + kMonoStepFrames / 2, std::get<0>(offs[k])) << "step " << k;
        }
    }
}

// Stop while a step's gate is open: between two cycles (the transport bar's stop), or by a stop
// request that the clock takes at the start of its next render.
void MonoNoteGroupClockTest::stopInsideAGate(bool request)
{
    const uint64_t first = groupStart();
    // Inside the fourth step's gate (its note sounds from 2250 to 2625 after the start).
    const uint64_t stopAt = first + 3 * kMonoStepFrames + 54;
    groupRunTo(stopAt);
    ASSERT_EQ(stopAt, base) << "the stop falls on a cycle boundary";
    const std::vector<MonoOut> before = ofType(mono, MidiEvent::kNoteOn);
    ASSERT_EQ(4u, before.size());
    ASSERT_EQ(3u, ofType(mono, MidiEvent::kNoteOff).size()) << "the fourth note sounds at the stop";
    const MonoOut sounding = before.back();
    if (request)
        clock->handleEvent(ostrel_base::Command::create(mm, clock->getEntityId(), clock->getEntityId(),
                                                        ostrel_module::GrooveClock::kStopRequest, 0),
                           nullptr, nullptr);
    else
        clock->stop();
    for (int c = 0; c < 4; ++c)
        groupCycle();
    EXPECT_EQ(0u, clock->isRunning());
    const std::vector<MonoOut> offs = ofType(mono, MidiEvent::kNoteOff);
    ASSERT_EQ(4u, offs.size()) << "one note-off for the sounding note, and only one";
    EXPECT_EQ(stopAt, std::get<0>(offs.back())) << "at the stop's frame";
    EXPECT_EQ(std::get<2>(sounding), std::get<2>(offs.back())) << "its channel";
    EXPECT_EQ(std::get<3>(sounding), std::get<3>(offs.back())) << "its pitch";
    EXPECT_EQ(4u, ofType(mono, MidiEvent::kNoteOn).size()) << "nothing starts after the stop";
}

// In a stack an input with nothing connected reads the stack's silence: a sequencer takes it as
// no input, which must play exactly as inputs connected to a source of zeros do (legato on, as
// by default, with the notes moving from step to step).
TEST_P(MonoNoteGroupClockTest, UnconnectedInputsPlayAsInputsHoldingZero)
{
    // The stack in a session: the session's patchbay holds the silence unconnected inputs read.
    ostrel_model::Session* session = ostrel_model::Session::create(mm, ostrel_base::String::create(mm, "Session"));
    session->retain();
    ostrel_model::Patchbay* bay =
        ostrel_model::Patchbay::create(mm, 61, ctx, nullptr, ostrel_model::Patchbay::kLevelSession);
    bay->setupZeroedPortsAndBuffers();
    session->setPatchbay(bay);
    session->insertGroup(group, -1);
    struct Detach {
        ostrel_model::Session* s;
        ostrel_model::Group* g;
        ~Detach()
        {
            s->detachGroup(g);
            s->release();
        }
    } detach{session, group};
    MonoNote* fed = addSeq("Fed");
    for (MonoNote* m : seqs) {
        m->setIntParam(M::kLegatoMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            m->setIndexedFloatParam(M::kStepValue, i, float(int32_t(i * 5 % 12) - 4));
            m->setIndexedFloatParam(M::kGateLen, i, i % 4 == 3 ? 1.0f : 0.5f);
        }
    }
    Port* interval = mono->getPortById(M::kIntervalInPortId);
    ASSERT_TRUE(interval->readsSilence());
    ASSERT_NE(nullptr, interval->getBuffer(ctx)) << "the stack hands an unconnected input its silence";
    for (uint32_t port : {M::kIntervalInPortId, M::kVelocityInPortId}) {
        float* zeros = cvSource(fed, port);
        std::fill(zeros, zeros + ctx->getCtlBufferSize(), 0.0f);
        ASSERT_FALSE(fed->getPortById(port)->readsSilence());
    }
    const uint64_t first = groupStart();
    while (base < first + 20 * kMonoStepFrames) {
        groupCycle();
        const uint32_t frames = ctx->getNumCtlFrames();
        for (uint32_t port : {M::kIntervalOutPortId, M::kGateOutPortId, M::kVelocityOutPortId}) {
            const float* a = outCv(mono, port);
            const float* b = outCv(fed, port);
            ASSERT_EQ(std::vector<float>(a, a + frames), std::vector<float>(b, b + frames)) << port << " at " << base;
        }
    }
    EXPECT_GE(ofType(mono, MidiEvent::kNoteOn).size(), 20u);
    EXPECT_EQ(sent[fed], sent[mono]);
}

TEST_P(MonoNoteGroupClockTest, AStopBetweenCyclesEndsTheSoundingNoteAtTheStopFrame) { stopInsideAGate(false); }

TEST_P(MonoNoteGroupClockTest, AStopRequestEndsTheSoundingNoteAtTheStopFrame) { stopInsideAGate(true); }

INSTANTIATE_TEST_SUITE_P(Buffers, MonoNoteGroupClockTest, ::testing::Values(64u, 1024u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Frames" + std::to_string(info.param);
                         });

} // namespace
} // namespace ostrel_mono_test
