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
    const bool plain = typeid(*node) == typeid(InputNode) || typeid(*node) == typeid(AudioInputNode);
    if (inputs->size() == 1) {
        dryInput = static_cast<InputNode*>(plain ? node : nullptr);
    } else if (inputs->size() == 2) {
        wetInput = node;
        wetPlain = plain;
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

// The last samples of mixDryWet, fewer than 16: a vector while four remain, then one at a
// time. Out of line, so that the usual call's registers are not set up for it.
__attribute__((noinline)) void mixDryWetRest(const float* dry, float dryGain, const float* wet, float wetGain,
                                             float* to, uint32_t rest)
{
    const Float4 dg = {dryGain, dryGain, dryGain, dryGain};
    const Float4 wg = {wetGain, wetGain, wetGain, wetGain};
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; rest >= 4; rest -= 4, dry += 4, wet += 4, to += 4)
        store4(to, load4(wet) * wg + (load4(dry) * dg + zero));
    for (; rest != 0; --rest, ++dry, ++wet, ++to)
        *to = *wet * wetGain + (*dry * dryGain + 0.0f);
}

// to[k] = wet[k] x wetGain + (dry[k] x dryGain + 0): the two accumulations of the crossfade
// into a zeroed channel, in one pass and with the same roundings. Sixteen samples per pass in
// four vectors, written out rather than left to the vectoriser: its version of this loop for
// a channel of a short cycle spent more on choosing paths than on the samples. Inline in the
// render: a call's set-up weighs as much as a pass. The gains come in as vectors, made once
// per render call.
__attribute__((always_inline)) inline void mixDryWet(const float* dry, Float4 dg, const float* wet, Float4 wg,
                                                     float* to, uint32_t n)
{
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    // One index for the three arrays: a pass steps one register, not three pointers.
    const size_t blocksEnd = n & ~15u;
    for (size_t i = 0; i != blocksEnd; i += 16) {
        const Float4 a = load4(wet + i) * wg + (load4(dry + i) * dg + zero);
        const Float4 b = load4(wet + i + 4) * wg + (load4(dry + i + 4) * dg + zero);
        const Float4 c = load4(wet + i + 8) * wg + (load4(dry + i + 8) * dg + zero);
        const Float4 d = load4(wet + i + 12) * wg + (load4(dry + i + 12) * dg + zero);
        store4(to + i, a);
        store4(to + i + 4, b);
        store4(to + i + 8, c);
        store4(to + i + 12, d);
    }
    // At most 15 samples left, none at the usual cycle lengths.
    if (uint32_t rest = n & 15u)
        mixDryWetRest(dry + blocksEnd, dg[0], wet + blocksEnd, wg[0], to + blocksEnd, rest);
}

// Whether a channel of `dry` starts where a channel of `a` or `b` does. Runs every cycle; the
// lists hold one or two channels as a rule, so that case is compared straight out.
inline bool sharesMemory(const AudioBufferList* dry, const AudioBufferList* a, const AudioBufferList* b)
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

// The output's channels from `first` on that the one-pass loop did not take: an input missing
// or shorter than the channel. Out of line, as the usual call never comes here.
__attribute__((noinline)) void mixChannelsApart(const AudioBufferList* dry, uint32_t dryChannels, float dryGain,
                                                const AudioBufferList* wet, uint32_t wetChannels, float wetGain,
                                                AudioBufferList* to, uint32_t first, uint32_t n)
{
    const Float4 dryGains = {dryGain, dryGain, dryGain, dryGain};
    const Float4 wetGains = {wetGain, wetGain, wetGain, wetGain};
    for (uint32_t c = first; c < to->mNumberBuffers; ++c) {
        float* data = static_cast<float*>(to->mBuffers[c].mData);
        const uint32_t frames = std::min(n, to->mBuffers[c].mDataByteSize / uint32_t(sizeof(float)));
        const float* d = c < dryChannels ? static_cast<const float*>(dry->mBuffers[c].mData) : nullptr;
        const float* w = c < wetChannels ? static_cast<const float*>(wet->mBuffers[c].mData) : nullptr;
        const uint32_t dryBytes = c < dryChannels ? dry->mBuffers[c].mDataByteSize : 0;
        const uint32_t wetBytes = c < wetChannels ? wet->mBuffers[c].mDataByteSize : 0;
        if (!data)
            continue;
        if (d && w && w != data && dryBytes >= frames * sizeof(float) && wetBytes >= frames * sizeof(float)) {
            mixDryWet(d, dryGains, w, wetGains, data, frames);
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
}

// Every channel of `to` over at most `n` frames: dry x (1 - fade) + wet x fade where both
// inputs cover the channel whole (the usual case, in the one-pass loop), each input added on
// its own elsewhere. A function of its own with the lists alone: the loop then has the
// registers to itself, with nothing of the node's kept around it.
__attribute__((noinline)) void mixLists(const AudioBufferList* dry, const AudioBufferList* wet, AudioBufferList* to,
                                        float fade, uint32_t n)
{
    const float dryGain = 1.0f - fade;
    const float wetGain = fade;
    const uint32_t outChannels = to->mNumberBuffers;
    const uint32_t dryChannels = std::min(outChannels, dry->mNumberBuffers);
    const uint32_t wetChannels = wet ? std::min(outChannels, wet->mNumberBuffers) : 0;
    // Channels both inputs cover whole, the usual case: straight into the mixing pass.
    const uint32_t bothChannels = std::min(dryChannels, wetChannels);
    const Float4 dryGains = {dryGain, dryGain, dryGain, dryGain};
    const Float4 wetGains = {wetGain, wetGain, wetGain, wetGain};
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
        mixDryWet(d, dryGains, w, wetGains, data, frames);
    }
    if (c < outChannels)
        mixChannelsApart(dry, dryChannels, dryGain, wet, wetChannels, wetGain, to, c, n);
}

// Whether a channel of `dry` starts where a channel of `a` does; sharesMemory with one list.
inline bool sharesChannel(const AudioBufferList* dry, const AudioBufferList* a)
{
    if (dry->mNumberBuffers <= 2 && a->mNumberBuffers <= 2) {
        const void* d0 = dry->mNumberBuffers > 0 ? dry->mBuffers[0].mData : &dry->mNumberBuffers;
        const void* d1 = dry->mNumberBuffers > 1 ? dry->mBuffers[1].mData : d0;
        const void* a0 = a->mNumberBuffers > 0 ? a->mBuffers[0].mData : &a->mNumberBuffers;
        const void* a1 = a->mNumberBuffers > 1 ? a->mBuffers[1].mData : a0;
        return ((d0 == a0) | (d0 == a1) | (d1 == a0) | (d1 == a1)) != 0;
    }
    for (uint32_t i = 0; i < dry->mNumberBuffers; ++i)
        for (uint32_t j = 0; j < a->mNumberBuffers; ++j)
            if (dry->mBuffers[i].mData == a->mBuffers[j].mData)
                return true;
    return false;
}

// The channel list of an audio buffer; null for any other. What Node::getInputChannels
// makes of a render's result.
inline AudioBufferList* audioListOf(MediaBuffer* buffer)
{
    return buffer && buffer->getType() == MediaBuffer::kMediaAudio ? buffer->audioChannels() : nullptr;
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
// Inline in render: with the calls around it gone, the fixed work of a call (the look-ups and
// checks below) weighs less than the mixing of a short cycle.
__attribute__((always_inline)) inline bool CrossfadeNode::mixHandedInDry(RenderContext* renderContext,
                                                                         MediaBuffer* out, uint32_t n)
{
    // What getInputChannels would make of the dry input: its render is its buffer.
    AudioBufferList* dry = audioListOf(dryInput->getBuffer());
    AudioBufferList* to = out ? out->audioChannels() : nullptr;
    if (!dry || !to)
        return false;
    AudioBufferList* wet;
    if (wetPlain) {
        // A plain input node's render is its buffer, read straight as getInputChannels
        // would; nothing renders through the own buffer, so only the output can clash with
        // the dry samples.
        if (sharesChannel(dry, to))
            return false;
        wet = audioListOf(wetInput->getBuffer());
    } else {
        // The dry samples must stay as they are while the wet input renders through the own
        // buffer, and must not be the output itself: otherwise the inputs take turns.
        AudioBufferList* ownList = audioListOf(outputBuffer);
        if (!ownList || sharesMemory(dry, ownList, to))
            return false;
        wet = getInputChannels(wetInput, renderContext, outputBuffer);
    }
    mixLists(dry, wet, to, fade, n);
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
    // The list is an ArrayList itself: its count read without the virtual call.
    const uint32_t count = inputs->ArrayList::size();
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
