#include "node/PortMeterGraph.h"

#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "node/AudioToCvNode.h"
#include "node/BufferNode.h"
#include "node/EnvFollowerNode.h"
#include "node/NodeGraph.h"

#include <algorithm>
#include <bit>

namespace ostrel_node {

using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

// The control-rate output holds 32-bit floats.
constexpr uint32_t kLevelElementSize = 4;

// An audio buffer with a channel list, the only kind the input nodes can read. Checked here
// without the graph's logging hand-in check, as this runs every cycle.
bool portMeterGraphIsChannelBuffer(MediaBuffer* buffer)
{
    return buffer && buffer->getType() == MediaBuffer::kMediaAudio &&
           audioFormOf(buffer) != nullptr;
}

} // namespace

PortMeterGraph* PortMeterGraph::create(ostrel_base::MemoryManager* mm, EngineContext* engineContext)
{
    PortMeterGraph* meter = Object::construct<PortMeterGraph>(mm);
    if (!meter)
        return nullptr;
    meter->init(0);
    meter->keepOutputSerial();
    if (!meter->build(engineContext)) {
        meter->logError("PortMeterGraph, could not build the meter graph\n");
        meter->release();
        return nullptr;
    }
    meter->setCycleStart(meter->cycleStep);
    return meter;
}

bool PortMeterGraph::build(EngineContext* engineContext)
{
    graph = NodeGraph::create(MM());
    if (!graph)
        return false;
    graph->retain();
    const uint32_t controlFrames = engineContext ? engineContext->getFramesForType(MediaBuffer::kMediaCv) : 0;
    for (uint32_t c = 0; c < kChannels; ++c)
        if (!buildChannel(c, controlFrames))
            return false;
    if (engineContext)
        graph->setEngineContext(engineContext);
    return true;
}

bool PortMeterGraph::buildChannel(uint32_t channel, uint32_t controlFrames)
{
    AudioInputNode* input = AudioInputNode::create(MM(), graph, channel);
    if (!input)
        return false;
    // The port's samples are read where they are: the meter never copies a cycle.
    input->setPassThrough(1);
    AudioToCvNode* toControl = AudioToCvNode::create(MM(), graph, input);
    if (!toControl)
        return false;
    // The follower sees one value per control period, so its times are reckoned at that rate.
    EnvFollowerNode* follower =
        EnvFollowerNode::create(MM(), graph, Node::kControlRate, toControl, kAttackMs, kReleaseMs);
    if (!follower)
        return false;
    OutputNode* output =
        graph->creatOutputNode(follower, MediaBuffer::kMediaCv, kLevelElementSize, controlFrames);
    if (!output)
        return false;
    // None of the meter's own node types has a cycle-start step; should one have it, the
    // graph's step runs every cycle.
    for (Node* node : {static_cast<Node*>(input), static_cast<Node*>(toControl), static_cast<Node*>(follower),
                       static_cast<Node*>(output)})
        cycleStep = cycleStep || node->needsBeginCycle() != 0;
    inputIds[channel] = input->getId();
    outputIds[channel] = output->getId();
    // An output node of control type is a CvOutputNode (creatOutputNode makes no other).
    chains[channel] = {input, toControl, follower, static_cast<CvOutputNode*>(output)};
    return true;
}

void PortMeterGraph::deInit()
{
    ostrel_base::releaseAndClear(graph);
    PortMeter::deInit();
}

void PortMeterGraph::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(graph, arg);
}

void PortMeterGraph::beginCycle(RenderContext* renderContext)
{
    if (cycleStep && graph && renderContext)
        graph->beginCycle(renderContext);
}

void PortMeterGraph::render(RenderContext* renderContext, MediaBuffer* source)
{
    if (!graph || !renderContext)
        return;
    // The settled source passed the check below when it settled, and the inputs hold it since:
    // its kind cannot have changed.
    if (settledFor(*renderContext, source)) {
        followSettled(source);
        return;
    }
    settled.valid = false;
    if (!portMeterGraphIsChannelBuffer(source))
        return;
    // The inputs keep the buffer they read, as the graph's hand-in does; the port hands the
    // same buffer every cycle, so this is a compare.
    for (const Chain& chain : chains)
        if (chain.input->getBuffer() != source)
            chain.input->setBuffer(source);
    if (renderBoth(renderContext, source))
        return;
    // The nodes' own way: the levels are taken to have moved.
    outputsMayHaveMoved();
    for (uint32_t c = 0; c < kChannels; ++c)
        renderChain(renderContext, c);
}

bool PortMeterGraph::chainIntact(const Chain& chain)
{
    return chain.output->getSourceNode() == chain.follower && chain.follower->getSourceNode() == chain.toControl &&
           chain.toControl->getSourceNode() == chain.input && chain.input->getPassThrough() &&
           chain.toControl->getScratchSamples();
}

// Inline into render, its one caller: the meters of a session take this path every cycle, and
// a call of its own costs a second entry and exit for every port metered.
[[gnu::always_inline]] inline bool PortMeterGraph::renderBoth(RenderContext* renderContext, MediaBuffer* source)
{
    // The usual case: both chains as built, each input on its own channel of the port's
    // buffer (what renderChain does for each, with what they share worked out once).
    const uint32_t rate = renderContext->getControlRate();
    if (rate == 0 || !chainIntact(chains[0]) || !chainIntact(chains[1]))
        return false;
    ostrel_model::AudioBufferList* list = source->audioChannels();
    const uint32_t ctlFrames = renderContext->getNumCtlFrames();
    const uint32_t cycleFrames = renderContext->getNumFrames();
    // Both chains must take as many values as they write, and from as many samples: the
    // samples each takes follow from its scratch length, the same for both as built.
    if (chains[0].toControl->getScratchFrames() != chains[1].toControl->getScratchFrames())
        return false;
    const uint32_t audioFrames = std::min(cycleFrames, chains[0].toControl->getScratchFrames());
    const uint32_t taken = (audioFrames + rate - 1) / rate;
    float* out[kChannels];
    const float* samples[kChannels];
    uint32_t frames[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c) {
        const Chain& chain = chains[c];
        uint32_t available = 0;
        out[c] = channelSamples(chain.output->getBuffer(), 0, &available);
        if (!out[c])
            return false;
        frames[c] = std::min(ctlFrames, available);
        const uint32_t index = chain.input->getChannelIndex();
        // Without the channel the input hands over the scratch samples themselves.
        const float* channel = list ? list->channelData(index) : nullptr;
        samples[c] = channel ? channel : chain.toControl->getScratchSamples();
    }
    if (frames[0] != frames[1])
        return false;
    followBoth(samples, rate, taken, out, frames[0]);
    // The inputs took the source before this (render), so the generation kept is the one
    // the next cycle finds while nothing is relinked.
    settled = {.valid = true,
               .wiring = graph->getWiringGeneration(),
               .source = source,
               .rate = rate,
               .ctlFrames = ctlFrames,
               .cycleFrames = cycleFrames,
               .taken = taken,
               .frames = frames[0],
               .out = {out[0], out[1]},
               .channel = {chains[0].input->getChannelIndex(), chains[1].input->getChannelIndex()},
               .scratch = {chains[0].toControl->getScratchSamples(), chains[1].toControl->getScratchSamples()}};
    return true;
}

inline void PortMeterGraph::followBoth(const float* const samples[2], uint32_t stride, uint32_t taken,
                                       float* const out[2], uint32_t frames)
{
    // The levels are the outputs' first values (getOutputLevel): a cycle that leaves both as
    // they were, bit for bit, moved nothing a port reads.
    const bool any = frames > 0;
    const uint32_t before0 = any ? std::bit_cast<uint32_t>(out[0][0]) : 0;
    const uint32_t before1 = any ? std::bit_cast<uint32_t>(out[1][0]) : 0;
    EnvFollowerNode::followEveryNthPair(*chains[0].follower, *chains[1].follower, samples[0], samples[1], stride,
                                        taken, out[0], out[1], frames);
    if (any && (std::bit_cast<uint32_t>(out[0][0]) != before0 || std::bit_cast<uint32_t>(out[1][0]) != before1))
        outputsMayHaveMoved();
}

inline bool PortMeterGraph::settledFor(const RenderContext& renderContext, const MediaBuffer* source) const
{
    return settled.valid && settled.source == source && settled.wiring == graph->getWiringGeneration() &&
           settled.rate == renderContext.getControlRate() && settled.ctlFrames == renderContext.getNumCtlFrames() &&
           settled.cycleFrames == renderContext.getNumFrames();
}

inline void PortMeterGraph::followSettled(MediaBuffer* source)
{
    // The channel pointers are the source's to change between cycles: read again each time.
    ostrel_model::AudioBufferList* list = source->audioChannels();
    const float* samples[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c) {
        const float* channel = list ? list->channelData(settled.channel[c]) : nullptr;
        samples[c] = channel ? channel : settled.scratch[c];
    }
    followBoth(samples, settled.rate, settled.taken, settled.out, settled.frames);
}

void PortMeterGraph::renderChain(RenderContext* renderContext, uint32_t channel)
{
    const Chain& chain = chains[channel];
    if (chain.output->getSourceNode() != chain.follower || chain.follower->getSourceNode() != chain.toControl ||
        chain.toControl->getSourceNode() != chain.input || !chain.input->getPassThrough()) {
        chain.output->renderOutput(renderContext);
        return;
    }
    // The output node: its control values, as many as the cycle has.
    uint32_t available = 0;
    float* out = channelSamples(chain.output->getBuffer(), 0, &available);
    if (!out)
        return;
    const uint32_t frames = std::min(renderContext->getNumCtlFrames(), available);
    // The rate conversion: every rate-th sample of the port's channel, read in place, for as
    // many values as the cycle's samples reach; values past them keep what they held. The
    // follower (its channel 0 envelope) then runs over every value of the cycle.
    const uint32_t rate = renderContext->getControlRate();
    const float* scratch = chain.toControl->getScratchSamples();
    if (!scratch || rate == 0) {
        chain.follower->EnvFollowerNode::processChannel(out, out, 0, frames);
        return;
    }
    const uint32_t audioFrames = std::min(renderContext->getNumFrames(), chain.toControl->getScratchFrames());
    uint32_t channelFrames = 0;
    const float* samples = channelSamples(chain.input->getBuffer(), chain.input->getChannelIndex(), &channelFrames);
    // Without the channel the input hands over the scratch samples themselves.
    chain.follower->followEveryNth(samples ? samples : scratch, rate, (audioFrames + rate - 1) / rate, out, frames);
}

float PortMeterGraph::getOutputLevel(uint32_t output)
{
    // While the links stand, the outputs' values are where the last render wrote them.
    if (graph && settled.valid && settled.frames != 0 && settled.wiring == graph->getWiringGeneration())
        return settled.out[output == 0 ? 0 : 1][0];
    Node* node = graph ? chains[output == 0 ? 0 : 1].output : nullptr;
    uint32_t frames = 0;
    const float* values = node ? channelSamples(node->getBuffer(), 0, &frames) : nullptr;
    return values && frames ? values[0] : 0.0f;
}

void PortMeterGraph::reinitializeBuffers(EngineContext* engineContext)
{
    if (!graph || !engineContext)
        return;
    settled.valid = false;
    outputsMayHaveMoved();
    // Rates may have changed with the sizes: the followers' coefficients follow the context.
    graph->setEngineContext(engineContext);
    graph->reinitializeBuffers(engineContext);
}

ostrel_model::PortMeter* makePortMeter(ostrel_base::MemoryManager* mm, EngineContext* engineContext,
                                       ostrel_model::Port*)
{
    return PortMeterGraph::create(mm, engineContext);
}

void installPortMeter() { ostrel_model::Port::setMeterFactory(&makePortMeter); }

} // namespace ostrel_node
