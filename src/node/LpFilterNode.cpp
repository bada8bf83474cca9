#include "node/LpFilterNode.h"

#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// Moves `current` a share of the way to `target`, landing on it once close enough.
void glideTowards(float& current, float target, float factor)
{
    if (current == target)
        return;
    const float d = current - target;
    current = std::fabs(d) >= 0.0001f ? target + d * factor : target;
}

// Whether the `n`-float arrays at `a` and `c` share no sample (compared as addresses: the
// arrays may belong to unrelated buffers).
inline bool apart(const float* a, const float* c, uint32_t n)
{
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(c);
    const uintptr_t bytes = uintptr_t(n) * sizeof(float);
    return x + bytes <= y || y + bytes <= x;
}

// Whether two channels' arrays allow the paired pass: each channel's input and output the
// same array or apart, and every array of one apart from every array of the other (the
// single passes run one channel after the other).
inline bool pairApart(const float* from0, const float* to0, const float* from1, const float* to1, uint32_t n)
{
    return (from0 == to0 || apart(from0, to0, n)) && (from1 == to1 || apart(from1, to1, n)) &&
           apart(from0, from1, n) && apart(from0, to1, n) && apart(to0, from1, n) && apart(to0, to1, n);
}

} // namespace

LpFilterNode* LpFilterNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* sourceNode,
                                   Node* secondNode)
{
    LpFilterNode* node = Object::construct<LpFilterNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(sourceNode);
    node->setSecondNode(secondNode);
    node->resetState();
    return node;
}

void LpFilterNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    ostrel_base::releaseAndClear(secondNode);
    Node::deInit();
}

void LpFilterNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
    if (secondNode)
        visitor->visit(secondNode, arg);
}

void LpFilterNode::resetState() { std::memset(state, 0, sizeof state); }

float LpFilterNode::cutoffHz(float note, double sampleRate)
{
    return std::min(noteToFreq(note), float(0.45 * sampleRate));
}

void LpFilterNode::glide()
{
    glideTowards(currentCutoff, cutoffTarget, glideFactor);
    glideTowards(currentResonance, resonanceTarget, glideFactor);
}

MediaBuffer* LpFilterNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!buffer || !renderContext || buffer->getType() != MediaBuffer::kMediaAudio)
        return buffer;
    AudioBufferList* in = getInputChannels(sourceNode, renderContext, buffer);
    ostrel_model::MediaBufferAudio* audio = audioFormOf(buffer);
    AudioBufferList* out = audio ? audio->getAudioBufferList() : nullptr;
    glide();
    const double sampleRate = renderContext->getAudioSampleRate();
    // Without a rate there is no cutoff to work out; the source's audio stays as it is.
    if (!in || !out || !(sampleRate > 0.0))
        return buffer;
    uint32_t channels = out->mNumberBuffers;
    if (in->mNumberBuffers != channels) {
        // Once per change of the counts: a line every cycle would fill the log ring.
        if (in->mNumberBuffers != mismatchIn || channels != mismatchOut)
            log("ch!\n");
        mismatchIn = in->mNumberBuffers;
        mismatchOut = channels;
        channels = std::min(1u, std::min(in->mNumberBuffers, channels));
    } else {
        mismatchIn = mismatchOut = 0;
    }
    channels = std::min(channels, kMaxChannels);

    const Coefficients& c = coefficients(sampleRate);
    const uint32_t frames = renderContext->getNumFrames();
    uint32_t ch = 0;
    while (ch < channels) {
        const float* from = in->channelData(ch);
        float* to = out->channelData(ch);
        const uint32_t n = std::min({frames, in->channelFrames(ch), out->channelFrames(ch)});
        if (ch + 1 < channels && from && to) {
            // Two channels of the same length whose arrays stay apart (each channel may
            // filter in place) run as one pass: the result is what two single passes give.
            const float* nextFrom = in->channelData(ch + 1);
            float* nextTo = out->channelData(ch + 1);
            const uint32_t nextN = std::min({frames, in->channelFrames(ch + 1), out->channelFrames(ch + 1)});
            if (nextFrom && nextTo && nextN == n && pairApart(from, to, nextFrom, nextTo, n)) {
                filterPair(c, ch, from, nextFrom, to, nextTo, n);
                ch += 2;
                continue;
            }
        }
        if (from && to)
            filterChannel(c, ch, from, to, n);
        ++ch;
    }
    dropNonFiniteLadderState(state, out, channels, frames);
    return buffer;
}


const LpFilterNode::Coefficients& LpFilterNode::coefficients(double sampleRate)
{
    // The same cutoff, resonance and rate give the same coefficients: worked out again only
    // when one of them moved (the cutoff's exp2 alone costs more than a short cycle's loop).
    if (coefficientsValid && currentCutoff == coefficientCutoff && currentResonance == coefficientResonance &&
        sampleRate == coefficientRate)
        return cached;
    const float f = 2.0f * cutoffHz(currentCutoff, sampleRate) / float(sampleRate);
    const float q = 1.0f - f;
    cached.p = f + 0.8f * f * q;
    cached.k = 2.0f * cached.p - 1.0f;
    cached.r = currentResonance * (1.0f + 0.5f * q * (1.0f - q + 5.6f * q * q));
    coefficientCutoff = currentCutoff;
    coefficientResonance = currentResonance;
    coefficientRate = sampleRate;
    coefficientsValid = true;
    return cached;
}

namespace {

// The cubic soft clip's factor, the same float in every lane.
constexpr float kClipThird = 0.166667f;

// One sample through the four stages (of one channel as float, of two as the two low lanes of
// a vector). The products of the old states are formed first, so
// the register allocator keeps the old values without copies; every operation and its
// operands are those of the ladder's recurrence, so the results are the same bits.
template <class T>
inline T ladderStep(T x, T p, T k, T r, T& b0, T& b1, T& b2, T& b3, T& b4)
{
    const T kb1 = b1 * k, kb2 = b2 * k, kb3 = b3 * k, kb4 = b4 * k;
    const T in = x - r * b4;
    const T n1 = (in + b0) * p - kb1;
    const T n2 = (n1 + b1) * p - kb2;
    const T n3 = (n2 + b2) * p - kb3;
    T n4 = (n3 + b3) * p - kb4;
    n4 = n4 - n4 * n4 * n4 * kClipThird;
    b0 = in;
    b1 = n1;
    b2 = n2;
    b3 = n3;
    b4 = n4;
    return n4;
}

} // namespace

namespace {

// One channel's samples through the ladder from the state `b`, which is left as the last
// sample leaves it. Coefficients and state in locals: the stores into `to` must not make the
// compiler read them back from memory on every sample. Four samples per pass: the state
// values then rotate through registers instead of being copied at the end of every sample.
inline void ladderRun(float p, float k, float r, float (&b)[5], const float* from, float* to, uint32_t n)
{
    float b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4];
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        to[i] = ladderStep(from[i], p, k, r, b0, b1, b2, b3, b4);
        to[i + 1] = ladderStep(from[i + 1], p, k, r, b0, b1, b2, b3, b4);
        to[i + 2] = ladderStep(from[i + 2], p, k, r, b0, b1, b2, b3, b4);
        to[i + 3] = ladderStep(from[i + 3], p, k, r, b0, b1, b2, b3, b4);
    }
    for (; i < n; ++i)
        to[i] = ladderStep(from[i], p, k, r, b0, b1, b2, b3, b4);
    b[0] = b0;
    b[1] = b1;
    b[2] = b2;
    b[3] = b3;
    b[4] = b4;
}

// The same loop in the three-operand instruction forms: the products of a state kept for the
// next stage need no register copy first. Only the encoding differs (no fused multiply-add
// is enabled here): every operation rounds as in the plain loop, so the samples are the same.
__attribute__((target("avx2"))) void ladderRunAvx2(float p, float k, float r, float (&b)[5], const float* from,
                                                   float* to, uint32_t n)
{
    ladderRun(p, k, r, b, from, to, n);
}

const bool kLadderHasAvx2 = ostrel_base::VectorOps::cpuHasAvx2();

} // namespace

void LpFilterNode::filterChannel(const Coefficients& c, uint32_t ch, const float* from, float* to, uint32_t n)
{
    float b[5] = {state[0][ch], state[1][ch], state[2][ch], state[3][ch], state[4][ch]};
    if (kLadderHasAvx2)
        ladderRunAvx2(c.p, c.k, c.r, b, from, to, n);
    else
        ladderRun(c.p, c.k, c.r, b, from, to, n);
    for (uint32_t s = 0; s < 5; ++s)
        state[s][ch] = b[s];
}

namespace {

using Lanes = float __attribute__((vector_size(16)));

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }

inline Lanes load4(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

} // namespace

void LpFilterNode::filterPair(const Coefficients& c, uint32_t ch, const float* from0, const float* from1, float* to0,
                              float* to1, uint32_t n)
{
    // Channel ch in lane 0, ch + 1 in lane 1: every step of the ladder is one lane-wise
    // instruction for both, and lane-wise IEEE arithmetic gives each lane exactly the result
    // of filterChannel. Lanes 2 and 3 carry values nobody reads.
    const uint32_t d = ch + 1;
    const Lanes p = splat(c.p), k = splat(c.k), r = splat(c.r);
    Lanes b0 = {state[0][ch], state[0][d], 0.0f, 0.0f};
    Lanes b1 = {state[1][ch], state[1][d], 0.0f, 0.0f};
    Lanes b2 = {state[2][ch], state[2][d], 0.0f, 0.0f};
    Lanes b3 = {state[3][ch], state[3][d], 0.0f, 0.0f};
    Lanes b4 = {state[4][ch], state[4][d], 0.0f, 0.0f};
    uint32_t i = 0;
    // Four frames per pass: two loads and a transpose bring the frames' sample pairs into the
    // low lanes, and the reverse transpose makes two stores of the four results.
    for (; i + 4 <= n; i += 4) {
        const Lanes a = load4(from0 + i), b = load4(from1 + i);
        const Lanes lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const Lanes hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const Lanes y0 = ladderStep(lo, p, k, r, b0, b1, b2, b3, b4);
        const Lanes y1 = ladderStep(__builtin_shufflevector(lo, lo, 2, 3, 2, 3), p, k, r, b0, b1, b2, b3, b4);
        const Lanes y2 = ladderStep(hi, p, k, r, b0, b1, b2, b3, b4);
        const Lanes y3 = ladderStep(__builtin_shufflevector(hi, hi, 2, 3, 2, 3), p, k, r, b0, b1, b2, b3, b4);
        const Lanes y01 = __builtin_shufflevector(y0, y1, 0, 1, 4, 5);
        const Lanes y23 = __builtin_shufflevector(y2, y3, 0, 1, 4, 5);
        store4(to0 + i, __builtin_shufflevector(y01, y23, 0, 2, 4, 6));
        store4(to1 + i, __builtin_shufflevector(y01, y23, 1, 3, 5, 7));
    }
    for (; i < n; ++i) {
        const Lanes y = ladderStep(Lanes{from0[i], from1[i], 0.0f, 0.0f}, p, k, r, b0, b1, b2, b3, b4);
        to0[i] = y[0];
        to1[i] = y[1];
    }
    const Lanes* lanes[5] = {&b0, &b1, &b2, &b3, &b4};
    for (uint32_t s = 0; s < 5; ++s) {
        state[s][ch] = (*lanes[s])[0];
        state[s][d] = (*lanes[s])[1];
    }
}

} // namespace ostrel_node
