#pragma once
// The definition of one module type: its names and type identifier (the ref string), the
// names of its panel prototype and controller, its ports and its parameters. Finalising a
// meta lays the parameter list out as a preset's value storage: every parameter with a stored
// value gets an offset (its slot in a preset), in list order.
//
// The parameter list keeps every stored parameter before every unstored one, so the k-th
// stored parameter is the k-th list entry; presets and getParamMetaByOffset rely on it.
//
// Threads: built and finalised by one thread (the dispatcher, at start-up) before it is
// registered; afterwards modules of every domain read it without locks and nothing changes
// it. Lookups keep their key on the caller's stack, so concurrent readers never share state.

#include "base/Object.h"
#include "base/ParamValueArray.h"

namespace ostrel_base {
class ArrayList;
class HashMap;
class String;
}

namespace ostrel_model {

class ParamMeta;
class PortMeta;

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ParamValueArray;
using ostrel_base::String;

class ModuleMeta : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("modm");
    static constexpr const char* kClassName = "ModuleMeta";

    // Flag: the hosted AudioUnit's parameters have been added to this meta.
    static constexpr uint32_t kFlagAuParamsAdded = 8;

    static constexpr uint32_t kParamListCapacity = 16;
    static constexpr uint32_t kParamMapBuckets = 63;
    static constexpr uint32_t kRemapBuckets = 8;
    // Reported segment size: header plus twelve 4-byte fields.
    static constexpr uint32_t kSegmentSize = 8 + 48;
    // The type code of the composite module definition a type can belong to.
    static constexpr uint32_t kCompModMetaTypeCode = ostrel_base::fourCC("cpmm");

    // --- limits on what a stream may hand a meta (definitions in code are not limited) ---
    // Entries taken from a parameter list, port list or remap table; the rest is dropped.
    static constexpr uint32_t kMaxStreamEntries = 65536;
    // Largest array size of a parameter read from a stream; larger ones are dropped.
    static constexpr uint32_t kMaxStreamArraySize = 65536;
    // Most (id, index) pairs the randomizable list holds: two values per pair must fit the
    // largest ParamValueArray.
    static constexpr uint32_t kMaxRandomizablePairs = ParamValueArray::kMaxIndex / 2;

    // --- creation ---
    // An empty meta, autoreleased: no names, an empty parameter list of capacity 16, no
    // port list, an empty 63-bucket parameter map, no remap table, 0 stored values, flags 0.
    static ModuleMeta* create(MemoryManager* mm);
    // Accepts ModuleMeta and its subclasses; anything else logs "ModuleMeta: illegal cast!".
    static ModuleMeta* cast(Object* o);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new meta in the object's own memory manager (or `mm`): copies of every name, of
    // each ParamMeta and PortMeta and of the composite meta, the same flags, finalised.
    // The remap table is not copied.
    ModuleMeta* clone() override;
    ModuleMeta* cloneWithMemoryManager(MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Stream form: the referenced objects first (name, short name, ref string, proto name,
    // controller class name, parameter list, port list, composite meta, routing proto name,
    // routing controller class name, remap table), then one segment of their references with
    // the flags after the port list. Reading finalises the meta after the lists; records that
    // end after the port list leave flags 0 and the later references absent.
    // What a stream hands over is checked: a name that is not a String, a list that is not
    // an ArrayList, list entries of the wrong class, holes, parameters with oversized arrays,
    // remap entries that are not Integers and entries beyond the limits above are each
    // skipped with a log line. The meta keeps its own copies of the parameter and port
    // definitions, so nothing else in the stream shares (and re-finalises) them.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    // --- names: each setter retains the new String and releases the old one ---
    // The names a module type is known by; only the stack frame modules have routing names.
    struct Names {
        const char* name;
        const char* shortName;
        const char* refStr;
        const char* protoName;
        const char* ctlrClassName;
        const char* routingProtoName = nullptr;
        const char* routingCtlrClassName = nullptr;
    };
    // Every name of `names` as a new String from `mm`; a null entry leaves that name unset.
    void setNames(MemoryManager* mm, const Names& names);
    void setName(String* s);
    void setShortName(String* s);
    void setRefStr(String* s);
    void setProtoName(String* s);
    void setCtlrClassName(String* s);
    void setRoutingProtoName(String* s);
    void setRoutingCtlrClassName(String* s);
    String* getName() const { return name; }
    String* getShortName() const { return shortName; }
    String* getRefStr() const { return refStr; }
    String* getProtoName() const { return protoName; }
    String* getCtlrClassName() const { return ctlrClassName; }
    String* getRoutingProtoName() const { return routingProtoName; }
    String* getRoutingCtlrClassName() const { return routingCtlrClassName; }
    // A new autoreleased copy of the name, or null when no name is set.
    String* copyName();
    // The name's text, or null.
    const char* getNameCStr() const;
    // The ref string's text, or "" (for log lines).
    const char* getRefCStr() const;

    // --- other fields ---
    // The composite module definition this type is part of (retained; null clears).
    void setCompModMeta(Object* meta);
    Object* getCompModMeta() const { return compModMeta; }
    void setFlags(uint32_t v) { flags = v; }
    uint32_t getFlags() const { return flags; }
    // Kept for the definitions that call it; it has no effect.
    void setReserved(uint32_t) {}

    // --- ports ---
    // Replaces the port list by a new empty one of that capacity.
    void initPortMetaList(uint32_t capacity);
    // Appends and retains; without a port list one of default capacity is made first.
    // Null is refused with a log line.
    void addPortMeta(PortMeta* port);
    ArrayList* getPortMetaList() const { return portList; }
    // The first PortMeta with that port id, or null.
    PortMeta* getPortMetaById(uint32_t portId) const;
    // The number of PortMetas of that media type and direction.
    uint32_t countPorts(uint32_t type, uint32_t direction) const;

    // --- parameters ---
    // Appends and retains, in the order that fixes the offsets; null is refused.
    void addParamMeta(ParamMeta* param);
    ArrayList* getParamMetaList() const { return paramList; }
    uint32_t getParamCount() const;
    // The list entry at `index`, or null past the list.
    ParamMeta* getParamMetaAt(uint32_t index) const;

    // Rebuilds the parameter map, the offsets (stored parameters 0, 1, 2 ... in list order,
    // the others -1), the stored value count and the randomizable list. Runs after the last
    // parameter is added, and again whenever parameters are added or removed. Of two
    // parameters with one id the later is the one the map finds; both keep their offsets.
    void finalize();
    // Rebuilds the (id, index) integer pairs of the randomizable parameters, in list order.
    void buildRandomizableParamList();
    ParamValueArray* getRandomizableParamList() const { return randomizable; }
    // Parameters with a stored value, as counted by finalize: a preset's slot count.
    uint32_t getNumStoredValues() const { return numStoredValues; }

    // --- lookups (valid after finalize; before it they find nothing) ---
    // The ParamMeta of that id, or null; no log.
    ParamMeta* getParamMetaById(uint32_t paramId) const;
    // The stored parameters in list order as finalize found them, for a preset switch that
    // compares two presets without visiting unstored entries or looking ids up: each list
    // entry with the definition its id finds (the later of two sharing an id; null without
    // one). Null (and *count 0) before finalize, without memory, or when the list has changed
    // size since, so a caller then walks the list itself.
    struct StoredParam {
        ParamMeta* param; // the list entry (held by the list)
        ParamMeta* byId;  // what getParamMetaById answers for its id (held by the map)
        uint32_t id;
    };
    const StoredParam* getStoredParams(uint32_t* count) const;
    // The id -> definition map finalize fills (getParamMetaById answers what it holds).
    HashMap* getParamMap() const { return paramMap; }
    // The id's offset in a preset (-1 for a parameter without stored value); -1 with a
    // warning for an unknown id.
    int32_t getOffsetForParamId(uint32_t paramId) const;
    // The list entry at position `offset`; when its own offset differs it is still returned
    // after an error line (the stored-first ordering is broken). Null outside the list.
    ParamMeta* getParamMetaByOffset(int32_t offset) const;

    // --- replaced parameter ids ---
    // A stored value found under `oldId` belongs to `newId`; the table is made on first use.
    void addParamIdRemap(uint32_t oldId, uint32_t newId);
    void addDeprecatedParamId(uint32_t oldId, uint32_t newId) { addParamIdRemap(oldId, newId); }
    // The replacement of `oldId`, or -1 when there is no table or no entry.
    int32_t getRemappedParamId(uint32_t oldId) const;
    int32_t getReplacementParamId(uint32_t oldId) const { return getRemappedParamId(oldId); }
    // The remap table (Integer to Integer), or null.
    HashMap* getParamIdRemap() const { return remap; }

private:
    // Lookups are const for their callers; their log lines use the object's log state.
    ModuleMeta* self() const { return const_cast<ModuleMeta*>(this); }
    void copyInto(ModuleMeta* copy, MemoryManager* mm) const;
    // --- taking over what a stream read ---
    String* readName(ostrel_base::ObjectInputStream* in, bool optional, const char* what);
    ArrayList* listFromStream(Object* obj, const char* what);
    void takeParamList(Object* obj);
    void takePortList(Object* obj);
    void takeCompModMeta(Object* obj);
    void takeRemapTable(Object* obj);

    String* name = nullptr;
    String* shortName = nullptr;
    String* refStr = nullptr;
    String* protoName = nullptr;
    String* ctlrClassName = nullptr;
    String* routingProtoName = nullptr;
    String* routingCtlrClassName = nullptr;
    ArrayList* paramList = nullptr;
    ArrayList* portList = nullptr;
    HashMap* remap = nullptr;
    uint32_t numStoredValues = 0;
    HashMap* paramMap = nullptr;
    // What paramMap holds as an array sorted by id, for getParamMetaById's binary search:
    // modules look parameters up by id on every cycle, and the map's key objects and hashing
    // cost several times as much. Rebuilt by finalize, the only place the map changes; without
    // it (no memory) the map answers.
    struct ParamById {
        uint32_t id;
        ParamMeta* param; // held by paramMap
    };
    void buildParamsById();
    void freeParamsById();
    ParamById* paramsById = nullptr;
    uint32_t paramsByIdCount = 0; // entries the block holds
    uint32_t paramsByIdKept = 0;  // distinct ids, sorted, at its start
    ostrel_base::MemoryManager* paramsByIdManager = nullptr;
    void buildStoredParams();
    void freeStoredParams();
    StoredParam* storedParams = nullptr;
    uint32_t storedParamsCount = 0;
    uint32_t storedParamsListSize = 0; // the list's size when they were built
    uint8_t storedParamsBuilt = 0;
    ostrel_base::MemoryManager* storedParamsManager = nullptr;
    Object* compModMeta = nullptr;
    ParamValueArray* randomizable = nullptr;
    uint32_t flags = 0;
};

} // namespace ostrel_model
