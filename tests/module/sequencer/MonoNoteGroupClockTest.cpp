// A MonoNote and its master clock in a real stack, rendered by the group's own pass at 64 and
// 1024 frames a cycle (120 bpm, 48 kHz, control rate 8: a sixteenth is 750 control frames, so
// every step starts exactly on a control frame). The steps' note-ons land on their grid frames
// with no tolerance, and a stop inside a gate ends the sounding note at the stop's frame.

#include "module/sequencer/MonoNoteFixture.h"

#include "base/Command.h"
#include "base/String.h"
#include "model/session/Group.h"
#include "module/midi/GrooveClock.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_mono_test {
namespace {

class MonoNoteGroupClockTest : public MonoNoteTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        bufferFrames = GetParam();
        MonoNoteTest::SetUp();
        mono = makeMono(0.5f);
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
        mono->setGroup(nullptr);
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
        MediaBuffer* out = mono->getPortById(M::kMidiOutPortId)->getBuffer(ctx);
        const uint32_t frames = ctx->getNumCtlFrames();
        for (uint32_t f = 0; f < frames; ++f)
            for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                sent[mono].emplace_back(base + f, e->getType(), e->getChannel(), e->getData1(), e->getData2());
        out->releaseMidiEvents();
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

    MonoNote* mono = nullptr;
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

TEST_P(MonoNoteGroupClockTest, AStopBetweenCyclesEndsTheSoundingNoteAtTheStopFrame) { stopInsideAGate(false); }

TEST_P(MonoNoteGroupClockTest, AStopRequestEndsTheSoundingNoteAtTheStopFrame) { stopInsideAGate(true); }

INSTANTIATE_TEST_SUITE_P(Buffers, MonoNoteGroupClockTest, ::testing::Values(64u, 1024u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Frames" + std::to_string(info.param);
                         });

} // namespace
} // namespace ostrel_mono_test
