#include "model/framework/BusPort.h"

#include "base/Log.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/PortPatchbay.h"

#include <typeinfo>

namespace ostrel_model {

using namespace ostrel_base;

BusPort* BusPort::create(MemoryManager* mm, const PortKey& key, PortMeta* definition, PortPatchbay* patchbay,
                         EngineContext* engineContext)
{
    return create(mm, key, definition, patchbay, engineContext, nullptr);
}

BusPort* BusPort::create(MemoryManager* mm, const PortKey& key, PortMeta* definition, PortPatchbay* patchbay,
                         EngineContext* engineContext, Module* module)
{
    BusPort* port = ostrel_base::create<BusPort>(mm);
    if (port)
        port->init(key, definition, patchbay, engineContext, module);
    return port;
}

void BusPort::init(const PortKey& key, PortMeta* definition, PortPatchbay* patchbay, EngineContext* engineContext,
                   Module* module)
{
    Port::init(key, definition, patchbay, engineContext, module);
    setBus(nullptr);
}

void BusPort::deInit()
{
    setBus(nullptr);
    Port::deInit();
}

void BusPort::print() { outPrintf("BusPort[]"); }

MediaBuffer* BusPort::getBuffer(RenderContext* renderContext)
{
    if (MediaBuffer* held = readSteadyPath(renderContext))
        return held;
    MediaBuffer* result = nullptr;
    bool silent = false;
    if (!isInput()) {
        if (bus) {
            result = bus->getBuffer(renderContext);
            silent = bus->vouchesSilence(result);
        } else {
            result = getMediaBuffer();
        }
    } else {
        result = readInput(renderContext, &silent);
    }
    setBufferReady(1);
    if (isGainEnabled())
        return applyGainKnowing(result, silent, renderContext);
    silentRead = silent ? result : nullptr;
    return result;
}

// A stack's clock and CV inputs read the master patchbay's bus through both of its sides every
// cycle, three calls deep, to find the same buffer. While the path stands the read is that
// buffer: what the full read hands out when nothing on the path vouches for silence and the
// reader renders the whole cycle (a slice takes the copying read). A sum is still made once a
// cycle, by whichever reader comes first. The flags the full read also sets stay as they were:
// the silence this port last noted is none (checked), and no port on the path but the summing
// one, whose flag is set here, reads buffer-ready.
MediaBuffer* BusPort::readSteadyPath(RenderContext* renderContext)
{
    const uint64_t generation = steadyReadGeneration();
    if (steadyGeneration != generation) {
        steady = steadyPath();
        steadyGeneration = generation;
    }
    Port* source = steady.source;
    if (!source || silentRead || (renderContext && renderContext->getCtlFrameOffset() != 0))
        return nullptr;
    MediaBuffer* held = source->getMediaBuffer();
    if (steady.sums) {
        if (!source->isBufferReady())
            static_cast<BusPort*>(source)->sumConnections(renderContext);
        source->setBufferReady(1);
        if (source->holdsSilence())
            return nullptr;
    } else if (source->vouchesSilence(held)) {
        return nullptr;
    }
    setBufferReady(1);
    return held;
}

BusPort::SteadyPath BusPort::steadyPath()
{
    if (!isInput() || isGainEnabled() || getPortKey().type == kTypeMidi || hasPartingMidi() || getNumConnections() != 1)
        return {};
    // The path may cross several buses, each entered at its output side and left through its
    // input side's one source: a stack's clock input reads the session's clock bus, whose input
    // side reads the clock stack's output module, itself a bus pair over the master clock's
    // output. Every hop is a read that hands on its source's buffer whole while the reader
    // renders the whole cycle. A loop of buses never ends in a source: the walk gives up.
    constexpr uint32_t kMaxHops = 16;
    Port* source = soleConnection();
    for (uint32_t hop = 0; hop < kMaxHops; ++hop) {
        if (!source || source->readsOwnBuffer())
            return {source, false};
        // Only BusPort's own reads are known here: a class of its own may read otherwise.
        if (typeid(*source) != typeid(BusPort))
            return {};
        BusPort* out = static_cast<BusPort*>(source);
        BusPort* in = out->bus;
        if (out->isInput() || out->isGainEnabled() || !in || typeid(*in) != typeid(BusPort) || !in->isInput() ||
            in->isGainEnabled() || in->hasPartingMidi() || in->getPortKey().type != getPortKey().type)
            return {};
        const uint32_t n = in->getNumConnections();
        if (n >= 2)
            return {in, true};
        if (n == 0)
            return {};
        source = in->soleConnection();
    }
    return {};
}

MediaBuffer* BusPort::readInput(RenderContext* renderContext, bool* silent)
{
    const uint32_t n = getNumConnections();
    if (n == 0) {
        // The bus reads silence when nothing feeds it, whatever keep-own-buffer says.
        PortPatchbay* bay = getPatchbay();
        MediaBuffer* zero = bay ? bay->getZeroBuffer(getPortKey().type) : nullptr;
        *silent = zero != nullptr;
        return zero;
    }
    if (n >= 2) {
        if (!isBufferReady())
            sumConnections(renderContext);
        *silent = holdsSilence();
        return getMediaBuffer();
    }
    Port* source = soleConnection();
    MediaBuffer* in = readOwnBufferOf(source);
    if (!in && source)
        in = source->getBuffer(renderContext);
    *silent = source && source->vouchesSilence(in);
    const uint32_t offset = renderContext ? renderContext->getCtlFrameOffset() : 0;
    if (offset == 0 || !source || source->getPortKey().signedModuleNumber() >= 0)
        return in;
    // A patchbay port's buffer holds the whole cycle while this reader renders a slice of it:
    // hand out the slice's frames, starting at frame 0 of the own buffer's window.
    *silent = false;
    setHoldsSilence(false);
    MediaBuffer* own = getMediaBuffer();
    if (own)
        own->setWindowForContext(renderContext);
    copyNonOffsetToOffsetBuffer(in, own, offset);
    return own;
}

} // namespace ostrel_model
