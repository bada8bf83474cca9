#include "node/WaveOscilNode.h"

#include "base/Log.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "node/SignalMath.h"
#include "node/WaveTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

// `p` brought into 0 <= p < length. The usual step (at most one length out) costs one
// compare; modulation or a shorter waveform can push the phase many lengths out, and a
// non-finite phase starts the cycle again.
inline double wrapPhase(double p, double length)
{
    if (p >= 0.0 && p < length)
        return p;
    // Within one length past either end (where a playing oscillator's phase wraps),
    // floor(p / length) is exactly 1 or -1, so the general form below comes to one
    // subtraction or addition: the same result without the division and floor.
    if (p >= length && p < length + length)
        return p - length;
    if (p < 0.0 && p >= -length) {
        const double q = p + length;
        return q < length ? q : 0.0;
    }
    p -= std::floor(p / length) * length;
    // Rounding can land exactly on the length (a tiny negative phase plus one length).
    return p >= 0.0 && p < length ? p : 0.0;
}

// The waveform's samples and length, or null and 0 for a missing or empty one.
inline const float* waveData(Waveform* waveform, uint32_t* length)
{
    const float* samples = waveform ? waveform->getSamples() : nullptr;
    *length = samples ? waveform->getNumFrames() : 0;
    return *length ? samples : nullptr;
}

// The waveform of `octave` in the series, the octave clamped to the waveforms it has.
inline Waveform* octaveWaveform(WaveSeries* series, int32_t octave)
{
    const uint32_t count = series ? series->getNumWaveforms() : 0;
    if (count == 0)
        return nullptr;
    return series->getWaveformAt(uint32_t(clampInt(octave, 0, int32_t(count) - 1)));
}

} // namespace

WaveOscilNode* WaveOscilNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode,
                                     Node* pitch, Node* position, Node* modulation)
{
    WaveOscilNode* node = Object::construct<WaveOscilNode>(mm);
    if (node)
        node->initOscil(graph, polyNode, pitch, position, modulation);
    return node;
}

WaveOscilNode* WaveOscilNode::cast(Object* o)
{
    if (auto* node = dynamic_cast<WaveOscilNode*>(o))
        return node;
    ostrel_base::outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void WaveOscilNode::initOscil(NodeGraph* graph, PolyNode* polyNode, Node* pitch, Node* position,
                              Node* modulation)
{
    initVoice(graph, polyNode);
    ostrel_base::assignRetained(pitchNode, pitch);
    ostrel_base::assignRetained(positionNode, position);
    ostrel_base::assignRetained(modulationNode, modulation);
    frequency = float(phaseIncrement) * tableRate;
}

void WaveOscilNode::deInit()
{
    ostrel_base::releaseAndClear(envelope);
    ostrel_base::releaseAndClear(waveTable);
    ostrel_base::releaseAndClear(pitchNode);
    ostrel_base::releaseAndClear(positionNode);
    ostrel_base::releaseAndClear(modulationNode);
    SynthNode::deInit();
}

void WaveOscilNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    SynthNode::traverse(visitor, arg);
    for (Object* held : {static_cast<Object*>(waveTable), static_cast<Object*>(envelope),
                         static_cast<Object*>(pitchNode), static_cast<Object*>(positionNode),
                         static_cast<Object*>(modulationNode)})
        if (held)
            visitor->visit(held, arg);
}

void WaveOscilNode::setEngineContext(ostrel_model::EngineContext* context)
{
    if (!context || !(context->getAudioSampleRate() > 0.0))
        return;
    sampleRate = context->getAudioSampleRate();
    tableRate = float(sampleRate * 0.00048828125);
    tableRateReciprocal = 1.0f / tableRate;
    recalcPitch();
}

uint32_t WaveOscilNode::getEnvelopeStage() { return envelope ? getEnvelope()->getStage() : 0; }

// --- set-up ---

void WaveOscilNode::setWaveTable(WaveTable* table)
{
    ostrel_base::assignRetained(waveTable, table);
    blendValid = false;
    WaveSeries* first = table ? table->getSeriesAt(0) : nullptr;
    log("WaveOscilNode.setWaveTable, wt: %p num waveforms: %d\n", static_cast<void*>(table),
        first ? int(first->getNumWaveforms()) : 0);
}

void WaveOscilNode::setEnvelope(EnvelopeNode* value)
{
    Node* node = value;
    ostrel_base::assignRetained(envelope, node);
}

void WaveOscilNode::setOffsetTune(float semitones)
{
    log("WaveOscilNode setOffsetTune: %f\n", double(semitones));
    offsetTune = semitones;
    recalcPitch();
}

void WaveOscilNode::setFixedPitch(uint32_t flag)
{
    fixedPitch = flag;
    recalcPitch();
}

void WaveOscilNode::setFixedNote(float value)
{
    fixedNote = value;
    recalcPitch();
}

void WaveOscilNode::setMorphOffset(float offset)
{
    morphOffset = std::min(offset, 1.0f);
    blendValid = false;
}

void WaveOscilNode::recalcPitch()
{
    const float p = fixedPitch ? fixedNote : note + offsetTune;
    frequency = noteToFreq(p);
    octave = int32_t(std::trunc(p)) / 12;
    phaseIncrement = double(frequency) * double(tableRateReciprocal);
}

// --- rendering ---

float WaveOscilNode::firstValue(Node* input, RenderContext* renderContext, float fallback)
{
    uint32_t count = 0;
    const float* values = inputValues(input, renderContext, &count);
    return values && count ? values[0] : fallback;
}

const float* WaveOscilNode::inputValues(Node* input, RenderContext* renderContext, uint32_t* count)
{
    *count = 0;
    if (!input)
        return nullptr;
    // An input that keeps a buffer of its own renders into it; one without hands out its own
    // result (an input node, a port's buffer) or nothing.
    MediaBuffer* result = input->render(renderContext, input->getBuffer());
    return channelSamples(result, 0, count);
}

bool WaveOscilNode::selectWaveforms(float position, Blend* blend) const
{
    const uint32_t seriesCount = waveTable ? waveTable->getNumSeries() : 0;
    if (seriesCount == 0)
        return false;
    const int32_t last = int32_t(seriesCount) - 1;
    const float s = float(last) * (position + morphOffset);
    const int32_t i = clampInt(int32_t(std::trunc(std::isfinite(s) ? s : 0.0f)), 0, last);
    const int32_t j = clampInt(i + 1, 0, last);
    blend->fraction = std::isfinite(s) ? s - float(i) : 0.0f;
    blend->a = waveData(octaveWaveform(waveTable->getSeriesAt(uint32_t(i)), octave), &blend->lengthA);
    blend->b = waveData(octaveWaveform(waveTable->getSeriesAt(uint32_t(j)), octave), &blend->lengthB);
    return blend->a || blend->b;
}

bool WaveOscilNode::currentBlend(float position)
{
    // Compared bit for bit so that a NaN position (never equal to itself) still settles.
    if (!blendValid || std::memcmp(&position, &blendPosition, sizeof position) != 0 || octave != blendOctave) {
        lastBlend = Blend();
        blendReadable = selectWaveforms(position, &lastBlend);
        blendPosition = position;
        blendOctave = octave;
        blendValid = true;
    }
    return blendReadable;
}

namespace {

// One run of frames with or without modulation; `Mod` tells which at compile time so the
// loops carry no per-frame test for it.
template <bool Mod, bool SameLength>
inline double runFrames(const float* a, const float* b, float keep, float f, double ratioB, uint32_t lastB,
                        double length, double increment, const float* modulation, float amount, float* out,
                        uint32_t from, uint32_t to, double p)
{
    // A full-width index: the output and the modulation are then read through one index
    // rather than two stepped pointers.
    for (size_t k = from; k < to; ++k) {
        const uint32_t idx = uint32_t(p);
        const uint32_t idxB = SameLength ? idx : std::min(uint32_t(p * ratioB), lastB);
        out[k] = a[idx] * keep + b[idxB] * f;
        const double step = Mod ? increment + double(modulation[k] * amount) : increment;
        p = wrapPhase(p + step, length);
    }
    return p;
}

// runFrames for a waveform blended with itself at the same index, at a second share of exactly
// +0 (so the first share is exactly 1): each frame is the sample x plus x * +0, one product
// fewer than x * 1 + x * +0 and the same bits. x * 1 is x for every number; a NaN comes out
// quieted from the sum either way, an infinity gives the NaN of its zero product either way,
// and a subnormal x that a flush-to-zero mode takes to zero in x * 1 is taken to the same
// signed zero by the sum x + (x * +0).
template <bool Mod>
inline double runOneFrames(const float* a, float zero, double length, double increment, const float* modulation,
                           float amount, float* out, uint32_t from, uint32_t to, double p)
{
    if (!Mod && increment >= 0.0) {
        // A phase in [0, length) plus a step that is not negative is never below 0: only the
        // wrap at the end needs the test (the phase handed in is wrapped already). The sums
        // only grow, so four frames whose last phase stays short of the end need one test.
        size_t k = from;
        for (; k + 4 <= to; k += 4) {
            const double q1 = p + increment, q2 = q1 + increment, q3 = q2 + increment, q4 = q3 + increment;
            if (!(q4 < length))
                break;
            // The four samples read before any is written (the output lies outside the
            // waveform), so the four sums are one vector operation.
            const float x0 = a[uint32_t(p)], x1 = a[uint32_t(q1)], x2 = a[uint32_t(q2)], x3 = a[uint32_t(q3)];
            out[k] = x0 + x0 * zero;
            out[k + 1] = x1 + x1 * zero;
            out[k + 2] = x2 + x2 * zero;
            out[k + 3] = x3 + x3 * zero;
            p = q4;
        }
        // From the first wrap on (and the last few frames), one frame at a time.
        for (; k < to; ++k) {
            const float x = a[uint32_t(p)];
            out[k] = x + x * zero;
            const double q = p + increment;
            p = q < length ? q : wrapPhase(q, length);
        }
        return p;
    }
    for (size_t k = from; k < to; ++k) {
        const float x = a[uint32_t(p)];
        out[k] = x + x * zero;
        const double step = Mod ? increment + double(modulation[k] * amount) : increment;
        p = wrapPhase(p + step, length);
    }
    return p;
}

// Both runs of runOneFrames (with modulation, then without): the phase at their end.
inline double runOne(const float* a, float zero, double length, double increment, const float* modulation,
                     uint32_t modFrames, float amount, float* out, uint32_t frames, double p)
{
    p = runOneFrames<true>(a, zero, length, increment, modulation, amount, out, 0, modFrames, p);
    return runOneFrames<false>(a, zero, length, increment, modulation, amount, out, modFrames, frames, p);
}

// runOne in the three-operand instruction forms, which keep the sample without a register
// copy before its product. No fused multiply-add is enabled: every operation rounds as in
// runOne, so the samples and the phase are the same.
__attribute__((target("avx2"))) double runOneAvx2(const float* a, float zero, double length, double increment,
                                                  const float* modulation, uint32_t modFrames, float amount,
                                                  float* out, uint32_t frames, double p)
{
    return runOne(a, zero, length, increment, modulation, modFrames, amount, out, frames, p);
}

const bool kOscilHasAvx2 = ostrel_base::VectorOps::cpuHasAvx2();

template <bool SameLength>
inline double runAll(const float* a, const float* b, float keep, float f, double ratioB, uint32_t lastB, double length,
                     double increment, const float* modulation, uint32_t modFrames, float amount, float* out,
                     uint32_t frames, double p)
{
    p = runFrames<true, SameLength>(a, b, keep, f, ratioB, lastB, length, increment, modulation, amount, out, 0,
                                    modFrames, p);
    return runFrames<false, SameLength>(a, b, keep, f, ratioB, lastB, length, increment, modulation, amount, out,
                                        modFrames, frames, p);
}

} // namespace

void WaveOscilNode::renderFrames(const Blend& chosen, const float* modulation, uint32_t modCount, float* out,
                                 uint32_t frames)
{
    // The phase runs through the first waveform; a missing first waveform leaves the second
    // to set the length and play alone.
    const bool haveA = chosen.a != nullptr;
    const float* a = haveA ? chosen.a : chosen.b;
    const float* b = chosen.b ? chosen.b : chosen.a;
    const uint32_t lengthA = haveA ? chosen.lengthA : chosen.lengthB;
    const uint32_t lengthB = chosen.b ? chosen.lengthB : chosen.lengthA;
    const float f = haveA ? (chosen.b ? chosen.fraction : 0.0f) : 1.0f;
    const float keep = 1.0f - f;
    const double length = double(lengthA);
    // The second waveform is read at the same place of its own cycle; with equal lengths
    // (the usual table) that is the same index.
    const double ratioB = double(lengthB) / length;
    const uint32_t lastB = lengthB - 1;
    const uint32_t modFrames = modulation ? std::min(modCount, frames) : 0;
    const double p = wrapPhase(phase, length);
    // One waveform (a table of one series, or a position on a series of its own) is the
    // usual voice: its frames read the sample once. Its loop reads samples ahead of writes,
    // which only an output outside the waveform allows.
    const auto at = [](const float* x) { return reinterpret_cast<uintptr_t>(x); };
    const bool outApart = at(out) + sizeof(float) * frames <= at(a) || at(a) + sizeof(float) * lengthA <= at(out);
    if (a == b && lengthA == lengthB && std::bit_cast<uint32_t>(f) == 0u && outApart) {
        phase = kOscilHasAvx2 ? runOneAvx2(a, f, length, phaseIncrement, modulation, modFrames, modulationAmount,
                                           out, frames, p)
                              : runOne(a, f, length, phaseIncrement, modulation, modFrames, modulationAmount, out,
                                       frames, p);
        return;
    }
    if (lengthA == lengthB)
        phase = runAll<true>(a, b, keep, f, ratioB, lastB, length, phaseIncrement, modulation, modFrames,
                             modulationAmount, out, frames, p);
    else
        phase = runAll<false>(a, b, keep, f, ratioB, lastB, length, phaseIncrement, modulation, modFrames,
                              modulationAmount, out, frames, p);
}

MediaBuffer* WaveOscilNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !waveTable)
        return buffer;
    const float pitch = firstValue(pitchNode, renderContext, note);
    const float position = firstValue(positionNode, renderContext, 0.0f);
    uint32_t modCount = 0;
    const float* modulation = inputValues(modulationNode, renderContext, &modCount);
    renderValues(renderContext, buffer, pitch, position, modulation, modCount);
    return buffer;
}

uint32_t WaveOscilNode::renderValues(RenderContext* renderContext, MediaBuffer* buffer, float pitch, float position,
                                     const float* modulation, uint32_t modCount)
{
    if (!renderContext || !waveTable)
        return 0;
    // The pitch is worked out again only when it moved (the setters do it for their part).
    if (std::memcmp(&pitch, &note, sizeof pitch) != 0 || std::memcmp(&pitch, &fixedNote, sizeof pitch) != 0) {
        note = pitch;
        fixedNote = pitch;
        recalcPitch();
    }
    uint32_t held = 0;
    float* out = channelSamples(buffer, 0, &held);
    if (!out || !currentBlend(position))
        return 0;
    const uint32_t frames = std::min(renderContext->getNumFrames(), held);
    renderFrames(lastBlend, modulation, modulation ? modCount : 0, out, frames);
    return frames;
}

} // namespace ostrel_node
