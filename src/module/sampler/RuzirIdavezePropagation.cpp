// The sampler's zone and buffer values re-announced to subscribers (they live in the records,
// outside the presets the framework announces), and the production set-up that turns records
// into production objects: each buffer's audio asked of the dispatcher, each zone's graph, the
// mute groups.
//
// Threads: the engine domain, between render calls.

#include "module/sampler/RuzirIdaveze.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/EngineContext.h"
#include "model/framework/LevelHelpers.h"
#include "model/framework/Port.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/ZoneInfo.h"
#include "node/NodeGraph.h"

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_model::BufferInfo;
using ostrel_model::ZoneInfo;

// The zone parameters announced for each zone, in this order, starting with the zone's buffer
// (5002). Of the 78 zone rows, 5060, 5064, 5066, 5068, 5072 and 5082 are left out, so the
// announcing routines below don't report them. Adding an id means changing the array size as well.
const uint32_t RuzirIdaveze::kZoneAnnounceIds[72] = {
    5002, 5001, 5003, 5004, 5005, 5061, 5070, 5006, 5007, 5008, 5055, 5056, 5009, 5010, 5012, 5013, 5014, 5015,
    5018, 5019, 5020, 5021, 5022, 5023, 5024, 5025, 5026, 5027, 5028, 5029, 5030, 5031, 5032, 5033, 5034, 5035,
    5036, 5037, 5038, 5039, 5040, 5041, 5042, 5043, 5044, 5045, 5046, 5047, 5048, 5049, 5050, 5051, 5052, 5067,
    5011, 5053, 5054, 5057, 5058, 5079, 5059, 5069, 5073, 5074, 5075, 5065, 5076, 5063, 5077, 5078, 5081, 5080};

// Thirty of the 40 buffer rows. Left out are 6004, 6005, 6007, 6013, 6018, 6023, 6024, 6037, 6038
// and 6041, which include the loop actions such as "Loop Multiply" and "Loop Undo".
const uint32_t RuzirIdaveze::kBufferAnnounceIds[30] = {6001, 6003, 6009, 6006, 6021, 6025, 6026, 6027, 6002, 6008,
                                                       6010, 6011, 6014, 6028, 6015, 6016, 6017, 6019, 6020, 6022,
                                                       6029, 6030, 6031, 6032, 6034, 6033, 6035, 6036, 6039, 6040};

namespace {


// One change takes four additions in a fixed order: id, index, value, 0. A zone therefore adds 72
// * 4 = 288 and a buffer 30 * 4 = 120. The order and the closing 0 have to stay, since the list
// carries nothing else to mark where a change begins.
void appendChange(ParamValueArray* list, uint32_t id, uint32_t index, const ParamValue& value)
{
    list->addInt(int32_t(id));
    list->addInt(int32_t(index));
    list->addValue(value);
    list->addInt(0);
}

} // namespace

// --- announcing ---

// A panel shows the current zone and buffer even when there is none yet (a new sampler's
// empty zone): a missing record announces zeros, quietly, instead of a log line per value.

void RuzirIdaveze::setZoneParamsChanged(uint32_t z)
{
    log("ZEvov.setZoneParamsChanged: %d\n", int(z));
    // Looked up once for the whole loop; the value getter is then called for an existing record
    // and skipped for a missing one.
    const bool there = getZoneInfo(z) != nullptr;
    for (uint32_t id : kZoneAnnounceIds)
        queueParamChange(id, z, there ? getZoneParm(id, z) : ParamValue::fromInt(0), 0);
}

// The buffer counterpart, using kBufferAnnounceIds and the same handling of a missing record.
void RuzirIdaveze::setBuffParamsChanged(uint32_t b)
{
    log("ZEvov.setBuffParamsChanged: %d\n", int(b));
    const bool there = getBufferInfo(b) != nullptr;
    for (uint32_t id : kBufferAnnounceIds)
        queueParamChange(id, b, there ? getBufferParm(id, b) : ParamValue::fromInt(0), 0);
}

// Reports the same ids and values as setZoneParamsChanged, but appends them to the caller's list
// instead of queueing them. The second argument is not used.
void RuzirIdaveze::olh_setZoneParamsChanged(uint32_t z, uint32_t, ParamValueArray* list)
{
    if (!list)
        return;
    const bool there = getZoneInfo(z) != nullptr;
    log("ZEvov.olh_setZoneParamsChanged: %d, num chg params: %d\n", int(z), int(list->getCount()));
    // Reads 5002 only when the record exists; otherwise the log shows -1 as the buffer.
    log("ZEvov.olh_setZoneParamsChanged, bi: %d\n", there ? int(getZoneParmInt(5002, z)) : -1);
    for (uint32_t id : kZoneAnnounceIds)
        appendChange(list, id, z, there ? getZoneParm(id, z) : ParamValue::fromInt(0));
    log("ZEvov.olh_setZoneParamsChanged: %d, num chg params: %d DONE\n", int(z), int(list->getCount()));
}

// The list form of setBuffParamsChanged; a null list makes it do nothing.
void RuzirIdaveze::olh_setBufferParamsChanged(uint32_t b, uint32_t, ParamValueArray* list)
{
    if (!list)
        return;
    const bool there = getBufferInfo(b) != nullptr;
    log("ZEvov.olh_setBufferParamsChanged: %d\n", int(b));
    for (uint32_t id : kBufferAnnounceIds)
        appendChange(list, id, b, there ? getBufferParm(id, b) : ParamValue::fromInt(0));
}

void RuzirIdaveze::setAllParamsChanged()
{
    // Zones are queued first, then buffers, and the base class announces its own parameters last.
    log("RuzirIdaveze.setAllParamsChanged, numBuffers: %d\n", int(numBuffers));
    for (uint32_t z = 0; z < numZones; ++z)
        setZoneParamsChanged(z);
    for (uint32_t b = 0; b < numBuffers; ++b)
        setBuffParamsChanged(b);
    StandardModule::setAllParamsChanged();
}

// Adds the record values alone, without calling the base class. With two zones and one buffer that
// is 2 * 288 + 120 = 696 additions. A null list is tolerated because both helpers return early on
// it.
void RuzirIdaveze::olh_gatherOtherChangedParams(ParamValueArray* list)
{
    log("RuzirIdaveze::olh_gatherOtherChangedParams, numBuff: %d numZone: %d\n", int(numBuffers), int(numZones));
    for (uint32_t z = 0; z < numZones; ++z)
        olh_setZoneParamsChanged(z, 0, list);
    for (uint32_t b = 0; b < numBuffers; ++b)
        olh_setBufferParamsChanged(b, 0, list);
}

// --- production objects from records ---

void RuzirIdaveze::createSampleBuffersForBuffer(BufferInfo* info, uint32_t b, ostrel_base::String* pathName,
                                                ostrel_model::EngineContext* context)
{
    if (!info)
        return;
    const int32_t type = info->getBufferType();
    log("ZEvov.createSampleBuffersForBuffer, this: %p bi: %d buffType: %d\n", static_cast<void*>(this), int(b),
        int(type));
    // Done for every buffer type, before the branches below decide whether any audio is requested.
    info->createMediaBuffers(context, 2);
    // Two types lead to a request: one for files, one for blank audio. Any other type is done once
    // its media buffers have been created.
    if (type == BufferInfo::kTypeFromFiles) {
        // The files come from the record's own path list. `pathName` is used for logging alone, so
        // preProdSetup can pass null for it.
        ArrayList* paths = info->getPathList();
        if (!paths || paths->size() == 0) {
            log("RuzirIdaveze.preProdSetup, LoadFromFile, num files: %d pathName: %p\n", 0,
                static_cast<void*>(pathName));
            logError("ZEvov.createSampleBuffersForBuffer, bi: %d buffType: %d NO FILE LIST!\n", int(b), int(type));
            return;
        }
        log("RuzirIdaveze.preProdSetup, LoadFromFile, num files: %d pathName: %p\n", int(paths->size()),
            static_cast<void*>(pathName));
        if (pathName)
            log("ZEvov.createSampleBuffersForBuffer, pathName: %s\n", pathName->getChars());
        haveAudioFileRead(b, 0, paths, 0, 0, 0, float(engineSampleRate()));
    } else if (type == BufferInfo::kTypeBlank) {
        // A record that never had a length (a new module's first buffer) asks for nothing: a
        // request for no seconds would only tell the user it cannot be met.
        if (!(info->getLengthInSeconds() > 0.0)) {
            log("ZEvov.createSampleBuffersForBuffer, bi: %d blank buffer without length\n", int(b));
            return;
        }
        // A channel count of zero or less becomes 2, which also keeps a negative count from
        // turning into a huge number in the unsigned cast.
        createBlankAudioBuffer(b, uint32_t(info->getNumChannels() > 0 ? info->getNumChannels() : 2),
                               info->getLengthInSeconds(), engineSampleRate());
    }
}

// Creates the graph for one zone, then sets up its modulation, then writes its state. An index
// past the last zone returns silently, and a zone without a record returns after a log line.
void RuzirIdaveze::setupNodeGraphForZone(uint32_t z, uint32_t numVoices, uint32_t speedPitchMode)
{
    if (z >= numZones)
        return;
    ZoneInfo* zone = getZoneInfo(z);
    if (!zone) {
        log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
        return;
    }
    log("RuzirIdaveze.setupNodeGraphForZone, spm: %d\n", int(speedPitchMode));
    if (!createNodeGraphForZone(MM(), getEngineContext(), z, zone, numVoices, speedPitchMode))
        logError("RuzirIdaveze.setupNodeGraphForZone, zone: %d out of memory\n", int(z));
    initModulationForZone(z);
    // Written last, after the graph and modulation steps. 5064 is "Zone State", whose table
    // default is 0, and it is not in kZoneAnnounceIds.
    setIndexedParamValue(5064, z, ParamValue::fromInt(1));
}

// Rebuilds the groups from nothing, so a second call can't list a zone twice. The lists hold the
// zone records themselves, not their numbers.
void RuzirIdaveze::muteGroupsSetupAll()
{
    if (!muteGroupLists)
        return;
    muteGroupLists->removeAll();
    // Each group gets a new, empty list before zones are sorted in, as removeAll has just dropped
    // the old ones.
    for (uint32_t g = 0; g < kNumMuteGroups; ++g)
        muteGroupLists->set(g, ArrayList::create(MM(), kMuteGroupCapacity));
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (!zone) {
            log("RuzirIdaveze.getZoneInfo: %d NO ZONE!\n", int(z));
            log("ZEvov.muteGroupsSetupAll, no zone info for zone: %d\n", int(z));
            continue;
        }
        // Read straight from the record's store at slot 62. The default of -1, meaning no group,
        // becomes 4294967295 as unsigned, so the single comparison below rejects it along with
        // numbers that are too high.
        const uint32_t g = uint32_t(zone->storeValue(5063 - 5001).asInt());
        if (g < kNumMuteGroups)
            if (auto* list = static_cast<ArrayList*>(muteGroupLists->get(g)))
                list->add(zone);
    }
}

// --- production ---

void RuzirIdaveze::preProdSetup(ostrel_model::EngineContext* context)
{
    StandardModule::preProdSetup(context);
    log("RuzirIdaveze.preProdSetup, this: %p num buffers: %d ctx: %p\n", static_cast<void*>(this), int(numBuffers),
        static_cast<void*>(context));
    // Has to come before the zone loop, because setupNodeGraphForZone fetches the context with
    // getEngineContext() instead of taking it as an argument.
    setEngineContext(context);
    // Clears "Play" (5003) in each existing zone record before any graph is set up, so a stored 1
    // does not carry over into the new production state.
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (zone)
            zone->setZoneParam(5003, ParamValue::fromInt(0));
        log("RuzirIdaveze.preProdSetup, zone: %d zone info: %p\n", int(z), static_cast<void*>(zone));
    }
    // Buffers are handled before the zone graphs are made. A missing record is skipped and does
    // not stop the rest.
    for (uint32_t b = 0; b < numBuffers; ++b) {
        BufferInfo* info = getBufferInfo(b);
        if (!info)
            continue;
        createSampleBuffersForBuffer(info, b, nullptr, context);
        log("RuzirIdaveze.preProdSetup, buff: %d type: %d fadeOutBuff: %p\n", int(b), int(info->getBufferType()),
            static_cast<void*>(info->getFadeOutBuffer()));
    }
    muteGroupsSetupAll();
    updateMasterGain();
    // Sets the meters to -90, the default their rows carry. The qualified call goes directly to
    // the base class version and so bypasses any override in this class.
    for (uint32_t i = 0; i < kMeterIndexes; ++i) {
        StandardModule::setParamById(kInputLevels, i, ParamValue::fromFloat(-90.0f), 0, 0, 0);
        StandardModule::setParamById(kOutputLevels, i, ParamValue::fromFloat(-90.0f), 0, 0, 0);
    }
    // Two entries per zone: three zones fill indexes 0 to 5.
    for (uint32_t i = 0; i < 2 * numZones; ++i)
        StandardModule::setParamById(kAudioLevels, i, ParamValue::fromFloat(-90.0f), 0, 0, 0);
    for (uint32_t z = 0; z < numZones; ++z) {
        ZoneInfo* zone = getZoneInfo(z);
        if (!zone) {
            log("RuzirIdaveze, initProdData, no zone info for zone: %d\n", int(z));
            continue;
        }
        log("RuzirIdaveze.initProductionData, zone: %d graph: %p\n", int(z), static_cast<void*>(zone->getNodeGraph()));
        // The voice count and speed pitch mode (5056) are read from the zone's current values, so
        // the graph matches the stored settings.
        setupNodeGraphForZone(z, getNumVoicesForZone(z), uint32_t(getZoneParmInt(5056, z)));
        // "Lock Zone To Rec Tap" is applied after the zone's graph has been set up.
        if (getZoneParmInt(5070, z) != 0)
            zoneLockToRecTap(z);
    }
    // Covers the input and output port of each index through their parameter ids: p = 3 gives 1003
    // ("In 4") and 1067 ("Out 4"). Ids that yield no port are skipped, as happens for the inputs
    // of a form without audio inputs.
    for (uint32_t p = 0; p < kNumAudioPorts; ++p)
        for (uint32_t id : {1000 + p, 1064 + p})
            if (ostrel_model::Port* port = getPortById(id)) {
                log("MS initProd, aip: %p enable metering\n", static_cast<void*>(port));
                port->setMeteringEnabled(1);
            }
}

void RuzirIdaveze::initProdData()
{
    StandardModule::initProdData();
    log("RuzirIdaveze.initProductionData\n");
    buildPortRenderLists();
    ostrel_base::Domain* domain = getDomain();
    ostrel_model::EngineContext* context = getEngineContext();
    // Subscribes this module to four event types sent by the engine's entity. Without a domain or
    // a context there is nothing to subscribe with, and the rest of the method still runs.
    if (domain && context)
        for (uint32_t type : {7007u, 7001u, 7002u, 7003u})
            domain->subscribeToEventType(getEntityId(), context->getEngineEid(), type);
    // Runs whether or not the subscriptions were made.
    updateEffectiveMuteForAllZones();
}

void RuzirIdaveze::olh_addAllPropertiesForUi(ostrel_base::Domain* offlineDomain, const ostrel_base::EntityId& target,
                                             ArrayList* list)
{
    log("RuzirIdaveze.olh_addAllPropertiesForUi\n");
    // Without a list the module's own properties are skipped, but the base class is still called.
    if (list) {
        // The messages and their values belong to the panel's domain.
        ostrel_base::MemoryManager* mm = offlineDomain ? offlineDomain->getMemoryManager() : MM();
        // Sends a message even when the value is null, so the panel still gets an entry for that
        // property.
        auto add = [&](uint32_t id, Object* value) {
            list->add(olh_makePropertyChangedMsg(offlineDomain, target, id, nullptr, value));
        };
        // Clones the property with the panel's memory manager, because the original belongs to the
        // module's side. A property with no value gives null.
        auto answer = [&](uint32_t id) {
            Object* value = getIndexedProperty(id, 0, nullptr);
            return value ? value->cloneWithMemoryManager(mm) : nullptr;
        };
        add(kPropMajorMode, ostrel_base::Integer::create(mm, int32_t(majorMode)));
        // Here 1064 and 1065 are property ids. The parameter table uses the same numbers for the
        // "Out 1" and "Out 2" port references, so the two kinds of id must not be mixed.
        add(1064, answer(1064));
        add(1065, answer(1065));
        // The record counts tell the panel how many buffers (1070) and zones (1071) there are.
        // They are created directly from the members instead of going through getIndexedProperty.
        add(1070, ostrel_base::Integer::create(mm, int32_t(numBuffers)));
        add(1071, ostrel_base::Integer::create(mm, int32_t(numZones)));
        add(1110, answer(1110));
    }
    StandardModule::olh_addAllPropertiesForUi(offlineDomain, target, list);
}

} // namespace ostrel_module
