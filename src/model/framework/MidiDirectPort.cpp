#include "model/framework/MidiDirectPort.h"

#include "base/Log.h"
#include "base/Visitor.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"

namespace ostrel_model {

using namespace ostrel_base;

MidiDirectPort* MidiDirectPort::create(MemoryManager* mm, const PortKey& key, PortMeta* meta,
                                       PortPatchbay* patchbay, EngineContext* engineContext)
{
    MidiDirectPort* port = ostrel_base::create<MidiDirectPort>(mm);
    if (port) {
        port->init(key, meta, patchbay, engineContext, nullptr);
        port->outputEndpoint = nullptr;
        port->inputEndpoint = nullptr;
    }
    return port;
}

void MidiDirectPort::deInit()
{
    log("MidiDirectPort::deInit, this: %p\n", static_cast<void*>(this));
    releaseAndClear(outputEndpoint);
    releaseAndClear(inputEndpoint);
    Port::deInit();
}

void MidiDirectPort::traverse(Visitor* visitor, void* arg)
{
    Port::traverse(visitor, arg);
    visitor->visit(outputEndpoint, arg);
    visitor->visit(inputEndpoint, arg);
}

void MidiDirectPort::print() { outPrintf("MidiDirectPort[]"); }

void MidiDirectPort::addConnection(Port* port)
{
    log("MidiDirectPort: %x, addConnection, mode: %d endpoint: %x\n", unsigned(reinterpret_cast<uintptr_t>(this)),
        int(getPortKey().direction), unsigned(reinterpret_cast<uintptr_t>(outputEndpoint)));
    Port::addConnection(port);
}

void MidiDirectPort::setMidiOutputEndpoint(MidiOutputEndpoint* endpoint) { assignRetained(outputEndpoint, endpoint); }

void MidiDirectPort::setMidiInputEndpoint(MidiEndpoint* endpoint)
{
    log("MidiDirectPort.setMidiInputEndpoint, old: %p new: %p\n", static_cast<void*>(inputEndpoint),
        static_cast<void*>(endpoint));
    assignRetained(inputEndpoint, endpoint);
    if (inputEndpoint)
        log("... midiInEP: %x domain %d\n", unsigned(reinterpret_cast<uintptr_t>(inputEndpoint)),
            int(inputEndpoint->getDomainId()));
}

void MidiDirectPort::addSyncMessage(const MidiSyncMessage& message)
{
    if (syncCount == kSyncCapacity) {
        ++syncDropped;
        return;
    }
    syncMessages[syncCount++] = message;
}

void MidiDirectPort::releaseMidiEvents(RenderContext* renderContext)
{
    syncCount = 0;
    Port::releaseMidiEvents(renderContext);
}

void MidiDirectPort::sendBufferFrames(MidiOutputEndpoint* endpoint, const RenderContext& context,
                                      const MediaBuffer* buffer)
{
    constexpr uint32_t kLists = MidiOutputEndpoint::kMaxPacketLists;
    // The walk visits a frame's chains one after the other: they go to the endpoint together,
    // so it opens the frame's list once for all of them.
    constexpr uint32_t kHeadsAtOnce = 64;
    ostrel_event::MidiEvent* heads[kHeadsAtOnce];
    uint32_t count = 0;
    uint32_t frame = 0;
    // Frames past the last list share it, as in sendControlFrames.
    auto sendHeads = [&] {
        endpoint->addMidiChains(heads, count, frame < kLists ? frame : kLists - 1, context.hostTimeForCtlFrame(frame));
        count = 0;
    };
    buffer->forEachChainHead(context.getNumCtlFrames(), [&](uint32_t f, ostrel_event::MidiEvent* head) {
        if (count != 0 && (f != frame || count == kHeadsAtOnce))
            sendHeads();
        frame = f;
        heads[count++] = head;
    });
    if (count != 0)
        sendHeads();
    endpoint->flush();
}

void MidiDirectPort::postRender(RenderContext* renderContext)
{
    if (renderContext && outputEndpoint && getPortKey().direction == kDirInput) {
        // The device's output usually gathers every stack's MIDI output, and most cycles all of
        // them are empty: nothing to send. The sum is not made then. Every source has rendered
        // by now and nothing reads this input again before the next cycle start lets its sum
        // go, so no event added to a source after this point could have been seen through it.
        if (!isBufferReady() && getNumConnections() >= 2 && midiSumIsEmpty()) {
            setBufferReady(1);
            outputEndpoint->flush();
            Port::postRender(renderContext);
            return;
        }
        MediaBuffer* buffer = getBuffer(renderContext);
        if (buffer && buffer->getType() == kTypeMidi) {
            sendBufferFrames(outputEndpoint, *renderContext, buffer);
        } else {
            outputEndpoint->flush();
        }
    }
    Port::postRender(renderContext);
}

} // namespace ostrel_model
