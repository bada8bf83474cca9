// The patchbay's ports as the interface sees them: one definition and one port-reference
// parameter per device and bus port of the patchbay chain, inputs and outputs apart.

#include "model/framework/Patchbay.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/BusPort.h"
#include "model/framework/BusPortMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

namespace ostrel_model {

using ostrel_base::ArrayList;

namespace {

// The order in which the lists present the ports: MIDI devices, audio devices, clock buses,
// then CV, MIDI and audio buses.
struct PortQuery {
    // Passed to slotList together with the direction, so each query reads one slot of each
    // patchbay in the chain.
    uint32_t type;
    // True takes the ports whose type code is BusPort's, false takes the rest of the slot.
    bool buses;
};
// MIDI and audio are queried twice, and a port passes just one of the two bus tests, so neither
// pass repeats the other's ports. Clock and CV have only a bus query: a port of those types that
// is not a BusPort stays unlisted.
constexpr PortQuery kListOrder[] = {
    {Port::kTypeMidi, false}, {Port::kTypeAudio, false}, {Port::kTypeClock, true},
    {Port::kTypeCv, true},    {Port::kTypeMidi, true},   {Port::kTypeAudio, true},
};

} // namespace

void Patchbay::createPortLists()
{
    fillPortLists(PortMeta::kDirInput);
    fillPortLists(PortMeta::kDirOutput);
}

void Patchbay::fillPortLists(uint32_t mode)
{
    ArrayList* metas = mode == PortMeta::kDirInput ? inputPortMetas : outputPortMetas;
    ArrayList* params = mode == PortMeta::kDirInput ? inputParams : outputParams;
    if (!metas || !params)
        return;
    // Both lists are emptied together and listPort adds to them in pairs, so the entries at one
    // position describe the same port.
    metas->removeAll();
    params->removeAll();
    for (const PortQuery& query : kListOrder)
        listPorts(mode, query.type, query.buses);
    log("Patchbay, createPortList, size: %d paramList, size; %d\n", int(metas->size()), int(params->size()));
}

void Patchbay::listPorts(uint32_t mode, uint32_t type, bool buses)
{
    // The chain is walked once per query, so the result is grouped by query first and by patchbay
    // second: a parent's MIDI devices come before this patchbay's audio devices.
    for (Patchbay* bay = this; bay; bay = bay->parent) {
        ArrayList* list = bay->slotList(type, mode);
        const uint32_t n = list ? list->size() : 0;
        for (uint32_t i = 0; i < n; ++i) {
            Port* port = static_cast<Port*>(list->get(i));
            // A slot list is indexed by port index, so gaps read as null. Patchbay ports carry a
            // negative level as module number: -2 passes, 5 is skipped.
            if (!port || port->getPortKey().signedModuleNumber() >= 0)
                continue;
            if ((port->getTypeCode() == BusPort::kTypeCode) == buses)
                listPort(port, mode, type);
        }
    }
}

void Patchbay::listPort(Port* port, uint32_t mode, uint32_t type)
{
    PortMeta* def = port->getPortMeta();
    ostrel_base::MemoryManager* mm = homeManager();
    BusPortMeta* meta = BusPortMeta::create(mm);
    ParamMeta* param = ParamMeta::create(mm);
    // Leaving before either list is touched keeps the two in step when one object cannot be made.
    if (!meta || !param)
        return;
    const uint32_t index = port->getPortKey().index;
    // A port without a definition is still listed, with its index, type and direction but no name
    // or ids.
    if (def) {
        meta->setName(def->getName());
        meta->setSubType(def->getSubType());
        meta->setNumChannels(def->getNumChannels());
        meta->setPortId(def->getPortId());
        meta->setAuxId(def->getAuxId());
        param->setNameString(def->getName());
        param->setParamId(def->getPortId());
    }
    meta->setIndex(index);
    meta->setBusIndex(index);
    meta->setType(type);
    meta->setDirection(mode);
    if (MidiDirectPort* direct = MidiDirectPort::cast(port)) {
        const char* name = def && def->getNameCStr() ? def->getNameCStr() : "";
        // The directions cross over: a patchbay output is fed by a device, so its input endpoint
        // decides whether it is online, and a patchbay input needs an output endpoint.
        const bool bound = mode == PortMeta::kDirOutput ? direct->getMidiInputEndpoint() != nullptr
                                                        : direct->getMidiOutputEndpoint() != nullptr;
        if (mode == PortMeta::kDirOutput) {
            if (bound)
                log("Pbay, set in port NOT offline: %s me: %p\n", name, static_cast<void*>(direct));
            else
                log("Pbay, set in port offline: %s\n", name);
        }
        meta->setFlags(bound ? 0 : kFlagOffline);
    }
    param->setFlags(kPortParamFlags);
    param->setArraySize(1);
    param->setValueType(ParamMeta::kValuePortRef);
    // The minimum carries the port's index: port 3 gives minimum 3 with maximum 0 and default 0,
    // so these values do not form a range.
    param->setMinInt(int32_t(index));
    param->setMaxInt(0);
    param->setDefaultInt(0);
    ArrayList* metas = mode == PortMeta::kDirInput ? inputPortMetas : outputPortMetas;
    ArrayList* params = mode == PortMeta::kDirInput ? inputParams : outputParams;
    // Neither list needs a null test here, because fillPortLists returns early when one is
    // missing.
    metas->add(meta);
    params->add(param);
}

ArrayList* Patchbay::metasOfType(ArrayList* metas, uint32_t type)
{
    ArrayList* result = ArrayList::create(homeManager(), kPortListCapacity);
    const uint32_t n = metas ? metas->size() : 0;
    // The result shares the listed definitions rather than copying them. Missing source metas give
    // an empty list; null comes back only when the result itself cannot be made.
    for (uint32_t i = 0; result && i < n; ++i) {
        auto* meta = static_cast<PortMeta*>(metas->get(i));
        if (meta && meta->getType() == type)
            result->add(meta);
    }
    return result;
}

ArrayList* Patchbay::getInputPortMetasOfType(uint32_t type) { return metasOfType(inputPortMetas, type); }

ArrayList* Patchbay::getOutputPortMetasOfType(uint32_t type) { return metasOfType(outputPortMetas, type); }

} // namespace ostrel_model
