/*
 * Supplies the default behaviour that DSP nodes inherit: set-up, release, buffer replacement and
 * the pull of one node's output by another. A reader passes a node and a buffer to getInputSamples
 * or getInputChannels, which call that node's renderMono or render and hand back sample memory
 * only if the result has the expected media type. When buffer sizes change, reinitializeBuffers
 * makes a replacement through makeBuffer and installs it with setBuffer. Changes of buffer also
 * advance a wiring counter here and notify the graph, so readers know to drop what they derived
 * from the old links.
 */
#include "node/Node.h"

#include "base/Log.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/NodeGraph.h"


namespace ostrel_node {

using ostrel_base::fourCC;
using ostrel_model::AudioBufferList;
using ostrel_model::EngineContext;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

// The codes of every node class; several classes share one.
constexpr uint32_t kNodeCodes[] = {
    fourCC("node"), fourCC("nbuf"), fourCC("nin "), fourCC("nout"), fourCC("ncnf"), fourCC("nccg"),
    fourCC("nain"), fourCC("naot"), fourCC("na2c"), fourCC("c2an"), fourCC("nevf"), fourCC("aspn"),
    fourCC("acln"), fourCC("fann"), fourCC("mufn"), fourCC("ncst"), fourCC("sino"), fourCC("nmix"),
    fourCC("sdln"), fourCC("nrgm"), fourCC("nply"), fourCC("nsyn"), fourCC("nenv"), fourCC("lpfn"),
    fourCC("vcan"), fourCC("voln"), fourCC("pvmn"), fourCC("nxfd"), fourCC("nfbi"), fourCC("nlfo"),
    fourCC("pmnd"),
};

} // namespace

// A node class with a new type code needs that code in kNodeCodes as well, since the cast tests
// against this table.
Node* Node::cast(Object* o) { return ostrel_base::objectCastAny<Node>(o, kNodeCodes); }

void Node::initNode(NodeGraph* owner)
{
    initAutoreleased();
    engineContext = nullptr;
    id = 0;
    outputMode = kOutputAdd;
    renderRate = kAudioRate;
    channelCount = 1;
    outputBuffer = nullptr;
    // The graph is stored without a retain, and deInit has no matching release. Registration comes
    // last because addNode assigns the id, which the reset above would otherwise wipe out.
    graph = owner;
    if (owner)
        owner->addNode(this);
}

void Node::deInit()
{
    ostrel_base::releaseAndClear(outputBuffer);
    Object::deInit();
}

void Node::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (outputBuffer)
        visitor->visit(outputBuffer, arg);
}

ostrel_base::Object* Node::clone()
{
    log("%s.clone, NIY!!\n", nodeClassName());
    return nullptr;
}

ostrel_base::Object* Node::cloneWithMemoryManager(ostrel_base::MemoryManager*) { return clone(); }

void Node::print() { ostrel_base::outPrintf("%s", nodeClassName()); }

void Node::setEngineContext(EngineContext* context) { engineContext = context; }

float* Node::renderSamples(RenderContext*, float* out, uint32_t) { return out; }

MediaBuffer* Node::render(RenderContext*, MediaBuffer* buffer) { return buffer; }

// No conversion to mono happens here. If render returns an audio buffer, getInputSamples rejects
// it and answers null.
MediaBuffer* Node::renderMono(RenderContext* renderContext, MediaBuffer* buffer)
{
    return render(renderContext, buffer);
}

float* Node::getInputSamples(Node* input, RenderContext* renderContext, MediaBuffer* buffer)
{
    if (input) {
        MediaBuffer* result = input->renderMono(renderContext, buffer);
        // The check and the samples use the returned buffer, not the one passed in, because a node
        // may answer with a different one.
        if (!result || result->getType() != MediaBuffer::kMediaCv)
            return nullptr;
        return result->getSamples();
    }
    if (!buffer)
        return nullptr;
    buffer->releaseMidiEvents();
    return buffer->getSamples();
}

AudioBufferList* Node::getInputChannels(Node* input, RenderContext* renderContext, MediaBuffer* buffer)
{
    MediaBuffer* result = buffer;
    if (input)
        result = input->render(renderContext, buffer);
    else if (buffer)
        buffer->releaseMidiEvents();
    // This also covers the case without an input: a caller's buffer that isn't audio gives null.
    if (!result || result->getType() != MediaBuffer::kMediaAudio)
        return nullptr;
    // A type-2 buffer without the audio form has no channel list to offer.
    MediaBufferAudio* audio = audioFormOf(result);
    return audio ? audio->getAudioBufferList() : nullptr;
}

void Node::reinitializeBuffers(EngineContext* context)
{
    // Subclasses remake their scratch memory after this call.
    wiringChanged();
    // The wiring has already moved on by here, even for a node without a buffer. A successful
    // replacement moves it again in setBuffer, so the generation rises by two.
    if (!outputBuffer)
        return;
    // Keep the old buffer when a new one cannot be made: a node with a stale buffer still
    // renders, a node without one would not.
    if (MediaBuffer* fresh = makeBuffer(context, outputBuffer))
        setBuffer(fresh);
}

MediaBuffer* Node::makeBuffer(EngineContext* context, MediaBuffer* templateBuffer)
{
    if (!context || !templateBuffer)
        return nullptr;
    const uint32_t type = templateBuffer->getType();
    const uint32_t elementSize = EngineContext::getElementSize(type);
    const uint32_t frames = context->getFramesForType(type);
    if (type == MediaBuffer::kMediaAudio) {
        auto* audio = dynamic_cast<MediaBufferAudio*>(templateBuffer);
        const uint32_t channels = audio ? audio->getNumChannels() : 1;
        // A template reporting 0 channels, or lacking the audio class, still gets one channel.
        return MediaBufferAudio::create(ownerManager(), type, elementSize, frames, channels ? channels : 1);
    }
    return MediaBuffer::create(ownerManager(), type, elementSize, frames);
}

// A stored -1 gives 8, while 0 and 2 are returned as they are.
uint32_t Node::getNumChannels() { return channelCount < 0 ? kDefaultWideChannels : uint32_t(channelCount); }

void Node::setBuffer(MediaBuffer* buffer)
{
    ostrel_base::assignRetained(outputBuffer, buffer);
    wiringChanged();
}

void Node::wiringChanged()
{
    // Compare generations for equality only, since the unsigned counter wraps to 0.
    ++wiringGeneration;
    if (graph)
        graph->wiringChanged();
}

uint32_t Node::getFramesForContext(RenderContext* renderContext) const
{
    return renderRate == kControlRate ? renderContext->getNumCtlFrames() : renderContext->getNumFrames();
}

float* Node::getBufferData(MediaBuffer* buffer, uint32_t channel)
{
    if (!buffer)
        return nullptr;
    if (MediaBufferAudio* audio = audioFormOf(buffer)) {
        AudioBufferList* list = audio->getAudioBufferList();
        float* data = list ? list->channelData(channel) : nullptr;
        if (!data)
            log("Node.getBufferData, invalid channel num: %d\n", int(channel));
        return data;
    }
    // The channel number is ignored for plain buffers: channel 3 gives the same samples as channel
    // 0, whereas channelSamples would answer null.
    return buffer->getSamples();
}

} // namespace ostrel_node
