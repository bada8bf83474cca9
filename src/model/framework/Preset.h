#pragma once
// One complete set of parameter values of one module: a module keeps a list of presets and a
// current one, switches between them live and stores them in project, stack and module files.
//
// A preset is laid out by its module type's ModuleMeta: one value slot per stored parameter, at
// the parameter's offset, so render code reads values by offset without lookups. The slot of an
// array parameter holds an object value naming a ParamValueArray the preset retains. Next to the
// values a preset keeps a second set in the same layout, the snapshot, and it may own recorded
// automation tracks (RtaEventTrack), one per recorded (parameter id, index).
//
// Files store values by parameter id, not by offset, so that presets saved by an older or newer
// definition of a type load into the current one: reading keeps the stored (id, value, snapshot)
// triples in a load buffer until fileWasLoaded places them by the current definition. While the
// module's type is unknown (the blank definition, or none), the triples stay as read and are
// written back unchanged, so saving such a module keeps its values.
//
// Threads: a preset belongs to its module's domain, no lock. The engine's render thread reads
// and writes values by offset and runs renderRta, which takes nothing from any memory manager
// and logs only when a recording ends; binding, loading, copying and streaming belong to the
// dispatcher's thread (or the engine's offline commands).

#include "base/EntityId.h"
#include "base/Object.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "model/framework/RtaEventTrack.h"

namespace ostrel_base {
class ArrayList;
class Domain;
class EntityRef;
class HashMap;
class Integer;
class String;
}

namespace ostrel_model {

class ModuleMeta;
class ParamMeta;
class RenderContext;

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::String;

// What the automation report needs to know of the module that owns a preset.
struct RtaReportNames {
    String* groupName = nullptr;       // null: the module is in no group
    String* moduleName = nullptr;
    String* groupPresetName = nullptr; // the group's current group preset; null when none
    ostrel_base::EntityId moduleEid;
};

class RtaReportSource {
public:
    virtual RtaReportNames getRtaReportNames() = 0;

protected:
    ~RtaReportSource() = default;
};

class Preset : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pst ");
    static constexpr const char* kClassName = "Preset";

    // The definition a module of an unknown type is given; its presets keep their values raw.
    static constexpr const char* kBlankRefStr = "Ostl_Blank";
    // Parameter 109 is Bypass in every type: asking for it where it is missing is normal.
    static constexpr uint32_t kBypassParamId = 109;
    // Parameter 120 holds the number of a target module in every type.
    static constexpr uint32_t kTargetModuleParamId = 120;
    static constexpr int32_t kMaxTargetModule = 998;
    // The entity type of modules: module number n stands for (domain, scope, 2, n).
    static constexpr uint16_t kModuleEntityType = 2;

    // Automation track keys are parameter id * 1000 + index.
    static constexpr int32_t kTrackKeyStride = 1000;
    static constexpr uint32_t kTrackMapBuckets = 17;
    static constexpr uint32_t kRenderListCapacity = 8;
    static constexpr uint32_t kReportRowCapacity = 8;

    // Bytes of one slot in the stream: u32 parameter id and two 12-byte values.
    static constexpr uint32_t kStreamSlotSize = 4 + 12 + 12;
    // The most slots a stream record may hand a preset (three load-buffer values each must
    // fit one value array); slots beyond are read and dropped.
    static constexpr uint32_t kMaxStreamSlots = ParamValueArray::kMaxIndex / 3;
    // The most slots a stream's count reserves load-buffer room for up front.
    static constexpr uint32_t kReadSlotsUpFront = 1024;

    // A new preset, autoreleased, bound to `meta` (initWithModuleMeta); every caller passes
    // initValues 1.
    static Preset* create(MemoryManager* mm, ModuleMeta* meta, uint32_t initValues);
    static Preset* cast(Object* o) { return ostrel_base::objectCast<Preset>(o); }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Also lets go of the meta, which belongs to the domain the preset leaves.
    void clearMemoryManager() override;
    // A new preset in the same memory manager (or `mm`) bound to the same meta without
    // defaults, then copyFrom this one: values and snapshot with arrays cloned, tracks shared.
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    void print() override;

    // Stream form: the arrays of both value sets (each slot's values array, then its snapshot
    // array), then the automation track map; one segment: the ref string inline, u32 slot
    // count, per slot u32 parameter id, value and snapshot value, then the map reference.
    // Reading keeps the triples in the load buffer for fileWasLoaded. What a stream hands over
    // is checked, each bad entry skipped with a log line: object values that are no value
    // arrays, objects inside value arrays, slots cut short, slots beyond kMaxStreamSlots, a
    // track map that is no map and map entries that are no (key, track) pair of matching key.
    // The preset keeps the good tracks in a map of its own.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override { return Object::streamSize() + Preset::localStreamSize(); }
    uint32_t totalStreamSize() override;

    // --- parameter access (ids go through the meta; offsets are bounded by the slot count) ---
    // 1. The plain value: the slot of the id's offset; integer 0 without offset. A slot that
    // holds an array is returned all the same, after an error line.
    virtual ParamValue getParamById(uint32_t id);
    // 2. Element `index` of an array parameter (its default past the array's end), the value
    // of a plain one, integer 0 for an unknown id (warned, except Bypass) or an unstored one.
    virtual ParamValue getParamById(uint32_t id, uint32_t index);
    // 3. The slot as it is (integer 0 outside the slots).
    virtual ParamValue getParamByOffset(int32_t offset);
    // 4. Element `index` of the slot's array, else the default of the parameter at `offset`;
    // integer 0 with an error line when the slot holds no array.
    virtual ParamValue getIndexedParamByOffset(int32_t offset, uint32_t index);
    // 5. The array of an array parameter; null (with an error line) otherwise.
    virtual ParamValueArray* getParamValueArrayById(uint32_t id);
    // 6. 1 for a plain parameter, the array's count for an array parameter (0 without one).
    virtual uint32_t getNumItems(uint32_t id);
    // 7. Stores into the slot of a plain parameter. Object values are refused, and so is a
    // store that would overwrite the slot's array.
    virtual void setParamById(uint32_t id, const ParamValue& value);
    // 8. Element `index` of an array parameter (the array is made when the slot has none),
    // else as 7.
    virtual void setParamById(uint32_t id, uint32_t index, const ParamValue& value);
    // 9. Stores into the slot (the same refusals as 7).
    virtual void setParamByOffset(int32_t offset, const ParamValue& value);
    // 10. Stores element `index` of the slot's array.
    virtual void setIndexedParamByOffset(int32_t offset, uint32_t index, const ParamValue& value);
    // --- the render thread's reads by offset, inline and never virtual (StandardModule's
    // by-offset reads go through them): they read the slot as it is when called, so they stay
    // right across re-binding, preset changes and switches. ---
    // The slot as getParamByOffset hands it out.
    ParamValue valueAtOffset(int32_t offset) const { return inSlots(offset) ? values[offset] : ParamValue(); }
    // Element `index` of the slot's array into `out` when the slot holds an array that long;
    // false otherwise, and getIndexedParamByOffset answers (and logs) the other cases.
    bool readIndexedAtOffset(int32_t offset, uint32_t index, ParamValue* out) const
    {
        if (!inSlots(offset) || !values[offset].isObject())
            return false;
        ParamValueArray* array = arrayIn(values[offset]);
        if (!array || index >= array->getCount())
            return false;
        *out = array->getValue(index);
        return true;
    }
    // The array in the slot of an array parameter; null when the slot holds none.
    ParamValueArray* arrayAtOffset(int32_t offset) const
    {
        return inSlots(offset) && values[offset].isObject() ? arrayIn(values[offset]) : nullptr;
    }
    // 8 with the definition already found: `pm` is this preset's meta's entry for `id` (the
    // module's write path finds it once for both).
    void setParamByMeta(ParamMeta* pm, uint32_t id, uint32_t index, const ParamValue& value);
    // 11. The value at every index below the array's count.
    virtual void setAllIndexedParamsById(uint32_t id, const ParamValue& value);
    // 12. Removes element `index` of the array, closing the gap.
    virtual void removeIndexedParamValueForId(uint32_t id, uint32_t index);
    // 13. Empties the array.
    virtual void removeAllParamValuesForId(uint32_t id);
    // 14. Logs the value of (id, index) at the plain level by its kind.
    virtual void printParam(uint32_t id, uint32_t index);
    // 15. Appends one report row per automation track to `list`: group name, module name,
    // group preset name, module EntityRef, Integer id, Integer index, parameter name (or
    // "Param"), Float length, Integer event count, Integer state.
    virtual void olh_getRtaReport(MemoryManager* mm, RtaReportSource* module, ArrayList* list);

    // --- binding to a definition ---
    // Takes the meta and a copy of its ref string, lays out fresh value and snapshot blocks
    // (whatever the preset held before is let go) and, with initValues, fills every slot with
    // its parameter's default (arrays filled to their size, or empty for flag 0x80).
    void initWithModuleMeta(ModuleMeta* meta, uint32_t initValues);
    // Replaces the meta without touching the values (a module moving to another domain takes
    // that domain's equal definition). A preset still holding raw values lays them out when
    // the new meta is a known type.
    void setModuleMeta(ModuleMeta* meta);
    ModuleMeta* getModuleMeta() const { return moduleMeta; }
    String* getRefStr() const { return refStr; }
    // Slots of each value block.
    uint32_t getValueCount() const { return valueCount; }
    // Places the values read from a stream by `meta` (see the class comment): parameters the
    // file lacks keep their defaults, stored ids the meta lacks are dropped (after their
    // replacement id is tried), arrays and plain values are matched slot by slot. With no
    // meta or the blank one the values stay raw.
    void fileWasLoaded(ModuleMeta* meta);
    // True while the preset holds values read from a stream that no known definition placed.
    bool hasRawValues() const { return loadBuffer != nullptr; }
    // The triples read from a stream (integer id, value, snapshot), or null.
    ParamValueArray* getLoadBuffer() const { return loadBuffer; }
    // Turns the array parameter `id` (120, 121, 123 in older files) back into a plain value:
    // element 0 of each array, or the default when the array is empty.
    void fixPMParam(uint32_t id);
    // Moves port references and target-module numbers to renumbered modules: `map` holds
    // EntityRef old module id to EntityRef new module id; module number n stands for
    // (domain, scope, 2, n).
    void remapEids(ostrel_base::Domain* domain, uint32_t scope, HashMap* map);

    // --- snapshot and copying ---
    void snapshotValues();
    void restoreSnapshot();
    // Snapshot, then values of `other` (arrays cloned); the track containers are replaced by
    // new ones holding the other's tracks (shared, not copied); none when it has none. Raw
    // values of an unknown type, and the stored ref string with them, are copied too.
    void copyFrom(Preset* other);
    ParamValue getSnapshotByOffset(int32_t offset) const;

    // --- automation ---
    // Records one move of (id, index) at beat `time` into its track, making the track (and
    // the containers) on first use; a track of an older recording pass is emptied first.
    void recordRtaParam(uint32_t recNum, uint32_t id, uint32_t index, const ParamValue& value, double time,
                        double startTime);
    uint32_t hasRtaTrack(uint32_t id, uint32_t index);
    uint32_t hasRtaTracks() const;
    RtaEventTrack* getRtaTrack(uint32_t id, uint32_t index);
    void deleteRtaParamTrack(uint32_t id, uint32_t index);
    // Deletes every track still recording; 1 when any was deleted.
    uint32_t deleteRecordingRtaTracks();
    void toggleRtaPlaybackForTrack(uint32_t id, uint32_t index);
    void toggleAllRtaPlayback();
    // Once per render cycle while the preset is current (render thread): ends the recording
    // tracks when the context reports the recording stopped, then renders the playing tracks
    // at the beat of the cycle's last control frame, as long as the context's per-cycle
    // track count allows.
    void renderRta(RenderContext* context, RtaParamTarget* module);
    void rebuildRtaRenderList();
    HashMap* getRtaTrackMap() const { return rtaTracks; }
    ArrayList* getRtaRenderList() const { return rtaRenderList; }

    // --- write counts, for caches of what render code works out from a preset's values ---
    // `getWriteCount` moves with every value stored; `getArrayWriteCount` with every store
    // that may change an array's elements or which array a slot holds, and with every change
    // of the whole preset (binding, loading, copying, snapshot restore, remapping). Each
    // preset's counts start above any an earlier preset used, so a cache keyed by (preset,
    // count) is not fooled by a new preset made where a released one was.
    uint64_t getWriteCount() const { return writeCount; }
    uint64_t getArrayWriteCount() const { return arrayWriteCount; }

private:
    void noteWrite() { ++writeCount; }
    void noteArrayWrite()
    {
        ++writeCount;
        ++arrayWriteCount;
    }

    // --- layout ---
    void freeStorage();
    ParamValue* allocBlock(MemoryManager** from);
    void fillDefaults();
    bool inSlots(int32_t offset) const { return offset >= 0 && uint32_t(offset) < valueCount; }
    ParamMeta* paramById(uint32_t id) const;
    ParamValue defaultAtOffset(int32_t offset) const;
    // Slots hold no objects but value arrays: loading and the setters see to it.
    static ParamValueArray* arrayIn(const ParamValue& slot) { return static_cast<ParamValueArray*>(slot.getObject()); }
    bool refuseObject(const ParamValue& value, const char* what, uint32_t id);

    // --- copying ---
    void copyValue(ParamValue& to, const ParamValue& from);
    void copyValues(ParamValue* to, const ParamValue* from, uint32_t count);
    void copyTracksFrom(Preset* other);
    void copyLoadBufferFrom(Preset* other);

    // --- loading ---
    static bool isKnownMeta(ModuleMeta* meta);
    void placeStoredValues();
    void placeStored(ParamValue& slot, ParamValue& stored, uint32_t id);
    bool alreadyPlaced(Object* array) const;
    void releaseLoadBuffer();
    void readSlots(ostrel_base::ObjectInputStream* in, uint32_t count);
    ParamValue checkedStoredValue(ostrel_base::ObjectInputStream* in, const ParamValue& v, uint32_t id);
    void takeTrackMap(Object* obj);

    // --- writing ---
    uint32_t countWrittenSlots();
    template <class F>
    void forEachWrittenSlot(F&& f);

    // --- remapping ---
    // `portRef`: the value is a port-reference parameter's (its port references move);
    // otherwise only parameter 120's target-module numbers do.
    void remapValue(ParamValue& v, uint32_t id, bool portRef, ostrel_base::EntityRef* key, HashMap* map);
    // True when `e` changed.
    bool remapElement(ParamValue& e, uint32_t id, bool portRef, bool inArray, ostrel_base::EntityRef* key,
                      HashMap* map);
    bool mapModule(int32_t oldNumber, ostrel_base::EntityRef* key, HashMap* map, int32_t* newNumber);

    // --- automation ---
    ostrel_base::Integer* trackKey(uint32_t id, uint32_t index);
    bool ensureTrackContainers();

    String* refStr = nullptr;
    ModuleMeta* moduleMeta = nullptr;
    MemoryManager* storageMemoryManager = nullptr;
    uint32_t valueCount = 0;
    ParamValue* values = nullptr;
    ParamValue* snapshot = nullptr;
    ParamValueArray* loadBuffer = nullptr;
    // Set once the values read from a stream were placed by a known definition; a second
    // fileWasLoaded must not put the defaults back over them.
    bool valuesPlaced = false;
    HashMap* rtaTracks = nullptr;
    ostrel_base::Integer* lookupKey = nullptr;
    ArrayList* rtaRenderList = nullptr;
    uint64_t writeCount = 0;
    uint64_t arrayWriteCount = 0;
};

} // namespace ostrel_model
