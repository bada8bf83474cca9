// The node framework against hand-written loops of the same algorithms, in one run:
//
// - Voice: a PolyNode of 8 voices, each a saw LFO into the four-pole low-pass filter, times an
//   audio-rate envelope (held in its attack, the stage with the most arithmetic), mixed into a
//   mono buffer; against one fused loop per voice doing the same arithmetic.
// - Crossfade: dry and wet stereo inputs (handed-in buffers, as a module's port buffers reach
//   its graph) mixed by CrossfadeNode::render; against out = dry x (1 - f) + wet x f.
// - Lfo: a saw LFO node rendering a mono buffer; against the phase loop written out. At audio
//   rate (one value per frame) and at control rate (one value per control frame, 8 at 64
//   frames), where the call around the loop weighs most.
// - Sine: a graph of one SineOscNode and its audio output node, rendered by NodeGraph::render
//   into a handed-in buffer as a module does; against the same recursion written out (with
//   the phase it tracks, so that a change of frequency stays phase-continuous).
// - GraphCycle: what a module does per cycle around its nodes (beginCycle, the buffer
//   hand-ins, render) with a pass-through graph, per cycle; no hand-written twin.
//
// In the timed loops each side renders through one out-of-line function (voiceNodeCycle,
// voiceHandCycle, ...; the set-up checks do not call them), so callgrind can count exactly
// their instructions:
//
//   NODEBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*voiceNodeCycle*'
//       ./bench_NodeBench --benchmark_filter='BM_VoiceNode/64$'
//
// then divide the collected instructions by the "units" counter the benchmark prints
// (voice-samples, channel-samples or cycles). NODEBENCH_ITERATIONS fixes the iteration count
// so the division is exact; without it Google Benchmark picks its own for timing.
//
// At set-up each pair is rendered side by side from identical state and compared, so the
// hand-written loops are known to compute the same samples (the crossfade up to the sign of
// a zero: the node adds into a zeroed buffer, the loop writes the sum directly).

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/BufferNode.h"
#include "node/CrossfadeNode.h"
#include "node/EnvelopeNode.h"
#include "node/LfoNode.h"
#include "node/LpFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"
#include "node/SineOscNode.h"
#include "node/SineRecursion.h"
#include "node/SignalMath.h"
#include "node/SynthNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

constexpr uint32_t kVoices = 8;
constexpr uint32_t kControlRate = 8;
constexpr double kSampleRate = 44100.0;

struct Engine : ostrel_bench::BenchEngine {
    void setFrames(uint32_t frames) { BenchEngine::setFrames(kSampleRate, frames, kControlRate); }
};

Engine& engine()
{
    static Engine e;
    return e;
}

void fixedIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "NODEBENCH_ITERATIONS"); }

float* ch(MediaBufferAudio* b, uint32_t c) { return ostrel_bench::channelOf(b, c); }

void check(bool ok, const char* what) { ostrel_bench::checkSame("NodeBench", ok, what); }

// --- voice ---

struct VoiceParams {
    float rateHz;
    float cutoff;
    float resonance;
};

VoiceParams voiceParams(uint32_t i)
{
    return VoiceParams{31.0f + 7.0f * float(i), 60.0f + 3.0f * float(i), 0.1f + 0.1f * float(i)};
}

// Attack of 1000 s: every measured sample is an attack value (x cubed).
constexpr float kAttackSeconds = 1000.0f;

struct VoiceNodes {
    explicit VoiceNodes(uint32_t frames)
    {
        Engine& e = engine();
        poly = e.keep(PolyNode::create(e.mm, nullptr));
        poly->setBuffer(e.audio(1, frames));
        for (uint32_t i = 0; i < kVoices; ++i) {
            const VoiceParams p = voiceParams(i);
            SynthNode* voice = SynthNode::create(e.mm, nullptr, poly);
            EnvelopeNode* env =
                EnvelopeNode::create(e.mm, nullptr, MediaBufferAudio::create(e.mm, 2, 4, frames, 1), Node::kAudioRate);
            env->setEngineContext(e.ctx);
            env->setAttack(kAttackSeconds);
            voice->setAmpEnvelope(env);
            LfoNode* lfo = LfoNode::create(e.mm, nullptr, Node::kAudioRate);
            lfo->setWaveform(LfoNode::kSaw);
            lfo->setFreqOrPeriod(p.rateHz);
            voice->addModNode(lfo);
            LpFilterNode* lp = LpFilterNode::create(e.mm, nullptr, lfo, nullptr);
            lp->setCutoff(p.cutoff);
            lp->setResonance(p.resonance);
            voice->setOutputNode(lp);
            env->noteOn();
        }
        out = e.audio(1, frames);
    }
    PolyNode* poly = nullptr;
    MediaBufferAudio* out = nullptr;
};

// One voice's state, as the hand-written loop keeps it.
struct HandVoice {
    // LFO
    float phase = 0.0f;
    float step = 0.0f;
    // low-pass
    float cutoffTarget = 0.0f, resonanceTarget = 0.0f;
    float cutoff = 60.0f, resonance = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f, b4 = 0.0f;
    // envelope
    uint32_t active = 1;
    uint32_t stage = EnvelopeNode::kAttack;
    float position = 0.0f;
    float increment = 0.0f;
    float attack = kAttackSeconds, hold = 0.2f, decay = 0.3f, sustain = 0.5f, release = 0.1f;
    float tickLength = 0.0f;
    float lastValue = 0.0f;
    float releaseStartLevel = 0.0f;
};

float stageIncrement(const HandVoice& v, uint32_t stage)
{
    float seconds = 0.0f;
    switch (stage) {
    case EnvelopeNode::kAttack: seconds = v.attack; break;
    case EnvelopeNode::kHold: seconds = v.hold; break;
    case EnvelopeNode::kDecay: seconds = v.decay; break;
    case EnvelopeNode::kRelease: seconds = v.release; break;
    default: return 0.0f;
    }
    if (!(seconds > 0.0f))
        return 2.0f;
    return float(double(v.tickLength) / (double(seconds) * 1000.0));
}

struct HandVoices {
    explicit HandVoices(uint32_t frames) : out(frames)
    {
        RenderContext* ctx = engine().ctx;
        for (uint32_t i = 0; i < kVoices; ++i) {
            const VoiceParams p = voiceParams(i);
            HandVoice v;
            const float period = std::max(1000.0f / p.rateHz, 10.0f);
            v.step = float(ctx->getMsPerAudioSample() * 360.0 / double(period));
            v.cutoffTarget = p.cutoff;
            v.resonanceTarget = p.resonance;
            v.tickLength = float(ctx->getMsPerCtlSample() / ctx->getControlRate());
            v.increment = stageIncrement(v, EnvelopeNode::kAttack);
            voices.push_back(v);
        }
    }
    std::vector<HandVoice> voices;
    std::vector<float> out;
};

inline void glideTo(float& current, float target)
{
    if (current == target)
        return;
    const float d = current - target;
    current = std::fabs(d) >= 0.0001f ? target + d * 0.5f : target;
}

// The whole voice in one loop per envelope stage: saw, filter, envelope and mix per sample,
// the stage's curve chosen once per run of samples rather than per sample (the stage only
// changes when its position passes 1).
void renderHandVoice(HandVoice& v, float* out, uint32_t n, double sampleRate)
{
    glideTo(v.cutoff, v.cutoffTarget);
    glideTo(v.resonance, v.resonanceTarget);
    const float f = 2.0f * std::min(noteToFreq(v.cutoff), float(0.45 * sampleRate)) / float(sampleRate);
    const float q = 1.0f - f;
    const float p = f + 0.8f * f * q;
    const float k = 2.0f * p - 1.0f;
    const float r = v.resonance * (1.0f + 0.5f * q * (1.0f - q + 5.6f * q * q));

    float phase = v.phase;
    const float step = v.step;
    float b0 = v.b0, b1 = v.b1, b2 = v.b2, b3 = v.b3, b4 = v.b4;
    float position = v.position, increment = v.increment;
    uint32_t stage = v.stage;
    uint32_t active = v.active;
    const float sustain = v.sustain;
    const float releaseStart = v.releaseStartLevel;
    float level = v.lastValue;

    // The next filtered saw sample.
    auto voiceSample = [&]() {
        phase += step;
        if (phase >= 360.0f)
            phase = 0.0f;
        const float x = 1.0f - phase / 180.0f;
        const float in = x - r * b4;
        float t1 = b1;
        b1 = (in + b0) * p - b1 * k;
        const float t2 = b2;
        b2 = (b1 + t1) * p - b2 * k;
        t1 = b3;
        b3 = (b2 + t2) * p - b3 * k;
        b4 = (b3 + t1) * p - b4 * k;
        b4 = b4 - b4 * b4 * b4 * 0.166667f;
        b0 = in;
        return b4;
    };
    auto curve = [&](uint32_t which, float e) {
        switch (which) {
        case EnvelopeNode::kAttack: return e * e * e;
        case EnvelopeNode::kHold: return 1.0f;
        case EnvelopeNode::kDecay: return (1.0f - e * e) * (1.0f - sustain) + sustain;
        case EnvelopeNode::kSustain: return sustain;
        case EnvelopeNode::kRelease: return (1.0f - e * e * e) * releaseStart;
        default: return 0.0f;
        }
    };
    // A run of one moving stage: until its position passes 1 or the cycle ends.
    auto run = [&](uint32_t& i, auto shape) {
        for (; i < n; ++i) {
            position += increment;
            if (position > 1.0f)
                return;
            level = shape(position);
            out[i] += level * voiceSample();
        }
    };

    uint32_t i = 0;
    while (i < n) {
        if (active && stage == EnvelopeNode::kAttack)
            run(i, [](float e) { return e * e * e; });
        else if (active && stage == EnvelopeNode::kHold)
            run(i, [](float) { return 1.0f; });
        else if (active && stage == EnvelopeNode::kDecay)
            run(i, [sustain](float e) { return (1.0f - e * e) * (1.0f - sustain) + sustain; });
        else if (active && stage == EnvelopeNode::kRelease)
            run(i, [releaseStart](float e) { return (1.0f - e * e * e) * releaseStart; });
        else {
            // Sustain, or not active: the value stands still.
            level = active ? sustain : curve(stage, position);
            for (; i < n; ++i)
                out[i] += level * voiceSample();
            break;
        }
        if (i == n)
            break;
        // The position passed 1 at sample i: the next stage starts there.
        if (stage == EnvelopeNode::kAttack || stage == EnvelopeNode::kHold) {
            stage = stage + 1;
            position = 0.0f;
            increment = stageIncrement(v, stage);
        } else if (stage == EnvelopeNode::kDecay) {
            stage = EnvelopeNode::kSustain;
            position = 0.0f;
            increment = 0.0f;
        } else {
            stage = EnvelopeNode::kIdle;
            position = 0.0f;
            increment = 0.0f;
            active = 0;
        }
        level = stage == EnvelopeNode::kSustain ? sustain : curve(stage, position);
        out[i] += level * voiceSample();
        ++i;
    }
    v.phase = phase;
    v.b0 = b0, v.b1 = b1, v.b2 = b2, v.b3 = b3, v.b4 = b4;
    v.position = position, v.increment = increment, v.stage = stage, v.active = active, v.lastValue = level;
}

__attribute__((noinline)) void voiceNodeCycle(VoiceNodes& s, RenderContext* ctx) { s.poly->render(ctx, s.out); }

void renderHandVoices(HandVoices& s, uint32_t n, double sampleRate)
{
    float* out = s.out.data();
    std::fill(out, out + n, 0.0f);
    for (HandVoice& v : s.voices)
        renderHandVoice(v, out, n, sampleRate);
}

__attribute__((noinline)) void voiceHandCycle(HandVoices& s, uint32_t n, double sampleRate)
{
    renderHandVoices(s, n, sampleRate);
}

void checkVoices(uint32_t frames)
{
    Engine& e = engine();
    VoiceNodes nodes(frames);
    HandVoices hand(frames);
    for (int cycle = 0; cycle < 50; ++cycle) {
        nodes.poly->render(e.ctx, nodes.out);
        renderHandVoices(hand, frames, kSampleRate);
        check(std::memcmp(ch(nodes.out, 0), hand.out.data(), frames * sizeof(float)) == 0, "voice");
    }
}

void BM_VoiceNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkVoices(frames);
    VoiceNodes s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        voiceNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * kVoices * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * frames);
}

void BM_VoiceHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkVoices(frames);
    HandVoices s(frames);
    for (auto _ : state) {
        voiceHandCycle(s, frames, kSampleRate);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * kVoices * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * frames);
}

// --- crossfade ---

struct CrossfadeSetup {
    explicit CrossfadeSetup(uint32_t frames)
    {
        Engine& e = engine();
        dryIn = e.audio(2, frames);
        wetIn = e.audio(2, frames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i) {
                ch(dryIn, c)[i] = std::sin(0.01f * float(i + 100 * c));
                ch(wetIn, c)[i] = std::cos(0.023f * float(i + 50 * c));
            }
        AudioInputNode* dry = e.keep(AudioInputNode::create(e.mm, nullptr, 0));
        dry->setBuffer(dryIn);
        AudioInputNode* wet = e.keep(AudioInputNode::create(e.mm, nullptr, 0));
        wet->setBuffer(wetIn);
        node = e.keep(CrossfadeNode::create(e.mm, nullptr, dry, wet));
        node->setBuffer(e.audio(2, frames));
        node->setFade(0.3f);
        out = e.audio(2, frames);
    }
    MediaBufferAudio* dryIn = nullptr;
    MediaBufferAudio* wetIn = nullptr;
    CrossfadeNode* node = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void crossfadeNodeCycle(CrossfadeSetup& s, RenderContext* ctx) { s.node->render(ctx, s.out); }

void mixHand(const float* const* dry, const float* const* wet, float* const* out, uint32_t channels, uint32_t n,
             float fade)
{
    const float g0 = 1.0f - fade;
    for (uint32_t c = 0; c < channels; ++c) {
        const float* d = dry[c];
        const float* w = wet[c];
        float* o = out[c];
        for (uint32_t i = 0; i < n; ++i)
            o[i] = d[i] * g0 + w[i] * fade;
    }
}

__attribute__((noinline)) void crossfadeHandCycle(const float* const* dry, const float* const* wet, float* const* out,
                                                  uint32_t channels, uint32_t n, float fade)
{
    mixHand(dry, wet, out, channels, n, fade);
}

struct CrossfadeHand {
    explicit CrossfadeHand(CrossfadeSetup& s, uint32_t frames) : outData(2, std::vector<float>(frames))
    {
        for (uint32_t c = 0; c < 2; ++c) {
            dry[c] = ch(s.dryIn, c);
            wet[c] = ch(s.wetIn, c);
            out[c] = outData[c].data();
        }
    }
    const float* dry[2];
    const float* wet[2];
    float* out[2];
    std::vector<std::vector<float>> outData;
};

void checkCrossfade(uint32_t frames)
{
    CrossfadeSetup s(frames);
    CrossfadeHand h(s, frames);
    s.node->render(engine().ctx, s.out);
    mixHand(h.dry, h.wet, h.out, 2, frames, 0.3f);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            check(ch(s.out, c)[i] == h.out[c][i], "crossfade");
}

void BM_CrossfadeNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkCrossfade(frames);
    CrossfadeSetup s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        crossfadeNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

void BM_CrossfadeHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkCrossfade(frames);
    CrossfadeSetup s(frames);
    CrossfadeHand h(s, frames);
    for (auto _ : state) {
        crossfadeHandCycle(h.dry, h.wet, h.out, 2, frames, 0.3f);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

// --- LFO ---

// At audio rate the LFO writes a mono audio buffer; at control rate a control buffer of one
// value per control frame, as it feeds a parameter.
struct LfoSetup {
    LfoSetup(uint32_t frames, uint32_t rate) : values(rate == Node::kControlRate ? frames / kControlRate : frames)
    {
        Engine& e = engine();
        lfo = e.keep(LfoNode::create(e.mm, nullptr, rate));
        lfo->setWaveform(LfoNode::kSaw);
        lfo->setFreqOrPeriod(37.0f);
        if (rate == Node::kControlRate)
            out = e.keep(MediaBuffer::create(e.mm, MediaBuffer::kMediaCv, 4, values));
        else
            out = e.audio(1, frames);
        const float period = std::max(1000.0f / 37.0f, 10.0f);
        const double frameMs = rate == Node::kControlRate ? e.ctx->getMsPerCtlSample() : e.ctx->getMsPerAudioSample();
        handStep = float(frameMs * 360.0 / double(period));
        handOut.resize(values);
    }
    float* samples() const
    {
        uint32_t held = 0;
        return channelSamples(out, 0, &held);
    }
    uint32_t values = 0;
    LfoNode* lfo = nullptr;
    MediaBuffer* out = nullptr;
    float handPhase = 0.0f;
    float handStep = 0.0f;
    std::vector<float> handOut;
};

__attribute__((noinline)) void lfoNodeCycle(LfoSetup& s, RenderContext* ctx) { s.lfo->render(ctx, s.out); }

void sawHand(float& phaseRef, float step, float* out, uint32_t n)
{
    float phase = phaseRef;
    for (uint32_t i = 0; i < n; ++i) {
        phase += step;
        if (phase >= 360.0f)
            phase = 0.0f;
        out[i] = 1.0f - phase / 180.0f;
    }
    phaseRef = phase;
}

__attribute__((noinline)) void lfoHandCycle(float& phaseRef, float step, float* out, uint32_t n)
{
    sawHand(phaseRef, step, out, n);
}

void checkLfo(uint32_t frames, uint32_t rate)
{
    LfoSetup s(frames, rate);
    for (int cycle = 0; cycle < 200; ++cycle) {
        s.lfo->render(engine().ctx, s.out);
        sawHand(s.handPhase, s.handStep, s.handOut.data(), s.values);
        check(std::memcmp(s.samples(), s.handOut.data(), s.values * sizeof(float)) == 0, "lfo");
    }
}

void lfoNode(benchmark::State& state, uint32_t rate)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkLfo(frames, rate);
    LfoSetup s(frames, rate);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        lfoNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * s.values;
    state.SetItemsProcessed(int64_t(state.iterations()) * s.values);
}

void lfoHand(benchmark::State& state, uint32_t rate)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkLfo(frames, rate);
    LfoSetup s(frames, rate);
    for (auto _ : state) {
        lfoHandCycle(s.handPhase, s.handStep, s.handOut.data(), s.values);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * s.values;
    state.SetItemsProcessed(int64_t(state.iterations()) * s.values);
}

void BM_LfoNode(benchmark::State& state) { lfoNode(state, Node::kAudioRate); }
void BM_LfoHand(benchmark::State& state) { lfoHand(state, Node::kAudioRate); }
void BM_LfoControlNode(benchmark::State& state) { lfoNode(state, Node::kControlRate); }
void BM_LfoControlHand(benchmark::State& state) { lfoHand(state, Node::kControlRate); }

// --- sine through a graph ---

constexpr float kSineHz = 440.0f;

struct SineSetup {
    explicit SineSetup(uint32_t frames) : handOut(frames)
    {
        Engine& e = engine();
        graph = e.keep(NodeGraph::create(e.mm));
        SineOscNode* sine = SineOscNode::create(e.mm, graph);
        sine->setFrequency(kSineHz);
        const uint32_t outId = graph->creatOutputNode(sine, MediaBuffer::kMediaAudio, 0, 4, frames)->getId();
        graph->setEngineContext(e.ctx);
        out = e.audio(1, frames);
        graph->setBufferForOutputNode(outId, out);
        // The same recursion from the same start: rate and frequency set, phase 0.
        hand.setSampleRate(e.ctx->getAudioSampleRate());
        hand.setFrequency(kSineHz);
    }
    NodeGraph* graph = nullptr;
    MediaBufferAudio* out = nullptr;
    SineRecursion hand;
    std::vector<float> handOut;
};

__attribute__((noinline)) void sineNodeCycle(SineSetup& s, RenderContext* ctx) { s.graph->render(ctx); }

// The recursion and its phase in registers, one sample per pass.
void sineHand(SineRecursion& r, float* out, uint32_t n)
{
    const double c = r.c, w = r.w;
    double y1 = r.y1, y2 = r.y2, phase = r.phase, y = r.y;
    for (uint32_t i = 0; i < n; ++i) {
        y = c * y1 - y2;
        y2 = y1;
        y1 = y;
        phase += w;
        if (phase > SineRecursion::kTwoPi)
            phase -= SineRecursion::kTwoPi;
        out[i] = float(y);
    }
    r.y = y, r.y1 = y1, r.y2 = y2, r.phase = phase;
}

__attribute__((noinline)) void sineHandCycle(SineRecursion& r, float* out, uint32_t n) { sineHand(r, out, n); }

void checkSine(uint32_t frames)
{
    SineSetup s(frames);
    for (int cycle = 0; cycle < 200; ++cycle) {
        s.graph->render(engine().ctx);
        sineHand(s.hand, s.handOut.data(), frames);
        check(std::memcmp(ch(s.out, 0), s.handOut.data(), frames * sizeof(float)) == 0, "sine");
    }
}

void BM_SineNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkSine(frames);
    SineSetup s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        sineNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_SineHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkSine(frames);
    SineSetup s(frames);
    for (auto _ : state) {
        sineHandCycle(s.hand, s.handOut.data(), frames);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// --- graph cycle overhead ---

// A module's per-cycle calls around a graph of pass-through boundary nodes: the node look-ups
// and buffer checks of the hand-ins, and the output walk, with almost no signal work.
struct GraphSetup {
    explicit GraphSetup(uint32_t frames)
    {
        Engine& e = engine();
        graph = e.keep(NodeGraph::create(e.mm));
        // Filler nodes, so the look-ups search a map of realistic size.
        for (int i = 0; i < 12; ++i)
            LfoNode::create(e.mm, graph, Node::kControlRate);
        AudioInputNode* in = AudioInputNode::create(e.mm, graph, 0);
        in->setPassThrough(1);
        inId = in->getId();
        outId = graph->creatOutputNode(in, MediaBuffer::kMediaAudio, 0, 4, frames)->getId();
        graph->setEngineContext(e.ctx);
        inBuffer = e.audio(1, frames);
        outBuffer = e.audio(1, frames);
    }
    NodeGraph* graph = nullptr;
    uint32_t inId = 0, outId = 0;
    MediaBufferAudio* inBuffer = nullptr;
    MediaBufferAudio* outBuffer = nullptr;
};

__attribute__((noinline)) void graphNodeCycle(GraphSetup& s, RenderContext* ctx)
{
    s.graph->beginCycle(ctx);
    s.graph->setBufferForInputNode(s.inId, s.inBuffer);
    s.graph->setBufferForOutputNode(s.outId, s.outBuffer);
    s.graph->render(ctx);
}

void BM_GraphCycle(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    GraphSetup s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        graphNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations());
}

} // namespace

BENCHMARK(BM_VoiceNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_VoiceHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_CrossfadeNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_CrossfadeHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_LfoNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_LfoHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_LfoControlNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_LfoControlHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_SineNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_SineHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_GraphCycle)->Arg(64)->Apply(fixedIterations);
