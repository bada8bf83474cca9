// The standard module's preset operations: switching (with the differences queued for the
// interface), creating presets on demand, snapshots, deleting, moving and resetting. A module
// keeps one preset per preset of its group; the group drives these operations on all its
// modules in step.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/device/EngineContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;


Preset* StandardModule::makePreset(MemoryManager* mm) { return Preset::create(mm, getModuleMeta(), 1); }

void StandardModule::storePresetAt(int32_t presetNum, Preset* preset)
{
    if (presets && presetNum >= 0)
        presets->set(uint32_t(presetNum), preset);
}

void StandardModule::setCurrPresetInOwnPool(int32_t presetNum, uint32_t copy) { setCurrPreset(presetNum, copy, MM()); }

void StandardModule::selectPreset(int32_t presetNum) { setCurrPresetInOwnPool(presetNum, 0); }

void StandardModule::setCurrPreset(int32_t newNum, uint32_t copy, MemoryManager* mm)
{
    prevPresetNum = currPresetNum;
    log("StdMod.setCurrPreset: %d num presets: %d\n", int(newNum), int(getNumPresets()));
    if (newNum < 0) {
        logError("StdMod.setCurrPreset, invalid preset num: %d\n", int(newNum));
        return;
    }
    if (moduleIsStatic()) {
        if (newNum != 0 || getNumPresets() != 0) {
            log("StdMod.setCurrPreset: %s, moduleIsStatic\n", textOf(getName()));
            return;
        }
        log("StdMod.setCurrPreset: %s, moduleIsStatic, Create First Preset!\n", textOf(getName()));
    }
    Preset* old = getPreset(currPresetNum);
    Preset* target = getPreset(newNum);
    if (!copy && currPreset)
        presetWillBeSet(newNum);

    bool rtaChanged = false;
    if (old) {
        // Recording passes that never ended belong to the preset being left: they go.
        rtaChanged = old->deleteRecordingRtaTracks() != 0 || old->hasRtaTracks() != 0;
        if (copy) {
            log("Copying preset: %d to %d on setCurrPreset\n", int(currPresetNum), int(newNum));
            if (target) {
                target->copyFrom(old);
                target->snapshotValues();
            } else {
                target = Preset::cast(old->cloneWithMemoryManager(mm));
                storePresetAt(newNum, target);
            }
        }
    }
    if (!target) {
        log("StdMod.setCurrPreset, make new preset: %d, modName: %s\n", int(newNum), textOf(getName()));
        target = makePreset(mm);
        storePresetAt(newNum, target);
    }
    log("StdMod.setCurrPreset, this: %p name: %s, presetNum: %d preset: %p copy: %d modMeta: %p\n",
        static_cast<void*>(this), textOf(getName()), int(newNum), static_cast<void*>(target), int(copy),
        static_cast<void*>(getModuleMeta()));
    currPresetNum = newNum;
    currPreset = target;
    changesPending = 1;
    if (target && (target->hasRtaTracks() || rtaChanged) && engineContext)
        engineContext->setRtaReportDirty(1);
    if (!copy)
        presetWasSet(newNum);
}

void StandardModule::ensurePresetCount(uint32_t count)
{
    for (uint32_t n = getNumPresets(); n < count; ++n)
        setCurrPresetInOwnPool(int32_t(n), 1);
}

void StandardModule::snapshotPreset(int32_t newNum)
{
    if (uint32_t(newNum) != getNumPresets())
        logError("StdMod: snapshotPreset, newPresetNum: %d doesn't match num presets: %d\n", int(newNum),
                 int(getNumPresets()));
    if (newNum < 0 || !currPreset)
        return;
    storePresetAt(newNum, Preset::cast(currPreset->clone()));
}

void StandardModule::snapshotPresetAndSelect(int32_t newNum)
{
    if (uint32_t(newNum) != getNumPresets())
        logError("StdMod: snapshotPreset, newPresetNum: %d doesn't match num presets: %d\n", int(newNum),
                 int(getNumPresets()));
    setCurrPresetInOwnPool(newNum, 1);
}

void StandardModule::deletePreset(int32_t presetNum)
{
    if (moduleIsStatic() || !presets)
        return;
    log("Module.deletePreset: %d name: %s object: %p\n", int(presetNum), textOf(getName()),
        static_cast<void*>(this));
    if (presetNum < 0 || uint32_t(presetNum) >= getNumPresets())
        return;
    // The group switches away from a preset before deleting it; deleting the current entry
    // would leave the module rendering from a released preset.
    if (presetNum == currPresetNum || (currPreset && getPreset(presetNum) == currPreset)) {
        logError("StdMod.deletePreset, refused: %d is the current preset\n", int(presetNum));
        return;
    }
    presets->removeAt(uint32_t(presetNum));
    log("Module.deletePreset DONE\n");
}

void StandardModule::movePreset(int32_t from, int32_t to)
{
    Preset* moving = getPreset(from);
    log("StdMod, movePreset: %d (%p) to %d numPresets: %d mod: %s\n", int(from), static_cast<void*>(moving),
        int(to), int(getNumPresets()), textOf(getName()));
    if (moduleIsStatic() || !presets)
        return;
    const int32_t count = int32_t(getNumPresets());
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    Object* entry = presets->get(uint32_t(from));
    if (entry)
        entry->retain();
    if (to >= from) {
        presets->insertAt(entry, to);
        presets->removeAt(uint32_t(from));
    } else {
        presets->removeAt(uint32_t(from));
        presets->insertAt(entry, to);
    }
    if (entry)
        entry->release();
}

void StandardModule::resetPreset(int32_t presetNum)
{
    if (presetNum < 0 || uint32_t(presetNum) >= getNumPresets())
        return;
    Preset* fresh = makePreset(MM());
    storePresetAt(presetNum, fresh);
    if (presetNum == currPresetNum) {
        currPreset = fresh;
        changesPending = 1;
    }
}

void StandardModule::resetAllPresets()
{
    createAuxPresets();
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        resetPreset(int32_t(i));
}

void StandardModule::releaseAllPresets()
{
    if (presets)
        presets->removeAll();
    // No current preset while preset 0 is made, so presetWillBeSet does not run.
    currPreset = nullptr;
    currPresetNum = 0;
    setCurrPresetInOwnPool(0, 0);
}

void StandardModule::reset()
{
    evolveTriggerFlags = kDefaultEvolveTriggers;
    for (uint32_t& count : evolveCount)
        count = 0;
}

void StandardModule::printPresets()
{
    log("StdMod.printPresets, num: %d\n", int(getNumPresets()));
    for (uint32_t i = 0; i < getNumPresets(); ++i)
        log(".. index: %d preset: %p\n", int(i), static_cast<void*>(getPreset(int32_t(i))));
}

// --- the differences after a switch ---

void StandardModule::presetWasSet(int32_t)
{
    ModuleMeta* moduleDef = getModuleMeta();
    if (!moduleDef || !currPreset)
        return;
    uint32_t count = 0;
    const ModuleMeta::StoredParam* stored = moduleDef->getStoredParams(&count);
    if (!stored) {
        queueAllDifferences(moduleDef);
        return;
    }
    // The switch runs on the render thread with every stored parameter to compare: the
    // definition's table of them, built once when it was finalized, spares the walk over the
    // unstored ones (a plug-in's own parameters) and every lookup by id. Two presets of this
    // definition are read straight by offset; anything else (a preset of another definition,
    // a parameter the module answers itself, an id another entry shadows, a slot that holds
    // what it should not) takes the general path, which asks the module as before.
    Preset* prev = getPreset(prevPresetNum);
    const bool direct = prev && currPreset->getModuleMeta() == moduleDef && prev->getModuleMeta() == moduleDef;
    for (uint32_t i = 0; i < count; ++i) {
        const ModuleMeta::StoredParam& entry = stored[i];
        ParamMeta* meta = entry.param;
        if (!meta->isStored())
            continue;
        const bool plain = direct && entry.byId == meta;
        if (meta->isArray()) {
            if (!plain || !queueChangedIndexesByOffset(entry.id, meta, prev))
                queueChangedIndexes(entry.id, meta, prevPresetNum);
            continue;
        }
        if (direct && entry.byId && readsParamFromPreset(entry.id)) {
            const int32_t offset = entry.byId->getOffset();
            const ParamValue now = currPreset->valueAtOffset(offset);
            const ParamValue before = prev->valueAtOffset(offset);
            if (!now.isObject() && !before.isObject()) {
                if (now != before)
                    queueParamChange(entry.id, 0, now, 0);
                continue;
            }
        }
        queueParamDifference(entry.id);
    }
}

void StandardModule::queueAllDifferences(ModuleMeta* moduleDef)
{
    for (uint32_t i = 0; i < moduleDef->getParamCount(); ++i) {
        ParamMeta* meta = moduleDef->getParamMetaAt(i);
        if (!meta || !meta->isStored())
            continue;
        const uint32_t paramId = meta->getParamId();
        if (meta->isArray())
            queueChangedIndexes(paramId, meta, prevPresetNum);
        else
            queueParamDifference(paramId);
    }
}

void StandardModule::queueParamDifference(uint32_t paramId)
{
    const ParamValue now = getParamById(paramId);
    if (now != getParamByIdForPreset(paramId, prevPresetNum))
        queueParamChange(paramId, 0, now, 0);
}

bool StandardModule::queueChangedIndexesByOffset(uint32_t paramId, ParamMeta* meta, Preset* prev)
{
    // The same comparison as queueChangedIndexes, with both arrays found by the offset once;
    // false (nothing queued) where that one would log about a missing array.
    const int32_t offset = meta->getOffset();
    ostrel_base::ParamValueArray* current = currPreset->arrayAtOffset(offset);
    if (!current)
        return false;
    if (prev == currPreset)
        return true;
    ostrel_base::ParamValueArray* before = prev->arrayAtOffset(offset);
    if (!before)
        return false;
    const uint32_t beforeCount = before->getCount();
    bool all = false;
    if (beforeCount > current->getCount() && meta->isPortRef()) {
        queueParamChange(paramId, kWholeArrayIndex, ParamValue::fromInt(0), 0);
        all = true;
    }
    for (uint32_t index = 0; index < current->getCount(); ++index) {
        const ParamValue now = current->getValue(index);
        if (all || now != (index < beforeCount ? before->getValue(index) : meta->getDefaultValue()))
            queueParamChange(paramId, index, now, 0);
    }
    return true;
}

void StandardModule::queueChangedIndexes(uint32_t paramId, ParamMeta* meta, int32_t prevNum)
{
    ostrel_base::ParamValueArray* current = currPreset ? currPreset->getParamValueArrayById(paramId) : nullptr;
    if (!current)
        return;
    Preset* prev = getPreset(prevNum);
    // The previous preset is the current one when it no longer exists: nothing differs.
    if (!prev || prev == currPreset)
        return;
    ostrel_base::ParamValueArray* before = prev->getParamValueArrayById(paramId);
    bool all = false;
    if (before && before->getCount() > current->getCount() && meta && meta->isPortRef()) {
        // Fewer references than before: subscribers drop the whole array first.
        queueParamChange(paramId, kWholeArrayIndex, ParamValue::fromInt(0), 0);
        all = true;
    }
    for (uint32_t index = 0; index < current->getCount(); ++index) {
        const ParamValue now = current->getValue(index);
        if (all || now != prev->getParamById(paramId, index))
            queueParamChange(paramId, index, now, 0);
    }
}

} // namespace ostrel_model
