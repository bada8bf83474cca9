// Group: the stream form (one segment after the model object's) and the repairs made after
// reading, so a group read from any file keeps the invariants the rest of the code relies on.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "model/framework/Module.h"
#include "model/framework/StandardModule.h"
#include "model/session/PresetDetail.h"
#include "model/session/Timeline.h"

#include <initializer_list>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;

namespace {

constexpr int32_t kStreamConstant = 1;
// The port-reference parameters that could name a module of the dropped class.
constexpr uint32_t kGroupInDroppedRefs[] = {191, 192};
constexpr uint32_t kGroupOutDroppedRefs[] = {188, 193};

uint32_t groupStreamTotalOf(Object* obj) { return obj ? obj->totalStreamSize() : 0; }

// A reference that must be of class T: anything else is logged and treated as missing.
template <class T>
T* readTyped(ObjectInputStream* in, Object* owner, const char* field)
{
    Object* read = in->readObjectRefOrDefault(nullptr);
    T* typed = dynamic_cast<T*>(read);
    if (read && !typed)
        owner->logError("Group.initFromStream, %s is not a %s, dropped\n", field, T::kClassName);
    return typed;
}

template <size_t N>
void clearRefsInAllPresets(Module* module, const uint32_t (&paramIds)[N])
{
    auto* sm = dynamic_cast<StandardModule*>(module);
    if (!sm)
        return;
    for (uint32_t p = 0; p < sm->getNumPresets(); ++p)
        for (uint32_t id : paramIds)
            sm->clearPortRefParam(sm->getPreset(int32_t(p)), id);
}

} // namespace

void Group::writeReferencedObjects(ObjectOutputStream* out)
{
    CadmoModelObject::writeReferencedObjects(out);
    out->writeObject(modules);
    out->writeObject(presetDetailList);
    out->writeObject(timeline);
}

void Group::writeToStream(ObjectOutputStream* out)
{
    CadmoModelObject::writeToStream(out);
    out->writeSegmentHeader(this, Group::localStreamSize());
    out->writeObjectRef(modules);
    out->writeUInt(uint32_t(currPresetNum));
    out->writeObjectRef(presetDetailList);
    out->writeUInt(uint32_t(groupType));
    out->writeInt(nextPresetId);
    out->writeObjectRef(timeline);
    out->writeInt(kStreamConstant);
    for (int32_t v : {bypass, streamedInt1, resetOnPresetChange, audioRecEnable, midiRecEnable, syncMode, arrangeMode,
                      auWindowWidth, auWindowHeight})
        out->writeInt(v);
    out->writeFloat(groove);
    out->writeUInt(uint32_t(assignType));
    out->writeUInt(uint32_t(assignBase));
    out->writeUInt(uint32_t(assignChannel));
    out->writeUInt(uint32_t(autoAssign));
}

// The model object's total starts from the record size, which counts this segment already.
uint32_t Group::totalStreamSize()
{
    return CadmoModelObject::totalStreamSize() + groupStreamTotalOf(modules) + groupStreamTotalOf(presetDetailList) + groupStreamTotalOf(timeline);
}

void Group::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The object init (run by the entity level) has made the defaults: one preset, a new
    // timeline, empty lists.
    CadmoModelObject::initFromStream(in, refNum);
    in->nextSegment();
    ArrayList* readModules = readTyped<ArrayList>(in, this, "module list");
    currPresetNum = int32_t(in->readUIntOrDefault(0));
    ArrayList* readPresets = readTyped<ArrayList>(in, this, "preset list");
    groupType = int32_t(in->readUIntOrDefault(uint32_t(kStandardGroup)));
    nextPresetId = in->readIntOrDefault(1);
    Timeline* readTimeline = readTyped<Timeline>(in, this, "timeline");
    in->readIntOrDefault(kStreamConstant);
    bypass = in->readIntOrDefault(0);
    streamedInt1 = in->readIntOrDefault(0);
    resetOnPresetChange = in->readIntOrDefault(0);
    audioRecEnable = in->readIntOrDefault(0);
    midiRecEnable = in->readIntOrDefault(0);
    syncMode = in->readIntOrDefault(2);
    arrangeMode = in->readIntOrDefault(0);
    auWindowWidth = in->readIntOrDefault(0);
    auWindowHeight = in->readIntOrDefault(0);
    groove = in->readFloatOrDefault(0.0f);
    assignType = int32_t(in->readUIntOrDefault(2));
    assignBase = int32_t(in->readUIntOrDefault(1));
    assignChannel = int32_t(in->readUIntOrDefault(0));
    autoAssign = int32_t(in->readUIntOrDefault(0));

    const bool dropped = takeReadModules(readModules);
    nextPresetNum = currPresetNum;
    if (readPresets)
        takeReadPresets(readPresets);
    if (readTimeline) {
        log("Group.initFromStream, read and fixup timeline: %p this: %p\n", static_cast<void*>(readTimeline),
            static_cast<void*>(this));
        replaceTimeline(readTimeline);
        timeline->relinkEvents();
        timeline->compressLayerNumbers();
        timeline->mendCounters();
        timeline->deleteClipsForMissingPresets(this);
        timeline->relocate();
    }
    fixupPresetsAfterRead();
    findGroupInOut();
    playlistCalcTotal();
    droppedModuleRefs = dropped ? 1 : 0;
}

// The modules' presets hold their values unplaced until their definitions lay them out, so
// what touches module presets waits for this step.
void Group::fileWasLoaded(ostrel_base::MemoryManager* mm)
{
    for (uint32_t i = 0; i < getNumModules(); ++i)
        if (auto* sm = dynamic_cast<StandardModule*>(getModuleAt(i)))
            sm->fileWasLoaded(mm);
    ensureModulePresetCounts();
    if (droppedModuleRefs)
        clearDroppedPortRefs();
    droppedModuleRefs = 0;
}

bool Group::takeReadModules(ArrayList* readModules)
{
    bool dropped = false;
    for (uint32_t i = 0; readModules && i < readModules->size(); ++i) {
        Object* entry = readModules->get(i);
        if (!entry)
            continue;
        if (entry->getTypeCode() == kDroppedModuleTypeCode) {
            log("Group.initFromStream, dropped a module of an obsolete class\n");
            dropped = true;
            continue;
        }
        if (Module* m = Module::cast(entry))
            addModule(m, -1);
    }
    return dropped;
}

// Only preset records are kept; a list without one keeps the default preset.
void Group::takeReadPresets(ArrayList* readPresets)
{
    ArrayList* kept = ArrayList::create(MM(), kPresetCapacity);
    for (uint32_t i = 0; i < readPresets->size(); ++i) {
        Object* entry = readPresets->get(i);
        if (PresetDetail* d = entry ? PresetDetail::cast(entry) : nullptr)
            kept->add(d);
    }
    if (kept->size() == 0) {
        logError("Group.initFromStream, no presets stored, the default one stays\n");
        return;
    }
    replacePresetList(kept);
}

void Group::fixupPresetsAfterRead()
{
    const uint32_t n = getNumPresets();
    // Ids are never reused: the next id stays above every id in the list, and an id met twice
    // is replaced like a missing one.
    for (uint32_t i = 0; i < n; ++i)
        if (PresetDetail* d = getPresetDetail(int32_t(i)))
            if (d->getPresetId() >= nextPresetId)
                nextPresetId = d->getPresetId() + 1;
    for (uint32_t i = 0; i < n; ++i) {
        PresetDetail* d = getPresetDetail(int32_t(i));
        if (!d)
            continue;
        d->setPresetNum(int32_t(i));
        if (d->getPresetId() < 0 || presetIdUsedBefore(d->getPresetId(), i))
            d->setPresetId(nextPresetId++);
    }
    if (currPresetNum < 0 || uint32_t(currPresetNum) >= n) {
        logError("Group.initFromStream, current preset %d out of range, 0 taken\n", int(currPresetNum));
        currPresetNum = 0;
    }
    nextPresetNum = currPresetNum;
}

// Every module plays one preset per group preset; a module stored with fewer gets copies of
// its current one.
void Group::ensureModulePresetCounts()
{
    const uint32_t n = getNumPresets();
    for (uint32_t i = 0; i < getNumModules(); ++i) {
        auto* sm = dynamic_cast<StandardModule*>(getModuleAt(i));
        if (!sm || sm->getNumPresets() >= n)
            continue;
        const int32_t current = sm->getCurrPresetNum();
        sm->ensurePresetCount(n);
        sm->setCurrPresetInOwnPool(current < 0 ? 0 : current, 0);
    }
}

bool Group::presetIdUsedBefore(int32_t presetId, uint32_t index)
{
    for (uint32_t i = 0; i < index; ++i)
        if (PresetDetail* d = getPresetDetail(int32_t(i)))
            if (d->getPresetId() == presetId)
                return true;
    return false;
}

void Group::findGroupInOut()
{
    groupIn = nullptr;
    groupOut = nullptr;
    for (uint32_t i = 0; i < getNumModules(); ++i) {
        Module* m = getModuleAt(i);
        if (!m)
            continue;
        if (!groupIn && m->getTypeCode() == kGroupInTypeCode)
            groupIn = m;
        if (!groupOut && m->getTypeCode() == kGroupOutTypeCode)
            groupOut = m;
    }
}

void Group::clearDroppedPortRefs()
{
    if (groupIn)
        clearRefsInAllPresets(groupIn, kGroupInDroppedRefs);
    if (groupOut)
        clearRefsInAllPresets(groupOut, kGroupOutDroppedRefs);
}

} // namespace ostrel_model
