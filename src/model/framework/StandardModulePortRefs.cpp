// Port-reference parameters and the live connections that follow them. A connection belongs
// to presets: each connectable port has a parameter whose id is the port's id and whose value
// array lists, per preset, the keys of the ports it is connected to. Both ends hold the
// reference (the input names the output, the output names the input), so every add and
// remove here also writes the other module's parameter in the same preset; a static module,
// having one preset, writes the other side into all of the other module's presets.
// Connections of the current preset live in the Port objects; connectPortRefParam brings a
// port in line with its parameter.
//
// Owning-domain thread. Nothing here runs in the render cycle: it is called by events,
// loading and automatic wiring, and logs through the domain's log.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/Preset.h"

#include <cstdint>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::ParamValueArray;

namespace {

// Module number of the engine's master patchbay: references to it have no other end to write.
constexpr int16_t kMasterPatchbay = -1;
// A port definition with this flag is never offered by the group's port search.
constexpr uint32_t kPortFlagHidden = 1;
// paramWasSet's index for "the whole array".
constexpr uint32_t kAllIndexes = 0xFFFFFFFFu;

PortKey keyOf(const ParamValue& v)
{
    // The argument order is type, direction, index, module number. A value's port mode is what the
    // key calls its direction.
    return PortKey::make(v.getPortType(), v.getPortMode(), v.getPortIndex(), v.getModuleId());
}

ParamValue refOf(const PortKey& k)
{
    // The signed accessors matter here: the master patchbay's number is -1 and must come back
    // unchanged when the key is turned into a value.
    return ParamValue::fromPortRef(uint8_t(k.type), uint8_t(k.direction), k.signedIndex(), k.signedModuleNumber());
}

// Anything that names no port: another kind, module number 0 or the deleted marker.
bool isEmptyRef(const ParamValue& v) { return !v.isPortRef() || keyOf(v).isEmptyRef(); }

bool sameRef(const ParamValue& a, const ParamValue& b)
{
    // Both sides must be port references, so two values of some other kind never count as the same
    // reference.
    return a.isPortRef() && b.isPortRef() && keyOf(a) == keyOf(b);
}

const char* nameOf(StandardModule* m)
{
    // Never returns null, so the result can go straight to a %s in a log line.
    ostrel_base::String* s = m->getName();
    return s && s->getChars() ? s->getChars() : "";
}

} // namespace

// --- definitions ---

ParamMeta* StandardModule::definePortRefParam(ModuleMeta* meta, uint32_t* counter, const char* name, uint32_t paramId,
                                              int32_t minimum)
{
    return definePortRefParamWithFlags(meta, counter, name, paramId, minimum, 0);
}

ParamMeta* StandardModule::definePortRefParamWithFlags(ModuleMeta* meta, uint32_t* counter, const char* name,
                                                       uint32_t paramId, int32_t minimum, uint32_t extraFlags)
{
    // Built as an int definition with an array size of 1, the caller's minimum, a maximum of 0 and
    // a default of 0. The counter is handled by defineIntParam, also when meta is null.
    ParamMeta* p = defineIntParam(meta, counter, paramId, name, ParamMeta::kFlagsPortRef | extraFlags, 1, minimum, 0,
                                  0);
    // defineIntParam has set the int type, so it is replaced afterwards. p is null in a counting
    // pass or when creation failed.
    if (p)
        p->setValueType(ParamMeta::kValuePortRef);
    return p;
}

// --- looking up ports ---

uint32_t StandardModule::portHasSoleConnection(uint32_t portId)
{
    Port* port = getPortById(portId);
    // A port that does not exist answers 0, the same as one without a sole connection.
    return port && port->hasSoleConnection() ? 1 : 0;
}

Port* StandardModule::findPortBySubType(uint32_t mediaType, uint32_t subType, uint32_t direction, uint32_t)
{
    // The port lists lie in one row, grouped by direction and then ordered by media type.
    // Direction 0 uses the slot mediaType itself, and direction 1 the slot one stride further on.
    const uint32_t slot = mediaType + kDirectionStride * direction;
    ArrayList* list = portLists && slot < kPortListCount ? ArrayList::cast(portLists->get(slot)) : nullptr;
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        Port* port = static_cast<Port*>(list->get(i));
        PortMeta* def = port ? port->getPortMeta() : nullptr;
        // The first match in list order wins. A port without a definition is passed over, as is
        // one flagged hidden.
        if (def && def->getSubType() == subType && (def->getFlags() & kPortFlagHidden) == 0)
            return port;
    }
    return nullptr;
}

Port* StandardModule::findConnectedPortBySubType(Port* otherPort, uint32_t subType)
{
    if (!otherPort)
        return nullptr;
    const PortKey& other = otherPort->getPortKey();
    // A connection joins opposite directions, so the search goes to the list of the direction the
    // other port does not have.
    const uint32_t slot = other.type + kDirectionStride * (other.direction ? 0u : 1u);
    ArrayList* list = portLists && slot < kPortListCount ? ArrayList::cast(portLists->get(slot)) : nullptr;
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        Port* port = static_cast<Port*>(list->get(i));
        PortMeta* def = port ? port->getPortMeta() : nullptr;
        // Hidden ports are not left out here, unlike in findPortBySubType, because the port looked
        // for is already connected.
        if (def && def->getSubType() == subType && port->findConnection(other))
            return port;
    }
    return nullptr;
}

uint32_t StandardModule::stopsPortSearch(uint32_t, uint32_t, uint32_t) { return 0; }

// --- helpers for the other end ---

Module* StandardModule::lookupTargetModule(int32_t moduleNumber)
{
    // With no patchbay, or one of another class, the result is null and callers treat the target
    // module as missing.
    Patchbay* bay = dynamic_cast<Patchbay*>(getPatchbay());
    return bay ? bay->lookupModule(moduleNumber) : nullptr;
}

// The other end stores (type, the other direction, our port's index, our module number). The
// index comes from the port, or from its definition while the module has no ports yet.
bool StandardModule::reverseRefFor(uint32_t paramId, const ParamValue& portRef, ParamValue* reverse)
{
    // -1 marks an index not found yet. Example: port index 2 of module 5, referring to mode 1 on
    // module 9, gives a reverse reference with mode 0, index 2 and module 5.
    int32_t index = -1;
    if (Port* own = getPortById(paramId)) {
        index = own->getPortKey().signedIndex();
    } else if (ModuleMeta* meta = getModuleMeta()) {
        if (PortMeta* def = meta->getPortMetaById(paramId))
            index = int32_t(def->getIndex());
    }
    // Without an index the reverse reference would name a wrong port. The output value is left
    // untouched and callers must check the result.
    if (index < 0) {
        logError("StdMod, no port for port-ref paramId: %d, reverse reference skipped\n", int(paramId));
        return false;
    }
    *reverse = ParamValue::fromPortRef(portRef.getPortType(), uint8_t(portRef.getPortMode() ^ 1u), int16_t(index),
                                       int16_t(getModId()));
    return true;
}

void StandardModule::portRefArrayChanged(uint32_t paramId, int32_t presetNum)
{
    // References in the other presets change silently; the notice and the hook concern the current
    // preset alone.
    if (presetNum != currPresetNum)
        return;
    setAllIndexesChanged(paramId);
    // The two zeros carry no information. With the index for the whole array, a paramWasSet
    // handler has to read the array itself to see what changed.
    paramWasSet(paramId, kAllIndexes, ParamValue::fromInt(0), ParamValue::fromInt(0));
}

// --- adding references ---

void StandardModule::addPortRefParam(uint32_t paramId, const ParamValue& portRef)
{
    // An empty reference names no port, so storing it would just use up an entry.
    if (isEmptyRef(portRef))
        return;
    ModuleMeta* meta = getModuleMeta();
    log("StdMod.addPortRefParam, modMeta: %p dom: %d\n", static_cast<void*>(meta), int(getHomeDomainId()));
    ParamMeta* paramMeta = meta ? meta->getParamMetaById(paramId) : nullptr;
    log("StdMod.addPortRefParam, paramMeta: %p\n", static_cast<void*>(paramMeta));
    // An id without a definition stops here, before any preset is touched.
    if (!paramMeta)
        return;
    addPortRefParamForAllPresets(paramMeta, paramId, portRef);
}

ParamValue StandardModule::replacedPortRef(uint32_t paramId)
{
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* paramMeta = meta ? meta->getParamMetaById(paramId) : nullptr;
    // Only a single-connection parameter drops its old reference when a new one is added, so for
    // other parameters there is nothing to report.
    if (!paramMeta || !(paramMeta->getFlags() & ParamMeta::kFlagSingleConnection))
        return ParamValue();
    ParamValueArray* refs = currPreset ? currPreset->getParamValueArrayById(paramId) : nullptr;
    // Looks at the current preset and returns the first entry that names a port, passing over
    // emptied ones.
    for (uint32_t i = 0; refs && i < refs->getCount(); ++i)
        if (const ParamValue v = refs->getValue(i); !isEmptyRef(v))
            return v;
    return ParamValue();
}

void StandardModule::addPortRefParamById(uint32_t paramId, const ParamValue& portRef)
{
    ModuleMeta* meta = getModuleMeta();
    // Has no test for an empty reference, unlike addPortRefParam. A null definition may be passed
    // on, since the callee does not use that argument.
    addPortRefParamForAllPresets(meta ? meta->getParamMetaById(paramId) : nullptr, paramId, portRef);
}

void StandardModule::addPortRefParamForAllPresets(ParamMeta*, uint32_t paramId, const ParamValue& portRef)
{
    const uint32_t count = getNumPresets();
    log("StdMod.addPortRefParamForAllPresets, paramId: %d numPresets: %d\n", int(paramId), int(count));
    // The 1 asks for the reverse reference too, so preset n here is paired with preset n of the
    // other module.
    for (uint32_t n = 0; n < count; ++n)
        addPortRefParamForPreset(paramId, portRef, int32_t(n), 1);
    log("StdMod.addPortRefParamForAllPresets, paramId: %d DONE\n", int(paramId));

    // A static module has one preset, but the other end keeps the connection in all of its own.
    const int16_t targetNum = portRef.getModuleId();
    // Example: a static module with 1 preset connects to a module with 8. The loop above wrote
    // preset 0 on both sides, and the code below has the other module add the reference in all 8
    // of its own. A master patchbay target has nothing to write.
    if (!moduleIsStatic() || targetNum == kMasterPatchbay || !getGroup())
        return;
    Module* target = lookupTargetModule(targetNum);
    log("StdMod.addPortRefParamForAllPresets modId: %d paramId: %d targetModId: %d mod: %p\n", int(getModId()),
        int(paramId), int(targetNum), static_cast<void*>(target));
    // A target that is not a StandardModule has no port-reference parameter that could be written
    // from here.
    StandardModule* other = dynamic_cast<StandardModule*>(target);
    if (!other)
        return;
    // The reference names the port by type, direction and index. The port is needed to learn which
    // parameter of the other module belongs to it.
    Port* targetPort = other->getPort(portRef.getPortType(), portRef.getPortMode(), uint32_t(portRef.getPortIndex()));
    if (!targetPort) {
        logWarning("StdMod.addPortRefParamForAllPresets, Missing target port, paramId: %d\n", int(paramId));
        return;
    }
    ParamValue reverse;
    // Another static module has only the preset written above; asking it would bounce the
    // same request back here without end.
    if (!other->moduleIsStatic() && reverseRefFor(paramId, portRef, &reverse))
        other->addPortRefParamById(other->getPortParamId(targetPort), reverse);
}

void StandardModule::addPortRefParamForPreset(uint32_t paramId, const ParamValue& portRef, int32_t presetNum,
                                              uint32_t makeReverse)
{
    Preset* preset = getPreset(presetNum);
    if (!preset)
        return;
    log("StdMod.addPortRefParamForPreset: %p currPreset: %p mod: %s makeRev: %d paramId: %d\n",
        static_cast<void*>(preset), static_cast<void*>(currPreset), nameOf(this), int(makeReverse), int(paramId));
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* paramMeta = meta ? meta->getParamMetaById(paramId) : nullptr;
    // A single-connection parameter is emptied first, including the other ends of what it held, so
    // the new reference replaces the old one instead of joining it.
    if (paramMeta && (paramMeta->getFlags() & ParamMeta::kFlagSingleConnection))
        removeAllPortRefsForPreset(paramId, presetNum);

    ParamValueArray* refs = preset->getParamValueArrayById(paramId);
    if (!refs) {
        logError("StdMod.addPortRefParamForPreset, modId: %d paramId: %d no PVA for that paramId\n", int(getModId()),
                 int(paramId));
        return;
    }
    // Remembers the last free entry, but the scan still runs to the end because the same reference
    // could come later. With A, empty, B, empty the new reference goes to index 3; with just A and
    // B it is appended at index 2.
    int32_t lastEmpty = -1;
    for (uint32_t i = 0; i < refs->getCount(); ++i) {
        const ParamValue v = refs->getValue(i);
        // Leaves before the reverse step too, so a reference that is already present causes no
        // write in the other module.
        if (sameRef(v, portRef)) {
            log("StdMod.addPortRefParamForPreset, modId: %d paramId: %d port ref already added!\n", int(getModId()),
                int(paramId));
            return;
        }
        if (isEmptyRef(v))
            lastEmpty = int32_t(i);
    }
    const uint32_t index = lastEmpty >= 0 ? uint32_t(lastEmpty) : refs->getCount();
    log("StdMod.addPortRefParam, modId: %d paramId: %d index: %d\n", int(getModId()), int(paramId), int(index));
    // The store comes before the notice, so a handler that reads the array finds the new reference
    // in it.
    preset->setParamById(paramId, index, portRef);
    portRefArrayChanged(paramId, presetNum);

    const int16_t targetNum = portRef.getModuleId();
    // makeReverse is 0 when the call already comes from the other end.
    if (!makeReverse || targetNum == kMasterPatchbay)
        return;
    log("StdMod.addPortRefParamForPreset (REV CONN) modId: %d paramId: %d targetModId: %d mod: %x\n", int(getModId()),
        int(paramId), int(targetNum), unsigned(reinterpret_cast<uintptr_t>(this)));
    StandardModule* target = dynamic_cast<StandardModule*>(lookupTargetModule(targetNum));
    if (!target) {
        // This side stays stored when the target cannot be found; only the reverse reference is
        // missing.
        logError("StdMod.addPortRefParamForPreset, can't find target mod, id: %d\n", int(targetNum));
        return;
    }
    Port* targetPort = target->getPort(portRef.getPortType(), portRef.getPortMode(), uint32_t(portRef.getPortIndex()));
    if (!targetPort) {
        logError("StdMod.addPortRefParamForPreset, Missing target port, paramId: %d\n", int(paramId));
        return;
    }
    ParamValue reverse;
    // The other module writes the same preset number and gets makeReverse 0. With 1 it would call
    // back here in turn.
    if (reverseRefFor(paramId, portRef, &reverse))
        target->addPortRefParamForPreset(target->getPortParamId(targetPort), reverse, presetNum, 0);
}

// --- removing references ---

void StandardModule::removePortRefParam(uint32_t paramId, const ParamValue& portRef)
{
    removePortRefParamForAllPresets(paramId, portRef, 1);
}

void StandardModule::disconnectPortRef(uint32_t paramId, const ParamValue& portRef)
{
    removePortRefParam(paramId, portRef);
}

void StandardModule::removePortRefParamForAllPresets(uint32_t paramId, const ParamValue& portRef, uint32_t makeReverse)
{
    const uint32_t count = getNumPresets();
    // Each preset is searched separately, so the reference may sit at a different index in each or
    // be missing from some. A missing one is logged and the loop goes on.
    for (uint32_t n = 0; n < count; ++n)
        removePortRefParamForPreset(paramId, portRef, int32_t(n), makeReverse);
}

void StandardModule::removePortRefParamForPreset(uint32_t paramId, const ParamValue& portRef, int32_t presetNum,
                                                 uint32_t makeReverse)
{
    Preset* preset = getPreset(presetNum);
    if (!preset)
        return;
    ParamValueArray* refs = preset->getParamValueArrayById(paramId);
    if (!refs) {
        logError("StdMod.removePortRefParamForPreset, paramId: %d invalid param!\n", int(paramId));
        return;
    }
    // The search stops at the first match. Adding refuses duplicates, so one entry is enough to
    // look for.
    int32_t found = -1;
    for (uint32_t i = 0; i < refs->getCount() && found < 0; ++i)
        if (sameRef(refs->getValue(i), portRef))
            found = int32_t(i);
    // When this side does not hold the reference the other end is not touched either.
    if (found < 0) {
        logError("StdMod.removePortRefParam, cannot find port ref!\n");
        return;
    }
    // The entry stays, emptied, so the array keeps its length and the next add reuses it.
    preset->setParamById(paramId, uint32_t(found),
                         ParamValue::fromPortRef(portRef.getPortType(), portRef.getPortMode(), 0, 0));
    // Called once the entry is empty, so the hook sees the array without the reference.
    portRefArrayChanged(paramId, presetNum);

    const int16_t targetNum = portRef.getModuleId();
    // Without a group the removal stays on this side.
    if (!makeReverse || targetNum == kMasterPatchbay || !getGroup())
        return;
    StandardModule* target = dynamic_cast<StandardModule*>(lookupTargetModule(targetNum));
    if (!target) {
        logError("StdMod.removePortRefParamForPreset, can't find target mod, id: %d\n", int(targetNum));
        return;
    }
    Port* targetPort = target->getPort(portRef.getPortType(), portRef.getPortMode(), uint32_t(portRef.getPortIndex()));
    if (!targetPort) {
        logError("StdMod.removePortRefParamForPreset, Missing target port, paramId: %d\n", int(paramId));
        return;
    }
    ParamValue reverse;
    if (!reverseRefFor(paramId, portRef, &reverse))
        return;
    const uint32_t targetId = target->getPortParamId(targetPort);
    // A static module's single preset stands against all presets of the other module, so the
    // reverse reference must go from each of them. Otherwise preset n answers to preset n. The
    // final 0 keeps the target from calling back.
    if (moduleIsStatic())
        target->removePortRefParamForAllPresets(targetId, reverse, 0);
    else
        target->removePortRefParamForPreset(targetId, reverse, presetNum, 0);
}

void StandardModule::disconnectAllPortRefs(uint32_t paramId) { removeAllPortRefs(paramId); }

void StandardModule::removeAllPortRefs(uint32_t paramId)
{
    ModuleMeta* meta = getModuleMeta();
    // The definition is just passed along and not used by the callee, so an unknown id ends in the
    // per-preset code, which finds no array for it.
    removeAllPortRefsForAllPresets(meta ? meta->getParamMetaById(paramId) : nullptr, paramId);
}

void StandardModule::removeAllPortRefsForAllPresets(ParamMeta*, uint32_t paramId)
{
    const uint32_t count = getNumPresets();
    for (uint32_t n = 0; n < count; ++n)
        removeAllPortRefsForPreset(paramId, int32_t(n));
}

void StandardModule::removeAllPortRefsForPreset(uint32_t paramId, int32_t presetNum)
{
    Preset* preset = getPreset(presetNum);
    ParamValueArray* refs = preset ? preset->getParamValueArrayById(paramId) : nullptr;
    // Entries are emptied in place, never removed, so the walk by index stays valid.
    for (uint32_t i = 0; refs && i < refs->getCount(); ++i) {
        // v is a local copy. It is handed on by reference while the entry it came from is being
        // emptied, so a reference into the array would change during the call.
        const ParamValue v = refs->getValue(i);
        if (!isEmptyRef(v))
            removePortRefParamForPreset(paramId, v, presetNum, 1);
    }
}

void StandardModule::clearPortRefsForAllPresets()
{
    log("StdMod.clearPortRefsForAllPresets\n");
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    for (uint32_t i = 0; params && i < params->size(); ++i) {
        ParamMeta* p = static_cast<ParamMeta*>(params->get(i));
        // Only port-reference parameters are emptied. Each goes through the normal removal, so the
        // modules at the other ends lose their references as well.
        if (p && p->isPortRef())
            removeAllPortRefsForAllPresets(p, p->getParamId());
    }
}

// Written for files whose references pointed at an object that no longer exists: what it
// named now lives in the master patchbay under the same index.
void StandardModule::clearPortRefParam(Preset* preset, uint32_t paramId)
{
    ParamValueArray* refs = preset ? preset->getParamValueArrayById(paramId) : nullptr;
    if (!refs || refs->getCount() == 0)
        return;
    // Copied before the loop below empties entry 0 along with the rest.
    const ParamValue first = refs->getValue(0);
    const uint8_t type = first.getPortType();
    const uint8_t mode = first.getPortMode();
    // All entries are emptied and entry 0 is then written again. A list of module 7 index 2 and
    // module 7 index 3 becomes master patchbay index 2 and an empty entry.
    if (refs->getCount() > 1)
        for (uint32_t i = 0; i < refs->getCount(); ++i)
            preset->setParamById(paramId, i, ParamValue::fromPortRef(type, mode, 0, 0));
    const int16_t was = first.getModuleId();
    // A reference that is already empty or marked deleted keeps its module number, so it does not
    // turn into a patchbay connection. Any other number becomes the master patchbay's.
    const int16_t now = was == PortKey::kNoModule || was == PortKey::kDeletedModule ? was : kMasterPatchbay;
    // Written directly into the given preset: no notice goes out and no other module is changed.
    preset->setParamById(paramId, 0, ParamValue::fromPortRef(type, mode, first.getPortIndex(), now));
}

// --- copying to all presets ---

void StandardModule::copyPortRefsToAllPresets()
{
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    for (uint32_t i = 0; params && i < params->size(); ++i) {
        ParamMeta* p = static_cast<ParamMeta*>(params->get(i));
        // Each parameter is copied by itself, with the current preset as the source.
        if (p && p->isPortRef())
            copyPortRefParamToAllPresets(p->getParamId());
    }
}

void StandardModule::copyPortRefParamToAllPresets(uint32_t paramId)
{
    const uint32_t count = getNumPresets();
    // The other presets are cleared first, so they end up with the current preset's references and
    // none of their own. The current one is left out because it is the source.
    for (uint32_t n = 0; n < count; ++n)
        if (int32_t(n) != currPresetNum)
            removeAllPortRefsForPreset(paramId, int32_t(n));
    ParamValueArray* current = currPreset ? currPreset->getParamValueArrayById(paramId) : nullptr;
    if (!current)
        return;
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* paramMeta = meta ? meta->getParamMetaById(paramId) : nullptr;
    // Adding writes the other ends, never this array, but walk a stable count all the same.
    const uint32_t entries = current->getCount();
    for (uint32_t i = 0; i < entries; ++i) {
        const ParamValue v = current->getValue(i);
        // The add covers all presets, the current one too. There the reference is already present,
        // so for a parameter without the single-connection flag the duplicate check ends that step
        // early.
        if (!isEmptyRef(v))
            addPortRefParamForAllPresets(paramMeta, paramId, v);
    }
}

// --- live connections ---

void StandardModule::connectPortRefParam(uint32_t paramId)
{
    Port* port = getPortById(paramId);
    if (!port)
        return;
    // The port compares its live connections with the parameter's array. A zero result ends the
    // work here, so neither the hook nor the group is told.
    if (!port->updateConnections(getParamValueArray(paramId)))
        return;
    // The module's own hook runs before the group hears of it, so the module has adjusted itself
    // by the time the group reacts.
    portRefParamConnected(paramId);
    if (ModuleGroup* g = getGroup())
        g->portRefParamChanged(paramId);
}

void StandardModule::refreshPortRefParams()
{
    // Without the production flag no live connections are made; the references stay in the
    // presets.
    if (!getProductionFlag())
        return;
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    for (uint32_t i = 0; params && i < params->size(); ++i) {
        ParamMeta* p = static_cast<ParamMeta*>(params->get(i));
        if (p && p->isPortRef())
            connectPortRefParam(p->getParamId());
    }
}

void StandardModule::removeAllConnections()
{
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    // Made when the first port needs it and then used for all the ports. An array of length 0
    // tells a port to drop its connections.
    ParamValueArray* none = nullptr;
    for (uint32_t i = 0; params && i < params->size(); ++i) {
        ParamMeta* p = static_cast<ParamMeta*>(params->get(i));
        if (!p || !p->isPortRef())
            continue;
        Port* port = getPortById(p->getParamId());
        if (!port) {
            // Some kinds list a port parameter of their family without making that port (a drum
            // sequencer or an arpeggiator has no control output): nothing is connected there.
            log("StdMod.removeAllConnections, null port, paramId: %d\n", int(p->getParamId()));
            continue;
        }
        if (!none)
            none = ParamValueArray::create(MM(), 0);
        // The live connections go, but the parameters keep their references, so
        // refreshPortRefParams can bring the connections back from them.
        port->updateConnections(none);
    }
}

void StandardModule::portWasConnected(Port* ownPort, Port* otherPort)
{
    // Comes before the tests below, so it also runs for ports that have no parameter.
    portConnectionsChanged(ownPort);
    const uint32_t paramId = getPortParamId(ownPort);
    // An id of 0 means the port has no parameter, so there is nothing to compare.
    if (paramId == 0 || !otherPort)
        return;
    const ParamValue other = refOf(otherPort->getPortKey());
    ParamValueArray* refs = getParamValueArray(paramId);
    if (!refs) {
        logError("StdMod: unexpected null pRefArray, paramId: %d\n", int(paramId));
        return;
    }
    // In the usual order the parameter is written first and the connection follows from it, so the
    // reference is found here and nothing more happens.
    for (uint32_t i = 0; i < refs->getCount(); ++i)
        if (sameRef(refs->getValue(i), other))
            return;
    logWarning("StdMod.portWasConnected, mod: %p paramId: %d port param NOT set, manually updating!\n",
               static_cast<void*>(this), int(paramId));
    // Repairs the current preset on this side alone: makeReverse is 0, so the other module is not
    // written from here.
    addPortRefParamForPreset(paramId, other, currPresetNum, 0);
}

void StandardModule::printConnections()
{
    log("\nCONNS: %s modId: %d (all connections)\n", nameOf(this), int(getModId()));
    for (uint32_t s = 0; portLists && s < portLists->size(); ++s) {
        ArrayList* list = ArrayList::cast(portLists->get(s));
        for (uint32_t i = 0; list && i < list->size(); ++i) {
            Port* port = static_cast<Port*>(list->get(i));
            // A pointer this small cannot be a real port. It is logged rather than followed, and a
            // null entry ends up here too.
            if (reinterpret_cast<uintptr_t>(port) <= 9999)
                log("odd port ptr: %x\n", unsigned(reinterpret_cast<uintptr_t>(port)));
            else
                port->dump();
        }
    }
    log("<<<\n");
}

// --- automatic wiring inside the group ---

Port* StandardModule::setPortRefParamToGroupPort(uint32_t paramId, uint32_t mediaType, uint32_t subType,
                                                 uint32_t direction, uint32_t searchDirection)
{
    ModuleGroup* g = getGroup();
    Port* port = g ? g->searchForPort(this, nullptr, mediaType, subType, direction, searchDirection) : nullptr;
    if (!port)
        return nullptr;
    // The reference must be in the parameter before connecting, because connectPortRefParam builds
    // the live connections from the parameter's array.
    addPortRefParam(paramId, refOf(port->getPortKey()));
    connectPortRefParam(paramId);
    return port;
}

Port* StandardModule::setPortRefParamToPatchbayPort(uint32_t paramId, uint32_t mediaType, uint32_t direction,
                                                    uint32_t index)
{
    Patchbay* bay = dynamic_cast<Patchbay*>(getPatchbay());
    // The port has to exist in the patchbay at this moment; if it does not, no reference is
    // stored.
    Port* port = bay ? bay->findPort(PortKey::make(mediaType, direction, int32_t(index), kMasterPatchbay)) : nullptr;
    if (!port)
        return nullptr;
    addPortRefParam(paramId, refOf(port->getPortKey()));
    connectPortRefParam(paramId);
    return port;
}

Port* StandardModule::setPortRefParamToDevicePort(uint32_t paramId, uint32_t mediaType, uint32_t direction,
                                                  uint32_t index)
{
    // The key is built without looking for the port, so the reference is stored even if the device
    // port is not there now. connectPatchbayPortRefs can make the connection later.
    const PortKey key = PortKey::make(mediaType, direction, int32_t(index), kMasterPatchbay);
    addPortRefParam(paramId, refOf(key));
    connectPortRefParam(paramId);
    Port* own = getPortById(paramId);
    // Null means that no live connection was made, not that the reference was refused.
    return own ? own->findConnection(key) : nullptr;
}

uint32_t StandardModule::connectPatchbayPortRefs(uint32_t mediaType)
{
    if (!getProductionFlag())
        return 0;
    ModuleMeta* meta = getModuleMeta();
    ArrayList* params = meta ? meta->getParamMetaList() : nullptr;
    uint32_t reconnected = 0;
    for (uint32_t i = 0; params && i < params->size(); ++i) {
        ParamMeta* p = static_cast<ParamMeta*>(params->get(i));
        if (!p || !p->isPortRef())
            continue;
        Port* port = getPortById(p->getParamId());
        ParamValueArray* refs = port ? getParamValueArray(p->getParamId()) : nullptr;
        bool unconnected = false;
        // Stops at the first patchbay reference of this media type that has no live connection,
        // since one is enough to bring the whole port up to date.
        for (uint32_t r = 0; refs && r < refs->getCount() && !unconnected; ++r) {
            const ParamValue v = refs->getValue(r);
            unconnected = !isEmptyRef(v) && v.getModuleId() == kMasterPatchbay && v.getPortType() == mediaType &&
                          !port->findConnection(keyOf(v));
        }
        // Past this point port is not null: unconnected can only become true when refs was found,
        // and refs is fetched only for an existing port.
        if (!unconnected)
            continue;
        const uint32_t before = port->getNumConnections();
        connectPortRefParam(p->getParamId());
        // The count tells whether the attempt worked, as the device port may still be absent. A
        // port going from 1 to 3 connections adds 1 to the result, which counts parameters and not
        // connections.
        if (port->getNumConnections() != before) {
            log("StdMod.connectPatchbayPortRefs, mod: %s paramId: %d connected\n", nameOf(this), int(p->getParamId()));
            ++reconnected;
        }
    }
    return reconnected;
}

void StandardModule::linkPortRefParams(uint32_t idA, uint32_t idB, uint32_t mediaType, uint32_t subType)
{
    ModuleGroup* g = getGroup();
    if (!g)
        return;
    // Finds the output this module is to be fed from. Without one nothing is linked and no
    // reference is changed.
    Port* above = g->searchForPort(this, nullptr, mediaType, subType, Port::kDirOutput, 1);
    if (!above)
        return;
    const ParamValue aboveRef = refOf(above->getPortKey());
    // Decides between two cases: with a port found here the module is inserted between above and
    // below, otherwise it is attached to above and looks for an input of its own.
    Port* below = g->searchForPortByEid(getEntityId(), above, subType, 2);
    if (below) {
        const ParamValue belowRef = refOf(below->getPortKey());
        if (StandardModule* upper = dynamic_cast<StandardModule*>(above->getModule())) {
            const uint32_t upperId = upper->getPortParamId(above);
            // Breaks the direct link before the new ones are made. The removal clears both ends in
            // the presets, and the connect call after it drops the live connection. An upstream A
            // to B thus becomes A to this module to B.
            upper->removePortRefParam(upperId, belowRef);
            upper->connectPortRefParam(upperId);
        }
        addPortRefParamById(idA, aboveRef);
        connectPortRefParam(idA);
        addPortRefParamById(idB, belowRef);
        connectPortRefParam(idB);
        return;
    }
    // Attaching to above does not depend on the second search. If no input is found, idA stays
    // connected and idB is left as it was.
    addPortRefParam(idA, aboveRef);
    connectPortRefParam(idA);
    Port* input = g->searchForPort(this, nullptr, mediaType, subType, Port::kDirInput, 2);
    if (!input)
        return;
    addPortRefParam(idB, refOf(input->getPortKey()));
    connectPortRefParam(idB);
}

void StandardModule::linkPortsById(uint32_t portIdA, uint32_t portIdB)
{
    Port* a = getPortById(portIdA);
    Port* b = getPortById(portIdB);
    // Takes the module out of a chain: X to this to Y becomes X to Y. Only the first connection of
    // each port is looked at, and both must be read before the removals below.
    Port* feedsA = a ? a->getConnection(0) : nullptr;
    Port* fedByB = b ? b->getConnection(0) : nullptr;
    // With a neighbour missing on either side there is nothing to join, so the existing
    // connections stay as they are.
    if (!feedsA || !fedByB)
        return;
    // The neighbours stay alive in their modules' port lists; only their keys are needed.
    const ParamValue refA = refOf(feedsA->getPortKey());
    const ParamValue refB = refOf(fedByB->getPortKey());
    // Both old links are removed before the joined one is added. Each parameter change is followed
    // by a connect call, so the live ports follow the presets step by step.
    removePortRefParam(portIdA, refA);
    connectPortRefParam(portIdA);
    removePortRefParam(portIdB, refB);
    connectPortRefParam(portIdB);
    // A patchbay port has no parameter of its own: the module on the other side stores the
    // joined connection then (the reverse reference, if any, follows either way).
    if (StandardModule* upper = dynamic_cast<StandardModule*>(feedsA->getModule())) {
        // Written on the upstream module with refB as the target. The add also writes the reverse
        // reference, so the downstream module needs no call of its own.
        const uint32_t id = upper->getPortParamId(feedsA);
        upper->addPortRefParamById(id, refB);
        upper->connectPortRefParam(id);
    } else if (StandardModule* lower = dynamic_cast<StandardModule*>(fedByB->getModule())) {
        // Reached when the upstream port does not belong to a StandardModule. The downstream
        // module then stores the reference to it.
        const uint32_t id = lower->getPortParamId(fedByB);
        lower->addPortRefParamById(id, refA);
        lower->connectPortRefParam(id);
    }
}

} // namespace ostrel_model
