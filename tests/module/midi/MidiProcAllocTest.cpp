// Steady render cycles of every MIDI processor and generator take nothing from the general
// heap, lock nothing and make no system call: event copies, note-offs and tracker records come
// from the engine's pools.

#include "module/midi/ProcFixture.h"

#include "module/midi/CtlGenerators.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiSwitch.h"
#include "module/midi/MidiToCtl.h"
#include "module/midi/NoteGen.h"
#include "module/midi/NoteProcessor.h"
#include "module/midi/NoteQuantizers.h"
#include "support/AllocCounter.h"

namespace ostrel_proc_test::alloc {
namespace {

using namespace ostrel_module;

class ProcAllocTest : public ProcTest {
protected:
    // Notes on and off, controllers and bend in every frame; the CV inputs move every frame.
    void fill(uint32_t pass)
    {
        clearMidi();
        for (uint32_t f = 0; f < kProcCtlFrames; ++f) {
            addMidi(f, on(f % 4, float(40 + f), 0.6f));
            addMidi(f, cc(f % 4, 1 + f % 4, float(f) / 64.0f));
            addMidi(f, MidiEvent::createPitchWheel(mm(), 0, float(f) / 64.0f - 0.5f));
            addMidi(f, off(f % 4, float(40 + f)));
        }
        for (uint32_t k = 0; k < 5; ++k)
            for (uint32_t i = 0; i < kProcCtlFrames; ++i)
                cv(k)[i] = (i + pass) % 7 > 3 ? 1.0f : float(i % 13) / 13.0f;
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            clock()[i] = double(pass * kProcCtlFrames + i) / 16.0;
    }
};

TEST_F(ProcAllocTest, SteadyCyclesTakeNothingFromTheGeneralHeap)
{
    std::vector<ostrel_model::StandardModule*> all = {
        make<KestScale>(),   make<NoteQuantizer>(), make<ProgQuantizer>(), make<NoteProcessor>(),
        make<NoteFilter>(),  make<MidiFilter>(),    make<MidiSwitch>(),    make<NoteGen>(),
        make<CcGen>(),       make<NrpnGen>(),       make<PitchBender>(),   make<MidiToCtl>(),
    };
    for (auto* m : all) {
        for (uint32_t k = 0; k < 4; ++k)
            if (Port* p = m->getPort(Port::kTypeMidi, Port::kDirInput, k))
                link(p, midiSrc[k]);
        for (uint32_t k = 0; k < 5; ++k)
            if (Port* p = m->getPort(Port::kTypeCv, Port::kDirInput, k))
                link(p, cvSrc[k]);
        if (Port* p = m->getPort(Port::kTypeClock, Port::kDirInput, 0))
            link(p, clockSrc);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        all[8]->setIndexedIntParam(CtlGenBase::kMuteParam, k, 0);
        all[9]->setIndexedIntParam(CtlGenBase::kMuteParam, k, 0);
    }
    all[0]->setIntParam(KestScale::kModeParam, 1);
    all[1]->setIntParam(NoteQuantizer::kQuantizeModeParam, 2);
    all[3]->setFloatParam(NoteProcessor::kPitchRandomParam, 5);
    all[3]->setIntParam(NoteProcessor::kProbabilityParam, 70);
    all[6]->setIntParam(MidiSwitch::kBeatLengthParam, 1);
    // The per-event trace lines are formatted into the engine's log ring there; the test's
    // own log capture is not part of the render path.
    disp.domain->setLogLevel(ostrel_base::kLogError);
    // Between cycles the pools are topped up as the dispatcher tops up the engine's: without
    // it, whether a counted cycle meets a pool's last free block would depend on what every
    // other object of the run took from the pools of its size.
    for (uint32_t pass = 0; pass < 6; ++pass) {
        fill(pass);
        for (auto* m : all)
            cycle({m});
        disp.domain->drainAutoreleasePool();
        mm()->topUpPools();
    }
    for (auto* m : all) {
        SCOPED_TRACE(m->getTypeCode());
        fill(7);
        mm()->topUpPools();
        ostrel_test::AllocCounter counter;
        cycle({m});
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
}

} // namespace
} // namespace ostrel_proc_test::alloc
