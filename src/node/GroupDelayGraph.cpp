#include "node/GroupDelayGraph.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/session/GroupOut.h"
#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"

namespace ostrel_node {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

GroupDelayGraph* GroupDelayGraph::create(ostrel_base::MemoryManager* mm, EngineContext* engineContext)
{
    GroupDelayGraph* line = Object::construct<GroupDelayGraph>(mm);
    if (!line)
        return nullptr;
    line->init(0);
    if (!line->build(engineContext)) {
        line->release();
        return nullptr;
    }
    return line;
}

bool GroupDelayGraph::build(EngineContext* engineContext)
{
    if (!engineContext)
        return false;
    graph = NodeGraph::create(MM());
    if (!graph)
        return false;
    graph->retain();
    inputNode = AudioInputNode::create(MM(), graph, 0);
    delayNode = inputNode ? AudioDelayNode::create(MM(), graph, inputNode) : nullptr;
    if (!delayNode || !delayNode->allocDelayBuffer(engineContext, kChannels, kLineSeconds))
        return false;
    delayNode->resetState();
    graph->setEngineContext(engineContext);
    reinitializeBuffers(engineContext);
    if (!outputBuffer)
        return false;
    delayNode->setWetDryMix(1.0f);
    delayNode->setFeedback(0.0f);
    delayNode->setLenInSamp(1);
    return true;
}

void GroupDelayGraph::deInit()
{
    ostrel_base::releaseAndClear(outputBuffer);
    ostrel_base::releaseAndClear(graph);
    inputNode = nullptr;
    delayNode = nullptr;
    GroupDelayLine::deInit();
}

// The base class holds nothing, and Object's own traverse only complains: the line applies
// the visitor to itself, or deep walks (domain moves, queue hand-overs) would skip it.
void GroupDelayGraph::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (graph)
        visitor->visit(graph, arg);
    if (outputBuffer)
        visitor->visit(outputBuffer, arg);
}

MediaBuffer* GroupDelayGraph::render(ostrel_model::RenderContext* renderContext, MediaBuffer* input)
{
    if (!graph || !delayNode || !input)
        return nullptr;
    graph->beginCycle(renderContext);
    inputNode->setBuffer(input);
    return delayNode->render(renderContext, outputBuffer);
}

void GroupDelayGraph::setDelayLength(uint32_t frames)
{
    if (!delayNode)
        return;
    delayNode->setLenInSamp(frames);
    delayNode->resetState();
    // The reset moves the heads only: the frames the read head meets before the first new
    // write still hold what the line carried at its old length, which must sound as silence.
    if (MediaBufferAudio* buffer = delayNode->getDelayBuffer())
        buffer->zeroBufferData(delayNode->getLenInSamp() + 1);
}

uint32_t GroupDelayGraph::getDelayLength() { return delayNode ? delayNode->getLenInSamp() : 0; }

void GroupDelayGraph::reinitializeBuffers(EngineContext* engineContext)
{
    if (MediaBufferAudio* fresh = MediaBufferAudio::createForEngineContext(MM(), engineContext, kChannels))
        ostrel_base::assignRetained(outputBuffer, fresh);
}

ostrel_model::GroupDelayLine* makeGroupDelayLine(ostrel_base::MemoryManager* mm, EngineContext* engineContext)
{
    return GroupDelayGraph::create(mm, engineContext);
}

void installGroupDelayLine() { ostrel_module::GroupOut::setDelayLineFactory(&makeGroupDelayLine); }

} // namespace ostrel_node
