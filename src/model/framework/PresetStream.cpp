// Preset: the stream form, loading values stored by another definition of the module type,
// keeping the values of an unknown type raw, and renumbering module references.

#include "base/Array.h"
#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Bad entries of one record that get a line of their own; the rest are counted.
constexpr uint32_t kBadEntryLines = 8;

void releaseHeld(const ParamValue& v)
{
    if (Object* held = v.getObject())
        held->release();
}

} // namespace

// --- writing ---

// Calls f(id, value, snapshot) for every slot the record holds: the raw triples while the
// type is unknown, else every stored parameter in list order (which is slot order while the
// definition keeps its stored parameters first).
template <class F>
void Preset::forEachWrittenSlot(F&& f)
{
    if (loadBuffer) {
        const uint32_t triples = loadBuffer->getCount() / 3;
        for (uint32_t t = 0; t < triples; ++t)
            f(uint32_t(loadBuffer->getValue(3 * t).getInt()), loadBuffer->getValue(3 * t + 1),
              loadBuffer->getValue(3 * t + 2));
        return;
    }
    const uint32_t n = moduleMeta ? moduleMeta->getParamCount() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* pm = moduleMeta->getParamMetaAt(i);
        if (pm && pm->isStored() && inSlots(pm->getOffset()))
            f(pm->getParamId(), values[pm->getOffset()], snapshot[pm->getOffset()]);
    }
}

uint32_t Preset::countWrittenSlots()
{
    uint32_t n = 0;
    forEachWrittenSlot([&n](uint32_t, const ParamValue&, const ParamValue&) { ++n; });
    return n;
}

uint32_t Preset::localStreamSize()
{
    const uint64_t size = uint64_t(ObjectOutputStream::kSegmentHeaderSize) + ObjectOutputStream::stringSize(refStr) +
                          4 + uint64_t(kStreamSlotSize) * countWrittenSlots() + 4;
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

uint32_t Preset::totalStreamSize()
{
    StreamTotal total(streamSize());
    forEachWrittenSlot([&total](uint32_t, const ParamValue& v, const ParamValue& s) {
        total.add(v.getObject());
        total.add(s.getObject());
    });
    total.add(rtaTracks);
    return total.value();
}

void Preset::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    forEachWrittenSlot([out](uint32_t, const ParamValue& v, const ParamValue& s) {
        if (Object* array = v.getObject())
            out->writeObject(array);
        if (Object* array = s.getObject())
            out->writeObject(array);
    });
    if (rtaTracks)
        out->writeObject(rtaTracks);
}

void Preset::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Preset::localStreamSize());
    out->writeString(refStr);
    out->writeUInt(countWrittenSlots());
    forEachWrittenSlot([out](uint32_t id, const ParamValue& v, const ParamValue& s) {
        out->writeUInt(id);
        out->writeValue(v);
        out->writeValue(s);
    });
    out->writeObjectRef(rtaTracks);
}

// --- reading ---

void Preset::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    noteArrayWrite();
    // The Object level runs init: every field cleared, a new lookup key.
    Object::initFromStream(in, refNum);
    valuesPlaced = false;
    in->nextSegment();
    // The ref string the file stored: the binding replaces it by the definition's, but while
    // the type is unknown it is what the preset is written back with.
    if (String* read = in->readString())
        assignRetained(refStr, read);
    const uint32_t count = in->readUIntOrDefault(0);
    const uint32_t upFront = count < kReadSlotsUpFront ? count : kReadSlotsUpFront;
    loadBuffer = ParamValueArray::create(MM(), 0, 3 * upFront);
    if (!loadBuffer)
        return;
    readSlots(in, count);
    takeTrackMap(in->readObjectRefOrDefault(nullptr));
}

void Preset::readSlots(ObjectInputStream* in, uint32_t count)
{
    uint32_t read = 0;
    bool cut = false;
    for (; read < count && in->getError() == 0 && !in->atSegmentEnd(); ++read) {
        const uint32_t id = in->readUIntOrDefault(0);
        if (in->atSegmentEnd()) {
            logError("Preset.initFromStream, slot %u of paramId: %u cut short, dropped\n", unsigned(read),
                     unsigned(id));
            cut = true;
            ++read;
            break;
        }
        const ParamValue v = checkedStoredValue(in, in->readValueOrDefault(ParamValue()), id);
        const ParamValue s = checkedStoredValue(in, in->readValueOrDefault(ParamValue()), id);
        if (read >= kMaxStreamSlots) {
            if (read == kMaxStreamSlots) {
                logError("Preset.initFromStream, more than %u slots, the rest dropped\n", unsigned(kMaxStreamSlots));
                in->noteDropped();
            }
            releaseHeld(v);
            releaseHeld(s);
            continue;
        }
        loadBuffer->addInt(int32_t(id));
        loadBuffer->addValue(v);
        loadBuffer->addValue(s);
    }
    if (read < count)
        logError("Preset.initFromStream, %u slots announced but %u in the stream\n", unsigned(count), unsigned(read));
    // A slot cut short and a count the record does not hold are one damaged record, counted once.
    if (cut || read < count)
        in->noteDropped();
}

ParamValue Preset::checkedStoredValue(ObjectInputStream* in, const ParamValue& v, uint32_t id)
{
    if (!v.isObject())
        return v;
    Object* obj = v.getObject();
    if (!obj)
        return v; // an array parameter stored without its array
    ParamValueArray* array = dynamic_cast<ParamValueArray*>(obj);
    if (!array) {
        logError("Preset.initFromStream, paramId: %u holds an object that is no value array, dropped, tc: %s\n",
                 unsigned(id), ostrel_base::typeCodeText(obj->getTypeCode()).text);
        obj->release();
        in->noteDropped();
        return ParamValue();
    }
    // An array holds values, never objects; each object it holds carries the reference the
    // reader took for it.
    uint32_t bad = 0;
    for (uint32_t i = 0; i < array->getCount(); ++i) {
        const ParamValue element = array->getValue(i);
        if (!element.isObject())
            continue;
        if (bad++ < kBadEntryLines)
            logError("Preset.initFromStream, paramId: %u element %u is an object, dropped\n", unsigned(id),
                     unsigned(i));
        array->setValue(i, ParamValue());
        releaseHeld(element);
    }
    if (bad > kBadEntryLines)
        logError("Preset.initFromStream, paramId: %u dropped %u object elements in all\n", unsigned(id),
                 unsigned(bad));
    return v;
}

void Preset::takeTrackMap(Object* obj)
{
    if (!obj)
        return;
    HashMap* map = dynamic_cast<HashMap*>(obj);
    if (!map) {
        logError("Preset.initFromStream, automation track map is no map, dropped, tc: %s\n",
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return;
    }
    // The preset keeps a map of its own, laid out as one it makes itself, so a preset read
    // and written again lists its tracks in the same order; entries that are no (key, track)
    // pair of matching key are left behind.
    rtaTracks = HashMap::create(MM(), 0, kTrackMapBuckets);
    if (!rtaTracks)
        return;
    uint32_t bad = 0;
    for (HashMapEntry& e : *map) {
        Integer* key = dynamic_cast<Integer*>(e.key);
        RtaEventTrack* track = dynamic_cast<RtaEventTrack*>(e.value);
        const bool good = key && track &&
                          key->getValue() == int32_t(track->getParamId() * uint32_t(kTrackKeyStride) +
                                                     uint32_t(track->getIndex()));
        if (good) {
            rtaTracks->set(key, track);
        } else if (bad++ < kBadEntryLines) {
            logError("Preset.initFromStream, automation track entry %u of the map is bad, dropped\n",
                     unsigned(bad - 1));
        }
    }
    if (bad > kBadEntryLines)
        logError("Preset.initFromStream, dropped %u bad automation track entries in all\n", unsigned(bad));
    rebuildRtaRenderList();
}

// --- loading by the current definition ---

bool Preset::isKnownMeta(ModuleMeta* meta)
{
    if (!meta)
        return false;
    String* ref = meta->getRefStr();
    return !(ref && ref->equalsCString(kBlankRefStr));
}

void Preset::fileWasLoaded(ModuleMeta* meta)
{
    noteArrayWrite();
    if (!meta) {
        log("Preset.fileWasLoaded, MOD META IS NULL!\n");
        return;
    }
    if (!isKnownMeta(meta)) {
        // The blank definition has no parameters: placing the values by it would drop every
        // one, and saving would erase the module. They stay raw, under the stored ref string.
        String* stored = refStr;
        refStr = nullptr;
        initWithModuleMeta(meta, 1);
        if (stored) {
            releaseAndClear(refStr);
            refStr = stored;
        }
        if (loadBuffer)
            log("Preset.fileWasLoaded, unknown type %s, keeping %u stored values\n",
                refStr ? refStr->getChars() : "", unsigned(loadBuffer->getCount() / 3));
        return;
    }
    if (valuesPlaced && !loadBuffer && moduleMeta == meta) {
        log("Preset.fileWasLoaded, values already placed, kept\n");
        return;
    }
    initWithModuleMeta(meta, 1);
    placeStoredValues();
    releaseLoadBuffer();
    valuesPlaced = true;
}

void Preset::placeStoredValues()
{
    if (!loadBuffer || loadBuffer->getCount() < 3)
        return;
    const uint32_t triples = loadBuffer->getCount() / 3;
    for (uint32_t t = 0; t < triples; ++t) {
        const uint32_t id = uint32_t(loadBuffer->getValue(3 * t).getInt());
        int32_t offset = moduleMeta->getOffsetForParamId(id);
        if (offset < 0) {
            const int32_t replacement = moduleMeta->getRemappedParamId(id);
            if (replacement >= 0) {
                offset = moduleMeta->getOffsetForParamId(uint32_t(replacement));
                log("Preset.initFromStream, deprecated paramId: %d replacement: %d offset: %d pm: %p\n", int(id),
                    int(replacement), int(offset),
                    static_cast<void*>(moduleMeta->getParamMetaById(uint32_t(replacement))));
            }
        }
        if (!inSlots(offset))
            continue; // a parameter the definition no longer has
        for (uint32_t k = 1; k <= 2; ++k) {
            ParamValue stored = loadBuffer->getValue(3 * t + k);
            ParamValue* block = k == 1 ? values : snapshot;
            placeStored(block[offset], stored, id);
            // What the slot took over is no longer the load buffer's to give back.
            loadBuffer->setValue(3 * t + k, stored);
        }
    }
}

// Puts one stored value into its slot. On return `stored` is integer 0 when the slot took over
// the reference it carried, and unchanged otherwise.
void Preset::placeStored(ParamValue& slot, ParamValue& stored, uint32_t id)
{
    if (slot.isObject() && !stored.isObject())
        return; // an array parameter stored as a plain value by an older definition keeps its defaults
    if (!stored.isObject()) {
        slot = stored;
        return;
    }
    // An array replaces the default array of an array parameter, and a plain parameter takes
    // it as its value until fixPMParam turns it back into element 0.
    ParamValueArray* array = arrayIn(stored);
    bool taken = true;
    if (array && alreadyPlaced(array)) {
        // Two slots never share one array: the values and the snapshot change apart.
        log("Preset.fileWasLoaded, paramId: %u array stored twice, copied\n", unsigned(id));
        Object* copy = array->cloneWithMemoryManager(MM());
        if (copy)
            copy->retain();
        array = static_cast<ParamValueArray*>(copy);
        taken = false;
    }
    Object* old = slot.getObject();
    slot = ParamValue::fromObject(array);
    if (old)
        old->release();
    if (taken)
        stored = ParamValue();
}

bool Preset::alreadyPlaced(Object* array) const
{
    for (uint32_t i = 0; i < valueCount; ++i) {
        if (values[i].getObject() == array || snapshot[i].getObject() == array)
            return true;
    }
    return false;
}

void Preset::releaseLoadBuffer()
{
    if (!loadBuffer)
        return;
    loadBuffer->releaseObjectValues();
    releaseAndClear(loadBuffer);
}

// --- renumbered modules ---

void Preset::remapEids(Domain* domain, uint32_t scope, HashMap* map)
{
    noteArrayWrite();
    if (!map)
        return;
    EntityId base;
    base.domain = uint16_t(domain ? domain->getDomainId() : getDomainId());
    base.scope = uint16_t(scope);
    base.type = kModuleEntityType;
    EntityRef* key = EntityRef::create(MM(), 0, base);
    if (!key)
        return;
    if (loadBuffer) {
        // Raw values of an unknown type: port references are known by their kind.
        const uint32_t triples = loadBuffer->getCount() / 3;
        for (uint32_t t = 0; t < triples; ++t) {
            const uint32_t id = uint32_t(loadBuffer->getValue(3 * t).getInt());
            for (uint32_t k = 1; k <= 2; ++k) {
                ParamValue v = loadBuffer->getValue(3 * t + k);
                remapValue(v, id, id != kTargetModuleParamId, key, map);
                loadBuffer->setValue(3 * t + k, v);
            }
        }
    } else {
        const uint32_t n = moduleMeta ? moduleMeta->getParamCount() : 0;
        for (uint32_t i = 0; i < n; ++i) {
            ParamMeta* pm = moduleMeta->getParamMetaAt(i);
            if (!pm || !inSlots(pm->getOffset()))
                continue;
            const bool portRef = pm->isPortRef();
            if (!portRef && pm->getParamId() != kTargetModuleParamId)
                continue;
            remapValue(values[pm->getOffset()], pm->getParamId(), portRef, key, map);
            remapValue(snapshot[pm->getOffset()], pm->getParamId(), portRef, key, map);
        }
    }
    key->release();
}

void Preset::remapValue(ParamValue& v, uint32_t id, bool portRef, EntityRef* key, HashMap* map)
{
    if (ParamValueArray* array = arrayIn(v)) {
        for (uint32_t i = 0; i < array->getCount(); ++i) {
            ParamValue element = array->getValue(i);
            if (remapElement(element, id, portRef, true, key, map))
                array->setValue(i, element);
        }
        return;
    }
    if (!v.isObject())
        remapElement(v, id, portRef, false, key, map);
}

bool Preset::remapElement(ParamValue& e, uint32_t id, bool portRef, bool inArray, EntityRef* key, HashMap* map)
{
    if (portRef) {
        if (!e.isPortRef())
            return false;
        const int32_t old = e.getModuleId();
        log("Preset.remapEids, modId: %d\n", int(old));
        int32_t mapped = 0;
        // Numbers of 0 and below are an empty reference or a patchbay's own port.
        if (old <= 0 || !mapModule(old, key, map, &mapped))
            return false;
        log("Preset, map old modId: %d to %d\n", int(old), int(mapped));
        log(" ... port ref: %d.%d.%d.%d\n", int(e.getPortType()), int(e.getPortMode()), int(e.getPortIndex()),
            int(mapped));
        e.setPortRef(e.getPortType(), e.getPortMode(), e.getPortIndex(), int16_t(mapped));
        return true;
    }
    if (id != kTargetModuleParamId || e.isPortRef() || e.isObject())
        return false;
    const int32_t old = e.asInt();
    int32_t mapped = 0;
    if (old >= 1 && old <= kMaxTargetModule && mapModule(old, key, map, &mapped)) {
        e = ParamValue::fromInt(mapped);
        return true;
    }
    // An element without a mapping keeps its number; a plain target without one names none.
    if (inArray)
        return false;
    e = ParamValue::fromInt(0);
    return true;
}

bool Preset::mapModule(int32_t oldNumber, EntityRef* key, HashMap* map, int32_t* newNumber)
{
    EntityId id = key->getEntityId();
    id.id = uint16_t(oldNumber);
    key->setEntityId(id);
    EntityRef* mapped = dynamic_cast<EntityRef*>(map->get(key));
    if (!mapped) {
        logError("Preset, no mapping for old eid: %d.%d.%d.%d\n", int(id.domain), int(id.scope), int(id.type),
                 int(id.id));
        return false;
    }
    const uint16_t number = mapped->getEntityId().id;
    // Port references carry the module number in 16 signed bits; above that it would read
    // as a patchbay's port.
    if (number > INT16_MAX) {
        logError("Preset.remapEids, new modId: %d does not fit a port reference\n", int(number));
        return false;
    }
    *newNumber = number;
    return true;
}

} // namespace ostrel_model
