// MonoNote sequencers driving synthesizer voices, against the same voices playing the same
// notes from a fixed list, in one run:
//
// - BM_MonoNoteVoices60s: a running master clock and eight MonoNotes (sixteen sixteenth steps
//   at 120 bpm, 12 of 16 gated at half length, intervals spread over an octave), each
//   driving one voice of existing nodes (a WaveOscilNode over a saw table made with
//   Waveform::createWithSamples, into an LpFilterNode, shaped by an EnvelopeNode, in a
//   PolyNode); 60 s at 48 kHz in 64-frame buffers (45000 cycles), one iteration.
// - BM_VoicesFromList60sReference: the same clock and voices, fed the note list the
//   sequencers produced (recorded once at set-up), without sequencers.
// - BM_MonoNoteRender8/<frames> and BM_GateSeqRender8Reference/<frames>: eight playing
//   MonoNotes (as above, their MIDI output emptied each cycle) against eight playing gate
//   sequencers, per cycle, the clock included on both sides.
//
// Each side runs through one out-of-line function, so callgrind counts exactly its
// instructions:
//
//   valgrind --tool=callgrind --toggle-collect='*monoBenchSeqRun*' ./bench_MonoNoteBench
//       --benchmark_filter='BM_MonoNoteVoices60s'
//   valgrind --tool=callgrind --toggle-collect='ostrel_module::MonoNote::render*' (same filter): the
//       sequencers alone
//   valgrind --tool=callgrind --toggle-collect='*monoBenchListRun*' ./bench_MonoNoteBench
//       --benchmark_filter='BM_VoicesFromList60sReference'
//   MONOBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*monoBenchRenderCycle*'
//       ./bench_MonoNoteBench --benchmark_filter='BM_MonoNoteRender8/64$' ('*monoBenchGateCycle*' for the
//       gate sequencers) and divide by the iteration count.
//
// At set-up the voice rig checks that the sequencers sent the expected number of notes and
// that the list run plays exactly those notes.

#include "base/ArrayList.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/MonoNote.h"
#include "node/EnvelopeNode.h"
#include "node/LpFilterNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include "BenchEngine.h"
#include "SeqBenchClock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint32_t kMonoBenchSeqs = 8;
constexpr uint32_t kMonoBenchFrames = 64;
constexpr uint32_t kMonoBenchCycles = 45000; // 60 s of 64-frame buffers at 48 kHz
constexpr uint32_t kMonoBenchTableLength = 2048;

void monoBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "MONOBENCH_ITERATIONS");
}

// One note of the list: the cycle and control frame it came in, the voice, on or off, note.
struct MonoBenchNote {
    uint32_t cycle;
    uint32_t frame;
    uint32_t voice;
    bool on;
    float note;
};

using MonoBenchClock = ostrel_bench::SeqBenchClock;

// Eight MonoNotes as the benchmark plays them, started (one stopped cycle takes the rate).
struct MonoBenchSeqs : MonoBenchClock {
    explicit MonoBenchSeqs(uint32_t frames) : MonoBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(MonoNote::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            MonoNote* m = prepare(MonoNote::create(e.mm), meta, 11 + k);
            m->setIntParam(MonoNote::kStepLengthMode, 1);
            m->setIntParam(MonoNote::kOctave, 3 + int32_t(k % 3));
            for (uint32_t i = 0; i < 16; ++i) {
                m->setIndexedFloatParam(MonoNote::kStepLen, i, 1.0f);
                m->setIndexedFloatParam(MonoNote::kGateLen, i, i % 4 == 3 ? 0.0f : 0.5f);
                m->setIndexedFloatParam(MonoNote::kStepValue, i, float((i * 5 + k) % 13) - 6.0f);
            }
            seqs.push_back(m);
            outs.push_back(m->getPortById(MonoNote::kMidiOutPortId)->getBuffer(e.ctx));
        }
        beginCycle(0);
        for (MonoNote* m : seqs)
            m->render(e.ctx);
        clock->start();
    }
    std::vector<MonoNote*> seqs;
    std::vector<MediaBuffer*> outs;
};

// One voice per sequencer: a saw table read by a WaveOscilNode at the played note, filtered,
// under an amplitude envelope, in a PolyNode of its own.
struct MonoBenchVoice {
    ostrel_node::PolyNode* poly = nullptr;
    ostrel_node::WaveOscilNode* osc = nullptr;
    MediaBufferAudio* out = nullptr;
};

struct MonoBenchVoices {
    MonoBenchVoices(ostrel_bench::BenchEngine& e, uint32_t frames)
    {
        std::vector<float> saw(kMonoBenchTableLength);
        for (uint32_t k = 0; k < kMonoBenchTableLength; ++k)
            saw[k] = 2.0f * float(k) / float(kMonoBenchTableLength) - 1.0f;
        auto* table = e.keep(ostrel_model::WaveTable::create(e.mm));
        auto* series = ostrel_model::WaveSeries::create(e.mm);
        series->setWaveformAt(ostrel_model::Waveform::createWithSamples(e.mm, saw.data(), kMonoBenchTableLength), 0);
        table->addSeries(series);
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            MonoBenchVoice v;
            v.poly = e.keep(ostrel_node::PolyNode::create(e.mm, nullptr));
            v.poly->setBuffer(e.audio(1, frames));
            ostrel_node::SynthNode* voice = ostrel_node::SynthNode::create(e.mm, nullptr, v.poly);
            auto* env = ostrel_node::EnvelopeNode::create(
                e.mm, nullptr, MediaBufferAudio::create(e.mm, MediaBuffer::kMediaAudio, 4, frames, 1),
                ostrel_node::Node::kAudioRate);
            env->setEngineContext(e.ctx);
            env->setAttack(0.005f);
            env->setDecay(0.1f);
            env->setSustain(0.6f);
            env->setRelease(0.05f);
            voice->setAmpEnvelope(env);
            v.osc = ostrel_node::WaveOscilNode::create(e.mm, nullptr, nullptr, nullptr, nullptr, nullptr);
            v.osc->setEngineContext(e.ctx);
            v.osc->setWaveTable(table);
            v.osc->setFixedPitch(1);
            voice->addModNode(v.osc);
            auto* lp = ostrel_node::LpFilterNode::create(e.mm, nullptr, v.osc, nullptr);
            lp->setCutoff(90.0f);
            lp->setResonance(0.3f);
            voice->setOutputNode(lp);
            v.out = e.audio(1, frames);
            voices.push_back(v);
        }
        mix = e.audio(1, frames);
    }
    void play(uint32_t k, MidiEvent* event, uint32_t frame)
    {
        MonoBenchVoice& v = voices[k];
        if (event->isNoteOn())
            v.osc->setFixedNote(event->getNumber());
        v.poly->handleNoteEvent(event, frame * ostrel_bench::SeqBenchClock::kControlRate);
    }
    void render(RenderContext* ctx, uint32_t frames)
    {
        float* m = ostrel_bench::channelOf(mix, 0);
        for (uint32_t i = 0; i < frames; ++i)
            m[i] = 0.0f;
        for (MonoBenchVoice& v : voices) {
            v.poly->render(ctx, v.out);
            const float* s = ostrel_bench::channelOf(v.out, 0);
            for (uint32_t i = 0; i < frames; ++i)
                m[i] += s[i];
        }
    }
    std::vector<MonoBenchVoice> voices;
    MediaBufferAudio* mix = nullptr;
};

struct MonoBenchVoiceRig : MonoBenchSeqs {
    MonoBenchVoiceRig() : MonoBenchSeqs(kMonoBenchFrames), voices(e, kMonoBenchFrames) {}

    __attribute__((noinline)) void monoBenchSeqRun(std::vector<MonoBenchNote>* keep)
    {
        for (uint32_t c = 0; c < kMonoBenchCycles; ++c) {
            beginCycle(1);
            for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
                seqs[k]->render(e.ctx);
                MediaBuffer* out = outs[k];
                for (uint32_t f = 0; f < e.ctx->getNumCtlFrames(); ++f)
                    for (MidiEvent* ev = out->getFirstEvent(f); ev; ev = ev->getNext())
                        if (ev->isNoteOn() || ev->isNoteOff()) {
                            voices.play(k, ev, f);
                            if (keep)
                                keep->push_back({c, f, k, ev->isNoteOn(), ev->getNumber()});
                        }
                out->releaseMidiEvents();
            }
            voices.render(e.ctx, kMonoBenchFrames);
            e.domain->drainAutoreleasePool();
        }
    }
    MonoBenchVoices voices;
};

// The voices alone, with the same clock, fed a note list.
struct MonoBenchListRig : MonoBenchClock {
    explicit MonoBenchListRig(const std::vector<MonoBenchNote>& list)
        : MonoBenchClock(kMonoBenchFrames), voices(e, kMonoBenchFrames), notes(list)
    {
        for (const MonoBenchNote& n : notes)
            events.push_back(e.keep(n.on ? MidiEvent::createNoteOn(e.mm, 0, n.note, 0.5f)
                                         : MidiEvent::createNoteOff(e.mm, 0, n.note, 0.5f)));
        beginCycle(0);
        clock->start();
    }
    __attribute__((noinline)) void monoBenchListRun()
    {
        size_t next = 0;
        for (uint32_t c = 0; c < kMonoBenchCycles; ++c) {
            beginCycle(1);
            for (; next < notes.size() && notes[next].cycle == c; ++next)
                voices.play(notes[next].voice, events[next], notes[next].frame);
            voices.render(e.ctx, kMonoBenchFrames);
            e.domain->drainAutoreleasePool();
        }
        played = next;
    }
    MonoBenchVoices voices;
    std::vector<MonoBenchNote> notes;
    std::vector<MidiEvent*> events;
    size_t played = 0;
};

// The sequencers' notes over the 60 s, recorded once for the reference.
const std::vector<MonoBenchNote>& monoBenchNoteList()
{
    static std::vector<MonoBenchNote> list = [] {
        std::vector<MonoBenchNote> out;
        MonoBenchVoiceRig rig;
        rig.monoBenchSeqRun(&out);
        // 480 steps a voice in 60 s, 12 of 16 gated: 360 notes each, on and off.
        if (out.size() < 2 * 350 * kMonoBenchSeqs) {
            std::fprintf(stderr, "MonoNoteBench: only %zu note events\n", out.size());
            std::abort();
        }
        return out;
    }();
    return list;
}

void BM_MonoNoteVoices60s(benchmark::State& state)
{
    MonoBenchVoiceRig rig;
    for (auto _ : state)
        rig.monoBenchSeqRun(nullptr);
    state.counters["cycles"] = double(kMonoBenchCycles);
}
BENCHMARK(BM_MonoNoteVoices60s)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VoicesFromList60sReference(benchmark::State& state)
{
    MonoBenchListRig rig(monoBenchNoteList());
    for (auto _ : state)
        rig.monoBenchListRun();
    if (rig.played != rig.notes.size())
        std::abort();
    state.counters["notes"] = double(rig.notes.size());
}
BENCHMARK(BM_VoicesFromList60sReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the render per cycle ---

struct MonoBenchRenderRig : MonoBenchSeqs {
    explicit MonoBenchRenderRig(uint32_t frames) : MonoBenchSeqs(frames)
    {
        for (int i = 0; i < 20; ++i)
            monoBenchRenderCycle();
        for (MonoNote* m : seqs)
            if (m->getPlaying() != 1)
                std::abort();
    }
    __attribute__((noinline)) void monoBenchRenderCycle()
    {
        beginCycle(1);
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            seqs[k]->render(e.ctx);
            outs[k]->releaseMidiEvents();
        }
        e.domain->drainAutoreleasePool();
    }
};

struct MonoBenchGateRig : MonoBenchClock {
    explicit MonoBenchGateRig(uint32_t frames) : MonoBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(GateSeq::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k)
            seqs.push_back(prepare(GateSeq::create(e.mm), meta, 11 + k));
        beginCycle(0);
        for (GateSeq* g : seqs)
            g->render(e.ctx);
        clock->start();
        for (int i = 0; i < 20; ++i)
            monoBenchGateCycle();
    }
    __attribute__((noinline)) void monoBenchGateCycle()
    {
        beginCycle(1);
        for (GateSeq* g : seqs)
            g->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    std::vector<GateSeq*> seqs;
};

void BM_MonoNoteRender8(benchmark::State& state)
{
    MonoBenchRenderRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.monoBenchRenderCycle();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MonoNoteRender8)->Arg(64)->Arg(1024)->Apply(monoBenchIterations);

void BM_GateSeqRender8Reference(benchmark::State& state)
{
    MonoBenchGateRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.monoBenchGateCycle();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GateSeqRender8Reference)->Arg(64)->Arg(1024)->Apply(monoBenchIterations);

} // namespace
