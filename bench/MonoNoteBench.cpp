// MonoNote sequencers driving synthesizer voices, against the same voices playing the same
// notes from a fixed list, in one run:
//
// - BM_MonoNoteVoices60s: a running master clock and eight MonoNotes (sixteen sixteenth steps
//   at 120 bpm, 12 of 16 gated at half length, intervals spread over an octave), each
//   driving one voice of existing nodes (a WaveOscilNode over a saw table made with
//   Waveform::createWithSamples, into an LpFilterNode, shaped by an EnvelopeNode, in a
//   PolyNode whose owner starts and releases the envelope, as a synthesizer module does);
//   notes start at their control frame; 60 s at 48 kHz in 64-frame buffers (45000 cycles),
//   one iteration. Set-up checks that the voices sound.
// - BM_VoicesFromList60sReference: the same clock and voices, fed the note list the
//   sequencers produced (recorded once at set-up), without sequencers.
// - BM_HandVoicesFromList60sReference: the same note list on the same voices written as plain
//   loops (table saw, ladder low-pass, linear envelope): what the voices' share compares with.
// - BM_MonoNoteRender8/<frames> and BM_GateSeqRender8Reference/<frames>: eight playing
//   MonoNotes (as above, their MIDI output emptied each cycle) against eight playing gate
//   sequencers, per cycle, the clock included on both sides.
// - BM_NoteKindRender8<kind>/<frames>: the other note sequencer kinds (ChordSeq, PolyNote,
//   DrumSeq) measured the same way.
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
//   valgrind --tool=callgrind --toggle-collect='*monoBenchHandRun*' ./bench_MonoNoteBench
//       --benchmark_filter='BM_HandVoicesFromList60sReference': the same voices as plain loops
//   MONOBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*monoBenchRenderCycle*'
//       ./bench_MonoNoteBench --benchmark_filter='BM_MonoNoteRender8/64/' ('*monoBenchGateCycle*' for the
//       gate sequencers, '*monoBenchKindCycle*' with 'BM_NoteKindRender8<ostrel_module::ChordSeq>/64/'
//       and the other kinds) and divide by the iteration count plus the 20 warm-up cycles.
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
#include "model/framework/StandardModule.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/PolyNote.h"
#include "node/EnvelopeNode.h"
#include "node/LpFilterNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include "BenchEngine.h"
#include "SeqBenchClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// The voices' owner, as a synthesizer module is to its PolyNode: a voice's note-on starts its
// amplitude envelope and its note-off releases it (without an owner the pool hands a note to
// no envelope, and the voice never sounds).
class MonoBenchOwner : public ostrel_model::StandardModule {
public:
    uint32_t getTypeCode() const override { return ostrel_base::fourCC("bown"); }
    static MonoBenchOwner* create(ostrel_base::MemoryManager* mm)
    {
        auto* m = ostrel_base::Object::construct<MonoBenchOwner>(mm);
        m->initInScope(-1);
        return m;
    }
    void prepareNote(ostrel_node::SynthNode* voice, MidiEvent*) override
    {
        if (ostrel_node::EnvelopeNode* env = voice->getAmpEnvelope())
            env->noteOn();
    }
    void noteOffVoice(ostrel_node::SynthNode* voice, MidiEvent*) override
    {
        if (ostrel_node::EnvelopeNode* env = voice->getAmpEnvelope())
            env->noteOff();
    }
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
        owner = e.keep(MonoBenchOwner::create(e.mm));
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            MonoBenchVoice v;
            v.poly = e.keep(ostrel_node::PolyNode::create(e.mm, nullptr));
            v.poly->setOwnerModule(owner);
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
        // The pool counts a note's start in control frames, as the MIDI buffers do.
        v.poly->handleNoteEvent(event, frame);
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
    float peak(uint32_t frames) const
    {
        const float* m = ostrel_bench::channelOf(mix, 0);
        float p = 0.0f;
        for (uint32_t i = 0; i < frames; ++i)
            p = std::max(p, std::fabs(m[i]));
        return p;
    }
    // The envelopes started so far (each note-on that reached a voice).
    uint32_t sounding() const
    {
        uint32_t n = 0;
        for (const MonoBenchVoice& v : voices)
            n += v.poly->getNumActiveVoices();
        return n;
    }
    MonoBenchOwner* owner = nullptr;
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
            if (keep)
                peak = std::max(peak, voices.peak(kMonoBenchFrames));
            e.domain->drainAutoreleasePool();
        }
    }
    MonoBenchVoices voices;
    float peak = 0.0f;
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
        // The voices sound: their envelopes opened and the saw came through the filter.
        if (!(rig.peak > 0.05f)) {
            std::fprintf(stderr, "MonoNoteBench: the voices stay silent (peak %g)\n", double(rig.peak));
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

// --- the same voices written by hand ---

// One voice as a plain loop: the saw table read with linear interpolation at the note's
// frequency, a linear attack-decay-sustain-release envelope stepped once per control frame,
// and the four-stage ladder low-pass with its coefficients worked out once. Silent voices cost
// nothing, as idle SynthNodes do.
struct MonoBenchHandVoice {
    enum Stage : uint32_t { kIdle, kAttack, kDecay, kSustain, kRelease };
    Stage stage = kIdle;
    float level = 0.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float b[5] = {};
};

struct MonoBenchHandVoices {
    explicit MonoBenchHandVoices(uint32_t frames) : voices(kMonoBenchSeqs), mix(frames), scratch(frames)
    {
        for (uint32_t k = 0; k < kMonoBenchTableLength; ++k)
            saw[k] = 2.0f * float(k) / float(kMonoBenchTableLength) - 1.0f;
        saw[kMonoBenchTableLength] = saw[0];
        const float ctlSeconds = float(MonoBenchClock::kControlRate) / float(MonoBenchClock::kRate);
        attackStep = ctlSeconds / 0.005f;
        decayStep = 0.4f * ctlSeconds / 0.1f;
        releaseStep = 0.6f * ctlSeconds / 0.05f;
        const float f = 2.0f * 2000.0f / float(MonoBenchClock::kRate);
        const float q = 1.0f - f;
        p = f + 0.8f * f * q;
        kk = 2.0f * p - 1.0f;
        r = 0.3f * (1.0f + 0.5f * q * (1.0f - q + 5.6f * q * q));
    }
    void play(uint32_t k, bool on, float note)
    {
        MonoBenchHandVoice& v = voices[k];
        if (on) {
            v.stage = MonoBenchHandVoice::kAttack;
            v.increment = 440.0f * std::exp2((note - 69.0f) / 12.0f) * float(kMonoBenchTableLength) /
                          float(MonoBenchClock::kRate);
        } else if (v.stage != MonoBenchHandVoice::kIdle) {
            v.stage = MonoBenchHandVoice::kRelease;
        }
    }
    // The envelope's next control-frame value.
    float envelopeStep(MonoBenchHandVoice& v) const
    {
        switch (v.stage) {
        case MonoBenchHandVoice::kAttack:
            v.level += attackStep;
            if (v.level >= 1.0f) {
                v.level = 1.0f;
                v.stage = MonoBenchHandVoice::kDecay;
            }
            break;
        case MonoBenchHandVoice::kDecay:
            v.level -= decayStep;
            if (v.level <= 0.6f) {
                v.level = 0.6f;
                v.stage = MonoBenchHandVoice::kSustain;
            }
            break;
        case MonoBenchHandVoice::kRelease:
            v.level -= releaseStep;
            if (v.level <= 0.0f) {
                v.level = 0.0f;
                v.stage = MonoBenchHandVoice::kIdle;
            }
            break;
        default:
            break;
        }
        return v.level;
    }
    void renderVoice(MonoBenchHandVoice& v, uint32_t frames)
    {
        float* out = scratch.data();
        float phase = v.phase;
        for (uint32_t i = 0; i < frames; ++i) {
            const auto at = uint32_t(phase);
            const float t = phase - float(at);
            out[i] = saw[at] + t * (saw[at + 1] - saw[at]);
            phase += v.increment;
            if (phase >= float(kMonoBenchTableLength))
                phase -= float(kMonoBenchTableLength);
        }
        v.phase = phase;
        float b0 = v.b[0], b1 = v.b[1], b2 = v.b[2], b3 = v.b[3], b4 = v.b[4];
        for (uint32_t i = 0; i < frames; ++i) {
            const float in = out[i] - r * b4;
            const float n1 = (in + b0) * p - b1 * kk;
            const float n2 = (n1 + b1) * p - b2 * kk;
            const float n3 = (n2 + b2) * p - b3 * kk;
            float n4 = (n3 + b3) * p - b4 * kk;
            n4 = n4 - n4 * n4 * n4 * 0.166667f;
            b0 = in;
            b1 = n1;
            b2 = n2;
            b3 = n3;
            b4 = n4;
            out[i] = n4;
        }
        v.b[0] = b0;
        v.b[1] = b1;
        v.b[2] = b2;
        v.b[3] = b3;
        v.b[4] = b4;
        const uint32_t rate = MonoBenchClock::kControlRate;
        for (uint32_t c = 0; c < frames / rate; ++c) {
            const float g = envelopeStep(v);
            for (uint32_t i = c * rate; i < (c + 1) * rate; ++i)
                mix[i] += g * out[i];
        }
    }
    std::vector<MonoBenchHandVoice> voices;
    std::vector<float> mix;
    std::vector<float> scratch;
    float saw[kMonoBenchTableLength + 1] = {};
    float attackStep = 0.0f, decayStep = 0.0f, releaseStep = 0.0f;
    float p = 0.0f, kk = 0.0f, r = 0.0f;
};

// The note list played on the hand-written voices: notes start at the cycle's start (the
// loop has no start offsets), which is what this reference needs of them.
struct MonoBenchHandRig {
    explicit MonoBenchHandRig(const std::vector<MonoBenchNote>& list) : voices(kMonoBenchFrames), notes(list) {}
    __attribute__((noinline)) void monoBenchHandRun()
    {
        size_t next = 0;
        for (uint32_t c = 0; c < kMonoBenchCycles; ++c) {
            for (; next < notes.size() && notes[next].cycle == c; ++next)
                voices.play(notes[next].voice, notes[next].on, notes[next].note);
            std::fill(voices.mix.begin(), voices.mix.end(), 0.0f);
            for (MonoBenchHandVoice& v : voices.voices)
                if (v.stage != MonoBenchHandVoice::kIdle)
                    voices.renderVoice(v, kMonoBenchFrames);
            benchmark::DoNotOptimize(voices.mix.data());
        }
        played = next;
    }
    MonoBenchHandVoices voices;
    std::vector<MonoBenchNote> notes;
    size_t played = 0;
};

void BM_HandVoicesFromList60sReference(benchmark::State& state)
{
    MonoBenchHandRig rig(monoBenchNoteList());
    for (auto _ : state)
        rig.monoBenchHandRun();
    if (rig.played != rig.notes.size())
        std::abort();
    state.counters["notes"] = double(rig.notes.size());
}
BENCHMARK(BM_HandVoicesFromList60sReference)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// Eight sequencers of another note kind, set up as the MonoNotes are (sixteenth steps, half
// gates), per cycle: '*monoBenchKindCycle*'.
template <class T>
struct MonoBenchKindRig : MonoBenchClock {
    explicit MonoBenchKindRig(uint32_t frames) : MonoBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(T::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            T* m = prepare(T::create(e.mm), meta, 11 + k);
            m->setIntParam(T::kStepLengthMode, 1);
            for (uint32_t i = 0; i < 16; ++i) {
                m->setIndexedFloatParam(T::kStepLen, i, 1.0f);
                m->setIndexedFloatParam(T::kGateLen, i, i % 4 == 3 ? 0.0f : 0.5f);
            }
            seqs.push_back(m);
            outs.push_back(m->getPortById(T::kMidiOutPortId)->getBuffer(e.ctx));
        }
        beginCycle(0);
        for (T* m : seqs)
            m->render(e.ctx);
        clock->start();
        for (int i = 0; i < 20; ++i)
            monoBenchKindCycle();
    }
    __attribute__((noinline)) void monoBenchKindCycle()
    {
        beginCycle(1);
        for (uint32_t k = 0; k < kMonoBenchSeqs; ++k) {
            seqs[k]->render(e.ctx);
            outs[k]->releaseMidiEvents();
        }
        e.domain->drainAutoreleasePool();
    }
    std::vector<T*> seqs;
    std::vector<MediaBuffer*> outs;
};

template <class T>
void BM_NoteKindRender8(benchmark::State& state)
{
    MonoBenchKindRig<T> rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.monoBenchKindCycle();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_NoteKindRender8, ostrel_module::ChordSeq)->Arg(64)->Arg(1024)->Apply(monoBenchIterations);
BENCHMARK_TEMPLATE(BM_NoteKindRender8, ostrel_module::PolyNote)->Arg(64)->Arg(1024)->Apply(monoBenchIterations);
BENCHMARK_TEMPLATE(BM_NoteKindRender8, ostrel_module::DrumSeq)->Arg(64)->Arg(1024)->Apply(monoBenchIterations);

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
