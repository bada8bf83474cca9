/*
 * Runs the ports of one patchbay through each render cycle and owns the zero buffers that can be
 * handed out per port type. Creation sets up the tables and lists, and a later buffer setup sizes
 * the zero buffers from the engine context. Both halves of the cycle walk a cached list of the
 * ports that have work to do, rebuilt when a stale flag is set, and fall back to the full render
 * list if that cache can't be built. Patchbays form a chain through their parents, which can be
 * searched by level.
 */
#include "model/framework/Patchbay.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/Long.h"
#include "base/MemoryManager.h"
#include "base/Visitor.h"
#include "model/device/EngineContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::Long;
using ostrel_base::MemoryManager;
using ostrel_base::Visitor;

Patchbay* Patchbay::create(MemoryManager* mm, uint32_t moduleBuckets, EngineContext* engineContext,
                           Patchbay* parent, int32_t level)
{
    // Creation has two stages: the plain object first, then its tables, which need the arguments.
    // A failed creation returns null and skips the setup.
    Patchbay* patchbay = ostrel_base::create<Patchbay>(mm);
    if (patchbay)
        patchbay->setupPatchbay(moduleBuckets, engineContext, parent, level);
    return patchbay;
}

void Patchbay::setupPatchbay(uint32_t moduleBuckets, EngineContext* context, Patchbay* parentPatchbay,
                             int32_t patchbayLevel)
{
    MemoryManager* mm = homeManager();
    // The context is retained, and deInit gives that reference back.
    ostrel_base::assignRetained(engineContext, context);
    // The parent is stored without a retain and deInit just clears it, so it has to outlive this
    // patchbay.
    parent = parentPatchbay;
    level = patchbayLevel;
    portTable = ArrayList::create(mm, 0, kPortSlots);
    portRenderList = ArrayList::create(mm, 0, kRenderListCapacity);
    busyPorts = ArrayList::create(mm, 0, kRenderListCapacity);
    // A bucket count of 0 selects kModuleBuckets. The zero buffers are not made in this method;
    // they wait for setupZeroedPortsAndBuffers, which needs the context's sizes.
    moduleMap = HashMap::create(mm, 0, moduleBuckets ? moduleBuckets : kModuleBuckets);
    lookupKey = Long::create(mm, 0, 0);
    midiDirectPortMap = HashMap::create(mm, 0, kMidiMapBuckets);
    inputPortMetas = ArrayList::create(mm, 0, kPortListCapacity);
    outputPortMetas = ArrayList::create(mm, 0, kPortListCapacity);
    inputParams = ArrayList::create(mm, 0, kPortListCapacity);
    outputParams = ArrayList::create(mm, 0, kPortListCapacity);
}

void Patchbay::deInit()
{
    releaseZeroBuffers();
    // Connected ports hold each other: each lets go of its connections first, or a connected
    // pair (a bus and the device output it plays on) would never be freed.
    for (uint32_t slot = 0; portTable && slot < portTable->size(); ++slot)
        if (auto* list = dynamic_cast<ostrel_base::ArrayList*>(portTable->get(slot)))
            for (uint32_t i = 0; i < list->size(); ++i)
                if (auto* port = dynamic_cast<Port*>(list->get(i)))
                    port->dropConnections();
    ostrel_base::releaseAndClear(portTable);
    ostrel_base::releaseAndClear(portRenderList);
    ostrel_base::releaseAndClear(busyPorts);
    // The cache must not count as valid once its list is gone, since preRender and postRender use
    // busyPorts without a null check when it does.
    busyPortsValid = false;
    ostrel_base::releaseAndClear(moduleMap);
    ostrel_base::releaseAndClear(lookupKey);
    ostrel_base::releaseAndClear(midiDirectPortMap);
    ostrel_base::releaseAndClear(midiInputEndpointMap);
    ostrel_base::releaseAndClear(midiOutputEndpointMap);
    ostrel_base::releaseAndClear(inputPortMetas);
    ostrel_base::releaseAndClear(outputPortMetas);
    ostrel_base::releaseAndClear(inputParams);
    ostrel_base::releaseAndClear(outputParams);
    ostrel_base::releaseAndClear(engineContext);
    // These two are plain pointers without a reference of their own, so they are cleared and not
    // released.
    parent = nullptr;
    userDefaults = nullptr;
    Object::deInit();
}

void Patchbay::traverse(Visitor* visitor, void* arg)
{
    // Visits the containers and zero buffers, but not engineContext, parent or userDefaults.
    visitor->apply(this, arg);
    visitor->visit(portTable, arg);
    visitor->visit(portRenderList, arg);
    visitor->visit(busyPorts, arg);
    visitor->visit(moduleMap, arg);
    visitor->visit(lookupKey, arg);
    visitor->visit(zeroClock, arg);
    visitor->visit(zeroAudio, arg);
    visitor->visit(zeroCv, arg);
    visitor->visit(zeroMidi, arg);
    visitor->visit(midiDirectPortMap, arg);
    visitor->visit(midiInputEndpointMap, arg);
    visitor->visit(midiOutputEndpointMap, arg);
    visitor->visit(inputPortMetas, arg);
    visitor->visit(outputPortMetas, arg);
    visitor->visit(inputParams, arg);
    visitor->visit(outputParams, arg);
}

void Patchbay::print() { ostrel_base::outPrintf("Patchbay"); }

// --- the cycle ---

// The render list is a plain ArrayList the patchbay makes: its count and slots are read without
// the virtual calls, and each port takes the inline cycle steps, as the master patchbay walks
// every bus and device port twice a cycle, most of them with nothing to do.
bool Patchbay::refreshBusyPorts()
{
    // The flag is cleared before the rebuild, so a change marked while the rebuild runs sets it
    // again and the next call picks it up. With no change pending, the answer is the last result,
    // so a failed rebuild is not retried until the flag is set again.
    if (!busyPortsStale.exchange(false, std::memory_order_acq_rel))
        return busyPortsValid;
    // Stays false through the rebuild, so every early return below sends the callers to the full
    // list.
    busyPortsValid = false;
    ArrayList* ports = portRenderList;
    if (!busyPorts || !ports)
        return false;
    busyPorts->removeAll();
    const uint32_t n = ports->ArrayList::size();
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(ports->ArrayList::get(i));
        // One null slot gives up the whole cache; the full walk in preRender then reports the slot
        // by its index.
        if (!port)
            return false;
        // With 40 ports of which 37 are quiet in this patchbay, busyPorts ends up with 3 and each
        // pass makes 3 calls.
        if (!port->quietInCycle(this))
            busyPorts->add(port);
    }
    busyPortsValid = true;
    return true;
}

uint32_t Patchbay::countPortsWalked()
{
    // This may rebuild busyPorts, so it is more than a query. In the fallback the count is the
    // size of the full list, null slots included.
    if (refreshBusyPorts())
        return busyPorts->ArrayList::size();
    return portRenderList ? portRenderList->size() : 0;
}

void Patchbay::preRender(RenderContext* renderContext)
{
    // The cached list holds no null ports, so this path needs no check per port.
    if (refreshBusyPorts()) {
        ArrayList* busy = busyPorts;
        const uint32_t n = busy->ArrayList::size();
        for (uint32_t i = 0; i < n; ++i)
            static_cast<Port*>(busy->ArrayList::get(i))->beginCycle(renderContext);
        return;
    }
    ArrayList* ports = portRenderList;
    const uint32_t n = ports ? ports->ArrayList::size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(ports->ArrayList::get(i));
        if (!port) {
            // The message repeats every cycle for as long as the null slot stays in the list.
            logError("Port.preRender: null port in portRenderList, index: %d, port: %x\n", int(i), 0u);
            continue;
        }
        port->beginCycle(renderContext);
    }
}

void Patchbay::postRender(RenderContext* renderContext)
{
    // The stale flag is checked again here, so a change made since preRender already counts, and
    // the two passes can then walk different sets of ports.
    if (refreshBusyPorts()) {
        ArrayList* busy = busyPorts;
        const uint32_t n = busy->ArrayList::size();
        for (uint32_t i = 0; i < n; ++i)
            static_cast<Port*>(busy->ArrayList::get(i))->endCycle(renderContext);
        return;
    }
    ArrayList* ports = portRenderList;
    const uint32_t n = ports ? ports->ArrayList::size() : 0;
    // Null slots are skipped silently, as preRender has already logged them.
    for (uint32_t i = 0; i < n; ++i)
        if (Port* port = static_cast<Port*>(ports->ArrayList::get(i)))
            port->endCycle(renderContext);
}

// --- engine context and buffers ---

void Patchbay::setEngineContext(EngineContext* context) { ostrel_base::assignRetained(engineContext, context); }

void Patchbay::reinitializeBuffers(EngineContext* context)
{
    log("Patchbay::reinitializeBuffers, this: %p eng ctx buff size: %d", static_cast<void*>(this),
        context ? int(context->getAudioBuffSize()) : 0);
    // The order matters: the zero buffers take their sizes from the stored context, so it must be
    // in place first. The ports follow once the new zero buffers exist.
    setEngineContext(context);
    setupZeroedPortsAndBuffers();
    const uint32_t n = portRenderList ? portRenderList->size() : 0;
    log("Patchbay::reinitializeBuffers, port render list size: %d", int(n));
    for (uint32_t i = 0; i < n; ++i)
        if (Port* port = static_cast<Port*>(portRenderList->get(i)))
            port->reinitializeBuffers(context);
    // New buffers may come with new meters.
    portCycleStepsChanged();
    log("Patchbay::reinitializeBuffers, this: %p DONE", static_cast<void*>(this));
}

void Patchbay::releaseZeroBuffers()
{
    // Unconnected inputs may have remembered these as their read.
    Port::forgetSteadyReads();
    // By now the remembered reads are gone, so no input keeps a pointer to a buffer that is freed
    // here.
    ostrel_base::releaseAndClear(zeroClock);
    ostrel_base::releaseAndClear(zeroAudio);
    ostrel_base::releaseAndClear(zeroCv);
    ostrel_base::releaseAndClear(zeroMidi);
}

namespace {

MediaBuffer* keepBuffer(MediaBuffer* buffer)
{
    // Gives the field a reference of its own, matched by the release in releaseZeroBuffers. A
    // failed creation passes through as null.
    if (buffer)
        buffer->retain();
    return buffer;
}

} // namespace

void Patchbay::setupZeroedPortsAndBuffers()
{
    // The old buffers go even when there is no context, and getZeroBuffer then returns null for
    // every type until a later setup succeeds.
    releaseZeroBuffers();
    if (!engineContext) {
        logError("Patchbay.setupZeroedPortsAndBuffers, no engine context");
        return;
    }
    MemoryManager* mm = homeManager();
    // Clock, CV and MIDI buffers are sized by the control buffer size, audio by the audio buffer
    // size, so a change to either calls for a new setup.
    const uint32_t ctlFrames = engineContext->getCtlBufferSize();
    const uint32_t audioFrames = engineContext->getAudioBuffSize();
    zeroClock = keepBuffer(MediaBuffer::create(mm, Port::kTypeClock, EngineContext::getElementSize(Port::kTypeClock),
                                               ctlFrames));
    log("Patchbay.setupZeroedPortsAndBuffers, this: %p zero clock: %p", static_cast<void*>(this),
        static_cast<void*>(zeroClock));
    zeroAudio = keepBuffer(MediaBufferAudio::create(mm, Port::kTypeAudio, 4, audioFrames, kAudioZeroChannels));
    zeroCv = keepBuffer(MediaBuffer::create(mm, Port::kTypeCv, EngineContext::getElementSize(Port::kTypeCv),
                                            ctlFrames));
    zeroMidi = keepBuffer(MediaBuffer::create(mm, Port::kTypeMidi, MediaBuffer::kMidiSlotSize, ctlFrames));
    // Forgets once more now that the new buffers are in place, so nothing remembered while the
    // fields were null lives on.
    Port::forgetSteadyReads();
}

MediaBuffer* Patchbay::getZeroBuffer(uint32_t type)
{
    // The pointer is borrowed: the patchbay keeps the reference, and the next setup replaces the
    // buffer. Unknown types give null, as do known ones before the first setup.
    switch (type) {
    case Port::kTypeCv:
        return zeroCv;
    case Port::kTypeMidi:
        return zeroMidi;
    case Port::kTypeAudio:
        return zeroAudio;
    case Port::kTypeClock:
        return zeroClock;
    default:
        return nullptr;
    }
}

// --- chain ---

Patchbay* Patchbay::findByLevel(int32_t l)
{
    // The search starts with this patchbay and goes upwards, so the nearest match wins. From level
    // 2 with parents at 1 and 0, asking for 0 takes two steps up, and asking for 3 runs off the
    // end and gives null.
    for (Patchbay* p = this; p; p = p->parent)
        if (p->level == l)
            return p;
    return nullptr;
}

} // namespace ostrel_model
