#include "model/framework/BusPort.h"

#include "base/Log.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/PortPatchbay.h"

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
    MediaBuffer* result = nullptr;
    if (!isInput())
        result = bus ? bus->getBuffer(renderContext) : getMediaBuffer();
    else
        result = readInput(renderContext);
    setBufferReady(1);
    if (isGainEnabled())
        return applyGain(result, renderContext);
    return result;
}

MediaBuffer* BusPort::readInput(RenderContext* renderContext)
{
    const uint32_t n = getNumConnections();
    if (n == 0) {
        // The bus reads silence when nothing feeds it, whatever keep-own-buffer says.
        PortPatchbay* bay = getPatchbay();
        return bay ? bay->getZeroBuffer(getPortKey().type) : nullptr;
    }
    if (n >= 2) {
        if (!isBufferReady())
            sumConnections(renderContext);
        return getMediaBuffer();
    }
    Port* source = soleConnection();
    MediaBuffer* in = readOwnBufferOf(source);
    if (!in && source)
        in = source->getBuffer(renderContext);
    const uint32_t offset = renderContext ? renderContext->getCtlFrameOffset() : 0;
    if (offset == 0 || !source || source->getPortKey().signedModuleNumber() >= 0)
        return in;
    // A patchbay port's buffer holds the whole cycle while this reader renders a slice of it:
    // hand out the slice's frames, starting at frame 0 of the own buffer's window.
    MediaBuffer* own = getMediaBuffer();
    if (own)
        own->setWindowForContext(renderContext);
    copyNonOffsetToOffsetBuffer(in, own, offset);
    return own;
}

} // namespace ostrel_model
