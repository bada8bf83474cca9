/*
 * Pulls the source at most once per cycle and keeps what came back as a retained result. render
 * and advance both test and set the same flag, so whichever runs first decides whether that
 * cycle's readers get new values or the previous result. setEngineContext supplies the buffer that
 * both hand to the source.
 */
#include "node/FanoutNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"

namespace ostrel_node {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

FanoutNode* FanoutNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                               int32_t channels, Node* source)
{
    FanoutNode* node = Object::construct<FanoutNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setRenderRate(renderRate);
    node->setNumChannels(channels);
    node->rendered = 0;
    node->setSource(source);
    return node;
}

void FanoutNode::deInit()
{
    ostrel_base::releaseAndClear(result);
    ostrel_base::releaseAndClear(source);
    Node::deInit();
}

void FanoutNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (result)
        visitor->visit(result, arg);
    if (source)
        visitor->visit(source, arg);
}

void FanoutNode::setEngineContext(EngineContext* context)
{
    Node::setEngineContext(context);
    // A null context still reaches the base class, but no buffer is made from it and the current
    // one stays.
    if (!context)
        return;
    MediaBuffer* own = nullptr;
    if (renderRate == kControlRate)
        own = MediaBuffer::create(ownerManager(), MediaBuffer::kMediaCv, 4, context->getCtlBufferSize());
    else
        own = ostrel_model::MediaBufferAudio::createForEngineContext(ownerManager(), context, getNumChannels());
    // A failed allocation keeps the old buffer rather than leaving the node without one.
    if (own)
        setBuffer(own);
}

MediaBuffer* FanoutNode::render(RenderContext* renderContext, MediaBuffer*)
{
    if (!rendered) {
        MediaBuffer* fresh = source ? source->render(renderContext, outputBuffer) : outputBuffer;
        // The source may answer with a buffer other than the one it was given, so the result holds
        // its own reference. When the same buffer comes back, as in a steady state, the reference
        // counts are left alone.
        if (fresh != result)
            ostrel_base::assignRetained(result, fresh);
        rendered = 1;
    }
    return result;
}

void FanoutNode::advance(RenderContext* renderContext, MediaBuffer*)
{
    if (rendered)
        return;
    if (source)
        source->advance(renderContext, outputBuffer);
    // Set even without a source; a later render in this cycle then returns null if nothing was
    // rendered before.
    rendered = 1;
}

void FanoutNode::reinitializeBuffers(EngineContext* context)
{
    log("FanoutNode.reinitializeBuffers, this: %p render rate: %d numCh: %d\n", static_cast<void*>(this),
        int(renderRate), int(getNumChannels()));
    Node::reinitializeBuffers(context);
}

float FanoutNode::getValue() { return result ? result->getValue() : 0.0f; }

} // namespace ostrel_node
