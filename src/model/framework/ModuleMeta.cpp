/*
 * Builds, indexes, copies and streams the definition of one module type. Parameters and ports are
 * collected first; finalize then numbers the stored parameters and derives the id map, the sorted
 * id array, the stored-parameter table and the randomizable pairs from the parameter list. Lookups
 * by id go to the sorted array and fall back to the map when that array could not be made. A
 * change to the parameter list has to be followed by another finalize, because the arrays hold
 * plain pointers to its entries. Cloning and reading from a stream rebuild these derived
 * structures instead of copying them.
 */
#include "model/framework/ModuleMeta.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/PortMeta.h"

#include <algorithm>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A retained copy of `s` in `mm`, or null.
String* ownedCopy(String* s, MemoryManager* mm)
{
    if (!s)
        return nullptr;
    Object* copy = s->cloneWithMemoryManager(mm);
    // The retain gives the caller a reference of its own, so the result can be stored straight
    // into a member that deInit releases later.
    if (copy)
        copy->retain();
    return static_cast<String*>(copy);
}

uint32_t totalOf(Object* obj) { return obj ? obj->totalStreamSize() : 0; }

// Map keys for lookups live on the caller's stack: a finalised meta is read by modules of
// several domains at once, and one shared key object would be rewritten under their feet.
class LookupKey {
public:
    // The id goes through the same int32_t conversion as in ownedInteger. An id of 0x80000000 or
    // more becomes the same negative value on both sides and is still found.
    explicit LookupKey(uint32_t id) { key.setValue(int32_t(id)); }
    Object* get() { return &key; }

private:
    Integer key;
};

// A new Integer owned by the caller.
Integer* ownedInteger(MemoryManager* mm, uint32_t v) { return Integer::create(mm, 0, int32_t(v)); }

} // namespace

// --- creation ---

ModuleMeta* ModuleMeta::create(MemoryManager* mm) { return ostrel_base::create<ModuleMeta>(mm); }

ModuleMeta* ModuleMeta::cast(Object* o)
{
    if (!o)
        return nullptr;
    // Tried first so that subclasses answering a type code of their own are accepted too; only a
    // real mismatch gets as far as objectCast.
    if (ModuleMeta* meta = dynamic_cast<ModuleMeta*>(o))
        return meta;
    return objectCast<ModuleMeta>(o); // logs the mismatch
}

// Sets the members without releasing what they held, so it is meant for a fresh object. Both
// create and the Object level of initFromStream come through here before anything is filled in.
void ModuleMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    name = shortName = refStr = protoName = ctlrClassName = nullptr;
    routingProtoName = routingCtlrClassName = nullptr;
    // The 0 asks for an object that is not autoreleased, as in ownedInteger: the meta owns the
    // reference and deInit gives it back.
    paramList = ArrayList::create(MM(), 0, kParamListCapacity);
    portList = nullptr;
    remap = nullptr;
    numStoredValues = 0;
    paramMap = HashMap::create(MM(), 0, kParamMapBuckets);
    compModMeta = nullptr;
    randomizable = nullptr;
    flags = 0;
}

void ModuleMeta::deInit()
{
    releaseAndClear(name);
    releaseAndClear(shortName);
    releaseAndClear(refStr);
    releaseAndClear(protoName);
    releaseAndClear(ctlrClassName);
    releaseAndClear(routingProtoName);
    releaseAndClear(routingCtlrClassName);
    releaseAndClear(paramList);
    releaseAndClear(portList);
    releaseAndClear(compModMeta);
    releaseAndClear(randomizable);
    releaseAndClear(remap);
    // The two arrays hold uncounted pointers. Freeing them after the parameter list is gone is
    // fine because only the blocks are returned and no entry is looked at. It has to happen before
    // Object::deInit, while MM() can still be asked for the memory manager.
    freeParamsById();
    freeStoredParams();
    releaseAndClear(paramMap);
    Object::deInit();
}

// --- names and fields ---

void ModuleMeta::setNames(MemoryManager* mm, const Names& names)
{
    // A null text is handed to the setter as null, so calling setNames again replaces the whole
    // set and clears the names whose entry is null.
    auto text = [mm](const char* c) { return c ? String::create(mm, c) : nullptr; };
    setName(text(names.name));
    setShortName(text(names.shortName));
    setRefStr(text(names.refStr));
    setProtoName(text(names.protoName));
    setCtlrClassName(text(names.ctlrClassName));
    setRoutingProtoName(text(names.routingProtoName));
    setRoutingCtlrClassName(text(names.routingCtlrClassName));
}

void ModuleMeta::setName(String* s) { assignRetained(name, s); }
void ModuleMeta::setShortName(String* s) { assignRetained(shortName, s); }
void ModuleMeta::setRefStr(String* s) { assignRetained(refStr, s); }
void ModuleMeta::setProtoName(String* s) { assignRetained(protoName, s); }
void ModuleMeta::setCtlrClassName(String* s) { assignRetained(ctlrClassName, s); }
void ModuleMeta::setRoutingProtoName(String* s) { assignRetained(routingProtoName, s); }
void ModuleMeta::setRoutingCtlrClassName(String* s) { assignRetained(routingCtlrClassName, s); }
void ModuleMeta::setCompModMeta(Object* meta) { assignRetained(compModMeta, meta); }

String* ModuleMeta::copyName() { return name ? static_cast<String*>(name->clone()) : nullptr; }

const char* ModuleMeta::getNameCStr() const { return name ? name->getChars() : nullptr; }

// The result goes straight into %s arguments, where a null pointer would be undefined behaviour.
const char* ModuleMeta::getRefCStr() const { return refStr ? refStr->getChars() : ""; }

// --- ports ---

void ModuleMeta::initPortMetaList(uint32_t capacity)
{
    // The new list is made before the old one is let go. If creation fails, portList ends up null,
    // which the port methods read as no ports.
    ArrayList* list = ArrayList::create(MM(), 0, capacity);
    releaseAndClear(portList);
    portList = list;
}

void ModuleMeta::addPortMeta(PortMeta* port)
{
    if (!port) {
        logError("ModuleMeta.addPortMeta, no port meta, refStr: %s\n", getRefCStr());
        return;
    }
    if (!portList)
        initPortMetaList(0);
    // Checked again because initPortMetaList can leave the list null when there is no memory.
    if (portList)
        portList->add(port);
}

PortMeta* ModuleMeta::getPortMetaById(uint32_t portId) const
{
    const uint32_t n = portList ? portList->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The list can be reached through getPortMetaList, so entries are checked by class; a hole
        // or a foreign object is passed over.
        PortMeta* port = dynamic_cast<PortMeta*>(portList->get(i));
        if (port && port->getPortId() == portId)
            return port;
    }
    return nullptr;
}

uint32_t ModuleMeta::countPorts(uint32_t type, uint32_t direction) const
{
    uint32_t found = 0;
    const uint32_t n = portList ? portList->size() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        PortMeta* port = dynamic_cast<PortMeta*>(portList->get(i));
        if (port && port->getType() == type && port->getDirection() == direction)
            ++found;
    }
    return found;
}

// --- parameters ---

void ModuleMeta::addParamMeta(ParamMeta* param)
{
    if (!param) {
        logError("ModuleMeta.addParamMeta, no param meta, refStr: %s\n", getRefCStr());
        return;
    }
    if (paramList)
        paramList->add(param);
}

uint32_t ModuleMeta::getParamCount() const { return paramList ? paramList->size() : 0; }

ParamMeta* ModuleMeta::getParamMetaAt(uint32_t index) const
{
    // The list is open to its users; an entry of another class is no parameter. Modules ask
    // this for ranges every cycle: an entry answering the class's own code is taken without
    // the run-time cast, which only subclasses with codes of their own and strangers need.
    Object* entry = paramList ? paramList->get(index) : nullptr;
    if (entry && entry->getTypeCode() == ParamMeta::kTypeCode)
        return static_cast<ParamMeta*>(entry);
    return dynamic_cast<ParamMeta*>(entry);
}

// Walks the list once to fill the map and number the stored parameters, then builds the arrays
// from the result. With a list of stored id 7, stored id 9 and unstored id 4, the offsets become
// 0, 1 and -1 and numStoredValues is 2. It can be run repeatedly, since each derived structure is
// replaced and not added to.
void ModuleMeta::finalize()
{
    // Emptied first so that ids of parameters removed since the last run are no longer found.
    if (paramMap)
        paramMap->releaseAll();
    uint32_t k = 0;
    const uint32_t n = getParamCount();
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* param = getParamMetaAt(i);
        if (!param) {
            logError("ModuleMeta.finalize, entry %u is not a ParamMeta, refStr: %s\n", unsigned(i), getRefCStr());
            continue;
        }
        if (paramMap) {
            Integer* key = ownedInteger(MM(), param->getParamId());
            if (key) {
                // The map keeps its own reference to the key, so the creation reference is dropped
                // right after. A second parameter with the same id replaces the first in the map,
                // while both still get an offset below.
                paramMap->set(key, param);
                key->release();
            }
        }
        if (param->isStored()) {
            param->setOffset(int32_t(k));
            ++k;
        } else {
            param->setOffset(-1);
        }
    }
    numStoredValues = k;
    // This must precede buildStoredParams, which resolves ids through getParamMetaById and would
    // otherwise find no id array and go through the map for each entry.
    buildParamsById();
    buildStoredParams();
    buildRandomizableParamList();
}

void ModuleMeta::freeStoredParams()
{
    // The size passed back has to match the one allocated; storedParamsCount is exactly the number
    // of entries the block was made for.
    if (storedParams)
        ostrel_base::freeOwnedBlock(MM(), storedParamsManager, sizeof(StoredParam) * storedParamsCount, storedParams);
    storedParams = nullptr;
    storedParamsCount = 0;
    storedParamsListSize = 0;
    storedParamsManager = nullptr;
    storedParamsBuilt = 0;
}

// Counts first, then allocates exactly that many entries and fills them. Each entry pairs the
// list's parameter with the one its id resolves to; they differ only for an id that occurs more
// than once or is missing from the map.
void ModuleMeta::buildStoredParams()
{
    freeStoredParams();
    const uint32_t n = getParamCount();
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (ParamMeta* param = getParamMetaAt(i); param && param->isStored())
            ++count;
    if (count == 0) {
        // An empty table is still a table: a switch has nothing to compare.
        storedParamsListSize = n;
        storedParamsBuilt = 1;
        return;
    }
    auto* entries = static_cast<StoredParam*>(
        ostrel_base::allocOwnedBlock(MM(), sizeof(StoredParam) * count, &storedParamsManager));
    // storedParamsBuilt stays 0 here, so getStoredParams answers null and its callers walk the
    // list themselves.
    if (!entries)
        return;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* param = getParamMetaAt(i);
        if (param && param->isStored())
            entries[k++] = StoredParam{param, getParamMetaById(param->getParamId()), param->getParamId()};
    }
    storedParams = entries;
    storedParamsCount = count;
    storedParamsListSize = n;
    storedParamsBuilt = 1;
}

const ModuleMeta::StoredParam* ModuleMeta::getStoredParams(uint32_t* count) const
{
    // Stands in for an empty table, so that a non-null result with a count of 0 means nothing is
    // stored, while null means there is no usable table. Its one entry must not be read.
    static constexpr StoredParam kNoStoredParams{nullptr, nullptr, 0};
    *count = 0;
    // Only a change in size is noticed. Swapping one entry for another leaves the size as it was,
    // so that too needs a new finalize.
    if (!storedParamsBuilt || getParamCount() != storedParamsListSize)
        return nullptr;
    *count = storedParamsCount;
    return storedParams ? storedParams : &kNoStoredParams;
}

// Writes two integers per possible value: the parameter id and the value index. An id 5 with 3
// values followed by an id 9 with 2 values gives 5 pairs, stored as 5,0, 5,1, 5,2, 9,0, 9,1, which
// is 10 integers.
void ModuleMeta::buildRandomizableParamList()
{
    const uint32_t n = getParamCount();
    // Summed in 64 bits so that several large value counts cannot wrap around and slip under the
    // limit.
    uint64_t pairs = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ParamMeta* param = getParamMetaAt(i);
        if (param && param->isRandomizable())
            pairs += param->getValueCount();
    }
    if (pairs > kMaxRandomizablePairs) {
        logError("ModuleMeta.buildRandomizableParamList, %llu pairs, keeping the first %u, refStr: %s\n",
                 static_cast<unsigned long long>(pairs), unsigned(kMaxRandomizablePairs), getRefCStr());
        pairs = kMaxRandomizablePairs;
    }
    // The limit is half of ParamValueArray::kMaxIndex, so twice the clamped pair count fits in 32
    // bits and within the largest array.
    ParamValueArray* list = ParamValueArray::create(MM(), 0, uint32_t(2 * pairs));
    releaseAndClear(randomizable);
    randomizable = list;
    if (!list)
        return;
    uint64_t added = 0;
    // Both loops stop at `pairs`, so a clamped list can end in the middle of a parameter's values,
    // and the parameters after it are left out.
    for (uint32_t i = 0; i < n && added < pairs; ++i) {
        ParamMeta* param = getParamMetaAt(i);
        if (!param || !param->isRandomizable())
            continue;
        const uint32_t values = param->getValueCount();
        for (uint32_t index = 0; index < values && added < pairs; ++index, ++added) {
            list->addInt(int32_t(param->getParamId()));
            list->addInt(int32_t(index));
        }
    }
}

// --- lookups ---

void ModuleMeta::freeParamsById()
{
    if (paramsById)
        ostrel_base::freeOwnedBlock(MM(), paramsByIdManager, sizeof(ParamById) * paramsByIdCount, paramsById);
    paramsById = nullptr;
    paramsByIdCount = 0;
    paramsByIdManager = nullptr;
}

// Collects the parameters in list order, sorts them by id and squeezes out duplicates in place.
// List ids 9, 4, 9 sort to 4, 9, 9 and shrink to 4, 9, where the 9 is the later list entry; the
// block holds 3 entries and 2 of them are searched. Whenever it returns early, paramsById stays
// null and lookups use the map.
void ModuleMeta::buildParamsById()
{
    freeParamsById();
    const uint32_t n = getParamCount();
    if (!paramMap || n == 0)
        return;
    auto* entries = static_cast<ParamById*>(ostrel_base::allocOwnedBlock(MM(), sizeof(ParamById) * n, &paramsByIdManager));
    if (!entries)
        return;
    // In list order, as finalize filled the map: where two parameters share an id, the map
    // keeps the later one, and so does the array.
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (ParamMeta* param = getParamMetaAt(i))
            entries[count++] = ParamById{param->getParamId(), param};
    // The sort has to be stable: the loop below lets the last of several equal ids win, and that
    // is the later list entry only if equal ids keep their list order.
    std::stable_sort(entries, entries + count, [](const ParamById& a, const ParamById& b) { return a.id < b.id; });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (kept > 0 && entries[kept - 1].id == entries[i].id)
            entries[kept - 1] = entries[i];
        else
            entries[kept++] = entries[i];
    }
    // Every entry must be what the map answers; anything else and the map keeps answering.
    for (uint32_t i = 0; i < kept; ++i) {
        LookupKey key(entries[i].id);
        // This can differ when finalize could not create a key for the map, for instance.
        if (paramMap->get(key.get()) != entries[i].param) {
            // Freed directly because the block is not yet in paramsById, so freeParamsById would
            // not see it.
            ostrel_base::freeOwnedBlock(MM(), paramsByIdManager, sizeof(ParamById) * n, entries);
            paramsByIdManager = nullptr;
            return;
        }
    }
    paramsById = entries;
    // The block stays n entries long (freeParamsById gives back what was taken); only the
    // first `kept` are searched.
    paramsByIdCount = n;
    paramsByIdKept = kept;
}

ParamMeta* ModuleMeta::getParamMetaById(uint32_t paramId) const
{
    if (!paramMap)
        return nullptr;
    if (paramsById) {
        const ParamById* begin = paramsById;
        const ParamById* end = begin + paramsByIdKept;
        // Most definitions hold a handful of parameters: walked in order, they are found in
        // fewer steps than the search's halving takes (the answer is the same: one entry per id).
        constexpr uint32_t kWalked = 8;
        if (paramsByIdKept <= kWalked) {
            // The ids ascend, so the first one not below paramId decides. With ids 2, 5, 9, asking
            // for 6 stops at 9 and answers null without looking further.
            for (const ParamById* at = begin; at != end; ++at)
                if (at->id >= paramId)
                    return at->id == paramId ? at->param : nullptr;
            return nullptr;
        }
        // lower_bound also gives the first id not below paramId, which may be a larger one or the
        // end, hence both tests afterwards.
        const ParamById* at = std::lower_bound(begin, end, paramId,
                                               [](const ParamById& e, uint32_t id) { return e.id < id; });
        return at != end && at->id == paramId ? at->param : nullptr;
    }
    LookupKey key(paramId);
    // finalize stores nothing but ParamMeta objects in the map, which is what the unchecked cast
    // relies on.
    return static_cast<ParamMeta*>(paramMap->get(key.get()));
}

// The result -1 has two meanings: a known parameter without a stored value, returned silently, and
// an id that was not found, which is logged. Before finalize the map is empty, so each id counts
// as not found.
int32_t ModuleMeta::getOffsetForParamId(uint32_t paramId) const
{
    if (!paramMap) {
        self()->logError("ModuleMeta, invalid paramMetaById, paramId: %d\n", int(paramId));
        self()->logError(".. mod: %s\n", getRefCStr());
        return -1;
    }
    ParamMeta* param = getParamMetaById(paramId);
    if (!param) {
        self()->logWarning("ModuleMeta.getOffsetForParamId, invalid paramId: %d, refStr: %s\n",
                                                  int(paramId), getRefCStr());
        return -1;
    }
    return param->getOffset();
}

// Uses the offset directly as a list index, which is right only while the stored parameters come
// first. If an unstored parameter sits at index 0 and a stored one at index 1, the stored one has
// offset 0, yet asking for 0 returns the unstored one, with a log line because its offset is -1.
ParamMeta* ModuleMeta::getParamMetaByOffset(int32_t offset) const
{
    if (offset < 0)
        return nullptr;
    ParamMeta* param = getParamMetaAt(uint32_t(offset));
    if (param && param->getOffset() != offset) {
        self()->logError(
            "ModuleMeta.getParamMetaByOffset: %d invalid offset! (should be: %d), paramId: %d\n", int(offset),
            int(param->getOffset()), int(param->getParamId()));
    }
    return param;
}

// --- replaced parameter ids ---

void ModuleMeta::addParamIdRemap(uint32_t oldId, uint32_t newId)
{
    if (!remap)
        remap = HashMap::create(MM(), 0, kRemapBuckets);
    if (!remap)
        return;
    Integer* key = ownedInteger(MM(), oldId);
    Integer* value = ownedInteger(MM(), newId);
    // Nothing is entered unless both objects exist. The releases below drop the creation
    // references in either case, so the one that was made does not leak when the other failed.
    if (key && value)
        remap->set(key, value);
    if (key)
        key->release();
    if (value)
        value->release();
}

// Follows a single step only. With 3 replaced by 5 and 5 replaced by 8, asking for 3 gives 5.
int32_t ModuleMeta::getRemappedParamId(uint32_t oldId) const
{
    if (!remap)
        return -1;
    LookupKey key(oldId);
    Integer* value = dynamic_cast<Integer*>(remap->get(key.get()));
    return value ? value->getValue() : -1;
}

// --- object operations ---

void ModuleMeta::copyInto(ModuleMeta* copy, MemoryManager* mm) const
{
    copy->name = ownedCopy(name, mm);
    copy->shortName = ownedCopy(shortName, mm);
    copy->refStr = ownedCopy(refStr, mm);
    copy->protoName = ownedCopy(protoName, mm);
    copy->ctlrClassName = ownedCopy(ctlrClassName, mm);
    copy->routingProtoName = ownedCopy(routingProtoName, mm);
    copy->routingCtlrClassName = ownedCopy(routingCtlrClassName, mm);
    const uint32_t n = getParamCount();
    for (uint32_t i = 0; i < n; ++i) {
        // Each definition is cloned because finalize writes offsets into the ParamMeta objects;
        // sharing them would let one meta renumber the other's parameters.
        if (ParamMeta* param = getParamMetaAt(i))
            copy->addParamMeta(param->cloneWithMemoryManager(mm));
    }
    // A missing port list stays missing in the copy, while an empty one becomes an empty list.
    if (portList) {
        copy->initPortMetaList(portList->size());
        for (uint32_t i = 0; i < portList->size(); ++i) {
            if (PortMeta* port = dynamic_cast<PortMeta*>(portList->get(i)))
                copy->addPortMeta(port->cloneWithMemoryManager(mm));
        }
    }
    if (compModMeta)
        copy->setCompModMeta(compModMeta->cloneWithMemoryManager(mm));
    copy->flags = flags;
}

ModuleMeta* ModuleMeta::clone() { return cloneWithMemoryManager(MM()); }

ModuleMeta* ModuleMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    ModuleMeta* copy = create(mm);
    if (!copy)
        return nullptr;
    copyInto(copy, mm);
    // Fills the copy's own map and arrays, so that they point at the cloned parameters and not at
    // the originals.
    copy->finalize();
    return copy;
}

void ModuleMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    // The id array and the stored-parameter table are not listed, as they are plain memory blocks;
    // their parameters are reached through paramList and paramMap.
    Object* held[] = {name,      shortName, refStr, protoName, ctlrClassName, routingProtoName, routingCtlrClassName,
                      paramList, portList,  remap,  paramMap,  compModMeta,   randomizable};
    for (Object* obj : held)
        visitor->visit(obj, arg);
}

void ModuleMeta::print() { outPrintf("ModuleMeta[%s]", getRefCStr()); }

// --- stream form ---

uint32_t ModuleMeta::totalStreamSize()
{
    // These are the same eleven objects that writeReferencedObjects writes, and the two lists have
    // to change together or the reported size is wrong. paramMap and randomizable are left out
    // because finalize recreates them on reading.
    Object* written[] = {name,     shortName,   refStr,           protoName,            ctlrClassName, paramList,
                         portList, compModMeta, routingProtoName, routingCtlrClassName, remap};
    uint32_t total = streamSize();
    for (Object* obj : written)
        total += totalOf(obj);
    return total;
}

void ModuleMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    Object* written[] = {name,     shortName,   refStr,           protoName,            ctlrClassName, paramList,
                         portList, compModMeta, routingProtoName, routingCtlrClassName, remap};
    for (Object* obj : written)
        out->writeObject(obj);
}

void ModuleMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // Eleven references and the flags make twelve 4-byte fields, 48 bytes plus the 8-byte header,
    // which is kSegmentSize. initFromStream reads the fields in exactly this order.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(shortName);
    out->writeObjectRef(refStr);
    out->writeObjectRef(protoName);
    out->writeObjectRef(ctlrClassName);
    out->writeObjectRef(paramList);
    out->writeObjectRef(portList);
    out->writeUInt(flags);
    out->writeObjectRef(compModMeta);
    out->writeObjectRef(routingProtoName);
    out->writeObjectRef(routingCtlrClassName);
    out->writeObjectRef(remap);
}

void ModuleMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Object level runs init: an empty meta with its parameter list and map.
    Object::initFromStream(in, refNum);
    // The names below are assigned without a release, which is correct only because init has just
    // set them to null.
    in->nextSegment();
    name = readName(in, false, "name");
    shortName = readName(in, false, "short name");
    refStr = readName(in, false, "ref string");
    protoName = readName(in, false, "proto name");
    ctlrClassName = readName(in, false, "controller class name");
    takeParamList(in->readObjectRef());
    takePortList(in->readObjectRef());
    // Needs only the two lists, so it can run before the remaining fields are read.
    finalize();
    // From here on the fields may be absent from a shorter record, so each read names a default.
    flags = in->readUIntOrDefault(0);
    takeCompModMeta(in->readObjectRefOrDefault(nullptr));
    routingProtoName = readName(in, true, "routing proto name");
    routingCtlrClassName = readName(in, true, "routing controller class name");
    takeRemapTable(in->readObjectRefOrDefault(nullptr));
}

// Returns a reference the caller owns, ready to be put into a name member. A wrong class is
// treated like a missing name, so reading goes on with the next field.
String* ModuleMeta::readName(ObjectInputStream* in, bool optional, const char* what)
{
    Object* obj = optional ? in->readObjectRefOrDefault(nullptr) : in->readObjectRef();
    if (!obj)
        return nullptr;
    String* s = dynamic_cast<String*>(obj);
    if (!s) {
        logError("ModuleMeta.initFromStream, %s is not a String, refStr so far: %s tc: %s\n", what, getRefCStr(),
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return nullptr;
    }
    s->retain();
    return s;
}

ArrayList* ModuleMeta::listFromStream(Object* obj, const char* what)
{
    if (!obj)
        return nullptr;
    ArrayList* list = dynamic_cast<ArrayList*>(obj);
    if (!list) {
        logError("ModuleMeta.initFromStream, %s list is not an ArrayList, refStr: %s tc: %s\n", what, getRefCStr(),
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return nullptr;
    }
    // Only reports the excess: the whole list is returned, and takeParamList and takePortList each
    // cut their loop at the limit.
    if (list->size() > kMaxStreamEntries)
        logError("ModuleMeta.initFromStream, %s list of %u entries, keeping the first %u, refStr: %s\n", what,
                 unsigned(list->size()), unsigned(kMaxStreamEntries), getRefCStr());
    return list;
}

// Runs before finalize, so skipped entries leave no gap in the offsets: if the second of three
// stored entries is dropped, the third gets offset 1.
void ModuleMeta::takeParamList(Object* obj)
{
    ArrayList* list = listFromStream(obj, "param");
    if (!list || !paramList)
        return;
    const uint32_t n = list->size() < kMaxStreamEntries ? list->size() : kMaxStreamEntries;
    for (uint32_t i = 0; i < n; ++i) {
        Object* entry = list->get(i);
        // The cast also yields null for a hole in the list, so empty and foreign entries are
        // skipped by the same test.
        ParamMeta* param = dynamic_cast<ParamMeta*>(entry);
        if (!param) {
            logError("ModuleMeta.initFromStream, skipping param entry %u: not a ParamMeta, refStr: %s\n",
                     unsigned(i), getRefCStr());
            continue;
        }
        // Checked before cloning, so an oversized definition is never copied. A size of exactly
        // kMaxStreamArraySize is still accepted.
        if (param->getArraySize() > kMaxStreamArraySize) {
            logError("ModuleMeta.initFromStream, skipping param entry %u: paramId: %u array size %u over %u, "
                     "refStr: %s\n",
                     unsigned(i), unsigned(param->getParamId()), unsigned(param->getArraySize()),
                     unsigned(kMaxStreamArraySize), getRefCStr());
            continue;
        }
        addParamMeta(param->cloneWithMemoryManager(MM()));
    }
}

void ModuleMeta::takePortList(Object* obj)
{
    ArrayList* list = listFromStream(obj, "port");
    if (!list)
        return;
    const uint32_t n = list->size() < kMaxStreamEntries ? list->size() : kMaxStreamEntries;
    // Done even for an empty list, so an empty port list in the stream is kept apart from an
    // absent one.
    initPortMetaList(n);
    for (uint32_t i = 0; i < n; ++i) {
        PortMeta* port = dynamic_cast<PortMeta*>(list->get(i));
        if (!port) {
            logError("ModuleMeta.initFromStream, skipping port entry %u: not a PortMeta, refStr: %s\n", unsigned(i),
                     getRefCStr());
            continue;
        }
        addPortMeta(port->cloneWithMemoryManager(MM()));
    }
}

void ModuleMeta::takeCompModMeta(Object* obj)
{
    if (!obj)
        return;
    // Compares the exact type code, so an object of a subclass with a code of its own is refused
    // as well.
    if (obj->getTypeCode() != kCompModMetaTypeCode) {
        logError("ModuleMeta.initFromStream, composite meta of the wrong class, refStr: %s tc: %s\n", getRefCStr(),
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return;
    }
    // The object is retained as it came from the stream, unlike the parameter and port
    // definitions, which are cloned.
    setCompModMeta(obj);
}

void ModuleMeta::takeRemapTable(Object* obj)
{
    if (!obj)
        return;
    HashMap* table = dynamic_cast<HashMap*>(obj);
    if (!table) {
        logError("ModuleMeta.initFromStream, remap table is not a HashMap, refStr: %s tc: %s\n", getRefCStr(),
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
        return;
    }
    uint32_t taken = 0;
    // Copies the pairs into a table of the meta's own. Entries of the wrong class do not count
    // towards the limit, and which ones are kept beyond it depends on the order in which the map
    // is walked.
    for (HashMapEntry& e : *table) {
        Integer* oldId = dynamic_cast<Integer*>(e.key);
        Integer* newId = dynamic_cast<Integer*>(e.value);
        if (!oldId || !newId) {
            logError("ModuleMeta.initFromStream, skipping remap entry: not Integer to Integer, refStr: %s\n",
                     getRefCStr());
            continue;
        }
        // Tested before adding, so a table with exactly kMaxStreamEntries good entries is taken
        // whole and without a log line.
        if (taken == kMaxStreamEntries) {
            logError("ModuleMeta.initFromStream, remap table of %u entries, keeping the first %u, refStr: %s\n",
                     unsigned(table->size()), unsigned(kMaxStreamEntries), getRefCStr());
            break;
        }
        addParamIdRemap(uint32_t(oldId->getValue()), uint32_t(newId->getValue()));
        ++taken;
    }
    // A table whose entries were all dropped still marks the meta as having one.
    if (!remap)
        remap = HashMap::create(MM(), 0, kRemapBuckets);
}

} // namespace ostrel_model
