// The patchbay's registry: modules by number, its own ports by type, direction and index,
// and the lookups that walk the parent chain.

#include "model/framework/Patchbay.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Long.h"
#include "base/MemoryManager.h"
#include "model/framework/Module.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Long;

// --- modules ---

void Patchbay::addModule(Module* module)
{
    if (!module || !moduleMap)
        return;
    ostrel_base::MemoryManager* mm = module->homeManager();
    const int domainId = mm ? int(mm->getDomainId()) : -1;
    const int32_t number = module->getModId();
    log("Patchbay.addModule, lvl: %d modId: %d mod: %p mm dom: %d", int(level), int(number),
        static_cast<void*>(module), domainId);
    // A key of its own: the map keeps the key object it is given.
    Long* key = Long::create(homeManager(), 0, number);
    if (!key)
        return;
    moduleMap->set(key, module);
    key->release();
}

void Patchbay::removeModule(Module* module)
{
    if (!module || !moduleMap || !lookupKey)
        return;
    lookupKey->setValue(module->getModId());
    // Only the module registered under the number goes: another one that replaced it stays.
    if (moduleMap->get(lookupKey) == module)
        moduleMap->removeKey(lookupKey, 0);
}

Module* Patchbay::lookupOwnModule(int32_t number)
{
    if (!moduleMap || !lookupKey)
        return nullptr;
    lookupKey->setValue(number);
    return static_cast<Module*>(moduleMap->get(lookupKey));
}

Module* Patchbay::lookupModule(int32_t number)
{
    for (Patchbay* p = this; p; p = p->parent)
        if (Module* module = p->lookupOwnModule(number))
            return module;
    return nullptr;
}

// --- ports ---

ArrayList* Patchbay::slotList(uint32_t type, uint32_t direction)
{
    if (!portTable || type >= kMediaTypes || direction > 1)
        return nullptr;
    return static_cast<ArrayList*>(portTable->get(slotOf(type, direction)));
}

ArrayList* Patchbay::getPortList(uint32_t type, uint32_t direction) { return slotList(type, direction); }

void Patchbay::addPort(Port* port)
{
    if (!port || !portTable)
        return;
    const PortKey& key = port->getPortKey();
    // Keys come from files and definitions: a type or direction outside the table, or a
    // negative index, cannot be registered.
    if (key.type >= kMediaTypes || key.direction > 1 || key.signedIndex() < 0) {
        logError("Patchbay.addPort, bad key: type: %d dir: %d index: %d", int(key.type), int(key.direction),
                 int(key.signedIndex()));
        return;
    }
    const uint32_t slot = slotOf(key.type, key.direction);
    ArrayList* list = static_cast<ArrayList*>(portTable->get(slot));
    if (!list) {
        list = ArrayList::create(homeManager(), 0, kSlotCapacity);
        if (!list)
            return;
        portTable->set(slot, list);
        list->release();
    }
    if (Object* old = list->get(key.index)) {
        PortMeta* meta = port->getPortMeta();
        logWarning("Patchbay.addPort, existing port! portId = %d", meta ? int(meta->getPortId()) : int(key.index));
        if (old == port)
            return;
        // The port replaced leaves the render list with its slot: left there it would still
        // be rendered and flushed every cycle, beside the port that took its place.
        portRenderList->remove(old);
        portCycleStepsChanged();
    }
    list->set(key.index, port);
    portRenderList->add(port);
    portCycleStepsChanged();
}

Port* Patchbay::getPort(uint32_t type, uint32_t direction, uint32_t index)
{
    ArrayList* list = slotList(type, direction);
    if (!list) {
        logError("Patchbay.getPort type: %d mode: %d id: %d modId: %d", int(type), int(direction), int(index),
                 int(level));
        return nullptr;
    }
    return static_cast<Port*>(list->get(index));
}

Port* Patchbay::getPortBySubType(uint32_t type, uint32_t subType, uint32_t direction)
{
    ArrayList* list = slotList(type, direction);
    const uint32_t n = list ? list->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        Port* port = static_cast<Port*>(list->get(i));
        PortMeta* meta = port ? port->getPortMeta() : nullptr;
        if (meta && meta->getSubType() == subType)
            return port;
    }
    return nullptr;
}

Port* Patchbay::findPort(const PortKey& key)
{
    const int32_t number = key.signedModuleNumber();
    if (number < 1) {
        Patchbay* p = this;
        while (p && p->level != number)
            p = p->parent;
        if (!p) {
            logError("Patchbay, no patchbay found, level: %d", int(number));
            return nullptr;
        }
        return p->getPort(key.type, key.direction, key.index);
    }
    Module* module = lookupModule(number);
    return module ? module->getPort(key.type, key.direction, key.index) : nullptr;
}

} // namespace ostrel_model
