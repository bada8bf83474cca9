#pragma once
// The definition of a composite module type, a type assembled from other module types:
// CompModMeta names the composite type, lists its sub-modules (SubModMeta: which type, under
// which sub id, with which parameter values), carries the parameters the composite exports
// (copies of sub-module parameter definitions under new ids) and, per exported parameter, the
// sub-module parameters it stands for (CompParamMapping). All three are stream classes.
//
// A definition that comes from a stream is outside input: its lists and maps are taken over
// entry by entry, and an entry of the wrong class, a hole or a key that is not an Integer is
// skipped with a log line; no more than kMaxStreamEntries entries are taken from one list.
//
// Threads: built by the dispatcher (or whichever domain reads a definition) and only touched
// by the thread of the domain owning it; the lookup key is shared state, so a definition
// must not be looked up from two threads at once. Nothing here runs on the render path.

#include "base/Object.h"
#include "base/ParamValue.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class HashMap;
class Integer;
class String;
}

namespace ostrel_model {

class Module;
class ModuleMeta;
class ParamMeta;

// One exported parameter's link to one sub-module parameter.
class CompParamMapping : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cpmp");
    static constexpr const char* kClassName = "CompParamMapping";
    // Header and three ids.
    static constexpr uint32_t kSegmentSize = 8 + 12;

    // A new mapping without a resolved sub-module, autoreleased.
    static CompParamMapping* create(ostrel_base::MemoryManager* mm, uint32_t compParamId, uint32_t subId,
                                    uint32_t subParamId);
    // Anything else prints "CompParamMapping: illegal cast!".
    static CompParamMapping* cast(Object* o) { return ostrel_base::objectCast<CompParamMapping>(o); }

    uint32_t getCompParamId() const { return compParamId; }
    uint32_t getSubId() const { return subId; }
    uint32_t getSubParamId() const { return subParamId; }
    void setSubId(uint32_t id) { subId = id; }
    // The resolved sub-module is not owned: its composite module keeps it alive.
    Module* getSubModule() const { return subModule; }
    void setSubModule(Module* module) { subModule = module; }
    void clearSubModule() { subModule = nullptr; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Copies the three ids; the sub-module stays unresolved.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: compParamId, subId, subParamId, in that order. A mapping read back has no
    // sub-module.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }

private:
    uint32_t compParamId = 0;
    uint32_t subParamId = 0;
    uint32_t subId = 0;
    Module* subModule = nullptr;
};

// One sub-module entry of a composite definition.
class SubModMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("subm");
    static constexpr const char* kClassName = "SubModMeta";
    // Header, three references, extraWord and subId.
    static constexpr uint32_t kSegmentSize = 8 + 20;
    static constexpr uint32_t kParamValueBuckets = 32;

    // A new entry with no parameter values, autoreleased; null texts leave the names unset.
    static SubModMeta* create(ostrel_base::MemoryManager* mm, const char* name, const char* refStr, uint32_t subId);
    // Anything else prints "SubModMeta: illegal cast!".
    static SubModMeta* cast(Object* o) { return ostrel_base::objectCast<SubModMeta>(o); }

    // Setters retain the new String and release the old one; the text forms make a String.
    void setName(ostrel_base::String* s);
    void setName(const char* text);
    void setRefStr(ostrel_base::String* s);
    void setRefStr(const char* text);
    ostrel_base::String* getName() const { return name; }
    // The type identifier of the sub-module: the key of the dispatcher's prototype module.
    ostrel_base::String* getRefStr() const { return refStr; }
    uint32_t getSubId() const { return subId; }
    void setSubId(uint32_t id) { subId = id; }
    uint32_t getExtraWord() const { return extraWord; }
    void setExtraWord(uint32_t word) { extraWord = word; }
    // Parameter id (Integer) to ParamValueRef.
    ostrel_base::HashMap* getParamValues() const { return paramValues; }
    // The value the definition gives parameter `paramId`, or integer 0 when it gives none.
    ostrel_base::ParamValue getParamValue(uint32_t paramId);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // The same texts, subId and extraWord; the parameter values cloned.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    void takeParamValues(Object* obj);

    ostrel_base::String* name = nullptr;
    ostrel_base::String* refStr = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    ostrel_base::HashMap* paramValues = nullptr;
    uint32_t extraWord = 0;
    uint32_t subId = 0;
};

class CompModMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cpmm");
    static constexpr const char* kClassName = "CompModMeta";
    // Header, nine references and extraWord.
    static constexpr uint32_t kSegmentSize = 8 + 40;
    static constexpr uint32_t kSubModCapacity = 8;
    static constexpr uint32_t kExportedCapacity = 8;
    static constexpr uint32_t kMapBuckets = 32;
    static constexpr uint32_t kMappingListCapacity = 4;
    // Flag an exported parameter definition carries: taken over from a sub-module.
    static constexpr uint32_t kFlagFromSubModule = 0x2000;
    // Most entries taken from one list or map of a stream; the rest is dropped with a log line.
    static constexpr uint32_t kMaxStreamEntries = 65536;

    // A new definition with empty containers, autoreleased; null texts leave the names unset.
    static CompModMeta* create(ostrel_base::MemoryManager* mm, const char* shortName, const char* refStr);
    // Anything else prints "CompModMeta: illegal cast!".
    static CompModMeta* cast(Object* o) { return ostrel_base::objectCast<CompModMeta>(o); }

    // --- names: each setter retains the new String and releases the old one ---
    void setShortName(ostrel_base::String* s);
    void setShortName(const char* text);
    void setName(ostrel_base::String* s);
    void setName(const char* text);
    void setRefStr(ostrel_base::String* s);
    void setRefStr(const char* text);
    void setProtoName(ostrel_base::String* s);
    void setProtoName(const char* text);
    void setCtlrClassName(ostrel_base::String* s);
    void setCtlrClassName(const char* text);
    ostrel_base::String* getShortName() const { return shortName; }
    // The display name, or the short name when the definition has none.
    ostrel_base::String* getName() const { return name ? name : shortName; }
    ostrel_base::String* getRefStr() const { return refStr; }
    ostrel_base::String* getProtoName() const { return protoName; }
    ostrel_base::String* getCtlrClassName() const { return ctlrClassName; }

    // --- containers (setters retain the new one and release the old) ---
    void setSubModMetas(ostrel_base::ArrayList* list);
    void setExportedParams(ostrel_base::ArrayList* list);
    void setParamMappings(ostrel_base::HashMap* map);
    void setExtraObjects(ostrel_base::HashMap* map);
    ostrel_base::ArrayList* getSubModMetas() const { return subModMetas; }
    ostrel_base::ArrayList* getExportedParams() const { return exportedParams; }
    ostrel_base::HashMap* getParamMappings() const { return paramMappings; }
    ostrel_base::HashMap* getExtraObjects() const { return extraObjects; }
    uint32_t getExtraWord() const { return extraWord; }
    void setExtraWord(uint32_t word) { extraWord = word; }

    // --- building a definition ---
    void addSubModMeta(SubModMeta* entry);
    void addExportedParamMeta(ParamMeta* param);
    // Exports the sub-module type's parameter `subParamId` as `newParamId`: a clone of its
    // definition under the new id, flagged as taken from a sub-module, plus the mapping. A
    // parameter the sub-module type does not define exports nothing (logged).
    void exportParam(uint32_t newParamId, uint32_t subParamId, ModuleMeta* subModuleMeta, uint32_t subId);
    // Appends a mapping to the exported parameter's list, made on first use: one exported
    // parameter may stand for several sub-module parameters.
    void addMapping(uint32_t compParamId, uint32_t subId, uint32_t subParamId);
    // The exported parameter's mapping list, or null when it has none.
    ostrel_base::ArrayList* getMappings(uint32_t compParamId);
    // extraObjects[key] = object (retained); a null object is refused by the map.
    void setExtraObject(int32_t key, Object* object);
    // Adds a clone of each exported parameter definition, in list order, to the module type.
    void addExportedParamsTo(ModuleMeta* moduleMeta);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A deep copy: names, containers and extraWord.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    // The definition, then the nine referenced objects in segment order.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    // --- taking over what a stream read ---
    void takeSubModMetas(Object* obj);
    void takeExportedParams(Object* obj);
    void takeParamMappings(Object* obj);
    void takeExtraObjects(Object* obj);
    // The mapping list with only its CompParamMapping entries, or null when none is left.
    ostrel_base::ArrayList* checkedMappingList(Object* obj, int32_t key);
    const char* refText() const;

    ostrel_base::String* shortName = nullptr;
    ostrel_base::String* name = nullptr;
    ostrel_base::String* refStr = nullptr;
    ostrel_base::String* protoName = nullptr;
    ostrel_base::String* ctlrClassName = nullptr;
    ostrel_base::ArrayList* subModMetas = nullptr;
    ostrel_base::ArrayList* exportedParams = nullptr;
    ostrel_base::HashMap* paramMappings = nullptr;
    ostrel_base::HashMap* extraObjects = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    uint32_t extraWord = 0;
};

} // namespace ostrel_model
