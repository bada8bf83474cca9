// The sampler in object streams (project, stack and module files, clones), copies of it, and
// the state of another sampler loaded into a running one (module settings).
//
// The own segment follows the StandardModule part: an empty reference, the buffer and zone
// counts, the references of the zone and buffer lists, the hue of the next buffer's colour and
// the major mode. The lists and their records are handed to the stream first.
//
// A stored module is outside input: the counts, the lists and the major mode are held to the
// bounds in RuzirIdaveze.h, the lists must hold records of their kind, and a segment cut
// before the list references is damaged. Each such fault marks the stream damaged, so the
// reader of the file refuses it whole and the open project stays as it was.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/PolyNode.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::String;
using ostrel_model::BufferInfo;
using ostrel_model::MediaBufferAudioNg;
using ostrel_model::ZoneInfo;

namespace {

// A segment can end after the buffer list reference and still load: the hue then reads as 20.0 and
// the major mode as 4, not the 42.0 and 0 that initSelf sets. The count default never reaches a
// finished load, because a segment that ends at the counts is refused before the lists are read.
constexpr int32_t kRzsShortSegmentCount = 1;
constexpr float kRzsShortSegmentHue = 20.0f;
constexpr int32_t kRzsShortSegmentMode = 4;
// The most voices a zone's graph is built with, as its parameter allows.
constexpr int32_t kRzsMaxVoices = 16;

// A null list and null entries both pass; only an object of another kind fails. Code that walks
// the lists can therefore use static_cast on an entry, but still has to test it for null.
template <class Record>
bool rzsHoldsOnly(ArrayList* list)
{
    for (uint32_t i = 0; list && i < list->size(); ++i)
        if (Object* o = list->get(i); o && !dynamic_cast<Record*>(o))
            return false;
    return true;
}

} // namespace

// --- writing ---

void RuzirIdaveze::writeReferencedObjects(ObjectOutputStream* out)
{
    StandardModule::writeReferencedObjects(out);
    log("RuzirIdaveze.writeSubObjectsToStream, bil: %p size: %d\n", static_cast<void*>(bufferInfoList),
        bufferInfoList ? int(bufferInfoList->size()) : 0);
    // A missing list is skipped here and becomes an empty reference in writeToStream. The reader
    // accepts that and keeps the fresh list it already has.
    if (zoneInfoList)
        out->writeObject(zoneInfoList);
    if (bufferInfoList)
        out->writeObject(bufferInfoList);
}

void RuzirIdaveze::writeToStream(ObjectOutputStream* out)
{
    StandardModule::writeToStream(out);
    log("ZEvov.writeToStream, numBuff: %d numZones: %d zInfo: %p\n", int(numBuffers), int(numZones),
        static_cast<void*>(zoneInfoList));
    // The size is declared ahead of the fields, so a field added or dropped below has to be
    // matched in kOwnSegmentSize and in the read order of initFromStream.
    out->writeSegmentHeader(this, kOwnSegmentSize);
    // Nothing uses this reference, but initFromStream reads and drops one in the same place.
    // Without it every later field would be read from the wrong position.
    out->writeObjectRef(nullptr);
    out->writeInt(int32_t(numBuffers));
    out->writeInt(int32_t(numZones));
    // The lists go zones first, while the counts above go buffers first. The reader follows the
    // same crossed order.
    out->writeObjectRef(zoneInfoList);
    out->writeObjectRef(bufferInfoList);
    out->writeFloat(nextBufferColorHue);
    out->writeInt(int32_t(majorMode));
}

// Counts the two lists because writeReferencedObjects puts them into the stream; another object
// written there would have to be added here as well.
uint32_t RuzirIdaveze::totalStreamSize()
{
    return StandardModule::totalStreamSize() + ostrel_base::totalStreamSizeOf(zoneInfoList) +
           ostrel_base::totalStreamSizeOf(bufferInfoList);
}

// --- reading ---

bool RuzirIdaveze::acceptReadLists(ObjectInputStream* in, ArrayList* zones, ArrayList* buffers, int32_t zoneCount,
                                   int32_t bufferCount, int32_t mode)
{
    // Stays null while the checks pass; the first one that fails names the fault. The list lengths
    // are tested before the contents, so an overlong list is refused without walking its records.
    const char* why = nullptr;
    // The limits are inclusive and zero is allowed: a count equal to kMaxZones passes, one more
    // fails. The count is not compared with the length of its list.
    if (zoneCount < 0 || uint32_t(zoneCount) > kMaxZones)
        why = "a zone count out of range";
    else if (bufferCount < 0 || uint32_t(bufferCount) > kMaxBuffers)
        why = "a buffer count out of range";
    else if (mode < 0 || uint32_t(mode) > kMaxMajorMode)
        why = "a major mode out of range";
    else if (zones && zones->size() > kMaxZones)
        why = "a zone list longer than the zones allowed";
    else if (buffers && buffers->size() > kMaxBuffers)
        why = "a buffer list longer than the buffers allowed";
    else if (!rzsHoldsOnly<ZoneInfo>(zones))
        why = "a zone list holding other objects";
    else if (!rzsHoldsOnly<BufferInfo>(buffers))
        why = "a buffer list holding other objects";
    if (!why)
        return true;
    logError("RuzirIdaveze.initFromStream, damaged segment: %s (buffers: %d zones: %d mode: %d)\n", why,
             int(bufferCount), int(zoneCount), int(mode));
    // The caller has not yet stored anything from the own segment, so a refusal here leaves the
    // module with the lists and values that initSelf gave it.
    in->setError(ObjectInputStream::kErrorBadSegment);
    return false;
}

// Reads the whole own segment into locals, checks it, and only then changes the members. Each
// early return therefore leaves the state set up by the StandardModule part, with the error marked
// on the stream.
void RuzirIdaveze::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The StandardModule part runs this class's initSelf: fresh lists, counts 1, hue 42.0,
    // major mode 0.
    StandardModule::initFromStream(in, refNum);
    // Steps from the StandardModule segment to this class's own; the reads below follow the write
    // order of writeToStream field by field.
    in->nextSegment();
    in->readObjectRefOrDefault(nullptr);
    const int32_t buffers = in->readIntOrDefault(kRzsShortSegmentCount);
    const int32_t zones = in->readIntOrDefault(kRzsShortSegmentCount);
    // The two list references have no defaults: a segment cut before them is damaged.
    if (in->atSegmentEnd()) {
        logError("RuzirIdaveze.initFromStream, the segment ends before the record lists\n");
        in->setError(ObjectInputStream::kErrorBadSegment);
        return;
    }
    Object* zoneRef = in->readObjectRef();
    // Tested again between the two references, since a segment can also be cut after the zone list
    // alone.
    if (in->atSegmentEnd()) {
        logError("RuzirIdaveze.initFromStream, the segment ends before the buffer list\n");
        in->setError(ObjectInputStream::kErrorBadSegment);
        return;
    }
    Object* bufferRef = in->readObjectRef();
    float hue = in->readFloatOrDefault(kRzsShortSegmentHue);
    const int32_t mode = in->readIntOrDefault(kRzsShortSegmentMode);
    // Catches an error raised by any of the reads above before the references are looked at.
    if (in->getError())
        return;
    auto* zoneList = dynamic_cast<ArrayList*>(zoneRef);
    auto* bufferList = dynamic_cast<ArrayList*>(bufferRef);
    // An empty reference is no fault, so the test is for an object that is there but is not an
    // ArrayList. The cast alone gives null in both cases.
    if ((zoneRef && !zoneList) || (bufferRef && !bufferList)) {
        logError("RuzirIdaveze.initFromStream, damaged segment: a record list that is not a list\n");
        in->setError(ObjectInputStream::kErrorBadSegment);
        return;
    }
    if (!acceptReadLists(in, zoneList, bufferList, zones, buffers, mode))
        return;
    // With an empty reference the list made by initSelf stays, so the module does not lose its
    // list.
    if (zoneList)
        ostrel_base::assignRetained(zoneInfoList, zoneList);
    if (bufferList)
        ostrel_base::assignRetained(bufferInfoList, bufferList);
    // Runs once both lists are settled, as it does after the list changes in copyFrom and
    // loadPropertiesFromModule.
    refreshStoreTables();
    // A zone's voice count sizes its graph: a stored count past the parameter's range is cut.
    for (uint32_t z = 0; zoneInfoList && z < zoneInfoList->size(); ++z) {
        auto* zone = static_cast<ZoneInfo*>(zoneInfoList->get(z));
        // Only the upper end is cut: 64 becomes 16 and 16 stays. Zero or a negative count is left
        // as stored, and getNumVoicesForZone later reads it as no voices. The loop covers the
        // whole list, including records past the stored zone count.
        if (zone && zone->getZoneParam(kNumVoices).asInt() > kRzsMaxVoices) {
            logWarning("RuzirIdaveze.initFromStream, zone %d asks for %d voices, %d taken\n", int(z),
                       int(zone->getZoneParam(kNumVoices).asInt()), int(kRzsMaxVoices));
            zone->setZoneParam(kNumVoices, ostrel_base::ParamValue::fromInt(kRzsMaxVoices));
        }
    }
    numBuffers = uint32_t(buffers);
    numZones = uint32_t(zones);
    // A bad hue only affects colours, so it is replaced by 20.0 with a warning, while bad counts
    // or a bad mode refuse the stream.
    if (!std::isfinite(hue)) {
        logWarning("RuzirIdaveze.initFromStream, a colour hue that is not a number, %f taken\n",
                   double(kRzsShortSegmentHue));
        hue = kRzsShortSegmentHue;
    }
    nextBufferColorHue = hue;
    // The cast cannot wrap, because acceptReadLists has turned away negative modes.
    majorMode = uint32_t(mode);
    log("RuzirIdaveze.initFromStream, this: %p numBuf: %d buffListSize: %d numZones: %d zoneListSize: %d\n",
        static_cast<void*>(this), int(numBuffers), bufferInfoList ? int(bufferInfoList->size()) : 0, int(numZones),
        zoneInfoList ? int(zoneInfoList->size()) : 0);
}

// --- copies ---

void RuzirIdaveze::copyFrom(ostrel_model::Module* otherModule)
{
    log("RuzirIdaveze.copyFrom\n");
    StandardModule::copyFrom(otherModule);
    auto* other = dynamic_cast<RuzirIdaveze*>(otherModule);
    // A module of another kind gives only its StandardModule part; the zones and buffers here stay
    // as they are.
    if (!other)
        return;
    ostrel_base::MemoryManager* mm = MM();
    // The list is cloned through this module's memory manager instead of being shared with the
    // other sampler. If there is no list or no clone results, the present one is kept.
    ArrayList* zones = other->zoneInfoList ? ArrayList::cast(other->zoneInfoList->cloneWithMemoryManager(mm)) : nullptr;
    if (zones)
        ostrel_base::assignRetained(zoneInfoList, zones);
    log("RuzirIdaveze.copyFrom, copy: %p orig: %p zoneInfoList: %p size: %d elem0: %p\n", static_cast<void*>(this),
        static_cast<void*>(other), static_cast<void*>(zoneInfoList), zoneInfoList ? int(zoneInfoList->size()) : 0,
        zoneInfoList && zoneInfoList->size() ? static_cast<void*>(zoneInfoList->get(0)) : nullptr);
    ArrayList* buffers =
        other->bufferInfoList ? ArrayList::cast(other->bufferInfoList->cloneWithMemoryManager(mm)) : nullptr;
    if (buffers)
        ostrel_base::assignRetained(bufferInfoList, buffers);
    refreshStoreTables();
    majorMode = other->majorMode;
    numBuffers = other->numBuffers;
    numZones = other->numZones;
    nextBufferColorHue = other->nextBufferColorHue;
}

// --- module settings ---

void RuzirIdaveze::silenceZonesAndFreeAudio()
{
    // Voices are stopped in all zones before the first buffer is given back, because one buffer
    // may be played by several zones.
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (zone && zone->getPolyNode())
            stopVoicesForZone(z);
    }
    // Bounded by the count and by the list length, as either can be the smaller one.
    for (uint32_t b = 0; bufferInfoList && b < numBuffers && b < bufferInfoList->size(); ++b) {
        auto* info = static_cast<BufferInfo*>(bufferInfoList->get(b));
        MediaBufferAudioNg* audio = info ? info->getBufferAudio() : nullptr;
        if (!audio)
            continue;
        log("RuzirIdaveze.loadPropsFromMod, buffer: %d free mbAudio: %p size: %d\n", int(b),
            static_cast<void*>(audio), int(audio->getSampleMemorySize()));
        // The voices let go first: nothing that renders may hold what goes back.
        detachVoicesFromAudio(audio);
        // The record drops its pointer before the audio is handed over, so a later note that looks
        // up this buffer finds no audio.
        info->setBufferAudio(nullptr);
        audio->decrementZoneRefCount();
        // Audio that delayedReleaseList already holds is not sent to the hub from here, which
        // avoids handing the same buffer over by two routes.
        if (!delayedReleaseList || !delayedReleaseList->containsPointer(audio))
            sendToHub(kFreeNGSampleBuffer, nullptr, audio);
    }
}

// Announces the change of counts first and the contents of the records afterwards. The old counts
// have to be passed in, because the members already hold the new ones.
void RuzirIdaveze::publishSettingsLoad(uint32_t oldBuffers, uint32_t oldZones)
{
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        return;
    ostrel_base::MemoryManager* mm = MM();
    const ostrel_base::EntityId self = getEntityId();
    auto integer = [mm](uint32_t v) { return Integer::create(mm, int32_t(v)); };
    domain->notifyPropertyChanged(self, kPropMajorMode, nullptr, integer(majorMode));
    if (numBuffers >= oldBuffers) {
        for (uint32_t b = oldBuffers; b < numBuffers; ++b)
            domain->notifyPropertyChanged(self, kPropNewBuffer, nullptr, integer(b));
    } else {
        // Removals run from the top so the remaining indexes stay valid: going from 4 buffers to 2
        // reports 3, then 2. The test comes before the decrement, so the unsigned index also stops
        // correctly at zero.
        for (uint32_t b = oldBuffers; b-- > numBuffers;)
            domain->notifyPropertyChanged(self, kPropBufferRemoved, nullptr, integer(b));
    }
    if (numZones >= oldZones) {
        for (uint32_t z = oldZones; z < numZones; ++z)
            domain->notifyPropertyChanged(self, kPropZoneAdded, Integer::create(mm, getZoneParmInt(kZoneType, z)),
                                          integer(z));
    } else {
        for (uint32_t z = oldZones; z-- > numZones;)
            domain->notifyPropertyChanged(self, kPropZoneRemoved, nullptr, integer(z));
    }
    for (uint32_t b = 0; b < numBuffers; ++b) {
        if (BufferInfo* info = getBufferInfo(b)) {
            // Name and colour are sent as clones, or as null where the record has none, so the
            // receiver does not get the record's own objects.
            domain->notifyPropertyChanged(self, kPropBufferName, integer(b),
                                          info->getName() ? info->getName()->cloneWithMemoryManager(mm) : nullptr);
            domain->notifyPropertyChanged(self, kPropBufferColor, integer(b),
                                          info->getColor() ? info->getColor()->cloneWithMemoryManager(mm) : nullptr);
        }
        setBuffParamsChanged(b);
    }
    for (uint32_t z = 0; z < numZones; ++z) {
        setZoneParamsChanged(z);
        // Zones added by this load were announced above with their type and get no name or colour
        // notice here. With 2 old and 4 new zones, only zones 0 and 1 pass this point.
        if (z >= oldZones)
            continue;
        ZoneInfo* zone = getZoneInfo(z);
        if (!zone) {
            log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
            continue;
        }
        domain->notifyPropertyChanged(self, kPropZoneName, integer(z),
                                      zone->getName() ? zone->getName()->cloneWithMemoryManager(mm) : nullptr);
        domain->notifyPropertyChanged(self, kPropZoneColor, integer(z),
                                      zone->getColor() ? zone->getColor()->cloneWithMemoryManager(mm) : nullptr);
    }
}

// Swaps the state of a running sampler in a fixed order: silence and free the old audio, replace
// the records, create the sample buffers, build the graphs, then notify.
void RuzirIdaveze::loadPropertiesFromModule(ostrel_model::StandardModule* otherModule)
{
    log("RuzirIdaveze.loadPropertiesFromModule\n");
    StandardModule::loadPropertiesFromModule(otherModule);
    auto* other = dynamic_cast<RuzirIdaveze*>(otherModule);
    // Loading from itself stops here, since the next step would free the very audio that is to be
    // loaded.
    if (!other || other == this)
        return;
    // Has to come before the lists are replaced: it reaches the old voices and audio through the
    // old records and the old counts.
    silenceZonesAndFreeAudio();
    // The records are cloned into this module's own memory: the settings file's module was
    // read in another domain, whose pools the engine's thread must not release into.
    ostrel_base::MemoryManager* mm = MM();
    ArrayList* zones = other->zoneInfoList ? ArrayList::cast(other->zoneInfoList->cloneWithMemoryManager(mm)) : nullptr;
    ArrayList* buffers =
        other->bufferInfoList ? ArrayList::cast(other->bufferInfoList->cloneWithMemoryManager(mm)) : nullptr;
    if (zones)
        ostrel_base::assignRetained(zoneInfoList, zones);
    if (buffers)
        ostrel_base::assignRetained(bufferInfoList, buffers);
    refreshStoreTables();
    majorMode = other->majorMode;
    nextBufferColorHue = other->nextBufferColorHue;
    log("RuzirIdaveze.loadPropertiesFromModule, majorMode: %d\n", int(majorMode));

    // Kept for publishSettingsLoad before the member is overwritten.
    const uint32_t oldBuffers = numBuffers;
    numBuffers = std::min(other->numBuffers, kMaxBuffers);
    // The audio comes before the graphs because createNodeGraphForZone looks at its channel count
    // to choose a mono or stereo pan stage. The project path is taken from the module the settings
    // came from, not from this one.
    for (uint32_t b = 0; b < numBuffers; ++b)
        if (BufferInfo* info = getBufferInfo(b))
            createSampleBuffersForBuffer(info, b, other->getProjectPath(), getEngineContext());
    const uint32_t oldZones = numZones;
    numZones = std::min(other->numZones, kMaxZones);
    // Without an engine context no graphs are set up here; the records and counts are still taken
    // over.
    for (uint32_t z = 0; getEngineContext() && z < numZones; ++z)
        if (getZoneInfo(z))
            setupNodeGraphForZone(z, getNumVoicesForZone(z), uint32_t(getZoneParmInt(kSpeedPitchMode, z)));
    // The group lists hold pointers to zone records, and those records have just been replaced.
    muteGroupsSetupAll();
    updateMasterGain();
    log("RuzirIdaveze.loadPropertiesFromModule, oldNumBuff: %d newNumBuff: %d oldNumZone: %d newNumZone: %d\n",
        int(oldBuffers), int(numBuffers), int(oldZones), int(numZones));
    publishSettingsLoad(oldBuffers, oldZones);
}

} // namespace ostrel_module
