#include "node/LpFilterNode.h"

#include "base/Visitor.h"
#include "model/AudioBufferList.h"
#include "model/MediaBuffer.h"
#include "model/MediaBufferAudio.h"
#include "model/RenderContext.h"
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
    auto* audio = dynamic_cast<ostrel_model::MediaBufferAudio*>(buffer);
    AudioBufferList* out = audio ? audio->getAudioBufferList() : nullptr;
    glide();
    const double sampleRate = renderContext->getAudioSampleRate();
    // Without a rate there is no cutoff to work out; the source's audio stays as it is.
    if (!in || !out || !(sampleRate > 0.0))
        return buffer;
    uint32_t channels = out->mNumberBuffers;
    if (in->mNumberBuffers != channels) {
        log("ch!\n");
        channels = std::min(1u, std::min(in->mNumberBuffers, channels));
    }
    channels = std::min(channels, kMaxChannels);

    const float f = 2.0f * cutoffHz(currentCutoff, sampleRate) / float(sampleRate);
    const float q = 1.0f - f;
    Coefficients c;
    c.p = f + 0.8f * f * q;
    c.k = 2.0f * c.p - 1.0f;
    c.r = currentResonance * (1.0f + 0.5f * q * (1.0f - q + 5.6f * q * q));
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float* from = in->channelData(ch);
        float* to = out->channelData(ch);
        const uint32_t n = std::min({renderContext->getNumFrames(), in->channelFrames(ch), out->channelFrames(ch)});
        if (from && to)
            filterChannel(c, ch, from, to, n);
    }
    return buffer;
}

void LpFilterNode::filterChannel(const Coefficients& c, uint32_t ch, const float* from, float* to, uint32_t n)
{
    float b0 = state[0][ch], b1 = state[1][ch], b2 = state[2][ch], b3 = state[3][ch], b4 = state[4][ch];
    for (uint32_t i = 0; i < n; ++i) {
        const float in = from[i] - c.r * b4;
        float t1 = b1;
        b1 = (in + b0) * c.p - b1 * c.k;
        const float t2 = b2;
        b2 = (b1 + t1) * c.p - b2 * c.k;
        t1 = b3;
        b3 = (b2 + t2) * c.p - b3 * c.k;
        b4 = (b3 + t1) * c.p - b4 * c.k;
        b4 = b4 - b4 * b4 * b4 * 0.166667f;
        b0 = in;
        to[i] = b4;
    }
    state[0][ch] = b0;
    state[1][ch] = b1;
    state[2][ch] = b2;
    state[3][ch] = b3;
    state[4][ch] = b4;
}

} // namespace ostrel_node
