// The application domain base: life cycle, the module-meta registry, libraries,
// preferences, properties and the forwarding to the MIDI input ring. The remote-controller
// lists are in CadmoDomainRemotes.cpp.

#include "model/device/CadmoDomain.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/device/MidiEndpoint.h"
#include "model/files/UserPrefs.h"
#include "plat/midi/MidiClient.h"

#include <algorithm>

namespace ostrel_model {

using namespace ostrel_base;

// --- creation and life cycle ---

CadmoDomain* CadmoDomain::create(MemoryManager* mm, uint32_t domainId, uint32_t flags)
{
    // From the general heap: the domain has no home manager, so `destroy` frees it there.
    CadmoDomain* domain = Object::construct<CadmoDomain>(nullptr);
    if (!domain)
        return nullptr;
    domain->memoryManager = mm;
    domain->initDomain(domainId, flags);
    return domain;
}

CadmoDomain* CadmoDomain::of(Object* domain) { return dynamic_cast<CadmoDomain*>(domain); }

void CadmoDomain::initDomain(uint32_t domainId_, uint32_t flags_)
{
    Domain::initDomain(domainId_, flags_);
    // Plain lines and above, unless the application has set its own level for what logs
    // before a domain exists (its logging preference): then a new domain starts there too,
    // and its routine start lines stay out of the default output.
    setLogLevel(std::max<uint32_t>(kLogPlain, ostrel_base::unboundLogLevel()));
    log("CadmoDomain.init, build version: %f\n", double(kBuildVersion));
    fileFormatVersion = kFileFormatVersion;
    buildVersion = kBuildVersion;
    userPrefs = nullptr;
    objCPool = 0;
    moduleMetas = HashMap::create(memoryManager, 0, kModuleMetaBuckets);
    libraryKey = Integer::create(memoryManager, 0, 0);
    libraries = HashMap::create(memoryManager, 0, kLibraryBuckets);
    ctlrSpecs = ArrayList::create(memoryManager, 0, kRemoteListCapacity);
    remoteDispatches = ArrayList::create(memoryManager, 0, kRemoteListCapacity);
    remoteManagers = nullptr;
    remoteControllersSetUp = 0;
}

void CadmoDomain::releaseForeignObjects()
{
    log("CadmoDomain.releaseForeignObjects\n");
    releaseAndClear(userPrefs);
    releaseAndClear(moduleMetas);
    objCPool = 0;
    releaseAndClear(ctlrSpecs);
    releaseAndClear(remoteDispatches);
    releaseAndClear(remoteManagers);
    Domain::releaseForeignObjects();
}

void CadmoDomain::deInit()
{
    log("CadmoDomain.deInit, start, this: %p\n", static_cast<void*>(this));
    releaseAndClear(libraries);
    releaseAndClear(libraryKey);
    releaseAndClear(ctlrSpecs);
    releaseAndClear(remoteDispatches);
    releaseAndClear(remoteManagers);
    log("CadmoDomain.deInit, DONE\n");
    Domain::deInit();
}

void CadmoDomain::traverse(Visitor* visitor, void* arg)
{
    Domain::traverse(visitor, arg);
    visitor->visit(userPrefs, arg);
    visitor->visit(moduleMetas, arg);
    visitor->visit(libraries, arg);
    visitor->visit(libraryKey, arg);
}

// --- properties ---

Object* CadmoDomain::getProperty(uint32_t propertyId, Object* args)
{
    if (propertyId != kPropModuleMeta)
        return Entity::getProperty(propertyId, args);
    String* refStr = String::cast(args);
    log("CadmoDomain.getProp: dom: %d  moduleMeta, refStr: %s\n", int(domainId),
        refStr ? refStr->getChars() : "(null)");
    // Read as a plain object: this folder stands below the framework's ModuleMeta.
    Object* meta = refStr && moduleMetas ? moduleMetas->get(refStr) : nullptr;
    if (!meta)
        return nullptr;
    log(".. CadmoDomain.getProp: modMeta: %p its domain: %d\n", static_cast<void*>(meta), int(meta->getDomainId()));
    log(".. our mem mgr: %p modMeta's mem mgr: %p\n", static_cast<void*>(MM()), static_cast<void*>(meta->MM()));
    // Into this domain's memory manager: the registered meta may come from another domain.
    return meta->cloneWithMemoryManager(MM());
}

void CadmoDomain::setProperty(uint32_t propertyId, Object* value, Object* args)
{
    if (propertyId == kPropConsumed6027 || propertyId == kPropConsumed6028)
        return;
    Entity::setProperty(propertyId, value, args);
}

// --- the operations the dispatcher and the engine override ---

float CadmoDomain::getTotalSampleMemMB() { return 0.0f; }
float CadmoDomain::getAvailableSampleMemMB() { return 0.0f; }

void CadmoDomain::notifyModelUpdateDone(const EntityId&)
{
    logError("CadmoDomain.notifyModelUpdateDone, Should Be Called From Engine\n");
}

void CadmoDomain::sendMessageToAllEngines(Event*) {}
void CadmoDomain::publishLocalEvent(Event*) {}
void CadmoDomain::renderRta(uint32_t*) {}

// --- user preferences ---

void CadmoDomain::setUserPrefs(UserPrefs* prefs) { assignRetained(userPrefs, prefs); }

// --- module-meta registry ---

// registerModuleMeta and lookupModuleMetaByRef are in framework/ModuleMetaRegistry.cpp, beside
// the meta class they need to know.

// --- libraries ---

Object* CadmoDomain::getLibrary(uint32_t key)
{
    if (!libraries || !libraryKey)
        return nullptr;
    libraryKey->setValue(int32_t(key));
    return libraries->get(libraryKey);
}

void CadmoDomain::setLibraryByKey(uint32_t key, Object* library)
{
    log("CadmoDomain.setLibraryByKey, this: %p key: %d lib: %p\n", static_cast<void*>(this), int(key),
        static_cast<void*>(library));
    if (!libraries)
        return;
    if (!library) {
        libraryKey->setValue(int32_t(key));
        libraries->removeKey(libraryKey, 0);
        return;
    }
    libraries->set(Integer::create(MM(), int32_t(key)), library);
}

// --- per-cycle platform pool ---

void CadmoDomain::createObjCPool(uint32_t flag)
{
    // Nothing to create on Linux: the domain's own autorelease pool, drained every cycle,
    // stands in for the platform's (shared/platform.md).
    if (flag)
        objCPool = 1;
}

// --- the MIDI input ring ---

void CadmoDomain::initMidiInput(MidiInputQueue* queue)
{
    if (queue)
        queue->initMidiInput();
}

uint32_t CadmoDomain::pushMidiInput(MidiInputQueue* queue, const MidiPacketListView& list, uint64_t readRef,
                                    int32_t sourceId)
{
    return queue ? queue->pushMidiInput(list, readRef, sourceId) : 0;
}

MidiInputSlot* CadmoDomain::popMidiInput(MidiInputQueue* queue) { return queue ? queue->popMidiInput() : nullptr; }

MidiInputSlot* CadmoDomain::peekMidiInput(MidiInputQueue* queue, uint32_t n)
{
    return queue ? queue->peekMidiInput(n) : nullptr;
}

int32_t CadmoDomain::skipMidiInput(MidiInputQueue* queue, uint32_t n) { return queue ? queue->skipMidiInput(n) : -1; }

MidiInputSlot* CadmoDomain::getMidiInputWriteSlot(MidiInputQueue* queue)
{
    return queue ? queue->getMidiInputWriteSlot() : nullptr;
}

int32_t CadmoDomain::commitMidiInputWrite(MidiInputQueue* queue) { return queue ? queue->commitMidiInputWrite() : -1; }

uint32_t CadmoDomain::parseMidiPacket(const MidiPacket& packet, ArrayList* list)
{
    return MidiInputQueue::parseMidiPacket(MM(), packet, list);
}

uint32_t CadmoDomain::drainMidiInput(MidiInputQueue* queue, ArrayList* events, MidiEndpointLookup* lookup,
                                     MidiInputHandler* handler)
{
    return queue ? queue->drainMidiInput(MM(), events, lookup, handler, this) : 0;
}

void CadmoDomain::connectMidiSourceMap(ostrel_plat::MidiClient* client, uint32_t port, HashMap* sources,
                                       bool connect)
{
    // Without a MIDI system there is nothing to connect, and that was said once already.
    if (!sources || !client)
        return;
    for (HashMapEntry& e : *sources) {
        MidiEndpoint* endpoint = MidiEndpoint::cast(e.value);
        if (!endpoint)
            continue;
        const int32_t id = endpoint->getUniqueId();
        const bool ok = port && (connect ? client->connectSource(port, id) : client->disconnectSource(port, id));
        log("%s input midi endpoint: %p name: %s status: %d \n", connect ? "conn" : "dis-conn",
            static_cast<void*>(endpoint), endpoint->getNameCStr() ? endpoint->getNameCStr() : "", ok ? 0 : 1);
        if (!ok)
            logError(connect ? "MidiDomain  : error connecting MIDI Input!\n"
                             : "MidiDomain  : error disconnecting MIDI Input!\n");
    }
}

} // namespace ostrel_model
