// Eight MonoNotes playing voices for a minute through the engine's own render cycle. A
// session of 9 stacks: the first holds the session's master clock alone (the transport); each
// of the other 8 a GrooveClock of its own into a MonoNote (sixteen sixteenth steps at 120 bpm,
// 12 of 16 gated at half length, intervals spread over an octave, as in MonoNoteBench) into a
// voice module of the benchmark's own (a saw table read by a WaveOscilNode, through an
// LpFilterNode, under an EnvelopeNode, in a PolyNode the module owns and plays from its MIDI
// input as a synthesizer module does), into the stack output and the main mix bus. The cycle
// is the null device's callback, AppEngine::renderCycle, run on this thread at 64 frames:
// 45000 cycles (60 s at 48 kHz), one iteration. The run checks that the notes reached the
// voices and that the device's output sounds.
//
// The master clock's position follows its sync clock, the output's played frames: the
// benchmark lets the device unit go, so those are the frames of the cycles it runs, and the
// stacks' own clocks step by the cycles' frames too: every figure is the same from run to run
// whatever the wall clock does.
//
//   taskset -c 3 valgrind --tool=callgrind --toggle-collect='*monoEngineCycle*'
//       ./bench_MonoNoteEngineBench --benchmark_filter=BM_MonoNoteEngine60s
//   (BM_MonoNoteEngineOneClock60s: the eight stacks follow the master clock alone through
//   the clock bus, the reference's set-up of one clock; its figure is the one compared with
//   the reference's.)
//   (the same with --toggle-collect='*MonoEngineVoice::render*' for the voices' share, and
//   'ostrel_module::MonoNote::render*' for the sequencers'; the hand-written loop of the same
//   voices is BM_HandVoicesFromList60sReference in bench_MonoNoteBench, '*monoBenchHandRun*').
//
// Between cycles, uncounted, the peers take what the engine sent every 4 cycles, as the
// dispatcher and the interface would.

#include "event/MidiEvent.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/MonoNote.h"
#include "node/EnvelopeNode.h"
#include "node/Node.h"
#include "node/LpFilterNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include "../tests/engine/audio/HygieneSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using ostrel_base::MemoryManager;
using ostrel_event::MidiEvent;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ModuleMeta;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;

constexpr uint32_t kMonoEngineStacks = 8;
constexpr uint32_t kMonoEngineFrames = 64;
constexpr uint32_t kMonoEngineCycles = 45000; // 60 s of 64-frame buffers at 48 kHz
constexpr uint32_t kMonoEngineTable = 2048;
constexpr uint32_t kMonoEngineMidiIn = 330;
constexpr uint32_t kMonoEngineAudioOut = 310;
// 480 steps a stack in 60 s, 12 of 16 gated: 360 notes; the sequencers start at the master's
// first bar line after their own start, so the minute holds 29 of their 30 bars: 348 each.
constexpr uint32_t kMonoEngineMinNotes = 348;

// One voice as a synthesizer module plays it: notes from its MIDI input into its own voice
// pool (start frames in control frames, as the MIDI buffer counts them), the pool rendered
// into its audio output (the mono voice on both channels). The pool asks the module to start
// and release the amplitude envelope.
class MonoEngineVoice : public StandardModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bsvo");
    static constexpr const char* kRef = "Ostl_BenchSawVoice";

    static ModuleMeta* makeMeta(MemoryManager* mm)
    {
        ModuleMeta* meta = ostrel_hygiene::newMeta(mm, kRef, "Bench Saw Voice");
        uint32_t n = 0;
        return ostrel_hygiene::finishMeta(
            mm, meta, &n,
            {{Port::kTypeMidi, Port::kDirInput, kMonoEngineMidiIn, 1, "MIDI In"},
             {Port::kTypeAudio, Port::kDirOutput, kMonoEngineAudioOut, 2, "Audio Out"}});
    }
    uint32_t getTypeCode() const override { return kTypeCode; }

    void preProdSetup(EngineContext* context) override
    {
        StandardModule::preProdSetup(context);
        buildPortRenderLists();
        if (!poly)
            buildVoice(context);
    }
    void deInit() override
    {
        ostrel_base::releaseAndClear(poly);
        ostrel_base::releaseAndClear(mono);
        ostrel_base::releaseAndClear(table);
        StandardModule::deInit();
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
    void render(RenderContext* context) override
    {
        MediaBuffer* in = getPortBuffer(context, Port::kTypeMidi, Port::kDirInput, 0);
        MediaBufferAudio* out = ostrel_node::audioFormOf(getPortBuffer(context, Port::kTypeAudio, Port::kDirOutput, 0));
        if (!poly || !out)
            return;
        if (in)
            in->forEachChainHead(context->getNumCtlFrames(), [&](uint32_t f, MidiEvent* head) {
                for (MidiEvent* e = head; e; e = e->getNext()) {
                    if (!e->isNoteOn() && !e->isNoteOff())
                        continue;
                    if (e->isNoteOn()) {
                        osc->setFixedNote(e->getNumber());
                        notesOn.fetch_add(1, std::memory_order_relaxed);
                    }
                    poly->handleNoteEvent(e, f);
                }
            });
        poly->render(context, mono);
        const uint32_t frames = std::min(context->getNumFrames(), out->getNumFrames());
        const float* v = mono->getAudioBufferList()->channelData(0);
        float p = peakSeen;
        for (uint32_t c = 0; c < 2; ++c) {
            float* o = out->getAudioBufferList()->channelData(c);
            for (uint32_t i = 0; i < frames; ++i)
                o[i] = v[i];
        }
        for (uint32_t i = 0; i < frames; ++i)
            p = std::max(p, std::fabs(v[i]));
        peakSeen = p;
    }
    uint64_t getNotesOn() const { return notesOn.load(std::memory_order_relaxed); }
    float getPeak() const { return peakSeen; }

private:
    void buildVoice(EngineContext* context)
    {
        MemoryManager* mm = MM();
        const uint32_t frames = context->getAudioBuffSize();
        std::vector<float> saw(kMonoEngineTable);
        for (uint32_t k = 0; k < kMonoEngineTable; ++k)
            saw[k] = 2.0f * float(k) / float(kMonoEngineTable) - 1.0f;
        table = ostrel_model::WaveTable::create(mm);
        table->retain();
        auto* series = ostrel_model::WaveSeries::create(mm);
        series->setWaveformAt(ostrel_model::Waveform::createWithSamples(mm, saw.data(), kMonoEngineTable), 0);
        table->addSeries(series);
        poly = ostrel_node::PolyNode::create(mm, nullptr);
        poly->retain();
        poly->setOwnerModule(this);
        mono = MediaBufferAudio::create(mm, MediaBuffer::kMediaAudio, 4, frames, 1);
        mono->retain();
        poly->setBuffer(MediaBufferAudio::create(mm, MediaBuffer::kMediaAudio, 4, frames, 1));
        ostrel_node::SynthNode* voice = ostrel_node::SynthNode::create(mm, nullptr, poly);
        auto* env = ostrel_node::EnvelopeNode::create(
            mm, nullptr, MediaBufferAudio::create(mm, MediaBuffer::kMediaAudio, 4, frames, 1),
            ostrel_node::Node::kAudioRate);
        env->setEngineContext(context);
        env->setAttack(0.005f);
        env->setDecay(0.1f);
        env->setSustain(0.6f);
        env->setRelease(0.05f);
        voice->setAmpEnvelope(env);
        osc = ostrel_node::WaveOscilNode::create(mm, nullptr, nullptr, nullptr, nullptr, nullptr);
        osc->setEngineContext(context);
        osc->setWaveTable(table);
        osc->setFixedPitch(1);
        voice->addModNode(osc);
        auto* lp = ostrel_node::LpFilterNode::create(mm, nullptr, osc, nullptr);
        lp->setCutoff(90.0f);
        lp->setResonance(0.3f);
        voice->setOutputNode(lp);
    }

    ostrel_model::WaveTable* table = nullptr;
    ostrel_node::PolyNode* poly = nullptr;
    ostrel_node::WaveOscilNode* osc = nullptr;
    MediaBufferAudio* mono = nullptr;
    std::atomic<uint64_t> notesOn{0};
    float peakSeen = 0.0f;
};

struct MonoEngineRig {
    // oneClock: the eight stacks follow the master clock in stack 0 through the session's
    // clock bus, instead of a clock each.
    explicit MonoEngineRig(bool oneClock = false) : rig({.frames = kMonoEngineFrames})
    {
        rig.bindEngine();
        rig.engine->registerModuleMeta(GrooveClock::createModuleMeta(rig.mm));
        rig.engine->registerModuleMeta(MonoNote::createModuleMeta(rig.mm));
        rig.engine->registerModuleMeta(MonoEngineVoice::makeMeta(rig.mm));
        // Stack 0 holds the session's master clock alone: the transport. Its position follows
        // its sync clock, the output unit's frames, which only a running unit counts; the
        // stacks measured each have a clock of their own that steps by the cycles' frames.
        rig.buildStacks("P5", kMonoEngineStacks + 1, [&](ostrel_model::Group* group, uint32_t index) {
            if (index == 0 || !oneClock) {
                auto* clock = rig.makeModule<GrooveClock>(GrooveClock::kRefStr);
                group->addModule(clock, -1);
                clocks.push_back(clock);
            }
            if (index == 0)
                return;
            const uint32_t k = index - 1;
            auto* seq = rig.makeModule<MonoNote>(MonoNote::kRefStr);
            auto* voice = rig.makeModule<MonoEngineVoice>(MonoEngineVoice::kRef);
            group->addModule(seq, -1);
            group->addModule(voice, -1);
            seq->setIntParam(MonoNote::kStepLengthMode, 1);
            seq->setIntParam(MonoNote::kOctave, 3 + int32_t(k % 3));
            for (uint32_t i = 0; i < 16; ++i) {
                seq->setIndexedFloatParam(MonoNote::kStepLen, i, 1.0f);
                seq->setIndexedFloatParam(MonoNote::kGateLen, i, i % 4 == 3 ? 0.0f : 0.5f);
                seq->setIndexedFloatParam(MonoNote::kStepValue, i, float((i * 5 + k) % 13) - 6.0f);
            }
            seqs.push_back(seq);
            voices.push_back(voice);
        });
        for (uint32_t k = 0; k < kMonoEngineStacks; ++k) {
            using ostrel_hygiene::HygieneRig;
            // The sequencer wired itself to its stack's clock input (the session's clock bus,
            // which the master clock feeds): its own stack's clock takes that place, unless the
            // master is the one clock.
            if (!oneClock) {
                Port* clockIn = seqs[k]->getPortById(MonoNote::kClockInPortId);
                while (clockIn && clockIn->getNumConnections() > 0)
                    HygieneRig::unlink(seqs[k], MonoNote::kClockInPortId, clockIn->getConnection(0)->getPortKey());
                HygieneRig::link(seqs[k], MonoNote::kClockInPortId,
                                 PortKey::make(Port::kTypeClock, Port::kDirOutput, 1, clocks[k + 1]->getModId()));
            }
            HygieneRig::link(voices[k], kMonoEngineMidiIn,
                             PortKey::make(Port::kTypeMidi, Port::kDirOutput, 0, seqs[k]->getModId()));
            StandardModule* out = rig.stacks[k + 1].out;
            HygieneRig::link(out, ostrel_module::GroupOut::kPortAudioIn,
                             PortKey::make(Port::kTypeAudio, Port::kDirOutput, 0, voices[k]->getModId()));
            HygieneRig::link(out, ostrel_module::GroupOut::kPortAudioOut,
                             PortKey::make(Port::kTypeAudio, Port::kDirInput, ostrel_hygiene::kMainBus,
                                           ostrel_hygiene::kMaster));
        }
        // The master clock feeds the session's clock bus through its stack's output, which
        // every stack's input hands on to the sequencer (one-clock session only).
        if (oneClock)
            ostrel_hygiene::HygieneRig::link(rig.stacks[0].out, ostrel_module::GroupOut::kPortClockIn,
                                             PortKey::make(Port::kTypeClock, Port::kDirOutput, 1, clocks[0]->getModId()));
        // A session read from a project finds its master clock as it is read; this one was
        // built here.
        rig.bindEngine();
        rig.session->findMasterClock();
        rig.settle(2);
        // The master's sync clock follows the frames the output has played: with the device
        // unit gone those are the frames of the cycles this thread runs, as a running device's
        // would be. (A master standing at its first beat holds the sequencers, which start at
        // its next bar line.)
        rig.engine->destroyOutputAU();
        out.assign(2 * size_t(kMonoEngineFrames), 0.0f);
        ptrs[0] = out.data();
        ptrs[1] = out.data() + kMonoEngineFrames;
        // One stopped cycle takes the rate; then every clock runs.
        monoEngineCycle();
        afterCycle();
        rig.bindEngine();
        for (GrooveClock* c : clocks)
            c->start();
    }
    __attribute__((noinline)) void monoEngineCycle()
    {
        rig.engine->renderCycle(kMonoEngineFrames, nullptr, 0, ptrs, 2, ++hostTime * 1333333ull);
    }
    void afterCycle()
    {
        if (++round % 4 == 0) {
            rig.peersTurn();
            rig.engine->serviceStep();
            rig.drainLogs();
            rig.bindEngine();
        }
    }
    void run()
    {
        for (uint32_t c = 0; c < kMonoEngineCycles; ++c) {
            monoEngineCycle();
            afterCycle();
            for (uint32_t i = 0; i < 2 * kMonoEngineFrames; ++i)
                peak = std::max(peak, std::fabs(out[i]));
        }
    }
    uint64_t notesOn() const
    {
        uint64_t n = 0;
        for (const MonoEngineVoice* v : voices)
            n += v->getNotesOn();
        return n;
    }

    ostrel_hygiene::HygieneRig rig;
    std::vector<GrooveClock*> clocks;
    std::vector<MonoNote*> seqs;
    std::vector<MonoEngineVoice*> voices;
    std::vector<float> out;
    float* ptrs[2] = {};
    uint64_t hostTime = 0;
    uint64_t round = 0;
    float peak = 0.0f;
};

void BM_MonoNoteEngine60s(benchmark::State& state)
{
    MonoEngineRig r;
    for (auto _ : state)
        r.run();
    const uint64_t notes = r.notesOn();
    std::fprintf(stderr, "MonoNoteEngineBench: %llu notes reached the voices, device peak %g\n",
                 static_cast<unsigned long long>(notes), double(r.peak));
    if (notes < kMonoEngineMinNotes * kMonoEngineStacks || !(r.peak > 0.01f)) {
        state.SkipWithError("the session does not play its notes on the device");
        return;
    }
    state.counters["notes"] = double(notes);
    state.counters["cycles"] = double(kMonoEngineCycles);
}
BENCHMARK(BM_MonoNoteEngine60s)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same eight stacks following the master clock, as the reference set-up does (one clock,
// eight sequencers and voices): the framework's share of a cycle without eight clocks of its own.
void BM_MonoNoteEngineOneClock60s(benchmark::State& state)
{
    MonoEngineRig r(true);
    for (auto _ : state)
        r.run();
    const uint64_t notes = r.notesOn();
    std::fprintf(stderr, "MonoNoteEngineBench (one clock): %llu notes reached the voices, device peak %g\n",
                 static_cast<unsigned long long>(notes), double(r.peak));
    if (notes < kMonoEngineMinNotes * kMonoEngineStacks || !(r.peak > 0.01f)) {
        state.SkipWithError("the session does not play its notes on the device");
        return;
    }
    state.counters["notes"] = double(notes);
    state.counters["cycles"] = double(kMonoEngineCycles);
}
BENCHMARK(BM_MonoNoteEngineOneClock60s)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
