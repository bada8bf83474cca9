// The standard module's parameter access: the one write path with its hooks, notification
// and automation recording; typed and by-offset shortcuts; other presets; defaults; copying
// to all presets; randomizing; normalised values from controllers; parameter definition.
//
// Engine thread: setParamById and the by-offset operations take nothing from the general
// heap; the only allocation is a new pending array, from the domain's manager.

#include "model/framework/StandardModule.h"

#include "model/framework/RtaEventTrack.h"

#include "base/RandomNumber.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::RandomNumber;

namespace {

// Lets a write be tested for coming from a controller and not from automation: flags masked with
// this equal kFromController when that bit is set and kFromAutomation is clear.
constexpr uint32_t kFlagsFromCtlrMask = StandardModule::kFromController | StandardModule::kFromAutomation;

} // namespace

// --- definition helpers ---

ParamMeta* StandardModule::defineIntParam(ModuleMeta* meta, uint32_t* counter, uint32_t paramId, const char* name,
                                          uint32_t flags, uint32_t arraySize, int32_t min, int32_t max, int32_t dflt)
{
    // The counter moves before meta is tested, so a pass with a null meta still counts the
    // definitions. A parameter whose creation fails is counted as well.
    if (counter)
        ++*counter;
    if (!meta)
        return nullptr;
    // The definition is allocated from the meta's own memory manager. It joins the meta at the
    // end, once its type, range and default are filled in.
    ParamMeta* p = ParamMeta::createWithName(meta->MM(), name, paramId);
    if (!p)
        return nullptr;
    p->setFlags(flags);
    p->setArraySize(arraySize);
    p->setValueType(ParamMeta::kValueInt);
    p->setMinInt(min);
    p->setMaxInt(max);
    p->setDefaultInt(dflt);
    meta->addParamMeta(p);
    return p;
}

ParamMeta* StandardModule::defineFloatParam(ModuleMeta* meta, uint32_t* counter, uint32_t paramId, const char* name,
                                            uint32_t flags, uint32_t arraySize, float min, float max, float dflt)
{
    // As for the int kind, counting does not depend on meta, so the same defining code can run
    // once to count and once to create.
    if (counter)
        ++*counter;
    if (!meta)
        return nullptr;
    ParamMeta* p = ParamMeta::createWithName(meta->MM(), name, paramId);
    if (!p)
        return nullptr;
    p->setFlags(flags);
    p->setArraySize(arraySize);
    p->setValueType(ParamMeta::kValueFloat);
    p->setMinFloat(min);
    p->setMaxFloat(max);
    p->setDefaultFloat(dflt);
    meta->addParamMeta(p);
    return p;
}

void StandardModule::addCommonParams(ModuleMeta* meta)
{
    // Passes no counter, so bypass stays out of the caller's tally. It is an int switch from 0 to
    // 1 that starts at 0.
    defineIntParam(meta, nullptr, kBypassParamId, "Bypass", kBypassFlags, 0, 0, 1, 0);
}

// --- reading ---

ParamValue StandardModule::getParamById(uint32_t paramId)
{
    // With no current preset a default-constructed ParamValue is returned. The typed getters below
    // convert whatever they get here, so they need no null test of their own.
    return currPreset ? currPreset->getParamById(paramId) : ParamValue();
}

ParamValue StandardModule::getIndexedParamById(uint32_t paramId, uint32_t index)
{
    return currPreset ? currPreset->getParamById(paramId, index) : ParamValue();
}

int32_t StandardModule::getIntParam(uint32_t paramId) { return getParamById(paramId).getInt(); }

int32_t StandardModule::getIndexedIntParam(uint32_t paramId, uint32_t index)
{
    return getIndexedParamById(paramId, index).getInt();
}

float StandardModule::getFloatParam(uint32_t paramId) { return getParamById(paramId).getFloat(); }

float StandardModule::getIndexedFloatParam(uint32_t paramId, uint32_t index)
{
    return getIndexedParamById(paramId, index).getFloat();
}

ostrel_base::ParamValueArray* StandardModule::getParamValueArray(uint32_t paramId)
{
    // This is the preset's own array or null, so callers test it before walking it.
    return currPreset ? currPreset->getParamValueArrayById(paramId) : nullptr;
}

ParamValue StandardModule::getParamByIdForPreset(uint32_t paramId, int32_t presetNum)
{
    Preset* preset = getPreset(presetNum);
    if (!preset) {
        logWarning("StdModule.getParamByIdForPreset, invalid preset num: %d\n", int(presetNum));
        // A read with a bad preset number falls back to the current preset after the warning. The
        // matching setters do not: they drop the write.
        preset = currPreset;
    }
    return preset ? preset->getParamById(paramId) : ParamValue();
}

ParamValue StandardModule::getIndexedParamByIdForPreset(uint32_t paramId, uint32_t index, int32_t presetNum)
{
    Preset* preset = getPreset(presetNum);
    if (!preset) {
        logWarning("StdModule.getParamByIdForPreset, invalid preset num: %d\n", int(presetNum));
        preset = currPreset;
    }
    return preset ? preset->getParamById(paramId, index) : ParamValue();
}

// --- the write path ---

ParamMeta* StandardModule::paramMetaOrLog(uint32_t paramId)
{
    ModuleMeta* meta = getModuleMeta();
    ParamMeta* p = meta ? meta->getParamMetaById(paramId) : nullptr;
    // Null has two causes, a module without a definition and an id the definition does not know.
    // Both give the same log line, so callers just return.
    if (!p)
        logError("StdModule: no paramMeta for paramId: %d\n", int(paramId));
    return p;
}

void StandardModule::storeIntoEveryPreset(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value)
{
    // Stores by offset straight into each preset, without hooks or a queued change; a caller that
    // needs those adds them itself. The index counts for array parameters alone.
    for (uint32_t i = 0; i < getNumPresets(); ++i) {
        Preset* p = getPreset(int32_t(i));
        if (!p)
            continue;
        if (meta->isArray())
            p->setIndexedParamByOffset(offset, index, value);
        else
            p->setParamByOffset(offset, value);
    }
}

void StandardModule::storeValue(ModuleMeta* moduleDef, ParamMeta* meta, int32_t offset, uint32_t index,
                                const ParamValue& value, uint32_t paramId)
{
    // Shared is tested before currPreset, so a shared value is stored even when no preset is
    // current, while any other value is then dropped. A preset built on a different definition
    // must look the id up for itself, because meta and its offset belong to moduleDef.
    if (meta->isShared())
        storeIntoEveryPreset(meta, offset, index, value);
    else if (currPreset && currPreset->getModuleMeta() == moduleDef)
        currPreset->setParamByMeta(meta, paramId, index, value); // the same definition: found once
    else if (currPreset)
        currPreset->setParamById(paramId, index, value);
}

void StandardModule::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t notify,
                                  uint64_t source, uint32_t flags)
{
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    // The common write (meters, modulation, most commands): no hook, no automation
    // recording, no log line. Everything else takes the full path below, in its order.
    const uint32_t paramFlags = meta ? meta->getFlags() : 0;
    // The hook flags count when the caller asked for notification. A write with notify 0 to a
    // hooked parameter can therefore still take the short route.
    const bool hooks = notify && (paramFlags & (ParamMeta::kFlagNotifyBeforeSet | ParamMeta::kFlagNotifyAfterSet));
    // Example: kFromController alone on a mappable parameter gives true; with kFromAutomation also
    // set the comparison fails, so played-back automation is not recorded again.
    const bool recordable = (flags & kFlagsFromCtlrMask) == kFromController && (paramFlags & ParamMeta::kFlagMappable);
    // Bypass goes the long way for its log line, and a missing definition for its error message.
    // Past this test meta is not null.
    if (!meta || paramId == kBypassParamId || hooks || recordable) {
        setParamByIdWithHooks(moduleDef, meta, paramId, index, value, notify, source, flags);
        return;
    }
    // The value is stored before the change is queued, the same order as on the full path. The
    // queueing does not look at notify, which governs the hooks alone.
    storeValue(moduleDef, meta, meta->getOffset(), index, value, paramId);
    queueParamChange(paramId, index, value, source);
}

void StandardModule::setParamByIdWithHooks(ModuleMeta* moduleDef, ParamMeta* meta, uint32_t paramId, uint32_t index,
                                           const ParamValue& value, uint32_t notify, uint64_t source, uint32_t flags)
{
    // Logged ahead of the null test, so a bypass write leaves a trace even where the module
    // defines no such parameter.
    if (paramId == kBypassParamId)
        log("StdModule.setParamById, this: %p modId: %d paramId: %d, index: %d fromCtlr: %d rta: %d\n",
            static_cast<void*>(this), int(getModId()), int(paramId), int(index), int(flags & kFromController),
            int(isRtaRecordable(kBypassParamId)));
    if (!meta) {
        logError("StdModule: no paramMeta for paramId: %d\n", int(paramId));
        return;
    }
    const int32_t offset = meta->getOffset();
    const uint32_t paramFlags = meta->getFlags();
    // Runs while the preset still holds the old value, so the hook can compare the two or prepare
    // for the change.
    if (notify && (paramFlags & ParamMeta::kFlagNotifyBeforeSet))
        paramWillBeSet(paramId, index, value);
    // Recording has to come before the store: for a new track recordRtaParam reads the parameter's
    // present value as the starting point, and after the store it would find the new value there.
    if ((flags & kFlagsFromCtlrMask) == kFromController && (paramFlags & ParamMeta::kFlagMappable) &&
        isRtaRecordable(paramId) == 1)
        recordRtaParam(paramId, index, value);
    if (notify && (paramFlags & ParamMeta::kFlagNotifyAfterSet)) {
        // The old value is read as late as possible, after the before-hook, and just ahead of the
        // store that overwrites it. paramWasSet then gets both values once the change is stored
        // and queued.
        const ParamValue oldValue = meta->isArray() ? getIndexedParamByOffset(offset, index) : getParamByOffset(offset);
        storeValue(moduleDef, meta, offset, index, value, paramId);
        queueParamChange(paramId, index, value, source);
        paramWasSet(paramId, index, oldValue, value);
        return;
    }
    // Without an after-hook nobody needs the old value, so it is not read.
    storeValue(moduleDef, meta, offset, index, value, paramId);
    queueParamChange(paramId, index, value, source);
}

void StandardModule::setParamValue(uint32_t paramId, const ParamValue& value)
{
    // Index 0, notify 1, source 1 and no flags: hooks run, but the write does not count as a
    // controller's and so is never recorded as automation.
    setParamById(paramId, 0, value, 1, 1, 0);
}

void StandardModule::setIndexedParamValue(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    setParamById(paramId, index, value, 1, 1, 0);
}

void StandardModule::setIntParam(uint32_t paramId, int32_t value)
{
    setParamValue(paramId, ParamValue::fromInt(value));
}

void StandardModule::setIndexedIntParam(uint32_t paramId, uint32_t index, int32_t value)
{
    setIndexedParamValue(paramId, index, ParamValue::fromInt(value));
}

void StandardModule::setFloatParam(uint32_t paramId, float value)
{
    setParamValue(paramId, ParamValue::fromFloat(value));
}

void StandardModule::setIndexedFloatParam(uint32_t paramId, uint32_t index, float value)
{
    setIndexedParamValue(paramId, index, ParamValue::fromFloat(value));
}

void StandardModule::setIndexedFloatParams(uint32_t paramId, const uint32_t* indexes, const float* values,
                                           uint32_t count)
{
    // The definition is looked up once for the whole batch instead of once for each value. indexes
    // and values run in parallel and must both hold count entries.
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    // setParamById's common write, as it takes it for each of these values (notified, from no
    // controller): no hook, so no log line and no recording either.
    const uint32_t hooks = ParamMeta::kFlagNotifyBeforeSet | ParamMeta::kFlagNotifyAfterSet;
    // The base class version handles the cases that need the full path. The call is qualified
    // because a plain one would come back to this method and recurse.
    if (!meta || paramId == kBypassParamId || (meta->getFlags() & hooks)) {
        Module::setIndexedFloatParams(paramId, indexes, values, count);
        return;
    }
    const int32_t offset = meta->getOffset();
    for (uint32_t i = 0; i < count; ++i) {
        // Each value gets its own store and its own queued change, with the same source 1 that
        // setIndexedParamValue passes. Three values make three changes in the order given.
        const ParamValue value = ParamValue::fromFloat(values[i]);
        storeValue(moduleDef, meta, offset, indexes[i], value, paramId);
        queueParamChange(paramId, indexes[i], value, 1);
    }
}

void StandardModule::setIndexedParamWithFlags(uint32_t paramId, uint32_t index, const ParamValue& value,
                                              uint32_t notify, uint64_t source)
{
    // The caller chooses notify and source, but flags are fixed at 0, so a write from here is not
    // recorded as automation.
    setParamById(paramId, index, value, notify, source, 0);
}

// --- silent stores ---

void StandardModule::setIntParamByOffset(int32_t offset, int32_t value)
{
    // The setters by offset go around storeValue: no definition lookup, no hook, no queued change
    // and no spreading of shared values. They write the current preset, and do nothing if there is
    // none.
    if (currPreset)
        currPreset->setParamByOffset(offset, ParamValue::fromInt(value));
}

void StandardModule::setIndexedIntParamByOffset(int32_t offset, uint32_t index, int32_t value)
{
    if (currPreset)
        currPreset->setIndexedParamByOffset(offset, index, ParamValue::fromInt(value));
}

void StandardModule::setFloatParamByOffset(int32_t offset, float value)
{
    if (currPreset)
        currPreset->setParamByOffset(offset, ParamValue::fromFloat(value));
}

void StandardModule::setIndexedFloatParamByOffset(int32_t offset, uint32_t index, float value)
{
    if (currPreset)
        currPreset->setIndexedParamByOffset(offset, index, ParamValue::fromFloat(value));
}

void StandardModule::setParamByIdForPreset(uint32_t paramId, int32_t presetNum, const ParamValue& value)
{
    Preset* preset = getPreset(presetNum);
    // A write has no fallback to the current preset, since that would change a preset the caller
    // did not name.
    if (!preset) {
        logWarning("StdModule.setParamByIdForPreset, invalid preset num: %d\n", int(presetNum));
        return;
    }
    // Nothing is queued and no hook runs, even when presetNum happens to be the current preset.
    preset->setParamById(paramId, value);
}

void StandardModule::setIndexedParamByIdForPreset(uint32_t paramId, uint32_t index, int32_t presetNum,
                                                  const ParamValue& value)
{
    Preset* preset = getPreset(presetNum);
    if (!preset) {
        logWarning("StdModule.setParamByIdForPreset, invalid preset num: %d\n", int(presetNum));
        return;
    }
    preset->setParamById(paramId, index, value);
}

void StandardModule::setParamForAllIndexes(uint32_t paramId, const ParamValue& value)
{
    if (!currPreset)
        return;
    // The preset fills the array in one call, and one all-indexes notice stands in for a queued
    // change per entry. Hooks and recording are not involved.
    currPreset->setAllIndexedParamsById(paramId, value);
    setAllIndexesChanged(paramId);
}

void StandardModule::setParamForAllPresets(ParamMeta* meta, int32_t offset, uint32_t index, const ParamValue& value)
{
    if (meta)
        storeIntoEveryPreset(meta, offset, index, value);
}

// --- defaults ---

void StandardModule::setParamToDefault(uint32_t paramId, uint32_t index)
{
    ParamMeta* meta = paramMetaOrLog(paramId);
    if (!meta)
        return;
    // Goes through the normal setters, so hooks and notifications run as for any other change. For
    // a parameter that is no array the index is ignored and 0 is written.
    if (meta->isArray())
        setIndexedParamValue(paramId, index, meta->getDefaultValue());
    else
        setParamValue(paramId, meta->getDefaultValue());
}

void StandardModule::setIndexedParamToDefault(uint32_t paramId, uint32_t index)
{
    // Unlike setParamToDefault this passes the index on without asking whether the parameter is an
    // array.
    if (ParamMeta* meta = paramMetaOrLog(paramId))
        setIndexedParamValue(paramId, index, meta->getDefaultValue());
}

void StandardModule::setAllParamsToDefault()
{
    log("StdMod.setAllParamsToDefault\n");
    ModuleMeta* moduleDef = getModuleMeta();
    if (!moduleDef)
        return;
    for (uint32_t i = 0; i < moduleDef->getParamCount(); ++i) {
        ParamMeta* meta = moduleDef->getParamMetaAt(i);
        // Definitions marked as skipped on reset keep their present value.
        if (!meta || meta->isSkippedOnReset())
            continue;
        const uint32_t paramId = meta->getParamId();
        log("StdMod.setAllParamsToDefault, paramId: %d name: %s\n", int(paramId),
            meta->getNameCStr() ? meta->getNameCStr() : "");
        if (!meta->isArray()) {
            setParamValue(paramId, meta->getDefaultValue());
            continue;
        }
        // The number of entries to reset comes from the current preset's array, not from the array
        // size in the definition, so entries added later are covered too.
        ostrel_base::ParamValueArray* array = getParamValueArray(paramId);
        if (!array) {
            logWarning("StdMod.setAllParamsToDefault, no PVA for param: %d\n", int(paramId));
            continue;
        }
        for (uint32_t index = 0; index < array->getCount(); ++index)
            setIndexedParamValue(paramId, index, meta->getDefaultValue());
    }
}

// --- copying to all presets ---

void StandardModule::copyParamToAllPresets(uint32_t paramId, uint32_t index)
{
    ParamMeta* meta = paramMetaOrLog(paramId);
    if (!meta)
        return;
    const int32_t offset = meta->getOffset();
    // A negative offset gives no position to read from or write to, so nothing is copied.
    if (offset < 0 || !currPreset)
        return;
    // Read once before the loop, so the presets all get the same value.
    const ParamValue value = meta->isArray() ? getIndexedParamByOffset(offset, index) : getParamByOffset(offset);
    for (uint32_t i = 0; i < getNumPresets(); ++i) {
        Preset* p = getPreset(int32_t(i));
        // The current preset is the source and is left alone. The others are written silently by
        // offset, with no hook and no queued change.
        if (!p || p == currPreset)
            continue;
        if (meta->isArray())
            p->setIndexedParamByOffset(offset, index, value);
        else
            p->setParamByOffset(offset, value);
    }
}

void StandardModule::copyAllParamsToAllPresets(uint32_t includePortRefs)
{
    ModuleMeta* moduleDef = getModuleMeta();
    if (!moduleDef || !currPreset)
        return;
    for (uint32_t i = 0; i < moduleDef->getParamCount(); ++i) {
        ParamMeta* meta = moduleDef->getParamMetaAt(i);
        if (!meta || !meta->isStored())
            continue;
        const uint32_t paramId = meta->getParamId();
        // A port reference has a second end in another module that must be written as well, which
        // a plain copy of values does not do. With includePortRefs set it takes its own route.
        if (includePortRefs && meta->isPortRef()) {
            copyPortRefParamToAllPresets(paramId);
            continue;
        }
        // An array is copied entry by entry for as many items as the current preset holds, so an
        // empty one copies nothing. A plain parameter counts as one entry at index 0.
        const uint32_t count = meta->isArray() ? currPreset->getNumItems(paramId) : 1;
        for (uint32_t index = 0; index < count; ++index)
            copyParamToAllPresets(paramId, index);
    }
}

// --- randomizing ---

void StandardModule::randomizeBySetting()
{
    static constexpr float kAmounts[] = {0.15f, 0.3f, 0.6f, 1.0f};
    const int32_t mode = getIntParam(kRndModeParamId);
    // Mode 2 reads kAmounts[1], which is 0.3. Any mode outside 1 to 4 gives 0.0, and then
    // randomize passes over each pair as long as the draws are not negative.
    randomize(mode >= 1 && mode <= 4 ? kAmounts[mode - 1] : 0.0f);
}

void StandardModule::randomize(float amount)
{
    ModuleMeta* moduleDef = getModuleMeta();
    ostrel_base::ParamValueArray* pairs = moduleDef ? moduleDef->getRandomizableParamList() : nullptr;
    if (!pairs)
        return;
    if (!randomGenerator) {
        logError("StdMod: no rand number generator!\n");
        return;
    }
    // The list is flat: parameter id, array index, id, index. Testing i + 1 leaves out an unpaired
    // last item and copes with an empty list, where count - 1 would wrap. With 5 items the pairs
    // at 0 and 2 are used.
    for (uint32_t i = 0; i + 1 < pairs->getCount(); i += 2) {
        const uint32_t paramId = uint32_t(pairs->getValue(i).getInt());
        const uint32_t index = uint32_t(pairs->getValue(i + 1).getInt());
        // First of two independent gates. With draws spread evenly from 0 to 1, an amount of 0.3
        // and a parameter percentage of 50 change the parameter about 15 times in 100.
        if (randomGenerator->nextFloat() >= amount)
            continue;
        ParamMeta* meta = moduleDef->getParamMetaById(paramId);
        // An id the definition does not know counts as 0 percent and is passed over by the next
        // test.
        const double percent = meta ? double(meta->getRandomizePercent()) : 0.0;
        if (double(randomGenerator->nextFloat()) * 100.0 >= percent)
            continue;
        // The returned value is not needed, as randomParamValue also stores it.
        randomParamValue(paramId, index, randomGenerator);
    }
}

ParamValue StandardModule::randomParamValue(uint32_t paramId, uint32_t index, RandomNumber* generator)
{
    ParamMeta* meta = paramMetaOrLog(paramId);
    if (!meta || !generator)
        return ParamValue();
    const float r = generator->nextFloat();
    ParamValue value;
    if (meta->getValueType() == ParamMeta::kValueFloat) {
        const float min = meta->getMinFloat();
        const float max = meta->getMaxFloat();
        // Example: min -12, max 12 and a draw of 0.75 give -12 + 24 * 0.75 = 6.
        value.setFloat(min + (max - min) * r);
    } else {
        // Any type other than float is treated as an int here. With min 0, max 10 and a draw of
        // 0.37 the product 3.7 is cut to 3.
        const int32_t min = meta->getMinInt();
        const int32_t max = meta->getMaxInt();
        // In a range of two values, such as 0 to 1, cutting the fraction would give min for every
        // draw below 1, so the draw is compared with a half instead. The sum is done in 64 bits
        // because min + 1 could overflow.
        if (int64_t(max) == int64_t(min) + 1)
            value.setInt(r > 0.5f ? max : min);
        else
            value.setInt(min + int32_t(std::trunc((double(max) - double(min)) * double(r))));
    }
    // Stored through the normal setters, so hooks run and the change is queued, but without the
    // controller flag it is not recorded.
    if (meta->isArray())
        setIndexedParamValue(paramId, index, value);
    else
        setParamValue(paramId, value);
    return value;
}

// --- normalised values ---

void StandardModule::setParamFromNormalized(uint32_t paramId, uint32_t index, float x)
{
    ModuleMeta* moduleDef = getModuleMeta();
    ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
    // An unknown id returns before the session is marked as changed.
    if (!meta)
        return;
    ParamValue value;
    // Stays false for a value type that is neither int nor float, a port reference for example, so
    // no value is written for it.
    bool set = false;
    if (meta->getValueType() == ParamMeta::kValueInt) {
        float min = float(meta->getMinInt());
        float max = float(meta->getMaxInt());
        // min and max already hold the limits from the definition and go in by pointer, so the
        // call can replace them before the scaling.
        getParamRangeAsFloat(paramId, -1, meta, &min, &max);
        // x is meant to run from 0 to 1 and is not clamped here. Rounding to nearest gives 64 for
        // 0.5 in a range of 0 to 127, since 63.5 rounds away from zero.
        value.setInt(int32_t(roundf(min + (max - min) * x)));
        set = true;
    } else if (meta->getValueType() == ParamMeta::kValueFloat) {
        float min = meta->getMinFloat();
        float max = meta->getMaxFloat();
        getParamRangeAsFloat(paramId, -1, meta, &min, &max);
        value.setFloat(min + (max - min) * x);
        log(".. set float param: %d min: %f max: %f value: %f\n", int(paramId), double(min), double(max),
            double(value.getFloat()));
        set = true;
    }
    // kFromController is what makes this write eligible for automation recording when the
    // parameter is mappable.
    if (set)
        setParamById(paramId, index, value, 1, 0, kFromController);
    setSessionChanged();
}

// --- automation recording ---

uint32_t StandardModule::isRtaRecordable(uint32_t) { return 1; }

void StandardModule::recordRtaParam(uint32_t paramId, uint32_t index, const ParamValue& value)
{
    // The cast gives null when the engine context is absent or of another kind, and then nothing
    // is recorded.
    RenderContext* context = dynamic_cast<RenderContext*>(engineContext);
    if (!context || !currPreset || context->getRtaRecState() != RenderContext::kRtaRecording)
        return;
    const RtaClockBeats clock = rtaClockBeats(context);
    // With no beat positions there is no time to attach the value to.
    if (!clock.count)
        return;
    const double* beats = clock.beats;
    const uint32_t take = context->getRtaTakeCount();
    const double start = context->getRtaStartBeat();
    // The first move on a track writes two points. If recording began at beat 8.0 and the value
    // goes from 0.2 to 0.7 at beat 9.5, the track gets 0.2 at 8.0 and then 0.7 at 9.5.
    if (!currPreset->hasRtaTrack(paramId, index)) {
        // The track starts from the value before the move, at the recording's start.
        ModuleMeta* moduleDef = getModuleMeta();
        ParamMeta* meta = moduleDef ? moduleDef->getParamMetaById(paramId) : nullptr;
        const ParamValue before =
            meta && meta->isArray() ? getIndexedParamById(paramId, index) : getParamById(paramId);
        currPreset->recordRtaParam(take, paramId, index, before, start, start);
        // Set when a track is started, not for each further point on it.
        context->setRtaReportDirty(1);
    }
    // Of the beats the clock supplies, the first one dates the value.
    currPreset->recordRtaParam(take, paramId, index, value, beats[0], start);
}

} // namespace ostrel_model
