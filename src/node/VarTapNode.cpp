/*
 * Plays a tap either directly or through a time-pitch stage, with the mode deciding the path
 * inside the methods that differ. The render calls narrow down to renderFrames, which hands the
 * channel list to the tap or to the stage. The stage in turn comes back through renderCallback,
 * with this node as its reference, to draw input from the same tap. Speed and transposition are
 * held in the node as well as sent to the stage, so they outlive a stage that setEngineContext
 * replaces.
 */
#include "node/VarTapNode.h"

#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "node/TapNode.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

// The node comes back even when the tap could not be made, which is why the methods here test the
// tap before using it.
VarTapNode* VarTapNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t mode)
{
    VarTapNode* node = Object::construct<VarTapNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->rate = 1.0f;
    node->mode = mode;
    node->tap = TapNode::create(mm, graph);
    if (node->tap)
        node->tap->retain();
    return node;
}

void VarTapNode::deInit()
{
    // The stage goes before the tap because it holds a plain pointer to this node and its callback
    // reads the tap.
    if (stage)
        shutdownTimePitchAU();
    ostrel_base::releaseAndClear(tap);
    Node::deInit();
}

void VarTapNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (tap)
        visitor->visit(tap, arg);
}

// --- set-up ---

void VarTapNode::setEngineContext(EngineContext* context)
{
    // Stores the context and passes it on to the tap's buffers before the stage is made.
    reinitializeBuffers(context);
    if (mode == kModeTimePitch)
        setupTimePitchAU(context);
    if (tap)
        tap->setEngineContext(context);
}

void VarTapNode::reinitializeBuffers(EngineContext* context)
{
    engineContext = context;
    Node::reinitializeBuffers(context);
    if (tap)
        tap->reinitializeBuffers(context);
}

void VarTapNode::setupTimePitchAU(EngineContext* context)
{
    log("VarTapNode.setupTimePitchAU\n");
    // The old stage is closed before the context is tested, so a null context leaves the node
    // without a stage.
    if (stage)
        shutdownTimePitchAU();
    if (!context)
        return;
    const double sampleRate = context->getAudioSampleRate();
    const uint32_t frames = context->getAudioBuffSize();
    stage = TimePitchStage::create(sampleRate, frames, stageEngine, &VarTapNode::renderCallback, this);
    if (!stage) {
        logError("VarTapNode: could not make the time-pitch stage, rate: %f frames: %u\n", sampleRate,
                 unsigned(frames));
        return;
    }
    // Hands over the values kept in the node, including those set while no stage was open.
    stage->setSpeed(speed);
    stage->setPitchCents(cents);
    log("VarTapNode: time-pitch stage ready, engine: R%d latency: %u\n", stage->getEngineVersion(),
        unsigned(stage->getLatency()));
}

void VarTapNode::shutdownTimePitchAU()
{
    log("VarTapNode.shutdownTimePitchAU\n");
    stage.reset();
}

// --- render ---

MediaBuffer* VarTapNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    return renderAt(renderContext, buffer, 0);
}

MediaBuffer* VarTapNode::renderAt(RenderContext* renderContext, MediaBuffer* buffer, uint32_t startFrame)
{
    MediaBufferAudio* audio = audioFormOf(buffer);
    if (!renderContext || !audio)
        return buffer;
    // The first argument is an end, not a length: with 512 frames and a start of 128, 384 frames
    // are written.
    renderFrames(renderContext->getNumFrames(), startFrame, audio->getAudioBufferList());
    return buffer;
}

void VarTapNode::renderFrames(uint32_t frames, uint32_t startFrame, AudioBufferList* list)
{
    if (mode == kModeTimePitch) {
        if (stage)
            stage->render(frames, startFrame, list);
    } else if (tap) {
        tap->renderFrames(frames, startFrame, list);
    }
}

void VarTapNode::renderFramesScaled(uint32_t frames, AudioBufferList* list, float gain, uint32_t* channels,
                                    uint32_t* scaledFrames)
{
    *channels = 0;
    *scaledFrames = 0;
    // Both counts were zeroed above, so on the other path the caller reads 0 and knows that no
    // gain has been applied.
    if (mode != kModeTimePitch && tap) {
        tap->renderFramesScaled(frames, list, gain, channels, scaledFrames);
        return;
    }
    renderFrames(frames, 0, list);
}

void VarTapNode::renderCallback(void* refCon, uint32_t frames, AudioBufferList* list)
{
    auto* node = static_cast<VarTapNode*>(refCon);
    if (node && node->tap)
        node->tap->renderFrames(frames, 0, list);
}

uint32_t VarTapNode::getLatency() const
{
    return mode == kModeTimePitch && stage ? stage->getLatency() : 0;
}

// --- playing ---

float VarTapNode::getRate() const
{
    // The tap is asked because it holds the rate in use; the stored one stands in when there is no
    // tap.
    if (mode == kModeResample)
        return tap ? tap->getRate() : rate;
    return rate;
}

void VarTapNode::setAuPitch(float newRate, float semitones)
{
    rate = newRate;
    if (mode == kModeResample) {
        if (tap)
            tap->setRate(newRate);
        return;
    }
    if (mode == kModeTimePitch) {
        // Semitones become cents, so 7 gives 700 and -0.5 gives -50. The value is stored before
        // the stage test so that the next stage receives it.
        cents = semitones * 100.0f;
        if (!stage)
            return;
        log("Cents: %f\n", double(cents));
        stage->setPitchCents(cents);
    }
}

void VarTapNode::setSpeed(float value)
{
    // A NaN fails both comparisons in std::clamp and would come out unchanged, so it is dropped
    // here and the last speed stays.
    if (mode != kModeTimePitch || std::isnan(value))
        return;
    speed = float(std::clamp(double(value), TimePitchStage::kMinSpeed, TimePitchStage::kMaxSpeed));
    if (!stage)
        return;
    log("VarTapNode.setSpeed: %f\n", double(value));
    stage->setSpeed(speed);
}

float VarTapNode::getHeardPosition() const
{
    const float at = getPosition();
    if (mode != kModeTimePitch || !stage || !tap)
        return at;
    double heard = double(at) - stage->getInputLead();
    // The tap may have wrapped to its loop start while the stage still plays what lay
    // before its end.
    const double loopStart = tap->getLoopStartIndex();
    const double loopEnd = tap->getLoopEndIndex();
    // With a loop from 1000 to 5000, a position of 1100 and a lead of 300, 800 lies before the
    // loop and becomes 4800. At position 900 the tap has not reached the loop, so 600 is left
    // alone. The last test keeps an empty or reversed loop from shifting the result.
    if (heard < loopStart && at >= loopStart && loopEnd > loopStart)
        heard += loopEnd - loopStart;
    return float(heard);
}

float VarTapNode::getAdvanceRate() const { return mode == kModeTimePitch ? speed : getRate(); }

// --- forwarded to the tap ---

void VarTapNode::setBuffer(MediaBufferAudio* buffer)
{
    if (tap)
        tap->setBuffer(buffer);
}

float VarTapNode::getPosition() const { return tap ? tap->getPosition() : 0.0f; }

void VarTapNode::setPosition(float value)
{
    if (tap)
        tap->setPosition(value);
}

void VarTapNode::setStartIndex(float value)
{
    if (tap)
        tap->setStartIndex(value);
}

void VarTapNode::setLoopStartIndex(float value)
{
    if (tap)
        tap->setLoopStartIndex(value);
}

void VarTapNode::setLoopEndIndex(float value)
{
    // The loop start is forwarded in both modes; only the end is held back here.
    if (tap && mode != kModeTimePitch)
        tap->setLoopEndIndex(value);
}

void VarTapNode::resetState()
{
    // The tap goes first because a stage reset pulls input through renderCallback, and that input
    // has to come from the tap's new place.
    if (tap)
        tap->resetState();
    if (mode == kModeTimePitch && stage)
        stage->reset();
}

} // namespace ostrel_node
