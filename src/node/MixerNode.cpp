/*
 * Mixes a list of input nodes into a caller's destination. Setup comes first: creation fixes the
 * render rate and channel count, and the engine context must then arrive, because the scratch
 * buffer made from it is what the inputs render through. Each rendering method takes the inputs in
 * list order and adds one result to the destination before asking for the next, since the next may
 * overwrite the shared scratch. Gains live in an array parallel to the list, so a gain belongs to
 * a slot and not to a node.
 */
#include "node/MixerNode.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/device/EngineContext.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"

#include <algorithm>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

MixerNode* MixerNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                             int32_t channelCount)
{
    MixerNode* node = Object::construct<MixerNode>(mm);
    if (!node)
        return nullptr;
    node->initNode(graph);
    node->setRenderRate(renderRate);
    node->setNumChannels(channelCount);
    node->inputs = ostrel_base::ArrayList::create(node->MM(), 0, kMaxInputs);
    std::fill(node->gains, node->gains + kMaxInputs, 1.0f);
    return node;
}

// A null `first` still takes slot 0, so `second` lands at index 1 and uses the second gain either
// way.
MixerNode* MixerNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, uint32_t renderRate,
                             int32_t channelCount, Node* first, Node* second)
{
    MixerNode* node = create(mm, graph, renderRate, channelCount);
    if (!node)
        return nullptr;
    node->addInput(first);
    node->addInput(second);
    return node;
}

MixerNode* MixerNode::cast(Object* o)
{
    Object* checked = ostrel_base::castByTypeCode(o, kClassName, &kTypeCode, 1);
    return checked ? dynamic_cast<MixerNode*>(checked) : nullptr;
}

void MixerNode::deInit()
{
    ostrel_base::releaseAndClear(inputs);
    Node::deInit();
}

void MixerNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (inputs)
        visitor->visit(inputs, arg);
}

// --- inputs ---

uint32_t MixerNode::getNumInputs() const { return inputs ? inputs->size() : 0; }

bool MixerNode::roomForInput()
{
    // Free slots count as entries: five nodes and three nulls make a full list. A missing list is
    // refused with the same log line.
    if (inputs && inputs->size() < kMaxInputs)
        return true;
    logAt(ostrel_base::kLogPanic, "MixerNode.addInput, max supported inputs reached!\n");
    return false;
}

void MixerNode::addInput(Node* node)
{
    if (roomForInput())
        inputs->add(node);
}

void MixerNode::addInputAt(uint32_t index, Node* node)
{
    // A slot beyond the eighth would have no gain, and the render loops read one per entry.
    if (index >= kMaxInputs) {
        logAt(ostrel_base::kLogPanic, "MixerNode.addInput, max supported inputs reached!\n");
        return;
    }
    if (roomForInput())
        inputs->set(index, node);
}

void MixerNode::setInputGain(uint32_t index, float gain)
{
    // Works before the slot holds an input, and the value stays when another node is stored there.
    if (index < kMaxInputs)
        gains[index] = gain;
}

float MixerNode::getInputGain(uint32_t index) const { return index < kMaxInputs ? gains[index] : 0.0f; }

// Indexing `gains` by list position relies on the list never growing past kMaxInputs, which the
// add methods enforce. The test is for exactly zero, so a negative gain counts as active.
uint32_t MixerNode::isActive()
{
    const uint32_t count = getNumInputs();
    for (uint32_t i = 0; i < count; ++i) {
        if (inputs->get(i) && gains[i] != 0.0f)
            return 1;
    }
    return 0;
}

uint32_t MixerNode::rendersOnlyZeros()
{
    // Without its buffer render leaves the destination as it was (and logs).
    if (!outputBuffer)
        return 0;
    // The list is a plain ArrayList made here: read without the virtual calls.
    const uint32_t count = inputs ? inputs->ArrayList::size() : 0;
    // Gains are ignored on purpose of the answer: an input at gain 0 is still called by render,
    // while a caller such as MultiFilterNode skips this node altogether on a 1.
    for (uint32_t i = 0; i < count; ++i)
        if (inputs->ArrayList::get(i))
            return 0;
    return 1;
}

// --- buffers ---

void MixerNode::setEngineContext(EngineContext* context) { reinitializeBuffers(context); }

// The render rate picks the kind of buffer, so it has to be set before this runs. A null context
// keeps the present buffer.
void MixerNode::reinitializeBuffers(EngineContext* context)
{
    if (!context)
        return;
    MediaBuffer* fresh = nullptr;
    if (renderRate == kControlRate)
        fresh = MediaBuffer::create(MM(), MediaBuffer::kMediaCv, 4, context->getFramesForType(MediaBuffer::kMediaCv));
    else
        fresh = MediaBufferAudio::createForEngineContext(MM(), context, getNumChannels());
    // Keep a stale buffer rather than none when a new one cannot be made.
    if (fresh)
        setBuffer(fresh);
}

// --- rendering ---

MediaBuffer* MixerNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!outputBuffer) {
        log("MixerNode no media buffer!!\n");
        return buffer;
    }
    if (!renderContext || !buffer)
        return buffer;
    const uint32_t n = renderContext->getNumFrames();
    const uint32_t outChannels = channelCountOf(buffer);
    // The inputs are summed onto these samples, so old content must go first. With 512 frames
    // asked and 256 held, only 256 are cleared.
    for (uint32_t c = 0; c < outChannels; ++c) {
        uint32_t held = 0;
        if (float* data = channelSamples(buffer, c, &held))
            std::fill(data, data + std::min(n, held), 0.0f);
    }
    // The inputs render through the own buffer: when that is the destination as well, each
    // would overwrite the sum being built, so the destination stays silent.
    if (buffer == outputBuffer)
        return buffer;
    const uint32_t count = getNumInputs();
    for (uint32_t i = 0; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        if (!input)
            continue;
        AudioBufferList* in = getInputChannels(input, renderContext, outputBuffer);
        if (!in)
            continue;
        // Channels pair up by index with no spreading: a mono input into a stereo destination
        // reaches channel 0 only.
        const uint32_t channels = std::min(outChannels, in->mNumberBuffers);
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t held = 0;
            float* to = channelSamples(buffer, c, &held);
            const float* from = in->channelData(c);
            // An input that hands back the destination itself holds the partial sum, not a
            // signal of its own.
            if (to && from && from != to)
                ostrel_base::VectorOps::scaleAdd(from, gains[i], to, to, std::min({n, held, in->channelFrames(c)}));
        }
    }
    return buffer;
}

MediaBuffer* MixerNode::renderMono(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!renderContext || !buffer)
        return buffer;
    // Runs ahead of the type check, so a buffer that is then turned away has lost its MIDI events
    // too.
    buffer->releaseMidiEvents();
    if (buffer->getType() != MediaBuffer::kMediaCv || !outputBuffer || buffer == outputBuffer)
        return buffer;
    uint32_t held = 0;
    float* to = channelSamples(buffer, 0, &held);
    uint32_t ownHeld = 0;
    channelSamples(outputBuffer, 0, &ownHeld);
    // The own buffer limits the length as well, because the inputs render into it: 64 control
    // frames with 32 held there mix 32.
    const uint32_t n = std::min({renderContext->getNumCtlFrames(), held, ownHeld});
    const uint32_t count = getNumInputs();
    for (uint32_t i = 0; i < count && to; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        if (!input)
            continue;
        const float* from = getInputSamples(input, renderContext, outputBuffer);
        if (from && from != to)
            ostrel_base::VectorOps::scaleAdd(from, gains[i], to, to, n);
    }
    return buffer;
}

float* MixerNode::renderSamples(RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    std::fill(out, out + frames, 0.0f);
    uint32_t held = 0;
    float* scratch = channelSamples(outputBuffer, 0, &held);
    // All or nothing, unlike the other two methods: inputs are told to write `frames` samples into
    // the scratch, so a scratch of 64 for 128 frames leaves `out` silent. A scratch that is `out`
    // itself would have the inputs overwrite the sum.
    if (!scratch || scratch == out || held < frames)
        return out;
    const uint32_t count = getNumInputs();
    for (uint32_t i = 0; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        const float* from = input ? input->renderSamples(renderContext, scratch, frames) : nullptr;
        // The result is read from the pointer the input returns, which need not be the scratch;
        // null adds nothing.
        if (from && from != out)
            ostrel_base::VectorOps::add(from, out, out, frames);
    }
    return out;
}

} // namespace ostrel_node
