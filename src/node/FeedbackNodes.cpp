#include "node/FeedbackNodes.h"

#include "base/Visitor.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/RenderContext.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// Both ends share one code: check the code, then the class.
template <class T>
T* feedbackCast(ostrel_base::Object* o)
{
    const uint32_t code = T::kTypeCode;
    ostrel_base::Object* checked = ostrel_base::castByTypeCode(o, T::kClassName, &code, 1);
    return checked ? dynamic_cast<T*>(checked) : nullptr;
}

} // namespace

FeedbackInNode* FeedbackInNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    FeedbackInNode* node = Object::construct<FeedbackInNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->outNode = nullptr;
    return node;
}

FeedbackInNode* FeedbackInNode::cast(Object* o) { return feedbackCast<FeedbackInNode>(o); }

MediaBuffer* FeedbackInNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (MediaBuffer* kept = outNode ? outNode->getKeptBuffer() : nullptr)
        return kept;
    // Nothing fed back yet: the reader hears silence, not whatever its buffer held.
    if (buffer && renderContext && buffer->getType() != MediaBuffer::kMediaMidi)
        buffer->zeroBufferData(getFramesForContext(renderContext));
    return buffer;
}

FeedbackOutNode* FeedbackOutNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source,
                                         MediaBuffer* buffer, MediaBuffer* keptBuffer)
{
    FeedbackOutNode* node = Object::construct<FeedbackOutNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    ostrel_base::assignRetained(node->source, source);
    ostrel_base::assignRetained(node->keptBuffer, keptBuffer);
    node->setBuffer(buffer);
    return node;
}

FeedbackOutNode* FeedbackOutNode::cast(Object* o) { return feedbackCast<FeedbackOutNode>(o); }

void FeedbackOutNode::deInit()
{
    ostrel_base::releaseAndClear(source);
    ostrel_base::releaseAndClear(keptBuffer);
    Node::deInit();
}

void FeedbackOutNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (source)
        visitor->visit(source, arg);
    if (keptBuffer)
        visitor->visit(keptBuffer, arg);
}

MediaBuffer* FeedbackOutNode::render(RenderContext* renderContext, MediaBuffer*)
{
    MediaBuffer* result = source ? source->render(renderContext, outputBuffer) : outputBuffer;
    if (!keptBuffer)
        return result;
    if (result && result != keptBuffer && renderContext)
        keepCopy(result, renderContext);
    return keptBuffer;
}

void FeedbackOutNode::keepCopy(MediaBuffer* result, RenderContext* renderContext)
{
    // The kept buffer is rewound for every kind, not only for audio: a MIDI copy appends
    // after the write position, so without the rewind the first cycle's events would fill
    // the buffer and be replayed for ever.
    if (keptBuffer->getType() == MediaBuffer::kMediaMidi) {
        // Last cycle's events go with the rewind; only this cycle's are kept.
        keptBuffer->releaseMidiEvents();
        keptBuffer->copyFrom(result, renderContext, 0);
        return;
    }
    if (audioFormOf(keptBuffer)) {
        keptBuffer->resetWritePosition();
        keptBuffer->copyFrom(result, renderContext, 0);
        return;
    }
    // Control values: a plain buffer's copyFrom takes only MIDI, so the cycle's control
    // frames are copied here.
    uint32_t from = 0;
    uint32_t to = 0;
    const float* in = channelSamples(result, 0, &from);
    float* out = channelSamples(keptBuffer, 0, &to);
    if (!in || !out || in == out)
        return;
    const uint32_t frames = std::min({renderContext->getNumCtlFrames(), from, to});
    std::copy(in, in + frames, out);
    keptBuffer->setWritePosition(frames);
}

void FeedbackOutNode::reinitializeBuffers(EngineContext* context)
{
    Node::reinitializeBuffers(context);
    if (!keptBuffer)
        return;
    if (MediaBuffer* fresh = makeBuffer(context, keptBuffer))
        ostrel_base::assignRetained(keptBuffer, fresh);
}

} // namespace ostrel_node
