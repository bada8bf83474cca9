// Structural edits of the sampler's zones and buffers: adding zones, deleting a zone or a
// buffer with the renumbering that follows, moving a record to another place in its list, and
// asking the dispatcher for a looper buffer's new multiply buffer.
//
// Zones name their buffer by its place in the buffer list ("Curr Buffer For Zone"), so every
// edit leaves each zone pointing at the record it pointed at before (or at buffer 0 when its
// record is gone). Threads: the engine domain, between render passes. Deleting takes nothing
// from the general heap: records, graphs and messages live in the module's memory manager.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/AudioSampleNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include <cstdio>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;

uint32_t RuzirIdaveze::addNewZone(int32_t zoneType, uint32_t bufferIndex, uint32_t createGraph, float startPct,
                                  float endPct)
{
    if (createGraph)
        return addZoneForEvent(zoneType, bufferIndex, startPct, endPct);
    const uint32_t z = numZones;
    log("RuzirIdaveze.addNewZone, zi: %d type: %d buff: %d start: %f end: %f\n", int(z), int(zoneType),
        int(bufferIndex), double(startPct), double(endPct));
    if (z >= kMaxZones) {
        logError("RuzirIdaveze.addNewZone, %d zones already, no more are made\n", int(z));
        return z;
    }
    ++numZones;
    setupNewZone(z, zoneType, bufferIndex, 0, 1, startPct, endPct);
    muteGroupChanged(z, -1, getZoneParmInt(kMuteGroup, z));
    log("RuzirIdaveze.addNewZone, final numZones: %d\n", int(numZones));
    return z;
}

void RuzirIdaveze::editPublishRemoved(uint32_t propertyId, uint32_t index)
{
    if (ostrel_base::Domain* domain = getDomain())
        domain->notifyPropertyChanged(getEntityId(), propertyId, nullptr,
                                      ostrel_base::Integer::create(MM(), int32_t(index)));
}

void RuzirIdaveze::editRemoveFromMuteGroups(ZoneInfo* zone)
{
    for (uint32_t g = 0; muteGroupLists && g < muteGroupLists->size(); ++g)
        if (auto* members = dynamic_cast<ArrayList*>(muteGroupLists->get(g)))
            members->remove(zone);
}

void RuzirIdaveze::deleteZone(uint32_t z, uint32_t notify)
{
    log("ZEvov.deleteZone: %d\n", int(z));
    ZoneInfo* zone = zoneInfoList && z < numZones && z < zoneInfoList->size()
                         ? static_cast<ZoneInfo*>(zoneInfoList->get(z))
                         : nullptr;
    if (!zone)
        return;
    stopVoicesForZone(z);
    if (zone->storeValue(kZoneType - 5001).asInt() == 1) {
        const int32_t b = zone->storeValue(kZoneBuffer - 5001).asInt();
        if (b >= 0 && getBufferInfo(uint32_t(b)))
            setIndexedParamValue(kRecBeatSync, uint32_t(b), ParamValue::fromInt(0));
    }
    zone->retain();
    log("ZEvov.deleteZone, zone info: %p\n", static_cast<void*>(zone));
    // A deleted zone is no one's to choke: the group lists would otherwise keep its record,
    // its graph and the audio its voices hold alive.
    editRemoveFromMuteGroups(zone);
    zoneInfoList->removeAt(z);
    --numZones;
    refreshStoreTables();
    log("ZEvov.deleteZone, new num zones: %d zoneInfolist size: %d\n", int(numZones), int(zoneInfoList->size()));
    if (numZones != zoneInfoList->size())
        log("ZEvov.deleteZone, new num zones: %d NOT EQUAL zoneInfolist size: %d\n", int(numZones),
            int(zoneInfoList->size()));
    if (currZoneIndex >= int32_t(numZones))
        currZoneIndex = numZones ? int32_t(numZones) - 1 : 0;
    if (notify)
        editPublishRemoved(kPropZoneRemoved, z);
    zone->release();
}

void RuzirIdaveze::deleteBuffer(uint32_t b, uint32_t notify)
{
    log("ZEvov.deleteBuffer: %d\n", int(b));
    BufferInfo* info = bufferInfoList && b < numBuffers && b < bufferInfoList->size()
                           ? static_cast<BufferInfo*>(bufferInfoList->get(b))
                           : nullptr;
    if (!info)
        return;
    // new(i) = i below b, -1 for b, i - 1 above it.
    auto renumbered = [b](int32_t i) { return i < int32_t(b) ? i : i == int32_t(b) ? -1 : i - 1; };
    // One line, made in place: at most kMaxBuffers numbers of at most five characters each.
    char remap[8 * kMaxBuffers + 1] = {};
    size_t used = 0;
    for (uint32_t i = 0; i < numBuffers && used + 8 < sizeof remap; ++i)
        used += size_t(std::snprintf(remap + used, sizeof remap - used, " %d", int(renumbered(int32_t(i)))));
    log("ZEvov.deleteBuffer remap: %s\n", remap);
    // The record leaves the list before any zone's buffer number is written: a zone set to a
    // number then reaches the record it played before, never the one being deleted (whose
    // audio would go to a sounding voice just as it is handed back).
    info->retain();
    log("ZEvov.deleteBuffer, buffer info: %p\n", static_cast<void*>(info));
    bufferInfoList->removeAt(b);
    --numBuffers;
    refreshStoreTables();
    log("ZEvov.deleteBuffer, new num buffers: %d\n", int(numBuffers));
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (!zone)
            continue; // no record: no voices and no parameter to renumber
        const int32_t k = zone->storeValue(kZoneBuffer - 5001).asInt();
        if (k == int32_t(b)) {
            ostrel_node::PolyNode* poly = zone->getPolyNode();
            for (uint32_t v = 0; poly && v < poly->getNumVoices(); ++v) {
                ostrel_node::SynthNode* voice = poly->getVoice(v);
                if (!voice)
                    continue;
                voice->abortHardStop();
                if (auto* sample = dynamic_cast<ostrel_node::AudioSampleNode*>(
                        voiceNode(voice, voiceNodes.sampleNodeIndex)))
                    sample->setBuffer(nullptr, 1);
            }
            setIndexedParamValue(kZoneBuffer, z, ParamValue::fromInt(0));
        } else {
            const int32_t to = k >= 0 ? renumbered(k) : k;
            log("ZEvov.delBuff, remap zone: %d buff: %d to buff: %d\n", int(z), int(k), int(to));
            if (to != k)
                setIndexedParamValue(kZoneBuffer, z, ParamValue::fromInt(to));
        }
    }
    if (ostrel_model::MediaBufferAudioNg* audio = info->getBufferAudio()) {
        // Every voice that still holds it (a zone that plays it through a record tap) lets go
        // before it leaves the engine.
        detachVoicesFromAudio(audio);
        info->setBufferAudio(nullptr);
        audio->decrementZoneRefCount();
        if (!delayedReleaseList || !delayedReleaseList->containsPointer(audio))
            sendToHub(kFreeNGSampleBuffer, nullptr, audio);
    }
    log("ZEvov.deleteBuffer, new num buffers: %d bufferInfolist size: %d\n", int(numBuffers),
        int(bufferInfoList->size()));
    if (numBuffers != bufferInfoList->size())
        log("ZEvov.deleteBuffer, new num buffers: %d NOT EQUAL bufferInfolist size: %d\n", int(numBuffers),
            int(bufferInfoList->size()));
    if (notify)
        editPublishRemoved(kPropBufferRemoved, b);
    info->release();
    log("ZEvov.deleteBuffer, final num buffers: %d\n", int(numBuffers));
}

void RuzirIdaveze::editMoveRecord(ArrayList* list, uint32_t from, uint32_t to)
{
    const uint32_t n = list ? list->size() : 0;
    Object* record = from < n ? list->get(from) : nullptr;
    if (!record)
        return;
    record->retain();
    list->removeAt(from);
    if (from < to) {
        if (to >= n)
            list->add(record);
        else
            list->insertAt(record, int32_t(to - 1));
    } else {
        list->insertAt(record, int32_t(to));
    }
    record->release();
    refreshStoreTables();
}

void RuzirIdaveze::moveZone(uint32_t from, uint32_t to)
{
    log("ZEvov.moveZone, from: %d to: %d\n", int(from), int(to));
    if (from < numZones)
        editMoveRecord(zoneInfoList, from, to);
}

void RuzirIdaveze::moveBuffer(uint32_t from, uint32_t to)
{
    log("ZEvov.moveBuffer, from: %d to: %d\n", int(from), int(to));
    if (from < numBuffers)
        editMoveRecord(bufferInfoList, from, to);
}

void RuzirIdaveze::reallocLoopMultiplyBuffer(uint32_t b)
{
    log("ZEvov.reallocLoopMultiplyBuffer, buff: %d\n", int(b));
    BufferInfo* info = b < numBuffers ? getBufferInfo(b) : nullptr;
    if (!info) {
        log("ZEvov.getBufferParm, invalid index! pid: %d zi: %d\n", int(kAllocMultBufferId), int(b));
        return;
    }
    const int32_t fraction = getBufferParmInt(kMultBufferFracId, b);
    if (getBufferParmInt(kAllocMultBufferId, b) == 0 || fraction == 0)
        return;
    ostrel_model::MediaBufferAudioNg* audio = info->getBufferAudio();
    ostrel_base::ParamValueArray* request = ostrel_base::ParamValueArray::create(MM(), 5);
    if (!request)
        return;
    request->addInt(int32_t(b));
    request->addInt(audio ? int32_t(audio->getNumFrames()) : 0);
    request->addInt(audio ? int32_t(audio->getNumChannels()) : 0);
    request->addFloat(0.0f);
    request->addInt(fraction);
    sendToHub(kAllocLoopMultiplyBuffer, request, nullptr);
}

} // namespace ostrel_module
