// MonoNote end to end on a real JACK server (dummy driver, 48 kHz): a master clock at 120 bpm
// and a MonoNote of sixteenths with GateLen 0.5 on every step, into a MidiOut, the master
// patchbay's destination port and jack_midi_dump (absolute frames). The server freewheels
// while the modules render in its process callback, so every time is read from the frames.
// The notes must fall on the grid without drift and be the same at every period.

#include "MidiJackRig.h"

#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/MidiOut.h"
#include "module/sequencer/MonoNote.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;
using ostrel_test::DumpedMidi;

// The clock, the sequencer and the MIDI output in stack order, the patchbay around them. The
// clock starts at the third counted cycle, once the server surely freewheels.
struct MonoJackCycle {
    ostrel_model::AppEngine* engine = nullptr;
    GrooveClock* clock = nullptr;
    std::vector<ostrel_model::StandardModule*> chain;
    std::atomic<bool> go{false};
    std::atomic<uint32_t> cycles{0};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<MonoJackCycle*>(context);
        Domain::setCurrentDomain(self->engine);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        const bool counting = self->go.load(std::memory_order_acquire);
        const uint32_t n = self->cycles.load(std::memory_order_relaxed);
        if (counting && n == 2)
            self->clock->start();
        ctx->beginSession(self->clock->isRunning(), 120.0f, self->clock->getCurrentBeat(), 4);
        self->clock->render(ctx);
        ostrel_test::MidiJackRig::renderChain(ctx, self->chain);
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        if (counting)
            self->cycles.fetch_add(1, std::memory_order_release);
    }
};

// The MIDI the monitor saw at `period`, frames counted from the first note-on; empty when the
// server could not run at that period (the test then skips).
std::vector<DumpedMidi> monoJackRun(uint32_t period, std::string* skip)
{
    ostrel_test::JackServer server;
    std::string why;
    if (!server.start(&why, {"-p", std::to_string(period)})) {
        *skip = why;
        return {};
    }
    ostrel_test::MidiJackRig rig("ostrel-mono");
    if (!rig.setUp("", true) || rig.period != period) {
        *skip = "no rig at period " + std::to_string(period);
        return {};
    }
    Domain::setCurrentDomain(rig.engine);
    GrooveClock* clock = rig.add<GrooveClock>();
    clock->setMasterClock(1);
    clock->updateBeatsPerFrame();
    MonoNote* mono = rig.add<MonoNote>();
    auto* out = rig.add<ostrel_module::MidiOut>();
    mono->setIntParam(MonoNote::kStepLengthMode, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        mono->setIndexedFloatParam(MonoNote::kStepLen, i, 1.0f);
        mono->setIndexedFloatParam(MonoNote::kGateLen, i, 0.5f);
        mono->setIndexedFloatParam(MonoNote::kStepValue, i, float(i % 7));
    }
    rig.link(mono->getPortById(MonoNote::kClockInPortId), clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
    rig.link(mono->getPortById(MonoNote::kMidiOutPortId), out->getPortById(191));
    rig.link(out->getPortById(188), rig.toMonitor);
    rig.engine->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);

    MonoJackCycle cycle;
    cycle.engine = rig.engine;
    cycle.clock = clock;
    cycle.chain = {mono, out};
    // 201 sixteenths of 6000 frames, and a little.
    const uint32_t needed = (202 * 6000) / period + 4;
    const bool ran = rig.freewheel(
        &MonoJackCycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; }, 120000,
        [&] {
            rig.waitCycles(16);
            cycle.go.store(true, std::memory_order_release);
        });
    EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
    rig.jack->setProcessHook(nullptr, nullptr);
    std::vector<DumpedMidi> dumped = rig.stopMonitor();
    uint64_t first = 0;
    bool found = false;
    for (const DumpedMidi& d : dumped)
        if (!found && d.bytes.size() == 3 && (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0) {
            first = d.frame;
            found = true;
        }
    std::vector<DumpedMidi> rel;
    for (DumpedMidi d : dumped)
        if (found && d.frame >= first && d.frame - first < 200 * 6000) {
            d.frame -= first;
            rel.push_back(d);
        }
    return rel;
}

TEST(MonoNoteJackTest, SixteenthsOnTheGridWithoutDriftAtEveryPeriod)
{
    for (const char* tool : {"jackd", "jack_midi_dump", "jack_lsp", "jack_freewheel"})
        if (!ostrel_test::haveProgram(tool))
            OSTREL_JACK_UNAVAILABLE(std::string(tool) + " is not installed (package jackd2)");
    std::map<uint32_t, std::vector<DumpedMidi>> runs;
    for (uint32_t period : {64u, 1024u, 2048u}) {
        SCOPED_TRACE("period " + std::to_string(period));
        std::string skip;
        std::vector<DumpedMidi> got = monoJackRun(period, &skip);
        if (!skip.empty())
            OSTREL_JACK_UNAVAILABLE(skip);
        std::vector<uint64_t> ons, offs;
        for (const DumpedMidi& d : got) {
            ASSERT_EQ(3u, d.bytes.size());
            const bool on = (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0;
            (on ? ons : offs).push_back(d.frame);
        }
        ASSERT_EQ(200u, ons.size());
        ASSERT_GE(offs.size(), 200u);
        for (uint32_t k = 0; k < 200; ++k) {
            EXPECT_NEAR(double(k) * 6000.0, double(ons[k]), 8.0) << k;
            EXPECT_NEAR(3000.0, double(offs[k]) - double(ons[k]), 8.0) << k;
        }
        EXPECT_NEAR(1194000.0, double(ons[199]), 8.0);
        runs[period] = got;
    }
    auto same = [](const std::vector<DumpedMidi>& a, const std::vector<DumpedMidi>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].frame != b[i].frame || a[i].bytes != b[i].bytes)
                return false;
        return true;
    };
    EXPECT_TRUE(same(runs[64], runs[1024]));
    EXPECT_TRUE(same(runs[64], runs[2048]));
}

} // namespace
