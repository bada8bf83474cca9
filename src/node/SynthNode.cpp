#include "node/SynthNode.h"

#include "base/ArrayList.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace ostrel_node {

using ostrel_base::ArrayList;
using ostrel_base::fourCC;
using ostrel_model::AudioBufferList;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {
constexpr uint32_t kVoiceCodes[] = {fourCC("nsyn"), fourCC("acln"), fourCC("aspn")};
}

SynthNode* SynthNode::cast(Object* o) { return ostrel_base::objectCastAny<SynthNode>(o, kVoiceCodes); }

SynthNode* SynthNode::create(ostrel_base::MemoryManager* mm, NodeGraph* graph, PolyNode* polyNode)
{
    SynthNode* voice = Object::construct<SynthNode>(mm);
    if (voice)
        voice->initVoice(graph, polyNode);
    return voice;
}

void SynthNode::initVoice(NodeGraph* graph, PolyNode* polyNode)
{
    initNode(graph);
    modNodes = ArrayList::create(MM(), 0, kModListCapacity);
    fanoutNodes = ArrayList::create(MM(), 0, kFanoutListCapacity);
    owner = polyNode;
    if (owner)
        owner->addVoice(this);
}

void SynthNode::deInit()
{
    ostrel_base::releaseAndClear(fanoutNodes);
    ostrel_base::releaseAndClear(modNodes);
    ampEnvelope = nullptr;
    sampleNode = nullptr;
    sample = nullptr;
    envelopeFanout = nullptr;
    outputNode = nullptr;
    Node::deInit();
}

void SynthNode::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    Node::traverse(visitor, arg);
    if (modNodes)
        visitor->visit(modNodes, arg);
    if (fanoutNodes)
        visitor->visit(fanoutNodes, arg);
}

void SynthNode::resetState()
{
    released = 0;
    startOffset = 0;
    releaseOffset = kNoRelease;
    spareFlags = 0;
}

void SynthNode::releaseAt(uint32_t controlFrames)
{
    if (controlFrames == 0) {
        sendRelease();
        return;
    }
    releaseOffset = std::min(releaseOffset, controlFrames);
}

void SynthNode::sendRelease()
{
    releaseOffset = kNoRelease;
    // Only a voice its owner module drives has a note-off to run; the others end by their
    // own note events.
    if (owner && hasModNodes())
        owner->sendNoteOff(this, nullptr);
}

// --- voice life ---

void SynthNode::releaseVoice()
{
    if (sample)
        sample->detachVoice();
    if (owner)
        owner->releaseVoice(this);
}

void SynthNode::abort()
{
    if (ampEnvelope)
        ampEnvelope->fastRelease();
    released = 1;
}

void SynthNode::abortHardStop()
{
    // Only a sounding voice is stopped and marked: an idle voice waits on the free stack, and
    // marking it would make it look like a playing voice on its way out.
    if (!isEnvelopeActive())
        return;
    ampEnvelope->stop();
    // Marked before it goes back: the PolyNode may start a waiting note on it at once, and
    // that note must not be marked as released.
    released = 1;
    releaseVoice();
}

uint32_t SynthNode::isEnvelopeActive() { return ampEnvelope ? ampEnvelope->isActive() : 0; }

uint32_t SynthNode::getEnvelopeStage() { return ampEnvelope ? ampEnvelope->getStage() : 0; }

// --- wiring ---

uint32_t SynthNode::addModNode(Node* node)
{
    modNodes->add(node);
    return modNodes->size() - 1;
}

void SynthNode::setAmpEnvelope(EnvelopeNode* envelope)
{
    addModNode(envelope);
    ampEnvelope = envelope;
    if (envelope)
        envelope->setVoice(this);
}

void SynthNode::setSampleNode(Node* node)
{
    addModNode(node);
    sampleNode = node;
    sample = dynamic_cast<VoiceSample*>(node);
}

void SynthNode::setAmpEnvelopeFanout(Node* node)
{
    addModNode(node);
    envelopeFanout = node;
}

void SynthNode::addFanoutNode(Node* node)
{
    addModNode(node);
    fanoutNodes->add(node);
}

void SynthNode::setOutputNode(Node* node)
{
    addModNode(node);
    outputNode = node;
}

uint32_t SynthNode::hasModNodes() { return modNodes->size() > 0 ? 1 : 0; }

Node* SynthNode::getModNode(uint32_t index) { return static_cast<Node*>(modNodes->get(index)); }

// --- modulation ---

void SynthNode::setModSource(uint32_t route, uint32_t enabled, uint32_t index)
{
    if (route >= kNumModRoutes)
        return;
    routes[route].enabled = enabled;
    routes[route].sourceIndex = index;
    refreshRoutesRead();
}

void SynthNode::setModTarget(uint32_t route, uint32_t code)
{
    if (route < kNumModRoutes)
        routes[route].target = code;
    refreshRoutesRead();
}

void SynthNode::setModDepth(uint32_t route, float depth)
{
    if (route < kNumModRoutes)
        routes[route].depth = depth;
    refreshRoutesRead();
}

void SynthNode::refreshRoutesRead()
{
    routesRead = 0;
    routesActive = false;
    for (uint32_t r = 0; r < kNumModRoutes; ++r) {
        if (isModActive(r) && routes[r].depth != 0.0f)
            routesRead = 1;
        if (isModActive(r))
            routesActive = true;
    }
}

uint32_t SynthNode::isModActive(uint32_t route) const
{
    return route < kNumModRoutes && routes[route].enabled && routes[route].target != 0 ? 1 : 0;
}

void SynthNode::applyModulation(uint32_t route)
{
    if (!isModActive(route))
        return;
    ModRoute& r = routes[route];
    Node* source = getModNode(r.sourceIndex);
    if (!source)
        return; // a source index past the list names nothing to follow
    const float v = source->getValue() * r.depth;
    if (v == r.lastValue)
        return;
    if (r.target == kTargetSampleStart)
        setSampleStartFromModulation(v);
    r.lastValue = v;
}

void SynthNode::setSampleStartFromModulation(float value)
{
    if (!sample)
        return;
    const float p = clampFloat(value * 50.0f + 50.0f, 0.0f, 99.0f);
    log("SynthNode.setSampleStartPercent: %f\n", double(p));
    float loopEnd = -1.0f;
    bool skip = false;
    if (sample->getSampleBoundsMode() != 0) {
        sample->setSampleStartPercent(p);
    } else {
        loopEnd = sample->getLoopEndPercent() - sample->getSampleStartPercent() + p;
        if (loopEnd > 100.0f)
            loopEnd = 100.0f;
        else
            skip = loopEnd == 0.0f;
        sample->setSampleStartPercent(p);
    }
    if (!skip) {
        log("SynthNode.setSampleStartPercent, new loop end: %f\n", double(loopEnd));
        sample->setLoopStartPercent(p);
        sample->setLoopEndPercent(loopEnd);
    }
    if (sample->getLoopEndPercent() < p)
        sample->setLoopEndPercent(p);
}

// --- rendering ---

MediaBuffer* SynthNode::render(RenderContext* renderContext, MediaBuffer* buffer)
{
    if (!outputNode || !isEnvelopeActive() || !renderContext)
        return buffer;
    envelopeDone = 0;
    const uint32_t rate = std::max<uint32_t>(renderContext->getControlRate(), 1);
    const uint32_t offset = startOffset;
    const uint32_t ctlFrames = renderContext->getNumCtlFrames();
    if (releaseOffset != kNoRelease) {
        const uint32_t at = releaseOffset;
        if (at <= offset) {
            // Let go before the voice would sound at all.
            sendRelease();
        } else if (at >= ctlFrames) {
            releaseOffset = at - ctlFrames;
        } else {
            // Sounding up to the release frame as the note is, released from it on.
            releaseOffset = kNoRelease;
            if (buffer)
                buffer->clearBuffer();
            renderPart(renderContext, buffer, offset, at);
            sendRelease();
            forgetRenderedParts();
            renderPart(renderContext, buffer, at, ctlFrames);
            startOffset = 0;
            if (envelopeDone)
                releaseVoice();
            return buffer;
        }
    }
    if (offset == 0) {
        renderVoice(renderContext, buffer, mixTarget);
    } else if (offset >= renderContext->getNumCtlFrames()) {
        // The note starts in a later cycle: this one stays silent and the wait shrinks.
        if (buffer)
            buffer->clearBuffer();
        startOffset = offset - renderContext->getNumCtlFrames();
    } else {
        const ostrel_model::RenderSlice saved = renderContext->getSlice();
        MediaBufferAudio* audio = buffer ? MediaBufferAudio::cast(buffer) : nullptr;
        const uint32_t bufferFrames = buffer ? buffer->getNumFrames() : 0;
        renderContext->setCtlSlice(saved.ctlFrameOffset + offset, saved.numCtlFrames - offset);
        if (buffer)
            buffer->clearBuffer();
        const uint32_t skip = rate * offset;
        if (audio && bufferFrames > skip)
            audio->setWindow(bufferFrames - skip, skip);
        renderVoice(renderContext, buffer, nullptr);
        if (audio)
            audio->setWindow(bufferFrames, 0);
        startOffset = 0;
        renderContext->setSlice(saved);
    }
    if (envelopeDone)
        releaseVoice();
    return buffer;
}

void SynthNode::renderPart(RenderContext* renderContext, MediaBuffer* buffer, uint32_t from, uint32_t to)
{
    if (from >= to)
        return;
    const uint32_t rate = std::max<uint32_t>(renderContext->getControlRate(), 1);
    const ostrel_model::RenderSlice saved = renderContext->getSlice();
    MediaBufferAudio* audio = buffer ? MediaBufferAudio::cast(buffer) : nullptr;
    const uint32_t bufferFrames = buffer ? buffer->getNumFrames() : 0;
    renderContext->setCtlSlice(saved.ctlFrameOffset + from, to - from);
    const uint32_t skip = rate * from;
    const uint32_t frames = std::min(rate * to, bufferFrames);
    if (audio && frames > skip)
        audio->setWindow(frames - skip, skip);
    renderVoice(renderContext, buffer, nullptr);
    if (audio)
        audio->setWindow(bufferFrames, 0);
    renderContext->setSlice(saved);
}

void SynthNode::forgetRenderedParts()
{
    // The voice's fan-outs keep what they rendered for the whole cycle: the part after the
    // release renders their sources again, from where the first part left them.
    const auto forget = [](Node* node) {
        if (uint32_t* flag = node ? node->cycleFlag() : nullptr)
            *flag = 0;
    };
    forget(envelopeFanout);
    for (uint32_t i = 0; modNodes && i < modNodes->ArrayList::size(); ++i)
        forget(static_cast<Node*>(modNodes->ArrayList::get(i)));
    for (uint32_t i = 0; fanoutNodes && i < fanoutNodes->ArrayList::size(); ++i)
        forget(static_cast<Node*>(fanoutNodes->ArrayList::get(i)));
}

bool SynthNode::renderMixing(RenderContext* renderContext, MediaBuffer* buffer, MediaBuffer* mix, bool plain)
{
    mixTarget = mix;
    mixTargetPlain = plain;
    mixed = false;
    SynthNode::render(renderContext, buffer);
    mixTarget = nullptr;
    mixTargetPlain = false;
    return mixed;
}

namespace {

// Frames of a buffer's view that lie inside its block, as the buffer's own mix counts them.
uint32_t viewFramesOf(const MediaBuffer* b)
{
    const uint32_t offset = b->getViewOffset();
    const uint32_t capacity = b->getCapacity();
    if (offset >= capacity)
        return 0;
    return std::min(b->getNumFrames(), capacity - offset);
}

// The own channel list of a plain audio buffer, when the buffer shows it.
AudioBufferList* ownChannels(MediaBufferAudio* audio)
{
    AudioBufferList* list = audio->getOwnBufferList();
    return list && audio->getAudioBufferList() == list ? list : nullptr;
}

} // namespace

// Inline: planned for the voice pool's mix on every render.
[[gnu::always_inline]] inline bool SynthNode::planPlainMix(MediaBufferAudio* buffer, MediaBufferAudio* mix,
                                                          MixPlan* plan)
{
    // Only where the mix comes out as `mix->addFrom(buffer)` after the render would make it:
    // both plain audio buffers on their own lists, and the voice's buffer long enough (the
    // buffer's mix refuses a shorter one, and that path logs).
    AudioBufferList* from = ownChannels(buffer);
    AudioBufferList* to = ownChannels(mix);
    if (!from || !to || buffer->getNumFrames() < mix->getNumFrames())
        return false;
    plan->to = to;
    plan->channels = std::min(from->mNumberBuffers, to->mNumberBuffers);
    plan->frames = std::min(viewFramesOf(mix), viewFramesOf(buffer));
    return true;
}

void SynthNode::renderVoice(RenderContext* renderContext, MediaBuffer* buffer, MediaBuffer* mix)
{
    uint32_t envFrames = 0;
    const float* env = renderEnvelope(renderContext, &envFrames);
    // The list is a plain ArrayList made with the voice: read without the virtual calls.
    const uint32_t fanouts = fanoutNodes->ArrayList::size();
    const bool read = routesRead != 0;
    if (read)
        for (uint32_t i = 0; i < fanouts; ++i)
            static_cast<Node*>(fanoutNodes->ArrayList::get(i))->render(renderContext, nullptr);
    if (routesActive)
        for (uint32_t r = 0; r < kNumModRoutes; ++r)
            applyModulation(r);
    MediaBuffer* result = outputNode->render(renderContext, buffer);
    // No route wants the fan-outs' values now: a node of the voice that reads one has rendered
    // it during the render above, and the rest only move on (an LFO nobody listens to keeps
    // its phase, at a fraction of a render's cost).
    if (!read)
        for (uint32_t i = 0; i < fanouts; ++i)
            static_cast<Node*>(fanoutNodes->ArrayList::get(i))->advance(renderContext, nullptr);
    if (!buffer || !result)
        return;
    const uint32_t frames = renderContext->getNumFrames();
    const uint32_t controlRate = std::max<uint32_t>(renderContext->getControlRate(), 1);
    MixPlan plan;
    // Only the voice's own buffer and its caller's mix are ever plain together (a voice that
    // renders part of a cycle has no mix).
    const bool planned = mix && (mixTargetPlain && mix == mixTarget
                                     ? planPlainMix(static_cast<MediaBufferAudio*>(buffer),
                                                    static_cast<MediaBufferAudio*>(mix), &plan)
                                     : planMix(buffer, mix, &plan));
    if (planned) {
        applyEnvelope(buffer, result, env, envFrames, frames, controlRate, &plan);
        mixed = true;
    } else {
        applyEnvelope(buffer, result, env, envFrames, frames, controlRate, nullptr);
    }
}

const float* SynthNode::renderEnvelope(RenderContext* renderContext, uint32_t* frames)
{
    // Without a fan-out over it, the envelope itself gives the values.
    Node* source = envelopeFanout ? envelopeFanout : ampEnvelope;
    *frames = 0;
    MediaBuffer* result = source->render(renderContext, nullptr);
    const float* data = channelSamples(result, 0, frames);
    if (*frames > source->getFramesForContext(renderContext))
        *frames = source->getFramesForContext(renderContext);
    return data;
}

namespace {

constexpr uint32_t kBlock = 8;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_SYNTH_AVX2 1
// Asked once when the library loads, never on the render thread.
const bool kSynthHasAvx2 = ostrel_base::VectorOps::cpuHasAvx2();

// The envelope's products eight samples a step on a processor with AVX2: the same products
// and sums, one rounding each (no fused multiply-add), so the samples are the ones the loops
// below give. `in` is read before `out` is written, so the two may be one array. `Held`: one
// level for every sample (`level[0]`); `Mix`: each product also added into `mix`.
using SynthWide = float __attribute__((vector_size(32)));

template <bool Held, bool Mix>
__attribute__((target("avx2"))) void synthEnvelopeAvx2(const float* level, const float* in, float* out, float* mix,
                                                       uint32_t n)
{
    const float held = Held ? level[0] : 0.0f;
    const SynthWide l = {held, held, held, held, held, held, held, held};
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        SynthWide x, g;
        std::memcpy(&x, in + k, sizeof x);
        if constexpr (Held)
            g = l;
        else
            std::memcpy(&g, level + k, sizeof g);
        const SynthWide v = g * x;
        std::memcpy(out + k, &v, sizeof v);
        if constexpr (Mix) {
            SynthWide m;
            std::memcpy(&m, mix + k, sizeof m);
            m = m + v;
            std::memcpy(mix + k, &m, sizeof m);
        }
    }
    for (; k < n; ++k) {
        const float v = (Held ? held : level[k]) * in[k];
        out[k] = v;
        if constexpr (Mix)
            mix[k] = mix[k] + v;
    }
}
#endif

// out[k] = level[k] x in[k]. `out` may be `in` itself (the voice's last node renders in
// place); the envelope's samples lie apart. In fixed blocks like the vector helpers, so it
// compiles to SIMD code at the normal optimisation level too.
void multiply(const float* level, const float* in, float* out, uint32_t n)
{
#ifdef OSTREL_SYNTH_AVX2
    if (kSynthHasAvx2) {
        synthEnvelopeAvx2<false, false>(level, in, out, nullptr, n);
        return;
    }
#endif
    uint32_t k = 0;
OSTREL_NO_LOOP_CARRIED_DEPS
    for (; k + kBlock <= n; k += kBlock) {
OSTREL_NO_LOOP_CARRIED_DEPS
        for (uint32_t j = 0; j < kBlock; ++j)
            out[k + j] = level[k + j] * in[k + j];
    }
    for (; k < n; ++k)
        out[k] = level[k] * in[k];
}

// out[k] = level[k] x in[k], and mix[k] += out[k]: the voice's signal and its part of the
// polyphonic sum in one pass.
void multiplyMix(const float* level, const float* in, float* out, float* mix, uint32_t n)
{
#ifdef OSTREL_SYNTH_AVX2
    if (kSynthHasAvx2) {
        synthEnvelopeAvx2<false, true>(level, in, out, mix, n);
        return;
    }
#endif
    uint32_t k = 0;
OSTREL_NO_LOOP_CARRIED_DEPS
    for (; k + kBlock <= n; k += kBlock) {
OSTREL_NO_LOOP_CARRIED_DEPS
        for (uint32_t j = 0; j < kBlock; ++j) {
            const float v = level[k + j] * in[k + j];
            out[k + j] = v;
            mix[k + j] = mix[k + j] + v;
        }
    }
    for (; k < n; ++k) {
        const float v = level[k] * in[k];
        out[k] = v;
        mix[k] = mix[k] + v;
    }
}

// out[k] = level x in[k] for one held level.
void scaleBy(float level, const float* in, float* out, uint32_t n)
{
#ifdef OSTREL_SYNTH_AVX2
    if (kSynthHasAvx2) {
        synthEnvelopeAvx2<true, false>(&level, in, out, nullptr, n);
        return;
    }
#endif
    uint32_t k = 0;
OSTREL_NO_LOOP_CARRIED_DEPS
    for (; k + kBlock <= n; k += kBlock) {
OSTREL_NO_LOOP_CARRIED_DEPS
        for (uint32_t j = 0; j < kBlock; ++j)
            out[k + j] = level * in[k + j];
    }
    for (; k < n; ++k)
        out[k] = level * in[k];
}

// out[k] = level x in[k], and mix[k] += out[k].
void scaleByMix(float level, const float* in, float* out, float* mix, uint32_t n)
{
#ifdef OSTREL_SYNTH_AVX2
    if (kSynthHasAvx2) {
        synthEnvelopeAvx2<true, true>(&level, in, out, mix, n);
        return;
    }
#endif
    uint32_t k = 0;
OSTREL_NO_LOOP_CARRIED_DEPS
    for (; k + kBlock <= n; k += kBlock) {
OSTREL_NO_LOOP_CARRIED_DEPS
        for (uint32_t j = 0; j < kBlock; ++j) {
            const float v = level * in[k + j];
            out[k + j] = v;
            mix[k + j] = mix[k + j] + v;
        }
    }
    for (; k < n; ++k) {
        const float v = level * in[k];
        out[k] = v;
        mix[k] = mix[k] + v;
    }
}

// Whether every one of the `count` values is the first one, bit for bit (a level of -0 is not
// one of 0, and a NaN is never held: the frame-by-frame loop takes those).
bool heldLevel(const float* values, uint32_t count)
{
    uint32_t first;
    std::memcpy(&first, values, sizeof first);
    if (!(values[0] == values[0]))
        return false;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        if (bits != first)
            return false;
    }
    return true;
}


} // namespace

bool SynthNode::planMix(MediaBuffer* buffer, MediaBuffer* mix, MixPlan* plan)
{
    if (typeid(*buffer) != typeid(MediaBufferAudio) || typeid(*mix) != typeid(MediaBufferAudio))
        return false;
    return planPlainMix(static_cast<MediaBufferAudio*>(buffer), static_cast<MediaBufferAudio*>(mix), plan);
}


void SynthNode::applyEnvelope(MediaBuffer* buffer, MediaBuffer* source, const float* env, uint32_t envFrames,
                              uint32_t frames, uint32_t controlRate, const MixPlan* plan)
{
    // The voice's last node usually renders in place: then its channels are the buffer's own,
    // looked up once.
    const bool inPlace = source == buffer;
    const uint32_t bufferChannels = channelCountOf(buffer);
    const uint32_t sourceChannels = inPlace ? bufferChannels : channelCountOf(source);
    const uint32_t channels = std::min(bufferChannels, channelLimit);
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t outFrames = 0;
        uint32_t inFrames = 0;
        float* out = channelSamples(buffer, c, &outFrames);
        const float* in = out;
        if (inPlace)
            inFrames = outFrames;
        else
            in = channelSamples(source, std::min(c, sourceChannels - 1), &inFrames);
        const uint32_t n = std::min({frames, outFrames, inFrames});
        // With a plan, this channel's samples also go into the mix as they are made, up to
        // the frames the mix takes; the mix takes the rest of the buffer afterwards.
        float* mix = plan && c < plan->channels ? plan->to->channelData(c) : nullptr;
        const uint32_t fused = mix ? std::min(n, plan->frames) : 0;
        if (n > 0) {
            // The fused part and the rest: a part without frames is not called (one of them
            // usually is all the channel).
            if (!env || envFrames == 0) {
                // No envelope values: a level of 0 (still a product, so signs and NaNs carry).
                if (fused)
                    scaleByMix(0.0f, in, out, mix, fused);
                if (fused < n)
                    scaleBy(0.0f, in + fused, out + fused, n - fused);
            } else if (envFrames >= n) {
                // One envelope value per sample.
                if (fused)
                    multiplyMix(env, in, out, mix, fused);
                if (fused < n)
                    multiply(env + fused, in + fused, out + fused, n - fused);
            } else if (heldLevel(env, envFrames)) {
                // Every control frame holds the same level (a sustain, a voice at rest): one
                // level over the whole channel, the same products as frame by frame.
                if (fused)
                    scaleByMix(env[0], in, out, mix, fused);
                if (fused < n)
                    scaleBy(env[0], in + fused, out + fused, n - fused);
            } else {
                // A control-rate envelope holds each value for one control frame (the last
                // one for any samples past its values).
                for (uint32_t e = 0, k = 0; k < n; ++e) {
                    const uint32_t end = std::min(k + controlRate, n);
                    const float level = env[std::min(e, envFrames - 1)];
                    const uint32_t fusedEnd = std::min(end, std::max(k, fused));
                    if (fusedEnd > k)
                        scaleByMix(level, in + k, out + k, mix + k, fusedEnd - k);
                    scaleBy(level, in + fusedEnd, out + fusedEnd, end - fusedEnd);
                    k = end;
                }
            }
        }
        if (mix && fused < plan->frames)
            ostrel_base::VectorOps::add(mix + fused, out + fused, mix + fused, plan->frames - fused);
    }
}

} // namespace ostrel_node

#undef OSTREL_SYNTH_AVX2
