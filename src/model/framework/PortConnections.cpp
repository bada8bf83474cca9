// Connecting, disconnecting and following the stored connections of a port. Each connection
// is held by both ends; the module of each end hears of every change.

#include "model/framework/Port.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/framework/Module.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortPatchbay.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Narrows the stored values to the four 16-bit words of a key, so the result compares word for
// word with a port's own key. A module number of -2 becomes 0xFFFE here and reads back as -2
// through signedModuleNumber().
PortKey keyOfRef(const ParamValue& v)
{
    return PortKey::make(v.getPortType(), v.getPortMode(), v.getPortIndex(), v.getModuleId());
}

} // namespace

Port* Port::getConnection(uint32_t index) const
{
    // Null when the port has no connection list; callers also test the entry itself for null.
    return connections ? static_cast<Port*>(connections->get(index)) : nullptr;
}

bool Port::isConnectedTo(const Port* port) const
{
    // Compares by pointer, unlike findConnection, which goes by key. It looks at this end's list
    // only, so a link is known to be mutual only when both ports are asked.
    return connections && port && connections->containsPointer(port);
}

Port* Port::findConnection(const PortKey& other) const
{
    for (uint32_t i = 0; i < getNumConnections(); ++i) {
        Port* p = getConnection(i);
        if (p && p->matchesKey(other))
            return p;
    }
    return nullptr;
}

bool Port::hasSoleConnection()
{
    // True only for an input with one connection whose other end has just this port in its list.
    // An output feeding two inputs has two connections, so neither of those inputs passes.
    if (!isInput() || getNumConnections() != 1)
        return false;
    Port* other = getConnection(0);
    return other && other->getNumConnections() == 1 && other->getConnection(0) == this;
}

bool Port::portIsCompat(const PortKey& other)
{
    log("Port.portIsCompat, %d.%d.%d.%d\n", key.type, key.direction, key.signedIndex(), key.signedModuleNumber());
    log(".. dest: %d.%d.%d.%d\n", other.type, other.direction, other.signedIndex(), other.signedModuleNumber());
    // Type must be equal and direction opposite: an input of type 1 (1.0) accepts an output of
    // type 1 (1.1), but not 1.0 or 2.1. Index and module number play no part in the test.
    return other.type == key.type && other.direction != key.direction;
}

void Port::connectPorts(const PortKey& other)
{
    // addConnection does not look for duplicates itself, so this check keeps a second connect to
    // the same key from adding a second entry.
    if (findConnection(other)) {
        logWarning(".. already connected\n");
        return;
    }
    if (!portIsCompat(other)) {
        logError("Port.connectPorts, ports incompatible\n");
        return;
    }
    PortPatchbay* bay = getPatchbay();
    // With no patchbay, or no port under that key, nothing changes and nothing is returned;
    // updateConnections therefore compares connection counts to learn the outcome.
    Port* port = bay ? bay->findPort(other) : nullptr;
    if (!port)
        return;
    // This end is finished first, including the call to its module, so during that call the other
    // port does not list this one yet.
    addConnection(port);
    port->addConnection(this);
}

void Port::dropConnections()
{
    // Clears this end only: the other ports keep their entries and neither module is notified.
    // Gathered data is dropped while the list is still filled, the same order as in
    // removeConnection.
    forgetGathered();
    if (connections)
        connections->removeAll();
    forgetSteadyReads();
    cycleStepsChanged();
}

void Port::cycleStepsChanged()
{
    if (patchbay)
        patchbay->portCycleStepsChanged();
}

void Port::addConnection(Port* port)
{
    if (!port || !connections)
        return;
    connections->add(port);
    reserveGather();
    forgetSteadyReads();
    cycleStepsChanged();
    // Comes last, so the module finds the new port already in the list when it is called.
    notifyConnected(port);
}

void Port::disconnectPorts(const PortKey& other)
{
    // The port found in this list decides which link is cut; the patchbay lookup below is only
    // compared with it.
    Port* connected = findConnection(other);
    if (!connected) {
        logError(".. disconnectPorts, bad port ref\n");
        return;
    }
    PortPatchbay* bay = getPatchbay();
    Port* port = bay ? bay->findPort(other) : nullptr;
    if (port != connected) {
        // The patchbay knows modules by number only: while a project opens over a closing one,
        // or once the other module has left, the number names another module or none. The port
        // held here is the other end; kept, the two would hold each other forever.
        log(".. dest port not found!\n");
        port = connected;
    }
    // Both ends may hold the last references to each other: keep the other end alive until
    // both sides are done.
    port->retain();
    removeConnection(port);
    // If the other end never listed this port, the containsPointer test in removeConnection makes
    // this a no-op, so a one-sided link can be cut too.
    port->removeConnection(this);
    port->release();
}

void Port::removeConnection(Port* port)
{
    // Leaving early for a port that is not in the list also keeps the module from hearing of a
    // disconnect that did not happen.
    if (!port || !connections || !connections->containsPointer(port))
        return;
    forgetGathered();
    connections->remove(port);
    forgetSteadyReads();
    cycleStepsChanged();
    notifyDisconnected(port);
}

// Makes the connections match the stored references in two passes: first cut those no longer
// named, then add the missing ones. With A and B connected and references to B and C, A is cut, B
// is left alone and C is connected. Returns 1 if any link was made or cut, otherwise 0; a null
// array changes nothing, while an empty one disconnects everything it can.
uint32_t Port::updateConnections(ParamValueArray* refs)
{
    if (!refs)
        return 0;
    uint32_t changed = 0;
    // Walk backwards: a disconnect removes the entry under the cursor.
    for (uint32_t i = getNumConnections(); i-- > 0;) {
        Port* p = getConnection(i);
        if (!p)
            continue;
        bool kept = false;
        for (uint32_t r = 0; r < refs->getCount() && !kept; ++r) {
            const ParamValue v = refs->getValue(r);
            kept = v.isPortRef() && keyOfRef(v) == p->getPortKey();
        }
        if (!kept) {
            // disconnectPorts returns nothing, so a changed count is the sign that the link was
            // really cut.
            const uint32_t before = getNumConnections();
            disconnectPorts(p->getPortKey());
            if (getNumConnections() != before)
                changed = 1;
        }
    }
    for (uint32_t r = 0; r < refs->getCount(); ++r) {
        const ParamValue v = refs->getValue(r);
        if (!v.isPortRef())
            continue;
        const PortKey k = keyOfRef(v);
        // Module numbers 0 and -999 mark an empty slot, which is skipped before any lookup so that
        // it logs no connection error.
        if (k.isEmptyRef())
            continue;
        // Searches the live list, so a reference stored twice is connected on its first turn and
        // found as existing on its second.
        Port* existing = findConnection(k);
        if (!existing) {
            const uint32_t before = getNumConnections();
            connectPorts(k);
            if (getNumConnections() != before)
                changed = 1;
        } else if (!existing->isConnectedTo(this)) {
            // Only logged: the entry stays on this side and does not count as a change.
            logError(".. 1-way connection!\n");
        }
    }
    return changed;
}

void Port::notifyConnected(Port* other)
{
    if (module)
        module->portWasConnected(this, other);
}

void Port::notifyDisconnected(Port* other)
{
    if (module)
        module->portWasDisconnected(this, other);
}

void Port::dump()
{
    const char* name = definition ? definition->getNameCStr() : nullptr;
    const uint32_t paramId = definition ? definition->getPortId() : 0;
    log("Port: %s (%p) paramId: %d portRef: %d.%d.%d.%d numConns: %d\n", name ? name : "", static_cast<void*>(this),
        int(paramId), key.type, key.direction, key.signedIndex(), key.signedModuleNumber(), int(getNumConnections()));
    for (uint32_t i = 0; i < getNumConnections(); ++i) {
        Port* p = getConnection(i);
        if (!p)
            continue;
        const PortKey& k = p->getPortKey();
        const char* otherName = p->getPortMeta() ? p->getPortMeta()->getNameCStr() : nullptr;
        // A connToUs of 0 shows that the other port does not list this one.
        log("  .. connNum: %d TO Port: %x portName: %s portRef: %d.%d.%d.%d numConns: %d connToUs: %d\n", int(i),
            unsigned(reinterpret_cast<uintptr_t>(p)), otherName ? otherName : "", k.type, k.direction,
            k.signedIndex(), k.signedModuleNumber(), int(p->getNumConnections()),
            p->isConnectedTo(this) ? 1 : 0);
        Module* target = p->getModule();
        const char* modName = target && target->getName() ? target->getName()->getChars() : nullptr;
        log("  .. targ mod: (%s) %p \n", modName ? modName : "", static_cast<void*>(target));
    }
    if (!module)
        return;
    ParamValueArray* stored = module->getParamValueArray(paramId);
    // The module hands out the array of its current preset; its number is not known here.
    log(" .. Preset: %d paramId: %d PVA size: %d\n", -1, int(paramId),
        int(stored ? stored->getCount() : 0));
    // A null array prints size 0 above and skips this loop.
    for (uint32_t i = 0; stored && i < stored->getCount(); ++i) {
        const ParamValue v = stored->getValue(i);
        log(" .. conn: %d ref: %d.%d.%d.%d\n", int(i), v.getPortType(), v.getPortMode(), v.getPortIndex(),
            v.getModuleId());
    }
}

} // namespace ostrel_model
