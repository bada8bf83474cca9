// The port's structure, its buffers and the per-cycle choice of the buffer to read,
// summing included. Connections are in PortConnections.cpp, metering and recording in
// PortRecording.cpp.

#include "model/framework/Port.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/Stack.h"
#include "base/VectorOps.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/device/EngineContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Module.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortPatchbay.h"
#include "model/device/RenderContext.h"

#include <algorithm>
#include <utility>
#include <typeinfo>
#include <bit>
#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Set once at start-up by the node layer, before any engine renders.
PortMeterFactory gMeterFactory = nullptr;

} // namespace

Port* Port::create(MemoryManager* mm, const PortKey& key, PortMeta* definition, PortPatchbay* patchbay,
                   EngineContext* engineContext, Module* module)
{
    Port* port = ostrel_base::create<Port>(mm);
    if (port)
        port->init(key, definition, patchbay, engineContext, module);
    return port;
}

Port* Port::cast(Object* o)
{
    // Every port class derives from this one; the type code alone would refuse subclasses.
    if (!o)
        return nullptr;
    Port* port = dynamic_cast<Port*>(o);
    if (!port)
        outPrintf("Port: illegal cast!\n");
    return port;
}

void Port::setMeterFactory(PortMeterFactory factory) { gMeterFactory = factory; }

PortMeterFactory Port::getMeterFactory() { return gMeterFactory; }

void Port::init(uint32_t autorelease)
{
    Object::init(autorelease);
    key = PortKey{};
    gain = 1.0f;
    currentGain = 1.0f;
}

void Port::init(const PortKey& k, PortMeta* def, PortPatchbay* bay, EngineContext* context, Module* owner)
{
    key = k;
    assignRetained(definition, def);
    patchbay = bay;
    module = owner;
    engineContext = context;
    bufferReady = keepOwnBuffer = meteringEnabled = gainEnabled = muted = recording = 0;
    gain = currentGain = 1.0f;
    // Set-up, not the cycle: the type search is paid once per port.
    baseCycleStep = typeid(*this) == typeid(Port) || typeid(*this) == typeid(BusPort);
    readClass = typeid(*this) == typeid(Port)      ? ReadClass::kPort
                : typeid(*this) == typeid(BusPort) ? ReadClass::kBusPort
                                                   : ReadClass::kOther;
    partnered = false;
    refreshReadFlags();
    if (!connections)
        connections = ArrayList::create(MM(), 0, kConnectionCapacity);
    makeBuffer(context);
}

void Port::deInit()
{
    releaseAndClear(definition);
    releaseAndClear(buffer);
    releaseAndClear(connections);
    releaseAndClear(meter);
    releaseAndClear(meterLevels);
    releaseAndClear(recordPool);
    releaseAndClear(currentRecordBuffer);
    releaseAndClear(recordTarget);
    releaseAndClear(partingMidi);
    partingArmed = false;
    patchbay = nullptr;
    module = nullptr;
    engineContext = nullptr;
    ownBufferRead = plainInput = partnered = false;
    readClass = ReadClass::kOther;
    forgetSteadyReads();
    Object::deInit();
}

void Port::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(definition, arg);
    visitor->visit(buffer, arg);
    visitor->visit(connections, arg);
    visitor->visit(meter, arg);
    visitor->visit(recordPool, arg);
    visitor->visit(recordTarget, arg);
    visitor->visit(meterLevels, arg);
    visitor->visit(partingMidi, arg);
}

void Port::print() { outPrintf("Port[]"); }

// --- buffers ---

void Port::makeBuffer(EngineContext* context)
{
    if (!context)
        return;
    MediaBuffer* made = nullptr;
    if (key.type == kTypeAudio) {
        const uint32_t channels = definition ? definition->getNumChannels() : 1;
        made = MediaBufferAudio::create(MM(), kTypeAudio, 4, context->getFramesForType(kTypeAudio), channels);
    } else {
        made = MediaBuffer::create(MM(), key.type, EngineContext::getElementSize(key.type),
                                   context->getFramesForType(key.type));
    }
    setMediaBuffer(made);
}

void Port::setMediaBuffer(MediaBuffer* b)
{
    assignRetained(buffer, b);
    holdsSilenceFlag = false;
    silentRead = nullptr;
    reserveGather();
    forgetSteadyReads();
}

void Port::reinitializeBuffers(EngineContext* context)
{
    if (context)
        engineContext = context;
    makeBuffer(context);
    if (recordPool)
        initRecordingBuffers();
    if (meter)
        meter->reinitializeBuffers(context);
}

void Port::setBufferWindow(RenderContext* renderContext)
{
    if (buffer && renderContext)
        buffer->setWindowForContext(renderContext);
}

void Port::setBufferFrames(RenderContext* renderContext)
{
    if (buffer && renderContext)
        buffer->setByteSizeForContext(renderContext);
}

// --- accessors ---

PortPatchbay* Port::getPatchbay() const
{
    if (patchbay)
        return patchbay;
    Object* found = module ? module->getPatchbay() : nullptr;
    // Unconnected inputs ask for their zero buffer every cycle: the run-time cast runs only
    // when the module's patchbay object changed since the last ask (another object, or
    // another class at the same address).
    const uint32_t code = found ? found->getTypeCode() : 0;
    if (found != castFrom || code != castCode) {
        castFrom = found;
        castCode = code;
        castBay = found ? dynamic_cast<PortPatchbay*>(found) : nullptr;
    }
    return castBay;
}

uint32_t Port::getModuleNumber() const { return module ? module->getModId() : 0xFFFFFFFFu; }

// --- the buffer to read ---

MediaBuffer* Port::getBuffer(RenderContext* renderContext)
{
    if (!isInput()) {
        bufferReady = 1;
        return buffer;
    }
    const uint32_t n = getNumConnections();
    if (partingMidi) {
        // A deleted source's last events: summed with whatever else feeds the input now.
        if (!bufferReady)
            sumMidi(renderContext);
        bufferReady = 1;
        return buffer;
    }
    if (n == 1) {
        bufferReady = 1;
        Port* source = soleConnection();
        // A source whose read is its own buffer is read without its call.
        if (MediaBuffer* read = readOwnBufferOf(source))
            return read;
        return source ? source->getBuffer(renderContext) : readUnconnected();
    }
    if (n >= 2) {
        if (!bufferReady)
            sumConnections(renderContext);
        bufferReady = 1;
        return buffer;
    }
    bufferReady = 1;
    return readUnconnected();
}

MediaBuffer* Port::readUnconnected()
{
    if (keepOwnBuffer)
        return buffer;
    PortPatchbay* bay = getPatchbay();
    return bay ? bay->getZeroBuffer(key.type) : nullptr;
}

void Port::sumConnections(RenderContext* renderContext)
{
    if (!buffer)
        return;
    switch (key.type) {
    case kTypeCv: sumSamples(renderContext, false); break;
    case kTypeClock: sumSamples(renderContext, true); break;
    case kTypeMidi: sumMidi(renderContext); break;
    case kTypeAudio: sumAudio(renderContext); break;
    default: break; // one value per cycle and the other control data are never summed
    }
}

namespace {

template <class T>
void addFrames(T* out, MediaBuffer* source, uint32_t frames)
{
    if (!source || !source->getView() || source->getElementSize() != sizeof(T))
        return;
    const T* in = static_cast<const T*>(source->getView());
    // A source shorter than this buffer adds only what it holds.
    const uint32_t n = std::min(frames, source->getNumFrames());
    for (uint32_t i = 0; i < n; ++i)
        out[i] += in[i];
}

} // namespace

void Port::sumSamples(RenderContext* renderContext, bool wide)
{
    void* view = buffer->getView();
    if (!view || buffer->getElementSize() != (wide ? 8u : 4u))
        return;
    // The cycle's control frames are all any reader takes (a slice of a split stack reads its
    // part of the same sum): the frames past them, up to the buffer's whole length, are neither
    // cleared nor summed.
    uint32_t frames = buffer->getNumFrames();
    if (renderContext && renderContext->getCycleCtlFrames())
        frames = std::min(frames, renderContext->getCycleCtlFrames());
    if (wide)
        std::fill_n(static_cast<double*>(view), frames, 0.0);
    else
        std::fill_n(static_cast<float*>(view), frames, 0.0f);
    const uint32_t n = getNumConnections();
    for (uint32_t c = 0; c < n; ++c) {
        // The list is the plain ArrayList the port makes, read without the virtual call; a
        // source whose read is its own buffer (a module's output: the master clock bus sums
        // every stack's) is read without its call.
        Port* source = static_cast<Port*>(connections->ArrayList::get(c));
        MediaBuffer* in = readOwnBufferOf(source);
        if (!in && source)
            in = source->getBuffer(renderContext);
        // Positive zeros added to a sum that started from positive zeros change no bit.
        if (source && source->vouchesSilence(in))
            continue;
        if (wide)
            addFrames(static_cast<double*>(view), in, frames);
        else
            addFrames(static_cast<float*>(view), in, frames);
    }
}

// The sum gathers the sources' buffers instead of copying their events: a frame then reads as
// the first connection's chain, the second's, and so on, the order and frames a copy had. Only
// when the room reserved at connect time is short (a gathering source counts as all of its own
// sources) are the events copied into the own chains.
void Port::sumMidi(RenderContext* renderContext)
{
    buffer->beginGather();
    midiGathered = true;
    const uint32_t frames = buffer->getNumFrames();
    const uint32_t n = getNumConnections();
    for (uint32_t c = 0; c < n; ++c) {
        // The list is a plain ArrayList the port makes: read without the virtual call, as a
        // device output sums every module that plays to it each cycle.
        Port* source = static_cast<Port*>(connections->ArrayList::get(c));
        MediaBuffer* in = source ? source->getBuffer(renderContext) : nullptr;
        if (!in || in->getType() != kTypeMidi)
            continue;
        if (!buffer->gather(in, std::min(frames, in->getNumFrames()))) {
            copyMidi(renderContext);
            return;
        }
    }
    if (partingMidi && !buffer->gather(partingMidi, std::min(frames, partingMidi->getNumFrames())))
        copyMidi(renderContext);
}

bool Port::midiSumIsEmpty()
{
    if (key.type != kTypeMidi || partingMidi || !buffer || !buffer->holdsNoChains())
        return false;
    const uint32_t n = getNumConnections();
    for (uint32_t c = 0; c < n; ++c) {
        MediaBuffer* in = readOwnBufferOf(static_cast<Port*>(connections->ArrayList::get(c)));
        if (!in || !in->holdsNoChains())
            return false;
    }
    return true;
}

void Port::copyMidi(RenderContext* renderContext)
{
    buffer->releaseMidiEvents();
    const uint32_t frames = buffer->getNumFrames();
    const uint32_t sources = getNumConnections();
    for (uint32_t c = 0; c < sources + (partingMidi ? 1 : 0); ++c) {
        Port* source = c < sources ? getConnection(c) : nullptr;
        MediaBuffer* in = c < sources ? (source ? source->getBuffer(renderContext) : nullptr) : partingMidi;
        if (!in || in->getType() != kTypeMidi)
            continue;
        const uint32_t n = std::min(frames, in->getNumFrames());
        for (uint32_t f = 0; f < n; ++f)
            for (MidiFrameCursor it(in, f); ostrel_event::MidiEvent* e = it.next();)
                buffer->addMidiEvent(f, ostrel_event::MidiEvent::makeCopy(e, e->MM()));
    }
}

void Port::reserveGather()
{
    // Room for every connection's buffer (and a parting one), so the cycle's sum never copies
    // an event.
    const uint32_t sources = getNumConnections() + (partingMidi ? 1 : 0);
    if (buffer && key.type == kTypeMidi && isInput() && sources >= 2)
        buffer->reserveGather(sources);
    if (buffer && key.type == kTypeMidi && !isInput() && passesMidiThrough)
        buffer->reserveGather(1);
}

void Port::takePartingMidi(MediaBuffer* source)
{
    if (!source || source == buffer || key.type != kTypeMidi || !isInput() || !buffer)
        return;
    if (partingMidi) {
        // Two sources of this input deleted before it read either: one buffer carries both.
        const uint32_t frames = std::min(partingMidi->getNumFrames(), source->getNumFrames());
        for (uint32_t f = 0; f < frames; ++f)
            for (MidiFrameCursor it(source, f); ostrel_event::MidiEvent* e = it.next();)
                partingMidi->addMidiEvent(f, ostrel_event::MidiEvent::makeCopy(e, e->MM()));
    } else {
        source->retain();
        partingMidi = source;
    }
    partingArmed = true;
    // Whatever this cycle gathered is read again with the parting events.
    forgetGathered();
    bufferReady = 0;
    refreshReadFlags();
    // The patchbay's walk takes the port again: the cycle start lets the parting buffer go.
    cycleStepsChanged();
    // Room for the connections that come with a rejoined chain too.
    if (getNumConnections() + 2 > buffer->getGatherCapacity())
        buffer->reserveGather(getNumConnections() + 2);
}

void Port::dropPartingMidi()
{
    forgetGathered();
    releaseAndClear(partingMidi);
    partingArmed = false;
    refreshReadFlags();
    cycleStepsChanged();
}

void Port::forgetGathered()
{
    if (buffer && buffer->isGathering()) {
        buffer->endGather();
        bufferReady = 0;
    }
}

namespace {

// Every channel of `list` has its samples and `frames` of them.
bool everyChannelHolds(const AudioBufferList* list, uint32_t frames)
{
    for (uint32_t ch = 0; ch < list->mNumberBuffers; ++ch)
        if (!list->channelData(ch) || list->channelFrames(ch) < frames)
            return false;
    return true;
}

} // namespace

// A source's read as channels, or null for none or one that is not audio.
AudioBufferList* Port::readAudioList(Port* source, RenderContext* renderContext)
{
    MediaBuffer* in = source ? source->getBuffer(renderContext) : nullptr;
    MediaBufferAudio* audio = in && in->getType() == kTypeAudio ? in->audioForm() : nullptr;
    return audio ? audio->getAudioBufferList() : nullptr;
}

void Port::sumAudio(RenderContext* renderContext)
{
    const bool wasSilent = holdsSilenceFlag;
    holdsSilenceFlag = false;
    MediaBufferAudio* own = buffer ? buffer->audioForm() : nullptr;
    AudioBufferList* out = own ? own->getOwnBufferList() : nullptr;
    if (!out || !renderContext)
        return;
    const uint32_t frames = renderContext->getNumFrames();
    own->setChannelFrames(frames);
    const uint32_t defined = definition ? definition->getNumChannels() : out->mNumberBuffers;
    const uint32_t channels = std::min(out->mNumberBuffers, defined);
    // A plain output's read is its own buffer and nothing else, the same for every channel:
    // taken once. One whose module vouches for silence adds nothing: the sum starts from +0
    // and so never holds -0, where adding +0 is exact. Any other source is asked channel by
    // channel, as its read may do work of its own.
    constexpr uint32_t kReadsKept = 32;
    AudioBufferList* lists[kReadsKept];
    bool kept[kReadsKept];
    const uint32_t count = getNumConnections();
    bool addsNothing = count <= kReadsKept;
    for (uint32_t c = 0; channels && c < count && c < kReadsKept; ++c) {
        Port* source = getConnection(c);
        kept[c] = source && source->ownBufferRead;
        if (!kept[c]) {
            addsNothing = false;
            continue;
        }
        source->bufferReady = 1;
        MediaBuffer* in = source->holdsSilenceFlag ? nullptr : source->buffer;
        MediaBufferAudio* audio = in && in->getType() == kTypeAudio ? in->audioForm() : nullptr;
        lists[c] = audio ? audio->getAudioBufferList() : nullptr;
        addsNothing = addsNothing && !lists[c];
    }
    // Nothing to add: the sum is the fill alone, positive zeros. Filling the whole buffer,
    // every channel, it is silence the port vouches for, and needs no filling again while the
    // sources stay silent.
    const bool whole = addsNothing && channels == out->mNumberBuffers && own->getViewOffset() == 0 &&
                       frames == own->getCapacity() && everyChannelHolds(out, frames);
    if (whole && wasSilent) {
        holdsSilenceFlag = true;
        return;
    }
    for (uint32_t ch = 0; ch < channels; ++ch) {
        float* dst = out->channelData(ch);
        if (!dst)
            continue;
        const uint32_t n = std::min(frames, out->channelFrames(ch));
        // The usual sum: every source's samples are found first (the sources read here asked in
        // the same order, once a channel, as below), then added in one pass, in connection
        // order onto positive zero, as the fill and the adds below would add them. A source
        // with fewer samples than the sum (it adds only what it has) takes the steps below.
        uint32_t c = 0;
        AudioBufferList* shortList = nullptr;
        if (count <= kReadsKept) {
            const float* sources[kReadsKept];
            uint32_t added = 0;
            for (; c < count; ++c) {
                AudioBufferList* list = kept[c] ? lists[c] : readAudioList(getConnection(c), renderContext);
                const float* src = list ? list->channelData(ch) : nullptr;
                if (src && list->channelFrames(ch) < n) {
                    shortList = list;
                    break;
                }
                if (src)
                    sources[added++] = src;
            }
            if (c == count) {
                VectorOps::sumInto(sources, added, dst, n);
                continue;
            }
            // The sources before c were asked already: their sum, then the rest one by one.
            VectorOps::sumInto(sources, added, dst, n);
        } else {
            VectorOps::fill(0.0f, dst, n);
        }
        for (; c < count; ++c) {
            AudioBufferList* list = nullptr;
            if (shortList)
                list = std::exchange(shortList, nullptr);
            else if (c < kReadsKept && kept[c])
                list = lists[c];
            else
                list = readAudioList(getConnection(c), renderContext);
            const float* src = list ? list->channelData(ch) : nullptr;
            if (src)
                VectorOps::add(dst, src, dst, std::min(n, list->channelFrames(ch)));
        }
    }
    holdsSilenceFlag = whole;
}

// --- gain ---

MediaBuffer* Port::applyGain(MediaBuffer* source, RenderContext* renderContext)
{
    MediaBufferAudio* own = key.type == kTypeAudio && buffer ? buffer->audioForm() : nullptr;
    MediaBufferAudio* in = source && source->getType() == kTypeAudio ? source->audioForm() : nullptr;
    AudioBufferList* out = own ? own->getOwnBufferList() : nullptr;
    AudioBufferList* from = in ? in->getAudioBufferList() : nullptr;
    if (!out || !from || !renderContext)
        return source;
    const uint32_t frames = renderContext->getNumFrames();
    own->setChannelFrames(frames);
    const float target = muted ? 0.0f : gain;
    const float step = kGainStep * target;
    const float stored = currentGain;
    // The usual master bus: its sum made in the own buffer, at a gain settled at exactly 1.
    // Every channel would be copied onto itself and the gain stored again: nothing changes.
    if (from == out && stored == 1.0f && std::fabs(target - stored) < kGainDone)
        return buffer;
    float reached = stored;
    const uint32_t channels = std::min(out->mNumberBuffers, from->mNumberBuffers);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        float* dst = out->channelData(ch);
        const float* src = from->channelData(ch);
        if (!dst || !src)
            continue;
        const uint32_t n = std::min({frames, out->channelFrames(ch), from->channelFrames(ch)});
        float g = stored;
        if (std::fabs(target - g) < kGainDone) {
            // At unity the product is the sample itself: a copy gives the same bits.
            if (g == 1.0f)
                VectorOps::copy(src, dst, n);
            else
                VectorOps::scale(src, g, dst, n);
        } else {
            for (uint32_t f = 0; f < n; ++f) {
                g = g * kGainKeep + step;
                dst[f] = g * src[f];
            }
        }
        reached = g;
    }
    currentGain = reached;
    return buffer;
}

namespace {

// Every channel of `to` has a channel of `from` with `frames` samples to be written from.
bool coversEveryChannel(const AudioBufferList* from, const AudioBufferList* to, uint32_t frames)
{
    for (uint32_t ch = 0; ch < to->mNumberBuffers; ++ch)
        if (!to->channelData(ch) || !from->channelData(ch) || from->channelFrames(ch) < frames)
            return false;
    return true;
}

} // namespace

MediaBuffer* Port::applyGainKnowing(MediaBuffer* source, bool silent, RenderContext* renderContext)
{
    MediaBufferAudio* own = key.type == kTypeAudio && buffer ? buffer->audioForm() : nullptr;
    MediaBufferAudio* in = silent && source && source->getType() == kTypeAudio ? source->audioForm() : nullptr;
    AudioBufferList* out = own ? own->getOwnBufferList() : nullptr;
    AudioBufferList* from = in ? in->getAudioBufferList() : nullptr;
    const uint32_t frames = renderContext ? renderContext->getNumFrames() : 0;
    const float target = muted ? 0.0f : gain;
    // Positive zeros times a settled gain that is finite and not negative are positive zeros,
    // in every channel of the own buffer when the source has them all, over the whole buffer
    // when the cycle fills it.
    const bool staysSilent = out && from && std::fabs(target - currentGain) < kGainDone &&
                             std::bit_cast<uint32_t>(currentGain) < 0x7f800000u &&
                             from->mNumberBuffers >= out->mNumberBuffers && own->getViewOffset() == 0 &&
                             frames == own->getCapacity() && coversEveryChannel(from, out, frames);
    if (!staysSilent) {
        holdsSilenceFlag = false;
        silentRead = nullptr;
        return applyGain(source, renderContext);
    }
    if (holdsSilenceFlag) {
        own->setChannelFrames(frames);
    } else {
        applyGain(source, renderContext);
        holdsSilenceFlag = true;
    }
    silentRead = buffer;
    return buffer;
}

// --- cycle steps ---

void Port::releaseMidiEvents(RenderContext* renderContext)
{
    bufferReady = 0;
    // A deleted source's buffer stays for the first cycle after its hand-over, then goes.
    if (partingMidi) {
        if (partingArmed)
            partingArmed = false;
        else
            dropPartingMidi();
    }
    // A sum of the last cycle must not point at buffers a disconnect may have freed since.
    midiGathered = false;
    if (buffer && buffer->isGathering())
        buffer->endGather();
    if (key.type == kTypeMidi && !isInput() && renderContext) {
        if (!buffer || !buffer->getData()) {
            logError("Port.releaseMidiEvents, this: %p, midiBuff: %p dataArray: %p numCtlSamp: %d\n",
                     static_cast<void*>(this), static_cast<void*>(buffer),
                     buffer ? buffer->getData() : nullptr, int(renderContext->getNumCtlFrames()));
        } else {
            buffer->releaseMidiEvents();
        }
    }
    if (meterRuns())
        meter->beginCycle(renderContext);
}

void Port::postRender(RenderContext* renderContext)
{
    if (meteringEnabled && meterRuns())
        meter->render(renderContext, readBuffer(renderContext));
    if (recordTarget && recording)
        recordCycle(renderContext);
}

} // namespace ostrel_model
