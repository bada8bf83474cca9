// The sampler module: its definition, its own fields and the addressing of zone and buffer
// parameters by id and index. Buffers and sample memory: RuzirIdavezeBuffers.cpp; events,
// properties and production: RuzirIdavezeEvents.cpp.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdavezeParams.h"
#include "module/sampler/ZoneInfo.h"

#include <cmath>
#include <cstdio>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_model::BufferInfo;
using ostrel_model::ParamMeta;
using ostrel_model::ZoneInfo;
using Params = RuzirIdavezeParams;

namespace {
constexpr uint32_t kListCapacity = 8;
constexpr uint32_t kSliceChannelParam = 6031;
constexpr uint32_t kMidiChannels = 16;
} // namespace

ostrel_model::ModuleMeta* RuzirIdaveze::createModuleMeta(ostrel_base::MemoryManager* mm)
{
    return Params::createModuleMeta(mm, false);
}

// --- object ---

void RuzirIdaveze::initSelf()
{
    StandardModule::initSelf();
    log("RuzirIdaveze.initSelf, this: %p\n", static_cast<void*>(this));
    runWord0 = majorMode = loopBoundsGuard = runWord1 = 0;
    tuneFromPartsGuard = speedFromTuneGuard = applyingSliceEdits = 0;
    numBuffers = 1;
    numZones = 1;
    currZoneIndex = currBufferIndex = 0;
    ostrel_base::assignRetained(zoneInfoList, ArrayList::create(MM(), kListCapacity));
    ostrel_base::assignRetained(bufferInfoList, ArrayList::create(MM(), kListCapacity));
    nextBufferColorHue = 42.0f;
    ostrel_base::assignRetained(muteGroupLists, ArrayList::create(MM(), kListCapacity));
    masterGain = appliedMasterGain = 0.0f;
    ostrel_base::assignRetained(delayedReleaseList, ArrayList::create(MM(), kListCapacity));
    runWord2 = 0;
    tornDown = false;
}

void RuzirIdaveze::setUpNewInstance()
{
    StandardModule::setUpNewInstance();
    // initSelf counts one zone and one buffer; the buffer record is made on first use, the
    // zone record is not (a missing zone refuses every edit and plays nothing). The record is
    // filled directly: the module is not yet in a group or rendering, so nobody is told.
    if (!zoneInfoList || numZones == 0 || zoneInfoList->get(0))
        return;
    ZoneInfo* zone = ZoneInfo::createWithDefaults(MM());
    if (!zone) {
        logError("RuzirIdaveze.setUpNewInstance, no memory for the first zone\n");
        return;
    }
    nameNewZone(zone, 0);
    zone->setColor(ostrel_base::Color::create(MM(), 1.0f, 0.0f, 0.0f, 1.0f));
    zone->setZoneParam(kZoneType, ParamValue::fromInt(0));
    zone->setZoneParam(kZoneState, ParamValue::fromInt(1));
    zone->setZoneParam(kSampleStart, ParamValue::fromFloat(0.0f));
    zone->setZoneParam(kLoopStart, ParamValue::fromFloat(0.0f));
    zone->setZoneParam(kLoopEnd, ParamValue::fromFloat(100.0f));
    zone->setZoneParam(kZoneBuffer, ParamValue::fromInt(0));
    putZoneRecord(0, zone);
}

void RuzirIdaveze::deInit()
{
    // Parked audio is not reference counted by the list (see parkForRelease).
    for (uint32_t i = 0; delayedReleaseList && i < delayedReleaseList->size(); ++i)
        if (delayedReleaseList->get(i)) {
            logError("ZEvov.deInit, audio %p was never handed back to be freed\n",
                     static_cast<void*>(delayedReleaseList->get(i)));
            delayedReleaseList->clearUnretained(i);
        }
    ostrel_base::releaseAndClear(zoneInfoList);
    ostrel_base::releaseAndClear(bufferInfoList);
    refreshStoreTables();
    ostrel_base::releaseAndClear(delayedReleaseList);
    ostrel_base::releaseAndClear(muteGroupLists);
    StandardModule::deInit();
}

void RuzirIdaveze::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    StandardModule::traverse(visitor, arg);
    for (Object* o : {static_cast<Object*>(zoneInfoList), static_cast<Object*>(bufferInfoList),
                      static_cast<Object*>(muteGroupLists)})
        if (o)
            visitor->visit(o, arg);
}

void RuzirIdaveze::setMajorMode(uint32_t mode)
{
    log("ZEvov set major mode: %d\n", int(mode));
    majorMode = mode;
}

// --- records ---

namespace {

template <class Record>
const ostrel_base::ParamValueArray* storeOf(ostrel_base::Object* record)
{
    return record ? static_cast<Record*>(record)->getStore() : nullptr;
}

} // namespace

void RuzirIdaveze::putZoneRecord(uint32_t z, ZoneInfo* zone)
{
    if (!zoneInfoList)
        return;
    zoneInfoList->set(z, zone);
    if (z < kStoreTableSize)
        zoneStores[z] = zone ? zone->getStore() : nullptr;
}

void RuzirIdaveze::putBufferRecord(uint32_t b, BufferInfo* info)
{
    if (!bufferInfoList)
        return;
    bufferInfoList->set(b, info);
    if (b < kStoreTableSize)
        bufferStores[b] = info ? info->getStore() : nullptr;
}

void RuzirIdaveze::refreshStoreTables()
{
    for (uint32_t i = 0; i < kStoreTableSize; ++i) {
        zoneStores[i] = zoneInfoList && i < zoneInfoList->size() ? storeOf<ZoneInfo>(zoneInfoList->get(i)) : nullptr;
        bufferStores[i] =
            bufferInfoList && i < bufferInfoList->size() ? storeOf<BufferInfo>(bufferInfoList->get(i)) : nullptr;
    }
}

ZoneInfo* RuzirIdaveze::getZoneInfo(uint32_t z)
{
    if (z >= numZones || !zoneInfoList)
        return nullptr;
    return static_cast<ZoneInfo*>(zoneInfoList->get(z));
}

BufferInfo* RuzirIdaveze::getBufferInfo(uint32_t b)
{
    if (b >= numBuffers || !bufferInfoList)
        return nullptr;
    if (auto* held = static_cast<BufferInfo*>(bufferInfoList->get(b)))
        return held;
    log("RuzirIdaveze.getBufferInfo, CREATE!\n");
    BufferInfo* info = BufferInfo::create(MM());
    if (!info)
        return nullptr;
    info->setBufferType(BufferInfo::kTypeBlank);
    info->setLengthInSeconds(0.0);
    info->setDefaultValuesForAllParams();
    info->setNumChannels(2);
    info->createMediaBuffers(getEngineContext(), 2);
    info->setColor(ostrel_base::Color::create(MM(), 0.0f, 0.0f, 0.0f, 0.0f));
    char name[16];
    std::snprintf(name, sizeof name, "B%u", unsigned(b + 1));
    info->setNameChars(name);
    log(".. bufferInfo (make new): %p\n", static_cast<void*>(info));
    log(".. bufferInfo (make new), name: %s\n", name);
    info->setBufferParam(kSliceChannelParam, ParamValue::fromInt(int32_t(b % kMidiChannels)));
    putBufferRecord(b, info);
    return info;
}

ParamValue RuzirIdaveze::getZoneParm(uint32_t id, uint32_t z)
{
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        logError("ZEvov.getZoneParm, invalid index! pid: %d zi: %d\n", int(id), int(z));
        return ParamValue::fromInt(0);
    }
    // A defined id reads its entry straight away; others go through the record's check.
    if (id >= Params::kFirstZoneId && id <= Params::kLastZoneId)
        return zone->storeValue(id - Params::kFirstZoneId);
    return zone->getZoneParam(id);
}

void RuzirIdaveze::setZoneParm(uint32_t id, uint32_t z, const ParamValue& value)
{
    if (ZoneInfo* zone = getZoneInfo(z))
        zone->setZoneParam(id, value);
}

ParamValue RuzirIdaveze::getBufferParm(uint32_t id, uint32_t b)
{
    BufferInfo* buffer = getBufferInfo(b);
    if (!buffer) {
        logError("ZEvov.getBufferParm, invalid index! pid: %d zi: %d\n", int(id), int(b));
        return ParamValue::fromInt(0);
    }
    if (id >= Params::kFirstBufferId && id <= Params::kLastBufferId)
        return buffer->storeValue(id - Params::kFirstBufferId);
    return buffer->getBufferParam(id);
}

void RuzirIdaveze::setBufferParm(uint32_t id, uint32_t b, const ParamValue& value)
{
    if (BufferInfo* buffer = getBufferInfo(b))
        buffer->setBufferParam(id, value);
}

// --- parameters ---

ParamValue RuzirIdaveze::getIndexedParamById(uint32_t paramId, uint32_t index)
{
    // The common read (a defined entry of a record that exists, held by its store) goes from
    // the module's store table straight to the values. Everything else (a missing record with
    // its log line, a buffer record made on first use, an index past the table, the globals)
    // takes the checked path, kept out of line so this one needs no frame.
    const uint32_t zoneEntry = paramId - Params::kFirstZoneId;
    if (zoneEntry <= Params::kLastZoneId - Params::kFirstZoneId) {
        if (index < numZones && index < kStoreTableSize) {
            const ostrel_base::ParamValueArray* store = zoneStores[index];
            if (store && zoneEntry < store->getCount())
                return store->getValue(zoneEntry);
        }
        return getIndexedParamChecked(paramId, index);
    }
    const uint32_t bufferEntry = paramId - Params::kFirstBufferId;
    if (bufferEntry <= Params::kLastBufferId - Params::kFirstBufferId && index < numBuffers &&
        index < kStoreTableSize) {
        const ostrel_base::ParamValueArray* store = bufferStores[index];
        if (store && bufferEntry < store->getCount())
            return store->getValue(bufferEntry);
    }
    return getIndexedParamChecked(paramId, index);
}

ParamValue RuzirIdaveze::getIndexedParamChecked(uint32_t paramId, uint32_t index)
{
    if (isZoneParam(paramId))
        return getZoneParm(paramId, index);
    if (isBufferParam(paramId))
        return getBufferParm(paramId, index);
    return StandardModule::getIndexedParamById(paramId, index);
}

void RuzirIdaveze::setParamById(uint32_t paramId, uint32_t index, const ParamValue& value, uint32_t fromCtlr,
                                uint64_t rta, uint32_t recordFlags)
{
    // A value that is not a number (a damaged file, an outside controller) would reach
    // tuning, bounds and gains: it is refused here, whatever the parameter.
    if (value.isFloat() && !std::isfinite(value.asFloat())) {
        logError("ZEvov.setParamById, refused a value that is not finite, paramId: %d index: %d\n", int(paramId),
                 int(index));
        return;
    }
    if (!isZoneOrBufferParam(paramId)) {
        StandardModule::setParamById(paramId, index, value, fromCtlr, rta, recordFlags);
        return;
    }
    ostrel_model::ModuleMeta* meta = getModuleMeta();
    ParamMeta* def = meta ? meta->getParamMetaById(paramId) : nullptr;
    if (!def) {
        logError("ZEvov.setParamById, no definition for paramId: %d\n", int(paramId));
        return;
    }
    // An index from outside (a remote, OSC, a damaged file) names a zone or buffer that may not
    // be there: it is refused before anything is told or written, so no change goes out for
    // it and no record past the count is touched.
    const bool buffer = isBufferParam(paramId);
    const uint32_t count = buffer ? numBuffers : numZones;
    // A buffer record is made on first use, as a read makes it.
    BufferInfo* bufferRecord = buffer && index < count ? getBufferInfo(index) : nullptr;
    ZoneInfo* zoneRecord = !buffer && index < count ? getZoneInfo(index) : nullptr;
    if (!bufferRecord && !zoneRecord) {
        logError("ZEvov.setParamById, refused index %d of %d %s, paramId: %d\n", int(index), int(count),
                 buffer ? "buffers" : "zones", int(paramId));
        return;
    }
    const uint32_t flags = def->getFlags();
    if (fromCtlr && (flags & ParamMeta::kFlagNotifyBeforeSet))
        paramWillBeSet(paramId, index, value);
    if ((recordFlags & 0x1) && (flags & ParamMeta::kFlagMappable))
        recordRtaParam(paramId, index, value);
    ParamValue old = ParamValue::fromInt(0);
    if (bufferRecord) {
        old = bufferRecord->getBufferParam(paramId);
        bufferRecord->setBufferParam(paramId, value);
    } else {
        old = zoneRecord->getZoneParam(paramId);
        zoneRecord->setZoneParam(paramId, value);
    }
    queueParamChange(paramId, index, value, rta);
    if (fromCtlr && (flags & ParamMeta::kFlagNotifyAfterSet))
        paramWasSet(paramId, index, old, value);
}

// --- cached offsets ---

int32_t RuzirIdaveze::bypassByOffset() const { return getIntParamByOffset(Params::cachedOffset(Params::kBypass)); }

float RuzirIdaveze::masterVolumeByOffset() const
{
    return getFloatParamByOffset(Params::cachedOffset(Params::kMasterVolume));
}

int32_t RuzirIdaveze::globalParamTypeByOffset() const
{
    return getIntParamByOffset(Params::cachedOffset(Params::kGlobalParamType));
}

float RuzirIdaveze::audioLevelByOffset(uint32_t index)
{
    return getIndexedFloatParamByOffset(Params::cachedOffset(Params::kAudioLevels), index);
}

} // namespace ostrel_module
