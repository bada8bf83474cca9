/*
 * Applies received OSC events to the session's modules and stacks. handleEvent unpacks single and
 * batched messages, setting currentSender just while an event is handled, and handleOscEvent
 * routes by the event's command: parameter and preset changes are applied here, while events
 * without a command go to the domain. Both commands find their target by name through a cache
 * whose hits are checked against the current session, and removing a module or group empties the
 * caches it affects.
 */
#include "model/remote/OscRemoteManager.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/OscEvent.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/OscCtlrSpec.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::OscEvent;

namespace {

constexpr uint32_t kOscValueFloat = 0;
constexpr uint32_t kOscValueInt = 1;

// Stores `found` under `name` as its only entry: a module or stack reached under a new name
// (it was renamed) leaves its old name, so the cache never holds more entries than there are
// modules and stacks, whatever names peers send.
void oscCacheOnly(HashMap* cache, String* name, Object* found)
{
    for (HashMapEntry& entry : *cache)
        if (entry.value == found && entry.key)
            cache->removeKey(entry.key, 0);
    // The key is a clone, so the cache does not share the String that came with the event.
    cache->set(name->clone(), found);
}

bool oscNameIs(Object* named, String* name)
{
    auto* module = dynamic_cast<Module*>(named);
    auto* group = dynamic_cast<Group*>(named);
    String* own = module ? module->getName() : group ? group->getName() : nullptr;
    return own && name && std::strcmp(own->getChars(), name->getChars()) == 0;
}

// -1 stands for a missing or non-integer argument. Callers reject it as an index or preset number;
// as a parameter id it becomes 0xFFFFFFFF and is looked up like other ids.
int32_t oscIntArg(OscEvent* e, uint32_t i)
{
    auto* v = dynamic_cast<Integer*>(e->getArg(i));
    return v ? v->getValue() : -1;
}

} // namespace

// The find methods use the caches without a null test, so initCaches has to run before the first
// event.
OscRemoteManager* OscRemoteManager::make(MemoryManager* mm, OscCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<OscRemoteManager>(mm);
    if (!manager)
        return nullptr;
    manager->setup(spec, index);
    manager->initCaches();
    return manager;
}

void OscRemoteManager::initCaches()
{
    moduleCache = HashMap::create(MM(), 0, kCacheBuckets);
    stackCache = HashMap::create(MM(), 0, kCacheBuckets);
}

void OscRemoteManager::deInit()
{
    for (HashMap** cache : {&moduleCache, &stackCache}) {
        if (*cache)
            (*cache)->releaseAll();
        releaseAndClear(*cache);
    }
    RemoteManagerBase::deInit();
}

uint32_t OscRemoteManager::getNumCachedModules() const { return moduleCache ? moduleCache->size() : 0; }
uint32_t OscRemoteManager::getNumCachedStacks() const { return stackCache ? stackCache->size() : 0; }

void OscRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    auto* message = dynamic_cast<StandardMessage*>(event);
    switch (event->getType()) {
    case kRmOscEvent:
        if (message) {
            currentSender = IpPortAddr::cast(message->getArgObject());
            handleOscEvent(dynamic_cast<OscEvent*>(message->getValueObject()));
            currentSender = nullptr;
        }
        return;
    case kRmOscEvents:
        if (auto* list = message ? dynamic_cast<ArrayList*>(message->getValueObject()) : nullptr) {
            // The senders come in step with the events.
            auto* senders = dynamic_cast<ArrayList*>(message->getArgObject());
            for (uint32_t i = 0; i < list->size(); ++i) {
                // A missing or shorter sender list leaves the sender null, which refuse counts as
                // peer 0:0.
                currentSender = senders && i < senders->size() ? IpPortAddr::cast(senders->get(i)) : nullptr;
                handleOscEvent(dynamic_cast<OscEvent*>(list->get(i)));
            }
            currentSender = nullptr;
        }
        return;
    // Swallowed here, so the base class does not act on it.
    case kRmMakeGroupActive:
        return;
    default:
        RemoteManagerBase::handleEvent(event, result1, result2);
    }
}

// Modules of the group leave with it, so both caches are emptied, and this comes before the base
// handles the removal.
void OscRemoteManager::handleGroupRemoved(const EntityId& eid)
{
    if (stackCache)
        stackCache->releaseAll();
    if (moduleCache)
        moduleCache->releaseAll();
    RemoteManagerBase::handleGroupRemoved(eid);
}

// The stack cache stays, since removing a module leaves the groups in place.
void OscRemoteManager::handleModuleRemoved(const EntityId&)
{
    log("OscRemoteManager.handleModuleRemoved\n");
    if (moduleCache)
        moduleCache->releaseAll();
}

void OscRemoteManager::handleOscEvent(OscEvent* event)
{
    if (!event)
        return;
    switch (event->getCommand()) {
    case OscEvent::kCommandNone:
        // The engine completes a pending OSC learn, then delivers to the address's subscribers;
        // it takes received OSC under the code the dispatcher hands it on with.
        if (Domain* domain = getDomain()) {
            uint64_t r1 = 0, r2 = 0;
            event->setType(kRmOscEvent);
            domain->handleEvent(event, &r1, &r2);
        }
        return;
    case OscEvent::kCommandSetParam:
        handleOscSetParam(event);
        return;
    case OscEvent::kCommandSetPreset:
        handleOscSetPreset(event);
        return;
    default:
        return;
    }
}

// Argument 0 is the module name, 1 the parameter id, 2 the value index and 3 the value. An unknown
// name ends quietly, without a change.
void OscRemoteManager::handleOscSetParam(OscEvent* event)
{
    auto* name = dynamic_cast<String*>(event->getArg(0));
    auto* value = dynamic_cast<Float*>(event->getArg(3));
    // The value comes with a float: a text, list or MIDI message to a command address carries
    // none (its first float reads 0).
    const uint32_t kind = event->getArgType();
    if (!name || !value || (kind != ostrel_event::kOscArgFloat && kind != ostrel_event::kOscArgTwoFloats))
        return;
    log("OscRemoteManager.handleOscSetParam, modTag: %s\n", name->getChars());
    StandardModule* module = findModuleNamed(name);
    if (!module)
        return;
    log("OscRemoteManager.handleOscSetParam, GOT MODULE!\n");
    setParam(module, uint32_t(oscIntArg(event, 1)), oscIntArg(event, 2), value->getValue());
}

// Unknown parameters, and value types other than float and int, are dropped silently; a bad index
// goes to refuse. Finiteness must be tested before clamping, because NaN compares false with both
// bounds and std::clamp would let it through.
void OscRemoteManager::setParam(StandardModule* module, uint32_t paramId, int32_t index, float value)
{
    ModuleMeta* meta = module->getModuleMeta();
    ParamMeta* param = meta ? meta->getParamMetaById(paramId) : nullptr;
    if (!param || !std::isfinite(value))
        return;
    if (index < 0 || uint32_t(index) >= param->getValueCount()) {
        refuse(paramId, index);
        return;
    }
    ParamValue v;
    if (param->getValueType() == kOscValueFloat) {
        v = ParamValue::fromFloat(std::clamp(value, param->getMinFloat(), param->getMaxFloat()));
    } else if (param->getValueType() == kOscValueInt) {
        // Truncates toward zero, then clamps before the conversion to int32_t: with a range of 0
        // to 127, 2.9 becomes 2 and 1e10 becomes 127, where converting 1e10 directly would be
        // undefined.
        const float t = std::trunc(value);
        const float lo = float(param->getMinInt());
        const float hi = float(param->getMaxInt());
        v = ParamValue::fromInt(int32_t(std::clamp(t, lo, hi)));
    } else {
        return;
    }
    module->setParamById(paramId, uint32_t(index), v, 1, 0, 0);
}

void OscRemoteManager::refuse(uint32_t paramId, int32_t index)
{
    // One line per sender: a peer sending bad indexes at full rate must not fill the log.
    // A sender that came without an address counts as the peer 0:0.
    uint64_t host = 0;
    uint32_t port = 0;
    if (currentSender)
        currentSender->peerIdentity(&host, &port);
    // A sender is listed once whatever parameter or index it sent, so a later bad index from it is
    // not logged either.
    for (uint32_t i = 0; i < numRefused; ++i)
        if (refusedHosts[i] == host && refusedPorts[i] == port)
            return;
    // With the table full, new senders are dropped in silence; the line that filled the last place
    // already said so.
    if (numRefused == kMaxRefusals)
        return;
    refusedHosts[numRefused] = host;
    refusedPorts[numRefused] = port;
    ++numRefused;
    logError("OscRemoteManager.handleOscSetParam, index %d outside parameter %d (sender port %d)%s\n", int(index),
             int(paramId), int(port), numRefused == kMaxRefusals ? ", further senders not logged" : "");
}

void OscRemoteManager::handleOscSetPreset(OscEvent* event)
{
    auto* name = dynamic_cast<String*>(event->getArg(0));
    if (!name)
        return;
    log("OscRemoteManager.handleOscSetPreset, stackName: %s\n", name->getChars());
    Group* group = findStackNamed(name);
    const int32_t number = oscIntArg(event, 1);
    // Presets are numbered from 1 in the event and from 0 in the group: with 8 presets, 8 selects
    // index 7 while 0 and 9 are ignored. The lower bound is tested first so that the subtraction
    // and the cast to unsigned below stay in range.
    if (!group || number < 1)
        return;
    log("OscRemoteManager.handleOscSetPreset, GOT GROUP!!\n");
    const int32_t index = number - 1;
    if (uint32_t(index) >= group->getNumPresets() || index == group->getCurrentPresetIndex())
        return;
    group->setNextPresetNumParam(index);
    group->setSessionChanged();
}

bool OscRemoteManager::inCurrentSession(Group* group) const
{
    // Without a session the current group is the only one in reach, matching the search in the
    // find methods.
    if (!currSession)
        return group && group == currGroup;
    for (uint32_t g = 0; g < currSession->getNumGroups(); ++g)
        if (currSession->getGroupAt(g) == group)
            return true;
    return false;
}

// A cached module is returned only while its group is in the current session; otherwise the entry
// is removed and the groups are searched in order. With duplicate names the first match wins.
// Failed searches are not cached, so an unknown name is searched for again each time.
StandardModule* OscRemoteManager::findModuleNamed(String* name)
{
    if (!name || name->length() > kMaxNameLength)
        return nullptr;
    auto* cached = dynamic_cast<StandardModule*>(moduleCache->get(name));
    if (cached && inCurrentSession(dynamic_cast<Group*>(cached->getGroup()))) {
        log("OscRemoteManager.handleOscSetParam, got mod from cache\n");
        return cached;
    }
    if (cached)
        moduleCache->remove(name);
    StandardModule* found = nullptr;
    const uint32_t groups = currSession ? currSession->getNumGroups() : (currGroup ? 1 : 0);
    for (uint32_t g = 0; g < groups && !found; ++g) {
        Group* group = currSession ? currSession->getGroupAt(g) : currGroup;
        // A name match that is no StandardModule leaves found null, and the search goes on.
        for (uint32_t m = 0; group && m < group->getNumModules() && !found; ++m)
            if (oscNameIs(group->getModuleAt(m), name))
                found = dynamic_cast<StandardModule*>(group->getModuleAt(m));
    }
    if (found)
        oscCacheOnly(moduleCache, name, found);
    return found;
}

// Same scheme as findModuleNamed, with groups as the targets. Overlong names are turned away
// before the cache or the session is looked at.
Group* OscRemoteManager::findStackNamed(String* name)
{
    if (!name || name->length() > kMaxNameLength)
        return nullptr;
    auto* cached = dynamic_cast<Group*>(stackCache->get(name));
    if (cached && inCurrentSession(cached)) {
        log("OscRemoteManager.handleOscSetPreset, got group from cache\n");
        return cached;
    }
    if (cached)
        stackCache->remove(name);
    Group* found = nullptr;
    if (currSession) {
        for (uint32_t g = 0; g < currSession->getNumGroups() && !found; ++g)
            if (oscNameIs(currSession->getGroupAt(g), name))
                found = currSession->getGroupAt(g);
    } else if (oscNameIs(currGroup, name)) {
        found = currGroup;
    }
    if (found)
        oscCacheOnly(stackCache, name, found);
    return found;
}

} // namespace ostrel_model
