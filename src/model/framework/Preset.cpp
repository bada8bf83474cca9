// Preset: creation, layout by the module type's definition, parameter access, snapshot and
// copying. Streaming and loading are in PresetStream.cpp, automation in PresetRta.cpp.

#include "model/framework/Preset.h"

#include "base/Array.h"
#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

#include <atomic>
#include <initializer_list>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A retained copy of `s` in `mm`, or null.
String* presetOwnedCopy(String* s, MemoryManager* mm)
{
    if (!s)
        return nullptr;
    Object* copy = s->cloneWithMemoryManager(mm);
    if (copy)
        copy->retain();
    return static_cast<String*>(copy);
}

// Empties a slot that holds an array, giving the preset's reference back.
void releaseSlot(ParamValue& slot)
{
    Object* held = slot.getObject();
    // The slot is emptied before the release, so it does not point at the array while that may be
    // going away.
    slot = ParamValue();
    if (held)
        held->release();
}

} // namespace

// --- creation and life cycle ---

Preset* Preset::create(MemoryManager* mm, ModuleMeta* meta, uint32_t initValues)
{
    Preset* preset = ostrel_base::create<Preset>(mm);
    if (preset)
        preset->initWithModuleMeta(meta, initValues);
    return preset;
}

// Pointers are nulled without a release, so this is for a new object; initWithModuleMeta lays out
// the slots afterwards.
void Preset::init(uint32_t autorelease)
{
    Object::init(autorelease);
    refStr = nullptr;
    moduleMeta = nullptr;
    storageMemoryManager = nullptr;
    valueCount = 0;
    values = nullptr;
    snapshot = nullptr;
    loadBuffer = nullptr;
    rtaTracks = nullptr;
    rtaRenderList = nullptr;
    lookupKey = Integer::create(MM(), 0, 0);
    // Room for 2^32 writes a preset before its counts could meet a later preset's.
    static std::atomic<uint64_t> nextCountBase{1};
    // The first preset starts at 1 << 32 = 4294967296, the second at 2 << 32 = 8589934592. Relaxed
    // order is enough, since the number only has to be unique and orders no other memory.
    writeCount = nextCountBase.fetch_add(1, std::memory_order_relaxed) << 32;
    arrayWriteCount = writeCount;
}

void Preset::deInit()
{
    // Storage goes first, while the memory manager and valueCount it needs are still in place; the
    // base is torn down last.
    freeStorage();
    releaseLoadBuffer();
    releaseAndClear(moduleMeta);
    releaseAndClear(refStr);
    releaseAndClear(rtaRenderList);
    releaseAndClear(rtaTracks);
    releaseAndClear(lookupKey);
    Object::deInit();
}

void Preset::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    Object* held[] = {refStr, moduleMeta, rtaTracks, rtaRenderList, lookupKey, loadBuffer};
    for (Object* obj : held)
        visitor->visit(obj, arg);
    // One count serves both blocks: initWithModuleMeta keeps either both or neither, so a nonzero
    // valueCount means that snapshot can be indexed as well.
    for (uint32_t i = 0; i < valueCount; ++i) {
        visitor->visit(values[i].getObject(), arg);
        visitor->visit(snapshot[i].getObject(), arg);
    }
}

// The slots and the reference string stay, but without a definition the lookups by id find nothing
// until setModuleMeta or initWithModuleMeta supplies one again.
void Preset::clearMemoryManager()
{
    releaseAndClear(moduleMeta);
    Object::clearMemoryManager();
}

Object* Preset::clone() { return cloneWithMemoryManager(MM()); }

Object* Preset::cloneWithMemoryManager(MemoryManager* mm)
{
    Preset* copy = ostrel_base::create<Preset>(mm);
    if (!copy)
        return nullptr;
    // Defaults are skipped because copyFrom fills the slots next. With no definition the copy gets
    // no slots, and what copyFrom can bring over is the load buffer and the tracks.
    copy->initWithModuleMeta(moduleMeta, 0);
    copy->copyFrom(this);
    return copy;
}

void Preset::print() { outPrintf("Preset[%s]", refStr ? refStr->getChars() : ""); }

// --- layout ---

ParamValue* Preset::allocBlock(MemoryManager** from)
{
    return static_cast<ParamValue*>(allocOwnedBlock(MM(), size_t(valueCount) * sizeof(ParamValue), from));
}

void Preset::freeStorage()
{
    const size_t bytes = size_t(valueCount) * sizeof(ParamValue);
    for (ParamValue* block : {values, snapshot}) {
        if (!block)
            continue;
        // The arrays in the slots are released while the block still exists; after freeOwnedBlock
        // nothing could find them. valueCount is cleared last because the loop and the byte size
        // both depend on it.
        for (uint32_t i = 0; i < valueCount; ++i)
            releaseSlot(block[i]);
        freeOwnedBlock(MM(), storageMemoryManager, bytes, block);
    }
    values = snapshot = nullptr;
    storageMemoryManager = nullptr;
    valueCount = 0;
}

// Throws away the present layout and builds a new one sized by the definition. The current values
// are not carried over, so a caller who wants them must copy them first.
void Preset::initWithModuleMeta(ModuleMeta* meta, uint32_t initValues)
{
    noteArrayWrite();
    assignRetained(moduleMeta, meta);
    String* metaRef = meta ? meta->getRefStr() : nullptr;
    log("Preset.REinitWithModuleMeta, this: %p modMeta: %p ref: %p\n", static_cast<void*>(this),
        static_cast<void*>(meta), static_cast<void*>(metaRef));
    String* copy = presetOwnedCopy(metaRef, MM());
    releaseAndClear(refStr);
    refStr = copy;

    const uint32_t count = meta ? meta->getNumStoredValues() : 0;
    const char* name = meta ? meta->getNameCStr() : nullptr;
    log("Preset.REinitWithModuleMeta, this: %p modName: %s initValues: %d numAllParams: %d numPresetParams: %d\n",
        static_cast<void*>(this), name ? name : "", int(initValues), meta ? int(meta->getParamCount()) : 0,
        int(count));

    // The old blocks must go while valueCount is still the old count, since freeStorage takes the
    // number of slots and the block size from it.
    freeStorage();
    if (count == 0)
        return;
    // Set before the allocations, because allocBlock works out its size from it. If either
    // allocation fails, freeStorage brings it back to 0 and the preset ends up with no slots.
    valueCount = count;
    MemoryManager* secondFrom = nullptr;
    values = allocBlock(&storageMemoryManager);
    snapshot = allocBlock(&secondFrom);
    if (!values || !snapshot) {
        panic("Preset.initWithModuleMeta, no memory for %u values\n", unsigned(count));
        freeStorage();
        return;
    }
    if (initValues)
        fillDefaults();
}

// Writes the definition's default into both the current values and the snapshot for each stored
// parameter. It uses moduleMeta unchecked: initWithModuleMeta gets here only with a count above 0,
// which needs a definition.
void Preset::fillDefaults()
{
    const uint32_t n = moduleMeta->getParamCount();
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* pm = moduleMeta->getParamMetaAt(i);
        if (!pm || !pm->isStored())
            continue;
        const int32_t offset = pm->getOffset();
        // A bad offset costs just this parameter; the rest still get their defaults.
        if (!inSlots(offset)) {
            logError("Preset.initWithModuleMeta, illegal paramOffset: %d paramId: %d\n", int(offset),
                     int(pm->getParamId()));
            continue;
        }
        const ParamValue dflt = pm->getDefaultValue();
        releaseSlot(values[offset]);
        releaseSlot(snapshot[offset]);
        if (pm->isArray()) {
            const uint32_t size = pm->getArraySize();
            ParamValueArray* array = ParamValueArray::create(MM(), 0, size);
            // With size 3 and default 5, entries 0, 1 and 2 are set to 5. An array flagged to
            // start empty gets no entries here, and reads by index then fall back to the default.
            if (array && (pm->getFlags() & ParamMeta::kFlagStartsEmpty) == 0) {
                for (uint32_t j = 0; j < size; ++j)
                    array->setValue(j, dflt);
            }
            // The two blocks need separate arrays, or an edit of the current values would change
            // the snapshot too. The clone is retained so that each slot has a reference of its own
            // for releaseSlot to give back.
            Object* twin = array ? array->cloneWithMemoryManager(MM()) : nullptr;
            if (twin)
                twin->retain();
            values[offset] = ParamValue::fromObject(array);
            snapshot[offset] = ParamValue::fromObject(twin);
            continue;
        }
        // A port parameter that is not an array is only warned about; it still takes its default
        // as a plain value below.
        if (pm->isPortRef())
            logWarning("Preset.initModMeta, numIndexedItems for paramId: %d should be > 0!\n", int(pm->getParamId()));
        values[offset] = dflt;
        snapshot[offset] = dflt;
    }
}

// Swaps the definition without laying out the slots again, unless values from a file are waiting
// for a known type; in that case fileWasLoaded takes over the whole job.
void Preset::setModuleMeta(ModuleMeta* meta)
{
    noteArrayWrite();
    if (loadBuffer && isKnownMeta(meta)) {
        // The values read for a type this domain did not know can be laid out now.
        fileWasLoaded(meta);
        return;
    }
    // A differing count is reported and then accepted: the preset keeps its old number of slots,
    // and offsets beyond them are turned down by the range checks in the accessors.
    if (meta && meta->getNumStoredValues() != valueCount && !loadBuffer)
        logWarning("Preset.setModuleMeta, meta %s has %u values, preset %u\n", meta->getRefCStr(),
                   unsigned(meta->getNumStoredValues()), unsigned(valueCount));
    assignRetained(moduleMeta, meta);
}

// --- lookups ---

ParamMeta* Preset::paramById(uint32_t id) const { return moduleMeta ? moduleMeta->getParamMetaById(id) : nullptr; }

ParamValue Preset::defaultAtOffset(int32_t offset) const
{
    ParamMeta* pm = moduleMeta ? moduleMeta->getParamMetaByOffset(offset) : nullptr;
    return pm ? pm->getDefaultValue() : ParamValue();
}

// Returns true when the value must not be stored, so callers leave at once. A value whose kind is
// not valid is refused in the same way as an object, and with the same message.
bool Preset::refuseObject(const ParamValue& value, const char* what, uint32_t id)
{
    if (!value.isObject() && value.hasValidKind())
        return false;
    // The preset owns the arrays in its slots; a stored object would be one it does not own.
    logError("Preset.%s, object value refused, paramId: %d\n", what, int(id));
    return true;
}

// --- reading values ---

ParamValue Preset::getParamById(uint32_t id)
{
    if (!moduleMeta) {
        logWarning("Preset.getParamById, invalid param ID: %d\n", int(id));
        return ParamValue();
    }
    const int32_t offset = moduleMeta->getOffsetForParamId(id);
    if (!inSlots(offset))
        return ParamValue();
    // Indexed parameters belong to the overload with an index. The fetch is logged and the slot's
    // value still returned; no reference is added for the caller.
    if (values[offset].isObject())
        logError("Preset, illegal fetch of non-indexed param, paramId: %d\n", int(id));
    return values[offset];
}

ParamValue Preset::getParamById(uint32_t id, uint32_t index)
{
    ParamMeta* pm = paramById(id);
    if (!pm) {
        // The bypass id may be missing from a definition, so asking for it yields an empty value
        // without a warning.
        if (id != kBypassParamId)
            logWarning("Preset.getParamById, invalid param ID: %d\n", int(id));
        return ParamValue();
    }
    if (!pm->isStored())
        return ParamValue();
    // A plain parameter has a single value, so the index is ignored.
    if (!pm->isArray())
        return getParamById(id);
    const int32_t offset = pm->getOffset();
    ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr;
    // An index past the stored entries reads as the default: with 4 entries, index 3 gives the
    // stored value and index 6 the definition's default. The same happens when the slot holds no
    // array.
    if (array && index < array->getCount())
        return array->getValue(index);
    return pm->getDefaultValue();
}

ParamValue Preset::getParamByOffset(int32_t offset) { return inSlots(offset) ? values[offset] : ParamValue(); }

ParamValue Preset::getSnapshotByOffset(int32_t offset) const
{
    return inSlots(offset) ? snapshot[offset] : ParamValue();
}

ParamValue Preset::getIndexedParamByOffset(int32_t offset, uint32_t index)
{
    // Unlike getParamById with an index, this does not fall back to a plain value; a slot without
    // an array is an error and gives an empty value.
    if (!inSlots(offset) || !values[offset].isObject()) {
        logError("Preset, illegal fetch of indexed param, paramOffset: %d\n", int(offset));
        return ParamValue();
    }
    ParamValueArray* array = arrayIn(values[offset]);
    if (array && index < array->getCount())
        return array->getValue(index);
    return defaultAtOffset(offset);
}

ParamValueArray* Preset::getParamValueArrayById(uint32_t id)
{
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logError("Preset.getParamValueArrayById, invalid param ID: %d\n", int(id));
        return nullptr;
    }
    const int32_t offset = pm->getOffset();
    if (!inSlots(offset)) {
        logError("Preset, illegal fetch of paramValueArray, paramId: %d, bad offset: %d\n", int(id), int(offset));
        return nullptr;
    }
    if (!values[offset].isObject()) {
        logError("Preset, illegal fetch of paramValueArray, paramId: %d\n", int(id));
        return nullptr;
    }
    // The slot keeps the reference and none is added. Do not hold the pointer across
    // restoreSnapshot or copyFrom, which put a fresh clone in the slot and release this array.
    return arrayIn(values[offset]);
}

uint32_t Preset::getNumItems(uint32_t id)
{
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logWarning("Preset.getNumItems, invalid param ID: %d\n", int(id));
        return 0;
    }
    // A plain parameter counts as one item, and an array parameter whose slot holds no array as
    // none.
    if (!pm->isArray())
        return 1;
    const int32_t offset = pm->getOffset();
    ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr;
    return array ? array->getCount() : 0;
}

// --- storing values ---

void Preset::setParamById(uint32_t id, const ParamValue& value)
{
    if (refuseObject(value, "setParamById", id))
        return;
    // Without a definition no offset can be found, and -1 leads to the error below.
    const int32_t offset = moduleMeta ? moduleMeta->getOffsetForParamId(id) : -1;
    if (!inSlots(offset)) {
        logError("Preset.setParamById, invalid offset: %d, paramId: %d\n", int(offset), int(id));
        return;
    }
    setParamByOffset(offset, value);
}

void Preset::setParamById(uint32_t id, uint32_t index, const ParamValue& value)
{
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logWarning("Preset.setParamById, invalid param ID: %d\n", int(id));
        return;
    }
    setParamByMeta(pm, id, index, value);
}

// Chooses between a plain and an indexed store. It looks at the slot as well as the definition,
// because a plain parameter may still hold an array from an older definition; such a slot is
// written by index and keeps its array.
void Preset::setParamByMeta(ParamMeta* pm, uint32_t id, uint32_t index, const ParamValue& value)
{
    const int32_t offset = pm->getOffset();
    if (!inSlots(offset)) {
        logError("Preset.setParamById, illegalParamOffset, param ID: %d\n", int(id));
        return;
    }
    if (refuseObject(value, "setParamById", id))
        return;
    ParamValue& slot = values[offset];
    if (!pm->isArray() && !slot.isObject()) {
        setParamByOffset(offset, value);
        return;
    }
    noteArrayWrite();
    // The new array is made before the slot is emptied, so a failed creation leaves the slot as it
    // was.
    if (!arrayIn(slot)) {
        // An array parameter whose file stored none: the store makes the array.
        ParamValueArray* array = ParamValueArray::create(MM(), 0, pm->getArraySize());
        if (!array)
            return;
        releaseSlot(slot);
        slot = ParamValue::fromObject(array);
    }
    arrayIn(slot)->setValue(index, value);
}

void Preset::setParamByOffset(int32_t offset, const ParamValue& value)
{
    // Noted before the checks, so a refused store counts as a write too. Readers comparing counts
    // may look again for nothing, but do not miss a change.
    noteWrite();
    if (!inSlots(offset)) {
        logError("Preset.setParamByOffset, invalid offset: %d\n", int(offset));
        return;
    }
    // Only the offset is known here, so the log shows it where the parameter id would stand.
    if (refuseObject(value, "setParamByOffset", uint32_t(offset)))
        return;
    ParamValue& slot = values[offset];
    if (slot.isObject()) {
        // A plain value never replaces an array parameter's values. A plain parameter still
        // holding the array an older definition stored lets it go.
        ParamMeta* pm = moduleMeta ? moduleMeta->getParamMetaByOffset(offset) : nullptr;
        // With no definition for the offset there is no telling whether the array is still wanted,
        // so it is kept and the plain value refused.
        if (!pm || pm->isArray()) {
            logError("Preset.setParamByOffset, offset: %d holds an array, plain value refused\n", int(offset));
            return;
        }
        releaseSlot(slot);
    }
    slot = value;
}

void Preset::setIndexedParamByOffset(int32_t offset, uint32_t index, const ParamValue& value)
{
    noteArrayWrite();
    // The array must already exist. Unlike setParamByMeta, this does not create one, having no
    // definition at hand to take a size from.
    ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr;
    if (!array) {
        logError("Preset.setIndexedParamByOffset, no array at paramOffset: %d\n", int(offset));
        return;
    }
    if (refuseObject(value, "setIndexedParamByOffset", uint32_t(offset)))
        return;
    array->setValue(index, value);
}

void Preset::setAllIndexedParamsById(uint32_t id, const ParamValue& value)
{
    noteArrayWrite();
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logWarning("Preset.setParamById, invalid param ID: %d\n", int(id));
        return;
    }
    const int32_t offset = pm->getOffset();
    ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr;
    if (!array) {
        logError("Preset.setAllIndexedParamsById, invalid param: %d", int(id));
        return;
    }
    if (refuseObject(value, "setAllIndexedParamsById", id))
        return;
    // Runs over the entries present now, not the size in the definition: an array holding 3
    // entries gets 3 writes, and an empty one stays empty.
    for (uint32_t i = 0; i < array->getCount(); ++i)
        array->setValue(i, value);
}

void Preset::removeIndexedParamValueForId(uint32_t id, uint32_t index)
{
    noteArrayWrite();
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logWarning("Preset.removeIndexedParamValueForId, invalid param ID: %d\n", int(id));
        return;
    }
    const int32_t offset = pm->getOffset();
    // A slot without an array is passed over silently. The snapshot keeps its entry, so
    // restoreSnapshot can bring the value back.
    if (ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr)
        array->removeAt(index);
}

void Preset::removeAllParamValuesForId(uint32_t id)
{
    noteArrayWrite();
    ParamMeta* pm = paramById(id);
    if (!pm) {
        logWarning("Preset.removeAllParamValuesForId, invalid param ID: %d\n", int(id));
        return;
    }
    const int32_t offset = pm->getOffset();
    // The array object stays in the slot with no entries. getNumItems then gives 0, and
    // getParamById with an index gives the default.
    if (ParamValueArray* array = inSlots(offset) ? arrayIn(values[offset]) : nullptr)
        array->clear();
}

void Preset::printParam(uint32_t id, uint32_t index)
{
    if (!paramById(id)) {
        logWarning("Preset.printParam, invalid param ID: %d\n", int(id));
        return;
    }
    // Reads through the indexed getter, so an index past the end prints the default. Kinds other
    // than the three below print nothing.
    const ParamValue v = getParamById(id, index);
    switch (v.getKind()) {
    case ParamValue::kFloat:
        log("PARAM: id: %d index: %d value: %f\n", int(id), int(index), double(v.getFloat()));
        break;
    case ParamValue::kInteger:
        log("PARAM: id: %d index: %d value: %d\n", int(id), int(index), int(v.getInt()));
        break;
    case ParamValue::kPortRef:
        log("PARAM: id: %d index: %d PORT type: %d mode: %d id: %d modId: %d\n", int(id), int(index),
            int(v.getPortType()), int(v.getPortMode()), int(v.getPortIndex()), int(v.getModuleId()));
        break;
    default:
        break;
    }
}

// --- repairing older files ---

void Preset::fixPMParam(uint32_t id)
{
    // Turns a leftover array into a single plain value, in the current values and the snapshot
    // alike, by keeping its first entry.
    noteArrayWrite();
    ParamMeta* pm = paramById(id);
    const int32_t offset = pm ? pm->getOffset() : -1;
    if (!inSlots(offset)) {
        logError("Preset, ERROR fixingPMParam: %d\n", int(id));
        return;
    }
    // Only a parameter still holding the array an older definition stored needs repair.
    if (!values[offset].isObject())
        return;
    const ParamValue dflt = defaultAtOffset(offset);
    // A snapshot slot that is already plain does not match the array found in the current values,
    // so it is logged and set to the default.
    for (ParamValue* block : {values, snapshot}) {
        ParamValue& slot = block[offset];
        if (!slot.isObject()) {
            logError("Preset, ERROR fixingPMParam: %d\n", int(id));
            slot = dflt;
            continue;
        }
        ParamValueArray* array = arrayIn(slot);
        // An array of 7 and 9 becomes the plain value 7, and an empty one becomes the default. The
        // entry has to be read before releaseSlot, which may free the array.
        const ParamValue first = array && array->getCount() > 0 ? array->getValue(0) : dflt;
        releaseSlot(slot);
        // An object taken from inside the array would not be owned by the slot, so the default is
        // stored in its place.
        slot = first.isObject() ? dflt : first;
    }
}

// --- snapshot and copying ---

void Preset::copyValue(ParamValue& to, const ParamValue& from)
{
    // A plain value is simply assigned, once an array the target may hold has been given back.
    if (!from.isObject()) {
        releaseSlot(to);
        to = from;
        return;
    }
    // The copy is made before the old array goes, in case both name the same one.
    ParamValueArray* source = arrayIn(from);
    Object* copy = source ? source->cloneWithMemoryManager(MM()) : nullptr;
    if (copy)
        copy->retain();
    releaseSlot(to);
    to = ParamValue::fromObject(copy);
}

void Preset::copyValues(ParamValue* to, const ParamValue* from, uint32_t count)
{
    // A preset without slots has null blocks, and copying to or from it changes nothing.
    if (!to || !from)
        return;
    for (uint32_t i = 0; i < count; ++i)
        copyValue(to[i], from[i]);
}

// Arrays are cloned, so later edits of the current values leave the snapshot untouched. No write
// is noted, because the current values do not change.
void Preset::snapshotValues() { copyValues(snapshot, values, valueCount); }

void Preset::restoreSnapshot()
{
    noteArrayWrite();
    copyValues(values, snapshot, valueCount);
}

void Preset::copyFrom(Preset* other)
{
    noteArrayWrite();
    // Copying from itself would release the load buffer and the tracks before they could be read,
    // so it stops here.
    if (!other || other == this)
        return;
    if (other->valueCount != valueCount)
        logWarning("Preset.copyFrom, value counts differ: %u from %u, ref: %s\n", unsigned(valueCount),
                   unsigned(other->valueCount), other->refStr ? other->refStr->getChars() : "");
    // Only the slots both presets have are copied: going from 10 values to 8 copies the first 8,
    // and going from 8 to 10 leaves slots 8 and 9 as they were.
    const uint32_t n = other->valueCount < valueCount ? other->valueCount : valueCount;
    copyValues(snapshot, other->snapshot, n);
    copyValues(values, other->values, n);
    copyLoadBufferFrom(other);
    copyTracksFrom(other);
}

void Preset::copyLoadBufferFrom(Preset* other)
{
    // The old buffer goes even if the other preset has none, so raw values from an earlier load do
    // not outlive the copy.
    releaseLoadBuffer();
    if (!other->loadBuffer)
        return;
    // Raw values of an unknown type travel with the copy, each array cloned and owned.
    const uint32_t n = other->loadBuffer->getCount();
    loadBuffer = ParamValueArray::create(MM(), 0, n);
    if (!loadBuffer)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        // The value starts empty, so copyValue has nothing to release. The reference to a cloned
        // array passes on to the buffer with setValue.
        ParamValue v;
        copyValue(v, other->loadBuffer->getValue(i));
        loadBuffer->setValue(i, v);
    }
    // The reference string follows the raw values, so they stay paired with the type they were
    // read for. When no buffer is copied, this preset keeps its own string.
    String* copy = presetOwnedCopy(other->refStr, MM());
    releaseAndClear(refStr);
    refStr = copy;
}

void Preset::copyTracksFrom(Preset* other)
{
    // Both go before the other preset is looked at, so copying from one without tracks leaves this
    // one without any.
    releaseAndClear(rtaRenderList);
    releaseAndClear(rtaTracks);
    if (!other->rtaTracks || other->rtaTracks->size() == 0)
        return;
    // The map is this preset's own, so adding or removing a track later does not alter the other's
    // map, though the track objects in it are the same.
    rtaTracks = HashMap::create(MM(), 0, kTrackMapBuckets);
    if (!rtaTracks)
        return;
    // The tracks are shared, not copied: a copied preset plays what the original recorded.
    for (HashMapEntry& e : *other->rtaTracks)
        rtaTracks->set(e.key, e.value);
    // The render list was dropped above and has to be built again from the new map.
    rebuildRtaRenderList();
}

} // namespace ostrel_model
