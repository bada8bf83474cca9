// The matrix sequencer's render against the note sequencers that play the same notes, in one
// run, the master clock running (sixteenth steps at 120 bpm, 48 kHz, control rate 8):
//
// - BM_MatrixSeqChords/<frames>: eight matrix sequencers, twelve rows on 60 to 71, legato,
//   tied steps (GateLen 1) whose masks change every step, so rows start and end on each.
// - BM_PolyNoteChordsReference/<frames>: eight PolyNotes playing the same note sets (note n on
//   index n at Octave 4), legato, tied.
// - BM_MatrixSeqNoGate/<frames> and BM_MonoNoteNoGateReference/<frames>: eight of each with
//   GateLen 0 everywhere: the step machinery runs, no gate edge ever comes.
//
// Each side runs through one out-of-line function, so callgrind counts exactly its
// instructions:
//
//   MATRIXBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*matrixBenchCycle*'
//       ./bench_MatrixSeqBench --benchmark_filter='BM_MatrixSeqChords/64$'
//   (the same with BM_PolyNoteChordsReference, BM_MatrixSeqNoGate, BM_MonoNoteNoGateReference)
//   and divide by the iteration count.
//
// At set-up each rig checks that its sequencers play (and the chord rigs that they send notes).

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/sequencer/MatrixSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PolyNote.h"

#include "BenchEngine.h"
#include "SeqBenchClock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_module::MatrixSeq;
using ostrel_module::MonoNote;
using ostrel_module::NoteSequencer;
using ostrel_module::PolyNote;

constexpr uint32_t kMatrixBenchSeqs = 8;
constexpr uint32_t kMatrixBenchSteps = 16;

void matrixBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "MATRIXBENCH_ITERATIONS");
}

// The rows step s of sequencer k sounds: three to six of the twelve, changing every step.
uint32_t matrixBenchMask(uint32_t k, uint32_t s)
{
    const uint32_t masks[4] = {0b000100100101, 0b001001001010, 0b010010010100, 0b100000101001};
    return masks[(s + k) % 4] | (1u << ((s * 5 + k) % 12));
}

// Eight sequencers of one class set up by `configure`, started, rendered per cycle.
template <class T>
struct MatrixBenchRig : ostrel_bench::SeqBenchClock {
    template <class Configure>
    MatrixBenchRig(uint32_t frames, Configure configure) : SeqBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(T::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kMatrixBenchSeqs; ++k) {
            T* m = prepare(T::create(e.mm), meta, 11 + k);
            m->setIntParam(NoteSequencer::kStepLengthMode, 1);
            m->setIntParam(NoteSequencer::kOctave, 4);
            for (uint32_t s = 0; s < kMatrixBenchSteps; ++s)
                m->setIndexedFloatParam(NoteSequencer::kStepLen, s, 1.0f);
            configure(m, k);
            seqs.push_back(m);
            outs.push_back(m->getPortById(T::kMidiOutPortId)->getBuffer(e.ctx));
        }
        beginCycle(0);
        for (T* m : seqs)
            m->render(e.ctx);
        clock->start();
        for (int i = 0; i < 2000; ++i)
            matrixBenchCycle();
        for (T* m : seqs)
            if (m->getPlaying() != 1)
                std::abort();
    }
    __attribute__((noinline)) void matrixBenchCycle()
    {
        beginCycle(1);
        for (uint32_t k = 0; k < kMatrixBenchSeqs; ++k) {
            seqs[k]->render(e.ctx);
            for (uint32_t f = 0; f < e.ctx->getNumCtlFrames(); ++f)
                for (MidiEvent* ev = outs[k]->getFirstEvent(f); ev; ev = ev->getNext())
                    ++sent;
            outs[k]->releaseMidiEvents();
        }
        e.domain->drainAutoreleasePool();
    }
    std::vector<T*> seqs;
    std::vector<MediaBuffer*> outs;
    uint64_t sent = 0;
};

void matrixChords(MatrixSeq* m, uint32_t k)
{
    for (uint32_t r = 0; r < MatrixSeq::kRows; ++r)
        m->setIndexedIntParam(MatrixSeq::kBaseNoteNumber, r, int32_t(60 + r));
    m->setIntParam(MatrixSeq::kLegatoMode, 1);
    for (uint32_t s = 0; s < kMatrixBenchSteps; ++s) {
        m->setIndexedFloatParam(NoteSequencer::kGateLen, s, 1.0f);
        m->setIndexedIntParam(MatrixSeq::kPitchBitMap, s, int32_t(matrixBenchMask(k, s)));
    }
}

void polyChords(PolyNote* p, uint32_t k)
{
    p->setIntParam(PolyNote::kLegatoMode, 1);
    for (uint32_t s = 0; s < kMatrixBenchSteps; ++s) {
        p->setIndexedFloatParam(NoteSequencer::kGateLen, s, 1.0f);
        // Note n is bit n of the set: rows 60 to 71 are bits 28 to 31 of word 1 and 0 to 7 of
        // word 2.
        const uint64_t notes = uint64_t(matrixBenchMask(k, s)) << 28;
        p->setIndexedIntParam(PolyNote::kPitchBitMap2, s, int32_t(uint32_t(notes)));
        p->setIndexedIntParam(PolyNote::kPitchBitMap3, s, int32_t(uint32_t(notes >> 32)));
    }
}

template <class T>
void noGate(T* m, uint32_t)
{
    for (uint32_t s = 0; s < kMatrixBenchSteps; ++s)
        m->setIndexedFloatParam(NoteSequencer::kGateLen, s, 0.0f);
}

template <class T, class Configure>
void runRig(benchmark::State& state, Configure configure, bool expectNotes)
{
    MatrixBenchRig<T> rig(uint32_t(state.range(0)), configure);
    if (expectNotes && rig.sent == 0)
        std::abort();
    for (auto _ : state)
        rig.matrixBenchCycle();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["notes"] = double(rig.sent);
}

void BM_MatrixSeqChords(benchmark::State& state) { runRig<MatrixSeq>(state, matrixChords, true); }
BENCHMARK(BM_MatrixSeqChords)->Arg(64)->Arg(1024)->Apply(matrixBenchIterations);

void BM_PolyNoteChordsReference(benchmark::State& state) { runRig<PolyNote>(state, polyChords, true); }
BENCHMARK(BM_PolyNoteChordsReference)->Arg(64)->Arg(1024)->Apply(matrixBenchIterations);

void BM_MatrixSeqNoGate(benchmark::State& state) { runRig<MatrixSeq>(state, noGate<MatrixSeq>, false); }
BENCHMARK(BM_MatrixSeqNoGate)->Arg(64)->Arg(1024)->Apply(matrixBenchIterations);

void BM_MonoNoteNoGateReference(benchmark::State& state) { runRig<MonoNote>(state, noGate<MonoNote>, false); }
BENCHMARK(BM_MonoNoteNoGateReference)->Arg(64)->Arg(1024)->Apply(matrixBenchIterations);

} // namespace
