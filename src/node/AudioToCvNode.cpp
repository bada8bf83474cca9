/*
 * Turns the audio signal of a source node into control values by keeping the first of every
 * control-rate group of samples. The source renders into scratch storage held here, and the picked
 * values go to the caller's output. One path works on bare float arrays, the other on media
 * buffers, each with its own scratch storage. Both need buffers made from an engine context first;
 * until then the caller's output comes back unchanged.
 */
#include "node/AudioToCvNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel_node {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

// Control values that `available` source samples give at one value per `rate` samples.
uint32_t valuesFrom(uint32_t available, uint32_t rate) { return (available + rate - 1) / rate; }

} // namespace

AudioToCvNode* AudioToCvNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    AudioToCvNode* node = Object::construct<AudioToCvNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    return node;
}

// Pointer and frame count are cleared together, so the count never promises room that is gone; a
// repeated call does no harm.
void AudioToCvNode::freeScratchSamples()
{
    free(scratchSamples);
    scratchSamples = nullptr;
    scratchFrames = 0;
}

void AudioToCvNode::deInit()
{
    freeScratchSamples();
    ostrel_base::releaseAndClear(scratchBuffer);
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void AudioToCvNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (scratchBuffer)
        visitor->visit(scratchBuffer, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

void AudioToCvNode::setEngineContext(EngineContext* context) { reinitializeBuffers(context); }

void AudioToCvNode::reinitializeBuffers(EngineContext* context)
{
    Node::reinitializeBuffers(context);
    // Without a context the scratch storage already made stays in use.
    if (!context)
        return;
    freeScratchSamples();
    ostrel_base::releaseAndClear(scratchBuffer);
    const uint32_t frames = context->getAudioBuffSize();
    // A context reporting zero frames also ends with no array and takes the logging branch below.
    scratchSamples = frames ? static_cast<float*>(calloc(frames, sizeof(float))) : nullptr;
    if (scratchSamples)
        scratchFrames = frames;
    else
        log("Audio2Cv, failure to allocate audio buffer!\n");
    scratchBuffer = ostrel_base::retainedOrNull(MediaBufferAudio::createForEngineContext(ownerManager(), context, 1));
}

float* AudioToCvNode::renderSamples(RenderContext* renderContext, float* out, uint32_t frames)
{
    const uint32_t rate = renderContext->getControlRate();
    if (!out || !scratchSamples || !sourceNode || rate == 0)
        return out;
    // The call's audio frames, never more than the scratch samples hold.
    const uint32_t audioFrames = std::min(renderContext->getNumFrames(), scratchFrames);
    // The values are read through the returned pointer, since a source may answer with memory
    // other than the scratch array.
    const float* result = sourceNode->renderSamples(renderContext, scratchSamples, audioFrames);
    if (!result)
        return out;
    // With 100 audio frames at rate 32, (100 + 31) / 32 gives 4 values, read from samples 0, 32,
    // 64 and 96, so the last read stays inside the block.
    const uint32_t n = std::min(frames, valuesFrom(audioFrames, rate));
    for (uint32_t i = 0; i < n; ++i)
        out[i] = result[i * rate];
    return out;
}

// The source is advanced with the scratch buffer, the same one render hands it, not with the
// caller's.
void AudioToCvNode::advance(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (buffer && scratchBuffer && sourceNode && renderContext->getControlRate() != 0)
        sourceNode->advance(renderContext, scratchBuffer);
}

MediaBuffer* AudioToCvNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    const uint32_t rate = renderContext->getControlRate();
    if (!buffer || !scratchBuffer || !sourceNode || rate == 0)
        return buffer;
    MediaBuffer* source = sourceNode->render(renderContext, scratchBuffer);
    const uint32_t n = renderContext->getNumCtlFrames();
    // Only channels both sides have, and only as far as either holds samples.
    const uint32_t channels = audioFormOf(buffer) ? channelCountOf(buffer) : 1;
    // A channel lacking samples on either side is skipped, and the output keeps what it held
    // there.
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t inFrames = 0;
        uint32_t outFrames = 0;
        const float* in = channelSamples(source, c, &inFrames);
        float* out = channelSamples(buffer, c, &outFrames);
        if (!in || !out)
            continue;
        // The smallest of three limits wins: the cycle's control frames, the room in the output
        // and what the source's frames can supply.
        const uint32_t count = std::min({n, outFrames, valuesFrom(inFrames, rate)});
        for (uint32_t i = 0; i < count; ++i)
            out[i] = in[i * rate];
    }
    return buffer;
}

} // namespace ostrel_node
