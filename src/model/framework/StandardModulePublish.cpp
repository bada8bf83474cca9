// The standard module's change publication: every parameter change is queued in a pending
// list (one entry per parameter and index, repeated changes merged) and published at the
// session's interface tick as a few batch messages of property 1001, while changes of MIDI-
// and OSC-assigned parameters are reflected back to the controllers that drive them.
//
// Engine thread: queueing and publishing take memory only from the domain's manager (pending
// arrays, reflection events, the published messages) and never block.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/EngineContext.h"
#include "model/device/RemoteManager.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/ParamDetail.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::ParamValueArray;

namespace {

// The many-arrays mark past which a publication names the module in the log.
constexpr uint32_t kManyPendingArrays = 1001;

uint32_t entryId(ParamValueArray* a, uint32_t at) { return uint32_t(a->getValue(at).getInt()); }

} // namespace

// --- queueing ---

void StandardModule::appendParamChange(ParamValueArray* array, uint32_t paramId, uint32_t index,
                                       const ParamValue& value, uint64_t source)
{
    if (!array)
        return;
    array->addValue(ParamValue::fromInt(int32_t(paramId)));
    array->addValue(ParamValue::fromInt(int32_t(index)));
    array->addValue(value);
    array->addValue(ParamValue::fromInt(int32_t(uint32_t(source))));
}

ParamValueArray* StandardModule::newPendingArray()
{
    // Sized from the last publication so a steady stream does not regrow it, but never past
    // the point where an array stops taking entries.
    uint64_t capacity = uint64_t(kEntryValues) * pendingBatchSize;
    if (capacity < kEntryValues)
        capacity = kEntryValues;
    if (capacity > kPendingArrayLimit)
        capacity = kPendingArrayLimit;
    ParamValueArray* array = ParamValueArray::create(MM(), uint32_t(capacity));
    if (array)
        pendingChanges->add(array);
    return array;
}

void StandardModule::dropPendingEntries(uint32_t paramId)
{
    for (uint32_t a = pendingChanges->size(); a-- > 0;) {
        ParamValueArray* array = static_cast<ParamValueArray*>(pendingChanges->get(a));
        if (!array)
            continue;
        // Walk backwards so removing an entry does not shift the ones still to be looked at.
        for (uint32_t at = array->getCount() / kEntryValues * kEntryValues; at >= kEntryValues;) {
            at -= kEntryValues;
            if (entryId(array, at) != paramId)
                continue;
            if (offeredEntries > 0 && pendingOrdinal(a, at) < offeredEntries)
                --offeredEntries;
            for (uint32_t k = 0; k < kEntryValues; ++k)
                array->removeAt(at);
        }
        // An array left empty goes: publication stops at an empty first array.
        if (array->getCount() == 0)
            pendingChanges->removeAt(a);
    }
}

inline StandardModule::PendingHint& StandardModule::pendingHintFor(uint32_t paramId, uint32_t index)
{
    return pendingHints[(paramId * 31u + index) & (kPendingHints - 1)];
}

void StandardModule::notePendingAt(uint32_t paramId, uint32_t index, uint32_t array, uint32_t at)
{
    PendingHint& hint = pendingHintFor(paramId, index);
    hint.paramId = paramId;
    hint.index = index;
    hint.array = array;
    hint.at = at;
    hint.valid = true;
}

uint32_t StandardModule::pendingOrdinal(uint32_t array, uint32_t at)
{
    uint32_t entries = 0;
    for (uint32_t a = 0; a < array && a < pendingChanges->size(); ++a)
        if (auto* earlier = static_cast<ParamValueArray*>(pendingChanges->get(a)))
            entries += earlier->getCount() / kEntryValues;
    return entries + at / kEntryValues;
}

bool StandardModule::takeBackOffered(uint32_t array, uint32_t at)
{
    // Remote pages and reflections have seen the entry already: a new value for it must be
    // offered to them again, so it leaves its place and is appended afresh. The list stays
    // one entry per (id, index), and a later panel still gets every value in the order the
    // changes came.
    if (offeredEntries == 0 || pendingOrdinal(array, at) >= offeredEntries)
        return false;
    auto* values = static_cast<ParamValueArray*>(pendingChanges->get(array));
    for (uint32_t k = 0; k < kEntryValues; ++k)
        values->removeAt(at);
    if (values->getCount() == 0)
        pendingChanges->removeAt(array);
    --offeredEntries;
    return true;
}

inline bool StandardModule::replaceAtHint(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source)
{
    // The common case: the entry queued for (id, index) is where it was last seen. Publication
    // and drops move entries, so the hint is only a place to look; an entry is unique per
    // (id, index), so the one found there is the one replacePending's search would find.
    const PendingHint& hint = pendingHintFor(paramId, index);
    if (!hint.valid || hint.paramId != paramId || hint.index != index ||
        hint.array >= pendingChanges->ArrayList::size())
        return false;
    auto* array = static_cast<ParamValueArray*>(pendingChanges->ArrayList::get(hint.array));
    if (!array || hint.at + kEntryValues > array->getCount() || entryId(array, hint.at) != paramId ||
        entryId(array, hint.at + 1) != index)
        return false;
    if (takeBackOffered(hint.array, hint.at))
        return false;
    array->setValue(hint.at + 2, value);
    array->setValue(hint.at + 3, ParamValue::fromInt(int32_t(uint32_t(source))));
    return true;
}

bool StandardModule::replacePending(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source)
{
    // queueParamChange looked where the hint points first.
    const ParamValue sourceValue = ParamValue::fromInt(int32_t(uint32_t(source)));
    // Every pending array is searched: with nobody subscribed the list is kept from tick to
    // tick, and a change of a value already queued in an earlier array must not add a second
    // entry, or the list would grow with every change.
    for (uint32_t a = 0; a < pendingChanges->size(); ++a) {
        ParamValueArray* array = static_cast<ParamValueArray*>(pendingChanges->get(a));
        if (!array)
            continue;
        const uint32_t count = array->getCount();
        for (uint32_t at = 0; at + kEntryValues <= count; at += kEntryValues) {
            if (entryId(array, at) != paramId || entryId(array, at + 1) != index)
                continue;
            if (takeBackOffered(a, at))
                return false;
            array->setValue(at + 2, value);
            array->setValue(at + 3, sourceValue);
            notePendingAt(paramId, index, a, at);
            return true;
        }
    }
    return false;
}

void StandardModule::queueParamChange(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source)
{
    if (!pendingChanges)
        return;
    if (index != kWholeArrayIndex && replaceAtHint(paramId, index, value, source))
        return;
    queueNewParamChange(paramId, index, value, source);
}

void StandardModule::queueNewParamChange(uint32_t paramId, uint32_t index, const ParamValue& value, uint64_t source)
{
    if (index == kWholeArrayIndex) {
        // "The whole array changed" makes every value queued earlier for the parameter stale:
        // subscribers must see the marker first and then only the indexes queued after it,
        // never an old index of a longer array following the marker.
        dropPendingEntries(paramId);
    } else if (replacePending(paramId, index, value, source)) {
        return;
    }
    ParamValueArray* last = static_cast<ParamValueArray*>(pendingChanges->last());
    if (!last || last->getCount() >= kPendingArrayLimit)
        last = newPendingArray();
    if (last && pendingChanges->last() == last)
        notePendingAt(paramId, index, pendingChanges->size() - 1, last->getCount());
    appendParamChange(last, paramId, index, value, source);
}

void StandardModule::setAllParamsChanged()
{
    ModuleMeta* moduleDef = getModuleMeta();
    log("***StdModule.setAllParamsChanged, modId: %d name: %s\n", int(getModId()),
        getName() ? getName()->getChars() : "");
    if (!moduleDef)
        return;
    for (uint32_t i = 0; i < moduleDef->getParamCount(); ++i) {
        ParamMeta* meta = moduleDef->getParamMetaAt(i);
        if (!meta || (meta->getFlags() & (ParamMeta::kFlagNotInRefresh | ParamMeta::kFlagNotStored)))
            continue;
        if (meta->isArray())
            setAllIndexesChanged(meta->getParamId());
        else
            queueParamChange(meta->getParamId(), 0, getParamById(meta->getParamId()), 0);
    }
}

void StandardModule::setAllIndexesChanged(uint32_t paramId)
{
    ParamValueArray* array = getParamValueArray(paramId);
    if (!array) {
        logError("StdMod.setIndexedParamChanged, mod: %s paramId: %d no pva for paramId\n",
                 getName() ? getName()->getChars() : "", int(paramId));
        return;
    }
    for (uint32_t i = 0; i < array->getCount(); ++i)
        queueParamChange(paramId, i, array->getValue(i), 0);
}

void StandardModule::setIndexedParamChanged(uint32_t paramId, uint32_t count)
{
    ParamValueArray* array = getParamValueArray(paramId);
    if (!array) {
        logError("StdMod.setIndexedParamChanged, paramId: %d no pva for paramId\n", int(paramId));
        return;
    }
    const uint32_t n = count < array->getCount() ? count : array->getCount();
    for (uint32_t i = 0; i < n; ++i)
        queueParamChange(paramId, i, array->getValue(i), 0);
}

// --- publishing ---

ParamDetail* StandardModule::findParamDetail(uint32_t paramId, uint32_t index)
{
    if (!paramDetailMap || !lookupKey)
        return nullptr;
    lookupKey->setValue(int32_t(paramId));
    Object* entry = paramDetailMap->get(lookupKey);
    if (!entry)
        return nullptr;
    if (ArrayList* list = dynamic_cast<ArrayList*>(entry))
        return dynamic_cast<ParamDetail*>(list->get(index));
    if (index != 0) {
        logError("StdMod, illegal index: %d for fetching param detail, paramId: %d\n", int(index), int(paramId));
        return nullptr;
    }
    return dynamic_cast<ParamDetail*>(entry);
}

void StandardModule::reflectChanges(EngineContext* context, ParamValueArray* array, uint32_t first, bool midi)
{
    const uint32_t count = array->getCount();
    for (uint32_t at = first * kEntryValues; at + kEntryValues <= count; at += kEntryValues) {
        const uint32_t paramId = entryId(array, at);
        const uint32_t index = entryId(array, at + 1);
        ParamDetail* detail = findParamDetail(paramId, index);
        if (!detail)
            continue;
        if (midi) {
            if (detail->getAssignType() != kAssignMidiCc)
                continue;
            const float v = getCCValueForParamValue(paramId, index, array->getValue(at + 2));
            context->addLearnedCc(ostrel_event::MidiEvent::createControlChange(MM(), detail->getChannelWord(),
                                                                              detail->getMidiNumber(), v));
            continue;
        }
        ostrel_base::String* address = detail->getOscAddress();
        if (!address)
            continue;
        const float v = getCCValueForParamValue(paramId, index, array->getValue(at + 2));
        auto* osc = ostrel_event::OscEvent::createWithAddress(
            MM(), static_cast<ostrel_base::String*>(address->cloneWithMemoryManager(MM())), v);
        if (!osc)
            continue;
        osc->setPort(detail->getOscPort());
        context->addOscReflection(osc);
    }
}

uint32_t StandardModule::firstUnofferedIn(uint32_t array)
{
    const uint32_t before = pendingOrdinal(array, 0);
    return offeredEntries > before ? offeredEntries - before : 0;
}

bool StandardModule::followedByControllers()
{
    if (paramDetailMap && paramDetailMap->size() > 0)
        return true;
    for (uint32_t r = 0; remoteInfos && r < remoteInfos->size(); ++r) {
        auto* info = static_cast<ModuleRemoteInfo*>(remoteInfos->get(r));
        RemoteManager* manager = info ? info->getRemoteManager() : nullptr;
        if (manager && info->isActive() && manager->acceptsUpdates())
            return true;
    }
    return false;
}

void StandardModule::offerPendingChanges()
{
    const uint32_t arrays = pendingChanges->size();
    // Knob boxes and grids showing the module follow the same changes.
    updatePendingRemotes();
    if (engineContext) {
        if (engineContext->getReflectLearnedCc())
            for (uint32_t a = 0; a < arrays; ++a)
                if (auto* array = static_cast<ParamValueArray*>(pendingChanges->get(a)))
                    reflectChanges(engineContext, array, firstUnofferedIn(a), true);
        for (uint32_t a = 0; a < arrays; ++a)
            if (auto* array = static_cast<ParamValueArray*>(pendingChanges->get(a)))
                reflectChanges(engineContext, array, firstUnofferedIn(a), false);
    }
    offeredEntries = pendingOrdinal(arrays, 0);
}

void StandardModule::sendPendingParamChanges()
{
    changesPending = 0;
    if (!pendingChanges || pendingChanges->size() == 0)
        return;
    ParamValueArray* first = static_cast<ParamValueArray*>(pendingChanges->get(0));
    if (!first || first->getCount() == 0)
        return;
    // Control surfaces and learnt controllers follow the module whether or not a panel shows
    // it: they are subscribers of their own, each change offered to them once.
    if (followedByControllers())
        offerPendingChanges();
    ostrel_base::Domain* domain = getDomain();
    // No panel is looking: the changes wait for the first tick after one subscribes.
    if (!domain || domain->countPropertySubscribers(getEntityId(), kPropParamChanges) == 0)
        return;
    if (pendingChanges->size() >= kManyPendingArrays)
        log(".. modName: %s\n", getName() ? getName()->getChars() : "");
    const uint32_t arrays = pendingChanges->size();
    pendingBatchSize = 0;
    for (uint32_t a = 0; a < arrays; ++a) {
        auto* array = static_cast<ParamValueArray*>(pendingChanges->get(a));
        if (!array)
            continue;
        pendingBatchSize += array->getCount();
        domain->notifyPropertyChanged(getEntityId(), kPropParamChanges, nullptr, array);
    }
    pendingChanges->removeAll();
    offeredEntries = 0;
}

// --- ranges ---

void StandardModule::getParamRangeAsFloat(uint32_t paramId, int32_t, ParamMeta* meta, float* min, float* max)
{
    if (!meta) {
        ModuleMeta* moduleDef = getModuleMeta();
        meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    }
    if (!meta || !min || !max)
        return;
    if (meta->getValueType() == ParamMeta::kValueFloat) {
        *min = meta->getMinFloat();
        *max = meta->getMaxFloat();
    } else {
        *min = float(meta->getMinInt());
        *max = float(meta->getMaxInt());
    }
}

float StandardModule::getCCValueForParamValue(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    if (!meta)
        return 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float v = 0.0f;
    if (meta->getValueType() == ParamMeta::kValueInt) {
        min = float(meta->getMinInt());
        max = float(meta->getMaxInt());
        getParamRangeAsFloat(paramId, int32_t(index), meta, &min, &max);
        v = float(value.getInt());
    } else if (meta->getValueType() == ParamMeta::kValueFloat) {
        getParamRangeAsFloat(paramId, int32_t(index), meta, &min, &max);
        v = value.getFloat();
    } else {
        return 0.0f;
    }
    // A parameter whose range is a single value has no position in it.
    if (max == min)
        return 0.0f;
    return clampFloat((v - min) / (max - min), 0.0f, 1.0f);
}

float StandardModule::normalizedToParamValue(uint32_t paramId, uint32_t index, float normalized)
{
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    if (!meta || meta->getValueType() != ParamMeta::kValueFloat)
        return 0.0f;
    float min = meta->getMinFloat();
    float max = meta->getMaxFloat();
    getParamRangeAsFloat(paramId, int32_t(index), meta, &min, &max);
    return min + (max - min) * normalized;
}

uint32_t StandardModule::getNumParams()
{
    ModuleMeta* moduleDef = getModuleMeta();
    return moduleDef ? moduleDef->getParamCount() : 0;
}

// --- full state for a new panel ---

void StandardModule::addAllParamsChangedExtras(ostrel_base::Domain*, ParamValueArray*) {}

void StandardModule::olh_setIndexedParamChanged(ParamValueArray* array, uint32_t paramId)
{
    ParamValueArray* values = getParamValueArray(paramId);
    if (!values) {
        logError("StdMod.setIndexedParamChanged, mod: %s paramId: %d no pva for paramId\n",
                 getName() ? getName()->getChars() : "", int(paramId));
        return;
    }
    for (uint32_t i = 0; i < values->getCount(); ++i)
        appendParamChange(array, paramId, i, values->getValue(i), 0);
}

ostrel_event::PropertyChangedMessage* StandardModule::olh_getAllParamsChangedMsg(ostrel_base::Domain* offlineDomain)
{
    ModuleMeta* moduleDef = getModuleMeta();
    const uint32_t numParams = moduleDef ? moduleDef->getParamCount() : 0;
    ostrel_base::MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
    ParamValueArray* array = ParamValueArray::create(mm, numParams ? numParams : 1);
    for (uint32_t i = 0; i < numParams && array; ++i) {
        ParamMeta* meta = moduleDef->getParamMetaAt(i);
        if (!meta || (meta->getFlags() & ParamMeta::kFlagNotInRefresh))
            continue;
        // An array that presets do not hold has no values here: a module that keeps such
        // values elsewhere adds them in addAllParamsChangedExtras.
        if (meta->isArray() && !meta->isStored())
            continue;
        if (meta->isArray())
            olh_setIndexedParamChanged(array, meta->getParamId());
        else
            appendParamChange(array, meta->getParamId(), 0, getParamById(meta->getParamId()), 0);
    }
    addAllParamsChangedExtras(offlineDomain, array);
    log("StdModule.olh_getAllParamsChangedMsg, num params: %d pva: %p\n", int(numParams), static_cast<void*>(array));
    return olh_makePropertyChangedMsg(offlineDomain, getEntityId(), kPropParamChanges, nullptr, array);
}

void StandardModule::olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain,
                                               const ostrel_base::EntityId& target, ArrayList* list)
{
    if (!list)
        return;
    ostrel_base::MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
    Object* name = getName() ? getName()->cloneWithMemoryManager(mm) : nullptr;
    list->add(olh_makePropertyChangedMsg(offlineDomain, target, kPropName, nullptr, name));
    if (getComment())
        list->add(olh_makePropertyChangedMsg(offlineDomain, target, kPropComment, nullptr,
                                             getComment()->cloneWithMemoryManager(mm)));
    list->add(olh_makePropertyChangedMsg(offlineDomain, target, kPropEvolveEnabled, nullptr,
                                         ostrel_base::Integer::create(mm, int32_t(evolveEnabled))));
    if (ostrel_event::PropertyChangedMessage* all = olh_getAllParamsChangedMsg(offlineDomain)) {
        all->setTarget(target);
        list->add(all);
    }
}

} // namespace ostrel_model
