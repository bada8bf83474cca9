#include "node/EnvelopeNode.h"

#include "base/Visitor.h"
#include "model/AudioBufferList.h"
#include "model/EngineContext.h"
#include "model/MediaBuffer.h"
#include "model/RenderContext.h"

namespace ostrel_node {

using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// An increment above 1 ends its stage on the very next value.
constexpr float kInstantIncrement = 2.0f;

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

float EnvelopeNode::nextValue()
{
    if (active) {
        if (stage == kSustain)
            return lastValue = sustain;
        position += increment;
        if (position > 1.0f) {
            switch (stage) {
            case kAttack:
                enterStage(kHold);
                break;
            case kHold:
                enterStage(kDecay);
                break;
            case kDecay:
                stage = kSustain;
                position = 0.0f;
                increment = 0.0f;
                return lastValue = sustain;
            case kRelease:
                finish();
                break;
            default:
                break;
            }
        }
    }
    const float x = position;
    float value = 0.0f;
    switch (stage) {
    case kAttack:
        value = x * x * x;
        break;
    case kHold:
        value = 1.0f;
        break;
    case kDecay:
        value = (1.0f - x * x) * (1.0f - sustain) + sustain;
        break;
    case kSustain:
        value = sustain;
        break;
    case kRelease:
        value = (1.0f - x * x * x) * releaseStartLevel;
        break;
    default:
        break;
    }
    return lastValue = value;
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
    for (uint32_t i = 0; i < n; ++i) {
        if (gate && i < gateFrames)
            followGate(gate[i]);
        const float value = nextValue();
        if (out && i < room)
            out[i] = value;
    }
    return outputBuffer;
}

} // namespace ostrel_node
