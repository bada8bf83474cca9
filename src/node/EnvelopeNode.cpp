#include "node/EnvelopeNode.h"

#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <cstring>

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// An increment above 1 ends its stage on the very next value.
constexpr float kInstantIncrement = 2.0f;

// Four envelope values at once (the stages' curves are written for one float or four).
using EnvLanes = float __attribute__((vector_size(16)));

// A constant curve's value in the form of its argument.
inline float envSame(float, float v) { return v; }
inline EnvLanes envSame(EnvLanes, float v) { return EnvLanes{v, v, v, v}; }

} // namespace

EnvelopeNode* EnvelopeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, MediaBuffer* buffer,
                                   uint32_t rate)
{
    EnvelopeNode* node = Object::construct<EnvelopeNode>(mm);
    if (node)
        node->initEnvelope(graph, buffer, rate);
    return node;
}

void EnvelopeNode::initEnvelope(NodeGraph* owner, MediaBuffer* buffer, uint32_t rate)
{
    initNode(owner);
    setBuffer(buffer);
    setRenderRate(rate);
}

void EnvelopeNode::deInit()
{
    ostrel_base::releaseAndClear(gateNode);
    Node::deInit();
}

void EnvelopeNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (gateNode)
        visitor->visit(gateNode, arg);
}

void EnvelopeNode::setEngineContext(ostrel_model::EngineContext* context)
{
    if (!context)
        return;
    double ms = context->getMsPerCtlSample();
    if (renderRate == kAudioRate) {
        const uint32_t controlRate = context->getControlRate();
        if (controlRate)
            ms /= controlRate;
    }
    tickLength = float(ms);
}

// --- times ---

float EnvelopeNode::getIncrementForStage(uint32_t which) const
{
    float seconds = 0.0f;
    switch (which) {
    case kAttack:
        seconds = attack;
        break;
    case kHold:
        seconds = hold;
        break;
    case kDecay:
        seconds = decay;
        break;
    case kRelease:
        seconds = release;
        break;
    default:
        return 0.0f;
    }
    // A zero, negative or undefined time would stall the stage or divide by zero: such a
    // stage passes at once instead.
    if (!(seconds > 0.0f))
        return kInstantIncrement;
    return float(double(tickLength) / (double(seconds) * 1000.0));
}

void EnvelopeNode::recomputeIncrement() { increment = getIncrementForStage(stage); }

void EnvelopeNode::setAttack(float seconds)
{
    attack = seconds;
    if (active && stage == kAttack)
        recomputeIncrement();
}

void EnvelopeNode::setHold(float seconds)
{
    hold = seconds;
    if (active && stage == kHold)
        recomputeIncrement();
}

void EnvelopeNode::setDecay(float seconds)
{
    decay = seconds;
    if (active && stage == kDecay)
        recomputeIncrement();
}

void EnvelopeNode::setRelease(float seconds)
{
    release = seconds;
    if (active && stage == kRelease)
        recomputeIncrement();
}

// --- triggers ---

void EnvelopeNode::enterStage(uint32_t next)
{
    stage = next;
    position = 0.0f;
    increment = getIncrementForStage(next);
}

void EnvelopeNode::beginRelease(float step)
{
    stage = kRelease;
    position = 0.0f;
    increment = step;
    releaseStartLevel = lastValue;
}

void EnvelopeNode::finish()
{
    stage = kIdle;
    position = 0.0f;
    increment = 0.0f;
    active = 0;
    if (voice)
        voice->setEnvelopeDone();
}

void EnvelopeNode::noteOn()
{
    enterStage(kAttack);
    active = 1;
}

void EnvelopeNode::noteOff() { beginRelease(getIncrementForStage(kRelease)); }

void EnvelopeNode::fastRelease() { beginRelease(kFastReleaseIncrement); }

void EnvelopeNode::stop() { finish(); }

void EnvelopeNode::setStage(uint32_t next)
{
    switch (next) {
    case kAttack:
    case kHold:
    case kDecay:
        enterStage(next);
        break;
    case kRelease:
        noteOff();
        break;
    case kIdle:
        finish();
        break;
    default:
        stage = next;
        position = 0.0f;
        increment = 0.0f;
        break;
    }
}

// --- rendering ---

float* EnvelopeNode::getOutputData()
{
    uint32_t frames = 0;
    return channelSamples(outputBuffer, 0, &frames);
}

void EnvelopeNode::reinitializeBuffers(ostrel_model::EngineContext* engineContext)
{
    // A new buffer holds nothing yet, even where it lies at the old one's address.
    heldAt = nullptr;
    Node::reinitializeBuffers(engineContext);
}

uint32_t EnvelopeNode::getNumFrames() const { return outputBuffer ? outputBuffer->getNumFrames() : 0; }

void EnvelopeNode::followGate(float g)
{
    if (g > 0.0f && previousGate <= 0.0f) {
        noteOn();
    } else if (g <= 0.0f && previousGate > 0.0f) {
        log("EnvNode: Gate OFF!\n");
        noteOff();
    }
    previousGate = g;
}

float EnvelopeNode::curveValue(uint32_t which, float x) const
{
    switch (which) {
    case kAttack:
        return x * x * x;
    case kHold:
        return 1.0f;
    case kDecay:
        return (1.0f - x * x) * (1.0f - sustain) + sustain;
    case kSustain:
        return sustain;
    case kRelease:
        return (1.0f - x * x * x) * releaseStartLevel;
    default:
        return 0.0f;
    }
}

bool EnvelopeNode::endStage()
{
    switch (stage) {
    case kAttack:
        enterStage(kHold);
        return false;
    case kHold:
        enterStage(kDecay);
        return false;
    case kDecay:
        stage = kSustain;
        position = 0.0f;
        increment = 0.0f;
        return true;
    case kRelease:
        finish();
        return false;
    default:
        return false;
    }
}

float EnvelopeNode::nextValue()
{
    if (active) {
        if (stage == kSustain)
            return lastValue = sustain;
        position += increment;
        if (position > 1.0f && endStage())
            return lastValue = sustain;
    }
    return lastValue = curveValue(stage, position);
}

template <class Curve>
uint32_t EnvelopeNode::runStage(float* out, uint32_t i, uint32_t n, Curve curve)
{
    float x = position;
    const float step = increment;
    float value = lastValue;
    float* at = out + i;
    float* const end = out + n;
    // Four values a step while the fourth position stays within the stage: with a step of 0
    // or more the positions only grow, so none before it has passed 1 either. The positions
    // are the same running sum as one at a time, so the values are too.
    if (step >= 0.0f) {
        while (end - at >= 4) {
            const float x1 = x + step;
            const float x2 = x1 + step;
            const float x3 = x2 + step;
            const float x4 = x3 + step;
            if (!(x4 <= 1.0f))
                break;
            // The four values in the lanes of one vector: each lane goes through the curve's
            // operations in the same order, so each value is the one curve(x) gives.
            const EnvLanes y = curve(EnvLanes{x1, x2, x3, x4});
            std::memcpy(at, &y, sizeof y);
            value = y[3];
            x = x4;
            at += 4;
        }
    }
    for (; at != end; ++at) {
        x += step;
        if (x > 1.0f)
            break;
        value = curve(x);
        *at = value;
    }
    position = x;
    lastValue = value;
    return uint32_t(at - out);
}

void EnvelopeNode::renderValues(float* out, uint32_t n)
{
    // Runs of one stage: the curve is chosen once per run, and the position, step and value
    // stay in registers while the samples are stored (the stores could alias the members).
    // A run ends where the position passes 1; that one value goes through the stage change
    // exactly as nextValue takes it.
    uint32_t i = 0;
    while (i < n) {
        if (!active || stage == kSustain) {
            // Nothing moves: not active, the value of the stage at its position; sustained,
            // the level.
            const float value = active ? sustain : curveValue(stage, position);
            ostrel_base::VectorOps::fill(value, out + i, n - i);
            lastValue = value;
            return;
        }
        const float level = sustain;
        const float from = releaseStartLevel;
        switch (stage) {
        case kAttack:
            i = runStage(out, i, n, [](auto x) { return x * x * x; });
            break;
        case kHold:
            i = runStage(out, i, n, [](auto x) { return envSame(x, 1.0f); });
            break;
        case kDecay:
            i = runStage(out, i, n, [level](auto x) { return (1.0f - x * x) * (1.0f - level) + level; });
            break;
        case kRelease:
            i = runStage(out, i, n, [from](auto x) { return (1.0f - x * x * x) * from; });
            break;
        default:
            i = runStage(out, i, n, [](auto x) { return envSame(x, 0.0f); });
            break;
        }
        if (i == n)
            return;
        // The position has passed 1 at value i.
        out[i] = endStage() ? (lastValue = sustain) : (lastValue = curveValue(stage, position));
        ++i;
    }
}

MediaBuffer* EnvelopeNode::render(RenderContext* renderContext, MediaBuffer*)
{
    const uint32_t n = getFramesForContext(renderContext);
    const float* gate = nullptr;
    uint32_t gateFrames = 0;
    if (gateNode) {
        if (ostrel_model::AudioBufferList* list = getInputChannels(gateNode, renderContext, nullptr)) {
            gate = list->channelData(0);
            gateFrames = list->channelFrames(0);
        }
    }
    uint32_t room = 0;
    float* out = channelSamples(outputBuffer, 0, &room);
    // The envelope advances over every value of the call, so its timing holds even when the
    // buffer or the gate is shorter; only what they hold is read or written.
    uint32_t i = 0;
    if (!gate || gateFrames == 0) {
        const uint32_t written = out ? std::min(n, room) : 0;
        if (written) {
            // A sustain fills the whole call with its level: a buffer that already holds that
            // level over these values from the last sustained render is left as it is.
            const bool sustained = active && stage == kSustain;
            uint32_t bits;
            std::memcpy(&bits, &sustain, sizeof bits);
            if (sustained && out == heldAt && written <= heldCount && bits == heldBits) {
                lastValue = sustain;
            } else {
                renderValues(out, written);
                heldAt = sustained ? out : nullptr;
                heldCount = written;
                heldBits = bits;
            }
        }
        i = written;
    }
    if (i < n)
        heldAt = nullptr;
    for (; i < n; ++i) {
        if (gate && i < gateFrames)
            followGate(gate[i]);
        const float value = nextValue();
        if (out && i < room)
            out[i] = value;
    }
    return outputBuffer;
}

} // namespace ostrel_node
