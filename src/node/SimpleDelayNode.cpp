/*
 * Adds a fed-back echo to the samples of a retained source node, or to the caller's buffer when
 * there is none. setEngineContext replaces the line, and renderSamples then steps through it with
 * processSample, which moves the shared write position. After the loop, the stretch just written
 * is checked for non-finite values.
 */
#include "node/SimpleDelayNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "node/SignalMath.h"

#include <cstdlib>

namespace ostrel_node {

SimpleDelayNode* SimpleDelayNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    SimpleDelayNode* node = Object::construct<SimpleDelayNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    return node;
}

SimpleDelayNode* SimpleDelayNode::cast(Object* o)
{
    // The variable and audio delays share the code: the code test accepts them, the class
    // test keeps a pointer of another class from coming back.
    return dynamic_cast<SimpleDelayNode*>(ostrel_base::castByTypeCode(o, kClassName, &kTypeCode, 1));
}

void SimpleDelayNode::freeLine()
{
    // Resetting the pointer and sizes together lets this run again harmlessly and keeps
    // processSample off the freed memory.
    free(line);
    line = nullptr;
    lineCapacity = 0;
    lineLength = 0;
    writeIndex = 0;
}

void SimpleDelayNode::deInit()
{
    freeLine();
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void SimpleDelayNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

void SimpleDelayNode::setEngineContext(ostrel_model::EngineContext* context)
{
    freeLine();
    const double rate = context ? context->getAudioSampleRate() : 0.0;
    // Rates below 1 would truncate to an empty line, so they take the default; 48000.0 gives 48000
    // frames.
    const uint32_t capacity = rate >= 1.0 ? uint32_t(rate) : kDefaultLineCapacity;
    line = static_cast<float*>(calloc(capacity, sizeof(float)));
    if (!line) {
        log("SimpleDelayNode: can't allocate audio buffer!\n");
        return;
    }
    lineCapacity = capacity;
    log("SimpleDelayNode.offlineSetup, buff: %x size: %d\n", unsigned(uintptr_t(line)), int(lineCapacity));
    lineLength = lineCapacity;
}

float SimpleDelayNode::processSample(float x)
{
    if (!line)
        return 0.0f;
    // Reading before overwriting the same slot makes the delay exactly lineLength samples. With
    // feedback 0.5, a single 1 comes back as 1, then 0.5, then 0.25, one line length apart.
    const float d = line[writeIndex];
    line[writeIndex] = feedback * d + x;
    if (++writeIndex >= lineLength)
        writeIndex = 0;
    return d;
}

float* SimpleDelayNode::renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    const float* in = sourceNode ? sourceNode->renderSamples(renderContext, out, frames) : out;
    if (!in)
        in = out;
    // Taken before the loop because processSample moves writeIndex, and the check below needs the
    // first position written.
    const uint32_t from = writeIndex;
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = in[i];
        out[i] = processSample(x) + x;
    }
    dropNonFiniteWrites(line, lineLength, from, frames, out, frames);
    return out;
}

} // namespace ostrel_node
