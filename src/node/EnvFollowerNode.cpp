/*
 * Tracks the level of a source signal with a one-pole smoother whose speed depends on whether the
 * level rises or falls. Times in milliseconds become per-value coefficients when a context or a
 * new time is set, so the render paths only multiply and add. Each channel's last envelope value
 * is stored after a block and starts the next one, so blocks must arrive in order.
 */
#include "node/EnvFollowerNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

EnvFollowerNode* EnvFollowerNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                                         float attack, float release)
{
    EnvFollowerNode* node = Object::construct<EnvFollowerNode>(mm);
    if (node)
        node->initFollower(graph, source, attack, release);
    return node;
}

EnvFollowerNode* EnvFollowerNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t rate,
                                         Node* source, float attack, float release)
{
    EnvFollowerNode* node = create(mm, graph, source, attack, release);
    // The rate has to be in place before setEngineContext runs, since the coefficients computed
    // there depend on it.
    if (node)
        node->setRenderRate(rate);
    return node;
}

void EnvFollowerNode::initFollower(NodeGraph* owner, Node* source, float attack, float release)
{
    initNode(owner);
    setSourceNode(source);
    attackMs = attack;
    releaseMs = release;
}

void EnvFollowerNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void EnvFollowerNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

double EnvFollowerNode::effectiveRate() const
{
    if (!engineContext)
        return 0.0;
    const double sampleRate = engineContext->getAudioSampleRate();
    // Any rate other than kControlRate counts as audio rate. At 48000 Hz and a control rate of 8,
    // the control case gives 6000 values a second.
    if (renderRate != kControlRate)
        return sampleRate;
    const uint32_t controlRate = engineContext->getControlRate();
    return controlRate ? sampleRate / controlRate : 0.0;
}

float EnvFollowerNode::coefficientFor(float ms) const
{
    const double rate = effectiveRate();
    // A negative time would give a coefficient above 1 and an envelope that grows without
    // bound; zero times and unknown rates follow the input at once instead.
    if (!(ms > 0.0f) || !(rate > 0.0))
        return 0.0f;
    // After `ms` milliseconds the distance to a steady input has shrunk to 1/e, about 37%. For 1
    // ms at 6000 values a second this is exp(-1/6), about 0.846 per value.
    return float(std::exp(-1000.0 / (double(ms) * rate)));
}

void EnvFollowerNode::setEngineContext(ostrel_model::EngineContext* context)
{
    // Stored first, because coefficientFor reads the rate through this member. A null context
    // makes both coefficients 0.
    engineContext = context;
    attackCoef = coefficientFor(attackMs);
    releaseCoef = coefficientFor(releaseMs);
}

void EnvFollowerNode::setAttack(float ms)
{
    attackMs = ms;
    if (engineContext)
        attackCoef = coefficientFor(ms);
}

void EnvFollowerNode::setRelease(float ms)
{
    releaseMs = ms;
    if (engineContext)
        releaseCoef = coefficientFor(ms);
}

namespace {

// One value of the envelope: towards |v| with the attack coefficient while it rises above
// the envelope, the release coefficient otherwise.
inline float envFollowerStep(float e, float v, float attack, float release)
{
    const float x = std::fabs(v);
    // With e = 0, x = 1 and an attack of 0.5 the result is 0.5, then 0.75. A coefficient of 0
    // returns x itself.
    const float k = e < x ? attack : release;
    return k * (e - x) + x;
}

} // namespace

void EnvFollowerNode::processChannel(const float* in, float* out, uint32_t channel, uint32_t frames)
{
    if (channel >= kMaxChannels || !in || !out)
        return;
    float e = envelope[channel];
    for (uint32_t i = 0; i < frames; ++i) {
        e = envFollowerStep(e, in[i], attackCoef, releaseCoef);
        out[i] = e;
    }
    envelope[channel] = e;
}

void EnvFollowerNode::followEveryNth(const float* in, uint32_t stride, uint32_t taken, float* out, uint32_t frames)
{
    // Locals: a store through `out` could otherwise be taken to change them.
    const float attack = attackCoef, release = releaseCoef;
    float e = envelope[0];
    const uint32_t n = std::min(taken, frames);
    for (uint32_t i = 0; i < n; ++i) {
        // The index is widened before multiplying so that a large i x stride does not wrap at 32
        // bits.
        e = envFollowerStep(e, in[size_t(i) * stride], attack, release);
        out[i] = e;
    }
    // The remaining values are read from `out` itself. With taken 6 and frames 8, out[6] and
    // out[7] are followed in place.
    for (uint32_t i = n; i < frames; ++i) {
        e = envFollowerStep(e, out[i], attack, release);
        out[i] = e;
    }
    envelope[0] = e;
}

void EnvFollowerNode::processChannelFor(RenderContext*, const float* in, float* out, uint32_t channel,
                                        uint32_t frames)
{
    processChannel(in, out, channel, frames);
}

float* EnvFollowerNode::renderSamples(RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    // `out` serves as input and output at once, which works because processChannel reads each
    // sample before overwriting it. Without a source, the caller's samples in `out` are followed.
    const float* in = sourceNode ? sourceNode->renderSamples(renderContext, out, frames) : out;
    processChannel(in ? in : out, out, 0, frames);
    return out;
}

MediaBuffer* EnvFollowerNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    MediaBuffer* source = sourceNode ? sourceNode->render(renderContext, outputBuffer) : outputBuffer;
    MediaBuffer* destination = buffer ? buffer : outputBuffer;
    if (!source || !destination)
        return destination;
    const uint32_t frames = getFramesForContext(renderContext);
    // Only channels both sides have, never more frames than either holds, and at most the
    // channels the node keeps an envelope for.
    const uint32_t channels = std::min({channelCountOf(destination), channelCountOf(source), kMaxChannels});
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t inFrames = 0;
        uint32_t outFrames = 0;
        const float* in = channelSamples(source, c, &inFrames);
        float* out = channelSamples(destination, c, &outFrames);
        // The envelope advances only over the frames processed here, so a short buffer also
        // shortens its progress. A null channel pointer is skipped inside processChannel, leaving
        // that envelope unchanged.
        processChannel(in, out, c, std::min({frames, inFrames, outFrames}));
    }
    return destination;
}

} // namespace ostrel_node
