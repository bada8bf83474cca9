/*
 * Moves samples between the buffers handed to a graph and the nodes inside it. Input nodes give
 * out the held buffer, or one channel of it as a float array; output nodes find a channel in
 * theirs and pass its memory to their source's renderSamples, with no copy in between. The channel
 * is looked up on each call, so a buffer swapped between cycles counts from the next one.
 */
#include "node/BufferNode.h"

#include "base/Visitor.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_base::fourCC;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// The code test of the runtime (which logs a mismatch), then the class itself: the two output
// classes share one code, and a pointer of the other class must not come back.
template <class T>
T* sharedCodeCast(ostrel_base::Object* o)
{
    const uint32_t code = T::kTypeCode;
    ostrel_base::Object* checked = ostrel_base::castByTypeCode(o, T::kClassName, &code, 1);
    return checked ? dynamic_cast<T*>(checked) : nullptr;
}

} // namespace

BufferNode* BufferNode::cast(Object* o)
{
    // Five codes cover the six classes of this family, as both concrete output classes carry
    // 'naot'. A subclass with a code of its own has to be added here and in the list of its
    // branch.
    static constexpr uint32_t kCodes[] = {fourCC("nbuf"), fourCC("nin "), fourCC("nout"), fourCC("nain"),
                                          fourCC("naot")};
    return ostrel_base::objectCastAny<BufferNode>(o, kCodes);
}

// --- InputNode ---

InputNode* InputNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    InputNode* node = Object::construct<InputNode>(mm);
    if (node)
        node->initNode(graph);
    return node;
}

InputNode* InputNode::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {fourCC("nin "), fourCC("nain")};
    return ostrel_base::objectCastAny<InputNode>(o, kCodes);
}

MediaBuffer* InputNode::render(RenderContext*, MediaBuffer*) { return outputBuffer; }

MediaBuffer* InputNode::renderMono(RenderContext*, MediaBuffer*) { return outputBuffer; }

void InputNode::reinitializeBuffers(ostrel_model::EngineContext*)
{
    // From here until a new buffer is set, render and renderMono return null.
    ostrel_base::releaseAndClear(outputBuffer);
    wiringChanged();
}

// --- AudioInputNode ---

AudioInputNode* AudioInputNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t channel)
{
    AudioInputNode* node = Object::construct<AudioInputNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    // Not checked against a channel count, since no buffer is there yet; renderSamples finds out
    // on each call whether the channel exists.
    node->channelIndex = channel;
    return node;
}

float* AudioInputNode::renderSamples(RenderContext*, float* out, uint32_t frames)
{
    uint32_t available = 0;
    float* channel = channelSamples(outputBuffer, channelIndex, &available);
    if (!channel)
        return out;
    // The samples are then at the returned pointer and `out` is not written, so a caller has to
    // read from the return value.
    if (passThrough)
        return channel;
    if (!out)
        return out;
    // A channel shorter than the request is copied as far as it goes; the rest is silence
    // rather than whatever the array held before.
    const uint32_t n = std::min(frames, available);
    // With 64 frames asked and 48 available, 48 are copied and the last 16 zeroed; n never exceeds
    // frames, so the fill's range cannot run backwards.
    std::copy(channel, channel + n, out);
    std::fill(out + n, out + frames, 0.0f);
    return out;
}

// --- OutputNode ---

OutputNode* OutputNode::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {fourCC("nout"), fourCC("naot")};
    return ostrel_base::objectCastAny<OutputNode>(o, kCodes);
}

void OutputNode::initOutput(NodeGraph* owner, MediaBuffer* buffer, Node* source, uint32_t channel)
{
    initNode(owner);
    setBuffer(buffer);
    // Goes through the setter so that the source is retained, which the release in deInit
    // balances.
    setSourceNode(source);
    channelIndex = channel;
}

void OutputNode::deInit()
{
    ostrel_base::releaseAndClear(sourceNode);
    BufferNode::deInit();
}

void OutputNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    BufferNode::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

// --- AudioOutputNode ---

AudioOutputNode* AudioOutputNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, MediaBuffer* buffer,
                                         Node* source, uint32_t channel)
{
    AudioOutputNode* node = Object::construct<AudioOutputNode>(mm);
    if (node)
        node->initOutput(graph, buffer, source, channel);
    return node;
}

AudioOutputNode* AudioOutputNode::cast(Object* o)
{
    return sharedCodeCast<AudioOutputNode>(o);
}

void AudioOutputNode::renderOutput(RenderContext* renderContext)
{
    ostrel_model::MediaBufferAudio* audio = audioFormOf(outputBuffer);
    ostrel_model::AudioBufferList* list = audio ? audio->getAudioBufferList() : nullptr;
    // The order matters: the list must exist before its count is read, and the index must be below
    // that count before channelFrames and channelData use it.
    if (!list || channelIndex >= list->mNumberBuffers || !sourceNode)
        return;
    // A call of 128 frames on a channel holding 100 asks the source for 100, so nothing is written
    // past the channel's end.
    const uint32_t frames = std::min(renderContext->getNumFrames(), list->channelFrames(channelIndex));
    sourceNode->renderSamples(renderContext, list->channelData(channelIndex), frames);
}

// --- CvOutputNode ---

CvOutputNode* CvOutputNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, MediaBuffer* buffer, Node* source)
{
    CvOutputNode* node = Object::construct<CvOutputNode>(mm);
    if (node)
        node->initOutput(graph, buffer, source, 0);
    return node;
}

CvOutputNode* CvOutputNode::cast(Object* o)
{
    return sharedCodeCast<CvOutputNode>(o);
}

void CvOutputNode::renderOutput(RenderContext* renderContext)
{
    uint32_t available = 0;
    // Channel 0 is fixed here, so setChannelIndex does not change where control values go.
    float* samples = channelSamples(outputBuffer, 0, &available);
    if (!samples || !sourceNode)
        return;
    sourceNode->renderSamples(renderContext, samples, std::min(renderContext->getNumCtlFrames(), available));
}

} // namespace ostrel_node
