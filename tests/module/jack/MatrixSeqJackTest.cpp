// The matrix arpeggiator on a real JACK server (dummy driver, 48 kHz, control rate 8): a
// master clock at 120 bpm drives a matrix sequencer set up as the catalogue's arpeggiator (row
// s alone on step s, the held chord sorted into the rows and the sequence trimmed to it, the
// sequence running while keys are held); a JACK client of the test's own holds a C major chord
// on its MIDI In, and its MIDI Out reaches jack_midi_dump through a MidiOut. Everything runs
// with the server freewheeling; frames are counted from the writer's first cycle.

#include "MidiJackRig.h"

#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/MidiOut.h"
#include "module/sequencer/MatrixSeq.h"
#include "support/JackMidiDump.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using ostrel_base::Domain;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GrooveClock;
using ostrel_module::MatrixSeq;
using ostrel_test::DumpedMidi;
using X = MatrixSeq;

constexpr uint64_t kMatrixJackStep = 6000; // a sixteenth at 120 bpm, 48 kHz
constexpr uint64_t kMatrixJackTail = 48000;

struct MatrixJackCycle {
    ostrel_model::AppEngine* engine = nullptr;
    jack_client_t* jack = nullptr;
    ostrel_test::JackMidiWriter* writer = nullptr;
    GrooveClock* clock = nullptr;
    std::vector<ostrel_model::StandardModule*> chain;
    std::atomic<uint32_t> cycles{0};
    bool missed = false;

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<MatrixJackCycle*>(context);
        const int64_t origin = self->writer->getOrigin();
        if (origin < 0)
            return;
        const uint32_t n = self->cycles.load(std::memory_order_relaxed);
        const uint64_t frame = uint64_t(uint32_t(jack_last_frame_time(self->jack) - uint32_t(origin)));
        if (frame != uint64_t(n) * nframes)
            self->missed = true;
        Domain::setCurrentDomain(self->engine);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        if (n == 0)
            self->clock->start();
        ctx->beginSession(self->clock->isRunning(), 120.0f, self->clock->getCurrentBeat(), 4);
        self->clock->render(ctx);
        ostrel_test::MidiJackRig::renderChain(ctx, self->chain);
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

bool matrixJackIsOn(const DumpedMidi& d) { return d.bytes.size() == 3 && (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0; }
bool matrixJackIsOff(const DumpedMidi& d)
{
    return d.bytes.size() == 3 && ((d.bytes[0] & 0xF0) == 0x80 || ((d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] == 0));
}

class MatrixSeqJackTest : public ostrel_test::JackRigTest<::testing::Test> {
protected:
    void SetUp() override { startServer({"jackd", "jack_midi_dump", "jack_lsp", "jack_freewheel"}); }
};

TEST_F(MatrixSeqJackTest, TheArpeggiatorPlaysAHeldChordUpwardAndStopsWithTheKeys)
{
    ostrel_test::JackMidiWriter writer{32};
    ostrel_test::MidiJackRig rig("ostrel-matrixarp");
    ASSERT_TRUE(writer.open("ostrelmatrixwriter") && rig.setUp(writer.portName, true));
    Domain::setCurrentDomain(rig.engine);
    GrooveClock* clock = rig.add<GrooveClock>();
    clock->setMasterClock(1);
    clock->updateBeatsPerFrame();
    MatrixSeq* arp = rig.add<MatrixSeq>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    // The catalogue's arpeggiator, in sixteenths, each press starting from the lowest note.
    arp->setIntParam(X::kStepLengthMode, 1);
    for (uint32_t s = 0; s < 16; ++s) {
        arp->setIndexedFloatParam(X::kStepLen, s, 1.0f);
        arp->setIndexedFloatParam(X::kGateLen, s, 0.5f);
        arp->setIndexedIntParam(X::kPitchBitMap, s, s < 12 ? int32_t(1u << s) : 0);
    }
    for (uint32_t r = 0; r < X::kRows; ++r)
        arp->setIndexedIntParam(X::kBaseNoteNumber, r, int32_t(60 + r));
    arp->setIntParam(X::kOctave, 4);
    arp->setIntParam(X::kEndStep, 11);
    arp->setIntParam(X::kMidiTranspose, 6);
    arp->setIntParam(X::kPlayMode, 8);
    arp->setIntParam(X::kAutoReset, 1);
    rig.link(arp->getPortById(X::kClockInPortId), clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
    rig.link(arp->getPortById(X::kMidiInPortId), rig.fromSource);
    rig.link(arp->getPortById(X::kMidiOutPortId), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);
    rig.engine->drainAutoreleasePool();
    MatrixJackCycle cycle;
    cycle.engine = rig.engine;
    cycle.jack = rig.jack->handle();
    cycle.writer = &writer;
    cycle.clock = clock;
    cycle.chain = {arp, out};

    // The chord pressed out of order a step in, released after eight steps.
    const uint64_t press = kMatrixJackStep + 1000;
    const uint64_t release = press + 8 * kMatrixJackStep;
    Domain::setCurrentDomain(nullptr);
    writer.schedule({{press, {0x90, 64, 100}},
                     {press + 1, {0x90, 60, 100}},
                     {press + 2, {0x90, 67, 100}},
                     {release, {0x80, 60, 0}},
                     {release + 1, {0x80, 64, 0}},
                     {release + 2, {0x80, 67, 0}}});
    writer.arm();
    const uint64_t frames = release + 6 * kMatrixJackStep;
    const uint32_t needed = uint32_t((frames + kMatrixJackTail) / rig.period + 1);
    const bool ran = rig.freewheel(
        &MatrixJackCycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; },
        60000);
    EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
    EXPECT_FALSE(cycle.missed) << "the engine missed a cycle";
    const std::vector<DumpedMidi> got = rig.stopMonitor();
    rig.jack->setProcessHook(nullptr, nullptr);
    writer.close();
    Domain::setCurrentDomain(rig.engine);

    std::vector<const DumpedMidi*> ons;
    size_t offs = 0;
    for (const DumpedMidi& d : got) {
        if (matrixJackIsOn(d))
            ons.push_back(&d);
        offs += matrixJackIsOff(d) ? 1 : 0;
    }
    // Eight steps held: the chord upward, again and again, a step apart.
    ASSERT_GE(ons.size(), 8u);
    EXPECT_LE(ons.size(), 9u) << "nothing plays once the keys are up";
    const uint8_t upward[3] = {60, 64, 67};
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(upward[k % 3], ons[k]->bytes[1]) << k;
    // The first note sounds at the press; the steps after it keep to the clock's grid, which
    // lies within a control frame of the press.
    EXPECT_NEAR(double(kMatrixJackStep), double(ons[1]->frame - ons[0]->frame), 8.0);
    for (size_t k = 1; k < 8; ++k)
        EXPECT_EQ((k - 1) * kMatrixJackStep, ons[k]->frame - ons[1]->frame) << k;
    EXPECT_EQ(ons.size(), offs) << "every note ends";
}

} // namespace
