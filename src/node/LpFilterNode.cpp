#include "node/LpFilterNode.h"

#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float* from = in->channelData(ch);
        float* to = out->channelData(ch);
        const uint32_t n = std::min({renderContext->getNumFrames(), in->channelFrames(ch), out->channelFrames(ch)});
        if (from && to)
            filterChannel(c, ch, from, to, n);
    }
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

// One sample through the four stages. The products of the old states are formed first, so
// the register allocator keeps the old values without copies; every operation and its
// operands are those of the ladder's recurrence, so the results are the same bits.
inline float ladderStep(float x, float p, float k, float r, float& b0, float& b1, float& b2, float& b3, float& b4)
{
    const float kb1 = b1 * k, kb2 = b2 * k, kb3 = b3 * k, kb4 = b4 * k;
    const float in = x - r * b4;
    const float n1 = (in + b0) * p - kb1;
    const float n2 = (n1 + b1) * p - kb2;
    const float n3 = (n2 + b2) * p - kb3;
    float n4 = (n3 + b3) * p - kb4;
    n4 = n4 - n4 * n4 * n4 * 0.166667f;
    b0 = in;
    b1 = n1;
    b2 = n2;
    b3 = n3;
    b4 = n4;
    return n4;
}

} // namespace

void LpFilterNode::filterChannel(const Coefficients& c, uint32_t ch, const float* from, float* to, uint32_t n)
{
    // Coefficients and state in locals: the stores into `to` must not make the compiler
    // read them back from memory on every sample. Four samples per pass: the state values
    // then rotate through registers instead of being copied at the end of every sample.
    const float p = c.p, k = c.k, r = c.r;
    float b0 = state[0][ch], b1 = state[1][ch], b2 = state[2][ch], b3 = state[3][ch], b4 = state[4][ch];
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        to[i] = ladderStep(from[i], p, k, r, b0, b1, b2, b3, b4);
        to[i + 1] = ladderStep(from[i + 1], p, k, r, b0, b1, b2, b3, b4);
        to[i + 2] = ladderStep(from[i + 2], p, k, r, b0, b1, b2, b3, b4);
        to[i + 3] = ladderStep(from[i + 3], p, k, r, b0, b1, b2, b3, b4);
    }
    for (; i < n; ++i)
        to[i] = ladderStep(from[i], p, k, r, b0, b1, b2, b3, b4);
    state[0][ch] = b0;
    state[1][ch] = b1;
    state[2][ch] = b2;
    state[3][ch] = b3;
    state[4][ch] = b4;
}

} // namespace ostrel_node
