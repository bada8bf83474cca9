#include "node/VarDelayNode.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "node/SignalMath.h"

#include <cmath>
#include <cstdlib>

namespace ostrel_node {

namespace {

// The longest line the node makes: one second at the fastest rate anyone runs, with room.
constexpr double kMaxLineSamples = 1 << 20;

} // namespace

VarDelayNode* VarDelayNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* source)
{
    VarDelayNode* node = Object::construct<VarDelayNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setSourceNode(source);
    return node;
}

VarDelayNode* VarDelayNode::cast(Object* o)
{
    return dynamic_cast<VarDelayNode*>(ostrel_base::castByTypeCode(o, kClassName, &kTypeCode, 1));
}

void VarDelayNode::freeLine()
{
    free(line);
    line = nullptr;
    lineCapacity = 0;
    lineLength = 0;
    readPosition = 0.0f;
    writeIndex = 0;
}

void VarDelayNode::deInit()
{
    freeLine();
    ostrel_base::releaseAndClear(sourceNode);
    Node::deInit();
}

void VarDelayNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (sourceNode)
        visitor->visit(sourceNode, arg);
}

void VarDelayNode::setEngineContext(ostrel_model::EngineContext* context)
{
    freeLine();
    const double rate = context ? context->getAudioSampleRate() : 0.0;
    // A rate below one sample per second gives no line at all, and a rate beyond any real
    // device must not ask for a huge block.
    const bool usable = rate >= 1.0 && rate <= kMaxLineSamples;
    samplePeriod = usable ? float(1.0 / rate) : 0.0f;
    const uint32_t capacity = usable ? uint32_t(rate) : 0;
    line = capacity ? static_cast<float*>(calloc(capacity, sizeof(float))) : nullptr;
    if (!line) {
        log("VarDelayNode: can't allocate audio buffer!\n");
        return;
    }
    lineCapacity = capacity;
    lineLength = capacity;
    readPosition = 0.0f;
    // Far below one sample at any usual rate; kept inside the line at very low rates.
    writeIndex = uint32_t(double(samplePeriod) * 100.0) % lineLength;
    log("VarDelayNode.offlineSetup, buff: %x size: %d writeTap: %d\n", unsigned(uintptr_t(line)), int(lineCapacity),
        int(writeIndex));
}

float VarDelayNode::step(float x)
{
    if (!line)
        return 0.0f;
    const float d = line[uint32_t(readPosition)];
    line[writeIndex] = feedback * d + x;
    readPosition += 1.0f;
    if (readPosition >= float(lineLength))
        readPosition = 0.0f;
    if (++writeIndex >= lineLength)
        writeIndex = 0;
    return d;
}

uint32_t VarDelayNode::processSample(float x)
{
    step(x);
    return writeIndex;
}

float* VarDelayNode::renderSamples(ostrel_model::RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    const float* in = sourceNode ? sourceNode->renderSamples(renderContext, out, frames) : out;
    if (!in)
        in = out;
    const double dry = 1.0 - double(mix);
    const uint32_t from = writeIndex;
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = in[i];
        const float d = step(x);
        out[i] = float(double(d * mix) + double(x) * dry);
    }
    dropNonFiniteWrites(line, lineLength, from, frames, out, frames);
    return out;
}

} // namespace ostrel_node
