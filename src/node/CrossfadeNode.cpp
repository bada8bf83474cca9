#include "node/CrossfadeNode.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/BufferNode.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

CrossfadeNode* CrossfadeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, Node* dryNode, Node* wetNode)
{
    CrossfadeNode* node = create(mm, graph);
    if (!node)
        return nullptr;
    node->addInput(dryNode);
    node->addInput(wetNode);
    return node;
}

CrossfadeNode* CrossfadeNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph)
{
    CrossfadeNode* node = Object::construct<CrossfadeNode>(mm);
    if (!node)
        return nullptr;
    node->initCrossfade(graph);
    return node;
}

void CrossfadeNode::initCrossfade(NodeGraph* owner)
{
    initNode(owner);
    fade = 0.5f;
    inputs = ostrel_base::ArrayList::create(MM(), 0, kInputCapacity);
}

CrossfadeNode* CrossfadeNode::cast(Object* o)
{
    const uint32_t code = kTypeCode;
    Object* checked = ostrel_base::castByTypeCode(o, kClassName, &code, 1);
    return checked ? dynamic_cast<CrossfadeNode*>(checked) : nullptr;
}

void CrossfadeNode::deInit()
{
    ostrel_base::releaseAndClear(inputs);
    Node::deInit();
}

void CrossfadeNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (inputs)
        visitor->visit(inputs, arg);
}

void CrossfadeNode::addInput(Node* node)
{
    if (!inputs || !node)
        return;
    inputs->add(node);
    // Checked once here rather than every cycle: whether the dry input is a plain input node,
    // whose render hands out the module's buffer and does nothing else.
    if (inputs->size() == 1) {
        dryInput = static_cast<InputNode*>(
            typeid(*node) == typeid(InputNode) || typeid(*node) == typeid(AudioInputNode) ? node : nullptr);
    } else if (inputs->size() == 2) {
        wetInput = node;
    }
}

namespace {

// Four floats as one value: the compiler's generic vectors, which become SIMD registers on
// every target that has them. Element-wise arithmetic rounds exactly as the scalar code does.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* from)
{
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store4(float* to, Float4 v) { std::memcpy(to, &v, sizeof v); }

// to[k] = wet[k] x wetGain + (dry[k] x dryGain + 0): the two accumulations of the crossfade
// into a zeroed channel, in one pass and with the same roundings. Eight samples per pass in
// two vectors, written out rather than left to the vectoriser: its version of this loop for a
// channel of a short cycle spent more on choosing paths than on the samples.
void mixDryWet(const float* dry, float dryGain, const float* wet, float wetGain, float* to, uint32_t n)
{
    const Float4 dg = {dryGain, dryGain, dryGain, dryGain};
    const Float4 wg = {wetGain, wetGain, wetGain, wetGain};
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    // Counted by pointer: a 32-bit index would be widened for every load and store.
    float* const blocksEnd = to + (n & ~7u);
    for (; to != blocksEnd; dry += 8, wet += 8, to += 8) {
        const Float4 a = load4(wet) * wg + (load4(dry) * dg + zero);
        const Float4 b = load4(wet + 4) * wg + (load4(dry + 4) * dg + zero);
        store4(to, a);
        store4(to + 4, b);
    }
    // At most 7 samples left: one at a time.
    for (uint32_t k = 0; k < (n & 7u); ++k)
        to[k] = wet[k] * wetGain + (dry[k] * dryGain + 0.0f);
}

// Whether a channel of `dry` starts where a channel of `a` or `b` does. Runs every cycle; the
// lists hold one or two channels as a rule, so that case is compared straight out.
bool sharesMemory(const AudioBufferList* dry, const AudioBufferList* a, const AudioBufferList* b)
{
    if (dry->mNumberBuffers <= 2 && a->mNumberBuffers <= 2 && b->mNumberBuffers <= 2) {
        // Absent channels compare as distinct markers that no channel pointer can equal.
        const void* d0 = dry->mNumberBuffers > 0 ? dry->mBuffers[0].mData : &dry->mNumberBuffers;
        const void* d1 = dry->mNumberBuffers > 1 ? dry->mBuffers[1].mData : d0;
        const void* a0 = a->mNumberBuffers > 0 ? a->mBuffers[0].mData : &a->mNumberBuffers;
        const void* a1 = a->mNumberBuffers > 1 ? a->mBuffers[1].mData : a0;
        const void* b0 = b->mNumberBuffers > 0 ? b->mBuffers[0].mData : &b->mNumberBuffers;
        const void* b1 = b->mNumberBuffers > 1 ? b->mBuffers[1].mData : b0;
        return ((d0 == a0) | (d0 == a1) | (d0 == b0) | (d0 == b1) | (d1 == a0) | (d1 == a1) | (d1 == b0) |
                (d1 == b1)) != 0;
    }
    for (uint32_t i = 0; i < dry->mNumberBuffers; ++i) {
        const void* data = dry->mBuffers[i].mData;
        for (uint32_t j = 0; j < a->mNumberBuffers; ++j)
            if (data == a->mBuffers[j].mData)
                return true;
        for (uint32_t j = 0; j < b->mNumberBuffers; ++j)
            if (data == b->mBuffers[j].mData)
                return true;
    }
    return false;
}

// The channel list of an audio buffer; null for any other.
AudioBufferList* audioListOf(MediaBuffer* buffer)
{
    MediaBufferAudio* audio = buffer && buffer->getType() == MediaBuffer::kMediaAudio ? audioFormOf(buffer) : nullptr;
    return audio ? audio->getAudioBufferList() : nullptr;
}

} // namespace

void CrossfadeNode::accumulate(AudioBufferList* in, float gain, MediaBuffer* out, uint32_t outChannels, uint32_t n)
{
    const uint32_t channels = std::min(outChannels, in->mNumberBuffers);
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t held = 0;
        float* to = channelSamples(out, c, &held);
        const float* from = in->channelData(c);
        const uint32_t frames = std::min({n, held, in->channelFrames(c)});
        if (to && from && from != to)
            ostrel_base::VectorOps::scaleAdd(from, gain, to, to, frames);
    }
}

// The output is cleared after the wet input has rendered, not before: the wet input renders
// through the node's own buffer and reads its own sources, never the output, and a channel
// that both inputs cover whole is written in the mixing pass without clearing it first.
bool CrossfadeNode::mixHandedInDry(RenderContext* renderContext, MediaBuffer* out, uint32_t n)
{
    // What getInputChannels would make of the dry input: its render is its buffer.
    AudioBufferList* dry = audioListOf(dryInput->getBuffer());
    AudioBufferList* ownList = audioListOf(outputBuffer);
    MediaBufferAudio* target = audioFormOf(out);
    AudioBufferList* to = target ? target->getAudioBufferList() : nullptr;
    // The dry samples must stay as they are while the wet input renders through the own
    // buffer, and must not be the output itself: otherwise the inputs take turns.
    if (!dry || !ownList || !to || sharesMemory(dry, ownList, to))
        return false;
    AudioBufferList* wet = getInputChannels(wetInput, renderContext, outputBuffer);
    const float dryGain = 1.0f - fade;
    const float wetGain = fade;
    const uint32_t outChannels = to->mNumberBuffers;
    const uint32_t dryChannels = std::min(outChannels, dry->mNumberBuffers);
    const uint32_t wetChannels = wet ? std::min(outChannels, wet->mNumberBuffers) : 0;
    // Channels both inputs cover whole, the usual case: straight into the mixing pass.
    const uint32_t bothChannels = std::min(dryChannels, wetChannels);
    uint32_t c = 0;
    for (; c < bothChannels; ++c) {
        float* data = static_cast<float*>(to->mBuffers[c].mData);
        const uint32_t frames = std::min(n, to->mBuffers[c].mDataByteSize / uint32_t(sizeof(float)));
        const float* d = static_cast<const float*>(dry->mBuffers[c].mData);
        const float* w = static_cast<const float*>(wet->mBuffers[c].mData);
        const uint64_t bytes = uint64_t(frames) * sizeof(float);
        if (!data || !d || !w || w == data || dry->mBuffers[c].mDataByteSize < bytes ||
            wet->mBuffers[c].mDataByteSize < bytes)
            break;
        mixDryWet(d, dryGain, w, wetGain, data, frames);
    }
    for (; c < outChannels; ++c) {
        float* data = static_cast<float*>(to->mBuffers[c].mData);
        const uint32_t frames = std::min(n, to->mBuffers[c].mDataByteSize / uint32_t(sizeof(float)));
        const float* d = c < dryChannels ? static_cast<const float*>(dry->mBuffers[c].mData) : nullptr;
        const float* w = c < wetChannels ? static_cast<const float*>(wet->mBuffers[c].mData) : nullptr;
        const uint32_t dryBytes = c < dryChannels ? dry->mBuffers[c].mDataByteSize : 0;
        const uint32_t wetBytes = c < wetChannels ? wet->mBuffers[c].mDataByteSize : 0;
        if (!data)
            continue;
        if (d && w && w != data && dryBytes >= frames * sizeof(float) && wetBytes >= frames * sizeof(float)) {
            mixDryWet(d, dryGain, w, wetGain, data, frames);
            continue;
        }
        // Inputs missing or shorter than the channel: each added on its own, as the general
        // path does.
        const uint32_t dryFrames = d ? std::min(frames, dryBytes / uint32_t(sizeof(float))) : 0;
        const uint32_t wetFrames = w && w != data ? std::min(frames, wetBytes / uint32_t(sizeof(float))) : 0;
        std::fill(data, data + frames, 0.0f);
        if (dryFrames)
            ostrel_base::VectorOps::scaleAdd(d, dryGain, data, data, dryFrames);
        if (wetFrames)
            ostrel_base::VectorOps::scaleAdd(w, wetGain, data, data, wetFrames);
    }
    return true;
}

MediaBuffer* CrossfadeNode::render(RenderContext* renderContext, MediaBuffer* out)
{
    if (!renderContext)
        return out;
    const uint32_t n = renderContext->getNumFrames();
    uint32_t first = 0;
    // The usual set-up, a handed-in dry signal and a wet one: one pass over the output.
    if (dryInput && wetInput && outputBuffer && outputBuffer != out && mixHandedInDry(renderContext, out, n)) {
        first = 2;
    } else {
        for (uint32_t c = 0; c < channelCountOf(out); ++c) {
            uint32_t held = 0;
            float* data = channelSamples(out, c, &held);
            if (data)
                std::fill(data, data + std::min(n, held), 0.0f);
        }
        // Rendering into `out` itself would overwrite the sum being built there.
        if (!outputBuffer || outputBuffer == out || !inputs)
            return out;
    }
    const uint32_t count = inputs->size();
    if (first >= count)
        return out;
    const uint32_t outChannels = channelCountOf(out);
    for (uint32_t i = first; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        const float gain = i == 0 ? 1.0f - fade : fade;
        AudioBufferList* in = getInputChannels(input, renderContext, outputBuffer);
        if (in)
            accumulate(in, gain, out, outChannels, n);
    }
    return out;
}

float* CrossfadeNode::renderSamples(RenderContext* renderContext, float* out, uint32_t frames)
{
    if (!out)
        return out;
    std::fill(out, out + frames, 0.0f);
    uint32_t held = 0;
    float* scratch = channelSamples(outputBuffer, 0, &held);
    if (!scratch || scratch == out || held < frames || !inputs)
        return out;
    const uint32_t count = inputs->size();
    for (uint32_t i = 0; i < count; ++i) {
        Node* input = static_cast<Node*>(inputs->get(i));
        const float* from = input ? input->renderSamples(renderContext, scratch, frames) : nullptr;
        if (from && from != out)
            ostrel_base::VectorOps::add(from, out, out, frames);
    }
    return out;
}

} // namespace ostrel_node
