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
