/*
 * Builds composite module definitions, copies them between memory managers and moves them through
 * object streams. While a definition is built, exportParam clones a sub-module parameter under a
 * new id and addMapping records where it came from; addExportedParamsTo later hands clones of
 * those parameters to a module type. Both stream directions follow one fixed field order, and on
 * reading, the take methods copy only entries of the expected class into fresh containers before
 * these replace the empty ones from init. Lookups by id write into a shared Integer key, so even a
 * getter changes state.
 */
#include "model/framework/CompModMeta.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueContainers.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Null stays null, so passing a null text to a setter clears that name; an empty text is not null
// and still makes a String. The String* result also steers the text setters to their String*
// overload instead of back into themselves.
String* compModMetaTextOrNull(MemoryManager* mm, const char* text) { return text ? String::create(mm, text) : nullptr; }

// An autoreleased copy of `obj` in `mm`, or null.
template <class T>
T* copyIn(T* obj, MemoryManager* mm)
{
    // The cast is unchecked: it relies on cloneWithMemoryManager returning an object of the same
    // class as the original. A clone that fails comes back as null, just like a null original.
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}


// The smaller of the two: with a cap of 65536, a list of 70000 gives 65536 and a list of 12 gives
// 12.
uint32_t cappedCount(uint32_t n, uint32_t cap) { return n < cap ? n : cap; }

} // namespace

// ===== CompParamMapping =====

CompParamMapping* CompParamMapping::create(MemoryManager* mm, uint32_t compParamId, uint32_t subId,
                                           uint32_t subParamId)
{
    // The arguments put subId before subParamId, while the fields are declared the other way
    // round. All three ids are uint32_t, so swapped arguments compile without complaint.
    CompParamMapping* mapping = ostrel_base::create<CompParamMapping>(mm);
    if (!mapping)
        return nullptr;
    mapping->compParamId = compParamId;
    mapping->subId = subId;
    mapping->subParamId = subParamId;
    return mapping;
}

// subModule is only borrowed, which is why this class has no deInit to release it.
void CompParamMapping::init(uint32_t autorelease)
{
    Object::init(autorelease);
    compParamId = subParamId = subId = 0;
    subModule = nullptr;
}

Object* CompParamMapping::clone() { return cloneWithMemoryManager(MM()); }

Object* CompParamMapping::cloneWithMemoryManager(MemoryManager* mm)
{
    // Going through create copies the ids alone; init has already set the copy's subModule to
    // null, so the copy must be resolved anew.
    return create(mm, compParamId, subId, subParamId);
}

void CompParamMapping::print() { outPrintf("CompParamMapping[]"); }

void CompParamMapping::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The segment size covers the header and three 4-byte ids, 8 + 12 = 20. A further field needs
    // a larger kSegmentSize and a matching read in initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(compParamId);
    out->writeUInt(subId);
    out->writeUInt(subParamId);
}

void CompParamMapping::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // This has to come first: the Object level runs init, which would wipe ids read before it.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    compParamId = in->readUIntOrDefault(0);
    subId = in->readUIntOrDefault(0);
    subParamId = in->readUIntOrDefault(0);
    subModule = nullptr;
}

// ===== SubModMeta =====

SubModMeta* SubModMeta::create(MemoryManager* mm, const char* name, const char* refStr, uint32_t subId)
{
    SubModMeta* entry = ostrel_base::create<SubModMeta>(mm);
    if (!entry)
        return nullptr;
    entry->setName(name);
    entry->setRefStr(refStr);
    entry->subId = subId;
    return entry;
}

// The pointers are overwritten without a release, so init is meant for an object that holds
// nothing yet. The second argument 0 asks for a key and a map that are not autoreleased: the entry
// owns them from here on and deInit gives them up.
void SubModMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    name = refStr = nullptr;
    lookupKey = Integer::create(MM(), 0, 0);
    paramValues = HashMap::create(MM(), 0, kParamValueBuckets);
    extraWord = 0;
    subId = 0;
}

// The entry's own references go first and the Object level last, the reverse of init.
void SubModMeta::deInit()
{
    releaseAndClear(name);
    releaseAndClear(refStr);
    releaseAndClear(lookupKey);
    releaseAndClear(paramValues);
    Object::deInit();
}

void SubModMeta::setName(String* s) { assignRetained(name, s); }
void SubModMeta::setName(const char* text) { setName(compModMetaTextOrNull(MM(), text)); }
void SubModMeta::setRefStr(String* s) { assignRetained(refStr, s); }
void SubModMeta::setRefStr(const char* text) { setRefStr(compModMetaTextOrNull(MM(), text)); }

// A missing parameter, a value that is not a ParamValueRef and a stored integer 0 all give the
// same answer. A caller that has to tell them apart must look in getParamValues itself.
ParamValue SubModMeta::getParamValue(uint32_t paramId)
{
    if (!paramValues || !lookupKey)
        return ParamValue::fromInt(0);
    // Reusing one key spares an allocation per lookup, but makes the call unfit for two threads at
    // once. The key must never be stored in a map, since the next lookup changes its value.
    lookupKey->setValue(int32_t(paramId));
    auto* value = dynamic_cast<ParamValueRef*>(paramValues->get(lookupKey));
    return value ? value->getValue() : ParamValue::fromInt(0);
}

Object* SubModMeta::clone() { return cloneWithMemoryManager(MM()); }

Object* SubModMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    // The copy starts with its own lookup key and an empty value map from init, so neither is
    // shared with the original.
    SubModMeta* copy = ostrel_base::create<SubModMeta>(mm);
    if (!copy)
        return nullptr;
    copy->setName(copyIn(name, mm));
    copy->setRefStr(copyIn(refStr, mm));
    copy->subId = subId;
    copy->extraWord = extraWord;
    // If there is no map to clone, the copy keeps the empty one from init. Otherwise
    // assignRetained takes a reference to the clone and releases that empty map.
    if (HashMap* values = copyIn(paramValues, mm))
        assignRetained(copy->paramValues, values);
    return copy;
}

void SubModMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    Object* const held[] = {name, refStr, lookupKey, paramValues};
    for (Object* obj : held)
        visitor->visit(obj, arg);
}

void SubModMeta::print() { outPrintf("SubModMeta[]"); }

// Counts the same three objects that writeReferencedObjects writes, and the two must stay in step.
// The lookup key is left out of both because init makes a new one when the entry is read.
uint32_t SubModMeta::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(refStr) + totalStreamSizeOf(paramValues);
}

void SubModMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
    out->writeObject(refStr);
    out->writeObject(paramValues);
}

// initFromStream reads these fields back by position, so the order here is part of the format.
// Three references and two words make up the 20 bytes after the 8-byte header.
void SubModMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(refStr);
    out->writeObjectRef(paramValues);
    out->writeUInt(extraWord);
    out->writeUInt(subId);
}

void SubModMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Object level runs init: a fresh key and an empty value map.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    setName(String::cast(in->readObjectRefOrDefault(nullptr)));
    // refStr is set before the parameter values are taken over, because takeParamValues names it
    // in its log lines.
    setRefStr(String::cast(in->readObjectRefOrDefault(nullptr)));
    takeParamValues(in->readObjectRefOrDefault(nullptr));
    extraWord = in->readUIntOrDefault(0);
    subId = in->readUIntOrDefault(0);
}

// Filters a map that was read into a new one and swaps that in. When the object is null or no
// HashMap, the method leaves the empty map from init in place.
void SubModMeta::takeParamValues(Object* obj)
{
    HashMap* read = HashMap::cast(obj);
    if (!read)
        return;
    // Only Integer ids with boxed values would be found by getParamValue: the rest goes.
    HashMap* kept = HashMap::create(MM(), 0, kParamValueBuckets);
    uint32_t taken = 0;
    for (HashMapEntry& e : *read) {
        // dynamic_cast gives null for a null pointer as well as for a wrong class, so one test
        // covers holes and foreign entries.
        if (!dynamic_cast<Integer*>(e.key) || !dynamic_cast<ParamValueRef*>(e.value)) {
            logError("SubModMeta.initFromStream, skipping a parameter value that is not an Integer id with a "
                     "ParamValueRef, ref: %s\n",
                     textOf(refStr));
            continue;
        }
        // Only entries that passed the class check are counted. The 65536th is still stored; the
        // 65537th raises the count past the limit, is logged and ends the loop. Which entries are
        // dropped depends on the map's iteration order.
        if (++taken > CompModMeta::kMaxStreamEntries) {
            logError("SubModMeta.initFromStream, more than %u parameter values, the rest dropped, ref: %s\n",
                     unsigned(CompModMeta::kMaxStreamEntries), textOf(refStr));
            break;
        }
        kept->set(e.key, e.value);
    }
    // kept was created with autorelease 0, so its one reference moves straight into the field.
    // Retaining it here as well would leave a reference that deInit never gives back.
    releaseAndClear(paramValues);
    paramValues = kept;
}

// ===== CompModMeta =====

CompModMeta* CompModMeta::create(MemoryManager* mm, const char* shortName, const char* refStr)
{
    CompModMeta* meta = ostrel_base::create<CompModMeta>(mm);
    if (!meta)
        return nullptr;
    meta->setShortName(shortName);
    meta->setRefStr(refStr);
    return meta;
}

// As in SubModMeta, the containers and the key are created with autorelease 0 and belong to the
// definition until a setter replaces them or deInit releases them. The five names start out null.
void CompModMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    shortName = name = refStr = protoName = ctlrClassName = nullptr;
    subModMetas = ArrayList::create(MM(), 0, kSubModCapacity);
    exportedParams = ArrayList::create(MM(), 0, kExportedCapacity);
    paramMappings = HashMap::create(MM(), 0, kMapBuckets);
    extraObjects = HashMap::create(MM(), 0, kMapBuckets);
    lookupKey = Integer::create(MM(), 0, 0);
    extraWord = 0;
}

void CompModMeta::deInit()
{
    releaseAndClear(shortName);
    releaseAndClear(name);
    releaseAndClear(refStr);
    releaseAndClear(protoName);
    releaseAndClear(ctlrClassName);
    releaseAndClear(subModMetas);
    releaseAndClear(exportedParams);
    releaseAndClear(paramMappings);
    releaseAndClear(extraObjects);
    releaseAndClear(lookupKey);
    Object::deInit();
}

const char* CompModMeta::refText() const { return textOf(refStr); }

// --- names and containers ---

void CompModMeta::setShortName(String* s) { assignRetained(shortName, s); }
void CompModMeta::setShortName(const char* text) { setShortName(compModMetaTextOrNull(MM(), text)); }
void CompModMeta::setName(String* s) { assignRetained(name, s); }
void CompModMeta::setName(const char* text) { setName(compModMetaTextOrNull(MM(), text)); }
void CompModMeta::setRefStr(String* s) { assignRetained(refStr, s); }
void CompModMeta::setRefStr(const char* text) { setRefStr(compModMetaTextOrNull(MM(), text)); }
void CompModMeta::setProtoName(String* s) { assignRetained(protoName, s); }
void CompModMeta::setProtoName(const char* text) { setProtoName(compModMetaTextOrNull(MM(), text)); }
void CompModMeta::setCtlrClassName(String* s) { assignRetained(ctlrClassName, s); }
void CompModMeta::setCtlrClassName(const char* text) { setCtlrClassName(compModMetaTextOrNull(MM(), text)); }
// The container setters accept null and do not look at the entries. That is why the methods using
// these containers test for a missing one and check the class of what they take out.
void CompModMeta::setSubModMetas(ArrayList* list) { assignRetained(subModMetas, list); }
void CompModMeta::setExportedParams(ArrayList* list) { assignRetained(exportedParams, list); }
void CompModMeta::setParamMappings(HashMap* map) { assignRetained(paramMappings, map); }
void CompModMeta::setExtraObjects(HashMap* map) { assignRetained(extraObjects, map); }

// --- building ---

void CompModMeta::addSubModMeta(SubModMeta* entry)
{
    if (!entry || !subModMetas) {
        logError("CompModMeta.addSubModMeta, no entry or no list, ref: %s\n", refText());
        return;
    }
    subModMetas->add(entry);
}

void CompModMeta::addExportedParamMeta(ParamMeta* param)
{
    if (!param || !exportedParams) {
        logError("CompModMeta.addExportedParamMeta, no parameter or no list, ref: %s\n", refText());
        return;
    }
    exportedParams->add(param);
}

// For example, exportParam(5, 2, meta, 1) adds a clone of the sub-module type's parameter 2 under
// id 5 and the mapping 5 to sub id 1, parameter 2. The subId is taken as given and not looked up
// in subModMetas.
void CompModMeta::exportParam(uint32_t newParamId, uint32_t subParamId, ModuleMeta* subModuleMeta, uint32_t subId)
{
    ParamMeta* source = subModuleMeta ? subModuleMeta->getParamMetaById(subParamId) : nullptr;
    if (!source) {
        // A mapping to a parameter nobody defines would forward changes into nothing.
        logError("CompModMeta.exportParam, sub-module type %s has no parameter %u, nothing exported, ref: %s\n",
                 subModuleMeta ? subModuleMeta->getRefCStr() : "(none)", unsigned(subParamId), refText());
        return;
    }
    // The clone is needed because the next steps change the id and the flags; done on source, they
    // would alter the sub-module type's own definition.
    ParamMeta* copy = source->cloneWithMemoryManager(MM());
    if (!copy)
        return;
    copy->setParamId(newParamId);
    // The flag is added with an OR, so the flags the parameter had in its sub-module type are
    // kept.
    copy->setFlags(copy->getFlags() | kFlagFromSubModule);
    addExportedParamMeta(copy);
    // Note the argument order: addMapping takes subId before subParamId, exportParam the other way
    // round.
    addMapping(newParamId, subId, subParamId);
}

// After addMapping(7, 1, 3) and addMapping(7, 2, 4), one list under key 7 holds both mappings: the
// first call makes the list, the second finds it. Duplicates are not filtered, so the same three
// ids given twice stand in the list twice.
void CompModMeta::addMapping(uint32_t compParamId, uint32_t subId, uint32_t subParamId)
{
    CompParamMapping* mapping = CompParamMapping::create(MM(), compParamId, subId, subParamId);
    if (!mapping || !paramMappings)
        return;
    ArrayList* list = getMappings(compParamId);
    if (!list) {
        list = ArrayList::create(MM(), kMappingListCapacity);
        // The map gets an Integer of its own; storing lookupKey would change the stored key at the
        // next lookup. An id above 2147483647 turns negative in the cast, but getMappings casts
        // the same way and still finds it.
        paramMappings->set(Integer::create(MM(), int32_t(compParamId)), list);
    }
    list->add(mapping);
}

// Returns the list held in the map, not a copy, so changes to it change the definition. A value
// that is not an ArrayList also reads as null, and addMapping then puts a new list under that id.
ArrayList* CompModMeta::getMappings(uint32_t compParamId)
{
    if (!paramMappings || !lookupKey)
        return nullptr;
    lookupKey->setValue(int32_t(compParamId));
    return dynamic_cast<ArrayList*>(paramMappings->get(lookupKey));
}

void CompModMeta::setExtraObject(int32_t key, Object* object)
{
    if (extraObjects)
        extraObjects->set(Integer::create(MM(), key), object);
}

// The definition itself stays unchanged, so it can supply several module types in turn. The clones
// are made in the memory manager of the receiving type, not in the definition's own.
void CompModMeta::addExportedParamsTo(ModuleMeta* moduleMeta)
{
    if (!moduleMeta || !exportedParams)
        return;
    // Each type keeps its own definitions: a type re-finalises the parameters it holds.
    for (uint32_t i = 0; i < exportedParams->size(); ++i)
        if (ParamMeta* param = dynamic_cast<ParamMeta*>(exportedParams->get(i)))
            moduleMeta->addParamMeta(param->cloneWithMemoryManager(moduleMeta->MM()));
}

// --- Object operations ---

Object* CompModMeta::clone() { return cloneWithMemoryManager(MM()); }

Object* CompModMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    CompModMeta* copy = ostrel_base::create<CompModMeta>(mm);
    if (!copy)
        return nullptr;
    copy->setShortName(copyIn(shortName, mm));
    copy->setName(copyIn(name, mm));
    copy->setRefStr(copyIn(refStr, mm));
    copy->setProtoName(copyIn(protoName, mm));
    copy->setCtlrClassName(copyIn(ctlrClassName, mm));
    // A null container does not carry over: the copy keeps the empty one from init, so clones can
    // be added to even where the original had no list or map.
    if (ArrayList* list = copyIn(subModMetas, mm))
        copy->setSubModMetas(list);
    if (ArrayList* list = copyIn(exportedParams, mm))
        copy->setExportedParams(list);
    if (HashMap* map = copyIn(paramMappings, mm))
        copy->setParamMappings(map);
    if (HashMap* map = copyIn(extraObjects, mm))
        copy->setExtraObjects(map);
    copy->extraWord = extraWord;
    return copy;
}

void CompModMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    Object* const held[] = {shortName, name, refStr, protoName, ctlrClassName, subModMetas, exportedParams,
                            paramMappings, extraObjects};
    for (Object* obj : held)
        visitor->visit(obj, arg);
}

void CompModMeta::print() { outPrintf("CompModMeta[]"); }

// --- stream form ---

uint32_t CompModMeta::totalStreamSize()
{
    // The same nine objects in the same order appear in writeReferencedObjects and writeToStream.
    // A new referenced member must be added to all three, to initFromStream and to kSegmentSize.
    // lookupKey is scratch and is not among them.
    Object* const written[] = {shortName, name, refStr, protoName, ctlrClassName, subModMetas, exportedParams,
                               paramMappings, extraObjects};
    uint32_t total = streamSize();
    for (Object* obj : written)
        total += totalStreamSizeOf(obj);
    return total;
}

void CompModMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    Object* const written[] = {shortName, name, refStr, protoName, ctlrClassName, subModMetas, exportedParams,
                               paramMappings, extraObjects};
    for (Object* obj : written)
        out->writeObject(obj);
}

// Writes references only; the objects themselves go out through writeReferencedObjects. Nine
// 4-byte references and extraWord make 40 bytes after the 8-byte header.
void CompModMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    Object* const written[] = {shortName, name, refStr, protoName, ctlrClassName, subModMetas, exportedParams,
                               paramMappings, extraObjects};
    for (Object* obj : written)
        out->writeObjectRef(obj);
    out->writeUInt(extraWord);
}

void CompModMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Object level runs init: fresh empty containers that what was read replaces.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    setShortName(String::cast(in->readObjectRefOrDefault(nullptr)));
    setName(String::cast(in->readObjectRefOrDefault(nullptr)));
    // Besides matching the written order, this puts refStr in place before the take methods run,
    // since their log lines print it.
    setRefStr(String::cast(in->readObjectRefOrDefault(nullptr)));
    setProtoName(String::cast(in->readObjectRefOrDefault(nullptr)));
    setCtlrClassName(String::cast(in->readObjectRefOrDefault(nullptr)));
    takeSubModMetas(in->readObjectRefOrDefault(nullptr));
    takeExportedParams(in->readObjectRefOrDefault(nullptr));
    takeParamMappings(in->readObjectRefOrDefault(nullptr));
    takeExtraObjects(in->readObjectRefOrDefault(nullptr));
    extraWord = in->readUIntOrDefault(0);
}

void CompModMeta::takeSubModMetas(Object* obj)
{
    ArrayList* read = ArrayList::cast(obj);
    if (!read)
        return;
    ArrayList* kept = ArrayList::create(MM(), kSubModCapacity);
    // The cap applies to positions in the list read, before any entry is checked. Of 65540 entries
    // the last four are dropped, and skipped entries among the first 65536 are not made up for by
    // later ones.
    const uint32_t n = cappedCount(read->size(), kMaxStreamEntries);
    if (n < read->size())
        logError("CompModMeta.initFromStream, %u sub-module entries, keeping the first %u, ref: %s\n",
                 unsigned(read->size()), unsigned(n), refText());
    for (uint32_t i = 0; i < n; ++i) {
        // Skipping closes the gap: a list of entry, hole, entry is kept as two entries, and the
        // third moves from index 2 to index 1. The log gives the index in the list read.
        SubModMeta* entry = dynamic_cast<SubModMeta*>(read->get(i));
        if (!entry) {
            logError("CompModMeta.initFromStream, skipping sub-module entry %u: not a SubModMeta, ref: %s\n",
                     unsigned(i), refText());
            continue;
        }
        kept->add(entry);
    }
    // kept is autoreleased, so it goes in through the setter, which retains it and releases the
    // empty list from init.
    setSubModMetas(kept);
}

// Works like takeSubModMetas: the cap counts positions read, the order of the kept definitions
// stays, and addExportedParamsTo later adds them in that order.
void CompModMeta::takeExportedParams(Object* obj)
{
    ArrayList* read = ArrayList::cast(obj);
    if (!read)
        return;
    ArrayList* kept = ArrayList::create(MM(), kExportedCapacity);
    const uint32_t n = cappedCount(read->size(), kMaxStreamEntries);
    if (n < read->size())
        logError("CompModMeta.initFromStream, %u exported parameters, keeping the first %u, ref: %s\n",
                 unsigned(read->size()), unsigned(n), refText());
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* param = dynamic_cast<ParamMeta*>(read->get(i));
        if (!param) {
            logError("CompModMeta.initFromStream, skipping exported parameter %u: not a ParamMeta, ref: %s\n",
                     unsigned(i), refText());
            continue;
        }
        kept->add(param);
    }
    setExportedParams(kept);
}

// The key serves only the log lines.
ArrayList* CompModMeta::checkedMappingList(Object* obj, int32_t key)
{
    ArrayList* read = dynamic_cast<ArrayList*>(obj);
    if (!read) {
        logError("CompModMeta.initFromStream, skipping the mappings of parameter %d: not an ArrayList, ref: %s\n",
                 int(key), refText());
        return nullptr;
    }
    ArrayList* kept = ArrayList::create(MM(), kMappingListCapacity);
    const uint32_t n = cappedCount(read->size(), kMaxStreamEntries);
    for (uint32_t i = 0; i < n; ++i) {
        CompParamMapping* mapping = dynamic_cast<CompParamMapping*>(read->get(i));
        if (!mapping) {
            logError("CompModMeta.initFromStream, skipping mapping %u of parameter %d: not a CompParamMapping, "
                     "ref: %s\n",
                     unsigned(i), int(key), refText());
            continue;
        }
        kept->add(mapping);
    }
    // Null for an empty result keeps the list out of the map, so getMappings answers null for that
    // parameter, the same as for one that never had a mapping.
    return kept->size() ? kept : nullptr;
}

void CompModMeta::takeParamMappings(Object* obj)
{
    HashMap* read = HashMap::cast(obj);
    if (!read)
        return;
    HashMap* kept = HashMap::create(MM(), kMapBuckets);
    uint32_t taken = 0;
    for (HashMapEntry& e : *read) {
        Integer* key = dynamic_cast<Integer*>(e.key);
        if (!key) {
            logError("CompModMeta.initFromStream, skipping a mapping list whose key is not an Integer, ref: %s\n",
                     refText());
            continue;
        }
        // The list is checked before it is counted, so lists that end up empty do not use up the
        // limit of 65536.
        ArrayList* list = checkedMappingList(e.value, key->getValue());
        if (!list)
            continue;
        if (++taken > kMaxStreamEntries) {
            logError("CompModMeta.initFromStream, more than %u mapping lists, the rest dropped, ref: %s\n",
                     unsigned(kMaxStreamEntries), refText());
            break;
        }
        kept->set(key, list);
    }
    setParamMappings(kept);
}

// Only the keys are checked here. The values may be of any class, so whoever takes one from
// getExtraObjects must check its type.
void CompModMeta::takeExtraObjects(Object* obj)
{
    HashMap* read = HashMap::cast(obj);
    if (!read)
        return;
    HashMap* kept = HashMap::create(MM(), kMapBuckets);
    uint32_t taken = 0;
    for (HashMapEntry& e : *read) {
        if (!dynamic_cast<Integer*>(e.key)) {
            logError("CompModMeta.initFromStream, skipping an extra object whose key is not an Integer, ref: %s\n",
                     refText());
            continue;
        }
        if (++taken > kMaxStreamEntries) {
            logError("CompModMeta.initFromStream, more than %u extra objects, the rest dropped, ref: %s\n",
                     unsigned(kMaxStreamEntries), refText());
            break;
        }
        kept->set(e.key, e.value);
    }
    setExtraObjects(kept);
}

} // namespace ostrel_model
